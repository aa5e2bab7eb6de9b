// Time-loop steps of the channel network, lake and storm-drain subsystem.
#pragma once

struct model;

void drain_network_step(model& m);
// What the storm drains' outfalls gave their channel nodes and the channel
// routing has not yet taken in, m3: with HIGH_HEAD_RELEASE it is booked as
// drains-to-channels when given (with the channels asleep between events
// it waits for their next routing call); without it, when taken.
double outfall_water_waiting(const model& m);
void olake_update_step(model& m);
void channel_routing_step(model& m);
void chan_point_source_step(model& m);
// Raises the highest stage (max_yp) of every node of the erodible
// break-point links to its water surface where that is higher.
void raise_max_stages(model& m);
