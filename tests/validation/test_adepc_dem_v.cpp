// The predictor-corrector overland scheme on the bundled DEM at the
// project's 10 s step: after the storm a few cells would give more water in
// one sweep than they hold, so the scheme splits those intervals; the run
// reaches its end and its balance closes. Its hydrograph nears the one of
// the "ade" scheme as its step shortens: at 10 s its peak is lower and later
// (the step's error of the one-pass scheme), at 5 s within a tenth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/validation/validation_support.h"

namespace {

double peak_of(const std::vector<std::pair<double, double>>& q) {
  double p = 0.0;
  for (const auto& [t, v] : q) p = std::max(p, v);
  return p;
}

TEST(AdePcOnTheDem, RunsToItsEndAndBalances) {
  std::vector<std::pair<double, double>> hydrographs[3];
  const char* schemes[] = {"ade-pc", "ade", "ade-pc"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(schemes[k]);
    temp_dir dir;
    bundled::copy_example_inputs("dem", dir.path());
    std::string project = read_file(dir.file("creek.prj")) + "OVERTYPE " + schemes[k] + "\n";
    if (k == 2) project += "TIMESTEP 5\n";
    write_file(dir.file("creek.prj"), project);
    ASSERT_EQ(validation::run_model(dir.path(), "creek.prj"), 0) << read_file(dir.file("console.txt"));
    const std::string summary = read_file(dir.file("creek.sum"));
    EXPECT_LT(std::fabs(validation::value_after(summary, "Overall mass balance error =")), 1e-4);
    EXPECT_LT(std::fabs(validation::value_after(summary, "Mass balance error of surface components =")), 1e-4);
    hydrographs[k] = validation::read_series(dir.file("creek.otl"));
    ASSERT_FALSE(hydrographs[k].empty());
    EXPECT_EQ(hydrographs[k].back().first, 360.0);
  }
  EXPECT_NEAR(peak_of(hydrographs[0]), peak_of(hydrographs[1]), 0.3 * peak_of(hydrographs[1]));
  EXPECT_NEAR(peak_of(hydrographs[2]), peak_of(hydrographs[1]), 0.1 * peak_of(hydrographs[1]));
}

}  // namespace
