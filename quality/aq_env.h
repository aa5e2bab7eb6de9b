// The aquatic environment record of the nutrient sub-model: the water
// column's environmental parameters by environment id and the id of every
// overland cell, read from the file named by AQ_ENV.
#pragma once
#include <array>
#include <string>
#include <vector>

struct model;

// Values of one environment id, slots 0 to 51.
inline constexpr int aq_env_slot_count = 52;
using aq_env_params = std::array<double, aq_env_slot_count>;

struct aq_env_record {
  std::string file;         // AQ_ENV
  std::string ov_map;       // OV_MAP
  std::string st_map;       // ST_MAP (kept; no step reads the stream map)
  int num_ids = 0;          // NUM_IDS
  std::vector<aq_env_params> ids;  // 1-based over the ids (entry 0 unused)
  int cell_count = 0;       // num_cells once the overland map is read
  std::vector<int> cell_ids;       // 1-based over the active cells
};

// Reads the aquatic environment file of the model's nutrient set (its
// `aq` record). On failure an error code is left in the error record.
void read_aquatic_env_file(aq_env_record& env, model& m);
