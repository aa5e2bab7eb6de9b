// The ADE routing's vector kernels and its parallel sub-step loop, against
// the face-by-face law and against themselves at other thread counts: the
// same numbers bit for bit.
#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/threads.h"
#include "overland/ade_routing.h"

namespace {

// A grid of rows x cols cells of 10 m with holes (inactive cells, a share
// `holes` of them), its active cells numbered row by row, rough ground, and every optional input
// of the routing ready to be switched on.
struct kernel_grid {
  int n = 0;
  std::vector<int> right, below, left, above;
  std::vector<double> elev, rough, rexp, retent;
  std::vector<int> dike, wet_mask, olake, clake, btype;
  std::vector<wetland_record> wet;
  std::vector<lake_record> olake_rec;
  std::vector<double> clake_elev, block_frac, swe, pack;
  block_2d<double> block_face;
  static constexpr int pack_stride = 24;

  kernel_grid(int rows, int cols, unsigned seed, double holes = 0.06) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<int> id(static_cast<std::size_t>(rows * cols), 0);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        if (u(gen) >= holes) id[static_cast<std::size_t>(r * cols + c)] = ++n;
    const std::size_t k = static_cast<std::size_t>(n) + 1;
    for (auto* a : {&right, &below, &left, &above, &dike, &wet_mask, &olake, &clake, &btype}) a->assign(k, 0);
    for (auto* a : {&elev, &rough, &rexp, &retent, &block_frac, &swe}) a->assign(k, 0.0);
    pack.assign(k * pack_stride, 0.0);
    block_face.reset(n, 4);
    const auto at = [&](int r, int c) {
      return (r < 0 || c < 0 || r >= rows || c >= cols) ? 0 : id[static_cast<std::size_t>(r * cols + c)];
    };
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const int i = at(r, c);
        if (i == 0) continue;
        const std::size_t s = static_cast<std::size_t>(i);
        right[s] = at(r, c + 1);
        left[s] = at(r, c - 1);
        below[s] = at(r + 1, c);
        above[s] = at(r - 1, c);
        // A valley falling toward the last row, with bumps and some flats.
        elev[s] = 0.02 * (rows - r) + 0.05 * std::fabs(c - cols / 2.0) / cols + (u(gen) < 0.1 ? 0.0 : 0.01 * u(gen));
        rough[s] = 0.02 + 0.08 * u(gen);
        retent[s] = u(gen) < 0.3 ? 0.001 * u(gen) : 0.0;
      }
    }
  }

  ade_surface plain_surface() const {
    ade_surface s;
    s.n = n;
    s.dx = 10.0;
    s.elev = elev.data();
    s.right = right.data();
    s.below = below.data();
    s.left = left.data();
    s.above = above.data();
    s.rough = rough.data();
    s.rexp = rexp.data();
    s.retent = retent.data();
    return s;
  }

  // Roughness that depends on depth in a third of the cells.
  void vary_roughness() {
    for (int i = 1; i <= n; i += 3) rexp[static_cast<std::size_t>(i)] = 0.5 + 0.01 * (i % 50);
  }

  // Dikes, face and area blockage, wetlands, both kinds of lakes, snow and
  // held boundary cells, each on a scattering of cells.
  ade_surface full_surface() {
    ade_surface s = plain_surface();
    wet.resize(3);
    wet[1].values = {0.02, 0.0, 0.005, 0.05, 0.002, 0.0, 0.1, 0.0};
    wet[2].values = {0.001, 0.0, 0.02, 0.01, 0.001, 0.0, 0.0, 0.0};
    olake_rec.resize(2);
    olake_rec[1].level = elev[static_cast<std::size_t>(n / 3)] + 0.05;
    clake_elev = {0.0, elev[static_cast<std::size_t>(2 * n / 3)] + 0.02};
    for (int i = 1; i <= n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      if (i % 17 == 0) dike[k] = i % 34 == 0 ? 2 : 4;
      if (i % 23 == 0) block_face[i][1 + i % 4] = 0.3;
      if (i % 19 == 0) block_frac[k] = i % 38 == 0 ? 0.25 : 1.0;
      if (i % 29 == 0) wet_mask[k] = 1 + i % 2;
      if (i >= n / 3 && i < n / 3 + 4) olake[k] = 1;
      if (i >= 2 * n / 3 && i < 2 * n / 3 + 3) clake[k] = 1;
      if (i % 31 == 0) {
        swe[k] = 0.1;
        pack[k * pack_stride + 10] = 0.4;
        pack[k * pack_stride + 20] = 1e-5;
      }
      if (i % 41 == 0) btype[k] = 2 + 6 * (i % 2);
    }
    s.dike = dike.data();
    s.block_face = &block_face;
    s.block_frac = block_frac.data();
    s.wet_mask = wet_mask.data();
    s.wet = wet.data();
    s.wet_count = 2;
    s.olake = olake.data();
    s.olake_rec = olake_rec.data();
    s.olake_count = 1;
    s.clake = clake.data();
    s.clake_elev = clake_elev.data();
    s.clake_count = 1;
    s.swe = swe.data();
    s.sn = pack.data();
    s.sn_stride = pack_stride;
    s.btype = btype.data();
    return s;
  }

  // Depths from bone dry to metres, a tenth of the cells dry and some level
  // with a neighbour.
  std::vector<double> depths(unsigned seed) const {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> h(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
      const double p = u(gen);
      h[static_cast<std::size_t>(i)] = p < 0.1 ? 0.0 : std::pow(10.0, -17.0 + 18.0 * u(gen));
    }
    return h;
  }
};

