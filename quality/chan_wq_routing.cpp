#include "quality/chan_wq_routing.h"
// The dissolved constituents of the channels and lakes: the masses other
// steps accumulated become source rates at the nodes and lakes, advection
// and dispersion move them along the routed links with explicit sub-steps
// and a predictor-corrector pass, and the interval's masses are booked.
//
// How mass crosses links that store no water of their own:
// - a lake link gives its lake's concentration to node 1 of the routed link
//   below with the water that leaves through that node (the lake books the
//   same mass out);
// - a structure link passes the mass that leaves its upstream links' last
//   nodes on to the link below (or the lake below) with their discharge,
//   so what one side loses the other gains.

#include <algorithm>
#include <cmath>
#include <string>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "channel/lateral_inflow.h"
#include "channel/link_classes.h"
#include "channel/channel_state.h"
#include "channel/routing_state.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "overland/open_share.h"
#include "quality/chan_con_steps.h"
#include "quality/chan_wq_work.h"
#include "quality/quality_steps.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double seconds_per_day = 86400.0;
constexpr double min_substep = 0.001;        // s: below this the run stops
constexpr double courant_target = 0.5;
constexpr double courant_floor_step = 0.1;   // s: the Courant limit shortens no further
constexpr double corrector_tolerance = 1e-6;  // g/m3
constexpr int max_corrector_passes = 100;     // over the whole interval
constexpr double negative_mass_limit = -1e-6;  // g: a predicted mass below it halves the sub-step
constexpr double small_volume = 1e-6;          // m3
constexpr double dry_courant = 5.0;

// ---------------------------------------------------------------------------
// The network as the routing sees it

int last_node(const model& m, int j) { return std::clamp(m.nx[j], 0, m.nodes_dim - 1); }
int last_pos(const model& m, int j) { return channel_position(m, last_node(m, j), j); }
bool structure(const model& m, int j) { return (m.ltype[j] & link_structure) != 0; }
bool lake_like(const model& m, int j) { return lake_like_link(m.ltype[j]); }
bool routed(const model& m, int j) { return routed_channel_link(m.ltype[j]) && m.nx[j] >= 1; }
bool link_in_range(const model& m, int j) { return j >= 1 && j <= m.num_links; }

// The lake a lake link or a captured link stands for; 0 for none.
int lake_of(const model& m, int j) { return m.lakes_on ? lake_of_link(m, j) : 0; }

int outlet_position(const model& m) {
  return routed(m, m.num_links) ? last_pos(m, m.num_links) : 0;
}

// The upstream links of j (count clamped to the table).
int upstream_count(const model& m, int j) { return std::clamp(m.ndep[j], 0, m.uslinks.cols()); }

// Every link, node and lake number the routing reads fits the arrays it
// reads them from.
bool network_fits(const model& m) {
  const int links = m.num_links;
  const auto need = static_cast<std::size_t>(links) + 1;
  if (links < 1 || m.nodes_dim < 2 || m.links_dim < links) return false;
  for (const std::vector<int>* v : {&m.nx, &m.ltype, &m.dslink, &m.ndep, &m.lake2link, &m.ldex})
    if (v->size() < need) return false;
  if (m.dx.size() < need || m.uslinks.empty() || m.uslinks.rows() < links) return false;
  const int rows = m.nodes_dim - 1;
  for (const block_2d<double>* a : {&m.qp_vol, &m.qp, &m.area, &m.area_old})
    if (!covers(*a, rows, links)) return false;
  if (channel_position(m, rows, links) > m.linknode_size) return false;
  for (int j = 1; j <= links; ++j) {
    if (m.dslink[j] < 0 || m.dslink[j] > links) return false;
    for (int u = 1; u <= upstream_count(m, j); ++u)
      if (!link_in_range(m, m.uslinks[j][u])) return false;
  }
  const int n = m.num_contam;
  for (const array_2d<double>* t : {&m.chan_conc_table, &m.chan_mass_table, &m.chan_disp_table})
    if (t->count() < n || t->row_len() < m.linknode_size) return false;
  for (const block_2d<double>* a : {&m.chan_point_mass_flux, &m.chan_qlat_mass, &m.chan_mass, &m.chan_nsm_source,
                                    &m.chan_gw_mass, &m.dissolved_chan_flux})
    if (!covers(*a, n, m.linknode_size)) return false;
  if (m.lakes_on && m.num_lakes > 0) {
    const auto lakes = static_cast<std::size_t>(m.num_lakes) + 1;
    if (m.lake_volume.size() < lakes || m.lake_volume_last_chan.size() < lakes) return false;
    for (const block_2d<double>* a :
         {&m.lake_conc, &m.lake_mass, &m.lake_nsm_source, &m.lake_chan_inflow_mass, &m.lake_ov_inflow_mass,
          &m.lake_decay_mass, &m.lake_precip_mass, &m.lake_gw_mass, &m.lake_chan_outflow_mass,
          &m.lake_chan_exchange_mass})
      if (!covers(*a, n, m.num_lakes)) return false;
  }
  return true;
}

int lake_count(const model& m) { return m.lakes_on ? std::max(m.num_lakes, 0) : 0; }

// An element [c][p] of a table that may be missing (the sediment-bound
// arrays exist only when that option made them); null when not covered.
double* element(block_2d<double>& a, int c, int p) {
  return (!a.empty() && c <= a.rows() && p <= a.cols()) ? &a[c][p] : nullptr;
}

void add_kg(checked_array<double>& total, int c, double grams) {
  if (c >= 1 && c <= total.count()) total[c] += grams / 1000.0;
}

// ---------------------------------------------------------------------------
// Kernels

