#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/validation/validation_support.h"

namespace {

// The minimal example stepped phase by phase: each phase only after the one
// before it, and at the end a water balance that closes, read without text.
TEST(RunPhases, SteppedRunEndsWithItsWaterBalance) {
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  global_error = error_record{};
  run_request request;
  request.project_path = "minimal.prj";
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(run.step());  // not started
  ASSERT_TRUE(run.open());
  EXPECT_FALSE(run.report());  // not ended
  ASSERT_TRUE(run.start());
  EXPECT_FALSE(run.start());  // a phase runs once
  int passes = 0;
  while (run.step()) ++passes;
  ASSERT_NE(run.state(), nullptr);
  const double rain = run.state()->rain_volume_all;
  EXPECT_EQ(run.balance(), nullptr);
  ASSERT_TRUE(run.end());
  ASSERT_NE(run.balance(), nullptr);
  const water_balance balance = *run.balance();
  EXPECT_TRUE(run.report());
  const run_outcome outcome = run.close();
  const std::string console = testing::internal::GetCapturedStdout();

  EXPECT_FALSE(outcome.failed) << console;
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(passes + 1, 121);  // the start, then every 30 seconds for an hour
  EXPECT_EQ(run.state(), nullptr);  // the model went with the run
  // 10 mm/h for 30 minutes on 16 cells of 900 m2.
  EXPECT_NEAR(rain, 72.0, 1e-6);
  EXPECT_NEAR(balance.inputs, rain, 1e-9);
  EXPECT_NEAR(balance.storage_init + balance.inputs, balance.outputs + balance.storage_final, 1e-9 * rain);
  EXPECT_LT(std::fabs(balance.overall_error), 1e-6);
  // The summary prints the balance the run computed.
  const std::string summary = read_file("minimal.sum");
  EXPECT_NEAR(validation::value_after(summary, "Overall mass balance error ="), balance.overall_error, 1e-6);
}

}  // namespace
