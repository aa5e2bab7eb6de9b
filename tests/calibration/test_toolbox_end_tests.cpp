/*
 * Checks when the search stops, when the lambda trials of one iteration stop, and which lambda
 * comes next. end_settings supplies the limits, and printed_by runs a call and returns what it
 * sent to the console and to the record file, which must agree. The phi histories are 1-based with
 * a filler at entry 0. The last test joins test_lambda_end and next_lambda in the order the search
 * uses them.
 */
#include "calibration/toolbox_end_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_object.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

toolbox_control end_settings() {
  toolbox_control c;
  c.RLAMBDA1 = 10.0;
  c.RLAMFAC = 2.0;
  c.PHIRATSUF = 0.3;
  c.PHIREDLAM = 0.03;
  c.NUMLAM = 10;
  c.PHIREDSTP = 0.01;
  c.NPHISTP = 3;
  c.NPHINORED = 3;
  c.RELPARSTP = 0.01;
  c.NRELPAR = 3;
  return c;
}

// Runs body with a record file open; returns {console, record} texts.
template <class F>
std::pair<std::string, std::string> printed_by(F&& body) {
  // The folder must outlive the reading of case.rec; the return value is built before dir is
  // destroyed.
  temp_dir dir(true);
  file_object record;
  EXPECT_TRUE(file_open(record, "case.rec", "w"));
  const std::string console = stdout_of([&] { body(record); });
  // Closing comes before reading, so text still held in the file's buffer is on disk.
  file_close(record);
  return {console, read_file("case.rec")};
}

TEST(OptimisationEnd, TestsFireInTheirOrder) {
  const std::string calls = "Total Model Calls:\t17\n";
  struct end_case {
    const char* what;
    std::vector<double> phi;  // 1-based history
    int lowest_iteration;
    int small_changes;
    double current;
    int nphistp;
    std::string message;  // empty: the search goes on
  };
  // Several rows satisfy more than one test, and the first in order must win: with 5 small changes
  // the parameter test would fire too. In the second row 50, 50.1 and 50.2 spread by 0.2 / 50 =
  // 0.004, below 0.01. In the fourth the lowest phi lies 4 iterations back, while 50, 60 and 70
  // are far apart. The last two rows differ in their small changes: 3 reaches NRELPAR, 2 does not.
  const std::vector<end_case> cases = {
      {"phi 0 before the others", {0, 100, 0.0, 0.0, 0.0}, 2, 5, 0.0, 3,
       "Optimization complete: the objective function equals zero\n"},
      {"lowest phis close", {0, 100, 50, 50.2, 50.1}, 2, 5, 50.1, 3,
       "Optimization complete: the  3 lowest phi's are within a relative distance\n"
       "                       of each other of 0.010000\n"},
      {"NPHISTP 1 fires at the first call", {0, 100}, 1, 0, 100.0, 1,
       "Optimization complete: the  1 lowest phi's are within a relative distance\n"
       "                       of each other of 0.010000\n"},
      {"no reduction since the lowest", {0, 100, 50, 60, 70, 80, 90}, 2, 5, 90.0, 3,
       "Optimization complete:   3 optimization iterations have elapsed since lowest\n"
       "                       phi was achieved.\n"},
      {"small parameter changes", {0, 100, 90, 80}, 3, 3, 80.0, 3,
       "Optimization complete: relative parameter change less than 0.010000\n"
       "                       over 3 successive iterations.\n"},
      {"none fires", {0, 100, 90, 80}, 3, 2, 80.0, 3, ""},
  };
  for (const end_case& k : cases) {
    toolbox_control c = end_settings();
    c.NPHISTP = k.nphistp;
    const int n = static_cast<int>(k.phi.size()) - 1;
    const double lowest = k.phi[static_cast<std::size_t>(k.lowest_iteration)];
    // Starts at a value that is neither answer, so the function has to write the 0 for going on
    // itself.
    int stop = -1;
    const auto [console, record] = printed_by([&](file_object& rec) {
      EXPECT_EQ(test_optimisation_end(rec, n, k.lowest_iteration, k.small_changes, k.phi, lowest, k.current, c, stop,
                                      17),
                0);
    });
    // The model call count is printed just when the search ends; going on prints nothing.
    const std::string expected = k.message.empty() ? "" : k.message + calls;
    EXPECT_EQ(stop, k.message.empty() ? 0 : 1) << k.what;
    EXPECT_EQ(console, expected) << k.what;
    EXPECT_EQ(record, expected) << k.what;
  }
}

