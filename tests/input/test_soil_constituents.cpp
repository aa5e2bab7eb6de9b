// Constituent soil layers and the initial overland and soil masses.
#include <gtest/gtest.h>

#include "input/grid_readers.h"
#include "input/input_steps.h"
#include "tests/input/grid_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

class SoilConstituents : public grid_input_test {
 protected:
  // Two uniform contaminants on the fixture's 7 cells of 30 m, then a
  // nutrient block (types 2 and 3).
  void prepare() {
    read_fixture_cells();
    m->ov_con_trans = 1;
    m->soil_con_trans = 1;
    m->nutrients = 1;
    m->num_contam_table = 2;
    m->ov_decay_coef = 8.64;  // per day
    m->ov_uptake_rate = 86.4;
    capture(read_contaminant_inputs);
    add_constituents(*m, 9, m->num_cells, 1);
    ASSERT_EQ(global_error.fatal, 0);
    for (int i = 1; i <= m->num_contam; ++i)
      for (int c = 1; c <= 7; ++c) {
        m->contam_conc[i][c] = 2.0;
        m->soil_init_conc[i][c] = 5.0;
      }
    m->ov_depth[1] = 0.1;
    m->ov_depth[2] = 1e-16;  // dry
    m->ov_depth[3] = 0.2;
  }
};

}  // namespace

TEST_F(SoilConstituents, GreenAmptMassesAndRates) {
  m->green_ampt_on = 1;
  m->porosity_on = 1;
  m->mixing_layer_depth = 5.0;  // cm
  prepare();
  for (int c = 1; c <= 7; ++c) m->porosity[c] = 0.4;
  m->lakes_on = 1;
  m->lake_mask.assign(8, 0);
  m->lake_mask[3] = 1;
  init_soil_constituent_mass(*m);
  ASSERT_EQ(global_error.fatal, 0);
  ASSERT_EQ(m->soil_layer_thick.count(), 1);
  EXPECT_DOUBLE_EQ(m->soil_layer_thick[1], 0.05);
  EXPECT_DOUBLE_EQ(m->soil_layer_bottom[1], 0.05);
  const double area = 900.0;
  // Per day to per second; the soil decay takes the overland one.
  EXPECT_DOUBLE_EQ(m->contam_decay[1][4], 1e-4);
  EXPECT_DOUBLE_EQ(m->contam_uptake[2][4], 1e-3);
  EXPECT_DOUBLE_EQ(m->soil_decay[1][4], 1e-4);
  // Wet cell: depth x concentration x area; dry cell: nothing, concentration reset.
  EXPECT_DOUBLE_EQ(m->contam_mass[1][1], 0.1 * 2.0 * area);
  EXPECT_DOUBLE_EQ(m->contam_mass[1][2], 0.0);
  EXPECT_DOUBLE_EQ(m->contam_conc[1][2], 0.0);
  // The lake cell keeps no mass and does not count.
  EXPECT_DOUBLE_EQ(m->contam_mass[1][3], 0.0);
  EXPECT_DOUBLE_EQ(m->OV_MASS_INIT[1], 0.1 * 2.0 * area / 1000.0);
  // Soil mass of layer 1: conc x thickness x area x 2.65 x (1 - porosity).
  const double soil = 5.0 * 0.05 * area * 2.65 * 0.6;
  EXPECT_DOUBLE_EQ(m->soil_conc[1][4][1], 5.0);
  EXPECT_DOUBLE_EQ(m->soil_mass[1][4][1], soil);
  EXPECT_DOUBLE_EQ(m->soil_init_conc[1][4], soil);
  EXPECT_NEAR(m->OV_LAND_MASS_INIT[1], 7 * soil / 1000.0, 1e-9);
  EXPECT_NEAR(m->GLOBAL_MASS_INIT[1], (7 * soil + 0.1 * 2.0 * area) / 1000.0, 1e-9);
  // Nutrient entries (types 2 and 3) get no soil-layer mass and keep their
  // rates per day.
  const int nsm = m->first_nsm_contam;
  EXPECT_EQ(nsm, 3);
  EXPECT_DOUBLE_EQ(m->soil_mass[nsm][4][1], 0.0);
  EXPECT_DOUBLE_EQ(m->soil_init_conc[nsm][4], 5000.0);
  EXPECT_DOUBLE_EQ(m->soil_mass[15][4][1], 0.0);
}

