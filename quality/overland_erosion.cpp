#include "quality/overland_erosion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "core/block_loop.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "overland/cell_sums.h"
#include "quality/sed_capacity.h"
#include "run/model.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double sediment_density = 2645.23;  // kg/m3: a detached mass over it is a volume
constexpr double water_weight = 9792.342;     // N/m3

// Entries of ovr_flow_block_frac: the north, east, south and west faces.
constexpr int north_face = 1;
constexpr int east_face = 2;
constexpr int south_face = 3;
constexpr int west_face = 4;

// What one call reads besides the model: sizes, switches and the outlet.
struct erosion_call {
  int n = 0;
  int classes = 0;
  int type = 0;              // transport-capacity formula
  double dt = 0.0;
  double dx = 0.0;
  double vol_factor = 0.0;   // dt dx / 2645.23
  int outlet = 0;            // the outlet cell when it has an outlet face, else 0
  bool outlet_x = false;     // the outlet face is the right face (else the lower one)
  bool area_block = false;   // ovr_block_frac applies
  bool face_block = false;   // ovr_flow_block_frac applies
  bool lakes = false;
  bool contam = false;       // sediment-bound constituents: signed face and outlet volumes
  bool max_flux = false;     // MAX_SED_FLUX
  bool susp_out = false;     // VOL_SED_SUSP
  const double* rain = nullptr;  // mm/h, null without rain arrays
  // The interval's face volumes (m3, the ADE's sweeps summed), null when
  // the routing keeps none: the discharges are then the face flows.
  const double* vol_x = nullptr;
  const double* vol_y = nullptr;
};

// The interval's mean discharge across the right (x) or lower face of cell
// i: the water the routing moved across it, whose discharges leaving a lake
// were scaled to what the lake holds.
double face_discharge(const model& m, const erosion_call& e, bool x, int i) {
  const double* v = x ? e.vol_x : e.vol_y;
  if (v != nullptr) return v[i] / e.dt;
  return (x ? m.ov_flow_x : m.ov_flow_y)[static_cast<std::size_t>(i)];
}

bool channel_cell(const model& m, int k) {
  return covers_cells(m.channel_cells, k) && m.channel_cells[static_cast<std::size_t>(k)] != 0;
}

// The cell's lake (0: none); the grid's outside (0) is in no lake.
int lake_of(const model& m, const erosion_call& e, int cell) {
  return (e.lakes && cell > 0) ? m.lake_mask[static_cast<std::size_t>(cell)] : 0;
}

// Lifts D of the cell's deposited volume P into suspension, class by class
// in proportion to the deposit.
void lift_deposit(model& m, ov_sediment_record& s, int k, int classes, double D, double P) {
  for (int c = 1; c <= classes; ++c) {
    const double t = D * s.vol_sed[k][c][sed_slot::deposited] / P;
    s.vol_sed[k][c][sed_slot::deposited] -= t;
    s.vol_sed[k][c][sed_slot::suspended] += t;
    m.ov_sed_vol_eroded[k][c] += t;
    m.ov_sed_vol_eroded[k][0] += t;
  }
}

// Erodes D of soil by the soil's class fractions and lifts the whole
// deposit with it.
void erode_soil(model& m, ov_sediment_record& s, int k, int classes, double D) {
  for (int c = 1; c <= classes; ++c) {
    const double soil = D * s.sed_fract[k][c][sed_slot::soil];
    const double moved = soil + s.vol_sed[k][c][sed_slot::deposited];
    s.vol_sed[k][c][sed_slot::suspended] += moved;
    s.vol_sed[k][c][sed_slot::deposited] = 0.0;
    s.vol_sed[k][c][sed_slot::soil] -= soil;
    m.ov_sed_vol_eroded[k][c] += moved;
    m.ov_sed_vol_eroded[k][0] += moved;
  }
}

