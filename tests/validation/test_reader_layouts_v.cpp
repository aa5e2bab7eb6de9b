// Whole runs of inputs written the way a user's tools write them, each
// against its plain twin: a map wrapped over many lines with no-data marks
// outside the watershed, the groundwater boundary types from the mapping
// table rather than a map, and hotstarts rolled through one file from run
// to run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

// A map's text with its values wrapped `per_line` to a line (CR LF ends)
// and every value outside the mask (same layout) replaced by `outside`.
std::string layout_rewritten(const std::string& map, const std::string& mask, int per_line, const std::string& outside) {
  std::istringstream in(map), in_mask(mask);
  std::string text, word, mask_word;
  for (int i = 0; i < 6; ++i) {
    std::string label, value, mask_label, mask_value;
    in >> label >> value;
    in_mask >> mask_label >> mask_value;
    text += label + "\t" + value + "\r\n";
  }
  int n = 0;
  while (in >> word) {
    in_mask >> mask_word;
    text += (mask_word == "0" ? outside : word) + (++n % per_line == 0 ? "\r\n" : " ");
  }
  return text + "\r\n\r\n";
}

// The basin's elevations wrapped 7 values to a line, "*" outside the
// watershed and CR LF line ends, as GRASS and editors write them: the run
// is the plain run, file for file.
TEST(ReaderLayoutRun, AWrappedElevationMapWithNoDataOutsideRunsAsThePlainMap) {
  temp_dir plain, wrapped;
  for (const temp_dir* d : {&plain, &wrapped}) {
    bundled::copy_example_inputs("basin", d->path());
    std::string project = read_file(d->file("basin.prj"));
    ASSERT_TRUE(validation::replace_first(project, "TOT_TIME 360", "TOT_TIME 20"));
    write_file(d->file("basin.prj"), project);
  }
  const std::string elevation = read_file(wrapped.file("elevation.asc"));
  const std::string rewritten = layout_rewritten(elevation, read_file(wrapped.file("mask.asc")), 7, "*");
  ASSERT_NE(rewritten.find('*'), std::string::npos);
  write_file(wrapped.file("elevation.asc"), rewritten);
  ASSERT_EQ(validation::run_model(plain.path(), "basin.prj"), 0) << read_file(plain.file("console.txt"));
  ASSERT_EQ(validation::run_model(wrapped.path(), "basin.prj"), 0) << read_file(wrapped.file("console.txt"));
  EXPECT_GT(validation::compare_output_files(plain.path(), wrapped.path(),
                                             {"console.txt", "elevation.asc", "out_time.out"}),
            5);
}

// The GROUNDWATER_BOUNDARY table of the mapping table, with the boundary
// map as its index map and each type's row giving the type, runs the
// groundwater example as GW_BOUNDFILE does.
TEST(ReaderLayoutRun, GroundwaterBoundaryTypesFromTheMappingTableRunAsTheBoundaryMap) {
  temp_dir by_map, by_table;
  for (const temp_dir* d : {&by_map, &by_table}) {
    bundled::copy_example_inputs("groundwater", d->path());
    std::string project = read_file(d->file("groundwater.prj"));
    ASSERT_TRUE(validation::replace_first(project, "TOT_TIME 720", "TOT_TIME 240"));
    write_file(d->file("groundwater.prj"), project);
  }
  std::string project = read_file(by_table.file("groundwater.prj"));
  ASSERT_TRUE(validation::replace_first(project, "GW_BOUNDFILE gwbound.idx\n", ""));
  write_file(by_table.file("groundwater.prj"), project);
  std::string table = read_file(by_table.file("groundwater.cmt"));
  ASSERT_TRUE(validation::replace_first(table, "INDEX_MAP wells.idx Wells\n",
                                        "INDEX_MAP wells.idx Wells\nINDEX_MAP gwbound.idx Boundary types\n"));
  auto row = [](int id, const std::string& what, int type) {
    std::string r = std::to_string(id);
    r.resize(6, ' ');
    r += what;
    r.resize(86, ' ');
    return r + std::to_string(type) + "\n";
  };
  table += "\nGROUNDWATER_BOUNDARY Boundary types\nNUM_IDS 2\nID    DESCRIPTION" + std::string(70, ' ') + "TYPE\n" +
           row(1, "Active aquifer", 1) + row(2, "Fixed head", 2);
  write_file(by_table.file("groundwater.cmt"), table);

  ASSERT_EQ(validation::run_model(by_map.path(), "groundwater.prj"), 0) << read_file(by_map.file("console.txt"));
  ASSERT_EQ(validation::run_model(by_table.path(), "groundwater.prj"), 0) << read_file(by_table.file("console.txt"));
  const std::string console = read_file(by_table.file("console.txt"));
  EXPECT_NE(console.find("reading the groundwater boundary file from the mapping table"), std::string::npos)
      << console;
  for (const char* name : {"groundwater.otl", "hotstart_file"})
    EXPECT_TRUE(read_file(by_map.file(name)) == read_file(by_table.file(name))) << name;
  const std::string a = read_file(by_map.file("groundwater.sum"));
  const std::string b = read_file(by_table.file("groundwater.sum"));
  for (const char* label : {"Flux across head boundaries=", "Recharge to groundwater =", "Pumping",
                            "Total amount of discharge=", "Mass Balance error ="}) {
    ASSERT_FALSE(std::isnan(validation::value_after(a, label))) << label;
    EXPECT_EQ(validation::value_after(a, label), validation::value_after(b, label)) << label;
  }
}

