// The card table against the card words of the project file, and the record
// fields the cards name.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "input/cards.h"

namespace {

// Every card word of the project file, as the card groups list them (run
// control, overland, channels, precipitation, sediment and nutrients,
// output), written out once here independently of the card table.
const char* const all_card_words[] = {
    "UNITS", "GRIDSIZE", "ROWS", "COLS", "TOT_TIME", "TIMESTEP", "OUTSLOPE", "OUTROW", "OUTCOL",
    "MAPPING_TABLE", "LATITUDE", "LONGITUDE", "GMT", "LONG_TERM", "EVENT_MIN_Q", "QOUT_CFS", "QUIET",
    "START_DATE", "START_TIME", "SOIL_TYPE_MAP", "ADJUST_ELEV", "STRICT_JULIAN_DATE", "OPTIMIZE",
    "WATERSHED_MASK", "ELEVATION", "SUPPRESS_PRINTING", "VYN", "METRIC", "SIMULATION_INPUT", "PAUSE",
    "FLUSH_BUFFER", "TIME_SERIES_FILE", "ELEV_SERIES_FILE", "REPLACE_PARAMS", "REPLACE_VALS", "REPLACE_LINE",
    "REPLACE_FOLDER", "OUTPUT_FOLDER", "INIT_ELEV_HEAD", "END_TIME", "SUPER_QUIET", "NUM_THREADS",
    "CALIB_COMP_DATA", "CALIB_OBS_DATA", "CALIB_OBJ_FUNC", "ST_MAPPING_TABLE", "PROJECT_FOLDER",
    "PROJECT_PATH", "MANNING_N", "RETEN_DEPTH", "INCLUDE_CHANNEL_DEPTH", "SOIL_MOIST_DEPTH",
    "TOP_LAYER_DEPTH", "MIXING_LAYER_DEPTH", "OVERLAND_BACKWATER", "INF_LAYERED_SOIL",
    "SOIL_LAYER_INPUT_FILE", "INF_RICHARDS", "RICHARDS_WEIGHT", "RICHARDS_DTHETA_MAX", "RICHARDS_K_OPTION",
    "RICHARDS_C_OPTION", "RICHARDS_UPPER_OPTION", "RICHARDS_ITER_MAX", "WATER_TABLE", "AQUIFER_BOTTOM",
    "AQUIFER_DELTA_Z", "OVERTYPE", "INITIAL_DEPTH", "STORAGE_CAPACITY", "INTERCEPTION_COEFF", "INTERCEPTION",
    "ROUGHNESS", "CONDUCTIVITY", "CAPILLARY", "POROSITY", "MOISTURE", "PORE_INDEX", "RESIDUAL_SAT",
    "RETENTION", "GREEN_AMPT", "INF_REDIST", "NO_CONT_INF_REDIST", "AREA_REDUCTION", "UNIF_AREA_REDUCTION",
    "GW_SIMULATION", "GW_ASSIGN_THETA", "GW_LSOR_DIR", "GW_TIMESTEP", "GW_LSOR_CON", "SINGLE_UNSAT_SAT",
    "GW_LEAKAGE_RATE", "GW_RELAX_COEFF", "GW_FLUXBOUNDTABLE", "GW_FLUX_BOUNDTABLE", "GW_BOUNDFILE",
    "GW_OUTPUT", "GW_POROSITY_MAP", "GW_UNIF_POROSITY", "GW_HYCOND_MAP", "GW_UNIF_HYCOND", "GW_WELL_LEVEL",
    "OUT_WELL_LOCATION", "DIKE_MAP", "EMBANKMENT", "LOWSPOT_FILE", "MAX_COURANT_NUMBER",
    "WRITE_CHAN_HOTSTART", "HOTSTART_IS_DEPTH", "READ_CHAN_HOTSTART", "WRITE_OV_HOTSTART", "OV_INIT_DEPTH",
    "READ_OV_HOTSTART", "READ_SM_HOTSTART", "WRITE_SM_HOTSTART", "OVERLAND_LAKE_MAP", "OVERLAND_LAKE_FILE",
    "SACRAMENTO", "SACRAMENTO_PARS", "TOPO_INDEX", "CONCEPTUAL_GW", "TOPO_INDEX_CGS", "OV_BOUNDARY",
    "USE_WELLS", "OV_PUMP", "OVR_FLOW_BLOCK", "CHAN_PREISS", "CHAN_EXPLIC", "DIFFUSIVE_WAVE", "CHAN_DRAIN",
    "OVERBANK_FLOW", "OVERBANK_MAX_DV", "HEAD_BOUND", "BOUND_DEPTH", "BOUND_TS", "K_RIVER", "M_RIVER",
    "EXPLIC_BACKWATER", "EXPLIC_HOTSTART", "STREAM_LOSS", "LAKE", "LAKE_ELEV", "LAKE_OUTPUT", "M_LAKE",
    "LINKS", "NODES", "CHANNEL_INPUT", "ALPHA", "BETA", "THETA", "CHANNEL_GRIDSIZE", "CHANNEL_DELTAT",
    "DRAIN_TIME", "Q_MIN", "N_LINKS", "MAX_NODES", "LAKES_MASK", "LAKES_ELEVATION", "MATERIALS", "FLINE",
    "SECTION_TABLE", "CHAN_BACKWATER", "NON_ORTHO_CHANNELS", "STREAM_CELL", "CHAN_MESH", "FIRST_ORDER_CHAN_Q",
    "STORM_SEWER", "GRID_PIPE", "SUPERLINK_C_OPT", "HIGH_HEAD_RELEASE", "SUPERLINK_DRAINMOD", "PIPE_FLOW",
    "PIPE_HEAD", "PIPE_TILE", "SUPERLINK_JUNC_LOCATION", "SUPERLINK_NODE_LOCATION", "SUPERLINK_JUNC_FLOW",
    "SUPERLINK_NODE_FLOW", "LAKE_PUMP", "STREAM_INFO", "ST_TIME_STEP", "PRECIP_UNIF", "RAIN_INTENSITY",
    "RAIN_DURATION", "ALBEDO", "VHEIGHT", "TCOEFF", "CANOPY", "WILTING_POINT", "ET_CALC_PENMAN",
    "ET_CALC_DEARDORFF", "HMET_SURFAWAYS", "HMET_SAMSON", "HMET_TUL", "HMET_ASCII", "HMET_ASCII_PET",
    "HMET_OROG_GAGES", "SEASONAL_RS", "SEASONAL_RS_SPRING", "SEASONAL_RS_FALL", "SEASONAL_RS_SUMMER_START",
    "SEASONAL_RS_SUMMER_END", "RADAR_INTENSITY", "PRECIP_FILE", "RAIN_INV_DISTANCE", "RAIN_THIESSEN",
    "RADAR_MM", "SNOW_ROUGHNESS", "SNOW_DARCY", "SNOW_REYNOLDS", "SNOW_NO_INFILTRATE", "INIT_SWE_DEPTH",
    "SNOW_SWE_FILE", "NWSRFS_SNOW", "EB_SNOW", "NWSRFS_RETENTION", "KORNS_WAVES", "SNAP_RETENTION",
    "ROUTE_LAT_SNOW", "NWSRFS_ELEV_SNOW", "OROGVAR_HMET", "NWSRFS_MF_MAX", "NWSRFS_MF_MIN", "NWSRFS_FR_USE",
    "NWSRFS_SCF", "HMET_ELEV_GAGE", "HMET_LAPSE_RATE", "NWSRFS_TIPM", "NWSRFS_NMF", "NWSRFS_FUA",
    "NWSRFS_PLWHC", "SNOW_TEMP_BASE", "SNOW_TEMP", "SOIL_EROSION", "ADJUST_CHANNEL_BED", "SOIL_ERODABILITY",
    "CROP_MANAGEMENT", "CONSERVATION_PRACTICE", "SAND_MAP", "SILT_MAP", "IN_SED_LOC", "VOL_SED_SUSP",
    "MAX_SED_FLUX", "NET_SED_VOLUME", "OUTLET_SED_FLUX", "OUTLET_SED_TSS", "OUT_TSS_LOC", "OUT_SED_LOC",
    "SAND_SIZE", "SILT_SIZE", "CLAY_SIZE", "WATER_TEMP", "SED_POROSITY", "OPTIMIZE_SED", "CONTAM_MAP",
    "OUT_DEP_LOCATION", "OUT_CON_LOCATION", "OUT_MASS_LOCATION", "CHAN_CON_TRANS", "CHAN_POINT_INPUT",
    "CHAN_DECAY_COEF", "CHAN_DISP_COEF", "INIT_CHAN_CONC", "OV_CON_TRANS", "ALL_CONTAM_OUTPUT",
    "OV_POINT_SOURCE", "OV_CON_MAP", "OV_DECAY_COEF", "OV_DISP_COEF", "OV_UPTAKE_RATE",
    "KINETICS_TIMESTEP_FACTOR", "SOIL_KINETICS_TIMESTEP_FACTOR", "OV_MASS_LOAD", "SOIL_CON_TRANS",
    "SOIL_CONTAM", "SOIL_STATIC_CONC", "SEDIMENT_CONTAM", "NUTRIENTS", "AQ_ENV", "SOURCEFILE", "NTR_SUM",
    "TOTAL_OV_N", "TOTAL_OV_P", "TOTAL_CHAN_N", "TOTAL_CHAN_KN", "TOTAL_CHAN_P", "CHAN_PH", "SOILS_NSM_P",
    "SOILS_NSM_C", "SOILS_NSM_N", "HYD_FREQ", "MAP_FREQ", "MAP_TYPE", "IN_THETA_LOCATION",
    "OUT_THETA_LOCATION", "DIS_PROFILE", "DIS_PROFILE_OUT", "WAT_SURF_PROFILE", "WAT_SURF_PROFILE_OUT",
    "DISCHARGE", "DEPTH", "INF_DEPTH", "SURF_MOIST", "RATE_OF_INFIL", "DIS_RAIN", "GW_RECHARGE_CUM",
    "GW_RECHARGE_INC", "CHAN_DEPTH", "CHAN_SED_FLUX", "CHAN_DISCHARGE", "CHAN_STAGE", "CHAN_VELOCITY",
    "IN_HYD_LOCATION", "OUT_HYD_LOCATION", "IN_GWFLUX_LOCATION", "OUT_GWFLUX_LOCATION",
    "IN_CELLDEPDIS_LOCATION", "OUT_CELLDEPDIS_LOCATION", "SUMMARY", "OUTLET_HYDRO", "SIG_OUTLET_HYDRO",
    "VYN_HYDRO", "CELL_HYDRO", "OVERLAND_DEPTHS", "OVERLAND_DEPTH_LOCATION", "OVERLAND_WSE",
    "OVERLAND_WSE_LOCATION", "ZEL", "OMBA", "ZEL_EVENT_NUM", "OMBA_FIRST", "MOIST_TO_OMBA", "KSAT_TO_OMBA",
    "ROUGH_TO_OMBA", "POROS_TO_OMBA", "EROSIVITY_TO_OMBA", "CROP_FACT_TO_OMBA", "NET_EROSION_TO_OMBA",
    "MOIST_FROM_OMBA", "KSAT_FROM_OMBA", "ROUGH_FROM_OMBA", "EROSIVITY_FROM_OMBA", "CROP_FACT_FROM_OMBA",
    "ET_DEMAND_FROM_OMBA", "XWINDOWS", "XRAIN", "XGWRECHARGE", "XDEPTH", "XINFDEP", "X_FREQ", "XCHAN",
    "XWIN_WIDTH", "XWIN_HEIGHT", "XBIG", "XSURF", "FLOOD_GRID", "FLOOD_STREAM", "QERN_FILE", "QERN_BASE_GRID",
    "QERN_BASE_STREAM", "QERN_COMPRESSION", "QERN_DATASETGROUP", "Q3_INPUT", "FYSSI", "DAILY_OUTPUT",
    "Q3_FLUXES", "Q3_NODES_TO_SEGS", "Q3_SEGMENT_MAP", "Q3_SEGMENT_FLUXES", "ANALYZERS", "XYBDYOUTPUT_PTS",
    "XYBDYOUTPUT_MASK", "XYBDYOUTPUT_OVDEP", "XYBDYOUTPUT_GWHEAD", "XYBDYOUTPUT_STFLOW", "XYBDYINPUT_OVDEP",
    "XYBDYINPUT_GWHEAD", "XYBDYINPUT_STFLOW", "XYBDYINPUT_STTIMESERIES", "XYBDYINPUT_GWHEADINTERP",
    "XYBDYINPUT_OVDEPTHINTERP", "OV_INIT_NO2", "OV_INIT_NO3", "OV_INIT_NH4", "OV_INIT_ON", "OV_INIT_OP",
    "OV_INIT_DP", "OV_INIT_ALG", "OV_INIT_CBOD", "OV_INIT_DO", "OV_DOC_INIT", "OV_DOC_FOC", "OV_DISPERSION",
    "ST_INIT_NO2", "ST_INIT_NO3", "ST_INIT_NH4", "ST_INIT_ON", "ST_INIT_OP", "ST_INIT_DP", "ST_INIT_ALG",
    "ST_INIT_CBOD", "ST_INIT_DO", "OUT_OV_NO2", "OUT_OV_NO3", "OUT_OV_NH4", "OUT_OV_ON", "OUT_OV_OP",
    "OUT_OV_DP", "OUT_OV_ALG", "OUT_OV_CBOD", "OUT_OV_DO", "OUT_ST_NO2", "OUT_ST_NO3", "OUT_ST_NH4",
    "OUT_ST_ON", "OUT_ST_OP", "OUT_ST_DP", "OUT_ST_ALG", "OUT_ST_CBOD", "OUT_ST_DO", "OUT_HYD_NO2",
    "OUT_HYD_NO3", "OUT_HYD_NH4", "OUT_HYD_ON", "OUT_HYD_OP", "OUT_HYD_DP", "OUT_HYD_ALG", "OUT_HYD_CBOD",
    "OUT_HYD_DO", "NO2_KM", "NO3_KM", "NH4_KM", "ON_KM", "OP_KM", "DP_KM", "NO2_KOC", "NO3_KOC", "NH4_KOC",
    "ON_KOC", "OP_KOC", "DP_KOC",
};

}  // namespace

