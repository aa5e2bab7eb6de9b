#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "overland/richards_column.h"
#include "overland/soil_water.h"
#include "run/model.h"

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// One or more cells, each a column of `nodes` nodes of one Brooks-Corey soil
// (theta_s 0.45, theta_r 0.05, lambda 0.5, bubbling head -20 cm), node 0 the
// surface pseudo-node; every node starts at `head`.
struct columns {
  std::unique_ptr<model> m = std::make_unique<model>();
  int nodes;

  columns(int cells, int nodes_, double dz, double ks, double head, bool water_table) : nodes(nodes_) {
    model& r = *m;
    r.num_cells = cells;
    r.grid_size = 10.0;
    r.richards_on = 1;
    r.richards_c_option_mode = 1;
    r.richards_k_option_mode = 2;
    r.richards_iter_max = 1;
    r.richards_weight = 1.0;
    r.richards_dtheta_max = 0.0025;
    r.water_table_on = water_table ? 1 : 0;
    for (block_2d<double>* a : {&r.PHEAD, &r.KHEAD, &r.THETA, &r.WATCAP, &r.WATFLUX, &r.SOURCE, &r.DZ, &r.KS,
                                &r.THETAS, &r.THETAR, &r.THETAWP, &r.THETAFC, &r.LAM, &r.BP, &r.thehac, &r.BChc})
      a->reset(cells, nodes);
    const std::size_t n = static_cast<std::size_t>(cells) + 1;
    for (std::vector<double>* v : {&r.ov_depth, &r.inf_rate, &r.dtr, &r.inf_depth, &r.inf_rich, &r.gw_recharge_cum,
                                   &r.root_depth, &r.pet_rate, &r.et_cell_b, &r.rain_rate, &r.frozen_ground_index})
      v->assign(n, 0.0);
    r.numcells.assign(n, nodes);
    r.bound_type.assign(n, 1);
    r.yes_exfil.assign(n, 0);
    for (int c = 1; c <= cells; ++c) {
      r.dtr[static_cast<std::size_t>(c)] = 1.0 / 60.0;
      for (int j = 0; j <= nodes; ++j) {
        r.DZ[c][j] = dz;
        r.KS[c][j] = ks;
        r.THETAS[c][j] = 0.45;
        r.THETAR[c][j] = 0.05;
        r.THETAWP[c][j] = 0.08;
        r.THETAFC[c][j] = 0.12;
        r.LAM[c][j] = 0.5;
        r.BP[c][j] = -20.0;
        const double ratio = (2.0 / 0.5) / (2.0 / 0.5 + 1.0);
        r.thehac[c][j] = 0.45 * ratio;
        r.BChc[c][j] = std::pow(ratio, -1.0 / 0.5) * -20.0;
      }
      for (int j = 1; j <= nodes; ++j) set_head(c, j, head);
    }
  }
  void set_head(int c, int j, double h) {
    model& r = *m;
    r.PHEAD[c][j] = h;
    soil_theta_from_head(r.PHEAD, r.THETA, r.THETAS, r.THETAR, r.thehac, r.ALPHA, r.BETA, r.LAM, r.BP, r.BChc, c, j,
                         1);
    r.THETA[c][0] = r.THETA[c][1];
    brooks_corey_relations(c, r.PHEAD, r.KHEAD, r.THETA, r.WATCAP, r.thehac, r.BChc, r.LAM, r.BP, r.THETAR, r.THETAS,
                           r.numcells);
  }
  // Water held in nodes 1 .. n-1 of the cell, cm.
  double water(int c = 1) const {
    double s = 0.0;
    for (int j = 1; j <= m->numcells[static_cast<std::size_t>(c)] - 1; ++j) s += m->THETA[c][j] * m->DZ[c][j];
    return s;
  }
  // Steps the interval `total` seconds in calls of `call` seconds.
  richards_call_stats run(double total, double call, int long_term = 0, bool no_rain = false) {
    richards_call_stats stats;
    richards_step_options o;
    o.long_term = long_term;
    o.no_rain = no_rain;
    o.stats = &stats;
    for (double t = 0.0; t < total - 1e-9; t += call) evaporated += richards_column_step(*m, call, o);
    return stats;
  }
  double evaporated = 0.0;  // m, summed over the calls
};

// 21 nodes of 10 cm: nodes 1 .. 20 are the 200 cm column, node 21 is centred
// on the water table; every node at hydrostatic equilibrium, h = -z.
columns hydrostatic() {
  columns f(1, 21, 10.0, 2.0, 0.0, true);
  for (int j = 1; j <= 21; ++j) f.set_head(1, j, -(21 - j) * 10.0);
  return f;
}

}  // namespace

