#include "overland/overland_flow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "channel/pumps.h"
#include "core/errors.h"
#include "run/messages.h"
#include "run/clock.h"
#include "run/model.h"
#include "core/text_format.h"
#include "overland/ade_routing.h"
#include "overland/boundary_cells.h"
#include "overland/cell_sums.h"
#include "overland/explicit_routing.h"
#include "overland/lowspot_weirs.h"
#include "overland/lumped_models.h"
#include "overland/open_share.h"
#include "overland/overland_messages.h"
#include "overland/overland_steps.h"
#include "quality/overland_erosion.h"
#include "weather/melt_packets.h"

const double* blocked_fractions(const model& m) {
  return m.ovr_flow_block_on ? data_or_null(m.ovr_block_frac, m.num_cells) : nullptr;
}

double open_share(const model& m, int c) {
  const double* blocked = blocked_fractions(m);
  if (blocked == nullptr || c < 1 || c > m.num_cells) return 1.0;
  return open_share(blocked[c]);
}

namespace {

constexpr double tiny = 1e-16;
constexpr double seconds_per_day = 86400.0;

bool in_olake(const model& m, int i) {
  return m.overland_lake_map_on && covers_cells(m.oland_lake_new, i) &&
         m.oland_lake_new[static_cast<std::size_t>(i)] >= 1;
}
bool in_clake(const model& m, int i) {
  return m.lakes_on && covers_cells(m.lake_mask, i) && m.lake_mask[static_cast<std::size_t>(i)] > 0;
}

// Adds the lake volumes of the step to the lake totals and clears them.
void collect_lake_volumes(model& m) {
  const int lakes = std::min({m.num_lakes, static_cast<int>(m.lake_in_dv.size()) - 1,
                              static_cast<int>(m.lake_out_dv.size()) - 1});
  for (int u = 1; u <= lakes; ++u) {
    double& in = m.lake_in_dv[static_cast<std::size_t>(u)];
    double& out = m.lake_out_dv[static_cast<std::size_t>(u)];
    m.lake_in_total += in;
    m.lake_in_event += in;
    m.lake_out_total += out;
    m.lake_out_event += out;
    in = 0.0;
    out = 0.0;
  }
}

// Tests every land cell for water, face flow and a non-real depth. Returns
// false (after the message and code 4000) at the first non-real depth.
// `flowing` becomes 1 when some land cell has a face flow: the erosion test
// asks only whether flowing cells make more than 1e-16 of the cells, which
// one flowing cell already does for any grid that fits an int, so the face
// flows are read only until the first one is found.
bool scan_land_cells(model& m, int& flowing, int& erosion_cells, const char* when) {
  const int n = m.num_cells;
  const bool flows = covers_cells(m.ov_flow_x, n) && covers_cells(m.ov_flow_y, n);
  const int* olake = m.overland_lake_map_on ? data_or_null(m.oland_lake_new, n) : nullptr;
  const int* clake = m.lakes_on ? data_or_null(m.lake_mask, n) : nullptr;
  const double* depth = m.ov_depth.data();
  const double* fx = flows ? m.ov_flow_x.data() : nullptr;
  const double* fy = flows ? m.ov_flow_y.data() : nullptr;
  const bool lake_test = m.overland_lake_map_on || m.lakes_on;
  int water = 0;
  int flow = 0;
  for (int j = 1; j <= n; ++j) {
    if (lake_test) {
      if (olake != nullptr ? olake[j] >= 1 : in_olake(m, j)) continue;
      if (clake != nullptr ? clake[j] > 0 : in_clake(m, j)) {
        --erosion_cells;
        continue;
      }
    }
    const double h = depth[j];
    if (!std::isfinite(h)) {
      if (water) m.ov_water_present = 1;
      if (flow) m.ov_flow_present = 1;
      overland_text(format_text("A non-real overland flow water depth has been detected in cell %d %s.\n", j, when));
      raise_4000();
      return false;
    }
    water |= h > tiny ? 1 : 0;
    if (flows && flow == 0 && (std::fabs(fx[j]) > tiny || std::fabs(fy[j]) > tiny)) flow = 1;
  }
  if (flow) flowing = 1;
  if (water) m.ov_water_present = 1;
  if (flow) m.ov_flow_present = 1;
  return true;
}

// Water standing in the channels: every link, the outlet link too (a run
// whose outlet link still carries water has not finished its runoff), that
// is neither a lake, a structure, nor a channel captured by a lake.
double channel_water(const model& m) {
  double sum = 0.0;
  const int links = std::min({m.num_links, static_cast<int>(m.ltype.size()) - 1,
                              static_cast<int>(m.dx.size()) - 1, static_cast<int>(m.nx.size()) - 1,
                              m.area.cols()});
  for (int l = 1; l <= links; ++l) {
    const int t = m.ltype[static_cast<std::size_t>(l)];
    if ((t & 0x40) != 0 || (t & 0x20) != 0) continue;
    if ((t & 0x80) != 0 && (t & (4 | 8 | 0x10)) != 0) continue;
    const int nodes = std::min(m.nx[static_cast<std::size_t>(l)], m.area.rows());
    for (int k = 1; k <= nodes; ++k) sum += m.area[k][l] * m.dx[static_cast<std::size_t>(l)];
  }
  return sum;
}

// Erosion and deposition of the interval, and their booking: the net
// volume (deposited - eroded) of the call, by class and in class 0, goes to
// ov_qsvol, its total to ov_net_sed and, with ADJUST_ELEV, to the ground
// elevation. The eroded and deposited volumes are then cleared, unless the
// sediment-bound constituent step reads and clears them itself; until it
// does they keep what earlier calls booked, which is taken off so that every
// volume is booked once. Classes carried as constituents (erosion mode 2)
// are not eroded here.
void hand_over_to_erosion(model& m, double dt) {
  ov_sediment_record* sp = m.sed_params.get();
  if (sp == nullptr || sp->erosion_mode != 1) return;
  const int n = m.num_cells;
  const int classes = m.sed.num_sed_classes;
  block_2d<double>& dep = m.ov_sed_vol_deposited;
  block_2d<double>& ero = m.ov_sed_vol_eroded;
  const bool sizes = !dep.empty() && !ero.empty() && dep.rows() >= n && ero.rows() >= n && dep.cols() >= classes &&
                     ero.cols() >= classes;
  const bool kept = m.sediment_contam != 0;
  block_2d<double>& before = sp->booked_net;
  if (sizes && kept) {
    if ((before.rows() != n || before.cols() != classes) &&
        !guarded_allocation("booked_net", [&] { before.reset(n, classes); }))
      return;
    for (int i = 1; i <= n; ++i)
      for (int k = 0; k <= classes; ++k) before[i][k] = dep[i][k] - ero[i][k];
  }
  overland_erosion(m, dt);
  if (global_error.fatal || !sizes) return;
  block_2d<double>& net_by_class = sp->ov_qsvol;
  const bool by_class = !net_by_class.empty() && net_by_class.rows() >= n && net_by_class.cols() >= classes;
  const bool net = covers_cells(sp->ov_net_sed, n);
  const double area = m.grid_size * m.grid_size;
  const bool move_ground = m.ov_bed_update_on == 1 && area > 0.0 && covers_cells(m.elev, n);
  bool moved = false;
  for (int i = 1; i <= n; ++i) {
    const auto change = [&](int k) { return dep[i][k] - ero[i][k] - (kept ? before[i][k] : 0.0); };
    if (by_class) {
      for (int k = 0; k <= classes; ++k) net_by_class[i][k] += change(k);
    }
    const double total = change(0);
    if (net) sp->ov_net_sed[static_cast<std::size_t>(i)] += total;
    if (move_ground && total != 0.0) {
      m.elev[static_cast<std::size_t>(i)] += total / area;
      moved = true;
    }
    if (!kept) {
      for (int k = 0; k <= classes; ++k) dep[i][k] = ero[i][k] = 0.0;
    }
  }
  // The explicit routing (and the weather's slope terms) read the ground
  // slopes rather than elev: they follow the moved ground.
  if (moved && covers_cells(m.ov_slope_x, n) && covers_cells(m.ov_slope_y, n) && covers_cells(m.rightcon, n) &&
      covers_cells(m.belowcon, n))
    ground_slopes(m);
}

// A dry spell of a long-term run: the overland step sleeps until the next
// rain event, and moves the soil, groundwater and constituent clocks with it.
void dry_skip(model& m) {
  const int next = m.events_done + 1;
  if (next < 1 || next > m.num_events || next > clock_grid_group::max_events) return;  // no event left
  m.surface_water_at_start = 0;
  const double t_next = m.event_start_times[static_cast<std::size_t>(next)];
  m.ov_next_time = t_next;
  m.ov_last_time = t_next - m.ov_timestep_days;
  if (m.chan_explicit_on == 0) m.ov_outflow = 0.0;  // with channels the channel's discharge stands
  m.ov_surface_outflow = 0.0;
  if ((m.richards_on || m.gw_on || (m.inf_redist_on && m.inf_redist_ready)) && m.ov_water_present) {
    m.inf_next_time = m.hmet_next_time;
    m.inf_timestep = 3600.0;
    m.inf_timestep_days = 1.0 / 24.0;
    m.sm_next_time = m.hmet_next_time;
    m.sm_timestep = 3600.0;
    m.sm_timestep_days = 1.0 / 24.0;
    if (m.soil_con_trans) m.con_next_times[0] = m.hmet_next_time;
  } else {
    m.inf_next_time = t_next;
    m.inf_last_time = t_next - m.ov_timestep_days;
  }
  if (m.gw_on) {
    const bool points = m.chan_pt_on != 0;
    if (m.gw_timestep < m.inf_timestep) {
      if (!points) {
        m.gw_step_seconds = m.gw_timestep;
        m.gw_step_days = m.gw_timestep / seconds_per_day;
        m.gw_next_time = m.hmet_next_time > 0.0 ? std::min(m.current_time, m.hmet_next_time) : m.current_time;
      }
      m.inf_timestep = m.gw_step_seconds;
      m.inf_timestep_days = m.gw_step_days;
      m.inf_next_time = m.current_time + m.inf_timestep_days;
    } else if (!points) {
      m.gw_step_seconds = m.gw_timestep;
      m.gw_step_days = m.gw_timestep / seconds_per_day;
      m.gw_next_time = m.current_time;
    }
  }
  // An infiltration step that sleeps through the gap lets its wetting
  // profile go: the soil buckets carry the soil water hour by hour, the
  // surface water content is the upper bucket's, and water coming back
  // (follow_dry_gap) or the next event starts a profile from the buckets.
  if (m.inf_redist_on && m.soil_moist_acct && m.inf_next_time > t_next - 0.5 * m.step_days) m.inf_redist_ready = 0;
  if (m.ov_con_trans) {
    for (double& t : m.con_next_times) t = m.inf_next_time;
    m.con_step_seconds = m.inf_timestep;
    m.con_step_days = m.inf_timestep_days;
    m.con_route_next_time = m.ov_next_time;
    restart_ov_con_clocks(m, true);
  }
}

// The ADE routing's views over the model's arrays. Optional inputs stay
// null where their switch is off or their array does not cover the cells.
ade_surface ade_surface_of(const model& m, int chan_lakes, int oland_lakes) {
  const int n = m.num_cells;
  ade_surface s;
  s.n = n;
  s.dx = m.grid_size;
  s.elev = m.elev.data();
  s.right = m.rightcon.data();
  s.below = m.belowcon.data();
  s.left = m.leftcon.data();
  s.above = m.abovecon.data();
  s.rough = m.dist_rough.data();
  s.rexp = m.roughness_exp.data();
  s.retent = m.retent_dep.data();
  if (m.dike_map_on) s.dike = data_or_null(m.dike_mask, n);
  if (m.ovr_flow_block_on) {
    if (m.ovr_flow_block_frac.rows() >= n && m.ovr_flow_block_frac.cols() >= 4) s.block_face = &m.ovr_flow_block_frac;
    s.block_frac = data_or_null(m.ovr_block_frac, n);
  }
  if (m.wetland_on && !m.wetlands.empty()) {
    s.wet_mask = data_or_null(m.wetland_mask, n);
    s.wet = m.wetlands.data();
    s.wet_count = static_cast<int>(m.wetlands.size()) - 1;
  }
  if (m.overland_lake_map_on && !m.oland_lakes.empty()) {
    s.olake = data_or_null(m.oland_lake_new, n);
    s.olake_rec = m.oland_lakes.data();
    s.olake_count = std::min(oland_lakes, static_cast<int>(m.oland_lakes.size()) - 1);
  }
  if (m.lakes_on) {
    s.clake = data_or_null(m.lake_mask, n);
    s.clake_elev = m.lake_elev.data();
    s.clake_count = std::min(chan_lakes, static_cast<int>(m.lake_elev.size()) - 1);
  }
  if (m.route_lat_snow == 1 && covers_cells(m.swe, n) && m.sn_stat.rows() >= n && m.sn_stat.cols() >= 20) {
    s.swe = m.swe.data();
    s.sn = m.sn_stat.data();
    s.sn_stride = m.sn_stat.cols() + 1;
    s.snow_darcy = m.snow_darcy;
  }
  if (m.ov_boundary_on) s.btype = data_or_null(m.boundary_type, n);
  return s;
}

namespace {

// Where the routing books the water crossing a lake's edge.
ade_lake_books lake_books_of(model& m) {
  ade_lake_books b;
  if (m.lakes_on) {
    b.chan_in = m.lake_in_dv;
    b.chan_out = m.lake_out_dv;
  }
  b.chan_volume = m.lake_volume;
  b.oland = m.oland_lakes.data();
  b.oland_count = std::min(m.num_oland_lakes, static_cast<int>(m.oland_lakes.size()) - 1);
  return b;
}

}  // namespace

ade_state ade_state_of(model& m) {
  ade_state st;
  st.depth = m.ov_depth;
  st.flow_x = m.ov_flow_x;
  st.flow_y = m.ov_flow_y;
  st.vol_x = m.ov_vol_x;
  st.vol_y = m.ov_vol_y;
  st.work = m.ov_work;
  st.lakes = lake_books_of(m);
  st.run = &m.ade;
  return st;
}

}  // namespace

