#include "quality/chan_fine_sediment.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "channel/link_classes.h"
#include "channel/routing_state.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

namespace {

constexpr double tiny = 1e-16;
// Water density, kg/m3, times 1000: the mass concentration of a lake in g/m3.
constexpr double water_density_g = 998200.0;

bool routed(const model& m, int link) { return routed_channel_link(m.ltype[link]) && m.nx[link] >= 1; }


// visit(node, link, position, water volume) for every node of every routed
// link, in link and node order.
template <class Visit>
void each_routed_node(const model& m, Visit&& visit) {
  for (int l = 1; l <= m.num_links; ++l) {
    if (!routed(m, l)) continue;
    for (int k = 1; k <= m.nx[l]; ++k) visit(k, l, channel_position(m, k, l), m.area[k][l] * m.dx[l]);
  }
}

// m3: a lake holding no more water than this is dry.
constexpr double dry_lake_volume = 1e-6;

// Class number of fine class f.
int fine_class(const model& m, int f) { return m.sed_params->sed_class[static_cast<std::size_t>(f)]; }

// The slot a link hands its outflow over from: its last node, node 1 of a
// lake link (what the lake gives the link below); none (-1) for a captured
// link, which gives nothing downstream.
int handover_slot(const model& m, int link) {
  const int type = m.ltype[link];
  if (lake_link(type)) return channel_position(m, 1, link);
  if (captured_channel_link(type)) return -1;
  return channel_position(m, std::max(m.nx[link], 1), link);
}

// Draws of one class from the nodes and lakes: each draw takes at most what
// is left of the volume it draws from, so the fluxes out of a node or lake
// never sum to more than it holds.
struct class_draws {
  model& m;
  int f;
  std::vector<double>& node_left;
  std::vector<double>& lake_left;
  // A non-negative volume `want` from node p, at most what is left there.
  double node(int p, double want) {
    double& left = node_left[static_cast<std::size_t>(p)];
    const double take = std::clamp(want, 0.0, std::max(left, 0.0));
    left -= take;
    return take;
  }
  // A non-negative volume `want` from lake k, carried by `water` m3 leaving
  // it, at most what is left there. A lake the step left without water
  // keeps no load: the water that leaves it takes all it has left (its
  // concentration is 0, so the load would otherwise stay stranded).
  double lake(int k, double want, double water) {
    if (k < 1) return 0.0;
    double& left = lake_left[static_cast<std::size_t>(k)];
    if (water > 0.0 && static_cast<std::size_t>(k) < m.lake_volume.size() &&
        !(m.lake_volume[static_cast<std::size_t>(k)] > dry_lake_volume))
      want = left;
    const double take = std::clamp(want, 0.0, std::max(left, 0.0));
    left -= take;
    return take;
  }
  // Signed flux of step volume Q from the upper source (Q >= 0) or the
  // lower one (Q < 0): concentration times Q, within the source's volume. A
  // source p < 0 is the lake `lake_up` / `lake_down`.
  double signed_flux(double Q, double c_up, int p_up, int lake_up, double c_down, int p_down, int lake_down) {
    if (Q >= 0.0) return p_up >= 0 ? node(p_up, c_up * Q) : lake(lake_up, c_up * Q, Q);
    return p_down >= 0 ? -node(p_down, -c_down * Q) : -lake(lake_down, -c_down * Q, -Q);
  }
};

void structure_fluxes(model& m, int s, const block_2d<double>& c, class_draws& draw, block_2d<double>& flux) {
  const int f = draw.f;
  const int up = m.ndep[s] >= 1 ? m.uslinks[s][1] : 0;
  const int down = m.dslink[s];
  const int ns = std::max(m.nx[s], 1);
  if (up < 1 || down < 1 || up > m.num_links || down > m.num_links) return;
  if (std::abs(m.qp_vol_sed[1][s]) < tiny) return;
  const double Q = m.qp_vol_sed[ns][s];  // what reaches the link below
  // The inflow side: the first upstream link for flow down, the downstream
  // link for flow up; a lake-like side gives its lake's concentration.
  const int side = Q >= 0.0 ? up : down;
  const int side_node = Q >= 0.0 ? std::max(m.nx[side], 1) : 1;
  int p = -1;
  int lake = 0;
  double conc = 0.0;
  if (lake_like_link(m.ltype[side])) {
    lake = lake_of_link(m, side);
    if (lake > 0) conc = m.SS_conc_vol_lake[lake][f];
  } else if (routed(m, side)) {
    p = channel_position(m, side_node, side);
    conc = c[p][f];
  } else {
    return;
  }
  const double volume = p >= 0 ? draw.node_left[static_cast<std::size_t>(p)] : (lake > 0 ? draw.lake_left[lake] : 0.0);
  const double F = draw.signed_flux(Q, conc, p, lake, conc, p, lake);
  // Every node of the structure shows what its own discharge carries; the
  // last node's flux is what is handed over.
  for (int k = 1; k < ns; ++k) {
    const double want = conc * m.qp_vol_sed[k][s];
    flux[channel_position(m, k, s)][f] = std::clamp(want, -std::max(volume, 0.0), std::max(volume, 0.0));
  }
  flux[channel_position(m, ns, s)][f] = F;
  // The hand-over slot of the upstream link gives the same volume.
  const int slot = handover_slot(m, up);
  if (slot >= 0) flux[slot][f] = F;
}

}  // namespace

