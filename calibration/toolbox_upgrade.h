// The parameter upgrade of a Levenberg-Marquardt trial and the secant
// (Broyden) update of the Jacobian.
//
// J is the Jacobian, (NOBS + NPRIOR) by n, n = adjustable_count, columns in
// the order of the adjustable list; A the prior coefficients, NPRIOR by n; Q
// the weights, held as the diagonal q[1..NOBS + NPRIOR] (the squared
// weights). Every routine returns 0, or toolbox_numerical_failure after the
// numerical routine's message.
#pragma once
#include <vector>

#include "calibration/numerics.h"
#include "calibration/toolbox_control.h"
#include "core/file_object.h"

// The full Levenberg-Marquardt step u[1..n] for lambda = c.RLAMBDA1.
int lm_upgrade_vector(const calib_nr::matrix& J, const calib_nr::matrix& A, const std::vector<double>& q,
                      const toolbox_control& c, const std::vector<int>& adjustable, std::vector<double>& u);
// The same step for the reduced Jacobian Jr (rows by cols) with the prior
// rows' current values given.
int lm_upgrade_vector_reduced(const calib_nr::matrix& Jr, const std::vector<double>& prior_values, int rows, int cols,
                              const std::vector<double>& q, const toolbox_control& c, std::vector<double>& ur);
// Scale u in place to its optimal length along its own direction.
int optimal_upgrade_length(const calib_nr::matrix& J, const calib_nr::matrix& A, const std::vector<double>& q,
                           const toolbox_control& c, const std::vector<int>& adjustable, std::vector<double>& u);
int optimal_upgrade_length_reduced(const calib_nr::matrix& Jr, const std::vector<double>& prior_values, int cols,
                                   const std::vector<double>& q, const toolbox_control& c, std::vector<double>& ur);
int optimal_upgrade_length_frozen(const calib_nr::matrix& Jr, const std::vector<double>& prior_values, int cols,
                                  const std::vector<double>& q, const toolbox_control& c, std::vector<double>& ur);
// Applies u to PARVAL1 within the bounds (freezing parameters, re-solving
// without them); u returns the step applied. Tied parameters follow.
int bounded_upgrade(const calib_nr::matrix& J, const calib_nr::matrix& A, const std::vector<double>& q,
                    toolbox_control& c, std::vector<double>& u, const std::vector<int>& adjustable, file_object& rec);

// Every "tied" parameter takes its parent's value (native when the parent
// is "log") times its tie ratio.
void follow_tied_parameters(toolbox_control& c);

// J += e dx^T / (dx . dx), dx = PARVAL1 - previous_value over the adjustable
// parameters, e = dy - J dx (dy: sim_trial - sim_current; A dx for prior
// rows). A zero step leaves J as it was. Returns 0.
int secant_jacobian_update(const toolbox_control& c, const std::vector<int>& adjustable, calib_nr::matrix& J,
                           const calib_nr::matrix& A);
