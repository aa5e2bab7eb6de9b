// Cross sections: trapezoid, compound trapezoid and break-point nodes from
// stage and from area, and the property tables of surveyed sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "channel/ex_section.h"
#include "core/errors.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"

namespace {

using points = std::vector<std::pair<double, double>>;  // (station, elevation)

// Goes into the links as its inverse and into the expected conveyances through manning_k, so both
// sides of a comparison use the same roughness.
constexpr double manning = 0.03;
constexpr double bed = 10.0;
// Marker written into arrays before a call. A value still exactly equal to -7.0 afterwards shows
// that the call did not write it, so no expected result may be -7.0.
constexpr double untouched = -7.0;

// A network of `links` links of `nodes` nodes, every node array allocated,
// beds at `bed`, Manning n 0.03, all links trapezoids until told otherwise.
std::unique_ptr<model> network(int links, int nodes) {
  auto m = std::make_unique<model>();
  m->num_links = links;
  m->max_nodes = nodes;
  // The arrays are indexed [node][link] from 1, and reset takes the highest index, not a count.
  // With 3 nodes the rows run 0 .. 4, so one spare row lies past the last node.
  for (block_2d<double>* a : {&m->bottom, &m->sslope, &m->sslope2, &m->bankfull_dep, &m->bel, &m->yp, &m->chan_depth,
                              &m->area, &m->conv, &m->dconv, &m->topw})
    a->reset(nodes + 1, links + 1);
  m->table_num.reset(nodes + 1, links + 1);
  // Entries 0 .. links + 1: slot 0 stays unused and one spare slot follows the last link.
  const std::size_t n = static_cast<std::size_t>(links) + 2;
  m->nx.assign(n, nodes);
  m->ltype.assign(n, link_trapezoid);
  m->ldex.assign(n, 0);
  m->inv_mannings_n.assign(n, 1.0 / manning);
  m->bplink.assign(n, 0);
  for (int i = 1; i <= links; ++i) {
    m->ldex[static_cast<std::size_t>(i)] = i;
    for (int j = 1; j <= nodes; ++j) m->bel[j][i] = bed;
  }
  return m;
}

// Side slopes are horizontal per vertical: b 2 and z 1.5 give a top width of 2 + 2 * 1.5 = 5 at 1
// m depth. z2 and bankfull matter to compound links only, so plain trapezoids leave them at zero.
void trapezoid(model& m, int link, int node, double b, double z, double z2 = 0.0, double bankfull = 0.0) {
  m.bottom[node][link] = b;
  m.sslope[node][link] = z;
  m.sslope2[node][link] = z2;
  m.bankfull_dep[node][link] = bankfull;
}

// Room for `tables` property tables of `rows` rows.
void table_room(model& m, int tables, int rows) {
  // Tables are indexed [row][table], both from 1, with no spare row or table here. A section that
  // needs more rows than this must be given more room by the caller.
  for (block_2d<double>* a : {&m.xarea, &m.xtw, &m.xk, &m.xp, &m.xi1, &m.xdkda}) a->reset(rows, tables);
  m.numpairs.assign(static_cast<std::size_t>(tables) + 1, 0);
  m.numhts.assign(static_cast<std::size_t>(tables) + 1, 0);
  m.ht_spc.assign(static_cast<std::size_t>(tables) + 1, 0.0);
  m.num_xsec_tables = tables;
}

// What the channel reader hands over for one break-point link.
bp_link_sections sections_of(int link, int nx1, int type, const std::vector<points>& given,
                             const std::vector<int>& nodes, const std::vector<int>& num_interp) {
  // nodes and num_interp need one entry per section, and nodes must not be empty because its front
  // and back become the node range that carries sections.
  bp_link_sections k;
  k.link = link;
  k.nx1 = nx1;
  k.link_type = type;
  k.sections = static_cast<int>(given.size());
  k.first_node = nodes.front();
  k.last_node = nodes.back();
  // The per-section lists count from 1, so each starts with a dummy entry and section s lands at
  // index s through push_back.
  k.section_node.assign(1, 0);
  k.section_npairs.assign(1, 0);
  k.section_num_interp.assign(1, 0);
  std::size_t most = 0;
  for (const points& p : given) most = std::max(most, p.size());
  // Both arrays are as deep as the longest section. A shorter section leaves its last rows
  // unfilled, and section_npairs tells where its pairs end.
  k.stations.reset(static_cast<int>(most), k.sections);
  k.elevations.reset(static_cast<int>(most), k.sections);
  for (int s = 1; s <= k.sections; ++s) {
    const points& p = given[static_cast<std::size_t>(s - 1)];
    k.section_node.push_back(nodes[static_cast<std::size_t>(s - 1)]);
    k.section_npairs.push_back(static_cast<int>(p.size()));
    k.section_num_interp.push_back(num_interp[static_cast<std::size_t>(s - 1)]);
    for (std::size_t i = 0; i < p.size(); ++i) {
      k.stations[static_cast<int>(i) + 1][s] = p[i].first;
      k.elevations[static_cast<int>(i) + 1][s] = p[i].second;
    }
  }
  k.mannings_n = manning;
  return k;
}

// One break-point link of three nodes sharing the table of one section.
std::unique_ptr<model> surveyed(const points& p, int rows, int room = 10, bool mesh = false) {
  // The single section sits at node 1, so nodes 2 and 3 have no section of their own and take
  // table 1 as well. Room for three tables is made although one gets filled.
  auto m = network(1, 3);
  m->ltype[1] = link_breakpoint;
  // Has to be set before the sections are read. The test that checks the moment column xi1 and the
  // derivative column xdkda passes mesh = true.
  m->chan_mesh_on = mesh ? 1 : 0;
  table_room(*m, 3, std::max(rows, room));
  int filled = 0;
  read_bp_xsecs(*m, sections_of(1, 3, link_breakpoint, {p}, {1}, {rows}), filled);
  return m;
}

// Depth 1.5 .. 10 m in the middle and 10 m banks at 0 and 10: a V.
const points v_section{{0.0, 10.0}, {5.0, 0.0}, {10.0, 10.0}};

// A comb of `teeth` valleys 1 m wide between 10 m peaks.
points comb(int teeth) {
  // Gives 2 * teeth + 1 points, so 50 teeth need 101 pairs. At a level below 10 m each valley is a
  // wet span of its own, which makes the number of teeth the number of spans.
  points p{{0.0, 10.0}};
  for (int i = 1; i <= teeth; ++i) {
    p.emplace_back(2.0 * i - 1.0, 0.0);
    p.emplace_back(2.0 * i, 10.0);
  }
  return p;
}

// Manning conveyance in metric units, K = A * (A / P)^(2/3) / n. For A = 3.5 and P = 5.605551 this
// is 3.5 * 0.7305 / 0.03, about 85.23.
double manning_k(double area, double perimeter) { return area * std::pow(area / perimeter, 2.0 / 3.0) / manning; }

// The error record and the pause flag are globals shared by all tests in the process. Clearing the
// record on both sides keeps an expected fatal error from reaching the next test.
class CrossSections : public testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override {
    global_error = error_record{};
    pause_flag = 0;
  }
};

