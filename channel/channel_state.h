// Members of the run's model object owned by the channel subsystem: storm
// drains (group 7), the channel network (group 8) and lakes (group 9).
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel/lake_cells.h"
#include "channel/pumps.h"
#include "channel/structures.h"
#include "core/arrays.h"
#include "core/file_object.h"

struct time_series;

// Work arrays of the superlink solution, sized at the drain step's first
// call of a run and kept for it. Per-superlink tables are [superlink][k]
// (k a computational node 1..n+1 or element 1..n), one row per superlink so
// that the recurrences of different superlinks touch different rows.
struct superlink_work {
  int row_length = 0;   // largest superlink_cnodes + 1
  block_2d<double> ldepth, A, hyd_R, top_width, n_veloc, l_veloc;
  block_2d<double> a, b, c, P, D, E, U, V, W, X, Y, Z;
  // Per superlink: the end conditions and the end flows as linear functions
  // of the two superjunction heads.
  std::vector<double> kappa_u, lambda_u, mu_u, kappa_d, lambda_d, mu_d;
  std::vector<double> alpha_uu, alpha_ud, chi_u, alpha_du, alpha_dd, chi_d;
  // What a superjunction raised to its bottom could not give, per superlink
  // of the last sub-step, m3/s: the cut of a start flow Q_u > 0 leaving its
  // upstream junction and of an end flow Q_d < 0 drawn from its downstream one.
  std::vector<double> qu_reduction, qd_draw_reduction;
  // How much less than the junction solve counted on each superlink's
  // upstream and downstream superjunction received in the last sub-step,
  // m3/s: the pipe nodes gave only what they held.
  std::vector<double> us_shortfall, ds_shortfall;
  std::vector<double> node_held;  // water of each interior node of one superlink when the sub-step began, m3
  std::vector<char> node_done;    // the nodes of one superlink whose flows out are settled
  block_2d<double> F;                // junction matrix
  std::vector<double> rhs;           // its right-hand side, then the solved heads
  std::vector<double> raised_outflow;  // flow leaving each superjunction raised to its bottom, m3/s
  std::vector<int> indx;             // LU row permutation
  std::vector<double> vv;            // LU implicit row scaling
  double tau = 0.0;                  // stable sub-step of the last step, s
  file_object flows_file;            // "superlink_flows.out"
};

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
  // The most computational nodes of one superlink: the last row of the
  // [node][superlink] and [element][superlink] tables of the network.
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
  block_2d<double> Q_node;            // [node][superlink] inlet inflow at pipe nodes, m3/s
  block_2d<double> slink_node_depth;  // [node][superlink] water depth over the invert, m
  block_2d<double> indep;
  std::vector<double> Q_tile_grid;
  std::vector<double> vol_tile_grid;
  std::vector<double> tilerecharge_to_gw;
  // Channel link and node that each superjunction outlet discharges into.
  std::vector<int> superlink_chan_con_link;
  std::vector<int> superlink_chan_con_node;

  // The network as read. Superlinks 1..num_superlinks, superjunctions
  // 1..num_superjunctions; per-superlink tables are [row][superlink] with
  // computational nodes 1..superlink_cnodes + 1 and computational elements
  // 1..superlink_cnodes (after refinement with SUPERLINK_C_OPT; without it
  // every pipe is one element and every input node one node).
  std::vector<int> us_sjunc;  // per superlink: upstream superjunction
  std::vector<int> ds_sjunc;  // per superlink: downstream superjunction
  std::vector<int> nnodes;    // per superlink: pipes as read (nodes are 1..nnodes + 1)
  std::vector<double> sjunc_ground_elev;  // per superjunction, m
  std::vector<double> sjunc_bottom_elev;  // invert, m
  std::vector<double> sjunc_area;         // plan area, m2
  std::vector<double> sjunc_grate_sidelength;
  std::vector<double> sjunc_grate_dia;
  std::vector<int> bound;  // per superjunction: 1 for a fixed-head boundary (inlet type 11 or more)
  // Per computational node [node][superlink].
  block_2d<double> node_ground_elev;
  block_2d<double> slink_node_Zinv;  // invert, m
  block_2d<double> node_area;        // plan area, m2
  block_2d<double> grate_sidelength_node;
  block_2d<double> grate_dia_node;
  // Per computational element [element][superlink].
  block_2d<int> sec_type;  // 1 circular, 2 fitted closed section, 3 rectangular
  block_2d<double> diameter;  // diameter or height, m
  block_2d<double> width;     // m
  block_2d<double> pipe_slope;
  block_2d<double> pipe_roughness;  // Manning n
  block_2d<double> pipe_length;     // length of the input pipe the element belongs to, m
  block_2d<double> dxc;             // element length, m
  block_2d<double> superlink_pipe_conductivity;  // leaky-pipe conductivity, cm/h (> 0: a tile drain)
  block_2d<double> drain_spacing;                // m
  // Computational node and element of each input node and pipe [input][superlink].
  block_2d<int> otc_node;
  block_2d<int> otc_pipe;
  // Grid-pipe file: cells k = 1..num_gpi_cells, entries e = 1..gpi_ncellsingrid[k],
  // tables [e][k].
  int num_gpi_cells = 0;
  std::vector<int> gpi_ncellsingrid;
  block_2d<int> gpi_link;
  block_2d<int> gpi_node;
  block_2d<int> gpi_gnum;
  block_2d<double> gpi_pct;

  // State of the drain network between steps.
  int drain_network_active = 0;  // the drain step runs (cleared while the network idles)
  int drain_call_count = 0;      // drain steps taken
  int sewer_flow_present = 0;    // drain water has reached the channel (set, never cleared)
  int tile_flow_present = 0;     // tile drains took groundwater in the last step
  std::vector<double> sjunc_head;        // per superjunction, m
  std::vector<double> sjunc_inflow;      // inlet inflow of the step (a rate for boundary junctions)
  std::vector<double> sjunc_spill_vol;   // volume delivered to the channel, m3 (the channel step clears it)
  std::vector<double> sjunc_return_vol;  // volume given back to the surface, m3
  block_2d<double> slink_elem_Q;         // [element][superlink] element flow, m3/s
  std::vector<double> cell_sewer_volume;  // per cell: volume taken in (negative: given back), m3
  std::vector<double> drain_depth_before;  // per cell: overland depth as the drain step began, m (soil erosion)
  block_2d<double> sewer_chan_inflow;     // [node][link] drain inflow volume per channel node, m3
  double drain_storage_volume = 0.0;      // water held by pipes and junctions, m3
  double sjunc_spill_total = 0.0;         // outfall volume to channels booked by the channel step, m3
  double sjunc_spill_total2 = 0.0;
  superlink_work superlink_ws;
};

