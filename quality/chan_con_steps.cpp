// The channel constituent steps: sediment-bound constituents moved with the
// channel sediment and repartitioned, and the decay, nutrient, outlet,
// groundwater and lake-rain masses the water-quality routing applies. Both
// steps only gather masses; the dissolved node and lake masses change in the
// water-quality routing, which consumes and clears what is gathered here.

#include "quality/chan_con_steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "channel/link_classes.h"
#include "channel/routing_state.h"
#include "core/arrays.h"
#include "core/julian.h"
#include "input/watershed_mask.h"
#include "quality/ov_partition.h"
#include "quality/quality_steps.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

namespace {

constexpr double tiny = 1e-16;
// An attached store a step emptied exactly can end a few units in the last
// place below zero: a nanogram, the summaries' floor, is no lost mass.
constexpr double mass_round_off = 1e-9;  // g
constexpr double seconds_per_day = 86400.0;
constexpr int gwbound_stream = 4;  // a cell exchanging with a stream
constexpr int gwbound_lake = 7;    // a cell under a lake

std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool due(const model& m, double next) { return m.step_days > std::fabs(next - m.current_time); }

// The network arrays every pass over links and nodes reads.
bool network_ready(const model& m) {
  const int links = m.num_links;
  if (links < 1 || m.nodes_dim < 1 || m.linknode_size < m.nodes_dim * links) return false;
  for (const std::vector<int>* v : {&m.ltype, &m.nx, &m.dslink, &m.ndep, &m.ldex, &m.lake2link})
    if (static_cast<int>(v->size()) <= links) return false;
  if (static_cast<int>(m.dx.size()) <= links) return false;
  for (int l = 1; l <= links; ++l) {
    const int n = m.nx[at(l)];
    if (n < 0 || n >= m.nodes_dim || m.ndep[at(l)] < 0 || m.ndep[at(l)] > m.uslinks.cols()) return false;
    if (m.ndep[at(l)] > 0 && l > m.uslinks.rows()) return false;
  }
  return true;
}

bool valid_link(const model& m, int l) { return l >= 1 && l <= m.num_links; }

bool lake_like(const model& m, int l) {
  if (!valid_link(m, l)) return false;
  return lake_like_link(m.ltype[at(l)]);
}

bool structure(const model& m, int l) { return valid_link(m, l) && (m.ltype[at(l)] & link_structure) != 0; }

bool routed(const model& m, int l) { return valid_link(m, l) && routed_channel_link(m.ltype[at(l)]); }

int last_position(const model& m, int l) { return channel_position(m, m.nx[at(l)], l); }

// ---------------------------------------------------------------------------
// Sediment-bound constituents

// Whether the arrays of the sediment-bound books are there for every
// constituent, position, class and lake they are read at.
bool sediment_books_ready(const model& m) {
  const int nc = m.num_contam;
  const int p = m.linknode_size;
  const int k = m.sed.num_sed_classes;
  const int nf = m.sed.num_fine_classes;
  if (!m.sediment_contam || m.sed_params == nullptr || k < 1 || nf > k || !network_ready(m)) return false;
  if (static_cast<int>(m.sed_params->sed_class.size()) <= k) return false;
  for (int j = 1; j <= k; ++j) {
    const int c = m.sed_params->sed_class[at(j)];
    if (c < 1 || c > k) return false;
  }
  for (const block_2d<double>* a : {&m.chan_tot_node_mass, &m.chan_node_fraction_dissolved,
                                    &m.chan_node_sed_source_mass, &m.attached_chan_flux})
    if (!covers(*a, nc, p)) return false;
  for (const block_3d<double>* a : {&m.chan_qlat_sed_mass, &m.chan_sed_contam_node_conc})
    if (a->planes() < nc || a->rows() < p || a->cols() < k) return false;
  if (m.chan_mass_table.count() < nc || m.chan_mass_table.row_len() < p) return false;
  if (!covers(m.qsmax, p, nf)) return false;
  const chan_wq_work& w = m.chan_wq;
  if (static_cast<int>(w.wq_adv_flux.size()) <= p || static_cast<int>(w.wq_source_rate.size()) <= p) return false;
  if (!m.lakes_on) return true;
  const int lakes = m.num_lakes;
  for (const block_2d<double>* a : {&m.lake_tot_mass, &m.lake_fraction_dissolved, &m.lake_sed_contam_source,
                                    &m.chan_lake_sed_source, &m.ov_lake_sed_source, &m.lake_settled_sed_mass,
                                    &m.lake_mass})
    if (!covers(*a, nc, lakes)) return false;
  const block_3d<double>& lc = m.lake_sed_contam_conc;
  return lc.planes() >= nc && lc.rows() >= lakes && lc.cols() >= k;
}

// The position a link hands its sediment over from, as the fine-sediment
// routing keeps it: node 1 of a lake link (what the lake gives the link
// below), the last node of any other link; none (0) for a link a lake has
// captured, which gives nothing downstream.
int handover_position(const model& m, int l) {
  if (!valid_link(m, l)) return 0;
  const int type = m.ltype[at(l)];
  if (lake_link(type)) return channel_position(m, 1, l);
  if (captured_channel_link(type)) return 0;
  return channel_position(m, std::max(m.nx[at(l)], 1), l);
}

// One side of a hand-over of sorbed mass: a channel position, a lake or
// nothing (the outside).
struct sorbed_side {
  int position = 0;
  int lake = 0;
};

// The side a link offers at its hand-over: its lake when lake-like, its
// node `node` when routed, nothing otherwise.
sorbed_side side_of(const model& m, int l, int node) {
  if (lake_like(m, l)) {
    const int u = lake_of_link(m, l);
    return u >= 1 && m.lakes_on && u <= m.num_lakes ? sorbed_side{0, u} : sorbed_side{};
  }
  if (routed(m, l) && node >= 1 && node <= m.nx[at(l)]) return {channel_position(m, node, l), 0};
  return {};
}

// The attached mass the channel sediment carries over one interval: each
// hand-over moves, class by class, the sediment volume the fine-sediment
// routing moved there (qsmax x a) at the sorbed concentration of the side
// it came from, and every side gives no more than it holds: a node its
// attached mass and what the land's sediment brought it this interval, a
// lake its attached mass and what the land's sediment brought it.
struct sorbed_moves {
  model& m;
  int con;
  double a;
  std::vector<double>& node_left;
  std::vector<double>& lake_left;

