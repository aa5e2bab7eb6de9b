/*
 * Writes rows of overland depth, groundwater head and channel flow at chosen points, each kind to
 * its own file. Opening reads the points from a list or takes them from the rim of a mask, gives
 * each up to four weighted cells and writes the headers. The stream output is set up after that,
 * because it needs the mask read there. Each row then reads the current solution through pointers
 * kept in the record, so those arrays must stay in place until xy_output_close. A fault while
 * opening leaves off the output concerned and adds a line to left_off.
 */
#include "output/xy_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/julian.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "input/watershed_mask.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

// Coordinate differences below this are no difference.
constexpr double same_place = 1e-5;
// Nearest distance a weight is taken at.
constexpr double min_distance = 1e-4;

// The error messages call print_console directly, so the quiet flag has no say over them.
void say(const xy_output& xy, const std::string& text) {
  if (!xy.quiet) print_console(text);
}

// Messages the Part sends to both streams.
void to_both(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  print_console(text);
}

void put(file_object& f, const std::string& text) {
  // A file that is not open is passed over without a message.
  if (f.file != nullptr) std::fwrite(text.data(), 1, text.size(), f.file);
}

double centre_distance(double x1, double y1, double x2, double y2) {
  const double dx = x1 - x2;
  const double dy = y1 - y2;
  // Both differences must be tiny for the distance to count as 0; the weight code then raises it
  // to min_distance.
  if (std::fabs(dx) < same_place && std::fabs(dy) < same_place) return 0.0;
  return std::sqrt(dx * dx + dy * dy);
}

// Row or column (1-based) of the cell holding a coordinate offset from the
// grid's north or west edge; out-of-range offsets give 0.
int cell_index(double offset, double cell_size) {
  // The negated test also turns away a NaN cell size, which a plain <= 0 would let through.
  if (!(cell_size > 0.0)) return 0;
  // With cells of 10, an offset of 25 gives 3, and 20 gives 3 as well, so a point on a shared edge
  // belongs to the cell further south or east. An offset of -1 gives 0.
  const double k = std::floor(offset / cell_size) + 1.0;
  // The upper limit keeps the conversion to int defined, and a NaN fails the test too.
  if (!(k >= 1.0 && k <= 2.0e9)) return 0;
  return static_cast<int>(k);
}

// Outside the grid and inactive both come back as 0, so callers may probe row 0 or a column past
// the last one without a check of their own.
int active_cell(const xy_output& xy, int row, int col) {
  if (xy.cell_map == nullptr || row < 1 || row > xy.rows || col < 1 || col > xy.cols) return 0;
  const std::size_t k = mask_index(row, col, xy.cols);
  return k < xy.cell_map->size() ? std::max(0, (*xy.cell_map)[k]) : 0;
}

// Whitespace- and comma-separated tokens of a text file, line by line.
class token_reader {
 public:
  explicit token_reader(file_object& f) : f_(f) {}
  // The rest of the current line is used up before another is read, so it makes no difference how
  // the values are spread over lines.
  bool next(std::string& token) {
    while (true) {
      if (next_token(line_, token)) return true;
      if (!read_whole_input_line(line_, f_)) return false;
    }
  }
  // True, with the token, when a number is left in the file.
  bool number_left(std::string& token) {
    while (true) {
      // The search starts in what the last call of next left on its line, so a surplus number on
      // the last point's own line is found too.
      if (number_after_values(line_, token)) return true;
      // A word: a note to the end of its line.
      if (!read_whole_input_line(line_, f_)) return false;
    }
  }

 private:
  // The reader borrows the file, which must stay open as long as the reader is used.
  file_object& f_;
  // The unread rest of the current line, shared by both methods; it starts empty, so the first
  // call reads a line.
  std::string line_;
};

// 1 a number, 0 end of file, -1 a token that is not a number.
int next_number(token_reader& in, double& value, std::string& token) {
  if (!in.next(token)) return 0;
  // On -1 the token is left for the caller to quote in its message.
  return whole_token_double(token, value) ? 1 : -1;
}

