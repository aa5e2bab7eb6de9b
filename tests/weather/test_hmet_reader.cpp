/*
 * Checks the counting and reading of weather files in four forms: hourly text, hourly ASCII grids,
 * daily-element station lines and SAMSON station lines. A test writes a small file through its
 * fixture, then usually calls count(), which finds the extent and rewinds, and next(), which puts
 * one hour into the model. A good hour answers 11 for the text form, 1 for grids and SAMSON and 0
 * for the daily form; the end of the data or a refused line answers -1. Messages are looked up in
 * f.out, which holds those of the latest call, and a stopped run shows as global_error.fatal equal
 * to 1.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/weather/weather_test_support.h"
#include "weather/hmet_reader.h"

namespace {

// Millibars in one inch of mercury, from the standard atmosphere in both units, about 33.8653. A
// pressure of 30.00 inches is therefore expected as about 1015.96 mbar.
constexpr double mbar_per_inch = 1013.25 / 29.92;

// A plain substring search: the part may stand anywhere, so the order of messages and any other
// text around them go unchecked.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// --- Hourly text form ------------------------------------------------------

TEST(HmetText, RecordGivesTheWeatherInModelUnits) {
  hmet_fixture f;
  // The line ends in a carriage return and a line feed, and the last field must still read as 800.
  f.weather("2008 5 1 13 29.92 50 5 10 77 500 800\r\n");
  EXPECT_EQ(f.count(), 0);
  EXPECT_EQ(f.next(), 11);
  EXPECT_NEAR(f.m->hmet_pressure, 1013.25, 1e-9);
  EXPECT_DOUBLE_EQ(f.m->hmet_rh, 50.0);
  // Cover is given in tenths, so 5 becomes 0.5.
  EXPECT_DOUBLE_EQ(f.m->hmet_cloud, 0.5);
  // Wind is given in knots: 10 x 0.514444 = 5.14444 m/s.
  EXPECT_NEAR(f.m->hmet_wind, 5.14444, 1e-9);
  // 77 F is (77 - 32) x 5 / 9 = 25 C.
  EXPECT_NEAR(f.m->air_temp, 25.0, 1e-12);
  EXPECT_DOUBLE_EQ(f.m->hmet_direct_rad, 500.0);
  // The file gives direct and global radiation; the diffuse part is the difference, 800 - 500 =
  // 300.
  EXPECT_DOUBLE_EQ(f.m->hmet_diffuse_rad, 300.0);
  EXPECT_EQ(f.date(), (std::vector<int>{2008, 5, 1, 13}));
  EXPECT_NEAR(f.m->hmet_temp_history[1][1], 25.0, 1e-12);
  EXPECT_EQ(f.next(), -1);  // end of the data
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(HmetText, CountingPassFindsTheExtentAndRewinds) {
  hmet_fixture f;
  // The blank line between the records is not counted, and hour 24 is accepted as the hour between
  // 23:00 and 1:00 of the next day. The temperatures 77, 68 and 59 F are 25, 20 and 15 C, so the
  // history columns can be told apart.
  f.weather("2008 5 1 23 29.92 50 5 10 77 0 0\n\n2008 5 1 24 29.92 50 5 10 68 0 0\n2008 5 2 1 29.92 50 5 10 59 0 0\n");
  EXPECT_EQ(f.count(), 0);
  EXPECT_TRUE(has(f.out, "End of hmet_TUL file encountered after 3 lines\n")) << f.out;
  EXPECT_EQ(f.m->hmet_line_count, 3);
  EXPECT_EQ((std::vector<int>(f.m->hmet_start_date, f.m->hmet_start_date + 4)), (std::vector<int>{2008, 5, 1, 23}));
  // After counting, the model's date is that of the last record, while the start date keeps the
  // first.
  EXPECT_EQ(f.date(), (std::vector<int>{2008, 5, 2, 1}));
  // Reading starts again at the first record; the history takes the newest
  // temperature in column 1.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(f.next(), 11);
  EXPECT_NEAR(f.m->hmet_temp_history[1][1], 15.0, 1e-12);
  EXPECT_NEAR(f.m->hmet_temp_history[1][2], 20.0, 1e-12);
  EXPECT_NEAR(f.m->hmet_temp_history[1][3], 25.0, 1e-12);
}

TEST(HmetText, MissingValuesRepeatTheLastValueOrYesterdaysHour) {
  hmet_fixture f;
  // The hours between 13:00 and 12:00 the next day touch neither the
  // tables of 13:00 nor the last values that the last record takes.
  std::string text = "2008 5 1 13 29.92 50 5 10 77 500 800\n";
  // k counts hours from midnight of May 1, so k = 24 gives day 2, hour 0 and k = 35 gives day 2,
  // hour 11. These 22 lines carry values unlike those of 13:00, so a value taken from the wrong
  // hour would show.
  for (int k = 14; k < 36; ++k) text += format_text("2008 5 %d %d 29.50 40 2 8 60 0 0\n", 1 + k / 24, k % 24);
  text += "2008 5 2 12 30.00 60 6 12 70 400 700\n";
  // Here 999 marks five values as missing and 99999 the global radiation, which makes the six
  // counted below. The direct radiation of 300 is real and must be kept.
  text += "2008 5 2 13 999 999 999 999 999 300 99999\n";
  f.weather(text);
  EXPECT_EQ(f.count(), 0) << f.out;
  // One record at 13:00, 22 filler hours, then 12:00 and 13:00 of the second day make 25.
  for (int k = 0; k < 25; ++k) EXPECT_EQ(f.next(), 11);
  EXPECT_NEAR(f.m->hmet_pressure, 30.0 * mbar_per_inch, 1e-9);  // the last pressure
  EXPECT_DOUBLE_EQ(f.m->hmet_cloud, 0.6);                          // the last cover
  EXPECT_NEAR(f.m->hmet_wind, 12 * 0.514444, 1e-12);               // the last wind
  EXPECT_DOUBLE_EQ(f.m->hmet_rh, 50.0);                            // 13:00 of the day before
  EXPECT_NEAR(f.m->air_temp, 25.0, 1e-12);                         // 13:00 of the day before
  EXPECT_DOUBLE_EQ(f.m->hmet_diffuse_rad, 800.0 - 300.0);          // global of 13:00 the day before
  EXPECT_EQ(f.m->hmet_missing_count, 6);
}

// Lines the reader refuses: the message names the line and the field, the
// run stops (4000) and the pass answers -1.
TEST(HmetText, BadLinesStopNamingLineAndField) {
  struct bad_case {
    const char* what;
    bool counting;
    const char* text;
    const char* message;
  };
  const bad_case cases[] = {
      {"ten fields", true, "2008 5 1 13 29.92 50 5 10 77 500 800\n2008 5 1 14 29.92 50 5 10 77 500\n",
       "Error: Problem encountered in hmet_TUL file, line 2, near parameter 11\n\n"},
      {"a word for the humidity", true, "2008 5 1 13 29.92 fifty 5 10 77 500 800\n", "line 1, near parameter 6\n"},
      {"month 13", true, "2008 13 1 13 29.92 50 5 10 77 500 800\n", "line 1, near parameter 2\n"},
      {"unreadable in reading mode", false, "2008 5 1 13 29.92 50 5 10 77 500 800x\n", "line 1, near parameter 11\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    hmet_fixture f;
    f.weather(c.text);
    // The reading case calls next() without a counting pass before it, so the refusal must come
    // from the reading mode itself.
    const int result = c.counting ? f.count() : f.next();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(has(f.out, c.message)) << f.out;
    // The refusal also prints the expected column order, to help the user repair the line.
    EXPECT_TRUE(has(f.out, "Yr  Mo  Day Hr  Press. RelHumidity SkyCover WindSpeed Temp DirectRad GlobalRad\n"));
    EXPECT_EQ(global_error.fatal, 1);
  }
}

TEST(HmetText, FileWithoutRecordsStopsTheCountingPass) {
  hmet_fixture f;
  // Blank lines are skipped, so the file has lines but no record. That is a refusal, not a count
  // of zero.
  f.weather("\n  \n");
  EXPECT_EQ(f.count(), -1);
  EXPECT_TRUE(has(f.out, "The hydrometeorology file weather.dat holds no weather record")) << f.out;
  EXPECT_EQ(global_error.fatal, 1);
}

// The event scan stops the run on the counting pass's refusals.
TEST(HmetText, EventScanStopsOnARefusedWeatherFile) {
  hmet_fixture f;
  f.weather("2008 5 1 13 29.92 50 5 10 77 500\n");
  // The scan runs the counting pass itself, so no count() comes first; the test shows that its -1
  // reaches the caller as a fatal error.
  f.out = stdout_of([&] { scan_precip_events(*f.m); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_TRUE(has(f.out, "near parameter 11")) << f.out;
}

// --- Hourly ASCII grids ----------------------------------------------------

// A grid of 2 x 2 cells of 100 m over the model, values row by row from
// the north.
std::string grid(const std::vector<double>& values, double xll = 0.0, int nodata = -9999, int cols = 2) {
  // The header always announces two rows, so a complete grid needs 2 x cols values.
  std::string text = "ncols " + std::to_string(cols) + "\nnrows 2\nxllcorner " + std::to_string(xll) +
                     "\nyllcorner 0\ncellsize 100\nNODATA_value " + std::to_string(nodata) + "\n";
  // A value ends its row when its index modulo cols is cols - 1: with two columns, indices 1 and 3
  // are followed by a newline and 0 and 2 by a space.
  for (std::size_t k = 0; k < values.size(); ++k) text += format_text("%g%s", values[k], (static_cast<int>(k % static_cast<std::size_t>(cols)) == cols - 1) ? "\n" : " ");
  return text;
}

struct ascii_fixture : hmet_fixture {
  // The pointer to member chooses the grid form of the weather file. In this form the file lists
  // dates as YYYYMMDDHH, and the values lie in separate grid files named by date and suffix.
  explicit ascii_fixture(const std::string& dates) : hmet_fixture(&model::hmet_ascii) {
    weather(dates);
  }
};

TEST(HmetAscii, TwoHoursOfGridsGiveEachCellItsWeather) {
  ascii_fixture f("2008050113\n2008050114\n");
  // The eight grids of an hour, one per suffix. Cloud, humidity, temperature and wind differ from
  // cell to cell so that a swapped row or column would be noticed; the others are uniform.
  const std::pair<const char*, std::vector<double>> hour1[] = {
      {"_Clod.asc", {1, 2, 3, 4}},       {"_Prcp.asc", {0, 0, 0, 0}},     {"_Pres.asc", {29.92, 29.92, 29.92, 29.92}},
      {"_RlHm.asc", {50, 60, 70, 80}},   {"_Temp.asc", {32, 41, 50, 59}}, {"_Drad.asc", {100, 100, 100, 100}},
      {"_Grad.asc", {300, 300, 300, 300}}, {"_WndS.asc", {1, 2, 3, 4}}};
  for (const auto& [suffix, values] : hour1) write_file(std::string("2008050113") + suffix, grid(values));
  for (const auto& [suffix, values] : hour1) {
    std::vector<double> next = values;
    // Hour 2 is hour 1 plus one in every value, so values left over from the first hour cannot
    // pass: the wind of cell 4 goes from 4 to 5.
    for (double& v : next) v += 1.0;
    write_file(std::string("2008050114") + suffix, grid(next));
  }
  EXPECT_EQ(f.count(), 0);
  EXPECT_TRUE(has(f.out, "End of hmet_ASCII file encountered after 2 lines\n")) << f.out;
  EXPECT_EQ(f.next(), 1);
  EXPECT_TRUE(has(f.out, "Filling Cloud Array\n")) << f.out;
  EXPECT_TRUE(has(f.out, "Filling Wind Speed Array\n"));
  EXPECT_FALSE(has(f.out, "ERROR"));
  EXPECT_EQ(f.date(), (std::vector<int>{2008, 5, 1, 13}));
  // Cell k takes grid value k (both grids lie exactly over the model).
  for (int i = 1; i <= 4; ++i) {
    EXPECT_DOUBLE_EQ(f.cell(hmet_cloud_grid, i), i / 10.0);
    EXPECT_NEAR(f.cell(hmet_pressure_grid, i), 1013.25, 1e-9);
    EXPECT_DOUBLE_EQ(f.cell(hmet_rh_grid, i), 40.0 + 10 * i);
    // The grid holds Fahrenheit: 32, 41, 50 and 59 F are 0, 5, 10 and 15 C. Their mean, 7.5,
    // becomes the model's single air temperature.
    EXPECT_NEAR(f.cell(hmet_temperature_grid, i), 5.0 * (i - 1), 1e-12);
    EXPECT_DOUBLE_EQ(f.cell(hmet_wind_grid, i), i);
  }
  EXPECT_NEAR(f.m->air_temp, 7.5, 1e-12);
  EXPECT_EQ(f.next(), 1);
  EXPECT_FALSE(has(f.out, "Filling"));  // first record only
  EXPECT_EQ(f.date(), (std::vector<int>{2008, 5, 1, 14}));
  EXPECT_DOUBLE_EQ(f.cell(hmet_wind_grid, 4), 5.0);
  // The mean of 33, 42, 51 and 60 F is 46.5 F, which is 14.5 degrees above freezing before the
  // factor 5/9.
  EXPECT_NEAR(f.m->air_temp, 14.5 * 5.0 / 9.0, 1e-12);
  EXPECT_EQ(f.next(), -1);
}

TEST(HmetAscii, MissingGridsAndMissingValues) {
  ascii_fixture f("2008050113\n2008050114\n");
  // Hour 1: temperature only, one cell without a value; hour 2: no cell
  // has a temperature.
  write_file("2008050113_Temp.asc", grid({-9999, 41, 50, 59}));
  // The marker for a cell without a value is the one named in the grid's own header. Here it is
  // -1, which would otherwise pass as an ordinary Fahrenheit temperature.
  write_file("2008050114_Temp.asc", grid({-1, -1, -1, -1}, 0.0, -1));
  f.count();
  // A starting value away from the expected mean, so that the 10.0 below can only come from the
  // grid of hour 1.
  f.m->air_temp = 3.0;
  EXPECT_EQ(f.next(), 1);
  EXPECT_TRUE(has(f.out, "ERROR!!! CANNOT OPEN Cloud FILE\n")) << f.out;
  EXPECT_TRUE(has(f.out, "ERROR!!! CANNOT OPEN Wind Speed FILE\n"));
  EXPECT_TRUE(has(f.out, "NO WIND VALUE READ, using 3.000000 \n"));
  EXPECT_FALSE(has(f.out, "Counts DO NOT MATCH"));
  for (int i = 1; i <= 4; ++i) {
    EXPECT_DOUBLE_EQ(f.cell(hmet_wind_grid, i), 3.0);
    EXPECT_DOUBLE_EQ(f.cell(hmet_cloud_grid, i), hmet_missing_value);
  }
  // The missing value is found before the conversion: the mean is over the
  // three cells that have one.
  EXPECT_DOUBLE_EQ(f.cell(hmet_temperature_grid, 1), hmet_missing_value);
  // 41, 50 and 59 F are 5, 10 and 15 C, with mean 10.
  EXPECT_NEAR(f.m->air_temp, 10.0, 1e-12);
  EXPECT_EQ(f.next(), 1);
  // Hour 2 lacks the same grids as hour 1, but the complaint about files that cannot be opened is
  // made for the first record only.
  EXPECT_FALSE(has(f.out, "CANNOT OPEN"));
  EXPECT_NEAR(f.m->air_temp, 10.0, 1e-12);  // none valid: unchanged
  EXPECT_DOUBLE_EQ(f.cell(hmet_temperature_grid, 2), hmet_missing_value);
}

// A model cell west of the grid takes the grid's first column; the warning
// comes when the two centres are more than 1.3 grid cells apart.
TEST(HmetAscii, CellWestOfTheGridTakesTheFirstColumn) {
  struct west_case {
    double xll;
    bool warned;
  };
  // The first model column has its centre at x = 50. With the grid starting at 60 its first centre
  // is 110, 0.6 grid cells away, so there is no warning; starting at 150 it is 200, 1.5 cells
  // away, which is over the limit.
  for (const west_case c : {west_case{60.0, false}, west_case{150.0, true}}) {
    SCOPED_TRACE(c.xll);
    ascii_fixture f("2008050113\n");
    // The columns hold 32 and 50 F, so 0 C in cells 1 and 3 proves that the first column was
    // taken.
    write_file("2008050113_Temp.asc", grid({32, 50, 32, 50}, c.xll));
    f.count();
    EXPECT_EQ(f.next(), 1);
    EXPECT_NEAR(f.cell(hmet_temperature_grid, 1), 0.0, 1e-12);
    EXPECT_NEAR(f.cell(hmet_temperature_grid, 3), 0.0, 1e-12);
    EXPECT_EQ(has(f.out, "\nERROR!! in the conversion of X coordinates in the ASCII HMET"), c.warned) << f.out;
    EXPECT_FALSE(has(f.out, "Y coordinates"));
  }
}

// A model cell east of a one-column grid takes that (last) column of its row.
TEST(HmetAscii, CellEastOfTheGridTakesTheLastColumn) {
  ascii_fixture f("2008050113\n");
  write_file("2008050113_Temp.asc", grid({32, 50}, 0.0, -9999, 1));
  f.count();
  EXPECT_EQ(f.next(), 1);
  // Cells 1 and 2 share the north row's 32 F and cells 3 and 4 the south row's 50 F. The eastern
  // cells lie 100 m, one grid cell, from the column's centre, which is within 1.3, so no warning
  // is expected.
  const double expected[] = {0.0, 0.0, 10.0, 10.0};
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(f.cell(hmet_temperature_grid, i), expected[i - 1], 1e-12) << i;
  EXPECT_FALSE(has(f.out, "coordinates")) << f.out;
}

TEST(HmetAscii, BadDatesAndGrids) {
  struct bad_case {
    const char* what;
    bool counting;
    const char* dates;
    // Null when the case concerns the date list alone; then no grid file is written.
    const char* grid_text;
    const char* message;
  };
  const bad_case cases[] = {
      {"letter in the date", true, "2008050113\n2008o50113\n", nullptr,
       "Error: Problem encountered in hmet_ASCII file, line 2 \n\n"},
      {"hour 25", true, "2008050125\n", nullptr, "hmet_ASCII file, line 1 \n"},
      {"no date", true, "\n", nullptr, "holds no weather record"},
      {"grid cut short", false, "2008050113\n",
       "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n1 2\n3    \n",
       "ends after 3 of its 2 rows x 2 columns of values"},
      {"word in a grid", false, "2008050113\n",
       "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n1 2\n3 x\n",
       "holds \"x\" at row 2, column 2"},
      {"a temperature below absolute zero in a grid", false, "2008050113\n",
       "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n1 2\n3 -500\n",
       "holds -500 at row 2, column 2; an air temperature lies above absolute zero"},
      {"an hour out of order", true, "2008050113\n2008050112\n", nullptr,
       "weather file weather.dat (card HMET_ASCII), line 2: the record of 2008-05-01 12:00 comes before the record "
       "of line 1"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    ascii_fixture f(c.dates);
    if (c.grid_text != nullptr) write_file("2008050113_Temp.asc", c.grid_text);
    // The comma expression runs the counting pass first and keeps the answer of next(), so the
    // grid cases are judged by the reading pass.
    const int result = c.counting ? f.count() : (f.count(), f.next());
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(has(f.out, c.message)) << f.out;
    EXPECT_EQ(global_error.fatal, 1);
  }
}

// --- Temperatures by elevation ----------------------------------------------

TEST(HmetElevation, LapseRateGivesEachCellItsTemperature) {
  hmet_fixture f;
  f.weather("2008 5 1 13 29.92 50 5 10 77 0 0\n");
  f.m->orogvar_hmet = 1;
  f.m->orog_lapse_rate = -6.5;
  // Index 0 is unused because cells are numbered from 1. The four elevations average (100 + 1100 +
  // 300 + 500) / 4 = 500 m.
  f.m->elev = {0.0, 100.0, 1100.0, 300.0, 500.0};
  // The gage elevation of the card, then the mean of the cells (500 m) when
  // the card gives none.
  for (double gage : {100.0, 0.0}) {
    SCOPED_TRACE(gage);
    f.m->orog_gage_elev = gage;
    // The second round reads the same single record again, so the file must be back at its start
    // before counting.
    std::rewind(f.m->hmet_file.file);
    EXPECT_EQ(f.count(), 0);
    EXPECT_DOUBLE_EQ(f.m->default_gage_elev, 500.0);
    EXPECT_EQ(f.next(), 11);
    const double base = gage > 0.0 ? gage : 500.0;
    // The lapse rate is in degrees per 1000 m from the gage's elevation. Cell 2 at 1100 m gets 25
    // - 6.5 x 1.0 = 18.5 C from a gage at 100 m, and 25 - 6.5 x 0.6 = 21.1 C from one at 500 m.
    for (int i = 1; i <= 4; ++i)
      EXPECT_NEAR(f.cell(hmet_temperature_grid, i), 25.0 - 6.5 * (f.m->elev[i] - base) / 1000.0, 1e-12);
  }
  EXPECT_NEAR(f.cell(hmet_temperature_grid, 2) - f.cell(hmet_temperature_grid, 1), -6.5, 1e-12);
}

TEST(HmetElevation, UpperGageSetsTheLapseRate) {
  hmet_fixture f;
  f.weather("2008 5 1 13 29.92 50 5 10 77 0 0\n2008 5 1 14 29.92 50 5 10 77 0 0\n");
  f.m->orogvar_hmet = 1;
  f.m->hmet_orog_gages = 1;
  f.m->orog_station_elev = 100.0;
  f.m->orog_upper_gage_elev = 1100.0;
  // A rate that the first hour must replace; if it stayed, cell 3 would get 20 C instead of 19.
  f.m->orog_lapse_rate = -5.0;
  f.m->elev = {0.0, 100.0, 600.0, 1100.0, 2100.0};
  // The counting pass checks the hours of an open orographic file; this
  // one, opened after it, shows the reading mode's messages.
  f.count();
  // The second temperature line is for 15:00 while the weather record is for 14:00, and its value
  // is the missing marker, so one line provokes both messages.
  write_file("orog.dat", "header\nstation 100 upper 1100\nyr mo dy hr temp\n2008 5 1 13 19.0\n2008 5 1 15 -999\n");
  ASSERT_TRUE(file_open(f.m->orog_temp_file, "orog.dat", "r"));
  std::string line;
  // Reading starts at the first temperature line, so the three heading lines must be consumed
  // here; otherwise next() would meet a heading.
  for (int k = 0; k < 3; ++k) read_input_line(line, f.m->orog_temp_file);  // the event scan reads the header
  EXPECT_EQ(f.next(), 11);
  EXPECT_FALSE(has(f.out, "Have an Issue")) << f.out;
  // From 25 C at 100 m to 19 C at 1100 m is -6 degrees per 1000 m. Cell 4 at 2100 m, above the
  // upper gage, is extrapolated with the same rate: 25 - 12 = 13 C.
  EXPECT_NEAR(f.m->orog_lapse_rate, -6.0, 1e-12);
  EXPECT_NEAR(f.cell(hmet_temperature_grid, 3), 19.0, 1e-12);
  EXPECT_NEAR(f.cell(hmet_temperature_grid, 4), 13.0, 1e-12);
  EXPECT_NEAR(f.m->hmet_temp_history[2][1], 19.0, 1e-12);
  // An hour off, and no temperature: both messages; the lapse rate of the
  // hour before stays.
  EXPECT_EQ(f.next(), 11);
  EXPECT_TRUE(has(f.out, "\nHave an Issue with the correct time using the Orographic Temperature File")) << f.out;
  EXPECT_TRUE(has(f.out, "\nHave an Issue with the Orographic Temperature!!!"));
  EXPECT_NEAR(f.m->orog_lapse_rate, -6.0, 1e-12);
  EXPECT_NEAR(f.cell(hmet_temperature_grid, 4), 13.0, 1e-12);
  // Row 2 of the history belongs to the upper gage. The bad hour still shifts it, repeating 19.0
  // in column 1 and moving the earlier one to column 2.
  EXPECT_NEAR(f.m->hmet_temp_history[2][1], 19.0, 1e-12);
  EXPECT_NEAR(f.m->hmet_temp_history[2][2], 19.0, 1e-12);
  EXPECT_EQ(global_error.fatal, 0);
}

// --- Daily-element station form ---------------------------------------------

// One element line of a day: identification part in fixed columns, then
// {HHMM, value} groups.
std::string daily(const char* code, int day, const std::vector<std::pair<int, int>>& groups, int month = 1) {
  // The identification part is 30 characters and ends with the number of groups in three digits.
  // The first group therefore starts in column 31, its sign stands in column 35 and its digits in
  // 36-40, the columns that the refusal messages quote.
  std::string text = format_text("HLY00014737%-4s  2004%02d11%02d%03zu", code, month, day, groups.size());
  // The sign has a column of its own and the magnitude is padded to five digits, so a group is 12
  // characters long: {600, 27999} becomes "0600 27999A7".
  for (const auto& [hhmm, value] : groups) text += format_text("%04d%c%05dA7", hhmm, value < 0 ? '-' : ' ', value < 0 ? -value : value);
  return text + "\n";
}

std::vector<std::pair<int, int>> every_hour(int value) {
  std::vector<std::pair<int, int>> groups;
  for (int h = 0; h < 24; ++h) groups.push_back({h * 100, value});
  return groups;
}

TEST(HmetDaily, DayTablesGiveOneHourPerCall) {
  hmet_fixture f(&model::hmet_surfaways);
  std::vector<std::pair<int, int>> temps = every_hour(50);
  // Hour 5 falls back on hour 4. Both are 50 F, so the gap shows in the count of missing values
  // rather than in a temperature.
  temps[5].second = 9999;  // missing: the hour before
  std::string text;
  for (int day = 1; day <= 2; ++day) {
    text += daily("DR", day, every_hour(1200));
    text += daily("GR", day, every_hour(4000));
    text += daily("PR", day, every_hour(29920));
    text += daily("RH", day, every_hour(55));
    text += daily("TM", day, day == 1 ? temps : every_hour(32));
    // A cover of 703 is expected to give exactly 0.7, so the last two digits must not enter the
    // value.
    text += daily("TS", day, every_hour(703));
    // The line has groups for 00:00 and 06:00 alone. The last known wind must carry through to
    // 23:00, where 10 knots are still expected.
    text += daily("WI", day, {{0, 27010}, {600, 27999}});  // 10 knots from 270 degrees, then missing
    text += daily("DP", day, every_hour(40));             // not used
  }
  f.weather(text);
  EXPECT_EQ(f.count(), 0);
  // Days are counted per element, two for each of the seven in use; DP has no column.
  EXPECT_TRUE(has(f.out, "DRAD GRAD PRES RHUM TMPD TSKC WIND\n 2  2  2  2  2  2  2\n")) << f.out;
  // Lines are counted as hours here: 2 days x 24.
  EXPECT_EQ(f.m->hmet_line_count, 48);
  EXPECT_EQ((std::vector<int>(f.m->hmet_start_date, f.m->hmet_start_date + 4)), (std::vector<int>{2004, 1, 1, 0}));
  EXPECT_EQ(f.date(), (std::vector<int>{2004, 1, 2, 23}));
  for (int hour = 0; hour < 24; ++hour) ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(f.date(), (std::vector<int>{2004, 1, 1, 23}));
  EXPECT_DOUBLE_EQ(f.m->hmet_direct_rad, 120.0);
  EXPECT_DOUBLE_EQ(f.m->hmet_diffuse_rad, 280.0);
  EXPECT_NEAR(f.m->hmet_pressure, 29.92 * 33.86530748663101, 1e-9);
  EXPECT_DOUBLE_EQ(f.m->hmet_rh, 55.0);
  EXPECT_NEAR(f.m->air_temp, 10.0, 1e-12);
  EXPECT_DOUBLE_EQ(f.m->hmet_cloud, 0.7);
  EXPECT_NEAR(f.m->hmet_wind, 10 * 0.514444, 1e-12);
  // Day 1: one missing temperature, the missing wind of 06:00 and the 22
  // wind hours the line does not give; day 2 only the wind again.
  EXPECT_EQ(f.m->hmet_missing_count, 1 + 23);
  EXPECT_EQ(f.next(), 0);
  EXPECT_EQ(f.date(), (std::vector<int>{2004, 1, 2, 0}));
  EXPECT_NEAR(f.m->air_temp, 0.0, 1e-12);
  for (int hour = 1; hour < 24; ++hour) ASSERT_EQ(f.next(), 0);
  EXPECT_EQ(f.next(), -1);
  EXPECT_EQ(f.m->hmet_missing_count, 2 * 23 + 1);
}

TEST(HmetDaily, RefusedFilesStopTheRun) {
  std::string humidity_short;
  for (int day = 1; day <= 31; ++day) {
    humidity_short += daily("TM", day, every_hour(50));
    // Humidity stops one day before the temperatures, 30 days against 31, while each line is valid
    // by itself.
    if (day <= 30) humidity_short += daily("RH", day, every_hour(50));
    humidity_short += daily("TS", day, every_hour(500));
    humidity_short += daily("WI", day, every_hour(10));
  }
  std::string long_line = daily("TM", 1, every_hour(50));
  // Spaces go in before the newline to bring the line from 318 to 800 characters. Its content
  // stays valid, so the length alone causes the refusal.
  long_line.insert(long_line.size() - 1, std::string(800 - (long_line.size() - 1), ' '));
  struct bad_case {
    const char* what;
    std::string text;
    // The counting pass refuses some files with 1 and others with -1, so a caller that tests for
    // -1 alone would let the first kind through.
    int result;
    const char* message;
  };
  const bad_case cases[] = {
      {"800 characters", long_line, 1, "Line too long in hmet_NCDC input file.  Program exiting\n"},
      {"30 days of humidity", humidity_short, 1,
       "There is an error in the Surface Airways hydrometeorology\ndata file.  There appears to be a different "
       "number of \ndays of rel. humidity data than temperature data."},
      {"letter in a value", "HLY00014737TM    20040111010010000 00x5A7\n", -1,
       "hmet_NCDC file weather.dat (card HMET_SURFAWAYS), line 1, the value of group 1 (columns 36-40)"},
      {"days out of order", daily("TM", 2, every_hour(50)) + daily("TM", 1, every_hour(50)), -1,
       "(card HMET_SURFAWAYS), line 2, the date"},
      {"no usable line", daily("DP", 1, every_hour(50)), -1, "holds no weather record"},
      {"a day missing", daily("TM", 1, every_hour(50)) + daily("TM", 3, every_hour(50)), -1,
       "line 2, the date: 1/3/2004 comes 2 days after 1/1/2004; the days must follow each other with none missing"},
      {"humidity above 100 per cent", daily("RH", 1, every_hour(150)), -1,
       "line 1, the value of group 1 (columns 35-40) is 00150; a relative humidity lies between 0 and 100 per cent"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    hmet_fixture f(&model::hmet_surfaways);
    f.weather(c.text);
    EXPECT_EQ(f.count(), c.result);
    EXPECT_TRUE(has(f.out, c.message)) << f.out;
    // The event scan stops the run after the reader's messages.
    clear_errors();
    // The count has read into the file and the scan counts it again, so it must start from the
    // top. With the errors cleared just before, the fatal error checked below is the scan's own.
    std::rewind(f.m->hmet_file.file);
    f.out = stdout_of([&] { scan_precip_events(*f.m); });
    EXPECT_EQ(global_error.fatal, 1);
  }
}

// --- SAMSON station form ----------------------------------------------------

TEST(HmetSamson, StationAndHourlyValues) {
  hmet_fixture f(&model::hmet_samson);
  // Noon of the first day, the hours up to noon of the next (the same
  // values at other hours), then noon of the second day.
  std::string text =
      "~14737 ALLENTOWN              PA  -5  N40 39  W075 26   117\n"
      "~YR MO DA HR I    1    2       3       4       5  6  7     8     9  10   11  12    13\n";
  // k runs from noon of January 1 to 11:00 of January 2, 24 lines; with the closing noon line the
  // file has 25 records.
  for (int k = 12; k < 36; ++k)
    text += format_text(" 61  1 %2d %2d 0  500?0 1300?0   400?0  600 ?0   100?0  7  3  -2.5  -6.0  70 1010 270   4.1\n",
                        1 + k / 24, k % 24);
  // Global radiation, cover, temperature, humidity, pressure and wind each carry their own missing
  // marker, the six counted at the end. The direct value, 900, is present, with a blank before its
  // flag.
  text += " 61  1  2 12 0  500?0 1300?0  9999?0  900 A7   100?0 99  3 9999.  -6.0 999 9999 270  99.9\n";
  f.weather(text);
  EXPECT_EQ(f.count(), 0) << f.out;
  EXPECT_EQ(f.m->hmet_station, "ALLENTOWN");
  // Degrees and minutes become decimal degrees: 40 + 39 / 60 = 40.65. The western longitude is
  // kept positive.
  EXPECT_NEAR(f.m->hmet_station_latitude, 40.65, 1e-12);
  EXPECT_NEAR(f.m->hmet_station_longitude, 75.0 + 26.0 / 60.0, 1e-12);
  // The two-digit year 61 is read as 1961.
  EXPECT_EQ((std::vector<int>(f.m->hmet_start_date, f.m->hmet_start_date + 4)), (std::vector<int>{1961, 1, 1, 12}));
  EXPECT_EQ(f.date(), (std::vector<int>{1961, 1, 2, 12}));
  EXPECT_EQ(f.m->hmet_line_count, 25);
  EXPECT_EQ(f.next(), 1);
  EXPECT_DOUBLE_EQ(f.m->hmet_direct_rad, 600.0);
  // Global minus direct is 400 - 600, below zero, so the diffuse part is held at 0. The file's own
  // element 5, which says 100, is not used.
  EXPECT_DOUBLE_EQ(f.m->hmet_diffuse_rad, 0.0);  // the beam exceeds the global value
  EXPECT_DOUBLE_EQ(f.m->hmet_cloud, 0.7);
  EXPECT_DOUBLE_EQ(f.m->air_temp, -2.5);
  EXPECT_DOUBLE_EQ(f.m->hmet_rh, 70.0);
  EXPECT_DOUBLE_EQ(f.m->hmet_pressure, 1010.0);
  EXPECT_DOUBLE_EQ(f.m->hmet_wind, 4.1);
  for (int k = 13; k < 36; ++k) ASSERT_EQ(f.next(), 1);
  // Second day: every used value but the direct one is missing.
  EXPECT_EQ(f.next(), 1);
  EXPECT_DOUBLE_EQ(f.m->hmet_direct_rad, 900.0);
  // The missing global value is replaced by 400, which every earlier hour holds; less the new
  // direct value of 900 it is again held at 0.
  EXPECT_DOUBLE_EQ(f.m->hmet_diffuse_rad, 0.0);
  EXPECT_DOUBLE_EQ(f.m->hmet_cloud, 0.7);
  EXPECT_DOUBLE_EQ(f.m->air_temp, -2.5);
  EXPECT_DOUBLE_EQ(f.m->hmet_rh, 70.0);
  EXPECT_DOUBLE_EQ(f.m->hmet_pressure, 1010.0);
  EXPECT_DOUBLE_EQ(f.m->hmet_wind, 4.1);
  EXPECT_EQ(f.m->hmet_missing_count, 6);
  EXPECT_EQ(f.next(), -1);
}

TEST(HmetSamson, BadLinesNameLineAndField) {
  const std::string header = "~14737 ALLENTOWN              PA  -5  N40 39  W075 26   117\n";
  // The label line says which elements the data lines carry. After the five fields for date, hour
  // and I, field 6 is element 3 and field 11 is element 11; the messages give both numbers because
  // they can differ.
  const std::string labels = "~YR MO DA HR I 3 4 6 8 10 11 13\n";
  struct bad_case {
    const char* what;
    std::string text;
    const char* message;
  };
  const bad_case cases[] = {
      {"no header", labels + " 61 1 1 1 0 0?0 0?0 5 1.0 50 1000 2.0\n", "line 1, the station header"},
      {"wind not listed", header + "~YR MO DA HR I 3 4 6 8 10 11\n", "line 2, the label line: element 13"},
      {"radiation without flags", header + labels + " 61 1 1 1 0 0 0?0 5 1.0 50 1000 2.0\n",
       "line 3, field 6 (element 3)"},
      {"word for the pressure", header + labels + " 61 1 1 1 0 0?0 0?0 5 1.0 50 high 2.0\n",
       "line 3, field 11 (element 11): \"high\" is not a number"},
      {"humidity above 100 per cent", header + labels + " 61 1 1 1 0 0?0 0?0 5 1.0 150 1000 2.0\n",
       "line 3, field 10 (element 10) is 150; a relative humidity lies between 0 and 100 per cent"},
      {"an hour missing",
       header + labels + " 61 1 1 1 0 0?0 0?0 5 1.0 50 1000 2.0\n 61 1 1 3 0 0?0 0?0 5 1.0 50 1000 2.0\n",
       "(card HMET_SAMSON), line 4: the record of 1961-01-01 03:00 comes 2 hours after the record of line 3"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    hmet_fixture f(&model::hmet_samson);
    f.weather(c.text);
    EXPECT_EQ(f.count(), -1);
    EXPECT_TRUE(has(f.out, c.message)) << f.out;
    EXPECT_EQ(global_error.fatal, 1);
  }
}

}  // namespace
