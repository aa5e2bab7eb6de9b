// Culvert hydraulics: the flow through a round, oval or box barrel for the
// stages at its two ends, with the barrel geometry, the critical depth and
// the root finder the inlet-control form needs.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>

struct struct_elem;

// Barrel kinds of culvert_section, culvert_area and crit_calc.
enum culvert_kind : int { culvert_circle = 1, culvert_oval = 2, culvert_box = 3 };

// The barrel kind of a culvert element (round, oval or rect), 0 for others.
int culvert_kind_of(const struct_elem& e);

// The value zbrent and culv_flow give when no flow could be found.
inline constexpr double culvert_failed_flow = -9999.99;

// Result of culv_flow. Q and type carry the direction: negative when the
// downstream stage is the higher. failed: the flow could not be computed
// (its message printed, code 4000 reported) and Q is culvert_failed_flow,
// which is never a flow.
struct culvert_flow {
  double Q = 0.0;      // m3/s
  int type = 0;        // flow-type code, 0 for no flow
  double depth = 0.0;  // m
  double area = 0.0;   // m2
  bool failed = false;
};

// Flow through culvert element e (number elem_no in messages) for the
// upstream stage a and the downstream stage b (m). Uses the element's
// computed inlet coefficient culvert_coeff.
culvert_flow culv_flow(const struct_elem& e, int elem_no, double a, double b);

// The elevation of the barrel's outlet invert: the downstream invert, or,
// when that is absent (below 1e-4), the upstream invert lowered by the
// length times the slope.
double culvert_outlet_invert(const struct_elem& e);

// Area, wetted perimeter and top width of a barrel at depth y.
struct culvert_geometry {
  double area = 0.0;
  double perimeter = 0.0;
  double top_width = 0.0;
};
// D the diameter or rise, B the width (box and oval), kind a culvert_kind.
// The oval's wetted perimeter is its area over the fitted hydraulic radius
// (oval_section_fit); where the fit gives no positive area or radius (the
// lowest hundredths of the rise) the oval holds no flowing water: area and
// perimeter 0.
culvert_geometry culvert_section(double D, double y, double B, int kind);

// The fitted polynomials of the oval (closed) section of rise D and width B
// at depth y, the depth ratio taken at most 1: flow area, hydraulic radius
// (the second polynomial times D; 0.3196 D when full) and top width, as
// fitted, unclamped (the area and radius are negative at the first
// hundredths of the rise).
struct oval_fit {
  double area = 0.0;
  double radius = 0.0;
  double top_width = 0.0;
};
oval_fit oval_section_fit(double D, double y, double B);
// Area of flow at depth y: circle and box; 0 for other kinds.
double culvert_area(int kind, double D, double B, double y);

// Critical depth of a circle of diameter D for the flow Q (m3/s) by Newton's
// method, starting 1 mm below the centre and kept 1 mm inside the section,
// to 1e-8 m in at most max_iterations steps; converged is false (and depth
// the last iterate) when the steps never came that close.
struct critical_depth_result {
  double depth = 0.0;
  bool converged = false;
};
critical_depth_result circle_critical_newton(double D, double Q, int max_iterations);

// Critical depth for the flow Q (m3/s). A circle that does not converge in
// 1000 iterations leaves code 122 standing (fatal); an oval barrel has no
// critical depth here and leaves code 123 (fatal), returning 0.
double crit_calc(int kind, double D, double B, double Q);

// What the inlet-control form of a round culvert needs: the barrel, the
// coefficient and the head on the inlet.
struct culvert_inlet {
  double D = 0.0;  // diameter, m
  double B = 0.0;
  double C = 0.0;  // discharge coefficient
  double H = 0.0;  // head over the inlet invert, m
};
// Q - A(y_c) C sqrt(19.62 (H - y_c)), y_c the critical depth for Q.
double culvert_residual(const culvert_inlet& inlet, double Q);

// Brent's root finder: a root of f between x1 and x2 (whose values must
// have opposite signs) to the tolerance tol, in at most 100 iterations,
// counted in iterations. A failure prints its lines and gives
// culvert_failed_flow; so does a function value that is not a number.
template <class F>
double zbrent(F&& f, double x1, double x2, double tol, int& iterations) {
  constexpr int max_iterations = 100;
  constexpr double eps = 3.0e-8;  // relative machine precision of the test
  iterations = 0;
  double a = x1, b = x2, c = x2, d = 0.0, e = 0.0;
  double fa = f(a), fb = f(b);
  const bool same_sign = (fa > 0.0 && fb > 0.0) || (fa < 0.0 && fb < 0.0);
  if (same_sign || std::isnan(fa) || std::isnan(fb)) {
    std::fputs("Problem in ZBRENT root finder\n", stdout);
    std::fputs("Root must be bracketed\n", stdout);
    return culvert_failed_flow;
  }
  double fc = fb;
  for (int iter = 1; iter <= max_iterations; ++iter) {
    iterations = iter;
    if ((fb > 0.0 && fc > 0.0) || (fb < 0.0 && fc < 0.0)) {
      c = a;
      fc = fa;
      e = d = b - a;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double tol1 = 2.0 * eps * std::fabs(b) + 0.5 * tol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) return b;
    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      // Inverse quadratic interpolation (or the secant when a == c).
      const double s = fb / fa;
      double p = 0.0, q = 0.0;
      if (a == c) {
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        const double qa = fa / fc, r = fb / fc;
        p = s * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
        q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      const double min1 = 3.0 * xm * q - std::fabs(tol1 * q);
      const double min2 = std::fabs(e * q);
      if (2.0 * p < std::min(min1, min2)) {
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      d = xm;
      e = d;
    }
    a = b;
    fa = fb;
    b += std::fabs(d) > tol1 ? d : std::copysign(tol1, xm);
    fb = f(b);
    if (std::isnan(fb)) return culvert_failed_flow;
  }
  std::fputs("Maximum number of iterations exceeded in ZBRENT\n", stdout);
  return culvert_failed_flow;
}
