// Hydraulic structures: weirs, sag weirs, culverts with their geometry,
// critical depth and root finder, and the discharge of a structure link.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "channel/culverts.h"
#include "channel/elevation_series.h"
#include "channel/structures.h"
#include "core/errors.h"
#include "core/time_series.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"

namespace {

constexpr double gravity = 9.81;

// With terminate set the reporter leaves the code standing, so a test can
// see which code was reported.
class structures_test : public testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    global_error.terminate = 1;
  }
  void TearDown() override { global_error = error_record{}; }
};

struct_elem weir(double length, double crest, double forward, double reverse) {
  struct_elem e;
  e.type = struct_weir;
  e.length = length;
  e.up_invert = crest;
  e.forward_coeff = forward;
  e.reverse_coeff = reverse;
  return e;
}

struct_elem sag_weir(double length, double crest, double s1, double s2, double c) {
  struct_elem e;
  e.type = struct_sag_weir;
  e.length = length;
  e.up_invert = crest;
  e.width = s1;
  e.height = s2;
  e.forward_coeff = e.reverse_coeff = c;
  return e;
}

// A culvert 20 m long from invert 10 down to `outlet` (by default 9, slope
// 0.05): D the diameter of a round one, else the rise, with width B.
struct_elem culvert(int type, double D, double B = 0.0, double outlet = 9.0) {
  struct_elem e;
  e.type = type;
  e.length = 20.0;
  e.up_invert = 10.0;
  e.down_invert = outlet;
  e.forward_coeff = 0.6;
  e.reverse_coeff = 0.6;
  e.rough_coeff = 0.015;
  if (type == struct_round_culvert) {
    e.width = D;
  } else {
    e.width = B;
    e.height = D;
  }
  return e;
}

// A sqrt(A / T) - Q / sqrt(g) of a circle of diameter D at depth y.
double critical_residual(double D, double y, double Q) {
  const culvert_geometry s = culvert_section(D, y, 0.0, culvert_circle);
  return s.area * std::sqrt(s.area / s.top_width) - Q / std::sqrt(gravity);
}

TEST_F(structures_test, WeirFlowByStages) {
  const struct_elem e = weir(5.0, 10.0, 0.6, 0.5);
  const double free = 1.808314;
  struct weir_case {
    const char* what;
    double a, b, q;
  };
  const std::vector<weir_case> cases = {
      {"free", 10.5, 9.0, free},
      {"reversed: the reverse coefficient", 9.0, 10.5, -free * 0.5 / 0.6},
      {"both below the crest", 9.9, 9.5, 0.0},
      {"0.005 m apart: the linear form", 10.505, 10.5, std::sqrt(1962.0) * 0.6 * 5.0 * 0.5 * 0.005},
      {"submerged", 10.5, 10.4, std::sqrt(0.1 * 19.62) * 0.6 * 5.0 * 0.4},
      {"level stages", 10.5, 10.5, 0.0},
  };
  for (const weir_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(weir_flow(e, c.a, c.b), c.q, 1e-6);
  }
  // The linear form meets the submerged one where it takes over.
  EXPECT_NEAR(weir_flow(e, 10.51 - 1e-12, 10.5), weir_flow(e, 10.51 + 1e-12, 10.5), 1e-9);
}

TEST_F(structures_test, SagWeirFlowHasItsClosedForm) {
  struct sag_case {
    double L, crest, s1, s2, C, stage, q;
  };
  const std::vector<sag_case> cases = {
      {10.0, 10.0, -0.1, 0.05, 0.6, 10.4, 4.910097},
      {20.0, 5.0, -0.2, 0.1, 0.55, 5.3, 2.531769},
  };
  for (const sag_case& c : cases) {
    SCOPED_TRACE(c.q);
    const struct_elem e = sag_weir(c.L, c.crest, c.s1, c.s2, c.C);
    const double Y = c.stage - c.crest;
    const double curvature = (c.s2 - c.s1) / (2.0 * c.L);
    EXPECT_NEAR(sag_weir_flow(e, c.stage, c.crest - 1.0), c.q, 1e-6);
    EXPECT_NEAR(sag_weir_flow(e, c.stage, c.crest - 1.0), c.C * std::sqrt(19.62) * Y * Y / std::sqrt(curvature), 1e-9);
    // The downstream level sets the direction only.
    EXPECT_NEAR(sag_weir_flow(e, c.stage, c.stage - 0.01), c.q, 1e-6);
    EXPECT_NEAR(sag_weir_flow(e, c.crest - 1.0, c.stage), -c.q, 1e-6);
    EXPECT_EQ(sag_weir_flow(e, c.crest, c.crest - 0.5), 0.0);
  }
}

