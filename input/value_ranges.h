// Physical ranges of the surface and soil inputs, checked once they are
// read: a value no cell can hold (a negative storage, a porosity above 1, an
// elevation or depth that is not finite or beyond any ground on earth) is
// refused with the map or table and the cell, before it can make water or
// wreck the routing.
#pragma once
#include <span>
#include <string>

struct model;

// Ground elevations and overland hotstart depths beyond these magnitudes, m,
// are refused.
inline constexpr double max_elevation_magnitude = 1.0e5;
inline constexpr double max_hotstart_depth = 1.0e4;
// An initial water table above the ground ponds the water above it. A table
// more than warned_table_above_ground m above the ground is warned of (a
// map in another datum or unit looks so); one more than
// max_table_above_ground m above it is no pond on any land: refused.
inline constexpr double warned_table_above_ground = 10.0;
inline constexpr double max_table_above_ground = 1000.0;

// The no-data mark a GIS writes in a grid cell without a value: -9999, and
// the -9999.99 and -9999.9999 of this program's own ASCII grids. In an
// elevation map (ground, water table, aquifer bottom) no cell of the
// watershed lies there.
inline bool is_no_data_mark(double v) { return v <= -9999.0 && v > -10000.0; }

// Refuses the first cell i (1..num_cells) of an elevation map that holds the
// no-data mark: "Error: <what> of grid cell <i> (row r, column c) in
// <source> is <value>, the mark a GIS writes where a grid has no value; ..."
// and code 4000. False then.
bool cell_elevations_given(const model& m, std::span<const double> values, const std::string& what,
                           const std::string& source);

// Refuses the first cell i (1..num_cells) of values whose value is not
// finite or lies outside [lo, hi]: "Error: <what> of grid cell <i> (row r,
// column c) in <source> is <value>; <rule>." and code 4000. False then.
bool cell_values_in_range(const model& m, std::span<const double> values, const std::string& what,
                          const std::string& source, double lo, double hi, const std::string& rule);

// The elevation map.
void check_elevation_range(model& m);
// The initial water table map against the ground: no no-data mark, at most
// max_table_above_ground above the ground (refused naming the cell), and a
// warning naming the map, the highest cell and its height where it stands
// more than warned_table_above_ground above. False after a refusal.
bool check_water_table_height(model& m);
// Interception storage and coefficient, porosity and initial soil moisture,
// the roughness exponent.
void check_surface_soil_ranges(model& m);
// The overland hotstart depths.
void check_hotstart_range(model& m);
