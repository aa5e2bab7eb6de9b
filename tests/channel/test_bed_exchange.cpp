// The channels' and tile drains' exchange with the aquifer as the routing,
// the channel step and the drain step take it: a node's loss limited to
// what it holds, the pairs' volumes booked into their cells, the lakes'
// seepage, the run totals, and the tile drains' inflow into the pipes.
//
// The tests that route through the exchange kernels themselves
// (overland/gw_exchange.h) take their expected values from the exchange laws:
// a losing trapezoid node q = -W K y / M with W = bottom + 2 z y and
// K = Krb / 3600, a gaining one q = W (h - surface) K / M with the wetted
// depth h - bed, a lake cell (level - ground) K / M x cell size, and the
// Hooghoudt tile inflow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_routing.h"
#include "channel/channel_steps.h"
#include "channel/ex_section.h"
#include "core/errors.h"
#include "overland/gw_exchange.h"
#include "run/model.h"
#include "tests/channel/channel_fixture.h"
#include "tests/channel/superlink_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double bed_k = 0.36;  // Krb, m/h: K = 1e-4 m/s
constexpr double bed_m = 1.0;   // Mrb, m

class BedExchange : public testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override { global_error = error_record{}; }
};

// STREAM_LOSS on the network's nodes: the bed of every node, the node and
// pair exchange arrays and the cells' aquifer (a water table at `head`
// over a bottom at `bottom` when `table`).
void stream_bed(model& m, double krb, bool table, double head = 0.0, double bottom = 0.0) {
  m.stream_loss_on = 1;
  m.water_table_on = table ? 1 : 0;
  for (block_2d<double>* a : {&m.Krb, &m.Mrb, &m.qriv}) a->reset(m.nodes_dim, m.links_dim);
  for (int l = 1; l <= m.num_links; ++l)
    for (int j = 1; j < m.nodes_dim; ++j) {
      m.Krb[j][l] = krb;
      m.Mrb[j][l] = bed_m;
    }
  if (!m.gst_link.empty()) m.gst_qriv.reset(m.gst_link.rows(), m.gst_link.cols());
  const auto cells = static_cast<std::size_t>(m.num_cells) + 1;
  m.gw_chan_exchange.assign(cells, 0.0);
  m.elevgw.assign(cells, head);
  m.bottom_elev.assign(cells, bottom);
  m.gwbound.assign(cells, 4);
}

// Link of four 50 m nodes standing `depth` deep with no inflow, each node
// over its own stream cell (ground 102 m), whole.
std::unique_ptr<model> standing_link(double depth) {
  auto m = one_link(4, 0.0);
  stream_cells(*m, 4, 102.0);
  for (int j = 1; j <= 4; ++j) {
    m->gst_link[j][1] = 1;
    m->gst_node[j][1] = j;
    m->gst_gnum[j][1] = j;
    m->gst_pct[j][1] = 1.0;
    m->yp[j][1] = m->bel[j][1] + depth;
    m->chan_depth[j][1] = depth;
  }
  ex_section(*m, 2);
  return m;
}

double cell_sum(const std::vector<double>& v) {
  double sum = 0.0;
  for (std::size_t c = 1; c < v.size(); ++c) sum += v[c];
  return sum;
}

// --- The continuity's limit (no kernel) -----------------------------------

struct limit_case {
  const char* name;
  double q_in, q_out;  // m3/s into and out of node 2 (V = 100 m3, 10 s)
  double qriv;         // the exchange asked, m2/s
  double qriv_after;   // what the node may lose (or gain)
  double area_after;   // m2 (dx 50 m)
};
void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

class SeepageLimit : public testing::TestWithParam<limit_case> {};

