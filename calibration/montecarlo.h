// The Monte Carlo sampler of the "-m" and "-s" modes: it draws parameter
// sets uniformly between bounds, runs and scores the model for each, logs
// every draw with its cost and reports the draw of smallest absolute cost.
//
// Its input file: line 1 the project file, line 2 the replacement-parameter
// list, line 3 the observation file (the first token of each); line 4 the
// number of parameters n and, optionally, the seed of the draws; then one
// line per parameter, in list order, with its lower and upper bound. A line
// with only a lower bound, or with '#' after it, keeps that value in every
// draw.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "calibration/calib_objective.h"
#include "calibration/numerics.h"
#include "core/file_object.h"

struct parallel_run_info_record;

// Scores one draw: (replacement list path, project file path, draw x
// (1-based, n values), objective, n, option text) -> cost. A run that failed
// adds one to the objective's failed_runs (as run_for_objective does).
using montecarlo_evaluation =
    std::function<double(const std::string& list_file, const std::string& project_file, const std::vector<double>& x,
                         calib_objective& objective, int n, const std::string& option)>;

// Largest seed the draws accept (the generator works modulo 2^31 - 1).
inline constexpr long montecarlo_max_seed = 2147483646L;

class montecarlo {
 public:
  // Reads the input file and the observation file and checks the
  // replacement list and that no file the draws write is one of these
  // inputs; every refusal is printed and leaves the sampler unread. Then fixes the seed (the input's, else run id + the time) and
  // prints it.
  montecarlo(int runs, const std::string& input_path, parallel_run_info_record& info);
  virtual ~montecarlo();
  montecarlo(const montecarlo&) = delete;
  montecarlo& operator=(const montecarlo&) = delete;

  // Reads the input file: 0, or -1 with the reason printed.
  virtual int read_input_file(const std::string& path);
  // The next draw into `current`.
  virtual void draw_parameters();
  // The draws: 1 when there is a best draw to report; 0 when the input was
  // not read, no draw was asked for, every run failed or the objective
  // stopped the draws (each said on the console).
  int run();
  // One row of the log "log_file_p%d.log" (created with its header, or
  // appended to when it exists).
  void log_run(double cost);
  // The best draw on the console and in "best.out"; false when best.out
  // was opened but could not be written (reported).
  bool write_best();

  int master = 1;       // 1 in process 0 (always, in a single process)
  int file_number = 0;  // from the run record; names the log
  parallel_run_info_record& run_info;
  calib_objective objective;
  file_object log_file;
  std::string input_path;  // as named, for the messages
  std::string project_file;
  std::string list_file;
  std::string observation_file;
  int runs = 0;
  int n = 0;
  std::vector<double> lower;  // 1-based, n entries
  std::vector<double> upper;
  int input_read = 0;
  std::vector<double> current;  // 1-based; entry 0 is 0
  std::vector<double> best;
  double best_cost = 0.0;
  bool have_best = false;
  // The keys of the replacement list ("[NAME]"), in list order.
  std::vector<std::string> keys;

  long seed = 0;
  bool seed_given = false;  // line 4 gives the seed
  int ran_state = 0;
  calib_nr::ran1_generator ran1;

  montecarlo_evaluation evaluate;
  // Why the latest run failed, when the evaluation tells (else a plain
  // reason is printed).
  std::string failure_reason;
  int draws_made = 0;
  int failed_draws = 0;
  bool log_failed = false;  // a row of the log could not be written

 private:
  int check_list();
  bool log_disabled_ = false;
};

// The "-m" and "-s" modes: a sampler of `runs` draws on the input file,
// scored by model runs; the best draw is written after a successful run.
// The exit status: 0, or 1 when nothing could be reported.
int run_monte_carlo_sampler(parallel_run_info_record& info, int runs, const std::string& input_path);
