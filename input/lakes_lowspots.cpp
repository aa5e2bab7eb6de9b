#include "input/lakes_lowspots.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <type_traits>

#include "core/errors.h"
#include "core/input_counts.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/watershed_mask.h"

namespace {

void to_stderr(const std::string& text) { std::fputs(text.c_str(), stderr); }

void fail(const std::string& text) {
  to_stderr(text);
  raise_4000();
}


// Cuts the first word (separated by blanks, tabs or commas) from line and
// returns it lower-cased.
std::string cut_first_word(std::string& line) {
  std::string word;
  next_token(line, word);
  return lower_case(word);
}

// Where a card of a lake or low-spot file was read, for a message:
// "overland lake file lakes.dat (card OVERLAND_LAKE_FILE), line 3: ".
std::string card_line_place(const std::string& what, const std::string& path, const char* card, int line) {
  return format_text("%s %s (card %s), line %d: ", what.c_str(), path.c_str(), card, line);
}

// Reads the next value of a card into value; false after the message and
// code 4000 when it is missing (unless optional, when value is 0) or is not
// a finite number of its kind (the token is printed as read).
template <class T>
bool card_value(std::string& line, T& value, const std::string& place, const std::string& field, bool optional = false) {
  std::string token;
  number_read got;
  if constexpr (std::is_same_v<T, int>) got = next_whole_int(line, value, &token);
  else got = next_finite_double(line, value, &token);
  if (got == number_read::number || (got == number_read::none && optional)) return true;
  if (got == number_read::none) {
    fail("Error: " + place + "the card does not give " + field + ".\n");
  } else {
    fail("Error: " + place + field + " is \"" + token + "\", not " +
         (std::is_same_v<T, int> ? "a whole number" : "a number") + ".\n");
  }
  return false;
}

// What is left of a card after its values holds no number (a decimal comma,
// "26,5", makes two of one); words and notes are allowed. False after the
// message naming the line and the token.
bool no_number_left(const std::string& line, const std::string& place) {
  std::string token;
  if (!number_after_values(line, token)) return true;
  fail("Error: " + place + "the card holds the number \"" + token + "\" after the values it takes " +
       decimal_comma_hint() + ".\n");
  return false;
}

// The header rule of both card files: the first word of the first line must
// be the keyword or a leading part of it; an empty first line passes.
bool header_matches(file_object& f, const std::string& keyword) {
  std::string line;
  if (read_input_line(line, f) == 0) return true;
  const std::string word = cut_first_word(line);
  return word.size() <= keyword.size() && keyword.compare(0, word.size(), word) == 0;
}

}  // namespace

bool ground_range(const model& m, double& lowest, double& highest) {
  bool any = false;
  for (int c = 1; c <= m.num_cells && static_cast<std::size_t>(c) < m.elev.size(); ++c) {
    const double e = m.elev[static_cast<std::size_t>(c)];
    if (!any || e < lowest) lowest = e;
    if (!any || e > highest) highest = e;
    any = true;
  }
  return any;
}

int is_lake_card(std::string& line) { return cut_first_word(line) == "lake" ? 0 : 1; }

int is_spot_card(std::string& line) { return cut_first_word(line) == "spot" ? 0 : 1; }

