// Explicit channel routing: known answers of steady trapezoid flow, the
// Courant sub-steps, junctions, the outlet boundaries, the lateral weir and
// overbank spill, lakes taking and giving back nodes, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_routing.h"
#include "channel/channel_steps.h"
#include "channel/ex_section.h"
#include "channel/lateral_inflow.h"
#include "core/errors.h"
#include "core/time_series.h"
#include "run/model.h"
#include "tests/channel/channel_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

// Manning normal depth of the trapezoid b 5, z 1, n 0.03, slope 0.001 for Q.
double normal_depth(double q) {
  double lo = 0.0;
  double hi = 5.0;
  for (int k = 0; k < 200; ++k) {
    const double y = 0.5 * (lo + hi);
    const double a = (5.0 + y) * y;
    const double p = 5.0 + 2.0 * y * std::sqrt(2.0);
    const double flow = a * std::pow(a / p, 2.0 / 3.0) / 0.03 * std::sqrt(0.001);
    (flow < q ? lo : hi) = y;
  }
  return 0.5 * (lo + hi);
}

class ChannelRouting : public testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override { global_error = error_record{}; }
};

// 2 m3/s into an empty trapezoid link of ten 50 m nodes on slope 0.001:
// after two hours every node carries the Manning normal depth and the link
// the normal-flow volume, and the water balance of the channel closes.
TEST_F(ChannelRouting, EmptyLinkFillsToManningNormalFlow) {
  auto m = one_link();
  prepare_channel_routing(*m);
  ASSERT_FALSE(global_error.fatal);
  ASSERT_EQ(m->chan_active, 1);  // the headwater inflow brings the link in
  ASSERT_NEAR(normal_depth(2.0), 0.56131, 1e-5);
  double seconds = 0.0;
  for (int step = 0; step < 720; ++step) {
    seconds += channel_pass(*m);
    ASSERT_FALSE(global_error.fatal) << "step " << step;
  }
  EXPECT_EQ(m->chan_step_count, 720);
  EXPECT_EQ(m->chan_route_calls, 720);
  EXPECT_DOUBLE_EQ(m->chan_last_time, m->current_time);
  for (int j = 1; j <= 10; ++j) EXPECT_NEAR(m->chan_depth[j][1] / 0.56131, 1.0, 0.005) << "node " << j;
  EXPECT_NEAR(m->qp[10][1] / 2.0, 1.0, 0.001);
  EXPECT_DOUBLE_EQ(m->ov_outflow, m->qp[10][1]);
  EXPECT_NEAR(storage(*m) / 1560.82, 1.0, 0.005);
  const double inflow = 2.0 * seconds;
  EXPECT_NEAR(storage(*m) + m->outlet_vol_run - inflow, 0.0, 1e-9 * inflow);
  EXPECT_DOUBLE_EQ(m->outlet_vol_event, m->outlet_vol_run);
  // The step starts from the areas it found and leaves no lateral inflow.
  EXPECT_EQ(m->area_old[5][1] > 0.0, true);
  EXPECT_DOUBLE_EQ(m->qlat[5][1], 0.0);
}

TEST(CourantSubstep, DividesBelowTheLimitAndFloorsTinySubsteps) {
  EXPECT_DOUBLE_EQ(courant_substep(10.0, 0.1, 0.04), 10.0 / 3.0);
  EXPECT_DOUBLE_EQ(courant_substep(10.0, 0.039, 0.04), 10.0);
  EXPECT_DOUBLE_EQ(courant_substep(10.0, 0.04, 0.04), 5.0);
  EXPECT_DOUBLE_EQ(courant_substep(0.01, 1.0, 1e-9), 0.0015);
}

// On the steady normal flow, a step whose Courant number is 0.1 goes in
// three sub-steps of a third (the rounding rest joins the last one) and
// passes exactly its inflow.
TEST_F(ChannelRouting, CourantNumberOfATenthGivesThreeSubsteps) {
  auto m = one_link();
  m->chan_active = 1;
  for (int step = 0; step < 720; ++step) channel_pass(*m);
  double courant = 0.0;
  for (int j = 1; j <= 10; ++j) courant = std::max(courant, m->qp[j][1] / m->area[j][1] / 50.0);
  const double t = 0.1 / courant;  // seconds at which the Courant number is 0.1
  route_volumes v;
  ASSERT_EQ(ex_flow_route(*m, t, v), 0);
  EXPECT_EQ(m->route_substeps, 3);
  EXPECT_NEAR(v.outlet, 2.0 * t, 1e-3 * 2.0 * t);
}

