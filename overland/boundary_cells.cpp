#include "overland/boundary_cells.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "channel/elevation_series.h"
#include "core/block_loop.h"
#include "core/errors.h"
#include "core/time_series.h"
#include "overland/ade_views.h"
#include "overland/cell_sums.h"
#include "output/xy_boundary_cells.h"
#include "overland/overland_messages.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double cfs_to_cms = 0.0283168466;
constexpr double manning_exponent = 1.666667;
constexpr double tiny = 1e-16;
constexpr double level_tolerance = 1e-8;
constexpr int receiving_type = 99;

// The series number a boundary input names; false when it is no whole
// number an int can hold.
bool series_number(double value, int& index) {
  if (!(value >= static_cast<double>(std::numeric_limits<int>::min()) &&
        value <= static_cast<double>(std::numeric_limits<int>::max())))
    return false;
  index = static_cast<int>(value);
  return true;
}

}  // namespace

bool held_boundary_cell(const model& m, int cell) {
  if (!m.ov_boundary_on) return false;
  if (!covers_cells(m.boundary_type, cell) || cell < 1) return false;
  const int t = m.boundary_type[static_cast<std::size_t>(cell)];
  return t == 2 || t == 3 || t == 8 || t == 9;
}

int channel_lake_of(const model& m, int cell) {
  if (!m.lakes_on || cell < 1 || !covers_cells(m.lake_mask, cell)) return 0;
  const int u = m.lake_mask[static_cast<std::size_t>(cell)];
  if (u <= 0 || u > m.num_lakes || !covers_cells(m.lake_elev, u) || !covers_cells(m.lake_volume, u)) return 0;
  return u;
}

bool lake_cell(const model& m, int cell) {
  const std::size_t k = static_cast<std::size_t>(cell);
  if (m.overland_lake_map_on && covers_cells(m.oland_lake_new, cell) && m.oland_lake_new[k] > 0) return true;
  return m.lakes_on && covers_cells(m.lake_mask, cell) && m.lake_mask[k] > 0;
}

namespace {

// The water of one cell: its depth, or the channel lake it lies in.
struct water_body {
  model& m;
  double v;  // cell area, m2

