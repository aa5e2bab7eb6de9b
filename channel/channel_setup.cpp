#include "channel/channel_setup.h"

#include <algorithm>

#include "channel/channel_input.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "run/model.h"

void read_channel_inputs(model& m) {
  if (!m.chan_explicit_on) return;
  m.lake_gw_on = read_chan_input(m);
  if (global_error.fatal || m.num_links < 1) return;
  // The section state of every node, which the start-up sums into the
  // channels' first volume.
  guarded_allocation("channel section state", [&] {
    for (block_2d<double>* a : {&m.area, &m.chan_depth, &m.conv, &m.dconv, &m.topw}) a->reset(m.nodes_dim, m.links_dim);
  });
  // Routing branch only, until the full channel set-up lands: the node and
  // pair arrays the routing step reads.
  guarded_allocation("channel routing state", [&] {
    for (block_2d<double>* a : {&m.area_old, &m.qlat, &m.yp_max_flood}) a->reset(m.nodes_dim, m.links_dim);
    if (m.num_stream_cells > 0) m.gst_qlat.reset(m.num_stream_cells, std::max(m.max_nodes_per_stream_cell, 1));
  });
}
