// The constituent masses taken at an event's start and end and at the run's
// end, and the arithmetic of the balance errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "output/mass_totals.h"
#include "output/output_steps.h"
#include "quality/nsm.h"
#include "run/clock.h"
#include "tests/output/quality_output_fixture.h"

namespace {

class MassTotals : public testing::Test {
 protected:
  output_test_folder dir_;
};

// Makes m's pass the first of an event (init_event acts) and an event end
// (finish_event acts), quiet.
void event_pass(model& m) {
  m.dt = 30.0;
  m.step_days = 1e-7;
  m.current_time = m.event_start_time = 2453000.5;
  m.ov_timestep_days = 30.0 / 86400.0;
  m.toolbox_run = 1;
  m.long_term = 1;
  m.event_over = 1;
}

void run_step(void (*step)(model&), model& m) {
  testing::internal::CaptureStdout();
  step(m);
  testing::internal::GetCapturedStdout();
}

// Two cells, grams in the tables, kilograms in the totals.
TEST_F(MassTotals, EventStartAndEndTakeTheMassesOfEveryMedium) {
  auto m = tracer_model();
  event_pass(*m);
  m->contam_mass[1][1] = 500.0;
  m->contam_mass[1][2] = 1500.0;
  for (int l = 1; l <= 3; ++l) {
    m->soil_mass[1][1][l] = 1000.0 * l;  // 6 kg
    m->soil_mass[1][2][l] = 500.0;       // 1.5 kg
  }
  m->event_ov_precip_mass[1] = 3.0;  // cleared at the start
  run_step(init_event, *m);
  EXPECT_DOUBLE_EQ(m->event_ov_mass_init[1], 2.0);
  EXPECT_DOUBLE_EQ(m->event_soil_mass_init[1], 7.5);
  EXPECT_EQ(m->event_ov_land_mass[1], 0.0);  // the soil layers hold it
  EXPECT_EQ(m->event_ov_precip_mass[1], 0.0);

  // At the end the sediment-bound table holds dissolved + sorbed (the
  // transport step ran last).
  m->contam_mass[1][1] = 250.0;
  m->ov_sed_contam_mass[1][1] = 250.0 + 40.0;
  m->ov_sed_contam_mass[1][2] = 1500.0 + 10.0;
  m->soil_mass[1][1][1] = 0.0;
  run_step(finish_event, *m);
  EXPECT_DOUBLE_EQ(m->event_ov_mass_final[1], 1.75);
  EXPECT_DOUBLE_EQ(m->event_ov_attached_final[1], 0.05);
  EXPECT_DOUBLE_EQ(m->event_soil_mass_final[1], 6.5);

  // A source step that ran after the last transport step left the sorbed
  // mass alone in the table.
  m->ov_con.sorbed_pool_holds_total = false;
  EXPECT_DOUBLE_EQ(ov_attached_mass(*m, 1), 1.8);
}

TEST_F(MassTotals, WithoutSoilLayersTheUndissolvedMassIsTheOverlandSoilMass) {
  auto m = tracer_model(2, 0, 0);
  event_pass(*m);
  m->soil_init_conc[1][1] = 2500.0;
  m->soil_init_conc[1][2] = 1500.0;
  run_step(init_event, *m);
  EXPECT_DOUBLE_EQ(m->event_ov_land_mass[1], 4.0);
  m->soil_init_conc[1][2] = 500.0;  // 1 kg went into the water
  run_step(finish_event, *m);
  EXPECT_DOUBLE_EQ(m->event_ov_land_mass_final[1], 3.0);
  EXPECT_EQ(m->event_ov_attached_final[1], 0.0);
  EXPECT_EQ(m->event_soil_mass_init[1], 0.0);
}

// The run's final masses: soil layers, dissolved, sorbed and, without soil
// layers, the undissolved mass make the global final. A lake cell's
// dissolved mass is the lake's.
TEST_F(MassTotals, RunEndStoresTheFinalMassesAndTheirGlobalShare) {
  auto m = tracer_model();
  m->lakes_on = 1;
  m->lake_mask = {0, 0, 1};
  m->contam_mass[1][1] = 800.0;
  m->contam_mass[1][2] = 5000.0;
  m->ov_sed_contam_mass[1][1] = 800.0 + 200.0;
  m->ov_sed_contam_mass[1][2] = 5000.0;
  m->soil_mass[1][2][3] = 4000.0;
  // Handed to the soil since its step last ran: 300 g infiltrated, 100 g
  // given back to the water, 50 g of sorbed mass deposited. The soil's own
  // block has not booked it; the watershed holds it.
  m->soil_con.infil_mass.reset(1, 2);
  m->soil_con.exch_mass.reset(1, 2);
  m->soil_con.infil_mass[1][1] = 300.0;
  m->soil_con.exch_mass[1][2] = 100.0;
  ASSERT_GE(m->soil_sed_contam_mass.count(), 1);
  m->soil_sed_contam_mass[1][2] = 50.0;
  m->GLOBAL_MASS_FINAL[1] = 99.0;  // cleared: no channel constituents
  summary_of(*m, dir_, write_run_summary);
  EXPECT_DOUBLE_EQ(m->OV_MASS_FINAL[1], 0.8);
  EXPECT_DOUBLE_EQ(m->SOIL_MASS_FINAL[1], 4.0);
  EXPECT_DOUBLE_EQ(m->GLOBAL_MASS_FINAL[1], 0.8 + 4.0 + 0.2 + 0.25);

  auto plain = tracer_model(2, 0, 0);
  plain->contam_mass[1][2] = 300.0;
  plain->soil_init_conc[1][1] = 1200.0;
  summary_of(*plain, dir_, write_run_summary);
  EXPECT_DOUBLE_EQ(plain->OV_MASS_FINAL[1], 0.3);
  EXPECT_DOUBLE_EQ(plain->OV_LAND_MASS_FINAL[1], 1.2);
  EXPECT_DOUBLE_EQ(plain->GLOBAL_MASS_FINAL[1], 1.5);
}

TEST(BalanceError, InAtOrBelowTheFloorGivesZero) {
  struct error_case {
    double in, out, error;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const error_case& c : {error_case{0.0, 5.0, 0.0}, error_case{1e-16, 0.0, 0.0}, error_case{10.0, 9.0, 10.0},
                              error_case{4.0, 5.0, -25.0}, error_case{-3.0, 1.0, 0.0}})
    EXPECT_DOUBLE_EQ(balance_error(c.in, c.out), c.error) << c.in << " " << c.out;
  EXPECT_EQ(printable(nan), 0.0);
  EXPECT_EQ(printable(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(printable(-2.5), -2.5);
}

// Signed terms go to the side their sign says; clipping a negative cell
// mass to zero made mass, a gain of the overland water.
TEST(BalanceError, EventBalancesCountSignedTermsOnTheirSide) {
  auto m = tracer_model();
  m->event_ov_mass_init[1] = 1.0;
  m->event_ov_precip_mass[1] = 2.0;
  m->event_ov_neg_mass[1] = 0.25;
  m->event_ov_uptake_mass[1] = -0.5;      // into the soil
  m->event_ov_sed_source_mass[1] = 0.75;  // released from the sediment
  m->event_ov_mass_out[1] = 3.0;
  m->event_ov_qlat_mass[1] = 100.0;  // not this run's: no explicit channels
  const mass_balance ov = ov_event_balance(*m, 1);
  EXPECT_DOUBLE_EQ(ov.in, 4.0);
  EXPECT_DOUBLE_EQ(ov.out, 3.5);
  // What the cells gave the channel lakes left the overland water: what
  // the lakes took in less what was on its way into them at the start.
  m->lakes_on = 1;
  m->event_lake_ov_inflow_mass[1] = 0.75;
  m->event_lake_ov_in_transit[1] = -0.25;
  EXPECT_DOUBLE_EQ(ov_event_balance(*m, 1).out, 4.0);
  EXPECT_DOUBLE_EQ(ov_event_balance(*m, 1).error(), 0.0);

  m->event_soil_mass_init[1] = 5.0;
  m->event_soil_exch_in_mass[1] = 0.5;
  m->event_soil_sed_mass[1] = 1.0;  // deposited
  m->event_soil_uptake_mass[1] = 0.5;
  m->event_soil_mass_final[1] = 6.0;
  const mass_balance soil = soil_event_balance(*m, 1);
  EXPECT_DOUBLE_EQ(soil.in, 6.5);
  EXPECT_DOUBLE_EQ(soil.out, 6.5);
  EXPECT_DOUBLE_EQ(soil.error(), 0.0);
}

// A nutrient pool's exfiltration is that of the species it feeds, 0 for a
// pool that feeds none, and it is the same figure in the balance (with a
// water table, where the event's soil block prints the line); the
// plants' uptake is a contaminant's term only.
TEST(BalanceError, NutrientPoolsTakeTheExfiltrationOfTheirSpecies) {
  auto m = tracer_model();
  add_constituents(*m, nsm_pool_count, 2, 0);  // list positions 2 .. 14
  ASSERT_GE(m->constituent_type.count(), 14);
  m->nutrients = 1;
  const int f = m->first_nsm_contam = 2;
  for (int p = 0; p < nsm_pool_count; ++p) m->constituent_type[f + p] = p < nsm_species_count ? 2 : 3;
  const int no3_pool = f + nsm_pool::no3;
  const int no3 = f + nsm_sp::NO3;
  m->event_soil_exfil_mass[no3] = 0.75;
  m->event_soil_exfil_mass[no3_pool] = 0.125;  // the species at the pool's position
  m->event_soil_mass_init[no3_pool] = 2.0;
  m->event_soil_mass_final[no3_pool] = 1.25;
  m->event_soil_uptake_mass[no3_pool] = 5.0;  // no pool's: nothing books it
  EXPECT_DOUBLE_EQ(soil_event_exfil(*m, no3_pool), 0.75);
  EXPECT_DOUBLE_EQ(soil_event_balance(*m, no3_pool).out, 1.25);  // no water table: no exfiltration line
  m->water_table_on = 1;
  EXPECT_DOUBLE_EQ(soil_event_balance(*m, no3_pool).out, 2.0);
  EXPECT_DOUBLE_EQ(soil_event_exfil(*m, f + nsm_pool::org_stable_n), 0.0);
  EXPECT_DOUBLE_EQ(soil_event_exfil(*m, 1), 0.0);  // the tracer's own (none)
}

}  // namespace
