// The nutrient sub-model: the card record filled by the project-file reader,
// the nutrient state of the four domains (overland cells, channel positions,
// lakes, soil columns), the derived outputs (un-ionized ammonia, total N,
// total Kjeldahl N, total P) and the uptake pass from the soil pools.
//
// Ownership: the nutrient set owns every species and pool array. The
// constituent list's tables (contam_conc, contam_mass, chan_conc_table,
// chan_mass_table, chan_disp_table, soil_mass, soil_conc) hold non-owning
// views of them, so the set must outlive those tables; the lake species are
// the other way round: they read the rows of lake_conc / lake_mass.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"
#include "output/map_writers.h"
#include "quality/aq_env.h"

struct model;
struct nsm_set;

// Species order of the nutrient tables (the overland initial values add three
// entries after them).
inline constexpr int nsm_species_count = 9;       // NO2 NO3 NH4 ON OP DP ALG CBOD DO
inline constexpr int nsm_ov_init_count = 12;      // + DOC_INIT DOC_FOC DISPERSION
inline constexpr int nsm_pool_count = 13;         // soil pools
inline constexpr int nsm_soil_param_count = 12;   // 6 NSM_SOIL_KM + 6 NSM_SOIL_KOC values

// Water-column species k (list position first_nsm_contam + k).
namespace nsm_sp {
constexpr int NO2 = 0, NO3 = 1, NH4 = 2, ON = 3, OP = 4, DP = 5, Alg = 6, CBOD = 7, DO = 8;
}
// Soil pools p (list position first_nsm_contam + p): carbon 0-1, nitrogen
// 2-6, phosphorus 7-12.
namespace nsm_pool {
constexpr int org_active_c = 0, org_stable_c = 1;
constexpr int nh4 = 2, no3 = 3, org_active_n = 4, org_fresh_n = 5, org_stable_n = 6;
constexpr int min_active_p = 7, min_solution_p = 8, min_stable_p = 9;
constexpr int org_active_p = 10, org_fresh_p = 11, org_stable_p = 12;
constexpr int first_nitrogen = 2, first_phosphorus = 7;
}  // namespace nsm_pool

// The five (soil pool, water species) pairs of the uptake pass.
struct nsm_uptake_pair {
  int pool;
  int species;
};
inline constexpr std::array<nsm_uptake_pair, 5> nsm_uptake_pairs = {{
    {nsm_pool::nh4, nsm_sp::NH4},
    {nsm_pool::no3, nsm_sp::NO3},
    {nsm_pool::org_active_n, nsm_sp::ON},
    {nsm_pool::min_solution_p, nsm_sp::DP},
    {nsm_pool::org_active_p, nsm_sp::OP},
}};

// Thresholds and constants of the un-ionized ammonia accessor.
inline constexpr double nsm_min_volume = 0.0001;          // m3
inline constexpr double nsm_nh4_molar_mass = 18.039;      // g/mol
inline constexpr double nsm_nh3_molar_mass = 17.031;      // g/mol
inline constexpr double nsm_min_molar_overland = 1e-7;    // mol/m3, cells and lakes
inline constexpr double nsm_min_molar_channel = 1e-8;     // mol/m3, channel positions

// One initial value: kind 1 = map file, 2 = card given without a value,
// 3 = uniform value.
struct nsm_init_entry {
  int kind = 0;
  double value = 0.0;
  std::string file;  // at most 2,055 characters
};

// What an initial value of slot `slot` of the overland or stream family
// may be: the species and the dissolved organic carbon are concentrations
// (mg/L) from 0 to a million, the mass of the litre of water that holds
// them; the fraction of organic carbon lies from 0 to 1; a dispersion
// coefficient is 0 or more. Values outside would run with negative or
// overflowing masses.
struct nsm_value_range {
  double lo;
  double hi;
  const char* rule;
};
inline constexpr double nsm_max_concentration = 1.0e6;  // mg/L
constexpr nsm_value_range nsm_init_range(int slot) {
  if (slot == 10) return {0.0, 1.0, "a fraction lies from 0 to 1"};
  if (slot == 11) return {0.0, 1.0e300, "a dispersion coefficient is 0 or more"};
  return {0.0, nsm_max_concentration, "a concentration lies from 0 to 1000000 mg/L"};
}

// One output request: flag 1 = output wanted, with its file name.
struct nsm_output_entry {
  int on = 0;
  std::string file;  // at most 2,055 characters
};

