// The start of a rainfall event (time-loop step 3): the process clocks
// restart at the event's start, the event's accumulators start from zero,
// the water already stored is measured, the initial soil moisture and
// channel state are set and a single-event run learns when it ends. In every
// other pass the step does nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "channel/channel_steps.h"
#include "channel/ex_section.h"
#include "run/clock.h"
#include "run/event_storages.h"
#include "core/errors.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"
#include "run/point_sources_setup.h"
#include "run/run_results.h"
#include "core/text_format.h"
#include "output/event_summary.h"
#include "output/mass_totals.h"
#include "output/output_access.h"
#include "output/water_balance.h"
#include "quality/chan_sediment.h"
#include "overland/groundwater_step.h"
#include "overland/infiltration.h"
#include "overland/ov_source.h"
#include "overland/richards_column.h"
#include "weather/melt_packets.h"
#include "weather/rain_cells.h"

namespace {

constexpr double seconds_per_day = 86400.0;

template <class T>
void fill_all(std::vector<T>& a, T value) {
  std::fill(a.begin(), a.end(), value);
}
void zero_checked(checked_array<double>& a) {
  if (a.empty()) return;
  for (int i = 0; i <= a.count(); ++i) a.data()[i] = 0.0;
}
void zero_block(block_2d<double>& a) {
  if (!a.empty()) std::fill(a.data(), a.data() + a.size(), 0.0);
}

}  // namespace

int column_nodes(const model& m, int c) {
  // The unsaturated column above its boundary node, as the run's balance
  // counts it: with a water table the nodes below it are the aquifer's.
  const int nodes = value_at(m.numcells, c) - 1;
  return std::max(0, std::min({nodes, m.THETA.cols(), m.DZ.cols()}));
}

double column_water(const model& m, int c) {
  const int nodes = column_nodes(m, c);
  if (c > m.THETA.rows() || c > m.DZ.rows() || m.THETA.empty() || m.DZ.empty()) return 0.0;
  double sum = 0.0;
  for (int n = 1; n <= nodes; ++n) sum += m.THETA[c][n] * m.DZ[c][n];
  return sum / 100.0;
}

int soil_column_storage(const model& m, double* water) {
  int cells = 0;
  double sum = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) {
    if (column_nodes(m, c) < 1) continue;
    ++cells;
    sum += column_water(m, c);
  }
  if (water != nullptr) *water = sum * m.grid_size * m.grid_size;
  return cells;
}

double soil_relative_moisture(const model& m) {
  if (m.num_cells < 1) return 0.0;
  double sum = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) {
    const double phi = value_at(m.porosity, c);
    if (!(phi > 0.0)) continue;
    const double depth = value_at(m.unsat_depth, c);
    double theta = phi;
    if (depth > 1e-16) theta = value_at(m.sm_storage_total, c) / std::max(m.top_layer_depth, depth);
    sum += theta / phi;
  }
  return sum / m.num_cells;
}

double sacramento_storage_volume(const model& m) {
  double depth = 0.0;  // mm over the watershed
  for (double v : sac_storages(m.sac)) depth += v;
  return depth / 1000.0 * m.sac.area;
}

double cell_surface_water(const model& m, int c, double area) {
  if (m.lakes_on && value_at(m.lake_mask, c) != 0) return 0.0;
  return m.ov_depth[static_cast<std::size_t>(c)] * area * open_share(m, c);
}

double overland_lakes_water(const model& m) {
  if (!m.overland_lake_map_on) return 0.0;
  double sum = 0.0;
  for (std::size_t u = 1; u < m.oland_lakes.size(); ++u) sum += m.oland_lakes[u].volume;
  return sum;
}

