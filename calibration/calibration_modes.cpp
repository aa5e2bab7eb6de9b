#include "calibration/calibration_modes.h"
// The drivers of these modes are not built yet: each says so and ends with
// exit status 1 rather than run nothing and report success.

#include <cstdio>

#include "core/run_info.h"

namespace {

int not_built(const char* mode, const char* option) {
  std::printf("Error: the %s mode (option %s) is not built in this version of the program.\n", mode, option);
  return 1;
}

}  // namespace

int run_sce_calibration(parallel_run_info_record& /*info*/, const std::string& /*control_file*/) {
  return not_built("SCE calibration", "-c");
}
int run_monte_carlo_mode(parallel_run_info_record& /*info*/, int /*run_count*/, const std::string& /*control_file*/) {
  return not_built("Monte Carlo", "-m");
}
int run_sensitivity_mode(parallel_run_info_record& /*info*/, int /*run_count*/, const std::string& /*control_file*/) {
  return not_built("sensitivity", "-s");
}
int slm_calibrate(int /*argc*/, const char* const /*argv*/[]) { return not_built("local search calibration", "-slm"); }
int multistart_calibrate(int /*argc*/, const char* const /*argv*/[]) {
  return not_built("multistart calibration", "-ms");
}
int trajectory_repulsion_calibrate(int /*argc*/, const char* const /*argv*/[]) {
  return not_built("trajectory-repulsion calibration", "-tr");
}
int mlsl_calibrate(int /*argc*/, const char* const /*argv*/[]) { return not_built("MLSL calibration", "-mlsl"); }