// Slope of the water surface from cell k toward its neighbour t (0: none);
// a cell in a lake stands at its lake's level, and a face between two lake
// cells is level.
double face_slope(const model& m, const erosion_call& e, int k, int t) {
  if (t <= 0) return 0.0;
  const auto surface = [&](int cell, int lake) {
    const std::size_t i = static_cast<std::size_t>(cell);
    return lake > 0 ? m.lake_elev[static_cast<std::size_t>(lake)] : m.ov_depth[i] + m.elev[i];
  };
  const int lk = lake_of(m, e, k);
  const int lt = lake_of(m, e, t);
  if (lk > 0 && lt > 0) return 0.0;
  return (surface(k, lk) - surface(t, lt)) / e.dx;
}

// Rain-splash coefficients a and b of rain rate i (mm/h).
void rain_coefficients(double i, double& a, double& b) {
  if (i < 10.0) {
    a = 2.69e-8;
    b = 1.6896;
  } else if (i < 50.0) {
    a = 3.75e-8;
    b = 1.5545;
  } else if (i < 100.0) {
    a = 6.12e-8;
    b = 1.4242;
  } else {
    a = 1.175e-7;
    b = 1.2821;
  }
}

// A coefficient of the erosion table, or its default where it is not above 1e-16.
double or_default(const std::vector<double>& v, int k, double fallback) {
  const double x = v[static_cast<std::size_t>(k)];
  return x > tiny ? x : fallback;
}

// Pass 1 on cell k: face slopes, splash, the cell's outflow and capacity,
// flow detachment. Writes only cell k's entries.
void detach_cell(model& m, ov_sediment_record& s, const erosion_call& e, int k) {
  const std::size_t i = static_cast<std::size_t>(k);
  double sx = face_slope(m, e, k, m.rightcon[i]);
  double sy = face_slope(m, e, k, m.belowcon[i]);
  if (lake_of(m, e, k) > 0) {
    s.face_slope_x[i] = sx;
    s.face_slope_y[i] = sy;
    s.cell_outflow[i] = 0.0;
    return;
  }
  if (k == e.outlet) (e.outlet_x ? sx : sy) = m.outslope;
  s.face_slope_x[i] = sx;
  s.face_slope_y[i] = sy;
  const double S = std::sqrt(sx * sx + sy * sy);
  const double h = m.ov_depth[i];

  const double rain = e.rain != nullptr ? e.rain[k] : 0.0;
  double a = 0.0;
  double b = 0.0;
  rain_coefficients(rain, a, b);
  splash_detachment(m, k, rain, h, a, b, or_default(s.splash_K, k, 60.0), e.dt);

  // Outflow: the discharges leaving the cell across its four faces.
  const int left = m.leftcon[i];
  const int above = m.abovecon[i];
  const double fxk = face_discharge(m, e, true, k);
  const double fyk = face_discharge(m, e, false, k);
  const double fxl = left > 0 ? face_discharge(m, e, true, left) : 0.0;
  const double fya = above > 0 ? face_discharge(m, e, false, above) : 0.0;
  const double right_out = fxk > tiny ? fxk : 0.0;
  const double down_out = fyk > tiny ? fyk : 0.0;
  const double left_out = (left > 0 && fxl < -tiny) ? fxl : 0.0;
  const double up_out = (above > 0 && fya < -tiny) ? fya : 0.0;
  const double Q = std::sqrt(right_out * right_out + down_out * down_out + left_out * left_out + up_out * up_out);
  s.cell_outflow[i] = Q;
  double q = Q / e.dx;
  double block_factor = 1.0;
  if (e.area_block) {
    const double beta = m.ovr_block_frac[i];
    if (beta < 1.0) q /= 1.0 - beta;
    block_factor = 1.0 - std::sqrt(beta);
  }
  const double C =
      sed_transport_capacity(e.type, s, k, S, h, q, e.dt, e.dx, s.sed_K[i], e.classes, e.vol_factor, block_factor);
  if (q > tiny)
    flow_detachment(m, k, S, h, C, or_default(s.detach_coef, k, 2e-5), or_default(s.detach_exp, k, 1.0),
                    or_default(s.detach_crit, k, 0.0), e.dt);
}