// Two headwater links of 1 m3/s each join in a third: at steady state the
// outlet carries their sum, and every cubic metre is accounted for: the
// headwater inflow comes from outside the network, booked with the stream
// point sources.
TEST_F(ChannelRouting, JunctionPassesTheSumOfItsUpstreamLinks) {
  auto m = network(3, 6, 50.0, 0.001, {3, 3, 0}, {100.3, 100.3, 100.0});
  m->first_order_chan_q = 1.0;
  prepare_channel_routing(*m);
  ASSERT_FALSE(global_error.fatal);
  double seconds = 0.0;
  for (int step = 0; step < 1080; ++step) seconds += channel_pass(*m);
  ASSERT_FALSE(global_error.fatal);
  EXPECT_NEAR(m->qp[6][3] / 2.0, 1.0, 0.002);
  EXPECT_NEAR(m->qp[6][1] / 1.0, 1.0, 0.002);
  EXPECT_NEAR(m->chan_depth[3][3] / normal_depth(2.0), 1.0, 0.01);
  const double inflow = 2.0 * seconds;
  EXPECT_NEAR(storage(*m) + m->outlet_vol_run - inflow, 0.0, 1e-9 * inflow);
  EXPECT_NEAR(m->stream_point_in_vol, inflow, 1e-9 * inflow);
  EXPECT_NEAR(m->vol_chan_point_sources, inflow, 1e-9 * inflow);
}

// A water surface rising downstream drives the flow back upstream with the
// conveyance of the lower node's downstream neighbour.
TEST_F(ChannelRouting, ReverseFlowTakesTheDownstreamConveyance) {
  auto m = one_link(3);
  m->yp[1][1] = m->bel[1][1] + 0.2;
  m->yp[2][1] = m->bel[2][1] + 0.6;
  m->yp[3][1] = m->bel[3][1] + 0.3;
  ex_section(*m, 2);
  for (int j = 1; j <= 3; ++j) m->chan_depth[j][1] = m->yp[j][1] - m->bel[j][1];
  block_2d<double> q;
  q.reset(m->nodes_dim, m->links_dim);
  ASSERT_EQ(compute_discharges(*m, q, step_seconds), 0);
  const double back = (m->yp[2][1] - m->yp[1][1]) / 50.0;
  EXPECT_DOUBLE_EQ(q[1][1], -std::sqrt(back) * m->conv[2][1]);
  const double down = (m->yp[2][1] - m->yp[3][1]) / 50.0;
  EXPECT_DOUBLE_EQ(q[2][1], std::sqrt(down) * m->conv[2][1]);
  // The outlet follows the bed slope.
  EXPECT_DOUBLE_EQ(q[3][1], std::sqrt((m->bel[2][1] - m->bel[3][1]) / 50.0) * m->conv[3][1]);
}

// A headwater link with no inflow of its own drains what it holds through
// its outlet.
TEST_F(ChannelRouting, HeadwaterWithoutInflowDrains) {
  auto m = one_link(5, 0.0);
  for (int j = 1; j <= 5; ++j) m->yp[j][1] = m->bel[j][1] + 0.4;
  ex_section(*m, 2);
  for (int j = 1; j <= 5; ++j) m->chan_depth[j][1] = 0.4;
  const double start = storage(*m);
  prepare_channel_routing(*m);
  ASSERT_EQ(m->chan_active, 1);  // it holds water
  for (int step = 0; step < 360; ++step) channel_pass(*m);
  ASSERT_FALSE(global_error.fatal);
  EXPECT_LT(storage(*m), 0.2 * start);
  EXPECT_NEAR(storage(*m) + m->outlet_vol_run, start, 1e-9 * start);
  EXPECT_GT(m->qp[1][1], 0.0);
}

// HEAD_BOUND holds the outlet's water surface at its boundary depth, taken
// from BOUND_TS at the start of every channel step; the outlet node's area
// does not change, and it passes on what reaches it: here the rising
// boundary ends up pushing water back up the link.
TEST_F(ChannelRouting, HeadBoundaryHoldsTheOutletStage) {
  auto m = one_link(6, 1.0);
  time_series bound;
  bound.times = {m->current_time, m->current_time + 1.0};
  bound.values = {0.5, 0.5 + 24.0};  // a metre an hour
  bound.count = 2;
  m->head_bound_on = 1;
  m->bound_ts_on = 1;
  m->bound_series = &bound;
  m->bound_depth = 0.5;
  m->yp[6][1] = m->bel[6][1] + 0.5;
  ex_section(*m, 2);
  m->chan_depth[6][1] = 0.5;
  const double outlet_area = m->area[6][1];
  const double start = storage(*m);
  prepare_channel_routing(*m);
  ASSERT_FALSE(global_error.fatal);
  double seconds = 0.0;
  for (int step = 0; step < 90; ++step) {
    seconds += channel_pass(*m);
    ASSERT_FALSE(global_error.fatal);
    const double depth = 0.5 + (m->current_time - bound.times[0]) * 24.0;
    ASSERT_NEAR(m->yp[6][1], m->bel[6][1] + depth, 1e-9);
    ASSERT_DOUBLE_EQ(m->area[6][1], outlet_area);
  }
  const double inflow = 1.0 * seconds;
  EXPECT_NEAR(storage(*m) - start + m->outlet_vol_run - inflow, 0.0, 1e-9 * inflow);
  EXPECT_LT(m->outlet_vol_run, 0.0);  // the boundary supplied water overall
}

// Routes m over t seconds; what the routing printed, its result in result.
std::string route_printing(model& m, double t, int& result) {
  route_volumes v;
  return stdout_of([&] { result = ex_flow_route(m, t, v); });
}

