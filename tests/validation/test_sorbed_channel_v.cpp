// A strongly sorbing tracer (partition coefficient 50,000 L/kg) in the rain
// on the eroding tilted V: nearly all of it rides on the sediment into the
// channel, where each step's repartitioning moves what the water holds onto
// the suspended clay and silt. The water at the outlet node pays the
// outlet first, so the sediment there asks for more than the water has
// left: only what the water paid may ride on to the outlet. The land's,
// the channel's and the whole watershed's books close, and the attached
// mass the channel was given is found in it or through its outlet.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/validation/tilted_v.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

void write_sorbing_v(const fs::path& folder) {
  tilted_v::write_v(folder, 1, 0, tilted_v::erosion_tracer_cards + "SEDIMENT_CONTAM\n");
  tilted_v::write_erosion_tracer_table(folder, "50000.0");
}

TEST(SorbedTracerOnTheV, ChannelMakesNoMassWhenTheSedimentAsksMoreThanTheWaterHolds) {
  temp_dir dir;
  write_sorbing_v(dir.path());
  ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("v.sum"));

  // The land's and the watershed's books, and the channel's dissolved one.
  const std::vector<double> contam = validation::numbers_after(summary, "Contam mass balance error");
  const std::vector<double> dissolved = validation::numbers_after(summary, "Dissolved mass balance error");
  ASSERT_GE(contam.size(), 2u) << summary;
  ASSERT_GE(dissolved.size(), 1u) << summary;
  for (const std::vector<double>* errors : {&contam, &dissolved})
    for (const double e : *errors) EXPECT_LT(std::fabs(e), 0.01) << summary;

  // The sediment took tracer up from the channel water, and tracer left on
  // the sediment through the outlet.
  const double exchange = validation::value_after(summary, "Exchange with sediment");
  const double lateral = validation::value_after(summary, "Lateral flow into channels  ");
  const double final_attached = validation::value_after(summary, "Final suspended");
  const double taken_up = validation::value_after(summary, "Exchange with dissolved  ");
  const double out = validation::value_after(summary, "Exiting outlet");
  EXPECT_LT(exchange, 0.0) << summary;
  EXPECT_GT(out, 0.0) << summary;
  // The attached phase: what came in from the land and from the water is
  // what is left on the suspended sediment and what left through the outlet
  // (each printed to 0.01 kg).
  EXPECT_NEAR(lateral + taken_up, final_attached + out, 0.03 + 1e-4 * (lateral + taken_up)) << summary;
}

}  // namespace
