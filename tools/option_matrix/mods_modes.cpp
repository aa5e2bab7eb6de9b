// Run-mode modifiers of the option matrix: the project run by the Monte
// Carlo (-m) and SCE (-c) calibration modes instead of a single run.
//
// The outlet slope becomes the parameter [SLOPE] of a parameter list, and a
// control file names the project, the list and an observation file of one
// event at the outlet. Every file the mode writes carries the run prefix
// "0000_", the model's outputs of its latest run among them: the checks
// read those.
#include <cmath>
#include <string>

#include "tools/option_matrix/matrix.h"

namespace {

using matrix::fmt;
using matrix::not_fit;
using matrix::project;
using matrix::registrar;

const char* const params_file = "om_params.in";
const char* const obs_file = "om_obs.txt";

// An event run with an outlet slope to vary: not long-term, no observation
// points of its own (an observation file at the outlet alone would not
// match them), and not already in a mode.
bool fits_calibration(const project& p) {
  return !p.has("LONG_TERM") && p.has("TOT_TIME") && p.number("OUTSLOPE") > 0.0 && !p.has("IN_HYD_LOCATION") &&
         p.mode_args.empty();
}

// The slope as a parameter, its list and the observations; returns the
// slope's value.
double slope_as_parameter(project& p) {
  const double slope = p.number("OUTSLOPE");
  if (!(slope > 0.0)) throw not_fit("no outlet slope");
  p.set("OUTSLOPE", "[SLOPE]");
  p.write(params_file, "1\n[SLOPE] \"%lf\"\n");
  // One event at one point (the outlet): a peak in m3/s and a volume in m3,
  // both of weight 1.
  p.write(obs_file, "1\n0.5 1 1000.0 1\n");
  return slope;
}

std::string control_head(const project& p) {
  return p.project_file + "\n" + params_file + "\n" + obs_file + "\n";
}

// Three Monte Carlo draws of the slope between half and one and a half of it.
void monte_carlo(project& p) {
  const double slope = slope_as_parameter(p);
  p.write("om_mc.in", control_head(p) + "1 1969\n" + fmt(0.5 * slope, 6) + " " + fmt(1.5 * slope, 6) + "\n");
  p.control_file = "om_mc.in";
  p.mode_args = {"-m3"};
  p.mode_runs = 3;
  p.output_prefix = "0000_";
}

// An SCE search of the slope from its value, within half and one and a
// half of it: one complex and a budget of 7 trials (6 model runs).
void sce(project& p) {
  const double slope = slope_as_parameter(p);
  p.write("om_sce.in", control_head(p) + "7 5 0.0001 1 1969 0 1\n0 0 0 0 0 0\n" + fmt(slope, 6) + " " +
                           fmt(0.5 * slope, 6) + " " + fmt(1.5 * slope, 6) + "\n");
  p.control_file = "om_sce.in";
  p.mode_args = {"-c"};
  p.mode_runs = 6;
  p.output_prefix = "0000_";
}

const registrar calib_mc({"calib_mc", "optimize",
                          "Monte Carlo mode (-m3): three draws of OUTSLOPE as [SLOPE], fitted to the outlet's peak "
                          "and volume",
                          fits_calibration, monte_carlo});

const registrar calib_sce({"calib_sce", "optimize",
                           "SCE calibration mode (-c) of OUTSLOPE as [SLOPE] on a budget of 6 model runs", fits_calibration,
                           sce});

}  // namespace
