// Start-up values of the nutrient parameters: every set gets one value per
// cell, channel position or soil column, from a uniform card value, a
// mapping table or a continuous map.
//
// assign_constituent_params, assign_nsm_gw_params and
// assign_nsm_soil_params are declared in quality/nsm_setup.h.
#pragma once
#include <span>
#include <string>

#include "core/arrays.h"

struct model;
struct nsm_set;
struct nsm_soil_pool;

// Modes of a parameter set (the nutrient cards).
inline constexpr int nsm_mode_map = 1;      // continuous map
inline constexpr int nsm_mode_table = 2;    // mapping table
inline constexpr int nsm_mode_uniform = 3;  // one value everywhere

// The channel network a stream set is spread over.
struct stream_network_view {
  int num_links = 0;
  int max_nodes = 0;                   // positions are link * (max_nodes + 1) + node
  std::span<const int> nx;             // nodes per link, 1-based
  std::span<const int> ltype;          // link type word per link, 1-based
  const block_2d<double>* area = nullptr;  // [node][link] cross-section area, m2
  std::span<const double> node_length;     // per link, m
};

// One stream set by its mode: uniform values on every node of the channel
// links (type bits 4, 8 or 16; lake links and structures keep theirs), the
// values a stream table gave, or a stream map. Unless no_mass is set, the
// mass of each channel node is node length x area x value, added to
// mass_total. Failures: 120 (table mode without a table; name is the set's
// display name), 80 (the map does not open), 116-118 (a bad map); each is
// reported and the call returns, the caller going on to its next set.
// With `slot` 0 or more, the values of a map are held to the range of that
// slot of the stream cards (ST_INIT_...): a channel node outside it is
// refused naming the map, the card, the link and the node.
void assign_stream_param(int mode, const std::string& name, const stream_network_view& net, std::span<double> values,
                         std::span<double> mass, double uniform, double& mass_total, int table_read,
                         const std::string& map_file, int no_mass, int slot = -1);

// The stream sets: reads the stream tables present (NSM_N, NSM_P, NSM_OTH,
// NSM_C, DISPERSION) into the stream nutrient state, then assigns the nine
// species by their stream cards. Called by the channel set-up once the
// stream nutrient state exists; does nothing without it.
void read_stream_constituent_tables(nsm_set& set, model& m);

// Copies values[1..cell_count] into the pool's content per cell.
void copy_cell_values_to_pools(std::span<const double> values, nsm_soil_pool& pool, int cell_count);
