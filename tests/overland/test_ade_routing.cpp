// The ADE routing called directly: depth checks at entry, the minimum
// sub-step stop, closed faces, the ADE-PC scheme and the state kept per run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "run/model.h"
#include "overland/ade_routing.h"
#include "tests/overland/overland_fixture.h"

namespace {

// 1 x 6 cells of 10 m sloping 0.01 toward cell 6, the outlet, water on all.
std::unique_ptr<model> small_slope() {
  auto m = overland_grid(1, 6, 10.0, 0.03);
  for (int j = 1; j <= 6; ++j) {
    m->elev[static_cast<std::size_t>(j)] = 0.1 * (6 - j);
    m->ov_depth[static_cast<std::size_t>(j)] = 0.02;
  }
  m->outlet_cell = 6;
  m->outslope = 0.01;
  m->chan_explicit_on = 0;
  return m;
}

}  // namespace

TEST(AdeRouting, SlightlyNegativeDepthIsClampedWithAWarning) {
  clear_overland_errors();
  auto m = small_slope();
  m->ov_depth[3] = -5e-6;
  testing::internal::CaptureStdout();
  const double out = ade_overland_route(*m, 30.0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, "Negative depth encountered at the beginning of the overland routing time step in cell 3 \n");
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_GE(out, 0.0);
  EXPECT_NEAR(stored_volume(*m) + out, 5 * 0.02 * 100.0, 1e-9);
}

TEST(AdeRouting, NaNOrStronglyNegativeDepthAtEntryStops) {
  struct bad_case {
    double depth;
    const char* line;
  };
  for (const bad_case& c : {bad_case{std::nan(""), "Overland depth is NaN at beginning of overland routing time step "
                                                   "in cell 4 \nProgram stopped.\n"},
                            bad_case{-2e-5, "Negative depth encountered at the beginning of the overland routing time "
                                            "step in cell 4 \nProgram stopped.\n"}}) {
    clear_overland_errors();
    auto m = small_slope();
    m->ov_depth[4] = c.depth;
    const double before = m->bdy_added_vol + m->bdy_removed_vol;
    testing::internal::CaptureStdout();
    const double out = ade_overland_route(*m, 30.0);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, -1.0);
    EXPECT_EQ(text.rfind(c.line, 0), 0u) << text;
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_EQ(m->bdy_added_vol + m->bdy_removed_vol, before);
    EXPECT_EQ(m->ov_depth[1], 0.02);  // nothing moved
  }
}

TEST(AdeRouting, SubStepBelowTheMinimumStopsWithTheSixLines) {
  clear_overland_errors();
  auto m = small_slope();
  ASSERT_GE(ade_overland_route(*m, 30.0), 0.0);
  EXPECT_DOUBLE_EQ(m->ade.min_substep, 10.0 * 0.001 / 100.0);
  m->ade.min_substep = 100.0;  // longer than any sub-step of a 30 s interval
  // Still face flows: the sub-step choice stays at the whole interval.
  std::fill(m->ov_flow_x.begin(), m->ov_flow_x.end(), 0.0);
  std::fill(m->ov_flow_y.begin(), m->ov_flow_y.end(), 0.0);
  testing::internal::CaptureStdout();
  const double out = ade_overland_route(*m, 30.0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, -1.0);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(text.find("The ADE overland routing time step is getting really small\n"
                      "Your time step is 30.000000 seconds \n"
                      "Minimum time step allowed for your problem is 100.000000 seconds \n"
                      "The biggest instability problem was encountered at cell "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" \nReduce the model time step by a factor of 2 and try again.\nProgram stopped.\n"),
            std::string::npos);
}

TEST(AdeRouting, FirstCallTakesTheWholeIntervalAndTheStateBelongsToTheRun) {
  clear_overland_errors();
  auto m = small_slope();
  ASSERT_GE(ade_overland_route(*m, 30.0), 0.0);
  EXPECT_EQ(m->ade.calls, 1);
  EXPECT_EQ(m->ade.prev_substep, 30.0);
  EXPECT_EQ(m->ade.stability, 1.0);
  // A second run starts from its own state, with its own cell count.
  auto other = overland_grid(2, 2, 5.0, 0.03);
  other->ov_depth[1] = 0.1;
  ASSERT_GE(ade_overland_route(*other, 20.0), 0.0);
  EXPECT_EQ(other->ade.calls, 1);
  EXPECT_EQ(other->ade.start_depth.size(), 5u);
  EXPECT_DOUBLE_EQ(other->ade.min_substep, 5.0 * 0.001 / 100.0);
}