TEST(RichardsColumn, ColumnAtHydrostaticEquilibriumStaysPutForADay) {
  columns f = hydrostatic();
  std::vector<double> start(22);
  for (int j = 1; j <= 21; ++j) start[static_cast<std::size_t>(j)] = f.m->PHEAD[1][j];
  for (int hour = 0; hour < 24; ++hour) {
    f.run(3600.0, 3600.0);
    EXPECT_LT(std::fabs(f.m->inf_rate[1]), 1e-9) << hour;
    EXPECT_LT(std::fabs(f.m->WATFLUX[1][21]), 1e-9) << hour;
  }
  EXPECT_LT(std::fabs(f.m->gw_recharge_cum[1]) / 24.0, 1e-9);
  for (int j = 1; j <= 21; ++j) EXPECT_NEAR(f.m->PHEAD[1][j], start[static_cast<std::size_t>(j)], 1e-6) << j;
  EXPECT_EQ(f.m->bound_type[1], 1);
}

// Whatever enters at the top and leaves at the bottom is what the column
// gained: a pond on a dry, freely draining column, and a pond small enough
// to enter a wet, draining column under the flux boundary, whose sub-steps
// take several iterations.
TEST(RichardsColumn, ColumnWaterChangesByInfiltrationLessDrainage) {
  struct scenario {
    const char* name;
    double head;
    double pond_m;
    int bound;
    int iter_max;
  };
  for (const scenario& s : {scenario{"ponded head", -150.0, 0.03, 2, 1},
                            scenario{"flux boundary, 3 iterations", -5.0, 0.0002, 1, 3}}) {
    columns f(1, 16, 5.0, 1.5, s.head, false);
    f.m->ov_depth[1] = s.pond_m;
    f.m->bound_type[1] = s.bound;
    f.m->richards_iter_max = s.iter_max;
    const double before = f.water();
    const richards_call_stats stats = f.run(3600.0, 60.0);
    const double infiltrated = f.m->inf_depth[1] * 100.0;
    EXPECT_NEAR(f.water() - before, infiltrated - f.m->gw_recharge_cum[1], 1e-6) << s.name;
    EXPECT_NEAR(infiltrated + f.m->ov_depth[1] * 100.0, s.pond_m * 100.0, 1e-9) << s.name;
    EXPECT_GT(infiltrated, 0.0) << s.name;
    EXPECT_EQ(f.m->gw_exchange_cum[1], f.m->gw_recharge_cum[1]) << s.name;
    if (s.iter_max > 1) {
      EXPECT_EQ(f.m->bound_type[1], 1);
      EXPECT_GT(stats.most_solves_in_sub_step, 1);
    }
  }
}

// The same books where the column saturates: a pond soaking into a column
// over a water table, whose wetting front meets the capillary fringe, and
// a pond that saturates the top of a freely draining wet column. Nodes at
// and beside saturation keep the water their faces gave them.
TEST(RichardsColumn, SaturatingColumnKeepsItsWater) {
  struct scenario {
    const char* name;
    bool on_table;
    double pond_m;
  };
  for (const scenario& s : {scenario{"on the water table", true, 0.05}, scenario{"free drainage", false, 0.2}}) {
    columns f = s.on_table ? hydrostatic() : columns(1, 16, 5.0, 1.5, -2.0, false);
    f.m->ov_depth[1] = s.pond_m;
    f.m->bound_type[1] = 2;
    const double before = f.water();
    for (int hour = 0; hour < 6; ++hour) f.run(3600.0, 300.0);
    const double infiltrated = f.m->inf_depth[1] * 100.0;
    const double drained = f.m->gw_recharge_cum[1];
    EXPECT_GT(infiltrated, 0.05) << s.name;
    EXPECT_NEAR(f.water() - before, infiltrated - drained, 1e-6 * infiltrated) << s.name;
    for (int j = 1; j < f.nodes; ++j) {
      EXPECT_LE(f.m->THETA[1][j], f.m->THETAS[1][j]) << s.name << " node " << j;
      EXPECT_GE(f.m->THETA[1][j], f.m->THETAR[1][j]) << s.name << " node " << j;
      EXPECT_TRUE(std::isfinite(f.m->PHEAD[1][j])) << s.name << " node " << j;
    }
  }
}

