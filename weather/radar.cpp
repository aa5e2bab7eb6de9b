/*
 * Turns text grids of rain rates into one rate per model cell. attach_radar_to_model copies the
 * model's geometry into a radar_grid, map_radar_cells then reads the header of a grid and works
 * out which grid value lies over each active cell, read_radar_grid refills the values from a grid
 * file, and apply_radar_rates hands them out through that map. The grid values are counted from 0,
 * row by row from the north, while cell_map and rain_rate are counted from 1.
 * check_radar_grid_files is a separate pass with a stricter reader of its own: it reads whole
 * files and compares their headers without touching a radar_grid.
 */
#include "weather/radar.h"

#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "run/model.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "weather/weather_messages.h"

namespace {

// Reads one header line: the word, then the value's text. A line that
// holds a second number after the value (a decimal comma, "10,5") gives
// none, and problem names the line and the extra token.
bool header_value(file_object& f, int& line_number, std::string& number, std::string& problem) {
  std::string line;
  std::string word;
  if (read_input_line(line, f) != 1) return false;
  ++line_number;
  // The word is read but not compared with any expected name, so the order of the header lines
  // alone decides what each value means. A missing or short line fails with problem left as it
  // was.
  if (next_token(line, word) != 1 || next_token(line, number) != 1) return false;
  std::string extra;
  if (number_after_values(line, extra)) {
    problem = format_text("Error: radar precip file %s, line %d: %s holds the number \"%s\" after its value \"%s\"; "
                          "it takes one %s.\n",
                          f.name.c_str(), line_number, word.c_str(), extra.c_str(), number.c_str(),
                          decimal_comma_hint().c_str());
    return false;
  }
  return true;
}

// The value of a header line that is no number whole ("0x64", "1.5x").
void not_a_header_number(const file_object& f, int line_number, const std::string& number, std::string& problem) {
  problem = format_text("Error: radar precip file %s, line %d: header value \"%s\" is not a number.\n",
                        f.name.c_str(), line_number, number.c_str());
}

// A count may be written as a whole real ("10.0").
bool header_int(file_object& f, int& line_number, int& value, std::string& problem) {
  std::string number;
  if (!header_value(f, line_number, number, problem)) return false;
  double v = 0.0;
  if (!whole_double(number, v)) {
    not_a_header_number(f, line_number, number, problem);
    return false;
  }
  // The range is tested before the cast, because converting a double outside the range of int is
  // undefined. NaN differs from its own floor and is refused here too. "10.0" gives 10, "10.5"
  // fails without a text in problem, and a negative count passes, so callers must test the sign.
  if (v != std::floor(v) || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool header_real(file_object& f, int& line_number, double& value, std::string& problem) {
  std::string number;
  if (!header_value(f, line_number, number, problem)) return false;
  if (whole_double(number, value)) return true;
  not_a_header_number(f, line_number, number, problem);
  return false;
}

// The text goes in as an argument, not as the format, so a percent sign inside it is printed as it
// stands.
void info_text(const std::string& text) { print_message("%s", text.c_str()); }

// The next word of the grid values (white space separates them); empty at
// the end of the file.
std::string next_grid_token(std::FILE* file) {
  std::string token;
  // c stays an int so that EOF remains distinct from every byte value. Line ends count as white
  // space, so a row of values may run over several lines for this reader. The one character read
  // after a token is white space and can be dropped.
  int c = std::getc(file);
  while (c != EOF && std::isspace(c)) c = std::getc(file);
  while (c != EOF && !std::isspace(c)) {
    token.push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  return token;
}

}  // namespace

// Returns 0, or -1 without printing anything; a caller that wants the reason finds it in
// header_problem when a header line was malformed. The values go into locals first, so a header
// refused by the checks leaves the previous geometry in place.
int radar_grid::read_radar_header(const std::string& path) {
  file_object f;
  if (!file_open(f, path, "r")) return -1;
  int cols = 0;
  int rows = 0;
  double xll = 0.0;
  double yll = 0.0;
  double size = 0.0;
  double missing = 0.0;
  int line = 0;
  header_problem.clear();
  // The order of these calls is the order of the lines in the file, and the first failure stops
  // the chain, so header_problem describes the first bad line.
  const bool ok = header_int(f, line, cols, header_problem) && header_int(f, line, rows, header_problem) &&
                  header_real(f, line, xll, header_problem) && header_real(f, line, yll, header_problem) &&
                  header_real(f, line, size, header_problem) && header_real(f, line, missing, header_problem);
  // The values take at least two characters each but the last: a header
  // that announces more than the file can hold is refused before the value
  // array is made for it.
  const long long left = ok ? bytes_left(f.file) : -1;
  file_close(f);
  if (ok && left >= 0 && cols > 0 && rows > 0 &&
      2.0L * static_cast<long double>(cols) * static_cast<long double>(rows) - 1.0L > static_cast<long double>(left)) {
    return -1;
  }
  // A grid must have cells, a positive cell size and a cell count that the
  // cell map can index.
  if (!ok || cols < 1 || rows < 1 || !(size > 0.0) ||
      static_cast<long long>(cols) * static_cast<long long>(rows) > INT_MAX) {
    return -1;
  }
  ncols = cols;
  nrows = rows;
  xllcorner = xll;
  yllcorner = yll;
  cellsize = size;
  nodata = missing;
  radar_west = xllcorner;
  // yllcorner is the lower edge of the grid, so the upper edge lies nrows cells above it: 10 rows
  // of 100 over a corner at 5000 give 6000.
  radar_north = nrows * cellsize + yllcorner;
  const std::size_t cells = static_cast<std::size_t>(ncols) * static_cast<std::size_t>(nrows);
  // An array that already has the right size is kept with its old contents; read_radar_grid
  // overwrites each entry when it succeeds.
  if (values.size() != cells) {
    if (!guarded_allocation("precip_data", [&] { values.assign(cells, 0.0); })) return -1;
  }
  return 0;
}

// Element i of rain_rate receives the grid value that cell_map[i] points to, in mm/h. The map must
// have been filled by map_radar_cells for a grid of the present size.
void radar_grid::apply_radar_rates(std::vector<double>& rain_rate) {
  const long long total = static_cast<long long>(nrows) * static_cast<long long>(ncols);
  int cells = num_cells;
  // Limits the loop to what both arrays hold beyond their unused element 0. The size is cast
  // before 1 is subtracted, so an empty array gives -1 and no pass through the loop, where
  // unsigned arithmetic would wrap round.
  if (cells > static_cast<int>(cell_map.size()) - 1) cells = static_cast<int>(cell_map.size()) - 1;
  if (cells > static_cast<int>(rain_rate.size()) - 1) cells = static_cast<int>(rain_rate.size()) - 1;
  double peak = 0.0;
  for (int i = 1; i <= cells; ++i) {
    const int index = cell_map[static_cast<std::size_t>(i)];
    if (index < 0 || index >= total || static_cast<std::size_t>(index) >= values.size()) {
      // A map entry outside the grid ends the copying: cells before it have their new rate, this
      // one and those after it keep what they had.
      weather_error_text(format_text("Error: cellnum=%d, totcells=%lld\n", index, total));
      raise_4000();
      break;
    }
    double value = values[static_cast<std::size_t>(index)];
    if (value < 0.0) value = 0.0;
    rain_rate[static_cast<std::size_t>(i)] = value;
    if (value > peak) peak = value;
  }
  info_text(format_text("Peak rainfall applied to watershed: %lf mm/hr\n", peak));
}

// Gives the 0-based row, counted from the north edge, and column, counted from the west edge, of
// the grid cell that holds the point. With the north edge at 6000 and cells of 100, y = 5850 gives
// floor(1.5) = row 1. A point north or west of the grid gets 0, but one to the south or east gets
// an index past the end, which the caller must test. The results stay doubles so that this test
// can come before any cast.
void ascii_grid_cell(const ascii_grid_header& h, double x, double y, double& row, double& col) {
  const double north = h.nrows * h.cellsize + h.yllcorner;
  const double west = h.xllcorner;
  row = north < y ? 0.0 : std::floor((north - y) / h.cellsize);
  col = west > x ? 0.0 : std::floor((x - west) / h.cellsize);
}

// Must run before map_radar_cells, which takes the model's size, corner and cell count from these
// fields. The map is only given its size here; its entries have no meaning until the mapping has
// run.
void attach_radar_to_model(radar_grid& radar, const model& m) {
  radar.model_cols = m.header_cols;
  radar.model_rows = m.header_rows;
  radar.model_west = m.grid_west;
  radar.model_north = m.grid_north;
  radar.model_cell_size = m.grid_size;
  radar.num_cells = m.num_cells;
  alloc_1d_int(radar.cell_map, m.num_cells, "wadro_to_precip");
}

// Walks the mask row by row from the north-west corner and gives each nonzero entry the next cell
// number. The rain_rate array used later must be numbered in that same order. An error return part
// way leaves the map filled only up to the cell before.
void map_radar_cells(const std::string& path, radar_grid& radar, const std::vector<int>& mask) {
  if (radar.read_radar_header(path) != 0) {
    weather_error_text(format_text("Error: unable to read radar header in file %s\n", path.c_str()) +
                       radar.header_problem);
    raise_4000();
    return;
  }
  if (radar.values.empty()) {
    weather_error_text("Error: precip data not allocated\n");
    raise_4000();
    return;
  }
  const int rows = radar.model_rows;
  const int cols = radar.model_cols;
  // The mask carries a border of one element on each side, so a row takes cols + 2 elements and
  // cell (j, k) sits at j * stride + k. With 4 columns the stride is 6 and cell (2, 3) is element
  // 15. The size test below keeps all these indexes in range.
  const std::size_t stride = static_cast<std::size_t>(cols) + 2;
  if (rows < 0 || cols < 0 || mask.size() < (static_cast<std::size_t>(rows) + 2) * stride) {
    weather_error_text("Error: the watershed mask does not match the grid of the radar cell map\n");
    raise_4000();
    return;
  }
  // Makes the map here if it is still too short for the cell count, since the loop writes up to
  // element num_cells.
  if (static_cast<int>(radar.cell_map.size()) < radar.num_cells + 1) {
    if (!alloc_1d_int(radar.cell_map, radar.num_cells, "wadro_to_precip")) return;
  }
  const double size = radar.model_cell_size;
  int cell = 0;
  for (int j = 1; j <= rows; ++j) {
    for (int k = 1; k <= cols; ++k) {
      if (mask[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(k)] == 0) continue;
      ++cell;
      if (cell > radar.num_cells) {
        weather_error_text("Error: the watershed mask holds more active cells than the model\n");
        raise_4000();
        return;
      }
      // x and y are the centre of the model cell. With the north edge at 1000 and cells of 10, row
      // 3 lies at 1000 - 5 - 20 = 975. The centre alone picks the radar cell; nothing is averaged
      // or interpolated.
      const double y = radar.model_north - size / 2.0 - (j - 1) * size;
      const double x = radar.model_west + size / 2.0 + (k - 1) * size;
      double row = 0.0;
      double col = 0.0;
      ascii_grid_cell(radar, x, y, row, col);
      // The negated comparisons also catch NaN, which fails every comparison. Only the south and
      // east sides can fail on distance, as ascii_grid_cell gives 0 beyond the other two.
      if (!(row <= radar.nrows - 1) || !(col <= radar.ncols - 1)) {
        // Limits the number before the cast, since a double too large for int cannot be converted;
        // NaN also ends up as INT_MAX.
        const int p_i = row < INT_MAX ? static_cast<int>(row) : INT_MAX;
        const int p_j = col < INT_MAX ? static_cast<int>(col) : INT_MAX;
        weather_error_text(format_text("Error!! p_I=%d, p_J=%d\n", p_i, p_j));
        global_error.code = 102;
        report_error(&global_error);
        return;
      }
      // Same layout as the values stored by read_radar_grid: column 3 of row 2 in a grid of 10
      // columns is 3 + 2 * 10 = 23. The product fits an int because read_radar_header refuses
      // grids of more than INT_MAX cells.
      radar.cell_map[static_cast<std::size_t>(cell)] = static_cast<int>(col) + static_cast<int>(row) * radar.ncols;
    }
  }
}

// Replaces radar.values with the rates of one file, in mm/h; radar_in_mm of 0 means the file gives
// inches per hour. Returns 0, or -1 after printing why. It raises no code itself, so the caller
// has to act on -1. Values read before a fault are already stored by then.
int read_radar_grid(const std::string& path, radar_grid& radar, int radar_in_mm) {
  file_object f;
  if (!file_open(f, path, "r")) {
    weather_error_text(format_text("Error: unable to open radar precip file %s\n", path.c_str()));
    return -1;
  }
  int cols = 0;
  int rows = 0;
  int line_number = 0;
  std::string problem;
  bool ok = header_int(f, line_number, cols, problem) && header_int(f, line_number, rows, problem);
  std::string line;
  // The corners, the cell size and the missing-value line are passed over. The geometry and marker
  // that read_radar_header stored stay in force.
  for (int i = 0; i < 4 && ok; ++i) ok = read_input_line(line, f) == 1;
  if (!ok) {
    weather_error_text(format_text("Error in reading radar precip file %s\n", path.c_str()) + problem);
    file_close(f);
    return -1;
  }
  // Every grid of an event must have the size of its first grid, on which
  // the cells were mapped.
  if (cols != radar.ncols || rows != radar.nrows ||
      radar.values.size() != static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)) {
    weather_error_text(format_text("Error: radar precip file %s has %d columns and %d rows,\n", path.c_str(), cols,
                                   rows) +
                       format_text(" but the first radar grid of the event has %d columns and %d rows.\n",
                                   radar.ncols, radar.nrows));
    file_close(f);
    return -1;
  }
  double peak = 0.0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      double value = 0.0;
      const std::string token = next_grid_token(f.file);
      if (!whole_token_double(token, value)) {
        weather_error_text(format_text("Error in reading radar precip file %s\n", path.c_str()));
        weather_error_text(token.empty()
                               ? format_text("Error: radar precip file %s ends before row %d, column %d of its %d "
                                             "rows x %d columns of values.\n",
                                             path.c_str(), r + 1, c + 1, rows, cols)
                               : format_text("Error: radar precip file %s holds \"%s\" at row %d, column %d: not a "
                                             "number.\n",
                                             path.c_str(), token.substr(0, 64).c_str(), r + 1, c + 1));
        file_close(f);
        return -1;
      }
      // Compared before the change of units, because the marker is written in the units of the
      // file. The tolerance takes in rounded spellings: with a marker of -9999, a value of
      // -9998.995 counts as missing and becomes no rain.
      if (std::fabs(value - radar.nodata) <= 0.01) value = 0.0;
      // Takes negative values and NaN to zero as well, so only positive rates go on to the
      // conversion.
      if (!(value > 0.0)) {
        value = 0.0;
      } else if (radar_in_mm == 0) {
        // 25.4 mm to the inch: 2 inches per hour become 50.8 mm/h.
        value *= 25.4;
        if (!std::isfinite(value)) {  // no rate in mm/h can hold it
          weather_error_text(format_text("Error in reading radar precip file %s\n", path.c_str()));
          file_close(f);
          return -1;
        }
      }
      // The cap applies to mm/h, after the conversion: 4 inches per hour are 101.6 and become 100.
      // The cell in this warning is counted from 0, while the error messages above count rows and
      // columns from 1.
      if (value > 100.0) {
        weather_error_text(format_text(
            "Warning: really big precip value (%lf) in cell (%d,%d) from radar rainfall.\n resetting value to 100.0\n",
            value, r, c));
        value = 100.0;
      }
      if (value > peak) peak = value;
      radar.values[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)] = value;
    }
  }
  file_close(f);
  info_text(format_text("Peak rainfall rate read: %lf mm/hr\n", peak));
  return 0;
}

