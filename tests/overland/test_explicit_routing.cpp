// The explicit overland routing called directly: the sub-step divisions and
// their messages, the reduced step kept for the next calls, the sweep order,
// retention, the outlet, held cells and the two lake paths; and the face
// blockage entries (north, east, south, west) read the same way by both
// schemes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "overland/ade_routing.h"
#include "overland/explicit_routing.h"
#include "run/model.h"
#include "tests/overland/overland_fixture.h"

namespace {

// rows x cols flat cells for the explicit scheme (ground slopes 0).
std::unique_ptr<model> explicit_grid(int rows, int cols, double size, double manning) {
  auto m = overland_grid(rows, cols, size, manning);
  m->overland_scheme = 1;
  const std::size_t k = static_cast<std::size_t>(m->num_cells) + 1;
  m->ov_slope_x.assign(k, 0.0);
  m->ov_slope_y.assign(k, 0.0);
  return m;
}

std::string route(model& m, double dt, double* out = nullptr) {
  testing::internal::CaptureStdout();
  const double v = explicit_overland_route(m, dt);
  if (out != nullptr) *out = v;
  return testing::internal::GetCapturedStdout();
}

// The numbers printed after every `label` in text.
std::vector<double> numbers_after(const std::string& text, const std::string& label) {
  std::vector<double> values;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
    values.push_back(std::strtod(text.c_str() + at + label.size(), nullptr));
  return values;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t k = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++k;
  return k;
}

}  // namespace

// Two flat 10 m cells, n 0.05, a 10 s interval, depths 0.5 and 0: the face
// moves 1.409, 0.470 and 0.157 m at 10, 3.33 and 1.11 s and runs at 0.370 s;
// the next 4 calls start with 0.370 s, the 5th with the interval again.
TEST(ExplicitRouting, CascadeOfDivisionsAndTheReducedStepOfTheNextCalls) {
  clear_overland_errors();
  auto m = explicit_grid(1, 2, 10.0, 0.05);
  m->ov_depth = {0.0, 0.5, 0.0};
  const std::string first = route(*m, 10.0);
  const std::vector<double> moved = numbers_after(first, "need to split...(x-dir) curr_du=");
  ASSERT_EQ(moved.size(), 3u) << first;
  const double expected[] = {1.409, 0.470, 0.157};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(moved[static_cast<std::size_t>(k)], expected[k], 5e-4) << first;
  EXPECT_EQ(numbers_after(first, " *Changing overland time step to "), (std::vector<double>{3.33, 1.11, 0.37}));
  EXPECT_NEAR(m->explicit_run.ov_step_saved, 10.0 / 27.0, 1e-12);
  EXPECT_EQ(m->explicit_run.ov_step_countdown, 4);
  EXPECT_NEAR(m->ov_depth[1] + m->ov_depth[2], 0.5, 1e-12);
  EXPECT_LT(m->ov_depth[1], 0.5);

  for (int call = 2; call <= 5; ++call) {
    EXPECT_EQ(route(*m, 10.0), "") << "call " << call;
    EXPECT_EQ(m->explicit_run.ov_step_countdown, 5 - call);
    EXPECT_EQ(m->explicit_run.reduced, 1);
  }
  const std::string sixth = route(*m, 10.0);
  EXPECT_EQ(sixth.rfind("Resetting time step to 10.00 for overland flow...\n", 0), 0u) << sixth;
  EXPECT_EQ(m->explicit_run.reduced, 0);
  EXPECT_NEAR(m->ov_depth[1] + m->ov_depth[2], 0.5, 1e-12);
  EXPECT_EQ(global_error.code, 0);
}

// At 3 m the face still moves too much at 10/243 s: after five divisions
// the call says so and finishes with that sub-step; no further failure is
// counted.
TEST(ExplicitRouting, FiveDivisionsThenTheCallGoesOn) {
  clear_overland_errors();
  auto m = explicit_grid(1, 2, 10.0, 0.05);
  m->ov_depth = {0.0, 3.0, 0.0};
  const std::string text = route(*m, 10.0);
  EXPECT_EQ(count(text, " *Changing overland time step to "), 5u) << text;
  EXPECT_EQ(count(text, " *Time step to small to divide, continuing with current time step\n"), 1u) << text;
  EXPECT_EQ(count(text, "need to split"), 6u) << text;
  EXPECT_NEAR(m->explicit_run.ov_step_saved, 10.0 / 243.0, 1e-12);
  EXPECT_NEAR(m->ov_depth[1] + m->ov_depth[2], 3.0, 1e-12);
  EXPECT_GE(m->ov_depth[2], 0.0);
  // Quiet runs keep the division lines to themselves.
  auto q = explicit_grid(1, 2, 10.0, 0.05);
  q->quiet_on = 1;
  q->ov_depth = {0.0, 3.0, 0.0};
  EXPECT_EQ(count(route(*q, 10.0), "Changing"), 0u);
  EXPECT_EQ(q->ov_depth, m->ov_depth);
}

