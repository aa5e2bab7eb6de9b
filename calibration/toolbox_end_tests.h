// The decisions of the secant Levenberg-Marquardt search between model runs:
// whether the search has ended, whether the lambda trials of an iteration
// have ended (and which lambda to keep), and the next trial lambda. The
// thresholds are the control record's; messages go to the console and to
// the case's record file. Phi histories are 1-based.
#pragma once
#include <vector>

#include "calibration/toolbox_control.h"
#include "core/file_object.h"

// After an optimisation iteration: n iterations so far, lowest_iteration the
// one that reached lowest_phi, small_change_count the successive iterations
// with a small relative parameter change, phi[1..n] the history. The tests,
// in order: phi zero, NPHISTP phis within PHIREDSTP of the lowest, more than
// NPHINORED iterations since the lowest, NRELPAR small changes. The first
// that fires prints its lines and the model calls and sets stop to 1;
// otherwise stop is 0 and nothing is written. Returns 0.
int test_optimisation_end(file_object& record, int n, int lowest_iteration, int small_change_count,
                          const std::vector<double>& phi, double lowest_phi, double current_phi,
                          const toolbox_control& c, int& stop, int model_calls);

// After trial m (m >= 1) of an iteration that started at start_phi, with
// phi[1..m] the trials' phis: when the trials end, chosen receives the index
// of the lambda to keep and the reason is printed; while they go on, chosen
// is left as it was. Returns 0.
int test_lambda_end(file_object& record, double start_phi, int m, const std::vector<double>& phi,
                    const toolbox_control& c, int& chosen);

// The next trial lambda into c.RLAMBDA1, which holds the current one:
// lambda0 is the iteration's first lambda, previous the last trial lambda
// (updated), reversed set when the trials turn from lowering to raising
// lambda, phi[1..m] the trials' phis (current_phi is phi[m]). Returns 0.
int next_lambda(double lambda0, double& previous, int& reversed, double current_phi, const std::vector<double>& phi,
                int m, toolbox_control& c);
