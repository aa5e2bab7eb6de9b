// The long-term weather step over a run's hours: one record per hour, the
// hourly line, the end of the data, the first record of a run with a start
// date, and the Sacramento demand.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/julian.h"
#include "core/text_format.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/weather/weather_test_support.h"
#include "weather/hmet_reader.h"
#include "weather/weather_steps.h"

namespace {

// `hours` hourly records from 1 March 2005 00:00, 41 F at noon.
std::string weather_file(int hours) {
  std::string text;
  for (int h = 0; h < hours; ++h)
    text += format_text("2005 3 %d %d 29.92 60 3 5 %d 300 400\n", 1 + h / 24, h % 24, h % 24 == 12 ? 41 : 32);
  return text;
}

// A 2 x 2 long-term model reading a TUL weather file, its counting pass made
// and its clocks at the first record, as the start-up leaves them.
struct weather_run {
  temp_dir dir{true};
  std::unique_ptr<model> m = tiny_model(2, 2, 100.0);

  explicit weather_run(int hours) {
    clear_errors();
    model& r = *m;
    r.long_term = 1;
    r.hmet_tul = 1;
    r.hmet_path = "weather.tul";
    const std::size_t n = 5;
    for (auto* a : {&r.pet_rate, &r.et_cell_b, &r.ground_temp, &r.ov_slope_x, &r.ov_slope_y, &r.frozen_ground_index,
                    &r.swe, &r.surf_moisture, &r.elev})
      a->assign(n, 0.0);
    for (auto& map : r.et_param_maps) map.assign(n, 0.0);
    r.hmet_temp_history.set_row_len(24);
    r.hmet_temp_history.push_row(nullptr);
    r.hmet_temp_history.push_row(nullptr);
    write_file("weather.tul", weather_file(hours));
    EXPECT_TRUE(file_open(r.hmet_file, "weather.tul", "r"));
    r.hmet_mode = 1;
    EXPECT_EQ(read_hmet_record(r), 0);
    r.hmet_mode = 2;
    r.hmet_timestep_days = 1.0 / 24.0;
    at(julian_date(2005, 3, 1, 0, 0, 0.0));
    r.hmet_next_time = r.current_time;
    r.hmet_last_time = r.current_time - 1.0 / 24.0;
    r.keep_running = 1;
  }
  ~weather_run() { clear_errors(); }

  void at(double t) {
    m->current_time = t;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0.0;
    calendar_date(t, y, mo, d, h, mi, s);
    m->current_date[0] = y;
    m->current_date[1] = mo;
    m->current_date[2] = d;
    m->current_date[3] = h;
    m->current_date[4] = mi;
  }
  // Steps of 15 minutes until the run ends or `limit` steps have gone.
  std::string run(int limit) {
    return stdout_of([&] {
      for (int k = 0; k < limit && m->keep_running && !global_error.fatal; ++k) {
        hydromet_step(*m);
        at(m->current_time + 15.0 / 1440.0);
      }
    });
  }
};

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(WeatherStep, ReadsOneRecordPerHourAndEndsWithTheData) {
  weather_run w(48);
  const std::string out = w.run(1000);
  EXPECT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(count_of(out, "longterm "), 48) << out;
  EXPECT_NE(out.find("longterm 2005/3/1   0:00 Avg. Soil Moisture:"), std::string::npos) << out;
  EXPECT_NE(out.find("longterm 2005/3/2  23:00 Avg. Soil Moisture:"), std::string::npos) << out;
  EXPECT_EQ(count_of(out, "End of meteorology data reached.  WADRO terminated\n"), 1);
  EXPECT_EQ(w.m->keep_running, 0);
  EXPECT_EQ(w.m->hmet_mode, 50);  // 2 at the first record, one more after each of the 48
  // The noon record of the second day was the last warm one.
  EXPECT_EQ(w.m->hmet_date[2], 2);
  EXPECT_EQ(w.m->hmet_date[3], 23);
}

TEST(WeatherStep, TheLastEventStillRainingFinishesFirst) {
  weather_run w(3);
  w.m->rain_event_active = 1;
  w.m->num_events = 2;
  w.m->events_done = 2;
  const std::string out = w.run(40);
  EXPECT_EQ(out.find("End of meteorology data reached."), std::string::npos) << out;
  EXPECT_EQ(w.m->keep_running, 1);
  EXPECT_DOUBLE_EQ(w.m->hmet_next_time, -10.0);  // no more weather: the end test finishes the event
  EXPECT_EQ(count_of(out, "longterm "), 3);
}

TEST(WeatherStep, ARunWithAStartDateBeginsAtItsOwnHour) {
  weather_run w(48);
  w.m->start_date_given = 1;
  w.at(julian_date(2005, 3, 1, 12, 0, 0.0));
  w.m->hmet_next_time = w.m->current_time;
  const std::string out = w.run(1);
  EXPECT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(w.m->hmet_date[3], 12);  // the record of the start, not the one after it
  EXPECT_NEAR(w.m->air_temp, 5.0, 1e-9);
  EXPECT_NE(out.find("longterm 2005/3/1  12:00"), std::string::npos) << out;
}

TEST(WeatherStep, AStartDateOutsideTheDataStopsTheRun) {
  for (const int day : {5, 1}) {
    SCOPED_TRACE(day);
    weather_run w(24);
    w.m->start_date_given = 1;
    // Day 5 is after the data; 30 minutes past midnight on day 1 is no record's hour.
    w.at(day == 5 ? julian_date(2005, 3, 5, 0, 0, 0.0) : julian_date(2005, 3, 1, 0, 30, 0.0));
    w.m->hmet_next_time = w.m->current_time;
    const std::string out = w.run(1);
    EXPECT_EQ(global_error.fatal, 1);
    // The start is named to the minute: a start between two hourly records is not shown as the hour before it.
    EXPECT_NE(out.find(day == 5 ? "Error: the weather file holds no record at the start of the run (3/5/2005  0:00)"
                                : "Error: the weather file holds no record at the start of the run (3/1/2005  0:30)"),
              std::string::npos)
        << out;
  }
}

TEST(WeatherStep, SacramentoDemandIsTheMeanHourlyPotentialEvapotranspiration) {
  weather_run w(2);
  w.m->sacramento_on = 1;
  w.m->lakes_on = 1;
  w.m->lake_mask.assign(5, 0);
  w.m->lake_mask[4] = 1;  // a channel-lake cell is no land cell
  w.run(1);
  double sum = 0.0;
  for (int i = 1; i <= 3; ++i) sum += w.m->pet_rate[static_cast<std::size_t>(i)] * 3600.0;
  EXPECT_GT(sum, 0.0);
  EXPECT_NEAR(w.m->sac_et_demand, sum / 3.0, 1e-15);
}

}  // namespace