// Consecutive calls sweep in opposite orders: the first puts the y sweep
// first, the second the x sweep, which shows in whose faces fail first.
TEST(ExplicitRouting, ConsecutiveCallsSweepInOppositeOrders) {
  clear_overland_errors();
  auto m = explicit_grid(2, 2, 10.0, 0.05);
  const auto first_failure = [&] {
    m->ov_depth = {0.0, 0.5, 0.0, 0.0, 0.0};
    m->explicit_run.ov_step_countdown = 0;
    const std::string text = route(*m, 10.0);
    const std::size_t at = text.find("need to split...(");
    return at == std::string::npos ? std::string() : text.substr(at + 17, 5);
  };
  EXPECT_EQ(first_failure(), "y-dir");
  EXPECT_EQ(m->explicit_run.ov_sweep_toggle, 1);
  EXPECT_EQ(first_failure(), "x-dir");
  EXPECT_EQ(m->explicit_run.ov_sweep_toggle, 0);
  EXPECT_EQ(first_failure(), "y-dir");
}

// Water leaves a cell only above the giving cell's own retention, on
// either side of it: a dry cell below its retention takes water from a
// wetter neighbour on its right as on its left, and gives none itself. The
// mirrored row gives the mirrored answer. A face between equal depths on
// flat ground carries a tiny flux to the right.
TEST(ExplicitRouting, RetentionAndTheLeastSlope) {
  clear_overland_errors();
  const std::vector<double> row = {0.0, 0.0, 0.05, 0.3};  // cell 2 below its retention of 0.1 m
  auto m = explicit_grid(1, 3, 10.0, 0.05);
  m->ov_depth = row;
  m->retent_dep = {0.0, 0.0, 0.1, 0.0};
  route(*m, 1.0);
  auto mirrored = explicit_grid(1, 3, 10.0, 0.05);
  mirrored->ov_depth = {0.0, row[3], row[2], row[1]};
  mirrored->retent_dep = m->retent_dep;
  route(*mirrored, 1.0);
  EXPECT_LT(m->ov_depth[3], 0.3);  // cell 3 gives to cell 2 across cell 2's right face
  EXPECT_LT(m->ov_flow_x[2], 0.0);
  EXPECT_EQ(m->ov_depth[1], 0.0);  // cell 2 gives nothing: it is below its retention
  EXPECT_NEAR(m->ov_depth[1] + m->ov_depth[2] + m->ov_depth[3], 0.35, 1e-15);
  for (int c = 1; c <= 3; ++c) EXPECT_NEAR(mirrored->ov_depth[static_cast<std::size_t>(4 - c)], m->ov_depth[static_cast<std::size_t>(c)], 1e-12) << c;

  auto flat = explicit_grid(1, 2, 10.0, 0.05);
  flat->ov_depth = {0.0, 0.1, 0.1};
  route(*flat, 1.0);
  EXPECT_GT(flat->ov_flow_x[1], 0.0);
  EXPECT_LT(flat->ov_flow_x[1], 1e-9);
}

// The outlet drains over the whole interval unless the channels route; it
// never goes below an empty cell and books what it held.
TEST(ExplicitRouting, OutletDrainsUnlessTheChannelsRoute) {
  struct outlet_case {
    int chan_explicit;
    double depth;
    double dt;
  };
  for (const outlet_case& c : {outlet_case{1, 0.05, 10.0}, outlet_case{0, 0.05, 10.0}, outlet_case{0, 0.05, 3000.0}}) {
    SCOPED_TRACE(c.dt);
    clear_overland_errors();
    auto m = explicit_grid(1, 2, 10.0, 0.05);
    m->elev = {0.0, 0.1, 0.0};
    m->ov_slope_x = {0.0, 0.01, 0.01};
    m->ov_depth = {0.0, c.depth, c.depth};
    m->outlet_cell = 2;
    m->outslope = 0.01;
    m->chan_explicit_on = c.chan_explicit;
    double out = -1.0;
    route(*m, c.dt, &out);
    const double stored = stored_volume(*m);
    EXPECT_NEAR(stored + out, 2 * c.depth * 100.0, 1e-9);
    EXPECT_GE(m->ov_depth[2], 0.0);
    if (c.chan_explicit == 1) {
      EXPECT_EQ(out, 0.0);
    } else {
      EXPECT_GT(out, 0.0);
    }
    if (c.dt > 1000.0) {
      EXPECT_EQ(m->ov_depth[2], 0.0);  // the cell empties
    }
  }
}

