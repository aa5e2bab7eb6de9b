#include "overland/explicit_routing.h"

#include "overland/lake_gives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/block_loop.h"
#include "core/text_format.h"
#include "overland/lake_gives.h"
#include "overland/outlet_outflow.h"
#include "overland/overland_messages.h"

namespace {

constexpr double five_thirds = 5.0 / 3.0;
constexpr double outlet_exponent = 1.666667;
constexpr double slope_offset = 1e-30;
constexpr double least_slope = 1e-20;
constexpr double celerity_limit = 0.06;  // m of depth moved across a face in a sub-step
constexpr double height_limit = 0.1;
constexpr double depth_floor = -1e-4;    // m
constexpr double division = 3.0;
constexpr int max_divisions = 5;
constexpr int countdown_calls = 4;
constexpr double end_tolerance = 1e-4;   // s
constexpr double least_division_step = 0.005;  // s: no division at or below

double least(double slope) { return std::fabs(slope) < least_slope ? least_slope : slope; }

// Flux of a wetland law above its threshold depth: the seepage of the
// threshold depth plus Manning flow of the depth d above it, blended with
// linear flow below the vegetation depth.
double wetland_flux(const wetland_record& w, double slope, double d) {
  const double wd = w.values[wet_depth];
  const double nt = w.values[wet_rough];
  const double veg = w.values[wet_veg];
  const double sign = slope < 0.0 ? -1.0 : 1.0;
  const double manning = nt > 0.0 ? sign * std::pow(d, five_thirds) * std::sqrt(std::fabs(slope)) / nt : 0.0;
  const double blend =
      (veg > 0.0 && d <= veg) ? d * manning / veg + slope * d * w.values[wet_linear] * (1.0 - d / veg) : manning;
  return slope * wd * w.values[wet_seep] + blend;
}

// One explicit call over its views.
struct router {
  const explicit_surface& es;
  const ade_surface& s;
  const explicit_options& opt;
  explicit_state& out;
  explicit_run_state& st;
  double dx2;
  double* depth;
  double* work;
  int held_outlet = 0;    // a held outlet whose changes go to the outlet volume, 0 none
  double held_in = 0.0;
  double held_out = 0.0;
  double outlet_vol = 0.0;
  int threads = 1;  // of the parallel passes

  router(const explicit_surface& surface, const explicit_options& o, explicit_state& state)
      : es(surface), s(surface.base), opt(o), out(state), st(*state.run), dx2(s.dx * s.dx),
        depth(state.depth.data()), work(state.work.data()) {
    if (opt.outlet_drains && opt.outlet > 0 && s.held(opt.outlet)) held_outlet = opt.outlet;
  }

  double roughness(int c, const double* h) const { return effective_roughness(s.rough[c], s.rexp[c], h[c]); }
  bool closed(int i, bool x) const { return s.dike != nullptr && (s.dike[i] & (x ? 2 : 4)) != 0; }

  // Flux (m2/s, positive toward t) across the face of land cell i toward
  // its right (x) or lower neighbour t, a land cell too. `part` tells
  // whether the face takes part in the sub-step check.
  //
  // Water leaves a cell only above the cell's own retention depth, in
  // either direction: the cell that gives (by the sign of the friction
  // slope) must hold more than its retention, and its depth above it flows.
  // A dry cell below its retention still takes water from either side, so
  // no water is held back by a neighbour merely for lying to its left or
  // above.
  double land_face(int i, int t, bool x, const double* h, bool& part) const {
    part = false;
    const wetland_record* law = s.law(i);
    const double ground = x ? es.slope_x[i] : es.slope_y[i];
    const double sf = least(ground - (h[t] - h[i]) / s.dx + slope_offset);
    const int up = sf < 0.0 ? t : i;
    if (law == nullptr && h[up] < s.retent[up]) return 0.0;
    part = true;
    const double root = std::sqrt(std::fabs(sf));
    double q = 0.0;
    if (law == nullptr) {
      const double d = h[up] - s.retent[up];
      if (d <= 0.0) return 0.0;
      q = (sf < 0.0 ? -1.0 : 1.0) * std::pow(d, five_thirds) * root / roughness(i, h);
    } else {
      const wetland_record* other = s.law(t);
      const double wd = law->values[wet_depth];
      const double d = sf >= 0.0 ? h[i] - wd : (other == nullptr ? h[t] - s.retent[t] : h[t] - wd);
      if (d <= 0.0) {
        if (sf >= 0.0)
          q = sf * h[i] * law->values[wet_seep];
        else if (other != nullptr)
          q = sf * h[t] * law->values[wet_seep];
      } else if (other == nullptr) {
        q = sf >= 0.0 ? std::pow(d, five_thirds) * root / roughness(t, h)
                      : -std::pow(d, five_thirds) * root / roughness(i, h);
      } else {
        q = wetland_flux(*law, sf, d);
      }
    }
    return q * (1.0 - s.face_blockage(i, t, x));
  }

