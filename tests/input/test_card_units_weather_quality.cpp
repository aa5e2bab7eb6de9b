// The units docs/cards.md gives the cards of the precipitation, weather,
// evapotranspiration and snow group, the sediment, contaminant and nutrient
// groups and the output and coupling group, checked against the program.
//
// Each row gives a card a value in the project of a bundled example (or a
// map of cells holding it), runs the program's own start-up on it (the whole
// run where only the run shows the value), and compares what the model then
// holds with the value converted by hand from the unit the document states.
// Where the program keeps a value as given, a small physics call with a known
// answer shows the step that uses it works in that unit, once for each unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "channel/channel_state.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "input/card_reference.h"
#include "input/cards.h"
#include "input/grid_readers.h"
#include "overland/ade_routing.h"
#include "overland/outlet_outflow.h"
#include "quality/chan_sand.h"
#include "quality/chan_wq_routing.h"
#include "quality/nsm.h"
#include "quality/quality_steps.h"
#include "run/driver.h"
#include "run/model.h"
#include "run/point_sources_setup.h"
#include "tests/channel/channel_fixture.h"
#include "tests/support/bundled_examples.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"
#include "weather/evapo_trans.h"
#include "weather/hmet_reader.h"
#include "weather/snow_melt.h"
#include "weather/weather_steps.h"

namespace {

// ---------------------------------------------------------------------------
// Units and their conversion

// A unit: what it measures and its size in the base unit of that measure
// (m, s, m/s, kg/m3, ...). Temperatures are differences or values in degrees
// Celsius alike, so no offset is needed.
struct wq_unit {
  std::string_view name;
  std::string_view measure;
  double size;
};

constexpr wq_unit wq_units[] = {
    {"m", "length", 1.0},
    {"cm", "length", 0.01},
    {"mm", "length", 0.001},
    {"s", "time", 1.0},
    {"min", "time", 60.0},
    {"h", "time", 3600.0},
    {"m/s", "speed", 1.0},
    {"cm/h", "speed", 0.01 / 3600.0},
    {"mm/h", "speed", 0.001 / 3600.0},
    {"°C", "temperature", 1.0},
    {"°C/m", "lapse rate", 1.0},
    {"°C/km", "lapse rate", 0.001},
    {"1/s", "rate", 1.0},
    {"1/day", "rate", 1.0 / 86400.0},
    {"m2/s", "diffusivity", 1.0},
    {"g/m3", "concentration", 0.001},
    {"mg/L", "concentration", 0.001},
    {"kg/m3", "concentration", 1.0},
    {"s/m", "resistance", 1.0},
    {"s/m^(1/3)", "Manning roughness", 1.0},
    {"mm/(°C·6h)", "melt factor", 1.0},
    {"mm/(°C·h)", "melt factor", 6.0},
    {"fraction (0-1)", "fraction", 1.0},
    {"dimensionless", "ratio", 1.0},
    {"pH", "pH", 1.0},
};

const wq_unit* find_wq_unit(std::string_view name) {
  for (const wq_unit& u : wq_units)
    if (u.name == name) return &u;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The document

const std::string& wq_reference() {
  static const std::string text = [] {
    std::string problems;  // the document's own tests report them
    return card_reference_text(problems);
  }();
  return text;
}

// The unit cell of a card's row in the document ("?" when it has no row).
std::string wq_unit_cell(std::string_view word) {
  const std::string& text = wq_reference();
  const std::size_t at = text.find("\n| `" + std::string(word) + "` | ");
  if (at == std::string::npos) return "?";
  const std::size_t values = text.find(" | ", at + 4);
  const std::size_t unit = text.find(" | ", values + 3);
  const std::size_t end = text.find(" | ", unit + 3);
  if (values == std::string::npos || unit == std::string::npos || end == std::string::npos) return "?";
  // A blank cell is "|  |": the unit is what lies between the two bars.
  std::string cell = text.substr(unit + 3, end - unit - 3);
  return cell == " " ? std::string() : cell;
}

// ---------------------------------------------------------------------------
// A run of a bundled example with a changed project

enum class wq_phase { open, start, whole_run };

struct wq_project {
  const char* example;  // folder under examples/
  const char* project;  // its project file
  const char* drop;     // a line taken out of the project ("" none)
  const char* lines;    // lines added at its end
  const char* map;      // a map of the example's grid written with every cell holding the value ("" none)
  double value;         // the value of the map's cells
  const char* file = "";       // a further file written ("" none)
  const char* file_text = "";  // and its text
};

// The first six lines (the header) of a map.
std::string wq_map_header(const std::string& map) {
  std::size_t at = 0;
  for (int k = 0; k < 6 && at != std::string::npos; ++k) at = map.find('\n', at + 1);
  return at == std::string::npos ? map : map.substr(0, at + 1);
}

int wq_header_count(const std::string& header, const std::string& key) {
  const std::size_t at = header.find(key);
  return at == std::string::npos ? 0 : std::stoi(header.substr(at + key.size()));
}

// A map over the example's mask grid with every cell holding value.
std::string wq_uniform_map(const std::string& mask, double value) {
  const std::string header = wq_map_header(mask);
  const int rows = wq_header_count(header, "rows:");
  const int cols = wq_header_count(header, "cols:");
  std::ostringstream text;
  text.precision(17);
  text << header;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) text << (c > 0 ? " " : "") << value;
    text << "\n";
  }
  return text.str();
}