namespace {

// Between events of a long-term run the soil columns dry out without rain
// over the time since the last infiltration step.
void dry_richards_columns(model& m) {
  const double area = m.grid_size * m.grid_size;
  const double seconds = (m.current_time - m.inf_last_time) * seconds_per_day;
  double before = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) before += column_water(m, c);
  // The gap had no rain, whatever rate the new event's first period set.
  richards_step_options dry_gap;
  dry_gap.long_term = 1;
  dry_gap.no_rain = true;
  m.soil_et_sum = richards_column_step(m, seconds, dry_gap);
  m.soil_et_vol_total += m.soil_et_sum * area;
  write_summary(m, format_text("Total evaporation at beginning of event %lf \n", m.soil_et_vol_total));
  double after = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) after += column_water(m, c);
  m.vol_soil_interevent += (after - before) * area;
  m.inf_last_time = m.current_time;
}

void restart_clocks(model& m) {
  m.ov_last_time = m.current_time;
  m.ov_next_time = m.current_time + m.ov_timestep_days;
  // The overland transport follows the overland flow.
  if (m.ov_con_trans) {
    m.con_route_next_time = m.ov_next_time;
    for (int k = 1; k <= 3; ++k) m.con_next_times[static_cast<std::size_t>(k)] = m.ov_next_time;
    restart_ov_con_clocks(m, false);
  }
  if (m.storm_sewer_on) {
    m.sewer_last_time = m.ov_last_time;
    m.sewer_next_time = m.ov_next_time;
    m.gw_step_flag = 1;
  }
}

