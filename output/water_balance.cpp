#include "output/water_balance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "channel/pumps.h"
#include "output/output_access.h"
#include "overland/groundwater_step.h"
#include "overland/lumped_models.h"
#include "overland/open_share.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

namespace {

// a / b x 100, 0 when b is zero: no report line prints inf or nan.
double percent(double a, double b) { return b != 0.0 ? a * 100.0 / b : 0.0; }

// Water on the cells outside lakes: an overland-lake cell's water is its
// lake's.
// The water on an overland lake's cell that the lake has not taken in yet
// counts as the surface's, as at the start.
double overland_storage(const model& m, double area) {
  double sum = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) {
    if (m.lakes_on && value_at(m.lake_mask, c) != 0) continue;
    sum += value_at(m.ov_depth, c) * area * open_share(m, c);
  }
  return sum;
}

// The aquifer's water, measured as at the start: each cell's saturated
// column with the storage coefficients the solver takes at each depth (the
// aquifer's porosity, the soil-moisture zone's saturated moisture, the water
// of a flooded cell above the ground whole). The coefficient the last step
// used would, over the whole thickness, count a change of coefficient as
// water. With it the water the soil handed over at the water table, which
// the head takes in at the next solve.
double aquifer_storage(const model& m, double area) {
  double sum = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) sum += aquifer_cell_water(m, c) * area;
  return sum + aquifer_water_pending(m);
}

// Richards' scheme: every layer of a cell but its last.
double richards_storage(const model& m, double area) {
  double sum = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) {
    const int layers = std::min({value_at(m.numcells, c), m.THETA.cols(), m.DZ.cols()});
    if (layers <= 1 || c > m.THETA.rows() || c > m.DZ.rows()) continue;
    for (int k = 1; k <= layers - 1; ++k) sum += m.THETA[c][k] * m.DZ[c][k] / 100.0 * area;
  }
  return sum;
}

// Soil-moisture accounting: the soil columns, and with a water table the
// water held between a column's bottom and the table as well.
void simple_soil_storage(const model& m, double area, water_balance& b) {
  for (int c = 1; c <= m.num_cells; ++c) {
    // The buckets, and the water that infiltrated since their last step
    // (inf_cum_sm, m), which they take up at the next.
    const double v = (value_at(m.sm_storage_total, c) / 100.0 + value_at(m.inf_cum_sm, c)) * area;
    b.soil_simple_final += v;
    b.soil_final += v;
    if (m.water_table_on && c < static_cast<int>(m.elevgw.size())) {
      // A layered-soil cell's soil-moisture depth is twice its first layer.
      double moist_depth = m.soil_moist_depth;
      const int type = value_at(m.soiltype, c);
      if (m.multi_layer_on && type >= 0 && type < static_cast<int>(m.soil_type_params.size()))
        moist_depth = 2.0 * m.soil_type_params[static_cast<std::size_t>(type)].thickness[1];
      const double depth_cm = (value_at(m.elev, c) - value_at(m.elevgw, c)) * 100.0;
      const double excess = depth_cm - moist_depth;
      if (excess > 0.0) b.soil_final += excess / 100.0 * value_at(m.gw_inf_redist_theta, c) * area;
    }
  }
}

// Routed channel links: flow area x node spacing over the nodes each link
// had before lakes took nodes over; and the water the pumps took from their
// cells that waits for its nodes.
double channel_storage(const model& m) {
  double sum = pumped_water_waiting(m);
  for (int link = 1; link <= m.num_links; ++link) {
    if (!routed_channel_link(value_at(m.ltype, link))) continue;
    const int nodes = m.lakes_on && !m.og_nx1.empty() ? value_at(m.og_nx1, link) : value_at(m.nx, link);
    for (int node = 1; node <= nodes; ++node)
      if (node <= m.area.rows() && link <= m.area.cols()) sum += m.area[node][link] * value_at(m.dx, link);
  }
  return sum;
}

double perennial_lake_storage(const model& m) {
  double sum = 0.0;
  for (int k = 1; k <= m.num_lakes; ++k) sum += value_at(m.lake_volume, k);
  return sum;
}

double overland_lake_storage(const model& m) {
  double sum = 0.0;
  for (std::size_t u = 1; u < m.oland_lakes.size(); ++u) sum += m.oland_lakes[u].volume;
  return sum;
}

// The snow's water: the water equivalent of the packs and the melt water
// its packets still hold.
double snow_storage(const model& m, double area) {
  double sum = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) sum += value_at(m.swe, c) * area;
  const block_3d<double>& p = m.melt_packets;
  const int cells = std::min(m.num_cells, p.planes());
  const int packets = std::min(m.melt_packet_max, p.rows());
  if (p.cols() >= 2)
    for (int c = 1; c <= cells; ++c)
      for (int k = 1; k <= packets; ++k) {
        const double held = p[c][k][1] - p[c][k][0];
        if (held > 0.0) sum += held * area;
      }
  return sum;
}

