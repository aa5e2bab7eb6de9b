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

// Refuses the first cell i (1..num_cells) of values whose value is not
// finite or lies outside [lo, hi]: "Error: <what> of grid cell <i> (row r,
// column c) in <source> is <value>; <rule>." and code 4000. False then.
bool cell_values_in_range(const model& m, std::span<const double> values, const std::string& what,
                          const std::string& source, double lo, double hi, const std::string& rule);

// The elevation map.
void check_elevation_range(model& m);
// Interception storage and coefficient, porosity and initial soil moisture,
// the roughness exponent.
void check_surface_soil_ranges(model& m);
// The overland hotstart depths.
void check_hotstart_range(model& m);
