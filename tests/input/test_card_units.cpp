// The units docs/cards.md gives the cards of the groups "Run control, grid,
// time and calibration", "Overland flow, infiltration, soil, groundwater and
// hotstart" and "Channels, lakes, structures and pipe networks", each
// checked against the program: a small project gives the card a value, a
// run opens it through its own start-up (the card reader, then the step
// that turns the card into model state), and the value the model holds must
// be the given value converted by hand from the unit the document states.
// Where the program keeps a value in the unit it was given, the process
// that uses it is checked once per kind of value against a known answer.
// Every card of these groups with a unit has its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/run_info.h"
#include "input/card_reference.h"
#include "input/cards.h"
#include "input/replacement.h"
#include "overland/green_ampt.h"
#include "overland/gw_exchange.h"
#include "overland/gw_solver.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/support/bundled_examples.h"
#include "tests/support/temp_dir.h"
#include "weather/evapo_trans.h"
#include "weather/rain_cells.h"

namespace run_soil_channel_card_units {

// ---------------------------------------------------------------------------
// Units

// A unit as the document names it: the quantity it measures and its size in
// the SI unit of that quantity.
struct unit_size {
  const char* quantity;
  double si;
};

// The units the rows use, stated or held ("d": a day, the unit of the
// clock).
const std::map<std::string, unit_size>& unit_sizes() {
  static const std::map<std::string, unit_size> sizes = {
      {"m", {"length", 1.0}},
      {"cm", {"length", 0.01}},
      {"mm", {"length", 0.001}},
      {"m/s", {"speed", 1.0}},
      {"m/h", {"speed", 1.0 / 3600.0}},
      {"cm/h", {"speed", 0.01 / 3600.0}},
      {"mm/h", {"speed", 0.001 / 3600.0}},
      {"s", {"time", 1.0}},
      {"min", {"time", 60.0}},
      {"h", {"time", 3600.0}},
      {"d", {"time", 86400.0}},
      {"m3/s", {"discharge", 1.0}},
      {"degrees", {"angle", 1.0}},
      {"fraction (0-1)", {"fraction", 1.0}},
      {"dimensionless", {"number", 1.0}},
      {"s/m^(1/3)", {"Manning roughness", 1.0}},
  };
  return sizes;
}

// ---------------------------------------------------------------------------
// The document

// The generated reference (docs/cards.md is checked to be this text by the
// card reference's own tests).
const std::string& reference_text() {
  static const std::string text = [] {
    std::string problems;
    return card_reference_text(problems);
  }();
  return text;
}

// The unit cell of a card's row in the reference; "?" when the card has no
// row.
std::string unit_cell(std::string_view word) {
  const std::string& text = reference_text();
  const std::string head = "\n| `" + std::string(word) + "` | ";
  const std::size_t at = text.find(head);
  if (at == std::string::npos) return "?";
  const std::size_t values_end = text.find(" | ", at + head.size());
  const std::size_t unit_end = text.find(" | ", values_end + 3);
  if (values_end == std::string::npos || unit_end == std::string::npos) return "?";
  std::string cell = text.substr(values_end + 3, unit_end - values_end - 3);
  while (!cell.empty() && cell.back() == ' ') cell.pop_back();
  while (!cell.empty() && cell.front() == ' ') cell.erase(cell.begin());
  return cell;
}

// The cards of the first three groups, in table order.
std::vector<std::string> group_cards() {
  std::vector<std::string> words;
  const std::string_view first = card_groups().at(0).first;
  const std::string_view next = card_groups().at(3).first;
  bool inside = false;
  for (const card_row& row : card_table()) {
    if (row.word == first) inside = true;
    if (row.word == next) break;
    if (inside) words.emplace_back(row.word);
  }
  return words;
}

// ---------------------------------------------------------------------------
// Projects

// The projects a row's card is added to.
enum class base {
  event,        // a 4 x 4 grid of 30 m cells under uniform rain
  soil,         // the event with redistribution, its soil from the mapping table
  groundwater,  // the soil project over a simulated aquifer
  channel,      // the event with a routed channel down the eastern column
  long_term,    // the bundled long-term example
};

// How far a run goes before the model is read.
enum class phase { opened, started, stepped };

// One file of a project: its name and its text.
struct project_file {
  std::string name;
  std::string text;
};

std::string number_text(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

// A map of the 4 x 4 grid (120 m square) with every cell at `value`.
std::string uniform_map(double value) {
  std::string text = "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n";
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) text += number_text(value) + (c < 3 ? " " : "\n");
  }
  return text;
}

// The ground falls 0.1 m a cell toward the south-east corner, 10.0 m.
const std::string elevation_map =
    "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n"
    "10.6 10.5 10.4 10.3\n10.5 10.4 10.3 10.2\n10.4 10.3 10.2 10.1\n10.3 10.2 10.1 10.0\n";