std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every face discharge of the vector kernels equals the face law's, bit for
// bit: on a plain grid, with depth-dependent roughness, and with every kind
// of face the full law handles; with depths beyond the fast power's range
// and depths that are not a number in some blocks. The plain kernels read
// the neighbours one by one or, where they lie at one distance for long
// runs of cells (a grid with few holes), in runs: on both.
TEST(AdeKernels, FaceDischargesMatchTheFaceLawBitForBit) {
  for (int variant = 0; variant < 6; ++variant) {
    SCOPED_TRACE(testing::Message() << "variant " << variant);
    kernel_grid g = variant < 4 ? kernel_grid(47, 61, 11 + variant) : kernel_grid(53, 83, 11 + variant, 0.003);
    if (variant >= 1) g.vary_roughness();
    const ade_surface s = variant == 2 || variant == 3 ? g.full_surface() : g.plain_surface();
    std::vector<double> h = g.depths(5 + variant);
    if (variant == 3 || variant == 5) {
      h[7] = 2e30;  // a depth beyond 1e30 m goes to pow
      h[1500] = std::numeric_limits<double>::quiet_NaN();
      h[1501] = 1e-31;
      h[0] = 3.0;  // no cell's: a face toward no neighbour carries nothing, whatever element 0 holds
    }
    // The law as it is, and held to the levelling limit of sweeps of 0.5 s
    // and 30 s (which holds many faces).
    for (const double seconds : {0.0, 0.5, 30.0}) {
      for (const bool x : {true, false}) {
        std::vector<double> flux(h.size(), -1.0);
        ade_face_fluxes(s, x, h.data(), flux.data(), seconds);
        int flowing = 0;
        int held = 0;
        for (int i = 1; i <= g.n; ++i) {
          const double want = ade_face_flux(s, i, x, h.data(), seconds);
          ASSERT_EQ(bits_of(flux[static_cast<std::size_t>(i)]), bits_of(want))
              << "cell " << i << (x ? " x" : " y") << " sweep " << seconds;
          flowing += want != 0.0 ? 1 : 0;
          held += std::fabs(want) < std::fabs(ade_face_flux(s, i, x, h.data())) ? 1 : 0;
        }
        EXPECT_GT(flowing, g.n / 2);
        if (seconds == 30.0) {
          EXPECT_GT(held, g.n / 10);
        }
        if (seconds == 0.0) {
          EXPECT_EQ(held, 0);
        }
      }
    }
  }
}