// Runs the changed project in a folder of its own up to `phase` and returns
// what `held` reads from the model then; `ok` is false (and the console is
// in `console`) when the run stopped before.
template <class Held>
double wq_run_example(const wq_project& p, wq_phase phase, Held held, bool& ok, std::string& console) {
  temp_dir dir(true);
  bundled::copy_example_inputs(p.example, dir.path());
  std::string text = read_file(p.project);
  if (*p.drop != '\0') {
    const std::string line = std::string(p.drop) + "\n";
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << p.drop;
    if (at != std::string::npos) text.erase(at, line.size());
  }
  write_file(p.project, text + p.lines);
  if (*p.map != '\0') {
    std::filesystem::create_directories(std::filesystem::path(p.map).parent_path().empty()
                                            ? std::filesystem::path(".")
                                            : std::filesystem::path(p.map).parent_path());
    write_file(p.map, wq_uniform_map(read_file("mask.asc"), p.value));
  }
  if (*p.file != '\0') write_file(p.file, p.file_text);
  global_error = error_record{};
  double value = std::nan("");
  ok = false;
  console = stdout_of([&] {
    run_request request;
    request.project_path = p.project;
    simulation_run run(std::move(request));
    bool going = run.open();
    if (going && phase != wq_phase::open) going = run.start();
    if (going && phase == wq_phase::whole_run) {
      for (long pass = 0; pass < 1000000 && run.step(); ++pass) {
      }
      going = run.end();
    }
    if (going && run.state() != nullptr) {
      value = held(*run.state());
      ok = true;
    }
    run.close();
  });
  global_error = error_record{};
  return value;
}

// ---------------------------------------------------------------------------
// The rows

struct wq_unit_row {
  const char* card;
  const char* unit;       // the unit the document states
  double given;           // the value the card (or its map) gives
  wq_project project;
  wq_phase phase;
  const char* held_unit;  // the unit of what `held` reads
  double (*held)(model& m);
};

// The first node of the first channel link (not a structure or lake).
int wq_first_channel_position(const model& m) {
  for (int l = 1; l <= m.num_links && static_cast<std::size_t>(l) < m.ltype.size(); ++l) {
    const auto k = static_cast<std::size_t>(l);
    if ((m.ltype[k] & (link_structure | link_lake)) == 0 && m.nx[k] >= 1) return 1 + l * m.nodes_dim;
  }
  return -1;
}

// The concentration of overland species k in cell 1, from its mass and the
// cell's water: g per m3 of water.
double wq_overland_species_concentration(model& m, int k) {
  const double mass = m.nsm->ov.species[static_cast<std::size_t>(k)].mass_data()[1];
  return mass / (m.grid_size * m.grid_size * m.ov_depth[1]);
}

double wq_stream_species_concentration(model& m, int k) {
  return m.nsm->st.species[static_cast<std::size_t>(k)].conc_data()[wq_first_channel_position(m)];
}

// The minimal example rains 36 mm/h (1e-5 m/s) for 20 minutes (1200 s) over
// its 16 cells of 30 m; the run's rain volume gives back either value.
constexpr double wq_minimal_area = 16 * 30.0 * 30.0;
constexpr const char* wq_minimal_rain = "RAIN_INTENSITY 36\nRAIN_DURATION 20\n";

// The bundled examples the rows change.
constexpr wq_project wq_minimal(const char* lines, const char* map = "", double value = 0.0) {
  return {"minimal", "minimal.prj", "", lines, map, value};
}
constexpr wq_project wq_longterm(const char* lines, const char* map = "", double value = 0.0) {
  return {"longterm", "longterm.prj", "", lines, map, value};
}
// The long-term example with the Penman-Monteith evapotranspiration, which
// reads the vegetation maps.
constexpr wq_project wq_penman(const char* lines, const char* map, double value) {
  return {"longterm", "longterm.prj", "ET_CALC_DEARDORFF", lines, map, value};
}
constexpr wq_project wq_erosion(const char* lines) { return {"erosion", "erosion.prj", "", lines, "", 0.0}; }
constexpr wq_project wq_nutrients(const char* lines) { return {"nutrients", "nutrients.prj", "", lines, "", 0.0}; }
constexpr wq_project wq_basin_quality(const char* lines) {
  return {"basin", "basin_quality.prj", "", lines, "", 0.0};
}
// The nutrient sub-model on the basin's channels: the aquatic environment
// of one zone over the whole grid, every rate 0.
constexpr wq_project wq_basin_nutrients(const char* lines) {
  return {"basin",       "basin_quality.prj", "", lines, "aq_zone.idx", 1.0,
          "aq_zone.txt", "AQUATIC_ENV_NSM10\nOV_MAP aq_zone.idx\nNUM_IDS 1\nID  PARAMETERS\n1\nDEFAULT\n"};
}