bool fine_sediment_arrays_ready(const model& m) {
  const int F = m.sed.num_fine_classes;
  const int C = m.sed.num_sed_classes;
  const int L = m.num_links;
  if (F < 1) return true;
  if (m.sed_params == nullptr || F > C || L < 1) return false;
  const ov_sediment_record& s = *m.sed_params;
  const auto per_class = [&](const auto& v) { return static_cast<int>(v.size()) > C; };
  if (!per_class(s.sed_class) || !per_class(s.sed_density) || !per_class(s.fall_velocity) || !per_class(s.spec_grav))
    return false;
  for (int f = 1; f <= F; ++f)
    if (s.sed_class[static_cast<std::size_t>(f)] < 1 || s.sed_class[static_cast<std::size_t>(f)] > C) return false;
  for (const std::vector<int>* v : {&m.ltype, &m.nx, &m.dslink, &m.ndep, &m.ldex})
    if (static_cast<int>(v->size()) <= L) return false;
  if (static_cast<int>(m.dx.size()) <= L) return false;
  int nodes = 1;
  for (int l = 1; l <= L; ++l) {
    if (m.nx[l] < 0 || m.dslink[l] < 0 || m.dslink[l] > L || m.ndep[l] < 0) return false;
    if (m.ndep[l] > 0 && !covers(m.uslinks, l, m.ndep[l])) return false;
    for (int k = 1; k <= m.ndep[l]; ++k)
      if (m.uslinks[l][k] < 1 || m.uslinks[l][k] > L) return false;
    nodes = std::max(nodes, m.nx[l]);
  }
  if (nodes >= m.nodes_dim) return false;
  const int last = nodes + L * m.nodes_dim;
  const auto nodes_3d = [&](const block_3d<double>& a, int cols) {
    return !a.empty() && a.planes() >= nodes && a.rows() >= L && a.cols() >= cols;
  };
  if (!covers(m.area, nodes, L) || !covers(m.qp_vol_sed, nodes, L) || !nodes_3d(m.ch_wash_vol, F) ||
      !nodes_3d(m.temp_mass, F) || !nodes_3d(m.qlat_sed, C))
    return false;
  for (const block_2d<double>* a : {&m.SS_node_conc_vol, &m.qsmax, &m.advect_flux, &m.temp_conc, &m.temp_flux})
    if (!covers(*a, last, F)) return false;
  if (!covers(m.chan_sed_conc, last, C)) return false;
  if (static_cast<int>(m.fine_node_left.size()) <= last || static_cast<int>(m.fine_outflow.size()) <= F) return false;
  if (!m.lakes_on) return true;
  const int K = m.num_lakes;
  if (K < 1) return true;
  for (const block_2d<double>* a : {&m.SS_vol_lake, &m.SS_conc_vol_lake, &m.SS_conc_lake, &m.SS_vol_chan_to_lake,
                                    &m.SS_vol_lake_to_chan, &m.SS_vol_lake_settled})
    if (!covers(*a, K, F)) return false;
  if (!covers(m.sed_vol_overland_to_lake, K, C)) return false;
  for (const std::vector<double>* v : {&m.lake_area, &m.lake_volume, &m.fine_lake_left})
    if (static_cast<int>(v->size()) <= K) return false;
  if (static_cast<int>(m.num_lake_cells.size()) <= K || static_cast<int>(m.volm.size()) <= F) return false;
  if (static_cast<int>(m.lake_mask.size()) <= m.num_cells) return false;
  return m.num_cells < 1 || (!s.vol_sed.empty() && s.vol_sed.planes() >= m.num_cells && s.vol_sed.rows() >= C &&
                             s.vol_sed.cols() >= sed_slot::deposited);
}

