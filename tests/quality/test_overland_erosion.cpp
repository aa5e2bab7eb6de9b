// The overland erosion step: splash and flow detachment against hand
// computations, settling, face transfers under blockage and into and out
// of a lake, the per-class balance of a tilted strip run with the overland
// step, the booking of the hand-over and the NaN lines.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "overland/overland_flow.h"
#include "overland/overland_steps.h"
#include "quality/overland_erosion.h"
#include "tests/overland/overland_fixture.h"
#include "tests/quality/sediment_fixture.h"

namespace {

// Deposited, suspended and soil volumes of one class on one cell.
double slot(const model& m, int cell, int c, int s) { return m.sed_params->vol_sed[cell][c][s]; }

// A strip of 1 x n cells of 10 m tilted toward cell n, the outlet, with
// sediment classes 0.01 mm (fine) and 0.5 mm (sand) in the soil at 0.6/0.4.
std::unique_ptr<model> tilted_strip(int n, double slope, int formula) {
  auto m = overland_grid(1, n, 10.0, 0.03);
  for (int j = 1; j <= n; ++j) m->elev[static_cast<std::size_t>(j)] = 1.0 + slope * 10.0 * (n - j);
  m->outlet_cell = n;
  m->outslope = slope;
  m->chan_explicit_on = 0;
  start_overland_clock(*m, 5.0);
  give_sediment(*m, {0.01, 0.5}, {0.6, 0.4}, formula);
  return m;
}

// Rain of `mmh` mm/h for `steps` overland steps of the clock's interval.
void rain_on(model& m, double mmh, int steps) {
  const double dt = m.ov_timestep;
  for (int k = 0; k < steps; ++k) {
    for (int j = 1; j <= m.num_cells; ++j) {
      m.rain_rate[static_cast<std::size_t>(j)] = mmh;
      m.ov_depth[static_cast<std::size_t>(j)] += mmh / 3.6e6 * dt;
    }
    overland_flow_step(m);
    ASSERT_EQ(global_error.code, 0);
    m.current_time += m.ov_timestep_days;
  }
}

}  // namespace

// Splash on one still cell of 10 m in 1 s, with the default coefficient
// K 60: D = F K a i^b dt dx^2 / 2645.23, F = 1 up to the critical depth
// h_c = 0.00124 i^0.182 (2.52717e-3 m at 50 mm/h) and exp(1 - h/h_c)
// above it. The soil gives D by its fractions; with no flow it all settles.
TEST(OverlandErosion, SplashOnOneCellMatchesHandValues) {
  const double hc50 = 2.52717e-3;
  struct row {
    double i;  // mm/h
    double h;  // m
    double D;  // m3
  };
  const row rows[] = {{50.0, 0.001, 3.64848e-5},
                      {50.0, 2.0 * hc50, 3.64848e-5 * std::exp(-1.0)},
                      {10.0, 0.001, 3.04943e-6},    // a 3.75e-8, b 1.5545
                      {100.0, 0.001, 9.77070e-5}};  // a 1.175e-7, b 1.2821
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "i " << r.i << " h " << r.h);
    clear_overland_errors();
    auto m = overland_grid(1, 1, 10.0, 0.03);
    give_sediment(*m, {0.01, 0.5}, {0.6, 0.4}, 1);
    m->ov_depth[1] = r.h;
    m->rain_rate[1] = r.i;
    overland_erosion(*m, 1.0);
    ASSERT_EQ(global_error.code, 0);
    EXPECT_NEAR(m->ov_sed_vol_eroded[1][0], r.D, 2e-5 * r.D);
    EXPECT_NEAR(slot(*m, 1, 1, 1), -0.6 * r.D, 2e-5 * r.D);
    EXPECT_NEAR(slot(*m, 1, 2, 1), -0.4 * r.D, 2e-5 * r.D);
    EXPECT_NEAR(m->ov_sed_vol_deposited[1][0], r.D, 2e-5 * r.D);
    EXPECT_EQ(slot(*m, 1, 0, 2), 0.0);
    EXPECT_DOUBLE_EQ(slot(*m, 1, 0, 3), m->ov_sed_vol_deposited[1][0]);
  }
}