// One trapezoidal link under the eastern column: five node points 30 m
// apart, the bed 1 m below the ground, so four computing nodes, each fed by
// one cell of the column.
const std::string channel_file =
    "WADRO_CHAN units channel\nALPHA 1.0\nBETA 1.0\nTHETA 1.0\nLINKS 1\nMAXNODES 5\nCONNECT 1 0 0\n"
    "LINK 1\nTRAPEZOID\nNODES 5\nDX 30.00\nMANNINGS_N 0.030\n"
    "NODE 1\nELEV 9.350\nXSEC\nBOTTOM_WIDTH 1.0\nSIDE_SLOPE 1.0\nBANKFULL_DEPTH 1.0\n"
    "NODE 2\nELEV 9.250\nNODE 3\nELEV 9.150\nNODE 4\nELEV 9.050\nNODE 5\nELEV 8.950\n";
const std::string grid_stream_file =
    "GRIDSTREAMFILE\nSTREAMCELLS 4\n"
    "CELLIJ 1 4\nNUMNODES 1\nLINKNODE 1 1 1.0\nCELLIJ 2 4\nNUMNODES 1\nLINKNODE 1 2 1.0\n"
    "CELLIJ 3 4\nNUMNODES 1\nLINKNODE 1 3 1.0\nCELLIJ 4 4\nNUMNODES 1\nLINKNODE 1 4 1.0\n";

// One soil over the grid: conductivity 1 cm/h, suction head 10 cm,
// porosity 0.45, pore index 0.3, residual content 0.05, field capacity 0.19,
// wilting point 0.09, initial content 0.2.
std::string table_line(const std::string& id, const std::string& description, const std::string& values) {
  std::string line = id;
  line.resize(6, ' ');
  line += description;
  line.resize(86, ' ');
  return line + values + "\n";
}
const std::string soil_table = "WADRO_INDEX_MAP_TABLES\nINDEX_MAP soils.idx Soils\n\n"
                               "GREEN_AMPT_INFILTRATION Soils\nNUM_IDS 1\n" +
                               table_line("ID", "DESCRIPTION", "KSAT PSI POROSITY PORE_INDEX RESID_SAT FIELD_CAP WILTING") +
                               table_line("1", "Loam", "1.0 10.0 0.45 0.3 0.05 0.19 0.09") +
                               "\nGREEN_AMPT_INITIAL_SOIL_MOISTURE Soils\nNUM_IDS 1\n" +
                               table_line("ID", "DESCRIPTION", "THETA") + table_line("1", "Loam", "0.2");

// The cards of a base project, one line each, and the files they name.
std::vector<std::string> base_lines(base b, std::vector<project_file>& files) {
  std::vector<std::string> lines = {
      "WATERSHED_MASK mask.asc", "ELEVATION elevation.asc", "SUMMARY units.sum", "OUTLET_HYDRO units.otl",
      "GRIDSIZE 30.0",           "ROWS 4",                  "COLS 4",            "TOT_TIME 60",
      "TIMESTEP 30.0",           "HYD_FREQ 15",             "MAP_FREQ 60",       "OUTROW 4",
      "OUTCOL 4",                "OUTSLOPE 0.01",           "MANNING_N 0.05",    "PRECIP_UNIF",
      "RAIN_INTENSITY 10.0",     "RAIN_DURATION 30",        "START_DATE 2004 7 15", "START_TIME 13 30",
  };
  files.push_back({"mask.asc", uniform_map(1.0)});
  files.push_back({"elevation.asc", elevation_map});
  auto map_card = [&](const std::string& word, const std::string& name, double value) {
    lines.push_back(word + " " + name);
    files.push_back({name, uniform_map(value)});
  };
  if (b == base::soil || b == base::groundwater) {
    // Redistribution with every soil value from the mapping table (the
    // field capacity and wilting point come only from there); a row's map
    // card stands in for its column.
    lines.push_back("MAPPING_TABLE units.cmt");
    files.push_back({"soils.idx", uniform_map(1.0)});
    files.push_back({"units.cmt", soil_table});
    for (const char* line : {"INF_REDIST", "CONDUCTIVITY", "CAPILLARY", "POROSITY", "MOISTURE", "PORE_INDEX",
                             "RESIDUAL_SAT"})
      lines.emplace_back(line);
  }
  if (b == base::groundwater) {
    map_card("WATER_TABLE", "water_table.asc", 9.5);
    map_card("AQUIFER_BOTTOM", "bottom.asc", 0.0);
    map_card("GW_BOUNDFILE", "gw_bound.asc", 1.0);
    for (const char* line : {"GW_SIMULATION", "GW_UNIF_HYCOND 20.0", "GW_UNIF_POROSITY 0.3", "GW_RELAX_COEFF 1.2",
                             "GW_TIMESTEP 300", "AQUIFER_DELTA_Z 0.5"})
      lines.emplace_back(line);
  }
  if (b == base::channel) {
    for (const char* line :
         {"CHAN_EXPLIC", "NON_ORTHO_CHANNELS", "CHANNEL_INPUT units.chn", "STREAM_CELL units.gst", "STREAM_LOSS"})
      lines.emplace_back(line);
    files.push_back({"units.chn", channel_file});
    files.push_back({"units.gst", grid_stream_file});
  }
  return lines;
}

