// The lexical rules shared by every input format: the line reader and the
// token, number, keyword and word helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/text_reader.h"

namespace {

// One cutting call on a line: what it returns, cuts and leaves.
struct cut_case {
  const char* line;
  char reader;  // 't' token, 'i' int, 'd' double
  // Tells whether a token was cut, not whether it was a number: "abc" read as an int returns 1
  // with the value 0.
  int result;
  // For the number readers this text goes through stoi or stod to give the expected value.
  const char* token;  // token text, or the number as text
  // The separators after a token are cut with it, but a line holding nothing except separators is
  // left as it was.
  const char* rest;
};

// In the first row the leading blanks are skipped, "12" is cut and the comma and blank behind it
// go too, leaving "3.5\tabc". The lenient number readers use the numeric beginning of a token, so
// "12abc" gives 12; a value out of range or not finite becomes 0.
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
      // The stale start value shows that the output is overwritten even when there is no token:
      // text becomes empty and numbers become 0.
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
      // Tolerates a few units in the last place; exact bits are the business of the strtod
      // comparison further down.
      EXPECT_DOUBLE_EQ(value, std::stod(c.token));
    }
    EXPECT_EQ(line, c.rest);
  }
}

TEST(TextReaderTest, KeywordsWordsQuotesAndDropping) {
  // Only the first word of each side counts, without regard to case and with its quotes removed,
  // so "a b" equals "A c". Two sides without any word are equal as well, but an empty side never
  // matches a real word.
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

  // Without a second word the result is the last index of the text: 1 for "12", 4 for "one  ", and
  // 0 for an empty text. A caller cannot take the position alone as proof of a second word. A
  // comma does not separate words here, unlike in the token readers.
  struct { const char* text; std::size_t pos; } words[] = {
      {"12 34 56", 3}, {"12", 1}, {"", 0}, {"  a\tb", 4}, {"a,b c", 4}, {"one  ", 4}, {"a\nb", 2},
  };
  for (const auto& w : words) EXPECT_EQ(second_word(w.text), w.pos) << "[" << w.text << "]";

  // At most one quote goes from each end, and each end is treated on its own, so a lone closing
  // quote is removed and a doubled opening quote loses just one.
  struct { const char* text; const char* trimmed; } quotes[] = {
      {"\"a b\"", "a b"}, {"\"", ""}, {"a\"", "a"}, {"", ""}, {"\"\"x\"", "\"x"}, {"plain", "plain"},
  };
  for (const auto& q : quotes) {
    std::string text = q.text;
    trim_quotes(text);
    EXPECT_EQ(text, q.trimmed) << "[" << q.text << "]";
  }

  // A count from 1 up to one less than the length drops that many characters. Zero, a negative
  // count, or one that reaches the length empties the text and still returns 0; only a text that
  // was already empty returns -1.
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

// The C conversions the number helpers keep to: the numeric beginning by
// strtod (a finite value without a range error), the whole token by strtol;
// but no input writes numbers in base 16, so a hexadecimal form is no
// number ("TOT_TIME 0x1A" would run 26 minutes).
bool strtod_rule(const std::string& token, double& value) {
  // Finds the start of the number behind white space and one sign, so that "-0X1A" is recognised
  // too. For a blank token the position is npos, the prefix test is skipped, and strtod then finds
  // no number.
  std::size_t at = token.find_first_not_of(" \t\r\n\f\v");
  if (at != std::string::npos && (token[at] == '+' || token[at] == '-')) ++at;
  if (at != std::string::npos && at + 1 < token.size() && token[at] == '0' &&
      (token[at + 1] == 'x' || token[at + 1] == 'X'))
    return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value would be
  // mistaken for a new error.
  errno = 0;
  const double v = std::strtod(token.c_str(), &end);
  // The three tests catch different things: no digits at all, a value too large or too small, and
  // the words "nan" and "inf", which strtod accepts without an error. On refusal the caller's
  // value stays as it was.
  if (end == token.c_str() || errno == ERANGE || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Stricter than strtod_rule, because the conversion has to end at the terminator: "12abc" and
// "1e3" are refused. A NUL inside the token ends it for c_str, so "12\0ab" counts as 12.
bool strtol_rule(const std::string& token, int& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(token.c_str(), &end, 10);
  // The explicit int limits matter where long is wider than int: 2147483648 then converts without
  // ERANGE and would be cut down by the cast.
  if (end == token.c_str() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

// Compares the stored bytes, since == would call -0.0 and 0.0 equal and hide a lost sign.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(TextReaderNumbers, TokensConvertAsTheCFunctionsDo) {
  // One token is put to both conversions, whose answers often differ: "1e3" is a real number but
  // not a whole one.
  struct number_case {
    std::string token;
    bool is_real;  // leading_double's answer and value
    double real;
    bool is_whole;  // whole_int's
    int whole;
  };
  // The rows sit on the borders. "0.000e-999" is accepted because an exact zero does not
  // underflow, while "1e-400" is a lost non-zero value and is refused. 2147483647 and -2147483648
  // are the last whole numbers that fit; one step beyond the upper limit is still a valid real.
  const number_case cases[] = {
      {"1", true, 1, true, 1},
      {"-2.5", true, -2.5, false, 0},
      {"1e3", true, 1000, false, 0},
      {"+4", true, 4, true, 4},
      {".5", true, 0.5, false, 0},
      {"5.", true, 5, false, 0},
      {"007", true, 7, true, 7},
      {"-0", true, -0.0, true, 0},
      {"0.000e-999", true, 0, false, 0},
      {"1,5", true, 1, false, 0},
      {"1.5abc", true, 1.5, false, 0},
      {"12abc", true, 12, false, 0},
      {"0x1p3", false, 0, false, 0},  // hexadecimal forms are refused (strtod reads them)
      {"0x10", false, 0, false, 0},
      {"-0X1A", false, 0, false, 0},
      {" \v7", true, 7, true, 7},  // white space before the number
      {std::string("12\0ab", 5), true, 12, true, 12},  // the C functions stop at a NUL
      {"nan", false, 0, false, 0},
      {"-inf", false, 0, false, 0},
      {"abc", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"+", false, 0, false, 0},
      {"1.7976931348623157e308", true, DBL_MAX, false, 0},
      {"1.8e308", false, 0, false, 0},
      {"2.2250738585072014e-308", true, DBL_MIN, false, 0},
      {"2.2250738585072011e-308", false, 0, false, 0},  // subnormal: a range error
      {"4e-320", false, 0, false, 0},
      {"1e-400", false, 0, false, 0},
      {"2147483647", true, 2147483647.0, true, INT_MAX},
      {"-2147483648", true, -2147483648.0, true, INT_MIN},
      {"2147483648", true, 2147483648.0, false, 0},
      {"99999999999999999999", true, 1e20, false, 0},
  };
  for (const number_case& c : cases) {
    SCOPED_TRACE("token [" + c.token + "]");
    // Not the value of any row, so finding it unchanged proves that a refused token leaves the
    // output alone.
    double real = -7.0;
    EXPECT_EQ(leading_double(c.token, real), c.is_real);
    EXPECT_TRUE(same_bits(real, c.is_real ? c.real : -7.0)) << real;
    double expected = -7.0;
    // Runs the plain C rule on the same row, so that the table, the helper and the reference must
    // all agree.
    EXPECT_EQ(strtod_rule(c.token, expected), c.is_real);
    EXPECT_TRUE(same_bits(real, expected));
    int whole = -7;
    EXPECT_EQ(whole_int(c.token, whole), c.is_whole);
    EXPECT_EQ(whole, c.is_whole ? c.whole : -7);
    int expected_whole = -7;
    EXPECT_EQ(strtol_rule(c.token, expected_whole), c.is_whole);
  }
}

// The checked readers: a token is a number only when all of it is a finite
// number of the type; anything else is named back to the caller.
TEST(TextReaderNumbers, CheckedReadersTellWordsAndNonFiniteTokens) {
  struct checked_case {
    const char* line;
    char reader;  // 'i' or 'd'
    // Three outcomes: none when the line holds no token and stays untouched, number, and
    // not_a_number, where the bad token has been cut from the line and handed back.
    number_read result;
    // Zero unless the outcome is number. A double holds every int exactly, so one field serves
    // both readers.
    double value;
    const char* token;
    const char* rest;
  } cases[] = {
      {"12.5 x", 'd', number_read::number, 12.5, "12.5", "x"},
      {"-7,8", 'i', number_read::number, -7, "-7", "8"},
      {"+2.5e-1", 'd', number_read::number, 0.25, "+2.5e-1", ""},
      {"1e308", 'd', number_read::number, 1e308, "1e308", ""},
      {"2147483647", 'i', number_read::number, 2147483647, "2147483647", ""},
      {"5\r", 'i', number_read::number, 5, "5", ""},
      {"", 'd', number_read::none, 0, "", ""},
      {" ,\t", 'i', number_read::none, 0, "", " ,\t"},
      {"abc 1", 'd', number_read::not_a_number, 0, "abc", "1"},
      {"nan", 'd', number_read::not_a_number, 0, "nan", ""},
      {"-inf", 'd', number_read::not_a_number, 0, "-inf", ""},
      {"1e999", 'd', number_read::not_a_number, 0, "1e999", ""},
      {"12abc", 'd', number_read::not_a_number, 0, "12abc", ""},
      {"1.5", 'i', number_read::not_a_number, 0, "1.5", ""},
      {"1e3", 'i', number_read::not_a_number, 0, "1e3", ""},
      {"2147483648", 'i', number_read::not_a_number, 0, "2147483648", ""},
      {"-2147483649", 'i', number_read::not_a_number, 0, "-2147483649", ""},
      {"x", 'i', number_read::not_a_number, 0, "x", ""},
  };
  for (const checked_case& c : cases) {
    SCOPED_TRACE(std::string("line [") + c.line + "] reader " + c.reader);
    std::string line = c.line;
    // As with the lenient readers, no stale text or value may survive: without a token the text
    // becomes empty and the value 0.
    std::string token = "old";
    if (c.reader == 'i') {
      int value = 99;
      EXPECT_EQ(next_whole_int(line, value, &token), c.result);
      EXPECT_EQ(value, static_cast<int>(c.value));
    } else {
      double value = 99.0;
      // Unlike next_double, which makes 12 of "12abc" and 0 of "nan", this one reports both as
      // not_a_number.
      EXPECT_EQ(next_finite_double(line, value, &token), c.result);
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(line, c.rest);
  }
}

// What is left of a line after its values: a number is one value too many
// (a decimal comma makes two of one), a word or a note is allowed; a word of
// two whole numbers joined by a comma is a decimal comma, values separated
// by commas alone or in a note are not.
TEST(TextReaderNumbers, NumbersAfterTheValuesAndDecimalCommaWords) {
  struct after_case {
    const char* rest;
    bool number;
    const char* token;
  };
  // Only the first word of the rest is judged: "\t-1e3 x" gives "-1e3", while " measured 2004"
  // gives nothing because a word comes first. A number with letters attached, a hexadecimal form
  // and "nan" do not count as numbers.
  for (const after_case& c : std::vector<after_case>{{"", false, ""},
                                                     {"   ", false, ""},
                                                     {" 5", true, "5"},
                                                     {",25 # mm", true, "25"},
                                                     {"\t-1e3 x", true, "-1e3"},
                                                     {" # 5 mm/h", false, ""},
                                                     {" measured 2004", false, ""},
                                                     {" 0x10", false, ""},
                                                     {" 5x", false, ""},
                                                     {" nan", false, ""}}) {
    std::string token;
    EXPECT_EQ(number_after_values(c.rest, token), c.number) << "'" << c.rest << "'";
    // The token is compared only when a number was found; its content in the other case is not
    // part of what is tested.
    if (c.number) {
      EXPECT_EQ(token, c.token) << "'" << c.rest << "'";
    }
  }
  struct word_case {
    const char* line;
    const char* word;  // "" when none
  };
  // "11,9" and "-3,25" are words of exactly two whole numbers around one comma. "1,11.9,0" is not,
  // "11, 9" has a blank after the comma, "a,9" has no number on the left, and "2,5" behind the #
  // belongs to a note.
  for (const word_case& c : std::vector<word_case>{{"1 11,9", "11,9"},
                                                   {"1 -3,25 0", "-3,25"},
                                                   {"1 11.9 0", ""},
                                                   {"1,11.9,0", ""},
                                                   {"1 11, 9", ""},
                                                   {"1 11.9 # 2,5 of them", ""},
                                                   {"1 a,9", ""}}) {
    std::string word;
    // An empty expected word stands for "none", so the test on its first character gives the
    // expected answer.
    EXPECT_EQ(decimal_comma_word(c.line, word), *c.word != '\0') << c.line;
    if (*c.word != '\0') {
      EXPECT_EQ(word, c.word) << c.line;
    }
  }
}

TEST(TextReaderNumbers, DecimalTokensMatchStrtodBitForBit) {
  // Decimal texts of every shape over the whole range of double, the
  // subnormal and overflowing ends included.
  std::mt19937_64 random(20240615);
  // Gives 0 to n - 1, so n must be positive. The generator has a fixed seed, so a failing token
  // comes up again on the next run.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int accepted = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string token;
    if (pick(3) == 0) token += '-';
    // From 1 to 20 digits, which goes past the 17 that identify a double, so the rounding of
    // surplus digits is tried as well.
    const int digits = 1 + pick(20);
    // A draw of 0 puts the point before the first digit, giving shapes such as ".5".
    const int point = pick(digits + 2);  // digits + 1: no point
    for (int d = 0; d < digits; ++d) {
      if (d == point) token += '.';
      // The first digit is forced to 0 in a quarter of the tokens, so that leading zeros turn up
      // often.
      token += static_cast<char>('0' + (d == 0 && pick(4) == 0 ? 0 : pick(10)));
    }
    // Three tokens in four get an exponent, from -340 to 319. Together with the digits this
    // reaches beyond both ends of the double range, near 1e-308 and 1e308.
    if (pick(4) != 0) token += (pick(2) ? "e" : "E") + std::to_string(pick(660) - 340);
    // Equal start values keep the bit comparison valid for refused tokens, where neither function
    // writes a result.
    double fast = -7.0, slow = -7.0;
    const bool ok = leading_double(token, fast);
    // Stops at the first difference instead of reporting up to 200000 of them.
    ASSERT_EQ(ok, strtod_rule(token, slow)) << token;
    ASSERT_TRUE(same_bits(fast, slow)) << token;
    accepted += ok ? 1 : 0;
  }
  // Checks the sample rather than the function: more than half of the tokens must be accepted and
  // at least one refused, so that both outcomes are really covered.
  EXPECT_GT(accepted, 100000);
  EXPECT_LT(accepted, 200000);
}

// Gives each test a private folder with one input file and the open wrapper in_. A test calls
// open_with once and then reads, either line by line or through read_all.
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
    // The stream is closed before its folder is removed; a test that has already closed it does no
    // harm.
    file_close(in_);
    std::filesystem::remove_all(dir_);
  }
  // Writes in binary so that "\r\n" and a missing final newline reach the file exactly as given.
  // The writing stream lives in its own block and is closed before the file is opened for reading.
  void open_with(const std::string& content) {
    const std::filesystem::path path = dir_ / "input.txt";
    { std::ofstream(path, std::ios::binary) << content; }
    ASSERT_TRUE(file_open(in_, path.string(), "r"));
  }
  // The size counts the terminator as well, so a size of 4 gives pieces of at most 3 characters.
  std::vector<std::string> read_all(int size = input_line_size) {
    std::vector<std::string> lines;
    std::string line;
    // The guard is tested before each read and ends the loop after 100 lines, should the reader
    // never report the end.
    for (int guard = 0; guard < 100 && read_input_line_n(line, in_, size) == 1; ++guard) lines.push_back(line);
    // The read that reports the end also clears the line, so nothing of the last line is left
    // behind.
    EXPECT_EQ(line, "");
    return lines;
  }

  std::filesystem::path dir_;
  file_object in_;
};

TEST_F(TextReaderFileTest, LongLineComesInPieces) {
  // Longer than one buffer but shorter than two, so it has to arrive in exactly two pieces.
  const std::string long_line(30000, 'x');
  open_with(long_line + "\nnext\n");
  std::string line;
  ASSERT_EQ(read_input_line(line, in_), 1);
  // One character less than the buffer, whose last place is for the terminator. The remaining 5001
  // make up the 30000, so nothing is lost or doubled at the cut.
  EXPECT_EQ(line.size(), 24999u);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 25,000 characters.
  EXPECT_TRUE(line == std::string(24999, 'x'));
  ASSERT_EQ(read_input_line(line, in_), 1);
  EXPECT_EQ(line.size(), 5001u);
  EXPECT_TRUE(line == std::string(5001, 'x'));
  ASSERT_EQ(read_input_line(line, in_), 1);
  EXPECT_EQ(line, "next");
  EXPECT_EQ(read_input_line(line, in_), 0);
  // Reading again after the end keeps returning 0.
  EXPECT_EQ(read_input_line(line, in_), 0);
}

TEST_F(TextReaderFileTest, LineEndsCrLfAndMissingFinalNewline) {
  // One carriage return is dropped per line end, so "\r\r\n" leaves "\r" and "\r\n" alone leaves
  // an empty line. The last line has no newline but still loses its carriage return.
  open_with("a b\r\nc\r\n\r\n\r\r\nlast\r");
  EXPECT_EQ(read_all(), (std::vector<std::string>{"a b", "c", "", "\r", "last"}));
}

TEST_F(TextReaderFileTest, SmallBufferAndClosedFile) {
  open_with("abcdefg\nhi");
  // "abcdefg" comes as "abc", "def" and "g"; the newline is taken with "g", so no empty piece
  // follows before "hi".
  EXPECT_EQ(read_all(4), (std::vector<std::string>{"abc", "def", "g", "hi"}));
  file_close(in_);
  // Stale text shows that a read on a closed file clears the line and does not merely return 0.
  std::string line = "stale";
  EXPECT_EQ(read_input_line(line, in_), 0);
  EXPECT_EQ(line, "");
}

// Marks every line it sees while on, as a run's replacement keys would.
struct marking_filter : line_filter {
  int on = 0;
  // Edits the line in place, so whatever it leaves there is what the caller of the reader
  // receives.
  void apply(std::string& line) override {
    if (on) line = "[" + line + "]";
  }
};

TEST_F(TextReaderFileTest, ReplacementOnlyWhileOn) {
  open_with("one\ntwo\nthree\n");
  marking_filter replacement;
  // Declared after the filter, so it is destroyed first, while the filter it points to still
  // exists.
  scoped_line_filter installed(&replacement);
  std::string line;
  // Refers to the filter's own flag, so a change between two reads takes effect on the very next
  // line. The filter stays installed throughout; "one" and "three" come out bare because apply
  // itself does nothing while the flag is 0.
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
