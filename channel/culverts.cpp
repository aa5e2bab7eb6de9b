#include "channel/culverts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "channel/structures.h"
#include "core/errors.h"
#include "core/text_format.h"

namespace {

constexpr double gravity = 9.81;  // m/s2
constexpr double two_g = 19.62;

// The culvert formulas below are kept exactly as users have calibrated
// their discharge coefficients against them; their constants are not to be
// "corrected" to the textbook forms.
//
// Velocity head term of the full-barrel form, 1 / (2 g).
constexpr double velocity_head = 0.0509683995922528;
// Loss constant of the submerged-outlet form M = 1 + 29 C^2 n^2 G / R^(4/3).
constexpr double submerged_loss = 29.0;
// Barrels this long or shorter take no friction in the submerged form, m.
constexpr double short_barrel = 15.0;
// Full-barrel areas and the area given back with the non-critical results
// use these values of pi.
constexpr double pi_full = 3.1415926;
constexpr double pi_long_barrel = 3.14159;
constexpr double pi_returned = 3.14;
// Full oval barrel: area 0.788 B D, hydraulic radius 0.299 D.
constexpr double oval_full_area = 0.788;
constexpr double oval_full_radius = 0.299;
// Slope above which the barrel is steep (inlet control measured from the
// inlet invert).
constexpr double steep_slope = 0.01;
// Long barrel: longer than this many diameters.
constexpr double long_barrel_diameters = 40.0;
// Headwater ratio HW / D at and above which the inlet is submerged.
constexpr double submerged_inlet_ratio = 1.5;
// Search bracket and tolerance of the inlet-control flow, m3/s.
constexpr double least_flow = 1e-4;
constexpr double flow_tolerance = 1e-4;

// Friction term of the full-barrel form: n^2 G^2 / R^(4/3), with the square
// of the barrel length.
double friction_term(double n, double G, double R) { return n * n * G * G / std::pow(R, 4.0 / 3.0); }

// Full-barrel form Q = A sqrt(head / (K_f(R) + 1 / 2g)); no flow through a
// section that holds no water.
double barrel_flow(double A, double R, double head, double n, double G) {
  if (A <= 0.0 || R <= 0.0) return 0.0;
  return A * std::sqrt(head / (friction_term(n, G, R) + velocity_head));
}

}  // namespace

critical_depth_result circle_critical_newton(double D, double Q, int max_iterations) {
  // Newton iteration on the offset h of the water surface from the centre.
  const double r = D / 2.0;
  const double target = Q / std::sqrt(gravity);
  double h = 0.001;
  for (int it = 1; it <= max_iterations; ++it) {
    const double s = std::sqrt(r * r - h * h);  // half the top width
    const double T = 2.0 * s;
    const double A = r * r * std::acos(h / r) - h * s;
    const double f = std::sqrt(A / T) * A - target;
    const double df = -1.5 * std::sqrt(A * T) + std::pow(A / T, 1.5) * h / s;
    double next = h - f / df;
    if (next <= -r)
      next = 0.001 - r;
    else if (next >= r)
      next = r - 0.001;
    if (std::fabs(next - h) <= 1e-8) return {r - next, true};
    h = next;
  }
  return {r - h, false};
}

namespace {

double circle_critical_depth(double D, double Q) {
  const critical_depth_result res = circle_critical_newton(D, Q, 1000);
  if (!res.converged) set_fatal_error(122);
  return res.depth;
}

}  // namespace

int culvert_kind_of(const struct_elem& e) {
  switch (e.type) {
    case struct_round_culvert: return culvert_circle;
    case struct_oval_culvert: return culvert_oval;
    case struct_rect_culvert: return culvert_box;
    default: return 0;
  }
}

double culvert_outlet_invert(const struct_elem& e) {
  return e.down_invert < 1e-4 ? e.up_invert - e.length * e.slope : e.down_invert;
}

oval_fit oval_section_fit(double D, double y, double B) {
  const double q = std::min(y / D, 1.0);
  const double q2 = q * q, q3 = q2 * q, q4 = q3 * q;
  return {(0.450552317 * q2 + 0.850625935 * q - 0.0265118802 - 0.48046422 * q3) * D * B,
          (1.1666329 * q - 0.0382820242 - 1.32389992 * q2 + 1.04200851 * q3 - 0.526837711 * q4) * D,
          (3.13077957 * q + 0.656758295 - 9.66782176 * q2 + 11.9256017 * q3 - 5.88560436 * q4) * B};
}

