// A small aquifer for the groundwater tests: a rows x cols grid of active
// cells (numbered row by row; the numbered bordered mask and each cell's row
// and column set), ground at `ground`, aquifer bottom at `bottom`, flat water
// table at `head`, uniform conductivity (cm/h, as the cards give it) and
// porosity, every cell active (gwbound 1), the run's groundwater arrays sized
// as at start-up.
#pragma once
#include <memory>

#include "input/grid_map.h"
#include "overland/groundwater_step.h"
#include "overland_fixture.h"
#include "run/model.h"

inline std::unique_ptr<model> gw_grid(int rows, int cols, double size, double ground, double bottom, double head,
                                      double hycond_cm_per_h, double porosity) {
  auto m = overland_grid(rows, cols, size, 0.03);
  const int n = rows * cols;
  const std::size_t k = static_cast<std::size_t>(n) + 1;
  m->mask.assign(mask_elements(rows, cols), 0);
  m->cell_row.grow(n);
  m->cell_col.grow(n);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int cell = (r - 1) * cols + c;
      m->mask[mask_index(r, c, cols)] = cell;
      m->cell_row[cell] = r;
      m->cell_col[cell] = c;
    }
  m->gw_on = 1;
  m->water_table_on = 1;
  m->chan_explicit_on = 0;
  m->gw_relax_coeff = 1.0;
  m->gw_lsor_con = 1e-5;
  m->gw_lsor_dir = 1;
  m->gw_sweep_flag = 1;
  m->elev.assign(k, ground);
  m->bottom_elev.assign(k, bottom);
  m->elevgw.assign(k, head);
  m->gw_hyd_cond.assign(k, hycond_cm_per_h / 100.0 / 3600.0);
  m->gw_porosity.assign(k, porosity);
  m->gw_storage_coeff.assign(k, porosity);
  m->gw_cell_dx.assign(k, size);
  m->gw_cell_dy.assign(k, size);
  m->gw_static_flux.assign(k, 0.0);
  m->gwbound.assign(k, 1);
  prepare_groundwater(*m);
  return m;
}
