#include "overland/redistribution.h"
// These schemes are not built yet: no water enters the soil.

#include "run/model.h"

void redist_step(model& /*m*/, double /*dt*/) {}
void layered_step(model& /*m*/, double /*dt_hours*/) {}
