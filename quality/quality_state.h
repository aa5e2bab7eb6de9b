// Members of the run's model object owned by the sediment and water-quality
// subsystem: overland constituents and mass balances (group 5), channel and
// lake constituents (group 10), the sediment record (group 12) and channel
// sediment (group 13).
#pragma once
#include "core/file_object.h"

// Group 5: overland constituents and mass balances.
struct overland_constituent_group {
  int ov_con_trans = 0;
  double kinetics_timestep_factor = 1.0;
  double mixing_layer_depth = 40.0;
  int con_sweep_flag = 1;
  int num_contam_table = -1;  // -1: the number of contaminants is not given yet
};

// Group 10: channel and lake constituents.
struct channel_constituent_group {
  int chan_con_trans = 0;
};

// Group 12: the embedded sediment record.
struct sediment_record {
  int soil_erosion = 0;
  int adjust_channel_bed_on = 0;
  int num_sed_classes = 0;
};
struct sediment_group {
  sediment_record sed;
};

// Group 13: channel sediment.
struct channel_sediment_group {
  int chan_sed_on = 0;
};
