// Every constituent block of a summary, event and run, read back line by
// line: its printed inputs less its printed outputs come to nothing (within
// the rounding of the printed figures), and its printed error is near 0.
// A line the reader does not know fails the check, so a term that moves mass
// cannot hide on a line outside the balance, nor mass in no line at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

enum class role { in, out, apart };

// The lines of a block of the soil column. A signed exchange (the sediment)
// is an input with its sign.
const std::map<std::string, role>& soil_roles() {
  static const std::map<std::string, role> roles = {
      {"Initial Mass in Soil Column", role::in},
      {"Final Mass in Soil Column", role::out},
      {"Mass added by infiltration", role::in},
      {"Mass seepage up from GW", role::in},
      {"Mass seepage from water table", role::in},
      {"Mass seepage down to GW", role::out},
      {"Mass seepage to water table", role::out},
      {"Exfiltration mass loss", role::out},
      {"Uptake from soil", role::out},
      {"Uptake from soil (NSM)", role::out},
      {"Soil decay mass", role::out},
      {"NSM decay mass", role::out},
      {"Surface water exchange from soil", role::out},
      {"Surface water exchange to soil", role::in},
      {"NSM surface water exchange from soil", role::out},
      {"NSM surface water exchange to soil", role::in},
      {"Sediment eroded(-)/deposited", role::in},
      {"Sediment eroded(-)/deposited(+)", role::in},
  };
  return roles;
}

// The lines of the overland water's and the watershed's blocks. The
// sorbed mass and the undissolved soil store have books of their own: their
// lines stand apart from the dissolved balance.
const std::map<std::string, role>& water_roles() {
  static const std::map<std::string, role> roles = {
      // overland, event
      {"Initial Dissolved Mass on Overland", role::in},
      {"Final Dissolved Mass on Overland", role::out},
      {"Final attached to susp seds", role::apart},
      {"Final total (attached+dissolved)", role::apart},
      {"Exfiltration gain", role::in},
      {"Precipitation gain", role::in},
      {"Gained from NSM kinetics", role::in},
      {"Infiltration", role::out},
      {"Lateral flow to streams", role::out},
      {"Outlet flux", role::out},
      {"Decay loss", role::out},
      {"Loss to NSM kinetics", role::out},
      {"Flux to lake", role::out},
      {"Negative mass", role::in},
      {"Attached entering channels", role::apart},
      {"Attached exiting outlet", role::apart},
      {"Attached entering lakes", role::apart},
      // overland, run
      {"Initial Dissolved mass on ov", role::in},
      {"Final Dissolved mass on ov", role::out},
      {"Exfiltration mass gain", role::in},
      {"Precipitation mass gain", role::in},
      {"Mass loss to infiltration", role::out},
      {"Mass loss to stream", role::out},
      {"Outlet mass flux", role::out},
      {"Mass decay loss on overland", role::out},
      {"Mass gained from NSM kinetics", role::in},
      {"Mass lost to NSM kinetics", role::out},
      {"Lateral flow to lake", role::out},
      {"Attached to susp sediments", role::apart},
      {"Attached entering streams", role::apart},
      {"Attached exiting watershed", role::apart},
      // both
      {"Initial undissolved mass", role::apart},
      {"Final undissolved mass", role::apart},
      {"Point source mass gain", role::in},
      {"Uptake from soil", role::in},
      {"Uptake from soil (NSM)", role::in},
      {"Sediment source", role::in},
      // watershed, run
      {"Total initial mass", role::in},
      {"Total final Mass", role::out},
      {"Point source inputs", role::in},
      {"Precipitation inputs", role::in},
      {"Flux from GW to streams", role::in},
      {"Soil mass in from groundwater", role::in},
      {"Total mass out of system", role::out},
      {"Mass decay loss", role::out},
      {"NSM gain/loss", role::in},
  };
  return roles;
}

struct block {
  std::string title;
  std::vector<std::pair<std::string, double>> lines;
  double error = std::nan("");
};

// A line's label (dot leaders and blanks trimmed) and its last figure (a
// unit "percent" after it dropped); false when the line ends in no number.
bool split_line(std::string line, std::string& label, double& value) {
  const std::size_t unit = line.rfind(" percent");
  if (unit != std::string::npos && line.find_first_not_of(" \t\r", unit + 8) == std::string::npos) line.erase(unit);
  const std::size_t end = line.find_last_not_of(" \t\r");
  if (end == std::string::npos) return false;
  const std::size_t start = line.find_last_of(" \t", end);
  const std::string token = line.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  char* stop = nullptr;
  value = std::strtod(token.c_str(), &stop);
  if (stop == token.c_str() || *stop != '\0' || start == std::string::npos) return false;
  const std::size_t last = line.find_last_not_of(" .", start);
  if (last == std::string::npos) return false;
  label = line.substr(0, last + 1);
  return true;
}

// The constituent blocks of a summary: from a title ("... Summary for
// ...") to its balance error line.
std::vector<block> constituent_blocks(const std::string& text) {
  std::vector<block> blocks;
  std::istringstream in(text);
  bool open = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("Summary for ") != std::string::npos) {
      blocks.push_back({line.substr(0, line.find_last_not_of(' ') + 1), {}, std::nan("")});
      open = true;
      continue;
    }
    if (!open) continue;
    std::string label;
    double value = 0.0;
    if (!split_line(line, label, value)) continue;
    if (label.find("balance error") != std::string::npos) {
      blocks.back().error = value;
      open = false;
      continue;
    }
    blocks.back().lines.emplace_back(label, value);
  }
  return blocks;
}

