// Storages measured at the start and at the end of an event.
#pragma once

struct model;

// Water of a cell's Richards soil column, m (contents x node thicknesses).
double column_water(const model& m, int cell);
// Snow on the cells, m3: the water of all melt packets plus the snow water
// equivalent of every cell that is not a lake cell.
double event_snow_storage(model& m);
