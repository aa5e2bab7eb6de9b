/*
 * Pins the state of a newly built model: silent construction and destruction, the defaults that
 * are not zero, and independence from earlier instances. Setup code that leaves a field alone
 * inherits these values, so changing a default changes such runs.
 */
#include <gtest/gtest.h>

#include <memory>

#include "run/model.h"

namespace {

TEST(Model, ConstructionAndReleasePrintNothing) {
  testing::internal::CaptureStdout();
  // Both captures start before the model exists and are read after its block closes, so output
  // from the destructor would be caught as well.
  testing::internal::CaptureStderr();
  { auto m = std::make_unique<model>(); }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Model, NonZeroDefaults) {
  auto m = std::make_unique<model>();
  EXPECT_DOUBLE_EQ(m->discharge_output_factor, 35.314667);
  EXPECT_EQ(m->grass_float_maps_on, 1);
  EXPECT_DOUBLE_EQ(m->snow_darcy, -1.0);
  EXPECT_EQ(m->con_sweep_flag, 1);
  EXPECT_DOUBLE_EQ(m->overbank_max_dv, 0.01);
  EXPECT_EQ(m->lake_first_pass_on, 1);
  EXPECT_EQ(m->con_output_name, "con_output");
  EXPECT_EQ(m->uniform_rain_steps, 1);
  EXPECT_DOUBLE_EQ(m->snow_default_a, 3.0);
  EXPECT_DOUBLE_EQ(m->snow_default_b, 0.67);
  EXPECT_EQ(m->snow_default_seconds, 3600);
  EXPECT_DOUBLE_EQ(m->snow_melt_const_a, 80.0);
  EXPECT_DOUBLE_EQ(m->snow_melt_const_b, 27.0);
  EXPECT_EQ(m->gw_sweep_flag, 1);
  EXPECT_EQ(m->gw_exfil_summary_on, 1);
  EXPECT_EQ(m->num_contam_table, -1);
  EXPECT_EQ(m->flush_buffer, 5000);

  // Nested records carry defaults of their own. The two hotstart fields hold the text "0", not an
  // empty string.
  EXPECT_EQ(m->run_params.calib_comp_data, 1);
  EXPECT_EQ(m->run_params.calib_obj_func, 1);
  EXPECT_EQ(m->run_params.write_sm_hotstart, "0");
  EXPECT_EQ(m->run_params.read_sm_hotstart, "0");
  EXPECT_EQ(m->run_params.xy_output.xybdyoutput_mask_on, -1);
  EXPECT_DOUBLE_EQ(m->settings.latitude, 32.0);
  EXPECT_DOUBLE_EQ(m->settings.longitude, -90.0);
  EXPECT_EQ(m->precip_params.rain_interpolation, 1);

  EXPECT_DOUBLE_EQ(m->top_layer_depth, 40.0);
  EXPECT_DOUBLE_EQ(m->soil_moist_depth, 40.0);
  EXPECT_DOUBLE_EQ(m->mixing_layer_depth, 40.0);
  EXPECT_EQ(m->overland_scheme, 2);
  EXPECT_DOUBLE_EQ(m->kinetics_timestep_factor, 1.0);
  EXPECT_DOUBLE_EQ(m->gw_relax_coeff, 1.0);
  EXPECT_DOUBLE_EQ(m->m_river, 1.0);

  // A sample of the zero defaults: nothing is open or allocated.
  EXPECT_EQ(m->summary_file.file, nullptr);
  EXPECT_EQ(m->keep_running, 0);
  EXPECT_EQ(m->num_cells, 0);
  EXPECT_TRUE(m->mask.empty());
}

TEST(Model, EveryRunStartsFromTheSameState) {
  auto first = std::make_unique<model>();
  first->dt = 30.0;
  first->snow_default_a = 9.0;
  first->settings.rows = 40;
  // The first model is destroyed before the second is built, so a changed value could reappear
  // only through state kept outside the object, or through a field left without an initial value.
  first.reset();
  auto second = std::make_unique<model>();
  EXPECT_DOUBLE_EQ(second->dt, 0.0);
  EXPECT_DOUBLE_EQ(second->snow_default_a, 3.0);
  EXPECT_EQ(second->settings.rows, 0);
}

}  // namespace
