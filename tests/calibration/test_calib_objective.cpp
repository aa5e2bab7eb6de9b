/*
 * Checks the objective that scores a run's simulated peaks and volumes against observed ones.
 * Observations are read from a file, evaluate turns the simulated arrays into a cost and further
 * error measures, writes its logs and stores the result, and write_summary writes the stored
 * results as rows and empties the list. The expected numbers are small enough to work out by hand,
 * and several output files are compared byte for byte. Other tests cover input that cannot be
 * scored, runs without results and observation files that must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calibration/calib_objective.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_reader.h"
#include "input/replacement.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double failure = calib_objective::failure_cost;
// Descriptors this process holds open.
std::size_t open_files() {
  // The listing includes the descriptor opened to read the folder itself. It is there on each
  // call, so it cancels out when two counts are compared.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

const std::string dashes = "-------------------------------------------------------------------------------\n";

// Each test works in its own folder with no run prefix and no project paths.
class Objective : public testing::Test {
 protected:
  void SetUp() override {
    // The error record and the run prefix are globals shared by all tests in the process. They are
    // reset here and again in TearDown, so one test's failure or prefix does not reach the next.
    global_error = error_record{};
    reset_project_paths();
    batch_prefix_on = 0;
    batch_run_number = 0;
  }
  void TearDown() override {
    batch_prefix_on = 0;
    batch_run_number = 0;
    global_error = error_record{};
  }
  // Reads an observation file of the given text into obj_.
  void observe(const std::string& text) {
    write_file("obs.txt", text);
    // A failed ASSERT here leaves just this helper; the calling test goes on with whatever obj_
    // then holds.
    ASSERT_EQ(obj_.read_observations("obs.txt"), 1);
  }
  // A results array as the run leaves it: the values as entries 1.., entry
  // 0 and the spare entry at the end not simulated.
  static std::vector<double> record(std::vector<double> values) {
    // Results count from 1, so {12, 7} becomes {-999.99, 12, 7, -999.99}: two events in an array
    // of four.
    values.insert(values.begin(), -999.99);
    values.push_back(-999.99);
    return values;
  }
  // Declared before obj_, so the folder outlives the objective at the end of a test.
  temp_dir dir_{true};
  calib_objective obj_;
};

TEST_F(Objective, TwoObservedPeaksGiveTheKnownMeasures) {
  observe("2\n10 1 0 0\n10, 1, 0, 0\n");
  const std::vector<double> x = {0.0, 0.05, 3.0};
  const double cost = obj_.evaluate(record({12.0, 7.0}), record({0.0, 0.0}), 0, 2, x);
  EXPECT_NEAR(cost, 0.5, 1e-12);  // |2/10| + |-3/10|
  EXPECT_EQ(obj_.cost, cost);
  // The squares 4 and 9 are added without dividing by the number of observations.
  EXPECT_NEAR(obj_.rmse, std::sqrt(13.0), 1e-12);
  // Each logarithm counts by its size, so a peak that is too high (12 for 10) and one that is too
  // low (7 for 10) both add to the error.
  EXPECT_NEAR(obj_.log_error, std::log(1.2) + std::log(10.0 / 7.0), 1e-12);
  EXPECT_NEAR(obj_.log_error, 0.538997, 1e-6);
  EXPECT_NEAR(obj_.hmle, 6.5, 1e-9);  // equal observations: w e^2 / exp(2 (lambda - 1) L) = e^2 for any lambda
  EXPECT_EQ(obj_.max_sim_peak, 12.0);
  EXPECT_EQ(obj_.max_sim_volume, calib_objective::no_maximum);  // no weighted volume
  ASSERT_EQ(obj_.results.size(), 1u);
  EXPECT_EQ(obj_.results[0].params, x);
  EXPECT_EQ(obj_.results[0].n, 2);

  EXPECT_EQ(read_file("0_cost.out"), "p:12.000000, 2.000000  p:7.000000, -3.000000  Total Points: 2\ncost: 0.500000\n" +
                                         dashes);
  // The signs differ between the two files: this log shows observed minus simulated, -2.00 for the
  // first event, while the cost file shows simulated minus observed, 2.000000.
  EXPECT_EQ(read_file("0_obs.log"),
            "-------------------------------------------------------\n"
            "Event\tWeight\tObs Peak   \tSim Peak    \tDiff        \tWeight\tObs Vol     \tSim Vol     \tDiff\n"
            "1    \t1.00  \t10.00       \t12.00       \t-2.00       \t0.00  \t0.00        \t0.00        \t0.00        \n"
            "2    \t1.00  \t10.00       \t7.00        \t3.00        \t0.00  \t0.00        \t0.00        \t0.00        \n"
            "\n\n");
}

TEST_F(Objective, PeakAndVolumeTermsAreScaledAndLogged) {
  // A peak-only entry writes no line break; a volume item ends its line.
  observe("2\n10 1 0 0\n0 0 340 1\n");
  const double cost = obj_.evaluate(record({12.0, 5.0}), record({0.0, 350.0}), 0, 0, {0.0});
  // The scale brings volumes to the size of the peaks: 10 / 340, so a volume error of 10 enters
  // the root of squares as about 0.294. The cost uses relative errors and needs no scale: 0.2 +
  // 0.0294 = 0.2294.
  const double scale = 10.0 / 340.0;
  EXPECT_DOUBLE_EQ(obj_.volume_scale, scale);
  EXPECT_NEAR(cost, 0.2 + 10.0 / 340.0, 1e-12);
  EXPECT_NEAR(obj_.rmse, std::sqrt(4.0 + (10.0 * scale) * (10.0 * scale)), 1e-12);
  EXPECT_NEAR(obj_.log_error, std::log(1.2) + std::log(350.0 / 340.0), 1e-12);
  EXPECT_EQ(obj_.max_sim_volume, 350.0);
  EXPECT_EQ(read_file("0_cost.out"),
            "p:12.000000, 2.000000  v:350.000000, 10.000000  \nTotal Points: 2\ncost: 0.229412\n" + dashes);
}

TEST_F(Objective, PeakOnlyEntryCostFileBytes) {
  observe("1\n10 1 0 0\n");
  // The third argument, here 3, becomes the number at the front of the cost file's name.
  EXPECT_NEAR(obj_.evaluate(record({12.0}), record({0.0}), 3, 0, {0.0}), 0.2, 1e-12);
  EXPECT_NEAR(obj_.rmse, 2.0, 1e-12);
  EXPECT_EQ(read_file("3_cost.out"), "p:12.000000, 2.000000  Total Points: 1\ncost: 0.200000\n" + dashes);
  // The next evaluation of the run appends.
  obj_.evaluate(record({12.0}), record({0.0}), 3, 0, {0.0});
  EXPECT_EQ(read_file("3_cost.out"), "p:12.000000, 2.000000  Total Points: 1\ncost: 0.200000\n" + dashes +
                                         "p:12.000000, 2.000000  Total Points: 1\ncost: 0.200000\n" + dashes);
}

TEST_F(Objective, ObservedPeakZeroUsesThePlainDifferenceAndReportsNoInfinity) {
  observe("1\n0 1 0 0\n");
  // An observed 0 cannot be divided by, so the difference of 3 enters the cost as it is.
  EXPECT_NEAR(obj_.evaluate(record({3.0}), record({0.0}), 0, 0, {0.0}), 3.0, 1e-12);
  EXPECT_EQ(obj_.hmle, failure);       // the logarithm of an observed 0
  EXPECT_EQ(obj_.log_error, failure);  // likewise
}

TEST_F(Objective, ZeroSimulatedPeakReportsTheSentinelAndKeepsTheCost) {
  observe("1\n10 1 0 0\n");
  obj_.evaluate(record({0.0}), record({0.0}), 0, 1, {0.0, 0.25});
  EXPECT_EQ(obj_.log_error, failure);
  // The simulated 0 spoils just the logarithm; the relative error |-10 / 10| = 1 is still a valid
  // cost.
  EXPECT_NEAR(obj_.cost, 1.0, 1e-12);
  EXPECT_NEAR(obj_.hmle, 100.0, 1e-9);  // one term: e^2 for any lambda
  obj_.write_summary(0, 0, 0, 0, 1, 1, 1);
  const std::string rows = read_file("results_all.out");
  // The sentinel is a finite number, so the summary row stays readable as numbers, where the
  // logarithm of 0 would print as infinite.
  EXPECT_EQ(rows.find("inf"), std::string::npos);
  EXPECT_NE(rows.find("999999.990000"), std::string::npos);
}

TEST_F(Objective, MeanLogZeroGivesTheSentinel) {
  observe("1\n1 1 0 0\n");  // ln 1 = 0
  obj_.evaluate(record({2.0}), record({0.0}), 0, 0, {0.0});
  EXPECT_EQ(obj_.hmle, failure);
  EXPECT_NEAR(obj_.cost, 1.0, 1e-12);
}

TEST_F(Objective, NoWeightedTermGivesMinusOneAndNoTotals) {
  // The observation file refuses such a file; the measures on their own:
  obj_.num_obs = 1;
  obj_.obs_peak = {0.0, 10.0};
  obj_.peak_weight = {0.0, 0.0};
  obj_.obs_volume = {0.0, 340.0};
  // The weight 1e-7 lies below the limit of 0.000001 and counts as none, like the peak's 0. With
  // no term left the cost is -1, which a caller can tell from the failure cost.
  obj_.volume_weight = {0.0, 1e-7};
  const double cost = obj_.evaluate(record({12.0}), record({300.0}), 0, 0, {0.0});
  EXPECT_EQ(cost, -1.0);
  EXPECT_EQ(obj_.hmle, -1.0);
  EXPECT_EQ(read_file("0_cost.out"), "");
}

TEST_F(Objective, UnsimulatedEntryGivesTheSentinelsWhileTheLargestPeakStopsBeforeIt) {
  observe("3\n10 1 100 1\n10 1 100 1\n10 1 100 1\n");
  // The second peak was not simulated, so the search for the largest stops at 12 and does not see
  // the 20 behind it. The volumes are judged on their own and reach 300.
  obj_.evaluate(record({12.0, -999.99, 20.0}), record({90.0, 95.0, 300.0}), 0, 0, {0.0});
  EXPECT_EQ(obj_.cost, failure);
  EXPECT_EQ(obj_.rmse, failure);
  EXPECT_EQ(obj_.hmle, failure);
  EXPECT_EQ(obj_.log_error, failure);
  EXPECT_EQ(obj_.max_sim_peak, 12.0);
  EXPECT_EQ(obj_.max_sim_volume, 300.0);  // every volume was simulated
  EXPECT_FALSE(obj_.stop_search);
}

TEST_F(Objective, MissingArraysGiveTheSentinelsWithoutStopping) {
  observe("1\n10 1 0 0\n");
  // Empty arrays stand for a run that left no results. This evaluation gets the failure cost, but
  // the search may go on with other parameters.
  EXPECT_EQ(obj_.evaluate({}, {}, 0, 0, {0.0}), failure);
  EXPECT_EQ(obj_.hmle, failure);
  EXPECT_EQ(obj_.rmse, failure);
  EXPECT_EQ(obj_.log_error, failure);
  EXPECT_EQ(obj_.max_sim_peak, calib_objective::no_maximum);
  EXPECT_FALSE(obj_.stop_search);
  EXPECT_FALSE(std::filesystem::exists("0_obs.log"));
}

TEST_F(Objective, MoreObservationLinesThanResultsStopsTheSearch) {
  observe("3\n10 1 0 0\n10 1 0 0\n10 1 0 0\n");
  // Three observations against two simulated events stop the search, unlike a single event without
  // a result. The message names both counts, and nothing is stored in the results.
  EXPECT_EQ(obj_.evaluate(record({12.0, 7.0}), record({0.0, 0.0}), 0, 0, {0.0}), failure);
  EXPECT_TRUE(obj_.stop_search);
  EXPECT_NE(obj_.stop_message.find(" 3 "), std::string::npos) << obj_.stop_message;
  EXPECT_NE(obj_.stop_message.find(" 2 "), std::string::npos) << obj_.stop_message;
  EXPECT_TRUE(obj_.results.empty());
}

TEST_F(Objective, HmleFindsTheBalancingTransformation) {
  // Observed 2 and 8, errors 1 and 3: the balance is zero where
  // 4^(2 (lambda - 1)) = 1/9, lambda = 0.2075, and there the estimator is 3.
  observe("2\n2 1 0 0\n8 1 0 0\n");
  // Relative to the geometric mean 4, the weights there are 3 for the observed 2 and 1/3 for the
  // 8. With the squared errors 1 and 9 this gives (3 * 1 + 9 / 3) / 2 = 3.
  EXPECT_NEAR(calib_measures::hmle(obj_, record({1.0, 5.0}), record({0.0, 0.0})), 3.0, 1e-5);
}

TEST_F(Objective, TwoEvaluationsAppendTwoRowsUnderOneHeader) {
  // Written under the run prefix, as in a calibration.
  batch_prefix_on = 1;
  observe("2\n10 1 0 0\n10 1 0 0\n");
  obj_.evaluate(record({12.0, 7.0}), record({0.0, 0.0}), 0, 1, {0.0, 0.05});
  // Writing empties the list, so the second call adds just its own row, and the header is not
  // repeated. Parameters count from 1: entry 0 of the vector does not appear in the row. The
  // -100000.00 is the mark for no weighted volume.
  obj_.write_summary(0, 0, 0, 0, 1, 2, 2);
  EXPECT_TRUE(obj_.results.empty());
  obj_.evaluate(record({10.0, 10.0}), record({0.0, 0.0}), 0, 1, {0.0, 1.25});
  obj_.write_summary(0, 0, 0, 0, 1, 2, 2);
  EXPECT_EQ(read_file("0000_results_all.out"),
            "--Cost--\t----HMLE----\t----RMSE----\t-Log Error--\t--Max Peak--\t--Max Vol---\t: params\n"
            "0.50    \t6.5000      \t3.61        \t0.538997    \t12.00       \t-100000.00  \t: 0.0500  \n"
            "0.00    \t0.0000      \t0.00        \t0.000000    \t10.00       \t-100000.00  \t: 1.2500  \n");
  EXPECT_FALSE(std::filesystem::exists("results_all.out"));
}

TEST_F(Objective, SummaryOfAnotherProcessOrRunOnlyEmptiesTheList) {
  observe("1\n10 1 0 0\n");
  obj_.evaluate(record({12.0}), record({0.0}), 1, 0, {0.0});
  // With 1 as the first argument no file is written, yet the list is still emptied, so results do
  // not pile up from one call to the next.
  obj_.write_summary(1, 0, 0, 0, 1, 1, 1);
  EXPECT_TRUE(obj_.results.empty());
  EXPECT_FALSE(std::filesystem::exists("results_all.out"));
}

TEST_F(Objective, ObservationLinesPassTheReplacementFilter) {
  replacement_state r;
  ASSERT_EQ(add_replace_param(r, "[PEAK] \"%lf\""), 0);
  r.list[0].double_value = 12.5;
  r.on = 1;
  // The filter holds a pointer to r, so r is declared first and outlives it. It changes the line
  // before the numbers are parsed, which is how [PEAK] becomes 12.5.
  scoped_line_filter installed(&r);
  observe("1\n[PEAK] 1 0 0\n");
  EXPECT_EQ(obj_.num_obs, 1);
  EXPECT_EQ(obj_.obs_peak[1], 12.5);
}

// A note line after the last observation is no observation; a line of
// numbers there stays refused.
TEST_F(Objective, NoteLinesAfterTheObservationsAreRead) {
  write_file("noted.txt", "2\n10 1 5 0\n20 1 6 1\n\nobserved at the gauge, July 2004\n");
  calib_objective obj;
  std::string out = stdout_of([&] { EXPECT_EQ(obj.read_observations("noted.txt"), 1); });
  EXPECT_EQ(obj.num_obs, 2) << out;
  EXPECT_DOUBLE_EQ(obj.obs_peak[2], 20.0);
  // The word line after the one promised observation is passed over, but the numbers behind it are
  // refused; reading on quietly would drop an observation from the score.
  write_file("more.txt", "1\n10 1 5 0\nnote\n20 1 6 1\n");
  calib_objective more;
  out = stdout_of([&] { EXPECT_EQ(more.read_observations("more.txt"), -1); });
  EXPECT_NE(out.find("more.txt, line 4: line 1 promises 1 observation lines, but more follow: 20 1 6 1"),
            std::string::npos)
      << out;
  global_error = error_record{};
}

TEST_F(Objective, BadObservationFilesAreRefused) {
  struct bad_file {
    const char* what;
    const char* text;  // null: no file
    const char* printed;
  };
  const bad_file cases[] = {
      {"missing", nullptr, ""},
      {"num_obs 0", "0\n10 1 0 0\n", ""},
      {"empty", "", ""},
      {"three numbers", "2\n10 1 0 0\n10 1 0\n", "Error: observed data file improperly formatted.\n"},
      {"ends early", "3\n10 1 0 0\n10 1 0 0\n", ""},
      {"no weight", "2\n10 0 5 0\n10 0.0000001 5 0\n", "has a weight above 0.000001"},
  };
  // An empty printed text means that no message is checked, just the refusal. The last case has
  // weights of 0 and 0.0000001, both under the limit.
  for (const bad_file& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("bad.txt");
    if (c.text != nullptr) write_file("bad.txt", c.text);
    calib_objective obj;
    // Counted before the read, so that a file left open on one of the refusal paths shows up as a
    // higher count afterwards.
    const std::size_t open_before = open_files();
    testing::internal::CaptureStdout();
    EXPECT_EQ(obj.read_observations("bad.txt"), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    if (*c.printed != '\0') {
      EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
    EXPECT_EQ(obj.num_obs, 0);
    EXPECT_EQ(open_files(), open_before);  // closed in every case
  }
}

}  // namespace
