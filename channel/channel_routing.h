// Explicit diffusive-wave routing of the channel network: discharge is
// conveyance times the square root of the water-surface slope between
// nodes, storage a finite-volume balance per node, and a predictor-corrector
// pass averages the discharges of the old and the predicted state. The
// channel interval is cut into Courant-limited sub-steps; a sub-step that
// drives a node's area negative is undone and halved. Lakes take the
// channel nodes they flood and give them back when they fall dry.
#pragma once

#include "core/arrays.h"

struct model;

// Volumes of one routing call, m3.
struct route_volumes {
  double outlet = 0.0;       // through the outlet node
  double sewer = 0.0;        // from the storm drains
  double lateral_in = 0.0;   // lateral inflow into the nodes
  double lateral_out = 0.0;  // lateral flow out of the nodes (negative)
  double point_in = 0.0;     // stream point-source series feeding the nodes
  double point_out = 0.0;    // stream point-source series taking from them (magnitude)
  double point_file = 0.0;   // the CHAN_POINT_INPUT points: what they gave less what they took
  double point_unmet = 0.0;  // what the withdrawing points asked and their nodes did not hold
  double pumped = 0.0;       // brought by the channel pumps from their cells
  double bdy_removed = 0.0;  // given back by held boundary cells (water their boundary gives)
  double bdy_added = 0.0;    // passed to held boundary cells (water their boundary takes)
};

// Advances the network over t seconds. The volume the channel pumps took
// from their cells since the last call enters their nodes over the t
// seconds (a node a lake has taken keeps its pump's volume waiting). With
// STREAM_LOSS or lake seepage (MLAKE) the beds exchange water with the
// aquifer every sub-step: the channel nodes through qriv (a loss limited to
// what the node holds), the cells through gw_chan_exchange, the lakes and
// their cells through lake_gw_rate into lake_source. Returns the result of
// the last stream-aquifer exchange (0 when it was not called: 1 some node
// gains from the aquifer, 2 losses only), or -1 after a fatal failure (its
// message printed, code 4000 reported).
int ex_flow_route(model& m, double t, route_volumes& v);

// Discharges of every routed link, the structure links and the outlet at
// the current state into q ([node][link]), for a sub-step of dt_s seconds.
// 0, or -1 after a negative outlet slope or a failed structure.
int compute_discharges(model& m, block_2d<double>& q, double dt_s);

// Volumes of one continuity pass, m3.
struct continuity_volumes {
  double lateral_in = 0.0;
  double lateral_out = 0.0;  // negative
  double sewer = 0.0;
  double point_in = 0.0;
  double point_out = 0.0;   // magnitude
  double point_file = 0.0;  // the CHAN_POINT_INPUT points, net
  double point_unmet = 0.0; // withdrawals their nodes did not hold
  double pumped = 0.0;      // from the channel pumps
};

// New flow area of every routed node in a (from a's current value) after
// dt_s seconds of the discharges q, the lateral inflow and the point
// sources, the pumps' inflow (pump_inflow), and the share dt_s / t of the
// storm-drain outfall volumes waiting for their nodes (t the routing call's
// seconds). A point that withdraws (a POINTSOURCE series or a
// CHAN_POINT_INPUT point) takes no more than the node holds with what the
// other terms bring it in the sub-step, and the volumes book what it took.
// With STREAM_LOSS the node's qriv adds too; a loss that would empty the
// node is cut in qriv itself to what the node holds (all of it when the
// other terms take water, else its water at the start). The outlet node
// held by HEAD_BOUND keeps its area (its exchange passes with its
// discharge).
continuity_volumes chan_volume_balance(model& m, const block_2d<double>& q, block_2d<double>& a, double dt_s, double t);

// The sub-step after the Courant number `courant` of sub-step dt_s: divided
// so that it falls under max_courant, and 0.0015 s where that would be
// below 0.001 s.
double courant_substep(double dt_s, double courant, double max_courant);

// Flow area of a node at water-surface elevation `stage`, the node's own
// state left alone; false (message printed, code 4000) when it cannot be
// evaluated.
bool area_at_stage(model& m, int node, int link, double stage, double& area);

// Some lake of the network stands above its minimum level (MINWSE).
bool lake_above_minimum(const model& m);

// Books every lake's exchange since the last booking into the event and
// run totals, and clears it: by default the exchange with its cells, with
// `channel` the exchange with the channel network (the links' flows and the
// nodes taken and released), which has its own event totals.
void book_lake_exchange(model& m, bool channel = false);

// Start-up, after the channel set-up and the outlet boundary: refuses a
// network the routing cannot route (message, code 4000) and tells whether
// the channels take part from the start.
void prepare_channel_routing(model& m);