// Link type word bits (`ltype`).
inline constexpr int link_subsurface = 1;    // exchanges with groundwater through its bed
inline constexpr int link_erodible = 2;
inline constexpr int link_trapezoid = 4;
inline constexpr int link_breakpoint = 8;
inline constexpr int link_compound = 16;     // trapezoid with a wider one above bankfull
inline constexpr int link_lake = 32;
inline constexpr int link_structure = 64;
inline constexpr int link_overbank = 256;
inline constexpr int link_backwater = 512;

// Group 8: the channel network. Links are numbered 1..num_links, the nodes
// of a link 1..nx[link]; element 0 of every array is allocated and unused.
// Per-link arrays have links_dim + 1 elements; node arrays are [node][link]
// blocks of nodes_dim + 1 rows and links_dim + 1 columns.
struct channel_network_group {
  int num_links = 0;
  int max_nodes = 0;
  int links_dim = 0;  // num_links + 1
  int nodes_dim = 0;  // max_nodes + 1
  // Routing constants of the channel input file.
  double alpha = 0.0;
  double beta = 0.0;
  double theta = 0.0;
  // Per link.
  std::vector<int> ldex;      // own number (channel, structure); lake number (lake)
  std::vector<int> nx1;       // the NODES value (2 for a structure link)
  std::vector<int> dslink;    // downstream link, 0 at the outlet
  std::vector<int> ndep;      // number of upstream links
  block_2d<int> uslinks;      // [link][k]: upstream links, k = 1..ndep
  std::vector<double> inv_mannings_n;  // 1 / Manning n
  std::vector<int> bplink;    // erodible break-point link: its ordinal among them, else 0
  // Per node, [node][link].
  block_2d<double> Fr;
  block_2d<double> qp_vol;
  block_2d<double> qp_vol_sed;
  block_2d<double> bottom;        // trapezoid bottom width, m
  block_2d<double> bankfull_dep;  // m
  block_2d<double> lnx;           // node position (X_Y)
  block_2d<double> lny;
  block_2d<double> sslope;        // side slope, horizontal per vertical
  block_2d<double> sslope2;       // side slope above bankfull
  block_2d<double> max_eros;      // largest erosion depth, m
  block_2d<double> Krb;           // bed hydraulic conductivity (groundwater links)
  block_2d<double> Mrb;           // bed thickness
  block_2d<const time_series*> stream_pointsource;  // POINTSOURCE series, or null
  // [node][link]: the water the node's withdrawals (POINTSOURCE series and
  // CHAN_POINT_INPUT points) took over the constituent interval, m3 (with
  // CHAN_CON_TRANS); it takes its mass along. The sub-step's own, set by
  // each continuity pass, counts once the sub-step has settled. Sized with
  // POINTSOURCE cards or a CHAN_POINT_INPUT file.
  block_2d<double> point_withdrawn_vol;
  block_2d<double> point_withdrawn_substep;
  block_2d<double> point_withdrawn_sed;  // the same over the sediment step (with channel sediment)
  block_2d<const pump_record*> stream_pumps;        // PUMPTO record, or null
  block_2d<int> table_num;        // property table of a break-point node
  // Section properties (ex_section).
  block_2d<double> conv;   // conveyance, m3/s
  block_2d<double> dconv;  // d conveyance / d depth, m2/s
  block_2d<double> topw;   // top width, m
  // A break-point depth lay above its table: in this event (cleared at each
  // event start), and in an earlier event or the set-up of the run.
  int xsec_range_exceeded = 0;
  int xsec_range_exceeded_run = 0;
  // Break-point property tables, [depth row][table], and per table its pair
  // count, row count and row spacing (m).
  int max_npairs = 0;
  int max_num_interp = 0;
  int num_xsec_tables = 0;
  int num_erodible_bp_links = 0;
  block_2d<double> xarea;
  block_2d<double> xtw;
  block_2d<double> xk;
  block_2d<double> xp;
  block_2d<double> xi1;    // with chan_mesh_on only
  block_2d<double> xdkda;  // with chan_mesh_on only
  std::vector<int> numpairs;
  std::vector<int> numhts;
  std::vector<double> ht_spc;
  // Erodible break-point links: the pair list of every node,
  // [erodible link][node][pair], and per node the highest stage seen and the
  // bed sand volume at the start, then at the last section update.
  block_3d<double> xbp_lnn;
  block_3d<double> ybp_lnn;
  block_2d<double> max_yp;
  block_2d<double> ch_sand_vol0;
  int overbank_links_on = 0;
  // Hydraulic structures: the elements in file order and per link its
  // count, first and last element.
  int num_struct_elems = 0;
  std::vector<struct_elem> struct_list;
  std::vector<struct_link_index> struct_elem_list;
  // Pumps of the channel input file (PUMPTO), newest last; stream_pumps
  // points into them.
  std::vector<std::unique_ptr<pump_record>> pump_list;
  // Grid-stream file: per stream cell its link/node pairs, [stream cell][k].
  int num_stream_cells = 0;
  int max_nodes_per_stream_cell = 0;
  block_2d<int> gst_link;
  block_2d<int> gst_node;
  block_2d<int> gst_row;
  block_2d<int> gst_col;
  block_2d<double> gst_pct;         // fraction of the cell given to the pair
  block_2d<double> gst_sac_weight;
  block_2d<double> gst_Vlat;        // lateral volume of the step, m3
  // The water each pair spilled from its node onto its cell since the last
  // channel constituent routing, m3, where that routing hands the spill its
  // share of the node's constituents (spills_carry_mass); gst_Vlat then
  // keeps what the cells gave.
  block_2d<double> gst_spill_vol;
  // The network as read, kept for lakes that capture stream nodes.
  int og_num_links = 0;
  std::vector<int> og_ndep;
  std::vector<int> og_dslink;
  std::vector<int> og_ltype;
  block_2d<int> og_uslinks;  // [link][k], k = 1..4
  int lake_gw_on = 0;        // lakes lose water through their beds (MLAKE)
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
  // Water passed at each hydrograph location since its event began, m3
  // (calibration runs: OPTIMIZE without OPTIMIZE_SED), 1-based. The three
  // location arrays are sized when the location list is read.
  std::vector<double> hydro_point_vol;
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
  std::vector<int> ltype;     // per link: link type word (link_* bits)
  std::vector<int> og_nx1;    // per link: node count as read, before lakes took nodes over
  std::vector<int> lake2link; // per link: the lake that a lake link carries
  std::vector<double> dx;     // per link: node spacing, m
  block_2d<double> area;      // [node][link] flow area, m2
  double chan_water_vol = 0.0;  // water in the channels, m3
  block_2d<double> chan_depth;  // [node][link] water depth, m
  // Per-node routing state made by the channel set-up, [node][link].
  block_2d<double> yp_max_flood;  // highest water-surface elevation reached, m
  block_2d<double> area_old;      // flow area at the start of the channel step, m2
  block_2d<double> stdummy;       // spare
  block_2d<int> con_vect;         // active cell under each node, 0 none
  block_2d<double> qlat;          // lateral inflow of the step, m3/s
  block_2d<double> qriv;          // stream-aquifer exchange (stream loss or constituents)
  // Grid-stream pairs, [stream cell][k].
  int gst_file_on = 0;            // the grid-stream file gave the stream cells
  block_2d<double> gst_qlat;      // lateral flow of each pair, m3/s
  block_2d<double> gst_qriv;      // stream-aquifer exchange of each pair
  block_2d<double> gst_qriv_vol;  // and its volume
  std::vector<double> gst_Vp;     // links_dim x nodes_dim
  block_2d<double> gst_cgw_weight;  // conceptual-groundwater weight of each pair
  // Output lists read by the set-up; each has count + 1 elements.
  std::vector<int> celrowloc;     // cell locators: row and column (cell number: gnumlocater)
  std::vector<int> celcolloc;
  std::vector<int> slink;         // stream (sediment) output locations
  std::vector<int> snode;
  std::vector<int> sjunc;         // superjunction output list
  int num_sjunc_outputs = 0;
  std::vector<int> sl_link;       // superlink node output list
  std::vector<int> sl_node;
  int num_sl_outputs = 0;
  int num_headwater_links = 0;    // links with no upstream link
  int chan_wet = 0;               // a node started with water in it
  // Outlet head boundary: the BOUND_TS series (not owned), or null.
  time_series* bound_series = nullptr;
  // Grid-stream lists: per stream cell the number of link/node pairs it
  // feeds and its active-cell number by pair, [stream cell][k].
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
  double chan_pt_next_time = 0.0;  // Julian days; 0 once the last block is read
  int chan_pt_num_points = 0;      // NUMPT
  int chan_pt_num_periods = 0;     // NRPDS: blocks after the first
  int chan_pt_blocks_read = 0;     // blocks read by the time loop
  int chan_pt_next_date[5] = {};   // year, month, day, hour, minute of the next block
};

