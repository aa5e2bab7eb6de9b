// Channel networks built in memory for the routing tests: trapezoid links
// on a falling bed, their stream cells, and the channel step's clock.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "channel/channel_steps.h"
#include "run/model.h"

inline constexpr double step_seconds = 10.0;
inline constexpr double day = 86400.0;

// Links of `nodes` computational nodes (NODES = nodes + 1), all trapezoids
// of bottom 5 m and side slope 1 with Manning n 0.03, `dx` apart; each
// link's bed falls at `slope` from `top` at its upper end. Link k flows into
// `downstream[k]` (0 for the outlet, which is the last link).
inline std::unique_ptr<model> network(int links, int nodes, double dx, double slope, const std::vector<int>& downstream,
                                      const std::vector<double>& top) {
  auto m = std::make_unique<model>();
  m->num_links = links;
  m->max_nodes = nodes + 1;
  m->nodes_dim = nodes + 2;
  m->links_dim = links + 1;
  m->linknode_size = m->nodes_dim * m->links_dim;
  for (block_2d<double>* a :
       {&m->bottom, &m->sslope, &m->sslope2, &m->bankfull_dep, &m->bel, &m->yp, &m->chan_depth, &m->area, &m->conv,
        &m->dconv, &m->topw, &m->qp, &m->area_old, &m->qlat, &m->yp_max_flood})
    a->reset(m->nodes_dim, m->links_dim);
  m->table_num.reset(m->nodes_dim, m->links_dim);
  m->uslinks.reset(links + 1, 4);
  const std::size_t n = static_cast<std::size_t>(links) + 2;
  m->nx.assign(n, nodes);
  m->og_nx1.assign(n, nodes);
  m->nx1.assign(n, nodes + 1);
  m->ltype.assign(n, link_trapezoid);
  m->ldex.assign(n, 0);
  m->inv_mannings_n.assign(n, 1.0 / 0.03);
  m->dslink.assign(n, 0);
  m->ndep.assign(n, 0);
  m->dx.assign(n, dx);
  m->lake2link.assign(n, 0);
  m->bplink.assign(n, 0);
  for (int l = 1; l <= links; ++l) {
    m->ldex[l] = l;
    const int d = downstream[static_cast<std::size_t>(l - 1)];
    m->dslink[l] = d;
    if (d > 0) m->uslinks[d][++m->ndep[d]] = l;
    for (int j = 1; j <= nodes + 1; ++j) {
      m->bottom[j][l] = 5.0;
      m->sslope[j][l] = 1.0;
      m->bankfull_dep[j][l] = 2.0;
    }
    // ELEV at the node ends, averaged into the computational nodes.
    for (int j = 1; j <= nodes; ++j) {
      m->bel[j][l] = top[static_cast<std::size_t>(l - 1)] - slope * dx * (j - 0.5);
      m->yp[j][l] = m->bel[j][l];
    }
  }
  m->chan_explicit_on = 1;
  m->max_courant_number = 0.04;
  m->overbank_max_dv = 0.01;
  m->dt = step_seconds;
  m->step_days = 1.1574074074074074e-7;
  m->chan_timestep = step_seconds;
  m->chan_timestep_days = step_seconds / day;
  m->current_time = 2453000.0;
  m->chan_last_time = m->current_time;
  m->chan_next_time = m->current_time + m->chan_timestep_days;
  return m;
}

inline std::unique_ptr<model> one_link(int nodes = 10, double q0 = 2.0) {
  auto m = network(1, nodes, 50.0, 0.001, {0}, {100.0});
  m->first_order_chan_q = q0;
  return m;
}

// One pass of the time loop's clock and the channel step; the seconds the
// step routed (Julian days carry the clock, so a step is 10 s only to within
// their rounding).
inline double channel_pass(model& m) {
  m.current_time += m.dt / day;
  const double seconds = (m.current_time - m.chan_last_time) * day;
  channel_routing_step(m);
  return seconds;
}

inline double storage(const model& m) {
  double sum = 0.0;
  for (int l = 1; l <= m.num_links; ++l)
    for (int j = 1; j <= m.nx[l]; ++j) sum += m.area[j][l] * m.dx[l];
  return sum;
}

// `cells` dry 20 m stream cells at ground `ground`, each with one pair
// (filled by the caller).
inline void stream_cells(model& m, int cells, double ground) {
  const auto n = static_cast<std::size_t>(cells) + 1;
  m.num_cells = cells;
  m.grid_size = 20.0;
  m.ov_depth.assign(n, 0.0);
  m.elev.assign(n, ground);
  m.dist_rough.assign(n, 0.03);
  m.roughness_exp.assign(n, 0.0);
  m.num_stream_cells = cells;
  m.max_nodes_per_stream_cell = 1;
  m.gst_ncellsingrid.assign(n, 1);
  for (block_2d<int>* a : {&m.gst_link, &m.gst_node, &m.gst_gnum}) a->reset(cells, 1);
  for (block_2d<double>* a : {&m.gst_pct, &m.gst_qlat}) a->reset(cells, 1);
}
