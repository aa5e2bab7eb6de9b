/*
 * These tests check how the run settings are turned into a time step in seconds and into output
 * intervals counted in steps. Each case fills a model's settings, calls check_time_steps, and
 * reads the results back from the model, the global error record and the captured output. Missing
 * intervals give a warning and a default, while an unusable setting leaves a fatal code.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/errors.h"
#include "core/model.h"

namespace {

// The settings come first, with output intervals in minutes, then the results expected from them.
struct time_case {
  const char* what;
  double timestep, st_time_step, hyd_freq;
  int map_freq;
  double outslope;
  int long_term;
  double latitude, longitude;
  int gmt_on;
  // expected
  int code;  // code left in the record (0 after a reported warning)
  double dt;
  int hyd_steps, map_steps;
  const char* printed;  // a text the check prints, or ""
};

TEST(CheckTimeSteps, Table) {
  // The smaller of the two steps wins, and an interval becomes minutes * 60 / dt: 15 minutes at 5
  // s is 180 steps. An interval shorter than a step is raised to 1, as 60 / 120 would truncate to
  // 0. A longitude of 0.005 counts as not given.
  const std::vector<time_case> cases = {
      {"channel step smaller", 10, 5, 15, 60, 0.01, 0, 0, 0, 0, 0, 5, 180, 720, ""},
      {"no channel step", 10, 0, 15, 60, 0.01, 0, 0, 0, 0, 0, 10, 90, 360, ""},
      {"channel step larger", 10, 20, 15, 60, 0.01, 0, 0, 0, 0, 0, 10, 90, 360, ""},
      {"no hydrograph interval", 30, 0, 0, 60, 0.01, 0, 0, 0, 0, 0, 30, 120, 120,
       "Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n"},
      {"no map interval", 30, 0, 15, 0, 0.01, 0, 0, 0, 0, 0, 30, 30, 720,
       "Warning: Write solution time step not specified, defaulting to 6 hours.\n"},
      {"interval shorter than a step", 120, 0, 1, 1, 0.01, 0, 0, 0, 0, 0, 120, 1, 1, ""},
      {"time step too small", 0.001, 0, 15, 60, 0.01, 0, 0, 0, 0, 52, 0.001, 0, 0, ""},
      {"no outlet slope", 30, 0, 15, 60, 0.0, 0, 0, 0, 0, 56, 30, 30, 120, ""},
      {"long term without latitude", 30, 0, 15, 60, 0.01, 1, 0.0, -90.0, 1, 57, 30, 30, 120, ""},
      {"long term without longitude", 30, 0, 15, 60, 0.01, 1, 35.0, 0.005, 1, 57, 30, 30, 120, ""},
      {"long term without GMT", 30, 0, 15, 60, 0.01, 1, 35.0, -90.0, 0, 58, 30, 30, 120, ""},
      {"long term complete", 30, 0, 15, 60, 0.01, 1, 35.0, -90.0, 1, 0, 30, 30, 120, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = std::make_unique<model>();
    m->settings.timestep = c.timestep;
    m->settings.st_time_step = c.st_time_step;
    m->settings.hyd_freq = c.hyd_freq;
    m->settings.map_freq = c.map_freq;
    m->settings.outslope = c.outslope;
    m->settings.latitude = c.latitude;
    m->settings.longitude = c.longitude;
    m->settings.gmt_on = c.gmt_on;
    m->long_term = c.long_term;
    global_error = error_record{};
    testing::internal::CaptureStdout();
    check_time_steps(*m);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(global_error.code, c.code);
    EXPECT_DOUBLE_EQ(m->dt, c.dt);
    // The case with code 52 is left out, since its step counts are not part of what is expected.
    if (c.code == 0 || c.code >= 56) {
      EXPECT_EQ(m->hyd_freq, c.hyd_steps);
      EXPECT_EQ(m->map_freq, c.map_steps);
    }
    if (c.code != 0) {
      EXPECT_EQ(global_error.fatal, 1);
    }
    if (*c.printed) {
      EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
    // A missing channel step is written back into the settings as the overall time step.
    if (c.st_time_step < 0.01) {
      EXPECT_DOUBLE_EQ(m->settings.st_time_step, c.timestep);
    }
    global_error = error_record{};
  }
}

TEST(CheckTimeSteps, HydrographWarningLeavesTheCardAndTheRunGoingOn) {
  auto m = std::make_unique<model>();
  m->settings.timestep = 7;
  m->settings.outslope = 0.01;
  m->settings.map_freq = 60;
  global_error = error_record{};
  testing::internal::CaptureStdout();
  check_time_steps(*m);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.fatal, 0);
  // The one-hour default is used only for the step count; the setting itself stays 0.
  EXPECT_DOUBLE_EQ(m->settings.hyd_freq, 0.0);
  EXPECT_EQ(m->hyd_freq, 514);  // 3600 / 7, truncated
}

TEST(CheckTimeSteps, SuperQuietSilencesTheMapWarning) {
  auto m = std::make_unique<model>();
  m->settings.timestep = 30;
  // Set so that the map interval is the only one missing.
  m->settings.hyd_freq = 15;
  m->settings.outslope = 0.01;
  m->super_quiet_on = 1;
  testing::internal::CaptureStdout();
  check_time_steps(*m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The default still applies in silence: 6 hours is 21600 / 30 = 720 steps.
  EXPECT_EQ(m->map_freq, 720);
}

}  // namespace