  double concentration(const sorbed_side& s, int cls) const {
    if (s.position > 0) return m.chan_sed_contam_node_conc[con][s.position][cls];
    if (s.lake > 0) return m.lake_sed_contam_conc[con][s.lake][cls];
    return 0.0;
  }
  // Takes up to `want` (>= 0) from side s.
  double take(const sorbed_side& s, double want) {
    double* left = s.position > 0 ? &node_left[at(s.position)] : s.lake > 0 ? &lake_left[at(s.lake)] : nullptr;
    if (left == nullptr) return 0.0;
    const double taken = std::clamp(want, 0.0, std::max(*left, 0.0));
    *left -= taken;
    return taken;
  }
  // The signed mass of fine class j (class number cls) crossing position
  // p: from `up` when the volume moved down, from `down` when it moved up.
  double move(int p, int j, int cls, const sorbed_side& up, const sorbed_side& down) {
    const double v = m.qsmax[p][j] * a;
    if (v >= 0.0) return take(up, v * concentration(up, cls));
    return -take(down, -v * concentration(down, cls));
  }
};

}  // namespace

void chan_sed_contam_fluxes(model& m, int con, double a) {
  if (!sediment_books_ready(m) || con < 1 || con > m.num_contam) return;
  const int nf = m.sed.num_fine_classes;
  const int positions = m.linknode_size;
  const int lakes = m.lakes_on ? m.num_lakes : 0;
  const std::vector<int>& cls = m.sed_params->sed_class;
  double* flux = m.chan_wq.wq_adv_flux.data();
  double* lateral = m.chan_wq.wq_source_rate.data();
  std::fill(m.chan_wq.wq_adv_flux.begin(), m.chan_wq.wq_adv_flux.end(), 0.0);
  std::fill(m.chan_wq.wq_source_rate.begin(), m.chan_wq.wq_source_rate.end(), 0.0);
  if (static_cast<int>(m.sorbed_left.size()) <= positions || static_cast<int>(m.lake_sorbed_left.size()) <= lakes)
    return;
  std::fill(m.sorbed_left.begin(), m.sorbed_left.end(), 0.0);
  std::fill(m.lake_sorbed_left.begin(), m.lake_sorbed_left.end(), 0.0);
  double* total = m.chan_tot_node_mass[con];
  const double* dissolved = m.chan_mass_table[con];

  // 1. The attached lateral inflow of every routed node (taken; cleared on
  // every link), and what each node and lake can give: between the steps a
  // node's total holds its dissolved mass and its attached mass, a lake's
  // likewise.
  for (int l = 1; l <= m.num_links; ++l) {
    const bool own = routed(m, l);
    for (int k = 1; k <= m.nx[at(l)]; ++k) {
      const int p = channel_position(m, k, l);
      auto qlat = m.chan_qlat_sed_mass[con][p];
      double g = 0.0;
      for (int j = 1; j <= nf; ++j) {
        const int c = cls[at(j)];
        if (own) g += qlat[c];
        qlat[c] = 0.0;
      }
      if (!own) continue;
      qlat[0] = 0.0;
      lateral[p] = g;
      m.sorbed_left[at(p)] = std::max(total[p] - std::max(dissolved[p], 0.0), 0.0) + g;
    }
  }
  for (int u = 1; u <= lakes; ++u)
    m.lake_sorbed_left[at(u)] =
        std::max(m.lake_tot_mass[con][u] - std::max(m.lake_mass[con][u], 0.0), 0.0) + m.ov_lake_sed_source[con][u];

  // 2. The fluxes, class by class, at the positions the fine-sediment
  // routing hands its volumes over: within and out of the routed links,
  // from the lake links to the routed links below them, and through the
  // structures, which pass what their inflow side gives (stored at their
  // last node and at the hand-over of the link above, as the sediment's).
  sorbed_moves mv{m, con, a, m.sorbed_left, m.lake_sorbed_left};
  for (int j = 1; j <= nf; ++j) {
    const int c = cls[at(j)];
    for (int l = 1; l <= m.num_links; ++l) {
      const int n = m.nx[at(l)];
      const int d = m.dslink[at(l)];
      if (routed(m, l)) {
        for (int k = 1; k < n; ++k)
          flux[channel_position(m, k, l)] +=
              mv.move(channel_position(m, k, l), j, c, side_of(m, l, k), side_of(m, l, k + 1));
        if (n < 1 || structure(m, d)) continue;
        const int p = channel_position(m, n, l);
        // Out of the network at the outlet; into a lake; into node 1 below.
        const sorbed_side below = !valid_link(m, d) || l == m.num_links ? sorbed_side{} : side_of(m, d, 1);
        flux[p] += mv.move(p, j, c, side_of(m, l, n), below);
      } else if (lake_link(m.ltype[at(l)]) && routed(m, d) && lakes > 0) {
        const int p = channel_position(m, 1, l);
        flux[p] += mv.move(p, j, c, side_of(m, l, 1), side_of(m, d, 1));
      } else if (structure(m, l) && n >= 1 && m.ndep[at(l)] >= 1) {
        const int up = m.uslinks[l][1];
        if (!valid_link(m, up) || !valid_link(m, d)) continue;
        const int p = channel_position(m, n, l);
        const double x = mv.move(p, j, c, side_of(m, up, m.nx[at(up)]), side_of(m, d, 1));
        flux[p] += x;
        const int slot = handover_position(m, up);
        if (slot > 0) flux[slot] += x;
      }
    }
  }

  // 3. Node totals, and what the channels bring each lake and take from it.
  for (int l = 1; l <= m.num_links; ++l) {
    if (m.nx[at(l)] < 1) continue;
    if (lake_like(m, l)) {
      const int u = lake_of_link(m, l);
      if (u < 1 || u > lakes) continue;
      double net = 0.0;
      for (int i = 1; i <= m.ndep[at(l)]; ++i) {
        const int up = m.uslinks[l][i];
        const int slot = lake_like(m, up) ? 0 : handover_position(m, up);
        if (slot > 0) net += flux[slot];
      }
      const int d = m.dslink[at(l)];
      if (lake_link(m.ltype[at(l)]) && valid_link(m, d) && !lake_like(m, d)) net -= flux[channel_position(m, 1, l)];
      m.chan_lake_sed_source[con][u] += net;
      continue;
    }
    if (!routed(m, l)) continue;
    for (int k = 1; k <= m.nx[at(l)]; ++k) {
      const int p = channel_position(m, k, l);
      double in = 0.0;
      if (k > 1) {
        in = flux[p - 1];
      } else {
        for (int i = 1; i <= m.ndep[at(l)]; ++i) {
          const int slot = handover_position(m, m.uslinks[l][i]);
          if (slot > 0) in += flux[slot];
        }
      }
      total[p] += lateral[p] + in - flux[p];
    }
  }

  // 4. The lakes: what settled with the sediment of the step leaves the
  // water, no more than the lake has left to give; what the channels and
  // overland flow brought joins it.
  if (lakes < 1) return;
  const bool settled = m.SS_vol_lake_settled.rows() >= lakes;
  const int settled_classes = settled ? std::min(m.SS_vol_lake_settled.cols(), nf) : 0;
  for (int u = 1; u <= lakes; ++u) {
    double gone = 0.0;
    for (int j = 1; j <= settled_classes; ++j)
      gone += m.lake_sed_contam_conc[con][u][cls[at(j)]] * m.SS_vol_lake_settled[u][j];
    gone = std::clamp(gone, 0.0, std::max(m.lake_sorbed_left[at(u)], 0.0));
    m.lake_settled_sed_mass[con][u] += gone;
    m.lake_tot_mass[con][u] += m.ov_lake_sed_source[con][u] + m.chan_lake_sed_source[con][u] - gone;
  }
}