// Stage to properties at node 1 of link 1.
struct staged {
  // conv is the conveyance K and dconv its derivative with respect to stage, which is why it can
  // be held against a central difference over depth.
  double area, topw, conv, dconv;
};
// Sets the stage of node 1 only, but ex_section works through all nodes of all links. The model
// must therefore have one node, or nx cut to 1, so that no node without a stage is computed.
staged at_depth(model& m, double d) {
  m.yp[1][1] = bed + d;
  ex_section(m, 2);
  return {m.area[1][1], m.topw[1][1], m.conv[1][1], m.dconv[1][1]};
}

// Leaves the model at depth d - h, so results for d must be copied out beforehand. At a kink the
// two samples lie on different slopes and the quotient matches neither.
double central_difference(model& m, double d) {
  const double h = 1e-5;
  const double up = at_depth(m, d + h).conv;
  const double down = at_depth(m, d - h).conv;
  return (up - down) / (2.0 * h);
}

TEST_F(CrossSections, TrapezoidFromStageHasKnownAnswers) {
  struct stage_case {
    double b, z, depth, area, topw, perimeter, conv, dconv;
  };
  const double rect = 6.0 / 7.0;
  // First row by hand: top width 2 + 2 * 1.5 * 1 = 5, area (2 + 5) / 2 = 3.5, perimeter 2 + 2 *
  // sqrt(3.25) = 5.605551. The rectangle has area 4 * 1.5 = 6 and perimeter 4 + 2 * 1.5 = 7, hence
  // the ratio 6 / 7.
  const stage_case cases[] = {
      {2.0, 1.5, 1.0, 3.5, 5.0, 5.605551, 85.22754, 166.3765},
      {4.0, 0.0, 1.5, 6.0, 4.0, 7.0, 6.0 * std::pow(rect, 2.0 / 3.0) / manning, 0.0},  // a rectangle
  };
  for (const stage_case& c : cases) {
    SCOPED_TRACE(c.z);
    auto m = network(1, 1);
    trapezoid(*m, 1, 1, c.b, c.z);
    const staged s = at_depth(*m, c.depth);
    EXPECT_NEAR(s.area, c.area, 1e-12);
    EXPECT_NEAR(s.topw, c.topw, 1e-12);
    EXPECT_NEAR(s.conv, c.conv, 1e-5);
    // The perimeter is not an output of ex_section, so it is recovered by solving Manning for P: A
    // / (n * K) equals (P / A)^(2/3), and the power 1.5 followed by the factor A gives P.
    EXPECT_NEAR(s.area * std::pow(s.area / manning / s.conv, 1.5), c.perimeter, 1e-6);  // P from K
    // A zero in the dconv column means that no literal is given for the case. The central
    // difference below still checks the derivative.
    if (c.dconv > 0.0) {
      EXPECT_NEAR(s.dconv, c.dconv, 1e-4);
    }
    EXPECT_NEAR(s.dconv, central_difference(*m, c.depth), 1e-6 * s.dconv);
  }
}

