// The cross-section kernel: hydraulic properties of trapezoid, break-point
// and compound trapezoid nodes from their flow area (mode 1) or their stage
// (mode 2). Conveyance follows Manning, K = A R^(2/3) / n with R = A / P.
#include <cmath>
#include <cstdio>
#include <string>

#include "channel/channel_state.h"
#include "channel/section_views.h"
#include "core/errors.h"
#include "core/text_format.h"

namespace {

constexpr double tiny_area = 1e-4;     // a negative area or depth above -this is rounding
constexpr double flat_slope = 1e-12;   // side slopes below this are vertical walls

// The constants of the conveyance K = N A^a / P^p and of its derivative
// dK/dy = N (c5 (A/P)^p2 T - c4 (A/P)^a2 s), s = sqrt(1 + z^2) of the banks
// that grow with the stage.
struct manning_constants {
  double a, p;    // exponents of A and P in K
  double a2, p2;  // exponents of A/P in dK/dy
  double c5, c4;  // multipliers in dK/dy
};
constexpr manning_constants exact{5.0 / 3.0, 2.0 / 3.0, 5.0 / 3.0, 2.0 / 3.0, 5.0 / 3.0, 4.0 / 3.0};
// The compound trapezoid keeps its decimal constants.
constexpr manning_constants compound_from_area{1.6666667, 0.6666667, 0.0, 0.0, 0.0, 0.0};
// The sets for below and above bankfull differ only in how c5 and c4 are rounded, so merging them
// would shift dK/dy at around the sixth significant digit.
constexpr manning_constants compound_below{1.666667, 0.666667, 1.666667, 0.666667, 1.66667, 1.33333};
constexpr manning_constants compound_above{1.666667, 0.666667, 1.666667, 0.666667, 5.0 / 3.0, 4.0 / 3.0};

// Conveyance of area A with wetted perimeter P; 0 where nothing is wetted.
inline double conveyance(double inv_n, double A, double P, const manning_constants& c) {
  return P > 0.0 ? inv_n * std::pow(A, c.a) / std::pow(P, c.p) : 0.0;
}

// The product rule on K gives this form: A grows by T per unit of stage and P by 2 s, so the 2/3
// of P doubles to the 4/3 in c4. With b = 10, z = 0 and depth 1, A = 10, P = 12, T = 10 and s = 1,
// and the slope is about 13.77 times inv_n.
inline double conveyance_slope(double inv_n, double A, double P, double T, double s, const manning_constants& c) {
  // Written as a negated comparison so that a NaN perimeter also returns 0 instead of passing on.
  if (!(P > 0.0)) return 0.0;
  const double r = A / P;
  return inv_n * (c.c5 * std::pow(r, c.p2) * T - c.c4 * std::pow(r, c.a2) * s);
}

// Depth of a trapezoid of bottom width b and side slope z holding area A.
inline double trapezoid_depth(double A, double b, double z) {
  // A vertical wall would make the quadratic formula divide by zero, so the section is taken as a
  // rectangle; b must then be nonzero.
  if (std::fabs(z) < flat_slope) return A / b;
  // Positive root of z d^2 + b d = A. With b = 4, z = 2 and A = 6, the root is sqrt(64) = 8 and
  // the depth (8 - 4) / 4 = 1, which gives back (4 + 2) * 1 = 6.
  return (std::sqrt(4.0 * z * A + b * b) - b) / (2.0 * z);
}

// Prints the two lines of a stop and reports code 4000.
bool stop(const char* where, const std::string& what) {
  raise_own_message(where + what);
  return false;
}
bool stop_node_link(const char* where, const char* what, int node, int link) {
  return stop(where, format_text(what, node, link));
}
// Takes the link before the node, the reverse of stop_node_link, and widens both because its
// message texts use %ld.
bool stop_link_node(const char* where, const char* what, int link, int node) {
  return stop(where, format_text(what, static_cast<long>(link), static_cast<long>(node)));
}

// Returns true for a bad number, after reporting it, so a caller must leave before it indexes the
// tables with t. Valid numbers run from 1 to count.
bool table_missing(int t, int count) {
  if (t >= 1 && t <= count) return false;
  std::fputs("Error in section: Request for table beyond max. table number.\n", stderr);
  std::fflush(stderr);
  raise_4000();
  return true;
}

// One link's nodes: everything a kind of section needs.
struct link_nodes {
  int link = 0;
  int nodes = 0;
  int col = 0;  // column of the trapezoid geometry
  double inv_n = 0.0;
};

bool trapezoid_nodes(const section_geometry& g, section_state& s, const link_nodes& k, int mode) {
  const int i = k.link;
  for (int j = 1; j <= k.nodes; ++j) {
    const double b = g.bottom[j][k.col];
    const double z = g.sslope[j][k.col];
    const double wall = std::sqrt(1.0 + z * z);
    if (mode == 1) {
      double A = s.area[j][i];
      // Areas between -1e-4 and 0 are rounding and are reset to zero below, in the state as well:
      // -0.00005 becomes 0, while -0.0002 stops the run.
      if (A <= -tiny_area) {
        return stop_node_link("In ex_section.c - 1\n", "program stopped for negative area, node %d, link %d\n", j, i);
      }
      double d = 0.0;
      if (A < 0.0) {
        A = 0.0;
        s.area[j][i] = 0.0;
      } else if (A > 0.0) {
        d = trapezoid_depth(A, b, z);
        if (d > -tiny_area && d < 0.0) d = 0.0;
      }
      s.depth[j][i] = d;
      s.yp[j][i] = d + g.bel[j][i];
      s.conv[j][i] = d > 0.0 ? conveyance(k.inv_n, A, b + 2.0 * d * wall, exact) : 0.0;
    } else {
      // The stage has no rounding tolerance, unlike the area in mode 1: a stage even slightly
      // under the bed stops the call.
      const double d = s.yp[j][i] - g.bel[j][i];
      if (d < 0.0) {
        return stop_node_link("In ex_section.c - 1\n", "program stopped for negative depth, node %d, link %d\n", j, i);
      }
      const double T = b + 2.0 * z * d;
      const double A = (b + z * d) * d;
      const double P = b + 2.0 * d * wall;
      s.topw[j][i] = T;
      s.area[j][i] = A;
      s.conv[j][i] = conveyance(k.inv_n, A, P, exact);
      s.dconv[j][i] = conveyance_slope(k.inv_n, A, P, T, wall, exact);
    }
  }
  return true;
}

// The flag exceeded is only ever set here, never cleared, so it gathers over the nodes and links
// of one call and the caller must start it at false.
bool breakpoint_nodes(const section_geometry& g, const section_tables& tb, section_state& s, const link_nodes& k,
                      int mode, bool& exceeded) {
  const int i = k.link;
  for (int j = 1; j <= k.nodes; ++j) {
    const int t = g.table_num[j][i];
    if (mode == 1) {
      const double A = s.area[j][i];
      if (A < 0.0) {
        return stop_node_link("In ex_section.c - 4\n", "program stopped for negative area, node %d, link %d\n", j, i);
      }
      if (table_missing(t, tb.count)) return false;
      double d = 0.0;
      double K = 0.0;
      // A dry node keeps zero depth and conveyance without reading a table row, though its table
      // number has already been checked.
      if (A != 0.0) {
        const double D = tb.ht_spc[t];
        const int H = tb.numhts[t];
        const auto X = [&](int r) { return tb.area[r][t]; };
        const auto C = [&](int r) { return tb.conv[r][t]; };
        // Below the first row, area and conveyance both grow with depth to the 5/3, so depth
        // follows A to the 0.6. With D = 0.5, X(1) = 2 and A = 1, d is about 0.33 and K is half of
        // C(1). Mode 2 uses the same law for area, so the two modes agree here.
        if (A < X(1)) {
          d = D * std::pow(A / X(1), 0.6);
          K = C(1) / std::pow(D, 5.0 / 3.0) * std::pow(d, 5.0 / 3.0);
        } else if (A > X(H)) {
          // Continues the line through the last two rows, so the table needs at least two rows and
          // different areas in them.
          d = (A - X(H)) * D / (X(H) - X(H - 1)) + H * D;
          K = (d - H * D) * (C(H) - C(H - 1)) / D + C(H);
          exceeded = true;
        } else {
          // The search uses half-open intervals, so an area equal to the top row matches none and
          // keeps this default. With H = 4 and D = 0.5 it then gives d = 0.5 + 3 * 0.5 = 2, the
          // top row's depth.
          int h = H - 1;
          for (int r = 1; r <= H - 1; ++r) {
            if (X(r) <= A && A < X(r + 1)) {
              h = r;
              break;
            }
          }
          d = (A - X(h)) / ((X(h + 1) - X(h)) / D) + h * D;
          K = (C(h + 1) - C(h)) / D * (d - h * D) + C(h);
        }
      }
      s.depth[j][i] = d;
      s.yp[j][i] = d + g.bel[j][i];
      s.conv[j][i] = K;
    } else {
      const double d = s.yp[j][i] - g.bel[j][i];
      if (d < 0.0) {
        return stop_node_link("In ex_section.c - 3\n", "program stopped for negative depth, node %d, link %d\n", j, i);
      }
      if (table_missing(t, tb.count)) return false;
      const double D = tb.ht_spc[t];
      const int H = tb.numhts[t];
      const auto X = [&](int r) { return tb.area[r][t]; };
      const auto W = [&](int r) { return tb.top_width[r][t]; };
      const auto C = [&](int r) { return tb.conv[r][t]; };
      if (d < D) {
        const double f = std::pow(d / D, 5.0 / 3.0);
        s.area[j][i] = X(1) * f;
        s.topw[j][i] = W(1) * f;
        s.conv[j][i] = C(1) * f;
        s.dconv[j][i] = C(1) / std::pow(D, 5.0 / 3.0) * std::pow(d, 2.0 / 3.0);
      } else {
        // A depth exactly at the top row is still in range. Beyond it the position keeps the last
        // interval with a fraction above 1: for D = 0.5 and H = 4, d = 2.5 gives lo = 3 and frac =
        // 2.
        if (d > H * D) exceeded = true;
        const row_position p = row_position_of(d, D, H);
        s.area[j][i] = value_at(X, p);
        s.topw[j][i] = value_at(W, p);
        s.conv[j][i] = value_at(C, p);
        // Slope of the interval that holds d, constant between rows. Row 0 stands for zero
        // conveyance and is not read; lo is 0 here only for a table of one row.
        s.dconv[j][i] = (C(p.lo + 1) - (p.lo > 0 ? C(p.lo) : 0.0)) / D;
      }
    }
  }
  return true;
}

bool compound_nodes(const section_geometry& g, section_state& s, const link_nodes& k, int mode) {
  const int i = k.link;
  for (int j = 1; j <= k.nodes; ++j) {
    const double b = g.bottom[j][k.col];
    const double z = g.sslope[j][k.col];
    const double z2 = g.sslope2[j][k.col];
    const double F = g.bankfull[j][k.col];
    // Area and top width at bankfull split the section in two: water above F is treated as a
    // second trapezoid whose bottom width is TF. With b = 4, z = 1 and F = 2, AF = 12 and TF = 8.
    const double AF = (z * F + b) * F;
    const double TF = 2.0 * z * F + b;
    const double wall = std::sqrt(1.0 + z * z);
    const double wall2 = std::sqrt(1.0 + z2 * z2);
    if (mode == 1) {
      const double A = s.area[j][i];
      if (A < 0.0) {
        return stop_node_link("In ex_section.c - 5\n", "stopped for negative area, node %d, link %d\n", j, i);
      }
      double d = 0.0;
      double P = 0.0;
      if (A <= AF) {
        // Only a negative slope can make the radicand negative. It is tested first because the
        // square root would otherwise yield NaN, which the depth check below would let through.
        if (std::fabs(z) >= flat_slope && 4.0 * z * A + b * b < 0.0) {
          return stop_link_node("in ex_section.c - 1, negative square root at:\n",
                                "link %ld node %ld.  Program stopped.\n", i, j);
        }
        d = trapezoid_depth(A, b, z);
        if (d < 0.0) {
          return stop_link_node("in ex_section - 2, negative depth at:\n", "link %ld node %ld.  Program stopped.\n", i,
                                j);
        }
        P = b + 2.0 * d * wall;
      } else {
        if (std::fabs(z2) >= flat_slope && 4.0 * z2 * (A - AF) + TF * TF < 0.0) {
          return stop_link_node("in ex_section.c - 3, negative square root at:\n",
                                "link %ld node %ld.  Program stopped.\n", i, j);
        }
        // Height above bankfull. Continuing with AF = 12, TF = 8 and z2 = 2, A = 22 leaves 10
        // above bankfull, so e = (12 - 8) / 4 = 1 and d = 3.
        const double e = trapezoid_depth(A - AF, TF, z2);
        if (e < 0.0) return stop("in ex_section - 4, negative yabf at:\n", format_text("link %d node %d\n", i, j));
        d = F + e;
        if (d < 0.0) {
          return stop("in ex_section - 4, negative depth at:\n",
                      format_text("link %d node %d.  Program stopped.\n", i, j));
        }
        P = b + 2.0 * F * wall + 2.0 * e * wall2;
      }
      s.depth[j][i] = d;
      s.yp[j][i] = d + g.bel[j][i];
      // This constant set has zeros in its derivative fields, so it suits conveyance alone;
      // conveyance_slope would return 0 with it.
      s.conv[j][i] = conveyance(k.inv_n, A, P, compound_from_area);
    } else {
      const double d = s.yp[j][i] - g.bel[j][i];
      if (d < 0.0) {
        return stop_node_link("In ex_section.c - 4\n", "program stopped for negative depth, node %d, link %d\n", j, i);
      }
      double T = 0.0;
      double A = 0.0;
      double P = 0.0;
      double bank = 0.0;
      const manning_constants* c = &compound_below;
      if (d <= F) {
        T = b + 2.0 * z * d;
        A = (b + z * d) * d;
        P = b + 2.0 * d * wall;
        bank = wall;
      } else {
        const double e = d - F;
        T = TF + 2.0 * z2 * e;
        // Mean width times height, plus the full lower part. The example returns from stage as T =
        // 12 and A = (8 + 12) * 1 / 2 + 12 = 22, matching mode 1.
        A = (TF + T) * e / 2.0 + AF;
        P = b + 2.0 * F * wall + 2.0 * e * wall2;
        // Above bankfull the lower banks are fully wetted, so only the upper banks still lengthen
        // the perimeter as the stage rises.
        bank = wall2;
        c = &compound_above;
      }
      s.topw[j][i] = T;
      s.area[j][i] = A;
      s.conv[j][i] = conveyance(k.inv_n, A, P, *c);
      s.dconv[j][i] = conveyance_slope(k.inv_n, A, P, T, bank, *c);
    }
  }
  return true;
}

}  // namespace

// Hands each link to one kind of section and ends at the first failure. Nodes handled before it
// keep their new values, so after a stop the state is partly updated.
section_result section_properties(const section_geometry& g, const section_tables& t, section_state& s, int mode) {
  section_result r;
  if (mode != 1 && mode != 2) return r;
  bool exceeded = false;
  for (int i = 1; i <= g.num_links; ++i) {
    const int type = g.ltype[i];
    const link_nodes k{i, g.nx[i], g.ldex[i], g.inv_n[i]};
    bool ok = true;
    // The order of the tests decides for a link with several section bits: compound wins over
    // trapezoid, and trapezoid over break-point.
    if ((type & link_compound) != 0) ok = compound_nodes(g, s, k, mode);
    else if ((type & link_trapezoid) != 0) ok = trapezoid_nodes(g, s, k, mode);
    else if ((type & link_breakpoint) != 0) ok = breakpoint_nodes(g, t, s, k, mode, exceeded);
    if (!ok) {
      r.stopped = true;
      // The stage-driven pass flags a node as it meets it; the area-driven
      // one only once every link is done.
      r.range_exceeded = mode == 2 && exceeded;
      return r;
    }
  }
  r.range_exceeded = exceeded;
  return r;
}