// Goes from the word list to the table only: a word the table knows but the list lacks, such as
// YES_NON_ORTHO in the next test, does not fail here.
TEST(CardsTable, KnowsEveryCardWordOnce) {
  std::set<std::string> seen;
  for (const char* word : all_card_words) {
    // insert returns false in second when the word is already in the set, so a repeated word is
    // reported by name; the size check after the loop could only show a wrong total.
    EXPECT_TRUE(seen.insert(word).second) << "listed twice: " << word;
    const card_row* row = find_card(word);
    // A missing word ends the whole test, because the next line reads through row. One run
    // therefore names at most one missing word.
    ASSERT_NE(row, nullptr) << "card word missing from the table: " << word;
    // A row that is not null is not enough: the lookup could have landed on the row of another
    // card.
    EXPECT_EQ(row->word, word);
  }
  // The set holds distinct words, so this is the length of the list without repeats. Adding or
  // removing a card word changes this number, and the counts in the next test with it.
  EXPECT_EQ(seen.size(), 441u);
  // Lookup ignores letter case.
  ASSERT_NE(find_card("gridsize"), nullptr);
  // Compares row addresses, so both spellings must reach the very same row. GRIDSIZE itself was
  // found in the loop above, so the two cannot agree by both being null.
  EXPECT_EQ(find_card("Gridsize"), find_card("GRIDSIZE"));
  // The whole word has to match; beginning with a known word does not make GRIDSIZE30 a card.
  EXPECT_EQ(find_card("GRIDSIZE30"), nullptr);
}

