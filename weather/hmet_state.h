// The current hourly weather of a long-term run and the reader's own state
// (weather/hmet_reader.cpp): members of the model's precipitation group.
#pragma once
#include "core/arrays.h"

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
};
