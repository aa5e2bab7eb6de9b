// Reading project files card by card into the three card records.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "core/threads.h"
#include "input/project_file.h"
#include "tests/input/input_test_support.h"
#include "tests/input/record_dump.h"

namespace {

// The card defaults of the card groups (every other field is 0 or empty
// after a read).
const std::map<std::string, std::string> card_defaults = {
    {"run_params.event_min_q", "0.1"},        {"run_params.soil_moist_depth", "0.4"},
    {"run_params.richards_weight", "1"},      {"run_params.richards_dtheta_max", "0.0025"},
    {"run_params.richards_k_option", "2"},    {"run_params.richards_c_option", "0"},
    {"run_params.richards_upper_option", "1"}, {"run_params.richards_iter_max", "1"},
    {"run_params.aquifer_delta_z", "-999.9"}, {"run_params.overtype", "2"},
    {"run_params.gw_timestep", "1"},          {"run_params.gw_lsor_con", "1e-05"},
    {"run_params.single_unsat_sat", "0.75"},  {"run_params.max_courant_number", "0.04"},
    {"run_params.m_river", "1"},              {"run_params.m_lake", "10"},
    {"run_params.soil_erosion", "1"},         {"run_params.kinetics_timestep_factor", "1"},
    {"run_params.chan_ph", "7.2"},            {"run_params.x_freq", "-1"},
    {"run_params.xwin_width", "1000"},        {"run_params.xwin_height", "660"},
    {"run_params.zel_event_num_mode", "-1"},  {"run_params.calib_comp_data", "2"},
    {"run_params.calib_obj_func", "2"},
};

// What a dump holds for a field that no card set.
std::string default_of(const std::string& name, const std::string& printed) {
  // The listed defaults are looked up first, so a field with a nonzero default has to print
  // exactly that: run_params.m_lake, when no card set it, is expected as 10 and not as 0.
  auto it = card_defaults.find(name);
  if (it != card_defaults.end()) return it->second;
  // These two print a word instead of a number or a text when nothing has filled them: the list of
  // constants is empty after a plain read and the nutrient object is a null pointer.
  if (name == "run_params.nsm_k_values") return "none";
  if (name == "run_params.nsm") return "null";
  // Zero for numbers, empty for texts.
  return printed.empty() ? "" : "0";
}

// Compares a dump with the defaults plus the expected changes.
void expect_dump(const std::string& dump, const std::map<std::string, std::string>& changes) {
  // The dump becomes a map from field name to printed value, so the order in which the fields are
  // printed plays no part in the comparison.
  auto values = parse_dump(dump);
  // Without a lower bound on the field count an empty or cut dump would run through the loop below
  // without a single comparison. A failed ASSERT leaves only this helper; the test that called it
  // goes on.
  ASSERT_GT(values.size(), 480u);
  // Every field of the dump is compared, not just the changed ones, so a card that also touches a
  // field it should leave alone fails here. An unlisted text that prints "dem.asc", for example,
  // is expected as "0" and reported under its name.
  for (const auto& [name, printed] : values) {
    auto it = changes.find(name);
    std::string expected = it != changes.end() ? it->second : default_of(name, printed);
    if (it == changes.end() && printed != "" && printed != "0" && expected == "") expected = "0";
    EXPECT_EQ(printed, expected) << name;
  }
  // The loop above walks the dump and would not notice an expected name that the dump lacks. This
  // one catches a misspelt or renamed field in the list of changes.
  for (const auto& [name, value] : changes) EXPECT_EQ(values.count(name), 1u) << "no field " << name;
}

// Adds nothing to input_test; the empty class only gives these tests a suite name of their own.
class ProjectFile : public input_test {};

}  // namespace

// The third header has no line end, so a file that stops right after the word must still count as
// a valid project. With no cards, the empty list of changes demands the default in every field.
TEST_F(ProjectFile, HeaderOnlyGivesZerosAndDefaults) {
  for (const char* header : {"WADROPROJECT\n", "DREVIKPROJECT\n", "WADROPROJECT"}) {
    std::string dump = dump_project_file(write("p.prj", header));
    expect_dump(dump, {});
    EXPECT_EQ(global_error.code, 0);
  }
}

