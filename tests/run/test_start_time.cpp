/*
 * Checks how a run's clocks are set before its first time step. Small builders fill a bare model
 * with events or a uniform rain, start_run puts it through set_start_time, and the tests compare
 * the resulting clock fields with dates worked out separately. Clock times are in days, which is
 * why intervals in seconds are divided by 86400. The builders clear the shared global_error, and
 * tests that provoke an error clear it again so that it does not reach the next test. The initial
 * water volume and the time step check are tested by calling their functions directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run/driver.h"
#include "core/errors.h"
#include "core/julian.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "tests/support/stdout_capture.h"

namespace {

// Five events on 1, 3, 5, 7 and 9 June 2004 at noon.
std::unique_ptr<model> five_event_model() {
  auto m = std::make_unique<model>();
  m->dt = 30.0;
  m->settings.timestep = 30.0;
  m->num_events = 5;
  // Events count from 1 and slot 0 is left alone. For k = 3 the day is 2 * 3 - 1 = 5, so event 3
  // falls on 5 June.
  for (int k = 1; k <= 5; ++k) m->event_start_times[k] = julian_date(2004, 6, 2 * k - 1, 12, 0, 0.0);
  global_error = error_record{};
  return m;
}

// The five events in a long-term run whose weather data begin on 1 May 2004.
std::unique_ptr<model> long_term_model() {
  auto m = five_event_model();
  m->long_term = 1;
  // Year, month and day in that order. The date lies a month before the first event, so a test can
  // tell a clock set from the weather data from one set by an event.
  m->hmet_start_date[0] = 2004;
  m->hmet_start_date[1] = 5;
  m->hmet_start_date[2] = 1;
  return m;
}

// A uniform rain of 30 minutes on a 10 s step.
std::unique_ptr<model> uniform_rain_model() {
  auto m = std::make_unique<model>();
  m->dt = 10.0;
  m->settings.timestep = 10.0;
  m->uniform_rain_on = 1;
  // In minutes, unlike the step in seconds: 30 * 60 / 10 gives the 180 periods expected below. The
  // start date is left for the test to fill in.
  m->rain_duration = 30.0;
  global_error = error_record{};
  return m;
}

// Sets the clocks of m in place and keeps the printed text out of the test log. The text is handed
// over when out is given and dropped when it is null.
void start_run(model& m, std::string* out = nullptr) {
  const std::string text = stdout_of([&] { set_start_time(m); });
  if (out != nullptr) *out = text;
}

TEST(StartTime, SingleEventRunStartsAtTheFirstEvent) {
  auto m = five_event_model();
  // The other four dates stay in the array, so the count alone makes this a single event run.
  m->num_events = 1;
  start_run(*m);
  const double t = m->event_start_times[1];
  EXPECT_DOUBLE_EQ(m->current_time, t);
  EXPECT_DOUBLE_EQ(m->start_time, t);
  EXPECT_DOUBLE_EQ(m->first_event_time, t);
  EXPECT_DOUBLE_EQ(m->ov_next_time, t);
  // Overland flow is due at t with its last time one 30 s step earlier, so its first step spans a
  // full interval.
  EXPECT_DOUBLE_EQ(m->ov_last_time, t - 30.0 / 86400.0);
  EXPECT_DOUBLE_EQ(m->next_precip_time, t);
  EXPECT_DOUBLE_EQ(m->dt_days, 30.0 / 86400.0);
  EXPECT_EQ(m->keep_running, 1);
  EXPECT_EQ(m->clock_calls, 0);
  EXPECT_EQ(m->precip_state, 0);
  // The calendar date of the start is known before the first step.
  EXPECT_EQ(std::vector<int>(m->current_date, m->current_date + 5), (std::vector<int>{2004, 6, 1, 12, 0}));
}

TEST(StartTime, LongTermStartDateBetweenEventsTwoAndThree) {
  auto m = long_term_model();
  m->hmet_start_date[3] = 0;
  m->settings.start_year = 2004;
  m->settings.start_month = 6;
  m->settings.start_day = 4;
  m->settings.start_hour = 6;
  m->settings.start_minute = 30;
  m->sacramento_on = 1;
  m->conceptual_gw_on = 1;
  start_run(*m);
  // 4 June 06:30 lies after event 2 (3 June) and before event 3 (5 June), so event 3 is the next
  // one and two count as done.
  const double t = julian_date(2004, 6, 4, 6, 30, 0.0);
  EXPECT_EQ(m->start_date_given, 1);
  // Both lumped stores take their first hour at the run's start, not at the
  // first weather record's, which the clock has passed.
  EXPECT_DOUBLE_EQ(m->sac_next_time, t);
  EXPECT_DOUBLE_EQ(m->congw_next_time, t);
  EXPECT_EQ(m->start_event, 3);
  EXPECT_EQ(m->events_done, 2);
  EXPECT_DOUBLE_EQ(m->current_time, t);
  EXPECT_DOUBLE_EQ(m->start_time, t);
  // Packed as digits: 6 * 100 + 30 is 630, and the date below is 2004 * 10000 + 6 * 100 + 4.
  EXPECT_EQ(m->start_hhmm, 630);
  EXPECT_EQ(m->start_yyyymmdd, 20040604);
  // In a long-term run this field holds the start of the weather data, not the time of an event.
  EXPECT_DOUBLE_EQ(m->first_event_time, julian_date(2004, 5, 1, 0, 0, 0.0));
  EXPECT_DOUBLE_EQ(m->next_precip_time, m->event_start_times[3]);
  // Overland flow waits at the pending event, while the weather clock below is due at the run's
  // start.
  EXPECT_DOUBLE_EQ(m->ov_last_time, m->event_start_times[3]);
  EXPECT_DOUBLE_EQ(m->hmet_next_time, t);
}

TEST(StartTime, LongTermStormDrainsWaitForTheEventUnlessTiedToTheGroundwater) {
  for (int tiles : {0, 1}) {
    SCOPED_TRACE(tiles);
    auto m = long_term_model();
    m->storm_sewer_on = 1;
    m->superlink_tiles_on = tiles;
    start_run(*m);
    // Without the tiles the sewer clock stands at event 1, noon on 1 June; with them it stands at
    // the run's current time. Either way the next sewer step is one 30 s interval later.
    const double last = tiles ? m->current_time : m->event_start_times[1];
    EXPECT_DOUBLE_EQ(m->sewer_last_time, last);
    EXPECT_DOUBLE_EQ(m->sewer_next_time, last + 30.0 / 86400.0);
  }
}

TEST(StartTime, LongTermStartDateAfterEveryEventLeavesNoEventPending) {
  auto m = long_term_model();
  m->settings.start_year = 2004;
  m->settings.start_month = 7;
  m->settings.start_day = 1;
  start_run(*m);
  const double t = julian_date(2004, 7, 1, 0, 0, 0.0);
  EXPECT_EQ(global_error.code, 0);
  // One past the last event. The builder sets no date in slot 6, so the rain and overland clocks
  // below have to take the start time instead of an event's.
  EXPECT_EQ(m->start_event, 6);
  EXPECT_EQ(m->events_done, 5);  // every event lies before the start
  EXPECT_DOUBLE_EQ(m->current_time, t);
  EXPECT_DOUBLE_EQ(m->next_precip_time, t);
  EXPECT_DOUBLE_EQ(m->ov_last_time, t);
}

TEST(StartTime, HostEventRunStartsAtTheRequestedEvent) {
  auto m = five_event_model();
  m->zel_on = 1;
  m->zel_event_num_on = 1;
  // Used as the number of the event to start at: event 4 falls on day 2 * 4 - 1 = 7 June.
  m->zel_event_num_mode = 4;
  start_run(*m);
  EXPECT_DOUBLE_EQ(m->current_time, m->event_start_times[4]);
  EXPECT_DOUBLE_EQ(m->next_precip_time, m->event_start_times[4]);
  EXPECT_DOUBLE_EQ(m->ov_next_time, m->event_start_times[4]);
  EXPECT_EQ(std::vector<int>(m->current_date, m->current_date + 5), (std::vector<int>{2004, 6, 7, 12, 0}));
}

TEST(StartTime, UniformRainIsEventOneFromTheStartDate) {
  auto m = uniform_rain_model();
  m->settings.start_year = 2004;
  m->settings.start_month = 7;
  m->settings.start_day = 15;
  m->settings.start_hour = 13;
  m->settings.start_minute = 30;
  start_run(*m);
  const double t = julian_date(2004, 7, 15, 13, 30, 0.0);
  EXPECT_EQ(m->num_periods, 180);
  EXPECT_DOUBLE_EQ(m->first_event_time, t);
  EXPECT_DOUBLE_EQ(m->current_time, t);
  // The builder gives no events, so set_start_time itself fills slot 1 and sets the count to one.
  // That event is already counted as done and active, because the rain falls from the start.
  EXPECT_DOUBLE_EQ(m->event_start_times[1], t);
  EXPECT_EQ(m->num_events, 1);
  EXPECT_EQ(m->events_done, 1);
  EXPECT_EQ(m->precip_state, 1);
  EXPECT_EQ(m->rain_event_active, 1);
  EXPECT_DOUBLE_EQ(m->next_precip_time, t);
  EXPECT_EQ(global_error.code, 0);
}

TEST(StartTime, UniformRainWithoutStartDateFails) {
  auto m = uniform_rain_model();
  std::string out;
  start_run(*m, &out);
  EXPECT_NE(out.find("You did not specify the starting date and time in the\n"
                     "project file.  You must do this for simulations with\n"
                     "uniform precipitation using the START_DATE and START_TIME\n"
                     "cards.  Edit the project file.   Program terminated.\n"),
            std::string::npos)
      << out;
  // The failure comes back through global_error and the printed text; the call still returns, so
  // the test can inspect both.
  EXPECT_EQ(global_error.fatal, 1);
  global_error = error_record{};
}

TEST(StartTime, ProcessClocksFallDueAtTheStart) {
  auto m = five_event_model();
  m->num_events = 1;
  m->gw_on = 1;
  m->gw_timestep = 60.0;
  m->inf_redist_on = 1;
  m->soil_moist_acct = 1;
  m->chan_explicit_on = 1;
  m->sacramento_on = 1;
  start_run(*m);
  const double t = m->current_time;
  EXPECT_DOUBLE_EQ(m->gw_last_time, t);
  // The 60 s groundwater interval is kept although the model steps every 30 s. In the Richards
  // test at the end, the same 60 s is cut to 30.
  EXPECT_DOUBLE_EQ(m->gw_next_time, t + 60.0 / 86400.0);  // soil water is accounted: its own interval
  EXPECT_DOUBLE_EQ(m->gw_step_seconds, 60.0);              // the interval the step advances by
  EXPECT_DOUBLE_EQ(m->gw_step_days, 60.0 / 86400.0);
  EXPECT_DOUBLE_EQ(m->inf_last_time, t);
  EXPECT_DOUBLE_EQ(m->inf_next_time, t + 30.0 / 86400.0);
  EXPECT_DOUBLE_EQ(m->sm_next_time, t + 30.0 / 86400.0);
  EXPECT_DOUBLE_EQ(m->chan_last_time, t);
  EXPECT_DOUBLE_EQ(m->chan_next_time, t + m->dt_days);
  // Due at t itself, unlike the clocks above, which wait one interval.
  EXPECT_DOUBLE_EQ(m->sac_next_time, t);
}

// A channel lake that starts above its minimum level moves water from the
// start: the channel steps at least a minute at a time from the start time.
TEST(StartTime, LakeAboveItsMinimumGivesTheChannelAMinuteFromTheStart) {
  // 101 is above the minimum of 100 and raises the channel step from 30 to 60 s. A level equal to
  // the minimum does not count as above: the step stays at 30 s and the channel waits for event 1.
  for (const double level : {101.0, 100.0}) {
    auto m = long_term_model();
    m->chan_explicit_on = 1;
    m->lakes_on = 1;
    m->num_lakes = 1;
    m->lake_elev = {0.0, level};
    m->minwse = {0.0, 100.0};
    start_run(*m);
    const double t = m->current_time;
    if (level > 100.0) {
      EXPECT_DOUBLE_EQ(m->chan_timestep, 60.0);
      EXPECT_DOUBLE_EQ(m->chan_last_time, t);
      EXPECT_DOUBLE_EQ(m->chan_next_time, t + 60.0 / 86400.0);
    } else {
      EXPECT_DOUBLE_EQ(m->chan_timestep, 30.0);
      EXPECT_DOUBLE_EQ(m->chan_last_time, m->event_start_times[1]);
    }
  }
}

// A channel lake's cells hold that lake's water; the water on an overland
// lake's cell is the surface's until the lake takes it in.
TEST(StartTime, InitialVolumeLeavesChannelLakeCellsOut) {
  auto m = std::make_unique<model>();
  m->num_cells = 3;
  m->grid_size = 10.0;
  m->ov_depth = {0.0, 0.01, 0.02, 0.5};
  sum_initial_volume(*m);
  // Cells count from 1 and each covers 10 * 10 = 100 square metres, so (0.01 + 0.02 + 0.5) * 100 =
  // 53. The repeated calls show that the sum starts afresh each time.
  EXPECT_DOUBLE_EQ(m->initial_surface_volume, 53.0);
  m->overland_lake_map_on = 1;
  m->oland_lake_mask = {0, 0, 0, 2};
  sum_initial_volume(*m);
  EXPECT_DOUBLE_EQ(m->initial_surface_volume, 53.0);
  m->lakes_on = 1;
  m->lake_mask = {0, 1, 0, 0};
  sum_initial_volume(*m);
  // Cell 1 now belongs to a channel lake and takes 0.01 * 100 = 1 out of the 53. Cell 3, on the
  // overland lake, still counts its 50.
  EXPECT_DOUBLE_EQ(m->initial_surface_volume, 52.0);  // with both kinds too
  m->overland_lake_map_on = 0;
  sum_initial_volume(*m);
  EXPECT_DOUBLE_EQ(m->initial_surface_volume, 52.0);
  m->ov_depth.assign(4, 0.0);
  sum_initial_volume(*m);
  EXPECT_EQ(m->initial_surface_volume, 0.0);
}

}  // namespace

namespace {

// The processes' intervals must fall on the model step, or some process
// would never be due: TIMESTEP 7 with ST_TIME_STEP 3 (a 3 s step) is refused.
TEST(StartTime, OverlandIntervalOffTheStepGridIsRefusedBeforeTheStart) {
  auto m = std::make_unique<model>();
  m->settings.timestep = 7;
  m->settings.st_time_step = 3;
  m->settings.outslope = 0.01;
  global_error = error_record{};
  const std::string out = stdout_of([&] { check_time_steps(*m); });
  // The model step comes from ST_TIME_STEP. Steps of 3 s reach 6 and 9 but not 7, so the overland
  // interval would fall between them.
  EXPECT_EQ(m->dt, 3.0);
  EXPECT_NE(out.find("Error: the TIMESTEP interval of 7 seconds is not a whole multiple of the model time step of 3 "
                     "seconds.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.fatal, 1);
  global_error = error_record{};
}

}  // namespace

TEST(StartTime, GroundwaterStepsAtTheShorterInfiltrationIntervalOfRichardsColumns) {
  auto m = five_event_model();
  m->num_events = 1;
  m->gw_on = 1;
  m->gw_timestep = 60.0;
  m->richards_on = 1;
  start_run(*m);
  const double t = m->current_time;
  // The shorter of the 60 s asked for and the 30 s infiltration interval wins, and the step in
  // days and the next due time follow from it.
  EXPECT_DOUBLE_EQ(m->gw_step_seconds, 30.0);
  EXPECT_DOUBLE_EQ(m->gw_step_days, 30.0 / 86400.0);
  EXPECT_DOUBLE_EQ(m->gw_next_time, t + m->gw_step_days);
}