struct bad_state {
  const char* name;
  bool at_startup;  // refused by the start-up check, else stopped by the routing
  void (*change)(model&);
  const char* message;
};
void PrintTo(const bad_state& c, std::ostream* os) { *os << c.name; }

class BadChannelState : public testing::TestWithParam<bad_state> {};

// Networks the routing cannot route are refused at start-up, and states it
// cannot go on from stop it: each with its message and code 4000.
TEST_P(BadChannelState, StopsTheRouting) {
  global_error = error_record{};
  const bad_state& c = GetParam();
  auto m = c.at_startup ? network(2, 4, 50.0, 0.001, {2, 0}, {100.2, 100.0}) : one_link(4, 0.0);
  c.change(*m);
  int result = -1;
  const std::string out =
      c.at_startup ? stdout_of([&] { prepare_channel_routing(*m); }) : route_printing(*m, step_seconds, result);
  EXPECT_EQ(result, -1);
  EXPECT_NE(out.find(c.message), std::string::npos) << out;
  EXPECT_TRUE(global_error.fatal);
  if (std::string(GetParam().name) == "NotANumberArea") {  // the node is left empty
    EXPECT_EQ(m->area[2][1], 0.0);
    EXPECT_EQ(m->yp[2][1], m->bel[2][1]);
  }
  global_error = error_record{};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadChannelState,
    testing::Values(
        bad_state{"OneNodeOutlet", true, [](model& m) { m.nx[2] = m.og_nx1[2] = 1; },
                  "the outlet link 2 has 1 computational node(s).  Without HEAD_BOUND the outlet discharge "
                  "follows the bed slope between the last two nodes: give the outlet link at least three NODES."},
        bad_state{"ZeroCourantLimit", true, [](model& m) { m.max_courant_number = 0.0; },
                  "MAX_COURANT_NUMBER is 0.000000; the channel routing needs a value above 0."},
        bad_state{"SecondOutlet", true, [](model& m) { m.dslink[1] = 0; },
                  "Every link but the outlet link (link 2) must flow into another link"},
        bad_state{"NotANumberArea", false, [](model& m) { m.area[2][1] = std::numeric_limits<double>::quiet_NaN(); },
                  "In ex_flow_route 1:  cross-sectional area is not a number at link 1 node 2\n"},
        bad_state{"StageBelowTheBed", false, [](model& m) { m.yp[3][1] = m.bel[3][1] - 0.1; },
                  "in ex_flow_route 2, negative depth at link 1 node 3\nprogram stopped.\n"},
        // A node that loses more than it holds in every sub-step has each
        // one undone and halved until it falls below a thousandth of a second.
        bad_state{"SubstepHalvedBelowAMillisecond", false, [](model& m) { m.qlat[2][1] = -0.01; },
                  "The channel routing time step is getting really small\nless than 1/1000 of a second\n"
                  "Reduce the model time step and/or MAX_COURANT_NUMBER (default=0.04) \nProgram stopped.\n"},
        bad_state{"OutletBedRisingAtTheLastNode", false,
                  [](model& m) {
                    m.bel[4][1] = m.bel[3][1] + 0.01;
                    m.yp[4][1] = m.bel[4][1];
                  },
                  "The outlet slope is negative.  Make sure that the bed\nelevation of the most downstream node is "
                  "lower than\nthe bed elevation of the node just upstream from it.\nProgram stopped.\n"}),
    [](const testing::TestParamInfo<bad_state>& info) { return std::string(info.param.name); });

// A tiny MAX_COURANT_NUMBER alone floors the sub-step at 0.0015 s: the
// routing goes on.
TEST_F(ChannelRouting, TinyCourantLimitFloorsTheSubstep) {
  auto m = one_link(4);
  m->max_courant_number = 1e-9;
  route_volumes v;
  ASSERT_EQ(ex_flow_route(*m, 0.5, v), 0);  // fills the first node
  ASSERT_EQ(ex_flow_route(*m, 0.03, v), 0);
  EXPECT_EQ(m->route_substeps, 20);
  EXPECT_FALSE(global_error.fatal);
}

// With HEAD_BOUND the one-node outlet link is routed.
TEST_F(ChannelRouting, OneNodeOutletWithHeadBoundIsAccepted) {
  auto m = network(2, 4, 50.0, 0.001, {2, 0}, {100.2, 100.0});
  m->nx[2] = m->og_nx1[2] = 1;
  m->head_bound_on = 1;
  prepare_channel_routing(*m);
  EXPECT_FALSE(global_error.fatal);
}

// --- Lateral exchange ------------------------------------------------------

// One 20 m stream cell feeding node 1 of a one-node-per-cell link of 20 m
// node spacing with its whole length.
std::unique_ptr<model> stream_cell(double depth) {
  auto m = network(1, 3, 20.0, 0.001, {0}, {9.0});
  stream_cells(*m, 1, 10.0);
  m->ov_depth[1] = depth;
  m->gst_link[1][1] = 1;
  m->gst_node[1][1] = 1;
  m->gst_gnum[1][1] = 1;
  m->gst_pct[1][1] = 1.0;
  return m;
}

