// The nutrient sub-model's state: the ammonia constants and thresholds, the
// N and P totals of the three water domains, the rows it lends to the
// constituent list, its life from creation to release, and the uptake pass
// from the soil pools.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "core/errors.h"
#include "input/grid_readers.h"
#include "quality/nsm.h"
#include "quality/nsm_setup.h"
#include "quality/ov_con_work.h"
#include "quality/quality_steps.h"
#include "run/model.h"
#include "run/teardown.h"
#include "tests/overland/overland_fixture.h"

namespace {

const std::array<nsm_init_entry, nsm_ov_init_count> no_ov_card{};
const std::array<nsm_init_entry, nsm_species_count> no_st_card{};

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(NsmAmmonia, DissociationConstantAndUnionizedAmmonia) {
  EXPECT_LT(rel(nsm_ammonia_ka(20.0), 3.95780e-10), 1e-5);
  EXPECT_LT(rel(nsm_ammonia_ka(25.0), 5.67053e-10), 1e-5);
  const double ka = nsm_ammonia_ka(20.0);
  const double h = std::pow(10.0, -7.2);
  // 1 g of NH4 in 1 m3 at 20 C and pH 7.2.
  EXPECT_LT(rel(nsm_unionized_ammonia(1.0, 1.0, ka, h, nsm_min_molar_overland), 5.92219e-3), 1e-5);

  struct row {
    double mass, volume, min_molar;
    bool zero;
  };
  const row rows[] = {
      {1e-6, 1.0, nsm_min_molar_overland, true},     // 1e-6 g/m3 overland: below 1.8039e-6
      {1e-6, 1.0, nsm_min_molar_channel, false},     // the same in a channel: above 1.8039e-7
      {1.9e-6, 1.0, nsm_min_molar_overland, false},  // just above the overland threshold
      {1.7e-7, 1.0, nsm_min_molar_channel, true},    // just below the channel threshold
      {1.0, 0.99e-4, nsm_min_molar_channel, true},   // under 0.0001 m3
      {1.0, 0.0, nsm_min_molar_overland, true},      // no water at all
  };
  for (const row& r : rows) {
    const double v = nsm_unionized_ammonia(r.mass, r.volume, ka, h, r.min_molar);
    if (r.zero)
      EXPECT_EQ(v, 0.0) << r.mass << " g in " << r.volume;
    else
      EXPECT_GT(v, 0.0) << r.mass << " g in " << r.volume;
  }
}

// One overland cell of 10 m with 0.02 m of water per species set.
TEST(NsmAccessors, OverlandAndLakeTotals) {
  nsm_set set;
  std::vector<double> depth = {0.0, 0.01, 0.02};
  alloc_nsm_overland(set.ov, 2, &depth, 10.0, 20.0, no_ov_card);
  init_nsm_overland(set.ov, 1, nullptr, 10.0, &set, 7.2);
  ASSERT_FALSE(global_error.fatal);
  const double masses[nsm_species_count] = {1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0, 256.0};
  for (int k = 0; k < nsm_species_count; ++k) set.ov.species[static_cast<std::size_t>(k)].mass[2] = masses[k];
  set.ov.species[nsm_sp::NH4].mass[1] = 3.0;
  nsm_overland_unionized_ammonia(set.ov);
  const std::vector<double>& tn = nsm_overland_total_n(set.ov);
  const std::vector<double>& tp = nsm_overland_total_p(set.ov);
  const double nh3 = nsm_unionized_ammonia(4.0, 2.0, set.ov.Ka, std::pow(10.0, -7.2), nsm_min_molar_overland);
  EXPECT_GT(nh3, 0.0);
  EXPECT_DOUBLE_EQ(set.ov.nh3[2], nh3);
  EXPECT_DOUBLE_EQ(tn[2], 1.0 + 2.0 + 4.0 + 8.0 + nh3);
  EXPECT_DOUBLE_EQ(tp[2], 16.0 + 32.0);
  // Only NH4 in cell 1: total N is that mass plus its un-ionized ammonia.
  EXPECT_DOUBLE_EQ(tn[1], 3.0 + set.ov.nh3[1]);

  // Lakes read the list's lake rows.
  block_2d<double> lake_mass;
  lake_mass.reset(nsm_species_count, 1);
  std::vector<double> volume = {0.0, 10.0};
  alloc_nsm_lakes(set.lk, 1, &volume, 25.0, no_st_card);
  init_nsm_lakes(set.lk, nullptr, 1, &set, 7.0, 1, std::vector<int>{0, 1});
  for (int k = 0; k < nsm_species_count; ++k) {
    set.lk.species[static_cast<std::size_t>(k)].mass_view = lake_mass[k + 1];
    lake_mass[k + 1][1] = masses[k];
  }
  nsm_lake_unionized_ammonia(set.lk);
  const double lnh3 = nsm_unionized_ammonia(4.0, 10.0, nsm_ammonia_ka(25.0), 1e-7, nsm_min_molar_overland);
  EXPECT_DOUBLE_EQ(set.lk.nh3[1], lnh3);
  EXPECT_DOUBLE_EQ(nsm_lake_total_n(set.lk)[1], 15.0 + lnh3);
  EXPECT_DOUBLE_EQ(nsm_lake_total_kn(set.lk)[1], 4.0 + lnh3 + 8.0);
  EXPECT_DOUBLE_EQ(nsm_lake_total_p(set.lk)[1], 48.0);
}

TEST(NsmAccessors, StreamTotalsSkipALinkWithoutNodes) {
  nsm_set set;
  // Links 1 (2 nodes) and 2 (no nodes), nodes_dim 3.
  block_2d<double> area;
  area.reset(2, 2);
  area[1][1] = area[2][1] = 0.5;
  std::vector<double> length = {0.0, 10.0, 10.0};
  alloc_nsm_streams(set.st, 2, 3, &area, 20.0, &length, no_st_card);
  init_nsm_streams(set.st, 2, 3, 7.2, std::vector<int>{0, 2, 0}, 1, nullptr, &set);
  ASSERT_FALSE(global_error.fatal);
  ASSERT_GE(set.st.positions, 9);
  for (nsm_species& s : set.st.species)
    for (int p = 0; p <= set.st.positions; ++p) s.mass[p] = 1.0;
  set.st.tn[1][2] = set.st.tkn[1][2] = set.st.tp[1][2] = -7.0;  // link 2: never written
  nsm_stream_unionized_ammonia(set.st);
  const block_2d<double>& tn = nsm_stream_total_n(set.st);
  const block_2d<double>& tkn = nsm_stream_total_kn(set.st);
  const block_2d<double>& tp = nsm_stream_total_p(set.st);
  const double nh3 = nsm_unionized_ammonia(1.0, 5.0, nsm_ammonia_ka(20.0), std::pow(10.0, -7.2), nsm_min_molar_channel);
  for (int j = 1; j <= 2; ++j) {
    EXPECT_DOUBLE_EQ(set.st.nh3[j][1], nh3);
    EXPECT_DOUBLE_EQ(tn[j][1], 4.0 + nh3);
    EXPECT_DOUBLE_EQ(tkn[j][1], 2.0 + nh3);
    EXPECT_DOUBLE_EQ(tp[j][1], 2.0);
  }
  EXPECT_EQ(tn[1][2], -7.0);
  EXPECT_EQ(tkn[1][2], -7.0);
  EXPECT_EQ(tp[1][2], -7.0);
}

// A nutrient model of n cells with the nine species (and the 13 pools with
// soil constituent transport) appended after one contaminant.
void add_nutrient_block(model& m, bool soil) {
  const int n = m.num_cells;
  m.nutrients = 1;
  m.soil_con_trans = soil ? 1 : 0;
  m.num_soil_con_layers = 3;
  m.run_params.water_temp = 20.0;
  m.run_params.chan_ph = 7.2;
  m.nsm = std::make_unique<nsm_set>();
  create_nsm(m.nsm.get());
  add_constituents(m, 1, n, 0);
  alloc_nsm_overland(m);
  add_constituents(m, 9, n, 1);
  init_nsm_overland(m);
}

std::unique_ptr<model> nutrient_model(int n, bool soil) {
  global_error = error_record{};
  auto m = std::make_unique<model>();
  m->num_cells = n;
  m->grid_size = 10.0;
  m->ov_depth.assign(static_cast<std::size_t>(n) + 1, 0.0);
  add_nutrient_block(*m, soil);
  return m;
}

TEST(NsmSharedRows, ListAndSpeciesAreTheSameArrays) {
  auto m = nutrient_model(4, true);
  ASSERT_FALSE(global_error.fatal);
  ASSERT_EQ(m->first_nsm_contam, 2);
  ASSERT_EQ(m->num_contam, 14);
  nsm_set& set = *m->nsm;
  const int f = m->first_nsm_contam;
  for (int k = 0; k < nsm_species_count; ++k) {
    nsm_species& s = set.ov.species[static_cast<std::size_t>(k)];
    EXPECT_EQ(m->contam_conc[f + k], s.conc.data());
    EXPECT_FALSE(m->contam_conc.owns_row(f + k));
    m->contam_conc[f + k][3] = 10.0 + k;  // through the list
    EXPECT_EQ(s.conc[3], 10.0 + k);
    s.mass[2] = 20.0 + k;  // through the species
    EXPECT_EQ(m->contam_mass[f + k][2], 20.0 + k);
  }
  EXPECT_TRUE(m->contam_conc.owns_row(1));
  EXPECT_TRUE(m->contam_conc.owns_row(f + 9));
  for (int p = 0; p < nsm_pool_count; ++p) {
    EXPECT_EQ(m->soil_mass.plane(f + p), &set.sl.pools[static_cast<std::size_t>(p)].mass);
    EXPECT_EQ(m->soil_conc.plane(f + p), &set.sl.pools[static_cast<std::size_t>(p)].conc);
    EXPECT_FALSE(m->soil_mass.owns_plane(f + p));
  }
  EXPECT_EQ(set.ov.soil, &set.sl);
  EXPECT_EQ(set.ov.nsm_uptake_water.rows(), m->num_contam);
  // A second nutrient block does not make the pools again.
  block_2d<double>* first_pool = &set.sl.pools[0].mass;
  alloc_nsm_soils(4, 3, set, *m);
  EXPECT_EQ(m->soil_mass.plane(f), first_pool);
  // Released in order, whatever the sanitizer watches.
  destroy_model(m);
  EXPECT_EQ(m, nullptr);
}

TEST(NsmSharedRows, StreamRowsLentToTheChannelTables) {
  auto m = nutrient_model(2, false);
  m->num_links = 2;
  m->links_dim = 3;
  m->nodes_dim = 3;
  m->linknode_size = 9;
  m->nx = {0, 2, 1};
  m->dx = {0.0, 10.0, 10.0};
  m->area.reset(2, 2);
  alloc_nsm_stream_state(*m);
  ASSERT_TRUE(nsm_stream_ready(*m));
  nsm_stream& st = m->nsm->st;
  array_2d<double> conc, disp;
  add_array_rows(conc, 1, 9);
  ASSERT_TRUE(lend_stream_rows(*m, conc, 9, stream_row::conc));
  ASSERT_TRUE(lend_stream_rows(*m, disp, 9, stream_row::dispersion));
  for (int k = 0; k < nsm_species_count; ++k) {
    EXPECT_EQ(conc[2 + k], st.species[static_cast<std::size_t>(k)].conc.data());
    EXPECT_EQ(disp[1 + k], st.dispersion.data());
  }
  conc[4][1 + 2 * 3] = 3.5;  // NH4 at node 1 of link 2
  EXPECT_EQ(st.species[nsm_sp::NH4].conc[7], 3.5);
  conc.release();
  disp.release();
  destroy_model(m);
}

TEST(NsmLife, CreateAndDestroyWithAllFourDomains) {
  auto m = std::make_unique<model>();
  nsm_set set;
  ASSERT_EQ(create_nsm(&set), &set);
  std::vector<double> depth(4, 0.0), volume(3, 1.0), length(3, 10.0);
  block_2d<double> area;
  area.reset(3, 2);
  alloc_nsm_overland(set.ov, 3, &depth, 10.0, 20.0, no_ov_card);
  init_nsm_overland(set.ov, 1, nullptr, 10.0, &set, 7.2);
  alloc_nsm_streams(set.st, 2, 4, &area, 20.0, &length, no_st_card);
  init_nsm_streams(set.st, 2, 4, 7.2, std::vector<int>{0, 3, 2}, 1, nullptr, &set);
  alloc_nsm_lakes(set.lk, 2, &volume, 20.0, no_st_card);
  init_nsm_lakes(set.lk, nullptr, 1, &set, 7.2, 2, std::vector<int>{0, 1, 2});
  // The soil state says when it is made, once.
  testing::internal::CaptureStdout();
  alloc_nsm_soils(3, 3, set, *m);
  alloc_nsm_soils(3, 3, set, *m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Allocating memory for NSM Soils...Done\n");
  ASSERT_FALSE(global_error.fatal);
  EXPECT_EQ(set.ov.species_table[3], &set.ov.species[2]);
  EXPECT_EQ(set.sl.pool_table[13], &set.sl.pools[12].mass);
  EXPECT_EQ(set.ov.flag_a[3], 1);
  EXPECT_EQ(set.st.water_temp[5], 20.0);
  destroy_nsm(&set);
  EXPECT_EQ(set.ov.count, 0);
  EXPECT_TRUE(set.ov.species[0].conc.empty());
  EXPECT_EQ(set.st.positions, 0);
  EXPECT_TRUE(set.st.species[8].mass.empty());
  EXPECT_EQ(set.lk.count, 0);
  EXPECT_TRUE(set.sl.pools[12].amount.empty());
  EXPECT_EQ(set.soil_allocated, 0);
  destroy_nsm(&set);  // twice is harmless
}

// The uptake pass on n cells with first_nsm_contam 1: pools, water depths
// and species varied per cell, every pool of the five pairs releasing at
// rate k per day.
struct uptake_case {
  std::unique_ptr<model> owner = std::make_unique<model>();
  nsm_set set;
  std::vector<double> depth;
};

void build_uptake(uptake_case& u, int n, double k) {
  global_error = error_record{};
  u.depth.assign(static_cast<std::size_t>(n) + 1, 0.0);
  alloc_nsm_overland(u.set.ov, n, &u.depth, 10.0, 20.0, no_ov_card);
  init_nsm_overland(u.set.ov, 1, nullptr, 10.0, &u.set, 7.2);
  alloc_nsm_soils(n, 3, u.set, *u.owner);
  u.set.ov.soil = &u.set.sl;
  u.set.ov.nsm_uptake_water.reset(nsm_pool_count, n);
  u.set.ov.nsm_uptake_soil.reset(nsm_pool_count, n);
  for (int i = 1; i <= n; ++i) {
    u.depth[static_cast<std::size_t>(i)] = 0.001 * (i % 7);
    u.set.sl.uptake_rate[static_cast<std::size_t>(i)].fill(k);
    for (int p = 0; p < nsm_pool_count; ++p) u.set.sl.pools[static_cast<std::size_t>(p)].amount[i] = 0.5 * ((i + p) % 5);
    for (nsm_species& s : u.set.ov.species) s.conc[i] = 0.1 * (i % 3);
  }
}

TEST(NsmUptake, SameTablesForAnyThreadCount) {
  constexpr int n = 403;
  uptake_case one, four;
  build_uptake(one, n, 3.0);
  build_uptake(four, n, 3.0);
#ifdef _OPENMP
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
#endif
  nsm_overland_uptake(one.set.ov, 0.5, one.depth);
#ifdef _OPENMP
  omp_set_num_threads(4);
#endif
  nsm_overland_uptake(four.set.ov, 0.5, four.depth);
#ifdef _OPENMP
  omp_set_num_threads(threads);
#endif
  double offered = 0.0;
  for (int r = 1; r <= nsm_pool_count; ++r)
    for (int i = 1; i <= n; ++i) {
      ASSERT_EQ(one.set.ov.nsm_uptake_water[r][i], four.set.ov.nsm_uptake_water[r][i]) << r << " " << i;
      ASSERT_EQ(one.set.ov.nsm_uptake_soil[r][i], four.set.ov.nsm_uptake_soil[r][i]) << r << " " << i;
      offered += one.set.ov.nsm_uptake_water[r][i];
    }
  EXPECT_GT(offered, 0.0);
  // Only the five species rows and the five pool rows are written.
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(one.set.ov.nsm_uptake_water[1 + nsm_sp::NO2][i], 0.0);
    EXPECT_EQ(one.set.ov.nsm_uptake_soil[1 + nsm_pool::org_active_c][i], 0.0);
  }
}

// First-order release: a pool P0 at rate k per day gives, over n passes of
// dt days with nothing else acting on it, P0 (1 - exp(-k n dt)), however the
// time is cut into passes and whether or not the water takes each pass's
// offer before the next; the species gains exactly what the pool loses.
TEST(NsmUptake, ReleaseFollowsTheFirstOrderClosedForm) {
  struct row {
    double pool;     // P0, g
    double rate;     // k, 1/day
    int passes;      // n
    double days;     // dt
    bool take_each;  // the water takes every pass's offer (else only at the end)
  };
  const row rows[] = {
      {2.0, 0.5, 1, 1.0, true},      {2.0, 0.5, 4, 0.25, true},   {2.0, 0.5, 96, 1.0 / 96.0, true},
      {2.0, 0.5, 4, 0.25, false},    {2.0, 0.5, 96, 1.0 / 96.0, false},
      {1e-3, 40.0, 10, 0.01, true},  // nearly emptied
      {7.5, 1e-6, 720, 5.0 / 86400.0, true},  // a slow rate over an hour of 5 s passes
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "P0 " << r.pool << " k " << r.rate << " n " << r.passes << " dt " << r.days
                                    << (r.take_each ? " taken each pass" : " taken at the end"));
    uptake_case u;
    build_uptake(u, 1, r.rate);
    u.depth[1] = 0.02;
    for (nsm_soil_pool& p : u.set.sl.pools) p.amount[1] = 0.0;
    for (nsm_species& s : u.set.ov.species) s.mass[1] = 0.0;
    nsm_soil_pool& pool = u.set.sl.pools[nsm_pool::no3];
    pool.amount[1] = r.pool;
    nsm_species& no3 = u.set.ov.species[nsm_sp::NO3];
    auto take = [&] {
      const nsm_uptake_taken t = nsm_take_uptake(u.set.ov, 1 + nsm_sp::NO3, 1, 1.0);
      EXPECT_EQ(t.pool_position, 1 + nsm_pool::no3);
      no3.mass[1] += t.amount;
      // Both tables are cleared by the taking.
      EXPECT_EQ(u.set.ov.nsm_uptake_water[1 + nsm_sp::NO3][1], 0.0);
      EXPECT_EQ(u.set.ov.nsm_uptake_soil[1 + nsm_pool::no3][1], 0.0);
    };
    for (int pass = 0; pass < r.passes; ++pass) {
      nsm_overland_uptake(u.set.ov, r.days, u.depth);
      // The offer is booked on both sides; the pass itself moves nothing.
      EXPECT_EQ(u.set.ov.nsm_uptake_water[1 + nsm_sp::NO3][1], u.set.ov.nsm_uptake_soil[1 + nsm_pool::no3][1]);
      if (!r.take_each) {
        EXPECT_EQ(pool.amount[1], r.pool);
      }
      if (r.take_each) take();
    }
    if (!r.take_each) take();
    const double expected = -std::expm1(-r.rate * r.passes * r.days) * r.pool;
    EXPECT_NEAR(no3.mass[1], expected, 1e-12 * r.pool);
    // Round-off of one addition and one subtraction a pass.
    const double round_off = 4.0 * (r.passes + 1) * 1.2e-16 * r.pool;
    EXPECT_NEAR(no3.mass[1] + pool.amount[1], r.pool, round_off);
    EXPECT_GE(pool.amount[1], 0.0);
    // The other pools and species are left alone.
    EXPECT_EQ(u.set.ov.species[nsm_sp::NH4].mass[1], 0.0);
    EXPECT_EQ(u.set.sl.pools[nsm_pool::nh4].amount[1], 0.0);
    // Infiltrated NO3 goes back to its pool; DO has none.
    EXPECT_TRUE(nsm_infiltrate_to_pool(u.set.ov, 1 + nsm_sp::NO3, 1, 0.25));
    EXPECT_NEAR(pool.amount[1], r.pool - no3.mass[1] + 0.25, round_off + 1e-15);
    EXPECT_FALSE(nsm_infiltrate_to_pool(u.set.ov, 1 + nsm_sp::DO, 1, 0.25));
  }
}

