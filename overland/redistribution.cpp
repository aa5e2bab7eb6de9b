#include "overland/redistribution.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text_format.h"
#include "input/soil_tables.h"
#include "input/surface_maps.h"
#include "input/value_ranges.h"
#include "overland/cell_sums.h"
#include "overland/overland_messages.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double cmh_per_ms = 360000.0;
constexpr double tiny_denominator = 1e-20;
constexpr double near_conductivity = 1e-6;     // m/s: a supply this close to K wets the surface slowly
constexpr double slow_wetting_time = 100000.0;  // s, the time scale of that slow wetting
constexpr double frozen_index_limit = 83.0;    // above it the ground takes no water
constexpr double dry_depth = 1e-16;            // m
constexpr double layered_first_guess = 0.1;    // cm above the present depth
constexpr double layered_tolerance = 1e-4;     // cm, on the residual
constexpr int layered_newton_limit = 100;

bool held_type(int b) { return b == 2 || b == 3 || b == 9; }

// The soil of one cell in the Brooks-Corey form the redistribution uses.
struct profile_soil {
  double k = 0.0;        // m/s
  double psi = 0.0;      // m
  double theta_s = 0.0;
  double theta_r = 0.0;
  double theta_i = 0.0;
  double a = 0.0;        // conductivity exponent, 3 + 2 / lambda
  double b = 0.0;        // suction exponent, 3 + 1 / lambda

  double saturation(double theta) const { return std::max(0.0, (theta - theta_r) / (theta_s - theta_r)); }

  // theta_0 after dt seconds of redistribution of a profile that holds fp
  // (m) at the surface content theta_0 over theta_i, under a supply r
  // (m/s); kept within theta_i .. theta_s. A profile that holds nothing
  // keeps its content.
  double redistributed(double theta0, double r, double fp, double dt) const {
    if (!(fp > 0.0)) return theta0;
    const double se_i = saturation(theta_i);
    const double se_0 = saturation(theta0);
    const double se_i_b = std::pow(se_i, b);
    const double g = se_i >= 1.0 ? psi : psi * (std::pow(se_0, b) - se_i_b) / (1.0 - se_i_b);
    const double gain = theta0 - theta_i;
    theta0 += (r - k * std::pow(se_i, a) - k * std::pow(se_0, a) - g * k * gain / fp) * gain * dt / fp;
    return std::max(theta_i, std::min(theta0, theta_s));
  }
};

// The arrays of the redistribution scheme, read per cell by the parallel
// loop; every cell touches only its own entries.
struct redist_cells {
  double dt = 0.0;
  int c = 0;  // call number
  double dx2 = 0.0;
  const double* k_sat = nullptr;
  const double* psi = nullptr;
  const double* theta_s = nullptr;
  const double* theta_r = nullptr;
  const double* lambda = nullptr;
  const double* theta_i = nullptr;
  const double* reduce = nullptr;  // area reduction factors, or null
  const int* olake = nullptr;      // overland-lake cells, or null
  const int* lake = nullptr;       // channel-lake cells, or null
  const double* frozen = nullptr;  // frozen-ground index (long-term runs), or null
  const int* exfil = nullptr;
  const int* btype = nullptr;      // overland boundary types, or null
  double* depth = nullptr;
  double* inf = nullptr;
  double* rate = nullptr;
  double* theta0_of = nullptr;
  double* theta_surf = nullptr;
  double* f_prof = nullptr;
  int* state_of = nullptr;
  int* pond_1 = nullptr;
  int* last_redist = nullptr;
  int* less_k = nullptr;

