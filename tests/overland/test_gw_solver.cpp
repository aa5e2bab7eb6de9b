// The saturated groundwater solver: the steady Dupuit strip, the aquifer's
// books, the source terms, the thin-cell and 1 mm limits, and the stops.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "overland/gw_solver.h"
#include "tests/overland/gw_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

// Water held in the solved cells (not fixed-head or excluded), m3.
double aquifer_storage(const model& m) {
  double v = 0.0;
  for (int i = 1; i <= m.num_cells; ++i) {
    if (m.gwbound[i] == 2 || m.gwbound[i] == 5) continue;
    v += m.gw_storage_coeff[i] * m.elevgw[i] * m.gw_cell_dx[i] * m.gw_cell_dy[i];
  }
  return v;
}

// 1 x 21 cells of 10 m over a bottom at 0, ground 50 m, 360 cm/h,
// porosity 0.2, flat at 7.5 m, the end cells held at 10 and 5 m.
std::unique_ptr<model> dupuit_strip() {
  auto m = gw_grid(1, 21, 10.0, 50.0, 0.0, 7.5, 360.0, 0.2);
  m->gwbound[1] = m->gwbound[21] = 2;
  m->elevgw[1] = 10.0;
  m->elevgw[21] = 5.0;
  return m;
}

double dupuit_head(double x) { return std::sqrt(100.0 - 75.0 * x / 200.0); }

void run_days(model& m, int days) {
  for (int d = 0; d < days; ++d) solve_groundwater(m, 86400.0);
}

}  // namespace

// The sweeps stop when a sweep changes no head by GW_LSOR_CON; how far that
// leaves the heads from the solution depends on how fast the sweeps
// converge. Across the strip (GW_LSOR_DIR 2) every line is one cell, and
// without over-relaxation the sweeps contract so slowly that they stop some
// 40 x GW_LSOR_CON short; over-relaxed at 1.8 they stop within a few.
TEST(GwSolver, DupuitStripReachesTheParabolaWhateverTheSweeps) {
  clear_overland_errors();
  auto strip = [] {
    auto m = dupuit_strip();
    m->gw_relax_coeff = 1.8;
    return m;
  };
  auto base = strip();
  run_days(*base, 20);
  ASSERT_EQ(global_error.code, 0);
  for (int i = 1; i <= 21; ++i) EXPECT_NEAR(base->elevgw[i], dupuit_head(10.0 * (i - 1)), 0.01) << "cell " << i;
  EXPECT_NEAR(base->elevgw[6], 9.0139, 0.01);
  EXPECT_NEAR(base->elevgw[11], 7.9062, 0.001);  // the discrete solution
  EXPECT_NEAR(base->elevgw[16], 6.6144, 0.01);
  // Steady: what enters at the high end leaves at the low end.
  EXPECT_GT(base->gw_flux[1], 0.0);
  EXPECT_LT(base->gw_flux[21], 0.0);

  struct sweep {
    int direction;
    int order;
  };
  for (const sweep s : {sweep{1, 2}, sweep{2, 1}, sweep{2, 2}}) {
    auto m = strip();
    m->gw_lsor_dir = s.direction;
    m->gw_sweep_flag = s.order;
    run_days(*m, 20);
    ASSERT_EQ(global_error.code, 0);
    for (int i = 1; i <= 21; ++i)
      EXPECT_NEAR(m->elevgw[i], base->elevgw[i], 10.0 * m->gw_lsor_con)
          << "direction " << s.direction << " order " << s.order << " cell " << i;
  }
}

