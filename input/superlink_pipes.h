// The superlink (storm-sewer) pipe network on the grid: the network and
// grid-pipe files are parsed by the channel subsystem; here they are opened
// and the network is tied to the cells.
#pragma once

struct model;

void read_superlink_pipes(model& m);
// After the parser: the tile arrays, the cell number of every superjunction
// and superlink node (0 outside the watershed; a position outside the grid
// is refused with code 4000) and the exchange tables.
void tie_superlink_to_grid(model& m);
