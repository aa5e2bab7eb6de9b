// fill_dem: conditions an elevation grid for face-to-face overland flow.
//
//   fill_dem ELEVATION_IN ELEVATION_OUT [--mask MASK_IN] [--outlet ROW COL]
//            [--catchment MASK_OUT] [--rise METRES]
//
// Overland water crosses cell faces only, so a cell whose four face
// neighbours are higher holds water even when a diagonal neighbour is lower.
// A priority flood raises such cells, a small rise per cell, until every
// cell has a path across faces along which elevations strictly fall: to the
// outlet (with --mask and --outlet) or to the edge of the grid or of the
// cells with values. --catchment writes the cells whose flood path leads to
// the outlet as a mask. It reports the cells raised, their mean and largest
// rise and the volume filled, and warns when the fill is large.
//
// The grids have the program's layout: six header lines (north:, south:,
// east:, west:, rows:, cols:) and then the values row by row from the
// north. A "*" (a null cell as GRASS writes it) has no value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_object.h"
#include "input/depressions.h"
#include "input/grid_map.h"

namespace {

constexpr double default_rise = 0.001;
constexpr double smallest_rise = 0.000001;
constexpr double largest_rise = 1.0;

// A fill is large, and worth a look before the elevations are used, when
// it holds more than this depth of water over the cells filled (m): 50 mm
// is the rain of a heavy storm, which depressions of that size would keep
// whole if they were real...
constexpr double large_fill_depth = 0.05;
// ... or when it raises a cell by more than this (m): deeper than the
// vertical error of a DEM and than the ground's small relief, a pit this
// deep is a landform or a place where the grid misses the way out.
constexpr double large_fill_rise = 10.0;

const char* const usage_text =
    "usage: fill_dem ELEVATION_IN ELEVATION_OUT [--mask MASK_IN] [--outlet ROW COL] [--catchment MASK_OUT]\n"
    "                [--rise METRES]\n"
    "Raises the cells of ELEVATION_IN that hold water for face-to-face flow (closed pits and depressions)\n"
    "by a priority flood, so that every cell has a path across cell faces along which the elevations\n"
    "strictly fall, and writes the result to ELEVATION_OUT.\n"
    "  --mask MASK_IN        only the cells of MASK_IN that are not 0 are filled (same header as ELEVATION_IN)\n"
    "  --outlet ROW COL      the outlet cell, row and column counted from 1 at the north-west corner;\n"
    "                        with --mask every mask cell is made to drain to the outlet, otherwise every\n"
    "                        cell drains to the edge of the grid or of the cells with values\n"
    "  --catchment MASK_OUT  (needs --outlet) writes the cells that drain to the outlet: 1 inside, 0 outside\n"
    "  --rise METRES         rise per cell along a filled path (default 0.001, from 0.000001 to 1)\n"
    "Grids: six header lines (north:, south:, east:, west:, rows:, cols:), then the values row by row from\n"
    "the north; \"*\" marks a cell without a value. Cells without a value or outside the mask are left out\n"
    "of the fill; ELEVATION_OUT gives 0 where ELEVATION_IN has no value.\n";

struct grid {
  grid_header header;
  std::vector<double> value;
  std::vector<unsigned char> has_value;
};

bool fail(const std::string& why) {
  std::cerr << "fill_dem: error: " << why << "\n";
  return false;
}

// Reads a grid of the program's layout; "*" is a cell without a value.
bool read_grid(const std::string& path, grid& g) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return fail("cannot open " + path + ": no such file");
  file_object f;
  if (!file_open(f, path, "r")) return fail("cannot open " + path);
  std::string missing;
  const int header = read_grid_header(f, g.header, missing);
  if (header == grid_header_gis_layout) {
    file_close(f);
    std::string text = gis_layout_message(path, "");
    if (text.rfind("Error: ", 0) == 0) text.erase(0, 7);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return fail(text);
  }
  if (header != grid_header_read) {
    file_close(f);
    return fail("unable to read the " + missing + " value of the header of " + path +
                " (six lines north:, south:, east:, west:, rows:, cols:)");
  }
  const grid_header& h = g.header;
  if (h.rows <= 0 || h.cols <= 0) {
    file_close(f);
    return fail(path + ": the header gives " + std::to_string(h.rows) + " rows and " + std::to_string(h.cols) +
                " columns; both must be above 0");
  }
  if (!(h.north > h.south) || !(h.east > h.west)) {
    file_close(f);
    return fail(path + ": the header's north must lie above its south and its east above its west");
  }
  // Every value takes a character and a separator: a header that promises
  // more than the file can hold is refused before the grid is made.
  const long long cells = static_cast<long long>(h.rows) * h.cols;
  const long long left = bytes_left(f.file);
  if (left >= 0 && left < 2 * cells - 1) {
    file_close(f);
    return fail(path + " ends before the " + std::to_string(h.rows) + " x " + std::to_string(h.cols) +
                " values its header promises");
  }
  const auto n = static_cast<std::size_t>(cells);
  g.value.assign(n, 0.0);
  g.has_value.assign(n, 0);
  {
    map_value_reader values(f.file);
    std::string_view token;
    std::string text;
    int whole = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (values.whole_number(whole, token) == map_number_end) {
        values.finish();  // the reader gives back what it holds before the file closes
        file_close(f);
        return fail(path + " ends after " + std::to_string(k) + " of the " + std::to_string(h.rows) + " x " +
                    std::to_string(h.cols) + " values its header promises");
      }
      if (token == "*") continue;
      text.assign(token);
      double v = 0.0;
      if (!whole_token_double(text, v)) {
        values.finish();  // the reader gives back what it holds before the file closes
        file_close(f);
        return fail("\"" + text + "\" in row " + std::to_string(k / h.cols + 1) + ", column " +
                    std::to_string(k % h.cols + 1) + " of " + path + " is not a number");
      }
      g.value[k] = v;
      g.has_value[k] = 1;
    }
    if (values.whole_number(whole, token) != map_number_end) {
      values.finish();
      file_close(f);
      return fail(path + " holds more values than the " + std::to_string(h.rows) + " x " + std::to_string(h.cols) +
                  " its header gives");
    }
  }
  file_close(f);
  return true;
}

