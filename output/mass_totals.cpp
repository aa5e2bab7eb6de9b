#include "output/mass_totals.h"

#include <algorithm>
#include <cmath>

#include "core/text_format.h"
#include "output/output_access.h"
#include "quality/nsm.h"
#include "quality/nsm_setup.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

namespace {

constexpr double zero_floor = 1e-16;

double total(const checked_array<double>& a, int i) { return constituent_total(a, i); }

void set_total(checked_array<double>& a, int i, double v) {
  if (i >= 1 && i <= a.count()) a[i] = v;
}

// The cells 1 .. n a per-constituent table has for constituent i (0 when it
// has no row i).
int table_cells(const model& m, const array_2d<double>& t, int i) {
  if (i < 1 || i > t.count() || t[i] == nullptr) return 0;
  return std::min(m.num_cells, t.row_len());
}

bool in_lake(const model& m, int c) { return m.lakes_on && value_at(m.lake_mask, c) != 0; }

// The soil books of constituent i (kg): its soil layers and, at a nutrient
// pool's position, what the pool holds. A pool's content stays out of the
// watershed's books of the water species at the same position.
double soil_books_mass(const model& m, int i) { return soil_column_mass(m, i) + nsm_pool_content(m, i) / 1000.0; }

// Whether the sediment-bound table holds the cells' whole mass: the
// overland transport step adds the dissolved mass to it, and the next
// sediment-bound source step splits it again.
bool attached_table_holds_total(const model& m) { return m.ov_con.sorbed_pool_holds_total; }

template <class F>
void for_each_constituent(const model& m, F&& f) {
  for (int i = 1; i <= m.num_contam; ++i) f(i);
}

// The row of a per-position table for constituent i and its last position,
// or null when the table has no row i.
double* position_row(const array_2d<double>& t, int i, int& last) {
  last = 0;
  if (i < 1 || i > t.count() || t[i] == nullptr) return nullptr;
  last = t.row_len();
  return t[i];
}

// Calls f(node, link, position, water volume) for every node of every routed
// link, links and nodes in order.
template <class F>
void for_each_routed_node(const model& m, F&& f) {
  const int links = std::min({m.num_links, static_cast<int>(m.nx.size()) - 1, static_cast<int>(m.dx.size()) - 1});
  for (int j = 1; j <= links; ++j) {
    if (!routed_channel_link(value_at(m.ltype, j))) continue;
    const int nodes = m.nx[static_cast<std::size_t>(j)];
    for (int k = 1; k <= nodes; ++k) {
      const double volume = node_value(m.area, k, j) * m.dx[static_cast<std::size_t>(j)];
      f(k, j, k + j * m.nodes_dim, volume);
    }
  }
}

// Sum of a [constituent][lake] table's row i over the lakes.
double lake_row_sum(const model& m, const block_2d<double>& t, int i) {
  if (t.empty() || i < 1 || i > t.rows()) return 0.0;
  const int lakes = std::min(m.num_lakes, t.cols());
  double sum = 0.0;
  for (int l = 1; l <= lakes; ++l) sum += t[i][l];
  return sum;
}

bool lakes_carry_constituents(const model& m) { return m.lakes_on && m.chan_con_trans; }

// Mass of constituent i on its way into the soil column, kg: what the
// overland steps and the sediment-bound exchange handed to the soil since
// the soil step last took it (infiltrated, less what the soil gave the
// surface water, plus the sorbed mass deposited less that eroded).
double soil_pending_mass(const model& m, int i) {
  const soil_con_work& w = m.soil_con;
  double sum = 0.0;
  const auto add_row = [&](const block_2d<double>& t, double sign) {
    if (t.empty() || i < 1 || i > t.rows()) return;
    const int n = std::min(m.num_cells, t.cols());
    for (int c = 1; c <= n; ++c) sum += sign * t[i][c];
  };
  add_row(w.infil_mass, 1.0);
  add_row(w.exch_mass, -1.0);
  if (m.sediment_contam) {
    const int n = table_cells(m, m.soil_sed_contam_mass, i);
    for (int c = 1; c <= n; ++c) sum += m.soil_sed_contam_mass[i][c];
  }
  return sum / 1000.0;
}

}  // namespace

