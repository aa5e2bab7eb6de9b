/*
 * Checks how the benchmark's comma-separated option texts become thread choices and grid sizes,
 * and how a thread choice becomes a line of the project text. Both parsers return a list and fill
 * an error text: good input leaves the error empty, while refused input returns an empty list and
 * a message. The tables pair each text with the result it must give.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/bench_options.h"

namespace {

using bench::thread_choice;

TEST(BenchOptions, ThreadChoicesKeepOrderAndDropRepeatedCards) {
  struct case_row {
    std::string text;
    std::vector<thread_choice> want;
  };
  const std::vector<case_row> cases = {
      {"1,2,4,all", {{"1", 1}, {"2", 2}, {"4", 4}, {"all", 8}}},
      {"1,default", {{"1", 1}, {"default", 0}}},
      // "all" is the card of the processor count: a repeat of "8"; "default"
      // writes no card and stays apart from both.
      {"8,all,default,default,1", {{"8", 8}, {"default", 0}, {"1", 1}}},
      {"all,16", {{"all", 8}, {"16", 16}}},
  };
  for (const case_row& c : cases) {
    std::string error;
    // The processor count is passed as 8, so "all" stands for 8 on every machine that runs the
    // test.
    EXPECT_EQ(bench::parse_thread_choices(c.text, 8, error), c.want) << c.text;
    EXPECT_EQ(error, "") << c.text;
  }
}

TEST(BenchOptions, BadListsAreRefusedNamingTheEntry) {
  struct case_row {
    std::string text;
    bool threads;  // else sizes
    std::string error;
  };
  const std::vector<case_row> cases = {
      {"1,0", true, "bad thread count '0'"},       {"4x", true, "bad thread count '4x'"},
      {"1,,2", true, "bad thread count ''"},       {"2,", true, "bad thread count ''"},
      {"Default", true, "bad thread count 'Default'"}, {"4097", true, "bad thread count '4097'"},
      {"", true, "no thread count"},               {"basin,1", false, "bad size '1'"},
      {"20001", false, "bad size '20001'"},        {"250,basins", false, "bad size 'basins'"},
      {"-5", false, "bad size '-5'"},              {"", false, "no size"},
      {"creek_cut", false, "bad size 'creek_cut'"}, {"Creek", false, "bad size 'Creek'"},
      {"-1", false, "bad size '-1'"},
  };
  // One bad entry discards the good ones beside it: "1,0" returns nothing, not a list holding 1.
  // An empty entry, as in "2,", is reported differently from an empty text.
  for (const case_row& c : cases) {
    std::string error;
    const bool empty = c.threads ? bench::parse_thread_choices(c.text, 8, error).empty()
                                 : bench::parse_sizes(c.text, error).empty();
    EXPECT_TRUE(empty) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(BenchOptions, SizesNameTheBasinTheCreekAndSquares) {
  std::string error;
  // The result follows the order of the text, unsorted. The sizes 2 and 20000 are accepted while 1
  // and 20001 are refused above, which pins both ends of the range.
  EXPECT_EQ(bench::parse_sizes("basin,250,creek-cut,2,20000,creek", error),
            (std::vector<int>{bench::basin_size, 250, bench::creek_cut_size, 2, 20000, bench::creek_size}));
  EXPECT_EQ(error, "");
}

TEST(BenchOptions, ProjectGetsTheCardOfItsChoice) {
  EXPECT_EQ(bench::project_with_threads("ROWS 5\n", {"4", 4}), "ROWS 5\nNUM_THREADS 4\n");
  // A text without a final line break gets one first, or the card would join the last line. The
  // default choice, with count 0, leaves the text untouched.
  EXPECT_EQ(bench::project_with_threads("ROWS 5", {"all", 8}), "ROWS 5\nNUM_THREADS 8\n");
  EXPECT_EQ(bench::project_with_threads("ROWS 5", {"default", 0}), "ROWS 5");
}

}  // namespace