bool read_lake_file(file_object& f, int kind, int expected, std::vector<lake_record>& lakes,
                    const std::string& path) {
  const bool overland = (kind == 1);
  const std::string which = overland ? "overland" : "channel";
  const std::string what = which + " lake file";
  const std::string named = path.empty() ? f.name : path;
  const char* card = overland ? "OVERLAND_LAKE_FILE" : "LAKE";
  if (!header_matches(f, overland ? "wadro_overland_lake_file" : "wadro_channel_lake_file")) {
    fail(std::string("The overland lake input data file doesn't start with\n") +
         (overland ? " WADRO_OVERLAND_LAKE_FILE card.\n" : " WADRO_CHANNEL_LAKE_FILE card.\n") +
         "The file format is invalid.  Program terminated.\n");
    return false;
  }
  if (expected < 0) expected = 0;
  if (static_cast<int>(lakes.size()) < expected + 1) lakes.resize(static_cast<std::size_t>(expected) + 1);
  std::vector<char> seen(static_cast<std::size_t>(expected) + 1, 0);
  int cards = 0;
  int line_number = 1;  // the header line was read
  std::string line;
  while (read_input_line(line, f) != 0) {
    ++line_number;
    if (is_lake_card(line) != 0) continue;
    int number = 0;
    double elevation = 0.0;
    double volume = 0.0;
    // The volume is recomputed from the grid: it may be left out.
    const std::string place = card_line_place(what, named, card, line_number);
    // The volume may be left out, so "LAKE 1 11,9" (a decimal comma) would
    // read as the elevation 11 and the volume 9: a word of two whole
    // numbers joined by a comma is taken for what it is.
    if (std::string joined; decimal_comma_word(line, joined)) {
      fail("Error: " + place + "the card holds \"" + joined + "\" " + decimal_comma_hint() +
           "; separate two values by a blank.\n");
      return false;
    }
    if (!card_value(line, number, place, "the lake number")) return false;
    const std::string of_lake = format_text(" of lake %d", number);
    if (!card_value(line, elevation, place, "the water-surface elevation" + of_lake) ||
        !card_value(line, volume, place, "the volume" + of_lake, true) || !no_number_left(line, place))
      return false;
    if (number < 1 || number > expected) {
      fail(format_text("LAKE card with lake number %d in the %s lake input data file:\n", number, which.c_str()) +
           format_text("the lake numbers must lie between 1 and %d.\n", expected) + "Program terminated.\n");
      return false;
    }
    if (seen[static_cast<std::size_t>(number)] != 0) {
      fail(format_text("Lake %d has more than one LAKE card in the %s lake input data file.\n", number,
                       which.c_str()) +
           "Program terminated.\n");
      return false;
    }
    seen[static_cast<std::size_t>(number)] = 1;
    ++cards;
    lake_record& lake = lakes[static_cast<std::size_t>(number)];
    lake.wse = elevation;
    lake.level = elevation;
    lake.volume = volume;
    std::fputs(format_text("%d   Elev: %.2lf   Volume: %.2lf\n", cards, elevation, volume).c_str(), stdout);
  }
  if (cards == 0) {
    fail("Premature end-of-file in the " + which + " lake input data file.\n" +
         "No LAKE cards encountered before end of file.\n" + "Program terminated.\n");
    return false;
  }
  if (cards != expected) {
    fail("Incorrect number of LAKE cards in the " + which + " lake input data file.\n" +
         format_text("Expected %d LAKE cards, read %d\n", expected, cards) + "Program terminated.\n");
    return false;
  }
  return true;
}

bool read_lowspot_file(file_object& f, const std::string& path, int rows, int cols, int& count,
                       std::vector<lowspot_record>& lowspots) {
  count = 0;
  if (!header_matches(f, "lowspot")) {
    fail(format_text("The lowspot input file: %s does not start with the LOWSPOT card.\n", path.c_str()) +
         "The file format is invalid.  Program terminated.\n");
    return false;
  }
  // The SPOT cards, each with its card word cut, and their line numbers.
  std::vector<std::string> cards;
  std::vector<int> card_lines;
  std::string line;
  int line_number = 1;  // the header line was read
  while (read_input_line(line, f) != 0) {
    ++line_number;
    if (is_spot_card(line) != 0) continue;
    cards.push_back(line);
    card_lines.push_back(line_number);
  }
  const int spots = static_cast<int>(cards.size());
  if (spots < 1) {
    fail(std::string("Premature end-of-file in the lowspot input file.\n") +
         "No SPOT cards encountered before end of file.\n" + "Program terminated.\n");
    return false;
  }
  std::vector<lowspot_record> records;
  if (!guarded_allocation("lowspots", [&] { records.assign(static_cast<std::size_t>(spots) + 1, lowspot_record{}); }))
    return false;
  for (int n = 1; n <= spots; ++n) {
    std::string& card = cards[static_cast<std::size_t>(n - 1)];
    lowspot_record& spot = records[static_cast<std::size_t>(n)];
    const std::string place =
        card_line_place("low-spot file", path, "LOWSPOT_FILE", card_lines[static_cast<std::size_t>(n - 1)]);
    const std::string of_spot = format_text(" of low spot %d", n);
    if (!card_value(card, spot.row, place, "the row" + of_spot) ||
        !card_value(card, spot.col, place, "the column" + of_spot) ||
        !card_value(card, spot.direction, place, "the direction" + of_spot) ||
        !card_value(card, spot.width_fraction, place, "the width fraction" + of_spot) ||
        !card_value(card, spot.elevation, place, "the crest elevation" + of_spot) || !no_number_left(card, place))
      return false;
    if (spot.row < 1 || spot.row > rows || spot.col < 1 || spot.col > cols) {
      fail(format_text("SPOT card %d of the lowspot input file %s names row %d, column %d,\n", n, path.c_str(),
                       spot.row, spot.col) +
           format_text("outside the grid of %d rows and %d columns.  Program terminated.\n", rows, cols));
      return false;
    }
  }
  lowspots = std::move(records);
  count = spots;
  return true;
}

