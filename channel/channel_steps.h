// Time-loop steps of the channel network, lake and storm-drain subsystem.
#pragma once

struct model;

void drain_network_step(model& m);
void olake_update_step(model& m);
void channel_routing_step(model& m);
void chan_point_source_step(model& m);
// Raises the highest stage (max_yp) of every node of the erodible
// break-point links to its water surface where that is higher.
void raise_max_stages(model& m);
