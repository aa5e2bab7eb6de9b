#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/driver.h"
#include "core/errors.h"
#include "tests/output/output_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// The bundled minimal project (one hour, 30 s steps, HYD_FREQ 15 minutes)
// writes one outlet line every 15 minutes, from the start to the end.
TEST(OutletRun, MinimalProjectWritesItsOutletHydrograph) {
  temp_dir dir(true);
  for (const auto& e : std::filesystem::directory_iterator(std::string(WADRO_SOURCE_DIR) + "/examples/minimal"))
    std::filesystem::copy_file(e.path(), dir.path() / e.path().filename());
  std::filesystem::remove(dir.file("minimal.otl"));
  global_error = error_record{};
  testing::internal::CaptureStdout();
  run_simulation("minimal.prj", nullptr, "");
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(last_run_failed());

  std::istringstream lines(read_all(dir.file("minimal.otl")));
  std::string line;
  std::vector<double> times;
  double peak = 0.0;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.size(), 18u) << line;  // "%8.2lf %9.3lf"
    times.push_back(std::stod(line.substr(0, 8)));
    peak = std::max(peak, std::stod(line.substr(9)));
  }
  EXPECT_EQ(times, (std::vector<double>{0.0, 15.0, 30.0, 45.0, 60.0}));
  EXPECT_GT(peak, 0.0);
}

}  // namespace
