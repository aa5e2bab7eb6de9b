// Every number an input gives is read as it was written, run through the
// real program in copies of the bundled examples: a decimal comma ("0,30",
// which the separators cut into two numbers), a value that begins before its
// table column and a base-16 number ("0x10") are refused naming the file,
// the line and the token; a UTF-8 byte-order mark before any input is no
// part of it, so the run reads exactly what it reads without one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/refused_runs.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;
using refused::bad_run;

const std::string byte_order_mark = "\xEF\xBB\xBF";

// The files a run leaves in its folder, but the console, the run-time log
// and the lines that give the run's own duration.
std::map<std::string, std::string> run_outputs(const fs::path& folder) {
  std::map<std::string, std::string> files = refused::folder_files(folder);
  for (auto& [name, text] : files) {
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(at, end - at);
      if (line.find("Run time:") == std::string::npos) kept += line;
      at = end;
    }
    text = kept;
  }
  return files;
}

// Runs `project` in a copy of examples/<example> with `files` written over
// it; the exit status, the outputs in `outputs`, the console in `console`.
int run_with(const std::string& example, const std::string& project,
             const std::map<std::string, std::string>& files, std::map<std::string, std::string>& outputs,
             std::string& console) {
  temp_dir dir;
  bundled::copy_example_inputs(example, dir.path());
  for (const auto& [name, text] : files) refused::put_file(dir.path(), name, text);
  const int status = validation::run_model(dir.path(), project);
  console = read_file((dir.path() / "console.txt").string());
  outputs = run_outputs(dir.path());
  return status;
}

std::string with_replaced(std::string text, const std::string& from, const std::string& to) {
  EXPECT_TRUE(validation::replace_first(text, from, to)) << "'" << from << "' is not in the text";
  return text;
}

// One kind of input file, as an example run reads it.
struct input_kind {
  const char* kind;
  std::string example;
  std::string project;
  std::map<std::string, std::string> setup;  // files that make the example read this kind
  std::string file;                          // the file of the kind
  std::string from;                          // a number of it, with its surroundings
  std::string comma;                         // that number with a decimal comma
  std::vector<std::string> comma_says;
  std::string hex_from;  // a number of it (with its surroundings)
  std::string hex;       // and a base-16 number in its place
  std::vector<std::string> hex_says;
};

// minimal.prj (or another example's project) with cards added after a line.
std::string nf_plus(const std::string& example, const std::string& project, const std::string& after,
                    const std::string& cards) {
  return refused::edited(example, project, after, after + cards);
}

// A mapping-table row: the id in characters 1-6, the description in 7-86,
// the values from character 87.
std::string nf_row(const std::string& id, const std::string& description, const std::string& values) {
  std::string row = id;
  row.resize(6, ' ');
  std::string text = description;
  text.resize(80, ' ');
  return row + text + values + "\n";
}

// Every cell of the minimal example's 4 x 4 grid of soil type 1.
const std::string nf_soils_map =
    "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n1 1 1 1\n1 1 1 1\n1 1 1 1\n1 1 1 1\n";
// A 4 x 4 index map with 1 in its last cell only.
const std::string nf_last_cell_map =
    "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 1\n";
// A dike between the last two cells of the last row: the east face of the
// one (2), the west face of the other (8).
const std::string nf_dike_map =
    "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 2 8\n";

const std::string nf_sacramento =
    "WADRO_SACRAMENTO\nnum_basins 1\nbasin 1\nuztwm 50.0\nuzfwm 40.0\nuzk 0.3\nzperc 40.0\nrexp 2.0\n"
    "lztwm 130.0\nlzfsm 25.0\nlzfpm 60.0\nlzsk 0.05\nlzpk 0.005\npfree 0.06\nsaved 0.0\nuztwc 0.5\n"
    "uzfwc 0.2\nlztwc 0.6\nlzfsc 0.4\nlzfpc 0.5\n";