  // The channel lake of cell i, 0 for none (or a lake number the lake
  // arrays do not hold).
  int lake(int i) const { return channel_lake_of(m, i); }
  double& depth(int i) const { return m.ov_depth[static_cast<std::size_t>(i)]; }
  double elev(int i) const { return m.elev[static_cast<std::size_t>(i)]; }
  double level(int i) const {
    const int u = lake(i);
    return u > 0 ? m.lake_elev[static_cast<std::size_t>(u)] : depth(i) + elev(i);
  }
  // Depth over the whole cell the cell (or its lake) can give.
  double available(int i) const {
    const int u = lake(i);
    return u > 0 ? std::max(m.lake_volume[static_cast<std::size_t>(u)], 0.0) / v
                 : std::max(depth(i), 0.0) * open_share(m, i);
  }
  void book(std::vector<double>& dv, int u, double vol) const {
    if (covers_cells(dv, u)) dv[static_cast<std::size_t>(u)] += vol;
  }
  // Takes d (m over the whole cell) from cell i or its lake; a blocked
  // cell's depth stands on its open part.
  void take(int i, double d) const {
    const int u = lake(i);
    if (u > 0) {
      m.lake_volume[static_cast<std::size_t>(u)] -= d * v;
      book(m.lake_out_dv, u, d * v);
    } else {
      depth(i) -= d / open_share(m, i);
    }
  }
  // Gives d (m over the cell) to cell i or its lake.
  void give(int i, double d) const {
    const int u = lake(i);
    if (u > 0) {
      m.lake_volume[static_cast<std::size_t>(u)] += d * v;
      book(m.lake_in_dv, u, d * v);
    } else {
      depth(i) += d / open_share(m, i);
    }
  }
  // Moves d from cell `from` to cell `to` (either a cell or its lake).
  void move(int from, int to, double d) const {
    if (!(d > 0.0)) return;
    take(from, d);
    give(to, d);
  }
};

// The rated discharge (m3/s) of cell i at x: a head difference (type 6) or
// a depth (type 7); never below 0.
double rated_flow(const model& m, int i, double x) {
  const elevation_series* s =
      covers_cells(m.boundary_rating_curves, i) ? m.boundary_rating_curves[static_cast<std::size_t>(i)].series : nullptr;
  return std::max(elevation_series_value(x, s), 0.0);
}

// The neighbours in the order the rated cells serve them: upper, right,
// lower, left.
void neighbours_of(const model& m, int i, int (&k)[4]) {
  const std::size_t c = static_cast<std::size_t>(i);
  k[0] = m.abovecon[c];
  k[1] = m.rightcon[c];
  k[2] = m.belowcon[c];
  k[3] = m.leftcon[c];
}

bool receives(const model& m, int k) {
  return k >= 1 && k <= m.num_cells && m.boundary_type[static_cast<std::size_t>(k)] == receiving_type;
}

// Type 6: water moves between the cell and its receiving neighbours by the
// rating of their head difference, first into the cell, then out of it.
void head_connection(const water_body& w, int i, double dt) {
  const model& m = w.m;
  int k[4];
  neighbours_of(m, i, k);
  const double level = w.level(i);
  double head[4] = {0.0, 0.0, 0.0, 0.0};  // > 0 outgoing, < 0 incoming, 0 no exchange
  bool outgoing = false;
  for (int f = 0; f < 4; ++f) {
    if (!receives(m, k[f])) continue;
    const double diff = level - w.level(k[f]);
    if (diff > level_tolerance) {
      head[f] = diff;
      outgoing = true;
    } else if (diff < -level_tolerance) {
      head[f] = diff;
    }
  }
  for (int f = 0; f < 4; ++f) {
    if (!(head[f] < 0.0)) continue;
    const double h = -head[f];
    const double d = std::min({rated_flow(m, i, h) * dt / w.v, h, w.available(k[f])});
    w.move(k[f], i, d);
  }
  if (!outgoing) return;
  for (int f = 0; f < 4; ++f) {
    if (!(head[f] > 0.0)) continue;
    const double h = head[f];
    const double d = std::min({rated_flow(m, i, h) * dt / w.v, h, w.available(i)});
    w.move(i, k[f], d);
  }
}

// Type 7: the cell's depth, rated, drains into its receiving neighbours.
void rated_outflow(const water_body& w, int i, double dt) {
  const model& m = w.m;
  const int u = w.lake(i);
  const double d0 = u > 0 ? m.lake_elev[static_cast<std::size_t>(u)] - w.elev(i) : w.depth(i);
  if (!(d0 > tiny)) return;
  int k[4];
  neighbours_of(m, i, k);
  for (int f = 0; f < 4; ++f) {
    if (!receives(m, k[f])) continue;
    const double depth = u > 0 ? d0 : w.depth(i);
    const double d = std::min(rated_flow(m, i, depth) * dt / w.v, w.available(i));
    w.move(i, k[f], d);
  }
}

}  // namespace

void refresh_boundary_values(model& m) {
  const int n = m.num_cells;
  if (n <= 0) return;
  if (!covers_cells(m.boundary_type, n) || !covers_cells(m.boundary_input, n) || !covers_cells(m.boundary_value, n)) {
    overland_text("The overland boundary cells are missing their types, inputs or values.\n");
    raise_4000();
    return;
  }
  const bool first = m.bdy_refresh_calls == 0;
  ++m.bdy_refresh_calls;
  const int* type = m.boundary_type.data();
  const double* input = m.boundary_input.data();
  double* value = m.boundary_value.data();
  const time_series_store& series = m.series;
  const double t = m.current_time;
  ts_error_list errors;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) {
    switch (type[i]) {
      case 1:
      case 2:
        if (first) value[i] = input[i];
        break;
      case 3:
      case 4:
      case 5: {
        int index = 0;
        ts_lookup r;
        if (series_number(input[i], index)) {
          r = ts_index_lookup(series, index, t);
        } else {
          r.status = ts_unknown_index;
          r.index = index;
        }
        value[i] = r.status == ts_ok ? r.value : 0.0;
        errors.add(i, r);
        break;
      }
      default: value[i] = 0.0;
    }
  }
  errors.report();
}

