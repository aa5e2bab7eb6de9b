// The channel constituent steps: sediment-bound constituents moved with the
// channel sediment and repartitioned, and the decay, nutrient, outlet,
// groundwater and lake-rain masses the water-quality routing applies.
// Not built yet: the steps pass the run through unchanged.

#include "quality/chan_con_steps.h"
#include "quality/quality_steps.h"
#include "run/model.h"

void channel_constituent_step(model& /*m*/) {}
void channel_decay_step(model& /*m*/) {}
void size_chan_con_arrays(model& /*m*/) {}
