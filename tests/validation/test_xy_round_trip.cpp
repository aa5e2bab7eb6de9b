// The XY boundary round trip: the XY outputs an outer run writes are read
// back as a nested run's XY boundary inputs. The series read back hold, at
// the written times, the written values to the printed decimals; reading
// stops at the end mark; and a nested run fed by the file holds its boundary
// cells at the outer run's depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/julian.h"
#include "core/text_format.h"
#include "core/time_series.h"
#include "output/xy_io.h"
#include "tests/support/stdout_capture.h"
#include "tests/validation/validation_support.h"
#include "tests/validation/xy_basin_inset.h"

namespace {

// The rows of an XY output as written: the Julian time of each row's date
// and its value fields, up to the "END_TS" line.
struct written_rows {
  std::vector<double> times;
  std::vector<std::vector<std::string>> fields;
  bool ended = false;  // an "END_TS" line closed the rows
};

written_rows parse_rows(const std::string& text, int header_lines) {
  written_rows w;
  for (const std::string& row : xy_fixture::rows_of(text, header_lines)) {
    if (row == "END_TS") {
      w.ended = true;
      break;
    }
    std::istringstream in(row);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    in >> year >> month >> day >> hour >> minute;
    w.times.push_back(julian_date(year, month, day, hour, minute, 0.0));
    std::vector<std::string> values;
    for (std::string field; in >> field;) values.push_back(field);
    w.fields.push_back(values);
  }
  return w;
}

// Every point's series has one entry per written row, at the row's time,
// and its value there, printed as the writer prints it, is the written
// field. Returns the largest value read (to show the check is not empty).
double expect_series_match_rows(const std::vector<xy_point>& points, const written_rows& w,
                                std::string (*print)(double)) {
  double largest = 0.0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    SCOPED_TRACE("point " + std::to_string(k + 1));
    const time_series* ts = points[k].series;
    EXPECT_EQ(ts->count, static_cast<int>(w.times.size()));
    if (ts->count != static_cast<int>(w.times.size())) continue;
    for (std::size_t r = 0; r < w.times.size(); ++r) {
      EXPECT_NEAR(ts->times[r], w.times[r], 1e-9);
      const double v = time_series_value(w.times[r], ts);
      EXPECT_EQ(print(v), w.fields[r][k]) << "row " << r + 1;
      largest = std::max(largest, v);
    }
  }
  return largest;
}

std::string trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first);
}
// The writer's value fields, as parse_rows keeps them.
std::string depth_field(double v) { return trimmed(format_text("%8.3lf", v)); }
std::string flow_field(double v) { return trimmed(format_text("%12.4lf", v)); }

// Runs the readers in `read`, which must print nothing, raise nothing and
// leave nothing off.
template <typename Read>
void expect_clean_read(const xy_input_record& input, Read read) {
  global_error = error_record{};
  EXPECT_EQ(stdout_of(read), "");
  EXPECT_EQ(global_error.code, 0);
  EXPECT_TRUE(input.left_off.empty());
}

// The plane, 1 x 80 cells of 10 m, with heavier rain on a rougher surface
// so that its depths reach several centimetres.
void wet_plane(const std::filesystem::path& folder, const std::string& cards) {
  bundled::copy_example_inputs("plane", folder);
  const std::string path = (folder / "plane.prj").string();
  std::string prj = read_file(path);
  ASSERT_TRUE(validation::replace_first(prj, "RAIN_INTENSITY 10.8000", "RAIN_INTENSITY 108.0"));
  ASSERT_TRUE(validation::replace_first(prj, "MANNING_N 0.0150", "MANNING_N 0.1500"));
  write_file(path, prj + cards + "NUM_THREADS 1\n");
}

// Points on the centres of cells 20 and 61 carry those cells' numbers as
// ids; the third lies between cells 40 and 41.
constexpr const char* plane_points = "3\n195 5 20\n605 5 61\n402 3 41\n";

