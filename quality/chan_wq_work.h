// Work state of the channel constituent steps and the channel and lake
// water-quality routing: their clocks and intervals, the accumulated outlet
// volume and mass, and the routing's work arrays over channel positions and
// lakes with the interval totals of the constituent being routed. Sized at
// start-up (size_chan_wq_work); a fresh model starts empty.
#pragma once
#include <string>
#include <vector>

#include "core/arrays.h"

struct model;

// One constituent's routing state: the work arrays over channel positions
// and lakes and the interval totals (g) of the constituent being routed.
// The routing runs its constituents in parallel, each thread in a lane of
// its own; a lane is cleared before every constituent, so what a thread did
// before leaves no trace in the results.
struct wq_lane {
  std::vector<double> wq_conc_work;
  std::vector<double> wq_mass_work;
  std::vector<double> wq_disp_work;
  std::vector<double> wq_source_rate;  // g/s
  std::vector<double> wq_adv_flux;     // predictor fluxes (advective: g in the sub-step)
  std::vector<double> wq_disp_flux;    // (dispersive: g/s)
  std::vector<double> wq_adv_flux_new; // averaged fluxes
  std::vector<double> wq_disp_flux_new;
  std::vector<double> wq_conc_new;     // predicted state
  std::vector<double> wq_mass_new;
  std::vector<double> wq_conc_corr;    // start-of-sub-step state for the corrector
  std::vector<double> wq_mass_corr;
  std::vector<double> wq_adv_sum;      // advective mass through each position over the interval, g
  std::vector<double> wq_withdraw_rate;  // point withdrawal of each position over the interval, m3/s
  std::vector<double> wq_withdrawn;      // what the last node update's withdrawals took, g
  std::vector<double> wq_spill_rate;     // what each position spilled over its banks over the interval, m3/s
  std::vector<double> wq_spilled;        // what the last node update's spills took, g
  std::vector<double> wq_spilled_sum;    // what the spills took over the interval, g
  std::vector<double> wq_sed_uptake;     // the sediment's uptake at each position, taken after the routing, g
  block_2d<double> area_adt;           // [node][link] flow area at the time reached
  block_2d<double> area_adt_start;     // area_adt at the start of the sub-step (retried on a halving)
  // Per lake, 1-based.
  std::vector<double> lake_wq_conc_work;
  std::vector<double> lake_wq_mass_work;
  std::vector<double> lake_wq_source_rate;
  std::vector<double> lake_vol_adt;
  std::vector<double> lake_vol_adt_start;
  std::vector<double> lake_wq_left;  // what each lake can still give in the sub-step, g
  // Interval totals, g.
  double wq_outlet_mass_total = 0.0;
  double wq_point_mass_total = 0.0;
  double wq_point_out_total = 0.0;  // taken by the point withdrawals, magnitude
  double wq_spill_total = 0.0;      // given to the cells with the water spilled over the banks
  double wq_decay_mass_total = 0.0;
  double wq_qlat_mass_total = 0.0;
  double wq_gw_mass_total = 0.0;
  double wq_nsm_source_total = 0.0;
  double wq_nsm_sink_total = 0.0;  // magnitude
  double wq_sed_source_total = 0.0;
  double lake_wq_inflow_total = 0.0;
  double lake_wq_outflow_total = 0.0;
  double lake_wq_point_total = 0.0;
  double lake_wq_decay_total = 0.0;
  double lake_wq_gw_total = 0.0;
  double lake_wq_precip_total = 0.0;
  double lake_wq_exchange_total = 0.0;
  double lake_wq_ov_inflow_total = 0.0;
  double lake_wq_nsm_total = 0.0;
  double lake_sed_contam_dmt = 0.0;
  int constituent = 0;  // the constituent the lane holds
  int halvings = 0;     // sub-steps tried again with half the step
  bool failed = false;  // the sub-step fell below its limit
};

struct chan_wq_work {
  bool sized = false;
  // Clocks (Julian days) and accrual intervals. decay, outlet and gw
  // intervals are in seconds, nsm_interval in days.
  double decay_next_time = 0.0;
  double decay_last_time = 0.0;
  double decay_interval = 0.0;
  double nsm_next_time = 0.0;
  double nsm_last_time = 0.0;
  double nsm_interval = 0.0;
  double outlet_next_time = 0.0;
  double outlet_last_time = 0.0;
  double outlet_interval = 0.0;
  double gw_next_time = 0.0;
  double gw_last_time = 0.0;
  double gw_interval = 0.0;
  double wq_next_time = 0.0;
  double wq_last_time = 0.0;
  // Discharge volume through the outlet node since the last outlet update
  // (m3), gathered by the channel routing step, and per constituent the
  // mass it carried (g), 1-based.
  double chan_outlet_volume = 0.0;
  std::vector<double> chan_outlet_mass;
  // Scratch over channel positions (node + link x nodes_dim, 1 to
  // linknode_size) that the sediment-bound step uses earlier in the same
  // pass; the routing itself works in its lanes.
  std::vector<double> wq_source_rate;  // g/s
  std::vector<double> wq_adv_flux;
  // The routing's lanes (one per thread it may use) and, per constituent,
  // the NaN lines its write-back produced (printed in constituent order).
  std::vector<wq_lane> lanes;
  std::vector<std::string> nan_lines;
  std::vector<char> route_failed;
  // Every link once, each after the links that flow into it: the order in
  // which a node's outflow is known before the node below takes it in.
  std::vector<int> link_order;
};