namespace {

// Gives `grams` of a store's sorbed mass back: its total falls by them and
// its sorbed concentrations, set from the credited total, scale with it.
bool sorbed_refund(block_2d<double>& totals, block_3d<double>& conc, int con, int i, double grams) {
  if (con < 1 || i < 1 || !covers(totals, con, i) || conc.planes() < con || conc.rows() < i) return false;
  if (!(grams > 0.0)) return true;
  double& total = totals[con][i];
  const double credited = total;
  total -= grams;
  const double scale = credited > tiny ? std::max(total, 0.0) / credited : 0.0;
  auto row = conc[con][i];
  for (int c = 0; c <= conc.cols(); ++c) row[c] *= scale;
  return true;
}

}  // namespace

bool chan_sorbed_refund(model& m, int con, int p, double grams) {
  return sorbed_refund(m.chan_tot_node_mass, m.chan_sed_contam_node_conc, con, p, grams);
}

namespace {

// The mass sorbed on the wash load the channel withdrawals took since the
// last interval leaves with it: the node's attached mass (its total less
// its water's mass) is shared between the load taken and the load left at
// the node as the load itself was, each class weighted by its density (a
// class's sorbed mass per volume goes with its density), so no withdrawal
// takes more than the node holds and a node it left without load gives it
// all. Returns what left, g.
double take_withdrawn_sorbed(model& m, int con) {
  const block_2d<double>& taken = m.wash_withdrawn_class;
  const int nf = std::min({m.sed.num_fine_classes, taken.cols(), m.ch_wash_vol.cols()});
  if (taken.empty() || nf < 1) return 0.0;
  const std::vector<int>& cls = m.sed_params->sed_class;
  const std::vector<double>& density = m.sed_params->sed_density;
  if (static_cast<int>(density.size()) <= m.sed.num_sed_classes) return 0.0;
  double* total = m.chan_tot_node_mass[con];
  const double* dissolved = m.chan_mass_table[con];
  double gone = 0.0;
  for (int l = 1; l <= m.num_links; ++l) {
    if (!routed(m, l) || l > m.ch_wash_vol.rows()) continue;
    const int nodes = std::min(m.nx[at(l)], m.ch_wash_vol.planes());
    for (int k = 1; k <= nodes; ++k) {
      const int p = channel_position(m, k, l);
      if (p > taken.rows()) continue;
      double out = 0.0;
      double left = 0.0;
      for (int j = 1; j <= nf; ++j) {
        const double rho = density[at(cls[at(j)])];
        out += rho * std::max(taken[p][j], 0.0);
        left += rho * std::max(m.ch_wash_vol[k][l][j], 0.0);
      }
      if (!(out > 0.0)) continue;
      const double attached = std::max(total[p] - dissolved[p], 0.0);
      const double take = attached * out / (out + left);
      total[p] -= take;
      gone += take;
    }
  }
  return gone;
}

}  // namespace

