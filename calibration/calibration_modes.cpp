#include "calibration/calibration_modes.h"
// Modes whose drivers are not built yet are empty: they run nothing.

#include "core/run_info.h"

void run_sce_calibration(parallel_run_info_record& /*info*/, const std::string& /*control_file*/) {}
void run_monte_carlo_mode(parallel_run_info_record& /*info*/, int /*run_count*/, const std::string& /*control_file*/) {}
void run_sensitivity_mode(parallel_run_info_record& /*info*/, int /*run_count*/, const std::string& /*control_file*/) {}
void slm_calibrate(int /*argc*/, const char* const /*argv*/[]) {}
void multistart_calibrate(int /*argc*/, const char* const /*argv*/[]) {}
void trajectory_repulsion_calibrate(int /*argc*/, const char* const /*argv*/[]) {}
void mlsl_calibrate(int /*argc*/, const char* const /*argv*/[]) {}
