#include "channel/channel_steps.h"
// The channel routing step: lateral inflow, lake cells, the explicit
// routing and its bookkeeping.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "channel/channel_routing.h"
#include "channel/lake_cells.h"
#include "channel/lateral_inflow.h"
#include "channel/pumps.h"
#include "core/block_loop.h"
#include "core/errors.h"
#include "core/julian.h"
#include "run/model.h"
#include "quality/chan_sediment.h"
#include "run/point_sources_setup.h"

namespace {

constexpr double seconds_per_day = 86400.0;

// A wet surface feeds the channels through the lateral inflow and the
// drain outfalls at the overland clock: an idle interval longer than that
// (the aquifer's, which kept a fed channel active through the dry spell)
// gives way to it, or a storm would be routed, and its inflows taken in,
// a whole idle interval at a time. A lake standing above its minimum keeps
// its own interval.
void keep_pace_with_the_surface(model& m) {
  if (m.lake_above_min == 1 || !(m.ov_timestep_days > 0.0) || !(m.chan_timestep_days > m.ov_timestep_days)) return;
  m.chan_timestep_days = m.ov_timestep_days;
  m.chan_timestep = m.ov_timestep_days * seconds_per_day;
  m.chan_next_time = m.current_time + m.chan_timestep_days;
  m.chan_idle_count = 0;
}

// The channels' own idle rules of a long-term run: a dry network waits for
// the overland clock, or steps at most a minute at a time while a lake
// stands above its minimum or the aquifer feeds the streams.
void adapt_long_term_interval(model& m) {
  if (m.raining > 0) m.chan_idle_count = 0;
  if (!m.long_term) return;
  if (m.surface_water_at_start || m.ov_flow_present || m.raining || m.drain_flow_on) {
    keep_pace_with_the_surface(m);
    return;
  }
  if (m.lakes_on) m.lake_above_min = lake_above_minimum(m) ? 1 : 0;
  if (m.chan_idle_count != 0 && (m.lake_above_min || m.stream_exchange_result)) return;
  m.chan_water_vol = channel_water_volume(m, false);
  if (!(m.rain_volume * 0.01 > m.chan_water_vol || m.rain_volume == 0.0)) return;
  ++m.chan_idle_count;
  // Halved down to a minute at most (a bounded number of halvings), then
  // held to whole model steps (on_step_grid: 300 s halved thrice is 37.5 s,
  // which a step of 10 s never meets).
  auto at_most_a_minute = [&m](double seconds) {
    for (int k = 0; k < 64 && seconds > 60.0; ++k) seconds *= 0.5;
    return on_step_grid(seconds / seconds_per_day, m.dt) * seconds_per_day;
  };
  if (m.lake_above_min == 1) {
    double seconds = at_most_a_minute(m.gw_on ? m.gw_step_seconds : 60.0);
    if (m.chan_con_trans && m.dt < seconds) seconds = m.dt;
    m.chan_timestep = seconds;
    m.chan_timestep_days = seconds / seconds_per_day;
    m.chan_next_time = m.current_time + m.chan_timestep_days;
  } else if (m.stream_exchange_result == 1) {
    m.chan_timestep = at_most_a_minute(m.gw_step_seconds);
    m.chan_timestep_days = m.gw_step_seconds / seconds_per_day;
    m.chan_next_time = m.current_time + m.chan_timestep_days;
  } else if (m.ov_outflow < 1e-6) {
    m.chan_timestep_days = m.ov_timestep_days;
    m.chan_active = 0;
    m.chan_next_time = m.ov_next_time;
  }
}


// The storm-drain outfall volumes the routing call took in: booked for the
// type-999 outfalls (without HIGH_HEAD_RELEASE, whose drain step books
// them), then cleared for every superjunction, in superjunction order.
void book_outfall_spills(model& m) {
  const int n = std::min<int>(m.num_superjunctions, static_cast<int>(m.sjunc_spill_vol.size()) - 1);
  for (int j = 1; j <= n; ++j) {
    double& spill = m.sjunc_spill_vol[static_cast<std::size_t>(j)];
    if (!m.high_head_release_on && !m.inlet_type.empty() && m.inlet_type[0][j] == 999) {
      m.sjunc_spill_total += spill;
      m.sjunc_spill_total2 += spill;
      m.vol_drains_to_chan += spill;
    }
    spill = 0.0;
  }
}

// Adds each entry of `exchange` (m3, + from the aquifer) to `gain` or its
// magnitude to `loss`, in cell order, and clears it; only lake cells when
// `lake_cells_only`.
void book_cell_exchange(const model& m, std::vector<double>& exchange, bool lake_cells_only, double& gain,
                        double& loss) {
  const int cells = std::min(m.num_cells, static_cast<int>(exchange.size()) - 1);
  const int lake_cells = std::min(cells, static_cast<int>(m.lake_mask.size()) - 1);
  for (int c = 1; c <= (lake_cells_only ? lake_cells : cells); ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (lake_cells_only && m.lake_mask[i] < 1) continue;
    if (exchange[i] > 0.0)
      gain += exchange[i];
    else
      loss -= exchange[i];
    exchange[i] = 0.0;
  }
}

// Without the saturated groundwater model nothing else takes the water the
// beds exchanged with the ground: the run totals book it here (lake seepage
// also without a water table or stream losses, so that it is never left
// unbooked).
void book_bed_exchange(model& m) {
  if (!(m.water_table_on || m.stream_loss_on || m.lake_gw_on) || m.gw_on) return;
  book_cell_exchange(m, m.gw_chan_exchange, false, m.vol_gw_to_river, m.vol_river_to_gw);
  if (m.lakes_on && m.lake_gw_on) book_cell_exchange(m, m.lake_source, true, m.vol_gw_to_lakes, m.vol_lakes_to_gw);
}

// The mass the channel point sources brought in over the step: each
// point's concentration times the volume it gave its node. A point that
// withdraws takes the node's water, which carries the node's own
// concentrations (the routing keeps its volume with the POINTSOURCE
// withdrawals), whatever concentration the file gives it.
void add_point_source_mass(model& m, double seconds) {
  const int rows = std::min({m.num_contam, m.chan_point_conc.rows(), m.chan_point_mass_flux.rows()});
  const int positions = std::min({m.linknode_size, static_cast<int>(m.chan_pt_flow.size()) - 1,
                                  m.chan_point_conc.cols(), m.chan_point_mass_flux.cols()});
  const bool withdrawals_kept = m.chan_explicit_on && !m.point_withdrawn_vol.empty();
  for (int c = 1; c <= rows; ++c)
    for (int pos = 1; pos <= positions; ++pos) {
      const double flow = m.chan_pt_flow[static_cast<std::size_t>(pos)];
      if (flow < 0.0 && withdrawals_kept) continue;
      m.chan_point_mass_flux[c][pos] += m.chan_point_conc[c][pos] * flow * seconds;
    }
}

}  // namespace

