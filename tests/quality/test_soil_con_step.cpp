// The soil constituent step on one cell of 10 m: layer water contents,
// partition, uptake, leaching, exfiltration and the mass balance of the
// layers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/errors.h"
#include "input/grid_readers.h"
#include "input/input_steps.h"
#include "quality/ov_partition.h"
#include "quality/quality_steps.h"
#include "quality/soil_con_step.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"

namespace {

constexpr double minute = 60.0 / 86400.0;

// One cell of 10 m under the layered-soil scheme: soil type 1 with layers
// of 30 and 100 cm (porosities 0.4 and 0.45), both buckets at a water content
// of 0.3, one contaminant of 5 mg/kg in the top layer with Kd 1 and an
// uptake rate of 0.864 per day; the step due now, every minute.
// With `layered` false the cell has no bucket scheme (Richards columns) and a
// porosity of 0.4 with a surface water content of 0.3.
std::unique_ptr<model> one_cell(double mixing, double kd = 1.0, double uptake_per_day = 0.864, bool layered = true) {
  global_error = error_record{};
  auto m = std::make_unique<model>();
  m->rows = m->cols = m->grid_rows = m->grid_cols = 1;
  m->num_cells = 1;
  m->grid_size = 10.0;
  m->ov_depth.assign(2, 0.0);
  m->ov_con_trans = 1;
  m->soil_con_trans = 1;
  m->sediment_contam = 1;
  m->multi_layer_on = layered;
  m->soil_moist_acct = layered;
  m->richards_on = !layered;
  m->porosity = {0.0, 0.4};
  m->surf_moisture = {0.0, 0.3};
  m->mixing_layer_depth = mixing;
  m->num_contam_table = 1;
  m->ov_uptake_rate = uptake_per_day;
  m->soiltype = {0, 1};
  m->soil_type_params.resize(2);
  soil_type_record& r = m->soil_type_params[1];
  r.id = 1;
  r.thickness[1] = 30.0;
  r.thickness[2] = 100.0;
  r.theta_s[1] = 0.4;
  r.theta_s[2] = 0.45;
  stdout_of([&] { read_contaminant_inputs(*m); });
  m->water_soil_partition_coef[1] = kd;
  m->soil_init_conc[1][1] = 5.0;
  init_soil_constituent_mass(*m);
  m->unsat_depth = {0.0, 130.0};
  m->sm_storage_1 = {0.0, 9.0};   // 0.3 over 30 cm
  m->sm_storage_2 = {0.0, 30.0};  // 0.3 over 100 cm
  m->top_perc_cum = {0.0, 0.0};
  m->deep_perc_cum = {0.0, 0.0};
  m->step_days = 1e-7;
  m->current_time = 1000.0;
  m->con_next_times[0] = 1000.0;
  m->con_last_times[0] = 1000.0 - minute;
  m->con_step_seconds = 60.0;
  m->con_step_days = minute;
  return m;
}

// Runs the step once when it is due and moves the clock to its next run.
void run_step(model& m) {
  m.current_time = m.con_next_times[0];
  soil_constituent_step(m);
}

double layer_mass(const model& m, int k) { return m.soil_mass[1][1][k]; }

void set_layers(model& m, double a, double b, double c) {
  m.soil_mass[1][1][1] = a;
  m.soil_mass[1][1][2] = b;
  m.soil_mass[1][1][3] = c;
}

}  // namespace

TEST(SoilConStep, DissolvedFraction) {
  struct row {
    double theta, phi, kd, fd;
  };
  const row rows[] = {
      {0.3, 0.4, 1.0, 0.3 / (0.6 * 2.65 + 0.3)},  // 0.15873
      {0.3, 0.4, 0.0, 1.0},                       // nothing sorbs
      {0.0, 0.4, 0.0, 1.0},                       // dry soil, Kd 0: no 0/0
      {0.0, 0.4, 1.0, 0.0},                       // dry soil that sorbs
      {0.3, 1.0, 5.0, 1.0},                       // no soil at all
  };
  for (const row& r : rows) {
    const double fd = soil_dissolved_fraction(r.theta, r.phi, r.kd);
    EXPECT_FALSE(std::isnan(fd));
    EXPECT_NEAR(fd, r.fd, 1e-15) << r.theta << " " << r.kd;
  }
  EXPECT_NEAR(soil_dissolved_fraction(0.3, 0.4, 1.0), 0.15873, 5e-6);
}