// A deposit larger than the splash is lifted first and the soil is left
// alone; a channel cell never gives soil, so with a smaller deposit it
// loses nothing at all.
TEST(OverlandErosion, SplashLiftsTheDepositFirstAndChannelCellsKeepTheirSoil) {
  const double D = 3.64848e-5;  // 50 mm/h on 1 mm of water, 10 m, 1 s
  struct row {
    int channel;
    double deposit;  // per class (two classes)
    double eroded;
    double soil_taken;
  };
  const row rows[] = {{0, 1e-3, D, 0.0}, {1, 1e-3, D, 0.0}, {1, 1e-5, 0.0, 0.0}, {0, 1e-5, D, D - 2e-5}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "channel " << r.channel << " deposit " << r.deposit);
    auto m = overland_grid(1, 1, 10.0, 0.03);
    give_sediment(*m, {0.01, 0.5}, {0.6, 0.4}, 1);
    m->channel_cells[1] = r.channel;
    m->sed_params->vol_sed[1][1][3] = r.deposit;
    m->sed_params->vol_sed[1][2][3] = r.deposit;
    splash_detachment(*m, 1, 50.0, 0.001, 6.12e-8, 1.4242, 60.0, 1.0);
    EXPECT_NEAR(m->ov_sed_vol_eroded[1][0], r.eroded, 1e-5 * D);
    EXPECT_NEAR(-(slot(*m, 1, 1, 1) + slot(*m, 1, 2, 1)), r.soil_taken, 1e-5 * D);
    EXPECT_NEAR(slot(*m, 1, 1, 2) + slot(*m, 1, 2, 2) + slot(*m, 1, 1, 3) + slot(*m, 1, 2, 3),
                2.0 * r.deposit + r.soil_taken, 1e-5 * D);
  }
}

// Flow detachment on a 10 m cell in 1 s at tau = 9792.342 S h = 0.979234 Pa
// with alpha 2e-5, e 1: D = tau alpha (1 - U/C) dt dx^2 / 2645.23.
TEST(OverlandErosion, FlowDetachmentMatchesHandValues) {
  const double D = 7.40377e-7;
  struct row {
    const char* what;
    double C;
    double suspended;  // class 1
    double tau_c;
    double soil_taken;
  };
  const row rows[] = {
      {"bare cell, U 0", 1.0, 0.0, 0.0, D},
      {"half the capacity used", 2e-3, 1e-3, 0.0, D / 2.0},
      {"capacity already met", 1e-3, 1e-3, 0.0, 0.0},
      {"critical shear above tau", 1.0, 0.0, 1.0, 0.0},
      {"critical shear half of tau", 1.0, 0.0, 0.979234 / 2.0, D / 2.0},
      // The face transfers can leave a rounding's worth below zero: a flow
      // that can carry nothing still detaches nothing (it once divided by
      // the capacity of 0 and made the soil not a number).
      {"no capacity, a rounding below zero suspended", 0.0, -1e-20, 0.0, 0.0},
      {"rounding below zero counts as none", 1.0, -1e-20, 0.0, D},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto m = overland_grid(1, 1, 10.0, 0.03);
    give_sediment(*m, {0.01, 0.5}, {0.6, 0.4}, 1);
    m->sed_params->vol_sed[1][1][2] = r.suspended;
    flow_detachment(*m, 1, 0.01, 0.01, r.C, 2e-5, 1.0, r.tau_c, 1.0);
    EXPECT_NEAR(-(slot(*m, 1, 1, 1) + slot(*m, 1, 2, 1)), r.soil_taken, 1e-5 * D);
    EXPECT_NEAR(m->ov_sed_vol_eroded[1][0], r.soil_taken, 1e-5 * D);
  }
}

