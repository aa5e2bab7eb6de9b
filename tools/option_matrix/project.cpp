// The case being made: card edits and files over an example's inputs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>

#include "tools/option_matrix/matrix.h"

namespace matrix {

namespace {

// Returns the text after the first word, or "" when the line is blank or holds one word. Inner
// spacing is kept and the end trimmed, '\r' included, so "CARD  a  b \r" gives "a  b".
std::string after_first_word(const std::string& line) {
  std::size_t p = line.find_first_not_of(" \t");
  if (p == std::string::npos) return "";
  p = line.find_first_of(" \t", p);
  if (p == std::string::npos) return "";
  p = line.find_first_not_of(" \t", p);
  if (p == std::string::npos) return "";
  std::string rest = line.substr(p);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

}  // namespace

std::string upper(std::string text) {
  // std::toupper is undefined for a negative value other than EOF, which a plain char beyond ASCII
  // can be, hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// The word comes back in upper case, which is what makes card matching ignore case: callers put
// their card through upper() and compare. A blank line gives "".
std::string first_word(const std::string& line) {
  std::istringstream words(line);
  std::string word;
  words >> word;
  return upper(word);
}

// Takes both line endings, and a newline at the very end adds no empty line: "a\r\nb\n" gives
// {"a", "b"}. Text that goes through here and join_lines comes out with "\n" after every line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::string slurp(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as stored, so a '\r' may remain for split_lines or
  // after_first_word to strip.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts minutes from 1970-01-01 00:00 in the Gregorian calendar. Years are taken to start in
// March, so the leap day falls at the end of a year. For 1970 1 1, y is 1969, era 4, yoe 369, doy
// 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
long minutes_of(long year, long month, long day, long hour, long minute) {
  const long y = year - (month <= 2 ? 1 : 0);
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // With March as month 0, (153 * m + 2) / 5 gives the days before month m: 0, 31, 61, 92 and so
  // on.
  const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return (era * 146097 + doe - 719468) * 1440 + hour * 60 + minute;
}

// The inverse of minutes_of, with the fields unpadded: 1440 gives "1970 1 2 0 0".
std::string date_text(long minutes) {
  const long z = minutes / 1440 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term holds the final day of a
  // 400-year era, doe 146096, in year 399; without it the division would give 400.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const long day = doy - (153 * mp + 2) / 5 + 1;
  const long month = mp + (mp < 10 ? 3 : -9);
  const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const long rest = minutes % 1440;
  return std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day) + " " +
         std::to_string(rest / 60) + " " + std::to_string(rest % 60);
}

// The list is built on the first call, so it can be used even while other static objects are being
// initialised. Callers share the one list through the reference.
std::vector<modifier>& registry() {
  static std::vector<modifier> all;
  return all;
}

bool always(const project&) { return true; }

// Fixed columns: the id fills the first 6 characters, the description the next 80, and the values
// follow. resize cuts as well as pads, so a long description loses its tail and the values stay in
// their column.
std::string table_row(int id, const std::string& description, const std::string& values) {
  std::string row = std::to_string(id);
  row.resize(6, ' ');
  row += description;
  row.resize(86, ' ');
  return row + values + "\n";
}

std::string fmt(double value, int decimals) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(decimals) << value;
  return out.str();
}

// Reads six pairs of header word and number, in any order but with the words in lower case, then
// the cell values.
grid grid::parse(const std::string& text, const std::string& name) {
  grid g;
  std::istringstream in(text);
  std::string word;
  int header = 0;
  while (header < 6 && in >> word) {
    double value = 0.0;
    if (!(in >> value)) throw std::runtime_error(name + ": bad map header");
    if (word == "north:") g.north = value;
    else if (word == "south:") g.south = value;
    else if (word == "east:") g.east = value;
    else if (word == "west:") g.west = value;
    else if (word == "rows:") g.rows = static_cast<int>(value);
    else if (word == "cols:") g.cols = static_cast<int>(value);
    else throw std::runtime_error(name + ": unknown map header word " + word);
    ++header;
  }
  g.values.reserve(static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.cols));
  double value = 0.0;
  while (in >> value) g.values.push_back(value);
  // Reading stops at the first word that is not a number, so a bad value amid the cells shows up
  // here as a short count.
  if (g.values.size() != static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.cols))
    throw std::runtime_error(name + ": map holds " + std::to_string(g.values.size()) + " values, not rows x cols");
  return g;
}

// Writes the layout that parse reads. With `whole` set, `decimals` is ignored and values are
// rounded to integers.
std::string grid::text(bool whole, int decimals) const {
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << "north: " << north << "\nsouth: " << south << "\neast: " << east
      << "\nwest: " << west << "\nrows: " << rows << "\ncols: " << cols << "\n";
  // Set after the header, whose edges keep two decimals whatever the cells use.
  out << std::setprecision(whole ? 0 : decimals);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) out << at(r, c) << (c == cols ? "" : " ");
    out << "\n";
  }
  return out.str();
}

grid grid::filled(double value) const {
  grid g = *this;
  std::fill(g.values.begin(), g.values.end(), value);
  return g;
}

bool project::has(const std::string& card) const {
  const std::string word = upper(card);
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return first_word(l) == word; });
}

