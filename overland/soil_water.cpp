/*
 * Converts between pressure head and moisture at soil nodes and derives relative conductivity (1
 * at saturation) and the slope of moisture against head. Two soil curves are covered: Brooks-Corey
 * with a parabolic branch near saturation, and Havercamp. The two relations functions fill nodes 1
 * to numcells of one column, while the two conversion functions handle a single node and choose
 * the curve by option, 1 being Brooks-Corey. Results go into the caller's arrays, and the slopes
 * must stay the derivatives of the curves in soil_theta_from_head.
 */
#include "overland/soil_water.h"

#include <cmath>

namespace {

// Effective saturation, bounded above by 1 so that a node a little over its
// saturated moisture (rounding in the callers) never takes the root or the
// fractional power of a negative number.
double effective_saturation(double theta, double theta_r, double theta_s) {
  // There is no lower bound: moisture below residual gives a negative value, so callers test for
  // se > 0 before taking a power. THETAS must exceed THETAR.
  const double se = (theta - theta_r) / (theta_s - theta_r);
  return se > 1.0 ? 1.0 : se;
}

// Threshold saturation of the Brooks-Corey parabolic branch.
double threshold_saturation(double theta_t, double theta_r, double theta_s) {
  return (theta_t - theta_r) / (theta_s - theta_r);
}

}  // namespace

// Reads both PHEAD and THETA, so THETA must already match the heads: the parabolic branch takes
// its conductivity from moisture, not from head. BP has to be negative, like the heads, to keep h
// / hb positive.
void brooks_corey_relations(int cell, const column_array& PHEAD, column_array& KHEAD, const column_array& THETA,
                            column_array& WATCAP, const column_array& thehac, const column_array& BChc,
                            const column_array& LAM, const column_array& BP, const column_array& THETAR,
                            const column_array& THETAS, const std::vector<int>& numcells) {
  const int n = numcells[static_cast<std::size_t>(cell)];
  for (int j = 1; j <= n; ++j) {
    const double h = PHEAD[cell][j];
    const double lam = LAM[cell][j];
    const double hb = BP[cell][j];
    const double ts = THETAS[cell][j];
    const double tr = THETAR[cell][j];
    if (h <= BChc[cell][j]) {
      // Equals se^(3 + 2/lam) with se = (hb/h)^lam. For hb = -20, lam = 0.5 and h = -40 the
      // exponent is -3.5, giving about 0.088.
      KHEAD[cell][j] = std::pow(h / hb, lam * (-3.0 - 2.0 / lam));
      WATCAP[cell][j] = -(ts - tr) * (lam / hb) * std::pow(h / hb, -(lam + 1.0));
    } else if (h <= 0.0) {
      const double se = effective_saturation(THETA[cell][j], tr, ts);
      const double set = threshold_saturation(thehac[cell][j], tr, ts);
      // Head at which the power law reaches the threshold saturation; the parabola meets it there.
      const double h_star = hb * std::pow(set, -1.0 / lam);
      KHEAD[cell][j] = se > 0.0 ? std::pow(se, 3.0 + 2.0 / lam) : 0.0;
      WATCAP[cell][j] = -2.0 * h * (ts - tr) * (1.0 - set) / (h_star * h_star);
    } else {
      KHEAD[cell][j] = 1.0;
      WATCAP[cell][j] = 0.0;
    }
  }
  // Node 0 lies outside the loop and mirrors node 1, so the column needs at least one node.
  KHEAD[cell][0] = KHEAD[cell][1];
  WATCAP[cell][0] = WATCAP[cell][1];
}