  // Flux (positive toward t) across the face between land cell `land` and
  // a lake of water-surface level z on the other side (`lake_below`: the
  // lake is t). The water runs on the difference of the levels with the
  // land cell's roughness or wetland law; its depth is the land cell's
  // depth above its retention, or, where the lake spills onto the land, the
  // lake level above the higher of the two cells' ground (both kinds of
  // lake, both schemes).
  double lake_face(int i, int t, bool x, int land, double z, bool lake_below, const double* h) const {
    const double level = h[land] + s.elev[land];
    const double sf = least((lake_below ? level - z : z - level) / s.dx + least_slope);
    const bool from_land = lake_below ? sf > 0.0 : sf < 0.0;
    const double d = from_land ? h[land] - s.retent[land] : z - std::max(s.elev[land], s.elev[lake_below ? t : i]);
    if (d <= 0.0) return 0.0;
    const double root = std::sqrt(std::fabs(sf));
    const double sign = sf < 0.0 ? -1.0 : 1.0;
    double q = 0.0;
    const wetland_record* law = s.law(land);
    if (law == nullptr) {
      q = sign * std::pow(d, five_thirds) * root / roughness(land, h);
    } else {
      const double above = d - law->values[wet_depth];
      q = above <= 0.0 ? sf * d * law->values[wet_seep] : wetland_flux(*law, sf, above);
    }
    return q * (1.0 - s.face_blockage(i, t, x));
  }

  // Flux of the face of cell i in direction x, with the lake rules of the
  // path (1: overland lakes, 3: channel lakes).
  double face(int path, int i, bool x, const double* h, bool& part) const {
    part = false;
    const int t = x ? s.right[i] : s.below[i];
    if (t <= 0 || closed(i, x)) return 0.0;
    if (path == 2) return land_face(i, t, x, h, part);
    const bool li = path == 1 ? s.in_olake(i) : s.in_clake(i);
    const bool lt = path == 1 ? s.in_olake(t) : s.in_clake(t);
    if (!li && !lt) return land_face(i, t, x, h, part);
    if (li && lt) return 0.0;
    const int lake = li ? i : t;
    const int land = li ? t : i;
    const double own = h[lake] + s.elev[lake];
    const double z = path == 1 ? s.olake_level(lake, own) : s.clake_level(lake, own);
    part = lt;  // a failing face of a lake cell is not counted
    return lake_face(i, t, x, land, z, lt, h);
  }

  bool lake_cell(int path, int i) const {
    return (path == 1 && s.in_olake(i)) || (path == 3 && s.in_clake(i));
  }

  // The face check: too much water moved, or more than the donor holds
  // (the water moved stands on the donor's open part).
  bool fails(int path, int i, int t, double dhh) const {
    const double a = std::fabs(dhh);
    if (a >= celerity_limit || a > height_limit) return true;
    const int donor = dhh >= 0.0 ? i : t;
    if (lake_cell(path, donor)) return false;
    return depth[donor] - a * s.area_factor(donor) < depth_floor;
  }

