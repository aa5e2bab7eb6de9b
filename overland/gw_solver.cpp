#include "overland/gw_solver.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "core/block_loop.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "core/time_series.h"
#include "input/grid_map.h"
#include "overland/cell_sums.h"
#include "overland/groundwater_step.h"
#include "overland/gw_column.h"
#include "overland/tridiag.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

constexpr double no_pump_thickness = 0.01;  // m: a thinner aquifer neither leaks nor pumps
constexpr double min_thickness = 0.001;     // m: the head floor above the bottom, the thinnest transmissive layer
constexpr double picard_tolerance = 0.001;  // m: largest head change between passes that ends them
constexpr int picard_warn_count = 50;       // from this pass count on every pass warns
constexpr int picard_stop_count = 1001;     // this pass count stops the run
constexpr int sum_width = 2;                // partial sums per block of the solver's reductions
constexpr double gw_lsor_con_least = 1e-10; // m: the finest sweep tolerance (GW_LSOR_CON) taken
constexpr double tangent_step = 1e-6;      // m: half the head interval the coefficient is measured over
constexpr double stored_tolerance = 1e-8;  // m of water: the store's books at the solved head close to this
constexpr int tangent_passes = 12;         // Picard passes that bring the coefficient to the head

// Fixed-head (2) and excluded (5) cells keep their heads.
bool held(int type) { return type == 2 || type == 5; }

// Conductance toward a neighbour: the harmonic mean of the two
// transmissivities weighted by the cell widths, over the cell's width.
double conductance(double t, double tn, double d, double dn) {
  const double denom = dn * t + d * tn;
  return denom > 0.0 ? 2.0 * t * tn / denom / d : 0.0;
}

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// largest = max(largest, v), except that a NaN, once met, is kept (a
// sweep or pass that met one has not converged).
void keep_larger(double& largest, double v) {
  if (v > largest || std::isnan(v)) largest = v;
}

// The arrays a solve reads and writes cover the cells (and the line work
// the longest line).
bool solver_arrays_ready(const model& m) {
  const int n = m.num_cells;
  for (const std::vector<double>* v :
       {&m.elevgw, &m.bottom_elev, &m.gw_hyd_cond, &m.gw_cell_dx, &m.gw_cell_dy, &m.gw_storage_coeff,
        &m.gw_recharge_inc, &m.gw_well_rate, &m.gw_exchange_cum, &m.exfil_cum, &m.gw_unsat_exchange, &m.gw_flux,
        &m.gw_trans_x, &m.gw_trans_y, &m.gw_coef_above, &m.gw_coef_below, &m.gw_coef_left, &m.gw_coef_right,
        &m.gw_coef_diag, &m.gw_rhs, &m.gw_head_start, &m.gw_head_source, &m.gw_head_prev1, &m.gw_stored_water,
        &m.gw_solved_area})
    if (!covers_cells(*v, n)) return false;
  for (const std::vector<int>* v : {&m.gwbound, &m.rightcon, &m.leftcon, &m.abovecon, &m.belowcon})
    if (!covers_cells(*v, n)) return false;
  if (!m.wells_from_table && !covers_cells(m.gw_static_flux, n)) return false;
  const std::size_t line = at(std::max(m.rows, m.cols)) + 1;
  for (const std::vector<double>* v : {&m.gw_line_upper, &m.gw_line_diag, &m.gw_line_lower, &m.gw_line_rhs})
    if (v->size() < line) return false;
  return m.rows > 0 && m.cols > 0 && m.mask.size() >= mask_elements(m.rows, m.cols);
}

}  // namespace

gw_line_system line_system_of(model& m) {
  gw_line_system s;
  s.head = m.elevgw;
  s.above = m.gw_coef_above;
  s.below = m.gw_coef_below;
  s.left = m.gw_coef_left;
  s.right = m.gw_coef_right;
  s.diag = m.gw_coef_diag;
  s.rhs = m.gw_rhs;
  s.mask = m.mask;
  s.rows = m.rows;
  s.cols = m.cols;
  s.upper = m.gw_line_upper;
  s.line_diag = m.gw_line_diag;
  s.lower = m.gw_line_lower;
  s.line_rhs = m.gw_line_rhs;
  s.sink = m.gw_recharge_inc;
  s.area = m.gw_solved_area;
  return s;
}

