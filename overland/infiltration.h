// The infiltration step: runs the selected infiltration scheme, lets the
// groundwater seep up where the water table reaches above the water surface,
// books the infiltrated water and sets the next call, skipping the dry gaps
// between rain events under soil-moisture accounting. The step itself,
// infiltration_step, is declared in overland_steps.h.
#pragma once

struct model;

// The scheme the switches select, in their order of precedence: 2
// redistribution, 1 Green-Ampt, 3 layered soils, 4 Richards; 0 none.
int infiltration_scheme(const model& m);

// Books the change of every cell's infiltrated depth since the last call
// (inf_depth_prev, which the step has made) into the run's infiltration and
// the totals that follow it. The event start calls it after the columns'
// dry gap, so that the gap's infiltration is booked before the event's.
void book_infiltration(model& m);

// A dry gap of a long-term run with soil buckets (the overland step asleep
// until the next event): the infiltration step follows the surface hour by
// hour. Water standing on a land cell (melt, or water left in a hollow)
// wakes it for one call over the next hour, its wetting profile started
// again from the buckets if it was let go (water of the hour before the
// event waits for the event's start); with none standing it sleeps until
// the next event and its profile is let go. The soil-moisture step calls it
// after the buckets have taken the hour's water.
void follow_dry_gap(model& m);