// The first word of a project line.
std::string first_word(const std::string& line) { return line.substr(0, line.find(' ')); }

// ---------------------------------------------------------------------------
// Rows

// One card with a unit: the lines that give it `given` ("{v}" stands for
// the value, "{map}" for a map of the grid with every cell at the value,
// "{map=x}" for one at x), the value the model holds after `reached`, in
// `held_unit`. The base's cards of the row's lines, and those named in
// `replaces`, give way to them.
struct unit_row {
  const char* word;
  const char* unit;
  base on;
  std::vector<std::string> lines;
  double given;
  phase reached;
  const char* held_unit;
  double (*held)(model& m);
  std::vector<std::string> replaces = {};
  std::vector<project_file> files = {};  // further files; "{v}" in their text is the value
};

// The sampled cell: row 2, column 2 of the 4 x 4 grid (ground 10.4 m).
constexpr std::size_t cell = 6;
// The channel's first node and its outlet node.
constexpr int first_node = 1;
constexpr int outlet_node = 4;

// Replaces every "{...}" of a row's text, writing the maps it names.
std::string expand(const std::string& text, double value, std::vector<project_file>& files) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string::npos) break;
    const std::size_t close = text.find('}', open);
    out += text.substr(pos, open - pos);
    const std::string key = text.substr(open + 1, close - open - 1);
    if (key == "v") {
      out += number_text(value);
    } else {
      const double v = key == "map" ? value : std::stod(key.substr(4));
      const std::string name = "map_" + std::to_string(files.size()) + ".asc";
      files.push_back({name, uniform_map(v)});
      out += name;
    }
    pos = close + 1;
  }
  return out + text.substr(pos);
}

