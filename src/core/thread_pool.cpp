#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "core/globals.h"
#include "core/huge_pages.h"
#include "core/interrupts.h"

namespace tavrin {

namespace {

thread_local bool task_running = false;
thread_local bool task_may_stop = false;

// The cores this process may run on: its affinity mask where the system
// has one (a container or `taskset` may allow fewer than the machine has),
// else the machine's count.
unsigned usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  return std::thread::hardware_concurrency();
}

int threads_from_environment() {
  if (const char* s = std::getenv("TAVRIN_THREADS")) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end != s && *end == '\0' && v >= 1 && v <= 512) return static_cast<int>(v);
  }
  const unsigned cores = usable_cores();
  return cores == 0 ? 1 : static_cast<int>(cores > 512 ? 512 : cores);
}

int chosen_threads = 0;  // 0: not yet read

enum class TaskState : std::uint8_t { waiting, done, stopped, faulted };

// One call of run_tasks: the indices still to run (ascending), handed out
// in turn. A task's state is written when it ends, and read by a caller
// that consumes the results while the tasks run (`caller`).
struct Job {
  const std::function<void(std::size_t)>* task = nullptr;
  const std::vector<std::size_t>* indices = nullptr;
  std::vector<std::atomic<TaskState>>* states = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};  // an interrupt stopped a task: start no more
  bool may_stop = false;          // the caller could honour an interrupt
  // The caller's part instead of taking tasks (nil: it takes tasks).
  const std::function<void()>* caller = nullptr;
  int helpers = 0;  // inner jobs: idle threads working on it (under the pool's mutex)
};

// The thread runs tasks of a job while it lives.
class TaskScope {
 public:
  explicit TaskScope(bool may_stop) : outer_(task_running), outer_may_stop_(task_may_stop) {
    task_running = true;
    task_may_stop = may_stop;
  }
  ~TaskScope() {
    task_running = outer_;
    task_may_stop = outer_may_stop_;
  }
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

 private:
  bool outer_, outer_may_stop_;
};

// Runs the task at place k of the job's indices and records how it ended.
void run_one(Job& job, std::size_t k) {
  const std::size_t i = (*job.indices)[k];
  TaskState state = TaskState::done;
  try {
    (*job.task)(i);
  } catch (const TaskStopped&) {
    state = TaskState::stopped;
    job.stop.store(true, std::memory_order_release);
  } catch (...) {
    state = TaskState::faulted;
  }
  std::atomic<TaskState>& s = (*job.states)[i];
  s.store(state, std::memory_order_release);
  if (job.caller != nullptr) s.notify_one();
}

// Runs tasks of `job` until none is left or one was stopped.
void work_on(Job& job) {
  const TaskScope scope(job.may_stop);
  for (;;) {
    if (job.stop.load(std::memory_order_acquire)) break;
    const std::size_t k = job.next.fetch_add(1, std::memory_order_relaxed);
    if (k >= job.indices->size()) break;
    run_one(job, k);
  }
}

// A hint to the processor inside a spin loop.
inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The caller's part of run_tasks_consumed: consumes the results from *next
// on in index order while they are done, running the next task itself when
// no thread has taken it, and waiting for it when one has. Returns at the end, at a
// task stopped or faulted, when a consume stopped (the job stops) or
// faulted (*faulted), or when the next task will not start (the job has
// stopped).
void consume_in_order(Job& job, std::size_t n, std::size_t* next,
                      const std::function<void(std::size_t)>& consume, bool* faulted) {
  const TaskScope scope(job.may_stop);
  const std::vector<std::size_t>& indices = *job.indices;
  while (*next < n) {
    std::atomic<TaskState>& s = (*job.states)[*next];
    const TaskState state = s.load(std::memory_order_acquire);
    if (state == TaskState::done) {
      try {
        consume(*next);
      } catch (const TaskStopped&) {
        job.stop.store(true, std::memory_order_release);
        return;
      } catch (...) {
        *faulted = true;
        return;
      }
      ++*next;
      continue;
    }
    if (state != TaskState::waiting) return;
    // The next result is not there: the caller takes the first task not yet
    // taken (the next one itself, unless a thread has taken it), so that it
    // computes too while the consumes keep up with the tasks, as on two
    // cores; where the consumes fall behind the other threads, it seldom
    // finds a result missing. After a stop no task starts, and one not
    // taken never ends.
    const auto place = static_cast<std::size_t>(
        std::lower_bound(indices.begin(), indices.end(), *next) - indices.begin());
    const bool taken = place < job.next.load(std::memory_order_acquire);
    if (job.stop.load(std::memory_order_acquire)) {
      if (!taken) return;
    } else {
      const std::size_t k = job.next.fetch_add(1, std::memory_order_relaxed);
      if (k < indices.size()) {
        run_one(job, k);
        continue;
      }
    }
    // Every task is taken and the next runs elsewhere. A task lasts a
    // fraction of a millisecond: spin a while before sleeping, so that a
    // busy machine does not hand the caller's core away while the result is
    // about to come.
    for (int spin = 0; spin < 16384 && s.load(std::memory_order_acquire) == TaskState::waiting;
         ++spin)
      pause_briefly();
    if (s.load(std::memory_order_acquire) != TaskState::waiting) continue;
    s.wait(TaskState::waiting, std::memory_order_acquire);
  }
}

