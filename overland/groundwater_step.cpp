#include "overland/groundwater_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "channel/ex_section.h"
#include "channel/routing_state.h"
#include "core/arrays.h"
#include "core/block_loop.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "output/xy_boundary_cells.h"
#include "overland/boundary_cells.h"
#include "overland/cell_sums.h"
#include "overland/gw_column.h"
#include "overland/gw_exchange.h"
#include "overland/gw_solver.h"
#include "overland/ov_source.h"
#include "overland/overland_steps.h"
#include "overland/soil_moisture.h"
#include "overland/soil_water.h"
#include "run/messages.h"
#include "run/model.h"

void prepare_groundwater(model& m) {
  if (m.gw_on != 1) return;
  const int n = m.num_cells;
  struct named {
    std::vector<double>* v;
    int size;
    const char* name;
  };
  const int line = std::max(m.rows, m.cols) + 1;
  const named arrays[] = {
      {&m.gw_trans_x, n, "gw_trans_x"},
      {&m.gw_trans_y, n, "gw_trans_y"},
      {&m.gw_well_rate, n, "gw_well_rate"},
      {&m.gw_unsat_exchange, n, "gw_unsat_exchange"},
      {&m.gw_chan_exchange, n, "gw_chan_exchange"},
      {&m.lake_gw_rate, n, "lake_gw_rate"},
      {&m.gw_coef_above, n, "gw_coef_above"},
      {&m.gw_coef_below, n, "gw_coef_below"},
      {&m.gw_coef_left, n, "gw_coef_left"},
      {&m.gw_coef_right, n, "gw_coef_right"},
      {&m.gw_coef_diag, n, "gw_coef_diag"},
      {&m.gw_rhs, n, "gw_rhs"},
      {&m.gw_head_start, n, "gw_head_start"},
      {&m.gw_head_source, n, "gw_head_source"},
      {&m.gw_head_prev1, n, "gw_head_prev1"},
      {&m.gw_stored_water, n, "gw_stored_water"},
      {&m.gw_solved_area, n, "gw_solved_area"},
      {&m.gw_line_upper, line, "gw_line_upper"},
      {&m.gw_line_diag, line, "gw_line_diag"},
      {&m.gw_line_lower, line, "gw_line_lower"},
      {&m.gw_line_rhs, line, "gw_line_rhs"},
      {&m.gw_recharge_inc, n, "gw_recharge_inc"},
      {&m.gw_exchange_cum, n, "gw_exchange_cum"},
      {&m.gw_recharge_cum, n, "gw_recharge_cum"},
      {&m.exfil_cum, n, "exfil_cum"},
      {&m.gw_flux, n, "gw_flux"},
      {&m.gw_storage_coeff, n, "gw_storage_coeff"},
      {&m.gw_step_heads, n, "gw_step_heads"},
      {&m.lake_gw_gain, m.num_lakes, "lake_gw_gain"},
      {&m.lake_gw_loss, m.num_lakes, "lake_gw_loss"},
  };
  for (const named& a : arrays) {
    if (static_cast<int>(a.v->size()) > a.size) continue;
    if (a.size <= 0) {
      a.v->assign(1, 0.0);  // nothing to hold (no lakes): entry 0 only
      continue;
    }
    if (!alloc_1d_double(*a.v, a.size, a.name)) return;
  }
  if (m.richards_on && static_cast<int>(m.gw_theta_old.size()) <= m.richards_node_count &&
      !alloc_1d_double(m.gw_theta_old, m.richards_node_count, "gw_theta_old"))
    return;
  if (static_cast<int>(m.yes_exfil.size()) <= n && !alloc_1d_int(m.yes_exfil, n, "yes_exfil")) return;
  // The solver's fixed-order partial sums: two per block of cells.
  const std::size_t sums = 2 * loop_blocks(n);
  if (m.gw_block_sums.size() < sums &&
      !guarded_allocation("gw_block_sums", [&] { m.gw_block_sums.assign(sums, 0.0); }))
    return;
}

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr double tiny = 1e-16;
// After the water table moved, a Richards column starts again with sub-steps
// of at most 10 s (hours).
constexpr double richards_restart_hours = 0.002777777777777778;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

