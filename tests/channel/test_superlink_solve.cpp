// The superlink solution against known answers: grate inlet laws, the LU
// solver, steady full-pipe flow between two fixed heads, conservation of a
// closed network, outfalls and the junction matrix's failures.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "channel/channel_routing.h"
#include "channel/superlink_solve.h"
#include "core/errors.h"
#include "output/negative_stores.h"
#include "run/model.h"
#include "tests/channel/superlink_fixture.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(GrateInlet, WeirOrificeAndTheirMinimumByDepth) {
  struct row {
    double h, q;
  };
  for (const row r : {row{0.1, 0.0942262}, row{0.2, 0.266512}, row{0.35, 0.496281}})
    EXPECT_NEAR(grate_flow(r.h, 0.6, 0.6), r.q, 1e-6) << r.h;
  // Three grates take three times one; a cell of 100 m2 holding 1 cm gives
  // at most its 1 m3 over the step.
  EXPECT_DOUBLE_EQ(grate_inlet_rate(0.1, 0.6, 0.6, 3, 1e6, 60.0), 3.0 * grate_flow(0.1, 0.6, 0.6));
  EXPECT_GT(9.0 * grate_flow(0.01, 0.6, 0.6), 1.0 / 60.0);
  EXPECT_DOUBLE_EQ(grate_inlet_rate(0.01, 0.6, 0.6, 9, 100.0, 60.0), 1.0 / 60.0);
}

TEST(SuperlinkLu, SolvesAKnownSystemAndReportsASingularOne) {
  // Needs pivoting: a zero on the first diagonal.
  block_2d<double> a;
  a.reset(3, 3);
  const double A[3][3] = {{0.0, 2.0, 1.0}, {1.0, 1.0, 1.0}, {4.0, -1.0, 3.0}};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = A[i - 1][j - 1];
  const std::vector<double> x = {0.0, 1.0, -2.0, 3.0};
  std::vector<double> b(4, 0.0);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) b[i] += A[i - 1][j - 1] * x[j];
  std::vector<int> indx(4, 0);
  std::vector<double> vv(4, 0.0);
  double d = 0.0;
  ASSERT_EQ(ludcmp_kfo(a, 3, indx, vv, d), 0);
  lubksb(a, 3, indx, b);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(b[i], x[i], 1e-14);

  a.reset(3, 3);
  a[1][1] = 1.0;
  a[3][3] = 1.0;
  int row = 0;
  const std::string out = stdout_of([&] { row = ludcmp_kfo(a, 3, indx, vv, d); });
  EXPECT_EQ(row, 2);
  EXPECT_NE(out.find("problem at superjunc 2 \n"), std::string::npos);
  EXPECT_NE(out.find("Singular matrix in routine ludcmp_kfo."), std::string::npos);

  // A row holding a NaN is no zero row: minus its number, nothing printed
  // (the caller names what is not a number).
  a.reset(3, 3);
  for (int i = 1; i <= 3; ++i) a[i][i] = 1.0;
  a[2][1] = std::nan("");
  const std::string quiet = stdout_of([&] { row = ludcmp_kfo(a, 3, indx, vv, d); });
  EXPECT_EQ(row, -2);
  EXPECT_EQ(quiet, "");
}

// Two fixed-head superjunctions (heads 11 and 10 m at their bottoms) joined
// by one circular pipe, d 0.5 m, n 0.013, 1000 m, inverts 10 and 9 m: both
// ends submerged, the pipe full, the friction slope 0.001.
std::unique_ptr<model> two_heads() {
  auto m = superlink_model(2, 1, 1);
  for (int j = 1; j <= 2; ++j) {
    m->inlet_type[0][j] = 11;
    m->bound[static_cast<std::size_t>(j)] = 1;
  }
  m->sjunc_bottom_elev = {0.0, 11.0, 10.0};
  m->sjunc_ground_elev = {0.0, 15.0, 14.0};
  set_pipe(*m, 1, 1, 2, 0.5, 0.013, 1000.0, 10.0, 9.0);
  return m;
}

