/*
 * Sets option flags on a new model, runs the project checks on it and compares what they leave:
 * the code in global_error, the text on stdout, the edited flags and the entries in
 * ground_warnings. The first test is a table of error codes and flag edits; the later ones take
 * projects that pass and cards that only earn a warning, where the code has to stay 0.
 * global_error is shared by the whole process, so it is reset before the checks run, and a model
 * serves one call only. The base functions give a project that passes a group of checks, which a
 * case then spoils.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "input/mapping_table.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Raises the same six flags that soil_maps_clear reads back. The two lists have to stay alike: a
// flag found in only one of them would be set and not checked, or checked without having been set
// here.
void set_soil_maps(model& m) {
  m.moisture_on = m.conductivity_on = m.capillary_on = m.porosity_on = m.pore_index_on = m.residual_sat_on = 1;
}
bool soil_maps_clear(const model& m) {
  return !m.moisture_on && !m.conductivity_on && !m.capillary_on && !m.porosity_on && !m.pore_index_on &&
         !m.residual_sat_on;
}
// A long-term run that passes tests 7 to 9 and 20 to 25.
void long_term_base(model& m) {
  m.long_term = 1;
  // Choosing Penman brings in the map checks of codes 22 to 25, which is why the vegetation
  // height, transmission, canopy and wilting point maps are all raised below. A row can then drop
  // a single map and get the code of that map alone.
  m.et_calc_penman = 1;
  m.inf_redist_on = 1;
  m.albedo_map_on = m.vheight_map_on = m.tcoeff_map_on = m.canopy_map_on = m.wilting_point_map_on = 1;
}
// Gives groundwater exactly one source of porosity and one of conductivity. A row that adds a map
// beside a uniform value gets code 38 or 40, and a row that clears the uniform value gets the
// warning about the missing source.
void gw_base(model& m) {
  m.gw_on = 1;
  m.gw_unif_porosity_on = 1;
  m.gw_unif_hycond_on = 1;
}
// The host flag without omba_on ends in code 43, so both are set here to let a row reach the later
// host checks, codes 44 and 45.
void zel_base(model& m) {
  m.zel_on = 1;
  m.omba_on = 1;
}

// One row of the table: setup changes a default model, and the other fields say what the checks
// must leave. The text in what only labels a failure.
struct option_case {
  const char* what;
  std::function<void(model&)> setup;
  int code;             // code left for the driver (0: none, or a warning already reported)
  // Looked for anywhere in the output, so a row may give just the telling part of a message. An
  // empty text means that the output is not looked at, not that nothing may be printed.
  const char* printed;  // a text the checks print, or ""
  // A nullptr here skips the test of the flags.
  std::function<bool(const model&)> after;  // flag edits the checks make
};

// Takes the checks through their codes with one project per row. Where a row sets up two
// conditions, its expected code also tells which check comes first or whether a warning lets the
// checks go on, so moving a check inside check_project_options can change the code of a row that
// seems unrelated.
TEST(OptionChecks, OneRowPerCode) {
  const std::vector<option_case> cases = {
      {"uniform and mapped roughness", [](model& m) { m.manning_n_on = m.roughness_map_on = 1; }, 6, "", nullptr},
      {"two ET methods", [](model& m) { long_term_base(m); m.et_calc_deardorff = 1; }, 7, "", nullptr},
      {"two HMET formats", [](model& m) { m.hmet_tul = m.hmet_samson = 1; }, 8, "", nullptr},
      {"long term without ET", [](model& m) { long_term_base(m); m.et_calc_penman = 0; }, 9,
       "Error: the LONG_TERM card needs one of the cards ET_CALC_DEARDORFF or ET_CALC_PENMAN in the project file.\n",
       nullptr},
      {"file and uniform rain", [](model& m) { m.precip_from_file = m.uniform_rain_on = 1; }, 10, "", nullptr},
      {"uniform rain of no duration",
       [](model& m) {
         m.uniform_rain_on = 1;
         // The duration is left at the model's default here, and the intensity is a good one, so
         // code 11 comes from the duration.
         m.rain_intensity = 10.0;
       },
       11, "", nullptr},
      // A negative duration would rain for the whole run.
      {"uniform rain of negative duration",
       [](model& m) {
         m.uniform_rain_on = 1;
         m.rain_intensity = 10.0;
         m.rain_duration = -30.0;
       },
       11, "", nullptr},
      {"uniform rain of negative intensity",
       [](model& m) {
         m.uniform_rain_on = 1;
         m.rain_intensity = -10.0;
         // A good duration beside the negative intensity leaves the intensity as the one cause of
         // code 11.
         m.rain_duration = 30.0;
       },
       11, "", nullptr},
      // A card that needs or excludes another: a line naming both cards
      // comes before the code's own message.
      {"long term with Green-Ampt",
       [](model& m) {
         long_term_base(m);
         // long_term_base has switched redistribution on, which would satisfy the long-term test.
         // It has to be cleared after that call; left on beside Green-Ampt it would also be the
         // forbidden pair of code 33.
         m.inf_redist_on = 0;
         m.green_ampt_on = 1;
       },
       20,
       "Error: the LONG_TERM card needs one of the cards INF_REDIST, INF_LAYERED_SOIL or INF_RICHARDS in the project "
       "file (GREEN_AMPT keeps no soil water between the events).\n",
       nullptr},
      {"no albedo", [](model& m) { long_term_base(m); m.albedo_map_on = 0; }, 21,
       "Error: the LONG_TERM card needs the ALBEDO card (or an EVAPOTRANSPIRATION table in the MAPPING_TABLE file, or "
       "INF_RICHARDS) in the project file.\n",
       nullptr},
      {"no vegetation height", [](model& m) { long_term_base(m); m.vheight_map_on = 0; }, 22,
       "Error: the LONG_TERM card with ET_CALC_PENMAN needs the VHEIGHT card", nullptr},
      {"no transmission", [](model& m) { long_term_base(m); m.tcoeff_map_on = 0; }, 23,
       "with ET_CALC_PENMAN needs the TCOEFF card", nullptr},
      {"no canopy", [](model& m) { long_term_base(m); m.canopy_map_on = 0; }, 24,
       "with ET_CALC_PENMAN needs the CANOPY card", nullptr},
      {"no wilting point", [](model& m) { long_term_base(m); m.wilting_point_map_on = 0; }, 25,
       "with ET_CALC_PENMAN needs the WILTING_POINT card", nullptr},
      {"layered and Green-Ampt", [](model& m) { m.multi_layer_on = m.green_ampt_on = 1; }, 26,
       "Error: the project gives both the INF_LAYERED_SOIL and the GREEN_AMPT cards: one infiltration scheme runs.  "
       "Give only one of them.\n",
       nullptr},
      {"layered and redistribution", [](model& m) { m.multi_layer_on = m.inf_redist_on = 1; }, 27,
       "both the INF_LAYERED_SOIL and the INF_REDIST cards", nullptr},
      {"Richards and Green-Ampt", [](model& m) { m.richards_on = m.green_ampt_on = 1; }, 29,
       "both the INF_RICHARDS and the GREEN_AMPT cards", nullptr},
      {"Richards and redistribution", [](model& m) { m.richards_on = m.inf_redist_on = 1; }, 30,
       "both the INF_RICHARDS and the INF_REDIST cards", nullptr},
      {"layered and Richards", [](model& m) { m.multi_layer_on = m.richards_on = 1; }, 31,
       "both the INF_LAYERED_SOIL and the INF_RICHARDS cards", nullptr},
      {"Richards with groundwater and a negative node thickness",
       [](model& m) {
         m.richards_on = 1;
         gw_base(m);
         // Taken as a value the project gave, so the message quotes it as -1. The default of
         // -999.9 in the next row counts as a missing card and gets another text under the same
         // code 32.
         m.aquifer_delta_z = -1.0;
       },
       32,
       "Error: the INF_RICHARDS card with GW_SIMULATION needs an AQUIFER_DELTA_Z of 0 or more (the node thickness "
       "below the soil layers, m); the project file gives -1.\n",
       nullptr},
      {"Richards with groundwater and no AQUIFER_DELTA_Z card",
       [](model& m) {
         m.richards_on = 1;
         gw_base(m);
         m.aquifer_delta_z = -999.9;  // the card's default
       },
       32,
       "Error: the INF_RICHARDS card with GW_SIMULATION needs the AQUIFER_DELTA_Z card (the node thickness below the "
       "soil layers, m) in the project file.\n",
       nullptr},
      {"Green-Ampt and redistribution", [](model& m) { m.green_ampt_on = m.inf_redist_on = 1; }, 33,
       "both the GREEN_AMPT and the INF_REDIST cards", nullptr},
      {"implicit channels", [](model& m) { m.chan_implicit_on = 1; }, 35, "", nullptr},
      {"explicit and mesh channels", [](model& m) { m.chan_explicit_on = m.chan_mesh_on = 1; }, 37, "", nullptr},
      {"two groundwater porosities", [](model& m) { gw_base(m); m.gw_porosity_map_on = 1; }, 38, "", nullptr},
      {"no groundwater porosity: warning, checks go on",
       [](model& m) {
         gw_base(m);
         // Without a porosity source the checks print a warning and go on. The uniform
         // conductivity from gw_base and the map set below then clash, so the code left is 40; a 0
         // would mean that the checks had stopped at the warning.
         m.gw_unif_porosity_on = 0;
         m.gw_hycond_map_on = 1;
       },
       40, "Groundwater porosities will be the.\n", nullptr},
      {"two groundwater conductivities", [](model& m) { gw_base(m); m.gw_hycond_map_on = 1; }, 40, "", nullptr},
      {"no groundwater conductivity: warning, checks go on",
       [](model& m) {
         gw_base(m);
         // Works like the porosity row: the missing conductivity is only warned about, and the
         // Sacramento flag set below gives the later code 42 as proof that the checks went on.
         m.gw_unif_hycond_on = 0;
         m.sacramento_on = 1;
       },
       42, "will be taken from the soil input table.\n", nullptr},
      {"no groundwater conductivity alone", [](model& m) { gw_base(m); m.gw_unif_hycond_on = 0; }, 0,
       "Warning: You have specified neither spatially-varied, uniform, or mapping table hydraulic", nullptr},
      {"groundwater and Sacramento", [](model& m) { gw_base(m); m.sacramento_on = 1; }, 42, "", nullptr},
      {"host without OMBA", [](model& m) { m.zel_on = 1; }, 43, "Running WADRO in ZEL environment\n", nullptr},
      {"host event call without number",
       [](model& m) {
         zel_base(m);
         m.omba_file = "exchange/omba.dat";
         m.zel_event_num_on = 1;
         // With the event number card given, a mode of -1 is what leads to code 44. The expected
         // text holds three console lines in one string, so their order and the lack of anything
         // between them are tested too.
         m.zel_event_num_mode = -1;
       },
       44,
       "Running WADRO in ZEL environment\nWADRO will share data with OMBA through file: exchange/omba.dat\n"
       "This is an event call of WADRO by ZEL, zel_event_num=-1\n",
       nullptr},
      {"host with groundwater", [](model& m) { zel_base(m); gw_base(m); }, 45, "", nullptr},
      {"OMBA without host", [](model& m) { m.omba_on = 1; }, 46, "", nullptr},
      // Flag edits.
      {"layered soil clears the soil maps", [](model& m) { m.multi_layer_on = 1; set_soil_maps(m); }, 0, "",
       soil_maps_clear},
      {"Richards clears the soil maps", [](model& m) { m.richards_on = 1; set_soil_maps(m); }, 0, "", soil_maps_clear},
      {"explicit channels carry the eroded sediment",
       [](model& m) {
         // With explicit channels and soil erosion the checks switch chan_sed_trans on by
         // themselves, since this setup does not touch it, and they keep the channel discharge
         // map. The next row leaves out this one flag and expects both to be 0.
         m.chan_explicit_on = 1;
         m.sed.soil_erosion = 1;
         m.chan_discharge_on_2 = 1;
       },
       0, "", [](const model& m) { return m.chan_sed_trans == 1 && m.chan_discharge_on_2 == 1; }},
      {"other channels: no channel sediment, no channel discharge map",
       [](model& m) {
         m.sed.soil_erosion = 1;
         m.chan_discharge_on_2 = 1;
       },
       0, "", [](const model& m) { return m.chan_sed_trans == 0 && m.chan_discharge_on_2 == 0; }},
      {"a code leaves earlier edits in place",
       [](model& m) {
         // The layered soil clears the soil maps before the implicit channels are refused with
         // code 35. The checks do not undo their edits, so a caller that gets a code must not take
         // the model for unchanged.
         m.multi_layer_on = 1;
         set_soil_maps(m);
         m.chan_implicit_on = 1;
       },
       35, "", soil_maps_clear},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new model per row keeps the flags edited by the checks, and the warnings they list, out of
    // the next row.
    auto m = std::make_unique<model>();
    c.setup(*m);
    // The record outlives the row, so a code left by earlier work would otherwise be read as the
    // result of this one.
    global_error = error_record{};
    const std::string out = stdout_of([&] { check_project_options(*m); });
    EXPECT_EQ(global_error.code, c.code);
    // Tests the first character, so the empty text of a row without a message skips the search.
    if (*c.printed) {
      EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
    // A std::function made from nullptr converts to false, and calling it would throw
    // std::bad_function_call.
    if (c.after) {
      EXPECT_TRUE(c.after(*m));
    }
    // Leaves no code behind for the next test in the same process, which would matter after the
    // last row.
    global_error = error_record{};
  }
}

// Shows two ways through the long-term tests without any of the map flags that long_term_base
// raises. With Richards, that scheme's flag is enough; with redistribution, an evapotranspiration
// block found in the mapping table stands in for the maps. Both must end with code 0.
TEST(OptionChecks, MappedEvapotranspirationAndRichardsPassTheLongTermTests) {
  for (int richards : {0, 1}) {
    auto m = std::make_unique<model>();
    m->long_term = 1;
    m->et_calc_penman = 1;
    if (richards) {
      m->richards_on = 1;
    } else {
      m->inf_redist_on = 1;
      // mapping_block_found is indexed by slot, not by the block's own constant, so the index has
      // to go through mapping_block_slot.
      m->mapping_block_found[mapping_block_slot(block_evapotranspiration)] = 1;
    }
    global_error = error_record{};
    check_project_options(*m);
    EXPECT_EQ(global_error.code, 0) << richards;
  }
}

TEST(OptionChecks, MappedGroundwaterBlockNeedsNoWarning) {
  auto m = std::make_unique<model>();
  // No uniform value or map is set for porosity or conductivity, which elsewhere brings a warning
  // for each. The groundwater block alone has to supply both, so the output must be empty and not
  // merely free of a code.
  m->gw_on = 1;
  m->mapping_block_found[mapping_block_slot(block_groundwater)] = 1;
  global_error = error_record{};
  // GoogleTest allows one stdout capture at a time, so the matching GetCapturedStdout below has to
  // be reached before another capture starts.
  testing::internal::CaptureStdout();
  check_project_options(*m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(global_error.code, 0);
}

// The soil-map cards a scheme does not read are warned about, each by its
// card, on the console and in the summary's warning list: INF_LAYERED_SOIL
// and INF_RICHARDS take every soil value from their soil layers, GREEN_AMPT
// reads no pore index nor residual saturation map; INF_REDIST reads them
// all without a word.
TEST(OptionChecks, SoilMapCardsTheSchemeDoesNotReadAreWarned) {
  struct scheme_case {
    const char* scheme;
    // A pointer to member names the scheme's flag, so one loop body can raise whichever flag the
    // row gives and later ask which scheme it has.
    int model::*flag;
    std::vector<std::string> unread;  // the cards warned about, in order
  };
  // The order matters: the expected texts are built in this order and compared whole, so the
  // checks have to warn about the cards in the same sequence.
  const std::vector<std::string> all = {"CONDUCTIVITY", "POROSITY", "PORE_INDEX", "RESIDUAL_SAT"};
  for (const scheme_case& c : {scheme_case{"INF_RICHARDS", &model::richards_on, all},
                               scheme_case{"INF_LAYERED_SOIL", &model::multi_layer_on, all},
                               scheme_case{"GREEN_AMPT", &model::green_ampt_on, {"PORE_INDEX", "RESIDUAL_SAT"}},
                               scheme_case{"INF_REDIST", &model::inf_redist_on, {}}}) {
    SCOPED_TRACE(c.scheme);
    auto m = std::make_unique<model>();
    (*m).*c.flag = 1;
    // These flags belong to run_params and are apart from the model's own flags of similar name,
    // which set_soil_maps raises. The warnings have to follow from these, as the model's own map
    // flags are not set here.
    m->run_params.porosity_on = 1;
    m->run_params.conductivity_on = 1;
    m->run_params.pore_index_on = 1;
    m->run_params.residual_sat_on = 1;
    global_error = error_record{};
    const std::string out = stdout_of([&] { check_project_options(*m); });
    EXPECT_EQ(global_error.code, 0);
    // Chooses between the two wordings. It is also true for INF_REDIST, which does no harm,
    // because that row lists no cards and the loop below builds no text.
    const bool layers = c.flag != &model::green_ampt_on;
    std::string printed;
    std::vector<std::string> listed;
    for (const std::string& card : c.unread) {
      const std::string text =
          "the project gives the " + card + " card, but " + c.scheme +
          (layers ? " takes the soil's values from its soil layers: the "
                  : " does not read its map (only INF_REDIST does): the ") +
          card + " card is not used.";
      // A warning goes out in two forms made from one text: a console line that starts with
      // "Warning: ", and a summary entry that starts with a dash and ends with a blank line.
      printed += "Warning: " + text + "\n";
      listed.push_back("-" + text + "\n\n");
    }
    // Compares the whole output, so a surplus warning fails as well as a lacking one. For
    // INF_REDIST this means that nothing at all may be printed.
    EXPECT_EQ(out, printed);
    EXPECT_EQ(m->ground_warnings, listed);
  }
}

// A mapping table with an NSM_SOIL_UPTAKE block releases nothing, and the
// SOILS_NSM_* cards fill no pool, unless the soil's nutrient pools exist
// (NUTRIENTS with SOIL_CON_TRANS): the run is warned of each, naming the
// card it lacks.
TEST(OptionChecks, SoilPoolInputsWithoutTheSoilPoolsAreWarned) {
  temp_dir dir;
  const std::string table = (dir.path() / "t.cmt").string();
  // The uptake block holds no ids, yet its presence in the file is enough for the warning. The
  // file has to exist before the checks run, since they learn of the block from the table named in
  // the model.
  write_file(table, "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\nNSM_SOIL_UPTAKE Soils\nNUM_IDS 0\n");
  struct pool_case {
    int nutrients, soil;
    const char* missing;  // "" for no warning
  };
  for (const pool_case& c : {pool_case{1, 0, "SOIL_CON_TRANS"}, pool_case{0, 1, "NUTRIENTS"},
                             pool_case{0, 0, "NUTRIENTS and SOIL_CON_TRANS"}, pool_case{1, 1, ""}}) {
    SCOPED_TRACE(c.missing);
    auto m = std::make_unique<model>();
    m->mapping_table_on = 1;
    m->mapping_table = table;
    // Both soil cards are given alike in all four cases, so only the nutrients and soil flags
    // decide whether the warnings appear.
    m->run_params.soils_nsm_n_mode = 2;
    m->run_params.soils_nsm_c_mode = 2;
    m->nutrients = c.nutrients;
    m->soil_con_trans = c.soil;
    global_error = error_record{};
    const std::string out = stdout_of([&] { check_project_options(*m); });
    EXPECT_EQ(global_error.code, 0);
    std::vector<std::string> texts;
    // With both flags set, missing is empty and no text is built, so the comparisons below demand
    // silence. With nutrients 0 and soil 1, missing is NUTRIENTS and three warnings are due: the
    // uptake table first, then the N card, then the C card.
    if (*c.missing != '\0') {
      texts.push_back("the mapping table " + table +
                      " (card MAPPING_TABLE) gives an NSM_SOIL_UPTAKE table, but the project has no " + c.missing +
                      " card: the soil's nutrient pools it releases exist only with NUTRIENTS and SOIL_CON_TRANS, so "
                      "the table is not used.");
      for (const auto& [card, block] : {std::pair{"SOILS_NSM_N", "NSM_SOIL_N"}, std::pair{"SOILS_NSM_C", "NSM_SOIL_C"}})
        texts.push_back(std::string("the project gives the ") + card + " card, but no " + c.missing +
                        " card: the soil's nutrient pools exist only with NUTRIENTS and SOIL_CON_TRANS, so the " +
                        block + " table of the mapping table is not read.");
    }
    std::string printed;
    std::vector<std::string> listed;
    for (const std::string& text : texts) {
      printed += "Warning: " + text + "\n";
      listed.push_back("-" + text + "\n\n");
    }
    EXPECT_EQ(out, printed);
    EXPECT_EQ(m->ground_warnings, listed);
  }
}

// RAIN_INTENSITY or RAIN_DURATION with a rain file and no PRECIP_UNIF: the
// run takes the file's rain, and the warning says the cards are not used.
TEST(OptionChecks, UniformRainCardsBesideARainFileAreWarned) {
  for (const int given : {1, 0}) {
    SCOPED_TRACE(given);
    auto m = std::make_unique<model>();
    m->precip_from_file = 1;
    m->precip_params.precip_file = "storm.gag";
    // The rain file is the same in both passes and only this flag changes, so the file alone must
    // not bring the warning.
    m->precip_params.uniform_rain_given_on = given;
    global_error = error_record{};
    const std::string out = stdout_of([&] { check_project_options(*m); });
    EXPECT_EQ(global_error.code, 0);
    const std::string text = "the project gives RAIN_INTENSITY or RAIN_DURATION without PRECIP_UNIF: the run takes "
                             "its rain from PRECIP_FILE storm.gag, and those cards are not used.";
    EXPECT_EQ(out, given ? "Warning: " + text + "\n" : "");
    // Only the number of summary entries is compared here; the wording is held by the console text
    // above.
    EXPECT_EQ(m->ground_warnings.size(), given ? 1u : 0u);
  }
}

// EVENT_MIN_Q is read with LONG_TERM only: a ZEL run or an event run that
// gives it is told the card is not used (and what ends its events instead).
TEST(OptionChecks, EventCutoffWithoutLongTermIsWarned) {
  // setup is a plain function pointer, so zel_base and long_term_base can be named directly and a
  // lambda fits only if it captures nothing.
  struct row {
    const char* what;
    void (*setup)(model&);
    const char* text;  // "" when nothing is said
  };
  const row rows[] = {
      {"ZEL", zel_base,
       "the project gives EVENT_MIN_Q 0.3 without LONG_TERM: a ZEL run without LONG_TERM ends its events when the "
       "outlet flow falls below 0.05 m3/s, and the card is not used."},
      {"event run", [](model&) {},
       "the project gives EVENT_MIN_Q 0.3 without LONG_TERM: a single-event run ends at TOT_TIME, and the card is not "
       "used."},
      {"long-term run", long_term_base, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto m = std::make_unique<model>();
    r.setup(*m);
    // The value is quoted in the warning as 0.3, so a change here has to be made in the texts of
    // the rows too.
    m->run_params.event_min_q = 0.3;
    m->run_params.event_min_q_on = 1;
    global_error = error_record{};
    const std::string out = stdout_of([&] { check_project_options(*m); });
    EXPECT_EQ(global_error.code, 0);
    // Both sides are truth values: the card's name must be absent from the output exactly when the
    // row has no text. The whole output is not compared, because a ZEL run also prints lines about
    // its host.
    EXPECT_EQ(out.find("EVENT_MIN_Q") == std::string::npos, *r.text == '\0') << out;
    if (*r.text != '\0') {
      EXPECT_NE(out.find(std::string("Warning: ") + r.text + "\n"), std::string::npos) << out;
    }
  }
}

// A transport card in a project that carries no constituent is warned,
// naming every such card; with a constituent nothing is said.
TEST(OptionChecks, TransportCardsWithoutAConstituentAreWarned) {
  for (const int constituents : {0, 1}) {
    SCOPED_TRACE(constituents);
    auto m = std::make_unique<model>();
    m->num_contam = constituents;
    // Two cards are given but one warning is due, with the names joined by a comma, which is why
    // the summary list must hold a single entry.
    m->run_params.ov_con_trans_on = 1;
    m->run_params.chan_con_trans_on = 1;
    global_error = error_record{};
    // The constituent count decides this warning, and it comes from
    // check_lake_constituent_options, not from the check_project_options call used by the other
    // tests.
    const std::string out = stdout_of([&] { check_lake_constituent_options(*m); });
    EXPECT_EQ(global_error.code, 0);
    const std::string text = "the project gives OV_CON_TRANS, CHAN_CON_TRANS, but it carries no constituent (no "
                             "CONTAMINANT_TRANSPORT table gives one, and there is no NUTRIENTS card): nothing is "
                             "transported.";
    EXPECT_EQ(out, constituents ? "" : "Warning: " + text + "\n");
    EXPECT_EQ(m->ground_warnings.size(), constituents ? 0u : 1u);
  }
}

}  // namespace

namespace {

// Cards that the rest of the project leaves without effect are warned,
// each naming the card and why, on the console and in the summary's list;
// the same cards where they take effect say nothing.
TEST(OptionChecks, CardsLeftWithoutEffectAreWarned) {
  // A row with an empty list of texts is the counterpart that must stay silent: the same card in a
  // project where it takes effect.
  struct idle_case {
    const char* what;
    std::function<void(model&)> setup;
    std::vector<std::string> texts;  // the warnings, in order
  };
  const std::vector<idle_case> cases = {
      {"OUT_CELLDEPDIS_LOCATION without its list",
       [](model& m) { m.out_celldepdis_location = "cells.out"; },
       {"the project gives OUT_CELLDEPDIS_LOCATION cells.out but no IN_CELLDEPDIS_LOCATION card: no locations are "
        "listed, so the depth and discharge file is not written."}},
      {"OUT_HYD_LOCATION without its list",
       [](model& m) {
         // Channels are switched on so that the missing location list is the only reason left for
         // a warning; without them the project would also lack what the hydrograph locations refer
         // to.
         m.chan_explicit_on = 1;
         m.out_hyd_location = "hyd.out";
       },
       {"the project gives OUT_HYD_LOCATION hyd.out but no IN_HYD_LOCATION card: no locations are listed, so the "
        "hydrograph file is not written."}},
      {"cell depths listed", [](model& m) {
         m.in_celldepdis_location_on = 1;
         m.out_celldepdis_location = "cells.out";
       }, {}},
      {"IN_HYD_LOCATION without channels",
       [](model& m) {
         // The list is given this time but chan_explicit_on stays off, so the warning is about the
         // missing network. The row after it adds that one flag and expects silence.
         m.in_hyd_location_on = 1;
         m.out_hyd_location = "hyd.out";
       },
       {"the project gives IN_HYD_LOCATION, but it has no channel network (CHAN_EXPLIC): its locations are channel "
        "links and nodes, so OUT_HYD_LOCATION hyd.out holds only its time column."}},
      {"IN_HYD_LOCATION with channels",
       [](model& m) {
         m.chan_explicit_on = 1;
         m.in_hyd_location_on = 1;
         m.out_hyd_location = "hyd.out";
       },
       {}},
      {"GW_FLUXBOUNDTABLE under USE_WELLS",
       [](model& m) {
         // The base supplies porosity and conductivity; without them the groundwater warnings
         // would join the output and break the exact comparison below.
         gw_base(m);
         m.run_params.use_wells_on = 1;
         m.gw_fluxboundtable_on = 1;
         m.run_params.gw_fluxboundtable = "flux.txt";
       },
       {"the project gives GW_FLUXBOUNDTABLE flux.txt with USE_WELLS: the groundwater model then takes its pumping "
        "from the WELL_TABLE of the mapping table and does not read the static flux table, so its fluxes are not "
        "applied (give the table without USE_WELLS)."}},
      {"GW_FLUXBOUNDTABLE without USE_WELLS",
       [](model& m) {
         gw_base(m);
         m.gw_fluxboundtable_on = 1;
         m.run_params.gw_fluxboundtable = "flux.txt";
       },
       {}},
  };
  for (const idle_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = std::make_unique<model>();
    c.setup(*m);
    global_error = error_record{};
    const std::string out = stdout_of([&] { check_project_options(*m); });
    EXPECT_EQ(global_error.code, 0);
    std::string printed;
    std::vector<std::string> listed;
    for (const std::string& text : c.texts) {
      printed += "Warning: " + text + "\n";
      listed.push_back("-" + text + "\n\n");
    }
    EXPECT_EQ(out, printed);
    // The list must match in content and order, so one warning too many in ground_warnings fails
    // even if the console text is right.
    EXPECT_EQ(m->ground_warnings, listed);
  }
}

}  // namespace