namespace {

// Storage coefficient of a cell's Richards column over a sub-step of
// `delta` s at the sink rate `rate` (m/s), and the number of soil nodes the
// water table would cross. A rising table that would fill the whole
// unsaturated node above a short column shortens `delta` (to 1 s at least).
int column_nodes_crossed(model& m, int i, double rate, double& delta) {
  if (!covers_cells(m.numcells, m.num_cells)) return 0;
  const int n = m.numcells[at(i)];
  if (n < 1 || n > m.THETAS.cols() || n > m.DZ.cols() || n > m.THETA.cols() || i > m.THETAS.rows()) return 0;
  const double* ts = m.THETAS[i];
  const double* dz = m.DZ[i];
  double& coeff = m.gw_storage_coeff[at(i)];
  if (m.elevgw[at(i)] >= m.elev[at(i)]) {
    coeff = ts[1];
    return 0;
  }
  const int above = n - 1;
  if (n >= 3 && rate > 0.0) {
    coeff = ts[above];
    const double fill = ts[above] * dz[n];
    if (!(fill > 0.0)) return 0;
    // A huge (or not finite) rate counts as crossing many nodes.
    const double crossed = std::floor(delta * rate * 100.0 / fill);
    return crossed < 1e6 ? static_cast<int>(crossed) : 1000000;
  }
  if (n >= 3) {
    // Fill nodes from the one above the boundary node upward; node 0 and
    // above take the first soil layer's node thickness at node 1's moisture.
    double water = -rate * delta * 100.0;  // cm
    double top_dz = dz[1];
    const int type = at(i) < m.soiltype.size() ? m.soiltype[at(i)] : 0;
    if (type > 0 && at(type) < m.soil_type_params.size() && m.soil_type_params[at(type)].node_spacing[1] > 0.0)
      top_dz = m.soil_type_params[at(type)].node_spacing[1];
    double weighted = 0.0;
    double thickness = 0.0;
    int count = 0;
    for (int j = above; j >= 1 && water > 0.0; --j) {
      const double need = ts[j] * dz[j];
      if (!(need > 0.0)) break;
      if (water < need) {
        weighted += ts[j] * dz[j] * water / need;
        thickness += dz[j] * water / need;
        water = 0.0;
        break;
      }
      weighted += need;
      thickness += dz[j];
      water -= need;
      ++count;
    }
    const double need_top = ts[1] * top_dz;
    if (water > 0.0 && need_top > 0.0) {
      const double whole = std::floor(water / need_top);
      count += static_cast<int>(std::min(whole, 1e6));
      weighted += ts[1] * top_dz * water / need_top;
      thickness += top_dz * water / need_top;
    }
    coeff = count > 0 && thickness > 0.0 ? weighted / thickness : ts[above];
    return count;
  }
  const int k = std::max(above, 0);
  coeff = ts[k];
  const double room = ts[k] - m.THETA[i][k];
  if (rate < 0.0 && room > 0.0 && dz[k] > 0.0) {
    const double rise = -delta * rate * 100.0 / room;  // cm
    if (rise > dz[k]) delta = std::max(-room * dz[k] / (rate * 100.0), 1.0);
  }
  return 0;
}

// The Richards scheme's sub-step: halved while a cell's water table would
// cross three or more soil nodes (down to 1 s).
double richards_substep(model& m, double delta) {
  for (;;) {
    bool too_far = false;
    for (int i = 1; i <= m.num_cells; ++i) {
      if (held(m.gwbound[at(i)])) continue;
      if (column_nodes_crossed(m, i, m.gw_recharge_inc[at(i)], delta) >= 3) too_far = true;
    }
    if (!too_far || !(delta > 1.0)) return delta;
    delta *= 0.5;
  }
}

// What a system's heads leave unbalanced and what they move, m3/s over the
// solved cells, summed in the order of the grid.
struct sweep_volumes {
  double unbalanced = 0.0;  // sum of |right side - system x heads| x area
  double moved = 0.0;       // sources, storage change and flow into held cells, without sign
  double terms = 0.0;       // the magnitudes of the terms the residuals are formed of
};

template <typename CellOf>
sweep_volumes volumes_of(const gw_line_system& s, CellOf cell_of) {
  sweep_volumes v;
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) {
      const int cell = cell_of(row, col);
      if (cell == 0) continue;
      const std::size_t c = at(cell);
      const double area = s.area[c];
      if (!(area > 0.0)) continue;  // a held cell: no storage of the aquifer
      const double h = s.head[c];
      const double own = s.diag[c] * h;
      double across = 0.0;  // coefficients x neighbours' heads
      double lateral = 0.0; // net inflow from the neighbours, m/s
      double held_flow = 0.0;
      double terms = std::fabs(s.rhs[c]) + std::fabs(own);
      const struct {
        int n;
        double k;
      } sides[4] = {{cell_of(row - 1, col), s.above[c]},
                    {cell_of(row + 1, col), s.below[c]},
                    {cell_of(row, col - 1), s.left[c]},
                    {cell_of(row, col + 1), s.right[c]}};
      for (const auto& side : sides) {
        if (side.n == 0) continue;
        const double hn = s.head[at(side.n)];
        across += side.k * hn;
        terms += std::fabs(side.k * hn);
        const double flow = side.k * (hn - h);
        lateral += flow;
        if (!(s.area[at(side.n)] > 0.0)) held_flow += std::fabs(flow);
      }
      // The row reads diag h + sum k hn = rhs, the right side being the sink
      // less the stored part: the store takes the residual plus the inflow
      // less the sink.
      const double residual = s.rhs[c] - (own + across);
      const double sink = s.sink[c];
      v.unbalanced += std::fabs(residual) * area;
      v.moved += (std::fabs(sink) + std::fabs(residual + lateral - sink) + held_flow) * area;
      v.terms += terms * area;
    }
  }
  return v;
}

}  // namespace

