#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "input/grid_map.h"
#include "output/xy_output.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"
#include "tests/validation/xy_basin_inset.h"

namespace {

// Numbered, bordered cell map of a rows x cols grid whose cells listed in
// `off` (row-major from 1) are inactive.
std::vector<int> cell_map(int rows, int cols, const std::vector<int>& off = {}) {
  std::vector<int> map(mask_elements(rows, cols), 0);
  int k = 0;
  int n = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      ++k;
      if (std::find(off.begin(), off.end(), k) != off.end()) continue;
      map[mask_index(r, c, cols)] = ++n;
    }
  return map;
}

// An ASCII grid of 10 m cells, north 0, west 0.
std::string grid_text(int rows, int cols, const std::vector<std::string>& lines) {
  std::string text = "north: 0\nsouth: " + std::to_string(-10 * rows) + "\neast: " + std::to_string(10 * cols) +
                     "\nwest: 0\nrows: " + std::to_string(rows) + "\ncols: " + std::to_string(cols) + "\n";
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

class XyOutputs : public testing::Test {
 protected:
  XyOutputs() : dir_(true) {
    reset_project_paths();
    global_error = error_record{};
  }
  ~XyOutputs() override { global_error = error_record{}; }

  // Opens the outputs of the 2 x 2 grid (10 m cells, north 0, west 0) with
  // depths 0.1 0.2 / 0.3 0.4; returns the console text.
  std::string open(const std::string& points_file, const std::vector<double>* heads = nullptr) {
    xy_.points_file = points_file;
    return stdout_of([&] { open_xy_output_files(xy_, 0.0, 0.0, 2, 2, 10.0, map_, &depths_, heads); });
  }

  temp_dir dir_;
  std::vector<int> map_ = cell_map(2, 2);
  std::vector<double> depths_{0.0, 0.1, 0.2, 0.3, 0.4};
  xy_output xy_;
};

// A point inside the grid takes the 2 x 2 block of cells whose centres
// surround it, by inverse squared distance; a point on a cell centre takes
// that cell's value; a point outside the grid takes its nearest cell alone.
TEST_F(XyOutputs, PointsTakeTheirBlockOrTheirNearestCell) {
  write_file("pts.txt", "3\n12 -8 7\n5 -5 8\n-3 2 9\n");
  xy_.ovdep_path = "ov.txt";
  const std::string console = open("pts.txt");
  ASSERT_EQ(xy_.points.size(), 3u);

  const xy_out_point& inside = xy_.points[0];
  ASSERT_EQ(inside.num_cells, 4);
  EXPECT_EQ((std::vector<int>(inside.cells, inside.cells + 4)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_NEAR(inside.weights[1], 1.0 / 18.0, 1e-15);
  EXPECT_NEAR(xy_point_value(inside, depths_), 0.2273791, 1e-7);

  const xy_out_point& centre = xy_.points[1];
  ASSERT_EQ(centre.num_cells, 4);
  EXPECT_EQ(centre.cells[0], 1);
  EXPECT_DOUBLE_EQ(centre.weights[0], 1e8);
  EXPECT_NEAR(xy_point_value(centre, depths_), 0.1, 1e-9);

  const xy_out_point& outside = xy_.points[2];
  ASSERT_EQ(outside.num_cells, 1);
  EXPECT_EQ(outside.cells[0], 1);
  EXPECT_EQ(outside.weight_sum, 1.0);
  EXPECT_NE(console.find("Warning... an XY output point (x=   -3.00, y=    2.00) is not located in an active cell. \n"
                         "    The result will be the value of the single nearest neighbor.\n"),
            std::string::npos)
      << console;

  write_xy_out_row(xy_, 2451545.0);  // 1 January 2000, noon
  xy_output_close(xy_);
  EXPECT_EQ(read_file("ov.txt"),
            "XY_OV_DEPTH\n3\nDATE       TIME \t         7         8         9\n"
            "2000 01 01 12 00\t     0.227     0.100     0.100\nEND_TS\n");
  EXPECT_TRUE(xy_.left_off.empty());
}

// A point in an inactive cell takes the nearest active cell (the first of
// equal distance in row order); the block of an active cell skips the
// inactive ones.
TEST_F(XyOutputs, InactiveCellsAreSkipped) {
  map_ = cell_map(2, 2, {4});
  write_file("pts.txt", "2\n15 -15 1\n12 -8 2\n");
  open("pts.txt");
  ASSERT_EQ(xy_.points.size(), 2u);
  EXPECT_EQ(xy_.points[0].num_cells, 1);
  EXPECT_EQ(xy_.points[0].cells[0], 2);
  EXPECT_EQ(xy_.points[1].num_cells, 3);
  const double w[3] = {1.0 / 58, 1.0 / 18, 1.0 / 98};
  EXPECT_NEAR(xy_point_value(xy_.points[1], depths_), (0.1 * w[0] + 0.2 * w[1] + 0.3 * w[2]) / (w[0] + w[1] + w[2]),
              1e-12);
}

// Points files that cannot be used leave the outputs off with their
// message; a short file keeps the points it has.
TEST_F(XyOutputs, PointsFileFailures) {
  struct bad_case {
    const char* text;  // nullptr: no file
    const char* message;
    std::size_t points;  // kept (outputs stay on)
  };
  const bad_case cases[] = {
      {nullptr, "Error: unable to open the xy output file pts.txt.\n", 0},
      {"", "Error: the xy output file pts.txt holds no number of points.\n", 0},
      {"2.5\n", "is not a whole number", 0},
      {"2\n1 -1 x\n", "Error: \"x\" in point 1 of the xy output file pts.txt is not a whole number.\n", 0},
      {"4\n1 -1 1\n12 -8 2\n",
       "Warning!!! The number of points specified in the xy output file is more than the actual points in the file.\n",
       2},
      {"-3\n", "", 0},
  };
  for (const bad_case& c : cases) {
    std::filesystem::remove("pts.txt");
    std::filesystem::remove("ov.txt");
    if (c.text != nullptr) write_file("pts.txt", c.text);
    xy_ = xy_output{};
    xy_.ovdep_path = "ov.txt";
    const std::string console = open("pts.txt");
    EXPECT_NE(console.find(c.message), std::string::npos) << c.message << "\n" << console;
    EXPECT_EQ(xy_.points.size(), c.points) << console;
    const bool read = c.points > 0 || (c.text != nullptr && c.text[0] == '-');
    EXPECT_EQ(xy_.ov_file.file != nullptr, read) << console;
    EXPECT_EQ(xy_.left_off.empty(), read) << console;
    xy_output_close(xy_);
    EXPECT_EQ(global_error.fatal, 0);
  }
  const std::string header = read_file("ov.txt");
  EXPECT_EQ(header, "XY_OV_DEPTH\n0\nDATE       TIME \t\nEND_TS\n");  // n -3 writes no points
}

// An empty points-file name, and empty output names, leave those outputs off
// with their messages; the run summary lists them.
TEST_F(XyOutputs, EmptyNamesLeaveTheOutputOff) {
  std::string console = open("");
  EXPECT_NE(console.find("Error: filename for XY Output File not specified.\n"), std::string::npos) << console;
  EXPECT_EQ(xy_.ov_file.file, nullptr);

  xy_ = xy_output{};
  write_file("pts.txt", "1\n5 -5 1\n");
  std::vector<double> heads{0.0, 1.0, 2.0, 3.0, 4.0};
  testing::internal::CaptureStderr();
  console = open("pts.txt", &heads);
  const std::string errors = testing::internal::GetCapturedStderr();
  for (const char* message : {"Error: XY Overland Flow output file name is not valid\n",
                              "Error: XY Groundwater output file name is not valid\n"}) {
    EXPECT_NE(console.find(message), std::string::npos) << console;
    EXPECT_NE(errors.find(message), std::string::npos) << errors;
  }
  EXPECT_EQ(xy_.ov_file.file, nullptr);
  EXPECT_EQ(xy_.gw_file.file, nullptr);
  EXPECT_EQ(xy_outputs_left_off_text(xy_),
            "XY boundary output left off: XY_OV_DEPTH (no file name)\n"
            "XY boundary output left off: XY_GW_HEAD (no file name)\n");
  write_xy_out_row(xy_, 2451545.0);  // nothing to write, nothing breaks
}

// The inset mask gives a point at the centre of every set cell on its edge,
// numbered by its order among the set cells; a mask of 0 rows, or one the
// map reader refuses, leaves the outputs off without stopping the run.
TEST_F(XyOutputs, InsetMaskEdgeCellsArePoints) {
  map_ = cell_map(4, 4);
  depths_.assign(17, 0.0);
  write_file("inset.msk", grid_text(4, 4, {"0 0 0 0", "0 1 1 1", "0 1 1 1", "0 1 1 1"}));
  xy_.mask_on = 1;
  xy_.ovdep_path = "ov.txt";
  xy_.points_file = "inset.msk";
  stdout_of([&] { open_xy_output_files(xy_, 0.0, 0.0, 4, 4, 10.0, map_, &depths_, nullptr); });
  std::vector<int> ids;
  for (const xy_out_point& p : xy_.points) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9}));  // the middle cell (5) is inside
  EXPECT_DOUBLE_EQ(xy_.points[0].x, 15.0);
  EXPECT_DOUBLE_EQ(xy_.points[0].y, -15.0);
  EXPECT_DOUBLE_EQ(xy_.inset.cell_size, 10.0);
  EXPECT_NE(xy_.ov_file.file, nullptr);
  xy_output_close(xy_);

  for (const std::string& text : {grid_text(0, 4, {}), grid_text(4, 4, {"0 0 0 0", "0 1 1"}),
                                  grid_text(3, 4, {"0 0 0 0", "0 1 1 1", "0 1 1 1"})}) {
    xy_ = xy_output{};
    xy_.mask_on = 1;
    xy_.ovdep_path = "ov.txt";
    xy_.points_file = "inset.msk";
    write_file("inset.msk", text);
    const std::string console =
        stdout_of([&] { open_xy_output_files(xy_, 0.0, 0.0, 4, 4, 10.0, map_, &depths_, nullptr); });
    EXPECT_TRUE(xy_.points.empty()) << console;
    EXPECT_EQ(xy_.ov_file.file, nullptr);
    EXPECT_EQ(xy_.left_off.size(), 1u);
    EXPECT_EQ(global_error.fatal, 0) << console;
    EXPECT_EQ(global_error.code, 0) << console;
  }
  EXPECT_NE(stdout_of([&] {
              xy_ = xy_output{};
              xy_.mask_on = 1;
              xy_.points_file = "inset.msk";
              write_file("inset.msk", grid_text(0, 4, {}));
              open_xy_output_files(xy_, 0.0, 0.0, 4, 4, 10.0, map_, &depths_, nullptr);
            }).find("Error: the XY output mask file inset.msk has 0 rows and 4 columns"),
            std::string::npos);
}

