// The Richards soil columns on the groundwater table: re-laying a column on
// a moved water table (its nodes, moistures and heads, and the water the
// change gives to or takes from the aquifer) and the storage coefficient of
// the aquifer for a move of the table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "input/richards_columns.h"
#include "input/soil_tables.h"
#include "overland/groundwater_step.h"
#include "overland/gw_column.h"
#include "overland/soil_water.h"
#include "tests/overland/gw_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int cell = 2;

// Two cells of 10 m, ground 10 m, aquifer bottom 8 m, AQUIFER_DELTA_Z 0.1 m,
// one Brooks-Corey soil: layers of 10, 20 and 30 cm with node spacings of 2,
// 5 and 10 cm and saturated contents 0.45, 0.40 and 0.35 (residual 0.05,
// initial 0.3, pore index 0.5, bubbling head 20 cm). So nodes 1-5 are 2 cm
// (to 10 cm), 6-9 are 5 cm (to 30 cm), 10-12 are 10 cm (to 60 cm) and every
// node below is 10 cm. The columns are built by the soil-table reader and
// the column set-up, on the water table `table`.
std::unique_ptr<model> soil_columns(double table) {
  auto m = gw_grid(1, 2, 10.0, 10.0, 8.0, table, 36.0, 0.3);
  m->richards_on = 1;
  m->richards_c_option_mode = 1;
  m->aquifer_delta_z = 0.1;
  const std::size_t k = static_cast<std::size_t>(m->num_cells) + 1;
  m->soiltype.assign(k, 1);
  for (std::vector<int>* a : {&m->numcells, &m->numtot, &m->num1, &m->num2, &m->num3}) a->assign(k, 0);
  for (std::vector<double>* a : {&m->totaldz, &m->avgks}) a->assign(k, 0.0);

  auto layer = [](double thetas, double thickness, double spacing) {
    return "1 " + std::to_string(thetas) + " 0.05 0.3 0.1 0.2 " + std::to_string(thickness) + " 0.5 20 " +
           std::to_string(spacing) + "\n";
  };
  temp_dir dir;
  write_file(dir.file("soil.tbl"), "1\n0\n1\n" + layer(0.45, 10, 2) + layer(0.40, 20, 5) + layer(0.35, 30, 10));
  file_object f;
  EXPECT_TRUE(file_open(f, dir.file("soil.tbl"), "r"));
  richards_soil_columns columns;
  columns.kind = richards_brooks;
  columns.num_cells = m->num_cells;
  columns.soiltype = &m->soiltype;
  columns.elev = &m->elev;
  columns.bottom_elev = &m->bottom_elev;
  columns.aquifer_delta_z = m->aquifer_delta_z;
  columns.water_table_on = 1;
  columns.numcells = &m->numcells;
  columns.numtot = &m->numtot;
  const int nodes = read_richards_soil_table(f, columns, m->soil_type_params);
  EXPECT_GT(nodes, 0);
  m->richards_node_count = nodes;
  for (block_2d<double>* a : {&m->PHEAD, &m->KHEAD, &m->THETA, &m->WATCAP, &m->WATFLUX, &m->SOURCE, &m->DZ, &m->KS,
                              &m->THETAS, &m->THETAR, &m->THETAWP, &m->THETAFC, &m->LAM, &m->BP, &m->thehac,
                              &m->BChc})
    a->reset(m->num_cells, nodes);
  alloc_1d_double(m->PHEADOLD, nodes, "PHEADOLD");
  prepare_groundwater(*m);  // the re-layout's moisture copy
  init_layered_soil_water(*m);
  EXPECT_EQ(global_error.fatal, 0);
  return m;
}

int count(const model& m) { return m.numcells[cell]; }

double column_water(const model& m) {
  double w = 0.0;
  for (int j = 1; j <= count(m) - 1; ++j) w += m.THETA[cell][j] * m.DZ[cell][j];
  return w;
}

