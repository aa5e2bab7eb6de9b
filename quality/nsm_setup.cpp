// The nutrient sub-model's domain states: allocation, initialisation, the
// rows lent to the constituent list, the output accessors and the uptake
// pass from the soil pools.
#include "quality/nsm_setup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/arrays.h"
#include "core/errors.h"
#include "quality/nsm.h"
#include "quality/soil_con_step.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/threads.h"

namespace {

// Water depth below which nsm_overland_uptake treats a cell as dry and moves nothing in it.
constexpr double tiny = 1e-16;

// The index here is the index into every species array, and the tag ends up in the array names. An
// entry out of order would put the wrong species in allocation and range messages.
constexpr std::array<const char*, nsm_species_count> species_tags = {"NO2", "NO3", "NH4", "ON",  "OP",
                                                                     "DP",  "Alg", "CBOD", "DO"};

// The named arrays of a species over n positions, zero-filled.
bool alloc_species(nsm_species& s, int n, const std::string& prefix) {
  s.conc.name = prefix + "-conc";
  s.mass.name = prefix + "-mass";
  s.dmdt.name = prefix + "-dmdt";
  s.fracdiss.name = prefix + "-fracdiss";
  s.fracbnd.name = prefix + "-fracbnd";
  s.Km.name = prefix + "-Km";
  s.fsum.name = prefix + "-fsum";
  s.maxconc.name = prefix + "-maxconc";
  s.count = n;
  return guarded_allocation(prefix, [&] {
    for (checked_array<double>* a : {&s.conc, &s.mass, &s.dmdt, &s.fracdiss, &s.fracbnd, &s.Km, &s.fsum, &s.maxconc}) {
      // Releasing before growing makes a repeated allocation start from empty instead of extending
      // the arrays of an earlier one.
      a->release();
      a->grow(n);
    }
    s.table7.reset(n, 7);
  });
}

void release_species(nsm_species& s) {
  for (checked_array<double>* a : {&s.conc, &s.mass, &s.dmdt, &s.fracdiss, &s.fracbnd, &s.Km, &s.fsum, &s.maxconc})
    a->release();
  s.table7.release();
  // The views are only cleared, not freed. For lakes they point into rows of the model's lake
  // tables, which the species does not own.
  s.conc_view = s.mass_view = nullptr;
  s.count = 0;
}

// Nine species over n positions under "<domain>-<tag>", and the species
// table 1..9 (grown by 10).
bool alloc_species_set(std::array<nsm_species, nsm_species_count>& sp, checked_array<nsm_species*>& table, int n,
                       const std::string& domain) {
  for (int k = 0; k < nsm_species_count; ++k)
    if (!alloc_species(sp[static_cast<std::size_t>(k)], n, domain + "-" + species_tags[static_cast<std::size_t>(k)]))
      return false;
  table.release();
  if (grow_ptr_array10(table) < nsm_species_count) return false;
  // The table counts from 1 while the array counts from 0, so table[1] is NO2 and table[9] is DO.
  // The entries are addresses inside `sp`, so the array must stay where it is for as long as the
  // table is used.
  for (int k = 0; k < nsm_species_count; ++k) table[k + 1] = &sp[static_cast<std::size_t>(k)];
  return true;
}

bool alloc_filled(checked_array<double>& a, const std::string& name, int n, double value) {
  a.name = name;
  a.release();
  return guarded_allocation(name, [&] { a.grow_fill(n, value); });
}

bool alloc_vector(std::vector<double>& v, int n, const std::string& name) {
  // One element more than n, so that cells and lakes can be indexed 1..n with element 0 unused.
  // The accessors below get n back as size() - 1, which is -1 for a vector never allocated, and
  // their loops then do not run.
  return guarded_allocation(name, [&] { v.assign(static_cast<std::size_t>(n) + 1, 0.0); });
}

bool alloc_block(block_2d<double>& b, int rows, int cols, const std::string& name) {
  return guarded_allocation(name, [&] { b.reset(rows, cols); });
}

// Both the switch and the state are needed. The model-level functions below test this first and
// turn into no-ops, or return false or 0, when the sub-model is off.
bool nsm_ready(const model& m) { return m.nutrients && m.nsm != nullptr; }

}  // namespace

// Dissociation constant of ammonium from the water temperature in degrees Celsius. At 20 the
// exponent is -(0.09018 + 2729.92 / 293.15) = -9.4025, which gives about 3.96e-10.
double nsm_ammonia_ka(double water_temp) { return std::pow(10.0, -(0.09018 + 2729.92 / (water_temp + 273.15))); }

// Turns the NH4 mass into a molar concentration, multiplies by Ka / [H+] for the NH3 in
// equilibrium with it, and turns that back into a mass. At 20 degrees and pH 7 the ratio is
// 3.96e-10 / 1e-7, about 0.004 mol of NH3 per mol of NH4. The NH4 mass is not reduced; the total
// nitrogen accessors add the result to it.
double nsm_unionized_ammonia(double nh4_mass, double volume, double Ka, double h_ion, double min_molar) {
  // The tests are written as negated comparisons so that a NaN volume or ion concentration also
  // gives 0. They come before the division by both values.
  if (!(volume >= nsm_min_volume) || !(h_ion > 0.0)) return 0.0;
  const double c = nh4_mass / nsm_nh4_molar_mass / volume;
  if (!(c >= min_molar)) return 0.0;
  const double v = c * Ka / h_ion * nsm_nh3_molar_mass * volume;
  return std::isfinite(v) ? v : 0.0;
}