void alloc_chan_fine_sediment(model& m) {
  const int F = m.sed.num_fine_classes;
  const int C = std::max(m.sed.num_sed_classes, 1);
  const int positions = m.nodes_dim * m.links_dim + 1;
  if (!alloc_1d_double(m.fine_outflow, std::max(F, 0), "fine_outflow") && F > 0) return;
  if (!alloc_1d_double(m.volm, std::max(F, 0), "volm") && F > 0) return;
  if (F >= 1) {
    for (const auto& [a, name] : {std::pair{&m.advect_flux, "advect_flux"}, std::pair{&m.temp_conc, "temp_conc"},
                                  std::pair{&m.temp_flux, "temp_flux"}})
      if (!alloc_2d_double_named(positions, F, *a, name)) return;
    if (!alloc_3d_double_named(m.nodes_dim, m.links_dim, C, m.temp_mass, "temp_mass")) return;
    if (!alloc_1d_double(m.fine_node_left, positions, "fine_node_left")) return;
    // The withdrawals' wash load by class, for the mass sorbed on it.
    if (m.sediment_contam && m.chan_con_trans &&
        !alloc_2d_double_named(positions, F, m.wash_withdrawn_class, "wash_withdrawn_class"))
      return;
  }
  if (!m.lakes_on || m.num_lakes < 1) return;
  const int K = m.num_lakes;
  const int fine = std::max(F, 1);
  for (const auto& [a, name] :
       {std::pair{&m.SS_vol_lake, "SS_vol_lake"}, std::pair{&m.SS_conc_vol_lake, "SS_conc_vol_lake"},
        std::pair{&m.SS_conc_lake, "SS_conc_lake"}, std::pair{&m.SS_vol_chan_to_lake, "SS_vol_chan_to_lake"},
        std::pair{&m.SS_vol_lake_to_chan, "SS_vol_lake_to_chan"},
        std::pair{&m.SS_vol_lake_settled, "SS_vol_lake_settled"},
        std::pair{&m.SS_vol_lake_to_overland, "SS_vol_lake_to_overland"}})
    if (!alloc_2d_double_named(K, fine, *a, name)) return;
  if (!alloc_2d_double_named(K, C, m.sed_vol_overland_to_lake, "sed_vol_overland_to_lake")) return;
  if (!alloc_1d_int(m.num_lake_cells, K, "num_lake_cells")) return;
  alloc_1d_double(m.fine_lake_left, K, "fine_lake_left");
}

void chan_fine_lateral(model& m) {
  const int F = m.sed.num_fine_classes;
  each_routed_node(m, [&](int k, int l, int p, double W) {
    auto vol = m.ch_wash_vol[k][l];
    for (int f = 1; f <= F; ++f) {
      const double in = m.qlat_sed[k][l][fine_class(m, f)];
      vol[f] += in;
      vol[0] += in;
      m.SS_node_conc_vol[p][f] = W > tiny ? vol[f] / W : 0.0;
    }
    if (W > tiny) m.SS_node_conc_vol[p][0] = vol[0] / W;
  });
}

