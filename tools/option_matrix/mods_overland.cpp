// Overland modifiers of the option matrix: the overland routing scheme, the
// infiltration schemes with the mapping-table blocks they read, canopy
// interception, surface retention, overland point sources, overland
// boundary cells and overland lakes.
//
// A modifier that needs a mapping table adds the blocks the example lacks;
// an example without a mapping table gets one of its own (om_tables.cmt)
// whose index map is the watershed itself. Files the modifiers write begin
// with "om_" so that they never take the name of an example's input.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/option_matrix/matrix.h"

namespace {

using matrix::fmt;
using matrix::grid;
using matrix::not_fit;
using matrix::project;
using matrix::upper;
using matrix::split_lines;
using matrix::join_lines;
using matrix::registrar;

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool has_any(const project& p, std::initializer_list<const char*> cards) {
  return std::any_of(cards.begin(), cards.end(), [&](const char* c) { return p.has(c); });
}

// Registers a modifier (make_case takes a fits() or apply() that cannot
// read what it needs as not fitting).
// With `refused_naming`, the combination is one the documents call invalid:
// the program must refuse it at start-up naming those cards.
registrar add(std::string name, std::string group, std::string what, std::function<bool(const project&)> fits,
              std::function<void(project&)> apply, std::vector<std::string> refused_naming = {}) {
  return registrar(matrix::modifier{std::move(name), std::move(group), std::move(what), std::move(fits), std::move(apply),
                                    std::move(refused_naming)});
}

// ---------------------------------------------------------------------------
// The watershed's cells
// ---------------------------------------------------------------------------

struct cell {
  int row = 0;
  int col = 0;
  double elev = 0.0;
};

struct terrain {
  grid mask;
  grid elev;
  int out_row = 0;
  int out_col = 0;
  std::set<std::pair<int, int>> streams;

