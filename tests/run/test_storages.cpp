#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/arrays.h"
#include "core/errors.h"
#include "run/model.h"
#include "run/setup_steps.h"

namespace {

std::string init(model& m) {
  global_error = error_record{};
  testing::internal::CaptureStdout();
  init_cell_storages(m);
  return testing::internal::GetCapturedStdout();
}

std::unique_ptr<model> redistribution_model(int cells) {
  auto m = std::make_unique<model>();
  m->num_cells = cells;
  m->grid_size = 10.0;
  m->inf_redist_on = 1;
  m->soil_moist_acct = 1;
  m->soil_moist_depth = 40.0;  // cm
  m->top_layer_depth = 10.0;   // cm
  m->init_moisture.assign(static_cast<std::size_t>(cells) + 1, 0.3);
  return m;
}

TEST(Storages, RedistributionSoilHoldsDepthTimesMoisture) {
  auto m = redistribution_model(2);
  init(*m);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NEAR(m->sm_storage_total[1], 12.0, 1e-12);  // 40 cm at theta 0.3
  EXPECT_NEAR(m->sm_storage_1[1], 3.0, 1e-12);
  EXPECT_NEAR(m->sm_storage_2[1], 9.0, 1e-12);
  EXPECT_DOUBLE_EQ(m->redist_theta[2], 0.3);
  // 0.12 m on 100 m2, two cells.
  EXPECT_NEAR(m->initial_soil_water, 24.0, 1e-9);
  EXPECT_NEAR(m->initial_subsurface_water, 24.0, 1e-9);
}

TEST(Storages, WaterTableAtTheSurfaceSaturatesTheCell) {
  auto m = redistribution_model(2);
  m->water_table_on = 1;
  m->elev = {0.0, 100.0, 100.0};
  m->elevgw = {0.0, 100.0, 99.8};  // cell 2: the table 20 cm down
  m->porosity = {0.0, 0.45, 0.45};
  init(*m);
  EXPECT_EQ(m->unsat_depth[1], 0.0);
  EXPECT_EQ(m->init_moisture[1], 0.45);
  EXPECT_EQ(m->yes_exfil[1], 1);
  EXPECT_EQ(m->exfil_at_start, 1);
  EXPECT_NEAR(m->unsat_depth[2], 20.0, 1e-9);
  EXPECT_NEAR(m->sm_storage_total[2], 6.0, 1e-9);
}

TEST(Storages, LayeredSoilFillsItsTwoLayers) {
  auto m = std::make_unique<model>();
  m->num_cells = 1;
  m->grid_size = 10.0;
  m->multi_layer_on = 1;
  m->soil_moist_acct = 1;
  m->soiltype = {0, 3};
  m->soil_type_params.resize(4);
  m->soil_type_params[3].thickness[1] = 10.0;
  m->soil_type_params[3].thickness[2] = 30.0;
  ASSERT_TRUE(alloc_2d_double_named(1, 3, m->THETA_ML, "THETA_ML"));
  m->THETA_ML[1][1] = 0.2;
  m->THETA_ML[1][2] = 0.4;
  m->soil_moist_depth = 25.0;  // the card's value, which the layers leave alone
  init(*m);
  EXPECT_EQ(m->soil_moist_depth, 25.0);
  EXPECT_NEAR(m->sm_storage_total[1], 10.0 * 0.2 + 30.0 * 0.4, 1e-12);
  m->soiltype[1] = 7;  // not in the table
  const std::string out = init(*m);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("soil type 7"), std::string::npos) << out;
  global_error = error_record{};
}

TEST(Storages, GreenAmptDepthsFallBackOnlyForGreenAmpt) {
  auto m = std::make_unique<model>();
  m->top_layer_depth = 0.0;
  m->mixing_layer_depth = 0.0;
  m->soil_moist_depth = 30.0;
  init(*m);
  EXPECT_EQ(m->top_layer_depth, 0.0);
  EXPECT_EQ(m->mixing_layer_depth, 0.0);
  m->green_ampt_on = 1;
  init(*m);
  EXPECT_EQ(m->top_layer_depth, 30.0);
  EXPECT_EQ(m->mixing_layer_depth, 30.0);
}