double cell_value(const std::vector<double>& v, int i) { return covers_cells(v, i) ? v[at(i)] : 0.0; }

// The soil of a cell's soil-moisture zone: the depth of its upper bucket,
// the soil-moisture depth (cm), and per layer (upper, lower) the field
// capacity and the residual and saturated moistures.
struct zone_soil {
  double upper_depth = 0.0;
  double moist_depth = 0.0;
  double fc[2] = {0.0, 0.0};
  double theta_r[2] = {0.0, 0.0};
  double theta_s[2] = {0.0, 0.0};
};

// False for a layered-soil cell whose soil type the table does not hold.
bool zone_soil_of(const model& m, int i, zone_soil& z) {
  if (m.multi_layer_on) {
    if (!covers_cells(m.soiltype, i)) return false;
    const int id = m.soiltype[at(i)];
    if (id < 0 || id >= static_cast<int>(m.soil_type_params.size())) return false;
    const soil_type_record& r = m.soil_type_params[at(id)];
    z.upper_depth = r.thickness[1];
    z.moist_depth = r.thickness[1] + r.thickness[2];
    for (int l = 0; l < 2; ++l) {
      z.fc[l] = r.theta_fc[at(l + 1)];
      z.theta_r[l] = r.theta_r[at(l + 1)];
      z.theta_s[l] = r.theta_s[at(l + 1)];
    }
    return true;
  }
  z.upper_depth = m.top_layer_depth;
  z.moist_depth = m.soil_moist_depth;
  z.fc[0] = z.fc[1] = cell_value(m.field_capacity, i);
  z.theta_r[0] = z.theta_r[1] = cell_value(m.resid_sat, i);
  z.theta_s[0] = z.theta_s[1] = cell_value(m.porosity, i);
  return true;
}

// `cm` of water from the soil to the aquifer (negative: from the aquifer to
// the soil). The recharge map leaves fixed-head cells out.
void book_to_aquifer(model& m, int i, double cm) {
  m.gw_exchange_cum[at(i)] += cm;
  m.vol_downward_flux += cm / 100.0 * m.grid_size * m.grid_size;  // the soil's water goes down (or comes up)
  if (m.gwbound[at(i)] != 2) m.gw_recharge_cum[at(i)] += cm;
}

bool exchanging_link(int type) {
  return (type & link_lake) == 0 && (type & link_structure) == 0 && !captured_channel_link(type);
}

// visit(s, k) for every grid-stream pair, stream cell by stream cell.
template <class F>
void for_each_stream_pair(const model& m, F&& visit) {
  const int cells = std::min({m.num_stream_cells, static_cast<int>(m.gst_ncellsingrid.size()) - 1, m.gst_link.rows()});
  for (int s = 1; s <= cells; ++s) {
    const int pairs = std::min(m.gst_ncellsingrid[at(s)], m.gst_link.cols());
    for (int k = 1; k <= pairs; ++k) visit(s, k);
  }
}

// The link and node of pair (s, k) when it is a node that exchanges with
// the aquifer and every pair array holds it; its cell in `cell`.
bool exchanging_pair(const model& m, int s, int k, int& link, int& node, int& cell) {
  for (const block_2d<int>* a : {&m.gst_node, &m.gst_gnum})
    if (a->rows() < s || a->cols() < k) return false;
  for (const block_2d<double>* a : {&m.gst_pct, &m.gst_qriv})
    if (a->rows() < s || a->cols() < k) return false;
  link = m.gst_link[s][k];
  node = m.gst_node[s][k];
  cell = m.gst_gnum[s][k];
  if (link < 1 || link > m.num_links || !covers_cells(m.ltype, link) || !covers_cells(m.nx, link) ||
      !covers_cells(m.dx, link))
    return false;
  if (!exchanging_link(m.ltype[at(link)]) || node < 1 || node > m.nx[at(link)]) return false;
  return cell >= 1 && cell <= m.num_cells;
}

