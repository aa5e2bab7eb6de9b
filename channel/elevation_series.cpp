// Elevation-series file reader and lookups.
#include "channel/elevation_series.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "channel/network_file_checks.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "core/time_series.h"

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool blank_line(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// What the block reader met.
enum block_result { block_read, no_block, bad_block };

// The open series file and the number of the line last read, for the
// messages.
struct series_lines {
  file_object& f;
  int line = 0;
  bool next(std::string& text) {
    if (!read_input_line(text, f)) return false;
    ++line;
    return true;
  }
  // "Error: " and the file as the card names it, with the line when given.
  std::string error(bool at_line = true) const {
    return at_line
               ? format_text("Error: elevation series file %s (card ELEV_SERIES_FILE), line %d: ", f.name.c_str(), line)
               : format_text("Error: elevation series file %s (card ELEV_SERIES_FILE): ", f.name.c_str());
  }
};

// A refused block, its message printed: code 4000.
block_result refused(const std::string& message) {
  std::fputs(message.c_str(), stdout);
  raise_4000();
  return bad_block;
}

// Reads the pairs of the block after its name line up to "END_ES".
block_result read_pairs(series_lines& in, const std::string& name, std::vector<double>& levels,
                        std::vector<double>& values) {
  std::string line;
  while (in.next(line)) {
    if (starts_with(line, "END_ES")) return block_read;
    if (starts_with(line, "WADRO_ES")) break;  // the next block began first
    const int number = static_cast<int>(levels.size()) + 1;
    if (blank_line(line))
      return refused(in.error() + format_text("line %d of elevation series [%s] is blank: every line before END_ES "
                                              "must hold a level and a value\n",
                                              number, name.c_str()));
    std::size_t pos = 0;
    double level = 0.0;
    double value = 0.0;
    if (!scan_series_number(line, pos, level) || !scan_series_number(line, pos, value))
      return refused(in.error() + format_text("line %d of elevation series [%s] is not \"level value\": \"%s\"\n",
                                              number, name.c_str(), shown_token(line).c_str()));
    if (std::string extra; number_after_values(std::string_view(line).substr(pos), extra))
      return refused(in.error() + format_text("line %d of elevation series [%s] holds the number \"%s\" after its "
                                              "level and value %s\n",
                                              number, name.c_str(), shown_token(extra).c_str(),
                                              decimal_comma_hint().c_str()));
    levels.push_back(level);
    values.push_back(value);
  }
  return refused(in.error(false) + format_text("elevation series [%s] ends without its END_ES line\n", name.c_str()));
}

// A lookup needs ascending levels: a level that does not rise refuses the
// series.
block_result check_levels(const series_lines& in, const std::string& name, const std::vector<double>& levels) {
  for (std::size_t i = 1; i < levels.size(); ++i) {
    if (!(levels[i] > levels[i - 1]))
      return refused(in.error(false) +
                     format_text("the levels of elevation series [%s] must rise from line to line: level %zu (%g) is "
                                 "not above level %zu (%g)\n",
                                 name.c_str(), i + 1, levels[i], i, levels[i - 1]));
  }
  return block_read;
}

// Reads the next block; a good one joins the list. Lines before its
// "WADRO_ES" line are skipped.
block_result read_block(elevation_series_store& store, series_lines& in) {
  std::string line;
  bool found = false;
  while (!found && in.next(line)) found = starts_with(line, "WADRO_ES");
  if (!found) return no_block;

  // The name is the first token of the next line (none at the end of the
  // file: the block then ends without END_ES).
  std::string name;
  if (in.next(line)) next_token(line, name);
  trim_quotes(name);

  std::vector<double> levels;
  std::vector<double> values;
  if (read_pairs(in, name, levels, values) != block_read) return bad_block;
  if (check_levels(in, name, levels) != block_read) return bad_block;

  elevation_series* s = new_elevation_series(store);
  s->name = std::move(name);
  s->count = static_cast<int>(levels.size());
  s->levels = std::move(levels);
  s->values = std::move(values);
  return block_read;
}

// Where a level lies in a series: its interval, or why there is none.
struct level_place {
  bool ok = false;        // false: message printed (and code 4000 where due)
  double value = 0.0;     // the value when the level lies at or beyond an end
  bool at_end = false;    // value holds the answer
  std::size_t lower = 0;  // levels[lower] <= level < levels[lower + 1]
};

level_place place_level(double level, const elevation_series* series) {
  level_place p;
  if (series == nullptr) {
    std::printf("Error: attempting to extract a value from an elevation series that does not exist.\n");
    raise_4000();
    return p;
  }
  const std::size_t n = std::min({static_cast<std::size_t>(std::max(series->count, 0)), series->levels.size(),
                                  series->values.size()});
  if (n == 0) {
    std::printf("Error: attempting to extract a value from an elevation series [%s] with no entries.\n",
                series->name.c_str());
    raise_4000();
    return p;
  }
  const std::vector<double>& levels = series->levels;
  p.ok = true;
  p.at_end = true;
  if (n == 1 || level <= levels[0]) {
    p.value = series->values[0];
    return p;
  }
  if (level >= levels[n - 1]) {
    p.value = series->values[n - 1];
    return p;
  }
  p.at_end = false;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (levels[i] <= level && level < levels[i + 1]) {
      p.lower = i;
      return p;
    }
  }
  // Between the end levels some interval always holds the level, ordered or
  // not: only a level that is no number gets here.
  std::printf("Error: something is really messed up with your elevation series [%s].\n", series->name.c_str());
  p.ok = false;
  return p;
}

}  // namespace

