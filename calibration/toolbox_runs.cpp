#include "calibration/toolbox_runs.h"
// Placeholder bodies until the model-run protocol and the Jacobian are built.

std::vector<double> current_values(const toolbox_control& c) { return std::vector<double>(c.params.size(), 0.0); }
std::vector<double> perturbed_values(const toolbox_control& c, int) { return current_values(c); }
int write_values_file(const toolbox_control&, const std::vector<double>&) { return 1; }
int toolbox_model_run(toolbox_runner&, const std::vector<double>&, int, bool) { return 1; }
std::vector<int> cyclic_column_list(const toolbox_control&, int&) { return {}; }
void count_jacobian_runs(const toolbox_control&, int, const std::vector<int>&, int, int& count) { count = 0; }
int compute_jacobian(toolbox_runner&, const std::vector<int>&, calib_nr::matrix&, int, int, int&) { return 1; }
int random_start_values(toolbox_control&, calib_nr::ran1_generator&, int&) { return 1; }
