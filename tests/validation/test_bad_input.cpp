// Bad projects, run through the real program: each stops with exit status 1
// and a message that names the input at fault. The oversized counts run
// under a 2 GB address-space limit and must end within seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

// A bundled example (the minimal one unless named) with whole lines of its
// project file replaced when given, cards added and files written beside it.
struct bad_project {
  std::string name;
  std::string cards;                          // appended to the project file
  std::map<std::string, std::string> files;  // written into the folder
  std::string expected;                      // part of the console text
  std::map<std::string, std::string> replace = {};  // whole lines of the project file
  std::string example = "minimal";
};
void PrintTo(const bad_project& c, std::ostream* os) { *os << c.name; }

// A 4 x 4 real map of the minimal grid with `first` in its first cell and
// `rest` everywhere else.
std::string grid_map(const std::string& first, const std::string& rest, double size = 30.0) {
  std::string text = "north: " + std::to_string(4 * size) + "\nsouth: 0.0\neast: " + std::to_string(4 * size) +
                     "\nwest: 0.0\nrows: 4\ncols: 4\n";
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) text += (r == 0 && c == 0 ? first : rest) + (c < 3 ? " " : "\n");
  }
  return text;
}

// Makes the project in folder; returns its path.
fs::path make_project(const fs::path& folder, const bad_project& p) {
  bundled::copy_example_inputs(p.example, folder);
  const fs::path project = folder / (p.example + ".prj");
  std::ifstream in(project);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    for (const auto& [card, replacement] : p.replace)
      if (line.rfind(card + " ", 0) == 0) line = replacement;
    text += line + "\n";
  }
  in.close();
  write_file(project.string(), text + p.cards);
  for (const auto& [name, content] : p.files) write_file((folder / name).string(), content);
  return project;
}

class bad_input : public ::testing::TestWithParam<bad_project> {};

TEST_P(bad_input, stops_with_a_message_naming_the_culprit) {
  const bad_project& p = GetParam();
  temp_dir dir;
  make_project(dir.path(), p);
  EXPECT_EQ(validation::run_model(dir.path(), "minimal.prj"), 1);
  const std::string console = read_file((dir.path() / "console.txt").string());
  EXPECT_NE(console.find(p.expected), std::string::npos) << console;
}

const std::string ones = grid_map("1", "1");

