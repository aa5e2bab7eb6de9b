// Green-Ampt infiltration against its analytic ponded solution, its edge
// cells, the infiltration step's booking, exfiltration and clocks, and the
// long-term dry skip of the overland step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "run/model.h"
#include "overland/green_ampt.h"
#include "overland/infiltration.h"
#include "overland/overland_steps.h"
#include "tests/overland/overland_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

constexpr double cmh = 1.0 / 360000.0;  // m/s per cm/h

// n cells under GREEN_AMPT with K 0.65 cm/h, suction 16.7 cm, porosity 0.44
// and initial moisture 0.10 (deficit 0.34).
std::unique_ptr<model> green_ampt_cells(int n, double dt) {
  auto m = overland_grid(1, n, 10.0, 0.03);
  const std::size_t k = static_cast<std::size_t>(n) + 1;
  m->green_ampt_on = 1;
  m->conductivity_on = 1;
  m->capillary_on = 1;
  m->hyd_cond.assign(k, 0.65 * cmh);
  m->cap_head.assign(k, 0.167);
  m->porosity.assign(k, 0.44);
  m->init_moisture.assign(k, 0.10);
  m->inf_rate.assign(k, 0.0);
  m->inf_depth_cum.assign(k, 0.0);
  m->inf_timestep = dt;
  m->inf_timestep_days = dt / 86400.0;
  m->current_time = 1000.0;
  m->inf_next_time = 1000.0;
  m->inf_last_time = 1000.0 - dt / 86400.0;
  m->step_days = 1.1574074074074074e-7;
  return m;
}

void run_infiltration(model& m, int steps, double rain_depth = 0.0) {
  for (int s = 0; s < steps; ++s) {
    if (rain_depth > 0.0)
      for (int i = 1; i <= m.num_cells; ++i) m.ov_depth[static_cast<std::size_t>(i)] += rain_depth;
    infiltration_step(m);
    m.current_time += m.inf_timestep_days;
  }
}

}  // namespace

TEST(GreenAmpt, PondedCellMatchesAnalyticDepthAfterOneHour) {
  clear_overland_errors();
  auto m = green_ampt_cells(1, 10.0);
  m->ov_depth[1] = 1.0;
  run_infiltration(*m, 360);
  ASSERT_EQ(global_error.code, 0);
  EXPECT_NEAR(m->inf_depth[1], 0.031664, 0.01 * 0.031664);
  EXPECT_NEAR(m->ov_depth[1], 1.0 - m->inf_depth[1], 1e-12);
  EXPECT_NEAR(m->inf_vol_total, m->inf_depth[1] * 100.0, 1e-12);
  EXPECT_EQ(m->inf_depth_cum[1], m->inf_depth[1]);
  EXPECT_GT(m->inf_rate[1], 0.65);  // capacity still above K after 1 h
}

TEST(GreenAmpt, BeforePondingAllTheRainEnters) {
  clear_overland_errors();
  auto m = green_ampt_cells(1, 60.0);
  const double rain = 0.36 * cmh * 60.0;  // 0.36 cm/h, below K
  run_infiltration(*m, 30, rain);
  double total = 0.0;
  for (int s = 0; s < 30; ++s) total += rain;
  EXPECT_EQ(m->inf_depth[1], total);
  EXPECT_EQ(m->ov_depth[1], 0.0);
  EXPECT_NEAR(m->inf_rate[1], 0.36, 1e-9);
}

