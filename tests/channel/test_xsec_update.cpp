// Cross sections that follow the bed: erosion and deposition at the nodes of
// an erodible break-point link reshape the section, move the bed elevation
// and rebuild the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "channel/ex_section.h"
#include "channel/xsec_update.h"
#include "core/errors.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"

namespace {

using points = std::vector<std::pair<double, double>>;  // (station, elevation)

constexpr double node_spacing = 10.0;  // dx, m
constexpr double porosity = 0.5;
constexpr double start_sand = 10.0;  // m3
constexpr double lowest = 100.0;
constexpr double stage = 104.0;  // highest water level seen: 4 m above the bed
constexpr int rows = 10;         // 1 m rows for the valley

// Stations 0..10 m, the bed at 100 m at station 5 and banks rising 2 m per
// metre to 110 m.
points valley() {
  points p;
  for (int i = 0; i <= 10; ++i) p.emplace_back(i, lowest + 2.0 * std::abs(i - 5));
  return p;
}

// One erodible break-point link of `nodes` nodes, each with its own pair
// list (room for `room` pairs) and table built from p. Bed at the lowest
// point, highest stage 104 m, largest erosion 1 m, 10 m3 of bed sand at the
// start and now, bed adjustment on.
std::unique_ptr<model> erodible(const points& p, int nodes = 1, int room = 0) {
  auto m = std::make_unique<model>();
  const int n = static_cast<int>(p.size());
  const int pairs = std::max(n, room);
  m->num_links = 1;
  m->max_nodes = nodes;
  m->max_npairs = pairs;
  m->nx.assign(2, nodes);
  m->ltype.assign(2, link_breakpoint | link_erodible);
  m->dx.assign(2, node_spacing);
  m->inv_mannings_n.assign(2, 1.0 / 0.03);
  m->bplink.assign(2, 1);
  for (block_2d<double>* a : {&m->bel, &m->new_bel, &m->max_eros}) a->reset(nodes, 1);
  m->table_num.reset(nodes, 1);
  m->xbp_lnn.reset(1, nodes, pairs);
  m->ybp_lnn.reset(1, nodes, pairs);
  m->max_yp.reset(1, nodes);
  m->ch_sand_vol0.reset(1, nodes);
  m->ch_sand_vol.reset(nodes, 1, 0);
  for (block_2d<double>* a : {&m->xarea, &m->xtw, &m->xk, &m->xp}) a->reset(rows, nodes);
  m->numpairs.assign(static_cast<std::size_t>(nodes) + 1, n);
  m->numhts.assign(static_cast<std::size_t>(nodes) + 1, rows);
  m->ht_spc.assign(static_cast<std::size_t>(nodes) + 1, 0.0);
  m->num_xsec_tables = nodes;
  m->run_params.sed_porosity = porosity;
  m->sed.adjust_channel_bed_on = 1;
  double low = p.front().second;
  for (const auto& q : p) low = std::min(low, q.second);
  for (int j = 1; j <= nodes; ++j) {
    m->table_num[j][1] = j;
    for (int i = 1; i <= n; ++i) {
      m->xbp_lnn[1][j][i] = p[static_cast<std::size_t>(i - 1)].first;
      m->ybp_lnn[1][j][i] = p[static_cast<std::size_t>(i - 1)].second;
    }
    EXPECT_TRUE(xsec_table(*m, 1, j));
    m->bel[j][1] = m->new_bel[j][1] = low;
    m->max_eros[j][1] = 1.0;
    m->max_yp[1][j] = stage;
    m->ch_sand_vol0[1][j] = m->ch_sand_vol[j][1][0] = start_sand;
  }
  return m;
}

// Node j has lost (V > 0) or gained (V < 0) a bulk volume V of bed.
void change_bed(model& m, int j, double V) { m.ch_sand_vol[j][1][0] = start_sand - V * (1.0 - porosity); }

// Bulk volume between the section p and the pair list of node 1, over dx.
double moved_volume(const model& m, const points& p) {
  double v = 0.0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    const int q = static_cast<int>(i) + 1;
    const double drop = (p[i].second - m.ybp_lnn[1][1][q]) + (p[i - 1].second - m.ybp_lnn[1][1][q - 1]);
    v += drop * (p[i].first - p[i - 1].first) / 2.0 * node_spacing;
  }
  return v;
}

const std::string too_deep =
    "In xsec_update.c - 3\n"
    "It is impossible that change of stream bed elevation is greater than maximum channel depth\n"
    "Setting the change in stream bed elevation equal to the depth of the channel\n";

class XsecUpdate : public testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override { global_error = error_record{}; }
};

}  // namespace