// Pass 2 on one face of cell k toward its neighbour t (0: the outside, at
// the outlet face), carrying discharge Q (positive toward t).
void carry_across(model& m, ov_sediment_record& s, const erosion_call& e, int k, int t, bool x, double Q) {
  const bool forward = Q >= 0.0;
  const int src = forward ? k : t;
  const int rcv = forward ? t : k;
  const int src_lake = lake_of(m, e, src);
  const int rcv_lake = lake_of(m, e, rcv);
  const int classes = e.classes;
  if (src_lake > 0) {
    // Fine sediment of the lake runs out with the water, no more than the
    // lake holds: its suspended volume with what it gained and gave on the
    // land since the channel step took the land's books in.
    if (rcv_lake > 0 || m.event_step_count == 0) return;
    const int fine = m.sed.num_fine_classes;
    for (int j = 1; j <= fine; ++j) {
      const int c = s.sed_class[static_cast<std::size_t>(j)];
      const double held = std::max(m.SS_vol_lake[src_lake][j] + m.sed_vol_overland_to_lake[src_lake][c], 0.0);
      const double v = std::min(std::fabs(m.SS_conc_vol_lake[src_lake][j] * Q * e.dt), held);
      if (!(v > 0.0)) continue;
      s.vol_sed[rcv][c][sed_slot::suspended] += v;
      m.SS_vol_lake_to_overland[src_lake][j] += v;
      m.sed_vol_overland_to_lake[src_lake][c] -= v;
      if (e.max_flux) s.ov_qsmax[src][c] += v / e.dt;
    }
    return;
  }

  double q = std::fabs(Q) / e.dx;
  double block_factor = 1.0;
  if (e.face_block) {
    const int face = x ? (forward ? west_face : east_face) : (forward ? north_face : south_face);
    const double f = m.ovr_flow_block_frac[rcv][face];
    // A closed face (fraction 1) passes the discharge unscaled with a block factor of 0.
    if (f < 1.0) q /= 1.0 - f;
    block_factor = 1.0 - f;
  }
  const std::size_t si = static_cast<std::size_t>(src);
  const double slope = std::fabs(x ? s.face_slope_x[static_cast<std::size_t>(k)] : s.face_slope_y[static_cast<std::size_t>(k)]);
  double C = sed_transport_capacity(e.type, s, src, slope, m.ov_depth[si], q, e.dt, e.dx, s.sed_K[si], classes,
                                    e.vol_factor, block_factor);
  (x ? s.qsx : s.qsy)[si] = C;
  C = std::fabs(C);
  const double U = class_slot_sum(s, src, classes, sed_slot::suspended);
  if (!(C > tiny && U > tiny)) return;
  const double take = std::min(C, U);
  block_2d<double>* signed_volume = e.contam ? (x ? &m.ov_sed_vol_qsx : &m.ov_sed_vol_qsy) : nullptr;
  for (int c = 1; c <= classes; ++c) {
    const double moved = s.vol_sed[src][c][sed_slot::suspended] / U * take;
    s.vol_sed[src][c][sed_slot::suspended] -= moved;
    if (rcv_lake > 0) {
      m.sed_vol_overland_to_lake[rcv_lake][c] += moved;
      if (m.sand[static_cast<std::size_t>(c)] == 1) s.vol_sed[rcv][c][sed_slot::deposited] += moved;
    } else {
      s.vol_sed[rcv][c][sed_slot::suspended] += moved;
    }
    if (signed_volume != nullptr) {
      const double v = forward ? moved : -moved;
      (*signed_volume)[k][c] += v;
      (*signed_volume)[k][0] += v;
    }
    if (e.max_flux) s.ov_qsmax[src][c] += moved / e.dt;
  }
}

// What crossed the outlet face went to row 0: it becomes the outlet cell's
// outlet volume and leaves the grid.
void collect_outlet(model& m, ov_sediment_record& s, const erosion_call& e) {
  for (int c = 1; c <= e.classes; ++c) {
    double& gone = s.vol_sed[0][c][sed_slot::suspended];
    const double v = gone;
    gone = 0.0;
    s.vol_sed[e.outlet][c][sed_slot::outlet] += v;
    s.vol_sed[e.outlet][0][sed_slot::outlet] += v;
    s.outlet_step_volume += v;
    if (e.contam) {
      m.ov_sed_vol_outlet[static_cast<std::size_t>(c)] += v;
      m.ov_sed_vol_outlet[0] += v;
    }
  }
}