culvert_geometry culvert_section(double D, double y, double B, int kind) {
  culvert_geometry g;
  if (kind == culvert_circle) {
    if (y < 0.0) return g;
    if (y >= D) return {pi_full * D * D / 4.0, pi_full * D, 0.0};
    const double r = D / 2.0;
    const double angle = std::acos((r - y) / r);
    return {r * r * angle - (r - y) * r * std::sin(angle), angle * D, D * std::sin(angle)};
  }
  if (kind == culvert_box) {
    if (y < 0.0) return {0.0, B, 0.0};
    if (y >= D) return {D * B, 2.0 * D + 2.0 * B, 0.0};
    return {y * B, 2.0 * y + B, B};
  }
  if (kind == culvert_oval) {
    if (y <= 0.0) return g;
    const oval_fit fit = oval_section_fit(D, y, B);
    g.top_width = fit.top_width;
    // Below the fits' first few hundredths of the rise the area or the
    // radius comes out at or below zero: no flowing water there.
    if (fit.area <= 0.0 || fit.radius <= 0.0) return g;
    g.area = fit.area;
    g.perimeter = fit.area / fit.radius;
  }
  return g;
}

double culvert_area(int kind, double D, double B, double y) {
  if (kind == culvert_circle) return culvert_section(D, y, B, kind).area;
  if (kind == culvert_box) return y < 0.0 ? 0.0 : B * y;
  return 0.0;
}

double crit_calc(int kind, double D, double B, double Q) {
  if (kind == culvert_circle) return circle_critical_depth(D, Q);
  if (kind == culvert_box) return std::pow((Q / B) * (Q / B) / gravity, 0.3333333333333);
  set_fatal_error(123);
  return 0.0;
}

double culvert_residual(const culvert_inlet& inlet, double Q) {
  const double yc = crit_calc(culvert_circle, inlet.D, inlet.B, Q);
  return Q - culvert_area(culvert_circle, inlet.D, inlet.B, yc) * inlet.C * std::sqrt(two_g * (inlet.H - yc));
}

