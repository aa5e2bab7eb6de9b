// The lexical rules shared by every input format: the line reader and the
// token, number, keyword and word helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/text_reader.h"

namespace {

// One cutting call on a line: what it returns, cuts and leaves.
struct cut_case {
  const char* line;
  char reader;  // 't' token, 'i' int, 'd' double
  int result;
  const char* token;  // token text, or the number as text
  const char* rest;
};

TEST(TextReaderTest, CuttingTable) {
  const cut_case cases[] = {
      {"  12, 3.5\tabc", 'i', 1, "12", "3.5\tabc"},
      {"3.5\tabc", 'd', 1, "3.5", "abc"},
      {"abc", 't', 1, "abc", ""},
      {" ,\t\n, ", 't', 0, "", " ,\t\n, "},
      {" ,\t\n, ", 'i', 0, "0", " ,\t\n, "},
      {" ,\t\n, ", 'd', 0, "0", " ,\t\n, "},
      {"", 't', 0, "", ""},
      {"\"two words\" rest", 't', 1, "two words", "rest"},
      {"\"a,b\tc\",next", 't', 1, "a,b\tc", "next"},
      {"\"unterminated quote, here", 't', 1, "unterminated quote, here", ""},
      {"\"\" x", 't', 0, "", "   x"},  // quotes blanked, line not shortened
      {"\"", 't', 0, "", " "},
      {"ab\"c d", 't', 1, "ab\"c", "d"},
      {"12abc next", 'i', 1, "12", "next"},
      {"12abc next", 'd', 1, "12", "next"},
      {"abc", 'd', 1, "0", ""},
      {"abc", 'i', 1, "0", ""},
      {"\"12\" x", 'i', 1, "0", "x"},  // quotes are text for numbers
      {"-7,8", 'i', 1, "-7", "8"},
      {"1e3", 'i', 1, "1", ""},
      {"1e3", 'd', 1, "1000", ""},
      {"+2.5e-1", 'd', 1, "0.25", ""},
      {"nan 1", 'd', 1, "0", "1"},
      {"inf", 'd', 1, "0", ""},
      {"1e999", 'd', 1, "0", ""},
      {"99999999999", 'i', 1, "0", ""},
      {"\r", 't', 1, "\r", ""},
      {"\r", 'i', 0, "0", "\r"},
      {"\r", 'd', 0, "0", "\r"},
      {"5\r", 'i', 1, "5", ""},
      {"x;y z", 't', 1, "x;y", "z"},
  };
  for (const cut_case& c : cases) {
    SCOPED_TRACE(std::string("line [") + c.line + "] reader " + c.reader);
    std::string line = c.line;
    if (c.reader == 't') {
      std::string token = "old";
      EXPECT_EQ(next_token(line, token), c.result);
      EXPECT_EQ(token, c.token);
    } else if (c.reader == 'i') {
      int value = 99;
      EXPECT_EQ(next_int(line, &value), c.result);
      EXPECT_EQ(value, std::stoi(c.token));
    } else {
      double value = 99.0;
      EXPECT_EQ(next_double(line, value), c.result);
      EXPECT_DOUBLE_EQ(value, std::stod(c.token));
    }
    EXPECT_EQ(line, c.rest);
  }
}

TEST(TextReaderTest, KeywordsWordsQuotesAndDropping) {
  struct { const char* a; const char* b; int same; } keywords[] = {
      {"CHAN_EXPLIC", "chan_explic other", 1}, {"", "", 1},         {"", " ,\t", 1},
      {"abc", "", 0},                          {"abc", "abcd", 0},  {"\"Key\" x", "KEY", 1},
      {"a b", "A c", 1},                       {"ab", "a b", 0},
  };
  for (const auto& k : keywords) {
    std::string a = k.a, b = k.b;
    EXPECT_EQ(same_keyword(a, b), k.same) << "[" << k.a << "] [" << k.b << "]";
    EXPECT_EQ(a, k.a);  // arguments unchanged
  }

  struct { const char* text; std::size_t pos; } words[] = {
      {"12 34 56", 3}, {"12", 1}, {"", 0}, {"  a\tb", 4}, {"a,b c", 4}, {"one  ", 4}, {"a\nb", 2},
  };
  for (const auto& w : words) EXPECT_EQ(second_word(w.text), w.pos) << "[" << w.text << "]";

  struct { const char* text; const char* trimmed; } quotes[] = {
      {"\"a b\"", "a b"}, {"\"", ""}, {"a\"", "a"}, {"", ""}, {"\"\"x\"", "\"x"}, {"plain", "plain"},
  };
  for (const auto& q : quotes) {
    std::string text = q.text;
    trim_quotes(text);
    EXPECT_EQ(text, q.trimmed) << "[" << q.text << "]";
  }

  struct { const char* text; int n; int result; const char* left; } drops[] = {
      {"abcdef", 2, 0, "cdef"}, {"abc", 0, 0, ""}, {"abc", 3, 0, ""},  {"abc", 4, 0, ""},
      {"abc", -1, 0, ""},       {"", 1, -1, ""},   {"abc", 1, 0, "bc"},
  };
  for (const auto& d : drops) {
    std::string text = d.text;
    EXPECT_EQ(drop_leading_chars(text, d.n), d.result) << "[" << d.text << "] " << d.n;
    EXPECT_EQ(text, d.left) << "[" << d.text << "] " << d.n;
  }
}

class TextReaderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("wadro_text_reader_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    file_close(in_);
    std::filesystem::remove_all(dir_);
  }
  void open_with(const std::string& content) {
    const std::filesystem::path path = dir_ / "input.txt";
    { std::ofstream(path, std::ios::binary) << content; }
    ASSERT_TRUE(file_open(in_, path.string(), "r"));
  }
  std::vector<std::string> read_all(int size = input_line_size) {
    std::vector<std::string> lines;
    std::string line;
    for (int guard = 0; guard < 100 && read_input_line_n(line, in_, size) == 1; ++guard) lines.push_back(line);
    EXPECT_EQ(line, "");
    return lines;
  }