  explicit terrain(const project& p)
      : mask(p.map("WATERSHED_MASK")),
        elev(p.map("ELEVATION")),
        out_row(static_cast<int>(p.number("OUTROW"))),
        out_col(static_cast<int>(p.number("OUTCOL"))) {
    for (const auto& rc : p.stream_cells()) streams.insert(rc);
  }
  bool active(int r, int c) const { return mask.inside(r, c) && mask.at(r, c) != 0.0; }
  // Sides of the cell that face no watershed cell.
  int open_sides(int r, int c) const {
    return !active(r - 1, c) + !active(r + 1, c) + !active(r, c - 1) + !active(r, c + 1);
  }
  bool outlet(int r, int c) const { return r == out_row && c == out_col; }
  bool stream(int r, int c) const { return streams.count({r, c}) != 0; }
  cell at(int r, int c) const { return {r, c, elev.at(r, c)}; }
};

// The cell at a share of the way up a list ranked by elevation (0.5: half-way
// down the slope). The modifiers of different groups take different shares,
// so that a lake, a point source and a boundary seldom share a cell.
std::optional<cell> ranked(std::vector<cell> cells, double share) {
  if (cells.empty()) return std::nullopt;
  std::sort(cells.begin(), cells.end(), [](const cell& a, const cell& b) {
    if (a.elev != b.elev) return a.elev < b.elev;
    return std::make_pair(a.row, a.col) < std::make_pair(b.row, b.col);
  });
  const auto k = static_cast<std::size_t>(share * static_cast<double>(cells.size()));
  return cells[std::min(k, cells.size() - 1)];
}

constexpr double boundary_share = 0.5;
constexpr double lake_share = 0.35;
constexpr double point_share = 0.65;

// An upland cell, `share` of the way up the slope: a watershed cell that is
// neither the outlet nor a stream cell. On the watershed's edge (a side facing no
// watershed cell) when `edge` is set; else inside it where the grid has
// such cells (a strip one cell wide has none).
std::optional<cell> upland_cell(const project& p, bool edge, double share) {
  const terrain t(p);
  std::vector<cell> inner, rim;
  for (int r = 1; r <= t.mask.rows; ++r)
    for (int c = 1; c <= t.mask.cols; ++c) {
      if (!t.active(r, c) || t.outlet(r, c) || t.stream(r, c)) continue;
      (t.open_sides(r, c) == 0 ? inner : rim).push_back(t.at(r, c));
    }
  if (edge) return ranked(rim, share);
  return ranked(inner.empty() ? rim : inner, share);
}

// A stream cell of the grid-stream file: the middle one of the file, or,
// with `edge`, one on the watershed's edge (other than the outlet when the
// file has such a cell).
std::optional<cell> stream_cell(const project& p, bool edge) {
  if (!p.has("STREAM_CELL")) return std::nullopt;
  const terrain t(p);
  std::vector<cell> listed;
  for (const auto& [r, c] : p.stream_cells())
    if (t.active(r, c)) listed.push_back(t.at(r, c));
  if (listed.empty()) return std::nullopt;
  if (!edge) return listed[listed.size() / 2];
  std::vector<cell> rim, rim_outlet;
  for (const cell& s : listed) {
    if (t.open_sides(s.row, s.col) == 0) continue;
    (t.outlet(s.row, s.col) ? rim_outlet : rim).push_back(s);
  }
  if (!rim.empty()) return rim[rim.size() / 2];
  if (!rim_outlet.empty()) return rim_outlet.front();
  return std::nullopt;
}

// A map of the grid with `inside` on the watershed's cells and 0 elsewhere.
grid watershed_map(const project& p, double inside) {
  grid g = p.map("WATERSHED_MASK");
  for (double& v : g.values) v = v != 0.0 ? inside : 0.0;
  return g;
}

// A map with two values over the watershed in a checkerboard of 3 x 3
// blocks, 0 elsewhere: parameters that vary from cell to cell.
grid checker_map(const project& p, double a, double b) {
  grid g = p.map("WATERSHED_MASK");
  for (int r = 1; r <= g.rows; ++r)
    for (int c = 1; c <= g.cols; ++c) {
      double& v = g.at(r, c);
      v = v == 0.0 ? 0.0 : (((r - 1) / 3 + (c - 1) / 3) % 2 == 0 ? a : b);
    }
  return g;
}

// ---------------------------------------------------------------------------
// The mapping table
// ---------------------------------------------------------------------------

const char* const own_table = "om_tables.cmt";
const char* const table_header = "WADRO_INDEX_MAP_TABLES";

struct index_map {
  std::string file;
  std::string name;  // as written on its INDEX_MAP line, quotes included
};

bool separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// An INDEX_MAP line read as the table's reader reads it: the file name (a
// word, or a quoted text), then the rest of the line is the map's name.
index_map parse_index_map(const std::string& line) {
  std::size_t i = std::string("INDEX_MAP").size();
  while (i < line.size() && separator(line[i])) ++i;
  index_map m;
  if (i < line.size() && line[i] == '"') {
    const std::size_t end = line.find('"', i + 1);
    m.file = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    i = end == std::string::npos ? line.size() : end + 1;
  } else {
    const std::size_t start = i;
    while (i < line.size() && !separator(line[i])) ++i;
    m.file = line.substr(start, i - start);
  }
  while (i < line.size() && separator(line[i])) ++i;
  m.name = line.substr(i);
  return m;
}

std::string table_file(const project& p) { return p.value("MAPPING_TABLE"); }

// The INDEX_MAP lines that follow the table's first line (the reader stops
// at the first other line).
std::vector<index_map> index_maps(const project& p) {
  std::vector<index_map> maps;
  if (!p.has("MAPPING_TABLE")) return maps;
  const std::vector<std::string> lines = split_lines(p.read(table_file(p)));
  for (std::size_t i = 1; i < lines.size() && starts_with(lines[i], "INDEX_MAP"); ++i)
    maps.push_back(parse_index_map(lines[i]));
  return maps;
}

// True when the table holds a block of this keyword after its index maps.
bool has_block(const project& p, const std::string& keyword) {
  if (!p.has("MAPPING_TABLE")) return false;
  const std::vector<std::string> lines = split_lines(p.read(table_file(p)));
  std::size_t i = 1;
  while (i < lines.size() && starts_with(lines[i], "INDEX_MAP")) ++i;
  for (; i < lines.size(); ++i)
    if (starts_with(lines[i], keyword)) return true;
  return false;
}

// A project without a mapping table gets one with no index map yet.
void ensure_table(project& p) {
  if (p.has("MAPPING_TABLE")) return;
  p.write(own_table, std::string(table_header) + "\n");
  p.set("MAPPING_TABLE", own_table);
}

// Adds an INDEX_MAP line for the map (unless the table reads its file already).
void add_index_map(project& p, const index_map& m) { p.add_index_map(m.file, m.name, own_table); }

// The index map of one id over the whole watershed.
index_map whole_map(project& p) {
  const index_map m{"om_whole.idx", "OM watershed"};
  if (!p.exists(m.file)) p.write(m.file, watershed_map(p, 1.0).text(true));
  add_index_map(p, m);
  return m;
}

// An index map of the table whose name holds one of the words (in any
// letter case), else the whole-watershed map.
index_map pick_map(project& p, std::initializer_list<const char*> words) {
  ensure_table(p);
  for (const index_map& m : index_maps(p))
    for (const char* w : words)
      if (upper(m.name).find(w) != std::string::npos && p.exists(m.file)) return m;
  return whole_map(p);
}

index_map soil_map(project& p) { return pick_map(p, {"SOIL"}); }
index_map cover_map(project& p) { return pick_map(p, {"LAND", "COVER", "VEG"}); }

// The ids an index map gives the watershed's cells, in rising order.
std::vector<int> ids_on(const project& p, const index_map& m) {
  const grid mask = p.map("WATERSHED_MASK");
  const grid ids = grid::parse(p.read(m.file), m.file);
  std::set<int> found;
  for (int r = 1; r <= mask.rows; ++r)
    for (int c = 1; c <= mask.cols; ++c)
      if (mask.at(r, c) != 0.0 && ids.inside(r, c)) {
        const int id = static_cast<int>(std::lround(ids.at(r, c)));
        if (id < 1) throw not_fit("index map " + m.file + " gives a watershed cell no id");
        found.insert(id);
      }
  if (found.empty()) throw not_fit("index map " + m.file + " gives no ids");
  return {found.begin(), found.end()};
}

// A row of a block: the id in characters 1 to 6, the description in 7 to
// 86, the values from 87.
std::string table_row(int id, const std::string& description, const std::string& values) {
  std::string row = std::to_string(id);
  row.resize(6, ' ');
  std::string text = description;
  text.resize(80, ' ');
  return row + text + values + "\n";
}

std::string block_head(const std::string& keyword, const index_map& m, std::size_t rows) {
  return keyword + " " + m.name + "\nNUM_IDS " + std::to_string(rows) + "\n";
}

// The title line of a block: column names from character 87.
std::string title(const std::string& columns) { return table_row(0, "DESCRIPTION", columns).replace(0, 6, "ID    "); }

// ---------------------------------------------------------------------------
// Time series
// ---------------------------------------------------------------------------

// Adds series blocks to the project's series file (TIME_SERIES_FILE), or to
// a file of its own when it has none.
void add_series(project& p, const std::string& blocks) {
  if (p.has("TIME_SERIES_FILE")) {
    const std::string name = p.value("TIME_SERIES_FILE");
    std::string text = p.read(name);
    if (!text.empty() && text.back() != '\n') text += "\n";
    p.write(name, text + blocks);
    return;
  }
  p.write("om_overland.ts", blocks);
  p.set("TIME_SERIES_FILE", "om_overland.ts");
}

// A series of (minutes from the start of the run, value) points, relative
// to the start, so that it fits any start date.
std::string relative_series(const std::string& name, const std::vector<std::pair<int, double>>& points, int decimals) {
  std::string text = "WADRO_TS\n" + name + "\nRELATIVE\n";
  for (const auto& [minutes, value] : points)
    text += "0 0 " + std::to_string(minutes / 1440) + " " + std::to_string(minutes % 1440 / 60) + " " +
            std::to_string(minutes % 60) + " " + fmt(value, decimals) + "\n";
  return text + "END_TS\n";
}

// Gives a series an id of the table's TIME_SERIES_INDEX block (made when
// the table has none); returns the id.
int index_series(project& p, const std::string& series) {
  ensure_table(p);
  const std::string row_title = title("NAME");
  if (!has_block(p, "TIME_SERIES_INDEX")) {
    p.append_table("TIME_SERIES_INDEX\nNUM_IDS 1\n" + row_title + table_row(1, series, ""));
    return 1;
  }
  // Its rows: the block's line, NUM_IDS, the title, then the rows.
  std::vector<std::string> lines = split_lines(p.read(table_file(p)));
  std::size_t at = 1;
  while (at < lines.size() && starts_with(lines[at], "INDEX_MAP")) ++at;
  while (at < lines.size() && !starts_with(lines[at], "TIME_SERIES_INDEX")) ++at;
  if (at + 2 >= lines.size() || !starts_with(lines[at + 1], "NUM_IDS"))
    throw not_fit("the TIME_SERIES_INDEX block of the table has no NUM_IDS line");
  int count = 0;
  std::istringstream(lines[at + 1].substr(7)) >> count;
  int largest = 0;
  std::size_t last = at + 2;
  for (int k = 1; k <= count && at + 2 + static_cast<std::size_t>(k) < lines.size(); ++k) {
    last = at + 2 + static_cast<std::size_t>(k);
    int id = 0;
    std::istringstream(lines[last].substr(0, 6)) >> id;
    largest = std::max(largest, id);
  }
  const int id = largest + 1;
  std::string row = table_row(id, series, "");
  row.pop_back();
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, row);
  lines[at + 1] = "NUM_IDS " + std::to_string(count + 1);
  p.write(table_file(p), join_lines(lines));
  return id;
}

