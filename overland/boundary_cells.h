// Overland boundary cells: normal-depth outflow edges, fixed and
// time-varying water-surface elevations, inflow and withdrawal rates, and
// rated connections to receiving cells (type 99). The overland step refreshes
// the values and applies them once per overland interval, before the pumps
// and the routing.
#pragma once

struct model;

// Takes the boundary value in force at the current time for every cell:
// types 1 and 2 their configured value (on the run's first refresh), types
// 3 to 5 their time series' value, others 0. An unknown series index is
// reported (code 4000). Parallel over cells.
void refresh_boundary_values(model& m);
// Applies the boundary conditions to the depths (and channel lakes) over dt
// seconds and adds the call's volumes to the run's six boundary totals.
void apply_overland_boundaries(model& m, double dt);

// Cell `cell` is an overland boundary cell that holds its depth (types 2,
// 3, 8 and 9): water given to it or taken from it crosses the boundary.
bool held_boundary_cell(const model& m, int cell);
// The channel lake cell `cell` lies in, 0 for none (or for a lake number the
// lake arrays do not hold).
int channel_lake_of(const model& m, int cell);
// Cell `cell` is covered by an overland lake or a channel lake (its mask
// entry is positive).
bool lake_cell(const model& m, int cell);