  // One cell; returns the volume taken out of a held boundary cell (m3).
  double operator()(int i) const {
    if ((olake != nullptr && olake[i] >= 1) || (frozen != nullptr && frozen[i] > frozen_index_limit) ||
        (lake != nullptr && lake[i] >= 1))
      return 0.0;
    profile_soil s;
    s.k = k_sat[i];
    s.psi = psi[i];
    s.theta_s = theta_s[i];
    s.theta_r = theta_r[i];
    s.theta_i = theta_i[i];
    s.a = 3.0 + 2.0 / lambda[i];
    s.b = 3.0 + 1.0 / lambda[i];
    const double ke = reduce != nullptr ? s.k * reduce[i] : s.k;
    if (c <= 1) theta0_of[i] = theta_surf[i] = s.theta_i;
    if (exfil != nullptr && exfil[i] == 1) {
      theta0_of[i] = s.theta_s;
      return 0.0;
    }
    const double h = depth[i];
    const double r = h / dt;
    const bool held = btype != nullptr && held_type(btype[i]);
    // Takes all of the cell's water (a held cell books it instead).
    auto empty = [&]() -> double {
      if (held) return h * dx2;
      depth[i] = 0.0;
      return 0.0;
    };

    if (less_k[i] == c - 1 && ke >= r) {  // no front since the event began: all of it enters
      rate[i] = r * cmh_per_ms;
      inf[i] += h;
      less_k[i] = c;
      theta_surf[i] = s.theta_i;
      return empty();
    }

    double theta0 = theta0_of[i];
    double f = inf[i];
    double fp = f_prof[i];
    int state = state_of[i];
    double booked = 0.0;
    if (ke > r) {  // supply below the capacity: the profile redistributes
      if (state == 1) {
        theta0 = s.theta_s;
      } else if (state == 2 && f > 0.0) {  // the two profiles merge
        const double merged =
            ((theta0 + s.theta_s - 2.0 * s.theta_i) * (f - fp) + (theta0 - s.theta_i) * fp) / f + s.theta_i;
        theta0 = std::min(merged, s.theta_s);
      }
      state = 0;
      if (h > 0.0) rate[i] = r * cmh_per_ms;
      if (f + h < 0.0) {
        f = fp = 0.0;
        booked = empty();
        theta_surf[i] = s.theta_i;
      } else {
        f += h;
        fp = f;
        if (theta0 != s.theta_i) theta0 = s.redistributed(theta0, r, fp, dt);
        last_redist[i] = c;
        theta_surf[i] = theta0;
        booked = empty();
      }
    } else {  // supply at or above the capacity: infiltration into a front
      double dtheta = s.theta_s - s.theta_i;
      double fw = f;
      if (last_redist[i] > 0 && state != 1) {
        state = 1;
        // Depth of the redistributed profile against that of the new front.
        if (fp / std::max(theta0 - s.theta_i, tiny_denominator) >
            (f - fp) / std::max(s.theta_s - theta0, tiny_denominator)) {
          state = 2;
          theta0 = s.redistributed(theta0, 0.0, fp, dt);
          dtheta = s.theta_s - theta0;
          fw = f - fp;
        }
      }
      const double a = dt * s.k - 2.0 * fw;
      double cap = (a + std::sqrt(std::max(0.0, a * a + 8.0 * dt * s.k * (dtheta * s.psi + fw)))) / (2.0 * dt);
      if (reduce != nullptr) cap *= reduce[i];
      double taken = 0.0;
      if (cap >= r) {  // not ponded: the whole depth enters
        taken = r;
        rate[i] = r * cmh_per_ms;
        booked = empty();
        if (pond_1[i] == 0 && last_redist[i] == 0) {  // the surface wets toward saturation
          if (r - s.k < near_conductivity) {
            theta0 += (s.theta_s - theta0) * dt / slow_wetting_time;
          } else {
            const double tp = (s.theta_s - theta0) * s.psi * s.k / ((r - s.k) * r);
            theta0 = tp != 0.0 ? theta0 + (s.theta_s - theta0) * dt / tp : s.theta_s;
          }
          if (theta0 > s.theta_s) {
            theta0 = s.theta_s;
            pond_1[i] = c;
          }
        }
      } else {  // ponded
        taken = cap;
        rate[i] = cap * cmh_per_ms;
        if (held)
          booked = cap * dt * dx2;
        else
          depth[i] = h - cap * dt;
        if (pond_1[i] == 0) {
          pond_1[i] = c;
          if (last_redist[i] == 0) theta0 = s.theta_s;
        }
      }
      f += taken * dt;
      if (state == 1) theta0 = s.theta_s;
      theta_surf[i] = state == 2 ? s.theta_s : theta0;
    }
    inf[i] = f;
    f_prof[i] = fp;
    theta0_of[i] = theta0;
    state_of[i] = state;
    return booked;
  }
};

