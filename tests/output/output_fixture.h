// Helpers of the output tests: a masked 2 x 3 grid and a three-link network
// (files are read back with read_file of tests/support/temp_dir.h).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "run/model.h"
#include "input/grid_map.h"
#include "tests/support/temp_dir.h"

// Rows:  1 1 0
//        0 1 1    -> cells 1, 2 / 3, 4; cells 200 m north-south, 100 m wide.
inline void masked_grid(model& m) {
  m.rows = m.header_rows = m.grid_rows = 2;
  m.cols = m.header_cols = m.grid_cols = 3;
  m.grid_north = 200.0;
  m.grid_south = 0.0;
  m.grid_east = 300.0;
  m.grid_west = 0.0;
  m.grid_size = 100.0;
  m.num_cells = 4;
  m.mask.assign(mask_elements(2, 3), 0);
  m.mask[mask_index(1, 1, 3)] = 1;
  m.mask[mask_index(1, 2, 3)] = 2;
  m.mask[mask_index(2, 2, 3)] = 3;
  m.mask[mask_index(2, 3, 3)] = 4;
}

inline const std::vector<double>& grid_values() {
  static const std::vector<double> v{0.0, 0.5, 1.25, 2.0, 3.125};
  return v;
}

// Link 1: trapezoid, 3 nodes at first, the third taken over by lake 1;
// link 2: the lake link of lake 1; link 3: a structure.
inline void three_link_network(model& m) {
  m.num_links = 3;
  m.max_nodes = 3;
  m.nx = {0, 2, 1, 1};
  m.og_nx1 = {0, 3, 1, 1};
  m.ltype = {0, 4, 32, 64};
  m.lake2link = {0, 0, 1, 0};
  m.num_lakes = 1;
  m.lakes_on = 1;
  m.lake_elev = {0.0, 101.5};
  for (block_2d<double>* a : {&m.yp, &m.bel, &m.qp, &m.area}) a->reset(4, 4);
  m.yp[1][1] = 10.5;
  m.bel[1][1] = 10.0;
  m.yp[2][1] = 11.25;
  m.bel[2][1] = 10.0;
  m.qp[1][1] = 1.5;
  m.qp[2][1] = 2.0;
  m.qp[1][3] = 0.75;
  m.area[1][1] = 3.0;
  m.area[2][1] = 1e-7;
}

// A model on an output step at 12.5 elapsed minutes, Julian day
// 2451545.25, 12:30 on day 60 of 2000, with the given time column and unit.
inline std::unique_ptr<model> outlet_step_model(int long_term, int strict_julian, int cfs) {
  auto m = std::make_unique<model>();
  m->long_term = long_term;
  m->strict_julian_date_on = strict_julian;
  m->qout_cfs_on = cfs;
  m->elapsed_minutes = 12.5;
  m->current_time = 2451545.25;
  m->current_date[0] = 2000;
  m->current_date[3] = 12;
  m->current_date[4] = 30;
  m->day_of_year = 60;
  m->hyd_freq = 1;
  m->step_count = 1;
  return m;
}
