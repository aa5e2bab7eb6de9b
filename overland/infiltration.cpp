#include "overland/infiltration.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "overland/open_share.h"
#include "run/model.h"
#include "overland/boundary_cells.h"
#include "overland/cell_sums.h"
#include "overland/green_ampt.h"
#include "overland/overland_steps.h"
#include "overland/ov_source.h"
#include "overland/redistribution.h"
#include "overland/richards_column.h"

namespace {

constexpr double seconds_per_day = 86400.0;

bool held_cell(const model& m, int i) {
  if (!m.ov_boundary_on || !covers_cells(m.boundary_type, i)) return false;
  const int b = m.boundary_type[static_cast<std::size_t>(i)];
  return b == 2 || b == 3 || b == 9;
}

// Exfiltration coefficient C and time t of a cell (E = H x C x t).
void exfil_coefficients(const model& m, int scheme, int i, double dt, double& c, double& t) {
  const std::size_t k = static_cast<std::size_t>(i);
  c = 0.0;
  t = dt;
  if (scheme == 2) {
    if (covers_cells(m.hyd_cond, i) && m.soil_moist_depth > 0.0) c = m.hyd_cond[k] / (m.soil_moist_depth / 100.0);
  } else if (scheme == 3) {
    t = dt / 3600.0;
    if (!covers_cells(m.soiltype, i)) return;
    const int type = m.soiltype[k];
    if (type < 0 || type >= static_cast<int>(m.soil_type_params.size())) return;
    const soil_type_record& r = m.soil_type_params[static_cast<std::size_t>(type)];
    // The cell's own two layers; SOIL_MOIST_DEPTH stays the run's value.
    const double depth = r.thickness[1] + r.thickness[2];
    if (depth > 0.0) c = r.ks[1] / depth;
  } else if (m.gw_on) {
    if (covers_cells(m.gw_storage_coeff, i) && m.gw_step_seconds > 0.0) c = m.gw_storage_coeff[k] / m.gw_step_seconds;
  } else {
    t = dt / 3600.0;
    if (covers_cells(m.avgks, i) && covers_cells(m.totaldz, i) && m.totaldz[k] > 0.0) c = m.avgks[k] / m.totaldz[k];
  }
}

// Adds an exfiltrated (E >= 0) or leaked volume v to the constituent exchange
// of cell i.
void exchange_masses(model& m, int i, double v, bool up) {
  const int nc = std::min({m.num_contam, m.ov_exchange_mass.count(), up ? m.gw_conc.count() : m.contam_conc.count()});
  for (int c = 1; c <= nc; ++c) {
    const double conc = up ? m.gw_conc[c][i] : m.contam_conc[c][i];
    m.ov_exchange_mass[c][i] += v * conc;
  }
}

void book_exfil_constituents(model& m, int scheme, int i, double e) {
  const double v = e * m.grid_size * m.grid_size;
  const std::size_t k = static_cast<std::size_t>(i);
  if (scheme == 4) {
    if (!m.ov_con_trans) return;
    if (covers_cells(m.ov_exfil_vol, i)) m.ov_exfil_vol[k] += v;
    if (m.soil_con_trans) {
      if (covers_cells(m.soil_exchange_vol, i)) m.soil_exchange_vol[k] += v;
    } else {
      exchange_masses(m, i, v, e >= 0.0);
    }
    return;
  }
  if (m.soil_con_trans) {
    if (covers_cells(m.soil_exchange_vol, i)) m.soil_exchange_vol[k] += v;
  } else if (m.ov_con_trans) {
    if (covers_cells(m.ov_exfil_vol, i)) m.ov_exfil_vol[k] += v;
    exchange_masses(m, i, v, e >= 0.0);
  }
}

// Groundwater seeping up to the surface where the water table stands above
// the water surface (or surface water leaking down with groundwater on).
void exfiltration_pass(model& m, int scheme, double dt) {
  const int n = m.num_cells;
  if (!covers_cells(m.yes_exfil, n) || !covers_cells(m.elevgw, n) || !covers_cells(m.elev, n)) return;
  ensure_cells(m.exfil_cum, n);
  const double dx2 = m.grid_size * m.grid_size;
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const int yes = m.yes_exfil[k];
    if (scheme == 4 ? yes != 1 : yes < 1) continue;
    if (lake_cell(m, i)) continue;
    double& depth = m.ov_depth[k];
    const double head = m.elevgw[k] - (m.elev[k] + depth);
    double c = 0.0;
    double t = 0.0;
    exfil_coefficients(m, scheme, i, dt, c, t);
    double e = 0.0;
    if (m.gw_on) {
      e = head > 0.0 ? head * c * t : -m.gw_leakage_rate / 360000.0 * dt;
    } else {
      e = head * c * t;
      if (e < 0.0 && scheme != 4) e = 0.0;
    }
    const bool held = held_cell(m, i);
    const double open = open_share(m, i);
    if (depth + e < 0.0) {
      e = -depth;
      if (held)
        m.bdy_removed_vol += depth * dx2 * open;
      else
        depth = 0.0;
    } else if (held) {
      m.bdy_added_vol += e * dx2 * open;
    } else {
      depth += e;
    }
    // The seepage stands on the open part: that is what the surface gains
    // and what the aquifer gives, one depth over the whole cell for both.
    e *= open;
    m.exfil_cum[k] += e;
    m.exfil_vol_total += e * dx2;
    book_exfil_constituents(m, scheme, i, e);
  }
}

}  // namespace

