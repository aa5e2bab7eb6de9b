// Whole runs of the nutrient example, whose soil pools release ammonium,
// nitrate and dissolved phosphorus into the water of a sealed plane at the
// rates of its NSM_SOIL_UPTAKE table: every released gram reaches a water
// species, the pools follow the first-order law over the run, the balances
// of the summary close, and without rates (no table, or rates of 0) the
// pools give nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "core/errors.h"
#include "quality/nsm.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/validation/validation_support.h"

namespace {

// Pool contents of the example's tables (kg per cell, 10 cells) and the
// rates of its NSM_SOIL_UPTAKE row (1/day), in pool order 0 to 12.
constexpr double release_cells = 10.0;
const double release_pool_kg[nsm_pool_count] = {0.0,  0.0,  0.05, 0.10, 0.20, 0.05, 0.50,
                                                0.05, 0.02, 0.20, 0.05, 0.01, 0.10};

struct release_outcome {
  bool ok = false;
  std::string console;
  std::string summary;
  int first = 0;
  std::vector<double> pool_g;        // final content of each pool, g
  std::vector<double> species_g;     // final overland mass of each species, g
  std::vector<double> pool_out_kg;   // SOIL_EXCH_OUT_MASS of each pool
  std::vector<double> pool_in_kg;    // SOIL_INFIL_MASS of each pool
  std::vector<double> gained_kg;     // OV_UPTAKE_MASS of each species
  std::vector<double> infil_kg;      // OV_INFIL_MASS of each species
};

// The example's mapping table with its GREEN_AMPT_INFILTRATION conductivity
// and its NSM_SOIL_UPTAKE block replaced (an empty block: none).
std::string release_table(const std::string& original, const std::string& conductivity, const std::string& rates) {
  std::string t = original;
  const std::size_t block = t.find("NSM_SOIL_UPTAKE");
  EXPECT_NE(block, std::string::npos);
  t = t.substr(0, block);
  if (!rates.empty()) {
    std::string title = "ID    DESCRIPTION";
    title.resize(86, ' ');
    std::string row = "1     Loam";
    row.resize(86, ' ');
    t += "NSM_SOIL_UPTAKE \"Plane\"\nNUM_IDS 1\n" + title + "RATES\n" + row + rates + "\n";
  }
  EXPECT_TRUE(validation::replace_first(t, "0.0 8.89 0.434", conductivity + " 8.89 0.434"));
  return t;
}

release_outcome run_release(const std::string& conductivity, const std::string& rates, bool keep_table = false) {
  release_outcome r;
  temp_dir dir(true);
  bundled::copy_example_inputs("nutrients", dir.path());
  if (!keep_table)
    write_file(dir.file("nutrients.cmt"), release_table(read_file(dir.file("nutrients.cmt")), conductivity, rates));
  global_error = error_record{};
  run_request request;
  request.project_path = "nutrients.prj";
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  bool ok = run.open() && run.start();
  while (ok && run.step()) {
  }
  ok = ok && run.report();
  const model* m = run.state();
  if (ok && m != nullptr && m->nsm && m->nsm->soil_allocated && m->first_nsm_contam >= 1) {
    const int f = m->first_nsm_contam;
    r.first = f;
    for (int p = 0; p < nsm_pool_count; ++p) {
      const nsm_soil_pool& pool = m->nsm->sl.pools[static_cast<std::size_t>(p)];
      double sum = 0.0;
      for (int j = 1; j <= m->num_cells; ++j) sum += pool.amount[j];
      r.pool_g.push_back(sum);
      r.pool_out_kg.push_back(m->SOIL_EXCH_OUT_MASS[f + p]);
      r.pool_in_kg.push_back(m->SOIL_INFIL_MASS[f + p]);
    }
    for (int k = 0; k < nsm_species_count; ++k) {
      double sum = 0.0;
      for (int j = 1; j <= m->num_cells; ++j) sum += m->contam_mass[f + k][j];
      r.species_g.push_back(sum);
      r.gained_kg.push_back(m->OV_UPTAKE_MASS[f + k]);
      r.infil_kg.push_back(m->OV_INFIL_MASS[f + k]);
    }
  }
  const run_outcome outcome = run.close();
  r.console = testing::internal::GetCapturedStdout();
  r.ok = ok && !outcome.failed && r.first >= 1;
  r.summary = read_file(dir.file("nutrients.sum"));
  return r;
}

// Every balance error the summary prints for the constituents.
std::vector<double> balance_errors(const std::string& summary) {
  std::vector<double> errors;
  // Run blocks ("... error   0.0000") and event blocks ("... error ....   0.0000").
  const std::regex line("(Contam|Soil|Dissolved) mass balance error[ .]+(-?(?:[0-9]+\\.[0-9]+|nan|inf))");
  for (auto it = std::sregex_iterator(summary.begin(), summary.end(), line); it != std::sregex_iterator(); ++it)
    errors.push_back(std::stod((*it)[2].str()));
  return errors;
}

TEST(NsmReleaseRun, PoolsFeedTheWaterAtTheirRatesAndTheBooksClose) {
  const release_outcome r = run_release("", "", true);  // the example as it stands
  ASSERT_TRUE(r.ok) << r.console;
  // The three rated pools and the species they feed.
  struct pair_rate {
    int pool, species;
    double rate;
  };
  const pair_rate rated[] = {{nsm_pool::nh4, nsm_sp::NH4, 2.0},
                             {nsm_pool::no3, nsm_sp::NO3, 2.0},
                             {nsm_pool::min_solution_p, nsm_sp::DP, 3.0}};
  std::vector<double> elapsed;
  for (const pair_rate& q : rated) {
    SCOPED_TRACE(q.pool);
    const double start = release_pool_kg[q.pool] * release_cells * 1000.0;
    const double end = r.pool_g[static_cast<std::size_t>(q.pool)];
    const double released = start - end;
    ASSERT_GT(released, 0.01 * start);
    // The pool's books and the species' books hold the same amount, and it
    // is what the pool lost.
    EXPECT_NEAR(r.pool_out_kg[static_cast<std::size_t>(q.pool)] * 1000.0, released, 1e-9 * start);
    EXPECT_NEAR(r.gained_kg[static_cast<std::size_t>(q.species)] * 1000.0, released, 1e-9 * start);
    EXPECT_EQ(r.pool_in_kg[static_cast<std::size_t>(q.pool)], 0.0);  // the sealed soil takes nothing
    // First order: end = start exp(-k T), T the time the passes covered.
    elapsed.push_back(-std::log(end / start) / q.rate);
  }
  // One and the same T for every pool, and it is the run's hour (to within
  // a few 5-second steps).
  EXPECT_NEAR(elapsed[1], elapsed[0], 1e-9 * elapsed[0]);
  EXPECT_NEAR(elapsed[2], elapsed[0], 1e-9 * elapsed[0]);
  EXPECT_NEAR(elapsed[0] * 24.0, 1.0, 20.0 / 3600.0);
  // Pools without a rate keep their contents (to the last bit).
  for (int p = 0; p < nsm_pool_count; ++p) {
    if (p == nsm_pool::nh4 || p == nsm_pool::no3 || p == nsm_pool::min_solution_p) continue;
    EXPECT_EQ(r.pool_g[static_cast<std::size_t>(p)], release_pool_kg[p] * 1000.0 * release_cells) << p;
    EXPECT_EQ(r.pool_out_kg[static_cast<std::size_t>(p)], 0.0) << p;
  }
  for (const int k : {nsm_sp::NO2, nsm_sp::ON, nsm_sp::OP, nsm_sp::Alg, nsm_sp::CBOD, nsm_sp::DO})
    EXPECT_EQ(r.gained_kg[static_cast<std::size_t>(k)], 0.0) << k;

  // The summary: the species gained what the soil blocks of the pools gave,
  // and every balance closes.
  const std::size_t ov_at = r.summary.find("Overland Constituent Transport Summary for Nitrate");
  const std::size_t pool_at = r.summary.find("Soil Constituent Transport Summary for Nitrate");
  ASSERT_NE(ov_at, std::string::npos) << r.summary;
  ASSERT_NE(pool_at, std::string::npos) << r.summary;
  const std::string no3_ov = r.summary.substr(ov_at);
  EXPECT_NEAR(validation::value_after(no3_ov, "Uptake from soil"), r.gained_kg[nsm_sp::NO3], 0.006);
  const std::string no3_pool = r.summary.substr(pool_at);
  EXPECT_NEAR(validation::value_after(no3_pool, "Uptake from soil (NSM)"), r.pool_out_kg[nsm_pool::no3], 0.006);
  EXPECT_NEAR(validation::value_after(no3_pool, "Initial Mass in Soil Column"), 1.0, 0.006);
  const std::vector<double> errors = balance_errors(r.summary);
  EXPECT_GE(errors.size(), 2u * nsm_pool_count);
  for (const double e : errors) EXPECT_LT(std::fabs(e), 1e-3) << r.summary;
}

TEST(NsmReleaseRun, WaterThatInfiltratesReturnsToThePoolsAndTheBooksStillClose) {
  const release_outcome r = run_release("0.5", "2.0 2.0 1.0 3.0 1.0");
  ASSERT_TRUE(r.ok) << r.console;
  double infiltrated = 0.0;
  for (const nsm_uptake_pair& q : nsm_uptake_pairs) {
    SCOPED_TRACE(q.pool);
    const auto p = static_cast<std::size_t>(q.pool);
    const auto k = static_cast<std::size_t>(q.species);
    // What a pool received is what its species lost to the soil.
    EXPECT_NEAR(r.pool_in_kg[p], r.infil_kg[k], 1e-12);
    EXPECT_NEAR(r.pool_out_kg[p], r.gained_kg[k], 1e-12);
    const double start = release_pool_kg[q.pool] * release_cells * 1000.0;
    EXPECT_NEAR(r.pool_g[p], start + 1000.0 * (r.pool_in_kg[p] - r.pool_out_kg[p]), 1e-9 * start);
    infiltrated += r.infil_kg[k];
  }
  EXPECT_GT(infiltrated, 1e-4);
  for (const double e : balance_errors(r.summary)) EXPECT_LT(std::fabs(e), 1e-3) << r.summary;
}

TEST(NsmReleaseRun, WithoutRatesThePoolsGiveNothing) {
  const release_outcome none = run_release("0.0", "");
  const release_outcome zero = run_release("0.0", "0 0 0 0 0");
  ASSERT_TRUE(none.ok) << none.console;
  ASSERT_TRUE(zero.ok) << zero.console;
  for (int p = 0; p < nsm_pool_count; ++p) {
    EXPECT_EQ(none.pool_g[static_cast<std::size_t>(p)], release_pool_kg[p] * 1000.0 * release_cells) << p;
    EXPECT_EQ(none.pool_out_kg[static_cast<std::size_t>(p)], 0.0) << p;
  }
  for (int k = 0; k < nsm_species_count; ++k) EXPECT_EQ(none.gained_kg[static_cast<std::size_t>(k)], 0.0) << k;
  EXPECT_EQ(none.species_g, zero.species_g);
  EXPECT_EQ(none.pool_g, zero.pool_g);
  for (const double e : balance_errors(none.summary)) EXPECT_LT(std::fabs(e), 1e-3);
}

TEST(NsmReleaseRun, NegativeRateIsRefused) {
  const release_outcome r = run_release("0.0", "2.0 -1.0 0 0 0");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.console.find("Error: table NSM_SOIL_UPTAKE gives the pool Nitrate (NO3-) a release rate of -1 per day"),
            std::string::npos)
      << r.console;
}

}  // namespace