const std::string nf_conceptual_gw =
    "WADRO_CONCEPTUAL_GW\nslow_max 100.0\nfast_max 20.0\nslow_rate 0.01 # per hour\nfast_rate 0.2\n"
    "slow_content 0.3\nfast_content 0.1\nunderflow_percent 0.0\n";

// The soil table of the minimal grid: one soil of three layers, layered
// Green-Ampt and Brooks-Corey Richards, its description ending in a number.
const std::string nf_soil_table =
    "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\n\nMULTI_LAYER_SOIL Soils\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\n"
    "ID DESCRIPTION KS LAM PSI THETAS THETAFC THETAWP THETAR THETA THICKNESS\n" +
    nf_row("1", "Loam type 2", "0.34 0.252 8.89 0.434 0.25 0.117 0.027 0.25 10") + std::string(86, ' ') +
    "0.20 0.252 8.89 0.434 0.25 0.117 0.027 0.27 20\n" + std::string(86, ' ') +
    "0.10 0.220 16.68 0.450 0.30 0.130 0.020 0.30\n\n"
    "RICHARDS_EQN_INFILTRATION_BROOKS Soils\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\n"
    "ID KS THETAS THETAR THETA THETAWP THETAFC THICKNESS LAM BP DZ\n"
    "1 0.34 0.434 0.027 0.25 0.117 0.25 10 0.252 11.15 2\n"
    "  0.20 0.434 0.027 0.27 0.117 0.25 20 0.252 11.15 4\n"
    "  0.10 0.450 0.020 0.30 0.130 0.30 30 0.220 20.0 5\n";

