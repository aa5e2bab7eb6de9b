// Explicit channel routing: discharges, continuity, Courant sub-steps with
// their predictor-corrector passes, and the lakes' capture and release of
// channel nodes.
#include "channel/channel_routing.h"
#include "channel/link_classes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "channel/ex_section.h"
#include "channel/lateral_inflow.h"
#include "channel/pumps.h"
#include "channel/section_views.h"
#include "channel/structures.h"
#include "overland/boundary_cells.h"
#include "overland/gw_exchange.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "core/time_series.h"
#include "output/output_access.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double shortest_substep = 0.001;  // s: a sub-step halved below this stops the run
constexpr double floor_substep = 0.0015;    // s: a Courant division below 0.001 s gives this
constexpr double negative_area = -1e-8;     // m2: an area below this undoes the sub-step
constexpr double settled_change = 0.01;     // m2: the passes end when no area changes more

// A link the routing moves water through: a channel that no lake has
// captured, with at least one node.
bool routed(const model& m, int link) { return routed_channel_link(m.ltype[link]) && m.nx[link] >= 1; }

// Water-surface elevation of a node from its bed and depth.
double stage(const model& m, int node, int link) { return m.bel[node][link] + m.chan_depth[node][link]; }


// The lake that takes the nodes at the lower end of `link`: the lake of the
// first link downstream that is a lake or captured.
int lake_below(const model& m, int link) {
  int d = link < 1 || link > m.num_links ? 0 : m.dslink[link];
  for (int hops = 0; hops < m.num_links && d >= 1 && d <= m.num_links; ++hops) {
    const int type = m.ltype[d];
    if (lake_link(type) || captured_channel_link(type)) return lake_of_link(m, d);
    d = m.dslink[d];
  }
  return 0;
}

// Inflow (m3/s) of the channel point-source file at a node.
double point_flow(const model& m, int node, int link) {
  if (!m.chan_pt_on) return 0.0;
  return value_at(m.chan_pt_flow, link * m.nodes_dim + node);
}

// What the pumps deliver into a node over the routing call, m3/s.
double pump_flow(const model& m, int node, int link) {
  const auto& p = m.pump_inflow;
  if (p.empty() || node > p.rows() || link > p.cols()) return 0.0;
  return p[node][link];
}

// The POINTSOURCE series of a node, or null.
const time_series* point_series(const model& m, int node, int link) {
  const auto& s = m.stream_pointsource;
  if (s.empty() || node > s.rows() || link > s.cols()) return nullptr;
  return s[node][link];
}

// Inflow of the links above `link` through their last nodes, m3/s.
double upstream_inflow(const model& m, const block_2d<double>& q, int link) {
  double sum = 0.0;
  const int n = m.ndep[link];
  for (int k = 1; k <= n; ++k) {
    const int u = m.uslinks[link][k];
    // A lake straight above gives the flow it books out of itself, the
    // flow leaving this link's first node.
    sum += lake_link(m.ltype[u]) ? q[1][link] : q[m.nx[u]][u];
  }
  return sum;
}

// What flows into node 1 of a link: its upstream links, or the headwater
// inflow.
double first_node_inflow(const model& m, const block_2d<double>& q, int link) {
  return m.ndep[link] > 0 ? upstream_inflow(m, q, link) : m.first_order_chan_q;
}

bool held_outlet(const model& m, int link) { return m.head_bound_on && link == m.num_links; }

// STREAM_LOSS with the exchange array sized for the network: the nodes
// exchange water with the aquifer through their beds.
bool stream_seepage(const model& m) { return m.stream_loss_on && covers(m.qriv, m.nodes_dim, m.num_links); }

// Copies the node values of every routed link (and, with structures,
// of the structure links) from `from` to `to`.
void copy_nodes(const model& m, const block_2d<double>& from, block_2d<double>& to, bool structures = false) {
  for (int l = 1; l <= m.num_links; ++l) {
    if (!routed(m, l) && !(structures && structure_link(m.ltype[l]))) continue;
    for (int j = 1; j <= m.nx[l]; ++j) to[j][l] = from[j][l];
  }
}

// The areas of the routed nodes of a that fell below 0 set to 0.
void clear_negative_areas(const model& m, block_2d<double>& a) {
  for (int l = 1; l <= m.num_links; ++l) {
    if (!routed(m, l)) continue;
    for (int j = 1; j <= m.nx[l]; ++j)
      if (a[j][l] < 0.0) a[j][l] = 0.0;
  }
}

// The outlet's stage held at its boundary depth (the area stays).
void hold_outlet_stage(model& m) {
  if (!m.head_bound_on) return;
  const int l = m.num_links;
  const int n = m.nx[l];
  if (n < 1) return;
  m.yp[n][l] = m.bel[n][l] + m.bound_depth;
  m.chan_depth[n][l] = m.bound_depth;
}

// The cross-section kernel from the flow areas of `area` (mode 1), the
// views made once per routing call.
struct section_evaluator {
  section_geometry g;
  section_tables t;
  section_state s;

  bool from_area(model& m, block_2d<double>& area) const {
    section_state state = s;
    state.area = view_of(area);
    const section_result r = section_properties(g, t, state, 1);
    if (r.range_exceeded) m.xsec_range_exceeded = 1;
    if (r.stopped) return false;
    hold_outlet_stage(m);
    return true;
  }
};

bool stop_with(const std::string& text) {
  raise_own_message(text);
  return false;
}

