// Lateral exchange between stream cells and channel nodes.
#include "channel/lateral_inflow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "channel/channel_routing.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "overland/ade_routing.h"
#include "overland/boundary_cells.h"
#include "overland/lumped_models.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double tiny = 1e-16;
// 2 (2/3)^1.5 sqrt(9.81): the free weir's discharge per unit length is
// this x head^1.5 over the two banks.
constexpr double weir_coefficient = 3.40978982734;
constexpr double weir_cap = 1e8;         // m3/s: a weir limit no exchange reaches
constexpr double manning_ratio = 0.66;   // submergence ratio above which the exchange follows Manning
constexpr double gravity = 9.81;

struct point {
  double x;
  double factor;
};
constexpr point submergence_table[] = {{0.0, 1.0}, {0.1, 1.0}, {0.2, 1.0},  {0.3, 1.0},   {0.4, 1.0}, {0.5, 1.0},
                                       {0.6, 1.0}, {0.76, 1.0}, {0.8, 0.947}, {0.95, 0.75}, {1.0, 0.0}};

// F(r): the submergence factor of the ratio r of tail to head.
double submerged(double ratio) {
  const double x = std::pow(ratio, 1.5);
  return x < submergence_table[0].x + 1e-7 ? 1.0 : submergence_factor(x);
}

enum class exchange { none, weir, manning };

// One pair's exchange by the overbank and backwater rules.
struct pair_flow {
  exchange mode = exchange::none;
  bool out = false;  // from the channel to the cell
  double cap = weir_cap;
  double head = 0.0;
  double mean_depth = 0.0;
};

}  // namespace

double submergence_factor(double x) {
  if (x > 1.0 - 1e-7) return 0.0;
  constexpr int points = static_cast<int>(sizeof submergence_table / sizeof submergence_table[0]);
  for (int i = 0; i < points; ++i) {
    const point p = submergence_table[i];
    if (std::fabs(x - p.x) < 1e-4) return p.factor;
    if (i + 1 < points) {
      const point q = submergence_table[i + 1];
      if (x > p.x && x < q.x) return p.factor + (q.factor - p.factor) * (x - p.x) / (q.x - p.x);
    }
  }
  return 0.0;
}

bool spills_carry_mass(const model& m) {
  return m.chan_con_trans && m.ov_con_trans && m.chan_explicit_on && !m.gst_spill_vol.empty();
}

void book_spill(model& m, int s, int k, double volume) {
  if (spills_carry_mass(m)) {
    if (s <= m.gst_spill_vol.rows() && k <= m.gst_spill_vol.cols()) m.gst_spill_vol[s][k] += volume;
  } else if (m.any_con_trans && !m.gst_Vlat.empty() && s <= m.gst_Vlat.rows() && k <= m.gst_Vlat.cols()) {
    m.gst_Vlat[s][k] -= volume;
  }
}

