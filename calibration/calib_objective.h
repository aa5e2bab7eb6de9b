// The scoring object of the Monte Carlo and SCE modes: it reads the
// observed event peaks and volumes once and compares each run's simulated
// peaks and volumes with them.
//
// Entry i (from 1) of the simulated arrays and observation line i describe
// the same event and result location: the arrays are the run's results
// record (entry (e - 1) x P + 1 + k for event e at location k, P the number
// of locations, location 0 the outlet; two spare entries). A simulated value
// below -1e-16 was not simulated (the record presets -999.99). A peak term
// takes part in a measure when its weight exceeds 1e-6, a volume term
// likewise; apart from the cost the weights are only this switch.
#pragma once
#include <string>
#include <vector>

#include "core/file_object.h"

class calib_objective;

// The evaluation callback of the Monte Carlo and SCE objects: (replacement
// list path, project file path, parameter vector x (1-based, n values),
// objective, n, option text) -> cost.
using objective_callback = double (*)(const std::string& list_file, const std::string& project_file,
                                      const std::vector<double>& x, calib_objective& objective, int n,
                                      const std::string& option);

// The measures of one evaluation with its parameter values: one row of
// "results_all.out".
struct result_entry {
  double cost = 0.0;
  double hmle = 0.0;
  double rmse = 0.0;
  double max_sim_peak = 0.0;
  double max_sim_volume = 0.0;
  std::vector<double> params;  // 1-based, n values
  double log_error = 0.0;
  int n = 0;
};

class calib_objective {
 public:
  // The cost of a run whose results are missing, or that failed; also the
  // reported value of a measure that has no finite value.
  static constexpr double failure_cost = 999999.99;
  // The largest simulated peak or volume when none was met.
  static constexpr double no_maximum = -99999.999;

  // The measures of the latest evaluation.
  double hmle = 0.0;
  double rmse = 0.0;
  double log_error = 0.0;
  double max_sim_peak = 0.0;
  double max_sim_volume = 0.0;
  double cost = 0.0;

  // The observation file: 1-based, num_obs entries each.
  std::vector<double> obs_peak;
  std::vector<double> obs_volume;
  std::vector<double> peak_weight;
  std::vector<double> volume_weight;
  int num_obs = 0;
  // The observation file as named, for the messages.
  std::string observation_path;
  // Largest observed peak over largest observed volume (see
  // update_volume_scale).
  double volume_scale = 0.0;

  // The evaluations not yet written by write_summary (one after each
  // evaluation).
  std::vector<result_entry> results;

  // Model runs that stopped on a fatal error (each scored failure_cost).
  int failed_runs = 0;
  // Set by evaluate when a run's results cannot be matched with the
  // observations (more observation lines than results): the search stops
  // and prints stop_message.
  bool stop_search = false;
  std::string stop_message;

  // Reads the observation file: a line with num_obs, then num_obs lines of
  // observed peak, peak weight, observed volume, volume weight. 1 on
  // success; -1 when the file cannot be opened (the caller reports it), or,
  // with the file, line and value printed, when it is a directory or no
  // regular file, num_obs is not a whole number or not positive, the file
  // ends early, a line holds fewer than four numbers or a token that is not
  // a finite number (error 135 reported after the line is named), a weight
  // is negative, a weighted observed value is negative, non-blank lines
  // follow the num_obs lines, or no term has a weight (every cost would be
  // -1). On failure the objective is left without observations.
  int read_observations(const std::string& path);

  // The cost of one run: peaks and volumes are the run's results arrays, x
  // the parameter vector (1-based, n values). Computes the six measures,
  // keeps them in a result entry, appends the run's "%d_obs.log" (run id)
  // and returns the cost. More observation lines than results: nothing is
  // computed, stop_search is set and failure_cost returned.
  double evaluate(const std::vector<double>& peaks, const std::vector<double>& volumes, int run_id, int n,
                  const std::vector<double>& x);

  // Appends the observed and simulated values of every entry to
  // "%d_obs.log" (run id); skipped when the file cannot be opened or the
  // arrays are missing.
  void log_observations(const std::vector<double>& peaks, const std::vector<double>& volumes, int run_id);

  // The summary step after each evaluation: in process 0 with run id 0,
  // appends the evaluation's row to "results_all.out" (with its header when
  // the file is new); always empties the result list.
  void write_summary(int run_id, int file_number, int process_index, int reserved, int run_divisor, int count,
                     int per_process_count);

  // The files an evaluation and its summary step write for run id run_id:
  // "%d_cost.out", "%d_obs.log" and "results_all.out".
  static std::vector<std::string> written_files(int run_id);

  // volume_scale from the observations: largest observed peak over largest
  // observed volume; 1 without observations or without a positive volume.
  void update_volume_scale();
};

// The measures, each of the objective and the simulated arrays. Missing
// arrays (empty, or shorter than the observations) give failure_cost, and
// no_maximum for the two maxima; so does an unsimulated entry where the
// measure says so.
namespace calib_measures {
// Heteroscedastic maximum likelihood estimator on the peaks; -1 without any
// weighted term; failure_cost when it has no finite value (an observed peak
// at or below 0, a mean log of 0, no peak term).
double hmle(const calib_objective& obj, const std::vector<double>& peaks, const std::vector<double>& volumes);
// Root of the summed squared peak errors and scaled volume errors.
double rmse(calib_objective& obj, const std::vector<double>& peaks, const std::vector<double>& volumes);
// Sum of the weighted relative errors; each term is appended to
// "%d_cost.out" (run id). -1 without any weighted term.
double compute_cost(const calib_objective& obj, const std::vector<double>& peaks, const std::vector<double>& volumes,
                    int run_id);
// Sum of the absolute differences of the logarithms; failure_cost when
// infinite (a zero simulated value).
double log_error(calib_objective& obj, const std::vector<double>& peaks, const std::vector<double>& volumes);
// Largest simulated peak (volume) of the weighted terms before the first
// unsimulated entry.
double max_sim_peak(const calib_objective& obj, const std::vector<double>& peaks);
double max_sim_volume(const calib_objective& obj, const std::vector<double>& volumes);
}  // namespace calib_measures

// True when path opens for reading as a regular file; otherwise false after
// "Error: the <what> cannot be opened." or "... is a directory, not a
// file." (code 4000). what names the file and where it was named, e.g.
// "project file twin.prj (line 1 of the SCE input file sce.in)".
bool calibration_input_readable(const std::string& path, const std::string& what);