// Groups the listed words by the code of their row and checks the groups. The figures depend on
// each other: 0 to 432 is 433 codes, less 57 and 354 leaves 431; eight codes with two words and
// one with three add 10 further words, which makes 441. A change to one figure has to carry
// through to the others.
TEST(CardsTable, CodesFollowTheCodeRules) {
  std::map<int, std::set<std::string>> words_of_code;
  // Words with the same code collect in one set: CHAN_EXPLIC and DIFFUSIVE_WAVE both end up under
  // 20.
  for (const char* word : all_card_words) words_of_code[find_card(word)->code].insert(word);
  // 441 words on 431 codes from 0 to 432, 57 and 354 unused.
  EXPECT_EQ(words_of_code.size(), 431u);
  // A std::map keeps its keys sorted, so begin is the lowest code and rbegin the highest. With 431
  // codes in use and the two absent ones below, the range has no other gap.
  EXPECT_EQ(words_of_code.begin()->first, 0);
  EXPECT_EQ(words_of_code.rbegin()->first, 432);
  // count looks without inserting. Reading words_of_code[57] instead would create an empty group,
  // which the loop below would then visit.
  EXPECT_EQ(words_of_code.count(57), 0u);
  EXPECT_EQ(words_of_code.count(354), 0u);
  // The codes that several listed words may carry, each with its complete set of words. A new
  // synonym has to be entered here as well as in the word list.
  const std::map<int, std::set<std::string>> shared = {
      {20, {"CHAN_EXPLIC", "DIFFUSIVE_WAVE"}},       {193, {"GW_FLUXBOUNDTABLE", "GW_FLUX_BOUNDTABLE"}},
      {241, {"SOIL_CON_TRANS", "SOIL_CONTAM"}},      {257, {"DIKE_MAP", "EMBANKMENT"}},
      {266, {"OV_INIT_DEPTH", "READ_OV_HOTSTART"}},  {271, {"SACRAMENTO", "SACRAMENTO_PARS"}},
      {359, {"REPLACE_FOLDER", "OUTPUT_FOLDER"}},    {376, {"PROJECT_FOLDER", "PROJECT_PATH"}},
      {180, {"VYN", "METRIC", "SIMULATION_INPUT"}},
  };
  for (const auto& [code, words] : words_of_code) {
    auto it = shared.find(code);
    if (it != shared.end()) {
      // The sets must match in full, so a word missing from the group fails as surely as an extra
      // one. The order of the words in the braces above does not matter.
      EXPECT_EQ(words, it->second) << "code " << code;
    } else {
      // A code outside the shared map must belong to a single word, which exposes a new card that
      // was given a code already taken.
      EXPECT_EQ(words.size(), 1u) << "code " << code << " has " << *words.begin() << " and more";
    }
  }
  // The word the file table asks for is the same card as NON_ORTHO_CHANNELS.
  ASSERT_NE(find_card("YES_NON_ORTHO"), nullptr);
  // Only the codes are compared, so the two words may sit on separate rows. YES_NON_ORTHO is not
  // in the word list and so is not counted among the 441 words.
  EXPECT_EQ(find_card("YES_NON_ORTHO")->code, find_card("NON_ORTHO_CHANNELS")->code);
}

