// The channel input file: the channel network's links, nodes, sections,
// structures and lakes, and the grid-stream file.
#pragma once
#include <string>

struct model;

// Reads the open channel input file (and, with the grid-stream option, the
// grid-stream file) into the model's network. Returns 1 when any MLAKE card
// was read (lakes lose water through their beds), else 0. A fatal error
// prints its lines and leaves the error record set. Everything is checked
// before the network is used: that the file is a channel input file (a
// regular file whose first word begins with WADRO_CHAN), that each further
// line is a card, a comment ('#'), blank or a row of a lake card, that
// every number is a finite number of its kind and within its range (node
// elevations within network_elevation_margin of the grid's ground), that the
// CONNECT cards make a tree, and that every link has its block and type and
// every channel link its DX and an ELEV at each node end. Series are named
// by their whole names.
int read_chan_input(model& m);

// The card code of the first word of line (its case ignored), which is
// removed from the line; 78 for a blank line or an unknown word.
int chan_card_code(std::string& line);
