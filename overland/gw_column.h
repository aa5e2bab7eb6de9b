// The Richards soil columns on the water table of the groundwater model:
// re-laying a column on a moved water table, and the aquifer's storage
// coefficient the move implies.
#pragma once
#include <span>

struct model;

// Rebuilds the soil column of `cell` for the water table elevgw[cell] and
// writes the water the change freed (+) or bound (-), cm, into
// gw_unsat_exchange[cell] (old column water = new column water + that).
// False after a fatal error, with nothing of the column changed: the column
// would need more nodes than its arrays hold, or the table is not a number.
bool gw_soil_column_relayout(model& m, int cell);

// Sets gw_storage_coeff[cell] from the move of the water table from
// start_heads[cell] (the sub-step's start) to elevgw[cell].
void gw_layer_storage(model& m, int cell, std::span<const double> start_heads);