TEST(RichardsColumn, IterationLimitIsOneSolvePerFluxSubStepAndFiveWhenPonded) {
  // A wet column draining freely: its heads move away from zero, which is
  // what calls for further iterations.
  {  // Without a pond: the flux boundary.
    columns f(1, 12, 5.0, 1.0, -5.0, false);
    const richards_call_stats s = f.run(600.0, 600.0);
    EXPECT_GT(s.sub_steps, 0);
    EXPECT_EQ(s.solves, s.sub_steps);
    EXPECT_EQ(s.most_solves_in_sub_step, 1);
  }
  {  // Under a pond: the ponded head, iterated.
    columns f(1, 12, 5.0, 1.0, -5.0, false);
    f.m->ov_depth[1] = 0.2;
    f.m->bound_type[1] = 2;
    const richards_call_stats s = f.run(600.0, 600.0);
    EXPECT_GT(s.solves, s.sub_steps);
    EXPECT_LE(s.most_solves_in_sub_step, 5);
    EXPECT_GT(s.most_solves_in_sub_step, 1);
  }
  {  // Rain the top node cannot take: the same sub-step is solved again as a
     // ponded head.
    columns f(1, 12, 5.0, 0.1, -5.0, false);
    f.m->ov_depth[1] = 0.05;
    const richards_call_stats s = f.run(60.0, 60.0);
    EXPECT_EQ(f.m->bound_type[1], 2);
    EXPECT_GE(s.most_solves_in_sub_step, 2);
  }
}

TEST(RichardsColumn, GreenAmptUpperOptionGivesTheTopFaceOneCentimetrePerHour) {
  for (int option : {0, 2}) {
    columns f(1, 10, 5.0, 7.3, -50.0, false);
    f.m->richards_upper_option_mode = option;
    f.m->ov_depth[1] = 0.5;
    f.m->bound_type[1] = 2;
    f.run(60.0, 60.0);
    ASSERT_EQ(f.m->bound_type[1], 2);
    if (option == 2)
      EXPECT_EQ(f.m->richards_work_cond[1], 1.0);
    else
      EXPECT_NE(f.m->richards_work_cond[1], 1.0);
  }
}

TEST(RichardsColumn, PositiveTopHeadStartsWithAFiveSecondSubStep) {
  struct row {
    double head;
    double dtr;
    double first;
  };
  for (const row& r : {row{2.0, 0.1, 5.0 / 3600.0}, row{2.0, 0.0005, 0.0005}, row{-30.0, 0.1, 0.1}}) {
    columns f(1, 10, 5.0, 1.0, -30.0, false);
    f.set_head(1, 1, r.head);
    f.m->dtr[1] = r.dtr;
    const richards_call_stats s = f.run(3600.0, 3600.0);
    EXPECT_NEAR(s.first_sub_step, r.first, 1e-15) << r.head << " " << r.dtr;
  }
}

// Long-term evaporation: the pond goes first and the roots take the demand
// of the time left, so pond plus root uptake is the whole demand E x T.
TEST(RichardsColumn, PondThenRootZoneMeetTheDemandOfTheInterval) {
  columns f = hydrostatic();
  f.m->ov_depth[1] = 0.0005;              // 0.05 cm
  f.m->pet_rate[1] = 0.1 / 3600.0;        // 0.1 cm/h
  f.m->et_cell_b[1] = 0.1 / 3600.0;
  f.m->root_depth[1] = 0.3;               // 30 cm: nodes 1 to 3, all wetter than field capacity
  f.m->dtr[1] = 2.0;
  f.m->THETAFC[1][1] = f.m->THETAFC[1][2] = f.m->THETAFC[1][3] = 0.06;
  const double before = f.water();
  f.run(7200.0, 7200.0, 1);
  EXPECT_NEAR(f.evaporated, 0.002, 1e-12);  // 0.1 cm/h for 2 h
  EXPECT_NEAR(f.m->ponded_evap_cum[1], 0.05, 1e-12);
  EXPECT_EQ(f.m->ov_depth[1], 0.0);
  EXPECT_NEAR(f.m->inf_rate[1], -0.075, 1e-12);  // the uptake rate, 0.15 cm over 2 h, replaces the face flux
  EXPECT_NEAR(before - f.water(), 0.15 + f.m->gw_recharge_cum[1], 1e-9);
}