void chan_fine_fluxes(model& m, const block_2d<double>& c, const block_3d<double>& v, block_2d<double>& flux) {
  const int F = m.sed.num_fine_classes;
  const int L = m.num_links;
  const bool lakes = m.lakes_on && m.num_lakes >= 1;
  std::fill(flux.data(), flux.data() + flux.size(), 0.0);
  for (int f = 1; f <= F; ++f) {
    each_routed_node(m, [&](int k, int l, int p, double) { m.fine_node_left[static_cast<std::size_t>(p)] = v[k][l][f]; });
    if (lakes)
      for (int k = 1; k <= m.num_lakes; ++k) m.fine_lake_left[static_cast<std::size_t>(k)] = m.SS_vol_lake[k][f];
    class_draws draw{m, f, m.fine_node_left, m.fine_lake_left};

    // Within the links, and out of the links whose last node gives to a
    // lake or to the outside.
    for (int l = 1; l <= L; ++l) {
      if (!routed(m, l)) continue;
      const int n = m.nx[l];
      for (int k = 1; k < n; ++k) {
        const int p = channel_position(m, k, l);
        const int q = channel_position(m, k + 1, l);
        flux[p][f] = draw.signed_flux(m.qp_vol_sed[k][l], c[p][f], p, 0, c[q][f], q, 0);
      }
      const int p = channel_position(m, n, l);
      const double Q = m.qp_vol_sed[n][l];
      const int d = m.dslink[l];
      if (l == L) {
        flux[p][f] = Q >= 0.0 ? draw.node(p, c[p][f] * Q) : 0.0;  // nothing comes in from outside
      } else if (d >= 1 && lake_like_link(m.ltype[d])) {
        const int k = lakes ? lake_of_link(m, d) : 0;
        flux[p][f] = draw.signed_flux(Q, c[p][f], p, 0, k > 0 ? m.SS_conc_vol_lake[k][f] : 0.0, -1, k);
      }
    }

    // Junctions: what the upstream links and lakes give node 1 of a routed
    // link (flow up the network draws on node 1, in the order of uslinks).
    for (int d = 1; d <= L; ++d) {
      if (!routed(m, d)) continue;
      const int p1 = channel_position(m, 1, d);
      for (int i = 1; i <= m.ndep[d]; ++i) {
        const int u = m.uslinks[d][i];
        const int type = m.ltype[u];
        if (routed(m, u)) {
          const int p = channel_position(m, m.nx[u], u);
          flux[p][f] = draw.signed_flux(m.qp_vol_sed[m.nx[u]][u], c[p][f], p, 0, c[p1][f], p1, 0);
        } else if (lake_link(type) && lakes) {
          const int k = lake_of_link(m, u);
          if (k < 1) continue;
          flux[channel_position(m, 1, u)][f] =
              draw.signed_flux(m.qp_vol_sed[1][d], m.SS_conc_vol_lake[k][f], -1, k, c[p1][f], p1, 0);
        }
      }
    }

    // Structures pass what their inflow side's concentration carries.
    for (int s = 1; s <= L; ++s)
      if (structure_link(m.ltype[s])) structure_fluxes(m, s, c, draw, flux);
  }
}

void chan_fine_update(model& m, const block_2d<double>& flux, block_3d<double>& v, block_2d<double>& c, bool book) {
  const int F = m.sed.num_fine_classes;
  const block_2d<double>& withdrawn = m.point_withdrawn_sed;
  // What the withdrawals took of each class, kept for the mass sorbed on it.
  block_2d<double>* by_class = book && !m.wash_withdrawn_class.empty() ? &m.wash_withdrawn_class : nullptr;
  double taken_total = 0.0;
  each_routed_node(m, [&](int k, int l, int p, double W) {
    auto vol = v[k][l];
    double total = 0.0;
    double conc_total = 0.0;
    const double out = !withdrawn.empty() && k <= withdrawn.rows() && l <= withdrawn.cols() ? withdrawn[k][l] : 0.0;
    for (int f = 1; f <= F; ++f) {
      double in = 0.0;
      if (k == 1) {
        for (int i = 1; i <= m.ndep[l]; ++i) {
          const int slot = handover_slot(m, m.uslinks[l][i]);
          if (slot >= 0) in += flux[slot][f];
        }
      } else {
        in = flux[channel_position(m, k - 1, l)][f];
      }
      double volume = vol[f] + in - flux[p][f];
      if (out > 0.0 && volume > 0.0) {
        const double taken = volume * out / (std::max(W, 0.0) + out);
        volume -= taken;
        taken_total += taken;
        if (by_class != nullptr && p <= by_class->rows() && f <= by_class->cols()) (*by_class)[p][f] += taken;
      }
      double conc = 0.0;
      // A node without water keeps its load, at no concentration.
      if (W >= tiny) {
        conc = volume / W;
        if (conc < -tiny) volume = conc = 0.0;
      }
      vol[f] = volume;
      c[p][f] = conc;
      total += volume;
      conc_total += conc;
    }
    vol[0] = total;
    c[p][0] = conc_total;
  });
  if (book)
    for (chan_sediment_books* b : {&m.chan_sed_run, &m.chan_sed_event}) b->wash_withdrawn += taken_total;
}

