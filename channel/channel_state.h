// Members of the run's model object owned by the channel subsystem: storm
// drains (group 7), the channel network (group 8) and lakes (group 9).
#pragma once
#include <utility>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"

struct time_series;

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
  int drain_flow_on = 0;  // the drains exchanged water with the surface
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
  block_2d<double> Q_node;            // [node][superlink] pipe flow, m3/s
  block_2d<double> slink_node_depth;  // [node][superlink] pipe head, m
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
  block_2d<double> new_bel;  // [node][link] bed elevation after channel sediment transport, m
  block_2d<double> org_bel;  // [node][link] bed elevation at the start, m
  // Hydrograph locations: node and link of each, and the event's peak there.
  int num_hydro_points = 0;
  std::vector<int> hnode;
  std::vector<int> hlink;
  std::vector<double> loc_peak_q;
  // Groundwater-flux output nodes (IN_GWFLUX_LOCATION) and the river-aquifer
  // exchange accumulated at every node since the last output, [node][link].
  int num_gwflux_points = 0;
  std::vector<int> gwflink;
  std::vector<int> gwfnode;
  block_2d<double> av_qriv;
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
  std::vector<int> ltype;     // per link: link type word
  std::vector<int> og_nx1;    // per link: node count before lakes took nodes over
  std::vector<int> lake2link; // per link: the lake that a lake link carries
  std::vector<double> dx;     // per link: node spacing, m
  block_2d<double> area;      // [node][link] flow area, m2
  double chan_water_vol = 0.0;  // water in the channels, m3
  block_2d<double> chan_depth;  // [node][link] water depth, m
  // Outlet head boundary: the BOUND_TS series (not owned), or null.
  time_series* bound_series = nullptr;
  // Grid-stream lists: per stream cell the number of grid cells it crosses
  // and their cell numbers [stream cell][entry].
  std::vector<int> gst_ncellsingrid;
  block_2d<int> gst_gnum;
  // Second result of each hydrograph location in the event (1-based).
  std::vector<double> loc_second_q;
  int num_stream_outputs = 0;  // stream output locations (sediment calibration)
  // Channel point sources (CHAN_POINT_INPUT): the open file, the point index
  // of each position, the inflow (m3/s) and constituent concentration
  // [constituent][position] by that index, and the time of the next block.
  file_object chan_point_file;
  std::vector<int> chan_point_address;
  std::vector<double> chan_pt_flow;
  block_2d<double> chan_point_conc;
  double chan_pt_next_time = 0.0;  // Julian days
};

// Group 9: lakes.
struct lake_group {
  int lake_first_pass_on = 1;
  int lakes_on = 0;            // the channel network has lakes
  std::vector<int> lake_mask;  // per cell: channel lake number, 0 none
  std::vector<double> lake_volume;   // per lake, m3
  std::vector<double> lake_rain_in;  // per lake: rain volume for the constituent balance, m3
  double lake_in_total = 0.0;        // rain on lake cells, m3
  int num_lakes = 0;
  std::vector<double> lake_elev;     // per lake: water-surface elevation, m
  std::vector<int> lake_cells;       // per lake: number of inundated cells
  // Per lake: grid row and column of each inundated cell, in search order.
  std::vector<std::vector<std::pair<int, int>>> lake_search;
  std::vector<double> lake_in_dv;    // per lake: volume received from cells in the step, m3
  std::vector<double> lake_out_dv;   // per lake: volume given to cells in the step, m3
  double lake_in_event = 0.0;        // m3
  double lake_out_total = 0.0;       // m3
  double lake_out_event = 0.0;       // m3
  int chan_pt_on = 0;                // channel point-source inputs are present
  std::string chan_point_input;  // CHAN_POINT_INPUT
};