TEST_F(structures_test, CulvertGeometry) {
  // A half-full circle: half the disc, half the circumference, the diameter.
  const culvert_geometry half = culvert_section(2.0, 1.0, 0.0, culvert_circle);
  EXPECT_NEAR(half.area, M_PI / 2.0, 1e-12);
  EXPECT_NEAR(half.perimeter, M_PI, 1e-12);
  EXPECT_NEAR(half.top_width, 2.0, 1e-12);
  EXPECT_NEAR(culvert_area(culvert_circle, 2.0, 0.0, 1.0), M_PI / 2.0, 1e-12);
  const culvert_geometry box = culvert_section(1.0, 0.4, 2.0, culvert_box);
  EXPECT_DOUBLE_EQ(box.area, 0.8);
  EXPECT_DOUBLE_EQ(box.perimeter, 2.8);
  EXPECT_DOUBLE_EQ(box.top_width, 2.0);
  EXPECT_DOUBLE_EQ(culvert_section(1.0, 1.5, 2.0, culvert_box).area, 2.0);  // full
}

TEST_F(structures_test, CriticalDepth) {
  EXPECT_NEAR(crit_calc(culvert_box, 1.0, 2.0, 1.0), 0.294277, 1e-6);
  struct circle_case {
    double D, Q;
  };
  for (const circle_case& c : std::vector<circle_case>{{1.0, 0.01}, {1.0, 0.5}, {1.0, 1.5}, {2.5, 4.0}, {0.3, 0.05}}) {
    SCOPED_TRACE(c.Q);
    const double y = crit_calc(culvert_circle, c.D, 0.0, c.Q);
    EXPECT_GT(y, 0.0);
    EXPECT_LT(y, c.D);
    EXPECT_NEAR(critical_residual(c.D, y, c.Q), 0.0, 1e-8);
  }
  EXPECT_EQ(global_error.code, 0);
}

