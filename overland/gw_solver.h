// The saturated groundwater solver: the unconfined aquifer's water table
// over one groundwater interval (five-point finite differences, Picard
// iteration on the transmissivity, line successive over-relaxation), and the
// wells that pump from it.
#pragma once

struct model;

// Advances elevgw over `seconds`; returns the net volume (m3) the source
// terms put into the aquifer. The run's arrays must have been sized by
// prepare_groundwater. Errors (code 4000) go through the error record.
double solve_groundwater(model& m, double seconds);

// Writes every active well's rate at `time` (Julian days) into gw_well_rate,
// m/s over the cell.
void set_well_rates(model& m, double time);