// Per-event totals of the water, the rain, the constituents and the results.
void clear_event_totals(model& m) {
  reset_event_rain(m);
  m.first_rain_time = 0.0;
  m.event_peak_q = 0.0;
  m.event_peak_time = 0.0;
  if (m.clock_calls != 1) m.event_step_count = 1;
  m.outlet_vol_event = 0.0;
  m.event_vol_channel_init = 0.0;
  m.event_vol_lakes_init = channel_lake_storage(m);
  m.event_vol_soil_init = 0.0;
  m.event_vol_snow_init = 0.0;
  m.event_vol_infiltration = 0.0;
  m.event_vol_surface_final = 0.0;
  m.event_vol_olake_final = 0.0;
  m.event_vol_channel_final = 0.0;
  m.event_vol_soil_final = 0.0;
  m.event_vol_snow_final = 0.0;
  m.relative_moisture_sum = 0.0;
  m.final_relative_moisture = 0.0;
  m.lake_in_event = 0.0;
  m.lake_out_event = 0.0;
  m.lake_chan_in_event = 0.0;
  m.lake_chan_out_event = 0.0;
  m.lateral_in_event = 0.0;
  m.lateral_out_event = 0.0;
  m.stream_point_in_event = 0.0;
  m.stream_point_out_event = 0.0;
  m.point_unmet_event = 0.0;
  m.chan_pt_vol_event = 0.0;
  m.event_drain_storage_start = m.vol_drains_final;
  m.event_drains_to_ov_start = m.vol_drains_to_ov;
  // Outfall water booked before the event that the channels take in during
  // it is the event's.
  m.event_drains_to_chan_start = m.vol_drains_to_chan - outfall_water_waiting(m);
  m.event_bdy_volumes_start = boundary_volumes(m);
  m.event_evaporation_start = soil_evaporation(m);
  m.event_direct_evap_start = m.vol_direct_evap;
  m.event_exfil_start = m.exfil_vol_total;
  m.event_ov_sources_start = m.vol_ov_point_sources;
  m.event_lake_evap_start = m.cumulative_lake_evap;
  m.event_ov_to_drains_start = m.vol_ov_to_drains;
  m.event_gw_recharge_start = m.gw_recharge;
  m.event_gw_sat_unsat_start = m.gw_sat_unsat;
  // What the channels and lakes exchanged before the event and the solver
  // books later is already in their starting volumes: the event's share
  // starts after it.
  const gathered_exchange before = exchange_not_booked(m);
  m.event_gw_to_river_start = m.vol_gw_to_river + before.gw_to_river;
  m.event_river_to_gw_start = m.vol_river_to_gw + before.river_to_gw;
  m.event_gw_to_lakes_start = m.vol_gw_to_lakes + before.gw_to_lakes;
  m.event_lakes_to_gw_start = m.vol_lakes_to_gw + before.lakes_to_gw;
  m.event_gw_to_drains_start = m.vol_gw_to_drains;
  m.event_xy_gain_start = m.vol_xy_gain;
  m.event_xy_loss_start = m.vol_xy_loss;
  m.event_sac_inflow_start = m.sac.chan_inflow_volume;
  m.event_lumped_to_chan_start = m.vol_lumped_to_chan;
  m.event_inf_vol_start = m.inf_vol_total;
  m.event_interception_start = m.interception_volume;
  m.event_downward_flux_start = m.vol_downward_flux;
  m.event_sac_et_start = m.sac.et_volume;
  m.event_sac_input_start = m.sac.input_volume;
  m.event_sac_storage_start = sacramento_storage_volume(m);
  m.event_richards_evap_start = m.richards_et_vol_total;
  m.event_richards_cells_start = m.richards_on ? soil_column_storage(m, &m.event_richards_soil_start) : 0;
  m.event_cleanup_volume = 0.0;
  m.event_sed_result_a = 0.0;
  m.event_sed_result_b = 0.0;
  // The look-up-table warning is the event's; the run keeps that it was given.
  if (m.xsec_range_exceeded != 0) m.xsec_range_exceeded_run = 1;
  m.xsec_range_exceeded = 0;
  if (m.sed_params != nullptr) m.sed_params->event_outlet_volume = m.sed_params->event_outlet_peak = 0.0;
  start_chan_sediment_event(m);
  for (checked_array<double>* a :
       {&m.event_ov_mass_init, &m.event_ov_decay_mass, &m.event_ov_uptake_mass, &m.event_ov_infil_mass,
        &m.event_ov_exfil_mass, &m.event_ov_qlat_mass, &m.event_ov_mass_out, &m.event_ov_point_mass,
        &m.event_ov_precip_mass, &m.event_ov_land_mass, &m.event_ov_neg_mass, &m.event_ov_sed_source_mass,
        &m.event_ov_sed_contam_out, &m.event_ov_mass_final, &m.event_ov_attached_final, &m.event_ov_land_mass_final,
        &m.event_soil_mass_init, &m.event_soil_mass_final, &m.event_soil_infil_mass, &m.event_soil_leach_mass,
        &m.event_soil_gw_in_mass, &m.event_soil_exfil_mass, &m.event_soil_decay_mass, &m.event_soil_uptake_mass,
        &m.event_soil_exch_out_mass, &m.event_soil_exch_in_mass, &m.event_soil_sed_mass})
    zero_checked(*a);
  // The channels' and lakes' constituent totals.
  for (checked_array<double>* a :
       {&m.event_chan_mass_out, &m.event_chan_point_mass, &m.event_chan_point_loss, &m.event_chan_decay_mass, &m.event_chan_qlat_mass,
        &m.event_chan_gw_mass, &m.event_chan_nsm_source_mass, &m.event_chan_nsm_sink_mass,
        &m.event_chan_sed_source_mass, &m.event_lake_chan_inflow_mass, &m.event_lake_chan_outflow_mass,
        &m.event_lake_point_mass, &m.event_lake_decay_mass, &m.event_lake_gw_mass, &m.event_lake_precip_mass,
        &m.event_lake_exchange_mass, &m.event_lake_ov_inflow_mass, &m.event_lake_sed_contam_source_mass,
        &m.event_chan_attached_mass_out, &m.event_chan_attached_point_loss, &m.event_chan_lake_sed_contam_mass, &m.event_ov_lake_sed_contam_mass,
        &m.event_chan_mass_init, &m.event_chan_mass_final, &m.event_chan_attached_final, &m.event_lake_mass_init,
        &m.event_lake_mass_final})
    zero_checked(*a);

  // Results of the hydrograph locations (and, in a sediment calibration, of
  // the stream output locations).
  run_results* r = m.results_record;
  auto preset = [&](int count) {
    for (int i = 1; i <= count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (k < m.loc_peak_q.size()) m.loc_peak_q[k] = 0.0;
      if (k < m.loc_second_q.size()) m.loc_second_q[k] = 0.0;
      if (k < m.hydro_point_vol.size()) m.hydro_point_vol[k] = 0.0;
      if (r != nullptr && k < r->loc_values.size()) r->loc_values[k] = missing_result;
      if (r != nullptr && k < r->loc_second.size()) r->loc_second[k] = missing_result;
    }
  };
  preset(m.num_hydro_points);
  if (m.optimize_on && m.optimize_sed_on && m.chan_sed_on && m.chan_sed_trans) preset(m.num_stream_outputs);
}