// Every block of `summary` closes over its own printed lines.
void expect_blocks_add_up(const std::string& summary, const std::string& what) {
  const std::vector<block> blocks = constituent_blocks(summary);
  ASSERT_GT(blocks.size(), 3u) << what;
  for (const block& b : blocks) {
    SCOPED_TRACE(what + ": " + b.title);
    const bool soil = b.title.rfind("Soil ", 0) == 0;
    const std::map<std::string, role>& roles = soil ? soil_roles() : water_roles();
    double in = 0.0;
    double out = 0.0;
    int terms = 0;
    for (const auto& [label, value] : b.lines) {
      const auto found = roles.find(label);
      if (found == roles.end()) {
        ADD_FAILURE() << "a line outside the known terms: \"" << label << "\"";
        continue;
      }
      if (found->second == role::apart) continue;
      (found->second == role::in ? in : out) += value;
      ++terms;
    }
    ASSERT_FALSE(std::isnan(b.error)) << "no balance error line";
    EXPECT_LE(std::fabs(b.error), 0.01) << "printed error, percent";
    // Each figure is printed to 0.01 kg.
    EXPECT_NEAR(in, out, 0.005 * terms + 1e-9 * in) << "lines in " << in << ", lines out " << out;
  }
}

// The figure of `label` in the first block whose title begins with
// `title`; NaN when there is none.
double block_line(const std::string& summary, const std::string& title, const std::string& label) {
  for (const block& b : constituent_blocks(summary)) {
    if (b.title.rfind(title, 0) != 0) continue;
    for (const auto& [l, v] : b.lines)
      if (l == label) return v;
  }
  return std::nan("");
}

std::string run_example(const temp_dir& dir, const std::string& project, const std::string& summary) {
  const int status = validation::run_model(dir.path(), project);
  EXPECT_EQ(status, 0) << read_file(dir.file("console.txt"));
  return status == 0 ? read_file(dir.file(summary)) : std::string();
}

void edit(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits) {
  std::string text = read_file(path);
  for (const auto& [from, to] : edits) EXPECT_TRUE(validation::replace_first(text, from, to)) << path << ": " << from;
  write_file(path, text);
}

// The nutrient example with pools 100,000 times as rich: each pool's soil
// block shows what it released, each species' watershed block what it was
// given.
TEST(ConstituentBlocks, RichNutrientPoolsPutTheirReleaseOnPrintedLines) {
  temp_dir dir;
  bundled::copy_example_inputs("nutrients", dir.path());
  for (const char* folder : {"tn", "tp", "no3", "nh4", "dp"}) std::filesystem::create_directories(dir.file(folder));
  edit(dir.file("nutrients.cmt"), {{"0.05 0.10 0.20 0.05 0.50", "5000 10000 20000 5000 50000"},
                                   {"0.05 0.02 0.20 0.05 0.01 0.10", "5000 2000 20000 5000 1000 10000"}});
  const std::string summary = run_example(dir, "nutrients.prj", "nutrients.sum");
  if (summary.empty()) return;
  expect_blocks_add_up(summary, "rich pools");
  // The nitrate pools' release (100,000 kg at 2 per day for an hour) is
  // the pool's exchange out of the soil in the event and reaches the
  // species' watershed books on a line of its own.
  const double released = 100000.0 * -std::expm1(-2.0 / 24.0);
  EXPECT_NEAR(block_line(summary, "Soil Contaminant Transport Summary for Nitrate", "NSM surface water exchange from soil"),
              released, 0.5);
  EXPECT_NEAR(block_line(summary, "Contaminant Transport Global Summary for Nitrate", "Uptake from soil (NSM)"), released,
              0.5);
}

// The erosion example with a soil column that holds the contaminant, whose
// plants take it up, and whose rain carries it: the runs end while it rains
// (mass handed to the soil in the last step) and after it stops.
TEST(ConstituentBlocks, ErosionWithASoilColumnPutsEveryTermOnAPrintedLine) {
  const std::pair<std::string, std::string> soil_column = {"MIXING_LAYER_DEPTH 1.0\n",
                                                           "MIXING_LAYER_DEPTH 0.05\nSOIL_CON_TRANS\n"};
  {
    temp_dir dir;
    bundled::copy_example_inputs("erosion", dir.path());
    edit(dir.file("erosion.prj"), {soil_column});
    edit(dir.file("erosion.cmt"),
         {{"0.0 0.05 0.0 0.0 0.0 2.0 1e-6 0", "0.0 0.05 5.0 0.0 0.0 200 1e-6 0"},
          {"0.0 0.05 0.0 0.0 0.0 0.5 1e-6 0", "0.0 0.05 5.0 0.0 0.0 50 1e-6 0"}});
    const std::string summary = run_example(dir, "erosion.prj", "erosion.sum");
    if (!summary.empty()) expect_blocks_add_up(summary, "uptake");
    // The plants' share, in the event's soil block.
    EXPECT_GT(block_line(summary, "Soil Contaminant Transport Summary for Atrazine", "Uptake from soil"), 1.0);
  }
  {
    temp_dir dir;
    bundled::copy_example_inputs("erosion", dir.path());
    edit(dir.file("erosion.prj"), {soil_column, {"TOT_TIME 90\n", "TOT_TIME 30\n"}});
    edit(dir.file("erosion.cmt"), {{"PRECIP_CONC 0.0\n", "PRECIP_CONC 100\n"}});
    const std::string summary = run_example(dir, "erosion.prj", "erosion.sum");
    if (!summary.empty()) expect_blocks_add_up(summary, "ends with the rain");
  }
}

}  // namespace
