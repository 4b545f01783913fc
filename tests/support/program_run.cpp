/*
 * Runs the program under test as a child process. run_shell collects a shell command's output and
 * exit status. ProgramDir makes a temporary working directory holding tvrstart.txt and feeds a
 * statement file to TAVRIN_TEST_EXECUTABLE there. LiveProgram keeps a process running over two
 * pipes so that a test can type input, send SIGINT and read output as it arrives; its buffer grows
 * only through read_available, which wait_for calls in slices of at most 20 ms.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace tavrin::test {

ShellRun run_shell(const std::string& command) {
  ShellRun r;
  // Only standard output is read, until end of file, so a command that never closes it blocks
  // here.
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int status = pclose(pipe);
  // A command ended by a signal gets status -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::filesystem::path fresh_test_dir(const std::string& kind) {
  namespace fs = std::filesystem;
  // A parameterised test's name holds a '/', which would leave the parent
  // directory behind when the test removes its own.
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const fs::path dir =
      fs::temp_directory_path() / ("tavrin_" + kind + "_" + std::to_string(getpid()) + "_" + name);
  // Clears what an earlier run with the same process id and test name left behind.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

ProgramDir::ProgramDir() {
  char dir_template[] = "/tmp/tavrin_run_XXXXXX";
  if (const char* d = mkdtemp(dir_template)) dir_ = d;
  std::ofstream(dir_ + "/tvrstart.txt") << "100\n";
}

ProgramDir::~ProgramDir() {
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string ProgramDir::run(const std::string& statements) const {
  if (dir_.empty()) return "";
  std::ofstream(dir_ + "/in.txt") << statements;
  // The cd makes the program's relative files, in.txt among them, resolve inside dir_.
  return run_shell("cd " + dir_ + " && " + TAVRIN_TEST_EXECUTABLE + " < in.txt").out;
}

std::string ProgramDir::file(const std::string& name) const {
  // A missing file reads as the empty string.
  std::ifstream in(dir_ + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each call gets its own directory, removed when the call returns.
std::string run_program(const std::string& statements) { return ProgramDir().run(statements); }

LiveProgram::LiveProgram(int threads) {
  int in[2], out[2];
  // in carries the test's typing to the child's standard input; out carries its standard output
  // back.
  if (dir_.path().empty() || pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // Closing all four descriptors leaves only 0 and 1, so the parent sees end of file once the
    // child exits.
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    // An inherited SIG_IGN would survive exec, so SIGINT is reset for interrupt() to reach the
    // program.
    signal(SIGINT, SIG_DFL);
    if (threads > 0) setenv("TAVRIN_THREADS", std::to_string(threads).c_str(), 1);
    if (chdir(dir_.path().c_str()) == 0)
      execl(TAVRIN_TEST_EXECUTABLE, TAVRIN_TEST_EXECUTABLE, nullptr);
    // Reached only when chdir or exec fails; _exit skips the parent's exit handlers in this copy
    // of the runner.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
  if (pid < 0) {
    close(to_);
    close(from_);
    to_ = from_ = -1;
    return;
  }
  pid_ = pid;
  // Non-blocking, so read_available can drain everything that is ready and stop on EAGAIN instead
  // of hanging.
  fcntl(from_, F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);  // a program that has ended fails the test, not the runner
}

LiveProgram::~LiveProgram() {
  if (to_ >= 0) close(to_);
  if (from_ >= 0) close(from_);
  // The child is killed and reaped, so no zombie outlives the handle.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void LiveProgram::type(const std::string& text) {
  std::size_t done = 0;
  while (to_ >= 0 && done < text.size()) {
    const ssize_t n = write(to_, text.data() + done, text.size() - done);
    // Stops on an error, such as a child that has ended; with SIGPIPE ignored, that arrives here
    // as a failed write.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void LiveProgram::interrupt() {
  if (pid_ > 0) kill(pid_, SIGINT);
}

void LiveProgram::read_available(int timeout_ms) {
  if (from_ < 0) return;
  pollfd p{from_, POLLIN, 0};
  // Waits up to timeout_ms only for the first data; after that, reads go on until nothing more is
  // ready.
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(from_, buf, sizeof buf);
    if (n <= 0) {
      if (n == 0) {  // it has ended
        close(from_);
        from_ = -1;
      }
      return;
    }
    out_.append(buf, static_cast<std::size_t>(n));
  }
}

std::size_t LiveProgram::wait_for(const std::string& text, double seconds, std::size_t from) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // from is clamped to the buffer, and the offset returned counts from the start of all output,
    // so a caller can pass at plus the text's length to find the next occurrence.
    const std::size_t at = out_.find(text, std::min(from, out_.size()));
    if (at != std::string::npos) return at;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // Gives up as soon as time runs out or the program has ended with the text not seen.
    if (left.count() <= 0 || from_ < 0) return std::string::npos;
    read_available(static_cast<int>(std::min<long long>(left.count(), 20)));
  }
}

double LiveProgram::cpu_seconds() const {
  if (pid_ <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces, so fields are split after the last ')', and
  // +2 skips ") ".
  const std::size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close_paren + 2));
  std::string field;
  double ticks = 0;
  // fields 3 onwards; utime and stime are fields 14 and 15
  for (int k = 3; k <= 15 && fields >> field; ++k)
    if (k >= 14) ticks += std::stod(field);
  // utime plus stime in clock ticks, turned into seconds; 0 when there is no child or the stat
  // file is unreadable.
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace tavrin::test
