#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/validation/calibration_twin.h"

namespace {

// The Monte Carlo example (examples/calibration, mc.in): the strip twin whose
// observations stand for a Manning n of 0.05, n drawn from [0.01, 0.2) with
// seed 1969.
using calibration_twin::lines_of;
using calibration_twin::make;

// The (cost, n) rows of a log below its header.
std::vector<std::pair<double, double>> log_rows(const std::vector<std::string>& log) {
  std::vector<std::pair<double, double>> rows;
  for (std::size_t i = 1; i < log.size(); ++i) {
    std::istringstream words(log[i]);
    double cost = 0.0;
    double n = 0.0;
    words >> cost >> n;
    EXPECT_FALSE(words.fail()) << log[i];
    rows.emplace_back(cost, n);
  }
  return rows;
}

// 200 draws of n with 1 and with 4 threads: the same log, every draw inside
// [0.01, 0.2), and a best draw that is the log's smallest absolute cost and
// lies within 5 % of 0.05.
TEST(MonteCarloTwin, FindsTheManningNOfItsOwnHydrograph) {
  temp_dir dir;
  for (const int threads : {1, 4}) {
    const std::filesystem::path run = dir.path() / ("threads" + std::to_string(threads));
    make(run, threads);
    ASSERT_EQ(validation::run_in(run, WADRO_BINARY, "-m200 mc.in"), 0) << read_file((run / "console.txt").string());
  }
  const std::filesystem::path one = dir.path() / "threads1";
  const std::string log_text = read_file((one / "0000_log_file_p0.log").string());
  EXPECT_EQ(log_text, read_file((dir.path() / "threads4" / "0000_log_file_p0.log").string()));
  EXPECT_EQ(read_file((one / "0000_best.out").string()), read_file((dir.path() / "threads4" / "0000_best.out").string()));

  const std::vector<std::string> log = lines_of(log_text);
  ASSERT_EQ(log.size(), 201u);
  EXPECT_EQ(log[0], "Cost  \t[ROUGH]\t");
  const std::vector<std::pair<double, double>> rows = log_rows(log);
  double smallest = 1e300;
  for (const auto& [cost, n] : rows) {
    EXPECT_GE(n, 0.01);
    EXPECT_LT(n, 0.2);
    smallest = std::min(smallest, std::fabs(cost));
  }
  double best_cost = 0.0;
  double best_n = 0.0;
  std::istringstream best(read_file((one / "0000_best.out").string()));
  char colon = 0;
  best >> best_cost >> colon >> best_n;
  ASSERT_FALSE(best.fail());
  EXPECT_EQ(colon, ':');
  EXPECT_NEAR(std::fabs(best_cost), smallest, 5e-7);
  EXPECT_NEAR(best_n, 0.05, 0.0025);
  const std::string console = read_file((one / "console.txt").string());
  EXPECT_NE(console.find("Monte Carlo seed: 1969\n"), std::string::npos);
  EXPECT_NE(console.find("Best objective function value: "), std::string::npos);
}

// "-s" makes 500 runs of the same sampler. The strip is shortened to 5
// minutes so that they stay cheap; only their count matters here.
TEST(MonteCarloTwin, SensitivityModeMakesFiveHundredRuns) {
  temp_dir dir;
  make(dir.path(), 0);
  const std::string project_path = (dir.path() / "twin.prj").string();
  std::string project = read_file(project_path);
  ASSERT_TRUE(validation::replace_first(project, "TOT_TIME 60\n", "TOT_TIME 5\n"));
  ASSERT_TRUE(validation::replace_first(project, "TIMESTEP 5.00\n", "TIMESTEP 30.00\n"));
  write_file(project_path, project);
  ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "-s mc.in"), 0)
      << read_file((dir.path() / "console.txt").string());
  const std::vector<std::string> log = lines_of(read_file((dir.path() / "0000_log_file_p0.log").string()));
  EXPECT_EQ(log.size(), 501u);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "0000_best.out"));
}

// A project that fails at start-up: every draw is logged as failed, no best
// is written and the mode ends with status 1.
TEST(MonteCarloTwin, EveryRunFailingGivesNoBest) {
  temp_dir dir;
  make(dir.path(), 0);
  write_file((dir.path() / "mc.in").string(), "twin.prj\nparams.in\nobs.txt\n1 7\n0.01 0.2\n");
  write_file((dir.path() / "mask.asc").string(), "not a grid\n");
  EXPECT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "-m3 mc.in"), 1);
  const std::string console = read_file((dir.path() / "console.txt").string());
  EXPECT_NE(console.find("Model run 3 failed: the model stopped on an error\n"), std::string::npos) << console;
  EXPECT_NE(console.find("3 of 3 model runs failed\n"), std::string::npos) << console;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "0000_best.out"));
  EXPECT_EQ(lines_of(read_file((dir.path() / "0000_log_file_p0.log").string())).size(), 4u);
}

}  // namespace
