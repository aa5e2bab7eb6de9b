// Overland point sources: the inflow onto the cells and held boundary
// cells, the signed gate, the pull of the overland and infiltration clocks
// and the set-up of the redistribution state again after a dry gap.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "overland/overland_steps.h"
#include "run/model.h"

namespace {

constexpr double source_step = 60.0;  // model step, s

// Three 10 m cells with point sources switched on, a 60 s model step, the
// point-source step due now and last acting one step ago; the overland and
// infiltration steps waiting ten days ahead.
std::unique_ptr<model> source_cells() {
  auto m = std::make_unique<model>();
  m->num_cells = 3;
  m->grid_size = 10.0;
  m->ov_depth.assign(4, 0.0);
  m->ov_source_rate = {0.0, 0.01, 0.02, 0.0};  // m3/s
  m->ov_con_trans = 1;
  m->ov_point_source_on = 1;
  m->step_days = 1.1574074074074074e-7;
  m->dt = source_step;
  m->dt_days = source_step / 86400.0;
  m->current_time = 2000.0;
  m->ov_source_next_time = m->current_time;
  m->ov_source_last_time = m->current_time - m->dt_days;
  m->ov_next_time = m->inf_next_time = m->current_time + 10.0;
  m->ov_last_time = m->inf_last_time = m->current_time + 10.0 - m->dt_days;
  return m;
}

TEST(OverlandSources, SourcesFillCellsAndHeldBoundaryCellsPassTheirWater) {
  auto m = source_cells();
  m->ov_boundary_on = 1;
  m->boundary_type = {0, 0, 3, 0};  // cell 2 holds its depth
  ov_source_step(*m);
  // The step's seconds come from Julian days: equal to 1e-9.
  EXPECT_NEAR(m->ov_depth[1], 0.01 * source_step / 100.0, 1e-12);
  EXPECT_EQ(m->ov_depth[2], 0.0);
  EXPECT_NEAR(m->bdy_added_vol, 0.02 * source_step, 1e-9);
  EXPECT_NEAR(m->vol_ov_point_sources, 0.03 * source_step, 1e-9);
  EXPECT_EQ(m->ov_source_last_time, m->current_time);
  EXPECT_NEAR(m->ov_source_next_time, m->current_time + m->dt_days, 1e-12);
  // Both steps act on the water at the next model step.
  EXPECT_NEAR(m->ov_next_time, m->current_time + m->dt_days, 1e-12);
  EXPECT_EQ(m->ov_last_time, m->current_time);
  EXPECT_NEAR(m->inf_next_time, m->current_time + m->dt_days, 1e-12);
  EXPECT_EQ(m->inf_last_time, m->current_time);
}

TEST(OverlandSources, SignedGate) {
  struct row {
    const char* name;
    double next_minus_now;  // days
    int con_trans;
    bool acts;
  };
  const row rows[] = {
      {"due now", 0.0, 1, true},
      {"due long ago", -3.0, 1, true},
      {"due at the next step", source_step / 86400.0, 1, false},
      {"no overland constituents", 0.0, 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = source_cells();
    m->ov_source_next_time = m->current_time + r.next_minus_now;
    m->ov_con_trans = r.con_trans;
    ov_source_step(*m);
    EXPECT_EQ(m->vol_ov_point_sources > 0.0, r.acts);
    EXPECT_EQ(m->inf_next_time < m->current_time + 1.0, r.acts);
  }
}

// A long-term redistribution run let its profile go during a dry gap: the
// source pulls infiltration back and the initial contents come from the
// upper buckets.
TEST(OverlandSources, DryGapSourceRestartsRedistributionFromTheUpperBucket) {
  auto m = source_cells();
  m->long_term = 1;
  m->inf_redist_on = 1;
  m->inf_redist_ready = 0;
  m->top_layer_depth = 10.0;
  m->porosity.assign(4, 0.45);
  m->resid_sat.assign(4, 0.05);
  m->unsat_depth = {0.0, 30.0, 4.0, 0.0};
  m->sm_storage_1 = {0.0, 3.0, 0.08, 0.0};  // 0.30; 0.02 below residual; saturated cell
  m->init_moisture.assign(4, 0.2);
  m->redist_theta.assign(4, 0.1);
  m->redist_theta_surf.assign(4, 0.1);
  m->iter_n.assign(4, 7);
  m->iter_pond_1.assign(4, 1);
  m->no_wat_prof.assign(4, 1);
  m->iter_i_less_k.assign(4, 1);
  m->redist_f_prof.assign(4, 0.3);
  m->inf_depth.assign(4, 0.02);
  m->inf_depth_prev.assign(4, 0.02);
  m->ponded_evap_cum.assign(4, 0.5);
  m->gw_exchange_cum.assign(4, 1.5);
  testing::internal::CaptureStdout();
  ov_source_step(*m);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(m->inf_redist_ready, 1);
  const double expected[4] = {0.0, 0.30, 0.06, 0.45};
  for (std::size_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(m->init_moisture[k], expected[k], 1e-12);
    EXPECT_EQ(m->redist_theta[k], m->init_moisture[k]);
    EXPECT_EQ(m->redist_theta_surf[k], m->init_moisture[k]);
    EXPECT_EQ(m->iter_n[k] + m->iter_pond_1[k] + m->no_wat_prof[k] + m->iter_i_less_k[k], 0);
    EXPECT_EQ(m->redist_f_prof[k] + m->inf_depth[k] + m->inf_depth_prev[k], 0.0);
    EXPECT_EQ(m->ponded_evap_cum[k] + m->gw_exchange_cum[k], 0.0);
  }
  EXPECT_EQ(out,
            "cell: 2  thi: 0.020000  thr: 0.050000   phi: 0.450000\n"
            "Problem initializing inf_redist in main loop, thi<thr at grid cell 2, increasing it to 0.060000\n");
}

TEST(OverlandSources, NoRestartWhenInfiltrationIsAlreadyDue) {
  auto m = source_cells();
  m->inf_redist_on = 1;
  m->inf_redist_ready = 0;
  m->inf_next_time = m->current_time;  // not later than the next step
  m->iter_n.assign(4, 7);
  ov_source_step(*m);
  EXPECT_EQ(m->inf_redist_ready, 0);
  EXPECT_EQ(m->iter_n[1], 7);
  EXPECT_EQ(m->inf_next_time, m->current_time);
}

}  // namespace
