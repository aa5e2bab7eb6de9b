/*
 * Reads the watershed mask, numbers its active cells, records each cell's row, column and centre,
 * and later reads the elevation map and looks up the outlet's cell number. The mask has to be read
 * first: its nonzero entries are replaced by the numbers 1 to num_cells, and the per-cell map
 * readers and the outlet lookup work on that numbered mask. It carries a border, with rows 0 to
 * rows + 1 and columns 0 to cols + 1, reached through mask_index. The size check on the mask file
 * belongs before the read, as it peeks into the open file and puts the position back. Failures are
 * raised as errors, and global_error.fatal is tested after the mask and elevation reads.
 */
#include "input/watershed_mask.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <span>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/grid_partition.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "input/depressions.h"
#include "input/grid_map.h"

namespace {

// The grid-size lines are silenced by SUPER_QUIET and in objective runs
// other than run 0, not in toolbox runs.
void size_console(const model& m, const std::string& text) {
  if (m.super_quiet_on || parallel_run_info.run_id != 0) return;
  std::fputs(text.c_str(), stdout);
}

// The cell size of the project agrees with the mask header's in tenths of a
// metre after adding 1 mm and truncating. A size whose tenths lie beyond
// the int range, or that is not a number, agrees with nothing.
bool tenths(double size, int& value) {
  // A size of 29.9999 becomes 300.009 and then 300, the same as 30.0; without the added millimetre
  // it would truncate to 299. Since the rest is cut off, 30.06 also gives 300, while 30.1 gives
  // 301.
  const double t = (size + 0.001) * 10.0;
  // Written as a negated comparison so that NaN is turned away too; converting either kind of
  // value to int would be undefined.
  if (!(std::fabs(t) < static_cast<double>(INT_MAX))) return false;
  value = static_cast<int>(t);
  return true;
}

// `direction_line` is used as a format string and must hold exactly one floating-point conversion,
// which takes `size`. The error is raised even when the quiet settings suppress the printed lines.
bool grid_size_agrees(const model& m, double size, const char* direction_line) {
  int header_tenths = 0;
  int card_tenths = 0;
  if (tenths(size, header_tenths) && tenths(m.grid_size, card_tenths) && header_tenths == card_tenths) return true;
  size_console(m, format_text("\nThe grid size specified in the project file: %7.4f m differs from\n", m.grid_size));
  size_console(m, format_text(direction_line, size));
  size_console(m, "from the WATERSHED_MASK header.  Check your data to make sure they agree.\n");
  size_console(m, "WADRO terminating.\n\n");
  raise_4000();
  return false;
}

// Runs after the numbering, so the rows hold cell numbers, with 0 for inactive cells, rather than
// the values read from the mask file. The border is left out.
void write_mask_echo(const model& m) {
  file_object echo;
  if (!file_open(echo, "maskmap", "w")) {
    std::fputs("Error: unable to open mask map file for writing\n", stdout);
    raise_4000();
    return;
  }
  std::string text = format_text("north: %9.2lf\n", m.grid_north);
  text += format_text("south: %9.2lf\n", m.grid_south);
  text += format_text("east: %9.2lf\n", m.grid_east);
  text += format_text("west: %9.2lf\n", m.grid_west);
  text += format_text("rows: %5d\n", m.header_rows);
  text += format_text("cols: %5d\n", m.header_cols);
  std::fwrite(text.data(), 1, text.size(), echo.file);
  // Each entry as "%d ", a row at a time.
  std::string row;
  // A 32-bit int needs at most 11 characters with its sign, and the space makes 12, so the
  // conversion cannot run out of room.
  char number[16];
  for (int r = 1; r <= m.rows; ++r) {
    row.clear();
    for (int c = 1; c <= m.cols; ++c) {
      char* end = std::to_chars(number, number + sizeof number, m.mask[mask_index(r, c, m.cols)]).ptr;
      *end++ = ' ';
      // std::to_chars writes no terminating null, so the text is appended by its two end pointers.
      row.append(number, end);
    }
    row += '\n';
    std::fwrite(row.data(), 1, row.size(), echo.file);
  }
  file_close(echo);
}

}  // namespace

// Rows count southward from the north edge and columns eastward from the west edge. With north
// 100, west 0 and 10 m cells, row 1, column 1 has its centre at x = 5, y = 95.
void cell_centre(double north, double west, double dy, double dx, int r, int c, double& x, double& y) {
  x = west + (c - 0.5) * dx;
  y = north - (r - 0.5) * dy;
}