TEST_F(structures_test, CriticalDepthFailures) {
  // An oval barrel has no critical depth: 123, fatal, left for the driver.
  EXPECT_EQ(crit_calc(culvert_oval, 1.0, 2.0, 1.0), 0.0);
  EXPECT_EQ(global_error.code, 123);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(error_message_text(global_error), "arch culverts not yet supported in subroutine crit_calc() \n");
  // A flow that is not a number never converges: 122 after 1000 iterations.
  global_error = error_record{};
  crit_calc(culvert_circle, 1.0, 0.0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(global_error.code, 122);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(error_message_text(global_error), "no convergence in culvert critical depth routine\n");
}

TEST_F(structures_test, ZbrentFindsBracketedRoots) {
  const auto f = [](double x) { return x * x - 2.0; };
  int iterations = 0;
  EXPECT_NEAR(zbrent(f, 0.0, 2.0, 1e-10, iterations), 1.41421356, 1e-8);
  EXPECT_GT(iterations, 0);
  EXPECT_LE(iterations, 100);
  EXPECT_NEAR(zbrent(f, 0.0, 2.0, 1e-4, iterations), std::sqrt(2.0), 1e-4);
  double r = 0.0;
  EXPECT_EQ(stdout_of([&] { r = zbrent(f, 2.0, 3.0, 1e-10, iterations); }),
            "Problem in ZBRENT root finder\nRoot must be bracketed\n");
  EXPECT_EQ(r, culvert_failed_flow);
  EXPECT_EQ(global_error.code, 0);  // the caller decides what a failure means
}

TEST_F(structures_test, BoxCulvertFreeOutletTakesTwoThirdsOfTheHead) {
  struct_elem e = culvert(struct_rect_culvert, 1.0, 2.0);
  e.culvert_coeff = 0.9;
  const double Q = std::sqrt(0.1) * 0.2 * 2.0 * 0.9 * std::sqrt(19.62);
  const culvert_flow f = culv_flow(e, 1, 10.3, 8.0);
  EXPECT_NEAR(f.depth, 0.2, 1e-12);
  EXPECT_NEAR(f.area, 0.4, 1e-12);
  EXPECT_NEAR(f.Q, Q, 1e-12);
  EXPECT_EQ(f.type, 1);
  // Flowing the other way the outlet becomes the inlet: the same head over
  // the upper invert, negative flow and type code.
  const culvert_flow r = culv_flow(e, 1, 8.0, 10.3);
  EXPECT_NEAR(r.Q, -Q, 1e-12);
  EXPECT_EQ(r.type, -2);
  EXPECT_FALSE(f.failed || r.failed);
}

TEST_F(structures_test, CulvertCases) {
  struct culvert_case {
    const char* what;
    struct_elem e;
    double a, b;
    int type;
    double q;  // NaN: only the sign is checked
  };
  const double any = std::numeric_limits<double>::quiet_NaN();
  const std::vector<culvert_case> cases = {
      {"high stage below the inlet invert", culvert(struct_round_culvert, 1.0), 9.8, 9.5, 0, 0.0},
      {"high stage below the inlet, reversed", culvert(struct_round_culvert, 1.0), 8.5, 8.9, 0, 0.0},
      {"oval barrel, free outlet", culvert(struct_oval_culvert, 1.0, 1.5), 10.5, 8.0, 1, 0.0},
      {"oval barrel, outlet wet at its invert only", culvert(struct_oval_culvert, 1.0, 1.0), 10.02, 9.015, 3, 0.0},
      {"round barrel, free outlet", culvert(struct_round_culvert, 1.0), 10.5, 8.0, 1, any},
      {"round barrel, outlet partly full", culvert(struct_round_culvert, 1.0), 10.5, 9.8, 3, any},
      {"round barrel, full, submerged outlet", culvert(struct_round_culvert, 1.0), 12.0, 10.5, 4, any},
      {"round barrel, reverse, submerged outlet", culvert(struct_round_culvert, 1.0), 11.5, 12.0, -4, any},
      {"submerged inlet, orifice below the outlet's", culvert(struct_round_culvert, 1.0, 0.0, 8.5), 12.0, 8.0, 5, any},
      {"submerged inlet, outlet below the orifice", culvert(struct_round_culvert, 1.0, 0.0, 9.5), 12.0, 9.0, 6, any},
      {"long mild barrel, partly full", culvert(struct_round_culvert, 0.4, 0.0, 9.9), 10.3, 10.0, 3, any},
  };
  for (const culvert_case& c : cases) {
    SCOPED_TRACE(c.what);
    const culvert_flow f = culv_flow(c.e, 3, c.a, c.b);
    EXPECT_FALSE(f.failed);
    EXPECT_EQ(f.type, c.type);
    if (std::isnan(c.q))
      EXPECT_EQ(f.Q > 0.0, c.type > 0);
    else
      EXPECT_EQ(f.Q, c.q);
  }
  EXPECT_EQ(global_error.code, 0);
}

TEST_F(structures_test, RoundCulvertFreeOutletIsInletControlled) {
  const struct_elem e = culvert(struct_round_culvert, 1.0);
  const culvert_flow f = culv_flow(e, 1, 10.5, 8.0);
  // The returned depth is critical for Q, and Q passes the inlet at it.
  EXPECT_NEAR(critical_residual(1.0, f.depth, f.Q), 0.0, 1e-8);
  const double inlet = culvert_area(culvert_circle, 1.0, 0.0, f.depth) * 0.6 * std::sqrt(19.62 * (0.5 - f.depth));
  EXPECT_NEAR(f.Q, inlet, 1e-4);
  // The submerged outlet follows the full-barrel loss form.
  const double A = 3.1415926 / 4.0, R = 0.25;
  const double M = 1.0 + 29.0 * 0.36 * 0.015 * 0.015 * 20.0 / std::pow(R, 4.0 / 3.0);
  EXPECT_NEAR(culv_flow(e, 1, 12.0, 10.5).Q, std::sqrt(2.0 * gravity * 1.5 / M) * A * 0.6, 1e-12);
}

// A round culvert wetting up, whose inlet passes less than the search's
// least flow (1e-4 m3/s), carries nothing and the run goes on; so does a
// coefficient too small for the least flow at a full head.
TEST_F(structures_test, RoundCulvertBelowTheLeastFlowCarriesNothing) {
  for (double D : {0.3, 0.6, 1.0}) {
    for (double head : {0.010, 0.0105, 0.011, 0.012}) {
      SCOPED_TRACE(::testing::Message() << "D " << D << " head " << head);
      const culvert_flow f = culv_flow(culvert(struct_round_culvert, D), 1, 10.0 + head, 8.0);
      EXPECT_FALSE(f.failed);
      EXPECT_GE(f.Q, 0.0);
      EXPECT_LT(f.Q, 1e-3);
    }
  }
  struct_elem weak = culvert(struct_round_culvert, 1.0);
  weak.forward_coeff = 0.001;
  const culvert_flow f = culv_flow(weak, 8, 10.5, 8.0);
  EXPECT_FALSE(f.failed);
  EXPECT_EQ(f.Q, 0.0);
  EXPECT_EQ(global_error.code, 0);
}

// The oval's second polynomial is its hydraulic radius over the rise:
// R = poly(q) D stays below the depth and is 0.3196 D full, and a barrel
// 1 m by 1 m carries, friction-controlled, less than the box that holds it
// and more than the round barrel of that diameter. Where the fits give no
// positive area (the first hundredths of the rise) there is no flow.
TEST_F(structures_test, OvalBarrelLiesBetweenTheBoxAndTheRound) {
  const double full_radius = 1.1666329 - 0.0382820242 - 1.32389992 + 1.04200851 - 0.526837711;
  for (double y : {0.05, 0.1, 0.325, 0.5, 0.8, 1.0, 1.4}) {
    SCOPED_TRACE(y);
    const culvert_geometry g = culvert_section(1.0, y, 1.0, culvert_oval);
    ASSERT_GT(g.perimeter, 0.0);
    const double R = g.area / g.perimeter;
    EXPECT_GT(R, 0.0);
    EXPECT_LT(R, std::min(y, 1.0));
  }
  const culvert_geometry full = culvert_section(2.0, 2.0, 1.5, culvert_oval);
  EXPECT_NEAR(full.area / full.perimeter, full_radius * 2.0, 1e-12);
  EXPECT_NEAR(full.area, 0.7942021518 * 2.0 * 1.5, 1e-9);
  const culvert_geometry sliver = culvert_section(1.0, 0.02, 1.0, culvert_oval);
  EXPECT_EQ(sliver.area, 0.0);
  EXPECT_EQ(sliver.perimeter, 0.0);

  // A 100 m barrel on a 0.005 slope, 0.65 m of head and a free outlet: the
  // section at half the head carries the flow.
  const auto long_barrel = [](int type) {
    struct_elem e = culvert(type, 1.0, 1.0, 9.5);
    e.length = 100.0;
    return culv_flow(e, 1, 10.65, 9.0);
  };
  const culvert_flow oval = long_barrel(struct_oval_culvert);
  const culvert_flow box = long_barrel(struct_rect_culvert);
  const culvert_flow round = long_barrel(struct_round_culvert);
  EXPECT_EQ(oval.type, 2);
  EXPECT_EQ(box.type, 2);
  EXPECT_EQ(round.type, 2);
  EXPECT_GT(oval.Q, round.Q);
  EXPECT_LT(oval.Q, box.Q);
  EXPECT_EQ(global_error.code, 0);
}

TEST_F(structures_test, CulvertFailuresAreErrorsNotFlows) {
  struct_elem empty = culvert(struct_rect_culvert, 1.0, 2.0);
  empty.length = 0.0;
  culvert_flow f;
  EXPECT_EQ(stdout_of([&] { f = culv_flow(empty, 7, 10.5, 8.0); }),
            "Problem in culv_flow (ex_flow_route.c).  The culvert barrel length\n"
            "in culvert number 7 is 0.0.  This is not possible. Program terminated.\n\nWADRO Terminated.\n");
  EXPECT_TRUE(f.failed);
  EXPECT_EQ(f.Q, culvert_failed_flow);
  EXPECT_EQ(global_error.code, 4000);

  // A coefficient that is not a number leaves the search nothing to bracket.
  global_error.code = 0;
  struct_elem weak = culvert(struct_round_culvert, 1.0);
  weak.forward_coeff = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(stdout_of([&] { f = culv_flow(weak, 8, 10.5, 8.0); }),
            "Problem in ZBRENT root finder\nRoot must be bracketed\n"
            "Problem in zbrent (ex_flow_route.c). Hydraulic short culvert routine \n"
            "The flow cannot be determine in culvert number 8\n\nWADRO Terminated.\n");
  EXPECT_TRUE(f.failed);
  EXPECT_EQ(global_error.code, 4000);
}

// A structure link 2 between channel link 1 (three nodes, water to 10.5 m)
// and channel link 3 (downstream, water to 9 m); beds at 10 and 8.
class structure_link_test : public structures_test {
 protected:
  void SetUp() override {
    structures_test::SetUp();
    m_ = std::make_unique<model>();
    model& m = *m_;
    m.num_links = 3;
    m.ltype = {0, link_trapezoid, link_structure, link_trapezoid, 0};
    m.ldex = {0, 1, 2, 3, 0};
    m.nx = {0, 3, 2, 3, 0};
    m.dslink = {0, 2, 3, 0, 0};
    m.ndep = {0, 0, 1, 1, 0};
    m.dx = {0.0, 100.0, 0.0, 100.0, 0.0};
    m.lake2link.assign(5, 0);
    m.uslinks.reset(4, 1);
    m.uslinks[2][1] = 1;
    m.uslinks[3][1] = 2;
    for (block_2d<double>* a : {&m.yp, &m.bel, &m.qp, &m.area}) a->reset(4, 4);
    for (int j = 1; j <= 3; ++j) {
      m.bel[j][1] = 10.0;
      m.yp[j][1] = 10.5;
      m.area[j][1] = 2.0;  // 200 m3 a node
      m.bel[j][3] = 8.0;
      m.yp[j][3] = 9.0;
      m.area[j][3] = 2.0;
    }
    m.num_lakes = 2;
    m.lake_elev.assign(4, 0.0);
    m.lake_volume.assign(4, 0.0);
  }
  // Gives link 2 these elements.
  void elements(const std::vector<struct_elem>& list) {
    model& m = *m_;
    m.num_struct_elems = static_cast<int>(list.size());
    m.struct_list.assign(1, struct_elem{});
    m.struct_list.insert(m.struct_list.end(), list.begin(), list.end());
    m.struct_elem_list.assign(4, struct_link_index{0, 10000, 0});
    m.struct_elem_list[2] = {m.num_struct_elems, 1, m.num_struct_elems};
  }
  std::unique_ptr<model> m_;
};

TEST_F(structure_link_test, SeriesElementsGiveTheirValues) {
  model& m = *m_;
  elevation_series* curve = new_elevation_series(m.elevation_series);
  curve->name = "curve";
  curve->levels = {10.0, 11.0, 12.0};
  curve->values = {0.0, 2.0, 6.0};
  curve->count = 3;
  time_series* release = new_time_series(m.series);
  release->name = "release";
  release->times = {100.0, 101.0};
  release->values = {1.0, 3.0};
  release->count = 2;
  struct_elem rating, step, scheduled;
  rating.type = struct_rating_curve;
  rating.elev_series = curve;
  step.type = struct_rule_curve;
  step.elev_series = curve;
  scheduled.type = struct_scheduled_release;
  scheduled.release_series = release;

  struct series_case {
    const char* what;
    struct_elem e;
    double stage, time, q;
  };
  const std::vector<series_case> cases = {
      {"rating curve, between levels", rating, 11.5, 0.0, 4.0},
      {"rating curve, below the first level", rating, 9.5, 0.0, 0.0},
      {"rating curve, above the last level", rating, 12.5, 0.0, 6.0},
      {"rule curve: the lower level's value", step, 11.5, 0.0, 2.0},
      {"rule curve, at an interior level", step, 11.0, 0.0, 2.0},
      {"scheduled release, between times", scheduled, 10.5, 100.5, 2.0},
      {"scheduled release, after the last time", scheduled, 10.5, 102.0, 3.0},
  };
  for (const series_case& c : cases) {
    SCOPED_TRACE(c.what);
    elements({c.e});
    m.yp[3][1] = c.stage;
    m.current_time = c.time;
    structure_link_flow(m, 2, 1.0);
    EXPECT_DOUBLE_EQ(m.qp[1][2], c.q);
    EXPECT_DOUBLE_EQ(m.qp[2][2], c.q);
  }
  EXPECT_EQ(global_error.code, 0);
}

TEST_F(structure_link_test, ElementsAddUpAndTheVolumeLimitsCap) {
  model& m = *m_;
  const double w = 1.808314;  // weir L 5, C 0.6, crest 10, stages 10.5 and 9
  elements({weir(5.0, 10.0, 0.6, 0.5), weir(5.0, 10.0, 0.6, 0.5)});
  structure_link_flow(m, 2, 10.0);
  EXPECT_NEAR(m.qp[1][2], 2.0 * w, 1e-6);
  EXPECT_NEAR(m.qp[2][2], 2.0 * w, 1e-6);
  // 100 s would empty the 200 m3 of the upstream link's last node.
  structure_link_flow(m, 2, 100.0);
  EXPECT_NEAR(m.qp[1][2], 2.0 * w, 1e-6);
  EXPECT_DOUBLE_EQ(m.qp[2][2], 2.0);
  // Reversed, the downstream link's first node limits it.
  m.yp[3][1] = 9.0;
  m.yp[1][3] = 10.5;
  structure_link_flow(m, 2, 100.0);
  EXPECT_NEAR(m.qp[1][2], -2.0 * w * 0.5 / 0.6, 1e-6);
  EXPECT_DOUBLE_EQ(m.qp[2][2], -2.0);
  // A store below nothing (rounding) passes nothing: it never turns the
  // flow around.
  m.area[1][3] = -1e-9;
  structure_link_flow(m, 2, 100.0);
  EXPECT_EQ(m.qp[2][2], 0.0);
}

TEST_F(structure_link_test, LakeAboveGivesStageAndVolume) {
  model& m = *m_;
  elements({weir(5.0, 10.0, 0.6, 0.5)});
  // Lake 2 stands above; lake 1 is empty and dry.
  m.lake_elev[2] = 10.5;
  m.lake_volume[2] = 50.0;
  m.yp[3][1] = 0.0;  // what a lake or a taken link holds at its last node
  m.nx[1] = 0;       // a taken link has no nodes left
  for (int type : {link_lake, link_trapezoid | 128}) {
    SCOPED_TRACE(type);
    const bool lake = type == link_lake;
    m.ltype[1] = type;
    m.ldex[1] = lake ? 2 : 1;       // a lake link's number is its lake's
    m.lake2link[1] = lake ? 0 : 2;  // a taken link's lake is the one that took it
    structure_link_flow(m, 2, 100.0);
    EXPECT_NEAR(m.qp[1][2], 1.808314, 1e-6);
    EXPECT_DOUBLE_EQ(m.qp[2][2], 0.5);  // 50 m3 over 100 s
  }
}

TEST_F(structure_link_test, DryStagesLeaveTheLinkAlone) {
  model& m = *m_;
  elements({weir(5.0, 9.0, 0.6, 0.5)});
  m.qp[1][2] = m.qp[2][2] = 7.0;
  for (int j = 1; j <= 3; ++j) {
    m.yp[j][1] = m.bel[j][1];
    m.yp[j][3] = m.bel[j][3];
  }
  structure_link_flow(m, 2, 1.0);
  EXPECT_EQ(m.qp[1][2], 7.0);
  EXPECT_EQ(m.qp[2][2], 7.0);
}

TEST_F(structure_link_test, CulvertIsCalibratedBeforeItsFlow) {
  model& m = *m_;
  elements({culvert(struct_rect_culvert, 1.0, 2.0)});
  m.yp[3][1] = 10.3;
  m.yp[1][3] = 8.5;
  structure_link_flow(m, 2, 1.0);
  // The calibration heads, 1.5 and 1.49 widths, submerge the inlet: the
  // orifice flow against the free flow just below, capped at 0.99.
  const double cc = m.struct_list[1].culvert_coeff;
  EXPECT_GT(cc, 0.0);
  EXPECT_LE(cc, 1.0);
  const double Q = std::sqrt(0.1) * 0.2 * 2.0 * cc * std::sqrt(19.62);
  EXPECT_NEAR(m.qp[1][2], Q, 1e-12);
  EXPECT_NEAR(m.qp[2][2], Q, 1e-12);
}

TEST_F(structure_link_test, FailedCulvertLeavesNoFlow) {
  model& m = *m_;
  struct_elem empty = culvert(struct_round_culvert, 1.0);
  empty.length = 0.0;
  elements({weir(5.0, 10.0, 0.6, 0.5), empty});
  m.qp[1][2] = m.qp[2][2] = 7.0;
  const std::string out = stdout_of([&] { structure_link_flow(m, 2, 1.0); });
  EXPECT_EQ(out,
            "Problem in culv_flow (ex_flow_route.c).  The culvert barrel length\n"
            "in culvert number 2 is 0.0.  This is not possible. Program terminated.\n\nWADRO Terminated.\n");
  EXPECT_EQ(global_error.code, 4000);
  EXPECT_EQ(m.qp[1][2], 7.0);
  EXPECT_EQ(m.qp[2][2], 7.0);
}

TEST_F(structure_link_test, SetUpRefusesElementsThatCannotFlow) {
  model& m = *m_;
  struct bad_case {
    const char* what;
    struct_elem e;
    const char* message;
  };
  struct_elem flat_sag = sag_weir(10.0, 10.0, 0.05, 0.05, 0.6);
  struct_elem short_sag = sag_weir(0.0, 10.0, -0.1, 0.05, 0.6);
  struct_elem no_rise = culvert(struct_rect_culvert, 0.0, 2.0);
  struct_elem no_width = culvert(struct_oval_culvert, 1.0, 0.0);
  const std::vector<bad_case> cases = {
      {"weir", weir(0.0, 10.0, 0.6, 0.6), "(weir): the crest length 0 m is not above 0"},
      {"sag weir slopes", flat_sag, "(sag_weir): the shallow slope 0.05 is not above the steep slope 0.05"},
      {"sag weir length", short_sag, "(sag_weir): the crest length 0 m is not above 0"},
      {"round culvert", culvert(struct_round_culvert, -1.0), "(round_culvert): the diameter -1 m is not above 0"},
      {"box culvert", no_rise, "(rect_culvert): the width 2 m and the rise 0 m must both be above 0"},
      {"oval culvert", no_width, "(oval_culvert): the width 0 m and the rise 1 m must both be above 0"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    global_error.code = 0;
    elements({weir(5.0, 10.0, 0.6, 0.6), c.e});
    EXPECT_EQ(stdout_of([&] { check_structure_elements(m); }),
              std::string("Error in the hydraulic structures: link 2, structure element 2 ") + c.message +
                  ".\n\nWADRO Terminated.\n");
    EXPECT_EQ(global_error.code, 4000);
  }
  global_error.code = 0;
  global_error.fatal = 0;
  elements({weir(5.0, 10.0, 0.6, 0.6), sag_weir(10.0, 10.0, -0.1, 0.05, 0.6), culvert(struct_round_culvert, 1.0),
            culvert(struct_rect_culvert, 1.0, 2.0)});
  EXPECT_EQ(stdout_of([&] { check_structure_elements(m); }), "");
  EXPECT_EQ(global_error.fatal, 0);
  // A structure must stand between two links.
  m.dslink[2] = 0;
  EXPECT_EQ(stdout_of([&] { check_structure_elements(m); }),
            "Error in the hydraulic structures: structure link 2 has no downstream link.\n\nWADRO Terminated.\n");
}

}  // namespace