// The change of the water held equals what crossed the held cells' faces
// plus the solver's result (sources, and what the head floor made).
TEST(GwSolver, StorageChangeEqualsBoundaryFluxesPlusSources) {
  struct balance_case {
    const char* name;
    std::function<std::unique_ptr<model>()> make;
  };
  const balance_case cases[] = {
      {"transient strip with a well, an injection and leakage",
       [] {
         auto m = dupuit_strip();
         m->gw_leakage_rate = 0.36;  // cm/h
         m->gw_static_flux[11] = 2e-6;
         m->gw_static_flux[4] = -1e-6;
         m->gw_exchange_cum[8] = 3.0;  // cm drained from the soil
         return m;
       }},
      {"a drained cell the head floor lifts",
       [] {
         auto m = gw_grid(1, 2, 10.0, 50.0, 0.0, 0.5, 360.0, 0.2);
         m->bottom_elev[2] = -10.0;
         m->elevgw[2] = -5.0;
         m->gwbound[2] = 2;
         m->gw_static_flux[1] = 1e-3;
         return m;
       }},
  };
  for (const balance_case& c : cases) {
    clear_overland_errors();
    auto m = c.make();
    const double before = aquifer_storage(*m);
    const double result = solve_groundwater(*m, 21600.0);
    ASSERT_EQ(global_error.code, 0) << c.name;
    const double change = aquifer_storage(*m) - before;
    double fluxes = 0.0;
    for (int i = 1; i <= m->num_cells; ++i) fluxes += m->gw_flux[i];
    EXPECT_DOUBLE_EQ(m->gw_head_bdy_flux, fluxes) << c.name;
    EXPECT_NEAR(change, result + fluxes, 1e-6 * std::fabs(change)) << c.name;
  }
  // The second case really was lifted: the floor's water is in the result.
  auto m = cases[1].make();
  solve_groundwater(*m, 21600.0);
  EXPECT_DOUBLE_EQ(m->elevgw[1], 0.001);
}

// A 10 x 12 hillslope of 30 m cells (the groundwater example's aquifer):
// the table falls toward fixed heads along the last row and column, a well
// pumps in the middle, and the sweeps are over-relaxed along the rows. Every
// solve's books close to within a millionth of the water it moves, not to
// the head tolerance times the storage of the many cells whose heads still
// creep when the sweeps stop (which made a gap of about 1 % of the flows).
TEST(GwSolver, SweepsStopWhenTheVolumeTheyLeaveUnbalancedIsSmall) {
  struct slope_case {
    const char* name;
    double well;  // m3/s, + pumped
    double tolerance;
  };
  for (const slope_case& c : {slope_case{"pumped", 0.0005, 1e-5}, slope_case{"injected", -0.05, 1e-5},
                              slope_case{"the coarsest tolerance", 0.0005, 1e-3}}) {
    clear_overland_errors();
    auto m = gw_grid(10, 12, 30.0, 70.0, 40.0, 60.0, 20.0, 0.3);
    m->gw_relax_coeff = 1.2;
    m->gw_lsor_con = c.tolerance;
    for (int r = 1; r <= 10; ++r)
      for (int col = 1; col <= 12; ++col) {
        const int i = (r - 1) * 12 + col;
        m->elevgw[i] = 61.0 - 0.2 * (r + col);
        if (r == 10 || col == 12) m->gwbound[i] = 2;
      }
    m->gw_static_flux[5 * 12 + 6] = c.well / 900.0;
    double largest_gap = 0.0;
    double moved = 0.0;
    for (int step = 0; step < 12; ++step) {
      const double before = aquifer_storage(*m);
      const double crossed = m->gw_head_bdy_flux;
      const double result = solve_groundwater(*m, 300.0);
      ASSERT_EQ(global_error.code, 0) << c.name;
      const double change = aquifer_storage(*m) - before;
      const double boundary = m->gw_head_bdy_flux - crossed;
      largest_gap = std::max(largest_gap, std::fabs(change - result - boundary));
      moved = std::max({moved, std::fabs(change), std::fabs(result), std::fabs(boundary)});
    }
    EXPECT_GT(moved, 0.1) << c.name;
    EXPECT_LT(largest_gap, 1e-6 * moved) << c.name << ": gap " << largest_gap << " m3 of " << moved;
  }
}

