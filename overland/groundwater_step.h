// The saturated groundwater model in the time loop: its start-up sizing and
// the groundwater step.
#pragma once

struct model;

// Sizes the groundwater model's run-owned arrays (after the grid, soil,
// channel and drain inputs are read). Does nothing without GW_SIMULATION.
// An allocation failure is fatal (error record).
void prepare_groundwater(model& m);

// The water (m over the cell) the aquifer of `cell` holds with its water
// table at elevgw[cell]: the integral from its bottom to the table of the
// storage coefficients the solver takes at each depth, so that what the
// solver adds or takes shows up whole. With the soil-moisture buckets that
// is the aquifer's porosity below the soil-moisture zone, the zone's
// saturated moisture within it (the upper layer's above its bottom) and 1
// above the ground; with Richards' columns the porosity below the ground and
// the top node's saturated content above it; without either the porosity
// below the ground and 1 above it. A table below the bottom holds less than
// nothing.
double aquifer_cell_water(const model& m, int cell);
// The same with the water table at `head`.
double aquifer_cell_water(const model& m, int cell, double head);

// The water (m3) the soil handed over to the aquifer at the water table
// (gw_unsat_exchange: what the re-laid Richards columns freed, the band
// below the buckets' soil-moisture depth) that the aquifer's head takes in
// at its next solve; negative for water the soil took from it. It is the
// aquifer's water from the moment it is handed over: the aquifer's inputs
// (gw_inputs) count it then, with gw_sat_unsat, and its store counts it
// until the head has taken it in. 0 without GW_SIMULATION.
double aquifer_water_pending(const model& m);

// What the channels and lakes have exchanged with the aquifer since the
// solver's last step, which its next step books into the run's totals (m3):
// the water is already in (or out of) the channels and lakes.
struct gathered_exchange {
  double gw_to_river = 0.0;
  double river_to_gw = 0.0;
  double gw_to_lakes = 0.0;
  double lakes_to_gw = 0.0;
};
gathered_exchange exchange_not_booked(const model& m);

// At the run's end: the aquifer takes in what the channels, lakes and soil
// exchanged with it since its last step, over that interval (over an
// instant when that step fell due on the last pass: the last channel step's
// exchange still waits), so that the totals book it and the aquifer gives or
// receives it. Does nothing without GW_SIMULATION.
void settle_groundwater(model& m);

// The soil-moisture buckets of `cell` (cm of water over unsat_depth)
// brought to the water table elevgw[cell], which stood at `head_before`
// before the solve: a table at the ground empties them into the aquifer and
// flags the cell for exfiltration; a rise shortens the zone, a fall lengthens
// it (at most to the soil-moisture depth) and fills the exposed band at field
// capacity from the aquifer; the zone's mean moisture is then held between
// the residual and the saturated moisture, the difference going to or coming
// from the aquifer (gw_exchange_cum, with gw_recharge_cum). The band below
// the soil-moisture depth holds gw_inf_redist_theta: its change of thickness
// goes to gw_unsat_exchange. Water is conserved between the buckets,
// gw_exchange_cum and gw_unsat_exchange.
void rebalance_soil_buckets(model& m, int cell, double head_before);

// The channels' and lakes' share of the stream-aquifer exchange that the
// groundwater step made over `seconds` (`exchange_result` is
// stream_aquifer_exchange's result, qriv, gst_qriv and lake_gw_rate its
// rates): lake cells add their seepage to lake_source and the per-lake gains
// and losses; result 2 (losses only) takes the water from the channel areas
// (a node never loses more than it holds) and gives it to gw_chan_exchange of
// the stream cells; result 1 switches the channel routing on, once. With
// STREAM_LOSS qriv is added to av_qriv. A negative area is reported (code
// 4000).
void couple_channels(model& m, int exchange_result, double seconds);