// What the groundwater step relies on after a re-layout that left the
// water table below the ground: the nodes reach exactly down to the table,
// the boundary node under them is saturated with half its thickness of
// head, every moisture lies between residual and saturation, unsaturated
// heads agree with their moistures, and the saturated nodes above the table
// are hydrostatic.
void expect_sound_column(model& m) {
  const int n = count(m);
  ASSERT_GE(n, 2);
  double depth = 0.0;
  for (int j = 1; j <= n - 1; ++j) depth += m.DZ[cell][j];
  EXPECT_NEAR(depth, (m.elev[cell] - m.elevgw[cell]) * 100.0, 1e-9);
  EXPECT_NEAR(m.PHEAD[cell][n], m.DZ[cell][n] / 2.0, 1e-12);
  EXPECT_EQ(m.THETA[cell][n], m.THETAS[cell][n]);
  EXPECT_EQ(m.yes_exfil[cell], 0);
  EXPECT_EQ(m.DZ[cell][0], m.DZ[cell][1]);
  int run_top = n;
  while (run_top - 1 >= 1 && m.THETA[cell][run_top - 1] == m.THETAS[cell][run_top - 1]) --run_top;
  for (int j = 1; j <= n - 1; ++j) {
    const double theta = m.THETA[cell][j];
    EXPECT_GE(theta, m.THETAR[cell][j]) << "node " << j;
    EXPECT_LE(theta, m.THETAS[cell][j]) << "node " << j;
    if (j >= run_top) continue;
    soil_theta_from_head(m.PHEAD, m.THETA, m.THETAS, m.THETAR, m.thehac, m.ALPHA, m.BETA, m.LAM, m.BP, m.BChc, cell,
                         j, 1);
    EXPECT_NEAR(m.THETA[cell][j], theta, 1e-9) << "node " << j;
    m.THETA[cell][j] = theta;
  }
  if (run_top <= n - 1) {
    double head = m.DZ[cell][n - 1] / 2.0;
    for (int j = run_top; j <= n - 2; ++j) head += m.DZ[cell][j];
    EXPECT_NEAR(m.PHEAD[cell][n - 1], head, 1e-9);
    for (int j = run_top; j <= n - 2; ++j)
      EXPECT_NEAR(m.PHEAD[cell][j] - m.PHEAD[cell][j + 1], -(m.DZ[cell][j] + m.DZ[cell][j + 1]) / 2.0, 1e-9);
  }
}

TEST(GwColumn, TheFixtureColumnEndsOnTheWaterTable) {
  auto m = soil_columns(9.5);
  EXPECT_EQ(count(*m), 12);  // nodes 1-11 down to 50 cm, node 12 below the table
  EXPECT_EQ(m->num3[cell], 12);
  EXPECT_DOUBLE_EQ(m->THETAS[cell][9], 0.40);
  EXPECT_DOUBLE_EQ(m->THETAS[cell][11], 0.35);
}

// Every case starts from the column on a table 50 cm deep, moves the table
// (after an optional change of the column) and re-lays the column: the
// water the column lost is what the aquifer was given.
struct relayout_case {
  const char* name;
  double table;
  int nodes;
  std::function<void(model&)> prepare;
  std::function<void(const model&, double exchange)> check;
};

TEST(GwColumn, ReLayoutKeepsTheColumnSoundAndConservesWater) {
  const std::vector<relayout_case> cases = {
      {"unmoved", 9.5, 12, nullptr,
       [](const model&, double exchange) { EXPECT_EQ(exchange, 0.0); }},
      // The water it books: ARiseOfTwoNodesBooksTheirWater.
      {"rise of two nodes", 9.7, 10, nullptr, [](const model& m, double) { EXPECT_DOUBLE_EQ(m.DZ[cell][9], 5.0); }},
      {"1e-5 of a node below a node boundary", 9.7 - 1e-6, 10, nullptr,
       [](const model& m, double) { EXPECT_NEAR(m.DZ[cell][9], 5.0 + 1e-4, 1e-9); }},
      {"1e-5 of a node below a boundary in the aquifer", 9.2 - 1e-6, 15, nullptr,
       [](const model& m, double) { EXPECT_NEAR(m.DZ[cell][14], 10.0 + 1e-4, 1e-9); }},
      {"fall inside the last node", 9.47, 12, nullptr,
       [](const model& m, double exchange) {
         // Node 11 stretches from 10 to 13 cm keeping its water.
         EXPECT_NEAR(m.DZ[cell][11], 13.0, 1e-9);
         EXPECT_NEAR(exchange, 0.0, 1e-12);
       }},
      {"fall past three nodes", 9.2, 15, nullptr,
       [](const model& m, double exchange) {
         // The old bottom node's water spread down to the new table would
         // leave the nodes far below 3/4 of saturation: they take the
         // hydrostatic heads over the table, the aquifer gives the water.
         for (int j = 11; j <= 14; ++j) EXPECT_NEAR(m.PHEAD[cell][j], -5.0 - 10.0 * (14 - j), 1e-9) << j;
         EXPECT_LT(exchange, 0.0);
       }},
      {"nodes wetter than saturation", 9.5, 12,
       [](model& m) {
         for (int j = 9; j <= 11; ++j) m.THETA[cell][j] = 0.5;
       },
       [](const model& m, double exchange) {
         // Excess (0.5 - 0.40) x 5 + (0.5 - 0.35) x 10 x 2 cm; heads from
         // the top of the saturated nodes.
         EXPECT_NEAR(exchange, 3.5, 1e-12);
         EXPECT_NEAR(m.PHEAD[cell][11], 20.0, 1e-12);
         EXPECT_NEAR(m.PHEAD[cell][10], 10.0, 1e-12);
         EXPECT_NEAR(m.PHEAD[cell][9], 2.5, 1e-12);
         EXPECT_LT(m.THETA[cell][8], m.THETAS[cell][8]);
       }},
  };
  for (const relayout_case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_overland_errors();
    auto m = soil_columns(9.5);
    if (c.prepare) c.prepare(*m);
    const double before = column_water(*m);
    m->elevgw[cell] = c.table;
    m->gw_unsat_exchange[cell] = 7.0;  // stale: the call overwrites it
    ASSERT_TRUE(gw_soil_column_relayout(*m, cell));
    EXPECT_EQ(count(*m), c.nodes);
    const double exchange = m->gw_unsat_exchange[cell];
    EXPECT_NEAR(before, column_water(*m) + exchange, 1e-12);
    expect_sound_column(*m);
    c.check(*m, exchange);
  }
}