  // The messages of a failing face.
  void face_message(int path, int i, bool x, double step) const {
    const double q = (x ? out.flow_x : out.flow_y)[static_cast<std::size_t>(i)];
    const double dhh = q * step / s.dx;
    const double a = std::fabs(dhh);
    const int t = x ? s.right[i] : s.below[i];
    const int donor = dhh >= 0.0 ? i : t;
    const double left = depth[donor] - a * s.area_factor(donor);  // the donor's depth after the move
    if (path == 2) {
      overland_text(format_text(x ? "need to split...(x-dir) curr_du=%lf, dhh=%lf, h[j]+dhh=%lf\n"
                                  : "need to split...(y-dir) curr_du=%lf, dhh=%lf, h[j]+dhh=%lf\n",
                                a, dhh, left));
      return;
    }
    if (opt.quiet) return;
    const char* dir = x ? "x" : "y";
    if (a > celerity_limit) {
      overland_text(format_text("  ]%s:_U_%2.4lf H%2.4lf Q:%4.2lf dt:%4.2lf j:%d\n", dir, a, dhh, q, step, i));
      overland_text("    -> Cell Exceded Celerity Check\n");
    } else if (a > height_limit) {
      overland_text(format_text("  ]%s:U%2.4lf _H_%2.4lf Q:%4.2lf dt:%4.2lf j:%d\n", dir, a, dhh, q, step, i));
      overland_text("    -> Cell Exceeded Max Height Change\n");
    } else {
      overland_text(format_text("  ]%s: h+dh < 0.00   (h+dh=%lf)  j:%d\n", dir, left, i));
      overland_text("    -> Outflow Exceeded Water Depth\n");
    }
  }

  // One sweep of a sub-step (paths 2 and 3): the fluxes of every face of the
  // direction from the depths at the sub-step's start, the face checks
  // (unless the call goes on regardless, `go_on`), and each cell's sum of
  // the depth moved across its own two faces of the direction. Failing
  // faces print their lines in cell order afterwards. Returns true when a
  // failure counts; at a sub-step of 0.005 s or less the first failing face
  // sets `go_on` instead.
  bool sweep(int path, bool x, double step, bool& go_on) {
    const int n = s.n;
    double* flow = (x ? out.flow_x : out.flow_y).data();
    int* failed = st.face_failed.data();
    const router* self = this;
    const bool check = !go_on;
    const double dx = s.dx;
    const int any = block_loop(n, nullptr, 0, nullptr, [=](int lo, int hi, double*) {
      int flag = 0;
      for (int i = lo; i <= hi; ++i) {
        bool part = false;
        const double q = self->face(path, i, x, self->depth, part);
        flow[i] = q;
        int f = 0;
        if (check && part) {
          const int t = x ? self->s.right[i] : self->s.below[i];
          f = self->fails(path, i, t, q * step / dx) ? 1 : 0;
        }
        failed[i] = f;
        flag |= f;
      }
      return flag;
    }, threads);
    if (path == 3) limit_lake_gives(s, x, step, dx, flow, st.lake_allow);
    const int* prev = x ? s.left : s.above;
    double* w = work;
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int i = 1; i <= n; ++i) {
      const int in = prev[i];
      w[i] += (in > 0 ? flow[in] * step / dx : 0.0) - flow[i] * step / dx;
    }
    if (any == 0) return false;
    const bool small = step <= least_division_step;
    for (int i = 1; i <= n; ++i) {
      if (failed[i] == 0) continue;
      face_message(path, i, x, step);
      if (small) {  // no division: the call goes on, its failures no longer counted
        go_on = true;
        return false;
      }
    }
    return true;
  }

