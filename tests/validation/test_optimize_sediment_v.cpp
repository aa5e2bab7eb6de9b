// Whole runs with OPTIMIZE and OPTIMIZE_SED: the event's line of the
// optimisation file holds the peak and the volume of the sediment that left
// through the outlet, and the closing line the run's volume; all three must
// agree with the totals the run's own summary and outlet series report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

// The optimisation file of a sediment run: "event peak volume" for the
// event, then "event objective".
struct optim_sed_lines {
  int event = -1;
  double peak = std::nan("");
  double volume = std::nan("");
  double objective = std::nan("");
  bool parsed = false;
};

optim_sed_lines read_optim_sed_lines(const std::string& path) {
  optim_sed_lines r;
  std::istringstream lines(read_file(path));
  std::string first;
  std::string second;
  std::string extra;
  if (!std::getline(lines, first) || !std::getline(lines, second)) return r;
  int closing_event = -1;
  r.parsed = std::sscanf(first.c_str(), "%d %lf %lf", &r.event, &r.peak, &r.volume) == 3 &&
             std::sscanf(second.c_str(), "%d %lf", &closing_event, &r.objective) == 2 &&
             !(lines >> extra);
  return r;
}

// Runs the copied example's project with the two cards added.
std::string run_with_optimize_sed(const temp_dir& dir, const std::string& project, const std::string& summary) {
  write_file(dir.file(project), read_file(dir.file(project)) + "OPTIMIZE optim.out\nOPTIMIZE_SED\n");
  const int status = validation::run_model(dir.path(), project);
  EXPECT_EQ(status, 0) << read_file(dir.file("console.txt"));
  return status == 0 ? read_file(dir.file(summary)) : std::string();
}

// The erosion example has no channels: the figures are those of the
// sediment that left the grid at the overland outlet, all classes together.
// Written every step, the outlet sediment series holds every step's
// discharge, so its largest value is the event's peak and its sum over the
// steps the volume the summary reports class by class.
TEST(OptimizeSedimentRun, HillslopeOutletSedimentMatchesSummaryAndSeries) {
  temp_dir dir;
  bundled::copy_example_inputs("erosion", dir.path());
  std::string project = read_file(dir.file("erosion.prj"));
  ASSERT_TRUE(validation::replace_first(project, "HYD_FREQ 12\n", "HYD_FREQ 0.01\n"));
  write_file(dir.file("erosion.prj"), project);
  const std::string summary = run_with_optimize_sed(dir, "erosion.prj", "erosion.sum");
  ASSERT_FALSE(summary.empty());

  double routed = 0.0;
  for (int k = 1; k <= 3; ++k) {
    const double v = validation::value_after(summary, "Total sediment " + std::to_string(k) + " routed through outlet");
    ASSERT_FALSE(std::isnan(v)) << k;
    routed += v;
  }
  ASSERT_GT(routed, 0.1);

  const auto series = validation::read_series(dir.file("erosion.sed"));
  ASSERT_GT(series.size(), 100u);
  double peak = 0.0;
  double volume = 0.0;
  for (const auto& [minutes, q] : series) {
    peak = std::max(peak, q);
    volume += q * 5.0;  // TIMESTEP 5 s
  }
  EXPECT_NEAR(volume, routed, 1e-6 * routed);

  const optim_sed_lines r = read_optim_sed_lines(dir.file("optim.out"));
  ASSERT_TRUE(r.parsed) << read_file(dir.file("optim.out"));
  EXPECT_EQ(r.event, 1);
  EXPECT_NEAR(r.volume, routed, 1e-6);      // printed with six decimals
  EXPECT_NEAR(r.objective, routed, 1e-6);   // one event: the run's total is the event's
  EXPECT_GT(peak, 1e-5);
  EXPECT_NEAR(r.peak, peak, 5e-7);
}

// The basin's channels route the sediment: the figures are the event's
// largest wash-load discharge and its wash-load volume through the outlet,
// as the event summary prints them (the sand that left is not wash load);
// the closing line holds the run's wash-load volume.
TEST(OptimizeSedimentRun, BasinWashLoadMatchesEventAndRunSummary) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  const std::string summary = run_with_optimize_sed(dir, "basin_quality.prj", "basin_quality.sum");
  ASSERT_FALSE(summary.empty());
  const double event_peak = validation::value_after(summary, "Maximum rate of wash-load discharge:");
  const double event_wash = validation::value_after(summary, "Event wash-load outlet discharge:");
  const double run_wash = validation::value_after(summary, "Total wash-load outlet discharge:");
  ASSERT_GT(event_wash, 0.0);
  ASSERT_GT(event_peak, 0.0);
  EXPECT_NEAR(run_wash, event_wash, 1e-8);
  EXPECT_GT(validation::value_after(summary, "Event sand outlet discharge:"), 0.0);

  const optim_sed_lines r = read_optim_sed_lines(dir.file("optim.out"));
  ASSERT_TRUE(r.parsed) << read_file(dir.file("optim.out"));
  EXPECT_EQ(r.event, 1);
  EXPECT_NEAR(r.peak, event_peak, 5e-7);
  EXPECT_NEAR(r.volume, event_wash, 1e-6);
  EXPECT_NEAR(r.objective, run_wash, 1e-6);
}

}  // namespace
