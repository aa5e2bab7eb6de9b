// Members of the run's model object owned by the overland subsystem: the
// calendar and per-cell soil and overland state (group 4), groundwater,
// evapotranspiration and coupling (group 20), and the conceptual models,
// boundaries and floods (group 21).
#pragma once
#include <string>

#include "core/file_object.h"

// Group 4: calendar and per-cell soil and overland state.
struct overland_state_group {
  int current_date[5] = {0, 0, 0, 0, 0};  // year, month, day, hour, minute
  double current_seconds = 0.0;
  int current_second = 0;
  int day_of_year = 0;
  double dt_days = 0.0;
  double current_time = 0.0;  // Julian days
  double start_time = 0.0;    // Julian days
  double event_start_time = 0.0;
  double step_days = 0.0;  // tolerance of time comparisons, days
  double ov_timestep = 0.0;       // overland interval, seconds
  double ov_timestep_days = 0.0;  // overland interval, days
  double ov_last_time = 0.0;
  double ov_next_time = 0.0;
  double latitude = 0.0;
  double longitude = 0.0;
  double top_layer_depth = 40.0;
  double soil_moist_depth = 40.0;
  int ov_sweep_flag = 1;
  int overland_scheme = 2;
};

// Group 20: groundwater, evapotranspiration and coupling.
struct groundwater_group {
  double gw_relax_coeff = 1.0;
  double m_river = 1.0;
  int gw_sweep_flag = 1;
  int gw_exfil_summary_on = 1;
  int zel_on = 0;
  int omba_on = 0;
};

// Group 21: conceptual models, windows output, boundaries and floods.
struct conceptual_group {
  int flush_buffer = 5000;
};