// ---------------------------------------------------------------------------
// Overland

void alloc_nsm_overland(nsm_overland& ov, int cell_count, const std::vector<double>* depth, double dx,
                        double water_temp, const std::array<nsm_init_entry, nsm_ov_init_count>& card) {
  const int n = std::max(cell_count, 0);
  ov.count = n;
  // Only the address is kept. The depth vector must outlive this state, and later changes of depth
  // are seen without another call.
  ov.depth = depth;
  ov.dx = dx;
  ov.area = dx * dx;
  ov.card = card;
  // A failed allocation ends the set-up here with the rest untouched. The model-level wrapper
  // notices it through global_error.fatal.
  if (!alloc_species_set(ov.species, ov.species_table, n, "nutr_ov")) return;
  if (!alloc_filled(ov.water_temp, "nutr_ov-water_temp", n, water_temp) ||
      !alloc_filled(ov.extra, "nutr_ov-extra", n, 0.0) || !alloc_filled(ov.doc, "nutr_ov-dissOrgC", n, 0.0) ||
      !alloc_filled(ov.doc_foc, "nutr_ov-dissOrgC_FOC", n, 0.0) ||
      !alloc_filled(ov.dispersion, "nutr_ov-dispersion", n, 0.0))
    return;
  // The constant comes from the single start-up temperature, not from the water_temp array filled
  // above, so one value serves all cells.
  ov.Ka = nsm_ammonia_ka(water_temp);
  ov.flag_a.release();
  ov.flag_b.release();
  guarded_allocation("nutr_ov-flags", [&] {
    ov.flag_a.grow_fill(n, 1);
    ov.flag_b.grow_fill(n, 1);
  });
}

void init_nsm_overland(nsm_overland& ov, int first_nsm_contam, array_2d<double>* constituent_table, double dx,
                       nsm_set* set, double ph) {
  ov.first_nsm_contam = first_nsm_contam;
  ov.constituent_table = constituent_table;
  ov.dx = dx;
  ov.area = dx * dx;
  ov.set = set;
  ov.ph = ph;
  // Kept ready because the ammonia pass needs it for each cell: pH 7 gives 1e-7.
  ov.h_ion = std::pow(10.0, -ph);
  // The size comes from the earlier allocation call, so that call has to run first. Otherwise the
  // outputs are sized from whatever count the state then holds.
  const int n = ov.count;
  if (!alloc_vector(ov.nh3, n, "nutr_ov-nh3") || !alloc_vector(ov.tn, n, "nutr_ov-tn") ||
      !alloc_vector(ov.tp, n, "nutr_ov-tp"))
    return;
  // Zero marks a cell as outside any lake; nsm_overland_uptake skips cells with a nonzero entry.
  guarded_allocation("nutr_ov-lake_cell", [&] { ov.lake_cell.assign(static_cast<std::size_t>(n) + 1, 0); });
}

// Refreshes the NH3 mass per cell with depth x cell area as the water volume. It has to run before
// nsm_overland_total_n, which adds these values as it finds them.
void nsm_overland_unionized_ammonia(nsm_overland& ov) {
  const int n = std::min(ov.count, static_cast<int>(ov.nh3.size()) - 1);
  const double* nh4 = ov.species[nsm_sp::NH4].mass_data();
  const std::vector<double>* depth = ov.depth;
  if (nh4 == nullptr) return;
  for (int i = 1; i <= n; ++i) {
    const auto j = static_cast<std::size_t>(i);
    // A cell without a depth entry counts as dry, and a zero volume gives zero ammonia further
    // down.
    const double h = (depth != nullptr && j < depth->size()) ? (*depth)[j] : 0.0;
    ov.nh3[j] = nsm_unionized_ammonia(nh4[i], h * ov.area, ov.Ka, ov.h_ion, nsm_min_molar_overland);
  }
}

// Sums nitrite, nitrate, ammonium, organic nitrogen and the NH3 left by the last ammonia pass, and
// does not recompute the NH3. The result is a reference to the state's own vector, overwritten by
// the next call.
const std::vector<double>& nsm_overland_total_n(nsm_overland& ov) {
  const int n = std::min({ov.count, static_cast<int>(ov.tn.size()) - 1, static_cast<int>(ov.nh3.size()) - 1});
  const double* no2 = ov.species[nsm_sp::NO2].mass_data();
  const double* no3 = ov.species[nsm_sp::NO3].mass_data();
  const double* nh4 = ov.species[nsm_sp::NH4].mass_data();
  const double* on = ov.species[nsm_sp::ON].mass_data();
  // The test of one pointer stands for all four, since the species are allocated together. Without
  // species data the vector is returned as it was.
  for (int i = 1; i <= n && no2 != nullptr; ++i) {
    const auto j = static_cast<std::size_t>(i);
    ov.tn[j] = no2[i] + no3[i] + nh4[i] + on[i] + ov.nh3[j];
  }
  return ov.tn;
}