// Rows refer to record fields by name in text, which the compiler cannot check, so a misspelt name
// or a field of the wrong type shows up here. The test walks the table itself, which also covers
// rows whose word is not in the list above.
TEST(CardsTable, EveryRowNamesExistingFieldsOfItsKind) {
  // Splits names at single spaces and accepts a field whose type is one of types. A column without
  // names never enters the loop and passes. For "a bc" the first pass takes "a" and moves pos to
  // 2; the second finds no space, ends at 4 and takes "bc"; pos becomes 5, past the size of 4, and
  // the loop stops.
  auto check = [](const card_row& row, std::string_view names, std::initializer_list<field_type> types) {
    std::size_t pos = 0;
    while (pos < names.size()) {
      std::size_t end = names.find(' ', pos);
      if (end == std::string_view::npos) end = names.size();
      std::string name(names.substr(pos, end - pos));
      const card_field* field = find_card_field(name);
      // A failed assertion returns from the lambda only: the remaining names of this column are
      // skipped, while the other columns and rows are still checked.
      ASSERT_NE(field, nullptr) << row.word << ": no field " << name;
      bool ok = false;
      for (field_type t : types) ok = ok || field->type == t;
      EXPECT_TRUE(ok) << row.word << ": field " << name << " has the wrong type";
      // Steps over the space. Two spaces in a row would give a name of no length to look up.
      pos = end + 1;
    }
  };
  for (const card_row& row : card_table()) {
    // These three columns must name integer fields whatever the kind of the row; only the type of
    // target depends on the kind.
    check(row, row.flag, {field_type::integer});
    check(row, row.flag2, {field_type::integer});
    check(row, row.cleared, {field_type::integer});
    switch (row.kind) {
      case card_kind::path: check(row, row.target, {field_type::text}); break;
      case card_kind::real: check(row, row.target, {field_type::real}); break;
      case card_kind::integer:
      case card_kind::selector:
      case card_kind::keyword: check(row, row.target, {field_type::integer}); break;
      // The kinds not named above, action and nutrient among them, may target any of the three
      // types.
      default: check(row, row.target, {field_type::integer, field_type::real, field_type::text}); break;
    }
    // Rows of these three kinds must have a handler; for the other kinds the test makes no demand.
    if (row.kind == card_kind::keyword || row.kind == card_kind::action || row.kind == card_kind::nutrient) {
      EXPECT_NE(row.handler, nullptr) << row.word;
    }
  }
  std::set<std::string_view> names;
  // A card finds its field by name alone, so two fields with one name would make the lookup
  // ambiguous. The set stores views, not copies, and needs the names to stay alive until the loop
  // ends.
  for (const card_field& field : card_fields()) EXPECT_TRUE(names.insert(field.name).second) << field.name;
}

