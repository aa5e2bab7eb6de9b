#include "output/xy_boundary_cells.h"
// The XY boundary weights are not built yet.

#include "run/model.h"
#include "output/segment_exchange.h"

std::vector<int> xy_ov_boundary_cells(const model& /*m*/) { return {}; }
void xy_gw_bdy_weights(model& /*m*/) {}
// The reservoir-model segment exchange: the cards into m.q3, the segment
// map, the node list and the segment-flow file. Errors stay in the error
// record for the start-up check.
void q3_read_seg_map(model& m) { q3_start(m); }
