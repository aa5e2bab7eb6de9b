#include "overland/ade_routing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/block_loop.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "overland/outlet_outflow.h"
#include "overland/overland_messages.h"
#include "weather/weather_state.h"

namespace {

constexpr double tiny = 1e-16;
constexpr double two_thirds = 2.0 / 3.0;
constexpr double snow_flow_factor = 5489647.45;  // g over the kinematic viscosity of water, 1/(m s)

// h^(2/3), as pow(h, 2/3) to within about one unit in the last place, at a
// fraction of its cost: the inverse cube root r = h^(-1/3) is guessed from
// the bits of h (within some 10 %), refined by two third-order steps and a
// Newton step, and h^(2/3) = h x r. Arguments outside 1e-30 .. 1e30 (none in
// routing, where a flowing depth is at least 1e-16 m) go to pow.
inline double two_thirds_power(double h) {
  if (!(h >= 1e-30 && h <= 1e30)) return std::pow(h, two_thirds);
  double r = std::bit_cast<double>(0x553EF0FF289DD796ULL - std::bit_cast<std::uint64_t>(h) / 3);
  for (int k = 0; k < 2; ++k) {
    const double e = 1.0 - h * r * r * r;
    r += r * e * (1.0 / 3.0 + e * (2.0 / 9.0));
  }
  const double e = 1.0 - h * r * r * r;
  r += r * e * (1.0 / 3.0);
  return h * r;
}

// Discharge (m3/s) across the right (x) or lower (y) face of cell i, positive
// toward the neighbour.
double face_flux(const ade_surface& s, int i, bool x, const double* h) {
  const int t = s.downstream(i, x);
  if (t <= 0) return 0.0;
  if (s.dike != nullptr && (s.dike[i] & (x ? 2 : 4)) != 0) return 0.0;
  double u = h[i];
  double v = h[t];
  if (s.swe != nullptr) {
    if (s.swe[i] > tiny && s.snow_porosity(i) > 0.0) u /= s.snow_porosity(i);
    if (s.swe[t] > tiny && s.snow_porosity(t) > 0.0) v /= s.snow_porosity(t);
  }
  u += s.elev[i];
  v += s.elev[t];
  if (s.olake != nullptr) {
    const bool li = s.in_olake(i);
    const bool lt = s.in_olake(t);
    if (li && lt) return 0.0;
    if (li) u = s.olake_level(i, u);
    if (lt) v = s.olake_level(t, v);
  }
  if (s.clake != nullptr) {
    const bool li = s.in_clake(i);
    const bool lt = s.in_clake(t);
    if (li && lt) return 0.0;
    if (li) u = s.clake_level(i, u);
    if (lt) v = s.clake_level(t, v);
  }
  const double slope = (u - v) / s.dx;
  if (std::fabs(slope) < tiny) return 0.0;
  const double blocked = s.face_blockage(i, t, x);
  const int up = slope > 0.0 ? i : t;
  double depth = (slope > 0.0 ? u : v) - s.elev[up];
  const wetland_record* law = s.law(up);
  if (law == nullptr) depth -= s.retent[up];
  if (depth < tiny) return 0.0;
  double base = 0.0;
  if (law != nullptr) {
    const double ht = law->values[wet_depth];
    const double at = law->values[wet_seep];
    if (depth <= ht) return depth * slope * at * s.dx;
    base = ht * slope * at * s.dx;
    depth -= ht;
  }
  const double sign = slope > 0.0 ? 1.0 : -1.0;
  double vel = 0.0;
  if (s.swe != nullptr && s.swe[up] > tiny) {
    vel = s.snow_darcy >= tiny ? s.snow_darcy * slope : s.snow_permeability(up) / 10000.0 * snow_flow_factor * slope;
  } else if (law != nullptr) {
    const double nt = law->values[wet_rough];
    vel = nt > 0.0 ? sign * two_thirds_power(depth) / nt * std::sqrt(std::fabs(slope)) : 0.0;
    const double hb = law->values[wet_veg];
    if (depth < hb) vel = (1.0 - depth / hb) * slope * law->values[wet_linear] + vel * depth / hb;
  } else {
    vel = sign * two_thirds_power(depth) / effective_roughness(s.rough[up], s.rexp[up], h[up]) *
          std::sqrt(std::fabs(slope));
  }
  return (vel * depth * s.dx + base) * (1.0 - blocked);
}

// The same for a face between cell i and its neighbour t on a plain grid
// (ade_surface::plain): Manning flow on the water-surface slope, nothing else.
inline double plain_face_flux(const double* elev, const double* retent, const double* rough, const double* rexp,
                              double dx, int i, int t, const double* h) {
  const double u = h[i] + elev[i];
  const double v = h[t] + elev[t];
  const double slope = (u - v) / dx;
  if (std::fabs(slope) < tiny) return 0.0;
  const bool down = slope > 0.0;
  const int up = down ? i : t;
  const double depth = (down ? u : v) - elev[up] - retent[up];
  if (depth < tiny) return 0.0;
  const double sign = down ? 1.0 : -1.0;
  const double vel =
      sign * two_thirds_power(depth) / effective_roughness(rough[up], rexp[up], h[up]) * std::sqrt(std::fabs(slope));
  return vel * depth * dx;
}

void face_fluxes(const ade_surface& s, bool x, const double* h, double* flux) {
  const int n = s.n;
  if (s.plain()) {
    const int* next = x ? s.right : s.below;
    const double* elev = s.elev;
    const double* retent = s.retent;
    const double* rough = s.rough;
    const double* rexp = s.rexp;
    const double dx = s.dx;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
    for (int i = 1; i <= n; ++i) {
      const int t = next[i];
      flux[i] = t > 0 ? plain_face_flux(elev, retent, rough, rexp, dx, i, t, h) : 0.0;
    }
    return;
  }
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) flux[i] = face_flux(s, i, x, h);
}

