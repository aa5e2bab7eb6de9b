// Green-Ampt infiltration with redistribution of the wetting profile
// between rain pulses (INF_REDIST), and Green-Ampt infiltration through the
// layers of a soil type (INF_LAYERED_SOIL).
#pragma once

struct model;

// Refuses, through the error record (code 4000, fatal), what these schemes
// cannot run with. INF_REDIST: no CONDUCTIVITY or CAPILLARY values for the
// cells, a conductivity or suction head that is negative or not a number,
// and an upper soil bucket without depth (TOP_LAYER_DEPTH, or
// SOIL_MOIST_DEPTH in its place when it is 0, not above 0).
// INF_LAYERED_SOIL: a cell whose soil type the layered soil table does not
// hold, or whose type has a first layer depth (D1) not above 0. Call it once
// the grid inputs and the soil tables are read.
void check_redistribution_inputs(model& m);

// Redistribution scheme over dt seconds: every cell takes what its wetting
// profile allows of its ponded water (inf_depth grows by it, inf_rate gives
// it in cm/h) and its profile redistributes while the supply is below the
// conductivity. The call number is inf_redist_call_count, which the caller
// raises after each call.
void redist_step(model& m, double dt);

// Layered-soil scheme over dt_hours: the capacity comes from the effective
// conductivity of the layers the wetting front (wetdep, cm) has crossed.
void layered_step(model& m, double dt_hours);