// The exchange volumes the routing gathered for the solver since its last
// step, each with f(volume, is a lake's): a stream cell's with the channels,
// a channel lake cell's with its lake (lake seepage reaches the aquifer
// whether or not the streams lose water).
template <class F>
void each_gathered_exchange(const model& m, F&& f) {
  const int n = m.num_cells;
  if (m.stream_loss_on && covers_cells(m.gw_chan_exchange, n) && covers_cells(m.gwbound, n))
    for (int i = 1; i <= n; ++i)
      if (m.gwbound[at(i)] == 4) f(m.gw_chan_exchange[at(i)], false);
  if (m.lakes_on && m.lake_gw_on && covers_cells(m.lake_source, n))
    for (int i = 1; i <= n; ++i)
      if (channel_lake_of(m, i) != 0) f(m.lake_source[at(i)], true);
}

// Step 3: the exchange volumes the solver is about to take in, into the run
// totals (the event's share is the change since the event began).
void book_exchange_totals(model& m) {
  each_gathered_exchange(m, [&](double v, bool lake) {
    if (v > 0.0) (lake ? m.vol_gw_to_lakes : m.vol_gw_to_river) += v;
    else (lake ? m.vol_lakes_to_gw : m.vol_river_to_gw) -= v;
  });
}

// The soil's water that reaches the aquifer (gw_exchange_cum), as recharge
// volume. The solver takes it in where it solves the head; a fixed-head or
// excluded cell keeps its head, so what drains into one leaves the aquifer
// across its boundary at once, and what one gives up to the surface
// (exfil_cum, m; negative where ponded water seeps down) comes in across it
// and is consumed here. The depth (gw_recharge_cum) was booked when the
// water entered gw_exchange_cum.
void book_recharge(model& m) {
  double cm = 0.0;
  double held_cm = 0.0;
  double held_exfil = 0.0;  // m
  const bool exfil = covers_cells(m.exfil_cum, m.num_cells);
  for (int i = 1; i <= m.num_cells; ++i) {
    const int b = m.gwbound[at(i)];
    const double v = m.gw_exchange_cum[at(i)];
    cm += v;
    if (b != 2 && b != 5) continue;
    held_cm += v;
    if (!exfil) continue;
    held_exfil += m.exfil_cum[at(i)];
    m.exfil_cum[at(i)] = 0.0;
  }
  const double area = m.grid_size * m.grid_size;
  m.gw_recharge += cm / 100.0 * area;
  const double through = held_cm / 100.0 * area - held_exfil * area;
  m.gw_inputs += through;
  m.gw_head_bdy_flux -= through;
}

double solve_and_flip(model& m, double seconds) {
  const double added = solve_groundwater(m, seconds);
  m.gw_sweep_flag = m.gw_sweep_flag == 1 ? 2 : 1;
  return added;
}

bool exfiltrates(const model& m, int i) { return m.yes_exfil[at(i)] == 1 && !lake_cell(m, i); }

// Step 4: the solve with Richards columns (the solver re-lays them on the
// new water table).
bool richards_coupling(model& m, double seconds) {
  m.gw_inputs += solve_and_flip(m, seconds);
  if (global_error.fatal) return false;
  const int n = m.num_cells;
  const bool relations = m.PHEAD.rows() >= n && covers_cells(m.numcells, n) &&
                         (m.richards_c_option_mode == 1 ? m.BChc.rows() >= n : m.BHAV.rows() >= n);
  const bool steps = covers_cells(m.dtr, n);
  for (int c = 1; c <= n; ++c) {
    if (steps) m.dtr[at(c)] = std::min(m.dtr[at(c)], richards_restart_hours);
    if (relations && m.richards_c_option_mode == 1)
      brooks_corey_relations(c, m.PHEAD, m.KHEAD, m.THETA, m.WATCAP, m.thehac, m.BChc, m.LAM, m.BP, m.THETAR,
                             m.THETAS, m.numcells);
    else if (relations && m.richards_c_option_mode == 2)
      havercamp_relations(c, m.PHEAD, m.KHEAD, m.THETA, m.WATCAP, m.ALPHA, m.BETA, m.AHAV, m.BHAV, m.THETAR,
                          m.THETAS, m.numcells);
    // Booked before the solve, which took it in (held cells' drainage
    // leaves through their boundary).
    m.gw_exchange_cum[at(c)] = 0.0;
    if (exfiltrates(m, c)) m.exfil_at_start = 1;
  }
  m.gw_sat_unsat += m.gw_relayout_water / 100.0 * m.grid_size * m.grid_size;
  m.gw_relayout_water = 0.0;
  return true;
}