TEST(GreenAmpt, EdgeCells) {
  // Cells: 1 dry, 2 lake, 3 held boundary, 4 at porosity (S = 0), 5 with a
  // shallow pond that empties.
  clear_overland_errors();
  auto m = green_ampt_cells(5, 600.0);
  m->ov_depth = {0.0, 1e-17, 0.5, 0.5, 0.5, 1e-5};
  m->inf_rate.assign(6, 9.0);
  m->lakes_on = 1;
  m->lake_mask = {0, 0, 1, 0, 0, 0};
  m->ov_boundary_on = 1;
  m->boundary_type = {0, 0, 0, 9, 0, 0};
  m->init_moisture[4] = 0.44;
  m->inf_depth.assign(6, 0.0);
  m->inf_depth[4] = 0.02;
  const double dt = 600.0;
  green_ampt_step(*m, dt);
  EXPECT_EQ(m->ov_depth[1], 0.0);
  EXPECT_EQ(m->inf_rate[1], 0.0);
  EXPECT_EQ(m->inf_depth[1], 0.0);
  EXPECT_EQ(m->ov_depth[2], 0.5);
  EXPECT_EQ(m->inf_rate[2], 0.0);
  EXPECT_EQ(m->inf_depth[2], 0.0);
  EXPECT_EQ(m->ov_depth[3], 0.5);
  EXPECT_GT(m->inf_depth[3], 0.0);
  EXPECT_NEAR(m->bdy_removed_vol, m->inf_depth[3] * 100.0, 1e-15);
  EXPECT_NEAR(m->inf_depth[4], 0.02 + 0.65 * cmh * dt, 1e-15);
  EXPECT_NEAR(m->inf_rate[4], 0.65, 1e-12);
  EXPECT_EQ(m->ov_depth[5], 0.0);
  EXPECT_EQ(m->inf_depth[5], 1e-5);
  EXPECT_DOUBLE_EQ(m->inf_rate[5], 1e-5 / dt * 360000.0);
}