// a meets b with a's parameter in [0, 1] and b's in (0, 1].
TEST(XySegments, IntersectionRule) {
  const xy_segment edge{0.0, 0.0, 10.0, 0.0};
  struct seg_case {
    xy_segment b;
    bool meets;
  };
  const seg_case cases[] = {
      {{5.0, 5.0, 5.0, -5.0}, true},    // crosses
      {{5.0, 5.0, 5.0, 0.0}, true},     // ends on the edge
      {{5.0, 0.0, 5.0, -5.0}, false},   // starts on the edge
      {{10.0, 5.0, 10.0, -5.0}, true},  // through the edge's end
      {{0.0, 1.0, 10.0, 1.0}, false},   // parallel
      {{15.0, 5.0, 15.0, -5.0}, false}, // beside the edge
      {{5.0, 5.0, 5.0, 1.0}, false},    // short of it
  };
  for (const seg_case& c : cases) EXPECT_EQ(segments_intersect(edge, c.b), c.meets) << c.b.x1 << " " << c.b.y1;
}

// A link that enters and leaves the inset gives one stream point, at the
// pair of its higher crossing node; a link that stays outside gives none.
TEST_F(XyOutputs, StreamPointAtTheHigherCrossingNode) {
  map_ = cell_map(5, 4);
  depths_.assign(21, 0.0);
  write_file("inset.msk", grid_text(5, 4, {"0 0 0 0", "0 1 1 0", "0 1 1 0", "0 0 0 0", "0 0 0 0"}));
  // Link 1 runs down column 2 (x = 15) from row 1 to row 5; link 2 runs
  // down column 4, outside the inset.
  std::string cif = "LINKS 2\nMAXNODES 5\nLINK 1\nNODES 5\n";
  for (int k = 1; k <= 5; ++k) cif += "NODE " + std::to_string(k) + "\nX_Y 15.0 " + std::to_string(5 - 10 * k) + "\n";
  cif += "LINK 2\nNODES 2\nNODE 1\nX_Y 35 -5\nNODE 2\nX_Y 35 -45\n";
  write_file("chan.cif", cif);
  block_2d<double> qp;
  qp.reset(6, 2);
  qp[3][1] = 1.25;
  qp[4][1] = 9.0;
  xy_.mask_on = 1;
  xy_.points_file = "inset.msk";
  xy_.stflow_path = "st.txt";
  const std::string console = stdout_of([&] {
    open_xy_output_files(xy_, 0.0, 0.0, 5, 4, 10.0, map_, &depths_, nullptr);
    setup_xy_stream_output(xy_, "chan.cif", &qp);
  });
  ASSERT_EQ(xy_.stream_points.size(), 1u) << console;
  EXPECT_EQ(xy_.stream_points[0].link, 1);
  EXPECT_EQ(xy_.stream_points[0].node, 3);
  EXPECT_NE(console.find("WADRO identified 1 stream link/nodes as crossing the inset mask boundary.\n1,3\t\n"),
            std::string::npos)
      << console;
  write_xy_out_row(xy_, 2451545.0);
  xy_output_close(xy_);
  EXPECT_EQ(read_file("st.txt"),
            "XY_STREAM_HYDROGRAPHS\n1\nX                 \t         15.000\nY                 \t        -30.000\n"
            "2000 01 01 12 00\t         1.2500\nEND_TS\n");

  // A channel input file that cannot be read leaves the stream output off.
  xy_ = xy_output{};
  xy_.mask_on = 1;
  xy_.points_file = "inset.msk";
  xy_.stflow_path = "st2.txt";
  const std::string missing = stdout_of([&] {
    open_xy_output_files(xy_, 0.0, 0.0, 5, 4, 10.0, map_, &depths_, nullptr);
    setup_xy_stream_output(xy_, "none.cif", &qp);
  });
  EXPECT_NE(missing.find("Error: unable to open the .cif file for reading for the stream boundary XY hydrograph "
                         "ouput file\n"),
            std::string::npos);
  EXPECT_EQ(xy_.st_file.file, nullptr);
  EXPECT_FALSE(std::filesystem::exists("st2.txt"));

  // A node whose X_Y line lacks its y has no place: link 2 from (5, -25) to
  // (25, ?) gives no crossing (read as (25, 0) it would cross the west side).
  std::string bad = cif.substr(0, cif.find("LINK 2"));
  bad += "LINK 2\nNODES 2\nNODE 1\nX_Y 5 -25\nNODE 2\nX_Y 25\n";
  write_file("bad.cif", bad);
  xy_ = xy_output{};
  xy_.mask_on = 1;
  xy_.points_file = "inset.msk";
  xy_.stflow_path = "st3.txt";
  const std::string partial = stdout_of([&] {
    open_xy_output_files(xy_, 0.0, 0.0, 5, 4, 10.0, map_, &depths_, nullptr);
    setup_xy_stream_output(xy_, "bad.cif", &qp);
  });
  ASSERT_EQ(xy_.stream_points.size(), 1u) << partial;
  EXPECT_EQ(xy_.stream_points[0].link, 1);
  xy_output_close(xy_);
}

