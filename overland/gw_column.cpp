#include "overland/gw_column.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "core/errors.h"
#include "core/text_format.h"
#include "overland/soil_water.h"
#include "run/model.h"

namespace {

// A remainder below this fraction of a full node is never a node of its own.
constexpr double sliver_fraction = 1e-4;
// Rounding allowance when a depth falls on a node boundary.
constexpr double boundary_slack = 1e-9;

// The node layout of one cell's column: the last node of soil layers 1 to 3,
// their node thicknesses, the depth of their bottoms (cm below the ground)
// and the node thickness of the aquifer below them.
struct column_layers {
  int last[4] = {0, 0, 0, 0};
  double spacing[5] = {0.0, 0.0, 0.0, 0.0, 0.0};  // [4]: below the soil layers
  double bottom[4] = {0.0, 0.0, 0.0, 0.0};

  column_layers(const model& m, std::size_t i) {
    const soil_type_record& t = m.soil_type_params[static_cast<std::size_t>(m.soiltype[i])];
    last[1] = m.num1[i];
    last[2] = m.num2[i];
    last[3] = m.num3[i];
    for (std::size_t l = 1; l <= 3; ++l) spacing[l] = t.node_spacing[l];
    spacing[4] = m.aquifer_delta_z > 0.0 ? m.aquifer_delta_z * 100.0 : spacing[3];
    for (int l = 1; l <= 3; ++l) bottom[l] = bottom[l - 1] + (last[l] - last[l - 1]) * spacing[l];
  }

  // Node thickness of node j by the layer it belongs to.
  double node_thickness(int j) const {
    for (int l = 1; l <= 3; ++l)
      if (j <= last[l]) return spacing[l];
    return spacing[4];
  }

  // The layer whose depth range holds `depth` (cm): 1 to 3, or 4 below them.
  int holding(double depth) const {
    for (int l = 1; l <= 3; ++l)
      if (depth < bottom[l]) return l;
    return 4;
  }
  // Nodes above the holding layer and the depth of its top.
  int fixed_nodes(int layer) const { return last[layer - 1]; }
  double top(int layer) const { return bottom[layer - 1]; }
};

// The largest node index the column arrays and both work vectors hold.
int node_limit(const model& m) {
  int limit = std::min({m.richards_node_count, m.PHEAD.cols(), m.THETA.cols(), m.DZ.cols(), m.THETAS.cols(),
                        m.THETAR.cols()});
  limit = std::min(limit, static_cast<int>(m.PHEADOLD.size()) - 1);
  limit = std::min(limit, static_cast<int>(m.gw_theta_old.size()) - 1);
  return limit;
}

// Stops the run: the column of `cell` cannot be laid on its water table.
bool column_refused(const model& m, int cell, const std::string& why) {
  const int row = cell <= m.cell_row.count() ? m.cell_row[cell] : 0;
  const int col = cell <= m.cell_col.count() ? m.cell_col[cell] : 0;
  raise_own_message(format_text("Error: the soil column of grid cell %d (row %d, column %d) cannot be laid on its "
                                "water table: %s.\n",
                                cell, row, col, why.c_str()));
  return false;
}

bool column_too_long(const model& m, int cell, double table, int limit) {
  return column_refused(m, cell,
                        format_text("at %.4f m it would need more than the %d nodes its arrays hold", table, limit));
}

// Water held by nodes 1 .. count - 1 (cm).
double column_water(const double* theta, const double* dz, int count) {
  double w = 0.0;
  for (int j = 1; j <= count - 1; ++j) w += theta[j] * dz[j];
  return w;
}

}  // namespace