void book_infiltration(model& m) {
  const int n = m.num_cells;
  if (!covers_cells(m.inf_depth, n)) return;
  ensure_cells(m.inf_depth_cum, n);
  if (m.soil_moist_acct) ensure_cells(m.inf_cum_sm, n);
  const double dx2 = m.grid_size * m.grid_size;
  const bool con = m.ov_con_trans && covers_cells(m.ov_infil_vol, n);
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double df = m.inf_depth[k] - m.inf_depth_prev[k];
    // A blocked cell infiltrates through its open part only: its soil
    // stores, which span the whole cell, take the depth spread over it.
    const double spread = df * open_share(m, i);
    const double v = spread * dx2;
    m.inf_vol_total += v;
    if (!lake_cell(m, i)) m.inf_land_depth_hour += spread;  // the hourly line's infiltration
    m.inf_depth_cum[k] += df;
    if (m.sacramento_on) m.sac_inf_input += spread;
    // The reservoirs take the infiltration unless a soil store keeps it;
    // then they take what drains below the soil.
    if (m.conceptual_gw_on && !m.soil_moist_acct && !m.richards_on) m.congw_inf_input += spread;
    if (m.soil_moist_acct) m.inf_cum_sm[k] += spread;
    if (con) m.ov_infil_vol[k] += v;
    m.inf_depth_prev[k] = m.inf_depth[k];
  }
}

namespace {

void richards_surface_moisture(model& m) {
  const int n = m.num_cells;
  if (!covers_cells(m.surf_moisture, n) || m.THETA.empty() || m.THETA.rows() < n || m.THETA.cols() < 1) return;
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (m.overland_lake_map_on && covers_cells(m.oland_lake_new, i) && m.oland_lake_new[k] > 0) continue;
    m.surf_moisture[k] = m.THETA[i][1];
  }
}

}  // namespace

int infiltration_scheme(const model& m) {
  if (m.inf_redist_on == 1) return 2;
  if (m.green_ampt_on == 1) return 1;
  if (m.multi_layer_on == 1) return 3;
  if (m.richards_on == 1) return 4;
  return 0;
}