TEST_F(CrossSections, TrapezoidFromAreaInvertsTheStage) {
  struct area_case {
    double b, z, area, depth, area_after, conv;
  };
  // For sloped banks the depth is the positive root of z * y^2 + b * y = A: (sqrt(4 + 4 * 1.5 *
  // 3.5) - 2) / 3 = (5 - 2) / 3 = 1. With z = 0 that formula would divide by zero, so the
  // rectangle needs its own branch.
  const area_case cases[] = {
      {2.0, 1.5, 3.5, 1.0, 3.5, 85.22754},
      {4.0, 0.0, 6.0, 1.5, 6.0, 6.0 * std::pow(6.0 / 7.0, 2.0 / 3.0) / manning},  // a rectangle: A / b
      {2.0, 1.5, -0.00005, 0.0, 0.0, 0.0},                                         // rounding: dry
      {2.0, 1.5, 0.0, 0.0, 0.0, 0.0},
  };
  auto m = network(1, 4);
  int j = 0;
  for (const area_case& c : cases) {
    ++j;
    trapezoid(*m, 1, j, c.b, c.z);
    m->area[j][1] = c.area;
  }
  ex_section(*m, 1);
  EXPECT_EQ(global_error.fatal, 0);
  j = 0;
  for (const area_case& c : cases) {
    ++j;
    SCOPED_TRACE(j);
    EXPECT_NEAR(m->chan_depth[j][1], c.depth, 1e-12);
    EXPECT_EQ(m->yp[j][1], bed + m->chan_depth[j][1]);
    // Compared exactly: the slightly negative area of the third case must be replaced by 0.0 in
    // the array, not just read as zero.
    EXPECT_EQ(m->area[j][1], c.area_after);
    EXPECT_NEAR(m->conv[j][1], c.conv, 1e-5);
  }
}

TEST_F(CrossSections, CompoundTrapezoidWidensAboveBankfull) {
  // b 2, z 1.5 up to the bankfull depth 1 m, then side slope 4.
  struct compound_case {
    double depth, area, perimeter;
    bool smooth;  // not at the bankfull kink
  };
  const double wall = std::sqrt(3.25);
  // At 1.5 m the part up to bankfull holds 3.5 with a top width of 5. The 0.5 m above adds 5 * 0.5
  // + 4 * 0.25 = 3.5, so the area is 7, and two banks of 0.5 * sqrt(17) each add sqrt(17) to the
  // perimeter.
  const compound_case cases[] = {
      {0.5, 1.375, 2.0 + wall, true},
      {1.0, 3.5, 2.0 + 2.0 * wall, false},
      {1.5, 7.0, 2.0 + 2.0 * wall + std::sqrt(17.0), true},
      {3.0, 29.5, 2.0 + 2.0 * wall + 4.0 * std::sqrt(17.0), true},
  };
  for (const compound_case& c : cases) {
    SCOPED_TRACE(c.depth);
    auto m = network(1, 1);
    m->ltype[1] = link_compound;
    trapezoid(*m, 1, 1, 2.0, 1.5, 4.0, 1.0);
    const staged s = at_depth(*m, c.depth);
    EXPECT_NEAR(s.area, c.area, 1e-12);
    EXPECT_NEAR(s.conv, manning_k(c.area, c.perimeter), 1e-5 * s.conv);
    // At bankfull the side slope jumps from 1.5 to 4, so the central difference straddles two
    // slopes and cannot serve as a reference there.
    if (c.smooth) {
      EXPECT_NEAR(s.dconv, central_difference(*m, c.depth), 1e-5 * s.dconv);
    }
    // Feeds the known area back for the inverse. For area 7 the part above bankfull solves 4 * h^2
    // + 5 * h = 3.5, so h = (sqrt(25 + 56) - 5) / 8 = 0.5 and the depth is 1.5 again.
    m->area[1][1] = c.area;
    ex_section(*m, 1);
    EXPECT_NEAR(m->chan_depth[1][1], c.depth, 1e-12);
    EXPECT_NEAR(m->conv[1][1], s.conv, 1e-5 * s.conv);
  }
}