// The cell-location echo gives row, column and the active-cell number.
TEST(XyLocateCell, EchoesRowColumnAndCell) {
  auto m = std::make_unique<model>();
  m->rows = 2;
  m->cols = 3;
  m->mask = cell_map(2, 3, {2});
  std::vector<int> rows{0, 2, 1, 3};
  std::vector<int> cols{0, 3, 2, 1};
  std::vector<int> cells(4, 0);
  const std::string console = stdout_of([&] {
    EXPECT_EQ(locate_cell_number(*m, rows, cols, cells, 1), 5);
    EXPECT_EQ(locate_cell_number(*m, rows, cols, cells, 2), 0);  // inactive
    EXPECT_EQ(locate_cell_number(*m, rows, cols, cells, 3), 0);  // outside the grid
  });
  EXPECT_EQ(console, "2  3   5 \n");
  EXPECT_EQ(cells, (std::vector<int>{0, 5, 0, 0}));
}

// Runs the project in the current folder in this process; the console.
std::string run_project(const std::string& project) {
  global_error = error_record{};
  run_outcome outcome;
  const std::string console = stdout_of([&] { outcome = run_simulation(project, nullptr, ""); });
  EXPECT_FALSE(outcome.failed) << console;
  global_error = error_record{};
  return console;
}

