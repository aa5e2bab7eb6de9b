// Work state of the channel constituent steps and the channel and lake
// water-quality routing: their clocks and intervals, the accumulated outlet
// volume and mass, the interval totals of the constituent being routed and
// the work arrays over channel positions and lakes. Sized at start-up
// (size_chan_wq_work); a fresh model starts empty.
#pragma once
#include <vector>

#include "core/arrays.h"

struct model;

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
  // Interval totals of the constituent being routed, g.
  double wq_outlet_mass_total = 0.0;
  double wq_point_mass_total = 0.0;
  double wq_decay_mass_total = 0.0;
  double wq_qlat_mass_total = 0.0;
  double wq_gw_mass_total = 0.0;
  double wq_nsm_source_total = 0.0;
  double wq_nsm_sink_total = 0.0;
  double wq_nsm_applied_total = 0.0;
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
  // Work arrays over channel positions (node + link x nodes_dim, 1 to
  // linknode_size). The sediment-bound step uses wq_source_rate, wq_adv_flux
  // and lake_wq_source_rate as its own scratch earlier in the same pass.
  std::vector<double> wq_conc_work;
  std::vector<double> wq_mass_work;
  std::vector<double> wq_disp_work;
  std::vector<double> wq_source_rate;  // g/s
  std::vector<double> wq_adv_flux;
  std::vector<double> wq_disp_flux;
  std::vector<double> wq_adv_flux_new;
  std::vector<double> wq_disp_flux_new;
  std::vector<double> wq_conc_new;
  std::vector<double> wq_mass_new;
  std::vector<double> wq_conc_corr;
  std::vector<double> wq_mass_corr;
  block_2d<double> area_adt;  // [node][link] flow area at the time reached
  // Per lake, 1-based.
  std::vector<double> lake_wq_conc_work;
  std::vector<double> lake_wq_mass_work;
  std::vector<double> lake_wq_source_rate;
  std::vector<double> lake_vol_adt;
};
