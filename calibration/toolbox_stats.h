// How strongly each adjustable parameter acts on the weighted observations
// (composite sensitivities and the sensitivity file), and the parameter
// covariance and correlation matrices of the final report.
//
// J is the Jacobian, (NOBS + NPRIOR) by adjustable_count; A the prior
// coefficients, NPRIOR by adjustable_count; Q the weight matrix, whose
// diagonal holds the squared weights. Columns follow the order of
// list_adjustable_parameters.
#pragma once
#include <vector>

#include "calibration/numerics.h"
#include "calibration/toolbox_control.h"
#include "core/file_object.h"

// Stores every adjustable parameter's composite sensitivity over all rows in
// `sensitivity`; one below 1e-8 in magnitude (0 and NaN included, NaN stored
// as 0) marks the parameter insensitive, adds 1 to insensitive_count and is
// reported on the console and in the record file. Returns 0, or 1 with a
// message when J or A is smaller than the control record needs.
int composite_sensitivities(toolbox_control& c, const calib_nr::matrix& J, const calib_nr::matrix& A,
                            file_object& rec);

// The sensitivity file: the table of an iteration (final_tables 0), or the
// closing tables by observation group and over everything (final_tables 1,
// which stores each group's composite sensitivities in turn). Returns 0, or 1
// with a message when J or A is too small.
int write_sensitivity_file(toolbox_control& c, const calib_nr::matrix& J, const calib_nr::matrix& A,
                           const toolbox_file_names& names, int iteration, file_object& sen, int final_tables);

// C = phi / (m - n) (Jt Q J)^-1 over the observation rows (and the prior rows
// in estimation mode with prior information), m counting the observations and
// prior items of positive weight. Sets failed (leaving C as it was) when the
// normal matrix cannot be inverted, when m - n is not positive, or when the
// result has a variance that is not a positive finite number; clears it
// otherwise.
void parameter_covariance(const calib_nr::matrix& J, const calib_nr::matrix& Q, double phi, calib_nr::matrix& C,
                          const toolbox_control& c, int& failed);
// The same with the weights held as the diagonal q[1..NOBS + NPRIOR].
void parameter_covariance(const calib_nr::matrix& J, const std::vector<double>& q, double phi, calib_nr::matrix& C,
                          const toolbox_control& c, int& failed);

// R_ij = C_ij / sqrt(C_ii C_jj) over the adjustable parameters (0 where the
// variances do not allow it).
void parameter_correlation(const calib_nr::matrix& C, calib_nr::matrix& R, const toolbox_control& c);
