// The toolbox's reports and state files: the run record (case.rec) and its
// console copy, the parameter file (case.par), the final statistical report
// with its 95 percent confidence limits, the restart file (case.rst) and the
// user's stop file "pest.stp".
//
// Statuses: 0 success; toolbox_stop_requested when the stop file asks the
// program to end (the driver ends with exit status 0); any other nonzero
// value is a failure whose message is printed already (exit status 1).
#pragma once
#include <string>
#include <vector>

#include "calibration/numerics.h"
#include "calibration/toolbox_control.h"
#include "core/file_object.h"

// The stop file asked the program to end (exit status 0).
inline constexpr int toolbox_stop_requested = 2;
// The restart file is missing, short, unreadable or belongs to another
// control file (exit status 1).
inline constexpr int toolbox_restart_failed = 3;

// The stop file's name, in the working folder.
inline constexpr const char* toolbox_stop_file = "pest.stp";

// Prints text on the console and writes it to the record file.
void print_and_record(file_object& rec, const std::string& text);

// The header of the record file; control_argument is the control file name
// as typed on the command line. Returns 0.
int write_record_header(const std::string& control_argument, const toolbox_control& c, file_object& rec);

// The console run record after the initial model run.
void print_run_record(double measurement_phi, double regularisation_phi, double phi, const toolbox_control& c,
                      const toolbox_file_names& names);

// The initial conditions to the record file, and the parameter values to the
// parameter file.
void write_initial_conditions(file_object& rec, file_object& par, double measurement_phi, double regularisation_phi,
                              double phi, const toolbox_control& c);

// Replaces the whole content of the parameter file by values[1..NPAR], one
// "%lf\n" each, native values for "log" parameters. Returns 0, or 1 with a
// message when values is short or the file cannot be rewritten.
int write_parameter_file(file_object& par, const std::vector<double>& values, const toolbox_control& c);

// The head of an optimisation iteration: to the console, or to the record
// file. Nothing outside the estimation and regularisation modes.
void print_iteration_header(const toolbox_control& c, int iteration, int model_calls, double phi,
                            double measurement_phi, double regularisation_phi);
void write_iteration_header(file_object& rec, const toolbox_control& c, int iteration, int model_calls, double phi,
                            double measurement_phi, double regularisation_phi);

// The final report. cov, cor and eigenvectors are adjustable_count square
// (unused when singular is nonzero or NOPTMAX is 0), eigenvalues 1-based;
// prior_coefficients is NPRIOR by adjustable_count. Returns 0, or 1 with a
// message when a matrix is smaller than the control record needs.
int write_optimisation_results(file_object& rec, double phi, const calib_nr::matrix& cov,
                               const calib_nr::matrix& cor, const calib_nr::matrix& eigenvectors,
                               const std::vector<double>& eigenvalues, const toolbox_control& c, int singular,
                               const calib_nr::matrix& prior_coefficients);

// The two-sided 95 percent Student t value for df degrees of freedom; 0 for
// df below 1 or above 9,999,999.
double t_value_95(int df);

// The search state the restart file keeps besides the control record's own
// fields. Vectors and matrices are 1-based.
struct restart_state {
  calib_nr::matrix jacobian;       // (NOBS + NPRIOR) by adjustable_count
  calib_nr::matrix best_jacobian;  // the same shape
  int iteration = 0;
  double phi = 0.0;
  double previous_phi = 0.0;
  std::vector<double> phi_history;  // [1..iteration]
  std::vector<double> best_values;  // [1..NPAR]
  std::vector<double> best_sim;     // [1..NOBS]
  double best_phi = 0.0;
  int best_iteration = 0;
  int central = 0;  // three-point derivatives in use
  double max_relative_change = 0.0;
  int small_change_count = 0;
  double last_relative_change = 0.0;
  std::vector<double> start_values;  // [1..adjustable_count]
  int model_runs = 0;
  int cyclic_position = 0;
};

// Writes the restart file (replacing any old one): the control record's
// search fields and the state, reals "%.18lf", integers "%d". Returns 0, or
// 1 with a message when the state is smaller than the control record needs
// or the file cannot be written.
int write_restart_file(const std::string& name, const toolbox_control& c, const restart_state& s);

// Reads the restart file back into c and s and sets phi_ratio to phi over
// the previous phi (1 when that is not a finite number). A file that is
// missing, short, holds anything that is not a number where one belongs, or
// whose layout disagrees with the control record (its iteration count
// outside 0..NOPTMAX included) gives a message and toolbox_restart_failed;
// c and s are then left as they were.
int read_restart_file(const std::string& name, toolbox_control& c, restart_state& s);

// Looks for the stop file in the working folder. 1 ends the run at once, 2
// and 3 print why the toolbox cannot do what they ask and end it
// (toolbox_stop_requested); any other content, or none, removes the file and
// returns 0, as does a missing file.
int check_stop_file();