TEST(LateralInflow, WeirFromAShallowCell) {
  auto m = stream_cell(0.05);
  double to_boundary = -1.0;
  double from_boundary = -1.0;
  EXPECT_DOUBLE_EQ(add_lateral_inflow(*m, step_seconds, to_boundary, from_boundary), 0.0);
  EXPECT_DOUBLE_EQ(to_boundary, 0.0);
  EXPECT_DOUBLE_EQ(from_boundary, 0.0);
  EXPECT_NEAR(m->gst_qlat[1][1], 0.762452, 1e-6);
  EXPECT_NEAR(0.05 - m->ov_depth[1], 0.0190613, 1e-7);
  EXPECT_DOUBLE_EQ(m->qlat[1][1], m->gst_qlat[1][1] / 20.0);
}

TEST(LateralInflow, CellGivesNoMoreThanItHolds) {
  auto m = stream_cell(0.5);
  double to_boundary = 0.0;
  double from_boundary = 0.0;
  add_lateral_inflow(*m, step_seconds, to_boundary, from_boundary);
  EXPECT_DOUBLE_EQ(m->gst_qlat[1][1], 20.0);  // its 200 m3 in 10 s
  EXPECT_DOUBLE_EQ(m->ov_depth[1], 0.0);
}

TEST(LateralInflow, DryCellGivesNothing) {
  auto m = stream_cell(1e-17);
  double to_boundary = 0.0;
  double from_boundary = 0.0;
  add_lateral_inflow(*m, step_seconds, to_boundary, from_boundary);
  EXPECT_DOUBLE_EQ(m->gst_qlat[1][1], 0.0);
  EXPECT_DOUBLE_EQ(m->ov_depth[1], 1e-17);
}

TEST(SubmergenceFactor, FollowsTheTable) {
  struct row {
    double x, factor;
  };
  for (const row r : {row{0.0, 1.0}, row{0.5, 1.0}, row{0.76, 1.0}, row{0.8, 0.947}, row{0.9, 0.8156666667},
                      row{0.95, 0.75}, row{0.975, 0.375}, row{1.0 - 2e-7, 3e-6}, row{1.0 - 5e-8, 0.0},
                      row{1.2, 0.0}})
    EXPECT_NEAR(submergence_factor(r.x), r.factor, 1e-9) << "x " << r.x;
  // By submergence ratio: x = ratio^1.5.
  EXPECT_NEAR(submergence_factor(std::pow(0.8, 1.5)), 1.0, 1e-12);
  EXPECT_NEAR(submergence_factor(std::pow(0.9, 1.5)), 0.876323, 1e-6);
}

// Overbank flow out of a channel above its bank: the spill takes no more
// than OVERBANK_MAX_DV of the water above the lowered stage.
TEST(LateralInflow, OverbankSpillIsLimitedByTheVolumeShare) {
  auto m = stream_cell(0.0);
  m->overbank_flow_on = 1;
  m->overbank_max_dv = 0.1;
  m->bankfull_dep[1][1] = 0.5;
  m->bel[1][1] = 9.0;
  m->yp[1][1] = 10.3;
  double to_boundary = 0.0;
  double from_boundary = 0.0;
  add_lateral_inflow(*m, step_seconds, to_boundary, from_boundary);
  // Water above the ground (10.0): (A(1.3) - A(1.0)) x dx = 2.19 x 20 m3.
  const double above = ((5.0 + 1.3) * 1.3 - (5.0 + 1.0) * 1.0) * 20.0;
  EXPECT_NEAR(m->gst_qlat[1][1], -0.1 * above / step_seconds, 1e-9);
  EXPECT_NEAR(m->ov_depth[1], 0.1 * above / 400.0, 1e-12);
  EXPECT_NEAR(m->qlat[1][1], m->gst_qlat[1][1] / 20.0, 1e-12);
}

// Lateral inflow reaches the channel whole: what the cell loses, the
// channel gains and passes on.
TEST_F(ChannelRouting, LateralInflowIsConserved) {
  auto m = stream_cell(0.2);
  m->first_order_chan_q = 0.0;
  m->ov_water_present = 1;
  const double cell_water = 0.2 * 400.0;
  for (int step = 0; step < 60; ++step) channel_pass(*m);
  ASSERT_FALSE(global_error.fatal);
  EXPECT_NEAR(m->ov_depth[1] * 400.0 + storage(*m) + m->outlet_vol_run, cell_water, 1e-9 * cell_water);
  EXPECT_NEAR(m->chan_gw_src_vol, cell_water - m->ov_depth[1] * 400.0, 1e-9 * cell_water);
  EXPECT_DOUBLE_EQ(m->vol_lateral_inflow, m->chan_lat_vol_total);
  EXPECT_DOUBLE_EQ(m->lateral_in_event, m->chan_gw_src_vol);
}

// --- Lakes ----------------------------------------------------------------

