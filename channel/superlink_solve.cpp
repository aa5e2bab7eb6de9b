#include "channel/superlink_solve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

#include "channel/pipe_geometry.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double g = 9.81;
constexpr double min_node_depth = 1e-4;
constexpr double first_substep = 100000.0;  // s, when no element limits the sub-step
constexpr double singular_pivot = 1e-20;

// Grate inlets, in the US units of their weir and orifice laws.
constexpr double feet_per_metre = 3.28;
constexpr double weir_coefficient = 3.0;        // ft^0.5/s
constexpr double grate_sides = 3.0;             // sides of a grate open to weir flow
constexpr double orifice_coefficient = 0.67;
constexpr double quarter_pi = 0.785;
constexpr double square_feet_per_square_metre = 10.764;
constexpr double two_g_feet = 64.4;             // ft/s2
constexpr double cubic_metres_per_cubic_foot = 0.02832;
constexpr double weir_head_limit = 0.4;         // ft: weir flow up to this head
constexpr double orifice_head_limit = 1.0;      // ft: orifice flow from this head

constexpr double full_pi = 3.14159;             // full-pipe area and perimeter of a circle
constexpr double full_top_width = 0.01;         // of the diameter, a full pipe's slot

std::size_t at(int k) { return static_cast<std::size_t>(k); }

// Geometry of element k of superlink s at the mean depth y: the section's
// own below the diameter; above it the full section with a narrow slot.
pipe_section element_section(const model& m, int k, int s, double y) {
  const double d = m.diameter[k][s];
  const double w = m.width[k][s];
  const int type = m.sec_type[k][s];
  if (y < d) return pipe_section_geom(d, y, w, type);
  pipe_section full;
  if (type == 1) {
    full.area = full_pi * d * d / 4.0;
    full.perimeter = full_pi * d;
  } else {
    full = pipe_section_geom(d, d, w, type);
  }
  full.top_width = full_top_width * d;
  return full;
}

// The surface's exchange with one inlet of inlet type `type` (1..10) over dt
// seconds: grate or full capture inflow, or with HIGH_HEAD_RELEASE the
// surcharge above the ground back onto the cell. The cell's depth changes;
// returns the rate into the network (negative: out of it), m3/s.
double inlet_exchange(model& m, int type, int cell, double head, double ground, double area, double side, double dia,
                      double dt) {
  if (cell < 1 || static_cast<std::size_t>(cell) >= m.ov_depth.size()) return 0.0;
  const double cell_area = m.grid_size * m.grid_size * open_share(m, cell);  // the area the depth stands on
  double& depth = m.ov_depth[at(cell)];
  double rate = 0.0;
  if (type >= 1 && type <= 9) {
    if (m.high_head_release_on && head > ground) {
      rate = -(head - ground) * area / dt * type;
      depth += -rate * dt / cell_area;
      if (std::fabs(rate) > 1e-8) m.drain_flow_on = 1;
    } else if (depth > 1e-8) {
      rate = grate_inlet_rate(depth, side, dia, type, cell_area, dt);
      depth -= rate * dt / cell_area;
    }
  } else if (type == 10 && depth > 1e-16) {
    rate = depth * cell_area / dt;
    depth = 0.0;
  }
  if (static_cast<std::size_t>(cell) < m.cell_sewer_volume.size()) m.cell_sewer_volume[at(cell)] += rate * dt;
  return rate;
}

// Sizes a model array to at least rows x cols (keeping it when it is big
// enough); false after the allocation failure was raised.
bool ensure_block(block_2d<double>& a, int rows, int cols, const char* name) {
  if (!a.empty() && a.rows() >= rows && a.cols() >= cols) return true;
  return guarded_allocation(name, [&] { a.reset(rows, cols); });
}

bool ensure_vector(std::vector<double>& v, int n, const char* name) {
  if (v.size() >= at(n) + 1) return true;
  return guarded_allocation(name, [&] { v.assign(at(n) + 1, 0.0); });
}

// The network's tables must cover every superlink, node and junction the
// solution reaches; a reader that left them short stops the run.
bool network_fits(const model& m, int& rows) {
  const int L = m.num_superlinks;
  const int N = m.num_superjunctions;
  rows = 0;
  auto covers = [&](const auto& a, int r) { return !a.empty() && a.rows() >= r && a.cols() >= L; };
  if (at(L) >= m.superlink_cnodes.size() || at(L) >= m.us_sjunc.size() || at(L) >= m.ds_sjunc.size()) return false;
  if (at(N) >= m.sjunc_bottom_elev.size() || at(N) >= m.sjunc_ground_elev.size() || at(N) >= m.sjunc_area.size() ||
      at(N) >= m.bound.size() || at(N) >= m.sjunc_grate_sidelength.size() || at(N) >= m.sjunc_grate_dia.size() ||
      at(N) >= m.superlink_junc_gnum.size() || m.inlet_type.empty() || m.inlet_type.cols() < std::max(N, L))
    return false;
  for (int s = 1; s <= L; ++s) {
    const int n = m.superlink_cnodes[at(s)];
    const int us = m.us_sjunc[at(s)];
    const int ds = m.ds_sjunc[at(s)];
    if (n < 1 || us < 1 || us > N || ds < 1 || ds > N) return false;
    rows = std::max(rows, n + 1);
  }
  return covers(m.slink_node_Zinv, rows) && covers(m.node_ground_elev, rows) && covers(m.node_area, rows) &&
         covers(m.grate_sidelength_node, rows) && covers(m.grate_dia_node, rows) &&
         covers(m.superlink_node_gnum, rows) && covers(m.inlet_type, rows) && covers(m.sec_type, rows - 1) &&
         covers(m.diameter, rows - 1) && covers(m.width, rows - 1) && covers(m.dxc, rows - 1) &&
         covers(m.pipe_roughness, rows - 1) && covers(m.pipe_slope, rows - 1);
}

// Flow area of element k of superlink s at depth y: above the crown the
// full section plus the narrow slot that carries a surcharged head.
double element_area(const model& m, int k, int s, double y) {
  const double d = m.diameter[k][s];
  const double area = element_section(m, k, s, y).area;
  return y > d ? area + full_top_width * d * (y - d) : area;
}

