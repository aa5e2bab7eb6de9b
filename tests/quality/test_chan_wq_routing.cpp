// The channel and lake water-quality routing on small hand-made networks:
// mass balance, uniform flow, sources, decay, sub-step halving, lakes and
// structures, and the share of accumulated masses an interval takes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "core/errors.h"
#include "input/grid_readers.h"
#include "quality/chan_wq_routing.h"
#include "quality/quality_steps.h"
#include "run/point_sources_setup.h"
#include "tests/channel/channel_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

constexpr double node_dx = 50.0;

// Links of `nodes` nodes 50 m apart (downstream as in the channel fixture)
// carrying `constituents` contaminants, with every table the routing reads;
// lake links get lake 1. Flow areas start at `area` everywhere.
std::unique_ptr<model> wq_network(int links, int nodes, const std::vector<int>& downstream, int constituents = 1,
                                  double area = 5.0, const std::vector<int>& lake_links = {}) {
  auto m = network(links, nodes, node_dx, 0.001, downstream, std::vector<double>(static_cast<std::size_t>(links), 100.0));
  m->qp_vol.reset(m->nodes_dim, m->links_dim);
  for (int l = 1; l <= links; ++l)
    for (int j = 1; j <= nodes; ++j) m->area[j][l] = m->area_old[j][l] = area;
  m->chan_con_trans = 1;
  m->contam_on = 1;
  add_constituents(*m, constituents, 1, 0);
  const int n = m->num_contam;
  for (array_2d<double>* t : {&m->chan_conc_table, &m->chan_mass_table, &m->chan_disp_table})
    add_array_rows(*t, n, m->linknode_size);
  for (block_2d<double>* a : {&m->chan_point_mass_flux, &m->chan_qlat_mass, &m->chan_mass, &m->chan_nsm_source,
                              &m->chan_gw_mass, &m->dissolved_chan_flux})
    a->reset(n, m->linknode_size);
  if (!lake_links.empty()) {
    m->lakes_on = 1;
    m->num_lakes = 1;
    m->lake_volume.assign(3, 0.0);
    m->lake_volume_last_chan.assign(3, 0.0);
    for (const int l : lake_links) {
      m->ltype[static_cast<std::size_t>(l)] = link_lake;
      m->ldex[static_cast<std::size_t>(l)] = 1;
      m->lake2link[static_cast<std::size_t>(l)] = 1;
    }
    for (block_2d<double>* a :
         {&m->lake_conc, &m->lake_mass, &m->lake_nsm_source, &m->lake_chan_inflow_mass, &m->lake_ov_inflow_mass,
          &m->lake_decay_mass, &m->lake_precip_mass, &m->lake_gw_mass, &m->lake_chan_outflow_mass,
          &m->lake_chan_exchange_mass})
      a->reset(n, 1);
  }
  return m;
}

// Sizes the routing and starts its clocks at the model's time.
void ready(model& m) {
  size_chan_wq_work(m);
  ASSERT_TRUE(m.chan_wq.sized);
  start_chan_wq_clocks(m);
}

int at(const model& m, int node, int link) { return node + link * m.nodes_dim; }

// Sets node (node, link) of constituent c to concentration conc over its area.
void fill(model& m, int c, int node, int link, double conc) {
  m.chan_conc_table[c][at(m, node, link)] = conc;
  m.chan_mass_table[c][at(m, node, link)] = conc * m.area_old[node][link] * m.dx[static_cast<std::size_t>(link)];
}

double channel_mass(const model& m, int c) {
  double sum = 0.0;
  for (int l = 1; l <= m.num_links; ++l) {
    if (!routed_channel_link(m.ltype[static_cast<std::size_t>(l)])) continue;
    for (int j = 1; j <= m.nx[static_cast<std::size_t>(l)]; ++j) sum += m.chan_mass_table[c][at(m, j, l)];
  }
  return sum;
}

// The interval the next pass of `seconds` gives on the model's clock.
double next_interval(const model& m, double seconds) {
  return (m.current_time + seconds / day - m.current_time) * day;
}

