#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "run/clock.h"
#include "core/errors.h"
#include "core/julian.h"
#include "run/model.h"

namespace {

std::unique_ptr<model> clock_model(double start) {
  auto m = std::make_unique<model>();
  m->dt = 30.0;
  m->dt_days = 30.0 / 86400.0;
  m->step_days = 1.1574074074074074e-7;
  m->start_time = start;
  m->current_time = start;
  m->keep_running = 1;
  return m;
}

TEST(Clock, FirstPassRunsAtTheStartSecondOneStepLater) {
  const double start = julian_date(2004, 7, 15, 13, 30, 0.0);
  auto m = clock_model(start);
  advance_clock(*m);
  EXPECT_DOUBLE_EQ(m->current_time, start);
  EXPECT_EQ(m->step_count, 0);
  EXPECT_EQ(m->elapsed_minutes, 0.0);
  EXPECT_EQ(m->current_date[3], 13);
  EXPECT_EQ(m->current_date[4], 30);
  EXPECT_EQ(m->current_second, 0);
  advance_clock(*m);
  EXPECT_DOUBLE_EQ(m->current_time, start + m->dt_days);
  EXPECT_EQ(m->step_count, 1);
  EXPECT_EQ(m->chan_step_count, 0);  // counted by the channel step alone
  EXPECT_DOUBLE_EQ(m->elapsed_minutes, 0.5);
  EXPECT_EQ(m->current_second, 30);
  EXPECT_EQ(m->day_of_year, 197);
}

TEST(Clock, DayOfYearUsesTheGregorianLeapRule) {
  struct day_case {
    int year, month, day, expected;
  };
  for (const day_case& c : {day_case{2004, 1, 20, 20}, day_case{2000, 3, 1, 61}, day_case{2004, 3, 1, 61},
                            day_case{1900, 3, 1, 60}, day_case{2100, 3, 1, 60}, day_case{2003, 12, 31, 365}}) {
    auto m = clock_model(julian_date(c.year, c.month, c.day, 6, 0, 0.0));
    advance_clock(*m);
    EXPECT_EQ(m->day_of_year, c.expected) << c.year << "-" << c.month << "-" << c.day;
  }
}

std::string progress_line(model& m) {
  testing::internal::CaptureStdout();
  print_progress(m);
  return testing::internal::GetCapturedStdout();
}

TEST(Clock, ProgressLineInCubicMetresAndFeet) {
  auto m = clock_model(julian_date(2004, 7, 15, 13, 30, 0.0));
  advance_clock(*m);
  advance_clock(*m);
  m->ov_last_time = m->current_time;
  m->ov_outflow = 1.0;
  m->events_done = 1;
  EXPECT_EQ(progress_line(*m), "event  1 elapsed time     0.50   7/15/2004 13:30:30 Qout=    1.00 cms\n");
  m->qout_cfs_on = 1;
  EXPECT_EQ(progress_line(*m), "event  1 elapsed time     0.50   7/15/2004 13:30:30 Qout=      35.3 cfs\n");
  m->quiet_on = 1;
  EXPECT_EQ(progress_line(*m), "");
  m->quiet_on = 0;
  m->ov_last_time = m->current_time - m->dt_days;  // the overland step did not run in this pass
  EXPECT_EQ(progress_line(*m), "");
}

TEST(Clock, StreamExtremesAreSeededFromTheFirstNode) {
  auto m = clock_model(julian_date(2004, 7, 15, 13, 30, 0.0));
  advance_clock(*m);
  m->super_quiet_on = 1;
  m->ov_last_time = m->current_time;
  m->run_params.stream_info_on = 1;
  m->num_links = 2;
  m->nx = {0, 2, 1};
  m->yp.reset(2, 2);
  m->bel.reset(2, 2);
  m->qp.reset(2, 2);
  // Link 1: nodes 1, 2; link 2: node 1. Depths 6000, 7000, 6500; flows beyond -5000.
  m->yp[1][1] = 6000.0;
  m->yp[2][1] = 7000.0;
  m->yp[1][2] = 6500.0;
  m->qp[1][1] = -6000.0;
  m->qp[2][1] = -5500.0;
  m->qp[1][2] = -7000.0;
  EXPECT_EQ(progress_line(*m),
            "    ==> Max Yp (N 2, L 1) = 7000.000000\n"
            "    ==> Min Yp (N 1, L 1) = 6000.000000\n"
            "    ==> Max Qp (N 2, L 1) = -5500.000000\n"
            "    ==> Min Qp (N 1, L 2) = -7000.000000\n");
}

TEST(Clock, PeaksRememberTheirTime) {
  auto m = clock_model(julian_date(2004, 7, 15, 13, 30, 0.0));
  advance_clock(*m);
  advance_clock(*m);
  m->ov_outflow = 2.5;
  track_peaks(*m);
  m->ov_outflow = 1.0;
  track_peaks(*m);
  EXPECT_EQ(m->event_peak_q, 2.5);
  EXPECT_DOUBLE_EQ(m->event_peak_time, m->current_time);
  EXPECT_EQ(m->event_peak_date[4], 30);
  EXPECT_EQ(m->event_peak_date[5], 30);
}

TEST(Clock, EndTimeStopsTheRunWithoutEndingAnEvent) {
  auto m = clock_model(julian_date(2004, 7, 15, 13, 30, 0.0));
  m->end_time_on = 1;
  m->end_julian = julian_date(2004, 7, 15, 13, 31, 10.0);
  m->long_term = 1;
  m->rain_event_active = 1;
  int passes = 0;
  while (m->keep_running && passes < 100) {
    ++passes;
    advance_clock(*m);
    check_simulation_end(*m);
  }
  EXPECT_EQ(passes, 4);  // 13:30:00, 13:30:30, 13:31:00, then 13:31:30 is past the end
  EXPECT_EQ(m->event_finished, 1);
  EXPECT_EQ(m->rain_event_active, 0);

  // An END_TIME on a step ends the run with that step, not the one after.
  auto on_step = clock_model(julian_date(2004, 7, 15, 13, 30, 0.0));
  on_step->end_time_on = 1;
  on_step->end_julian = julian_date(2004, 7, 15, 13, 31, 0.0);
  on_step->long_term = 1;
  passes = 0;
  while (on_step->keep_running && passes < 100) {
    ++passes;
    advance_clock(*on_step);
    check_simulation_end(*on_step);
  }
  EXPECT_EQ(passes, 3);  // 13:30:00, 13:30:30, 13:31:00
}

TEST(Clock, SingleEventRunEndsAtTotTime) {
  const double start = julian_date(2004, 7, 15, 13, 30, 0.0);
  auto m = clock_model(start);
  m->tot_time = 120;
  m->event_start_time = start;
  m->toolbox_run = 1;
  int passes = 0;
  while (m->keep_running && passes < 1000) {
    ++passes;
    advance_clock(*m);
    init_event(*m);
    check_simulation_end(*m);
  }
  EXPECT_EQ(passes, 241);  // 120 minutes of 30 s steps after the first pass
  EXPECT_NEAR(m->current_time, start + 120.0 / 1440.0, 1e-9);
  EXPECT_EQ(m->event_over, 1);
}

// A long-term run on its last event whose flow has fallen below the cutoff.
std::unique_ptr<model> last_event_model() {
  auto m = clock_model(julian_date(2004, 7, 15, 0, 0, 0.0));
  m->long_term = 1;
  m->rain_event_active = 1;
  m->events_done = 2;
  m->num_events = 2;
  m->event_min_q = 0.05;
  m->event_peak_q = 1.0;
  m->ov_outflow = 0.01;
  m->num_cells = 2;
  m->grid_size = 10.0;
  m->ov_depth = {0.0, 0.01, 0.01};  // 2 m3 on the surface
  m->rain_volume = 10.0;
  return m;
}

TEST(Clock, StandingRainKeepsTheLastEventGoing) {
  auto m = last_event_model();
  m->keep_running = 0;
  check_simulation_end(*m);
  EXPECT_EQ(m->keep_running, 1);
  EXPECT_EQ(m->event_finished, 0);
  EXPECT_DOUBLE_EQ(m->surface_volume, 2.0);
}

TEST(Clock, NothingKeepsTheRunGoingOnceTheWeatherDataHaveEnded) {
  auto m = last_event_model();
  m->hmet_next_time = -10.0;
  m->keep_running = 0;  // the weather step has ended the run
  testing::internal::CaptureStdout();
  check_simulation_end(*m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "simulation ended normally; end of data for last event reached\n");
  EXPECT_EQ(m->keep_running, 0);
  EXPECT_EQ(m->event_finished, 1);
}

// After the weather data end, a last event held above the cutoff by a
// steady source (a held boundary cell) ends once its flow's daily mean is
// within EVENT_MIN_Q of the day before's, a source that swings about a
// steady mean too; a flow still receding goes on, and one that never
// settles ends a year on with a warning.
TEST(Clock, LastEventAboveTheCutoffEndsWhenItsFlowSettlesAfterTheWeather) {
  struct row {
    const char* what;
    double fall_per_hour;  // m3/s the flow falls each hour
    double swing;          // m3/s it swings up and down each pass
    double days_low;       // the run ends after at least this many days
    double days_high;      // and at most this many
    bool warned;
  };
  const row rows[] = {
      {"steady", 0.0, 0.0, 2.0, 2.1, false},
      {"swinging by 0.2 m3/s from hour to hour", 0.0, 0.2, 2.0, 2.1, false},
      {"receding by 0.5 m3/s a day for two days", 0.5 / 24.0, 0.0, 4.0, 4.1, false},
      {"rising by 0.5 m3/s a day", -0.5 / 24.0, 0.0, 366.0, 366.1, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto m = last_event_model();
    m->hmet_next_time = -10.0;
    m->event_min_q = 0.1;
    m->dt = 3600.0;
    m->dt_days = 1.0 / 24.0;
    const double start = m->current_time;
    double base = 3.0;
    int passes = 0;
    testing::internal::CaptureStdout();
    while (m->keep_running && passes < 20000) {
      ++passes;
      advance_clock(*m);
      if (base > 2.0) base -= r.fall_per_hour;  // falls to 2 m3/s and holds there
      m->ov_outflow = base + (passes % 2 == 0 ? r.swing : 0.0);
      check_simulation_end(*m);
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->keep_running, 0);
    EXPECT_EQ(m->event_finished, 1);
    EXPECT_GE(m->current_time - start, r.days_low);
    EXPECT_LE(m->current_time - start, r.days_high);
    EXPECT_NE(console.find("simulation ended normally; end of data for last event reached"), std::string::npos);
    EXPECT_EQ(console.find("had not settled") != std::string::npos, r.warned);
    EXPECT_EQ(m->ground_warnings.size(), r.warned ? 1u : 0u);
  }
}

// A ZEL run reads no weather, so nothing but the end test ends it. Once the
// last event's outlet is below the cutoff, standing rain and a channel node
// above the cutoff hold the event only while they still change from one
// day's mean to the next: a pond the land cannot drain, or a steady source
// that a withdrawal takes before the outlet, ends the run two days on; a
// surface still draining runs on until it stops; a channel whose flows never
// settle ends a year on, with a warning.
TEST(Clock, WithoutWeatherStandingWaterAndChannelFlowHoldTheLastEventUntilTheySettle) {
  struct row {
    const char* what;
    double surface_start;   // m3 standing when the flow falls below the cutoff (rain 10 m3)
    double surface_fall;    // m3 it loses a day, down to 2 m3
    double node_flow;       // m3/s in the channel's node (0: no channel)
    double node_rise;       // m3/s the node's flow rises a day
    double days_low, days_high;
    const char* settled;    // what the run's end rule names
    bool warned;
  };
  const row rows[] = {
      {"a pond that cannot drain", 3.0, 0.0, 0.0, 0.0, 2.0, 2.1, "the water standing on the surface had settled", false},
      {"a surface draining 2 m3 a day", 6.0, 2.0, 0.0, 0.0, 4.0, 4.1, "the water standing on the surface had settled",
       false},
      {"a steady source taken before the outlet", 0.0, 0.0, 0.5, 0.0, 2.0, 2.1, "the channel's flows had settled",
       false},
      {"a channel flow that keeps rising", 0.0, 0.0, 0.5, 0.1, 366.0, 366.1, "the channel's flows had settled", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto m = last_event_model();
    m->long_term = 0;
    m->zel_on = 1;
    m->events_done = m->num_events = 1;
    m->ov_outflow = 0.0;
    m->dt = 3600.0;
    m->dt_days = 1.0 / 24.0;
    m->grid_size = 1.0;
    m->num_cells = 1;
    m->ov_depth = {0.0, r.surface_start};
    if (r.node_flow > 0.0) {
      m->event_peak_q = 0.01;  // the outlet never reached the cutoff
      m->chan_explicit_on = 1;
      m->num_links = 1;
      m->nx = {0, 2};
      m->qp.reset(2, 1);
      m->qp[1][1] = r.node_flow;
    }
    const double start = m->current_time;
    int passes = 0;
    testing::internal::CaptureStdout();
    // A run that would go on for ever fails here rather than hang.
    while (m->keep_running && passes < 10000) {
      ++passes;
      advance_clock(*m);
      double& depth = m->ov_depth[1];
      depth = std::max(2.0, depth - r.surface_fall / 24.0);
      if (r.node_flow > 0.0) m->qp[1][1] += r.node_rise / 24.0;
      check_simulation_end(*m);
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m->keep_running, 0);
    EXPECT_EQ(m->event_finished, 1);
    EXPECT_GE(m->current_time - start, r.days_low);
    EXPECT_LE(m->current_time - start, r.days_high);
    EXPECT_NE(console.find("simulation ended normally;"), std::string::npos) << console;
    EXPECT_EQ(m->run_end_rule.rfind("the outlet flow fell below EVENT_MIN_Q after the last event's rain", 0), 0u);
    EXPECT_NE(m->run_end_rule.find(r.settled), std::string::npos) << m->run_end_rule;
    EXPECT_EQ(console.find("had not settled") != std::string::npos, r.warned);
    EXPECT_EQ(m->ground_warnings.size(), r.warned ? 1u : 0u);
  }
}

TEST(Clock, EarlierEventEndsAndTheClocksWaitForTheNext) {
  auto m = last_event_model();
  m->events_done = 1;
  m->event_peak_q = 0.01;  // the event never reached the cutoff
  m->soil_moist_acct = 1;
  m->event_start_times[2] = julian_date(2004, 8, 1, 0, 0, 0.0);
  check_simulation_end(*m);
  EXPECT_EQ(m->keep_running, 1);
  EXPECT_EQ(m->event_over, 1);
  EXPECT_EQ(m->next_moisture_reset, 1);
  EXPECT_DOUBLE_EQ(m->ov_next_time, m->event_start_times[2]);
  EXPECT_DOUBLE_EQ(m->ov_last_time, m->event_start_times[2] - m->step_days);
}

TEST(Clock, ConstituentStepsWaitWithTheFlowForTheNextEvent) {
  auto m = last_event_model();
  m->events_done = 1;
  m->chan_explicit_on = 1;
  m->ov_con_trans = 1;
  m->chan_con_trans = 1;
  m->nutrients = 1;
  m->event_start_times[2] = julian_date(2004, 8, 1, 0, 0, 0.0);
  check_simulation_end(*m);
  EXPECT_EQ(m->event_over, 1);
  EXPECT_DOUBLE_EQ(m->chan_next_time, m->event_start_times[2]);
  EXPECT_DOUBLE_EQ(m->con_next_times[3], m->event_start_times[2]);
  EXPECT_DOUBLE_EQ(m->con_route_next_time, m->event_start_times[2]);
  // The channels' nutrient step waits too, its interval measured anew.
  EXPECT_DOUBLE_EQ(m->chan_wq.nsm_next_time, m->event_start_times[2]);
  EXPECT_DOUBLE_EQ(m->chan_wq.nsm_last_time, m->event_start_times[2] - m->step_days);
}

TEST(Clock, RunWithNoEventLeftEndsWithItsWeatherData) {
  // A START_DATE after the last event: nothing is running, nothing is to come.
  auto m = last_event_model();
  m->rain_event_active = 0;
  check_simulation_end(*m);
  EXPECT_EQ(m->keep_running, 1);  // the weather goes on
  m->hmet_next_time = -10.0;
  check_simulation_end(*m);
  EXPECT_EQ(m->keep_running, 0);
  EXPECT_EQ(m->event_finished, 0);  // no event ended
}

}  // namespace
