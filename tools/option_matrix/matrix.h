// The option matrix: projects made from the bundled examples by switching
// options on and off, run by the real program and checked against what
// physics and book-keeping demand of every run.
//
// A combination is a base case (an example's project) and an ordered list of
// modifiers. A modifier edits the project in memory: its cards, and any file
// it adds or changes. The runner writes the case into a folder of its own,
// runs the program there and checks the run (checks.cpp).
#pragma once
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace matrix {

// Thrown by a modifier that cannot apply to the project it is given (no
// suitable cell, an option it needs is missing): the combination is not made.
struct not_fit : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A grid map in the layout the examples use: a header of "north:",
// "south:", "east:", "west:", "rows:" and "cols:" lines, then the values row
// by row from the north-west corner. Rows and columns count from 1.
struct grid {
  double north = 0.0, south = 0.0, east = 0.0, west = 0.0;
  int rows = 0, cols = 0;
  std::vector<double> values;  // row-major, (row - 1) * cols + (col - 1)
  double at(int row, int col) const { return values.at(static_cast<std::size_t>((row - 1) * cols + (col - 1))); }
  double& at(int row, int col) { return values.at(static_cast<std::size_t>((row - 1) * cols + (col - 1))); }
  bool inside(int row, int col) const { return row >= 1 && row <= rows && col >= 1 && col <= cols; }
  static grid parse(const std::string& text, const std::string& name);
  // The map in the same layout; whole numbers are written without decimals
  // when `whole` is set.
  std::string text(bool whole = false, int decimals = 3) const;
  // A map of this one's extent with every cell `value`.
  grid filled(double value) const;
};

// One case being made: the project file's lines and the files a modifier
// wrote or changed, over the example folder's own inputs.
class project {
 public:
  std::string base;                        // name of the base case, e.g. "basin"
  std::filesystem::path source;            // folder whose inputs the case starts from
  std::vector<std::string> source_inputs;  // their names, relative to `source`
  std::string project_file;                // the project file's name, e.g. "basin.prj"
  std::vector<std::string> lines;          // the project file's lines
  std::map<std::string, std::string> files;  // files written or changed: name -> text
  bool relative_series = false;  // every time series of the case written with times since the start
  // A run mode: the words before the file on the command line (e.g. "-m3"),
  // the control file the mode reads in place of the project file, and the
  // prefix the mode gives every file the run writes ("0000_").
  std::vector<std::string> mode_args;
  std::string control_file;
  std::string output_prefix;
  int mode_runs = 1;  // model runs the mode makes: the time limit is one run's times this

  // The program's command-line words after its own name.
  std::vector<std::string> command() const {
    std::vector<std::string> words = mode_args;
    words.push_back(control_file.empty() ? project_file : control_file);
    return words;
  }
  // The name under which the run writes the output a card names: the mode's
  // prefix goes before the file's own name, inside any folder of the path
  // (the numbered grids of a folder card, "dep/depth.0001.asc", become
  // "dep/0000_depth.0001.asc").
  std::string output(const std::string& card) const {
    const std::string name = value(card);
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? output_prefix + name : name.substr(0, slash + 1) + output_prefix + name.substr(slash + 1);
  }

  // Cards are matched by their first word, in any letter case.
  bool has(const std::string& card) const;
  // The text after the card word ("" when the card is absent or bare).
  std::string value(const std::string& card) const;
  // The index-th number after the card word; NaN when absent or not a number.
  double number(const std::string& card, int index = 0) const;
  // Replaces the first line of the card (removing any later ones) or appends it.
  void set(const std::string& card, const std::string& values = "");
  // Removes every line of the card.
  void remove(const std::string& card);

  // A file of the case: as a modifier left it, else the example's own.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  void write(const std::string& name, const std::string& text) { files[name] = text; }

  // The map named by a card (WATERSHED_MASK, ELEVATION, ...).
  grid map(const std::string& card) const { return grid::parse(read(value(card)), value(card)); }

  // Facts of the grid from the cards and the mask.
  int rows() const { return static_cast<int>(number("ROWS")); }
  int cols() const { return static_cast<int>(number("COLS")); }
  double cell() const { return number("GRIDSIZE"); }
  int active_cells() const;
  // Cells of the grid-stream file (STREAM_CELL) as row, col pairs; empty without one.
  std::vector<std::pair<int, int>> stream_cells() const;

  // The mapping table's text (MAPPING_TABLE), with `block` appended: a
  // modifier that needs a table the example lacks adds it here. Throws
  // not_fit when the project has no mapping table.
  void append_table(const std::string& block);
  // The name of the mapping table's INDEX_MAP line that reads `file`; when
  // there is none, a line "INDEX_MAP file name" is added after the table's
  // other index maps and `name` returned. A project without a table gets
  // `new_table` holding that line (not_fit when `new_table` is "").
  std::string add_index_map(const std::string& file, const std::string& name, const std::string& new_table = "");
};

struct modifier {
  std::string name;   // one word, used in case names: base:name+name
  std::string group;  // a combination holds at most one modifier of a group
  std::string what;   // one line for the report
  // True when the modifier applies to the project as made so far.
  std::function<bool(const project&)> fits;
  // Edits the project; may throw not_fit.
  std::function<void(project&)> apply;
  // Cards that a refusal must name when the combination is invalid by the
  // documents: a non-empty list makes the expected outcome exit 1 at start-up.
  std::vector<std::string> refused_naming = {};
  // The bases where the modifier has its cases of its own: when set, it
  // runs alone on each of them that it fits and is never paired with
  // another modifier (a card that only needs to be reached once).
  std::vector<std::string> alone_on = {};
};

// Every modifier of the program, in the order they were registered; the
// generator sorts them by name.
std::vector<modifier>& registry();

struct registrar {
  explicit registrar(modifier m) { registry().push_back(std::move(m)); }
};

// Small helpers for modifiers and checks.
std::string fmt(double value, int decimals = 3);
bool always(const project&);
std::string upper(std::string text);
std::string lower(std::string text);
bool contains(const std::string& text, const std::string& part);
bool blank(const std::string& line);
// The first word of a line, in capitals (a card's word).
std::string first_word(const std::string& line);
// Lines without their ends (a CR before the LF dropped), and back.
std::vector<std::string> split_lines(const std::string& text);
std::string join_lines(const std::vector<std::string>& lines);
// A file's whole text ("" when it cannot be read).
std::string slurp(const std::filesystem::path& path);
// Minutes since 1970-01-01 00:00 of a date and time (proleptic Gregorian),
// and the instant back as "year month day hour minute".
long minutes_of(long year, long month, long day, long hour, long minute);
std::string date_text(long minutes);
// A row of a mapping-table block: the id in characters 1 to 6, the
// description to 86, the values from 87.
std::string table_row(int id, const std::string& description, const std::string& values);

}  // namespace matrix