// One water-column species over one domain of n positions (1 to n). Every
// array has n + 1 zeroed elements; the names (prefix + "-conc" and so on)
// serve the range reports. conc_view / mass_view, when set, are borrowed
// rows that stand in for conc / mass (the lake species read the lake
// tables); conc_data() / mass_data() give whichever holds the values.
struct nsm_species {
  int count = 0;
  checked_array<double> conc;
  checked_array<double> mass;
  checked_array<double> dmdt;
  checked_array<double> fracdiss;
  checked_array<double> fracbnd;
  block_2d<double> table7;  // [n][7]
  checked_array<double> Km;
  checked_array<double> fsum;
  checked_array<double> maxconc;
  double* conc_view = nullptr;
  double* mass_view = nullptr;

  double* conc_data() { return conc_view ? conc_view : conc.data(); }
  double* mass_data() { return mass_view ? mass_view : mass.data(); }
  const double* conc_data() const { return conc_view ? conc_view : conc.data(); }
  const double* mass_data() const { return mass_view ? mass_view : mass.data(); }
};

// Overland state, over the active cells 1 to count.
struct nsm_soil;
struct nsm_overland {
  int count = 0;
  double dx = 0.0;    // cell size, m
  double area = 0.0;  // dx * dx, m2
  double Ka = 0.0;    // ammonia dissociation constant
  double h_ion = 0.0; // [H+] = 10^-pH
  double ph = 0.0;
  int first_nsm_contam = -1;
  const std::vector<double>* depth = nullptr;  // overland water depth per cell, m
  nsm_set* set = nullptr;
  std::array<nsm_init_entry, nsm_ov_init_count> card{};  // copy of the overland card values
  checked_array<double> water_temp{"nutr_ov-water_temp"};
  checked_array<double> extra{"nutr_ov-extra"};
  checked_array<double> doc{"nutr_ov-dissOrgC"};
  checked_array<double> doc_foc{"nutr_ov-dissOrgC_FOC"};
  checked_array<double> dispersion{"nutr_ov-dispersion"};
  std::array<nsm_species, nsm_species_count> species;
  checked_array<nsm_species*> species_table{"nutr_ov-list"};  // 1 to 9, species order
  checked_array<int> flag_a{"nutr_ov-flag_a"};
  checked_array<int> flag_b{"nutr_ov-flag_b"};
  array_2d<double>* constituent_table = nullptr;  // the list's per-cell masses (contam_mass)
  // Outputs per cell (1-based; the map writers read them).
  std::vector<double> nh3;
  std::vector<double> tn;
  std::vector<double> tp;
  // Uptake pass: the soil state, and the amounts offered since the last
  // consumption, [list position][cell]: rows f+k (species) and f+p (pools).
  nsm_soil* soil = nullptr;
  // Per cell: 1 where the cell lies in a lake, whose water the overland
  // species do not hold (the pass offers it nothing); set by the caller.
  std::vector<unsigned char> lake_cell;
  block_2d<double> nsm_uptake_water;
  block_2d<double> nsm_uptake_soil;
  double uptake_next_time = 0.0;  // clock of the uptake pass, days
  double uptake_last_time = 0.0;
};

// Stream state, over the channel positions node + link * nodes_dim
// (0 to positions - 1, positions = (links + 1) * (nodes + 1) at least).
struct nsm_stream {
  int num_links = 0;
  int nodes_dim = 0;
  int positions = 0;
  double Ka = 0.0;
  double ph = 0.0;
  double h_ion = 0.0;
  std::vector<int> node_counts;             // per link (1-based)
  const block_2d<double>* area = nullptr;   // [node][link] flow area, m2
  const std::vector<double>* node_length = nullptr;  // per link, m
  checked_array<double> water_temp;
  checked_array<double> doc;
  checked_array<double> doc_foc;
  checked_array<double> dispersion;
  std::array<nsm_species, nsm_species_count> species;
  checked_array<nsm_species*> species_table;
  block_2d<double> work;  // [species][position]
  nsm_set* set = nullptr;
  block_2d<double>* chan_nsm_source = nullptr;
  int first_nsm_contam = -1;
  std::array<nsm_init_entry, nsm_species_count> card{};  // copy of the stream card values
  // Outputs [node][link].
  block_2d<double> nh3;
  block_2d<double> tn;
  block_2d<double> tkn;
  block_2d<double> tp;
};

