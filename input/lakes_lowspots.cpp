#include "input/lakes_lowspots.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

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

// The header rule of both card files: the first word of the first line must
// be the keyword or a leading part of it; an empty first line passes.
bool header_matches(file_object& f, const std::string& keyword) {
  std::string line;
  if (read_input_line(line, f) == 0) return true;
  const std::string word = cut_first_word(line);
  return word.size() <= keyword.size() && keyword.compare(0, word.size(), word) == 0;
}

}  // namespace

int is_lake_card(std::string& line) { return cut_first_word(line) == "lake" ? 0 : 1; }

int is_spot_card(std::string& line) { return cut_first_word(line) == "spot" ? 0 : 1; }

bool read_lake_file(file_object& f, int kind, int expected, std::vector<lake_record>& lakes) {
  const bool overland = (kind == 1);
  const std::string which = overland ? "overland" : "channel";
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
  std::string line;
  while (read_input_line(line, f) != 0) {
    if (is_lake_card(line) != 0) continue;
    int number = 0;
    double elevation = 0.0;
    double volume = 0.0;
    next_int(line, number);
    next_double(line, elevation);
    next_double(line, volume);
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
  // The SPOT cards, each with its card word cut.
  std::vector<std::string> cards;
  std::string line;
  while (read_input_line(line, f) != 0) {
    if (is_spot_card(line) == 0) cards.push_back(line);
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
    next_int(card, spot.row);
    next_int(card, spot.col);
    next_int(card, spot.direction);
    next_double(card, spot.width_fraction);
    next_double(card, spot.elevation);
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

  const bool read = read_lake_file(m.lake_data_file, 1, largest, m.oland_lakes);
  file_close(m.lake_data_file);
  if (!read) return;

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
}
