// The Richards soil columns on the water table of the groundwater model:
// re-laying a column on a moved water table, and the water the aquifer holds
// within the column's layout.
#pragma once

struct model;

// Rebuilds the soil column of `cell` for the water table elevgw[cell] and
// writes the water the change freed (+) or bound (-), cm, into
// gw_unsat_exchange[cell] (old column water = new column water + that).
// False after a fatal error, with nothing of the column changed: the column
// would need more nodes than its arrays hold, or the table is not a number.
bool gw_soil_column_relayout(model& m, int cell);

// The water the aquifer holds between elevations lo and hi (m, at or below
// the ground of `cell`) per unit area, m: each node of the column's layout
// (by its soil layers, then the aquifer's node thickness) at its saturated
// moisture, `below` under the last node.
double column_saturated_water(const model& m, int cell, double lo, double hi, double below);