// Advective (g in the sub-step) and dispersive (g/s) fluxes of every node
// pair from the concentrations `conc`, stored at the pair's upper node;
// f = C / x, C the sub-step and x the interval.
void chan_wq_fluxes(const model& m, wq_lane& w, const double* conc, double* adv, double* disp, double f) {
  const double* D = w.wq_disp_work.data();
  const double* lake_conc = w.lake_wq_conc_work.data();
  auto lake_c = [&](int j) {
    const int k = lake_of(m, j);
    return k > 0 ? std::max(lake_conc[k], 0.0) : 0.0;
  };
  // What each lake can still give in the sub-step: a lake whose water runs
  // out under its outflow gives no more mass than it holds.
  std::vector<double>& left = w.lake_wq_left;
  for (std::size_t k = 1; k < left.size() && k < w.lake_wq_mass_work.size(); ++k)
    left[k] = std::max(w.lake_wq_mass_work[k], 0.0);
  // The mass `water` (m3 in the sub-step, > 0) takes out of lake-like link
  // j. A lake that holds no water at the sub-step's end keeps no dissolved
  // mass either: the water that leaves it takes all it has left (water that
  // runs through an emptied lake within a step would otherwise leave at its
  // working concentration of 0 and strand the mass it brought).
  auto from_lake = [&](int j, double water) {
    const int k = lake_of(m, j);
    if (k <= 0 || static_cast<std::size_t>(k) >= left.size()) return water * lake_c(j);
    const auto u = static_cast<std::size_t>(k);
    const bool dry = u < w.lake_vol_adt.size() && !(w.lake_vol_adt[u] > small_volume);
    const double want = dry ? left[u] : water * lake_c(j);
    if (!(want > 0.0)) return 0.0;
    const double given = std::min(want, left[u]);
    left[u] -= given;
    return given;
  };
  for (int j = 1; j <= m.num_links; ++j) {
    const int ups = upstream_count(m, j);
    if (structure(m, j)) {
      for (int k = 0; k <= last_node(m, j); ++k) adv[channel_position(m, k, j)] = disp[channel_position(m, k, j)] = 0.0;
      const int d = m.dslink[j];
      const double below = !link_in_range(m, d) ? 0.0 : routed(m, d) ? conc[channel_position(m, 1, d)] : lake_like(m, d) ? lake_c(d) : 0.0;
      double through = 0.0;
      bool from_channel = false;
      for (int i = 1; i <= ups; ++i) {
        const int u = m.uslinks[j][i];
        if (!routed(m, u)) continue;
        const int p = last_pos(m, u);
        const double q = m.qp_vol[last_node(m, u)][u];
        adv[p] = q * f * (q >= 0.0 ? conc[p] : below);
        disp[p] = 0.0;
        through += adv[p];
        from_channel = true;
      }
      if (!from_channel && ups >= 1 && lake_like(m, m.uslinks[j][1])) {
        // Out of a lake: the water the structure passed (its held flow) in
        // the sub-step.
        const double q = m.qp_vol[last_node(m, j)][j];
        through = q > tiny ? from_lake(m.uslinks[j][1], q * f) : q < 0.0 ? q * f * below : 0.0;
      }
      adv[last_pos(m, j)] = through;
      continue;
    }
    if (lake_like(m, j)) {
      for (int i = 1; i <= ups; ++i) {
        const int u = m.uslinks[j][i];
        if (structure(m, u)) continue;
        const int p = last_pos(m, u);
        disp[p] = 0.0;
        if (lake_like(m, u) || !routed(m, u)) {
          adv[p] = 0.0;
          continue;
        }
        const double q = m.qp_vol[last_node(m, u)][u];
        adv[p] = q > tiny ? q * f * conc[p] : q < -tiny ? -from_lake(j, -q * f) : 0.0;
      }
      if (lake_link(m.ltype[j])) {
        const int p = last_pos(m, j);
        const int d = m.dslink[j];
        adv[p] = disp[p] = 0.0;
        if (link_in_range(m, d) && routed(m, d)) {
          const double q = m.qp_vol[1][d];
          adv[p] = q > tiny ? from_lake(j, q * f) : q < -tiny ? q * f * conc[channel_position(m, 1, d)] : 0.0;
        }
      }
      continue;
    }
    if (!routed(m, j)) continue;
    const int n = last_node(m, j);
    const double dx = m.dx[j];
    auto pair = [&](int ku, int u, int kd, int d) {
      const int pu = channel_position(m, ku, u);
      const int pd = channel_position(m, kd, d);
      const double q = m.qp_vol[ku][u];
      adv[pu] = (q >= 0.0 ? conc[pu] : conc[pd]) * q * f;
      const double au = m.area_old[ku][u];
      const double ad = m.area_old[kd][d];
      disp[pu] = (au > 0.0 && ad > 0.0 && dx > 0.0) ? std::min(au * D[pu], ad * D[pd]) * (conc[pu] - conc[pd]) / dx : 0.0;
    };
    for (int k = 2; k <= n; ++k) pair(k - 1, j, k, j);
    for (int i = 1; i <= ups; ++i) {
      const int u = m.uslinks[j][i];
      if (structure(m, u) || lake_link(m.ltype[u])) continue;  // they set their own
      if (!routed(m, u)) {
        adv[last_pos(m, u)] = disp[last_pos(m, u)] = 0.0;
        continue;
      }
      pair(last_node(m, u), u, 1, j);
    }
    // The outlet's water leaves with the outlet node's concentration as it
    // runs (water flowing in there brings none); a link that leads nowhere
    // else passes nothing on.
    if (!link_in_range(m, m.dslink[j])) {
      const double q = j == m.num_links ? std::max(m.qp_vol[n][j], 0.0) : 0.0;
      adv[last_pos(m, j)] = q * f * conc[last_pos(m, j)];
      disp[last_pos(m, j)] = 0.0;
    }
  }
}

// Every link once, each after all the links upstream of it: a walk from
// each link that leads nowhere (the outlet) up its tributaries, a link
// written when its tributaries are; links the walk never reaches follow in
// number order.
std::vector<int> upstream_first_links(const model& m) {
  const int links = m.num_links;
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(links));
  std::vector<char> seen(static_cast<std::size_t>(links) + 1, 0);
  std::vector<std::pair<int, int>> stack;  // link, tributaries walked
  for (int root = 1; root <= links; ++root) {
    if (link_in_range(m, m.dslink[root]) || seen[static_cast<std::size_t>(root)]) continue;
    seen[static_cast<std::size_t>(root)] = 1;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [j, walked] = stack.back();
      if (walked < upstream_count(m, j)) {
        const int u = m.uslinks[j][++walked];
        if (link_in_range(m, u) && !seen[static_cast<std::size_t>(u)]) {
          seen[static_cast<std::size_t>(u)] = 1;
          stack.emplace_back(u, 0);
        }
        continue;
      }
      order.push_back(j);
      stack.pop_back();
    }
  }
  for (int j = 1; j <= links; ++j)
    if (!seen[static_cast<std::size_t>(j)]) order.push_back(j);
  return order;
}