TEST_P(SeepageLimit, NodeLosesNoMoreThanItHolds) {
  const limit_case& c = GetParam();
  auto m = one_link(3, 0.0);
  stream_bed(*m, bed_k, false);
  for (int j = 1; j <= 3; ++j) m->area[j][1] = 2.0;
  block_2d<double> q;
  q.reset(m->nodes_dim, m->links_dim);
  q[1][1] = c.q_in;
  q[2][1] = c.q_out;
  m->qriv[2][1] = c.qriv;
  chan_volume_balance(*m, q, m->area, 10.0, 10.0);
  EXPECT_DOUBLE_EQ(m->qriv[2][1], c.qriv_after);
  EXPECT_NEAR(m->area[2][1], c.area_after, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeepageLimit,
                         testing::Values(limit_case{"LossWithinItsWater", 0.0, 0.0, -0.01, -0.01, 1.9},
                                         // Inflow of 10 m3: the node gives its own 100 m3 and keeps the inflow.
                                         limit_case{"InflowKept", 1.0, 0.0, -1.0, -0.2, 0.2},
                                         // Outflow of 50 m3: the rest, 50 m3, goes to the aquifer.
                                         limit_case{"OutflowFirst", 0.0, 5.0, -1.0, -0.1, 0.0},
                                         // The outflow alone would empty it: no loss, and never a gain
                                         // (the routing undoes and halves such a sub-step).
                                         limit_case{"EmptiedByTheFlowAlone", 0.0, 15.0, -1.0, 0.0, -1.0},
                                         limit_case{"GainAdds", 0.0, 0.0, 0.02, 0.02, 2.2}),
                         [](const testing::TestParamInfo<limit_case>& info) { return std::string(info.param.name); });

// The outlet held by HEAD_BOUND keeps its area: its exchange passes with
// its discharge, whole.
TEST_F(BedExchange, HeldOutletPassesItsExchangeWithItsDischarge) {
  auto m = one_link(3, 0.0);
  stream_bed(*m, bed_k, false);
  m->head_bound_on = 1;
  for (int j = 1; j <= 3; ++j) m->area[j][1] = 2.0;
  m->qriv[3][1] = -5.0;  // more than the node holds in 10 s
  block_2d<double> q;
  q.reset(m->nodes_dim, m->links_dim);
  ASSERT_EQ(compute_discharges(*m, q, 10.0), 0);
  EXPECT_DOUBLE_EQ(q[3][1], -5.0 * 50.0);
  chan_volume_balance(*m, q, m->area, 10.0, 10.0);
  EXPECT_DOUBLE_EQ(m->area[3][1], 2.0);
  EXPECT_DOUBLE_EQ(m->qriv[3][1], -5.0);
}

// --- The channel step's run totals (no kernel) ------------------------------

struct booking_case {
  const char* name;
  int water_table, stream_loss, lake_seepage, groundwater;
  bool river_booked, lakes_booked;
};
void PrintTo(const booking_case& c, std::ostream* os) { *os << c.name; }

class BedExchangeTotals : public testing::TestWithParam<booking_case> {};

// Without the saturated groundwater model the channel step books the
// cells' exchange into the run totals, gains and losses apart, and clears
// it; lake_source only on lake cells. With it, the groundwater step does.
TEST_P(BedExchangeTotals, ChannelStepBooksWhatNothingElseTakes) {
  global_error = error_record{};
  const booking_case& c = GetParam();
  auto m = one_link(3, 0.0);
  stream_cells(*m, 4, 10.0);
  m->num_stream_cells = 0;
  stream_bed(*m, bed_k, c.water_table != 0, 5.0, 1.0);  // the table under the ground
  m->stream_loss_on = c.stream_loss;
  m->gw_on = c.groundwater;
  // One lake whose level (0 m) lies under its cell: it seeps nothing.
  m->lakes_on = 1;
  m->lake_gw_on = c.lake_seepage;
  m->num_lakes = 1;
  for (std::vector<double>* v :
       {&m->lake_volume, &m->lake_in_dv, &m->lake_out_dv, &m->lake_elev, &m->minwse, &m->Mlake})
    v->assign(3, 0.0);
  m->Mlake[1] = 50.0;
  m->lake_mask = {0, 0, 0, 1, 0};
  m->hyd_cond.assign(5, 1e-5);
  m->lake_gw_rate.assign(5, 0.0);
  m->gw_chan_exchange = {0.0, 3.0, -2.0, 1.0, 0.0};
  m->lake_source = {0.0, 0.0, 0.0, -4.0, 7.0};
  channel_pass(*m);
  ASSERT_FALSE(global_error.fatal);
  EXPECT_DOUBLE_EQ(m->vol_gw_to_river, c.river_booked ? 4.0 : 0.0);
  EXPECT_DOUBLE_EQ(m->vol_river_to_gw, c.river_booked ? 2.0 : 0.0);
  EXPECT_DOUBLE_EQ(cell_sum(m->gw_chan_exchange), c.river_booked ? 0.0 : 2.0);
  EXPECT_DOUBLE_EQ(m->vol_lakes_to_gw, c.lakes_booked ? 4.0 : 0.0);
  EXPECT_DOUBLE_EQ(m->vol_gw_to_lakes, 0.0);
  EXPECT_DOUBLE_EQ(m->lake_source[3], c.lakes_booked ? 0.0 : -4.0);
  EXPECT_DOUBLE_EQ(m->lake_source[4], 7.0);  // no lake cell
}

INSTANTIATE_TEST_SUITE_P(Cases, BedExchangeTotals,
                         testing::Values(booking_case{"StreamLoss", 0, 1, 0, 0, true, false},
                                         booking_case{"WaterTable", 1, 0, 0, 0, true, false},
                                         booking_case{"StreamLossAndLakeSeepage", 0, 1, 1, 0, true, true},
                                         // Lake seepage alone still books its water.
                                         booking_case{"LakeSeepageAlone", 0, 0, 1, 0, true, true},
                                         booking_case{"SaturatedGroundwaterBooksItself", 1, 1, 1, 1, false, false},
                                         booking_case{"NoExchange", 0, 0, 0, 0, false, false}),
                         [](const testing::TestParamInfo<booking_case>& info) { return std::string(info.param.name); });

// --- Streams through the kernel ----------------------------------------------

struct stream_case {
  const char* name;
  bool table;
  double head_over_surface;  // the water table over each node's surface (table only)
  int result;                // of the exchange
};
void PrintTo(const stream_case& c, std::ostream* os) { *os << c.name; }

class StreamExchange : public testing::TestWithParam<stream_case> {};

// Four nodes 0.4 m deep: one sub-step gives each node the exchange law's
// q, and each cell dx q dt; over a minute of channel steps every cubic
// metre the channel lost or gained is in the run totals.
TEST_P(StreamExchange, ChannelChangeIsTheBookedExchange) {
  global_error = error_record{};
  const stream_case& c = GetParam();
  const double depth = 0.4;
  auto m = standing_link(depth);
  stream_bed(*m, bed_k, c.table, 90.0, 80.0);
  for (int j = 1; j <= 4; ++j) m->elevgw[j] = c.table ? m->yp[j][1] + c.head_over_surface : 90.0;
  const double start = storage(*m);
  route_volumes v;
  ASSERT_EQ(ex_flow_route(*m, 1.0, v), c.result);
  ASSERT_EQ(m->route_substeps, 1);
  const double k = bed_k / 3600.0;
  for (int j = 1; j <= 4; ++j) {
    const bool gains = c.table && c.head_over_surface > 0.0;
    const double wetted = gains ? depth + c.head_over_surface : depth;
    const double w = 5.0 + 2.0 * wetted;
    const double q = gains ? w * c.head_over_surface * k / bed_m : -w * k * depth / bed_m;
    EXPECT_NEAR(m->qriv[j][1], q, 1e-12 * std::fabs(q)) << "node " << j;
    EXPECT_NEAR(m->gw_chan_exchange[j], 50.0 * q * 1.0, 1e-12 * std::fabs(50.0 * q)) << "cell " << j;
  }
  const double booked = cell_sum(m->gw_chan_exchange);
  EXPECT_NEAR(storage(*m) + v.outlet - start, booked, 1e-9 * start);

  prepare_channel_routing(*m);
  ASSERT_FALSE(global_error.fatal);
  for (int step = 0; step < 6; ++step) channel_pass(*m);
  ASSERT_FALSE(global_error.fatal);
  EXPECT_EQ(m->stream_exchange_result, c.result);
  EXPECT_DOUBLE_EQ(cell_sum(m->gw_chan_exchange), 0.0);
  EXPECT_GT(c.result == 1 ? m->vol_gw_to_river : m->vol_river_to_gw, 0.0);
  EXPECT_DOUBLE_EQ(c.result == 1 ? m->vol_river_to_gw : m->vol_gw_to_river, 0.0);
  const double net = m->vol_gw_to_river - m->vol_river_to_gw;
  EXPECT_NEAR(storage(*m) + v.outlet + m->outlet_vol_run - start, net, 1e-9 * start);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamExchange,
                         testing::Values(stream_case{"LosingWithoutWaterTable", false, 0.0, 2},
                                         stream_case{"LosingOverADeepWaterTable", true, -10.0, 2},
                                         stream_case{"GainingUnderAHighWaterTable", true, 0.3, 1}),
                         [](const testing::TestParamInfo<stream_case>& info) { return std::string(info.param.name); });

// A node lying in four cells: each cell books its quarter of the node's
// loss, and the cells together book all the water the channel lost.
TEST_F(BedExchange, NodeSharedByCellsBooksItsWholeLoss) {
  auto m = standing_link(0.4);
  stream_bed(*m, bed_k, false);
  for (int s = 1; s <= 4; ++s) {
    m->gst_node[s][1] = 1;
    m->gst_pct[s][1] = 0.25;
  }
  const double start = storage(*m);
  route_volumes v;
  ASSERT_EQ(ex_flow_route(*m, 1.0, v), 2);
  ASSERT_EQ(m->route_substeps, 1);
  const double q = -(5.0 + 2.0 * 0.4) * (bed_k / 3600.0) * 0.4 / bed_m;
  EXPECT_NEAR(m->qriv[1][1], q, 1e-12 * std::fabs(q));
  for (int c = 1; c <= 4; ++c) EXPECT_NEAR(m->gw_chan_exchange[c], 0.25 * 50.0 * q, 1e-12 * std::fabs(50.0 * q));
  EXPECT_NEAR(storage(*m) + v.outlet - start, cell_sum(m->gw_chan_exchange), 1e-9 * start);
}

// A bed that would drain each node many times over in a step: every node
// gives what it holds and no more, no area goes negative, no sub-step is
// cut to nothing, and the channel's loss is the booked loss.
TEST_F(BedExchange, NodeAskedToLoseMoreThanItHoldsEndsDry) {
  auto m = standing_link(0.4);
  m->first_order_chan_q = 0.1;
  stream_bed(*m, 3.6e5, false);  // K = 100 m/s
  const double start = storage(*m);
  prepare_channel_routing(*m);
  ASSERT_FALSE(global_error.fatal);
  double inflow = 0.0;
  for (int step = 0; step < 20; ++step) {
    inflow += 0.1 * channel_pass(*m);
    ASSERT_FALSE(global_error.fatal) << "step " << step;
    for (int j = 1; j <= 4; ++j) ASSERT_GE(m->area[j][1], 0.0) << "step " << step << " node " << j;
  }
  EXPECT_LT(storage(*m), 0.01 * start);  // what came in during the last step
  EXPECT_DOUBLE_EQ(m->vol_gw_to_river, 0.0);
  EXPECT_NEAR(start + inflow - m->vol_river_to_gw, storage(*m) + m->outlet_vol_run, 1e-9 * (start + inflow));
}

// --- Lake seepage (MLAKE) through the kernel -------------------------------

struct lake_case {
  const char* name;
  bool table;
  double rate;  // per lake cell, m2/s
};
void PrintTo(const lake_case& c, std::ostream* os) { *os << c.name; }

class LakeSeepage : public testing::TestWithParam<lake_case> {};

// A lake at 12 m over two cells of ground 11 m (bed 0.5 m thick, 1e-5 m/s),
// below a dry channel link: the lake changes by exactly what lake_source
// books, and the channel step books it into the run totals.
TEST_P(LakeSeepage, LakeChangesByWhatLakeSourceBooks) {
  global_error = error_record{};
  const lake_case& c = GetParam();
  auto m = network(2, 3, 20.0, 0.001, {2, 0}, {10.0, 9.0});
  m->ltype[2] = link_lake;
  m->ldex[2] = 1;
  m->lake2link[2] = 1;
  stream_cells(*m, 5, 11.0);
  m->num_stream_cells = 0;
  m->lakes_on = 1;
  m->lake_gw_on = 1;
  m->num_lakes = 1;
  for (std::vector<double>* v :
       {&m->lake_volume, &m->lake_in_dv, &m->lake_out_dv, &m->lake_elev, &m->minwse, &m->Mlake})
    v->assign(3, 0.0);
  m->lake_volume[1] = 5000.0;
  m->lake_elev[1] = 12.0;
  m->Mlake[1] = 50.0;  // cm
  m->lake_mask = {0, 0, 0, 0, 1, 1};
  m->hyd_cond.assign(6, 1e-5);
  m->lake_gw_rate.assign(6, 0.0);
  m->lake_source.assign(6, 0.0);
  m->water_table_on = c.table ? 1 : 0;
  m->elevgw.assign(6, 12.5);
  m->bottom_elev.assign(6, 0.0);
  m->gwbound.assign(6, 7);

  route_volumes v;
  ASSERT_EQ(ex_flow_route(*m, step_seconds, v), 0);  // no stream exchange
  for (int cell = 4; cell <= 5; ++cell) EXPECT_NEAR(m->lake_gw_rate[cell], c.rate, 1e-15) << cell;
  EXPECT_DOUBLE_EQ(m->lake_gw_rate[1], 0.0);
  const double booked = cell_sum(m->lake_source);
  EXPECT_NEAR(booked, 2.0 * c.rate * step_seconds * 20.0, 1e-12);
  EXPECT_NEAR(m->lake_volume[1] - 5000.0, booked, 1e-9);

  channel_pass(*m);
  ASSERT_FALSE(global_error.fatal);
  EXPECT_DOUBLE_EQ(cell_sum(m->lake_source), 0.0);
  EXPECT_NEAR(m->lake_volume[1] - 5000.0, m->vol_gw_to_lakes - m->vol_lakes_to_gw, 1e-9);
  EXPECT_GT(c.rate > 0.0 ? m->vol_gw_to_lakes : m->vol_lakes_to_gw, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LakeSeepage,
                         testing::Values(lake_case{"LosingWithoutWaterTable", false, -1.0 * 1e-5 / 0.5 * 20.0},
                                         lake_case{"GainingUnderAHighWaterTable", true, 0.5 * 1e-5 / 0.5 * 20.0}),
                         [](const testing::TestParamInfo<lake_case>& info) { return std::string(info.param.name); });

// --- Tile drains through the kernel ------------------------------------------

// One superlink of one 20 m circular tile (d 0.1 m, 3.6 cm/h, spacing 20 m)
// between two junctions, its inverts 1.05 and 1.15 m under a flat ground of
// 100 m (mean cover 1.1 m) and 1 m over the aquifer bottom; grid cell 1
// drains into node 1 whole. Hooghoudt's law.
std::unique_ptr<model> tile_network() {
  auto m = superlink_model(2, 1, 1);
  m->sjunc_bottom_elev = {0.0, 98.95, 98.85};
  m->sjunc_ground_elev = {0.0, 100.0, 100.0};
  m->sjunc_area = {0.0, 1.0, 1.0};
  m->superlink_junc_gnum = {0, 1, 2};
  set_pipe(*m, 1, 1, 2, 0.1, 0.013, 20.0, 98.95, 98.85);
  m->superlink_node_gnum[1][1] = 1;
  m->superlink_node_gnum[2][1] = 2;
  for (int k = 1; k <= 2; ++k) m->node_ground_elev[k][1] = 100.0;
  m->superlink_tiles_on = 1;
  m->superlink_drainmod_on = 1;
  m->water_table_on = 1;
  for (block_2d<double>* a : {&m->superlink_pipe_conductivity, &m->drain_spacing, &m->superlink_tile_flow})
    a->reset(2, 1);
  m->superlink_pipe_conductivity[1][1] = 3.6;
  m->drain_spacing[1][1] = 20.0;
  m->num_gpi_cells = 1;
  m->gpi_ncellsingrid = {0, 1};
  for (block_2d<int>* a : {&m->gpi_link, &m->gpi_node, &m->gpi_gnum}) a->reset(1, 1);
  m->gpi_pct.reset(1, 1);
  m->gpi_link[1][1] = 1;
  m->gpi_node[1][1] = 1;
  m->gpi_gnum[1][1] = 1;
  m->gpi_pct[1][1] = 1.0;
  m->elev.assign(5, 100.0);
  m->bottom_elev.assign(5, 97.9);
  m->elevgw.assign(5, 90.0);
  for (std::vector<double>* v : {&m->Q_tile_grid, &m->vol_tile_grid}) v->assign(5, 0.0);
  m->sewer_timestep = 60.0;
  m->sewer_timestep_days = 60.0 / day;
  m->step_days = 60.0 / day;
  m->current_time = 2453000.0;
  m->sewer_last_time = m->current_time;
  return m;
}

// The drain clock's next step of a minute.
void drain_pass(model& m) {
  m.current_time += 60.0 / day;
  m.sewer_next_time = m.current_time;
  drain_network_step(m);
}

// A water table 0.5 m over the drain's level (its mean depth over the
// inverts) gives Q = 6.7725e-7 m3/s: booked per cell and in the run total,
// taken into the network at the superlink's upstream junction, and not
// counted as surface water; every rate starts again from 0. Under the
// drains nothing moves.
TEST(TileDrains, HighWaterTableFeedsTheNetworkAndIsBooked) {
  temp_dir dir(true);
  global_error = error_record{};
  auto m = tile_network();
  drain_pass(*m);  // the network's first step: the pipes take their depths
  drain_pass(*m);  // the water table far under the drains
  ASSERT_FALSE(global_error.fatal);
  EXPECT_EQ(m->tile_flow_present, 0);
  EXPECT_DOUBLE_EQ(m->vol_gw_to_drains, 0.0);

  const double level = 98.9 + 0.5 * (m->slink_node_depth[1][1] + m->slink_node_depth[2][1]);
  m->elevgw[1] = level + 0.5;
  const double dt = (m->current_time + 60.0 / day - m->sewer_last_time) * day;
  drain_pass(*m);
  ASSERT_FALSE(global_error.fatal);
  const double q = 6.7725e-7;
  EXPECT_EQ(m->tile_flow_present, 1);
  EXPECT_NEAR(m->vol_gw_to_drains, q * dt, 1e-4 * q * dt);
  EXPECT_DOUBLE_EQ(m->vol_tile_grid[1], m->vol_gw_to_drains);
  EXPECT_DOUBLE_EQ(m->vol_tile_grid[2], 0.0);
  EXPECT_NEAR(m->sjunc_inflow[1], q, 1e-4 * q);
  EXPECT_DOUBLE_EQ(m->vol_ov_to_drains, 0.0);
  EXPECT_DOUBLE_EQ(m->Q_tile_grid[1], 0.0);
  EXPECT_DOUBLE_EQ(m->superlink_tile_flow[1][1], 0.0);
  global_error = error_record{};
}

// A drain below the aquifer's bottom stops the run (131) before the network
// steps.
TEST(TileDrains, DrainBelowTheAquiferBottomStopsTheRun) {
  temp_dir dir(true);
  global_error = error_record{};
  auto m = tile_network();
  drain_pass(*m);
  m->bottom_elev.assign(5, 99.5);
  m->elevgw.assign(5, 99.9);
  drain_pass(*m);
  EXPECT_TRUE(global_error.fatal);
  EXPECT_EQ(global_error.code, 131);
  EXPECT_EQ(m->drain_call_count, 1);
  EXPECT_DOUBLE_EQ(m->vol_gw_to_drains, 0.0);
  global_error = error_record{};
}

}  // namespace
