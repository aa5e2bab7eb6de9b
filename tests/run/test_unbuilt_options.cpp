#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "run/command_line.h"
#include "run/driver.h"
#include "tests/support/stdout_capture.h"
#include "tests/validation/validation_support.h"

namespace {

struct unbuilt_case {
  const char* card;  // the card line added to the minimal example
  const char* named;  // how the message names it
};
void PrintTo(const unbuilt_case& c, std::ostream* os) { *os << c.named; }

class UnbuiltOption : public testing::TestWithParam<unbuilt_case> {};

// A project that selects a method the program does not simulate yet stops
// at its start-up, naming the card, instead of running on without it.
TEST_P(UnbuiltOption, StopsTheRunNamingItsCard) {
  const unbuilt_case& c = GetParam();
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  write_file("minimal.prj", read_file("minimal.prj") + c.card + "\n");
  global_error = error_record{};
  run_outcome outcome;
  const std::string out = stdout_of([&] { outcome = run_simulation("minimal.prj", nullptr, ""); });
  EXPECT_TRUE(outcome.failed) << out;
  EXPECT_NE(out.find(std::string("(card ") + c.named + "), which this version of the program does not simulate yet."),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Running...."), std::string::npos);
  global_error = error_record{};
}

INSTANTIATE_TEST_SUITE_P(Cards, UnbuiltOption,
                         testing::Values(unbuilt_case{"CHAN_MESH", "CHAN_MESH"},
                                         unbuilt_case{"OV_PUMP pumps.txt", "OV_PUMP"},
                                         unbuilt_case{"OVERLAND_LAKE_MAP lakes.asc\nOV_CON_TRANS", "OV_CON_TRANS"},
                                         unbuilt_case{"NUTRIENTS\nOVERLAND_LAKE_MAP lakes.asc", "NUTRIENTS"}),
                         [](const testing::TestParamInfo<unbuilt_case>& info) {
                           std::string name;
                           for (const char* p = info.param.card; *p != '\0' && *p != ' '; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Low spots without the dike map they open would be left out: refused.
TEST(LowSpotFile, WithoutADikeMapStopsTheRunNamingBothCards) {
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  write_file("minimal.prj", read_file("minimal.prj") + "LOWSPOT_FILE spots.txt\n");
  global_error = error_record{};
  run_outcome outcome;
  const std::string out = stdout_of([&] { outcome = run_simulation("minimal.prj", nullptr, ""); });
  EXPECT_TRUE(outcome.failed) << out;
  EXPECT_NE(out.find("LOWSPOT_FILE card but no DIKE_MAP (or EMBANKMENT) card"), std::string::npos) << out;
  EXPECT_EQ(out.find("Running...."), std::string::npos);
  global_error = error_record{};
}

// Groundwater without the water table it starts from, or under Green-Ampt,
// which passes no water down to it, would run with the aquifer standing
// still: refused, naming the cards.
TEST(Groundwater, WithoutAWaterTableOrAFeedingSoilSchemeIsRefused) {
  struct refusal {
    const char* cards;
    const char* says;
  };
  const refusal cases[] = {
      {"GW_SIMULATION\n", "GW_SIMULATION but no WATER_TABLE card"},
      {"WATER_TABLE table.asc\nGW_SIMULATION\nGW_RELAX_COEFF 1.0\n",
       "GW_SIMULATION needs INF_REDIST, INF_LAYERED_SOIL or INF_RICHARDS"},
  };
  for (const refusal& c : cases) {
    temp_dir dir(true);
    bundled::copy_example_inputs("minimal", dir.path());
    write_file("minimal.prj", read_file("minimal.prj") + c.cards);
    global_error = error_record{};
    run_outcome outcome;
    const std::string out = stdout_of([&] { outcome = run_simulation("minimal.prj", nullptr, ""); });
    EXPECT_TRUE(outcome.failed) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(out.find("Running...."), std::string::npos);
  }
  global_error = error_record{};
}

}  // namespace
