/*
 * Adds point-source volumes to the overland cells once per model step, then makes sure the
 * overland and infiltration steps wake in time to act on that water. The source step moves their
 * next and last times only when they lie too far ahead, as they do after the overland step has
 * slept through a dry spell. If infiltration was asleep and its redistribution state was let go,
 * the state is rebuilt from the soil buckets, with out-of-range contents reported and corrected.
 */
#include "overland/ov_source.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/text_format.h"
#include "overland/boundary_cells.h"
#include "overland/cell_sums.h"
#include "overland/overland_steps.h"
#include "overland/soil_moisture.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double seconds_per_day = 86400.0;

template <class T>
void clear(std::vector<T>& v) {
  // Values are reset but the size stays, so later size checks on these arrays still pass.
  std::fill(v.begin(), v.end(), T{});
}

}  // namespace

void restart_redistribution(model& m) {
  m.inf_redist_ready = 1;
  clear_redistribution_profiles(m);
  // Entry 0 is unused, so the last cell is size - 1; an empty array gives -1 and the loop does not
  // run.
  const int n = std::min(m.num_cells, static_cast<int>(m.init_moisture.size()) - 1);
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (m.long_term) {
      const double phi = covers_cells(m.porosity, i) ? m.porosity[k] : 0.0;
      const double thr = covers_cells(m.resid_sat, i) ? m.resid_sat[k] : 0.0;
      m.init_moisture[k] = upper_bucket_moisture(m, i, thr, phi);
      // The run totals took these as the water moved (soil_moisture.cpp).
      if (!m.gw_on && covers_cells(m.gw_exchange_cum, i)) m.gw_exchange_cum[k] = 0.0;
      if (covers_cells(m.ponded_evap_cum, i)) m.ponded_evap_cum[k] = 0.0;
    }
    if (covers_cells(m.redist_theta, i)) m.redist_theta[k] = m.init_moisture[k];
    if (covers_cells(m.redist_theta_surf, i)) m.redist_theta_surf[k] = m.init_moisture[k];
  }
}

void clear_redistribution_profiles(model& m) {
  clear(m.iter_pond_1);
  clear(m.iter_n);
  clear(m.no_wat_prof);
  clear(m.iter_i_less_k);
  clear(m.redist_f_prof);
  clear(m.inf_depth);
  clear(m.inf_depth_prev);
}

double upper_bucket_moisture(const model& m, int cell, double thr, double phi) {
  const double upper = cell_bucket_depths(m, cell).upper;  // 0 for a cell saturated to the surface
  double theta = phi;
  if (upper > 0.0 && covers_cells(m.sm_storage_1, cell)) theta = m.sm_storage_1[static_cast<std::size_t>(cell)] / upper;
  if (theta < thr || theta > phi) bring_redist_moisture_into_range(cell, theta, thr, phi);
  return theta;
}

void bring_redist_moisture_into_range(int cell, double& theta, double thr, double phi) {
  print_console(format_text("cell: %d  thi: %lf  thr: %lf   phi: %lf\n", cell, theta, thr, phi));
  if (theta < thr) {
    theta = thr + 0.01;
    print_console(format_text(
        "Problem initializing inf_redist in main loop, thi<thr at grid cell %d, increasing it to %lf\n", cell, theta));
  } else {
    theta = phi - 0.01;
    print_console(format_text(
        "Problem initializing inf_redist in main loop, thi>phi at grid cell %d, decreasing it to %lf\n", cell, theta));
  }
}

void ov_source_step(model& m) {
  if (!m.ov_con_trans || !m.ov_point_source_on) return;
  // The gate compares the signed difference: a next time in the past acts.
  if (!(m.step_days > m.ov_source_next_time - m.current_time)) return;
  if (m.ov_source_last_time <= 0.0) m.ov_source_last_time = m.current_time;  // the first call
  // On the first call both times are equal, so dt is 0 and no water is added.
  const double dt = (m.current_time - m.ov_source_last_time) * seconds_per_day;
  const int n = m.num_cells;
  if (n > 0 && covers_cells(m.ov_source_rate, n) && covers_cells(m.ov_depth, n)) {
    const double area = m.grid_size * m.grid_size;
    for (int i = 1; i <= n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const double v = dt * m.ov_source_rate[k];
      // A held cell keeps its depth, so its inflow goes to the boundary total instead. Elsewhere
      // 0.5 m3/s over 10 s is 5 m3, which raises a half-blocked 10 m cell by 5 / (100 x 0.5) = 0.1
      // m.
      if (held_boundary_cell(m, i))
        m.bdy_added_vol += v;
      else
        m.ov_depth[k] += v / (area * open_share(m, i));
      m.vol_ov_point_sources += v;
    }
  }
  m.ov_source_last_time = m.current_time;
  m.ov_source_next_time = m.current_time + m.dt_days;

  // The overland and infiltration steps act on this water at the next step.
  const double t = m.current_time + m.dt_days;
  if (m.ov_next_time > t) {
    m.ov_next_time = t;
    // A sleeping step's last time can lie in the future; left there, its next interval would come
    // out negative.
    if (m.current_time < m.ov_last_time) m.ov_last_time = m.current_time;
  }
  // Kept before the clock is moved, because the restart test below needs the old state.
  const bool infiltration_later = m.inf_next_time > t;
  if (infiltration_later) {
    m.inf_next_time = t;
    if (m.current_time < m.inf_last_time) m.inf_last_time = m.current_time;
  }
  if (m.ov_con_trans) follow_surface_clocks(m, true);
  if (infiltration_later && m.inf_redist_on && m.inf_redist_ready == 0) restart_redistribution(m);
}
