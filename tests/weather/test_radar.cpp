// Radar grids: the header, the map from model cells to radar cells, the
// values read from a grid and their copy into the cell rain rates.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/stdout_capture.h"
#include "tests/weather/weather_test_support.h"
#include "weather/radar.h"

namespace {

std::string grid_text(int cols, int rows, double xll, double yll, double size, const std::string& values) {
  return "ncols " + std::to_string(cols) + "\nnrows " + std::to_string(rows) + "\nxllcorner " + std::to_string(xll) +
         "\nyllcorner " + std::to_string(yll) + "\ncellsize " + std::to_string(size) + "\nNODATA_value -9999\n" +
         values;
}

// rows lines of cols zeros.
std::string zero_values(int cols, int rows) {
  std::string row;
  for (int c = 0; c < cols; ++c) row += c == 0 ? "0" : " 0";
  std::string text;
  for (int r = 0; r < rows; ++r) text += row + "\n";
  return text;
}

class RadarTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_errors(); }
  void TearDown() override { clear_errors(); }
  temp_dir dir;
};

// A 10 x 10 radar grid of 1000 m cells from (0, 0) under a model of 30 m
// cells: each cell takes the radar cell under its centre; a centre on a
// radar cell edge takes the cell to its south or east.
TEST_F(RadarTest, EachCellMapsToTheRadarCellUnderItsCentre) {
  const std::string path = dir.file("radar.asc");
  write_file(path, grid_text(10, 10, 0.0, 0.0, 1000.0, zero_values(10, 10)));
  // Model north 5015 and west 955: centres at y 5000, 4970 and x 970, 1000,
  // 1030, so the first row and the second column lie on radar cell edges.
  auto m = tiny_model(2, 3, 30.0, 955.0, 5015.0);
  radar_grid radar;
  attach_radar_to_model(radar, *m);
  EXPECT_EQ(radar.num_cells, 6);
  EXPECT_EQ(radar.cell_map.size(), 7u);
  map_radar_cells(path, radar, m->mask);
  ASSERT_EQ(global_error.fatal, 0);
  // Radar row 5 (edge at 5000 m: the southern cell) for both rows; radar
  // columns 0, 1 (edge at 1000 m: the eastern cell), 1.
  const int expected[] = {0, 50, 51, 51, 50, 51, 51};
  for (int cell = 1; cell <= 6; ++cell) EXPECT_EQ(radar.cell_map[static_cast<std::size_t>(cell)], expected[cell]) << cell;

  // Cells north or west of the radar grid take its first row or column.
  auto outside = tiny_model(1, 1, 30.0, -500.0, 12000.0);
  attach_radar_to_model(radar, *outside);
  map_radar_cells(path, radar, outside->mask);
  EXPECT_EQ(radar.cell_map[1], 0);
}