sacramento_check sacramento_of(const model& m) {
  sacramento_check s;
  const sacramento_params& sac = m.sac;
  const auto& initial = sac.initial;
  const auto now = sac_storages(sac);
  const auto capacity = sac_capacities(sac);
  for (std::size_t i = 0; i < 5; ++i) {
    s.init_percent[i] = percent(initial[i], capacity[i]);
    s.final_percent[i] = percent(now[i], capacity[i]);
    s.final_total += now[i];
  }
  s.residual = sac.initial_total + sac.input_total - sac.et_total - sac.chan_inflow_total -
               sac.deep_recharge_total - s.final_total;
  s.volume_factor = m.grid_size * m.grid_size * m.num_cells / 1000.0;
  s.init_volume = s.volume_factor * sac.initial_total;
  s.et_volume = s.volume_factor * sac.et_total;
  s.rain_volume = s.volume_factor * sac.input_total;
  s.runoff_volume = s.volume_factor * sac.chan_inflow_total;
  s.final_volume = s.volume_factor * s.final_total;
  s.residual_volume = s.residual * s.volume_factor;
  s.deep_recharge_volume = sac.deep_recharge_total * sac.area / 1000.0;
  return s;
}

}  // namespace

double soil_evaporation(const model& m) { return m.soil_et_vol_total + m.richards_et_vol_total; }

double boundary_gain(const model& m) { return m.bdy_source_vol + m.bdy_removed_vol; }
double boundary_loss(const model& m) { return m.bdy_normal_out_vol + m.bdy_added_vol + m.bdy_sink_vol; }