// The arrays of the layered scheme; every cell touches only its own entries.
struct layered_cells {
  double dt = 0.0;  // h
  double dx2 = 0.0;
  const soil_type_record* types = nullptr;
  int type_count = 0;
  const int* soiltype = nullptr;
  const block_2d<double>* theta = nullptr;  // [cell][layer]
  const int* lake = nullptr;       // channel-lake cells, or null
  const double* reduce = nullptr;  // area reduction factors, or null
  const int* btype = nullptr;      // overland boundary types, or null
  double* depth = nullptr;
  double* inf = nullptr;
  double* rate = nullptr;
  double* wetdep = nullptr;
  int* unsettled = nullptr;  // first cell whose iteration did not settle (0 none)

  double operator()(int i) const {
    const double h = depth[i];
    if (h < dry_depth || (lake != nullptr && lake[i] > 0)) {
      rate[i] = 0.0;
      return 0.0;
    }
    const int type = soiltype[i];
    if (type < 0 || type >= type_count) {  // refused at the start; nothing enters
      rate[i] = 0.0;
      return 0.0;
    }
    const soil_type_record& t = types[type];
    double d[4] = {0.0, 0.0, 0.0, 0.0};  // moisture deficits of layers 1 to 3
    for (int l = 1; l <= 3; ++l) {
      d[l] = t.theta_s[l] - (*theta)[i][l];
      if (d[l] == 0.0) d[l] = 0.01 * t.theta_s[l];
    }
    const double d1 = t.thickness[1];
    const double d2 = t.thickness[2];
    const double f = 100.0 * inf[i];
    const double z = wetdep[i];
    // The layer's suction head (cm) is the multi-layer parameter of the table.
    double keff = t.ks[1];
    double psi = t.ml_param[1];
    double dd = d[1];
    if (z > d1 + d2) {
      const double n = (f - (d2 * d[2] + d1 * d[1])) / d[3];
      keff = (d1 + d2 + n) / (d2 / t.ks[2] + d1 / t.ks[1] + n / t.ks[3]);
      psi = t.ml_param[3];
      dd = d[3];
    } else if (z > d1) {
      const double n = (f - d1 * d[1]) / d[2];
      keff = (n + d1) / (n / t.ks[2] + d1 / t.ks[1]);
      psi = t.ml_param[2];
      dd = d[2];
    }
    const double s = dd * psi;
    double fn = f + layered_first_guess;
    bool settled = false;
    for (int pass = 0; pass < layered_newton_limit; ++pass) {
      const double res = (s > 0.0 ? s * std::log((s + fn) / (s + f)) : 0.0) + keff * dt - (fn - f);
      if (std::fabs(res) <= layered_tolerance) {
        settled = true;
        break;
      }
      const double next = fn - res / (s / (s + fn) - 1.0);
      if (!std::isfinite(next)) break;  // the last number stands
      fn = next;
    }
    if (!settled) {
#pragma omp critical(layered_unsettled)
      if (*unsettled == 0 || i < *unsettled) *unsettled = i;
    }
    double zn = fn / d[1];
    if (zn > d1) zn = (fn - d1 * d[1]) / d[2] + d1;
    if (zn > d1 + d2) zn = (fn - (d2 * d[2] + d1 * d[1])) / d[3] + d1 + d2;
    double cap = fn > 0.0 ? keff * (s / fn + 1.0) : keff;  // cm/h
    if (reduce != nullptr && reduce[i] < 1.0) cap *= reduce[i];
    const bool held = btype != nullptr && held_type(btype[i]);
    double booked = 0.0;
    double taken = cap;
    if (100.0 * h < cap * dt) {
      taken = 100.0 * h / dt;
      if (held)
        booked = h * dx2;
      else
        depth[i] = 0.0;
      wetdep[i] += taken * dt / dd;
    } else {
      if (held)
        booked = cap * dt / 100.0 * dx2;
      else
        depth[i] = h - cap * dt / 100.0;
      wetdep[i] = zn;
    }
    inf[i] += taken * dt / 100.0;
    rate[i] = taken;
    return booked;
  }
};

