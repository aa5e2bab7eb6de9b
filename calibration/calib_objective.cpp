#include "calibration/calib_objective.h"
// The measures are not built yet: a run with results costs nothing, a run
// without them the failure cost.

double calib_objective::evaluate(const std::vector<double>& peaks, const std::vector<double>& volumes,
                                 int /*run_id*/, int /*n*/, const std::vector<double>& /*x*/) {
  if (peaks.empty() || volumes.empty()) return failure_cost;
  return 0.0;
}

int calib_objective::read_observations(const std::string& /*path*/) { return -1; }

void calib_objective::write_summary(int /*run_id*/, int /*file_number*/, int /*process_index*/, int /*reserved*/,
                                    int /*run_divisor*/, int /*count*/, int /*per_process_count*/) {}