struct stability_result {
  double worst = 0.0;
  int cell = 0;
  bool unstable = false;
};

// Depth changes that the face discharges of the previous interval would make
// over a sub-step a, against the stability factor: one pass over the cells on
// the calling thread tests the y direction (into ry) and the x direction
// (into rx), each in cell order. Only cells deeper than 0.01 m are tested,
// neither lake cells nor boundary cells; `deep` (null: unknown) marks the
// blocks of loop_block cells that hold one, and the pass skips the others.
void stability_test(const ade_surface& s, double dx2, double a, const double* depth, const double* fx,
                    const double* fy, const double* deep, double factor, stability_result& ry, stability_result& rx) {
  const auto check = [&](int i, int in, const double* flux, stability_result& r) {
    double dh = ((in > 0 ? flux[in] : 0.0) - flux[i]) * a / dx2;
    if (s.block_frac != nullptr) dh = s.block_frac[i] < 1.0 ? dh / (1.0 - s.block_frac[i]) : 0.0;
    const double ratio = std::fabs(dh) / (0.25 * factor * depth[i]);
    if (std::isnan(ratio)) {
      std::fputs("green", stdout);
      return;
    }
    if (ratio > r.worst) {
      r.worst = ratio;
      r.cell = i;
    }
    if (a > 0.1 && std::fabs(dh) / depth[i] > 0.25 * factor) r.unstable = true;
  };
  const bool lakes = s.lakes();
  const bool skip = s.btype != nullptr;
  for (int i = 1; i <= s.n; ++i) {
    if (deep != nullptr && (i - 1) % loop_block == 0 && deep[(i - 1) / loop_block] == 0.0) {
      i += loop_block - 1;  // no deep cell in this block
      continue;
    }
    if (!(depth[i] > 0.01)) continue;
    if (lakes && s.in_lake(i)) continue;
    if (skip) {
      const int b = s.btype[i];
      if (b == 2 || b == 3 || b == 4 || b == 5 || b == 8 || b == 9) continue;
    }
    check(i, s.above[i], fy, ry);
    check(i, s.left[i], fx, rx);
  }
}

