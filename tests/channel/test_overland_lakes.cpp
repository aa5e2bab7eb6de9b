// Overland lakes over the grid: the level from the step's inflow, the cells a
// rising lake takes in and a falling lake gives back, and the water kept.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "channel/channel_steps.h"
#include "channel/overland_lakes.h"
#include "core/errors.h"
#include "run/model.h"
#include "tests/overland/overland_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

constexpr double olake_cell_area = 100.0;  // cells of 10 m

class OverlandLakeUpdate : public ::testing::Test {
 protected:
  void SetUp() override { clear_overland_errors(); }
  void TearDown() override { clear_overland_errors(); }

  // A grid of rows x cols cells of 10 m (numbered row by row) with the given
  // ground, lake map (0 none) and initial lake levels (lake 1 first); the
  // lakes' volumes and cell counts as the set-up makes them.
  std::unique_ptr<model> lake_model(int rows, int cols, const std::vector<double>& ground,
                                    const std::vector<int>& map, const std::vector<double>& levels) {
    auto m = overland_grid(rows, cols, 10.0, 0.05);
    const int n = rows * cols;
    m->overland_lake_map_on = 1;
    m->oland_lake_mask.assign(static_cast<std::size_t>(n) + 1, 0);
    m->num_oland_lakes = static_cast<int>(levels.size());
    m->oland_lakes.assign(levels.size() + 1, lake_record{});
    for (std::size_t u = 1; u <= levels.size(); ++u) m->oland_lakes[u].wse = m->oland_lakes[u].level = levels[u - 1];
    for (int i = 1; i <= n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      m->elev[k] = ground[k - 1];
      const int u = map[k - 1];
      m->oland_lake_mask[k] = u;
      if (u == 0) continue;
      lake_record& lake = m->oland_lakes[static_cast<std::size_t>(u)];
      lake.cell_count += 1;
      lake.volume += (lake.wse - m->elev[k]) * olake_cell_area;
    }
    m->oland_lake_new = m->oland_lake_mask;
    return m;
  }

  // Runs the lake step with inflow v into lake u.
  static void update(model& m, double v, int u = 1) {
    m.oland_lakes[static_cast<std::size_t>(u)].inflow_volume = v;
    m.olake_update_on = 1;
    olake_update_step(m);
  }

  // The lake's water by its level over its current cells, m3.
  static double water_by_level(const model& m, int u) {
    double v = 0.0;
    for (int i = 1; i <= m.num_cells; ++i)
      if (m.oland_lake_new[static_cast<std::size_t>(i)] == u)
        v += (m.oland_lakes[static_cast<std::size_t>(u)].level - m.elev[static_cast<std::size_t>(i)]) * olake_cell_area;
    return v;
  }

  static int cells_of(const model& m, int u) {
    int count = 0;
    for (int i = 1; i <= m.num_cells; ++i) count += m.oland_lake_new[static_cast<std::size_t>(i)] == u ? 1 : 0;
    return count;
  }

  // 3 x 3, the middle cell a lake at ground 0 with level 1, the other cells
  // at 5 m but for the ones given.
  std::unique_ptr<model> middle_lake(const std::vector<std::pair<int, double>>& low = {}) {
    std::vector<double> ground(9, 5.0);
    ground[4] = 0.0;
    for (const auto& [cell, z] : low) ground[static_cast<std::size_t>(cell - 1)] = z;
    std::vector<int> map(9, 0);
    map[4] = 1;
    return lake_model(3, 3, ground, map, {1.0});
  }
};

