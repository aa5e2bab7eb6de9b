#include "quality/chan_wq_routing.h"
// Not built yet: the step passes the run through unchanged.

#include "quality/quality_steps.h"
#include "run/model.h"

void size_chan_wq_work(model& /*m*/) {}
void start_chan_wq_clocks(model& /*m*/) {}
void channel_wq_routing_step(model& /*m*/) {}