void leave_off(xy_output& xy, const std::string& what) { xy.left_off.push_back(what); }

bool open_output(xy_output& xy, file_object& f, const std::string& path, const char* what) {
  if (file_open(f, path, "w")) return true;
  print_console(format_text("Error: unable to open the %s output file %s\n", what, path.c_str()));
  // The console gets the fault at once, while this note is kept for xy_outputs_left_off_text.
  leave_off(xy, format_text("%s (file %s cannot be opened)", what, path.c_str()));
  return false;
}

// The date field of a row: the calendar minute of the Julian time.
std::string date_field(double julian) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double seconds = 0.0;
  // The added fraction of a day is 0.01 second. A time that rounding holds as 12:29:59.999 then
  // prints as minute 30 and not 29; the seconds are dropped.
  calendar_date(julian + 1.1574074074074074e-7, year, month, day, hour, minute, seconds);
  return format_text("%4d %02d %02d %02d %02d\t", year, month, day, hour, minute);
}

void print_value(std::string& text, const char* format, double v) {
  // A value that is not finite is written as 0, never as inf or nan.
  text += format_text(format, std::isfinite(v) ? v : 0.0);
}

}  // namespace

bool xy_inset_mask::set(int row, int col) const {
  // Outside the mask counts as not set, so a set cell in the first or last row or column has an
  // open side and belongs to the rim.
  if (row < 1 || row > header.rows || col < 1 || col > header.cols) return false;
  const std::size_t k = mask_index(row, col, header.cols);
  return k < flags.size() && flags[k] != 0;
}

void open_xy_outputs(model& m) {
  const xy_output_record& card = m.run_params.xy_output;
  if (!card.xybdyoutput_on) return;
  // Only process 0 opens files; on the others the file pointers stay null and write_xy_out_row
  // returns at once.
  if (parallel_run_info.process_index != 0) return;
  xy_output& xy = m.xy_outputs;
  xy.points_file = card.xybdyoutput_file;
  // Any choice other than 1, including the -1 of a card that was not given, means a points file.
  xy.mask_on = card.xybdyoutput_mask_on == 1 ? 1 : 0;
  xy.ovdep_path = card.xybdyoutput_ovdep;
  xy.gwhead_path = card.xybdyoutput_gwhead;
  xy.stflow_path = card.xybdyoutput_stflow;
  xy.quiet = console_silenced(m, quiet_rule::reader) ? 1 : 0;
  // A null pointer tells the opening step that the run has no heads, which differs from a missing
  // file name.
  const std::vector<double>* heads = m.gw_on && !m.elevgw.empty() ? &m.elevgw : nullptr;
  open_xy_output_files(xy, m.grid_north, m.grid_west, m.rows, m.cols, m.grid_size, m.mask, &m.ov_depth, heads);
  const block_2d<double>* qp = m.chan_explicit_on == 1 && !m.qp.empty() ? &m.qp : nullptr;
  // This must follow open_xy_output_files, which fills the inset mask that the stream crossings
  // are searched on.
  setup_xy_stream_output(xy, m.channel_input, qp);
}

