#include "overland/ade_routing.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include <omp.h>

#include "core/block_loop.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "overland/lake_gives.h"
#include "overland/outlet_outflow.h"
#include "overland/overland_messages.h"
#include "weather/weather_state.h"

namespace {

// The kernels that take several cells at a time come in three copies: for
// processors with AVX-512, for those with AVX2 and for the rest (any x86-64,
// or the processor of a build for the build machine), one chosen when the
// program starts. All round alike (no fused multiply-add anywhere), so the
// results are the same on every processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define WADRO_LANES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define WADRO_LANES
#endif

constexpr double tiny = 1e-16;
constexpr double two_thirds = 2.0 / 3.0;
// m: below this a cell's water is a film the predictor-corrector may drain
// within one sweep.
constexpr double pc_film = 1e-5;
// The most equal passes the predictor-corrector splits an interval into.
constexpr int pc_max_parts = 64;
constexpr double snow_flow_factor = 5489647.45;  // g over the kinematic viscosity of water, 1/(m s)
// No limit on a face's discharge (face_flux's and plain_face's limit per
// metre of level difference, for a face law taken as it is).
constexpr double no_limit = std::numeric_limits<double>::max();
// The share of its upstream depth that a face's level difference must
// reach for the sub-step to resolve the face's levelling (levelling_rate).
// Below it the levelling limit may hold the face, at a cost in the level of
// no more than that share of the depth: a quarter of the quarter of the
// depth that the test lets a sweep change a cell.
constexpr double held_level_share = 0.0625;
// m: below this depth the stability test takes a cell's water for a film
// whose changes it does not weigh.
constexpr double film_depth = 0.01;

// h^(2/3), as pow(h, 2/3) to within about one unit in the last place, at a
// fraction of its cost, and in a form that a loop takes several cells at a
// time: the inverse cube root r = h^(-1/3) is guessed from the bits of h as
// a float (within some 4 %), refined by two third-order steps and a Newton
// step, and h^(2/3) = h x r. It holds for h in 1e-30 .. 1e30
// (lanes_power_range); two_thirds_power sends other arguments to pow.
inline double two_thirds_power_lanes(double h) {
  const std::int32_t bits = std::bit_cast<std::int32_t>(static_cast<float>(h));
  const std::int32_t guess = 0x54a2fa8c - static_cast<std::int32_t>(static_cast<float>(bits) * (1.0f / 3.0f));
  double r = static_cast<double>(std::bit_cast<float>(guess));
  for (int k = 0; k < 2; ++k) {
    const double e = 1.0 - h * r * r * r;
    r += r * e * (1.0 / 3.0 + e * (2.0 / 9.0));
  }
  const double e = 1.0 - h * r * r * r;
  r += r * e * (1.0 / 3.0);
  return h * r;
}

inline bool lanes_power_range(double h) { return h >= 1e-30 && h <= 1e30; }

inline double two_thirds_power(double h) {
  return lanes_power_range(h) ? two_thirds_power_lanes(h) : std::pow(h, two_thirds);
}

// A sweep's face passes at most half the water that would level its two
// cells. A sweep moves every face's water on the levels of its start, so a
// face whose discharge would pass more over the sweep than levels its
// cells turns the level difference over: the cells swap the roles of
// higher and lower and the next sweep sends the water back. Deep water
// does that at sub-steps that suit its depth, since its discharge grows
// with depth much faster than the level difference that drives it
// (sloshing pits, and an answer that follows the course of the sub-steps
// rather than the water). For the diffusive wave linearised about the
// face, a sweep changes the level differences of the shortest wave a row
// of cells holds by the factor 1 - 4 w, w being the share of the levelling
// water the faces pass; w up to a quarter keeps every wave from turning
// over, and a face held to it levels its cells within a few sweeps, as the
// water would within the sweep. Where a face passes less, which is
// wherever the flow is not much faster than the sweep, the law stands as
// it is. The limit per metre of level difference over a sweep of a
// seconds is dx^2 / (2 a) over the sum of the two cells' level changes
// per unit of water (1 a cell; more where part of the area is blocked or a
// snowpack's pores hold the water); levelling_limit gives dx^2 / (2 a).
inline double levelling_limit(double dx2, double seconds) {
  return seconds > 0.0 ? 0.5 * dx2 / seconds : no_limit;
}

// Level change of cell i per unit of water given to the whole cell area,
// for the levelling limit; a lake cell, whose level the whole lake takes
// up, counts as its neighbour t on the face.
double level_factor(const ade_surface& s, int i, int t) {
  if (s.in_lake(i)) i = t;
  double f = s.area_factor(i);
  if (s.swe != nullptr && s.swe[i] > tiny && s.snow_porosity(i) > 0.0) f /= s.snow_porosity(i);
  return f;
}

// The water levels u of cell i and v of its neighbour t that drive the
// flow across their face at depths h; false when the face is closed (two
// cells of one kind of lake).
bool face_levels(const ade_surface& s, int i, int t, const double* h, double& u, double& v) {
  u = h[i];
  v = h[t];
  if (s.swe != nullptr) {
    if (s.swe[i] > tiny && s.snow_porosity(i) > 0.0) u /= s.snow_porosity(i);
    if (s.swe[t] > tiny && s.snow_porosity(t) > 0.0) v /= s.snow_porosity(t);
  }
  u += s.elev[i];
  v += s.elev[t];
  if (s.olake != nullptr) {
    const bool li = s.in_olake(i);
    const bool lt = s.in_olake(t);
    if (li && lt) return false;
    if (li) u = s.olake_level(i, u);
    if (lt) v = s.olake_level(t, v);
  }
  if (s.clake != nullptr) {
    const bool li = s.in_clake(i);
    const bool lt = s.in_clake(t);
    if (li && lt) return false;
    if (li) u = s.clake_level(i, u);
    if (lt) v = s.clake_level(t, v);
  }
  return true;
}

// The levelling rate of a face (1/s) whose law passes q across the level
// difference `gap` from an upstream cell of depth h, with level factors
// f_sum of its two cells (2 for two whole cells): 4 / dx^2 times this,
// times the sub-step, is the share of the levelling limit the face's law
// asks for at the larger of its level difference and held_level_share of
// the depth. Faces from a film do not count.
inline double levelling_rate(double q, double gap, double h, double f_sum) {
  if (!(h > film_depth)) return 0.0;
  return std::fabs(q) * 0.5 * f_sum / std::max(gap, held_level_share * h);
}

// Discharge (m3/s) across the right (x) or lower (y) face of cell i, positive
// toward the neighbour; inv_dx is 1 over the cell size; per_level is the
// levelling limit of the sweep (levelling_limit; no_limit for the law as
// it is). `rate` (else null) is raised to the face's levelling rate.
double face_flux(const ade_surface& s, int i, bool x, const double* h, double inv_dx, double per_level,
                 double* rate = nullptr) {
  const int t = s.downstream(i, x);
  if (t <= 0) return 0.0;
  if (s.dike != nullptr && (s.dike[i] & (x ? 2 : 4)) != 0) return 0.0;
  double u = 0.0;
  double v = 0.0;
  if (!face_levels(s, i, t, h, u, v)) return 0.0;
  const double slope = (u - v) * inv_dx;
  if (std::fabs(slope) < tiny) return 0.0;
  const double f_sum = level_factor(s, i, t) + level_factor(s, t, i);
  const double most = std::fabs(u - v) * per_level / f_sum;
  const int up = slope > 0.0 ? i : t;
  const auto limited = [&](double q) {
    if (rate != nullptr) *rate = std::max(*rate, levelling_rate(q, std::fabs(u - v), h[up], f_sum));
    return std::fabs(q) < most ? q : (q > 0.0 ? most : -most);
  };
  const double blocked = s.face_blockage(i, t, x);
  // A lake spills at its level above the higher of the two cells' ground.
  const bool lake_up = (s.olake != nullptr && s.in_olake(up)) || (s.clake != nullptr && s.in_clake(up));
  double depth = (slope > 0.0 ? u : v) - (lake_up ? std::max(s.elev[i], s.elev[t]) : s.elev[up]);
  const wetland_record* law = s.law(up);
  if (law == nullptr) depth -= s.retent[up];
  if (depth < tiny) return 0.0;
  double base = 0.0;
  if (law != nullptr) {
    const double ht = law->values[wet_depth];
    const double at = law->values[wet_seep];
    if (depth <= ht) return limited(depth * slope * at * s.dx);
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
  return limited((vel * depth * s.dx + base) * (1.0 - blocked));
}

// The ground of a plain grid (ade_surface::plain): Manning flow on the
// water-surface slope, nothing else. `rough` is the cells' Manning n at
// their present depths (the surface's own n when no cell's n changes with
// depth). The work arrays (cells 0 .. n) receive each cell's speed for a
// sweep's depths (plain_cells), which the faces then read with the depths
// and the ground: a face takes its cells' levels (ground plus depth) and
// flowing depths (level less ground, less retention) as it goes, which
// costs it a few additions and spares the cells' loop two arrays to write.
struct plain_ground {
  const double* elev;
  const double* retent;
  const double* rough;
  double dx;
  double inv_dx;  // 1 / dx
  double* speed;  // Manning velocity at a unit slope, d^(2/3) / n, m/s; 0: no flowing depth
  // Added to a neighbour's level: +inf at element 0, the neighbour of a
  // face toward no cell, which then lies above any level and, with no
  // speed, does not flow (set by plain_cells); 0 elsewhere, as the work
  // arrays are sized (nothing else writes them).
  double* beyond;
};

// The work arrays of plain_ground, in one block of 2 (n + 1) doubles.
constexpr std::size_t plain_work_arrays = 2;
plain_ground plain_ground_of(const ade_surface& s, const double* rough, double* work) {
  const std::size_t cells = static_cast<std::size_t>(s.n) + 1;
  return plain_ground{s.elev, s.retent, rough, s.dx, 1.0 / s.dx, work, work + cells};
}

// A cell's level and flowing depth at depth hi (plain_ground): the same
// numbers wherever they are taken.
inline double cell_level(double hi, double elev) { return hi + elev; }
inline double flowing_depth(double level, double elev, double retent) { return (level - elev) - retent; }

// Each cell's speed (plain_ground) for cells lo .. hi at depths h; with lo 1
// also element 0, the face toward no neighbour (no speed, a level above
// any). A face takes its upstream cell's speed: the power is taken once a
// cell and a sweep, in a loop without neighbours, rather than once a face
// at the end of the face's chain of reads and selections. Written without
// branches; a flowing depth outside the lanes' power range sends the block
// again, one cell at a time, with pow where needed.
WADRO_LANES void plain_cells(const plain_ground& g, const double* h, int lo, int hi) {
  double odd = 0.0;  // a double, so that the loop's lanes are all of one width
  const double* elev = g.elev;
  const double* retent = g.retent;
  const double* rough = g.rough;
  double* speed = g.speed;
  if (lo == 1) {
    speed[0] = 0.0;
    g.beyond[0] = std::numeric_limits<double>::infinity();
  }
#pragma omp simd reduction(max : odd)
  for (int i = lo; i <= hi; ++i) {
    const double dep = flowing_depth(cell_level(h[i], elev[i]), elev[i], retent[i]);
    const bool flows = !(dep < tiny);
    const double d = flows ? dep : 1.0;
    odd = lanes_power_range(d) ? odd : 1.0;
    speed[i] = flows ? two_thirds_power_lanes(d) / rough[i] : 0.0;
  }
  if (odd == 0.0) return;
  for (int i = lo; i <= hi; ++i) {
    const double dep = flowing_depth(cell_level(h[i], elev[i]), elev[i], retent[i]);
    speed[i] = !(dep < tiny) ? two_thirds_power(dep) / rough[i] : 0.0;
  }
}

// Discharge across a face on a plain grid from the values of its cells
// (plain_ground): level u, flowing depth di and speed si of the cell and
// v, dt, st of its neighbour, at depths hi and ht. Written without
// branches, so that a loop over the cells takes several at a time: every
// value is read for both cells and the upstream one selected. A face flows where the slope is not level and
// the upstream cell has a speed. The face toward no neighbour reads
// element 0: its level above any (plain_ground::beyond) makes the
// neighbour the face's upstream cell, with no speed (the slope is held to
// the largest number for the root, so that no speed times an infinite root
// makes a number that is not one). `most` is the sweep's levelling limit
// per metre of level difference (face_flux's per_level over 2: a cell's
// level changes by the water given to it). `rate_out` is set to the face's
// levelling rate (levelling_rate).
inline double plain_face(double u, double v, double di, double dt, double si, double st, double hi, double ht,
                         double dx, double inv_dx, double most, double& rate_out) {
  const double slope = (u - v) * inv_dx;
  const bool down = slope > 0.0;
  const double steep = std::fabs(slope);
  const double speed_up = steep < tiny ? 0.0 : (down ? si : st);
  const double root = std::sqrt(std::min(steep, std::numeric_limits<double>::max()));
  const double vel = (down ? 1.0 : -1.0) * (speed_up * root);
  const double q = vel * (down ? di : dt) * dx;
  const double gap = std::fabs(u - v);
  const double cap = gap * most;
  const double held = std::fabs(q) < cap ? q : (down ? cap : -cap);
  const double hup = down ? hi : ht;
  const double k = std::fabs(q) / std::max(gap, held_level_share * hup);
  // (A face that does not flow has no discharge to raise the rate.)
  rate_out = hup > film_depth ? k : 0.0;
  return speed_up != 0.0 ? held : 0.0;
}

// Face discharges of cells lo .. hi on a plain grid, toward `next`, under
// the levelling limit `most` (plain_face), from the cells' values that
// plain_cells set for every cell; returns the largest levelling rate of
// their faces.
WADRO_LANES double scattered_faces(const plain_ground& g, const int* next, int lo, int hi, const double* h,
                                   double most, double* flux) {
  double rate = 0.0;
  const double* elev = g.elev;
  const double* retent = g.retent;
  const double* speed = g.speed;
  const double* beyond = g.beyond;
  const double dx = g.dx;
  const double inv_dx = g.inv_dx;
#pragma omp simd reduction(max : rate)
  for (int i = lo; i <= hi; ++i) {
    const int t = next[i];
    const double u = cell_level(h[i], elev[i]);
    const double v = cell_level(h[t], elev[t]);
    const double di = flowing_depth(u, elev[i], retent[i]);
    const double dt = flowing_depth(v, elev[t], retent[t]);
    double k = 0.0;
    flux[i] = plain_face(u, v + beyond[t], di, dt, speed[i], speed[t], h[i], h[t], dx, inv_dx, most, k);
    rate = k > rate ? k : rate;
  }
  return rate;
}

// The same for cells lo .. hi whose neighbours all lie `shift` cells on,
// read in runs rather than one by one: the same discharges and rate.
WADRO_LANES double shifted_faces(const plain_ground& g, int shift, int lo, int hi, const double* h, double most,
                                 double* flux) {
  double rate = 0.0;
  const int count = hi - lo + 1;
  const double* elev = g.elev + lo;
  const double* retent = g.retent + lo;
  const double* speed = g.speed + lo;
  const double* elev_t = elev + shift;
  const double* retent_t = retent + shift;
  const double* speed_t = speed + shift;
  const double* hs = h + lo;
  const double* hs_t = hs + shift;
  double* out = flux + lo;
  const double dx = g.dx;
  const double inv_dx = g.inv_dx;
#pragma omp simd reduction(max : rate)
  for (int j = 0; j < count; ++j) {
    const double u = cell_level(hs[j], elev[j]);
    const double v = cell_level(hs_t[j], elev_t[j]);
    double k = 0.0;
    out[j] = plain_face(u, v, flowing_depth(u, elev[j], retent[j]), flowing_depth(v, elev_t[j], retent_t[j]), speed[j],
                        speed_t[j], hs[j], hs_t[j], dx, inv_dx, most, k);
    rate = k > rate ? k : rate;
  }
  return rate;
}

// The runs of a grid's cells whose neighbours (`next`) lie at one distance
// ahead, of at least runs_min cells; the cells between them form runs read
// one by one (shift 0).
constexpr int runs_min = 32;

neighbour_runs runs_of(const int* next, int n) {
  neighbour_runs r;
  for (int i = 1; i <= n;) {
    const int shift = next[i] > i ? next[i] - i : 0;
    int j = i;
    if (shift > 0)
      while (j < n && next[j + 1] == j + 1 + shift) ++j;
    const bool run = shift > 0 && j - i + 1 >= runs_min;
    if (run || r.shift.empty() || r.shift.back() != 0) {
      r.start.push_back(i);
      r.shift.push_back(run ? shift : 0);
    }
    i = j + 1;
  }
  r.start.push_back(n + 1);
  return r;
}

// Face discharges of cells lo .. hi toward `next`, whose runs are `runs`
// (runs_of), from the cells' values (plain_cells): scattered_faces and
// shifted_faces run by run. Returns the largest levelling rate of the
// faces.
double plain_faces(const plain_ground& g, const int* next, const neighbour_runs& runs, int lo, int hi,
                   const double* h, double most, double* flux) {
  const std::vector<int>& start = runs.start;
  std::size_t k = static_cast<std::size_t>(std::upper_bound(start.begin(), start.end(), lo) - start.begin());
  k = k > 0 ? k - 1 : 0;
  double rate = 0.0;
  for (; k + 1 < start.size() && start[k] <= hi; ++k) {
    const int a = std::max(lo, start[k]);
    const int b = std::min(hi, start[k + 1] - 1);
    if (a > b) continue;
    const int shift = runs.shift[k];
    rate = std::max(rate, shift > 0 ? shifted_faces(g, shift, a, b, h, most, flux)
                                    : scattered_faces(g, next, a, b, h, most, flux));
  }
  return rate;
}

// Face discharges toward the right (x) or lower neighbours for depths h, on
// `threads` threads, under the levelling limit per_level (face_flux);
// returns the largest levelling rate of the faces. On a plain grid whose
// Manning n changes with depth, `rough_work` (else null) first receives
// every cell's n at depth h; on a plain grid `cell_work` receives the
// cells' values of plain_ground, and `runs` are the runs of the neighbours
// (runs_of).
double face_fluxes(const ade_surface& s, bool x, const double* h, double per_level, double* rough_work,
                   double* cell_work, const neighbour_runs& runs, double* flux, int threads) {
  const int n = s.n;
  // (A cell whose area is partly blocked changes its level more for the
  // water it gets, which the levelling limit of the plain loop leaves out.)
  if (s.plain() && s.block_frac == nullptr) {
    const int* next = x ? s.right : s.below;
    const plain_ground g = plain_ground_of(s, rough_work != nullptr ? rough_work : s.rough, cell_work);
    const double* rough = s.rough;
    const double* rexp = s.rexp;
    const long long blocks = static_cast<long long>(loop_blocks(n));
#pragma omp parallel for schedule(static) num_threads(threads)
    for (long long b = 0; b < blocks; ++b) {
      const int lo = static_cast<int>(b) * loop_block + 1;
      const int hi = std::min(n, lo + loop_block - 1);
      if (rough_work != nullptr)
        for (int i = lo; i <= hi; ++i) rough_work[i] = effective_roughness(rough[i], rexp[i], h[i]);
      plain_cells(g, h, lo, hi);
    }
    double rate = 0.0;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(max : rate)
    for (long long b = 0; b < blocks; ++b) {
      const int lo = static_cast<int>(b) * loop_block + 1;
      const int hi = std::min(n, lo + loop_block - 1);
      rate = std::max(rate, plain_faces(g, next, runs, lo, hi, h, 0.5 * per_level, flux));
    }
    return rate;
  }
  const double inv_dx = 1.0 / s.dx;
  double rate = 0.0;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(max : rate)
  for (int i = 1; i <= n; ++i) flux[i] = face_flux(s, i, x, h, inv_dx, per_level, &rate);
  return rate;
}

// The share of a cell's depth (deeper than 0.01 m) that a change over a
// sweep of a seconds must exceed to count as too large for comfort, at the
// stability factor: reported only in sweeps over 0.1 s.
inline double large_change(double a, double factor) {
  return a > 0.1 ? 0.5 * factor : std::numeric_limits<double>::infinity();
}

// Depth update of cells lo .. hi over a sweep of a seconds, for a grid
// without lakes, boundary cells or blocked areas: adds the sweep's
// discharge to the face volumes `vol` and the net inflow (a_area = a over
// the cell area) to the depths d, negative depths set to 0. Returns 2 for a
// depth that is not a number or below -1e-5 m, else 1 for one below -1e-8 m
// or a change over big x the depth of a cell deeper than 0.01 m, else 0.
// Written without branches (flux[0], read for a cell without an upstream
// neighbour, is dropped).
WADRO_LANES int plain_update(const int* prev, const double* flux, double a, double a_area, double big, int lo, int hi,
                             double* vol, double* d) {
  double bad = 0.0;  // doubles, so that the loop's lanes are all of one width
  double large = 0.0;
#pragma omp simd reduction(max : bad, large)
  for (int i = lo; i <= hi; ++i) {
    const double out = flux[i];
    vol[i] += out * a;
    const int in = prev[i];
    const double from = flux[in];
    const double change = ((in > 0 ? from : 0.0) - out) * a_area;
    const double before = d[i];
    const double next = before + change;
    bad = (next != next || next < -1e-5) ? 1.0 : bad;
    large = (next < -1e-8 || (std::fabs(change) > big * before && before > 0.01)) ? 1.0 : large;
    d[i] = next < 0.0 ? 0.0 : next;
  }
  return bad != 0.0 ? 2 : (large != 0.0 ? 1 : 0);
}

struct stability_result {
  double worst = 0.0;
  int cell = 0;
  bool unstable = false;
};

// Depth changes that the face discharges of the previous interval would make
// over a sub-step a, against the stability factor: tests the y direction
// (into ry) and the x direction (into rx) of every cell deeper than 0.01 m,
// neither lake cells nor boundary cells, and with `faces_too` the
// levelling of the faces of those cells at their depths (the ratio of a to
// the longest sub-step it allows); `deep` (null: unknown) marks the blocks
// of loop_block cells that hold one, and the test skips the others.
// The blocks are tested on `threads` threads, each into slots of its own
// (`parts`, stability_slots a block), and the slots taken in block order,
// so that the worst cell is the first of the largest ratio, as in one pass
// in cell order.
constexpr int stability_slots = 7;

void stability_test(const ade_surface& s, double dx2, double a, const double* depth, const double* fx,
                    const double* fy, const double* deep, double factor, bool faces_too, int threads, double* parts,
                    stability_result& ry, stability_result& rx) {
  const bool lakes = s.lakes();
  const bool skip = s.btype != nullptr;
  const double inv_dx = 1.0 / s.dx;
  // With `faces_too`, the faces of the cell's direction weigh as well, at
  // their levelling rate for the depths (a x 4 / dx^2 x the rate; the
  // routing's sweeps measure it as they go, so this is for an interval
  // that follows none).
  const auto face_ratio = [&](int p, bool x) {
    if (!faces_too || p <= 0) return 0.0;
    double rate = 0.0;
    face_flux(s, p, x, depth, inv_dx, no_limit, &rate);
    return a * 4.0 / dx2 * rate;
  };
  const auto check = [&](int i, int in, bool x, const double* flux, double* r, double& greens) {
    double dh = ((in > 0 ? flux[in] : 0.0) - flux[i]) * a / dx2;
    if (s.block_frac != nullptr) dh = s.block_frac[i] < 1.0 ? dh / (1.0 - s.block_frac[i]) : 0.0;
    const double faces = std::max(face_ratio(in, x), face_ratio(i, x)) / factor;
    const double ratio = std::max(std::fabs(dh) / (0.25 * factor * depth[i]), faces);
    if (std::isnan(ratio)) {
      greens += 1.0;
      return;
    }
    if (ratio > r[0]) {
      r[0] = ratio;
      r[1] = i;
    }
    if (a > 0.1 && (std::fabs(dh) / depth[i] > 0.25 * factor || faces > 1.0)) r[2] = 1.0;
  };
  block_loop(
      s.n, parts, stability_slots, nullptr,
      [&](int lo, int hi, double* part) {
        std::fill(part, part + stability_slots, 0.0);
        if (deep != nullptr && deep[(lo - 1) / loop_block] == 0.0) return 0;  // no deep cell in this block
        for (int i = lo; i <= hi; ++i) {
          if (!(depth[i] > film_depth)) continue;
          if (lakes && s.in_lake(i)) continue;
          if (skip) {
            const int b = s.btype[i];
            if (b == 2 || b == 3 || b == 4 || b == 5 || b == 8 || b == 9) continue;
          }
          check(i, s.above[i], false, fy, part, part[6]);
          check(i, s.left[i], true, fx, part + 3, part[6]);
        }
        return 0;
      },
      threads);
  const std::size_t blocks = loop_blocks(s.n);
  for (std::size_t b = 0; b < blocks; ++b) {
    const double* part = parts + stability_slots * b;
    for (stability_result* r : {&ry, &rx}) {
      const double* p = r == &ry ? part : part + 3;
      if (p[0] > r->worst) {
        r->worst = p[0];
        r->cell = static_cast<int>(p[1]);
      }
      if (p[2] != 0.0) r->unstable = true;
    }
    for (double g = part[6]; g > 0.0; g -= 1.0) std::fputs("green", stdout);
  }
}

// The most threads of a region of fast_sweeps.
constexpr int max_fast_threads = 256;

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
  // The cell that made the predictor-corrector give up, what it held and
  // what it would have given (m).
  int pc_worst_cell = 0;
  double pc_worst_depth = 0.0;
  double pc_worst_given = 0.0;
  const double* deep_blocks = nullptr;  // blocks of cells deeper than 0.01 m at entry (null: unknown)
  double face_rate = 0.0;               // the attempt's largest levelling rate of a face, 1/s
  int threads = 1;                      // of the call's loops over the cells
  double* rough_work = nullptr;         // cells' Manning n at the sweep's depths, null: n fixed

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
    block_loop(
        s.n, st.block_sums.data(), 2, sums,
        [&](int lo, int hi, double* part) {
          double in = 0.0;
          double gone = 0.0;
          for (int i = lo; i <= hi; ++i) {
            if (i == skip || !sf.held(i) || sf.in_lake(i)) continue;
            add_held_change(dh[i], area, in, gone);
          }
          part[0] = in;
          part[1] = gone;
          return 0;
        },
        threads);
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
    const double a_area = a / area;
    // The water the faces bring to cell i, m over the whole cell; a held
    // cell books it as it is, a blocked cell's depth takes it on its open
    // part.
    const auto moved_at = [=](int i) {
      const int in = prev[i];
      return ((in > 0 ? flux[in] : 0.0) - flux[i]) * a_area;
    };
    if (!lakes && !held && s.block_frac == nullptr) {
      // Neither lakes, boundary cells nor blocked areas: the same update
      // without branches, several cells at a time (flux[0], read for a cell
      // without an upstream neighbour, is dropped).
      const double big = large_change(a, factor);
      const int codes = block_loop(
          n, nullptr, 0, nullptr,
          [=](int lo, int hi, double*) {
            if (start != nullptr) std::copy(d + lo, d + hi + 1, start + lo);
            if (fresh) std::fill(vol + lo, vol + hi + 1, 0.0);
            return plain_update(prev, flux, a, a_area, big, lo, hi, vol, d);
          },
          threads);
      return codes > 1 ? 2 : codes;
    }
    double sums[2] = {held_in, held_out};
    const double big = large_change(a, factor);
    const int combined = block_loop(
        n, st.block_sums.data(), 2, held ? sums : nullptr,
        [=](int lo, int hi, double* part) {
          double in_sum = 0.0;
          double out_sum = 0.0;
          int codes = 0;
          for (int i = lo; i <= hi; ++i) {
            vol[i] = (fresh ? 0.0 : vol[i]) + flux[i] * a;
            if (lakes && sf.in_lake(i)) continue;
            if (start != nullptr) start[i] = d[i];
            const double moved = moved_at(i);
            if (held && sf.held(i)) {
              if (i != skip) add_held_change(moved, area, in_sum, out_sum);
              continue;
            }
            const double change = moved * sf.area_factor(i);
            const double before = d[i];
            double next = before + change;
            int code = 0;
            if (std::isnan(next) || next < -1e-5)
              code = 2;
            else if (next < -1e-8)
              code = 1;
            if (next < 0.0) next = 0.0;
            if (code == 0 && std::fabs(change) > big * before && before > 0.01) code = 1;
            d[i] = next;
            codes |= code;
          }
          if (held) {
            part[0] = in_sum;
            part[1] = out_sum;
          }
          return codes;
        },
        threads);
    const int result = combined > 1 ? 2 : combined;
    if (result > 1) return result;
    if (held) {
      held_in = sums[0];
      held_out = sums[1];
      if (skip > 0 && !(lakes && s.in_lake(skip))) outlet_vol += moved_at(skip) * dx2;
    }
    return result;
  }