// Deep water a centimetre above its neighbour's: Manning's law would pass
// over a sweep of 10 s many times the water that levels the two cells. The
// face passes a quarter of the level difference's water, so the sweep
// halves the difference (each cell moves a quarter of it); a cell of half
// the open area moves twice as far. A short sweep takes the law as it is,
// and a shallow face on a slope, far from levelling, too.
TEST(AdeKernels, SweepFacePassesAtMostHalfTheWaterThatLevelsItsCells) {
  kernel_grid g(4, 4, 5);
  int i = 1;
  while (i <= g.n && g.right[static_cast<std::size_t>(i)] == 0) ++i;
  ASSERT_LE(i, g.n);
  const std::size_t a = static_cast<std::size_t>(i);
  const std::size_t b = static_cast<std::size_t>(g.right[a]);
  g.elev[a] = g.elev[b] = 100.0;
  g.retent[a] = g.retent[b] = 0.0;
  ade_surface s = g.plain_surface();
  std::vector<double> h(static_cast<std::size_t>(g.n) + 1, 0.0);
  h[a] = 2.01;
  h[b] = 2.0;
  const double gap = (h[a] + 100.0) - (h[b] + 100.0);
  const double law = ade_face_flux(s, i, true, h.data());
  EXPECT_GT(law * 10.0, 100.0 * gap);  // the law would turn the levels over
  EXPECT_NEAR(ade_face_flux(s, i, true, h.data(), 10.0), 100.0 * gap / 4.0 / 10.0, 1e-12);
  EXPECT_EQ(ade_face_flux(s, i, true, h.data(), 1e-6), law);
  std::swap(h[a], h[b]);
  EXPECT_NEAR(ade_face_flux(s, i, true, h.data(), 10.0), -100.0 * gap / 4.0 / 10.0, 1e-12);

  // Half of cell b's area blocked: its level moves twice as far for the
  // water, so the face passes two thirds as much.
  g.block_frac[b] = 0.5;
  s.block_frac = g.block_frac.data();
  EXPECT_NEAR(ade_face_flux(s, i, true, h.data(), 10.0), -100.0 * gap / 2.0 / 3.0 / 10.0, 1e-12);
  std::vector<double> flux(h.size(), 0.0);
  ade_face_fluxes(s, true, h.data(), flux.data(), 10.0);
  EXPECT_EQ(flux[a], ade_face_flux(s, i, true, h.data(), 10.0));
  s.block_frac = nullptr;

  // 5 mm of water on a 1 m drop: far from levelling, the law stands.
  g.elev[a] = 101.0;
  h[a] = 0.005;
  h[b] = 0.0;
  EXPECT_EQ(ade_face_flux(s, i, true, h.data(), 10.0), ade_face_flux(s, i, true, h.data()));
}

// What one routing call leaves: every array and book it writes.
struct call_record {
  std::vector<double> depth, fx, fy, vx, vy;
  std::vector<double> outlet, held_in, held_out;
  double stability = 0.0;
  double prev_substep = 0.0;
  long long substeps = 0;
  std::vector<double> chan_volume, chan_in, chan_out;
  double oland_inflow = 0.0;
  int threads = 0;
};

// `calls` calls of the routing on g from depths h, 10 s each with scheme 2,
// 0.5 s with scheme 3 (one pass, stable on this ground only in short calls),
// its loops on `threads` threads (each given as few as 64 cells a pass).
call_record route_on_threads(kernel_grid& g, bool full, int scheme, std::vector<double> h, int calls, int threads) {
  const thread_policy_record policy = thread_policy;
  const int saved = omp_get_max_threads();
  thread_policy.cells_per_thread = 64;
  thread_policy.pass_cells_per_thread = 64;
  omp_set_num_threads(threads);
  const ade_surface s = full ? g.full_surface() : g.plain_surface();
  const std::size_t k = h.size();
  call_record r;
  r.depth = std::move(h);
  r.fx.assign(k, 0.0);
  r.fy.assign(k, 0.0);
  r.vx.assign(k, 0.0);
  r.vy.assign(k, 0.0);
  std::vector<double> work(k, 0.0);
  r.chan_volume = {0.0, 500.0};
  r.chan_in = {0.0, 0.0};
  r.chan_out = {0.0, 0.0};
  ade_run_state run;
  ade_state st;
  st.depth = r.depth;
  st.flow_x = r.fx;
  st.flow_y = r.fy;
  st.vol_x = r.vx;
  st.vol_y = r.vy;
  st.work = work;
  st.run = &run;
  if (full) {
    st.lakes.chan_volume = r.chan_volume;
    st.lakes.chan_in = r.chan_in;
    st.lakes.chan_out = r.chan_out;
    st.lakes.oland = g.olake_rec.data();
    st.lakes.oland_count = 1;
  }
  ade_options opt;
  opt.scheme = scheme;
  opt.dt = scheme == 3 ? 0.5 : 10.0;
  opt.outlet = g.n - 2;
  opt.outlet_slope = 0.02;
  opt.outlet_drains = true;
  opt.chan_lakes = full ? 1 : 0;
  opt.oland_lakes = full ? 1 : 0;
  for (int call = 0; call < calls; ++call) {
    const ade_result res = ade_route(s, opt, st);
    EXPECT_FALSE(res.stopped);
    r.outlet.push_back(res.outlet);
    r.held_in.push_back(res.held_in);
    r.held_out.push_back(res.held_out);
  }
  r.stability = run.stability;
  r.prev_substep = run.prev_substep;
  r.substeps = run.substeps_taken;
  r.threads = run.threads;
  if (full) r.oland_inflow = g.olake_rec[1].inflow_volume;
  omp_set_num_threads(saved);
  thread_policy = policy;
  return r;
}