TEST(SuperlinkStep, TwoFixedHeadsReachManningFullPipeFlow) {
  temp_dir dir(true);
  auto m = two_heads();
  superlink_volumes v;
  for (int call = 1; call <= 400; ++call) ASSERT_EQ(superlink_step(*m, call, 60.0, v), 0);
  const double manning = 0.119406;
  const double q = m->slink_elem_Q[1][1];
  EXPECT_NEAR(q, manning, 0.05 * manning);
  EXPECT_NEAR(q, 0.1162, 0.001);  // the loss terms of the scheme
  EXPECT_DOUBLE_EQ(m->sjunc_head[1], 11.0);
  EXPECT_DOUBLE_EQ(m->sjunc_head[2], 10.0);
}

// Two junctions of 10 m2 holding water at different heads, joined by a
// pipe of four elements: no inlet, outfall or leakage.
std::unique_ptr<model> closed_pair() {
  auto m = superlink_model(2, 1, 4);
  m->sjunc_bottom_elev = {0.0, 10.0, 9.5};
  m->sjunc_ground_elev = {0.0, 15.0, 15.0};
  m->sjunc_area = {0.0, 10.0, 10.0};
  set_pipe(*m, 1, 1, 2, 0.3, 0.013, 200.0, 10.0, 9.5);
  return m;
}

TEST(SuperlinkStep, AClosedNetworkKeepsItsWater) {
  temp_dir dir(true);
  auto m = closed_pair();
  superlink_volumes v;
  ASSERT_EQ(superlink_step(*m, 1, 1.0, v), 0);
  m->sjunc_head[1] = 11.2;
  m->sjunc_head[2] = 9.9;
  ASSERT_EQ(superlink_step(*m, 2, 10.0, v), 0);
  // The junctions' water and the pipe's, counted from the heads and depths.
  const double start = m->drain_storage_volume;
  EXPECT_NEAR(start, 10.0 * 1.2 + 10.0 * 0.4, 0.5);
  for (int call = 3; call <= 400; ++call) {
    ASSERT_EQ(superlink_step(*m, call, 10.0, v), 0);
    EXPECT_NEAR(m->drain_storage_volume, start, 1e-9 * start) << call;
  }
  EXPECT_NEAR(m->sjunc_head[1], m->sjunc_head[2], 0.01);  // the heads level out
}

// The negative-store check reads the storage the drain step counts: a
// pipe node drawn below the depth floor the solver keeps is named.
TEST(SuperlinkStep, APipeBelowItsFloorIsANegativeStore) {
  temp_dir dir(true);
  auto m = closed_pair();
  superlink_volumes v;
  ASSERT_EQ(superlink_step(*m, 1, 1.0, v), 0);
  EXPECT_TRUE(negative_store_warnings(*m).empty());
  m->slink_node_depth[3][1] = 0.0;
  const std::vector<std::string> w = negative_store_warnings(*m);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].rfind("-Negative store: superlink 1 holds -", 0), 0u) << w[0];
}

