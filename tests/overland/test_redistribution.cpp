// Green-Ampt with redistribution of the wetting profile and Green-Ampt
// through layered soils: known capacities, the profile's life between rain
// pulses, the cells that take nothing, the start-up refusals and the same
// results at any thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "overland/redistribution.h"
#include "run/model.h"
#include "tests/overland/overland_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

// n cells under INF_REDIST: K 1e-6 m/s (0.36 cm/h), suction 0.1 m,
// porosity 0.4, residual 0.05, pore index 0.5, initial moisture 0.1.
std::unique_ptr<model> redist_grid(int n) {
  auto m = overland_grid(1, n, 10.0, 0.03);
  const std::size_t k = static_cast<std::size_t>(n) + 1;
  m->inf_redist_on = 1;
  m->conductivity_on = m->capillary_on = m->porosity_on = m->pore_index_on = m->residual_sat_on = 1;
  m->hyd_cond.assign(k, 1e-6);
  m->cap_head.assign(k, 0.1);
  m->porosity.assign(k, 0.4);
  m->resid_sat.assign(k, 0.05);
  m->pore_index.assign(k, 0.5);
  m->init_moisture.assign(k, 0.1);
  m->redist_theta.assign(k, 0.1);
  m->redist_theta_surf.assign(k, 0.1);
  for (std::vector<double>* a : {&m->redist_f_prof, &m->inf_depth, &m->inf_rate}) a->assign(k, 0.0);
  for (std::vector<int>* a : {&m->no_wat_prof, &m->iter_pond_1, &m->iter_n, &m->iter_i_less_k, &m->yes_exfil})
    a->assign(k, 0);
  m->top_layer_depth = 20.0;
  m->soil_moist_depth = 40.0;
  return m;
}

// One call of the scheme as the infiltration step makes it: `rain` (m) is
// added to every cell first, the call number goes up after.
void pulse(model& m, double dt, double rain = 0.0) {
  for (int i = 1; i <= m.num_cells; ++i) m.ov_depth[static_cast<std::size_t>(i)] += rain;
  redist_step(m, dt);
  ++m.inf_redist_call_count;
}

// Layered soil type 1: layers of 10 and 30 cm over an unbounded third;
// conductivities 1, 0.25 and 0.1 cm/h, suction heads 10, 20 and 30 cm,
// deficits 0.30, 0.20 and 0.10.
std::unique_ptr<model> layered_grid(int n) {
  auto m = overland_grid(1, n, 10.0, 0.03);
  const std::size_t k = static_cast<std::size_t>(n) + 1;
  m->multi_layer_on = 1;
  m->soil_type_params.resize(2);
  soil_type_record& t = m->soil_type_params[1];
  t.id = 1;
  t.ks = {0.0, 1.0, 0.25, 0.1};
  t.ml_param = {0.0, 10.0, 20.0, 30.0};
  t.theta_s = {0.0, 0.45, 0.40, 0.35};
  t.thickness = {0.0, 10.0, 30.0, 0.0};
  m->soiltype.assign(k, 1);
  m->THETA_ML.reset(n, 3);
  for (int i = 1; i <= n; ++i) {
    m->THETA_ML[i][1] = 0.15;
    m->THETA_ML[i][2] = 0.20;
    m->THETA_ML[i][3] = 0.25;
  }
  for (std::vector<double>* a : {&m->wetdep, &m->inf_depth, &m->inf_rate}) a->assign(k, 0.0);
  return m;
}

