// The scoring object of the Monte Carlo and SCE modes: it reads the
// observed event peaks and volumes once and compares each run's simulated
// peaks and volumes with them.
#pragma once
#include <string>
#include <vector>

class calib_objective;

// The evaluation callback of the Monte Carlo and SCE objects: (replacement
// list path, project file path, parameter vector x (1-based, n values),
// objective, n, option text) -> cost.
using objective_callback = double (*)(const std::string& list_file, const std::string& project_file,
                                      const std::vector<double>& x, calib_objective& objective, int n,
                                      const std::string& option);

class calib_objective {
 public:
  // The cost of a run whose results are missing, or that failed.
  static constexpr double failure_cost = 999999.99;

  // Model runs that stopped on a fatal error (each scored failure_cost).
  int failed_runs = 0;
  // Set by evaluate when a run's results cannot be matched with the
  // observations (more observation lines than results): the search stops
  // and prints stop_message.
  bool stop_search = false;
  std::string stop_message;

  // Reads the observation file: 1 on success, -1 on failure.
  int read_observations(const std::string& path);

  // The cost of one run: peaks and volumes are the run's results arrays
  // (1-based, entry (e - 1) x P + 1 + k for event e at point k), x the
  // parameter vector (1-based, n values).
  double evaluate(const std::vector<double>& peaks, const std::vector<double>& volumes, int run_id, int n,
                  const std::vector<double>& x);

  // The summary step after each evaluation: appends the evaluation's row to
  // "results_all.out" and empties the result lists.
  void write_summary(int run_id, int file_number, int process_index, int reserved, int run_divisor, int count,
                     int per_process_count);
};
