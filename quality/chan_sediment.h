// Channel sediment: bed sand moved by Yang's unit stream power equation
// class by class, the bed change of erodible links, and the sediment the
// overland cells pass to the channel nodes.
#pragma once

struct model;

// The sediment part of a channel routing step of `seconds`: the exchange
// with the overland cells, sand transport, the fine-sediment routing and
// the step's sediment totals.
void channel_sediment_step(model& m, double seconds);

// Bed sand (every sand class) and suspended wash load of the routed links, m3.
double channel_sand_volume(const model& m);
double channel_wash_volume(const model& m);

// The event's start: its sediment books cleared, the channel and lake
// sediment it starts with taken.
void start_chan_sediment_event(model& m);
