// The nutrient example: 2 cm of water on a small plane carrying nitrate,
// ammonium and dissolved phosphorus, washed off by clean rain, while three
// soil pools release ammonium, nitrate and dissolved phosphorus into it. No
// kinetics run (every rate of the aquatic environment is 0), so every
// species must leave through the outlet or stay on the plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ascii_grid.h"
#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

// The watershed block of a species in the run summary ("" when missing).
std::string global_block(const std::string& summary, const std::string& species) {
  const std::size_t at = summary.find("Contaminant Transport Global Summary for " + species + " \n");
  if (at == std::string::npos) return {};
  const std::size_t end = summary.find("Contam mass balance error", at);
  return summary.substr(at, end == std::string::npos ? std::string::npos : end - at + 60);
}

struct NutrientExample : ::testing::Test {
  temp_dir dir;
  std::string summary;
  void SetUp() override {
    bundled::copy_example_inputs("nutrients", dir.path());
    for (const char* folder : {"tn", "tp", "no3", "nh4", "dp"}) std::filesystem::create_directories(dir.file(folder));
    const int rc = validation::run_model(dir.path(), "nutrients.prj");
    const std::string console = read_file(dir.file("console.txt"));
    if (rc != 0 && console.find("(card NUTRIENTS)") != std::string::npos)
      GTEST_SKIP() << "this build refuses nutrient runs";
    ASSERT_EQ(rc, 0) << console;
    summary = read_file(dir.file("nutrients.sum"));
    ASSERT_FALSE(summary.empty()) << console;
  }
};

TEST_F(NutrientExample, EverySpeciesBalancesAndAnAbsentOneStaysZero) {
  // 2 cm on 10 cells of 100 m2 = 20 m3: NO3 2.5 g/m3 -> 0.05 kg, NH4 1.0 -> 0.02 kg, DP 0.4 -> 0.008 kg.
  struct expected {
    const char* species;
    double initial_kg;
  };
  const expected table[] = {{"Nitrite (NO2-)", 0.0},
                            {"Nitrate (NO3-)", 0.05},
                            {"Ammonium (NH4+)", 0.02},
                            {"Organic Nitrogen (Organic N)", 0.0},
                            {"Dissolved Phosphorous (Dissolved P)", 0.008}};
  for (const expected& e : table) {
    SCOPED_TRACE(e.species);
    const std::string block = global_block(summary, e.species);
    ASSERT_FALSE(block.empty()) << summary;
    EXPECT_NEAR(validation::value_after(block, "Total initial mass"), e.initial_kg, 0.005);
    const double error = validation::value_after(block, "Contam mass balance error");
    ASSERT_FALSE(std::isnan(error)) << block;
    EXPECT_LT(std::fabs(error), 0.01) << block;
    if (e.initial_kg == 0.0) {
      EXPECT_EQ(validation::value_after(block, "Total final Mass"), 0.0) << block;
      EXPECT_EQ(validation::value_after(block, "Total mass out of system"), 0.0) << block;
    }
  }
  for (const char* bad : {" nan", " -nan", " inf\n", " -inf"}) EXPECT_EQ(summary.find(bad), std::string::npos) << bad;
}

TEST_F(NutrientExample, TotalNitrogenMapIsTheSumOfItsSpecies) {
  // Maps at the first step: NO3 + NH4 (+ their un-ionized ammonia, about
  // 0.6 percent of the NH4 at 20 degrees and pH 7.2); NO2 and ON are 0.
  const std::vector<double> tn = grid_cells(read_file(dir.file("tn/Total_ov_N.0001.asc")));
  const std::vector<double> no3 = grid_cells(read_file(dir.file("no3/OV_no3_mass.mass.0001.asc")));
  const std::vector<double> nh4 = grid_cells(read_file(dir.file("nh4/OV_nh4_mass.mass.0001.asc")));
  const std::vector<double> tp = grid_cells(read_file(dir.file("tp/Total_ov_P.0001.asc")));
  const std::vector<double> dp = grid_cells(read_file(dir.file("dp/OV_dp_mass.mass.0001.asc")));
  ASSERT_EQ(tn.size(), 10u);
  ASSERT_EQ(no3.size(), 10u);
  ASSERT_EQ(nh4.size(), 10u);
  ASSERT_EQ(tp.size(), 10u);
  ASSERT_EQ(dp.size(), 10u);
  for (std::size_t i = 0; i < tn.size(); ++i) {
    EXPECT_GT(no3[i], 0.0) << i;
    const double nh3 = tn[i] - no3[i] - nh4[i];
    EXPECT_GE(nh3, 0.004 * nh4[i] - 1e-4) << i;
    EXPECT_LE(nh3, 0.008 * nh4[i] + 1e-4) << i;
    EXPECT_NEAR(tp[i], dp[i], 1e-4) << i;  // OP is 0
  }
  // The nitrate outlet series: one line per step, never negative.
  const auto series = validation::read_series(dir.file("no3_outlet.mass"));
  ASSERT_GT(series.size(), 10u);
  for (const auto& [t, v] : series) EXPECT_GE(v, 0.0) << t;
}

}  // namespace
