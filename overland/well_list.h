// The active wells of the saturated groundwater model.
#pragma once
#include <vector>

#include "core/arrays.h"
#include "input/table_blocks.h"

// Makes an active well for every active cell whose well id is not 0, from
// the well-table entry of that id, and empties the entry list. id_grid is
// the [row][col] grid of the well index map, mask the numbered bordered
// watershed mask of a rows x cols grid.
void build_well_list(std::vector<well_entry>& entries, const block_2d<int>& id_grid, const std::vector<int>& mask,
                     int rows, int cols);
