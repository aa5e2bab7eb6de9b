#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "run/driver.h"
#include "core/errors.h"
#include "tests/output/output_fixture.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/bundled_examples.h"
#include "tests/support/temp_dir.h"

namespace {

// The bundled minimal project (one hour, 30 s steps, HYD_FREQ 15 minutes)
// writes one outlet line every 15 minutes, from the start to the end.
TEST(OutletRun, MinimalProjectWritesItsOutletHydrograph) {
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  global_error = error_record{};
  run_outcome outcome;
  const std::string console = stdout_of([&] { outcome = run_simulation("minimal.prj", nullptr, ""); });
  EXPECT_FALSE(outcome.failed);

  // The progress lines: elapsed minutes and the outlet discharge (cms).
  std::map<double, double> progress;
  {
    std::istringstream text(console);
    std::string line;
    while (std::getline(text, line)) {
      double elapsed = 0.0;
      double q = 0.0;
      const std::size_t at = line.find("Qout=");
      if (line.rfind("event", 0) != 0 || at == std::string::npos) continue;
      if (std::sscanf(line.c_str(), "event %*d elapsed time %lf", &elapsed) != 1) continue;
      q = std::stod(line.substr(at + 5));
      progress[elapsed] = q;
    }
  }

  std::istringstream lines(read_file(dir.file("minimal.otl")));
  std::string line;
  std::vector<double> times;
  double peak = 0.0;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.size(), 18u) << line;  // "%8.2lf %9.3lf"
    const double t = std::stod(line.substr(0, 8));
    const double q = std::stod(line.substr(9));
    times.push_back(t);
    peak = std::max(peak, q);
    // Each line's discharge is the one the progress line of that time shows.
    const auto shown = progress.find(t);
    ASSERT_NE(shown, progress.end()) << "no progress line at " << t;
    EXPECT_NEAR(q, shown->second, 0.0051) << line;
  }
  EXPECT_EQ(times, (std::vector<double>{0.0, 15.0, 30.0, 45.0, 60.0}));
  EXPECT_GT(peak, 0.0);
}

// The reservoir-model cards: the outlet inflow file gets a line per output
// interval and the segment-flow file a row of the interval's mean inflow
// into the segment of the outlet cell.
TEST(OutletRun, ReservoirModelFilesOfTheMinimalProject) {
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  {
    std::ofstream prj(dir.file("minimal.prj"), std::ios::app);
    prj << "Q3_INPUT q3in.txt\nQ3_FLUXES\nQ3_SEGMENT_MAP segs.map\nQ3_SEGMENT_FLUXES segflows.txt\n";
    std::ofstream segs(dir.file("segs.map"));
    segs << "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n"
            "0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 5\n";
  }
  global_error = error_record{};
  run_outcome outcome;
  const std::string console = stdout_of([&] { outcome = run_simulation("minimal.prj", nullptr, ""); });
  ASSERT_FALSE(outcome.failed) << console;

  // 15 July 2004 is day 197; the run starts at 13:30.
  std::istringstream inflow(read_file(dir.file("q3in.txt")));
  std::string line;
  std::getline(inflow, line);
  EXPECT_EQ(line, "  output from WADRO");
  std::getline(inflow, line);
  std::getline(inflow, line);
  EXPECT_EQ(line, "    JDAY     QIN");
  std::vector<std::string> days;
  while (std::getline(inflow, line)) days.push_back(line.substr(0, 8));
  EXPECT_EQ(days, (std::vector<std::string>{"197.6   ", "197.6   ", "197.6   ", "197.6   ", "197.6   "}));

  std::istringstream flows(read_file(dir.file("segflows.txt")));
  ASSERT_TRUE(std::getline(flows, line));
  EXPECT_EQ(line, "   jday   5         ");
  int rows = 0;
  double largest = 0.0;
  while (std::getline(flows, line)) {
    ++rows;
    double day = 0.0;
    double q = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &day, &q), 2) << line;
    if (rows == 1) {
      EXPECT_EQ(line.substr(0, 10), "1.000     ");
    }
    largest = std::max(largest, q);
  }
  EXPECT_EQ(rows, 5);
  // The inflow into the outlet cell is of the order of the outlet discharge
  // (peak about 0.02 m3/s): face flows are not scaled by the 30 m grid size.
  EXPECT_GT(largest, 0.0);
  EXPECT_LT(largest, 0.1);
}

}  // namespace
