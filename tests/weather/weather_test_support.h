// Helpers of the precipitation tests: an open input file made from text, a
// clean error record, a tiny model built directly and the thread count put
// back.
#pragma once
#include <gtest/gtest.h>
#include <omp.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"
#include "weather/hmet_reader.h"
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

// A 2 x 2 model of 100 m cells with its north-west corner at (0, 200), in
// a temporary working folder, reading a weather file of the form `form`.
struct hmet_fixture {
  temp_dir dir{true};
  std::unique_ptr<model> m = tiny_model(2, 2, 100.0, 0.0, 200.0);
  std::string out;

  explicit hmet_fixture(int model::*form = &model::hmet_tul) {
    clear_errors();
    m.get()->*form = 1;
    m->long_term = 1;
    m->hmet_path = "weather.dat";
    m->elev.assign(5, 0.0);
    m->hmet_temp_history.set_row_len(24);
    m->hmet_temp_history.push_row(nullptr);
    m->hmet_temp_history.push_row(nullptr);
  }
  ~hmet_fixture() { clear_errors(); }

  void weather(const std::string& text) {
    write_file("weather.dat", text);
    ASSERT_TRUE(file_open(m->hmet_file, "weather.dat", "r"));
  }
  // The counting pass, as the event scan makes it.
  int count() {
    m->hmet_mode = 1;
    int result = 0;
    out = stdout_of([&] { result = read_hmet_record(*m); });
    m->hmet_mode = 2;
    return result;
  }
  // One record; the weather step raises the mode after each.
  int next() {
    int result = 0;
    out = stdout_of([&] { result = read_hmet_record(*m); });
    ++m->hmet_mode;
    return result;
  }
  std::vector<int> date() const { return {m->hmet_date[0], m->hmet_date[1], m->hmet_date[2], m->hmet_date[3]}; }
  double cell(int slot, int i) const { return m->hmet_grids[static_cast<std::size_t>(slot)][i]; }
};
