// Test networks for the superlink solution: a model holding a storm-drain
// network built in memory (no network file), every table sized for
// `links` superlinks of `elements` computational elements and `junctions`
// superjunctions, on a grid of `cells` cells of 10 m.
#pragma once
#include <memory>

#include "run/model.h"

inline std::unique_ptr<model> superlink_model(int junctions, int links, int elements, int cells = 4) {
  auto m = std::make_unique<model>();
  m->storm_sewer_on = 1;
  m->grid_size = 10.0;
  m->num_cells = cells;
  m->ov_depth.assign(static_cast<std::size_t>(cells) + 1, 0.0);
  m->num_superjunctions = junctions;
  m->num_superlinks = links;
  const auto nj = static_cast<std::size_t>(junctions) + 1;
  const auto nl = static_cast<std::size_t>(links) + 1;
  for (auto* v : {&m->sjunc_ground_elev, &m->sjunc_bottom_elev, &m->sjunc_area, &m->sjunc_grate_sidelength,
                  &m->sjunc_grate_dia})
    v->assign(nj, 0.0);
  m->bound.assign(nj, 0);
  m->superlink_junc_gnum.assign(nj, 0);
  m->superlink_chan_con_link.assign(nj, 0);
  m->superlink_chan_con_node.assign(nj, 0);
  m->us_sjunc.assign(nl, 0);
  m->ds_sjunc.assign(nl, 0);
  m->nnodes.assign(nl, elements);
  m->superlink_cnodes.assign(nl, elements);
  const int rows = elements + 1;
  const int wide = std::max(junctions, links);
  m->inlet_type.reset(rows, wide);
  for (auto* a : {&m->node_ground_elev, &m->slink_node_Zinv, &m->node_area, &m->grate_sidelength_node,
                  &m->grate_dia_node, &m->diameter, &m->width, &m->pipe_slope, &m->pipe_roughness, &m->pipe_length,
                  &m->dxc})
    a->reset(rows, links);
  m->sec_type.reset(rows, links);
  m->superlink_node_gnum.reset(rows, links);
  return m;
}

// Superlink s from junction us to junction ds: circular pipes of diameter
// d, roughness n and total length `length`, the invert falling linearly
// from z_us to z_ds over its elements.
inline void set_pipe(model& m, int s, int us, int ds, double d, double n, double length, double z_us, double z_ds) {
  m.us_sjunc[static_cast<std::size_t>(s)] = us;
  m.ds_sjunc[static_cast<std::size_t>(s)] = ds;
  const int e = m.superlink_cnodes[static_cast<std::size_t>(s)];
  for (int k = 1; k <= e + 1; ++k) {
    m.slink_node_Zinv[k][s] = z_us + (z_ds - z_us) * (k - 1) / e;
    m.node_ground_elev[k][s] = m.slink_node_Zinv[k][s] + 5.0;
  }
  for (int k = 1; k <= e; ++k) {
    m.sec_type[k][s] = 1;
    m.diameter[k][s] = d;
    m.pipe_roughness[k][s] = n;
    m.pipe_length[k][s] = length;
    m.dxc[k][s] = length / e;
    m.pipe_slope[k][s] = (z_us - z_ds) / length;
  }
}
