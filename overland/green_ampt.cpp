/*
 * Infiltrates ponded water into the soil by the Green-Ampt law. The first step checks the soil
 * maps and turns them into one suction-deficit value per cell, which later steps reuse. Each step
 * then solves every wet non-lake cell for its cumulative depth by Newton, limits the resulting
 * rate by the water standing there, and updates depth, infiltrated depth and rate. Held boundary
 * cells keep their depth, and the volume they lose goes into the boundary total instead.
 */
#include "overland/green_ampt.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "overland/open_share.h"
#include "run/model.h"
#include "core/text_format.h"
#include "overland/cell_sums.h"
#include "overland/overland_messages.h"

namespace {

constexpr double tiny = 1e-16;
// One m/s is 360000 cm/h, so a rate of 1e-6 m/s is reported as 0.36.
constexpr double cmh_per_ms = 360000.0;
constexpr double newton_tolerance = 1e-6;  // m, on the residual
constexpr int newton_limit = 100;

// Ends the check of the inputs: the run stops.
bool refuse() {
  overland_text("Program stopped.\n");
  raise_4000();
  return false;
}

}  // namespace

bool green_ampt_inputs_ok(model& m) {
  const int n = m.num_cells;
  std::string missing;
  // Gathers the names of all absent inputs, so that one message lists them together.
  auto need = [&](bool ok, const char* what) {
    if (ok) return;
    if (!missing.empty()) missing += ", ";
    missing += what;
  };
  need(m.conductivity_on == 1 && covers_cells(m.hyd_cond, n), "CONDUCTIVITY");
  need(m.capillary_on == 1 && covers_cells(m.cap_head, n), "CAPILLARY");
  need(covers_cells(m.porosity, n), "POROSITY");
  need(covers_cells(m.init_moisture, n), "MOISTURE");
  if (!missing.empty()) {
    overland_text(format_text("Green-Ampt infiltration (GREEN_AMPT) needs the soil inputs %s, which the project does "
                              "not give.\n",
                              missing.c_str()));
    return refuse();
  }
  // Values that would make the capacity negative or not a number: a
  // negative conductivity or suction head, or a moisture above the porosity
  // (a negative suction term) would create water instead of taking it.
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const char* what = nullptr;
    // The finite tests come before the moisture comparison because a comparison with NaN is false
    // and would let the cell pass.
    if (!(std::isfinite(m.hyd_cond[k]) && m.hyd_cond[k] >= 0.0))
      what = "the saturated hydraulic conductivity (CONDUCTIVITY) is negative or not a number";
    else if (!(std::isfinite(m.cap_head[k]) && m.cap_head[k] >= 0.0))
      what = "the capillary suction head (CAPILLARY) is negative or not a number";
    else if (!std::isfinite(m.porosity[k]) || !std::isfinite(m.init_moisture[k]))
      what = "the porosity (POROSITY) or the initial moisture (MOISTURE) is not a number";
    else if (m.init_moisture[k] > m.porosity[k])
      what = "the initial moisture (MOISTURE) is above the porosity (POROSITY)";
    if (what == nullptr) continue;
    overland_text(format_text("Green-Ampt infiltration (GREEN_AMPT): in cell %d %s.\n", i, what));
    return refuse();
  }
  return true;
}

void green_ampt_step(model& m, double dt) {
  const int n = m.num_cells;
  if (n <= 0) return;
  // Built once, while the array does not yet cover the cells; later changes to the soil maps do
  // not reach it.
  if (!covers_cells(m.ga_suction_deficit, n)) {
    if (!green_ampt_inputs_ok(m)) return;
    m.ga_suction_deficit.assign(static_cast<std::size_t>(n) + 1, 0.0);
    double* sd = m.ga_suction_deficit.data();
    const double* psi = m.cap_head.data();
    const double* phi = m.porosity.data();
    const double* theta = m.init_moisture.data();
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
    // Suction head times fillable pore space: 0.1 m with porosity 0.4 and moisture 0.2 gives 0.02
    // m.
    for (int i = 1; i <= n; ++i) sd[i] = psi[i] * (phi[i] - theta[i]);
  }
  if (!covers_cells(m.ov_depth, n) || !covers_cells(m.inf_depth, n) || !covers_cells(m.inf_rate, n)) return;

  const double* sd = m.ga_suction_deficit.data();
  const double* k_sat = m.hyd_cond.data();
  double* depth = m.ov_depth.data();
  double* inf = m.inf_depth.data();
  double* rate = m.inf_rate.data();
  const int* lake = m.lakes_on ? data_or_null(m.lake_mask, n) : nullptr;
  const int* btype = m.ov_boundary_on ? data_or_null(m.boundary_type, n) : nullptr;
  const double* reduce = m.area_reduction_on ? data_or_null(m.area_reduction_frac, n) : nullptr;
  const double dx2 = m.grid_size * m.grid_size;
  int unconverged = 0;  // first cell whose iteration did not settle

  // One cell; returns the volume taken out of a held boundary cell (m3).
  auto cell = [&](int i) -> double {
    const double h = depth[i];
    if (h < tiny) {
      rate[i] = 0.0;
      depth[i] = 0.0;
      return 0.0;
    }
    if (lake != nullptr && lake[i] > 0) {
      rate[i] = 0.0;
      return 0.0;
    }
    const double k = k_sat[i];
    const double f0 = inf[i];
    const double s = sd[i];
    // Starting above f0 matters: with f0 = 0 and s > 0 a start at 0 would make the Newton slope
    // zero and divide by it.
    double f_end = f0 + 0.001;
    bool settled = false;
    for (int pass = 0; pass < newton_limit; ++pass) {
      const double r = (s > 0.0 ? s * std::log((f_end + s) / (f0 + s)) : 0.0) + k * dt - (f_end - f0);
      // The slope of r is s / (f_end + s) - 1. Without suction it is -1, so the first pass lands
      // on f0 + k * dt.
      f_end -= r / (s / (f_end + s) - 1.0);
      if (std::fabs(r) <= newton_tolerance) {
        settled = true;
        break;
      }
    }
    if (!settled) {
#pragma omp critical(green_ampt_unconverged)
      // Keeping the lowest cell number makes the report independent of thread order.
      if (unconverged == 0 || i < unconverged) unconverged = i;
    }
    double f = f_end > tiny ? k * (1.0 + s / f_end) : k;
    // The reduction scales the capacity after the solve, so f_end itself is unreduced.
    if (reduce != nullptr) f *= reduce[i];
    const bool held = btype != nullptr && (btype[i] == 2 || btype[i] == 3 || btype[i] == 9);
    double booked = 0.0;
    // Supply limit: with h = 0.002 m, dt = 10 s and f = 0.0005 m/s the capacity is 0.005 m, so f
    // drops to 0.0002 m/s and the cell empties.
    if (h <= f * dt) {
      f = h / dt;
      if (held)
        booked = dx2 * h;
      else
        depth[i] = 0.0;
    } else if (held) {
      booked = f * dt * dx2;
    } else {
      depth[i] = h - f * dt;
    }
    inf[i] = f0 + f * dt;
    rate[i] = f * cmh_per_ms;
    return booked;
  };
  const double* blocked = blocked_fractions(m);
  // This sum is also the loop that infiltrates: cell(i) changes the arrays, so it must run exactly
  // once per cell.
  m.bdy_removed_vol += ordered_cell_sum(n, m.ade.block_sums, [&](int i) { return held_share(blocked, i, cell(i)); });

  if (unconverged > 0)
    report_unsettled_once(m.ga_no_convergence_reported, "Green-Ampt infiltration depth", newton_limit, unconverged);
}