// The sweeps on the hillslope's last system, every solved head 1 cm off: the
// head rule alone stops at the first sweep that meets the tolerance; the
// volume rule sweeps on, and at the bound takes heads that meet the head
// tolerance as the old rule would have (heads that do not are a failure).
TEST(GwSolver, VolumeRuleSweepsOnToTheBoundNoFurther) {
  clear_overland_errors();
  auto m = gw_grid(10, 12, 30.0, 70.0, 40.0, 60.0, 20.0, 0.3);
  for (int r = 1; r <= 10; ++r)
    for (int col = 1; col <= 12; ++col) {
      const int i = (r - 1) * 12 + col;
      m->elevgw[i] = 61.0 - 0.2 * (r + col);
      if (r == 10 || col == 12) m->gwbound[i] = 2;
    }
  solve_groundwater(*m, 300.0);
  ASSERT_EQ(global_error.code, 0);
  const std::vector<double> solved = m->elevgw;
  const gw_line_system s = line_system_of(*m);
  auto sweeps = [&](const gw_line_system& sys, double tolerance, int most) {
    m->elevgw = solved;
    for (int i = 1; i <= m->num_cells; ++i)
      if (m->gwbound[i] != 2) m->elevgw[i] += 0.01;
    return gw_line_sor(sys, 1.2, tolerance, 1, 1, most);
  };
  gw_line_system heads_only = s;
  heads_only.sink = {};
  heads_only.area = {};
  EXPECT_EQ(sweeps(heads_only, 0.1, 3), 1);
  EXPECT_EQ(sweeps(s, 0.1, 3), 3);
  EXPECT_EQ(sweeps(s, 1e-12, 3), gw_sor_not_converged);
  const int enough = sweeps(s, 0.1, gw_sor_max_sweeps);
  EXPECT_GT(enough, 3);
  EXPECT_LT(enough, 200);
  for (int i = 1; i <= m->num_cells; ++i) EXPECT_NEAR(m->elevgw[i], solved[i], 1e-6) << "cell " << i;
  gw_line_system short_area = s;
  short_area.area = std::span<const double>(m->gw_solved_area).first(60);
  EXPECT_EQ(sweeps(short_area, 0.1, 3), gw_sor_bad_system);
}

// Each input is consumed with its unit and sign (+ into the aquifer) and
// cleared; an input whose process is off stays where it is.
TEST(GwSolver, SourceTermsConsumeTheirInputs) {
  struct source_case {
    const char* name;
    std::function<void(model&)> set;
    std::function<double&(model&)> input;
    double volume;  // m3 into the aquifer
    bool consumed;
  };
  const source_case cases[] = {
      {"soil drainage, cm", [](model& m) { m.gw_exchange_cum[1] = 2.0; },
       [](model& m) -> double& { return m.gw_exchange_cum[1]; }, 2.0, true},
      {"exfiltration, m", [](model& m) { m.exfil_cum[1] = 0.01; }, [](model& m) -> double& { return m.exfil_cum[1]; },
       -1.0, true},
      {"column water, cm", [](model& m) { m.gw_unsat_exchange[1] = 1.0; },
       [](model& m) -> double& { return m.gw_unsat_exchange[1]; }, 1.0, true},
      {"channel exchange, m3",
       [](model& m) {
         m.chan_explicit_on = 1;
         m.gw_chan_exchange[1] = 3.0;
       },
       [](model& m) -> double& { return m.gw_chan_exchange[1]; }, -3.0, true},
      {"channel exchange without channel routing", [](model& m) { m.gw_chan_exchange[1] = 3.0; },
       [](model& m) -> double& { return m.gw_chan_exchange[1]; }, 0.0, false},
      {"lake bed seepage, m3",
       [](model& m) {
         m.lakes_on = 1;
         m.lake_gw_on = 1;
         m.lake_source.assign(2, 0.0);
         m.lake_source[1] = -2.0;
       },
       [](model& m) -> double& { return m.lake_source[1]; }, 2.0, true},
      {"tile drains, m3",
       [](model& m) {
         m.superlink_tiles_on = 1;
         m.vol_tile_grid.assign(2, 0.0);
         m.vol_tile_grid[1] = 0.5;
       },
       [](model& m) -> double& { return m.vol_tile_grid[1]; }, -0.5, true},
  };
  for (const source_case& c : cases) {
    clear_overland_errors();
    auto m = gw_grid(1, 1, 10.0, 50.0, 0.0, 5.0, 36.0, 0.2);
    c.set(*m);
    const double before = c.input(*m);
    const double result = solve_groundwater(*m, 3600.0);
    ASSERT_EQ(global_error.code, 0) << c.name;
    EXPECT_NEAR(result, c.volume, 1e-12) << c.name;
    EXPECT_NEAR(m->elevgw[1], 5.0 + c.volume / (0.2 * 100.0), 1e-12) << c.name;
    EXPECT_EQ(c.input(*m), c.consumed ? 0.0 : before) << c.name;
  }
}