void open_xy_output_files(xy_output& xy, double north, double west, int rows, int cols, double cell_size,
                          const std::vector<int>& cell_map, const std::vector<double>* depths,
                          const std::vector<double>* heads) {
  xy.north = north;
  xy.west = west;
  xy.rows = rows;
  xy.cols = cols;
  xy.cell_size = cell_size;
  // The address is kept and no copy is made, so the map must outlive the record's use in locating
  // points.
  xy.cell_map = &cell_map;
  const bool read = xy.mask_on ? read_xy_out_mask(xy, rows, cols) : read_xy_out_points(xy);
  if (!read) {
    // Points read before the fault are dropped, and since neither file is opened, no rows follow
    // for them.
    xy.points.clear();
    leave_off(xy, format_text("XY_OV_DEPTH and XY_GW_HEAD (the %s %s cannot be read)",
                              xy.mask_on ? "mask" : "points file", xy.points_file.c_str()));
    return;
  }
  if (depths != nullptr) {
    if (xy.ovdep_path.empty()) {
      to_both("Error: XY Overland Flow output file name is not valid\n");
      leave_off(xy, "XY_OV_DEPTH (no file name)");
    } else if (open_output(xy, xy.ov_file, xy.ovdep_path, "XY overland depth")) {
      // The pointer is set only once the file is open, and write_xy_out_row tests both before it
      // writes.
      xy.depths = depths;
    }
  }
  if (heads != nullptr) {
    if (xy.gwhead_path.empty()) {
      to_both("Error: XY Groundwater output file name is not valid\n");
      leave_off(xy, "XY_GW_HEAD (no file name)");
    } else if (open_output(xy, xy.gw_file, xy.gwhead_path, "XY groundwater head")) {
      xy.heads = heads;
    }
  } else if (!xy.gwhead_path.empty()) {
    leave_off(xy, "XY_GW_HEAD (the run simulates no groundwater)");
  }
  // Locating relies on the grid fields stored at the top of this function, and must come before
  // the first row, which uses the weights.
  xy_out_locate_points(xy);
  if (xy.ov_file.file != nullptr) write_xy_out_header(xy, xy.ov_file, "XY_OV_DEPTH");
  if (xy.gw_file.file != nullptr) write_xy_out_header(xy, xy.gw_file, "XY_GW_HEAD");
}

bool read_xy_out_points(xy_output& xy) {
  if (xy.points_file.empty()) {
    print_console("Error: filename for XY Output File not specified.\n");
    return false;
  }
  file_object f;
  if (!file_open(f, xy.points_file, "r")) {
    print_console(format_text("Error: unable to open the xy output file %s.\n", xy.points_file.c_str()));
    return false;
  }
  token_reader in(f);
  std::string token;
  // The count is read as a double so that 12.5 can be seen and refused and is not cut to 12.
  double count = 0.0;
  const int got = next_number(in, count, token);
  if (got == 0) {
    print_console(format_text("Error: the xy output file %s holds no number of points.\n", xy.points_file.c_str()));
    return false;
  }
  if (got < 0 || count != std::floor(count)) {
    print_console(format_text("Error: the number of points \"%s\" in the xy output file %s is not a whole number.\n",
                              token.c_str(), xy.points_file.c_str()));
    return false;
  }
  xy.points.clear();
  // A count of 0 or less skips the loop; the file is then accepted with no points unless a further
  // number follows.
  for (double k = 1.0; k <= count; k += 1.0) {
    double v[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < 3; ++i) {
      const int r = next_number(in, v[i], token);
      // If the file ends within a point, that point is dropped, the complete ones are kept and the
      // read still succeeds.
      if (r == 0) {
        print_console(
            "Warning!!! The number of points specified in the xy output file is more than the actual points in the "
            "file.\n");
        return true;
      }
      // The third value becomes an int below, so it must be whole and within 2e9 for the
      // conversion to be exact.
      const bool id_ok = i < 2 || (v[i] == std::floor(v[i]) && std::fabs(v[i]) <= 2.0e9);
      if (r < 0 || !id_ok) {
        print_console(format_text("Error: \"%s\" in point %.0f of the xy output file %s is not a %s.\n",
                                  token.c_str(), k, xy.points_file.c_str(), i < 2 ? "number" : "whole number"));
        return false;
      }
    }
    xy_out_point p;
    p.x = v[0];
    p.y = v[1];
    p.id = static_cast<int>(v[2]);
    xy.points.push_back(p);
  }
  // The points are counted: a decimal comma ("15,5" is two numbers) shifts
  // every later value and leaves a number over; words after them are a note.
  if (in.number_left(token)) {
    print_console(format_text("Error: the xy output file %s holds the number \"%s\" after its %.0f points %s.\n",
                              xy.points_file.c_str(), token.c_str(), count, decimal_comma_hint().c_str()));
    return false;
  }
  return true;
}