// The nodes of a link in order: the first node that cannot be computed
// prints its lines and ends the call; the nodes after it keep their values.
TEST_F(CrossSections, FirstFailingNodeStopsTheCall) {
  struct stop_case {
    const char* name;
    int type, mode, table;
    double value;  // area (mode 1) or depth (mode 2) of nodes 2 and 3
    const char* out;
    const char* err;
  };
  // A trapezoid area of -0.0002 is already fatal, while -0.00005 passes as dry in the area test
  // above. Table links have no such margin: -1e-9 stops them.
  const stop_case cases[] = {
      {"trapezoid area", link_trapezoid, 1, 1, -0.0002,
       "In ex_section.c - 1\nprogram stopped for negative area, node 2, link 1\n", ""},
      {"trapezoid depth", link_trapezoid, 2, 1, -0.1,
       "In ex_section.c - 1\nprogram stopped for negative depth, node 2, link 1\n", ""},
      {"table area", link_breakpoint, 1, 1, -1e-9,
       "In ex_section.c - 4\nprogram stopped for negative area, node 2, link 1\n", ""},
      {"table depth", link_breakpoint, 2, 1, -0.1,
       "In ex_section.c - 3\nprogram stopped for negative depth, node 2, link 1\n", ""},
      {"table beyond", link_breakpoint, 1, 2, 1.0, "",
       "Error in section: Request for table beyond max. table number.\n"},
      {"table zero", link_breakpoint, 2, 0, 1.0, "",
       "Error in section: Request for table beyond max. table number.\n"},
      {"compound area", link_compound, 1, 1, -1.0, "In ex_section.c - 5\nstopped for negative area, node 2, link 1\n",
       ""},
      {"compound depth", link_compound, 2, 1, -0.1,
       "In ex_section.c - 4\nprogram stopped for negative depth, node 2, link 1\n", ""},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fatal flag stays set after a stop, so each case needs a fresh record; otherwise the
    // check at its end could pass on the error of the case before.
    global_error = error_record{};
    auto m = network(2, 3);
    m->ltype[1] = c.type;
    table_room(*m, 1, 10);
    int filled = 0;
    // Table 1 is built in every case, also for the trapezoid and compound types, so that one setup
    // serves all link types and node 1 of a table link has something to look up.
    read_bp_xsecs(*m, sections_of(1, 3, link_breakpoint, {v_section}, {1}, {10}), filled);
    for (int j = 1; j <= 3; ++j) {
      trapezoid(*m, 1, j, 2.0, 1.5, 4.0, 1.0);
      trapezoid(*m, 2, j, 2.0, 1.5);
      // Node 1 is always computable. For nodes 2 and 3 the case picks the table: with one table
      // allocated, 2 lies above the valid range and 0 below it, and both must be refused.
      m->table_num[j][1] = j == 1 ? 1 : c.table;
      const double v = j == 1 ? 1.0 : c.value;
      if (c.mode == 1) m->area[j][1] = v;
      else m->yp[j][1] = bed + v;
      m->area[j][2] = c.mode == 1 ? -1.0 : untouched;  // link 2 would fail too
      m->yp[j][2] = c.mode == 2 ? bed - 1.0 : untouched;
      m->conv[j][1] = m->conv[j][2] = untouched;
    }
    testing::internal::CaptureStderr();
    const std::string out = stdout_of([&] { ex_section(*m, c.mode); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    // The line break comes on stdout even in the cases whose message goes to stderr, where c.out
    // is empty.
    EXPECT_EQ(out, std::string(c.out) + "\n");  // the reporter's line break
    EXPECT_EQ(global_error.fatal, 1);
    // Three states together prove the stop: node 1 was computed before the failure, node 3 was not
    // reached, and link 2 was not started.
    EXPECT_NE(m->conv[1][1], untouched);
    EXPECT_EQ(m->conv[3][1], untouched);
    EXPECT_EQ(m->conv[1][2], untouched);
  }
}

TEST_F(CrossSections, CompoundSquareRootStopNamesLinkFirst) {
  auto m = network(1, 2);
  m->ltype[1] = link_compound;
  trapezoid(*m, 1, 1, 2.0, 1.0, 1.0, 1.0);
  // At bankfull the top width is 4 and the area 3, so an area of 10 leaves 7 for the part above.
  // With slope -1 that needs -h^2 + 4 * h = 7, whose discriminant 16 - 28 is negative. Node 1 with
  // area 1 stays below bankfull and passes.
  trapezoid(*m, 1, 2, 2.0, 1.0, -1.0, 1.0);  // banks that close in above bankfull
  m->area[1][1] = 1.0;
  m->area[2][1] = 10.0;
  const std::string out = stdout_of([&] { ex_section(*m, 1); });
  EXPECT_EQ(out, "in ex_section.c - 3, negative square root at:\nlink 1 node 2.  Program stopped.\n\n");
  EXPECT_EQ(global_error.fatal, 1);
}

TEST_F(CrossSections, SurveyedVSectionTable) {
  auto m = surveyed(v_section, 10, 10, true);
  for (int j = 1; j <= 3; ++j) EXPECT_EQ(m->table_num[j][1], 1);
  EXPECT_EQ(m->numhts[1], 10);
  EXPECT_EQ(m->numpairs[1], 3);
  // Row spacing is the height range over the row count, (10 - 0) / 10. Row r is then depth r,
  // where this V has top width r and area r^2 / 2, so row 5 holds 5 and 12.5.
  EXPECT_EQ(m->ht_spc[1], 1.0);
  EXPECT_NEAR(m->xarea[5][1], 12.5, 1e-12);
  EXPECT_NEAR(m->xtw[5][1], 5.0, 1e-12);
  EXPECT_NEAR(m->xp[5][1], 11.180340, 1e-6);
  EXPECT_NEAR(m->xk[5][1], manning_k(12.5, 2.0 * std::sqrt(31.25)), 1e-9);
  // The first moment about the surface sums the rows below; dK/dA is a
  // central difference of the rows.
  EXPECT_NEAR(m->xi1[1][1], 0.5, 1e-12);
  // Each lower row adds its top width times its distance to the surface times the 1 m spacing:
  // width 1 at distance 2 and width 2 at distance 1 give 4. The exact integral would be 4.5, so
  // the expected value is the sum over rows.
  EXPECT_NEAR(m->xi1[3][1], 1.0 * 2.0 + 2.0 * 1.0, 1e-12);
  const auto slope = [&](int a, int b) { return (m->xk[b][1] - m->xk[a][1]) / (m->xarea[b][1] - m->xarea[a][1]); };
  EXPECT_NEAR(m->xdkda[5][1], (slope(4, 5) + slope(5, 6)) / 2.0, 1e-12);
  // The top row has no row above it, so only the difference to the row below is left.
  EXPECT_NEAR(m->xdkda[10][1], slope(9, 10), 1e-12);
}

// Stage to area and back through the table: below the first row by the
// 5/3 power, between rows linearly, above the top row by extrapolation,
// which sets the flag for the rest of the run.
TEST_F(CrossSections, TableLookupsInvertEachOther) {
  struct lookup_case {
    double depth, area;
    int flag;
  };
  // The order of the cases matters: the flag is set at 11 m and must still be 1 at 5.5 m, inside
  // the table. Values: 50 + (50 - 40.5) = 59.5 above the top row, and (12.5 + 18) / 2 = 15.25
  // between rows 5 and 6, not the 15.125 of the true V.
  const lookup_case cases[] = {
      {0.5, 0.5 * std::pow(0.5, 5.0 / 3.0), 0}, {1.0, 0.5, 0}, {11.0, 59.5, 1}, {5.5, 15.25, 1}, {10.0, 50.0, 1},
  };
  auto m = surveyed(v_section, 10);
  // at_depth gives a stage to node 1 only, so the other two nodes must be taken out of the loop.
  m->nx[1] = 1;
  for (const lookup_case& c : cases) {
    SCOPED_TRACE(c.depth);
    const staged s = at_depth(*m, c.depth);
    EXPECT_NEAR(s.area, c.area, 1e-12);
    EXPECT_EQ(m->xsec_range_exceeded, c.flag);
    // Overwrites depth and stage so that the values checked below can only come from the lookup by
    // area.
    m->chan_depth[1][1] = untouched;
    m->yp[1][1] = untouched;
    ex_section(*m, 1);
    EXPECT_NEAR(m->chan_depth[1][1], c.depth, 1e-12);
    EXPECT_NEAR(m->yp[1][1], bed + c.depth, 1e-12);
    EXPECT_NEAR(m->conv[1][1], s.conv, 1e-9 * s.conv);
  }
  EXPECT_NEAR(at_depth(*m, 0.5).area, 0.1574901, 1e-7);
  EXPECT_NEAR(at_depth(*m, 0.5).topw, std::pow(0.5, 5.0 / 3.0), 1e-12);
  // Between rows K is linear in depth, so its derivative is the step from row 5 to row 6 over the
  // 1 m spacing.
  EXPECT_NEAR(at_depth(*m, 5.5).dconv, m->xk[6][1] - m->xk[5][1], 1e-12);
}

// The rows of a surveyed section: wet spans under each level, their top
// width, area and wetted perimeter.
TEST_F(CrossSections, TableRowsFollowTheGround) {
  struct row_case {
    const char* name;
    points p;
    int rows, row;
    double area, topw, perimeter;
    const char* out;
  };
  // Bank lengths of the wedge case at level 7. The first bank reaches the level at station 4/7, 2
  // m above its foot, giving l1. The valley around station 5 is 7 m deep and reaches 1.75 m to the
  // left and 35/12 m to the right, giving the two parts of l2.
  const double l1 = std::sqrt(4.0 + 16.0 / 49.0);
  const double l2 = std::sqrt(49.0 + 1.75 * 1.75) + std::sqrt(49.0 + (35.0 / 12.0) * (35.0 / 12.0));
  // The rows span the whole height up to the highest point, not to the lower bank. The low left
  // bank at level 7 thus has the pieces (0, 7) to (5, 0) with area 17.5 and (5, 0) to (8.5, 7)
  // with area 12.25. In the plateau case the flat piece from 4 to 6 adds neither width nor
  // perimeter.
  const row_case cases[] = {
      {"V", v_section, 10, 5, 12.5, 5.0, 2.0 * std::sqrt(31.25), ""},
      {"rectangle", {{0, 10}, {0, 0}, {4, 0}, {4, 10}}, 10, 3, 12.0, 4.0, 10.0, ""},
      // Above the left bank the span keeps the first station; its first
      // piece runs from (0, 7) to the second point.
      {"low left bank", {{0, 5}, {5, 0}, {10, 10}}, 10, 7, 17.5 + 12.25, 8.5,
       std::sqrt(74.0) + std::sqrt(61.25), ""},
      // A span that closes at the second point is the wedge over the first.
      {"wedge", {{0, 5}, {2, 12}, {5, 0}, {10, 12}}, 12, 7, 4.0 / 7.0 + 6.125 + 245.0 / 24.0,
       4.0 / 7.0 + 35.0 / 12.0 + 1.75, l1 + l2, ""},
      // A span opening on a plateau at the level starts at the plateau's
      // second point.
      {"plateau", {{0, 10}, {2, 3}, {4, 5}, {6, 5}, {8, 0}, {10, 10}}, 10, 5, 4.0 / 7.0 + 2.0 + 5.0 + 2.5,
       (4.0 - 10.0 / 7.0) + 3.0, std::sqrt(4.0 + 16.0 / 49.0) + std::sqrt(8.0) + 0.0 + std::sqrt(29.0) +
       std::sqrt(26.0),
       "Error in your channel (1). Each Z values must be different from it's neighbor\n"},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    std::unique_ptr<model> m;
    const std::string out = stdout_of([&] { m = surveyed(c.p, c.rows, 12); });
    EXPECT_EQ(out, c.out);
    // The message about equal neighbouring elevations is a warning only: the table is still built
    // and must hold correct rows.
    EXPECT_EQ(global_error.fatal, 0);
    EXPECT_NEAR(m->xarea[c.row][1], c.area, 1e-12);
    EXPECT_NEAR(m->xtw[c.row][1], c.topw, 1e-12);
    EXPECT_NEAR(m->xp[c.row][1], c.perimeter, 1e-12);
  }
}

// An empty file stands in for the keyboard, so the read that waits for a key meets end of file at
// once instead of blocking the run.
TEST_F(CrossSections, PlateauWaitsForAKeyWithPause) {
  const std::filesystem::path empty = std::filesystem::path(testing::TempDir()) / "no_keys.txt";
  { std::ofstream(empty) << ""; }
  // Keeps a copy of the real standard input, because freopen closes it. The copy is put back on
  // descriptor 0 afterwards.
  const int saved = ::dup(0);
  ASSERT_NE(std::freopen(empty.string().c_str(), "r", stdin), nullptr);
  pause_flag = 1;
  testing::internal::CaptureStderr();
  std::unique_ptr<model> m;
  stdout_of([&] { m = surveyed({{0, 10}, {2, 3}, {4, 5}, {6, 5}, {8, 0}, {10, 10}}, 10); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Program terminated.  Hit any key to continue.\n");
  ::dup2(saved, 0);
  ::close(saved);
  // The end-of-file mark belongs to the stream, not to the descriptor, so it would outlive the
  // dup2 and make later reads from stdin fail.
  std::clearerr(stdin);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_GT(m->xarea[10][1], 0.0);  // the build went on to the top row
}

TEST_F(CrossSections, UnequalSectionsWarnAndUseTheirCommonPart) {
  struct warn_case {
    int pairs1, pairs2, rows1, rows2;
    std::string out;
  };
  const std::string pairs_line =
      "\n\nWARNING!!!! When using two break-point cross-sections the number of pairs \n"
      "            must be equal, which they are not for link 1.\n\n";
  const std::string rows_line =
      "\nUsing the greater of the two number of interpolation points \nfor both cross-section in link 1.\n";
  const std::string first = pairs_line + "  ---> Disregarding the last 2 pairs of the first cross-section. <---\n\n";
  const std::string second = pairs_line + "  ---> Disregarding the last 3 pairs of the second cross-section. <---\n\n";
  // The first case differs in pairs and in rows and prints both notices; the second differs in
  // pairs only. Which section is cut depends on which one is longer.
  const warn_case cases[] = {
      {12, 10, 10, 20, first + rows_line},
      {10, 13, 10, 10, second},
  };
  // The first 10 points run from elevation 9 down to 1 and back up to 9. Further points climb
  // higher, to 13 with 12 pairs, so a section that kept its surplus pairs would show a larger row
  // spacing.
  const auto valley = [](int n) {
    points p;
    for (int i = 0; i < n; ++i) p.emplace_back(i, 2.0 * std::fabs(i - 4.5));
    return p;
  };
  for (const warn_case& c : cases) {
    auto m = network(1, 2);
    m->ltype[1] = link_breakpoint;
    table_room(*m, 2, 20);
    int filled = 0;
    const std::string out = stdout_of([&] {
      read_bp_xsecs(*m, sections_of(1, 2, link_breakpoint, {valley(c.pairs1), valley(c.pairs2)}, {1, 2},
                                    {c.rows1, c.rows2}),
                    filled);
    });
    // No extra line break is expected here, unlike after a fatal error, since these are warnings
    // and the read goes on.
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(global_error.fatal, 0);
    EXPECT_EQ(filled, 2);
    for (int t = 1; t <= 2; ++t) {
      EXPECT_EQ(m->numpairs[t], 10);
      EXPECT_EQ(m->numhts[t], std::max(c.rows1, c.rows2));
      EXPECT_NEAR(m->ht_spc[t], 8.0 / m->numhts[t], 1e-15);  // elevations 1 .. 9
    }
  }
}

TEST_F(CrossSections, BadSectionsStopWithTheirMessage) {
  struct bad_case {
    const char* name;
    int type;
    points p;
    int rows;
    std::string out;  // "" for an accepted section
  };
  const std::string jagged =
      "There is a serious problem with a channel cross-section in\n"
      "link 1.  The cross-section interpolation routine has found\n"
      "that this cross-section is very jagged, with over 50 'islands'\n"
      "for certain depths.  Calculating cross-section properties in\n"
      "this case is very dubious.  Check your cross section, smooth\n"
      "it if necessary and try again.\n";
  const auto rows_error = [](int rows) {
    return "\n\nError: The number of interpolation points [" + std::to_string(rows) +
           "] for table 1 in link 1 is invalid. (Range is 1-30000.) \n";
  };
  const auto spacing_error = [](const char* spacing, int rows) {
    return std::string("\n\nError: The interpolation distance [") + spacing +
           "] produced by the number of interpolation points [" + std::to_string(rows) +
           "]\nfor table 1 in link 1 is invalid. (Range is 0.0001 to 1.0)\n";
  };
  const int erodible = link_breakpoint | link_erodible;
  // The spacing limits are probed from both sides: 0.9 / 10000 = 0.00009 is too fine, 1 / 10000 =
  // 0.0001 is just accepted, and 10 / 5 = 2 is too coarse. The span limit lies between 49,
  // accepted, and 50, refused.
  const bad_case cases[] = {
      {"no rows", link_breakpoint, v_section, 0, rows_error(0)},
      {"too many rows", link_breakpoint, v_section, 30001, rows_error(30001)},
      {"spacing too fine", link_breakpoint, {{0, 0.9}, {1, 0}, {2, 0.9}}, 10000, spacing_error("0.00009", 10000)},
      {"finest spacing", link_breakpoint, {{0, 1}, {1, 0}, {2, 1}}, 10000, ""},
      {"spacing too coarse", link_breakpoint, v_section, 5, spacing_error("2.00000", 5)},
      {"49 spans", link_breakpoint, comb(49), 10, ""},
      {"50 spans", link_breakpoint, comb(50), 10, "\n\n" + jagged},
      {"50 spans, erodible", erodible, comb(50), 10, jagged},
      {"erodible, no rows", erodible, v_section, 30001, rows_error(30001)},
      {"erodible, one pair", erodible, {{0, 1}}, 10,
       "\n\nError: Break-point cross-section 1 in link 1 has 1 pairs; an erodible link needs at least 2.\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    auto m = network(1, 2);
    m->ltype[1] = c.type;
    m->bplink[1] = (c.type & link_erodible) != 0 ? 1 : 0;
    // 101 pairs is the size of the largest section used here, comb(50).
    m->xbp_lnn.reset(1, 2, 101);
    m->ybp_lnn.reset(1, 2, 101);
    // 10000 rows suit the largest accepted case. The cases with 30001 rows get less room than they
    // ask for, so they must be refused before a row is written.
    table_room(*m, 2, std::min(c.rows, 10000));
    int filled = 0;
    const std::string out =
        stdout_of([&] { read_bp_xsecs(*m, sections_of(1, 2, c.type, {c.p}, {1}, {c.rows}), filled); });
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(global_error.fatal, 0);
    } else {
      EXPECT_EQ(out, c.out + "\n");  // the reporter's line break
      EXPECT_EQ(global_error.fatal, 1);
    }
  }
}

// Each mode writes only its own results, and lake and structure links keep
// every value.
TEST_F(CrossSections, ModesWriteOnlyTheirResults) {
  auto m = network(4, 3);
  // Six entries, as network allocates for four links, with the unused slot 0 and the spare one at
  // the end.
  m->ltype = {0, link_trapezoid, link_breakpoint, link_lake, link_structure, 0};
  table_room(*m, 1, 10);
  int filled = 0;
  read_bp_xsecs(*m, sections_of(2, 3, link_breakpoint, {v_section}, {1}, {10}), filled);
  // The marker goes in after the tables are built and covers the spare row and column too, so
  // whatever differs later was written by ex_section.
  for (block_2d<double>* a : {&m->chan_depth, &m->area, &m->conv, &m->dconv, &m->topw}) zero_2d_double(*a, 4, 5, untouched);
  zero_2d_double(m->yp, 4, 5, untouched);
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) {
      trapezoid(*m, i, j, 2.0, 1.5);
      m->yp[j][i] = bed + 0.5 * j;
    }
  }
  // True if no node from from_link up to link 4 has changed. Starting at 3 looks at the lake and
  // the structure link alone, starting at 1 at the whole network.
  const auto kept = [&](const block_2d<double>& a, int from_link) {
    for (int i = from_link; i <= 4; ++i)
      for (int j = 1; j <= 3; ++j)
        if (a[j][i] != untouched) return false;
    return true;
  };
  ex_section(*m, 2);
  EXPECT_TRUE(kept(m->chan_depth, 1));
  EXPECT_FALSE(kept(m->area, 1));
  for (const block_2d<double>* a : {&m->area, &m->conv, &m->dconv, &m->topw, &m->yp}) EXPECT_TRUE(kept(*a, 3));

  // The stage call has just filled these two arrays, so the marker must be restored before the
  // area call can be shown to leave them alone.
  zero_2d_double(m->topw, 4, 5, untouched);
  zero_2d_double(m->dconv, 4, 5, untouched);
  ex_section(*m, 1);
  EXPECT_TRUE(kept(m->topw, 1));
  EXPECT_TRUE(kept(m->dconv, 1));
  EXPECT_FALSE(kept(m->chan_depth, 1));
  for (const block_2d<double>* a : {&m->area, &m->conv, &m->chan_depth, &m->yp}) EXPECT_TRUE(kept(*a, 3));
  // The areas left by the stage call are the input of the area call. Node 2 was set to 0.5 * 2 = 1
  // m, and that depth must come back for the trapezoid and for the table link.
  EXPECT_NEAR(m->chan_depth[2][1], 1.0, 1e-12);
  EXPECT_NEAR(m->chan_depth[2][2], 1.0, 1e-12);
}

// Rectangles 4 m wide and 5 m deep at node 1 and 8 m wide and 10 m deep at
// node 4: the nodes between get rectangles of the widths and row spacings
// in between (above 5 m the narrow one extrapolates its rows).
TEST_F(CrossSections, NodesBetweenTwoSectionsAreInterpolated) {
  auto m = network(1, 5);
  m->ltype[1] = link_breakpoint;
  m->chan_mesh_on = 1;
  table_room(*m, 8, 10);
  // Three tables count as taken, so the new ones must be numbered 4 to 7 and the counter must end
  // at 7.
  int filled = 3;
  const points narrow{{0, 5}, {0, 0}, {4, 0}, {4, 5}};
  const points wide{{0, 10}, {0, 0}, {8, 0}, {8, 10}};
  read_bp_xsecs(*m, sections_of(1, 5, link_breakpoint, {narrow, wide}, {1, 4}, {10, 10}), filled);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(filled, 7);
  // Indexed by node, with slot 0 unused. Node 5 lies past the last section and shares table 7 with
  // node 4.
  const int tables[] = {0, 4, 5, 6, 7, 7};
  for (int j = 1; j <= 5; ++j) EXPECT_EQ(m->table_num[j][1], tables[j]);
  struct node_case {
    int node;
    double width, spacing;
  };
  // Nodes 2 and 3 lie one and two thirds of the way from node 1 to node 4: width 4 + 4 / 3 = 16/3
  // and spacing 0.5 + 0.5 / 3 = 2/3 at node 2.
  for (const node_case c : {node_case{1, 4.0, 0.5}, {2, 16.0 / 3.0, 2.0 / 3.0}, {3, 20.0 / 3.0, 5.0 / 6.0},
                            {4, 8.0, 1.0}}) {
    SCOPED_TRACE(c.node);
    const int t = m->table_num[c.node][1];
    EXPECT_NEAR(m->ht_spc[t], c.spacing, 1e-12);
    // Below its first row a table is read as growing from zero, exact for
    // the area only; row 1 of node 2 lies below the first row of node 4.
    EXPECT_NEAR(m->xarea[1][t], c.width * c.spacing, 1e-12);
    for (int r : {2, 5, 10}) {
      const double h = r * c.spacing;
      EXPECT_NEAR(m->xarea[r][t], c.width * h, 1e-12);
      EXPECT_NEAR(m->xtw[r][t], c.width, 1e-12);
      EXPECT_NEAR(m->xp[r][t], c.width + 2.0 * h, 1e-12);
    }
  }
}

// An erodible link keeps a pair list per node, resampled to equally spaced
// stations and interpolated between the sections, and a table per node.
TEST_F(CrossSections, ErodibleLinkGetsPairListsAndTables) {
  auto m = network(1, 3);
  const int type = link_breakpoint | link_erodible;
  m->ltype[1] = type;
  m->bplink[1] = 1;
  // Indexed by erodible link, node and pair; the first index is the value in bplink, not the link
  // number.
  m->xbp_lnn.reset(1, 3, 4);
  m->ybp_lnn.reset(1, 3, 4);
  table_room(*m, 4, 10);
  int filled = 1;
  const points bend{{0, 10}, {2, 4}, {5, 0}, {10, 10}};
  const points flat{{0, 10}, {10, 0}, {20, 0}, {30, 10}};
  read_bp_xsecs(*m, sections_of(1, 3, type, {bend, flat}, {1, 3}, {10, 10}), filled);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(filled, 4);
  // The first section is 10 m wide with 4 pairs, so its resampled stations lie 10/3 apart.
  const double third = 10.0 / 3.0;
  const double x[4][5] = {{}, {0, 0, third, 2 * third, 10}, {0, 0, (third + 10) / 2, (2 * third + 20) / 2, 20},
                          {0, 0, 10, 20, 30}};
  // At station 10/3 the first section gives 4 - 4 * (4/3) / 3, about 2.22, and at 20/3 it gives
  // 3.33. Node 2 is halfway between the sections and takes the mean of both lists, pair by pair.
  const double y[4][5] = {{}, {0, 10, 4 - 4 * (third - 2) / 3, (2 * third - 5) * 2, 10},
                          {0, 10, (4 - 4 * (third - 2) / 3) / 2, (2 * third - 5), 10}, {0, 10, 0, 0, 10}};
  for (int j = 1; j <= 3; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(m->table_num[j][1], 1 + j);
    EXPECT_EQ(m->numpairs[1 + j], 4);
    EXPECT_EQ(m->numhts[1 + j], 10);
    for (int p = 1; p <= 4; ++p) {
      EXPECT_NEAR(m->xbp_lnn[1][j][p], x[j][p], 1e-12);
      EXPECT_NEAR(m->ybp_lnn[1][j][p], y[j][p], 1e-12);
    }
  }
  // The surveyed low point at station 5 falls between the new stations, so the height range starts
  // at the resampled 2.22 and the spacing is about 0.78 instead of 1.
  EXPECT_NEAR(m->ht_spc[2], (10.0 - y[1][2]) / 10.0, 1e-12);
  // Node 3: a 10 m bed with 1:1 banks, 1 m rows.
  EXPECT_EQ(m->ht_spc[4], 1.0);
  EXPECT_NEAR(m->xarea[5][4], 75.0, 1e-12);
  EXPECT_NEAR(m->xtw[5][4], 20.0, 1e-12);
  EXPECT_NEAR(m->xp[5][4], 10.0 + 2.0 * std::sqrt(50.0), 1e-12);

  // A bed change rebuilds one node's table from its list.
  m->ybp_lnn[1][3][2] = m->ybp_lnn[1][3][3] = -1.0;
  xsec_table(*m, 1, 3);
  EXPECT_NEAR(m->ht_spc[4], 1.1, 1e-12);
  EXPECT_NEAR(m->xtw[10][4], 30.0, 1e-12);
}

// A link or table beyond the arrays is refused, never read or written.
TEST_F(CrossSections, LinksBeyondTheArraysAreRefused) {
  const std::string tables_message = "Error: the break-point cross-sections of link 1 do not fit the channel arrays.\n";
  struct misfit_case {
    const char* name;
    std::function<void(model&)> call;
    std::string out;
  };
  const misfit_case cases[] = {
      {"node beyond the node arrays",
       [](model& m) {
         m.nx[1] = 5;  // rows 0 .. 4
         ex_section(m, 2);
       },
       "Error in ex_section: the channel arrays do not cover the links and nodes of the network.\n"},
      {"tables beyond the table arrays",
       [](model& m) {
         // All three tables are already taken, so the one new table would be number 4, just past
         // the arrays.
         int filled = 3;
         read_bp_xsecs(m, sections_of(1, 3, link_breakpoint, {v_section}, {1}, {10}), filled);
       },
       tables_message},
      {"rebuilt table of a link that does not erode", [](model& m) { xsec_table(m, 1, 1); }, tables_message},
  };
  for (const misfit_case& c : cases) {
    SCOPED_TRACE(c.name);
    global_error = error_record{};
    auto m = network(1, 3);
    trapezoid(*m, 1, 1, 2.0, 1.5);
    table_room(*m, 3, 10);
    const std::string out = stdout_of([&] { c.call(*m); });
    EXPECT_EQ(out, c.out + "\n");
    EXPECT_EQ(global_error.fatal, 1);
  }
}

}  // namespace