// One 10 m cell over a bottom at 0, porosity 0.2, for an hour: a thin
// aquifer neither pumps nor leaks, a loss stops 1 mm above the bottom, and
// the pumped and leaked totals are what was applied.
TEST(GwSolver, ThinCellsAndTheOneMillimetreFloor) {
  struct limit_case {
    const char* name;
    double thickness;
    double well;     // m/s
    double leakage;  // cm/h
    double exfil;    // m
    double head;     // after the hour
    double pumped;   // m3
    double leaked;   // m3
    double result;   // m3
  };
  const double drainable = 0.2 * (0.5 - 0.001) * 100.0;
  const limit_case cases[] = {
      {"5 mm neither pumps nor leaks", 0.005, 1e-3, 3.6, 0.0, 0.005, 0.0, 0.0, 0.0},
      {"a large well leaves 1 mm", 0.5, 1e-3, 0.0, 0.0, 0.001, drainable, 0.0, -drainable},
      {"well and leakage cut by one factor", 0.5, 1e-4, 36.0, 0.0, 0.001, drainable / 2, drainable / 2, -drainable},
      {"under 1 mm no loss; the floor's water counts", 0.0008, 0.0, 0.0, 0.01, 0.001, 0.0, 0.0,
       0.2 * 0.0002 * 100.0},
  };
  for (const limit_case& c : cases) {
    clear_overland_errors();
    auto m = gw_grid(1, 1, 10.0, 50.0, 0.0, c.thickness, 36.0, 0.2);
    m->gw_static_flux[1] = c.well;
    m->gw_leakage_rate = c.leakage;
    m->exfil_cum[1] = c.exfil;
    const double result = solve_groundwater(*m, 3600.0);
    ASSERT_EQ(global_error.code, 0) << c.name;
    EXPECT_NEAR(m->elevgw[1], c.head, 1e-12) << c.name;
    EXPECT_NEAR(m->gw_pumping, c.pumped, 1e-9) << c.name;
    EXPECT_NEAR(m->gw_leakage, c.leaked, 1e-9) << c.name;
    EXPECT_NEAR(result, c.result, 1e-9) << c.name;
  }
}