// Moves the clock on by `seconds` and routes; returns the interval the
// routing saw (the Julian clock rounds it). `discharge` (m3/s) passes every
// routed node in the interval; the outlet node lets it out of the network
// (with the mass it carries) only when `outlet_open`.
double pass(model& m, double seconds, double discharge = 0.0, bool outlet_open = false) {
  const double before = m.current_time;
  m.current_time += seconds / day;
  const double a = (m.current_time - before) * day;
  for (int l = 1; l <= m.num_links; ++l)
    if (routed_channel_link(m.ltype[static_cast<std::size_t>(l)]))
      for (int j = 1; j <= m.nx[static_cast<std::size_t>(l)]; ++j) m.qp_vol[j][l] = discharge * a;
  const int outlet_links = m.num_links;
  if (!outlet_open && routed_channel_link(m.ltype[static_cast<std::size_t>(outlet_links)]))
    m.qp_vol[m.nx[static_cast<std::size_t>(outlet_links)]][outlet_links] = 0.0;
  m.chan_wq.wq_next_time = m.current_time;
  m.chan_next_time = m.current_time + seconds / day;
  channel_wq_routing_step(m);
  return a;
}

class ChanWqRouting : public testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    global_error.terminate = 1;
  }
  void TearDown() override { global_error = error_record{}; }
};

// One link, constant flow, a step from 0 to 10 g/m3 in the water entering
// node 1: what came in is what left plus what the link gained. With the
// inflow at the link's own concentration nothing changes anywhere.
TEST_F(ChanWqRouting, ConstantFlowConservesMassAndKeepsAUniformConcentration) {
  const double q = 2.0;
  for (const double start : {0.0, 10.0}) {
    auto m = wq_network(1, 10, {0});
    ready(*m);
    m->chan_pt_on = 1;
    for (int j = 1; j <= 10; ++j) {
      fill(*m, 1, j, 1, start);
      m->chan_disp_table[1][at(*m, j, 1)] = 1.0;
    }
    const double initial = channel_mass(*m, 1);
    double in = 0.0;
    for (int step = 0; step < 40; ++step) {
      const double a = next_interval(*m, 60.0);
      m->chan_point_mass_flux[1][at(*m, 1, 1)] = 10.0 * q * a;
      in += 10.0 * q * a;
      pass(*m, 60.0, q, true);
      ASSERT_EQ(global_error.code, 0);
    }
    const double out = m->CHAN_MASS_OUT[1] * 1000.0;
    EXPECT_NEAR(m->CHAN_POINT_MASS[1] * 1000.0, in, 1e-9 * in);
    EXPECT_GT(out, 0.0);
    EXPECT_NEAR(in, out + channel_mass(*m, 1) - initial, 1e-10 * in) << "start " << start;
    if (start == 10.0)
      for (int j = 1; j <= 10; ++j) EXPECT_NEAR(m->chan_conc_table[1][at(*m, j, 1)], 10.0, 1e-11) << j;
    else
      EXPECT_GT(m->chan_conc_table[1][at(*m, 10, 1)], 1.0);  // the front reached the outlet
  }
}

// The outlet node drains from 250 to 50 m3 while 100 m3 at about 10 g/m3
// come in and 300 m3 leave: its water leaves with the mass it carries as it
// runs, so the node is never more concentrated than what flows in, and what
// left is what the channel lost.
TEST_F(ChanWqRouting, DrainingOutletIsNoMoreConcentratedThanItsInflow) {
  auto m = wq_network(1, 2, {0});
  ready(*m);
  m->area[1][1] = m->area_old[1][1] = 100.0;
  m->area_old[2][1] = 5.0;
  m->area[2][1] = 1.0;
  fill(*m, 1, 1, 1, 10.0);
  const double initial = channel_mass(*m, 1);
  const double a = next_interval(*m, 60.0);
  m->current_time += 60.0 / day;
  m->qp_vol[1][1] = 100.0 * a / 60.0;
  m->qp_vol[2][1] = 300.0 * a / 60.0;
  m->chan_wq.wq_next_time = m->current_time;
  m->chan_next_time = m->current_time + 60.0 / day;
  channel_wq_routing_step(*m);
  ASSERT_EQ(global_error.code, 0);
  const double outlet = m->chan_conc_table[1][at(*m, 2, 1)];
  EXPECT_GT(outlet, 1.0);
  EXPECT_LE(outlet, 10.0 * (1.0 + 1e-9));
  EXPECT_NEAR(m->CHAN_MASS_OUT[1] * 1000.0 + channel_mass(*m, 1), initial, 1e-9 * initial);
}

