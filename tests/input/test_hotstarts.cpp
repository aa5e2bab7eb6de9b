// Initial snow, overland hotstart, the uniform initial water surface and the
// soil-moisture hotstart.
#include <gtest/gtest.h>

#include <string>

#include "input/grid_readers.h"
#include "tests/input/grid_fixture.h"

namespace {
// Checks the starting state that read_snow_and_hotstart and read_soil_moisture_hotstart put into
// the model: snow, overland water and soil moisture. A test reads the fixture cells, sets the run
// parameters, opens the map it needs and then calls the reader, which finds the map through the
// model's file object. Values are checked by cell number, 1 to 7, along the rows of the grid.
class Hotstarts : public grid_input_test {
 protected:
  // Asks for the soil-moisture hotstart and opens its map (0.2 on most
  // cells, 0.3 on cell 2, 0.25 on cell 7).
  void open_soil_moisture_hotstart() {
    m->run_params.read_sm_hotstart_on = 1;
    m->run_params.read_sm_hotstart = write("sm.map", map_text("0 0.2 0.3 0\n0.2 0.2 0.2 0\n0 0.2 0.25 0\n0 0 0 0\n"));
    ASSERT_TRUE(file_open(m->sm_hotstart_file, m->run_params.read_sm_hotstart, "r"));
  }
};
}  // namespace

TEST_F(Hotstarts, UniformSnowSetsDepthAndTheSnowFlag) {
  for (double swe : {0.05, 0.0}) {
    SCOPED_TRACE(swe);
    fresh_model();
    read_fixture_cells();
    m->run_params.init_swe_kind = 3;
    m->run_params.init_swe_depth_value = swe;
    read_snow_and_hotstart(*m);
    ASSERT_EQ(global_error.fatal, 0);
    for (int c = 1; c <= 7; ++c) {
      EXPECT_DOUBLE_EQ(m->swe[c], swe);
      // The depth is ten times the water equivalent, so 0.05 gives 0.5.
      EXPECT_DOUBLE_EQ(m->snow_depth[c], swe * 10.0);
    }
    EXPECT_EQ(m->snowfall_flag, 1);  // even for a value of 0
  }
}

TEST_F(Hotstarts, SnowMapIsReadAndClosed) {
  m->long_term = 1;
  read_fixture_cells();
  m->run_params.init_swe_kind = 1;
  m->run_params.init_swe_depth = write("swe.map", map_text("0 0.1 0 0\n0 0 0 0\n0 0 0.2 0\n0 0 0 0\n"));
  ASSERT_TRUE(file_open(m->swe_hotstart_file, m->run_params.init_swe_depth, "r"));
  capture(read_snow_and_hotstart);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(m->swe[1], 0.1);
  EXPECT_DOUBLE_EQ(m->snow_depth[7], 2.0);
  EXPECT_EQ(m->swe_hotstart_file.file, nullptr);
  EXPECT_EQ(m->snowfall_flag, 1);
  // Snow alone does not count as surface water, even in a long-term run, where the flag could be
  // set.
  EXPECT_EQ(m->surface_water_at_start, 0);
}

TEST_F(Hotstarts, InitialWaterSurfaceFloodsOnlyTheLowerCells) {
  for (int long_term : {0, 1}) {
    SCOPED_TRACE(long_term);
    fresh_model();
    m->long_term = long_term;
    read_fixture_cells();
    // Against the water surface at 100.0, cell 1 lies 0.8 below it and the other cells lie above
    // it.
    m->elev[1] = 99.2;
    m->elev[2] = 100.3;
    for (int c = 3; c <= 7; ++c) m->elev[c] = 101.0;
    // Hotstart depth 0.5 on cells 1 and 2.
    m->run_params.ov_init_depth_on = 1;
    m->run_params.ov_init_depth = write("ov.map", map_text("0 0.5 0.5 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n"));
    ASSERT_TRUE(file_open(m->ov_hotstart_file, m->run_params.ov_init_depth, "r"));
    m->run_params.init_elev_head_on = 1;
    m->run_params.init_elev_head = 100.0;
    capture(read_snow_and_hotstart);
    ASSERT_EQ(global_error.fatal, 0);
    // The water surface replaces the hotstart depth of 0.5 in cell 1, as 100.0 - 99.2 = 0.8. Cell
    // 2, at 100.3, keeps its 0.5, and cell 3 stays dry instead of getting a negative depth.
    EXPECT_NEAR(m->ov_depth[1], 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(m->ov_depth[2], 0.5);
    EXPECT_DOUBLE_EQ(m->ov_depth[3], 0.0);
    EXPECT_EQ(m->ov_depth_old[1], m->ov_depth[1]);
    EXPECT_EQ(m->ov_depth_old[2], 0.5);
    // Only long-term runs note the water at the start.
    EXPECT_EQ(m->surface_water_at_start, long_term);
    EXPECT_EQ(m->ov_water_present, long_term);
  }
}

TEST_F(Hotstarts, SoilMoistureHotstartReachesEveryScheme) {
  m->inf_redist_on = 1;
  read_fixture_cells();
  // Eight elements cover cells 1 to 7 plus the unused element 0; the test sizes this array itself
  // before the reader fills it.
  m->redist_theta_surf.assign(8, 0.0);
  // A failed ASSERT inside the helper ends only the helper; this wrapper ends the test as well, so
  // the reader is not called with a map that did not open.
  ASSERT_NO_FATAL_FAILURE(open_soil_moisture_hotstart());
  capture(read_soil_moisture_hotstart);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_DOUBLE_EQ(m->surf_moisture[2], 0.3);
  EXPECT_DOUBLE_EQ(m->init_moisture[2], 0.3);
  EXPECT_DOUBLE_EQ(m->redist_theta[7], 0.25);
  EXPECT_DOUBLE_EQ(m->redist_theta_surf[7], 0.25);
}

TEST_F(Hotstarts, SoilMoistureHotstartWithoutAnInfiltrationSchemeIsRefused) {
  read_fixture_cells();
  ASSERT_NO_FATAL_FAILURE(open_soil_moisture_hotstart());
  capture(read_soil_moisture_hotstart);
  // The map is the same as in the test above; the difference is that inf_redist_on is not set
  // here.
  EXPECT_EQ(global_error.fatal, 1);
}
