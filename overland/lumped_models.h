// The two lumped models that run beside the grid on an hourly interval: the
// Sacramento soil-moisture accounting model and the conceptual groundwater
// reservoirs. Their time-loop steps (`sacramento_step`, `congw_step`) are
// declared with the other steps in overland_steps.h; these are the
// interval computations they call.
#pragma once

#include "overland/lumped_state.h"

// One interval of the Sacramento model: evapotranspiration demand `et` (mm,
// replaced by the actual evapotranspiration) and input (mm). Sets the
// record's channel inflow (mm) and adds the interval's error to its balance.
void sac_sma_step(sacramento_params& s, double& et, double input);

// One interval of the two reservoirs with input x (mm): their outflows (mm)
// into slow and fast; returns their sum.
double congw_reservoirs(double x, congw_params& g, double& slow, double& fast);

struct model;

// The share (0 to 1) of `asked` m3 that `pending` m3 can give.
double lumped_share(double pending, double asked);

// Without channels the lumped models' base flow leaves at the outlet: the
// m3 of `seconds` at their rates, each limited by what its stores gave off
// and the outlet has not yet received (taken from their `pending`).
double deliver_lumped_base_flow(model& m, double seconds);

// m3 between the lumped models' stores and the channels: infiltration not
// yet taken by an interval, and outflow given off but not yet received.
double lumped_in_transit(const model& m);
