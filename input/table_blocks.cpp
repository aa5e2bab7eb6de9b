/*
 * Reads the mapping-table blocks that need more than one plain value per cell: sediments, soil
 * erosion, wells, wetlands, contaminants, rating curves and layered soils. For the blocks with an
 * index map the usual path is to find the keyword line, read the count and the rows, check them,
 * read the map into a grid of ids, and carry the row values to the cells through those ids. Rows,
 * ids, classes and cells count from 1, so lists have an unused entry 0. Cell numbers come from
 * walking the grid row by row and counting the positions with a nonzero mask, an order that the
 * loops here must keep.
 */
#include "input/table_blocks.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "core/input_counts.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "input/mapping_table.h"

namespace {

// The text goes in as an argument of a fixed format, so a percent sign in a file name or
// description is printed and not taken as a format directive.
void say(const std::string& text) { print_message("%s", text.c_str()); }

// Finds the keyword line of a block that has no index map (SEDIMENTS,
// RATINGCURVES): the header line, then lines until the keyword. 1 when
// found, the file left after the keyword line.
int find_plain_block(file_object& f, int code) {
  // An unopened file, a first line that is no mapping-table header and a missing keyword all give
  // 0, so callers treat the three alike, as a table without the block.
  if (f.file == nullptr) return 0;
  std::string line;
  if (read_input_line(line, f) == 0 || !is_mapping_table_header(line)) return 0;
  while (read_input_line(line, f) != 0) {
    if (mapping_table_code(line) == code) return 1;
  }
  return 0;
}

// The k rows of a block whose NUM_IDS line was just read, each of `columns`
// values, into table_rows, with id_grid made ready for the block's index
// map. The file stays open. False after the error.
bool read_block_rows(file_object& f, int k, int columns, const std::string& table, mapping_table_rows& table_rows,
                     block_2d<int>& id_grid, int expected_rows, int expected_cols) {
  // The id grid takes the expected grid size, not that of the map file, because the loops over
  // cells index it by the model's rows and columns.
  if (!allocate_table_rows(table_rows, k, columns) ||
      !alloc_2d_int_named(id_grid, expected_rows, expected_cols, "Index File Data"))
    return false;
  // The order matters: the first call moves the file to the first row, and when it fails the
  // second is not tried, so rows are not read from a wrong position.
  return skip_to_table_rows_checked(f, table) && read_table_rows(f, table_rows, table);
}

// Stands in for "no upper limit" in the range tables, while infinity still lies above it.
constexpr double largest_value = 1.0e300;

// The physical ranges of the columns of the SOIL_EROSION_PROPS rows:
// coefficients are 0 or more (0 takes the default of the erosion step),
// the class fractions lie in [0, 1].
constexpr column_range erosion_ranges[erosion_base_columns] = {
    {"SPLASH_K", 0.0, largest_value, "an erosion coefficient is 0 or more (0 takes the default)"},
    {"DETACH_COEF", 0.0, largest_value, "an erosion coefficient is 0 or more (0 takes the default)"},
    {"DETACH_EXP", 0.0, largest_value, "an exponent is 0 or more (0 takes the default)"},
    {"DETACH_CRIT", 0.0, largest_value, "a critical shear stress is 0 or more"},
    {"SED_K", 0.0, largest_value, "a transport coefficient is 0 or more"},
};

// Each row's fractions of the size classes: every one in [0, 1] and
// together at most the whole soil. False after the error.
bool check_class_fractions(const mapping_table_rows& rows, const std::string& table, int classes) {
  // The class columns are known only at run time, so the fixed ranges are copied and one entry per
  // class is added behind them: three classes add three entries, in column order.
  std::vector<column_range> ranges(erosion_ranges, erosion_ranges + erosion_base_columns);
  for (int c = 1; c <= classes; ++c)
    ranges.push_back({"the soil fraction of a size class", 0.0, 1.0, "a fraction lies between 0 and 1"});
  if (!check_table_ranges(rows, table, ranges)) return false;
  for (int i = 1; i <= rows.count; ++i) {
    double sum = 0.0;
    for (int c = 1; c <= classes; ++c) sum += rows.values[i][erosion_base_columns + c];
    // A sum below 1 is accepted: 0.2, 0.3 and 0.4 give 0.9 and pass. The tolerance lets through
    // fractions that exceed 1 only by decimal rounding.
    if (sum <= 1.0 + fraction_sum_tolerance) continue;
    raise_own_message(format_text("Error: %s: the soil fractions of the %d size classes of row %d (id %d) of table %s "
                                  "add up to %g; a soil's fractions add up to at most 1.\n",
                                  mapping_table_place(rows.file, rows.card, rows.lines[static_cast<std::size_t>(i)])
                                      .c_str(),
                                  classes, i, rows.ids[static_cast<std::size_t>(i)], table.c_str(), sum));
    return false;
  }
  return true;
}

// The columns of a constituent's CONTAMINANT_TRANSPORT rows: rates,
// coefficients and loads are 0 or more, the initial concentrations at most a
// million mg per litre of water or kilogram of soil (the mass of the water
// or soil itself); the last column is not used.
constexpr double max_concentration = 1.0e6;
// Entries are matched to the table columns by position, so an unused column still needs its empty
// entry; dropping one would shift the limits of the columns after it. The same holds for
// wetland_ranges.
constexpr column_range contaminant_ranges[contaminant_columns] = {
    {"DISP", 0.0, largest_value, "a dispersion coefficient is 0 or more"},
    {"DECAY", 0.0, largest_value, "a decay rate is 0 or more"},
    {"UPTAKE", 0.0, largest_value, "an uptake rate is 0 or more"},
    {"LOAD", 0.0, largest_value, "a mass load is 0 or more"},
    {"OV_CONC", 0.0, max_concentration, "a concentration lies from 0 to 1000000 mg/L"},
    {"SOIL_CONC", 0.0, max_concentration, "a concentration lies from 0 to 1000000 mg/kg"},
    {"EXCHANGE", 0.0, largest_value, "an exchange rate is 0 or more"},
    {},
};

// The columns of the WETLAND_PROPERTIES rows: depths and flow coefficients
// are 0 or more (a negative one would move water uphill), the roughness of
// the Manning flow above 0; columns 2 and 7 are not used.
constexpr column_range wetland_ranges[wetland_columns] = {
    {"DEPTH", 0.0, largest_value, "a threshold depth is 0 or more"},
    {},
    {"SEEP_COEFF", 0.0, largest_value, "a seepage coefficient is 0 or more"},
    {"VEG_DEPTH", 0.0, largest_value, "a vegetation depth is 0 or more"},
    {"LINEAR_COEFF", 0.0, largest_value, "a linear flow coefficient is 0 or more"},
    {"MANNING_N", 0.0, largest_value, "a Manning roughness lies above 0", true},
    {},
};

// The texts between the first three pairs of double quotes of a line; the
// second keeps its quotes. Missing pairs give empty texts.
void cut_quoted_names(const std::string& line, std::string& description, std::string& map_name,
                      std::string& output) {
  // For a line holding "Clay" "soil map" "out.txt" the results are Clay, "soil map" with its
  // quotes, and out.txt. The quoted form of the second is what the contaminant reader passes to
  // find_index_map.
  std::string* out[3] = {&description, &map_name, &output};
  std::size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    out[k]->clear();
    const std::size_t open = line.find('"', pos);
    if (open == std::string::npos) return;
    // An opening quote without a closing one counts as a missing pair and ends the search.
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return;
    *out[k] = k == 1 ? line.substr(open, close - open + 1) : line.substr(open + 1, close - open - 1);
    // The next search starts behind the closing quote; otherwise that quote would be taken as the
    // opening of the next name.
    pos = close + 1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Sediments and soil erosion
// ---------------------------------------------------------------------------

void read_sediment_table(const std::string& path, sediment_classes& classes) {
  // Emptying the result first means that a file without the block, or one with no classes, leaves
  // a count of 0.
  classes = sediment_classes{};
  file_object f;
  if (!file_open(f, path, "r")) {
    raise_input_error(64, "", path);
    return;
  }
  // The count line is read only after the keyword was found, because the file then stands right
  // behind it.
  const int n = find_plain_block(f, block_sediments) != 0 ? read_num_sed(f) : 0;
  if (n <= 0) {
    file_close(f);
    return;
  }
  if (!alloc_1d_double(classes.spec_grav, n, "spec_grav") || !alloc_1d_double(classes.part_diam, n, "part_diam") ||
      !alloc_1d_double(classes.f_bind, n, "f_bind") ||
      !guarded_allocation("output_filename", [&] { classes.output_filename.assign(static_cast<std::size_t>(n) + 1, ""); })) {
    file_close(f);
    return;
  }
  // The count is set before the rows are read, so it does not show by itself that the values are
  // there: a row refused below leaves it at n.
  classes.count = n;
  std::string line;
  read_input_line(line, f);  // the title line
  int line_number = lines_read(f);
  // The path and line number are captured by reference, so one helper names the current row each
  // time line_number moves on.
  auto place = [&]() { return mapping_table_place(path, mapping_table_card, line_number); };
  {
    // A title line that gives a class's numbers means the title was left
    // out and the first class would be lost.
    std::string rest = line.size() > 40 ? line.substr(40) : std::string(), token;
    double v = 0.0;
    // The text up to character 40 is skipped, as in a class row, where the values begin at
    // character 41. A number at that place therefore marks a class row and not a title.
    if (next_finite_double(rest, v, &token) == number_read::number) {
      file_close(f);
      raise_own_message(format_text("Error: %s: table SEDIMENTS has no title line; this line gives the numbers of a "
                                    "size class (the title line comes right after NUM_SED).\n",
                                    place().c_str()));
      return;
    }
  }
  // Specific gravity, particle diameter (mm) and binding fraction.
  struct sediment_value {
    const char* name;
    double lo, hi;
    bool lo_open;
    const char* rule;
  };
  // The order is that of the values in a row and of targets below. The flag closes or opens the
  // lower limit: a specific gravity of exactly 1 is refused, while a binding fraction of 0 is
  // accepted.
  static constexpr sediment_value checks[3] = {
      {"the specific gravity", 1.0, max_specific_gravity, true, "a specific gravity lies above 1 and at most 30"},
      {"the particle diameter", 0.0, max_grain_size_mm, true, "a diameter lies above 0 and at most 10000 mm"},
      {"the binding fraction", 0.0, 1.0, false, "a fraction lies between 0 and 1"},
  };
  for (int i = 1; i <= n; ++i) {
    if (read_input_line(line, f) == 0) {
      file_close(f);
      // The row being sought is i, so i - 1 were complete: with NUM_SED 3 and a file ending after
      // two rows, the message says 2 of 3.
      say(format_text("Error: mapping table file %s (card %s): table SEDIMENTS ends after %d of its %d size classes "
                      "(NUM_SED %d); the file ends at line %d.\n",
                      path.c_str(), mapping_table_card, i - 1, n, n, line_number));
      // The line printed above carries the details; this call records the error under its code for
      // the callers.
      raise_input_error(70, "", path);
      return;
    }
    ++line_number;
    std::string rest = line.size() > 40 ? line.substr(40) : std::string();
    const auto k = static_cast<std::size_t>(i);
    double* targets[3] = {&classes.spec_grav[k], &classes.part_diam[k], &classes.f_bind[k]};
    for (int j = 0; j < 3; ++j) {
      const sediment_value& c = checks[j];
      std::string token;
      double v = 0.0;
      // The call takes the value off the front of rest, so the next pass finds the next value and
      // the file name is what remains after three.
      const number_read got = next_finite_double(rest, v, &token);
      std::string fault;
      // A value that was not read cannot be compared, so the limits are tested last, after the two
      // cases without a number.
      if (got == number_read::none) {
        fault = "missing (the values begin at character 41)";
      } else if (got == number_read::not_a_number) {
        fault = "\"" + token + "\", not a number";
      } else if (v > c.hi || v < c.lo || (c.lo_open && v == c.lo)) {
        fault = "\"" + token + "\"; " + c.rule;
      }
      // The target is written only after this test, so a refused value does not reach the class
      // arrays.
      if (!fault.empty()) {
        file_close(f);
        raise_own_message(format_text("Error: %s: %s of size class %d of table SEDIMENTS is %s.\n", place().c_str(),
                                      c.name, i, fault.c_str()));
        return;
      }
      *targets[j] = v;
    }
    // The output file name follows the three values; a number in its place
    // or after it is one value more than the class takes.
    std::string extra;
    // In a row whose values are 2.65 0.25 0.1 7, the 7 stands where the name belongs and is caught
    // here, before it could be taken as a file name.
    const bool number_for_name = number_after_values(rest, extra);
    if (!number_for_name) next_token(rest, classes.output_filename[k]);
    // When the first test found a number, the second is not run, so extra still holds that number
    // for the message. Otherwise the rest of the line behind the name is searched.
    if (number_for_name || number_after_values(rest, extra)) {
      file_close(f);
      raise_own_message(format_text("Error: %s: size class %d of table SEDIMENTS holds the number \"%s\" %s; a class "
                                    "takes three values and its output file name (a decimal comma, as in 0,30, is no "
                                    "decimal point: write 0.30).\n",
                                    place().c_str(), i, extra.c_str(),
                                    number_for_name
                                        ? "where its output file name stands"
                                        : format_text("after its output file name \"%s\"",
                                                      classes.output_filename[k].c_str())
                                              .c_str()));
      return;
    }
  }
  file_close(f);
}

// The target arrays are first written after the rows, the fractions, the index map and the listed
// ids have passed, so a refused table leaves them as they were. The grid header values may already
// have changed by then.
int read_soil_erosion_table(time_series_store& series, int index_maps_off, const std::string& path, erosion_targets& targets, double& north,
                            double& south, double& east, double& west, int& rows, int& cols,
                            std::span<const int> mask, int expected_rows, int expected_cols, int class_count,
                            file_object& summary, int quiet) {
  if (!read_time_series_index_once(series, path)) return 0;
  file_object f;
  std::string map_file;
  const int k = open_mapping_block(f, path, block_soil_erosion, map_file);
  if (k == 0) return 0;
  const int m = read_num_sed(f);
  if (m < 0) {
    file_close(f);
    return 0;
  }
  // The fraction columns are matched to the sediment classes by position, so a table for another
  // number of classes cannot be assigned.
  if (m != class_count) {
    file_close(f);
    raise_input_error(91, "", "", class_count, m);
    return 0;
  }
  const std::string table = mapping_table_name(block_soil_erosion);
  mapping_table_rows table_rows;
  block_2d<int> id_grid;
  const bool rows_ok =
      read_block_rows(f, k, erosion_base_columns + m, table, table_rows, id_grid, expected_rows, expected_cols);
  // The rows are in memory now and the index map is a separate file, so the table file is closed
  // before the result is tested; that covers the failing case too.
  file_close(f);
  if (!rows_ok || !check_class_fractions(table_rows, table, m)) return 0;
  if (index_maps_off == 0) {
    if (!read_block_index_map(map_file, north, south, east, west, rows, cols, mask, id_grid, table_rows.largest_id,
                              expected_rows, expected_cols, summary, quiet) ||
        !check_listed_ids(id_grid, table_rows, map_file, table))
      return 0;
  }
  std::vector<double> lookup;
  const std::span<double> columns[erosion_base_columns] = {targets.splash_K, targets.detach_coef, targets.detach_exp,
                                                          targets.detach_crit, targets.sed_K};
  // The lookup vector is working space shared by the columns; spread_table_column is handed the id
  // grid and one column's target at a time.
  for (int c = 1; c <= erosion_base_columns; ++c) spread_table_column(table_rows, c, id_grid, columns[c - 1], lookup);
  // The fractions are optional: a null or empty array skips them, though they have been read and
  // checked all the same.
  if (targets.sed_fract != nullptr && !targets.sed_fract->empty()) {
    block_3d<double>& fract = *targets.sed_fract;
    for (int s = 1; s <= m && s <= fract.rows(); ++s) {
      // The class columns follow the base columns, so class 2 is found in column
      // erosion_base_columns + 2. The lookup is indexed by table id, not by row number.
      values_by_id(table_rows, erosion_base_columns + s, lookup);
      int cell = 0;
      for (int r = 1; r <= expected_rows; ++r) {
        for (int c = 1; c <= expected_cols; ++c) {
          if (mask[mask_index(r, c, expected_cols)] == 0) continue;
          // The count has to rise before the test, as cells start at 1. When it passes the array's
          // planes, the break leaves only the current grid row; the active cells of later rows
          // meet the same test and are not written either.
          if (++cell > fract.planes()) break;
          const int id = id_grid[r][c];
          // An id of 0 or below has no table row, so the cell gets 0 and the lookup is not
          // indexed.
          fract[cell][s][1] = id > 0 ? lookup[static_cast<std::size_t>(id)] : 0.0;
        }
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Wells
// ---------------------------------------------------------------------------

namespace {

// Outside the watershed the well map may hold a no-data mark or any id
// that is no row of the well table (cleared here); a well of the table
// placed there would never pump: refused naming the map and the cell.
bool wells_inside_watershed(block_2d<int>& id_grid, const mapping_table_rows& table_rows, std::span<const int> mask,
                            int expected_cols, const std::string& map_file) {
  // A flag for each possible id saves searching the rows for every position. With table ids 3 and
  // 7, an id 5 outside the watershed is cleared, whereas a 7 there is refused.
  std::vector<char> listed(static_cast<std::size_t>(table_rows.largest_id) + 1, 0);
  for (int i = 1; i <= table_rows.count; ++i) {
    const int id = table_rows.ids[static_cast<std::size_t>(i)];
    if (id >= 1 && id <= table_rows.largest_id) listed[static_cast<std::size_t>(id)] = 1;
  }
  for (int r = 1; r <= id_grid.rows(); ++r) {
    for (int c = 1; c <= id_grid.cols(); ++c) {
      const std::size_t at = mask_index(r, c, expected_cols);
      // Positions inside the watershed are left to check_listed_ids; those beyond the end of the
      // mask are passed over, not read.
      if (at >= mask.size() || mask[at] != 0) continue;
      const int id = id_grid[r][c];
      if (id >= 1 && id <= table_rows.largest_id && listed[static_cast<std::size_t>(id)]) {
        raise_own_message(format_text("Error: map %s puts well %d in row %d, column %d, outside the watershed\n",
                                      map_file.c_str(), id, r, c));
        return false;
      }
      // Clearing must be done before check_listed_ids is given this grid, or ids that are allowed
      // outside the watershed would still be in it.
      id_grid[r][c] = 0;
    }
  }
  return true;
}

}  // namespace

int read_well_table(time_series_store& series, int index_maps_off, const std::string& path, double& north, double& south, double& east,
                    double& west, int& rows, int& cols, std::span<const int> mask, int expected_rows,
                    int expected_cols, file_object& summary, int quiet, std::vector<well_entry>& entries,
                    block_2d<int>& id_grid) {
  // Entries are added only in the last loop, after the checks, so an early return leaves the list
  // empty and not half filled. The id grid belongs to the caller and may already be filled at such
  // a return.
  entries.clear();
  if (!read_time_series_index_once(series, path)) return 0;
  file_object f;
  std::string map_file;
  const int k = open_mapping_block(f, path, block_wells, map_file);
  if (k == 0) return 0;
  const std::string table = mapping_table_name(block_wells);
  mapping_table_rows table_rows;
  const bool rows_ok = read_block_rows(f, k, well_columns, table, table_rows, id_grid, expected_rows, expected_cols);
  file_close(f);
  if (!rows_ok) return 0;
  if (index_maps_off == 0) {
    // A cell without a well holds 0.
    if (!read_block_index_map(map_file, north, south, east, west, rows, cols, mask, id_grid, table_rows.largest_id,
                              expected_rows, expected_cols, summary, quiet, true) ||
        !wells_inside_watershed(id_grid, table_rows, mask, expected_cols, map_file) ||
        !check_listed_ids(id_grid, table_rows, map_file, table))
      return 0;
  }
  // The mode, and the series index of a row that is not of constant rate,
  // are taken as integers: a fraction or a value beyond the int range has
  // none.
  for (int i = 1; i <= table_rows.count; ++i) {
    // This k is a column number and hides the row count of the same name above. Column 1 is the
    // mode and column 2 the rate or series index.
    for (int k = 1; k <= 2; ++k) {
      const double v = table_rows.values[i][k];
      // The size is tested before the cast below, since converting a double beyond the int range
      // is undefined. A NaN fails as well and is refused.
      if (std::fabs(v) < static_cast<double>(INT_MAX) && v == std::trunc(v)) {
        // Leaving the loop skips the whole-number test for column 2: mode 0 with 12.5 is a valid
        // rate, but mode 1 with 12.5 is refused, as no series has that index.
        if (k == 1 && static_cast<int>(v) == 0) break;  // a constant rate follows
        continue;
      }
      raise_own_message(format_text("Error: row %d of table %s gives %g in column %d, where a whole number is "
                                    "expected\n",
                                    i, table.c_str(), v, k));
      return 0;
    }
  }
  // The rows are stored last to first, so rows 1, 2, 3 become entries 3, 2, 1. A search from the
  // front meets the later row first.
  for (int i = table_rows.count; i >= 1; --i) {
    well_entry e;
    e.id = table_rows.ids[static_cast<std::size_t>(i)];
    e.mode = static_cast<int>(table_rows.values[i][1]);
    // Column 2 fills either the rate or the series index according to the mode; the other field
    // keeps its default.
    if (e.mode == 0) {
      e.rate = table_rows.values[i][2];
    } else {
      e.series_index = static_cast<int>(table_rows.values[i][2]);
    }
    entries.push_back(e);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Wetlands
// ---------------------------------------------------------------------------

int read_wetland_table(int index_maps_off, const std::string& path, int& count,
                       std::vector<wetland_record>& records, std::span<int> wetland_of_cell, double& north,
                       double& south, double& east, double& west, int& rows, int& cols, std::span<const int> mask,
                       int expected_rows, int expected_cols, file_object& summary, int quiet) {
  // Wetlands get consecutive numbers in place of their table ids, and both the records and
  // wetland_of_cell use those numbers. The caller's count, records and cell list are written only
  // after the two sets of ids have been found equal.
  file_object f;
  std::string map_file;
  const int k = open_mapping_block(f, path, block_wetlands, map_file);
  if (k == 0) return 0;
  const std::string table = mapping_table_name(block_wetlands);
  mapping_table_rows table_rows;
  block_2d<int> id_grid;
  const bool rows_ok = read_block_rows(f, k, wetland_columns, table, table_rows, id_grid, expected_rows, expected_cols);
  file_close(f);
  if (!rows_ok || !check_table_ranges(table_rows, table, wetland_ranges)) return 0;
  if (index_maps_off == 0 &&
      !read_block_index_map(map_file, north, south, east, west, rows, cols, mask, id_grid, table_rows.largest_id,
                            expected_rows, expected_cols, summary, quiet))
    return 0;

  // Wetland numbers by first appearance in the map, row by row.
  int largest = 0;
  // The largest id on the map sizes the renumbering list, because that list is indexed by id.
  for (int r = 1; r <= expected_rows; ++r)
    for (int c = 1; c <= expected_cols; ++c)
      if (id_grid[r][c] > largest) largest = id_grid[r][c];
  std::vector<int> number;
  // A map without any wetland still gets one entry, so the list is not requested with length 0.
  if (!alloc_1d_int(number, largest < 1 ? 1 : largest, "tmp_data")) return 0;
  int distinct = 0;
  for (int r = 1; r <= expected_rows; ++r) {
    for (int c = 1; c <= expected_cols; ++c) {
      const int id = id_grid[r][c];
      // The first sight of an id gives it the next number, and 0 means not seen yet. A map that
      // reads 7, 3, 7, 9 gives 7 number 1, 3 number 2 and 9 number 3.
      if (id > 0 && number[static_cast<std::size_t>(id)] == 0) number[static_cast<std::size_t>(id)] = ++distinct;
    }
  }
  // The map's ids and the table's ids must be the same set: as many ids,
  // every table id in the map and every map id in the table.
  bool same_ids = distinct == k;
  // Comparing counts alone is not enough: table ids 3 and 7 and map ids 3 and 9 are two each, yet
  // they differ. The count does catch a repeated table id, as 3 and 3 against a map with only 3 is
  // 2 rows to 1 id.
  std::vector<char> listed(static_cast<std::size_t>(table_rows.largest_id) + 1, 0);
  for (int i = 1; i <= table_rows.count; ++i) {
    const int id = table_rows.ids[static_cast<std::size_t>(i)];
    listed[static_cast<std::size_t>(id)] = 1;
    // The bound is tested first, because a table id above the largest map id has no entry in the
    // renumbering list.
    if (id > largest || number[static_cast<std::size_t>(id)] == 0) same_ids = false;
  }
  for (int id = 1; id <= largest; ++id)
    if (number[static_cast<std::size_t>(id)] != 0 && !listed[static_cast<std::size_t>(id)]) same_ids = false;
  if (!same_ids) {
    raise_input_error(67, "", "", distinct, k);
    return 0;
  }
  if (largest > max_wetland_id) {
    raise_input_error(68, "", "");
    return 0;
  }
  // The list is sized by the largest id although the numbers end at the distinct count; the
  // entries behind the last number keep their defaults.
  if (!guarded_allocation("wetlands", [&] { records.assign(static_cast<std::size_t>(largest) + 1, wetland_record{}); })) {
    say("Problem allocating memory for array of structures in struct_alloc.\n");
    return 0;
  }
  for (int i = 1; i <= table_rows.count; ++i) {
    const int id = table_rows.ids[static_cast<std::size_t>(i)];
    const double* v = table_rows.values[i];
    // The record is chosen by the wetland's number, not its id, to agree with what is stored per
    // cell below.
    wetland_record& w = records[static_cast<std::size_t>(number[static_cast<std::size_t>(id)])];
    // Depths are divided by 1000, so 250 is stored as 0.25, and the two flow coefficients by
    // 86400, the seconds in a day. The sixth value is a fixed 0 and not a table column, so column
    // 6 lands in seventh place and column 7 in eighth.
    w.values = {v[1] / 1000.0, v[2] / 1000.0, v[3] / 86400.0, v[4] / 1000.0, v[5] / 86400.0, 0.0, v[6], v[7] / 1000.0};
  }
  int cell = 0;
  for (int r = 1; r <= expected_rows; ++r) {
    for (int c = 1; c <= expected_cols; ++c) {
      if (mask[mask_index(r, c, expected_cols)] == 0) continue;
      // The count goes on past the end of the list, but nothing is written there.
      if (static_cast<std::size_t>(++cell) >= wetland_of_cell.size()) continue;
      const int id = id_grid[r][c];
      // A cell without a wetland gets 0, which no wetland uses as its number.
      wetland_of_cell[static_cast<std::size_t>(cell)] = id > 0 ? number[static_cast<std::size_t>(id)] : 0;
    }
  }
  count = k;
  return 1;
}

// ---------------------------------------------------------------------------
// Contaminants
// ---------------------------------------------------------------------------

int read_contaminant_table(const std::string& path, contaminant_targets& targets, double& north, double& south,
                           double& east, double& west, int& rows, int& cols, std::span<const int> mask,
                           int expected_rows, int expected_cols, int num_cells, int& constituent_count,
                           file_object& summary, int quiet) {
  constituent_count = 0;
  file_object f;
  if (!file_open(f, path, "r")) {
    raise_input_error(64, "", path);
    return 0;
  }
  // Each constituent names its own index map, so the whole list of maps is kept and searched by
  // name later. The single map name that the finder also gives is not used.
  std::vector<index_map_entry> list;
  std::string unused, keyword_line;
  const int found = find_mapping_block(f, block_contaminants, unused, list, keyword_line);
  say("\nReading contaminant table...  ");
  if (found == 0) {
    file_close(f);
    raise_input_error(69, "", path);
    return 0;
  }
  const int n = read_num_contam(f);
  if (n < 0) {
    file_close(f);
    return 0;
  }
  say(format_text("%d contaminants found\n", n));
  if (n <= 0) {
    // A table without constituents would run the overland transport with
    // nothing to carry, silently.
    raise_own_message(format_text("Error: %s: table CONTAMINANT_TRANSPORT gives no constituent (NUM_CONTAM 0, or no "
                                  "NUM_CONTAM line right after its keyword line); a table carries at least 1 "
                                  "constituent (leave the table out for none).\n",
                                  mapping_table_place(path, mapping_table_card, lines_read(f)).c_str()));
    file_close(f);
    return 0;
  }
  constituent_count = n;

  // Constituents are stored from 1 to n, hence one text more than there are constituents.
  const auto texts = static_cast<std::size_t>(n) + 1;
  bool made = guarded_allocation("contamdescriptions", [&] { targets.descriptions.assign(texts, ""); }) &&
              guarded_allocation("contamoutputfilenames", [&] { targets.output_filenames.assign(texts, ""); }) &&
              guarded_allocation("indexmapfilenames", [&] { targets.index_map_files.assign(texts, ""); });
  // Arrays are only lengthened, not cut: one that holds 1 entry gets 2 more when n is 3, and one
  // that already holds 5 stays as it is. A missing array is skipped.
  for (checked_array<double>* a : {targets.precip_conc, targets.partition})
    if (made && a != nullptr && a->count() < n) made = grow_ptr_array(*a, n - a->count()) >= n;
  for (array_2d<double>* t : targets.tables) {
    if (!made || t == nullptr) continue;
    // New rows are made num_cells long, but rows already there keep their length, so a table with
    // shorter ones is refused. An empty table has no row to compare.
    if (t->count() > 0 && t->row_len() < num_cells) {
      file_close(f);
      raise_own_message(format_text("Error: a contaminant table holds rows of %d cells; %d are needed.\n",
                                    t->row_len(), num_cells));
      return 0;
    }
    if (t->count() < n) made = add_array_rows(*t, n - t->count(), num_cells) >= n;
  }
  if (!made) {
    file_close(f);
    return 0;
  }

  // A name without a matching index map only clears this flag, so the constituents after it are
  // still read and reported before the error is raised at the end.
  bool all_matched = true;
  std::string line, pending;
  bool have_pending = false;
  // The next line of the block: a line put back first.
  auto next_line = [&](std::string& out) {
    // One line at most is held back. It is handed out before the file is read again, so the lines
    // keep their order.
    if (have_pending) {
      out = pending;
      have_pending = false;
      return true;
    }
    return read_input_line(out, f) != 0;
  };
  for (int c = 1; c <= n; ++c) {
    const auto ci = static_cast<std::size_t>(c);
    // A file that ends before all constituents were read counts as unmatched and takes the same
    // error path at the end.
    if (!next_line(line)) {
      all_matched = false;
      break;
    }
    std::string map_name;
    cut_quoted_names(line, targets.descriptions[ci], map_name, targets.output_filenames[ci]);

    // PRECIP_CONC and PARTITION; a line that is not the one expected is
    // kept for the next step.
    // A value given must be a finite number of 0 or more: false after the
    // error.
    auto keyword_value = [&](int code, checked_array<double>* target, const char* what) {
      // A missing keyword line is reported but is not an error. If PRECIP_CONC is left out, the
      // PARTITION line is read here, put back and then found by the second call.
      if (next_line(line) && mapping_table_code(line) == code) {
        std::string rest = line, word, token;
        double v = 0.0;
        // The keyword is taken off first, so the number search starts at the value.
        next_token(rest, word);
        const number_read got = next_finite_double(rest, v, &token);
        std::string extra;
        // This test comes before the value is stored: a line split by a decimal comma could
        // otherwise pass with only its first part.
        if (got == number_read::number && number_after_values(rest, extra)) {
          raise_own_message(format_text("Error: %s: the %s line of constituent %d of table CONTAMINANT_TRANSPORT holds "
                                        "the number \"%s\" after its value \"%s\"; it takes one (a decimal comma, "
                                        "as in 0,30, is no decimal point: write 0.30).\n",
                                        mapping_table_place(path, mapping_table_card, lines_read(f)).c_str(),
                                        mapping_table_name(code).c_str(), c, extra.c_str(), token.c_str()));
          return false;
        }
        if (got != number_read::number || v < 0.0) {
          const std::string fault = got == number_read::none           ? std::string("missing")
                                    : got == number_read::not_a_number ? "\"" + token + "\", not a number"
                                                                       : "\"" + token + "\"; it is 0 or more";
          raise_own_message(format_text("Error: %s: %s of constituent %d of table CONTAMINANT_TRANSPORT is %s.\n",
                                        mapping_table_place(path, mapping_table_card, lines_read(f)).c_str(),
                                        mapping_table_name(code).c_str(), c, fault.c_str()));
          return false;
        }
        // The value is checked even when the caller gave no array for it; it is then dropped.
        if (target != nullptr) (*target)[c] = v;
      } else {
        say(format_text("Error in reading the %s of constituent #%d\n", what, c));
        pending = line;
        have_pending = true;
      }
      return true;
    };
    // The calls follow the order of the two lines in the file, and the second is not made after an
    // error in the first.
    if (!keyword_value(block_precip_conc, targets.precip_conc, "precip concentration") ||
        !keyword_value(block_partition, targets.partition, "partition coefficient")) {
      file_close(f);
      return 0;
    }

    const std::string& description = targets.descriptions[ci];
    say(format_text("  Checking %s%s", description.c_str(), check_label_dots(description).c_str()));
    // The pointer refers to an entry of list, which is not changed after the search for the block,
    // so it stays valid for this constituent.
    const index_map_entry* entry = find_index_map(list, map_name);
    if (entry == nullptr) {
      say("unable to match index map\n");
      all_matched = false;
    } else {
      targets.index_map_files[ci] = entry->file_name;
    }

    // Every constituent has its NUM_IDS line (0 leaves its values 0); without
    // it the rows would be read as the next constituent's lines.
    const bool have_count = next_line(line);
    if (!have_count || mapping_table_code(line) != block_num_ids) {
      // The line number is taken while the file is still open, because the message is built after
      // it is closed.
      const int at = lines_read(f);
      file_close(f);
      raise_own_message(format_text("Error: mapping table file %s (card %s), line %d: constituent %d (\"%s\") of table "
                                    "CONTAMINANT_TRANSPORT has no NUM_IDS line %s.\n",
                                    path.c_str(), mapping_table_card, at, c, description.c_str(),
                                    have_count ? ("where this line stands: \"" + line + "\"").c_str()
                                               : "(the file ends)"));
      return 0;
    }
    const int k = checked_keyword_count(line, block_num_ids, f, mapping_table_card);
    if (k < 0) {
      file_close(f);
      return 0;
    }
    // Without rows there is nothing to spread, so the index map is not opened and the tables keep
    // what they hold for this constituent.
    if (k == 0) continue;
    // The count comes from the file, so it is tested before read_block_rows allocates memory from
    // it.
    if (!input_count_fits(f.file, f.name, k, format_text("table rows (NUM_IDS of constituent %d)", c), 2)) {
      file_close(f);
      return 0;
    }
    const std::string table = format_text("%s (constituent %d)", mapping_table_name(block_contaminants).c_str(), c);
    mapping_table_rows table_rows;
    block_2d<int> id_grid;
    // The rows are read even when no index map matched, because the file must stand behind them
    // when the next constituent's line is read.
    if (!read_block_rows(f, k, contaminant_columns, table, table_rows, id_grid, expected_rows, expected_cols) ||
        !check_table_ranges(table_rows, table, contaminant_ranges)) {
      file_close(f);
      return 0;
    }
    if (entry == nullptr) continue;  // rows skipped; the failure is reported at the end

    // The table file stays open while the map is read, since the next constituent follows in it.
    // That is why the failing paths below have to close it.
    file_object map;
    if (!file_open(map, entry->file_name, "r")) {
      say("unable to open index map file.\n");
      file_close(f);
      raise_input_error(65, "", entry->file_name);
      return 0;
    }
    const int map_ok = read_table_index_map(map, entry->file_name, north, south, east, west, rows, cols, mask, id_grid,
                                            table_rows.largest_id, expected_rows, expected_cols, summary, quiet);
    // Closing the map before its result is tested covers success and failure alike.
    file_close(map);
    if (!map_ok || !check_listed_ids(id_grid, table_rows, entry->file_name, table)) {
      file_close(f);
      return 0;
    }
    std::vector<double> lookup;
    for (int j = 1; j <= contaminant_columns; ++j) {
      array_2d<double>* t = targets.tables[static_cast<std::size_t>(j - 1)];
      if (t == nullptr) continue;
      // Row c of table j - 1 receives column j. The span is one longer than the row length because
      // cells count from 1 and entry 0 is counted in it.
      spread_table_column(table_rows, j, id_grid,
                          std::span<double>((*t)[c], static_cast<std::size_t>(t->row_len()) + 1), lookup);
    }
    say("found and read index map\n");
  }
  file_close(f);
  if (!all_matched) {
    raise_input_error(69, "", path);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Rating curves
// ---------------------------------------------------------------------------

int read_rating_curve_table(const elevation_series_store& elevations, const std::string& path,
                            std::vector<rating_curve_record>& records,
                            std::span<const int> boundary_type, std::span<const double> table_id, int count) {
  if (count < 0) count = 0;
  // Each record starts at its default, and cells without a rating curve keep it. A negative count
  // has been raised to 0, so the size cannot wrap round when it is converted.
  if (!guarded_allocation("rating curves", [&] { records.assign(static_cast<std::size_t>(count) + 1, rating_curve_record{}); }))
    return 0;
  const auto need = static_cast<std::size_t>(count) + 1;
  // Both arrays are read up to index count, so they need one entry more than that number. The
  // check must come before the first loop over them.
  if (boundary_type.size() < need || table_id.size() < need) {
    raise_own_message(format_text("Error: the boundary arrays for the rating curves hold fewer than %d cells.\n",
                                  count));
    return 0;
  }
  bool any = false;
  for (int i = 1; i <= count; ++i) {
    const int type = boundary_type[static_cast<std::size_t>(i)];
    if (type == 6 || type == 7) any = true;
  }
  // The table file is opened only when a boundary cell of type 6 or 7 exists, so a run without one
  // needs no such file.
  if (!any) return 1;

  // The block is read once: its rows as (id, series name).
  file_object f;
  if (!file_open(f, path, "r")) {
    raise_input_error(64, "", path);
    return 0;
  }
  std::vector<std::pair<int, std::string>> rows;
  // A missing block gives 0 rows without an error at this point; the cells that ask for a curve
  // then simply find no row.
  const int k = find_plain_block(f, block_rating_curves) != 0 ? read_num_ids(f) : 0;
  if (k < 0) {
    file_close(f);
    return 0;
  }
  if (k > 0) {
    skip_to_table_rows(f);
    std::string line;
    for (int r = 1; r <= k; ++r) {
      if (read_input_line(line, f) == 0) {
        file_close(f);
        raise_input_error(70, "", path);
        return 0;
      }
      int id = 0;
      // The id is checked before the row is stored, so the search below meets only ids from 1 to
      // max_table_id.
      if (parse_table_id(line, id) == 0 || id < 1 || id > max_table_id) {
        file_close(f);
        raise_own_message(format_text("Error: row %d of table RATINGCURVES does not begin with an id of 1 to %d: "
                                      "\"%s\"\n",
                                      r, max_table_id, line.c_str()));
        return 0;
      }
      rows.emplace_back(id, table_row_word(line));
    }
  }
  file_close(f);

  int result = 1;
  for (int i = 1; i <= count; ++i) {
    const int type = boundary_type[static_cast<std::size_t>(i)];
    if (type != 6 && type != 7) continue;
    // The table id taken as an integer; one outside the table ids has no row.
    const double value = table_id[static_cast<std::size_t>(i)];
    // The range is tested on the double, which keeps the cast below defined and passes over a NaN.
    // The upper limit allows for truncation: 4.7 looks for id 4, and a value just above
    // max_table_id still means that id.
    if (!(value >= 1.0 && value < max_table_id + 1.0)) continue;
    const int wanted = static_cast<int>(value);
    const std::string* name = nullptr;
    // The loop does not stop at a match, so when an id is repeated the last row with it counts.
    // The pointer stays valid because rows no longer grows.
    for (const auto& row : rows)
      if (row.first == wanted) name = &row.second;
    if (name == nullptr) continue;
    const elevation_series* s = find_elevation_series(elevations, *name);
    if (s == nullptr) {
      // The loop goes on after an unknown series, so the other cells are still linked. With
      // several unknown names the last one is left in the error.
      global_error.file_kind = *name;
      global_error.code = 86;
      global_error.fatal = 1;
      result = 0;
      continue;
    }
    // The record holds a pointer to the series and not a copy, so the series must stay in place
    // for as long as the records are used.
    records[static_cast<std::size_t>(i)].series = s;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Layered-soil blocks
// ---------------------------------------------------------------------------

namespace {

// Any scheme other than richards_havercamp takes the block of richards_brooks; read_richards_table
// makes the same choice for columns.kind, and the two must agree.
int soil_block_code(int scheme) { return scheme == richards_havercamp ? block_richards_havercamp : block_richards_brooks; }

// Opens the mapping-table file at the block's keyword line and reads the
// block's soil-type index map into soiltype. 1 when the rows can be read
// next; 0 after an error; -1 when the index map does not open.
int open_soil_block(file_object& f, const std::string& path, int code, int missing_map_code, std::vector<int>& soiltype,
                    double& north, double& south, double& east, double& west, int& rows, int& cols,
                    std::span<int> mask, int expected_rows, int expected_cols, int quiet) {
  if (!file_open(f, path, "r")) {
    raise_input_error(64, "", path);
    return 0;
  }
  std::string map_file;
  // This leaves the file at the block while the map, a separate file, is read in between. On
  // success the caller must close it after reading the rows.
  if (find_mapping_block(f, code, map_file) == 0) {
    file_close(f);
    raise_input_error(66, mapping_table_name(code), path);
    return 0;
  }
  file_object map;
  if (!file_open(map, map_file, "r")) {
    file_close(f);
    // The error code comes from the caller, so each soil block reports a missing map under its own
    // number. The -1 lets a caller tell this case from the other failures.
    raise_input_error(missing_map_code, "", map_file);
    return -1;
  }
  read_grid_map(map, map_file, grid_map_index, north, south, east, west, rows, cols, mask, {}, {},
                std::span<int>(soiltype), expected_rows, expected_cols, quiet);
  file_close(map);
  // The result of the map reader is judged by the shared fatal flag alone, so a fatal error set
  // earlier also ends the reading here.
  if (global_error.fatal) {
    file_close(f);
    return 0;
  }
  return 1;
}

}  // namespace

// Finds only the name of the map, without opening it. The name is cleared first and stays empty
// when the table file does not open; that case returns 0 and raises no error here.
int richards_index_map_name(const std::string& path, int scheme, std::string& index_map_file) {
  index_map_file.clear();
  file_object f;
  if (!file_open(f, path, "r")) return 0;
  const int found = find_mapping_block(f, soil_block_code(scheme), index_map_file);
  file_close(f);
  return found;
}

int read_richards_table(const std::string& path, int scheme, std::vector<int>& soiltype, double& north,
                        double& south, double& east, double& west, int& rows, int& cols, std::span<int> mask,
                        int expected_rows, int expected_cols, int quiet, richards_soil_columns& columns,
                        std::vector<soil_type_record>& types) {
  file_object f;
  const int opened = open_soil_block(f, path, soil_block_code(scheme), 132, soiltype, north, south, east, west, rows,
                                     cols, mask, expected_rows, expected_cols, quiet);
  // A map that did not open, reported as -1, is turned into 0 here, unlike in
  // read_multi_layer_soil_table, which passes it on.
  if (opened != 1) return 0;
  columns.kind = scheme == richards_havercamp ? richards_havercamp : richards_brooks;
  columns.mapping_table_form = 1;
  // The columns keep a pointer to the caller's soil-type vector, so that vector must outlive their
  // use. It was filled from the index map above, before the soil rows are read.
  columns.soiltype = &soiltype;
  const int result = read_richards_soil_table(f, columns, types);
  file_close(f);
  return result;
}

int read_multi_layer_soil_table(const std::string& path, std::vector<int>& soiltype, double& north, double& south,
                                double& east, double& west, int& rows, int& cols, std::span<int> mask,
                                int expected_rows, int expected_cols, int quiet,
                                std::vector<soil_type_record>& types) {
  file_object f;
  const int opened = open_soil_block(f, path, block_multi_layer_soil, 136, soiltype, north, south, east, west, rows,
                                     cols, mask, expected_rows, expected_cols, quiet);
  // Both failure values are handed on unchanged, so the caller can still see that the index map
  // was what did not open.
  if (opened != 1) return opened;
  const int result = read_layered_soil_block(f, types);
  file_close(f);
  // The file is closed before this test, so a fatal error in the block does not leave it open.
  if (global_error.fatal) return 0;
  // The cells are counted from the mask: a grid of 3 rows and 4 columns with two positions outside
  // the watershed gives 10. That count tells check_cell_soil_types how many cells to compare with
  // the types just read.
  int active = 0;
  for (int r = 1; r <= expected_rows; ++r)
    for (int c = 1; c <= expected_cols; ++c)
      if (mask[mask_index(r, c, expected_cols)] != 0) ++active;
  // This check needs both the map and the rows, so it can only run at the end; types is already
  // filled when it fails.
  if (!check_cell_soil_types(soiltype, active, types, path)) return 0;
  return result;
}
