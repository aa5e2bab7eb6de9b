// The saturated groundwater model's inputs: the boundary type of every
// cell, static flux cells and wells, the aquifer's hydraulic conductivity
// and porosity, and the list of well cells whose level is written.

#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/input_counts.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "input/grid_readers.h"
#include "input/mapping_table.h"
#include "input/soil_params.h"
#include "input/table_blocks.h"
#include "input/value_ranges.h"
#include "input/watershed_mask.h"
#include "output/xy_boundary_cells.h"
#include "overland/well_list.h"

namespace {

// The aquifer's hydraulic conductivity, cm/h as read, lies above 0 and at
// most this (1e6 cm/h, 2.8 m/s: beyond the coarsest gravel).
constexpr double max_gw_hycond = 1.0e6;
bool read_boundary_types(model& m) {
  if (m.gwbound.size() < static_cast<std::size_t>(m.num_cells) + 1 &&
      !alloc_1d_int(m.gwbound, m.num_cells, "gwbound"))
    return false;
  if (mapping_block_present(m, block_groundwater_boundary) && m.gw_boundfile.empty()) {
    write_console(m, quiet_rule::reader, "reading the groundwater boundary file from the mapping table\n");
    write_summary(m, "reading groundwater boundary file from the mapping table\n");
    if (!read_model_mapping_table(m, block_groundwater_boundary, {&m.gw_porosity})) return false;
    for (int c = 1; c <= m.num_cells; ++c) {
      const double v = m.gw_porosity[static_cast<std::size_t>(c)];
      if (!(std::fabs(v) < 1e9)) {
        raise_own_message(
            format_text("Error: the groundwater boundary type %g of cell %d is not a whole number.\n", v, c));
        return false;
      }
      m.gwbound[static_cast<std::size_t>(c)] = static_cast<int>(v);
    }
    return true;
  }
  write_console(m, quiet_rule::reader, format_text("reading the groundwater boundary file: %s\n", m.gw_boundfile.c_str()));
  write_summary(m, format_text("reading groundwater boundary file: %s\n", m.gw_boundfile.c_str()));
  if (m.gw_boundary_file.file == nullptr) {
    raise_input_error(4, "groundwater boundary", m.gw_boundfile);
    return false;
  }
  read_grid_map(m.gw_boundary_file, m.gw_boundfile, grid_map_index, m.grid_north, m.grid_south, m.grid_east,
                m.grid_west, m.header_rows, m.header_cols, std::span<int>(m.mask), {}, {},
                std::span<int>(m.gwbound), m.rows, m.cols, m.toolbox_run);
  file_close_checked(m.gw_boundary_file);
  return !global_error.fatal;
}

bool read_wells(model& m) {
  m.wells_from_table = 1;
  announce(m, quiet_rule::reader, "reading well map from the master table file\n");
  block_2d<int> id_grid;
  const int ok = read_well_table(m.series, 0 /* QERN grids are not read */, m.mapping_table, m.grid_north, m.grid_south, m.grid_east,
                                 m.grid_west, m.header_rows, m.header_cols, std::span<const int>(m.mask), m.rows,
                                 m.cols, m.summary_file, m.toolbox_run, m.well_table, id_grid);
  if (ok != 1 || global_error.fatal) return false;
  build_well_list(m, id_grid);
  return !global_error.fatal;
}

// A token as a message shows it: at most 40 characters, anything but a
// printable character shown as '?'.
std::string shown_token(const std::string& token) {
  constexpr std::size_t longest = 40;
  std::string out;
  for (std::size_t i = 0; i < token.size() && i < longest; ++i) {
    const unsigned char ch = static_cast<unsigned char>(token[i]);
    out += (ch >= 0x20 && ch < 0x7f) ? static_cast<char>(ch) : '?';
  }
  if (token.size() > longest) out += "...";
  return out;
}

// The numbers of a plain list file (the static flux table, the well
// location list), laid over its lines as the user likes, each with the line
// it came from.
class gw_list_tokens {
 public:
  explicit gw_list_tokens(file_object& f) : f_(f) {}
  number_read next_int(int& v) {
    return next([&](std::string& l, std::string* t) { return next_whole_int(l, v, t); });
  }
  number_read next_double(double& v) {
    return next([&](std::string& l, std::string* t) { return next_finite_double(l, v, t); });
  }
  // Whether any token is left (the line it is on becomes the current one).
  bool more() {
    std::string copy;
    for (;;) {
      copy = line_;
      std::string token;
      if (next_token(copy, token) == 1 && !token.empty()) return true;
      if (read_whole_input_line(line_, f_) != 1) return false;
      ++line_no_;
    }
  }
  int line() const { return line_no_; }
  std::string token() const { return shown_token(token_); }
  // Characters read from the file and not used yet (the rest of the
  // current line), which a count's check of the file's size must count.
  long long pending() const { return static_cast<long long>(line_.size()); }
  // The rest of the current line and then of the file holds no number: the
  // values the file announced were all it gives. False with the token (and
  // its line current) at a number after them, which a decimal comma ("5,5"
  // is two numbers) leaves; a line that goes on with a word is a note to its
  // end.
  bool no_number_left(std::string& token) {
    while (more()) {
      if (number_after_values(line_, token)) return false;
      line_.clear();
    }
    return true;
  }
  // What the last token is, when a whole number was wanted and it is none:
  // "not a whole number", or too large a one.
  std::string not_whole() const {
    if (whole_digits()) return "a whole number too large to take (beyond 2147483647 in size)";
    return "not a whole number";
  }