const std::vector<double>& nsm_overland_total_p(nsm_overland& ov) {
  const int n = std::min(ov.count, static_cast<int>(ov.tp.size()) - 1);
  const double* op = ov.species[nsm_sp::OP].mass_data();
  const double* dp = ov.species[nsm_sp::DP].mass_data();
  for (int i = 1; i <= n && op != nullptr; ++i) ov.tp[static_cast<std::size_t>(i)] = op[i] + dp[i];
  return ov.tp;
}

// ---------------------------------------------------------------------------
// Streams

void alloc_nsm_streams(nsm_stream& st, int num_links, int nodes_dim, const block_2d<double>* area, double water_temp,
                       const std::vector<double>* node_length, const std::array<nsm_init_entry, nsm_species_count>& card,
                       int min_positions) {
  st.num_links = std::max(num_links, 0);
  st.nodes_dim = std::max(nodes_dim, 0);
  st.area = area;
  st.node_length = node_length;
  st.card = card;
  // Computed in long long because links times nodes can exceed an int. With 3 links and nodes_dim
  // 5 it gives 4 x 5 = 20, enough for the last position used, 3 x 5 + 4 = 19; the block of link 0
  // stays unused.
  const long long wanted = static_cast<long long>(st.num_links + 1) * st.nodes_dim;
  // min_positions can only raise the size, so that the species rows are long enough for a caller
  // with longer tables. The cap leaves n + 1 representable as an int.
  st.positions = static_cast<int>(std::min<long long>(std::max<long long>(wanted, min_positions), INT32_MAX - 1));
  const int n = st.positions;
  st.species_table.name = "nutr_st-list";
  if (!alloc_species_set(st.species, st.species_table, n, "nutr_st")) return;
  if (!alloc_filled(st.water_temp, "nutr_st-water_temp", n, water_temp) ||
      !alloc_filled(st.doc, "nutr_st-dissOrgC", n, 0.0) || !alloc_filled(st.doc_foc, "nutr_st-dissOrgC_FOC", n, 0.0) ||
      !alloc_filled(st.dispersion, "nutr_st-dispersion", n, 0.0))
    return;
  st.Ka = nsm_ammonia_ka(water_temp);
}

void init_nsm_streams(nsm_stream& st, int num_links, int nodes_dim, double ph, const std::vector<int>& node_counts,
                      int first_nsm_contam, block_2d<double>* chan_nsm_source, nsm_set* set) {
  st.num_links = std::max(num_links, 0);
  st.nodes_dim = std::max(nodes_dim, 0);
  st.ph = ph;
  st.h_ion = std::pow(10.0, -ph);
  st.first_nsm_contam = first_nsm_contam;
  st.chan_nsm_source = chan_nsm_source;
  st.set = set;
  if (!guarded_allocation("nutr_st-node_counts", [&] {
        st.node_counts.assign(static_cast<std::size_t>(st.num_links) + 1, 0);
        // Counts are held to nodes_dim - 1 so that a node cannot reach into the next link's block:
        // with nodes_dim 5, node 5 of link 2 would be position 15, which is node 0 of link 3.
        // Links without an entry in the input keep 0 nodes and are passed over.
        for (int l = 1; l <= st.num_links && static_cast<std::size_t>(l) < node_counts.size(); ++l)
          st.node_counts[static_cast<std::size_t>(l)] = std::clamp(node_counts[static_cast<std::size_t>(l)], 0,
                                                                   std::max(st.nodes_dim - 1, 0));
      }))
    return;
  // Node 0 takes a slot in the flat positions but gets no output row, hence one row fewer than
  // nodes_dim.
  const int rows = std::max(st.nodes_dim - 1, 0);
  if (!alloc_block(st.work, nsm_species_count, st.positions, "nutr_st-work")) return;
  for (block_2d<double>* b : {&st.nh3, &st.tn, &st.tkn, &st.tp})
    if (!alloc_block(*b, rows, st.num_links, "nutr_st-outputs")) return;
}

namespace {

// Every (node, link, position) of the network that the outputs cover.
template <class F>
void for_each_stream_node(const nsm_stream& st, F&& f) {
  // An empty nh3 block means init_nsm_streams has not completed, so nothing is visited and the
  // accessors return their blocks unchanged.
  if (st.nh3.empty()) return;
  const int links = std::min({st.num_links, static_cast<int>(st.node_counts.size()) - 1, st.nh3.cols()});
  for (int l = 1; l <= links; ++l) {
    const int nodes = std::min(st.node_counts[static_cast<std::size_t>(l)], st.nh3.rows());
    for (int j = 1; j <= nodes; ++j) {
      // Translates the [node][link] addressing of the outputs into the flat index of the species
      // arrays. With nodes_dim 5, node 3 of link 2 is position 13. The flat index must be formed
      // the same way wherever stream species are read.
      const int p = l * st.nodes_dim + j;
      if (p < 0 || p > st.positions) continue;
      f(j, l, p);
    }
  }
}

}  // namespace

// Same calculation as overland, with cross-section area x node length as the volume and the
// channel's own lower concentration limit. The stream totals with nitrogen read its result, so it
// runs before them.
void nsm_stream_unionized_ammonia(nsm_stream& st) {
  const double* nh4 = st.species[nsm_sp::NH4].mass_data();
  if (nh4 == nullptr) return;
  for_each_stream_node(st, [&](int j, int l, int p) {
    // Stays 0 when area or length is not available for this node, and the ammonia is then 0 as
    // well.
    double v = 0.0;
    if (st.area != nullptr && st.node_length != nullptr && st.area->rows() >= j && st.area->cols() >= l &&
        static_cast<std::size_t>(l) < st.node_length->size())
      v = (*st.area)[j][l] * (*st.node_length)[static_cast<std::size_t>(l)];
    st.nh3[j][l] = nsm_unionized_ammonia(nh4[p], v, st.Ka, st.h_ion, nsm_min_molar_channel);
  });
}

