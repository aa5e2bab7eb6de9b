// The nutrient sub-model object: the part that the project-file reader fills
// from the nutrient cards. The water-quality subsystem adds its own state.
#pragma once
#include <array>
#include <string>

#include "core/file_object.h"
#include "quality/aq_env.h"

// Species order of the nutrient tables (the overland initial values add three
// entries after them).
inline constexpr int nsm_species_count = 9;       // NO2 NO3 NH4 ON OP DP ALG CBOD DO
inline constexpr int nsm_ov_init_count = 12;      // + DOC_INIT DOC_FOC DISPERSION

// One initial value: kind 1 = map file, 2 = card given without a value,
// 3 = uniform value.
struct nsm_init_entry {
  int kind = 0;
  double value = 0.0;
  std::string file;  // at most 2,055 characters
};

// One output request: flag 1 = output wanted, with its file name.
struct nsm_output_entry {
  int on = 0;
  std::string file;  // at most 2,055 characters
};

struct nsm_set {
  aq_env_record aq;    // the aquatic environment file (AQ_ENV) and what it gives
  int cell_count = 0;  // active cells of the run
  std::array<nsm_init_entry, nsm_ov_init_count> ov_init{};
  std::array<nsm_init_entry, nsm_species_count> st_init{};
  std::array<nsm_output_entry, nsm_species_count> out_ov{};
  std::array<nsm_output_entry, nsm_species_count> out_st{};
  std::array<nsm_output_entry, nsm_species_count> out_hyd{};
  // Hydrograph-style outputs of the water-column species: concentration and
  // mass files, one per species.
  std::array<file_object, nsm_species_count> hyd_conc_files{};
  std::array<file_object, nsm_species_count> hyd_mass_files{};
};

// Constructor of the nutrient object: takes the freshly allocated object and
// returns it initialised.
nsm_set* create_nsm(nsm_set* set);

// Display name of a nutrient species: list 0 the water-column species and
// their three parameter sets (indices 0 to 11), list 1 the soil pools (0 to
// 12). Any other index or list leaves name unchanged.
void nsm_constituent_name(std::string& name, int index, int list);