 private:
  template <class Read>
  number_read next(Read read) {
    for (;;) {
      const number_read r = read(line_, &token_);
      if (r != number_read::none) return r;
      if (read_whole_input_line(line_, f_) != 1) return number_read::none;
      ++line_no_;
    }
  }
  bool whole_digits() const {
    std::size_t i = !token_.empty() && (token_[0] == '-' || token_[0] == '+') ? 1 : 0;
    if (i >= token_.size()) return false;
    for (; i < token_.size(); ++i)
      if (token_[i] < '0' || token_[i] > '9') return false;
    return true;
  }
  file_object& f_;
  std::string line_;
  std::string token_;
  int line_no_ = 0;
};

// A file named by a card that is a directory or not a regular file: refused
// naming it (the open of a directory succeeds and reads as an empty file).
bool gw_regular_file(const file_object& f, const std::string& what) {
  const std::string why = not_a_regular_file(f.name);
  if (why.empty()) return true;
  raise_own_message(format_text("Error: the %s is %s.\n", what.c_str(), why.c_str()));
  return false;
}

// A static flux or well rate beyond this, as metres of water over the cell
// a second, is no rate an aquifer can give or take.
constexpr double max_gw_cell_rate = 1.0;  // m/s

// The static flux table: N rows of grid row, grid column and a flux in
// cubic metres per day, stored in m/s over the cell. Each row names its own
// cell of the watershed; nothing follows the N rows.
bool read_static_fluxes(model& m) {
  file_object f;
  const std::string& path = m.gw_fluxboundtable;
  if (!file_open(f, path, "r")) {
    raise_own_message(format_text("Can't open static flux table file: %s\n", path.c_str()));
    return false;
  }
  const std::string file = format_text("static flux table %s (card GW_FLUXBOUNDTABLE)", path.c_str());
  auto bad = [&](const std::string& text) {
    file_close_checked(f);
    raise_own_message(text);
    return false;
  };
  if (!gw_regular_file(f, file)) {
    file_close_checked(f);
    return false;
  }
  gw_list_tokens in(f);
  const int n_cells = m.num_cells;
  int n = 0;
  const number_read got = in.next_int(n);
  if (got == number_read::none)
    return bad(format_text("Error: the %s is empty; it does not begin with its number of rows.\n", file.c_str()));
  if (got != number_read::number)
    return bad(format_text("Error: %s, line %d: the number of rows is \"%s\", %s; the table does not begin with its "
                           "number of rows.\n",
                           file.c_str(), in.line(), in.token().c_str(), in.not_whole().c_str()));
  if (n < 0 || n > n_cells)
    return bad(format_text("Error: %s, line %d: the number of rows is %d; it must lie between 0 and the %d cells of "
                           "the watershed (each row names a cell of its own).\n",
                           file.c_str(), in.line(), n, n_cells));
  m.gw_static_cells = n;
  const double area = m.grid_size * m.grid_size;
  const double largest_flux = max_gw_cell_rate * 86400.0 * area;  // m3/day
  std::vector<int> row_of_cell(static_cast<std::size_t>(n_cells) + 1, 0);
  for (int k = 1; k <= n; ++k) {
    int row = 0;
    int col = 0;
    double flux = 0.0;
    const char* names[3] = {"grid row", "grid column", "flux"};
    for (int v = 0; v < 3; ++v) {
      const number_read r = v == 2 ? in.next_double(flux) : in.next_int(v == 0 ? row : col);
      if (r == number_read::none)
        return bad(format_text("Error: the %s ends after %d of its %d rows.\n", file.c_str(), k - 1, n));
      if (r != number_read::number)
        return bad(format_text("Error: %s, line %d: the %s of row %d is \"%s\", %s.\n", file.c_str(), in.line(),
                               names[v], k, in.token().c_str(),
                               v == 2 ? "not a finite number" : in.not_whole().c_str()));
    }
    const int cell = cell_in_grid(m, row, col) ? mask_cell(m, row, col) : 0;
    if (cell <= 0)
      return bad(format_text("Error: %s, line %d: row %d names the grid cell at row %d, column %d, which is not a cell "
                             "of the watershed.\n",
                             file.c_str(), in.line(), k, row, col));
    const int type = m.gwbound[static_cast<std::size_t>(cell)];
    if (type == 2 || type == 5)
      return bad(format_text("Error: %s, line %d: row %d names the grid cell at row %d, column %d, of groundwater "
                             "boundary type %d (%s), whose head the aquifer holds: the flux would not reach it.\n",
                             file.c_str(), in.line(), k, row, col, type, type == 2 ? "fixed head" : "excluded"));
    int& first = row_of_cell[static_cast<std::size_t>(cell)];
    if (first != 0)
      return bad(format_text("Error: %s, line %d: row %d names the grid cell at row %d, column %d again (row %d named "
                             "it); a cell has one static flux.\n",
                             file.c_str(), in.line(), k, row, col, first));
    first = k;
    if (!(std::fabs(flux) <= largest_flux))
      return bad(format_text("Error: %s, line %d: the flux of row %d is %g m3/day; a static flux lies within +-%g "
                             "m3/day (%g m of water a second over the %g m cell).\n",
                             file.c_str(), in.line(), k, flux, largest_flux, max_gw_cell_rate, m.grid_size));
    m.gw_static_flux[static_cast<std::size_t>(cell)] = flux / 86400.0 / area;
  }
  if (std::string extra; !in.no_number_left(extra))
    return bad(format_text("Error: %s, line %d: the number \"%s\" follows the %d rows the table announces %s.\n",
                           file.c_str(), in.line(), shown_token(extra).c_str(), n, decimal_comma_hint().c_str()));
  if (m.gw_well_cells > 0)
    announce(m, quiet_rule::reader,
             "You can't have a dynamic wells in the groundwater boundary map. You must use the\nWELL_TABLE table in "
             "the mapping table file\n");
  file_close_checked(f);
  return true;
}

// The cells whose well level is written: W, then W pairs of row and column,
// each a cell of the watershed listed once.
bool read_well_levels(model& m) {
  file_object& f = m.well_location_file;
  if (f.file == nullptr) {
    raise_input_error(4, "well location", m.out_well_location);
    return false;
  }
  const std::string file =
      format_text("well location list %s (card OUT_WELL_LOCATION)", m.out_well_location.c_str());
  if (!gw_regular_file(f, file)) return false;
  gw_list_tokens in(f);
  int w = 0;
  const number_read got = in.next_int(w);
  if (got != number_read::number || w < 0) {
    if (got == number_read::none)
      raise_own_message(
          format_text("Error: the %s is empty; it does not begin with its number of wells.\n", file.c_str()));
    else if (got == number_read::not_a_number)
      raise_own_message(format_text("Error: %s, line %d: the number of wells is \"%s\", %s.\n", file.c_str(),
                                    in.line(), in.token().c_str(), in.not_whole().c_str()));
    else
      raise_own_message(format_text("Error: the well location list %s does not begin with its number of wells.\n",
                                    m.out_well_location.c_str()));
    return false;
  }
  if (!input_count_fits(f.file, m.out_well_location, w, "wells", 4, max_input_count, in.pending())) return false;
  if (w > m.num_cells) {
    raise_own_message(format_text("Error: %s, line %d: the number of wells is %d, more than the %d cells of the "
                                  "watershed (each well is a cell of its own).\n",
                                  file.c_str(), in.line(), w, m.num_cells));
    return false;
  }
  if (!alloc_1d_int(m.well_row, w, "well_row") || !alloc_1d_int(m.well_column, w, "well_column")) return false;
  if (w == 0) {
    m.well_row.assign(1, 0);
    m.well_column.assign(1, 0);
  }
  m.gw_well_count = w;
  std::vector<int> well_of_cell(static_cast<std::size_t>(m.num_cells) + 1, 0);
  for (int k = 1; k <= w; ++k) {
    // The numbers run on over blanks and line ends as the user likes ("2 3 4
    // 5 6", "2 3" then "4 5 6", "1 5 6"), as the overland location lists
    // take them.
    int rc[2] = {0, 0};
    for (int v = 0; v < 2; ++v) {
      const number_read r = in.next_int(rc[v]);
      if (r == number_read::none) {
        raise_own_message(format_text("Error: the well location list %s ends after %d of its %d wells.\n",
                                      m.out_well_location.c_str(), k - 1, w));
        return false;
      }
      if (r != number_read::number) {
        raise_own_message(format_text("Error: %s, line %d: the %s of well %d is \"%s\", %s.\n", file.c_str(),
                                      in.line(), v == 0 ? "row" : "column", k, in.token().c_str(),
                                      in.not_whole().c_str()));
        return false;
      }
    }
    const int row = rc[0];
    const int col = rc[1];
    if (!cell_in_grid(m, row, col)) {
      raise_own_message(
          format_text("Error: well %d of the well location list %s, row %d column %d, lies outside the grid of %d "
                      "rows and %d columns.\n",
                      k, m.out_well_location.c_str(), row, col, m.rows, m.cols));
      return false;
    }
    const int cell = mask_cell(m, row, col);
    if (cell <= 0) {
      raise_own_message(format_text("Error: %s, line %d: well %d, row %d column %d, lies outside the watershed; its "
                                    "level would be written as 0.\n",
                                    file.c_str(), in.line(), k, row, col));
      return false;
    }
    int& first = well_of_cell[static_cast<std::size_t>(cell)];
    if (first != 0) {
      raise_own_message(format_text("Error: %s, line %d: well %d, row %d column %d, is the cell of well %d again.\n",
                                    file.c_str(), in.line(), k, row, col, first));
      return false;
    }
    first = k;
    m.well_row[static_cast<std::size_t>(k)] = row;
    m.well_column[static_cast<std::size_t>(k)] = col;
  }
  if (std::string extra; !in.no_number_left(extra)) {
    raise_own_message(format_text("Error: %s, line %d: the number \"%s\" follows the %d wells the list announces "
                                  "%s.\n",
                                  file.c_str(), in.line(), shown_token(extra).c_str(), w,
                                  decimal_comma_hint().c_str()));
    return false;
  }
  return true;
}

// Where an aquifer value came from, for the messages.
std::string gw_map_source(const std::string& path, const char* card) {
  return format_text("map %s (card %s)", path.c_str(), card);
}
std::string gw_table_source(const model& m) {
  return format_text("table GROUNDWATER of the mapping table %s", m.mapping_table.c_str());
}

// A value as read, for a message (never inf or nan).
std::string gw_value_text(double v) {
  return std::isfinite(v) ? format_text("%.12g", v) : std::string("not a finite number");
}

// Every cell's value lies above 0 (at 0 too in an excluded cell, type 5,
// which the aquifer does not solve) and below `hi` (or at it, with
// hi_included); otherwise "Error: <what> of grid cell <c> (row r, column c)
// in <source> is <value>; <rule>." and code 4000.
bool aquifer_values_in_range(const model& m, const std::vector<double>& values, const char* what,
                             const std::string& source, double hi, bool hi_included, const std::string& rule) {
  for (int c = 1; c <= m.num_cells && static_cast<std::size_t>(c) < values.size(); ++c) {
    const double v = values[static_cast<std::size_t>(c)];
    const bool excluded = m.gwbound.size() > static_cast<std::size_t>(c) && m.gwbound[static_cast<std::size_t>(c)] == 5;
    const bool low_ok = v > 0.0 || (excluded && v == 0.0);
    const bool high_ok = hi_included ? v <= hi : v < hi;
    if (std::isfinite(v) && low_ok && high_ok) continue;
    const int row = c <= m.cell_row.count() ? m.cell_row[c] : 0;
    const int col = c <= m.cell_col.count() ? m.cell_col[c] : 0;
    raise_own_message(format_text("Error: %s of grid cell %d (row %d, column %d) in %s is %s; %s.\n", what, c, row, col,
                                  source.c_str(), gw_value_text(v).c_str(), rule.c_str()));
    return false;
  }
  return true;
}

// The aquifer's initial water table and bottom, as the solver will take
// them: elevations of this earth and the water table at or above the
// bottom. A table above the ground (a map interpolated from wells, a ponded
// wetland) is taken: the start-up saturates such a cell, which exfiltrates,
// and the balances count the water above its ground whole.
bool water_table_usable(model& m) {
  if (!m.water_table_on) return true;
  const int n = m.num_cells;
  const std::size_t need = static_cast<std::size_t>(n) + 1;
  if (m.elevgw.size() < need || m.bottom_elev.size() < need) return true;
  const std::string table = gw_map_source(m.water_table, "WATER_TABLE");
  const std::string bottom = m.aquifer_bottom.empty() ? std::string("the aquifer bottom")
                                                      : gw_map_source(m.aquifer_bottom, "AQUIFER_BOTTOM");
  const std::string earth = format_text("an elevation lies between %g and %g m", -max_elevation_magnitude,
                                        max_elevation_magnitude);
  for (int c = 1; c <= n; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    const double h = m.elevgw[i];
    const double b = m.bottom_elev[i];
    const int row = c <= m.cell_row.count() ? m.cell_row[c] : 0;
    const int col = c <= m.cell_col.count() ? m.cell_col[c] : 0;
    const std::string cell = format_text("grid cell %d (row %d, column %d)", c, row, col);
    if (!(std::fabs(b) <= max_elevation_magnitude)) {
      raise_own_message(format_text("Error: the aquifer bottom of %s in %s is %s; %s.\n", cell.c_str(), bottom.c_str(),
                                    gw_value_text(b).c_str(), earth.c_str()));
      return false;
    }
    if (!(std::fabs(h) <= max_elevation_magnitude)) {
      raise_own_message(format_text("Error: the initial water table of %s in %s is %s; %s.\n", cell.c_str(),
                                    table.c_str(), gw_value_text(h).c_str(), earth.c_str()));
      return false;
    }
    if (h < b) {
      raise_own_message(format_text("Error: the initial water table of %s in %s is %s m, below the aquifer bottom "
                                    "(%s m, %s); the water table lies at or above the aquifer's bottom.\n",
                                    cell.c_str(), table.c_str(), gw_value_text(h).c_str(), gw_value_text(b).c_str(),
                                    bottom.c_str()));
      return false;
    }
  }
  return true;
}

}  // namespace

