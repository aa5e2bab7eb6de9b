// XY boundary outputs of an outer run: overland depths, groundwater heads
// and stream discharges at the boundary points of a nested (inset) model,
// written in the layouts the nested run reads back as XY boundary inputs.
//
// The points come from a points file (XYBDYOUTPUT_PTS: a count, then x, y
// and id per point) or from an inset mask grid (XYBDYOUTPUT_MASK: every set
// cell on the mask's edge is a point, and every channel link that crosses
// the mask's outline gives a stream point). An overland or groundwater
// point takes the inverse-distance-squared value of up to four cells around
// it; a stream point the discharge at its channel node.
//
// Any failure prints its message and leaves that output off; the run goes
// on, and its summary names what was left off.
#pragma once
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"
#include "input/grid_map.h"

struct model;

// Most cells an output point interpolates from.
inline constexpr int xy_out_max_cells = 4;

// An overland or groundwater output point.
struct xy_out_point {
  double x = 0.0;
  double y = 0.0;
  int id = 0;
  int cells[xy_out_max_cells] = {0, 0, 0, 0};  // active-cell numbers
  double weights[xy_out_max_cells] = {0.0, 0.0, 0.0, 0.0};
  int num_cells = 0;
  double weight_sum = 0.0;
};

// A stream output point: where the link crosses the inset outline and the
// channel node whose discharge it carries.
struct xy_stream_point {
  double x = 0.0;
  double y = 0.0;
  int link = 0;
  int node = 0;
};

// A straight piece of the inset mask's outline.
struct xy_segment {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
};

// The inset mask grid: its header and its cells (bordered like the
// watershed mask, see mask_index; a cell is set when not 0).
struct xy_inset_mask {
  grid_header header;
  double cell_size = 0.0;
  std::vector<int> flags;
  bool set(int row, int col) const;
};

// The state of the XY outputs of a run.
struct xy_output {
  // Card choices.
  std::string points_file;  // points file or inset mask
  int mask_on = 0;
  std::string ovdep_path;
  std::string gwhead_path;
  std::string stflow_path;
  int quiet = 0;  // informational lines kept off the console
  // Output files; a file that is not open is an output left off.
  file_object ov_file;
  file_object gw_file;
  file_object st_file;
  // The values written: per active cell (1-based) and [node][link].
  const std::vector<double>* depths = nullptr;
  const std::vector<double>* heads = nullptr;
  const block_2d<double>* qp = nullptr;
  // The grid of the run and its numbered, bordered cell map.
  double north = 0.0;
  double west = 0.0;
  double cell_size = 0.0;
  int rows = 0;
  int cols = 0;
  const std::vector<int>* cell_map = nullptr;
  // Points.
  xy_inset_mask inset;
  std::vector<xy_segment> edges;  // the inset outline
  std::vector<xy_out_point> points;
  std::vector<xy_stream_point> stream_points;
  // Outputs refused at start-up, one line each for the run summary.
  std::vector<std::string> left_off;
};

// Start-up: with XYBDYOUTPUT_PTS or XYBDYOUTPUT_MASK, reads the points,
// opens the outputs and writes their headers.
void open_xy_outputs(model& m);

// Reads the points or the mask, opens the overland output (when depths is
// given) and the groundwater output (when heads is given), locates the
// points on the grid and writes the headers. cell_map is the numbered
// watershed mask with its border ring.
void open_xy_output_files(xy_output& xy, double north, double west, int rows, int cols, double cell_size,
                          const std::vector<int>& cell_map, const std::vector<double>* depths,
                          const std::vector<double>* heads);

// Reads the points file into xy.points; false (message printed) when it
// cannot be read.
bool read_xy_out_points(xy_output& xy);

// Reads the inset mask (a grid of rows x cols, the model grid's size) and
// adds a point at the centre of every set cell on its edge; false (message
// printed) when it cannot be read.
bool read_xy_out_mask(xy_output& xy, int rows, int cols);

// The active cell whose centre is nearest to (x, y), 0 when the grid has no
// active cell. Ties go to the first in row-major order.
int xy_nearest_active_cell(const xy_output& xy, double x, double y);

// Gives every point its cells and weights.
void xy_out_locate_points(xy_output& xy);

// Header of the overland or groundwater output (keyword "XY_OV_DEPTH" or
// "XY_GW_HEAD").
void write_xy_out_header(xy_output& xy, file_object& f, const char* keyword);

// One row in each open output for the Julian time.
void write_xy_out_row(xy_output& xy, double julian);

// The inverse-distance value of a point; a cell outside values counts 0.
double xy_point_value(const xy_out_point& p, const std::vector<double>& values);
// "  %8.3lf" per point, then "\n".
void write_xy_point_values(const std::vector<xy_out_point>& points, file_object& f,
                           const std::vector<double>& values);

// "END_TS\n" to each open output, then closes it and clears the lists.
void xy_output_close(xy_output& xy);

// With an inset mask, a stream output path, the channel input file and the
// channel discharges: finds the stream points where links cross the inset
// outline (coordinates from the channel input file's LINK, NODE and X_Y
// lines), opens the stream output and writes its header.
void setup_xy_stream_output(xy_output& xy, const std::string& channel_file, const block_2d<double>* qp);

// The outline of the inset mask: each side of a set cell whose neighbour is
// not set (or lies outside the grid), corner to corner.
std::vector<xy_segment> build_mask_edge_list(const xy_inset_mask& mask);

// True when segment a (its parameter in [0, 1]) meets segment b (its
// parameter in (0, 1]); parallel segments never meet.
bool segments_intersect(const xy_segment& a, const xy_segment& b);

// Location index of the cell lists (rows and columns 1-based): stores the
// active-cell number of location index in cell_numbers and echoes
// "row  col   cell". 0 (nothing stored or echoed) when the location lies
// outside the grid or the watershed.
int locate_cell_number(const model& m, const std::vector<int>& loc_rows, const std::vector<int>& loc_cols,
                       std::vector<int>& cell_numbers, int index);

// The outputs left off at start-up, one summary line each ("" when none).
std::string xy_outputs_left_off_text(const xy_output& xy);
