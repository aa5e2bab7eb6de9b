// The end-of-run constituent balances on models with preset run totals.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "output/constituent_summary.h"
#include "quality/nsm.h"
#include "run/model.h"
#include "tests/output/quality_output_fixture.h"

namespace {

// Every "... error ..." line of the text with its number.
std::vector<std::pair<std::string, double>> error_lines(const std::string& text) {
  std::vector<std::pair<std::string, double>> lines;
  static const std::regex pattern(R"(([^\n]*error[^\n]*?)\s+(-?[0-9.]+)( percent)? \n)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    lines.emplace_back((*it)[1].str(), std::stod((*it)[2].str()));
  return lines;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every medium on: soil layers, overland, explicit channels with lakes.
std::unique_ptr<model> all_media(int soil = 1) {
  auto m = tracer_model(2, soil, 0);
  m->any_con_trans = 1;
  m->chan_con_trans = 1;
  m->chan_explicit_on = 1;
  m->lakes_on = 1;
  return m;
}

// Two constituents turned into the first two nutrient species.
std::unique_ptr<model> two_species() {
  auto m = small_grid_model(1, 2);
  m->ov_con_trans = 1;
  m->any_con_trans = 1;
  m->chan_con_trans = 1;
  m->chan_explicit_on = 1;
  global_error = error_record{};
  add_constituents(*m, 2, 2, 0);
  m->constituent_type[1] = m->constituent_type[2] = 2;
  m->first_nsm_contam = 1;
  m->nutrients = 1;
  return m;
}

TEST(ConstituentSummary, NothingWithoutConstituents) {
  auto m = small_grid_model();
  m->any_con_trans = 1;
  EXPECT_EQ(constituent_summaries(*m), "");
}

// Nothing came in anywhere: every error is 0.0000, no division by zero,
// and every block is there.
TEST(ConstituentSummary, ZeroInputsGiveZeroErrorInEveryBlock) {
  for (const int soil : {0, 1}) {
    auto m = all_media(soil);
    const std::string text = constituent_summaries(*m);
    const auto errors = error_lines(text);
    EXPECT_EQ(errors.size(), soil ? 5u : 4u) << text;  // soil, overland, channel, lake, watershed
    for (const auto& [label, value] : errors) EXPECT_EQ(value, 0.0) << label;
    EXPECT_FALSE(std::regex_search(text, std::regex(R"(\s-?(nan|inf)\s)")));
    EXPECT_EQ(count_of(text, "Transport Summaries   ****"), 3u);
    EXPECT_NE(text.find("Overland Constituent Transport Summary for Constituent     1 (Tracer)\n"), std::string::npos);
    EXPECT_NE(text.find("Channel Contaminant Transport Summary for Contaminant     1 \n"), std::string::npos);
    EXPECT_NE(text.find("Lake Contaminant Transport Summary for Constituent     1 \n"), std::string::npos);
    EXPECT_NE(text.find("Contaminant Transport Global Summary for Contaminant     1 \n"), std::string::npos);
    EXPECT_EQ(text.find("Soil Constituent Transport Summary for Tracer \n") != std::string::npos, soil == 1);
  }
}

// Overland: in = 10 initial + 5 rain + 2 from the soil water = 17; out = 3
// infiltrated + 4 left + 8 through the outlet = 15: 11.7647 percent. The
// watershed counts the infiltration as leaving: GLOBAL_MASS_OUT grows by it.
TEST(ConstituentSummary, OverlandAndWatershedBalancesOfKnownTotals) {
  auto m = tracer_model(2, 0, 0);
  m->any_con_trans = 1;
  m->OV_MASS_INIT[1] = 10.0;
  m->OV_PRECIP_MASS[1] = 5.0;
  m->OV_UPTAKE_MASS[1] = 2.0;
  m->OV_INFIL_MASS[1] = 3.0;
  m->OV_MASS_FINAL[1] = 4.0;
  m->OV_MASS_OUT[1] = 8.0;
  m->GLOBAL_MASS_INIT[1] = 10.0;
  m->GLOBAL_MASS_FINAL[1] = 4.0;
  m->GLOBAL_MASS_OUT[1] = 8.0;
  const std::string text = constituent_summaries(*m);
  EXPECT_NE(text.find("Uptake from soil                        2.00 \n"), std::string::npos) << text;
  EXPECT_NE(text.find("Contam mass balance error              11.7647 percent \n"), std::string::npos) << text;
  EXPECT_NEAR(m->OV_MASS_ERROR[1], 200.0 / 17.0, 1e-12);
  // Watershed: in 10 + 5 = 15, out 8 + 3 (infiltration) + 4 final = 15.
  EXPECT_DOUBLE_EQ(m->GLOBAL_MASS_OUT[1], 11.0);
  EXPECT_NE(text.find("Total mass out of system               11.00 \n \n"), std::string::npos) << text;
  EXPECT_DOUBLE_EQ(m->GLOBAL_MASS_CON_ERROR[1], 0.0);
  // A loss to the soil water (negative uptake) moves to the out side: in
  // 15, out 15 + 2 = 17: -13.3333 percent.
  m->OV_UPTAKE_MASS[1] = -2.0;
  constituent_summaries(*m);
  EXPECT_NEAR(m->OV_MASS_ERROR[1], -200.0 / 15.0, 1e-9);
}

// The soil column with its exchange with the surface water: 6 initial + 1
// infiltrated = 7 in; 4 final + 1 down to the groundwater + 2 net to the
// surface water = 7 out.
TEST(ConstituentSummary, SoilColumnBalanceCountsTheSurfaceExchange) {
  auto m = tracer_model(2, 1, 0);
  m->OV_LAND_MASS_INIT[1] = 6.0;
  m->SOIL_INFIL_MASS[1] = 1.0;
  m->SOIL_MASS_FINAL[1] = 4.0;
  m->SOIL_LEACH_MASS[1] = 1.0;
  m->SOIL_EXCH_OUT_MASS[1] = 2.5;
  m->SOIL_EXCH_IN_MASS[1] = 0.5;
  const std::string text = constituent_summaries(*m);
  EXPECT_NE(text.find("Soil Contaminant Transport Summary \n \n\n \nSoil Constituent Transport Summary for Tracer \n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Uptake from soil                        2.00 \n"), std::string::npos) << text;
  EXPECT_NE(text.find("Soil mass balance error               0.0000 \n"), std::string::npos) << text;
  // Below the 1e-6 kg floor nothing is divided.
  m->OV_LAND_MASS_INIT[1] = 0.0;
  m->SOIL_INFIL_MASS[1] = 5e-7;
  constituent_summaries(*m);
  EXPECT_EQ(m->SOIL_MASS_ERROR[1], 0.0);
}

// A soil-only nutrient constituent: its soil block names its pool, it has
// no overland block, and its channel and watershed blocks have no title.
TEST(ConstituentSummary, SoilOnlyNutrientHasNoOverlandBlockAndUntitledBlocks) {
  auto m = all_media(1);
  m->lakes_on = 0;
  m->nutrients = 1;
  m->first_nsm_contam = 1;
  m->constituent_type[1] = 3;
  m->contam_names[1] = "unused";
  const std::string text = constituent_summaries(*m);
  EXPECT_NE(text.find("Soil Constituent Transport Summary for Organic Active Carbon \n"), std::string::npos) << text;
  EXPECT_NE(text.find("Uptake from soil (NSM)        "), std::string::npos);
  EXPECT_EQ(text.find("Overland Constituent Transport Summary"), std::string::npos);
  EXPECT_EQ(text.find("Channel Contaminant Transport Summary"), std::string::npos);
  EXPECT_EQ(text.find("Global Summary for"), std::string::npos);
  EXPECT_NE(text.find("Channel Transport Summaries   **************** \n\n\n \nAmounts are total"), std::string::npos);
  EXPECT_NE(text.find("Global Transport Summaries   **************** \n\n\n \nAmounts are total"), std::string::npos);
  EXPECT_EQ(count_of(text, "Contam mass balance error"), 1u);  // the watershed's only
  EXPECT_NE(text.find("NSM dm/dt Summary\n  Total dm/dt in:          0.0000\n  Total dm/dt out:         0.0000\n\n"),
            std::string::npos);
}

// The nutrient net gain runs on over the species: the second species shows
// the sum of both.
TEST(ConstituentSummary, NutrientNetGainRunsOnAcrossSpecies) {
  auto m = two_species();
  m->GLOBAL_NSM_SOURCE_MASS[1] = m->CHAN_NSM_SOURCE_MASS[1] = 3.0;
  m->GLOBAL_NSM_SINK_MASS[1] = 1.0;
  m->GLOBAL_NSM_SOURCE_MASS[2] = 5.0;
  const std::string text = constituent_summaries(*m);
  const std::size_t first = text.find("Contaminant Transport Global Summary for Nitrite (NO2-) \n");
  const std::size_t second = text.find("Contaminant Transport Global Summary for Nitrate (NO3-) \n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_NE(text.find("NSM gain/loss                           2.00 \n", first), std::string::npos);
  EXPECT_EQ(text.find("NSM gain/loss                           7.00 \n", first), text.find("NSM gain/loss", second));
  // The species' channel blocks carry the kinetics' totals to six places.
  EXPECT_NE(text.find("Mass gained from NSM kinetics         3.000000 \n"), std::string::npos);
  EXPECT_NE(text.find("Overland Constituent Transport Summary for Nitrite (NO2-) \n"), std::string::npos);
  // Species 1: in 3, out 1: 66.6667 percent.
  EXPECT_NEAR(m->GLOBAL_MASS_CON_ERROR[1], 200.0 / 3.0, 1e-9);
}

// The rates of change are the nutrient record's run totals.
TEST(ConstituentSummary, NutrientRatesComeFromTheNutrientRecord) {
  auto m = two_species();
  m->nsm = std::make_unique<nsm_set>();
  m->nsm->total_dmdt_in = 1.25;
  m->nsm->total_dmdt_out = 0.5;
  const std::string text = constituent_summaries(*m);
  EXPECT_NE(text.find("NSM dm/dt Summary\n  Total dm/dt in:          1.2500\n  Total dm/dt out:         0.5000\n\n"),
            std::string::npos)
      << text;
}

// A per-lake listing closes the lake block: mass in kg and concentration.
TEST(ConstituentSummary, LakeBlockListsEveryLake) {
  auto m = all_media(0);
  m->num_lakes = 2;
  m->lake_mass.reset(1, 2);
  m->lake_conc.reset(1, 2);
  m->lake_mass[1][2] = 2500.0;
  m->lake_conc[1][2] = 0.75;
  m->LAKE_MASS_INIT[1] = 4.0;
  m->LAKE_MASS_FINAL[1] = 2.5;
  m->LAKE_CHAN_OUTFLOW_MASS[1] = 1.0;
  const std::string text = constituent_summaries(*m);
  EXPECT_NE(text.find("Final Mass in lake 2 =           2.50 \nFinal Conc in lake 2 =           0.75 \n \n"),
            std::string::npos)
      << text;
  // in 4, out 1 + 2.5: 12.5 percent.
  EXPECT_NE(text.find("Contam mass balance error              12.5000 percent \n \n"), std::string::npos);
}

}  // namespace