// New mass and concentration of every routed node from `base` with the
// fluxes over a sub-step of C seconds, the links taken upstream first. A
// node passes downstream at most what it holds: its downstream advective
// flux is cut to that (a node that fills from dry during the interval
// carries the interval's whole discharge on a volume that starts at none),
// so the node below takes in what was passed, and a structure passes on
// what its channels gave it.
void chan_wq_node_update(const model& m, wq_lane& w, double* adv, const double* disp, double C,
                         const double* base, double* mass, double* conc) {
  const double* source = w.wq_source_rate.data();
  const double* withdraw = w.wq_withdraw_rate.data();
  const double* spill = w.wq_spill_rate.data();
  double* withdrawn = w.wq_withdrawn.data();
  double* spilled = w.wq_spilled.data();
  for (const int j : m.chan_wq.link_order) {
    if (structure(m, j)) {
      double through = 0.0;
      bool from_channel = false;
      for (int i = 1; i <= upstream_count(m, j); ++i) {
        const int u = m.uslinks[j][i];
        if (!routed(m, u)) continue;
        through += adv[last_pos(m, u)];
        from_channel = true;
      }
      if (from_channel) adv[last_pos(m, j)] = through;
      continue;
    }
    if (!routed(m, j)) continue;
    const int n = last_node(m, j);
    const int ups = upstream_count(m, j);
    for (int k = 1; k <= n; ++k) {
      const int p = channel_position(m, k, j);
      double adv_in = 0.0;
      double disp_in = 0.0;
      if (k == 1) {
        for (int i = 1; i <= ups; ++i) {
          const int q = last_pos(m, m.uslinks[j][i]);
          adv_in += adv[q];
          disp_in += disp[q];
        }
      } else {
        adv_in = adv[p - 1];
        disp_in = disp[p - 1];
      }
      mass[p] = base[p] + (disp_in - disp[p] + source[p]) * C + (adv_in - adv[p]);
      if (mass[p] < 0.0 && adv[p] > 0.0) {
        const double cut = std::min(adv[p], -mass[p]);
        adv[p] -= cut;
        mass[p] += cut;
      }
      const double volume = w.area_adt[k][j] * m.dx[j];
      // The water a point withdraws and the water the node spills over its
      // banks share the node's mass with the water that stays, in
      // proportion: a node they leave dry gives them all.
      withdrawn[p] = 0.0;
      spilled[p] = 0.0;
      const double out = withdraw[p] * C;
      const double over = spill[p] * C;
      if (out + over > 0.0 && mass[p] > 0.0) {
        const double taken = mass[p] * (out + over) / (std::max(volume, 0.0) + out + over);
        withdrawn[p] = taken * out / (out + over);
        spilled[p] = taken - withdrawn[p];
        mass[p] -= taken;
      }
      // A node without water keeps its mass, at no concentration, until
      // water comes back to carry it on.
      conc[p] = volume < tiny ? 0.0 : mass[p] / volume;
    }
  }
}

// The lakes over a sub-step of C seconds: what the channels bring and take
// with the fluxes `adv`, their own sources, and the concentration at the
// volume reached.
void lake_wq_update(model& m, wq_lane& w, const double* adv, double C) {
  const int c = w.constituent;
  double* lake_mass = w.lake_wq_mass_work.data();
  for (int j = 1; j <= m.num_links; ++j) {
    if (!lake_like(m, j)) continue;
    const int k = lake_of(m, j);
    if (k == 0) continue;
    for (int i = 1; i <= upstream_count(m, j); ++i) {
      const int u = m.uslinks[j][i];
      if (lake_like(m, u)) continue;
      const double in = adv[last_pos(m, u)];
      lake_mass[k] += in;
      m.lake_chan_inflow_mass[c][k] += in;
      w.lake_wq_inflow_total += in;
    }
    const int d = m.dslink[j];
    if (!lake_link(m.ltype[j]) || !link_in_range(m, d) || lake_like(m, d)) continue;
    const double out = structure(m, d) ? adv[last_pos(m, d)] : adv[last_pos(m, j)];
    lake_mass[k] -= out;
    m.lake_chan_outflow_mass[c][k] += out;
    w.lake_wq_outflow_total += out;
  }
  for (int k = 1; k <= lake_count(m); ++k) {
    lake_mass[k] += C * w.lake_wq_source_rate[k];
    // A lake without water keeps its mass, at no concentration (a film of
    // water under a cubic millimetre is none: its concentration would be
    // its mass over nothing).
    const double v = w.lake_vol_adt[k];
    w.lake_wq_conc_work[k] = v > small_volume ? lake_mass[k] / v : 0.0;
  }
}

// Largest Courant number of the routed nodes for a sub-step of C seconds.
double largest_courant(const model& m, const wq_lane& w, double C, double x) {
  double E = 0.0;
  for (int j = 1; j <= m.num_links; ++j) {
    if (!routed(m, j)) continue;
    for (int k = 1; k <= last_node(m, j); ++k) {
      const double v = C * std::fabs(m.qp_vol[k][j]) / x;
      const double volume = m.dx[j] * w.area_adt[k][j];
      const double courant = volume > small_volume ? v / volume : m.dx[j] * m.area[k][j] > small_volume ? dry_courant : v;
      E = std::max(E, courant);
    }
  }
  return E;
}

template <class F>
void each_routed_node(const model& m, F&& f) {
  for (int j = 1; j <= m.num_links; ++j) {
    if (!routed(m, j)) continue;
    for (int k = 1; k <= last_node(m, j); ++k) f(k, j, channel_position(m, k, j));
  }
}

void clear_negative_conc(const model& m, std::vector<double>& conc) {
  each_routed_node(m, [&](int, int, int p) {
    if (conc[p] < -tiny) conc[p] = 0.0;
  });
}

// ---------------------------------------------------------------------------
// One constituent

