#include "overland/gw_solver.h"

#include "run/model.h"

double solve_groundwater(model& /*m*/, double /*seconds*/) { return 0.0; }

void set_well_rates(model& /*m*/, double /*time*/) {}