// Pass 3 on cell l: suspended sediment settles by each class's fall
// velocity; a still or dry cell settles all of it. The class-0 totals of
// the soil, suspended and deposited slots are brought up to date.
void settle_cell(model& m, ov_sediment_record& s, const erosion_call& e, int l) {
  const std::size_t i = static_cast<std::size_t>(l);
  const double h = m.ov_depth[i];
  double V = h > tiny ? s.cell_outflow[i] / (e.dx * h) : 0.0;
  if (e.area_block && m.ovr_block_frac[i] < 1.0) V /= 1.0 - m.ovr_block_frac[i];
  for (int c = 1; c <= e.classes; ++c) {
    const std::size_t j = static_cast<std::size_t>(c);
    s.settle_fraction[j] = V > tiny ? 1.0 - std::exp(-e.dx * s.fall_velocity[j] / (V * h)) : 1.0;
  }
  for (int c = 1; c <= e.classes; ++c) {
    const double settled = s.settle_fraction[static_cast<std::size_t>(c)] * s.vol_sed[l][c][sed_slot::suspended];
    s.vol_sed[l][c][sed_slot::deposited] += settled;
    s.vol_sed[l][c][sed_slot::suspended] -= settled;
    m.ov_sed_vol_deposited[l][c] += settled;
    m.ov_sed_vol_deposited[l][0] += settled;
  }
  for (const int slot : {sed_slot::soil, sed_slot::suspended, sed_slot::deposited})
    s.vol_sed[l][0][slot] = class_slot_sum(s, l, e.classes, slot);
}

// The per-cell values of the sediment maps.
void fill_outputs(ov_sediment_record& s, const erosion_call& e) {
  for (int l = 1; l <= e.n; ++l) {
    const std::size_t i = static_cast<std::size_t>(l);
    if (e.max_flux) {
      double sum = 0.0;
      for (int c = 1; c <= e.classes; ++c) sum += s.ov_qsmax[l][c];
      s.ov_qsmax[l][0] = sum;
      s.ov_qsmax_total[i] = sum;
    }
    if (e.susp_out) {
      for (int c = 1; c <= e.classes; ++c) s.ov_qsconc[l][c] = s.vol_sed[l][c][sed_slot::suspended];
      s.ov_qsconc[l][0] = s.vol_sed[l][0][sed_slot::suspended];
      s.ov_conc[i] = s.ov_qsconc[l][0];
    }
  }
}

// One line per quantity for the first NaN met in it, on the error stream.
void report_nan(const ov_sediment_record& s, const erosion_call& e) {
  static const struct {
    int slot;
    const char* name;
  } quantities[] = {
      {sed_slot::suspended, "suspended"}, {sed_slot::soil, "eroded"}, {sed_slot::deposited, "deposited"}};
  for (const auto& q : quantities) {
    bool found = false;
    for (int l = 1; l <= e.n && !found; ++l) {
      for (int c = 1; c <= e.classes && !found; ++c) {
        if (!std::isnan(s.vol_sed[l][c][q.slot])) continue;
        std::fputs(format_text("PT 3 %s soil particle %2d=Nan at grid %d\n", q.name, c, l).c_str(), stderr);
        std::fflush(stderr);
        found = true;
      }
    }
  }
}

bool slots_cover(const block_3d<double>& a, int cells, int classes) {
  return !a.empty() && a.planes() >= cells && a.rows() >= classes && a.cols() >= sed_slot::outlet;
}

