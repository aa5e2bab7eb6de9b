/*
 * Scans per-cell arrays of the model for values outside physical limits and raises an error at the
 * first bad cell, naming the quantity, the cell with its row and column, and the map or table it
 * came from. Two scanners do the looking, one for the no-data mark and one for limits; the check
 * functions give them the array, source text, limits and rule. Cells are numbered from 1, so entry
 * 0 of an array is not examined. The void checks report failure through the raised error alone.
 * The water table check also compares two arrays, so the ground elevations must be in place before
 * it runs.
 */
#include "input/value_ranges.h"

#include <cmath>
#include <limits>

#include "core/errors.h"
#include "core/text_format.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

// Serves as "no upper limit" in the calls below; an infinite value is still refused, since
// finiteness is tested separately.
constexpr double largest = std::numeric_limits<double>::max();

// Where a surface value came from: its map when the card gave one, else the
// mapping table.
std::string source_of(const model& m, const std::string& map, const char* table) {
  if (!map.empty()) return "map " + map;
  return format_text("table %s of the mapping table %s", table, m.mapping_table.c_str());
}

}  // namespace

bool cell_values_in_range(const model& m, std::span<const double> values, const std::string& what,
                          const std::string& source, double lo, double hi, const std::string& rule) {
  // The scan ends at the shorter of num_cells and the array, so an empty array passes: with 10
  // cells and 5 entries, cells 1 to 4 are examined.
  for (int c = 1; c <= m.num_cells && static_cast<std::size_t>(c) < values.size(); ++c) {
    const double v = values[static_cast<std::size_t>(c)];
    // Both limits belong to the range, so a coefficient of exactly 0 or 1 passes where the limits
    // are 0 and 1.
    if (std::isfinite(v) && v >= lo && v <= hi) continue;
    // Row and column fall back to 0 when their arrays do not reach this cell, so the message can
    // be written without reading past their end.
    const int row = c <= m.cell_row.count() ? m.cell_row[c] : 0;
    const int col = c <= m.cell_col.count() ? m.cell_col[c] : 0;
    const std::string shown = std::isfinite(v) ? format_text("%g", v) : std::string("not a finite number");
    raise_own_message(format_text("Error: %s of grid cell %d (row %d, column %d) in %s is %s; %s.\n", what.c_str(), c,
                                  row, col, source.c_str(), shown.c_str(), rule.c_str()));
    return false;
  }
  return true;
}

bool cell_elevations_given(const model& m, std::span<const double> values, const std::string& what,
                           const std::string& source) {
  for (int c = 1; c <= m.num_cells && static_cast<std::size_t>(c) < values.size(); ++c) {
    const double v = values[static_cast<std::size_t>(c)];
    // The mark covers -9999 down to just above -10000: -9999.99 is caught, -9998 and -10000 are
    // not. A NaN is passed over here and left to the range scan.
    if (!is_no_data_mark(v)) continue;
    const int row = c <= m.cell_row.count() ? m.cell_row[c] : 0;
    const int col = c <= m.cell_col.count() ? m.cell_col[c] : 0;
    raise_own_message(format_text("Error: %s of grid cell %d (row %d, column %d) in %s is %g, the mark a GIS writes "
                                  "where a grid has no value; every cell inside the watershed mask needs its "
                                  "value.\n",
                                  what.c_str(), c, row, col, source.c_str(), v));
    return false;
  }
  return true;
}

void check_elevation_range(model& m) {
  // The mark has to be looked for first: -9999 lies well inside the limits of plus and minus
  // 100000 m, so the range scan alone would accept it as ground.
  if (!cell_elevations_given(m, m.elev, "the ground elevation", "map " + m.elevation_file)) return;
  cell_values_in_range(m, m.elev, "the ground elevation", "map " + m.elevation_file, -max_elevation_magnitude,
                       max_elevation_magnitude,
                       format_text("an elevation lies between %g and %g m", -max_elevation_magnitude,
                                   max_elevation_magnitude));
}