// Group 9: lakes.
struct lake_group {
  int lake_first_pass_on = 1;
  int lakes_on = 0;            // the channel network has lakes
  std::vector<int> lake_mask;  // per cell: channel lake number, 0 none
  std::vector<double> lake_volume;   // per lake, m3
  std::vector<double> lake_source;        // per active cell: lake seepage (lakes losing to groundwater)
  std::vector<int> og_gwbound_type;       // per active cell: gwbound as read, kept when lakes take cells
  double lake_in_total = 0.0;        // rain on lake cells, m3
  int num_lakes = 0;
  // Per lake (num_lakes + 2 elements), from the channel input file.
  std::vector<double> minwse;
  std::vector<double> initwse;
  std::vector<double> maxwse;
  std::vector<int> numpts;           // search-order cells
  std::vector<int> yes_static_lake;  // 1 after STATIC
  std::vector<int> numrate;          // rating-table rows
  std::vector<int> yes_defined_curve_lake;
  block_2d<double> lake_rate_elev;    // [lake][row]
  block_2d<double> lake_rate_volume;
  block_2d<double> lake_rate_area;
  std::vector<double> Mlake;         // bed thickness (MLAKE), m
  std::vector<int> calc_loss;        // 1 when MLAKE was given
  std::vector<double> prevlake_volume;
  std::vector<double> lake_volume_last_chan;
  std::vector<double> lake_area;     // m2
  std::vector<int> new_flooded_grid; // per cell: newly flooded
  block_2d<double> pct_flooded;      // [node][link] flooded fraction
  std::vector<double> lake_elev;     // per lake: water-surface elevation, m
  std::vector<int> lake_cells;       // per lake: number of inundated cells
  // Per lake: grid row and column of each inundated cell, in search order.
  std::vector<std::vector<std::pair<int, int>>> lake_search;
  // Per lake: volume received and given since the last booking, m3: the
  // overland steps' exchange with the cells, then the channel step's with
  // the links and the nodes, each booked apart.
  std::vector<double> lake_in_dv;
  std::vector<double> lake_out_dv;
  double lake_in_event = 0.0;        // m3 the lakes took from their cells in the event (overland water)
  double lake_out_total = 0.0;       // m3
  double lake_out_event = 0.0;       // m3 the lakes gave their cells in the event
  double lake_chan_in_event = 0.0;   // m3 the channel links and the nodes the lakes took gave them in the event
  double lake_chan_out_event = 0.0;  // m3 the lakes gave the links below them and the nodes they released
  int chan_pt_on = 0;                // channel point-source inputs are present
  std::string chan_point_input;  // CHAN_POINT_INPUT
  // Lake cell updates: whether the lakes' search orders share a cell (-1 not
  // yet known, 0 no, 1 yes), each lake's lines of the current update, and
  // whether the run has already warned of a lake at its largest extent.
  int lake_search_shared = -1;
  std::vector<lake_cell_notes> lake_notes;
  int lake_extent_warned = 0;
};