// The work arrays of the run, made on its first routing call for the size
// of its network. True when they are ready; `fresh` tells they were just made.
bool ensure_routing_arrays(model& m, bool& fresh) {
  fresh = false;
  const int rows = m.nodes_dim;
  const int cols = m.links_dim;
  if (m.routing_nodes != rows || m.routing_links != cols) {
    if (!guarded_allocation("channel routing work arrays", [&] {
          for (block_2d<double>* a :
               {&m.area_substep_old, &m.area_iter, &m.qp_old, &m.qp_iter, &m.qp_last, &m.qlat_org, &m.qlat_old})
            a->reset(rows, cols);
          m.status_node.reset(rows, cols);
        }))
      return false;
    m.routing_nodes = rows;
    m.routing_links = cols;
    fresh = true;
  }
  const std::size_t cells = static_cast<std::size_t>(std::max(m.num_cells, 0)) + 2;
  if ((m.overbank_mode || m.overbank_flow_on || m.overbank_links_on) && m.ov_depth_substep.size() < cells &&
      !guarded_allocation("ov_depth_substep", [&] { m.ov_depth_substep.assign(cells, 0.0); }))
    return false;
  if (m.lakes_on && (m.pct_flooded.empty() || m.pct_flooded.rows() < rows || m.pct_flooded.cols() < cols) &&
      !guarded_allocation("pct_flooded", [&] { m.pct_flooded.reset(rows, cols); }))
    return false;
  if (stream_seepage(m) && !covers(m.qriv_old, rows, cols) &&
      !guarded_allocation("qriv_old", [&] { m.qriv_old.reset(rows, cols); }))
    return false;
  return true;
}

// Mode 2 at one node: the kernel sees the node as node 1 of link 1 through
// views offset into the model's arrays, and writes the stage's properties
// through `state` (views of stride 0 at one value each).
bool node_from_stage(model& m, int node, int link, section_state& state, bool& range_exceeded) {
  section_geometry full;
  section_tables tables;
  section_state unused;
  if (!section_views_of(m, 2, full, tables, unused) || node < 1 || node > m.bel.rows() || link < 1 ||
      link > m.bel.cols())
    return stop_with("Error in ex_section: the channel arrays do not cover the links and nodes of the network.\n");
  const int nx_one[2] = {0, 1};
  const int type_one[2] = {0, m.ltype[link]};
  const int ldex_one[2] = {0, m.ldex[link]};
  const double inv_n_one[2] = {0.0, m.inv_mannings_n[link]};
  const std::size_t row = static_cast<std::size_t>(node - 1);
  auto rows_at = [&](block_view<const double> v) {
    return block_view<const double>{v.data == nullptr ? nullptr : v.data + row * v.stride, v.stride};
  };
  section_geometry g = full;
  g.num_links = 1;
  g.nx = nx_one;
  g.ltype = type_one;
  g.ldex = ldex_one;
  g.inv_n = inv_n_one;
  g.bottom = rows_at(full.bottom);
  g.sslope = rows_at(full.sslope);
  g.sslope2 = rows_at(full.sslope2);
  g.bankfull = rows_at(full.bankfull);
  const std::size_t offset = row * full.bel.stride + static_cast<std::size_t>(link - 1);
  g.bel = {full.bel.data + offset, full.bel.stride};
  if (full.table_num.data != nullptr) g.table_num = {full.table_num.data + offset, full.table_num.stride};
  const section_result r = section_properties(g, tables, state, 2);
  range_exceeded = r.range_exceeded;
  return !r.stopped;
}

// A view of stride 0 whose element [1][1] is *p (p points past element 0 of
// its array or of a two-element scratch).
block_view<double> one_value(double* p) { return {p - 1, 0}; }