// The project of a row in the current folder; returns its file name.
std::string write_project(const unit_row& row) {
  std::vector<project_file> files;
  std::vector<std::string> lines;
  std::string name = "units.prj";
  if (row.on == base::long_term) {
    bundled::copy_example_inputs("longterm", std::filesystem::current_path());
    const std::string text = read_file("longterm.prj");
    std::size_t pos = 0;
    for (std::size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
      lines.push_back(text.substr(pos, end - pos));
    name = "longterm.prj";
  } else {
    lines = base_lines(row.on, files);
  }
  std::set<std::string> giving_way(row.replaces.begin(), row.replaces.end());
  for (const std::string& line : row.lines) giving_way.insert(first_word(line));
  std::string text = row.on == base::long_term ? std::string() : "WADROPROJECT\n";
  for (const std::string& line : lines)
    if (giving_way.count(first_word(line)) == 0) text += line + "\n";
  for (const std::string& line : row.lines) text += expand(line, row.given, files) + "\n";
  for (const project_file& f : row.files) files.push_back({f.name, expand(f.text, row.given, files)});
  for (const project_file& f : files) write_file(f.name, f.text);
  write_file(name, text);
  return name;
}

// Clean process-wide state for a run.
void reset_process_state() {
  global_error = error_record{};
  console_quiet = false;
  path_prefix.clear();
  output_folder.clear();
  output_folder_set = 0;
  parallel_run_info.run_id = 0;
}

// Runs the project of the current folder up to `reached` and hands its
// model to `read`; false (with the console added to the failure) when the
// run stopped before.
template <class F>
bool run_project(const std::string& project, phase reached, F&& read) {
  reset_process_state();
  run_request request;
  request.project_path = project;
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  bool ok = run.open();
  if (ok && reached != phase::opened) ok = run.start();
  if (ok && reached == phase::stepped) ok = run.step() && !run.failed();
  const std::string console = testing::internal::GetCapturedStdout();
  if (!ok || run.state() == nullptr) {
    ADD_FAILURE() << "the run stopped before the model could be read:\n" << console;
  } else {
    read(*run.state());
  }
  testing::internal::CaptureStdout();
  run.close();
  testing::internal::GetCapturedStdout();
  reset_process_state();
  return ok;
}

// Checks one row: the document states the row's unit, and the model holds
// the given value converted from it.
void check_row(const unit_row& row) {
  SCOPED_TRACE(std::string(row.word) + " " + number_text(row.given) + " " + row.unit);
  const std::string stated = unit_cell(row.word);
  EXPECT_EQ(stated, row.unit) << "the unit docs/cards.md gives " << row.word;
  const auto from = unit_sizes().find(stated);
  const auto to = unit_sizes().find(row.held_unit);
  ASSERT_NE(from, unit_sizes().end()) << "no size known for the unit \"" << stated << "\"";
  ASSERT_NE(to, unit_sizes().end()) << "no size known for the unit \"" << row.held_unit << "\"";
  ASSERT_STREQ(from->second.quantity, to->second.quantity)
      << row.word << " is held in " << row.held_unit << ", not a unit of " << from->second.quantity;
  const double expected = row.given * from->second.si / to->second.si;

  temp_dir dir(true);
  const std::string project = write_project(row);
  run_project(project, row.reached, [&](model& m) {
    const double held = row.held(m);
    // Relative to the value: a unit of the wrong size is off by far more,
    // and differences of the clock's Julian days keep about nine digits.
    EXPECT_NEAR(held, expected, 1e-6 * std::fabs(expected))
        << row.word << " " << number_text(row.given) << " " << stated << " is held as " << number_text(held) << " "
        << row.held_unit;
  });
}

double at_cell(const std::vector<double>& v) { return cell < v.size() ? v[cell] : std::nan(""); }

// Run control and grid.
const std::vector<unit_row>& run_rows() {
  static const std::vector<unit_row> rows = {
      {"GRIDSIZE", "m", base::event, {"GRIDSIZE {v}"}, 30.0, phase::opened, "m",
       [](model& m) { return m.grid_size; }},
      // The event ends TOT_TIME after it began, on the clock of days.
      {"TOT_TIME", "min", base::event, {"TOT_TIME {v}"}, 45.0, phase::stepped, "d",
       [](model& m) { return m.event_end_time - m.event_start_time; }},
      {"TIMESTEP", "s", base::event, {"TIMESTEP {v}"}, 20.0, phase::started, "d",
       [](model& m) { return m.ov_timestep_days; }},
      {"OUTSLOPE", "dimensionless", base::event, {"OUTSLOPE {v}"}, 0.02, phase::opened, "dimensionless",
       [](model& m) { return m.outslope; }},
      {"LATITUDE", "degrees", base::event, {"LATITUDE {v}"}, 35.5, phase::opened, "degrees",
       [](model& m) { return m.latitude; }},
      {"LONGITUDE", "degrees", base::event, {"LONGITUDE {v}"}, -84.25, phase::opened, "degrees",
       [](model& m) { return m.longitude; }},
      {"GMT", "h", base::event, {"GMT {v}"}, -5.0, phase::opened, "h", [](model& m) { return m.gmt; }},
      {"EVENT_MIN_Q", "m3/s", base::long_term, {"EVENT_MIN_Q {v}"}, 0.25, phase::opened, "m3/s",
       [](model& m) { return m.event_min_q; }},
      {"ELEVATION", "m", base::event, {"ELEVATION {map}"}, 12.5, phase::opened, "m",
       [](model& m) { return at_cell(m.elev); }},
      // The lowest cell, at 10.0 m, fills up to the water surface.
      {"INIT_ELEV_HEAD", "m", base::event, {"INIT_ELEV_HEAD {v}"}, 10.45, phase::opened, "m",
       [](model& m) { return m.elev[16] + m.ov_depth[16]; }},
  };
  return rows;
}

// Overland flow, soils, groundwater and the hotstart maps.
const std::vector<unit_row>& overland_rows() {
  static const std::vector<unit_row> rows = {
      {"MANNING_N", "s/m^(1/3)", base::event, {"MANNING_N {v}"}, 0.08, phase::opened, "s/m^(1/3)",
       [](model& m) { return at_cell(m.dist_rough); }},
      {"ROUGHNESS", "s/m^(1/3)", base::event, {"ROUGHNESS {map}"}, 0.12, phase::opened, "s/m^(1/3)",
       [](model& m) { return at_cell(m.dist_rough); }, {"MANNING_N"}},
      {"RETEN_DEPTH", "mm", base::event, {"RETEN_DEPTH {map}"}, 5.0, phase::opened, "m",
       [](model& m) { return at_cell(m.retent_dep); }},
      // The number form of the card, a uniform depth.
      {"RETEN_DEPTH", "mm", base::event, {"RETEN_DEPTH {v}"}, 4.0, phase::opened, "m",
       [](model& m) { return at_cell(m.retent_dep); }},
      {"RETENTION", "mm", base::event, {"RETENTION {v}"}, 3.0, phase::opened, "m",
       [](model& m) { return at_cell(m.retent_dep); }},
      // The soil-water accounting works in centimetres.
      {"SOIL_MOIST_DEPTH", "m", base::event, {"SOIL_MOIST_DEPTH {v}"}, 0.6, phase::opened, "cm",
       [](model& m) { return m.soil_moist_depth; }},
      {"TOP_LAYER_DEPTH", "m", base::event, {"TOP_LAYER_DEPTH {v}"}, 0.1, phase::opened, "cm",
       [](model& m) { return m.top_layer_depth; }},
      {"MIXING_LAYER_DEPTH", "m", base::event, {"MIXING_LAYER_DEPTH {v}"}, 0.02, phase::opened, "cm",
       [](model& m) { return m.mixing_layer_depth; }},
      {"RICHARDS_WEIGHT", "dimensionless", base::event, {"RICHARDS_WEIGHT {v}"}, 0.7, phase::opened,
       "dimensionless", [](model& m) { return m.richards_weight; }},
      {"RICHARDS_DTHETA_MAX", "fraction (0-1)", base::event, {"RICHARDS_DTHETA_MAX {v}"}, 0.004, phase::opened,
       "fraction (0-1)", [](model& m) { return m.richards_dtheta_max; }},
      {"MAX_COURANT_NUMBER", "dimensionless", base::event, {"MAX_COURANT_NUMBER {v}"}, 0.1, phase::opened,
       "dimensionless", [](model& m) { return m.max_courant_number; }},
      {"OV_INIT_DEPTH", "m", base::event, {"OV_INIT_DEPTH {map}"}, 0.02, phase::opened, "m",
       [](model& m) { return at_cell(m.ov_depth); }},
      {"READ_OV_HOTSTART", "m", base::event, {"READ_OV_HOTSTART {map}"}, 0.03, phase::opened, "m",
       [](model& m) { return at_cell(m.ov_depth); }},
      {"STORAGE_CAPACITY", "mm", base::event, {"STORAGE_CAPACITY {map}", "INTERCEPTION_COEFF {map=0.25}"}, 2.5,
       phase::opened, "mm", [](model& m) { return at_cell(m.icep_storage); }},
      {"INTERCEPTION_COEFF", "fraction (0-1)", base::event, {"INTERCEPTION_COEFF {map}", "STORAGE_CAPACITY {map=2}"},
       0.25, phase::opened, "fraction (0-1)", [](model& m) { return at_cell(m.icep_coeff); }},
      // The program keeps the share that is not reduced.
      {"AREA_REDUCTION", "fraction (0-1)", base::soil, {"AREA_REDUCTION {map}"}, 0.3, phase::opened,
       "fraction (0-1)", [](model& m) { return 1.0 - at_cell(m.area_reduction_frac); }},
      {"CONDUCTIVITY", "cm/h", base::soil, {"CONDUCTIVITY {map}"}, 3.6, phase::opened, "m/s",
       [](model& m) { return at_cell(m.hyd_cond); }},
      {"CAPILLARY", "cm", base::soil, {"CAPILLARY {map}"}, 11.0, phase::opened, "m",
       [](model& m) { return at_cell(m.cap_head); }},
      {"POROSITY", "fraction (0-1)", base::soil, {"POROSITY {map}"}, 0.42, phase::opened, "fraction (0-1)",
       [](model& m) { return at_cell(m.porosity); }},
      {"MOISTURE", "fraction (0-1)", base::soil, {"MOISTURE {map}"}, 0.25, phase::opened, "fraction (0-1)",
       [](model& m) { return at_cell(m.init_moisture); }},
      {"PORE_INDEX", "dimensionless", base::soil, {"PORE_INDEX {map}"}, 0.25, phase::opened, "dimensionless",
       [](model& m) { return at_cell(m.pore_index); }},
      {"RESIDUAL_SAT", "fraction (0-1)", base::soil, {"RESIDUAL_SAT {map}"}, 0.04, phase::opened, "fraction (0-1)",
       [](model& m) { return at_cell(m.resid_sat); }},
      {"READ_SM_HOTSTART", "fraction (0-1)", base::soil, {"READ_SM_HOTSTART {map}"}, 0.3, phase::opened,
       "fraction (0-1)", [](model& m) { return at_cell(m.init_moisture); }},
      {"WATER_TABLE", "m", base::groundwater, {"WATER_TABLE {map}"}, 9.2, phase::opened, "m",
       [](model& m) { return at_cell(m.elevgw); }},
      {"AQUIFER_BOTTOM", "m", base::groundwater, {"AQUIFER_BOTTOM {map}"}, 2.5, phase::opened, "m",
       [](model& m) { return at_cell(m.bottom_elev); }},
      {"AQUIFER_DELTA_Z", "m", base::groundwater, {"AQUIFER_DELTA_Z {v}"}, 0.25, phase::opened, "m",
       [](model& m) { return m.aquifer_delta_z; }},
      {"GW_TIMESTEP", "s", base::groundwater, {"GW_TIMESTEP {v}"}, 600.0, phase::started, "d",
       [](model& m) { return m.gw_next_time - m.gw_last_time; }},
      {"GW_LSOR_CON", "m", base::groundwater, {"GW_LSOR_CON {v}"}, 1e-4, phase::opened, "m",
       [](model& m) { return m.gw_lsor_con; }},
      // Kept as given; the solver converts it: the volume that leaks from
      // the 16 cells of 900 m2 over 300 s gives the rate it used.
      {"GW_LEAKAGE_RATE", "cm/h", base::groundwater, {"GW_LEAKAGE_RATE {v}"}, 0.36, phase::started, "m/s",
       [](model& m) {
         m.gw_leakage = 0.0;
         solve_groundwater(m, 300.0);
         return m.gw_leakage / (16 * 900.0 * 300.0);
       }},
      {"GW_RELAX_COEFF", "dimensionless", base::groundwater, {"GW_RELAX_COEFF {v}"}, 1.5, phase::opened,
       "dimensionless", [](model& m) { return m.gw_relax_coeff; }},
      {"GW_UNIF_POROSITY", "fraction (0-1)", base::groundwater, {"GW_UNIF_POROSITY {v}"}, 0.25, phase::opened,
       "fraction (0-1)", [](model& m) { return at_cell(m.gw_porosity); }},
      {"GW_POROSITY_MAP", "fraction (0-1)", base::groundwater, {"GW_POROSITY_MAP {map}"}, 0.2, phase::opened,
       "fraction (0-1)", [](model& m) { return at_cell(m.gw_porosity); }, {"GW_UNIF_POROSITY"}},
      {"GW_UNIF_HYCOND", "cm/h", base::groundwater, {"GW_UNIF_HYCOND {v}"}, 36.0, phase::opened, "m/s",
       [](model& m) { return at_cell(m.gw_hyd_cond); }},
      {"GW_HYCOND_MAP", "cm/h", base::groundwater, {"GW_HYCOND_MAP {map}"}, 18.0, phase::opened, "m/s",
       [](model& m) { return at_cell(m.gw_hyd_cond); }, {"GW_UNIF_HYCOND"}},
  };
  return rows;
}

// The channel network.
const std::vector<unit_row>& channel_rows() {
  static const std::vector<unit_row> rows = {
      {"OVERBANK_MAX_DV", "fraction (0-1)", base::channel, {"OVERBANK_MAX_DV {v}"}, 0.05, phase::opened,
       "fraction (0-1)", [](model& m) { return m.overbank_max_dv; }},
      // The outlet node's water surface stands the depth above its bed.
      {"BOUND_DEPTH", "m", base::channel, {"HEAD_BOUND", "BOUND_DEPTH {v}"}, 0.4, phase::started, "m",
       [](model& m) { return m.yp[outlet_node][1] - m.bel[outlet_node][1]; }},
      {"BOUND_TS", "m", base::channel, {"HEAD_BOUND", "TIME_SERIES_FILE bound.ts", "BOUND_TS outlet_depth"}, 0.35,
       phase::started, "m", [](model& m) { return m.yp[outlet_node][1] - m.bel[outlet_node][1]; }, {},
       {{"bound.ts", "WADRO_TS\noutlet_depth\nABSOLUTE\n2004 7 15 13 30 {v}\n2004 7 15 16 30 {v}\nEND_TS\n"}}},
      {"K_RIVER", "m/h", base::channel, {"K_RIVER {v}"}, 0.36, phase::opened, "m/h",
       [](model& m) { return m.Krb[first_node][1]; }},
      {"M_RIVER", "m", base::channel, {"M_RIVER {v}"}, 2.0, phase::opened, "m",
       [](model& m) { return m.Mrb[first_node][1]; }},
      {"FIRST_ORDER_CHAN_Q", "m3/s", base::channel, {"FIRST_ORDER_CHAN_Q {v}"}, 0.15, phase::opened, "m3/s",
       [](model& m) { return m.first_order_chan_q; }},
      // The model steps at the channel's shorter step.
      {"ST_TIME_STEP", "s", base::event, {"ST_TIME_STEP {v}"}, 10.0, phase::started, "d",
       [](model& m) { return m.dt_days; }},
  };
  return rows;
}

TEST(CardUnitsOfRunAndGrid, HeldValuesAreTheGivenOnesInTheStatedUnits) {
  for (const unit_row& row : run_rows()) check_row(row);
}

TEST(CardUnitsOfOverlandAndSoil, HeldValuesAreTheGivenOnesInTheStatedUnits) {
  for (const unit_row& row : overland_rows()) check_row(row);
}

TEST(CardUnitsOfChannels, HeldValuesAreTheGivenOnesInTheStatedUnits) {
  for (const unit_row& row : channel_rows()) check_row(row);
}

// Every card of the three groups that the document gives a unit has a row,
// every row's card is one of them, and every unit is one the rows know.
TEST(CardUnitsOfRunSoilAndChannels, EveryCardWithAUnitHasItsRow) {
  std::set<std::string> with_rows;
  for (const auto* rows : {&run_rows(), &overland_rows(), &channel_rows()})
    for (const unit_row& row : *rows) with_rows.insert(row.word);
  const std::vector<std::string> words = group_cards();
  ASSERT_GT(words.size(), 100u);
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    const std::string unit = unit_cell(word);
    ASSERT_NE(unit, "?") << "no row in the generated reference";
    if (unit.empty()) {
      EXPECT_EQ(with_rows.count(word), 0u) << "a row checks a unit the document does not give";
      continue;
    }
    EXPECT_EQ(with_rows.count(word), 1u) << "the unit \"" << unit << "\" has no row that checks it";
    EXPECT_NE(unit_sizes().find(unit), unit_sizes().end()) << "unknown unit \"" << unit << "\"";
  }
  const std::set<std::string> in_groups(words.begin(), words.end());
  for (const std::string& word : with_rows) EXPECT_EQ(in_groups.count(word), 1u) << word << " is not of these groups";
  // A card whose value nothing uses has no unit to check.
  for (const std::string& word : words) {
    if (find_card(word)->no_effect) {
      EXPECT_EQ(unit_cell(word), "") << word;
    }
  }
}