// Step 5, before the solve: the aquifer's storage coefficient from the depth
// to the water table.
void set_bucket_storage_coefficients(model& m) {
  for (int i = 1; i <= m.num_cells; ++i) {
    const std::size_t k = at(i);
    const double depth = m.elev[k] - m.elevgw[k];
    double s = m.gw_porosity[k];
    zone_soil z;
    if (depth <= 0.0) {
      s = 1.0;
    } else if (zone_soil_of(m, i, z) && depth * 100.0 <= z.moist_depth) {
      s = z.upper_depth > m.unsat_depth[k] ? z.theta_s[0] : z.theta_s[1];
    }
    if (!(s > 0.0)) {
      s = m.gw_porosity[k];
      if (!m.quiet_on) write_console(m, quiet_rule::driver, "there is a problem with groundwater storage term\n");
    }
    m.gw_storage_coeff[k] = s;
  }
}

bool buckets_ready(const model& m) {
  const int n = m.num_cells;
  for (const std::vector<double>* v : {&m.unsat_depth, &m.sm_storage_1, &m.sm_storage_2, &m.sm_storage_total,
                                       &m.gw_porosity, &m.gw_storage_coeff})
    if (!covers_cells(*v, n)) return false;
  return true;
}

// Step 5: the solve with the soil-moisture buckets, which are then brought
// to the new water table.
bool bucket_coupling(model& m, double seconds) {
  const int n = m.num_cells;
  const bool buckets = buckets_ready(m);
  if (buckets) set_bucket_storage_coefficients(m);
  std::copy(m.elevgw.begin(), m.elevgw.begin() + n + 1, m.gw_step_heads.begin());
  m.gw_inputs += solve_and_flip(m, seconds);
  if (global_error.fatal) return false;
  double unsat_cm = 0.0;
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = at(i);
    m.gw_unsat_exchange[k] = 0.0;
    m.gw_exchange_cum[k] = 0.0;  // booked before the solve, which took it in
    if (std::isnan(m.elevgw[k])) {
      raise_own_message(format_text("A non-real value for the groudwater head was detected for in cell %d after "
                                    "running the groundwater flow routine.\n",
                                    i));
      return false;
    }
    if (buckets) rebalance_soil_buckets(m, i, m.gw_step_heads[k]);
    unsat_cm += m.gw_unsat_exchange[k];
  }
  m.gw_sat_unsat += unsat_cm / 100.0 * m.grid_size * m.grid_size;
  return true;
}

// Redistribution or layered soil starting again on exfiltrated water: the
// counters and infiltrated depths cleared, each cell's initial moisture
// taken from its upper bucket.
void reset_infiltration_state(model& m) {
  clear_redistribution_profiles(m);
  if (m.multi_layer_on) std::fill(m.wetdep.begin(), m.wetdep.end(), 0.0);
  for (int i = 1; i <= m.num_cells; ++i) {
    zone_soil z;
    if (!zone_soil_of(m, i, z)) continue;
    const double theta = upper_bucket_moisture(m, i, z.theta_r[0], z.theta_s[0]);
    if (m.multi_layer_on) {
      if (m.THETA_ML.rows() >= i && m.THETA_ML.cols() >= 1) m.THETA_ML[i][1] = theta;
      continue;
    }
    for (std::vector<double>* v : {&m.init_moisture, &m.redist_theta, &m.redist_theta_surf})
      if (covers_cells(*v, i)) (*v)[at(i)] = theta;
  }
}