// A steep pipe (3.3 %, d 0.3 m) from a junction fed a trickle through a
// full-capture inlet to an outfall onto a cell: its middle node drains
// faster than it is fed, and its depth would come out below zero every
// sub-step. Raising it to the floor must not make water: what leaves never
// exceeds what came in plus the floor water it started with, and the
// water the junction and the pipe hold by their heads and depths accounts
// for every cubic metre.
TEST(SuperlinkStep, ASteepPipeRunningDryMakesNoWater) {
  temp_dir dir(true);
  auto m = superlink_model(2, 1, 2);
  m->sjunc_bottom_elev = {0.0, 53.7, 51.2};  // the outfall's head 0.3 m over the pipe's end
  m->sjunc_ground_elev = {0.0, 54.4, 51.7};
  m->sjunc_area = {0.0, 1.0, 1.0};
  m->inlet_type[0][1] = 10;
  m->superlink_junc_gnum[1] = 1;
  m->inlet_type[0][2] = 888;
  m->bound[2] = 1;
  m->superlink_junc_gnum[2] = 2;
  set_pipe(*m, 1, 1, 2, 0.3, 0.013, 84.86, 53.7, 50.9);
  m->node_area[2][1] = 0.5;
  superlink_volumes v;
  double in = 0.0, out = 0.0;
  const double start = 0.0;
  // Fed all along: a junction drawn below its bottom is raised to it, which
  // is not this case.
  for (int call = 1; call <= 300; ++call) {
    m->ov_depth[1] = call > 1 ? 0.0005 * (call % 3) : 0.0;  // up to 0.1 m3 a step
    ASSERT_EQ(superlink_step(*m, call, 2.0, v), 0);
    in += v.inflow;
    out += v.to_cells;
    const double held = m->drain_storage_volume;  // junction 1 and the pipe; the outfall holds nothing
    // The empty network holds nothing (its pipes' 0.1 mm film aside); a
    // junction may owe at most the 1 mm below its bottom it is allowed.
    ASSERT_LE(out, in + 0.001 * m->sjunc_area[1] + 1e-12) << call;
    EXPECT_NEAR(held - start, in - out, 1e-9 * in + 1e-12) << call;
  }
  EXPECT_GT(in, 5.0);
  EXPECT_GT(out, 0.9 * in);  // it drains
  EXPECT_NEAR(m->ov_depth[2] * 100.0, out, 1e-9 * out);
}

TEST(SuperlinkStep, OutfallsDeliverToTheChannelAndToCellsButNeverBackwards) {
  temp_dir dir(true);
  // Junction 1 takes a cell's water (full capture) into a pipe to the
  // outfall, junction 2 (channel node 2 of link 1, or cell 3).
  for (const int type : {999, 888}) {
    auto m = superlink_model(2, 1, 2);
    m->inlet_type[0][1] = 10;
    m->inlet_type[0][2] = type;
    m->bound[2] = 1;
    m->sjunc_bottom_elev = {0.0, 10.0, 9.0};
    m->sjunc_ground_elev = {0.0, 12.0, 11.0};
    m->sjunc_area = {0.0, 20.0, 0.0};
    m->superlink_junc_gnum = {0, 1, 3};
    m->superlink_chan_con_link = {0, 0, 1};
    m->superlink_chan_con_node = {0, 0, 2};
    m->sewer_chan_inflow.reset(3, 1);
    set_pipe(*m, 1, 1, 2, 0.3, 0.013, 100.0, 10.0, 9.0);
    m->ov_depth[1] = 0.05;  // 5 m3 on the 100 m2 cell
    double in = 0.0, out = 0.0;
    superlink_volumes v;
    for (int call = 1; call <= 300; ++call) {
      ASSERT_EQ(superlink_step(*m, call, 10.0, v), 0);
      in += v.inflow;
      out += type == 999 ? v.to_channel : v.to_cells;
    }
    EXPECT_DOUBLE_EQ(in, 5.0);
    // Nearly all of it has left by the outfall; the rest is in the pipe.
    EXPECT_GT(out, 0.9 * in);
    EXPECT_NEAR(out + m->drain_storage_volume, in, 1e-9 * in);
    if (type == 999) {
      EXPECT_DOUBLE_EQ(m->sjunc_spill_vol[2], out);
      EXPECT_DOUBLE_EQ(m->sewer_chan_inflow[2][1], out);
      EXPECT_EQ(m->sewer_flow_present, 1);
    } else {
      EXPECT_NEAR(m->ov_depth[3] * 100.0, out, 1e-12);
      EXPECT_DOUBLE_EQ(m->sjunc_return_vol[2], out);
      EXPECT_EQ(m->drain_flow_on, 1);
    }
  }

  // A negative outfall flow (the outfall above the junction) is reported
  // and not delivered: the outfall gives the pipe nothing either.
  auto m = superlink_model(2, 1, 1);
  m->inlet_type[0][1] = 11;
  m->inlet_type[0][2] = 999;
  m->bound = {0, 1, 1};
  m->sjunc_bottom_elev = {0.0, 10.0, 12.0};
  m->superlink_chan_con_link = {0, 0, 1};
  m->superlink_chan_con_node = {0, 0, 2};
  set_pipe(*m, 1, 1, 2, 0.3, 0.013, 100.0, 9.8, 9.0);
  superlink_volumes v;
  std::string text;
  for (int call = 1; call <= 3; ++call)
    text += stdout_of([&] { ASSERT_EQ(superlink_step(*m, call, 30.0, v), 0); });
  EXPECT_EQ(m->slink_elem_Q[1][1], 0.0);
  EXPECT_NE(text.find("Flow from supernode 2 to channel node 2 is negative \nCheck your superlink network \n \n"),
            std::string::npos);
  EXPECT_EQ(m->sjunc_spill_vol[2], 0.0);
}