std::vector<input_kind> input_kinds() {
  const std::string location_project =
      refused::edited("minimal", "minimal.prj", "MANNING_N 0.05\n",
                      "MANNING_N 0.05\nOVERLAND_DEPTHS depths.out\nOVERLAND_DEPTH_LOCATION where.txt\n");
  const std::string replaced_project =
      refused::edited("minimal", "minimal.prj", "RAIN_INTENSITY 10.0\n",
                      "REPLACE_PARAMS params.txt\nREPLACE_VALS vals.txt\nRAIN_INTENSITY [RI]\n");
  const std::string after_time = "START_TIME 13 30\n";
  const auto minimal_with = [&](const std::string& cards) { return nf_plus("minimal", "minimal.prj", after_time, cards); };
  const std::string long_term_with_snow = "INIT_SWE_DEPTH 0.03\n";
  const auto long_term_with = [&](const std::string& cards) {
    return nf_plus("longterm", "longterm.prj", long_term_with_snow, cards);
  };
  const std::string wells_project = nf_plus("groundwater", "groundwater.prj", "GW_OUTPUT watertable\n",
                                            "GW_WELL_LEVEL well_levels.out\nOUT_WELL_LOCATION wells.txt\n");
  const std::string flux_project =
      refused::edited("groundwater", "groundwater.prj", "USE_WELLS\n", "GW_FLUXBOUNDTABLE flux.tbl\n");
  return {
      {"Sacramento file", "longterm", "longterm.prj",
       {{"longterm.prj", long_term_with("SACRAMENTO sac.par\n")}, {"sac.par", nf_sacramento}}, "sac.par",
       "uzk 0.3", "uzk 0,3", {"sac.par (card SACRAMENTO), line 6", "uzk", "\"3\""},
       "uzk 0.3", "uzk 0x1", {"sac.par (card SACRAMENTO), line 6", "\"0x1\""}},
      {"conceptual groundwater file", "longterm", "longterm.prj",
       {{"longterm.prj", long_term_with("CONCEPTUAL_GW cgw.par\n")}, {"cgw.par", nf_conceptual_gw}}, "cgw.par",
       "slow_rate 0.01", "slow_rate 0,01", {"cgw.par (card CONCEPTUAL_GW), line 4", "slow_rate", "\"01\""},
       "slow_rate 0.01", "slow_rate 0x1", {"cgw.par (card CONCEPTUAL_GW), line 4", "\"0x1\""}},
      {"layered soil row", "minimal", "minimal.prj",
       {{"minimal.prj", minimal_with("MAPPING_TABLE soil.cmt\nINF_LAYERED_SOIL\n")},
        {"soils.idx", nf_soils_map},
        {"soil.cmt", nf_soil_table}},
       "soil.cmt", "0.027 0.25 10", "0.027 0,25 10", {"soil.cmt (card MAPPING_TABLE), line 8", "\"10\""},
       "0.027 0.25 10", "0.027 0x1 10", {"soil.cmt (card MAPPING_TABLE), line 8", "\"0x1\""}},
      {"layered soil file", "minimal", "minimal.prj",
       {{"minimal.prj", minimal_with("INF_LAYERED_SOIL\nSOIL_TYPE_MAP soils.idx\nSOIL_LAYER_INPUT_FILE layers.txt\n")},
        {"soils.idx", nf_soils_map},
        {"layers.txt", "1\n3\n1\n1.2 0.25 11.0 0.45 0.30 0.12 0.02 0.25 30\n0.6 0.20 16.0 0.42 0.32 0.14 0.03 0.30 50\n"
                       "0.2 0.15 22.0 0.40 0.34 0.16 0.04 0.32\n"}},
       "layers.txt", "0.02 0.25 30", "0.02 0,25 30", {"layers.txt (card SOIL_LAYER_INPUT_FILE), line 4", "\"30\""},
       "0.02 0.25 30", "0.02 0x1 30", {"layers.txt (card SOIL_LAYER_INPUT_FILE), line 4", "\"0x1\""}},
      {"Richards layer", "minimal", "minimal.prj",
       {{"minimal.prj", minimal_with("MAPPING_TABLE soil.cmt\nINF_RICHARDS\nRICHARDS_C_OPTION brooks\n")},
        {"soils.idx", nf_soils_map},
        {"soil.cmt", nf_soil_table}},
       "soil.cmt", "11.15 2\n", "11,15 2\n", {"soil.cmt (card MAPPING_TABLE), line 16", "\"2\""},
       "11.15 2\n", "0xB 2\n", {"soil.cmt (card MAPPING_TABLE), line 16", "\"0xB\""}},
      {"overland lake file", "minimal", "minimal.prj",
       {{"minimal.prj", minimal_with("OVERLAND_LAKE_MAP lake.map\nOVERLAND_LAKE_FILE lake.dat\n")},
        {"lake.map", nf_last_cell_map},
        {"lake.dat", "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 11.9\n"}},
       "lake.dat", "11.9", "11,9", {"lake.dat (card OVERLAND_LAKE_FILE), line 2", "\"11,9\""},
       "11.9", "0xB", {"lake.dat (card OVERLAND_LAKE_FILE), line 2", "\"0xB\""}},
      {"low-spot file", "minimal", "minimal.prj",
       {{"minimal.prj", minimal_with("DIKE_MAP dike.map\nLOWSPOT_FILE spots.txt\n")},
        {"dike.map", nf_dike_map},
        {"spots.txt", "LOWSPOT\nSPOT 4 4 8 0.5 10.2 # the west face\n"}},
       "spots.txt", "10.2", "10,2", {"spots.txt (card LOWSPOT_FILE), line 2", "\"2\""},
       "10.2", "0xA", {"spots.txt (card LOWSPOT_FILE), line 2", "\"0xA\""}},
      {"storm-drain network", "drains", "drains.prj", {}, "drains.net",
       "SJUNC 3 51.40 50.90 1.5", "SJUNC 3 51.40 50.90 1,5",
       {"drains.net (card STORM_SEWER), line 6", "superjunction 3", "\"0\""},
       "SJUNC 3 51.40 50.90 1.5", "SJUNC 3 51.40 50.90 0x1", {"line 6", "\"0x1\""}},
      {"well location list", "groundwater", "groundwater.prj",
       {{"groundwater.prj", wells_project}, {"wells.txt", "2\n5 6\n3 3\n"}}, "wells.txt",
       "5 6\n3 3", "5,5 6\n3 3", {"wells.txt (card OUT_WELL_LOCATION), line 3", "\"3\""},
       "5 6", "0x5 6", {"wells.txt (card OUT_WELL_LOCATION), line 2", "\"0x5\""}},
      {"static flux table", "groundwater", "groundwater.prj",
       {{"groundwater.prj", flux_project}, {"flux.tbl", "1\n1 1 5.5\n"}}, "flux.tbl",
       "5.5", "5,5", {"flux.tbl (card GW_FLUXBOUNDTABLE), line 2", "\"5\""},
       "5.5", "0x5", {"flux.tbl (card GW_FLUXBOUNDTABLE), line 2", "\"0x5\""}},
      {"project cards", "minimal", "minimal.prj", {}, "minimal.prj",
       "RAIN_INTENSITY 10.0", "RAIN_INTENSITY 10,5", {"minimal.prj, line 21", "RAIN_INTENSITY", "\"5\""},
       "TIMESTEP 30.0", "TIMESTEP 0x1E", {"minimal.prj, line 13", "TIMESTEP", "\"0x1E\""}},
      {"mapping table", "basin", "basin.prj", {}, "basin.cmt",
       "0.25\n", "0,25\n", {"basin.cmt (card MAPPING_TABLE), line 20", "GREEN_AMPT_INITIAL_SOIL_MOISTURE", "\"25\""},
       "0.035\n", "0x1  \n", {"basin.cmt (card MAPPING_TABLE), line 8", "\"0x1\""}},
      {"well table", "groundwater", "groundwater.prj", {}, "groundwater.cmt",
       "0 0.0005 0", "0 0,0005 0", {"groundwater.cmt (card MAPPING_TABLE), line 24", "WELL_TABLE", "\"0\""},
       "0 0.0005 0", "0 0x1    0", {"groundwater.cmt (card MAPPING_TABLE), line 24", "WELL_TABLE", "\"0x1\""}},
      {"real grid map", "minimal", "minimal.prj", {}, "elevation.asc",
       "10.4 10.3", "10,4 10.3", {"map elevation.asc holds 17 values; its header promises 16"},
       "10.4 10.3", "10.4 0xA", {"elevation.asc", "\"0xA\""}},
      {"index map", "basin", "basin.prj", {}, "soils.idx",
       "cols: 100\n0 ", "cols: 100\n0,5 ", {"soils.idx"},
       "cols: 100\n0 ", "cols: 100\n0x0 ", {"\"0x0\" in row 1, column 1 of map soils.idx"}},
      {"gage file", "basin", "basin.prj", {}, "basin.gag",
       "14.5", "14,5", {"basin.gag (card PRECIP_FILE), line 10", "\"14,5\""},
       "14.5", "0x10", {"basin.gag (card PRECIP_FILE), line 10", "\"0x10\""}},
      {"channel file", "basin", "basin.prj", {}, "basin.chn",
       "ELEV 343.100", "ELEV 343,100", {"basin.chn (card CHANNEL_INPUT), line 20", "ELEV", "\"100\""},
       "ELEV 343.100", "ELEV 0x157", {"basin.chn (card CHANNEL_INPUT), line 20", "\"0x157\""}},
      {"grid-stream file", "basin", "basin.prj", {}, "basin.gst",
       "CELLIJ 6 46", "CELLIJ 6,5 46", {"basin.gst (card STREAM_CELL), line 3", "CELLIJ", "\"46\""},
       "CELLIJ 6 46", "CELLIJ 0x6 46", {"basin.gst (card STREAM_CELL), line 3", "\"0x6\""}},
      {"time series", "basin", "basin_pump.prj", {}, "basin_pump.ts",
       "2004 7 15 13 30 0.0", "2004 7 15 13 30 0,0", {"basin_pump.ts, line 5", "0,0"},
       "2004 7 15 13 30 0.0", "2004 7 15 13 30 0x0", {"basin_pump.ts, line 5", "0x0"}},
      {"weather (hmet)", "longterm", "longterm.prj", {}, "weather.tul",
       "2005 3 20 0 29.80", "2005 3 20 0 29,80", {"weather.tul (card HMET_TUL), line 1", "\"0.0\""},
       "2005 3 20 0 29.80", "2005 3 20 0 0x1D", {"weather.tul (card HMET_TUL), line 1", "\"0x1D\""}},
      {"location list", "minimal", "minimal.prj", {{"minimal.prj", location_project}, {"where.txt", "1\n2 2\n"}},
       "where.txt", "1\n2 2\n", "1\n2 2,5\n", {"where.txt (card OVERLAND_DEPTH_LOCATION), line 2", "\"5\""},
       "1\n2 2\n", "1\n0x2 2\n", {"where.txt (card OVERLAND_DEPTH_LOCATION), line 2", "\"0x2\""}},
      {"replacement values", "minimal", "minimal.prj",
       {{"minimal.prj", replaced_project}, {"params.txt", "1\n[RI] \"%lf\"\n"}, {"vals.txt", "10.0\n"}},
       "vals.txt", "10.0", "10,5", {"value file vals.txt, line 1", "number 5"},
       "10.0", "0xA", {"value file vals.txt, line 1", "0xA"}},
  };
}

