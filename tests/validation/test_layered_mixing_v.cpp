// The erosion example on layered soils (INF_LAYERED_SOIL, first layers of
// 2 cm) with the contaminant carried in the soil layers (SOIL_CON_TRANS)
// and no mixing depth. The top constituent layer is then the soil type's
// whole first layer: the atrazine of its pore water passes into the surface
// water and the eroded soil carries its sorbed share, every balance closes,
// and the run is the same, file for file, as one without the card or with a
// mixing depth deeper than the first layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

// The two soils of the example in three layers, the first 2 cm thick: KS
// (cm/h), pore index, suction head (cm), porosity, field capacity, wilting
// point, residual content, initial content, thickness (cm).
const std::string layered_mixing_soils =
    "\nMULTI_LAYER_SOIL Soils\nNUM_IDS 2\nNUM_SOIL_LAYERS 3\n"
    "ID    DESCRIPTION    KS  LAMBDA  PSI  THETAS  THETAFC  THETAWP  THETAR  THETA  THICKNESS\n"
    "1     Silt loam      0.34 0.234 16.68 0.486 0.28 0.12 0.015 0.25 2\n"
    "0.34 0.234 16.68 0.486 0.28 0.12 0.015 0.25 30\n"
    "0.34 0.234 16.68 0.486 0.28 0.12 0.015 0.25\n"
    "2     Loam           0.66 0.252 8.89 0.434 0.25 0.117 0.027 0.20 2\n"
    "0.66 0.252 8.89 0.434 0.25 0.117 0.027 0.20 30\n"
    "0.66 0.252 8.89 0.434 0.25 0.117 0.027 0.20\n";

// Every number printed after `label` (and its leader dots) in `text`, in
// order.
std::vector<double> layered_mixing_values(const std::string& text, const std::string& label) {
  std::vector<double> values;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + label.size())) {
    const std::size_t number = text.find_first_not_of(" .", at + label.size());
    values.push_back(number == std::string::npos ? std::nan("") : std::strtod(text.c_str() + number, nullptr));
  }
  return values;
}

// The first of them; NaN when the label is missing.
double layered_mixing_value(const std::string& text, const std::string& label) {
  const std::vector<double> values = layered_mixing_values(text, label);
  return values.empty() ? std::nan("") : values.front();
}

// The example in `folder` on the layered soils with `mixing_card` in place
// of its mixing depth, the soil 100 times as contaminated (200 and 50
// mg/kg); returns the exit status of the run.
int run_layered_mixing(const std::filesystem::path& folder, const std::string& mixing_card) {
  std::filesystem::create_directories(folder);
  bundled::copy_example_inputs("erosion", folder);
  const std::string project_path = (folder / "erosion.prj").string();
  std::string project = read_file(project_path);
  std::string table = read_file((folder / "erosion.cmt").string());
  const bool edited =
      validation::replace_first(project, "GREEN_AMPT\nCONDUCTIVITY\nCAPILLARY\nPOROSITY\nMOISTURE\n",
                                "INF_LAYERED_SOIL\n") &&
      validation::replace_first(project, "MIXING_LAYER_DEPTH 1.0\n", "SOIL_CON_TRANS\n" + mixing_card) &&
      validation::replace_first(table, "0.0 2.0 1e-6", "0.0 200.0 1e-6") &&
      validation::replace_first(table, "0.0 0.5 1e-6", "0.0 50.0 1e-6");
  if (!edited) {
    ADD_FAILURE() << "the erosion example changed:\n" << project << table;
    return -1;
  }
  write_file(project_path, project);
  write_file((folder / "erosion.cmt").string(), table + layered_mixing_soils);
  return validation::run_model(folder, "erosion.prj");
}

TEST(LayeredSoilMixingDepth, ZeroDepthExchangesThroughTheFirstLayer) {
  temp_dir dir;
  const std::filesystem::path zero = dir.path() / "zero";
  ASSERT_EQ(run_layered_mixing(zero, "MIXING_LAYER_DEPTH 0\n"), 0) << read_file((zero / "console.txt").string());
  const std::string summary = read_file((zero / "erosion.sum").string());
  ASSERT_FALSE(summary.empty());
  EXPECT_FALSE(std::regex_search(summary, std::regex("(^|[^A-Za-z])-?(nan|inf)([^A-Za-z]|$)", std::regex::icase)))
      << summary;

  // The first layers hold (1 - porosity) x 0.02 m x 100 m2 x 2.65 t/m3 of
  // soil per cell: 90 cells of silt loam at 200 mg/kg and 90 of loam at
  // 50 mg/kg.
  const double initial_kg = 90 * (1 - 0.486) * 0.02 * 100 * 2.65 * 200 / 1000 +
                            90 * (1 - 0.434) * 0.02 * 100 * 2.65 * 50 / 1000;
  EXPECT_NEAR(layered_mixing_value(summary, "Initial Mass in Soil Column"), initial_kg,
              0.01);

  // The pore water gives to the surface water, and the eroded soil its
  // sorbed atrazine to the suspended sediment; the overland books receive
  // what the soil books give.
  const double from_soil = layered_mixing_value(summary, "Surface water exchange from soil");
  const double eroded = layered_mixing_value(summary, "Sediment eroded(-)/deposited(+)");
  EXPECT_GT(from_soil, 0.5) << summary;
  EXPECT_LT(eroded, -0.5) << summary;
  // (The soil block's own "Uptake from soil" is the plants'.)
  const std::string overland = summary.substr(std::min(summary.find("Overland Contaminant"), summary.size()));
  EXPECT_NEAR(layered_mixing_value(overland, "Uptake from soil"), from_soil, 0.011);
  EXPECT_NEAR(layered_mixing_value(summary, "Sediment source"), -eroded, 0.011);

  for (const char* label : {"Soil mass balance error", "Dissolved mass balance error", "Contam mass balance error"}) {
    const std::vector<double> errors = layered_mixing_values(summary, label);
    ASSERT_FALSE(errors.empty()) << label << "\n" << summary;
    for (const double e : errors) EXPECT_NEAR(e, 0.0, 1e-4) << label;
  }

  // No card, or a mixing depth below the first layer: the same layers, so
  // the same run.
  const std::set<std::string> skip = {"console.txt", "out_time.out", "erosion.prj", "erosion.cmt"};
  for (const std::string card : {"", "MIXING_LAYER_DEPTH 0.05\n"}) {
    SCOPED_TRACE(card);
    const std::filesystem::path other = dir.path() / (card.empty() ? "absent" : "deep");
    ASSERT_EQ(run_layered_mixing(other, card), 0) << read_file((other / "console.txt").string());
    EXPECT_GE(validation::compare_output_files(zero, other, skip), 3);
  }
}

}  // namespace