TEST(AdeRouting, DikeClosesTheFace) {
  clear_overland_errors();
  auto m = overland_grid(1, 2, 10.0, 0.03);
  m->ov_depth[1] = 0.5;
  m->dike_map_on = 1;
  m->dike_mask = {0, 2, 0};  // east side of cell 1
  ASSERT_GE(ade_overland_route(*m, 30.0), 0.0);
  EXPECT_EQ(m->ov_depth[1], 0.5);
  EXPECT_EQ(m->ov_depth[2], 0.0);
}

TEST(AdeRouting, PredictorCorrectorSchemeConservesWater) {
  clear_overland_errors();
  auto m = small_slope();
  m->overland_scheme = 3;
  double out = 0.0;
  for (int k = 0; k < 20; ++k) {
    const double v = ade_overland_route(*m, 5.0);
    ASSERT_GE(v, 0.0);
    out += v;
  }
  EXPECT_GT(out, 0.0);
  EXPECT_NEAR(stored_volume(*m) + out, 6 * 0.02 * 100.0, 1e-9);
  EXPECT_GT(m->ov_flow_x[5], 0.0);  // face flows of the last sweep
}

// A pit of 10 m cells holding 2 m beside a bank 0.5 m high: at 10 s one
// predictor-corrector pass would give far more than the pit holds, so the
// interval is split. A grid with a channel lake splits it alike: a lake
// that nothing reaches leaves the other cells as they are without it (in
// one unsplit pass the pit's water climbed the bank and stayed there), and
// a lake the spill reaches books in its volume and its in and out totals
// the water the cells lost over all the passes.
TEST(AdeRouting, PredictorCorrectorSplitsItsIntervalBesideALake) {
  const auto pit = [](bool lake, double lake_ground, double level) {
    auto m = overland_grid(1, 4, 10.0, 0.03);
    m->overland_scheme = 3;
    m->elev = {0.0, 0.0, 0.5, 0.4, lake_ground};
    m->ov_depth[1] = 2.0;
    if (lake) one_channel_lake(*m, {0, 0, 0, 0, 1}, level, 300.0);
    return m;
  };
  clear_overland_errors();
  auto bare = pit(false, 5.0, 5.0);
  auto inert = pit(true, 5.0, 5.0);
  for (int k = 0; k < 3; ++k) {
    ASSERT_GE(ade_overland_route(*bare, 10.0), 0.0);
    ASSERT_GE(ade_overland_route(*inert, 10.0), 0.0);
  }
  EXPECT_LT(bare->ov_depth[1], 1.0);
  EXPECT_GT(bare->ov_depth[3], 0.0);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(inert->ov_depth[i], bare->ov_depth[i], 1e-12) << "cell " << i;
  EXPECT_EQ(inert->lake_volume[1], 300.0);
  EXPECT_EQ(inert->lake_in_dv[1], 0.0);

  // The lake's ground below the bank, its level at it: the spill runs in.
  auto fed = pit(true, 0.0, 0.1);
  const double before = stored_volume(*fed);
  ASSERT_GE(ade_overland_route(*fed, 10.0), 0.0);
  const double gained = fed->lake_volume[1] - 300.0;
  EXPECT_GT(gained, 1.0);
  EXPECT_NEAR(before - stored_volume(*fed), gained, 1e-9);
  EXPECT_NEAR(fed->lake_in_dv[1] - fed->lake_out_dv[1], gained, 1e-9);
}