bool read_xy_out_mask(xy_output& xy, int rows, int cols) {
  file_object f;
  if (xy.points_file.empty() || !file_open(f, xy.points_file, "r")) {
    print_console("Error: unable to open the XY output mask file.\n");
    return false;
  }
  xy_inset_mask& mask = xy.inset;
  grid_header header;
  std::string missing;
  // The header is read twice: here into a local copy for checks with their own messages, then
  // again by read_grid_map into the mask.
  const int header_ok = read_grid_header(f, header, missing);
  if (header_ok == grid_header_gis_layout) {
    print_console(gis_layout_message(xy.points_file, "card XYBDYOUTPUT_MASK"));
    return false;
  }
  if (header_ok != grid_header_read) {
    print_console(format_text("Error: unable to read the %s value of the header of the XY output mask file %s.\n",
                              missing.c_str(), xy.points_file.c_str()));
    return false;
  }
  if (header.rows <= 0 || header.cols <= 0) {
    print_console(format_text("Error: the XY output mask file %s has %d rows and %d columns; a mask has at least one "
                              "of each.\n",
                              xy.points_file.c_str(), header.rows, header.cols));
    return false;
  }
  // The header pass has moved the file on, and read_grid_map needs it from the start.
  rewind_input(f);
  mask.flags.assign(mask_elements(rows, cols), 0);
  // A map the reader refuses leaves this output off, not the run.
  const error_record saved = global_error;
  // Clearing the record first lets a fault from this map be told from one that was already there.
  global_error.code = 0;
  global_error.fatal = 0;
  grid_header& h = mask.header;
  read_grid_map(f, xy.points_file, grid_map_mask, h.north, h.south, h.east, h.west, h.rows, h.cols,
                std::span<int>(mask.flags), {}, {}, {}, rows, cols, 1);
  // The outcome must be taken before the next line puts the saved record back and wipes it out.
  const bool refused = global_error.code != 0 || global_error.fatal != 0;
  global_error = saved;
  if (refused) {
    // Empty flags are how setup_xy_stream_output knows that there is no usable mask.
    mask.flags.clear();
    return false;
  }
  // The cell size comes from the north-south extent alone and serves for both directions: north
  // 1000, south 400 and 6 rows give 100.
  mask.cell_size = (h.north - h.south) / h.rows;
  xy.points.clear();
  int order = 0;
  for (int r = 1; r <= mask.header.rows; ++r) {
    for (int c = 1; c <= mask.header.cols; ++c) {
      if (!mask.set(r, c)) continue;
      // Every set cell is counted, inner ones too, so ids follow the place among all set cells and
      // can have gaps. A full 3 x 3 block gives points 1 to 4 and 6 to 9.
      ++order;
      // A cell is inner when its four side neighbours are set; diagonal ones do not count.
      if (mask.set(r - 1, c) && mask.set(r + 1, c) && mask.set(r, c - 1) && mask.set(r, c + 1)) continue;
      xy_out_point p;
      cell_centre(mask.header.north, mask.header.west, mask.cell_size, mask.cell_size, r, c, p.x, p.y);
      p.id = order;
      xy.points.push_back(p);
    }
  }
  return true;
}

int xy_nearest_active_cell(const xy_output& xy, double x, double y) {
  int best = 0;
  double best_d = 0.0;
  for (int r = 1; r <= xy.rows; ++r) {
    for (int c = 1; c <= xy.cols; ++c) {
      const int cell = active_cell(xy, r, c);
      if (cell == 0) continue;
      double cx = 0.0, cy = 0.0;
      cell_centre(xy.north, xy.west, xy.cell_size, xy.cell_size, r, c, cx, cy);
      const double d = centre_distance(x, y, cx, cy);
      // best == 0 doubles as "none found yet", and the strict comparison keeps the first cell in
      // row order on a tie. The result is 0 when the grid has no active cell.
      if (best == 0 || d < best_d) {
        best = cell;
        best_d = d;
      }
    }
  }
  return best;
}