void clear_lane(wq_lane& w, int c) {
  w.wq_outlet_mass_total = w.wq_point_mass_total = w.wq_decay_mass_total = w.wq_qlat_mass_total = 0.0;
  w.wq_point_out_total = w.wq_spill_total = 0.0;
  w.wq_gw_mass_total = w.wq_nsm_source_total = w.wq_nsm_sink_total = 0.0;
  w.wq_sed_source_total = w.lake_wq_inflow_total = w.lake_wq_outflow_total = w.lake_wq_point_total = 0.0;
  w.lake_wq_decay_total = w.lake_wq_gw_total = w.lake_wq_precip_total = w.lake_wq_exchange_total = 0.0;
  w.lake_wq_ov_inflow_total = w.lake_wq_nsm_total = w.lake_sed_contam_dmt = 0.0;
  w.failed = false;
  w.constituent = c;
  w.halvings = 0;
  for (std::vector<double>* v : {&w.wq_adv_flux, &w.wq_disp_flux, &w.wq_adv_flux_new, &w.wq_disp_flux_new,
                                 &w.wq_adv_sum, &w.wq_source_rate, &w.wq_withdraw_rate, &w.wq_withdrawn,
                                 &w.wq_spill_rate, &w.wq_spilled, &w.wq_spilled_sum, &w.wq_sed_uptake})
    std::fill(v->begin(), v->end(), 0.0);
}

void book_totals(model& m, const wq_lane& w, int c) {
  add_kg(m.event_chan_mass_out, c, w.wq_outlet_mass_total);
  add_kg(m.CHAN_MASS_OUT, c, w.wq_outlet_mass_total);
  add_kg(m.GLOBAL_MASS_OUT, c, w.wq_outlet_mass_total);
  add_kg(m.event_chan_point_mass, c, w.wq_point_mass_total);
  add_kg(m.CHAN_POINT_MASS, c, w.wq_point_mass_total);
  add_kg(m.GLOBAL_POINT_SOURCE, c, w.wq_point_mass_total);
  add_kg(m.event_chan_point_loss, c, w.wq_point_out_total);
  add_kg(m.CHAN_POINT_LOSS, c, w.wq_point_out_total);
  add_kg(m.GLOBAL_MASS_OUT, c, w.wq_point_out_total);
  add_kg(m.event_chan_decay_mass, c, w.wq_decay_mass_total);
  add_kg(m.CHAN_MASS_DECAY, c, w.wq_decay_mass_total);
  add_kg(m.GLOBAL_MASS_DECAY, c, w.wq_decay_mass_total);
  add_kg(m.event_chan_qlat_mass, c, w.wq_qlat_mass_total);
  add_kg(m.CHAN_QLAT_MASS, c, w.wq_qlat_mass_total);
  // What the spills gave the cells is the cells' lateral exchange too.
  add_kg(m.event_ov_qlat_mass, c, -w.wq_spill_total);
  add_kg(m.OV_QLAT_MASS, c, -w.wq_spill_total);
  add_kg(m.event_chan_gw_mass, c, w.wq_gw_mass_total);
  add_kg(m.CHAN_GW_MASS, c, w.wq_gw_mass_total);
  add_kg(m.GLOBAL_GW_MASS, c, w.wq_gw_mass_total);
  add_kg(m.event_chan_nsm_source_mass, c, w.wq_nsm_source_total);
  add_kg(m.CHAN_NSM_SOURCE_MASS, c, w.wq_nsm_source_total);
  add_kg(m.GLOBAL_NSM_SOURCE_MASS, c, w.wq_nsm_source_total);
  // Sinks are kept as positive losses in every layer.
  add_kg(m.event_chan_nsm_sink_mass, c, w.wq_nsm_sink_total);
  add_kg(m.CHAN_NSM_SINK_MASS, c, w.wq_nsm_sink_total);
  add_kg(m.GLOBAL_NSM_SINK_MASS, c, w.wq_nsm_sink_total);
  add_kg(m.event_chan_sed_source_mass, c, w.wq_sed_source_total);
  add_kg(m.CHAN_SED_SOURCE_MASS, c, w.wq_sed_source_total);
  add_kg(m.event_lake_chan_inflow_mass, c, w.lake_wq_inflow_total);
  add_kg(m.LAKE_CHAN_INFLOW_MASS, c, w.lake_wq_inflow_total);
  add_kg(m.event_lake_chan_outflow_mass, c, w.lake_wq_outflow_total);
  add_kg(m.LAKE_CHAN_OUTFLOW_MASS, c, w.lake_wq_outflow_total);
  add_kg(m.event_lake_point_mass, c, w.lake_wq_point_total);
  add_kg(m.LAKE_POINT_MASS, c, w.lake_wq_point_total);
  add_kg(m.GLOBAL_POINT_SOURCE, c, w.lake_wq_point_total);
  add_kg(m.event_lake_decay_mass, c, w.lake_wq_decay_total);
  add_kg(m.LAKE_DECAY_MASS, c, w.lake_wq_decay_total);
  add_kg(m.GLOBAL_MASS_DECAY, c, w.lake_wq_decay_total);
  add_kg(m.event_lake_gw_mass, c, w.lake_wq_gw_total);
  add_kg(m.LAKE_GW_MASS, c, w.lake_wq_gw_total);
  add_kg(m.GLOBAL_GW_MASS, c, w.lake_wq_gw_total);
  add_kg(m.event_lake_precip_mass, c, w.lake_wq_precip_total);
  add_kg(m.LAKE_PRECIP_MASS, c, w.lake_wq_precip_total);
  add_kg(m.GLOBAL_PRECIP_MASS, c, w.lake_wq_precip_total);
  add_kg(m.event_lake_exchange_mass, c, w.lake_wq_exchange_total);
  add_kg(m.LAKE_EXCHANGE_MASS, c, w.lake_wq_exchange_total);
  add_kg(m.event_lake_ov_inflow_mass, c, w.lake_wq_ov_inflow_total);
  add_kg(m.LAKE_OV_INFLOW_MASS, c, w.lake_wq_ov_inflow_total);
  if (w.lake_wq_nsm_total > 0.0) {
    add_kg(m.LAKE_NSM_SOURCE_MASS, c, w.lake_wq_nsm_total);
    add_kg(m.GLOBAL_NSM_SOURCE_MASS, c, w.lake_wq_nsm_total);
  } else {
    add_kg(m.LAKE_NSM_SINK_MASS, c, -w.lake_wq_nsm_total);
    add_kg(m.GLOBAL_NSM_SINK_MASS, c, -w.lake_wq_nsm_total);
  }
  if (m.sediment_contam && m.lakes_on) {
    add_kg(m.event_lake_sed_contam_source_mass, c, w.lake_sed_contam_dmt);
    add_kg(m.LAKE_SED_CONTAM_SOURCE_MASS, c, w.lake_sed_contam_dmt);
  }
}

