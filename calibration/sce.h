// The SCE-UA global search (Shuffled Complex Evolution) of the "-c" mode:
// it fits the replacement parameters of a project to observed event peaks
// and volumes, every trial point being one complete model run. The same
// search serves tools/sce_function, whose points are scored by a shell
// command instead of the model.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "calibration/calib_objective.h"
#include "calibration/numerics.h"
#include "core/file_object.h"

struct parallel_run_info_record;

// The cost of one trial point (1-based, n values from index 1).
using sce_evaluation = std::function<double(const std::vector<double>& point)>;

// One SCE run: the settings of its input file, the search's generators and
// files, and the scoring object.
struct sce_object {
  file_object log_file;  // "sce_log_file.txt", opened when the initial population is logged
  int log_disabled = 0;  // the log could not be opened: no log line is written
  // The input file as named, for the messages.
  std::string input_path;
  // The first three lines of the input file.
  std::string project_file;
  std::string list_file;
  std::string observation_file;
  file_object output_file;  // "sce_output.out", open after a successful set-up
  int ready = 0;            // 1 after a successful set-up
  // Scores one point; the mode sets it to a model run (run_for_objective).
  sce_evaluation evaluate;
  // True when points are model runs: the input file's project folder is
  // looked up and every evaluation ends with the objective's summary step.
  bool model_runs = true;
  // The program-wide run record whose values the summary step receives.
  parallel_run_info_record* run_info = nullptr;

  int n = 0;
  int max_trials = 0;
  int kstop = 0;
  int seed = 0;
  int ngs = 0;            // complexes
  int npg = 0;            // points per complex
  int nps = 0;            // points per sub-complex
  int nspl = 0;           // evolution steps per complex between shuffles
  int min_complexes = 0;
  int start_flag = 0;     // 1: the first point of the initial population is the start vector
  int print_flag = 0;     // 1: the population is written after each loop
  int defaults_flag = 0;
  double min_change_fraction = 0.0;
  // The input lines of the maximum number of runs, the number of parameters
  // and the evolution steps (0 when not read from the file), for the
  // messages of the checks made after the reading.
  int max_trials_line = 0;
  int n_line = 0;
  int nspl_line = 0;
  // 1-based, n entries.
  std::vector<double> start;
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<double> best;

  calib_objective objective;

  // Population statistics (1-based, n entries): maximum, minimum, mean and
  // the standard deviation divided by the parameter's range.
  std::vector<double> par_max;
  std::vector<double> par_min;
  std::vector<double> par_mean;
  std::vector<double> par_sd;

  // The search's generators and the uniform generator's state.
  int ran_state = 0;
  calib_nr::ran1_generator ran1;
  calib_nr::gasdev_generator gasdev;

  // Search state: the trial counter (one more than the evaluations made),
  // the running minimum of the log, and whether the objective asked to stop.
  int counter = 1;
  int evaluations = 0;  // points scored (a point that stopped the search included)
  double running_min = 99999999.0;
  bool stopped = false;
};

// The "-c" mode: set-up, search and best point. Returns the exit status: 1
// when the set-up or the search fails, 0 after a search.
int run_sce_calibration(parallel_run_info_record& info, const std::string& input_path);

// Reads the input file (SCEIN), checks the settings, refuses (naming both
// files) when a file the search writes is one of its inputs, and opens the
// output file; sets the ready flag (and returns it).
int sce_open(sce_object& o, const std::string& input_path, const std::string& output_path);
// sce_open without opening the output file: 1 when the input was read and
// every check passed (the ready flag stays 0), else 0 with the reason
// printed. Nothing is written.
int sce_read_setup(sce_object& o, const std::string& input_path, const std::string& output_path);
// Opens the output file after sce_read_setup: sets the ready flag (and
// returns it); 0 with the reason printed when it cannot be opened.
int sce_open_output(sce_object& o, const std::string& output_path);
// Reads the open input file: 0, or -1 with the reason printed, naming the
// file (o.input_path, else the opened name), the line and the value: a
// missing path line, a token that is not a whole or finite number, a count
// or flag out of its range, bounds the wrong way round or too far apart, a
// start value outside its bounds, numbers left after the last parameter.
int SCEIN(sce_object& o, file_object& input);
// The settings check: the number of warnings, or -1 for an invalid number
// of complexes.
int check_sce_settings(sce_object& o);
// Reads the observation file into the objective: 1, or -1 on failure.
int read_sce_observations(sce_object& o);
// The replacement list of the mode: it must hold exactly n entries, each a
// double. 0, or -1 with the reason printed.
int check_sce_list(const sce_object& o);
// The search: returns the trial counter, or -1.
int SCEUA(sce_object& o);
// Scores one point (the callback, then the summary step); returns |cost|.
double sce_objective(sce_object& o, const std::vector<double>& point);
// After a search that returned counter: the best point on the console and
// in "sce_best.out".
void write_sce_best(sce_object& o, int counter);
// SCEUA, then the best point or the failure message, then sce_close. The
// exit status: 0 after a search, 1 when it could not run or failed.
int run_sce_search(sce_object& o);
// Closes the log and output files and frees the vectors.
void sce_close(sce_object& o);