void ground_slopes(model& m) {
  const int n = m.num_cells;
  const double dx = m.grid_size;
  const double* z = m.elev.data();
  const int* right = m.rightcon.data();
  const int* below = m.belowcon.data();
  double* sx = m.ov_slope_x.data();
  double* sy = m.ov_slope_y.data();
  sx[0] = 0.0;
  for (int i = 1; i <= n; ++i) {
    const int r = right[i];
    sx[i] = r != 0 ? (z[i] - z[r]) / dx : sx[i - 1];
  }
  for (int i = 1; i <= n; ++i) {
    const int b = below[i];
    if (b == 0) continue;
    sy[i] = (z[i] - z[b]) / dx;
    if (below[b] == 0) sy[b] = sy[i];
  }
}

void track_max(const double* value, double* max, int n) {
  for (int i = 1; i <= n; ++i) max[i] = std::max(max[i], value[i]);
}

namespace {

// The routing's grid arrays, cell size and interval; without them it says
// so and the run stops.
bool routing_inputs_ready(const model& m, double dt) {
  const int n = m.num_cells;
  if (covers_cells(m.ov_depth, n) && covers_cells(m.elev, n) && covers_cells(m.rightcon, n) &&
      covers_cells(m.belowcon, n) && covers_cells(m.leftcon, n) && covers_cells(m.abovecon, n) &&
      covers_cells(m.dist_rough, n) && covers_cells(m.roughness_exp, n) && covers_cells(m.retent_dep, n) &&
      covers_cells(m.ov_flow_x, n) && covers_cells(m.ov_flow_y, n) && covers_cells(m.ov_work, n) &&
      m.grid_size > 0.0 && dt > 0.0 &&
      (m.overland_scheme == 1 ? covers_cells(m.ov_slope_x, n) && covers_cells(m.ov_slope_y, n)
                              : covers_cells(m.ov_vol_x, n) && covers_cells(m.ov_vol_y, n)))
    return true;
  overland_text("The overland routing is missing its grid arrays, its cell size or its interval.\n");
  overland_text("Program stopped.\n");
  raise_4000();
  return false;
}

// After the routing: the low-spot weirs, then the water of held boundary
// cells (held_in and held_out, m3, from the routing) goes to the run's
// boundary totals.
void book_weirs_and_held_cells(model& m, double dt, double held_in, double held_out) {
  if (m.lowspot_file_on) lowspot_weir_flow(m, dt, held_in, held_out);
  m.bdy_added_vol += held_in;
  m.bdy_removed_vol += held_out;
}

}  // namespace