TEST(LambdaEnd, TrialsEndAndChooseTheirLambda) {
  struct lambda_case {
    const char* what;
    int numlam;
    std::vector<double> phi;  // 1-based trial phis; the start phi is 100
    int chosen;               // -1: the trials go on
    std::string message;
  };
  // NUMLAM comes first: with 80, 70, 70 the small reduction would also end the trials. 25 / 100 is
  // below 0.3, and trial 2 is chosen although 20 is lower, because it was the first below. Rising
  // needs a third trial and falls back to the lowest, trial 1. From 50 to 49 is a reduction of
  // 0.02, below 0.03, but from 60 to 50 it is 0.17.
  const std::vector<lambda_case> cases = {
      {"NUMLAM 1 keeps the one trial", 1, {0, 120}, 1, "No more lambdas: allowed lambdas per iteration =  1\n\n"},
      {"NUMLAM reached, later trial on a tie", 3, {0, 80, 70, 70}, 3,
       "No more lambdas: allowed lambdas per iteration =  3\n\n"},
      {"first trial below PHIRATSUF", 10, {0, 50, 25, 20}, 2,
       "No more lambdas: phi is less than 0.300000 of starting phi\n\n"},
      {"one trial goes on", 10, {0, 50}, -1, ""},
      {"rising at the second goes on", 10, {0, 50, 60}, -1, ""},
      {"rising at the third ends", 10, {0, 50, 60, 70}, 1, "No more lambdas: phi rising\n\n"},
      {"small reduction", 10, {0, 50, 49}, 2,
       "No more lambdas: relative phi reduction between lambdas less than 0.030000\n\n"},
      {"good reduction goes on", 10, {0, 60, 50}, -1, ""},
  };
  for (const lambda_case& k : cases) {
    toolbox_control c = end_settings();
    c.NUMLAM = k.numlam;
    int chosen = -1;
    const int m = static_cast<int>(k.phi.size()) - 1;
    const auto [console, record] = printed_by([&](file_object& rec) {
      EXPECT_EQ(test_lambda_end(rec, 100.0, m, k.phi, c, chosen), 0);
    });
    EXPECT_EQ(chosen, k.chosen) << k.what;
    EXPECT_EQ(console, k.message) << k.what;
    EXPECT_EQ(record, k.message) << k.what;
  }
}

// The trials of one iteration as the search makes them: run a trial, test
// the end, choose the next lambda.
TEST(LambdaControl, TrialSequences) {
  struct sequence_case {
    std::vector<double> trial_phis;
    std::vector<double> lambdas;  // every lambda tried, then the next one
    int reversed;
  };
  // With the factor 2, lambda is first lowered from 10 to 5. Phi 60 is worse than 50, so the
  // direction turns and the next lambda is 10 * 2 = 20; 55 improves on 60, so it goes on to 40.
  const std::vector<sequence_case> cases = {
      {{50, 60, 55}, {10, 5, 20, 40}, 1},  // worse at 5: back above lambda0, then onwards
      {{50, 40}, {10, 5, 2.5}, 0},         // better while lowering: keep lowering
  };
  for (const sequence_case& k : cases) {
    toolbox_control c = end_settings();
    std::vector<double> phi = {0.0};
    std::vector<double> lambdas = {c.RLAMBDA1};
    // previous, reversed and the RLAMBDA1 in c carry the state from one next_lambda call to the
    // next, so they are set once for each sequence and not for each trial.
    double previous = 0.0;
    int reversed = 0;
    int chosen = -1;
    temp_dir dir(true);
    // Stays unopened: these trials all go on, and then test_lambda_end has nothing to print.
    file_object record;
    for (const double trial : k.trial_phis) {
      phi.push_back(trial);
      const int m = static_cast<int>(phi.size()) - 1;
      stdout_of([&] { test_lambda_end(record, 100.0, m, phi, c, chosen); });
      EXPECT_EQ(chosen, -1);
      ASSERT_EQ(next_lambda(10.0, previous, reversed, trial, phi, m, c), 0);
      lambdas.push_back(c.RLAMBDA1);
    }
    // next_lambda also runs after the last trial, so there is one lambda more than trials. Equal
    // sizes are required before the loop indexes both lists.
    ASSERT_EQ(lambdas.size(), k.lambdas.size());
    for (std::size_t i = 0; i < lambdas.size(); ++i) EXPECT_DOUBLE_EQ(lambdas[i], k.lambdas[i]) << i;
    EXPECT_EQ(reversed, k.reversed);
  }
}

}  // namespace