// Step 6: groundwater reached the surface in a dry spell: the surface steps
// start again now, so that the exfiltrated water is routed at once.
void restart_surface_steps(model& m) {
  m.surface_water_at_start = 1;
  const double now = m.current_time;
  const double step = m.settings.timestep;
  m.ov_timestep = step;
  m.ov_timestep_days = step / seconds_per_day;
  m.ov_last_time = now;
  m.ov_next_time = now + m.ov_timestep_days;
  m.inf_timestep = step;
  m.inf_timestep_days = step / seconds_per_day;
  m.inf_last_time = now;
  m.inf_next_time = now + m.inf_timestep_days;
  if (m.soil_moist_acct) {
    m.sm_timestep = m.inf_timestep;
    m.sm_timestep_days = m.inf_timestep_days;
    m.sm_last_time = m.inf_last_time;
    m.sm_next_time = m.inf_next_time;
  }
  if (m.ov_con_trans) {
    m.con_step_seconds = m.inf_timestep;
    m.con_step_days = m.inf_timestep_days;
    m.con_next_times.fill(m.inf_next_time);
    m.con_route_next_time = m.ov_next_time;
    restart_ov_con_clocks(m, false);
  }
  if ((m.inf_redist_on && !m.inf_redist_ready) || m.multi_layer_on) {
    if (m.inf_redist_on) m.inf_redist_ready = 1;
    reset_infiltration_state(m);
  }
  // The pond evaporation was booked as volume when it happened.
  if (m.richards_on) std::fill(m.ponded_evap_cum.begin(), m.ponded_evap_cum.end(), 0.0);
  if (m.storm_sewer_on && m.num_superlinks > 0) {
    m.sewer_last_time = now;
    m.sewer_next_time = now + m.sewer_timestep_days;
  }
}

// Lake cells: the seepage of the interval into lake_source and into the
// lake's gains and losses (the last call's were booked through lake_source).
void book_lake_seepage(model& m, double seconds) {
  const int n = m.num_cells;
  if (!covers_cells(m.lake_gw_rate, n)) return;
  std::fill(m.lake_gw_gain.begin(), m.lake_gw_gain.end(), 0.0);
  std::fill(m.lake_gw_loss.begin(), m.lake_gw_loss.end(), 0.0);
  const bool source = covers_cells(m.lake_source, n);
  for (int i = 1; i <= n; ++i) {
    const int lake = channel_lake_of(m, i);
    if (lake == 0) continue;
    const double v = m.lake_gw_rate[at(i)] * seconds * m.grid_size;
    if (source) m.lake_source[at(i)] += v;
    if (!covers_cells(m.lake_gw_gain, lake) || !covers_cells(m.lake_gw_loss, lake)) continue;
    if (v > 0.0) m.lake_gw_gain[at(lake)] += v;
    else m.lake_gw_loss[at(lake)] -= v;
  }
}

// The pairs of node (link, node) scaled by `share`; returns their exchange
// summed back into the node's rate (each pair's gst_qriv is its part of the
// node's rate, weighted by its share of the node already).
double rescale_node_pairs(model& m, int link, int node, double share) {
  double q = 0.0;
  for_each_stream_pair(m, [&](int s, int k) {
    int l = 0, j = 0, c = 0;
    if (!exchanging_pair(m, s, k, l, j, c) || l != link || j != node) return;
    m.gst_qriv[s][k] *= share;
    q += m.gst_qriv[s][k];
  });
  return q;
}

