#include "overland/lowspot_weirs.h"
// Low-spot weirs are not built yet: no water crosses them.

#include "run/model.h"

void lowspot_weir_flow(model& /*m*/, double /*dt*/, double& /*held_in*/, double& /*held_out*/) {}
