// The toolbox's model runs and its Jacobian: the protocol every run of a
// search follows (value file, the project run, the post-run command, the
// output reading, the stop file), the Jacobian by finite differences of
// such runs, and random start points within the bounds.
#pragma once
#include <string>
#include <vector>

#include "calibration/numerics.h"
#include "calibration/toolbox_control.h"
#include "calibration/toolbox_io.h"
#include "core/file_object.h"

// A model run failed: the model stopped on an error, the post-run command
// could not start, returned a nonzero status or ran past the control
// file's time limit, or an output read failed. "Model run %d failed:
// <reason>" has been printed and recorded, the run numbered across the
// local searches of the toolbox run.
inline constexpr int toolbox_run_failed = 4;
// A numerical routine failed inside the search (Cholesky, Jacobi, LU): its
// message has been printed; the search ends with this status.
inline constexpr int toolbox_numerical_failure = 5;

// The value file every model run reads through the project's REPLACE cards.
inline constexpr const char* toolbox_values_file = "values.in";

// What every model run of one search shares.
struct toolbox_runner {
  toolbox_control* c = nullptr;
  instruction_file_set* instructions = nullptr;
  file_object* record = nullptr;  // the case's record file (null: console only)
  std::string mode_word;          // argv[1], handed to the run driver unchanged
  int model_calls = 0;            // runs made so far by the search
  int failed_runs = 0;            // of which failed
};

// The held values of every parameter (1..NPAR): PARVAL1, perturbed_value or
// perturbed_value2.
std::vector<double> current_values(const toolbox_control& c);
std::vector<double> perturbed_values(const toolbox_control& c, int which /* 1 or 2 */);

// Writes "values.in" (mode "w"): for every parameter in control order its
// value "%.7E " (10^held for "log" parameters), no line end. 0, or 1 with a
// message when the file cannot be written.
int write_values_file(const toolbox_control& c, const std::vector<double>& held_values);

// One model run: writes "values.in" from held_values[1..NPAR], runs the
// control file's project with the mode word, runs the post-run command,
// counts the run, reads every instruction file into the given slot (0
// current, 1 trial, 2 second) and, when check_stop is set and the reads
// succeeded, looks at the stop file. While the post-run command runs the
// stop file is watched in every run: a stop request ends the command and
// the run returns it. Returns 0; toolbox_run_failed (counted in
// failed_runs, reported on the console and in the record file);
// toolbox_stop_requested; or 1 when the value file cannot be written.
int toolbox_model_run(toolbox_runner& r, const std::vector<double>& held_values, int slot, bool check_stop);

// The cyclic list of the secant iterations: from after cyclic_position
// (parameter 1 when that passes NPAR), wrapping, the next cyclic_columns
// parameters that are neither tied nor fixed; list[1..cyclic_columns]
// (entries -999 when fewer exist); cyclic_position becomes the last listed.
std::vector<int> cyclic_column_list(const toolbox_control& c, int& cyclic_position);

// The number of model runs the coming Jacobian will make.
void count_jacobian_runs(const toolbox_control& c, int central, const std::vector<int>& cyclic_list, int iteration,
                         int& count);

// The Jacobian J ((NOBS + NPRIOR) by adjustable_count, observation rows
// only) by finite differences of model runs. adjustable[1..n] is the
// adjustable list; central switches "switch" groups to three-point
// derivatives; iteration is 1-based; cyclic_position persists in the search.
// 0; 1 after the "best_fit" message; toolbox_run_failed when a run failed;
// toolbox_stop_requested.
int compute_jacobian(toolbox_runner& r, const std::vector<int>& adjustable, calib_nr::matrix& J, int central,
                     int iteration, int& cyclic_position);

// Draws every adjustable parameter's PARVAL1 uniformly between its bounds
// (native values for "log" parameters) from the toolbox's generator; tied
// parameters are left to the caller. Returns 0.
int random_start_values(toolbox_control& c, calib_nr::ran1_generator& generator, int& seed);
