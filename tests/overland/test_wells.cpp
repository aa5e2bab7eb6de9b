// Groundwater wells: the active list built from the well index map, the
// rates written at each solve, and a pumping well's cone of depression.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "core/errors.h"
#include "core/time_series.h"
#include "overland/gw_solver.h"
#include "overland/well_list.h"
#include "tests/overland/gw_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

well_entry constant_well(int id, double rate) {
  well_entry e;
  e.id = id;
  e.rate = rate;
  return e;
}

well_entry series_well(int id, int index) {
  well_entry e;
  e.id = id;
  e.mode = 1;
  e.series_index = index;
  return e;
}

// A rows x cols id map, all 0 but the given [row][col] ids.
block_2d<int> id_map(int rows, int cols, std::initializer_list<std::array<int, 3>> wells) {
  block_2d<int> g;
  g.reset(rows, cols);
  for (const auto& w : wells) g[w[0]][w[1]] = w[2];
  return g;
}

}  // namespace

// 11 x 11 cells of 50 m, the border held at 20 m, a well of 0.05 m3/s in
// the centre: 2e-5 m/s over the cell, and a cone the same in every
// direction.
TEST(Wells, CentralWellDrawsASymmetricCone) {
  clear_overland_errors();
  const int side = 11;
  auto m = gw_grid(side, side, 50.0, 40.0, 0.0, 20.0, 36.0, 0.2);
  for (int r = 1; r <= side; ++r)
    for (int c = 1; c <= side; ++c)
      if (r == 1 || c == 1 || r == side || c == side) m->gwbound[(r - 1) * side + c] = 2;
  m->well_table = {constant_well(4, 0.05)};
  build_well_list(*m, id_map(side, side, {{6, 6, 4}}));
  m->wells_from_table = 1;
  for (int k = 0; k < 5; ++k) solve_groundwater(*m, 86400.0);
  ASSERT_EQ(global_error.fatal, 0);
  const int centre = 5 * side + 6;
  EXPECT_DOUBLE_EQ(m->gw_well_rate[centre], 2e-5);
  EXPECT_LT(m->elevgw[centre], 19.0);
  auto head = [&](int r, int c) { return m->elevgw[(r - 1) * side + c]; };
  for (int r = 1; r <= side; ++r) {
    for (int c = 1; c <= side; ++c) {
      EXPECT_NEAR(head(r, c), head(side + 1 - r, c), 1e-4) << r << " " << c;
      EXPECT_NEAR(head(r, c), head(r, side + 1 - c), 1e-4) << r << " " << c;
      EXPECT_NEAR(head(r, c), head(c, r), 1e-4) << r << " " << c;
    }
  }
  // Five days of pumping, all of it applied.
  EXPECT_NEAR(m->gw_pumping, 0.05 * 5 * 86400.0, 1e-6);
}

TEST(Wells, CellsSharingAnIdGetCopiesOfTheirOwnLastScannedFirst) {
  clear_overland_errors();
  auto m = gw_grid(3, 4, 100.0, 40.0, 0.0, 20.0, 36.0, 0.2);
  m->well_table = {constant_well(9, 0.3), constant_well(7, 0.1)};
  build_well_list(*m, id_map(3, 4, {{1, 2, 7}, {3, 4, 7}, {2, 1, 9}}));
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_TRUE(m->well_table.empty());
  ASSERT_EQ(m->active_wells.size(), 3u);
  // Scan order: cell 2 (id 7), cell 5 (id 9), cell 12 (id 7).
  EXPECT_EQ(m->active_wells[0].id, 12);
  EXPECT_EQ(m->active_wells[1].id, 5);
  EXPECT_EQ(m->active_wells[2].id, 2);
  m->active_wells[0].rate = 0.5;
  EXPECT_DOUBLE_EQ(m->active_wells[2].rate, 0.1);
  set_well_rates(*m, 0.0);
  EXPECT_DOUBLE_EQ(m->gw_well_rate[2], 1e-5);  // 0.1 m3/s over a 100 m cell
  EXPECT_DOUBLE_EQ(m->gw_well_rate[12], 5e-5);
  EXPECT_DOUBLE_EQ(m->gw_well_rate[5], 3e-5);
  EXPECT_DOUBLE_EQ(m->gw_well_rate[1], 0.0);
  free_well_list(*m);
  EXPECT_TRUE(m->active_wells.empty());
}