// A channel link of three nodes flowing into a lake link; each node has its
// own stream cell.
std::unique_ptr<model> channel_into_lake() {
  auto m = network(2, 3, 20.0, 0.001, {2, 0}, {10.0, 9.0});
  m->ltype[2] = link_lake;
  m->ldex[2] = 1;
  m->lake2link[2] = 1;
  m->lakes_on = 1;
  m->num_lakes = 1;
  for (std::vector<double>* v : {&m->lake_volume, &m->lake_in_dv, &m->lake_out_dv, &m->lake_elev, &m->minwse})
    v->assign(3, 0.0);
  m->lake_volume[1] = 5000.0;
  m->lake_elev[1] = 12.0;
  m->num_cells = 3;
  m->lake_mask.assign(4, 0);
  m->num_stream_cells = 3;
  m->gst_ncellsingrid.assign(4, 1);
  for (block_2d<int>* a : {&m->gst_link, &m->gst_node, &m->gst_gnum}) a->reset(3, 1);
  m->gst_pct.reset(3, 1);
  m->gst_qlat.reset(3, 1);
  for (int s = 1; s <= 3; ++s) {
    m->gst_link[s][1] = 1;
    m->gst_node[s][1] = s;
    m->gst_gnum[s][1] = s;
    m->gst_pct[s][1] = 1.0;
    m->yp[s][1] = m->bel[s][1] + 0.3;
  }
  ex_section(*m, 2);
  for (int s = 1; s <= 3; ++s) m->chan_depth[s][1] = 0.3;
  return m;
}

