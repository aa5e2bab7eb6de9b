#include "overland/gw_exchange.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <vector>

#include "channel/routing_state.h"
#include "channel/section_views.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "overland/cell_sums.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

constexpr double wet_depth = 1e-16;     // a node or lake deeper than this holds water
constexpr double flowing_depth = 1e-6;  // a node deeper than this loses water through its bed
constexpr double thin_aquifer = 0.01;   // saturated thickness (m) below which the aquifer gives nothing
constexpr double tiny_value = 1e-16;    // floor of the drain conductivity and spacing, and of the drain head

template <class T>
bool has(const std::vector<T>& v, int i) {
  return i >= 1 && i < static_cast<int>(v.size());
}
template <class T>
bool has(const block_2d<T>& a, int row, int col) {
  return !a.empty() && row >= 1 && row <= a.rows() && col >= 1 && col <= a.cols();
}
template <class A, class B>
bool same_shape(const block_2d<A>& a, const block_2d<B>& b) {
  return a.rows() == b.rows() && a.cols() == b.cols();
}

// The entries of a list file (grid-stream or grid-pipe): groups 1..groups,
// group g holding counts[g] entries, stored in a table of group_dim groups of
// entry_dim entries. visit(g, e) for each in file order until it returns
// false. False when the counts do not fit the table.
template <class F>
bool for_each_listed(int groups, const std::vector<int>& counts, int group_dim, int entry_dim, F&& visit) {
  if (groups <= 0) return true;
  if (static_cast<int>(counts.size()) <= groups) return false;
  for (int g = 1; g <= groups; ++g) {
    const int entries = counts[static_cast<std::size_t>(g)];
    if (entries > 0 && (g > group_dim || entries > entry_dim)) return false;
    for (int e = 1; e <= entries; ++e)
      if (!visit(g, e)) return true;
  }
  return true;
}

// The aquifer's bottom under cell c (m). A simulated aquifer has its
// bottom map and the Richards columns set theirs under the table; a water
// table given without either (WATER_TABLE alone) is held where it is and
// has no bottom: its head is never too near one to give water, and it lies
// below every lake.
bool aquifer_has_bottom(const model& m) { return m.gw_on != 0 || m.richards_on != 0; }
double aquifer_bottom(const model& m, std::size_t c) {
  return aquifer_has_bottom(m) ? m.bottom_elev[c] : -std::numeric_limits<double>::infinity();
}

// ---------------------------------------------------------------------------
// Lake beds

