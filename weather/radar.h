// Radar precipitation grids: ASCII grids of rain rates, one per period of a
// radar-file event, mapped once per event onto the model's active cells.
#pragma once
#include <string>
#include <vector>

struct model;

// The six header values of an ASCII grid (ncols, nrows, xllcorner,
// yllcorner, cellsize, NODATA_value): radar grids and hourly weather grids.
struct ascii_grid_header {
  int ncols = 0;
  int nrows = 0;
  double xllcorner = 0.0;
  double yllcorner = 0.0;
  double cellsize = 0.0;
  double nodata = 0.0;
};

// The grid cell of an ASCII grid under the point (x, y): its row, counted
// from 0 at the northern row, and its column, from 0 at the western one, as
// whole numbers. A point north or west of the grid gives 0; a point beyond
// its southern or eastern edge gives a row or column past the last one,
// which the caller checks.
void ascii_grid_cell(const ascii_grid_header& h, double x, double y, double& row, double& col);

// The radar grid of the run (`m.radar`). The model side is copied in once at
// start-up (attach_radar_to_model); the header and the cell map are built
// when a radar-file event is read; the values change at every period.
struct radar_grid : ascii_grid_header {
  // Model side.
  int model_cols = 0;  // header_cols of the watershed mask
  int model_rows = 0;  // header_rows of the watershed mask
  double model_west = 0.0;
  double model_north = 0.0;
  double model_cell_size = 0.0;
  int num_cells = 0;
  // Radar header (the base's six values) and its corners.
  double radar_west = 0.0;   // = xllcorner
  double radar_north = 0.0;  // = nrows x cellsize + yllcorner
  // Radar cell (column + row x ncols, both from 0, rows from the top) under
  // each active cell, 1-based by cell ("wadro_to_precip").
  std::vector<int> cell_map;
  // Rates of the current grid (mm/h), nrows x ncols, row-major from the top
  // row ("precip_data").
  std::vector<double> values;
  // Why the last header read failed on a value ("" when it did not): the
  // file, the line and the token as written.
  std::string header_problem;

  // Reads the six header lines of path. 0, or -1 when the file cannot be
  // opened or a header value is unreadable or out of range.
  int read_radar_header(const std::string& path);
  // Copies the mapped values into rain_rate[1..num_cells] and prints the
  // peak. An index outside the grid stops the copy with a message and
  // code 4000.
  void apply_radar_rates(std::vector<double>& rain_rate);
};

// Copies the model side (mask header, cell size, cell count) into radar and
// allocates its cell map (num_cells + 1 entries, zeroed). Called by the
// start-up event scan when the precipitation file holds radar events.
void attach_radar_to_model(radar_grid& radar, const model& m);

// Reads the header of path and maps every active cell of mask (the numbered
// mask with its border ring, (model_rows + 2) x (model_cols + 2),
// row-major) to the radar cell under its centre. A cell outside the radar
// grid raises error 102.
void map_radar_cells(const std::string& path, radar_grid& radar, const std::vector<int>& mask);

// Reads the values of one radar grid (inches per hour unless radar_in_mm is
// set) into radar.values. 0 on success; -1 after a message when the file
// cannot be opened or read, or when its size differs from the header read
// by map_radar_cells (previous or partly read values stay; the caller
// stops the run).
int read_radar_grid(const std::string& path, radar_grid& radar, int radar_in_mm);

// The start-up check of a radar-file event: every grid named by its data
// lines (names[0 .. lines-1]) can be opened and has a header of the size of
// the first grid. False after the message (naming the grid, the data line,
// the event and the precipitation file) and code 4000; the values are read
// when the run reaches each period.
bool check_radar_grid_files(const std::vector<std::string>& names, int lines, int event,
                            const std::string& precip_file);
