#include "output/negative_stores.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "channel/superlink_solve.h"
#include "core/text_format.h"
#include "output/mass_totals.h"
#include "output/output_access.h"
#include "overland/cell_sums.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

namespace {

// Round-off floors: a store that a step emptied exactly can end a few units
// in the last place below zero, and that is no lost water. The floors sit
// well above the round-off of the sums and differences that make the
// stores (volumes up to 1e9 m3, elevations up to 1e4 m, masses up to 1e6 g,
// each to some 1e-16 of itself) and well below anything a summary prints as
// an amount: a cubic centimetre of water, a nanometre of depth, a nanogram.
// Sediment volumes are small (the summaries print them to 1e-8 m3): their
// floor is that of a nanometre over a square metre.
constexpr double volume_floor = -1e-6;    // m3 of water
constexpr double depth_floor = -1e-9;     // m
constexpr double mass_floor = -1e-9;      // g, the unit the constituent steps keep
constexpr double sediment_floor = -1e-9;  // m3 of sediment
// Channel nodes hold less water than a node of flow area 1e-16 m2 when they
// are dry; their constituent mass is then none, as the summaries count it.
constexpr double wet_node = 1e-16;
// The drain solver leaves a junction head up to a millimetre below the
// junction's bottom (it raises a lower head to the bottom and books the
// water that takes); the drains' storage counts that millimetre as water
// the junction owes.
constexpr double junction_margin = -0.001;

std::size_t at(int k) { return static_cast<std::size_t>(k); }

// The lowest value below `floor` among the places of one store, where it is
// (one or two numbers) and how many places are below the floor. A value that
// is not a finite number is left out: the step that met it has said so.
struct lowest {
  double floor = 0.0;
  int count = 0;
  double value = 0.0;
  int a = 0;
  int b = 0;
  explicit lowest(double f) : floor(f) {}
  void see(double v, int i, int j = 0) {
    if (!std::isfinite(v) || !(v < floor)) return;
    if (count == 0 || v < value) {
      value = v;
      a = i;
      b = j;
    }
    ++count;
  }
};

// The warnings in order; `where` gives the place of the lowest value.
class warning_list {
 public:
  void add_text(std::string text) { list_.push_back(std::move(text)); }
  template <class F>
  void add(const lowest& l, F&& where, const char* unit, const std::string& what, const char* places) {
    if (l.count == 0) return;
    std::string text = "-Negative store: " + where(l.a, l.b) + " holds " +
                       format_text("%.6g", printable(l.value)) + " " + unit + " of " + what + ".\n";
    if (l.count > 1) text += format_text(" It is the lowest of the %d %s below zero.\n", l.count, places);
    text += " A step took more than the store held. The balances count the shortfall as\n"
            " storage, so they may close although water or mass was made.\n";
    list_.push_back(std::move(text));
  }
  std::vector<std::string> take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
};

// The cells 1 .. n that a per-cell array covers.
template <class T>
int cells_of(const model& m, const std::vector<T>& v) {
  return std::min(m.num_cells, static_cast<int>(v.size()) - 1);
}

// Whether a per-constituent table has a row for constituent i.
bool has_row(const array_2d<double>& t, int i) { return i >= 1 && i <= t.count() && t[i] != nullptr; }

// The name of constituent i as the summaries give it.
std::string constituent(const model& m, int i) {
  const std::string name = value_at(m.contam_names, i);
  return name.empty() ? format_text("constituent %d", i) : name;
}

// Calls f(node, link) for every node of every routed link; `as_read` takes
// the nodes a link had before lakes took some over, as the channel storage
// of the balance does.
template <class F>
void routed_nodes(const model& m, bool as_read, F&& f) {
  for (int link = 1; link <= m.num_links; ++link) {
    if (!routed_channel_link(value_at(m.ltype, link))) continue;
    const int nodes = as_read && m.lakes_on && !m.og_nx1.empty() ? value_at(m.og_nx1, link) : value_at(m.nx, link);
    for (int node = 1; node <= nodes; ++node) f(node, link);
  }
}

// The class number of the j-th fine class (or, past the fine ones, sand
// class) in the sediment record's class order.
int sediment_class(const model& m, int j) {
  const ov_sediment_record* sp = m.sed_params.get();
  return sp != nullptr ? value_at(sp->sed_class, j, j) : j;
}

void water_bodies(const model& m, warning_list& w) {
  if (m.lakes_on) {
    lowest l(volume_floor);
    for (int k = 1; k <= m.num_lakes; ++k) l.see(value_at(m.lake_volume, k), k);
    w.add(l, [](int a, int) { return format_text("channel lake %d", a); }, "m3", "water", "channel lakes");
  }
  if (m.overland_lake_map_on) {
    lowest l(volume_floor);
    for (std::size_t u = 1; u < m.oland_lakes.size(); ++u) l.see(m.oland_lakes[u].volume, static_cast<int>(u));
    w.add(l, [](int a, int) { return format_text("overland lake %d", a); }, "m3", "water", "overland lakes");
  }
  {
    lowest l(depth_floor);
    for (int c = 1; c <= cells_of(m, m.ov_depth); ++c) l.see(m.ov_depth[at(c)], c);
    w.add(l, [](int a, int) { return format_text("overland cell %d", a); }, "m", "water", "overland cells");
  }
  if (m.chan_explicit_on) {
    lowest l(volume_floor);
    routed_nodes(m, true, [&](int node, int link) {
      l.see(node_value(m.area, node, link) * value_at(m.dx, link), node, link);
    });
    w.add(l, [](int a, int b) { return format_text("node %d of channel link %d", a, b); }, "m3", "water",
          "channel nodes");
  }
}

void storm_drains(const model& m, warning_list& w) {
  if (!m.storm_sewer_on) return;
  lowest held(volume_floor);
  for (int s = 1; s <= m.num_superlinks; ++s)
    if (at(s) < m.superlink_ws.qu_reduction.size()) held.see(superlink_storage(m, s), s);
  w.add(held, [](int a, int) { return format_text("superlink %d", a); }, "m3", "water", "superlinks");

  lowest depth(depth_floor);
  for (int s = 1; s <= m.num_superlinks; ++s)
    for (int k = 1; k <= value_at(m.superlink_cnodes, s) + 1; ++k)
      depth.see(node_value(m.slink_node_depth, k, s), k, s);
  w.add(depth, [](int a, int b) { return format_text("node %d of superlink %d", a, b); }, "m", "water",
        "superlink nodes");

  lowest junction(junction_margin + depth_floor);
  for (int j = 1; j <= m.num_superjunctions; ++j)
    if (at(j) < m.sjunc_head.size() && at(j) < m.sjunc_bottom_elev.size() && value_at(m.bound, j) != 1)
      junction.see(m.sjunc_head[at(j)] - m.sjunc_bottom_elev[at(j)], j);
  w.add(junction, [](int a, int) { return format_text("superjunction %d", a); }, "m", "water", "superjunctions");
}

void soil_and_groundwater(const model& m, warning_list& w) {
  if (m.soil_moist_acct) {
    lowest l(depth_floor * 100.0);  // cm
    for (int c = 1; c <= cells_of(m, m.sm_storage_total); ++c) l.see(m.sm_storage_total[at(c)], c);
    w.add(l, [](int a, int) { return format_text("the soil column of cell %d", a); }, "cm", "water", "soil columns");
  }
  if (m.richards_on && !m.THETA.empty() && !m.DZ.empty()) {
    lowest l(depth_floor);
    const int cells = std::min({m.num_cells, m.THETA.rows(), m.DZ.rows()});
    for (int c = 1; c <= cells; ++c) {
      const int nodes = std::min({value_at(m.numtot, c), m.THETA.cols(), m.DZ.cols()});
      for (int k = 1; k <= nodes; ++k) l.see(m.THETA[c][k] * m.DZ[c][k] / 100.0, k, c);
    }
    w.add(l, [](int a, int b) { return format_text("node %d of the soil column of cell %d", a, b); }, "m", "water",
          "soil column nodes");
  }
  if (m.sacramento_on) {
    static const char* const names[5] = {"uztwc", "uzfwc", "lztwc", "lzfpc", "lzfsc"};
    lowest l(depth_floor * 1000.0);  // mm
    const auto stores = sac_storages(m.sac);
    for (std::size_t k = 0; k < stores.size(); ++k) l.see(stores[k], static_cast<int>(k));
    w.add(l, [](int a, int) { return std::string("Sacramento store ") + names[a]; }, "mm", "water",
          "Sacramento stores");
  }
  if (m.gw_on) {
    // The aquifer's water as the balance counts it: saturated thickness
    // times porosity over the cell.
    const double area = m.grid_size * m.grid_size;
    const int cells = std::min({cells_of(m, m.elevgw), cells_of(m, m.bottom_elev), cells_of(m, m.gw_porosity)});
    lowest l(volume_floor);
    for (int c = 1; c <= cells; ++c)
      l.see((m.elevgw[at(c)] - m.bottom_elev[at(c)]) * m.gw_porosity[at(c)] * area, c);
    w.add(l, [](int a, int) { return format_text("the aquifer under cell %d", a); }, "m3", "water", "aquifer cells");
  }
  {
    lowest l(depth_floor);
    for (int c = 1; c <= cells_of(m, m.swe); ++c) l.see(m.swe[at(c)], c);
    w.add(l, [](int a, int) { return format_text("the snowpack of cell %d", a); }, "m", "water equivalent",
          "snowpacks");
  }
}

void constituents(const model& m, warning_list& w) {
  for (int i = 1; i <= m.num_contam; ++i) {
    const std::string name = constituent(m, i);
    const bool carried = constituent_type_of(m, i) != 3;  // the soil-only nutrient entries are not
    // The overland transport gives no cell more than it holds; what it still
    // had to set to zero (round-off) made mass, printed as "Negative mass".
    const double made = m.ov_con_trans && carried ? constituent_total(m.event_ov_neg_mass, i) : 0.0;
    if (std::isfinite(made) && made * 1000.0 > -mass_floor)
      w.add_text("-Negative mass: the overland transport set " + format_text("%.6g", printable(made)) + " kg of " +
                 name + " below zero in its cells to zero this event.\n"
                 " That mass was made; the overland balance counts it as a gain.\n");
    if (m.ov_con_trans && carried && has_row(m.contam_mass, i)) {
      // The cells of channel lakes hand their mass to the lakes.
      lowest l(mass_floor);
      for (int c = 1; c <= std::min(m.num_cells, m.contam_mass.row_len()); ++c)
        if (!(m.lakes_on && value_at(m.lake_mask, c) != 0)) l.see(m.contam_mass[i][c], c);
      w.add(l, [](int a, int) { return format_text("the overland water of cell %d", a); }, "g", "dissolved " + name,
            "overland cells");
    }
    if (m.chan_con_trans && carried && has_row(m.chan_conc_table, i)) {
      const double* conc = m.chan_conc_table[i];
      const int last = m.chan_conc_table.row_len();
      lowest l(mass_floor);
      routed_nodes(m, false, [&](int node, int link) {
        const int p = node + link * m.nodes_dim;
        const double volume = node_value(m.area, node, link) * value_at(m.dx, link);
        if (p >= 1 && p <= last && volume > wet_node) l.see(conc[p] * volume, node, link);
      });
      w.add(l, [](int a, int b) { return format_text("node %d of channel link %d", a, b); }, "g", "dissolved " + name,
            "channel nodes");
    }
    if (m.chan_con_trans && m.lakes_on && carried && !m.lake_mass.empty() && i <= m.lake_mass.rows()) {
      lowest l(mass_floor);
      for (int k = 1; k <= std::min(m.num_lakes, m.lake_mass.cols()); ++k) l.see(m.lake_mass[i][k], k);
      w.add(l, [](int a, int) { return format_text("channel lake %d", a); }, "g", "dissolved " + name,
            "channel lakes");
    }
    // The sorbed mass on the channels' and the lakes' suspended sediment:
    // between the channel steps a node's or a lake's total less its
    // dissolved mass.
    if (m.chan_con_trans && m.sediment_contam && carried && has_row(m.chan_mass_table, i) &&
        !m.chan_tot_node_mass.empty() && i <= m.chan_tot_node_mass.rows()) {
      const double* held = m.chan_mass_table[i];
      const int last = std::min(m.chan_mass_table.row_len(), m.chan_tot_node_mass.cols());
      lowest l(mass_floor);
      routed_nodes(m, false, [&](int node, int link) {
        const int p = node + link * m.nodes_dim;
        if (p >= 1 && p <= last) l.see(m.chan_tot_node_mass[i][p] - std::max(held[p], 0.0), node, link);
      });
      w.add(l, [](int a, int b) { return format_text("node %d of channel link %d", a, b); }, "g", "attached " + name,
            "channel nodes");
    }
    if (m.chan_con_trans && m.lakes_on && m.sediment_contam && carried && !m.lake_tot_mass.empty() &&
        i <= m.lake_tot_mass.rows() && i <= m.lake_mass.rows()) {
      lowest l(mass_floor);
      for (int k = 1; k <= std::min({m.num_lakes, m.lake_mass.cols(), m.lake_tot_mass.cols()}); ++k)
        l.see(m.lake_tot_mass[i][k] - std::max(m.lake_mass[i][k], 0.0), k);
      w.add(l, [](int a, int) { return format_text("channel lake %d", a); }, "g", "attached " + name,
            "channel lakes");
    }
    const block_2d<double>* layers = m.soil_mass.plane(i);
    if (m.soil_con_trans && layers != nullptr && !layers->empty()) {
      lowest l(mass_floor);
      const int cells = std::min(m.num_cells, layers->rows());
      const int count = std::min(m.num_soil_con_layers, layers->cols());
      for (int c = 1; c <= cells; ++c)
        for (int k = 1; k <= count; ++k) l.see((*layers)[c][k], k, c);
      w.add(l, [](int a, int b) { return format_text("soil layer %d of cell %d", a, b); }, "g", name, "soil layers");
    }
  }
}

void sediment(const model& m, warning_list& w) {
  const ov_sediment_record* sp = m.sed_params.get();
  if (m.sed.soil_erosion && sp != nullptr && sp->erosion_mode == 1 && !sp->vol_sed.empty() &&
      sp->vol_sed.cols() >= sed_slot::deposited) {
    const block_3d<double>& v = sp->vol_sed;
    const int cells = std::min(m.num_cells, v.planes());
    const std::pair<int, const char*> slots[] = {{sed_slot::suspended, "suspended"},
                                                 {sed_slot::deposited, "deposited"}};
    for (int k = 1; k <= std::min(m.sed.num_sed_classes, v.rows()); ++k)
      for (const auto& [slot, kind] : slots) {
        lowest l(sediment_floor);
        for (int c = 1; c <= cells; ++c) l.see(v[c][k][slot], c);
        w.add(l, [](int a, int) { return format_text("overland cell %d", a); }, "m3",
              format_text("%s sediment of class %d", kind, k), "overland cells");
      }
  }
  if (!m.chan_sed_on) return;
  const block_3d<double>& wash = m.ch_wash_vol;
  for (int f = 1; f <= std::min(m.sed.num_fine_classes, wash.cols()) && !wash.empty(); ++f) {
    lowest l(sediment_floor);
    routed_nodes(m, false, [&](int node, int link) {
      if (node <= wash.planes() && link <= wash.rows()) l.see(wash[node][link][f], node, link);
    });
    w.add(l, [](int a, int b) { return format_text("node %d of channel link %d", a, b); }, "m3",
          format_text("suspended sediment of class %d", sediment_class(m, f)), "channel nodes");
  }
  const block_3d<double>& sand = m.ch_sand_vol;
  for (int s = 1; s <= std::min(m.sed.num_sand_classes, sand.cols()) && !sand.empty(); ++s) {
    lowest l(sediment_floor);
    routed_nodes(m, false, [&](int node, int link) {
      if (node <= sand.planes() && link <= sand.rows()) l.see(sand[node][link][s], node, link);
    });
    w.add(l, [](int a, int b) { return format_text("node %d of channel link %d", a, b); }, "m3",
          format_text("bed sand of class %d", sediment_class(m, m.sed.num_fine_classes + s)), "channel nodes");
  }
  if (m.lakes_on && !m.SS_vol_lake.empty())
    for (int f = 1; f <= std::min(m.sed.num_fine_classes, m.SS_vol_lake.cols()); ++f) {
      lowest l(sediment_floor);
      for (int k = 1; k <= std::min(m.num_lakes, m.SS_vol_lake.rows()); ++k) l.see(m.SS_vol_lake[k][f], k);
      w.add(l, [](int a, int) { return format_text("channel lake %d", a); }, "m3",
            format_text("suspended sediment of class %d", sediment_class(m, f)), "channel lakes");
    }
}

}  // namespace

std::vector<std::string> negative_store_warnings(const model& m) {
  warning_list w;
  water_bodies(m, w);
  storm_drains(m, w);
  soil_and_groundwater(m, w);
  constituents(m, w);
  sediment(m, w);
  return w.take();
}
