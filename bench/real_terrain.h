// The benchmark's real-terrain cases: a catchment cut from a real DEM
// (bench/data/jacksboro, see its README) under one storm, whole ("creek")
// or as a window ending at its outlet ("creek-cut").
#pragma once

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace bench {

// A map in the program's text layout: the six header lines north:, south:,
// east:, west:, rows:, cols:, then the values row by row from the
// north-west corner. The values are kept as their text, so that a cut
// writes them back unchanged.
struct text_grid {
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int rows = 0, cols = 0;
  std::vector<std::string> values;  // rows x cols

  const std::string& at(int row, int col) const {
    return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(col)];
  }
};

// Reads a map's text. False, with the fault named in `error`, when a
// header line is missing, out of order or not a number, when rows or
// columns are not between 1 and 100,000, when the edges do not enclose the
// grid, or when the values are not exactly rows x cols.
inline bool read_text_grid(const std::string& text, text_grid& g, std::string& error) {
  static const char* const labels[6] = {"north:", "south:", "east:", "west:", "rows:", "cols:"};
  std::istringstream in(text);
  double edges[4] = {0.0, 0.0, 0.0, 0.0};
  int counts[2] = {0, 0};
  for (int i = 0; i < 6; ++i) {
    std::string label, value;
    if (!(in >> label >> value) || label != labels[i]) {
      error = std::string("the header has no line '") + labels[i] + " ...' in its place";
      return false;
    }
    const char* end = value.data() + value.size();
    const auto [stop, ec] = i < 4 ? std::from_chars(value.data(), end, edges[i]) : std::from_chars(value.data(), end, counts[i - 4]);
    if (ec != std::errc() || stop != end || (i >= 4 && (counts[i - 4] < 1 || counts[i - 4] > 100000))) {
      error = std::string("bad header value '") + value + "' after " + labels[i];
      return false;
    }
  }
  if (!(edges[0] > edges[1]) || !(edges[2] > edges[3])) {
    error = "the header's edges enclose no grid";
    return false;
  }
  g = text_grid{edges[0], edges[1], edges[2], edges[3], counts[0], counts[1], {}};
  const std::size_t want = static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.cols);
  g.values.reserve(want);
  std::string token;
  while (in >> token) {
    if (g.values.size() == want) {
      error = "more values than rows x cols";
      return false;
    }
    g.values.push_back(token);
  }
  if (g.values.size() != want) {
    error = "fewer values than rows x cols (" + std::to_string(g.values.size()) + " of " + std::to_string(want) + ")";
    return false;
  }
  return true;
}

// v with `decimals` digits after the point ("%.*f").
inline std::string fixed_text(double v, int decimals) {
  const int n = std::snprintf(nullptr, 0, "%.*f", decimals, v);
  std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, v);
  return text;
}

// The map's text in the layout read_text_grid reads (edges to the cm).
inline std::string write_text_grid(const text_grid& g) {
  std::string text = "north: " + fixed_text(g.north, 2) + "\nsouth: " + fixed_text(g.south, 2) +
                     "\neast: " + fixed_text(g.east, 2) + "\nwest: " + fixed_text(g.west, 2) +
                     "\nrows: " + std::to_string(g.rows) + "\ncols: " + std::to_string(g.cols) + "\n";
  text.reserve(text.size() + g.values.size() * 7);
  for (int r = 0; r < g.rows; ++r) {
    for (int c = 0; c < g.cols; ++c) {
      if (c > 0) text += ' ';
      text += g.at(r, c);
    }
    text += '\n';
  }
  return text;
}

// A window of a grid: its first row and column (0-based, from the
// north-west corner) and its size.
struct grid_window {
  int top = 0, left = 0, rows = 0, cols = 0;
};

// The window of `side` x `side` cells whose south-east corner is the cell
// (row, col) (0-based), clipped at the grid's north and west edges: the
// cell is the window's last row and column, so an outlet there stays on the
// cut's edge.
inline grid_window window_ending_at(int row, int col, int side) {
  grid_window w;
  w.top = row - side + 1 < 0 ? 0 : row - side + 1;
  w.left = col - side + 1 < 0 ? 0 : col - side + 1;
  w.rows = row - w.top + 1;
  w.cols = col - w.left + 1;
  return w;
}

// The part of g inside w, with the edges moved to match (the cell size is
// the grid's own). w must lie inside g.
inline text_grid cut_grid(const text_grid& g, const grid_window& w) {
  const double dy = (g.north - g.south) / g.rows, dx = (g.east - g.west) / g.cols;
  text_grid cut;
  cut.north = g.north - w.top * dy;
  cut.south = cut.north - w.rows * dy;
  cut.west = g.west + w.left * dx;
  cut.east = cut.west + w.cols * dx;
  cut.rows = w.rows;
  cut.cols = w.cols;
  cut.values.reserve(static_cast<std::size_t>(w.rows) * static_cast<std::size_t>(w.cols));
  for (int r = w.top; r < w.top + w.rows; ++r)
    for (int c = w.left; c < w.left + w.cols; ++c) cut.values.push_back(g.at(r, c));
  return cut;
}

// The catchment and its storm. The catchment's files are creek.msk and
// creek.ele (688 x 545 cells of 30 m, 142,520 active); the outlet is at row
// 620, column 509 (1-based), where the valley falls at about 0.02, the
// outlet's friction slope. The storm: 90 minutes of 20 mm/h of uniform rain
// in 10-second steps, Manning n 0.05 everywhere, no infiltration, ADE
// routing, nothing else.
inline constexpr int creek_outrow = 620;
inline constexpr int creek_outcol = 509;
inline constexpr int creek_minutes = 90;
inline constexpr double creek_rain_mm_h = 20.0;
inline constexpr double creek_step_s = 10.0;
inline constexpr double creek_manning = 0.05;
inline constexpr double creek_outslope = 0.02;