bool lake_sorbed_refund(model& m, int con, int lake, double grams) {
  return sorbed_refund(m.lake_tot_mass, m.lake_sed_contam_conc, con, lake, grams);
}

void channel_constituent_step(model& m) {
  // The stream cells' mass joins the nodes with the water the routing just
  // moved, before any of the channel's constituent steps.
  ov_lateral_mass_step(m);
  if (!m.chan_con_trans || !m.sediment_contam || !due(m, m.chan_wq.wq_next_time)) return;
  if (!sediment_books_ready(m)) return;
  const double a = (m.current_time - m.chan_wq.wq_last_time) * seconds_per_day;
  if (!(a > 0.0)) return;
  const int outlet_link = m.num_links;
  const int outlet = m.nx[at(outlet_link)] >= 1 ? last_position(m, outlet_link) : 0;
  double* flux = m.chan_wq.wq_adv_flux.data();
  bool bad = false;
  for (int con = 1; con <= m.num_contam; ++con) {
    chan_sed_contam_fluxes(m, con, a);
    if (outlet > 0) {
      const double kg = flux[outlet] / 1000.0;
      m.event_chan_attached_mass_out[con] += kg;
      m.CHAN_ATTACHED_MASS_OUT[con] += kg;
      m.GLOBAL_MASS_OUT[con] += kg;
    }
    {
      const double kg = take_withdrawn_sorbed(m, con) / 1000.0;
      m.event_chan_attached_point_loss[con] += kg;
      m.CHAN_ATTACHED_POINT_LOSS[con] += kg;
      m.GLOBAL_MASS_OUT[con] += kg;
    }
    bad = channel_partition(m, con) || bad;
    // The dissolved share of each node's total goes to the water (applied
    // by the routing); the total keeps the attached mass until the routing
    // adds the dissolved mass back.
    double* total = m.chan_tot_node_mass[con];
    const double* fd = m.chan_node_fraction_dissolved[con];
    const double* dissolved = m.chan_mass_table[con];
    double* source = m.chan_node_sed_source_mass[con];
    double* attached = m.attached_chan_flux[con];
    for (int l = 1; l <= m.num_links; ++l) {
      if (!routed(m, l)) continue;
      for (int k = 1; k <= m.nx[at(l)]; ++k) {
        const int p = channel_position(m, k, l);
        const double P = total[p] * fd[p];
        source[p] += P - dissolved[p];
        total[p] -= P;
        if (total[p] < -mass_round_off) print_console("error");
        attached[p] = flux[p] / a;
      }
    }
    if (outlet > 0) flux[outlet] = 0.0;

    if (!m.lakes_on) continue;
    bad = lake_partition(m, con) || bad;
    for (int u = 1; u <= m.num_lakes; ++u) {
      const double P = m.lake_tot_mass[con][u] * m.lake_fraction_dissolved[con][u];
      m.lake_sed_contam_source[con][u] += P - m.lake_mass[con][u];
      m.lake_tot_mass[con][u] -= P;
      if (m.lake_tot_mass[con][u] < -mass_round_off) print_console("error");
      double& from_channels = m.chan_lake_sed_source[con][u];
      m.event_chan_lake_sed_contam_mass[con] += from_channels / 1000.0;
      m.CHAN_LAKE_SED_CONTAM_MASS[con] += from_channels / 1000.0;
      from_channels = 0.0;
      double& from_land = m.ov_lake_sed_source[con][u];
      m.event_ov_lake_sed_contam_mass[con] += from_land / 1000.0;
      m.OV_LAKE_SED_CONTAM_MASS[con] += from_land / 1000.0;
      from_land = 0.0;
    }
  }
  if (!m.wash_withdrawn_class.empty())
    std::fill(m.wash_withdrawn_class.data(), m.wash_withdrawn_class.data() + m.wash_withdrawn_class.size(), 0.0);
  if (bad) print_console("bad number\n");
}