TEST(GreenAmpt, ProjectWithoutItsSoilMapsIsRefused) {
  clear_overland_errors();
  auto m = green_ampt_cells(2, 60.0);
  m->capillary_on = 0;
  m->ov_depth[1] = 0.1;
  const std::string text = stdout_of([&] { run_infiltration(*m, 1); });
  EXPECT_NE(text.find("Green-Ampt infiltration (GREEN_AMPT) needs the soil inputs CAPILLARY"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(m->ov_depth[1], 0.1);
  EXPECT_EQ(m->inf_vol_total, 0.0);
}

TEST(GreenAmpt, SoilValuesThatWouldCreateWaterAreRefused) {
  struct bad_soil {
    const char* name;
    double k, psi, phi, theta;
    const char* line;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const bad_soil& b :
       {bad_soil{"negative conductivity", -0.1 * cmh, 0.167, 0.44, 0.10,
                 "Green-Ampt infiltration (GREEN_AMPT): in cell 2 the saturated hydraulic conductivity (CONDUCTIVITY) "
                 "is negative or not a number.\nProgram stopped.\n"},
        bad_soil{"NaN conductivity", nan, 0.167, 0.44, 0.10,
                 "Green-Ampt infiltration (GREEN_AMPT): in cell 2 the saturated hydraulic conductivity (CONDUCTIVITY) "
                 "is negative or not a number.\nProgram stopped.\n"},
        bad_soil{"negative suction head", 0.65 * cmh, -0.167, 0.44, 0.10,
                 "Green-Ampt infiltration (GREEN_AMPT): in cell 2 the capillary suction head (CAPILLARY) is negative "
                 "or not a number.\nProgram stopped.\n"},
        bad_soil{"NaN porosity", 0.65 * cmh, 0.167, nan, 0.10,
                 "Green-Ampt infiltration (GREEN_AMPT): in cell 2 the porosity (POROSITY) or the initial moisture "
                 "(MOISTURE) is not a number.\nProgram stopped.\n"},
        bad_soil{"moisture above porosity", 0.65 * cmh, 0.167, 0.44, 0.45,
                 "Green-Ampt infiltration (GREEN_AMPT): in cell 2 the initial moisture (MOISTURE) is above the "
                 "porosity (POROSITY).\nProgram stopped.\n"}}) {
    clear_overland_errors();
    auto m = green_ampt_cells(3, 60.0);
    m->hyd_cond[2] = b.k;
    m->cap_head[2] = b.psi;
    m->porosity[2] = b.phi;
    m->init_moisture[2] = b.theta;
    m->ov_depth = {0.0, 0.1, 0.1, 0.1};
    const std::string text = stdout_of([&] { run_infiltration(*m, 1); });
    EXPECT_EQ(text.rfind(b.line, 0), 0u) << b.name << ": " << text;
    EXPECT_EQ(global_error.fatal, 1) << b.name;
    EXPECT_EQ(m->ov_depth, (std::vector<double>{0.0, 0.1, 0.1, 0.1})) << b.name;  // nothing infiltrated
    EXPECT_EQ(m->inf_vol_total, 0.0) << b.name;
  }
  // Saturated soil (moisture at the porosity) and zero suction are accepted.
  clear_overland_errors();
  auto m = green_ampt_cells(2, 60.0);
  m->init_moisture[1] = 0.44;
  m->cap_head[2] = 0.0;
  EXPECT_TRUE(green_ampt_inputs_ok(*m));
  EXPECT_EQ(global_error.code, 0);
}

TEST(GreenAmpt, UnsettledIterationIsReportedOnce) {
  // A conductivity so large (though a number) that the first Newton step
  // overflows and the iteration never settles.
  clear_overland_errors();
  auto m = green_ampt_cells(2, 60.0);
  m->hyd_cond[2] = 1e305;
  m->ov_depth[1] = m->ov_depth[2] = 0.1;
  m->inf_depth.assign(3, 0.0);
  testing::internal::CaptureStdout();
  green_ampt_step(*m, 60.0);
  EXPECT_EQ(m->ov_depth[2], 0.0);  // the last iterate's capacity takes all the water
  EXPECT_DOUBLE_EQ(m->inf_depth[2], 0.1);
  m->ov_depth[2] = 0.1;
  green_ampt_step(*m, 60.0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text,
            "Warning: the Green-Ampt infiltration depth did not converge in 100 iterations in cell 2; the last "
            "estimate is used.\n");
  EXPECT_EQ(global_error.code, 0);
  EXPECT_GT(m->inf_depth[1], 0.0);
  EXPECT_DOUBLE_EQ(m->inf_depth[2], 0.2);
}

TEST(GreenAmpt, SuctionTermBelongsToTheRun) {
  // Two runs with different CAPILLARY values: each uses its own.
  clear_overland_errors();
  auto first = green_ampt_cells(1, 60.0);
  first->ov_depth[1] = 1.0;
  run_infiltration(*first, 5);
  auto second = green_ampt_cells(1, 60.0);
  second->cap_head[1] = 0.05;
  second->ov_depth[1] = 1.0;
  run_infiltration(*second, 5);
  EXPECT_DOUBLE_EQ(first->ga_suction_deficit[1], 0.167 * 0.34);
  EXPECT_DOUBLE_EQ(second->ga_suction_deficit[1], 0.05 * 0.34);
  EXPECT_LT(second->inf_depth[1], first->inf_depth[1]);
}

TEST(InfiltrationStep, GreenAmptNeverExfiltratesAndBlockageReducesTheBookedVolume) {
  clear_overland_errors();
  auto m = green_ampt_cells(1, 60.0);
  m->exfil_at_start = 1;
  m->yes_exfil = {0, 1};
  m->elevgw = {0.0, 5.0};
  m->ovr_flow_block_on = 1;
  m->ovr_block_frac = {0.0, 0.25};
  m->ov_depth[1] = 0.2;
  run_infiltration(*m, 3);
  EXPECT_NEAR(m->ov_depth[1], 0.2 - m->inf_depth[1], 1e-15);
  EXPECT_EQ(m->exfil_vol_total, 0.0);
  EXPECT_NEAR(m->inf_vol_total, m->inf_depth[1] * 100.0 * 0.75, 1e-15);
}

TEST(InfiltrationStep, ExfiltrationPass) {
  // Redistribution (its scheme leaves the depths alone here) with the water
  // table above the surface in cell 1, below it in cell 2 (leaks with
  // groundwater on), far below a shallow pond in cell 3 (empties), and above
  // a held cell 4.
  struct exfil_case {
    int gw_on;
    double expect[5];
  };
  const double dt = 60.0;
  const double c = 1e-5 / 0.4;  // hyd_cond over the soil-moisture depth
  const double leak = 360.0 / 360000.0 * dt;
  for (const exfil_case& e :
       {exfil_case{0, {0.0, 0.1 + 0.5 * c * dt, 0.1, 0.001, 0.1}},
        exfil_case{1, {0.0, 0.1 + 0.5 * c * dt, 0.1 - leak, 0.0, 0.1}}}) {
    clear_overland_errors();
    auto m = green_ampt_cells(4, dt);
    m->green_ampt_on = 0;
    m->inf_redist_on = 1;
    m->exfil_at_start = 1;
    m->gw_on = e.gw_on;
    m->gw_leakage_rate = 360.0;
    m->soil_moist_depth = 40.0;
    m->hyd_cond.assign(5, 1e-5);
    m->yes_exfil = {0, 1, 1, 1, 1};
    m->elev = {0.0, 1.0, 1.0, 1.0, 1.0};
    m->ov_depth = {0.0, 0.1, 0.1, 0.001, 0.1};
    m->elevgw = {0.0, 1.6, 0.5, -1e6, 1.6};
    m->ov_boundary_on = 1;
    m->boundary_type = {0, 0, 0, 0, 3};
    run_infiltration(*m, 1);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(m->ov_depth[static_cast<std::size_t>(i)], e.expect[i], 1e-10) << i;
    if (e.gw_on) {
      EXPECT_NEAR(m->exfil_cum[2], -leak, 1e-10);
      EXPECT_NEAR(m->exfil_cum[3], -0.001, 1e-15);  // emptied: minus the former depth
    }
    EXPECT_NEAR(m->bdy_added_vol, 0.5 * c * dt * 100.0, 1e-9);
    EXPECT_EQ(m->inf_redist_call_count, 1);
  }
}

// Water seeping up into a cell whose area is a fifth blocked stands on its
// open part: whatever the scheme, the aquifer gives (exfil_cum, over the
// whole cell) what the surface gains, and the run total books the same.
TEST(InfiltrationStep, BlockedCellGetsFromTheAquiferWhatItsSurfaceGains) {
  const double dt = 60.0;
  for (const int scheme : {2, 4}) {
    SCOPED_TRACE(scheme);
    clear_overland_errors();
    auto m = green_ampt_cells(2, dt);
    m->green_ampt_on = 0;
    m->inf_redist_on = scheme == 2 ? 1 : 0;
    m->richards_on = scheme == 4 ? 1 : 0;
    m->exfil_at_start = 1;
    m->gw_on = 1;
    m->soil_moist_depth = 40.0;
    m->hyd_cond.assign(3, 1e-5);
    m->gw_storage_coeff.assign(3, 0.3);
    m->gw_step_seconds = 300.0;
    m->yes_exfil = {0, 1, 1};
    m->elev = {0.0, 1.0, 1.0};
    m->elevgw = {0.0, 1.5, 1.5};
    m->ov_depth = {0.0, 0.01, 0.01};
    m->ovr_flow_block_on = 1;
    m->ovr_block_frac = {0.0, 0.2, 0.0};
    run_infiltration(*m, 1);
    const double area = 100.0;  // m2 per cell
    const double gained[3] = {0.0, (m->ov_depth[1] - 0.01) * 0.8, m->ov_depth[2] - 0.01};
    ASSERT_GT(gained[1], 0.0);
    EXPECT_NEAR(gained[1], 0.8 * gained[2], 1e-15);  // the same seepage, over four fifths of the cell
    for (int i = 1; i <= 2; ++i) EXPECT_NEAR(m->exfil_cum[static_cast<std::size_t>(i)], gained[i], 1e-15) << i;
    EXPECT_NEAR(m->exfil_vol_total, (gained[1] + gained[2]) * area, 1e-12);
  }
}

TEST(InfiltrationStep, EventGapSkipWaitsForTheNextEventIfThereIsOne) {
  for (int events : {2, 1}) {
    clear_overland_errors();
    auto m = green_ampt_cells(1, 60.0);
    m->soil_moist_acct = 1;
    m->num_events = events;
    m->events_done = 1;
    m->event_start_times[2] = 1010.0;
    m->dt_days = 60.0 / 86400.0;
    const double now = m->current_time;
    run_infiltration(*m, 1);
    if (events == 2) {
      // The event's first call covers the event's first step, not the gap.
      EXPECT_DOUBLE_EQ(m->inf_next_time, 1010.0 + m->dt_days);
      EXPECT_EQ(m->inf_last_time, 1010.0);
    } else {
      EXPECT_DOUBLE_EQ(m->inf_next_time, now + m->inf_timestep_days);  // no event left: the clock stays
      EXPECT_EQ(m->inf_last_time, now);
    }
  }
}

TEST(OverlandDrySkip, LongTermDrySpellSleepsUntilTheNextEvent) {
  for (int events : {2, 1}) {
    clear_overland_errors();
    auto m = overland_grid(2, 2, 10.0, 0.03);
    start_overland_clock(*m, 60.0);
    m->long_term = 1;
    m->num_events = events;
    m->events_done = 1;
    m->event_start_times[2] = 1010.0;
    m->surface_water_at_start = 1;
    m->inf_next_time = 1000.5;
    const double now = m->current_time;
    overland_flow_step(*m);
    if (events == 2) {
      EXPECT_DOUBLE_EQ(m->ov_next_time, 1010.0);
      EXPECT_DOUBLE_EQ(m->ov_last_time, 1010.0 - m->ov_timestep_days);
      EXPECT_DOUBLE_EQ(m->inf_next_time, 1010.0);
      EXPECT_EQ(m->surface_water_at_start, 0);
    } else {
      EXPECT_DOUBLE_EQ(m->ov_next_time, now + m->ov_timestep_days);
      EXPECT_EQ(m->inf_next_time, 1000.5);
      EXPECT_EQ(m->surface_water_at_start, 1);
    }
  }
}

TEST(OverlandFlowStep, RainEndedWhenChannelsAndCellsAreEmpty) {
  clear_overland_errors();
  auto m = overland_grid(1, 2, 10.0, 0.03);
  start_overland_clock(*m, 60.0);
  m->chan_explicit_on = 1;
  m->rain_volume = 100.0;
  m->rain_event_active = 1;
  m->num_links = 3;
  m->ltype = {0, 4, 32, 4};
  m->dx = {0.0, 10.0, 10.0, 10.0};
  m->nx = {0, 2, 2, 2};
  m->area.reset(2, 3);
  m->area[1][2] = m->area[2][2] = 50.0;  // a lake link holds water: not counted
  m->area[1][1] = 0.0004;                // with the outlet link's 0.0005:
  m->area[2][3] = 0.0005;                // 0.009 m3 < 1e-4 x rain volume
  const std::string text = stdout_of([&] { overland_flow_step(*m); });
  EXPECT_EQ(text, "Rainfall for this event has ended.\n");
  EXPECT_NEAR(m->chan_water_vol, 0.009, 1e-15);
  EXPECT_EQ(m->keep_running, 0);
  EXPECT_EQ(m->event_over, 1);
  EXPECT_EQ(m->rain_event_active, 0);

  // Water left in the outlet link alone (a one-link network, say) keeps
  // the run going: its runoff is not complete.
  m->keep_running = 1;
  m->event_over = 0;
  m->rain_event_active = 1;
  m->area[1][1] = 0.0;
  m->area[2][3] = 50.0;
  EXPECT_EQ(stdout_of([&] { overland_flow_step(*m); }), "");
  EXPECT_EQ(m->keep_running, 1);
  EXPECT_EQ(m->rain_event_active, 1);
}
