// A sorbing tracer in the rain on the eroding tilted V, whose channel runs
// into a lake behind a weir: the clay and silt the land sets loose carry the
// sorbed tracer into the lake, and the lake's water runs out over the land
// below it. Whatever the partition
// coefficient, the sorbed mass the channels, the lake and the weir pass on
// is what the side it leaves holds, so no attached store goes below zero,
// every constituent block closes (the attached books of the channels and
// the lake among them) and the run reaches its end. And the dissolved mass
// the land gives its stream is the mass the stream takes: the land's
// "Mass loss to stream" and the channel's "Mass gain from overland" agree.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/validation/tilted_v.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

// The V's channel (rows 1 to 5) runs into a lake 0.1 m over the valley cell
// of row 7, behind a weir whose crest stands at the lake's first level (the
// lake also spills over the land below it), and the link below runs under
// rows 8 to 10; with `partition` L/kg for the tracer between water and
// sediment.
void write_weir_lake_v(const fs::path& folder, const std::string& partition) {
  tilted_v::write_v(folder, 1, 0, tilted_v::erosion_tracer_cards + "SEDIMENT_CONTAM\n");
  tilted_v::write_erosion_tracer_table(folder, partition);
  std::string project = read_file((folder / "v.prj").string());
  ASSERT_TRUE(validation::replace_first(project, "RAIN_INTENSITY 10.8", "RAIN_INTENSITY 30.0"));
  write_file((folder / "v.prj").string(), project);
  const std::string crest = tilted_v::number(tilted_v::ground(7, tilted_v::valley) + 0.1);
  tilted_v::write_lake_channel(folder, "tilted V with a lake behind a weir",
                               "NUMSTRUCTS 1\nSTRUCTTYPE WEIR\nCREST_LENGTH 5.0\nCREST_LOW_ELEV " + crest +
                                   "\nDISCHARGE_COEFF_FORWARD 0.6\nDISCHARGE_COEFF_REVERSE 0.6\n");
}

// The land's lateral mass to the stream is the stream's from the land, in
// the run summary (each printed to 0.01 kg).
void expect_lateral_lines_agree(const std::string& summary, const std::string& what) {
  const std::vector<double> land = validation::numbers_after(summary, "Mass loss to stream");
  const std::vector<double> stream = validation::numbers_after(summary, "Mass gain from overland       ");
  ASSERT_EQ(land.size(), 1u) << what << "\n" << summary;
  ASSERT_FALSE(stream.empty()) << what << "\n" << summary;
  EXPECT_GT(land[0], 0.0) << what;
  EXPECT_NEAR(land[0], stream[0], 0.015) << what << "\n" << summary;
}

TEST(SorbedTracerBesideAWeirLake, EveryBlockClosesAndTheRunEndsAtAnyPartition) {
  for (const char* kd : {"50.0", "500.0", "5000.0", "50000.0"}) {
    SCOPED_TRACE(std::string("PARTITION ") + kd);
    temp_dir dir;
    write_weir_lake_v(dir.path(), kd);
    ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
    const std::string console = read_file(dir.file("console.txt"));
    const std::string summary = read_file(dir.file("v.sum"));
    // The run went through its 90 minutes.
    const std::vector<std::pair<double, double>> outlet = validation::read_series(dir.file("v.otl"));
    ASSERT_FALSE(outlet.empty());
    EXPECT_NEAR(outlet.back().first, 90.0, 1e-6) << console;
    // The lake holds sorbed tracer.
    EXPECT_GT(validation::value_after(summary, "Final attached in lakes"), 0.0) << summary;
    // Every constituent block, event and run, closes: the land's, the
    // channel's dissolved and attached, the lake's dissolved and attached
    // and the whole watershed's.
    std::size_t blocks = 0;
    for (const char* label :
         {"Contam mass balance error", "Dissolved mass balance error", "Attached mass balance error"}) {
      const std::vector<double> errors = validation::numbers_after(summary, label);
      blocks += errors.size();
      for (const double e : errors) EXPECT_LT(std::fabs(e), 0.01) << label << "\n" << summary;
    }
    EXPECT_GE(blocks, 9u) << summary;
    // No attached total went below zero on the way, nor any other store.
    EXPECT_EQ(console.find("error"), std::string::npos) << console;
    EXPECT_NE(summary.find("No Warnings."), std::string::npos) << summary;
    expect_lateral_lines_agree(summary, kd);
  }
}

}  // namespace