// A held boundary cell keeps its depth; the water that reaches it is booked.
TEST(ExplicitRouting, HeldCellKeepsItsDepthAndBooksWhatReachesIt) {
  clear_overland_errors();
  auto m = explicit_grid(1, 2, 10.0, 0.05);
  m->ov_depth = {0.0, 0.05, 0.0};
  m->ov_boundary_on = 1;
  m->boundary_type = {0, 0, 3};
  route(*m, 5.0);
  EXPECT_EQ(m->ov_depth[2], 0.0);
  EXPECT_GT(m->bdy_added_vol, 0.0);
  EXPECT_NEAR(m->ov_depth[1] * 100.0 + m->bdy_added_vol - m->bdy_removed_vol, 5.0, 1e-12);
}

// Channel lakes (lake state filled here): cell 3 is lake 1. Water runs from
// the land into the lake when the land stands higher and out of it onto the
// land otherwise; the lake's books take what the land lost or gained.
TEST(ExplicitRouting, ChannelLakeExchangesWithTheLand) {
  struct lake_case {
    double land_depth;
    double level;
    bool into_lake;
  };
  for (const lake_case& c : {lake_case{0.3, 0.1, true}, lake_case{0.0, 0.2, false}}) {
    SCOPED_TRACE(c.level);
    clear_overland_errors();
    auto m = explicit_grid(1, 3, 10.0, 0.05);
    m->ov_depth = {0.0, c.land_depth, c.land_depth, 0.0};
    m->lakes_on = 1;
    m->num_lakes = 1;
    m->lake_mask = {0, 0, 0, 1};
    m->lake_elev = {0.0, c.level};
    m->lake_volume = {0.0, 500.0};
    m->lake_in_dv = {0.0, 0.0};
    m->lake_out_dv = {0.0, 0.0};
    route(*m, 5.0);
    const double land = (m->ov_depth[1] + m->ov_depth[2]) * 100.0;
    EXPECT_EQ(m->ov_depth[3], 0.0);  // the lake cell's depth is the lake's
    EXPECT_NEAR(land + m->lake_volume[1], 2 * c.land_depth * 100.0 + 500.0, 1e-9);
    if (c.into_lake) {
      EXPECT_GT(m->lake_in_dv[1], 0.0);
      EXPECT_EQ(m->lake_out_dv[1], 0.0);
      EXPECT_NEAR(m->lake_in_dv[1], m->lake_volume[1] - 500.0, 1e-9);
    } else {
      EXPECT_GT(m->lake_out_dv[1], 0.0);
      EXPECT_EQ(m->lake_in_dv[1], 0.0);
      EXPECT_NEAR(m->lake_out_dv[1], 500.0 - m->lake_volume[1], 1e-9);
    }
  }
}

namespace {

// A flat row of three 10 m cells whose third is an overland lake at
// `level` (its record filled here), the two land cells at depths d1, d2.
std::unique_ptr<model> row_into_a_lake(double d1, double d2, double level) {
  clear_overland_errors();
  auto m = explicit_grid(1, 3, 10.0, 0.05);
  m->ov_depth = {0.0, d1, d2, 0.0};
  m->overland_lake_map_on = 1;
  m->num_oland_lakes = 1;
  m->oland_lake_new = {0, 0, 0, 1};
  m->oland_lakes.resize(2);
  m->oland_lakes[1].level = level;
  return m;
}

}  // namespace

// Overland lakes: one pass over the interval; the land's loss goes to the
// lake's routed volume.
TEST(ExplicitRouting, OverlandLakeTakesTheLandsWater) {
  auto m = row_into_a_lake(0.02, 0.02, 0.01);
  route(*m, 5.0);
  const double land = (m->ov_depth[1] + m->ov_depth[2]) * 100.0;
  EXPECT_LT(land, 4.0);
  EXPECT_NEAR(land + m->oland_lakes[1].inflow_volume, 4.0, 1e-12);
  EXPECT_EQ(m->ov_depth[3], 0.0);
}