// ---------------------------------------------------------------------------
// Infiltration
// ---------------------------------------------------------------------------

// Every card of an infiltration scheme: the schemes, their parameter maps,
// the layer file and the Richards options.
const char* const infiltration_cards[] = {"GREEN_AMPT",
                                          "INF_REDIST",
                                          "NO_CONT_INF_REDIST",
                                          "INF_LAYERED_SOIL",
                                          "INF_RICHARDS",
                                          "CONDUCTIVITY",
                                          "CAPILLARY",
                                          "POROSITY",
                                          "MOISTURE",
                                          "PORE_INDEX",
                                          "RESIDUAL_SAT",
                                          "SOIL_LAYER_INPUT_FILE",
                                          "RICHARDS_WEIGHT",
                                          "RICHARDS_DTHETA_MAX",
                                          "RICHARDS_K_OPTION",
                                          "RICHARDS_C_OPTION",
                                          "RICHARDS_UPPER_OPTION",
                                          "RICHARDS_ITER_MAX"};

void clear_infiltration(project& p) {
  for (const char* card : infiltration_cards) p.remove(card);
}

bool has_scheme(const project& p) {
  return has_any(p, {"GREEN_AMPT", "INF_REDIST", "INF_LAYERED_SOIL", "INF_RICHARDS"});
}

// Three soils, taken in turn by the ids of the soil map.
struct soil {
  const char* name;
  const char* green_ampt;  // KSAT(cm/h) PSI(cm) POROSITY PORE_INDEX RESID_SAT FIELD_CAP WILTING
  const char* theta;       // initial water content
  // Three layers: KS(cm/h) LAM PSI(cm) THETAS THETAFC THETAWP THETAR THETA THICKNESS(cm); the third
  // without a thickness.
  const char* layered[3];
  // Three layers of Richards' equation: KS THETAS THETAR THETA THETAWP THETAFC THICKNESS(cm), then
  // LAM BP(cm) DZ(cm) (Brooks-Corey) or ALPHA(cm) BETA AHAV BHAV DZ(cm) (Havercamp).
  const char* richards[3];
  const char* brooks[3];
  const char* havercamp[3];
};

const soil soils[] = {
    {"Loam",
     "0.34 8.89 0.463 0.220 0.027 0.270 0.117",
     "0.25",
     {"0.34 0.252 8.89 0.434 0.25 0.117 0.027 0.25 10", "0.20 0.252 8.89 0.434 0.25 0.117 0.027 0.27 20",
      "0.10 0.220 16.68 0.450 0.30 0.130 0.020 0.30"},
     {"0.34 0.434 0.027 0.25 0.117 0.25 10", "0.20 0.434 0.027 0.27 0.117 0.25 20",
      "0.10 0.450 0.020 0.30 0.130 0.30 30"},
     {"0.252 11.15 2", "0.252 11.15 4", "0.220 20.0 5"},
     {"40 3.0 100000 3.5 2", "40 3.0 100000 3.5 4", "60 2.5 100000 3.0 5"}},
    {"Sandy loam",
     "1.09 11.01 0.453 0.322 0.041 0.207 0.095",
     "0.18",
     {"1.09 0.322 11.01 0.412 0.20 0.095 0.041 0.18 10", "0.60 0.322 11.01 0.412 0.20 0.095 0.041 0.20 20",
      "0.34 0.252 8.89 0.434 0.25 0.117 0.027 0.25"},
     {"1.09 0.412 0.041 0.18 0.095 0.20 10", "0.60 0.412 0.041 0.20 0.095 0.20 20",
      "0.34 0.434 0.027 0.25 0.117 0.25 30"},
     {"0.322 14.66 2", "0.322 14.66 4", "0.252 11.15 5"},
     {"30 3.5 200000 4.0 2", "30 3.5 200000 4.0 4", "40 3.0 100000 3.5 5"}},
    {"Silt loam",
     "0.65 16.68 0.501 0.211 0.015 0.330 0.133",
     "0.28",
     {"0.65 0.234 16.68 0.486 0.28 0.12 0.015 0.28 10", "0.40 0.234 16.68 0.486 0.28 0.12 0.015 0.30 20",
      "0.20 0.220 16.68 0.450 0.30 0.13 0.020 0.32"},
     {"0.65 0.486 0.015 0.28 0.12 0.28 10", "0.40 0.486 0.015 0.30 0.12 0.28 20", "0.20 0.450 0.020 0.32 0.13 0.30 30"},
     {"0.234 20.76 2", "0.234 20.76 4", "0.220 20.0 5"},
     {"50 3.0 80000 3.2 2", "50 3.0 80000 3.2 4", "60 2.5 100000 3.0 5"}},
};