// ---------------------------------------------------------------------------
// Decay, nutrient interval, outlet, groundwater and lake rain

void channel_decay(model& m, int con, double x) {
  if (!network_ready(m) || con < 1 || m.chan_conc_table.count() < con || m.chan_conc_table.row_len() < m.linknode_size ||
      !covers(m.chan_mass, con, m.linknode_size) || !covers(m.chan_decay_coef, con, m.linknode_size) ||
      !covers(m.area, m.nodes_dim - 1, m.num_links) || !covers(m.area_old, m.nodes_dim - 1, m.num_links))
    return;
  const bool lakes = m.lakes_on && covers(m.lake_decay_mass, con, m.num_lakes) &&
                     covers(m.lake_conc, con, m.num_lakes) && covers(m.lake_decay_coef, con, m.num_lakes) &&
                     static_cast<int>(m.lake_volume.size()) > m.num_lakes;
  const double* conc = m.chan_conc_table[con];
  double* decayed = m.chan_mass[con];
  const double* k = m.chan_decay_coef[con];
  for (int l = m.num_links; l >= 1; --l) {
    if (structure(m, l)) continue;
    if (m.ltype[at(l)] & link_lake) {
      const int u = m.ldex[at(l)];
      if (lakes && u >= 1 && u <= m.num_lakes)
        m.lake_decay_mass[con][u] += m.lake_conc[con][u] * m.lake_volume[at(u)] * m.lake_decay_coef[con][u] * x;
      continue;
    }
    if (!routed(m, l)) continue;
    for (int j = m.nx[at(l)]; j >= 1; --j) {
      if (m.area[j][l] < 0.0 || m.area_old[j][l] < 0.0) print_console("area negative");
      const double V = std::min(m.area[j][l], m.area_old[j][l]) * m.dx[at(l)];
      if (!(V >= tiny)) continue;
      const int p = channel_position(m, j, l);
      decayed[p] += V * conc[p] * k[p] * x;
      if (decayed[p] < 0.0) print_console("decay negative");
    }
  }
}

