// The per-cell arrays of the run: which exist follows from the switches of
// the project, so that every later reader and time-loop step finds its
// arrays in place.
#pragma once

struct model;

// Creates the per-cell arrays of the enabled processes (num_cells + 1
// elements, zeroed) and reads the OVERLAND_DEPTHS and OVERLAND_WSE location
// lists. An allocation failure is fatal.
void alloc_grid_arrays(model& m);
