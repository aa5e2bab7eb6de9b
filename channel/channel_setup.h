// The channel network's set-up at start-up.
#pragma once

struct model;

// With explicit channel routing: reads the channel input file (and the
// grid-stream file) into the network and sizes the section state of every
// node. A failure sets the error record with its fatal flag.
void read_channel_inputs(model& m);