bool same_value(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }

bool same_header(const grid_header& a, const grid_header& b) {
  return a.rows == b.rows && a.cols == b.cols && same_value(a.north, b.north) && same_value(a.south, b.south) &&
         same_value(a.east, b.east) && same_value(a.west, b.west);
}

// A number as its shortest text that reads back as the same double.
std::string exact_text(double v) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

// A raised elevation to a nanometre, without trailing zeros: far finer than
// the smallest rise, so the written values still fall strictly.
std::string raised_text(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.9f", v);
  std::string text(buffer);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string header_text(const grid_header& h) {
  return "north: " + exact_text(h.north) + "\nsouth: " + exact_text(h.south) + "\neast: " + exact_text(h.east) +
         "\nwest: " + exact_text(h.west) + "\nrows: " + std::to_string(h.rows) + "\ncols: " + std::to_string(h.cols) +
         "\n";
}

// Writes a grid: text(k) is the value of cell k.
template <class Text>
bool write_grid(const std::string& path, const grid_header& h, Text text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot write " + path);
  out << header_text(h);
  std::string line;
  for (int r = 0; r < h.rows; ++r) {
    line.clear();
    for (int c = 0; c < h.cols; ++c) {
      if (c > 0) line += ' ';
      line += text(static_cast<std::size_t>(r) * static_cast<std::size_t>(h.cols) + static_cast<std::size_t>(c));
    }
    line += '\n';
    out << line;
  }
  out.close();
  if (!out) return fail("cannot write " + path);
  return true;
}

// What the fill did: the cells raised, their mean and largest rise, the
// volume as m3 and as a depth of water over the cells to fill, and a
// warning when it is large.
void report_fill(const fill_summary& s, double cell_area, const std::string& input) {
  const double share = s.inside > 0 ? 100.0 * s.raised / s.inside : 0.0;
  if (s.raised > 0)
    std::printf("fill_dem: raised %d of the %d cells (%.1f %%), by %.3f m on average and %.3f m at most (row %d, "
                "column %d)\n",
                s.raised, s.inside, share, s.volume / (cell_area * s.raised), s.largest_raise, s.largest_row,
                s.largest_col);
  else
    std::printf("fill_dem: raised 0 of the %d cells\n", s.inside);
  const double depth = s.inside > 0 ? s.volume / (cell_area * s.inside) : 0.0;
  std::printf("fill_dem: volume filled %.1f m3, %.1f mm of water over the %d cells\n", s.volume, 1000.0 * depth,
              s.inside);
  if (!(depth > large_fill_depth) && !(s.largest_raise > large_fill_rise)) return;
  std::printf(
      "fill_dem: warning: a large fill (more than %.0f mm of water over the cells, or a rise of more than %.0f m):\n"
      "  water that a real depression would have held is routed on. A deep pit may be the closed edge of a grid\n"
      "  cut across a slope, a road embankment without its culvert, a quarry or a crater: look at row %d, column %d\n"
      "  first. To fill a catchment alone, give its mask and outlet (--mask with --outlet; --catchment makes the\n"
      "  mask). Keep a real lake, quarry or crater: put its cells' elevations from %s back and make it an\n"
      "  overland lake (OVERLAND_LAKE_MAP). See docs/dem_to_project.md.\n",
      1000.0 * large_fill_depth, large_fill_rise, s.largest_row, s.largest_col, input.c_str());
}

// Where a catchment meets the edge of the grid or a cell without a value:
// a catchment cell on the edge, or next (across a face) to a cell without
// a value, or, when the grid drains to its edge (no mask), next to a cell
// outside the catchment that lies there: water leaves the grid through
// it. The count of cells and the first in row order.
struct catchment_touch {
  int cells = 0;
  int row = 0;
  int col = 0;
  void add(std::size_t k, int cols) {
    if (cells++ == 0) {
      row = static_cast<int>(k) / cols + 1;
      col = static_cast<int>(k) % cols + 1;
    }
  }
};

void find_catchment_touches(const grid_header& h, const std::vector<unsigned char>& has_value,
                            const std::vector<unsigned char>& catchment, bool drains_to_edge,
                            catchment_touch& edge, catchment_touch& no_value) {
  const int rows = h.rows;
  const int cols = h.cols;
  // A cell on the grid's edge, or next to a cell without a value.
  const auto on_edge = [&](int r, int c) { return r == 0 || c == 0 || r == rows - 1 || c == cols - 1; };
  const auto beside_no_value = [&](int r, int c) {
    const int dr[4] = {-1, 1, 0, 0};
    const int dc[4] = {0, 0, -1, 1};
    for (int i = 0; i < 4; ++i) {
      const int rr = r + dr[i];
      const int cc = c + dc[i];
      if (rr < 0 || cc < 0 || rr >= rows || cc >= cols) continue;
      if (has_value[static_cast<std::size_t>(rr) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(cc)] == 0)
        return true;
    }
    return false;
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const std::size_t k = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
      if (catchment[k] == 0) continue;
      bool at_edge = on_edge(r, c);
      bool at_hole = beside_no_value(r, c);
      const int dr[4] = {-1, 1, 0, 0};
      const int dc[4] = {0, 0, -1, 1};
      for (int i = 0; i < 4 && drains_to_edge && !(at_edge && at_hole); ++i) {
        const int rr = r + dr[i];
        const int cc = c + dc[i];
        if (rr < 0 || cc < 0 || rr >= rows || cc >= cols) continue;
        const std::size_t j =
            static_cast<std::size_t>(rr) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(cc);
        if (catchment[j] != 0 || has_value[j] == 0) continue;
        at_edge = at_edge || on_edge(rr, cc);
        at_hole = at_hole || beside_no_value(rr, cc);
      }
      if (at_edge) edge.add(k, cols);
      if (at_hole) no_value.add(k, cols);
    }
  }
}

