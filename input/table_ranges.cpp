/*
 * Holds the accepted limits for mapping-table values as constant arrays and hands them out by
 * block code, as a list of column ranges or as a function that checks whole rows. In the arrays a
 * column's place is its position, so an empty entry keeps the later columns in step.
 * OVERLAND_BOUNDARY has a function instead, because the limit on its second value depends on the
 * first. That function stops at the first bad row, reports it through refuse_row_value and returns
 * false.
 */
#include "input/table_ranges.h"

#include <cmath>

#include "core/errors.h"
#include "core/text_format.h"
#include "input/value_ranges.h"

namespace {

// Fills the side of a range that has no limit of its own: above for PORE_INDEX and CANOPY_RESIST,
// below for TRANS_COEFF.
constexpr double any_size = 1.0e300;

// GREEN_AMPT_INFILTRATION: KSAT, PSI, POROSITY and RESID_SAT are checked
// where they are used (the first Green-Ampt step, the soil ranges).
constexpr column_range green_ampt_ranges[] = {
    {},
    {},
    {},
    {"PORE_INDEX", 0.0, any_size, "a pore-size distribution index is 0 or more"},
    {},
    {"FIELD_CAP", 0.0, 1.0, "a water content lies from 0 to 1"},
    {"WILTING", 0.0, 1.0, "a water content lies from 0 to 1"},
};

// EVAPOTRANSPIRATION. A negative TRANS_COEFF is taken as 1 with a message.
constexpr column_range evapotranspiration_ranges[] = {
    {"ALBEDO", 0.0, 1.0, "an albedo lies from 0 to 1"},
    {"VEG_HEIGHT", 0.0, 1000.0, "a vegetation height lies from 0 to 1000 m"},
    {"TRANS_COEFF", -any_size, 1.0, "a transmission coefficient is at most 1 (a negative one is taken as 1)"},
    {"CANOPY_RESIST", 0.0, any_size, "a canopy resistance is 0 or more"},
};

constexpr column_range area_reduction_ranges[] = {
    {"REDUCTION", 0.0, 1.0, "a share of the cell lies from 0 to 1"},
};

}  // namespace

// The spans point into constant arrays that live as long as the program, so a caller may keep
// them.
std::span<const column_range> generic_table_ranges(int code) {
  switch (code) {
    case block_green_ampt: return green_ampt_ranges;
    case block_evapotranspiration: return evapotranspiration_ranges;
    case block_area_reduction: return area_reduction_ranges;
    default: return {};
  }
}

namespace {

// Refuses row i's value of column k, naming the place, the column and the rule.
bool refuse_row_value(const mapping_table_rows& rows, const std::string& table_name, int i, int k, const char* name,
                      const std::string& rule) {
  const int line = static_cast<std::size_t>(i) < rows.lines.size() ? rows.lines[static_cast<std::size_t>(i)] : 0;
  raise_own_message(format_text("Error: %s: %s (value %d) of row %d (id %d) of table %s is %g; %s.\n",
                                mapping_table_place(rows.file, rows.card, line).c_str(), name, k, i,
                                rows.ids[static_cast<std::size_t>(i)], table_name.c_str(), rows.values[i][k],
                                rule.c_str()));
  return false;
}

}  // namespace

bool check_overland_boundary_rows(const mapping_table_rows& rows, const std::string& table_name) {
  // Without a second column there is no VALUE to read at index 2 below. Rows and columns count
  // from 1.
  if (rows.columns < 2) return true;
  for (int i = 1; i <= rows.count; ++i) {
    // The type is the whole part of the value, as the run takes it.
    const double type = std::trunc(rows.values[i][1]);
    // Written as a negated acceptance so that a NaN, which fails every comparison, is refused too.
    // A TYPE of 3.7 counts as 3.
    if (!((type >= 0.0 && type <= 9.0) || type == 99.0))
      return refuse_row_value(rows, table_name, i, 1, "TYPE",
                              "a boundary type (its whole part) is 0 to 9, or 99 for a cell that receives the "
                              "rated flow of types 6 and 7");
    const double v = rows.values[i][2];
    // The range test above must come first: converting a NaN or an oversized double to int is
    // undefined.
    const auto t = static_cast<int>(type);
    if (t == 1 && !(v >= 0.0))
      return refuse_row_value(rows, table_name, i, 2, "VALUE", "with TYPE 1 it is the slope of the outflow, 0 or more");
    if (t == 2 && !(std::fabs(v) <= max_elevation_magnitude))
      return refuse_row_value(rows, table_name, i, 2, "VALUE",
                              format_text("with TYPE 2 it is the water-surface elevation held on the cell, within "
                                          "+-%g m",
                                          max_elevation_magnitude));
    const bool series = t >= 3 && t <= 5;
    const bool rated = t == 6 || t == 7;
    // The upper test is on max_table_id + 1 because just the whole part is the id; 0.9 is refused,
    // 1.9 passes as id 1.
    if ((series || rated) && !(v >= 1.0 && v < max_table_id + 1.0))
      return refuse_row_value(rows, table_name, i, 2, "VALUE",
                              format_text("with TYPE %d it is the id of a %s row, 1 to %d (its whole part)", t,
                                          series ? "TIME_SERIES_INDEX" : "RATINGCURVES", max_table_id));
  }
  return true;
}

table_row_check generic_table_row_check(int code) {
  return code == block_overland_boundary ? &check_overland_boundary_rows : nullptr;
}