TEST(XyRoundTrip, OuterPlaneDepthsReadBackAndHoldANestedPlane) {
  temp_dir dir;
  const std::filesystem::path outer = dir.path() / "outer";
  std::filesystem::create_directories(outer);
  wet_plane(outer, "XYBDYOUTPUT_PTS pts.txt\nXYBDYOUTPUT_OVDEP ov.xy\n");
  write_file((outer / "pts.txt").string(), plane_points);
  ASSERT_EQ(validation::run_model(outer, "plane.prj"), 0) << read_file((outer / "console.txt").string());

  const std::string written = read_file((outer / "ov.xy").string());
  ASSERT_EQ(written.rfind("XY_OV_DEPTH\n3\nDATE       TIME \t        20        61        41\n", 0), 0u)
      << written.substr(0, 200);
  const written_rows rows = parse_rows(written, 3);
  ASSERT_TRUE(rows.ended);
  ASSERT_EQ(rows.times.size(), 151u);  // every minute of 150, the start included
  EXPECT_NEAR(rows.times.front(), julian_date(2004, 7, 15, 13, 30, 0.0), 1e-9);

  // A row after the end mark is not part of the series.
  const std::string file = (outer / "ov.xy").string();
  write_file(file, written + "2004 07 15 16 01\t     9.999     9.999     9.999\njunk after the end\n");
  time_series_store series;
  xy_input_record input;
  expect_clean_read(input, [&] { read_xy_bdy_file(input, series, file, "overland", "XY_OV_DEPTH", 1); });
  ASSERT_EQ(input.ovpts.size(), 3u);
  EXPECT_EQ(input.ovpts[0].id, 20);
  EXPECT_EQ(input.ovpts[1].id, 61);
  EXPECT_EQ(input.ovpts[2].id, 41);
  EXPECT_EQ(input.ovpts[2].series->name, "XY_OV_DEPTH_0002");
  const double largest = expect_series_match_rows(input.ovpts, rows, depth_field);
  EXPECT_GT(largest, 0.03);
  EXPECT_LT(input.ovpts[1].series->times.back(), julian_date(2004, 7, 15, 16, 1, 0.0));

  // The nested run: next to no rain and a surface so rough that water barely moves,
  // so cells 20 and 61 keep the depths the file sets at each step until its
  // own XY output at the same points reads them.
  const std::filesystem::path nested = dir.path() / "nested";
  std::filesystem::create_directories(nested);
  bundled::copy_example_inputs("plane", nested);
  std::string prj = read_file((nested / "plane.prj").string());
  ASSERT_TRUE(validation::replace_first(prj, "RAIN_INTENSITY 10.8000", "RAIN_INTENSITY 0.0001"));
  ASSERT_TRUE(validation::replace_first(prj, "MANNING_N 0.0150", "MANNING_N 1000000.0"));
  write_file((nested / "plane.prj").string(),
             prj + "XYBDYINPUT_OVDEP outer.xy\nXYBDYOUTPUT_PTS pts.txt\nXYBDYOUTPUT_OVDEP ov.xy\nNUM_THREADS 1\n");
  std::filesystem::copy_file(file, nested / "outer.xy");
  write_file((nested / "pts.txt").string(), "2\n195 5 20\n605 5 61\n");
  ASSERT_EQ(validation::run_model(nested, "plane.prj"), 0) << read_file((nested / "console.txt").string());
  const std::string summary = read_file((nested / "plane.sum").string());
  EXPECT_EQ(summary.find("XY boundary input left off"), std::string::npos) << summary;
  const written_rows held = parse_rows(read_file((nested / "ov.xy").string()), 3);
  ASSERT_TRUE(held.ended);
  ASSERT_EQ(held.times.size(), rows.times.size());
  for (std::size_t r = 0; r < rows.times.size(); ++r) {
    EXPECT_NEAR(held.times[r], rows.times[r], 1e-9);
    EXPECT_EQ(held.fields[r][0], rows.fields[r][0]) << "cell 20, row " << r + 1;
    EXPECT_EQ(held.fields[r][1], rows.fields[r][1]) << "cell 61, row " << r + 1;
  }
  // What the points gave the nested plane is what it holds or lost at them.
  EXPECT_GT(validation::value_after(summary, "Volume gained from specified head boundary:"), 0.0) << summary;
  EXPECT_NEAR(validation::value_after(summary, "Overall mass balance error ="), 0.0, 1e-4) << summary;
}

// The basin with an inset mask: the stream hydrograph at the channel's
// crossing and the overland depths of the inset's edge cells read back.
TEST(XyRoundTrip, BasinStreamAndEdgeDepthsReadBack) {
  temp_dir dir;
  const int edge_cells =
      xy_fixture::basin_with_inset(dir.path(), "XYBDYOUTPUT_MASK inset.msk\nXYBDYOUTPUT_OVDEP ov.xy\n"
                                               "XYBDYOUTPUT_STFLOW st.xy\n",
                                   60);
  ASSERT_EQ(validation::run_model(dir.path(), "basin.prj"), 0) << read_file(dir.file("console.txt"));

  time_series_store series;
  xy_input_record input;
  const std::string st_text = read_file(dir.file("st.xy"));
  write_file(dir.file("st.xy"), st_text + "2004 07 15 14 35\t     99.0000\n");  // after the end mark
  expect_clean_read(input, [&] {
    read_xy_stream_bdy_file(input, series, dir.file("st.xy"));
    read_xy_bdy_file(input, series, dir.file("ov.xy"), "overland", "XY_OV_DEPTH", 1);
  });

  ASSERT_EQ(input.stpts.size(), 1u);
  EXPECT_DOUBLE_EQ(input.stpts[0].x, 1485.0);
  EXPECT_DOUBLE_EQ(input.stpts[0].y, 900.0);
  const written_rows st = parse_rows(st_text, 4);
  ASSERT_TRUE(st.ended);
  ASSERT_EQ(st.times.size(), 13u);  // every 5 minutes of 60, the start included
  const double flow = expect_series_match_rows(input.stpts, st, flow_field);
  EXPECT_GT(flow, 0.01);  // the channel is running by the end

  ASSERT_EQ(input.ovpts.size(), static_cast<std::size_t>(edge_cells));
  for (std::size_t k = 1; k < input.ovpts.size(); ++k) EXPECT_GT(input.ovpts[k].id, input.ovpts[k - 1].id);
  const written_rows ov = parse_rows(read_file(dir.file("ov.xy")), 3);
  ASSERT_TRUE(ov.ended);
  expect_series_match_rows(input.ovpts, ov, depth_field);
}

}  // namespace