// No cell below the trial level: the level rises by inflow / lake area and
// the volume by the inflow exactly; the step clears the inflow and the flag.
TEST_F(OverlandLakeUpdate, NoCandidateRaisesTheLevelByTheInflow) {
  auto m = middle_lake();
  update(*m, 150.0);
  const lake_record& lake = m->oland_lakes[1];
  EXPECT_DOUBLE_EQ(lake.level, 2.5);
  EXPECT_DOUBLE_EQ(lake.wse, 1.0);
  EXPECT_EQ(lake.volume, 100.0 + 150.0);
  EXPECT_EQ(m->olake_gain_volume, 150.0);
  EXPECT_EQ(lake.cell_count, 1);
  EXPECT_EQ(lake.inflow_volume, 0.0);
  EXPECT_EQ(m->olake_update_on, 0);
  EXPECT_DOUBLE_EQ(m->olake_total_volume, 100.0);  // the water before the update
  EXPECT_EQ(global_error.fatal, 0);
}

// One candidate at key K (ground + water) joining a lake of C cells: level
// (K + C D) / (C + 1); the cell's water moves into the lake.
TEST_F(OverlandLakeUpdate, SingleCandidateJoinsAtTheWeightedLevel) {
  auto m = middle_lake({{2, 1.2}});
  m->ov_depth[2] = 0.1;
  update(*m, 100.0);  // D = 2, K = 1.3
  const lake_record& lake = m->oland_lakes[1];
  EXPECT_NEAR(lake.level, (1.3 + 1.0 * 2.0) / 2.0, 1e-12);
  EXPECT_EQ(m->oland_lake_new[2], 1);
  EXPECT_EQ(m->oland_lake_mask[2], 0);  // the map is never changed
  EXPECT_EQ(lake.cell_count, 2);
  EXPECT_EQ(m->ov_depth[2], 0.0);
  EXPECT_NEAR(lake.volume, 100.0 + 100.0 + 10.0, 1e-9);
  EXPECT_NEAR(m->olake_gain_volume, 110.0, 1e-9);
  EXPECT_NEAR(water_by_level(*m, 1), lake.volume, 1e-9);
}

// Candidates whose keys lie within 1e-4 of each other are one level: the
// lake rises over both at once; farther apart, over the first alone.
TEST_F(OverlandLakeUpdate, CandidatesCloserThanTheToleranceAreOneLevel) {
  struct one_case {
    double gap;
    int sharing;  // cells the lake's area grows by above the first key
  };
  for (const one_case c : {one_case{5e-5, 2}, one_case{2e-4, 1}}) {
    SCOPED_TRACE(c.gap);
    auto m = middle_lake({{2, 1.3}, {4, 1.3 + c.gap}});
    const double above_first = 0.03;  // m3 beyond what fills the lake to the first key
    update(*m, 30.0 + above_first);
    EXPECT_NEAR(m->oland_lakes[1].level, 1.3 + above_first / ((1 + c.sharing) * olake_cell_area), 1e-12);
    EXPECT_EQ(m->oland_lake_new[2], 1);
    EXPECT_EQ(m->oland_lake_new[4], c.sharing == 2 ? 1 : 0);  // joins when its ground lies below the level
  }
}

// Land below the lake's level is where the lake spills, not what it floods:
// a neighbour on lower ground that drains elsewhere stays land, however
// high the lake rises. A pit beside the lake (every other neighbour higher)
// can only drain into it: it joins once the trial level passes its ground,
// with the water running on it, at the volume-weighted level.
TEST_F(OverlandLakeUpdate, LowerLandIsFloodedOnlyWhenItIsAPitBesideTheLake) {
  struct one_case {
    const char* name;
    double far_ground;  // ground of the cell beyond the low neighbour
    double water;       // water on the low neighbour
    bool joins;
  };
  // Dry and draining away; and a pit with water running into the lake, its
  // surface (1.7 m) above the trial level.
  for (const one_case c : {one_case{"drains away", 0.2, 0.0, false}, one_case{"pit", 5.0, 1.2, true}}) {
    SCOPED_TRACE(c.name);
    // Cell 2 (above the lake) at 0.5 m beside the lake's level of 1 m;
    // cell 1 beyond it lower, or higher (cell 3 stays at 5 m).
    auto m = middle_lake({{2, 0.5}, {1, c.far_ground}});
    m->ov_depth[2] = c.water;
    update(*m, 50.0);  // trial level 1.5 m
    const lake_record& lake = m->oland_lakes[1];
    EXPECT_EQ(m->oland_lake_new[2], c.joins ? 1 : 0);
    EXPECT_EQ(m->oland_lake_new[1], 0);
    EXPECT_NEAR(lake.level, c.joins ? (0.5 + c.water + 1.5) / 2.0 : 1.5, 1e-12);
    EXPECT_NEAR(lake.volume, 100.0 + 50.0 + (c.joins ? 100.0 * c.water : 0.0), 1e-9);
    EXPECT_NEAR(water_by_level(*m, 1), lake.volume, 1e-9);
    EXPECT_EQ(m->ov_depth[2], c.joins ? 0.0 : c.water);
  }
}

