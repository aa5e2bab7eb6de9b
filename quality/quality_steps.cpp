#include "quality/quality_steps.h"
// Channel constituent steps whose work is not built yet are empty: a run
// passes through them unchanged.

#include "run/model.h"

void channel_constituent_step(model& /*m*/) {}
void channel_decay_step(model& /*m*/) {}
void channel_wq_routing_step(model& /*m*/) {}