// Seepage rate of every lake cell, m2/s (+ aquifer to lake). False after a
// stop (printed, code 4000 reported).
bool lake_bed_exchange(model& m) {
  const int n = m.num_cells;
  bool ok = covers_cells(m.lake_mask, n) && covers_cells(m.elev, n) && covers_cells(m.hyd_cond, n);
  if (m.water_table_on) ok = ok && covers_cells(m.elevgw, n);
  if (m.water_table_on && aquifer_has_bottom(m)) ok = ok && covers_cells(m.bottom_elev, n);
  if (m.water_table_on && m.gw_on) ok = ok && covers_cells(m.gwbound, n);
  if (!ok) {
    raise_own_message("Error: the lake-bed seepage is missing the cell arrays of the lakes or the aquifer.\n");
    return false;
  }
  for (int c = 1; c <= n; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    const int k = m.lake_mask[i];
    if (k == 0) continue;
    if (k < 1 || k > m.num_lakes || !has(m.lake_elev, k) || !has(m.Mlake, k)) {
      raise_own_message(
          format_text("Error: cell %d lies in lake %d, which is not a lake of the channel network.\n", c, k));
      return false;
    }
    // A lake without a bed thickness (no MLAKE) does not seep.
    const auto lake = static_cast<std::size_t>(k);
    if ((has(m.calc_loss, k) && m.calc_loss[lake] != 1) || !(m.Mlake[lake] > 0.0)) continue;
    const double level = m.lake_elev[lake];
    const double ground = m.elev[i];
    const double leak = m.hyd_cond[i] / (m.Mlake[lake] / 100.0) * m.grid_size;
    double& rate = m.lake_gw_rate[i];
    if (!m.water_table_on) {
      if (level - ground > wet_depth) rate = -(level - ground) * leak;
      continue;
    }
    if (m.gw_on && m.gwbound[i] != 7) continue;
    const double head = m.elevgw[i];
    const double bottom = aquifer_bottom(m, i);
    if (head > ground && head - bottom > thin_aquifer) {
      rate = (head - level) * leak;
    } else if (bottom < level && level - ground > wet_depth) {
      rate = -(level - ground) * leak;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Channel beds

// Whether node n of link l can exchange with the ground under it: lakes,
// structures and the channel links a lake has taken cannot.
bool exchanging_node(const model& m, int l, int n) {
  const int type = m.ltype[static_cast<std::size_t>(l)];
  if ((type & (link_lake | link_structure)) != 0 || captured_channel_link(type)) return false;
  return n <= m.nx[static_cast<std::size_t>(l)];
}

// One grid-stream pair as the exchange sees it.
struct bed_pair {
  int link = 0, node = 0, cell = 0;
  double share = 0.0;  // the pair's fraction of the cell
};

// False (after the stop) when the pair does not lie on the network's arrays.
bool locate_pair(model& m, int s, int k, bed_pair& p) {
  p.link = m.gst_link[s][k];
  p.node = m.gst_node[s][k];
  p.cell = m.gst_gnum[s][k];
  p.share = m.gst_pct[s][k];
  const int l = p.link, n = p.node, c = p.cell;
  bool ok = l >= 1 && l <= m.num_links && has(m.ltype, l) && has(m.nx, l) && c >= 1 && c <= m.num_cells;
  ok = ok && has(m.qriv, n, l) && has(m.bel, n, l) && has(m.chan_depth, n, l) && has(m.Krb, n, l) && has(m.Mrb, n, l);
  if (ok && m.water_table_on) ok = has(m.elev, c) && has(m.elevgw, c);
  if (ok && m.water_table_on && aquifer_has_bottom(m)) ok = has(m.bottom_elev, c);
  if (ok && m.water_table_on && m.gw_on) ok = has(m.gwbound, c);
  if (ok) {
    const int type = m.ltype[static_cast<std::size_t>(l)];
    if ((type & (link_trapezoid | link_compound)) != 0)
      ok = has(m.bottom, n, l) && has(m.sslope, n, l) && has(m.sslope2, n, l) && has(m.bankfull_dep, n, l);
    else if ((type & link_breakpoint) != 0)
      ok = has(m.table_num, n, l);
  }
  if (!ok)
    raise_own_message(
        format_text("Error: pair %d of stream cell %d (link %d, node %d, cell %d) does not lie on the "
                    "channel network and the grid.  Program stopped.\n",
                    k, s, l, n, c));
  return ok;
}

// How the pair's node and the ground under it exchange: the wetted depth y of
// the bed and the head drop h (m), so that q = W(y) h K / M; h = 0 means no
// exchange. `possible` tells whether the node counts for the scan that decides
// whether any exchange can happen; `skipped` that the node takes no part.
struct bed_case {
  bool skipped = false;
  bool possible = false;
  double y = 0.0;
  double h = 0.0;
};

bed_case bed_exchange_case(const model& m, const bed_pair& p) {
  bed_case r;
  const int l = p.link, n = p.node;
  const auto c = static_cast<std::size_t>(p.cell);
  const double depth = m.chan_depth[n][l];
  if (!m.water_table_on) {
    r.possible = depth > wet_depth;
    r.y = depth > flowing_depth ? depth : 0.0;
    r.h = depth > wet_depth ? -depth : 0.0;
    return r;
  }
  if (m.gw_on && m.gwbound[c] != 4) {
    r.skipped = true;
    return r;
  }
  const double head = m.elevgw[c];
  const double bed = m.bel[n][l];
  const double surface = bed + depth;
  const bool thin = head - aquifer_bottom(m, c) < thin_aquifer;
  if (head > bed && head > surface) {
    r.possible = true;  // a gain, or a loss near the aquifer bottom
    r.y = head - bed;
    r.h = thin ? 0.0 : head - surface;
  } else if (head > bed) {
    r.possible = true;
    r.y = depth;
    r.h = head >= m.elev[c] ? 0.0 : head - surface;
  } else {
    r.possible = depth > flowing_depth || thin;
    r.y = depth > flowing_depth ? depth : 0.0;
    r.h = depth > flowing_depth ? -depth : 0.0;
  }
  return r;
}

// Wetted width (m) of node n of link l at depth y. False after a stop (bad
// table number: printed, code 4000 reported).
bool wetted_width(model& m, int l, int n, double y, double& width) {
  const int type = m.ltype[static_cast<std::size_t>(l)];
  width = 0.0;
  if ((type & (link_trapezoid | link_compound)) != 0) {
    const double b = m.bottom[n][l];
    const double z = m.sslope[n][l];
    const double full = m.bankfull_dep[n][l];
    if ((type & link_compound) != 0 && y > full)
      width = b + 2.0 * z * full + 2.0 * (y - full) * m.sslope2[n][l];
    else
      width = b + 2.0 * z * y;
    return true;
  }
  if ((type & link_breakpoint) == 0) return true;
  const int t = m.table_num[n][l];
  if (t < 1 || t > m.num_xsec_tables || !has(m.numhts, t) || !has(m.ht_spc, t) || m.xtw.empty() || t > m.xtw.cols()) {
    std::fputs("Error in section: Request for table beyond max. table number.\n", stderr);
    std::fflush(stderr);
    raise_4000();
    return false;
  }
  const int rows = m.numhts[static_cast<std::size_t>(t)];
  const double step = m.ht_spc[static_cast<std::size_t>(t)];
  if (rows < 1 || rows > m.xtw.rows() || !(step > 0.0)) {
    raise_own_message(
        format_text("Error in section: table %d has no depth rows (%d rows spaced %f m).\n", t, rows, step));
    return false;
  }
  const auto W = [&](int r) { return m.xtw[r][t]; };
  if (y < step)
    width = W(1) * std::pow(y / step, 5.0 / 3.0);
  else
    width = value_at(W, row_position_of(y, step, rows));
  return true;
}

// After a walk over a list file: false, after the stop, when its entries did
// not fit their arrays; false when an entry could not be located (stopped
// there); else true.
bool walked(bool listed, bool located, const char* what) {
  if (!listed) raise_own_message(format_text("Error: the %s do not fit their arrays.\n", what));
  return listed && located;
}

// Every grid-stream pair ([stream cell][pair]) located on the network, in
// file order: visit(s, k, pair) until it returns false. False after a stop.
template <class F>
bool for_each_pair(model& m, F&& visit) {
  bool located = true;
  const bool listed =
      for_each_listed(m.num_stream_cells, m.gst_ncellsingrid, m.gst_link.rows(), m.gst_link.cols(), [&](int s, int k) {
        bed_pair p;
        located = locate_pair(m, s, k, p);
        return located && visit(s, k, p);
      });
  return walked(listed, located, "grid-stream pairs");
}

bool pair_arrays_cover(const model& m) {
  return same_shape(m.gst_link, m.gst_node) && same_shape(m.gst_link, m.gst_gnum) &&
         same_shape(m.gst_link, m.gst_pct) && same_shape(m.gst_link, m.gst_qriv);
}

// Seepage through the channel beds: qriv and gst_qriv. Returns the result
// of the exchange (0, 1, 2), or -1 after a stop.
int channel_bed_exchange(model& m) {
  if (m.num_stream_cells > 0 && !pair_arrays_cover(m)) {
    raise_own_message("Error: the stream-aquifer exchange is missing the arrays of the grid-stream pairs.\n");
    return -1;
  }
  // Is any exchange possible at all?
  bool possible = false;
  if (!for_each_pair(m, [&](int, int, const bed_pair& p) {
        if (exchanging_node(m, p.link, p.node)) possible = bed_exchange_case(m, p).possible;
        return !possible;
      }))
    return -1;

  if (!m.qriv.empty()) std::fill(m.qriv.data(), m.qriv.data() + m.qriv.size(), 0.0);
  if (!m.gst_qriv.empty()) std::fill(m.gst_qriv.data(), m.gst_qriv.data() + m.gst_qriv.size(), 0.0);
  if (!possible) return 0;

  bool sections_ok = true;
  const bool walked_all = for_each_pair(m, [&](int s, int k, const bed_pair& p) {
    const int l = p.link, n = p.node;
    if (!exchanging_node(m, l, n)) return true;
    const bed_case b = bed_exchange_case(m, p);
    if (b.skipped) return true;
    double width = 0.0;
    sections_ok = wetted_width(m, l, n, b.y, width);
    if (!sections_ok) return false;
    const double K = m.Krb[n][l] / 3600.0;  // m/h to m/s
    const double q = width * b.h * K / m.Mrb[n][l];
    double& node_q = m.qriv[n][l];
    node_q += q * p.share;
    if (std::isfinite(node_q)) {
      m.gst_qriv[s][k] = q * p.share;
    } else {
      node_q = 0.0;
      m.gst_qriv[s][k] = 0.0;
      print_console(
          format_text("qriv in node %ld link %ld is not a number\n", static_cast<long>(n), static_cast<long>(l)) +
          "qriv set to zero in this node \n" + "check your input \n");
    }
    return true;
  });
  if (!walked_all || !sections_ok) return -1;

  int result = 0;
  for (int l = 1; l <= m.num_links; ++l) {
    const int last = std::min({m.nx[static_cast<std::size_t>(l)], m.qriv.rows(), m.chan_depth.rows()});
    if (l > m.qriv.cols() || l > m.chan_depth.cols()) break;
    for (int n = 1; n <= last; ++n) {
      const double q = m.qriv[n][l];
      if (q > 0.0) return 1;
      if (q != 0.0 && m.chan_depth[n][l] > 0.0) result = 2;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// Tile drains

// One grid-pipe entry: the computational nodes on either side of its input
// node, the element that carries the pipe's parameters, and its cell.
struct drain_site {
  int link = 0, node = 0;  // superlink, input node
  int node_a = 0, node_b = 0, pipe = 0;
  int cell = 0;
  double share = 0.0;
};

// False (after the stop) when the entry does not lie on a pipe of the
// network: its input node needs a pipe below it.
bool locate_drain(const model& m, int c, int e, drain_site& d) {
  d.link = m.gpi_link[e][c];
  d.node = m.gpi_node[e][c];
  d.cell = m.gpi_gnum[e][c];
  d.share = m.gpi_pct[e][c];
  const int l = d.link, n = d.node;
  bool ok = l >= 1 && l <= m.num_superlinks && has(m.nnodes, l) && has(m.superlink_cnodes, l) && n >= 1 &&
            n <= m.nnodes[static_cast<std::size_t>(l)];
  if (ok && m.superlink_c_opt_on == 1) {
    ok = has(m.otc_node, n + 1, l) && has(m.otc_pipe, n, l);
    if (ok) {
      d.node_a = m.otc_node[n][l];
      d.node_b = m.otc_node[n + 1][l];
      d.pipe = m.otc_pipe[n][l];
    }
  } else if (ok) {
    d.node_a = n;
    d.node_b = n + 1;
    d.pipe = n;
  }
  if (ok) {
    const int last = m.superlink_cnodes[static_cast<std::size_t>(l)] + 1;
    ok = d.node_a >= 1 && d.node_b >= 1 && d.node_a <= last && d.node_b <= last && d.pipe >= 1 && d.pipe < last;
    for (const block_2d<double>* a :
         {&m.slink_node_depth, &m.slink_node_Zinv, &m.node_ground_elev, &m.superlink_tile_flow})
      ok = ok && has(*a, d.node_a, l) && has(*a, d.node_b, l);
    for (const block_2d<double>* a : {&m.superlink_pipe_conductivity, &m.drain_spacing, &m.diameter, &m.pipe_length})
      ok = ok && has(*a, d.pipe, l);
  }
  const int g = d.cell;
  ok = ok && g >= 1 && g <= m.num_cells && has(m.elev, g) && has(m.elevgw, g) && has(m.bottom_elev, g) &&
       has(m.Q_tile_grid, g);
  if (!ok)
    raise_own_message(
        format_text("Error: entry %d of pipe cell %d of the grid-pipe file (superlink %d, node %d, "
                    "cell %d) is not a pipe of the network under a cell of the watershed: the node "
                    "needs a pipe below it.  Program stopped.\n",
                    e, c, l, n, g));
  return ok;
}

// Every grid-pipe entry ([entry][pipe cell]) located on the network, in file
// order: visit(site) until it returns false. False after a stop.
template <class F>
bool for_each_drain(const model& m, F&& visit) {
  const block_2d<int>& shape = m.gpi_link;
  bool located = true;
  const auto locate_and_visit = [&](int c, int e) {
    drain_site d;
    located = locate_drain(m, c, e, d);
    return located && visit(d);
  };
  bool listed = (same_shape(shape, m.gpi_node) && same_shape(shape, m.gpi_gnum) && same_shape(shape, m.gpi_pct)) ||
                m.num_gpi_cells <= 0;
  listed = listed && for_each_listed(m.num_gpi_cells, m.gpi_ncellsingrid, shape.cols(), shape.rows(), locate_and_visit);
  return walked(listed, located, "grid-pipe entries");
}

// Water level in the drain (m): the mean water depth of its two nodes above
// the mean invert, both taken below the ground of the cell.
double drain_level(const model& m, const drain_site& d, double& cover) {
  const int l = d.link, a = d.node_a, b = d.node_b;
  cover =
      ((m.node_ground_elev[a][l] - m.slink_node_Zinv[a][l]) + (m.node_ground_elev[b][l] - m.slink_node_Zinv[b][l])) /
      2.0;
  return (m.slink_node_depth[a][l] + m.slink_node_depth[b][l]) / 2.0 + m.elev[static_cast<std::size_t>(d.cell)] - cover;
}

// Inflow (m3/s) of the drain at head rise mm (m) above it, d (m) above the
// aquifer bottom.
double drain_inflow(const model& m, const drain_site& d, double mm, double height) {
  const int l = d.link, e = d.pipe;
  const double K = std::max(m.superlink_pipe_conductivity[e][l] / 100.0, tiny_value);  // cm/h to m/h
  const double L = std::max(m.drain_spacing[e][l], tiny_value);
  const double D = m.diameter[e][l];
  const double r = D / 2.0;
  const double length = m.pipe_length[e][l];
  if (m.superlink_drainmod_on == 1) {
    const double de = hooghoudt_equivalent_depth(height, L, r);
    return (8.0 * K * de * mm + 4.0 * K * mm * mm) / (L * L) * (D * 3.14 / 3600.0) * d.share * length;
  }
  const double s = L / 2.0;
  const double x = 6.28 * height / s;
  const double e2 = std::exp(-2.0 * x);
  const double e6 = std::exp(-6.0 * x);
  const double e10 = std::exp(-10.0 * x);
  const double F =
      std::log(s / (D * 3.14 * 0.5)) + 4.0 * e6 / (1.0 - e6) + 4.0 * e2 / (1.0 - e2) + 4.0 * e10 / (1.0 - e10);
  return (2.0 * mm * (s * 3.14 * 0.125) / F + mm * mm) * (K / s) * 2.0 / 3600.0 * d.share * length;
}

}  // namespace

double hooghoudt_equivalent_depth(double d, double spacing, double radius) {
  const double L = spacing;
  if (d / L >= 0.3) return L * 3.14 / (8.0 * (std::log(L / radius) - 1.15));
  return d / (1.0 + (d / L) * (2.5477707006369426 * std::log(d / radius) -
                               (3.55 - 1.6 * d / L + 2.0 * (2.0 / L) * (2.0 / L))));
}

int stream_aquifer_exchange(model& m) {
  if (covers_cells(m.lake_gw_rate, m.num_cells) || m.lake_gw_on == 1) {
    ensure_cells(m.lake_gw_rate, m.num_cells);  // made once when the start-up did not
    std::fill(m.lake_gw_rate.begin(), m.lake_gw_rate.end(), 0.0);
  }
  if (m.lake_gw_on == 1 && !lake_bed_exchange(m)) return 0;
  if (!m.stream_loss_on) return 0;
  return std::max(channel_bed_exchange(m), 0);
}

int tile_drain_exchange(model& m) {
  bool below = false;
  if (!for_each_drain(m, [&](const drain_site& d) {
        double cover = 0.0;
        below = drain_level(m, d, cover) < m.elevgw[static_cast<std::size_t>(d.cell)];
        return !below;
      }))
    return 1;
  if (!below) return 0;

  for_each_drain(m, [&](const drain_site& d) {
    const auto g = static_cast<std::size_t>(d.cell);
    double cover = 0.0;
    const double mm = m.elevgw[g] - drain_level(m, d, cover);
    if (!(mm > tiny_value)) return true;
    const double height = m.elev[g] - cover - m.bottom_elev[g];
    if (height < 0.0) {
      print_console(
          format_text("\n Node elevation must be above bottom of groundwater media: Link %d Node %d Comp "
                      "Node %d",
                      d.link, d.node, d.node_a));
      set_fatal_error(131);
      return false;
    }
    const double Q = drain_inflow(m, d, mm, height);
    if (!std::isfinite(Q)) {
      print_console(format_text("\n NaN error in groundwater tile exchange: Link %d Node %d Comp Node %d", d.link,
                                d.node, d.node_a));
      set_fatal_error(133);
      return false;
    }
    m.Q_tile_grid[g] += Q;
    m.superlink_tile_flow[d.node_a][d.link] += Q;
    return true;
  });
  return 1;
}