namespace {

// Groundwater concentration of constituent `con` under cell `cell` (0 where
// no groundwater concentration is kept).
double gw_concentration(const model& m, int con, int cell) {
  return m.gw_conc.count() >= con && cell >= 1 && cell <= m.gw_conc.row_len() ? m.gw_conc[con][cell] : 0.0;
}

int gwbound_of(const model& m, int cell) {
  return cell >= 1 && cell < static_cast<int>(m.gwbound.size()) ? m.gwbound[at(cell)] : 0;
}

}  // namespace

void channel_gw_exchange(model& m, int con, double x) {
  if (!network_ready(m) || con < 1 || m.chan_conc_table.count() < con ||
      m.chan_conc_table.row_len() < m.linknode_size || !covers(m.chan_gw_mass, con, m.linknode_size))
    return;
  const double* conc = m.chan_conc_table[con];
  double* gw_mass = m.chan_gw_mass[con];
  if (m.water_table_on) {
    const int streams = std::min({m.num_stream_cells, m.gst_qriv_vol.rows(), m.gst_link.rows(), m.gst_node.rows(),
                                  m.gst_gnum.rows(), static_cast<int>(m.gst_ncellsingrid.size()) - 1});
    for (int s = 1; s <= streams; ++s) {
      const int pairs = std::min({m.gst_ncellsingrid[at(s)], m.gst_qriv_vol.cols(), m.gst_link.cols(),
                                  m.gst_node.cols(), m.gst_gnum.cols()});
      for (int k = 1; k <= pairs; ++k) {
        const int l = m.gst_link[s][k];
        const int j = m.gst_node[s][k];
        const int cell = m.gst_gnum[s][k];
        if (!routed(m, l) || j < 1 || j > m.nx[at(l)]) continue;
        if (m.gw_on && gwbound_of(m, cell) != gwbound_stream) continue;
        const int p = channel_position(m, j, l);
        const double V = m.gst_qriv_vol[s][k];
        gw_mass[p] += V * (V >= 0.0 ? gw_concentration(m, con, cell) : conc[p]);
      }
    }
    return;
  }
  if (!covers(m.qriv, m.nodes_dim - 1, m.num_links)) return;
  // qriv is per metre of channel (m2/s, + aquifer to channel).
  for (int l = 1; l <= m.num_links; ++l) {
    if (!routed(m, l)) continue;
    for (int j = 1; j <= m.nx[at(l)]; ++j) {
      const int p = channel_position(m, j, l);
      gw_mass[p] += m.qriv[j][l] * m.dx[at(l)] * conc[p] * x;
    }
  }
}