// Root of g on [lo, hi] by bisection (g changes sign there).
double bisect(const std::function<double(double)>& g, double lo, double hi) {
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    if ((g(lo) < 0.0) == (g(mid) < 0.0))
      lo = mid;
    else
      hi = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

TEST(Redistribution, RainBelowConductivityEntersWholeAndLeavesTheSurfaceContent) {
  clear_overland_errors();
  auto m = redist_grid(1);
  double total = 0.0;
  const double rates[] = {0.5e-6, 0.9e-6, 0.0, 1e-6, 0.2e-6};  // m/s, at most K, a dry interval among them
  for (int s = 0; s < 40; ++s) {
    const double rain = rates[s % 5] * 60.0;
    pulse(*m, 60.0, rain);
    total += rain;
    ASSERT_EQ(m->ov_depth[1], 0.0) << s;
    ASSERT_EQ(m->redist_theta[1], 0.1) << s;
    ASSERT_EQ(m->redist_theta_surf[1], 0.1) << s;
  }
  EXPECT_NEAR(m->inf_depth[1], total, 1e-15);
  EXPECT_NEAR(m->inf_rate[1], 0.2e-6 * 360000.0, 1e-12);
  EXPECT_EQ(m->iter_pond_1[1], 0);
  EXPECT_EQ(global_error.code, 0);
}

TEST(Redistribution, PondedCapacityMatchesTheKnownValue) {
  // K 1e-6 m/s, suction 0.1 m, deficit 0.3, 0.01 m already infiltrated,
  // 60 s: f = 3.9647e-6 m/s (1.4273 cm/h).
  const double f = 3.964736796786972e-6;
  struct ponded_case {
    const char* name;
    double reduction;  // area reduction factor, 0 = off
    int boundary;      // overland boundary type, 0 = none
  };
  for (const ponded_case& p : {ponded_case{"plain", 0.0, 0}, ponded_case{"half the area", 0.5, 0},
                               ponded_case{"held boundary cell", 0.0, 2}}) {
    clear_overland_errors();
    auto m = redist_grid(1);
    m->inf_redist_call_count = 5;  // some calls into the event, none below K
    m->inf_depth[1] = 0.01;
    m->ov_depth[1] = 0.01;
    if (p.reduction > 0.0) {
      m->area_reduction_on = 1;
      m->area_reduction_frac.assign(2, p.reduction);
    }
    if (p.boundary > 0) {
      m->ov_boundary_on = 1;
      m->boundary_type.assign(2, p.boundary);
    }
    const double taken = f * (p.reduction > 0.0 ? p.reduction : 1.0);
    pulse(*m, 60.0);
    EXPECT_NEAR(m->inf_rate[1], taken * 360000.0, 1e-9) << p.name;
    EXPECT_NEAR(m->inf_depth[1], 0.01 + taken * 60.0, 1e-15) << p.name;
    if (p.boundary > 0) {
      EXPECT_EQ(m->ov_depth[1], 0.01) << p.name;
      EXPECT_NEAR(m->bdy_removed_vol, taken * 60.0 * 100.0, 1e-12) << p.name;
    } else {
      EXPECT_NEAR(m->ov_depth[1], 0.01 - taken * 60.0, 1e-15) << p.name;
      EXPECT_EQ(m->bdy_removed_vol, 0.0) << p.name;
    }
    EXPECT_EQ(m->iter_pond_1[1], 5) << p.name;
    EXPECT_EQ(m->redist_theta[1], 0.4) << p.name;  // first ponding saturates the surface
  }
  EXPECT_NEAR(f * 360000.0, 1.4273, 5e-5);
}

TEST(Redistribution, HiatusDrainsTheSurfaceAndASecondShallowFrontMerges) {
  clear_overland_errors();
  auto m = redist_grid(1);
  m->ov_depth[1] = 0.02;
  for (int s = 0; s < 30; ++s) pulse(*m, 60.0);  // ponded: the surface saturates
  ASSERT_EQ(m->redist_theta[1], 0.4);
  ASSERT_GT(m->ov_depth[1], 0.0);
  m->ov_depth[1] = 0.0;

  // A long hiatus: theta_0 falls, never below theta_i, the profile keeps
  // all that entered.
  const double f = m->inf_depth[1];
  double previous = m->redist_theta[1];
  for (int s = 0; s < 3000; ++s) {
    pulse(*m, 60.0);
    const double theta0 = m->redist_theta[1];
    ASSERT_LE(theta0, previous) << s;
    ASSERT_GE(theta0, 0.1) << s;
    previous = theta0;
  }
  EXPECT_LT(m->redist_theta[1], 0.39);
  EXPECT_EQ(m->inf_depth[1], f);
  EXPECT_EQ(m->redist_f_prof[1], f);
  EXPECT_EQ(m->no_wat_prof[1], 0);
  EXPECT_EQ(m->redist_theta_surf[1], m->redist_theta[1]);

  // Rain returns above the capacity: a new front forms over the old profile,
  // shallower than it, so two profiles stand.
  for (int s = 0; s < 3; ++s) pulse(*m, 60.0, 0.001);
  ASSERT_EQ(m->no_wat_prof[1], 2);
  EXPECT_EQ(m->redist_theta_surf[1], 0.4);
  const double theta0 = m->redist_theta[1];
  const double fp = m->redist_f_prof[1];
  const double f2 = m->inf_depth[1];
  ASSERT_GT(f2, fp);

  // The next hiatus merges them by the weighted rule (a call of 1 us, so
  // that the redistribution after the merge moves nothing measurable).
  m->ov_depth[1] = 0.0;
  pulse(*m, 1e-6);
  const double merged = ((theta0 + 0.4 - 2.0 * 0.1) * (f2 - fp) + (theta0 - 0.1) * fp) / f2 + 0.1;
  EXPECT_NEAR(m->redist_theta[1], std::min(merged, 0.4), 1e-9);
  EXPECT_EQ(m->no_wat_prof[1], 0);
  EXPECT_EQ(m->redist_f_prof[1], f2);
}

TEST(Redistribution, CellsThatTakeNothing) {
  clear_overland_errors();
  auto m = redist_grid(6);
  m->inf_redist_call_count = 3;
  m->long_term = 1;
  m->frozen_ground_index.assign(7, 0.0);
  m->frozen_ground_index[2] = 90.0;  // frozen
  m->frozen_ground_index[3] = 83.0;  // at the limit: not frozen
  m->yes_exfil[4] = 1;
  m->lakes_on = 1;
  m->lake_mask.assign(7, 0);
  m->lake_mask[5] = 1;
  m->overland_lake_map_on = 1;
  m->oland_lake_new.assign(7, 0);
  m->oland_lake_new[6] = 2;
  for (int i = 1; i <= 6; ++i) {
    m->ov_depth[static_cast<std::size_t>(i)] = 0.01;
    m->inf_rate[static_cast<std::size_t>(i)] = 1.234;
  }
  pulse(*m, 60.0);
  for (int i : {1, 3}) {
    EXPECT_LT(m->ov_depth[static_cast<std::size_t>(i)], 0.01) << i;
    EXPECT_GT(m->inf_depth[static_cast<std::size_t>(i)], 0.0) << i;
  }
  for (int i : {2, 4, 5, 6}) {
    EXPECT_EQ(m->ov_depth[static_cast<std::size_t>(i)], 0.01) << i;
    EXPECT_EQ(m->inf_depth[static_cast<std::size_t>(i)], 0.0) << i;
    EXPECT_EQ(m->inf_rate[static_cast<std::size_t>(i)], 1.234) << i;
  }
  EXPECT_EQ(m->redist_theta[4], 0.4);  // the exfiltration cell is saturated
  EXPECT_EQ(m->redist_theta[2], 0.1);
  // Outside long-term runs the frozen index does not count.
  m->long_term = 0;
  pulse(*m, 60.0);
  EXPECT_LT(m->ov_depth[2], 0.01);
}

TEST(Redistribution, SecondEventWithClearedProfileGivesNoNaN) {
  // The event start cleared Fp, F and the call numbers; theta_0 still holds
  // the wet surface of the last event.
  struct event_case {
    const char* name;
    double rain;  // m per minute
  };
  for (const event_case& e : {event_case{"dry", 0.0}, event_case{"light rain", 0.3e-6 * 60.0},
                              event_case{"heavy rain", 0.002}}) {
    clear_overland_errors();
    auto m = redist_grid(1);
    m->inf_redist_call_count = 500;
    m->redist_theta[1] = m->redist_theta_surf[1] = 0.3;
    for (int s = 0; s < 5; ++s) pulse(*m, 60.0, e.rain);
    for (double v : {m->redist_theta[1], m->redist_theta_surf[1], m->redist_f_prof[1], m->inf_depth[1],
                     m->ov_depth[1], m->inf_rate[1]})
      EXPECT_TRUE(std::isfinite(v)) << e.name;
    if (e.rain == 0.0) {
      EXPECT_EQ(m->redist_theta[1], 0.3);  // a profile that holds nothing keeps its content
    }
    EXPECT_GE(m->redist_theta[1], 0.1) << e.name;
    EXPECT_LE(m->redist_theta[1], 0.4) << e.name;
  }
}

TEST(LayeredSoil, CapacityFromTheLayersTheFrontHasCrossed) {
  // Front in layer 1, in layer 2 (Keff = 20 / (10 / 1 + 10 / 0.25) = 0.4
  // cm/h) and in layer 3 (Keff = 50 / (30 / 0.25 + 10 / 1 + 10 / 0.1)).
  struct front_case {
    double z, f;              // front depth and infiltrated depth, cm
    double keff, psi, d;      // what the front's layer gives
    double d_before, d_sum;   // depths above the front's layer and what they hold
  };
  const double dt = 0.25;
  for (const front_case& c : {front_case{5.0, 1.5, 1.0, 10.0, 0.30, 0.0, 0.0},
                              front_case{20.0, 5.0, 0.4, 20.0, 0.20, 10.0, 3.0},
                              front_case{50.0, 10.0, 50.0 / 230.0, 30.0, 0.10, 40.0, 9.0}}) {
    clear_overland_errors();
    auto m = layered_grid(1);
    m->wetdep[1] = c.z;
    m->inf_depth[1] = c.f / 100.0;
    m->ov_depth[1] = 1.0;
    layered_step(*m, dt);
    const double s = c.d * c.psi;
    const double fn = bisect([&](double x) { return s * std::log((s + x) / (s + c.f)) + c.keff * dt - (x - c.f); },
                             c.f, c.f + 100.0);
    const double rate = c.keff * (s / fn + 1.0);
    EXPECT_NEAR(m->inf_rate[1], rate, 1e-6) << c.z;
    EXPECT_NEAR(m->inf_depth[1], (c.f + rate * dt) / 100.0, 1e-9) << c.z;
    EXPECT_NEAR(m->ov_depth[1], 1.0 - rate * dt / 100.0, 1e-9) << c.z;
    EXPECT_NEAR(m->wetdep[1], (fn - c.d_sum) / c.d + c.d_before, 1e-3) << c.z;
    EXPECT_EQ(global_error.code, 0);
  }
}

TEST(LayeredSoil, SupplyLimitedDryAndLakeCells) {
  clear_overland_errors();
  auto m = layered_grid(3);
  m->wetdep = {0.0, 5.0, 5.0, 5.0};
  m->inf_depth = {0.0, 0.015, 0.015, 0.015};
  m->ov_depth = {0.0, 1e-4, 5e-17, 0.01};
  m->inf_rate = {0.0, 9.0, 9.0, 9.0};
  m->lakes_on = 1;
  m->lake_mask = {0, 0, 0, 1};
  layered_step(*m, 0.25);
  // 0.01 cm in a quarter hour, far below the capacity: all of it enters.
  EXPECT_EQ(m->ov_depth[1], 0.0);
  EXPECT_NEAR(m->inf_rate[1], 0.04, 1e-12);
  EXPECT_NEAR(m->inf_depth[1], 0.0151, 1e-15);
  EXPECT_NEAR(m->wetdep[1], 5.0 + 0.01 / 0.30, 1e-12);
  // A dry cell and a lake cell report 0 and keep their depths.
  EXPECT_EQ(m->inf_rate[2], 0.0);
  EXPECT_EQ(m->ov_depth[2], 5e-17);
  EXPECT_EQ(m->inf_rate[3], 0.0);
  EXPECT_EQ(m->ov_depth[3], 0.01);
  EXPECT_EQ(m->inf_depth[3], 0.015);
}

TEST(LayeredSoil, UnsettledIterationKeepsItsLastIterateAndIsReportedOnce) {
  // A conductivity so large (though a number) that the first Newton step
  // overflows.
  clear_overland_errors();
  auto m = layered_grid(2);
  m->soil_type_params[1].ks = {0.0, 1e308, 1e308, 1e308};
  m->ov_depth = {0.0, 0.1, 0.1};
  const std::string text = stdout_of([&] {
    layered_step(*m, 0.25);
    m->ov_depth[1] = 0.1;
    layered_step(*m, 0.25);
  });
  EXPECT_EQ(text,
            "Warning: the layered-soil infiltration depth did not converge in 100 iterations in cell 1; the last "
            "estimate is used.\n");
  EXPECT_EQ(m->layered_no_convergence_reported, 1);
  EXPECT_EQ(m->ov_depth[1], 0.0);
  EXPECT_DOUBLE_EQ(m->inf_depth[1], 0.2);
  EXPECT_TRUE(std::isfinite(m->wetdep[1]));
  EXPECT_EQ(global_error.code, 0);
}

TEST(RedistributionInputs, RefusedAtStartUp) {
  struct input_case {
    const char* name;
    bool layered;                        // a layered-soil project, else redistribution
    std::function<void(model&)> edit;    // what the project gets wrong
    const char* message;                 // null: accepted
  };
  const std::vector<input_case> cases = {
      {"redistribution as built", false, [](model&) {}, nullptr},
      {"TOP_LAYER_DEPTH 0 gives way to SOIL_MOIST_DEPTH", false, [](model& m) { m.top_layer_depth = 0.0; }, nullptr},
      {"TOP_LAYER_DEPTH and SOIL_MOIST_DEPTH 0", false,
       [](model& m) { m.top_layer_depth = m.soil_moist_depth = 0.0; },
       "Error: with INF_REDIST the upper soil layer needs a depth above 0: TOP_LAYER_DEPTH is 0 m and "
       "SOIL_MOIST_DEPTH 0 m.\n"},
      {"no conductivity map", false,
       [](model& m) {
         m.conductivity_on = 0;
         m.hyd_cond.clear();
       },
       "Error: Green-Ampt infiltration with redistribution (INF_REDIST) needs the soil inputs CONDUCTIVITY, "
       "which the project does not give.\n"},
      {"negative suction head", false,
       [](model& m) {
         m.capillary = "cap.asc";
         m.cap_head[2] = -0.1;
       },
       "Error: the capillary suction head (m) of grid cell 2 (row 0, column 0) in map cap.asc is -0.1; a suction "
       "head is not negative.\n"},
      {"layered soil as built", true, [](model&) {}, nullptr},
      {"layered soil type with D1 0", true, [](model& m) { m.soil_type_params[1].thickness[1] = 0.0; },
       "Error: soil type 1 of the layered soil table soil.tbl has a first layer depth of 0 cm; the layered soil "
       "scheme (INF_LAYERED_SOIL) needs it above 0.\n"},
      {"cell of an undefined soil type", true, [](model& m) { m.soiltype[2] = 7; },
       "Error: cell 2 has soil type 7, which the layered soil table soil.tbl does not define (INF_LAYERED_SOIL).\n"},
  };
  for (const input_case& c : cases) {
    clear_overland_errors();
    auto m = c.layered ? layered_grid(2) : redist_grid(2);
    m->soil_layer_input_file = "soil.tbl";
    c.edit(*m);
    const std::string text = stdout_of([&] { check_redistribution_inputs(*m); });
    if (c.message == nullptr) {
      EXPECT_EQ(global_error.code, 0) << c.name << ": " << text;
      EXPECT_EQ(global_error.fatal, 0) << c.name;
      EXPECT_EQ(text, "") << c.name;
    } else {
      EXPECT_EQ(global_error.fatal, 1) << c.name;
      EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    }
  }
  // The step itself refuses a project the check was not run on, and leaves
  // the water where it is.
  clear_overland_errors();
  auto m = redist_grid(2);
  m->conductivity_on = 0;
  m->hyd_cond.clear();
  m->ov_depth[1] = 0.01;
  stdout_of([&] { pulse(*m, 60.0); });
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(m->ov_depth[1], 0.01);
  clear_overland_errors();
}

TEST(RedistributionThreads, OneAndFourThreadsGiveIdenticalResults) {
  // Enough cells for the parallel loops, with varied soils, supplies and
  // held boundary cells.
  constexpr int n = 9000;
  auto vary = [](model& m) {
    m.ov_boundary_on = 1;
    m.boundary_type.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      m.ov_depth[k] = 1e-4 * (i % 37);
      if (i % 101 == 0) m.boundary_type[k] = 3;
    }
  };
  auto run_redist = [&](int threads) {
    omp_set_num_threads(threads);
    auto m = redist_grid(n);
    vary(*m);
    for (int i = 1; i <= n; ++i) m->hyd_cond[static_cast<std::size_t>(i)] = 1e-6 * (0.5 + (i % 13) / 6.0);
    for (int s = 0; s < 40; ++s) pulse(*m, 60.0, s % 10 < 6 ? 2e-5 * (s % 4) : 0.0);
    return m;
  };
  auto run_layered = [&](int threads) {
    omp_set_num_threads(threads);
    auto m = layered_grid(n);
    vary(*m);
    for (int i = 1; i <= n; ++i) m->wetdep[static_cast<std::size_t>(i)] = 0.0;
    for (int s = 0; s < 40; ++s) {
      for (int i = 1; i <= n; ++i) m->ov_depth[static_cast<std::size_t>(i)] += s % 3 == 0 ? 1e-4 * (i % 7) : 0.0;
      layered_step(*m, 1.0 / 60.0);
    }
    return m;
  };
  const int saved = omp_get_max_threads();
  clear_overland_errors();
  auto r1 = run_redist(1);
  auto r4 = run_redist(4);
  auto l1 = run_layered(1);
  auto l4 = run_layered(4);
  omp_set_num_threads(saved);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(r1->bdy_removed_vol, r4->bdy_removed_vol);
  EXPECT_GT(r1->bdy_removed_vol, 0.0);
  EXPECT_EQ(r1->ov_depth, r4->ov_depth);
  EXPECT_EQ(r1->inf_depth, r4->inf_depth);
  EXPECT_EQ(r1->inf_rate, r4->inf_rate);
  EXPECT_EQ(r1->redist_theta, r4->redist_theta);
  EXPECT_EQ(r1->redist_f_prof, r4->redist_f_prof);
  EXPECT_EQ(r1->no_wat_prof, r4->no_wat_prof);
  EXPECT_EQ(l1->bdy_removed_vol, l4->bdy_removed_vol);
  EXPECT_GT(l1->bdy_removed_vol, 0.0);
  EXPECT_EQ(l1->ov_depth, l4->ov_depth);
  EXPECT_EQ(l1->inf_depth, l4->inf_depth);
  EXPECT_EQ(l1->wetdep, l4->wetdep);
}