void xy_out_locate_points(xy_output& xy) {
  const double g = xy.cell_size;
  for (xy_out_point& p : xy.points) {
    // Starting from 0 lets the points be located again without adding to old cells.
    p.num_cells = 0;
    double distances[xy_out_max_cells] = {0.0, 0.0, 0.0, 0.0};
    // Rows count southward, so the offset is measured down from the north edge.
    const double down = xy.north - p.y;
    const double right = p.x - xy.west;
    const int row = cell_index(down, g);
    const int col = cell_index(right, g);
    if (active_cell(xy, row, col) != 0) {
      // The 2 x 2 block of cells whose centres surround the point.
      const bool lower = down - (row - 1) * g >= 0.5 * g;
      const bool east = right - (col - 1) * g >= 0.5 * g;
      // With cells of 10, a point 27 down and 12 right lies in row 3, column 2. It is 7 into the
      // row, so rows 3 and 4 are taken, and 2 into the column, so columns 1 and 2.
      const int r0 = lower ? row : row - 1;
      const int c0 = east ? col : col - 1;
      for (int r = r0; r <= r0 + 1; ++r) {
        for (int c = c0; c <= c0 + 1; ++c) {
          const int cell = active_cell(xy, r, c);
          // Neighbours off the grid or inactive are skipped, while the point's own cell is always
          // in the block, so one to four cells remain.
          if (cell == 0) continue;
          double cx = 0.0, cy = 0.0;
          cell_centre(xy.north, xy.west, g, g, r, c, cx, cy);
          p.cells[p.num_cells] = cell;
          distances[p.num_cells] = centre_distance(p.x, p.y, cx, cy);
          ++p.num_cells;
        }
      }
    } else {
      to_both(format_text("Warning... an XY output point (x=%8.2lf, y=%8.2lf) is not located in an active cell. \n"
                          "    The result will be the value of the single nearest neighbor.\n",
                          p.x, p.y));
      int cell = xy_nearest_active_cell(xy, p.x, p.y);
      if (cell == 0) {
        print_console(
            "Error: unable to find nearest neighbor for out-of-bound x/y value. Something is really messed up with "
            "your input. Reverting to cell id 1.\n");
        cell = 1;
      }
      p.cells[0] = cell;
      p.num_cells = 1;
    }
    for (int k = 0; k < p.num_cells; ++k) {
      // A point on a cell centre has distance 0 and gets weight 1e8, against 0.01 for a neighbour
      // 10 away, so it practically takes its own cell's value.
      const double d = std::max(distances[k], min_distance);
      p.weights[k] = 1.0 / (d * d);
    }
    if (p.num_cells < 2) {
      // A lone cell passes its value on unchanged, whatever its distance.
      p.weights[0] = 1.0;
      p.weight_sum = 1.0;
    } else {
      p.weight_sum = 0.0;
      for (int k = 0; k < p.num_cells; ++k) p.weight_sum += p.weights[k];
    }
  }
}

void write_xy_out_header(xy_output& xy, file_object& f, const char* keyword) {
  std::string text = format_text("%s\n%d\nDATE       TIME \t", keyword, static_cast<int>(xy.points.size()));
  // The id columns follow the order of the points, and rows are written in that order too, so the
  // list must not change after this.
  for (const xy_out_point& p : xy.points) text += format_text("  %8d", p.id);
  text += "\n";
  put(f, text);
}

double xy_point_value(const xy_out_point& p, const std::vector<double>& values) {
  double sum = 0.0;
  for (int k = 0; k < p.num_cells && k < xy_out_max_cells; ++k) {
    const int cell = p.cells[k];
    if (cell >= 1 && static_cast<std::size_t>(cell) < values.size())
      sum += values[static_cast<std::size_t>(cell)] * p.weights[k];
  }
  // The sum stored by xy_out_locate_points is the divisor: values 1 and 3 at distances 5 and 10
  // have weights 0.04 and 0.01 and give 0.07 / 0.05 = 1.4. A point never located gives 0.
  return p.weight_sum > 0.0 ? sum / p.weight_sum : 0.0;
}

void write_xy_point_values(const std::vector<xy_out_point>& points, file_object& f,
                           const std::vector<double>& values) {
  std::string text;
  for (const xy_out_point& p : points) print_value(text, "  %8.3lf", xy_point_value(p, values));
  text += "\n";
  put(f, text);
}

