// Whole runs with sediment and a contaminant over land: the erosion example
// (three particle classes and a sorbing contaminant on a hillslope), a
// conservative tracer in the rain on the kinematic-wave plane, and a large
// plane whose files must not depend on the thread count. Each class of
// sediment and the contaminant's dissolved mass balance close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

std::string run_project(const temp_dir& dir, const std::string& project, const std::string& summary) {
  const int status = validation::run_model(dir.path(), project);
  EXPECT_EQ(status, 0) << read_file(dir.file("console.txt"));
  return status == 0 ? read_file(dir.file(summary)) : std::string();
}

// The value at the end of a label's line (the dotted lines of the
// constituent blocks), NaN when the label is missing.
double line_value(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  const std::size_t end = text.find('\n', at);
  const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  const std::size_t last = line.find_last_of(' ');
  return last == std::string::npos ? std::nan("") : std::strtod(line.c_str() + last + 1, nullptr);
}

// Every "Mass balance error for sediment k" line of the summary, and the
// contaminant's dissolved balance, close to round-off.
void expect_balances_close(const std::string& summary, int classes) {
  for (int k = 1; k <= classes; ++k) {
    const std::string label = "Mass balance error for sediment " + std::to_string(k);
    const double error = validation::value_after(summary, label);
    ASSERT_FALSE(std::isnan(error)) << label << "\n" << summary;
    EXPECT_NEAR(error, 0.0, 1e-4) << label;
  }
  const double dissolved = line_value(summary, "Dissolved mass balance error ");
  ASSERT_FALSE(std::isnan(dissolved)) << summary;
  EXPECT_NEAR(dissolved, 0.0, 1e-4);
}

// The bundled example: soil eroded in all three classes, part of it settles
// and the rest leaves through the outlet; the contaminant leaves the soil
// with the surface water and with the eroded sediment.
TEST(QualityRun, ErosionExampleBalancesEveryClassAndTheContaminant) {
  temp_dir dir;
  bundled::copy_example_inputs("erosion", dir.path());
  const std::string summary = run_project(dir, "erosion.prj", "erosion.sum");
  ASSERT_FALSE(summary.empty());
  expect_balances_close(summary, 3);
  for (int k = 1; k <= 3; ++k) {
    const std::string n = std::to_string(k);
    EXPECT_GT(validation::value_after(summary, "Total sediment " + n + " eroded from surface:"), 0.0) << k;
    EXPECT_GT(validation::value_after(summary, "Total sediment " + n + " routed through outlet"), 0.0) << k;
  }
  EXPECT_GT(line_value(summary, "Uptake from soil "), 0.0);  // exchange with the soil water
  EXPECT_GT(line_value(summary, "Sediment source "), 0.0);   // released from the eroded soil
  // The outlet sediment series: one line per written step, sediment
  // discharge (m3/s) that rises while it rains.
  const auto series = validation::read_series(dir.file("erosion.sed"));
  ASSERT_GT(series.size(), 5u);
  double peak = 0.0;
  for (const auto& [minutes, q] : series) peak = std::max(peak, q);
  EXPECT_GT(peak, 0.0);
  for (const char* bad : {" nan", " -nan", " inf\n", " -inf"}) EXPECT_EQ(summary.find(bad), std::string::npos) << bad;
}

// The numbers of an ASCII grid after its six header lines.
std::vector<double> grid_values(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < 6 && std::getline(in, line); ++k) {
  }
  std::vector<double> values;
  double v = 0.0;
  while (in >> v) values.push_back(v);
  return values;
}

// ADJUST_ELEV on the erosion example: the written ground is the input's
// raised by each cell's net deposited volume over its 100 m2. Over the
// slope the rises add up to what the summary books as deposited less
// eroded (the 0.55 m3 that left through the outlet); the scoured cells are
// lower, those where soil settled higher, and every class still balances.
TEST(QualityRun, ErosionExampleMovesTheGroundByTheNetDeposition) {
  temp_dir dir;
  bundled::copy_example_inputs("erosion", dir.path());
  std::string project = read_file(dir.file("erosion.prj"));
  ASSERT_TRUE(validation::replace_first(project, "MAP_FREQ 360", "MAP_FREQ 360\nADJUST_ELEV adjusted.asc"));
  write_file(dir.file("erosion.prj"), project);
  const std::string summary = run_project(dir, "erosion.prj", "erosion.sum");
  ASSERT_FALSE(summary.empty());
  expect_balances_close(summary, 3);
  const std::vector<double> ground = grid_values(read_file(dir.file("elevation.asc")));
  const std::vector<double> adjusted = grid_values(read_file(dir.file("adjusted.asc")));
  ASSERT_EQ(ground.size(), 180u);
  ASSERT_EQ(adjusted.size(), ground.size());
  double lowest = 0.0;
  double highest = 0.0;
  double volume = 0.0;  // m3
  for (std::size_t k = 0; k < ground.size(); ++k) {
    const double rise = adjusted[k] - ground[k];
    lowest = std::min(lowest, rise);
    highest = std::max(highest, rise);
    volume += rise * 100.0;
  }
  double booked = 0.0;
  for (int k = 1; k <= 3; ++k) {
    const std::string n = std::to_string(k);
    booked += validation::value_after(summary, "Total sediment " + n + " deposited on surface:") -
              validation::value_after(summary, "Total sediment " + n + " eroded from surface:");
  }
  EXPECT_LT(booked, -0.5);
  EXPECT_NEAR(volume, booked, 2e-3);  // the map prints 1e-6 m: 1e-4 m3 a cell
  EXPECT_LT(lowest, -1e-4);           // about -0.27 mm where the soil was scoured
  EXPECT_GT(highest, 5e-4);           // about +1.1 mm where it settled
}