int gw_line_sor(const gw_line_system& s, double relax, double tolerance, int order, int direction, int max_sweeps) {
  const bool by_rows = direction == 1;
  const int lines = by_rows ? s.rows : s.cols;
  const int length = by_rows ? s.cols : s.rows;
  const std::size_t cells = s.head.size();
  if (s.rows < 1 || s.cols < 1 || s.mask.size() < mask_elements(s.rows, s.cols)) return gw_sor_bad_system;
  for (std::size_t size : {s.upper.size(), s.line_diag.size(), s.lower.size(), s.line_rhs.size()})
    if (size <= at(length)) return gw_sor_bad_system;
  for (std::size_t size : {s.above.size(), s.below.size(), s.left.size(), s.right.size(), s.diag.size(), s.rhs.size()})
    if (size < cells) return gw_sor_bad_system;
  const bool by_volume = !s.sink.empty() || !s.area.empty();
  if (by_volume && (s.sink.size() < cells || s.area.size() < cells)) return gw_sor_bad_system;
  auto cell_of = [&](int row, int col) {
    const int c = s.mask[mask_index(row, col, s.cols)];
    return c > 0 && at(c) < cells ? c : 0;
  };
  // The residuals cannot be formed closer than the rounding of their terms.
  constexpr double rounding = 64.0 * std::numeric_limits<double>::epsilon();
  double least = std::numeric_limits<double>::infinity();  // smallest unbalanced volume met
  int stalled = 0;
  for (int sweep = 1; sweep <= max_sweeps; ++sweep) {
    double largest = 1e-20;
    for (int k = 0; k < lines; ++k) {
      const int line = order == 2 ? lines - k : k + 1;
      int len = 0;
      for (int pos = 1; pos <= length; ++pos) {
        const int row = by_rows ? line : pos;
        const int col = by_rows ? pos : line;
        const int cell = cell_of(row, col);
        if (cell == 0) continue;
        ++len;
        const std::size_t c = at(cell);
        // The neighbours across the line are taken at their current heads.
        const int across1 = by_rows ? cell_of(row - 1, col) : cell_of(row, col - 1);
        const int across2 = by_rows ? cell_of(row + 1, col) : cell_of(row, col + 1);
        double b = s.rhs[c];
        if (across1 != 0) b -= (by_rows ? s.above[c] : s.left[c]) * s.head[at(across1)];
        if (across2 != 0) b -= (by_rows ? s.below[c] : s.right[c]) * s.head[at(across2)];
        s.lower[at(len)] = by_rows ? s.left[c] : s.above[c];
        s.upper[at(len)] = by_rows ? s.right[c] : s.below[c];
        s.line_diag[at(len)] = s.diag[c];
        s.line_rhs[at(len)] = b;
      }
      if (len == 0) continue;
      tridiag_solve(1, len, s.upper, s.line_diag, s.lower, s.line_rhs);
      int j = 0;
      for (int pos = 1; pos <= length; ++pos) {
        const int cell = by_rows ? cell_of(line, pos) : cell_of(pos, line);
        if (cell == 0) continue;
        const double solved = s.line_rhs[at(++j)];
        double& h = s.head[at(cell)];
        keep_larger(largest, std::fabs(solved - h));
        h += relax * (solved - h);
      }
    }
    if (!std::isfinite(largest)) break;  // diverged: more sweeps cannot help
    if (!(largest < tolerance)) {
      stalled = 0;
      continue;
    }
    if (!by_volume || sweep == max_sweeps) return sweep;
    const sweep_volumes v = volumes_of(s, cell_of);
    if (!std::isfinite(v.unbalanced) || !std::isfinite(v.moved)) break;
    if (v.unbalanced <= std::max(gw_sor_volume_share * v.moved, rounding * v.terms)) return sweep;
    if (v.unbalanced < least) {
      least = v.unbalanced;
      stalled = 0;
    } else if (++stalled >= gw_sor_stall_sweeps) {
      return sweep;
    }
  }
  return gw_sor_not_converged;
}

