// A small watershed for the tests of the grid inputs: a 4 x 4 grid of 30 m
// cells whose mask has 7 active cells, numbered
//     0 1 2 0
//     3 4 5 0
//     0 6 7 0
//     0 0 0 0
// with the outlet at row 2, column 3 (cell 5).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "run/model.h"
#include "input/cell_arrays.h"
#include "input/grid_map.h"
#include "input/watershed_mask.h"
#include "tests/input/input_test_support.h"

class grid_input_test : public input_test {
 protected:
  void SetUp() override {
    input_test::SetUp();
    old_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    fresh_model();
    m->manning_n = 0.035;
    m->super_quiet_on = 0;
  }
  // A new model of the fixture grid (without the uniform roughness SetUp
  // adds) and a clean error record: the start of each case of a table.
  void fresh_model() {
    global_error = error_record{};
    m = std::make_unique<model>();
    m->rows = m->grid_rows = 4;
    m->cols = m->grid_cols = 4;
    m->grid_size = 30.0;
    m->outrow = 2;
    m->outcol = 3;
  }
  void TearDown() override {
    m.reset();
    std::filesystem::current_path(old_dir_);
    input_test::TearDown();
  }

  // A map of the 4 x 4 grid with the given header edges and values.
  static std::string map_text(const std::string& values, double north = 120.0, int rows = 4, int cols = 4,
                              double east = 120.0) {
    std::ostringstream s;
    s << "north: " << north << "\nsouth: 0\neast: " << east << "\nwest: 0\nrows: " << rows << "\ncols: " << cols
      << "\n"
      << values;
    return s.str();
  }
  static std::string mask_values() { return "0 1 1 0\n9 1 1 0\n0 1 1 0\n0 0 0 0\n"; }
  // Elevations of the 7 cells: 10 + cell number.
  static std::string elevation_values() { return "0 11 12 0\n13 14 15 0\n0 16 17 0\n0 0 0 0\n"; }

  // Opens the mask and elevation files for the dispatcher, as the file
  // table does.
  void open_mask_and_elevation(const std::string& mask, const std::string& elevation) {
    m->watershed_mask_path = write("ws.mask", mask);
    m->elevation_file = write("ws.elev", elevation);
    ASSERT_TRUE(file_open(m->watershed_mask_file, m->watershed_mask_path, "r"));
    ASSERT_TRUE(file_open(m->elevation_map_file, m->elevation_file, "r"));
  }
  void open_fixture() { open_mask_and_elevation(map_text(mask_values()), map_text(elevation_values())); }

  // The mask, elevation and per-cell arrays of the fixture, without the
  // later readers.
  void read_fixture_cells() {
    open_fixture();
    m->mask.assign(mask_elements(4, 4), 0);
    read_watershed_mask(*m);
    ASSERT_EQ(global_error.fatal, 0);
    alloc_1d_double(m->elev, m->num_cells, "elev");
    read_elevation_and_outlet(*m);
    ASSERT_EQ(global_error.fatal, 0);
    alloc_grid_arrays(*m);
    ASSERT_EQ(global_error.fatal, 0);
  }

  // Writes the soil type map (values of the 4 x 4 grid) and the soil table
  // and opens both, as the file table leaves them.
  void open_soil_files(const std::string& type_values, const std::string& table) {
    m->soil_type_map = write("soil.map", map_text(type_values));
    m->soil_layer_input_file = write("soil.tbl", table);
    ASSERT_TRUE(file_open(m->soil_type_file, m->soil_type_map, "r"));
    ASSERT_TRUE(file_open(m->soil_layer_file, m->soil_layer_input_file, "r"));
  }

  // Runs a reader of the model with the console captured; returns the
  // console text.
  std::string capture(void (*reader)(model&)) {
    testing::internal::CaptureStdout();
    reader(*m);
    return testing::internal::GetCapturedStdout();
  }

  std::unique_ptr<model> m;
  std::filesystem::path old_dir_;
};
