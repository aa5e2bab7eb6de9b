// Small grid fixtures shared by the grid-input tests: a 3 x 4 watershed
// mask with 7 active cells, a real map and an index map over it, a mapping
// table with ROUGHNESS, GREEN_AMPT_INFILTRATION and TIME_SERIES_INDEX blocks,
// and a helper that lays the mask into a model.
//
//   mask        cells (numbered row by row)   index map (ids)
//   0 1 1 0     .  1  2  .                    0 1 1 0
//   1 1 1 0     3  4  5  .                    2 1 3 0
//   0 1 1 0     .  6  7  .                    0 3 3 0
//
// Per active cell: ids 1 1 2 1 3 3 3.
#pragma once
#include <string>
#include <vector>

#include "run/model.h"
#include "input/grid_map.h"
#include "input/mapping_table.h"
#include "tests/input/input_test_support.h"

namespace grid_fixture {

inline constexpr int rows = 3;
inline constexpr int cols = 4;
inline constexpr int active_cells = 7;

// Six header lines of a map of r x c cells of 100 m (north 300, west 0).
inline std::string header(int r = rows, int c = cols) {
  return "north: 300.00\nsouth: 0.00\neast: " + std::to_string(c * 100) + ".00\nwest: 0.00\nrows: " +
         std::to_string(r) + "\ncols: " + std::to_string(c) + "\n";
}

inline const std::string mask_body = "0 1 1 0\n1 1 1 0\n0 1 1 0\n";
inline std::string mask_map() { return header() + mask_body; }

// Real map: active cells 10.5, 11, 12, 13, 0, 15, 16 (cell 5 is zero);
// inactive cells hold 99.
inline const std::string real_body = "99 10.5 11 99\n12 13 0 99\n99 15 16 99\n";
inline std::string real_map() { return header() + real_body; }
inline const std::vector<double> real_values = {0.0, 10.5, 11, 12, 13, 0, 15, 16};

inline const std::string index_body = "0 1 1 0\n2 1 3 0\n0 3 3 0\n";
inline std::string index_map() { return header() + index_body; }
inline const std::vector<int> cell_ids = {0, 1, 1, 2, 1, 3, 3, 3};

// The numbered bordered mask ((rows+2) x (cols+2), row-major).
inline std::vector<int> numbered_mask() {
  std::vector<int> m(mask_elements(rows, cols), 0);
  static const int active[rows][cols] = {{0, 1, 1, 0}, {1, 1, 1, 0}, {0, 1, 1, 0}};
  int n = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      if (active[r - 1][c - 1]) m[mask_index(r, c, cols)] = ++n;
    }
  }
  return m;
}

// One table row: id in characters 1-6, the description up to character 86,
// the values from character 87.
inline std::string table_row(int id, const std::string& description, const std::string& values) {
  std::string line = std::to_string(id);
  line.resize(6, ' ');
  line += description;
  line.resize(86, ' ');
  return line + values + "\n";
}

// A mapping table whose index maps are soil.idx (name Soils) and lu.idx
// (name "Land use"); ROUGHNESS on "Land use" with ids 1 to 3, GREEN_AMPT on
// Soils with ids 1 to 3, and a TIME_SERIES_INDEX of two series.
inline std::string mapping_table() {
  return std::string("WADRO_INDEX_MAP_TABLES\n") +
         "INDEX_MAP soil.idx Soils\n"
         "INDEX_MAP \"lu.idx\" \"Land use\"\n"
         "\n"
         "ROUGHNESS \"Land use\"\n"
         "NUM_IDS 3\n"
         "ID    DESCRIPTION                                                                     N\n" +
         table_row(1, "grass", "0.035") + table_row(2, "forest", "0.12") + table_row(3, "urban", "0.015") +
         "\n"
         "GREEN_AMPT_INFILTRATION Soils\n"
         "NUM_IDS 3\n"
         "NUM_SED 0\n"
         "ID    DESCRIPTION                                                                     K  H  P  L  R  S  W\n" +
         table_row(1, "sand", "1.5 2.0 0.40 0.5 0.02 0.0 0.05") +
         table_row(2, "loam", "0.5 8.9 0.43 0.25 0.03 0.0 0.12") +
         table_row(3, "clay", "0.05 30 0.47 0.16 0.09 0.0 0.25") +
         "\n"
         "TIME_SERIES_INDEX\n"
         "NUM_IDS 2\n"
         "ID    SERIES\n"
         "1     Q1\n"
         "2     Q10\n";
}

// Roughness per active cell (ids 1 1 2 1 3 3 3).
inline const std::vector<double> roughness_by_cell = {0.0, 0.035, 0.035, 0.12, 0.035, 0.015, 0.015, 0.015};

// Lays the fixture grid into a model: rows, cols, the numbered mask, cell
// count and the mask header.
inline void setup_model(model& m) {
  m.rows = rows;
  m.cols = cols;
  m.mask = numbered_mask();
  m.num_cells = active_cells;
  m.header_rows = rows;
  m.header_cols = cols;
  m.grid_north = 300.0;
  m.grid_south = 0.0;
  m.grid_east = 400.0;
  m.grid_west = 0.0;
  m.grid_size = 100.0;
}

}  // namespace grid_fixture

namespace grid_fixture {

// Test base: a temporary folder (made the project folder so that names in
// the mapping table resolve there), clean process state, the fixture files.
class file_test : public input_test {
 protected:
  void SetUp() override {
    input_test::SetUp();
    path_prefix = dir_.string() + "/";
  }
  // Writes the fixture mapping table and its two index maps; returns the
  // table's path.
  std::string write_fixture_table() {
    write("soil.idx", index_map());
    write("lu.idx", index_map());
    return write("table.cmt", mapping_table());
  }
};

}  // namespace grid_fixture
