// Evapotranspiration and lake-evaporation state of a long-term run
// (weather/evapo_trans.cpp, weather/lake_evap.cpp, weather/weather_steps.cpp):
// members of the model's precipitation group.
#pragma once
#include <vector>

struct et_state {
  std::vector<double> ground_temp;  // per cell, ground surface temperature, K
  double lake_evap_total = 0.0;     // run total of channel-lake evaporation, m3
  int et_started = 0;               // the run's first ET call is done (ground_temp set)
  int hmet_start_skipped = 0;       // the records before the start date are passed over
};