const soil& soil_of(std::size_t k) { return soils[k % (sizeof soils / sizeof soils[0])]; }

// The Green-Ampt blocks a scheme reads from the table (parameters and
// initial water content), added when the table lacks them.
void ensure_green_ampt_blocks(project& p) {
  const index_map m = soil_map(p);
  const std::vector<int> ids = ids_on(p, m);
  if (!has_block(p, "GREEN_AMPT_INFILTRATION")) {
    std::string block = block_head("GREEN_AMPT_INFILTRATION", m, ids.size()) +
                        title("KSAT(cm/h) PSI(cm) POROSITY PORE_INDEX RESID_SAT FIELD_CAP WILTING");
    for (std::size_t k = 0; k < ids.size(); ++k) block += table_row(ids[k], soil_of(k).name, soil_of(k).green_ampt);
    p.append_table(block);
  }
  if (!has_block(p, "GREEN_AMPT_INITIAL_SOIL_MOISTURE")) {
    std::string block = block_head("GREEN_AMPT_INITIAL_SOIL_MOISTURE", m, ids.size()) + title("THETA");
    for (std::size_t k = 0; k < ids.size(); ++k) block += table_row(ids[k], soil_of(k).name, soil_of(k).theta);
    p.append_table(block);
  }
}

// Green-Ampt with or without redistribution, every parameter from the table.
void green_ampt(project& p, bool redistribution) {
  clear_infiltration(p);
  ensure_green_ampt_blocks(p);
  p.set(redistribution ? "INF_REDIST" : "GREEN_AMPT");
  for (const char* card : {"CONDUCTIVITY", "CAPILLARY", "POROSITY", "MOISTURE"}) p.set(card);
  if (redistribution) {
    p.set("PORE_INDEX");
    p.set("RESIDUAL_SAT");
  }
}

void layered_soil(project& p) {
  clear_infiltration(p);
  if (!has_block(p, "MULTI_LAYER_SOIL")) {
    const index_map m = soil_map(p);
    const std::vector<int> ids = ids_on(p, m);
    std::string block = block_head("MULTI_LAYER_SOIL", m, ids.size()) + "NUM_SOIL_LAYERS 3\n" +
                        title("KS(cm/h) LAM PSI(cm) THETAS THETAFC THETAWP THETAR THETA THICKNESS(cm)");
    for (std::size_t k = 0; k < ids.size(); ++k) {
      const soil& s = soil_of(k);
      block += table_row(ids[k], s.name, s.layered[0]);
      block += std::string(86, ' ') + s.layered[1] + "\n";
      block += std::string(86, ' ') + s.layered[2] + "\n";
    }
    p.append_table(block);
  }
  p.set("INF_LAYERED_SOIL");
}

void richards(project& p, bool brooks) {
  clear_infiltration(p);
  const std::string keyword = brooks ? "RICHARDS_EQN_INFILTRATION_BROOKS" : "RICHARDS_EQN_INFILTRAIION_HAVERCAMP";
  if (!has_block(p, keyword)) {
    const index_map m = soil_map(p);
    const std::vector<int> ids = ids_on(p, m);
    std::string block = keyword + " " + m.name + "\nNUM_IDS " + std::to_string(ids.size()) +
                        "\nNUM_SOIL_LAYERS 3\nID KS(cm/h) THETAS THETAR THETA THETAWP THETAFC THICKNESS(cm) " +
                        (brooks ? "LAM BP(cm) DZ(cm)" : "ALPHA(cm) BETA AHAV BHAV DZ(cm)") + "\n";
    for (std::size_t k = 0; k < ids.size(); ++k) {
      const soil& s = soil_of(k);
      for (int layer = 0; layer < 3; ++layer) {
        block += (layer == 0 ? std::to_string(ids[k]) : std::string(" ")) + " " + s.richards[layer] + " " +
                 (brooks ? s.brooks[layer] : s.havercamp[layer]) + "\n";
      }
    }
    p.append_table(block);
  }
  p.set("INF_RICHARDS");
  p.set("RICHARDS_C_OPTION", brooks ? "brooks" : "havercamp");
  // The soil columns stand on the water table: the nodes below them down
  // to the aquifer bottom need a spacing.
  if (p.has("GW_SIMULATION") && !p.has("AQUIFER_DELTA_Z")) p.set("AQUIFER_DELTA_Z", "0.5");
}

// Runs that need an infiltration scheme of their own kind.
bool needs_soil_buckets(const project& p) { return has_any(p, {"GW_SIMULATION", "LONG_TERM"}); }

// The soil's constituents need each cell's porosity, which only the
// infiltration cards give: SOIL_CON_TRANS keeps its scheme.
const registrar inf_none = add(
    "inf_none", "infiltration", "no infiltration: every infiltration card removed",
    [](const project& p) {
      return has_scheme(p) && !needs_soil_buckets(p) &&
             !has_any(p, {"READ_SM_HOTSTART", "WRITE_SM_HOTSTART", "SOIL_CON_TRANS", "SOIL_CONTAM"});
    },
    clear_infiltration);

