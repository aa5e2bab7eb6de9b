// Overland boundary cells refreshed and applied directly on small grids:
// normal-depth edges, fixed and series heads, rates, rated connections, the
// first-application rules of a run and the six run totals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "channel/elevation_series.h"
#include "core/time_series.h"
#include "output/water_balance.h"
#include "overland/boundary_cells.h"
#include "run/model.h"
#include "tests/overland/overland_fixture.h"

namespace {

// rows x cols cells of 10 m, Manning n 0.05, with the boundary arrays.
std::unique_ptr<model> boundary_grid(int rows, int cols) {
  auto m = overland_grid(rows, cols, 10.0, 0.05);
  const std::size_t k = static_cast<std::size_t>(rows * cols) + 1;
  m->ov_boundary_on = 1;
  m->boundary_type.assign(k, 0);
  m->boundary_input.assign(k, 0.0);
  m->boundary_value.assign(k, 0.0);
  m->current_time = 1000.0;
  return m;
}

void set_boundary(model& m, int cell, int type, double input) {
  m.boundary_type[static_cast<std::size_t>(cell)] = type;
  m.boundary_input[static_cast<std::size_t>(cell)] = input;
}

// A constant series under index `index` of the run's table.
void add_constant_series(model& m, int index, double value) {
  time_series* ts = new_time_series(m.series);
  ts->name = "bdy" + std::to_string(index);
  ts->times = {900.0, 1100.0};
  ts->values = {value, value};
  ts->count = 2;
  add_ts_index_entry(m.series, index, ts);
}

// Gives cell its rating curve: discharge = 10 x level (m3/s per m) from 0 to 1.
void add_rating(model& m, int cell) {
  elevation_series* s = new_elevation_series(m.elevation_series);
  s->name = "rating";
  s->levels = {0.0, 1.0};
  s->values = {0.0, 10.0};
  s->count = 2;
  m.boundary_rating_curves.resize(static_cast<std::size_t>(m.num_cells) + 1);
  m.boundary_rating_curves[static_cast<std::size_t>(cell)].series = s;
}

void step(model& m, double dt) {
  refresh_boundary_values(m);
  apply_overland_boundaries(m, dt);
}

}  // namespace

