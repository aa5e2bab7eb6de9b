#include "overland/boundary_cells.h"
// Boundary conditions are not built yet: the depths are left as they are.

#include "run/model.h"

void refresh_boundary_values(model& /*m*/) {}
void apply_overland_boundaries(model& /*m*/, double /*dt*/) {}