double constituent_total(const checked_array<double>& a, int i) {
  return i >= 1 && i <= a.count() ? a[i] : 0.0;
}

int constituent_type_of(const model& m, int i) {
  return i >= 1 && i <= m.constituent_type.count() ? m.constituent_type[i] : 1;
}

double balance_error(double in, double out) { return in > zero_floor ? (in - out) / in * 100.0 : 0.0; }

double printable(double v) { return std::isfinite(v) ? v : 0.0; }

void mass_balance::add_signed(double v) {
  if (v > 0.0)
    in += v;
  else
    out -= v;
}

double ov_dissolved_mass(const model& m, int i) {
  const int n = table_cells(m, m.contam_mass, i);
  double sum = 0.0;
  for (int c = 1; c <= n; ++c)
    if (!in_lake(m, c)) sum += m.contam_mass[i][c];
  return sum / 1000.0;
}

double ov_undissolved_mass(const model& m, int i) {
  const int n = table_cells(m, m.soil_init_conc, i);
  double sum = 0.0;
  for (int c = 1; c <= n; ++c) sum += m.soil_init_conc[i][c];
  return sum / 1000.0;
}

double ov_attached_mass(const model& m, int i) {
  const int n = table_cells(m, m.ov_sed_contam_mass, i);
  const bool whole = attached_table_holds_total(m);
  const int dissolved_cells = table_cells(m, m.contam_mass, i);
  double sum = 0.0;
  for (int c = 1; c <= n; ++c) {
    double sorbed = m.ov_sed_contam_mass[i][c];
    if (whole && c <= dissolved_cells) sorbed = std::max(0.0, sorbed - m.contam_mass[i][c]);
    sum += sorbed;
  }
  return sum / 1000.0;
}

double soil_column_mass(const model& m, int i) {
  const block_2d<double>* layers = m.soil_mass.plane(i);
  if (layers == nullptr || layers->empty()) return 0.0;
  const int n = std::min(m.num_cells, layers->rows());
  const int k = std::min(m.num_soil_con_layers, layers->cols());
  double sum = 0.0;
  for (int c = 1; c <= n; ++c)
    for (int l = 1; l <= k; ++l) sum += (*layers)[c][l];
  return sum / 1000.0;
}

double chan_dissolved_mass(const model& m, int i) {
  int last = 0;
  const double* conc = position_row(m.chan_conc_table, i, last);
  if (conc == nullptr) return 0.0;
  // A node without water keeps its mass at no concentration.
  int held_last = 0;
  const double* held = position_row(m.chan_mass_table, i, held_last);
  double sum = 0.0;
  for_each_routed_node(m, [&](int, int, int p, double volume) {
    if (p < 1 || p > last) return;
    if (volume > zero_floor)
      sum += conc[p] * volume;
    else if (held != nullptr && p <= held_last)
      sum += std::max(held[p], 0.0);
  });
  return sum / 1000.0;
}

double node_attached_mass(const model& m, int i, int node, int link) {
  const block_3d<double>& conc = m.chan_sed_contam_node_conc;
  const block_3d<double>& wash = m.ch_wash_vol;
  const ov_sediment_record* sp = m.sed_params.get();
  const int p = node + link * m.nodes_dim;
  if (sp == nullptr || conc.empty() || wash.empty() || i < 1 || i > conc.planes() || p < 1 || p > conc.rows() ||
      node < 1 || node > wash.planes() || link < 1 || link > wash.rows())
    return 0.0;
  double sum = 0.0;
  for (int f = 1; f <= m.sed.num_fine_classes && f <= wash.cols(); ++f) {
    const int cls = value_at(sp->sed_class, f);
    if (cls < 1 || cls > conc.cols()) continue;
    sum += conc[i][p][cls] * wash[node][link][f];
  }
  return sum;
}

double chan_attached_mass(const model& m, int i) {
  // Between the channel steps a node's total holds its dissolved and its
  // attached mass.
  int last = 0;
  const double* held = position_row(m.chan_mass_table, i, last);
  const block_2d<double>& total = m.chan_tot_node_mass;
  if (held == nullptr || total.empty() || i > total.rows()) return 0.0;
  double sum = 0.0;
  for_each_routed_node(m, [&](int, int, int p, double) {
    if (p >= 1 && p <= last && p <= total.cols()) sum += total[i][p] - std::max(held[p], 0.0);
  });
  return sum / 1000.0;
}