// A hotstart a run reads and writes under one name: the second run starts
// where the first ended, and the chain through one file writes what a chain
// through two files writes (overland depths and soil moisture alike).
TEST(ReaderLayoutRun, RollingHotstartsChainRunsThroughOneFile) {
  temp_dir first, rolled, twin;
  for (const temp_dir* d : {&first, &rolled, &twin}) {
    bundled::copy_example_inputs("basin", d->path());
    std::string project = read_file(d->file("basin.prj"));
    ASSERT_TRUE(validation::replace_first(project, "TOT_TIME 360", "TOT_TIME 30"));
    write_file(d->file("basin.prj"), project);
  }
  auto with_cards = [](const temp_dir& d, const std::string& cards) {
    write_file(d.file("basin.prj"), read_file(d.file("basin.prj")) + cards);
  };
  with_cards(first, "WRITE_OV_HOTSTART ov.hot\nWRITE_SM_HOTSTART sm.hot\n");
  ASSERT_EQ(validation::run_model(first.path(), "basin.prj"), 0) << read_file(first.file("console.txt"));
  const std::string ov_end = read_file(first.file("ov.hot"));
  const std::string sm_end = read_file(first.file("sm.hot"));
  ASSERT_FALSE(ov_end.empty());
  ASSERT_FALSE(sm_end.empty());

  // The chain through one file (refused as an output overwriting an input
  // before) ...
  write_file(rolled.file("ov.hot"), ov_end);
  write_file(rolled.file("sm.hot"), sm_end);
  with_cards(rolled, "READ_OV_HOTSTART ov.hot\nWRITE_OV_HOTSTART ov.hot\nREAD_SM_HOTSTART sm.hot\nWRITE_SM_HOTSTART sm.hot\n");
  ASSERT_EQ(validation::run_model(rolled.path(), "basin.prj"), 0) << read_file(rolled.file("console.txt"));
  // ... and through two.
  write_file(twin.file("ov_in.hot"), ov_end);
  write_file(twin.file("sm_in.hot"), sm_end);
  with_cards(twin, "READ_OV_HOTSTART ov_in.hot\nWRITE_OV_HOTSTART ov.hot\nREAD_SM_HOTSTART sm_in.hot\n"
                   "WRITE_SM_HOTSTART sm.hot\n");
  ASSERT_EQ(validation::run_model(twin.path(), "basin.prj"), 0) << read_file(twin.file("console.txt"));

  // The second run started where the first ended: its initial surface water
  // is the first run's last.
  const std::string first_sum = read_file(first.file("basin.sum"));
  const std::string rolled_sum = read_file(rolled.file("basin.sum"));
  EXPECT_TRUE(read_file(rolled.file("ov.hot")) == read_file(twin.file("ov.hot")));
  EXPECT_TRUE(read_file(rolled.file("sm.hot")) == read_file(twin.file("sm.hot")));
  EXPECT_TRUE(read_file(rolled.file("basin.otl")) == read_file(twin.file("basin.otl")));
  EXPECT_FALSE(read_file(rolled.file("ov.hot")) == ov_end);  // written anew at the end
  // The chained run started where the first ended.
  const double first_end = validation::value_after(first_sum, "Final volume on surface=");
  const double rolled_start = validation::value_after(rolled_sum, "Initial volume on surface=");
  ASSERT_FALSE(std::isnan(first_end));
  ASSERT_FALSE(std::isnan(rolled_start));
  EXPECT_GT(first_end, 0.0);
  EXPECT_NEAR(rolled_start, first_end, 1e-3 * first_end + 1e-6);
}

}  // namespace
