// Members of the run's model object owned by the precipitation, weather and
// snow subsystem: precipitation (group 11) and snow (group 14).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"
#include "quality/quality_state.h"
#include "weather/et_state.h"
#include "weather/hmet_state.h"
#include "weather/radar.h"
#include "weather/snowpack_state.h"

// Date and time of one data line of a precipitation event.
struct precip_date {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int spare = 0;
};

// The event last read from the precipitation file (read_precip_event).
struct precip_event_block {
  int num_gages = 0;    // gages of the event; 1 for a radar-file event
  int num_periods = 0;  // data lines of the event (uniform rain: its applications)
  std::vector<double> gage_x;  // gage easting, 1-based by gage
  std::vector<double> gage_y;  // gage northing, 1-based by gage
  array_2d<double> gage_data;  // [gage][data line]: values as read, later rates (mm/h)
  std::vector<precip_date> period_dates;  // 1-based by data line
  int precip_data_type = 0;  // 0 none, 1 RADAR card seen, 2 radar-file event with its header read
  int precip_gages = 0;      // the event's data card is GAGES
  int precip_rates = 0;      // ... RATES
  int precip_accum = 0;      // ... ACCUM
  std::string event_title;   // rest of the EVENT line
  // EVENT words found so far in the current pass over the precipitation
  // file (messages only); a read from the start of the file starts it again.
  int event_count = 0;
  // Line of the precipitation file at which the reader stands (1 at its
  // start), for messages; a read from the start of the file starts it again.
  int file_line = 1;
  // The first value of the event that the run cannot use (a negative depth
  // or rate on a line the rain is taken from, a cumulative depth that
  // falls), as the message that refuses it; empty when none. The reader
  // does not refuse it: only an event the run simulates is refused
  // (report_event_values).
  std::string value_problem;
};

// Group 11: precipitation and weather state.
struct precipitation_group : precip_event_block, hmet_record_state, et_state {
  int uniform_rain_on = 0;
  int num_events = 0;
  int uniform_rain_steps = 1;
  // Radar grid file of each data line of a radar-file event (entry k-1 for
  // line k, one more copy of the last name at the end).
  std::vector<std::string> radar_filenames;
  radar_grid radar;
  // Precipitation mode (start-up copy).
  int raining = 0;
  int rain_inv_distance = 0;
  int rain_thiessen = 0;
  double rain_intensity = 0.0;  // uniform rain, mm/h
  double rain_duration = 0.0;   // uniform rain, minutes
  int precip_state = 0;  // 0 no event under way, 1 rain under way, 2 no further event, 3 rain over
  int radar_in_mm = 0;   // radar grids hold mm/h (else inches per hour)
  // Event and period clock of the precipitation steps.
  int precip_convert_pending = 0;  // the event read still holds raw values
  int precip_period = 0;           // current period of the event
  double precip_period_start = 0.0;  // Julian days
  int event_start_date[5] = {0, 0, 0, 0, 0};  // first data line: year, month, day, hour, minute
  double event_start_clock = 0.0;  // current_time when the event was read
  std::vector<int> nearest_gage;   // per cell: nearest gage ("nearest")
  int precip_events_read = 0;      // events read by the precipitation step in this run
  // Rain put on the cells.
  double rain_rate_sum = 0.0;       // applied cell rates summed over the event, mm/h
  int rain_step_count = 0;          // rain steps of the event
  int first_rain_pending = 0;       // the event's first rain is still to come
  double rain_volume_all = 0.0;     // run rain volume that fell on all cells (interception with it), m3
  double interception_volume = 0.0; // caught by the canopy, m3
  std::string hmet_station;         // station of a SAMSON weather header (its leading capitals)
  double rain_step_depth = 0.0;     // depth given to the cell in hand, m
  int snow_first_melt_seen = 0;     // the snow model gave melt water to the ground in this run
  std::unique_ptr<ov_sediment_record> sed_params;  // overland sediment record (SOIL_EROSION), or null
};

// Group 14: snow.
struct snow_group : snowpack_model_state {
  double snow_darcy = -1.0;
  double snow_default_a = 3.0;
  double snow_default_b = 0.67;
  int snow_default_seconds = 3600;
  double snow_melt_const_a = 80.0;
  double snow_melt_const_b = 27.0;
  // Snow switches and values (start-up copy).
  int snow_darcy_on = 0;
  int snow_reynolds_on = 0;
  double snow_reynolds = 0.0;
  int nwsrfs_snow = 0;
  int eb_snow = 0;
  int nwsrfs_retention = 0;
  int snap_retention_on = 0;
  int route_lat_snow = 0;
  int nwsrfs_mf_max_on = 0;
  int nwsrfs_mf_min_on = 0;
  int nwsrfs_fr_use_on = 0;
  int nwsrfs_scf_on = 0;
  int nwsrfs_elev_snow_on = 0;
  int nwsrfs_tipm_on = 0;
  int nwsrfs_nmf_on = 0;
  int nwsrfs_fua_on = 0;
  int nwsrfs_plwhc_on = 0;
  int snow_temp_base_on = 0;
  // Per-cell snow state, 1-based by cell.
  std::vector<double> swe;          // snow water equivalent
  std::vector<double> snow_depth;   // 10 x swe
  double initial_snow_volume = 0.0; // water of the snow at the start of the run, m3
  std::vector<double> snow_precip_factor;  // per cell: multiplier of snowfall
  int snowfall_flag = 0;            // 1 when snow is present
  double snow_temp_base = 0.0;      // rain at or below this air temperature is snow, degrees C
  int snow_busy = 0;                // set while the snow model runs
  block_3d<double> melt_packets;    // [cell][packet][value]
  std::vector<double> frozen_ground_index;
  // Per cell the layered snowpack's record [cell][1..23] (weather/snowpack.h
  // names the slots; 10 is the pore fraction, 16 the kinematic-wave exponent,
  // 20 the intrinsic permeability in cm2).
  block_2d<double> sn_stat;
  // Temperature-index snow parameters per cell, and the snow steps' arrays.
  std::vector<double> MF_Max;
  std::vector<double> MF_Min;
  std::vector<double> fr_use;
  std::vector<double> TIPM;
  std::vector<double> NMF;
  std::vector<double> fua;
  std::vector<double> PLWHC;
  std::vector<int> St_Event;
  // Per cell, the temperature-index and hybrid melt state (weather/snow_melt.cpp).
  std::vector<double> snow_ati;           // antecedent temperature index, deg C, never above 0
  std::vector<double> snow_heat_deficit;  // never below 0
  std::vector<double> snow_liquid;        // liquid water held in the pack
  std::vector<double> snow_ice;           // ice part of the pack
  std::vector<double> snow_hours;         // hours toward the next complete hour
  block_2d<double> snow_precip_hist;      // [cell][1..6]: precipitation of the last six hours, latest first, mm
  std::vector<double> snow_hour_precip;   // precipitation of the hour under way, mm
  std::vector<double> snow_precip_sum;    // latest-hour precipitation summed over completed hours, mm
  std::vector<double> snow_extra_water;   // handed to the ground with snow_liquid when the pack is gone
  int melt_packet_max = 0;
  std::vector<double> snow_cell_state;
  file_object snow_band_file;  // NWSRFS_ELEV_SNOW
  double orog_gage_elev = 0.0;  // orographic HMET adjustment
  double orog_lapse_rate = 0.0;
};
