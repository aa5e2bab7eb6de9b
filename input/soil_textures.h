// Typical soil parameters of the eleven USDA soil textures, in the units of
// the GREEN_AMPT_INFILTRATION columns of the mapping table, for the
// reference (docs/cards.md) under that block.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// One texture: the values of the block's seven columns, in column order.
struct soil_texture {
  std::string_view name;
  double ksat = 0.0;            // cm/h
  double psi = 0.0;             // cm, wetting-front suction head
  double porosity = 0.0;        // total porosity, m3/m3
  double pore_index = 0.0;      // Brooks-Corey, geometric mean
  double residual = 0.0;        // residual water content, m3/m3
  double field_capacity = 0.0;  // water content at -33 kPa, m3/m3
  double wilting = 0.0;         // water content at -1500 kPa, m3/m3
};
// From the coarsest texture to the finest.
const std::vector<soil_texture>& soil_textures();

// The section in Markdown: the table, the note on the porosity and the
// sources.
std::string soil_texture_reference_text();
