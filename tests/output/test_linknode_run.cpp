// The channel link/node series of a whole run dated by a rain-gage file:
// every header carries the start of the simulation, and each series
// numbers its own blocks from 0.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

std::vector<std::string> linknode_run_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The block numbers of a link/node file, in file order.
std::vector<int> linknode_run_blocks(const std::string& text) {
  std::vector<int> blocks;
  for (const std::string& line : linknode_run_lines(text))
    if (line.rfind("TS    ", 0) == 0) blocks.push_back(std::stoi(line.substr(6)));
  return blocks;
}

// The quality variant of the valley (gage rain from 13:30 on 15 July 2004,
// channel sediment routing) for one hour at HYD_FREQ 5, with every channel
// link/node series and the flood-stream file.
TEST(LinknodeRun, GageRunHeadersCarryTheStartAndEachSeriesCountsItsBlocks) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  std::string project = read_file(dir.file("basin_quality.prj"));
  ASSERT_TRUE(validation::replace_first(project, "TOT_TIME 360\n", "TOT_TIME 60\n"));
  project +=
      "CHAN_DEPTH t1.cdp\nCHAN_DISCHARGE t1.cq\nCHAN_STAGE t1.cst\nCHAN_VELOCITY t1.cvl\n"
      "CHAN_SED_FLUX t1.csf\nFLOOD_STREAM t1.fls\n";
  write_file(dir.file("basin_quality.prj"), project);
  ASSERT_EQ(validation::run_model(dir.path(), "basin_quality.prj"), 0) << read_file(dir.file("console.txt"));

  const struct {
    const char* file;
    const char* keyword;
    std::vector<int> blocks;
  } series[] = {
      {"t1.cdp", "WADRO_LINKNODE_STREAM_DEPTH", {}},
      {"t1.cq", "WADRO_LINKNODE_STREAM_FLOW", {}},
      {"t1.cst", "WADRO_LINKNODE_STREAM_STAGE", {}},
      {"t1.cvl", "WADRO_LINKNODE_STREAM_VELOCITY", {}},
      {"t1.csf", "WADRO_LINKNODE_STREAM_SED_FLUX", {}},
      {"t1.fls", "WADRO_LINKNODE_FLOOD_STREAM_DEPTH", {0}},  // the one end-of-run block
  };
  std::vector<int> every_step;  // the start, then every 5 minutes for an hour
  for (int k = 0; k <= 12; ++k) every_step.push_back(k);
  for (const auto& s : series) {
    SCOPED_TRACE(s.file);
    const std::string text = read_file(dir.file(s.file));
    const std::vector<std::string> lines = linknode_run_lines(text);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], s.keyword);
    EXPECT_EQ(lines[1], "NUM_LINKS     1");
    EXPECT_EQ(lines[2], "TIME_STEP     5");
    EXPECT_EQ(lines[3], "NUM_TS        12");
    EXPECT_EQ(lines[4], "START_TIME    15  7 2004 13 30  0");
    EXPECT_EQ(linknode_run_blocks(text), s.blocks.empty() ? every_step : s.blocks);
  }
}

}  // namespace
