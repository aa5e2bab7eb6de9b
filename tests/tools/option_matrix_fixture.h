// The small project the option matrix's check tests run on: a 1 x 2 grid of
// 10 m cells under 36 mm/h for the whole hour, its outlet every 30 minutes.
#pragma once
#include "tools/option_matrix/matrix.h"

namespace matrix_fixture {

inline matrix::project one_hour_project() {
  matrix::project p;
  p.base = "test";
  p.project_file = "t.prj";
  p.lines = {"WADROPROJECT", "WATERSHED_MASK mask.asc", "SUMMARY t.sum", "OUTLET_HYDRO t.otl", "GRIDSIZE 10",
             "ROWS 1", "COLS 2", "TOT_TIME 60", "HYD_FREQ 30", "PRECIP_UNIF", "RAIN_INTENSITY 36",
             "RAIN_DURATION 60"};
  p.write("mask.asc", "north: 10\nsouth: 0\neast: 20\nwest: 0\nrows: 1\ncols: 2\n1 1\n");
  return p;
}

}  // namespace matrix_fixture