// Lake state, over the lakes 1 to count. The species' conc / mass are views
// of the lake_conc / lake_mass rows of the list (when the channel set-up made
// them).
struct nsm_lake {
  int count = 0;
  const std::vector<double>* volume = nullptr;  // per lake, m3
  std::array<nsm_species, nsm_species_count> species;
  checked_array<nsm_species*> species_table{"nutr_lk-list"};
  checked_array<double> water_temp{"nutr_lk-water_temp"};
  double Ka = 0.0;
  double ph = 0.0;
  double h_ion = 0.0;
  nsm_set* set = nullptr;
  block_2d<double>* lake_nsm_source = nullptr;
  int first_nsm_contam = -1;
  std::array<nsm_init_entry, nsm_species_count> card{};
  std::vector<int> lake2link;
  // Outputs per lake (1-based).
  std::vector<double> nh3;
  std::vector<double> tn;
  std::vector<double> tkn;
  std::vector<double> tp;
};

// One soil pool: three per-cell, per-layer tables [cell][layer] (mass is
// the row of the soil_mass table at its list position, conc the row of
// soil_conc), a larger per-cell table and the pool's content per cell.
struct nsm_soil_pool {
  block_2d<double> mass;   // g
  block_2d<double> conc;   // g/m3
  block_2d<double> dmdt;
  block_2d<double> cell_table;  // [cell][column]
  checked_array<double> amount;  // per cell: the pool's content, g
};

struct nsm_soil {
  int count = 0;   // cells
  int layers = 0;  // soil layers carried
  std::array<block_2d<double>, 5> layer_tables;  // [cell][layer]
  // Pools 0-1 carbon, 2-6 nitrogen, 7-12 phosphorus.
  std::array<nsm_soil_pool, nsm_pool_count> pools;
  checked_array<block_2d<double>*> pool_table{"nutr_sl-pools"};  // 1 to 13: each pool's mass table
  // Per cell: 6 NSM_SOIL_KM values then 6 NSM_SOIL_KOC values.
  std::vector<std::array<double, nsm_soil_param_count>> cell_params;
  // Per cell: the release rate (1/day) of the pool of each uptake pair, in
  // the order of nsm_uptake_pairs (NSM_SOIL_UPTAKE; 0 without the table).
  std::vector<std::array<double, nsm_uptake_pairs.size()>> uptake_rate;
  model* owner = nullptr;
};

// Overland total-N / total-P maps.
struct nsm_map_group {
  std::array<map_output, 2> writers;
  std::vector<std::string> names;
  // Per species: overland mass (0) and concentration (1) maps.
  std::array<std::array<map_output, 2>, nsm_species_count> species;
};
// Channel TN / TKN / TP link/node series.
struct nsm_series_group {
  std::array<mass_conc_output, 3> writers;
  std::vector<std::string> names;
  // Per species: channel mass (0) and concentration (1) series.
  std::array<std::array<mass_conc_output, 2>, nsm_species_count> species;
};

struct nsm_set {
  aq_env_record aq;    // the aquatic environment file (AQ_ENV) and what it gives
  int cell_count = 0;  // active cells of the run
  std::array<nsm_init_entry, nsm_ov_init_count> ov_init{};
  std::array<nsm_init_entry, nsm_species_count> st_init{};
  std::array<nsm_output_entry, nsm_species_count> out_ov{};
  std::array<nsm_output_entry, nsm_species_count> out_st{};
  std::array<nsm_output_entry, nsm_species_count> out_hyd{};
  nsm_overland ov;
  nsm_stream st;
  nsm_lake lk;
  nsm_soil sl;
  nsm_map_group maps;
  nsm_series_group series;
  // Hydrograph-style outputs of the water-column species: concentration and
  // mass files, one per species.
  std::array<file_object, nsm_species_count> hyd_conc_files{};
  std::array<file_object, nsm_species_count> hyd_mass_files{};
  // Run totals of the nutrient kinetics, kg ("Total dm/dt in" / "out");
  // no transformation is computed, so they stay 0.
  double total_dmdt_in = 0.0;
  double total_dmdt_out = 0.0;
  int soil_allocated = 0;  // alloc_nsm_soils has run
};

// Constructor of the nutrient object: takes the freshly allocated object and
// returns it initialised (every part empty).
nsm_set* create_nsm(nsm_set* set);
// Closes the file groups and releases every part; the set is empty after.
void destroy_nsm(nsm_set* set);

// Display name of a nutrient species: list 0 the water-column species and
// their three parameter sets (indices 0 to 11), list 1 the soil pools (0 to
// 12). Any other index or list leaves name unchanged.
void nsm_constituent_name(std::string& name, int index, int list);

