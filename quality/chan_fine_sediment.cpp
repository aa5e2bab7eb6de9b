#include "quality/chan_fine_sediment.h"
// Not built yet: the step passes the run through unchanged.

#include "run/model.h"

void route_chan_fine_sediment(model& /*m*/, double /*dt*/) {}
