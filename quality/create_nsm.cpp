// Construction and teardown of the nutrient sub-model object, and the
// display names of its species and pools.
#include "quality/nsm.h"

// Puts a nutrient set back to its empty starting state and returns the same pointer, a null one
// included. The domains are released before the counters, writers and names are reset, so no cell
// data stays behind a cell count of 0. Nothing is allocated here; the caller keeps ownership.
nsm_set* create_nsm(nsm_set* set) {
  if (set == nullptr) return nullptr;
  release_nsm_domains(*set);
  set->cell_count = 0;
  set->total_dmdt_in = set->total_dmdt_out = 0.0;
  for (map_output& w : set->maps.writers) map_output_init(w);
  for (auto& pair : set->maps.species)
    for (map_output& w : pair) map_output_init(w);
  set->maps.names.clear();
  for (mass_conc_output& w : set->series.writers) mass_conc_output_init(w);
  for (auto& pair : set->series.species)
    for (mass_conc_output& w : pair) mass_conc_output_init(w);
  set->series.names.clear();
  return set;
}

// Counterpart of create_nsm: closes the hydrograph files, frees the series and map writers, then
// releases the domain arrays. The object itself is not deleted, and null is accepted.
void destroy_nsm(nsm_set* set) {
  if (set == nullptr) return;
  for (file_object& f : set->hyd_conc_files) file_close_checked(f);
  for (file_object& f : set->hyd_mass_files) file_close_checked(f);
  for (mass_conc_output& w : set->series.writers) mass_conc_output_free(w);
  for (auto& pair : set->series.species)
    for (mass_conc_output& w : pair) mass_conc_output_free(w);
  // Swapping with an empty temporary gives the storage back, which clear() alone would not do.
  std::vector<std::string>().swap(set->series.names);
  for (map_output& w : set->maps.writers) map_output_free(w);
  for (auto& pair : set->maps.species)
    for (map_output& w : pair) map_output_free(w);
  std::vector<std::string>().swap(set->maps.names);
  release_nsm_domains(*set);
  set->aq = aq_env_record{};
}

namespace {

// The order is the lookup key: 0 to 8 follow nsm_sp, 9 to 11 the three extra overland card slots.
constexpr std::array<const char*, 12> water_column_names = {
    "Nitrite (NO2-)",
    "Nitrate (NO3-)",
    "Ammonium (NH4+)",
    "Organic Nitrogen (Organic N)",
    "Organic Phosphorous (Organic P)",
    "Dissolved Phosphorous (Dissolved P)",
    "Algae",
    "Carbonaceous Biochemical Oxygen Demand",
    "Dissolved Oxygen (O2)",
    "Dissolved Org. Carbon",
    "Dissolved Org. Carbon, Fraction Org. C.",
    "Dispersion coefficient",
};

// Follows the pool numbers of nsm_pool, so index 7 is the first phosphorus pool.
constexpr std::array<const char*, 13> soil_pool_names = {
    "Organic Active Carbon",       "Organic Stable Carbon",       "Ammonium (NH4+)",
    "Nitrate (NO3-)",              "Organic Active Nitrogen",     "Organic Fresh Nitrogen",
    "Organic Stable Nitrogen",     "Mineral Active Phosphorus",   "Mineral Solution Phosphorus",
    "Mineral Stable Phosphorus",   "Organic Active Phosphorus",   "Organic Fresh Phosphorus",
    "Organic Stable Phosphorus",
};

}  // namespace

// The list picks the table: index 7 is the oxygen demand in list 0 and active mineral phosphorus
// in list 1.
void nsm_constituent_name(std::string& name, int index, int list) {
  if (index < 0) return;
  const auto i = static_cast<std::size_t>(index);
  if (list == 0 && i < water_column_names.size()) name = water_column_names[i];
  if (list == 1 && i < soil_pool_names.size()) name = soil_pool_names[i];
}