  // Scheme 2 on a plain grid without lakes, boundary cells or blocked areas
  // (`fast_sweeps`): an x sweep of ax seconds then, unless ay is 0 or the x
  // sweep failed, a y sweep of ay seconds, in one parallel region whose
  // threads each take an even share of the cells, with a barrier after
  // each pass: the same numbers as face_fluxes and half_step, sweep by
  // sweep, at a third of the regions (each of which costs a thread as much
  // as a few barriers). The outlet drains in the thread whose share holds
  // it, right after its depth update; after a failed sweep the attempt
  // starts again from its start depths and outlet volume, so a drain then
  // changes nothing. Returns the larger code of the sweeps (as half_step).
  int fast_sweeps(double ax, double ay, bool& fresh_x, bool& fresh_y, double* save) {
    const int n = s.n;
    const int o = outlet.cell;
    double* d = depth;
    double* rough = rough_work;
    const double* rexp = s.rexp;
    const double* n_fixed = s.rough;
    const plain_ground g = plain_ground_of(s, rough != nullptr ? rough : s.rough, st.cell_work.data());
    const double area = dx2;
    const double factor = st.stability;
    const bool fresh[2] = {fresh_x, fresh_y};
    const double seconds[2] = {ax, ay};
    const int* next[2] = {s.right, s.below};
    const neighbour_runs* runs[2] = {&st.runs_x, &st.runs_y};
    const int* prev[2] = {s.left, s.above};
    double* flux[2] = {out.flow_x.data(), out.flow_y.data()};
    double* vol[2] = {out.vol_x.data(), out.vol_y.data()};
    const int sweeps = ay > 0.0 ? 2 : 1;
    int codes[2][max_fast_threads] = {};
    double rates[2][max_fast_threads] = {};
    int teams = 1;
#pragma omp parallel num_threads(std::min(threads, max_fast_threads))
    {
      const int t = omp_get_thread_num();
      const int k = omp_get_num_threads();
#pragma omp single
      teams = k;
      const int lo = 1 + static_cast<int>(static_cast<long long>(n) * t / k);
      const int hi = static_cast<int>(static_cast<long long>(n) * (t + 1) / k);
      for (int w = 0; w < sweeps; ++w) {
        const double a = seconds[w];
        // Each cell's n and values are its own; the faces read the
        // neighbours' after the barrier.
        if (rough != nullptr)
          for (int i = lo; i <= hi; ++i) rough[i] = effective_roughness(n_fixed[i], rexp[i], d[i]);
        if (lo <= hi) plain_cells(g, d, lo, hi);
#pragma omp barrier
        if (lo <= hi)
          rates[w][t] = plain_faces(g, next[w], *runs[w], lo, hi, d, 0.5 * levelling_limit(area, a), flux[w]);
#pragma omp barrier
        if (lo <= hi) {
          if (w == 0 && save != nullptr) std::copy(d + lo, d + hi + 1, save + lo);
          if (fresh[w]) std::fill(vol[w] + lo, vol[w] + hi + 1, 0.0);
          const double h = (o >= lo && o <= hi) ? d[o] : 0.0;
          codes[w][t] = plain_update(prev[w], flux[w], a, a / area, large_change(a, factor), lo, hi, vol[w], d);
          if (o >= lo && o <= hi) drain_outlet(h, a);
        }
#pragma omp barrier
        // Every thread reads the same codes: a failed x sweep ends the pair.
        int worst = 0;
        for (int j = 0; j < k; ++j) worst = std::max(worst, codes[w][j]);
        if (worst == 2) break;
      }
    }
    fresh_x = false;
    if (sweeps == 2) fresh_y = false;
    int result = 0;
    for (int w = 0; w < sweeps; ++w) {
      double rate = 0.0;
      for (int j = 0; j < teams; ++j) {
        result = std::max(result, codes[w][j]);
        rate = std::max(rate, rates[w][j]);
      }
      if (result < 2) result = std::max(result, levelling_code(seconds[w], rate));
    }
    return result;
  }