// One call of the routing over its views.
struct router {
  const ade_surface& s;
  const ade_options& opt;
  ade_state& out;
  ade_run_state& st;
  double dx2;
  double* depth;
  outlet_outflow outlet;  // cell 0 when the outlet does not drain here
  int held_outlet = 0;    // a held outlet whose changes go to the outlet volume, 0 none
  double held_in = 0.0;   // water that reached held cells this interval, m3
  double held_out = 0.0;  // water that left held cells, m3
  double outlet_vol = 0.0;
  const double* deep_blocks = nullptr;  // blocks of cells deeper than 0.01 m at entry (null: unknown)

  router(const ade_surface& sf, const ade_options& o, ade_state& state)
      : s(sf), opt(o), out(state), st(*state.run), dx2(state.run->dx2), depth(state.depth.data()) {
    const int c = opt.outlet;
    if (opt.outlet_drains && c > 0) {
      // The outlet drains by Manning's law unless it holds its depth or lies
      // in a lake; a held outlet books its changes as outflow instead.
      if (!s.held(c) && !s.in_lake(c)) {
        outlet.cell = c;
        outlet.width = s.dx;
        outlet.root_slope = std::sqrt(std::max(opt.outlet_slope, 0.0));
        outlet.exponent = st.exponent;
        outlet.n = s.rough[c];
        outlet.e = s.rexp[c];
      } else if (s.held(c)) {
        held_outlet = c;
      }
    }
  }

  // The held cells' share of the depth changes dh, booked into the held-cell
  // sums (in fixed blocks of cells), or at a held outlet, into the outlet
  // volume.
  void book_held(const double* dh) {
    if (s.btype == nullptr) return;
    const int skip = held_outlet;
    const ade_surface& sf = s;
    const double area = dx2;
    double sums[2] = {held_in, held_out};
    block_loop(s.n, st.block_sums.data(), 2, sums, [&](int lo, int hi, double* part) {
      double in = 0.0;
      double gone = 0.0;
      for (int i = lo; i <= hi; ++i) {
        if (i == skip || !sf.held(i) || sf.in_lake(i)) continue;
        add_held_change(dh[i], area, in, gone);
      }
      part[0] = in;
      part[1] = gone;
      return 0;
    });
    held_in = sums[0];
    held_out = sums[1];
    if (skip > 0) outlet_vol += dh[skip] * dx2;
  }

  // Depth update of one direction over a sweep of a seconds (scheme 2): 0
  // calm, 1 a change too large for comfort, 2 a failed update. One pass over
  // the cells also adds the sweep's discharge to the face volumes and books
  // the held cells (in fixed blocks of cells, so the sums do not depend on
  // the thread count). After a failed update the attempt starts again from
  // its start depths and clears both, so neither needs undoing here.
  //
  // In the attempt's first sweep of the direction (`fresh`) the face
  // volumes start from 0, and in the interval's first sweep `start` (else
  // null) receives the start depths.
  int half_step(bool x, double a, const double* flux, double* vol, bool fresh, double* start) {
    const double factor = st.stability;
    const int n = s.n;
    const ade_surface& sf = s;
    const int* prev = x ? s.left : s.above;
    const double area = dx2;
    const bool lakes = s.lakes();
    const bool held = s.btype != nullptr;
    const int skip = held_outlet;
    double* d = depth;
    const auto change_at = [=](int i) {
      const int in = prev[i];
      return ((in > 0 ? flux[in] : 0.0) - flux[i]) * a / area * sf.area_factor(i);
    };
    double sums[2] = {held_in, held_out};
    const int combined =
        block_loop(n, st.block_sums.data(), 2, held ? sums : nullptr, [=](int lo, int hi, double* part) {
          double in_sum = 0.0;
          double out_sum = 0.0;
          int codes = 0;
          for (int i = lo; i <= hi; ++i) {
            vol[i] = (fresh ? 0.0 : vol[i]) + flux[i] * a;
            if (lakes && sf.in_lake(i)) continue;
            if (start != nullptr) start[i] = d[i];
            const double change = change_at(i);
            if (held && sf.held(i)) {
              if (i != skip) add_held_change(change, area, in_sum, out_sum);
              continue;
            }
            const double before = d[i];
            double next = before + change;
            int code = 0;
            if (std::isnan(next) || next < -1e-5)
              code = 2;
            else if (next < -1e-8)
              code = 1;
            if (next < 0.0) next = 0.0;
            if (code == 0 && std::fabs(change) > 0.5 * factor * before && before > 0.01 && a > 0.1) code = 1;
            d[i] = next;
            codes |= code;
          }
          if (held) {
            part[0] = in_sum;
            part[1] = out_sum;
          }
          return codes;
        });
    const int result = combined > 1 ? 2 : combined;
    if (result > 1) return result;
    if (held) {
      held_in = sums[0];
      held_out = sums[1];
      if (skip > 0 && !(lakes && s.in_lake(skip))) outlet_vol += change_at(skip) * dx2;
    }
    return result;
  }