// The border rows and columns do not count as grid here, whereas mask_cell accepts them.
bool cell_in_grid(const model& m, int row, int col) {
  return row >= 1 && row <= m.rows && col >= 1 && col <= m.cols;
}

// Once the mask is numbered the result is the cell number, and 0 means inactive or outside the
// bordered grid.
int mask_cell(const model& m, int row, int col) {
  if (row < 0 || row > m.rows + 1 || col < 0 || col > m.cols + 1) return 0;
  const std::size_t k = mask_index(row, col, m.cols);
  // The size test lets this be called before the mask is filled; the answer is then 0.
  return k < m.mask.size() ? m.mask[k] : 0;
}

// The outcome of the read is not returned, so a caller has to look at global_error.fatal before
// using `target`.
void read_real_cell_map(model& m, file_object& f, const std::string& name, std::vector<double>& target) {
  read_grid_map(f, name, grid_map_real, m.grid_north, m.grid_south, m.grid_east, m.grid_west, m.header_rows,
                m.header_cols, std::span<int>(m.mask), std::span<double>(target), {}, {}, m.rows, m.cols,
                m.toolbox_run);
  file_close(f);
}

void read_index_cell_map(model& m, file_object& f, const std::string& name, std::vector<int>& target) {
  read_grid_map(f, name, grid_map_index, m.grid_north, m.grid_south, m.grid_east, m.grid_west, m.header_rows,
                m.header_cols, std::span<int>(m.mask), {}, {}, std::span<int>(target), m.rows, m.cols,
                m.toolbox_run);
  file_close(f);
}

// Here `grid` takes the argument place where the two readers above pass the mask, which is how the
// mask itself is read.
void read_int_grid_map(model& m, file_object& f, const std::string& name, std::vector<int>& grid) {
  read_grid_map(f, name, grid_map_mask, m.grid_north, m.grid_south, m.grid_east, m.grid_west, m.header_rows,
                m.header_cols, std::span<int>(grid), {}, {}, {}, m.rows, m.cols, m.toolbox_run);
  file_close(f);
}

// True means only that the normal read may go ahead; it is also returned for files this check
// cannot judge.
bool mask_file_fits_grid(model& m) {
  const std::string& name = m.watershed_mask_path;
  if (m.grid_rows <= 0 || m.grid_cols <= 0) {
    raise_own_message(format_text("\nError: the project gives a grid of %d ROWS and %d COLS; both must be above 0.  "
                                  "WADRO terminating.\n\n",
                                  m.grid_rows, m.grid_cols));
    return false;
  }
  file_object& f = m.watershed_mask_file;
  if (f.file == nullptr) return true;  // the reader reports it
  const long start = std::ftell(f.file);
  if (start < 0) return true;  // not a plain file: read as usual
  grid_header h;
  std::string missing;
  const int header_ok = read_grid_header(f, h, missing);
  const long values_at = std::ftell(f.file);
  long end = -1;
  // If the seek fails, `end` stays -1 and the length test below is skipped.
  if (std::fseek(f.file, 0, SEEK_END) == 0) end = std::ftell(f.file);
  // The position is restored before the header result is looked at, so the later read starts where
  // this check began.
  if (std::fseek(f.file, start, SEEK_SET) != 0) return true;
  if (header_ok != grid_header_read) return true;  // the reader names the fault
  const char* size_message = map_size_message(h.rows, h.cols, m.grid_rows, m.grid_cols);
  if (size_message[0] != '\0') {
    raise_own_message(format_text(size_message, name.c_str()));
    return false;
  }
  // Every cell takes at least one character and a separator.
  const long long cells = static_cast<long long>(h.rows) * h.cols;
  // The last value needs no separator, hence the minus 1: a grid of 3 by 4 needs at least 12 + 11
  // = 23 characters, and 22 are refused. The product is taken in long long because large
  // dimensions would overflow int.
  if (values_at >= 0 && end >= values_at && end - values_at < 2 * cells - 1) {
    raise_own_message(format_text("Unexpected end of file in file: %s\n", name.c_str()));
    return false;
  }
  return true;
}