// The whole routing call at 1, 2, 3, 4 and 8 threads: depths, face discharges and volumes, outlet and held
// books, lake books and the sub-step state come out the same bit for bit.
// Water running off towers takes many sub-steps and failed attempts.
TEST(AdeKernels, RoutingGivesTheSameBitsAtEveryThreadCount) {
  struct route_case {
    bool full;
    int scheme;
    bool vary;
    double holes;
  };
  // (A grid with few holes has its cells' neighbours at one distance for
  // long runs, which the threads' shares cut.)
  const route_case cases[] = {
      {false, 2, false, 0.06}, {false, 2, true, 0.06}, {true, 2, true, 0.06}, {true, 3, false, 0.06},
      {false, 2, false, 0.002}, {false, 3, true, 0.002}};
  for (const route_case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.full ? "full" : "plain") << " scheme " << c.scheme
                                    << (c.vary ? " varying n" : "") << " holes " << c.holes);
    kernel_grid g(45, 70, 3, c.holes);
    if (c.vary) g.vary_roughness();
    std::vector<double> h = g.depths(9);
    for (int i = 1; i <= g.n; ++i) h[static_cast<std::size_t>(i)] = std::min(h[static_cast<std::size_t>(i)], 0.05);
    // Scheme 2: towers 10 m tall holding 0.25 m of water, which runs off
    // them within a second, faster than the faces' levelling asks the
    // sub-steps to be short.
    for (int i = 100; i < 140 && c.scheme == 2; i += 7) {
      h[static_cast<std::size_t>(i)] = 0.25;
      g.elev[static_cast<std::size_t>(i)] += 10.0;
    }
    if (c.full) g.full_surface();  // the lake records, before the first run reads them
    if (c.full) g.olake_rec[1].inflow_volume = 0.0;
    const call_record one = route_on_threads(g, c.full, c.scheme, h, 2, 1);
    if (c.scheme == 2) {
      EXPECT_GT(one.substeps, 8);
      EXPECT_LT(one.stability, 1.0);  // attempts failed and started again
    }
    EXPECT_EQ(one.threads, 1);
    for (const int threads : {2, 3, 4, 8}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      if (c.full) g.olake_rec[1].inflow_volume = 0.0;
      const call_record other = route_on_threads(g, c.full, c.scheme, h, 2, threads);
      EXPECT_EQ(other.threads, threads);
      EXPECT_TRUE(one.depth == other.depth);
      EXPECT_TRUE(one.fx == other.fx);
      EXPECT_TRUE(one.fy == other.fy);
      EXPECT_TRUE(one.vx == other.vx);
      EXPECT_TRUE(one.vy == other.vy);
      EXPECT_EQ(one.outlet, other.outlet);
      EXPECT_EQ(one.held_in, other.held_in);
      EXPECT_EQ(one.held_out, other.held_out);
      EXPECT_EQ(one.stability, other.stability);
      EXPECT_EQ(one.prev_substep, other.prev_substep);
      EXPECT_EQ(one.substeps, other.substeps);
      EXPECT_EQ(one.chan_volume, other.chan_volume);
      EXPECT_EQ(one.chan_in, other.chan_in);
      EXPECT_EQ(one.chan_out, other.chan_out);
      EXPECT_EQ(one.oland_inflow, other.oland_inflow);
    }
  }
}

}  // namespace