  // The depths take the changes of the sub-step (`lakes`: cells of these
  // lakes keep theirs), a blocked cell's spread over its open part; held
  // cells keep their depth and book the change.
  // The work array is cleared.
  void apply(int lakes) {
    const int n = s.n;
    const router* self = this;
    double* d = depth;
    double* w = work;
    const double area = dx2;
    const int skip = held_outlet;
    double sums[2] = {held_in, held_out};
    block_loop(n, st.block_sums.data(), 2, sums, [=](int lo, int hi, double* part) {
      double in = 0.0;
      double gone = 0.0;
      for (int i = lo; i <= hi; ++i) {
        const double dh = w[i];
        w[i] = 0.0;
        if (self->lake_cell(lakes, i)) continue;
        if (self->s.held(i)) {
          if (i != skip) add_held_change(dh, area, in, gone);
          continue;
        }
        d[i] += dh * self->s.area_factor(i);
      }
      part[0] = in;
      part[1] = gone;
      return 0;
    }, threads);
    held_in = sums[0];
    held_out = sums[1];
  }

  // The held outlet's change of the sub-step, before apply clears it.
  void book_held_outlet() {
    if (held_outlet > 0 && !s.in_lake(held_outlet)) outlet_vol += work[held_outlet] * dx2;
  }

  // Path 3: the water that crossed the faces between land and channel-lake
  // cells in the sub-step goes to the lakes' books.
  void book_lake_faces(double step) {
    const ade_lake_books& b = out.lakes;
    const int lakes = std::min({s.clake_count, static_cast<int>(b.chan_volume.size()) - 1,
                                static_cast<int>(b.chan_in.size()) - 1, static_cast<int>(b.chan_out.size()) - 1});
    for (int i = 1; i <= s.n; ++i) {
      for (const bool x : {true, false}) {
        const int t = x ? s.right[i] : s.below[i];
        if (t <= 0) continue;
        const bool li = s.in_clake(i);
        const bool lt = s.in_clake(t);
        if (li == lt) continue;
        const double v = step * s.dx * (x ? out.flow_x : out.flow_y)[static_cast<std::size_t>(i)];
        const int u = s.clake[lt ? t : i];
        if (u > lakes) continue;
        const double gain = lt ? v : -v;
        const std::size_t k = static_cast<std::size_t>(u);
        out.lakes.chan_volume[k] += gain;
        if (gain > 0.0)
          out.lakes.chan_in[k] += gain;
        else
          out.lakes.chan_out[k] -= gain;
      }
    }
  }

  void save_lakes() {
    st.lake_volume_saved.assign(out.lakes.chan_volume.begin(), out.lakes.chan_volume.end());
    st.lake_in_saved.assign(out.lakes.chan_in.begin(), out.lakes.chan_in.end());
    st.lake_out_saved.assign(out.lakes.chan_out.begin(), out.lakes.chan_out.end());
  }
  void restore_lakes() {
    std::copy(st.lake_volume_saved.begin(), st.lake_volume_saved.end(), out.lakes.chan_volume.begin());
    std::copy(st.lake_in_saved.begin(), st.lake_in_saved.end(), out.lakes.chan_in.begin());
    std::copy(st.lake_out_saved.begin(), st.lake_out_saved.end(), out.lakes.chan_out.begin());
  }

