// Entry points of the calibration, Monte Carlo, sensitivity and toolbox
// modes. Each evaluation of a calibration is one model run.
#pragma once
#include <string>

struct parallel_run_info_record;

void run_sce_calibration(parallel_run_info_record& info, const std::string& control_file);
void run_monte_carlo_mode(parallel_run_info_record& info, int run_count, const std::string& control_file);
// Sensitivity runs: a Monte Carlo sampler of `run_count` runs; its best set is
// written when the sampler asks for it.
void run_sensitivity_mode(parallel_run_info_record& info, int run_count, const std::string& control_file);
void slm_calibrate(int argc, const char* const argv[]);
void multistart_calibrate(int argc, const char* const argv[]);
void trajectory_repulsion_calibrate(int argc, const char* const argv[]);
void mlsl_calibrate(int argc, const char* const argv[]);
