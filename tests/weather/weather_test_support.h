// Helpers of the precipitation tests: an open input file made from text, a
// clean error record, a tiny model built directly and the thread count put
// back.
#pragma once
#include <gtest/gtest.h>
#include <omp.h>

#include <memory>
#include <string>

#include "core/errors.h"
#include "core/file_object.h"
#include "run/model.h"
#include "tests/support/temp_dir.h"
#include "weather/precip_file.h"

// Writes text to a file in dir and opens it for reading.
inline void open_text(file_object& f, const temp_dir& dir, const std::string& name, const std::string& text) {
  write_file(dir.file(name), text);
  ASSERT_TRUE(file_open(f, dir.file(name), "r"));
}

inline void clear_errors() {
  global_error = error_record{};
}

// A model of rows x cols cells of `size` metres, all active, numbered row by
// row, with its north-west corner at (west, north) and the per-cell arrays
// of the rain steps allocated.
inline std::unique_ptr<model> tiny_model(int rows, int cols, double size, double west = 0.0, double north = 0.0) {
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = m->header_rows = rows;
  m->cols = m->grid_cols = m->header_cols = cols;
  m->grid_size = size;
  m->grid_west = west;
  m->grid_north = north;
  m->grid_east = west + cols * size;
  m->grid_south = north - rows * size;
  m->mask.assign(static_cast<std::size_t>(rows + 2) * static_cast<std::size_t>(cols + 2), 0);
  int cell = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) m->mask[static_cast<std::size_t>(r * (cols + 2) + c)] = ++cell;
  m->num_cells = cell;
  const std::size_t n = static_cast<std::size_t>(cell) + 1;
  m->rain_rate.assign(n, 0.0);
  m->ri_eff.assign(n, 0.0);
  m->ov_depth.assign(n, 0.0);
  m->ov_work.assign(n, 0.0);
  m->icep_dep.assign(n, 0.0);
  m->icep_storage.assign(n, 0.0);
  m->icep_coeff.assign(n, 0.0);
  m->step_days = 1.1574074074074074e-7;
  return m;
}

// Puts the runtime's thread count back however a test that sets it ends.
struct thread_count_guard {
  int saved = omp_get_max_threads();
  ~thread_count_guard() { omp_set_num_threads(saved); }
};