// Water held by the control volume of interior node k of superlink s at
// depth h: the node's plan area and the halves of its two elements, each at
// the node's depth. These are the volumes whose continuity the solution
// keeps; the end halves of a superlink stand at its superjunctions' heads
// and belong to the superjunctions.
double node_volume(const model& m, int k, int s, double h) {
  return m.node_area[k][s] * h + 0.5 * m.dxc[k - 1][s] * element_area(m, k - 1, s, h) +
         0.5 * m.dxc[k][s] * element_area(m, k, s, h);
}

// The depth at which interior node k of superlink s holds `volume`, at
// least `floor` (node_volume rises with the depth): bisection to a
// relative 1e-13 of the bracket, bounded.
double depth_holding(const model& m, int k, int s, double volume, double floor, double guess) {
  double lo = floor;
  double hi = std::max({guess, floor, std::max(m.diameter[k - 1][s], m.diameter[k][s])});
  for (int i = 0; i < 200 && node_volume(m, k, s, hi) < volume; ++i) hi = 2.0 * hi + 1.0;
  for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (node_volume(m, k, s, mid) < volume ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}


// First call of a run: the flows file, the work arrays and the starting
// state. Returns 0, -1 or -9 like superlink_step.
int first_call(model& m) {
  superlink_work& w = m.superlink_ws;
  int rows = 0;
  if (!network_fits(m, rows)) {
    raise_own_message("The superlink network tables do not cover its superlinks, nodes and superjunctions.\n");
    return -1;
  }
  if (!file_open(w.flows_file, "superlink_flows.out", "w")) {
    raise_own_message("Can't open file superlink_flows.out'\n");
    return -9;
  }
  std::fputs("Call# VtoSL VtoWADRO   QtoSL    QtoWADRO \n", w.flows_file.file);
  std::fflush(w.flows_file.file);

  const int L = m.num_superlinks;
  const int N = m.num_superjunctions;
  block_2d<double>* per_link[] = {&w.ldepth, &w.A, &w.hyd_R, &w.top_width, &w.n_veloc, &w.l_veloc, &w.a, &w.b, &w.c,
                                  &w.P,      &w.D, &w.E,         &w.U,       &w.V,       &w.W, &w.X, &w.Y,
                                  &w.Z};
  for (block_2d<double>* a : per_link)
    if (!guarded_allocation("superlink work array", [&] { a->reset(L, rows); })) return -1;
  std::vector<double>* per_superlink[] = {&w.kappa_u,  &w.lambda_u, &w.mu_u,     &w.kappa_d, &w.lambda_d,
                                          &w.mu_d,     &w.alpha_uu, &w.alpha_ud, &w.chi_u,   &w.alpha_du,
                                          &w.alpha_dd, &w.chi_d,    &w.qu_reduction, &w.qd_draw_reduction,
                                          &w.us_shortfall, &w.ds_shortfall};
  for (std::vector<double>* v : per_superlink)
    if (!guarded_allocation("superlink work vector", [&] { v->assign(at(L) + 1, 0.0); })) return -1;
  if (!guarded_allocation("superlink work vector", [&] {
        w.node_held.assign(at(rows) + 1, 0.0);
        w.node_done.assign(at(rows) + 1, 0);
      }))
    return -1;
  if (!guarded_allocation("matrix", [&] { w.F.reset(N, N); })) return -1;
  if (!guarded_allocation("vector", [&] {
        w.rhs.assign(at(N) + 1, 0.0);
        w.vv.assign(at(N) + 1, 0.0);
        w.raised_outflow.assign(at(N) + 1, 0.0);
        w.indx.assign(at(N) + 1, 0);
      }))
    return -1;
  if (!ensure_block(m.slink_node_depth, rows, L, "slink_node_depth") ||
      !ensure_block(m.slink_elem_Q, rows, L, "slink_elem_Q") || !ensure_block(m.Q_node, rows, L, "Q_node") ||
      !ensure_vector(m.sjunc_head, N, "sjunc_head") || !ensure_vector(m.sjunc_inflow, N, "sjunc_inflow") ||
      !ensure_vector(m.sjunc_spill_vol, N, "sjunc_spill_vol") ||
      !ensure_vector(m.sjunc_return_vol, N, "sjunc_return_vol") ||
      !ensure_vector(m.cell_sewer_volume, m.num_cells, "cell_sewer_volume"))
    return -1;
  w.row_length = rows;

  for (int j = 1; j <= N; ++j) m.sjunc_head[at(j)] = m.sjunc_bottom_elev[at(j)];
  for (int s = 1; s <= L; ++s) {
    const int n = m.superlink_cnodes[at(s)];
    for (int k = 1; k <= n + 1; ++k) {
      m.slink_node_depth[k][s] = min_node_depth;
      m.slink_elem_Q[k][s] = 0.0;
    }
  }
  w.tau = first_substep;
  return 0;
}

// The stable sub-step of the present state: the smallest element length
// over its wave celerity plus its upstream node's speed, above 1e-8 s.
double stable_substep(const model& m) {
  const superlink_work& w = m.superlink_ws;
  double tau = 0.0;
  bool found = false;
  for (int s = 1; s <= m.num_superlinks; ++s) {
    const int n = m.superlink_cnodes[at(s)];
    for (int k = 1; k <= n; ++k) {
      const double t = m.dxc[k][s] / (std::sqrt(g * w.ldepth[s][k]) + std::fabs(w.n_veloc[s][k]));
      if (t > 1e-8 && std::isfinite(t) && (!found || t < tau)) {
        tau = t;
        found = true;
      }
    }
  }
  return found ? tau : first_substep;
}

// Geometry, momentum and continuity coefficients and the two recurrences of
// superlink s for a sub-step of tau seconds. Touches only row s of the work
// arrays and column s of the node depths.
void superlink_recurrences(model& m, int s, double tau) {
  superlink_work& w = m.superlink_ws;
  const int n = m.superlink_cnodes[at(s)];
  double* ld = w.ldepth[s];
  double* A = w.A[s];
  double* R = w.hyd_R[s];
  double* tw = w.top_width[s];
  double* nv = w.n_veloc[s];
  double* lv = w.l_veloc[s];
  double* a = w.a[s];
  double* b = w.b[s];
  double* c = w.c[s];
  double* P = w.P[s];
  double* D = w.D[s];
  double* E = w.E[s];
  double* U = w.U[s];
  double* V = w.V[s];
  double* W = w.W[s];
  double* X = w.X[s];
  double* Y = w.Y[s];
  double* Z = w.Z[s];

  for (int k = 1; k <= n + 1; ++k)
    if (m.slink_node_depth[k][s] < min_node_depth) m.slink_node_depth[k][s] = min_node_depth;
  for (int k = 1; k <= n; ++k) {
    ld[k] = 0.5 * (m.slink_node_depth[k][s] + m.slink_node_depth[k + 1][s]);
    const pipe_section sec = element_section(m, k, s, ld[k]);
    tw[k] = sec.top_width;
    A[k] = sec.area;
    lv[k] = A[k] > 0.0 ? m.slink_elem_Q[k][s] / A[k] : 0.0;
    R[k] = sec.perimeter > 0.0 ? A[k] / sec.perimeter : 0.0;
  }
  nv[1] = lv[1];
  nv[n + 1] = lv[n];
  for (int k = 2; k <= n; ++k) {
    const double dx0 = m.dxc[k - 1][s];
    const double dx1 = m.dxc[k][s];
    nv[k] = dx0 + dx1 > 0.0 ? (lv[k - 1] * dx0 + lv[k] * dx1) / (dx0 + dx1) : 0.0;
  }

  // The contraction coefficient of every element is 1: the local loss term
  // is A |Q| / A^2.
  for (int k = 1; k <= n; ++k) {
    const double dx = m.dxc[k][s];
    const double q = m.slink_elem_Q[k][s];
    const double rough = m.pipe_roughness[k][s];
    a[k] = nv[k] > 0.0 ? -nv[k] : 0.0;
    c[k] = nv[k + 1] < 0.0 ? nv[k + 1] : 0.0;
    const double loss = A[k] > 0.0 ? A[k] * std::fabs(q) / (A[k] * A[k]) : 0.0;
    const double friction =
        (R[k] > 0.0 && A[k] > 0.0) ? g * rough * rough * std::fabs(q) * dx / (std::pow(R[k], 4.0 / 3.0) * A[k]) : 0.0;
    b[k] = loss + friction + dx / tau - a[k] - c[k];
    P[k] = g * A[k] * m.pipe_slope[k][s] * dx + dx * q / tau;
  }
  for (int k = 1; k <= n + 1; ++k) {
    const double up = k > 1 ? tw[k - 1] * m.dxc[k - 1][s] / 2.0 : 0.0;
    const double down = k <= n ? tw[k] * m.dxc[k][s] / 2.0 : 0.0;
    E[k] = (up + down + m.node_area[k][s]) / tau;
    D[k] = E[k] * m.slink_node_depth[k][s] + m.Q_node[k][s];
  }

  // Forward: Q_k = U_k h_(k+1) + V_k + W_k h_1.
  const double T1 = a[1] + b[1] + c[1];
  U[1] = (E[2] * c[1] - g * A[1]) / T1;
  V[1] = (P[1] - D[2] * c[1]) / T1;
  W[1] = g * A[1] / T1;
  for (int k = 2; k <= n; ++k) {
    const double G = (g * A[k] - E[k] * a[k]) / (U[k - 1] - E[k]);
    const double T = a[k] + b[k] + c[k] - G;
    U[k] = (E[k + 1] * c[k] - g * A[k]) / T;
    V[k] = (D[k] * a[k] + P[k] - D[k + 1] * c[k] - G * (D[k] + V[k - 1])) / T;
    W[k] = -G * W[k - 1] / T;
  }
  // Backward: Q_k = X_k h_k + Y_k + Z_k h_(n+1).
  const double On = a[n] + b[n] + c[n];
  X[n] = (g * A[n] - E[n] * a[n]) / On;
  Y[n] = (D[n] * a[n] + P[n]) / On;
  Z[n] = -g * A[n] / On;
  for (int k = n - 1; k >= 1; --k) {
    const double H = (g * A[k] - E[k + 1] * c[k]) / (E[k + 1] + X[k + 1]);
    const double O = a[k] + b[k] + c[k] + H;
    X[k] = (g * A[k] - E[k] * a[k]) / O;
    Y[k] = (D[k] * a[k] + P[k] - D[k + 1] * c[k] - (D[k + 1] - Y[k + 1]) * H) / O;
    Z[k] = H * Z[k + 1] / O;
  }
}

// End conditions of superlink s from the end flows of the last sub-step,
// and its end flows as linear functions of its two heads. -1 after a failed
// critical or normal depth (reported).
int superlink_ends(model& m, int s) {
  superlink_work& w = m.superlink_ws;
  const int n = m.superlink_cnodes[at(s)];
  const double Hu = m.sjunc_head[at(m.us_sjunc[at(s)])];
  const double Hd = m.sjunc_head[at(m.ds_sjunc[at(s)])];
  const double Qu = m.slink_elem_Q[1][s];
  const double Qd = m.slink_elem_Q[n][s];
  const double z1 = m.slink_node_Zinv[1][s];
  const double zn = m.slink_node_Zinv[n + 1][s];

  // Critical and normal depth of element k for the flow q.
  auto control_depth = [&](int k, double q, double head_depth, bool& controls, double& y) {
    controls = false;
    double yc = 0.0;
    const int type = m.sec_type[k][s];
    const double d = m.diameter[k][s];
    const double wd = m.width[k][s];
    if (superlink_crit_calc(type, d, wd, std::fabs(q), yc) != 0) return -1;
    if (!(yc > head_depth)) return 0;
    double yn = 0.0;
    if (superlink_norm_calc(type, d, wd, m.pipe_roughness[k][s], std::fabs(q), std::fabs(m.pipe_slope[k][s]), yn) != 0)
      return -1;
    controls = true;
    y = std::min(yc, yn);
    return 0;
  };

  double ku = 0.0, lu = 1.0, mu = -z1;
  if (Qu < 0.0) {
    bool controls = false;
    double y = 0.0;
    if (control_depth(1, Qu, Hu - z1, controls, y) != 0) return -1;
    if (controls) {
      ku = std::fabs(Qu) < 1e-11 ? 0.0 : y / Qu;
      lu = 0.0;
      mu = 0.0;
    }
  }
  double kd = 0.0, ldn = 1.0, md = -zn;
  bool critical_end = false;
  if (Qd > 0.0) {
    double y = 0.0;
    if (control_depth(n, Qd, Hd - zn, critical_end, y) != 0) return -1;
    if (critical_end) {
      kd = std::fabs(Qd) < 1e-11 ? 0.0 : y / Qd;
      ldn = 0.0;
      md = 0.0;
    }
  }
  if (!critical_end) {
    const double area = element_section(m, n, s, m.slink_node_depth[n + 1][s]).area;
    const double denom = 2.0 * g * area * area;  // contraction coefficient 1
    kd = std::fabs(denom) < 1e-9 ? 0.0 : std::fabs(Qd) / denom;
  }
  w.kappa_u[at(s)] = ku;
  w.lambda_u[at(s)] = lu;
  w.mu_u[at(s)] = mu;
  w.kappa_d[at(s)] = kd;
  w.lambda_d[at(s)] = ldn;
  w.mu_d[at(s)] = md;

  const double X1 = w.X[s][1], Y1 = w.Y[s][1], Z1 = w.Z[s][1];
  const double Un = w.U[s][n], Vn = w.V[s][n], Wn = w.W[s][n];
  const double delta = (1.0 - kd * Un) * (1.0 - ku * X1) - ku * Wn * kd * Z1;
  const double up = mu * X1 + Y1 + md * Z1;
  const double down = mu * Wn + Vn + md * Un;
  w.alpha_uu[at(s)] = lu * ((1.0 - kd * Un) * X1 + kd * Z1 * Wn) / delta;
  w.alpha_ud[at(s)] = ldn * Z1 / delta;
  w.chi_u[at(s)] = (up * (1.0 - kd * Un) + down * kd * Z1) / delta;
  w.alpha_du[at(s)] = lu * Wn / delta;
  w.alpha_dd[at(s)] = ldn * ((1.0 - ku * X1) * Un + ku * Wn * Z1) / delta;
  w.chi_d[at(s)] = (down * (1.0 - ku * X1) + up * ku * Wn) / delta;
  return 0;
}

// The junction matrix and its right-hand side for a sub-step of tau
// seconds, assembled superlink by superlink in their order.
void assemble_junctions(model& m, double tau) {
  superlink_work& w = m.superlink_ws;
  const int N = m.num_superjunctions;
  std::fill(w.F.data(), w.F.data() + w.F.size(), 0.0);
  for (int j = 1; j <= N; ++j) {
    if (m.bound[at(j)] == 1) {
      w.F[j][j] = 1.0;
      w.rhs[at(j)] = m.sjunc_head[at(j)];
      continue;
    }
    w.F[j][j] = m.sjunc_area[at(j)] / tau;
    w.rhs[at(j)] = m.sjunc_area[at(j)] / tau * m.sjunc_head[at(j)];
    if (m.inlet_type[0][j] < 888) w.rhs[at(j)] += m.sjunc_inflow[at(j)];
  }
  for (int s = 1; s <= m.num_superlinks; ++s) {
    const int us = m.us_sjunc[at(s)];
    const int ds = m.ds_sjunc[at(s)];
    if (m.bound[at(ds)] != 1) {  // the superlink ends at ds
      w.F[ds][ds] -= w.alpha_dd[at(s)];
      w.F[ds][us] -= w.alpha_du[at(s)];
      w.rhs[at(ds)] += w.chi_d[at(s)];
    }
    if (us != ds && m.bound[at(us)] != 1) {  // it starts at us
      w.F[us][us] += w.alpha_uu[at(s)];
      w.F[us][ds] += w.alpha_ud[at(s)];
      w.rhs[at(us)] -= w.chi_u[at(s)];
    }
  }
}

// The start flow Q_u of superlink s from the solved heads of the sub-step.
double start_flow(const superlink_work& w, int us, int ds, int s) {
  return w.alpha_uu[at(s)] * w.rhs[at(us)] + w.alpha_ud[at(s)] * w.rhs[at(ds)] + w.chi_u[at(s)];
}

// The end flow Q_d of superlink s from the solved heads of the sub-step.
double end_flow(const superlink_work& w, int us, int ds, int s) {
  return w.alpha_du[at(s)] * w.rhs[at(us)] + w.alpha_dd[at(s)] * w.rhs[at(ds)] + w.chi_d[at(s)];
}

// A superjunction whose solved head is more than 1 mm below its bottom is
// raised to it, which adds A_j (bottom - h) of water. That water is taken
// from the flows that drained the junction, the start flows Q_u > 0 of the
// superlinks leaving it and the end flows Q_d < 0 of the superlinks drawing
// from it, in proportion to them and never more than they carry; each cut is
// left in qu_reduction or qd_draw_reduction for the superlink's update. What
// those flows cannot give stays owed: the head is raised only by what they
// gave (a junction with no such flow keeps its head). Serial in junction and
// superlink order.
void raise_drained_junctions(model& m, double tau) {
  superlink_work& w = m.superlink_ws;
  const int N = m.num_superjunctions;
  auto raised = [&](int j) {
    return m.bound[at(j)] != 1 && w.rhs[at(j)] < m.sjunc_bottom_elev[at(j)] - 0.001 && m.sjunc_area[at(j)] > 0.0;
  };
  for (int j = 1; j <= N; ++j) {
    if (m.bound[at(j)] == 1) w.rhs[at(j)] = m.sjunc_head[at(j)];
    m.sjunc_head[at(j)] = w.rhs[at(j)];
    w.raised_outflow[at(j)] = 0.0;
  }
  for (int s = 1; s <= m.num_superlinks; ++s) {
    const int us = m.us_sjunc[at(s)];
    const int ds = m.ds_sjunc[at(s)];
    const double qu = start_flow(w, us, ds, s);
    const double qd = end_flow(w, us, ds, s);
    if (us != ds && raised(us) && qu > 0.0) w.raised_outflow[at(us)] += qu;
    if (raised(ds) && qd < 0.0) w.raised_outflow[at(ds)] -= qd;
  }
  for (int j = 1; j <= N; ++j) {
    if (!raised(j)) continue;
    const double added = m.sjunc_area[at(j)] * (m.sjunc_bottom_elev[at(j)] - w.rhs[at(j)]) / tau;
    const double given = std::min(added, w.raised_outflow[at(j)]);
    m.sjunc_head[at(j)] = w.rhs[at(j)] + given * tau / m.sjunc_area[at(j)];
  }
  // The share of its draining flows a raised junction takes back.
  auto share = [&](int j) {
    const double out = w.raised_outflow[at(j)];
    if (!raised(j) || !(out > 0.0)) return 0.0;
    const double added = m.sjunc_area[at(j)] * (m.sjunc_bottom_elev[at(j)] - w.rhs[at(j)]) / tau;
    return std::min(added / out, 1.0);
  };
  for (int s = 1; s <= m.num_superlinks; ++s) {
    const int us = m.us_sjunc[at(s)];
    const int ds = m.ds_sjunc[at(s)];
    const double qu = start_flow(w, us, ds, s);
    const double qd = end_flow(w, us, ds, s);
    w.qu_reduction[at(s)] = us != ds && qu > 0.0 ? qu * share(us) : 0.0;
    w.qd_draw_reduction[at(s)] = qd < 0.0 ? -qd * share(ds) : 0.0;
  }
}

// The channel node (type 999) or cell (type 888) outfall junction j
// delivers to.
long outfall_target(const model& m, int j) {
  if (m.inlet_type[0][j] == 999)
    return at(j) < m.superlink_chan_con_node.size() ? m.superlink_chan_con_node[at(j)] : 0;
  return m.superlink_junc_gnum[at(j)];
}

// An outfall whose solved flow runs back into the pipe: reported; the
// outfall gives nothing.
void report_backward_outfall(const model& m, int j) {
  const char* where = m.inlet_type[0][j] == 999 ? "channel node" : "overland cell";
  print_console(format_text("Flow from supernode %ld to %s %ld is negative \n", static_cast<long>(j), where,
                            outfall_target(m, j)) +
                "Check your superlink network \n \n");
}

// Settles the flows out of interior node k of superlink s and its depth:
// the node holds what it held plus tau (Q_(k-1) - Q_k + Q_node,k), and gives
// no more than it holds above the depth floor plus what it receives. Flows
// leaving it (Q_k > 0 downstream, Q_(k-1) < 0 upstream) that would draw it
// below the floor are scaled down together; the flows into it are those its
// neighbours settled before it.
void settle_node(model& m, int k, int s, double tau) {
  superlink_work& w = m.superlink_ws;
  double& up = m.slink_elem_Q[k - 1][s];
  double& down = m.slink_elem_Q[k][s];
  const double held = w.node_held[at(k)];
  const double qn = m.Q_node[k][s];
  const double least = node_volume(m, k, s, min_node_depth);
  const double in = std::max(up, 0.0) + std::max(-down, 0.0);
  const double out = std::max(down, 0.0) + std::max(-up, 0.0);
  const double can_give = held - least + tau * (in + qn);
  if (tau * out > can_give) {
    const double f = can_give > 0.0 ? can_give / (tau * out) : 0.0;
    if (down > 0.0) down *= f;
    if (up < 0.0) up *= f;
  }
  const double volume = held + tau * (up - down + qn);
  double& depth = m.slink_node_depth[k][s];
  if (volume > least)
    depth = depth_holding(m, k, s, volume, min_node_depth, depth);
  else if (volume >= least - 1e-12 * std::max(least, held))
    depth = min_node_depth;  // it gave all it could (the scaling's round-off aside)
  else  // an inlet handed its cell more than the node held: shown, not hidden
    depth = volume > 0.0 ? depth_holding(m, k, s, volume, 0.0, min_node_depth) : 0.0;
}

// Flows and depths of superlink s from the solved heads (sub-step tau).
//
// The flows are those of the linear solution, less what a superjunction
// raised to its bottom could not give (qu_reduction, qd_draw_reduction).
// Each interior node's water then follows its continuity exactly: the node
// holds what it held plus tau (Q_(k-1) - Q_k + Q_node,k), and its depth is
// the depth that holds that volume (the linear solution's depth differs
// from it by the curvature of the section over the sub-step). A node gives
// only what it holds above the depth floor and receives: the flows leaving
// it are cut to that (settle_node). The nodes are settled in the order the
// water moves, each after the neighbours that feed it, so a cut reaches the
// nodes downstream of it in the flow's direction as water they do not get,
// never as water drawn from elsewhere. What the end elements then carry less
// than the junction solve counted on is left in us_shortfall and
// ds_shortfall for the superjunctions' heads. An outfall (type 888 or 999)
// gives the pipe nothing back: a last element that would draw water out of
// it carries none.
void superlink_update(model& m, int s, double tau) {
  superlink_work& w = m.superlink_ws;
  const int n = m.superlink_cnodes[at(s)];
  const int us = m.us_sjunc[at(s)];
  const int ds = m.ds_sjunc[at(s)];
  const double Hu = w.rhs[at(us)];
  const double Hd = w.rhs[at(ds)];
  const double Qu = start_flow(w, us, ds, s);
  const double Qd = end_flow(w, us, ds, s);
  const double h1 = w.lambda_u[at(s)] * Hu + w.kappa_u[at(s)] * Qu + w.mu_u[at(s)];
  const double hn = w.lambda_d[at(s)] * Hd + w.kappa_d[at(s)] * Qd + w.mu_d[at(s)];
  // The water each interior node held when the sub-step began.
  for (int k = 2; k <= n; ++k) {
    w.node_held[at(k)] = node_volume(m, k, s, m.slink_node_depth[k][s]);
    w.node_done[at(k)] = 0;
  }
  // An end node stands at its superjunction's head, which may lie up to a
  // few mm below the invert: the node then holds nothing (its water is the
  // junction's), and the next sub-step starts it at the floor anyway.
  m.slink_node_depth[1][s] = std::max(h1, min_node_depth);
  m.slink_node_depth[n + 1][s] = std::max(hn, min_node_depth);
  m.slink_elem_Q[1][s] = Qu;
  m.slink_elem_Q[n][s] = Qd;
  for (int k = n; k >= 2; --k) {
    double h = (m.slink_elem_Q[k][s] - w.Y[s][k] - w.Z[s][k] * hn) / w.X[s][k];
    if (!std::isfinite(h)) h = min_node_depth;
    m.slink_node_depth[k][s] = h;
    if (n > 2) m.slink_elem_Q[k - 1][s] = w.U[s][k - 1] * h + w.V[s][k - 1] + w.W[s][k - 1] * h1;
  }
  // The end elements carry what the superjunctions exchange, not the
  // recurrences' values from the depths, which need not match. One element
  // carries what its upstream junction gives, or what it draws from its
  // downstream one when it runs back.
  const double q1 = Qu - w.qu_reduction[at(s)];
  const double qn = Qd + w.qd_draw_reduction[at(s)];
  m.slink_elem_Q[1][s] = q1;
  if (n >= 2 || qn < 0.0) m.slink_elem_Q[n][s] = qn;
  const int outfall = m.inlet_type[0][ds];
  if ((outfall == 888 || outfall == 999) && m.slink_elem_Q[n][s] < 0.0) {
    report_backward_outfall(m, ds);
    m.slink_elem_Q[n][s] = 0.0;
  }

  // Settle the nodes in the order the water moves: a node after the nodes
  // whose flows feed it. On a chain of elements that order exists (water
  // cannot flow round in a circle), and every sweep settles at least one
  // node, so n - 1 sweeps are enough.
  auto waits = [&](int k) {
    const bool from_above = k > 2 && m.slink_elem_Q[k - 1][s] > 0.0 && !w.node_done[at(k - 1)];
    const bool from_below = k < n && m.slink_elem_Q[k][s] < 0.0 && !w.node_done[at(k + 1)];
    return from_above || from_below;
  };
  int left = n - 1;
  for (int sweep = 0; sweep < n && left > 0; ++sweep) {
    for (int k = 2; k <= n; ++k)
      if (!w.node_done[at(k)] && !waits(k)) {
        settle_node(m, k, s, tau);
        w.node_done[at(k)] = 1;
        --left;
      }
    for (int k = n; k >= 2; --k)
      if (!w.node_done[at(k)] && !waits(k)) {
        settle_node(m, k, s, tau);
        w.node_done[at(k)] = 1;
        --left;
      }
  }
  // What the junctions exchange less (or more) than their solution
  // counted on.
  w.us_shortfall[at(s)] = m.slink_elem_Q[1][s] - q1;
  w.ds_shortfall[at(s)] = qn - m.slink_elem_Q[n][s];
}

// The superjunctions that received less (or more) from their superlinks
// than the junction solve counted on hold that much less (or more): each
// head falls by tau shortfall / area. A boundary junction (fixed head,
// outfall) just receives the flow. Serial in superlink order.
void settle_junction_heads(model& m, double tau) {
  superlink_work& w = m.superlink_ws;
  auto lower = [&](int j, double shortfall) {
    if (shortfall == 0.0 || m.bound[at(j)] == 1 || !(m.sjunc_area[at(j)] > 0.0)) return;
    m.sjunc_head[at(j)] -= tau * shortfall / m.sjunc_area[at(j)];
  };
  for (int s = 1; s <= m.num_superlinks; ++s) {
    lower(m.us_sjunc[at(s)], w.us_shortfall[at(s)]);
    lower(m.ds_sjunc[at(s)], w.ds_shortfall[at(s)]);
  }
}

// Outfalls of the sub-step: each superlink ending at a type-999 or type-888
// superjunction delivers tau Q_d to its channel node or its cell. -1 after a
// flow that is not a number (reported).
int deliver_outfalls(model& m, double tau, superlink_volumes& v) {
  const double cell_area = m.grid_size * m.grid_size;
  for (int s = 1; s <= m.num_superlinks; ++s) {
    const int j = m.ds_sjunc[at(s)];
    const int type = m.inlet_type[0][j];
    if (type != 999 && type != 888) continue;
    const double Qd = m.slink_elem_Q[m.superlink_cnodes[at(s)]][s];
    const double vol = tau * Qd;
    const bool to_channel = type == 999;
    const long target = outfall_target(m, j);
    const char* where = to_channel ? "channel node" : "overland cell";
    if (std::isnan(Qd)) {
      raise_own_message(format_text("Flow from supernode %ld to %s %ld is NaN \n", static_cast<long>(j), where, target) +
                        "Check your superlink network \n \n");
      return -1;
    }
    if (!(Qd > 0.0)) continue;  // a backward flow was reported and held back with the pipe's update
    if (to_channel) {
      const int link = at(j) < m.superlink_chan_con_link.size() ? m.superlink_chan_con_link[at(j)] : 0;
      const int node = static_cast<int>(target);
      if (link >= 1 && node >= 1 && link <= m.sewer_chan_inflow.cols() && node <= m.sewer_chan_inflow.rows())
        m.sewer_chan_inflow[node][link] += vol;
      m.sjunc_spill_vol[at(j)] += vol;
      v.to_channel += vol;
      if (Qd > 1e-8) m.sewer_flow_present = 1;
    } else {
      const int cell = static_cast<int>(target);
      if (cell >= 1 && at(cell) < m.ov_depth.size()) m.ov_depth[at(cell)] += vol / (cell_area * open_share(m, cell));
      if (cell >= 1 && at(cell) < m.cell_sewer_volume.size()) m.cell_sewer_volume[at(cell)] -= vol;
      m.sjunc_return_vol[at(j)] += vol;
      v.to_cells += vol;
      if (std::fabs(Qd) > 1e-8) m.drain_flow_on = 1;
    }
    m.sjunc_inflow[at(j)] -= vol;
  }
  return 0;
}

// The first quantity of superlink s that is not a finite number, named for
// the user ("" when all are): its junctions' heads (with `heads`), its node
// depths and element flows, and the coefficients of its end flows.
std::string nonfinite_quantity(const model& m, int s, bool heads) {
  const superlink_work& w = m.superlink_ws;
  const int n = m.superlink_cnodes[at(s)];
  for (const int j : {m.us_sjunc[at(s)], m.ds_sjunc[at(s)]})
    if (heads && !std::isfinite(m.sjunc_head[at(j)])) return format_text("the head of its superjunction %d", j);
  for (int k = 1; k <= n + 1; ++k)
    if (!std::isfinite(m.slink_node_depth[k][s])) return format_text("the water depth at its node %d", k);
  for (int k = 1; k <= n; ++k)
    if (!std::isfinite(m.slink_elem_Q[k][s])) return format_text("the flow in its element %d", k);
  const std::pair<const char*, const std::vector<double>*> coefficients[] = {
      {"alpha_uu", &w.alpha_uu}, {"alpha_ud", &w.alpha_ud}, {"chi_u", &w.chi_u},
      {"alpha_du", &w.alpha_du}, {"alpha_dd", &w.alpha_dd}, {"chi_d", &w.chi_d}};
  for (const auto& [name, values] : coefficients)
    if (!std::isfinite((*values)[at(s)]))
      return format_text("the coefficient %s of its end flows on the junction heads", name);
  return "";
}

// Stops the step at the first superlink holding a value that is not a
// number, naming the superlink, the quantity and the time: -1 then, else 0.
// Before the junction solve the heads are left to it: a head that is not a
// number reaches the outfalls' own report first.
int report_nonfinite(const model& m, bool heads) {
  for (int s = 1; s <= m.num_superlinks; ++s) {
    const std::string what = nonfinite_quantity(m, s, heads);
    if (what.empty()) continue;
    raise_own_message(format_text("Superlink %d: %s is not a finite number (NaN or infinite) after %.2f minutes of the run.\n", s,
                                  what.c_str(), (m.current_time - m.start_time) * 1440.0) +
                      "The storm-drain solution cannot go on.\n");
    return -1;
  }
  return 0;
}

}  // namespace

