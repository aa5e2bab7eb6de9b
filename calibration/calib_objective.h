// The scoring object of the Monte Carlo and SCE modes: it compares the
// simulated peaks and volumes of a run with the observations.
#pragma once
#include <vector>

class calib_objective {
 public:
  // The cost of a run whose results are missing.
  static constexpr double failure_cost = 999999.99;

  // The cost of one run: peaks and volumes are the run's results arrays
  // (1-based, entry (e - 1) x P + 1 + k for event e at point k), x the
  // parameter vector (1-based, n values).
  double evaluate(const std::vector<double>& peaks, const std::vector<double>& volumes, int run_id, int n,
                  const std::vector<double>& x);
};
