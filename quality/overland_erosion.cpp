#include "quality/overland_erosion.h"
// Overland erosion is not built yet: nothing is eroded or deposited.

#include "run/model.h"

void overland_erosion(model& /*m*/, double /*dt*/) {}
