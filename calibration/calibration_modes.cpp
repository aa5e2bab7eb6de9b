#include "calibration/calibration_modes.h"
// The SCE mode runs its search (the local search's driver is in
// toolbox_drivers.cpp); the drivers of the other modes are not built yet:
// each says so and ends with exit status 1 rather than run nothing and
// report success.

#include <cstdio>
#include <vector>

#include "calibration/sce.h"
#include "core/errors.h"
#include "core/run_info.h"
#include "run/objective.h"

namespace {

int not_built(const char* mode, const char* option) {
  std::printf("Error: the %s mode (option %s) is not built in this version of the program.\n", mode, option);
  return 1;
}

}  // namespace

int run_sce_calibration(parallel_run_info_record& info, const std::string& input_path) {
  sce_object o;
  o.run_info = &info;
  sce_open(o, input_path, "sce_output.out");
  // Everything the runs need is checked before the first of them.
  if (o.ready) {
    if (read_sce_observations(o) != 1) {
      raise_own_message(
          format_text("Error: unable to open the observation file for reading or problem while reading it.\n"
                      "Attempted to read file: %s\n",
                      o.observation_file.c_str()));
      sce_close(o);
      return 1;
    }
    if (check_sce_list(o) != 0) o.ready = 0;
  }
  o.evaluate = [&o](const std::vector<double>& point) {
    return run_for_objective(o.list_file, o.project_file, point, o.objective, o.n, "temp");
  };
  return run_sce_search(o);
}
int run_monte_carlo_mode(parallel_run_info_record& /*info*/, int /*run_count*/, const std::string& /*control_file*/) {
  return not_built("Monte Carlo", "-m");
}
int run_sensitivity_mode(parallel_run_info_record& /*info*/, int /*run_count*/, const std::string& /*control_file*/) {
  return not_built("sensitivity", "-s");
}
