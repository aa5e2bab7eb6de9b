/*
 * Checks the pieces around an MLSL search without running one: the linking distance, the stopping
 * decisions and the reading of mlsl.in. The first three tests pass plain numbers to functions and
 * compare the results with values worked by hand. The last two write small input files and read
 * them into an mlsl_settings, the same struct whose limits the stop reason consults. They use the
 * bare name mlsl.in, so writer and reader must share one working directory, the temporary folder
 * made first in each test.
 */
#include "calibration/mlsl_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(MlslCriticalDistance, MatchesHandComputedTable) {
  // pi^-1/2 (Gamma(2) 1 4 ln 100 / 100)^(1/2) and
  // pi^-1/2 (Gamma(2.5) 8 2 ln 50 / 50)^(1/3).
  EXPECT_NEAR(mlsl_critical_distance(2, 1.0, 4.0, 100), 0.242146, 5e-7);
  // Three dimensions bring in a half-integer gamma and a cube root: 1.32934 x 16 x 0.078240 =
  // 1.6641, whose cube root 1.1850 times 0.56419 gives 0.66858.
  EXPECT_NEAR(mlsl_critical_distance(3, 8.0, 2.0, 50), 0.668581, 5e-7);
  // One sample: ln 1 = 0, so no two vectors are linked.
  EXPECT_EQ(mlsl_critical_distance(2, 1.0, 4.0, 1), 0.0);
  // The distance shrinks as the sample grows.
  EXPECT_LT(mlsl_critical_distance(2, 1.0, 4.0, 1000), mlsl_critical_distance(2, 1.0, 4.0, 100));
}

TEST(MlslBayesRule, StopsOnlyWhenTheEstimateIsReached) {
  struct row {
    // A double, so r can lie just above w + 2: with w 0, r 2.5 gives 0 / 0.5 = 0 and stops, while
    // r 2 makes the divisor zero and must not stop.
    double r;
    int w;
    bool stops;
  };
  // (r - 1) w / (r - w - 2): 1.2857, 3.0, 5.0, 7.31; and r not above w + 2.
  for (const row& t : {row{10, 1, true}, row{4, 1, false}, row{6, 2, false}, row{20, 5, false}, row{3, 1, false},
                       row{2.5, 0, true}, row{2, 0, false}})
    EXPECT_EQ(mlsl_bayes_stop(t.r, t.w), t.stops) << "r " << t.r << " w " << t.w;
}

TEST(MlslStopReason, PrecedenceFiveFourThreeThenTheSearchReason) {
  mlsl_settings s;
  // The calls below pass the count without gain first, then the iteration count. A limit fires
  // when it is reached, not only when passed: 2 against 2 and 3 against 3. The pair 10.0, 1
  // satisfies the Bayes rule and 4.0, 1 does not, which switches that rule on and off.
  s.max_iterations = 3;
  s.max_iterations_no_gain = 2;
  // Every rule fires: the iteration no-improvement count wins.
  EXPECT_EQ(mlsl_stop_reason(s, 2, 3, 10.0, 1, mlsl_search_limit), mlsl_iterations_no_gain);
  // Then the iteration limit, over the Bayes rule and a search reason.
  EXPECT_EQ(mlsl_stop_reason(s, 1, 3, 10.0, 1, mlsl_searches_no_gain), mlsl_iteration_limit);
  // Then the Bayes rule over the search reasons.
  EXPECT_EQ(mlsl_stop_reason(s, 1, 2, 10.0, 1, mlsl_search_limit), mlsl_bayes);
  // Then whatever the searches gave, or nothing.
  EXPECT_EQ(mlsl_stop_reason(s, 1, 2, 4.0, 1, mlsl_search_limit), mlsl_search_limit);
  EXPECT_EQ(mlsl_stop_reason(s, 1, 2, 4.0, 1, mlsl_searches_no_gain), mlsl_searches_no_gain);
  EXPECT_EQ(mlsl_stop_reason(s, 0, 1, 4.0, 1, mlsl_continue), mlsl_continue);
}