TEST(AdeRouting, HeldCellKeepsItsDepthAndBooksWhatReachesIt) {
  clear_overland_errors();
  auto m = overland_grid(1, 3, 10.0, 0.03);
  m->elev = {0.0, 0.2, 0.1, 0.0};
  m->ov_depth = {0.0, 0.05, 0.05, 0.01};
  m->ov_boundary_on = 1;
  m->boundary_type = {0, 0, 0, 2};
  const double start = stored_volume(*m);
  ASSERT_GE(ade_overland_route(*m, 30.0), 0.0);
  EXPECT_EQ(m->ov_depth[3], 0.01);
  EXPECT_GT(m->bdy_added_vol, 0.0);
  EXPECT_NEAR(start - stored_volume(*m), m->bdy_added_vol - m->bdy_removed_vol, 1e-12);
}

TEST(AdeRouting, DepthRoughnessFallsWithDepth) {
  const std::vector<double> n = {0.0, 0.1, 0.2};
  const std::vector<double> e = {0.0, 0.0, 2.0};
  const std::vector<double> h = {0.0, 1.0, 0.5};
  std::vector<double> out(3, -1.0);
  depth_roughness(1, 2, n.data(), e.data(), h.data(), out.data());
  EXPECT_EQ(out[0], -1.0);
  EXPECT_DOUBLE_EQ(out[1], 0.1);
  EXPECT_DOUBLE_EQ(out[2], 0.2 * std::exp(-1.0));
}

TEST(AdeRouting, FaceDischargeFollowsManningsLawAtEveryDepth) {
  // Water of depth h in the upper of two 10 m cells at one level: slope
  // h/dx, discharge Q = dx h^(5/3) / n_eff sqrt(h/dx), n_eff = n exp(-e h).
  // One short sub-step leaves the face discharge of the starting depths in
  // its one y sweep (the x half sweeps around it move nothing).
  struct face_case {
    double h;
    double e;
  };
  const face_case cases[] = {{2e-15, 0.0}, {3e-9, 0.0},   {1e-4, 0.0}, {0.0123, 0.0}, {0.5, 0.0},
                             {8.0, 0.0},   {50.0, 0.0},   {0.02, 0.8}, {0.7, 2.5}};
  for (const face_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.h << " exponent " << c.e);
    clear_overland_errors();
    auto m = overland_grid(2, 1, 10.0, 0.03);
    m->ov_depth[1] = c.h;
    m->roughness_exp[1] = c.e;
    ASSERT_GE(ade_overland_route(*m, 1e-3), 0.0);
    const double n_eff = 0.03 * std::exp(-c.e * c.h);
    const double q = 10.0 * std::pow(c.h, 5.0 / 3.0) / n_eff * std::sqrt(c.h / 10.0);
    EXPECT_NEAR(m->ov_flow_y[1], q, 1e-13 * q);
    EXPECT_NEAR(stored_volume(*m), c.h * 100.0, 1e-12 * c.h * 100.0);
  }
}

TEST(AdeRouting, DikeMapWithoutClosedFacesChangesNothing) {
  // Grids without dikes, blockage, wetlands, lakes or snow take a face loop
  // of their own; an open dike map takes the full one. Both must route the
  // same water bit for bit.
  const auto make = [](bool dikes) {
    auto m = overland_grid(3, 4, 10.0, 0.04);
    for (int j = 1; j <= 12; ++j) {
      const std::size_t k = static_cast<std::size_t>(j);
      m->elev[k] = 0.05 * ((j * 7) % 5) + 0.02 * j;
      m->ov_depth[k] = 0.001 * ((j * 5) % 7) + (j == 6 ? 0.3 : 0.0);
      m->retent_dep[k] = j % 3 == 0 ? 0.002 : 0.0;
      m->roughness_exp[k] = j % 4 == 0 ? 1.5 : 0.0;
    }
    m->outlet_cell = 1;
    m->outslope = 0.02;
    m->chan_explicit_on = 0;
    if (dikes) {
      m->dike_map_on = 1;
      m->dike_mask.assign(13, 0);
    }
    return m;
  };
  clear_overland_errors();
  auto a = make(false);
  auto b = make(true);
  for (int call = 0; call < 6; ++call) {
    const double out_a = ade_overland_route(*a, 20.0);
    const double out_b = ade_overland_route(*b, 20.0);
    ASSERT_GE(out_a, 0.0);
    EXPECT_EQ(out_a, out_b);
  }
  EXPECT_EQ(a->ov_depth, b->ov_depth);
  EXPECT_EQ(a->ov_flow_x, b->ov_flow_x);
  EXPECT_EQ(a->ov_flow_y, b->ov_flow_y);
  EXPECT_EQ(a->ade.prev_substep, b->ade.prev_substep);
  EXPECT_NE(a->ov_flow_x[5], 0.0);  // water moved
}

