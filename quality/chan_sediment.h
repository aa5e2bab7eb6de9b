// Channel sediment: bed sand moved by Yang's unit stream power equation
// class by class, the bed change of erodible links, and the sediment the
// overland cells pass to the channel nodes.
#pragma once

struct model;

// The sediment part of a channel routing step of `seconds`: the exchange
// with the overland cells, sand transport, the fine-sediment routing and
// the step's sediment totals.
void channel_sediment_step(model& m, double seconds);
