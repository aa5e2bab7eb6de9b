#include "calibration/toolbox_upgrade.h"
// Placeholder bodies until the upgrade and the secant update are built.

int lm_upgrade_vector(const calib_nr::matrix&, const calib_nr::matrix&, const std::vector<double>&,
                      const toolbox_control&, const std::vector<int>&, std::vector<double>&) { return 1; }
int lm_upgrade_vector_reduced(const calib_nr::matrix&, const std::vector<double>&, int, int,
                              const std::vector<double>&, const toolbox_control&, std::vector<double>&) { return 1; }
int optimal_upgrade_length(const calib_nr::matrix&, const calib_nr::matrix&, const std::vector<double>&,
                           const toolbox_control&, const std::vector<int>&, std::vector<double>&) { return 1; }
int optimal_upgrade_length_reduced(const calib_nr::matrix&, const std::vector<double>&, int,
                                   const std::vector<double>&, const toolbox_control&, std::vector<double>&) { return 1; }
int optimal_upgrade_length_frozen(const calib_nr::matrix&, const std::vector<double>&, int,
                                  const std::vector<double>&, const toolbox_control&, std::vector<double>&) { return 1; }
int bounded_upgrade(const calib_nr::matrix&, const calib_nr::matrix&, const std::vector<double>&, toolbox_control&,
                    std::vector<double>&, const std::vector<int>&, file_object&) { return 1; }
int secant_jacobian_update(const toolbox_control&, const std::vector<int>&, calib_nr::matrix&,
                           const calib_nr::matrix&) { return 1; }