double ade_overland_route(model& m, double dt) {
  const int n = m.num_cells;
  if (n <= 0) return 0.0;
  if (!routing_inputs_ready(m, dt)) return -1.0;
  ade_options opt;
  opt.scheme = m.overland_scheme;
  opt.dt = dt;
  if (m.outlet_cell >= 1 && m.outlet_cell <= n) opt.outlet = m.outlet_cell;
  opt.outlet_slope = m.outslope;
  opt.outlet_drains = m.chan_explicit_on == 0;
  opt.chan_lakes = m.lakes_on ? std::max(m.num_lakes, 0) : 0;
  opt.oland_lakes = m.overland_lake_map_on ? std::max(m.num_oland_lakes, 0) : 0;
  const ade_surface surface = ade_surface_of(m, opt.chan_lakes, opt.oland_lakes);
  ade_state state = ade_state_of(m);
  const ade_result r = ade_route(surface, opt, state);
  if (r.stopped) return -1.0;
  book_weirs_and_held_cells(m, dt, r.held_in, r.held_out);
  return r.outlet;
}

double explicit_overland_route(model& m, double dt) {
  const int n = m.num_cells;
  if (n <= 0) return 0.0;
  if (!routing_inputs_ready(m, dt)) return -1.0;
  explicit_options opt;
  opt.dt = dt;
  if (m.outlet_cell >= 1 && m.outlet_cell <= n) opt.outlet = m.outlet_cell;
  opt.outlet_slope = m.outslope;
  opt.outlet_drains = m.chan_explicit_on == 0;
  opt.quiet = m.quiet_on != 0;
  const int chan_lakes = m.lakes_on ? std::max(m.num_lakes, 0) : 0;
  const int oland_lakes = m.overland_lake_map_on ? std::max(m.num_oland_lakes, 0) : 0;
  explicit_surface surface;
  surface.base = ade_surface_of(m, chan_lakes, oland_lakes);
  surface.slope_x = m.ov_slope_x.data();
  surface.slope_y = m.ov_slope_y.data();
  explicit_state state;
  state.depth = m.ov_depth;
  state.work = m.ov_work;
  state.flow_x = m.ov_flow_x;
  state.flow_y = m.ov_flow_y;
  state.lakes = lake_books_of(m);
  state.run = &m.explicit_run;
  const explicit_result r = explicit_route(surface, opt, state);
  book_weirs_and_held_cells(m, dt, r.held_in, r.held_out);
  const double drained = explicit_finish(surface, opt, state);
  return opt.outlet_drains ? r.outlet + drained : 0.0;
}

