// XY boundary inputs on the grid: the cells that the overland XY points
// feed, their weights, and the reservoir-model segment map.
#pragma once
#include <vector>

struct model;

// Cell numbers of the overland XY boundary-input points (empty when none).
std::vector<int> xy_ov_boundary_cells(const model& m);
// Inverse-distance-squared weights of the XY points for the overland
// boundary cells, from boundary_type, cell_x and cell_y.
void xy_gw_bdy_weights(model& m);
// Reads the Q3 segment map and the node-to-segment list into m.q3 and opens
// the segment-flow output (q3_start); failures set codes 95 to 98.
void q3_read_seg_map(model& m);
