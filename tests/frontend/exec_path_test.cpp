// Finding the executable and its data directory.
#include "frontend/exec_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_run.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory and runs with PATH and the working directory saved here and put
// back in the destructor, so tests that call setenv or change directory leave nothing behind;
// canonical gives root_ with links resolved, the form the expected paths are built from.
class ExecPath : public testing::Test {
 protected:
  ExecPath() {
    root_ = fs::canonical(test::fresh_test_dir("exec"));
    const char* p = std::getenv("PATH");
    // An unset PATH is saved as "" and is put back as an empty PATH, not as an unset one.
    old_path_ = p ? p : "";
    old_cwd_ = fs::current_path();
  }
  ~ExecPath() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }
  // A stub script with owner read, write and execute bits, enough for the lookup to treat it as
  // the program.
  void make_program(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  fs::path root_;
  std::string old_path_;
  fs::path old_cwd_;
};

// An absolute name is taken as it stands (code 0), and the data directory is its directory plus
// "BACKWARD/": "/opt/x/prog" gives "/opt/x/BACKWARD/".
TEST_F(ExecPath, AbsolutePath) {
  std::string buf;
  EXPECT_EQ(GetExecName("/opt/x/prog", &buf), 0);
  EXPECT_EQ(buf, "/opt/x/prog");
  EXPECT_EQ(data_directory("/opt/x/prog"), "/opt/x/BACKWARD/");
}

TEST_F(ExecPath, FoundThroughPathSkippingDirectories) {
  // A directory named like the program comes first on PATH and is skipped.
  fs::create_directories(root_ / "first" / "prog");
  make_program(root_ / "second" / "prog");
  // The two leading colons make two empty PATH elements before "first".
  const std::string path = "::" + (root_ / "first").string() + ":" + (root_ / "second").string();
  setenv("PATH", path.c_str(), 1);
  std::string buf;
  EXPECT_EQ(GetExecName("prog", &buf), 0);
  EXPECT_EQ(buf, (root_ / "second" / "prog").string());
  EXPECT_EQ(data_directory("prog"), (root_ / "second").string() + "/BACKWARD/");
  setenv("PATH", (root_ / "nowhere").c_str(), 1);
  // Not found on PATH: code -1, an empty name, and the data directory falls back to "./BACKWARD/".
  EXPECT_EQ(GetExecName("prog", &buf), -1);
  EXPECT_EQ(buf, "");
  EXPECT_EQ(data_directory("prog"), "./BACKWARD/");
}

TEST_F(ExecPath, OneLevelOfSymbolicLink) {
  make_program(root_ / "usr" / "local" / "lib" / "x" / "prog");
  fs::create_directories(root_ / "usr" / "local" / "bin");
  fs::create_symlink("../lib/x/prog", root_ / "usr" / "local" / "bin" / "prog");
  setenv("PATH", (root_ / "usr" / "local" / "bin").c_str(), 1);
  // The link text is joined to the link's own directory without normalising, so "../" stays in the
  // result.
  EXPECT_EQ(data_directory("prog"),
            (root_ / "usr" / "local" / "bin").string() + "/../lib/x/BACKWARD/");
  std::string full = (root_ / "usr" / "local" / "bin" / "prog").string();
  resolve_symlink(&full);
  EXPECT_EQ(full, (root_ / "usr" / "local" / "bin").string() + "/../lib/x/prog");
}

TEST_F(ExecPath, RelativePathsGoThroughTheCurrentDirectory) {
  make_program(root_ / "build" / "prog");
  fs::current_path(root_);
  std::string buf;
  // A name containing a slash is joined to the current directory with "./" dropped and gives code
  // 2.
  EXPECT_EQ(GetExecName("./build/prog", &buf), 2);
  EXPECT_EQ(buf, (root_ / "build" / "prog").string());
  // A name with a slash is never looked up on PATH.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(GetExecName("build/prog", &buf), 2);
  EXPECT_EQ(buf, (root_ / "build" / "prog").string());
  fs::current_path(root_ / "build");
  EXPECT_EQ(GetExecName("../build/prog", &buf), 2);
  EXPECT_EQ(data_directory("../build/prog"), (root_ / "build").string() + "/BACKWARD/");
  EXPECT_EQ(GetExecName("./missing", &buf), 1) << "absolute but not resolvable";
}

TEST(PathElements, SplitsOnColons) {
  std::string buf;
  // Each call copies one element and returns the text after its colon; the trailing colon yields a
  // last empty element and nullptr.
  const char* rest = getPathElement("/a:/bb:", &buf);
  EXPECT_EQ(buf, "/a");
  rest = getPathElement(rest, &buf);
  EXPECT_EQ(buf, "/bb");
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(getPathElement(rest, &buf), nullptr);
  EXPECT_EQ(buf, "");
  EXPECT_EQ(get_file_mode("/definitely/not/here"), -1);
  EXPECT_TRUE(S_ISDIR(static_cast<mode_t>(get_file_mode("/"))));
}

}  // namespace
}  // namespace tavrin
