#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/errors.h"
#include "quality/chan_fine_sediment.h"
#include "tests/channel/channel_fixture.h"

namespace {

constexpr double dt = 10.0;

// Sediment of two fine classes and one sand class on a network made by
// `network`: every node holds 20 m3 of water (area 2 m2, dx 10 m) and passes
// `q` m3 downstream in a step.
void fine_sediment_on(model& m, double q) {
  m.chan_sed_on = 1;
  m.sed.num_fine_classes = 2;
  m.sed.num_sand_classes = 1;
  m.sed.num_sed_classes = 3;
  m.sed_params = std::make_unique<ov_sediment_record>();
  ov_sediment_record& s = *m.sed_params;
  s.sed_class = {0, 1, 2, 3};
  s.sed_density = {0.0, 2.65e6, 2.65e6, 2.65e6};
  s.spec_grav = {0.0, 2.65, 2.65, 2.65};
  s.fall_velocity = {0.0, 1e-4, 1e-5, 1e-2};
  const int C = 3;
  for (block_3d<double>* a : {&m.ch_wash_vol, &m.qlat_sed, &m.qlat_tot_sed}) a->reset(m.nodes_dim, m.links_dim, C);
  const int positions = m.nodes_dim * m.links_dim + 1;
  for (block_2d<double>* a : {&m.SS_node_conc_vol, &m.chan_sed_conc}) a->reset(positions, C);
  m.qsmax.reset(positions, C + 1);
  m.qp_vol_sed.reset(m.nodes_dim, m.links_dim);
  for (int l = 1; l <= m.num_links; ++l)
    for (int k = 1; k <= m.nx[l]; ++k) {
      m.area[k][l] = 2.0;
      m.qp_vol_sed[k][l] = q;
    }
}

// Lakes of `volume` m3 and `area` m2 over `cells` cells each (lake k owns
// cells k, k + lakes, ...), with the overland record's volume table.
void lakes_on(model& m, int lakes, int cells, double volume, double area) {
  m.lakes_on = 1;
  m.num_lakes = lakes;
  m.num_cells = cells;
  m.lake_volume.assign(static_cast<std::size_t>(lakes) + 2, volume);
  m.lake_area.assign(static_cast<std::size_t>(lakes) + 2, area);
  m.lake_mask.assign(static_cast<std::size_t>(cells) + 1, 0);
  for (int c = 1; c <= cells; ++c) m.lake_mask[static_cast<std::size_t>(c)] = (c - 1) % lakes + 1;
  m.sed_params->vol_sed.reset(std::max(cells, 1), 3, 4);
}

double channel_volume(const model& m, int f) {
  double v = 0.0;
  for (int l = 1; l <= m.num_links; ++l)
    for (int k = 1; k <= m.nx[l]; ++k) v += m.ch_wash_vol[k][l][f];
  return v;
}

double lowest_node_volume(const model& m) {
  double low = 0.0;
  for (int l = 1; l <= m.num_links; ++l)
    for (int k = 1; k <= m.nx[l]; ++k)
      for (int f = 0; f <= 2; ++f) low = std::min(low, m.ch_wash_vol[k][l][f]);
  return low;
}

double deposited(const model& m, int f) {
  double v = 0.0;
  for (int c = 1; c <= m.num_cells; ++c) v += m.sed_params->vol_sed[c][f][3];
  return v;
}

// Links 1 and 2 join in link 3, which feeds lake link 4; the lake gives link
// 5, whose water passes structure link 6 into the outlet link 7. A slug of
// both fine classes enters links 1 and 2 and runs for 100 steps: what the
// channels, the lake and its cells hold and what left through the outlet
// add up to the slug, and no node volume goes negative.
TEST(FineSediment, SlugThroughJunctionLakeAndStructureKeepsItsVolume) {
  auto m = network(7, 4, 10.0, 0.001, {3, 3, 4, 5, 6, 7, 0}, {100, 100, 99, 98, 97, 96, 95});
  m->ltype[4] = link_lake;
  m->lake2link[4] = 1;
  m->nx[4] = 1;
  m->ltype[6] = link_structure;
  m->nx[6] = 2;
  fine_sediment_on(*m, 5.0);
  lakes_on(*m, 1, 2, 1000.0, 500.0);
  alloc_chan_fine_sediment(*m);
  m->qlat_sed[2][1][1] = 3.0;
  m->qlat_sed[1][2][2] = 2.0;
  m->qlat_sed[3][2][1] = 1.0;

  double out[3] = {};
  double into_lake = 0.0;
  double through_structure = 0.0;
  for (int step = 0; step < 100; ++step) {
    route_chan_fine_sediment(*m, dt);
    ASSERT_FALSE(global_error.fatal);
    if (step == 0) std::fill(m->qlat_sed.data(), m->qlat_sed.data() + m->qlat_sed.size(), 0.0);
    for (int f = 1; f <= 2; ++f) out[f] += m->fine_outflow[static_cast<std::size_t>(f)] * dt;
    into_lake += m->SS_vol_chan_to_lake[1][0];
    m->SS_vol_chan_to_lake[1][0] = 0.0;
    through_structure += m->qsmax[2 + 6 * m->nodes_dim][0] * dt;
    EXPECT_GE(lowest_node_volume(*m), 0.0);
  }
  const double slug[3] = {0.0, 4.0, 2.0};
  for (int f = 1; f <= 2; ++f) {
    SCOPED_TRACE(f);
    const double held = channel_volume(*m, f) + m->SS_vol_lake[1][f] + deposited(*m, f) + out[f];
    EXPECT_NEAR(held, slug[f], 1e-12 * slug[f]);
    EXPECT_GT(out[f], 0.0);
    EXPECT_GT(deposited(*m, f), 0.0);
  }
  EXPECT_GT(into_lake, 5.0);
  EXPECT_GT(through_structure, 0.0);
  // The slot totals follow their classes.
  EXPECT_NEAR(m->SS_vol_lake[1][0], m->SS_vol_lake[1][1] + m->SS_vol_lake[1][2], 1e-12);
  EXPECT_NEAR(channel_volume(*m, 0), channel_volume(*m, 1) + channel_volume(*m, 2), 1e-12);
}

// A lake the step left without water keeps no load: the water leaving it,
// through the link below or a structure, takes all it holds, and the
// load is kept (at a concentration of 0 it would stay stranded).
TEST(FineSediment, EmptiedLakeGivesItsLoadToTheWaterLeavingIt) {
  for (const bool through_structure : {false, true}) {
    SCOPED_TRACE(through_structure ? "structure below the lake" : "channel below the lake");
    auto m = network(3, 4, 10.0, 0.001, {2, 3, 0}, {100, 99, 98});
    m->ltype[1] = link_lake;
    m->lake2link[1] = 1;
    m->nx[1] = 1;
    if (through_structure) {
      m->ltype[2] = link_structure;
      m->nx[2] = 2;
    }
    fine_sediment_on(*m, 5.0);
    lakes_on(*m, 1, 2, 0.0, 500.0);
    alloc_chan_fine_sediment(*m);
    m->SS_vol_lake[1][1] = 3.0;
    m->SS_vol_lake[1][2] = 1.0;
    m->SS_vol_lake[1][0] = 4.0;
    route_chan_fine_sediment(*m, dt);
    ASSERT_FALSE(global_error.fatal);
    for (int f = 1; f <= 2; ++f) {
      SCOPED_TRACE(f);
      const double given = f == 1 ? 3.0 : 1.0;
      const double out = m->fine_outflow[static_cast<std::size_t>(f)] * dt;
      EXPECT_NEAR(m->SS_vol_lake[1][f], 0.0, 1e-12);
      EXPECT_NEAR(channel_volume(*m, f) + deposited(*m, f) + out, given, 1e-12);
    }
    EXPECT_GE(lowest_node_volume(*m), 0.0);
  }
}

// Fluxes that would take more than a node holds are cut to what it holds:
// one node giving downstream, and one node drawn on from both sides
// (reverse flow above it, forward flow below). The volume is kept and no
// node goes negative.
TEST(FineSediment, FluxesNeverTakeMoreThanANodeHolds) {
  struct flux_case {
    const char* label;
    std::vector<double> q;  // step volume of nodes 1..3
    std::vector<double> area;
    int full_node;
  };
  const flux_case cases[] = {
      {"forward", {50.0, 0.0, 0.0}, {0.1, 2.0, 2.0}, 1},
      {"divergent", {-50.0, 50.0, 0.0}, {2.0, 0.1, 2.0}, 2},
  };
  for (const flux_case& c : cases) {
    SCOPED_TRACE(c.label);
    auto m = network(1, 3, 10.0, 0.001, {0}, {100.0});
    fine_sediment_on(*m, 0.0);
    alloc_chan_fine_sediment(*m);
    for (int k = 1; k <= 3; ++k) {
      m->qp_vol_sed[k][1] = c.q[static_cast<std::size_t>(k - 1)];
      m->area[k][1] = c.area[static_cast<std::size_t>(k - 1)];
    }
    m->qlat_sed[c.full_node][1][1] = 1.0;
    route_chan_fine_sediment(*m, dt);
    EXPECT_GE(lowest_node_volume(*m), 0.0);
    EXPECT_NEAR(channel_volume(*m, 1), 1.0, 1e-15);
    EXPECT_LT(m->ch_wash_vol[c.full_node][1][1], 1.0);
  }
}

// A node without water ends the step with no suspended sediment and no
// concentration; the mass concentration of a wet node is volume x density
// over the water volume.
TEST(FineSediment, DryNodeKeepsItsLoadAndWetNodesGetMassConcentrations) {
  auto m = network(1, 3, 10.0, 0.001, {0}, {100.0});
  fine_sediment_on(*m, 0.0);
  alloc_chan_fine_sediment(*m);
  m->area[2][1] = 0.0;
  m->qlat_sed[2][1][1] = 0.5;
  m->qlat_sed[3][1][2] = 0.2;
  route_chan_fine_sediment(*m, dt);
  const int p2 = 2 + m->nodes_dim;
  const int p3 = 3 + m->nodes_dim;
  // The dry node keeps what reached it, at no concentration, until water
  // comes to carry it on.
  EXPECT_DOUBLE_EQ(m->ch_wash_vol[2][1][1], 0.5);
  EXPECT_DOUBLE_EQ(m->ch_wash_vol[2][1][0], 0.5);
  EXPECT_EQ(m->SS_node_conc_vol[p2][1], 0.0);
  EXPECT_EQ(m->chan_sed_conc[p2][0], 0.0);
  EXPECT_NEAR(m->SS_node_conc_vol[p3][2], 0.2 / 20.0, 1e-15);
  EXPECT_NEAR(m->chan_sed_conc[p3][2], 0.2 * 2.65e6 / 20.0, 1e-6);
  EXPECT_NEAR(m->chan_sed_conc[p3][0], m->chan_sed_conc[p3][2], 1e-9);
}

// Lake settling: volm = dt x fall velocity x lake area; the settled volume
// volm x concentration goes to the lake cells' deposited slot in equal
// shares, at most the lake's suspended volume; a lake without water keeps
// its volume with concentration 0; a lake without cells keeps its settled
// volume booked.
TEST(FineSediment, LakeSettlingCappedSpreadAndGuarded) {
  struct lake_case {
    const char* label;
    double fall;     // fall velocity of class 1, m/s
    double volume;   // lake volume, m3
    int cells;
    double settled;  // expected settled volume of class 1
    double conc;     // expected volumetric concentration afterwards
  };
  // 10 m3 suspended in 1000 m3; area 500 m2, 10 s.
  const lake_case cases[] = {
      {"settles volm x conc", 1e-4, 1000.0, 2, 0.5 * 0.01, (10.0 - 0.005) / 1000.0},
      {"capped at the suspended volume", 1.0, 1000.0, 2, 10.0, 0.0},
      {"no cells", 1e-4, 1000.0, 0, 0.005, (10.0 - 0.005) / 1000.0},
      {"zero lake volume", 1e-4, 0.0, 2, 0.005, 0.0},
  };
  for (const lake_case& c : cases) {
    SCOPED_TRACE(c.label);
    auto m = network(2, 2, 10.0, 0.001, {0, 0}, {100.0, 99.0});
    m->ltype[1] = link_lake;
    m->lake2link[1] = 1;
    fine_sediment_on(*m, 0.0);
    lakes_on(*m, 1, 2, c.volume, 500.0);
    if (c.cells == 0) std::fill(m->lake_mask.begin(), m->lake_mask.end(), 0);
    alloc_chan_fine_sediment(*m);
    m->sed_params->fall_velocity[1] = c.fall;
    m->SS_vol_lake[1][1] = m->SS_vol_lake[1][0] = 10.0;
    m->SS_conc_vol_lake[1][1] = 0.01;
    route_chan_fine_sediment(*m, dt);
    EXPECT_DOUBLE_EQ(m->volm[1], dt * c.fall * 500.0);
    EXPECT_NEAR(m->SS_vol_lake_settled[1][1], c.settled, 1e-15);
    EXPECT_NEAR(m->SS_vol_lake[1][1], 10.0 - c.settled, 1e-12);
    EXPECT_NEAR(m->SS_conc_vol_lake[1][1], c.conc, 1e-15);
    EXPECT_TRUE(std::isfinite(m->SS_conc_lake[1][0]));
    const double share = c.cells > 0 ? c.settled / c.cells : 0.0;
    for (int cell = 1; cell <= 2; ++cell) {
      EXPECT_NEAR(m->sed_params->vol_sed[cell][1][3], share, 1e-15);
      EXPECT_NEAR(m->sed_params->vol_sed[cell][0][3], share, 1e-15);
    }
    EXPECT_EQ(m->num_lake_cells[1], c.cells);
  }
}

// Without lakes nothing settles: the lake arrays stay unsized and all the
// sediment is either in the channels or through the outlet.
TEST(FineSediment, NoLakesNoSettling) {
  auto m = network(2, 2, 10.0, 0.001, {2, 0}, {100.0, 99.0});
  fine_sediment_on(*m, 5.0);
  alloc_chan_fine_sediment(*m);
  m->qlat_sed[1][1][1] = 1.0;
  route_chan_fine_sediment(*m, dt);
  m->qlat_sed[1][1][1] = 0.0;
  double out = m->fine_outflow[1] * dt;
  for (int step = 0; step < 5; ++step) {
    route_chan_fine_sediment(*m, dt);
    out += m->fine_outflow[1] * dt;
  }
  EXPECT_FALSE(global_error.fatal);
  EXPECT_TRUE(m->SS_vol_lake.empty());
  EXPECT_TRUE(m->SS_vol_lake_settled.empty());
  EXPECT_GT(out, 0.0);
  EXPECT_NEAR(channel_volume(*m, 1) + out, 1.0, 1e-14);
}

// Arrays the set-up did not size stop the step with an error, not a crash.
TEST(FineSediment, UnsizedArraysStopWithAnError) {
  auto m = network(1, 3, 10.0, 0.001, {0}, {100.0});
  fine_sediment_on(*m, 1.0);
  global_error = error_record{};
  route_chan_fine_sediment(*m, dt);  // work arrays never allocated
  EXPECT_TRUE(global_error.fatal);
  global_error = error_record{};
}

}  // namespace