// Volume held by superlink s at its present depths: the control volumes of
// its interior nodes above the depth floor, which they start at and never go
// below (the floor's film is no water of the run's).
double superlink_storage(const model& m, int s) {
  const int n = m.superlink_cnodes[at(s)];
  double v = 0.0;
  for (int k = 2; k <= n; ++k)
    v += node_volume(m, k, s, m.slink_node_depth[k][s]) - node_volume(m, k, s, min_node_depth);
  return v;
}

double grate_flow(double h, double side, double dia) {
  const double H = feet_per_metre * h;
  if (!(H > 0.0)) return 0.0;
  const double weir = weir_coefficient * (grate_sides * feet_per_metre * side) * std::pow(H, 1.5);
  const double orifice =
      orifice_coefficient * (quarter_pi * square_feet_per_square_metre * dia * dia) * std::sqrt(two_g_feet * H);
  double q = 0.0;
  if (H <= weir_head_limit)
    q = weir;
  else if (H >= orifice_head_limit)
    q = orifice;
  else
    q = std::min(weir, orifice);
  return cubic_metres_per_cubic_foot * q;
}

double grate_inlet_rate(double h, double side, double dia, int grates, double cell_area, double dt) {
  const double rate = grate_flow(h, side, dia) * grates;
  const double cell_water = h * cell_area;
  return rate * dt > cell_water ? cell_water / dt : rate;
}