// Settling over a cell of velocity V = outflow / (dx h): 1 - exp(-dx w /
// (V h)) of the suspended volume, 0.894683 for 0.05 mm (w 2.25078e-3 m/s),
// V 1 m/s, h 0.01 m; a cell without outflow, and a dry one, settle it all.
TEST(OverlandErosion, SettlingFractionAndStillOrDryCells) {
  clear_overland_errors();
  auto m = overland_grid(1, 3, 10.0, 0.03);
  give_sediment(*m, {0.05}, {1.0}, 1);
  m->ov_depth = {0.0, 0.01, 0.01, 0.0};
  m->ov_flow_x[1] = 0.1;  // V = 0.1 / (10 x 0.01) = 1 m/s
  for (int i = 1; i <= 3; ++i) m->sed_params->vol_sed[i][1][2] = 1.0;
  overland_erosion(*m, 1.0);
  ASSERT_EQ(global_error.code, 0);
  EXPECT_NEAR(m->sed_params->fall_velocity[1], 2.25078e-3, 1e-8);
  EXPECT_NEAR(slot(*m, 1, 1, 3), 0.894683, 1e-6);
  EXPECT_NEAR(slot(*m, 1, 1, 2), 1.0 - 0.894683, 1e-6);
  EXPECT_NEAR(m->ov_sed_vol_deposited[1][1], 0.894683, 1e-6);
  for (int i : {2, 3}) {
    EXPECT_EQ(slot(*m, i, 1, 2), 0.0) << i;
    EXPECT_EQ(slot(*m, i, 1, 3), 1.0) << i;
  }
}