// Each group is checked only when its option is on, and the function returns at the first refusal,
// so one call raises at most one error.
void check_surface_soil_ranges(model& m) {
  if (m.interception_on == 1) {
    if (!cell_values_in_range(m, m.icep_storage, "the interception storage capacity",
                              source_of(m, m.storage_capacity, "INTERCEPTION"), 0.0, largest,
                              "a storage capacity is not negative") ||
        !cell_values_in_range(m, m.icep_coeff, "the interception coefficient",
                              source_of(m, m.interception_coeff, "INTERCEPTION"), 0.0, 1.0,
                              "a coefficient lies between 0 and 1"))
      return;
  }
  // The lower limit is inclusive, so the smallest positive normal double is passed to shut out 0
  // itself.
  if (m.porosity_on && !m.porosity.empty() &&
      !cell_values_in_range(m, m.porosity, "the porosity", source_of(m, m.porosity_file, "GREEN_AMPT_INFILTRATION"),
                            std::numeric_limits<double>::min(), 1.0, "a porosity lies above 0 and at most 1"))
    return;
  // The redistribution scheme repairs contents outside its soil's range at
  // the start; the other schemes take the values as read (a negative one is
  // set to 0 with a warning), so a content above 1 is refused there.
  if ((m.green_ampt_on || m.inf_redist_on) && m.long_term != 1 && !m.init_moisture.empty() &&
      !cell_values_in_range(m, m.init_moisture, "the initial soil moisture",
                            source_of(m, m.moisture, "GREEN_AMPT_INITIAL_SOIL_MOISTURE"), -largest,
                            m.inf_redist_on ? largest : 1.0, "a water content is at most 1"))
    return;
  // The result is not needed because this is the last check. The source is always the table, as no
  // map is consulted for this exponent.
  if (m.roughness_map_on && !m.roughness_exp.empty())
    cell_values_in_range(m, m.roughness_exp, "the roughness exponent",
                         format_text("table ROUGH_EXP of the mapping table %s", m.mapping_table.c_str()), 0.0, largest,
                         "an exponent is not negative (the roughness would grow without bound with the depth)");
}

// A depth of 0 is accepted, so dry cells pass; without the hotstart option the array is not
// examined.
void check_hotstart_range(model& m) {
  if (!m.run_params.ov_init_depth_on) return;
  cell_values_in_range(m, m.ov_depth, "the overland hotstart depth", "map " + m.run_params.ov_init_depth, 0.0,
                       max_hotstart_depth, format_text("a depth lies between 0 and %g m", max_hotstart_depth));
}

bool check_water_table_height(model& m) {
  const std::string source = format_text("map %s (card WATER_TABLE)", m.water_table.c_str());
  if (!cell_elevations_given(m, m.elevgw, "the initial water table", source) ||
      !cell_values_in_range(m, m.elevgw, "the initial water table", source, -max_elevation_magnitude,
                            max_elevation_magnitude,
                            format_text("an elevation lies between %g and %g m", -max_elevation_magnitude,
                                        max_elevation_magnitude)))
    return false;
  int warned = 0;
  int highest = 0;
  double most = 0.0;
  for (int c = 1; c <= m.num_cells && static_cast<std::size_t>(c) < m.elevgw.size() &&
                  static_cast<std::size_t>(c) < m.elev.size();
       ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    // The millimetre spares a table written as ground + 10 m, which the
    // difference may leave a hair above 10 m.
    const double above = m.elevgw[i] - m.elev[i];
    // A table at 112 m over ground at 100 m stands 12 m above it and is counted; one at 110 m
    // gives 10 and is passed over.
    if (!(above > warned_table_above_ground + 1e-3)) continue;
    const int row = c <= m.cell_row.count() ? m.cell_row[c] : 0;
    const int col = c <= m.cell_col.count() ? m.cell_col[c] : 0;
    // A refusal leaves the loop before the warning below is composed, so cells already counted are
    // then not reported.
    if (above > max_table_above_ground + 1e-3) {
      raise_own_message(format_text("Error: the initial water table of grid cell %d (row %d, column %d) in %s is %g m, "
                                    "%.2f m above the ground (%g m); a water table stands at most %g m above the "
                                    "ground (check the map's datum and units).\n",
                                    c, row, col, source.c_str(), m.elevgw[i], above, m.elev[i],
                                    max_table_above_ground));
      return false;
    }
    ++warned;
    // The strict comparison keeps the lowest-numbered cell when several share the greatest height.
    // As a counted cell exceeds 10 m and `most` starts at 0, `highest` is a real cell whenever
    // `warned` is above 0.
    if (above > most) {
      most = above;
      highest = c;
    }
  }
  if (warned > 0) {
    const int row = highest <= m.cell_row.count() ? m.cell_row[highest] : 0;
    const int col = highest <= m.cell_col.count() ? m.cell_col[highest] : 0;
    const std::string text = format_text(
        "the initial water table in %s stands more than %g m above the ground in %d cell%s, as high as %.2f m "
        "above it in grid cell %d (row %d, column %d); the water above the ground ponds there at the start (check "
        "the map's datum and units).",
        source.c_str(), warned_table_above_ground, warned, warned == 1 ? "" : "s", most, highest, row, col);
    // The same text goes to the console and into the model's list of ground warnings; neither
    // stops the run, and the function still returns true.
    write_console(m, quiet_rule::reader, "Warning: " + text + "\n");
    m.ground_warnings.push_back("-" + text + "\n\n");
  }
  return true;
}