// Every array the call touches covers the grid and the classes; the work
// arrays are sized here on the first call of a run whose set-up did not.
bool arrays_ready(model& m, ov_sediment_record& s, const erosion_call& e) {
  const int n = e.n;
  const int k = e.classes;
  const auto per_class = [&](const auto& v) { return static_cast<int>(v.size()) > k; };
  bool ok = n > 0 && k > 0 && e.dx > 0.0 && e.dt > 0.0 && slots_cover(s.vol_sed, n, k) &&
            slots_cover(s.sed_fract, n, k) && covers(m.ov_sed_vol_eroded, n, k) &&
            covers(m.ov_sed_vol_deposited, n, k) && per_class(s.spec_grav) && per_class(s.part_diam) &&
            per_class(s.fall_velocity) && per_class(m.sand) && per_class(s.sed_class);
  for (const std::vector<double>* v : {&s.qsx, &s.qsy, &s.splash_K, &s.sed_K, &s.detach_coef, &s.detach_exp,
                                       &s.detach_crit, &m.ov_depth, &m.elev, &m.ov_flow_x, &m.ov_flow_y})
    ok = ok && covers_cells(*v, n);
  for (const std::vector<int>* v : {&m.rightcon, &m.belowcon, &m.leftcon, &m.abovecon})
    ok = ok && covers_cells(*v, n);
  if (e.max_flux) ok = ok && covers(s.ov_qsmax, n, k) && covers_cells(s.ov_qsmax_total, n);
  if (e.susp_out) ok = ok && covers(s.ov_qsconc, n, k) && covers_cells(s.ov_conc, n);
  if (e.contam)
    ok = ok && covers(m.ov_sed_vol_qsx, n, k) && covers(m.ov_sed_vol_qsy, n, k) &&
         per_class(m.ov_sed_vol_outlet);
  if (ok && e.lakes) {
    const int fine = m.sed.num_fine_classes;
    ok = covers_cells(m.lake_mask, n) && static_cast<int>(m.lake_elev.size()) > m.num_lakes &&
         covers(m.SS_conc_vol_lake, m.num_lakes, fine) && covers(m.SS_vol_lake, m.num_lakes, fine) &&
         covers(m.SS_vol_lake_to_overland, m.num_lakes, fine) &&
         covers(m.sed_vol_overland_to_lake, m.num_lakes, k);
    for (int l = 1; ok && l <= n; ++l) {
      const int lake = m.lake_mask[static_cast<std::size_t>(l)];
      ok = lake >= 0 && lake <= m.num_lakes;
    }
  }
  if (!ok) {
    raise_own_message(format_text(
        "Error: the overland sediment arrays are not set up for %d cells and %d sediment classes; the erosion "
        "step cannot run.\n",
        n, k));
    return false;
  }
  ensure_cells(s.face_slope_x, n);
  ensure_cells(s.face_slope_y, n);
  ensure_cells(s.cell_outflow, n);
  if (!per_class(s.settle_fraction)) s.settle_fraction.assign(static_cast<std::size_t>(k) + 1, 0.0);
  return true;
}

}  // namespace

void splash_detachment(model& m, int k, double i, double h, double a, double b, double K, double dt) {
  if (i <= tiny) return;
  ov_sediment_record& s = *m.sed_params;
  const int classes = m.sed.num_sed_classes;
  const double hc = 0.00124 * std::pow(i, 0.182);
  const double damping = h > hc ? std::exp(1.0 - h / hc) : 1.0;
  const double D = damping * K * a * std::pow(i, b) * dt * m.grid_size * m.grid_size / sediment_density;
  const double P = class_slot_sum(s, k, classes, sed_slot::deposited);
  if (P > tiny && P > D)
    lift_deposit(m, s, k, classes, D, P);
  else if (!channel_cell(m, k))
    erode_soil(m, s, k, classes, D - P);
}

void flow_detachment(model& m, int k, double S, double h, double C, double alpha, double e, double tau_c,
                     double dt) {
  if (h <= tiny || S <= tiny) return;
  ov_sediment_record& s = *m.sed_params;
  const int classes = m.sed.num_sed_classes;
  double area = m.grid_size * m.grid_size;
  if (m.ovr_flow_block_on && covers_cells(m.ovr_block_frac, k)) area *= 1.0 - m.ovr_block_frac[static_cast<std::size_t>(k)];
  // What the water carries already, at least none (the face transfers can
  // leave a rounding's worth below zero); a flow that can carry nothing
  // detaches nothing.
  const double U = std::max(class_slot_sum(s, k, classes, sed_slot::suspended), 0.0);
  if (!(C > 0.0) || !(C > U)) return;
  const double tau = water_weight * S * h;
  const double share = 1.0 - U / C;
  const double D = std::pow(tau, e) * alpha * share * dt * area / sediment_density;
  // A cell closed to the flow (no open area) detaches nothing; this also
  // keeps the soil's share below from dividing 0 by 0.
  if (D <= tiny) return;
  const double excess = tau_c < tau ? std::pow(tau - tau_c, e) * alpha * share : 0.0;
  const double P = class_slot_sum(s, k, classes, sed_slot::deposited);
  if (P > D)
    lift_deposit(m, s, k, classes, D, P);
  else if (!channel_cell(m, k))
    erode_soil(m, s, k, classes, excess * dt * area / sediment_density * (1.0 - P / D));
}