elevation_series* new_elevation_series(elevation_series_store& store) { return store.append(); }

int read_elevation_series(elevation_series_store& store, file_object& f) {
  series_lines in{f};
  return read_block(store, in) == block_read ? 1 : 0;
}

void read_elevation_series_file(elevation_series_store& store, const std::string& file_name) {
  const std::string not_a_file = not_a_regular_file(file_name);
  if (!not_a_file.empty()) {
    std::printf("Error: elevation series file %s (card ELEV_SERIES_FILE) is %s, not an elevation series file.\n",
                file_name.c_str(), not_a_file.c_str());
    raise_4000();
    return;
  }
  file_object f;
  if (!file_open(f, file_name, "r")) {
    std::printf("Error: Elevation series file not found [%s]\n", file_name.c_str());
    return;
  }
  series_lines in{f};
  int read = 0;
  block_result r = block_read;
  while ((r = read_block(store, in)) == block_read) ++read;
  if (r == no_block && read == 0) {
    std::printf("Error: elevation series file %s (card ELEV_SERIES_FILE) holds no elevation series: no line begins "
                "with WADRO_ES.\n",
                file_name.c_str());
    raise_4000();
  } else if (r == no_block) {
    std::printf("%d elevation series read from file %s\n", read, file_name.c_str());
  }
  file_close_checked(f);
}

const elevation_series* find_elevation_series(const elevation_series_store& store, const std::string& name) {
  if (name.empty()) return nullptr;
  for (const elevation_series* s = store.head; s != nullptr; s = s->next)
    if (s->name == name) return s;
  for (const elevation_series* s = store.head; s != nullptr; s = s->next)
    if (s->name.compare(0, name.size(), name) == 0) return s;
  return nullptr;
}

double elevation_series_value(double level, const elevation_series* series) {
  const level_place p = place_level(level, series);
  if (!p.ok) return 0.0;
  if (p.at_end) return p.value;
  const std::vector<double>& x = series->levels;
  const std::vector<double>& y = series->values;
  const std::size_t i = p.lower;
  const double f = (level - x[i]) / (x[i + 1] - x[i]);
  return (1.0 - f) * y[i] + f * y[i + 1];
}

double elevation_series_step(double level, const elevation_series* series) {
  const level_place p = place_level(level, series);
  if (!p.ok) return 0.0;
  if (p.at_end) return p.value;
  return series->values[p.lower];
}
