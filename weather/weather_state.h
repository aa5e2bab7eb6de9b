// Members of the run's model object owned by the precipitation, weather and
// snow subsystem: precipitation (group 11) and snow (group 14).
#pragma once

// Group 11: precipitation state.
struct precipitation_group {
  int num_gages = 0;
  int uniform_rain_on = 0;
  int num_events = 0;
  int uniform_rain_steps = 1;
};

// Group 14: snow.
struct snow_group {
  double snow_darcy = -1.0;
  double snow_default_a = 3.0;
  double snow_default_b = 0.67;
  int snow_default_seconds = 3600;
  double snow_melt_const_a = 80.0;
  double snow_melt_const_b = 27.0;
};