// The offer falls due by shares: a transport interval that takes a quarter
// moves a quarter of the offer from the pool to the water and leaves the
// rest offered on both sides; a later share of 1 takes the rest. What the
// pool no longer holds is not given, and that part of the offer lapses.
TEST(NsmUptake, OfferFallsDueByShares) {
  uptake_case u;
  build_uptake(u, 1, 2.0);
  u.depth[1] = 0.02;
  for (nsm_soil_pool& p : u.set.sl.pools) p.amount[1] = 0.0;
  nsm_soil_pool& pool = u.set.sl.pools[nsm_pool::no3];
  pool.amount[1] = 10.0;
  nsm_overland_uptake(u.set.ov, 0.25, u.depth);
  double& water = u.set.ov.nsm_uptake_water[1 + nsm_sp::NO3][1];
  double& promised = u.set.ov.nsm_uptake_soil[1 + nsm_pool::no3][1];
  const double offer = water;
  ASSERT_GT(offer, 1.0);
  const nsm_uptake_taken quarter = nsm_take_uptake(u.set.ov, 1 + nsm_sp::NO3, 1, 0.25);
  EXPECT_DOUBLE_EQ(quarter.amount, 0.25 * offer);
  EXPECT_DOUBLE_EQ(pool.amount[1], 10.0 - 0.25 * offer);
  EXPECT_DOUBLE_EQ(water, 0.75 * offer);
  EXPECT_DOUBLE_EQ(promised, 0.75 * offer);
  // The pool loses mass elsewhere (leaching, say): only what is left goes.
  pool.amount[1] = 0.5 * offer;
  const nsm_uptake_taken rest = nsm_take_uptake(u.set.ov, 1 + nsm_sp::NO3, 1, 1.0);
  EXPECT_DOUBLE_EQ(rest.amount, 0.5 * offer);
  EXPECT_EQ(pool.amount[1], 0.0);
  EXPECT_EQ(water, 0.0);
  EXPECT_EQ(promised, 0.0);
}

