// Suspended fine sediment in the channels: the fine classes carried through
// links, junctions and lakes, and settled in the lakes.
#pragma once

struct model;

// One channel routing step of `dt` seconds.
void route_chan_fine_sediment(model& m, double dt);