// Lakes take the channel nodes they flood (from the downstream end of a
// link upward) and give back those that fall dry. 0, or -1 after a failure.
int capture_and_release(model& m) {
  block_2d<double>& pct = m.pct_flooded;
  const int links = m.num_links;
  // The flooded fraction of every node from its stream cells in lakes.
  for (int l = 1; l <= links; ++l) {
    const int type = m.ltype[l];
    if (lake_link(type) || structure_link(type)) continue;
    for (int j = 1; j <= m.og_nx1[l]; ++j) pct[j][l] = 0.0;
  }
  for (int s = 1; s <= m.num_stream_cells; ++s) {
    for (int k = 1; k <= m.gst_ncellsingrid[s]; ++k) {
      const int l = m.gst_link[s][k];
      const int type = m.ltype[l];
      if (lake_link(type) || structure_link(type)) continue;
      if (value_at(m.lake_mask, m.gst_gnum[s][k]) > 0) pct[m.gst_node[s][k]][l] += m.gst_pct[s][k];
    }
  }
  for (int l = 1; l <= links; ++l) {
    const int type = m.ltype[l];
    if (lake_link(type) || structure_link(type)) continue;
    for (int j = 1; j <= m.og_nx1[l]; ++j)
      if (pct[j][l] > 1.001)
        print_console(
            format_text("Problem with the stream capturing routine, verify channel setup [%d][%d]:%.10lf\n", j, l,
                        pct[j][l]));
  }

  // Taking, from the last link above the outlet upward.
  for (int l = links - 1; l >= 1; --l) {
    if (!routed(m, l)) continue;
    const int d = m.dslink[l];
    while (m.nx[l] >= 1) {
      const int j = m.nx[l];
      const double p = pct[j][l];
      if (!(p > 0.999 && p < 1.001) || m.status_node[j][l] != 0) break;
      bool below_taken = false;
      if (j < m.og_nx1[l]) {
        below_taken = m.status_node[j + 1][l] == 1;
      } else if (d >= 1 && d <= links) {
        const int td = m.ltype[d];
        below_taken = m.status_node[1][d] == 1 || captured_channel_link(td) || lake_link(td);
      }
      const int k = lake_below(m, l);
      if (!below_taken || k == 0) break;
      m.status_node[j][l] = 1;
      const double volume = m.dx[l] * m.area[j][l];
      m.lake_volume[k] += volume;
      m.lake_in_dv[k] += volume;
      m.area[j][l] = m.qp[j][l] = m.yp[j][l] = m.chan_depth[j][l] = 0.0;
      --m.nx[l];
      print_console(format_text("node taken: [%d][%d] lake_elev: %7.2lf, dslink:%d nx: %d\n", j, l, m.lake_elev[k], d,
                                m.nx[l]));
      if (m.nx[l] == 0) {
        print_console(format_text("***WADRO  has overtaken link: %d***\n", l));
        m.ltype[l] |= link_captured;
        m.lake2link[l] = k;
      }
    }
  }

  // Releasing, from the upper end of the taken nodes downward.
  for (int l = 1; l <= links; ++l) {
    const int type = m.ltype[l];
    if (lake_link(type) || structure_link(type)) continue;
    if (captured_channel_link(type) && pct[1][l] != 0.0) continue;
    const int d = m.dslink[l];
    for (int j = m.nx[l] + 1; j <= m.og_nx1[l]; ++j) {
      if (m.status_node[j][l] != 1 || pct[j][l] != 0.0 || !(j == 1 || m.status_node[j - 1][l] == 0)) break;
      const int k = captured_channel_link(m.ltype[l]) ? lake_of_link(m, l) : lake_below(m, l);
      m.status_node[j][l] = 0;
      m.nx[l] = std::min(m.nx[l] + 1, m.og_nx1[l]);
      if (captured_channel_link(m.ltype[l])) {
        m.ltype[l] &= ~link_captured;
        m.lake2link[l] = 0;
      }
      const double bed = m.bel[j][l];
      const double level = k > 0 ? m.lake_elev[k] : bed;
      double depth = 0.0;
      if (k > 0 && level > bed) {
        depth = level - bed;
      } else if (j == 1) {
        double sum = 0.0;
        for (int u = 1; u <= m.ndep[l]; ++u) {
          const int up = m.uslinks[l][u];
          sum += m.yp[std::max(m.nx[up], 0)][up];
        }
        depth = (sum / (m.ndep[l] + 1) - bed) / 2.0;
      } else if (m.chan_depth[j - 1][l] > tiny) {
        depth = (m.yp[j - 1][l] - bed) / 2.0;
      }
      if (std::isnan(depth)) {
        raise_own_message(format_text("In ex_flow_route A:  Channel depth is not a number at link %d node %d\n", l, j));
        return -1;
      }
      if (depth < 0.0) depth = 0.0;
      m.yp[j][l] = bed + depth;
      m.chan_depth[j][l] = depth;
      section_state state;
      state.yp = one_value(&m.yp[j][l]);
      state.area = one_value(&m.area[j][l]);
      state.depth = one_value(&m.chan_depth[j][l]);
      state.conv = one_value(&m.conv[j][l]);
      state.dconv = one_value(&m.dconv[j][l]);
      state.topw = one_value(&m.topw[j][l]);
      bool exceeded = false;
      if (!node_from_stage(m, j, l, state, exceeded)) return -1;
      if (exceeded) m.xsec_range_exceeded = 1;
      if (k > 0) {
        const double volume = m.area[j][l] * m.dx[l];
        m.lake_volume[k] -= volume;
        m.lake_out_dv[k] += volume;
      }
      print_console(format_text(
          "node released:[%d][%d], elev:%.1lf, depth:%.3lf, lakeelev:%.1lf, dslink:%d,nx: %d, nx1_og: %d\n", j, l,
          bed, depth, level, d, m.nx[l], m.og_nx1[l]));
    }
  }
  return 0;
}

// Adds a signed volume to lake k: into the lake counts as in, out of it as out.
void book_lake(model& m, int k, double volume) {
  if (k < 1) return;
  m.lake_volume[k] += volume;
  if (volume >= 0.0)
    m.lake_in_dv[k] += volume;
  else
    m.lake_out_dv[k] -= volume;
}

// What the lakes gain and lose through the links in a sub-step.
void lake_links_exchange(model& m, double dt_s) {
  for (int l = 1; l <= m.num_links; ++l) {
    const int type = m.ltype[l];
    if (captured_channel_link(type)) {
      book_lake(m, lake_of_link(m, l), dt_s * upstream_inflow(m, m.qp, l));
    } else if (lake_link(type)) {
      const int k = lake_of_link(m, l);
      book_lake(m, k, dt_s * upstream_inflow(m, m.qp, l));
      const int d = m.dslink[l];
      if (d >= 1 && d <= m.num_links) {
        // A structure below passes its limited flow, held at its last node.
        const int node = structure_link(m.ltype[d]) ? m.nx[d] : 1;
        book_lake(m, k, -dt_s * m.qp[node][d]);
      }
    }
  }
}

// Lake-bed seepage over a sub-step: each lake cell's rate (m2/s, + aquifer
// to lake) times dt_s times the cell size goes into its lake and into the
// cell's lake_source, and with channel constituents into the cell's
// lake_seep_cell_volume (the water the lake's constituents exchange).
void lake_seepage(model& m, double dt_s) {
  const int cells = std::min({m.num_cells, static_cast<int>(m.lake_mask.size()) - 1,
                              static_cast<int>(m.lake_gw_rate.size()) - 1, static_cast<int>(m.lake_source.size()) - 1});
  const bool constituents = static_cast<int>(m.lake_seep_cell_volume.size()) > cells;
  for (int c = 1; c <= cells; ++c) {
    const auto i = static_cast<std::size_t>(c);
    const int k = m.lake_mask[i];
    if (k < 1 || k > m.num_lakes) continue;
    const double volume = m.lake_gw_rate[i] * dt_s * m.grid_size;
    m.lake_volume[static_cast<std::size_t>(k)] += volume;
    m.lake_source[i] += volume;
    if (constituents) m.lake_seep_cell_volume[i] += volume;
  }
}