// The bundled basin with an inset mask across its valley: the overland
// output has a point per edge cell and a row per hydrograph interval, the
// channel crosses the inset twice and gives one stream point, and the run
// without groundwater names the head output it left off.
TEST(XyOutputRun, BasinWithAnInsetMask) {
  temp_dir dir(true);
  const int edge_cells = xy_fixture::basin_with_inset(
      dir.path(), "XYBDYOUTPUT_MASK inset.msk\nXYBDYOUTPUT_OVDEP ov.xy\nXYBDYOUTPUT_GWHEAD gw.xy\n"
                  "XYBDYOUTPUT_STFLOW st.xy\n");

  const std::string console = run_project("basin.prj");
  EXPECT_NE(console.find("WADRO identified 1 stream link/nodes as crossing the inset mask boundary.\n1,46\t\n"),
            std::string::npos)
      << console;

  const std::string ov = read_file("ov.xy");
  ASSERT_EQ(ov.rfind("XY_OV_DEPTH\n" + std::to_string(edge_cells) + "\nDATE       TIME \t", 0), 0u) << ov.substr(0, 200);
  const std::vector<std::string> ov_rows = xy_fixture::rows_of(ov, 3);
  ASSERT_EQ(ov_rows.size(), 8u);  // 0, 5, ..., 30 minutes, then the end mark
  EXPECT_EQ(ov_rows.front().substr(0, 17), "2004 07 15 13 30\t");
  EXPECT_EQ(ov_rows[6].substr(0, 17), "2004 07 15 14 00\t");
  EXPECT_EQ(ov_rows[6].size(), 17u + 10u * edge_cells);
  EXPECT_EQ(ov_rows.back(), "END_TS");

  const std::string st = read_file("st.xy");
  ASSERT_EQ(st.rfind("XY_STREAM_HYDROGRAPHS\n1\nX                 \t       1485.000\nY                 \t        900.000\n",
                     0),
            0u)
      << st;
  const std::vector<std::string> st_rows = xy_fixture::rows_of(st, 4);
  ASSERT_EQ(st_rows.size(), 8u);
  EXPECT_EQ(st_rows.back(), "END_TS");
  EXPECT_FALSE(std::filesystem::exists("gw.xy"));
  EXPECT_NE(read_file("basin.sum").find("XY boundary output left off: XY_GW_HEAD (the run simulates no groundwater)\n"),
            std::string::npos);
}