// Where the pass offers nothing: a rate of 0 (no NSM_SOIL_UPTAKE table), a
// dry cell, a cell inside a lake, a pass of no time; and a wet cell that
// does get an offer.
TEST(NsmUptake, NothingOfferedWithoutRateWaterOrTime) {
  struct row {
    const char* what;
    double rate, depth, days;
    bool lake, offers;
  };
  const row rows[] = {{"rate 0", 0.0, 0.02, 1.0, false, false},
                      {"dry cell", 2.0, 0.0, 1.0, false, false},
                      {"lake cell", 2.0, 0.02, 1.0, true, false},
                      {"no time", 2.0, 0.02, 0.0, false, false},
                      {"wet cell", 2.0, 0.02, 1.0, false, true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    uptake_case u;
    build_uptake(u, 1, r.rate);
    u.depth[1] = r.depth;
    u.set.ov.lake_cell[1] = r.lake ? 1 : 0;
    nsm_overland_uptake(u.set.ov, r.days, u.depth);
    double offered = 0.0;
    for (int q = 1; q <= nsm_pool_count; ++q)
      offered += u.set.ov.nsm_uptake_water[q][1] + u.set.ov.nsm_uptake_soil[q][1];
    if (r.offers)
      EXPECT_GT(offered, 0.0);
    else
      EXPECT_EQ(offered, 0.0);
  }
}

// The pass first brings the soil-layer table of the run that owns the soil
// state up to the soil water as it stands (here one mixing layer whose
// content is the surface moisture), not as the soil step last left it.
TEST(NsmUptake, PassRefreshesTheSoilLayerWaterContents) {
  uptake_case u;
  build_uptake(u, 2, 1.0);
  model& m = *u.owner;
  m.num_cells = 2;
  m.soil_con_trans = 1;
  m.num_soil_con_layers = 1;
  m.soil_layer_thick.grow(1);
  m.soil_layer_thick[1] = 0.05;
  m.surf_moisture = {0.0, 0.25, 0.35};
  m.soil_layer_theta.reset(2, 1);
  m.soil_layer_theta[1][1] = m.soil_layer_theta[2][1] = 0.1;  // as the soil step left them
  nsm_overland_uptake(u.set.ov, 0.5, u.depth);
  EXPECT_EQ(m.soil_layer_theta[1][1], 0.25);
  EXPECT_EQ(m.soil_layer_theta[2][1], 0.35);
}

// A closed, flat 2 x 3 pond with the nutrient block and soil pools, run
// through the overland constituent steps while some water infiltrates:
// every gram the water species gain is a gram their pools lose, and the
// result does not depend on the thread count.
struct pond_result {
  std::vector<double> species;  // per (species, cell)
  double water = 0.0, pools = 0.0, booked = 0.0, infiltrated = 0.0;
  double released = 0.0, received = 0.0;  // the pools' own books, g
};

pond_result run_nutrient_pond(int threads) {
  constexpr double dt = 60.0;
  clear_overland_errors();
  auto m = overland_grid(2, 3, 10.0, 0.03);
  start_overland_clock(*m, dt);
  const int n = m->num_cells;
  m->ov_con_trans = 1;
  m->mixing_layer_depth = 5.0;
  m->surf_moisture.assign(static_cast<std::size_t>(n) + 1, 0.3);
  m->ov_depth_old.assign(static_cast<std::size_t>(n) + 1, 0.0);
  add_nutrient_block(*m, true);
  EXPECT_FALSE(global_error.fatal);
  EXPECT_NE(m->nsm->ov.soil, nullptr);
  const int f = m->first_nsm_contam;
  nsm_set& set = *m->nsm;
  for (int j = 1; j <= n; ++j) {
    m->ov_depth[static_cast<std::size_t>(j)] = 0.01 * j;
    set.sl.uptake_rate[static_cast<std::size_t>(j)].fill(5.0);
    for (int p = 0; p < nsm_pool_count; ++p) set.sl.pools[static_cast<std::size_t>(p)].amount[j] = 0.3 * ((j + p) % 4);
  }
  m->con_step_seconds = m->inf_timestep = dt;
  m->con_step_days = m->inf_timestep_days = dt / 86400.0;
  m->inf_next_time = m->current_time;
  m->inf_last_time = m->ov_last_time;
  m->con_next_times.fill(m->current_time);
  size_ov_con_work(*m);
  EXPECT_TRUE(m->ov_con.sized);
  restart_ov_con_clocks(*m, false);

  pond_result r;
  auto totals = [&](double& water, double& pools) {
    water = pools = 0.0;
    for (int j = 1; j <= n; ++j) {
      for (int k = 0; k < nsm_species_count; ++k) water += m->contam_mass[f + k][j];
      for (const nsm_soil_pool& p : set.sl.pools) pools += p.amount[j];
    }
  };
  double water0 = 0.0, pools0 = 0.0;
  totals(water0, pools0);
#ifdef _OPENMP
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
#endif
  for (int s = 0; s < 30; ++s) {
    // Some water infiltrates: the paired species take their mass back to
    // their pools.
    for (int j = 1; j <= n; ++j) m->ov_infil_vol[static_cast<std::size_t>(j)] = 0.05 * j;
    soil_contam_exchange_step(*m);
    overland_contam_step(*m);
    m->current_time += dt / 86400.0;
    m->ov_last_time = m->ov_next_time;
    m->ov_next_time += dt / 86400.0;
  }
#ifdef _OPENMP
  omp_set_num_threads(before);
#else
  (void)threads;
#endif
  totals(r.water, r.pools);
  for (int k = 0; k < nsm_species_count; ++k) {
    r.booked += 1000.0 * m->OV_UPTAKE_MASS[f + k];
    r.infiltrated += 1000.0 * m->OV_INFIL_MASS[f + k];
  }
  for (int p = 0; p < nsm_pool_count; ++p) {
    r.released += 1000.0 * m->SOIL_EXCH_OUT_MASS[f + p];
    r.received += 1000.0 * m->SOIL_INFIL_MASS[f + p];
  }
  r.water -= water0;
  r.pools -= pools0;
  for (int k = 0; k < nsm_species_count; ++k)
    for (int j = 1; j <= n; ++j) r.species.push_back(m->contam_mass[f + k][j]);
  destroy_model(m);
  return r;
}

TEST(NsmUptake, PondSpeciesGainWhatThePoolsLoseAtAnyThreadCount) {
  const pond_result one = run_nutrient_pond(1);
  const pond_result four = run_nutrient_pond(4);
  EXPECT_GT(one.water, 1e-3);                     // the pools did feed the water
  EXPECT_NEAR(one.water + one.pools, 0.0, 1e-12);  // and lost exactly that
  EXPECT_GT(one.infiltrated, 1e-4);
  EXPECT_NEAR(one.booked - one.infiltrated, one.water, 1e-9);  // booked in kg
  // The pools' books hold the same amounts from their side (every species
  // with mass here has a pool).
  EXPECT_NEAR(one.released, one.booked, 1e-9);
  EXPECT_NEAR(one.received, one.infiltrated, 1e-9);
  EXPECT_EQ(one.species, four.species);
  EXPECT_EQ(one.pools, four.pools);
}

}  // namespace