// Pins the values the records hold before any card is applied. The locals are declared without
// braces, so a number without an initializer in its record would be indeterminate here, not zero.
TEST(CardsRecords, ConstructionValues) {
  run_params_record rp;
  settings_record settings;
  precip_record precip;
  EXPECT_EQ(rp.calib_comp_data, 1);
  EXPECT_EQ(rp.calib_obj_func, 1);
  // These two are text and start as the character 0, so a test for emptiness would not show that
  // they are still at their starting value.
  EXPECT_EQ(rp.write_sm_hotstart, "0");
  EXPECT_EQ(rp.read_sm_hotstart, "0");
  // Starts at -1 where manning_n_on below starts at 0, so a plain test for nonzero would be true
  // for a record nobody has touched.
  EXPECT_EQ(rp.xy_output.xybdyoutput_mask_on, -1);
  EXPECT_DOUBLE_EQ(settings.latitude, 32.0);
  EXPECT_DOUBLE_EQ(settings.longitude, -90.0);
  EXPECT_EQ(precip.rain_interpolation, 1);
  EXPECT_EQ(rp.nsm, nullptr);
  EXPECT_TRUE(rp.nsm_k_values.empty());
  EXPECT_EQ(rp.manning_n_on, 0);
  EXPECT_TRUE(rp.elevation.empty());
}