// The water on the surface at the event's start.
double surface_storage(const model& m) {
  const double area = m.grid_size * m.grid_size;
  const int n = std::min(m.num_cells, static_cast<int>(m.ov_depth.size()) - 1);
  double sum = 0.0;
  for (int c = 1; c <= n; ++c) sum += cell_surface_water(m, c, area);
  return sum + overland_lakes_water(m);
}

void clear_sediment(model& m) {
  zero_block(m.ov_sed_vol_deposited);
  zero_block(m.ov_sed_vol_eroded);
  if (m.storm_sewer_on) {
    zero_block(m.ov_superlink_sed);
    zero_block(m.chan_superlink_sed);
  }
}

// False, with the message and code 4000 raised, for an initial moisture of
// cell c that is not a number.
bool moisture_is_a_number(model& m, int c, double theta) {
  if (!std::isnan(theta)) return true;
  const std::string text = format_text("bad initial value of soil moisture cell %d\n", c);
  if (m.toolbox_run != 1) print_console(text);
  write_summary(m, text);
  global_error.code = 4000;
  report_error(&global_error);
  return false;
}

// The initial moisture of the redistribution scheme, brought into the range
// from residual saturation to porosity. False for a value that is not a
// number (raised).
bool set_redistribution_moisture(model& m) {
  const double area = m.grid_size * m.grid_size;
  for (std::vector<int>* a : {&m.iter_pond_1, &m.iter_n, &m.no_wat_prof, &m.iter_i_less_k}) fill_all(*a, 0);
  for (std::vector<double>* a : {&m.redist_f_prof, &m.inf_depth, &m.inf_depth_prev, &m.inf_depth_cum})
    fill_all(*a, 0.0);
  const int n = std::min(m.num_cells, static_cast<int>(m.init_moisture.size()) - 1);
  for (int c = 1; c <= n; ++c) {
    const auto k = static_cast<std::size_t>(c);
    const double phi = value_at(m.porosity, c);
    const double thr = value_at(m.resid_sat, c);
    double& theta = m.init_moisture[k];
    if (m.long_term) {
      const double depth = value_at(m.unsat_depth, c);
      if (depth > 1e-16) {
        const double divisor = m.top_layer_depth > depth ? m.top_layer_depth : depth;
        theta = value_at(m.sm_storage_total, c) / divisor;
      } else {
        theta = phi;
      }
    }
    // A moisture that is not a number would spread through every balance.
    if (!moisture_is_a_number(m, c, theta)) return false;
    if (theta < thr || theta > phi) bring_redist_moisture_into_range(c, theta, thr, phi);
    // The event's profile starts at the initial content, not where the last
    // event's profile ended.
    if (k < m.redist_theta.size()) m.redist_theta[k] = theta;
    if (k < m.redist_theta_surf.size()) m.redist_theta_surf[k] = theta;
    if (phi > 0.0) m.relative_moisture_sum += theta / phi;
    if (!m.gw_on && k < m.gw_recharge_cum.size()) {
      m.event_vol_soil_init += m.gw_recharge_cum[k] / 100.0 * area;  // cm
      m.gw_recharge_cum[k] = 0.0;
    }
  }
  m.inf_redist_ready = 1;
  return true;
}

