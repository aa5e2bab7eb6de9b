// Overland point sources (time-loop step ov_source_step, overland_steps.h):
// their inflow onto the cells, the pull of the overland and infiltration
// clocks to the next model step, and the set-up of the redistribution state
// again after a dry gap.
#pragma once

// Moves an initial water content theta of the redistribution scheme that
// lies outside [thr, phi] 0.01 inside that range, with the console lines
// that say so (cell is the cell number they name).
void bring_redist_moisture_into_range(int cell, double& theta, double thr, double phi);

struct model;

// The redistribution profiles let go: iteration counters, profiles and the
// infiltrated depths of every cell cleared.
void clear_redistribution_profiles(model& m);

// The redistribution state, let go during a dry gap, set up again as water
// comes back: the profiles cleared and, in a long-term run, each cell's
// initial content taken from its upper bucket.
void restart_redistribution(model& m);

// The initial content a cell's redistribution starts again from: the water
// of its upper bucket over the bucket's depth (phi for a cell saturated to
// the surface), brought into [thr, phi].
double upper_bucket_moisture(const model& m, int cell, double thr, double phi);
