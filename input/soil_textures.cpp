/*
 * Holds a fixed table of typical soil values for eleven textures and renders it as a Markdown
 * section for the reference. The column heads are taken at run time from the notes that describe
 * the mapping-table columns, while the values come from the table here, in the member order of the
 * struct. The two meet only by position, so the notes of the block and the members must keep the
 * same order and number.
 */
#include "input/soil_textures.h"

#include "core/text_format.h"
#include "input/table_reference.h"

// The table is built on the first call and lives to the end of the program, so callers may keep
// the reference. The names are views of string literals and stay valid as long.
const std::vector<soil_texture>& soil_textures() {
  // KSAT, PSI and the porosity from the first source below; the pore-size
  // index, the residual content, field capacity and wilting point from the
  // second.
  static const std::vector<soil_texture> textures = {
      {"sand", 11.78, 4.95, 0.437, 0.592, 0.020, 0.091, 0.033},
      {"loamy sand", 2.99, 6.13, 0.437, 0.474, 0.035, 0.125, 0.055},
      {"sandy loam", 1.09, 11.01, 0.453, 0.322, 0.041, 0.207, 0.095},
      {"loam", 0.34, 8.89, 0.463, 0.220, 0.027, 0.270, 0.117},
      {"silt loam", 0.65, 16.68, 0.501, 0.211, 0.015, 0.330, 0.133},
      {"sandy clay loam", 0.15, 21.85, 0.398, 0.250, 0.068, 0.255, 0.148},
      {"clay loam", 0.10, 20.88, 0.464, 0.194, 0.075, 0.318, 0.197},
      {"silty clay loam", 0.10, 27.30, 0.471, 0.151, 0.040, 0.366, 0.208},
      {"sandy clay", 0.06, 23.90, 0.430, 0.168, 0.109, 0.339, 0.239},
      {"silty clay", 0.05, 29.22, 0.479, 0.127, 0.056, 0.387, 0.250},
      {"clay", 0.03, 31.63, 0.475, 0.131, 0.090, 0.396, 0.272},
  };
  return textures;
}

std::string soil_texture_reference_text() {
  std::string text =
      "\n#### Soil parameters by texture\n"
      "\n"
      "Typical values of the columns above for the eleven USDA soil textures, in the units the\n"
      "columns take. Each is an average over many soils of the texture, and soils of one\n"
      "texture differ widely: take them where nothing is measured, as the start of a\n"
      "calibration.\n"
      "\n";
  // The head names the block's columns as the table above does.
  std::string head = "| texture |";
  // The rule starts with the cell of the texture column, and the loop adds one cell to it for each
  // head cell. Markdown needs equal cell counts in both lines to see a table.
  std::string rule = "|---|";
  for (const table_column_note& c : table_column_notes()) {
    // Notes of other blocks are passed over; those of this block are taken in the order in which
    // they are listed, and that order decides which head stands above which value.
    if (c.block != "GREEN_AMPT_INFILTRATION") continue;
    head += " `" + std::string(c.name) + "`";
    if (c.unit != "dimensionless") head += " (" + std::string(c.unit) + ")";
    head += " |";
    rule += "---|";
  }
  text += head + "\n" + rule + "\n";
  // Each row prints the name and seven values, for example "| sand | 11.78 | 4.95 | 0.437 | 0.592
  // | 0.020 | 0.091 | 0.033 |". The name is copied to a string because a view has no c_str and
  // need not end in a null; the copy lives until the call is done.
  for (const soil_texture& t : soil_textures())
    text += format_text("| %s | %.2f | %.2f | %.3f | %.3f | %.3f | %.3f | %.3f |\n", std::string(t.name).c_str(),
                        t.ksat, t.psi, t.porosity, t.pore_index, t.residual, t.field_capacity, t.wilting);
  text +=
      "\n"
      "**Total or effective porosity.** Enter the total porosity in POROSITY, as the table\n"
      "does: it is the water content of the saturated soil. The Green-Ampt step takes the\n"
      "moisture deficit of a cell as POROSITY - THETA, THETA being its initial water content\n"
      "(the `GREEN_AMPT_INITIAL_SOIL_MOISTURE` table or the MOISTURE map); the\n"
      "redistribution and the long-term soil moisture take POROSITY as the saturated and\n"
      "RESID_SAT as the residual water content. Give THETA as the whole volumetric water\n"
      "content of the soil, its residual water included; it may not exceed POROSITY. A soil\n"
      "that starts at its residual water content, THETA = RESID_SAT, has the deficit\n"
      "POROSITY - RESID_SAT: the effective porosity, the pore space that water can fill\n"
      "(sand: 0.437 - 0.020 = 0.417). The same deficit is often written as effective\n"
      "porosity x (1 - effective saturation), the effective saturation being\n"
      "(THETA - RESID_SAT) / (POROSITY - RESID_SAT). An effective porosity entered in\n"
      "POROSITY would count the residual water twice: the deficit would be RESID_SAT too\n"
      "small, and the soil would take in too little water.\n"
      "\n"
      "Sources. KSAT, PSI (the wetting-front suction head) and POROSITY: Rawls, W.J.,\n"
      "Brakensiek, D.L. and Miller, N. (1983). Green-Ampt infiltration parameters from soils\n"
      "data. Journal of Hydraulic Engineering 109(1), 62-70. PORE_INDEX (the geometric mean),\n"
      "RESID_SAT (the residual water content), FIELD_CAP (the water retained at -33 kPa) and\n"
      "WILTING (at -1500 kPa): Rawls, W.J., Brakensiek, D.L. and Saxton, K.E. (1982).\n"
      "Estimation of soil water properties. Transactions of the ASAE 25(5), 1316-1320.\n";
  return text;
}
