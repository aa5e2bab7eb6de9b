#include "output/xy_boundary_cells.h"
// The XY boundary weights and the reservoir segment map are not built yet.

#include "core/model.h"

std::vector<int> xy_ov_boundary_cells(const model& /*m*/) { return {}; }
void xy_gw_bdy_weights(model& /*m*/) {}
void q3_read_seg_map(model& /*m*/) {}
