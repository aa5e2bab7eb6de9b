// The real-terrain cut's storm as a whole-program comparison of runs: the
// outlet volume answers for the water, not for the course of the overland
// routing's sub-steps. Several whole runs of the cut: the Release stage
// only.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "bench/bench_options.h"
#include "bench/real_terrain.h"
#include "core/errors.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/validation/validation_support.h"

namespace {

// The cut's whole storm at a time step of `timestep` seconds and a rain of
// `rain` mm/h, run in this process on two threads: the volume through the
// outlet (m3), to all its digits, and the routing's sub-steps per step.
struct cut_storm {
  double outlet = 0.0;
  double substeps_per_step = 0.0;
};

cut_storm run_cut_storm(const std::string& timestep, const std::string& rain) {
  cut_storm r;
  const temp_dir written;  // the case as the benchmark writes it (into a folder of its own)
  const std::filesystem::path data = std::filesystem::path(WADRO_SOURCE_DIR) / "bench" / "data" / "jacksboro";
  std::string error;
  EXPECT_TRUE(bench::write_terrain_case(data, written.path() / "cut", bench::creek_case(true), error)) << error;
  const temp_dir folder(true);
  for (const char* map : {"creek.msk", "creek.ele"})
    std::filesystem::copy_file(written.path() / "cut" / map, folder.path() / map);
  std::string project;
  std::istringstream lines(read_file((written.path() / "cut" / "creek-cut.prj").string()));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("TIMESTEP", 0) != 0 && line.rfind("RAIN_INTENSITY", 0) != 0) project += line + "\n";
  project += "TIMESTEP " + timestep + "\nRAIN_INTENSITY " + rain + "\nNUM_THREADS 2\n";
  write_file(folder.file("creek-cut.prj"), project);
  global_error = error_record{};
  run_request request;
  request.project_path = "creek-cut.prj";
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  bool ok = run.open() && run.start();
  long long passes = 0;
  while (ok && run.step()) ++passes;
  ok = ok && run.end();
  if (ok && run.state() != nullptr) {
    r.outlet = run.state()->outlet_vol_run;
    r.substeps_per_step = static_cast<double>(run.state()->ade.substeps_taken) / static_cast<double>(passes);
  }
  const run_outcome outcome = run.close();
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ok) << console;
  EXPECT_FALSE(outcome.failed) << console;
  return r;
}

// Deep water on real terrain: the cut's hollows fill decimetres to metres
// deep, and the outlet volume of its 90-minute storm is an answer about the
// water, not about the course of the sub-steps. A rain higher by one part
// in a million moves it by about as much, and the 10-second step gives the
// answer of 1-second steps within 2 %, in fewer than 20 sub-steps a step.
TEST(BenchTerrain, CutStormOutletFollowsTheWaterNotTheSubSteps) {
  const cut_storm at_step = run_cut_storm("10", "20");
  const cut_storm wetter = run_cut_storm("10", "20.00002");
  const cut_storm fine = run_cut_storm("1", "20");
  ASSERT_GT(fine.outlet, 500.0);  // the flood has reached the outlet
  EXPECT_LT(std::fabs(wetter.outlet - at_step.outlet), 1e-5 * at_step.outlet)
      << at_step.outlet << " m3, " << wetter.outlet << " with 1e-6 more rain";
  EXPECT_LT(std::fabs(at_step.outlet - fine.outlet), 0.02 * fine.outlet)
      << at_step.outlet << " m3 at 10 s, " << fine.outlet << " at 1 s";
  EXPECT_LT(at_step.substeps_per_step, 20.0);
}

}  // namespace