// No water moves: one sub-step in which only the sources act, and no flux.
TEST_F(ChanWqRouting, StillWaterOnlyTakesItsSources) {
  auto m = wq_network(1, 4, {0});
  ready(*m);
  for (int j = 1; j <= 4; ++j) fill(*m, 1, j, 1, 3.0);
  m->chan_qlat_mass[1][at(*m, 2, 1)] = 40.0;
  const double a = pass(*m, 60.0);
  for (int j = 1; j <= 4; ++j) {
    const double expected = 3.0 * 5.0 * node_dx + (j == 2 ? 40.0 : 0.0);
    EXPECT_NEAR(m->chan_mass_table[1][at(*m, j, 1)], expected, 1e-9) << j;
    EXPECT_NEAR(m->chan_conc_table[1][at(*m, j, 1)], expected / (5.0 * node_dx), 1e-12) << j;
    EXPECT_EQ(m->dissolved_chan_flux[1][at(*m, j, 1)], 0.0) << j;
  }
  EXPECT_NEAR(m->CHAN_QLAT_MASS[1], 0.040, 1e-15);
  EXPECT_EQ(m->chan_qlat_mass[1][at(*m, 2, 1)], 0.0);
  EXPECT_GT(a, 59.999);
}

// First-order decay on a still channel, k = 1e-5 /s, sixty 60 s intervals:
// (1 - k 60)^60 of the mass is left. The decayed mass is accumulated as the
// decay step does it: volume x concentration x k x interval.
TEST_F(ChanWqRouting, DecayOnAStillChannel) {
  auto m = wq_network(1, 3, {0});
  ready(*m);
  for (int j = 1; j <= 3; ++j) fill(*m, 1, j, 1, 8.0);
  const double initial = channel_mass(*m, 1);
  const double k = 1e-5;
  double seconds = 0.0;
  for (int step = 0; step < 60; ++step) {
    const double a = 60.0;  // the decay step's own interval
    for (int j = 1; j <= 3; ++j)
      m->chan_mass[1][at(*m, j, 1)] = 5.0 * node_dx * m->chan_conc_table[1][at(*m, j, 1)] * k * a;
    m->chan_wq.decay_interval = a;
    seconds += pass(*m, 60.0);
  }
  EXPECT_NEAR(seconds, 3600.0, 1e-3);
  EXPECT_NEAR(channel_mass(*m, 1) / initial, 0.9646299, 1e-7);
  EXPECT_NEAR(m->CHAN_MASS_DECAY[1] * 1000.0, initial - channel_mass(*m, 1), 1e-9 * initial);
  EXPECT_NEAR(m->GLOBAL_MASS_DECAY[1], m->CHAN_MASS_DECAY[1], 1e-15);
}

// A node holding too little water for the flow through it (Courant 20 at
// the shortest Courant step, 0.1 s): it passes on at most what it holds, so
// no sub-step is halved. The interval still ends at its end (every area
// reaches its new value) and no mass is made or lost.
TEST_F(ChanWqRouting, ThinNodePassesOnWhatItHoldsWithTheBalanceClosed) {
  auto m = wq_network(1, 3, {0});
  const double q = 2.0;
  m->area[1][1] = m->area_old[1][1] = 0.1 * q / 20.0 / node_dx;
  m->area[3][1] = 6.0;
  ready(*m);
  fill(*m, 1, 1, 1, 1000.0);
  fill(*m, 1, 2, 1, 2.0);
  fill(*m, 1, 3, 1, 1.0);
  const double initial = channel_mass(*m, 1);
  pass(*m, 60.0, q);
  ASSERT_EQ(global_error.code, 0);
  EXPECT_EQ(m->chan_wq.lanes[0].halvings, 0);
  EXPECT_NEAR(channel_mass(*m, 1), initial, 1e-10 * initial);
  for (int j = 1; j <= 3; ++j) {
    const int p = at(*m, j, 1);
    EXPECT_GE(m->chan_mass_table[1][p], 0.0) << j;
    EXPECT_NEAR(m->chan_conc_table[1][p] * m->area[j][1] * node_dx, m->chan_mass_table[1][p], 1e-9 * initial) << j;
  }
  EXPECT_LT(m->chan_mass_table[1][at(*m, 1, 1)], 1e-3 * initial);  // the small node drained
}