TEST(AdeRouting, WetlandBelowItsThresholdDepthSeepsLinearly) {
  // Record slots: 0 threshold depth, 2 seepage coefficient, 3 blend depth,
  // 4 blend coefficient, 6 Manning n.
  clear_overland_errors();
  // Two cells one above the other: the face's discharge is that of the
  // starting depths in the one y sweep.
  auto m = overland_grid(2, 1, 10.0, 0.03);
  m->ov_depth[1] = 0.05;
  m->wetland_on = 1;
  m->wetland_mask = {0, 1, 0};
  m->wetlands.resize(2);
  m->wetlands[1].values = {0.1, 0.0, 0.01, 0.2, 0.001, 0.0, 0.1, 0.0};
  ASSERT_GE(ade_overland_route(*m, 1.0), 0.0);
  const double flux = 0.05 * (0.05 / 10.0) * 0.01 * 10.0;  // h S a_t dx
  EXPECT_NEAR(m->ov_depth[2], flux * 1.0 / 100.0, 1e-18);
  EXPECT_NEAR(m->ov_flow_y[1], flux, 1e-18);
}

TEST(AdeRouting, StabilityControlHalvesOnFailureAndRecoversWhenCalm) {
  // 10 cm of water over a 10 m drop between two 10 m cells, over 60 s: the
  // water runs off the upper cell within seconds, long before the faces'
  // levelling would need a short sub-step, so attempts empty the cell many
  // times over, fail and restart with half the sub-step and half the
  // stability factor.
  clear_overland_errors();
  auto m = overland_grid(1, 2, 10.0, 0.03);
  m->elev[1] = 10.0;
  m->ov_depth[1] = 0.1;
  ASSERT_GE(ade_overland_route(*m, 60.0), 0.0);
  const double halved = m->ade.stability;
  EXPECT_LT(halved, 1.0);
  EXPECT_EQ(std::log2(halved), std::round(std::log2(halved)));  // a power of two
  EXPECT_LT(m->ade.prev_substep, 60.0);
  EXPECT_NEAR(stored_volume(*m), 10.0, 1e-12);
  EXPECT_GT(m->ov_depth[2], 0.09);

  // Then still water: every choice is calm, the sub-step grows by 1.4 while
  // it stays within the interval (the remainder, shorter than half of it,
  // joins the one sub-step) and the factor doubles after every 101 calm
  // choices, up to 1 and never beyond.
  m->elev[1] = 0.0;
  m->ov_depth[1] = m->ov_depth[2] = 0.5;
  double factor = halved;
  int doublings = 0;
  for (int call = 0; call < 2000 && factor < 1.0; ++call) {
    ASSERT_GE(ade_overland_route(*m, 60.0), 0.0);
    if (m->ade.stability != factor) {
      EXPECT_EQ(m->ade.stability, 2.0 * factor);
      EXPECT_EQ(m->ade.easy_choices, 0);
      ++doublings;
      factor = m->ade.stability;
    }
  }
  EXPECT_EQ(doublings, -std::lround(std::log2(halved)));
  EXPECT_EQ(m->ade.stability, 1.0);
  for (int call = 0; call < 150; ++call) ASSERT_GE(ade_overland_route(*m, 60.0), 0.0);
  EXPECT_EQ(m->ade.stability, 1.0);
  EXPECT_GT(m->ade.prev_substep, 60.0 / 1.4);
  EXPECT_LE(m->ade.prev_substep, 60.0);
  EXPECT_EQ(m->ov_depth[1], 0.5);
  EXPECT_EQ(global_error.code, 0);
}
