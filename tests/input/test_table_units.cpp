// The units of the mapping-table columns in docs/cards.md, each checked
// against the reader that takes it: a small table gives a value, the
// program's reader and start-up conversion hold it, and the held value must
// be the given value converted by hand from the unit the reference states.
// Also: every column with a unit has such a row, the document shows the
// unit, the reference finds nothing wrong with itself, and the bundled
// examples' title lines name the columns as the reference does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text_reader.h"
#include "input/boundaries.h"
#include "input/card_reference.h"
#include "input/grid_readers.h"
#include "input/input_steps.h"
#include "input/mapping_table.h"
#include "input/quality_inputs.h"
#include "input/soil_params.h"
#include "input/surface_maps.h"
#include "input/table_blocks.h"
#include "input/table_reference.h"
#include "overland/ade_views.h"
#include "overland/boundary_cells.h"
#include "overland/gw_solver.h"
#include "quality/nsm.h"
#include "quality/nsm_assign.h"
#include "quality/nsm_setup.h"
#include "quality/overland_erosion.h"
#include "tests/input/grid_fixture.h"
#include "tests/support/temp_dir.h"
#include "weather/rain_cells.h"

namespace {

// ---------------------------------------------------------------------------
// Units

// Factor from a unit the reference states to the unit the program holds the
// value in; none when the two are not the same quantity.
std::optional<double> tu_factor(const std::string& stated, const std::string& held) {
  // Units are compared as text, so a unit with no conversion here, such as "s/m^(1/3)" or
  // "fraction (0-1)", passes only when the reference and the row spell it exactly alike.
  if (stated == held) return 1.0;
  struct pair {
    const char* from;
    const char* to;
    double factor;
  };
  // Each pair works in one direction only: "cm/h" to "m/s" and back are two entries, while "m" to
  // "mm" has none. Multiplying by the factor gives the held value, so 3.6 cm/h / 360000 is 1e-5
  // m/s. mg/L to g/m3 and mg/kg to g/t are the same number under another name, hence 1.0.
  static const pair pairs[] = {
      {"cm/h", "m/s", 1.0 / 360000.0}, {"mm/h", "m/s", 1.0 / 3.6e6}, {"mm/h", "cm/h", 0.1},
      {"m/s", "cm/h", 360000.0},       {"cm", "m", 0.01},             {"mm", "m", 0.001},
      {"mm", "cm", 0.1},               {"m", "cm", 100.0},            {"1/d", "1/s", 1.0 / 86400.0},
      {"1/h", "1/s", 1.0 / 3600.0},    {"1/s", "1/d", 86400.0},       {"m/d", "m/s", 1.0 / 86400.0},
      {"kg", "g", 1000.0},             {"mg/L", "g/m3", 1.0},         {"mg/kg", "g/t", 1.0},
  };
  for (const pair& p : pairs)
    if (stated == p.from && held == p.to) return p.factor;
  // An unlisted pair is a failure for the caller, not a factor of one, so a new combination of
  // stated and held unit needs its own entry above.
  return std::nullopt;
}

// Whether `held` is `given` in `stated` converted to `held_unit`; the reason
// in `why` when not.
bool tu_matches(double given, const std::string& stated, const std::string& held_unit, double held, std::string& why) {
  // Two kinds of mismatch leave a reason in `why`: units with no conversion between them, and
  // units that convert but give another number. On success `why` is left untouched.
  const std::optional<double> f = tu_factor(stated, held_unit);
  if (!f) {
    why = "the program holds it in " + held_unit + ", which " + stated + " does not convert to";
    return false;
  }
  // The tolerance is relative because held values span many magnitudes: 3.6 cm/h is expected as
  // 1e-5 m/s and may be off by about 1e-14. An absolute limit that suits a head in cm would let
  // almost any conductivity in m/s pass.
  const double expected = given * *f;
  if (std::fabs(held - expected) <= 1e-9 * std::fabs(expected) + 1e-300) return true;
  // The stream prints six significant digits, so a mismatch smaller than that shows two
  // equal-looking numbers in the message.
  std::ostringstream s;
  s << "given " << given << " " << stated << " is " << expected << " " << held_unit << ", the program holds "
    << held;
  why = s.str();
  return false;
}

// Builds "BLOCK/NAME", or "BLOCK/NAME/WHEN" when one column has several readings, as in
// "OVERLAND_BOUNDARY/VALUE/TYPE 2". The families write many of these keys out as literals, so a
// change of this form must be made there too.
std::string tu_key(std::string_view block, std::string_view name, std::string_view when = "") {
  return std::string(block) + "/" + std::string(name) + (when.empty() ? "" : "/" + std::string(when));
}

// Compares the whole key, condition included, so a column with a condition is not found by block
// and name alone.
const table_column_note* tu_note(const std::string& key) {
  for (const table_column_note& c : table_column_notes())
    if (tu_key(c.block, c.name, c.when) == key) return &c;
  // Null stands for a key the reference does not list; the tests assert on it before they read the
  // unit.
  return nullptr;
}

// One row of the table: a value given in a table of the mapping table and
// the unit the program holds it in once its reader and start-up ran. The
// family reads its rows' tables together.
struct tu_row {
  // Must be one of the names in run_family's map; an unknown name is reported there and leaves the
  // row without a held value.
  const char* family;
  const char* block;
  const char* name;
  // The condition under which the column is read this way, spelled as in the reference, or empty
  // when the column has one reading.
  const char* when;
  // Kept as text because it goes into the table file exactly as written; the tests parse the same
  // text with std::stod to get the expected value.
  const char* given;
  // The unit of the value the family stores under this row's key, which is not in every case the
  // raw member: a family may first turn a mass back into a concentration or a complement back into
  // the given share.
  const char* held_unit;
};

// A column that gains a unit in the reference needs a row here and an entry in its family's held
// values; without the row EveryColumnWithAUnitHasARowAndTheDocumentShowsIt fails, without the
// entry EveryUnitIsTheOneTheReaderConverts does.
const std::vector<tu_row>& tu_rows() {
  // Within each block the given values differ from one another, so a reader that takes a
  // neighbouring column holds a wrong number even where the units agree. Keep that when adding
  // rows.
  static const std::vector<tu_row> rows = {
      {"surface", "ROUGHNESS", "MANNING_N", "", "0.045", "s/m^(1/3)"},
      {"surface", "ROUGH_EXP", "EXPONENT", "", "2.5", "1/m"},
      {"surface", "OVR_FLOW_BLOCK", "AREA", "", "0.1", "fraction (0-1)"},
      {"surface", "OVR_FLOW_BLOCK", "NORTH", "", "0.2", "fraction (0-1)"},
      {"surface", "OVR_FLOW_BLOCK", "EAST", "", "0.3", "fraction (0-1)"},
      {"surface", "OVR_FLOW_BLOCK", "SOUTH", "", "0.4", "fraction (0-1)"},
      {"surface", "OVR_FLOW_BLOCK", "WEST", "", "0.5", "fraction (0-1)"},
      {"surface", "INTERCEPTION", "STORAGE_CAPACITY", "", "2.5", "mm"},
      {"surface", "INTERCEPTION", "INTERCEPTION_COEFF", "", "0.3", "fraction (0-1)"},
      {"surface", "RETENTION", "RETEN_DEPTH", "", "5", "m"},

      {"soil", "GREEN_AMPT_INFILTRATION", "KSAT", "", "3.6", "m/s"},
      {"soil", "GREEN_AMPT_INFILTRATION", "PSI", "", "11.01", "m"},
      {"soil", "GREEN_AMPT_INFILTRATION", "POROSITY", "", "0.453", "m3/m3"},
      {"soil", "GREEN_AMPT_INFILTRATION", "PORE_INDEX", "", "0.322", "dimensionless"},
      {"soil", "GREEN_AMPT_INFILTRATION", "RESID_SAT", "", "0.041", "m3/m3"},
      {"soil", "GREEN_AMPT_INFILTRATION", "FIELD_CAP", "", "0.19", "m3/m3"},
      {"soil", "GREEN_AMPT_INFILTRATION", "WILTING", "", "0.09", "m3/m3"},
      {"soil", "GREEN_AMPT_INITIAL_SOIL_MOISTURE", "THETA", "", "0.25", "m3/m3"},
      {"soil", "EVAPOTRANSPIRATION", "ALBEDO", "", "0.23", "fraction (0-1)"},
      {"soil", "EVAPOTRANSPIRATION", "VEG_HEIGHT", "", "0.4", "m"},
      {"soil", "EVAPOTRANSPIRATION", "TRANS_COEFF", "", "0.8", "fraction (0-1)"},
      {"soil", "EVAPOTRANSPIRATION", "CANOPY_RESIST", "", "50", "s/m"},
      {"soil", "AREA_REDUCTION", "REDUCTION", "", "0.3", "fraction (0-1)"},

      {"boundary", "OVERLAND_BOUNDARY", "VALUE", "TYPE 1", "0.002", "dimensionless"},
      {"boundary", "OVERLAND_BOUNDARY", "VALUE", "TYPE 2", "17.25", "m"},
      {"wetland", "WETLAND_PROPERTIES", "DEPTH", "", "20", "m"},
      {"wetland", "WETLAND_PROPERTIES", "SEEP_COEFF", "", "8.64", "m/s"},
      {"wetland", "WETLAND_PROPERTIES", "VEG_DEPTH", "", "150", "m"},
      {"wetland", "WETLAND_PROPERTIES", "LINEAR_COEFF", "", "43.2", "m/s"},
      {"wetland", "WETLAND_PROPERTIES", "MANNING_N", "", "0.2", "s/m^(1/3)"},

      {"groundwater", "GROUNDWATER", "HYD_COND", "", "3.6", "m/s"},
      {"groundwater", "GROUNDWATER", "POROSITY", "", "0.3", "m3/m3"},
      {"groundwater", "WELL_TABLE", "RATE", "MODE 0", "0.002", "m3/s"},

      {"sediment", "SEDIMENTS", "SG", "", "2.65", "dimensionless"},
      {"sediment", "SEDIMENTS", "D", "", "0.02", "m"},
      {"sediment", "SOIL_EROSION_PROPS", "SPLASH_K", "", "40", "dimensionless"},
      {"sediment", "SOIL_EROSION_PROPS", "DETACH_COEF", "", "1e-5", "kg/(m2 s Pa^DETACH_EXP)"},
      {"sediment", "SOIL_EROSION_PROPS", "DETACH_EXP", "", "1.5", "dimensionless"},
      {"sediment", "SOIL_EROSION_PROPS", "DETACH_CRIT", "", "0.5", "Pa"},
      {"sediment", "SOIL_EROSION_PROPS", "SED_K", "", "1.2", "dimensionless"},
      {"sediment", "SOIL_EROSION_PROPS", "<class>", "", "1", "fraction (0-1)"},

      {"contaminant", "CONTAMINANT_TRANSPORT", "PRECIP_CONC", "", "10", "g/m3"},
      {"contaminant", "CONTAMINANT_TRANSPORT", "PARTITION", "", "2", "L/kg"},
      {"contaminant", "CONTAMINANT_TRANSPORT", "DISP", "", "0.01", "m2/s"},
      {"contaminant", "CONTAMINANT_TRANSPORT", "DECAY", "", "0.5", "1/s"},
      {"contaminant", "CONTAMINANT_TRANSPORT", "UPTAKE", "", "0.25", "1/s"},
      {"contaminant", "CONTAMINANT_TRANSPORT", "OV_CONC", "", "3", "g/m3"},
      {"contaminant", "CONTAMINANT_TRANSPORT", "SOIL_CONC", "", "4", "g/t"},
      {"contaminant", "CONTAMINANT_TRANSPORT", "EXCHANGE", "", "1e-6", "m/s"},

      {"nutrient", "NSM_N", "PRECIP_CONC", "", "0.7", "g/m3"},
      {"nutrient", "NSM_N", "NO2", "", "0.1", "g/m3"},
      {"nutrient", "NSM_N", "NO3", "", "0.2", "g/m3"},
      {"nutrient", "NSM_N", "NH4", "", "0.3", "g/m3"},
      {"nutrient", "NSM_N", "ON", "", "0.4", "g/m3"},
      {"nutrient", "NSM_P", "PRECIP_CONC", "", "0.8", "g/m3"},
      {"nutrient", "NSM_P", "OP", "", "0.5", "g/m3"},
      {"nutrient", "NSM_P", "DP", "", "0.6", "g/m3"},
      {"nutrient", "NSM_OTH", "PRECIP_CONC", "", "0.9", "g/m3"},
      {"nutrient", "NSM_OTH", "ALG", "", "1.1", "g/m3"},
      {"nutrient", "NSM_OTH", "CBOD", "", "1.2", "g/m3"},
      {"nutrient", "NSM_OTH", "DO", "", "1.3", "g/m3"},
      {"nutrient", "NSM_GW_N", "NO2", "", "2.1", "g/m3"},
      {"nutrient", "NSM_GW_N", "NO3", "", "2.2", "g/m3"},
      {"nutrient", "NSM_GW_N", "NH4", "", "2.3", "g/m3"},
      {"nutrient", "NSM_GW_N", "ON", "", "2.4", "g/m3"},
      {"nutrient", "NSM_GW_P", "OP", "", "2.5", "g/m3"},
      {"nutrient", "NSM_GW_P", "DP", "", "2.6", "g/m3"},
      {"nutrient", "NSM_GW_P", "ALG", "", "2.7", "g/m3"},
      {"nutrient", "NSM_GW_OTH", "DO", "", "2.8", "g/m3"},
      {"nutrient", "NSM_GW_OTH", "ENTRY_10", "", "2.9", "g/m3"},
      {"nutrient", "NSM_SOIL_C", "ORG_ACTIVE_C", "", "0.01", "g"},
      {"nutrient", "NSM_SOIL_C", "ORG_STABLE_C", "", "0.02", "g"},
      {"nutrient", "NSM_SOIL_N", "NH4", "", "0.03", "g"},
      {"nutrient", "NSM_SOIL_N", "NO3", "", "0.04", "g"},
      {"nutrient", "NSM_SOIL_N", "ORG_ACTIVE_N", "", "0.05", "g"},
      {"nutrient", "NSM_SOIL_N", "ORG_FRESH_N", "", "0.06", "g"},
      {"nutrient", "NSM_SOIL_N", "ORG_STABLE_N", "", "0.07", "g"},
      {"nutrient", "NSM_SOIL_P", "MIN_ACTIVE_P", "", "0.08", "g"},
      {"nutrient", "NSM_SOIL_P", "MIN_SOLUTION_P", "", "0.09", "g"},
      {"nutrient", "NSM_SOIL_P", "MIN_STABLE_P", "", "0.11", "g"},
      {"nutrient", "NSM_SOIL_P", "ORG_ACTIVE_P", "", "0.12", "g"},
      {"nutrient", "NSM_SOIL_P", "ORG_FRESH_P", "", "0.13", "g"},
      {"nutrient", "NSM_SOIL_P", "ORG_STABLE_P", "", "0.14", "g"},
      {"nutrient", "NSM_SOIL_UPTAKE", "NH4", "", "1.5", "1/d"},
      {"nutrient", "NSM_SOIL_UPTAKE", "NO3", "", "1.6", "1/d"},
      {"nutrient", "NSM_SOIL_UPTAKE", "ORG_ACTIVE_N", "", "1.7", "1/d"},
      {"nutrient", "NSM_SOIL_UPTAKE", "MIN_SOLUTION_P", "", "1.8", "1/d"},
      {"nutrient", "NSM_SOIL_UPTAKE", "ORG_ACTIVE_P", "", "1.9", "1/d"},

      // The soil columns keep heads in cm and times in hours: the layered
      // tables are held as written.
      {"layers", "MULTI_LAYER_SOIL", "KS", "", "1.5", "cm/h"},
      {"layers", "MULTI_LAYER_SOIL", "LAM", "", "0.4", "dimensionless"},
      {"layers", "MULTI_LAYER_SOIL", "PSI", "", "7", "cm"},
      {"layers", "MULTI_LAYER_SOIL", "THETAS", "", "0.45", "m3/m3"},
      {"layers", "MULTI_LAYER_SOIL", "THETAFC", "", "0.3", "m3/m3"},
      {"layers", "MULTI_LAYER_SOIL", "THETAWP", "", "0.1", "m3/m3"},
      {"layers", "MULTI_LAYER_SOIL", "THETAR", "", "0.05", "m3/m3"},
      {"layers", "MULTI_LAYER_SOIL", "THETA", "", "0.25", "m3/m3"},
      {"layers", "MULTI_LAYER_SOIL", "THICKNESS", "", "12", "cm"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "KS", "", "1.25", "cm/h"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "THETAS", "", "0.42", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "THETAR", "", "0.04", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "THETA", "", "0.3", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "THETAWP", "", "0.1", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "THETAFC", "", "0.2", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "THICKNESS", "", "50", "cm"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "LAM", "", "0.5", "dimensionless"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "BP", "", "20", "cm"},
      {"layers", "RICHARDS_EQN_INFILTRATION_BROOKS", "DZ", "", "10", "cm"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "KS", "", "2.5", "cm/h"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "THETAS", "", "0.43", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "THETAR", "", "0.03", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "THETA", "", "0.31", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "THETAWP", "", "0.11", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "THETAFC", "", "0.21", "m3/m3"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "THICKNESS", "", "40", "cm"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "ALPHA", "", "1.6e6", "cm"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "BETA", "", "3.96", "dimensionless"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "AHAV", "", "1.2e7", "cm^BHAV"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "BHAV", "", "4.74", "dimensionless"},
      {"layers", "RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "DZ", "", "8", "cm"},
  };
  return rows;
}

// The values a family's tables give, by key, and the values the program
// holds after reading them.
using tu_values = std::map<std::string, std::string>;
using tu_held = std::map<std::string, double>;

// In m2. The families use it to undo the program's scaling by cell, from grams to g/m3 or from a
// rate per area to m3/s.
constexpr double tu_cell_area = 30.0 * 30.0;  // the fixture's cells

// Runs the readers on a small grid and collects what the model holds afterwards. Each family
// method works on the model `m` that run_family has just renewed, writes one mapping table with
// all its blocks, runs the readers and stores one number per row under the key tu_key makes. Most
// values are taken from cell 4, which carries id 1 in the index maps used. Since use_table fills
// the flags for the blocks present, it has to come before the readers.
class TableUnits : public grid_input_test {
 protected:
  // The value a row of this family gives (a test failure when none does).
  std::string given(const tu_values& values, const std::string& key) {
    // A column used by a family but absent from tu_rows is reported without ending the test. The
    // "0" keeps the number of values in the table line right, so the columns after it still line
    // up.
    const auto found = values.find(key);
    if (found != values.end()) return found->second;
    ADD_FAILURE() << "no row gives " << key;
    return "0";
  }
  // A row of id `id` with `values` from character 87 on.
  static std::string row_line(const std::string& values, int id = 1) {
    // "%6d" gives six characters and the padding eighty more, which puts the first value at
    // character 87. Ids of up to six digits keep that position; a seventh digit would shift the
    // values by one.
    char head[8];
    std::snprintf(head, sizeof head, "%6d", id);
    return std::string(head) + std::string(80, ' ') + values + "\n";
  }
  // A block of one row over the map `map_name`.
  static std::string block(const std::string& keyword, const std::string& values,
                           const std::string& map_name = "Cells") {
    // One id is enough because the default map gives id 1 to every cell, so the single row reaches
    // all of them.
    return keyword + " " + map_name + "\nNUM_IDS 1\nID  DESCRIPTION  VALUES\n" + row_line(values);
  }
  // The mapping table of the given blocks over "Cells" (every cell id 1),
  // "\"Cells\"" (the same map, for the quoted names of the constituents) and
  // "Two" (cell 7 id 2, the others 1); the check pass fills the present
  // flags.
  void use_table(const std::string& blocks) {
    // Counting the nonzero entries row by row gives seven cells: the first row holds 1 and 2, the
    // second 3 to 5, the third 6 and 7. Cell 4 is therefore row 2, column 2, and cell 7, the only
    // one with id 2 in the other map, is row 3, column 3.
    const std::string cells = write("cells.idx", map_text("0 1 1 0\n1 1 1 0\n0 1 1 0\n0 0 0 0\n"));
    const std::string two = write("two.idx", map_text("0 1 1 0\n1 1 1 0\n0 1 2 0\n0 0 0 0\n"));
    // The given blocks follow straight after the INDEX_MAP lines, so a caller may begin its text
    // with further INDEX_MAP lines, as groundwater does for its wells.
    m->mapping_table = write("units.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"" + cells + "\" Cells\nINDEX_MAP \"" +
                                              cells + "\" \"Cells\"\nINDEX_MAP \"" + two + "\" Two\n" + blocks);
    m->mapping_table_on = 1;
    check_mapping_tables(m->mapping_table, m->mapping_block_found, 0, 1);
  }
  // Takes only readers of the form void(model&); the layered-soil readers have other parameters
  // and are called by hand in layers.
  void run(void (*reader)(model&)) {
    const std::string out = capture(reader);
    // A failed ASSERT returns from this helper only. The calling family carries on, and a test
    // that goes on using the model has to ask HasFatalFailure itself. The reader's own output
    // becomes the failure text.
    ASSERT_EQ(global_error.fatal, 0) << out;
  }

  // ---- the families: each writes its tables, runs the readers and
  // start-up steps a run uses and hands back what the program holds.

  void surface(const tu_values& v, tu_held& h) {
    m->interception_on = 1;
    m->ovr_flow_block_on = 1;
    m->roughness_map_on = 1;
    m->reten_depth_on = 1;
    read_fixture_cells();
    // The values are joined in the order of the block's columns, with AREA ahead of the four
    // faces. Another order would put a share on the wrong face.
    const std::string faces = given(v, "OVR_FLOW_BLOCK/AREA") + " " + given(v, "OVR_FLOW_BLOCK/NORTH") + " " +
                              given(v, "OVR_FLOW_BLOCK/EAST") + " " + given(v, "OVR_FLOW_BLOCK/SOUTH") + " " +
                              given(v, "OVR_FLOW_BLOCK/WEST");
    use_table(block("ROUGHNESS", given(v, "ROUGHNESS/MANNING_N")) + block("ROUGH_EXP", given(v, "ROUGH_EXP/EXPONENT")) +
              block("OVR_FLOW_BLOCK", faces) +
              block("INTERCEPTION", given(v, "INTERCEPTION/STORAGE_CAPACITY") + " " +
                                        given(v, "INTERCEPTION/INTERCEPTION_COEFF")) +
              block("RETENTION", given(v, "RETENTION/RETEN_DEPTH")));
    // The list needs one common type, so every reader in it has to be a plain void(model&)
    // function.
    for (auto reader : {read_roughness, read_retention, read_interception, read_overland_blockage}) run(reader);
    h["ROUGHNESS/MANNING_N"] = m->dist_rough[4];
    h["ROUGH_EXP/EXPONENT"] = m->roughness_exp[4];
    h["OVR_FLOW_BLOCK/AREA"] = m->ovr_block_frac[4];
    // The second index runs 1 to 4 as north, east, south, west; the four shares 0.2 to 0.5 differ,
    // so a swapped face is caught.
    h["OVR_FLOW_BLOCK/NORTH"] = m->ovr_flow_block_frac[4][1];
    h["OVR_FLOW_BLOCK/EAST"] = m->ovr_flow_block_frac[4][2];
    h["OVR_FLOW_BLOCK/SOUTH"] = m->ovr_flow_block_frac[4][3];
    h["OVR_FLOW_BLOCK/WEST"] = m->ovr_flow_block_frac[4][4];
    h["INTERCEPTION/STORAGE_CAPACITY"] = m->icep_storage[4];
    h["INTERCEPTION/INTERCEPTION_COEFF"] = m->icep_coeff[4];
    h["RETENTION/RETEN_DEPTH"] = m->retent_dep[4];
  }

  void soil(const tu_values& v, tu_held& h) {
    m->green_ampt_on = 1;
    // Each property has its own switch beside the one for the method. All are set so that one run
    // of the reader fills every array checked below.
    m->conductivity_on = m->capillary_on = m->porosity_on = m->pore_index_on = m->residual_sat_on = 1;
    m->moisture_on = 1;
    m->long_term = 1;
    m->et_calc_penman = 1;
    m->albedo_map_on = m->vheight_map_on = m->tcoeff_map_on = m->canopy_map_on = 1;
    m->area_reduction_on = 1;
    read_fixture_cells();
    std::string ga;
    // The list order is the column order of the block, because the values are simply written one
    // after another. Inserting a name in the wrong place shifts every value after it.
    for (const char* name : {"KSAT", "PSI", "POROSITY", "PORE_INDEX", "RESID_SAT", "FIELD_CAP", "WILTING"})
      ga += given(v, tu_key("GREEN_AMPT_INFILTRATION", name)) + " ";
    std::string et;
    for (const char* name : {"ALBEDO", "VEG_HEIGHT", "TRANS_COEFF", "CANOPY_RESIST"})
      et += given(v, tu_key("EVAPOTRANSPIRATION", name)) + " ";
    use_table(block("GREEN_AMPT_INFILTRATION", ga) +
              block("GREEN_AMPT_INITIAL_SOIL_MOISTURE", given(v, "GREEN_AMPT_INITIAL_SOIL_MOISTURE/THETA")) +
              block("EVAPOTRANSPIRATION", et) + block("AREA_REDUCTION", given(v, "AREA_REDUCTION/REDUCTION")));
    // One reader takes all four blocks, so the switches, the cells and the complete table have to
    // be in place before this call.
    run(read_infiltration_params);
    // For KSAT, 3.6 given in cm/h has to arrive as 1e-5 m/s; for PSI on the next line, 11.01 cm as
    // 0.1101 m.
    h["GREEN_AMPT_INFILTRATION/KSAT"] = m->hyd_cond[4];
    h["GREEN_AMPT_INFILTRATION/PSI"] = m->cap_head[4];
    h["GREEN_AMPT_INFILTRATION/POROSITY"] = m->porosity[4];
    h["GREEN_AMPT_INFILTRATION/PORE_INDEX"] = m->pore_index[4];
    h["GREEN_AMPT_INFILTRATION/RESID_SAT"] = m->resid_sat[4];
    h["GREEN_AMPT_INFILTRATION/FIELD_CAP"] = m->field_capacity[4];
    h["GREEN_AMPT_INFILTRATION/WILTING"] = m->wilting_theta[4];
    h["GREEN_AMPT_INITIAL_SOIL_MOISTURE/THETA"] = m->init_moisture[4];
    // The first index of et_param_maps follows the order of the block's columns: 0 albedo, 1
    // height, 2 coefficient, 3 resistance.
    h["EVAPOTRANSPIRATION/ALBEDO"] = m->et_param_maps[0][4];
    h["EVAPOTRANSPIRATION/VEG_HEIGHT"] = m->et_param_maps[1][4];
    h["EVAPOTRANSPIRATION/TRANS_COEFF"] = m->et_param_maps[2][4];
    h["EVAPOTRANSPIRATION/CANOPY_RESIST"] = m->et_param_maps[3][4];
    // A given 0.3 is held as 0.7, and taking it from one gives back the number in the table.
    h["AREA_REDUCTION/REDUCTION"] = 1.0 - m->area_reduction_frac[4];  // held as the share that takes water
  }

  // Cell 7 (ground 17 m) is a type 2 cell, the others type 1.
  void boundary(const tu_values& v, tu_held& h) {
    m->ov_boundary_on = 1;
    read_fixture_cells();
    // Written out instead of using block() because it needs two ids. The first number of each row
    // is the type and the second is VALUE: id 1 makes the cells outside cell 7 type 1, id 2 makes
    // cell 7 type 2.
    use_table("OVERLAND_BOUNDARY Two\nNUM_IDS 2\nID  DESCRIPTION  VALUES\n" +
              row_line("1 " + given(v, "OVERLAND_BOUNDARY/VALUE/TYPE 1"), 1) +
              row_line("2 " + given(v, "OVERLAND_BOUNDARY/VALUE/TYPE 2"), 2));
    run(read_overland_boundary);
    // boundary_value is read only after this step, which follows the reader just as it does at
    // start-up.
    refresh_boundary_values(*m);
    // On an error the family returns with nothing stored, and the caller then reports the missing
    // keys instead of comparing stale numbers.
    ASSERT_EQ(global_error.fatal, 0);
    h["OVERLAND_BOUNDARY/VALUE/TYPE 1"] = m->boundary_value[4];
    h["OVERLAND_BOUNDARY/VALUE/TYPE 2"] = m->boundary_value[7];
  }

  void wetland(const tu_values& v, tu_held& h) {
    read_fixture_cells();
    // The 7 and the 9 fill the second and the last column, which have no row in tu_rows. They must
    // stay, or SEEP_COEFF and the columns after it would move one place to the left.
    use_table(block("WETLAND_PROPERTIES", given(v, "WETLAND_PROPERTIES/DEPTH") + " 7 " +
                                              given(v, "WETLAND_PROPERTIES/SEEP_COEFF") + " " +
                                              given(v, "WETLAND_PROPERTIES/VEG_DEPTH") + " " +
                                              given(v, "WETLAND_PROPERTIES/LINEAR_COEFF") + " " +
                                              given(v, "WETLAND_PROPERTIES/MANNING_N") + " 9"));
    run(read_wetland_map);
    // Checks that cell 4 belongs to wetland 1 before that wetland's record is used; the records
    // are reached by id, starting at 1.
    ASSERT_EQ(m->wetland_mask[4], 1);
    const auto& w = m->wetlands[1].values;
    h["WETLAND_PROPERTIES/DEPTH"] = w[wet_depth];
    h["WETLAND_PROPERTIES/SEEP_COEFF"] = w[wet_seep];
    h["WETLAND_PROPERTIES/VEG_DEPTH"] = w[wet_veg];
    h["WETLAND_PROPERTIES/LINEAR_COEFF"] = w[wet_linear];
    h["WETLAND_PROPERTIES/MANNING_N"] = w[wet_rough];
  }

  // A well in cell 4 (row 2, column 2); the rate the aquifer of the cell
  // gets, times the cell's area.
  void groundwater(const tu_values& v, tu_held& h) {
    m->water_table_on = 1;
    m->gw_on = 1;
    m->run_params.use_wells_on = 1;
    read_fixture_cells();
    m->gw_boundfile = write("gw.bnd", map_text("0 1 1 0\n1 1 1 0\n0 1 1 0\n0 0 0 0\n"));
    // The boundary map has to be open before read_groundwater_inputs runs. This ASSERT sits in the
    // family itself, so a failed open ends the family here.
    ASSERT_TRUE(file_open(m->gw_boundary_file, m->gw_boundfile, "r"));
    const std::string wells = write("wells.idx", map_text("0 0 0 0\n0 1 0 0\n0 0 0 0\n0 0 0 0\n"));
    // The well map is nonzero in cell 4 alone, so only that cell receives the well's rate. Its
    // INDEX_MAP line comes ahead of the blocks because WELL_TABLE refers to it by name.
    use_table("INDEX_MAP \"" + wells + "\" Wells\n" +
              block("GROUNDWATER", given(v, "GROUNDWATER/HYD_COND") + " " + given(v, "GROUNDWATER/POROSITY")) +
              block("WELL_TABLE", "0 " + given(v, "WELL_TABLE/RATE/MODE 0") + " 0", "Wells"));
    run(read_groundwater_inputs);
    // One more than the cell count, since cells are numbered from 1 and position 0 stays unused.
    m->gw_well_rate.assign(static_cast<std::size_t>(m->num_cells) + 1, 0.0);
    set_well_rates(*m, 0.0);
    h["GROUNDWATER/HYD_COND"] = m->gw_hyd_cond[4];
    h["GROUNDWATER/POROSITY"] = m->gw_porosity[4];
    // The model holds the rate spread over the cell: 0.002 m3/s over 900 m2 is about 2.2e-6 m/s.
    // Multiplying by the area gives back m3/s, the unit the row names.
    h["WELL_TABLE/RATE/MODE 0"] = m->gw_well_rate[4] * tu_cell_area;
  }

  void sediment(const tu_values& v, tu_held& h) {
    m->sed.soil_erosion = 1;
    m->run_params.soil_erosion = 1;
    // Water at 20 degrees has the density 998.2 kg/m3 that the specific gravity is worked back
    // with below, so the two numbers belong together.
    m->run_params.water_temp = 20.0;
    m->run_params.outlet_sed_flux = (dir_ / "sed.out").string();
    read_fixture_cells();
    // The title and the class name are both padded to 40 characters, so that SG starts at
    // character 41. The bundled-examples test cuts the SEDIMENTS title line at the same place.
    const std::string sediments = "SEDIMENTS\nNUM_SED 1\nDESCRIPTION" + std::string(29, ' ') + "SG D(mm) FBIND FILE\n" +
                                  "Silt" + std::string(36, ' ') + given(v, "SEDIMENTS/SG") + " " +
                                  given(v, "SEDIMENTS/D") + " 0.0 silt.out\n";
    std::string props;
    // The "<class>" value comes last and stands once per sediment class. With one class its share
    // has to be the whole, hence the 1 in tu_rows.
    for (const char* name : {"SPLASH_K", "DETACH_COEF", "DETACH_EXP", "DETACH_CRIT", "SED_K", "<class>"})
      props += given(v, tu_key("SOIL_EROSION_PROPS", name)) + " ";
    // block() does not fit here because this block has a NUM_SED line between the id count and the
    // title line.
    use_table(sediments + "SOIL_EROSION_PROPS Cells\nNUM_IDS 1\nNUM_SED 1\nID  DESCRIPTION  VALUES\n" +
              row_line(props));
    run(read_sediment_tables);
    // Neither SEDIMENTS value is compared as a stored input; both are worked back from derived
    // quantities. Stokes' law w = (G - 1) x 9.81 x d^2 / (18 v), solved for d, has to return 2e-5
    // m for the 0.02 mm given.
    const ov_sediment_record& s = *m->sed_params;
    // The held density is 2.65 x 998.2 x 1000, or 2645230 g/m3, and dividing by the density of
    // water in g/m3 leaves 2.65.
    h["SEDIMENTS/SG"] = s.sed_density[1] / (998.2 * 1000.0);  // g/m3 over the density of water
    // The diameter the fall velocity was made with (Stokes' law, the
    // class being finer than 0.1 mm).
    h["SEDIMENTS/D"] = std::sqrt(s.fall_velocity[1] * 18.0 * s.water_viscosity / ((s.spec_grav[1] - 1.0) * 9.81));
    h["SOIL_EROSION_PROPS/SPLASH_K"] = s.splash_K[4];
    h["SOIL_EROSION_PROPS/DETACH_COEF"] = s.detach_coef[4];
    h["SOIL_EROSION_PROPS/DETACH_EXP"] = s.detach_exp[4];
    h["SOIL_EROSION_PROPS/DETACH_CRIT"] = s.detach_crit[4];
    h["SOIL_EROSION_PROPS/SED_K"] = s.sed_K[4];
    h["SOIL_EROSION_PROPS/<class>"] = s.sed_fract[4][1][1];
  }

  // One constituent over soil constituent transport: a 10 cm mixing layer
  // of porosity 0.4 and 0.02 m of water on cell 4.
  void contaminant(const tu_values& v, tu_held& h) {
    m->ov_con_trans = 1;
    m->soil_con_trans = 1;
    m->mixing_layer_depth = 10.0;
    read_fixture_cells();
    // No infiltration reader runs in this family, so the porosity is set by hand. It decides how
    // much solid matter the top layer has and so the mass that SOIL_CONC turns into.
    m->porosity.assign(static_cast<std::size_t>(m->num_cells) + 1, 0.4);
    // The depth is needed before the constituent's start-up, because the held overland value is a
    // mass: 3 g/m3 in 0.02 m over 900 m2 is 54 g.
    m->ov_depth[4] = 0.02;
    std::string values;
    // The row has eight columns: these three, a zero, OV_CONC, SOIL_CONC, EXCHANGE and a last
    // zero. The zeros fill columns without a row in tu_rows and keep the others in their places.
    for (const char* name : {"DISP", "DECAY", "UPTAKE"}) values += given(v, tu_key("CONTAMINANT_TRANSPORT", name)) + " ";
    values += "0 " + given(v, "CONTAMINANT_TRANSPORT/OV_CONC") + " " + given(v, "CONTAMINANT_TRANSPORT/SOIL_CONC") +
              " " + given(v, "CONTAMINANT_TRANSPORT/EXCHANGE") + " 0";
    // PRECIP_CONC and PARTITION are lines of their own ahead of NUM_IDS, given once per
    // constituent and not per id, which is why they are held by constituent and not by cell.
    use_table("CONTAMINANT_TRANSPORT\nNUM_CONTAM 1\n\"Tracer\" \"Cells\" \"tracer.out\"\nPRECIP_CONC " +
              given(v, "CONTAMINANT_TRANSPORT/PRECIP_CONC") + "\nPARTITION " +
              given(v, "CONTAMINANT_TRANSPORT/PARTITION") + "\nNUM_IDS 1\nID  DESCRIPTION  VALUES\n" + row_line(values));
    run(read_contaminant_inputs);
    run(init_soil_constituent_mass);
    ASSERT_EQ(m->num_contam, 1);
    // This is the mixing layer of 10 cm in metres. Its solids weigh 0.10 x 900 x 0.6 x 2.65 =
    // 143.1 t, so 4 g/t is held as 572.4 g, and the division below turns that back into 4.
    const double top = 0.10;  // m
    h["CONTAMINANT_TRANSPORT/PRECIP_CONC"] = m->precip_conc[1];
    h["CONTAMINANT_TRANSPORT/PARTITION"] = m->water_soil_partition_coef[1];
    h["CONTAMINANT_TRANSPORT/DISP"] = m->contam_disp[1][4];
    h["CONTAMINANT_TRANSPORT/DECAY"] = m->contam_decay[1][4];
    h["CONTAMINANT_TRANSPORT/UPTAKE"] = m->contam_uptake[1][4];
    // The 0.02 has to equal the water depth set above; 54 g over 18 m3 gives the 3 g/m3 of the
    // table.
    h["CONTAMINANT_TRANSPORT/OV_CONC"] = m->contam_mass[1][4] / (0.02 * tu_cell_area);  // g over m3 of water
    // g over the tonnes of solids of the top layer (2.65 t/m3).
    h["CONTAMINANT_TRANSPORT/SOIL_CONC"] = m->soil_init_conc[1][4] / (top * tu_cell_area * (1.0 - 0.4) * 2.65);
    h["CONTAMINANT_TRANSPORT/EXCHANGE"] = m->contam_exchange[1][4];
  }

  // The nutrient block at list positions 1 to 13 (soil transport on).
  void nutrient(const tu_values& v, tu_held& h) {
    read_fixture_cells();
    m->ov_depth[4] = 0.02;
    m->nutrients = 1;
    m->soil_con_trans = 1;
    m->nsm = std::make_unique<nsm_set>();
    const int n = m->num_cells;
    // Nine species and four more positions make 13. Species k, counted from 0, sits at position
    // first_nsm_contam + k, so the species take 1 to 9 and the rest start at 10.
    constexpr int positions = nsm_species_count + 4;
    m->first_nsm_contam = 1;
    m->num_contam = positions;
    m->precip_conc.grow(positions);
    // The overland record is set up by hand here, as no constituent set-up step runs in this
    // family. The arrays must have their size before the readers store into cell 4.
    nsm_overland& ov = m->nsm->ov;
    ov.count = n;
    for (nsm_species& s : ov.species) {
      s.count = n;
      s.conc.grow(n);
      s.mass.grow(n);
    }
    for (checked_array<double>* a : {&ov.doc, &ov.doc_foc, &ov.dispersion}) a->grow(n);
    // Every species and, on the next line, every soil group is put in table mode, so that the
    // values come from the blocks written below and not from the single number held beside the
    // mode.
    for (int k = 0; k < nsm_species_count; ++k) m->nsm->ov_init[static_cast<std::size_t>(k)] = {nsm_mode_table, 0.0, ""};
    m->run_params.soils_nsm_n_mode = m->run_params.soils_nsm_p_mode = m->run_params.soils_nsm_c_mode = nsm_mode_table;

    // A space follows each value, so a caller can append a bare "0" for a column without a row, as
    // is done for NSM_P and NSM_GW_P.
    auto values = [&](const char* block_word, std::initializer_list<const char*> names) {
      std::string text;
      for (const char* name : names) text += given(v, tu_key(block_word, name)) + " ";
      return text;
    };
    // The rain line repeats the block's one PRECIP_CONC value `count` times, once for each value
    // column of the block. Only the first species of each block is checked against it further
    // down.
    auto with_rain = [&](const char* block_word, const std::string& rows, int count) {
      std::string rain;
      for (int k = 0; k < count; ++k) rain += " " + given(v, tu_key(block_word, "PRECIP_CONC"));
      return std::string(block_word) + " Cells\nNUM_IDS 1\nPRECIP_CONC" + rain + "\nID  DESCRIPTION  VALUES\n" +
             row_line(rows);
    };
    use_table(with_rain("NSM_N", values("NSM_N", {"NO2", "NO3", "NH4", "ON"}), 4) +
              with_rain("NSM_P", values("NSM_P", {"OP", "DP"}) + "0", 3) +
              with_rain("NSM_OTH", values("NSM_OTH", {"ALG", "CBOD", "DO"}), 3) +
              block("NSM_GW_N", values("NSM_GW_N", {"NO2", "NO3", "NH4", "ON"})) +
              block("NSM_GW_P", values("NSM_GW_P", {"OP", "DP", "ALG"}) + "0") +
              block("NSM_GW_OTH", values("NSM_GW_OTH", {"DO", "ENTRY_10"})) +
              block("NSM_SOIL_C", values("NSM_SOIL_C", {"ORG_ACTIVE_C", "ORG_STABLE_C"})) +
              block("NSM_SOIL_N", values("NSM_SOIL_N", {"NH4", "NO3", "ORG_ACTIVE_N", "ORG_FRESH_N", "ORG_STABLE_N"})) +
              block("NSM_SOIL_P", values("NSM_SOIL_P", {"MIN_ACTIVE_P", "MIN_SOLUTION_P", "MIN_STABLE_P",
                                                        "ORG_ACTIVE_P", "ORG_FRESH_P", "ORG_STABLE_P"})) +
              block("NSM_SOIL_UPTAKE",
                    values("NSM_SOIL_UPTAKE", {"NH4", "NO3", "ORG_ACTIVE_N", "MIN_SOLUTION_P", "ORG_ACTIVE_P"})));
    for (auto reader : {assign_constituent_params, assign_nsm_gw_params, assign_nsm_soil_params}) run(reader);

    // Adding f turns a species number counted from 0 into its position in the constituent list,
    // which precip_conc and gw_conc are indexed by. ov.species is indexed by the number itself.
    const int f = m->first_nsm_contam;
    auto species = [&](int k) { return ov.species[static_cast<std::size_t>(k)].conc[4]; };
    h["NSM_N/PRECIP_CONC"] = m->precip_conc[f + nsm_sp::NO2];
    h["NSM_P/PRECIP_CONC"] = m->precip_conc[f + nsm_sp::OP];
    h["NSM_OTH/PRECIP_CONC"] = m->precip_conc[f + nsm_sp::Alg];
    const std::pair<const char*, int> water[] = {
        {"NSM_N/NO2", nsm_sp::NO2}, {"NSM_N/NO3", nsm_sp::NO3},     {"NSM_N/NH4", nsm_sp::NH4},
        {"NSM_N/ON", nsm_sp::ON},   {"NSM_P/OP", nsm_sp::OP},       {"NSM_P/DP", nsm_sp::DP},
        {"NSM_OTH/ALG", nsm_sp::Alg}, {"NSM_OTH/CBOD", nsm_sp::CBOD}, {"NSM_OTH/DO", nsm_sp::DO}};
    for (const auto& [key, k] : water) h[key] = species(k);
    const std::pair<const char*, int> ground[] = {
        {"NSM_GW_N/NO2", nsm_sp::NO2}, {"NSM_GW_N/NO3", nsm_sp::NO3}, {"NSM_GW_N/NH4", nsm_sp::NH4},
        {"NSM_GW_N/ON", nsm_sp::ON},   {"NSM_GW_P/OP", nsm_sp::OP},   {"NSM_GW_P/DP", nsm_sp::DP},
        {"NSM_GW_P/ALG", nsm_sp::Alg}, {"NSM_GW_OTH/DO", nsm_sp::DO}};
    for (const auto& [key, k] : ground) h[key] = m->gw_conc[f + k][4];
    // The position just after the nine species, 1 + 9 = 10.
    h["NSM_GW_OTH/ENTRY_10"] = m->gw_conc[f + nsm_species_count][4];
    const std::pair<const char*, int> pools[] = {
        {"NSM_SOIL_C/ORG_ACTIVE_C", nsm_pool::org_active_c},   {"NSM_SOIL_C/ORG_STABLE_C", nsm_pool::org_stable_c},
        {"NSM_SOIL_N/NH4", nsm_pool::nh4},                     {"NSM_SOIL_N/NO3", nsm_pool::no3},
        {"NSM_SOIL_N/ORG_ACTIVE_N", nsm_pool::org_active_n},   {"NSM_SOIL_N/ORG_FRESH_N", nsm_pool::org_fresh_n},
        {"NSM_SOIL_N/ORG_STABLE_N", nsm_pool::org_stable_n},   {"NSM_SOIL_P/MIN_ACTIVE_P", nsm_pool::min_active_p},
        {"NSM_SOIL_P/MIN_SOLUTION_P", nsm_pool::min_solution_p}, {"NSM_SOIL_P/MIN_STABLE_P", nsm_pool::min_stable_p},
        {"NSM_SOIL_P/ORG_ACTIVE_P", nsm_pool::org_active_p},   {"NSM_SOIL_P/ORG_FRESH_P", nsm_pool::org_fresh_p},
        {"NSM_SOIL_P/ORG_STABLE_P", nsm_pool::org_stable_p}};
    // The pools are given in kg and held in g, so ORG_ACTIVE_C at 0.01 has to arrive as 10.
    for (const auto& [key, p] : pools) h[key] = m->nsm->sl.pools[static_cast<std::size_t>(p)].amount[4];
    // The position in this list is the second index of uptake_rate, so its order has to match the
    // column order of NSM_SOIL_UPTAKE.
    const char* const rates[] = {"NH4", "NO3", "ORG_ACTIVE_N", "MIN_SOLUTION_P", "ORG_ACTIVE_P"};
    for (std::size_t c = 0; c < std::size(rates); ++c)
      h[tu_key("NSM_SOIL_UPTAKE", rates[c])] = m->nsm->sl.uptake_rate[4][c];
  }

  // The three layered-soil blocks, each over the soil types of "Cells".
  void layers(const tu_values& v, tu_held& h) {
    read_fixture_cells();
    auto layer_values = [&](const char* block_word, std::initializer_list<const char*> names) {
      // Here the space goes before each value, the opposite of the nutrient helper, so that the
      // text can follow directly on an id or a description.
      std::string text;
      for (const char* name : names) text += " " + given(v, tu_key(block_word, name));
      return text;
    };
    const char* const ml = "MULTI_LAYER_SOIL";
    const std::string ml_first =
        layer_values(ml, {"KS", "LAM", "PSI", "THETAS", "THETAFC", "THETAWP", "THETAR", "THETA", "THICKNESS"});
    const char* const bc = "RICHARDS_EQN_INFILTRATION_BROOKS";
    const std::string bc_layer = layer_values(
        bc, {"KS", "THETAS", "THETAR", "THETA", "THETAWP", "THETAFC", "THICKNESS", "LAM", "BP", "DZ"});
    const char* const hv = "RICHARDS_EQN_INFILTRAIION_HAVERCAMP";
    const std::string hv_layer = layer_values(hv, {"KS", "THETAS", "THETAR", "THETA", "THETAWP", "THETAFC",
                                                   "THICKNESS", "ALPHA", "BETA", "AHAV", "BHAV", "DZ"});
    // All three blocks share these lines: one soil type with three layers. The layers follow one
    // per line, and only the first line carries the id.
    const std::string head = " Cells\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\nID  DESCRIPTION  VALUES\n";
    // The last MULTI_LAYER_SOIL layer has eight values, ending with THETA: no THICKNESS is given
    // for it. The Richards blocks give all three layers in full.
    use_table(std::string(ml) + head + "1 loam" + ml_first + "\n" + ml_first + "\n" +
              "1 0.4 7 0.45 0.3 0.1 0.05 0.25\n" + bc + head + "1" + bc_layer + "\n" + bc_layer + "\n" + bc_layer +
              "\n" + hv + head + "1" + hv_layer + "\n" + hv_layer + "\n" + hv_layer + "\n");
    const int n = m->num_cells;
    std::vector<int> soiltype(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> numcells(static_cast<std::size_t>(n) + 1, 0);
    std::vector<soil_type_record> types;
    double north = 0, south = 0, east = 0, west = 0;
    int rows = 0, cols = 0;
    // Kind 0 picks the multi-layer reader and any other value is handed on to the Richards reader.
    // `types` is emptied first so that no record of an earlier call is taken for this one's.
    auto read_layers = [&](int kind) {
      types.clear();
      // The capture has to be ended by GetCapturedStdout before the next one starts, so nothing
      // between the two may leave the lambda.
      testing::internal::CaptureStdout();
      int got = 0;
      if (kind == 0) {
        got = read_multi_layer_soil_table(m->mapping_table, soiltype, north, south, east, west, rows, cols,
                                          std::span<int>(m->mask), m->rows, m->cols, 1, types);
      } else {
        // The water table and elevation members are left alone here, since only the values as read
        // are compared. RichardsLayerThicknessIsInCentimetres sets them to test the thickness in
        // use.
        richards_soil_columns columns;
        columns.num_cells = n;
        columns.numcells = &numcells;
        got = read_richards_table(m->mapping_table, kind, soiltype, north, south, east, west, rows, cols,
                                  std::span<int>(m->mask), m->rows, m->cols, 1, columns, types);
      }
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_GT(got, 0) << out;
      EXPECT_EQ(global_error.fatal, 0) << out;
      // Soil types are reached by id, so type 1 is at index 1 and a vector of one element has no
      // type yet. The blank record then stands in for a read that has already been reported.
      return types.size() > 1 ? types[1] : soil_type_record{};
    };
    // Layer 1 is taken because its line holds all nine values.
    const soil_type_record a = read_layers(0);
    h[tu_key(ml, "KS")] = a.ks[1];
    h[tu_key(ml, "LAM")] = a.pore_index[1];
    h[tu_key(ml, "PSI")] = a.ml_param[1];
    h[tu_key(ml, "THETAS")] = a.theta_s[1];
    h[tu_key(ml, "THETAFC")] = a.theta_fc[1];
    h[tu_key(ml, "THETAWP")] = a.theta_wp[1];
    h[tu_key(ml, "THETAR")] = a.theta_r[1];
    h[tu_key(ml, "THETA")] = a.theta_init[1];
    h[tu_key(ml, "THICKNESS")] = a.thickness[1];
    // The layers of each Richards block are identical, so the middle one shows both that the
    // values were read and that lines after the first, which have no id, are taken correctly.
    for (const int kind : {richards_brooks, richards_havercamp}) {
      const soil_type_record r = read_layers(kind);
      const char* const word = kind == richards_brooks ? bc : hv;
      h[tu_key(word, "KS")] = r.ks[2];
      h[tu_key(word, "THETAS")] = r.theta_s[2];
      h[tu_key(word, "THETAR")] = r.theta_r[2];
      h[tu_key(word, "THETA")] = r.theta_init[2];
      h[tu_key(word, "THETAWP")] = r.theta_wp[2];
      h[tu_key(word, "THETAFC")] = r.theta_fc[2];
      h[tu_key(word, "THICKNESS")] = r.thickness[2];
      h[tu_key(word, "DZ")] = r.node_spacing[2];
      if (kind == richards_brooks) {
        h[tu_key(word, "LAM")] = r.pore_index[2];
        // A given 20 is held as -20; the sign is turned back so that the comparison is about the
        // unit alone.
        h[tu_key(word, "BP")] = -r.bubbling_pressure[2];  // held as a suction (negative) head
      } else {
        h[tu_key(word, "ALPHA")] = r.alpha[2];
        h[tu_key(word, "BETA")] = r.beta[2];
        h[tu_key(word, "AHAV")] = r.a_hav[2];
        h[tu_key(word, "BHAV")] = r.b_hav[2];
      }
    }
  }

  // Runs the family of `name` on its rows' values.
  tu_held run_family(const std::string& name, const tu_values& values) {
    // Stays empty when the name is unknown, so the caller reports each row of that family as
    // missing.
    tu_held held;
    const std::map<std::string, void (TableUnits::*)(const tu_values&, tu_held&)> families = {
        {"surface", &TableUnits::surface},         {"soil", &TableUnits::soil},
        {"boundary", &TableUnits::boundary},       {"wetland", &TableUnits::wetland},
        {"groundwater", &TableUnits::groundwater}, {"sediment", &TableUnits::sediment},
        {"contaminant", &TableUnits::contaminant}, {"nutrient", &TableUnits::nutrient},
        {"layers", &TableUnits::layers},
    };
    const auto found = families.find(name);
    if (found == families.end()) {
      ADD_FAILURE() << "no family " << name;
      return held;
    }
    // A new model for every family keeps the switches and arrays of one from reaching the next. It
    // also means that after this call `m` belongs to the family just run, which
    // ConsumersUseTheStatedUnits relies on.
    fresh_model();
    // Differs from the 0.045 of the ROUGHNESS row, so a cell left with this number would fail that
    // row.
    m->manning_n = 0.035;
    (this->*(found->second))(values, held);
    return held;
  }
};

// The rows of one family, by key.
tu_values tu_family_values(const std::string& family) {
  // A later row with the same key would silently replace an earlier one here; the check for a
  // second row is in EveryColumnWithAUnitHasARowAndTheDocumentShowsIt.
  tu_values values;
  for (const tu_row& r : tu_rows())
    if (r.family == family) values[tu_key(r.block, r.name, r.when)] = r.given;
  return values;
}

// The part of the generated document about one block.
std::string tu_block_section(const std::string& text, std::string_view block_word) {
  // The line break before and the backticks around the name make the match a whole heading, so
  // NSM_N does not find NSM_GW_N.
  const std::string head = "\n### `" + std::string(block_word) + "`\n";
  const std::size_t at = text.find(head);
  // An empty section makes any search in it fail, so a block without a heading is reported by the
  // caller's own check.
  if (at == std::string::npos) return "";
  // The search starts after the heading, which would otherwise find itself. For the last block
  // there is no next heading and the section runs to the end of the text.
  const std::size_t end = text.find("\n### ", at + head.size());
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string tu_reference() {
  std::string problems;
  const std::string text = mapping_table_reference_text(problems);
  // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(problems, "");
  return text;
}

}  // namespace

// Every row: the value the program holds after its reader and start-up is
// the given value converted from the unit the reference states.
TEST_F(TableUnits, EveryUnitIsTheOneTheReaderConverts) {
  // Reduces the rows to one entry per family, so that the readers run once for all rows of a
  // family together.
  std::set<std::string> families;
  for (const tu_row& r : tu_rows()) families.insert(r.family);
  for (const std::string& family : families) {
    SCOPED_TRACE("family " + family);
    const tu_held held = run_family(family, tu_family_values(family));
    for (const tu_row& r : tu_rows()) {
      if (r.family != family) continue;
      const std::string key = tu_key(r.block, r.name, r.when);
      SCOPED_TRACE(key);
      const table_column_note* note = tu_note(key);
      // Ends the whole test, so families later in the alphabet are not run until the missing
      // column is put right.
      ASSERT_NE(note, nullptr) << "the reference has no column " << key;
      const auto found = held.find(key);
      ASSERT_NE(found, held.end()) << "the family holds no value for " << key;
      std::string why;
      // For KSAT the expected value comes from "3.6", the unit text of the reference and the row's
      // "m/s", and is compared with what the reader left in cell 4. Changing either the reader's
      // conversion or the reference's unit alone breaks it.
      EXPECT_TRUE(tu_matches(std::stod(r.given), std::string(note->unit), r.held_unit, found->second, why)) << why;
    }
  }
}

// A unit the program does not read makes its row fail: the check is not
// satisfied by any unit of the same kind.
TEST(TableUnitsCheck, AWrongUnitFailsItsRow) {
  // `held` is what the program holds after reading `given` in its proper unit, while `stated` is a
  // wrong unit of the same kind.
  struct wrong {
    const char* stated;
    double given;
    const char* held_unit;
    double held;
  };
  // Every stated unit here does convert to the held one, so the rows fail on the number and not
  // for want of a conversion. The first would expect 1e-6 m/s from 3.6 mm/h against the 1e-5 held;
  // the pool row expects 0.01 g against 10.
  const wrong cases[] = {
      {"mm/h", 3.6, "m/s", 1e-5},   // KSAT is read in cm/h
      {"mm", 11.01, "m", 0.1101},   // PSI is read in cm
      {"cm", 5.0, "m", 0.005},      // RETEN_DEPTH is read in mm
      {"1/h", 0.5, "1/s", 0.5 / 86400.0},
      {"g", 0.01, "g", 10.0},       // a pool's content is read in kg
      {"m", 0.02, "m", 2e-5},       // a grain diameter is read in mm
  };
  for (const wrong& w : cases) {
    SCOPED_TRACE(w.stated);
    std::string why;
    EXPECT_FALSE(tu_matches(w.given, w.stated, w.held_unit, w.held, why));
    // A failure without a reason would leave the main test with an empty message.
    EXPECT_FALSE(why.empty());
  }
}

// Every column of the reference with a unit has a row, every row names a
// column with a unit, and the generated document shows each unit in its
// block's table.
TEST(TableUnitsCheck, EveryColumnWithAUnitHasARowAndTheDocumentShowsIt) {
  // The two loops check opposite directions: first that each row names a column with a unit, then
  // that each column with a unit has a row. Either one alone would let the lists drift apart.
  std::set<std::string> rows;
  for (const tu_row& r : tu_rows()) {
    const std::string key = tu_key(r.block, r.name, r.when);
    EXPECT_TRUE(rows.insert(key).second) << "second row of " << key;
    const table_column_note* note = tu_note(key);
    ASSERT_NE(note, nullptr) << key;
    EXPECT_FALSE(note->unit.empty()) << key << " has a row but no unit";
  }
  const std::string text = tu_reference();
  for (const table_column_note& c : table_column_notes()) {
    if (c.unit.empty()) continue;
    const std::string key = tu_key(c.block, c.name, c.when);
    SCOPED_TRACE(key);
    EXPECT_EQ(rows.count(key), 1u) << "a column with a unit and no row";
    // A conditional reading is shown with its condition, for example `VALUE` (TYPE 1), so the two
    // readings of one column are two separate lines of the table.
    std::string name = "`" + std::string(c.name) + "`";
    if (!c.when.empty()) name += " (" + std::string(c.when) + ")";
    // The bars and spaces around the unit make it a whole cell of the table: a stated "m" is not
    // satisfied by a line that shows "mm".
    const std::string line = "\n| " + std::string(c.column) + " | " + name + " | " + std::string(c.unit) + " | ";
    // The search stays within the block's own section, because names such as THETA and POROSITY
    // occur in several blocks.
    EXPECT_NE(tu_block_section(text, c.block).find(line), std::string::npos) << line;
  }
}

// The consumers of values held as written use them in the stated units.
TEST_F(TableUnits, ConsumersUseTheStatedUnits) {
  // ROUGH_EXP in 1/m: n exp(-EXPONENT h) with the depth h in m.
  EXPECT_DOUBLE_EQ(effective_roughness(0.05, 2.0, 0.5), 0.05 * std::exp(-1.0));

  // STORAGE_CAPACITY in mm against rain in mm/h: 10 mm/h for an hour on a
  // 2.5 mm canopy leaves 7.5 mm/h; 2.5 mm over 900 m2 is 2.25 m3.
  {
    // Index 0 is unused and cell 1 is the only cell. The coefficient is zero, so the storage alone
    // takes rain: 2.5 mm of the 10 mm that fall in the 3600 s.
    const std::vector<double> storage = {0.0, 2.5}, coeff = {0.0, 0.0}, rain = {0.0, 10.0};
    std::vector<double> eff(2, 0.0), held(2, 0.0);
    double volume = 0.0;
    canopy_interception(1, 3600.0, storage, coeff, rain, eff, held, volume, 30.0, 6, 0, 40.0, 0, {}, 0, 0, 0, 0,
                        nullptr);
    EXPECT_DOUBLE_EQ(eff[1], 7.5);
    EXPECT_DOUBLE_EQ(held[1], 2.5);
    EXPECT_DOUBLE_EQ(volume, 2.25);
  }

  // OVERLAND_BOUNDARY VALUE of TYPE 2 in m: the cell (ground 17 m) starts
  // with VALUE - 17 m of water.
  {
    tu_values v = tu_family_values("boundary");
    run_family("boundary", v);
    // An ASSERT that failed inside the family returned only from there, so this stops the block
    // before it works on a half-filled model.
    ASSERT_FALSE(HasFatalFailure());
    apply_overland_boundaries(*m, 1.0);
    ASSERT_EQ(global_error.fatal, 0);
    // With the table's 17.25 the depth is 0.25 m. VALUE is thus used as an elevation and not as a
    // depth.
    EXPECT_NEAR(m->ov_depth[7], std::stod(v["OVERLAND_BOUNDARY/VALUE/TYPE 2"]) - 17.0, 1e-12);
  }

  // DETACH_CRIT in Pa, DETACH_COEF and DETACH_EXP with it: flow detachment
  // on cell 4 at slope 0.01 and depth 0.01 m (bed shear 9792.342 x S x h
  // Pa) erodes DETACH_COEF x (tau - DETACH_CRIT)^DETACH_EXP x dt x area /
  // 2645.23 m3.
  {
    tu_values v = tu_family_values("sediment");
    run_family("sediment", v);
    ASSERT_FALSE(HasFatalFailure());
    const ov_sediment_record& s = *m->sed_params;
    // Gives 0.979 Pa, above the critical 0.5. It has to stay above, since the power 1.5 of a
    // negative excess is not a number.
    const double tau = 9792.342 * 0.01 * 0.01;
    flow_detachment(*m, 4, 0.01, 0.01, 1.0, s.detach_coef[4], s.detach_exp[4], s.detach_crit[4], 1.0);
    // The excess 0.479 Pa to the power 1.5 is about 0.332; times 1e-5 and 900 m2 for one second
    // that is about 0.003 kg, and over 2645.23 kg/m3 about 1.13e-6 m3.
    const double expected = std::stod(v["SOIL_EROSION_PROPS/DETACH_COEF"]) *
                            std::pow(tau - std::stod(v["SOIL_EROSION_PROPS/DETACH_CRIT"]),
                                     std::stod(v["SOIL_EROSION_PROPS/DETACH_EXP"])) *
                            tu_cell_area / 2645.23;
    // The limit is scaled by the expected volume, because a fixed limit such as 1e-6 would be
    // nearly as large as the result itself.
    EXPECT_NEAR(m->ov_sed_vol_eroded[4][0], expected, 1e-9 * expected);
  }
}

// THICKNESS of the Richards columns in cm: with the water table, the nodes
// below the soil column fill the rest of the 2 m to the aquifer bottom, so
// three 50 cm layers leave 0.5 m, two nodes of 0.25 m.
TEST_F(TableUnits, RichardsLayerThicknessIsInCentimetres) {
  read_fixture_cells();
  // In the Brooks block's column order the seventh value is THICKNESS, 50, and the tenth is DZ,
  // 10.
  const std::string layer = " 1 0.42 0.04 0.3 0.1 0.2 50 0.5 20 10";
  use_table("RICHARDS_EQN_INFILTRATION_BROOKS Cells\nNUM_IDS 1\nNUM_SOIL_LAYERS 3\nID  DESCRIPTION  VALUES\n1" + layer +
            "\n" + layer + "\n" + layer + "\n");
  const int n = m->num_cells;
  std::vector<int> soiltype(static_cast<std::size_t>(n) + 1, 0), numcells(soiltype), numtot(soiltype);
  // Surface at 12 m and aquifer bottom at 10 m leave the 2 m that the soil column and the nodes
  // below it have to share.
  std::vector<double> elev(static_cast<std::size_t>(n) + 1, 12.0), bottom(static_cast<std::size_t>(n) + 1, 10.0);
  std::vector<soil_type_record> types;
  richards_soil_columns columns;
  columns.num_cells = n;
  columns.numcells = &numcells;
  columns.numtot = &numtot;
  // Needed for the nodes below the soil to be added; the elevations, the spacing and numtot set
  // around it serve that step.
  columns.water_table_on = 1;
  columns.elev = &elev;
  columns.bottom_elev = &bottom;
  columns.aquifer_delta_z = 0.25;
  double north = 0, south = 0, east = 0, west = 0;
  int rows = 0, cols = 0;
  testing::internal::CaptureStdout();
  const int got = read_richards_table(m->mapping_table, richards_brooks, soiltype, north, south, east, west, rows, cols,
                                      std::span<int>(m->mask), m->rows, m->cols, 1, columns, types);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_GT(got, 0) << out;
  ASSERT_EQ(global_error.fatal, 0) << out;
  // Two nodes come from 0.5 m / 0.25 m. If the 50 were taken as mm, the soil would fill only 0.15
  // m and leave 1.85 m, more than seven spacings, so the count would differ.
  EXPECT_EQ(numtot[4], types[1].num3 + 2 + 1);
}

// The reference finds nothing wrong with itself: every block the file may
// hold has its note, no column is listed twice, and each block lists as
// many columns as its reader reads.
TEST(TableUnitsCheck, ReferenceMatchesTheReaders) {
  std::string problems;
  const std::string text = mapping_table_reference_text(problems);
  EXPECT_EQ(problems, "");
  // rfind with position 0 tests whether the text begins with the heading, without searching
  // further.
  EXPECT_EQ(text.rfind("\n## Mapping-table columns\n", 0), 0u);
  // The soil-moisture value is the initial water content, not the deficit.
  const std::string moisture = tu_block_section(text, "GREEN_AMPT_INITIAL_SOIL_MOISTURE");
  // The wording itself is pinned: rephrasing this note in the reference means changing it here
  // too.
  EXPECT_NE(moisture.find("Initial volumetric water content of the soil, not the moisture deficit"), std::string::npos);
  // The document closes with the section.
  std::string card_problems;
  const std::string document = card_reference_text(card_problems);
  // The section must appear in the full reference unchanged, character for character.
  EXPECT_NE(document.find(text), std::string::npos);
}

// The title lines of the bundled examples' tables name each column as the
// reference does, with the reference's unit where they give one
// ("KSAT(cm/h)").
TEST(TableUnitsCheck, BundledExampleTablesNameTheColumnsAsTheReference) {
  // Counts the title lines actually compared, so that the final check can tell a pass from a
  // search that found nothing.
  std::size_t titles = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(WADRO_SOURCE_DIR) + "/examples")) {
    if (entry.path().extension() != ".cmt") continue;
    const std::string path = entry.path().string();
    std::istringstream in(read_file(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // Files with CR LF line ends would otherwise leave a carriage return on the last name or
      // unit of the title.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int code = mapping_table_code(lines[i]);
      const std::string word = mapping_table_name(code);
      bool noted = false;
      for (const table_block_note& b : table_block_notes()) noted = noted || b.word == word;
      // Skips value rows, titles and keyword lines that open no block with a note, such as the
      // count lines.
      if (code == block_none || !noted) continue;
      SCOPED_TRACE(path + ": " + word);
      // The title line: the first line after the count line that is no
      // keyword line.
      const int count_code = code == block_sediments ? block_num_sed : block_num_ids;
      std::size_t t = i + 1;
      while (t < lines.size() && mapping_table_code(lines[t]) != count_code) ++t;
      // Steps past the count line, then the next loop passes over further keyword lines, such as
      // the NUM_SED of SOIL_EROSION_PROPS.
      ++t;
      while (t < lines.size() && mapping_table_code(lines[t]) != block_none) ++t;
      // Fails when the file ends before a title line, ahead of the indexing below.
      ASSERT_LT(t, lines.size());
      // The names begin where the values do. SEDIMENTS has a 40-character description, and for the
      // others the column number counts from 1 and is lowered to an index.
      const std::size_t from = code == block_sediments ? 40 : static_cast<std::size_t>(table_value_column) - 1;
      // substr throws when it starts beyond the end of the line, so a short title is reported here
      // first.
      ASSERT_GT(lines[t].size(), from) << lines[t];
      // Names are split at blanks, so a unit given in a title must be written without a space
      // inside it.
      std::istringstream names(lines[t].substr(from));
      std::vector<std::string> tokens;
      for (std::string token; names >> token;) tokens.push_back(token);
      std::size_t k = 0;
      for (const table_column_note& c : table_column_notes()) {
        // Only notes whose column is a plain number take part; a value given on a line of its own
        // has no name in the title.
        if (c.block != word || !std::all_of(c.column.begin(), c.column.end(), [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; })) continue;
        // k is the number of columns matched so far, so the notes of a block must list their
        // numbers rising from 1 without a gap. After a gap the remaining columns would be passed
        // over unchecked.
        if (std::stoul(std::string(c.column)) != k + 1) continue;  // a second reading of the same column
        ASSERT_LT(k, tokens.size()) << lines[t];
        const std::string& token = tokens[k++];
        const std::size_t paren = token.find('(');
        EXPECT_EQ(token.substr(0, paren), c.name) << lines[t];
        // A title without a unit is accepted. Otherwise the length drops both brackets:
        // "KSAT(cm/h)" has ten characters with the bracket at 4, and 10 - 4 - 2 leaves the four of
        // "cm/h".
        if (paren == std::string::npos) continue;
        // The unit the title gives must be the one a reading of the column states.
        const std::string unit = token.substr(paren + 1, token.size() - paren - 2);
        // Looks through every reading of the column and not just the first, so a title may give
        // the unit of any one of them, for instance the metres of a TYPE 2 VALUE.
        bool stated = false;
        for (const table_column_note& d : table_column_notes())
          stated = stated || (d.block == c.block && d.column == c.column && d.unit == unit);
        EXPECT_TRUE(stated) << token;
      }
      ++titles;
    }
  }
  // Guards against a moved examples folder or a changed keyword leaving the loop with nothing to
  // compare and the test passing regardless.
  EXPECT_GE(titles, 20u);
}
