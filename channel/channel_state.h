// Members of the run's model object owned by the channel subsystem: storm
// drains (group 7), the channel network (group 8) and lakes (group 9).
#pragma once
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"

// Group 7: storm drains and the superlink pipe network.
struct storm_drain_group {
  int storm_sewer_on = 0;
  int superlink_c_opt_on = 0;
  int high_head_release_on = 0;
  int superlink_drainmod_on = 0;
  int superlink_junc_location_on = 0;
  int superlink_node_location_on = 0;
  int superlink_junc_flow_on = 0;
  int superlink_node_flow_on = 0;
  // Storm-drain clock.
  double sewer_timestep = 0.0;  // seconds
  double sewer_timestep_days = 0.0;
  double sewer_last_time = 0.0;
  double sewer_next_time = 0.0;
  // The superlink network on the grid.
  int num_superjunctions = 0;
  int num_superlinks = 0;
  int superlink_node_dim = 0;
  int superlink_tiles_on = 0;
  std::vector<int> superjunct_i;
  std::vector<int> superjunct_j;
  block_2d<int> superlink_node_i;  // [node][superlink]
  block_2d<int> superlink_node_j;
  std::vector<int> superlink_cnodes;
  block_2d<int> inlet_type;  // row 0: superjunctions
  std::vector<int> superlink_junc_gnum;
  block_2d<int> superlink_node_gnum;
  block_2d<double> flow_to_superlink;
  block_2d<double> superlink_tile_flow;
  block_2d<double> indep;
  std::vector<double> Q_tile_grid;
  std::vector<double> vol_tile_grid;
  std::vector<double> tilerecharge_to_gw;
};

// Group 8: the channel network.
struct channel_network_group {
  int num_links = 0;
  int max_nodes = 0;
  double overbank_max_dv = 0.01;
  file_object outlet_hydro_file;
  int chan_mesh_on = 0;
  // Link and node arrays, [node][link], and the nodes of each link.
  std::vector<int> nx;
  block_2d<double> yp;   // water-surface elevation, m
  block_2d<double> qp;   // discharge, m3/s
  block_2d<double> bel;  // bed elevation, m
  // Hydrograph locations: node and link of each, and the event's peak there.
  int num_hydro_points = 0;
  std::vector<int> hnode;
  std::vector<int> hlink;
  std::vector<double> loc_peak_q;
  // Channel clock.
  double chan_timestep = 0.0;  // seconds
  double chan_timestep_days = 0.0;
  double chan_last_time = 0.0;
  double chan_next_time = 0.0;
  int gw_chan_count = 0;
  // Channel routing method (CHAN_* scheme).
  int chan_drain_on = 0;
  double first_order_chan_q = 0.0;
  int linknode_size = 0;
  int chan_sed_requested = 0;
};

// Group 9: lakes.
struct lake_group {
  int lake_first_pass_on = 1;
  int lakes_on = 0;            // the channel network has lakes
  std::vector<int> lake_mask;  // per cell: channel lake number, 0 none
  std::vector<double> lake_volume;   // per lake, m3
  std::vector<double> lake_rain_in;  // per lake: rain volume for the constituent balance, m3
  double lake_in_total = 0.0;        // rain on lake cells, m3
  std::string chan_point_input;  // CHAN_POINT_INPUT
};