namespace {

// A radar grid as the start-up check reads it: its header and, row by row,
// its values. Empty `fault` when the grid is whole; else the fault, naming
// the header line, or the row, column and value.
struct checked_grid {
  ascii_grid_header header;
  std::string fault;
};

// Used for the messages only, in the order in which the numbers are read; the words in the file
// are not compared with them.
const char* const header_words[] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "NODATA_value"};

// Stricter than read_radar_grid: each row must stand on a line of its own with exactly ncols
// values. It stops at the first fault and keeps none of the values. The caller opens and closes f.
checked_grid read_whole_radar_grid(file_object& f, const std::string& path) {
  checked_grid g;
  double numbers[6] = {};
  for (int k = 0; k < 6; ++k) {
    std::string line;
    std::string word;
    std::string number;
    const bool read = read_input_line(line, f) == 1 && next_token(line, word) == 1 && next_token(line, number) == 1;
    if (!read || !whole_token_double(number, numbers[k])) {
      g.fault = read ? format_text("radar precip file %s holds \"%s\" for its %s (header line %d): not a number.",
                                   path.c_str(), number.substr(0, 64).c_str(), header_words[k], k + 1)
                     : format_text("radar precip file %s has no readable %s (header line %d).", path.c_str(),
                                   header_words[k], k + 1);
      return g;
    }
  }
  ascii_grid_header& h = g.header;
  for (int k = 0; k < 2; ++k) {
    const double v = numbers[k];
    // NaN fails the floor comparison and infinity the upper limit, so both casts to int below are
    // in range.
    if (v != std::floor(v) || v < 1.0 || v > 1e6) {
      g.fault = format_text("radar precip file %s gives %s %g: not a whole number of cells from 1 to 1000000.",
                            path.c_str(), header_words[k], v);
      return g;
    }
  }
  h.ncols = static_cast<int>(numbers[0]);
  h.nrows = static_cast<int>(numbers[1]);
  h.xllcorner = numbers[2];
  h.yllcorner = numbers[3];
  h.cellsize = numbers[4];
  h.nodata = numbers[5];
  if (!(h.cellsize > 0.0)) {
    g.fault = format_text("radar precip file %s gives the cellsize %g: a grid needs cells of a positive size.",
                          path.c_str(), h.cellsize);
    return g;
  }
  int row = 0;
  std::string line;
  while (read_whole_input_line(line, f) == 1) {
    std::string token;
    int col = 0;
    // Blank lines are not counted as rows, so they may stand between rows or at the end of the
    // file.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;  // a blank line
    ++row;
    if (row > h.nrows) {
      g.fault = format_text("radar precip file %s holds more than the %d rows of values its header gives.",
                            path.c_str(), h.nrows);
      return g;
    }
    while (next_token(line, token) == 1) {
      ++col;
      // One value too many is enough to stop, and it is not parsed. With 10 columns, a line of 12
      // values leaves col at 11 and is reported as "more", while a line of 7 is reported with its
      // count.
      if (col > h.ncols) break;
      double value = 0.0;
      if (!whole_token_double(token, value)) {
        g.fault = format_text("radar precip file %s holds \"%s\" at row %d, column %d: not a number.", path.c_str(),
                              token.substr(0, 64).c_str(), row, col);
        return g;
      }
      // A rate given in inches per hour becomes mm per hour: one beyond the
      // range of a number then is no rate at all.
      if (!std::isfinite(value * 25.4)) {
        g.fault = format_text("radar precip file %s holds %s at row %d, column %d: not a rain rate.", path.c_str(),
                              token.substr(0, 64).c_str(), row, col);
        return g;
      }
    }
    if (col != h.ncols) {
      g.fault = format_text("radar precip file %s holds %s values on row %d, where its header gives %d columns.",
                            path.c_str(), col > h.ncols ? "more" : std::to_string(col).c_str(), row, h.ncols);
      return g;
    }
  }
  // Only too few rows can be left to find here, as a surplus row returns from inside the loop.
  if (row < h.nrows)
    g.fault = format_text("radar precip file %s ends after %d rows of values, where its header gives %d rows.",
                          path.c_str(), row, h.nrows);
  return g;
}

