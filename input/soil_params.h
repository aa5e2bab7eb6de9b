// Soil hydraulic parameters and the initial soil water of every cell: the
// Green-Ampt and redistribution maps, the layered soil types, the area
// reduction, the evapotranspiration surface maps and the water-table and
// aquifer-bottom maps. Values come from a map file when the run's file table
// opened one, else from the mapping table.
//
// read_infiltration_params is declared in input/grid_readers.h.
#pragma once
#include <string>
#include <vector>

#include "core/file_object.h"
#include "input/surface_maps.h"  // mapping_block_present

struct model;

// AREA_REDUCTION: the map (or table) of reduced fractions, stored as
// 1 - value.
void read_area_reduction(model& m);
// EVAPOTRANSPIRATION table, the ALBEDO .. WILTING_POINT maps of long-term
// runs and the initial soil moisture (MOISTURE map or table).
void read_et_surface_maps(model& m);
// WATER_TABLE into elevgw; the aquifer bottom (map with groundwater, else
// 0.1 m under the table with Richards), never above the ground.
void read_water_table_maps(model& m);

// Reads one real map (kind 1 into the first target, 3 into the second) from
// an open file object into a per-cell array of the model. A file that is
// not open is code 4 with `role` and `path`; a bad map is reported by the
// map reader. False after a fatal error.
bool read_cell_map(model& m, file_object& f, const std::string& path, const char* role, int kind,
                   std::vector<double>& target);
// Makes a zeroed per-cell array (num_cells + 1 elements) unless the run
// already has it; false after a fatal allocation failure.
bool ensure_cell_array(model& m, std::vector<double>& a, const char* name);
// Reads a generic mapping-table block with the model's grid arguments.
// False after a fatal error.
bool read_model_mapping_table(model& m, int code, const std::vector<std::vector<double>*>& targets);