const block_2d<double>& nsm_stream_total_n(nsm_stream& st) {
  const double* no2 = st.species[nsm_sp::NO2].mass_data();
  const double* no3 = st.species[nsm_sp::NO3].mass_data();
  const double* nh4 = st.species[nsm_sp::NH4].mass_data();
  const double* on = st.species[nsm_sp::ON].mass_data();
  if (no2 != nullptr && !st.tn.empty())
    for_each_stream_node(st, [&](int j, int l, int p) { st.tn[j][l] = no2[p] + no3[p] + nh4[p] + on[p] + st.nh3[j][l]; });
  return st.tn;
}

// Ammonium, ammonia and organic nitrogen only; nitrite and nitrate are left out, which is the
// difference from nsm_stream_total_n.
const block_2d<double>& nsm_stream_total_kn(nsm_stream& st) {
  const double* nh4 = st.species[nsm_sp::NH4].mass_data();
  const double* on = st.species[nsm_sp::ON].mass_data();
  if (nh4 != nullptr && !st.tkn.empty())
    for_each_stream_node(st, [&](int j, int l, int p) { st.tkn[j][l] = nh4[p] + st.nh3[j][l] + on[p]; });
  return st.tkn;
}

const block_2d<double>& nsm_stream_total_p(nsm_stream& st) {
  const double* op = st.species[nsm_sp::OP].mass_data();
  const double* dp = st.species[nsm_sp::DP].mass_data();
  if (op != nullptr && !st.tp.empty()) for_each_stream_node(st, [&](int j, int l, int p) { st.tp[j][l] = op[p] + dp[p]; });
  return st.tp;
}

// ---------------------------------------------------------------------------
// Lakes

void alloc_nsm_lakes(nsm_lake& lk, int num_lakes, const std::vector<double>* volume, double water_temp,
                     const std::array<nsm_init_entry, nsm_species_count>& card) {
  const int n = std::max(num_lakes, 0);
  lk.count = n;
  lk.volume = volume;
  lk.card = card;
  if (!alloc_species_set(lk.species, lk.species_table, n, "nutr_lk")) return;
  if (!alloc_filled(lk.water_temp, "nutr_lk-water_temp", n, water_temp)) return;
  lk.Ka = nsm_ammonia_ka(water_temp);
}

void init_nsm_lakes(nsm_lake& lk, block_2d<double>* lake_nsm_source, int first_nsm_contam, nsm_set* set, double ph,
                    int count, const std::vector<int>& lake2link) {
  lk.lake_nsm_source = lake_nsm_source;
  lk.first_nsm_contam = first_nsm_contam;
  lk.set = set;
  lk.ph = ph;
  lk.h_ion = std::pow(10.0, -ph);
  // The smaller of the two counts, so that the output loops, which take their length from these
  // vectors, cannot run past the species arrays.
  const int n = std::min(std::max(count, 0), lk.count);
  if (!guarded_allocation("nutr_lk-lake2link", [&] { lk.lake2link = lake2link; })) return;
  for (std::vector<double>* v : {&lk.nh3, &lk.tn, &lk.tkn, &lk.tp})
    if (!alloc_vector(*v, n, "nutr_lk-outputs")) return;
}

void nsm_lake_unionized_ammonia(nsm_lake& lk) {
  const double* nh4 = lk.species[nsm_sp::NH4].mass_data();
  const int n = static_cast<int>(lk.nh3.size()) - 1;
  for (int u = 1; u <= n && nh4 != nullptr; ++u) {
    const auto i = static_cast<std::size_t>(u);
    const double v = (lk.volume != nullptr && i < lk.volume->size()) ? (*lk.volume)[i] : 0.0;
    lk.nh3[i] = nsm_unionized_ammonia(nh4[u], v, lk.Ka, lk.h_ion, nsm_min_molar_overland);
  }
}

const std::vector<double>& nsm_lake_total_n(nsm_lake& lk) {
  const double* no2 = lk.species[nsm_sp::NO2].mass_data();
  const double* no3 = lk.species[nsm_sp::NO3].mass_data();
  const double* nh4 = lk.species[nsm_sp::NH4].mass_data();
  const double* on = lk.species[nsm_sp::ON].mass_data();
  const int n = std::min(static_cast<int>(lk.tn.size()), static_cast<int>(lk.nh3.size())) - 1;
  for (int u = 1; u <= n && no2 != nullptr; ++u) {
    const auto i = static_cast<std::size_t>(u);
    lk.tn[i] = no2[u] + no3[u] + nh4[u] + on[u] + lk.nh3[i];
  }
  return lk.tn;
}

const std::vector<double>& nsm_lake_total_kn(nsm_lake& lk) {
  const double* nh4 = lk.species[nsm_sp::NH4].mass_data();
  const double* on = lk.species[nsm_sp::ON].mass_data();
  const int n = std::min(static_cast<int>(lk.tkn.size()), static_cast<int>(lk.nh3.size())) - 1;
  for (int u = 1; u <= n && nh4 != nullptr; ++u) {
    const auto i = static_cast<std::size_t>(u);
    lk.tkn[i] = nh4[u] + lk.nh3[i] + on[u];
  }
  return lk.tkn;
}