TEST(Wells, MissingIdsAreAllReportedBeforeTheStop) {
  clear_overland_errors();
  auto m = gw_grid(3, 4, 100.0, 40.0, 0.0, 20.0, 36.0, 0.2);
  m->well_table = {constant_well(7, 0.1)};
  const std::string out =
      stdout_of([&] { build_well_list(*m, id_map(3, 4, {{1, 2, 8}, {2, 3, 7}, {3, 1, 5}})); });
  const std::string first =
      "Error: A well was found in the index map (cell [1,2]) that \n  was not found in the well table.\n";
  const std::string second =
      "Error: A well was found in the index map (cell [3,1]) that \n  was not found in the well table.\n";
  EXPECT_EQ(out.find(first + second), 0u);  // both lines, and only then the stop
  EXPECT_EQ(global_error.fatal, 1);
  ASSERT_EQ(m->active_wells.size(), 1u);  // the scan went on past the first miss
  EXPECT_EQ(m->active_wells[0].id, 7);
  EXPECT_TRUE(m->well_table.empty());
}

TEST(Wells, SeriesRatesAndAnUnknownIndex) {
  clear_overland_errors();
  auto m = gw_grid(1, 3, 100.0, 40.0, 0.0, 20.0, 36.0, 0.2);
  time_series* ts = new_time_series(m->series);
  ts->times = {10.0, 12.0};
  ts->values = {0.2, 0.6};
  ts->count = 2;
  add_ts_index_entry(m->series, 3, ts);
  m->well_table = {series_well(1, 3)};
  build_well_list(*m, id_map(1, 3, {{1, 1, 1}}));
  ASSERT_EQ(global_error.fatal, 0);
  // An active well whose index the series table lacks (the list builder
  // refuses one, below) is reported where its rate is wanted and pumps 0.
  m->active_wells.push_back(series_well(3, 4));
  m->gw_well_rate[3] = 1.0;
  const std::string out = stdout_of([&] { set_well_rates(*m, 11.0); });
  EXPECT_DOUBLE_EQ(m->gw_well_rate[1], 0.4 / 1e4);
  EXPECT_EQ(m->gw_well_rate[3], 0.0);
  EXPECT_EQ(out.find("Error: attempting to extract a value from an unknown time series in the time series table.    "
                     "Check the mapping table file (.cmt). The specified time series index is 4, but the \nindex is "
                     "not found in the time series index table.\n"),
            0u);
  EXPECT_EQ(global_error.fatal, 1);
}

// Rates no well can have stop the list's building (at start-up, before any
// solve), naming the well, its cell and the value: a series the table does
// not hold, a constant rate or a series value beyond 1 m of water a second
// over the cell (1e4 m3/s on 100 m cells). Injection (a negative rate) is a
// rate like any other.
TEST(Wells, RatesNoWellCanHaveStopTheBuild) {
  struct rate_case {
    well_entry well;
    const char* says;  // empty: accepted
  };
  const rate_case cases[] = {
      {series_well(1, 4),
       "Error: well 1 of table WELL_TABLE of the mapping table test.cmt (in row 1, column 2) has MODE 1, a rate from "
       "time series 4, but the time series table of the mapping table holds no series of that index"},
      {series_well(1, 5), "takes its rate from time series 5 (big), whose value 2 is 20000 m3/s"},
      {constant_well(1, 1e308), "has the constant rate 1e+308 m3/s; a well's rate lies within +-10000 m3/s"},
      {constant_well(1, -2e4), "has the constant rate -20000 m3/s"},
      {constant_well(1, -1e4), ""},
      {series_well(1, 3), ""},
  };
  for (const rate_case& c : cases) {
    SCOPED_TRACE(c.says);
    clear_overland_errors();
    auto m = gw_grid(1, 3, 100.0, 40.0, 0.0, 20.0, 36.0, 0.2);
    m->mapping_table = "test.cmt";
    for (const auto& [index, name, values] : {std::tuple{3, "small", std::vector<double>{0.2, -0.6}},
                                              std::tuple{5, "big", std::vector<double>{1.0, 2e4}}}) {
      time_series* ts = new_time_series(m->series);
      ts->name = name;
      ts->times = {10.0, 12.0};
      ts->values = values;
      ts->count = 2;
      add_ts_index_entry(m->series, index, ts);
    }
    m->well_table = {c.well};
    const std::string out = stdout_of([&] { build_well_list(*m, id_map(1, 3, {{1, 2, 1}})); });
    EXPECT_TRUE(m->well_table.empty());
    if (*c.says == '\0') {
      EXPECT_EQ(global_error.fatal, 0) << out;
      EXPECT_EQ(m->active_wells.size(), 1u);
    } else {
      EXPECT_EQ(global_error.fatal, 1);
      EXPECT_NE(out.find(c.says), std::string::npos) << out;
      EXPECT_TRUE(m->active_wells.empty());
    }
  }
}