// The name of the table the layered soil types came from.
std::string layered_table_name(const model& m) {
  if (mapping_block_present(m, block_multi_layer_soil))
    return format_text("the MULTI_LAYER_SOIL table of the mapping table %s", m.mapping_table.c_str());
  return format_text("the layered soil table %s", m.soil_layer_input_file.c_str());
}

// Where a Green-Ampt soil value came from: its map, else the mapping table.
std::string soil_source(const model& m, const std::string& map) {
  if (!map.empty()) return "map " + map;
  return format_text("table GREEN_AMPT_INFILTRATION of the mapping table %s", m.mapping_table.c_str());
}

void check_redist(model& m) {
  const int n = m.num_cells;
  std::string missing;
  if (!(m.conductivity_on == 1 && covers_cells(m.hyd_cond, n))) missing = "CONDUCTIVITY";
  if (!(m.capillary_on == 1 && covers_cells(m.cap_head, n))) missing += missing.empty() ? "CAPILLARY" : ", CAPILLARY";
  if (!missing.empty()) {
    stop_with_message(m, format_text("Error: Green-Ampt infiltration with redistribution (INF_REDIST) needs the soil "
                                     "inputs %s, which the project does not give.\n",
                                     missing.c_str()));
    return;
  }
  constexpr double largest = std::numeric_limits<double>::max();
  if (!cell_values_in_range(m, m.hyd_cond, "the saturated hydraulic conductivity (m/s)",
                            soil_source(m, m.conductivity), 0.0, largest, "a conductivity is not negative") ||
      !cell_values_in_range(m, m.cap_head, "the capillary suction head (m)", soil_source(m, m.capillary), 0.0,
                            largest, "a suction head is not negative"))
    return;
  // A TOP_LAYER_DEPTH of 0 gives way to SOIL_MOIST_DEPTH at the start.
  const double top = m.top_layer_depth < 1e-16 ? m.soil_moist_depth : m.top_layer_depth;
  if (!(top > 0.0))
    stop_with_message(m, format_text("Error: with INF_REDIST the upper soil layer needs a depth above 0: "
                                     "TOP_LAYER_DEPTH is %g m and SOIL_MOIST_DEPTH %g m.\n",
                                     m.top_layer_depth / 100.0, m.soil_moist_depth / 100.0));
}

void check_layered(model& m) {
  const int n = std::min(m.num_cells, static_cast<int>(m.soiltype.size()) - 1);
  for (int i = 1; i <= n; ++i) {
    const int type = m.soiltype[static_cast<std::size_t>(i)];
    if (!soil_type_defined(m.soil_type_params, type)) {
      stop_with_message(m, format_text("Error: cell %d has soil type %d, which %s does not define "
                                       "(INF_LAYERED_SOIL).\n",
                                       i, type, layered_table_name(m).c_str()));
      return;
    }
    const double d1 = m.soil_type_params[static_cast<std::size_t>(type)].thickness[1];
    if (d1 > 0.0) continue;
    stop_with_message(m, format_text("Error: soil type %d of %s has a first layer depth of %g cm; the layered soil "
                                     "scheme (INF_LAYERED_SOIL) needs it above 0.\n",
                                     type, layered_table_name(m).c_str(), d1));
    return;
  }
}

template <class T>
T* cells_or_null(std::vector<T>& v, int n) {
  return covers_cells(v, n) ? v.data() : nullptr;
}

// A step whose arrays the start-up did not make refuses the project, naming
// what it lacks when the input check can.
void refuse_unready(model& m, const char* scheme) {
  check_redistribution_inputs(m);
  if (!global_error.fatal) stop_with_message(m, format_text("Error: the state of the %s was not set up.\n", scheme));
}

}  // namespace

void check_redistribution_inputs(model& m) {
  if (m.inf_redist_on == 1) check_redist(m);
  if (global_error.fatal) return;
  if (m.multi_layer_on == 1) check_layered(m);
}