  // The draining outlet's share of a sweep of `seconds`: half the outlet's
  // discharge at depth h (the depth at the sweep's start, as for the face
  // discharges), so that the sweeps of a sub-step, which add up to two
  // sub-steps, drain it for one.
  void drain_outlet(double h, double seconds) {
    const int o = outlet.cell;
    if (!(h > 0.0) || !(depth[o] > 0.0)) return;
    const double q = outlet.discharge(h, h, 0.5);
    outlet_vol += outlet_outflow::take(depth[o], seconds * q / dx2, q, seconds, dx2, 1.0);
  }

  // Water crossing the faces of one direction between lake cells and cells
  // outside their lake, over `seconds`.
  void lake_exchange(bool x, double seconds, const double* flux) {
    double* ovol = st.oland_lake_vol.data();
    double* cvol = st.chan_lake_vol.data();
    const std::span<double> in_dv = out.lakes.chan_in;
    const std::span<double> out_dv = out.lakes.chan_out;
    const bool dv = static_cast<int>(in_dv.size()) > s.clake_count && static_cast<int>(out_dv.size()) > s.clake_count;
    for (int i = 1; i <= s.n; ++i) {
      const bool ol = s.in_olake(i);
      const bool cl = s.in_clake(i);
      if (!ol && !cl) continue;
      const int in = s.upstream(i, x);
      const int down = s.downstream(i, x);
      for (int side = 0; side < 2; ++side) {
        const int other = side == 0 ? in : down;
        if (other <= 0) continue;
        const double toward = side == 0 ? flux[in] : -flux[i];  // discharge into cell i
        const double v = seconds * toward;
        if (ol && !s.in_olake(other) && s.olake[i] <= s.olake_count) ovol[s.olake[i]] += v;
        if (cl && !s.in_clake(other) && s.clake[i] <= s.clake_count) {
          const int u = s.clake[i];
          cvol[u] += v;
          if (dv) {
            if (v > 0.0)
              in_dv[static_cast<std::size_t>(u)] += v;
            else
              out_dv[static_cast<std::size_t>(u)] -= v;
          }
        }
      }
    }
  }

  void clear_lake_volumes() {
    std::fill(st.oland_lake_vol.begin(), st.oland_lake_vol.end(), 0.0);
    std::fill(st.chan_lake_vol.begin(), st.chan_lake_vol.end(), 0.0);
    std::fill(out.lakes.chan_in.begin(), out.lakes.chan_in.end(), 0.0);
    std::fill(out.lakes.chan_out.begin(), out.lakes.chan_out.end(), 0.0);
  }

  void add_lake_volumes() {
    const ade_lake_books& books = out.lakes;
    const int nc = std::min(s.clake_count, static_cast<int>(books.chan_volume.size()) - 1);
    for (int u = 1; u <= nc; ++u)
      books.chan_volume[static_cast<std::size_t>(u)] += st.chan_lake_vol[static_cast<std::size_t>(u)];
    for (int u = 1; u <= books.oland_count; ++u)
      books.oland[u].inflow_volume += st.oland_lake_vol[static_cast<std::size_t>(u)];
  }