// GW_SIMULATION needs INF_REDIST, INF_LAYERED_SOIL or INF_RICHARDS: without
// an infiltration scheme the run is refused.
const registrar inf_none_gw =
    add("inf_none_gw", "infiltration", "groundwater without an infiltration scheme (refused: GW_SIMULATION needs one)",
        [](const project& p) { return p.has("GW_SIMULATION") && has_scheme(p); }, clear_infiltration,
        {"GW_SIMULATION", "INF_REDIST"});

const registrar inf_green_ampt = add(
    "inf_green_ampt", "infiltration", "Green-Ampt infiltration, its parameters from the mapping table",
    [](const project& p) { return !p.has("GREEN_AMPT") && !needs_soil_buckets(p); },
    [](project& p) { green_ampt(p, false); });

const registrar inf_redist = add(
    "inf_redist", "infiltration", "Green-Ampt infiltration with redistribution, its parameters from the mapping table",
    [](const project& p) { return !p.has("INF_REDIST"); }, [](project& p) { green_ampt(p, true); });

const registrar inf_layered = add(
    "inf_layered", "infiltration", "layered-soil infiltration with a MULTI_LAYER_SOIL table of three layers",
    [](const project& p) { return !p.has("INF_LAYERED_SOIL"); }, layered_soil);

const registrar inf_richards_brooks = add(
    "inf_richards_brooks", "infiltration",
    "Richards' equation with the Brooks-Corey relations (RICHARDS_C_OPTION brooks)",
    [](const project& p) {
      return !(p.has("INF_RICHARDS") && upper(p.value("RICHARDS_C_OPTION")).starts_with("BROO"));
    },
    [](project& p) { richards(p, true); });

const registrar inf_richards_havercamp = add(
    "inf_richards_havercamp", "infiltration",
    "Richards' equation with the Havercamp relations (RICHARDS_C_OPTION havercamp)",
    [](const project& p) {
      return !(p.has("INF_RICHARDS") && upper(p.value("RICHARDS_C_OPTION")).starts_with("HAVE"));
    },
    [](project& p) { richards(p, false); });

// ---------------------------------------------------------------------------
// The overland routing scheme
// ---------------------------------------------------------------------------

const registrar ovt_ade = add("ovt_ade", "overland_scheme", "OVERTYPE ade: the alternating-direction scheme, named",
                              matrix::always, [](project& p) { p.set("OVERTYPE", "ade"); });
const registrar ovt_adepc =
    add("ovt_adepc", "overland_scheme", "OVERTYPE ade-pc: alternating-direction with prediction and correction",
        matrix::always, [](project& p) { p.set("OVERTYPE", "ade-pc"); });
const registrar ovt_explicit = add("ovt_explicit", "overland_scheme", "OVERTYPE explicit: the explicit overland scheme",
                                   matrix::always, [](project& p) { p.set("OVERTYPE", "explicit"); });

// ---------------------------------------------------------------------------
// Interception and retention
// ---------------------------------------------------------------------------

void clear_interception(project& p) {
  p.remove("INTERCEPTION");
  p.remove("STORAGE_CAPACITY");
  p.remove("INTERCEPTION_COEFF");
}

const registrar icept_table =
    add("icept_table", "interception", "canopy interception (INTERCEPTION) from the mapping table's INTERCEPTION block",
        matrix::always, [](project& p) {
          clear_interception(p);
          if (!has_block(p, "INTERCEPTION")) {
            const index_map m = cover_map(p);
            const std::vector<int> ids = ids_on(p, m);
            const char* values[] = {"1.5 0.10", "3.0 0.25", "0.5 0.05"};
            std::string block =
                block_head("INTERCEPTION", m, ids.size()) + title("STORAGE_CAPACITY(mm) INTERCEPTION_COEFF");
            for (std::size_t k = 0; k < ids.size(); ++k)
              block += table_row(ids[k], "Canopy " + std::to_string(k + 1), values[k % 3]);
            p.append_table(block);
          }
          p.set("INTERCEPTION");
        });

const registrar icept_maps =
    add("icept_maps", "interception", "canopy interception from STORAGE_CAPACITY and INTERCEPTION_COEFF maps",
        matrix::always, [](project& p) {
          clear_interception(p);
          p.write("om_icept_storage.asc", checker_map(p, 1.0, 3.0).text(false, 2));
          p.write("om_icept_coeff.asc", checker_map(p, 0.10, 0.30).text(false, 2));
          p.set("STORAGE_CAPACITY", "om_icept_storage.asc");
          p.set("INTERCEPTION_COEFF", "om_icept_coeff.asc");
        });

// STORAGE_CAPACITY needs INTERCEPTION_COEFF (or INTERCEPTION): a storage map
// alone is refused.
const registrar icept_storage_only =
    add("icept_storage_only", "interception",
        "a STORAGE_CAPACITY map without INTERCEPTION_COEFF (refused: the coefficient is needed)", matrix::always,
        [](project& p) {
          clear_interception(p);
          p.write("om_icept_storage.asc", checker_map(p, 1.0, 3.0).text(false, 2));
          p.set("STORAGE_CAPACITY", "om_icept_storage.asc");
        },
        {"STORAGE_CAPACITY", "INTERCEPTION_COEFF"});

void clear_retention(project& p) {
  p.remove("RETENTION");
  p.remove("RETEN_DEPTH");
}

const registrar reten_uniform =
    add("reten_uniform", "retention", "a uniform retention depth of 2 mm (RETENTION)", matrix::always, [](project& p) {
      clear_retention(p);
      p.set("RETENTION", "2.0");
    });

const registrar reten_map = add("reten_map", "retention", "retention depths of 1 and 4 mm from a RETEN_DEPTH map",
                                matrix::always, [](project& p) {
                                  clear_retention(p);
                                  p.write("om_reten.asc", checker_map(p, 1.0, 4.0).text(false, 2));
                                  p.set("RETEN_DEPTH", "om_reten.asc");
                                });