// Result 2: the channels lose the water to the aquifer through their beds
// while they are not routed. False after a stop (code 4000).
bool take_channel_losses(model& m, double seconds) {
  for (int l = 1; l <= m.num_links; ++l) {
    if (!covers_cells(m.ltype, l) || !exchanging_link(m.ltype[at(l)]) || !covers_cells(m.dx, l)) continue;
    const double dx = m.dx[at(l)];
    if (!(dx > 0.0) || l > m.area.cols() || l > m.qriv.cols()) continue;
    const int nodes = std::min({m.nx[at(l)], m.area.rows(), m.qriv.rows()});
    for (int j = 1; j <= nodes; ++j) {
      double& area = m.area[j][l];
      double& q = m.qriv[j][l];
      const double volume = area * dx;
      const bool too_much = q < 0.0 && -seconds * q * dx > volume;
      if (too_much) q = rescale_node_pairs(m, l, j, volume > 0.0 ? volume / (-seconds * q * dx) : 0.0);
      double next = (volume + seconds * q * dx) / dx;
      if (std::fabs(next) < 1e-15 || (too_much && next < 0.0)) next = 0.0;  // it loses what it holds
      if (next < 0.0) {
        raise_own_message(format_text(
            "Error undating channels for groundwater influence without routing: node %d link %d \n", j, l));
        return false;
      }
      area = next;
    }
  }
  const bool lake_cells = m.lakes_on;
  for_each_stream_pair(m, [&](int s, int k) {
    int l = 0, j = 0, c = 0;
    if (!exchanging_pair(m, s, k, l, j, c) || m.gwbound[at(c)] != 4) return;
    if (lake_cells && channel_lake_of(m, c) != 0) return;
    m.gw_chan_exchange[at(c)] += seconds * m.gst_qriv[s][k] * m.dx[at(l)];
  });
  ex_section(m, 1);
  return !global_error.fatal;
}

// Result 1: the aquifer feeds the channels, which are routed from now on.
void start_channel_routing(model& m) {
  std::fill(m.gw_chan_exchange.begin(), m.gw_chan_exchange.end(), 0.0);
  if (m.gw_channels_started) return;
  m.gw_channels_started = 1;
  m.chan_active = 1;
  double seconds = m.dt;
  for (int k = 0; k < 64 && seconds > 3600.0; ++k) seconds *= 0.5;
  m.chan_timestep = seconds;
  m.chan_timestep_days = seconds / seconds_per_day;
  m.chan_last_time = m.current_time;
  m.chan_next_time = m.current_time + m.chan_timestep_days;
}

bool step_arrays_ready(const model& m) {
  const int n = m.num_cells;
  for (const std::vector<double>* v : {&m.elev, &m.elevgw, &m.gw_exchange_cum, &m.gw_recharge_cum,
                                       &m.gw_unsat_exchange, &m.gw_chan_exchange, &m.gw_step_heads})
    if (!covers_cells(*v, n)) return false;
  return covers_cells(m.gwbound, n) && covers_cells(m.yes_exfil, n);
}

// Steps 3 to 5: the exchange and recharge volumes gathered since the last
// call booked and taken in by the solve over `seconds`. False after a stop.
bool take_pending_inputs(model& m, double seconds) {
  book_exchange_totals(m);
  book_recharge(m);
  // The solve takes in what the soil handed over at the water table since
  // the last solve, and the soil hands over more once the water table has
  // moved: the inputs count it as it is handed over (the solve's result
  // counts it as the head takes it in).
  const double pending = aquifer_water_pending(m);
  bool solved = true;
  if (m.richards_on) solved = richards_coupling(m, seconds);
  else if (m.soil_moist_acct) solved = bucket_coupling(m, seconds);
  m.gw_inputs += aquifer_water_pending(m) - pending;
  return solved;
}

}  // namespace

double aquifer_cell_water(const model& m, int cell) { return aquifer_cell_water(m, cell, cell_value(m.elevgw, cell)); }