TEST(SuperlinkStep, NanOutfallAndIsolatedZeroAreaJunctionAreFatal) {
  temp_dir dir(true);
  {
    auto m = two_heads();
    m->inlet_type[0][2] = 999;
    superlink_volumes v;
    ASSERT_EQ(superlink_step(*m, 1, 30.0, v), 0);
    m->sjunc_head[1] = std::nan("");  // a broken boundary head
    global_error = error_record{};
    std::string text = stdout_of([&] { EXPECT_EQ(superlink_step(*m, 2, 30.0, v), -1); });
    EXPECT_NE(text.find("Flow from supernode 2 to channel node 0 is NaN \n"), std::string::npos);
    EXPECT_EQ(global_error.fatal, 1);
  }
  {
    // Junction 3 has no area and no superlink.
    auto m = superlink_model(3, 1, 1);
    m->sjunc_bottom_elev = {0.0, 10.0, 9.0, 9.0};
    m->sjunc_area = {0.0, 5.0, 5.0, 0.0};
    set_pipe(*m, 1, 1, 2, 0.3, 0.013, 100.0, 10.0, 9.0);
    superlink_volumes v;
    global_error = error_record{};
    std::string text = stdout_of([&] { EXPECT_EQ(superlink_step(*m, 1, 30.0, v), -1); });
    EXPECT_NE(text.find("problem at superjunc 3 \n"), std::string::npos);
    EXPECT_EQ(global_error.code, 134);
  }
  global_error = error_record{};
}

// A value of the solution that is not a number stops the step naming the
// superlink and the quantity, never as a singular junction matrix.
TEST(SuperlinkStep, NanIsNamedAtItsSuperlink) {
  temp_dir dir(true);
  struct nan_case {
    const char* what;
    void (*spoil)(model&);
    const char* named;
  };
  const nan_case cases[] = {
      {"node depth", [](model& m) { m.slink_node_depth[3][1] = std::nan(""); },
       "Superlink 1: the water depth at its node 3 is not a finite number (NaN or infinite) after 0.00 minutes of the run.\n"},
      {"element flow", [](model& m) { m.slink_elem_Q[2][1] = std::nan(""); },
       "Superlink 1: the flow in its element 2 is not a finite number (NaN or infinite)"},
      {"roughness", [](model& m) { m.pipe_roughness[1][1] = std::nan(""); },
       "Superlink 1: the coefficient alpha_uu of its end flows on the junction heads is not a finite number (NaN or infinite)"},
      {"junction head", [](model& m) { m.sjunc_head[1] = std::nan(""); },
       "Superlink 1: the head of its superjunction 1 is not a finite number (NaN or infinite)"},
  };
  for (const nan_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = closed_pair();
    superlink_volumes v;
    ASSERT_EQ(superlink_step(*m, 1, 1.0, v), 0);
    m->sjunc_head[1] = 11.2;
    ASSERT_EQ(superlink_step(*m, 2, 10.0, v), 0);
    c.spoil(*m);
    global_error = error_record{};
    const std::string text = stdout_of([&] { EXPECT_EQ(superlink_step(*m, 3, 10.0, v), -1); });
    EXPECT_NE(text.find(c.named), std::string::npos) << text;
    EXPECT_NE(text.find("The storm-drain solution cannot go on.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Singular"), std::string::npos) << text;
    EXPECT_EQ(global_error.fatal, 1);
  }
  global_error = error_record{};
}