// A new thread's allocations come from a heap of its own, whose pages are
// mapped one fault at a time as they are first written: on a virtual
// machine a fault costs 10-20 us, against about 1 us a page mapped by one
// call. A worker takes a block of its heap, offers it to the system for 2 MB
// pages and gives it back (the allocator keeps a freed top of up to
// kept_heap_top), so that its scratch faults once per 2 MB; the block stays
// below the size the allocator maps apart (heap_block_limit), so that it
// lies in the thread's heap. A worker started ahead of its tasks also maps
// the block's first pages at once, for its first tasks. (A worker started by
// its first task would only delay it.)
void prepare_thread_heap(bool map_ahead) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::size_t bytes = std::size_t{30} << 20, mapped = std::size_t{4} << 20;
  constexpr std::uintptr_t page = 4096;
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  offer_huge_pages(block, bytes);
  if (map_ahead) {
    const std::uintptr_t at = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + mapped) & ~(page - 1);
    madvise(reinterpret_cast<void*>(at), end - at, MADV_POPULATE_WRITE);  // a hint only
  }
  std::free(block);
#else
  (void)map_ahead;
#endif
}

}  // namespace

std::thread default_pool_thread_start(std::function<void()> body) {
  return std::thread(std::move(body));
}

pool_thread_starter start_pool_thread = default_pool_thread_start;

