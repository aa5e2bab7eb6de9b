// The example files of docs/weather_files.md, taken from the page as it
// stands and read by the program's weather and precipitation readers: each
// must be read without error and give the values the page says it gives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_reader.h"
#include "run/model.h"
#include "tests/docs/document_pages.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/weather/weather_test_support.h"
#include "weather/hmet_reader.h"
#include "weather/precip_file.h"
#include "weather/radar.h"

namespace {

constexpr double wdoc_mbar_per_inch = 1013.25 / 29.92;
constexpr double wdoc_f_to_c = 5.0 / 9.0;

const std::map<std::string, std::string>& wdoc_page_files() {
  // The page is read and split once, on the first call; later calls in the same run share this
  // map, so the returned reference stays valid.
  static const std::map<std::string, std::string> files = documents::example_files(documents::read_page("docs/weather_files.md"));
  return files;
}

// The page's file `name`, written into the working folder.
void wdoc_write_file(const std::string& name, const std::string& as = "") {
  const auto& files = wdoc_page_files();
  const auto it = files.find(name);
  // A failed ASSERT returns from this helper only, before the end iterator is dereferenced. The
  // calling test records the failure but runs on, and then meets a file that was not written.
  ASSERT_NE(it, files.end()) << "docs/weather_files.md shows no file " << name;
  write_file(as.empty() ? name : as, it->second);
}

// The 2 x 2 model of the weather reader's tests reading the page's weather
// file `name` in the form `form`.
struct wdoc_weather : hmet_fixture {
  // The base fixture is built first, so the model exists when the body sets its path. The file has
  // to be written before it is opened, and the check is an EXPECT because a constructor cannot use
  // ASSERT's return.
  wdoc_weather(int model::*form, const std::string& name) : hmet_fixture(form) {
    m->hmet_path = name;
    wdoc_write_file(name);
    EXPECT_TRUE(file_open(m->hmet_file, name, "r"));
  }
};

TEST(WeatherFilesDoc, StationLinesRepairAsThePageSays) {
  wdoc_weather w(&model::hmet_tul, "weather.tul");
  // The counting pass comes before the first next(). It gives 0 on success, while the value next()
  // gives depends on the form: 11 here, 1 for the grid list and the element header file, 0 for the
  // element-per-day file.
  ASSERT_EQ(w.count(), 0) << w.out;
  EXPECT_EQ(w.m->hmet_line_count, 3);
  ASSERT_EQ(w.next(), 11);
  // 29.80 inches x 33.8653 = 1009.19 mbar.
  EXPECT_NEAR(w.m->hmet_pressure, 29.80 * wdoc_mbar_per_inch, 1e-9);
  EXPECT_NEAR(w.m->air_temp, 5.0, 1e-12);  // 41 F
  EXPECT_DOUBLE_EQ(w.m->hmet_diffuse_rad, 700.0 - 450.0);
  ASSERT_EQ(w.next(), 11);
  EXPECT_DOUBLE_EQ(w.m->hmet_rh, 0.0);  // 13:00 of a day the file does not hold
  ASSERT_EQ(w.next(), 11);
  EXPECT_EQ(w.date(), (std::vector<int>{2005, 3, 20, 14}));
  EXPECT_NEAR(w.m->hmet_pressure, 29.78 * wdoc_mbar_per_inch, 1e-9);  // the last valid values
  EXPECT_DOUBLE_EQ(w.m->hmet_cloud, 0.4);
  // 8 knots x 0.514444 = 4.1156 m/s.
  EXPECT_NEAR(w.m->hmet_wind, 8 * 0.514444, 1e-12);
  EXPECT_DOUBLE_EQ(w.m->hmet_rh, 55.0);
  EXPECT_NEAR(w.m->air_temp, (45 - 32) * wdoc_f_to_c, 1e-12);
  EXPECT_DOUBLE_EQ(w.m->hmet_direct_rad, 0.0);  // 14:00 the day before
  EXPECT_EQ(w.m->hmet_missing_count, 1 + 5);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(WeatherFilesDoc, WeatherGridsGiveEachCellItsTemperature) {
  wdoc_weather w(&model::hmet_ascii, "weather.lst");
  wdoc_write_file("2005032012_Temp.asc");
  ASSERT_EQ(w.count(), 0) << w.out;
  EXPECT_EQ(w.m->hmet_line_count, 2);
  ASSERT_EQ(w.next(), 1) << w.out;
  // Only the temperature grid was written, so the cloud grid cannot be opened. That is reported on
  // stdout but is not fatal: next() still gives 1 and the temperatures are still read.
  EXPECT_NE(w.out.find("ERROR!!! CANNOT OPEN Cloud FILE"), std::string::npos) << w.out;
  const checked_array<double>& t = w.m->hmet_grids[hmet_temperature_grid];
  EXPECT_NEAR(t[1], 5.0, 1e-12);
  EXPECT_NEAR(t[2], (43 - 32) * wdoc_f_to_c, 1e-12);
  EXPECT_NEAR(t[3], (39 - 32) * wdoc_f_to_c, 1e-12);
  // The missing value must come through unchanged; putting it through the Fahrenheit conversion
  // would make it look like a real temperature.
  EXPECT_DOUBLE_EQ(t[4], hmet_missing_value);
  // 5.0 is the first cell's value and also the mean of the three valid cells, (5 + 6.1111 +
  // 3.8889) / 3. In either case the missing fourth cell stays out of it.
  EXPECT_NEAR(w.m->air_temp, 5.0, 1e-12);
  EXPECT_DOUBLE_EQ(w.m->hmet_grids[hmet_wind_grid][1], 3.0);  // no wind grid
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(WeatherFilesDoc, ElementPerDayFileFillsTheHoursBetweenItsGroups) {
  wdoc_weather w(&model::hmet_surfaways, "weather.sfa");
  ASSERT_EQ(w.count(), 0) << w.out;
  EXPECT_EQ(w.m->hmet_line_count, 24);
  // Each read overwrites the model's single values, so the hours are kept here to be compared with
  // one another after the loop.
  std::vector<double> temp(24);
  std::vector<double> rh(24);
  std::vector<double> wind(24);
  for (int hour = 0; hour < 24; ++hour) {
    ASSERT_EQ(w.next(), 0) << w.out;
    ASSERT_EQ(w.date(), (std::vector<int>{2005, 3, 20, hour}));
    temp[hour] = w.m->air_temp;
    rh[hour] = w.m->hmet_rh;
    wind[hour] = w.m->hmet_wind;
    if (hour == 12) {
      EXPECT_NEAR(w.m->hmet_pressure, 29.790 * 33.86530748663101, 1e-9);
      EXPECT_DOUBLE_EQ(w.m->hmet_cloud, 0.7);
      EXPECT_NEAR(w.m->hmet_wind, 12 * 0.514444, 1e-12);
      EXPECT_DOUBLE_EQ(w.m->hmet_diffuse_rad, 700.0 - 450.0);
    }
  }
  EXPECT_NEAR(temp[0], (28 - 32) * wdoc_f_to_c, 1e-12);
  // Exact equality shows that hour 0's -2.2222 C is carried forward, not interpolated towards a
  // later group.
  EXPECT_DOUBLE_EQ(temp[5], temp[0]);
  EXPECT_NEAR(temp[12], 5.0, 1e-12);
  EXPECT_DOUBLE_EQ(rh[18], 60.0);  // missing at 18:00: the hour before
  EXPECT_DOUBLE_EQ(wind[18], wind[12]);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(WeatherFilesDoc, ElementHeaderFileReadsItsStationAndHours) {
  wdoc_weather w(&model::hmet_samson, "weather.sam");
  ASSERT_EQ(w.count(), 0) << w.out;
  EXPECT_EQ(w.m->hmet_line_count, 2);
  EXPECT_EQ(w.m->hmet_station, "HILLSLOPE");
  EXPECT_DOUBLE_EQ(w.m->hmet_station_latitude, 42.0);
  EXPECT_DOUBLE_EQ(w.m->hmet_station_longitude, 76.0);
  ASSERT_EQ(w.next(), 1) << w.out;
  EXPECT_EQ(w.date(), (std::vector<int>{1990, 3, 20, 12}));
  EXPECT_DOUBLE_EQ(w.m->air_temp, 5.0);
  EXPECT_DOUBLE_EQ(w.m->hmet_pressure, 1009.0);
  EXPECT_DOUBLE_EQ(w.m->hmet_diffuse_rad, 700.0 - 450.0);
  ASSERT_EQ(w.next(), 1) << w.out;
  EXPECT_DOUBLE_EQ(w.m->hmet_pressure, 1009.0);  // the last valid values
  EXPECT_DOUBLE_EQ(w.m->hmet_cloud, 0.3);
  EXPECT_DOUBLE_EQ(w.m->hmet_rh, 60.0);
  EXPECT_DOUBLE_EQ(w.m->hmet_wind, 3.1);
  EXPECT_EQ(w.m->hmet_missing_count, 7);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(WeatherFilesDoc, UpperGageGivesTheLapseRate) {
  wdoc_weather w(&model::hmet_tul, "weather.tul");
  wdoc_write_file("upper.tmp");
  w.m->orogvar_hmet = 1;
  w.m->hmet_orog_gages = 1;
  w.m->hmet_orog_gages_file = "upper.tmp";
  // The elevations of the page's second header line; the event scan reads
  // the three header lines before the counting pass.
  w.m->orog_station_elev = 300.0;
  w.m->orog_upper_gage_elev = 850.0;
  // Cells count from 1, so the first entry is a filler. Cell 2 alone lies at the upper gage's
  // elevation; the others lie at the station's.
  w.m->elev = {0.0, 300.0, 850.0, 300.0, 300.0};
  ASSERT_TRUE(file_open(w.m->orog_temp_file, "upper.tmp", "r"));
  std::string line;
  for (int k = 0; k < 3; ++k) read_input_line(line, w.m->orog_temp_file);
  ASSERT_EQ(w.count(), 0) << w.out;  // its hours are the weather file's
  ASSERT_EQ(w.next(), 11) << w.out;
  // The gages are 850 - 300 = 550 m apart, so the rate is per kilometre: -2.8 / 0.55 = -5.0909 C.
  EXPECT_NEAR(w.m->orog_lapse_rate, (2.2 - 5.0) / 0.55, 1e-9);
  // Cell 2 is 0.55 km above the station: 5.0 - 5.0909 x 0.55 = 2.2, the upper gage's own reading.
  EXPECT_NEAR(w.m->hmet_grids[hmet_temperature_grid][2], 2.2, 1e-9);
  ASSERT_EQ(w.next(), 11) << w.out;  // no upper temperature: the rate stays
  EXPECT_NEAR(w.m->orog_lapse_rate, (2.2 - 5.0) / 0.55, 1e-9);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(WeatherFilesDoc, GageEventGivesTheDepthsThePageAddsUp) {
  temp_dir dir(true);
  // The error record is global to the test program; clearing it keeps an earlier test's error out
  // of the fatal check at the end.
  global_error = error_record{};
  wdoc_write_file("storm.gag");
  file_object f;
  ASSERT_TRUE(file_open(f, "storm.gag", "r"));
  precip_event_block ev;
  radar_grid radar;
  std::string out;
  int result = 0;
  out = stdout_of([&] { result = read_precip_event(f, ev, nullptr, radar); });
  ASSERT_EQ(result, 1) << out;
  EXPECT_EQ(ev.num_gages, 2);
  EXPECT_EQ(ev.num_periods, 5);
  EXPECT_EQ(ev.precip_gages, 1);
  EXPECT_DOUBLE_EQ(ev.gage_x[2], 330.0);
  EXPECT_DOUBLE_EQ(ev.gage_y[2], 60.0);
  for (int g = 1; g <= 2; ++g) {
    double total = 0.0;
    // The sum starts at the second period: five period dates bound four intervals, and the first
    // date only opens the event.
    for (int k = 2; k <= 5; ++k) total += ev.gage_data[g][k];
    EXPECT_DOUBLE_EQ(total, 5.5) << "gage " << g;
  }
  EXPECT_EQ(ev.period_dates[5].hour, 15);
  EXPECT_TRUE(report_event_values(ev));
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(WeatherFilesDoc, RadarEventNamesItsGridsInInchesPerHour) {
  temp_dir dir(true);
  global_error = error_record{};
  wdoc_write_file("radar.gag");
  // The page shows one of the three grids; the others are alike.
  for (const char* name : {"radar_1400.asc", "radar_1430.asc", "radar_1500.asc"})
    wdoc_write_file("radar_1430.asc", name);
  file_object f;
  ASSERT_TRUE(file_open(f, "radar.gag", "r"));
  precip_event_block ev;
  radar_grid radar;
  std::vector<std::string> names;
  std::string out;
  int result = 0;
  out = stdout_of([&] { result = read_precip_event(f, ev, &names, radar); });
  ASSERT_EQ(result, 1) << out;
  EXPECT_EQ(ev.precip_data_type, 2);
  // The size is asserted before names[1] is read. This list counts from 0, unlike the gage arrays,
  // so names[1] is the second grid.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[1], "radar_1430.asc");
  // The grid's dimensions are already set by reading the event, before read_radar_grid is called
  // below.
  EXPECT_EQ(radar.ncols, 3);
  EXPECT_EQ(radar.nrows, 2);
  out = stdout_of([&] { result = read_radar_grid("radar_1430.asc", radar, 0); });
  // Success is 0 for this reader but 1 for read_precip_event.
  ASSERT_EQ(result, 0) << out;
  // Inches per hour become mm per hour: 0.10 x 25.4 = 2.54, and 0.40 x 25.4 = 10.16 below.
  EXPECT_NEAR(radar.values[0], 0.10 * 25.4, 1e-12);
  EXPECT_NEAR(radar.values[2], 0.40 * 25.4, 1e-12);
  EXPECT_DOUBLE_EQ(radar.values[3], 0.0);
  // A cell without data counts as no rain, so its marker never enters the rainfall as a rate.
  EXPECT_DOUBLE_EQ(radar.values[4], 0.0);  // NODATA_value
  EXPECT_EQ(global_error.fatal, 0);
}

}  // namespace