TEST(GwColumn, ARiseOfTwoNodesBooksTheirWater) {
  auto m = soil_columns(9.5);
  std::vector<double> theta(13), head(13);
  for (int j = 0; j <= 12; ++j) {
    theta[j] = m->THETA[cell][j];
    head[j] = m->PHEAD[cell][j];
  }
  m->elevgw[cell] = 9.7;
  ASSERT_TRUE(gw_soil_column_relayout(*m, cell));
  EXPECT_NEAR(m->gw_unsat_exchange[cell], (theta[10] + theta[11]) * 10.0, 1e-12);
  EXPECT_GT(m->gw_unsat_exchange[cell], 0.0);
  // The nodes above keep their water and heads.
  for (int j = 1; j <= 9; ++j) {
    EXPECT_EQ(m->THETA[cell][j], theta[j]);
    EXPECT_EQ(m->PHEAD[cell][j], head[j]);
  }
}

TEST(GwColumn, ATableAtOrAboveTheGroundLeavesOneSaturatedNode) {
  // Exactly at the ground, above it, and inside the first 2 cm node.
  const struct {
    double table;
    double head;
  } cases[] = {{10.0, 1.0}, {10.25, 26.0}, {9.995, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    auto m = soil_columns(9.5);
    const double before = column_water(*m);
    m->elevgw[cell] = c.table;
    ASSERT_TRUE(gw_soil_column_relayout(*m, cell));
    EXPECT_EQ(count(*m), 1);
    EXPECT_DOUBLE_EQ(m->DZ[cell][1], 2.0);
    EXPECT_NEAR(m->PHEAD[cell][1], c.head, 1e-9);
    EXPECT_DOUBLE_EQ(m->THETA[cell][1], 0.45);
    EXPECT_EQ(m->yes_exfil[cell], 1);
    // The soil water above the table joins the aquifer.
    EXPECT_NEAR(m->gw_unsat_exchange[cell], before, 1e-12);

    // Falling again from there re-lays a full column and takes its water
    // from the aquifer.
    m->elevgw[cell] = 9.5;
    ASSERT_TRUE(gw_soil_column_relayout(*m, cell));
    EXPECT_EQ(count(*m), 12);
    EXPECT_NEAR(m->gw_unsat_exchange[cell], -column_water(*m), 1e-12);
    expect_sound_column(*m);
  }
}

TEST(GwColumn, HeldCellsAreLeftAlone) {
  for (int bound : {2, 5}) {
    auto m = soil_columns(9.5);
    m->gwbound[cell] = bound;
    m->elevgw[cell] = 9.7;
    m->gw_unsat_exchange[cell] = 3.0;
    ASSERT_TRUE(gw_soil_column_relayout(*m, cell));
    EXPECT_EQ(count(*m), 12);
    EXPECT_EQ(m->gw_unsat_exchange[cell], 0.0);
  }
}

TEST(GwColumn, AColumnLongerThanItsArraysStopsTheRun) {
  auto m = soil_columns(9.5);
  m->richards_node_count = 14;  // the table at 9.2 m needs 15 nodes
  const std::vector<double> dz(m->DZ[cell], m->DZ[cell] + m->DZ.cols() + 1);
  const std::vector<double> theta(m->THETA[cell], m->THETA[cell] + m->THETA.cols() + 1);
  const std::vector<double> head(m->PHEAD[cell], m->PHEAD[cell] + m->PHEAD.cols() + 1);
  m->elevgw[cell] = 9.2;
  m->yes_exfil[cell] = 1;
  clear_overland_errors();
  testing::internal::CaptureStdout();
  const bool ok = gw_soil_column_relayout(*m, cell);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("grid cell 2 (row 1, column 2)"), std::string::npos) << out;
  EXPECT_NE(out.find("14 nodes"), std::string::npos) << out;
  EXPECT_EQ(count(*m), 12);
  EXPECT_EQ(std::vector<double>(m->DZ[cell], m->DZ[cell] + m->DZ.cols() + 1), dz);
  EXPECT_EQ(std::vector<double>(m->THETA[cell], m->THETA[cell] + m->THETA.cols() + 1), theta);
  EXPECT_EQ(std::vector<double>(m->PHEAD[cell], m->PHEAD[cell] + m->PHEAD.cols() + 1), head);
  EXPECT_EQ(m->gw_unsat_exchange[cell], 0.0);
  EXPECT_EQ(m->yes_exfil[cell], 1);

  // A head that is not a number is refused the same way, without a nan in
  // the message.
  clear_overland_errors();
  m->elevgw[cell] = std::numeric_limits<double>::quiet_NaN();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(gw_soil_column_relayout(*m, cell));
  const std::string nan_out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(nan_out.find("nan"), std::string::npos) << nan_out;
  EXPECT_EQ(count(*m), 12);
  clear_overland_errors();
}

