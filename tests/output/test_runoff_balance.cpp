/*
 * Runs the bundled minimal example end to end in a scratch folder and checks, from the figures in
 * its summary file, that the rain equals the water left on the surface plus the discharge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run/driver.h"
#include "tests/output/output_test_support.h"
#include "tests/support/bundled_examples.h"

namespace {

// The value printed after `label` in `text`, or NaN when it is missing.
double value_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  // strtod skips the blanks after the label, and gives 0.0 rather than NaN when no number follows
  // it.
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

TEST(RunoffBalance, MinimalExampleClosesTheWaterBalance) {
  output_test_folder dir;
  bundled::copy_example_inputs("minimal", dir.path());
  testing::internal::CaptureStdout();
  const int code = run_simulation(dir.file("minimal.prj"), nullptr, "").code;
  // Ends the capture before the first assertion that can leave the test, so a failed run does not
  // leave stdout redirected for later tests.
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(code, 0);
  const std::string summary = read_file(dir.file("minimal.sum"));
  const double overall = value_after(summary, "Overall mass balance error =");
  ASSERT_FALSE(std::isnan(overall)) << summary;
  EXPECT_LT(std::fabs(overall), 1e-6);
  const double rain = value_after(summary, "Total amount of precip=");
  const double left = value_after(summary, "Final volume on surface=");
  const double out = value_after(summary, "Total amount of discharge=");
  EXPECT_NEAR(rain, 72.0, 1e-9);  // 10 mm/h for 30 minutes on 16 cells of 900 m2
  EXPECT_NEAR(left + out, rain, 0.011);
  EXPECT_NE(summary.find("            Event began on 07/15/2004 at 13:30\n"), std::string::npos);
}

}  // namespace
