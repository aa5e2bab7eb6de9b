// Members of the run's model object owned by the output subsystem: channel
// output files (group 3), constituent map writers (group 6) and the overland
// lake and output switches (group 15).
#pragma once
#include <string>

#include "core/file_object.h"

// Group 3: channel output files.
struct channel_output_group {
  file_object chan_depth_file;
};

// Group 6: constituent map writers.
struct constituent_map_group {
  std::string con_output_name = "con_output";  // base name of constituent outputs
};

// Group 15: overland lakes and output switches.
struct output_switch_group {
  int overland_lake_map_on = 0;
  double discharge_output_factor = 35.314667;  // cubic feet per cubic metre
  int grass_float_maps_on = 1;
};