double lake_dissolved_mass(const model& m, int i) { return lake_row_sum(m, m.lake_mass, i) / 1000.0; }

double lake_attached_mass(const model& m, int i) {
  const block_2d<double>& total = m.lake_tot_mass;
  if (!m.sediment_contam || total.empty() || i < 1 || i > total.rows() || i > m.lake_mass.rows()) return 0.0;
  const int lakes = std::min({m.num_lakes, total.cols(), m.lake_mass.cols()});
  double sum = 0.0;
  for (int u = 1; u <= lakes; ++u) sum += total[i][u] - std::max(m.lake_mass[i][u], 0.0);
  return sum / 1000.0;
}

double lake_settled_sorbed_mass(const model& m, int i) {
  return m.sediment_contam ? lake_row_sum(m, m.lake_settled_sed_mass, i) / 1000.0 : 0.0;
}

double lake_sorbed_in_transit(const model& m, int i) {
  return m.sediment_contam ? lake_row_sum(m, m.ov_lake_sed_source, i) / 1000.0 : 0.0;
}

double lake_ov_in_transit(const model& m, int i) {
  return lakes_carry_constituents(m) ? lake_row_sum(m, m.lake_ov_inflow_mass, i) / 1000.0 : 0.0;
}

double ov_event_lake_flux(const model& m, int i) {
  return total(m.event_lake_ov_inflow_mass, i) + total(m.event_lake_ov_in_transit, i);
}

double ov_run_lake_flux(const model& m, int i) { return total(m.LAKE_OV_INFLOW_MASS, i) + lake_ov_in_transit(m, i); }

double soil_event_exfil(const model& m, int i) {
  const int type = constituent_type_of(m, i);
  if (type != 2 && type != 3) return total(m.event_soil_exfil_mass, i);
  const int k = i - m.first_nsm_contam;
  if (m.first_nsm_contam < 1 || k < 0) return 0.0;
  for (const nsm_uptake_pair& pair : nsm_uptake_pairs)
    if (pair.pool == k) return total(m.event_soil_exfil_mass, m.first_nsm_contam + pair.species);
  return 0.0;
}

// The plants' uptake from the soil is a contaminant's (the contaminant
// table gives its rates); the nutrient pools' release to the surface water
// is their exchange out of the soil. Each term is a line of the event's
// soil block, under the same switches, so its error is the gap of its lines:
// the seepage through the column's bottom always, the exfiltration with a
// water table (the only way up through the surface), the exchange with the
// surface water for a contaminant and for a nutrient pool.
mass_balance soil_event_balance(const model& m, int i) {
  const int type = constituent_type_of(m, i);
  const bool contaminant = type == 1 && m.contam_on;
  const bool nutrient = (type == 2 || type == 3) && m.nutrients;
  mass_balance b;
  b.in = total(m.event_soil_mass_init, i) + total(m.event_soil_infil_mass, i) + total(m.event_soil_gw_in_mass, i);
  b.out = total(m.event_soil_mass_final, i) + total(m.event_soil_leach_mass, i) + total(m.event_soil_decay_mass, i);
  if (m.water_table_on) b.out += soil_event_exfil(m, i);
  if (contaminant || nutrient) {
    b.in += total(m.event_soil_exch_in_mass, i);
    b.out += total(m.event_soil_exch_out_mass, i);
  }
  if (contaminant) b.out += total(m.event_soil_uptake_mass, i);
  if (m.sediment_contam) b.add_signed(total(m.event_soil_sed_mass, i));
  return b;
}

// Clipping a negative cell mass to zero makes that mass: the negative-mass
// total is a gain of the overland water. The uptake (the exchange with the
// soil water) and the sediment source are signed. The nutrient kinetics
// move no mass (the nutrient sub-model computes no reactions). What the
// channel lakes took from the cells (across their edges and with the cells
// they took) has left the overland water.
mass_balance ov_event_balance(const model& m, int i) {
  mass_balance b;
  b.in = total(m.event_ov_mass_init, i) + total(m.event_ov_point_mass, i) + total(m.event_ov_precip_mass, i) +
         total(m.event_ov_exfil_mass, i) + total(m.event_ov_neg_mass, i);
  b.out = total(m.event_ov_mass_final, i) + total(m.event_ov_infil_mass, i) + total(m.event_ov_decay_mass, i);
  b.out += m.chan_explicit_on ? total(m.event_ov_qlat_mass, i) : total(m.event_ov_mass_out, i);
  if (m.lakes_on) b.out += ov_event_lake_flux(m, i);
  b.add_signed(total(m.event_ov_uptake_mass, i));
  if (m.sediment_contam) b.add_signed(total(m.event_ov_sed_source_mass, i));
  return b;
}