// A rising lake takes in every ring of land its level floods in one update,
// each at the level its water then stands at, so the extent and the level
// follow the volume, not the number of updates that brought it.
TEST_F(OverlandLakeUpdate, RisingLakeFloodsEveryRingItsLevelReachesInOneUpdate) {
  // A strip of five cells: the lake at 0 m (level 1 m), then land rising
  // gently (1.1, 1.2, 1.3 m) to a bank of 5 m.
  const std::vector<double> ground = {0.0, 1.1, 1.2, 1.3, 5.0};
  const std::vector<int> map = {1, 0, 0, 0, 0};
  auto once = lake_model(1, 5, ground, map, {1.0});
  update(*once, 300.0);
  auto twice = lake_model(1, 5, ground, map, {1.0});
  update(*twice, 150.0);
  update(*twice, 150.0);
  for (const model* m : {once.get(), twice.get()}) {
    EXPECT_EQ(cells_of(*m, 1), 4);
    EXPECT_NEAR(m->oland_lakes[1].level, 1.9, 1e-12);  // 400 m3 over the four cells
    EXPECT_NEAR(m->oland_lakes[1].volume, 400.0, 1e-9);
    EXPECT_NEAR(water_by_level(*m, 1), 400.0, 1e-9);
  }
}

// The edge cases of a step: no flag, a trial level below the initial one,
// and a level change below 1e-10 m.
TEST_F(OverlandLakeUpdate, EdgeCasesOfAStep) {
  {
    SCOPED_TRACE("flag clear");
    auto m = middle_lake({{2, 0.5}});
    m->oland_lakes[1].inflow_volume = 500.0;
    olake_update_step(*m);
    EXPECT_EQ(m->oland_lakes[1].level, 1.0);
    EXPECT_EQ(m->oland_lakes[1].volume, 100.0);
    EXPECT_EQ(m->oland_lakes[1].inflow_volume, 500.0);
    EXPECT_EQ(m->oland_lake_new[2], 0);
    EXPECT_EQ(m->olake_gain_volume, 0.0);
  }
  {
    SCOPED_TRACE("below the initial level");
    auto m = middle_lake();
    update(*m, -50.0);
    EXPECT_EQ(m->oland_lakes[1].level, 1.0);
    EXPECT_EQ(m->oland_lakes[1].volume, 50.0);  // the water did leave: the volume and the balance show it
    EXPECT_EQ(m->oland_lakes[1].inflow_volume, 0.0);
    EXPECT_EQ(m->olake_loss_volume, 50.0);
  }
  {
    SCOPED_TRACE("too little to move the level");
    auto m = middle_lake();
    update(*m, 5e-9);
    EXPECT_EQ(m->oland_lakes[1].level, 1.0);
    EXPECT_DOUBLE_EQ(m->oland_lakes[1].volume, 100.0 + 5e-9);  // the water is kept all the same
    EXPECT_DOUBLE_EQ(m->olake_gain_volume, 5e-9);
  }
  EXPECT_EQ(global_error.fatal, 0);
}