INSTANTIATE_TEST_SUITE_P(
    validation, bad_input,
    ::testing::Values(
        bad_project{"fractional_time_step", "", {}, "The time step (0.9) must be evenly divisible into 60 seconds",
                    {{"TIMESTEP", "TIMESTEP 0.9"}}},
        bad_project{"interception_without_storage", "INTERCEPTION\nINTERCEPTION_COEFF coeff.asc\n",
                    {{"coeff.asc", grid_map("0.5", "0.5")}},
                    "the interception storage map is needed: give the STORAGE_CAPACITY card"},
        bad_project{"storage_without_interception_coeff", "STORAGE_CAPACITY storage.asc\n",
                    {{"storage.asc", grid_map("2", "2")}},
                    "the project gives a STORAGE_CAPACITY card but no INTERCEPTION_COEFF card"},
        bad_project{"elevation_under_a_gis_grid_header", "",
                    {{"elevation.asc", "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 30\nNODATA_value -9999\n"
                                       "10 10 10 10\n10 10 10 10\n10 10 10 10\n10 10 10 10\n"}},
                    "map elevation.asc (card ELEVATION) has the header of an ESRI ASCII grid"},
        bad_project{"negative_interception_storage",
                    "INTERCEPTION\nSTORAGE_CAPACITY storage.asc\nINTERCEPTION_COEFF coeff.asc\n",
                    {{"storage.asc", grid_map("-3", "1")}, {"coeff.asc", grid_map("0.5", "0.5")}},
                    "the interception storage capacity of grid cell 1 (row 1, column 1) in map storage.asc is -3"},
        bad_project{"negative_interception_coefficient",
                    "INTERCEPTION\nSTORAGE_CAPACITY storage.asc\nINTERCEPTION_COEFF coeff.asc\n",
                    {{"storage.asc", grid_map("1", "1")}, {"coeff.asc", grid_map("0.5", "-0.2")}},
                    "the interception coefficient of grid cell 2 (row 1, column 2) in map coeff.asc is -0.2"},
        bad_project{"elevation_beyond_earth", "", {{"elevation.asc", grid_map("-1e308", "10")}},
                    "the ground elevation of grid cell 1 (row 1, column 1) in map elevation.asc is -1e+308"},
        bad_project{"hotstart_depth_beyond_earth", "OV_INIT_DEPTH hot.asc\n", {{"hot.asc", grid_map("0", "1e308")}},
                    "the overland hotstart depth of grid cell 2 (row 1, column 2) in map hot.asc is 1e+308"},
        bad_project{"porosity_above_one",
                    "GREEN_AMPT\nCONDUCTIVITY ks.asc\nCAPILLARY hc.asc\nPOROSITY phi.asc\nMOISTURE theta.asc\n",
                    {{"ks.asc", grid_map("1", "1")},
                     {"hc.asc", grid_map("10", "10")},
                     {"phi.asc", grid_map("1.4", "0.4")},
                     {"theta.asc", grid_map("0.2", "0.2")}},
                    "the porosity of grid cell 1 (row 1, column 1) in map phi.asc is 1.4"},
        bad_project{"moisture_above_one",
                    "GREEN_AMPT\nCONDUCTIVITY ks.asc\nCAPILLARY hc.asc\nPOROSITY phi.asc\nMOISTURE theta.asc\n",
                    {{"ks.asc", grid_map("1", "1")},
                     {"hc.asc", grid_map("10", "10")},
                     {"phi.asc", grid_map("0.4", "0.4")},
                     {"theta.asc", grid_map("0.2", "7")}},
                    "the initial soil moisture of grid cell 2 (row 1, column 2) in map theta.asc is 7"},
        bad_project{"overland_transport_of_nothing", "OV_CON_TRANS\n", {},
                    "Error: OV_CON_TRANS is given, but no CONTAMINANT_TRANSPORT table in the MAPPING_TABLE"},
        bad_project{"empty_mapping_table", "GREEN_AMPT\nMAPPING_TABLE table.cmt\n", {{"table.cmt", ""}},
                    "mapping table file table.cmt (card MAPPING_TABLE), line 1: the file does not begin with its header"},
        bad_project{"missing_index_map", "MAPPING_TABLE table.cmt\nRETEN_DEPTH\n",
                    {{"table.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx Soils\n\nRETENTION Soils\nNUM_IDS 1\n"
                                   "title\n1" + std::string(85, ' ') + "0.5\n"}},
                    "Unable to open index file soil.idx"},
        // A metre's step between cells of a micrometre: the water that
        // runs off it needs more sub-steps than the bound allows.
        bad_project{"grid_far_too_fine", "", {{"mask.asc", grid_map("1", "1", 1e-6)},
                                              {"elevation.asc", grid_map("1.0", "0", 1e-6)}},
                    "sub-steps", {{"GRIDSIZE", "GRIDSIZE 1e-06"}}}),
    [](const ::testing::TestParamInfo<bad_project>& info) { return info.param.name; });

