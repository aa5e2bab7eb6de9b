// The results record of an objective run: per event and result location the
// simulated first and second result (peak and volume), filled by the end of
// each event and read by the calibration objective after the run.
#pragma once
#include <vector>

// The mark of a result that was not simulated; the objective measures treat
// every value below zero as missing.
inline constexpr double missing_result = -999.99;

struct run_results {
  int count_b = 0;  // events
  int count_a = 0;  // result locations + 1; location 0 is the outlet
  // count_a x count_b + 2 entries each; event e (1-based), location j at
  // count_a x (e - 1) + j + 1. Empty until the run sizes the record.
  std::vector<double> values;
  std::vector<double> second;
  // count_a + 1 entries each: per location (1-based) the current event's results.
  std::vector<double> loc_values;
  std::vector<double> loc_second;

  // True while the run has not sized the record (it stopped before).
  bool empty() const { return values.empty() || second.empty(); }
  // The entry of event e at location j, or -1 when the record has none.
  long long entry(int e, int j) const {
    if (e < 1 || e > count_b || j < 0 || j >= count_a) return -1;
    return static_cast<long long>(count_a) * (e - 1) + j + 1;
  }
};
