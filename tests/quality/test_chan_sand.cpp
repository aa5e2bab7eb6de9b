// Bed sand of the channels: Yang's capacity against hand-computed values,
// break-point areas by depth, the bed change of a deposit, the class-by-class
// moves within the capacity, sand leaving at the outlet, and the porosity
// card's range.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "input/project_file.h"
#include "input/quality_inputs.h"
#include "quality/chan_sand.h"
#include "run/model.h"
#include "tests/channel/channel_fixture.h"
#include "tests/quality/chan_sediment_fixture.h"
#include "tests/input/input_test_support.h"

namespace {

// A trapezoid of bottom b and side slope z at depth y.
double trapezoid_area(double y, double b, double z) { return z * y * y + b * y; }
double trapezoid_perimeter(double y, double b, double z) { return 2.0 * y * std::sqrt(z * z + 1.0) + b; }

const double nu20 = water_kinematic_viscosity(20.0);

struct yang_case {
  const char* name;
  double q;
  double y;
  double slope;
  double radius, u_star, re_star, vc_over_w, ct, capacity;  // expected; ct < 0: not checked
};

TEST(YangCapacity, HandComputedRows) {
  const yang_case rows[] = {
      {"trapezoid y 1 b 5 z 2", 10.0, 1.0, 0.001, 0.739010, 0.0851451, 42.623, 2.25272, 925.88, 3.49389e-3},
      {"flow upstream", -10.0, 1.0, 0.001, 0.739010, 0.0851451, 42.623, 2.25272, 925.88, -3.49389e-3},
      // u* 8.5e-4 m/s: Re* 0.43 is below 1.2, so nothing moves.
      {"Re* below 1.2", 10.0, 1.0, 1e-7, 0.739010, 0.000851451, 0.42623, 0.0, 0.0, 0.0},
      // V 0.014 m/s is far below the critical velocity.
      {"V/w below Vc/w", 0.1, 1.0, 0.001, 0.739010, 0.0851451, 42.623, 2.25272, 0.0, 0.0},
      {"dry node", 10.0, 0.0, 0.001, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
  };
  for (const yang_case& c : rows) {
    const yang_terms t = yang_capacity(c.q, trapezoid_area(c.y, 5.0, 2.0), trapezoid_perimeter(c.y, 5.0, 2.0),
                                       c.slope, 0.5, nu20);
    auto near = [&](double got, double want, const char* what) {
      EXPECT_NEAR(got, want, 2e-5 * std::fabs(want) + 1e-15) << c.name << ": " << what;
    };
    near(t.radius, c.radius, "R");
    near(t.u_star, c.u_star, "u*");
    near(t.re_star, c.re_star, "Re*");
    near(t.vc_over_w, c.vc_over_w, "Vc/w");
    near(t.ct, c.ct, "Ct");
    near(t.capacity, c.capacity, "capacity");
  }
}

// A network of erodible trapezoid links (b 5, z 1, 100 m nodes) with one
// fine class and `sand_classes` sand classes.
std::unique_ptr<model> sand_network(int links, int nodes, const std::vector<int>& down, int sand_classes) {
  auto m = network(links, nodes, 100.0, 0.001, down, std::vector<double>(static_cast<std::size_t>(links), 100.0));
  add_chan_sediment(*m, sand_classes);
  return m;
}

// Node (j, l) carries q at depth y; the whole link's water surface falls
// with the bed, so every interior slope is 0.001.
void flowing(model& m, int l, double q, double y) {
  for (int j = 1; j <= m.nx[static_cast<std::size_t>(l)]; ++j) {
    m.chan_depth[j][l] = y;
    m.qp[j][l] = q;
  }
}

double expected_capacity(double q, double y, double slope) {
  return yang_capacity(q, trapezoid_area(y, 5.0, 1.0), trapezoid_perimeter(y, 5.0, 1.0), slope, 0.5, nu20).capacity;
}

class ChannelSand : public testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override { global_error = error_record{}; }
};

// Capacity beyond the first class's bed takes the rest from the second
// class; the node below gains exactly what the node lost, and the sand
// entries of qsmax report the moves as rates.
TEST_F(ChannelSand, CapacityFillsFromTheFirstClassOn) {
  auto m = sand_network(1, 3, {0}, 2);
  flowing(*m, 1, 10.0, 1.0);
  const double x = 60.0;
  const double c = expected_capacity(10.0, 1.0, 0.001);
  ASSERT_GT(c * x, 0.1);
  m->ch_sand_vol[1][1][1] = 0.25 * c * x;  // the first class holds a quarter of the capacity
  m->ch_sand_vol[1][1][2] = 10.0;
  channel_sediment_transport(*m, x);
  const int pos = 1 + m->nodes_dim;
  EXPECT_NEAR(m->bed_load[static_cast<std::size_t>(pos)], c, 1e-15);
  EXPECT_DOUBLE_EQ(m->ch_sand_vol[1][1][1], 0.0);
  EXPECT_NEAR(m->ch_sand_vol[1][1][2], 10.0 - 0.75 * c * x, 1e-12);
  EXPECT_NEAR(m->qsmax[pos][2], 0.25 * c, 1e-15);
  EXPECT_NEAR(m->qsmax[pos][3], 0.75 * c, 1e-15);
  EXPECT_DOUBLE_EQ(m->qsmax[pos][1], 0.0);  // the fine slot is left alone
  // Node 2 passed its gain on to node 3 in the same sweep, within capacity.
  double total = 0.0;
  for (int j = 1; j <= 3; ++j) total += m->ch_sand_vol[j][1][0];
  EXPECT_NEAR(total, 10.0 + 0.25 * c * x - m->sand_outflow[1] * x - m->sand_outflow[2] * x, 1e-12);
}

// A capacity larger than the bed empties it and moves no more; sand that
// reaches the outlet node leaves and is reported in sand_outflow; a dry
// node keeps its sand.
TEST_F(ChannelSand, OutletNodeSendsItsSandOut) {
  auto m = sand_network(1, 2, {0}, 1);
  flowing(*m, 1, 10.0, 1.0);
  m->chan_depth[1][1] = 0.0;  // dry: capacity 0
  m->ch_sand_vol[1][1][1] = 5.0;
  m->ch_sand_vol[2][1][1] = 0.01;
  const double x = 60.0;
  channel_sediment_transport(*m, x);
  EXPECT_DOUBLE_EQ(m->bed_load[static_cast<std::size_t>(1 + m->nodes_dim)], 0.0);
  EXPECT_DOUBLE_EQ(m->ch_sand_vol[1][1][1], 5.0);
  EXPECT_DOUBLE_EQ(m->ch_sand_vol[2][1][1], 0.0);
  EXPECT_NEAR(m->sand_outflow[1], 0.01 / x, 1e-15);
  EXPECT_NEAR(m->qsmax[2 + m->nodes_dim][2], 0.01 / x, 1e-15);
  // The outlet's slope is its bed slope: (bel1 - bel2) / dx.
  EXPECT_NEAR(m->bed_load[static_cast<std::size_t>(2 + m->nodes_dim)], expected_capacity(10.0, 1.0, 0.001), 1e-12);
}

// Flow upstream draws sand from the node below into the node; at the outlet
// node nothing moves.
TEST_F(ChannelSand, UpstreamFlowDrawsFromTheNodeBelow) {
  auto m = sand_network(1, 3, {0}, 1);
  flowing(*m, 1, -10.0, 1.0);
  for (int j = 1; j <= 3; ++j) m->ch_sand_vol[j][1][1] = 1.0;
  const double x = 1.0;
  const double c = expected_capacity(-10.0, 1.0, 0.001);
  ASSERT_LT(c, 0.0);
  channel_sediment_transport(*m, x);
  // Node 1 took |c| from node 2, which took |c| from node 3 in turn.
  EXPECT_NEAR(m->ch_sand_vol[1][1][1], 1.0 - c * x, 1e-12);
  EXPECT_NEAR(m->ch_sand_vol[2][1][1], 1.0, 1e-12);
  EXPECT_NEAR(m->ch_sand_vol[3][1][1], 1.0 + c * x, 1e-12);
  EXPECT_NEAR(m->qsmax[1 + m->nodes_dim][2], c, 1e-15);
  EXPECT_DOUBLE_EQ(m->qsmax[3 + m->nodes_dim][2], 0.0);
  EXPECT_DOUBLE_EQ(m->sand_outflow[1], 0.0);
}

// A one-node outlet link takes the slope its upstream neighbour node got
// (never the bed of a node 0), and sand crosses the junction.
TEST_F(ChannelSand, OneNodeOutletLinkUsesItsUpstreamNeighbourSlope) {
  auto m = sand_network(2, 2, {2, 0}, 1);
  m->nx[2] = 1;
  flowing(*m, 1, 10.0, 1.0);
  flowing(*m, 2, 10.0, 1.0);
  m->bel[1][2] = m->bel[2][1] - 0.2;  // 0.2 m drop over the 100 m between them
  m->bel[0][2] = 1e6;                 // would give a wild slope if it were read
  m->ch_sand_vol[2][1][1] = 1.0;
  channel_sediment_transport(*m, 1.0);
  const double slope = 0.2 / 100.0;
  const double c = expected_capacity(10.0, 1.0, slope);
  EXPECT_NEAR(m->bed_load[static_cast<std::size_t>(2 + m->nodes_dim)], c, 1e-15);
  EXPECT_NEAR(m->bed_load[static_cast<std::size_t>(1 + 2 * m->nodes_dim)], c, 1e-15);
  // Node 2 of link 1 sent c into the outlet node, which sent it out.
  EXPECT_NEAR(m->sand_outflow[1], c, 1e-15);
}

// Sand passing the last node of a link above a lake is laid in the lake.
TEST_F(ChannelSand, SandIntoALakeIsDeposited) {
  auto m = sand_network(2, 2, {2, 0}, 1);
  m->ltype[2] = link_lake;
  m->ldex[2] = 1;
  m->lake2link[2] = 1;
  m->lakes_on = 1;
  m->num_lakes = 1;
  m->lake_elev.assign(2, m->bel[2][1] + 1.0 - 0.2);
  size_chan_sand_arrays(*m);
  flowing(*m, 1, 10.0, 1.0);
  m->ch_sand_vol[2][1][1] = 1.0;
  channel_sediment_transport(*m, 1.0);
  const double c = expected_capacity(10.0, 1.0, 0.2 / 200.0);  // (stage - lake level) / (2 dx)
  EXPECT_NEAR(m->lake_depo_vol[1][1], c, 1e-15);
  EXPECT_NEAR(m->lake_depo_vol[1][0], c, 1e-15);
  EXPECT_NEAR(m->ch_sand_vol[2][1][1], 1.0 - c, 1e-12);
}

// The deposit's thickness t solves z t^2 + b t = Vs / (dx (1 - p)).
TEST_F(ChannelSand, BedChangeOfADeposit) {
  const double t = deposit_thickness(3.0, 100.0, 0.4, 5.0, 2.0);
  EXPECT_NEAR(t, 0.00996032, 1e-8);
  EXPECT_NEAR(2.0 * t * t + 5.0 * t, 0.05, 1e-12);
  EXPECT_NEAR(deposit_thickness(3.0, 100.0, 0.4, 5.0, 0.0), 0.01, 1e-15);

  // Through the step, on a still node with max_eros 0: a trapezoid and a
  // rectangular erodible link (z 0).
  for (const double z : {2.0, 0.0}) {
    auto m = sand_network(1, 2, {0}, 1);
    m->sslope[1][1] = z;
    m->ch_sand_vol[1][1][1] = 3.0;
    channel_sediment_transport(*m, 10.0);
    EXPECT_NEAR(m->new_bel[1][1] - m->org_bel[1][1], z > 0.0 ? 0.00996032 : 0.01, 1e-8) << "z " << z;
    EXPECT_DOUBLE_EQ(m->ch_sand_vol[1][1][0], 3.0);
  }
}

// Below the erodible layer the bed stands the remaining sand's thickness
// below the present bed.
// With an erodible layer of 5 x 0.5 x 100 x 0.6 = 150 m3 the bed moves by
// what the layer gained or lost: a full layer leaves it where it started,
// 3 m3 more fill the trapezoid (b 5, z 1) above it, a loss lowers the bottom, and the
// bed never sinks below the layer. Less sand never gives a higher bed.
TEST_F(ChannelSand, BedFollowsTheErodibleLayer) {
  struct layer_case {
    double sand, change;
  };
  const layer_case cases[] = {{150.0, 0.0},
                              {153.0, (std::sqrt(25.0 + 4.0 * 0.05) - 5.0) / 2.0},  // z 1
                              {3.0, -147.0 / 100.0 / 0.6 / 5.0},
                              {0.0, -0.5}};
  double previous = -1e300;
  for (const layer_case& c : {cases[3], cases[2], cases[0], cases[1]}) {
    auto m = sand_network(1, 2, {0}, 1);
    m->max_eros[1][1] = 0.5;
    m->ch_sand_vol[1][1][1] = c.sand;
    channel_sediment_transport(*m, 10.0);
    const double change = m->new_bel[1][1] - m->org_bel[1][1];
    EXPECT_NEAR(change, c.change, 1e-8) << c.sand;
    EXPECT_GT(change, previous) << c.sand;
    previous = change;
  }
}

// Break-point tables: the power law below the first row, interpolation
// between rows, a depth of exactly n h reads row n, extrapolation above.
TEST_F(ChannelSand, BreakpointAreaAndPerimeterByDepth) {
  auto m = sand_network(1, 2, {0}, 1);
  m->table_num[1][1] = 1;
  m->numhts.assign(2, 3);
  m->ht_spc.assign(2, 0.5);
  m->xarea.reset(3, 1);
  m->xtw.reset(3, 1);
  m->xp.reset(3, 1);
  const double area[] = {0.0, 1.0, 2.5, 4.5};
  for (int r = 1; r <= 3; ++r) {
    m->xarea[r][1] = area[r];
    m->xtw[r][1] = 4.0 + r;
    m->xp[r][1] = 5.0 + 2.0 * r;
  }
  struct depth_case {
    double y, area, perimeter;
  };
  const depth_case cases[] = {
      {0.25, 1.0 * std::pow(0.5, 5.0 / 3.0), 12.0 * std::pow(0.5, 5.0 / 3.0)},
      {0.75, 1.75, 13.5},
      {1.5, 4.5, 18.0},
      {2.0, 6.5, 21.0},
  };
  for (const depth_case& c : cases) {
    double a = 0.0;
    double p = 0.0;
    breakpoint_area_perimeter(*m, 1, 1, c.y, a, p);
    EXPECT_NEAR(a, c.area, 1e-12) << "y " << c.y;
    EXPECT_NEAR(p, c.perimeter, 1e-12) << "y " << c.y;
  }
  double a = -1.0;
  double p = -1.0;
  m->table_num[1][1] = 7;  // no such table
  breakpoint_area_perimeter(*m, 1, 1, 1.0, a, p);
  EXPECT_DOUBLE_EQ(a, 0.0);
  EXPECT_DOUBLE_EQ(p, 0.0);
}

class PorosityCard : public input_test {};

// The bed's solid share 1 - p divides its volumes: p must lie in [0, 1).
TEST_F(PorosityCard, OutsideZeroToOneIsRefused) {
  struct porosity_case {
    const char* value;
    bool taken;
  };
  for (const porosity_case& c : {porosity_case{"0.4", true}, porosity_case{"0", true}, porosity_case{"1", false},
                                 porosity_case{"-0.1", false}, porosity_case{"1.5", false}}) {
    global_error = error_record{};
    run_params_record rp;
    settings_record settings;
    precip_record precip;
    ::testing::internal::CaptureStdout();
    read_project_file(write("p.prj", std::string("WADROPROJECT\nSED_POROSITY ") + c.value + "\nCOLS 5\n"), rp,
                      settings, precip, lists_, 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (c.taken) {
      EXPECT_EQ(global_error.code, 0) << c.value;
      EXPECT_DOUBLE_EQ(rp.sed_porosity, std::stod(c.value));
      EXPECT_EQ(settings.cols, 5);
    } else {
      EXPECT_EQ(global_error.code, 4000) << c.value;
      EXPECT_NE(out.find("Error: SED_POROSITY"), std::string::npos) << out;
      EXPECT_EQ(settings.cols, 0) << "reading stops at the card";
    }
  }
}

}  // namespace