// The text of a file of a bundled example with the first `from` replaced by `to`.
std::string edited(const std::string& example, const std::string& file, const std::string& from,
                   const std::string& to) {
  std::string text = read_file((fs::path(WADRO_SOURCE_DIR) / "examples" / example / file).string());
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in " << file;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The basin's channel project without NON_ORTHO_CHANNELS stops with the
// system's line and then the card to add; no line names an empty file.
TEST(bad_channel_project, names_the_card_to_add) {
  temp_dir dir;
  bundled::copy_example_inputs("basin", dir.path());
  write_file(dir.file("basin.prj"), edited("basin", "basin.prj", "NON_ORTHO_CHANNELS\n", ""));
  EXPECT_EQ(validation::run_model(dir.path(), "basin.prj"), 1);
  const std::string console = read_file((dir.path() / "console.txt").string());
  EXPECT_NE(console.find("Must Specify YES_NON_ORTHO in project file\n"
                         "Error: explicit channel routing (CHAN_EXPLIC) needs the NON_ORTHO_CHANNELS card"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find("(File: )"), std::string::npos) << console;
  EXPECT_EQ(console.find("Unable to open  file"), std::string::npos) << console;
}

// The counts a project's readers take, each announcing far more entries
// than its file holds. Under a 2 GB address-space limit every run must end
// with exit status 1 within seconds, its message naming the file and count.
// (The sediment, contaminant and well counts belong to options this version
// refuses at start-up; their readers are tested on their own.)
// The address sanitizer reserves terabytes of shadow memory at start, so a
// sanitized program cannot start under the limit: there the runs go without
// it, and the sanitizer's own allocation checks stand in for it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

TEST(oversized_counts, end_with_a_message_under_a_memory_limit) {
  if (!address_sanitizer && std::system("command -v prlimit > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "prlimit is not installed";
  const std::string huge = "2000000000";
  const auto chn = [&](const std::string& from, const std::string& to) {
    return std::map<std::string, std::string>{{"drains.chn", edited("drains", "drains.chn", from, to)}};
  };
  const std::string section = "XSEC\nBOTTOM_WIDTH 1.0\nSIDE_SLOPE 1.0\nBANKFULL_DEPTH 1.0\n";
  std::string breakpoint = edited("drains", "drains.chn", "TRAPEZOID", "BREAKPOINT");
  breakpoint.replace(breakpoint.find(section), section.size(),
                     "NPAIRS 3\nNUM_INTERP " + huge + "\nX1 0 2\nX1 1 0\nX1 2 2\n");
  const std::vector<bad_project> cases = {
      {"location_list", "OVERLAND_DEPTHS depths.out\nOVERLAND_DEPTH_LOCATION depth.loc\n",
       {{"depth.loc", huge + "\n1 1\n"}}, "depth.loc announces 2000000000 locations"},
      {"wse_location_list", "OVERLAND_WSE wse.out\nOVERLAND_WSE_LOCATION wse.loc\n",
       {{"wse.loc", huge + "\n1 1\n"}}, "wse.loc announces 2000000000 locations"},
      {"theta_locations", "IN_THETA_LOCATION theta.loc\nOUT_THETA_LOCATION theta.out\n",
       {{"theta.loc", huge + "\n1 1\n"}}, "theta.loc announces 2000000000 locations"},
      {"overland_lake_number", "OVERLAND_LAKE_MAP lakes.idx\nOVERLAND_LAKE_FILE lakes.txt\n",
       {{"lakes.idx", grid_map(huge, "0")}, {"lakes.txt", "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 5.0 0.0\n"}},
       "announces 2000000000 lakes"},
      {"num_ids", "MAPPING_TABLE table.cmt\nRETEN_DEPTH\n",
       {{"table.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soil.idx Soils\n\nRETENTION Soils\nNUM_IDS " + huge + "\n"},
        {"soil.idx", grid_map("1", "1")}},
       "table.cmt announces 2000000000 table rows (NUM_IDS)"},
      // (LINKS beyond a quarter of the int range is refused with the card's own message)
      {"links", "", chn("LINKS 1", "LINKS 500000000"), "drains.chn announces 500000000 links (LINKS)", {}, "drains"},
      {"npairs", "", chn("MANNINGS_N 0.030\n", "MANNINGS_N 0.030\nNPAIRS " + huge + "\n"),
       "drains.chn announces 2000000000 cross-section pairs (NPAIRS of link 1)", {}, "drains"},
      {"numrate", "", chn("MANNINGS_N 0.030\n", "MANNINGS_N 0.030\nNUMRATE " + huge + "\n"),
       "drains.chn announces 2000000000 rating table rows (NUMRATE of link 1)", {}, "drains"},
      {"num_interp", "", {{"drains.chn", breakpoint}}, "(NUM_INTERP 2000000000 + 1 times 1 tables + 1)", {},
       "drains"},
      {"numnodes", "", {{"drains.gst", edited("drains", "drains.gst", "NUMNODES 1", "NUMNODES " + huge)}},
       "Error: grid-stream file drains.gst (card STREAM_CELL), line 4: NUMNODES 2000000000 of stream cell 1", {},
       "drains"},
      {"channel_setup_list", "", {{"drains.sjl", huge + "\n1 2 3 4\n"}}, "drains.sjl announces 2000000000 entries",
       {}, "drains"},
      {"slink_pipes", "", {{"drains.net", edited("drains", "drains.net", "SLINK 1 2", "SLINK 1 " + huge)}},
       "SLINK pipe count is 2000000000, outside 1 to 6.\n(file drains.net", {}, "drains"},
      {"pipecells", "GRID_PIPE grid.gpi\n",
       {{"grid.gpi", "GRIDPIPEFILE\nPIPECELLS " + huge + "\ncellij 3 5\nnumpipes 0\n"}},
       "number of PIPECELLS is 2000000000, outside 1 to 4.\n(file grid.gpi", {}, "drains"},
  };
  for (const bad_project& p : cases) {
    SCOPED_TRACE(p.name);
    temp_dir dir;
    make_project(dir.path(), p);
    const auto start = std::chrono::steady_clock::now();
    const std::string program = std::string("'") + WADRO_BINARY + "' " + p.example + ".prj";
    const int status = address_sanitizer ? validation::run_in(dir.path(), WADRO_BINARY, p.example + ".prj")
                                         : validation::run_in(dir.path(), "prlimit", "--as=2147483648 " + program);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 1);
    EXPECT_LT(seconds, 10.0);
    const std::string console = read_file((dir.path() / "console.txt").string());
    EXPECT_NE(console.find(p.expected), std::string::npos) << console;
  }
}

}  // namespace