void overland_erosion(model& m, double dt) {
  if (m.sed_params == nullptr) return;
  ov_sediment_record& s = *m.sed_params;
  erosion_call e;
  e.n = m.num_cells;
  e.classes = m.sed.num_sed_classes;
  e.type = s.erosion_formula;
  e.dt = dt;
  e.dx = m.grid_size;
  e.vol_factor = dt * e.dx / sediment_density;
  e.lakes = m.lakes_on != 0;
  e.contam = m.sediment_contam != 0;
  e.max_flux = m.run_params.max_sed_flux_on != 0;
  e.susp_out = m.run_params.vol_sed_susp_on != 0;
  if (!arrays_ready(m, s, e)) return;
  const int n = e.n;
  e.area_block = m.ovr_flow_block_on && covers_cells(m.ovr_block_frac, n);
  e.face_block = m.ovr_flow_block_on && covers(m.ovr_flow_block_frac, n, 4);
  // Without lakes the routing leaves these as its face flows already.
  if (m.overland_scheme == 2 && (m.lakes_on || m.overland_lake_map_on) && covers_cells(m.ov_vol_x, n) &&
      covers_cells(m.ov_vol_y, n)) {
    e.vol_x = m.ov_vol_x.data();
    e.vol_y = m.ov_vol_y.data();
  }
  const std::vector<double>& rain = m.interception_on ? m.ri_eff : m.rain_rate;
  e.rain = data_or_null(rain, n);
  // The outlet face: the outlet cell's first face without a neighbour, the
  // right one before the lower one (none when the channels drain the grid).
  if (m.chan_explicit_on == 0 && m.outlet_cell >= 1 && m.outlet_cell <= n) {
    const std::size_t o = static_cast<std::size_t>(m.outlet_cell);
    if (m.rightcon[o] == 0 || m.belowcon[o] == 0) {
      e.outlet = m.outlet_cell;
      e.outlet_x = m.rightcon[o] == 0;
    }
  }

  // Pass 1: detachment, each cell on its own.
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int k = 1; k <= n; ++k) detach_cell(m, s, e, k);

  // Pass 2: the face transfers, in cell order (a source loses its volume
  // before the later faces are reached).
  if (e.max_flux) {
    for (int k = 1; k <= n; ++k)
      for (int c = 0; c <= e.classes; ++c) s.ov_qsmax[k][c] = 0.0;
  }
  s.outlet_step_volume = 0.0;
  for (int k = 1; k <= n; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    for (const bool x : {true, false}) {
      const int t = x ? m.rightcon[i] : m.belowcon[i];
      const bool outlet_face = k == e.outlet && x == e.outlet_x;
      if (t <= 0 && !outlet_face) continue;
      // With channels the outlet cell drains into its channel, not across
      // the outlet face. Only the water that ran off the outlet cell's
      // surface crosses it: the lumped models' base flow, delivered at the
      // outlet too, carries no soil.
      const double Q = outlet_face ? (m.chan_explicit_on ? 0.0 : m.ov_surface_outflow) : face_discharge(m, e, x, k);
      if (outlet_face && Q < 0.0) continue;  // nothing comes in from outside the grid
      carry_across(m, s, e, k, outlet_face ? 0 : t, x, Q);
      if (outlet_face) collect_outlet(m, s, e);
    }
  }
  s.event_outlet_volume += s.outlet_step_volume;
  if (dt > 0.0) s.event_outlet_peak = std::max(s.event_outlet_peak, s.outlet_step_volume / dt);

  // Pass 3: settling.
  for (int l = 1; l <= n; ++l) settle_cell(m, s, e, l);

  if (e.max_flux || e.susp_out) fill_outputs(s, e);
  report_nan(s, e);
}