// Ka = 10^-(0.09018 + 2729.92 / (T + 273.15)), T in degrees Celsius.
double nsm_ammonia_ka(double water_temp);
// Un-ionized ammonia (g) from NH4 mass M (g) in volume V (m3); min_molar is
// the domain's concentration threshold (mol/m3).
double nsm_unionized_ammonia(double nh4_mass, double volume, double Ka, double h_ion, double min_molar);

// Overland domain. Failures (allocation) are fatal through the error record.
void alloc_nsm_overland(nsm_overland& ov, int cell_count, const std::vector<double>* depth, double dx,
                        double water_temp, const std::array<nsm_init_entry, nsm_ov_init_count>& card);
void init_nsm_overland(nsm_overland& ov, int first_nsm_contam, array_2d<double>* constituent_table, double dx,
                       nsm_set* set, double ph);
// Stream domain: positions = (links + 1) * nodes_dim, at least min_positions.
void alloc_nsm_streams(nsm_stream& st, int num_links, int nodes_dim, const block_2d<double>* area, double water_temp,
                       const std::vector<double>* node_length, const std::array<nsm_init_entry, nsm_species_count>& card,
                       int min_positions = 0);
void init_nsm_streams(nsm_stream& st, int num_links, int nodes_dim, double ph, const std::vector<int>& node_counts,
                      int first_nsm_contam, block_2d<double>* chan_nsm_source, nsm_set* set);
// Lake domain.
void alloc_nsm_lakes(nsm_lake& lk, int num_lakes, const std::vector<double>* volume, double water_temp,
                     const std::array<nsm_init_entry, nsm_species_count>& card);
void init_nsm_lakes(nsm_lake& lk, block_2d<double>* lake_nsm_source, int first_nsm_contam, nsm_set* set, double ph,
                    int count, const std::vector<int>& lake2link);
// Soil domain: once per run (a second call does nothing).
void alloc_nsm_soils(int cell_count, int layers, nsm_set& set, model& m);

// Output accessors: fill the domain's outputs from the species masses (the
// totals use the un-ionized ammonia as last computed) and return them.
void nsm_overland_unionized_ammonia(nsm_overland& ov);
void nsm_stream_unionized_ammonia(nsm_stream& st);
void nsm_lake_unionized_ammonia(nsm_lake& lk);
const std::vector<double>& nsm_overland_total_n(nsm_overland& ov);
const block_2d<double>& nsm_stream_total_n(nsm_stream& st);
const std::vector<double>& nsm_lake_total_n(nsm_lake& lk);
const block_2d<double>& nsm_stream_total_kn(nsm_stream& st);
const std::vector<double>& nsm_lake_total_kn(nsm_lake& lk);
const std::vector<double>& nsm_overland_total_p(nsm_overland& ov);
const block_2d<double>& nsm_stream_total_p(nsm_stream& st);
const std::vector<double>& nsm_lake_total_p(nsm_lake& lk);

// Uptake pass: first refreshes the soil-layer water contents of the run
// that owns the soil state, then adds to nsm_uptake_water / nsm_uptake_soil,
// for every cell and each of the five (pool, species) pairs, what the pool
// releases over the elapsed days: a first-order release at the pool's rate
// k (1/day, soil.uptake_rate) from the content P not yet offered,
// amount = min(P (1 - exp(-k days)), P). A cell without surface water
// (depth below 1e-16 m) or inside a lake is offered nothing. Changes
// neither the pools nor the species; the overland transport step consumes
// the tables (nsm_take_uptake).
void nsm_overland_uptake(nsm_overland& ov, double elapsed_days, const std::vector<double>& water_depth);
// List position of the pool paired with the species at list position
// `position`; 0 when the species has none.
int nsm_pool_position(const nsm_overland& ov, int position);

// Consumption of the uptake tables for the species at list position
// `position` in one cell: the part `share` (0..1) of the amount offered
// falls due and leaves both table entries; of it, at most what the pool
// still holds leaves the pool and is returned for the species to gain,
// with the pool's list position (0 when the species has no pool). The
// rest of the offer stays for later transport intervals.
struct nsm_uptake_taken {
  double amount = 0.0;
  int pool_position = 0;
};
nsm_uptake_taken nsm_take_uptake(nsm_overland& ov, int position, int cell, double share);
// Infiltrated mass of the species at list position `position` joins its
// pool; false (nothing done) when the species has no pool.
bool nsm_infiltrate_to_pool(nsm_overland& ov, int position, int cell, double mass);
// Releases the four domain states (soil, lake, stream, overland).
void release_nsm_domains(nsm_set& set);
