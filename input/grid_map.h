// The ASCII grid map reader: every spatial input that comes as a text grid
// (mask, elevation, per-cell parameters, index maps, initial states) is read
// here. A map is six header lines (north, south, east, west, rows, cols,
// each after a label word that is not compared) and then one value per cell,
// row by row from the northern row. The values are read token by token
// whatever the line breaks; a map must hold exactly rows x cols of them.
// A real map may give a no-data mark ("*", a word) for a cell outside the
// watershed, which stores nothing; mask and index maps hold whole numbers
// only.
//
// The caller opens and closes the file and provides every destination: the
// reader allocates nothing. The watershed mask is the model's bordered grid
// (rows 0 .. rows+1, columns 0 .. cols+1, row-major, see mask_index); a cell
// is active when its mask entry is not 0, and active cells are numbered
// row by row. A target holds the value of active cell k at element k
// (element 0 is never written).
#pragma once
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_object.h"

// What a map holds and where its values go.
inline constexpr int grid_map_real = 1;         // reals into the first real target
inline constexpr int grid_map_mask = 2;         // whole numbers into the mask itself
inline constexpr int grid_map_real_second = 3;  // reals into the second real target
inline constexpr int grid_map_index = 4;        // whole numbers into the index target

// Categories of an index map that get a count line (1 .. this).
inline constexpr int max_map_category = 10000;

// Longest label word of the header lines north/south and east/west/rows/cols.
inline constexpr std::size_t header_label_ns_width = 6;
inline constexpr std::size_t header_label_width = 5;

// Element of mask entry [row][col] in a bordered mask grid whose model grid
// has `cols` columns (the row stride is cols + 2).
inline std::size_t mask_index(int row, int col, int cols) {
  return static_cast<std::size_t>(row) * (static_cast<std::size_t>(cols) + 2) + static_cast<std::size_t>(col);
}
// Elements a bordered mask of rows x cols needs.
inline std::size_t mask_elements(int rows, int cols) {
  return (static_cast<std::size_t>(rows) + 2) * (static_cast<std::size_t>(cols) + 2);
}

// The six header values of a map.
struct grid_header {
  double north = 0.0;
  double south = 0.0;
  double east = 0.0;
  double west = 0.0;
  int rows = 0;
  int cols = 0;
};

// Results of read_grid_header.
inline constexpr int grid_header_read = 1;
inline constexpr int grid_header_unreadable = 0;
// The header of a GIS ASCII grid (the ESRI layout: ncols, nrows,
// xllcorner, ...), which this program does not read: the map is refused
// whatever its values.
inline constexpr int grid_header_gis_layout = -1;

// True when word (any case) is a keyword of the GIS ASCII grid header:
// ncols, nrows, xllcorner, xllcenter, yllcorner, yllcenter, cellsize or
// nodata_value.
bool is_gis_grid_keyword(std::string_view word);

// Reads the six header lines from the current position and skips the white
// space after the last value. Each line is a label word (at most 6
// characters for north and south, 5 for the others) and a number.
// grid_header_read when all six values were read; grid_header_gis_layout
// when the first word is a keyword of the GIS ASCII grid header (nothing
// stored); else grid_header_unreadable, with `missing` naming the first
// label that had no value ("north", ..., "cols"); values read before it are
// kept.
int read_grid_header(file_object& f, grid_header& header, std::string& missing);

// The refusal of a map whose header is in the GIS ASCII grid layout: names
// the map and, when not empty, where it comes from ("card ELEVATION"), says
// what the header must be and how to convert a GIS grid.
std::string gis_layout_message(const std::string& name, const std::string& source);

// True when the file `path` names can be opened and its first word is a
// keyword of the GIS ASCII grid header (what read_grid_header refuses as
// grid_header_gis_layout); reads no further than that word.
bool has_gis_grid_header(const std::string& path);