double aquifer_cell_water(const model& m, int cell, double h) {
  const double b = cell_value(m.bottom_elev, cell);
  const double phi = cell_value(m.gw_porosity, cell);
  if (!(h > b)) return (h - b) * phi;
  if (!covers_cells(m.elev, cell)) return (h - b) * phi;
  const double g = m.elev[at(cell)];
  // The water between elevations lo and hi stored at s.
  auto band = [&](double lo, double hi, double s) {
    lo = std::max(lo, b);
    hi = std::min(hi, h);
    return hi > lo ? (hi - lo) * s : 0.0;
  };
  constexpr double low = -std::numeric_limits<double>::infinity();
  constexpr double high = std::numeric_limits<double>::infinity();
  if (m.richards_on) {
    // Below the ground the column's nodes, each at its saturated moisture;
    // water above the ground counts whole.
    return column_saturated_water(m, cell, b, std::min(h, g), phi) + band(g, high, 1.0);
  }
  zone_soil z;
  if (!m.soil_moist_acct || !zone_soil_of(m, cell, z)) return band(low, g, phi) + band(g, high, 1.0);
  // The buckets' coefficients: the zone's saturated moisture within the
  // soil-moisture depth (a layer without one takes the porosity, as the
  // solver does), 1 above the ground.
  const double s0 = z.theta_s[0] > 0.0 ? z.theta_s[0] : phi;
  const double s1 = z.theta_s[1] > 0.0 ? z.theta_s[1] : phi;
  const double zone_bottom = g - z.moist_depth / 100.0;
  const double upper_bottom = std::max(g - z.upper_depth / 100.0, zone_bottom);
  return band(low, zone_bottom, phi) + band(zone_bottom, upper_bottom, s1) + band(upper_bottom, g, s0) +
         band(g, high, 1.0);
}

void rebalance_soil_buckets(model& m, int cell, double head_before) {
  zone_soil z;
  if (cell < 1 || cell > m.num_cells || !buckets_ready(m) || !step_arrays_ready(m) || !zone_soil_of(m, cell, z))
    return;
  const std::size_t k = at(cell);
  double& unsat = m.unsat_depth[k];
  double& s1 = m.sm_storage_1[k];
  double& s2 = m.sm_storage_2[k];
  double& total = m.sm_storage_total[k];
  m.yes_exfil[k] = 0;
  const double depth = (m.elev[k] - m.elevgw[k]) * 100.0;  // cm
  const double depth_before = (m.elev[k] - head_before) * 100.0;

  // Below the soil-moisture depth the soil holds gw_inf_redist_theta: a
  // thicker band binds that water from the aquifer, a thinner one frees it.
  const double band_change = std::max(depth - z.moist_depth, 0.0) - std::max(depth_before - z.moist_depth, 0.0);
  if (band_change != 0.0) m.gw_unsat_exchange[k] -= band_change * cell_value(m.gw_inf_redist_theta, cell);

  if (depth <= tiny) {
    // The water table at the surface: the buckets drain into the aquifer.
    if (!lake_cell(m, cell)) {
      m.yes_exfil[k] = 1;
      m.exfil_at_start = 1;
    }
    book_to_aquifer(m, cell, total);
    unsat = s1 = s2 = total = 0.0;
    return;
  }
  if (depth < unsat) {
    unsat = depth;
  } else {
    // The exposed band keeps each layer's field capacity.
    const double deeper = std::min(depth, z.moist_depth);
    const double bottom1 = z.upper_depth > tiny ? z.upper_depth : deeper;
    const double w1 = std::max(std::min(deeper, bottom1) - unsat, 0.0) * z.fc[0];
    const double w2 = std::max(deeper - std::max(unsat, bottom1), 0.0) * z.fc[1];
    s1 += w1;
    s2 += w2;
    total += w1 + w2;
    book_to_aquifer(m, cell, -(w1 + w2));
    unsat = deeper;
  }
  const bucket_depths d = cell_bucket_depths(m, cell);
  if (d.lower <= 0.0 && s2 != 0.0) {  // one bucket left: it holds the water of both
    s1 += s2;
    s2 = 0.0;
  }
  if (!(unsat > tiny)) return;
  // The zone's mean moisture between the residual and the saturated moisture.
  const double low = (z.theta_r[0] * d.upper + z.theta_r[1] * d.lower) / unsat;
  const double high = (z.theta_s[0] * d.upper + z.theta_s[1] * d.lower) / unsat;
  const double mean = total / unsat;
  if (!(mean > high) && !(mean < low)) return;
  const double* limit = mean > high ? z.theta_s : z.theta_r;
  s1 = limit[0] * d.upper;
  s2 = limit[1] * d.lower;
  book_to_aquifer(m, cell, total - (s1 + s2));
  total = s1 + s2;
}

