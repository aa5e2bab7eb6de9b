#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/validation/validation_support.h"

namespace {

using series = std::vector<std::pair<double, double>>;

// The (elapsed minutes, discharge) pairs of the console's progress lines.
series progress_lines(const std::string& console) {
  series lines;
  std::istringstream text(console);
  std::string line;
  while (std::getline(text, line)) {
    const double t = validation::value_after(line, "elapsed time");
    const double q = validation::value_after(line, "Qout=");
    if (!std::isnan(t) && !std::isnan(q)) lines.emplace_back(t, q);
  }
  return lines;
}

// The trapezoid-rule volume (m3) of a hydrograph in minutes and m3/s.
double trapezoid_volume(const series& s) {
  double v = 0.0;
  for (std::size_t k = 1; k < s.size(); ++k) v += (s[k].first - s[k - 1].first) * 60.0 * 0.5 * (s[k].second + s[k - 1].second);
  return v;
}

// A generated valley of 30 x 40 cells of 30 m without its channel and
// without infiltration, under 20 mm/h of steady uniform rain for 90 minutes,
// the outlet draining by Manning's law; the outlet hydrograph every minute.
void write_valley(const std::filesystem::path& folder, int timestep) {
  ASSERT_EQ(validation::generate(folder, "basin", "--rows 30 --cols 40 --minutes 150 --threads 1 --timestep " +
                                                     std::to_string(timestep)),
            0);
  const std::string dropped[] = {"CHAN_EXPLIC", "NON_ORTHO_CHANNELS", "CHANNEL_INPUT", "STREAM_CELL", "PRECIP_FILE",
                                 "RAIN_INV_DISTANCE", "GREEN_AMPT", "CONDUCTIVITY", "CAPILLARY", "POROSITY",
                                 "MOISTURE", "INF_DEPTH", "HYD_FREQ"};
  std::istringstream lines(read_file((folder / "basin.prj").string()));
  std::string project;
  std::string line;
  while (std::getline(lines, line)) {
    const std::string word = line.substr(0, line.find(' '));
    if (std::find(std::begin(dropped), std::end(dropped), word) == std::end(dropped)) project += line + "\n";
  }
  write_file((folder / "basin.prj").string(),
             project + "PRECIP_UNIF\nRAIN_INTENSITY 20.0\nRAIN_DURATION 90\nHYD_FREQ 1\n");
}

// Every progress-line discharge after the first hour lies within 1 % of the
// mean of its two neighbours (and the 0.01 m3/s the line prints): no
// sawtooth from the sweep order, no one-step dip from the sub-step layout.
void expect_smooth(const series& q, const std::string& what) {
  int checked = 0;
  for (std::size_t k = 1; k + 1 < q.size(); ++k) {
    if (q[k].first <= 60.0) continue;
    const double mean = 0.5 * (q[k - 1].second + q[k + 1].second);
    EXPECT_NEAR(q[k].second, mean, 0.01 * mean + 0.01) << what << " at minute " << q[k].first;
    ++checked;
  }
  EXPECT_GT(checked, 100) << what;
}

class ValleyOutlet : public testing::TestWithParam<int> {};

// At 10, 5 and 2 s steps the valley's outlet discharge is smooth, and the
// summary's peak, the progress lines and the hydrograph file tell the same
// story: the file's lines are the progress lines of their minutes, its peak
// is the summary's to 1 % (a line a minute samples a smooth peak), and it
// integrates to the balance's outlet volume.
TEST_P(ValleyOutlet, IsSmoothAndAgreesWithTheSummary) {
  const int timestep = GetParam();
  temp_dir dir;
  write_valley(dir.path(), timestep);
  ASSERT_EQ(validation::run_model(dir.path(), "basin.prj"), 0) << read_file(dir.file("console.txt"));
  const series progress = progress_lines(read_file(dir.file("console.txt")));
  const series file = validation::read_series(dir.file("basin.otl"));
  const std::string summary = read_file(dir.file("basin.sum"));
  ASSERT_GT(progress.size(), 150u * 60u / timestep);
  ASSERT_GE(file.size(), 150u);
  expect_smooth(progress, "progress line");

  const double peak = validation::value_after(summary, "Event peak discharge (cubic meters per second):");
  const double volume = validation::value_after(summary, "Total amount of discharge=");
  ASSERT_GT(peak, 1.0);
  double progress_peak = 0.0;
  for (const auto& [t, q] : progress) progress_peak = std::max(progress_peak, q);
  EXPECT_NEAR(progress_peak, peak, 0.005 + 1e-6);  // printed to 0.01 m3/s
  double file_peak = 0.0;
  for (const auto& [t, q] : file) {
    file_peak = std::max(file_peak, q);
    const auto line = std::find_if(progress.begin(), progress.end(),
                                   [&](const auto& p) { return std::fabs(p.first - t) < 1e-3; });
    if (t > 0.0 && line != progress.end()) {
      EXPECT_NEAR(q, line->second, 0.0055) << "minute " << t;
    }
  }
  EXPECT_NEAR(file_peak, peak, 0.01 * peak);
  EXPECT_NEAR(trapezoid_volume(file), volume, 0.005 * volume);
}

INSTANTIATE_TEST_SUITE_P(Steps, ValleyOutlet, testing::Values(10, 5, 2),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "s"; });

// The bundled basin, whose channel takes the outlet: its hydrograph file
// (a line every 5 minutes) integrates to the balance's outlet volume.
TEST(BasinOutlet, HydrographFileIntegratesToTheOutletVolume) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  write_file(dir.file("basin.prj"), read_file(dir.file("basin.prj")) + "NUM_THREADS 1\n");
  ASSERT_EQ(validation::run_model(dir.path(), "basin.prj"), 0) << read_file(dir.file("console.txt"));
  const double volume = validation::value_after(read_file(dir.file("basin.sum")), "Total amount of discharge=");
  ASSERT_GT(volume, 0.0);
  EXPECT_NEAR(trapezoid_volume(validation::read_series(dir.file("basin.otl"))), volume, 0.005 * volume);
}

}  // namespace