double add_lateral_inflow(model& m, double t, double& to_held, double& from_held) {
  to_held = 0.0;
  from_held = 0.0;
  double lumped = 0.0;  // m3 the lumped soil and groundwater models send to the channels
  int last_node = 0;
  int last_link = 0;
  const double g = m.grid_size;
  const double cell_area = g * g;
  const int streams = m.num_stream_cells;
  const bool spill_books = spills_carry_mass(m);

  // Manning n of each stream cell at its depth before the exchange.
  const std::size_t need = static_cast<std::size_t>(std::max(streams, 0)) + 1;
  if (m.stream_cell_roughness.size() < need &&
      !guarded_allocation("stream_cell_roughness", [&] { m.stream_cell_roughness.assign(need, 0.0); }))
    return lumped;
  for (int s = 1; s <= streams; ++s) {
    const int c = m.gst_ncellsingrid[s] > 0 ? m.gst_gnum[s][1] : 0;
    double n = 0.0;
    if (c >= 1 && c < static_cast<int>(m.dist_rough.size()) && c < static_cast<int>(m.roughness_exp.size()) &&
        c < static_cast<int>(m.ov_depth.size())) {
      const std::size_t i = static_cast<std::size_t>(c);
      depth_roughness(0, 1, &m.dist_rough[i], &m.roughness_exp[i], &m.ov_depth[i], &n);
    }
    m.stream_cell_roughness[static_cast<std::size_t>(s)] = n;
  }

  for (int s = 1; s <= streams; ++s)
    for (int k = 1; k <= m.gst_ncellsingrid[s]; ++k) m.gst_qlat[s][k] = 0.0;

  // The lumped models give the channels no more than their stores gave off.
  const double sac_share = m.sacramento_on ? lumped_share(m.sac.pending, m.sac.sac_chan_rate * t) : 0.0;
  const double cgw_share = m.conceptual_gw_on ? lumped_share(m.congw.pending, m.congw.congw_chan_rate * t) : 0.0;
  double sac_given = 0.0;
  double cgw_given = 0.0;
  auto settle = [&] {
    m.sac.pending -= sac_given;
    m.congw.pending -= cgw_given;
    return lumped;
  };

  for (int s = 1; s <= streams; ++s) {
    for (int k = 1; k <= m.gst_ncellsingrid[s]; ++k) {
      const int l = m.gst_link[s][k];
      const int j = m.gst_node[s][k];
      const int c = m.gst_gnum[s][k];
      const double p = m.gst_pct[s][k];
      const int type = m.ltype[l];
      const bool channel = (type & (link_trapezoid | link_breakpoint | link_compound)) != 0;
      if ((type & link_structure) || (type & link_lake) || captured_channel_link(type)) continue;
      if (m.lakes_on && c < static_cast<int>(m.lake_mask.size()) && m.lake_mask[static_cast<std::size_t>(c)] >= 1)
        continue;
      if (j > m.nx[l]) continue;

      const double dx = m.dx[l];
      last_node = j;
      last_link = l;
      // The lumped models' discharge, shared among the pairs by their weights.
      auto lumped_source = [&](const block_2d<double>& weight, double rate, double& given) {
        if (s > weight.rows() || k > weight.cols()) return;
        const double q = rate * weight[s][k];
        m.qlat[j][l] += q / dx;
        lumped += q * t;
        given += q * t;
      };
      if (m.sacramento_on) lumped_source(m.gst_sac_weight, m.sac.sac_chan_rate * sac_share, sac_given);
      if (m.conceptual_gw_on) lumped_source(m.gst_cgw_weight, m.congw.congw_chan_rate * cgw_share, cgw_given);

      const double kw = weir_coefficient * p * dx;
      const bool overbank = m.overbank_flow_on || (channel && (type & link_overbank));
      const bool backwater = m.overland_backwater_on || (channel && (type & link_backwater));
      const bool held = held_boundary_cell(m, c);
      double& depth = m.ov_depth[static_cast<std::size_t>(c)];
      const double d = depth;
      const double water_area = cell_area * open_share(m, c);  // the area the cell's depth stands on

      double q = 0.0;
      bool out = false;
      double head = 0.0;
      if (!overbank && !backwater) {
        q = d > tiny ? kw * std::pow(d, 1.5) : 0.0;
      } else {
        const double ground = m.elev[static_cast<std::size_t>(c)];
        const double surface = ground + d;        // w_o
        const double water = m.yp[j][l];          // w_c
        const double bank = m.bel[j][l] + m.bankfull_dep[j][l];
        const double above_ground = water - ground;  // h_c
        pair_flow f;
        // A weir of head h over its crest with the water `tail` above the
        // crest on its other side; past the submergence ratio it follows
        // Manning.
        auto weir = [&](double h, double tail) {
          tail = std::max(tail, 0.0);
          f.mode = exchange::weir;
          f.cap = kw * std::pow(h, 1.5) * submerged(tail / h);
          f.head = h;
          if (tail / h > manning_ratio) {
            f.mode = exchange::manning;
            f.mean_depth = (d + above_ground) / 2.0;
          }
        };
        // The weir from the cell, submerged by the channel above the ground.
        auto from_cell = [&] {
          if (d > tiny) weir(d, above_ground);
        };
        // The channel spills onto the cell over a head h: Manning, capped by
        // the submerged weir.
        auto spill = [&](double h, double tail) {
          f = pair_flow{};
          f.out = true;
          f.head = h;
          f.cap = kw * std::pow(h, 1.5) * submerged(std::max(tail, 0.0) / h);
          f.mode = exchange::manning;
          f.mean_depth = (d + above_ground) / 2.0;
        };
        if (backwater && surface > water && surface > bank) {
          const bool ground_below_bank = ground <= bank;
          const double h = ground_below_bank ? surface - bank : d;
          if (h > tiny) weir(h, ground_below_bank ? water - bank : above_ground);
        }
        if (overbank) {
          if (bank <= ground) {
            if (water <= surface) {
              if (!backwater) from_cell();
            } else if (ground > m.bel[j][l] && above_ground > tiny) {
              spill(above_ground, d);
            }
          } else if (water <= bank || water <= surface) {
            if (!backwater) from_cell();
          } else {
            spill(water - bank, surface - bank);
          }
        }
        if (f.mode == exchange::weir) {
          q = f.cap;
        } else if (f.mode == exchange::manning) {
          const double dm = f.mean_depth;
          const double n = m.stream_cell_roughness[static_cast<std::size_t>(s)];
          if (dm > tiny && n > 0.0) {
            q = std::sqrt(std::fabs(water - surface) / (0.5 * g)) * std::pow(dm, 2.0 / 3.0) * (1.0 / n) * dm * dx *
                2.0 * p;
            q = std::min(q, f.cap);
          }
        }
        out = f.out;
        head = f.head;
        if (out) {
          const double critical =
              std::sqrt(2.0 / 3.0 * head * gravity) * 0.8944 * (2.0 / 3.0) * head * 2.0 * p * dx;
          q = std::min(q, critical);
        }
      }

      if (out && q > 0.0) {
        // Channel to cell: at most the share of the water above the lowered
        // stage that OVERBANK_MAX_DV allows.
        double low = 0.0;
        double high = 0.0;
        if (!area_at_stage(m, j, l, m.yp[j][l] - head, low) || !area_at_stage(m, j, l, m.yp[j][l], high))
          return settle();
        const double volume = (high - low) * dx * p;
        if (volume <= tiny)
          q = 0.0;
        else if ((volume - q * t) / volume < 1.0 - m.overbank_max_dv)
          q = volume * m.overbank_max_dv / t;
        q = -q;
        if (held) {
          // The held cell keeps its depth: the spill leaves at its boundary.
          to_held += -q * t;
        } else {
          depth += -q * t / water_area;
          // The cell fills no higher than the channel's water surface.
          const double ground = m.elev[static_cast<std::size_t>(c)];
          for (int pass = 0; pass < 8; ++pass) {
            const double excess = ground + depth - m.yp[j][l];
            if (!(excess > 1e-12)) break;
            depth -= excess;
            q += excess * water_area / t;
            if (depth < -tiny) {
              q += water_area * depth / t;
              depth = 0.0;
              break;
            }
          }
        }
      } else if (q > 0.0 && held) {
        // The held cell keeps its depth: its boundary supplies the flow.
        from_held += q * t;
      } else if (q > 0.0) {
        // Cell to channel: at most the water the cell holds.
        if (d * water_area - q * t < -tiny) {
          depth = 0.0;
          q = d * water_area / t;
        } else {
          depth -= q * t / water_area;
        }
      }

      m.qlat[j][l] += q / dx;
      m.gst_qlat[s][k] += q;
      if (q < 0.0 && spill_books)
        book_spill(m, s, k, -q * t);
      else if (m.any_con_trans && !m.gst_Vlat.empty())
        m.gst_Vlat[s][k] += q * t;
    }
  }
  if (std::isnan(lumped))
    print_console(format_text("lateral inflow for node %ld link %ld is not a number \n", static_cast<long>(last_node),
                              static_cast<long>(last_link)));
  return settle();
}