// ---------------------------------------------------------------------------
// The processes that take values as given

// The outlet cell of a one-cell watershed drains by Manning's law: with
// GRIDSIZE 30 m, MANNING_N 0.04 and OUTSLOPE 0.02 a depth h gives
// 30 x h^(5/3) / 0.04 x 0.02^(1/2) m3/s, and over a TIMESTEP of 10 s the
// cell of 900 m2 loses that discharge for 10 s. The cell starts 0.05 m deep
// (OV_INIT_DEPTH) under a trace of rain (a uniform rain must be above 0):
// 0.72 m3/s.
TEST(CardUnitConsumers, OutletDrainsByManningInMetresAndSeconds) {
  temp_dir dir(true);
  const std::string header = "north: 30.0\nsouth: 0.0\neast: 30.0\nwest: 0.0\nrows: 1\ncols: 1\n";
  write_file("mask.asc", header + "1\n");
  write_file("elevation.asc", header + "10.0\n");
  write_file("depth.asc", header + "0.05\n");
  write_file("outlet.prj",
             "WADROPROJECT\nWATERSHED_MASK mask.asc\nELEVATION elevation.asc\nSUMMARY outlet.sum\n"
             "OUTLET_HYDRO outlet.otl\nGRIDSIZE 30.0\nROWS 1\nCOLS 1\nTOT_TIME 10\nTIMESTEP 10.0\nHYD_FREQ 5\n"
             "MAP_FREQ 10\nOUTROW 1\nOUTCOL 1\nOUTSLOPE 0.02\nMANNING_N 0.04\nOVERTYPE 1\nOV_INIT_DEPTH depth.asc\n"
             "PRECIP_UNIF\nRAIN_INTENSITY 0.001\nRAIN_DURATION 10\nSTART_DATE 2004 7 15\nSTART_TIME 13 30\n");
  reset_process_state();
  run_request request;
  request.project_path = "outlet.prj";
  simulation_run run(std::move(request));
  testing::internal::CaptureStdout();
  bool ok = run.open() && run.start();
  // The first passes that route: the depth before, the discharge and the
  // depth after.
  double before = 0.0;
  double q = 0.0;
  double after = 0.0;
  for (int pass = 0; ok && pass < 5 && q == 0.0; ++pass) {
    before = run.state()->ov_depth[1];
    ok = run.step() && !run.failed();
    q = run.state()->ov_outflow;
    after = run.state()->ov_depth[1];
  }
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << console;
  ASSERT_GT(q, 0.0) << "no outflow in the first five passes\n" << console;
  // The depth the outlet drained, which the trace of rain raised by less
  // than 1e-7 m; the scheme takes the exponent 5/3 to six decimals.
  const double routed = after + q * 10.0 / 900.0;
  EXPECT_NEAR(routed, before, 1e-7);
  EXPECT_NEAR(q, 30.0 * std::pow(routed, 5.0 / 3.0) / 0.04 * std::sqrt(0.02), 1e-5 * q);
  testing::internal::CaptureStdout();
  run.close();
  testing::internal::GetCapturedStdout();
  reset_process_state();
}