int ludcmp_kfo(block_2d<double>& a, int n, std::vector<int>& indx, std::vector<double>& vv, double& d) {
  d = 1.0;
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    bool finite = true;
    for (int j = 1; j <= n; ++j) {
      const double v = std::fabs(a[i][j]);
      finite = finite && std::isfinite(v);
      if (v > big) big = v;
    }
    if (!finite) return -i;  // not singular: the caller names what is not a number
    if (big == 0.0) {
      print_console(format_text("problem at superjunc %d \n", i));
      print_console("Numerical Recipes run-time error...\n");
      print_console("Singular matrix in routine ludcmp_kfo.");
      print_console("...now exiting to system...\n");
      return i;
    }
    vv[at(i)] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double dum = vv[at(i)] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      std::swap_ranges(a[imax] + 1, a[imax] + n + 1, a[j] + 1);
      d = -d;
      vv[at(imax)] = vv[at(j)];
    }
    indx[at(j)] = imax;
    if (a[j][j] == 0.0) a[j][j] = singular_pivot;
    if (j != n) {
      const double dum = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= dum;
    }
  }
  return 0;
}

void lubksb(const block_2d<double>& a, int n, const std::vector<int>& indx, std::vector<double>& b) {
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[at(i)];
    double sum = b[at(ip)];
    b[at(ip)] = b[at(i)];
    if (ii != 0) {
      for (int j = ii; j < i; ++j) sum -= a[i][j] * b[at(j)];
    } else if (sum != 0.0) {
      ii = i;
    }
    b[at(i)] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[at(i)];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[at(j)];
    b[at(i)] = sum / a[i][i];
  }
  for (int i = 1; i <= n; ++i)
    if (std::isnan(b[at(i)])) print_console(format_text("head is NaN in lubksb, for superjunc %d \n", i));
}

