// A small model carrying one contaminant ("Tracer") in overland water,
// three soil layers and on suspended sediment, for the summary and mass
// tests of the constituent and sediment outputs.
#pragma once
#include <memory>

#include "core/errors.h"
#include "input/grid_readers.h"
#include "tests/output/output_test_support.h"

// rows x cols cells of 10 m; switches as given (sediment-bound and soil
// layers on unless cleared).
inline std::unique_ptr<model> tracer_model(int cells = 2, int soil_con_trans = 1, int sediment_contam = 1) {
  auto m = small_grid_model(1, cells);
  m->ov_con_trans = 1;
  m->soil_con_trans = soil_con_trans;
  m->sediment_contam = sediment_contam;
  m->contam_on = 1;
  m->num_soil_con_layers = 3;
  global_error = error_record{};
  add_constituents(*m, 1, cells, 0);
  m->contam_names[1] = "Tracer";
  return m;
}

// An overland sediment record of `classes` particle classes over the
// model's cells, all volumes 0.
inline void sediment_record_of(model& m, int classes) {
  m.sed.soil_erosion = 1;
  m.sed.num_sed_classes = classes;
  m.sed_params = std::make_unique<ov_sediment_record>();
  m.sed_params->vol_sed.reset(m.num_cells, classes, 4);
}

// Running totals of two classes over three cells, the outlet at cell 3:
// class 1 eroded 1.0, deposited 0.375, suspended 0.375 and 0.125 through the
// outlet: 12.5 percent unaccounted. Class 2 never eroded: its error is 0,
// not a division by zero.
inline void two_class_sediment(model& m) {
  sediment_record_of(m, 2);
  block_3d<double>& v = m.sed_params->vol_sed;
  v[1][1][1] = -0.5;
  v[2][1][1] = -0.25;
  v[3][1][1] = -0.25;
  v[1][1][3] = 0.25;
  v[2][1][3] = 0.125;
  v[1][1][2] = 0.125;
  v[3][1][2] = 0.25;
  v[3][1][4] = 0.125;
  v[2][1][4] = 7.0;  // only the outlet cell's slot 4 left the grid
  m.outlet_cell = 3;
}