TEST(SuperlinkStep, FlowsFileIsCreatedWithItsHeaderOncePerRun) {
  temp_dir dir(true);
  for (int run = 0; run < 2; ++run) {
    auto m = two_heads();
    superlink_volumes v;
    for (int call = 1; call <= 3; ++call) ASSERT_EQ(superlink_step(*m, call, 30.0, v), 0);
  }
  const std::string text = read_file("superlink_flows.out");
  EXPECT_EQ(text.rfind("Call# VtoSL VtoWADRO   QtoSL    QtoWADRO \n", 0), 0u);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 4);  // the second run's file replaced the first
}

TEST(SuperlinkStep, ChannelContinuityTakesTheOutfallVolumeOnce) {
  auto m = std::make_unique<model>();
  m->storm_sewer_on = 1;
  m->num_links = 1;
  m->ltype = {0, link_trapezoid};
  m->nx = {0, 3};
  m->ndep = {0, 0};
  m->dx = {0.0, 10.0};
  m->qlat.reset(3, 1);
  m->qp.reset(3, 1);
  m->area.reset(3, 1);
  m->num_superjunctions = 2;
  m->inlet_type.reset(1, 2);
  m->inlet_type[0][2] = 999;
  m->sjunc_spill_vol = {0.0, 0.0, 6.0};
  m->superlink_chan_con_link = {0, 0, 1};
  m->superlink_chan_con_node = {0, 0, 2};
  double sewer = 0.0;
  for (int k = 0; k < 4; ++k) sewer += chan_volume_balance(*m, m->qp, m->area, 15.0, 60.0).sewer;
  EXPECT_DOUBLE_EQ(sewer, 6.0);
  EXPECT_DOUBLE_EQ(m->area[2][1] * 10.0, 6.0);
  EXPECT_EQ(m->area[1][1], 0.0);
  EXPECT_EQ(m->area[3][1], 0.0);
}

// A chain of 120 superlinks (enough for the parallel recurrences) gives
// the same heads and flows bit for bit at one and at four threads.
TEST(SuperlinkStep, SameResultAtAnyThreadCount) {
  temp_dir dir(true);
  auto chain = [] {
    const int n = 121;
    auto m = superlink_model(n, n - 1, 2);
    for (int j = 1; j <= n; ++j) {
      m->sjunc_bottom_elev[j] = 100.0 - 0.2 * j;
      m->sjunc_area[j] = 5.0;
    }
    m->bound[n] = 1;
    m->inlet_type[0][n] = 11;
    for (int s = 1; s < n; ++s) set_pipe(*m, s, s, s + 1, 0.5, 0.013, 100.0, 100.0 - 0.2 * s, 99.8 - 0.2 * s);
    superlink_volumes v;
    EXPECT_EQ(superlink_step(*m, 1, 60.0, v), 0);
    for (int j = 1; j < n; ++j) m->sjunc_head[j] += 1.0 + 0.01 * j;
    for (int call = 2; call <= 10; ++call) EXPECT_EQ(superlink_step(*m, call, 60.0, v), 0);
    return m;
  };
  const int before = omp_get_max_threads();
  omp_set_num_threads(1);
  auto one = chain();
  omp_set_num_threads(4);
  auto four = chain();
  omp_set_num_threads(before);
  EXPECT_EQ(one->sjunc_head, four->sjunc_head);
  for (int s = 1; s <= 120; ++s)
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(one->slink_elem_Q[k][s], four->slink_elem_Q[k][s]);
      EXPECT_EQ(one->slink_node_depth[k][s], four->slink_node_depth[k][s]);
    }
}

}  // namespace