// visit(stream cell, pair, cell, position, volume) for every pair of a
// routed link that spilled water onto its cell since the last routing, in
// stream-cell and pair order.
template <class F>
void each_spill(const model& m, F&& visit) {
  const block_2d<double>& spill = m.gst_spill_vol;
  const int streams = std::min({m.num_stream_cells, spill.rows(), m.gst_link.rows(), m.gst_node.rows(),
                                m.gst_gnum.rows(), static_cast<int>(m.gst_ncellsingrid.size()) - 1});
  for (int s = 1; s <= streams; ++s) {
    const int pairs = std::min({m.gst_ncellsingrid[static_cast<std::size_t>(s)], spill.cols(), m.gst_link.cols(),
                                m.gst_node.cols(), m.gst_gnum.cols()});
    for (int k = 1; k <= pairs; ++k) {
      const double v = spill[s][k];
      const int l = m.gst_link[s][k];
      const int j = m.gst_node[s][k];
      const int cell = m.gst_gnum[s][k];
      if (!(v > 0.0) || !link_in_range(m, l) || !routed(m, l) || j < 1 || j > last_node(m, l) || cell < 1 ||
          cell > m.num_cells)
        continue;
      visit(s, k, cell, channel_position(m, j, l), v);
    }
  }
}

// Each cell receives, of what its node's spills took from the node over
// the interval, the share of its own spilled water: what the node gave is
// what the cells receive, on both sides' lateral lines.
void give_spills_to_cells(model& m, wq_lane& w, int c, double a) {
  if (m.contam_mass.count() < c || m.contam_conc.count() < c) return;
  double* mass = m.contam_mass[c];
  double* conc = m.contam_conc[c];
  const int cells = std::min(m.contam_mass.row_len(), m.contam_conc.row_len());
  // A cell's sorbed pool holds its dissolved mass too between the overland
  // step and the next partitioning: the water's share joins it there.
  double* pool = m.sediment_contam && m.ov_con.sorbed_pool_holds_total && m.ov_sed_contam_mass.count() >= c &&
                         m.ov_sed_contam_mass.row_len() >= m.num_cells
                     ? m.ov_sed_contam_mass[c]
                     : nullptr;
  const double area = m.grid_size * m.grid_size;
  double given = 0.0;
  each_spill(m, [&](int, int, int cell, int p, double v) {
    const double node_spill = w.wq_spill_rate[p] * a;
    if (cell > cells || !(node_spill > 0.0) || !(w.wq_spilled_sum[p] > 0.0)) return;
    const double g = w.wq_spilled_sum[p] * std::min(v / node_spill, 1.0);
    mass[cell] += g;
    if (pool != nullptr) pool[cell] += g;
    const double water = m.ov_depth[static_cast<std::size_t>(cell)] * area * open_share(m, cell);
    if (water > tiny) conc[cell] = mass[cell] / water;
    given += g;
  });
  w.wq_spill_total += given;
  w.wq_qlat_mass_total -= given;
}

void route_constituent(model& m, wq_lane& w, int c, double a) {
  clear_lane(w, c);
  const int outlet = outlet_position(m);
  for (int j = m.num_links; j >= 1; --j) {
    if (!routed(m, j)) continue;
    for (int k = last_node(m, j); k >= 1; --k) {
      const int p = channel_position(m, k, j);
      w.wq_conc_work[p] = m.chan_conc_table[c][p];
      w.wq_mass_work[p] = m.chan_mass_table[c][p];
      w.wq_disp_work[p] = m.chan_disp_table[c][p];
      w.wq_source_rate[p] = chan_node_source_rate(m, w, c, p, a, p == outlet);
      if (!m.point_withdrawn_vol.empty() && k <= m.point_withdrawn_vol.rows() && j <= m.point_withdrawn_vol.cols())
        w.wq_withdraw_rate[p] = m.point_withdrawn_vol[k][j] / a;
    }
  }
  const bool spills = spills_carry_mass(m);
  if (spills) each_spill(m, [&](int, int, int, int p, double v) { w.wq_spill_rate[p] += v / a; });
  for (int k = 1; k <= lake_count(m); ++k) {
    w.lake_wq_conc_work[k] = m.lake_conc[c][k];
    w.lake_wq_mass_work[k] = m.lake_mass[c][k];
    w.lake_wq_source_rate[k] = lake_source_rate(m, w, c, k, a);
  }

  w.failed = !route_chan_wq(m, w, a);
  if (outlet > 0) w.wq_outlet_mass_total = w.wq_adv_sum[static_cast<std::size_t>(outlet)];

  std::string& lines = m.chan_wq.nan_lines[static_cast<std::size_t>(c)];
  lines.clear();
  block_2d<double>& total = m.chan_tot_node_mass;
  for (int j = m.num_links; j >= 1; --j) {
    if (!routed(m, j)) continue;
    for (int k = last_node(m, j); k >= 1; --k) {
      const int p = channel_position(m, k, j);
      double mass = w.wq_mass_work[p];
      double conc = w.wq_conc_work[p];
      if (mass < 0.0) mass = conc = 0.0;
      // The sediment's uptake, no more than the node's water holds now. The
      // partitioning credited the attached phase with the whole uptake: the
      // part the water cannot pay goes back to it, so the attached mass
      // holds only what the water gave.
      const double uptake = w.wq_sed_uptake[static_cast<std::size_t>(p)];
      if (uptake > 0.0) {
        const double paid = std::min(uptake, mass);
        if (mass > 0.0) conc *= (mass - paid) / mass;
        mass -= paid;
        w.wq_sed_source_total -= paid;
        // Without the attached books the rest waits on the node.
        if (!chan_sorbed_refund(m, c, p, uptake - paid))
          if (double* s = element(m.chan_node_sed_source_mass, c, p)) *s -= uptake - paid;
      }
      if (m.area[k][j] <= 0.0) conc = 0.0;  // a dry node keeps its mass
      m.chan_mass_table[c][p] = mass;
      m.chan_conc_table[c][p] = conc;
      m.dissolved_chan_flux[c][p] = w.wq_adv_sum[p] / a;
      // The total holds the attached mass, which never goes below zero (the
      // attached fluxes give no more than a node holds): the dissolved mass
      // joins it again.
      if (m.sediment_contam) {
        if (double* t = element(total, c, p)) {
          const double sum = *t + mass;
          if (std::isnan(sum))
            lines += format_text("Total node mass, contam %d chaddr %d NAN \n", c, p);
          else
            *t = sum;
        }
      }
    }
  }
  for (int k = 1; k <= lake_count(m); ++k) {
    m.lake_conc[c][k] = w.lake_wq_conc_work[k];
    m.lake_mass[c][k] = w.lake_wq_mass_work[k];
    if (m.sediment_contam) {
      if (double* t = element(m.lake_tot_mass, c, k)) {
        const double sum = *t + std::max(w.lake_wq_mass_work[k], 0.0);
        if (std::isnan(sum))
          lines += format_text("Total lake mass, contam %d lake %d NAN \n", c, k);
        else
          *t = sum;
      }
    }
  }
  if (spills) give_spills_to_cells(m, w, c, a);
  book_totals(m, w, c);
  if (outlet > 0) m.dissolved_chan_flux[c][outlet] = w.wq_outlet_mass_total / a;
}

