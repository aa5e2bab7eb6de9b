/*
 * Runs the model on a generated plane and holds its outlet hydrograph against the kinematic wave's
 * closed-form solution. The suite's set-up makes one run per thread count in a shared folder and
 * loads the one-thread hydrograph; the tests then only read those results. They check the flow
 * over time, the water balance, and that the thread count leaves the output files unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/validation/validation_support.h"

namespace {

// The explicit overland scheme on a tilted strip: 1 x 50 cells of 20 m,
// slope 0.01, Manning n 0.03, 36 mm/h (1e-5 m/s) of rain for 120 minutes,
// a 10 s interval, no infiltration. The kinematic wave gives the plateau
// i L W = 0.2 m3/s, the rising limb (t / t_e)^(5/3) with t_e = 3064 s and
// the recession after the rain; the run is made with 1 and with 4 threads.
constexpr double plateau = 1e-5 * 1000.0 * 20.0;

class ExplicitPlane : public testing::Test {
 protected:
  // Runs once for the whole suite. A failed ASSERT returns at once and leaves series_ empty, which
  // the size check in FollowsTheKinematicWave then catches.
  static void SetUpTestSuite() {
    folder_ = new temp_dir;
    for (const int threads : {1, 4}) {
      const std::filesystem::path run = folder_->path() / ("threads" + std::to_string(threads));
      ASSERT_EQ(validation::generate(run, "plane",
                                     "--cols 50 --cell 20 --slope 0.01 --manning 0.03 --rain 36 --rain-minutes 120 "
                                     "--minutes 150 --timestep 10 --threads " + std::to_string(threads)),
                0);
      const std::string project = (run / "plane.prj").string();
      // The card has to be in the project before run_model reads it.
      write_file(project, read_file(project) + "OVERTYPE explicit\n");
      ASSERT_EQ(validation::run_model(run, "plane.prj"), 0) << read_file((run / "console.txt").string());
    }
    series_ = validation::read_series((folder_->path() / "threads1" / "plane.hyd").string());
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::string file(int threads, const std::string& name) {
    return read_file((folder_->path() / ("threads" + std::to_string(threads)) / name).string());
  }
  static double at(double minutes) { return validation::value_at(series_, minutes); }
  static inline temp_dir* folder_ = nullptr;
  static inline std::vector<std::pair<double, double>> series_;
};

TEST_F(ExplicitPlane, FollowsTheKinematicWave) {
  ASSERT_GE(series_.size(), 151u);
  // Minute 65 is 3900 s, well past t_e (about 51 min), and the rain stops at minute 120, so the
  // whole strip is in equilibrium between them.
  for (int minute = 65; minute <= 120; ++minute)
    EXPECT_NEAR(at(minute) / plateau, 1.0, 0.005) << "minute " << minute;
  const double te = std::pow(1000.0 * 0.03 / (std::sqrt(0.01) * std::pow(1e-5, 2.0 / 3.0)), 0.6);
  ASSERT_NEAR(te, 3064.0, 1.0);
  ASSERT_NEAR(std::pow(1800.0 / te, 5.0 / 3.0), 0.4121, 1e-4);
  EXPECT_NEAR(at(30.0) / plateau, 0.4121, 0.05 * 0.4121);
  // Recession ratios y solve y + (5/3) y^(2/5) (t - 7200) / t_e = 1. At minute 130, 600 s after
  // the rain, 0.7147 + 0.3264 x 0.8743 = 1.
  EXPECT_NEAR(at(130.0) / plateau, 0.7147, 0.05 * 0.7147);
  EXPECT_NEAR(at(150.0) / plateau, 0.3538, 0.05 * 0.3538);
}

TEST_F(ExplicitPlane, NeedsNoDivisionAndClosesItsBalance) {
  const std::string console = file(1, "console.txt");
  EXPECT_EQ(console.find("Changing overland time step"), std::string::npos);
  EXPECT_EQ(console.find("need to split"), std::string::npos);
  const std::string summary = file(1, "plane.sum");
  const double rain = validation::value_after(summary, "Total amount of precip=");
  const double mass_in = validation::value_after(summary, "Mass input + original mass:");
  const double mass_out = validation::value_after(summary, "Mass output + final mass:");
  // 50 cells of 400 m2 make 20000 m2, so two hours of rain bring 1440 m3.
  ASSERT_NEAR(rain, 1e-5 * 7200.0 * 20000.0, 1e-6 * 1440.0) << summary;
  EXPECT_NEAR(mass_in, rain, 1e-6 * rain);
  EXPECT_NEAR(mass_out, mass_in, 1e-6 * rain);
}

TEST_F(ExplicitPlane, OneAndFourThreadsWriteTheSameFiles) {
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_->path() / "threads1")) {
    const std::string name = entry.path().filename().string();
    // plane.prj is left out because each run is generated with its own --threads value.
    if (name == "console.txt" || name == "out_time.out" || name == "plane.prj") continue;
    // EXPECT_TRUE on the comparison keeps a mismatch from printing both files whole.
    EXPECT_TRUE(read_file(entry.path().string()) == file(4, name)) << name;
    ++compared;
  }
  // Keeps the test from passing when the loop found next to nothing to compare.
  EXPECT_GE(compared, 3);
}

}  // namespace