TEST_F(RadarTest, ACellSouthOfTheRadarGridStopsTheRunWithError102) {
  const std::string path = dir.file("radar.asc");
  write_file(path, grid_text(10, 10, 0.0, 6000.0, 1000.0, zero_values(10, 10)));
  auto m = tiny_model(1, 2, 30.0, 100.0, 5030.0);
  radar_grid radar;
  attach_radar_to_model(radar, *m);
  const std::string out = stdout_of([&] { map_radar_cells(path, radar, m->mask); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Error!! p_I=10, p_J=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error in creating radar mapping to grid.\n"), std::string::npos) << out;

  // A grid that cannot be read is an error too, not a map of zeros.
  clear_errors();
  const std::string missing = stdout_of([&] { map_radar_cells(dir.file("missing.asc"), radar, m->mask); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(missing.find("Error: unable to read radar header in file "), std::string::npos);
}

TEST_F(RadarTest, GridValuesBecomeRatesInMillimetresPerHour) {
  const std::string path = dir.file("r.asc");
  // nodata, near nodata, zero, negative / 2 inches, 4.5 inches.
  write_file(path, grid_text(3, 2, 0.0, 0.0, 10.0, "-9999 -9999.005 0\r\n-3 2 4.5\r\n"));
  radar_grid radar;
  ASSERT_EQ(radar.read_radar_header(path), 0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_radar_grid(path, radar, 0), 0);
  std::string out = testing::internal::GetCapturedStdout();
  const double inches[] = {0, 0, 0, 0, 50.8, 100.0};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(radar.values[static_cast<std::size_t>(i)], inches[i]) << i;
  EXPECT_NE(out.find("Warning: really big precip value (114.300000) in cell (1,2) from radar rainfall.\n resetting "
                     "value to 100.0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Peak rainfall rate read: 100.000000 mm/hr\n"), std::string::npos);

  testing::internal::CaptureStdout();
  ASSERT_EQ(read_radar_grid(path, radar, 1), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(radar.values[4], 2.0);
  EXPECT_DOUBLE_EQ(radar.values[5], 4.5);
  EXPECT_EQ(out.find("Warning"), std::string::npos);

  // A grid of another size than the mapped one is refused with a message,
  // and so is a grid that cannot be opened.
  const std::string other = dir.file("other.asc");
  write_file(other, grid_text(2, 2, 0.0, 0.0, 10.0, "1 1\n1 1\n"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_radar_grid(other, radar, 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: radar precip file " + other + " has 2 columns and 2 rows,\n"
            " but the first radar grid of the event has 3 columns and 2 rows.\n");
  EXPECT_DOUBLE_EQ(radar.values[4], 2.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_radar_grid(dir.file("none.asc"), radar, 1), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: unable to open radar precip file "),
            std::string::npos);

  // An unreadable or non-finite value is a read error, and so is one in
  // inches that no rate in mm/h can hold.
  for (const char* values : {"1 2 3\n4 x 6\n", "1 2 3\n4 inf 6\n", "1 2 3\n", "1 2 3\n4 1e308 6\n"}) {
    write_file(other, grid_text(3, 2, 0.0, 0.0, 10.0, values));
    const std::string text = stdout_of([&] { EXPECT_EQ(read_radar_grid(other, radar, 0), -1) << values; });
    EXPECT_NE(text.find("Error in reading radar precip file"), std::string::npos) << text;
    EXPECT_EQ(text.find("(inf)"), std::string::npos) << text;
  }
}

// Header values and grid values are read as written: a base-16 number
// ("cellsize 0x64" would be 100) and a decimal comma ("cellsize 10,5" would
// be 10; "1,5" among the values) are refused naming the file, the line or
// cell and the token; a byte-order mark before the header reads as the
// plain grid.
TEST_F(RadarTest, NumbersAreReadAsWrittenAndAByteOrderMarkIsSkipped) {
  const std::string path = dir.file("r.asc");
  const std::string plain = grid_text(3, 2, 0.0, 0.0, 10.0, "1 2 3\n4 5 6\n");
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = plain;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct header_case {
    const char* what;
    std::string text;
    std::string says;
  };
  const header_case headers[] = {
      {"base-16 cell size", with("cellsize 10.000000", "cellsize 0x64"),
       "r.asc, line 5: header value \"0x64\" is not a number."},
      {"decimal comma in the cell size", with("cellsize 10.000000", "cellsize 10,5"),
       "r.asc, line 5: cellsize holds the number \"5\" after its value \"10\""},
      {"base-16 column count", with("ncols 3", "ncols 0x3"), "r.asc, line 1: header value \"0x3\" is not a number."},
  };
  auto m = tiny_model(1, 1, 10.0, 0.0, 20.0);
  for (const header_case& c : headers) {
    SCOPED_TRACE(c.what);
    write_file(path, c.text);
    radar_grid radar;
    EXPECT_EQ(radar.read_radar_header(path), -1);
    attach_radar_to_model(radar, *m);
    clear_errors();
    const std::string out = stdout_of([&] { map_radar_cells(path, radar, m->mask); });
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
  clear_errors();

  write_file(path, plain);
  radar_grid radar;
  ASSERT_EQ(radar.read_radar_header(path), 0);
  for (const std::string& values : {std::string("1 2 3\n4 0x10 6\n"), std::string("1 2 3\n4 1,5 6\n")}) {
    write_file(path, grid_text(3, 2, 0.0, 0.0, 10.0, values));
    const std::string out = stdout_of([&] { EXPECT_EQ(read_radar_grid(path, radar, 1), -1) << values; });
    EXPECT_NE(out.find("at row 2, column 2: not a number"), std::string::npos) << out;
  }

  write_file(path, "\xEF\xBB\xBF" + plain);
  radar_grid marked;
  ASSERT_EQ(marked.read_radar_header(path), 0);
  EXPECT_DOUBLE_EQ(marked.cellsize, 10.0);
  EXPECT_EQ(marked.ncols, 3);
  stdout_of([&] { EXPECT_EQ(read_radar_grid(path, marked, 1), 0); });
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(marked.values[static_cast<std::size_t>(i)], i + 1.0) << i;
}

TEST_F(RadarTest, MappedValuesAreCopiedIntoTheCellRates) {
  const std::string path = dir.file("r.asc");
  write_file(path, grid_text(2, 2, 0.0, 0.0, 100.0, "1 2\n3 4\n"));
  auto m = tiny_model(2, 2, 100.0, 0.0, 200.0);  // model cells over the radar cells
  radar_grid radar;
  attach_radar_to_model(radar, *m);
  map_radar_cells(path, radar, m->mask);
  testing::internal::CaptureStdout();
  ASSERT_EQ(read_radar_grid(path, radar, 1), 0);
  radar.apply_radar_rates(m->rain_rate);
  const std::string out = testing::internal::GetCapturedStdout();
  for (int cell = 1; cell <= 4; ++cell) EXPECT_DOUBLE_EQ(m->rain_rate[static_cast<std::size_t>(cell)], cell);
  EXPECT_NE(out.find("Peak rainfall applied to watershed: 4.000000 mm/hr\n"), std::string::npos);

  // Header values a grid cannot have are refused.
  for (const std::string& bad : {grid_text(0, 2, 0, 0, 1, ""), grid_text(2, 2, 0, 0, 0, ""),
                                 std::string("ncols 2\nnrows two\n")}) {
    write_file(path, bad);
    EXPECT_EQ(radar.read_radar_header(path), -1) << bad;
  }
  // So is a header that announces more values than the file can hold: no
  // array is made for them.
  for (const std::string& bad : {grid_text(40000, 40000, 0, 0, 1, "1 1\n1 1\n"), grid_text(2, 2, 0, 0, 1, "1 1\n1\n"),
                                 grid_text(3, 1, 0, 0, 1, "")}) {
    write_file(path, bad);
    EXPECT_EQ(radar.read_radar_header(path), -1) << bad;
    EXPECT_EQ(radar.values.size(), 4u);
  }
  write_file(path, grid_text(2, 2, 0, 0, 1, "1 1 1 1"));  // the fewest characters that hold them
  EXPECT_EQ(radar.read_radar_header(path), 0);
}

}  // namespace
