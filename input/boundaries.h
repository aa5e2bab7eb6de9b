// Cells with a special role in overland flow: dike cells with the low-spot
// openings in them, wetland cells, and cells with an overland boundary
// condition.
#pragma once

struct model;

// DIKE_MAP: the dike index of every cell, then the LOWSPOT_FILE openings.
void read_dike_map(model& m);
// Wetland cells and their properties from the mapping table's
// WETLAND_PROPERTIES block and its index map.
void read_wetland_map(model& m);
// OV_BOUNDARY: the OVERLAND_BOUNDARY table (boundary value and input per
// cell, the type from the value's integer part), the rating curves of types
// 6 and 7, and the cells fed by XY boundary input.
void read_overland_boundary(model& m);