  std::filesystem::path dir_;
  file_object in_;
};

TEST_F(TextReaderFileTest, LongLineComesInPieces) {
  const std::string long_line(30000, 'x');
  open_with(long_line + "\nnext\n");
  std::string line;
  ASSERT_EQ(read_input_line(line, in_), 1);
  EXPECT_EQ(line.size(), 24999u);
  EXPECT_TRUE(line == std::string(24999, 'x'));
  ASSERT_EQ(read_input_line(line, in_), 1);
  EXPECT_EQ(line.size(), 5001u);
  EXPECT_TRUE(line == std::string(5001, 'x'));
  ASSERT_EQ(read_input_line(line, in_), 1);
  EXPECT_EQ(line, "next");
  EXPECT_EQ(read_input_line(line, in_), 0);
  EXPECT_EQ(read_input_line(line, in_), 0);
}

TEST_F(TextReaderFileTest, LineEndsCrLfAndMissingFinalNewline) {
  open_with("a b\r\nc\r\n\r\n\r\r\nlast\r");
  EXPECT_EQ(read_all(), (std::vector<std::string>{"a b", "c", "", "\r", "last"}));
}

TEST_F(TextReaderFileTest, SmallBufferAndClosedFile) {
  open_with("abcdefg\nhi");
  EXPECT_EQ(read_all(4), (std::vector<std::string>{"abc", "def", "g", "hi"}));
  file_close(in_);
  std::string line = "stale";
  EXPECT_EQ(read_input_line(line, in_), 0);
  EXPECT_EQ(line, "");
}

// Marks every line it sees while on, as a run's replacement keys would.
struct marking_filter : line_filter {
  int on = 0;
  void apply(std::string& line) override {
    if (on) line = "[" + line + "]";
  }
};

TEST_F(TextReaderFileTest, ReplacementOnlyWhileOn) {
  open_with("one\ntwo\nthree\n");
  marking_filter replacement;
  scoped_line_filter installed(&replacement);
  std::string line;
  int& replacement_on = replacement.on;
  replacement_on = 0;
  ASSERT_EQ(read_input_line(line, in_), 1);
  EXPECT_EQ(line, "one");
  replacement_on = 1;
  ASSERT_EQ(read_input_line(line, in_), 1);
  EXPECT_EQ(line, "[two]");  // applied after the line end was dropped
  replacement_on = 0;
  ASSERT_EQ(read_input_line(line, in_), 1);
  EXPECT_EQ(line, "three");
}

}  // namespace
