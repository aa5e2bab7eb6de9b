// Modifiers below the ground and over the seasons: the saturated groundwater
// model and its variants, groundwater added under a channel network with the
// stream-aquifer exchange, channel seepage without an aquifer, a water table
// that is given rather than simulated, the lumped soil-moisture and
// groundwater reservoirs, and the long-term options (snow methods and snow
// pack options, the end of the simulated period, the evapotranspiration
// methods).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>

#include "tools/option_matrix/matrix.h"

namespace matrix {
namespace {

// ---------------------------------------------------------------------------
// Text helpers

std::vector<std::string> words_of(const std::string& text) {
  // Commas and tabs count as separators along with blanks, so "1,2<tab>3" gives three words.
  // Quotes get no special care: a quoted name with a blank in it comes back as two words.
  std::string spaced = text;
  for (char& c : spaced)
    if (c == ',' || c == '\t') c = ' ';
  std::istringstream in(spaced);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Namespace matrix has a first_word too, which the water quality modifiers use; inside this
// unnamed namespace the unqualified name finds this one. The result is in upper case, so callers
// compare it with upper-case keywords, and an empty or blank line gives "".
std::string first_word(const std::string& line) {
  const std::vector<std::string> w = words_of(line);
  return w.empty() ? "" : upper(w.front());
}

// A number written without trailing zeros (for table values and card values).
std::string num(double value) {
  // Ten significant digits in the stream's default format: 10.0 becomes "10" and 0.25 stays
  // "0.25". Values below 0.0001 come out with an exponent, as 1e-06.
  std::ostringstream out;
  out.precision(10);
  out << value;
  return out.str();
}

// ---------------------------------------------------------------------------
// The mapping table: index maps at the top, then blocks of a keyword line,
// NUM_IDS, a title line and the rows (id in characters 1-6, description in
// 7-86, values from 87).

struct table_rows {
  // All three members are zero-based indexes into the vector of lines that was searched. They hold
  // as long as lines are changed in place; inserting or removing one shifts them. A keyword of -1
  // means that no block was found.
  int keyword = -1;       // line of the keyword
  int title = -1;         // the title line
  // May hold fewer entries than NUM_IDS announces when the text ends early.
  std::vector<int> rows;  // lines of the rows
};

// The rows of the first block whose keyword line begins with `keyword`; a
// block without further keyword lines between NUM_IDS and the title.
table_rows find_block(const std::vector<std::string>& lines, const std::string& keyword) {
  // Walks from the keyword line to NUM_IDS, then to the title, then over the rows, passing blank
  // lines on the way. The keyword has to be given in upper case, since first_word returns it so.
  table_rows found;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (first_word(lines[static_cast<std::size_t>(i)]) != keyword) continue;
    int k = i + 1;
    while (k < static_cast<int>(lines.size()) && blank(lines[static_cast<std::size_t>(k)])) ++k;
    // A line that starts with the keyword but is not followed by NUM_IDS does not count as a
    // block, and the search goes on below it.
    if (k >= static_cast<int>(lines.size()) || first_word(lines[static_cast<std::size_t>(k)]) != "NUM_IDS") continue;
    const std::vector<std::string> w = words_of(lines[static_cast<std::size_t>(k)]);
    // A NUM_IDS without a number gives 0, and the block is then found with no rows.
    const int n = w.size() > 1 ? std::atoi(w[1].c_str()) : 0;
    ++k;
    while (k < static_cast<int>(lines.size()) && blank(lines[static_cast<std::size_t>(k)])) ++k;
    found.keyword = i;
    // When the text ends right after NUM_IDS this index is one past the last line, so a caller has
    // to check it against the size before using it.
    found.title = k++;
    // Rows are counted by non-blank lines and not by their ids: with NUM_IDS 2, the next two
    // non-blank lines after the title are the rows, whatever they hold.
    for (; k < static_cast<int>(lines.size()) && static_cast<int>(found.rows.size()) < n; ++k)
      if (!blank(lines[static_cast<std::size_t>(k)])) found.rows.push_back(k);
    return found;
  }
  return found;
}

std::vector<double> row_values(const std::string& row) {
  std::vector<double> values;
  // The values begin at character 87, which is offset 86. A row that ends before it has no values,
  // and substr would throw on a row shorter than 86 characters.
  if (row.size() <= 86) return values;
  // A word that is not a number is read as 0.0 and keeps its place, so the later columns do not
  // move.
  for (const std::string& w : words_of(row.substr(86))) values.push_back(std::strtod(w.c_str(), nullptr));
  return values;
}

// Builds a row in the fixed layout: for id "2", "Silty sand" and {8.0, 0.25}, the id is padded to
// 6 characters, the description to offset 86, and "8 0.25" follows. Longer ids and descriptions
// are cut, because resize works both ways. Without values the result is the 86-character lead that
// title lines are built on.
std::string row_text(const std::string& id, const std::string& description, const std::vector<double>& values) {
  std::string row = id;
  row.resize(6, ' ');
  row += description;
  row.resize(86, ' ');
  for (std::size_t i = 0; i < values.size(); ++i) row += (i == 0 ? "" : " ") + num(values[i]);
  return row;
}

// Keeps the id and description of a row and replaces everything behind them, including a remark
// after the values. A short row is padded first so that the values still start at character 87.
std::string with_values(const std::string& row, const std::vector<double>& values) {
  std::string head = row.substr(0, std::min<std::size_t>(row.size(), 86));
  head.resize(86, ' ');
  for (std::size_t i = 0; i < values.size(); ++i) head += (i == 0 ? "" : " ") + num(values[i]);
  return head;
}

// For modifiers that cannot work without a table: a missing card and a card without a file name
// both end in not_fit, where table_has answers false.
std::string table_name(const project& p) {
  if (!p.has("MAPPING_TABLE") || p.value("MAPPING_TABLE").empty()) throw not_fit("no mapping table");
  return p.value("MAPPING_TABLE");
}

bool table_has(const project& p, const std::string& keyword) {
  if (!p.has("MAPPING_TABLE") || p.value("MAPPING_TABLE").empty()) return false;
  // Goes through find_block, so a keyword whose next non-blank line is not NUM_IDS is reported as
  // absent.
  return find_block(split_lines(p.read(p.value("MAPPING_TABLE"))), keyword).keyword >= 0;
}

// The name of the INDEX_MAP line that reads `file` (added when there is none).
std::string index_map(project& p, const std::string& file, const std::string& name) {
  // Blocks must be written with the returned name and not with the one asked for, since a line
  // that already reads the file may carry another name.
  return p.add_index_map(file, name);
}

// A block over the index map named `map_name`: keyword line, NUM_IDS, title, rows.
std::string block(const std::string& keyword, const std::string& map_name, const std::string& title,
                  const std::vector<std::string>& rows) {
  // NUM_IDS is taken from the rows themselves, so the count and the rows cannot disagree. The
  // title text starts at character 87, above the values.
  std::string text = keyword + (map_name.empty() ? "" : " " + map_name) + "\nNUM_IDS " + std::to_string(rows.size()) +
                     "\n" + row_text("ID", "DESCRIPTION", {}) + title + "\n";
  for (const std::string& r : rows) text += r + "\n";
  return text;
}

// ---------------------------------------------------------------------------
// Grids

grid mask_of(const project& p) { return p.map("WATERSHED_MASK"); }

// Rows and columns count from 1. The bounds are tested first, so a position off the grid gives
// false and at() is not reached.
bool inside(const grid& mask, int r, int c) { return mask.inside(r, c) && mask.at(r, c) != 0.0; }

// Stream cells with the link of their first grid-stream pair.
std::vector<std::pair<std::pair<int, int>, int>> stream_links(const project& p) {
  // Each entry is ((row, column), link), in the order of the file.
  std::vector<std::pair<std::pair<int, int>, int>> cells;
  // A project without the file gives an empty list; write_link_map turns that into not_fit.
  if (!p.has("STREAM_CELL")) return cells;
  std::istringstream in(p.read(p.value("STREAM_CELL")));
  std::string word;
  int r = 0, c = 0;
  // Set by CELLIJ and cleared by the first LINKNODE after it, so further pairs of the same cell
  // are passed over. "CELLIJ 5 7" followed by "LINKNODE 2 3" and "LINKNODE 3 1" gives ((5, 7), 2);
  // the node number is read as an ordinary word and ignored.
  bool open = false;
  while (in >> word) {
    const std::string w = upper(word);
    if (w == "CELLIJ") {
      in >> r >> c;
      open = true;
    } else if (w == "LINKNODE" && open) {
      int link = 0;
      in >> link;
      cells.push_back({{r, c}, link});
      open = false;
    }
  }
  return cells;
}

// ---------------------------------------------------------------------------
// Soils: the infiltration schemes that keep soil water in buckets.

bool has_scheme(const project& p) {
  return p.has("GREEN_AMPT") || p.has("INF_REDIST") || p.has("INF_LAYERED_SOIL") || p.has("INF_RICHARDS");
}

// Green-Ampt with redistribution over the table's GREEN_AMPT_INFILTRATION
// block, its seven columns filled where the block leaves them out or gives
// contents that the redistribution cannot take (a field capacity of 0).
void use_redistribution(project& p) {
  // Every not_fit in this function is thrown before the table is written or a card changed, so a
  // refusal here leaves the project as it was. Keep new checks above the write.
  if (p.has("INF_LAYERED_SOIL") || p.has("INF_RICHARDS")) throw not_fit("layered or Richards soil");
  const std::string t = table_name(p);
  std::vector<std::string> lines = split_lines(p.read(t));
  const table_rows soils = find_block(lines, "GREEN_AMPT_INFILTRATION");
  if (soils.keyword < 0) throw not_fit("no Green-Ampt soil table");
  // The starting soil water has to come from somewhere: either the table's block or the MOISTURE
  // card will do.
  if (find_block(lines, "GREEN_AMPT_INITIAL_SOIL_MOISTURE").keyword < 0 && !p.has("MOISTURE"))
    throw not_fit("no initial soil moisture");
  for (int r : soils.rows) {
    std::vector<double> v = row_values(lines[static_cast<std::size_t>(r)]);
    // Conductivity, suction and porosity have no fallback; the four columns after them do.
    if (v.size() < 3) throw not_fit("short Green-Ampt row");
    // Missing columns become 0, which the tests below treat as not given. Columns beyond the
    // seventh are cut off.
    v.resize(7, 0.0);
    // The order of the steps matters, as each limit uses the one before it. With a porosity of
    // 0.45 and nothing after it, the residual is 0.03, the field capacity 0.03 + 0.5 * 0.42 = 0.24
    // and the wilting point 0.03 + 0.3 * 0.21 = 0.093. For a porosity above 0.03 this leaves
    // residual < wilting point < field capacity < porosity.
    const double porosity = v[2];
    if (v[3] <= 0.0) v[3] = 0.25;                                        // pore index
    if (v[4] <= 0.0 || v[4] >= porosity) v[4] = 0.03;                    // residual content
    if (v[5] <= v[4] || v[5] >= porosity) v[5] = v[4] + 0.5 * (porosity - v[4]);  // field capacity
    if (v[6] <= v[4] || v[6] >= v[5]) v[6] = v[4] + 0.3 * (v[5] - v[4]);           // wilting point
    // Replaced in place, so the row and title indexes found above stay valid.
    lines[static_cast<std::size_t>(r)] = with_values(lines[static_cast<std::size_t>(r)], v);
  }
  // The title index can lie one past the end of the text, hence the upper bound.
  if (soils.title >= 0 && soils.title < static_cast<int>(lines.size()))  // for the reader of the table
    lines[static_cast<std::size_t>(soils.title)] =
        row_text("ID", "DESCRIPTION", {}) + "KSAT(cm/h) PSI(cm) POROSITY PORE_INDEX RESID_SAT FIELD_CAP WILTING";
  p.write(t, join_lines(lines));
  // INF_REDIST takes the place of GREEN_AMPT, so that the project names one infiltration scheme.
  p.remove("GREEN_AMPT");
  p.set("INF_REDIST");
  // Cards the project already has keep their values; the missing ones are added without a value.
  for (const char* card : {"CONDUCTIVITY", "CAPILLARY", "POROSITY", "MOISTURE", "PORE_INDEX", "RESIDUAL_SAT"})
    if (!p.has(card)) p.set(card);
}

// ---------------------------------------------------------------------------
// Groundwater

bool gw(const project& p) { return p.has("GW_SIMULATION"); }

// The boundary map of a groundwater run: the GW_BOUNDFILE map, else 1 on
// every watershed cell.
grid boundary_map(const project& p) {
  // A card without a file name is treated like no card at all.
  if (p.has("GW_BOUNDFILE") && !p.value("GW_BOUNDFILE").empty()) return p.map("GW_BOUNDFILE");
  const grid mask = mask_of(p);
  grid b = mask.filled(0.0);
  // The flat arrays match cell by cell because b was made from the mask itself. The result holds 1
  // inside the watershed and 0 outside.
  for (std::size_t i = 0; i < b.values.size(); ++i) b.values[i] = mask.values[i] != 0.0 ? 1.0 : 0.0;
  return b;
}

bool fixed_heads(const project& p) {
  // Without a boundary file the map would be that of boundary_map, which holds just 0 and 1, so no
  // head can be fixed.
  if (!gw(p) || !p.has("GW_BOUNDFILE") || p.value("GW_BOUNDFILE").empty()) return false;
  const grid b = p.map("GW_BOUNDFILE");
  const grid mask = mask_of(p);
  // A 2 outside the watershed does not count. Both maps are walked with one index, which requires
  // them to have the same size.
  for (std::size_t i = 0; i < b.values.size(); ++i)
    if (mask.values[i] != 0.0 && b.values[i] == 2.0) return true;
  return false;
}

void drop_aquifer_properties(project& p) {
  // Uniform values and maps go together, so that no card of one source is left beside the new one.
  // Call it before setting the new cards, or they are removed too.
  for (const char* card : {"GW_UNIF_HYCOND", "GW_UNIF_POROSITY", "GW_HYCOND_MAP", "GW_POROSITY_MAP"}) p.remove(card);
}

// Groundwater under a channel network: the soil switched to redistribution
// buckets, a water table `depth` metres below the ground, an aquifer 20 m
// thick under it, closed boundaries, and the stream cells exchanging with
// the channel through its bed.
void add_groundwater(project& p, double depth) {
  // Comes first because it may throw not_fit; nothing of the groundwater has been written by then.
  use_redistribution(p);
  const grid elev = p.map("ELEVATION");
  const grid mask = mask_of(p);
  // The copies take over the size of the elevation map; their values are replaced below.
  grid table = elev, bottom = elev, bound = mask.filled(0.0);
  for (int r = 1; r <= elev.rows; ++r)
    for (int c = 1; c <= elev.cols; ++c) {
      // For a ground at 100 m and a depth of 3 m the water table lies at 97 m and the aquifer
      // bottom at 77 m, so the saturated thickness is 20 m at any depth.
      table.at(r, c) = elev.at(r, c) - depth;
      bottom.at(r, c) = elev.at(r, c) - depth - 20.0;
      bound.at(r, c) = inside(mask, r, c) ? 1.0 : 0.0;
    }
  // Runs after the loop above, which would otherwise set the stream cells back to 1. Stream cells
  // outside the watershed keep their 0.
  for (const auto& cell : p.stream_cells())
    if (inside(mask, cell.first, cell.second)) bound.at(cell.first, cell.second) = 4.0;  // stream exchange
  p.write("gw_table.asc", table.text(false, 3));
  p.write("gw_bottom.asc", bottom.text(false, 3));
  p.write("gw_bound.idx", bound.text(true));
  p.set("WATER_TABLE", "gw_table.asc");
  p.set("AQUIFER_BOTTOM", "gw_bottom.asc");
  p.set("GW_SIMULATION");
  p.set("GW_TIMESTEP", "300");
  p.set("GW_BOUNDFILE", "gw_bound.idx");
  // Clears the property cards a base may have left, then the two uniform values are set as the
  // single source.
  drop_aquifer_properties(p);
  p.set("GW_UNIF_HYCOND", "10.0");
  p.set("GW_UNIF_POROSITY", "0.25");
  p.set("GW_RELAX_COEFF", "1.2");
  p.set("GW_LSOR_DIR", "1");
  // The boundary type 4 on the stream cells and these three cards belong together: the first marks
  // where water is exchanged, the others switch on and describe the passage through the bed.
  p.set("STREAM_LOSS");
  p.set("K_RIVER", "0.036");
  p.set("M_RIVER", "1.0");
}

bool fits_add_groundwater(const project& p) {
  // Layered and Richards soils are turned away here because use_redistribution would refuse them,
  // and the lumped models because they cannot run with the saturated one. A base with its own
  // WATER_TABLE is left out since the card would be overwritten. A base that passes can still end
  // in not_fit when its table lacks the Green-Ampt block or the initial moisture.
  return !gw(p) && p.has("CHANNEL_INPUT") && p.has("STREAM_CELL") && p.has("MAPPING_TABLE") &&
         (p.has("GREEN_AMPT") || p.has("INF_REDIST")) && !p.has("INF_LAYERED_SOIL") && !p.has("INF_RICHARDS") &&
         !p.has("SACRAMENTO") && !p.has("SACRAMENTO_PARS") && !p.has("CONCEPTUAL_GW") && !p.has("WATER_TABLE");
}

// ---------------------------------------------------------------------------
// Dates of long-term runs

// The first rain date of the precipitation file (its first gage line).
long first_rain(const project& p) {
  // Returns the date as minutes, so that callers can add and subtract times directly and turn the
  // result back with date_text.
  if (!p.has("PRECIP_FILE")) throw not_fit("no precipitation file");
  for (const std::string& l : split_lines(p.read(p.value("PRECIP_FILE")))) {
    const std::string w = first_word(l);
    if (w != "GAGES" && w != "RATES" && w != "ACCUM") continue;
    const std::vector<std::string> v = words_of(l);
    // A gage line needs its keyword and five date numbers. If the first one is shorter, the search
    // stops with not_fit and does not take a later line, which would not be the start of the rain.
    if (v.size() < 6) break;
    return minutes_of(std::atol(v[1].c_str()), std::atol(v[2].c_str()), std::atol(v[3].c_str()),
                      std::atol(v[4].c_str()), std::atol(v[5].c_str()));
  }
  throw not_fit("no gage lines in the precipitation file");
}

// The first record of the hourly weather file (TUL layout).
long first_weather(const project& p) {
  if (!p.has("HMET_TUL")) throw not_fit("no TUL weather file");
  for (const std::string& l : split_lines(p.read(p.value("HMET_TUL")))) {
    const std::vector<std::string> v = words_of(l);
    // Blank lines and lines of fewer than four words are passed over.
    if (v.size() < 4) continue;
    // The layout gives the date down to the hour, so the minute is 0.
    return minutes_of(std::atol(v[0].c_str()), std::atol(v[1].c_str()), std::atol(v[2].c_str()),
                      std::atol(v[3].c_str()), 0);
  }
  throw not_fit("empty weather file");
}

bool long_term(const project& p) { return p.has("LONG_TERM"); }

void drop_snow_methods(project& p) {
  // Removes the two method cards and leaves the NWSRFS parameter cards standing; snow_none takes
  // those out as well.
  p.remove("NWSRFS_SNOW");
  p.remove("EB_SNOW");
}

bool ade_overland(const project& p) {
  // A project that does not name its overland scheme counts as ADE. The card may give the scheme
  // by number or by name.
  if (!p.has("OVERTYPE")) return true;
  const std::string v = upper(p.value("OVERTYPE"));
  return v == "2" || v == "3" || v == "ADE" || v == "ADE-PC";
}

// ---------------------------------------------------------------------------
// Evapotranspiration parameters as maps

double soil_wilting_point(const project& p) {
  if (!p.has("MAPPING_TABLE")) return 0.1;
  const std::vector<std::string> lines = split_lines(p.read(p.value("MAPPING_TABLE")));
  const table_rows soils = find_block(lines, "GREEN_AMPT_INFILTRATION");
  // Stays infinite when no row qualifies, which also covers a table without the block; the
  // function then falls back to 0.1.
  double lowest = std::numeric_limits<double>::infinity();
  for (int r : soils.rows) {
    const std::vector<double> v = row_values(lines[static_cast<std::size_t>(r)]);
    // A row counts when it has all seven columns and its wilting point lies above its residual
    // content. One value goes over the whole grid, so the lowest is taken: from 0.093 and 0.12 it
    // is 0.093, and no counted soil gets a value above its own.
    if (v.size() >= 7 && v[6] > v[4]) lowest = std::min(lowest, v[6]);
  }
  return std::isfinite(lowest) ? lowest : 0.1;
}

// The vegetation of the evapotranspiration in maps: two halves of the grid,
// meadow in the west and taller shrubs in the east.
void write_et_maps(project& p, bool penman) {
  const grid mask = mask_of(p);
  // The later grids are copies of albedo, which works because the declarators of one statement are
  // initialized from left to right.
  grid albedo = mask.filled(0.0), height = albedo, trans = albedo, canopy = albedo, wilting = albedo;
  const double wp = soil_wilting_point(p);
  for (int r = 1; r <= mask.rows; ++r)
    for (int c = 1; c <= mask.cols; ++c) {
      // With 10 columns, 1 to 5 are west and 6 to 10 east; with 9, the middle column 5 is east (10
      // > 9). Cells outside the watershed are filled too.
      const bool east = 2 * c > mask.cols;
      albedo.at(r, c) = east ? 0.18 : 0.23;
      height.at(r, c) = east ? 0.8 : 0.12;
      trans.at(r, c) = east ? 0.7 : 1.0;
      canopy.at(r, c) = east ? 80.0 : 50.0;
      wilting.at(r, c) = wp;
    }
  p.write("et_albedo.asc", albedo.text(false, 3));
  p.set("ALBEDO", "et_albedo.asc");
  // The Deardorff variant stops here with the albedo map alone; the other four are for
  // Penman-Monteith.
  if (!penman) return;
  p.write("et_vheight.asc", height.text(false, 3));
  p.write("et_tcoeff.asc", trans.text(false, 3));
  p.write("et_canopy.asc", canopy.text(false, 1));
  p.write("et_wilting.asc", wilting.text(false, 3));
  p.set("VHEIGHT", "et_vheight.asc");
  p.set("TCOEFF", "et_tcoeff.asc");
  p.set("CANOPY", "et_canopy.asc");
  p.set("WILTING_POINT", "et_wilting.asc");
}

void use_penman(project& p) {
  // The two methods exclude each other, so the other card goes before this one is set.
  p.remove("ET_CALC_DEARDORFF");
  p.set("ET_CALC_PENMAN");
  // The parameters come from one complete source: all five maps, or else the table's block. With
  // neither, all five maps are written, and they replace any single ones the project had.
  const bool maps = p.has("ALBEDO") && p.has("VHEIGHT") && p.has("TCOEFF") && p.has("CANOPY") && p.has("WILTING_POINT");
  if (!maps && !table_has(p, "EVAPOTRANSPIRATION")) write_et_maps(p, true);
}

// ---------------------------------------------------------------------------
// The lumped models

const char* sacramento_file =
    "WADRO_SACRAMENTO\n"
    "num_basins 1\n"
    "basin 1\n"
    "uztwm 50.0\n"
    "uzfwm 40.0\n"
    "uzk 0.3\n"
    "zperc 40.0\n"
    "rexp 2.0\n"
    "lztwm 130.0\n"
    "lzfsm 25.0\n"
    "lzfpm 60.0\n"
    "lzsk 0.05\n"
    "lzpk 0.005\n"
    "pfree 0.06\n"
    "saved 0.0\n"
    "uztwc 0.5\n"
    "uzfwc 0.2\n"
    "lztwc 0.6\n"
    "lzfsc 0.4\n"
    "lzfpc 0.5\n";

// The slow reservoir is five times larger than the fast one (100 to 20) and its rate is a
// twentieth of the other (0.01 to 0.2).
const char* conceptual_gw_file =
    "WADRO_CONCEPTUAL_GW\n"
    "slow_max 100.0\n"
    "fast_max 20.0\n"
    "slow_rate 0.01\n"
    "fast_rate 0.2\n"
    "slow_content 0.3\n"
    "fast_content 0.1\n"
    "underflow_percent 0.0\n";

// The lumped models take the infiltration of the grid; the program refuses
// them together with the saturated groundwater model.
bool fits_lumped(const project& p) {
  // A project that already has a lumped model is left out, since the modifier would overwrite its
  // card or put a second model beside it.
  return has_scheme(p) && !gw(p) && !p.has("SACRAMENTO") && !p.has("SACRAMENTO_PARS") && !p.has("CONCEPTUAL_GW");
}

void use_sacramento(project& p) {
  p.write("lumped.sac", sacramento_file);
  p.set("SACRAMENTO", "lumped.sac");
}

// The link each cell drains to: that of the nearest stream cell.
void write_link_map(project& p) {
  const auto streams = stream_links(p);
  // Thrown before anything is written for the links. It also covers a stream file that holds no
  // grid-stream pair.
  if (streams.empty()) throw not_fit("no grid-stream cells");
  const grid mask = mask_of(p);
  // Cells outside the watershed keep link 0.
  grid links = mask.filled(0.0);
  for (int r = 1; r <= mask.rows; ++r)
    for (int c = 1; c <= mask.cols; ++c) {
      if (!inside(mask, r, c)) continue;
      double best = std::numeric_limits<double>::infinity();
      for (const auto& s : streams) {
        // Straight distance counted in cells, not the flow path. For cell (5, 5), a stream cell at
        // (5, 8) is 3 away and one at (7, 5) is 2 away, so the link of the second is taken. With
        // equal distances the earlier one in the file stays, because the test is a strict "less
        // than".
        const double d = std::hypot(s.first.first - r, s.first.second - c);
        if (d < best) {
          best = d;
          links.at(r, c) = s.second;
        }
      }
    }
  p.write("cgw_links.idx", links.text(true));
  p.set("LINKS", "cgw_links.idx");
}

// ---------------------------------------------------------------------------
// The modifiers

// Variants of a simulated aquifer.
const registrar gw_no_fixed_head({
    "gw_no_fixed_head", "gw_variant", "groundwater without fixed heads: every boundary cell of type 2 solved (closed aquifer)",
    fixed_heads,
    [](project& p) {
      // fixed_heads has already made sure that there is a boundary file, so this is the project's
      // own map. Other types, such as the stream cells of type 4, are left alone.
      grid b = boundary_map(p);
      for (double& v : b.values)
        if (v == 2.0) v = 1.0;
      // Written under a new name, so the base's own boundary file is not changed.
      p.write("gw_closed.idx", b.text(true));
      p.set("GW_BOUNDFILE", "gw_closed.idx");
    }});

// The first function checks the cards and the presence of the block; whether a well can be turned
// is known only after reading the rows, so the second one may still throw not_fit.
const registrar gw_inject({
    "gw_inject", "gw_variant", "groundwater wells that inject (negative WELL_TABLE rates) instead of pumping",
    [](const project& p) { return gw(p) && p.has("USE_WELLS") && table_has(p, "WELL_TABLE"); },
    [](project& p) {
      const std::string t = table_name(p);
      std::vector<std::string> lines = split_lines(p.read(t));
      const table_rows wells = find_block(lines, "WELL_TABLE");
      bool changed = false;
      for (int r : wells.rows) {
        std::vector<double> v = row_values(lines[static_cast<std::size_t>(r)]);
        if (v.size() < 2 || v[0] != 0.0) continue;  // constant-rate wells only
        // The rate becomes negative whatever its sign was, and at least 0.0002 in size: 0.01 gives
        // -0.01, -0.01 stays, and a well at rest (0) gets -0.0002, so that it injects something.
        v[1] = -std::max(std::fabs(v[1]), 0.0002);
        lines[static_cast<std::size_t>(r)] = with_values(lines[static_cast<std::size_t>(r)], v);
        changed = true;
      }
      // Checked before the table is written; otherwise the variant would be the same run as its
      // base.
      if (!changed) throw not_fit("no constant-rate well");
      p.write(t, join_lines(lines));
    }});

const registrar gw_leakage({"gw_leakage", "gw_variant",
                            "groundwater leaking through the aquifer bottom (GW_LEAKAGE_RATE 0.05 cm/h)", gw,
                            [](project& p) { p.set("GW_LEAKAGE_RATE", "0.05"); }});

// Just the switch is removed; a WELL_TABLE block in the mapping table stays where it is.
const registrar gw_no_wells({"gw_no_wells", "gw_variant", "groundwater with the wells switched off (no USE_WELLS)",
                             [](const project& p) { return gw(p) && p.has("USE_WELLS"); },
                             [](project& p) { p.remove("USE_WELLS"); }});

const registrar gw_prop_maps({
    "gw_prop_maps", "gw_variant",
    "aquifer conductivity and porosity from maps (GW_HYCOND_MAP, GW_POROSITY_MAP) rising from west to east", gw,
    [](project& p) {
      const grid mask = mask_of(p);
      grid k = mask.filled(0.0), n = k;
      for (int r = 1; r <= mask.rows; ++r)
        for (int c = 1; c <= mask.cols; ++c) {
          // Runs from 0 in the first column to 1 in the last; a grid of one column would divide by
          // zero and takes 0. In column 6 of 11 it is 0.5, which gives a conductivity of 20 and a
          // porosity of 0.30.
          const double f = mask.cols > 1 ? static_cast<double>(c - 1) / (mask.cols - 1) : 0.0;
          k.at(r, c) = 10.0 + 20.0 * f;
          n.at(r, c) = 0.25 + 0.1 * f;
        }
      p.write("gw_hycond.asc", k.text(false, 3));
      p.write("gw_porosity.asc", n.text(false, 3));
      // Takes out the uniform values and older maps, and therefore has to stand before the two new
      // cards.
      drop_aquifer_properties(p);
      p.set("GW_HYCOND_MAP", "gw_hycond.asc");
      p.set("GW_POROSITY_MAP", "gw_porosity.asc");
    }});

const registrar gw_prop_table({
    "gw_prop_table", "gw_variant",
    "aquifer conductivity and porosity from the mapping table's GROUNDWATER block (upper and lower half of the grid)",
    [](const project& p) { return gw(p) && p.has("MAPPING_TABLE") && !table_has(p, "GROUNDWATER"); },
    [](project& p) {
      const grid mask = mask_of(p);
      grid zones = mask.filled(0.0);
      // With 7 rows, 1 to 3 are zone 1 and 4 to 7 are zone 2 (2 * 4 > 7). The zone numbers are the
      // ids of the two table rows below.
      for (int r = 1; r <= mask.rows; ++r)
        for (int c = 1; c <= mask.cols; ++c) zones.at(r, c) = inside(mask, r, c) ? (2 * r > mask.rows ? 2.0 : 1.0) : 0.0;
      p.write("gw_zones.idx", zones.text(true));
      const std::string name = index_map(p, "gw_zones.idx", "Aquifer zones");
      p.append_table(block("GROUNDWATER", name, "HYD_COND(cm/h) POROSITY",
                           {row_text("1", "Sand and gravel", {20.0, 0.30}), row_text("2", "Silty sand", {8.0, 0.25})}));
      // With the cards gone, the block is the one source left for conductivity and porosity.
      drop_aquifer_properties(p);
    }});

const registrar gw_bound_table({
    "gw_bound_table", "gw_variant",
    "groundwater boundary types from the mapping table's GROUNDWATER_BOUNDARY block instead of GW_BOUNDFILE",
    [](const project& p) {
      return gw(p) && p.has("MAPPING_TABLE") && p.has("GW_BOUNDFILE") && !p.value("GW_BOUNDFILE").empty() &&
             !table_has(p, "GROUNDWATER_BOUNDARY");
    },
    [](project& p) {
      const grid b = p.map("GW_BOUNDFILE");
      const grid mask = mask_of(p);
      // A set, so each type appears once and in rising order, which gives one table row per type.
      std::set<int> types;
      for (std::size_t i = 0; i < b.values.size(); ++i)
        if (mask.values[i] != 0.0) types.insert(static_cast<int>(b.values[i]));
      // 0 is the value cells outside the watershed have in the maps made here, so it cannot serve
      // as the type of a cell inside. The check stands before the first change to the project.
      if (types.count(0) != 0) throw not_fit("a watershed cell of boundary type 0");
      // The boundary file itself serves as the index map, with its types as ids. Each row then
      // maps an id to the same number: types 1, 2 and 4 give three rows with the values 1, 2 and
      // 4.
      const std::string name = index_map(p, p.value("GW_BOUNDFILE"), "Groundwater boundary");
      std::vector<std::string> rows;
      for (int t : types) rows.push_back(row_text(std::to_string(t), "Boundary type " + std::to_string(t), {double(t)}));
      p.append_table(block("GROUNDWATER_BOUNDARY", name, "TYPE", rows));
      // Has to come last, as the card's file name is still needed for the index map.
      p.remove("GW_BOUNDFILE");
    }});

// Groundwater added under a channel network.
const registrar gw_add_stream({
    "gw_add_stream", "gw_add",
    "groundwater under the channels: redistribution soil, water table 3 m deep (below the bed: the channel loses "
    "water to the aquifer), STREAM_LOSS, K_RIVER",
    fits_add_groundwater, [](project& p) { add_groundwater(p, 3.0); }});

// Shares everything with gw_add_stream but the depth: for a ground at 100 m the water table lies
// at 99.2 m and the aquifer bottom at 79.2 m.
const registrar gw_add_gain({
    "gw_add_gain", "gw_add",
    "groundwater under the channels with a water table 0.8 m deep (above the bed: the aquifer feeds the channel)",
    fits_add_groundwater, [](project& p) { add_groundwater(p, 0.8); }});

const registrar stream_loss({"stream_loss", "gw_add",
                             "channel seepage into the ground without an aquifer model (STREAM_LOSS, K_RIVER, M_RIVER)",
                             [](const project& p) { return p.has("CHANNEL_INPUT") && !gw(p) && !p.has("STREAM_LOSS"); },
                             [](project& p) {
                               // The bed has the same two values as in add_groundwater.
                               p.set("STREAM_LOSS");
                               p.set("K_RIVER", "0.036");
                               p.set("M_RIVER", "1.0");
                             }});

// A water table given as a map and not simulated.
const registrar fixed_table({
    "fixed_table", "water_table",
    "a fixed water table (WATER_TABLE without GW_SIMULATION), standing 0.1 m above the ground in one cell",
    [](const project& p) { return p.has("INF_REDIST") || p.has("INF_LAYERED_SOIL"); },
    [](project& p) {
      const grid elev = p.map("ELEVATION");
      const grid mask = mask_of(p);
      grid table = elev;
      // A water table the project already has is kept as the starting surface; otherwise it lies 1
      // m below the ground.
      if (p.has("WATER_TABLE")) {
        table = p.map("WATER_TABLE");
      } else {
        for (int r = 1; r <= elev.rows; ++r)
          for (int c = 1; c <= elev.cols; ++c) table.at(r, c) = elev.at(r, c) - 1.0;
      }
      // The wet spot: two cells up the slope from the outlet, else the outlet.
      int r = static_cast<int>(p.number("OUTROW")) - 2, c = static_cast<int>(p.number("OUTCOL")) - 2;
      // With the outlet at (10, 10) the first choice is (8, 8). That cell may be off the grid or
      // outside the watershed, and the outlet itself is tried then.
      if (!inside(mask, r, c)) {
        r = static_cast<int>(p.number("OUTROW"));
        c = static_cast<int>(p.number("OUTCOL"));
      }
      if (!inside(mask, r, c)) throw not_fit("no watershed cell for the wet spot");
      // Measured from the ground and not from the table, so the cell stands under water however
      // deep the table was.
      table.at(r, c) = elev.at(r, c) + 0.1;
      p.write("fixed_table.asc", table.text(false, 3));
      std::vector<std::string> kept;
      for (const std::string& l : p.lines) {
        const std::string w = first_word(l);
        // Drops every card that begins with GW_, GW_SIMULATION among them, and the other cards of
        // the simulated aquifer, so that a groundwater base becomes one with a given table.
        if (w.rfind("GW_", 0) == 0 || w == "USE_WELLS" || w == "AQUIFER_BOTTOM" || w == "AQUIFER_DELTA_Z" ||
            w == "OUT_WELL_LOCATION" || w == "SINGLE_UNSAT_SAT")
          continue;
        kept.push_back(l);
      }
      p.lines = kept;
      // Set after p.lines has been replaced; a card set between the copy and the assignment would
      // be lost.
      p.set("WATER_TABLE", "fixed_table.asc");
    }});

// The lumped soil and groundwater reservoirs.
// With a grid-stream file the program spreads the Sacramento channel inflow
// by the topographic index and asks for TOPO_INDEX; sacramento_topo covers
// the channel projects.
const registrar sacramento({"sacramento", "lumped",
                            "Sacramento soil-moisture accounting fed by the infiltration (SACRAMENTO parameter file)",
                            [](const project& p) { return fits_lumped(p) && !p.has("STREAM_CELL"); },
                            use_sacramento});

// Takes the channel projects that the sacramento modifier leaves out, so no project gets both.
const registrar sacramento_topo({
    "sacramento_topo", "lumped",
    "Sacramento accounting whose channel inflow is spread by the topographic index (SACRAMENTO with TOPO_INDEX)",
    [](const project& p) { return fits_lumped(p) && p.has("CHANNEL_INPUT") && p.has("STREAM_CELL"); },
    [](project& p) {
      use_sacramento(p);
      p.set("TOPO_INDEX");
    }});

// A project with channels needs its stream cells, because the link map is made from them; without
// channels no link map is written.
const registrar conceptual_gw({
    "conceptual_gw", "lumped",
    "conceptual two-reservoir groundwater fed by the infiltration (CONCEPTUAL_GW; LINKS map with channels)",
    [](const project& p) { return fits_lumped(p) && (!p.has("CHANNEL_INPUT") || p.has("STREAM_CELL")); },
    [](project& p) {
      p.write("lumped.cgw", conceptual_gw_file);
      p.set("CONCEPTUAL_GW", "lumped.cgw");
      if (p.has("CHANNEL_INPUT")) write_link_map(p);
    }});

// Snow methods of long-term runs.
const registrar snow_index({
    "snow_index", "snow",
    "temperature-index snow (NWSRFS_SNOW) with every parameter card given", long_term,
    [](project& p) {
      // Clears both methods first, so that one is left whichever the base had.
      drop_snow_methods(p);
      p.set("NWSRFS_SNOW");
      p.set("NWSRFS_MF_MAX", "1.4");
      p.set("NWSRFS_MF_MIN", "0.2");
      p.set("NWSRFS_TIPM", "0.1");
      p.set("NWSRFS_NMF", "0.15");
      p.set("NWSRFS_PLWHC", "0.04");
      p.set("NWSRFS_FR_USE", "0.5");
      p.set("NWSRFS_SCF", "1.1");
      // Snow on the ground at the start gives the method something to melt from the first step. A
      // depth the project already gives is kept.
      if (!p.has("INIT_SWE_DEPTH")) p.set("INIT_SWE_DEPTH", "0.03");
    }});

const registrar snow_eb({"snow_eb", "snow", "energy-balance snow (EB_SNOW) in place of the temperature index", long_term,
                         [](project& p) {
                           drop_snow_methods(p);
                           p.set("EB_SNOW");
                           if (!p.has("INIT_SWE_DEPTH")) p.set("INIT_SWE_DEPTH", "0.03");
                         }});

const registrar snow_default({"snow_default", "snow",
                              "snow at the start and neither NWSRFS_SNOW nor EB_SNOW: the program's default melt",
                              long_term, [](project& p) {
                                // Taking out both method cards is the point here: none is set
                                // afterwards.
                                drop_snow_methods(p);
                                if (!p.has("INIT_SWE_DEPTH")) p.set("INIT_SWE_DEPTH", "0.03");
                              }});

const registrar snow_none({"snow_none", "snow", "no snow model and no snow at the start", long_term, [](project& p) {
                             std::vector<std::string> kept;
                             for (const std::string& l : p.lines) {
                               const std::string w = first_word(l);
                               // The prefix test catches NWSRFS_SNOW and its parameter cards
                               // alike, which drop_snow_methods would leave behind.
                               if (w.rfind("NWSRFS_", 0) == 0 || w == "EB_SNOW" || w == "INIT_SWE_DEPTH") continue;
                               kept.push_back(l);
                             }
                             p.lines = kept;
                           }});

// Snow pack options.
const registrar snap_retention({"snap_retention", "snow_opt", "liquid water retention in the snow pack (SNAP_RETENTION)",
                                long_term, [](project& p) { p.set("SNAP_RETENTION"); }});

// Offered where ade_overland holds, as are the two other modifiers that set ROUTE_LAT_SNOW.
const registrar route_lat_snow({"route_lat_snow", "snow_opt",
                                "water under snow routed through the pack by its permeability (ROUTE_LAT_SNOW)",
                                [](const project& p) { return long_term(p) && ade_overland(p); },
                                [](project& p) { p.set("ROUTE_LAT_SNOW"); }});

const registrar route_lat_snow_darcy({"route_lat_snow_darcy", "snow_opt",
                                      "water under snow routed through the pack by Darcy's law (ROUTE_LAT_SNOW, "
                                      "SNOW_DARCY 0.01 m/s)",
                                      [](const project& p) { return long_term(p) && ade_overland(p); },
                                      [](project& p) {
                                        p.set("ROUTE_LAT_SNOW");
                                        p.set("SNOW_DARCY", "0.01");
                                      }});

const registrar snap_route({"snap_route", "snow_opt",
                            "snow pack retention and water routed through the pack (SNAP_RETENTION, ROUTE_LAT_SNOW)",
                            [](const project& p) { return long_term(p) && ade_overland(p); },
                            [](project& p) {
                              p.set("SNAP_RETENTION");
                              p.set("ROUTE_LAT_SNOW");
                            }});

const registrar snow_no_infiltrate({"snow_no_infiltrate", "snow_opt", "no infiltration under snow (SNOW_NO_INFILTRATE)",
                                    long_term, [](project& p) { p.set("SNOW_NO_INFILTRATE"); }});

const registrar snow_roughness({"snow_roughness", "snow_opt", "Manning roughness 0.2 on cells under snow (SNOW_ROUGHNESS)",
                                long_term, [](project& p) { p.set("SNOW_ROUGHNESS", "0.2"); }});

// The end of a long-term run.
const registrar end_before_rain({
    "end_before_rain", "end_time", "END_TIME eight hours before the first shower", long_term,
    [](project& p) {
      // Times are in minutes, so eight hours are 8 * 60 = 480.
      const long end = first_rain(p) - 8 * 60;
      // At least two hours of run must remain after the first weather record. With weather from
      // 00:00, rain at 12:00 ends the run at 04:00, while rain at 09:00 would end it at 01:00 and
      // is refused.
      if (end < first_weather(p) + 120) throw not_fit("the shower comes too early");
      p.set("END_TIME", date_text(end));
    }});

const registrar end_in_shower({"end_in_shower", "end_time", "END_TIME 45 minutes into the first shower", long_term,
                               [](project& p) { p.set("END_TIME", date_text(first_rain(p) + 45)); }});

// Evapotranspiration methods of long-term runs.
const registrar et_penman({"et_penman", "et", "Penman-Monteith evapotranspiration (ET_CALC_PENMAN)", long_term,
                           use_penman});

const registrar et_penman_maps({"et_penman_maps", "et",
                                "Penman-Monteith with its five parameters from maps (ALBEDO, VHEIGHT, TCOEFF, "
                                "CANOPY, WILTING_POINT)",
                                long_term, [](project& p) {
                                  // The maps are written first, so use_penman finds all five cards
                                  // and just switches the method. This way the maps are used even
                                  // when the table has an EVAPOTRANSPIRATION block.
                                  write_et_maps(p, true);
                                  use_penman(p);
                                }});

const registrar et_penman_seasonal({"et_penman_seasonal", "et",
                                    "Penman-Monteith with a seasonal canopy resistance (SEASONAL_RS and its months)",
                                    long_term, [](project& p) {
                                      use_penman(p);
                                      p.set("SEASONAL_RS");
                                      // Month numbers in rising order: spring from 4, summer from
                                      // 6 to 8, fall from 10.
                                      p.set("SEASONAL_RS_SPRING", "4");
                                      p.set("SEASONAL_RS_SUMMER_START", "6");
                                      p.set("SEASONAL_RS_SUMMER_END", "8");
                                      p.set("SEASONAL_RS_FALL", "10");
                                    }});

const registrar et_deardorff_albedo({"et_deardorff_albedo", "et",
                                     "Deardorff evapotranspiration with an ALBEDO map", long_term, [](project& p) {
                                       p.remove("ET_CALC_PENMAN");
                                       p.set("ET_CALC_DEARDORFF");
                                       // With false just the albedo map is written; vegetation
                                       // height, canopy and the others are not touched.
                                       write_et_maps(p, false);
                                     }});

}  // namespace
}  // namespace matrix