// Gains: lateral inflow, point sources, lake outflow and, for a nutrient
// species, the kinetics' sources; losses: the outlet, the flows into lakes,
// decay of a contaminant and the kinetics' sinks. Groundwater, the release
// from the sediment and the exchange with lakes (positive into the lakes)
// are signed.
mass_balance chan_event_balance(const model& m, int i) {
  const int type = constituent_type_of(m, i);
  mass_balance b;
  b.in = total(m.event_chan_mass_init, i) + total(m.event_chan_qlat_mass, i) + total(m.event_chan_point_mass, i);
  b.out = total(m.event_chan_mass_final, i) + total(m.event_chan_mass_out, i) + total(m.event_chan_point_loss, i);
  if (type == 1 && m.contam_on) b.out += total(m.event_chan_decay_mass, i);
  if (type == 2) {
    b.in += total(m.event_chan_nsm_source_mass, i);
    b.out += total(m.event_chan_nsm_sink_mass, i);
  }
  if (m.lakes_on) {
    b.in += total(m.event_lake_chan_outflow_mass, i);
    b.out += total(m.event_lake_chan_inflow_mass, i);
    b.add_signed(-total(m.event_lake_exchange_mass, i));
  }
  if (m.stream_loss_on) b.add_signed(total(m.event_chan_gw_mass, i));
  if (m.sediment_contam) b.add_signed(total(m.event_chan_sed_source_mass, i));
  return b;
}

// Gains: rain, channel inflow, overland inflow and point sources; losses:
// the outflow into the channels and decay. The exchange with the channels,
// groundwater and the exchange with the attached phase are signed.
mass_balance lake_event_balance(const model& m, int i) {
  mass_balance b;
  b.in = total(m.event_lake_mass_init, i) + total(m.event_lake_precip_mass, i) +
         total(m.event_lake_chan_inflow_mass, i) + total(m.event_lake_ov_inflow_mass, i) +
         total(m.event_lake_point_mass, i);
  b.out = total(m.event_lake_mass_final, i) + total(m.event_lake_chan_outflow_mass, i) +
          total(m.event_lake_decay_mass, i);
  b.add_signed(total(m.event_lake_exchange_mass, i));
  b.add_signed(total(m.event_lake_gw_mass, i));
  if (m.sediment_contam) b.add_signed(total(m.event_lake_sed_contam_source_mass, i));
  return b;
}

void take_event_channel_masses(model& m) {
  if (!m.chan_con_trans) return;
  for_each_constituent(m, [&](int i) {
    set_total(m.event_chan_mass_init, i, chan_dissolved_mass(m, i));
    if (lakes_carry_constituents(m)) {
      set_total(m.event_lake_mass_init, i, lake_dissolved_mass(m, i));
      set_total(m.event_lake_ov_in_transit, i, -lake_ov_in_transit(m, i));
    }
  });
}

void book_initial_channel_masses(model& m) {
  if (!m.chan_con_trans) return;
  for_each_constituent(m, [&](int i) {
    int last = 0;
    const double* conc = position_row(m.chan_conc_table, i, last);
    int mass_last = 0;
    double* mass = position_row(m.chan_mass_table, i, mass_last);
    double sum = 0.0;
    if (conc != nullptr && mass != nullptr) {
      for_each_routed_node(m, [&](int k, int j, int p, double volume) {
        if (p < 1 || p > last || p > mass_last) return;
        mass[p] = node_value(m.area, k, j) > zero_floor ? conc[p] * volume : 0.0;
        sum += mass[p];
      });
    }
    const double lakes = lakes_carry_constituents(m) ? lake_dissolved_mass(m, i) : 0.0;
    set_total(m.CHAN_MASS_INIT, i, sum / 1000.0);
    set_total(m.LAKE_MASS_INIT, i, lakes);
    set_total(m.GLOBAL_MASS_INIT, i, total(m.GLOBAL_MASS_INIT, i) + sum / 1000.0 + lakes);
  });
}

