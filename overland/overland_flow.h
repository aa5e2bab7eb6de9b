// The overland flow step: boundaries, pumps, melt release, routing, outlet
// booking, erosion hand-over, the end of an event's runoff and the dry skip
// of long-term runs.
#pragma once

struct model;

// The step itself, overland_flow_step, is declared in overland_steps.h.

// max[i] = the larger of max[i] and value[i], for i = 1 .. n.
void track_max(const double* value, double* max, int n);
