// Members of the run's model object owned by the sediment and water-quality
// subsystem: overland constituents and mass balances (group 5), channel and
// lake constituents (group 10), the sediment record (group 12) and channel
// sediment (group 13).
#pragma once
#include "core/arrays.h"
#include "core/file_object.h"

// Group 5: overland constituents and mass balances.
struct overland_constituent_group {
  int ov_con_trans = 0;
  // Per-constituent mass balances; each array bears its own name in the
  // range report made when it is released.
  checked_array<double> precip_conc{"precip_conc"};
  checked_array<double> OV_MASS_INIT{"OV_MASS_INIT"};
  checked_array<double> OV_MASS_FINAL{"OV_MASS_FINAL"};
  checked_array<double> OV_MASS_OUT{"OV_MASS_OUT"};
  checked_array<double> OV_QLAT_MASS{"OV_QLAT_MASS"};
  checked_array<double> OV_MASS_DECAY{"OV_MASS_DECAY"};
  checked_array<double> OV_POINT_MASS{"OV_POINT_MASS"};
  checked_array<double> OV_EXFIL_MASS{"OV_EXFIL_MASS"};
  checked_array<double> OV_PRECIP_MASS{"OV_PRECIP_MASS"};
  checked_array<double> OV_INFIL_MASS{"OV_INFIL_MASS"};
  checked_array<double> OV_MASS_ERROR{"OV_MASS_ERROR"};
  checked_array<double> OV_LAND_MASS{"OV_LAND_MASS"};
  checked_array<double> OV_LAND_MASS_INIT{"OV_LAND_MASS_INIT"};
  checked_array<double> OV_LAND_MASS_FINAL{"OV_LAND_MASS_FINAL"};
  checked_array<double> OV_UPTAKE_MASS{"OV_UPTAKE_MASS"};
  checked_array<double> event_ov_mass_init{"event_ov_mass_init"};
  checked_array<double> event_ov_decay_mass{"event_ov_decay_mass"};
  checked_array<double> event_ov_uptake_mass{"event_ov_uptake_mass"};
  checked_array<double> event_ov_infil_mass{"event_ov_infil_mass"};
  checked_array<double> event_ov_exfil_mass{"event_ov_exfil_mass"};
  checked_array<double> event_ov_qlat_mass{"event_ov_qlat_mass"};
  checked_array<double> event_ov_mass_out{"event_ov_mass_out"};
  checked_array<double> event_ov_point_mass{"event_ov_point_mass"};
  checked_array<double> event_ov_precip_mass{"event_ov_precip_mass"};
  checked_array<double> event_ov_land_mass{"event_ov_land_mass"};
  checked_array<double> event_ov_neg_mass{"event_ov_neg_mass"};
  checked_array<double> ov_out_dmt{"ov_out_dmt"};
  checked_array<double> ov_point_dmt{"ov_point_dmt"};
  checked_array<double> ov_decay_dmt{"ov_decay_dmt"};
  checked_array<double> ov_infil_dmt{"ov_infil_dmt"};
  checked_array<double> ov_qlat_dmt{"ov_qlat_dmt"};
  checked_array<double> ov_uptake_dmt{"ov_uptake_dmt"};
  checked_array<double> ov_nsm_dmt{"ov_nsm_dmt"};
  checked_array<double> ov_nsm_dmt_in{"ov_nsm_dmt_in"};
  checked_array<double> ov_nsm_dmt_out{"ov_nsm_dmt_out"};
  checked_array<double> ov_precip_dmt{"ov_precip_dmt"};
  checked_array<double> ov_exit_mass{"ov_exit_mass"};
  checked_array<double> GLOBAL_MASS_CON_ERROR{"GLOBAL_MASS_CON_ERROR"};
  checked_array<double> GLOBAL_MASS_DECAY{"GLOBAL_MASS_DECAY"};
  checked_array<double> GLOBAL_MASS_INIT{"GLOBAL_MASS_INIT"};
  checked_array<double> GLOBAL_MASS_FINAL{"GLOBAL_MASS_FINAL"};
  checked_array<double> GLOBAL_POINT_SOURCE{"GLOBAL_POINT_SOURCE"};
  checked_array<double> GLOBAL_MASS_OUT{"GLOBAL_MASS_OUT"};
  checked_array<double> GLOBAL_GW_MASS{"GLOBAL_GW_MASS"};
  checked_array<int> constituent_type{"constituent_type"};
  double kinetics_timestep_factor = 1.0;
  double mixing_layer_depth = 40.0;
  checked_array<double> water_soil_partition_coef{"water_soil_partition_coef"};
  array_3d<double> soil_mass;
  array_3d<double> soil_conc;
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