void take_event_initial_masses(model& m) {
  for_each_constituent(m, [&](int i) {
    if (m.ov_con_trans) set_total(m.event_ov_mass_init, i, ov_dissolved_mass(m, i));
    if (m.ov_con_trans && !m.soil_con_trans) set_total(m.event_ov_land_mass, i, ov_undissolved_mass(m, i));
    if (m.soil_con_trans) set_total(m.event_soil_mass_init, i, soil_books_mass(m, i));
  });
}

void take_event_final_masses(model& m) {
  for_each_constituent(m, [&](int i) {
    if (m.ov_con_trans) set_total(m.event_ov_mass_final, i, ov_dissolved_mass(m, i));
    if (m.ov_con_trans && m.sediment_contam) set_total(m.event_ov_attached_final, i, ov_attached_mass(m, i));
    if (m.ov_con_trans && !m.soil_con_trans) set_total(m.event_ov_land_mass_final, i, ov_undissolved_mass(m, i));
    if (m.soil_con_trans) set_total(m.event_soil_mass_final, i, soil_books_mass(m, i));
    if (m.chan_con_trans) {
      set_total(m.event_chan_mass_final, i, chan_dissolved_mass(m, i));
      if (m.sediment_contam) set_total(m.event_chan_attached_final, i, chan_attached_mass(m, i));
      if (lakes_carry_constituents(m)) {
        set_total(m.event_lake_mass_final, i, lake_dissolved_mass(m, i));
        set_total(m.event_lake_ov_in_transit, i, total(m.event_lake_ov_in_transit, i) + lake_ov_in_transit(m, i));
      }
    }
  });
}

void store_run_final_masses(model& m) {
  if (!(m.any_con_trans || m.ov_con_trans || m.soil_con_trans) || m.num_contam < 1) return;
  for_each_constituent(m, [&](int i) {
    double global = 0.0;
    if (m.chan_con_trans) {
      const double lakes = lakes_carry_constituents(m) ? lake_dissolved_mass(m, i) : 0.0;
      const double dissolved = m.chan_explicit_on ? chan_dissolved_mass(m, i) : 0.0;
      const double attached = m.chan_explicit_on && m.sediment_contam ? chan_attached_mass(m, i) : 0.0;
      const bool sorbed_lakes = lakes_carry_constituents(m) && m.sediment_contam;
      const double lake_attached = sorbed_lakes ? lake_attached_mass(m, i) : 0.0;
      const double lake_settled = sorbed_lakes ? lake_settled_sorbed_mass(m, i) : 0.0;
      set_total(m.LAKE_MASS_FINAL, i, lakes);
      set_total(m.CHAN_MASS_FINAL, i, dissolved);
      set_total(m.CHAN_ATTACHED_MASS_FINAL, i, attached);
      set_total(m.LAKE_ATTACHED_MASS_FINAL, i, lake_attached);
      set_total(m.LAKE_SETTLED_SORBED_MASS, i, lake_settled);
      // What the cells gave the lakes that the lakes have not yet taken in,
      // dissolved and sorbed.
      global = lakes + dissolved + attached + lake_attached + lake_settled + lake_ov_in_transit(m, i);
      if (sorbed_lakes) global += lake_sorbed_in_transit(m, i);
    }
    if (m.soil_con_trans) {
      // The soil block's final mass is what the soil step has booked; the
      // watershed also holds what was handed to the soil in the last steps.
      set_total(m.SOIL_MASS_FINAL, i, soil_books_mass(m, i));
      global += soil_column_mass(m, i) + soil_pending_mass(m, i);
    }
    if (m.ov_con_trans) {
      const double dissolved = ov_dissolved_mass(m, i);
      const double undissolved = ov_undissolved_mass(m, i);
      set_total(m.OV_MASS_FINAL, i, dissolved);
      set_total(m.OV_LAND_MASS_FINAL, i, undissolved);
      global += dissolved;
      if (!m.soil_con_trans) global += undissolved;
      if (m.sediment_contam) global += ov_attached_mass(m, i);
    }
    set_total(m.GLOBAL_MASS_FINAL, i, global);
  });
}