// A conservative tracer in the rain on the tilted plane (10.8 mm/h for 90
// minutes on 8,000 m2 = 129.6 m3 at 10 g/m3, no infiltration, no decay):
// the event books 1.296 kg of rain load and the dissolved balance closes.
TEST(QualityRun, TracerInTheRainOnThePlaneIsConserved) {
  temp_dir dir;
  bundled::copy_example_inputs("plane", dir.path());
  std::ostringstream table;
  table << "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"all.idx\" \"All\"\n\n"
        << "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"All\" \"tracer.out\"\n"
        << "PRECIP_CONC 10.0\nPARTITION 0.0\nNUM_IDS 1\n"
        << "ID    DESCRIPTION                                                                     "
           "DISP DECAY UPTAKE LOAD CONC SOIL EXCH UNUSED\n"
        << "1     Plane                                                                           "
           "0 0 0 0 0 0 0 0\n";
  write_file(dir.file("plane.cmt"), table.str());
  std::string grid = "north: 10.00\nsouth: 0.00\neast: 800.00\nwest: 0.00\nrows: 1\ncols: 80\n";
  for (int c = 1; c <= 80; ++c) grid += c < 80 ? "1 " : "1\n";
  write_file(dir.file("all.idx"), grid);
  write_file(dir.file("plane.prj"), read_file(dir.file("plane.prj")) + "MAPPING_TABLE plane.cmt\nOV_CON_TRANS\n");
  const std::string summary = run_project(dir, "plane.prj", "plane.sum");
  ASSERT_FALSE(summary.empty());
  EXPECT_NEAR(line_value(summary, "Precipitation gain "), 1.30, 1e-9);  // 1.296 printed to 2 places
  const double out = line_value(summary, "Outlet flux ");
  const double left = line_value(summary, "Final Dissolved Mass on Overland ");
  EXPECT_NEAR(out + left, 1.296, 0.006);
  EXPECT_NEAR(line_value(summary, "Dissolved mass balance error "), 0.0, 1e-4);
  // The run's watershed balance finds the rain's load again.
  const std::size_t global = summary.find("Contaminant Transport Global Summary for Contaminant     1 \n");
  ASSERT_NE(global, std::string::npos) << summary;
  const std::string block = summary.substr(global);
  EXPECT_NEAR(validation::value_after(block, "Precipitation inputs"), 1.30, 1e-9);
  const double error = validation::value_after(block, "Contam mass balance error");
  ASSERT_FALSE(std::isnan(error)) << block;
  EXPECT_LT(std::fabs(error), 1e-4) << block;
}

// A 70 x 70 plane (4,900 cells: the cell loops run in parallel) with
// erosion and a sorbing contaminant: every file is the same with one and
// four threads.
TEST(QualityRun, ErosionAndContaminantFilesDoNotDependOnTheThreadCount) {
  temp_dir dir;
  std::string first;
  for (const int threads : {1, 4}) {
    const std::filesystem::path run = dir.path() / ("threads" + std::to_string(threads));
    std::filesystem::create_directories(run);
    bundled::copy_example_inputs("erosion", run);
    // The generated grid replaces the example's; one soil covers it.
    ASSERT_EQ(validation::generate(run, "plane",
                                   "--rows 70 --cols 70 --cell 10 --slope 0.03 --rain 40 --rain-minutes 20 "
                                   "--minutes 40 --timestep 5 --manning 0.035 --name big"),
              0);
    std::string soils = "north: 700.00\nsouth: 0.00\neast: 700.00\nwest: 0.00\nrows: 70\ncols: 70\n";
    for (int r = 1; r <= 70; ++r)
      for (int c = 1; c <= 70; ++c) soils += c < 70 ? (c <= 35 ? "1 " : "2 ") : "2\n";
    write_file((run / "soils.idx").string(), soils);
    std::string project = read_file((run / "erosion.prj").string());
    for (const char* card : {"ROWS 6", "COLS 30", "OUTROW 6", "OUTCOL 30", "TOT_TIME 90"}) {
      const std::size_t at = project.find(std::string(card) + "\n");
      ASSERT_NE(at, std::string::npos) << card;
      project.erase(at, std::string(card).size() + 1);
    }
    project += "ROWS 70\nCOLS 70\nOUTROW 70\nOUTCOL 70\nTOT_TIME 40\nNUM_THREADS " + std::to_string(threads) + "\n";
    write_file((run / "erosion.prj").string(), project);
    ASSERT_EQ(validation::run_model(run, "erosion.prj"), 0) << read_file((run / "console.txt").string());
    const std::string files = read_file((run / "erosion.sum").string()) + read_file((run / "erosion.sed").string()) +
                              read_file((run / "erosion.otl").string());
    if (threads == 1) {
      expect_balances_close(read_file((run / "erosion.sum").string()), 3);
      first = files;
    } else {
      EXPECT_TRUE(files == first) << "the files differ with four threads";
    }
  }
}

}  // namespace