// The lake floods the link's cells from the bottom up: it takes the nodes
// (and their water) one after the other, reports the overtaken link once,
// and gives the nodes back from the top when the cells fall dry.
TEST_F(ChannelRouting, LakeTakesAndReleasesTheNodesItFloods) {
  auto m = channel_into_lake();
  const double node_volume = m->area[1][1] * 20.0;
  const double before = m->lake_volume[1];
  for (int c = 1; c <= 3; ++c) m->lake_mask[c] = 1;
  int result = 0;
  std::string out = route_printing(*m, step_seconds, result);
  ASSERT_EQ(result, 0);
  EXPECT_NE(out.find("node taken: [3][1] lake_elev:   12.00, dslink:2 nx: 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("node taken: [1][1] lake_elev:   12.00, dslink:2 nx: 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("***WADRO  has overtaken link: 1***\n"), std::string::npos);
  EXPECT_EQ(m->nx[1], 0);
  EXPECT_NE(m->ltype[1] & link_captured, 0);
  EXPECT_EQ(m->lake2link[1], 1);
  EXPECT_NEAR(m->lake_volume[1], before + 3.0 * node_volume, 1e-9);
  EXPECT_NEAR(m->lake_in_dv[1], 3.0 * node_volume, 1e-9);

  // Routed no more, and reported once.
  out = route_printing(*m, step_seconds, result);
  EXPECT_EQ(out.find("overtaken"), std::string::npos);
  EXPECT_EQ(m->nx[1], 0);

  // The upper cell falls dry: its node comes back at the lake's level.
  m->lake_mask[1] = 0;
  out = route_printing(*m, step_seconds, result);
  ASSERT_EQ(result, 0);
  EXPECT_NE(out.find("node released:[1][1], elev:10.0, depth:2.010, lakeelev:12.0, dslink:2,nx: 1, nx1_og: 3\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(m->nx[1], 1);
  EXPECT_EQ(m->ltype[1] & link_captured, 0);
  EXPECT_NEAR(m->lake_out_dv[1], m->area[1][1] * 20.0, 1e-9);
}

}  // namespace

namespace {

// Link 1 (headwater, 2 m3/s) over a weir structure link 2 into link 3, the
// outlet. The weir is long enough that its flow over a sub-step would empty
// the node above, so its volume limit binds.
std::unique_ptr<model> over_a_weir() {
  auto m = network(3, 4, 50.0, 0.001, {2, 3, 0}, {101.0, 100.0, 100.0});
  m->first_order_chan_q = 2.0;
  m->ltype[2] = link_structure;
  m->nx[2] = m->og_nx1[2] = 2;
  m->nx1[2] = 2;
  m->dx[2] = 0.0;
  struct_elem weir;
  weir.type = struct_weir;
  weir.length = 2000.0;
  weir.up_invert = m->bel[4][1];
  weir.forward_coeff = weir.reverse_coeff = 0.6;
  m->num_struct_elems = 1;
  m->struct_list.assign(2, struct_elem{});
  m->struct_list[1] = weir;
  m->struct_elem_list.assign(5, struct_link_index{0, 10000, 0});
  m->struct_elem_list[2] = {1, 1, 1};
  return m;
}

}  // namespace

// Water that crosses a structure leaves the link above as it enters the
// link below, also when the structure's volume limit binds.
TEST_F(ChannelRouting, StructureFlowIsConservedWhenItsLimitBinds) {
  auto m = over_a_weir();
  // The link above starts a metre deep over the crest.
  for (int j = 1; j <= 4; ++j) m->yp[j][1] = m->bel[j][1] + 1.0;
  ex_section(*m, 2);
  const double start = storage(*m);
  prepare_channel_routing(*m);
  ASSERT_FALSE(global_error.fatal);
  double seconds = 0.0;
  bool limited = false;
  for (int step = 0; step < 720; ++step) {
    seconds += channel_pass(*m);
    ASSERT_FALSE(global_error.fatal);
    if (m->qp[1][2] > m->qp[2][2] + 1e-9) limited = true;
  }
  EXPECT_TRUE(limited);
  for (int j = 1; j <= 4; ++j) EXPECT_GE(m->area[j][1], 0.0);
  const double inflow = 2.0 * seconds;
  EXPECT_NEAR(storage(*m) - start + m->outlet_vol_run - inflow, 0.0, 1e-9 * inflow);
  EXPECT_NEAR(m->qp[4][3], 2.0, 0.02);
}

// With channel constituents and sediment the water a structure passed is
// kept for their routing as for a channel node: the structure's last node
// has passed what left the link above.
TEST_F(ChannelRouting, StructureKeepsThePassedVolumeForConstituentsAndSediment) {
  auto m = over_a_weir();
  m->chan_con_trans = 1;
  m->chan_sed_on = 1;
  m->qp_vol.reset(m->nodes_dim, m->links_dim);
  m->qp_vol_sed.reset(m->nodes_dim, m->links_dim);
  for (int j = 1; j <= 4; ++j) m->yp[j][1] = m->bel[j][1] + 1.0;
  ex_section(*m, 2);
  const auto link_above = [&] {
    double sum = 0.0;
    for (int j = 1; j <= m->nx[1]; ++j) sum += m->area[j][1] * m->dx[1];
    return sum;
  };
  const double start = link_above();
  prepare_channel_routing(*m);
  ASSERT_FALSE(global_error.fatal);
  // The routing alone: the channel step's sediment step takes the volumes.
  double seconds = 0.0;
  route_volumes v;
  for (int step = 0; step < 60; ++step) {
    ASSERT_EQ(ex_flow_route(*m, 10.0, v), 0);
    seconds += 10.0;
  }
  const double left_above = start + 2.0 * seconds - link_above();
  EXPECT_GT(left_above, 0.0);
  EXPECT_NEAR(m->qp_vol[2][2], left_above, 1e-9 * left_above);
  EXPECT_NEAR(m->qp_vol_sed[2][2], left_above, 1e-9 * left_above);
}

namespace {

// Links of four 50 m nodes (`downstream` and `top` as for `network`, the
// headwater links fed `q0` m3/s) whose link `lake` is lake 1, holding 1e6 m3
// at 100.5 m, above the outlet link, which stands 0.5 m deep; the routing is
// prepared.
std::unique_ptr<model> lake_in_network(const std::vector<int>& downstream, const std::vector<double>& top, int lake,
                                       double q0 = 0.0) {
  const int links = static_cast<int>(downstream.size());
  auto m = network(links, 4, 50.0, 0.001, downstream, top);
  m->first_order_chan_q = q0;
  m->ltype[lake] = link_lake;
  m->ldex[lake] = 1;
  m->lake2link[lake] = 1;
  m->nx[lake] = 0;
  m->lakes_on = 1;
  m->num_lakes = 1;
  for (std::vector<double>* v : {&m->lake_volume, &m->lake_in_dv, &m->lake_out_dv, &m->lake_elev, &m->minwse})
    v->assign(3, 0.0);
  m->lake_volume[1] = 1.0e6;
  m->lake_elev[1] = 100.5;
  for (int j = 1; j <= 4; ++j) m->yp[j][links] = m->bel[j][links] + 0.5;
  ex_section(*m, 2);
  prepare_channel_routing(*m);
  return m;
}

// 60 channel passes; false at a fatal error.
bool sixty_passes(model& m) {
  for (int step = 0; step < 60; ++step) {
    channel_pass(m);
    if (global_error.fatal) return false;
  }
  return true;
}

}  // namespace

// A lake straight above a channel link: what the lake gives, the link
// receives.
TEST_F(ChannelRouting, LakeStraightAboveAChannelLosesWhatTheChannelGains) {
  auto m = lake_in_network({2, 0}, {100.0, 100.0}, 1);
  ASSERT_FALSE(global_error.fatal);
  const double before = m->lake_volume[1] + storage(*m);
  ASSERT_TRUE(sixty_passes(*m));
  const double after = m->lake_volume[1] + storage(*m) + m->outlet_vol_run;
  EXPECT_LT(m->lake_volume[1], 1.0e6);
  EXPECT_NEAR(after - before, 0.0, 1e-9 * before);
}

// A lake between a headwater link (2 m3/s) and the outlet link, with dry
// land: the channel steps book what the links bring and take as the lake's
// exchange with the channels. None of it reached the lake over the land,
// and the run's lake totals count it all.
TEST_F(ChannelRouting, LinkFlowsThroughALakeAreTheChannelsExchangeNotTheLands) {
  auto m = lake_in_network({2, 3, 0}, {100.5, 100.0, 100.0}, 2, 2.0);
  ASSERT_FALSE(global_error.fatal);
  const double before = m->lake_volume[1];
  ASSERT_TRUE(sixty_passes(*m));
  EXPECT_GT(m->lake_chan_in_event, 0.0);
  EXPECT_GT(m->lake_chan_out_event, 0.0);
  EXPECT_NEAR(m->lake_chan_in_event - m->lake_chan_out_event, m->lake_volume[1] - before, 1e-9 * before);
  EXPECT_EQ(m->lake_in_event, 0.0);
  EXPECT_EQ(m->lake_out_event, 0.0);
  EXPECT_DOUBLE_EQ(m->lake_in_total, m->lake_chan_in_event);
  EXPECT_DOUBLE_EQ(m->lake_out_total, m->lake_chan_out_event);
}

namespace {

// Three links of two 20 m nodes, 1 and 2 joining into 3, with one stream
// cell on node 1 of link 1, node 2 of link 2 and node 1 of link 3; the
// cells are dry. The pairs' Sacramento and conceptual weights are given.
std::unique_ptr<model> lumped_network(const std::vector<double>& sac, const std::vector<double>& cgw) {
  auto m = network(3, 2, 20.0, 0.001, {3, 3, 0}, {100.0, 100.0, 99.9});
  stream_cells(*m, 3, 200.0);
  for (block_2d<double>* a : {&m->gst_sac_weight, &m->gst_cgw_weight}) a->reset(3, 1);
  const int link[] = {1, 2, 3};
  const int node[] = {1, 2, 1};
  for (int s = 1; s <= 3; ++s) {
    m->gst_link[s][1] = link[s - 1];
    m->gst_node[s][1] = node[s - 1];
    m->gst_gnum[s][1] = s;
    m->gst_pct[s][1] = 1.0;
    m->gst_sac_weight[s][1] = sac[static_cast<std::size_t>(s - 1)];
    m->gst_cgw_weight[s][1] = cgw[static_cast<std::size_t>(s - 1)];
  }
  m->sacramento_on = 1;
  m->conceptual_gw_on = 1;
  m->sac.sac_chan_rate = 2.0;
  m->congw.congw_chan_rate = 4.0;
  m->sac.pending = 1e6;  // what the stores gave off
  m->congw.pending = 1e6;
  return m;
}

}  // namespace

// The lumped models' discharges land on the pairs' nodes by their weights;
// a structure link's pair takes none.
TEST(LateralInflow, LumpedDischargesGoToThePairsByTheirWeights) {
  auto m = lumped_network({0.2, 0.3, 0.5}, {0.5, 0.25, 0.25});
  double to_boundary = 0.0;
  double from_boundary = 0.0;
  EXPECT_NEAR(add_lateral_inflow(*m, step_seconds, to_boundary, from_boundary), (2.0 + 4.0) * step_seconds, 1e-12);
  EXPECT_NEAR(m->qlat[1][1], (2.0 * 0.2 + 4.0 * 0.5) / 20.0, 1e-15);
  EXPECT_NEAR(m->qlat[2][2], (2.0 * 0.3 + 4.0 * 0.25) / 20.0, 1e-15);
  EXPECT_NEAR(m->qlat[1][3], (2.0 * 0.5 + 4.0 * 0.25) / 20.0, 1e-15);
  EXPECT_DOUBLE_EQ(m->qlat[2][1], 0.0);
  EXPECT_DOUBLE_EQ(m->gst_qlat[1][1], 0.0);  // the dry cell itself gives nothing

  auto held = lumped_network({0.2, 0.3, 0.5}, {0.5, 0.25, 0.25});
  held->ltype[2] = link_structure;
  EXPECT_NEAR(add_lateral_inflow(*held, step_seconds, to_boundary, from_boundary), (2.0 * 0.7 + 4.0 * 0.75) * step_seconds, 1e-12);
  EXPECT_DOUBLE_EQ(held->qlat[2][2], 0.0);

  // The channels receive no more than the stores gave off: a quarter of the
  // step's Sacramento volume and none of the reservoirs' left to give.
  auto short_of = lumped_network({0.2, 0.3, 0.5}, {0.5, 0.25, 0.25});
  short_of->sac.pending = 0.25 * 2.0 * step_seconds;
  short_of->congw.pending = 0.0;
  EXPECT_NEAR(add_lateral_inflow(*short_of, step_seconds, to_boundary, from_boundary), 0.5 * step_seconds, 1e-12);
  EXPECT_NEAR(short_of->qlat[1][1], 0.25 * 2.0 * 0.2 / 20.0, 1e-15);
  EXPECT_NEAR(short_of->sac.pending, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(short_of->congw.pending, 0.0);
  EXPECT_NEAR(m->sac.pending, 1e6 - 2.0 * step_seconds, 1e-6);
}

// With no water on the land the lumped models' discharge still reaches the
// channels, and the routing books it once; with the overbank exchange on,
// the exchange's return after each sub-step leaves it flowing for the rest
// of the step.
TEST_F(ChannelRouting, LumpedDischargeIsRoutedAndBookedOnce) {
  for (const bool conceptual : {false, true}) {
    for (const bool overbank : {false, true}) {
      SCOPED_TRACE(testing::Message() << (conceptual ? "conceptual" : "Sacramento")
                                      << (overbank ? " with overbank flow" : ""));
      global_error = error_record{};
      auto m = stream_cell(0.0);
      m->first_order_chan_q = 0.0;
      m->overbank_flow_on = overbank ? 1 : 0;
      block_2d<double>& weight = conceptual ? m->gst_cgw_weight : m->gst_sac_weight;
      weight.reset(1, 1);
      weight[1][1] = 1.0;
      if (conceptual) {
        m->conceptual_gw_on = 1;
        m->congw.congw_chan_rate = 0.5;
        m->congw.pending = 1e6;  // what the reservoirs gave off
      } else {
        m->sacramento_on = 1;
        m->sac.sac_chan_rate = 0.5;
        m->sac.pending = 1e6;  // what the stores gave off
      }
      double seconds = 0.0;
      int substeps = 0;
      for (int step = 0; step < 60; ++step) {
        seconds += channel_pass(*m);
        substeps = std::max(substeps, m->route_substeps);
      }
      ASSERT_FALSE(global_error.fatal);
      ASSERT_GT(substeps, 1);  // the return runs between sub-steps
      const double delivered = 0.5 * seconds;
      EXPECT_NEAR(m->ov_depth[1], 0.0, 1e-15);  // the channel stays below its bank
      EXPECT_NEAR(storage(*m) + m->outlet_vol_run, delivered, 1e-9 * delivered);
      EXPECT_NEAR(m->chan_gw_src_vol, delivered, 1e-9 * delivered);
      EXPECT_DOUBLE_EQ(m->lateral_in_event, m->chan_gw_src_vol);
      EXPECT_NEAR((conceptual ? m->congw.pending : m->sac.pending), 1e6 - delivered, 1e-6);
    }
  }
}

// --- Long-term intervals -------------------------------------------------------

struct pace_case {
  const char* name;
  int raining, drain_flow, lake_above_min;
  double expected_seconds;  // the interval the step leaves
};
void PrintTo(const pace_case& c, std::ostream* os) { *os << c.name; }

class SurfacePace : public testing::TestWithParam<pace_case> {};

// A long-term channel the aquifer kept active through a dry spell steps at
// its long idle interval; once the surface is wet again (rain, or water the
// drains bring up or into the channel) the step after the next one is one
// overland interval away, or a storm would be routed a whole idle interval
// at a time. A lake above its minimum keeps its own interval.
TEST_P(SurfacePace, WetSurfaceBringsTheChannelBackToTheOverlandClock) {
  global_error = error_record{};
  const pace_case& c = GetParam();
  constexpr double idle_seconds = 300.0;
  auto m = one_link(4, 0.5);
  m->long_term = 1;
  m->chan_active = 1;
  m->ov_timestep = step_seconds;
  m->ov_timestep_days = step_seconds / day;
  m->chan_timestep = idle_seconds;
  m->chan_timestep_days = idle_seconds / day;
  m->raining = c.raining;
  m->drain_flow_on = c.drain_flow;
  m->lake_above_min = c.lake_above_min;
  m->chan_idle_count = 3;
  channel_pass(*m);
  ASSERT_FALSE(global_error.fatal);
  EXPECT_EQ(m->chan_step_count, 1);
  EXPECT_NEAR(m->chan_timestep_days * day, c.expected_seconds, 1e-6);
  EXPECT_NEAR((m->chan_next_time - m->current_time) * day, c.expected_seconds, 1e-4);
}

// A dry long-term channel beside a lake above its minimum steps at the
// aquifer's interval halved to a minute or less, held to whole model
// steps: 300 s halves to 37.5 s, which a 10 s (or 5 s) step never meets,
// so the channel would never act again; it steps every 40 s and keeps
// acting, as at a step of 2.5 s, where 37.5 s is on the grid.
TEST(ChannelIdleInterval, LakeIntervalFallsOnTheTimeStepGrid) {
  for (const auto& [dt, expected] : {std::pair{10.0, 40.0}, std::pair{5.0, 40.0}, std::pair{2.5, 37.5}}) {
    SCOPED_TRACE(dt);
    global_error = error_record{};
    auto m = one_link(4, 0.0);
    m->dt = dt;
    m->chan_timestep = dt;
    m->chan_timestep_days = dt / day;
    m->chan_next_time = m->current_time + m->chan_timestep_days;
    m->long_term = 1;
    m->ov_timestep = dt;
    m->ov_timestep_days = dt / day;
    m->gw_on = 1;
    m->gw_step_seconds = 300.0;
    m->lake_above_min = 1;
    m->chan_idle_count = 0;
    m->rain_volume = 0.0;
    int passes = 0;
    while (m->chan_step_count < 1 && passes < 10) {
      channel_pass(*m);
      ++passes;
    }
    ASSERT_EQ(m->chan_step_count, 1);
    EXPECT_NEAR(m->chan_timestep, expected, 1e-9);
    EXPECT_NEAR((m->chan_next_time - m->current_time) * day, expected, 1e-4);
    // The channel acts again within the passes the interval spans.
    for (int k = 0; k < 2 * static_cast<int>(expected / dt) && m->chan_step_count < 3; ++k) channel_pass(*m);
    EXPECT_EQ(m->chan_step_count, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SurfacePace,
                         testing::Values(pace_case{"Rain", 1, 0, 0, step_seconds},
                                         pace_case{"DrainFlowOnTheSurface", 0, 1, 0, step_seconds},
                                         pace_case{"LakeAboveItsMinimum", 1, 0, 1, 300.0}),
                         [](const testing::TestParamInfo<pace_case>& info) { return std::string(info.param.name); });