void redist_step(model& m, double dt) {
  const int n = m.num_cells;
  if (n <= 0 || !(dt > 0.0)) return;
  redist_cells v;
  v.dt = dt;
  v.c = m.inf_redist_call_count;
  v.dx2 = m.grid_size * m.grid_size;
  v.k_sat = data_or_null(m.hyd_cond, n);
  v.psi = data_or_null(m.cap_head, n);
  v.theta_s = data_or_null(m.porosity, n);
  v.theta_r = data_or_null(m.resid_sat, n);
  v.lambda = data_or_null(m.pore_index, n);
  v.theta_i = data_or_null(m.init_moisture, n);
  v.depth = cells_or_null(m.ov_depth, n);
  v.inf = cells_or_null(m.inf_depth, n);
  v.rate = cells_or_null(m.inf_rate, n);
  v.theta0_of = cells_or_null(m.redist_theta, n);
  v.theta_surf = cells_or_null(m.redist_theta_surf, n);
  v.f_prof = cells_or_null(m.redist_f_prof, n);
  v.state_of = cells_or_null(m.no_wat_prof, n);
  v.pond_1 = cells_or_null(m.iter_pond_1, n);
  v.last_redist = cells_or_null(m.iter_n, n);
  v.less_k = cells_or_null(m.iter_i_less_k, n);
  if (v.k_sat == nullptr || v.psi == nullptr || v.theta_s == nullptr || v.theta_r == nullptr ||
      v.lambda == nullptr || v.theta_i == nullptr || v.depth == nullptr || v.inf == nullptr || v.rate == nullptr ||
      v.theta0_of == nullptr || v.theta_surf == nullptr || v.f_prof == nullptr || v.state_of == nullptr ||
      v.pond_1 == nullptr || v.last_redist == nullptr || v.less_k == nullptr) {
    refuse_unready(m, "redistribution scheme (INF_REDIST)");
    return;
  }
  v.reduce = m.area_reduction_on ? data_or_null(m.area_reduction_frac, n) : nullptr;
  v.olake = m.overland_lake_map_on ? data_or_null(m.oland_lake_new, n) : nullptr;
  v.lake = m.lakes_on ? data_or_null(m.lake_mask, n) : nullptr;
  v.frozen = m.long_term ? data_or_null(m.frozen_ground_index, n) : nullptr;
  v.exfil = data_or_null(m.yes_exfil, n);
  v.btype = m.ov_boundary_on ? data_or_null(m.boundary_type, n) : nullptr;
  const double* blocked = blocked_fractions(m);
  m.bdy_removed_vol += ordered_cell_sum(n, m.ade.block_sums, [&](int i) { return held_share(blocked, i, v(i)); });
}

void layered_step(model& m, double dt_hours) {
  const int n = m.num_cells;
  if (n <= 0 || !(dt_hours > 0.0)) return;
  layered_cells v;
  v.dt = dt_hours;
  v.dx2 = m.grid_size * m.grid_size;
  v.types = m.soil_type_params.data();
  v.type_count = static_cast<int>(m.soil_type_params.size());
  v.soiltype = data_or_null(m.soiltype, n);
  v.theta = &m.THETA_ML;
  v.depth = cells_or_null(m.ov_depth, n);
  v.inf = cells_or_null(m.inf_depth, n);
  v.rate = cells_or_null(m.inf_rate, n);
  v.wetdep = cells_or_null(m.wetdep, n);
  if (v.soiltype == nullptr || v.depth == nullptr || v.inf == nullptr || v.rate == nullptr || v.wetdep == nullptr ||
      m.THETA_ML.rows() < n || m.THETA_ML.cols() < 3) {
    refuse_unready(m, "layered soil scheme (INF_LAYERED_SOIL)");
    return;
  }
  v.lake = m.lakes_on ? data_or_null(m.lake_mask, n) : nullptr;
  v.reduce = m.area_reduction_on ? data_or_null(m.area_reduction_frac, n) : nullptr;
  v.btype = m.ov_boundary_on ? data_or_null(m.boundary_type, n) : nullptr;
  int unsettled = 0;
  v.unsettled = &unsettled;
  const double* blocked = blocked_fractions(m);
  m.bdy_removed_vol += ordered_cell_sum(n, m.ade.block_sums, [&](int i) { return held_share(blocked, i, v(i)); });
  if (unsettled > 0)
    report_unsettled_once(m.layered_no_convergence_reported, "layered-soil infiltration depth", layered_newton_limit,
                          unsettled);
}
