// Placeholders until the nutrient parameter assignment is built.
#include "quality/nsm_setup.h"
#include "run/model.h"

void assign_constituent_params(model& /*m*/) {}
void assign_nsm_gw_params(model& /*m*/) {}
void assign_nsm_soil_params(model& /*m*/) {}