void write_xy_out_row(xy_output& xy, double julian) {
  if (xy.ov_file.file == nullptr && xy.gw_file.file == nullptr && xy.st_file.file == nullptr) return;
  const std::string date = date_field(julian);
  if (xy.ov_file.file != nullptr && xy.depths != nullptr) {
    put(xy.ov_file, date);
    write_xy_point_values(xy.points, xy.ov_file, *xy.depths);
  }
  if (xy.gw_file.file != nullptr && xy.heads != nullptr) {
    put(xy.gw_file, date);
    write_xy_point_values(xy.points, xy.gw_file, *xy.heads);
  }
  if (xy.st_file.file != nullptr && xy.qp != nullptr) {
    std::string text = date;
    const block_2d<double>& qp = *xy.qp;
    for (const xy_stream_point& s : xy.stream_points) {
      // The flow block is indexed by node first and link second; a point outside it is written as
      // 0 so that the columns stay in line.
      const bool inside = s.node >= 1 && s.node <= qp.rows() && s.link >= 1 && s.link <= qp.cols();
      print_value(text, "   %12.4lf", inside ? qp[s.node][s.link] : 0.0);
    }
    text += "\n";
    put(xy.st_file, text);
  }
}

void xy_output_close(xy_output& xy) {
  for (file_object* f : {&xy.ov_file, &xy.gw_file, &xy.st_file}) {
    if (f->file == nullptr) continue;
    put(*f, "END_TS\n");
    file_close(*f);
  }
  // The borrowed pointers are dropped with the files, so nothing refers to the model's arrays
  // afterwards. left_off is kept, so its text can still be made after closing.
  xy.depths = nullptr;
  xy.heads = nullptr;
  xy.qp = nullptr;
  xy.points.clear();
  xy.stream_points.clear();
  xy.edges.clear();
  xy.inset.flags.clear();
}

std::vector<xy_segment> build_mask_edge_list(const xy_inset_mask& mask) {
  std::vector<xy_segment> edges;
  const double g = mask.cell_size;
  for (int r = 1; r <= mask.header.rows; ++r) {
    for (int c = 1; c <= mask.header.cols; ++c) {
      if (!mask.set(r, c)) continue;
      const double left = mask.header.west + (c - 1) * g;
      const double top = mask.header.north - (r - 1) * g;
      const double rgt = left + g;
      const double bottom = top - g;
      // A side is kept only where the neighbour is not set, so sides shared by two set cells drop
      // out and the outline remains. Two cells side by side give 6 edges and not 8.
      if (!mask.set(r - 1, c)) edges.push_back({left, top, rgt, top});
      if (!mask.set(r, c + 1)) edges.push_back({rgt, top, rgt, bottom});
      if (!mask.set(r + 1, c)) edges.push_back({left, bottom, rgt, bottom});
      if (!mask.set(r, c - 1)) edges.push_back({left, top, left, bottom});
    }
  }
  return edges;
}

bool segments_intersect(const xy_segment& a, const xy_segment& b) {
  const double ax = a.x2 - a.x1, ay = a.y2 - a.y1;
  const double bx = b.x2 - b.x1, by = b.y2 - b.y1;
  // The cross product of the two directions is the determinant for solving a.start + s * a =
  // b.start + t * b.
  const double denom = ax * by - ay * bx;
  // Parallel segments count as not crossing, even when they lie on each other.
  if (denom == 0.0) return false;
  const double ox = b.x1 - a.x1, oy = b.y1 - a.y1;
  const double s = (ox * by - oy * bx) / denom;  // along a
  const double t = (ox * ay - oy * ax) / denom;  // along b
  // The start of b is left out and its end is included, so a crossing exactly at a node shared by
  // two reaches counts for the reach that ends there. A level edge from (0,0) to (10,0) and a
  // reach from (5,-5) to (5,5) give s = t = 0.5.
  return s >= 0.0 && s <= 1.0 && t > 0.0 && t <= 1.0;
}