bool size_lane(wq_lane& w, int positions, int rows, int cols, int lakes) {
  return guarded_allocation("wq_lane", [&] {
    for (std::vector<double>* v :
         {&w.wq_conc_work, &w.wq_mass_work, &w.wq_disp_work, &w.wq_source_rate, &w.wq_adv_flux, &w.wq_disp_flux,
          &w.wq_adv_flux_new, &w.wq_disp_flux_new, &w.wq_conc_new, &w.wq_mass_new, &w.wq_conc_corr, &w.wq_mass_corr,
          &w.wq_adv_sum, &w.wq_withdraw_rate, &w.wq_withdrawn, &w.wq_spill_rate, &w.wq_spilled, &w.wq_spilled_sum, &w.wq_sed_uptake})
      v->assign(static_cast<std::size_t>(positions) + 1, 0.0);
    w.area_adt.reset(rows, cols);
    w.area_adt_start.reset(rows, cols);
    for (std::vector<double>* v : {&w.lake_wq_conc_work, &w.lake_wq_mass_work, &w.lake_wq_source_rate,
                                   &w.lake_vol_adt, &w.lake_vol_adt_start, &w.lake_wq_left})
      v->assign(static_cast<std::size_t>(lakes) + 1, 0.0);
  });
}

}  // namespace

// ---------------------------------------------------------------------------

double take_share(double& q, double a, double t, double step_days) {
  const double whole = q;
  if (std::fabs(whole) <= tiny) return 0.0;
  double part = whole;
  if (a < t && std::fabs(a - t) / seconds_per_day > step_days) part = whole * a / t;
  q -= part;
  return part;
}

double chan_node_source_rate(model& m, wq_lane& w, int c, int p, double a, bool outlet) {
  chan_wq_work& q = m.chan_wq;
  const double start = m.chan_mass_table[c][p];
  const double sd = m.step_days;
  double B = start;
  double terms = 0.0;
  if (m.chan_pt_on) {
    double& E = m.chan_point_mass_flux[c][p];
    if (std::fabs(E) > tiny) {
      double applied = E;
      if (B + E < 0.0) {
        applied = -B;
        E += B;  // the withdrawal not met waits for a later interval
        B = 0.0;
      } else {
        E = 0.0;
        B += applied;
      }
      w.wq_point_mass_total += applied;
      terms += applied;
    }
  }
  // The outlet's water takes its mass in the routing, at the node's
  // concentration as it runs: the outlet step's estimate (the last
  // interval's concentration) is not taken again.
  if (outlet && static_cast<std::size_t>(c) < q.chan_outlet_mass.size()) q.chan_outlet_mass[static_cast<std::size_t>(c)] = 0.0;
  // A withdrawal limited by what the node holds; true when the limit bit.
  auto gain = [&](double H, double& total) {
    bool limited = false;
    if (H < 0.0 && B + H < 0.0) {
      H = -B;
      limited = true;
    }
    B += H;
    total += H;
    terms += H;
    return limited;
  };
  gain(take_share(m.chan_qlat_mass[c][p], a, m.ov_con.lateral_seconds, sd), w.wq_qlat_mass_total);
  if (m.stream_loss_on) {
    double& acc = m.chan_gw_mass[c][p];
    if (gain(take_share(acc, a, q.gw_interval, sd), w.wq_gw_mass_total)) acc = 0.0;
  }
  const int type = c <= m.constituent_type.count() ? m.constituent_type[c] : 0;
  if (m.contam_on && type == 1) {
    double& acc = m.chan_mass[c][p];
    const double L = take_share(acc, a, q.decay_interval, sd);
    if (L > B) {
      w.wq_decay_mass_total += B;
      terms -= B;
      acc = 0.0;
      B = 0.0;
    } else if (L > 0.0) {
      w.wq_decay_mass_total += L;
      terms -= L;
      B -= L;
    } else {
      w.wq_decay_mass_total += L;
    }
  }
  if (type == 2) {
    double M = take_share(m.chan_nsm_source[c][p], a, q.nsm_interval * seconds_per_day, sd);
    if (M > 0.0) {
      w.wq_nsm_source_total += M;
    } else if (M < 0.0) {
      M = std::max(M, -std::max(B, 0.0));
      w.wq_nsm_sink_total -= M;
    }
    B += M;
    terms += M;
  }
  if (m.sediment_contam) {
    if (double* s = element(m.chan_node_sed_source_mass, c, p)) {
      // A release joins the water over the interval. An uptake is taken
      // from what the node holds once the interval's water has been routed
      // (route_constituent): as a steady sink it could take what the water
      // has already carried on.
      if (*s >= 0.0) {
        B += *s;
        w.wq_sed_source_total += *s;
        terms += *s;
      } else if (static_cast<std::size_t>(p) < w.wq_sed_uptake.size()) {
        w.wq_sed_uptake[static_cast<std::size_t>(p)] = -*s;
      }
      *s = 0.0;
    }
  }
  double r = terms / a;
  if (r * a + start < 0.0) r = -start / a;
  return r;
}

