// Shared fixture pieces of the summary and end-of-run tests: a small model
// whose summary goes to a file in a temporary working folder.
#pragma once
#include <memory>
#include <string>

#include "core/errors.h"
#include "core/file_object.h"
#include "run/model.h"
#include "input/grid_map.h"
#include "tests/support/temp_dir.h"

// A grid of rows x cols cells, all active, of 10 m cells, quiet.
inline std::unique_ptr<model> small_grid_model(int rows = 1, int cols = 1) {
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = m->header_rows = rows;
  m->cols = m->grid_cols = m->header_cols = cols;
  m->num_cells = rows * cols;
  m->grid_size = 10.0;
  m->grid_north = 10.0 * rows;
  m->grid_east = 10.0 * cols;
  m->mask.assign(mask_elements(rows, cols), 0);
  int cell = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) m->mask[mask_index(r, c, cols)] = ++cell;
  m->ov_depth.assign(static_cast<std::size_t>(m->num_cells) + 1, 0.0);
  m->super_quiet_on = 1;
  m->grass_float_maps_on = 0;
  return m;
}

// Working folder of a test: entered for its life, with the name rules
// reset so that relative names land in it.
class output_test_folder {
 public:
  output_test_folder() : dir_(true) {
    saved_prefix_ = path_prefix;
    saved_folder_ = output_folder;
    saved_set_ = output_folder_set;
    path_prefix.clear();
    output_folder.clear();
    output_folder_set = 0;
    global_error = error_record{};
  }
  ~output_test_folder() {
    path_prefix = saved_prefix_;
    output_folder = saved_folder_;
    output_folder_set = saved_set_;
    global_error = error_record{};
  }
  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  temp_dir dir_;
  std::string saved_prefix_;
  std::string saved_folder_;
  int saved_set_ = 0;
};

// Runs `write` with the summary file open and returns what it received.
template <class F>
std::string summary_of(model& m, const output_test_folder& dir, F write) {
  const std::string name = dir.file("summary.txt");
  file_open(m.summary_file, name, "w");
  testing::internal::CaptureStdout();
  write(m);
  testing::internal::GetCapturedStdout();
  file_close(m.summary_file);
  return read_file(name);
}