// Picard passes that never settle: a cell fed by an injection drains
// through a face to a held cell at the aquifer bottom, without storage.
// Its transmissivity follows its head and its head the inverse of its
// transmissivity, so the passes swing between two heads.
TEST(GwSolver, UnsettledPassesWarnFromCountFiftyAndStopAtThousandAndOne) {
  clear_overland_errors();
  auto m = gw_grid(1, 2, 1.0, 50.0, 0.0, 1.0, 360.0, 0.0);
  m->gwbound[1] = 2;
  m->elevgw[1] = 0.0;
  m->gw_hyd_cond[1] = 1e6;         // m/s: the held cell does not limit the face
  m->gw_static_flux[2] = -8e-3;  // injection: the head swings between 1 and 4 m
  const std::string out = stdout_of([&] { solve_groundwater(*m, 3600.0); });
  const std::string warning = "GW IS NOT CONVERGING \n";
  const std::string stop = "Error: Non-convergence in the groundwater after 1000 tries.\n";
  std::size_t warnings = 0;
  for (std::size_t at = out.find(warning); at != std::string::npos; at = out.find(warning, at + 1)) ++warnings;
  EXPECT_EQ(warnings, 951u);  // pass counts 50 to 1000; count 49 and before are silent
  EXPECT_EQ(out.rfind(warning), out.find(stop) - warning.size());
  EXPECT_NE(out.find(stop), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
}

TEST(GwSolver, RelaxationOutsideZeroToTwoIsRefusedAtStartUp) {
  struct relax_case {
    double relax;
    bool refused;
  };
  for (const relax_case c : {relax_case{2.5, true}, relax_case{2.0, true}, relax_case{0.0, true},
                             relax_case{-0.5, true}, relax_case{std::nan(""), true}, relax_case{1.0, false},
                             relax_case{1.95, false}}) {
    clear_overland_errors();
    auto m = gw_grid(1, 3, 10.0, 50.0, 0.0, 5.0, 36.0, 0.2);
    m->gw_relax_coeff = c.relax;
    const std::string out = stdout_of([&] { check_groundwater_inputs(*m); });
    EXPECT_EQ(global_error.fatal, c.refused ? 1 : 0) << c.relax;
    EXPECT_EQ(out.find("GW_RELAX_COEFF") != std::string::npos, c.refused) << c.relax;
    EXPECT_EQ(out.find("nan") == std::string::npos && out.find("inf") == std::string::npos, true) << out;
  }
}

// At a relaxation of 2 every sweep overshoots the line's solution by as much
// as it was short: the change never shrinks, and the limit ends the sweeps.
TEST(GwSolver, SweepsThatNeverSettleStopAfterTenThousand) {
  clear_overland_errors();
  auto m = dupuit_strip();
  m->gw_relax_coeff = 2.0;
  const std::string out = stdout_of([&] { solve_groundwater(*m, 3600.0); });
  EXPECT_EQ(out.find("Error: the groundwater line sweeps did not converge within 10000 sweeps in sub-step 1 (0.0 s "
                     "to 3600.0 s of the 3600.0 s interval, Picard pass 1); check GW_RELAX_COEFF and GW_LSOR_CON.\n"),
            0u);
  EXPECT_EQ(global_error.fatal, 1);

  // The sweeps themselves: converging ones report their count, diverging
  // ones the failure.
  std::vector<double> work(23, 0.0), w2(23, 0.0), w3(23, 0.0), w4(23, 0.0);
  gw_line_system s = line_system_of(*m);  // the head rule alone, with work rows of its own
  s.sink = {};
  s.area = {};
  s.upper = work;
  s.line_diag = w2;
  s.lower = w3;
  s.line_rhs = w4;
  EXPECT_EQ(gw_line_sor(s, 2.5, 1e-5, 1, 1, 50), gw_sor_not_converged);
  for (int i = 1; i <= 21; ++i) m->elevgw[i] = 7.5;
  EXPECT_EQ(gw_line_sor(s, 1.0, 1e-5, 1, 1), 2);  // one direct line solve, one sweep to see it settled
  s.line_rhs = std::span<double>(w4).first(21);
  EXPECT_EQ(gw_line_sor(s, 1.0, 1e-5, 1, 1), gw_sor_bad_system);
}

TEST(GwSolver, NanStartingHeadStops) {
  clear_overland_errors();
  auto m = gw_grid(2, 3, 10.0, 50.0, 0.0, 5.0, 36.0, 0.2);
  m->elevgw[5] = std::nan("");
  const std::string out = stdout_of([&] { solve_groundwater(*m, 3600.0); });
  EXPECT_EQ(out.find("elevgw NaN in main()- point 7, grid cell 5\n"), 0u);
  EXPECT_EQ(global_error.fatal, 1);
}

// The per-cell loops run on several threads on a grid this large; every
// sum is reduced in a fixed order, so one and four threads agree bit for
// bit.
TEST(GwSolver, OneAndFourThreadsGiveIdenticalHeads) {
  struct outcome {
    std::vector<double> heads;
    std::vector<double> flux;
    double result = 0.0;
    double boundary = 0.0;
    double pumped = 0.0;
  };
  auto run = [](int threads) {
    clear_overland_errors();
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    const int side = 65;
    auto m = gw_grid(side, side, 25.0, 30.0, 0.0, 10.0, 36.0, 0.15);
    for (int r = 1; r <= side; ++r) {
      for (int c = 1; c <= side; ++c) {
        const int i = (r - 1) * side + c;
        if (r == 1 || c == 1) {
          m->gwbound[i] = 2;
          m->elevgw[i] = 12.0 - 0.02 * (r + c);
        }
        m->gw_static_flux[i] = 1e-7 * std::sin(0.37 * i);
      }
    }
    m->gw_leakage_rate = 0.01;
    outcome o;
    for (int k = 0; k < 2; ++k) o.result += solve_groundwater(*m, 3600.0);
    omp_set_num_threads(saved);
    EXPECT_EQ(global_error.code, 0);
    o.heads = m->elevgw;
    o.flux = m->gw_flux;
    o.boundary = m->gw_head_bdy_flux;
    o.pumped = m->gw_pumping;
    return o;
  };
  const outcome one = run(1);
  const outcome four = run(4);
  EXPECT_EQ(one.heads, four.heads);
  EXPECT_EQ(one.flux, four.flux);
  EXPECT_EQ(one.result, four.result);
  EXPECT_EQ(one.boundary, four.boundary);
  EXPECT_EQ(one.pumped, four.pumped);
}
