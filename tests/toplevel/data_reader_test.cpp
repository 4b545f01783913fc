// The data files' reader: numbers, words and lines read through its buffer,
// wherever they fall against the buffer's refills, and its failures.
#include "toplevel/data_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class DataReaderFile : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove(path_); }
  std::string write(const std::string& text) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path_.string();
  }
  fs::path path_ = fs::temp_directory_path() / ("tavrin_reader_" + std::to_string(getpid()));
};

// Numbers of every length with every sign and separator, shifted by every
// offset around the first and second refills (64 KB apart): each read back
// as written.
TEST_F(DataReaderFile, NumbersAcrossRefillsReadAsWritten) {
  std::mt19937_64 rng(2026);
  for (std::size_t shift = 0; shift < 24; ++shift) {
    std::string text(65536 - 12 + shift, ' ');
    std::vector<std::int64_t> written;
    const char* gaps[] = {" ", "\n", "\t ", "\r\n"};
    while (text.size() < 2 * 65536 + 64) {
      std::int64_t v = static_cast<std::int64_t>(rng() >> (2 + rng() % 62));  // below 2^62
      if (rng() % 2 == 0) v = -v;
      written.push_back(v);
      text += (v >= 0 && rng() % 4 == 0 ? "+" : "") + std::to_string(v) + gaps[rng() % 4];
    }
    DataReader in;
    ASSERT_TRUE(in.open(write(text)));
    for (std::size_t k = 0; k < written.size(); ++k) ASSERT_EQ(in.ld(), written[k]) << shift;
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.ld(), 0);  // the end of the file fails the reader
    EXPECT_FALSE(in.ok());
  }
}

// Words and lines that straddle a refill come back whole; a line keeps its
// line end, the last one has none.
TEST_F(DataReaderFile, WordsAndLinesAcrossARefill) {
  const std::string long_word(100, 'w');
  const std::string text = std::string(65536 - 50, 'a') + " " + long_word + "\nsecond line\nlast";
  DataReader in;
  ASSERT_TRUE(in.open(write(text)));
  std::string s;
  ASSERT_TRUE(in.word(s));
  EXPECT_EQ(s, std::string(65536 - 50, 'a'));
  ASSERT_TRUE(in.word(s));
  EXPECT_EQ(s, long_word);
  ASSERT_TRUE(in.line(s));
  EXPECT_EQ(s, "\n");
  ASSERT_TRUE(in.line(s));
  EXPECT_EQ(s, "second line\n");
  ASSERT_TRUE(in.line(s));
  EXPECT_EQ(s, "last");
  EXPECT_FALSE(in.line(s));
  EXPECT_FALSE(in.ok());
}

// What is not a number fails the reader, and every read after it gives 0;
// a table's value out of its width fails it too; a missing file does not
// open.
TEST_F(DataReaderFile, FailuresStick) {
  DataReader in;
  ASSERT_TRUE(in.open(write("12 x 34 56")));
  EXPECT_EQ(in.ld(), 12);
  EXPECT_EQ(in.ld(), 0);
  EXPECT_FALSE(in.ok());
  EXPECT_EQ(in.ld(), 0);
  ASSERT_TRUE(in.open(write("40000 -2147483649 7")));
  EXPECT_EQ(in.hd(), 0);
  EXPECT_FALSE(in.ok());
  ASSERT_TRUE(in.open(write("32767 -2147483649 7")));
  EXPECT_EQ(in.hd(), 32767);
  EXPECT_EQ(in.word(), 0);
  EXPECT_FALSE(in.ok());
  in.close();
  EXPECT_FALSE(in.is_open());
  EXPECT_FALSE(in.open((path_.string() + ".none")));
}

}  // namespace
}  // namespace tavrin