// Puts many kinds of card into one file and compares the complete dump once. The later-card-wins
// rules and the flags that survive another card can only be seen with several cards in the same
// file.
TEST_F(ProjectFile, OneCardOfEachKind) {
  // The order of the lines matters. Where two cards meet in one field, as with the two ELEVATION
  // lines or INF_REDIST and INF_RICHARDS, swapping them would change the expected values below.
  const std::string text =
      "WADROPROJECT\n"
      "# a comment\n"
      "#GRIDSIZE 99\n"
      "\n"
      "GRIDSIZE 30\n"                       // real
      "rows 4\n"                            // int, word in lower case
      "START_DATE 2004 7\n"                 // several ints, the missing one 0
      "LONG_TERM\n"                         // flag
      "ELEVATION dem.asc\n"                 // path
      "ELEVATION dem2.asc\n"                // the later card wins
      "MAPPING_TABLE \"my map.cmt\"\n"      // path with its flag, quoted
      "INTERCEPTION\n"                      // two flags
      "INF_REDIST\n"                        // selector
      "INF_RICHARDS\n"                      // the last selector wins
      "DIFFUSIVE_WAVE\n"                    // two-word code: selector and flag
      "CHAN_PREISS\n"                       // scheme 1, explicit flag stays
      "EMBANKMENT dike.asc\n"               // two-word code: path
      "SOIL_CONTAM\n"                       // two-word code: flag
      "OVERTYPE ADE-PC\n"                   // keyword
      "RICHARDS_K_OPTION Arithmetic\n"      // keyword, lower-cased first
      "RICHARDS_UPPER_OPTION sideways\n"    // unknown word gives 0
      "ALPHA 0.6\n"                         // echo: stores nothing
      "LAKE anything\n"                     // accepted
      "VYN 99 abc\n"                        // ignored
      "HMET_OROG_GAGES gages.txt\n"         // path with two flags
      "M_LAKE\n"                            // real without value stores 0
      "EVENT_MIN_Q\n"                       // not the default 0.1
      "XYBDYOUTPUT_PTS p.txt\n"
      "XYBDYOUTPUT_MASK m.msk\n"            // the mask form wins
      "PRECIP_FILE rain.gag\n"
      "PRECIP_UNIF\n"                       // mode 0, the file name stays
      "NON_ORTHO_CHANNELS\n"
      "ZEL_EVENT_NUM\n"                     // no number: -1 with its flag
      "END_TIME 2005 6 1 0 0\n"
      "GW_FLUX_BOUNDTABLE flux.tbl\n";
  ::testing::internal::CaptureStdout();
  std::string dump = dump_project_file(write("p.prj", text));
  std::string out = ::testing::internal::GetCapturedStdout();
  // The echoed value has six decimals, so 0.6 appears as 0.600000. This output is the only trace
  // of the ALPHA card, because the dump must not show any field changed by it.
  EXPECT_NE(out.find("Alpha = 0.600000\n"), std::string::npos);
  // Shows that each card word in the text is known, also LAKE and VYN, which store nothing. It
  // covers the comment lines as well: if #GRIDSIZE were taken for a word, it would be reported
  // here.
  EXPECT_EQ(out.find("unknown card"), std::string::npos) << out;
  EXPECT_EQ(global_error.code, 0);
  // This list has to be complete, since every field missing from it must hold its default. That is
  // how the ignored and echoed cards are tested, and why zel_event_num_mode is absent:
  // ZEL_EVENT_NUM without a number leaves it at -1, which is also its default. A new side effect
  // of any card above needs its own entry.
  expect_dump(dump, {
                        {"settings.gridsize", "30"},
                        {"settings.rows", "4"},
                        {"settings.start_year", "2004"},
                        {"settings.start_month", "7"},
                        {"run_params.long_term_on", "1"},
                        {"run_params.elevation", "dem2.asc"},
                        {"run_params.mapping_table", "my map.cmt"},
                        {"run_params.mapping_table_on", "1"},
                        {"run_params.interception_coeff_on", "1"},
                        {"run_params.interception_storage_on", "1"},
                        {"settings.infiltration_scheme", "4"},
                        {"settings.chan_scheme", "1"},
                        {"run_params.chan_explic_on", "1"},
                        {"run_params.dike_map", "dike.asc"},
                        {"run_params.dike_map_on", "1"},
                        {"run_params.soil_con_trans_on", "1"},
                        {"run_params.overtype", "3"},
                        {"run_params.richards_k_option", "1"},
                        {"run_params.richards_upper_option", "0"},
                        {"run_params.hmet_orog_gages", "gages.txt"},
                        {"run_params.hmet_orog_gages_on", "1"},
                        {"run_params.orographic_hmet_on", "1"},
                        {"run_params.m_lake", "0"},
                        {"run_params.event_min_q", "0"},
                        {"run_params.event_min_q_on", "1"},
                        {"run_params.xybdyoutput_on", "1"},
                        {"run_params.xybdyoutput_mask_on", "1"},
                        {"run_params.xybdyoutput_file", "m.msk"},
                        {"precip_params.precip_file", "rain.gag"},
                        {"precip_params.precip_mode", "0"},
                        {"precip_params.precip_unif_on", "1"},
                        {"run_params.non_ortho_on", "1"},
                        {"run_params.zel_event_num_on", "1"},
                        {"settings.end_year", "2005"},
                        {"settings.end_month", "6"},
                        {"settings.end_day", "1"},
                        {"run_params.gw_fluxboundtable", "flux.tbl"},
                        {"settings.gw_fluxboundtable_on", "1"},
                    });
}