// Blockage: a face fraction of 1 on the receiver's facing side leaves the
// unit discharge unscaled with a block factor of 0 (types outside 1 to 6
// still carry q, type 1 carries nothing); an area fraction of 1 leaves a
// cell no area to detach from, and nothing turns into NaN.
TEST(OverlandErosion, BlockageFractionOne) {
  struct row {
    const char* what;
    int type;
    double face;  // west face of cell 2
    double area;  // cell 1
    double suspended;
    double carried;
  };
  const row rows[] = {
      {"closed face, type 0", 0, 1.0, 0.0, 1.0, 0.002},
      {"closed face, type 1", 1, 1.0, 0.0, 1.0, 0.0},
      {"half-open face, type 0", 0, 0.5, 0.0, 1.0, 0.004},
      {"closed area, type 0", 0, 0.0, 1.0, 0.0, 0.0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    clear_overland_errors();
    auto m = overland_grid(1, 2, 10.0, 0.03);
    give_sediment(*m, {0.01}, {1.0}, r.type);
    m->elev = {0.0, 0.1, 0.0};
    m->ov_depth = {0.0, 0.01, 0.01};
    m->ov_flow_x[1] = 0.02;  // q 0.002 m2/s
    m->ovr_flow_block_on = 1;
    m->ovr_block_frac = {0.0, r.area, 0.0};
    m->ovr_flow_block_frac.reset(2, 4);
    m->ovr_flow_block_frac[2][4] = r.face;
    m->sed_params->vol_sed[1][1][2] = r.suspended;
    overland_erosion(*m, 1.0);
    ASSERT_EQ(global_error.code, 0);
    EXPECT_NEAR(slot(*m, 2, 1, 2) + slot(*m, 2, 1, 3), r.carried, 1e-15);
    EXPECT_EQ(m->ov_sed_vol_eroded[1][0], 0.0);
    for (int s = 1; s <= 3; ++s) EXPECT_TRUE(std::isfinite(slot(*m, 1, 1, s))) << s;
  }
}

// The map values of the step: the sediment flux out of each cell (m3/s, by
// class and in total) and its suspended volume. Flow toward the left takes
// cell 2's sediment to cell 1: the flux is booked on cell 2, the source,
// and kept though the pass reaches cell 2 after the face was crossed.
TEST(OverlandErosion, MapValuesOfTheStep) {
  clear_overland_errors();
  auto m = overland_grid(1, 2, 10.0, 0.03);
  give_sediment(*m, {0.01, 0.5}, {0.5, 0.5}, 0);
  m->run_params.max_sed_flux_on = 1;
  m->run_params.vol_sed_susp_on = 1;
  ov_sediment_record& s = *m->sed_params;
  s.ov_qsmax.reset(2, 2);
  s.ov_qsconc.reset(2, 2);
  s.ov_qsmax_total.assign(3, 0.0);
  s.ov_conc.assign(3, 0.0);
  m->elev = {0.0, 0.0, 0.1};
  m->ov_depth = {0.0, 0.01, 0.01};
  m->ov_flow_x[1] = -0.02;  // q 0.002 m2/s from cell 2 to cell 1
  s.vol_sed[2][1][2] = 0.5;
  s.vol_sed[2][2][2] = 0.5;
  overland_erosion(*m, 2.0);
  ASSERT_EQ(global_error.code, 0);
  // Type 0 carries q itself as its volume, 0.002 m3, half of each class,
  // over 2 s.
  EXPECT_NEAR(s.ov_qsmax[2][1], 0.0005, 1e-15);
  EXPECT_NEAR(s.ov_qsmax[2][2], 0.0005, 1e-15);
  EXPECT_NEAR(s.ov_qsmax[2][0], 0.001, 1e-15);
  EXPECT_NEAR(s.ov_qsmax_total[2], 0.001, 1e-15);
  EXPECT_EQ(s.ov_qsmax_total[1], 0.0);
  // Cell 2 flows out: part of what stays suspended there settles; cell 1
  // has no outflow and settles everything.
  EXPECT_EQ(s.ov_conc[1], 0.0);
  EXPECT_GT(s.ov_qsconc[2][1], 0.0);
  EXPECT_DOUBLE_EQ(s.ov_qsconc[2][0], s.vol_sed[2][1][2] + s.vol_sed[2][2][2]);
  EXPECT_DOUBLE_EQ(s.ov_conc[2], s.ov_qsconc[2][0]);
  EXPECT_NEAR(s.vol_sed[1][0][3], 0.002, 1e-15);
}

// Cell 2 lies in lake 1. Sediment carried into it counts as lake inflow, and
// sand also as the cell's deposit (the lake's books count it once); fine
// sediment of the lake runs out onto land with the water, once the event
// has stepped, and no more than the lake holds (its suspended volume with
// what it gained and gave on the land since the channel step). On the
// ADE's lake path the face carries the interval's face volume, not the
// last sweep's discharge.
TEST(OverlandErosion, LakeFaceBooksBothWays) {
  struct row {
    const char* what;
    int lake_cell;
    int steps;        // event_step_count
    double held;      // the lake's suspended volume of the fine class
    double pending;   // given to it by the land since the channel step
    double out;       // what the lake gives the land
  };
  for (const row& r : {row{"into the lake", 2, 1, 1.0, 0.0, 0.0}, row{"out of the lake", 1, 1, 1.0, 0.0, 0.0005},
                       row{"out, event not stepped", 1, 0, 1.0, 0.0, 0.0},
                       row{"out of a lake holding little", 1, 1, 0.0002, 0.0, 0.0002},
                       row{"out of a lake that gave its sediment", 1, 1, 0.0002, -0.0002, 0.0},
                       row{"out of a lake with sediment on its way", 1, 1, 0.0002, 0.0001, 0.0003}}) {
    SCOPED_TRACE(r.what);
    clear_overland_errors();
    auto m = overland_grid(1, 2, 10.0, 0.03);
    give_sediment(*m, {0.01, 0.5}, {0.5, 0.5}, 0);
    std::vector<int> mask = {0, 0, 0};
    mask[static_cast<std::size_t>(r.lake_cell)] = 1;
    one_channel_lake(*m, mask, 0.5, 100.0);
    m->SS_conc_vol_lake.reset(1, 1);
    m->SS_vol_lake.reset(1, 1);
    m->SS_vol_lake_to_overland.reset(1, 1);
    m->sed_vol_overland_to_lake.reset(1, 2);
    m->SS_conc_vol_lake[1][1] = 0.001;
    m->SS_vol_lake[1][1] = r.held;
    m->sed_vol_overland_to_lake[1][1] = r.pending;
    m->event_step_count = r.steps;
    m->ov_depth = {0.0, 0.01, 0.01};
    m->overland_scheme = 2;
    m->ov_vol_x.assign(m->ov_flow_x.size(), 0.0);
    m->ov_vol_y.assign(m->ov_flow_y.size(), 0.0);
    m->ov_flow_x[1] = 3.0;  // the last sweep's discharge
    m->ov_vol_x[1] = 0.5;   // toward cell 2 in the second; type 0 carries q = 0.05
    m->sed_params->vol_sed[1][1][2] = 0.05;
    m->sed_params->vol_sed[1][2][2] = 0.05;
    overland_erosion(*m, 1.0);
    ASSERT_EQ(global_error.code, 0);
    if (r.lake_cell == 2) {
      EXPECT_NEAR(m->sed_vol_overland_to_lake[1][1], 0.025, 1e-15);
      EXPECT_NEAR(m->sed_vol_overland_to_lake[1][2], 0.025, 1e-15);
      EXPECT_EQ(slot(*m, 2, 1, 3), 0.0);
      EXPECT_NEAR(slot(*m, 2, 2, 3), 0.025, 1e-15);
      EXPECT_EQ(m->SS_vol_lake_to_overland[1][1], 0.0);
    } else {
      const double v = r.out;
      EXPECT_NEAR(m->SS_vol_lake_to_overland[1][1], v, 1e-15);
      EXPECT_NEAR(m->sed_vol_overland_to_lake[1][1], r.pending - v, 1e-15);
      EXPECT_NEAR(slot(*m, 2, 1, 3), v, 1e-15);  // settles on the still land cell
      EXPECT_EQ(m->sed_vol_overland_to_lake[1][2], 0.0);
    }
  }
}

// A 1 x 5 tilted strip under rain for 100 erosion steps: per class, the
// initial suspended and deposited volumes and the soil eroded (slot 1,
// negative) equal the final suspended and deposited volumes and what left
// through the outlet (slot 4 of the outlet cell). The hand-over books the
// net volumes: ov_qsvol and ov_net_sed sum deposited - eroded, the ground
// rises by the net volume, and with sediment-bound constituents the
// eroded and deposited volumes stay for their step and the signed face
// volumes of the outlet face equal the outlet volume.
TEST(OverlandErosion, TiltedStripConservesEveryClass) {
  for (const int contam : {0, 1}) {
    for (const int type : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "sediment_contam " << contam << " type " << type);
      clear_overland_errors();
      auto m = tilted_strip(5, 0.02, type);
      m->run_params.net_sed_volume_on = 1;
      m->ov_bed_update_on = 1;
      m->sediment_contam = contam;
      if (contam) {
        m->ov_sed_vol_qsx.reset(5, 2);
        m->ov_sed_vol_qsy.reset(5, 2);
        m->ov_sed_vol_outlet.assign(3, 0.0);
      }
      ov_sediment_record& s = *m->sed_params;
      s.vol_sed[2][1][2] = 0.01;
      s.vol_sed[4][2][3] = 0.02;
      const std::vector<double> elev0 = m->elev;
      double before[3];
      for (int c = 1; c <= 2; ++c) before[c] = slot_total(*m, c, 2) + slot_total(*m, c, 3);
      rain_on(*m, 50.0, 100);
      double net_total = 0.0;
      double rise = 0.0;
      for (int i = 1; i <= 5; ++i) {
        net_total += s.ov_net_sed[static_cast<std::size_t>(i)];
        rise += (m->elev[static_cast<std::size_t>(i)] - elev0[static_cast<std::size_t>(i)]) * 100.0;
      }
      double net_classes = 0.0;
      for (int c = 1; c <= 2; ++c) {
        SCOPED_TRACE(testing::Message() << "class " << c);
        const double eroded_soil = -slot_total(*m, c, 1);
        const double out = s.vol_sed[5][c][4];
        EXPECT_GT(eroded_soil, 0.0);
        EXPECT_GT(out, 0.0);
        const double left = before[c] + eroded_soil;
        EXPECT_NEAR(slot_total(*m, c, 2) + slot_total(*m, c, 3) + out, left, 1e-12 * left);
        // deposited - eroded over the run = the deposit's change less the soil eroded
        double booked = 0.0;
        for (int i = 1; i <= 5; ++i) booked += s.ov_qsvol[i][c];
        const double deposit_change = slot_total(*m, c, 3) - (c == 2 ? 0.02 : 0.0);
        EXPECT_NEAR(booked, deposit_change - eroded_soil, 1e-12 * left);
        net_classes += booked;
        if (contam) {
          EXPECT_NEAR(m->ov_sed_vol_outlet[static_cast<std::size_t>(c)], out, 1e-15);
          EXPECT_NEAR(m->ov_sed_vol_qsx[5][c], out, 1e-15);
        }
      }
      EXPECT_NEAR(net_total, net_classes, 1e-12);
      EXPECT_NEAR(rise, net_total, 1e-10);
      EXPECT_NEAR(s.vol_sed[5][0][4], s.vol_sed[5][1][4] + s.vol_sed[5][2][4], 1e-15);
      // The event's outlet volume is all that left (no event started since).
      EXPECT_NEAR(s.event_outlet_volume, s.vol_sed[5][0][4], 1e-15);
      EXPECT_GT(s.event_outlet_peak, 0.0);
      // The last step's outlet volume; a step without flow moves none.
      EXPECT_GT(s.outlet_step_volume, 0.0);
      std::fill(m->ov_depth.begin(), m->ov_depth.end(), 0.0);
      std::fill(m->ov_flow_x.begin(), m->ov_flow_x.end(), 0.0);
      rain_on(*m, 0.0, 1);
      EXPECT_EQ(s.outlet_step_volume, 0.0);
      double held = 0.0;
      for (int i = 1; i <= 5; ++i) held += m->ov_sed_vol_eroded[i][0] + m->ov_sed_vol_deposited[i][0];
      if (contam)
        EXPECT_GT(held, 0.0);
      else
        EXPECT_EQ(held, 0.0);
    }
  }
}

