#include "channel/channel_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "run/model.h"

void drain_network_step(model& /*m*/) {}
void olake_update_step(model& /*m*/) {}
void channel_routing_step(model& /*m*/) {}
void chan_point_source_step(model& /*m*/) {}