int superlink_step(model& m, int call, double dt, superlink_volumes& v) {
  v = superlink_volumes{};
  superlink_work& w = m.superlink_ws;
  if (w.row_length == 0) {
    const int r = first_call(m);
    if (r != 0) return r;
  }
  const int L = m.num_superlinks;
  const int N = m.num_superjunctions;
  if (!(dt > 0.0)) return 0;
  double tau = call <= 1 ? first_substep : stable_substep(m);

  // Superjunction inlets.
  for (int j = 1; j <= N; ++j) {
    const int type = m.inlet_type[0][j];
    double rate = 0.0;
    if (type >= 1 && type <= 10)
      rate = inlet_exchange(m, type, m.superlink_junc_gnum[at(j)], m.sjunc_head[at(j)], m.sjunc_ground_elev[at(j)],
                            m.sjunc_area[at(j)], m.sjunc_grate_sidelength[at(j)], m.sjunc_grate_dia[at(j)], dt);
    m.sjunc_inflow[at(j)] = rate;
    if (rate > 0.0) v.inflow += rate * dt;
    if (rate < 0.0) {
      m.sjunc_return_vol[at(j)] -= rate * dt;
      v.to_cells -= rate * dt;
    }
  }
  // Tile drains feed the upstream superjunction of their superlink.
  if (m.tile_flow_present && !m.superlink_tile_flow.empty()) {
    for (int s = 1; s <= L; ++s) {
      const int us = m.us_sjunc[at(s)];
      if (m.high_head_release_on && m.sjunc_head[at(us)] > m.sjunc_ground_elev[at(us)]) continue;
      const int n = std::min(m.superlink_cnodes[at(s)] + 1, m.superlink_tile_flow.rows());
      if (s > m.superlink_tile_flow.cols()) continue;
      for (int k = 1; k <= n; ++k) {
        m.sjunc_inflow[at(us)] += m.superlink_tile_flow[k][s];
        v.inflow += m.superlink_tile_flow[k][s] * dt;
        v.tile += m.superlink_tile_flow[k][s] * dt;
      }
    }
  }
  // Pipe-node inlets.
  for (int s = 1; s <= L; ++s) {
    const int n = m.superlink_cnodes[at(s)];
    m.Q_node[1][s] = 0.0;
    m.Q_node[n + 1][s] = 0.0;
    for (int k = 2; k <= n; ++k) {
      const int type = m.inlet_type[k][s];
      const double head = m.slink_node_Zinv[k][s] + m.slink_node_depth[k][s];
      double rate = 0.0;
      if (type >= 1 && type <= 10)
        rate = inlet_exchange(m, type, m.superlink_node_gnum[k][s], head, m.node_ground_elev[k][s], m.node_area[k][s],
                              m.grate_sidelength_node[k][s], m.grate_dia_node[k][s], dt);
      m.Q_node[k][s] = rate;
      if (rate > 0.0) v.inflow += rate * dt;
      if (rate < 0.0) {
        m.sjunc_return_vol[at(m.ds_sjunc[at(s)])] -= rate * dt;
        v.to_cells -= rate * dt;
      }
    }
  }

  // Sub-steps.
  if (tau > 1e-8 && tau < dt) {
    if (tau < 1.0) tau = std::min(dt, 1.0);
  } else {
    tau = dt;
  }
  const int max_substeps = static_cast<int>(std::ceil(dt / tau)) + 2;
  double left = dt;
  for (int step = 0; step < max_substeps && left > 1e-16; ++step) {
    double t = tau;
    if (left - t < tau / 2.0) t = left;

    // The recurrences and updates stay on the calling thread: their work per
    // superlink is tiny next to the junction solve, and a parallel region
    // per sub-step costs more than it saves (far more on a busy machine).
    for (int s = 1; s <= L; ++s) superlink_recurrences(m, s, t);
    for (int s = 1; s <= L; ++s)
      if (superlink_ends(m, s) != 0) return -1;
    if (report_nonfinite(m, false) != 0) return -1;  // the state the sub-step starts from and its coefficients

    assemble_junctions(m, t);
    double parity = 1.0;
    const int row = ludcmp_kfo(w.F, N, w.indx, w.vv, parity);
    if (row < 0) {  // a junction's own terms (area, head, inflow): the superlinks' were checked
      raise_own_message(format_text("Superjunction %d: its row of the junction matrix is not a finite number (NaN or infinite) after "
                                    "%.2f minutes of the run.\n",
                                    -row, (m.current_time - m.start_time) * 1440.0) +
                        "The storm-drain solution cannot go on.\n");
      return -1;
    }
    if (row != 0) {
      set_fatal_error(134);
      return -1;
    }
    lubksb(w.F, N, w.indx, w.rhs);
    raise_drained_junctions(m, t);
    for (int s = 1; s <= L; ++s) superlink_update(m, s, t);
    settle_junction_heads(m, t);
    if (deliver_outfalls(m, t, v) != 0) return -1;  // an outfall's NaN flow is named as such
    if (report_nonfinite(m, true) != 0) return -1;
    left -= t;
  }

  // The step's books.
  double storage = 0.0;
  for (int s = 1; s <= L; ++s) storage += superlink_storage(m, s);
  // A junction's head may stand up to 1 mm below its bottom: that is water
  // it owes, and it counts.
  for (int j = 1; j <= N; ++j)
    if (m.bound[at(j)] != 1) storage += m.sjunc_area[at(j)] * (m.sjunc_head[at(j)] - m.sjunc_bottom_elev[at(j)]);
  m.drain_storage_volume = storage;
  if (m.superlink_tiles_on && !m.superlink_tile_flow.empty())
    std::fill(m.superlink_tile_flow.data(), m.superlink_tile_flow.data() + m.superlink_tile_flow.size(), 0.0);
  for (int j = 1; j <= N; ++j)
    if (m.inlet_type[0][j] > 10) m.sjunc_inflow[at(j)] /= dt;
  w.tau = tau;

  if (w.flows_file.file != nullptr) {
    const double back = v.to_cells + v.to_channel;
    std::fputs(format_text("%d %16.8lf %16.8lf %16.8lf %16.8lf \n", call, v.inflow, back, v.inflow / dt, back / dt).c_str(),
               w.flows_file.file);
    std::fflush(w.flows_file.file);
  }
  return 0;
}
