#include "quality/quality_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "run/model.h"

void soil_constituent_step(model& /*m*/) {}
void sed_contam_source_step(model& /*m*/) {}
void soil_contam_exchange_step(model& /*m*/) {}
void overland_contam_step(model& /*m*/) {}
void channel_constituent_step(model& /*m*/) {}
void channel_decay_step(model& /*m*/) {}
void channel_wq_routing_step(model& /*m*/) {}