// A top node at its wilting point gives the roots nothing; the nodes below
// it still do, and what they give leaves as evaporation.
TEST(RichardsColumn, RootUptakeBelowADryTopNodeIsEvaporation) {
  columns f = hydrostatic();
  f.m->pet_rate[1] = 0.1 / 3600.0;  // 0.1 cm/h
  f.m->et_cell_b[1] = 0.1 / 3600.0;
  f.m->root_depth[1] = 0.3;  // nodes 1 to 3
  f.m->dtr[1] = 2.0;
  f.m->THETAFC[1][2] = f.m->THETAFC[1][3] = 0.06;
  f.m->THETAFC[1][1] = 0.45;  // node 1 (hydrostatic, 2 m over the table) lies
  f.m->THETAWP[1][1] = 0.44;  // below its wilting point
  const double before = f.water();
  f.run(7200.0, 7200.0, 1);
  const double taken = before - f.water() - f.m->gw_recharge_cum[1];
  EXPECT_GT(taken, 0.05);
  EXPECT_NEAR(f.evaporated * 100.0, taken, 1e-9);
  EXPECT_LT(f.m->inf_rate[1], 0.0);
}

// The run's totals follow the water that leaves the surface and the column:
// a 1 cm pond on a wet, draining column evaporates at 0.1 cm/h while it
// lasts (no roots), the rest infiltrates, and the column drains at its
// bottom. Without an aquifer that drainage leaves the watershed; with one
// the groundwater takes it.
TEST(RichardsColumn, PondEvaporationAndBottomDrainageReachTheRunTotals) {
  for (const int gw_on : {0, 1}) {
    SCOPED_TRACE(gw_on);
    columns f(1, 12, 5.0, 1.0, -5.0, false);
    f.m->gw_on = gw_on;
    f.m->ov_depth[1] = 0.01;
    f.m->pet_rate[1] = 0.1 / 3600.0;
    f.run(3600.0, 600.0, 1);
    const double area = 100.0;  // 10 m cells
    const double evaporated = f.m->ponded_evap_cum[1];
    EXPECT_GT(evaporated, 0.0);
    EXPECT_NEAR(f.m->vol_direct_evap, evaporated / 100.0 * area, 1e-12);
    EXPECT_NEAR(f.evaporated, evaporated / 100.0, 1e-12);  // all of it from the pond
    // The pond's water is what entered, what evaporated and what is left.
    EXPECT_NEAR(f.m->inf_depth[1] + evaporated / 100.0 + f.m->ov_depth[1], 0.01, 1e-12);
    EXPECT_GT(f.m->gw_recharge_cum[1], 0.0);
    // Down out of the column whether it leaves the watershed or feeds the aquifer.
    EXPECT_NEAR(f.m->vol_downward_flux, f.m->gw_recharge_cum[1] / 100.0 * area, 1e-12);
  }
}

TEST(RichardsColumn, CellsTheStepLeavesAloneOrOnlyEvaporates) {
  struct row {
    const char* name;
    double rain;
    bool no_rain;
    double frozen;
    double evaporated;
  };
  for (const row& r : {row{"dry", 0.0, false, 0.0, 0.001}, row{"rain stops evaporation", 2.0, false, 0.0, 0.0},
                       row{"a rainless gap ignores the rate", 2.0, true, 0.0, 0.001},
                       row{"frozen", 0.0, false, 84.0, 0.0}}) {
    columns f(1, 10, 5.0, 1.0, -30.0, false);
    f.m->ov_depth[1] = 0.01;
    f.m->pet_rate[1] = 0.1 / 3600.0;
    f.m->rain_rate[1] = r.rain;
    f.m->frozen_ground_index[1] = r.frozen;
    f.m->yes_exfil[1] = 1;  // no column: the pond alone evaporates
    f.m->dtr[1] = 0.3;
    f.run(3600.0, 3600.0, 1, r.no_rain);
    EXPECT_NEAR(f.evaporated, r.evaporated, 1e-15) << r.name;
    EXPECT_NEAR(f.m->ov_depth[1], 0.01 - r.evaporated, 1e-15) << r.name;
    EXPECT_NEAR(f.m->vol_direct_evap, r.evaporated * 100.0, 1e-13) << r.name;  // 10 m cells
    EXPECT_EQ(f.m->dtr[1], 0.3) << r.name;
  }
  // A frozen column is not touched.
  columns f(1, 10, 5.0, 1.0, -30.0, false);
  f.m->ov_depth[1] = 0.01;
  f.m->frozen_ground_index[1] = 90.0;
  f.m->dtr[1] = 0.3;
  const double theta = f.m->THETA[1][1];
  f.run(3600.0, 3600.0, 1);
  EXPECT_EQ(f.m->THETA[1][1], theta);
  EXPECT_EQ(f.m->dtr[1], 0.3);
  EXPECT_EQ(f.m->ov_depth[1], 0.01);
}