// The text of a kind's file as the example run reads it.
std::string kind_text(const input_kind& k) {
  const auto given = k.setup.find(k.file);
  if (given != k.setup.end()) return given->second;
  return read_file((bundled::examples_dir / k.example / k.file).string());
}

// Each kind of input refuses a decimal comma and a base-16 number naming
// its file, line and token, and reads through a byte-order mark as
// without it: every output is the same, byte for byte.
TEST(NumberForms, EveryInputKindRefusesCommaAndBase16AndSkipsAByteOrderMark) {
  for (const input_kind& k : input_kinds()) {
    SCOPED_TRACE(k.kind);
    const std::string text = kind_text(k);
    auto with = [&](const std::string& file_text) {
      std::map<std::string, std::string> files = k.setup;
      files[k.file] = file_text;
      return files;
    };
    refused::expect_refusals(k.example, k.project,
                             {
                                 bad_run{"decimal comma", with(with_replaced(text, k.from, k.comma)), k.comma_says},
                                 bad_run{"base 16", with(with_replaced(text, k.hex_from, k.hex)), k.hex_says},
                             });
    std::map<std::string, std::string> plain, marked;
    std::string console;
    ASSERT_EQ(run_with(k.example, k.project, with(text), plain, console), 0) << console;
    ASSERT_EQ(run_with(k.example, k.project, with(byte_order_mark + text), marked, console), 0) << console;
    plain.erase(k.file);
    marked.erase(k.file);
    EXPECT_GE(plain.size(), 2u);
    EXPECT_TRUE(plain == marked) << "the outputs differ with a byte-order mark before " << k.file;
  }
}

