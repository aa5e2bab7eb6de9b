// The vertical Richards-equation step of the cells' soil columns.
#pragma once

struct model;

// Advances every cell's soil column over `seconds` without rain; returns the
// evaporated depth summed over the cells, m. force_long_term 1 applies the
// long-term treatment whatever the run (the event start between events).
double richards_column_step(model& m, double seconds, int force_long_term = 0);