namespace {

constexpr std::size_t max_workers = 511;  // TAVRIN_THREADS is at most 512

// How many more workers (each its stack, and a heap the allocator may
// reserve for it) leave at least half of a limit on the address space to
// the computation, from what the process has mapped now; no bound without
// a limit.
std::size_t workers_within_limit() {
  constexpr std::size_t unbounded = max_workers;
#if defined(__linux__)
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return unbounded;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return unbounded;
  unsigned long pages = 0;
  const bool read = std::fscanf(statm, "%lu", &pages) == 1;
  std::fclose(statm);
  if (!read) return unbounded;
  constexpr std::size_t worker_bytes = std::size_t{72} << 20;  // an 8 MB stack, a 64 MB heap
  const std::size_t mapped = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return mapped >= limit.rlim_cur / 2 ? 0 : (limit.rlim_cur / 2 - mapped) / worker_bytes;
#else
  return unbounded;
#endif
}

// Worker threads wait for a job; the caller works on it beside them.
class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shutdown_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
  }

  // Starts the workers that `threads` threads need, from a thread of their
  // own: the first new worker starts the others before it serves.
  bool started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !workers_.empty();
  }

  void start(int threads) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<int>(workers_.size()) < threads - 1)
      grow_to(workers_.size() + 1, [this, threads] { serve(threads - 1, true); });
  }

  // Runs `job` on `threads` threads, the caller included (on fewer when
  // the system refuses threads).
  void run(Job& job, int threads) {
    std::unique_lock<std::mutex> lock(mutex_);
    grow_to(static_cast<std::size_t>(threads - 1), [this] { serve(0, false); });
    job_ = &job;
    wanted_ = threads - 1;
    busy_ = 0;
    running_ = 1;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    if (job.caller != nullptr)
      (*job.caller)();
    else
      work_on(job);
    lock.lock();
    help_while_running(lock);
    // Workers that have not yet joined this job take no part in it.
    wanted_ = 0;
    idle_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
  }

  // An inner job, opened by a task while the current job runs: threads that
  // have ended their part of the job take its tasks.
  void open_inner(Job& job) {
    const std::lock_guard<std::mutex> lock(mutex_);
    inner_.push_back(&job);
    if (idle_helpers_.load(std::memory_order_relaxed) > 0) help_.notify_all();
  }

  // Closes an inner job once its opener has no task left to take: waits for
  // the tasks that helpers took to end.
  void close_inner(Job& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    inner_.erase(std::find(inner_.begin(), inner_.end(), &job));
    helped_.wait(lock, [&] { return job.helpers == 0; });
  }

  // The threads waiting for inner tasks.
  int idle_helpers() const { return idle_helpers_.load(std::memory_order_relaxed); }

 private:
  // Starts workers running body until there are `count`, or fewer: none
  // from the time the system refuses a thread (a limit on threads), nor
  // past the room a limit on the address space leaves (measured once for
  // the lot, before their heaps are taken). The pool goes on with the
  // workers it has, and a job's tasks are taken by fewer threads, the
  // caller alone at the least. (Under the lock.)
  template <class Body>
  void grow_to(std::size_t count, const Body& body) {
    if (refused_ || shutdown_ || workers_.size() >= count) return;
    count = std::min({count, max_workers, workers_.size() + workers_within_limit()});
    while (!shutdown_ && workers_.size() < count) {
      try {
        workers_.reserve(workers_.size() + 1);  // so that the started thread is kept
        workers_.push_back(start_pool_thread(body));
      } catch (const std::system_error&) {
        refused_ = true;
        return;
      } catch (const std::bad_alloc&) {
        refused_ = true;
        return;
      }
    }
  }

  // A worker's life. The worker that start() makes first starts the others,
  // up to `workers` in all; those workers, started ahead of their tasks, map
  // a block of their heaps while they wait.
  void serve(int workers, bool ahead) {
    if (workers > 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      grow_to(static_cast<std::size_t>(workers), [this] { serve(0, true); });
    }
    prepare_thread_heap(ahead);
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return shutdown_ || (generation_ != seen && wanted_ > 0); });
      if (shutdown_) return;
      seen = generation_;
      --wanted_;
      ++busy_;
      ++running_;
      Job* job = job_;
      lock.unlock();
      work_on(*job);
      lock.lock();
      help_while_running(lock);
      if (--busy_ == 0) idle_.notify_all();
    }
  }

  // The thread has ended its part of the current job. While tasks of the
  // job still run on other threads it takes tasks of the inner jobs they
  // open, and waits for more.
  void help_while_running(std::unique_lock<std::mutex>& lock) {
    if (--running_ == 0) {
      help_.notify_all();
      return;
    }
    for (;;) {
      Job* inner = nullptr;
      for (auto it = inner_.rbegin(); it != inner_.rend() && inner == nullptr; ++it)
        if (!(*it)->stop.load(std::memory_order_acquire) &&
            (*it)->next.load(std::memory_order_relaxed) < (*it)->indices->size())
          inner = *it;
      if (inner != nullptr) {
        ++inner->helpers;
        lock.unlock();
        work_on(*inner);
        lock.lock();
        if (--inner->helpers == 0) helped_.notify_all();
        continue;
      }
      if (running_ == 0) return;
      idle_helpers_.fetch_add(1, std::memory_order_relaxed);
      help_.wait(lock);
      idle_helpers_.fetch_sub(1, std::memory_order_relaxed);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::condition_variable help_;    // an inner job opened, or the job's last task ended
  std::condition_variable helped_;  // a helper left an inner job
  std::vector<Job*> inner_;
  std::atomic<int> idle_helpers_{0};
  int running_ = 0;  // threads inside their part of the current job
  std::vector<std::thread> workers_;
  Job* job_ = nullptr;
  std::uint64_t generation_ = 0;
  int wanted_ = 0;  // workers still to join the current job
  int busy_ = 0;    // workers working on it
  bool shutdown_ = false;
  bool refused_ = false;  // the system refused a thread
};

Pool& the_pool() {
  static Pool pool;
  return pool;
}

}  // namespace

int thread_count() {
  if (chosen_threads == 0) chosen_threads = threads_from_environment();
  return chosen_threads;
}

void set_thread_count(int threads) { chosen_threads = threads; }

void start_pool() {
  if (!task_running && thread_count() > 1) the_pool().start(thread_count());
}

bool pool_started() { return the_pool().started(); }

bool in_pool_task() { return task_running; }

bool pool_task_may_stop() { return task_may_stop; }

namespace {

// After a stopped round: keeps in *indices the tasks that did not finish
// (unstarted or stopped), marked to run again.
void keep_unfinished(std::vector<std::atomic<TaskState>>& states,
                     std::vector<std::size_t>* indices) {
  std::vector<std::size_t> again;
  for (std::size_t i : *indices)
    if (states[i] == TaskState::waiting || states[i] == TaskState::stopped) {
      states[i] = TaskState::waiting;
      again.push_back(i);
    }
  indices->swap(again);
}

}  // namespace

