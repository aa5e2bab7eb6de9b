// Overland lakes: ponds drawn on the grid by the overland lake map. Once per
// step the water that reached a lake (rain on its cells, overland routing)
// becomes a new level, and the lake takes in neighbouring cells as it rises
// or gives back the cells it took as it falls.
#pragma once

struct model;

// The lake update of every overland lake, for the lakes' `inflow_volume`:
// the current level (`level`), `volume`, `cell_count` and the cells' lake
// numbers (`oland_lake_new`) change; the run's totals `olake_gain_volume`
// and `olake_loss_volume` grow. A lake never falls below its initial level
// (`wse`) nor gives back a cell of the lake map; the overland routing never
// takes from it the water it held at that level (`floor_volume`). Stops
// with 4000 after its message on a grid of 1,000 cells or more when the
// candidate cells of a rise are too many.
void olake_extent(model& m);