void check_groundwater_inputs(model& m) {
  if (m.gw_on != 1) return;
  auto shown = [](double v) { return std::isfinite(v) ? format_text("%g", v) : std::string("not a number"); };
  const double w = m.gw_relax_coeff;
  if (!(w > 0.0 && w < 2.0)) {
    stop_with_message(m, format_text("Error: GW_RELAX_COEFF is %s; the groundwater line sweeps converge only with a "
                                     "relaxation coefficient above 0 and below 2 (a missing card counts as 0).\n",
                                     shown(w).c_str()));
    return;
  }
  // The sweeps end when no head moves by GW_LSOR_CON or more: 0 is never
  // reached, and a change finer than the heads' rounding may never be; a
  // tolerance coarser than the Picard passes' would end each pass's sweeps
  // before the pass can tell whether the transmissivities have settled.
  const double tol = m.gw_lsor_con;
  if (!(tol >= gw_lsor_con_least && tol <= picard_tolerance))
    stop_with_message(m, format_text("Error: GW_LSOR_CON is %s; the tolerance of the groundwater line sweeps (m of "
                                     "head) must lie between %g and %g, the tolerance of the Picard passes.\n",
                                     shown(tol).c_str(), gw_lsor_con_least, picard_tolerance));
}

void set_well_rates(model& m, double time) {
  const int n = m.num_cells;
  if (!covers_cells(m.gw_well_rate, n)) return;
  const double area = m.grid_size * m.grid_size;
  if (!(area > 0.0)) return;
  for (const well_entry& w : m.active_wells) {
    if (w.id < 1 || w.id > n) continue;
    const double rate = w.mode == 0 ? w.rate : get_ts_value_by_index(m.series, w.series_index, time);
    m.gw_well_rate[at(w.id)] = rate / area;
  }
}

