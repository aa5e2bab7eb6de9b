// Water spilling over the banks of the tilted V's channel onto its stream
// cells, with a tracer in the rain: the water each node spills takes its
// share of the node's tracer to the cell, and the cell gets exactly what
// the node gives. The rain is the only source, so the books close, the
// overland and channel lines of their exchange agree, and the water that
// leaves is no more concentrated than the rain.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/validation/tilted_v.h"
#include "tests/validation/validation_support.h"

namespace {

// A tracer with 10 g/m3 in the rain, nothing sorbed, nothing decaying.
void write_spill_tracer_table(const temp_dir& dir) {
  const auto row = [](const std::string& head, const std::string& values) {
    return head + std::string(86 - head.size(), ' ') + values + "\n";
  };
  write_file(dir.file("v.cmt"), "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"all.idx\" \"All\"\n\n"
                                "CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"All\" \"tracer.out\"\n"
                                "PRECIP_CONC 10.0\nPARTITION 0.0\nNUM_IDS 1\n" +
                                    row("ID    DESCRIPTION", "DISP DECAY UPTAKE LOAD CONC SOIL EXCH UNUSED") +
                                    row("1     V", "0 0 0 0 0 0 0 0"));
  write_file(dir.file("all.idx"), tilted_v::grid([](int, int) { return std::string("1"); }));
}

TEST(OverbankSpillOnTheV, TheCellsGetWhatTheNodesGive) {
  temp_dir dir;
  // A heavy storm on a narrow channel whose bed lies a little above its
  // cells' ground: the channel rises over its banks and spills onto the
  // cells, half the water above its lowered stage in a step.
  tilted_v::write_v(dir.path(), 1, 0,
                    "MAPPING_TABLE v.cmt\nOV_CON_TRANS\nCHAN_CON_TRANS\nMIXING_LAYER_DEPTH 1.0\n"
                    "OVERBANK_FLOW\nOVERBANK_MAX_DV 0.5\n");
  write_spill_tracer_table(dir);
  std::string project = read_file(dir.file("v.prj"));
  ASSERT_TRUE(validation::replace_first(project, "RAIN_INTENSITY 10.8\nRAIN_DURATION 90", "RAIN_INTENSITY 40.0\nRAIN_DURATION 45"));
  write_file(dir.file("v.prj"), project);
  std::string chan = read_file(dir.file("v.chn"));
  ASSERT_TRUE(validation::replace_first(chan, "BOTTOM_WIDTH 5.0", "BOTTOM_WIDTH 1.0"));
  ASSERT_TRUE(validation::replace_first(chan, "BANKFULL_DEPTH 1.0", "BANKFULL_DEPTH 0.05"));
  // Each bed 0.99 m higher: 0.19 m above its cell's centre.
  std::string raised;
  const std::regex elev("ELEV ([0-9.]+)");
  std::sregex_iterator it(chan.begin(), chan.end(), elev);
  std::size_t from = 0;
  for (; it != std::sregex_iterator(); ++it) {
    raised += chan.substr(from, static_cast<std::size_t>(it->position()) - from);
    raised += "ELEV " + tilted_v::number(std::stod((*it)[1]) + 0.99);
    from = static_cast<std::size_t>(it->position() + it->length());
  }
  raised += chan.substr(from);
  write_file(dir.file("v.chn"), raised);

  ASSERT_EQ(validation::run_model(dir.path(), "v.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("v.sum"));
  EXPECT_NEAR(validation::value_after(summary, "Overall mass balance error ="), 0.0, 1e-3) << summary;
  for (const char* label : {"Contam mass balance error", "Dissolved mass balance error"})
    for (const double e : validation::numbers_after(summary, label)) EXPECT_NEAR(e, 0.0, 1e-3) << label << "\n" << summary;
  // What the land books as given to the stream is what the stream books as
  // taken from the land, net of what it spilled back.
  const std::vector<double> to_stream = validation::numbers_after(summary, "Mass loss to stream");
  const std::vector<double> from_land = validation::numbers_after(summary, "Mass gain from overland");
  ASSERT_FALSE(to_stream.empty());
  ASSERT_FALSE(from_land.empty());
  EXPECT_NEAR(to_stream.back(), from_land.back(), 0.005) << summary;
  // The water that left carried no more than the rain's 10 g/m3.
  const double water_out = validation::value_after(summary, "volume of discharge:");
  const double mass_out = validation::numbers_after(summary, "Outlet mass flux").back();
  ASSERT_GT(water_out, 100.0) << summary;
  EXPECT_LE(mass_out * 1000.0 / water_out, 10.0 + 0.005 * 1000.0 / water_out) << summary;
  EXPECT_GT(mass_out * 1000.0 / water_out, 9.9) << summary;
}

}  // namespace