// Without channels the lumped models' base flow leaves at the outlet with
// the surface water, but it runs under the ground: the sediment that leaves
// the outlet cell and the capacity of its outlet face are those of the
// surface runoff alone, whatever base flow is delivered beside it.
TEST(OverlandErosion, BaseFlowAtTheOutletCarriesNoSediment) {
  struct run {
    double out = 0.0;       // sediment through the outlet, m3
    double capacity = 0.0;  // the outlet face's last capacity, m3
    double outflow = 0.0;   // the outlet discharge of the last step, m3/s
  };
  const auto strip_run = [](int sacramento, int conceptual, double rate) {
    clear_overland_errors();
    auto m = tilted_strip(5, 0.02, 1);
    m->sacramento_on = sacramento;
    m->conceptual_gw_on = conceptual;
    m->sac.sac_chan_rate = rate;
    m->congw.congw_chan_rate = rate;
    m->sac.pending = m->congw.pending = 1e9;  // what the stores gave off
    rain_on(*m, 50.0, 40);
    return run{m->sed_params->vol_sed[5][0][4], m->sed_params->qsx[5], m->ov_outflow};
  };
  const run surface = strip_run(0, 0, 0.0);
  ASSERT_GT(surface.out, 0.0);
  ASSERT_GT(surface.capacity, 0.0);
  for (const auto& [sacramento, conceptual, rate] :
       {std::tuple{1, 0, 0.5}, std::tuple{1, 0, 50.0}, std::tuple{0, 1, 5.0}}) {
    SCOPED_TRACE(testing::Message() << "sacramento " << sacramento << " conceptual " << conceptual << " rate " << rate);
    const run with_base = strip_run(sacramento, conceptual, rate);
    EXPECT_NEAR(with_base.outflow, surface.outflow + rate, 1e-9 * rate);  // the base flow did leave there
    EXPECT_EQ(with_base.out, surface.out);
    EXPECT_EQ(with_base.capacity, surface.capacity);
  }
}