  // A sweep of `seconds` whose faces' largest levelling rate was `rate`
  // (face_fluxes): 1 when the sweep was too long for comfort, the sub-step
  // being longer than the faces' levelling allows at the stability factor
  // (in sweeps over 0.1 s, as for a cell's depth change), else 0. The
  // rate joins the interval's, which the next interval's choice reads.
  int levelling_code(double seconds, double rate) {
    face_rate = std::max(face_rate, rate);
    return seconds > 0.1 && seconds * 4.0 / dx2 * rate > st.stability ? 1 : 0;
  }

  // The draining outlet's share of a sweep of `seconds`: half the outlet's
  // discharge at depth h (the depth at the sweep's start, as for the face
  // discharges), so that the sweeps of a sub-step, which add up to two
  // sub-steps, drain it for one.
  void drain_outlet(double h, double seconds) {
    const int o = outlet.cell;
    if (!(h > 0.0) || !(depth[o] > 0.0)) return;
    const double q = outlet.discharge(h, h, 0.5);
    const double f = s.area_factor(o);
    outlet_vol += outlet_outflow::take(depth[o], seconds * q / dx2 * f, q, seconds, dx2, f);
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

  // The discharges of a sweep leaving each lake, scaled to what the lake
  // holds with what it gained and lost in the interval so far.
  void limit_gives(bool x, double seconds, double* flux) {
    set_allowance(s, out.lakes, st.chan_lake_vol.data(), st.oland_lake_vol.data(), st.lake_allow);
    limit_lake_gives(s, x, seconds, 1.0, flux, st.lake_allow);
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

  // Threads for an interval of dt seconds in sub-steps of about a: its
  // sub-steps each sweep the cells twice, a sweep in two passes, and the
  // threads follow that work.
  int interval_threads(double dt, double a) const {
    const double expected = std::ceil(dt / std::max(a, st.min_substep));
    return work_threads(s.n, expected < 1e6 ? 4 * static_cast<long long>(std::max(expected, 1.0)) : 4000000LL);
  }

  // Scheme 2: adaptive sub-steps. Returns false after a stop.
  bool run_ade(double dt) {
    const int n = s.n;
    double* fx = out.flow_x.data();
    double* fy = out.flow_y.data();
    double a = dt;
    // The test runs before every interval but the first only shortens the
    // sub-step: its faces' levelling needs only the depths, while the
    // depth changes it weighs come from the last interval's discharges,
    // which the first call does not have.
    const bool first = st.calls == 1;
    if (!first) a = (dt - st.prev_substep > 0.001) ? st.prev_substep : dt;
    stability_result ry;
    stability_result rx;
    threads = interval_threads(dt, a);
    stability_test(s, dx2, a, depth, fx, fy, deep_blocks, st.stability, first, threads, st.stability_parts.data(), ry,
                   rx);
    double r = std::max(ry.worst, rx.worst);
    st.worst_cell = ry.worst >= rx.worst ? ry.cell : rx.cell;
    bool unstable = ry.unstable || rx.unstable;
    if (!first) {  // the faces' levelling, as the last interval's sweeps found it
      const double faces = a * 4.0 / dx2 * st.face_rate / st.stability;
      r = std::max(r, faces);
      if (a > 0.1 && faces > 1.0) unstable = true;
    }
    if (unstable) {
      a = a / r;
      if (a < st.min_substep) a = 1.1 * st.min_substep;
    } else if (!first && r < 0.5) {
      if (1.4 * a <= dt + tiny) a = 1.4 * a;
      ++st.easy_choices;
    }
    if (st.stability < 1.0 && st.easy_choices > 100) {
      st.stability *= 2.0;
      st.easy_choices = 0;
    }
    // The interval's sub-steps each sweep the cells twice, a sweep in two
    // passes: the threads follow that work.
    threads = interval_threads(dt, a);
    st.threads = threads;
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
    const bool fast = s.plain() && !lakes && s.btype == nullptr && s.block_frac == nullptr;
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
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int i = 1; i <= n; ++i) {
          if (!sf.in_lake(i)) d[i] = start[i];
        }
      }
      // A restarted attempt books its interval afresh.
      outlet_vol = 0.0;
      held_in = held_out = 0.0;
      face_rate = 0.0;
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
        const double rate = face_fluxes(s, x, d, levelling_limit(dx2, seconds), rough_work, st.cell_work.data(),
                                        x ? st.runs_x : st.runs_y, flux, threads);
        if (lakes) limit_gives(x, seconds, flux);
        double* save = (!retry && x && fresh) ? start : nullptr;
        const int code = half_step(x, seconds, flux, x ? vx : vy, fresh, save);
        fresh = false;
        if (code < 2) {
          if (o > 0) drain_outlet(h, seconds);
          if (lakes) lake_exchange(x, seconds, flux);
        }
        return code < 2 ? std::max(code, levelling_code(seconds, rate)) : code;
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
        int sub = 0;
        if (fast) {
          sub = fast_sweeps(owed + 0.5 * step, step, fresh_x, fresh_y, (!retry && fresh_x) ? start : nullptr);
        } else {
          sub = sweep(true, owed + 0.5 * step, fresh_x);
          if (sub < 2) sub = std::max(sub, sweep(false, step, fresh_y));
        }
        if (sub == 2) {
          failed = true;
          break;
        }
        owed = 0.5 * step;
        last = sub;
      }
      if (!failed && owed > 0.0) {
        const int sub =
            fast ? fast_sweeps(owed, 0.0, fresh_x, fresh_y, (!retry && fresh_x) ? start : nullptr) : sweep(true, owed, fresh_x);
        if (sub == 2) failed = true;
      }
      if (!failed) break;
      a *= 0.5;
      st.stability *= 0.5;
      st.easy_choices = 0;
    }
    st.face_rate = face_rate;
    add_lake_volumes();
    return true;
  }

  // Scheme 3 over the interval: one pass, or, where a cell holding more
  // than a film would give more than it holds, the interval again from its
  // start depths in 2, 4, ... equal passes. The lakes' books of an attempt
  // are kept sweep by sweep over all its passes (the limits keep every lake
  // from giving more than it holds with what it gained so far) and join the
  // lakes once, when the attempt ends whole; a failed attempt's are dropped
  // with its depths.
  bool run_ade_pc_interval(double dt) {
    const int n = s.n;
    const bool lakes = s.lakes();
    double* start = st.pc_start.data();
    std::copy(depth, depth + n + 1, start);
    const double outlet_before = outlet_vol;
    const double in_before = held_in;
    const double out_before = held_out;
    for (int parts = 1; parts <= pc_max_parts; parts *= 2) {
      if (parts > 1) {
        std::copy(start, start + n + 1, depth);
        outlet_vol = outlet_before;
        held_in = in_before;
        held_out = out_before;
      }
      if (lakes) clear_lake_volumes();
      bool whole = true;
      for (int p = 0; p < parts && whole; ++p) whole = run_ade_pc(dt / parts);
      if (whole) {
        if (lakes) add_lake_volumes();
        return true;
      }
    }
    overland_text(format_text(
        "OVERTYPE ade-pc cannot route this watershed at TIMESTEP %.4g seconds, even in %d equal parts: cell %d holds "
        "%.4f m of water and one sweep of the predictor-corrector would move %.4f m out of it.\n",
        dt, pc_max_parts, pc_worst_cell, pc_worst_depth, pc_worst_given));
    overland_text("Shorten TIMESTEP or use OVERTYPE ade, which shortens its sweeps itself.\n");
    overland_text("Program stopped.\n");
    raise_4000();
    return false;
  }

  // Scheme 3: one predictor-corrector pass per sweep, in the symmetric order
  // half an x sweep, a y sweep, half an x sweep; the outlet drains after
  // each sweep for its share of the interval.
  bool run_ade_pc(double dt) {
    const int n = s.n;
    const double c = dt / dx2;
    double* pred = st.predictor.data();
    double* work = out.work.data();
    double* fx = out.flow_x.data();
    double* fy = out.flow_y.data();
    double* copy = st.flux_copy.data();
    double* d = depth;
    const ade_surface& sf = s;
    // Three sweeps, each of five passes over the cells.
    threads = work_threads(n, 15);
    st.threads = threads;
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int i = 1; i <= n; ++i) {
      if (!sf.in_lake(i)) {
        pred[i] = d[i];
        work[i] = 0.0;
      }
      fx[i] = 0.0;
      fy[i] = 0.0;
    }
    const bool lakes = s.lakes();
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
      face_fluxes(s, x, d, no_limit, rough_work, st.cell_work.data(), x ? st.runs_x : st.runs_y, flux, threads);
      if (lakes) limit_gives(x, dt * sweep.share, flux);
      // The depth cell i gives through its two faces in this sweep.
      auto gives = [&](int i) {
        const int in = sf.upstream(i, x);
        return (std::max(flux[i], 0.0) + (in > 0 ? std::max(-flux[in], 0.0) : 0.0)) * cs * sf.area_factor(i);
      };
      // A predictor that takes more out of a cell than it holds (beyond a
      // film) shows a step too long for the scheme as well: the corrector
      // would average its discharge with the backward flow of the
      // overdrawn predictor, and a spilling pit would stand still or send
      // its water up the bank. The pass gives up.
      // The pass gives up at the first cell (in cell order) that would give
      // more than it holds, which the stop's message names.
      const auto give_up = [&](int worst) {
        pc_worst_cell = worst;
        pc_worst_depth = d[worst];
        pc_worst_given = gives(worst);
        return false;
      };
      int worst = n + 1;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(min : worst)
      for (int i = 1; i <= n; ++i) {
        if (sf.in_lake(i) || sf.held(i)) continue;
        const int in = sf.upstream(i, x);
        const double dh = ((in > 0 ? flux[in] : 0.0) - flux[i]) * cs * sf.area_factor(i);
        pred[i] = (x ? d[i] : pred[i]) + dh;
        if (d[i] > pc_film && i < worst && gives(i) > d[i]) worst = i;
      }
      if (worst <= n) return give_up(worst);
      if (o > 0) {
        const double p = std::max(pred[o], 0.0);
        pred[o] -= outlet.discharge(p, p, w) * c * s.area_factor(o);
      }
      // The corrector's discharge: the mean of the predictor's (into copy)
      // and the first guess's.
      face_fluxes(s, x, pred, no_limit, rough_work, st.cell_work.data(), x ? st.runs_x : st.runs_y, copy, threads);