const registrar reten_table =
    add("reten_table", "retention", "retention depths from the mapping table's RETENTION block (RETEN_DEPTH, no file)",
        matrix::always, [](project& p) {
          clear_retention(p);
          if (!has_block(p, "RETENTION")) {
            const index_map m = cover_map(p);
            const std::vector<int> ids = ids_on(p, m);
            const char* values[] = {"2.0", "5.0", "1.0"};
            std::string block = block_head("RETENTION", m, ids.size()) + title("RETEN_DEPTH(mm)");
            for (std::size_t k = 0; k < ids.size(); ++k)
              block += table_row(ids[k], "Surface " + std::to_string(k + 1), values[k % 3]);
            p.append_table(block);
          }
          p.set("RETEN_DEPTH");
        });

// ---------------------------------------------------------------------------
// Overland point sources
// ---------------------------------------------------------------------------

// Overland point sources are not built yet (the README says so): a project
// that selects them stops at start-up naming the card. No document gives
// their file's layout, so the file named is a plain list of one cell.
const registrar ovpt_not_built = add(
    "ovpt_not_built", "ov_point", "an overland point source, refused at start-up as not built yet", matrix::always,
    [](project& p) {
      const std::optional<cell> at = upland_cell(p, false, point_share);
      if (!at) throw not_fit("no upland cell");
      p.write("om_points.dat", std::to_string(at->row) + " " + std::to_string(at->col) + " 0.001\n");
      p.set("OV_POINT_SOURCE", "om_points.dat");
    },
    {"OV_POINT_SOURCE"});

// ---------------------------------------------------------------------------
// Overland boundary cells
// ---------------------------------------------------------------------------

enum class boundary { held, series, inflow, normal };

// The boundary cell of a kind: an upland cell or a stream cell; a
// normal-depth outflow needs a side that faces no watershed cell.
std::optional<cell> boundary_cell(const project& p, boundary kind, bool stream) {
  const bool edge = kind == boundary::normal;
  return stream ? stream_cell(p, edge) : upland_cell(p, edge, boundary_share);
}

// One boundary cell: OV_BOUNDARY with the OVERLAND_BOUNDARY block over an
// index map of its own (id 2 on the boundary cell, type 0, no boundary, on
// the others) and the series its type reads.
void add_boundary(project& p, boundary kind, bool stream) {
  const std::optional<cell> at = boundary_cell(p, kind, stream);
  if (!at) throw not_fit(stream ? "no suitable stream cell" : "no suitable upland cell");
  if (has_block(p, "OVERLAND_BOUNDARY")) throw not_fit("the mapping table has an OVERLAND_BOUNDARY block already");
  ensure_table(p);

  std::string type_value;
  switch (kind) {
    case boundary::held:  // a water surface 5 cm above the ground, held from the start
      type_value = "2 " + fmt(at->elev + 0.05, 4);
      break;
    // A water surface that rises to 10 cm over the ground and falls back to
    // the ground, where it stays: the cell then takes what reaches it.
    case boundary::series: {
      const double g = at->elev;
      add_series(
          p, relative_series("om_bdy_level", {{0, g}, {30, g + 0.10}, {60, g + 0.10}, {90, g + 0.02}, {120, g}}, 4));
      type_value = "3 " + std::to_string(index_series(p, "om_bdy_level"));
      break;
    }
    case boundary::inflow: {  // 72 mm/h over the cell for an hour, in m3/s
      const double q = 2.0e-5 * p.cell() * p.cell();
      add_series(p, relative_series("om_bdy_inflow", {{0, 0.0}, {5, q}, {60, q}, {65, 0.0}}, 5));
      type_value = "5 " + std::to_string(index_series(p, "om_bdy_inflow"));
      break;
    }
    case boundary::normal:  // outflow at normal depth on a slope of 0.02
      type_value = "1 0.02";
      break;
  }

  const index_map m{"om_boundary.idx", "OM boundary"};
  grid ids = watershed_map(p, 1.0);
  ids.at(at->row, at->col) = 2.0;
  p.write(m.file, ids.text(true));
  add_index_map(p, m);
  p.append_table(block_head("OVERLAND_BOUNDARY", m, 2) + title("TYPE VALUE") + table_row(1, "No boundary", "0 0") +
                 table_row(2, "Boundary cell " + std::to_string(at->row) + " " + std::to_string(at->col), type_value));
  p.set("OV_BOUNDARY");
}

registrar boundary_modifier(const char* name, const char* what, boundary kind, bool stream) {
  return add(
      name, "ov_boundary", what,
      [kind, stream](const project& p) {
        if (stream && !p.has("STREAM_CELL")) return false;
        return !has_block(p, "OVERLAND_BOUNDARY") && boundary_cell(p, kind, stream).has_value();
      },
      [kind, stream](project& p) { add_boundary(p, kind, stream); });
}

const registrar bdy_held_upland = boundary_modifier(
    "bdy_held_upland", "overland boundary: water held 5 cm deep on an upland cell", boundary::held, false);
const registrar bdy_series_upland = boundary_modifier(
    "bdy_series_upland", "overland boundary: an upland cell's water level from a time series", boundary::series, false);
const registrar bdy_inflow_upland = boundary_modifier(
    "bdy_inflow_upland", "overland boundary: an inflow (m3/s series) onto an upland cell", boundary::inflow, false);
const registrar bdy_normal_upland =
    boundary_modifier("bdy_normal_upland", "overland boundary: normal-depth outflow from an upland cell on the edge",
                      boundary::normal, false);
const registrar bdy_held_stream = boundary_modifier(
    "bdy_held_stream", "overland boundary: water held 5 cm deep on a stream cell", boundary::held, true);
const registrar bdy_series_stream = boundary_modifier(
    "bdy_series_stream", "overland boundary: a stream cell's water level from a time series", boundary::series, true);
const registrar bdy_inflow_stream = boundary_modifier(
    "bdy_inflow_stream", "overland boundary: an inflow (m3/s series) onto a stream cell", boundary::inflow, true);
const registrar bdy_normal_stream =
    boundary_modifier("bdy_normal_stream", "overland boundary: normal-depth outflow from a stream cell on the edge",
                      boundary::normal, true);