// Neither the redistribution nor the layered scheme: one mixing layer whose
// water content is the surface's.
TEST(SoilConStep, WithoutBucketsOneMixingLayer) {
  auto m = one_cell(5.0, 1.0, 0.0, false);
  ASSERT_EQ(m->num_soil_con_layers, 1);
  const double mass = 0.6 * 0.05 * 5.0 * 100.0 * 2.65;
  EXPECT_NEAR(layer_mass(*m, 1), mass, 1e-12);
  run_step(*m);
  ASSERT_EQ(m->soil_con.layer_count[1], 1);
  EXPECT_DOUBLE_EQ(m->soil_con.layer_thick[1][1], 0.05);
  EXPECT_DOUBLE_EQ(m->soil_layer_theta[1][1], 0.3);
  EXPECT_NEAR(m->soil_con.top_dissolved_frac[1][1], 0.3 / (0.6 * 2.65 + 0.3), 1e-15);
  EXPECT_NEAR(layer_mass(*m, 0), mass, 1e-12);
  EXPECT_NEAR(m->soil_conc[1][1][1], 5.0, 1e-12);
}

TEST(SoilConStep, MixingDepthSetsTheLayers) {
  struct row {
    double mixing;
    int layers;
    double thick[4];
  };
  const row rows[] = {
      {5.0, 3, {0.0, 0.05, 0.25, 1.0}},
      {0.0, 2, {0.0, 0.30, 1.0, 0.0}},   // no mixing layer
      {40.0, 2, {0.0, 0.30, 1.0, 0.0}},  // deeper than the first soil layer
  };
  for (const row& r : rows) {
    auto m = one_cell(r.mixing);
    run_step(*m);
    ASSERT_EQ(global_error.fatal, 0);
    ASSERT_EQ(m->soil_con.layer_count[1], r.layers) << r.mixing;
    for (int k = 1; k <= r.layers; ++k) {
      EXPECT_DOUBLE_EQ(m->soil_con.layer_thick[1][k], r.thick[k]) << r.mixing << " layer " << k;
      EXPECT_NEAR(m->soil_layer_theta[1][k], 0.3, 1e-12) << r.mixing << " layer " << k;
    }
    // The overland steps see the same top layer: its thickness, and the
    // pore water the surface water exchanges with.
    EXPECT_DOUBLE_EQ(soil_top_layer_thickness(*m, 1), r.thick[1]) << r.mixing;
    EXPECT_NEAR(top_soil_of(*m, 1, 1).water_depth, 0.3 * r.thick[1], 1e-15) << r.mixing;
  }
}

// Buckets that hold no soil (not set up) leave each layer the soil type's
// initial water content.
TEST(SoilConStep, LayeredCellWithoutBucketsTakesTheInitialContents) {
  auto m = one_cell(5.0);
  m->unsat_depth[1] = 0.0;
  m->soil_type_params[1].theta_init[1] = 0.25;
  m->soil_type_params[1].theta_init[2] = 0.35;
  run_step(*m);
  EXPECT_DOUBLE_EQ(m->soil_layer_theta[1][1], 0.25);
  EXPECT_DOUBLE_EQ(m->soil_layer_theta[1][2], 0.25);
  EXPECT_DOUBLE_EQ(m->soil_layer_theta[1][3], 0.35);
}

// Every route by which mass enters or leaves the layers over a few steps:
// uptake, drainage to the groundwater, infiltration, exchange with the
// surface water both ways and erosion; the layers keep the balance.
TEST(SoilConStep, LayersKeepTheMassBalance) {
  auto m = one_cell(5.0);
  const double initial = layer_mass(*m, 1);
  ASSERT_NEAR(initial, 0.6 * 0.05 * 5.0 * 100.0 * 2.65, 1e-12);
  const double infil[] = {2.0, 0.0, 1.0, 0.0};
  const double exch[] = {0.5, -0.25, 0.0, 0.1};
  const double sed[] = {0.0, -0.2, 0.3, 0.0};
  for (int s = 0; s < 4; ++s) {
    m->top_perc_cum[1] += 0.5;
    m->deep_perc_cum[1] += 0.3;
    m->soil_con.infil_mass[1][1] = infil[s];
    m->soil_con.exch_mass[1][1] = exch[s];
    m->soil_sed_contam_mass[1][1] = sed[s];
    run_step(*m);
    EXPECT_EQ(m->soil_con.infil_mass[1][1], 0.0);  // taken
    EXPECT_EQ(m->soil_con.exch_mass[1][1], 0.0);
    EXPECT_EQ(m->soil_sed_contam_mass[1][1], 0.0);
  }
  const double total = layer_mass(*m, 1) + layer_mass(*m, 2) + layer_mass(*m, 3);
  EXPECT_DOUBLE_EQ(layer_mass(*m, 0), total);
  EXPECT_GT(layer_mass(*m, 3), 0.0);  // mass reached the bottom layer
  EXPECT_NEAR(m->SOIL_INFIL_MASS[1], 3.0e-3, 1e-15);
  EXPECT_NEAR(m->SOIL_EXCH_OUT_MASS[1], 0.6e-3, 1e-15);
  EXPECT_NEAR(m->SOIL_EXCH_IN_MASS[1], 0.25e-3, 1e-15);
  EXPECT_NEAR(m->SOIL_SED_MASS[1], 0.1e-3, 1e-15);
  EXPECT_GT(m->SOIL_LEACH_MASS[1], 0.0);
  EXPECT_GT(m->SOIL_UPTAKE_MASS[1], 0.0);
  EXPECT_DOUBLE_EQ(m->event_soil_leach_mass[1], m->SOIL_LEACH_MASS[1]);
  const double in = initial + 1000.0 * (m->SOIL_INFIL_MASS[1] + m->SOIL_EXCH_IN_MASS[1] + m->SOIL_SED_MASS[1]);
  const double out = total + 1000.0 * (m->SOIL_LEACH_MASS[1] + m->SOIL_EXCH_OUT_MASS[1] + m->SOIL_UPTAKE_MASS[1]);
  EXPECT_NEAR(out, in, 1e-12 * in);
  // The step amounts are booked and cleared.
  EXPECT_EQ(m->soil_leach_dmt[1], 0.0);
  EXPECT_EQ(m->soil_uptake_dmt[1], 0.0);
  EXPECT_NEAR(m->soil_con.top_dissolved_frac[1][1], 0.3 / (0.6 * 2.65 + 0.3), 1e-15);
}

