#include "input/grid_map.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/threads.h"
#include "core/text_format.h"
#include "core/text_reader.h"

namespace {

void say(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool is_space(int c) { return c != EOF && std::isspace(static_cast<unsigned char>(c)); }

// Skips white space; false at the end of the file.
bool skip_white(std::FILE* in) {
  int c = std::getc(in);
  while (is_space(c)) c = std::getc(in);
  if (c == EOF) return false;
  std::ungetc(c, in);
  return true;
}

// The next white-space separated token (at most `width` characters when
// width > 0: the rest stays for the next read).
bool read_token(std::FILE* in, std::string& token, std::size_t width = 0) {
  token.clear();
  if (!skip_white(in)) return false;
  int c = std::getc(in);
  while (c != EOF && !is_space(c)) {
    token.push_back(static_cast<char>(c));
    if (width > 0 && token.size() == width) return true;
    c = std::getc(in);
  }
  if (c != EOF) std::ungetc(c, in);
  return true;
}

// Separators of the values of a real map: blanks, tabs, commas and line
// ends of any system (a carriage return alone ends a line on some).
bool is_value_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The marks a real map may give a cell outside the watershed for "no
// value": "*" (as GRASS writes it) and the words nodata, no_data, null and
// nan in any letter case.
bool is_no_data_mark(std::string_view token) {
  if (token == "*") return true;
  static constexpr std::string_view words[] = {"nodata", "no_data", "null", "nan"};
  for (std::string_view w : words) {
    if (token.size() != w.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < w.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(token[i])) == w[i];
    if (same) return true;
  }
  return false;
}

// A token of a real map as a value: true for a whole finite number ("abc",
// "nan", "inf", "1e999", "*" and "0.1x" are no values; value 0 then).
bool real_map_value(std::string_view token, double& value) {
  value = 0.0;
  return whole_double(token, value);
}

// The tokens of one line of a real map appended to the batch: their start
// in text and their length.
void cut_real_tokens(const std::string& text, std::size_t from, std::vector<std::size_t>& starts,
                     std::vector<std::size_t>& lengths) {
  std::size_t pos = from;
  while (pos < text.size()) {
    while (pos < text.size() && is_value_separator(text[pos])) ++pos;
    if (pos >= text.size()) return;
    const std::size_t start = pos;
    while (pos < text.size() && !is_value_separator(text[pos])) ++pos;
    starts.push_back(start);
    lengths.push_back(pos - start);
  }
}

// Values of a real map converted together, about this many at a time.
constexpr std::size_t real_batch_values = std::size_t{1} << 18;

// White space as the C locale's isspace has it.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Separators of the whole numbers of a mask or index map: white space and
// the commas a spreadsheet writes.
bool is_whole_separator(char c) { return is_c_space(c) || c == ','; }

// Characters a map_value_reader reads at a time.
constexpr std::size_t map_block_size = std::size_t{1} << 18;

// A map that ends before the values its header promises, and one that
// holds more: each named with its count.
void short_map(const std::string& name, long long held, long long promised, int rows, int cols) {
  raise_own_message(format_text("Unexpected end of file in file: %s\n"
                                "Error: map %s holds %lld values; its header promises %lld (%d rows of %d columns).\n",
                                name.c_str(), name.c_str(), held, promised, rows, cols));
}
void long_map(const std::string& name, long long held, long long promised, int rows, int cols) {
  raise_own_message(format_text("Error: map %s holds %lld values; its header promises %lld (%d rows of %d columns).\n",
                                name.c_str(), held, promised, rows, cols));
}

}  // namespace

bool whole_token_double(const std::string& token, double& value) { return whole_double(token, value); }

bool whole_token_int(const std::string& token, int& value) { return whole_int(token, value); }

bool is_gis_grid_keyword(std::string_view word) {
  static constexpr std::string_view keywords[] = {"ncols",     "nrows",     "xllcorner", "xllcenter",
                                                  "yllcorner", "yllcenter", "cellsize",  "nodata_value"};
  for (std::string_view k : keywords) {
    if (word.size() != k.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < k.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(word[i])) == k[i];
    if (same) return true;
  }
  return false;
}

int read_grid_header(file_object& f, grid_header& header, std::string& missing) {
  static const char* const labels[6] = {"north", "south", "east", "west", "rows", "cols"};
  missing.clear();
  if (f.file == nullptr) {
    missing = labels[0];
    return grid_header_unreadable;
  }
  std::string word, token;
  for (int i = 0; i < 6; ++i) {
    const std::size_t width = i < 2 ? header_label_ns_width : header_label_width;
    bool ok = false;
    if (i == 0) {
      // The first word is read whole to tell a GIS grid header; beyond the
      // label's width it is the value, as a width-limited read would take it.
      ok = read_token(f.file, word);
      if (ok && is_gis_grid_keyword(word)) return grid_header_gis_layout;
      if (ok && word.size() > width) {
        token = word.substr(width);
        word.resize(width);
      } else {
        ok = ok && read_token(f.file, token);
      }
    } else {
      ok = read_token(f.file, word, width) && read_token(f.file, token);
    }
    if (ok) {
      switch (i) {
        case 0: ok = whole_token_double(token, header.north); break;
        case 1: ok = whole_token_double(token, header.south); break;
        case 2: ok = whole_token_double(token, header.east); break;
        case 3: ok = whole_token_double(token, header.west); break;
        case 4: ok = whole_token_int(token, header.rows); break;
        default: ok = whole_token_int(token, header.cols); break;
      }
    }
    if (!ok) {
      missing = labels[i];
      return grid_header_unreadable;
    }
  }
  skip_white(f.file);
  return grid_header_read;
}

std::string gis_layout_message(const std::string& name, const std::string& source) {
  const std::string map = source.empty() ? name : name + " (" + source + ")";
  return format_text(
      "Error: map %s has the header of an ESRI ASCII grid (ncols, nrows, xllcorner, ...), which this program "
      "does not read.\n"
      "The header of a map must be the six lines north:, south:, east:, west:, rows:, cols: (the grid's edges, "
      "then its numbers of rows and columns), followed by the cell values row by row from the north.\n"
      "From the ESRI header: west = xllcorner (or xllcenter - cellsize / 2), south = yllcorner (or yllcenter - "
      "cellsize / 2), east = west + ncols * cellsize, north = south + nrows * cellsize, rows = nrows, cols = ncols.\n"
      "GRASS's r.out.ascii writes this layout.\n",
      map.c_str());
}

bool has_gis_grid_header(const std::string& path) {
  file_object f;
  if (path.empty() || !file_open(f, path, "r")) return false;
  // One character beyond the longest keyword: a longer word is none, and
  // a file that is no map is never read far.
  std::string word;
  const bool read = read_token(f.file, word, std::string_view("nodata_value").size() + 1);
  const bool gis = read && is_gis_grid_keyword(word);
  file_close(f);
  return gis;
}

bool read_map_header(file_object& f, const std::string& name, double& north, double& south, double& east, double& west,
                     int& rows, int& cols) {
  const grid_header grid{north, south, east, west, rows, cols};
  grid_header h{north, south, east, west, rows, cols};
  std::string missing;
  const int header_ok = read_grid_header(f, h, missing);
  north = h.north;
  south = h.south;
  east = h.east;
  west = h.west;
  rows = h.rows;
  cols = h.cols;
  if (header_ok == grid_header_gis_layout) {
    raise_own_message(gis_layout_message(name, ""));
    return false;
  }
  if (header_ok != grid_header_read) {
    raise_own_message(
        format_text("Error: unable to read the %s value of the header of map: %s\n", missing.c_str(), name.c_str()));
    return false;
  }
  const std::string offset = map_edges_offset(grid, h);
  if (!offset.empty()) {
    raise_own_message(format_text("Error: map %s lies elsewhere than the watershed mask: %s. Its values would be "
                                  "taken for the cells of the mask; give the map the mask's header (north: %.10g, "
                                  "south: %.10g, east: %.10g, west: %.10g) and its values on that grid.\n",
                                  name.c_str(), offset.c_str(), grid.north, grid.south, grid.east, grid.west));
    return false;
  }
  return true;
}

std::string map_edges_offset(const grid_header& grid, const grid_header& map) {
  // Only a grid already set (the mask's), and a map of its size: a map of
  // another size gets the size message.
  if (grid.rows <= 0 || grid.cols <= 0 || !(grid.north > grid.south) || !(grid.east > grid.west)) return "";
  if (map.rows != grid.rows || map.cols != grid.cols) return "";
  const double dy = (grid.north - grid.south) / grid.rows;
  const double dx = (grid.east - grid.west) / grid.cols;
  const struct {
    const char* edge;
    double at, expected, cell;
  } edges[] = {{"north", map.north, grid.north, dy},
               {"south", map.south, grid.south, dy},
               {"east", map.east, grid.east, dx},
               {"west", map.west, grid.west, dx}};
  for (const auto& e : edges) {
    if (std::fabs(e.at - e.expected) <= map_edge_tolerance * e.cell) continue;
    return format_text("its %s edge is %.10g, the mask's %.10g (%.2f cells off)", e.edge, e.at, e.expected,
                       std::fabs(e.at - e.expected) / e.cell);
  }
  return "";
}

map_value_reader::map_value_reader(std::FILE* file) : file_(file) {
  if (file_ != nullptr) start_ = std::ftell(file_);
}

map_value_reader::~map_value_reader() { finish(); }

void map_value_reader::finish() {
  if (finished_) return;
  finished_ = true;
  if (file_ != nullptr && start_ >= 0) std::fseek(file_, start_ + static_cast<long>(base_ + pos_), SEEK_SET);
}

// Keeps the characters not yet handed out (moved to the front) and reads
// more after them; false when the file has no more.
bool map_value_reader::refill() {
  if (file_ == nullptr || at_end_) return false;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    base_ += pos_;
    end_ -= pos_;
    pos_ = 0;
  }
  if (buffer_.size() < map_block_size)
    buffer_.resize(map_block_size);
  else if (end_ == buffer_.size())
    buffer_.resize(2 * buffer_.size());  // a line longer than the buffer
  const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  end_ += got;
  return true;
}

