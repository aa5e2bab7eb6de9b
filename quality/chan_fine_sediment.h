// Suspended fine sediment in the channels: the fine classes carried through
// links, junctions, structures and lakes, and settled in the lakes.
//
// Fine class m = 1..num_fine_classes is class number sed_class[m]; per-class
// rows keep the sum of the classes in slot 0. A flux is a volume for the
// routing step (m3), stored at the position of the upper node of its pair:
// at node k of a routed link for the pair (k, k + 1), at the last node for
// what leaves the link (to the link below, a lake or the outside), at a
// structure's nodes for what the structure passes, and at node 1 of a lake
// link for what its lake gives the link below (negative: what it receives
// back).
#pragma once

#include "core/arrays.h"

struct model;

// One channel routing step of `dt` seconds.
void route_chan_fine_sediment(model& m, double dt);

// Sizes the lake sediment arrays, the sediment work arrays and the outlet
// and lake rows of the sand transport; called by the channel set-up.
void alloc_chan_fine_sediment(model& m);

// The kernels of the step, in the order it calls them.
// Lateral inflow of every routed node into ch_wash_vol, then the volumetric
// concentrations SS_node_conc_vol.
void chan_fine_lateral(model& m);
// Fluxes from the concentrations c ([position][m]) limited by the volumes v
// ([node][link][m]): no node and no lake gives more than it holds.
void chan_fine_fluxes(model& m, const block_2d<double>& c, const block_3d<double>& v, block_2d<double>& flux);
// Volumes v and concentrations c of every routed node after the fluxes. A
// channel withdrawal (POINTSOURCE or CHAN_POINT_INPUT) shares a node's load
// with the water that stays, in proportion; `book` adds what the
// withdrawals took to the channel books and, by class, to
// wash_withdrawn_class for the mass sorbed on it.
void chan_fine_update(model& m, const block_2d<double>& flux, block_3d<double>& v, block_2d<double>& c, bool book);
// The volume each lake settles in the step (at most what it holds once its
// outflow to the channels is taken), spread over the lake's cells.
void lake_fine_settling(model& m, double dt);
// Each lake's suspended volumes and concentrations after the step's
// channel, overland and settled volumes.
void lake_fine_budget(model& m);

// Whether the arrays of the fine-sediment routing are sized for the
// network, the classes and the lakes.
bool fine_sediment_arrays_ready(const model& m);