// Two georeferences are the same when they agree to a millionth of a cell.
bool same_place(const ascii_grid_header& a, const ascii_grid_header& b) {
  // The tolerance scales with the cells of a, the first grid of the event: cells of 1000 allow a
  // difference of 0.001.
  const double tolerance = 1e-6 * a.cellsize;
  return std::fabs(a.xllcorner - b.xllcorner) <= tolerance && std::fabs(a.yllcorner - b.yllcorner) <= tolerance &&
         std::fabs(a.cellsize - b.cellsize) <= tolerance;
}

}  // namespace

// Reads each grid file of one event from start to end and returns false at the first fault, after
// printing it and raising code 4000. The loop ends at the shorter of lines and names, so an event
// without grid files passes.
bool check_radar_grid_files(const std::vector<std::string>& names, int lines, int event,
                            const std::string& precip_file) {
  ascii_grid_header first;
  std::string first_name;
  for (int k = 0; k < lines && static_cast<std::size_t>(k) < names.size(); ++k) {
    const std::string& path = names[static_cast<std::size_t>(k)];
    const std::string where = format_text("radar precip file %s, named on data line %d of event %d of the "
                                          "precipitation file %s (card PRECIP_FILE),",
                                          path.c_str(), k + 1, event, precip_file.c_str());
    // Added to faults from read_whole_radar_grid, which knows the path but not where it was named;
    // the messages built in this function begin with `where` instead.
    const std::string named = format_text("  (The grid named on data line %d of event %d of the precipitation file "
                                          "%s, card PRECIP_FILE.)\n",
                                          k + 1, event, precip_file.c_str());
    std::error_code ec;
    file_object f;
    // Opening alone is not enough, because on some systems a directory can be opened for reading.
    // The overload with ec reports a failed query as false instead of throwing.
    if (!file_open(f, path, "r") || !std::filesystem::is_regular_file(f.name, ec)) {
      weather_error_text(format_text("\nError: %s cannot be opened as a file.\n", where.c_str()));
      raise_4000();
      return false;
    }
    const checked_grid g = read_whole_radar_grid(f, path);
    file_close(f);
    if (!g.fault.empty()) {
      weather_error_text("\nError: " + g.fault + "\n" + named);
      raise_4000();
      return false;
    }
    // Later grids are compared with the first one, not with the one before, so small differences
    // within the tolerance cannot add up over a long event.
    if (k == 0) {
      first = g.header;
      first_name = path;
    } else if (g.header.ncols != first.ncols || g.header.nrows != first.nrows) {
      weather_error_text(format_text("\nError: %s has %d columns and %d rows, but the first radar grid of the event "
                                     "has %d columns and %d rows.\n",
                                     where.c_str(), g.header.ncols, g.header.nrows, first.ncols, first.nrows));
      raise_4000();
      return false;
    } else if (!same_place(first, g.header)) {
      weather_error_text(format_text("\nError: %s lies at xllcorner %g, yllcorner %g with cells of %g, but the first "
                                     "radar grid of the event, %s, lies at xllcorner %g, yllcorner %g with cells of "
                                     "%g: every grid of an event must cover the same place.\n",
                                     where.c_str(), g.header.xllcorner, g.header.yllcorner, g.header.cellsize,
                                     first_name.c_str(), first.xllcorner, first.yllcorner, first.cellsize));
      raise_4000();
      return false;
    }
  }
  return true;
}
