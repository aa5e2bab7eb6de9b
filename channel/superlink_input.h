// Channel-subsystem services used while the grid inputs are read: the
// superlink network parser and the outlet links of the superlink network.
#pragma once

struct model;
struct file_object;

// Parses the superlink network file and the (possibly unopened) grid-pipe
// file into the superlink members of m: the counts, the grid rows and
// columns of every superjunction and superlink node, inlet types and the
// grid-pipe intersection lists. 0 on success, -1 after a fatal format error
// of the network file, -9 after one of the grid-pipe file (message printed).
int read_superlink_input(file_object& network, file_object& grid_pipe, model& m);
// The cell number of the last channel-structure grid-cell entry with the
// given link and node, 0 when none has them.
int structure_cell(const model& m, int link, int node);
// Finds the channel link and node that receives every superjunction outlet.
void link_superlink_outlets(model& m);