culvert_flow culv_flow(const struct_elem& e, int elem_no, double a, double b) {
  culvert_flow out;
  const double G = e.length;
  if (G < 1e-4) {
    raise_own_message(
        std::string("Problem in culv_flow (ex_flow_route.c).  The culvert barrel length\n") +
        format_text("in culvert number %d is 0.0.  This is not possible. Program terminated.\n", elem_no));
    out.Q = culvert_failed_flow;
    out.failed = true;
    return out;
  }
  const int kind = culvert_kind_of(e);
  const double n = e.rough_coeff;
  const double Cd = a > b ? e.forward_coeff : e.reverse_coeff;
  const double Cc = e.culvert_coeff;
  const double B = e.width;
  const double D = kind == culvert_circle ? e.width : e.height;
  out.depth = D;
  out.area = pi_returned * D * D / 2.0;

  // Orient the barrel so that a is the higher stage.
  const double outlet = culvert_outlet_invert(e);
  int sign = 1;
  double wi = e.up_invert, wo = outlet;
  if (a <= b) {
    sign = -1;
    std::swap(wi, wo);
    std::swap(a, b);
  }
  if (wi > a || a < wo) return out;  // no flow, type 0

  const double S0 = (e.down_invert < 1e-4 ? e.slope : (e.up_invert - e.down_invert) / G) * sign;
  double HW = a - wi;
  const double Ho = a - wo;
  const double TW = b - wo;
  const double dH = a - b;
  const double F = (S0 > steep_slope ? HW : Ho) / D;
  const double R_full = D / 4.0;

  double Q = 0.0;
  int type = 0;
  if (G > long_barrel_diameters * D && S0 < steep_slope) {
    // Long barrel on a mild slope: friction controls.
    if (F < submerged_inlet_ratio) {
      if (D > TW && b > wo) {
        const culvert_geometry s = culvert_section(D, (0.7 * HW + TW) / 2.0, B, kind);
        Q = barrel_flow(s.area, s.perimeter > 0.0 ? s.area / s.perimeter : 0.0, dH, n, G);
        type = 3;
      } else if (b <= wo + 1e-6) {
        const culvert_geometry s = culvert_section(D, HW / 2.0, B, kind);
        Q = barrel_flow(s.area, s.perimeter > 0.0 ? s.area / s.perimeter : 0.0, dH, n, G);
        type = 2;
      }
    } else {
      const double A = pi_long_barrel * D * D / 4.0;
      if (b > wo + D / 2.0) {
        Q = barrel_flow(A, R_full, dH, n, G);
        type = 4;
      } else {
        Q = barrel_flow(A, R_full, a - (wo + D / 2.0), n, G);
        type = 6;
      }
    }
  } else if (F < submerged_inlet_ratio && b < wo + 0.7 * HW) {
    // Free outlet: inlet control.
    type = 1;
    if (S0 <= steep_slope) {
      type = 2;
      HW = Ho;
    }
    if (HW < 0.01) {
      type = 0;
    } else if (kind == culvert_circle) {
      double C = Cd;
      if (Cc >= 0.01) C = (1.0 - F / submerged_inlet_ratio) * Cd + (F / submerged_inlet_ratio) * Cc;
      const double Qmax = culvert_area(kind, D, B, std::min(D, HW)) * C * std::sqrt(two_g) *
                          std::sqrt(D > HW ? HW / 3.0 : 0.4 * HW);
      const culvert_inlet inlet{D, B, C, HW};
      int iterations = 0;
      // A head whose inlet cannot pass even the least flow of the search
      // (a culvert just wetting up) carries no flow: that flow lies below
      // the search's resolution rather than being a failed search.
      if (Qmax <= least_flow || culvert_residual(inlet, least_flow) >= 0.0) {
        out.Q = 0.0;
        out.type = 0;
        return out;
      }
      Q = zbrent([&inlet](double q) { return culvert_residual(inlet, q); }, least_flow, Qmax, flow_tolerance,
                 iterations);
      if (Q == culvert_failed_flow) {
        raise_own_message(std::string("Problem in zbrent (ex_flow_route.c). Hydraulic short culvert routine \n") +
                          format_text("The flow cannot be determine in culvert number %d\n", elem_no));
        out.Q = culvert_failed_flow;
        out.type = type * sign;
        out.failed = true;
        return out;
      }
      out.depth = crit_calc(kind, D, B, Q);
      out.area = culvert_area(kind, D, B, crit_calc(kind, D, B, Qmax));
    } else if (kind == culvert_box) {
      const double yc = 2.0 * HW / 3.0;
      Q = std::sqrt(HW - yc) * yc * B * Cc * std::sqrt(two_g);
      out.depth = yc;
      out.area = yc * B;
    }
  } else if (F < submerged_inlet_ratio && b < wo + D) {
    // Outlet partly full.
    Q = std::sqrt(dH * two_g) * culvert_section(D, TW, B, kind).area * Cd;
    type = 3;
  } else {
    double A = pi_full * D * D / 4.0, R = D / 4.0;
    if (kind == culvert_oval) {
      A = oval_full_area * B * D;
      R = oval_full_radius * D;
    } else if (kind == culvert_box) {
      A = B * D;
      R = B * D / (2.0 * B + 2.0 * D);
    }
    if (F >= 1.0 && TW >= D) {
      // Submerged outlet.
      const double M =
          G > short_barrel ? 1.0 + submerged_loss * Cd * Cd * n * n * G / std::pow(R, 4.0 / 3.0) : 1.0;
      Q = std::sqrt(2.0 * gravity * dH / M) * A * Cd;
      type = 4;
    } else if (F >= submerged_inlet_ratio && b < wo + D) {
      // Submerged inlet: the smaller of the inlet orifice and the outlet.
      const double Q1 = std::sqrt(HW) * A * Cd * std::sqrt(two_g);
      const double Q2 = A * Cd * std::sqrt((a - (wo + D)) * two_g);
      Q = Q1 < Q2 ? Q1 : Q2;
      type = Q1 < Q2 ? 5 : 6;
    }
  }
  out.Q = Q == 0.0 ? 0.0 : Q * sign;
  out.type = type * sign;
  return out;
}