// The stream-aquifer exchange of a sub-step, pair by pair, into the cells'
// gw_chan_exchange (m3, + aquifer to channel): each pair's part of its
// node's exchange (gst_qriv holds it already weighted by the pair's share
// of the node), scaled by what the continuity let the node lose.
void seepage_to_cells(model& m, double dt_s) {
  if (m.gst_qriv.empty()) return;
  const int cells = static_cast<int>(m.gw_chan_exchange.size()) - 1;
  const int streams =
      std::min({m.num_stream_cells, m.gst_qriv.rows(), static_cast<int>(m.gst_ncellsingrid.size()) - 1});
  for (int s = 1; s <= streams; ++s) {
    const int pairs = std::min(m.gst_ncellsingrid[static_cast<std::size_t>(s)], m.gst_qriv.cols());
    for (int k = 1; k <= pairs; ++k) {
      const int l = m.gst_link[s][k];
      const int j = m.gst_node[s][k];
      const int c = m.gst_gnum[s][k];
      if (l < 1 || l > m.num_links || !routed(m, l) || j < 1 || j > m.nx[l] || c < 1 || c > cells) continue;
      const double before = m.qriv_old[j][l];
      if (std::fabs(before) < tiny) continue;
      const double share = m.gst_qriv[s][k] * (m.qriv[j][l] / before);
      m.gw_chan_exchange[static_cast<std::size_t>(c)] += m.dx[l] * share * dt_s;
    }
  }
}

// Overbank return: water that left a channel node for a cell during the
// step stops leaving once the node has fallen below its bank or below the
// cell's surface, and the cell gives back what it was to receive in the
// remaining `rest` seconds. Only the pairs' exchange changes: the rest of
// the nodes' lateral inflow (the lumped models' base flow, which their
// stores gave off for the whole step) keeps flowing.
void overbank_return(model& m, double rest, route_volumes& v) {
  const double cell_area = m.grid_size * m.grid_size;
  for (int l = 1; l <= m.num_links; ++l) {
    if (!routed(m, l)) continue;
    for (int j = 1; j <= m.nx[l]; ++j) m.qlat_org[j][l] = m.qlat[j][l];
  }
  for (int s = 1; s <= m.num_stream_cells; ++s) {
    for (int k = 1; k <= m.gst_ncellsingrid[s]; ++k) {
      const int l = m.gst_link[s][k];
      if (!routed(m, l)) continue;
      const int j = m.gst_node[s][k];
      const int c = m.gst_gnum[s][k];
      double& q = m.gst_qlat[s][k];
      const double before = q;
      if (q < -tiny && j <= m.nx[l]) {
        double& depth = m.ov_depth[static_cast<std::size_t>(c)];
        const double y = m.yp[j][l];
        if (y < m.bel[j][l] + m.bankfull_dep[j][l] || y < depth + m.elev[static_cast<std::size_t>(c)]) {
          // What the pair no longer spills is no spill for the constituents.
          if (held_boundary_cell(m, c)) {
            // The held cell keeps its depth: its boundary gives the water back.
            v.bdy_removed -= q * rest;
            book_spill(m, s, k, q * rest);
            q = 0.0;
          } else {
            // The cell gives back no more than it holds (it may have passed
            // the spill on to another node): the rest stays spilled.
            const double owed = -q * rest;
            const double water_area = cell_area * open_share(m, c);
            const double back = std::min(owed, std::max(depth, 0.0) * water_area);
            depth -= back / water_area;
            book_spill(m, s, k, -back);
            q = -(owed - back) / rest;
          }
        }
      }
      if (j <= m.nx[l] && q != before) m.qlat[j][l] += (q - before) / m.dx[l];
    }
  }
}

}  // namespace

double courant_substep(double dt_s, double courant, double max_courant) {
  if (courant >= max_courant) {
    dt_s /= std::floor(courant / max_courant + 1.0);
    if (dt_s < shortest_substep) dt_s = floor_substep;
  }
  return dt_s;
}