  // Scheme 2: adaptive sub-steps. Returns false after a stop.
  bool run_ade(double dt) {
    const int n = s.n;
    double* fx = out.flow_x.data();
    double* fy = out.flow_y.data();
    double a = dt;
    if (st.calls > 1) {
      a = (dt - st.prev_substep > 0.001) ? st.prev_substep : dt;
      stability_result ry;
      stability_result rx;
      stability_test(s, dx2, a, depth, fx, fy, deep_blocks, st.stability, ry, rx);
      const double r = std::max(ry.worst, rx.worst);
      st.worst_cell = ry.worst >= rx.worst ? ry.cell : rx.cell;
      if (ry.unstable || rx.unstable) {
        a = a / r;
        if (a < st.min_substep) a = 1.1 * st.min_substep;
      } else if (r < 0.5) {
        if (1.4 * a <= dt + tiny) a = 1.4 * a;
        ++st.easy_choices;
      }
      if (st.stability < 1.0 && st.easy_choices > 100) {
        st.stability *= 2.0;
        st.easy_choices = 0;
      }
    }
    double* start = st.start_depth.data();
    const ade_surface& sf = s;
    double* d = depth;
    double* vx = out.vol_x.data();
    double* vy = out.vol_y.data();
    // The first sweep saves the start depths; the first sweep of each
    // direction in every attempt starts its face volumes (element 0 stays 0).
    vx[0] = 0.0;
    vy[0] = 0.0;
    if (!(dt > tiny)) {  // no sub-step at all
      std::fill(out.vol_x.begin(), out.vol_x.end(), 0.0);
      std::fill(out.vol_y.begin(), out.vol_y.end(), 0.0);
    }
    const bool lakes = s.lakes();
    const int o = outlet.cell;
    long long substeps = 0;  // taken in this interval, over all attempts
    for (bool retry = false;; retry = true) {
      clear_lake_volumes();
      if (a < st.min_substep) {
        overland_text("The ADE overland routing time step is getting really small\n");
        overland_text(format_text("Your time step is %lf seconds \n", a));
        overland_text(format_text("Minimum time step allowed for your problem is %lf seconds \n", st.min_substep));
        overland_text(format_text("The biggest instability problem was encountered at cell %ld \n",
                                  static_cast<long>(st.worst_cell)));
        overland_text("Reduce the model time step by a factor of 2 and try again.\n");
        overland_text("Program stopped.\n");
        raise_4000();
        return false;
      }
      if (retry) {  // back to the start depths
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
        for (int i = 1; i <= n; ++i) {
          if (!sf.in_lake(i)) d[i] = start[i];
        }
      }
      // A restarted attempt books its interval afresh.
      outlet_vol = 0.0;
      held_in = held_out = 0.0;
      double left_time = dt;
      int last = 0;
      bool failed = false;
      bool fresh_x = true;  // the attempt's first sweep of each direction
      bool fresh_y = true;
      // Each sub-step a is half an x sweep, a y sweep and half an x sweep,
      // the outlet draining in each for its share. The closing x half of one
      // sub-step and the opening x half of the next make one x sweep over
      // the discharges of its start; the interval closes with the x half it
      // still owes.
      double owed = 0.0;  // x time owed by the previous sub-step
      const auto sweep = [&](bool x, double seconds, bool& fresh) {
        const double h = o > 0 ? d[o] : 0.0;
        double* flux = x ? fx : fy;
        face_fluxes(s, x, d, flux);
        double* save = (!retry && x && fresh) ? start : nullptr;
        const int code = half_step(x, seconds, flux, x ? vx : vy, fresh, save);
        fresh = false;
        if (code < 2) {
          if (o > 0) drain_outlet(h, seconds);
          if (lakes) lake_exchange(x, seconds, flux);
        }
        return code;
      };
      while (left_time > tiny) {
        if (last == 1) {
          a = 0.6 * a;
          if (a < st.min_substep) a = 1.1 * st.min_substep;
        }
        st.prev_substep = a;
        // Equal sub-steps of at most a fill the time left, so that the
        // interval's sub-steps keep their lengths while a drifts.
        const double count = std::ceil(left_time / a - 1e-9);
        // The sub-steps still to come are never fewer than count: an
        // interval that cannot end within the bound stops before the work.
        if (!(static_cast<double>(substeps) + count <= static_cast<double>(max_ade_substeps))) {
          overland_text(format_text("Error: overland interval %d needs more than %lld sub-steps of at most %g seconds: "
                                    "the grid size (%g m) is too small for the time step (%g seconds).\n",
                                    st.calls, max_ade_substeps, a, s.dx, dt));
          overland_text("Program stopped.\n");
          raise_4000();
          return false;
        }
        ++substeps;
        ++st.substeps_taken;
        const double step = count > 1.0 ? left_time / count : left_time;
        left_time = count > 1.0 ? left_time - step : 0.0;
        int sub = sweep(true, owed + 0.5 * step, fresh_x);
        if (sub < 2) sub = std::max(sub, sweep(false, step, fresh_y));
        if (sub == 2) {
          failed = true;
          break;
        }
        owed = 0.5 * step;
        last = sub;
      }
      if (!failed && owed > 0.0 && sweep(true, owed, fresh_x) == 2) failed = true;
      if (!failed) break;
      a *= 0.5;
      st.stability *= 0.5;
      st.easy_choices = 0;
    }
    add_lake_volumes();
    return true;
  }