// ---------------------------------------------------------------------------
// Overland lakes
// ---------------------------------------------------------------------------

// One overland lake of one cell: its map and its file (the water surface the
// lake starts at).
void add_lake(project& p, const cell& at, double surface) {
  grid lakes = watershed_map(p, 0.0);
  lakes.at(at.row, at.col) = 1.0;
  p.write("om_lake.idx", lakes.text(true));
  p.write("om_lake.dat", "WADRO_OVERLAND_LAKE_FILE\nLAKE 1 " + fmt(surface, 4) + "\n");
  p.set("OVERLAND_LAKE_MAP", "om_lake.idx");
  p.set("OVERLAND_LAKE_FILE", "om_lake.dat");
}

bool lake_fits(const project& p) {
  return !p.has("OVERLAND_LAKE_MAP") && upland_cell(p, false, lake_share).has_value();
}

// The lake on the slope as it is: water 0.10 m above the cell's ground, with
// lower ground beside it.
const registrar ov_lake = add("ov_lake", "ov_lake", "an overland lake: one upland cell with 0.10 m of water over it",
                              lake_fits, [](project& p) {
                                const std::optional<cell> at = upland_cell(p, false, lake_share);
                                if (!at) throw not_fit("no upland cell");
                                add_lake(p, *at, at->elev + 0.10);
                              });

// A lake in a pit: the cell dug 0.30 m below its lowest neighbour, with
// 0.10 m of water in it; the run's water fills it until it spills.
const registrar ov_lake_pit =
    add("ov_lake_pit", "ov_lake", "an overland lake in a pit dug 0.30 m below its lowest neighbour, 0.10 m deep",
        lake_fits, [](project& p) {
          const std::optional<cell> at = upland_cell(p, false, lake_share);
          if (!at) throw not_fit("no upland cell");
          const terrain t(p);
          double lowest = at->elev;
          for (const auto& [dr, dc] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
            if (t.active(at->row + dr, at->col + dc)) lowest = std::min(lowest, t.elev.at(at->row + dr, at->col + dc));
          grid elevation = t.elev;
          const double floor = lowest - 0.30;
          elevation.at(at->row, at->col) = floor;
          p.write("om_elevation.asc", elevation.text(false, 4));
          p.set("ELEVATION", "om_elevation.asc");
          add_lake(p, *at, floor + 0.10);
        });

// ---------------------------------------------------------------------------
// Initial water
// ---------------------------------------------------------------------------

// A centimetre of water on every cell at the start (an overland hotstart
// map), with an overland lake's cell among them when a lake is there.
const registrar ov_init_depth =
    add("ov_init_depth", "ov_init", "an initial depth map: 0.01 m of water on every cell at the start",
        [](const project& p) { return !p.has("OV_INIT_DEPTH") && !p.has("READ_OV_HOTSTART") && !p.has("INIT_ELEV_HEAD"); },
        [](project& p) {
          p.write("om_init_depth.asc", watershed_map(p, 0.01).text(false, 3));
          p.set("OV_INIT_DEPTH", "om_init_depth.asc");
        });

// ---------------------------------------------------------------------------
// A long-term run made of an event run
// ---------------------------------------------------------------------------

// The times (minutes since 1970) of the data lines of a precipitation file's
// rain-gage events. Throws not_fit for radar grids or a file without gage data.
std::vector<long> gage_times(const project& p) {
  std::vector<long> times;
  for (const std::string& line : split_lines(p.read(p.value("PRECIP_FILE")))) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    const std::string key = matrix::lower(word).substr(0, 4);
    if (key == "rada") throw not_fit("radar rain");
    if (key != "gage" && key != "rate" && key != "accu") continue;
    long y = 0, mo = 0, d = 0, h = 0, mi = 0;
    if (!(words >> y >> mo >> d >> h >> mi)) throw not_fit("a gage line without its date");
    times.push_back(matrix::minutes_of(y, mo, d, h, mi));
  }
  if (times.empty()) throw not_fit("no gage data in the precipitation file");
  return times;
}

// The uniform rain as a file of one gage in the watershed's middle: depths
// (mm) of each interval, ending at the line, with a closing line of no rain
// (the last interval of a GAGES event is not applied). Returns the times of
// its lines.
std::vector<long> uniform_rain_as_gage(project& p) {
  const double intensity = p.number("RAIN_INTENSITY");
  const double duration = p.number("RAIN_DURATION");
  if (!(intensity > 0.0) || !(duration >= 1.0)) throw not_fit("no uniform rain");
  if (!p.has("START_DATE")) {
    p.set("START_DATE", "2004 7 15");
    p.set("START_TIME", "13 30");
  }
  const double y = p.number("START_DATE", 0), mo = p.number("START_DATE", 1), d = p.number("START_DATE", 2);
  const double h = p.has("START_TIME") ? p.number("START_TIME", 0) : 0.0;
  const double mi = p.has("START_TIME") ? p.number("START_TIME", 1) : 0.0;
  if (std::isnan(y + mo + d + h + mi)) throw not_fit("START_DATE or START_TIME is not a date");
  const long start = matrix::minutes_of(static_cast<long>(y), static_cast<long>(mo), static_cast<long>(d),
                                        static_cast<long>(h), static_cast<long>(mi));
  const long minutes = std::lround(duration);
  const long step = minutes % 5 == 0 ? 5 : 1;
  std::vector<long> times;
  std::string data;
  for (long t = 0; t <= minutes + step; t += step) {
    const double depth = t == 0 || t > minutes ? 0.0 : intensity * static_cast<double>(step) / 60.0;
    data += "GAGES " + matrix::date_text(start + t) + " " + fmt(depth, 4) + "\n";
    times.push_back(start + t);
  }
  const grid mask = p.map("WATERSHED_MASK");
  p.write("om_storm.gag", "EVENT \"Uniform storm\"\nNRGAG 1\nNRPDS " + std::to_string(times.size()) + "\nCOORD " +
                              fmt((mask.east + mask.west) / 2.0, 1) + " " + fmt((mask.north + mask.south) / 2.0, 1) +
                              " \"Middle of the watershed\"\n" + data);
  p.remove("PRECIP_UNIF");
  p.remove("RAIN_INTENSITY");
  p.remove("RAIN_DURATION");
  p.set("PRECIP_FILE", "om_storm.gag");
  return times;
}

