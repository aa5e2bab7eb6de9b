#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "output/water_balance.h"
#include "run/model.h"
#include "tests/output/output_test_support.h"

namespace {

// One 10 m cell. At the start 100 m3 on the surface; 900 m3 of rain; at the
// end 4 m on the cell (400 m3) and 600 m3 out of the outlet: closed.
std::unique_ptr<model> closed_surface_run() {
  auto m = small_grid_model();
  m->initial_surface_volume = 100.0;
  m->rain_volume_all = 900.0;
  m->outlet_vol_run = 600.0;
  m->ov_depth[1] = 4.0;
  return m;
}

void expect_finite(const water_balance& b) {
  for (double e : {b.overall_error, b.surface_error, b.gw_error, b.simple_soil_error, b.sacramento.residual})
    EXPECT_TRUE(std::isfinite(e));
  for (double p : b.sacramento.init_percent) EXPECT_TRUE(std::isfinite(p));
  for (double p : b.sacramento.final_percent) EXPECT_TRUE(std::isfinite(p));
}

// Too little water at the end is a positive error, too much a negative one,
// each a percentage of the storage at the start plus what came in (the
// surface error: of the surface storage at the end plus what came in).
TEST(WaterBalance, ErrorIsTheMissingShareOfTheWater) {
  struct row {
    double outflow;
    double overall;
    double surface;
  };
  for (const row& r : {row{600.0, 0.0, 0.0}, row{500.0, 10.0, 100.0 / 1300.0 * 100.0},
                       row{700.0, -10.0, -100.0 / 1300.0 * 100.0}}) {
    SCOPED_TRACE(r.outflow);
    auto m = closed_surface_run();
    m->outlet_vol_run = r.outflow;
    const water_balance b = compute_water_balance(*m);
    EXPECT_DOUBLE_EQ(b.storage_init, 100.0);
    EXPECT_DOUBLE_EQ(b.storage_final, 400.0);
    EXPECT_DOUBLE_EQ(b.inputs, 900.0);
    EXPECT_DOUBLE_EQ(b.outputs, r.outflow);
    EXPECT_NEAR(b.overall_error, r.overall, 1e-12);
    EXPECT_NEAR(b.surface_error, r.surface, 1e-12);
  }
}

// Every flux across the watershed's edge, balanced by as much water more at
// the outlet (an input) or more rain (an output), leaves the balance closed:
// a term on the wrong side, or left out, would show as 100 m3 missing or
// created.
TEST(WaterBalance, EveryInputAndOutputKeepsItClosed) {
  struct row {
    const char* term;
    std::function<void(model&)> set;
  };
  const row rows[] = {
      {"overland point sources", [](model& m) { m.vol_ov_point_sources = 100.0; m.outlet_vol_run += 100.0; }},
      {"channel point sources", [](model& m) { m.vol_chan_point_sources = 100.0; m.outlet_vol_run += 100.0; }},
      {"groundwater head boundaries", [](model& m) { m.gw_head_bdy_flux = 100.0; m.outlet_vol_run += 100.0; }},
      {"groundwater to lakes", [](model& m) { m.vol_gw_to_lakes = 100.0; m.outlet_vol_run += 100.0; }},
      {"groundwater to rivers", [](model& m) { m.vol_gw_to_river = 100.0; m.outlet_vol_run += 100.0; }},
      {"overland boundary gains",
       [](model& m) {
         m.ov_boundary_on = 1;
         m.bdy_source_vol = 60.0;
         m.bdy_removed_vol = 40.0;
         m.outlet_vol_run += 100.0;
       }},
      {"overland boundary losses",
       [](model& m) {
         m.ov_boundary_on = 1;
         m.bdy_normal_out_vol = 50.0;
         m.bdy_added_vol = 30.0;
         m.bdy_sink_vol = 20.0;
         m.rain_volume_all += 100.0;
       }},
      {"evaporation",
       [](model& m) {
         m.soil_et_vol_total = 70.0;
         m.richards_et_vol_total = 30.0;
         m.rain_volume_all += 100.0;
       }},
      {"lake evaporation", [](model& m) { m.cumulative_lake_evap = 100.0; m.rain_volume_all += 100.0; }},
      {"lakes to groundwater", [](model& m) { m.vol_lakes_to_gw = 100.0; m.rain_volume_all += 100.0; }},
      {"rivers to groundwater", [](model& m) { m.vol_river_to_gw = 100.0; m.rain_volume_all += 100.0; }},
      {"Green-Ampt infiltration",
       [](model& m) {
         m.green_ampt_on = 1;
         m.inf_vol_total = 100.0;
         m.rain_volume_all += 100.0;
       }},
      {"flux below the soil", [](model& m) { m.vol_downward_flux = 100.0; m.rain_volume_all += 100.0; }},
      {"water left in drains", [](model& m) { m.vol_drains_final = 100.0; m.rain_volume_all += 100.0; }},
      {"exfiltration from a water table that is not simulated",
       [](model& m) {
         m.water_table_on = 1;
         m.exfil_vol_total = 100.0;
         m.outlet_vol_run += 100.0;
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.term);
    auto m = closed_surface_run();
    r.set(*m);
    EXPECT_NEAR(compute_water_balance(*m).overall_error, 0.0, 1e-12);
  }
}

// A long-term run that starts under snow: the snow at the start is storage,
// and so is the melt water its packets still hold at the end (one 10 m
// cell: 0.5 m of snow water is 50 m3; 0.2 m left in the pack and 0.1 m in a
// packet, 0.05 m of it released, are 25 m3).
TEST(WaterBalance, SnowAtTheStartAndInThePacketsIsStorage) {
  auto m = closed_surface_run();
  m->long_term = 1;
  m->initial_snow_volume = 50.0;
  m->swe = {0.0, 0.2};
  m->melt_packets.reset(1, 6, 3);
  m->melt_packet_max = 1;
  m->melt_packets[1][1][0] = 0.05;
  m->melt_packets[1][1][1] = 0.1;
  m->outlet_vol_run += 25.0;  // the other 25 m3 of the snow
  const water_balance b = compute_water_balance(*m);
  EXPECT_DOUBLE_EQ(b.snow_final, 25.0);
  EXPECT_DOUBLE_EQ(b.storage_init, 150.0);
  EXPECT_NEAR(b.overall_error, 0.0, 1e-12);
  EXPECT_NEAR(b.surface_error, 0.0, 1e-12);
}

// Rain infiltrates, drains through the soil into the aquifer and raises the
// water table: the watershed and the aquifer both close.
TEST(WaterBalance, RechargeHeldInTheAquiferCloses) {
  auto m = closed_surface_run();
  m->gw_on = 1;
  m->inf_vol_total = 200.0;
  m->vol_downward_flux = 200.0;
  m->gw_recharge = 200.0;
  m->gw_inputs = 200.0;
  m->outlet_vol_run = 400.0;
  m->initial_gw_storage = 50.0;
  m->elevgw = {0.0, 6.0};
  m->bottom_elev = {0.0, 1.0};
  m->gw_porosity = {0.0, 0.5};  // 5 m x 0.5 x 100 m2 = 250 m3
  m->gw_storage_coeff = {0.0, 0.2};  // what the last step used: not the measure of the aquifer's water
  const water_balance b = compute_water_balance(*m);
  EXPECT_DOUBLE_EQ(b.aquifer_final, 250.0);
  EXPECT_DOUBLE_EQ(b.gw_final, 250.0);
  EXPECT_DOUBLE_EQ(b.storage_init, 150.0);
  EXPECT_DOUBLE_EQ(b.storage_final, 650.0);
  EXPECT_NEAR(b.overall_error, 0.0, 1e-12);
  EXPECT_NEAR(b.gw_error, 0.0, 1e-12);

  m->gw_inputs = 150.0;  // the aquifer holds 50 m3 more than it was given: its start over again
  EXPECT_NEAR(compute_water_balance(*m).gw_gap, 50.0, 1e-9);
  EXPECT_NEAR(compute_water_balance(*m).gw_error, 100.0, 1e-12);
}

// A 10 m cell over an aquifer whose bottom lies 4 m below the ground, at
// porosity 0.5: below the ground the aquifer holds its saturated thickness
// at its porosity, above the ground the water whole, as the solver stores a
// flooded cell. A well injected what the aquifer gained over the 200 m3 it
// held with the table at the ground; the aquifer and the watershed close.
TEST(WaterBalance, FloodedAquiferHoldsItsWaterAboveTheGroundWhole) {
  struct row {
    double head;
    double held;
  };
  for (const row& r : {row{4.0, 150.0}, row{5.0, 200.0}, row{5.3, 230.0}, row{7.0, 400.0}}) {
    SCOPED_TRACE(r.head);
    auto m = closed_surface_run();
    m->gw_on = 1;
    m->soil_moist_acct = 1;  // the buckets' coupling; a zone of no depth
    m->porosity = {0.0, 0.45};
    m->soil_moist_depth = 0.0;
    m->top_layer_depth = 0.0;
    m->elev = {0.0, 5.0};
    m->bottom_elev = {0.0, 1.0};
    m->gw_porosity = {0.0, 0.5};
    m->elevgw = {0.0, r.head};
    m->initial_gw_storage = 200.0;
    m->gw_inputs = r.held - 200.0;  // the well: a negative pumping is water put in
    m->gw_pumping = 200.0 - r.held;
    const water_balance b = compute_water_balance(*m);
    EXPECT_NEAR(b.aquifer_final, r.held, 1e-9);
    EXPECT_NEAR(b.gw_gap, 0.0, 1e-9);
    EXPECT_NEAR(b.gw_error, 0.0, 1e-12);
    EXPECT_NEAR(b.overall_error, 0.0, 1e-12);
  }
}

// A soil-moisture column: 50 m3 at the start, 100 infiltrated, 25
// evaporated (5 of them straight from the surface), 10 through its bottom:
// 120 m3 (120 cm on 100 m2) stay.
TEST(WaterBalance, SoilColumnClosesOnItsOwnTotals) {
  auto m = closed_surface_run();
  m->soil_moist_acct = 1;
  m->initial_soil_water = 50.0;
  m->vol_soil_simple_init = 50.0;
  m->inf_vol_total = 100.0;
  m->soil_et_vol_total = 25.0;
  m->vol_direct_evap = 5.0;
  m->vol_downward_flux = 10.0;
  m->sm_storage_total = {0.0, 120.0};
  water_balance b = compute_water_balance(*m);
  EXPECT_DOUBLE_EQ(b.soil_simple_final, 120.0);
  EXPECT_DOUBLE_EQ(b.soil_final, 120.0);
  EXPECT_NEAR(b.simple_soil_error, 0.0, 1e-12);

  m->sm_storage_total[1] = 105.0;  // 15 of 150 m3 missing
  b = compute_water_balance(*m);
  EXPECT_NEAR(b.simple_soil_error, 10.0, 1e-12);
}

// A Sacramento run: the stores hold the soil (tension) and groundwater (free)
// water; infiltration moves water into them, so it is no output, while deep
// recharge leaves. Stores of 10 mm each (capacity 20 mm) at the start, 12 mm
// at the end, over 100 m2 (0.1 m3 per mm): 100 mm in, 20 mm evaporated,
// 60 mm to the channels, 10 mm to deep groundwater.
// Sacramento stores of 20 mm over 100 m2 that held 10 mm each at the start
// and `content` mm each at the end.
sacramento_params& sacramento_stores(model& m, double content) {
  m.sacramento_on = 1;
  m.green_ampt_on = 1;
  sacramento_params& sac = m.sac;
  sac.area = 100.0;
  sac.uztwm = sac.uzfwm = sac.lztwm = sac.lzfpm = sac.lzfsm = 20.0;
  sac.initial = {10, 10, 10, 10, 10};
  sac.uztwc = sac.uzfwc = sac.lztwc = sac.lzfpc = sac.lzfsc = content;
  sac.initial_total = 50.0;
  return sac;
}

TEST(WaterBalance, SacramentoStoresCloseTheWatershed) {
  auto m = closed_surface_run();
  sacramento_params& sac = sacramento_stores(*m, 12.0);
  sac.input_total = 100.0;
  sac.et_total = 20.0;
  sac.chan_inflow_total = 60.0;
  sac.deep_recharge_total = 10.0;
  m->inf_vol_total = 10.0;
  m->outlet_vol_run = 100.0 + 900.0 - 10.0 - 400.0 + 6.0;  // the stores' runoff leaves at the outlet
  m->initial_soil_water = 999.0;  // the soil schemes' own totals do not count
  m->soil_et_vol_total = 999.0;
  const water_balance b = compute_water_balance(*m);
  const sacramento_check& s = b.sacramento;
  EXPECT_DOUBLE_EQ(s.final_total, 60.0);
  EXPECT_NEAR(s.residual, 0.0, 1e-12);
  EXPECT_NEAR(s.residual_volume, 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(s.init_percent[2], 50.0);
  EXPECT_DOUBLE_EQ(s.final_percent[4], 60.0);
  EXPECT_DOUBLE_EQ(s.volume_factor, 0.1);
  EXPECT_NEAR(s.et_volume, 2.0, 1e-12);
  EXPECT_NEAR(s.deep_recharge_volume, 1.0, 1e-12);
  EXPECT_NEAR(b.soil_init, 2.0, 1e-12);
  EXPECT_NEAR(b.gw_init, 3.0, 1e-12);
  EXPECT_NEAR(b.soil_final, 2.4, 1e-12);
  EXPECT_NEAR(b.gw_final, 3.6, 1e-12);
  EXPECT_NEAR(b.evaporation, 2.0, 1e-12);
  EXPECT_NEAR(b.storage_init, 105.0, 1e-12);
  EXPECT_NEAR(b.storage_final, 406.0, 1e-12);
  EXPECT_NEAR(b.overall_error, 0.0, 1e-12);

  sac.deep_recharge_total = 0.0;  // 1 m3 of the 1005 now unaccounted for
  EXPECT_NEAR(compute_water_balance(*m).overall_error, 100.0 / 1005.0, 1e-12);
}

// A long-term Sacramento run: the stores' evapotranspiration stands for the
// soil's, but ponded water the soil scheme evaporates leaves the surface as
// well and is an output of the watershed. 30 of the 400 m3 the closed run
// keeps on the surface evaporate straight from the pond; the soil scheme's
// own evaporation (the water the stores hold) does not count.
TEST(WaterBalance, SacramentoRunBooksThePondsDirectEvaporation) {
  auto m = closed_surface_run();
  sacramento_stores(*m, 10.0);
  m->long_term = 1;
  m->ov_depth[1] = 3.7;
  m->vol_direct_evap = 30.0;
  m->soil_et_vol_total = 80.0;  // the pond's 30 and 50 from the soil columns
  const water_balance b = compute_water_balance(*m);
  EXPECT_NEAR(b.evaporation, 30.0, 1e-12);
  EXPECT_NEAR(b.surface_error, 0.0, 1e-12);
  EXPECT_NEAR(b.overall_error, 0.0, 1e-12);
}

// Lakes and drains each close on their own volumes; a water body the run
// does not simulate has no error.
TEST(WaterBalance, LakeAndDrainNotesCloseOnTheirVolumes) {
  auto m = closed_surface_run();
  m->lakes_on = 1;
  m->num_lakes = 2;
  m->lake_volume = {0.0, 40.0, 25.0};
  m->vol_lakes_init = 50.0;
  m->lake_in_total = 20.0;  // rain on the lakes and flows from cells and channels
  m->lake_out_total = 10.0;
  m->lake_gw_on = 1;
  m->vol_gw_to_lakes = 12.0;
  m->vol_lakes_to_gw = 2.0;
  m->cumulative_lake_evap = 5.0;
  m->storm_sewer_on = 1;
  m->vol_ov_to_drains = 20.0;
  m->vol_gw_to_drains = 5.0;
  m->vol_drains_to_ov = 10.0;
  m->vol_drains_to_chan = 5.0;
  m->vol_drains_final = 10.0;
  m->overland_lake_map_on = 1;
  m->initial_oland_lake_volume = 40.0;
  m->oland_lakes.resize(3);
  m->oland_lakes[1].volume = 20.0;
  m->oland_lakes[2].volume = 30.0;
  m->oland_lakes[1].inflow_volume = 99.0;  // a step's inflow not yet taken in is no run total
  m->olake_gain_volume = 14.0;
  m->olake_loss_volume = 4.0;
  water_balance b = compute_water_balance(*m);
  EXPECT_DOUBLE_EQ(b.lakes_final, 65.0);
  EXPECT_DOUBLE_EQ(b.lake_inflow, 32.0);
  EXPECT_DOUBLE_EQ(b.lake_outflow, 12.0);
  EXPECT_DOUBLE_EQ(b.lake_error, 0.0);
  EXPECT_DOUBLE_EQ(b.drain_error, 0.0);
  EXPECT_DOUBLE_EQ(b.olake_final, 50.0);
  EXPECT_DOUBLE_EQ(b.olake_inflow, 14.0);
  EXPECT_DOUBLE_EQ(b.olake_outflow, 4.0);
  EXPECT_DOUBLE_EQ(b.olake_error, 0.0);

  m->lakes_on = 0;
  m->storm_sewer_on = 0;
  m->overland_lake_map_on = 0;
  m->lake_in_total = 99.0;
  m->vol_ov_to_drains = 99.0;
  m->initial_oland_lake_volume = 99.0;
  b = compute_water_balance(*m);
  EXPECT_EQ(b.lake_error, 0.0);
  EXPECT_EQ(b.drain_error, 0.0);
  EXPECT_EQ(b.olake_error, 0.0);
}

// Nothing at the start and nothing in: every error is 0, never inf or nan.
TEST(WaterBalance, ZeroDenominatorsGiveZero) {
  auto m = small_grid_model();
  m->gw_on = 1;
  m->soil_moist_acct = 1;
  m->sacramento_on = 1;
  m->sac.uztwc = m->sac.uzfwc = m->sac.lztwc = m->sac.lzfpc = m->sac.lzfsc = 1.0;  // zero capacities
  const water_balance b = compute_water_balance(*m);
  expect_finite(b);
  EXPECT_EQ(b.overall_error, 0.0);
  EXPECT_EQ(b.surface_error, 0.0);
  EXPECT_EQ(b.gw_error, 0.0);
  EXPECT_EQ(b.simple_soil_error, 0.0);
  EXPECT_EQ(b.sacramento.final_percent[0], 0.0);
}

}  // namespace
