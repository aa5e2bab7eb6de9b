// A lake gives the land around it no more water than it holds. The face
// discharges out of a lake are computed from its level, which changes only
// at the lake's own updates; over an interval they could carry off more
// than the lake has. Before the depths take a sweep's discharges, those
// leaving each lake are scaled down together, where needed, to what the
// lake can still give.
#pragma once
#include "overland/ade_views.h"

// Sizes both lists of `a` to the surface's lakes, every entry 0.
void reset_allowance(const ade_surface& s, lake_allowance& a);

// Sets every lake's allowance: a channel lake's volume and an overland
// lake's givable water (both from the books), plus what each gained or
// lost across its edge so far in the interval (`chan_net`, `oland_net`,
// m3 by lake, may be null).
void set_allowance(const ade_surface& s, const ade_lake_books& books, const double* chan_net,
                   const double* oland_net, lake_allowance& a);

// The water of an overland lake it may give: what it holds above the
// volume it started with (the map's lake, below its initial level), with
// the water that reached it since its last update.
double overland_lake_givable(const lake_record& lake);

// Scales the discharges of direction x that leave a lake (cells of one lake
// give nothing to one another) so that over `seconds` no lake gives more
// than its allowance, and takes what each lake gives off its allowance.
// A face's discharge times `width` is m3/s (1 when the discharges are
// m3/s, the cell size when they are per metre of face).
void limit_lake_gives(const ade_surface& s, bool x, double seconds, double width, double* flux, lake_allowance& a);