bool gw_soil_column_relayout(model& m, int cell) {
  const auto i = static_cast<std::size_t>(cell);
  m.gw_unsat_exchange[i] = 0.0;
  if (m.gwbound[i] == 2 || m.gwbound[i] == 5) return true;

  const int option = m.richards_c_option_mode;
  const double ground = m.elev[i];
  const double table = m.elevgw[i];
  const int limit = node_limit(m);
  const int n_old = m.numcells[i];
  if (!std::isfinite(table)) return column_refused(m, cell, "the water table is not a number");
  if (n_old < 1 || n_old > limit)
    return column_refused(m, cell, format_text("it has %d nodes; its arrays hold 1 to %d", n_old, limit));

  double* dz = m.DZ[cell];
  double* theta = m.THETA[cell];
  double* head = m.PHEAD[cell];
  const double* theta_s = m.THETAS[cell];
  const double* theta_r = m.THETAR[cell];
  double* dz_old = m.PHEADOLD.data();
  double* theta_old = m.gw_theta_old.data();

  for (int j = 0; j <= n_old; ++j) {
    dz_old[j] = dz[j];
    theta_old[j] = theta[j];
  }
  const double water_old = column_water(theta_old, dz_old, n_old);
  const column_layers layers(m, i);

  // The column ends at the water table, or at the aquifer bottom when the
  // table lies below it.
  const double end = std::max(table, m.bottom_elev[i]);
  const double depth = (ground - end) * 100.0;  // cm

  // The new layout, counted before anything is written.
  const int layer = layers.holding(std::max(depth, 0.0));
  const double spacing = layers.spacing[layer];
  const double rest = depth - layers.top(layer);
  int full = 0;
  double remainder = 0.0;
  if (rest > 0.0) {
    const double q = rest / spacing;
    if (!(q < limit)) return column_too_long(m, cell, table, limit);
    full = static_cast<int>(std::floor(q + boundary_slack));
    remainder = rest - full * spacing;
    if (remainder < boundary_slack * spacing) remainder = 0.0;
  }
  int last = layers.fixed_nodes(layer) + full;
  const double above = full > 0 ? spacing : (last >= 1 ? layers.node_thickness(last) : 0.0);
  // A thin remainder joins the node above it; a last node thinner than half
  // of the node above would only be a sliver of the layout.
  const bool merge = last >= 1 && (remainder < sliver_fraction * spacing || remainder < 0.5 * above);
  if (!merge) ++last;

  if (!(depth > 0.0) || (layers.fixed_nodes(layer) == 0 && full == 0)) {
    // The water table reached the ground, or node 1 would be thinner than a
    // node of the first layer: one saturated node, and the column's water
    // goes to the aquifer.
    m.numcells[i] = 1;
    dz[1] = layers.spacing[1];
    dz[0] = dz[1];
    head[1] = (table - ground) * 100.0 + dz[1] / 2.0;
    theta[1] = theta_s[1];
    m.yes_exfil[i] = 1;
    m.gw_unsat_exchange[i] = water_old;
    return true;
  }
  const int n = last + 1;
  if (n > limit) return column_too_long(m, cell, table, limit);
  m.yes_exfil[i] = 0;

  for (int j = 1; j <= last; ++j) dz[j] = j <= layers.fixed_nodes(layer) ? layers.node_thickness(j) : spacing;
  if (merge)
    dz[last] += remainder;
  else
    dz[last] = remainder;
  dz[n] = spacing;
  dz[0] = dz[1];
  double new_depth = 0.0;
  for (int j = 1; j <= last; ++j) new_depth += dz[j];

  // Moisture carry-over. With at least as many nodes as before, the old
  // bottom node is stretched (or squeezed) to the new water table keeping
  // its water; with fewer, the water below the new table leaves the column.
  double old_depth = 0.0;
  for (int k = 1; k <= n_old - 1; ++k) old_depth += dz_old[k];
  const int bottom_old = n_old - 1;
  const double bottom_old_top = bottom_old >= 1 ? old_depth - dz_old[bottom_old] : 0.0;
  const bool stretch = n >= n_old && bottom_old >= 1 && new_depth > bottom_old_top;
  auto old_theta = [&](int k) {
    return stretch && k == bottom_old ? theta_old[k] * dz_old[k] / (new_depth - bottom_old_top) : theta_old[k];
  };
  auto old_bottom = [&](int k, double top) { return stretch && k == bottom_old ? new_depth : top + dz_old[k]; };

  // Nodes that keep their place and water keep their head too.
  int kept = 0;
  double top = 0.0;
  while (kept + 1 <= last && kept + 1 <= bottom_old && dz[kept + 1] == dz_old[kept + 1] &&
         !(stretch && kept + 1 == bottom_old)) {
    ++kept;
    top += dz[kept];
  }
  int k = kept + 1;
  double k_top = top;
  for (int j = kept + 1; j <= last; ++j) {
    const double a = top;
    const double b = top + dz[j];
    double water = 0.0;
    while (k <= bottom_old) {
      const double k_bottom = old_bottom(k, k_top);
      const double overlap = std::min(b, k_bottom) - std::max(a, k_top);
      if (overlap > 0.0) water += old_theta(k) * overlap;
      if (k_bottom > b) break;
      k_top = k_bottom;
      ++k;
    }
    theta[j] = water / dz[j];
    top = b;
  }

  // The boundary node under the column.
  const double boundary_head = (table - end) * 100.0 + dz[n] / 2.0;
  head[n] = boundary_head;
  theta[n] = theta_s[n];

  // Saturation clamp: the saturated nodes above the table hold no more than
  // their pores, and their heads are hydrostatic from the top of the run.
  int run_top = last + 1;
  while (run_top - 1 >= 1 && theta[run_top - 1] >= theta_s[run_top - 1]) {
    --run_top;
    theta[run_top] = theta_s[run_top];
  }
  if (run_top <= last) {
    double h = dz[last] / 2.0;
    for (int j = run_top; j <= last - 1; ++j) h += dz[j];
    head[last] = h;
    for (int j = last - 1; j >= run_top; --j) head[j] = head[j + 1] - (dz[j] + dz[j + 1]) / 2.0;
  }

  // Heads of the other re-laid nodes, from the bottom up. A node left dry
  // (at or below residual, or, where the table fell past nodes, below 3/4 of
  // saturation) takes at least the hydrostatic head over the node below it,
  // and the moisture of that head.
  const bool fell_past_nodes = n > n_old;
  for (int j = run_top - 1; j >= kept + 1; --j) {
    const double below = j + 1 == n ? boundary_head : head[j + 1];
    const double hydrostatic = below - (dz[j] + dz[j + 1]) / 2.0;
    if (theta[j] >= theta_s[j]) {  // saturated above a drier node
      theta[j] = theta_s[j];
      head[j] = dz[j] / 2.0;
      continue;
    }
    const bool dry = theta[j] <= theta_r[j] || (fell_past_nodes && theta[j] < 0.75 * theta_s[j]);
    head[j] = hydrostatic;  // kept when the moisture gives no head
    soil_head_from_theta(m.PHEAD, m.THETA, m.THETAS, m.THETAR, m.thehac, m.ALPHA, m.BETA, m.LAM, m.BP, cell, j,
                         option);
    if (dry) {
      head[j] = std::max(head[j], hydrostatic);
      soil_theta_from_head(m.PHEAD, m.THETA, m.THETAS, m.THETAR, m.thehac, m.ALPHA, m.BETA, m.LAM, m.BP, m.BChc,
                           cell, j, option);
    }
  }
  // Kept nodes above the saturated run hold no more than their pores either.
  for (int j = 1; j <= std::min(kept, run_top - 1); ++j) theta[j] = std::min(theta[j], theta_s[j]);

  m.numcells[i] = n;
  m.gw_unsat_exchange[i] = water_old - column_water(theta, dz, n);
  return true;
}

