// State of the layered snowpack model (weather/snowpack.cpp) besides each
// cell's record in sn_stat: the cells' wetting fronts and the scalars all
// cells share. Members of the model's snow group.
#pragma once
#include <vector>

// One wetting front of a cell's pack.
struct snow_front {
  double start = 0.0;    // start time, stored negated
  double flux = 0.0;
  double volume = 0.0;
  double arrival = 0.0;  // arrival time at the bottom of the pack
  double closing = -1.0; // -1 while the front is open
};

struct snowpack_model_state {
  std::vector<std::vector<snow_front>> wave;  // per cell, fronts numbered from 1 (entry 0 unused)
};