// Water left on a lake's cell (the melt a snow packet released there) joins
// the lake at its update, flag or not: no water stays where the overland
// steps and the balances no longer look.
TEST_F(OverlandLakeUpdate, WaterLeftOnALakeCellJoinsTheLake) {
  auto m = middle_lake();
  m->ov_depth[5] = 0.02;
  m->olake_update_on = 0;
  olake_update_step(*m);
  EXPECT_EQ(m->ov_depth[5], 0.0);
  EXPECT_NEAR(m->oland_lakes[1].volume, 100.0 + 0.02 * olake_cell_area, 1e-12);
  EXPECT_NEAR(m->olake_gain_volume, 0.02 * olake_cell_area, 1e-12);
  EXPECT_NEAR(m->oland_lakes[1].level, 1.02, 1e-12);
  EXPECT_EQ(m->olake_update_on, 0);
}

// A 6 x 6 bowl: ground rises from the middle, the lake is the middle 2 x 2 at
// level 0.2; a cell west of the lake lies far below but behind dike sides.
// Rain raises the lake over several rings of cells, outflow lowers it back;
// the water is conserved, the level stays that of the volume, the dike cell
// never joins, and the lake ends on its map cells at its initial level.
TEST_F(OverlandLakeUpdate, BowlRisesAndFallsKeepingItsWater) {
  std::vector<double> ground(36);
  std::vector<int> map(36, 0);
  for (int r = 1; r <= 6; ++r) {
    for (int c = 1; c <= 6; ++c) {
      const std::size_t k = static_cast<std::size_t>((r - 1) * 6 + c - 1);
      const double dr = r - 3.5;
      const double dc = c - 3.5;
      ground[k] = 0.1 * (dr * dr + dc * dc) + 0.001 * static_cast<double>(k);  // no two cells alike
      if (std::fabs(dr) < 1.0 && std::fabs(dc) < 1.0) map[k] = 1;
    }
  }
  const int dike_cell = 3 * 6 + 2;  // row 4, column 2: left of lake cell 21
  ground[static_cast<std::size_t>(dike_cell - 1)] = -3.0;
  auto m = lake_model(6, 6, ground, map, {0.2});
  m->dike_map_on = 1;
  m->dike_mask.assign(37, 0);
  // Dike sides all round the low cell.
  m->dike_mask[static_cast<std::size_t>(dike_cell)] = 15;
  m->dike_mask[14] = 4;
  m->dike_mask[19] = 2;
  m->dike_mask[21] = 8;
  m->dike_mask[26] = 1;
  const double start = m->oland_lakes[1].volume;

  double added = 0.0;
  int most = 0;
  const double steps[] = {60.0, 90.0, 120.0, 200.0, 150.0, -150.0, -200.0, -120.0, -90.0, -60.0};
  for (const double v : steps) {
    update(*m, v);
    ASSERT_EQ(global_error.fatal, 0);
    added += v;
    const lake_record& lake = m->oland_lakes[1];
    EXPECT_NEAR(lake.volume, start + added, 1e-9);
    EXPECT_NEAR(water_by_level(*m, 1), lake.volume, 1e-9);
    EXPECT_EQ(lake.cell_count, cells_of(*m, 1));
    EXPECT_GE(lake.level, lake.wse);
    EXPECT_EQ(m->oland_lake_new[static_cast<std::size_t>(dike_cell)], 0);
    most = std::max(most, lake.cell_count);
  }
  EXPECT_GT(most, 12);  // the lake did spread beyond its first ring
  EXPECT_EQ(m->oland_lake_new, m->oland_lake_mask);
  EXPECT_NEAR(m->oland_lakes[1].level, 0.2, 1e-9);
  EXPECT_NEAR(m->olake_gain_volume - m->olake_loss_volume, 0.0, 1e-9);
}