#pragma omp parallel for schedule(static) num_threads(threads)
      for (int i = 1; i <= n; ++i) flux[i] = 0.5 * (flux[i] + copy[i]);
      if (lakes) limit_gives(x, dt * sweep.share, flux);
      // A cell gives no more than it holds: where the sweep's faces would
      // take more, each of its outflows is scaled down alike (copy holds
      // the cells' shares). A film may drain that way; a cell holding more
      // than a film that would give more than it holds shows a step too
      // long for the scheme, and the pass gives up.
      worst = n + 1;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(min : worst)
      for (int i = 1; i <= n; ++i) {
        copy[i] = 1.0;
        if (sf.in_lake(i) || sf.held(i)) continue;
        const double given = gives(i);
        if (given > d[i]) {
          copy[i] = d[i] > 0.0 ? d[i] / given : 0.0;
          if (d[i] > pc_film && i < worst) worst = i;
        }
      }
      if (worst <= n) return give_up(worst);
#pragma omp parallel for schedule(static) num_threads(threads)
      for (int i = 1; i <= n; ++i) {
        const int t = sf.downstream(i, x);
        if (flux[i] > 0.0) flux[i] *= copy[i];
        else if (flux[i] < 0.0 && t > 0) flux[i] *= copy[t];
      }
#pragma omp parallel for schedule(static) num_threads(threads)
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
    return true;
  }
};