double outfall_water_waiting(const model& m) {
  if (!m.storm_sewer_on || !m.high_head_release_on) return 0.0;
  const int n = std::min<int>(m.num_superjunctions, static_cast<int>(m.sjunc_spill_vol.size()) - 1);
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) sum += m.sjunc_spill_vol[static_cast<std::size_t>(j)];
  return sum;
}

void raise_max_stages(model& m) {
  if (m.max_yp.empty()) return;
  for (int l = 1; l <= m.num_links; ++l) {
    const int type = m.ltype[static_cast<std::size_t>(l)];
    if (!(type & link_breakpoint) || !(type & link_erodible)) continue;
    const int b = m.bplink[static_cast<std::size_t>(l)];
    const int n = std::min(m.nx[static_cast<std::size_t>(l)], m.max_yp.cols());
    if (b < 1 || b > m.max_yp.rows()) continue;
    double* highest = m.max_yp[b];
    const block_2d<double>& yp = m.yp;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
    for (int j = 1; j <= n; ++j) highest[j] = std::max(highest[j], yp[j][l]);
  }
}

void channel_routing_step(model& m) {
  if (!(m.step_days > std::fabs(m.chan_next_time - m.current_time))) return;
  if (!m.chan_explicit_on && !m.chan_mesh_on) return;
  const double elapsed = m.current_time - m.chan_last_time;
  const double seconds = elapsed > 1e-6 ? elapsed * seconds_per_day : m.chan_timestep;
  const int links = m.num_links;

  if (links >= 1) {
    // The outlet's boundary stage of this step; its area stays.
    if (m.head_bound_on && set_outlet_head(m) != 0) return;
    for (int l = 1; l <= links; ++l)
      for (int j = 1; j <= m.nx[static_cast<std::size_t>(l)]; ++j) m.area_old[j][l] = m.area[j][l];

    // The lumped models feed the channels whether or not the land holds water.
    const bool lumped = m.sacramento_on || m.conceptual_gw_on;
    if (m.ov_water_present || m.overbank_flow_on || m.overbank_links_on || lumped) {
      double to_held = 0.0;
      double from_held = 0.0;
      // The lumped models' volume goes into qlat: the routing books it with
      // the rest of the lateral inflow. Held boundary cells keep their
      // depths: what they take leaves at the boundary, what they give
      // enters there.
      m.vol_lumped_to_chan += add_lateral_inflow(m, seconds, to_held, from_held);
      if (global_error.fatal) return;
      m.chan_active = 1;
      m.bdy_added_vol += to_held;
      m.bdy_removed_vol += from_held;
    }
    if (m.lakes_on) {
      m.chan_active = 1;
      book_lake_exchange(m);
      update_lake_cells(m);
      if (global_error.fatal) return;
      book_lake_exchange(m);
    }
    // Water the pumps took from their cells waits for the routing; the
    // CHAN_POINT_INPUT points feed or draw from their nodes whatever else
    // flows.
    if (pumped_water_waiting(m) > 0.0 || m.chan_pt_on) m.chan_active = 1;
    double point_file = 0.0;  // what the CHAN_POINT_INPUT points gave the nodes, net
    if (m.chan_explicit_on && m.chan_active) {
      ++m.chan_route_calls;
      route_volumes v;
      m.stream_exchange_result = ex_flow_route(m, seconds, v);
      // The pumps' water enters from the cells like lateral inflow.
      m.chan_gw_src_vol += v.lateral_in + v.pumped;
      m.chan_neg_lat_vol += v.lateral_out;
      m.chan_lat_vol_total = m.chan_gw_src_vol + m.chan_neg_lat_vol;
      m.lateral_in_event += v.lateral_in + v.pumped;
      m.lateral_out_event -= v.lateral_out;
      m.stream_point_in_vol += v.point_in;
      m.stream_point_out_vol += v.point_out;
      m.stream_point_in_event += v.point_in;
      m.stream_point_out_event += v.point_out;
      m.point_unmet_vol += v.point_unmet;
      m.point_unmet_event += v.point_unmet;
      point_file = v.point_file;
      m.bdy_removed_vol += v.bdy_removed;
      m.bdy_added_vol += v.bdy_added;
      m.chan_outlet_vol = v.outlet;
      if (m.chan_con_trans) m.chan_wq.chan_outlet_volume += v.outlet;
      m.sewer_to_chan_vol += v.sewer;
      if (m.storm_sewer_on) book_outfall_spills(m);
      const int outlet_nodes = m.nx[static_cast<std::size_t>(links)];
      m.ov_outflow = outlet_nodes >= 1 ? m.qp[outlet_nodes][links] : 0.0;
    }
    raise_max_stages(m);
    if (m.chan_pt_on) {
      // The explicit routing books what the points gave and took (a
      // withdrawal takes no more than its node holds).
      double volume = point_file;
      if (!m.chan_explicit_on) {
        const int positions = std::min(static_cast<int>(m.chan_pt_flow.size()) - 1, m.linknode_size);
        for (int pos = 1; pos <= positions; ++pos) volume += seconds * m.chan_pt_flow[static_cast<std::size_t>(pos)];
      }
      m.chan_pt_vol_total += volume;
      m.chan_pt_vol_event += volume;
      if (m.chan_con_trans) add_point_source_mass(m, seconds);
    }
    // Since the lakes took their cells only the routing has booked: the
    // links' flows into and out of the lakes and the nodes they took and
    // released.
    if (m.lakes_on) book_lake_exchange(m, true);
    book_bed_exchange(m);
    if (m.flood_stream_on && !m.yp_max_flood.empty()) {
      for (int l = 1; l <= links; ++l) {
        const int n = std::min(m.nx1[static_cast<std::size_t>(l)], m.yp_max_flood.rows());
        for (int j = 1; j <= n; ++j) m.yp_max_flood[j][l] = std::max(m.yp_max_flood[j][l], m.yp[j][l]);
      }
    }
    if (m.chan_sed_on) {
      channel_sediment_step(m, seconds);
      if (global_error.fatal) return;
    }
    m.vol_lateral_inflow = m.chan_lat_vol_total;
    m.vol_chan_point_sources = m.chan_pt_vol_total + m.stream_point_in_vol - m.stream_point_out_vol;
  }

  if (m.chan_explicit_on) {
    m.outlet_vol_event += m.chan_outlet_vol;
    m.outlet_vol_run += m.chan_outlet_vol;
    m.chan_outlet_vol = 0.0;
  } else {
    m.outlet_vol_event += seconds * m.ov_outflow;
    m.outlet_vol_run += seconds * m.ov_outflow;
  }

  for (int l = 1; l <= links; ++l)
    for (int j = 1; j <= m.nx[static_cast<std::size_t>(l)]; ++j) m.qlat[j][l] = 0.0;

  m.chan_last_time = m.current_time;
  m.chan_next_time = m.current_time + m.chan_timestep_days;
  ++m.chan_step_count;
  adapt_long_term_interval(m);
}
