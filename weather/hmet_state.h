// The current hourly weather of a long-term run and the reader's own state
// (weather/hmet_reader.cpp): members of the model's precipitation group.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "weather/radar.h"

// Slots of the model's per-cell weather grids (hmet_grids), 1-based by cell.
enum hmet_grid_slot {
  hmet_cloud_grid = 0,
  hmet_precip_grid = 1,
  hmet_pressure_grid = 2,
  hmet_rh_grid = 3,
  hmet_temperature_grid = 4,
  hmet_direct_grid = 5,
  hmet_global_grid = 6,
  hmet_wind_grid = 7,
};

// A per-cell weather value that no grid gave (an ASCII grid that is missing,
// or the grid's nodata value at the cell): the grids hold this marker, and
// every mean over cells takes only the values above -9990.
inline constexpr double hmet_missing_value = -9999.0;

// True when a per-cell weather value is a real one (above -9990).
inline bool hmet_value_given(double v) { return v > -9990.0; }

// The cell's own value of a weather grid, or `fallback` where the grid has none.
inline double hmet_cell_value(double v, double fallback) { return hmet_value_given(v) ? v : fallback; }

// What the weather reader keeps between its calls (weather/hmet_reader.cpp).
struct hmet_reader_state {
  int line = 0;       // lines of the weather file read since its start
  // Radiation values below 0 (a sensor's night-time offset) met by the
  // counting pass; the reading pass takes each as 0 and counts it among
  // the repaired values.
  int negative_radiation = 0;
  int orog_line = 0;  // lines of the orographic temperature file read
  // The counting pass: the date and line of the record before, which the
  // next record must follow by one hour.
  int previous_date[4] = {0, 0, 0, 0};
  int previous_line = 0;
  // The counting pass checks the orographic temperature file hour by hour
  // beside the weather records.
  bool check_orographic = false;
  // Repairs of missing values: the last valid value, or the value of the
  // same hour of the previous day (by hour 0..23).
  double last_pressure = 0.0;
  double last_cloud = 0.0;
  double last_rh = 0.0;
  double last_wind = 0.0;
  std::array<double, 24> day_direct{};
  std::array<double, 24> day_global{};
  std::array<double, 24> day_rh{};
  std::array<double, 24> day_temp{};
  // ASCII grids, per slot: the header the cell map was made for and the grid
  // cell (row-major from the top row) under each active cell, 1-based.
  std::array<ascii_grid_header, 8> map_header{};
  std::array<std::vector<long long>, 8> cell_map;
  std::vector<double> grid_values;  // values of the grid being read
  // Daily-element files: the day in hand, by element (direct, global,
  // pressure, humidity, temperature, sky cover, wind) and hour slot 0..24,
  // in model units; the hours it delivers; the first line of the next day,
  // already read.
  std::array<std::array<double, 25>, 7> day_values{};
  std::array<double, 7> day_last{};  // last value of each element delivered
  int day_date[3] = {0, 0, 0};
  int day_first_hour = 0;
  int day_last_hour = -1;
  int day_next_hour = 0;
  std::string pending_line;
  int pending_number = 0;  // its line number, 0 when there is none
  // SAMSON files: element positions of the label line, in file order.
  std::vector<int> samson_elements;
};

struct hmet_record_state {
  // Weather of the record just read.
  double hmet_direct_rad = 0.0;   // direct solar radiation, as in the file
  double hmet_diffuse_rad = 0.0;  // global minus direct radiation
  double hmet_cloud = 0.0;        // sky cover, fraction
  double hmet_rh = 0.0;           // relative humidity, per cent
  double hmet_pressure = 0.0;     // mbar
  double hmet_wind = 0.0;         // m/s
  // [1..2][1..24]: air temperatures of the last 24 records, newest in column
  // 1; row 1 the weather gage, row 2 the orographic gage.
  array_2d<double> hmet_temp_history;
  // Elevation (m) of the weather gage when the project gives none.
  double default_gage_elev = 0.0;
  // Station position of a SAMSON header, degrees (+ minutes / 60).
  double hmet_station_latitude = 0.0;
  double hmet_station_longitude = 0.0;
  hmet_reader_state hmet_reader;
};