// Whether a plain grid has a cell whose Manning n changes with depth, so
// that its sweeps first set every cell's n (face_fluxes' rough_work).
bool roughness_varies(const ade_surface& s) {
  return s.plain() && s.rexp != nullptr && std::any_of(s.rexp + 1, s.rexp + s.n + 1, [](double e) { return e != 0.0; });
}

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

double ade_face_flux(const ade_surface& surface, int i, bool x, const double* h, double seconds) {
  return face_flux(surface, i, x, h, 1.0 / surface.dx, levelling_limit(surface.dx * surface.dx, seconds));
}

void ade_face_fluxes(const ade_surface& surface, bool x, const double* h, double* flux, double seconds) {
  const int n = surface.n;
  std::vector<double> rough;
  if (roughness_varies(surface)) rough.assign(static_cast<std::size_t>(n) + 1, 0.0);
  std::vector<double> cells(plain_work_arrays * (static_cast<std::size_t>(n) + 1), 0.0);
  const neighbour_runs runs = runs_of(x ? surface.right : surface.below, n);
  face_fluxes(surface, x, h, levelling_limit(surface.dx * surface.dx, seconds), rough.empty() ? nullptr : rough.data(),
              cells.data(), runs, flux, loop_threads(n));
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
    size_work(st.pc_start, cells);
  } else {
    size_work(st.start_depth, cells);
  }
  if (st.block_sums.size() < 2 * loop_blocks(n)) st.block_sums.assign(2 * loop_blocks(n), 0.0);
  if (opt.scheme != 3) size_work(st.stability_parts, stability_slots * loop_blocks(n));
  if (s.plain()) {
    size_work(st.cell_work, plain_work_arrays * cells);
    // The grid's neighbour lists do not change within a run.
    if (st.runs_cells != n || st.runs_right != s.right || st.runs_below != s.below) {
      st.runs_x = runs_of(s.right, n);
      st.runs_y = runs_of(s.below, n);
      st.runs_cells = n;
      st.runs_right = s.right;
      st.runs_below = s.below;
    }
  }
  size_work(st.chan_lake_vol, static_cast<std::size_t>(opt.chan_lakes) + 1);
  size_work(st.oland_lake_vol, static_cast<std::size_t>(opt.oland_lakes) + 1);
  ++st.calls;

  // Depth check at entry: a parallel pass looks for a depth that is not a
  // number or negative; only when it finds one does a pass in cell order
  // name the cells. The same pass marks the blocks of cells that hold a cell
  // deeper than 0.01 m, the only cells the stability test looks at. It runs
  // on the threads of the run's last call.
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
  }, st.threads);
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
  if (roughness_varies(s)) {
    size_work(st.rough_work, cells);
    r.rough_work = st.rough_work.data();
  }
  if (opt.scheme == 3 ? !r.run_ade_pc_interval(dt) : !r.run_ade(dt)) {
    result.stopped = true;
    return result;
  }
  result.outlet = r.outlet_vol;
  result.held_in = r.held_in;
  result.held_out = r.held_out;
  return result;
}