double solve_groundwater(model& m, double seconds) {
  m.gw_relayout_water = 0.0;
  const int n = m.num_cells;
  if (n <= 0 || !(seconds > 0.0)) return 0.0;
  if (!solver_arrays_ready(m)) {
    raise_own_message(format_text("Error: the groundwater solver's arrays were not set up for the %d cells.\n", n));
    return 0.0;
  }
  const double dt = seconds;
  const bool richards = m.richards_on != 0;

  // 1. Wells.
  if (m.wells_from_table) set_well_rates(m, m.current_time);

  // 2. Source term: each cell's net sink rate from what the other processes
  // gave to or took from the aquifer since the last call.
  const std::size_t blocks = loop_blocks(n);
  if (m.gw_block_sums.size() < sum_width * blocks) m.gw_block_sums.assign(sum_width * blocks, 0.0);
  double* const parts = m.gw_block_sums.data();
  double* const head = m.elevgw.data();
  double* const rate = m.gw_recharge_inc.data();
  double* const well = m.gw_well_rate.data();
  double* const exchanged = m.gw_exchange_cum.data();
  double* const exfiltrated = m.exfil_cum.data();
  double* const unsat = m.gw_unsat_exchange.data();
  double* const source_head = m.gw_head_source.data();
  auto consumed = [n](bool on, std::vector<double>& v) { return on && covers_cells(v, n) ? v.data() : nullptr; };
  double* const chan = consumed(m.chan_explicit_on != 0, m.gw_chan_exchange);
  double* const lake = consumed(m.lakes_on != 0 && m.lake_gw_on == 1, m.lake_source);
  double* const tile = consumed(m.superlink_tiles_on != 0, m.vol_tile_grid);
  const double* const static_flux = m.wells_from_table ? nullptr : m.gw_static_flux.data();
  const double* const bottom = m.bottom_elev.data();
  const double* const dx = m.gw_cell_dx.data();
  const double* const dy = m.gw_cell_dy.data();
  const double* const storage = m.gw_storage_coeff.data();
  const int* const bound = m.gwbound.data();
  double* const solved_area = m.gw_solved_area.data();
  const double leakage = m.gw_leakage_rate / 100.0 / 3600.0;
  double booked[2] = {0.0, 0.0};  // pumped and leaked volumes, m3
  block_loop(n, parts, 2, booked, [=](int lo, int hi, double* part) {
    double pumped = 0.0;
    double leaked = 0.0;
    for (int i = lo; i <= hi; ++i) {
      const double area = dx[i] * dy[i];
      solved_area[i] = held(bound[i]) ? 0.0 : area;
      if (held(bound[i])) continue;
      source_head[i] = head[i];
      const double b = head[i] - bottom[i];
      double leak = leakage;
      if (b < no_pump_thickness)
        leak = 0.0;
      else if (b < leak * dt)
        leak = b / dt;
      if (static_flux != nullptr) well[i] = static_flux[i];
      if (b < no_pump_thickness && well[i] > 0.0) well[i] = 0.0;
      double r = well[i] - exchanged[i] / 100.0 / dt + leak - unsat[i] / 100.0 / dt + exfiltrated[i] / dt;
      exchanged[i] = 0.0;
      exfiltrated[i] = 0.0;
      if (!richards) unsat[i] = 0.0;
      if (chan != nullptr) {
        r += chan[i] / (dt * area);
        chan[i] = 0.0;
      }
      if (lake != nullptr) {
        r += lake[i] / (dt * area);
        lake[i] = 0.0;
      }
      if (tile != nullptr) {
        r += tile[i] / (dt * area);
        tile[i] = 0.0;
      }
      // A loss may lower the head to 1 mm above the bottom, no further.
      double kept = 1.0;
      if (r > 0.0) {
        if (b < min_thickness) {
          kept = 0.0;
          r = 0.0;
        } else if (r * dt > storage[i] * (b - min_thickness)) {
          const double limit = storage[i] * (b - min_thickness) / dt;
          kept = limit / r;
          r = limit;
        }
      }
      rate[i] = r;
      pumped += well[i] * kept * dt * area;
      leaked += leak * kept * dt * area;
    }
    part[0] = pumped;
    part[1] = leaked;
    return 0;
  });
  m.gw_pumping += booked[0];
  m.gw_leakage += booked[1];

  double* const start = m.gw_head_start.data();
  double* const tx = m.gw_trans_x.data();
  double* const ty = m.gw_trans_y.data();
  const double* const cond = m.gw_hyd_cond.data();
  double* const c_above = m.gw_coef_above.data();
  double* const c_below = m.gw_coef_below.data();
  double* const c_left = m.gw_coef_left.data();
  double* const c_right = m.gw_coef_right.data();
  double* const c_diag = m.gw_coef_diag.data();
  double* const rhs = m.gw_rhs.data();
  const int* const right_of = m.rightcon.data();
  const int* const left_of = m.leftcon.data();
  const int* const above_of = m.abovecon.data();
  const int* const below_of = m.belowcon.data();
  double* const flux = m.gw_flux.data();
  const gw_line_system system = line_system_of(m);

  // Under the buckets or the Richards columns the storage coefficient
  // changes with depth (the zone's or the nodes' saturated moisture, 1 above
  // the ground). From the second pass on, a cell's store is the water it has
  // gained at the last pass's head plus the change from that head at the
  // slope of its water there; the passes go on until the water each cell's
  // store took equals what it holds at the head it was solved for, so the
  // books close where the table crosses the ground or the zone's bottom.
  const bool follows = richards || m.soil_moist_acct != 0;
  const model* const whole = &m;
  double* const coeff = m.gw_storage_coeff.data();
  double* const stored = m.gw_stored_water.data();
  const double* const prev = m.gw_head_prev1.data();
  double result = 0.0;
  double elapsed = 0.0;
  double delta = dt;
  for (int substep = 1; elapsed < dt; ++substep) {
    for (int i = 1; i <= n; ++i) {
      if (std::isnan(head[i])) {
        raise_own_message(format_text("elevgw NaN in main()- point 7, grid cell %d\n", i));
        return result;
      }
    }
    // 3. The sub-step.
    const double left = dt - elapsed;
    delta = std::min(delta, left);
    if (richards) delta = richards_substep(m, delta);
    const bool last = !(delta < left);
    if (last) delta = left;
    std::copy_n(m.elevgw.begin(), n + 1, m.gw_head_start.begin());
    std::copy_n(m.elevgw.begin(), n + 1, m.gw_head_prev1.begin());
    std::fill_n(m.gw_stored_water.begin(), n + 1, 0.0);

    // 4. Picard passes on the transmissivity (and the storage coefficient).
    const double step = delta;
    for (int count = 2;; ++count) {
      if (count >= picard_stop_count) {
        raise_own_message("Error: Non-convergence in the groundwater after 1000 tries.\n");
        return result;
      }
      if (count >= picard_warn_count) print_console("GW IS NOT CONVERGING \n");
      // A table that keeps hopping across a kink of its coefficient keeps
      // the last one after tangent_passes passes, and the passes settle.
      const bool tangent = follows && count < tangent_passes;
      const bool moving = tangent && count > 2;
      block_loop(n, nullptr, 0, nullptr, [=](int lo, int hi, double*) {
        for (int i = lo; i <= hi; ++i) {
          const double b = std::max(head[i] - bottom[i], min_thickness);
          tx[i] = b * cond[i];
          ty[i] = b * cond[i];
          if (moving && !held(bound[i])) {
            const double h = head[i];
            const double s = (aquifer_cell_water(*whole, i, h + tangent_step) -
                              aquifer_cell_water(*whole, i, h - tangent_step)) /
                             (2.0 * tangent_step);
            if (s > 0.0) coeff[i] = s;
          }
          head[i] = start[i];
        }
        return 0;
      });
      block_loop(n, nullptr, 0, nullptr, [=](int lo, int hi, double*) {
        for (int i = lo; i <= hi; ++i) {
          if (held(bound[i])) {
            c_above[i] = c_below[i] = c_left[i] = c_right[i] = 0.0;
            c_diag[i] = 1.0;
            rhs[i] = head[i];
            continue;
          }
          const int r = right_of[i];
          const int l = left_of[i];
          const int a = above_of[i];
          const int w = below_of[i];
          c_right[i] = r > 0 ? conductance(tx[i], tx[r], dx[i], dx[r]) : 0.0;
          c_left[i] = l > 0 ? conductance(tx[i], tx[l], dx[i], dx[l]) : 0.0;
          c_above[i] = a > 0 ? conductance(ty[i], ty[a], dy[i], dy[a]) : 0.0;
          c_below[i] = w > 0 ? conductance(ty[i], ty[w], dy[i], dy[w]) : 0.0;
          const double s = storage[i] / step;
          c_diag[i] = -(c_right[i] + c_left[i] + c_above[i] + c_below[i] + s);
          // Stored water: stored + S (h - hprev), S the coefficient at hprev
          // (without a soil scheme stored is 0 and hprev the start).
          rhs[i] = tangent ? rate[i] - s * prev[i] + stored[i] / step : rate[i] - s * head[i];
        }
        return 0;
      });
      const int sweeps = gw_line_sor(system, m.gw_relax_coeff, m.gw_lsor_con, m.gw_sweep_flag, m.gw_lsor_dir);
      if (sweeps < 0) {
        raise_own_message(format_text(
            "Error: the groundwater line sweeps did not converge within %d sweeps in sub-step %d (%.1f s to %.1f s of "
            "the %.1f s interval, Picard pass %d); check GW_RELAX_COEFF and GW_LSOR_CON.\n",
            gw_sor_max_sweeps, substep, elapsed, elapsed + step, dt, count - 1));
        return result;
      }
      // The largest head change against the last pass and, with a soil
      // scheme, the largest gap between the water a cell's store took and
      // what the cell holds at its new head (which the next pass starts
      // from).
      block_loop(n, parts, 2, nullptr, [=](int lo, int hi, double* part) {
        double largest = 0.0;
        double gap = 0.0;
        for (int i = lo; i <= hi; ++i) {
          keep_larger(largest, std::fabs(head[i] - prev[i]));
          if (!follows || held(bound[i])) continue;
          const double took = stored[i] + storage[i] * (head[i] - prev[i]);
          const double holds = aquifer_cell_water(*whole, i, head[i]) - aquifer_cell_water(*whole, i, start[i]);
          if (tangent) keep_larger(gap, std::fabs(holds - took));
          stored[i] = holds;
        }
        part[0] = largest;
        part[1] = gap;
        return 0;
      });
      double change = 0.0;
      double unbooked = 0.0;
      for (std::size_t b = 0; b < blocks; ++b) {
        keep_larger(change, parts[sum_width * b]);
        keep_larger(unbooked, parts[sum_width * b + 1]);
      }
      std::copy_n(m.elevgw.begin(), n + 1, m.gw_head_prev1.begin());
      if (!(change > picard_tolerance) && !(unbooked > stored_tolerance)) break;
    }

    // 7. What crossed the faces of the held cells, with the conductances of
    // the solve (so the aquifer's books close), + into the aquifer.
    double crossed = 0.0;
    block_loop(n, parts, 1, &crossed, [=](int lo, int hi, double* part) {
      double sum = 0.0;
      for (int i = lo; i <= hi; ++i) {
        if (!held(bound[i])) continue;
        double v = 0.0;
        const int r = right_of[i];
        const int l = left_of[i];
        const int a = above_of[i];
        const int w = below_of[i];
        if (r > 0 && !held(bound[r])) v += c_left[r] * (head[i] - head[r]) * dx[r] * dy[r];
        if (l > 0 && !held(bound[l])) v += c_right[l] * (head[i] - head[l]) * dx[l] * dy[l];
        if (a > 0 && !held(bound[a])) v += c_below[a] * (head[i] - head[a]) * dx[a] * dy[a];
        if (w > 0 && !held(bound[w])) v += c_above[w] * (head[i] - head[w]) * dx[w] * dy[w];
        v *= step;
        flux[i] += v;
        sum += v;
      }
      part[0] = sum;
      return 0;
    });
    m.gw_head_bdy_flux += crossed;

    // 5. The head floor; the sources as applied over the sub-step and the
    // water the floor made.
    double applied[2] = {0.0, 0.0};
    block_loop(n, parts, 2, applied, [=](int lo, int hi, double* part) {
      double given = 0.0;
      double made = 0.0;
      for (int i = lo; i <= hi; ++i) {
        const bool solved = !held(bound[i]);
        if (solved) given -= rate[i] * step * dx[i] * dy[i];
        const double floor = bottom[i] + min_thickness;
        if (head[i] < floor) {
          if (solved) made += storage[i] * (floor - head[i]) * dx[i] * dy[i];
          head[i] = floor;
          if (rate[i] > 0.0) rate[i] = 0.0;
        }
      }
      part[0] = given;
      part[1] = made;
      return 0;
    });
    result += applied[0] + applied[1];
    elapsed = last ? dt : elapsed + delta;

    // 6. The soil columns on the new water table; what their re-layout frees
    // or binds feeds the aquifer over the rest of the interval. After the
    // last sub-step it stays in gw_unsat_exchange, which the next call's
    // source term gives to the aquifer.
    if (richards) {
      const double rest = dt - elapsed;
      for (int i = 1; i <= n; ++i) {
        if (!gw_soil_column_relayout(m, i)) return result;
        const double water = unsat[i];  // cm
        m.gw_relayout_water += water;
        if (!(rest > 0.0)) continue;
        if (!held(bound[i])) rate[i] -= water / 100.0 / rest;
        unsat[i] = 0.0;
      }
    }
  }
  return result;
}