const std::vector<double>& nsm_lake_total_p(nsm_lake& lk) {
  const double* op = lk.species[nsm_sp::OP].mass_data();
  const double* dp = lk.species[nsm_sp::DP].mass_data();
  const int n = static_cast<int>(lk.tp.size()) - 1;
  for (int u = 1; u <= n && op != nullptr; ++u) lk.tp[static_cast<std::size_t>(u)] = op[u] + dp[u];
  return lk.tp;
}

// ---------------------------------------------------------------------------
// Soil

void alloc_nsm_soils(int cell_count, int layers, nsm_set& set, model& m) {
  nsm_soil& sl = set.sl;
  // A second call is harmless: the pools exist and keep their contents. release_nsm_domains clears
  // the flag, after which a new allocation is possible.
  if (set.soil_allocated) return;
  announce(m, quiet_rule::reader, "Allocating memory for NSM Soils...");
  const int n = std::max(cell_count, 0);
  // The soil constituent tables carry three layer columns.
  const int cols = std::max(layers, 3);
  sl.count = n;
  sl.layers = layers;
  sl.owner = &m;
  for (block_2d<double>& t : sl.layer_tables)
    if (!alloc_block(t, n, cols, "nutr_sl-layers")) return;
  for (int p = 0; p < nsm_pool_count; ++p) {
    nsm_soil_pool& pool = sl.pools[static_cast<std::size_t>(p)];
    for (block_2d<double>* t : {&pool.mass, &pool.conc, &pool.dmdt})
      if (!alloc_block(*t, n, cols, "nutr_sl-pool")) return;
    // Four groups of layer columns side by side in one row per cell, so at least 12 columns.
    if (!alloc_block(pool.cell_table, n, 4 * cols, "nutr_sl-pool") ||
        !alloc_filled(pool.amount, "nutr_sl-amount", n, 0.0))
      return;
  }
  sl.pool_table.release();
  if (grow_ptr_array13(sl.pool_table) < nsm_pool_count) return;
  // Position p + 1 of the table points to the mass block of pool p. These are addresses inside the
  // set, so the table is valid only while the set lives.
  for (int p = 0; p < nsm_pool_count; ++p) sl.pool_table[p + 1] = &sl.pools[static_cast<std::size_t>(p)].mass;
  if (!guarded_allocation("nutr_sl-params", [&] {
        sl.cell_params.assign(static_cast<std::size_t>(n) + 1, std::array<double, nsm_soil_param_count>{});
        sl.uptake_rate.assign(static_cast<std::size_t>(n) + 1, std::array<double, nsm_uptake_pairs.size()>{});
      }))
    return;
  // Set only after everything succeeded. After a failed allocation the flag stays 0, and the
  // overland link, the pool planes and the pool content all treat the soil as absent.
  set.soil_allocated = 1;
  announce(m, quiet_rule::reader, "Done\n");
}

// ---------------------------------------------------------------------------
// Uptake pass

void nsm_overland_uptake(nsm_overland& ov, double elapsed_days, const std::vector<double>& water_depth) {
  nsm_soil* soil = ov.soil;
  const int f = ov.first_nsm_contam;
  const int n = ov.count;
  if (soil == nullptr || f < 1 || n < 1) return;
  // The soil-layer table as the soil water stands now, not as the soil
  // constituent step last left it.
  if (soil->owner != nullptr) layer_moisture_all(*soil->owner);
  // Checked after the moisture refresh, so a call with zero elapsed time still updates the layer
  // table but moves no mass.
  if (!(elapsed_days > 0.0) || !std::isfinite(elapsed_days)) return;
  // Pools occupy list rows f to f + nsm_pool_count - 1. The whole range is checked once here, so
  // that the loop can index without tests of its own.
  const int last = f + nsm_pool_count - 1;
  if (ov.nsm_uptake_water.rows() < last || ov.nsm_uptake_soil.rows() < last || ov.nsm_uptake_water.cols() < n ||
      ov.nsm_uptake_soil.cols() < n || static_cast<int>(water_depth.size()) <= n || soil->count < n ||
      static_cast<int>(soil->uptake_rate.size()) <= n)
    return;
  const bool lakes = static_cast<int>(ov.lake_cell.size()) > n;
  const double* depth = water_depth.data();
  const unsigned char* in_lake = lakes ? ov.lake_cell.data() : nullptr;
  const std::array<double, nsm_uptake_pairs.size()>* rate = soil->uptake_rate.data();
  nsm_overland* o = &ov;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  // Each iteration writes only column i of the two uptake tables, so the cells can be shared among
  // threads without locking.
  for (int i = 1; i <= n; ++i) {
    // A NaN depth fails the comparison and is skipped like a dry cell.
    if (!(depth[i] >= tiny) || (in_lake != nullptr && in_lake[i] != 0)) continue;
    for (std::size_t q = 0; q < nsm_uptake_pairs.size(); ++q) {
      const double k = rate[i][q];
      if (!(k > 0.0)) continue;
      const nsm_uptake_pair& pair = nsm_uptake_pairs[q];
      const int wrow = f + pair.species;
      const int srow = f + pair.pool;
      // Content not yet promised to the water by an earlier pass.
      const double content = soil->pools[static_cast<std::size_t>(pair.pool)].amount[i] - o->nsm_uptake_soil[srow][i];
      if (!(content > 0.0)) continue;
      // First-order release over the elapsed days, a share of 1 - exp(-k t). With k = 0.1 per day,
      // one day and a content of 100 this is 9.52; a second such pass sees 90.48 left and adds
      // 8.61, together the 18.13 of a single two-day pass. expm1 keeps the digits when k t is very
      // small.
      const double limit = -std::expm1(-k * elapsed_days) * content;
      const double amount = std::min(limit, content);
      if (!(amount > 0.0) || !std::isfinite(amount)) continue;
      // The amount is only booked, as waiting for the water and as promised by the soil. The pool
      // itself is not reduced until nsm_take_uptake collects it.
      o->nsm_uptake_water[wrow][i] += amount;
      o->nsm_uptake_soil[srow][i] += amount;
    }
  }
}

