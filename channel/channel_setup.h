// The channel network's set-up at start-up.
#pragma once

struct model;

// With explicit channel routing: reads the channel input file (and the
// grid-stream file) into the network, then allocates the per-node routing
// state, reads the channel hotstart and the output location lists, ties
// grid cells to channel nodes, sets the weights by which the lumped soil and
// groundwater models feed the channels, allocates the channel sediment and
// constituent arrays and writes "short_links.out" and "bad_thalweg.out".
// A failure prints its lines and leaves the error record fatal.
void read_channel_inputs(model& m);
