// Helpers of the overland tests: a small grid built directly (cells numbered
// row by row, neighbours, ground, roughness and the overland arrays) and a
// clock that steps the overland interval.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "run/model.h"

inline void clear_overland_errors() { global_error = error_record{}; }

// rows x cols active cells of `size` metres, flat ground at 0, Manning n,
// no retention, ADE routing, no outlet, no channel routing.
inline std::unique_ptr<model> overland_grid(int rows, int cols, double size, double manning) {
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = rows;
  m->cols = m->grid_cols = cols;
  m->grid_size = size;
  const int n = rows * cols;
  m->num_cells = n;
  const std::size_t k = static_cast<std::size_t>(n) + 1;
  for (std::vector<double>* a : {&m->elev, &m->ov_depth, &m->ov_flow_x, &m->ov_flow_y, &m->ov_vol_x, &m->ov_vol_y,
                                 &m->ov_work, &m->retent_dep, &m->roughness_exp, &m->dist_rough})
    a->assign(k, 0.0);
  for (std::vector<int>* a : {&m->rightcon, &m->belowcon, &m->leftcon, &m->abovecon}) a->assign(k, 0);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const int i = (r - 1) * cols + c;
      const std::size_t s = static_cast<std::size_t>(i);
      if (c < cols) m->rightcon[s] = i + 1;
      if (c > 1) m->leftcon[s] = i - 1;
      if (r < rows) m->belowcon[s] = i + cols;
      if (r > 1) m->abovecon[s] = i - cols;
      m->dist_rough[s] = manning;
    }
  }
  m->overland_scheme = 2;
  m->chan_explicit_on = 1;
  m->outlet_cell = 0;
  m->step_days = 1.1574074074074074e-7;
  m->keep_running = 1;
  return m;
}

// Sets the overland clock to an interval of dt seconds, due at `start`.
inline void start_overland_clock(model& m, double dt, double start = 1000.0) {
  m.dt = dt;
  m.dt_days = dt / 86400.0;
  m.ov_timestep = dt;
  m.ov_timestep_days = dt / 86400.0;
  m.current_time = start;
  m.ov_next_time = start;
  m.ov_last_time = start - m.ov_timestep_days;
}

// One channel lake (number 1) over the cells whose lake_mask entry is 1,
// at `level` holding `volume` m3, with empty step books.
inline void one_channel_lake(model& m, std::vector<int> lake_mask, double level, double volume) {
  m.lakes_on = 1;
  m.num_lakes = 1;
  m.lake_mask = std::move(lake_mask);
  m.lake_elev = {0.0, level};
  m.lake_volume = {0.0, volume};
  m.lake_in_dv = {0.0, 0.0};
  m.lake_out_dv = {0.0, 0.0};
}

// Water stored on the cells, m3.
inline double stored_volume(const model& m) {
  double v = 0.0;
  for (int i = 1; i <= m.num_cells; ++i) v += m.ov_depth[static_cast<std::size_t>(i)];
  return v * m.grid_size * m.grid_size;
}
