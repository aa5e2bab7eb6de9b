// A run with an overland lake: the bundled plane with a pond dug into it,
// held downstream by a bank of higher ground. Rain and the flow from the
// slope above fill the pond, which takes in the low cell below it; the run's
// water balance and the lake's own balance close.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/refused_runs.h"
#include "tests/validation/tilted_v.h"
#include "tests/validation/validation_support.h"

namespace {

// The ground of the plane's one row with the given cells (1-based columns)
// set to new heights.
std::string reshaped_ground(const std::string& grid, const std::vector<std::pair<int, double>>& cells) {
  std::istringstream in(grid);
  std::string text;
  std::string line;
  for (int k = 0; std::getline(in, line); ++k) {
    if (k == 6) {
      std::istringstream row(line);
      std::vector<std::string> values;
      for (std::string v; row >> v;) values.push_back(v);
      for (const auto& [col, z] : cells) values[static_cast<std::size_t>(col - 1)] = std::to_string(z);
      line.clear();
      for (const std::string& v : values) line += v + " ";
    }
    text += line + "\n";
  }
  return text;
}

TEST(OverlandLakeRun, WaterBalanceCloses) {
  temp_dir dir;
  bundled::copy_example_inputs("plane", dir.path());
  // The pond at column 41 (ground 27, level 27.5), a low cell at 27.8 below
  // it and a bank at 29.5 below that.
  write_file(dir.file("elevation.asc"),
             reshaped_ground(read_file(dir.file("elevation.asc")), {{41, 27.0}, {42, 27.8}, {43, 29.5}}));
  std::string map = "north: 10.00\nsouth: 0.00\neast: 800.00\nwest: 0.00\nrows: 1\ncols: 80\n";
  for (int c = 1; c <= 80; ++c) map += c == 41 ? "1 " : "0 ";
  write_file(dir.file("lake.asc"), map + "\n");
  write_file(dir.file("lakes.dat"), "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 27.5 0\n");
  write_file(dir.file("plane.prj"), read_file(dir.file("plane.prj")) +
                                        "OVERLAND_LAKE_MAP lake.asc\nOVERLAND_LAKE_FILE lakes.dat\nNUM_THREADS 1\n");
  ASSERT_EQ(validation::run_model(dir.path(), "plane.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("plane.sum"));
  auto value = [&](const std::string& label) { return validation::value_after(summary, label); };

  const double rain = value("Total amount of precip=");
  const double lake_start = 50.0;  // 0.5 m over one cell of 100 m2
  const double lake_end = value("Final volume in overland lakes=");
  const double into = value("Volume of flow into overland lakes:");
  const double from = value("Volume of flow from overland lakes:");
  const double left = value("Final volume on surface=");
  const double out = value("Total amount of discharge=");
  const double infiltrated = value("Total amount of infiltration=");
  ASSERT_FALSE(std::isnan(lake_end) || std::isnan(into) || std::isnan(from)) << summary;
  EXPECT_NEAR(rain, 129.6, 1e-6);
  // Totals are printed to 0.01 m3.
  EXPECT_NEAR(lake_start + into - from, lake_end, 0.02);
  EXPECT_NEAR(value("Overland lake mass bal error m^3:"), 0.0, 0.005);
  EXPECT_NEAR(rain + lake_start, infiltrated + left + lake_end + out, 0.03);
  EXPECT_GT(lake_end, lake_start + 0.3 * 100.0);  // the pond rose over its low neighbour's ground
  EXPECT_NEAR(value("Mass input + original mass:"), value("Mass output + final mass:"), 1e-4);
  EXPECT_NEAR(value("Mass balance error of surface components ="), 0.0, 1e-6);
}

// An initial depth map over the lake's cell as well: the 1 cm on the lake's
// cell is water on the surface at the start, which the lake takes in, and
// the balances count it once (it was left out of the start's surface and
// then made 9 m3 when the lake took it).
TEST(OverlandLakeRun, InitialDepthOnTheLakesCellIsCountedOnce) {
  temp_dir dir;
  bundled::copy_example_inputs("minimal", dir.path());
  write_file(dir.file("minimal.prj"), read_file(dir.file("minimal.prj")) +
                                          "OVERLAND_LAKE_MAP lake.asc\nOVERLAND_LAKE_FILE lakes.dat\n"
                                          "OV_INIT_DEPTH depth.asc\n");
  const std::string ground = read_file(dir.file("elevation.asc"));
  const std::string head = ground.substr(0, ground.find("10.6"));
  write_file(dir.file("lake.asc"), head + "0 0 0 0\n0 1 0 0\n0 0 0 0\n0 0 0 0\n");  // ground 10.4 m
  write_file(dir.file("depth.asc"), head + "0.01 0.01 0.01 0.01\n0.01 0.01 0.01 0.01\n0.01 0.01 0.01 0.01\n"
                                           "0.01 0.01 0.01 0.01\n");
  write_file(dir.file("lakes.dat"), "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 10.5 0\n");
  ASSERT_EQ(validation::run_model(dir.path(), "minimal.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("minimal.sum"));
  EXPECT_NEAR(validation::value_after(summary, "Initial volume on surface="), 16 * 9.0, 0.005) << summary;
  EXPECT_NEAR(validation::value_after(summary, "Initial volume in overland lakes="), 90.0, 0.005) << summary;
  for (const char* label : {"Overall mass balance gap m^3 =", "Mass balance gap of surface components m^3 ="})
    EXPECT_NEAR(validation::value_after(summary, label), 0.0, 0.005) << label << "\n" << summary;
}

// A lake on the slope: one cell of the plane (column 41, ground 28.0 m)
// with 0.10 m of water over it and lower ground below. The lake gives the
// slope only the water that reached it above its first level: whatever the
// overland scheme, no more leaves the outlet than the rain and the lake's
// 10 m3, and the event and run summaries count the lake alike.
TEST(OverlandLakeRun, LakeOnASlopeGivesOnlyTheWaterItHolds) {
  for (const char* scheme : {"ade", "ade-pc", "explicit"}) {
    SCOPED_TRACE(scheme);
    temp_dir dir;
    bundled::copy_example_inputs("plane", dir.path());
    std::string map = "north: 10.00\nsouth: 0.00\neast: 800.00\nwest: 0.00\nrows: 1\ncols: 80\n";
    for (int c = 1; c <= 80; ++c) map += c == 41 ? "1 " : "0 ";
    write_file(dir.file("lake.asc"), map + "\n");
    std::istringstream ground(read_file(dir.file("elevation.asc")));
    std::string line;
    for (int k = 0; k < 7; ++k) std::getline(ground, line);
    std::istringstream row(line);
    double z = 0.0;
    for (int c = 1; c <= 41; ++c) row >> z;
    write_file(dir.file("lakes.dat"), "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 " + std::to_string(z + 0.10) + " 0\n");
    write_file(dir.file("plane.prj"), read_file(dir.file("plane.prj")) +
                                          "OVERLAND_LAKE_MAP lake.asc\nOVERLAND_LAKE_FILE lakes.dat\nNUM_THREADS 1\n"
                                          "OVERTYPE " + scheme + "\n");
    ASSERT_EQ(validation::run_model(dir.path(), "plane.prj"), 0) << read_file(dir.file("console.txt"));
    const std::string summary = read_file(dir.file("plane.sum"));
    auto value = [&](const std::string& label) { return validation::value_after(summary, label); };
    const double rain = value("Total amount of precip=");
    const double lake_start = 10.0;
    const double lake_end = value("Final volume in overland lakes=");
    const double out = value("Total amount of discharge=");
    const double left = value("Final volume on surface=");
    ASSERT_FALSE(std::isnan(rain) || std::isnan(lake_end) || std::isnan(out)) << summary;
    EXPECT_LE(out, rain + lake_start + 0.01) << summary;
    EXPECT_GE(lake_end, lake_start - 0.01) << summary;  // the water under its first level stays
    EXPECT_NEAR(rain + lake_start, left + lake_end + out, 0.03) << summary;
    EXPECT_NEAR(value("Overland lake mass bal error m^3:"), 0.0, 0.005) << summary;
    EXPECT_NEAR(value("Overall mass balance error ="), 0.0, 0.01) << summary;
    EXPECT_NEAR(value("mass conservation error:"), 0.0, 0.01) << summary;
    // The event counts the lake's water where the run does: once, by volume.
    EXPECT_NEAR(value("volume remaining on surface:"), left + lake_end, 0.1) << summary;
  }
}

// The value of grid row `row`, column `col` (1-based) of an ASCII grid.
double overland_lake_grid_value(const std::string& grid, int row, int col) {
  std::istringstream in(grid);
  std::string line;
  for (int k = 0; k < 6 + row && std::getline(in, line); ++k) {
  }
  std::istringstream values(line);
  double v = std::nan("");
  for (int c = 1; c <= col && (values >> v); ++c) {
  }
  return v;
}

// A one-cell lake on the minimal project's slope (row 2, column 2, ground
// 10.4 m) at 10.5 m: 0.1 m over its 900 m2, 90 m3, under a drizzle (0.01
// mm/h for a minute: 0.15 l on the lake), so it stays so for the hour. The
// DEPTH map, FLOOD_GRID and the cell depth file show the lake's 0.1 m on
// its cell, and the cell above it next to nothing.
TEST(OverlandLakeRun, LakesCellShowsItsLevelInEveryDepthOutput) {
  temp_dir dir;
  bundled::copy_example_inputs("minimal", dir.path());
  std::string project = read_file(dir.file("minimal.prj"));
  ASSERT_TRUE(validation::replace_first(project, "RAIN_INTENSITY 10.0", "RAIN_INTENSITY 0.01"));
  ASSERT_TRUE(validation::replace_first(project, "RAIN_DURATION 30", "RAIN_DURATION 1"));
  write_file(dir.file("minimal.prj"), project +
                                          "OVERLAND_LAKE_MAP lake.asc\nOVERLAND_LAKE_FILE lakes.dat\nMAP_TYPE 1\n"
                                          "DEPTH maps\nFLOOD_GRID flood.asc\n"
                                          "IN_CELLDEPDIS_LOCATION cells.loc\nOUT_CELLDEPDIS_LOCATION cells.out\n");
  const std::string ground = read_file(dir.file("elevation.asc"));
  write_file(dir.file("lake.asc"), ground.substr(0, ground.find("10.6")) + "0 0 0 0\n0 1 0 0\n0 0 0 0\n0 0 0 0\n");
  write_file(dir.file("lakes.dat"), "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 10.5 0\n");
  write_file(dir.file("cells.loc"), "2\n2 2\n1 2\n");
  ASSERT_EQ(validation::run_model(dir.path(), "minimal.prj"), 0) << read_file(dir.file("console.txt"));
  EXPECT_NEAR(validation::value_after(read_file(dir.file("minimal.sum")), "Final volume in overland lakes="), 90.0,
              0.005);

  for (const std::string grid : {"maps/depth.0001.asc", "flood.asc"}) {
    SCOPED_TRACE(grid);
    const std::string text = read_file(dir.file(grid));
    EXPECT_NEAR(overland_lake_grid_value(text, 2, 2), 0.1, 1e-6) << text;
    EXPECT_NEAR(overland_lake_grid_value(text, 1, 2), 0.0, 1e-6) << text;
  }
  std::istringstream lines(read_file(dir.file("cells.out")));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    std::istringstream in(line);
    double minutes = 0.0, lake = 0.0, above = 0.0;
    ASSERT_TRUE(in >> minutes >> lake >> above) << line;
    EXPECT_NEAR(lake, 0.1, 1e-6) << line;
    EXPECT_NEAR(above, 0.0, 1e-6) << line;
  }
  EXPECT_EQ(count, 5);  // the first step, then every 15 minutes of the hour
}

// The plane's lakes as docs/channel_files.md tells them (the default
// scheme). A one-cell lake on the 5 % slope, 0.1 m over its ground, cannot
// hold what reaches it: it spills on to the land below and keeps its first
// 10 m3. Dug into a pit 0.5 m below the next cell down, it fills to that
// rim (40 m3 over its first level) and spills the rest, at any time step.
TEST(OverlandLakeRun, PlaneLakeSpillsAndAPitKeepsWhatFillsItToItsRim) {
  struct outcome {
    double outlet = 0.0, lake = 0.0, into = 0.0;
  };
  auto run = [](double lake_ground, const std::string& step, std::string& summary) {
    temp_dir dir;
    bundled::copy_example_inputs("plane", dir.path());
    std::string map = "north: 10.00\nsouth: 0.00\neast: 800.00\nwest: 0.00\nrows: 1\ncols: 80\n";
    for (int c = 1; c <= 80; ++c) map += c == 41 ? "1 " : "0 ";
    write_file(dir.file("lake.asc"), map + "\n");
    write_file(dir.file("elevation.asc"), refused::edited("plane", "elevation.asc", "29.5000", tilted_v::number(lake_ground)));
    write_file(dir.file("lakes.dat"), "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 " + tilted_v::number(lake_ground + 0.1) + " 0\n");
    write_file(dir.file("plane.prj"), refused::edited("plane", "plane.prj", "TIMESTEP 5.00", "TIMESTEP " + step) +
                                          "OVERLAND_LAKE_MAP lake.asc\nOVERLAND_LAKE_FILE lakes.dat\n");
    EXPECT_EQ(validation::run_model(dir.path(), "plane.prj"), 0) << read_file(dir.file("console.txt"));
    summary = read_file(dir.file("plane.sum"));
    for (const char* label : {"Overall mass balance error =", "Overland lake mass bal error m^3:"})
      EXPECT_NEAR(validation::value_after(summary, label), 0.0, 0.005) << label << "\n" << summary;
    return outcome{validation::value_after(summary, "Total amount of discharge="),
                   validation::value_after(summary, "Final volume in overland lakes="),
                   validation::value_after(summary, "Volume of flow into overland lakes:")};
  };
  std::string summary;
  // On the slope: the lake passes on what reaches it.
  const outcome slope = run(29.5, "5.00", summary);
  EXPECT_NEAR(slope.lake, 10.0, 0.01) << summary;
  EXPECT_GT(slope.outlet, 0.97 * validation::value_after(summary, "Total amount of precip=")) << summary;
  // In the pit: 10 m3 at the start and 40 m3 to the rim stay; the rest leaves.
  for (const std::string step : {"5.00", "2.500"}) {
    SCOPED_TRACE(step);
    const outcome pit = run(28.5, step, summary);
    EXPECT_GE(pit.lake, 50.0) << summary;
    EXPECT_LT(pit.lake, 50.5) << summary;
    EXPECT_GT(pit.into, 40.0) << summary;
    EXPECT_NEAR(pit.outlet + pit.lake + validation::value_after(summary, "Final volume on surface="),
                validation::value_after(summary, "Total amount of precip=") + 10.0, 0.05)
        << summary;
  }
}

}  // namespace
