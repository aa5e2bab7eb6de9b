#include "calibration/calib_objective.h"
// The measures are not built yet: a run with results costs nothing, a run
// without them the failure cost.

double calib_objective::evaluate(const std::vector<double>& peaks, const std::vector<double>& volumes,
                                 int /*run_id*/, int /*n*/, const std::vector<double>& /*x*/) {
  if (peaks.empty() || volumes.empty()) return failure_cost;
  return 0.0;
}