// read_grid_header into the caller's six values (a value not read keeps
// what it held). A header that cannot be read prints "Error: unable to read
// the <label> value of the header of map: <name>", a header in the GIS
// layout prints gis_layout_message; either reports code 4000 and gives
// false. The six values given describe the grid already read (the
// watershed mask's, which the callers pass in) when its edges enclose an
// area: a map of its size whose edges lie elsewhere (map_edges_offset) is
// refused too, naming the edge.
bool read_map_header(file_object& f, const std::string& name, double& north, double& south, double& east, double& west,
                     int& rows, int& cols);

// A map's edge may differ from the grid's by this share of a cell (the
// rounding of the edges as written) and no more.
inline constexpr double map_edge_tolerance = 0.1;

// "" when map lies on grid (or grid encloses no area yet, or the sizes
// differ); else which edge lies where, against the grid's, and by how many
// cells.
std::string map_edges_offset(const grid_header& grid, const grid_header& map);

// A whole token as a finite double / as an int ("12abc", "1e999" and an
// empty token are refused): true with the value, else false (value kept).
bool whole_token_double(const std::string& token, double& value);
bool whole_token_int(const std::string& token, int& value);

// Result of map_value_reader::whole_number.
inline constexpr int map_number_ok = 1;
inline constexpr int map_number_end = 0;     // end of the file
inline constexpr int map_number_bad = -1;    // a token that is not a whole number

// Reads the values of a map from the current position of an open file, a
// large block at a time. When it goes (or at finish) the file is left right
// after the last character it handed out (unless the file cannot seek).
class map_value_reader {
 public:
  explicit map_value_reader(std::FILE* file);
  ~map_value_reader();
  map_value_reader(const map_value_reader&) = delete;
  map_value_reader& operator=(const map_value_reader&) = delete;

  // The next token of a free-form map (mask and index maps: tokens are
  // separated by white space and commas) converted to an int (whole_token_int):
  // map_number_ok, map_number_bad (value 0), or map_number_end at the end of
  // the file. token (valid until the next call) is the text read. No
  // replacement pairs are applied.
  int whole_number(int& value, std::string_view& token);
  // The next line of any length without its line feed and a carriage return
  // before it: false at the end of the file.
  bool line(std::string_view& text);
  // Sets the file position now (see above).
  void finish();

 private:
  bool refill();

  std::FILE* file_;
  long start_ = -1;             // file position of the first character, -1 when unknown
  std::vector<char> buffer_;
  std::size_t base_ = 0;        // characters before buffer_[0] since start_
  std::size_t pos_ = 0;         // next character to hand out
  std::size_t end_ = 0;         // characters held
  bool at_end_ = false;
  bool finished_ = false;
};

// Reads one map. See the file comment; the arguments follow the map reader's
// fixed order:
//   f            open map file, positioned at the first header line
//   name         the map's name, shown in every message
//   kind         grid_map_real .. grid_map_index; any other kind reads the
//                header only and goes on to the size check
//   north .. cols  receive the header values (unchanged when unreadable)
//   mask         the bordered mask of expected_rows x expected_cols
//                (written by kind 2, read by the others)
//   real_target, second_target, index_target: per-cell targets of kinds 1,
//                3 and 4 (an empty span skips storing)
//   expected_rows, expected_cols: the model grid's rows and cols
//   quiet        1 silences the category lines and the zero-cell warning
// Failures print their message, set code 4000 and report it: a header that
// cannot be read, a header larger than the model grid (the size message,
// nothing stored), the end of the file before all values (the end-of-file
// message and the count), more values than the header promises (the
// count), a value that is not a number (in a real map: in an active cell),
// a mask or target too small for the grid, and a size mismatch after
// reading.
void read_grid_map(file_object& f, const std::string& name, int kind, double& north, double& south,
                   double& east, double& west, int& rows, int& cols, std::span<int> mask,
                   std::span<double> real_target, std::span<double> second_target,
                   std::span<int> index_target, int expected_rows, int expected_cols, int quiet);

// The size check of a map header against the model grid: "" when both
// agree, else the message format of the mismatch (one %s for the map name).
const char* map_size_message(int rows, int cols, int expected_rows, int expected_cols);