  // Paths 2 (plain grids) and 3 (channel lakes): sub-steps with checks and
  // divisions.
  void run_substeps(int path) {
    const int n = s.n;
    const double dt = opt.dt;
    st.ov_sweep_toggle = st.ov_sweep_toggle == 0 ? 1 : 0;
    double step = dt;
    if (st.ov_step_countdown >= 1 && st.ov_step_saved > 0.0) {
      step = st.ov_step_saved;
      st.reduced = 1;
      --st.ov_step_countdown;
    } else {
      st.ov_step_countdown = 0;
      if (st.reduced != 0 && !opt.quiet)
        overland_text(format_text("Resetting time step to %4.2lf for overland flow...\n", dt));
      st.reduced = 0;
    }
    double* d = depth;
    double* w = work;
    double* saved = st.ov_depth_saved.data();
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int i = 1; i <= n; ++i) saved[i] = d[i];
    if (path == 3) save_lakes();
    const bool y_first = st.ov_sweep_toggle == 1;
    int divisions = 0;
    bool go_on = false;
    for (;;) {  // an attempt over the whole interval; at most 6
#pragma omp parallel for schedule(static) num_threads(threads)
      for (int i = 1; i <= n; ++i) {
        d[i] = saved[i];
        w[i] = 0.0;
      }
      if (path == 3) {
        restore_lakes();
        std::fill(out.flow_x.begin(), out.flow_x.end(), 0.0);
        std::fill(out.flow_y.begin(), out.flow_y.end(), 0.0);
      }
      held_in = held_out = outlet_vol = 0.0;
      double elapsed = 0.0;
      bool divided = false;
      while (!(std::fabs(elapsed - dt) < end_tolerance || elapsed > dt)) {
        if (path == 3) set_allowance(s, out.lakes, nullptr, nullptr, st.lake_allow);
        for (const bool x : {!y_first, y_first}) {
          if (!sweep(path, x, step, go_on) || go_on) continue;
          if (divisions < max_divisions) {
            step /= division;
            if (!opt.quiet) overland_text(format_text(" *Changing overland time step to %4.2lf seconds...\n", step));
            st.ov_step_saved = step;
            st.ov_step_countdown = countdown_calls;
            ++divisions;
            divided = true;
            break;
          }
          go_on = true;
          if (!opt.quiet) overland_text(" *Time step to small to divide, continuing with current time step\n");
        }
        if (divided) break;
        if (path == 3) book_lake_faces(step);
        book_held_outlet();
        apply(path);
        elapsed += step;
      }
      if (!divided) return;
    }
  }

  // Path 1 (overland lakes): one pass over the interval per direction, x
  // then y, each applied before the next; the water crossing a lake's edge
  // goes to the lake's routed volume. On the calling thread.
  void run_overland_lakes() {
    const double dt = opt.dt;
    for (const bool x : {true, false}) {
      double* flow = (x ? out.flow_x : out.flow_y).data();
      for (int i = 1; i <= s.n; ++i) {
        bool part = false;
        flow[i] = face(1, i, x, depth, part);
      }
      set_allowance(s, out.lakes, nullptr, nullptr, st.lake_allow);
      limit_lake_gives(s, x, dt, s.dx, flow, st.lake_allow);
      limit_land_gives(x, dt, flow);
      for (int i = 1; i <= s.n; ++i) {
        const double q = flow[i];
        if (q == 0.0) continue;
        const int t = x ? s.right[i] : s.below[i];
        const double dhh = q * dt / s.dx;
        if (s.in_olake(t)) {
          work[i] -= dhh;
          book_oland(t, dhh);
        } else if (s.in_olake(i)) {
          work[t] += dhh;
          book_oland(i, -dhh);
        } else {
          work[i] -= dhh;
          work[t] += dhh;
        }
      }
      book_held_outlet();
      apply(1);
    }
  }
  // Path 1 takes the whole interval in one pass per direction, with no
  // face checks: a land cell's outflows across the direction's two faces
  // are scaled down together to the depth it holds.
  void limit_land_gives(bool x, double step, double* flow) const {
    const int* prev = x ? s.left : s.above;
    const double per_flow = step / s.dx;
    for (int i = 1; i <= s.n; ++i) {
      if (s.in_lake(i) || s.held(i)) continue;
      const int p = prev[i];
      const bool ahead = flow[i] > 0.0;
      const bool behind = p > 0 && flow[p] < 0.0;
      if (!ahead && !behind) continue;
      const double has = std::max(depth[i], 0.0);
      const double give = ((ahead ? flow[i] : 0.0) - (behind ? flow[p] : 0.0)) * per_flow * s.area_factor(i);
      if (give > has) {
        const double keep = has / give;
        if (ahead) flow[i] *= keep;
        if (behind) flow[p] *= keep;
      }
      // The update rounds: a cell that gives all it holds may lose a few
      // units in the last place more. Its outflows shrink by as much, so
      // that no rounding leaves it below empty.
      for (int k = 0; k < 64 && taken(i, p, ahead, behind, step, flow) > has; ++k) {
        if (ahead) flow[i] *= 1.0 - 0x1p-50;
        if (behind) flow[p] *= 1.0 - 0x1p-50;
      }
      if (taken(i, p, ahead, behind, step, flow) > has) {
        if (ahead) flow[i] = 0.0;
        if (behind) flow[p] = 0.0;
      }
    }
  }

  // The depth land cell i loses by its outflows of a pass (flow[i] toward
  // the next cell, flow[p] toward the previous one), rounded as the pass
  // and its update round them. An inflow across the other face can only
  // lessen the loss, so a cell that loses no more than its depth this way
  // stays at or above zero.
  double taken(int i, int p, bool ahead, bool behind, double step, const double* flow) const {
    const double from_behind = behind ? -flow[p] * step / s.dx : 0.0;
    const double from_ahead = ahead ? flow[i] * step / s.dx : 0.0;
    return (from_behind + from_ahead) * s.area_factor(i);
  }

  void book_oland(int cell, double dh) {
    const int u = s.olake[cell];
    if (u >= 1 && u <= out.lakes.oland_count) out.lakes.oland[u].inflow_volume += dh * dx2;
  }
};

