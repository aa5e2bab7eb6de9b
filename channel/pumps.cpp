#include "channel/pumps.h"
// Pumps are not built yet: nothing is moved.

#include "run/model.h"

void apply_pumps(model& /*m*/, double /*dt*/) {}