// With SOIL_STATIC_CONC the layers keep their masses while the uptake
// total grows by f_d x M x k x interval, the interval measured from the
// step's last run.
TEST(SoilConStep, StaticConcentrationKeepsTheMasses) {
  auto m = one_cell(5.0);
  m->soil_static_conc = 1;
  const double mass = layer_mass(*m, 1);
  const double conc = m->soil_conc[1][1][1];
  const double u = 0.3 / (0.6 * 2.65 + 0.3) * mass * 1e-5;  // per second
  m->con_last_times[0] = m->current_time - 2.0 * minute;
  m->top_perc_cum[1] = m->deep_perc_cum[1] = 0.4;
  run_step(*m);
  EXPECT_NEAR(m->SOIL_UPTAKE_MASS[1], u * 120.0 / 1000.0, 1e-9 * u);
  EXPECT_DOUBLE_EQ(m->con_last_times[0], 1000.0);
  EXPECT_DOUBLE_EQ(m->con_next_times[0], 1000.0 + minute);
  soil_constituent_step(*m);  // not due again yet
  EXPECT_NEAR(m->SOIL_UPTAKE_MASS[1], u * 120.0 / 1000.0, 1e-9 * u);
  run_step(*m);
  run_step(*m);
  EXPECT_NEAR(m->SOIL_UPTAKE_MASS[1], u * 240.0 / 1000.0, 1e-9 * u);
  EXPECT_DOUBLE_EQ(layer_mass(*m, 1), mass);
  EXPECT_DOUBLE_EQ(m->soil_conc[1][1][1], conc);
  EXPECT_EQ(layer_mass(*m, 2), 0.0);
}

// Kd 0: the pore water carries everything; each interface passes the share
// of the layer's water that drained through it, and no layer gives more
// than it holds. Layers hold 1.5, 7.5 and 30 cm of water.
TEST(SoilConStep, UnsorbedMassLeachesWithTheWater) {
  struct row {
    double p1, p2;  // cm drained below the top soil layer and below both
    double l1, l2, l3, leached;
  };
  const row rows[] = {
      {0.5, 0.3, 10.0 - 10.0 / 3.0, 20.0 + 10.0 / 3.0 - 20.0 / 15.0, 30.0 + 20.0 / 15.0 - 0.3, 0.3},
      {3.0, 0.0, 0.0, 20.0 + 10.0 - 8.0, 30.0 + 8.0, 0.0},  // more water than the top layer holds
  };
  for (const row& r : rows) {
    auto m = one_cell(5.0, 0.0, 0.0);
    set_layers(*m, 10.0, 20.0, 30.0);
    m->top_perc_cum[1] = r.p1;
    m->deep_perc_cum[1] = r.p2;
    run_step(*m);
    EXPECT_NEAR(layer_mass(*m, 1), r.l1, 1e-12) << r.p1;
    EXPECT_NEAR(layer_mass(*m, 2), r.l2, 1e-12) << r.p1;
    EXPECT_NEAR(layer_mass(*m, 3), r.l3, 1e-12) << r.p1;
    EXPECT_NEAR(m->SOIL_LEACH_MASS[1], r.leached / 1000.0, 1e-15) << r.p1;
    EXPECT_DOUBLE_EQ(m->soil_con.top_dissolved_frac[1][1], 1.0);
    // The same drainage records move nothing the next time.
    run_step(*m);
    EXPECT_NEAR(layer_mass(*m, 3), r.l3, 1e-12) << r.p1;
  }
}