double column_saturated_water(const model& m, int cell, double lo, double hi, double below) {
  const auto i = static_cast<std::size_t>(cell);
  if (!(hi > lo) || cell < 1 || cell > m.THETAS.rows() || i >= m.soiltype.size() || i >= m.num3.size() ||
      m.soiltype[i] < 0 || static_cast<std::size_t>(m.soiltype[i]) >= m.soil_type_params.size())
    return hi > lo ? (hi - lo) * below : 0.0;
  const column_layers layers(m, i);
  const double ground = m.elev[i];
  const double* ts = m.THETAS[cell];
  const int nodes = std::min(m.THETAS.cols(), m.richards_node_count);
  double sum = 0.0;
  double top = ground;  // of node j, m
  for (int j = 1; j <= nodes && top > lo; ++j) {
    const double bottom = top - layers.node_thickness(j) / 100.0;
    const double a = std::max(bottom, lo);
    const double b = std::min(top, hi);
    if (b > a) sum += (b - a) * (ts[j] > 0.0 ? ts[j] : below);
    if (!(bottom < top)) break;  // a node of no thickness ends the layout
    top = bottom;
  }
  // Below the last node (or a layout that ended early).
  if (top > lo) sum += (std::min(top, hi) - lo) * below;
  return sum;
}