// Runs `project` of `example` with each variant of `file` and expects the
// outputs of the plain run, byte for byte (but the variant file itself).
void expect_plain_outputs(const std::string& example, const std::string& project, const std::string& file,
                          const std::vector<std::pair<const char*, std::string>>& variants) {
  std::map<std::string, std::string> plain, outputs;
  std::string console;
  ASSERT_EQ(run_with(example, project, {}, plain, console), 0) << console;
  plain.erase(file);
  for (const auto& [what, text] : variants) {
    SCOPED_TRACE(what);
    ASSERT_EQ(run_with(example, project, {{file, text}}, outputs, console), 0) << console;
    outputs.erase(file);
    EXPECT_TRUE(outputs == plain) << "the outputs differ from the plain run's";
  }
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Table rows: a decimal comma, a value that begins before character 87 (the
// editor took blanks from the description) and a base-16 value are refused
// naming the line and the token; the forms a spreadsheet or an editor
// writes (a note after the values, a description that runs into the value
// column as a word, a '+' sign, an exponent, CR LF) read as the plain table.
TEST(NumberForms, TableRowsTakeTheirValuesAsWritten) {
  const auto cmt = [](const std::string& from, const std::string& to) {
    return refused::edited("basin", "basin.cmt", from, to);
  };
  refused::expect_refusals(
      "basin", "basin.prj",
      {
          bad_run{"a decimal comma in KSAT",
                  {{"basin.cmt", cmt("0.34 8.89 0.463", "0,34 8.89 0.463")}},
                  {"basin.cmt (card MAPPING_TABLE), line 14: row 1 (id 1) of table GREEN_AMPT_INFILTRATION holds the "
                   "number \"0.117\" after its 7 values"}},
          bad_run{"a decimal comma in THETA",
                  {{"basin.cmt", cmt("0.25\n", "0,25\n")}},
                  {"line 20: row 1 (id 1) of table GREEN_AMPT_INITIAL_SOIL_MOISTURE holds the number \"25\""}},
          bad_run{"KSAT two characters before its column",
                  {{"basin.cmt", cmt("  0.34 8.89", "0.34   8.89")}},
                  {"line 14: row 1 (id 1) of table GREEN_AMPT_INFILTRATION holds the number \"0.34\" across "
                   "character 87"}},
          bad_run{"a minus sign left in the description",
                  {{"basin.cmt", cmt("   0.25\n", "  -0.25\n")}},
                  {"line 20:", "\"-0.25\" across character 87"}},
          bad_run{"a base-16 Manning n",
                  {{"basin.cmt", cmt("0.035", "0x1  ")}},
                  {"line 8: value 1 of row 1 (id 1) of table ROUGHNESS is \"0x1\", not a number."}},
          bad_run{"a Manning n with a tail",
                  {{"basin.cmt", cmt("0.035", "0.3x ")}},
                  {"line 8: value 1 of row 1 (id 1) of table ROUGHNESS is \"0.3x\", not a number."}},
      });
  expect_plain_outputs("basin", "basin.prj", "basin.cmt",
                       {
                           {"a note after the values", cmt("0.25\n", "0.25   measured in 2004\n")},
                           {"a description that runs into the values", cmt("   0.25\n", "xyz0.25\n")},
                           {"a plus sign and an exponent", cmt("0.25\n", "+2.5E-1\n")},
                           {"a description of 80 characters ending in a number at character 86",
                            cmt("Loam" + std::string(76, ' ') + "0.25\n", "Loam" + std::string(75, '-') + "2" + "0.25\n")},
                           {"CR LF line ends", crlf(read_file((bundled::examples_dir / "basin" / "basin.cmt").string()))},
                       });
}

// Project cards: a decimal comma in a one-value card and in a card of
// several values, a number after a card's values and a base-16 value are
// refused naming the line, the card and the token; notes and words after
// the values, a '+' sign, an exponent and CR LF read as the plain project.
TEST(NumberForms, CardsTakeTheirValuesAsWritten) {
  const auto prj = [](const std::string& from, const std::string& to) {
    return refused::edited("minimal", "minimal.prj", from, to);
  };
  refused::expect_refusals(
      "minimal", "minimal.prj",
      {
          bad_run{"RAIN_INTENSITY 10,5",
                  {{"minimal.prj", prj("RAIN_INTENSITY 10.0", "RAIN_INTENSITY 10,5")}},
                  {"project file minimal.prj, line 21: RAIN_INTENSITY holds the number \"5\" after the value it "
                   "takes"}},
          bad_run{"TIMESTEP 30,5",
                  {{"minimal.prj", prj("TIMESTEP 30.0", "TIMESTEP 30,5")}},
                  {"line 13: TIMESTEP holds the number \"5\""}},
          bad_run{"START_DATE with a decimal comma",
                  {{"minimal.prj", prj("START_DATE 2004 7 15", "START_DATE 2004 7,5 15")}},
                  {"line 23: START_DATE holds the number \"15\" after the values it takes"}},
          bad_run{"START_TIME with a seconds field",
                  {{"minimal.prj", prj("START_TIME 13 30", "START_TIME 13 30 00")}},
                  {"line 24: START_TIME holds \"00\" after the minute, a seconds field: the card takes whole minutes "
                   "and no seconds."}},
          bad_run{"END_TIME with a seconds field",
                  {{"minimal.prj", prj("START_TIME 13 30\n", "START_TIME 13 30\nEND_TIME 2004 7 15 14 30 00\n")}},
                  {"line 25: END_TIME holds \"00\" after the minute, a seconds field"}},
          bad_run{"START_TIME with a decimal comma in the minute",
                  {{"minimal.prj", prj("START_TIME 13 30", "START_TIME 13 30,5")}},
                  {"line 24: START_TIME holds the number \"5\" after the values it takes (a decimal comma"}},
          bad_run{"RAIN_DURATION in base 16",
                  {{"minimal.prj", prj("RAIN_DURATION 30", "RAIN_DURATION 0x1E")}},
                  {"line 22: RAIN_DURATION is \"0x1E\""}},
      });
  expect_plain_outputs(
      "minimal", "minimal.prj", "minimal.prj",
      {
          {"a note after the value", prj("RAIN_INTENSITY 10.0", "RAIN_INTENSITY 10.0 # 5 mm/h at first")},
          {"a word after the values", prj("START_TIME 13 30", "START_TIME 13 30 local")},
          {"a plus sign and an exponent", prj("RAIN_INTENSITY 10.0", "RAIN_INTENSITY +1.0E1")},
          {"CR LF line ends", crlf(read_file((bundled::examples_dir / "minimal" / "minimal.prj").string()))},
      });
}

// Runs `project` of `example` with `setup` written over it, then with each
// variant of `file` in place of the setup's, and expects the plain run's
// outputs byte for byte (but the file itself).
void expect_same_outputs(const std::string& example, const std::string& project,
                         const std::map<std::string, std::string>& setup, const std::string& file,
                         const std::vector<std::pair<const char*, std::string>>& variants) {
  std::map<std::string, std::string> plain, outputs;
  std::string console;
  ASSERT_EQ(run_with(example, project, setup, plain, console), 0) << console;
  plain.erase(file);
  EXPECT_GE(plain.size(), 2u);
  for (const auto& [what, text] : variants) {
    SCOPED_TRACE(what);
    std::map<std::string, std::string> files = setup;
    files[file] = text;
    ASSERT_EQ(run_with(example, project, files, outputs, console), 0) << console;
    outputs.erase(file);
    EXPECT_TRUE(outputs == plain) << "the outputs differ from the plain run's";
  }
}

// A list of whole numbers is read over blanks and line ends as the user
// lays it out: the well list as the overland location lists (a count, then
// the rows and columns, on one line or many), and a description that holds
// a number is no value of its row.
TEST(NumberForms, ListsAndRowsAreReadByTheirLayout) {
  const std::string wells_project =
      nf_plus("groundwater", "groundwater.prj", "GW_OUTPUT watertable\n",
              "GW_WELL_LEVEL well_levels.out\nOUT_WELL_LOCATION wells.txt\n");
  expect_same_outputs("groundwater", "groundwater.prj", {{"groundwater.prj", wells_project}, {"wells.txt", "2\n3 4\n5 6\n"}},
                      "wells.txt",
                      {{"all on one line", "2 3 4 5 6\n"},
                       {"the count and a row on one line", "2 3\n4 5 6\n"},
                       {"a note after the wells", "2\n3 4\n5 6   # the two wells of 2004\n"}});
  expect_same_outputs("groundwater", "groundwater.prj", {{"groundwater.prj", wells_project}, {"wells.txt", "1\n5 6\n"}},
                      "wells.txt", {{"a count and its well on one line", "1 5 6\n"}});
  const std::string layered_project =
      nf_plus("minimal", "minimal.prj", "START_TIME 13 30\n", "MAPPING_TABLE soil.cmt\nINF_LAYERED_SOIL\n");
  std::string plain_table = nf_soil_table;
  EXPECT_TRUE(validation::replace_first(plain_table, "Loam type 2", "Loam       "));
  expect_same_outputs("minimal", "minimal.prj",
                      {{"minimal.prj", layered_project}, {"soils.idx", nf_soils_map}, {"soil.cmt", plain_table}},
                      "soil.cmt", {{"a description that holds a number", nf_soil_table}});
}

}  // namespace