double lake_source_rate(model& m, wq_lane& w, int c, int lake, double a) {
  const chan_wq_work& q = m.chan_wq;
  const double sd = m.step_days;
  const double now = m.current_time;
  auto share = [&](double& acc, double last_time) { return take_share(acc, a, (now - last_time) * seconds_per_day, sd); };
  const double precip = share(m.lake_precip_mass[c][lake], q.wq_last_time);
  w.lake_wq_precip_total += precip;
  double groundwater = 0.0;
  if (m.lake_gw_on) {
    groundwater = share(m.lake_gw_mass[c][lake], q.gw_last_time);
    w.lake_wq_gw_total += groundwater;
  }
  const int type = c <= m.constituent_type.count() ? m.constituent_type[c] : 0;
  double decay = 0.0;
  if (m.contam_on && type == 1) {
    decay = share(m.lake_decay_mass[c][lake], q.decay_last_time);
    w.lake_wq_decay_total += decay;
  }
  const double overland = share(m.lake_ov_inflow_mass[c][lake], m.con_last_times[3]);
  w.lake_wq_ov_inflow_total += overland;
  const double exchange = share(m.lake_chan_exchange_mass[c][lake], q.wq_last_time);
  w.lake_wq_exchange_total += exchange;
  double nutrient = 0.0;
  if (type == 2) {
    nutrient = share(m.lake_nsm_source[c][lake], q.nsm_last_time);
    w.lake_wq_nsm_total += nutrient;
  }
  const double mass = m.lake_mass[c][lake];
  double sediment = 0.0;
  if (m.sediment_contam) {
    if (double* s = element(m.lake_sed_contam_source, c, lake)) {
      // What the sediment takes up is no more than the lake's water holds
      // with the interval's other terms; the partitioning credited the
      // attached phase with the whole uptake, so the part the water cannot
      // pay goes back to it.
      const double others = precip - decay + overland + groundwater + exchange + nutrient;
      sediment = *s < 0.0 ? std::max(*s, -std::max(mass + others, 0.0)) : *s;
      *s -= sediment;
      if (*s < 0.0 && lake_sorbed_refund(m, c, lake, -*s)) *s = 0.0;
      w.lake_sed_contam_dmt += sediment;
    }
  }
  double r = (precip - decay + overland + groundwater + exchange + nutrient + sediment) / a;
  if (r * a + mass < 0.0) r = -mass / a;
  return r;
}

bool route_chan_wq(model& m, wq_lane& w, double x) {
  const int lakes = lake_count(m);
  each_routed_node(m, [&](int k, int j, int) { w.area_adt[k][j] = m.area_old[k][j]; });
  for (int k = 1; k <= lakes; ++k) w.lake_vol_adt[k] = m.lake_volume_last_chan[k];
  double D = x;
  double C = x;
  int n = 0;
  double* adv = w.wq_adv_flux.data();
  double* disp = w.wq_disp_flux.data();
  double* adv_new = w.wq_adv_flux_new.data();
  double* disp_new = w.wq_disp_flux_new.data();
  const std::size_t flux_size = w.wq_adv_flux.size();
  while (D > tiny) {
    each_routed_node(m, [&](int, int, int p) {
      w.wq_conc_new[p] = w.wq_conc_corr[p] = w.wq_conc_work[p];
      w.wq_mass_new[p] = w.wq_mass_corr[p] = w.wq_mass_work[p];
    });
    const double E = largest_courant(m, w, C, x);
    if (E > courant_target && C > courant_floor_step) C = std::max(C * courant_target / E, courant_floor_step);

    // The start of the sub-step, to which a halving returns.
    const double D_start = D;
    each_routed_node(m, [&](int k, int j, int) { w.area_adt_start[k][j] = w.area_adt[k][j]; });
    for (int k = 1; k <= lakes; ++k) w.lake_vol_adt_start[k] = w.lake_vol_adt[k];

    D -= C;
    double step = C;
    if (D < 0.0) {
      step = C + D;
      D = 0.0;
    }
    each_routed_node(m, [&](int k, int j, int) {
      w.area_adt[k][j] += (m.area[k][j] - m.area_old[k][j]) * step / x;
    });
    for (int k = 1; k <= lakes; ++k)
      w.lake_vol_adt[k] += (m.lake_volume[k] - m.lake_volume_last_chan[k]) * step / x;
    const double f = step / x;

    // Predictor.
    chan_wq_fluxes(m, w, w.wq_conc_work.data(), adv, disp, f);
    chan_wq_node_update(m, w, adv, disp, step, w.wq_mass_work.data(), w.wq_mass_new.data(), w.wq_conc_new.data());
    clear_negative_conc(m, w.wq_conc_new);

    // Corrector passes with the mean of the fluxes.
    double change = 0.0;
    do {
      chan_wq_fluxes(m, w, w.wq_conc_new.data(), adv_new, disp_new, f);
      for (std::size_t i = 0; i < flux_size; ++i) {
        adv_new[i] = 0.5 * (adv_new[i] + adv[i]);
        disp_new[i] = 0.5 * (disp_new[i] + disp[i]);
      }
      chan_wq_node_update(m, w, adv_new, disp_new, step, w.wq_mass_corr.data(), w.wq_mass_corr.data(),
                          w.wq_conc_corr.data());
      ++n;
      change = 0.0;
      each_routed_node(m, [&](int, int, int p) {
        change = std::max(change, std::fabs(w.wq_conc_corr[p] - w.wq_conc_new[p]));
        w.wq_conc_new[p] = w.wq_conc_corr[p] < -tiny ? 0.0 : w.wq_conc_corr[p];
        w.wq_mass_new[p] = w.wq_mass_corr[p];
        w.wq_conc_corr[p] = w.wq_conc_work[p];
        w.wq_mass_corr[p] = w.wq_mass_work[p];
      });
      std::copy(adv_new, adv_new + flux_size, adv);
      std::copy(disp_new, disp_new + flux_size, disp);
    } while (change > corrector_tolerance && n <= max_corrector_passes);

    bool negative = false;
    each_routed_node(m, [&](int, int, int p) { negative = negative || w.wq_mass_new[p] < negative_mass_limit; });
    if (negative) {
      // Only this sub-step is tried again, from its start, with half the step.
      const double half = 0.5 * step;
      if (half < min_substep) return false;
      ++w.halvings;
      C = half;
      D = D_start;
      each_routed_node(m, [&](int k, int j, int) { w.area_adt[k][j] = w.area_adt_start[k][j]; });
      for (int k = 1; k <= lakes; ++k) w.lake_vol_adt[k] = w.lake_vol_adt_start[k];
      continue;
    }
    if (D > tiny && n > max_corrector_passes)
      for (int j = 1; j <= m.num_links; ++j)
        if (routed(m, j) && C > courant_floor_step) C *= 0.5;

    each_routed_node(m, [&](int, int, int p) {
      w.wq_conc_work[p] = w.wq_conc_new[p];
      w.wq_mass_work[p] = w.wq_mass_new[p];
      w.wq_point_out_total += w.wq_withdrawn[p];
      w.wq_spilled_sum[p] += w.wq_spilled[p];
    });
    for (std::size_t i = 0; i < flux_size; ++i) w.wq_adv_sum[i] += adv[i];
    if (lakes > 0) lake_wq_update(m, w, adv, step);
  }
  return true;
}