// The groundwater example with a points file: the head at a cell centre is
// that cell's water table when the run starts.
TEST(XyOutputRun, GroundwaterHeadsAtPoints) {
  temp_dir dir(true);
  bundled::copy_example_inputs("groundwater", dir.path());
  write_file("groundwater.prj", read_file("groundwater.prj") +
                                    "XYBDYOUTPUT_PTS pts.txt\nXYBDYOUTPUT_OVDEP ov.xy\nXYBDYOUTPUT_GWHEAD gw.xy\n");
  write_file("pts.txt", "2\n15 285 11\n345 15 12\n");
  run_project("groundwater.prj");
  const std::string gw = read_file("gw.xy");
  ASSERT_EQ(gw.rfind("XY_GW_HEAD\n2\nDATE       TIME \t        11        12\n2004 07 15 13 30\t    59.996    49.710\n",
                     0),
            0u)
      << gw.substr(0, 300);
  const std::vector<std::string> rows = xy_fixture::rows_of(gw, 3);
  ASSERT_EQ(rows.size(), 26u);  // every 30 minutes over 12 hours, then the end mark
  EXPECT_EQ(rows.back(), "END_TS");
  EXPECT_EQ(xy_fixture::rows_of(read_file("ov.xy"), 3).size(), 26u);
}

}  // namespace
