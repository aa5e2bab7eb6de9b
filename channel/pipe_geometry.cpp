#include "channel/pipe_geometry.h"

#include <cmath>
#include <string>

#include "channel/culverts.h"
#include "core/errors.h"

namespace {

constexpr double gravity = 9.81;  // m/s2

constexpr int circular = 1;
constexpr int fitted = 2;
constexpr int rectangular = 3;

// Iteration limits and step tolerance of the depth routines.
constexpr int crit_circle_iterations = 10000;
constexpr int norm_circle_iterations = 1000;
constexpr int norm_rect_iterations = 250;
constexpr double depth_tolerance = 1e-8;  // m

// Depth ratio y/d at which a circle's Manning conveyance A R^(2/3) is largest;
// above it the conveyance falls again towards the full pipe.
constexpr double circle_peak_ratio = 0.9381812144546918;

// A R^(2/3) of a circle at depth y and its derivative in y.
struct conveyance {
  double value = 0.0, slope = 0.0;
};
conveyance circle_conveyance(double d, double y) {
  const double r = d / 2.0;
  const double theta = std::acos((r - y) / r);
  const double s = std::sin(theta);
  const double A = r * r * theta - (r - y) * r * s;
  const double P = theta * d;
  const double T = d * s;
  const double dP = s > 0.0 ? 2.0 / s : 0.0;
  if (A <= 0.0 || P <= 0.0) return {};
  const double R23 = std::cbrt((A / P) * (A / P));
  return {A * R23, (5.0 / 3.0) * T * R23 - (2.0 / 3.0) * A * R23 / P * dP};
}

// w y (w y / (w + 2 y))^(2/3) of an open rectangle and its derivative.
conveyance rect_conveyance(double w, double y) {
  const double A = w * y;
  const double P = w + 2.0 * y;
  const double R23 = std::cbrt((A / P) * (A / P));
  return {A * R23, (5.0 / 3.0) * w * R23 - (2.0 / 3.0) * A * R23 / P * 2.0};
}

int not_converged(const char* what) {
  raise_own_message(std::string("no convergence in culvert ") + what + " depth routine\n" + "program terminated.\n");
  return -1;
}

int fitted_refused(const char* routine) {
  raise_own_message(std::string("arch culverts not yet supported in subroutine ") + routine + "() \n" +
                    "program terminated\n");
  return -1;
}

}  // namespace

pipe_section pipe_section_geom(double d, double y, double w, int type) {
  if (type == rectangular && y < 0.0) return {w, w, 0.0};
  if (type == circular || type == rectangular) {
    const culvert_geometry g = culvert_section(d, y, w, type == circular ? culvert_circle : culvert_box);
    return {g.top_width, g.perimeter, g.area};
  }
  if (type == fitted) {
    // The oval barrel's fitted polynomials; their second one is the
    // hydraulic radius over d, from which the perimeter follows.
    if (y <= 0.0) return {};
    const oval_fit g = oval_section_fit(d, y, w);
    return {g.top_width, g.radius != 0.0 ? g.area / g.radius : 0.0, g.area};
  }
  return {};
}

double crit_depth_geom(int type, double d, double w, double y) {
  if (type == circular) return culvert_area(culvert_circle, d, w, y);
  if (type == rectangular) return culvert_area(culvert_box, d, w, y);
  return 0.0;
}

int superlink_crit_calc(int type, double d, double w, double q, double& depth) {
  if (type == fitted) {
    depth = 0.0;
    return fitted_refused("superlink_crit_calc");
  }
  if (q <= 0.0 || (type == circular && d <= 0.0) || (type == rectangular && w <= 0.0) ||
      (type != circular && type != rectangular)) {
    depth = 0.0;
    return 0;
  }
  if (type == rectangular) {
    depth = std::cbrt((q / w) * (q / w) / gravity);
    return 0;
  }
  const critical_depth_result res = circle_critical_newton(d, q, crit_circle_iterations);
  depth = res.depth;
  return res.converged ? 0 : not_converged("critical");
}

int superlink_norm_calc(int type, double d, double w, double n, double q, double slope, double& depth) {
  if (type == fitted) {
    depth = 0.0;
    return fitted_refused("superlink_norm_calc");
  }
  if (type != circular && type != rectangular) {
    depth = 0.0;
    return 0;
  }
  if (slope <= 0.0) {  // no uniform flow: the section runs full
    depth = d;
    return 0;
  }
  const double target = q * n / std::sqrt(slope);
  if (target <= 0.0 || d <= 0.0 || (type == rectangular && w <= 0.0)) {
    depth = 0.0;
    return 0;
  }

  if (type == circular) {
    // Newton's method kept inside the bracket [lo, hi] where the conveyance
    // rises, halving the bracket when a step would leave it.
    double hi = circle_peak_ratio * d;
    if (target >= circle_conveyance(d, hi).value) {
      depth = d;
      return 0;
    }
    double lo = 0.0;
    double y = d / 2.0;
    for (int it = 1; it <= norm_circle_iterations; ++it) {
      const conveyance k = circle_conveyance(d, y);
      const double f = k.value - target;
      if (f < 0.0)
        lo = y;
      else
        hi = y;
      double next = k.slope > 0.0 ? y - f / k.slope : lo - 1.0;
      if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
      if (std::fabs(next - y) <= depth_tolerance) {
        depth = std::fmin(next, d);
        return 0;
      }
      y = next;
    }
    depth = std::fmin(y, d);
    return not_converged("normal");
  }

  // Rectangle: Newton's method from half the height, the trial kept above 0.
  double y = d / 2.0;
  for (int it = 1; it <= norm_rect_iterations; ++it) {
    const conveyance k = rect_conveyance(w, y);
    double next = y - (k.value - target) / k.slope;
    if (next <= 0.0) next = y / 2.0;
    if (std::fabs(next - y) <= depth_tolerance) {
      depth = next;
      return 0;
    }
    y = next;
  }
  depth = y;
  raise_own_message(
      "WARNING NO CONVERGENCE IN NORMCALC!!!\n"
      "AFTER 250 ITERATIONS.  PROGRAM WILL\n"
      "FAIL.  CHECK OUTLET SLOPE.  MUST BE\n"
      "POSITIVE AND SUBCRITICAL.\n");
  return -1;
}
