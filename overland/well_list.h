// The active wells of the saturated groundwater model.
#pragma once

#include "core/arrays.h"

struct model;

// Makes an active well (m.active_wells, the last scanned cell first) for
// every active cell whose id in id_grid ([row][col] of the well index map,
// 0 = no well) is not 0, from the m.well_table entry of that id, then
// empties the well table. Ids missing from the table are each reported with
// their row and column; code 4000 follows once the whole map is scanned. A
// well that could not pump (in a fixed-head or excluded cell, with a time
// series the mapping table's series index does not hold, or a rate beyond
// any aquifer's) stops the scan with its message and code 4000.
void build_well_list(model& m, const block_2d<int>& id_grid);

// Releases the active wells.
void free_well_list(model& m);