// Maps the list position of a dissolved species to that of the pool it exchanges with. List
// positions start at 1, so 0 can mean that there is no pool.
int nsm_pool_position(const nsm_overland& ov, int position) {
  const int k = position - ov.first_nsm_contam;
  if (ov.first_nsm_contam < 1 || k < 0 || k >= nsm_species_count) return 0;
  for (const nsm_uptake_pair& pair : nsm_uptake_pairs)
    if (pair.species == k) return ov.first_nsm_contam + pair.pool;
  return 0;
}

// Collects the given share of the uptake waiting in a cell and takes it out of the pool. With 8
// waiting, a share of 0.5 and a pool holding 3, the due amount is 4: the waiting entry falls to 4,
// the promise falls by 4, the pool goes to 0 and the caller receives 3.
nsm_uptake_taken nsm_take_uptake(nsm_overland& ov, int position, int cell, double share) {
  nsm_uptake_taken t;
  const int k = position - ov.first_nsm_contam;
  if (ov.soil == nullptr || k < 0 || k >= nsm_species_count || cell < 1 || cell > ov.count) return t;
  for (const nsm_uptake_pair& pair : nsm_uptake_pairs) {
    if (pair.species != k) continue;
    const int srow = ov.first_nsm_contam + pair.pool;
    if (ov.nsm_uptake_water.rows() < position || ov.nsm_uptake_soil.rows() < srow || ov.nsm_uptake_water.cols() < cell)
      return t;
    nsm_soil_pool& pool = ov.soil->pools[static_cast<std::size_t>(pair.pool)];
    double& water = ov.nsm_uptake_water[position][cell];
    double& promised = ov.nsm_uptake_soil[srow][cell];
    // A share of 1 or more takes exactly what is waiting, leaving no rounding remainder; zero,
    // negative or NaN takes nothing.
    const double due = share >= 1.0 ? water : (share > 0.0 ? water * share : 0.0);
    // The pool may have lost content since the uptake was booked, so the transfer is held to what
    // is there and cannot make the pool negative.
    const double offered = std::min(due, std::max(pool.amount[cell], 0.0));
    water -= due;
    promised = std::max(0.0, promised - due);
    if (offered > 0.0) {
      pool.amount[cell] -= offered;
      t.amount = offered;
    }
    // Filled in even when no mass moved, so the caller still learns which pool belongs to the
    // species.
    t.pool_position = srow;
    return t;
  }
  return t;
}

