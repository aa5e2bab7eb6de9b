/*
 * These tests run check_time_steps on small models and compare what it leaves behind: the step dt
 * in seconds, the hydrograph and map intervals turned from minutes into counts of steps, the error
 * record and the console text. Each case builds a fresh model, fills its settings, runs the check
 * and then reads the results from the model and from global_error. That record is shared by the
 * whole program, so it is cleared before a run whose code is compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run/driver.h"
#include "core/errors.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"

namespace {

// Runs the check on a clean error record; returns what it printed.
std::string checked(model& m) {
  // A code left by an earlier case would otherwise be read as this one's result.
  global_error = error_record{};
  return stdout_of([&] { check_time_steps(m); });
}

// Steps of 30 s, hydrographs every 15 and maps every 60 minutes, for an
// hour's run.
std::unique_ptr<model> half_minute_model() {
  // The outlet slope and total time are set because a zero in either is an error of its own, which
  // would hide the result a test is after. At 30 s the intervals come to 30 steps for hydrographs
  // and 120 for maps.
  auto m = std::make_unique<model>();
  m->settings.timestep = 30;
  m->settings.hyd_freq = 15;
  m->settings.map_freq = 60;
  m->settings.outslope = 0.01;
  m->settings.tot_time = 60;
  return m;
}

// The rows fill these fields by position, so a field added or moved here shifts the values of
// every row in the table.
struct time_case {
  const char* what;
  // Both steps are in seconds, the hydrograph interval in minutes; it is a double so that a row
  // can ask for half a minute.
  double timestep, st_time_step, hyd_freq;
  int map_freq;
  double outslope;
  int long_term;
  double latitude, longitude;
  int gmt_on;
  // expected
  int code;  // code left in the record (0 after a reported warning)
  double dt;
  // Intervals in steps of dt: 15 minutes at 5 s is 900 / 5 = 180, and 60 minutes is 720.
  int hyd_steps, map_steps;
  const char* printed;  // a text the check prints, or ""
};

TEST(CheckTimeSteps, Table) {
  // The smaller of the two steps becomes dt when a channel step is given. A missing interval takes
  // its default (3600 / 30 = 120 steps for hydrographs, 21600 / 30 = 720 for maps), while one
  // shorter than a step, or negative, becomes a single step.
  const std::vector<time_case> cases = {
      {"channel step smaller", 10, 5, 15, 60, 0.01, 0, 0, 0, 0, 0, 5, 180, 720, ""},
      {"no channel step", 10, 0, 15, 60, 0.01, 0, 0, 0, 0, 0, 10, 90, 360, ""},
      {"channel step larger", 10, 20, 15, 60, 0.01, 0, 0, 0, 0, 0, 10, 90, 360, ""},
      {"no hydrograph interval", 30, 0, 0, 60, 0.01, 0, 0, 0, 0, 0, 30, 120, 120,
       "Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n"},
      {"no map interval", 30, 0, 15, 0, 0.01, 0, 0, 0, 0, 0, 30, 30, 720, ""},
      {"interval of one step", 60, 0, 1, 1, 0.01, 0, 0, 0, 0, 0, 60, 1, 1, ""},
      {"intervals under one step", 60, 0, 0.5, -5, 0.01, 0, 0, 0, 0, 0, 60, 1, 1, ""},
      {"time step above a minute", 120, 0, 1, 1, 0.01, 0, 0, 0, 0, 53, 120, 0, 0, ""},
      {"time step not dividing a minute", 7, 0, 15, 60, 0.01, 0, 0, 0, 0, 54, 7, 0, 0, ""},
      {"fractional time step dividing a minute", 7.5, 0, 15, 60, 0.01, 0, 0, 0, 0, 0, 7.5, 120, 480, ""},
      {"overland interval off the step grid", 7, 3, 15, 60, 0.01, 0, 0, 0, 0, 4000, 3, 0, 0,
       "Error: the TIMESTEP interval of 7 seconds is not a whole multiple of the model time step of 3 seconds."},
      // Too small a step names the value given, not 0.
      {"time step too small", 0.001, 0, 15, 60, 0.01, 0, 0, 0, 0, 4000, 0.001, 0, 0,
       "Error: TIMESTEP is 0.001 seconds; the time step must be more than 0.001 seconds."},
      {"negative time step", -30, 0, 15, 60, 0.01, 0, 0, 0, 0, 4000, -30, 0, 0,
       "Error: TIMESTEP is -30 seconds; the time step must be more than 0.001 seconds."},
      {"negative time step beside a channel step", -30, 5, 15, 60, 0.01, 0, 0, 0, 0, 4000, -30, 0, 0,
       "Error: TIMESTEP is -30 seconds;"},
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
    m->settings.tot_time = 60;
    m->long_term = c.long_term;
    const std::string out = checked(*m);
    EXPECT_EQ(global_error.code, c.code);
    EXPECT_DOUBLE_EQ(m->dt, c.dt);
    // Codes 53, 54 and 4000 come with no expected counts, so the zeros in those rows are not
    // compared. The slope, position and GMT errors (56 to 58) still leave both counts set.
    if (c.code == 0 || (c.code >= 56 && c.code < 4000)) {
      EXPECT_EQ(m->hyd_freq, c.hyd_steps);
      EXPECT_EQ(m->map_freq, c.map_steps);
    }
    if (c.code != 0) {
      EXPECT_EQ(global_error.fatal, 1);
    }
    // An empty text makes no claim about the output; a given one need only occur somewhere in it,
    // so a row may hold just the start of a message.
    if (*c.printed) {
      EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
    // A channel step left at 0 takes the overland value as given, even one that is itself
    // rejected, such as -30.
    if (c.st_time_step < 0.01) {
      EXPECT_DOUBLE_EQ(m->settings.st_time_step, c.timestep);
    }
    global_error = error_record{};
  }
}

TEST(CheckTimeSteps, HydrographWarningLeavesTheCardAndTheRunGoingOn) {
  auto m = std::make_unique<model>();
  m->settings.timestep = 12;
  m->settings.outslope = 0.01;
  m->settings.map_freq = 60;
  m->settings.tot_time = 60;
  checked(*m);
  EXPECT_EQ(global_error.fatal, 0);
  // The one-hour default goes into the model's step count, while the setting keeps the 0 it was
  // given.
  EXPECT_DOUBLE_EQ(m->settings.hyd_freq, 0.0);
  EXPECT_EQ(m->hyd_freq, 300);  // 3600 / 12
}

TEST(CheckTimeSteps, StepThatDoesNotDivideAMinuteNamesItself) {
  auto m = std::make_unique<model>();
  m->settings.timestep = 7;
  m->settings.outslope = 0.01;
  global_error = error_record{};
  check_time_steps(*m);
  // 60 / 7 is not whole. The total time and the intervals are left unset here, yet 54 is the code
  // that stands.
  EXPECT_EQ(global_error.code, 54);
  EXPECT_EQ(error_message_text(global_error), "Error: The time step (7) must be evenly divisible into 60 seconds.\n");
  global_error = error_record{};
}

// On a 30 s step, 1 s is raised to one step with a warning, 90 s is three steps and passes, and 45
// s is one and a half steps, which is fatal and leaves the value unchanged.
TEST(CheckTimeSteps, GroundwaterIntervalOnTheStepGrid) {
  struct gw_case {
    double gw_timestep;
    int fatal;
    double used;
    const char* printed;
  };
  for (const gw_case& c : {gw_case{1.0, 0, 30.0, "Warning: the GW_TIMESTEP interval of 1 seconds is shorter"},
                           gw_case{90.0, 0, 90.0, ""},
                           gw_case{45.0, 1, 45.0, "Error: the GW_TIMESTEP interval of 45 seconds"}}) {
    SCOPED_TRACE(c.gw_timestep);
    auto m = half_minute_model();
    m->gw_on = 1;
    m->gw_timestep = c.gw_timestep;
    const std::string out = checked(*m);
    EXPECT_EQ(global_error.fatal, c.fatal);
    EXPECT_EQ(m->gw_timestep, c.used);
    if (*c.printed) {
      EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    } else {
      // Stricter than the table: here an empty text means that nothing at all may be printed.
      EXPECT_EQ(out, "");
    }
    global_error = error_record{};
  }
}

TEST(CheckTimeSteps, SuperQuietSilencesTheMapWarning) {
  auto m = std::make_unique<model>();
  m->settings.timestep = 30;
  m->settings.hyd_freq = 15;
  m->settings.outslope = 0.01;
  m->settings.tot_time = 60;
  m->super_quiet_on = 1;
  testing::internal::CaptureStdout();
  check_time_steps(*m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The six-hour default is still taken: 21600 / 30 = 720.
  EXPECT_EQ(m->map_freq, 720);
}

TEST(CheckTimeSteps, EventRunNeedsATotalTime) {
  struct total_case {
    int tot_time, long_term;
    int fatal;
  };
  for (const total_case& c : {total_case{0, 0, 1}, total_case{-60, 0, 1}, total_case{1, 0, 0},
                              total_case{0, 1, 0}}) {  // a long-term run ends with its weather or END_TIME
    SCOPED_TRACE(testing::Message() << "TOT_TIME " << c.tot_time << " long term " << c.long_term);
    auto m = half_minute_model();
    // A long-term run lacking these stops with an error of its own, which would set the fatal flag
    // for a reason other than TOT_TIME.
    m->settings.latitude = 35.0;
    m->settings.longitude = -90.0;
    m->settings.gmt_on = 1;
    m->settings.tot_time = c.tot_time;
    m->long_term = c.long_term;
    const std::string out = checked(*m);
    EXPECT_EQ(global_error.fatal, c.fatal);
    // Compares both ways: the message must appear when the case is fatal and be absent when it is
    // not.
    EXPECT_EQ(out.find("Error: TOT_TIME gives") != std::string::npos, c.fatal == 1) << out;
    global_error = error_record{};
  }
}

}  // namespace

namespace {

// A missing MAP_FREQ takes 6 hours. A run that writes maps is warned,
// naming the card, on the console (not in a toolbox run, which prints no
// model lines) and in the summary's warnings; a run without maps needs no
// map interval and is told nothing.
TEST(CheckTimeSteps, MissingMapIntervalIsWarnedToRunsThatWriteMaps) {
  // One wording serves both places: the console puts "Warning: " before it, the summary list a
  // dash before and a blank line after.
  const std::string text = "Write solution time step not specified, defaulting to 6 hours (card MAP_FREQ, the "
                           "interval of the map outputs in minutes, is missing or 0).";
  struct map_case {
    const char* what;
    int map_freq, depth_map, toolbox;
    bool printed, listed;
  };
  for (const map_case& c : {map_case{"a depth map", 0, 1, 0, true, true},
                            map_case{"no map", 0, 0, 0, false, false},
                            map_case{"a depth map in a toolbox run", 0, 1, 1, false, true},
                            map_case{"a depth map every hour", 60, 1, 0, false, false}}) {
    SCOPED_TRACE(c.what);
    auto m = half_minute_model();
    m->settings.map_freq = c.map_freq;
    // Asking for a depth map is what makes this a run that writes maps.
    m->run_params.depth_on = c.depth_map;
    m->toolbox_run = c.toolbox;
    const std::string out = checked(*m);
    EXPECT_EQ(global_error.code, 0);
    // The whole output is compared, so any further message fails the case.
    EXPECT_EQ(out, c.printed ? "Warning: " + text + "\n" : "");
    EXPECT_EQ(m->ground_warnings, c.listed ? std::vector<std::string>{"-" + text + "\n\n"} : std::vector<std::string>{});
    // The default applies whether or not maps are written or the warning is shown.
    EXPECT_EQ(m->map_freq, c.map_freq == 0 ? 720 : 120);
  }
}

}  // namespace