void size_chan_wq_work(model& m) {
  chan_wq_work& q = m.chan_wq;
  if (q.sized || !m.chan_con_trans || m.num_contam < 1 || m.num_links < 1) return;
  if (!network_fits(m)) {
    raise_own_message(
        "Error: the channel network does not fit the channel constituent tables; channel constituent transport "
        "cannot run.\n");
    return;
  }
  int threads = 1;
#ifdef _OPENMP
  threads = std::max(1, omp_get_max_threads());
#endif
  threads = std::min(threads, m.num_contam);
  const int positions = m.linknode_size;
  const int lakes = lake_count(m);
  const bool made = guarded_allocation("chan_wq", [&] {
    q.lanes.resize(static_cast<std::size_t>(threads));
    q.nan_lines.assign(static_cast<std::size_t>(m.num_contam) + 1, std::string());
    q.route_failed.assign(static_cast<std::size_t>(m.num_contam) + 1, 0);
    if (q.chan_outlet_mass.size() < static_cast<std::size_t>(m.num_contam) + 1)
      q.chan_outlet_mass.resize(static_cast<std::size_t>(m.num_contam) + 1, 0.0);
    q.wq_source_rate.assign(static_cast<std::size_t>(positions) + 1, 0.0);
    q.wq_adv_flux.assign(static_cast<std::size_t>(positions) + 1, 0.0);
  });
  if (!made) return;
  if (!guarded_allocation("chan_wq link order", [&] { q.link_order = upstream_first_links(m); })) return;
  for (wq_lane& w : q.lanes)
    if (!size_lane(w, positions, m.nodes_dim - 1, m.num_links, lakes)) return;
  q.sized = true;
}

void start_chan_wq_clocks(model& m) {
  chan_wq_work& q = m.chan_wq;
  const double t = m.current_time;
  for (double* clock : {&q.decay_next_time, &q.decay_last_time, &q.nsm_next_time, &q.nsm_last_time,
                        &q.outlet_next_time, &q.outlet_last_time, &q.gw_next_time, &q.gw_last_time,
                        &q.wq_next_time, &q.wq_last_time})
    *clock = t;
}

void channel_wq_routing_step(model& m) {
  chan_wq_work& q = m.chan_wq;
  if (!m.chan_con_trans || !q.sized) return;
  if (!(m.step_days > std::fabs(q.wq_next_time - m.current_time))) return;
  const double a = (m.current_time - q.wq_last_time) * seconds_per_day;
  if (a > 0.0) {
    const int n = std::min(m.num_contam, static_cast<int>(q.nan_lines.size()) - 1);
    const int lanes = std::min(static_cast<int>(q.lanes.size()), n);
    // Each constituent owns its rows, its accumulated arrays and its
    // totals; a thread works in its own lane.
#pragma omp parallel for schedule(static) num_threads(std::max(lanes, 1)) if (lanes > 1)
    for (int c = 1; c <= n; ++c) {
      q.route_failed[static_cast<std::size_t>(c)] = 0;
      q.nan_lines[static_cast<std::size_t>(c)].clear();
      if (c <= m.constituent_type.count() && m.constituent_type[c] == 3) continue;
      int lane = 0;
#ifdef _OPENMP
      lane = std::min(omp_get_thread_num(), lanes - 1);
#endif
      wq_lane& w = q.lanes[static_cast<std::size_t>(lane)];
      route_constituent(m, w, c, a);
      q.route_failed[static_cast<std::size_t>(c)] = w.failed ? 1 : 0;
    }
    bool failed = false;
    for (int c = 1; c <= n; ++c) {
      if (!q.nan_lines[static_cast<std::size_t>(c)].empty()) print_console(q.nan_lines[static_cast<std::size_t>(c)]);
      failed = failed || q.route_failed[static_cast<std::size_t>(c)] != 0;
    }
    if (failed)
      raise_own_message(
          "The channel water quality routing time step is getting really small\n"
          "less than 1/1000 of a second\n"
          "Program stopped.\n");
  }
  q.wq_last_time = m.current_time;
  q.wq_next_time = m.chan_next_time;
  std::fill(m.qp_vol.data(), m.qp_vol.data() + m.qp_vol.size(), 0.0);
  if (!m.point_withdrawn_vol.empty())
    std::fill(m.point_withdrawn_vol.data(), m.point_withdrawn_vol.data() + m.point_withdrawn_vol.size(), 0.0);
  if (!m.gst_spill_vol.empty()) std::fill(m.gst_spill_vol.data(), m.gst_spill_vol.data() + m.gst_spill_vol.size(), 0.0);
  if (m.stream_loss_on) std::fill(m.gst_qriv_vol.data(), m.gst_qriv_vol.data() + m.gst_qriv_vol.size(), 0.0);
}