int map_value_reader::whole_number(int& value, std::string_view& token) {
  value = 0;
  token = {};
  for (;;) {
    while (pos_ < end_ && is_whole_separator(buffer_[pos_])) ++pos_;
    if (pos_ < end_) break;
    if (!refill()) return map_number_end;
  }
  std::size_t length = 0;
  for (;;) {
    while (pos_ + length < end_ && !is_whole_separator(buffer_[pos_ + length])) ++length;
    if (pos_ + length < end_ || !refill()) break;
  }
  token = std::string_view(buffer_.data() + pos_, length);
  pos_ += length;
  return whole_int(token, value) ? map_number_ok : map_number_bad;
}

bool map_value_reader::line(std::string_view& text) {
  text = {};
  if (pos_ >= end_ && !refill()) return false;
  std::size_t scanned = 0;  // characters after pos_ without a line feed
  std::size_t length = 0;
  bool ended = false;
  for (;;) {
    const char* from = buffer_.data() + pos_;
    const void* feed = std::memchr(from + scanned, '\n', end_ - pos_ - scanned);
    if (feed != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(feed) - from);
      ended = true;
      break;
    }
    scanned = end_ - pos_;
    if (!refill()) {
      length = scanned;
      break;
    }
  }
  text = std::string_view(buffer_.data() + pos_, length);
  pos_ += length + (ended ? 1 : 0);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return true;
}

