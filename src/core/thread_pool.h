// Independent tasks on the machine's cores.
//
// run_tasks(n, task) runs task(0) .. task(n - 1), each to its end once, and
// returns when all have ended. With one thread (TAVRIN_THREADS=1, or a
// one-core machine) the tasks run in index order on the calling thread,
// exactly as a loop would. With more, idle pool threads and the caller take
// the next index in turn; each task must then be pure: it reads its
// operands, writes only its own result slot and touches no global (no node
// free list, no ground-ring global, no scratch shared with other tasks).
// Results are collected by index, so they do not depend on the thread count.
//
// Interrupts and errors inside a task (in_pool_task() is true there):
// - A poll that would honour an interrupt stops the task instead
//   (TaskStopped). Once every thread has stopped, the caller honours the
//   interrupt as the single-threaded loop would (the nested level opens on
//   the calling thread, with no task running); when the level is left with
//   "&_p" the stopped tasks run again from their start, and when it is
//   abandoned the jump passes through run_tasks.
// - error(), warning(), the internal-error reports and an exhausted heap do
//   not report from a task: the task ends with TaskFault (or the exception
//   it threw). After the others have ended, the faulted tasks run again on
//   the calling thread outside the pool, in index order, where the fault
//   reports itself with the message and nested level of a plain loop.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace tavrin {

// Thrown by a poll inside a task when an interrupt is to be honoured.
struct TaskStopped {};
// Thrown by error reporting inside a task.
struct TaskFault {};

// The threads the pool uses, the caller included: TAVRIN_THREADS when set to
// 1 .. 512, else the machine's cores.
int thread_count();
// Tests: sets the count (0: back to TAVRIN_THREADS or the cores). Call only
// while no task runs.
void set_thread_count(int threads);

// The pool starts its threads through this (a test seam: tests replace it
// to simulate a system that refuses threads, by throwing std::system_error
// as std::thread does). A refused thread ends the pool's growth: it goes on
// with the threads it has, the caller alone at the least. So does a limit
// on the address space, of which the threads take at most half.
using pool_thread_starter = std::thread (*)(std::function<void()> body);
extern pool_thread_starter start_pool_thread;
std::thread default_pool_thread_start(std::function<void()> body);

// Starts the pool's threads now, if they are not running, without waiting
// for them: a route calls it before serial work that precedes its first
// run_tasks, so that the threads are up (and their heaps mapped) when the
// tasks come. The pool otherwise starts at the first run_tasks.
void start_pool();

// Whether the pool's threads have been started (by start_pool or a run of
// tasks): a route may then take the pool for smaller work than what must
// repay their start.
bool pool_started();

// True while the calling thread runs a task of run_tasks with more than one
// thread.
bool in_pool_task();

// Inside a task: whether a pending interrupt may stop it (the caller of
// run_tasks could honour one: command_int was on and it held no section).
bool pool_task_may_stop();

// Runs task(i) for every i below n as described above. A task that calls
// run_tasks runs the inner tasks in order on its own thread.
void run_tasks(std::size_t n, const std::function<void(std::size_t)>& task);

// As run_tasks, with every thread of the pool taking part however few the
// tasks: the threads left without one wait for the inner tasks (below) of
// the tasks still running.
void run_tasks_helped(std::size_t n, const std::function<void(std::size_t)>& task);

// Inside a task: the pool's threads that have ended their part of the
// current run_tasks and wait for inner tasks (below); 0 elsewhere.
int idle_pool_threads();

// As run_tasks. Inside a task, the inner tasks run on the calling thread and
// on threads of the pool that have ended their part of the current
// run_tasks (idle_pool_threads(), and those that end it while the inner
// tasks run), so that they help the tasks still running. An inner task may
// thus run on another thread: it must not rely on the calling thread's
// state (its tallies, its scratch). A stopped inner task stops the
// enclosing one; a faulted one runs again on the calling thread, where its
// fault ends the enclosing task.
void run_inner_tasks(std::size_t n, const std::function<void(std::size_t)>& task);

// As run_tasks, and consume(i) on the calling thread for every i in index
// order, each once task(i) has ended: the loop "task(i); consume(i)". With
// more than one thread the pool's threads run the tasks while the caller
// consumes the finished ones in order, running the next task itself when
// no thread has taken it yet. consume may touch what a task may not (node free
// lists, globals), but while tasks run beside it, it counts as a task for
// interrupts and errors (in_pool_task() is true): a poll that would honour
// an interrupt stops it (and the tasks), and an error ends it with
// TaskFault; it then runs again once every task has ended, after the
// interrupt has been honoured or outside the pool, where the error reports
// itself. So a consume that throws must leave no trace of its run. Faulted
// tasks run again on the caller, outside the pool, just before their
// consume.
void run_tasks_consumed(std::size_t n, const std::function<void(std::size_t)>& task,
                        const std::function<void(std::size_t)>& consume);

}  // namespace tavrin
