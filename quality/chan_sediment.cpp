#include "quality/chan_sediment.h"
// Not built yet: the step passes the run through unchanged.

#include "run/model.h"

void channel_sediment_step(model& /*m*/, double /*seconds*/) {}