int compute_discharges(model& m, block_2d<double>& q, double dt_s) {
  const int links = m.num_links;
  for (int l = links; l >= 1; --l) {
    const int type = m.ltype[l];
    if (lake_link(type) || captured_channel_link(type)) continue;
    if (structure_link(type)) {
      structure_link_flow(m, l, dt_s);
      if (global_error.fatal) return -1;
      for (int j = 1; j <= m.nx[l]; ++j) q[j][l] = m.qp[j][l];
      continue;
    }
    const int n = m.nx[l];
    if (n < 1) continue;
    const double dx = m.dx[l];
    for (int j = n - 1; j >= 1; --j) {
      const double s = (stage(m, j, l) - stage(m, j + 1, l)) / dx;
      q[j][l] = s >= 0.0 ? std::sqrt(s) * m.conv[j][l] : -std::sqrt(-s) * m.conv[j + 1][l];
    }
    if (l == links) {
      if (m.head_bound_on) {
        // The held outlet passes on what reaches it.
        double in = n >= 2 ? q[n - 1][l] : first_node_inflow(m, q, l);
        in += m.qlat[n][l] * dx + point_flow(m, n, l) + pump_flow(m, n, l);
        if (stream_seepage(m)) in += m.qriv[n][l] * dx;
        if (const time_series* ts = point_series(m, n, l)) in += time_series_value(m.current_time, ts);
        q[n][l] = in;
      } else {
        const double s = n >= 2 ? (m.bel[n - 1][l] - m.bel[n][l]) / dx : 0.0;
        if (s < 0.0) {
          raise_own_message(
              "The outlet slope is negative.  Make sure that the bed\n"
              "elevation of the most downstream node is lower than\n"
              "the bed elevation of the node just upstream from it.\n"
              "Program stopped.\n");
          return -1;
        }
        q[n][l] = std::sqrt(s) * m.conv[n][l];
      }
      continue;
    }
    const int d = m.dslink[l];
    if (d < 1 || d > links) {
      q[n][l] = 0.0;
      continue;
    }
    const int td = m.ltype[d];
    if (structure_link(td)) {
      // The structure's flow after its volume limits (its last node), the
      // flow the link below receives: no water is lost when a limit binds.
      q[n][l] = q[m.nx[d]][d];
    } else if (lake_link(td) || captured_channel_link(td)) {
      const int k = lake_of_link(m, d);
      const double level = k > 0 ? m.lake_elev[k] : stage(m, n, l);
      const double s = (stage(m, n, l) - level) / (2.0 * dx);
      q[n][l] = s > 0.0 ? std::sqrt(s) * m.conv[n][l] : 0.0;
    } else if (m.nx[d] >= 1) {
      const double s = (stage(m, n, l) - stage(m, 1, d)) / ((dx + m.dx[d]) / 2.0);
      q[n][l] = s >= 0.0 ? std::sqrt(s) * m.conv[n][l] : -std::sqrt(-s) * m.conv[1][d];
    } else {
      q[n][l] = 0.0;
    }
  }
  return 0;
}

continuity_volumes chan_volume_balance(model& m, const block_2d<double>& q, block_2d<double>& a, double dt_s, double t) {
  continuity_volumes c;
  // The storm-drain outfalls with a volume waiting for their channel node,
  // in superjunction order: it comes in over the routing call's t seconds.
  std::vector<int>& spilling = m.spilling_outfalls;
  spilling.clear();
  if (m.storm_sewer_on && t > 0.0) {
    const int outfalls =
        std::min<int>(m.num_superjunctions, static_cast<int>(std::min({m.sjunc_spill_vol.size(),
                                                                       m.superlink_chan_con_link.size(),
                                                                       m.superlink_chan_con_node.size()})) - 1);
    spilling.reserve(static_cast<std::size_t>(std::max(outfalls, 0)));
    for (int k = 1; k <= outfalls; ++k)
      if (std::fabs(m.sjunc_spill_vol[static_cast<std::size_t>(k)]) > 1e-16) spilling.push_back(k);
  }
  const bool seepage = stream_seepage(m);
  const bool pumps = !m.pump_inflow.empty();
  for (int l = 1; l <= m.num_links; ++l) {
    if (!routed(m, l)) continue;
    const int n = m.nx[l];
    const double dx = m.dx[l];
    const bool held = held_outlet(m, l);
    for (int j = 1; j <= n; ++j) {
      double b = dx * m.qlat[j][l] * dt_s;
      if (b > 0.0)
        c.lateral_in += b;
      else
        c.lateral_out += b;
      if (j == 1) {
        const double in = first_node_inflow(m, q, l);
        // A headwater link's first node takes FIRST_ORDER_CHAN_Q from
        // outside the network: booked with the stream point sources.
        if (m.ndep[l] == 0) {
          if (in > 0.0)
            c.point_in += in * dt_s;
          else
            c.point_out -= in * dt_s;
        }
        b += (in - q[1][l]) * dt_s;
      } else
        b += (q[j - 1][l] - q[j][l]) * dt_s;
      if (pumps) {
        const double p = dt_s * pump_flow(m, j, l);
        b += p;
        c.pumped += p;
      }
      for (const int k : spilling) {
        const auto o = static_cast<std::size_t>(k);
        if (m.superlink_chan_con_link[o] != l || m.superlink_chan_con_node[o] != j) continue;
        const double spill = m.sjunc_spill_vol[o];
        b += dt_s * spill / t;
        c.sewer += dt_s * spill / t;
      }
      const double v = dx * a[j][l];
      // A withdrawal takes no more than the node holds with what the other
      // terms bring it in the sub-step (the held outlet passes it on).
      const auto within_reach = [&](double p) {
        return p < 0.0 && !(held && j == n) ? std::max(p, -std::max(b + v, 0.0)) : p;
      };
      // The water the points withdrew: it takes its share of the node's
      // constituents and load along, whichever card asked for it.
      double withdrawn = 0.0;
      if (m.chan_pt_on) {
        const double asked = dt_s * point_flow(m, j, l);
        const double p = within_reach(asked);
        b += p;
        c.point_file += p;
        c.point_unmet += p - asked;
        withdrawn -= std::min(p, 0.0);
      }
      if (const time_series* ts = point_series(m, j, l)) {
        const double asked = time_series_value(m.current_time, ts) * dt_s;
        const double p = within_reach(asked);
        c.point_unmet += p - asked;
        b += p;
        if (p > 0.0)
          c.point_in += p;
        else
          c.point_out -= p;
        withdrawn -= std::min(p, 0.0);
      }
      if ((m.chan_con_trans || m.chan_sed_on) && j <= m.point_withdrawn_substep.rows() &&
          l <= m.point_withdrawn_substep.cols())
        m.point_withdrawn_substep[j][l] = withdrawn;
      if (held && j == n) continue;  // the outlet held at its boundary keeps its area
      if (seepage) {
        // A losing node gives the aquifer no more than it holds: with the
        // other terms taking water, no more than leaves it empty; else no
        // more than its own water. The limit never turns a loss into a gain.
        double& q_r = m.qriv[j][l];
        if (q_r < 0.0 && q_r * dt_s * dx + b + v < 0.0) q_r = std::min(0.0, -(b < 0.0 ? b + v : v) / (dx * dt_s));
        b += dt_s * q_r * dx;
      }
      a[j][l] = (b + v) / dx;
    }
  }
  return c;
}