TEST(MlslInput, ReadsElevenValuesInOrder) {
  temp_dir dir(true);
  write_file("mlsl.in", "10 0.2 4.0 0.001\nY 12345\n5 6 3 2 0.01\n");
  mlsl_settings s;
  ASSERT_EQ(read_mlsl_input("mlsl.in", s), 0);
  EXPECT_EQ(s.sample_size, 10);
  EXPECT_DOUBLE_EQ(s.reduction, 0.2);
  EXPECT_DOUBLE_EQ(s.sigma, 4.0);
  EXPECT_DOUBLE_EQ(s.end_distance, 0.001);
  EXPECT_EQ(s.seed_mode, "Y");
  EXPECT_EQ(s.seed, 12345u);
  EXPECT_EQ(s.max_iterations, 5);
  EXPECT_EQ(s.max_searches, 6);
  EXPECT_EQ(s.max_searches_no_gain, 3);
  EXPECT_EQ(s.max_iterations_no_gain, 2);
  EXPECT_DOUBLE_EQ(s.improvement_fraction, 0.01);
  // The whole unsigned 32-bit range of the seed.
  write_file("mlsl.in", "10 1 4.0 0.001 N 4294967295 5 6 3 2 0.01");
  // This text is a single line with no newline at its end, so values are told apart by white space
  // and not by line. Its gamma of 1 is the closed end of (0, 1] and is accepted.
  ASSERT_EQ(read_mlsl_input("mlsl.in", s), 0);
  EXPECT_EQ(s.seed, 4294967295u);
}

TEST(MlslInput, RefusesMissingShortMalformedAndOutOfRangeFiles) {
  temp_dir dir(true);
  mlsl_settings s;
  // Must run before the loop writes mlsl.in, since it relies on the file being absent.
  std::string console = stdout_of([&] { EXPECT_EQ(read_mlsl_input("mlsl.in", s), 1); });
  EXPECT_NE(console.find("cannot open the input file mlsl.in"), std::string::npos) << console;

  struct row {
    const char* text;
    const char* message;
  };
  for (const row& t : {
           // Ten of the eleven values are present, so only the last one is reported.
           row{"10 0.2 4.0 0.001 Y 12345 5 6 3 2", "the improvement fraction is missing or malformed in mlsl.in"},
           row{"", "the sample size is missing or malformed"},
           row{"10 0.2 four 0.001 Y 12345 5 6 3 2 0.01", "sigma is missing or malformed"},
           // The line and the word as read are named.
           row{"10 0.2\r\n4.0 0.001\n\nY 12345 inf 6 3 2 0.01",
               "the maximum number of MLSL iterations is missing or malformed in mlsl.in: line 4 holds \"inf\"."},
           row{"10 0.2 4.0\n0.001 Y 12345 5 6 3 2\n\n",
               "the improvement fraction is missing or malformed in mlsl.in: the file ends at line 2."},
           row{"10.5 0.2 4 0.001 Y 12345 5 6 3 2 0.01", "the sample size is missing or malformed"},
           row{"10 0.2 4 0.001 Y -1 5 6 3 2 0.01", "the random seed is missing or malformed"},
           row{"10 0.2 4 0.001 Y 4294967296 5 6 3 2 0.01", "the random seed is missing or malformed"},
           row{"10 0.2 4 0.001 Y 12345 5 6 3 2 nan", "the improvement fraction is missing or malformed"},
           row{"10 0.2 4.0 0.001 y 12345 5 6 3 2 0.01", "the seed mode word must be Y or N (it is y)"},
           row{"0 0.2 4.0 0.001 Y 12345 5 6 3 2 0.01", "the sample size must be at least 1 in mlsl.in (it is 0)"},
           row{"10 1.5 4.0 0.001 Y 12345 5 6 3 2 0.01", "gamma must lie in (0, 1] (it is 1.5)"},
           row{"10 0 4.0 0.001 Y 12345 5 6 3 2 0.01", "gamma must lie in (0, 1] (it is 0)"},
           row{"10 0.2 0 0.001 Y 12345 5 6 3 2 0.01", "sigma must be positive"},
           row{"10 0.2 4.0 0.001 Y 12345 0 6 3 2 0.01", "the maximum number of MLSL iterations must be at least 1"},
           row{"10 0.2 4.0 0.001 Y 12345 5 0 3 2 0.01", "the maximum number of local searches must be at least 1"},
           row{"10 0.2 4.0 0.001 Y 12345 5 6 -1 2 0.01", "without improvement must be at least 0"},
       }) {
    write_file("mlsl.in", t.text);
    console = stdout_of([&] { EXPECT_EQ(read_mlsl_input("mlsl.in", s), 1) << t.text; });
    EXPECT_NE(console.find(t.message), std::string::npos) << t.text << "\n" << console;
  }
  // The loop leaves a regular file of this name, which has to go before a directory can take its
  // place.
  std::filesystem::remove("mlsl.in");
  std::filesystem::create_directory("mlsl.in");
  console = stdout_of([&] { EXPECT_EQ(read_mlsl_input("mlsl.in", s), 1); });
  EXPECT_NE(console.find("the input file mlsl.in is a directory"), std::string::npos) << console;
}

}  // namespace
