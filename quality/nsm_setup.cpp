#include "quality/nsm_setup.h"
// The nutrient set-up is not built yet: a run passes through it unchanged.

#include "run/model.h"

void read_aquatic_env_file(model& /*m*/) {}
void alloc_nsm_overland(model& /*m*/) {}
void assign_constituent_params(model& /*m*/) {}
void assign_nsm_gw_params(model& /*m*/) {}
void init_nsm_overland(model& /*m*/) {}
void assign_nsm_soil_params(model& /*m*/) {}