// Each case is a project of its own with a single card, and one field is checked after it. A card
// that sets several fields therefore appears once per field, as INIT_SWE_DEPTH 0.25 does for its
// kind and its number.
TEST_F(ProjectFile, ValueCardsWithTheirOwnRules) {
  struct card_case {
    const char* card;
    const char* field;
    const char* value;
  };
  // Similar cards differ in how they treat a missing or unknown value. RICHARDS_K_OPTION falls
  // back to 2 on an unknown word, while RICHARDS_UPPER_OPTION gives 0 for one. RETEN_DEPTH without
  // a name still sets its flag, GW_BOUNDFILE without one does not. INIT_SWE_DEPTH records what it
  // was given as a kind: 3 for a number, 1 for a file name, 0 for nothing.
  const card_case cases[] = {
      {"OVERTYPE 3", "run_params.overtype", "3"},
      {"OVERTYPE explicit", "run_params.overtype", "1"},
      {"OVERTYPE", "run_params.overtype", "2"},
      {"RICHARDS_K_OPTION sideways", "run_params.richards_k_option", "2"},
      {"RICHARDS_K_OPTION GEOMETRIC", "run_params.richards_k_option", "2"},
      {"RICHARDS_C_OPTION Havercamp", "run_params.richards_c_option", "2"},
      {"RICHARDS_C_OPTION brooks", "run_params.richards_c_option", "1"},
      {"RICHARDS_UPPER_OPTION average", "run_params.richards_upper_option", "3"},
      {"RICHARDS_UPPER_OPTION Green_Ampt", "run_params.richards_upper_option", "2"},
      {"CALIB_COMP_DATA EVENT", "run_params.calib_comp_data", "1"},
      {"CALIB_COMP_DATA DAILY values", "run_params.calib_comp_data", "0"},
      {"CALIB_OBJ_FUNC RMSE", "run_params.calib_obj_func", "0"},
      {"CALIB_OBJ_FUNC HMLE", "run_params.calib_obj_func", "1"},
      {"INIT_SWE_DEPTH 0.25", "run_params.init_swe_kind", "3"},
      {"INIT_SWE_DEPTH 0.25", "run_params.init_swe_depth_value", "0.25"},
      {"INIT_SWE_DEPTH swe.asc", "run_params.init_swe_kind", "1"},
      {"INIT_SWE_DEPTH swe.asc", "run_params.init_swe_depth", "swe.asc"},
      {"INIT_SWE_DEPTH", "run_params.init_swe_kind", "0"},
      {"RETEN_DEPTH", "run_params.reten_depth_on", "1"},
      {"RETEN_DEPTH reten.asc", "run_params.reten_depth", "reten.asc"},
      {"RETEN_DEPTH reten.asc", "run_params.reten_depth_on", "1"},
      {"MOISTURE", "run_params.moisture_on", "1"},
      {"AREA_REDUCTION", "run_params.area_reduction_on", "1"},
      {"GW_BOUNDFILE", "run_params.gw_boundfile_on", "0"},
      {"GW_BOUNDFILE b.txt", "run_params.gw_boundfile_on", "1"},
      {"ZEL_EVENT_NUM 4", "run_params.zel_event_num_mode", "4"},
      {"M_LAKE 2.5", "run_params.m_lake", "2.5"},
      {"SOILS_NSM_C", "run_params.soils_nsm_c_mode", "2"},
      {"YES_NON_ORTHO", "run_params.non_ortho_on", "1"},
      {"XYBDYINPUT_OVDEPTHINTERP xy.txt", "run_params.xybdyinput_ovdep_on", "1"},
      {"XYBDYINPUT_OVDEP xy.txt", "run_params.ov_boundary_on", "1"},
  };
  for (const card_case& c : cases) {
    std::string dump = dump_project_file(write("p.prj", std::string("WADROPROJECT\n") + c.card + "\n"));
    // Indexing the map with a name it lacks yields an empty string. No case expects an empty
    // value, so a misspelt field name fails instead of passing unnoticed.
    EXPECT_EQ(parse_dump(dump)[c.field], c.value) << c.card;
    EXPECT_EQ(global_error.code, 0) << c.card;
  }
}

// RETEN_DEPTH normally names a file, but a plain number is accepted with a warning and used as one
// depth for the whole grid. The test covers both the message and the fields that tell the two uses
// apart.
TEST_F(ProjectFile, RetenDepthNumberIsAUniformDepth) {
  ::testing::internal::CaptureStdout();
  auto values = parse_dump(dump_project_file(write("p.prj", "WADROPROJECT\nRETEN_DEPTH 0.005\n")));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Warning: Incorrect use of RETEN_DEPTH card\n"), std::string::npos);
  EXPECT_NE(out.find("Using 0.005000 for the uniform retention depth"), std::string::npos);
  EXPECT_EQ(values["run_params.retention_uniform_on"], "1");
  EXPECT_EQ(values["run_params.retention_value"], "0.005");
  // The flag for the file form stays 0, so the two forms exclude each other, although the token
  // itself is still kept as text in reten_depth. Code that wants to know whether there is a file
  // must look at the flag, not at whether the text is empty.
  EXPECT_EQ(values["run_params.reten_depth_on"], "0");
  EXPECT_EQ(values["run_params.reten_depth"], "0.005");
}

// A header and cards as editors of other systems write them (a byte-order
// mark, blanks and tabs around words, CR LF) read as the plain file.
TEST_F(ProjectFile, EditorLayoutsReadAsThePlainFile) {
  // The plain layout is the yardstick; all the others are compared with its whole dump, so a stray
  // blank, tab or CR left in any text field would show up.
  const std::string plain = dump_project_file(write("plain.prj", "WADROPROJECT\nGRIDSIZE 30\nELEVATION dem.asc\n"));
  // In the strings with a byte-order mark, the escape \xBF ends where it should only because W is
  // no hexadecimal digit. Put DREVIKPROJECT there and the D would be drawn into the escape as
  // \xBFD, which does not fit a char; the literal would then have to be split after the mark.
  const std::vector<std::pair<const char*, std::string>> layouts = {
      {"blank after the header word", "WADROPROJECT \nGRIDSIZE 30\nELEVATION dem.asc\n"},
      {"tab after the header word", "WADROPROJECT\t\nGRIDSIZE 30\nELEVATION dem.asc\n"},
      {"blanks before the header word", "  WADROPROJECT\nGRIDSIZE 30\nELEVATION dem.asc\n"},
      {"byte-order mark (UTF-8 editors)", "\xEF\xBB\xBFWADROPROJECT\nGRIDSIZE 30\nELEVATION dem.asc\n"},
      {"byte-order mark and CR LF (Windows)", "\xEF\xBB\xBFWADROPROJECT\r\nGRIDSIZE 30\r\nELEVATION dem.asc\r\n"},
      {"tabs and trailing blanks around cards", "WADROPROJECT \r\n\tGRIDSIZE\t30 \r\nELEVATION dem.asc\t \r\n"},
  };
  for (const auto& [what, text] : layouts) {
    // Cleared for each layout, so that a fatal error from one of them is not blamed on those that
    // follow.
    global_error = error_record{};
    EXPECT_EQ(dump_project_file(write("layout.prj", text)), plain) << what;
    EXPECT_EQ(global_error.fatal, 0) << what;
  }
}