TEST(RichardsColumn, HeldBoundaryCellKeepsItsDepthAndBooksTheWater) {
  columns f(1, 12, 5.0, 1.0, -100.0, false);
  f.m->ov_boundary_on = 1;
  f.m->boundary_type.assign(2, 2);
  f.m->ov_depth[1] = 0.02;
  f.run(600.0, 60.0);
  EXPECT_EQ(f.m->ov_depth[1], 0.02);
  EXPECT_EQ(f.m->bound_type[1], 1);
  EXPECT_GT(f.m->inf_depth[1], 0.0);
  EXPECT_NEAR(f.m->bdy_removed_vol, f.m->inf_depth[1] * 100.0, 1e-9);  // 10 m cells
}

TEST(RichardsColumn, NotANumberPondTakesThePondedHeadWithoutHarm) {
  columns f(2, 10, 5.0, 1.0, -30.0, false);
  f.m->ov_depth[1] = nan_value;
  f.m->ov_depth[2] = 0.001;
  const richards_call_stats s = f.run(600.0, 60.0);
  EXPECT_GT(s.most_solves_in_sub_step, 1);  // the ponded head's iterations
  for (int j = 0; j <= 10; ++j) {
    EXPECT_TRUE(std::isfinite(f.m->PHEAD[1][j])) << j;
    EXPECT_TRUE(std::isfinite(f.m->THETA[1][j])) << j;
  }
  EXPECT_EQ(f.m->inf_rate[1], 0.0);
  EXPECT_EQ(f.m->inf_depth[1], 0.0);
  EXPECT_TRUE(std::isnan(f.m->ov_depth[1]));  // not the step's to invent
  EXPECT_NEAR(f.m->inf_depth[2], 0.001, 1e-12);  // the next cell goes on
  EXPECT_TRUE(std::isfinite(f.evaporated));
}

TEST(RichardsColumn, IterationLimitBelowOneStillAdvances) {
  columns f(1, 10, 5.0, 1.0, -30.0, false);
  f.m->richards_iter_max = 0;
  const richards_call_stats s = f.run(3600.0, 3600.0);
  EXPECT_GT(s.sub_steps, 0);
  EXPECT_EQ(s.solves, s.sub_steps);
}

// A proposed sub-step too short to move the time left (the moisture limit
// equal to the smallest change keeps it from growing) must still finish the
// interval.
TEST(RichardsColumn, SubStepTooShortToAdvanceFinishesTheInterval) {
  columns f(1, 10, 5.0, 1.0, -30.0, false);
  f.m->richards_dtheta_max = 1e-4;
  f.m->dtr[1] = 1e-20;
  const richards_call_stats s = f.run(3600.0, 3600.0);
  EXPECT_EQ(s.sub_steps, 2);
  for (int j = 0; j <= 10; ++j) EXPECT_TRUE(std::isfinite(f.m->PHEAD[1][j])) << j;
}

TEST(RichardsColumn, StartUpRefusesSettingsTheStepCannotRunWith) {
  struct row {
    int iter_max;
    int k_option;
    double dtheta_max;
    const char* card;  // empty when accepted
  };
  for (const row& r : {row{1, 2, 0.0025, ""}, row{5, 1, 0.01, ""}, row{0, 2, 0.0025, "RICHARDS_ITER_MAX"},
                       row{-3, 2, 0.0025, "RICHARDS_ITER_MAX"}, row{1, 3, 0.0025, "RICHARDS_K_OPTION"},
                       row{1, 0, 0.0025, "RICHARDS_K_OPTION"}, row{1, 2, 0.0, "RICHARDS_DTHETA_MAX"},
                       row{1, 2, nan_value, "RICHARDS_DTHETA_MAX"}}) {
    global_error = error_record{};
    model m;
    m.richards_on = 1;
    m.richards_iter_max = r.iter_max;
    m.richards_k_option_mode = r.k_option;
    m.richards_dtheta_max = r.dtheta_max;
    testing::internal::CaptureStdout();
    check_richards_inputs(m);
    const std::string out = testing::internal::GetCapturedStdout();
    const bool refused = r.card[0] != '\0';
    EXPECT_EQ(global_error.fatal != 0, refused) << r.card << " " << r.iter_max << " " << r.k_option;
    if (refused) {
      EXPECT_NE(out.find(r.card), std::string::npos) << out;
      EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    }
  }
  // Only for the Richards scheme.
  global_error = error_record{};
  model m;
  m.richards_iter_max = 0;
  check_richards_inputs(m);
  EXPECT_EQ(global_error.fatal, 0);
}
