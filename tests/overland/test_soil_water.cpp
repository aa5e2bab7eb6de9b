#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "overland/soil_water.h"

namespace {

// One cell with a column of three nodes, every node of the same soil.
struct column {
  static constexpr int nodes = 3;
  column_array PHEAD, KHEAD, THETA, WATCAP, THETAS, THETAR, thehac, BChc, LAM, BP, ALPHA, BETA, AHAV, BHAV;
  std::vector<int> numcells{0, nodes};

  column(double ts, double tr, double lam, double hb, double alpha, double beta, double a, double b) {
    for (column_array* a_ : {&PHEAD, &KHEAD, &THETA, &WATCAP, &THETAS, &THETAR, &thehac, &BChc, &LAM, &BP, &ALPHA,
                             &BETA, &AHAV, &BHAV})
      a_->reset(1, nodes);
    for (int j = 0; j <= nodes; ++j) {
      THETAS[1][j] = ts;
      THETAR[1][j] = tr;
      LAM[1][j] = lam;
      BP[1][j] = hb;
      // Threshold moisture and head from one threshold saturation, so that
      // the two Brooks-Corey branches meet.
      thehac[1][j] = ts * (2.0 / lam) / (2.0 / lam + 1.0);
      const double set = (thehac[1][j] - tr) / (ts - tr);
      BChc[1][j] = hb * std::pow(set, -1.0 / lam);
      ALPHA[1][j] = alpha;
      BETA[1][j] = beta;
      AHAV[1][j] = a;
      BHAV[1][j] = b;
    }
  }
  double theta_of(double h, int option) {
    PHEAD[1][1] = h;
    soil_theta_from_head(PHEAD, THETA, THETAS, THETAR, thehac, ALPHA, BETA, LAM, BP, BChc, 1, 1, option);
    return THETA[1][1];
  }
  double head_of(double theta, int option, double previous = -999.0) {
    THETA[1][1] = theta;
    PHEAD[1][1] = previous;
    soil_head_from_theta(PHEAD, THETA, THETAS, THETAR, thehac, ALPHA, BETA, LAM, BP, 1, 1, option);
    return PHEAD[1][1];
  }
};

column loam() { return column(0.45, 0.05, 0.5, -20.0, 40.0, 2.5, 1.2e6, 4.7); }

}  // namespace

TEST(SoilWaterRelations, BrooksCoreyClosedFormAndRoundTrip) {
  column c = loam();
  const double ht = c.BChc[1][1];
  // Dry branch: theta = tr + (ts - tr) (hb / h)^lambda.
  EXPECT_NEAR(c.theta_of(-80.0, 1), 0.05 + 0.40 * std::sqrt(20.0 / 80.0), 1e-12);
  for (double h : {-500.0, -80.0, ht - 1.0, ht + 1.0, -10.0, -0.5}) {
    const double theta = c.theta_of(h, 1);
    EXPECT_GT(theta, 0.05);
    EXPECT_LT(theta, 0.45);
    EXPECT_NEAR(c.head_of(theta, 1), h, 1e-9 * std::fabs(h)) << h;
  }
  // The branches meet at the threshold head.
  EXPECT_NEAR(c.theta_of(ht * (1 + 1e-12), 1), c.theta_of(ht * (1 - 1e-12), 1), 1e-9);
  EXPECT_NEAR(c.theta_of(ht, 1), c.thehac[1][1], 1e-12);
}

TEST(SoilWaterRelations, HavercampClosedFormAndRoundTrip) {
  column c = loam();
  // theta = tr + (ts - tr) / (1 + (|h| / alpha)^beta): at |h| = alpha half way.
  EXPECT_NEAR(c.theta_of(-40.0, 2), 0.25, 1e-12);
  for (double h : {-1000.0, -40.0, -3.0, -0.5}) {
    const double theta = c.theta_of(h, 2);
    EXPECT_NEAR(c.head_of(theta, 2), h, 1e-9 * std::fabs(h)) << h;
  }
  // Any option other than 1 is Havercamp.
  EXPECT_EQ(c.theta_of(-40.0, 7), c.theta_of(-40.0, 2));
}

TEST(SoilWaterRelations, SaturationLimits) {
  column c = loam();
  for (int option : {1, 2}) {
    EXPECT_EQ(c.theta_of(0.0, option), 0.45);
    EXPECT_EQ(c.theta_of(12.0, option), 0.45);
    // Saturated moisture gives zero head; residual leaves the head alone.
    EXPECT_NEAR(c.head_of(0.45, option), 0.0, 1e-12);
    EXPECT_EQ(c.head_of(0.05, option, -123.0), -123.0);
    EXPECT_EQ(c.head_of(0.01, option, -77.0), -77.0);
    // A moisture a little above saturation counts as saturated, never NaN.
    const double h = c.head_of(0.4500001, option);
    EXPECT_FALSE(std::isnan(h));
    EXPECT_NEAR(h, 0.0, 1e-12);
  }
  // Brooks-Corey dry limit: theta tends to the residual.
  EXPECT_NEAR(c.theta_of(-1e9, 1), 0.05, 1e-4);
}