// The reverse path, from water into the pool. The return value tells whether the species has a
// pool for this cell, not whether mass was added: a zero, negative or non-finite mass leaves the
// pool as it was and still returns true.
bool nsm_infiltrate_to_pool(nsm_overland& ov, int position, int cell, double mass) {
  const int k = position - ov.first_nsm_contam;
  if (ov.soil == nullptr || k < 0 || k >= nsm_species_count || cell < 1 || cell > ov.soil->count) return false;
  for (const nsm_uptake_pair& pair : nsm_uptake_pairs) {
    if (pair.species != k) continue;
    if (std::isfinite(mass) && mass > 0.0) ov.soil->pools[static_cast<std::size_t>(pair.pool)].amount[cell] += mass;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Model-level set-up

void alloc_nsm_overland(model& m) {
  if (!nsm_ready(m)) return;
  announce(m, quiet_rule::reader, "Allocating memory for overland NSM...");
  alloc_nsm_overland(m.nsm->ov, m.num_cells, &m.ov_depth, m.grid_size, m.run_params.water_temp, m.nsm->ov_init);
  if (global_error.fatal) return;
  announce(m, quiet_rule::reader, "Done\n");
}

void init_nsm_overland(model& m) {
  if (!nsm_ready(m)) return;
  nsm_overland& ov = m.nsm->ov;
  init_nsm_overland(ov, m.first_nsm_contam, &m.contam_mass, m.grid_size, m.nsm.get(), m.run_params.chan_ph);
  // The uptake tables are sized from ov.count and need the state complete, so nothing more is done
  // after a fatal error.
  if (global_error.fatal) return;
  // The uptake tables, over the whole list.
  if (!alloc_block(ov.nsm_uptake_water, m.num_contam, ov.count, "nsm_uptake_water") ||
      !alloc_block(ov.nsm_uptake_soil, m.num_contam, ov.count, "nsm_uptake_soil"))
    return;
  // The soil must be allocated before this call for the uptake to work. Without the link
  // nsm_overland_uptake returns at once and nsm_take_uptake yields nothing.
  if (m.nsm->soil_allocated) ov.soil = &m.nsm->sl;
}

namespace {

// Rows [1..count] of `source` lent to `table` for the nine species.
template <class Get>
void lend_species_rows(array_2d<double>& table, int row_len, Get&& get) {
  // Element 0 stays null because the rows are counted from 1.
  std::array<double*, nsm_species_count + 1> rows{};
  for (int k = 0; k < nsm_species_count; ++k) rows[static_cast<std::size_t>(k) + 1] = get(k);
  append_rows(table, nsm_species_count, rows.data(), row_len);
}

}  // namespace

bool lend_overland_rows(model& m, array_2d<double>& table, int row_len, bool mass) {
  if (!nsm_ready(m)) return false;
  nsm_overland& ov = m.nsm->ov;
  // The rows are lent, not copied, so their length must equal the table's row length exactly. On a
  // mismatch nothing is appended and the caller gets false.
  if (ov.count != row_len || ov.species[0].conc.count() != row_len) return false;
  lend_species_rows(table, row_len, [&](int k) {
    nsm_species& s = ov.species[static_cast<std::size_t>(k)];
    return mass ? s.mass.data() : s.conc.data();
  });
  return true;
}

bool lend_pool_planes(model& m, array_3d<double>& table, int rows, int cols, bool mass) {
  if (!nsm_ready(m) || !m.nsm->soil_allocated) return false;
  nsm_soil& sl = m.nsm->sl;
  if (sl.count != rows) return false;
  std::array<block_2d<double>*, nsm_pool_count + 1> planes{};
  for (int p = 0; p < nsm_pool_count; ++p) {
    nsm_soil_pool& pool = sl.pools[static_cast<std::size_t>(p)];
    planes[static_cast<std::size_t>(p) + 1] = mass ? &pool.mass : &pool.conc;
  }
  append_planes(table, nsm_pool_count, planes.data(), rows, cols);
  return true;
}

bool nsm_stream_ready(const model& m) { return nsm_ready(m) && m.nsm->st.positions > 0; }

void alloc_nsm_stream_state(model& m) {
  if (!nsm_ready(m) || m.num_links < 1) return;
  announce(m, quiet_rule::reader, "Allocating memory for NSM Streams...");
  alloc_nsm_streams(m.nsm->st, m.num_links, m.nodes_dim, &m.area, m.run_params.water_temp, &m.dx, m.nsm->st_init,
                    m.linknode_size);
  // The initialisation sizes its blocks from the positions and arrays made above, so it is not
  // started after a failure.
  if (global_error.fatal) return;
  announce(m, quiet_rule::reader, "Done\n");
  init_nsm_streams(m.nsm->st, m.num_links, m.nodes_dim, m.run_params.chan_ph, m.nx, m.first_nsm_contam,
                   &m.chan_nsm_source, m.nsm.get());
}

bool lend_stream_rows(model& m, array_2d<double>& table, int row_len, stream_row which) {
  if (!nsm_stream_ready(m)) return false;
  nsm_stream& st = m.nsm->st;
  if (st.positions != row_len) return false;
  lend_species_rows(table, row_len, [&](int k) {
    nsm_species& s = st.species[static_cast<std::size_t>(k)];
    if (which == stream_row::conc) return s.conc.data();
    if (which == stream_row::mass) return s.mass.data();
    // All nine species are lent the same dispersion row, so a value written through one of them
    // shows in the others.
    return st.dispersion.data();
  });
  return true;
}

void setup_nsm_lakes(model& m) {
  if (!nsm_ready(m) || m.num_lakes < 1) return;
  nsm_lake& lk = m.nsm->lk;
  announce(m, quiet_rule::reader, "Allocating memory for NSM Lakes...");
  // Lakes have no cards of their own here; they are given the stream cards.
  alloc_nsm_lakes(lk, m.num_lakes, &m.lake_volume, m.run_params.water_temp, m.nsm->st_init);
  if (global_error.fatal) return;
  announce(m, quiet_rule::reader, "Done\n");
  init_nsm_lakes(lk, &m.lake_nsm_source, m.first_nsm_contam, m.nsm.get(), m.run_params.chan_ph, m.num_lakes,
                 m.lake2link);
  if (global_error.fatal) return;
  // The lake species read the list's lake rows.
  const int f = m.first_nsm_contam;
  // All nine rows must fit, or no view is set. With f = 4 the list tables need at least 12 rows,
  // and a column for each lake.
  const bool rows = f >= 1 && m.lake_conc.rows() >= f + nsm_species_count - 1 && m.lake_conc.cols() >= lk.count &&
                    m.lake_mass.rows() >= f + nsm_species_count - 1 && m.lake_mass.cols() >= lk.count;
  for (int k = 0; k < nsm_species_count; ++k) {
    nsm_species& s = lk.species[static_cast<std::size_t>(k)];
    // Borrowed pointers into the model's tables. The tables must have their final size by now,
    // since reallocating them later would leave the views pointing at released memory.
    s.conc_view = rows ? m.lake_conc[f + k] : nullptr;
    s.mass_view = rows ? m.lake_mass[f + k] : nullptr;
  }
}

// A constituent type of 2 marks a nutrient species; positions outside the list give false.
bool nsm_species_position(const model& m, int con) {
  return nsm_ready(m) && con >= 1 && con <= m.constituent_type.count() && m.constituent_type[con] == 2;
}

double nsm_pool_content(const model& m, int position) {
  if (!nsm_ready(m) || !m.nsm->soil_allocated) return 0.0;
  const int p = position - m.first_nsm_contam;
  if (m.first_nsm_contam < 1 || p < 0 || p >= nsm_pool_count) return 0.0;
  const checked_array<double>& amount = m.nsm->sl.pools[static_cast<std::size_t>(p)].amount;
  // Bounded by both counts, so a pool shorter than the grid is summed only as far as it goes.
  const int n = std::min(m.num_cells, amount.count());
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += amount[i];
  return sum;
}

void book_pool_exchange(model& m, int position, double released, double received) {
  // Takes the 0 that nsm_pool_position returns for a species without a pool and books nothing.
  if (position < 1) return;
  auto add = [&](checked_array<double>& event, checked_array<double>& run, double grams) {
    // Both arrays are checked before either is written, so the event and run sums receive the same
    // entries.
    if (grams == 0.0 || !std::isfinite(grams) || position > event.count() || position > run.count()) return;
    // The arguments are in grams and the sums in kilograms: 2500 g are booked as 2.5.
    event[position] += grams / 1000.0;
    run[position] += grams / 1000.0;
  };
  add(m.event_soil_exch_out_mass, m.SOIL_EXCH_OUT_MASS, released);
  add(m.event_soil_infil_mass, m.SOIL_INFIL_MASS, received);
}

void release_nsm(model& m) {
  // The list's tables first: they hold views of the set's arrays.
  for (array_2d<double>* t : {&m.contam_conc, &m.contam_mass, &m.chan_conc_table, &m.chan_mass_table,
                              &m.chan_disp_table})
    t->release();
  m.soil_mass.release();
  m.soil_conc.release();
  // The set's contents are taken down while the object still exists; the reset afterwards drops
  // the object itself.
  if (m.nsm) destroy_nsm(m.nsm.get());
  m.nsm.reset();
}

void release_nsm_domains(nsm_set& set) {
  nsm_soil& sl = set.sl;
  for (nsm_soil_pool& p : sl.pools) {
    p.mass.release();
    p.conc.release();
    p.dmdt.release();
    p.cell_table.release();
    p.amount.release();
  }
  for (block_2d<double>& t : sl.layer_tables) t.release();
  sl.pool_table.release();
  // Swapping with an empty temporary gives the memory back, which clear() would not do.
  std::vector<std::array<double, nsm_soil_param_count>>().swap(sl.cell_params);
  std::vector<std::array<double, nsm_uptake_pairs.size()>>().swap(sl.uptake_rate);
  sl.count = sl.layers = 0;
  sl.owner = nullptr;
  set.soil_allocated = 0;

  nsm_lake& lk = set.lk;
  for (nsm_species& s : lk.species) release_species(s);
  lk.species_table.release();
  lk.water_temp.release();
  for (std::vector<double>* v : {&lk.nh3, &lk.tn, &lk.tkn, &lk.tp}) std::vector<double>().swap(*v);
  lk.count = 0;

  nsm_stream& st = set.st;
  // Range errors of the stream arrays are reported under the stream names.
  for (int k = 0; k < nsm_species_count; ++k) {
    nsm_species& s = st.species[static_cast<std::size_t>(k)];
    const std::string prefix = std::string("nutr_st-") + species_tags[static_cast<std::size_t>(k)];
    s.conc.name = prefix + "-conc";
    s.mass.name = prefix + "-mass";
    release_species(s);
  }
  st.water_temp.name = "nutr_st-water_temp";
  st.doc.name = "nutr_st-dissOrgC";
  st.doc_foc.name = "nutr_st-dissOrgC_FOC";
  st.dispersion.name = "nutr_st-dispersion";
  st.species_table.name = "nutr_st-list";
  for (checked_array<double>* a : {&st.water_temp, &st.doc, &st.doc_foc, &st.dispersion}) a->release();
  st.species_table.release();
  for (block_2d<double>* b : {&st.work, &st.nh3, &st.tn, &st.tkn, &st.tp}) b->release();
  std::vector<int>().swap(st.node_counts);
  // Makes nsm_stream_ready false, so no more stream rows are lent from the released arrays.
  st.positions = 0;

  nsm_overland& ov = set.ov;
  for (nsm_species& s : ov.species) release_species(s);
  ov.species_table.release();
  for (checked_array<double>* a : {&ov.water_temp, &ov.extra, &ov.doc, &ov.doc_foc, &ov.dispersion}) a->release();
  ov.flag_a.release();
  ov.flag_b.release();
  for (std::vector<double>* v : {&ov.nh3, &ov.tn, &ov.tp}) std::vector<double>().swap(*v);
  std::vector<unsigned char>().swap(ov.lake_cell);
  ov.nsm_uptake_water.release();
  ov.nsm_uptake_soil.release();
  // The pools were released at the top of this function; clearing the link stops the uptake
  // functions from reaching them.
  ov.soil = nullptr;
  ov.count = 0;
}
