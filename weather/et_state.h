// Evapotranspiration state of a long-term run (the lake evaporation's run
// total is cumulative_lake_evap, which the water balance reads)
// (weather/evapo_trans.cpp, weather/lake_evap.cpp, weather/weather_steps.cpp):
// members of the model's precipitation group.
#pragma once
#include <vector>

struct et_state {
  std::vector<double> ground_temp;  // per cell, ground surface temperature, K
  int et_started = 0;               // the run's first ET call is done (ground_temp set)
  int hmet_start_skipped = 0;       // the records before the start date are passed over
  double hourly_drained_cm = 0.0;   // the land cells' lower-bucket drainage at the last hourly line, cm
  // Work space of the ET and lake steps, sized at their first call: per cell
  // what the ET step has to say (bits, printed in cell order after its
  // parallel loop), and one slot per block of lakes for the evaporated volume.
  std::vector<unsigned char> et_cell_notes;
  std::vector<double> lake_evap_parts;
};