namespace {

// run_tasks on as many threads as tasks, or on every thread (`every`).
void run_tasks_on(std::size_t n, const std::function<void(std::size_t)>& task, bool every) {
  const int threads = task_running ? 1 : thread_count();
  if (threads <= 1 || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) task(i);
    return;
  }
  std::vector<std::atomic<TaskState>> states(n);
  std::vector<std::size_t> indices(n);
  for (std::size_t i = 0; i < n; ++i) indices[i] = i;
  while (!indices.empty()) {
    Job job;
    job.task = &task;
    job.indices = &indices;
    job.states = &states;
    job.may_stop = command_int && interrupt_holds == 0;
    const int used =
        static_cast<int>(every || n >= static_cast<std::size_t>(threads) ? threads : n);
    the_pool().run(job, used);
    if (!job.stop.load()) break;
    // Every thread has stopped: the interrupt is honoured here, with no task
    // running, and the tasks not finished run again.
    honour_interrupt();
    keep_unfinished(states, &indices);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (states[i] == TaskState::faulted) task(i);
}

}  // namespace

void run_tasks(std::size_t n, const std::function<void(std::size_t)>& task) {
  run_tasks_on(n, task, false);
}

void run_tasks_helped(std::size_t n, const std::function<void(std::size_t)>& task) {
  run_tasks_on(n, task, true);
}

int idle_pool_threads() { return task_running ? the_pool().idle_helpers() : 0; }

void run_inner_tasks(std::size_t n, const std::function<void(std::size_t)>& task) {
  if (!task_running) {
    run_tasks(n, task);
    return;
  }
  if (n <= 1) {
    if (n == 1) task(0);
    return;
  }
  // The job is open to helpers even when none waits yet: a thread that ends
  // its own task while this one still runs takes the inner tasks left.
  std::vector<std::atomic<TaskState>> states(n);
  std::vector<std::size_t> indices(n);
  for (std::size_t i = 0; i < n; ++i) indices[i] = i;
  Job job;
  job.task = &task;
  job.indices = &indices;
  job.states = &states;
  job.may_stop = task_may_stop && interrupt_holds == 0;
  Pool& pool = the_pool();
  pool.open_inner(job);
  work_on(job);
  pool.close_inner(job);
  // As a task's own loop would: a stop stops the enclosing task (it runs
  // again from its start), and a faulted task runs again here, where its
  // fault ends the enclosing task.
  if (job.stop.load()) throw TaskStopped{};
  for (std::size_t i = 0; i < n; ++i)
    if (states[i] == TaskState::faulted) task(i);
}

void run_tasks_consumed(std::size_t n, const std::function<void(std::size_t)>& task,
                        const std::function<void(std::size_t)>& consume) {
  const int threads = task_running ? 1 : thread_count();
  if (threads <= 1 || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) {
      task(i);
      consume(i);
    }
    return;
  }
  std::vector<std::atomic<TaskState>> states(n);
  std::vector<std::size_t> indices(n);
  for (std::size_t i = 0; i < n; ++i) indices[i] = i;
  std::size_t next = 0;  // the first result not consumed
  bool consume_faulted = false;
  while (!indices.empty()) {
    Job job;
    job.task = &task;
    job.indices = &indices;
    job.states = &states;
    job.may_stop = command_int && interrupt_holds == 0;
    // The tasks left when the consumes stop early are taken as run_tasks
    // takes them: none may be left unstarted unless an interrupt stopped them.
    const std::function<void()> part = [&] {
      consume_in_order(job, n, &next, consume, &consume_faulted);
      work_on(job);
    };
    // After a faulted consume the caller only takes tasks.
    job.caller = consume_faulted ? nullptr : &part;
    const int used = static_cast<int>(n < static_cast<std::size_t>(threads) ? n : threads);
    the_pool().run(job, used);
    if (!job.stop.load()) break;
    // As in run_tasks; a consume that was stopped runs again after it.
    honour_interrupt();
    keep_unfinished(states, &indices);
  }
  // Every task has ended: the rest in the loop's order, faulted tasks and
  // consumes reporting as they would there.
  for (; next < n; ++next) {
    if (states[next] == TaskState::faulted) task(next);
    consume(next);
  }
}

}  // namespace tavrin