// Normal-depth outflow: d = sqrt(s) h^(5/3) dx / n dt / dx^2 leaves a cell
// with a missing neighbour; a corner (two missing) empties when its depth is
// below twice that loss, an inner cell loses nothing.
TEST(BoundaryCells, NormalDepthEdgeLosesByItsDepth) {
  struct edge_case {
    int cell;  // on a 3 x 3 grid: 1 a corner, 5 the centre
    double depth;
    double loss;
  };
  for (const edge_case& c : {edge_case{1, 0.05, 0.013572}, edge_case{1, 0.02, 0.0029472}, edge_case{1, 0.2, 0.2},
                             edge_case{5, 0.05, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell << " depth " << c.depth);
    clear_overland_errors();
    auto m = boundary_grid(3, 3);
    set_boundary(*m, c.cell, 1, 0.01);
    m->ov_depth[static_cast<std::size_t>(c.cell)] = c.depth;
    step(*m, 10.0);
    EXPECT_EQ(global_error.code, 0);
    EXPECT_NEAR(c.depth - m->ov_depth[static_cast<std::size_t>(c.cell)], c.loss, 5e-7);
    EXPECT_NEAR(m->bdy_normal_out_vol, c.loss * 100.0, 5e-5);
  }
  // At 0.2 m one face's loss, 0.1368 m, is more than half the depth: the
  // corner empties and books all 20 m3.
  auto m = boundary_grid(3, 3);
  set_boundary(*m, 1, 1, 0.01);
  m->ov_depth[1] = 0.2;
  step(*m, 10.0);
  EXPECT_EQ(m->ov_depth[1], 0.0);
  EXPECT_DOUBLE_EQ(m->bdy_normal_out_vol, 20.0);
  EXPECT_NEAR(2.0 * std::pow(0.2, 1.666667), 0.1368, 5e-5);
}

// A fixed head fills its cell on the run's first application only; a head
// below the ground gives 0; the fill replaces what stood there and the
// totals say so.
TEST(BoundaryCells, FixedHeadFillsOnTheFirstApplicationOfTheRun) {
  clear_overland_errors();
  auto m = boundary_grid(1, 3);
  m->elev[1] = 5.0;
  m->elev[2] = 5.0;
  set_boundary(*m, 1, 2, 5.3);
  set_boundary(*m, 2, 2, 4.0);  // below its ground
  m->ov_depth[2] = 0.1;
  step(*m, 10.0);
  EXPECT_NEAR(m->ov_depth[1], 0.3, 1e-12);
  EXPECT_EQ(m->ov_depth[2], 0.0);
  EXPECT_NEAR(m->bdy_source_vol, 30.0, 1e-9);
  EXPECT_NEAR(m->bdy_added_vol, 10.0, 1e-9);
  m->ov_depth[1] = 0.7;
  m->boundary_input[1] = 9.0;  // read on the first refresh only
  step(*m, 10.0);
  EXPECT_EQ(m->ov_depth[1], 0.7);
  EXPECT_DOUBLE_EQ(m->boundary_value[1], 5.3);
  EXPECT_NEAR(m->bdy_source_vol, 30.0, 1e-9);

  // The next run starts its own count: it fills again.
  auto next = boundary_grid(1, 3);
  next->elev[1] = 5.0;
  set_boundary(*next, 1, 2, 5.3);
  step(*next, 10.0);
  EXPECT_NEAR(next->ov_depth[1], 0.3, 1e-12);
}

// Rates from a series: 1 cfs for 60 s over 100 m2 adds 0.0169901 m; a
// withdrawal takes what is there and books the rest, as a volume, unmet.
TEST(BoundaryCells, RatesAddAndWithdrawWater) {
  clear_overland_errors();
  auto m = boundary_grid(1, 3);
  add_constant_series(*m, 7, 1.0);
  add_constant_series(*m, 8, -2.0);
  add_constant_series(*m, 9, -0.01);
  set_boundary(*m, 1, 4, 7.0);
  set_boundary(*m, 2, 4, 8.0);  // wants 0.0339802 m
  set_boundary(*m, 3, 5, 9.0);  // wants 0.006 m
  m->ov_depth[2] = 0.01;
  m->ov_depth[3] = 0.01;
  step(*m, 60.0);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_NEAR(m->ov_depth[1], 0.0169901, 1e-7);
  EXPECT_EQ(m->ov_depth[2], 0.0);
  EXPECT_NEAR(m->ov_depth[3], 0.004, 1e-12);
  EXPECT_NEAR(m->bdy_source_vol, 0.0283168466 * 60.0, 1e-9);
  EXPECT_NEAR(m->bdy_sink_vol, 1.0 + 0.6, 1e-9);
  EXPECT_NEAR(m->bdy_sink_deficit, (2.0 * 0.0283168466 * 60.0 / 100.0 - 0.01) * 100.0, 1e-9);
}

// A series head sets the depth each interval; falls and rises are booked to
// the held-cell totals.
TEST(BoundaryCells, SeriesHeadFollowsItsSeries) {
  clear_overland_errors();
  auto m = boundary_grid(1, 2);
  m->elev[1] = 10.0;
  add_constant_series(*m, 3, 10.5);
  set_boundary(*m, 1, 3, 3.0);
  m->ov_depth[1] = 0.2;
  step(*m, 10.0);
  EXPECT_NEAR(m->ov_depth[1], 0.5, 1e-12);
  EXPECT_NEAR(m->bdy_removed_vol, 30.0, 1e-9);
  m->series.head->values = {9.0, 9.0};  // below the ground
  step(*m, 10.0);
  EXPECT_EQ(m->ov_depth[1], 0.0);
  EXPECT_NEAR(m->bdy_added_vol, 50.0, 1e-9);
}

// A series index the table does not hold is a clear error (code 4000), and
// the depths stay as they were.
TEST(BoundaryCells, UnknownSeriesIndexStopsWithItsMessage) {
  clear_overland_errors();
  auto m = boundary_grid(1, 2);
  add_constant_series(*m, 7, 1.0);
  set_boundary(*m, 2, 5, 12.0);
  set_boundary(*m, 1, 5, 7.0);
  m->ov_depth[1] = 0.1;
  testing::internal::CaptureStdout();
  step(*m, 10.0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The specified time series index is 12, but the \nindex is not found"), std::string::npos) << out;
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(m->ov_depth[1], 0.1);
  EXPECT_EQ(m->bdy_source_vol, 0.0);
  clear_overland_errors();
}

// Rated connections to type-99 cells: type 6 by the head difference (levels
// within 1e-8 m exchange nothing), type 7 by its depth; water only moves.
TEST(BoundaryCells, RatedConnectionsMoveWaterToReceivingCells) {
  struct rated_case {
    int type;
    double depth1, depth2;  // the rated cell 1 and its receiving neighbour 2
    double moved;           // from 1 to 2, m
  };
  for (const rated_case& c : {rated_case{6, 0.5, 0.1, 0.04}, rated_case{6, 0.1, 0.5, -0.04},
                              rated_case{6, 0.3, 0.3 - 5e-9, 0.0}, rated_case{7, 0.5, 0.1, 0.05},
                              rated_case{7, 0.0, 0.1, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " depths " << c.depth1 << " " << c.depth2);
    clear_overland_errors();
    auto m = boundary_grid(1, 3);
    set_boundary(*m, 1, c.type, 1.0);
    set_boundary(*m, 2, 99, 0.0);
    add_rating(*m, 1);
    m->ov_depth[1] = c.depth1;
    m->ov_depth[2] = c.depth2;
    m->ov_depth[3] = 0.2;  // not a receiving cell: untouched
    step(*m, 1.0);
    EXPECT_EQ(global_error.code, 0);
    EXPECT_NEAR(m->ov_depth[1], c.depth1 - c.moved, 1e-12);
    EXPECT_NEAR(m->ov_depth[2], c.depth2 + c.moved, 1e-12);
    EXPECT_EQ(m->ov_depth[3], 0.2);
    EXPECT_EQ(boundary_gain(*m) - boundary_loss(*m), 0.0);  // the boundary's net gain
  }
}

// A cell in a channel lake: rates and the normal-depth edge act on the lake.
TEST(BoundaryCells, ChannelLakeCellsTradeWithTheirLake) {
  clear_overland_errors();
  auto m = boundary_grid(1, 3);
  one_channel_lake(*m, {0, 1, 0, 1}, 0.05, 500.0);
  add_constant_series(*m, 4, 0.5);
  set_boundary(*m, 1, 5, 4.0);
  set_boundary(*m, 3, 1, 0.01);
  step(*m, 10.0);
  EXPECT_EQ(m->ov_depth[1], 0.0);
  EXPECT_NEAR(m->lake_in_dv[1], 5.0, 1e-12);
  EXPECT_NEAR(m->lake_out_dv[1], 1.3572, 5e-5);  // the edge's 0.013572 m over 100 m2
  EXPECT_NEAR(m->lake_volume[1], 500.0 + m->lake_in_dv[1] - m->lake_out_dv[1], 1e-9);
  EXPECT_NEAR(m->bdy_source_vol, 5.0, 1e-12);
  EXPECT_DOUBLE_EQ(m->bdy_normal_out_vol, m->lake_out_dv[1]);
}