// A falling lake gives back the cells it took in, highest ground first, and
// stops with 4000 when it cannot give the water asked without falling below
// its initial level.
TEST_F(OverlandLakeUpdate, FallingLakeGivesBackCellsDownToItsInitialLevel) {
  // Lake cell 5 at ground 0, level 1; cell 2 (ground 1.5) taken in at level 2.
  auto grown = [&] {
    auto m = middle_lake({{2, 1.5}});
    m->oland_lake_new[2] = 1;
    lake_record& lake = m->oland_lakes[1];
    lake.level = 2.0;
    lake.cell_count = 2;
    lake.volume = (2.0 - 0.0) * olake_cell_area + (2.0 - 1.5) * olake_cell_area;
    return m;
  };
  {
    auto m = grown();
    update(*m, -120.0);  // 100 m3 take the lake to 1.5, 20 more to 1.3 over cell 5 alone
    EXPECT_NEAR(m->oland_lakes[1].level, 1.3, 1e-12);
    EXPECT_EQ(m->oland_lake_new[2], 0);
    EXPECT_EQ(m->oland_lakes[1].cell_count, 1);
    EXPECT_NEAR(m->oland_lakes[1].volume, 130.0, 1e-9);
    EXPECT_EQ(m->olake_loss_volume, 120.0);
    EXPECT_EQ(global_error.fatal, 0);
  }
  {
    // A fall past the initial level (which the routing never asks of a
    // lake, that gives no more than it held above it) leaves the lake at
    // its initial level with the water it has: no run stops on it.
    auto m = grown();
    update(*m, -180.0);
    EXPECT_EQ(m->oland_lakes[1].level, 1.0);
    EXPECT_EQ(m->oland_lake_new[2], 0);
    EXPECT_NEAR(m->oland_lakes[1].volume, 70.0, 1e-9);
    EXPECT_EQ(m->olake_loss_volume, 180.0);
    EXPECT_EQ(global_error.fatal, 0);
  }
}

// A grown lake with none of its own added cells left does not stop: a lake
// of map cells only falls to the computed level. Another lake's added cells
// do not count for it.
TEST_F(OverlandLakeUpdate, LakeWithoutAddedCellsFallsToTheComputedLevel) {
  std::vector<double> ground(9, 5.0);
  ground[0] = 0.0;
  ground[8] = 0.0;
  ground[1] = 0.5;
  std::vector<int> map(9, 0);
  map[0] = 1;
  map[8] = 2;
  auto m = lake_model(3, 3, ground, map, {1.0, 1.0});
  m->oland_lake_new[2] = 2;  // lake 2 has taken in cell 2 (a neighbour of lake 1)
  m->oland_lakes[1].level = 1.5;
  m->oland_lakes[1].volume = 150.0;
  update(*m, -30.0, 1);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NEAR(m->oland_lakes[1].level, 1.2, 1e-12);
  EXPECT_NEAR(m->oland_lakes[1].volume, 120.0, 1e-12);
}

// On a grid under 40 cells the candidate limit of num_cells/8 - 4 would be
// below 1: candidates are taken as many as there are. The limit stays on
// grids of 1,000 cells and more.
TEST_F(OverlandLakeUpdate, CandidateLimitOnlyOnLargeGrids) {
  auto small = middle_lake({{2, 1.1}, {4, 1.2}, {6, 1.3}, {8, 1.4}});
  update(*small, 1000.0);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(small->oland_lakes[1].cell_count, 5);

  // 40 x 40 with a lake on every other cell: far more candidates than 196.
  std::vector<double> ground(1600, 0.2);
  std::vector<int> map(1600, 0);
  for (int k = 0; k < 1600; ++k)
    if (((k / 40) + (k % 40)) % 2 == 0) {
      map[static_cast<std::size_t>(k)] = 1;
      ground[static_cast<std::size_t>(k)] = 0.0;
    }
  auto large = lake_model(40, 40, ground, map, {0.1});
  std::string out;
  testing::internal::CaptureStderr();
  out = stdout_of([&] { update(*large, 1e6); });
  out += testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("The candidate set is HUGE in olake_extent."), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
}

}  // namespace