void read_watershed_mask(model& m) {
  m.map_kind = grid_map_mask;
  announce(m, quiet_rule::reader,
           format_text("reading watershed mask from file: %s\n", m.watershed_mask_path.c_str()));
  read_int_grid_map(m, m.watershed_mask_file, m.watershed_mask_path, m.mask);
  if (global_error.fatal) return;

  // Both counts are divisors just below, so zero has to be refused first.
  if (m.header_rows <= 0 || m.header_cols <= 0) {
    size_console(m, format_text("\nThe WATERSHED_MASK header gives %d rows and %d columns; both must be above 0.\n",
                                m.header_rows, m.header_cols));
    size_console(m, "WADRO terminating.\n\n");
    raise_4000();
    return;
  }
  const double dy = (m.grid_north - m.grid_south) / m.header_rows;
  if (!grid_size_agrees(m, dy, "the north-south dimension of the raster grid cells %7.4f m as calculated\n")) return;
  const double dx = (m.grid_east - m.grid_west) / m.header_cols;
  if (!grid_size_agrees(m, dx, "the east-west dimension of the raster grid cells %7.4f m as calculated\n")) return;

  // Number the active cells row by row over the bordered grid.
  int count = 0;
  // Any nonzero entry counts as active, whatever its value. Rows 0 1 1 and 5 0 1 become 0 1 2 and
  // 3 0 4.
  for (int r = 0; r <= m.rows + 1; ++r) {
    for (int c = 0; c <= m.cols + 1; ++c) {
      int& entry = m.mask[mask_index(r, c, m.cols)];
      if (entry != 0) entry = ++count;
    }
  }
  m.num_cells = count;
  if (count == 0) {
    raise_own_message(format_text("\nThe watershed mask %s has no active cell.  WADRO terminating.\n\n",
                                  m.watershed_mask_path.c_str()));
    return;
  }

  m.cell_row.release();
  m.cell_col.release();
  m.cell_x.release();
  m.cell_y.release();
  allocation_batch batch;
  batch.add("cell_row", count, [&m, count] { m.cell_row.grow(count); });
  batch.add("cell_row", count, [&m, count] { m.cell_col.grow(count); });
  batch.add("cell_row", count, [&m, count] { m.cell_x.grow(count); });
  batch.add("cell_row", count, [&m, count] { m.cell_y.grow(count); });
  // The loop below writes entries 1 to `count` of all four arrays, so it must not run unless they
  // were all grown.
  if (!batch.run()) return;
  int k = 0;
  // This walk has to keep the order of the numbering above; only then does `k` equal the number
  // stored in the mask for the same cell.
  for (int r = 0; r <= m.rows + 1; ++r) {
    for (int c = 0; c <= m.cols + 1; ++c) {
      if (m.mask[mask_index(r, c, m.cols)] == 0) continue;
      ++k;
      m.cell_row.at(k) = r;
      m.cell_col.at(k) = c;
      cell_centre(m.grid_north, m.grid_west, dy, dx, r, c, m.cell_x.at(k), m.cell_y.at(k));
    }
  }

  write_mask_echo(m);
  announce(m, quiet_rule::reader, format_text("number of grid cells in watershed: %d\n", m.num_cells));
  // The area uses the project's cell size, not the header's, which need only agree in tenths of a
  // metre: 1000 cells of 30 m give 900000 square metres.
  m.watershed_area = m.grid_size * m.grid_size * m.num_cells;

  // The partition is built from the numbered mask, and only when the run has several processes.
  if (parallel_run_info.process_count > 1)
    build_grid_partition(m.mask, m.rows, m.cols, m.num_cells, parallel_run_info.process_index,
                         parallel_run_info.process_count, m.grid_partition);
}

void read_elevation_and_outlet(model& m) {
  m.map_kind = grid_map_real;
  announce(m, quiet_rule::reader, format_text("reading elevation map from file: %s\n", m.elevation_file.c_str()));
  read_real_cell_map(m, m.elevation_map_file, m.elevation_file, m.elev);
  if (global_error.fatal) return;

  m.outlet_cell = 0;
  // An outlet outside the header's rows and columns keeps cell number 0, as does one on an
  // inactive cell.
  if (m.outrow >= 1 && m.outrow <= m.header_rows && m.outcol >= 1 && m.outcol <= m.header_cols)
    m.outlet_cell = mask_cell(m, m.outrow, m.outcol);
  // With chan_explicit_on set, a missing outlet is accepted and the run goes on with outlet cell
  // 0.
  if (m.outlet_cell == 0 && m.chan_explicit_on == 0) {
    raise_own_message(
        "\nThe outlet row and column you specified in the project file are not\n"
        "inside the watershed mask.  Check the outlet row and column again, and\n"
        "make sure they are correctly specified in the project file using the\n"
        "OUTROW and OUTCOL project file cards.  WADRO terminating.\n\n");
    return;
  }
  announce(m, quiet_rule::reader,
           format_text("outlet is in grid cell: %d (row %d, column %d)\n", m.outlet_cell, m.outrow, m.outcol));
  // Comes last, when both the elevations and the outlet's cell number are in the model.
  check_outlet_cell(m);
}