TEST_F(SoilConstituents, RedistributionLayerGeometry) {
  m->inf_redist_on = 1;
  m->porosity_on = 1;
  m->mixing_layer_depth = 5.0;
  m->top_layer_depth = 20.0;
  m->soil_moist_depth = 50.0;
  prepare();
  EXPECT_EQ(m->num_soil_con_layers, 3);
  init_soil_constituent_mass(*m);
  ASSERT_EQ(global_error.fatal, 0);
  ASSERT_EQ(m->soil_layer_thick.count(), 3);
  EXPECT_DOUBLE_EQ(m->soil_layer_thick[2], 0.15);
  EXPECT_DOUBLE_EQ(m->soil_layer_thick[3], 0.30);
  EXPECT_DOUBLE_EQ(m->soil_layer_bottom[3], 0.50);
}

TEST_F(SoilConstituents, CoincidingDepthsGiveOneLayer) {
  m->inf_redist_on = 1;
  m->porosity_on = 1;
  m->mixing_layer_depth = 0.0;  // takes the top layer depth
  m->top_layer_depth = 0.0;     // takes the soil moisture depth
  m->soil_moist_depth = 10.0;
  prepare();
  EXPECT_DOUBLE_EQ(m->mixing_layer_depth, 10.0);
  ASSERT_EQ(m->num_soil_con_layers, 1);
  // The per-layer soil water of the constituents is its own [cell][layer]
  // array; the Richards node arrays stay absent.
  EXPECT_EQ(m->soil_layer_theta.rows(), 7);
  EXPECT_EQ(m->soil_layer_theta.cols(), 1);
  EXPECT_EQ(m->soil_layer_thetas.cols(), 1);
  EXPECT_TRUE(m->THETA.empty());
  EXPECT_TRUE(m->THETAS.empty());
  for (int c = 1; c <= 7; ++c) m->porosity[c] = 0.5;
  init_soil_constituent_mass(*m);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(m->soil_layer_thick[1], 0.1);
  EXPECT_DOUBLE_EQ(m->soil_layer_thick[2], 0.0);
  EXPECT_DOUBLE_EQ(m->soil_layer_bottom[3], 0.1);
  // M = C0 h1 gs^2 2.65 (1 - porosity) for both contaminants.
  for (int i = 1; i <= 2; ++i) EXPECT_DOUBLE_EQ(m->soil_mass[i][6][1], 5.0 * 0.1 * 900.0 * 2.65 * 0.5);
}

TEST_F(SoilConstituents, LayeredSoilWithoutMixingDepthUsesTheFirstHorizon) {
  m->multi_layer_on = 1;
  m->mixing_layer_depth = 0.0;
  prepare();
  EXPECT_EQ(m->num_soil_con_layers, 2);
  m->soil_type_params.resize(2);
  m->soil_type_params[1].id = 1;
  m->soil_type_params[1].thickness[1] = 12.0;  // cm
  m->soil_type_params[1].theta_s[1] = 0.5;
  for (int c = 1; c <= 7; ++c) m->soiltype[c] = 1;
  init_soil_constituent_mass(*m);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m->soil_layer_thick.count(), 3);
  EXPECT_DOUBLE_EQ(m->soil_mass[1][5][1], 0.5 * 0.12 * 5.0 * 900.0 * 2.65);
}

TEST_F(SoilConstituents, SoilLayersNeedTheCellPorosity) {
  m->green_ampt_on = 1;
  m->mixing_layer_depth = 5.0;
  prepare();
  const std::string out = stdout_of([&] { init_soil_constituent_mass(*m); });
  EXPECT_EQ(global_error.fatal, 1);
  // The refusal names both cards.
  EXPECT_NE(out.find("Error: the SOIL_CON_TRANS card (soil constituent transport) needs the soil porosity of every "
                     "cell: give the POROSITY card"),
            std::string::npos)
      << out;
}

// Richards columns take no POROSITY map: the top soil's porosity is the
// saturated water content of the first layer of each cell's soil type.
TEST_F(SoilConstituents, RichardsColumnsGiveThePorosityOfTheirFirstLayer) {
  m->richards_on = 1;
  m->mixing_layer_depth = 5.0;
  prepare();
  m->soil_type_params.resize(3);
  m->soil_type_params[1].id = 1;
  m->soil_type_params[1].theta_s[1] = 0.45;
  m->soil_type_params[2].id = 2;
  m->soil_type_params[2].theta_s[1] = 0.30;
  for (int c = 1; c <= 7; ++c) m->soiltype[c] = c <= 3 ? 1 : 2;
  const std::string out = stdout_of([&] { init_soil_constituent_mass(*m); });
  ASSERT_EQ(global_error.fatal, 0) << out;
  ASSERT_EQ(m->soil_layer_thick.count(), 1);
  EXPECT_DOUBLE_EQ(m->soil_mass[1][2][1], 5.0 * 0.05 * 900.0 * 2.65 * (1.0 - 0.45));
  EXPECT_DOUBLE_EQ(m->soil_mass[1][6][1], 5.0 * 0.05 * 900.0 * 2.65 * (1.0 - 0.30));
}