// The one pass over the interval gives no more than a land cell holds: a
// deep cell beside a shallow one on a flat row, a long interval (the face
// would move some 0.7 m off a cell holding 2 cm); the shallow cell drains
// into the lake and the deep cell gives its neighbour what it has room to.
TEST(ExplicitRouting, OverlandLakePassGivesNoMoreThanALandCellHolds) {
  auto m = row_into_a_lake(0.5, 0.02, 0.0);
  route(*m, 30.0);
  for (int c = 1; c <= 2; ++c) EXPECT_GE(m->ov_depth[static_cast<std::size_t>(c)], 0.0) << c;
  const double land = (m->ov_depth[1] + m->ov_depth[2]) * 100.0;
  EXPECT_NEAR(land + m->oland_lakes[1].inflow_volume, 52.0, 1e-9);
}

// A land cell that gives all it holds across both faces of a direction
// ends empty, never a rounding below: a flat row of four 10 m cells, the
// second deep between two dry ones, the fourth an overland lake, over a
// long interval (both faces would carry off far more than the cell holds).
// Over a range of depths the rounded update took some cells a few units in
// the last place below zero, which the rain step then refused as a negative
// depth. The water moved stays whole.
TEST(ExplicitRouting, OverlandLakePassLeavesAnEmptiedCellAtZero) {
  int emptied = 0;
  for (int k = 1; k <= 400; ++k) {
    const double deep = 0.0125 * k + 0.001 * (k % 7);
    clear_overland_errors();
    auto m = explicit_grid(1, 4, 10.0, 0.05);
    m->ov_depth = {0.0, 0.0, deep, 0.0, 0.0};
    m->overland_lake_map_on = 1;
    m->num_oland_lakes = 1;
    m->oland_lake_new = {0, 0, 0, 0, 1};
    m->oland_lakes.resize(2);
    m->oland_lakes[1].level = -1.0;
    route(*m, 60.0);
    for (int c = 1; c <= 3; ++c)
      ASSERT_GE(m->ov_depth[static_cast<std::size_t>(c)], 0.0) << "depth " << deep << ", cell " << c;
    if (m->ov_depth[2] == 0.0) ++emptied;
    const double land = (m->ov_depth[1] + m->ov_depth[2] + m->ov_depth[3]) * 100.0;
    EXPECT_NEAR(land + m->oland_lakes[1].inflow_volume, deep * 100.0, 1e-12 * deep * 100.0) << deep;
  }
  EXPECT_GT(emptied, 0);  // the limit was reached
}

// One blocked face per direction, on the cell or on its neighbour: a 3 x 3
// flat grid with water on the middle cell 5; entries 1 to 4 are the north,
// east, south and west faces. Both schemes close exactly the face named.
TEST(FaceBlockage, EntriesAreNorthEastSouthWestInBothSchemes) {
  struct block_case {
    int cell;
    int entry;
    int shut;  // the neighbour of cell 5 across the closed face
  };
  const block_case cases[] = {{5, 1, 2}, {5, 2, 6}, {5, 3, 8}, {5, 4, 4},
                              {8, 1, 8}, {4, 2, 4}, {2, 3, 2}, {6, 4, 6}};
  for (const int scheme : {1, 2}) {
    for (const block_case& c : cases) {
      SCOPED_TRACE(testing::Message() << "scheme " << scheme << " cell " << c.cell << " entry " << c.entry);
      clear_overland_errors();
      auto m = explicit_grid(3, 3, 10.0, 0.05);
      m->overland_scheme = scheme;
      m->ov_depth[5] = 0.2;
      m->ovr_flow_block_on = 1;
      m->ovr_flow_block_frac.reset(9, 4);
      m->ovr_flow_block_frac[c.cell][c.entry] = 1.0;
      testing::internal::CaptureStdout();
      const double out = scheme == 1 ? explicit_overland_route(*m, 1.0) : ade_overland_route(*m, 1.0);
      testing::internal::GetCapturedStdout();
      ASSERT_GE(out, 0.0);
      // What crossed the four faces of cell 5: face flows (explicit) or face
      // volumes (ade) of the north (y of 2), west (x of 4), east (x of 5)
      // and south (y of 5) faces, by the neighbour across them.
      const std::vector<double>& fx = scheme == 1 ? m->ov_flow_x : m->ov_vol_x;
      const std::vector<double>& fy = scheme == 1 ? m->ov_flow_y : m->ov_vol_y;
      const struct {
        int neighbour;
        double crossed;
      } faces[] = {{2, -fy[2]}, {4, -fx[4]}, {6, fx[5]}, {8, fy[5]}};
      for (const auto& f : faces) {
        if (f.neighbour == c.shut)
          EXPECT_EQ(f.crossed, 0.0) << "toward cell " << f.neighbour;
        else
          EXPECT_GT(f.crossed, 0.0) << "toward cell " << f.neighbour;
      }
      EXPECT_NEAR(stored_volume(*m), 20.0, 1e-12);
    }
  }
}