std::unique_ptr<model> lake_model(double level) {
  auto m = std::make_unique<model>();
  m->num_cells = 2;
  m->grid_size = 10.0;
  m->overland_lake_map_on = 1;
  m->elev = {0.0, 100.0, 101.0};
  m->oland_lake_mask = {0, 1, 1};
  m->oland_lakes.resize(2);
  m->oland_lakes[1].wse = level;
  return m;
}

TEST(Storages, LakeLevelBelowACellStopsTheRun) {
  auto m = lake_model(100.5);
  const std::string out = init(*m);
  const std::string expected =
      "\nWARNING: initial water surface elevation in lake 1 is 100.500000 which is\n"
      "less than the land surface elevation in grid cell 2, 101.000000.\n"
      "You should either raise your initial lake elevation or lower that grid\n"
      "cell elevation.  Program stopped.\n";
  EXPECT_EQ(out.substr(0, expected.size()), expected);
  EXPECT_EQ(global_error.fatal, 1);
  global_error = error_record{};
}

TEST(Storages, LakeAtTheGroundOfItsHighestCellPasses) {
  auto m = lake_model(101.0);
  init(*m);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NEAR(m->initial_oland_lake_volume, 100.0, 1e-9);  // 1 m over cell 1, nothing over cell 2
}

TEST(Storages, LongTermSnowRecords) {
  auto m = std::make_unique<model>();
  m->num_cells = 2;
  m->long_term = 1;
  m->snow_default_a = 5.0;
  m->swe = {0.0, 0.3, 0.3};
  init(*m);
  EXPECT_EQ(m->snow_default_a, 3.0);
  EXPECT_EQ(m->snow_default_seconds, 3600);
  for (int i = 1; i <= 2; ++i) {
    for (int k = 1; k <= 23; ++k) {
      const double expected = k == 10 ? 0.67 : k == 16 ? 3.0 : 0.0;
      EXPECT_EQ(m->sn_stat[i][k], expected) << i << " " << k;
    }
    EXPECT_EQ(m->swe[static_cast<std::size_t>(i)], 0.0);
  }
}

// The saturated column below the ground at the aquifer's porosity; a table
// above the ground holds the water above it whole, as the balance counts
// the aquifer at the end.
TEST(Storages, GroundwaterStorageCountsTheSaturatedColumn) {
  struct row {
    double ground;
    double held;
  };
  for (const row& r : {row{100.0, 5.0 * 0.3 * 100.0}, row{95.0, 150.0}, row{94.0, 4.0 * 0.3 * 100.0 + 100.0}}) {
    SCOPED_TRACE(r.ground);
    auto m = std::make_unique<model>();
    m->num_cells = 1;
    m->grid_size = 10.0;
    m->gw_on = 1;
    m->single_unsat_sat = 0.5;
    m->elev = {0.0, r.ground};
    m->elevgw = {0.0, 95.0};
    m->bottom_elev = {0.0, 90.0};
    m->gw_porosity = {0.0, 0.3};
    init(*m);
    EXPECT_NEAR(m->initial_gw_storage, r.held, 1e-9);
    EXPECT_NEAR(m->initial_subsurface_water, r.held, 1e-9);
  }
}

TEST(Storages, RichardsColumnNodesBelowTheSurfaceCount) {
  auto m = std::make_unique<model>();
  m->num_cells = 1;
  m->grid_size = 10.0;
  m->richards_on = 1;
  m->numcells = {0, 3};
  m->THETA.reset(1, 3);
  m->DZ.reset(1, 3);
  m->THETA[1][1] = 0.9;  // the surface node is not counted
  m->DZ[1][1] = 5.0;
  m->THETA[1][2] = 0.3;
  m->DZ[1][2] = 10.0;
  m->THETA[1][3] = 0.4;
  m->DZ[1][3] = 20.0;
  init(*m);
  EXPECT_NEAR(m->initial_unsat_water, (0.3 * 0.10 + 0.4 * 0.20) * 100.0, 1e-9);
  EXPECT_EQ(m->bound_type[1], 1);
}

}  // namespace