void overland_flow_step(model& m) {
  if (!(m.step_days > std::fabs(m.ov_next_time - m.current_time))) return;
  const double dt = (m.current_time - m.ov_last_time) * seconds_per_day;
  const int n = m.num_cells;
  if (n > 0 && !covers_cells(m.ov_depth, n)) return;  // no overland arrays: nothing to route

  m.ov_water_present = 0;
  m.ov_flow_present = 0;

  if (m.long_term && m.snow_roughness_on == 1 && covers_cells(m.swe, n) && covers_cells(m.dist_rough, n) &&
      covers_cells(m.dist_rough_copy, n)) {
    for (int i = 1; i <= n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      m.dist_rough[k] = m.swe[k] > tiny ? m.snow_manning_n : m.dist_rough_copy[k];
    }
  }
  if (m.ov_boundary_on) {
    refresh_boundary_values(m);
    apply_overland_boundaries(m, dt);
  }
  // The channel pumps (PUMPTO) draw from their stream cells.
  if (!m.pump_list.empty()) apply_pumps(m, dt);

  // Melt water waiting in the packets, and the snow on the ground.
  double waiting = 0.0;
  double snow = 0.0;
  if (m.long_term) {
    const bool has_swe = covers_cells(m.swe, n);
    const std::string one_cell = "ONE";
    const double hours = dt / 3600.0;
    for (int j = 1; j <= n; ++j) {
      const double held = sum_melt_packets(m, j, one_cell);
      if (held > tiny && m.eb_snow == 0) {
        double released = 0.0;
        for (int p = 1; p <= m.melt_packet_max; ++p) released += release_melt_packet(m, j, p, hours);
        // A channel lake's cell has no surface water of its own: the melt
        // of the snow it held when the lake took it joins the lake.
        const int u = in_clake(m, j) ? m.lake_mask[static_cast<std::size_t>(j)] : 0;
        if (u >= 1 && u <= m.num_lakes && u < static_cast<int>(m.lake_volume.size()) &&
            u < static_cast<int>(m.lake_in_dv.size())) {
          const double v = released * m.grid_size * m.grid_size;
          m.lake_volume[static_cast<std::size_t>(u)] += v;
          m.lake_in_dv[static_cast<std::size_t>(u)] += v;
        } else {
          m.ov_depth[static_cast<std::size_t>(j)] += released / open_share(m, j);
        }
        waiting += held - released;
      }
      if (has_swe) snow += m.swe[static_cast<std::size_t>(j)];
    }
  }
  int flowing = 0;
  int erosion_cells = n;
  if (!scan_land_cells(m, flowing, erosion_cells,
                       "after applying overland boundary conditions and overland pumping"))
    return;
  m.snowfall_flag = (waiting > tiny || snow > tiny) ? 1 : 0;

  // The outlet discharge is the overland step's own only where no channel
  // carries the outlet: with channels it is the channel's, which the
  // channel step sets on its own clock and the end test, the peaks and the
  // hydrograph read between its steps.
  const bool overland_outlet = m.chan_explicit_on == 0;
  if (overland_outlet) m.ov_outflow = 0.0;
  m.ov_surface_outflow = 0.0;
  if (m.lakes_on) collect_lake_volumes(m);

  if (m.ov_water_present == 1) {
    const double out = m.overland_scheme == 1 ? explicit_overland_route(m, dt) : ade_overland_route(m, dt);
    if (out < 0.0) return;  // the routing stopped the run; nothing is booked
    if (m.overland_scheme == 2 && !m.lakes_on && !m.overland_lake_map_on) {
      double* fx = m.ov_flow_x.data();
      double* fy = m.ov_flow_y.data();
      const double* vx = m.ov_vol_x.data();
      const double* vy = m.ov_vol_y.data();
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
      for (int i = 1; i <= n; ++i) {
        fx[i] = vx[i] / dt;
        fy[i] = vy[i] / dt;
      }
    }
    if (m.ov_depth_max_on) {
      if (!covers_cells(m.ov_depth_max, n)) m.ov_depth_max.assign(static_cast<std::size_t>(n) + 1, 0.0);
      track_max(m.ov_depth.data(), m.ov_depth_max.data(), n);
    }
    if (overland_outlet) {
      m.outlet_vol_event += out;
      m.outlet_vol_run += out;
      if (m.ov_con_trans) m.ov_con_outlet_vol += out;
      m.ov_outflow = out / dt;
      m.ov_surface_outflow = m.ov_outflow;
    }
  }

  // Without channels the lumped models' base flow leaves at the outlet.
  if (!m.chan_explicit_on && !m.chan_mesh_on && (m.sacramento_on || m.conceptual_gw_on) && dt > 0.0) {
    const double base = deliver_lumped_base_flow(m, dt);
    m.vol_lumped_to_chan += base;
    m.outlet_vol_event += base;
    m.outlet_vol_run += base;
    m.ov_outflow += base / dt;
  }

  // No erosion call, no sediment through the outlet in this step.
  if (m.sed_params != nullptr) m.sed_params->outlet_step_volume = 0.0;
  if (erosion_cells > 0 && static_cast<double>(flowing) / erosion_cells > tiny && m.sed.soil_erosion == 1 &&
      m.sed_params != nullptr)
    hand_over_to_erosion(m, dt);
  if (m.overland_lake_map_on) m.olake_update_on = 1;
  if (m.lakes_on) collect_lake_volumes(m);

  m.ov_last_time = m.current_time;
  m.ov_next_time = m.current_time + m.ov_timestep_days;
  if (m.raining) return;

  m.ov_water_present = 0;
  m.ov_flow_present = 0;
  int unused_flowing = 0;
  int unused_cells = n;
  if (!scan_land_cells(m, unused_flowing, unused_cells, "after overland flow routing")) return;

  if (!m.long_term && !m.ov_water_present && !m.zel_on && m.chan_explicit_on == 1) {
    m.chan_water_vol = channel_water(m);
    if (m.chan_water_vol < 1e-4 * m.rain_volume) {
      write_console(m, quiet_rule::driver, "Rainfall for this event has ended.\n");
      write_summary(m, "Rainfall for this event ended. Runoff is complete\n");
      if (m.summary_file.file != nullptr) std::fflush(m.summary_file.file);
      m.rain_event_active = 0;
      m.event_over = 1;
      m.keep_running = 0;
      note_run_end(m, "the rain ended and the runoff is complete");
    }
  }

  if (m.long_term && !m.exfil_at_start && !m.run_params.ov_pump_on && m.pump_list.empty() && !m.overbank_flow_on &&
      !m.drain_flow_on && !(m.ov_water_present && m.ov_flow_present))
    dry_skip(m);
}
