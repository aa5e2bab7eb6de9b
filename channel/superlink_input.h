// Channel-subsystem services used while the grid inputs are read: the
// superlink network parser and the outlet links of the superlink network.
#pragma once

struct model;
struct file_object;

// Reads the superlink network file and the (possibly unopened) grid-pipe
// file into the storm-drain members of m: the counts, the superjunctions,
// the superlinks refined into computational nodes and elements (with
// SUPERLINK_C_OPT), the input-to-computational maps and the grid-pipe
// lists. 0 on success; -1 after an error of the network file, -9 after one
// of the grid-pipe file: the message names the file and the line and code
// 4000 is reported. A leaky network without a grid-pipe file reports code 4
// and gives -1.
int read_superlink_input(file_object& network, file_object& grid_pipe, model& m);
// The cell number of the last channel-structure grid-cell entry with the
// given link and node, 0 when none has them.
int structure_cell(const model& m, int link, int node);
// Finds the channel link and node that receives every superjunction outlet.
void link_superlink_outlets(model& m);