void read_overland_lakes(model& m) {
  if (m.overland_lake_map_on != 1) return;
  announce(m, quiet_rule::reader, format_text("reading overland lake map from file: %s\n", m.overland_lake_map.c_str()));
  m.map_kind = 4;
  read_index_cell_map(m, m.lake_map_file, m.overland_lake_map, m.oland_lake_mask);
  if (global_error.fatal) return;

  int largest = 0;
  for (int c = 1; c <= m.num_cells; ++c) {
    const int e = m.oland_lake_mask[static_cast<std::size_t>(c)];
    if (e < 0) {
      fail(format_text("The overland lake map %s gives lake number %d to grid cell %d.\n", m.overland_lake_map.c_str(),
                       e, c) +
           "Lake numbers may not be negative.  Program terminated.\n");
      return;
    }
    m.oland_lake_new[static_cast<std::size_t>(c)] = e;
    largest = std::max(largest, e);
  }
  // Every lake up to the largest number needs its LAKE card ("lake 1" and a
  // line end at least): a number the lake file cannot hold is refused before
  // the lake table is made.
  if (!input_count_fits(m.lake_data_file.file, m.lake_data_file.name, largest,
                        "lakes (the largest lake number of " + m.overland_lake_map + ")", 7))
    return;
  m.num_oland_lakes = largest;
  if (!guarded_allocation("oland_lakes",
                          [&] { m.oland_lakes.assign(static_cast<std::size_t>(largest) + 1, lake_record{}); }))
    return;
  m.oland_lakes_read = 1;

  const bool read = read_lake_file(m.lake_data_file, 1, largest, m.oland_lakes, m.overland_lake_file);
  file_close(m.lake_data_file);
  if (!read) return;

  // A surface far above every cell would hold a lake the grid has no room
  // for (and volumes without bound).
  double lowest = 0.0;
  double highest = 0.0;
  if (ground_range(m, lowest, highest)) {
    for (int e = 1; e <= largest; ++e) {
      const double wse = m.oland_lakes[static_cast<std::size_t>(e)].wse;
      if (wse <= highest + ground_elevation_margin) continue;
      fail(format_text("Error: overland lake file %s (card OVERLAND_LAKE_FILE): the water-surface elevation of lake "
                       "%d, %g m, lies more than %g m above the highest ground of the grid (%g m).\n",
                       m.overland_lake_file.c_str(), e, wse, ground_elevation_margin, highest));
      return;
    }
  }

  // The volumes of the LAKE cards are replaced by those of the grid.
  for (lake_record& lake : m.oland_lakes) {
    lake.cell_count = 0;
    lake.volume = 0.0;
  }
  const double cell_area = m.grid_size * m.grid_size;
  for (int c = 1; c <= m.num_cells; ++c) {
    const int e = m.oland_lake_mask[static_cast<std::size_t>(c)];
    if (e <= 0) continue;
    lake_record& lake = m.oland_lakes[static_cast<std::size_t>(e)];
    lake.cell_count += 1;
    const double elevation = m.elev[static_cast<std::size_t>(c)];
    if (elevation > lake.wse) {
      raise_own_message(
          format_text("There is a lake cell in lake %d that is above the initial lake water surface\n", e) +
          format_text("elevation in that lake, which is specified as %f.  This situation is not\n", lake.wse) +
          "physically realistic.  Check your lake map.  Program terminated.\n");
      return;
    }
    lake.volume += (lake.wse - elevation) * cell_area;
  }
  for (lake_record& lake : m.oland_lakes) lake.floor_volume = lake.volume;
}