bool whole_int_argument(const std::string& text, int& value) { return whole_token_int(text, value); }

struct options {
  std::string elevation_in;
  std::string elevation_out;
  std::string mask_in;
  std::string catchment_out;
  bool outlet_given = false;
  int outlet_row = 0;
  int outlet_col = 0;
  double rise = default_rise;
};

bool parse_arguments(int argc, char** argv, options& o, bool& help) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      help = true;
      return true;
    }
    if (a == "--mask" || a == "--catchment") {
      if (!more) return fail(a + " needs a file name");
      (a == "--mask" ? o.mask_in : o.catchment_out) = argv[++i];
    } else if (a == "--outlet") {
      if (i + 2 >= argc) return fail("--outlet needs a row and a column");
      if (!whole_int_argument(argv[i + 1], o.outlet_row) || !whole_int_argument(argv[i + 2], o.outlet_col))
        return fail("--outlet needs a whole row and column number, not \"" + std::string(argv[i + 1]) + " " +
                    argv[i + 2] + "\"");
      o.outlet_given = true;
      i += 2;
    } else if (a == "--rise") {
      if (!more) return fail("--rise needs a value in metres");
      const std::string v = argv[++i];
      if (!whole_token_double(v, o.rise) || o.rise < smallest_rise || o.rise > largest_rise)
        return fail("--rise \"" + v + "\": the rise per cell must be a number from 0.000001 to 1 (metres)");
    } else if (a.size() > 1 && a[0] == '-' && a.substr(0, 2) == "--") {
      return fail("unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return fail("give one input and one output elevation grid");
  o.elevation_in = positional[0];
  o.elevation_out = positional[1];
  if (!o.catchment_out.empty() && !o.outlet_given) return fail("--catchment needs --outlet ROW COL");
  return true;
}

int run(int argc, char** argv) {
  options o;
  bool help = false;
  if (!parse_arguments(argc, argv, o, help)) {
    std::cerr << usage_text;
    return 1;
  }
  if (help) {
    std::cout << usage_text;
    return 0;
  }
  grid elevation;
  if (!read_grid(o.elevation_in, elevation)) return 1;
  const grid_header& h = elevation.header;
  const std::size_t n = elevation.value.size();
  std::vector<unsigned char> inside = elevation.has_value;
  if (!o.mask_in.empty()) {
    grid mask;
    if (!read_grid(o.mask_in, mask)) return 1;
    if (!same_header(mask.header, h)) {
      fail("the header of the mask " + o.mask_in + " differs from that of " + o.elevation_in + ":\n" +
           header_text(mask.header) + "against\n" + header_text(h));
      return 1;
    }
    for (std::size_t k = 0; k < n; ++k)
      if (mask.has_value[k] == 0 || mask.value[k] == 0.0) inside[k] = 0;
  }
  int outlet = -1;
  if (o.outlet_given) {
    if (o.outlet_row < 1 || o.outlet_row > h.rows || o.outlet_col < 1 || o.outlet_col > h.cols) {
      fail("the outlet (row " + std::to_string(o.outlet_row) + ", column " + std::to_string(o.outlet_col) +
           ") lies outside the grid of " + std::to_string(h.rows) + " rows and " + std::to_string(h.cols) +
           " columns (counted from 1 at the north-west corner)");
      return 1;
    }
    outlet = (o.outlet_row - 1) * h.cols + (o.outlet_col - 1);
    const auto at = static_cast<std::size_t>(outlet);
    if (!o.mask_in.empty() && inside[at] == 0 && elevation.has_value[at] != 0) {
      fail("the outlet (row " + std::to_string(o.outlet_row) + ", column " + std::to_string(o.outlet_col) +
           ") lies outside the mask " + o.mask_in);
      return 1;
    }
    if (elevation.has_value[at] == 0) {
      fail("the outlet (row " + std::to_string(o.outlet_row) + ", column " + std::to_string(o.outlet_col) +
           ") has no elevation in " + o.elevation_in);
      return 1;
    }
  }

  const double dx = (h.east - h.west) / h.cols;
  const double dy = (h.north - h.south) / h.rows;
  std::vector<double> filled;
  std::vector<unsigned char> catchment;
  const bool outlet_only = outlet >= 0 && !o.mask_in.empty();
  const fill_summary s = fill_elevations(h.rows, h.cols, elevation.value, inside, outlet, outlet_only, o.rise,
                                         dx * dy, filled, o.catchment_out.empty() ? nullptr : &catchment);

  std::printf("fill_dem: %d rows x %d columns, %d cells to fill, draining to %s\n", h.rows, h.cols, s.inside,
              outlet_only ? "the outlet" : "the edge");
  report_fill(s, dx * dy, o.elevation_in);
  if (s.unreached > 0)
    std::printf("fill_dem: warning: %d cells of the mask are not face-connected to the outlet: they cannot drain "
                "to it and were left unchanged\n",
                s.unreached);
  const bool elevation_written = write_grid(o.elevation_out, h, [&](std::size_t k) {
    if (elevation.has_value[k] == 0) return std::string("0");
    return filled[k] > elevation.value[k] ? raised_text(filled[k]) : exact_text(elevation.value[k]);
  });
  if (!elevation_written) return 1;
  std::printf("fill_dem: wrote %s\n", o.elevation_out.c_str());
  if (!o.catchment_out.empty()) {
    if (!write_grid(o.catchment_out, h, [&](std::size_t k) { return std::string(catchment[k] != 0 ? "1" : "0"); }))
      return 1;
    std::printf("fill_dem: catchment of the outlet (row %d, column %d): %d cells, written to %s\n", o.outlet_row,
                o.outlet_col, s.catchment_cells, o.catchment_out.c_str());
    catchment_touch edge, no_value;
    find_catchment_touches(h, elevation.has_value, catchment, !outlet_only, edge, no_value);
    if (edge.cells > 0)
      std::printf("fill_dem: warning: the catchment reaches the edge of the grid at %d cells (the first at row %d, "
                  "column %d): it may go on beyond the grid, whose edge cuts it off. Cut a larger window of the DEM, "
                  "with a few cells to spare around the catchment.\n",
                  edge.cells, edge.row, edge.col);
    if (no_value.cells > 0)
      std::printf("fill_dem: warning: the catchment reaches cells without a value at %d cells (the first at row %d, "
                  "column %d): water runs out of the grid into them, so the catchment ends there and may miss the "
                  "ground beyond. Fill the holes of the DEM in the GIS (gdal_fillnodata) first.\n",
                  no_value.cells, no_value.row, no_value.col);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