// Erosion lowers the valley below the highest stage by (1 - q) of one common
// change, deposition raises it by (1 - sqrt q), q the height above the bed
// over the 4 m depth. Points at 102 m (q 0.5) and the bed share the volume:
// V = S dx (1 + 2 f(0.5)) for a bed change S. A change beyond the 4 m depth
// is limited to the volume of the top width at the row above the stage
// (5 m) over the 4 m depth, with its sign.
TEST_F(XsecUpdate, BedVolumeReshapesTheSection) {
  const auto erosion = [](double q) { return 1.0 - q; };
  const auto deposition = [](double q) { return 1.0 - std::sqrt(q); };
  struct bed_case {
    const char* name;
    double V;                            // bulk volume lost by the bed, m3
    std::function<double(double)> share;  // of the change at relative height q
    double moved;                        // volume the section gives up
    std::string out;
  };
  const double limit = 5.0 * node_spacing * (stage - lowest);
  const bed_case cases[] = {
      {"erosion", 2.0, erosion, 2.0, ""},
      {"deposition", -2.0, deposition, -2.0, ""},
      {"erosion beyond the depth", 1000.0, erosion, limit, too_deep},
      {"deposition beyond the depth", -1000.0, deposition, -limit, too_deep},
  };
  const points p = valley();
  for (const bed_case& c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    auto m = erodible(p);
    m->max_eros[1][1] = 100.0;
    change_bed(*m, 1, c.V);
    EXPECT_EQ(stdout_of([&] { xsec_update(*m); }), c.out);
    EXPECT_EQ(global_error.fatal, 0);

    EXPECT_NEAR(moved_volume(*m, p), c.moved, 1.0001e-5 * std::fabs(c.moved));
    const double S = lowest - m->ybp_lnn[1][1][6];  // change of the bed point
    EXPECT_NEAR(S, c.moved / (node_spacing * (1.0 + 2.0 * c.share(0.5))), 1e-5 * std::fabs(S));
    double low = m->ybp_lnn[1][1][1];
    double high = low;
    for (int i = 1; i <= 11; ++i) {
      const double y0 = p[static_cast<std::size_t>(i - 1)].second;
      const double y = m->ybp_lnn[1][1][i];
      low = std::min(low, y);
      high = std::max(high, y);
      EXPECT_EQ(m->xbp_lnn[1][1][i], i - 1.0);
      if (y0 >= stage) EXPECT_EQ(y, y0) << i;
      else EXPECT_NEAR(y0 - y, c.share((y0 - lowest) / (stage - lowest)) * S, 1e-9 * std::fabs(S)) << i;
    }
    // The bed follows the lowest point, which a large deposition moves to
    // the banks at the stage.
    EXPECT_NEAR(m->new_bel[1][1], std::min(lowest - S, stage), 1e-12);
    EXPECT_NEAR(m->new_bel[1][1], low, 1e-12);
    EXPECT_EQ(m->bel[1][1], m->new_bel[1][1]);
    EXPECT_NEAR(m->ht_spc[1], (high - low) / rows, 1e-12);  // the table follows the new section
  }
}

// The 2 m3 the valley loses take 0.1 m off its bed (V = 20 S); without bed
// adjustment only the running bed elevation moves.
TEST_F(XsecUpdate, WithoutBedAdjustmentOnlyTheRunningBedMoves) {
  const points p = valley();
  auto m = erodible(p);
  m->sed.adjust_channel_bed_on = 0;
  change_bed(*m, 1, 2.0);
  const std::vector<double> before(m->xarea.data(), m->xarea.data() + m->xarea.size());
  const std::vector<double> widths(m->xtw.data(), m->xtw.data() + m->xtw.size());
  const double spacing = m->ht_spc[1];
  xsec_update(*m);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NEAR(m->new_bel[1][1], lowest - 0.1, 1e-6);
  EXPECT_EQ(m->bel[1][1], lowest);
  EXPECT_EQ(moved_volume(*m, p), 0.0);
  EXPECT_EQ(m->ht_spc[1], spacing);
  EXPECT_EQ(std::vector<double>(m->xarea.data(), m->xarea.data() + m->xarea.size()), before);
  EXPECT_EQ(std::vector<double>(m->xtw.data(), m->xtw.data() + m->xtw.size()), widths);
}

// Two event ends of which only the first follows erosion: the 2 m3 the
// first event took lower the bed by 0.1 m once; the second event's update
// finds no change of the bed's sand and leaves the section and the bed as
// they are, with or without bed adjustment.
TEST_F(XsecUpdate, OneErosiveEventMovesTheBedOnce) {
  const points p = valley();
  for (int adjust : {1, 0}) {
    SCOPED_TRACE(adjust);
    global_error = error_record{};
    auto m = erodible(p);
    m->sed.adjust_channel_bed_on = adjust;
    change_bed(*m, 1, 2.0);
    xsec_update(*m);  // end of the eroding event
    ASSERT_EQ(global_error.fatal, 0);
    EXPECT_NEAR(m->new_bel[1][1], lowest - 0.1, 1e-6);
    EXPECT_EQ(m->ch_sand_vol0[1][1], m->ch_sand_vol[1][1][0]);
    const double bed = m->new_bel[1][1];
    const std::vector<double> shape(m->ybp_lnn[1][1] + 1, m->ybp_lnn[1][1] + 12);
    const std::vector<double> areas(m->xarea.data(), m->xarea.data() + m->xarea.size());

    xsec_update(*m);  // end of an event that moved no sand
    EXPECT_EQ(global_error.fatal, 0);
    EXPECT_EQ(m->new_bel[1][1], bed);
    EXPECT_EQ(m->bel[1][1], adjust == 1 ? bed : lowest);
    EXPECT_EQ(std::vector<double>(m->ybp_lnn[1][1] + 1, m->ybp_lnn[1][1] + 12), shape);
    EXPECT_EQ(std::vector<double>(m->xarea.data(), m->xarea.data() + m->xarea.size()), areas);
  }
}

