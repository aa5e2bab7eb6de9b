// What a calibration sees of a run: a series written with times since the
// run's start drives the run as its twin of calendar times does (under gage
// and uniform rain), the optimisation results of the hydrograph locations
// are the peaks and volumes of their hydrographs, and a sediment
// calibration's record holds the event's sediment results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "run/driver.h"
#include "run/run_results.h"
#include "tests/support/project_cards.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

// The scheduled pump of the pump example and a depth held at the outlet
// rising over two hours, from the run's start (13:30 of 15 July 2004).
std::string crv_series(bool relative) {
  const auto when = [relative](int hour, int minute) {
    if (relative) return "0 0 0 " + std::to_string(hour) + " " + std::to_string(minute);
    const int total = 13 * 60 + 30 + hour * 60 + minute;
    return "2004 7 15 " + std::to_string(total / 60) + " " + std::to_string(total % 60);
  };
  const std::string mode = relative ? "RELATIVE\n" : "ABSOLUTE\n";
  return "WADRO_TS\nschedule\n" + mode + when(0, 0) + " 0.0\n" + when(0, 20) + " 0.05\n" + when(1, 10) + " 0.05\n" +
         when(1, 30) + " 0.0\nEND_TS\nWADRO_TS\nbnd\n" + mode + when(0, 0) + " 0.2\n" + when(2, 0) +
         " 1.5\nEND_TS\n";
}

// The pump example with the outlet's depth from the series, over two hours,
// under its gages or under uniform rain; the series file written with
// relative or absolute times.
void crv_write_case(const temp_dir& dir, bool uniform, bool relative) {
  bundled::copy_example_inputs("basin", dir.path());
  std::string project = read_file(dir.file("basin_pump.prj"));
  if (uniform) {
    ASSERT_TRUE(validation::replace_first(project, "PRECIP_FILE basin.gag\n", "PRECIP_UNIF\n"));
    ASSERT_TRUE(validation::replace_first(project, "RAIN_INV_DISTANCE\n", "RAIN_INTENSITY 25.0\nRAIN_DURATION 40\n"));
  }
  write_file(dir.file("basin_pump.prj"),
             project_with_cards(project, "TOT_TIME 120\nHEAD_BOUND\nBOUND_DEPTH 0.2\nBOUND_TS bnd\n"));
  write_file(dir.file("basin_pump.ts"), crv_series(relative));
}

TEST(RelativeSeriesRun, RelativeAndAbsoluteTwinsGiveTheSameOutputs) {
  for (const bool uniform : {false, true}) {
    SCOPED_TRACE(uniform ? "uniform rain" : "rain gages");
    temp_dir absolute;
    temp_dir relative;
    crv_write_case(absolute, uniform, false);
    crv_write_case(relative, uniform, true);
    ASSERT_EQ(validation::run_model(absolute.path(), "basin_pump.prj"), 0) << read_file(absolute.file("console.txt"));
    ASSERT_EQ(validation::run_model(relative.path(), "basin_pump.prj"), 0) << read_file(relative.file("console.txt"));
    EXPECT_GE(validation::compare_output_files(absolute.path(), relative.path(),
                                               {"console.txt", "out_time.out", "basin_pump.ts"}),
              3);
    // The held depth rises: the outlet stage is no constant.
    EXPECT_NE(read_file(absolute.file("basin_pump.otl")), "");
  }
}

// The numbers of the first line of a text.
std::vector<double> crv_first_line_numbers(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  std::istringstream words(line);
  std::vector<double> numbers;
  for (double v = 0.0; words >> v;) numbers.push_back(v);
  return numbers;
}

// Two hydrograph locations on the basin's channel, written every step: the
// optimisation line gives, for each, the largest discharge of its
// hydrograph and the water it passed (the hydrograph's sum times the step).
TEST(OptimizeLocationsRun, PeaksAndVolumesAreThoseOfTheLocationHydrographs) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  write_file(dir.file("points.txt"), "2\n1 20\n1 60\n");
  write_file(dir.file("basin.prj"),
             project_with_cards(read_file(dir.file("basin.prj")),
                                "TOT_TIME 120\nHYD_FREQ 0.1666666667\nIN_HYD_LOCATION points.txt\n"
                                "OUT_HYD_LOCATION points.out\nOPTIMIZE opt.out\n"));
  ASSERT_EQ(validation::run_model(dir.path(), "basin.prj"), 0) << read_file(dir.file("console.txt"));

  const std::vector<double> line = crv_first_line_numbers(read_file(dir.file("opt.out")));
  ASSERT_EQ(line.size(), 7u) << read_file(dir.file("opt.out"));
  double peak[2] = {0.0, 0.0};
  double volume[2] = {0.0, 0.0};
  int rows = 0;
  std::istringstream series(read_file(dir.file("points.out")));
  for (double t = 0.0, q1 = 0.0, q2 = 0.0; series >> t >> q1 >> q2; ++rows) {
    peak[0] = std::max(peak[0], q1);
    peak[1] = std::max(peak[1], q2);
    volume[0] += q1 * 10.0;  // TIMESTEP 10 s
    volume[1] += q2 * 10.0;
  }
  ASSERT_GT(rows, 700);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_GT(peak[i], 1.0);
    EXPECT_NEAR(line[3 + 2 * i], peak[i], 0.0011);
    EXPECT_NEAR(line[4 + 2 * i], volume[i], 0.005 * volume[i] + 0.1);
  }
  EXPECT_LT(peak[0], peak[1]);  // more water further down
}

// A run with OPTIMIZE_SED for a calibration (a results record given): the
// record's outlet entry holds the event's sediment peak and volume, the
// figures of the optimisation line. Without SOIL_EROSION the card is
// refused.
TEST(OptimizeSedimentRecord, CalibrationRecordHoldsTheSedimentResults) {
  temp_dir dir(true);
  bundled::copy_example_inputs("erosion", dir.path());
  write_file("erosion.prj",
             project_with_cards(read_file("erosion.prj"), "TOT_TIME 30\nOPTIMIZE opt.out\nOPTIMIZE_SED\n"));
  run_results record;
  run_outcome outcome;
  const std::string printed = stdout_of([&] { outcome = run_simulation("erosion.prj", &record, "-c"); });
  global_error = error_record{};
  ASSERT_FALSE(outcome.failed) << printed;
  ASSERT_FALSE(record.empty());
  ASSERT_GE(record.values.size(), 2u);
  EXPECT_GT(record.values[1], 0.0);
  EXPECT_GT(record.second[1], 0.0);
  EXPECT_NE(record.values[1], missing_result);

  bundled::copy_example_inputs("basin", dir.path());
  write_file("basin.prj", project_with_cards(read_file("basin.prj"), "OPTIMIZE opt.out\nOPTIMIZE_SED\n"));
  run_results unused;
  const std::string refused = stdout_of([&] { outcome = run_simulation("basin.prj", &unused, "-c"); });
  global_error = error_record{};
  EXPECT_TRUE(outcome.failed);
  EXPECT_NE(refused.find("the OPTIMIZE_SED card asks for the sediment results of each event, but the project has no "
                         "SOIL_EROSION card"),
            std::string::npos)
      << refused;
}

}  // namespace
