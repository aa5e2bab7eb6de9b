// The soil-moisture buckets: drainage by unsaturated conductivity, the
// evapotranspiration from ponds, buckets and groundwater, saturated cells,
// the layered scheme's conductivities, the bucket mass balance and the
// start-up check of the bucket soil values.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "output/water_balance.h"
#include "overland/overland_steps.h"
#include "overland/soil_moisture.h"
#include "run/model.h"

namespace {

constexpr double hour_seconds = 3600.0;

// n cells of 10 m, redistribution soil: theta_s 0.45, theta_r 0.05,
// lambda 0.5, K 1e-6 m/s, field capacity 0.25, wilting point 0.10; an upper
// bucket 10 cm deep, a root zone 10 cm deep; every cell 10 cm of
// unsaturated soil at field capacity; an event run (no evapotranspiration).
std::unique_ptr<model> bucket_cells(int n) {
  auto m = std::make_unique<model>();
  m->num_cells = n;
  m->grid_size = 10.0;
  const std::size_t k = static_cast<std::size_t>(n) + 1;
  for (std::vector<double>* a : {&m->ov_depth, &m->sm_storage_1, &m->sm_storage_2, &m->sm_storage_total,
                                 &m->inf_cum_sm, &m->rain_rate, &m->pet_rate, &m->et_cell_b, &m->surf_moisture,
                                 &m->redist_theta, &m->gw_recharge_cum})
    a->assign(k, 0.0);
  m->porosity.assign(k, 0.45);
  m->resid_sat.assign(k, 0.05);
  m->pore_index.assign(k, 0.5);
  m->hyd_cond.assign(k, 1e-6);
  m->field_capacity.assign(k, 0.25);
  m->wilting_theta.assign(k, 0.10);
  m->unsat_depth.assign(k, 10.0);
  m->yes_exfil.assign(k, 0);
  m->inf_redist_on = 1;
  m->soil_moist_acct = 1;
  m->top_layer_depth = 10.0;
  m->soil_moist_depth = 10.0;
  for (int i = 1; i <= n; ++i) {
    m->sm_storage_1[static_cast<std::size_t>(i)] = 2.5;
    m->sm_storage_total[static_cast<std::size_t>(i)] = 2.5;
  }
  m->step_days = 1.1574074074074074e-7;
  m->sm_timestep_days = hour_seconds / 86400.0;
  m->sm_last_time = 1000.0;
  m->sm_next_time = m->current_time = 1000.0 + m->sm_timestep_days;
  return m;
}

// Sets cell i's unsaturated depth and the water contents of its buckets.
void set_cell(model& m, int i, double unsat, double theta1, double theta2) {
  const std::size_t k = static_cast<std::size_t>(i);
  m.unsat_depth[k] = unsat;
  const double z1 = std::min(unsat, m.top_layer_depth);
  m.sm_storage_1[k] = z1 * theta1;
  m.sm_storage_2[k] = (unsat - z1) * theta2;
  m.sm_storage_total[k] = m.sm_storage_1[k] + m.sm_storage_2[k];
}

// Brooks-Corey drainage (cm) of an hour from theta 0.35 over the fixture's
// soil: Se = 0.75, Se^8 x 0.36 cm/h.
constexpr double drained_from_035 = 0.036041;

TEST(SoilBuckets, OneBucketDrainsByItsUnsaturatedConductivity) {
  struct row {
    const char* name;
    double theta;
    double new_water_cm;
    double drained;
    double theta_after;
  };
  const row rows[] = {
      {"above field capacity", 0.35, 0.0, drained_from_035, 0.35 - drained_from_035 / 10.0},
      {"at field capacity", 0.25, 0.0, 0.0, 0.25},
      {"saturated: all new water passes", 0.45, 1.2, 1.2, 0.45},
      {"below field capacity keeps new water", 0.15, 0.5, 0.0, 0.20},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = bucket_cells(1);
    set_cell(*m, 1, 10.0, r.theta, 0.0);
    m->inf_cum_sm[1] = r.new_water_cm / 100.0;
    const double et = soil_bucket_step(*m, hour_seconds);
    EXPECT_EQ(et, 0.0);
    EXPECT_NEAR(m->top_perc_cum[1], r.drained, 5e-7);
    EXPECT_NEAR(m->deep_perc_cum[1], r.drained, 5e-7);  // one bucket: its drainage leaves the soil
    EXPECT_NEAR(m->gw_exchange_cum[1], r.drained, 5e-7);
    EXPECT_NEAR(m->vol_downward_flux, r.drained / 100.0 * 100.0, 5e-7);  // m3 over 100 m2
    EXPECT_NEAR(m->sm_storage_1[1] / 10.0, r.theta_after, 1e-7);
    EXPECT_DOUBLE_EQ(m->sm_storage_total[1], m->sm_storage_1[1]);
    EXPECT_EQ(m->inf_cum_sm[1], 0.0);
  }
}

TEST(SoilBuckets, TwoBucketsPassTheUpperDrainageDown) {
  auto m = bucket_cells(2);
  set_cell(*m, 1, 30.0, 0.35, 0.25);  // lower bucket at field capacity keeps what comes
  set_cell(*m, 2, 30.0, 0.25, 0.45);  // saturated lower bucket passes what comes
  m->inf_cum_sm[2] = 0.005;            // 0.5 cm: the upper bucket is at field capacity
  soil_bucket_step(*m, hour_seconds);
  EXPECT_NEAR(m->top_perc_cum[1], drained_from_035, 5e-7);
  EXPECT_EQ(m->deep_perc_cum[1], 0.0);
  EXPECT_NEAR(m->sm_storage_2[1], 20.0 * 0.25 + drained_from_035, 5e-7);
  EXPECT_EQ(m->top_perc_cum[2], 0.0);  // the upper bucket keeps the new water
  EXPECT_NEAR(m->sm_storage_1[2], 3.0, 1e-12);
  EXPECT_NEAR(m->sm_storage_2[2], 9.0, 1e-12);
}

// Long-term evapotranspiration of one hour: a demand and a potential of
// 0.36 cm on a cell of 10 cm of soil.
TEST(SoilBuckets, EvapotranspirationTakesPondsBucketsAndGroundwater) {
  struct row {
    const char* name;
    double pond_m;
    double theta;
    double root_depth;
    double rain;
    int snow;
    double pond_after_m;
    double soil_taken;  // cm out of the bucket
    double from_gw;     // cm out of the groundwater
    double ponded;      // cm evaporated from the pond
  };
  const row rows[] = {
      {"pond covers the demand alone", 0.01, 0.25, 10.0, 0.0, 0, 0.01 - 0.0036, 0.0, 0.0, 0.36},
      {"pond dries, soil gives the rest", 0.001, 0.25, 10.0, 0.0, 0, 0.0, 0.26, 0.0, 0.10},
      {"soil at field capacity meets it all", 0.0, 0.25, 10.0, 0.0, 0, 0.0, 0.36, 0.0, 0.0},
      {"halfway to field capacity: half", 0.0, 0.175, 10.0, 0.0, 0, 0.0, 0.18, 0.0, 0.0},
      {"wilted soil, root zone in the soil: unmet", 0.0, 0.10, 10.0, 0.0, 0, 0.0, 0.0, 0.0, 0.0},
      {"wilted soil, deeper roots: groundwater", 0.0, 0.10, 30.0, 0.0, 0, 0.0, 0.0, 0.36, 0.0},
      {"rain on the cell: nothing", 0.001, 0.25, 10.0, 2.0, 0, 0.001, 0.0, 0.0, 0.0},
      {"snow on the cell: nothing", 0.001, 0.25, 10.0, 0.0, 1, 0.001, 0.0, 0.0, 0.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = bucket_cells(1);
    m->long_term = 1;
    m->soil_moist_depth = r.root_depth;
    set_cell(*m, 1, 10.0, r.theta, 0.0);
    m->ov_depth[1] = r.pond_m;
    m->pet_rate[1] = m->et_cell_b[1] = 1e-4;  // cm/s
    m->rain_rate[1] = r.rain;
    if (r.snow) {
      m->snowfall_flag = 1;
      m->swe = {0.0, 0.05};
    }
    const double s0 = m->sm_storage_1[1];
    const double et = soil_bucket_step(*m, hour_seconds);
    EXPECT_NEAR(m->ov_depth[1], r.pond_after_m, 1e-12);
    EXPECT_NEAR(s0 - m->sm_storage_1[1], r.soil_taken, 1e-9);
    EXPECT_NEAR(m->gw_exchange_cum[1], -r.from_gw, 1e-9);
    EXPECT_NEAR(m->ponded_evap_cum[1], r.ponded, 1e-9);
    EXPECT_NEAR(m->vol_direct_evap, r.ponded / 100.0 * 100.0, 1e-9);
    EXPECT_NEAR(et, (r.ponded + r.soil_taken + r.from_gw) / 100.0, 1e-11);
  }
}

TEST(SoilBuckets, HeldBoundaryCellKeepsItsPond) {
  auto m = bucket_cells(1);
  m->long_term = 1;
  m->ov_boundary_on = 1;
  m->boundary_type = {0, 2};
  m->ov_depth[1] = 0.01;
  m->pet_rate[1] = m->et_cell_b[1] = 1e-4;
  EXPECT_EQ(soil_bucket_step(*m, hour_seconds), 0.0);
  EXPECT_EQ(m->ov_depth[1], 0.01);
}

TEST(SoilBuckets, CellSaturatedToTheSurfaceExfiltrates) {
  auto m = bucket_cells(2);
  m->long_term = 1;
  m->soil_moist_depth = 30.0;
  set_cell(*m, 1, 0.0, 0.0, 0.0);
  m->inf_cum_sm[1] = 0.002;  // 0.2 cm goes straight to groundwater
  m->et_cell_b[1] = 1e-5;    // 0.036 cm, all from groundwater
  soil_moisture_step(*m);
  EXPECT_EQ(m->yes_exfil[1], 1);
  EXPECT_EQ(m->yes_exfil[2], 0);
  EXPECT_DOUBLE_EQ(m->surf_moisture[1], 0.45);
  EXPECT_DOUBLE_EQ(m->surf_moisture[2], 0.25);  // the upper bucket's content
  EXPECT_EQ(m->sm_storage_1[1], 0.0);
  EXPECT_NEAR(m->gw_exchange_cum[1], 0.2 - 0.036, 1e-12);
  EXPECT_NEAR(m->soil_et_sum, 0.00036, 1e-15);
  EXPECT_NEAR(m->soil_et_vol_total, 0.036, 1e-12);
  EXPECT_NEAR(m->sm_last_time, m->current_time, 0.0);
  EXPECT_NEAR(m->sm_next_time, m->current_time + hour_seconds / 86400.0, 1e-12);
}

TEST(SoilBuckets, SurfaceMoistureFollowsTheUpperBucketOrTheProfile) {
  auto m = bucket_cells(2);
  set_cell(*m, 1, 30.0, 0.30, 0.25);
  set_cell(*m, 2, 4.0, 0.20, 0.0);  // a shallow water table: one bucket 4 cm deep
  m->redist_theta = {0.0, 0.33, 0.34};
  soil_moisture_step(*m);
  EXPECT_NEAR(m->surf_moisture[1], 0.30 - m->top_perc_cum[1] / 10.0, 1e-12);
  EXPECT_NEAR(m->surf_moisture[2], 0.20, 1e-12);
  m->inf_redist_ready = 1;  // while the redistribution profile is live, it gives the surface content
  m->sm_next_time = m->current_time;
  soil_moisture_step(*m);
  EXPECT_DOUBLE_EQ(m->surf_moisture[1], 0.33);
  EXPECT_DOUBLE_EQ(m->surf_moisture[2], 0.34);
}

// The layered scheme: layer 1 (K 1 cm/h) over layer 2 (K 0.25 cm/h) over
// layer 3 (K 0.04 cm/h), D1 10 cm, D2 30 cm, the fixture's contents.
TEST(SoilBuckets, LayeredDrainageUsesGeometricMeansOfTheLayers) {
  struct row {
    const char* name;
    double unsat;
    double upper;
    double lower;
  };
  const double k2 = 0.75 * 0.75 * 0.75 * 0.75 * 0.75 * 0.75 * 0.75 * 0.75 * 0.25;  // Se^8 x K2
  const row rows[] = {
      // Upper: sqrt(K1(Se) K2(Se)) = 0.0500, at most the lower one's K2(Se).
      {"lower bucket within layer 2", 30.0, k2, k2},
      // Lower: sqrt(K2(Se) K3(Se)); the upper one again at most that.
      {"lower bucket reaching layer 3", 40.0, std::sqrt(k2 * k2 * 0.04 / 0.25), std::sqrt(k2 * k2 * 0.04 / 0.25)},
      {"one bucket: layer 1 alone", 8.0, k2 * 4.0, k2 * 4.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    auto m = bucket_cells(1);
    m->inf_redist_on = 0;
    m->multi_layer_on = 1;
    m->soiltype = {0, 1};
    m->soil_type_params.resize(2);
    soil_type_record& t = m->soil_type_params[1];
    const double ks[4] = {0.0, 1.0, 0.25, 0.04};
    for (std::size_t l = 1; l <= 3; ++l) {
      t.theta_s[l] = 0.45;
      t.theta_r[l] = 0.05;
      t.theta_fc[l] = 0.25;
      t.theta_wp[l] = 0.10;
      t.pore_index[l] = 0.5;
      t.ks[l] = ks[l];
    }
    t.thickness[1] = 10.0;
    t.thickness[2] = 30.0;
    const std::size_t c = 1;
    m->unsat_depth[c] = r.unsat;
    const double z1 = std::min(r.unsat, 10.0);
    m->sm_storage_1[c] = z1 * 0.35;
    m->sm_storage_2[c] = (r.unsat - z1) * 0.35;
    layered_bucket_step(*m, hour_seconds);
    EXPECT_NEAR(m->top_perc_cum[c], r.upper, 1e-12);
    EXPECT_NEAR(m->deep_perc_cum[c], r.lower, 1e-12);
    EXPECT_NEAR(cell_bucket_depths(*m, 1).upper, z1, 0.0);
  }
}

// Many hours of new water, ponds and evapotranspiration over cells of one
// and two buckets, with and without groundwater under the roots: the
// buckets' water, the evaporation and the drainage to groundwater account
// for every drop, as the end-of-run balance reads them.
TEST(SoilBuckets, MassBalanceOverManyHours) {
  auto m = bucket_cells(4);
  m->long_term = 1;
  m->soil_moist_depth = 25.0;
  set_cell(*m, 1, 30.0, 0.30, 0.20);
  set_cell(*m, 2, 8.0, 0.40, 0.0);
  set_cell(*m, 3, 40.0, 0.12, 0.44);
  set_cell(*m, 4, 0.0, 0.0, 0.0);
  const double area = 100.0;
  double initial = 0.0;
  for (int i = 1; i <= 4; ++i) initial += m->sm_storage_total[static_cast<std::size_t>(i)];
  double infiltrated = 0.0;
  double pond_in = 0.0;
  for (int h = 0; h < 500; ++h) {
    for (int i = 1; i <= 4; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const double phase = 0.37 * h + i;
      const double a = std::max(0.0, 0.02 * std::sin(phase));  // m of new water
      m->inf_cum_sm[k] = a;
      infiltrated += a;
      const double pond = (h % 7 == i) ? 0.002 : 0.0;
      m->ov_depth[k] += pond;
      pond_in += pond;
      m->pet_rate[k] = 3e-5 * (1.0 + std::cos(phase));
      m->et_cell_b[k] = 2e-5 * (1.0 + std::cos(phase));
      m->rain_rate[k] = (h % 11 == 0) ? 1.0 : 0.0;
    }
    soil_moisture_step(*m);
    m->current_time += m->sm_timestep_days;
  }
  double final_soil = 0.0;
  double ponds = 0.0;
  for (int i = 1; i <= 4; ++i) {
    final_soil += m->sm_storage_total[static_cast<std::size_t>(i)];
    ponds += m->ov_depth[static_cast<std::size_t>(i)];
  }
  ASSERT_GT(m->vol_direct_evap, 0.0);
  ASSERT_GT(m->soil_et_vol_total, m->vol_direct_evap);
  EXPECT_NEAR(pond_in * area, ponds * area + m->vol_direct_evap, 1e-9);
  // The buckets: in = change of storage + soil evapotranspiration + net
  // drainage (drainage minus what groundwater gave the roots).
  const double in = infiltrated * area;
  const double change = (final_soil - initial) / 100.0 * area;
  EXPECT_NEAR(in, change + (m->soil_et_vol_total - m->vol_direct_evap) + m->vol_downward_flux, 1e-9 * in);
  // The same through the end-of-run balance.
  m->initial_soil_water = m->vol_soil_simple_init = initial / 100.0 * area;
  m->inf_vol_total = in;
  const water_balance b = compute_water_balance(*m);
  EXPECT_NEAR(b.simple_soil_error, 0.0, 1e-9);
}

TEST(SoilBuckets, StartUpRefusesBucketsWithoutFieldCapacityOrWiltingPoint) {
  struct row {
    const char* name;
    bool field_capacity;
    bool wilting;
    int layered;
    const char* missing;  // nullptr: accepted
  };
  const row rows[] = {
      {"both given", true, true, 0, nullptr},
      {"no field capacity", false, true, 0, "gives the field capacity of no cell"},
      {"no wilting point", true, false, 0, "gives the wilting point of no cell"},
      {"neither", false, false, 0, "gives the field capacity and the wilting point of no cell"},
      {"layered soils take them from their table", false, false, 1, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    global_error = error_record{};
    auto m = bucket_cells(2);
    if (!r.field_capacity) m->field_capacity.clear();
    if (!r.wilting) m->wilting_theta.clear();
    if (r.layered) {
      m->inf_redist_on = 0;
      m->multi_layer_on = 1;
    }
    testing::internal::CaptureStdout();
    check_bucket_inputs(*m);
    const std::string out = testing::internal::GetCapturedStdout();
    if (r.missing == nullptr) {
      EXPECT_EQ(global_error.code, 0);
    } else {
      EXPECT_EQ(global_error.code, 4000);
      EXPECT_TRUE(global_error.fatal);
      EXPECT_NE(out.find("GREEN_AMPT_INFILTRATION"), std::string::npos) << out;
      EXPECT_NE(out.find(r.missing), std::string::npos) << out;
    }
  }
  global_error = error_record{};
}

}  // namespace
