// Cross sections that follow the bed: the nodes of erodible break-point
// links reshape their surveyed sections by the bed sand they lost or gained.
#pragma once

struct model;

// For every node of every erodible break-point link, turns the net change
// of bed sand since the last update (`ch_sand_vol0` against the total of
// `ch_sand_vol`, over 1 - the sediment porosity) into a lowering (erosion)
// or raising (deposition) of the section's points below the highest stage
// the node has seen (`max_yp`), and moves `new_bel` by the change of the
// lowest point, never below `min_bel`. `min_bel` is bel - max_eros of the
// bed at the run's first call and is kept for the run. With
// `adjust_channel_bed_on` 1 the moved points become the node's pair list,
// `bel` takes `new_bel` and the node's table is rebuilt; otherwise only
// `new_bel` changes. Each node updated takes its bed sand of now as the
// reference `ch_sand_vol0` of the next update, so that a change is applied
// once (a change refused at `min_bel` or cut to the highest depth is not
// carried over). A node that cannot be updated prints its message and
// reports code 4000; it and the remaining nodes and links are then left as
// they are.
void xsec_update(model& m);