// One case: the whole catchment or a window of it, and its outlet there.
struct terrain_case {
  std::string name;             // the project's name and the run folder's
  int outrow = creek_outrow;    // 1-based, in the case's own grid
  int outcol = creek_outcol;
  grid_window window;           // of the whole catchment's grid (rows 0: all of it)
  int minutes = creek_minutes;  // the run and its rain (the tests shorten it)
};

// The cut: 200 x 200 cells (6 x 6 km) ending at the outlet, intersected
// with the catchment's mask: 35,664 active cells, all joined to the outlet
// through the cells' faces. The window's north and west sides leave out
// the catchment beyond them; its outlet is its south-east corner cell.
inline constexpr int creek_cut_side = 200;

// The whole catchment ("creek") or its cut ("creek-cut").

inline terrain_case creek_case(bool cut) {
  terrain_case t;
  if (!cut) {
    t.name = "creek";
    return t;
  }
  t.name = "creek-cut";
  t.window = window_ending_at(creek_outrow - 1, creek_outcol - 1, creek_cut_side);
  t.outrow = creek_outrow - t.window.top;
  t.outcol = creek_outcol - t.window.left;
  return t;
}

// The case's project for a grid of rows x cols cells of `cell` m whose
// maps are creek.msk and creek.ele in the project's folder.
inline std::string terrain_project(const terrain_case& t, int rows, int cols, double cell) {
  const std::string minutes = std::to_string(t.minutes);
  return "WADROPROJECT\n"
         "# Real terrain: a catchment of the Jacksboro fault valley, Tennessee (a USGS DEM resampled\n"
         "# to 30 m), " + minutes + " minutes of " + fixed_text(creek_rain_mm_h, 0) +
         " mm/h of uniform rain, no infiltration. Written by wadro_bench.\n"
         "WATERSHED_MASK creek.msk\n"
         "ELEVATION creek.ele\n"
         "SUMMARY " + t.name + ".sum\n"
         "OUTLET_HYDRO " + t.name + ".otl\n"
         "GRIDSIZE " + fixed_text(cell, 2) + "\n"
         "ROWS " + std::to_string(rows) + "\n"
         "COLS " + std::to_string(cols) + "\n"
         "TOT_TIME " + minutes + "\n"
         "TIMESTEP " + fixed_text(creek_step_s, 2) + "\n"
         "OUTROW " + std::to_string(t.outrow) + "\n"
         "OUTCOL " + std::to_string(t.outcol) + "\n"
         "OUTSLOPE " + fixed_text(creek_outslope, 6) + "\n"
         "START_DATE 2004 7 15\n"
         "START_TIME 13 30\n"
         "HYD_FREQ 5\n"
         "OVERTYPE ade\n"
         "MANNING_N " + fixed_text(creek_manning, 4) + "\n"
         "PRECIP_UNIF\n"
         "RAIN_INTENSITY " + fixed_text(creek_rain_mm_h, 4) + "\n"
         "RAIN_DURATION " + minutes + "\n";
}

// Writes the case into `dir` (emptied first) from the catchment's maps in
// `data`: its maps, the whole catchment's or their cut, as creek.msk and
// creek.ele, and its project `name`.prj. False, with the fault in `error`,
// when the maps cannot be read, are not the catchment's grid, or the
// outlet is not an active cell, or when `dir` cannot be written.
inline bool write_terrain_case(const std::filesystem::path& data, const std::filesystem::path& dir,
                               const terrain_case& t, std::string& error) {
  text_grid mask, elev;
  for (const auto& [file, grid] : {std::pair{"creek.msk", &mask}, std::pair{"creek.ele", &elev}}) {
    std::ifstream in(data / file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
      error = "cannot read " + (data / file).string();
      return false;
    }
    if (!read_text_grid(text.str(), *grid, error)) {
      error = (data / file).string() + ": " + error;
      return false;
    }
  }
  const grid_window& w = t.window;
  if (mask.rows != elev.rows || mask.cols != elev.cols || mask.rows < creek_outrow || mask.cols < creek_outcol ||
      w.top < 0 || w.left < 0 || w.top + w.rows > mask.rows || w.left + w.cols > mask.cols) {
    error = "the maps in " + data.string() + " are not the catchment's grid";
    return false;
  }
  if (w.rows > 0) {
    mask = cut_grid(mask, w);
    elev = cut_grid(elev, w);
  }
  if (t.outrow < 1 || t.outrow > mask.rows || t.outcol < 1 || t.outcol > mask.cols ||
      mask.at(t.outrow - 1, t.outcol - 1) != "1") {
    error = "the outlet of " + t.name + " is not an active cell";
    return false;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  std::ofstream(dir / "creek.msk") << write_text_grid(mask);
  std::ofstream(dir / "creek.ele") << write_text_grid(elev);
  std::ofstream project(dir / (t.name + ".prj"));
  project << terrain_project(t, mask.rows, mask.cols, (mask.north - mask.south) / mask.rows);
  project.close();
  if (!project || !std::filesystem::exists(dir / "creek.ele")) {
    error = "cannot write into " + dir.string();
    return false;
  }
  return true;
}

}  // namespace bench