// Hourly summer weather in the TUL layout from midnight of the day of `first`
// to a day after `last`: a clear-ish day, radiation from 05:00 to 20:00.
std::string summer_weather(long first, long last) {
  const double pi = std::acos(-1.0);
  const long from = first / 1440 * 1440;
  const long to = last + 1440;
  std::string text;
  for (long t = from; t <= to + 59; t += 60) {
    const long hour = t % 1440 / 60;
    const double temperature = 75.0 + 8.0 * std::sin(2.0 * pi * static_cast<double>(hour - 9) / 24.0);
    const double sun = hour > 5 && hour < 20 ? std::sin(pi * static_cast<double>(hour - 5) / 15.0) : 0.0;
    const std::string date = matrix::date_text(t);
    text += date.substr(0, date.rfind(' ')) + " 29.90 60 3 6 " + std::to_string(std::lround(temperature)) + " " + fmt(620.0 * sun, 1) +
            " " + fmt(800.0 * sun, 1) + "\n";
  }
  return text;
}

bool fits_long_term(const project& p) {
  if (p.has("LONG_TERM") || !p.mode_args.empty()) return false;
  if (p.has("PRECIP_UNIF")) return p.number("RAIN_INTENSITY") > 0.0 && p.number("RAIN_DURATION") >= 1.0;
  return p.has("PRECIP_FILE");
}

// An event run made a long-term run over its own storm: LONG_TERM with a
// scheme that keeps the soil water between events, Deardorff
// evapotranspiration with the vegetation from the table, the site, the
// storm as gage data and hourly weather around it; TOT_TIME goes (the run
// ends with its weather).
void make_long_term(project& p) {
  std::vector<long> rain = p.has("PRECIP_UNIF") ? uniform_rain_as_gage(p) : gage_times(p);
  if (!has_any(p, {"INF_REDIST", "INF_LAYERED_SOIL", "INF_RICHARDS"})) green_ampt(p, true);
  p.remove("GREEN_AMPT");
  if (!p.has("ET_CALC_PENMAN")) p.set("ET_CALC_DEARDORFF");
  if (!has_block(p, "EVAPOTRANSPIRATION")) {
    const index_map m = cover_map(p);
    const std::vector<int> ids = ids_on(p, m);
    std::string block = block_head("EVAPOTRANSPIRATION", m, ids.size()) +
                        title("ALBEDO VEG_HEIGHT TRANS_COEFF CANOPY_RESIST");
    for (std::size_t k = 0; k < ids.size(); ++k)
      block += table_row(ids[k], k % 2 == 0 ? "Meadow" : "Shrubs", k % 2 == 0 ? "0.23 0.10 1.0 50.0" : "0.18 0.80 0.7 80.0");
    p.append_table(block);
  }
  if (!p.has("LATITUDE")) p.set("LATITUDE", "42.0");
  if (!p.has("LONGITUDE")) p.set("LONGITUDE", "-76.0");
  if (!p.has("GMT")) p.set("GMT", "-5");
  for (const char* card : {"HMET_SURFAWAYS", "HMET_SAMSON", "HMET_ASCII", "HMET_ASCII_PET"}) p.remove(card);
  p.write("om_weather.tul", summer_weather(*std::min_element(rain.begin(), rain.end()),
                                           *std::max_element(rain.begin(), rain.end())));
  p.set("HMET_TUL", "om_weather.tul");
  // A long-term run starts on a weather record: a start within the hour
  // moves back to the hour's record.
  if (p.has("START_TIME") && p.number("START_TIME", 1) != 0.0)
    p.set("START_TIME", std::to_string(static_cast<long>(p.number("START_TIME", 0))) + " 0");
  p.remove("TOT_TIME");
  p.set("LONG_TERM");
}

const registrar long_term =
    add("long_term", "duration",
        "a long-term run of the storm: LONG_TERM, redistribution, Deardorff ET, hourly summer weather, gage rain",
        fits_long_term, make_long_term);

// ---------------------------------------------------------------------------
// Impervious shares, the gages' interpolation and the long-term run's
// weather and cut-off.

const registrar area_reduction =
    add("area_reduction", "area_reduction",
        "AREA_REDUCTION map: impervious shares of 0.2 and 0.6 (less infiltration and soil evaporation)",
        has_scheme, [](project& p) {
          p.write("om_area_reduction.asc", checker_map(p, 0.2, 0.6).text(false, 2));
          p.set("AREA_REDUCTION", "om_area_reduction.asc");
        });

const registrar rain_thiessen =
    add("rain_thiessen", "rain_interp", "RAIN_THIESSEN: each cell takes the rain of its nearest gage",
        [](const project& p) { return p.has("PRECIP_FILE") && p.has("RAIN_INV_DISTANCE"); },
        [](project& p) {
          p.remove("RAIN_INV_DISTANCE");
          p.set("RAIN_THIESSEN");
        });

const registrar orogvar =
    add("orogvar_hmet", "orography", "OROGVAR_HMET: each cell's air temperature lapsed by -6.5 C/km from the gage",
        [](const project& p) { return p.has("LONG_TERM"); },
        [](project& p) {
          p.set("OROGVAR_HMET");
          p.set("HMET_LAPSE_RATE", "-6.5");
        });

const registrar event_min_q_low =
    add("event_min_q_low", "event_cutoff", "EVENT_MIN_Q 0.01: a long-term event runs on to a tenth of the usual cut-off",
        [](const project& p) { return p.has("LONG_TERM"); }, [](project& p) { p.set("EVENT_MIN_Q", "0.01"); });

}  // namespace