void lake_gw_exchange(model& m, int con) {
  const int lakes = std::min({m.num_lakes, static_cast<int>(m.calc_loss.size()) - 1,
                              static_cast<int>(m.lake_search.size()) - 1, static_cast<int>(m.numpts.size()) - 1});
  const int cells = std::min({m.num_cells, static_cast<int>(m.lake_seep_cell_volume.size()) - 1,
                              static_cast<int>(m.lake_mask.size()) - 1});
  if (lakes < 1 || cells < 1 || con < 1 || !covers(m.lake_gw_mass, con, lakes) || !covers(m.lake_conc, con, lakes))
    return;
  for (int u = 1; u <= lakes; ++u) {
    if (!m.calc_loss[at(u)]) continue;
    // The lake's inundated cells, in its search order.
    const int positions = std::min(m.numpts[at(u)], static_cast<int>(m.lake_search[at(u)].size()));
    for (int i = 0; i < positions; ++i) {
      const auto [row, col] = m.lake_search[at(u)][at(i)];
      const int cell = mask_cell(m, row, col);
      if (cell < 1 || cell > cells || m.lake_mask[at(cell)] != u) continue;
      if (m.gw_on && gwbound_of(m, cell) != gwbound_lake) continue;
      const double V = m.lake_seep_cell_volume[at(cell)];
      m.lake_gw_mass[con][u] += V * (V > 0.0 ? gw_concentration(m, con, cell) : m.lake_conc[con][u]);
    }
  }
}

void channel_decay_step(model& m) {
  if (!m.chan_con_trans) return;
  chan_wq_work& w = m.chan_wq;
  const double now = m.current_time;
  const double factor = m.kinetics_timestep_factor > 0.0 ? m.kinetics_timestep_factor : 1.0;
  const double kinetics_next = on_step_grid(m.chan_timestep_days * factor, m.dt) + now;
  const int nc = std::min(m.num_contam, m.constituent_type.count());

  if (m.contam_on && due(m, w.decay_next_time)) {
    const double x = (now - w.decay_last_time) * seconds_per_day;
    for (int con = 1; con <= nc; ++con)
      if (m.constituent_type[con] == 1) channel_decay(m, con, x);
    w.decay_interval = x;
    w.decay_last_time = now;
    w.decay_next_time = kinetics_next;
  }

  if (m.nutrients && due(m, w.nsm_next_time)) {
    w.nsm_interval = now - w.nsm_last_time;
    w.nsm_last_time = now;
    w.nsm_next_time = kinetics_next;
  }

  if (due(m, w.outlet_next_time)) {
    const int l = m.num_links;
    const bool outlet = network_ready(m) && m.nx[at(l)] >= 1;
    if (outlet && w.chan_outlet_volume > tiny && m.chan_conc_table.row_len() >= m.linknode_size) {
      const int p = last_position(m, l);
      const int held = std::min({m.num_contam, m.chan_conc_table.count(), static_cast<int>(w.chan_outlet_mass.size()) - 1});
      for (int con = 1; con <= held; ++con) w.chan_outlet_mass[at(con)] += m.chan_conc_table[con][p] * w.chan_outlet_volume;
    }
    w.outlet_interval = (now - w.outlet_last_time) * seconds_per_day;
    m.ov_con_outlet_vol = 0.0;
    w.outlet_last_time = now;
    w.chan_outlet_volume = 0.0;
    w.outlet_next_time = m.chan_next_time;
  }

  const bool lake_loss = m.lakes_on && m.lake_gw_on;
  if ((m.stream_loss_on || lake_loss) && due(m, w.gw_next_time)) {
    const double x = (now - w.gw_last_time) * seconds_per_day;
    for (int con = 1; con <= m.num_contam; ++con) {
      if (m.stream_loss_on) channel_gw_exchange(m, con, x);
      if (lake_loss) lake_gw_exchange(m, con);
    }
    std::fill(m.lake_seep_cell_volume.begin(), m.lake_seep_cell_volume.end(), 0.0);
    w.gw_interval = x;
    w.gw_last_time = now;
    w.gw_next_time = m.chan_next_time;
  }

  if (m.lakes_on && due(m, w.wq_next_time)) {
    const int lakes = std::min(m.num_lakes, static_cast<int>(m.lake_precip_volume.size()) - 1);
    if (lakes >= 1 && covers(m.lake_precip_mass, m.num_contam, lakes) && m.precip_conc.count() >= m.num_contam)
      for (int con = 1; con <= m.num_contam; ++con)
        for (int u = 1; u <= lakes; ++u) m.lake_precip_mass[con][u] += m.lake_precip_volume[at(u)] * m.precip_conc[con];
    std::fill(m.lake_precip_volume.begin(), m.lake_precip_volume.end(), 0.0);
  }
}