// The layered scheme's contents, layer by layer brought into the range from
// the residual content to the porosity of the cell's soil type. False for a
// value that is not a number (raised).
bool check_layer_moisture(model& m) {
  const int n = std::min(m.num_cells, m.THETA_ML.rows());
  const int layers = std::min(m.THETA_ML.cols(), 3);
  for (int c = 1; c <= n; ++c) {
    const int id = value_at(m.soiltype, c, -1);
    const soil_type_record* type = id >= 0 && id < static_cast<int>(m.soil_type_params.size())
                                       ? &m.soil_type_params[static_cast<std::size_t>(id)]
                                       : nullptr;
    for (int layer = 1; layer <= layers; ++layer) {
      double& theta = m.THETA_ML[c][layer];
      if (!moisture_is_a_number(m, c, theta)) return false;
      // A soil type without a porosity for the layer gives no range.
      if (type == nullptr) continue;
      const double phi = type->theta_s[static_cast<std::size_t>(layer)];
      const double thr = type->theta_r[static_cast<std::size_t>(layer)];
      if (!(phi > thr) || (theta >= thr && theta <= phi)) continue;
      bring_redist_moisture_into_range(c, theta, thr, phi);
    }
  }
  return true;
}

}  // namespace

double channel_lake_storage(const model& m) {
  if (!m.lakes_on) return 0.0;
  double sum = 0.0;
  for (int k = 1; k <= m.num_lakes; ++k) sum += value_at(m.lake_volume, k);
  return sum;
}

double event_snow_storage(model& m) {
  const double area = m.grid_size * m.grid_size;
  double sum = sum_melt_packets(m, 0, "ALL") * area;
  const int n = std::min(m.num_cells, static_cast<int>(m.swe.size()) - 1);
  for (int c = 1; c <= n; ++c) {
    if (m.lakes_on && value_at(m.lake_mask, c) != 0) continue;
    sum += m.swe[static_cast<std::size_t>(c)] * area;
  }
  return sum;
}


void init_event(model& m) {
  if (!(m.step_days > std::fabs(m.current_time - m.event_start_time))) return;
  m.ov_water_present = 1;
  m.event_begun = 1;

  if (m.long_term == 1 && m.richards_on && m.clock_calls != 1) {
    dry_richards_columns(m);
    book_infiltration(m);
  }
  restart_clocks(m);
  clear_event_totals(m);
  take_event_initial_masses(m);

  m.event_initial_volume = 0.0;
  if (m.richards_on || m.gw_on || m.soil_moist_acct || m.overland_lake_map_on || m.wetland_on ||
      m.run_params.ov_init_depth_on || m.run_params.init_elev_head_on)
    m.event_initial_volume = surface_storage(m);

  if (!m.super_quiet_on && m.toolbox_run != 1) print_console("Initialized Arrays\n");
  if (m.sed.soil_erosion) clear_sediment(m);

  if (!m.long_term && !m.zel_on) {
    if (m.toolbox_run != 1) print_console(format_text("simulation duration %d minutes\n", m.tot_time));
    m.event_end_time = m.event_start_time + m.tot_time / 1440.0;
  }

  if (m.green_ampt_on) {
    fill_all(m.inf_depth, 0.0);
    fill_all(m.inf_depth_prev, 0.0);
  }
  if (m.inf_redist_on && !set_redistribution_moisture(m)) return;
  if (m.multi_layer_on && !check_layer_moisture(m)) return;
  // The other soil-moisture schemes' columns at the event's start.
  if (m.long_term && m.soil_moist_acct && !m.inf_redist_on && !m.richards_on)
    m.relative_moisture_sum = soil_relative_moisture(m) * m.num_cells;

  if (m.chan_explicit_on || m.chan_mesh_on) {
    sections_from_stages(m);
    if (global_error.fatal) return;
    m.event_vol_channel_init = channel_water_volume(m, true);
    take_event_channel_masses(m);
  }
  if (m.snowfall_flag) m.event_vol_snow_init = event_snow_storage(m);
}
