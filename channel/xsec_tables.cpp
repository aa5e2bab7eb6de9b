// Break-point cross-section tables: the property rows (area, top width,
// wetted perimeter, conveyance) of surveyed sections, their numbering over
// the nodes of a link, the tables of the nodes between two surveyed
// sections, and the per-node pair lists of erodible links.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "channel/ex_section.h"
#include "channel/section_views.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "run/model.h"

namespace {

constexpr int most_rows = 30000;
constexpr double least_spacing = 0.0001;
constexpr double most_spacing = 1.0;
constexpr int most_spans = 49;

void print_out(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Who builds a table: the reader warns about equal neighbours and sets its
// jagged-section message apart by two empty lines.
enum class builder { reader, bed_update };

// The points of a section, x[1..n] stations and y[1..n] elevations.
struct point_list {
  const double* x = nullptr;
  const double* y = nullptr;
  int n = 0;
};

struct row_values {
  double area = 0.0;
  double width = 0.0;
  double perimeter = 0.0;
};

// Station where level L crosses the ground between points i-1 and i; at the
// station of point i where both lie at the same elevation.
double crossing(const point_list& p, int i, double L) {
  const double y0 = p.y[i - 1];
  const double y1 = p.y[i];
  if (y1 == y0) return p.x[i];
  return p.x[i - 1] + (p.x[i] - p.x[i - 1]) * (L - y0) / (y1 - y0);
}

void equal_neighbours(int link) {
  print_out(format_text("Error in your channel (%d). Each Z values must be different from it's neighbor\n", link));
  pause_for_key();
}

// Adds the span from station xl (start index s) to xr (end index e) under
// level L. A piece whose point lies above the level (a span between two
// neighbouring points) adds nothing.
void add_span(const point_list& p, int s, int e, double xl, double xr, double L, row_values& r) {
  const auto piece = [&](double width, double depth) {
    if (depth < 0.0) return;
    r.area += width * depth / 2.0;
    r.perimeter += std::sqrt(depth * depth + width * width);
  };
  r.width += xr - xl;
  piece(p.x[s + 1] - xl, L - p.y[s + 1]);
  for (int q = s + 2; q <= e - 1; ++q) {
    const double dx = p.x[q] - p.x[q - 1];
    const double dy = p.y[q] - p.y[q - 1];
    r.area += ((L - p.y[q]) + (L - p.y[q - 1])) * dx / 2.0;
    r.perimeter += std::sqrt(dy * dy + dx * dx);
  }
  piece(xr - p.x[e - 1], L - p.y[e - 1]);
}

// The wetted part of the section below level L, span by span; false when a
// 50th span would open.
bool row_at(const point_list& p, double L, int link, builder who, row_values& r) {
  r = row_values{};
  if (p.n < 2) return true;
  int spans = 0;
  bool open = false;
  int opened = 1;  // point at which the open span opened
  int start = 1;
  double left = 0.0;
  if (L >= p.y[1]) {
    open = true;
    spans = 1;
    left = p.x[1];
  }
  for (int i = 2; i <= p.n; ++i) {
    if (!open) {
      if (p.y[i] > L) continue;
      if (spans == most_spans) return false;
      ++spans;
      open = true;
      opened = i;
      start = i - 1;
      if (p.y[i] == p.y[i - 1] && who == builder::reader) equal_neighbours(link);
      left = crossing(p, i, L);
    } else if (p.y[i] >= L && i != opened) {
      add_span(p, start, i, left, crossing(p, i, L), L, r);
      open = false;
    }
  }
  if (open) add_span(p, start, p.n, left, p.x[p.n], L, r);
  return true;
}

void jagged_section(int link, builder who) {
  std::string text = who == builder::reader ? "\n\n" : "";
  text += "There is a serious problem with a channel cross-section in\n";
  text += format_text("link %d.  The cross-section interpolation routine has found\n", link);
  text += "that this cross-section is very jagged, with over 50 'islands'\n";
  text += "for certain depths.  Calculating cross-section properties in\n";
  text += "this case is very dubious.  Check your cross section, smooth\n";
  text += "it if necessary and try again.\n";
  raise_own_message(text);
}

// Lowest and highest elevation of the points (0 and 0 without points).
std::pair<double, double> elevation_range(const point_list& p) {
  if (p.n < 1) return {0.0, 0.0};
  const auto [low, high] = std::minmax_element(p.y + 1, p.y + p.n + 1);
  return {*low, *high};
}

// K - K of the row below over A - A of that row (row 0 holds nothing).
double conveyance_per_area(const model& m, int t, int lower, int upper) {
  const double k0 = lower > 0 ? m.xk[lower][t] : 0.0;
  const double a0 = lower > 0 ? m.xarea[lower][t] : 0.0;
  const double da = m.xarea[upper][t] - a0;
  return da != 0.0 ? (m.xk[upper][t] - k0) / da : 0.0;
}

// The first moment of area and dK/dA of the rows of table t.
void mesh_rows(model& m, int t, int rows, double ymin, double D) {
  m.xi1[1][t] = D * D * m.xtw[1][t] / 2.0;
  double moment = 0.0;  // sum over u < j of width(u) D (level(j) - level(u))
  double widths = 0.0;
  for (int j = 2; j <= rows; ++j) {
    widths += m.xtw[j - 1][t];
    moment += D * ((ymin + j * D) - (ymin + (j - 1) * D)) * widths;
    m.xi1[j][t] = moment;
  }
  for (int j = 1; j <= rows; ++j) {
    double v = 0.0;
    if (rows == 1) v = conveyance_per_area(m, t, 0, 1);
    else if (j == 1) v = conveyance_per_area(m, t, 1, 2);
    else if (j == rows) v = conveyance_per_area(m, t, rows - 1, rows);
    else v = (conveyance_per_area(m, t, j - 1, j) + conveyance_per_area(m, t, j, j + 1)) / 2.0;
    m.xdkda[j][t] = v;
  }
}

// Rows 1..numhts of table t, at spacing ht_spc above the lowest point;
// false after a stop.
bool fill_table(model& m, int t, const point_list& p, double ymin, double inv_n, int link, builder who) {
  const int rows = m.numhts[t];
  const double D = m.ht_spc[t];
  row_values r;
  for (int j = 1; j <= rows; ++j) {
    if (!row_at(p, ymin + j * D, link, who, r)) {
      jagged_section(link, who);
      return false;
    }
    m.xarea[j][t] = r.area;
    m.xtw[j][t] = r.width;
    m.xp[j][t] = r.perimeter;
    m.xk[j][t] = r.perimeter > 0.0 ? std::pow(r.area / r.perimeter, 2.0 / 3.0) * r.area * inv_n : 0.0;
  }
  if (m.chan_mesh_on) mesh_rows(m, t, rows, ymin, D);
  return true;
}

// The table columns the run keeps: the mesh columns only with the mesh.
// Held in place, since a bed update rebuilds tables inside the time loop.
struct table_columns {
  explicit table_columns(model& m)
      : all{&m.xarea, &m.xtw, &m.xk, &m.xp, &m.xi1, &m.xdkda}, count(m.chan_mesh_on ? 6 : 4) {}
  block_2d<double>* const* begin() const { return all.data(); }
  block_2d<double>* const* end() const { return all.data() + count; }
  std::array<block_2d<double>*, 6> all;
  std::size_t count;
};

// Highest table number and highest row count the table arrays hold.
std::pair<int, int> table_capacity(model& m) {
  int cols = std::min({static_cast<int>(m.numpairs.size()), static_cast<int>(m.numhts.size()),
                       static_cast<int>(m.ht_spc.size())}) - 1;
  int rows = INT_MAX;
  for (const block_2d<double>* a : table_columns(m)) {
    cols = std::min(cols, a->empty() ? 0 : a->cols());
    rows = std::min(rows, a->empty() ? 0 : a->rows());
  }
  return {cols, rows};
}

bool misfit(int link) {
  raise_own_message(
      format_text("Error: the break-point cross-sections of link %d do not fit the channel arrays.\n", link));
  return false;
}

bool holds_pairs(const block_3d<double>& a, int bp, int nodes, int pairs) {
  return !a.empty() && bp >= 1 && bp <= a.planes() && nodes <= a.rows() && pairs <= a.cols();
}

// The pair list of node q of erodible link bp.
point_list node_pairs(const model& m, int bp, int q, int pairs) {
  return {m.xbp_lnn[bp][q], m.ybp_lnn[bp][q], pairs};
}

// The link's cards against the node and table arrays.
bool link_fits(model& m, const bp_link_sections& k, int filled, int tables) {
  const int link = k.link;
  if (link < 1 || link > m.table_num.cols() || k.nx1 < 1 || k.nx1 > m.table_num.rows()) return false;
  if (k.sections < 1 || k.sections > 2) return false;
  for (const std::size_t size : {k.section_node.size(), k.section_npairs.size(), k.section_num_interp.size()})
    if (static_cast<int>(size) <= k.sections) return false;
  for (int s = 1; s <= k.sections; ++s) {
    if (k.section_node[s] < 1 || k.section_node[s] > k.nx1) return false;
    if (k.stations.empty() || k.elevations.empty() || k.section_npairs[s] > k.stations.rows() ||
        k.section_npairs[s] > k.elevations.rows() || k.sections > k.stations.cols() ||
        k.sections > k.elevations.cols())
      return false;
  }
  if (k.sections == 2 &&
      !(k.first_node == k.section_node[1] && k.last_node == k.section_node[2] && k.first_node < k.last_node))
    return false;
  if (filled < 0 || filled + tables > table_capacity(m).first) return false;
  if ((k.link_type & link_erodible) != 0) {
    const int bp = link < static_cast<int>(m.bplink.size()) ? m.bplink[link] : 0;
    const int pairs = k.section_npairs[1];
    if (!holds_pairs(m.xbp_lnn, bp, k.nx1, pairs) || !holds_pairs(m.ybp_lnn, bp, k.nx1, pairs)) return false;
  }
  return true;
}

// Linear in node position: va at node f, vb at node l, the value at node n.
double between(double va, double vb, int n, int f, int l) {
  return vb + (va - vb) * static_cast<double>(n - l) / static_cast<double>(f - l);
}

// Numbers the tables of the link's nodes after the `filled` already built
// and gives each its pair and row counts; returns the tables taken.
int number_tables(model& m, const bp_link_sections& k, int filled) {
  const int link = k.link;
  int pairs = k.section_npairs[1];
  int rows = k.section_num_interp[1];
  int count = 1;
  if ((k.link_type & link_erodible) != 0) {
    count = k.nx1;
    for (int n = 1; n <= k.nx1; ++n) m.table_num[n][link] = filled + n;
  } else if (k.sections == 1) {
    for (int n = 1; n <= k.nx1; ++n) m.table_num[n][link] = filled + 1;
  } else {
    const int f = k.first_node;
    const int l = k.last_node;
    const int p1 = k.section_npairs[1];
    const int p2 = k.section_npairs[2];
    if (p1 != p2) {
      print_out(format_text("\n\nWARNING!!!! When using two break-point cross-sections the number of pairs \n"
                            "            must be equal, which they are not for link %d.\n\n",
                            link));
      if (p2 > p1) {
        print_out(format_text("  ---> Disregarding the last %d pairs of the second cross-section. <---\n\n", p2 - p1));
      } else {
        print_out(format_text("  ---> Disregarding the last %d pairs of the first cross-section. <---\n\n", p1 - p2));
      }
    }
    const int r1 = k.section_num_interp[1];
    const int r2 = k.section_num_interp[2];
    if (r1 != r2) {
      print_out(format_text("\nUsing the greater of the two number of interpolation points \n"
                            "for both cross-section in link %d.\n",
                            link));
    }
    pairs = std::min(p1, p2);
    rows = std::max(r1, r2);
    count = l - f + 1;
    for (int n = 1; n <= k.nx1; ++n) m.table_num[n][link] = filled + std::clamp(n - f + 1, 1, count);
  }
  for (int t = filled + 1; t <= filled + count; ++t) {
    m.numpairs[t] = pairs;
    m.numhts[t] = rows;
  }
  return count;
}

// The checks of a table's row count and of its spacing (section s).
bool rows_valid(int rows, int s, int link) {
  if (rows >= 1 && rows <= most_rows) return true;
  raise_own_message(format_text(
      "\n\nError: The number of interpolation points [%d] for table %d in link %d is invalid. (Range is 1-30000.) \n",
      rows, s, link));
  return false;
}
bool spacing_valid(double D, int rows, int s, int link) {
  if (D >= least_spacing && D <= most_spacing) return true;
  raise_own_message(format_text("\n\nError: The interpolation distance [%6.5lf] produced by the number of "
                                "interpolation points [%d]\nfor table %d in link %d is invalid. (Range is 0.0001 to "
                                "1.0)\n",
                                D, rows, s, link));
  return false;
}

// Table of node m between the given sections at nodes f and l.
void interpolate_table(model& m, int link, int node, int f, int l) {
  const int ta = m.table_num[f][link];
  const int tb = m.table_num[l][link];
  const int t = m.table_num[node][link];
  const int rows = m.numhts[t];
  const double Da = m.ht_spc[ta];
  const double Db = m.ht_spc[tb];
  const double D = (node - f) * (Db - Da) / (l - f) + Da;
  m.ht_spc[t] = D;
  for (block_2d<double>* c : table_columns(m)) {
    block_2d<double>& v = *c;
    for (int r = 1; r <= rows; ++r) {
      const double h = r * D;
      const double va = value_at([&](int j) { return v[j][ta]; }, row_position_of(h, Da, rows));
      const double vb = value_at([&](int j) { return v[j][tb]; }, row_position_of(h, Db, rows));
      v[r][t] = between(va, vb, node, f, l);
    }
  }
}

// Resamples section s to `pairs` equally spaced stations into the pair list
// of node q.
void resample_section(model& m, const bp_link_sections& k, int s, int bp, int q, int pairs) {
  const int n = k.section_npairs[s];
  const auto x = [&](int i) { return k.stations[i][s]; };
  const auto y = [&](int i) { return k.elevations[i][s]; };
  double xmin = x(1);
  double xmax = x(1);
  for (int i = 2; i <= n; ++i) {
    xmin = std::min(xmin, x(i));
    xmax = std::max(xmax, x(i));
  }
  double* xs = m.xbp_lnn[bp][q];
  double* ys = m.ybp_lnn[bp][q];
  for (int p = 1; p <= pairs; ++p) {
    const double at = xmin + (p - 1) * (xmax - xmin) / (pairs - 1);
    int i = 1;
    while (i <= n && x(i) < at) ++i;
    double elevation = y(n);
    if (p == 1 || (p < pairs && i == 1)) elevation = y(std::min(i, n));
    else if (p < pairs && i <= n) elevation = y(i - 1) + (y(i) - y(i - 1)) * (at - x(i - 1)) / (x(i) - x(i - 1));
    xs[p] = at;
    ys[p] = elevation;
  }
}

// The table of one node of an erodible link from its own pair list, at the
// spacing that its elevations and row count give; false after a stop.
bool node_table(model& m, int link, int node, double inv_n) {
  const auto [capacity, most] = table_capacity(m);
  const bool placed = link >= 1 && link <= m.table_num.cols() && node >= 1 && node <= m.table_num.rows() &&
                      link < static_cast<int>(m.bplink.size());
  const int t = placed ? m.table_num[node][link] : 0;
  const int bp = placed ? m.bplink[link] : 0;
  if (t < 1 || t > capacity || m.numhts[t] < 1 || m.numhts[t] > most || m.numpairs[t] < 2 ||
      !holds_pairs(m.xbp_lnn, bp, node, m.numpairs[t]) || !holds_pairs(m.ybp_lnn, bp, node, m.numpairs[t]))
    return misfit(link);
  const point_list pts = node_pairs(m, bp, node, m.numpairs[t]);
  const auto [low, high] = elevation_range(pts);
  m.ht_spc[t] = (high - low) / m.numhts[t];
  return fill_table(m, t, pts, low, inv_n, link, builder::bed_update);
}

// The erodible link: per-node pair lists from the given sections, then
// every node's table.
void erodible_link(model& m, const bp_link_sections& k, int filled) {
  const int link = k.link;
  const int bp = m.bplink[link];
  const int t = filled + 1;
  const int pairs = m.numpairs[t];
  const int rows = m.numhts[t];
  for (int s = 1; s <= k.sections; ++s) {
    if (k.section_npairs[s] < 2) {
      raise_own_message(format_text("\n\nError: Break-point cross-section %d in link %d has %d pairs; an erodible "
                                    "link needs at least 2.\n",
                                    s, link, k.section_npairs[s]));
      return;
    }
  }
  if (!rows_valid(rows, 1, link)) return;
  if (rows > table_capacity(m).second) {
    misfit(link);
    return;
  }
  for (int s = 1; s <= k.sections; ++s) {
    const int q = k.section_node[s];
    resample_section(m, k, s, bp, q, pairs);
    const auto [low, high] = elevation_range(node_pairs(m, bp, q, pairs));
    if (!spacing_valid((high - low) / rows, rows, s, link)) return;
  }
  const int f = k.section_node[1];
  const int l = k.section_node[k.sections];
  for (int n = 1; n <= k.nx1; ++n) {
    if (n == f || n == l) continue;
    const int from = n < f ? f : (n > l ? l : 0);
    for (int p = 1; p <= pairs; ++p) {
      if (from != 0) {
        m.xbp_lnn[bp][n][p] = m.xbp_lnn[bp][from][p];
        m.ybp_lnn[bp][n][p] = m.ybp_lnn[bp][from][p];
      } else {
        m.xbp_lnn[bp][n][p] = between(m.xbp_lnn[bp][f][p], m.xbp_lnn[bp][l][p], n, f, l);
        m.ybp_lnn[bp][n][p] = between(m.ybp_lnn[bp][f][p], m.ybp_lnn[bp][l][p], n, f, l);
      }
    }
  }
  const double inv_n = 1.0 / k.mannings_n;
  for (int n = 1; n <= k.nx1; ++n)
    if (!node_table(m, link, n, inv_n)) return;
}

}  // namespace

void read_bp_xsecs(model& m, const bp_link_sections& k, int& tables_filled) {
  const int link = k.link;
  const bool erodible = (k.link_type & link_erodible) != 0;
  int tables = 1;
  if (erodible) tables = k.nx1;
  else if (k.sections == 2) tables = k.last_node - k.first_node + 1;
  if (!link_fits(m, k, tables_filled, tables)) {
    misfit(link);
    return;
  }
  const int filled = tables_filled;
  tables_filled += number_tables(m, k, filled);
  if (erodible) {
    erodible_link(m, k, filled);
    return;
  }
  const double inv_n = 1.0 / k.mannings_n;
  std::vector<double> x;
  std::vector<double> y;
  for (int s = 1; s <= k.sections; ++s) {
    const int t = m.table_num[k.section_node[s]][link];
    const int pairs = m.numpairs[t];
    x.assign(static_cast<std::size_t>(std::max(pairs, 0)) + 1, 0.0);
    y.assign(x.size(), 0.0);
    for (int p = 1; p <= pairs; ++p) {
      x[static_cast<std::size_t>(p)] = k.stations[p][s];
      y[static_cast<std::size_t>(p)] = k.elevations[p][s];
    }
    const point_list pts{x.data(), y.data(), pairs};
    const int rows = m.numhts[t];
    if (!rows_valid(rows, s, link)) return;
    const auto [low, high] = elevation_range(pts);
    const double D = (high - low) / rows;
    if (!spacing_valid(D, rows, s, link)) return;
    if (rows > table_capacity(m).second) {
      misfit(link);
      return;
    }
    m.ht_spc[t] = D;
    if (!fill_table(m, t, pts, low, inv_n, link, builder::reader)) return;
  }
  if (k.sections == 2) {
    for (int n = k.first_node + 1; n < k.last_node; ++n) interpolate_table(m, link, n, k.first_node, k.last_node);
  }
}

bool xsec_table(model& m, int link, int node) {
  if (link < 1 || link >= static_cast<int>(m.inv_mannings_n.size())) return misfit(link);
  return node_table(m, link, node, m.inv_mannings_n[link]);
}

void jagged_section_stop(int link) { jagged_section(link, builder::bed_update); }
