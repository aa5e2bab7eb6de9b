/*
 * Tests how one calibration trial becomes a cost, and how the record carrying its results is
 * sized. run_for_objective puts the trial values into the parameter list, hands a request to a run
 * callback and scores the record that callback filled against the observations. The callbacks here
 * replace the real model, so each test picks the outcome and record contents itself. The
 * RunResults tests call alloc_run_results directly to check ownership, sizes and entry numbering.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calibration/calib_objective.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "run/model.h"
#include "run/objective.h"
#include "core/run_info.h"
#include "run/run_results.h"
#include "run/setup_steps.h"
#include "input/replacement.h"
#include "run/driver.h"
#include "tests/support/temp_dir.h"

namespace {

// Every test starts with a five-parameter list and one observation already loaded into objective_,
// which then gathers the cost, the failure count and the result rows.
class ObjectiveCallback : public testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    reset_project_paths();
    write_file(dir_.file("params.txt"),
               "5\n[A] \"%6.3lf\"\n[B] \"%6.3lf\"\n[C] \"%6.3lf\"\n[D] \"%6.3lf\"\n[E] \"%6.3lf\"\n");
    // One observed outlet peak of 10.
    write_file(dir_.file("obs.txt"), "1\n10 1 0 0\n");
    ASSERT_EQ(objective_.read_observations(dir_.file("obs.txt")), 1);
  }
  // The batch settings and the error record are process-wide, so they go back to zero for
  // whichever test runs next.
  void TearDown() override {
    batch_prefix_on = 0;
    batch_run_number = 0;
    global_error = error_record{};
  }
  // A stand-in for the model: one event, one hydrograph location.
  static void fill_record(run_results* r) {
    // This model exists only to size the record. It borrows r, which belongs to the caller, so the
    // results remain after the model is gone.
    model m;
    m.optimize_on = 1;
    m.results_record = r;
    m.num_hydro_points = 1;
    m.num_events = 1;
    alloc_run_results(m);
    // Entry 1 is the outlet in event 1, the one the observation is compared with. Entry 0 is
    // unused.
    r->values[1] = 12.0;
    r->second[1] = 340.0;
  }
  temp_dir dir_{true};  // the objective's logs are written here
  calib_objective objective_;
};

TEST_F(ObjectiveCallback, TrialValuesFillTheFirstListEntries) {
  // Trial values count from 1, so x[0] is a placeholder and x[1] goes to the first parameter in
  // the list.
  const std::vector<double> x = {0.0, 1.5, 2.5, 3.5};
  std::vector<double> seen;
  int prefix_seen = -1;
  // The evaluation counter is global and keeps its value between tests, so only the increase is
  // checked.
  const int before = objective_evaluations;
  const double cost = run_for_objective(dir_.file("params.txt"), "project.prj", x, objective_, 3, "temp",
                                        [&](run_request& request) {
                                          EXPECT_EQ(request.project_path, "project.prj");
                                          EXPECT_EQ(request.option, "temp");
                                          EXPECT_EQ(request.replacement.on, 1);
                                          // The flag is sampled inside the callback because what
                                          // matters is its value while the model runs.
                                          prefix_seen = batch_prefix_on;
                                          for (const replace_param& p : request.replacement.list)
                                            seen.push_back(p.double_value);
                                          fill_record(request.results);
                                          return run_outcome{};
                                        });
  // Three trial values meet five list entries, so the last two stay at 0.0.
  EXPECT_EQ(seen, (std::vector<double>{1.5, 2.5, 3.5, 0.0, 0.0}));
  EXPECT_EQ(prefix_seen, 1);
  EXPECT_EQ(batch_run_number, parallel_run_info.run_id);
  EXPECT_EQ(objective_evaluations, before + 1);
  // The cost is the relative error: |12 - 10| / 10 = 0.2.
  EXPECT_NEAR(cost, 0.2, 1e-12);  // simulated 12 against 10
  EXPECT_EQ(objective_.failed_runs, 0);
  ASSERT_EQ(objective_.results.size(), 1u);
  EXPECT_EQ(objective_.results[0].params, (std::vector<double>{0.0, 1.5, 2.5, 3.5}));
}

// The run's outcome overrides its record: the entries are filled and would score 0.2, yet the
// failure cost must be returned.
TEST_F(ObjectiveCallback, RunThatFailsAfterItsEventsFinishedIsCountedAndNeverScored) {
  const std::vector<double> x = {0.0, 1.5};
  const double cost = run_for_objective(dir_.file("params.txt"), "project.prj", x, objective_, 1, "temp",
                                        [](run_request& request) {
                                          fill_record(request.results);  // a perfect fit would be 0.2 away
                                          return run_outcome{4000, true};
                                        });
  EXPECT_EQ(cost, calib_objective::failure_cost);
  // The objective's own cost must agree with the returned one, otherwise later readers of
  // objective_ would see a different result for the same trial.
  EXPECT_EQ(objective_.cost, calib_objective::failure_cost);
  EXPECT_EQ(objective_.failed_runs, 1);
  // Its row shows the cost the search was given.
  ASSERT_EQ(objective_.results.size(), 1u);
  EXPECT_EQ(objective_.results[0].cost, calib_objective::failure_cost);
}

// The callback leaves the record untouched, so the failure has to be handled without any allocated
// entries to read.
TEST_F(ObjectiveCallback, RunStoppedBeforeTheRecordGivesTheFailureCost) {
  const std::vector<double> x = {0.0, 1.5};
  const double cost = run_for_objective(dir_.file("params.txt"), "project.prj", x, objective_, 1, "temp",
                                        [](run_request&) { return run_outcome{4000, true}; });
  EXPECT_EQ(cost, calib_objective::failure_cost);
  EXPECT_EQ(objective_.failed_runs, 1);
}

// A run that ended normally but left the observed entry not simulated (a
// record the run never filled) is a failed evaluation, not a trial of cost
// 999999.99 that a search could keep as its best.
TEST_F(ObjectiveCallback, RunThatLeavesTheObservedEntryUnsimulatedIsAFailedEvaluation) {
  const std::vector<double> x = {0.0, 1.5};
  const double cost = run_for_objective(dir_.file("params.txt"), "project.prj", x, objective_, 1, "temp",
                                        [](run_request& request) {
                                          fill_record(request.results);
                                          // Only the observed entry is put back to missing. The
                                          // outcome reports no failure, so the gap in the record
                                          // is the sole reason to fail the trial.
                                          request.results->values[1] = missing_result;
                                          return run_outcome{};
                                        });
  EXPECT_EQ(cost, calib_objective::failure_cost);
  EXPECT_EQ(objective_.failed_runs, 1);
}

// The parameter list is read before the model is started, so a missing list must cost a failed
// evaluation without the callback being entered.
TEST_F(ObjectiveCallback, UnreadableListGivesTheFailureCostWithoutRunning) {
  bool ran = false;
  testing::internal::CaptureStdout();
  const double cost = run_for_objective(dir_.file("none.txt"), "project.prj", {0.0, 1.0}, objective_, 1, "temp",
                                        [&](run_request&) {
                                          ran = true;
                                          return run_outcome{};
                                        });
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ran);
  EXPECT_EQ(cost, calib_objective::failure_cost);
  EXPECT_EQ(objective_.failed_runs, 1);
}

TEST(RunResults, WithoutOptimizeNothingIsAllocated) {
  model m;
  m.num_hydro_points = 3;
  m.num_events = 2;
  alloc_run_results(m);
  EXPECT_EQ(m.results_record, nullptr);
  EXPECT_EQ(m.own_results, nullptr);
}

// When no caller supplies a record, the model owns one, and results_record merely points at it.
// Code that fills results can therefore use the same pointer in both cases.
TEST(RunResults, OptimizeRunWithoutCallerKeepsItsOwnRecordMarkedMissing) {
  model m;
  m.optimize_on = 1;
  m.num_hydro_points = 3;
  m.num_events = 2;
  alloc_run_results(m);
  ASSERT_NE(m.results_record, nullptr);
  EXPECT_EQ(m.results_record, m.own_results.get());
  const run_results& r = *m.results_record;
  // Three locations plus the outlet give 4 entries per event. Two events need 4 * 2 = 8, and the
  // arrays hold 2 more, making 10; the location arrays hold 3 + 2 = 5.
  EXPECT_EQ(r.count_a, 4);
  EXPECT_EQ(r.count_b, 2);
  EXPECT_EQ(r.values, std::vector<double>(10, missing_result));
  EXPECT_EQ(r.second, std::vector<double>(10, missing_result));
  EXPECT_EQ(r.loc_values, std::vector<double>(5, missing_result));
  EXPECT_EQ(r.loc_second, std::vector<double>(5, missing_result));
}

// Sediment calibration counts stream outputs instead of hydrograph locations: 1 + 1 = 2 entries
// per event despite the 3 locations, and 2 * 3 + 2 = 8 values.
TEST(RunResults, SedimentCalibrationSizesByTheStreamOutputs) {
  run_results r;
  model m;
  m.optimize_on = 1;
  m.optimize_sed_on = 1;
  m.results_record = &r;
  m.num_hydro_points = 3;
  m.num_stream_outputs = 1;
  m.num_events = 3;
  alloc_run_results(m);
  EXPECT_EQ(m.own_results, nullptr);  // the caller's record is filled in place
  EXPECT_EQ(r.count_a, 2);
  EXPECT_EQ(r.values.size(), 8u);
  // Events count from 1 and position 0 is the outlet, so event 3, position 1 is (3 - 1) * 2 + 1 +
  // 1 = 6.
  EXPECT_EQ(r.entry(3, 1), 6);
  // Event 4 lies beyond the 3 recorded events. The -1 must be checked before it is used as an
  // index.
  EXPECT_EQ(r.entry(4, 0), -1);
  EXPECT_FALSE(r.empty());
}

}  // namespace
