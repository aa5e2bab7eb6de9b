// Members of the run's model object owned by the output subsystem: channel
// output files (group 3), constituent map writers (group 6) and the overland
// lake and output switches (group 15).
#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/file_object.h"
#include "output/segment_exchange.h"
#include "input/lakes_lowspots.h"

// Group 3: channel output files.
struct channel_output_group {
  file_object chan_depth_file;
  file_object chan_discharge_file;
  file_object chan_stage_file;
  file_object chan_velocity_file;
  file_object chan_sed_flux_file;
};

// Group 6: constituent map writers.
struct constituent_map_group {
  std::string con_output_name = "con_output";  // base name of constituent outputs
};

// Group 15: overland lakes and output switches.
struct output_switch_group {
  int overland_lake_map_on = 0;
  std::vector<int> oland_lake_mask;       // per cell: overland lake number, 0 none
  int num_oland_lakes = 0;
  std::vector<lake_record> oland_lakes;   // 1-based
  std::vector<int> oland_lake_new;        // per cell: current overland lake number, 0 none
  double olake_gain_volume = 0.0;         // run total into the overland lakes (rain, routing, joined cells), m3
  double olake_total_volume = 0.0;        // water over the lakes' cells before the last lake update, m3
  double olake_loss_volume = 0.0;         // run total out of the overland lakes, m3
  int olake_update_on = 0;                // some water reached an overland lake since the last update
  // Work list of the lake update, kept for the run: candidate cells as
  // (key, cell number), keys ground plus water depth or level minus ground.
  std::vector<std::pair<double, int>> olake_candidates;
  double discharge_output_factor = 35.314667;  // cubic feet per cubic metre
  int grass_float_maps_on = 1;
  // Output switches (start-up copy).
  int depth_on = 0;
  int include_channel_depth_on = 0;
  int dis_rain_on = 0;
  int gw_recharge_cum_on = 0;
  int gw_recharge_inc_on = 0;
  int inf_depth_on = 0;
  int surf_moist_on = 0;
  int chan_depth_on_2 = 0;
  int discharge_on = 0;
  int chan_sed_flux_on_2 = 0;
  int in_gwflux_location_on = 0;
  int in_celldepdis_location_on = 0;
  int out_dep_location_on = 0;
  int in_theta_location_on = 0;
  int ov_con_map_on = 0;
  int sig_outlet_hydro_on = 0;
  int lake_output_on = 0;
  int vyn_hydro_on = 0;
  int xwindows_on = 0;
  int xdepth_on = 0;
  int xrain_on = 0;
  int xgwrecharge_on = 0;
  int xinfdep_on = 0;
  int xsurf_on = 0;
  int xchan_on = 0;
  int xbig_on = 0;
  double retention_value = 0.0;
  int oland_lakes_read = 0;
  // Cells of the overland depth and water-surface outputs (1-based).
  std::vector<int> overland_depth_row;
  std::vector<int> overland_depth_col;
  std::vector<int> overland_wse_row;
  std::vector<int> overland_wse_col;
  // Time-series and map outputs.
  double ts_output_time = 0.0;  // time column of long-term series lines
  int hydro_line_count = 0;     // outlet hydrograph lines written
  // Block numbers of the link/node series: depth, discharge, velocity,
  // stage, sediment flux, pipe flow, pipe head, pipe tile flow, flood stream.
  std::array<int, 9> linknode_counts{};
  int map_count = 0;                    // map intervals written
  std::vector<double> depth_map_values; // per cell: depth written by the depth map
  std::vector<double> discharge_map_values;  // per cell: flow magnitude of the discharge map
  std::vector<double> gw_recharge_prev;      // per cell: cumulative recharge at the last map
  // Gridded datasets, one per dataset kind (depth ... snow water equivalent).
  std::array<file_object, 15> dataset_files;
  std::array<int, 15> dataset_open{};  // 1 once the kind's header is written
  int dataset_binary = 0;  // datasets are written in the binary form
  q3_data q3;  // reservoir-model segment exchange (Q3_FLUXES)
  // Cells of the depth and discharge location series (IN_CELLDEPDIS_LOCATION).
  int num_cell_locations = 0;
  std::vector<int> gnumlocater;  // 1-based: active-cell number of each location
};