void read_groundwater_inputs(model& m) {
  if (m.gw_on != 1) return;
  const int n = m.num_cells;
  if (!ensure_cell_array(m, m.gw_porosity, "gw_porosity") || !ensure_cell_array(m, m.gw_hyd_cond, "gw_hyd_cond") ||
      !ensure_cell_array(m, m.gw_static_flux, "gw_static_flux") ||
      !ensure_cell_array(m, m.gw_hyd_cond_copy, "gw_hyd_cond_copy") ||
      !ensure_cell_array(m, m.gw_porosity_copy, "gw_porosity_copy") || !ensure_cell_array(m, m.gw_cell_dx, "gw_cell_dx") ||
      !ensure_cell_array(m, m.gw_cell_dy, "gw_cell_dy") ||
      !ensure_cell_array(m, m.gw_storage_coeff, "gw_storage_coeff"))
    return;

  // The initial water table and the aquifer bottom, read with the soil's
  // maps.
  if (!water_table_usable(m)) return;

  // 1. Boundary types.
  if (!read_boundary_types(m)) return;

  // 2. The XY-interpolated boundary cells of a nested run.
  xy_gw_weights(m);
  if (global_error.fatal) return;

  // 3. Wells from the mapping table, or static flux cells from their table.
  if (m.run_params.use_wells_on == 1) {
    if (!read_wells(m)) return;
  } else {
    m.gw_static_cells = 0;
    m.gw_well_cells = 0;
    for (int c = 1; c <= n; ++c) {
      const int type = m.gwbound[static_cast<std::size_t>(c)];
      if (type == 6) ++m.gw_static_cells;
      if (type == 3) ++m.gw_well_cells;
    }
    if ((m.gw_static_cells > 0 || m.gw_fluxboundtable_on == 1) && !read_static_fluxes(m)) return;
  }

  // 4. Hydraulic conductivity (cm/h as read).
  const bool gw_table = mapping_block_present(m, block_groundwater);
  bool gw_table_read = false;
  std::string hycond_source;  // empty: the card, checked as it is spread
  std::string porosity_source;
  bool porosity_of_soil = false;  // the Richards columns' THETAS, 1 at a saturated bottom node
  if (m.gw_hycond_map_on == 1) {
    hycond_source = gw_map_source(m.gw_hycond_map, "GW_HYCOND_MAP");
    write_console(m, quiet_rule::reader,
                  format_text("reading ground water hydraulic conductivity map from file: %s\n", m.gw_hycond_map.c_str()));
    write_summary(m, format_text("reading hyd. cond. map from file: %s\n", m.gw_hycond_map.c_str()));
    const bool ok = read_cell_map(m, m.gw_hycond_file, m.gw_hycond_map, "groundwater hycond", grid_map_real_second,
                                  m.gw_hyd_cond);
    file_close_checked(m.gw_hycond_file);
    if (!ok) return;
  } else if (gw_table) {
    write_console(m, quiet_rule::reader, "reading ground water hydraulic conductivity map from the master table file\n");
    write_summary(m, "reading hyd. cond. map from the master table file\n");
    if (!read_model_mapping_table(m, block_groundwater, {&m.gw_hyd_cond, &m.gw_porosity})) return;
    gw_table_read = true;
    hycond_source = gw_table_source(m);
  } else if (m.gw_unif_hycond_on) {
    const double k = m.gw_unif_hycond;
    if (!(k > 0.0 && k <= max_gw_hycond)) {
      raise_own_message(format_text("Error: GW_UNIF_HYCOND is %s; the aquifer's hydraulic conductivity (cm/h) must lie "
                                    "above 0 and at most %g.\n",
                                    gw_value_text(k).c_str(), max_gw_hycond));
      return;
    }
    for (int c = 1; c <= n; ++c) m.gw_hyd_cond[static_cast<std::size_t>(c)] = k;
  } else if (!m.KS.empty()) {
    hycond_source = "the Richards soil columns (KS at the water table)";
    for (int c = 1; c <= n; ++c)
      m.gw_hyd_cond[static_cast<std::size_t>(c)] = m.KS[c][m.numcells[static_cast<std::size_t>(c)]];
  } else {
    global_error.code = 126;
    return;
  }

  // 5. Porosity.
  if (m.gw_porosity_map_on == 1) {
    porosity_source = gw_map_source(m.gw_porosity_map, "GW_POROSITY_MAP");
    write_console(m, quiet_rule::reader,
                  format_text("reading ground water porosity map from file: %s\n", m.gw_porosity_map.c_str()));
    write_summary(m, format_text("reading hyd. cond. map from file: %s\n", m.gw_porosity_map.c_str()));
    const bool ok = read_cell_map(m, m.gw_porosity_file, m.gw_porosity_map, "groundwater porosity",
                                  grid_map_real_second, m.gw_porosity);
    file_close_checked(m.gw_porosity_file);
    if (!ok) return;
  } else if (gw_table) {
    write_console(m, quiet_rule::reader, "reading ground water porosity map from the master table file\n");
    write_summary(m, "reading porosity map from the master table file\n");
    porosity_source = gw_table_source(m);
    // With the conductivity from its own map the table has not been read
    // yet; its conductivity column is not used then.
    if (!gw_table_read) {
      std::vector<double> unused;
      if (!ensure_cell_array(m, unused, "gw_hyd_cond") ||
          !read_model_mapping_table(m, block_groundwater, {&unused, &m.gw_porosity}))
        return;
    }
  } else if (m.gw_unif_porosity_on) {
    const double p = m.gw_unif_porosity;
    if (!(p > 0.0 && p < 1.0)) {
      raise_own_message(format_text("Error: GW_UNIF_POROSITY is %s; a porosity must lie between 0 and 1 "
                                    "(exclusive).\n",
                                    gw_value_text(p).c_str()));
      return;
    }
    for (int c = 1; c <= n; ++c) m.gw_porosity[static_cast<std::size_t>(c)] = p;
  } else if (!m.THETAS.empty()) {
    porosity_source = "the Richards soil columns (THETAS at the water table)";
    porosity_of_soil = true;
    for (int c = 1; c <= n; ++c)
      m.gw_porosity[static_cast<std::size_t>(c)] = m.THETAS[c][m.numcells[static_cast<std::size_t>(c)]];
  } else {
    raise_own_message(
        "Error: the groundwater model has no porosity: give GW_POROSITY_MAP, GW_UNIF_POROSITY, the GROUNDWATER "
        "table or the Richards soil columns.\n");
    return;
  }

  // Values no aquifer cell can hold (the cards' values were checked above).
  if (!hycond_source.empty() &&
      !aquifer_values_in_range(m, m.gw_hyd_cond, "the aquifer's hydraulic conductivity", hycond_source, max_gw_hycond,
                               true,
                               format_text("a conductivity (cm/h) lies above 0 and at most %g (0 is allowed in an "
                                           "excluded cell, type 5)",
                                           max_gw_hycond)))
    return;
  if (!porosity_source.empty() &&
      !aquifer_values_in_range(m, m.gw_porosity, "the aquifer's porosity", porosity_source, 1.0, porosity_of_soil,
                               porosity_of_soil ? "a porosity lies above 0 and at most 1"
                                                : "a porosity lies between 0 and 1 (exclusive; 0 is allowed in an "
                                                  "excluded cell, type 5)"))
    return;

  // 6. Model units and working copies; the aquifer's storage coefficient
  // starts at its porosity.
  for (int c = 1; c <= n; ++c) {
    const std::size_t i = static_cast<std::size_t>(c);
    m.gw_hyd_cond[i] = m.gw_hyd_cond[i] / 100.0 / 3600.0;  // cm/h to m/s
    m.gw_hyd_cond_copy[i] = m.gw_hyd_cond[i];
    m.gw_cell_dx[i] = m.grid_size;
    m.gw_cell_dy[i] = m.grid_size;
    m.gw_porosity_copy[i] = m.gw_porosity[i];
    m.gw_storage_coeff[i] = m.gw_porosity[i];
  }

  // 7. The well cells whose level is written.
  if (m.gw_well_level_on) read_well_levels(m);
}