// Unlike the Brooks-Corey version, this works from head alone and writes THETA, but only at
// saturated nodes; elsewhere THETA keeps its old value.
void havercamp_relations(int cell, const column_array& PHEAD, column_array& KHEAD, column_array& THETA,
                         column_array& WATCAP, const column_array& ALPHA, const column_array& BETA,
                         const column_array& AHAV, const column_array& BHAV, const column_array& THETAR,
                         const column_array& THETAS, const std::vector<int>& numcells) {
  const int n = numcells[static_cast<std::size_t>(cell)];
  for (int j = 1; j <= n; ++j) {
    const double h = PHEAD[cell][j];
    if (h >= 0.0) {
      KHEAD[cell][j] = 1.0;
      WATCAP[cell][j] = 0.0;
      THETA[cell][j] = THETAS[cell][j];
    } else {
      const double ah = std::fabs(h);
      const double a = AHAV[cell][j];
      KHEAD[cell][j] = a / (a + std::pow(ah, BHAV[cell][j]));
      const double alpha = ALPHA[cell][j];
      const double beta = BETA[cell][j];
      const double x = ah / alpha;
      const double denom = 1.0 + std::pow(x, beta);
      WATCAP[cell][j] =
          (THETAS[cell][j] - THETAR[cell][j]) * (beta / alpha) * std::pow(x, beta - 1.0) / (denom * denom);
    }
  }
  KHEAD[cell][0] = KHEAD[cell][1];
  WATCAP[cell][0] = WATCAP[cell][1];
}

void soil_head_from_theta(column_array& PHEAD, const column_array& THETA, const column_array& THETAS,
                          const column_array& THETAR, const column_array& thehac, const column_array& ALPHA,
                          const column_array& BETA, const column_array& LAM, const column_array& BP, int cell,
                          int node, int option) {
  const double theta = THETA[cell][node];
  const double ts = THETAS[cell][node];
  const double tr = THETAR[cell][node];
  const double se = effective_saturation(theta, tr, ts);
  if (!(se > 0.0)) return;  // at or below residual: the head stays
  if (option == 1) {
    const double lam = LAM[cell][node];
    const double hb = BP[cell][node];
    const double theta_t = thehac[cell][node];
    if (theta > theta_t) {
      const double set = threshold_saturation(theta_t, tr, ts);
      const double h_star = hb * std::pow(set, -1.0 / lam);
      // Inverts the parabola: with set = 0.8 and se = 0.95, sqrt(0.05 / 0.2) = 0.5, half of
      // h_star. Full saturation gives head 0. The threshold must lie below THETAS, or the divisor
      // is zero.
      PHEAD[cell][node] = h_star * std::sqrt(1.0 - se) / std::sqrt(1.0 - set);
    } else {
      PHEAD[cell][node] = hb / std::pow(se, 1.0 / lam);
    }
  } else {
    // With alpha = 100, beta = 2 and se = 0.2 this gives -100 * sqrt(4) = -200.
    PHEAD[cell][node] = -ALPHA[cell][node] * std::pow(1.0 / se - 1.0, 1.0 / BETA[cell][node]);
  }
}

// Inverse of soil_head_from_theta for heads below zero; all heads from zero up map to THETAS. The
// moisture is delivered in THETA, and the return value is always 0.
double soil_theta_from_head(const column_array& PHEAD, column_array& THETA, const column_array& THETAS,
                            const column_array& THETAR, const column_array& thehac, const column_array& ALPHA,
                            const column_array& BETA, const column_array& LAM, const column_array& BP,
                            const column_array& BChc, int cell, int node, int option) {
  const double h = PHEAD[cell][node];
  const double ts = THETAS[cell][node];
  const double tr = THETAR[cell][node];
  if (h >= 0.0) {
    THETA[cell][node] = ts;
  } else if (option == 1) {
    const double lam = LAM[cell][node];
    const double hb = BP[cell][node];
    if (h <= BChc[cell][node]) {
      THETA[cell][node] = tr + (ts - tr) * std::pow(hb / h, lam);
    } else {
      const double set = threshold_saturation(thehac[cell][node], tr, ts);
      const double h_star = hb * std::pow(set, -1.0 / lam);
      const double r = h / h_star;
      THETA[cell][node] = tr + (ts - tr) * (1.0 - (1.0 - set) * r * r);
    }
  } else {
    THETA[cell][node] = tr + (ts - tr) / (1.0 + std::pow(std::fabs(h) / ALPHA[cell][node], BETA[cell][node]));
  }
  return 0.0;
}