// The rows of the initial concentrations: overland by the mass they give
// the water of a cell, in the channels by what the nodes hold.
#define WQ_NUTRIENT_ROWS(card, slot, given)                                       \
  {card, "mg/L", given, wq_nutrients(card " " #given "\n"), wq_phase::open, "g/m3", \
   [](model& m) { return wq_overland_species_concentration(m, slot); }}
#define WQ_STREAM_ROWS(card, slot, given)                                                          \
  {card,           "mg/L",                                                                          \
   given,          wq_basin_nutrients("NUTRIENTS\nAQ_ENV aq_zone.txt\n" card " " #given "\n"),   \
   wq_phase::open, "g/m3",                                                                          \
   [](model& m) { return wq_stream_species_concentration(m, slot); }}

const std::vector<wq_unit_row>& wq_unit_rows() {
  static const std::vector<wq_unit_row> rows = {
      // Uniform rain: the run's rain volume over the area and the duration,
      // or over the area and the intensity.
      {"RAIN_INTENSITY", "mm/h", 36.0, wq_minimal(wq_minimal_rain), wq_phase::whole_run, "m/s",
       [](model& m) { return m.rain_volume_all / wq_minimal_area / 1200.0; }},
      {"RAIN_DURATION", "min", 20.0, wq_minimal(wq_minimal_rain), wq_phase::whole_run, "s",
       [](model& m) { return m.rain_volume_all / wq_minimal_area / 1e-5; }},
      // Output intervals, in whole steps of the run.
      {"HYD_FREQ", "min", 7.0, wq_minimal("HYD_FREQ 7\n"), wq_phase::open, "s",
       [](model& m) { return m.hyd_freq * m.dt; }},
      {"MAP_FREQ", "min", 12.0, wq_minimal("MAP_FREQ 12\n"), wq_phase::open, "s",
       [](model& m) { return m.map_freq * m.dt; }},
      {"KINETICS_TIMESTEP_FACTOR", "dimensionless", 3.0, wq_minimal("KINETICS_TIMESTEP_FACTOR 3\n"), wq_phase::open,
       "dimensionless", [](model& m) { return m.kinetics_timestep_factor; }},
      // Snow and weather of the long-term example.
      {"INIT_SWE_DEPTH", "m", 0.05, wq_longterm("INIT_SWE_DEPTH 0.05\n"), wq_phase::open, "m",
       [](model& m) { return m.swe[1]; }},
      {"INIT_SWE_DEPTH", "m", 0.07, wq_longterm("INIT_SWE_DEPTH swe.asc\n", "swe.asc", 0.07), wq_phase::open, "m",
       [](model& m) { return m.swe[5]; }},
      {"SNOW_TEMP_BASE", "°C", 1.5, wq_longterm("SNOW_TEMP_BASE 1.5\n"), wq_phase::open, "°C",
       [](model& m) { return m.snow_temp_base; }},
      {"NWSRFS_MF_MAX", "mm/(°C·6h)", 2.4, wq_longterm("NWSRFS_MF_MAX 2.4\n"), wq_phase::open, "mm/(°C·6h)",
       [](model& m) { return m.MF_Max[1]; }},
      {"NWSRFS_MF_MIN", "mm/(°C·6h)", 0.6, wq_longterm("NWSRFS_MF_MIN 0.6\n"), wq_phase::open, "mm/(°C·6h)",
       [](model& m) { return m.MF_Min[1]; }},
      {"NWSRFS_NMF", "mm/(°C·6h)", 0.3, wq_longterm("NWSRFS_NMF 0.3\n"), wq_phase::open, "mm/(°C·6h)",
       [](model& m) { return m.NMF[1]; }},
      {"NWSRFS_FR_USE", "dimensionless", 0.5, wq_longterm("NWSRFS_FR_USE 0.5\n"), wq_phase::open, "dimensionless",
       [](model& m) { return m.fr_use[1]; }},
      {"NWSRFS_SCF", "dimensionless", 1.2, wq_longterm("NWSRFS_SCF 1.2\n"), wq_phase::open, "dimensionless",
       [](model& m) { return m.snow_precip_factor[1]; }},
      {"NWSRFS_TIPM", "dimensionless", 0.3, wq_longterm("NWSRFS_TIPM 0.3\n"), wq_phase::open, "dimensionless",
       [](model& m) { return m.TIPM[1]; }},
      {"NWSRFS_PLWHC", "fraction (0-1)", 0.1, wq_longterm("NWSRFS_PLWHC 0.1\n"), wq_phase::open, "fraction (0-1)",
       [](model& m) { return m.PLWHC[1]; }},
      {"SNOW_ROUGHNESS", "s/m^(1/3)", 0.2, wq_longterm("SNOW_ROUGHNESS 0.2\n"), wq_phase::open, "s/m^(1/3)",
       [](model& m) { return m.snow_manning_n; }},
      {"SNOW_DARCY", "m/s", 1e-4, wq_longterm("ROUTE_LAT_SNOW\nSNOW_DARCY 0.0001\n"), wq_phase::open, "m/s",
       [](model& m) { return m.snow_darcy; }},
      {"HMET_ELEV_GAGE", "m", 150.0, wq_longterm("OROGVAR_HMET\nHMET_ELEV_GAGE 150\n"), wq_phase::open, "m",
       [](model& m) { return m.orog_gage_elev; }},
      {"HMET_LAPSE_RATE", "°C/km", -6.5, wq_longterm("OROGVAR_HMET\nHMET_LAPSE_RATE -6.5\n"), wq_phase::open, "°C/km",
       [](model& m) { return m.orog_lapse_rate; }},
      // The vegetation maps of the Penman-Monteith evapotranspiration (each
      // value other than the example's mapping table gives).
      {"ALBEDO", "fraction (0-1)", 0.18, wq_penman("ET_CALC_PENMAN\nALBEDO albedo.asc\n", "albedo.asc", 0.18),
       wq_phase::open, "fraction (0-1)", [](model& m) { return m.et_param_maps[0][1]; }},
      {"VHEIGHT", "m", 0.5, wq_penman("ET_CALC_PENMAN\nVHEIGHT height.asc\n", "height.asc", 0.5), wq_phase::open, "m",
       [](model& m) { return m.et_param_maps[1][1]; }},
      {"TCOEFF", "fraction (0-1)", 0.6, wq_penman("ET_CALC_PENMAN\nTCOEFF tcoeff.asc\n", "tcoeff.asc", 0.6),
       wq_phase::open, "fraction (0-1)", [](model& m) { return m.et_param_maps[2][1]; }},
      {"CANOPY", "s/m", 70.0, wq_penman("ET_CALC_PENMAN\nCANOPY canopy.asc\n", "canopy.asc", 70.0), wq_phase::open,
       "s/m", [](model& m) { return m.et_param_maps[3][1]; }},
      {"WILTING_POINT", "fraction (0-1)", 0.09,
       wq_penman("ET_CALC_PENMAN\nWILTING_POINT wilting.asc\n", "wilting.asc", 0.09), wq_phase::open, "fraction (0-1)",
       [](model& m) { return m.wilting_theta[1]; }},
      // Sediment of the erosion example.
      {"SAND_SIZE", "mm", 0.1, wq_erosion("SAND_SIZE 0.1\n"), wq_phase::open, "mm",
       [](model& m) { return m.sed_params->sand_size; }},
      {"WATER_TEMP", "°C", 12.0, wq_erosion("WATER_TEMP 12\n"), wq_phase::open, "°C",
       [](model& m) { return m.sed_params->water_temp; }},
      {"SED_POROSITY", "fraction (0-1)", 0.35, wq_erosion("SED_POROSITY 0.35\n"), wq_phase::open, "fraction (0-1)",
       [](model& m) { return m.sed_params->sed_porosity; }},
      // Channel contaminants of the basin's quality example.
      {"CHAN_DECAY_COEF", "1/day", 8.64, wq_basin_quality("CHAN_DECAY_COEF 8.64\n"), wq_phase::open, "1/s",
       [](model& m) { return m.chan_decay_coef[1][wq_first_channel_position(m)]; }},
      {"CHAN_DISP_COEF", "m2/s", 2.0, wq_basin_quality("CHAN_DISP_COEF 2\n"), wq_phase::open, "m2/s",
       [](model& m) { return m.chan_disp_table[1][wq_first_channel_position(m)]; }},
      // The basin's channels start dry: the concentration waits for water.
      {"INIT_CHAN_CONC", "mg/L", 5.0, wq_basin_quality("INIT_CHAN_CONC 5\n"), wq_phase::open, "g/m3",
       [](model& m) { return m.init_chan_conc; }},
      // The nutrient sub-model: the pH by its hydrogen ions, the initial
      // concentrations by the masses they give the water of a cell.
      {"CHAN_PH", "pH", 6.5, wq_nutrients("CHAN_PH 6.5\n"), wq_phase::open, "pH",
       [](model& m) { return -std::log10(m.nsm->ov.h_ion); }},
      WQ_NUTRIENT_ROWS("OV_INIT_NO2", 0, 1.5),
      WQ_NUTRIENT_ROWS("OV_INIT_NO3", 1, 3.5),
      WQ_NUTRIENT_ROWS("OV_INIT_NH4", 2, 0.5),
      WQ_NUTRIENT_ROWS("OV_INIT_ON", 3, 2.0),
      WQ_NUTRIENT_ROWS("OV_INIT_OP", 4, 0.25),
      WQ_NUTRIENT_ROWS("OV_INIT_DP", 5, 0.75),
      WQ_NUTRIENT_ROWS("OV_INIT_ALG", 6, 4.0),
      WQ_NUTRIENT_ROWS("OV_INIT_CBOD", 7, 6.0),
      WQ_NUTRIENT_ROWS("OV_INIT_DO", 8, 8.0),
      WQ_STREAM_ROWS("ST_INIT_NO2", 0, 1.5),
      WQ_STREAM_ROWS("ST_INIT_NO3", 1, 3.5),
      WQ_STREAM_ROWS("ST_INIT_NH4", 2, 0.5),
      WQ_STREAM_ROWS("ST_INIT_ON", 3, 2.0),
      WQ_STREAM_ROWS("ST_INIT_OP", 4, 0.25),
      WQ_STREAM_ROWS("ST_INIT_DP", 5, 0.75),
      WQ_STREAM_ROWS("ST_INIT_ALG", 6, 4.0),
      WQ_STREAM_ROWS("ST_INIT_CBOD", 7, 6.0),
      WQ_STREAM_ROWS("ST_INIT_DO", 8, 8.0),
      // Grids the ecological model leaves in the folder exchange/, read at
      // the start of a run inside the host environment.
      {"KSAT_FROM_OMBA", "cm/h", 3.6,
       wq_minimal("ZEL\nOMBA omba.txt\nOMBA_FIRST\nKSAT_FROM_OMBA ksat.asc\n", "exchange/ksat.asc", 3.6),
       wq_phase::start, "m/s", [](model& m) { return m.hyd_cond[1]; }},
      {"MOIST_FROM_OMBA", "fraction (0-1)", 0.3,
       wq_minimal("ZEL\nOMBA omba.txt\nOMBA_FIRST\nMOIST_FROM_OMBA moist.asc\n", "exchange/moist.asc", 0.3),
       wq_phase::start, "fraction (0-1)", [](model& m) { return m.init_moisture[1]; }},
      {"ROUGH_FROM_OMBA", "s/m^(1/3)", 0.08,
       wq_minimal("ZEL\nOMBA omba.txt\nOMBA_FIRST\nROUGH_FROM_OMBA rough.asc\n", "exchange/rough.asc", 0.08),
       wq_phase::start, "s/m^(1/3)", [](model& m) { return m.dist_rough[1]; }},
  };
  return rows;
}

#undef WQ_NUTRIENT_ROWS
#undef WQ_STREAM_ROWS

// The units a physics test below shows a step works in, for the values the
// program keeps as the card gives them; the pH's row reads it back from the
// hydrogen ions the nutrient sub-model works with.
const std::set<std::string, std::less<>> wq_units_shown_by_physics = {
    "m",   "°C",         "dimensionless", "fraction (0-1)", "s/m^(1/3)", "m/s", "s/m",
    "pH",  "mm/(°C·6h)", "°C/km",         "mm",             "m2/s"};

// The cards of the four groups, in table order: from the first card of the
// precipitation group, which the three others follow, to the end of the
// table.
std::vector<const card_row*> wq_group_cards() {
  std::string_view first;
  for (const card_group& group : card_groups())
    if (group.title == "Precipitation, weather, evapotranspiration and snow") first = group.first;
  EXPECT_FALSE(first.empty());
  std::vector<const card_row*> cards;
  bool in = false;
  for (const card_row& row : card_table()) {
    in = in || row.word == first;
    if (in) cards.push_back(&row);
  }
  return cards;
}

class CardUnitsWeatherQuality : public testing::TestWithParam<std::size_t> {};

}  // namespace

// ---------------------------------------------------------------------------
// Every unit against the program

TEST_P(CardUnitsWeatherQuality, HeldValueIsTheGivenValueInTheStatedUnit) {
  const wq_unit_row& row = wq_unit_rows()[GetParam()];
  SCOPED_TRACE(std::string(row.card) + " (" + row.project.lines + ")");
  EXPECT_EQ(wq_unit_cell(row.card), row.unit) << "the unit docs/cards.md gives the card";
  const wq_unit* stated = find_wq_unit(row.unit);
  const wq_unit* held = find_wq_unit(row.held_unit);
  ASSERT_NE(stated, nullptr) << "no conversion known for " << row.unit;
  ASSERT_NE(held, nullptr) << "no conversion known for " << row.held_unit;
  ASSERT_EQ(stated->measure, held->measure) << row.unit << " and " << row.held_unit << " measure different things";
  bool ok = false;
  std::string console;
  const double value = wq_run_example(row.project, row.phase, row.held, ok, console);
  ASSERT_TRUE(ok) << console;
  const double expected = row.given * stated->size / held->size;
  // The run's clock is a Julian date: its steps are exact to about 1e-8.
  EXPECT_NEAR(value, expected, 1e-6 * std::fabs(expected)) << "given " << row.given << " " << row.unit;
}

INSTANTIATE_TEST_SUITE_P(Rows, CardUnitsWeatherQuality, testing::Range<std::size_t>(0, wq_unit_rows().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::string(wq_unit_rows()[info.param].card) + "_" +
                                  std::to_string(info.param);
                         });

// Every card of the groups whose row in the document has a unit has a row
// above, and a unit the program keeps as given has its physics test below;
// the cards whose values nothing uses state no unit.
TEST(CardUnitsWeatherQualityCoverage, EveryStatedUnitIsChecked) {
  std::set<std::string, std::less<>> checked;
  for (const wq_unit_row& row : wq_unit_rows()) {
    checked.insert(row.card);
    if (std::string_view(row.unit) == row.held_unit) {
      EXPECT_TRUE(wq_units_shown_by_physics.count(row.unit) == 1)
          << row.card << ": the program keeps " << row.unit << " as given, and no physics test shows it";
    }
  }
  std::size_t with_unit = 0;
  for (const card_row* row : wq_group_cards()) {
    SCOPED_TRACE(std::string(row->word));
    const std::string unit = wq_unit_cell(row->word);
    ASSERT_NE(unit, "?");
    if (unit.empty()) continue;
    ++with_unit;
    EXPECT_EQ(checked.count(row->word), 1u) << "the unit " << unit << " has no row";
    EXPECT_FALSE(row->no_effect) << "a card without effect has no unit to check";
  }
  EXPECT_GE(with_unit, 40u);
  // The cards that stand for values nothing reads carry none.
  for (const char* word : {"SNOW_REYNOLDS", "NWSRFS_FUA", "SILT_SIZE", "OV_DECAY_COEF", "NO2_KM", "OV_DOC_INIT",
                           "OV_DISPERSION", "CONTAM_MAP", "X_FREQ"})
    EXPECT_EQ(wq_unit_cell(word), "") << word;
  // A wind function the snow melt never reads is marked as such.
  ASSERT_NE(find_card("NWSRFS_FUA"), nullptr);
  EXPECT_TRUE(find_card("NWSRFS_FUA")->no_effect);
}

// ---------------------------------------------------------------------------
// The steps that use the values as given

namespace {

// One cell of 10 m of a long-term run, 36 mm/h of rain on it for 100 s.
std::unique_ptr<model> wq_rain_cell(double air_temp) {
  auto m = std::make_unique<model>();
  m->num_cells = 1;
  m->grid_size = 10.0;
  m->long_term = 1;
  m->eb_snow = 1;  // the melt waits for warmth above the snow base
  m->rain_rate = {0.0, 36.0};
  m->ov_depth = {0.0, 0.0};
  m->ov_work = {0.0, 0.0};
  m->swe = {0.0, 0.05};
  m->snow_precip_factor = {0.0, 1.2};
  m->snow_temp_base = 0.5;
  m->air_temp = air_temp;
  m->precip_state = 1;
  m->current_time = 2453202.0;
  m->ov_last_time = m->current_time - 100.0 / 86400.0;
  m->ov_next_time = m->current_time;
  m->step_days = 1.0 / 86400.0;
  return m;
}

}  // namespace

// Snow water equivalent in m (INIT_SWE_DEPTH), the snow base in degrees C
// (SNOW_TEMP_BASE) and the snow correction as a plain multiple (NWSRFS_SCF):
// 36 mm/h for 100 s is 1 mm of water; at 0 C, under the 0.5 C base, it falls
// as snow and the pack of 0.05 m gains 1.2 x 0.001 m; at 1 C it is rain on
// the ground.
TEST(CardUnitsWeatherPhysics, SnowfallAddsTheCorrectedRainDepthToTheSnowWaterInMetres) {
  global_error = error_record{};
  auto snow = wq_rain_cell(0.0);
  apply_rainfall(*snow);
  ASSERT_EQ(global_error.code, 0);
  EXPECT_NEAR(snow->swe[1], 0.05 + 1.2 * 0.001, 1e-9);
  EXPECT_EQ(snow->ov_depth[1], 0.0);
  auto rain = wq_rain_cell(1.0);
  apply_rainfall(*rain);
  EXPECT_NEAR(rain->ov_depth[1], 0.001, 1e-9);
  EXPECT_EQ(rain->swe[1], 0.05);
}

// The liquid water a pack holds as a fraction of its ice (NWSRFS_PLWHC): a
// pack of 100 mm of ice at 0.05 keeps 5 mm of an input of 8 mm and lets 3 go.
TEST(CardUnitsWeatherPhysics, PackHoldsTheFractionOfItsIce) {
  double liquid = 0.0;
  double ice = 100.0;
  double deficit = 0.0;
  EXPECT_NEAR(update_heat_deficit(8.0, 0.05, liquid, ice, deficit), 3.0, 1e-12);
  EXPECT_NEAR(liquid, 5.0, 1e-12);
}

// Melt factors in mm per degree C per 6 hours (NWSRFS_MF_MAX, NWSRFS_MF_MIN):
// with both at 1.2, an hour at 5 C melts 5 x 1.2 / 6 = 1 mm of the pack.
TEST(CardUnitsWeatherPhysics, TemperatureIndexMeltsTheFactorPerSixHours) {
  global_error = error_record{};
  auto m = std::make_unique<model>();
  m->num_cells = 1;
  m->grid_size = 10.0;
  m->long_term = 1;
  m->nwsrfs_snow = 1;
  m->melt_packet_max = 1;
  m->melt_packets.reset(1, 6, 3);
  for (std::vector<double>* v : {&m->ov_depth, &m->rain_rate, &m->snow_ati, &m->snow_heat_deficit, &m->snow_liquid,
                                 &m->snow_ice, &m->snow_hours, &m->snow_hour_precip, &m->snow_precip_sum,
                                 &m->snow_extra_water, &m->fr_use, &m->PLWHC})
    v->assign(2, 0.0);
  m->swe = {0.0, 0.05};
  m->snow_precip_factor = {0.0, 1.0};
  m->MF_Max = {0.0, 1.2};
  m->MF_Min = {0.0, 1.2};
  m->TIPM = {0.0, 0.2};
  m->NMF = {0.0, 0.2};
  m->St_Event.assign(2, 0);
  m->snow_precip_hist.reset(1, 6);
  m->air_temp = 5.0;
  m->hmet_rh = 80.0;
  m->hmet_wind = 2.0;
  m->hmet_pressure = 1000.0;
  const int date[4] = {2001, 1, 15, 12};
  std::copy(date, date + 4, m->hmet_date);
  EXPECT_EQ(snow_melt(*m, 3600.0, true), 1);
  ASSERT_EQ(global_error.code, 0);
  EXPECT_NEAR((0.05 - m->swe[1]) * 1000.0, 1.0, 1e-9);
}

// The lapse rate in degrees C per km above the gage (HMET_LAPSE_RATE, with
// the gage elevation of HMET_ELEV_GAGE in m): at -6.5, a cell 1 km above the
// gage is 6.5 C colder than the gage's 25 C (77 F) and one 200 m above it
// 1.3 C colder.
TEST(CardUnitsWeatherPhysics, CellTemperaturesFollowTheLapseRatePerKilometre) {
  temp_dir dir(true);
  global_error = error_record{};
  auto m = std::make_unique<model>();
  m->rows = m->grid_rows = m->header_rows = 1;
  m->cols = m->grid_cols = m->header_cols = 2;
  m->num_cells = 2;
  m->grid_size = 100.0;
  m->long_term = 1;
  m->hmet_tul = 1;
  m->hmet_path = "weather.dat";
  m->elev = {0.0, 1100.0, 300.0};
  m->hmet_temp_history.set_row_len(24);
  m->hmet_temp_history.push_row(nullptr);
  m->hmet_temp_history.push_row(nullptr);
  m->orogvar_hmet = 1;
  m->orog_gage_elev = 100.0;
  m->orog_lapse_rate = -6.5;
  write_file("weather.dat", "2008 5 1 13 29.92 50 5 10 77 0 0\n");
  ASSERT_TRUE(file_open(m->hmet_file, "weather.dat", "r"));
  std::string out = stdout_of([&] {
    m->hmet_mode = 1;
    EXPECT_EQ(read_hmet_record(*m), 0);
    m->hmet_mode = 2;
    EXPECT_EQ(read_hmet_record(*m), 11);
  });
  const checked_array<double>& temps = m->hmet_grids[hmet_temperature_grid];
  EXPECT_NEAR(temps[1], 25.0 - 6.5, 1e-9) << out;
  EXPECT_NEAR(temps[2], 25.0 - 1.3, 1e-9);
  file_close(m->hmet_file);
  global_error = error_record{};
}

// Manning's n in s/m^(1/3) (SNOW_ROUGHNESS, ROUGH_FROM_OMBA): 0.2 m of water
// 10 m wide on a slope of 0.01 under n = 0.05 carries
// (1/n) A h^(2/3) S^(1/2) = 20 x 2 x 0.342 x 0.1 = 1.368 m3/s.
TEST(CardUnitsWeatherPhysics, ManningDischargeTakesTheRoughnessInSecondsPerCubeRootMetre) {
  outlet_outflow outlet;
  outlet.cell = 1;
  outlet.width = 10.0;
  outlet.root_slope = 0.1;
  outlet.n = 0.05;
  const double h = 0.2;
  EXPECT_NEAR(outlet.discharge(h, h), 1.0 / 0.05 * (10.0 * h) * std::pow(h, 2.0 / 3.0) * 0.1, 1e-12);
  EXPECT_NEAR(outlet.discharge(h, h), 1.368, 1e-3);
}

// The snow pack's conductivity in m/s (SNOW_DARCY): water 0.1 m deep on a
// cell under snow, 1 m above its neighbour 10 m away, runs through the pack
// at K x slope = 1e-4 x 0.11 m/s over a face 10 m wide and 0.1 m deep:
// 1.1e-5 m3 in a second.
TEST(CardUnitsWeatherPhysics, WaterRunsThroughTheSnowByDarcysLawInMetresPerSecond) {
  global_error = error_record{};
  std::vector<double> elev = {0.0, 1.0, 0.0};
  std::vector<double> rough = {0.0, 0.05, 0.05};
  std::vector<double> zero(3, 0.0);
  std::vector<double> swe = {0.0, 0.2, 0.0};
  std::vector<int> right = {0, 2, 0};
  std::vector<int> left = {0, 0, 1};
  std::vector<int> none = {0, 0, 0};
  constexpr int stride = 24;
  std::vector<double> pack(3 * stride, 0.0);  // no pore fraction: the water stands as deep as it is
  ade_surface s;
  s.n = 2;
  s.dx = 10.0;
  s.elev = elev.data();
  s.right = right.data();
  s.left = left.data();
  s.below = none.data();
  s.above = none.data();
  s.rough = rough.data();
  s.rexp = zero.data();
  s.retent = zero.data();
  s.swe = swe.data();
  s.sn = pack.data();
  s.sn_stride = stride;
  s.snow_darcy = 1e-4;
  ade_options opt;
  opt.dt = 1.0;
  std::vector<double> depth = {0.0, 0.1, 0.0};
  std::vector<double> fx(3, 0.0), fy(3, 0.0), vx(3, 0.0), vy(3, 0.0), work(3, 0.0);
  ade_run_state run;
  ade_state st;
  st.depth = depth;
  st.flow_x = fx;
  st.flow_y = fy;
  st.vol_x = vx;
  st.vol_y = vy;
  st.work = work;
  st.run = &run;
  const ade_result r = ade_route(s, opt, st);
  ASSERT_FALSE(r.stopped);
  EXPECT_NEAR(depth[2] * 100.0, 1.1e-5, 1.1e-8);
  EXPECT_NEAR((0.1 - depth[1]) * 100.0, 1.1e-5, 1.1e-8);
}

// The canopy resistance in s/m (CANOPY): by Penman-Monteith the potential
// and the actual rate stand in the ratio (D + g (1 + rc/ra)) / (D + g), with
// the aerodynamic resistance ra of the FAO-56 form for 0.12 m of vegetation
// at 2 m/s (about 104 s/m). At noon in summer (hour and season factors 1)
// the ratio gives back the 70 s/m of the map.
TEST(CardUnitsWeatherPhysics, PenmanMonteithTakesTheCanopyResistanceInSecondsPerMetre) {
  auto m = std::make_unique<model>();
  m->num_cells = 1;
  m->long_term = 1;
  m->latitude = 40.0;
  m->current_date[0] = 2024;
  m->current_date[1] = 6;
  m->current_date[2] = 20;
  m->current_date[3] = 12;
  const double t = 20.0;
  const double p_kpa = 101.3;
  const double wind = 2.0;
  const double height = 0.12;
  m->air_temp = t;
  m->hmet_rh = 50.0;
  m->hmet_pressure = p_kpa * 10.0;
  m->hmet_wind = wind;
  m->hmet_cloud = 0.3;
  m->hmet_diffuse_rad = 100.0;
  m->et_calc_penman = 1;
  m->albedo_map_on = m->vheight_map_on = m->tcoeff_map_on = m->canopy_map_on = 1;
  for (std::vector<double>* a : {&m->pet_rate, &m->et_cell_b, &m->ground_temp, &m->ov_depth, &m->swe, &m->ov_slope_x,
                                 &m->ov_slope_y, &m->area_reduction_frac})
    a->assign(2, 0.0);
  m->et_param_maps[0].assign(2, 0.23);
  m->et_param_maps[1].assign(2, height);
  m->et_param_maps[2].assign(2, 1.0);
  m->et_param_maps[3].assign(2, 70.0);
  for (checked_array<double>& g : m->hmet_grids) grow_ptr_array(g, 1);
  stdout_of([&] { evapo_trans(*m); });
  const double pet = m->pet_rate[1];
  const double aet = m->et_cell_b[1];
  ASSERT_GT(aet, 0.0);
  // FAO-56: eq. 4 (z = h + 2 m above the ground), eq. 8 and eq. 13.
  const double z = height + 2.0;
  const double d = 2.0 / 3.0 * height;
  const double ra = std::log((z - d) / (0.123 * height)) * std::log((z - d) / (0.0123 * height)) / (0.41 * 0.41 * wind);
  const double es = 0.6108 * std::exp(17.27 * t / (t + 237.3));
  const double delta = 4098.0 * es / ((t + 237.3) * (t + 237.3));
  const double gamma = 0.665e-3 * p_kpa;
  EXPECT_NEAR(ra, 104.0, 3.0);
  const double rc = (pet / aet - 1.0) * ra * (delta + gamma) / gamma;
  EXPECT_NEAR(rc, 70.0, 0.05 * 70.0);
}

// The sand diameter in mm (SAND_SIZE): Yang's capacity takes 0.5 mm as
// 5e-4 m, so the grain Reynolds number u* d / nu of a section of hydraulic
// radius 0.5 m on a slope of 0.001 (u* = (g R S)^(1/2) = 0.0700 m/s) is 35.
TEST(CardUnitsWeatherPhysics, YangCapacityTakesTheSandDiameterInMillimetres) {
  const yang_terms t = yang_capacity(1.0, 2.0, 4.0, 0.001, 0.5, 1e-6);
  EXPECT_NEAR(t.u_star, std::sqrt(9.81 * 0.5 * 0.001), 1e-12);
  EXPECT_NEAR(t.re_star, std::sqrt(9.81 * 0.5 * 0.001) * 5e-4 / 1e-6, 1e-9);
  EXPECT_NEAR(t.re_star, 35.0, 0.05);
}

// The channel dispersion coefficient in m2/s (CHAN_DISP_COEF): between two
// still nodes 50 m apart with 5 m2 of flow area, 10 and 0 g/m3, at 2 m2/s
// Fick's law moves 5 x 2 x 10 / 50 = 2 g every second.
TEST(CardUnitsWeatherPhysics, ChannelDispersionTakesTheCoefficientInSquareMetresPerSecond) {
  global_error = error_record{};
  global_error.terminate = 1;
  auto m = network(1, 2, 50.0, 0.001, {0}, {100.0});
  m->qp_vol.reset(m->nodes_dim, m->links_dim);
  for (int j = 1; j <= 2; ++j) m->area[j][1] = m->area_old[j][1] = 5.0;
  m->chan_con_trans = 1;
  m->contam_on = 1;
  add_constituents(*m, 1, 1, 0);
  for (array_2d<double>* t : {&m->chan_conc_table, &m->chan_mass_table, &m->chan_disp_table})
    add_array_rows(*t, 1, m->linknode_size);
  for (block_2d<double>* a : {&m->chan_point_mass_flux, &m->chan_qlat_mass, &m->chan_mass, &m->chan_nsm_source,
                              &m->chan_gw_mass, &m->dissolved_chan_flux})
    a->reset(1, m->linknode_size);
  size_chan_wq_work(*m);
  ASSERT_TRUE(m->chan_wq.sized);
  start_chan_wq_clocks(*m);
  const int upper = 1 + m->nodes_dim;
  const int lower = 2 + m->nodes_dim;
  m->chan_conc_table[1][upper] = 10.0;
  m->chan_mass_table[1][upper] = 10.0 * 5.0 * 50.0;
  m->chan_disp_table[1][upper] = m->chan_disp_table[1][lower] = 2.0;
  const double before = m->current_time;
  m->current_time += 1.0 / day;
  const double seconds = (m->current_time - before) * day;
  m->chan_wq.wq_next_time = m->current_time;
  m->chan_next_time = m->current_time + 1.0 / day;
  channel_wq_routing_step(*m);
  ASSERT_EQ(global_error.code, 0);
  EXPECT_NEAR(m->chan_mass_table[1][lower], 2.0 * seconds, 0.01 * 2.0 * seconds);
  EXPECT_NEAR(m->chan_mass_table[1][upper] + m->chan_mass_table[1][lower], 2500.0, 1e-9);
  global_error = error_record{};
}