// The aquifer's water between two tables, per metre of move: what the
// groundwater solver stores for the move, and what the balance counts. The
// nodes the table crosses at their saturated contents, ponded water whole,
// the aquifer's porosity under the last node.
TEST(GwColumn, AquiferWaterFollowsTheNodesTheTableCrosses) {
  const struct {
    const char* name;
    double from;
    double to;
    double storage;
  } cases[] = {
      // Inside node 11 (10 cm of layer 3).
      {"rise inside a node", 9.5, 9.55, 0.35},
      // Nodes 11 and 10 of layer 3 and 5 cm of node 9 of layer 2.
      {"rise past a node", 9.5, 9.75, (0.35 * 20 + 0.40 * 5) / 25},
      // The whole column, then 10 cm of ponded water.
      {"rise past node 1", 9.5, 10.1, (0.45 * 10 + 0.40 * 20 + 0.35 * 20 + 10.0) / 60},
      // From 15 cm: nodes 7 to 9 of layer 2, then 5 cm of layer 3.
      {"fall into the next layer", 9.85, 9.65, (0.40 * 15 + 0.35 * 5) / 20},
      {"small fall", 9.72, 9.71, 0.40},
      {"from the ground", 10.0, 9.9, 0.45},
      {"ponded water", 10.2, 10.05, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = soil_columns(9.5);
    const double moved = aquifer_cell_water(*m, cell, c.to) - aquifer_cell_water(*m, cell, c.from);
    EXPECT_NEAR(moved / (c.to - c.from), c.storage, 1e-12);
  }
  // The whole aquifer: 60 cm of soil over 1.4 m of 10 cm nodes, the
  // deepest eleven of them at the saturated contents the column set-up
  // gives the nodes at the end of its arrays.
  auto m = soil_columns(9.5);
  const int nodes = m->richards_node_count;
  double expected = 0.45 * 0.1 + 0.40 * 0.2 + 0.35 * 0.3;
  double top = 9.4;
  for (int j = 13; j <= nodes && top > m->bottom_elev[cell] + 1e-12; ++j, top -= 0.1)
    expected += std::min(0.1, top - m->bottom_elev[cell]) * m->THETAS[cell][j];
  if (top > m->bottom_elev[cell]) expected += (top - m->bottom_elev[cell]) * m->gw_porosity[cell];
  EXPECT_NEAR(aquifer_cell_water(*m, cell, 10.0), expected, 1e-12);
}

}  // namespace
