// A nested run on the bundled plane: its first cell takes its depth from an
// XY point file by cell id, and a cell of boundary type 8 halfway down takes
// its depth from two positioned points. The water the points give and take
// is booked at the boundary, and the run's water balance closes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/input/grid_fixtures.h"
#include "tests/validation/validation_support.h"

using grid_fixture::table_row;

TEST(XyInputsRun, NestedPlaneTakesItsBoundaryDepthsFromXyFiles) {
  temp_dir dir;
  bundled::copy_example_inputs("plane", dir.path());
  write_file(dir.file("ovdep.xy"),
             "XY_OV_DEPTH\n1\nDATE       TIME \t         1\n"
             "2004 07 15 13 30\t     0.000\n"
             "2004 07 15 14 30\t     0.050\n"
             "2004 07 15 16 00\t     0.020\n"
             "END_TS\n");
  // Cell 60's centre is at x 595, y 5: 45 m and 55 m from the two points.
  write_file(dir.file("ovinterp.xy"),
             "XY_OV_DEPTH_INTERP\n2\nX X 550 650\nY Y 5 5\n"
             "2004 07 15 13 30\t 0.010 0.030\n"
             "2004 07 15 16 30\t 0.040 0.000\n"
             "END_TS\n");
  std::string ids = "north: 10.00\nsouth: 0.00\neast: 800.00\nwest: 0.00\nrows: 1\ncols: 80\n";
  for (int c = 1; c <= 80; ++c) ids += c == 60 ? "2 " : "1 ";
  write_file(dir.file("bdy.idx"), ids + "\n");
  write_file(dir.file("table.cmt"),
             "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"bdy.idx\" Boundaries\n"
             "OVERLAND_BOUNDARY Boundaries\nNUM_IDS 2\nID  DESCRIPTION  TYPE  VALUE\n" +
                 table_row(1, "", "0 0") + table_row(2, "", "8 8"));
  write_file(dir.file("plane.prj"), read_file(dir.file("plane.prj")) +
                                        "MAPPING_TABLE table.cmt\nXYBDYINPUT_OVDEP ovdep.xy\n"
                                        "XYBDYINPUT_OVDEPTHINTERP ovinterp.xy\nNUM_THREADS 1\n");
  ASSERT_EQ(validation::run_model(dir.path(), "plane.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("plane.sum"));
  const std::string console = read_file(dir.file("console.txt"));
  auto value = [&](const std::string& label) { return validation::value_after(summary, label); };

  // Cell 1 is filled to 5 cm and kept there against the flow leaving it.
  const double gained = value("Volume gained from specified head boundary:");
  const double lost = value("Volume lost to specified head boundary:");
  ASSERT_FALSE(std::isnan(gained)) << summary;
  EXPECT_GT(gained, 0.05 * 100.0);
  EXPECT_GT(lost, 0.0);
  // The interpolated cell starts (the first step, 5 s in) at (0.01/45^2 + 0.03/55^2) / (1/45^2 + 1/55^2).
  const double w1 = 1.0 / (45.0 * 45.0);
  const double w2 = 1.0 / (55.0 * 55.0);
  EXPECT_NEAR(validation::value_after(console, "Max head:"), (0.01 * w1 + 0.03 * w2) / (w1 + w2), 1e-5);
  EXPECT_EQ(summary.find("XY boundary input left off"), std::string::npos);

  EXPECT_NEAR(value("Overall mass balance error ="), 0.0, 1e-4) << summary;
  EXPECT_NEAR(value("Mass balance error of surface components ="), 0.0, 1e-4);
}

TEST(XyInputsRun, AnUnusableFileIsLeftOffAndNamedInTheSummary) {
  temp_dir dir;
  bundled::copy_example_inputs("plane", dir.path());
  write_file(dir.file("ovdep.xy"), "XY_OV_DEPTH\n-3\n");
  write_file(dir.file("plane.prj"),
             read_file(dir.file("plane.prj")) + "XYBDYINPUT_OVDEP ovdep.xy\nNUM_THREADS 1\n");
  ASSERT_EQ(validation::run_model(dir.path(), "plane.prj"), 0) << read_file(dir.file("console.txt"));
  EXPECT_NE(read_file(dir.file("console.txt")).find("Warning: No points in overland xy boundary input file.\n"),
            std::string::npos);
  const std::string summary = read_file(dir.file("plane.sum"));
  EXPECT_NE(summary.find("XY boundary input left off: overland XY_OV_DEPTH (ovdep.xy)\n"), std::string::npos)
      << summary;
  EXPECT_NEAR(validation::value_after(summary, "Overall mass balance error ="), 0.0, 1e-4);
}