void apply_overland_boundaries(model& m, double dt) {
  const int n = m.num_cells;
  if (n <= 0 || global_error.fatal) return;  // a failed refresh leaves the depths alone
  if (!covers_cells(m.boundary_type, n) || !covers_cells(m.boundary_value, n) || !covers_cells(m.ov_depth, n) ||
      !covers_cells(m.elev, n) || !covers_cells(m.dist_rough, n) || !covers_cells(m.roughness_exp, n) ||
      !covers_cells(m.rightcon, n) || !covers_cells(m.leftcon, n) || !covers_cells(m.abovecon, n) ||
      !covers_cells(m.belowcon, n) || !(m.grid_size > 0.0)) {
    overland_text("The overland boundary cells are missing their grid arrays or their cell size.\n");
    raise_4000();
    return;
  }
  const bool first = m.bdy_apply_calls == 0;
  ++m.bdy_apply_calls;
  const double dx = m.grid_size;
  const water_body w{m, dx * dx};
  const double v = w.v;

  double normal_out = 0.0;
  double source = 0.0;
  double sink = 0.0;
  double deficit = 0.0;
  double added = 0.0;
  double removed = 0.0;
  // A nested run's XY points set their cells' depths first: what they give
  // enters the domain, what they take leaves it.
  if (m.xybdyinput_ovdep_on) {
    const xy_input_record& xy = m.run_params.xy_input;
    if (!xy.ovpts.empty() || !xy.ov_interp_cells.empty()) {
      double given = 0.0;
      double taken = 0.0;
      xy_ov_bdy_value(xy, m.ov_depth, dx, given, taken, m.current_time, blocked_fractions(m));
      removed += given;
      added += taken;
      if (global_error.fatal) return;
    }
  }
  for (int i = 1; i <= n; ++i) {
    const std::size_t c = static_cast<std::size_t>(i);
    const double bv = m.boundary_value[c];
    double& h = m.ov_depth[c];
    const double vc = v * open_share(m, i);  // the area the cell's depth stands on
    switch (m.boundary_type[c]) {
      case 1: {
        const int edges = (m.rightcon[c] == 0) + (m.leftcon[c] == 0) + (m.abovecon[c] == 0) + (m.belowcon[c] == 0);
        if (edges == 0) break;
        const double rough = effective_roughness(m.dist_rough[c], m.roughness_exp[c], h);
        if (!(rough > 0.0)) break;
        const double conveyance = std::sqrt(std::max(bv, 0.0)) * dx / rough * dt;
        const int u = w.lake(i);
        if (u > 0) {
          const double stage = m.lake_elev[static_cast<std::size_t>(u)] - m.elev[c];
          if (!(stage > 0.0)) break;
          double& volume = m.lake_volume[static_cast<std::size_t>(u)];
          const double q = std::min(std::pow(stage, manning_exponent) * conveyance, std::max(volume, 0.0));
          volume -= q;
          w.book(m.lake_out_dv, u, q);
          normal_out += q;
        } else if (h > 0.0) {
          const double d = std::pow(h, manning_exponent) * conveyance / vc;
          if (h < edges * d) {
            normal_out += h * vc;
            h = 0.0;
          } else {
            h -= d;
            normal_out += d * vc;
          }
        }
        break;
      }
      case 2:
        if (first) {
          // The fill replaces what stood on the cell: a rise is water
          // gained, a fall water lost at the head.
          const double fill = std::max(bv - m.elev[c], 0.0);
          if (fill >= h)
            source += (fill - h) * vc;
          else
            added += (h - fill) * vc;
          h = fill;
        }
        break;
      case 3: {
        if (w.lake(i) > 0) break;
        const double level = std::max(bv - m.elev[c], 0.0);
        if (level < h)
          added += (h - level) * vc;
        else
          removed += (level - h) * vc;
        h = level;
        break;
      }
      case 4:
      case 5: {
        const double q = m.boundary_type[c] == 4 ? bv * cfs_to_cms : bv;
        const int u = w.lake(i);
        if (u > 0) {
          double& volume = m.lake_volume[static_cast<std::size_t>(u)];
          const double vol = q * dt;
          if (vol > 0.0) {
            volume += vol;
            w.book(m.lake_in_dv, u, vol);
            source += vol;
          } else if (vol < 0.0) {
            const double taken = std::min(-vol, std::max(volume, 0.0));
            volume -= taken;
            w.book(m.lake_out_dv, u, taken);
            sink += taken;
          }
          break;
        }
        const double d = dt * q / vc;
        if (d < -tiny) {
          const double want = -d;
          if (h < want) {
            const double had = std::max(h, 0.0);
            deficit += (want - had) * vc;
            sink += had * vc;
            h = 0.0;
          } else {
            h -= want;
            sink += want * vc;
          }
        } else {
          h += d;
          source += d * vc;
        }
        break;
      }
      case 6: head_connection(w, i, dt); break;
      case 7: rated_outflow(w, i, dt); break;
      default: break;
    }
  }
  m.bdy_normal_out_vol += normal_out;
  m.bdy_source_vol += source;
  m.bdy_sink_vol += sink;
  m.bdy_sink_deficit += deficit;
  m.bdy_added_vol += added;
  m.bdy_removed_vol += removed;
}
