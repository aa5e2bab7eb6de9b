// The overland flow step: boundaries, pumps, melt release, routing, outlet
// booking, erosion hand-over, the end of an event's runoff and the dry skip
// of long-term runs.
#pragma once

struct model;

// The step itself, overland_flow_step, is declared in overland_steps.h.

// The ground slopes from elev toward each cell's right neighbour
// (ov_slope_x; a cell without one takes the slope of the cell before it)
// and its lower neighbour (ov_slope_y; a cell without one keeps its slope,
// and a lower neighbour without one of its own takes the cell's). The
// arrays cover the cells and the grid size is positive (start-up checks
// both). Set at start-up and again whenever the ground moves.
void ground_slopes(model& m);

// max[i] = the larger of max[i] and value[i], for i = 1 .. n.
void track_max(const double* value, double* max, int n);