void lake_fine_settling(model& m, double dt) {
  const int F = m.sed.num_fine_classes;
  const int K = m.num_lakes;
  std::fill(m.num_lake_cells.begin(), m.num_lake_cells.end(), 0);
  for (int cell = 1; cell <= m.num_cells; ++cell) {
    const int k = m.lake_mask[static_cast<std::size_t>(cell)];
    if (k >= 1 && k <= K) ++m.num_lake_cells[static_cast<std::size_t>(k)];
  }
  ov_sediment_record& s = *m.sed_params;
  // What a lake gives the channels in the step is not there to settle.
  for (int f = 1; f <= F; ++f) {
    const int cls = fine_class(m, f);
    for (int k = 1; k <= K; ++k) m.fine_lake_left[static_cast<std::size_t>(k)] = m.SS_vol_lake[k][f];
    for (int l = 1; l <= m.num_links; ++l) {
      if (!lake_link(m.ltype[l])) continue;
      const int k = lake_of_link(m, l);
      const double out = m.advect_flux[channel_position(m, 1, l)][f];
      if (k > 0 && out > 0.0) m.fine_lake_left[static_cast<std::size_t>(k)] -= out;
    }
    for (int k = 1; k <= K; ++k) {
      m.volm[f] = dt * s.fall_velocity[static_cast<std::size_t>(cls)] * m.lake_area[static_cast<std::size_t>(k)];
      const double held = std::max(m.fine_lake_left[static_cast<std::size_t>(k)], 0.0);
      const double settled = std::clamp(m.volm[f] * m.SS_conc_vol_lake[k][f], 0.0, held);
      m.SS_vol_lake_settled[k][f] = settled;
    }
  }
  for (int k = 1; k <= K; ++k) {
    double sum = 0.0;
    for (int f = 1; f <= F; ++f) sum += m.SS_vol_lake_settled[k][f];
    m.SS_vol_lake_settled[k][0] = sum;
  }
  // Every cell of a lake receives its share; a lake without cells keeps
  // its settled volume booked to itself.
  for (int cell = 1; cell <= m.num_cells; ++cell) {
    const int k = m.lake_mask[static_cast<std::size_t>(cell)];
    if (k < 1 || k > K) continue;
    const double cells = m.num_lake_cells[static_cast<std::size_t>(k)];
    for (int f = 1; f <= F; ++f) {
      const double share = m.SS_vol_lake_settled[k][f] / cells;
      s.vol_sed[cell][fine_class(m, f)][sed_slot::deposited] += share;
      s.vol_sed[cell][0][sed_slot::deposited] += share;
    }
  }
}

void lake_fine_budget(model& m) {
  const int F = m.sed.num_fine_classes;
  const int K = m.num_lakes;
  // Exchange with the channels: the upstream links' outflow comes in, the
  // lake's own outflow to the link below goes out.
  for (int l = 1; l <= m.num_links; ++l) {
    const int type = m.ltype[l];
    if (!lake_like_link(type)) continue;
    const int k = lake_of_link(m, l);
    if (k < 1) continue;
    for (int i = 1; i <= m.ndep[l]; ++i) {
      const int u = m.uslinks[l][i];
      if (lake_like_link(m.ltype[u])) continue;
      const int slot = handover_slot(m, u);
      for (int f = 1; f <= F; ++f) {
        const double in = m.advect_flux[slot][f];
        m.SS_vol_lake[k][f] += in;
        m.SS_vol_lake[k][0] += in;
        m.SS_vol_chan_to_lake[k][f] += in;
        m.SS_vol_chan_to_lake[k][0] += in;
      }
    }
    const int d = m.dslink[l];
    if (!lake_link(type) || d < 1 || lake_like_link(m.ltype[d])) continue;
    const int slot = channel_position(m, 1, l);
    for (int f = 1; f <= F; ++f) {
      const double out = m.advect_flux[slot][f];
      m.SS_vol_lake[k][f] -= out;
      m.SS_vol_lake[k][0] -= out;
      m.SS_vol_lake_to_chan[k][f] += out;
      m.SS_vol_lake_to_chan[k][0] += out;
    }
  }
  const ov_sediment_record& s = *m.sed_params;
  for (int k = 1; k <= K; ++k) {
    const double volume = m.lake_volume[static_cast<std::size_t>(k)];
    const bool empty = !(volume > tiny);
    double total = 0.0;
    double mass_conc = 0.0;
    for (int f = 1; f <= F; ++f) {
      const int cls = fine_class(m, f);
      double& held = m.SS_vol_lake[k][f];
      held += m.sed_vol_overland_to_lake[k][cls] - m.SS_vol_lake_settled[k][f];
      total += held;
      m.SS_conc_vol_lake[k][f] = empty ? 0.0 : held / volume;
      m.SS_conc_lake[k][f] =
          empty ? 0.0 : held * water_density_g * s.spec_grav[static_cast<std::size_t>(cls)] / volume;
      mass_conc += m.SS_conc_lake[k][f];
    }
    m.SS_vol_lake[k][0] = total;
    m.SS_conc_lake[k][0] = mass_conc;
    m.SS_conc_vol_lake[k][0] = empty ? 0.0 : total / volume;
  }
}

