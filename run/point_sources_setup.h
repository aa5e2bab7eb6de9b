// The channel network's time-driven inputs before the first step: the head
// boundary at the watershed outlet, the initial channel volume, the channel
// point-source file and the cells that a non-orthogonal channel crosses.
// load_chan_point_sources itself is declared with the other set-up steps.
#pragma once

struct model;

// Sets the outlet's water surface to its bed plus the boundary depth, the
// depth taken from the BOUND_TS series at the current time when one is
// given. The outlet is the last node of the last link. 0; -1 (code 4000,
// message printed) when the network has no outlet node.
int set_outlet_head(model& m);

// The channels' areas from their stages (ex_section mode 2) once the run
// is under way. A held outlet's stage is its boundary's, not its water's:
// its flow area, the water it holds, stays as it was.
void sections_from_stages(model& m);

// Whether the channel routing handles a link of this type word: not a lake,
// not a structure, not a channel link a lake has captured (link_captured
// with a channel kind).
bool routed_channel_link(int type);
// The kind of a link whose nodes the channel routing adds no inflow to ("a
// lake link", "a structure link", "a link captured by a lake"), or null for a
// routed channel link.
const char* unrouted_link_kind(int type);

// Water in the routed links: flow area x node spacing over the nodes 1..nx
// of every routed link, and the pumps' water waiting for its nodes, m3.
// With report_bad_area, a node whose area is not a number prints "Negative
// Area Computed At Startup ..." and is left out.
double channel_water_volume(const model& m, bool report_bad_area);

// What follows the point-source reader: result 1 keeps first_date (year,
// month, day, hour, minute) as the date of the next block and sets its
// time; result -1 is the early end of the file (two lines, code 4000,
// reported).
void finish_point_source_read(model& m, int result, const int first_date[5]);
