// Snow accumulation and melt on the cells of a long-term run.
#pragma once

struct model;

// Melts the snow of every cell over a step of `seconds` by the method the
// project chose (energy balance, temperature index or the hybrid of the two)
// and hands the melt water to ov_depth, at once (energy balance) or through
// the melt packets. `long_term_caller` is set when the hourly weather step
// calls. Returns 1 while some cell holds snow or packet water, else 0; sets
// m.snow_melt_entered to 1 when energy-balance melt entered ov_depth.
int snow_melt(model& m, double seconds, bool long_term_caller);

// Days from the spring equinox (21 March) to day 0 of `month`, so that day +
// the result counts the days since the equinox; -1 for a month outside 1..12.
int days_since_equinox(int month, int day);

// Liquid-water retention of the pack for an hour's melt input (mm): the
// input first satisfies the heat deficit, then fills the liquid-holding
// capacity ice x plwhc; returns the water released from the pack (mm).
double update_heat_deficit(double input, double plwhc, double& liquid, double& ice, double& deficit);
