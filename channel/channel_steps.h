// Time-loop steps of the channel network, lake and storm-drain subsystem.
#pragma once

struct model;

void drain_network_step(model& m);
void olake_update_step(model& m);
void channel_routing_step(model& m);
void chan_point_source_step(model& m);