void size_work(std::vector<double>& v, std::size_t n) {
  if (v.size() != n) v.assign(n, 0.0);
}

}  // namespace

explicit_result explicit_route(const explicit_surface& surface, const explicit_options& opt, explicit_state& state) {
  explicit_result result;
  const int n = surface.base.n;
  if (n <= 0) return result;
  explicit_run_state& st = *state.run;
  const std::size_t cells = static_cast<std::size_t>(n) + 1;
  size_work(st.ov_depth_saved, cells);
  if (st.face_failed.size() != cells) st.face_failed.assign(cells, 0);
  if (st.block_sums.size() < 2 * loop_blocks(n)) st.block_sums.assign(2 * loop_blocks(n), 0.0);
  router r(surface, opt, state);
  // The threads follow the work of the whole interval: the cells times the
  // passes over them, five a sub-step (two sweeps of two passes and the
  // update), as many sub-steps as the step of this call makes.
  const double step = st.ov_step_countdown >= 1 && st.ov_step_saved > 0.0 ? st.ov_step_saved : opt.dt;
  const double substeps = step > 0.0 && opt.dt > step ? std::min(std::ceil(opt.dt / step), 1e6) : 1.0;
  r.threads = work_threads(n, 5 * static_cast<long long>(substeps) + 2);
  if (surface.base.clake != nullptr)
    r.run_substeps(3);
  else if (surface.base.olake != nullptr)
    r.run_overland_lakes();
  else
    r.run_substeps(2);
  result.outlet = r.outlet_vol;
  result.held_in = r.held_in;
  result.held_out = r.held_out;
  return result;
}

double explicit_finish(const explicit_surface& surface, const explicit_options& opt, explicit_state& state) {
  const ade_surface& s = surface.base;
  const int n = s.n;
  double volume = 0.0;
  const int o = opt.outlet;
  if (opt.outlet_drains && o >= 1 && o <= n && !s.held(o) && !s.in_lake(o)) {
    double& h = state.depth[static_cast<std::size_t>(o)];
    if (h > 0.0) {
      outlet_outflow outlet;
      outlet.cell = o;
      outlet.width = s.dx;
      outlet.root_slope = std::sqrt(std::max(opt.outlet_slope, 0.0));
      outlet.exponent = outlet_exponent;
      outlet.n = s.rough[o];
      outlet.e = s.rexp[o];
      const double q = outlet.discharge(h, h);
      const double area = s.dx * s.dx;
      const double f = s.area_factor(o);
      volume = outlet_outflow::take(h, opt.dt * q / area * f, q, opt.dt, area, f);
    }
  }
  double* fx = state.flow_x.data();
  double* fy = state.flow_y.data();
  const double dx = s.dx;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  for (int i = 1; i <= n; ++i) {
    fx[i] *= dx;
    fy[i] *= dx;
  }
  return volume;
}
