// The soil columns of the Richards-equation scheme: every active cell gets a
// vertical column of soil nodes (three soil horizons, with aquifer nodes
// below them when a water table is given), filled from the cell's soil type
// with its initial heads, moistures, conductivities and capacities.
#pragma once

struct model;

// With INF_RICHARDS: reads the soil table (its own file, else the Richards
// block of the mapping table), sizes the [cell][node] arrays and the solver
// work arrays, sets the root depths and initialises every column.
void setup_richards_soil(model& m);

// Fills every node of every column from the cell's soil type, places the
// initial water table in the column and derives heads, contents,
// conductivities and capacities; writes the initial root-zone and column
// water to the summary file. The arrays must exist (setup_richards_soil).
void init_layered_soil_water(model& m);
