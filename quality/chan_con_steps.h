// The channel constituent steps' arrays of sediment-bound constituents.
#pragma once

struct model;

// Sizes the channel and lake arrays of the sediment-bound constituents once
// the channel constituent tables exist; nothing without them.
void size_chan_con_arrays(model& m);
