// Members of the run's model object owned by the explicit channel routing:
// its work arrays, its switches and counters, and the volume totals of the
// channel routing step (group 24). Everything here belongs to one run: a
// second run starts from a fresh model and sizes the arrays for its own
// network.
#pragma once
#include <vector>

#include "channel/channel_state.h"
#include "core/arrays.h"
#include "core/file_object.h"

// Bit of the link type word that a lake sets on a channel link whose every
// node it has taken (the link is then captured and routes nothing).
inline constexpr int link_captured = 128;

// A channel link (trapezoid, break-point or compound) that a lake has taken.
inline bool captured_channel_link(int type) {
  return (type & link_captured) != 0 && (type & (link_trapezoid | link_breakpoint | link_compound)) != 0;
}

// Group 24: the explicit channel routing.
struct channel_routing_group {
  // Work arrays of the routing, [node][link] like the network's node arrays,
  // sized on the run's first routing call (routing_links and routing_nodes
  // hold the size they were made for).
  int routing_links = -1;
  int routing_nodes = -1;
  block_2d<double> area_substep_old;  // flow area at the start of the sub-step, m2
  block_2d<double> area_iter;         // predicted flow area, m2
  block_2d<double> qp_old;            // discharge at the start of the sub-step, m3/s
  block_2d<double> qp_iter;           // discharge of the predicted state
  block_2d<double> qp_last;           // discharge of the start state
  block_2d<int> status_node;          // 1 = the node is taken by a lake
  block_2d<double> qlat_org;          // lateral inflow before the overbank return, m2/s
  block_2d<double> qlat_old;          // lateral inflow at the start of the sub-step
  // Stream-aquifer exchange (STREAM_LOSS): qriv as the exchange gave it at
  // the start of the sub-step, m2/s (+ aquifer to channel); sized with the
  // other work arrays when the stream exchange is on.
  block_2d<double> qriv_old;
  std::vector<double> ov_depth_substep;   // overland depth per cell at the start of the sub-step (overbank)
  std::vector<double> stream_cell_roughness;  // Manning n of each stream cell at its depth (lateral exchange)
  std::vector<int> spilling_outfalls;  // superjunctions whose outfall volume the routing call delivers
  block_2d<double> pump_inflow;        // [node][link] what the pumps deliver over the routing call, m3/s
  int overbank_mode = 0;  // overbank exchange has been on in this run (it stays on)

  // The channel routing step.
  int chan_active = 0;             // the channels take part: lateral inflow, lakes or water of their own
  int chan_route_calls = 0;        // calls of ex_flow_route
  int stream_exchange_result = 0;  // last result of ex_flow_route
  int chan_idle_count = 0;         // dry channel steps of a long-term run
  int lake_above_min = 0;          // some lake stands above its minimum level
  int route_substeps = 0;          // sub-steps of the last routing call
  // Volume totals, m3.
  double chan_outlet_vol = 0.0;     // through the outlet in the last channel step
  double chan_gw_src_vol = 0.0;     // lateral inflow into the channels, the lumped models' and the pumps' inflow
  double chan_neg_lat_vol = 0.0;    // lateral flow out of the channels (negative)
  double chan_lat_vol_total = 0.0;  // net lateral inflow: chan_gw_src_vol + chan_neg_lat_vol
  double sewer_to_chan_vol = 0.0;   // storm drains into the channels
  double chan_pt_vol_total = 0.0;   // channel point sources (point-source file)
  double stream_point_in_vol = 0.0;   // stream point-source series feeding the channels
  double stream_point_out_vol = 0.0;  // stream point-source series taking from them (magnitude)
  // The same for the current event (cleared at each event start).
  double lateral_in_event = 0.0;
  double lateral_out_event = 0.0;  // magnitude
  double stream_point_in_event = 0.0;
  double stream_point_out_event = 0.0;
  // Withdrawals of the channel points (series and CHAN_POINT_INPUT) that
  // their nodes did not hold, m3: over the run and in the event.
  double point_unmet_vol = 0.0;
  double point_unmet_event = 0.0;
  double chan_pt_vol_event = 0.0;  // channel point sources (point-source file)

  // End-of-run channel depth listing: written when its flag is set and its
  // file is open.
  int chan_depth_listing_on = 0;
  file_object chan_hotstart_out_file;
};
