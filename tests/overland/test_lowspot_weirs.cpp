// Low-spot weirs on a row of two cells: the broad-crested weir law, the
// limit of the water above the crest, held cells and lakes on either side.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "input/grid_map.h"
#include "overland/lowspot_weirs.h"
#include "run/model.h"
#include "tests/overland/overland_fixture.h"

namespace {

// Two flat cells of 10 m side by side, a low spot on the east face of the
// first with the given width factor and crest 1.0 m.
std::unique_ptr<model> weir_pair(double width, double depth1, double depth2) {
  auto m = overland_grid(1, 2, 10.0, 0.05);
  m->mask.assign(3 * 4, 0);
  m->mask[mask_index(1, 1, 2)] = 1;
  m->mask[mask_index(1, 2, 2)] = 2;
  m->ov_depth[1] = depth1;
  m->ov_depth[2] = depth2;
  m->lowspot_file_on = 1;
  m->num_lowspots = 1;
  m->lowspots.resize(2);
  m->lowspots[1] = lowspot_record{1, 1, 2, width, 1.0, 0.0};
  m->low_spot_flow_cell.assign(3, 0);
  return m;
}

struct held_volumes {
  double in = 0.0;
  double out = 0.0;
};

held_volumes run_weirs(model& m, double dt) {
  held_volumes h;
  lowspot_weir_flow(m, dt, h.in, h.out);
  return h;
}

}  // namespace

// Q = 1.48 x width x dx x (level - crest)^1.5 from the higher side; a plain
// source gives no more than the water above the crest.
TEST(LowspotWeirs, WeirLawAndTheWaterAboveTheCrest) {
  struct weir_case {
    double width, depth1, depth2, dt;
    double q;      // m3/s
    double moved;  // m3
  };
  for (const weir_case& c : {weir_case{0.5, 1.2, 0.9, 10.0, 0.66188, 6.6188},
                             weir_case{0.5, 0.9, 1.2, 10.0, 0.66188, -6.6188},
                             weir_case{2.0, 1.02, 0.9, 60.0, 0.0837214, 2.0}}) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " depths " << c.depth1 << " " << c.depth2);
    auto m = weir_pair(c.width, c.depth1, c.depth2);
    const held_volumes h = run_weirs(*m, c.dt);
    EXPECT_NEAR(m->lowspots[1].flow, c.q, 5e-6);
    EXPECT_NEAR((c.depth1 - m->ov_depth[1]) * 100.0, c.moved, 5e-4);
    EXPECT_NEAR(m->ov_depth[1] + m->ov_depth[2], c.depth1 + c.depth2, 1e-12);
    EXPECT_EQ(m->low_spot_flow_cell[1], 1);
    EXPECT_EQ(m->low_spot_flow_cell[2], 1);
    EXPECT_EQ(h.in + h.out, 0.0);
  }
}

// Levels within 1 mm of each other, or both at or below the crest, move
// nothing, mark nothing and leave the last flow in the record.
TEST(LowspotWeirs, StillOrLowWaterMovesNothing) {
  for (const auto& [d1, d2] : {std::pair{1.2, 1.1995}, std::pair{1.0, 0.5}}) {
    auto m = weir_pair(1.0, d1, d2);
    m->lowspots[1].flow = 0.25;
    run_weirs(*m, 10.0);
    EXPECT_EQ(m->ov_depth[1], d1);
    EXPECT_EQ(m->ov_depth[2], d2);
    EXPECT_EQ(m->lowspots[1].flow, 0.25);
    EXPECT_EQ(m->low_spot_flow_cell[1], 0);
  }
}

// A held boundary cell on either side keeps its depth; the water is booked
// as reaching or leaving held cells, and only the plain side changes.
TEST(LowspotWeirs, HeldNeighbourChangesOnlyThePlainSide) {
  for (const bool held_receives : {true, false}) {
    SCOPED_TRACE(held_receives);
    auto m = held_receives ? weir_pair(0.5, 1.2, 0.9) : weir_pair(0.5, 0.9, 1.2);
    m->ov_boundary_on = 1;
    m->boundary_type.assign(3, 0);
    m->boundary_type[2] = 9;
    const held_volumes h = run_weirs(*m, 10.0);
    EXPECT_EQ(m->ov_depth[2], held_receives ? 0.9 : 1.2);
    EXPECT_NEAR(m->ov_depth[1], held_receives ? 1.2 - 0.066188 : 0.9 + 0.066188, 5e-6);
    EXPECT_NEAR(held_receives ? h.in : h.out, 6.6188, 5e-4);
    EXPECT_EQ(held_receives ? h.out : h.in, 0.0);
  }
}

// A cell in both an overland lake and a channel lake trades with the channel
// lake; an overland lake alone trades through its routed volume.
TEST(LowspotWeirs, LakeSidesTakeTheChannelLakeFirst) {
  auto m = weir_pair(0.5, 1.2, 0.0);
  m->overland_lake_map_on = 1;
  m->num_oland_lakes = 1;
  m->oland_lake_new = {0, 0, 1};
  m->oland_lakes.resize(2);
  m->oland_lakes[1].level = 0.95;
  one_channel_lake(*m, {0, 0, 1}, 0.9, 100.0);
  run_weirs(*m, 10.0);
  EXPECT_NEAR(m->lake_volume[1], 100.0 + 6.6188, 5e-4);
  EXPECT_NEAR(m->lake_in_dv[1], 6.6188, 5e-4);
  EXPECT_EQ(m->oland_lakes[1].inflow_volume, 0.0);
  EXPECT_EQ(m->ov_depth[2], 0.0);

  m->lakes_on = 0;
  m->ov_depth[1] = 1.2;
  run_weirs(*m, 10.0);
  EXPECT_NEAR(m->oland_lakes[1].inflow_volume, 1.48 * 0.5 * 10.0 * std::pow(0.2, 1.5) * 10.0, 1e-9);
}

// An overland lake above the crest gives over the weir no more than it holds
// above its first level (its volume beyond its floor, with what reached it
// in the step).
TEST(LowspotWeirs, OverlandLakeGivesNoMoreThanItHoldsAboveItsFirstLevel) {
  for (const double above : {0.5, 100.0}) {
    SCOPED_TRACE(above);
    auto m = weir_pair(0.5, 0.0, 0.9);
    m->overland_lake_map_on = 1;
    m->num_oland_lakes = 1;
    m->oland_lake_new = {0, 1, 0};
    m->oland_lakes.resize(2);
    lake_record& lake = m->oland_lakes[1];
    lake.level = 1.2;
    lake.floor_volume = 50.0;
    lake.volume = 50.0 + above;
    run_weirs(*m, 10.0);
    const double wanted = 1.48 * 0.5 * 10.0 * std::pow(0.2, 1.5) * 10.0;
    const double given = std::min(wanted, above);
    EXPECT_NEAR(lake.inflow_volume, -given, 1e-9);
    EXPECT_NEAR(m->ov_depth[2], 0.9 + given / 100.0, 1e-9);
  }
}