void infiltration_step(model& m) {
  if (!(m.step_days > std::fabs(m.inf_next_time - m.current_time))) return;
  const int scheme = infiltration_scheme(m);
  const int n = m.num_cells;
  if (scheme == 0 || n <= 0 || !covers_cells(m.ov_depth, n)) return;
  const double dt = (m.current_time - m.inf_last_time) * seconds_per_day;
  ensure_cells(m.inf_depth, n);
  ensure_cells(m.inf_depth_prev, n);

  switch (scheme) {
    case 2:
      redist_step(m, dt);
      ++m.inf_redist_call_count;
      if (m.exfil_at_start == 1) exfiltration_pass(m, scheme, dt);
      break;
    case 1:
      green_ampt_step(m, dt);
      if (!covers_cells(m.ga_suction_deficit, n)) return;  // the project was refused
      break;
    case 3:
      layered_step(m, dt / 3600.0);
      if (m.exfil_at_start == 1) exfiltration_pass(m, scheme, dt);
      break;
    default: {
      if (m.exfil_at_start == 1) exfiltration_pass(m, scheme, dt);
      m.soil_et_sum = richards_column_step(m, dt, m.long_term);
      // The columns' evaporation during the run; the water balance adds it
      // to soil_et_vol_total (the dry gaps before events), once.
      m.richards_et_vol_total += m.soil_et_sum * m.grid_size * m.grid_size;
      richards_surface_moisture(m);
      break;
    }
  }

  book_infiltration(m);

  m.inf_last_time = m.current_time;
  m.inf_next_time = m.current_time + m.inf_timestep_days;

  if (m.soil_moist_acct && !m.surface_water_at_start && !m.ov_water_present && !m.exfil_at_start &&
      !m.rain_event_active) {
    const int next = m.events_done + 1;
    if (next < 1 || next > m.num_events || next > clock_grid_group::max_events) return;  // no further event
    m.inf_redist_ready = 0;
    // The event's first call covers its first step: the water standing at
    // the start is that step's supply, not a supply spread over the gap.
    m.inf_last_time = m.event_start_times[static_cast<std::size_t>(next)];
    m.inf_next_time = m.inf_last_time + m.dt_days;
    if (m.ov_con_trans) {
      m.ov_source_next_time = m.inf_next_time;
      m.con_next_times[3] = m.inf_next_time;
      if (m.contam_on) m.con_next_times[1] = m.con_next_times[2] = m.inf_next_time;
      restart_ov_con_clocks(m, true);
    }
  }
}

void follow_dry_gap(model& m) {
  if (!m.long_term || !m.soil_moist_acct || m.gw_on || infiltration_scheme(m) == 0) return;
  const int n = m.num_cells;
  if (n <= 0 || !covers_cells(m.ov_depth, n)) return;
  const int next = m.events_done + 1;
  if (next < 1 || next > m.num_events || next > clock_grid_group::max_events) return;  // no gap: no event left
  const double t_next = m.event_start_times[static_cast<std::size_t>(next)];
  const double half_step = 0.5 * m.step_days;
  // Only while the overland step sleeps until the next event.
  if (!(t_next - m.current_time > m.step_days) || !(std::fabs(m.ov_next_time - t_next) < half_step)) return;
  bool standing = false;
  for (int i = 1; i <= n && !standing; ++i)
    standing = !lake_cell(m, i) && m.ov_depth[static_cast<std::size_t>(i)] > 1e-16;
  const bool asleep = m.inf_next_time > t_next - half_step;  // until the event's start (or a step after it)
  if (standing && asleep) {
    // Water of the gap's last hour waits for the event, whose start takes
    // it in with the event's first rain.
    const double wake = m.current_time + m.sm_timestep_days;
    if (!(wake < t_next - half_step)) return;
    if (m.inf_redist_on && !m.inf_redist_ready) restart_redistribution(m);
    m.inf_last_time = m.current_time;
    m.inf_next_time = wake;
  } else if (!standing && !asleep) {
    m.inf_next_time = t_next;
    m.inf_last_time = t_next - m.ov_timestep_days;
    m.inf_timestep = m.settings.timestep;  // an hourly interval of the gap does not last into the event
    m.inf_timestep_days = m.settings.timestep / seconds_per_day;
    if (m.inf_redist_on) m.inf_redist_ready = 0;
  } else {
    return;
  }
  if (m.ov_con_trans) follow_surface_clocks(m, true);
}