bool area_at_stage(model& m, int node, int link, double stage_at, double& area) {
  double yp[2] = {0.0, stage_at};
  double values[4][2] = {};
  section_state state;
  state.yp = one_value(&yp[1]);
  state.area = one_value(&values[0][1]);
  state.conv = one_value(&values[1][1]);
  state.dconv = one_value(&values[2][1]);
  state.topw = one_value(&values[3][1]);
  bool exceeded = false;
  if (!node_from_stage(m, node, link, state, exceeded)) return false;
  if (exceeded) m.xsec_range_exceeded = 1;
  area = values[0][1];
  return true;
}

int ex_flow_route(model& m, double t, route_volumes& v) {
  v = route_volumes{};
  m.route_substeps = 0;
  bool fresh = false;
  if (m.overbank_flow_on || m.overbank_links_on) m.overbank_mode = 1;
  if (!ensure_routing_arrays(m, fresh)) return -1;
  const int passes = (m.lakes_on || m.chan_con_trans || m.chan_sed_on || m.overbank_mode) ? 2 : 1;

  if (m.lakes_on && capture_and_release(m) != 0) return -1;
  if (!(t > tiny)) return 0;
  // The water the pumps took from their cells enters the nodes over t.
  if (!m.pump_inflow.empty()) pumps_to_nodes(m, t);
  const bool seepage = stream_seepage(m);
  const bool exchange = m.stream_loss_on || m.lake_gw_on;
  int exchange_result = 0;  // of the last sub-step's exchange

  section_evaluator sections;
  if (!section_views_of(m, 1, sections.g, sections.t, sections.s)) {
    raise_own_message("Error in ex_flow_route: the channel arrays do not cover the links and nodes of the network.\n");
    return -1;
  }
  const int links = m.num_links;
  const int outlet = links;
  const bool overbank = m.overbank_mode != 0;
  const std::size_t cells = static_cast<std::size_t>(std::max(m.num_cells, 0)) + 1;
  const bool location_volumes = m.optimize_on && m.in_hyd_location_on && !m.optimize_sed_on;
  const int location_count =
      std::min({m.num_hydro_points, static_cast<int>(m.hnode.size()) - 1, static_cast<int>(m.hlink.size()) - 1,
                static_cast<int>(m.hydro_point_vol.size()) - 1});
  double rest = t;
  double dt_s = t;
  while (rest > tiny) {
    // Checks, and the Courant number of the sub-step (flow up the channel
    // does not count).
    double courant = 0.0;
    for (int l = 1; l <= links; ++l) {
      if (!routed(m, l)) continue;
      const double dx = m.dx[l];
      for (int j = 1; j <= m.nx[l]; ++j) {
        const double a = m.area[j][l];
        if (std::isnan(a)) {
          m.area[j][l] = 0.0;
          m.yp[j][l] = m.bel[j][l];
          raise_own_message(
              format_text("In ex_flow_route 1:  cross-sectional area is not a number at link %d node %d\n", l, j));
          return -1;
        }
        if (m.yp[j][l] < m.bel[j][l]) {
          raise_own_message(format_text("in ex_flow_route 2, negative depth at link %d node %d\n", l, j) +
                            "program stopped.\n");
          return -1;
        }
        if (a > tiny) courant = std::max(courant, dt_s / dx * m.qp[j][l] / a);
      }
    }
    dt_s = courant_substep(dt_s, courant, m.max_courant_number);

    // The beds' exchange with the aquifer at the sub-step's start.
    if (exchange) {
      exchange_result = stream_aquifer_exchange(m);
      if (global_error.fatal) return -1;
    }

    // The state the sub-step starts from.
    copy_nodes(m, m.area, m.area_substep_old);
    copy_nodes(m, m.qp, m.qp_old, true);
    if (seepage) copy_nodes(m, m.qriv, m.qriv_old);
    if (fresh) {
      copy_nodes(m, m.qp, m.qp_last, true);
      copy_nodes(m, m.qp, m.qp_iter, true);
      fresh = false;
    }
    if (overbank) {
      copy_nodes(m, m.qlat, m.qlat_old);
      std::copy(m.ov_depth.begin(), m.ov_depth.begin() + static_cast<std::ptrdiff_t>(std::min(cells, m.ov_depth.size())),
                m.ov_depth_substep.begin());
    }

    continuity_volumes step;
    for (;;) {
      if (dt_s < shortest_substep) {
        raise_own_message(
            "The channel routing time step is getting really small\n"
            "less than 1/1000 of a second\n"
            "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \n"
            "Program stopped.\n");
        return -1;
      }
      rest -= dt_s;
      if (rest <= shortest_substep) {  // the last sub-step takes the rest
        dt_s += rest;
        rest = 0.0;
      }

      bool negative = false;
      double change = 1.0;
      for (int k = 0; k < passes && change > settled_change; ++k) {
        if (k > 0 && !sections.from_area(m, m.area)) return -1;
        if (compute_discharges(m, m.qp_last, dt_s) != 0) return -1;
        copy_nodes(m, m.area_substep_old, m.area);
        copy_nodes(m, m.area_substep_old, m.area_iter);
        if (seepage) copy_nodes(m, m.qriv_old, m.qriv);  // the pass limits the losses afresh
        if (!sections.from_area(m, m.area_iter)) return -1;
        chan_volume_balance(m, m.qp_last, m.area_iter, dt_s, t);  // predictor
        clear_negative_areas(m, m.area_iter);
        if (!sections.from_area(m, m.area_iter)) return -1;
        if (compute_discharges(m, m.qp_iter, dt_s) != 0) return -1;
        for (int l = 1; l <= links; ++l) {
          if (!routed(m, l) && !structure_link(m.ltype[l])) continue;
          for (int j = 1; j <= m.nx[l]; ++j) m.qp[j][l] = (m.qp_last[j][l] + m.qp_iter[j][l]) / 2.0;
        }
        step = chan_volume_balance(m, m.qp, m.area, dt_s, t);  // corrector
        change = 0.0;
        for (int l = 1; l <= links; ++l) {
          if (!routed(m, l)) continue;
          for (int j = 1; j <= m.nx[l]; ++j) {
            change = std::max(change, std::fabs(m.area[j][l] - m.area_iter[j][l]));
            if (m.area[j][l] < negative_area) negative = true;
          }
        }
        if (negative) break;
      }
      if (!negative) break;
      // A node went dry beyond rounding: the sub-step starts again, halved.
      copy_nodes(m, m.area_substep_old, m.area);
      copy_nodes(m, m.qp_old, m.qp, true);
      copy_nodes(m, m.qp_old, m.qp_last, true);
      copy_nodes(m, m.qp_old, m.qp_iter, true);
      if (overbank) {
        copy_nodes(m, m.qlat_old, m.qlat);
        std::copy(m.ov_depth_substep.begin(),
                  m.ov_depth_substep.begin() + static_cast<std::ptrdiff_t>(std::min(cells, m.ov_depth.size())),
                  m.ov_depth.begin());
      }
      rest += dt_s;
      dt_s *= 0.5;
      if (!sections.from_area(m, m.area)) return -1;
    }
    v.lateral_in += step.lateral_in;
    v.lateral_out += step.lateral_out;
    v.sewer += step.sewer;
    v.point_in += step.point_in;
    v.point_out += step.point_out;
    v.point_file += step.point_file;
    v.point_unmet += step.point_unmet;
    if ((m.chan_con_trans || m.chan_sed_on) && !m.point_withdrawn_substep.empty()) {
      // The settled sub-step's withdrawals; the next sub-step sets its own.
      double* constituents = m.chan_con_trans ? m.point_withdrawn_vol.data() : nullptr;
      double* sediment = m.chan_sed_on ? m.point_withdrawn_sed.data() : nullptr;
      double* last = m.point_withdrawn_substep.data();
      for (std::size_t i = 0; i < m.point_withdrawn_substep.size(); ++i) {
        if (constituents != nullptr) constituents[i] += last[i];
        if (sediment != nullptr) sediment[i] += last[i];
        last[i] = 0.0;
      }
    }
    v.pumped += step.pumped;

    clear_negative_areas(m, m.area);
    if (!sections.from_area(m, m.area)) return -1;

    if (m.lakes_on) {
      lake_links_exchange(m, dt_s);
      if (m.lake_gw_on) lake_seepage(m, dt_s);
    }
    if (seepage) seepage_to_cells(m, dt_s);
    if (overbank && rest > tiny) overbank_return(m, rest, v);

    // The water each routed node and each structure passed in the sub-step
    // (a structure's last node the flow it held), for the constituent and
    // the sediment routing: what crosses a structure, out of a lake too,
    // carries its dissolved mass and wash load with it.
    const auto add_passed_volume = [&](block_2d<double>& into) {
      for (int l = 1; l <= links; ++l) {
        if (!routed(m, l) && !structure_link(m.ltype[l])) continue;
        for (int j = 1; j <= m.nx[l]; ++j) into[j][l] += dt_s * m.qp[j][l];
      }
    };
    if (m.chan_con_trans && !m.qp_vol.empty()) add_passed_volume(m.qp_vol);
    if (m.chan_sed_on && covers(m.qp_vol_sed, m.max_nodes, links)) add_passed_volume(m.qp_vol_sed);
    if (routed(m, outlet)) v.outlet += dt_s * m.qp[m.nx[outlet]][outlet];
    // The water each hydrograph location passed, for the calibration's
    // second result of the location.
    if (location_volumes) {
      for (int i = 1; i <= location_count; ++i) {
        const int node = m.hnode[static_cast<std::size_t>(i)];
        const int link = m.hlink[static_cast<std::size_t>(i)];
        if (link >= 1 && link <= links && node >= 1 && node <= m.qp.rows() && link <= m.qp.cols())
          m.hydro_point_vol[static_cast<std::size_t>(i)] += dt_s * m.qp[node][link];
      }
    }
    ++m.route_substeps;
  }
  if (!m.pump_inflow.empty()) std::fill_n(m.pump_inflow.data(), m.pump_inflow.size(), 0.0);
  return exchange_result;
}