TEST(SoilWaterRelations, BrooksCoreyConductivityAndCapacity) {
  column c = loam();
  const double lam = 0.5, hb = -20.0;
  const double heads[3] = {-100.0, -5.0, 3.0};
  for (int j = 1; j <= 3; ++j) {
    c.PHEAD[1][j] = heads[j - 1];
    soil_theta_from_head(c.PHEAD, c.THETA, c.THETAS, c.THETAR, c.thehac, c.ALPHA, c.BETA, c.LAM, c.BP, c.BChc, 1, j,
                         1);
  }
  brooks_corey_relations(1, c.PHEAD, c.KHEAD, c.THETA, c.WATCAP, c.thehac, c.BChc, c.LAM, c.BP, c.THETAR, c.THETAS,
                         c.numcells);
  // Dry: Kr = (h / hb)^-(3 lambda + 2); C = dtheta/dh.
  EXPECT_NEAR(c.KHEAD[1][1], std::pow(100.0 / 20.0, -(3 * lam + 2)), 1e-12);
  auto numeric_c = [&](double h) {
    const double d = 1e-5;
    return (c.theta_of(h + d, 1) - c.theta_of(h - d, 1)) / (2 * d);
  };
  const double watcap1 = c.WATCAP[1][1], watcap2 = c.WATCAP[1][2], k2 = c.KHEAD[1][2], theta2 = c.THETA[1][2];
  EXPECT_NEAR(watcap1, numeric_c(-100.0), 1e-8);
  EXPECT_NEAR(watcap1, -(0.4) * (lam / hb) * std::pow(100.0 / 20.0, -(lam + 1)), 1e-12);
  // Near saturation: Kr from the node's moisture, C of the parabola.
  EXPECT_NEAR(k2, std::pow((theta2 - 0.05) / 0.4, 3 + 2 / lam), 1e-12);
  EXPECT_NEAR(watcap2, numeric_c(-5.0), 1e-8);
  // Ponded: Kr 1, C 0; node 0 copies node 1.
  EXPECT_EQ(c.KHEAD[1][3], 1.0);
  EXPECT_EQ(c.WATCAP[1][3], 0.0);
  EXPECT_EQ(c.KHEAD[1][0], c.KHEAD[1][1]);
  EXPECT_EQ(c.WATCAP[1][0], c.WATCAP[1][1]);

  // Exactly zero head: Kr from the moisture, C = 0.
  c.PHEAD[1][1] = 0.0;
  c.THETA[1][1] = 0.41;
  brooks_corey_relations(1, c.PHEAD, c.KHEAD, c.THETA, c.WATCAP, c.thehac, c.BChc, c.LAM, c.BP, c.THETAR, c.THETAS,
                         c.numcells);
  EXPECT_NEAR(c.KHEAD[1][1], std::pow(0.36 / 0.4, 3 + 2 / lam), 1e-12);
  EXPECT_EQ(c.WATCAP[1][1], 0.0);
}

TEST(SoilWaterRelations, HavercampConductivityAndCapacity) {
  column c = loam();
  c.PHEAD[1][1] = -40.0;
  c.PHEAD[1][2] = 0.0;
  c.PHEAD[1][3] = -7.0;
  c.THETA[1][2] = 0.3;
  havercamp_relations(1, c.PHEAD, c.KHEAD, c.THETA, c.WATCAP, c.ALPHA, c.BETA, c.AHAV, c.BHAV, c.THETAR, c.THETAS,
                      c.numcells);
  EXPECT_NEAR(c.KHEAD[1][1], 1.2e6 / (1.2e6 + std::pow(40.0, 4.7)), 1e-15);
  // At |h| = alpha: C = (ts - tr) (beta / alpha) / 4.
  EXPECT_NEAR(c.WATCAP[1][1], 0.4 * (2.5 / 40.0) / 4.0, 1e-14);
  const double d = 1e-5;
  const double watcap3 = c.WATCAP[1][3];
  EXPECT_NEAR(watcap3, (c.theta_of(-7.0 + d, 2) - c.theta_of(-7.0 - d, 2)) / (2 * d), 1e-8);
  // Zero head: saturated, Kr 1, C 0.
  EXPECT_EQ(c.KHEAD[1][2], 1.0);
  EXPECT_EQ(c.WATCAP[1][2], 0.0);
  EXPECT_EQ(c.THETA[1][2], 0.45);
}

TEST(SoilWaterRelations, EmptyColumnStillCopiesNodeOne) {
  column c = loam();
  c.numcells[1] = 0;
  c.KHEAD[1][1] = 0.25;
  c.WATCAP[1][1] = 0.5;
  brooks_corey_relations(1, c.PHEAD, c.KHEAD, c.THETA, c.WATCAP, c.thehac, c.BChc, c.LAM, c.BP, c.THETAR, c.THETAS,
                         c.numcells);
  EXPECT_EQ(c.KHEAD[1][0], 0.25);
  EXPECT_EQ(c.WATCAP[1][0], 0.5);
  c.KHEAD[1][1] = 0.75;
  havercamp_relations(1, c.PHEAD, c.KHEAD, c.THETA, c.WATCAP, c.ALPHA, c.BETA, c.AHAV, c.BHAV, c.THETAR, c.THETAS,
                      c.numcells);
  EXPECT_EQ(c.KHEAD[1][0], 0.75);
}