class_sediment overland_class_sediment(const model& m, int k) {
  class_sediment s;
  const ov_sediment_record* sp = m.sed_params.get();
  if (sp == nullptr) return s;
  const block_3d<double>& v = sp->vol_sed;
  const int n = std::min(m.num_cells, v.planes());
  if (v.empty() || k < 1 || k > v.rows() || v.cols() < sed_slot::outlet) return s;
  for (int c = 1; c <= n; ++c) {
    s.eroded -= v[c][k][sed_slot::soil];
    s.suspended += v[c][k][sed_slot::suspended];
    s.deposited += v[c][k][sed_slot::deposited];
  }
  if (m.outlet_cell >= 1 && m.outlet_cell <= n) s.outlet = v[m.outlet_cell][k][sed_slot::outlet];
  if (m.storm_sewer_on && !m.ov_superlink_sed.empty() && k <= m.ov_superlink_sed.rows()) {
    const int cells = std::min(m.num_cells, m.ov_superlink_sed.cols());
    for (int c = 1; c <= cells; ++c) s.superlinks += m.ov_superlink_sed[k][c];
  }
  // The balance is of running totals: it takes the drains' run total.
  if (m.storm_sewer_on) s.superlinks_run = value_at(m.ov_superlink_sed_run, k);
  if (m.chan_sed_on) {
    const chan_sediment_books& b = m.chan_sed_run;
    s.channels = value_at(b.inflow, k);
    if (m.lakes_on && k <= b.from_overland.cols())
      for (int l = 1; l <= std::min(m.num_lakes, b.from_overland.rows()); ++l) s.lakes += b.from_overland[l][k];
    // With what the lakes were given since the channel step last booked it.
    const block_2d<double>& given = m.sed_vol_overland_to_lake;
    if (m.lakes_on && k <= given.cols())
      for (int l = 1; l <= std::min(m.num_lakes, given.rows()); ++l) s.lakes += given[l][k];
    const bool fine = value_at(m.sand, k, 1) == 0;
    // A fine class that settles in a lake lies on the lake's cells: it is
    // in the deposit and came back from the lakes.
    const ov_sediment_record* sr = m.sed_params.get();
    if (fine && m.lakes_on && sr != nullptr) {
      int f = 0;
      for (int j = 1; j <= m.sed.num_fine_classes && j < static_cast<int>(sr->sed_class.size()); ++j)
        if (sr->sed_class[static_cast<std::size_t>(j)] == k) f = j;
      if (f > 0 && f <= b.settled.cols())
        for (int l = 1; l <= std::min(m.num_lakes, b.settled.rows()); ++l) s.lake_settled += b.settled[l][f];
    }
    s.error = balance_error(s.eroded + (fine ? s.lake_settled : 0.0),
                            s.deposited + s.suspended + s.channels + s.superlinks_run + (fine ? s.lakes : 0.0));
    return s;
  }
  s.error = balance_error(s.eroded, s.deposited + s.suspended + s.outlet + s.superlinks_run);
  return s;
}

std::string class_sediment_lines(const model& m, int k, const class_sediment& s) {
  const long c = k;
  std::string text =
      format_text("Total sediment %ld eroded from surface:        %16.8lf m3\n", c, printable(s.eroded)) +
      format_text("Total sediment %ld deposited on surface:       %16.8lf m3\n", c, printable(s.deposited)) +
      format_text("Total sediment %ld remaining in suspension:    %16.8lf m3\n", c, printable(s.suspended));
  if (m.chan_sed_on) {
    text += format_text("Total sediment %ld transported into channels:  %16.8lf m3\n", c, printable(s.channels));
    if (m.lakes_on) {
      text += format_text("Net sediment %ld from overland to lakes:       %16.8lf m3\n", c, printable(s.lakes));
      if (value_at(m.sand, k, 1) == 0)
        text += format_text("Sediment %ld settled from lakes on cells:      %16.8lf m3\n", c, printable(s.lake_settled));
    }
  } else {
    text += format_text("Total sediment %ld routed through outlet       %16.8lf m3\n", c, printable(s.outlet));
  }
  return text;
}
