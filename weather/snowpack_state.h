// State of the layered snowpack model (weather/snowpack.cpp) besides each
// cell's record in sn_stat: the cells' wetting fronts; and the snow model's
// report of melt entering the surface. Members of the model's snow group.
#pragma once
#include <vector>

// One wetting front of a cell's pack (weather/snowpack.cpp).
struct snow_front {
  double start = 0.0;    // start time, stored negated
  double flux = 0.0;     // the length of the front's law: the pack depth it crosses, cm
  double volume = 0.0;   // the water the front still holds, cm
  double arrival = 0.0;  // arrival time at the bottom of the pack
  double closing = -1.0; // -1 while the front is open
};

struct snowpack_model_state {
  std::vector<std::vector<snow_front>> wave;  // per cell, fronts numbered from 1 (entry 0 unused)
  // 1 when energy-balance melt entered ov_depth in the last snow_melt call.
  int snow_melt_entered = 0;
};