// The header check looks at the first line alone and answers with a cause that fits it. The cases
// keep apart wrong case, an empty file, an empty first line, a header that comes too late and a
// header with a card on the same line.
TEST_F(ProjectFile, BadHeadersAreRejected) {
  struct header_case {
    std::string text;
    std::string cause;
  };
  // An empty file and a file with just a line end get different messages, since the second does
  // have a first line, which is quoted as "". In the last two cases only the start of the advice
  // is compared.
  const std::vector<header_case> cases = {
      {"wadroproject\nGRIDSIZE 30\n", "is \"wadroproject\"; the header word is written in capitals: WADROPROJECT.\n"},
      {"", "is empty; its first line must be the word WADROPROJECT.\n"},
      {"\n", "is \"\"; it must be the word WADROPROJECT (or DREVIKPROJECT) alone, before any card.\n"},
      {"GRIDSIZE 30\nWADROPROJECT\n", "is \"GRIDSIZE 30\"; it must be the word WADROPROJECT"},
      {"WADROPROJECT GRIDSIZE 30\n", "is \"WADROPROJECT GRIDSIZE 30\"; it must be the word WADROPROJECT"},
  };
  for (const header_case& c : cases) {
    const std::string& text = c.text;
    global_error = error_record{};
    // The records are made anew for each case and passed to read_project_file directly, because
    // the checks below need the values they are constructed with.
    run_params_record rp;
    settings_record settings;
    precip_record precip;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    read_project_file(write("p.prj", text), rp, settings, precip, lists_, 0);
    ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    // With 0 as its position argument, rfind can match only at the start of the text, so this
    // demands that the error output begins with these two lines and has nothing before them.
    EXPECT_EQ(err.rfind("File Does not Appear to be a Valid WADRO/DREVIK Project file\nError: the ", 0), 0u) << err;
    EXPECT_NE(err.find(c.cause), std::string::npos) << err;
    EXPECT_NE(err.find("WADRO Terminating....\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("dos2unix"), std::string::npos) << err;  // not the cause: CR LF is read
    // Reported at once and fatal; the records are untouched.
    EXPECT_EQ(global_error.fatal, 1) << text;
    // The file could be opened, so this flag stays 0. It is kept for the case in
    // MissingFileSetsOpenFailed, and a caller has to check the two failures separately.
    EXPECT_EQ(settings.project_open_failed, 0);
    EXPECT_DOUBLE_EQ(settings.gridsize, 0.0);
    // A freshly built settings record has latitude 32 and a read sets it to 0 before any card;
    // calib_comp_data likewise goes from 1 to 2. Finding 32 and 1 here proves that the header is
    // checked before the records are reset, which a check of gridsize alone could not show.
    EXPECT_DOUBLE_EQ(settings.latitude, 32.0);
    EXPECT_EQ(rp.calib_comp_data, 1);
  }
}

// A file that cannot be opened is reported through a flag in the settings record and a line on the
// error output. The global error code stays 0, so a caller that looks only at global_error would
// miss it.
TEST_F(ProjectFile, MissingFileSetsOpenFailed) {
  settings_record settings;
  run_params_record rp;
  precip_record precip;
  ::testing::internal::CaptureStderr();
  read_project_file((dir_ / "none.prj").string(), rp, settings, precip, lists_, 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error opening project file named: "), std::string::npos);
  EXPECT_EQ(settings.project_open_failed, 1);
  // Still the constructed value and not the 0 that a read sets, so the reset of the records does
  // not happen when the file fails to open.
  EXPECT_DOUBLE_EQ(settings.latitude, 32.0);
  EXPECT_EQ(global_error.code, 0);
}

// LONG_TERM has no value, so its CR would stick to the card word itself, while for ELEVATION it
// would stick to the file name. The file holds both kinds of line for that reason.
TEST_F(ProjectFile, CrLfLinesReadLikeLf) {
  std::string lf = dump_project_file(write("a.prj", "WADROPROJECT\nGRIDSIZE 30\nELEVATION dem.asc\nLONG_TERM\n"));
  std::string crlf =
      dump_project_file(write("b.prj", "WADROPROJECT\r\nGRIDSIZE 30\r\nELEVATION dem.asc\r\nLONG_TERM\r\n"));
  EXPECT_EQ(crlf, lf);
  // Equal dumps alone would also result if both files were misread in the same way, so one value
  // is checked by itself.
  EXPECT_EQ(parse_dump(crlf)["run_params.elevation"], "dem.asc");
}

// The two calibration cards are strict: a word they do not know sets an error code of the card's
// own and ends the read. Each case stands between ROWS and COLS to show what was read before it
// and what was not read after it.
TEST_F(ProjectFile, KeywordErrorsStopReading) {
  struct stop_case {
    const char* card;
    int code;
    const char* field;
    const char* value;
  };
  // The words are compared with their case, so rmse is refused, unlike the options of the RICHARDS
  // cards. CALIB_OBJ_FUNC takes its whole value as the word, which is why RMSE HMLE fails, whereas
  // CALIB_COMP_DATA accepts DAILY with more text behind it. The value 2 in each row is the
  // default, left as it was.
  const stop_case cases[] = {
      {"CALIB_OBJ_FUNC rmse", 104, "run_params.calib_obj_func", "2"},
      {"CALIB_OBJ_FUNC RMSE HMLE", 104, "run_params.calib_obj_func", "2"},
      {"CALIB_COMP_DATA event", 103, "run_params.calib_comp_data", "2"},
      {"CALIB_COMP_DATA", 103, "run_params.calib_comp_data", "2"},
  };
  for (const stop_case& c : cases) {
    global_error = error_record{};
    auto values = parse_dump(
        dump_project_file(write("p.prj", std::string("WADROPROJECT\nROWS 4\n") + c.card + "\nCOLS 5\n")));
    EXPECT_EQ(global_error.code, c.code) << c.card;
    EXPECT_EQ(values[c.field], c.value) << c.card;
    // Cards before the bad one keep their effect; a failed read is not rolled back, and the
    // records are left partly filled.
    EXPECT_EQ(values["settings.rows"], "4");
    EXPECT_EQ(values["settings.cols"], "0") << "reading goes on after " << c.card;
  }
  // Blanks an editor leaves after the word are no part of it.
  for (const auto& [card, value] : {std::pair<const char*, const char*>{"CALIB_OBJ_FUNC RMSE ", "0"},
                                    {"CALIB_OBJ_FUNC HMLE \t", "1"}}) {
    global_error = error_record{};
    auto values =
        parse_dump(dump_project_file(write("p.prj", std::string("WADROPROJECT\nROWS 4\n") + card + "\nCOLS 5\n")));
    EXPECT_EQ(global_error.code, 0) << card;
    EXPECT_EQ(values["run_params.calib_obj_func"], value) << card;
    // The counterpart of the check above: COLS is read, so the trailing blanks did not stop the
    // reading without a code either.
    EXPECT_EQ(values["settings.cols"], "5") << card;
  }
}

// Nutrient cards fill an object that exists only after a NUTRIENTS card, so their order in the
// file counts. The first half puts them too early, the second half reads a valid file in which
// NUTRIENTS appears twice.
TEST_F(ProjectFile, NutrientCards) {
  // A nutrient card before NUTRIENTS stops reading with code 79.
  const std::pair<const char*, const char*> early[] = {
      {"OV_INIT_NO2 0.5", "OV_INIT_XXX"}, {"ST_INIT_DO do.asc", "ST_INIT_XXX"}, {"OUT_OV_NO3 n.txt", "OUT_OV_XXX"},
      {"OUT_ST_ALG a.txt", "OUT_ST_XXX"}, {"OUT_HYD_ALG alg.txt", "OUT_HYD_XXX"}, {"AQ_ENV aq.txt", "AQ_ENV"},
  };
  for (const auto& [card, name] : early) {
    global_error = error_record{};
    auto values =
        parse_dump(dump_project_file(write("p.prj", std::string("WADROPROJECT\n") + card + "\nROWS 4\nNUTRIENTS\n")));
    EXPECT_EQ(global_error.code, 79) << card;
    // The error names the group of the card and not the card itself, so OV_INIT_NO2 is reported as
    // OV_INIT_XXX. AQ_ENV is reported under its own word.
    EXPECT_EQ(global_error.file_kind, name);
    EXPECT_EQ(values["settings.rows"], "0") << card;
    // The NUTRIENTS line further down does not help: reading has already stopped, so the object is
    // never made.
    EXPECT_EQ(values["run_params.nsm"], "null");
  }
  global_error = error_record{};
  // NO3_KOC stands before NUTRIENTS on purpose. Its constant is kept in run_params and not in the
  // nutrient object, so it is allowed there and must survive both NUTRIENTS cards.
  auto values = parse_dump(dump_project_file(write("p.prj",
                                                   "WADROPROJECT\nNO3_KOC 2.0\nNUTRIENTS\nOV_INIT_NO2 1\n"
                                                   "NUTRIENTS\nOV_INIT_NO3 0.5\nST_INIT_DO do.asc\nST_INIT_NH4\n"
                                                   "OUT_HYD_ALG alg.txt\nAQ_ENV aq.txt\nOV_DISPERSION 3\n")));
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(values["run_params.nutrients_on"], "1");
  EXPECT_EQ(values["run_params.nsm_k_values[7]"], "2");
  // Setting one constant brings the others into being as 0; before that, the dump shows the list
  // as "none".
  EXPECT_EQ(values["run_params.nsm_k_values[0]"], "0");
  // The second NUTRIENTS card replaced the first object.
  EXPECT_EQ(values["run_params.nsm.ov_init[0]"], "0 0 ");
  // An entry prints as kind, number and file name with blanks between them. A plain number gives
  // kind 3 and an empty name, hence "3 0.5 " with its trailing blank, which belongs to the
  // expected text.
  EXPECT_EQ(values["run_params.nsm.ov_init[1]"], "3 0.5 ");
  EXPECT_EQ(values["run_params.nsm.ov_init[11]"], "3 3 ");
  EXPECT_EQ(values["run_params.nsm.st_init[8]"], "1 0 do.asc");
  // A nutrient card without a value gets kind 2 here, while INIT_SWE_DEPTH without one gives 0, so
  // the two sets of kinds are not the same throughout.
  EXPECT_EQ(values["run_params.nsm.st_init[2]"], "2 0 ");
  EXPECT_EQ(values["run_params.nsm.out_hyd[6]"], "1 alg.txt");
  EXPECT_EQ(values["run_params.nsm.aq_env"], "aq.txt");
}

// The same file is read three times: with warnings wanted, with the quiet argument set, and with a
// nonzero run id. Only the first may print anything.
TEST_F(ProjectFile, UnknownWordsWarnUnlessQuiet) {
  // The first card lacks its blank and so forms the single unknown word GRIDSIZE30. The second is
  // spelt in mixed case and must be accepted without a warning.
  std::string path = write("p.prj", "WADROPROJECT\nGRIDSIZE30\nGridsize 30\n");
  ::testing::internal::CaptureStdout();
  auto values = parse_dump(dump_project_file(path, 0));
  std::string out = ::testing::internal::GetCapturedStdout();
  // The warning's own line, then the line of the file, the word as written and
  // the nearest card.
  EXPECT_EQ(out, "Warning: unknown card found in the project file: gridsize30\n  line 2 of the project file " + path +
                     " begins with \"GRIDSIZE30\", which is no card; the line is not read. Did you mean GRIDSIZE?\n");
  // The value comes from the third line of the file, so an unknown word costs only its own line
  // and the reading goes on.
  EXPECT_EQ(values["settings.gridsize"], "30");
  ::testing::internal::CaptureStdout();
  dump_project_file(path, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // A nonzero run id silences the warning even though the quiet argument of the next read is 0.
  parallel_run_info.run_id = 3;
  ::testing::internal::CaptureStdout();
  dump_project_file(path, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A misspelt card is met with the nearest card word: a letter dropped,
// added, changed or two swapped, in any case; a word far from every card
// gets no suggestion.
TEST_F(ProjectFile, UnknownWordsAreGivenTheNearestCard) {
  // MANING_N lacks one letter, TOT_TIMES has one too many and ELEVATOIN has two swapped.
  // PRECIPITATION shares its first letters with real cards such as PRECIP_FILE but is too far from
  // each of them, so a common beginning does not earn a suggestion.
  const std::pair<const char*, const char*> cases[] = {
      {"MANING_N", "MANNING_N"}, {"maning_n", "MANNING_N"},   {"ELEVATOIN", "ELEVATION"},
      {"TOT_TIMES", "TOT_TIME"}, {"OUTLET_HYDROO", "OUTLET_HYDRO"}, {"XYZZY", ""},
      {"PRECIPITATION", ""},
  };
  for (const auto& [word, nearest] : cases) {
    EXPECT_EQ(nearest_card_word(word), nearest) << word;
    // The file name and line number are only put into the text here; no such file is written for
    // this test.
    const std::string detail = unknown_card_detail(word, "minimal.prj", 7);
    EXPECT_EQ(detail, "  line 7 of the project file minimal.prj begins with \"" + std::string(word) +
                          "\", which is no card; the line is not read." +
                          (*nearest != '\0' ? " Did you mean " + std::string(nearest) + "?" : std::string()));
  }
}

// card_code does two things at once: it returns the code of the first word and shortens the line
// it was given to what follows that word.
TEST_F(ProjectFile, CardCodeCutsTheWord) {
  std::string line = "  elevation, dem.asc";
  EXPECT_EQ(card_code(line, 1), find_card("ELEVATION")->code);
  // The leading blanks, the word, the comma and the blank after it are all gone, so the value
  // starts at the first character of the remaining line.
  EXPECT_EQ(line, "dem.asc");
  // Blank lines, comments and unknown words share the code 180, so a caller cannot tell them apart
  // by the code alone.
  for (const char* text : {"", "   ", "#ELEVATION x", "# ELEVATION", "metric 1", "NOT_A_CARD"}) {
    // card_code changes the string passed to it, so each literal needs a copy that can be written
    // to.
    std::string l = text;
    EXPECT_EQ(card_code(l, 1), 180) << text;
  }
}

// NUM_THREADS takes effect while the file is being read, on the OpenMP runtime as well as on
// parallel_run_info. Every step therefore checks both, which must agree.
TEST_F(ProjectFile, NumThreadsActsAtOnce) {
  // Both settings outlast the test, so they are saved here and put back at the end; otherwise
  // later tests would run with whatever count the last card left.
  const int before = parallel_run_info.thread_count;
  const int omp_before = omp_get_max_threads();
  ::testing::internal::CaptureStdout();
  dump_project_file(write("p.prj", "WADROPROJECT\nNUM_THREADS 0\n"));
  // Below 1 the card is refused: the run stops (exit 1) with the card named.
  const std::string refused = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(refused.find("line 2: NUM_THREADS is \"0\", not a thread count (a run needs at least 1 thread).\n"),
            std::string::npos)
      << refused;
  EXPECT_EQ(global_error.code, 4000);
  global_error = error_record{};
  // A refused card changes nothing: the count is checked before either setting is touched.
  EXPECT_EQ(parallel_run_info.thread_count, before);
  EXPECT_EQ(omp_get_max_threads(), omp_before);
  ::testing::internal::CaptureStdout();
  dump_project_file(write("p.prj", "WADROPROJECT\nNUM_THREADS 2\n"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Setting the thread level to 2.\n");
  EXPECT_EQ(parallel_run_info.thread_count, std::min(2, processor_count()));
  EXPECT_EQ(omp_get_max_threads(), std::min(2, processor_count()));
  // More threads than processors: one warning line and the processors.
  const int p = processor_count();
  // The larger number is the highest value a 32-bit int can hold, so it still counts as a valid
  // number and must be cut down to the processor count, not refused.
  for (const long long n : {1000LL, 2147483647LL}) {
    ::testing::internal::CaptureStdout();
    dump_project_file(write("p.prj", "WADROPROJECT\nNUM_THREADS " + std::to_string(n) + "\n"));
    // The expected text is built from the processor count of the machine at hand. With 8
    // processors, the card 1000 gives a warning that names 1000 and 8, then the line that sets the
    // level to 8.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Warning: NUM_THREADS " + std::to_string(n) + " is more than the " + std::to_string(p) +
                  " processors of this machine; the run uses at most " + std::to_string(p) +
                  ".\nSetting the thread level to " + std::to_string(p) + ".\n");
    EXPECT_EQ(parallel_run_info.thread_count, p);
    EXPECT_EQ(omp_get_max_threads(), p);
  }
  omp_set_num_threads(omp_before);
  parallel_run_info.thread_count = before;
}

// Some cards also set globals that outlive the records: the path prefix, the output folder and the
// quiet flag of the console.
TEST_F(ProjectFile, ProcessWideCards) {
  const std::string folder = (dir_ / "proj").string();
  auto values = parse_dump(dump_project_file(
      write("p.prj", "WADROPROJECT\nPROJECT_FOLDER " + folder + "\nOUTPUT_FOLDER out\nSUPER_QUIET\n")));
  EXPECT_EQ(values["run_params.project_folder"], folder);
  // The record keeps the folder as written, while the global prefix gets a slash at its end so
  // that a file name can be appended directly.
  EXPECT_EQ(path_prefix, folder + "/");
  EXPECT_EQ(output_folder, "out/");
  EXPECT_EQ(output_folder_set, 1);
  EXPECT_EQ(values["run_params.super_quiet_on"], "1");
  EXPECT_TRUE(console_quiet);
  // An empty folder token changes neither folder.
  dump_project_file(write("q.prj", "WADROPROJECT\nPROJECT_PATH\nREPLACE_FOLDER\n"));
  // This also shows that a second read does not reset these globals as it resets the records; they
  // keep the values from p.prj until a card or the code clears them.
  EXPECT_EQ(path_prefix, folder + "/");
  EXPECT_EQ(output_folder, "out/");
}

// The series file is loaded during the read of the project file itself, so the series can be found
// by name as soon as the call returns. The path is given in full, so it does not depend on a
// project folder.
TEST_F(ProjectFile, TimeSeriesFileIsReadWhenMet) {
  write("series.ts", "WADRO_TS\nflow\nABSOLUTE\n2004 7 15 0 0 1.5\n2004 7 16 0 0 2.5\nEND_TS\n");
  dump_project_file(write("p.prj", "WADROPROJECT\nTIME_SERIES_FILE " + (dir_ / "series.ts").string() + "\n"), 1, &lists_);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_NE(find_time_series(lists_.series, "flow"), nullptr);
}

// Two limits are tested, one for a single value and one for a whole line. In both cases the text
// is refused and the reading ends; nothing is cut to fit.
TEST_F(ProjectFile, OverlongValuesAndLinesAreErrors) {
  ::testing::internal::CaptureStderr();
  // 2056 characters is one more than a value may have. The read further down with 2055 shows that
  // the limit itself is still allowed.
  auto values = parse_dump(dump_project_file(
      write("p.prj", "WADROPROJECT\nELEVATION " + std::string(2056, 'a') + "\nROWS 4\n")));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: the value of the ELEVATION card is longer than 2055 characters"), std::string::npos);
  EXPECT_EQ(global_error.code, 4000);
  // The field is left empty instead of holding the first 2055 characters, which would name a
  // different file.
  EXPECT_EQ(values["run_params.elevation"], "");
  EXPECT_EQ(values["settings.rows"], "0");

  global_error = error_record{};
  values = parse_dump(dump_project_file(write("p.prj", "WADROPROJECT\nELEVATION " + std::string(2055, 'a') + "\n")));
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(values["run_params.elevation"].size(), 2055u);

  // A line over the reader's limit is not split into a second card.
  ::testing::internal::CaptureStderr();
  // "SUMMARY x" has 9 characters, and with 24990 blanks the line reaches 24999, the most a line
  // may hold. ROWS 7 thus begins exactly where a reader that takes the line in pieces would start
  // the next one, and would look like a card of its own.
  values = parse_dump(dump_project_file(
      write("p.prj", "WADROPROJECT\nSUMMARY x" + std::string(24990, ' ') + "ROWS 7\nCOLS 2\n")));
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("holds more than 24999 characters"), std::string::npos);
  EXPECT_EQ(global_error.code, 4000);
  EXPECT_EQ(values["settings.rows"], "0");
  // COLS stands on a proper line of its own, so the 0 here shows that the overlong line ends the
  // reading.
  EXPECT_EQ(values["settings.cols"], "0");
}

// A value is taken only when the whole token is a number of the card's
// kind; a value read by its first characters alone would run another
// project than the one written.
TEST_F(ProjectFile, CardValuesMustBeNumbersOfTheirKind) {
  struct value_case {
    const char* card;
    const char* field;
    const char* value;  // nullptr: refused
  };
  // A number card for integers accepts any spelling of a whole number, such as 60.0 or 1e3. It
  // refuses 1e12, which is whole but beyond a 32-bit int; 1e999 is likewise beyond the range of a
  // double. A missing value is no error and gives 0 for GRIDSIZE. In rows with nullptr the field
  // is not looked at, so the name given there has no effect.
  const value_case cases[] = {
      {"TOT_TIME 60.0", "settings.tot_time", "60"},
      {"ROWS 1e3", "settings.rows", "1000"},
      {"ROWS -4", "settings.rows", "-4"},
      {"TOT_TIME 30.5", "settings.tot_time", nullptr},
      {"TOT_TIME 1e12", "settings.tot_time", nullptr},
      {"ROWS 4abc", "settings.rows", nullptr},
      {"ROWS abc", "settings.rows", nullptr},
      {"GRIDSIZE 30", "settings.gridsize", "30"},
      {"GRIDSIZE 30m", "settings.gridsize", nullptr},
      {"GRIDSIZE nan", "settings.gridsize", nullptr},
      {"GRIDSIZE 1e999", "settings.gridsize", nullptr},
      {"GRIDSIZE", "settings.gridsize", "0"},
      // A scheme that is none of the three would run another one.
      {"OVERTYPE 5", "run_params.overtype", nullptr},
      {"OVERTYPE sideways", "run_params.overtype", nullptr},
      // Number-or-file cards: a whole finite number, else a file name.
      {"RETEN_DEPTH 1.asc", "run_params.reten_depth", "1.asc"},
      {"RETEN_DEPTH nan", "run_params.reten_depth", nullptr},
      {"ZEL_EVENT_NUM", "run_params.zel_event_num_mode", "-1"},
      {"ZEL_EVENT_NUM 1.5", "run_params.zel_event_num_mode", nullptr},
      {"NUM_THREADS x", "settings.cols", nullptr},
  };
  for (const value_case& c : cases) {
    global_error = error_record{};
    ::testing::internal::CaptureStdout();
    // COLS 5 follows every card as a marker: it arrives as 5 if the card was accepted and stays 0
    // if the reading stopped there.
    auto values = parse_dump(dump_project_file(write("p.prj", std::string("WADROPROJECT\n") + c.card + "\nCOLS 5\n")));
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (c.value != nullptr) {
      EXPECT_EQ(global_error.code, 0) << c.card;
      EXPECT_EQ(values[c.field], c.value) << c.card;
      EXPECT_EQ(values["settings.cols"], "5") << c.card;
    } else {
      EXPECT_EQ(global_error.code, 4000) << c.card;
      // The message names the file, the line, the card and the token.
      std::string token = c.card;
      // Everything after the first blank is the token, so "ROWS 4abc" gives "4abc". Each refused
      // card in the table has a value, which this needs.
      token = token.substr(token.find(' ') + 1);
      const std::string word = std::string(c.card).substr(0, std::string(c.card).find(' '));
      EXPECT_NE(out.find("p.prj, line 2: " + word + " is \"" + token + "\", not "), std::string::npos)
          << c.card << ": " << out;
      EXPECT_EQ(values["settings.cols"], "0") << "reading stops at " << c.card;
    }
  }
}

// Both reads use the same three records. Whatever the first file set and the second does not
// mention must be back at its default, so records can be reused without being cleared by the
// caller.
TEST_F(ProjectFile, SecondReadStartsClean) {
  run_params_record rp;
  settings_record settings;
  precip_record precip;
  read_project_file(write("a.prj", "WADROPROJECT\nROWS 4\nNUTRIENTS\nNO2_KM 1\nLONG_TERM\n"), rp, settings, precip, lists_, 1);
  // The object must exist after the first read, or the null check after the second one would prove
  // nothing. ASSERT ends the test if it does not.
  ASSERT_NE(rp.nsm, nullptr);
  read_project_file(write("b.prj", "WADROPROJECT\nCOLS 3\n"), rp, settings, precip, lists_, 1);
  EXPECT_EQ(settings.rows, 0);
  EXPECT_EQ(settings.cols, 3);
  EXPECT_EQ(rp.long_term_on, 0);
  EXPECT_EQ(rp.nsm, nullptr);
  EXPECT_TRUE(rp.nsm_k_values.empty());
  // Reading resets to the card defaults, not to the values of a newly built record: latitude is 0
  // here and not 32, and calib_comp_data is 2 and not 1.
  EXPECT_DOUBLE_EQ(settings.latitude, 0.0);
  EXPECT_EQ(rp.calib_comp_data, 2);
}

// find_project_folder delivers its result only through the global path_prefix, so the test clears
// it between the three calls to keep one result from passing for the next.
TEST_F(ProjectFile, FindProjectFolder) {
  const std::string folder = (dir_ / "data").string();
  find_project_folder(write("p.prj", "WADROPROJECT\nROWS 4\nPROJECT_PATH " + folder + "\n"));
  EXPECT_EQ(path_prefix, folder + "/");
  path_prefix.clear();
  // Without the card: the folder part of the file name.
  std::string path = write("q.prj", "WADROPROJECT\nROWS 4\n");
  find_project_folder(path);
  // The prefix is the folder of the project file, again with a slash at the end, so data files
  // named without a path are looked for beside it.
  EXPECT_EQ(path_prefix, dir_.string() + "/");
  path_prefix.clear();
  ::testing::internal::CaptureStderr();
  find_project_folder((dir_ / "none.prj").string());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error opening project file named: "), std::string::npos);
  // For a file that cannot be opened there is no fallback to the folder part of its name; the
  // prefix stays empty.
  EXPECT_EQ(path_prefix, "");
}

// The folder card changes how later file names are resolved and the series card opens its file at
// once, so the same two cards give different results depending on which comes first.
TEST_F(ProjectFile, CardsThatActAtOnceActInFileOrder) {
  std::filesystem::create_directories(dir_ / "proj");
  write("proj/series.ts", "WADRO_TS\nflow\nABSOLUTE\n2004 7 15 0 0 1.5\n2004 7 16 0 0 2.5\nEND_TS\n");
  // series.ts exists only in this subfolder, so the bare name can be found only once the prefix
  // points there.
  const std::string folder = (dir_ / "proj").string();
  // The series file named before the folder card is looked for without the
  // folder and is not found.
  ::testing::internal::CaptureStdout();
  dump_project_file(write("a.prj", "WADROPROJECT\nTIME_SERIES_FILE series.ts\nPROJECT_FOLDER " + folder + "\n"), 1, &lists_);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: Time series file not found [series.ts]"), std::string::npos) << out;
  EXPECT_EQ(find_time_series(lists_.series, "flow"), nullptr);
  // Named after it, the same file is found in the folder.
  path_prefix.clear();
  ::testing::internal::CaptureStdout();
  // The prefix left behind by a.prj was cleared first, so the folder can only come from the card
  // in this file.
  dump_project_file(write("b.prj", "WADROPROJECT\nPROJECT_FOLDER " + folder + "\nTIME_SERIES_FILE series.ts\n"), 1, &lists_);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(find_time_series(lists_.series, "flow"), nullptr);
  EXPECT_EQ(global_error.code, 0);
}
