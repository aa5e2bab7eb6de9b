#include "calibration/calibration_modes.h"
// The SCE, Monte Carlo and sensitivity modes (the toolbox's drivers are in
// toolbox_drivers.cpp, multistart.cpp and mlsl_search.cpp).

#include <vector>

#include "calibration/montecarlo.h"
#include "calibration/sce.h"
#include "core/errors.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "run/objective.h"

int run_sce_calibration(parallel_run_info_record& info, const std::string& input_path) {
  sce_object o;
  o.run_info = &info;
  const std::string output_path = "sce_output.out";
  // Everything the runs need is checked before the output file replaces
  // the previous search's and before the first run.
  if (sce_read_setup(o, input_path, output_path) == 1) {
    if (!calibration_input_readable(o.project_file, "project file " + o.project_file + " (line 1 of the SCE input file " +
                                                        input_path + ")")) {
      sce_close(o);
      return 1;
    }
    if (read_sce_observations(o) != 1) {
      raise_own_message(
          format_text("Error: unable to open the observation file for reading or problem while reading it.\n"
                      "Attempted to read file: %s\n",
                      o.observation_file.c_str()));
      sce_close(o);
      return 1;
    }
    if (check_sce_list(o) == 0) sce_open_output(o, output_path);
  }
  o.evaluate = [&o](const std::vector<double>& point) {
    return run_for_objective(o.list_file, o.project_file, point, o.objective, o.n, "temp");
  };
  return run_sce_search(o);
}
int run_monte_carlo_mode(parallel_run_info_record& info, int run_count, const std::string& control_file) {
  return run_monte_carlo_sampler(info, run_count / (info.run_divisor > 0 ? info.run_divisor : 1), control_file);
}
// The caller has already divided its 500 runs by the run divisor.
int run_sensitivity_mode(parallel_run_info_record& info, int run_count, const std::string& control_file) {
  return run_monte_carlo_sampler(info, run_count, control_file);
}