void route_chan_fine_sediment(model& m, double dt) {
  const int F = m.sed.num_fine_classes;
  if (F < 1 || m.num_links < 1) return;
  if (!fine_sediment_arrays_ready(m)) {
    raise_own_message(format_text(
        "Error: the channel fine-sediment arrays are not set up for %d links and %d fine sediment classes; the "
        "fine sediment cannot be routed.\n",
        m.num_links, F));
    return;
  }
  chan_fine_lateral(m);
  // The predictor starts from copies of the state.
  each_routed_node(m, [&](int k, int l, int p, double) {
    for (int f = 0; f <= F; ++f) {
      m.temp_conc[p][f] = m.SS_node_conc_vol[p][f];
      m.temp_mass[k][l][f] = m.ch_wash_vol[k][l][f];
    }
  });
  chan_fine_fluxes(m, m.SS_node_conc_vol, m.ch_wash_vol, m.temp_flux);
  chan_fine_update(m, m.temp_flux, m.temp_mass, m.temp_conc, false);
  chan_fine_fluxes(m, m.temp_conc, m.temp_mass, m.advect_flux);

  // The step's fluxes: the mean of the two passes.
  const std::size_t n = std::min(m.advect_flux.size(), m.temp_flux.size());
  double* a = m.advect_flux.data();
  const double* t = m.temp_flux.data();
  for (std::size_t i = 0; i < n; ++i) a[i] = (a[i] + t[i]) * 0.5;
  const double inv_dt = dt > tiny ? 1.0 / dt : 0.0;
  // A lake link's node 1 holds what the lake hands the link below.
  for (int l = 1; l <= m.num_links; ++l) {
    const bool lake = lake_link(m.ltype[l]);
    if (!routed(m, l) && !structure_link(m.ltype[l]) && !lake) continue;
    for (int k = 1; k <= (lake ? 1 : m.nx[l]); ++k) {
      const int p = channel_position(m, k, l);
      double sum = 0.0;
      double rate = 0.0;
      for (int f = 1; f <= F; ++f) {
        sum += m.advect_flux[p][f];
        m.qsmax[p][f] = m.advect_flux[p][f] * inv_dt;
        rate += m.qsmax[p][f];
      }
      m.advect_flux[p][0] = sum;
      m.qsmax[p][0] = rate;
    }
  }
  const int outlet = m.num_links;
  if (routed(m, outlet)) {
    const int p = channel_position(m, m.nx[outlet], outlet);
    for (int f = 0; f <= F; ++f) m.fine_outflow[static_cast<std::size_t>(f)] = m.qsmax[p][f];
  }

  chan_fine_update(m, m.advect_flux, m.ch_wash_vol, m.SS_node_conc_vol, true);
  if (!m.point_withdrawn_sed.empty())
    std::fill(m.point_withdrawn_sed.data(), m.point_withdrawn_sed.data() + m.point_withdrawn_sed.size(), 0.0);

  // Mass concentrations of the classes, g/m3.
  const std::vector<double>& density = m.sed_params->sed_density;
  each_routed_node(m, [&](int k, int l, int p, double W) {
    double sum = 0.0;
    for (int f = 1; f <= F; ++f) {
      const int cls = fine_class(m, f);
      const double conc = W > tiny ? m.ch_wash_vol[k][l][f] * density[static_cast<std::size_t>(cls)] / W : 0.0;
      m.chan_sed_conc[p][cls] = conc;
      sum += conc;
    }
    m.chan_sed_conc[p][0] = sum;
  });

  if (m.lakes_on && m.num_lakes >= 1) {
    lake_fine_settling(m, dt);
    lake_fine_budget(m);
  }
}