void setup_xy_stream_output(xy_output& xy, const std::string& channel_file, const block_2d<double>* qp) {
  // Without a file name the output was not asked for, so nothing is noted as left off.
  if (xy.stflow_path.empty()) return;
  if (qp == nullptr) {
    leave_off(xy, "XY_STREAM_HYDROGRAPHS (the run routes no explicit channels)");
    return;
  }
  if (!xy.mask_on || xy.inset.flags.empty()) {
    leave_off(xy, "XY_STREAM_HYDROGRAPHS (stream points come only from a readable inset mask)");
    return;
  }
  xy.edges = build_mask_edge_list(xy.inset);

  // Node coordinates of each link, from the channel input file.
  file_object cif;
  if (channel_file.empty() || !file_open(cif, channel_file, "r")) {
    print_console(
        "Error: unable to open the .cif file for reading for the stream boundary XY hydrograph ouput file\n");
    leave_off(xy, "XY_STREAM_HYDROGRAPHS (the channel input file cannot be read)");
    return;
  }
  // The ordered map brings the nodes of a link out by rising number, which the search for reaches
  // below depends on.
  std::map<int, std::map<int, std::pair<double, double>>> nodes;  // link -> node -> (x, y)
  int link = 0;
  int node = 0;
  std::string line;
  std::string word;
  // A value that is not a number of its kind leaves the stream points off,
  // naming the file, the line and the token.
  std::string token;
  std::string refused;
  // The first refusal ends the loop, and blank lines are counted too, so the number matches the
  // line in the file.
  for (int line_number = 1; refused.empty() && read_whole_input_line(line, cif); ++line_number) {
    if (!next_token(line, word)) continue;
    const std::string place = format_text("Error: channel file %s, line %d: ", channel_file.c_str(), line_number);
    if (word == "LINK") {
      // Without this reset, an X_Y line ahead of the new link's first NODE would be stored under
      // the old node number.
      node = 0;
      if (next_whole_int(line, link, &token) == number_read::not_a_number)
        refused = place + format_text("the link number is \"%s\", not a whole number", token.c_str());
    } else if (word == "NODE") {
      if (next_whole_int(line, node, &token) == number_read::not_a_number)
        refused = place + format_text("the node number is \"%s\", not a whole number", token.c_str());
    } else if (word == "X_Y" && link > 0 && node > 0) {
      // A node without both coordinates has no place on the outline.
      double x = 0.0, y = 0.0;
      const number_read got_x = next_finite_double(line, x, &token);
      // If x fails, y is not read and takes over x's outcome, so the token quoted below is the one
      // that failed.
      const number_read got_y = got_x == number_read::number ? next_finite_double(line, y, &token) : got_x;
      if (got_x == number_read::number && got_y == number_read::number) nodes[link][node] = {x, y};
      else if (got_x == number_read::not_a_number || got_y == number_read::not_a_number)
        refused = place + format_text("X_Y of node %d of link %d holds \"%s\", not a number", node, link, token.c_str());
    }
  }
  file_close_checked(cif);
  if (!refused.empty()) {
    print_console(refused + ".\n");
    leave_off(xy, "XY_STREAM_HYDROGRAPHS (the channel input file holds a value that is not a number)");
    return;
  }

  // The crossing pair with the highest node of each link.
  std::map<int, xy_stream_point> crossing;
  for (const auto& [l, coords] : nodes) {
    for (auto it = coords.begin(); it != coords.end(); ++it) {
      const auto next = std::next(it);
      // A reach joins consecutive node numbers only; a node without coordinates leaves a gap that
      // is not bridged.
      if (next == coords.end() || next->first - 1 != it->first) continue;
      const xy_segment reach{it->second.first, it->second.second, next->second.first, next->second.second};
      for (const xy_segment& e : xy.edges) {
        // Reaches whose bounding box lies clear of the edge are passed over cheaply; boxes that
        // just touch go on to the exact test.
        if (std::max(reach.x1, reach.x2) < std::min(e.x1, e.x2) || std::min(reach.x1, reach.x2) > std::max(e.x1, e.x2) ||
            std::max(reach.y1, reach.y2) < std::min(e.y1, e.y2) || std::min(reach.y1, reach.y2) > std::max(e.y1, e.y2))
          continue;
        // The edge goes first and the reach second, since the test treats the two ends of its
        // second segment differently.
        if (!segments_intersect(e, reach)) continue;
        const int n = it->first;
        auto found = crossing.find(l);
        // A link keeps one crossing: if reaches 4-5 and 9-10 both cross, node 9 is kept, with the
        // midpoint of its reach as the position.
        if (found == crossing.end() || found->second.node < n)
          crossing[l] = {0.5 * (reach.x1 + reach.x2), 0.5 * (reach.y1 + reach.y2), l, n};
        // One crossed edge is enough for this reach, as others would record the same node.
        break;
      }
    }
  }
  xy.stream_points.clear();
  for (const auto& [l, s] : crossing) {
    // The channel file and the network can disagree. One bad node leaves off the whole stream
    // output, before its file is opened.
    if (s.link < 1 || s.link > qp->cols() || s.node < 1 || s.node > qp->rows()) {
      print_console(format_text("Error: link %d, node %d of the channel input file %s is not a node of the channel "
                                "network; the stream boundary XY hydrograph output is left off.\n",
                                s.link, s.node, channel_file.c_str()));
      xy.stream_points.clear();
      leave_off(xy, "XY_STREAM_HYDROGRAPHS (a crossing node outside the channel network)");
      return;
    }
    xy.stream_points.push_back(s);
  }
  std::string text = format_text("WADRO identified %d stream link/nodes as crossing the inset mask boundary.\n",
                                 static_cast<int>(xy.stream_points.size()));
  for (const xy_stream_point& s : xy.stream_points) text += format_text("%d,%d\t", s.link, s.node);
  say(xy, text + "\n");

  // The file is opened after all checks, so a refused input does not create it. With no crossings
  // it still gets a header with a count of 0.
  if (!file_open(xy.st_file, xy.stflow_path, "w")) {
    print_console("Error: unable to open the stream boundary XY hydrograph ouput file\n");
    leave_off(xy, format_text("XY_STREAM_HYDROGRAPHS (file %s cannot be opened)", xy.stflow_path.c_str()));
    return;
  }
  // Set only with the file open, since a row is written when both are there.
  xy.qp = qp;
  std::string header = format_text("XY_STREAM_HYDROGRAPHS\n%d\nX                 \t",
                                   static_cast<int>(xy.stream_points.size()));
  // The x and y rows list the points in the order of the flow columns, so column positions tie
  // them together.
  for (const xy_stream_point& s : xy.stream_points) print_value(header, "   %12.3lf", s.x);
  header += "\nY                 \t";
  for (const xy_stream_point& s : xy.stream_points) print_value(header, "   %12.3lf", s.y);
  header += "\n";
  put(xy.st_file, header);
}

int locate_cell_number(const model& m, const std::vector<int>& loc_rows, const std::vector<int>& loc_cols,
                       std::vector<int>& cell_numbers, int index) {
  const auto k = static_cast<std::size_t>(index);
  // Index 0 is refused along with anything past the shortest of the three lists, and cell_numbers
  // is not touched.
  if (index < 1 || k >= loc_rows.size() || k >= loc_cols.size() || k >= cell_numbers.size()) return 0;
  const int row = loc_rows[k];
  const int col = loc_cols[k];
  // The grid test comes first, so mask_cell is asked only about a row and column inside the grid.
  const int cell = cell_in_grid(m, row, col) ? mask_cell(m, row, col) : 0;
  if (cell <= 0) return 0;
  cell_numbers[k] = cell;
  write_console(m, quiet_rule::reader, format_text("%d  %d   %d \n", row, col, cell));
  return cell;
}

std::string xy_outputs_left_off_text(const xy_output& xy) {
  std::string text;
  // One line is made for each note; the text is empty when nothing was left off.
  for (const std::string& what : xy.left_off) text += "XY boundary output left off: " + what + "\n";
  return text;
}