// ---------------------------------------------------------------------------
// Set-up

void size_chan_con_arrays(model& m) {
  if (!m.chan_con_trans || m.num_contam < 1 || m.linknode_size < 1) return;
  const int nc = m.num_contam;
  const int positions = m.linknode_size;
  const int k = m.sed.num_sed_classes;
  const bool lakes = m.lakes_on && m.num_lakes > 0;
  const bool sorbed = m.sediment_contam && m.sed_params != nullptr && k >= 1;
  chan_wq_work& w = m.chan_wq;
  const bool ok = guarded_allocation("chan_con_arrays", [&] {
    w.chan_outlet_mass.assign(at(nc) + 1, 0.0);
    if (lakes) m.lake_precip_volume.assign(at(m.num_lakes) + 1, 0.0);
    if (lakes && m.lake_gw_on) m.lake_seep_cell_volume.assign(at(std::max(m.num_cells, 0)) + 1, 0.0);
    if (!sorbed) return;
    for (block_2d<double>* a : {&m.chan_tot_node_mass, &m.chan_node_fraction_dissolved, &m.chan_node_sed_source_mass,
                                &m.attached_chan_flux})
      a->reset(nc, positions);
    m.chan_qlat_sed_mass.reset(nc, positions, k);
    m.chan_sed_contam_node_conc.reset(nc, positions, k);
    // The sediment-bound step borrows two of the routing's work rows.
    for (std::vector<double>* v : {&w.wq_adv_flux, &w.wq_source_rate})
      if (static_cast<int>(v->size()) <= positions) v->assign(at(positions) + 1, 0.0);
    m.sorbed_left.assign(at(positions) + 1, 0.0);
    m.lake_sorbed_left.assign(at(lakes ? m.num_lakes : 0) + 1, 0.0);
    if (!lakes) return;
    for (block_2d<double>* a : {&m.lake_tot_mass, &m.lake_fraction_dissolved, &m.lake_sed_contam_source,
                                &m.chan_lake_sed_source, &m.ov_lake_sed_source, &m.lake_settled_sed_mass})
      a->reset(nc, m.num_lakes);
    m.lake_sed_contam_conc.reset(nc, m.num_lakes, k);
  });
  if (!ok || !sorbed) return;
  // Everything starts dissolved: a node's total is its water's mass.
  zero_2d_double(m.chan_node_fraction_dissolved, nc, positions, 1.0);
  if (network_ready(m) && covers(m.area, m.nodes_dim - 1, m.num_links) && m.chan_conc_table.count() >= nc &&
      m.chan_conc_table.row_len() >= positions)
    for (int l = 1; l <= m.num_links; ++l) {
      if (!routed(m, l)) continue;
      for (int j = 1; j <= m.nx[at(l)]; ++j) {
        const int p = channel_position(m, j, l);
        const double water = std::max(m.area[j][l], 0.0) * m.dx[at(l)];
        for (int con = 1; con <= nc; ++con) m.chan_tot_node_mass[con][p] = m.chan_conc_table[con][p] * water;
      }
    }
  if (!lakes) return;
  zero_2d_double(m.lake_fraction_dissolved, nc, m.num_lakes, 1.0);
  if (covers(m.lake_mass, nc, m.num_lakes))
    for (int con = 1; con <= nc; ++con)
      for (int u = 1; u <= m.num_lakes; ++u) m.lake_tot_mass[con][u] = m.lake_mass[con][u];
}