  // Scheme 3: one predictor-corrector pass per sweep, in the symmetric order
  // half an x sweep, a y sweep, half an x sweep; the outlet drains after
  // each sweep for its share of the interval.
  void run_ade_pc(double dt) {
    const int n = s.n;
    const double c = dt / dx2;
    double* pred = st.predictor.data();
    double* work = out.work.data();
    double* fx = out.flow_x.data();
    double* fy = out.flow_y.data();
    double* copy = st.flux_copy.data();
    double* d = depth;
    const ade_surface& sf = s;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
    for (int i = 1; i <= n; ++i) {
      if (!sf.in_lake(i)) {
        pred[i] = d[i];
        work[i] = 0.0;
      }
      fx[i] = 0.0;
      fy[i] = 0.0;
    }
    const bool lakes = s.lakes();
    if (lakes) clear_lake_volumes();
    const int o = outlet.cell;
    struct pc_sweep {
      bool x;
      double share;  // of the interval
    };
    constexpr pc_sweep sweeps[] = {{true, 0.5}, {false, 1.0}, {true, 0.5}};
    for (const auto& sweep : sweeps) {
      const bool x = sweep.x;
      const double cs = c * sweep.share;
      const double w = 0.5 * sweep.share;  // the outlet's share of the interval's drain
      double* flux = x ? fx : fy;
      face_fluxes(s, x, d, flux);
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
      for (int i = 1; i <= n; ++i) {
        if (sf.in_lake(i) || sf.held(i)) continue;
        const int in = sf.upstream(i, x);
        const double dh = ((in > 0 ? flux[in] : 0.0) - flux[i]) * cs * sf.area_factor(i);
        pred[i] = (x ? d[i] : pred[i]) + dh;
      }
      if (o > 0) {
        const double p = std::max(pred[o], 0.0);
        pred[o] -= outlet.discharge(p, p, w) * c * s.area_factor(o);
      }
      // The corrector's discharge: the mean of the predictor's (into copy)
      // and the first guess's.
      face_fluxes(s, x, pred, copy);
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
      for (int i = 1; i <= n; ++i) flux[i] = 0.5 * (flux[i] + copy[i]);
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
      for (int i = 1; i <= n; ++i) {
        if (sf.in_lake(i)) {
          work[i] = 0.0;
          continue;
        }
        const int in = sf.upstream(i, x);
        const double dh = ((in > 0 ? flux[in] : 0.0) - flux[i]) * cs;
        work[i] = dh;
        if (!sf.held(i)) d[i] += dh * sf.area_factor(i);
      }
      book_held(work);
      if (o > 0) {
        const double h = d[o];
        if (h > 0.0) {
          const double q = outlet.discharge(h, h, w);
          const double f = s.area_factor(o);
          outlet_vol += outlet_outflow::take(d[o], q * c * f, q, dt, dx2, f);
        }
      }
      if (lakes) lake_exchange(x, dt * sweep.share, flux);
    }
    if (lakes) add_lake_volumes();
  }
};

