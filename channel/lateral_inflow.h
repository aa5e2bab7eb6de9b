// The lateral exchange between the stream cells of the grid and the channel
// nodes they feed: a weir from the cell into the channel, or, on overbank
// and backwater links, a submerged weir or a Manning flow either way.
#pragma once

struct model;

// The submergence factor of a weir for x = (tail head / head)^1.5: 1 up to
// x = 0.76, then down through 0.947 (x 0.8) and 0.75 (x 0.95) to 0 at 1;
// 0 above 1 - 1e-7.
double submergence_factor(double x);

// Moves the water of one step of t seconds between every stream cell and
// its channel nodes: fills qlat (m2/s) and gst_qlat (m3/s, positive into the
// channel) and changes the cells' depths. Returns the volume the lumped soil
// models sent into the channels (none are simulated here: 0). A held
// boundary cell keeps its depth: the volume the channels spilled onto held
// cells goes to to_held (water the boundary takes), the volume held cells
// gave the channels to from_held (water the boundary gives), both m3.
double add_lateral_inflow(model& m, double t, double& to_held, double& from_held);

// Whether the water a channel node spills over its banks takes its share of
// the node's constituents to the cell in the channel constituent routing
// (both the channels and the cells keep constituent books): the spilled
// volumes then go to gst_spill_vol, not gst_Vlat.
bool spills_carry_mass(const model& m);

// Books a spilled volume (m3, positive onto the cell) of pair k of stream
// cell s, or its reduction (negative), where the constituents read it.
void book_spill(model& m, int s, int k, double volume);
