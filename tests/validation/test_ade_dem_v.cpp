// The alternating-direction overland scheme on the bundled DEM without
// infiltration: two hours of 30 mm/h fill the valley's hollows a metre and
// more deep, and the flood front reaches the outlet in the second hour. The
// outlet volume is an answer about the water, not about the course of the
// sub-steps: it moves little when the step is halved, and a rain higher by
// one part in a million moves it by about as much (a scheme that lets the
// deep water slosh from cell to cell moved it by 2 % and 0.5 %).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

double outlet_volume(const std::string& timestep, const std::string& rain) {
  temp_dir dir;
  bundled::copy_example_inputs("dem", dir.path());
  const auto replaced = [](const std::string& line) {
    for (const char* card : {"GREEN_AMPT", "CONDUCTIVITY", "CAPILLARY", "POROSITY", "MOISTURE", "TIMESTEP",
                             "RAIN_INTENSITY", "TOT_TIME"})
      if (line.rfind(card, 0) == 0) return true;
    return false;
  };
  std::string project;
  std::istringstream lines(read_file(dir.file("creek.prj")));
  for (std::string line; std::getline(lines, line);)
    if (!replaced(line)) project += line + "\n";
  project += "TIMESTEP " + timestep + "\nRAIN_INTENSITY " + rain + "\nTOT_TIME 120\n";
  write_file(dir.file("creek.prj"), project);
  EXPECT_EQ(validation::run_model(dir.path(), "creek.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("creek.sum"));
  EXPECT_LT(std::fabs(validation::value_after(summary, "Overall mass balance error =")), 1e-4);
  return validation::value_after(summary, "Total amount of discharge=");
}

TEST(AdeOnTheDem, OutletVolumeFollowsTheWaterNotTheSubSteps) {
  const double at_step = outlet_volume("10", "30");
  const double at_half = outlet_volume("5", "30");
  const double wetter = outlet_volume("10", "30.00003");
  ASSERT_GT(at_half, 1e5);  // the front has reached the outlet
  EXPECT_LT(std::fabs(at_step - at_half), 0.01 * at_half) << at_step << " m3 at 10 s, " << at_half << " at 5 s";
  EXPECT_LT(std::fabs(wetter - at_step), 1e-4 * at_step) << at_step << " m3, " << wetter << " with 1e-6 more rain";
}

}  // namespace