void couple_channels(model& m, int exchange_result, double seconds) {
  if (m.lakes_on) book_lake_seepage(m, seconds);
  if (exchange_result == 2) {
    if (!take_channel_losses(m, seconds)) return;
  } else if (exchange_result == 1) {
    start_channel_routing(m);
  }
  if (!m.stream_loss_on || m.av_qriv.empty() || m.qriv.empty()) return;
  const int links = std::min({m.num_links, m.qriv.cols(), m.av_qriv.cols(), static_cast<int>(m.nx.size()) - 1});
  for (int l = 1; l <= links; ++l) {
    const int nodes = std::min({m.nx[at(l)], m.qriv.rows(), m.av_qriv.rows()});
    for (int j = 1; j <= nodes; ++j) m.av_qriv[j][l] += m.qriv[j][l];
  }
}

void groundwater_step(model& m) {
  if (m.gw_on != 1) return;
  if (!(m.step_days > std::fabs(m.gw_next_time - m.current_time))) return;
  m.exfil_at_start = 0;
  const double seconds = (m.gw_next_time - m.gw_last_time) * seconds_per_day;
  if (m.num_cells > 0 && seconds > 0.0 && step_arrays_ready(m)) {
    // A nested run's XY points set their cells' heads: the water of a rise
    // comes from outside, that of a fall leaves.
    const xy_input_record& xy = m.run_params.xy_input;
    if (!xy.gwpts.empty() || !xy.gw_interp_cells.empty()) {
      double gained = 0.0;
      double lost = 0.0;
      xy_gw_bdy_value(xy, m.elevgw, m.gw_storage_coeff, m.grid_size, gained, lost, m.current_time);
      if (global_error.fatal) return;
      m.vol_xy_gain += gained;
      m.vol_xy_loss += lost;
    }
    if (!take_pending_inputs(m, seconds)) return;
    if (m.exfil_at_start == 1 && !m.rain_event_active && !m.surface_water_at_start) restart_surface_steps(m);
    // While the channels are routed (always, with lakes) the routing takes
    // their exchange sub-step by sub-step: taking it here as well would
    // count it twice.
    if (m.chan_explicit_on && (m.stream_loss_on || m.lake_gw_on) && !m.gw_channels_started && !m.chan_active) {
      const int result = stream_aquifer_exchange(m);  // clears lake_gw_rate first
      if (global_error.fatal) return;
      couple_channels(m, result, seconds);
      if (global_error.fatal) return;
    }
  }
  m.gw_last_time = m.current_time;
  m.gw_next_time = m.current_time + m.gw_step_days;
}

gathered_exchange exchange_not_booked(const model& m) {
  gathered_exchange x;
  if (m.gw_on != 1) return x;
  each_gathered_exchange(m, [&](double v, bool lake) {
    if (v > 0.0) (lake ? x.gw_to_lakes : x.gw_to_river) += v;
    else (lake ? x.lakes_to_gw : x.river_to_gw) -= v;
  });
  return x;
}

double aquifer_water_pending(const model& m) {
  if (m.gw_on != 1 || !covers_cells(m.gw_unsat_exchange, m.num_cells)) return 0.0;
  double cm = 0.0;
  for (int i = 1; i <= m.num_cells; ++i) cm += m.gw_unsat_exchange[at(i)];
  return cm / 100.0 * m.grid_size * m.grid_size;
}

void settle_groundwater(model& m) {
  if (m.gw_on != 1 || m.num_cells <= 0 || !step_arrays_ready(m)) return;
  // The channel step of the last pass ran after the groundwater step: even
  // when that step fell due on it the exchange of that channel step waits.
  // It is then taken in over an instant, which adds no time to the wells,
  // the leakage or the flow between cells.
  constexpr double instant = 1e-3;  // s
  const double seconds = std::max((m.current_time - m.gw_last_time) * seconds_per_day, instant);
  m.exfil_at_start = 0;
  if (!take_pending_inputs(m, seconds)) return;
  m.gw_last_time = m.current_time;
  m.gw_next_time = m.current_time + m.gw_step_days;
}