// The first line with the card wins. A missing card and a card without values both give "", so use
// has() to tell them apart.
std::string project::value(const std::string& card) const {
  const std::string word = upper(card);
  for (const std::string& l : lines)
    if (first_word(l) == word) return after_first_word(l);
  return "";
}

// `index` counts the words after the card from 0: for "CARD 2 7.5", index 1 gives 7.5. A missing
// word gives NaN, which callers must test for with std::isnan, since it compares unequal even to
// itself.
double project::number(const std::string& card, int index) const {
  std::istringstream words(value(card));
  std::string word;
  for (int i = 0; i <= index; ++i)
    if (!(words >> word)) return std::nan("");
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  // The whole word must be a number: "12abc" stops strtod at 'a' and gives NaN, not 12.
  return (end != nullptr && *end == '\0') ? v : std::nan("");
}

// Leaves exactly one line for the card: the first match is replaced in place, later ones are
// dropped, and a missing card is added at the end.
void project::set(const std::string& card, const std::string& values) {
  const std::string word = upper(card);
  const std::string line = values.empty() ? card : card + " " + values;
  bool done = false;
  std::vector<std::string> kept;
  for (const std::string& l : lines) {
    if (first_word(l) == word) {
      if (!done) kept.push_back(line);
      done = true;
    } else {
      kept.push_back(l);
    }
  }
  if (!done) kept.push_back(line);
  lines = std::move(kept);
}

void project::remove(const std::string& card) {
  const std::string word = upper(card);
  lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const std::string& l) { return first_word(l) == word; }),
              lines.end());
}

bool project::exists(const std::string& name) const {
  if (files.count(name) != 0) return true;
  return std::find(source_inputs.begin(), source_inputs.end(), name) != source_inputs.end();
}

// A text held in `files` takes precedence over the example's own input of that name, so edits made
// to a case are what later reads see.
std::string project::read(const std::string& name) const {
  const auto found = files.find(name);
  if (found != files.end()) return found->second;
  if (std::find(source_inputs.begin(), source_inputs.end(), name) == source_inputs.end())
    throw std::runtime_error(base + ": no input file " + name);
  return slurp(source / name);
}

int project::active_cells() const {
  const grid mask = map("WATERSHED_MASK");
  return static_cast<int>(std::count_if(mask.values.begin(), mask.values.end(), [](double v) { return v != 0.0; }));
}

// Scans word by word, so line breaks do not matter. If the two numbers after a CELLIJ cannot be
// read, the stream fails and the cells found so far are returned.
std::vector<std::pair<int, int>> project::stream_cells() const {
  std::vector<std::pair<int, int>> cells;
  if (!has("STREAM_CELL")) return cells;
  std::istringstream in(read(value("STREAM_CELL")));
  std::string word;
  while (in >> word) {
    if (upper(word) == "CELLIJ") {
      int r = 0, c = 0;
      if (in >> r >> c) cells.emplace_back(r, c);
    }
  }
  return cells;
}

void project::append_table(const std::string& block) {
  if (!has("MAPPING_TABLE")) throw not_fit("no mapping table");
  const std::string name = value("MAPPING_TABLE");
  std::string text = read(name);
  if (!text.empty() && text.back() != '\n') text += "\n";
  // The newline added above closes an unfinished last line; this one leaves a blank line before
  // the block.
  text += "\n" + block;
  if (!text.empty() && text.back() != '\n') text += "\n";
  write(name, text);
}

// Returns the name the map goes by in the table, which callers must use in place of their own: if
// `file` is already listed, its existing name comes back and nothing is written.
std::string project::add_index_map(const std::string& file, const std::string& name, const std::string& new_table) {
  const std::string line = "INDEX_MAP " + file + " " + name;
  if (!has("MAPPING_TABLE")) {
    if (new_table.empty()) throw not_fit("no mapping table");
    // The first line matters: the scan below starts at the second line and expects index maps
    // there.
    write(new_table, "WADRO_INDEX_MAP_TABLES\n" + line + "\n");
    set("MAPPING_TABLE", new_table);
    return name;
  }
  const std::string table = value("MAPPING_TABLE");
  std::vector<std::string> lines = split_lines(read(table));
  std::size_t at = lines.empty() ? 0 : 1;  // after the table's first line and its index maps
  // Stops at the first line that is not an index map. After a first line and two maps, `at` is 3,
  // so a new map joins the end of that run.
  for (std::size_t i = 1; i < lines.size() && first_word(lines[i]) == "INDEX_MAP"; ++i) {
    at = i + 1;
    // The file is a word or a quoted text; the rest of the line is the name.
    std::string rest = after_first_word(lines[i]);
    std::string read_file;
    if (!rest.empty() && rest.front() == '"') {
      const std::size_t end = rest.find('"', 1);
      // The quotes are dropped before comparing, so `file` matches without them. With no closing
      // quote, the rest of the line is the file and the name is empty.
      read_file = rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
      rest = end == std::string::npos ? "" : rest.substr(end + 1);
    } else {
      const std::size_t end = rest.find_first_of(" \t");
      read_file = rest.substr(0, end);
      rest = end == std::string::npos ? "" : rest.substr(end);
    }
    // When no name follows, find_first_not_of gives npos, and substr would throw on it; std::min
    // brings it down to the length, which yields "".
    if (read_file == file) return rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t")));
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  write(table, join_lines(lines));
  return name;
}

}  // namespace matrix
