// The map step: the gridded state of the watershed every map interval, as
// numbered ASCII grids (MAP_TYPE 1) or as steps of dataset files opened at
// start-up.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct model;

// True on the steps that write maps: (step_count - 1) a multiple of map_freq.
bool map_step_due(int step_count, int map_freq);
// Name of a numbered map: the folder (either separator accepted at its end,
// '/' used), the word, "." and number_text ("0003.asc").
std::string map_file_name(const std::string& folder, const std::string& word, const std::string& number_text);

// Fills depth_values with ov_depth, but the cells of every lake with that
// lake's level above their ground (0 where the ground stands above it): the
// cells an overland lake holds now (`oland_lake_new`), then the cells each
// channel lake holds among its first `lake_cells` search positions.
void fork_map_output(int num_lakes, const std::vector<std::vector<std::pair<int, int>>>& lake_search,
                     const std::vector<double>& elev, const model& m, const std::vector<double>& lake_elev,
                     const std::vector<int>& lake_cells, int num_cells, const std::vector<double>& ov_depth,
                     std::vector<double>& depth_values, int lakes_on);

// The depth of every cell as the outputs show it, in m.depth_map_values:
// fork_map_output over the run's state. The DEPTH maps, FLOOD_GRID and the
// cell depth file (OUT_CELLDEPDIS_LOCATION) all read it.
void fill_depth_map_values(model& m);

// FLOOD_GRID: the highest depth of every cell (m.ov_depth_max) raised to
// the cell's depth-map value of the pass (fork_map_output). Called by
// write_maps at the end of every pass, map due or not.
void track_flood_depths(model& m);
// The flood grid's form: a dataset (one step and its end mark) under the
// dataset map types, an ASCII grid under MAP_TYPE 1.
bool flood_grid_as_dataset(const model& m);

// Start-up: opens the dataset of every switched-on map kind.
void open_dataset_outputs(model& m);
// Time-loop step: the maps of the interval.
void write_maps(model& m);