// A node that fills from dry during the interval carries the interval's
// whole discharge on a volume that starts at none: however short the
// sub-step, its concentration times that discharge is more than it holds.
// It passes on what it holds, so the run goes on (it stopped, the sub-step
// halved below a millisecond) and no mass is made or lost.
TEST_F(ChanWqRouting, NodeFillingFromDryDoesNotStopTheRun) {
  auto m = wq_network(1, 3, {0});
  m->area_old[2][1] = 0.0;
  m->area[2][1] = 0.01;
  ready(*m);
  fill(*m, 1, 1, 1, 10.0);
  const double initial = channel_mass(*m, 1);
  const std::string out = stdout_of([&] { pass(*m, 60.0, 2.0); });
  ASSERT_EQ(global_error.code, 0) << out;
  EXPECT_EQ(out.find("getting really small"), std::string::npos) << out;
  EXPECT_NEAR(channel_mass(*m, 1), initial, 1e-10 * initial);
  for (int j = 1; j <= 3; ++j) EXPECT_GE(m->chan_mass_table[1][at(*m, j, 1)], 0.0) << j;
  EXPECT_GT(m->chan_mass_table[1][at(*m, 3, 1)], 0.0);  // the tracer went through
}

// Far too little water under a backward flow, which the cut does not
// reach: the halving would go below a thousandth of a second, so the
// routing stops the run with its three lines and code 4000; the clock
// still moves on.
TEST_F(ChanWqRouting, SubStepBelowAMillisecondStopsTheRun) {
  auto m = wq_network(1, 3, {0});
  m->area[2][1] = m->area_old[2][1] = 1e-5 / node_dx;
  ready(*m);
  fill(*m, 1, 2, 1, 1e6);
  const std::string out = stdout_of([&] { pass(*m, 60.0, -2.0); });
  EXPECT_NE(out.find("The channel water quality routing time step is getting really small\n"
                     "less than 1/1000 of a second\n"
                     "Program stopped.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(global_error.code, 4000);
  EXPECT_EQ(m->chan_wq.wq_last_time, m->current_time);
}

// The share an interval of a seconds takes of a quantity accrued over T.
TEST(ChanWqShare, ShareRuleTable) {
  const double step_days = 1.1574074074074074e-7;  // 0.01 s
  struct row {
    double q, a, t, taken;
  };
  const row rows[] = {
      {100.0, 60.0, 120.0, 50.0},        // a < T: a / T of it
      {100.0, 60.0, 60.0, 100.0},        // equal intervals: all
      {100.0, 60.0, 60.005, 100.0},      // shorter by less than step_days: all
      {100.0, 120.0, 60.0, 100.0},       // a longer interval takes all
      {-80.0, 30.0, 120.0, -20.0},       // withdrawals alike
      {100.0, 60.0, 0.0, 100.0},         // no accrual interval yet: all
      {1e-17, 60.0, 120.0, 0.0},         // nothing: left alone
  };
  for (const row& r : rows) {
    double q = r.q;
    const double taken = take_share(q, r.a, r.t, step_days);
    EXPECT_DOUBLE_EQ(taken, r.taken) << r.q << " " << r.a << " " << r.t;
    EXPECT_DOUBLE_EQ(q, r.q - r.taken);
  }
}

// Lateral mass accrued over two routing intervals comes in half and half.
TEST_F(ChanWqRouting, LateralMassAccruedOverALongerIntervalWaits) {
  auto m = wq_network(1, 2, {0});
  ready(*m);
  m->ov_con.lateral_seconds = 120.0;
  m->chan_qlat_mass[1][at(*m, 1, 1)] = 100.0;
  pass(*m, 60.0);
  const double first = m->chan_mass_table[1][at(*m, 1, 1)];
  EXPECT_NEAR(first, 50.0, 1e-4);
  EXPECT_NEAR(m->chan_qlat_mass[1][at(*m, 1, 1)], 100.0 - first, 1e-12);
  m->ov_con.lateral_seconds = 60.0;
  pass(*m, 60.0);
  EXPECT_NEAR(m->chan_mass_table[1][at(*m, 1, 1)], 100.0, 1e-12);
  EXPECT_EQ(m->chan_qlat_mass[1][at(*m, 1, 1)], 0.0);
}

// A withdrawal larger than the node's mass empties the node and leaves the
// rest for later; a node whose water is gone at the end keeps its mass, at
// no concentration, and the network loses only what the withdrawal took.
TEST_F(ChanWqRouting, WithdrawalBeyondTheMassAndADryNode) {
  auto m = wq_network(1, 3, {0});
  m->area[3][1] = 0.0;
  ready(*m);
  m->chan_pt_on = 1;
  fill(*m, 1, 1, 1, 0.4);  // 100 g
  fill(*m, 1, 3, 1, 2.0);
  const double before = channel_mass(*m, 1);
  m->chan_point_mass_flux[1][at(*m, 1, 1)] = -150.0;
  pass(*m, 60.0);
  EXPECT_NEAR(m->chan_mass_table[1][at(*m, 1, 1)], 0.0, 1e-12);
  EXPECT_NEAR(m->chan_point_mass_flux[1][at(*m, 1, 1)], -50.0, 1e-12);
  EXPECT_NEAR(m->CHAN_POINT_MASS[1], -0.1, 1e-15);
  EXPECT_GT(m->chan_mass_table[1][at(*m, 3, 1)], 0.0);
  EXPECT_EQ(m->chan_conc_table[1][at(*m, 3, 1)], 0.0);
  EXPECT_NEAR(channel_mass(*m, 1), before - 100.0, 1e-9);
}

// The sediment takes up from a node's water no more than the water holds
// (100 g of the 150 g asked); the rest waits on the node for its next
// interval, and the books count what moved, so the routing cuts nothing.
TEST_F(ChanWqRouting, SedimentUptakeBeyondTheMassWaits) {
  auto m = wq_network(1, 3, {0});
  ready(*m);
  m->sediment_contam = 1;
  m->chan_node_sed_source_mass.reset(1, m->nodes_dim * m->links_dim + 1);
  fill(*m, 1, 1, 1, 0.4);  // 100 g
  m->chan_node_sed_source_mass[1][at(*m, 1, 1)] = -150.0;
  pass(*m, 60.0);
  EXPECT_NEAR(m->chan_mass_table[1][at(*m, 1, 1)], 0.0, 1e-12);
  EXPECT_NEAR(m->chan_node_sed_source_mass[1][at(*m, 1, 1)], -50.0, 1e-12);
  EXPECT_NEAR(m->CHAN_SED_SOURCE_MASS[1], -0.1, 1e-15);
}

// Link 1 passes a structure (link 2) into link 3, which runs into a lake
// (link 4) that drains into link 5, the outlet. No mass leaves the network
// in these intervals: channels and lake together keep every gram; the
// structure hands the upstream concentration on, the lake gives its own
// to the link below, and both lake books match.
TEST_F(ChanWqRouting, StructureAndLakePassMassOnAndConserveIt) {
  auto m = wq_network(5, 3, {2, 3, 4, 5, 0}, 1, 5.0, {4});
  m->ltype[2] = link_structure;
  m->lake_volume[1] = m->lake_volume_last_chan[1] = 5000.0;
  ready(*m);
  for (int j = 1; j <= 3; ++j) fill(*m, 1, j, 1, 20.0);
  m->lake_conc[1][1] = 4.0;
  m->lake_mass[1][1] = 4.0 * 5000.0;
  const double initial = channel_mass(*m, 1) + m->lake_mass[1][1];
  const double a = pass(*m, 10.0, 1.0);
  const double total = channel_mass(*m, 1) + m->lake_mass[1][1];
  EXPECT_NEAR(total, initial, 1e-10 * initial);
  // Link 3's first node got link 1's water through the structure.
  EXPECT_GT(m->chan_mass_table[1][at(*m, 1, 3)], 0.0);
  // Link 5 got the lake's water: 1 m3/s at 4 g/m3.
  double below = 0.0;
  for (int j = 1; j <= 3; ++j) below += m->chan_mass_table[1][at(*m, j, 5)];
  EXPECT_NEAR(below, 4.0 * a, 1e-9);
  EXPECT_NEAR(m->LAKE_CHAN_OUTFLOW_MASS[1] * 1000.0, m->lake_chan_outflow_mass[1][1], 1e-12);
  EXPECT_NEAR(m->lake_chan_outflow_mass[1][1], 4.0 * a, 1e-9);
  EXPECT_NEAR(m->lake_mass[1][1] - 4.0 * 5000.0, m->lake_chan_inflow_mass[1][1] - m->lake_chan_outflow_mass[1][1],
              1e-9);
}

// A lake with no water keeps its mass at no concentration.
TEST_F(ChanWqRouting, LakeWithoutWaterKeepsItsMass) {
  auto m = wq_network(3, 2, {2, 3, 0}, 1, 5.0, {2});
  ready(*m);
  m->lake_mass[1][1] = 50.0;
  m->lake_conc[1][1] = 1.0;
  pass(*m, 10.0);
  EXPECT_EQ(m->lake_mass[1][1], 50.0);
  EXPECT_EQ(m->lake_conc[1][1], 0.0);
  EXPECT_FALSE(std::isnan(m->lake_conc[1][1]));
}

// The water that leaves a lake, straight into a channel or through the
// structure below it (the volume the structure passed in the interval),
// takes the lake's mass at its concentration; a lake that holds no water
// (a release that emptied it passes on what comes in within the step)
// keeps none of its mass behind. 1 m3/s for 10 s leaves the lake.
TEST_F(ChanWqRouting, WaterLeavingALakeTakesItsMass) {
  struct lake_case {
    const char* what;
    bool structure;      // link 2 a structure between the lake (link 1) and the channel
    double volume;       // lake water at both ends of the interval, m3
    double expected_out; // g
  };
  const lake_case cases[] = {
      {"an emptied lake into a channel", false, 0.0, 50.0},
      {"an emptied lake through a structure", true, 0.0, 50.0},
      {"a lake of 5000 m3 at 0.01 g/m3 through a structure", true, 5000.0, 0.1},
  };
  for (const lake_case& c : cases) {
    auto m = c.structure ? wq_network(3, 2, {2, 3, 0}, 1, 5.0, {1}) : wq_network(3, 2, {2, 3, 0}, 1, 5.0, {2});
    if (c.structure) m->ltype[2] = link_structure;
    m->lake_volume[1] = m->lake_volume_last_chan[1] = c.volume;
    ready(*m);
    m->lake_mass[1][1] = 50.0;
    m->lake_conc[1][1] = c.volume > 0.0 ? 50.0 / c.volume : 0.0;
    // The structure passed 10 m3 at each of its nodes.
    if (c.structure)
      for (int j = 1; j <= m->nx[2]; ++j) m->qp_vol[j][2] = 10.0;
    pass(*m, 10.0, 1.0);
    EXPECT_NEAR(m->lake_chan_outflow_mass[1][1], c.expected_out, 1e-9) << c.what;
    EXPECT_NEAR(m->lake_mass[1][1], 50.0 - c.expected_out, 1e-9) << c.what;
    EXPECT_NEAR(channel_mass(*m, 1), c.expected_out, 1e-9) << c.what;
  }
}

// Four constituents routed on one thread or four: the same numbers.
TEST_F(ChanWqRouting, SameResultsWithOneAndFourThreads) {
#ifndef _OPENMP
  GTEST_SKIP() << "built without OpenMP";
#else
  std::vector<std::vector<double>> results;
  const int before = omp_get_max_threads();
  for (const int threads : {1, 4}) {
    omp_set_num_threads(threads);
    auto m = wq_network(2, 6, {2, 0}, 4);
    ready(*m);
    EXPECT_EQ(static_cast<int>(m->chan_wq.lanes.size()), threads);
    m->chan_pt_on = 1;
    for (int c = 1; c <= 4; ++c)
      for (int l = 1; l <= 2; ++l)
        for (int j = 1; j <= 6; ++j) {
          fill(*m, c, j, l, c * 1.5 + j * 0.1 * l);
          m->chan_disp_table[c][at(*m, j, l)] = 0.5 * c;
        }
    for (int step = 0; step < 5; ++step) {
      for (int c = 1; c <= 4; ++c) m->chan_point_mass_flux[c][at(*m, 1, 1)] = 30.0 * c;
      pass(*m, 30.0, 1.5, true);
    }
    std::vector<double> r;
    for (int c = 1; c <= 4; ++c) {
      for (int p = 1; p <= m->linknode_size; ++p) r.push_back(m->chan_mass_table[c][p]);
      r.push_back(m->CHAN_MASS_OUT[c]);
    }
    results.push_back(r);
  }
  omp_set_num_threads(before);
  EXPECT_TRUE(results[0] == results[1]);
#endif
}

}  // namespace
