// Members of the run's model object owned by the channel subsystem: storm
// drains (group 7), the channel network (group 8) and lakes (group 9).
#pragma once
#include "core/file_object.h"

// Group 7: storm drains and the superlink pipe network.
struct storm_drain_group {
  int storm_sewer_on = 0;
};

// Group 8: the channel network.
struct channel_network_group {
  int num_links = 0;
  int max_nodes = 0;
  double overbank_max_dv = 0.01;
  file_object outlet_hydro_file;
  int chan_mesh_on = 0;
};

// Group 9: lakes.
struct lake_group {
  int lake_first_pass_on = 1;
};
