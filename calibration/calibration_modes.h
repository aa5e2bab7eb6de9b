// Entry points of the calibration, Monte Carlo, sensitivity and toolbox
// modes. Each evaluation of a calibration is one model run. Each returns the
// program's exit status: 0 after a normal end.
#pragma once
#include <string>

struct parallel_run_info_record;

int run_sce_calibration(parallel_run_info_record& info, const std::string& control_file);
int run_monte_carlo_mode(parallel_run_info_record& info, int run_count, const std::string& control_file);
// Sensitivity runs: a Monte Carlo sampler of `run_count` runs; its best set is
// written when the sampler asks for it.
int run_sensitivity_mode(parallel_run_info_record& info, int run_count, const std::string& control_file);
int slm_calibrate(int argc, const char* const argv[]);
int multistart_calibrate(int argc, const char* const argv[]);
int trajectory_repulsion_calibrate(int argc, const char* const argv[]);
int mlsl_calibrate(int argc, const char* const argv[]);