// Under the explicit routing, which reads the ground slopes rather than
// elev, the slopes of the next step follow the ground the erosion moved.
TEST(OverlandErosion, ExplicitRoutingSeesTheMovedGround) {
  clear_overland_errors();
  auto m = tilted_strip(5, 0.02, 1);
  m->overland_scheme = 1;
  m->ov_slope_x.assign(6, 0.0);
  m->ov_slope_y.assign(6, 0.0);
  ground_slopes(*m);
  m->ov_bed_update_on = 1;
  const std::vector<double> elev0 = m->elev;
  rain_on(*m, 50.0, 100);
  double moved = 0.0;
  for (int i = 1; i <= 5; ++i) moved = std::max(moved, std::fabs(m->elev[i] - elev0[i]));
  EXPECT_GT(moved, 1e-9);
  for (int i = 1; i < 5; ++i)
    EXPECT_DOUBLE_EQ(m->ov_slope_x[i], (m->elev[i] - m->elev[i + 1]) / 10.0) << "cell " << i;
}

// Classes carried as constituents (SOIL_EROSION 11: mode 2) are not eroded
// by the overland step.
TEST(OverlandErosion, ModeTwoIsNotEroded) {
  clear_overland_errors();
  auto m = tilted_strip(5, 0.02, 1);
  m->sed_params->erosion_mode = 2;
  rain_on(*m, 50.0, 10);
  EXPECT_EQ(slot_total(*m, 1, 1), 0.0);
  EXPECT_EQ(slot_total(*m, 2, 1), 0.0);
}