water_balance compute_water_balance(const model& m) {
  water_balance b;
  const double area = m.grid_size * m.grid_size;
  const bool sacramento = m.sacramento_on != 0;
  b.sacramento = sacramento_of(m);

  // Storages at the end.
  b.lakes_final = m.lakes_on ? perennial_lake_storage(m) : m.vol_lakes_final;
  b.aquifer_final = m.gw_on ? aquifer_storage(m, area) : m.gw_vol_final;
  b.surface_final = overland_storage(m, area);
  b.olake_final = m.overland_lake_map_on ? overland_lake_storage(m) : m.vol_olake_final;
  b.olake_init = m.overland_lake_map_on ? m.initial_oland_lake_volume : 0.0;
  if (m.richards_on)
    b.soil_final = richards_storage(m, area);
  else if (m.soil_moist_acct)
    simple_soil_storage(m, area, b);
  b.channel_final = m.chan_explicit_on ? channel_storage(m) : m.vol_channel_final;
  b.snow_final = m.long_term ? snow_storage(m, area) : m.vol_snow_final;
  if (m.ov_boundary_on || m.xybdyinput_ovdep_on) {
    b.bdy_gain = boundary_gain(m);
    b.bdy_loss = boundary_loss(m);
  } else {
    b.bdy_gain = m.vol_bdy_gain;
    b.bdy_loss = m.vol_bdy_loss;
  }

  // Soil water, groundwater and evaporation: the Sacramento stores stand for
  // the soil (tension water) and the groundwater (free water). Their
  // evapotranspiration replaces the soil schemes', whose water they hold;
  // the ponded water the soil schemes evaporate still leaves the surface.
  b.soil_init = m.initial_soil_water;
  b.gw_init = m.initial_gw_storage;
  b.gw_final = b.aquifer_final;
  b.evaporation = soil_evaporation(m);
  b.river_to_gw = m.vol_river_to_gw;
  double below_soil = m.green_ampt_on ? m.inf_vol_total : m.vol_downward_flux;
  if (sacramento) {
    const double w = m.sac.area / 1000.0;
    const auto& s0 = m.sac.initial;
    const auto s = sac_storages(m.sac);
    b.soil_init = (s0[0] + s0[2]) * w;
    b.gw_init = (s0[1] + s0[4] + s0[3]) * w;
    b.soil_final = (s[0] + s[2]) * w;
    b.gw_final = (s[4] + s[1] + s[3]) * w;
    b.evaporation = m.sac.et_total * w + m.vol_direct_evap;
    // The beds' seepage (STREAM_LOSS) leaves the channels beside the
    // stores' own channel loss.
    b.river_to_gw = m.vol_river_to_gw + m.sac.channel_loss_volume;
    below_soil = b.sacramento.deep_recharge_volume;  // infiltration stays in the stores
  } else if (m.conceptual_gw_on) {
    // The reservoirs take the infiltration, or what drains below a soil
    // store that keeps it, and stand for the groundwater.
    const congw_params& g = m.congw;
    const double w = m.sac.area / 1000.0;
    b.gw_init = (g.started ? g.initial_content : g.slow_content + g.fast_content) * w;
    b.gw_final = (g.slow_content + g.fast_content) * w;
    below_soil = 0.0;
  }
  // What the lumped models' stores gave off and the channels have not yet
  // received, with the infiltration they have not yet taken.
  b.lumped_in_transit = lumped_in_transit(m);

  b.storage_final = b.channel_final + b.surface_final + b.soil_final + b.gw_final + b.snow_final + b.lakes_final +
                    m.vol_drains_final + b.olake_final + b.lumped_in_transit;
  b.storage_init =
      m.initial_surface_volume + m.vol_channel_init + b.soil_init + b.gw_init + m.vol_lakes_init + b.olake_init +
      m.initial_snow_volume;

  // The watershed: storage at the start + inputs = outputs + storage at the end.
  b.inputs = m.rain_volume_all + m.gw_head_bdy_flux + m.vol_ov_point_sources + m.vol_gw_to_lakes +
             m.vol_chan_point_sources + b.bdy_gain + m.vol_xy_gain;
  // The rain counts as it fell; the canopy's catch never reaches the ground
  // and leaves as interception.
  b.outputs = m.outlet_vol_run + b.evaporation + b.bdy_loss + m.vol_lakes_to_gw + m.cumulative_lake_evap +
              m.vol_xy_loss + m.interception_volume;
  if (m.gw_on) {
    b.outputs += m.vol_downward_flux - m.gw_recharge + m.gw_leakage + m.gw_pumping;
  } else {
    // A water table that is not simulated lies outside the watershed: what
    // seeps up from it where it stands above the ground (or, negative, what
    // the ponded water loses to it) enters like the channels' gains.
    b.outputs += below_soil + b.river_to_gw;
    b.inputs += m.vol_gw_to_river + m.exfil_vol_total;
  }
  const double available = b.storage_init + b.inputs;
  if (available > 0.0) {
    b.overall_gap = available - (b.outputs + b.storage_final);
    b.overall_error = b.overall_gap * 100.0 / available;
  }

  // The surface, channels and lakes.
  b.surface_inputs = m.rain_volume_all + m.vol_gw_to_river + m.vol_gw_to_lakes + m.exfil_vol_total + m.vol_lumped_to_chan +
                     m.vol_ov_point_sources + m.vol_chan_point_sources + m.vol_drains_to_chan + m.vol_drains_to_ov +
                     b.bdy_gain;
  b.surface_outputs = b.river_to_gw + m.vol_lakes_to_gw + m.vol_direct_evap + m.outlet_vol_run + m.inf_vol_total +
                      b.bdy_loss + m.cumulative_lake_evap + m.vol_ov_to_drains + m.interception_volume;
  if (b.surface_inputs > 0.0) {
    const double held = b.snow_final + b.channel_final + b.surface_final + b.lakes_final + b.olake_final;
    b.surface_gap = m.initial_surface_volume + m.vol_channel_init + m.vol_lakes_init + b.olake_init +
                    m.initial_snow_volume + b.surface_inputs - (b.surface_outputs + held);
    b.surface_error = percent(b.surface_gap, held + b.surface_inputs);
  }

  if (m.gw_on) {
    b.gw_gap = b.aquifer_final - m.initial_gw_storage - m.gw_inputs - m.gw_head_bdy_flux - m.vol_xy_gain +
               m.vol_xy_loss;
    b.gw_error = percent(b.gw_gap, m.initial_gw_storage);
  }

  // The soil-moisture columns by their own totals.
  if (m.soil_moist_acct && m.initial_soil_water > 0.0) {
    b.simple_soil_gap = m.inf_vol_total + m.vol_soil_simple_init - b.soil_simple_final -
                        (soil_evaporation(m) - m.vol_direct_evap - m.vol_evap_not_soil) - m.vol_downward_flux;
    b.simple_soil_error = percent(b.simple_soil_gap, m.initial_soil_water + m.inf_vol_total);
  }

  // Overland lakes: what the lake update booked into and out of them (rain
  // on their cells, overland routing, the water of the cells they took in).
  if (m.overland_lake_map_on) {
    b.olake_inflow = m.olake_gain_volume;
    b.olake_outflow = m.olake_loss_volume;
    b.olake_error = b.olake_init + b.olake_inflow - b.olake_final - b.olake_outflow;
  }
  if (m.lakes_on) {
    // The lake totals count the rain on lake cells too; the flows that are
    // still booked in the step's lake_in_dv and lake_out_dv are added here.
    double in_step = 0.0;
    double out_step = 0.0;
    for (int k = 1; k <= m.num_lakes; ++k) {
      in_step += value_at(m.lake_in_dv, k);
      out_step += value_at(m.lake_out_dv, k);
    }
    b.lake_inflow = m.lake_in_total + in_step + m.vol_gw_to_lakes;
    b.lake_outflow = m.lake_out_total + out_step + m.vol_lakes_to_gw;
    b.lake_error = b.lake_inflow - b.lake_outflow - b.lakes_final + m.vol_lakes_init - m.cumulative_lake_evap;
  }
  if (m.storm_sewer_on)
    b.drain_error =
        m.vol_ov_to_drains + m.vol_gw_to_drains - m.vol_drains_to_ov - m.vol_drains_to_chan - m.vol_drains_final;
  return b;
}