// Green-Ampt on a ponded cell over 600 s with CONDUCTIVITY 3.6 cm/h,
// CAPILLARY 11 cm, POROSITY 0.45 and MOISTURE 0.2: the suction deficit is
// s = 0.11 m x (0.45 - 0.2), the infiltrated depth F at the end of the
// interval solves F - s ln(1 + F / s) = K t with K = 1e-5 m/s, and the step
// takes the capacity rate there, K (1 + s / F), for the interval. MOISTURE
// is the water content: read as a deficit it would give s = 0.11 x 0.2.
TEST(CardUnitConsumers, GreenAmptTakesConductivitySuctionAndWaterContent) {
  temp_dir dir(true);
  unit_row row{"GREEN_AMPT", "", base::soil, {"GREEN_AMPT", "CONDUCTIVITY {map=3.6}", "CAPILLARY {map=11}",
                                              "POROSITY {map=0.45}", "MOISTURE {map=0.2}"},
               0.0, phase::started, "", nullptr, {"INF_REDIST", "PORE_INDEX", "RESIDUAL_SAT"}};
  const std::string project = write_project(row);
  const double k = 1e-5;
  const double s = 0.11 * (0.45 - 0.2);
  const double t = 600.0;
  double lo = 0.0;
  double hi = 1.0;
  for (int i = 0; i < 200; ++i) {
    const double f = 0.5 * (lo + hi);
    (f - s * std::log(1.0 + f / s) < k * t ? lo : hi) = f;
  }
  const double f_end = 0.5 * (lo + hi);
  const double taken = k * (1.0 + s / f_end) * t;
  run_project(project, phase::started, [&](model& m) {
    for (int c = 1; c <= m.num_cells; ++c) {
      m.ov_depth[static_cast<std::size_t>(c)] = 1.0;
      m.inf_depth[static_cast<std::size_t>(c)] = 0.0;
    }
    green_ampt_step(m, t);
    ASSERT_EQ(global_error.fatal, 0);
    EXPECT_NEAR(m.inf_depth[cell], taken, 1e-7);
    EXPECT_NEAR(m.ov_depth[cell], 1.0 - taken, 1e-7);
  });
}