TEST(SoilConStep, DrySoilWithoutSorptionGivesNoNan) {
  auto m = one_cell(5.0, 0.0, 0.864);
  set_layers(*m, 10.0, 20.0, 30.0);
  m->sm_storage_1[1] = m->sm_storage_2[1] = 0.0;
  m->deep_perc_cum[1] = 1.0;
  run_step(*m);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_FALSE(std::isnan(layer_mass(*m, k)));
    EXPECT_FALSE(std::isnan(m->soil_conc[1][1][k]));
    EXPECT_EQ(m->soil_layer_theta[1][k], 0.0);
  }
  EXPECT_EQ(m->soil_con.top_dissolved_frac[1][1], 1.0);
  EXPECT_EQ(m->SOIL_LEACH_MASS[1], 0.0);  // no water to carry it
  EXPECT_NEAR(layer_mass(*m, 0) + 1000.0 * m->SOIL_UPTAKE_MASS[1], 60.0, 1e-12);
}

// The water table at the surface: the exfiltrated water rises through every
// layer with the concentration of the layer below and brings the
// groundwater's concentration in at the bottom; the top layer's mass goes to
// the surface water's exchange. Saturated layers hold 2, 10 and 45 cm.
TEST(SoilConStep, ExfiltrationCarriesMassUp) {
  auto m = one_cell(5.0, 0.0, 0.0);
  set_layers(*m, 10.0, 20.0, 30.0);
  m->water_table_on = 1;
  m->elev = {0.0, 100.0};
  m->elevgw = {0.0, 100.0};
  m->yes_exfil = {0, 1};
  m->soil_exchange_vol[1] = 0.5;  // m3: 5 mm up
  add_array_rows(m->gw_conc, 1, 1);
  m->gw_conc[1][1] = 2.0;
  add_array_rows(m->ov_exchange_mass, 1, 1);
  run_step(*m);
  EXPECT_DOUBLE_EQ(m->soil_layer_theta[1][3], 0.45);
  EXPECT_NEAR(layer_mass(*m, 1), 10.0 - 2.5 + 1.0, 1e-12);
  EXPECT_NEAR(layer_mass(*m, 2), 20.0 - 1.0 + 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(layer_mass(*m, 3), 30.0 - 1.0 / 3.0 + 1.0, 1e-12);
  EXPECT_NEAR(m->ov_exchange_mass[1][1], 2.5, 1e-12);
  EXPECT_NEAR(m->SOIL_EXFIL_MASS[1], 2.5e-3, 1e-15);
  EXPECT_NEAR(m->SOIL_GW_IN_MASS[1], 1.0e-3, 1e-15);
  EXPECT_EQ(m->SOIL_LEACH_MASS[1], 0.0);
  EXPECT_EQ(m->soil_exchange_vol[1], 0.0);
}

// Redistribution scheme: mixing layer 5 cm, top soil layer 20 cm,
// soil-moisture layer to 50 cm, porosity 0.45; the top bucket holds 4 cm
// (0.2), the lower one 9 cm (0.3). Worked by hand from the bucket water
// and the water table's depth z.
TEST(SoilConStep, LayerMoistureByHand) {
  struct row {
    int water_table;
    double z;  // m
    double theta[4];
  };
  const row rows[] = {
      {0, 0.0, {0.0, 0.2, 0.2, 0.3}},
      {1, 0.0, {0.0, 0.45, 0.45, 0.45}},
      {1, 0.03, {0.0, (0.01 + 0.02 * 0.45) / 0.05, 0.45, 0.45}},
      {1, 0.10, {0.0, 0.2, (0.03 + 0.10 * 0.45) / 0.15, 0.45}},
      {1, 0.35, {0.0, 0.2, 0.2, (0.09 + 0.15 * 0.45) / 0.30}},
      {1, 0.80, {0.0, 0.2, 0.2, 0.3}},
  };
  for (const row& r : rows) {
    model m;
    m.num_cells = 1;
    m.inf_redist_on = 1;
    m.mixing_layer_depth = 5.0;
    m.top_layer_depth = 20.0;
    m.soil_moist_depth = 50.0;
    m.num_soil_con_layers = 3;
    grow_ptr_array(m.soil_layer_thick, 3);
    m.soil_layer_thick[1] = 0.05;
    m.soil_layer_thick[2] = 0.15;
    m.soil_layer_thick[3] = 0.30;
    m.porosity = {0.0, 0.45};
    m.sm_storage_1 = {0.0, 4.0};
    m.sm_storage_2 = {0.0, 9.0};
    m.water_table_on = r.water_table;
    m.elev = {0.0, 50.0};
    m.elevgw = {0.0, 50.0 - r.z};
    for (int k = 1; k <= 3; ++k)
      EXPECT_NEAR(layer_moisture(m, 1, k, 3), r.theta[k], 1e-12) << r.water_table << " z " << r.z << " layer " << k;
  }
}