// The bed never goes below bel - max_eros of the first call: the section
// still gives up its volume, the bed stops at the limit, and later calls with
// net erosion leave the node as it is; deposition still raises it.
TEST_F(XsecUpdate, BedStopsAtTheLowestAllowed) {
  const points p = valley();
  auto m = erodible(p);
  m->max_eros[1][1] = 0.05;
  change_bed(*m, 1, 2.0);
  xsec_update(*m);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NEAR(moved_volume(*m, p), 2.0, 1.0001e-5 * 2.0);
  EXPECT_EQ(m->new_bel[1][1], lowest - 0.05);
  EXPECT_EQ(m->bel[1][1], lowest - 0.05);
  EXPECT_EQ(m->min_bel[1][1], lowest - 0.05);

  const std::vector<double> shape(m->ybp_lnn[1][1] + 1, m->ybp_lnn[1][1] + 12);
  change_bed(*m, 1, 4.0);  // 2 m3 more lost
  xsec_update(*m);
  EXPECT_EQ(std::vector<double>(m->ybp_lnn[1][1] + 1, m->ybp_lnn[1][1] + 12), shape);
  EXPECT_EQ(m->new_bel[1][1], lowest - 0.05);
  EXPECT_EQ(m->min_bel[1][1], lowest - 0.05);  // kept, not taken from the moved bed

  change_bed(*m, 1, -2.0);
  xsec_update(*m);
  EXPECT_GT(m->new_bel[1][1], lowest - 0.05);
}

// A node that cannot be updated prints its message and reports 4000; the
// next node, which would erode, is left as it is.
TEST_F(XsecUpdate, BadNodesStopTheUpdate) {
  const points comb = [] {
    points c{{0.0, 10.0}};
    for (int i = 1; i <= 50; ++i) {
      c.emplace_back(2.0 * i - 1.0, 0.0);
      c.emplace_back(2.0 * i, 10.0);
    }
    return c;
  }();
  const auto pairs_of = [](model& m, const points& q) {
    m.numpairs[1] = static_cast<int>(q.size());
    for (std::size_t i = 0; i < q.size(); ++i) {
      m.xbp_lnn[1][1][static_cast<int>(i) + 1] = q[i].first;
      m.ybp_lnn[1][1][static_cast<int>(i) + 1] = q[i].second;
    }
  };
  struct bad_case {
    const char* name;
    std::function<void(model&)> spoil;
    std::string out;
  };
  const bad_case cases[] = {
      {"porosity 1", [](model& m) { m.run_params.sed_porosity = 1.0; },
       "Error in xsec_update: the sediment porosity (SED_POROSITY 1) leaves no bed volume at node 1, link 1; it "
       "must be below 1.\n"},
      {"highest stage below the bed", [](model& m) { m.max_yp[1][1] = lowest - 1.0; },
       "In ex_section.c - 3\nprogram stopped for negative depth, node 1, link 1\n"},
      {"row without top width", [](model& m) { m.xtw[5][1] = 0.0; },
       "Error in xsec_update: row 5 of the cross-section table of node 1, link 1 has no top width; the bed change "
       "cannot be spread over the section.\n"},
      {"50 wet spans",
       [&](model& m) {
         pairs_of(m, comb);
         m.bel[1][1] = m.new_bel[1][1] = 0.0;
         m.max_yp[1][1] = 4.0;
       },
       "There is a serious problem with a channel cross-section in\n"
       "link 1.  The cross-section interpolation routine has found\n"
       "that this cross-section is very jagged, with over 50 'islands'\n"
       "for certain depths.  Calculating cross-section properties in\n"
       "this case is very dubious.  Check your cross section, smooth\n"
       "it if necessary and try again.\n"},
      // Only the bank point above the stage lies in the wet span: nothing
      // can move.
      {"no convergence", [&](model& m) { pairs_of(m, {{0.0, 100.0}, {1.0, 105.0}, {2.0, 106.0}}); },
       "In xsec_update- \nprogram stopped for difficulty in convergence, node 1, link 1\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    auto m = erodible(valley(), 2, static_cast<int>(comb.size()));
    change_bed(*m, 1, 2.0);
    change_bed(*m, 2, 2.0);
    c.spoil(*m);
    const double bed1 = m->new_bel[1][1];
    EXPECT_EQ(stdout_of([&] { xsec_update(*m); }), c.out + "\n");
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_EQ(m->new_bel[1][1], bed1);
    EXPECT_EQ(m->new_bel[2][1], lowest);
    EXPECT_EQ(m->ybp_lnn[1][2][6], lowest);
  }
}