// The canopy holds STORAGE_CAPACITY in millimetres of rain and catches the
// INTERCEPTION_COEFF share of what falls after: 10 mm/h for an hour on a
// 2 mm store with a coefficient of 0.25 catches 2 + 0.25 x 8 mm, and 6 mm/h
// reach the ground.
TEST(CardUnitConsumers, CanopyHoldsMillimetresAndCatchesItsShare) {
  std::vector<double> eff = {0.0, 0.0};
  std::vector<double> held = {0.0, 0.0};
  double volume = 0.0;
  canopy_interception(1, 3600.0, {0.0, 2.0}, {0.0, 0.25}, {0.0, 10.0}, eff, held, volume, 10.0, 7, 0, 35.0, 0, {},
                      0, 0, 0, 0);
  EXPECT_NEAR(held[1], 4.0, 1e-12);
  EXPECT_NEAR(eff[1], 6.0, 1e-12);
  EXPECT_NEAR(volume, 0.004 * 100.0, 1e-12);
}

// LATITUDE in degrees: at noon the sun stands 90 degrees less the angle
// between the latitude and the sun's declination, so 10 degrees further
// north it stands 10 degrees lower (in June, north of the tropic).
TEST(CardUnitConsumers, SunPositionTakesTheLatitudeInDegrees) {
  const double ten_degrees = 10.0 * std::acos(-1.0) / 180.0;
  const solar_geometry south = solar_position(35.0, 172, 12);
  const solar_geometry north = solar_position(45.0, 172, 12);
  EXPECT_NEAR(south.altitude - north.altitude, ten_degrees, 1e-9);
}

// The river bed seeps by Darcy's law with K_RIVER in m/h over M_RIVER m:
// with no water table, a node 0.5 m deep in a trapezoid 1 m wide at the
// bottom with side slopes of 1 (2 m wetted) loses 2 x 0.5 x K / M m2/s.
TEST(CardUnitConsumers, RiverBedSeepsWithMetresPerHour) {
  temp_dir dir(true);
  unit_row row{"K_RIVER", "", base::channel, {"K_RIVER 0.36", "M_RIVER 2.0"}, 0.0, phase::started, "", nullptr};
  const std::string project = write_project(row);
  run_project(project, phase::started, [&](model& m) {
    for (int j = 1; j <= m.nx[1]; ++j) {
      m.chan_depth[j][1] = 0.5;
      m.yp[j][1] = m.bel[j][1] + 0.5;
    }
    stream_aquifer_exchange(m);
    ASSERT_EQ(global_error.fatal, 0);
    EXPECT_NEAR(m.qriv[first_node][1], -2.0 * 0.5 * (0.36 / 3600.0) / 2.0, 1e-12);
  });
}

}  // namespace run_soil_channel_card_units
