// Seepage between the aquifer and the channel beds, the lake beds and the
// tile drains, on small networks built directly on a model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "channel/routing_state.h"
#include "core/errors.h"
#include "gw_fixture.h"
#include "overland/gw_exchange.h"
#include "run/model.h"

namespace {

// ---------------------------------------------------------------------------
// Channel beds

// One channel link of `nodes` nodes over a 1 x nodes strip of 10 m cells, node
// j fed by cell j with the whole cell (one grid-stream pair each). The nodes
// are the trapezoid of the exchange answers: bottom 2 m, side slope 1, bed at
// 10 m, 0.5 m deep, bed conductivity 0.36 m/h, bed 1 m thick. Ground 12 m,
// aquifer bottom 0, water table 11 m, every cell exchanging (gwbound 4).
std::unique_ptr<model> stream_strip(int nodes, int type = link_trapezoid) {
  auto m = gw_grid(1, nodes, 10.0, 12.0, 0.0, 11.0, 36.0, 0.3);
  m->gwbound.assign(m->gwbound.size(), 4);
  m->stream_loss_on = 1;
  m->num_links = 1;
  m->nx = {0, nodes};
  m->ltype = {0, type};
  for (block_2d<double>* a :
       {&m->qriv, &m->bel, &m->chan_depth, &m->Krb, &m->Mrb, &m->bottom, &m->sslope, &m->sslope2, &m->bankfull_dep})
    a->reset(nodes, 1);
  m->table_num.reset(nodes, 1);
  for (int j = 1; j <= nodes; ++j) {
    m->bel[j][1] = 10.0;
    m->chan_depth[j][1] = 0.5;
    m->Krb[j][1] = 0.36;
    m->Mrb[j][1] = 1.0;
    m->bottom[j][1] = 2.0;
    m->sslope[j][1] = 1.0;
    m->table_num[j][1] = 1;
  }
  m->num_stream_cells = nodes;
  m->gst_ncellsingrid.assign(static_cast<std::size_t>(nodes) + 1, 1);
  for (block_2d<int>* a : {&m->gst_link, &m->gst_node, &m->gst_gnum}) a->reset(nodes, 1);
  for (block_2d<double>* a : {&m->gst_pct, &m->gst_qriv}) a->reset(nodes, 1);
  for (int s = 1; s <= nodes; ++s) {
    m->gst_link[s][1] = 1;
    m->gst_node[s][1] = s;
    m->gst_gnum[s][1] = s;
    m->gst_pct[s][1] = 1.0;
  }
  // One break-point table: rows every 0.2 m with top widths 4, 6 and 7 m.
  m->num_xsec_tables = 1;
  m->numhts = {0, 3};
  m->ht_spc = {0.0, 0.2};
  m->xtw.reset(3, 1);
  m->xtw[1][1] = 4.0;
  m->xtw[2][1] = 6.0;
  m->xtw[3][1] = 7.0;
  return m;
}

struct bed_case {
  const char* what;
  int type;
  double head, aquifer_bottom, ground, depth;
  int water_table_on, gw_on, gwbound;
  double q;  // expected qriv, m2/s
  int result;
};

TEST(StreamAquiferExchange, OneNodeGivesTheKnownRates) {
  const int trap = link_trapezoid, comp = link_compound, bp = link_breakpoint;
  const bed_case cases[] = {
      // W = 2 + 2 (11 - 10) = 4 over 0.5 m of head above the surface.
      {"head above the surface", trap, 11.0, 0.0, 12.0, 0.5, 1, 1, 4, 2.0e-4, 1},
      {"head below the bed", trap, 9.0, 0.0, 12.0, 0.5, 1, 1, 4, -1.5e-4, 2},
      {"head between bed and surface", trap, 10.2, 0.0, 12.0, 0.5, 1, 0, 1, 3.0 * -0.3e-4, 2},
      {"head at the ground below the surface", trap, 10.2, 0.0, 10.2, 0.5, 1, 0, 1, 0.0, 0},
      {"dry node over a deep water table", trap, 5.0, 0.0, 12.0, 0.0, 1, 1, 4, 0.0, 0},
      {"5 mm of aquifer, head above the surface", trap, 11.0, 10.995, 12.0, 0.5, 1, 1, 4, 0.0, 0},
      {"5 mm of aquifer, head below the bed", trap, 9.0, 8.995, 12.0, 0.5, 1, 1, 4, -1.5e-4, 2},
      {"cell not exchanging with streams", trap, 11.0, 0.0, 12.0, 0.5, 1, 1, 1, 0.0, 0},
      {"no water table: the bed loses", trap, 11.0, 0.0, 12.0, 0.5, 0, 0, 1, -1.5e-4, 2},
      {"no water table, dry", trap, 11.0, 0.0, 12.0, 0.0, 0, 0, 1, 0.0, 0},
      // Bankfull 0.4 m, side slope 3 above: W = 2 + 2 * 0.4 + 2 * 0.6 * 3 = 6.4.
      {"compound above bankfull", comp, 11.0, 0.0, 12.0, 0.5, 1, 1, 4, 6.4 * 0.5e-4, 1},
      // Half a row step: W = 4 * 0.5^(5/3).
      {"break-point, half a step", bp, 9.0, 0.0, 12.0, 0.1, 1, 1, 4, -4.0 * std::pow(0.5, 5.0 / 3.0) * 1e-5, 2},
      {"break-point, between rows", bp, 9.0, 0.0, 12.0, 0.3, 1, 1, 4, -5.0 * 0.3e-4, 2},
      // y = 1 m, above the top row at 0.6 m: W = 7 + (1 - 0.6) / 0.2 * (7 - 6) = 9.
      {"break-point, above the table", bp, 11.0, 0.0, 12.0, 0.5, 1, 1, 4, 9.0 * 0.5e-4, 1},
  };
  for (const bed_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = stream_strip(1, c.type);
    m->elevgw[1] = c.head;
    m->bottom_elev[1] = c.aquifer_bottom;
    m->elev[1] = c.ground;
    m->chan_depth[1][1] = c.depth;
    m->water_table_on = c.water_table_on;
    m->gw_on = c.gw_on;
    m->gwbound[1] = c.gwbound;
    m->bankfull_dep[1][1] = 0.4;
    m->sslope2[1][1] = 3.0;
    m->qriv[1][1] = 7.0;  // last call's values are cleared
    m->gst_qriv[1][1] = 7.0;
    EXPECT_EQ(stream_aquifer_exchange(*m), c.result);
    EXPECT_NEAR(m->qriv[1][1], c.q, 1e-12);
    EXPECT_NEAR(m->gst_qriv[1][1], c.q, 1e-12);
  }
}

TEST(StreamAquiferExchange, PairsAddTheirSharesAndOneGainMakesResultOne) {
  // Node 1 takes half from each of two cells: one gains, one loses; node 2
  // loses to a cell whose head is below the bed.
  auto m = stream_strip(2);
  m->num_stream_cells = 3;
  m->gst_ncellsingrid = {0, 2, 1, 0};
  m->gst_link.reset(3, 2);
  m->gst_node.reset(3, 2);
  m->gst_gnum.reset(3, 2);
  m->gst_pct.reset(3, 2);
  m->gst_qriv.reset(3, 2);
  const int pairs[][4] = {{1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 2, 2}};  // stream cell, pair, node, cell
  for (const auto& p : pairs) {
    m->gst_link[p[0]][p[1]] = 1;
    m->gst_node[p[0]][p[1]] = p[2];
    m->gst_gnum[p[0]][p[1]] = p[3];
    m->gst_pct[p[0]][p[1]] = p[0] == 1 ? 0.5 : 1.0;
  }
  m->elevgw[1] = 11.0;
  m->elevgw[2] = 9.0;
  EXPECT_EQ(stream_aquifer_exchange(*m), 1);
  EXPECT_NEAR(m->gst_qriv[1][1], 1.0e-4, 1e-12);
  EXPECT_NEAR(m->gst_qriv[1][2], -0.75e-4, 1e-12);
  EXPECT_NEAR(m->qriv[1][1], 0.25e-4, 1e-12);
  EXPECT_NEAR(m->qriv[2][1], -1.5e-4, 1e-12);
  EXPECT_NEAR(m->gst_qriv[2][1], -1.5e-4, 1e-12);
}

TEST(StreamAquiferExchange, LakesStructuresCapturedLinksAndDroppedNodesDoNotExchange) {
  struct {
    const char* what;
    int type;
    int nodes_left;
  } cases[] = {
      {"lake link", link_lake, 1},
      {"structure link", link_structure, 1},
      {"link a lake has taken", link_trapezoid | link_captured, 1},
      {"node a lake has taken", link_trapezoid, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = stream_strip(1, c.type);
    m->lakes_on = 1;
    m->nx[1] = c.nodes_left;
    m->elevgw[1] = 9.0;
    m->qriv[1][1] = 7.0;
    EXPECT_EQ(stream_aquifer_exchange(*m), 0);
    EXPECT_EQ(m->qriv[1][1], 0.0);
    EXPECT_EQ(m->gst_qriv[1][1], 0.0);
  }
}

TEST(StreamAquiferExchange, NonFiniteRatesAreSetToZeroWithAWarning) {
  struct {
    const char* what;
    double krb, mrb;
  } cases[] = {{"conductivity not a number", std::nan(""), 1.0}, {"bed without thickness", 0.36, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = stream_strip(1);
    m->elevgw[1] = 9.0;
    m->Krb[1][1] = c.krb;
    m->Mrb[1][1] = c.mrb;
    testing::internal::CaptureStdout();
    EXPECT_EQ(stream_aquifer_exchange(*m), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "qriv in node 1 link 1 is not a number\nqriv set to zero in this node \ncheck your input \n");
    EXPECT_EQ(m->qriv[1][1], 0.0);
    EXPECT_EQ(m->gst_qriv[1][1], 0.0);
  }
}

TEST(StreamAquiferExchange, TableBeyondTheLastStopsWith4000) {
  clear_overland_errors();
  auto m = stream_strip(1, link_breakpoint);
  m->table_num[1][1] = 2;
  m->elevgw[1] = 9.0;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(stream_aquifer_exchange(*m), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in section: Request for table beyond max. table number.\n");
  EXPECT_EQ(global_error.fatal, 1);
  clear_overland_errors();
}

TEST(StreamAquiferExchange, PairOffTheNetworkStopsWith4000) {
  clear_overland_errors();
  auto m = stream_strip(1);
  m->gst_node[1][1] = 2;  // the link has one node
  testing::internal::CaptureStdout();
  EXPECT_EQ(stream_aquifer_exchange(*m), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("pair 1 of stream cell 1 (link 1, node 2, cell 1)"),
            std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  clear_overland_errors();
}

// ---------------------------------------------------------------------------
// Lake beds

// A 1 x 2 strip of 10 m cells, cell 1 in lake 1 at 7 m over ground at 5 m,
// bed 1 m thick (100 cm), conductivity 1e-5 m/s; aquifer bottom 0; cell 2
// outside the lake. Rates are m2/s: 2 m of lake over the bed loses
// 2 * 1e-5 / 1 * 10 = 2e-4.
std::unique_ptr<model> lake_strip() {
  auto m = gw_grid(1, 2, 10.0, 5.0, 0.0, 8.0, 36.0, 0.3);
  one_channel_lake(*m, {0, 1, 0}, 7.0, 200.0);
  m->lake_gw_on = 1;
  m->Mlake = {0.0, 100.0};
  m->calc_loss = {0, 1};
  m->hyd_cond.assign(3, 1e-5);
  return m;
}

TEST(StreamAquiferExchange, LakeBedsSeepByTheirBranches) {
  struct {
    const char* what;
    int water_table_on, gw_on, gwbound;
    double head, aquifer_bottom, level;
    double rate;
  } cases[] = {
      {"no water table: the lake loses", 0, 0, 1, 8.0, 0.0, 7.0, -2.0e-4},
      {"no water table, lake below the ground", 0, 0, 1, 8.0, 0.0, 4.0, 0.0},
      {"water table above the ground gives", 1, 0, 1, 8.0, 0.0, 7.0, 1.0e-4},
      {"lake cell of the aquifer (gwbound 7) gives", 1, 1, 7, 8.0, 0.0, 7.0, 1.0e-4},
      {"lake cell not exchanging (gwbound 1)", 1, 1, 1, 8.0, 0.0, 7.0, 0.0},
      {"water table below the ground: the lake loses", 1, 1, 7, 4.0, 0.0, 7.0, -2.0e-4},
      {"head within 1 cm of the bottom: the lake loses", 1, 1, 7, 6.0, 5.995, 7.0, -2.0e-4},
      {"bottom above the lake: nothing", 1, 1, 7, 4.0, 7.5, 7.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = lake_strip();
    m->water_table_on = c.water_table_on;
    m->gw_on = c.gw_on;
    m->gwbound[1] = c.gwbound;
    m->elevgw[1] = c.head;
    m->bottom_elev[1] = c.aquifer_bottom;
    m->lake_elev[1] = c.level;
    m->lake_gw_rate.assign(3, 9.0);  // last call's rates are cleared
    EXPECT_EQ(stream_aquifer_exchange(*m), 0);
    EXPECT_NEAR(m->lake_gw_rate[1], c.rate, 1e-15);
    EXPECT_EQ(m->lake_gw_rate[2], 0.0);
  }
}

// A water table given as a map and not simulated (WATER_TABLE without
// GW_SIMULATION or the Richards columns) has no aquifer bottom and no bottom
// array: the channel bed exchanges with it as with a deep aquifer, its
// head 5 mm above sea level as well, and the lake bed likewise. (The run
// used to stop at start-up, the pair taken for one off the network.)
TEST(StreamAquiferExchange, FixedWaterTableWithoutAnAquiferBottom) {
  struct {
    const char* what;
    double shift;  // every elevation moved by this, m
    double head, depth;
    double q;
    int result;
  } cases[] = {
      {"head above the surface gives", 0.0, 11.0, 0.5, 2.0e-4, 1},
      {"head below the bed takes", 0.0, 9.0, 0.5, -1.5e-4, 2},
      {"near sea level, head above the surface gives", -10.995, 11.0, 0.5, 2.0e-4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_overland_errors();
    auto m = stream_strip(1);
    m->gw_on = 0;
    m->richards_on = 0;
    m->water_table_on = 1;
    m->bottom_elev.clear();
    m->elevgw[1] = c.head + c.shift;
    m->elev[1] = 12.0 + c.shift;
    m->bel[1][1] = 10.0 + c.shift;
    m->chan_depth[1][1] = c.depth;
    EXPECT_EQ(stream_aquifer_exchange(*m), c.result);
    EXPECT_EQ(global_error.code, 0);
    EXPECT_NEAR(m->qriv[1][1], c.q, 1e-12);
  }
  auto lake = lake_strip();
  lake->water_table_on = 1;
  lake->gw_on = 0;
  lake->bottom_elev.clear();
  lake->elevgw[1] = 8.0;
  lake->lake_elev[1] = 7.0;
  EXPECT_EQ(stream_aquifer_exchange(*lake), 0);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_NEAR(lake->lake_gw_rate[1], 1.0e-4, 1e-15);  // the table above the ground gives
  lake->elevgw[1] = 4.0;
  EXPECT_EQ(stream_aquifer_exchange(*lake), 0);
  EXPECT_NEAR(lake->lake_gw_rate[1], -2.0e-4, 1e-15);  // below it the lake loses
}

TEST(StreamAquiferExchange, LakeWithoutBedThicknessDoesNotSeep) {
  auto m = lake_strip();
  m->water_table_on = 0;
  m->Mlake = {0.0, 0.0};
  m->calc_loss = {0, 0};
  EXPECT_EQ(stream_aquifer_exchange(*m), 0);
  EXPECT_EQ(m->lake_gw_rate[1], 0.0);
}

// ---------------------------------------------------------------------------
// Tile drains

// Superlink 1 of two input pipes, refined into three computational elements
// (nodes 1..4; input node 2 is computational node 3, its pipe element 3). The
// tile drain of input node 2 lies under cell 1 of a 1 x 1 grid (ground 10 m):
// nodes 1 m under the ground, empty, so the drain level is 9 m; conductivity
// 3.6 cm/h, spacing 20 m, diameter 0.1 m, pipe 20 m. Aquifer bottom 8 m
// (d = 1 m), water table 9.5 m (m = 0.5 m). Elements 1 and 2 carry other
// parameters, which must not be used.
std::unique_ptr<model> drain_cell() {
  auto m = gw_grid(1, 1, 10.0, 10.0, 8.0, 9.5, 36.0, 0.3);
  m->superlink_c_opt_on = 1;
  m->superlink_drainmod_on = 1;
  m->num_superlinks = 1;
  m->nnodes = {0, 2};
  m->superlink_cnodes = {0, 3};
  for (block_2d<double>* a : {&m->slink_node_depth, &m->slink_node_Zinv, &m->node_ground_elev, &m->superlink_tile_flow,
                              &m->superlink_pipe_conductivity, &m->drain_spacing, &m->diameter, &m->pipe_length})
    a->reset(4, 1);
  for (int k = 1; k <= 4; ++k) {
    m->node_ground_elev[k][1] = 10.0;
    m->slink_node_Zinv[k][1] = 9.0;
  }
  for (int e = 1; e <= 3; ++e) {
    m->superlink_pipe_conductivity[e][1] = e == 3 ? 3.6 : 99.0;
    m->drain_spacing[e][1] = e == 3 ? 20.0 : 5.0;
    m->diameter[e][1] = e == 3 ? 0.1 : 0.5;
    m->pipe_length[e][1] = e == 3 ? 20.0 : 3.0;
  }
  m->otc_node.reset(3, 1);
  m->otc_pipe.reset(3, 1);
  const int computational_node[] = {0, 1, 3, 4};
  const int first_element[] = {0, 1, 3};
  for (int k = 1; k <= 3; ++k) m->otc_node[k][1] = computational_node[k];
  for (int k = 1; k <= 2; ++k) m->otc_pipe[k][1] = first_element[k];
  // One grid-pipe entry: input node 2 of superlink 1 under cell 1, all of it.
  m->num_gpi_cells = 1;
  m->gpi_ncellsingrid = {0, 1};
  for (block_2d<int>* a : {&m->gpi_link, &m->gpi_node, &m->gpi_gnum}) a->reset(1, 1);
  m->gpi_pct.reset(1, 1);
  m->gpi_link[1][1] = 1;
  m->gpi_node[1][1] = 2;
  m->gpi_gnum[1][1] = 1;
  m->gpi_pct[1][1] = 1.0;
  m->Q_tile_grid.assign(2, 0.0);
  return m;
}

TEST(TileDrainExchange, HooghoudtEquivalentDepthOnBothSidesOfThreeTenths) {
  EXPECT_NEAR(hooghoudt_equivalent_depth(1.0, 20.0, 0.05), 0.82842, 5e-6);
  EXPECT_NEAR(hooghoudt_equivalent_depth(6.0, 20.0, 0.05), 1.62141, 5e-6);  // d / L exactly 0.3
}

TEST(TileDrainExchange, DrainBelowTheWaterTableTakesTheKnownInflow) {
  struct {
    const char* what;
    int drainmod;
    double aquifer_bottom;
    double q;  // m3/s
  } cases[] = {
      {"Hooghoudt, d = 1 m", 1, 8.0, 6.7725e-7},
      {"Hooghoudt, d = 6 m", 1, 3.0, 1.17525e-6},
      {"Kirkham, d = 1 m", 0, 8.0, 3.68424e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = drain_cell();
    m->superlink_drainmod_on = c.drainmod;
    m->bottom_elev[1] = c.aquifer_bottom;
    m->Q_tile_grid[1] = 1.0;  // the accumulators add
    EXPECT_EQ(tile_drain_exchange(*m), 1);
    EXPECT_NEAR(m->Q_tile_grid[1] - 1.0, c.q, c.q * 1e-5);
    EXPECT_NEAR(m->superlink_tile_flow[3][1], c.q, c.q * 1e-5);
    for (int k : {1, 2, 4}) EXPECT_EQ(m->superlink_tile_flow[k][1], 0.0);
  }
}

TEST(TileDrainExchange, WithoutRefinementTheInputNodeAndItsPipeAreUsed) {
  auto m = drain_cell();
  m->superlink_c_opt_on = 0;
  m->nnodes = {0, 3};
  m->gpi_node[1][1] = 3;  // computational node 3, element 3
  EXPECT_EQ(tile_drain_exchange(*m), 1);
  EXPECT_NEAR(m->superlink_tile_flow[3][1], 6.7725e-7, 1e-11);
}

TEST(TileDrainExchange, DrainsAboveTheirWaterTableChangeNothing) {
  auto m = drain_cell();
  m->elevgw[1] = 8.9;
  m->Q_tile_grid[1] = 1.0;
  m->superlink_tile_flow[3][1] = 2.0;
  EXPECT_EQ(tile_drain_exchange(*m), 0);
  EXPECT_EQ(m->Q_tile_grid[1], 1.0);
  EXPECT_EQ(m->superlink_tile_flow[3][1], 2.0);
}

TEST(TileDrainExchange, BadGeometryAndNaNAreFatal) {
  struct {
    const char* what;
    double aquifer_bottom;
    int code;
    const char* message;
  } cases[] = {
      {"drain below the aquifer bottom", 9.5, 131,
       "\n Node elevation must be above bottom of groundwater media: Link 1 Node 2 Comp Node 3"},
      // A drain on the aquifer bottom (d = 0) makes Hooghoudt's depth 0 / NaN.
      {"drain on the aquifer bottom", 9.0, 133, "\n NaN error in groundwater tile exchange: Link 1 Node 2 Comp Node 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_overland_errors();
    auto m = drain_cell();
    m->bottom_elev[1] = c.aquifer_bottom;
    m->elevgw[1] = 9.6;
    testing::internal::CaptureStdout();
    EXPECT_EQ(tile_drain_exchange(*m), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(global_error.code, c.code);
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_EQ(m->Q_tile_grid[1], 0.0);
  }
  clear_overland_errors();
}

TEST(TileDrainExchange, EntryWithoutAPipeBelowStopsWith4000) {
  clear_overland_errors();
  auto m = drain_cell();
  m->gpi_node[1][1] = 3;  // the last input node of the superlink
  testing::internal::CaptureStdout();
  EXPECT_EQ(tile_drain_exchange(*m), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("entry 1 of pipe cell 1"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(m->Q_tile_grid[1], 0.0);
  clear_overland_errors();
}

}  // namespace