const char* map_size_message(int rows, int cols, int expected_rows, int expected_cols) {
  if (rows == expected_rows && cols == expected_cols) return "";
  if (rows == expected_rows) return "Incorrect number of columns in map: %s\n";
  if (cols == expected_cols) return "Incorrect number of rows in map: %s\n";
  return "Incorrect number of rows and columns in map: %s\n";
}

void read_grid_map(file_object& f, const std::string& name, int kind, double& north, double& south,
                   double& east, double& west, int& rows, int& cols, std::span<int> mask,
                   std::span<double> real_target, std::span<double> second_target,
                   std::span<int> index_target, int expected_rows, int expected_cols, int quiet) {
  // Header: values that cannot be read leave their destination unchanged,
  // and the map is refused.
  if (!read_map_header(f, name, north, south, east, west, rows, cols)) return;

  const bool reads_cells = kind >= grid_map_real && kind <= grid_map_index;
  // A map larger than the model grid would store values outside the mask
  // and the targets: refused before any value is read.
  if (reads_cells && (rows > expected_rows || cols > expected_cols)) {
    raise_own_message(format_text(map_size_message(rows, cols, expected_rows, expected_cols), name.c_str()));
    return;
  }
  if (reads_cells && (expected_rows < 0 || expected_cols < 0 ||
                      mask.size() < mask_elements(expected_rows, expected_cols))) {
    raise_own_message(
        format_text("Error: the watershed mask does not cover the model grid for map: %s\n", name.c_str()));
    return;
  }

  bool any_nonzero = false;
  int zero_cells = 0;
  // Stores value v at element k of target; false (after the message) when
  // the target is too small.
  auto target_full = [&name]() {
    raise_own_message(format_text("Error: map %s has more active cells than its target array holds\n", name.c_str()));
  };

  const long long promised = rows > 0 && cols > 0 ? static_cast<long long>(rows) * cols : 0;
  if (kind == grid_map_real || kind == grid_map_real_second) {
    std::span<double> target = kind == grid_map_real ? real_target : second_target;
    std::size_t k = 0;
    // The values come token by token whatever the line breaks (a row
    // wrapped over several lines, one value a line, blank lines), each line
    // with its replacement pairs substituted. They are taken a batch at a
    // time: the lines read in order, the values converted on several
    // threads, then stored in cell order, so that messages and stored
    // values are those of a reading value by value.
    map_value_reader values(f.file);
    std::string batch_text, line_text;
    std::vector<std::size_t> starts, lengths;
    std::vector<double> converted;
    std::vector<unsigned char> is_number;
    long long taken = 0;  // values of the map read so far
    long long extra = 0;  // values beyond the promised ones
    bool ended = false;
    while (taken < promised && !ended) {
      batch_text.clear();
      starts.clear();
      lengths.clear();
      while (starts.size() < real_batch_values && taken + static_cast<long long>(starts.size()) < promised) {
        std::string_view text;
        if (!values.line(text)) {
          ended = true;
          break;
        }
        line_text.assign(text);
        filter_input_line(line_text);
        const std::size_t from = batch_text.size();
        batch_text += line_text;
        batch_text.push_back('\n');
        cut_real_tokens(batch_text, from, starts, lengths);
      }
      const auto held = static_cast<long long>(starts.size());
      const long long used = std::min(held, promised - taken);
      extra += held - used;
      converted.assign(static_cast<std::size_t>(used), 0.0);
      is_number.assign(static_cast<std::size_t>(used), 0);
#pragma omp parallel for schedule(static) num_threads(loop_threads(used))
      for (long long i = 0; i < used; ++i) {
        const auto at = static_cast<std::size_t>(i);
        is_number[at] = real_map_value(std::string_view(batch_text).substr(starts[at], lengths[at]), converted[at])
                            ? 1
                            : 0;
      }
      for (long long i = 0; i < used; ++i, ++taken) {
        const auto at = static_cast<std::size_t>(i);
        const int r = static_cast<int>(taken / cols) + 1;
        const int c = static_cast<int>(taken % cols) + 1;
        const bool active = mask[mask_index(r, c, expected_cols)] != 0;
        // A cell outside the watershed stores nothing: a no-data mark there
        // ("*", "nodata") reads as 0. Inside, every cell needs a number, and
        // any other word is refused wherever it stands (a stray word at the
        // end of a map that misses a value would shift every value).
        if (!is_number[at]) {
          if (active || !is_no_data_mark(std::string_view(batch_text).substr(starts[at], lengths[at]))) {
            raise_own_message(format_text("Error: \"%s\" in row %d, column %d of map %s is not a number%s\n",
                                          batch_text.substr(starts[at], lengths[at]).c_str(), r, c, name.c_str(),
                                          active ? ""
                                                 : " (a cell outside the watershed gives a number or a no-data "
                                                   "mark: *, nodata, no_data, null or nan)"));
            return;
          }
          any_nonzero = true;
          continue;
        }
        const double v = converted[at];
        if (v != 0.0) any_nonzero = true;
        if (active) {
          ++k;
          if (!target.empty()) {
            if (k >= target.size()) {
              target_full();
              return;
            }
            target[k] = v;
          }
          if (v == 0.0) ++zero_cells;
        }
      }
    }
    if (taken < promised) {
      short_map(name, taken, promised, rows, cols);
      return;
    }
    // Values after the last cell: the map is not what its header says.
    for (std::string_view text; values.line(text);) {
      line_text.assign(text);
      filter_input_line(line_text);
      starts.clear();
      lengths.clear();
      cut_real_tokens(line_text, 0, starts, lengths);
      extra += static_cast<long long>(starts.size());
    }
    if (extra > 0) {
      long_map(name, promised + extra, promised, rows, cols);
      return;
    }
  } else if (kind == grid_map_mask || kind == grid_map_index) {
    std::vector<int> counts;
    if (kind == grid_map_index) counts.assign(static_cast<std::size_t>(max_map_category) + 1, 0);
    std::size_t k = 0;
    map_value_reader values(f.file);
    std::string_view token;
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= cols; ++c) {
        int v = 0;
        const int got = values.whole_number(v, token);
        if (got == map_number_end) {
          short_map(name, static_cast<long long>(r - 1) * cols + (c - 1), promised, rows, cols);
          return;
        }
        if (got == map_number_bad) {
          raise_own_message(format_text("Error: \"%s\" in row %d, column %d of map %s is not a whole number\n",
                                        std::string(token).c_str(), r, c, name.c_str()));
          return;
        }
        if (v != 0) any_nonzero = true;
        const std::size_t at = mask_index(r, c, expected_cols);
        if (kind == grid_map_mask) {
          mask[at] = v;
        } else if (mask[at] != 0) {
          ++k;
          if (!index_target.empty()) {
            if (k >= index_target.size()) {
              target_full();
              return;
            }
            index_target[k] = v;
          }
          // Ids outside the category table are stored but not counted.
          if (v >= 1 && v <= max_map_category) ++counts[static_cast<std::size_t>(v)];
        }
      }
    }
    // Values after the last cell: the map is not what its header says.
    long long extra = 0;
    for (;;) {
      int v = 0;
      if (values.whole_number(v, token) == map_number_end) break;
      ++extra;
    }
    if (extra > 0) {
      long_map(name, promised + extra, promised, rows, cols);
      return;
    }
    if (kind == grid_map_index && quiet != 1) {
      for (int id = 1; id <= max_map_category; ++id) {
        if (counts[static_cast<std::size_t>(id)] > 0) {
          say(format_text("In map %s category %d has %d values\n", name.c_str(), id,
                          counts[static_cast<std::size_t>(id)]));
        }
      }
    }
  }

  const char* size_message = map_size_message(rows, cols, expected_rows, expected_cols);
  if (size_message[0] != '\0') {
    raise_own_message(format_text(size_message, name.c_str()));
    return;
  }
  if (!any_nonzero) say(format_text("Warning: Map contains only zero values. Map: %s\n", name.c_str()));
  if ((kind == grid_map_real || kind == grid_map_real_second) && quiet != 1 && zero_cells > 0) {
    say(format_text("Warning: Map contains %d cells with zero values. Map: %s\n", zero_cells, name.c_str()));
  }
}
