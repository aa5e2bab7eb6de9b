// Channel sediment on an in-memory network: one fine class and one or more
// sand classes (sand 0.5 mm, water at 20 degrees C, bed porosity 0.4), every
// link erodible, the sediment arrays sized as the channel set-up sizes them.
#pragma once
#include <memory>

#include "input/quality_inputs.h"
#include "quality/chan_fine_sediment.h"
#include "quality/chan_sand.h"
#include "run/model.h"

inline void add_chan_sediment(model& m, int sand_classes) {
  m.chan_sed_on = 1;
  m.run_params.sed_porosity = 0.4;
  m.sed_params = std::make_unique<ov_sediment_record>();
  m.sed_params->sand_size = 0.5;
  m.sed_params->water_viscosity = water_kinematic_viscosity(20.0);
  const int classes = 1 + sand_classes;
  const auto n = static_cast<std::size_t>(classes) + 1;
  m.sed.num_sed_classes = classes;
  m.sed.num_fine_classes = 1;
  m.sed.num_sand_classes = sand_classes;
  m.sand.assign(n, 1);
  m.sand[1] = 0;
  m.sed_params->sed_class.assign(n, 0);
  for (int c = 1; c <= classes; ++c) m.sed_params->sed_class[static_cast<std::size_t>(c)] = c;
  m.sed_params->sed_density.assign(n, 2.65e6);
  m.sed_params->spec_grav.assign(n, 2.65);
  m.sed_params->fall_velocity.assign(n, 1e-4);
  for (block_2d<double>* a : {&m.max_eros, &m.new_bel, &m.org_bel, &m.qp_vol_sed}) a->reset(m.nodes_dim, m.links_dim);
  for (block_3d<double>* a : {&m.qlat_sed, &m.qlat_tot_sed, &m.ch_wash_vol})
    a->reset(m.nodes_dim, m.links_dim, classes);
  m.ch_sand_vol.reset(m.nodes_dim, m.links_dim, classes + 1);
  const int positions = (m.nodes_dim + 1) * m.links_dim;
  for (block_2d<double>* a : {&m.SS_node_conc, &m.SS_node_conc_vol, &m.chan_sed_conc}) a->reset(positions, classes);
  m.qsmax.reset(positions, classes + 1);
  for (int l = 1; l <= m.num_links; ++l) {
    m.ltype[static_cast<std::size_t>(l)] = link_trapezoid | link_erodible;
    for (int j = 1; j <= m.nx[static_cast<std::size_t>(l)]; ++j) m.new_bel[j][l] = m.org_bel[j][l] = m.bel[j][l];
  }
  size_chan_sand_arrays(m);
  alloc_chan_fine_sediment(m);
}
