/*
 * Turns a keyword-driven table file into per-cell parameter arrays. A block is found by scanning
 * from the header over the INDEX_MAP list to its keyword line; then come the row count, the title
 * and the fixed-column rows, which go into a 1-based row table. An index map gives the cells their
 * ids, and through these ids the table columns are spread over the target arrays. Reading is
 * sequential, so a step relies on the file standing where the step before left it. Failures raise
 * the global error and return 0, false or -1. A separate check pass reports which blocks a file
 * offers.
 */
#include "input/mapping_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/input_counts.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "core/time_series.h"
#include "input/grid_map.h"

namespace {

// word is matched as a prefix of a line. columns is the number of values in one row of the block;
// 0 marks a keyword without that plain row layout, which read_mapping_table refuses.
struct keyword_entry {
  const char* word;
  int code;
  int columns;
};

// In the order the keywords are tested: the first prefix match wins.
constexpr keyword_entry keywords[] = {
    {"ROUGHNESS", block_roughness, 1},
    {"ROUGH_EXP", block_rough_exp, 1},
    {"OVR_FLOW_BLOCK", block_ovr_flow_block, 5},
    {"INTERCEPTION", block_interception, 2},
    {"RETENTION", block_retention, 1},
    {"GREEN_AMPT_INFILTRATION", block_green_ampt, 7},
    {"GREEN_AMPT_INITIAL_SOIL_MOISTURE", block_green_ampt_moisture, 1},
    {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", block_richards_havercamp, 9},
    {"RICHARDS_EQN_INFILTRATION_BROOKS", block_richards_brooks, 11},
    {"EVAPOTRANSPIRATION", block_evapotranspiration, 4},
    {"SEDIMENTS", block_sediments, 0},
    {"SOIL_EROSION_PROPS", block_soil_erosion, 5},
    {"MATERIAL_INDEX", block_material_index, 0},
    {"NUM_IDS", block_num_ids, 0},
    {"NUM_CONTAM", block_num_contam, 0},
    {"NUM_SED", block_num_sed, 0},
    {"MULTI_LAYER_SOIL", block_multi_layer_soil, 0},
    {"RATINGCURVES", block_rating_curves, 0},
    {"INDEX_MAP", block_index_map, 0},
    {"CONTAMINANT_TRANSPORT", block_contaminants, 8},
    {"WETLAND_PROPERTIES", block_wetlands, 7},
    {"OVERLAND_BOUNDARY", block_overland_boundary, 2},
    {"GROUNDWATER_BOUNDARY", block_groundwater_boundary, 1},
    {"TIME_SERIES_INDEX", block_time_series_index, 0},
    {"WELL_TABLE", block_wells, 3},
    {"GROUNDWATER", block_groundwater, 2},
    {"AREA_REDUCTION", block_area_reduction, 1},
    {"NSM_N", block_nsm_n, 4},
    {"NSM_P", block_nsm_p, 3},
    {"NSM_C", block_nsm_c, 2},
    {"NSM_OTH", block_nsm_oth, 3},
    {"DISPERSION", block_dispersion, 1},
    {"PRECIP_CONC", block_precip_conc, 0},
    {"PARTITION", block_partition, 0},
    {"NSM_SOIL_C", block_nsm_soil_c, 2},
    {"NSM_SOIL_N", block_nsm_soil_n, 5},
    {"NSM_SOIL_P", block_nsm_soil_p, 6},
    {"NSM_GW_N", block_nsm_gw_n, 4},
    {"NSM_GW_P", block_nsm_gw_p, 4},
    {"NSM_GW_OTH", block_nsm_gw_oth, 2},
    {"NSM_SOIL_KM", block_nsm_soil_km, 6},
    {"NSM_SOIL_KOC", block_nsm_soil_koc, 6},
    {"NSM_SOIL_UPTAKE", block_nsm_soil_uptake, 5},
};

// The pointer leads into the static keyword table, so it stays valid for the whole run; null means
// the code has no keyword.
const keyword_entry* entry_of(int code) {
  for (const keyword_entry& k : keywords) {
    if (k.code == code) return &k;
  }
  return nullptr;
}

// Writes by length and not as a format, so a percent sign in a file or table name is printed as it
// stands.
void say(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }
// A comma separates values here, so 0,30 falls apart into the two numbers 0 and 30. In the last
// column this leaves one number too many, which cut_row_values reports.
bool is_value_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; }

// Values a table row gives from character 87 on, at most `columns`.
int row_value_count(const std::string& line, int columns) {
  // The value column counts characters from 1, so character 87 is index 86. Tokens are counted
  // without testing that they are numbers, and a line that ends before that column gives 0.
  int count = 0;
  std::size_t pos = static_cast<std::size_t>(table_value_column) - 1;
  while (count < columns) {
    while (pos < line.size() && is_value_separator(line[pos])) ++pos;
    if (pos >= line.size()) break;
    ++count;
    while (pos < line.size() && !is_value_separator(line[pos])) ++pos;
  }
  return count;
}

// Blocks whose keyword line names no index map.
bool has_index_map(int code) {
  // For these four blocks find_mapping_block succeeds with an empty map name; for the others a
  // name missing from the INDEX_MAP list makes it fail.
  return code != block_time_series_index && code != block_contaminants && code != block_sediments &&
         code != block_rating_curves;
}

// Everything after a keyword of a code's line: word, then one integer.
int count_after_keyword(const std::string& line) {
  // The token readers cut what they read from the string, so they work on a copy and the caller's
  // line stays whole.
  std::string rest = line, word;
  next_token(rest, word);
  int value = 0;
  next_int(rest, value);
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Keywords
// ---------------------------------------------------------------------------

int mapping_table_code(const std::string& line) {
  // The match starts at the first character, minds upper and lower case and ignores what follows
  // the word. An indented keyword is therefore not recognised, and GROUNDWATER_BOUNDARY has to
  // stand before GROUNDWATER in the table: the other way round, a boundary line would be taken for
  // the groundwater block.
  for (const keyword_entry& k : keywords) {
    const std::size_t n = std::strlen(k.word);
    if (line.size() >= n && line.compare(0, n, k.word) == 0) return k.code;
  }
  return block_none;
}

// A code without a keyword gives an empty name, so the result can go straight into a message.
void mapping_table_name(int code, std::string& name) {
  const keyword_entry* k = entry_of(code);
  name = k != nullptr ? k->word : "";
}

std::string mapping_table_name(int code) {
  std::string name;
  mapping_table_name(code, name);
  return name;
}

// 0 means either an unknown code or a keyword without fixed columns; a caller that sizes rows with
// it must rule that out first.
int mapping_table_columns(int code) {
  const keyword_entry* k = entry_of(code);
  return k != nullptr ? k->columns : 0;
}

bool is_mapping_table_header(const std::string& line) {
  // Blanks before the word are no part of it.
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  // The length test comes first because compare looks at n characters from at; text behind the
  // header word is accepted.
  const std::size_t n = std::strlen(mapping_table_header);
  return line.size() >= at + n && line.compare(at, n, mapping_table_header) == 0;
}

// ---------------------------------------------------------------------------
// Finding a block
// ---------------------------------------------------------------------------

std::string block_map_name(const std::string& keyword_line) {
  // Skips leading blanks, the keyword and the blanks after it, and returns the rest unchanged:
  // ROUGHNESS "Land use" gives "Land use" with its quotes and inner blank. A keyword standing
  // alone leaves i at the end of the line, where substr gives an empty name.
  std::size_t i = 0;
  while (i < keyword_line.size() && is_blank(keyword_line[i])) ++i;
  while (i < keyword_line.size() && !is_blank(keyword_line[i])) ++i;
  while (i < keyword_line.size() && is_blank(keyword_line[i])) ++i;
  return keyword_line.substr(i);
}

// Brings a map name to the form used for comparing: blanks and carriage returns are trimmed from
// both ends, then one pair of quotes is taken off. Blanks inside the quotes stay part of the name.
// At least two characters are required so that a single quote sign is not counted as both the
// opening and the closing one.
std::string index_map_name(const std::string& name) {
  std::size_t first = 0;
  std::size_t last = name.size();
  while (first < last && (is_blank(name[first]) || name[first] == '\r')) ++first;
  while (last > first && (is_blank(name[last - 1]) || name[last - 1] == '\r')) --last;
  if (last - first >= 2 && name[first] == '"' && name[last - 1] == '"') {
    ++first;
    --last;
  }
  return name.substr(first, last - first);
}

// Both names are normalised before the comparison, so a map listed with quotes is found by a
// keyword line without them. The pointer leads into list and is lost when list changes.
const index_map_entry* find_index_map(const std::vector<index_map_entry>& list, const std::string& name) {
  const std::string wanted = index_map_name(name);
  for (const index_map_entry& e : list) {
    if (index_map_name(e.name) == wanted) return &e;
  }
  return nullptr;
}

// Expects the file at its beginning. On 1 it stands right after the block's keyword line, where
// the count line is read next. On 0 the outputs tell why: an empty keyword_line means the block
// was not reached, while a filled one with an empty index_map_file means the block is there but
// its map is not listed. unlisted_index_map_message builds on this difference.
int find_mapping_block(file_object& f, int code, std::string& index_map_file, std::vector<index_map_entry>& list,
                       std::string& keyword_line) {
  index_map_file.clear();
  list.clear();
  keyword_line.clear();
  if (f.file == nullptr) return 0;
  std::string line;
  if (!read_input_line(line, f) || !is_mapping_table_header(line)) return 0;

  // The INDEX_MAP list: file name token, then the name as written. Blank
  // lines between its lines do not end it.
  bool have_line = false;
  // If the file ends inside the list, have_line stays false and the search below does not start,
  // so the last INDEX_MAP line is not mistaken for a block.
  while (read_input_line(line, f)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (mapping_table_code(line) != block_index_map) {
      have_line = true;
      break;
    }
    // The first token after the keyword is the file name. What is left of the line is kept as the
    // map name, quotes included, because a name may hold blanks; index_map_name trims it when it
    // is compared.
    std::string rest = line.substr(std::strlen("INDEX_MAP")), file_name;
    next_token(rest, file_name);
    // Inserting at the front makes the later of two lines with the same map name win, since
    // find_index_map takes the first match. It also leaves the list in reverse file order.
    list.insert(list.begin(), index_map_entry{rest, file_name});
  }

  // The block's keyword line, starting with the line that ended the list.
  bool found = false;
  while (have_line) {
    if (mapping_table_code(line) == code) {
      found = true;
      break;
    }
    have_line = read_input_line(line, f) != 0;
  }
  if (!found) return 0;
  keyword_line = line;
  if (!has_index_map(code)) return 1;
  const index_map_entry* e = find_index_map(list, block_map_name(line));
  if (e == nullptr) return 0;
  index_map_file = e->file_name;
  return 1;
}

int find_mapping_block(file_object& f, int code, std::string& index_map_file) {
  std::vector<index_map_entry> list;
  std::string keyword_line;
  return find_mapping_block(f, code, index_map_file, list, keyword_line);
}

// Returns the number of rows with the file open just after the NUM_IDS line. On 0 an error has
// been raised and the caller has nothing to read.
int open_mapping_block(file_object& f, const std::string& path, int code, std::string& index_map_file) {
  if (!file_open(f, path, "r")) {
    raise_input_error(64, "", path);
    return 0;
  }
  std::vector<index_map_entry> list;
  std::string keyword_line;
  const int n = find_mapping_block(f, code, index_map_file, list, keyword_line) != 0 ? read_num_ids(f) : 0;
  // A negative count was already reported by read_keyword_count, so the file is closed without a
  // second message.
  if (n < 0) {
    file_close(f);
    return 0;
  }
  // 0 covers a missing block, a map that is not listed, a missing NUM_IDS line and a count of 0.
  // The unlisted map gets a printed explanation of its own before the general error 66, which
  // names just the table and the file.
  if (n == 0) {
    file_close(f);
    const std::string unlisted = unlisted_index_map_message(path, code, list, keyword_line, index_map_file);
    if (!unlisted.empty()) say(unlisted);
    raise_input_error(66, mapping_table_name(code), path);
    return 0;
  }
  return n;
}

std::string unlisted_index_map_message(const std::string& path, int code, const std::vector<index_map_entry>& list,
                                       const std::string& keyword_line, const std::string& index_map_file) {
  // Stays silent unless the block was found, needs an index map and got none. In the other cases
  // the general error says enough.
  if (keyword_line.empty() || !index_map_file.empty() || !has_index_map(code)) return "";
  std::string names;
  // Walking backwards restores the order of the file. The first name adds just its opening quote
  // and later ones a comma before it, so two maps read as "Soil", "Land use".
  for (auto e = list.rbegin(); e != list.rend(); ++e)
    names += (names.empty() ? "\"" : ", \"") + index_map_name(e->name) + "\"";
  return format_text("Error: mapping table file %s (card %s): table %s names the index map \"%s\", which no INDEX_MAP "
                     "line of the file gives (%s%s).\n",
                     path.c_str(), mapping_table_card, mapping_table_name(code).c_str(),
                     index_map_name(block_map_name(keyword_line)).c_str(),
                     names.empty() ? "the file has no INDEX_MAP line" : "they give ", names.c_str());
}

// ---------------------------------------------------------------------------
// Lines inside a block
// ---------------------------------------------------------------------------

int keyword_count(const std::string& line, int code) {
  // Gives 0 for another keyword as well as for a count of 0, and does not report a malformed
  // count; checked_keyword_count does that.
  if (mapping_table_code(line) != code) return 0;
  return count_after_keyword(line);
}

// Gives the number of the line last read by going through the file again from its start to the
// present position, which is then restored. The cost grows with the position, so read_table_rows
// calls it once and counts on by itself.
int lines_read(file_object& f) {
  if (f.file == nullptr) return 0;
  const long at = std::ftell(f.file);
  if (at <= 0) return 0;
  std::rewind(f.file);
  int lines = 0;
  int last = '\n';
  for (long i = 0; i < at; ++i) {
    const int c = std::fgetc(f.file);
    if (c == EOF) break;
    if (c == '\n') ++lines;
    last = c;
  }
  std::fseek(f.file, at, SEEK_SET);
  // A last character that is no line end belongs to a final line without one, which counts too:
  // after reading "a", a line end and "b" there is one line end but two lines.
  return last == '\n' ? lines : lines + 1;
}

std::string mapping_table_place(const std::string& file, const std::string& card, int line) {
  return format_text("mapping table file %s (card %s), line %d", file.c_str(), card.c_str(), line);
}

// Three results have to be told apart: a line with another keyword or without a number gives 0, a
// good count gives its value, and -1 means the error has been raised already. NUM_IDS alone gives
// 0, NUM_IDS 12 gives 12 and NUM_IDS -3 gives -1.
int checked_keyword_count(const std::string& line, int code, file_object& f, const std::string& card) {
  if (mapping_table_code(line) != code) return 0;
  std::string rest = line, word, token;
  next_token(rest, word);
  int n = 0;
  const number_read got = next_whole_int(rest, n, &token);
  if (got == number_read::none) return 0;
  if (got == number_read::not_a_number || n < 0) {
    raise_own_message(format_text("Error: %s: %s is \"%s\"; a count is a whole number of 0 or more.\n",
                                  mapping_table_place(f.name, card, lines_read(f)).c_str(),
                                  mapping_table_name(code).c_str(), token.c_str()));
    return -1;
  }
  return n;
}

namespace {

// Reads one line: the integer after the keyword of code when the line
// begins with it, else 0 (also at the end of the file). A count that is not
// a whole number of 0 or more, or that the rest of the file cannot hold
// (each entry takes a line or a value of at least two characters), is
// refused: -1 after the error.
int read_keyword_count(file_object& f, int code, const char* what, const std::string& card) {
  std::string line;
  // A line is used up even when it holds another keyword, so the count lines must be asked for in
  // the order the file has them.
  if (!read_input_line(line, f)) return 0;
  const int n = checked_keyword_count(line, code, f, card);
  if (n > 0 && !input_count_fits(f.file, f.name, n, what, 2)) return -1;
  return n;
}

}  // namespace

int read_num_ids(file_object& f, const std::string& card) {
  return read_keyword_count(f, block_num_ids, "table rows (NUM_IDS)", card);
}
int read_num_sed(file_object& f, const std::string& card) {
  return read_keyword_count(f, block_num_sed, "sediment classes (NUM_SED)", card);
}
int read_num_contam(file_object& f, const std::string& card) {
  return read_keyword_count(f, block_num_contam, "contaminants (NUM_CONTAM)", card);
}

// Passes over keyword lines and swallows the first other line, the title, which leaves the file at
// the first row. Called after the title has been read, it would swallow that row instead.
void skip_to_table_rows(file_object& f) {
  std::string line;
  while (read_input_line(line, f)) {
    if (mapping_table_code(line) == block_none) return;
  }
}

bool skip_to_table_rows_checked(file_object& f, const std::string& table, const std::string& card) {
  std::string line;
  while (read_input_line(line, f)) {
    if (mapping_table_code(line) != block_none) continue;
    // The title line: one that reads as a row (an id, then a value from
    // character 87) means the title was left out.
    int id = 0;
    // Both signs are needed, because a title may begin with a number. "1" in the id field with 0.3
    // at character 87 is a row; the same line with nothing from character 87 on passes as a title.
    if (parse_table_id(line, id) && row_value_count(line, 1) > 0) {
      raise_own_message(format_text("Error: %s: table %s has no title line; this line is a row of the table "
                                    "(the title line comes between the keyword lines and the first row).\n",
                                    mapping_table_place(f.name, card, lines_read(f)).c_str(), table.c_str()));
      return false;
    }
    return true;
  }
  // The file ended before a title. That is left to read_table_rows, which then reports how many of
  // the expected rows it found.
  return true;
}

// first_line is a line the caller has already taken from the file. If it is no keyword line it was
// the title, and reading on would lose the first row.
void skip_to_table_rows(file_object& f, const std::string& first_line) {
  if (mapping_table_code(first_line) == block_none) return;  // the title line
  skip_to_table_rows(f);
}

// Looks at the id field alone, so values further right do not matter: a field of "  12  " gives
// 12, a blank one gives 0 for failure. The sign and size of the id are not judged here;
// read_table_rows holds it to 1 up to max_table_id. On failure id is 0.
int parse_table_id(const std::string& line, int& id) {
  id = 0;
  const std::string field = line.substr(0, static_cast<std::size_t>(table_id_width));
  std::size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  if (i >= field.size()) return 0;
  // The id field holds the id and blanks: "1a" or "2.5" is no id.
  std::size_t end = field.size();
  while (end > i && (field[end - 1] == ' ' || field[end - 1] == '\t')) --end;
  int v = 0;
  if (!whole_int(std::string_view(field).substr(i, end - i), v)) return 0;
  id = v;
  return 1;
}

// Takes the first word after the id field, which in the time-series index is the name of the
// series. With an id field of six characters, "1" padded to six and followed by "rain_a gauge"
// gives rain_a. A line no longer than the id field has nothing to cut and is handled as empty.
std::string table_row_word(const std::string& line) {
  std::string rest = line.size() > static_cast<std::size_t>(table_id_width)
                         ? line.substr(static_cast<std::size_t>(table_id_width))
                         : std::string();
  std::string word;
  next_token(rest, word);
  return word;
}

namespace {

// What is wrong with a row's values (row_fault::none when nothing).
enum class row_fault {
  none,
  not_a_number,  // a value that is no whole number
  extra_number,  // a number after the block's last column ("0,30": a decimal comma)
  cut_value,     // a value that begins before character 87 and is read from its middle
};

// The values of a row line from character 87 into values[1..columns]. The
// number of values given (at most `columns`), or -1 with the fault, the
// token and the column (columns + 1 for an extra number) in bad_*.
// Words and notes after the last value are allowed; a number there is one
// more than the block takes and is refused.
int cut_row_values(const std::string& line, int columns, std::span<double> values, std::string& bad_token,
                   int& bad_column, row_fault& fault) {
  fault = row_fault::none;
  std::size_t pos = static_cast<std::size_t>(table_value_column) - 1;
  // A value column whose start has text on both sides holds a token that
  // began in the description field: when the whole token is a number, a
  // value was shifted left ("0.34" from character 85 would read as 34). A
  // description word that runs into the value ("sand0.3") is no number, and
  // a description whose last word is a whole number ending at character 86
  // ("Loam type 2" then 0.25: "20.25") is read by the columns, as a point,
  // a sign or an exponent before character 87 are not.
  if (pos < line.size() && pos > 0 && !is_value_separator(line[pos]) && !is_value_separator(line[pos - 1])) {
    // Widens the cut at character 87 to the whole token around it: start moves back and end moves
    // forward to the nearest separator.
    std::size_t start = pos - 1;
    while (start > 0 && !is_value_separator(line[start - 1])) --start;
    std::size_t end = pos;
    while (end < line.size() && !is_value_separator(line[end])) ++end;
    const std::string token = line.substr(start, end - start);
    const std::string before = line.substr(start, pos - start);
    // Tells the two cases apart by the part before character 87. With 0.34 from character 85,
    // before is "0.", whose point is no digit, so the value is refused as cut. With 20.25 from
    // character 86, before is "2" and a digit follows, so the 2 counts as description and 0.25 is
    // read.
    const bool description_number =
        before.find_first_not_of("0123456789") == std::string::npos && line[pos] >= '0' && line[pos] <= '9';
    double v = 0.0;
    if (!description_number && whole_double(token, v)) {
      bad_token = token;
      bad_column = 1;
      fault = row_fault::cut_value;
      return -1;
    }
  }
  for (int k = 1; k <= columns; ++k) {
    while (pos < line.size() && is_value_separator(line[pos])) ++pos;
    if (pos >= line.size()) return k - 1;  // the row ends early: the rest stay
    const std::size_t start = pos;
    while (pos < line.size() && !is_value_separator(line[pos])) ++pos;
    const std::string token = line.substr(start, pos - start);
    double v = 0.0;
    // The whole token has to be a number; a value with letters attached is refused instead of
    // being read up to the first letter. The values before it have been stored by then.
    if (!whole_double(token, v)) {
      bad_token = token;
      bad_column = k;
      fault = row_fault::not_a_number;
      return -1;
    }
    // Entry 0 of values is unused and column k goes to entry k. A shorter span drops the later
    // values instead of being overrun.
    if (static_cast<std::size_t>(k) < values.size()) values[static_cast<std::size_t>(k)] = v;
  }
  // With columns at 0 the loop does not run and pos may lie beyond the end of a short line, where
  // substr would throw; the minimum prevents that.
  if (number_after_values(std::string_view(line).substr(std::min(pos, line.size())), bad_token)) {
    bad_column = columns + 1;
    fault = row_fault::extra_number;
    return -1;
  }
  return columns;
}

}  // namespace

// 1 is a full row, 0 a line without an id or with too few values, -1 a faulty value. Values read
// before the end or the fault are already stored, so the span is complete only on 1.
int cut_table_row(const std::string& line, int& id, int columns, std::span<double> values) {
  if (!parse_table_id(line, id)) return 0;
  std::string token;
  int column = 0;
  row_fault fault = row_fault::none;
  const int given = cut_row_values(line, columns, values, token, column, fault);
  if (given < 0) return -1;
  return given == columns ? 1 : 0;
}

// problem is written only when a fault is found and is worded to follow a subject, such as the
// place of the row, in the caller's sentence. A short row is no fault here: the caller sees it by
// comparing the result with columns.
int table_row_values(const std::string& line, int columns, std::span<double> values, std::string& problem) {
  std::string token;
  int column = 0;
  row_fault fault = row_fault::none;
  const int given = cut_row_values(line, columns, values, token, column, fault);
  // The result is -1 for all three faults, so the two with their own wording are tested before the
  // general case.
  if (fault == row_fault::extra_number)
    problem = format_text("holds the number \"%s\" after its %d value%s %s", token.c_str(), columns,
                          columns == 1 ? "" : "s", decimal_comma_hint().c_str());
  else if (fault == row_fault::cut_value)
    problem = format_text("holds the number \"%s\" across character %d, where the values begin; it starts before "
                          "the value column, so it would be read from its middle. Put the value at character %d",
                          token.c_str(), table_value_column, table_value_column);
  else if (given < 0)
    problem = format_text("gives \"%s\" as value %d, not a number", token.c_str(), column);
  return given;
}

// The end of the file, a missing id, a short row and a bad value all come back as 0. Where the
// user has to be told which it was, read_table_rows is the one to use.
int read_table_row(file_object& f, int& id, int columns, std::span<double> values) {
  id = 0;
  std::string line;
  if (!read_input_line(line, f)) return 0;
  return cut_table_row(line, id, columns, values) == 1 ? 1 : 0;
}

// count and columns are set after both allocations have succeeded. If one fails they stay 0, and
// loops over the rows touch nothing.
bool allocate_table_rows(mapping_table_rows& rows, int n, int columns) {
  rows.count = 0;
  rows.columns = 0;
  rows.largest_id = 0;
  if (!alloc_1d_int(rows.ids, n, "Table IDs")) return false;
  if (!alloc_2d_double_named(n, columns, rows.values, "Table Data")) return false;
  rows.count = n;
  rows.columns = columns;
  return true;
}

// Needs rows sized by allocate_table_rows and the file at the first row. It stops at the first bad
// row with a message; the rows before it are filled by then, so the table may be used only when
// the result is true.
bool read_table_rows(file_object& f, mapping_table_rows& rows, const std::string& table_name) {
  rows.largest_id = 0;
  rows.file = f.name;
  if (!guarded_allocation("Table lines", [&] { rows.lines.assign(static_cast<std::size_t>(rows.count) + 1, 0); }))
    return false;
  // Row of each id met so far, for ids given twice.
  std::vector<int> row_of_id;
  // Rows count from 1, so 0 can stand for an id not yet met. The size covers the ids up to
  // max_table_id, which is why the range test has to come before this list is indexed.
  if (!guarded_allocation("Table id rows", [&] { row_of_id.assign(static_cast<std::size_t>(max_table_id) + 1, 0); }))
    return false;
  int line_number = lines_read(f);
  // Captures line_number by reference, so the message names the line being read when it is called,
  // not the one at which it was defined.
  auto place = [&]() { return mapping_table_place(rows.file, rows.card, line_number); };
  std::string line;
  for (int i = 1; i <= rows.count; ++i) {
    if (!read_input_line(line, f)) {
      raise_own_message(format_text("Error: mapping table file %s (card %s): table %s ends after %d of its %d rows "
                                    "(NUM_IDS %d); the file ends at line %d.\n",
                                    rows.file.c_str(), rows.card.c_str(), table_name.c_str(), i - 1, rows.count,
                                    rows.count, line_number));
      return false;
    }
    ++line_number;
    rows.lines[static_cast<std::size_t>(i)] = line_number;
    int id = 0;
    if (!parse_table_id(line, id)) {
      // A row that begins with a whole number but not in the id's six
      // characters is written with ordinary spacing: its layout is wrong.
      std::string rest = line;
      std::string first;
      int written_id = 0;
      // For "1 Loam 0.3" the first six characters are "1 Loam", which is no id, yet the first word
      // is the whole number 1. Such a row gets the message about the column layout; a line
      // starting with a word gets the one about a missing id.
      if (next_token(rest, first) && whole_int(first, written_id)) {
        raise_own_message(format_text("Error: %s: row %d of table %s begins with the id %s but is not in the table's "
                                      "columns: \"%s\". A row holds the id in characters 1 to %d, a description in "
                                      "characters %d to %d, and its values from character %d on (pad the "
                                      "description with blanks).\n",
                                      place().c_str(), i, table_name.c_str(), first.c_str(), line.c_str(),
                                      table_id_width, table_id_width + 1, table_value_column - 1,
                                      table_value_column));
        return false;
      }
      raise_own_message(format_text("Error: %s: row %d of table %s does not begin with an id: \"%s\" (NUM_IDS "
                                    "gives %d rows).\n",
                                    place().c_str(), i, table_name.c_str(), line.c_str(), rows.count));
      return false;
    }
    if (id < 1 || id > max_table_id) {
      raise_own_message(format_text("Error: %s: row %d of table %s has the id %d; table ids must lie between 1 and "
                                    "%d.\n",
                                    place().c_str(), i, table_name.c_str(), id, max_table_id));
      return false;
    }
    // row_of_id leads to the earlier row and rows.lines to its line in the file, so the message
    // can point at both places.
    const int earlier = row_of_id[static_cast<std::size_t>(id)];
    if (earlier != 0) {
      raise_own_message(format_text("Error: %s: row %d of table %s gives the id %d again (row %d, line %d, gave it "
                                    "first); each id has one row.\n",
                                    place().c_str(), i, table_name.c_str(), id, earlier,
                                    rows.lines[static_cast<std::size_t>(earlier)]));
      return false;
    }
    row_of_id[static_cast<std::size_t>(id)] = i;
    std::string token;
    int column = 0;
    row_fault fault = row_fault::none;
    // The span has one element more than the columns because element 0 of a row is unused.
    const int given = cut_row_values(line, rows.columns, std::span<double>(rows.values[i], rows.values.cols() + 1),
                                     token, column, fault);
    if (fault == row_fault::extra_number) {
      raise_own_message(format_text("Error: %s: row %d (id %d) of table %s holds the number \"%s\" after its %d "
                                    "value%s; the table takes %d per row (a decimal comma, as in 0,30, is no decimal "
                                    "point: write 0.30).\n",
                                    place().c_str(), i, id, table_name.c_str(), token.c_str(), rows.columns,
                                    rows.columns == 1 ? "" : "s", rows.columns));
      return false;
    }
    if (fault == row_fault::cut_value) {
      raise_own_message(format_text("Error: %s: row %d (id %d) of table %s holds the number \"%s\" across "
                                    "character %d, where the values begin; it starts before the value column, "
                                    "so it would be read from its middle. Put the value at character %d.\n",
                                    place().c_str(), i, id, table_name.c_str(), token.c_str(), table_value_column,
                                    table_value_column));
      return false;
    }
    if (given < 0) {
      raise_own_message(format_text("Error: %s: value %d of row %d (id %d) of table %s is \"%s\", not a number.\n",
                                    place().c_str(), column, i, id, table_name.c_str(), token.c_str()));
      return false;
    }
    // A row without values (they begin at character 87) would give its
    // cells zeros nobody wrote; a row that ends early keeps 0 for the rest,
    // which is said.
    if (given == 0) {
      raise_own_message(format_text("Error: %s: row %d of table %s gives none of its %d values (they begin at "
                                    "character %d): \"%s\"\n",
                                    place().c_str(), i, table_name.c_str(), rows.columns, table_value_column,
                                    line.c_str()));
      return false;
    }
    if (given < rows.columns) {
      say(format_text("Warning: row %d of table %s gives %d of its %d values; the others are 0\n", i,
                      table_name.c_str(), given, rows.columns));
    }
    rows.ids[static_cast<std::size_t>(i)] = id;
    // The largest id sizes the lookup by id and bounds what an index map may hold, so the index
    // map can be read only after the rows.
    if (id > rows.largest_id) rows.largest_id = id;
  }
  return true;
}

// Entry k - 1 of ranges belongs to column k. Columns beyond the end of ranges, and those whose
// entry has no name, are not checked. The first value out of range ends the check.
bool check_table_ranges(const mapping_table_rows& rows, const std::string& table_name,
                        std::span<const column_range> ranges) {
  for (int i = 1; i <= rows.count; ++i) {
    for (int k = 1; k <= rows.columns && static_cast<std::size_t>(k) <= ranges.size(); ++k) {
      const column_range& r = ranges[static_cast<std::size_t>(k - 1)];
      if (r.name == nullptr) continue;
      const double v = rows.values[i][k];
      // lo_open shuts out the lower bound itself: with lo at 0 a value of 0 is refused and 0.001
      // passes, while hi is included. The test asks for what is allowed, so a NaN, which fails
      // such comparisons, is refused too.
      if ((r.lo_open ? v > r.lo : v >= r.lo) && v <= r.hi) continue;
      const int line = static_cast<std::size_t>(i) < rows.lines.size() ? rows.lines[static_cast<std::size_t>(i)] : 0;
      raise_own_message(format_text("Error: %s: %s (value %d) of row %d (id %d) of table %s is %g; %s.\n",
                                    mapping_table_place(rows.file, rows.card, line).c_str(), r.name, k, i,
                                    rows.ids[static_cast<std::size_t>(i)], table_name.c_str(), v, r.rule));
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Index maps and value spreading
// ---------------------------------------------------------------------------

int read_table_index_map(file_object& f, const std::string& name, double& north, double& south, double& east,
                         double& west, int& rows, int& cols, std::span<const int> mask, block_2d<int>& id_grid,
                         int largest_id, int expected_rows, int expected_cols, file_object& summary, int quiet,
                         bool zero_allowed) {
  std::vector<int> counts;
  // counts holds the number of cells for each id from 1 to largest_id. A largest id below 1 would
  // leave no id a cell could have, so it is turned away before the allocation.
  if (largest_id < 1 || !alloc_1d_int(counts, largest_id, "num")) {
    if (largest_id < 1) {
      raise_own_message(format_text("Error: no table ids for index map: %s\n", name.c_str()));
    }
    return 0;
  }

  if (!read_map_header(f, name, north, south, east, west, rows, cols)) return 0;
  // Chooses the error by which dimension differs: 72 for both, 73 for rows, 74 for columns. A map
  // of 40 rows by 50 columns for a grid of 40 by 60 gives 74.
  auto size_code = [&]() {
    if (rows != expected_rows && cols != expected_cols) return 72;
    if (rows != expected_rows) return 73;
    if (cols != expected_cols) return 74;
    return 0;
  };
  // A map larger than the model grid is refused before anything is stored.
  if (rows > expected_rows || cols > expected_cols) {
    raise_input_error(size_code(), "", name);
    return 0;
  }
  // From here on the mask and the id grid are indexed without further tests, so both must cover
  // the model grid. The map itself can no longer be larger than it.
  if (mask.size() < mask_elements(expected_rows, expected_cols) || id_grid.rows() < expected_rows ||
      id_grid.cols() < expected_cols || id_grid.empty()) {
    raise_own_message(
        format_text("Error: the watershed mask does not cover the model grid for map: %s\n", name.c_str()));
    return 0;
  }

  // Cells passed over below keep what id_grid held before. spread_table_column takes 0 as no cell,
  // so the grid has to come in zeroed.
  map_value_reader values(f.file);
  std::string_view token;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      int v = 0;
      const int got = values.whole_number(v, token);
      if (got == map_number_end) {
        // Rows done times columns plus the cells of the current row: a map of 3 columns that ends
        // at row 2, column 2 holds 1 * 3 + 1 = 4 values. Widening before the multiplication keeps
        // a large map from overflowing int.
        say(format_text("Error: map %s holds %lld values; its header promises %lld (%d rows of %d columns).\n",
                        name.c_str(), static_cast<long long>(r - 1) * cols + (c - 1),
                        static_cast<long long>(rows) * cols, rows, cols));
        raise_input_error(70, "", name);
        return 0;
      }
      if (got == map_number_bad) {
        raise_own_message(format_text("Error: \"%s\" in row %d, column %d of map %s is not a whole number\n",
                                      std::string(token).c_str(), r, c, name.c_str()));
        return 0;
      }
      // The mask is laid out by the width of the model grid. Using the map's own cols would look
      // up the wrong cell when the map is narrower.
      if (mask[mask_index(r, c, expected_cols)] == 0) {
        // Outside the watershed a map may hold anything (a GIS writes its
        // no-data mark there). A well map keeps the ids a table row may
        // hold: its reader refuses a well of the table placed there.
        if (zero_allowed && v >= 1 && v <= largest_id) id_grid[r][c] = v;
        continue;
      }
      // Every active cell needs the id of a table row (or none, where allowed).
      if (v == 0 && zero_allowed) continue;
      // This is the range test alone. An id in a gap of the table, such as 4 where the rows are 1,
      // 2 and 5, passes here and is left to check_listed_ids.
      if (v < 1 || v > largest_id) {
        raise_input_error(71, "", name, r, c);
        return 0;
      }
      id_grid[r][c] = v;
      ++counts[static_cast<std::size_t>(v)];
    }
  }

  // Values after the last cell: the map is not what its header says.
  long long extra = 0;
  // Goes on until the true end, so words that are no numbers count as surplus values as well.
  for (int v = 0; values.whole_number(v, token) != map_number_end;) ++extra;
  if (extra > 0) {
    const long long promised = rows > 0 && cols > 0 ? static_cast<long long>(rows) * cols : 0;
    raise_own_message(format_text("Error: map %s holds %lld values; its header promises %lld (%d rows of %d "
                                  "columns).\n",
                                  name.c_str(), promised + extra, promised, rows, cols));
    return 0;
  }

  for (int id = 1; id <= largest_id; ++id) {
    const int n = counts[static_cast<std::size_t>(id)];
    if (n <= 0) continue;
    const std::string text = format_text("In map %s category %d has %d values\n", name.c_str(), id, n);
    if (summary.file != nullptr) std::fwrite(text.data(), 1, text.size(), summary.file);
    if (quiet != 1) say(text);
  }

  // Larger maps were refused above, so a code here means the map is too small in at least one
  // direction. It was read through first, so a bad cell is reported before the size.
  const int code = size_code();
  if (code != 0) {
    raise_input_error(code, "", name);
    return 0;
  }
  return 1;
}

// Turns the rows into a list indexed by id, whatever their order in the file. With rows for the
// ids 5 and 2 it has six entries, of which 2 and 5 are filled and the others stay 0. It relies on
// the largest_id set by read_table_rows.
void values_by_id(const mapping_table_rows& rows, int column, std::vector<double>& lookup) {
  lookup.assign(static_cast<std::size_t>(rows.largest_id) + 1, 0.0);
  for (int i = 1; i <= rows.count; ++i) {
    const int id = rows.ids[static_cast<std::size_t>(i)];
    if (id >= 1 && id <= rows.largest_id) lookup[static_cast<std::size_t>(id)] = rows.values[i][column];
  }
}

void spread_table_column(const mapping_table_rows& rows, int column, const block_2d<int>& id_grid,
                         std::span<double> target, std::vector<double>& lookup) {
  // An empty target stands for a column the caller does not want, so it is passed over without an
  // error.
  if (target.empty() || column < 1 || column > rows.columns) return;
  values_by_id(rows, column, lookup);
  // target is 1-based, and k counts the cells with an id row by row: ids 0 3 2 in the first row
  // give target[1] the value of id 3 and target[2] that of id 2. This agrees with the numbering of
  // the active cells only if exactly those have an id, which read_table_index_map sees to on a
  // zeroed grid when zero is not allowed.
  std::size_t k = 0;
  for (int r = 1; r <= id_grid.rows(); ++r) {
    for (int c = 1; c <= id_grid.cols(); ++c) {
      const int id = id_grid[r][c];
      if (id == 0) continue;
      // Stops when the target is full, before anything is written past its end.
      if (++k >= target.size()) return;
      target[k] = (id >= 1 && id <= rows.largest_id) ? lookup[static_cast<std::size_t>(id)] : 0.0;
    }
  }
}

int read_block_index_map(const std::string& map_file, double& north, double& south, double& east, double& west,
                         int& rows, int& cols, std::span<const int> mask, block_2d<int>& id_grid, int largest_id,
                         int expected_rows, int expected_cols, file_object& summary, int quiet, bool zero_allowed) {
  file_object map;
  if (!file_open(map, map_file, "r")) {
    raise_input_error(65, "", map_file);
    return 0;
  }
  const int ok = read_table_index_map(map, map_file, north, south, east, west, rows, cols, mask, id_grid, largest_id,
                                      expected_rows, expected_cols, summary, quiet, zero_allowed);
  // The map is closed whether it was read or refused, and the result is passed on afterwards.
  file_close(map);
  return ok;
}

// Finds ids that lie within the range of the table but have no row. In the lookup such an id has
// the value 0, so without this test its cells would silently run with parameters of 0. Cells with
// the id 0 are left alone.
int check_listed_ids(const block_2d<int>& id_grid, const mapping_table_rows& rows, const std::string& map_file,
                     const std::string& table) {
  std::vector<char> listed(static_cast<std::size_t>(rows.largest_id) + 1, 0);
  for (int i = 1; i <= rows.count; ++i) listed[static_cast<std::size_t>(rows.ids[static_cast<std::size_t>(i)])] = 1;
  for (int r = 1; r <= id_grid.rows(); ++r) {
    for (int c = 1; c <= id_grid.cols(); ++c) {
      const int id = id_grid[r][c];
      // The comparison with largest_id has to come first, as it keeps the index inside listed.
      if (id > 0 && (id > rows.largest_id || !listed[static_cast<std::size_t>(id)])) {
        raise_own_message(
            format_text("Error: index map %s uses the id %d [row %d:col %d], which table %s does not "
                        "list\n",
                        map_file.c_str(), id, r, c, table.c_str()));
        return 0;
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Whole blocks
// ---------------------------------------------------------------------------

int read_mapping_table(time_series_store& series, int quiet, int index_maps_off, const std::string& path, int code,
                       const mapping_targets& targets, double& north, double& south, double& east, double& west,
                       int& rows, int& cols, std::span<const int> mask, int expected_rows, int expected_cols,
                       file_object& summary, int constituent_count, std::span<double> precip_conc,
                       std::span<const column_range> ranges, table_row_check row_check) {
  if (!read_time_series_index_once(series, path)) return 0;
  const std::string table = mapping_table_name(code);
  const int columns = mapping_table_columns(code);
  // Refuses blocks whose rows do not fit the plain scheme of one value per column and cell, so
  // that a wrong code ends in a message and not in misread rows.
  if (columns < 1 || columns > max_mapping_columns || code == block_contaminants || code == block_wetlands ||
      code == block_wells || code == block_soil_erosion) {
    raise_own_message(format_text("Error: the mapping table block %s has no generic reader\n", table.c_str()));
    return 0;
  }

  file_object f;
  std::string index_map_file;
  const int n = open_mapping_block(f, path, code, index_map_file);
  // open_mapping_block has already raised the error that fits, so nothing is added.
  if (n == 0) return 0;

  // Ids lie in 1 .. max_table_id, so a larger count can only be a slip (and
  // would reserve memory for rows that are not there).
  if (n > max_table_id) {
    raise_own_message(format_text("Error: table %s gives NUM_IDS %d; a table holds at most %d ids\n", table.c_str(), n,
                                  max_table_id));
    return 0;
  }

  // This is a comparison of code values, so it depends on their order: a block code placed between
  // block_nsm_n and block_dispersion would be treated as one of these tables. They may carry a
  // PRECIP_CONC line between NUM_IDS and the title.
  if (code >= block_nsm_n && code <= block_dispersion && constituent_count > 0) {
    std::string line;
    // If this line is no PRECIP_CONC line it is taken as the title, and the file already stands at
    // the first row. Skipping further would lose that row.
    read_input_line(line, f);
    if (mapping_table_code(line) == block_precip_conc) {
      std::string rest = line, word, token;
      next_token(rest, word);
      for (int i = 1; i <= constituent_count; ++i) {
        double v = 0.0;
        // Missing, unreadable and negative concentrations are refused alike; the result of the
        // read serves only to word the message.
        const number_read got = next_finite_double(rest, v, &token);
        if (got != number_read::number || v < 0.0) {
          const std::string what = got == number_read::none ? std::string("missing")
                                   : got == number_read::not_a_number
                                       ? "\"" + token + "\", not a number"
                                       : "\"" + token + "\"; a concentration is 0 or more";
          raise_own_message(format_text("Error: %s: PRECIP_CONC of table %s needs %d rain concentrations; value %d is "
                                        "%s.\n",
                                        mapping_table_place(f.name, mapping_table_card, lines_read(f)).c_str(),
                                        table.c_str(), constituent_count, i, what.c_str()));
          return 0;
        }
        // Concentrations are numbered from 1 like the constituents. Those beyond the end of the
        // caller's span are checked but not kept.
        if (static_cast<std::size_t>(i) < precip_conc.size()) precip_conc[static_cast<std::size_t>(i)] = v;
      }
      if (number_after_values(rest, token)) {
        raise_own_message(format_text("Error: %s: PRECIP_CONC of table %s holds the number \"%s\" after its %d rain "
                                      "concentration%s; it takes one per constituent (a decimal comma, as in 0,30, "
                                      "is no decimal point: write 0.30).\n",
                                      mapping_table_place(f.name, mapping_table_card, lines_read(f)).c_str(),
                                      table.c_str(), token.c_str(), constituent_count,
                                      constituent_count == 1 ? "" : "s"));
        return 0;
      }
      read_input_line(line, f);  // the title line
    }
  } else if (!skip_to_table_rows_checked(f, table)) {
    return 0;
  }

  mapping_table_rows table_rows;
  block_2d<int> id_grid;
  if (!allocate_table_rows(table_rows, n, columns)) return 0;
  if (!alloc_2d_int_named(id_grid, expected_rows, expected_cols, "Index File Data")) return 0;
  // The rows must be complete before the map is read, because largest_id bounds the ids of the
  // map. The order of the tests matters too: row_check gets rows whose values have passed their
  // ranges.
  if (!read_table_rows(f, table_rows, table) || !check_table_ranges(table_rows, table, ranges) ||
      (row_check != nullptr && !row_check(table_rows, table)))
    return 0;

  // With index maps off neither the map nor its ids are looked at, and the spreading below works
  // on the grid as it was allocated.
  if (!index_maps_off && (!read_block_index_map(index_map_file, north, south, east, west, rows, cols, mask, id_grid,
                                                table_rows.largest_id, expected_rows, expected_cols, summary, quiet) ||
                          !check_listed_ids(id_grid, table_rows, index_map_file, table)))
    return 0;

  // Shared by the columns, so its memory is reused; values_by_id refills it for each column that
  // is spread.
  std::vector<double> lookup;
  for (int k = 1; k <= columns; ++k) {
    spread_table_column(table_rows, k, id_grid, targets[static_cast<std::size_t>(k - 1)], lookup);
  }
  file_close(f);
  return 1;
}

int read_time_series_index_once(time_series_store& series, const std::string& path) {
  if (series.index_read) return 1;
  // A failed read counts as a failure only when it has set the fatal flag; otherwise the caller
  // goes on without an index.
  return read_time_series_index(series, path) != 0 || !global_error.fatal;
}

int read_time_series_index(time_series_store& series, const std::string& path) {
  // Set before anything can fail, so read_time_series_index_once makes one attempt and does not
  // repeat the messages for the next table.
  series.index_read = 1;
  file_object f;
  if (!file_open(f, path, "r")) {
    raise_input_error(64, "", path);
    return 0;
  }
  std::string ignored;
  // The block is optional: without it n is 0, the loop does not run and the result is 1 with
  // nothing added to the index. A negative n has been reported already.
  const int n = find_mapping_block(f, block_time_series_index, ignored) ? read_num_ids(f) : 0;
  if (n < 0) return 0;
  if (n > 0) skip_to_table_rows(f);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (!read_input_line(line, f)) {
      raise_own_message(format_text("Error: table TIME_SERIES_INDEX ends after %d of its %d rows\n", i - 1, n));
      return 0;
    }
    int id = 0;
    if (!parse_table_id(line, id)) {
      raise_own_message(
          format_text("Error: row %d of table TIME_SERIES_INDEX does not begin with an id: \"%s\"\n", i, line.c_str()));
      return 0;
    }
    const std::string name = table_row_word(line);
    say(format_text("Adding table to list: %s... ", name.c_str()));
    // An exact name wins over a longer name that begins with it.
    time_series* found = nullptr;
    if (!name.empty()) {
      for (time_series* ts = series.head; ts != nullptr; ts = ts->next) {
        if (ts->name == name) {
          found = ts;
          break;
        }
      }
      if (found == nullptr) found = find_time_series(series, name);
    }
    say(found != nullptr ? "Success!\n" : "Failure, table not found.\n");
    // The entry is stored even when no series was found, so whoever uses the index has to test the
    // pointer for null. Inserting at the front puts a later row with the same id before an earlier
    // one.
    series.index.insert(series.index.begin(), ts_index_entry{id, found});
  }
  return 1;
}

// ---------------------------------------------------------------------------
// The check pass
// ---------------------------------------------------------------------------

const std::array<int, mapping_block_count> checked_block_codes = {
    block_roughness,          block_rough_exp,         block_ovr_flow_block,     block_interception,
    block_retention,          block_green_ampt,        block_green_ampt_moisture, block_multi_layer_soil,
    block_richards_havercamp, block_richards_brooks,   block_evapotranspiration, block_sediments,
    block_soil_erosion,       block_contaminants,      block_wetlands,           block_overland_boundary,
    block_wells,              block_groundwater,       block_groundwater_boundary, block_area_reduction,
    block_nsm_n,              block_nsm_p,             block_nsm_oth,            block_nsm_c,
    block_dispersion,         block_nsm_soil_c,        block_nsm_soil_n,         block_nsm_soil_p,
    block_nsm_gw_n,           block_nsm_gw_p,          block_nsm_gw_oth,         block_nsm_soil_km,
    block_nsm_soil_koc};

// Runs parallel to checked_block_codes: label i is printed for code i, so an entry added or moved
// in one list must be added or moved in the other. Too few labels would leave null pointers at the
// end, which must not reach the std::string made from them in check_mapping_tables.
const std::array<const char*, mapping_block_count> checked_block_labels = {
    "Roughness",
    "Rough_exp",
    "Ovr_flow_block",
    "Interception",
    "Retention",
    "G&A Infiltration",
    "G&A Soil Moisture",
    "Multi layer G&A Infiltration",
    "Richards Havercamp",
    "Richards Brooks",
    "Evapotranspiration",
    "Sediments",
    "Sediment Erosion Properties",
    "Contaminants",
    "Wetlands",
    "Overland Boundary",
    "Groundwater Wells",
    "Groundwater",
    "Groundwater Boundary",
    "Area Reduction",
    "NSM Nitrogen",
    "NSM Phosphorus",
    "NSM Other",
    "NSM Carbon",
    "NSM Dispersion",
    "NSM Soil Carbon",
    "NSM Soil Nitrogen",
    "NSM Soil Phosphorus",
    "NSM Groundwater Nitrogen",
    "NSM Groundwater Phosphorus",
    "NSM Groundwater Other",
    "NSM Soil Km",
    "NSM Soil Koc"};

// The lengths are compared before they are subtracted because they are unsigned: a label longer
// than the width would otherwise ask for a huge number of dots. It gets none.
std::string check_label_dots(const std::string& label) {
  return std::string(label.size() < check_label_width ? check_label_width - label.size() : 0, '.');
}

// Gives the place of a block in the found array of check_mapping_tables. -1 means the block is not
// among those checked, as for INDEX_MAP, and must not be used as an index.
int mapping_block_slot(int code) {
  for (int i = 0; i < mapping_block_count; ++i) {
    if (checked_block_codes[static_cast<std::size_t>(i)] == code) return i;
  }
  return -1;
}

// Looks only for a line that begins with the keyword. The header, the index map and the row count
// are not examined, so true does not mean the block can be read. A file that does not open gives
// false without an error.
bool mapping_file_has_block(const std::string& path, int code) {
  file_object f;
  if (!file_open(f, path, "r")) return false;
  std::string line;
  bool found = false;
  while (!found && read_input_line(line, f)) found = mapping_table_code(line) == code;
  file_close(f);
  return found;
}

// True only when the block is found and the very next line gives count_code with a plain 0. A
// missing count, a malformed one or another keyword gives false, so a stated zero can be told from
// no statement at all. No error is raised.
bool mapping_block_count_is_zero(const std::string& path, int code, int count_code) {
  file_object f;
  if (!file_open(f, path, "r")) return false;
  std::string index_map_file;
  std::string line;
  if (!find_mapping_block(f, code, index_map_file) || !read_input_line(line, f) ||
      mapping_table_code(line) != count_code)
    return false;
  std::string word;
  next_token(line, word);
  // Starts at -1 so that 0 can come only from the line itself.
  int n = -1;
  return next_whole_int(line, n) == number_read::number && n == 0;
}

// Answers whether a block looks usable without raising an error of its own. What is tested depends
// on the kind of block: a count for contaminants and sediments, an index map that opens for the
// rest.
int check_mapping_block(const std::string& path, int code, int index_maps_off) {
  file_object f;
  if (!file_open(f, path, "r")) return 0;
  std::string index_map_file;
  if (!find_mapping_block(f, code, index_map_file)) return 0;
  std::string line;
  if (code == block_contaminants) {
    read_input_line(line, f);
    // Only a NUM_CONTAM line with a count of 0 or less makes the block count as absent; with
    // another line after the keyword it still counts as present. Sediments are stricter and need a
    // NUM_SED above 0.
    return (mapping_table_code(line) == block_num_contam && count_after_keyword(line) <= 0) ? 0 : 1;
  }
  if (code == block_sediments) {
    read_input_line(line, f);
    return keyword_count(line, block_num_sed) > 0 ? 1 : 0;
  }
  // The remaining blocks get their values through an index map, so with maps off they are reported
  // as absent.
  if (index_maps_off) return 0;
  file_object map_file;
  // Opening the map is the whole test here; its size and ids are examined when the table is read.
  return file_open(map_file, index_map_file, "r") ? 1 : 0;
}

// First makes sure that the file is a mapping table file with a single header, then fills found in
// the order of checked_block_codes. A refusal is told through the global error alone.
void check_mapping_tables(const std::string& path, std::array<int, mapping_block_count>& found, int index_maps_off,
                          int quiet) {
  // Cleared first, so after an early return the blocks read as absent and not as left over from an
  // earlier call.
  found.fill(0);
  {
    file_object f;
    if (!file_open(f, path, "r")) {
      raise_input_error(64, "", path);
      return;
    }
    // A file that is not a mapping-table file would read as one without
    // blocks: every table the run needs would silently be missing.
    if (const std::string why = not_a_regular_file(f.name); !why.empty()) {
      raise_own_message(
          format_text("Error: mapping table file %s (card %s) is %s.\n", path.c_str(), mapping_table_card, why.c_str()));
      return;
    }
    std::string line;
    if (!read_input_line(line, f) || !is_mapping_table_header(line)) {
      raise_own_message(format_text("Error: mapping table file %s (card %s), line 1: the file does not begin with its "
                                    "header %s%s.\n",
                                    path.c_str(), mapping_table_card, mapping_table_header,
                                    line.empty() ? " (the line is empty or the file is)" : ""));
      return;
    }
    // A second header (two files run together) would end the INDEX_MAP list
    // there: every table naming a later map would look empty.
    for (int at = 2; read_input_line(line, f); ++at) {
      if (!is_mapping_table_header(line)) continue;
      raise_own_message(format_text("Error: mapping table file %s (card %s), line %d: the header %s is given again "
                                    "(first on line 1); the file has one header, on its first line.\n",
                                    path.c_str(), mapping_table_card, at, mapping_table_header));
      return;
    }
  }
  if (quiet != 1) say("\nChecking 2D grid mapping tables...\n");
  for (int i = 0; i < mapping_block_count; ++i) {
    // The file is opened and searched anew for each block, so the blocks may stand in any order
    // and one search does not affect the next.
    found[static_cast<std::size_t>(i)] =
        check_mapping_block(path, checked_block_codes[static_cast<std::size_t>(i)], index_maps_off);
    if (quiet != 1) {
      const std::string label = checked_block_labels[static_cast<std::size_t>(i)];
      say("  " + label + check_label_dots(label) + (found[static_cast<std::size_t>(i)] ? "Y\n" : "N\n"));
    }
  }
}
