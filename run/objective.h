// The model as a function from a parameter vector to a cost, for the
// calibration drivers: the trial values go into the replacement list, the
// model runs once with a results record, and the calibration objective
// scores the record. alloc_run_results (the set-up step that sizes the
// record inside the run) is declared with the other set-up steps.
#pragma once
#include <functional>
#include <string>
#include <vector>

class calib_objective;
struct run_results;

// Calls of run_for_objective in this process.
extern int objective_evaluations;

struct run_request;
struct run_outcome;

// One run of the model for a request (project file, results record, option
// and the trial values as replacement parameters), and how it ended.
using model_run = std::function<run_outcome(run_request&)>;

// list_file: the replacement-parameter list; x: the parameter values,
// 1-based (x[1] the first); n: their number; option: handed on to the run.
// Returns the objective's cost, or its failure cost when the list cannot be
// read, the run stopped on an error (even after its events finished) or it
// left no results; each of these adds one to the objective's failed_runs.
double run_for_objective(const std::string& list_file, const std::string& project_file,
                         const std::vector<double>& x, calib_objective& objective, int n, const std::string& option);
// The same with the model run given (tests stand in for the model).
double run_for_objective(const std::string& list_file, const std::string& project_file,
                         const std::vector<double>& x, calib_objective& objective, int n, const std::string& option,
                         const model_run& run);