bool lake_above_minimum(const model& m) {
  if (!m.lakes_on) return false;
  const int lakes =
      std::min({m.num_lakes, static_cast<int>(m.lake_elev.size()) - 1, static_cast<int>(m.minwse.size()) - 1});
  for (int k = 1; k <= lakes; ++k)
    if (m.lake_elev[static_cast<std::size_t>(k)] > m.minwse[static_cast<std::size_t>(k)]) return true;
  return false;
}

void book_lake_exchange(model& m, bool channel) {
  const int lakes =
      std::min({m.num_lakes, static_cast<int>(m.lake_in_dv.size()) - 1, static_cast<int>(m.lake_out_dv.size()) - 1});
  double& in_event = channel ? m.lake_chan_in_event : m.lake_in_event;
  double& out_event = channel ? m.lake_chan_out_event : m.lake_out_event;
  for (int k = 1; k <= lakes; ++k) {
    const auto i = static_cast<std::size_t>(k);
    in_event += m.lake_in_dv[i];
    out_event += m.lake_out_dv[i];
    m.lake_in_total += m.lake_in_dv[i];
    m.lake_out_total += m.lake_out_dv[i];
    m.lake_in_dv[i] = 0.0;
    m.lake_out_dv[i] = 0.0;
  }
}

namespace {

// Whether the network's per-link and per-node arrays reach every link and
// node the routing visits.
bool network_arrays_ready(const model& m) {
  const int links = m.num_links;
  for (const std::vector<int>* v : {&m.ltype, &m.nx, &m.og_nx1, &m.dslink, &m.ndep, &m.ldex})
    if (static_cast<int>(v->size()) <= links) return false;
  if (static_cast<int>(m.dx.size()) <= links || static_cast<int>(m.inv_mannings_n.size()) <= links) return false;
  const int rows = m.nodes_dim;
  for (const block_2d<double>* a : {&m.area, &m.area_old, &m.qp, &m.yp, &m.bel, &m.chan_depth, &m.conv, &m.dconv,
                                    &m.topw, &m.qlat, &m.bankfull_dep})
    if (!covers(*a, rows, links)) return false;
  for (int l = 1; l <= links; ++l)
    if (m.og_nx1[l] > rows - 1 || m.nx[l] > m.og_nx1[l] || m.nx[l] < 0) return false;
  // The beds' exchange with the aquifer: per node, and per cell for lakes.
  if (m.stream_loss_on && !covers(m.qriv, rows, links)) return false;
  if (m.lake_gw_on) {
    for (const std::vector<double>* v : {&m.lake_gw_rate, &m.lake_source})
      if (static_cast<int>(v->size()) <= m.num_cells) return false;
    if (static_cast<int>(m.lake_mask.size()) <= m.num_cells) return false;
  }
  if (m.num_stream_cells > 0) {
    if (static_cast<int>(m.gst_ncellsingrid.size()) <= m.num_stream_cells || !covers(m.gst_qlat, m.num_stream_cells, 1))
      return false;
    for (int s = 1; s <= m.num_stream_cells; ++s)
      if (m.gst_ncellsingrid[s] > m.gst_qlat.cols()) return false;
  }
  return true;
}

bool check_network(model& m) {
  if (!(m.max_courant_number > 0.0) || !std::isfinite(m.max_courant_number))
    return stop_with(format_text(
        "Error: MAX_COURANT_NUMBER is %lf; the channel routing needs a value above 0.  Program terminated.\n",
        m.max_courant_number));
  if (!network_arrays_ready(m))
    return stop_with("Error: the channel routing is missing node arrays of the channel network.  Program terminated.\n");
  const int links = m.num_links;
  for (int l = 1; l <= links; ++l) {
    const int type = m.ltype[l];
    if (routed_channel_link(type) && m.og_nx1[l] >= 1 && !(m.dx[l] > 0.0))
      return stop_with(format_text(
          "Error: link %d has a node spacing (DX) of %lf; the channel routing needs a spacing above 0.  Program "
          "terminated.\n",
          l, m.dx[l]));
    for (int k = 1; k <= m.ndep[l]; ++k) {
      const int u = k <= m.uslinks.cols() && l <= m.uslinks.rows() ? m.uslinks[l][k] : 0;
      if (u < 1 || u > links || u == l)
        return stop_with(format_text(
            "Error: link %d names upstream link %d, which is not another link of the channel network.  Program "
            "terminated.\n",
            l, u));
    }
    const int d = m.dslink[l];
    if (l < links && (d < 1 || d > links || d == l))
      return stop_with(format_text(
          "Error: link %d flows into link %d.  Every link but the outlet link (link %d) must flow into another link "
          "of the network.  Program terminated.\n",
          l, d, links));
  }
  const int outlet_nodes = m.og_nx1[links];
  if (routed_channel_link(m.ltype[links]) && !m.head_bound_on && outlet_nodes < 2)
    return stop_with(format_text(
        "Error: the outlet link %d has %d computational node(s).  Without HEAD_BOUND the outlet discharge follows "
        "the bed slope between the last two nodes: give the outlet link at least three NODES.  Program terminated.\n",
        links, outlet_nodes));
  return true;
}

}  // namespace

void prepare_channel_routing(model& m) {
  if (!m.chan_explicit_on || m.num_links < 1) return;
  if (!check_network(m)) return;
  // Channels that hold water or receive it from their heads or their point
  // sources take part from the first step; otherwise lateral inflow or
  // lakes bring them in.
  bool active = m.first_order_chan_q > tiny || m.chan_pt_on;
  for (int l = 1; l <= m.num_links && !active; ++l) {
    if (!routed(m, l)) continue;
    for (int j = 1; j <= m.nx[l]; ++j)
      if (m.area[j][l] > tiny || point_series(m, j, l) != nullptr) active = true;
  }
  if (active) m.chan_active = 1;
}

int lake_of_link(const model& m, int link) {
  if (link < 1 || link > m.num_links) return 0;
  int k = value_at(m.lake2link, link);
  if (k < 1 && lake_link(value_at(m.ltype, link))) k = value_at(m.ldex, link);
  return k >= 1 && k <= m.num_lakes ? k : 0;
}