void size_work(std::vector<double>& v, std::size_t n) {
  if (v.size() != n) v.assign(n, 0.0);
}

}  // namespace

void depth_roughness(std::size_t first, std::size_t count, const double* n, const double* exponent,
                     const double* depth, double* out) {
  const long long lo = static_cast<long long>(first);
  const long long hi = lo + static_cast<long long>(count);
#pragma omp parallel for schedule(static) num_threads(loop_threads(static_cast<long long>(count)))
  for (long long i = lo; i < hi; ++i) out[i] = n[i] * std::exp(-exponent[i] * depth[i]);
}

ade_result ade_route(const ade_surface& s, const ade_options& opt, ade_state& state) {
  ade_result result;
  const int n = s.n;
  if (n <= 0) return result;
  ade_run_state& st = *state.run;
  const double dx = s.dx;
  const double dt = opt.dt;
  if (st.calls == 0) {
    st.exponent = 5.0 / 3.0;
    st.dx2 = dx * dx;
    st.min_substep = dx * 0.001 / 100.0;
  }
  const std::size_t cells = static_cast<std::size_t>(n) + 1;
  if (opt.scheme == 3) {
    size_work(st.flux_copy, cells);
    size_work(st.predictor, cells);
  } else {
    size_work(st.start_depth, cells);
  }
  if (st.block_sums.size() < 2 * loop_blocks(n)) st.block_sums.assign(2 * loop_blocks(n), 0.0);
  size_work(st.chan_lake_vol, static_cast<std::size_t>(opt.chan_lakes) + 1);
  size_work(st.oland_lake_vol, static_cast<std::size_t>(opt.oland_lakes) + 1);
  ++st.calls;

  // Depth check at entry: a parallel pass looks for a depth that is not a
  // number or negative; only when it finds one does a pass in cell order
  // name the cells. The same pass marks the blocks of cells that hold a cell
  // deeper than 0.01 m, the only cells the stability test looks at.
  const double* entry = state.depth.data();
  double* deep = st.block_sums.data();
  const int suspect = block_loop(n, deep, 1, nullptr, [&](int lo, int hi, double* part) {
    int bad = 0;
    int any = 0;
    for (int i = lo; i <= hi; ++i) {
      if (!(entry[i] >= 0.0 && entry[i] < std::numeric_limits<double>::infinity())) bad = 1;
      any |= entry[i] > 0.01 ? 1 : 0;
    }
    part[0] = any;
    return bad;
  });
  for (int i = 1; suspect != 0 && i <= n; ++i) {
    double& h = state.depth[static_cast<std::size_t>(i)];
    if (!std::isfinite(h)) {
      overland_text(format_text("Overland depth is NaN at beginning of overland routing time step in cell %ld \n",
                                static_cast<long>(i)));
      overland_text("Program stopped.\n");
      raise_4000();
      result.stopped = true;
      return result;
    }
    if (h < 0.0) {
      overland_text(format_text(
          "Negative depth encountered at the beginning of the overland routing time step in cell %ld \n",
          static_cast<long>(i)));
      if (h < -1e-5) {
        overland_text("Program stopped.\n");
        raise_4000();
        result.stopped = true;
        return result;
      }
      h = 0.0;
    }
  }

  router r(s, opt, state);
  r.deep_blocks = deep;
  if (opt.scheme == 3) {
    r.run_ade_pc(dt);
  } else if (!r.run_ade(dt)) {
    result.stopped = true;
    return result;
  }
  result.outlet = r.outlet_vol;
  result.held_in = r.held_in;
  result.held_out = r.held_out;
  return result;
}