// Pass 1 runs in parallel on large grids: the same state with 1 and 4
// threads on a 64 x 64 tilted grid.
TEST(OverlandErosion, SameStateForAnyThreadCount) {
  std::vector<double> runs[2];
  const int threads[2] = {1, 4};
  const int saved = omp_get_max_threads();
  for (int r = 0; r < 2; ++r) {
    clear_overland_errors();
    omp_set_num_threads(threads[r]);
    auto m = overland_grid(64, 64, 10.0, 0.03);
    for (int i = 1; i <= 64 * 64; ++i)
      m->elev[static_cast<std::size_t>(i)] = 0.02 * 10.0 * (128 - (i - 1) / 64 - (i - 1) % 64);
    m->outlet_cell = 64 * 64;
    m->outslope = 0.02;
    m->chan_explicit_on = 0;
    start_overland_clock(*m, 5.0);
    give_sediment(*m, {0.01, 0.5}, {0.6, 0.4}, 3);
    rain_on(*m, 50.0, 5);
    const ov_sediment_record& s = *m->sed_params;
    runs[r].assign(s.vol_sed.data(), s.vol_sed.data() + s.vol_sed.size());
  }
  omp_set_num_threads(saved);
  EXPECT_EQ(runs[0], runs[1]);
}

// A NaN in a suspended slot prints its line once for the step (not once per
// cell it spreads to), on the error stream; the run goes on.
TEST(OverlandErosion, NanPrintsOneLinePerQuantity) {
  clear_overland_errors();
  auto m = overland_grid(1, 3, 10.0, 0.03);
  give_sediment(*m, {0.01}, {1.0}, 1);
  m->ov_depth = {0.0, 0.01, 0.01, 0.01};
  m->ov_flow_x = {0.0, 0.1, 0.1, 0.0};
  m->elev = {0.0, 0.2, 0.1, 0.0};
  m->sed_params->vol_sed[1][1][2] = std::numeric_limits<double>::quiet_NaN();
  testing::internal::CaptureStderr();
  overland_erosion(*m, 1.0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(global_error.code, 0);
  const std::string line = "PT 3 suspended soil particle  1=Nan at grid 1\n";
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find("suspended", err.find(line) + line.size()), std::string::npos) << err;
  EXPECT_EQ(err.find("deposited"), err.rfind("deposited")) << err;
}
