// XY boundary exchange with outside models: the output names chosen by the
// project file and the boundary inputs read while the project file is read.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/time_series.h"

// Longest XY boundary output name.
inline constexpr std::size_t xy_name_limit = 1023;

// XY boundary outputs (held inside the run-parameter record).
struct xy_output_record {
  int xybdyoutput_on = 0;
  int xybdyoutput_mask_on = -1;  // 0 points file, 1 mask grid, -1 not chosen
  std::string xybdyoutput_file;  // points file or mask grid
  std::string xybdyoutput_ovdep;
  std::string xybdyoutput_gwhead;
  std::string xybdyoutput_stflow;
};

// A point of the XY boundary inputs: its series in the run's time-series
// list (null when it has none), the cell it sets (point-id layout), its
// position (coordinate layout and stream points) and, for a stream point,
// the channel link and node it feeds (0 until assigned).
struct xy_point {
  const time_series* series = nullptr;
  int id = 0;
  double x = 0.0;
  double y = 0.0;
  int link = 0;
  int node = 0;
};

// Most points an interpolated boundary cell takes its value from.
inline constexpr int xy_interp_points = 5;

// A boundary cell whose value is interpolated from the nearest points:
// their series and inverse-distance-squared weights.
struct xy_interp_cell {
  int cell = 0;
  int used = 0;
  std::array<const time_series*, xy_interp_points> series{};
  std::array<double, xy_interp_points> weights{};
};

// XY boundary inputs (held inside the run-parameter record): the point lists
// and records of each boundary kind, filled by the readers below.
struct xy_input_record {
  int files_named = 0;              // XYBDYINPUT_* files the project named
  std::vector<xy_point> ovpts;      // overland depth points, by cell (XY_OV_DEPTH)
  std::vector<xy_point> gwpts;      // groundwater head points, by cell (XY_GW_HEAD)
  std::vector<xy_point> ov_coord_pts;  // overland points by position (XY_OV_DEPTH_INTERP)
  std::vector<xy_point> gw_coord_pts;  // groundwater points by position (XY_GW_HEAD_INTERP)
  std::vector<xy_point> stpts;      // stream inflow points
  std::vector<xy_interp_cell> ov_interp_cells;  // overland boundary cells of type 8
  std::vector<xy_interp_cell> gw_interp_cells;  // groundwater boundary cells of type 8
  std::vector<std::string> left_off;  // one line per XY input file that was left off
};

// Reads an overland or groundwater XY boundary file at once into input, its
// columns becoming series of `series`. kind is "overland" or "groundwater";
// header is the word the first line must hold; id_layout is 1 for the plain
// cards (a row of cell ids), 0 for the ...INTERP cards (rows of x and y).
// A file that cannot be used prints why and is left off.
void read_xy_bdy_file(xy_input_record& input, time_series_store& series, const std::string& file_name,
                      const std::string& kind, const std::string& header, int id_layout);
// Reads the stream XY boundary file (header "XY_STREAM_HYDROGRAPHS") at once.
void read_xy_stream_bdy_file(xy_input_record& input, time_series_store& series, const std::string& file_name);
// Reads the stream XY time-series boundary file at once; its points name
// series already read from a TIME_SERIES_FILE.
void read_xy_stream_ts_file(xy_input_record& input, const time_series_store& series, const std::string& file_name);
// Kind of a line of the stream time-series file by its first word: 1
// "WADRO_XY_ST_BDY_TS", 2 "WADRO_TS", 3 "XY", 4 "LINKNODE", 5 "END_TS",
// 6 "TIMESERIES", 0 anything else.
int read_xy_stream_ts_header(const std::string& line);
