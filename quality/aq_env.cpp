#include "quality/aq_env.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "input/mapping_table.h"
#include "input/watershed_mask.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

const char* const aq_env_header = "AQUATIC_ENV_NSM10";

// Where the values of each of an id's ten value lines go: the line holds
// `count` values, stored from slot `first` every `stride` slots. Lines 1 to 8
// come in pairs whose values interleave; lines 9 and 10 fill consecutive
// slots.
struct value_line_layout {
  int count;
  int first;
  int stride;
};
constexpr value_line_layout value_lines[] = {
    {7, 0, 2},  {7, 1, 2},  {4, 14, 2}, {4, 15, 2}, {4, 22, 2},
    {4, 23, 2}, {7, 30, 2}, {7, 31, 2}, {4, 44, 1}, {4, 48, 1},
};

// The aquatic environment file read line by line with its line numbers.
struct aq_env_lines {
  file_object f;
  std::string path;
  int number = 0;  // number of the line last read

  bool next(std::string& line) {
    if (read_input_line(line, f) == 0) return false;
    ++number;
    return true;
  }
  void rewind() {
    rewind_input(f);
    number = 0;
  }
};

bool starts_with(const std::string& line, const char* word) { return line.rfind(word, 0) == 0; }

// The second token of a keyword line (double quotes may group it).
std::string second_token(std::string line) {
  std::string token;
  next_token(line, token);
  next_token(line, token);
  return token;
}

bool blank_line(const std::string& line) {
  std::string copy = line;
  std::string token;
  return next_token(copy, token) == 0;
}

// OV_MAP and ST_MAP from the top of the file; the scan ends after the second
// map line, whichever lines they are.
void read_map_names(aq_env_lines& in, aq_env_record& env) {
  in.rewind();
  std::string line;
  int seen = 0;
  while (seen < 2 && in.next(line)) {
    if (starts_with(line, "OV_MAP")) {
      env.ov_map = second_token(line);
      ++seen;
    } else if (starts_with(line, "ST_MAP")) {
      env.st_map = second_token(line);
      ++seen;
    }
  }
}

// The first NUM_IDS line: the number of ids, from 1 to the largest id a
// table may hold. False after the error.
bool read_num_ids(aq_env_lines& in, aq_env_record& env) {
  in.rewind();
  std::string line;
  while (in.next(line)) {
    if (!starts_with(line, "NUM_IDS")) continue;
    const std::string token = second_token(line);
    int n = 0;
    if (!whole_token_int(token, n) || n < 1 || n > max_table_id) {
      raise_own_message(format_text("Error: line %d of the aquatic environment file %s gives NUM_IDS \"%s\"; the "
                                    "number of ids must be a whole number from 1 to %d.\n",
                                    in.number, in.path.c_str(), token.c_str(), max_table_id));
      return false;
    }
    env.num_ids = n;
    return true;
  }
  raise_own_message(format_text("Error: the aquatic environment file %s has no NUM_IDS line in its %d lines.\n",
                                in.path.c_str(), in.number));
  return false;
}

// The ten value lines of one id, the first already in `line`. False after
// the error.
bool read_id_values(aq_env_lines& in, std::string line, int id, aq_env_params& values) {
  aq_env_params read{};
  for (int k = 0; k < 10; ++k) {
    const value_line_layout& layout = value_lines[k];
    if (k > 0 && !in.next(line)) {
      raise_own_message(format_text("Error: the aquatic environment file %s ends after line %d, in the values of id "
                                    "%d; value line %d of 10 is missing.\n",
                                    in.path.c_str(), in.number, id, k + 1));
      return false;
    }
    std::string token;
    for (int j = 0; j < layout.count; ++j) {
      double v = 0.0;
      if (next_token(line, token) == 0 || !whole_token_double(token, v)) {
        raise_own_message(format_text("Error: line %d of the aquatic environment file %s, value line %d of id %d, "
                                      "needs %d values; value %d is %s.\n",
                                      in.number, in.path.c_str(), k + 1, id, layout.count, j + 1,
                                      token.empty() ? "missing" : ("\"" + token + "\", not a number").c_str()));
        return false;
      }
      read[static_cast<std::size_t>(layout.first + j * layout.stride)] = v;
    }
    // Words after the values are a comment; a number there is one value
    // too many (a decimal comma, "0,30", makes two of one).
    if (number_after_values(line, token)) {
      raise_own_message(format_text("Error: line %d of the aquatic environment file %s, value line %d of id %d, "
                                    "holds the number \"%s\" after its %d values %s.\n",
                                    in.number, in.path.c_str(), k + 1, id, token.c_str(), layout.count,
                                    decimal_comma_hint().c_str()));
      return false;
    }
  }
  values = read;
  return true;
}

// The id blocks after the heading line that follows NUM_IDS. A later block
// of an id replaces the earlier one, and an id without a block keeps the
// record it was given (as with DEFAULT); both are warned about. False after
// the error.
bool read_id_blocks(aq_env_lines& in, aq_env_record& env) {
  std::string line;
  // Line of the latest block of each id (0: none yet).
  std::vector<int> block_line(static_cast<std::size_t>(env.num_ids) + 1, 0);
  auto warn_missing_ids = [&]() {
    int missing = 0;
    int first_missing = 0;
    for (int id = 1; id <= env.num_ids; ++id) {
      if (block_line[static_cast<std::size_t>(id)] != 0) continue;
      if (missing++ == 0) first_missing = id;
    }
    if (missing == 0) return;
    const std::string which = missing == 1 ? format_text("the id %d", first_missing)
                                           : format_text("%d of its ids, the first the id %d", missing, first_missing);
    print_console(format_text("Warning: the aquatic environment file %s (card AQ_ENV) gives NUM_IDS %d, but no block "
                              "for %s; such an id keeps the default parameters, as with DEFAULT.\n",
                              in.path.c_str(), env.num_ids, which.c_str()));
  };
  if (!in.next(line)) {  // the heading line
    warn_missing_ids();
    return true;
  }
  {
    // A heading line that is an id means the heading was left out.
    std::string rest = line, token;
    int id = 0;
    if (next_token(rest, token) != 0 && whole_token_int(token, id) && rest.find_first_not_of(" \t,") == std::string::npos) {
      raise_own_message(format_text("Error: line %d of the aquatic environment file %s (card AQ_ENV) is the id %d, "
                                    "where the heading line after NUM_IDS belongs.\n",
                                    in.number, in.path.c_str(), id));
      return false;
    }
  }
  while (in.next(line)) {
    if (blank_line(line)) continue;
    std::string rest = line;
    std::string token;
    next_token(rest, token);
    int id = 0;
    if (!whole_token_int(token, id)) {
      print_console(format_text("Error: line %d of the aquatic environment file %s begins with \"%s\" where an id "
                                "belongs.\n",
                                in.number, in.path.c_str(), token.c_str()));
      id = 0;
    }
    if (id < 1 || id > env.num_ids) {
      raise_input_error(78, "", in.path, id, env.num_ids);
      return false;
    }
    int& latest = block_line[static_cast<std::size_t>(id)];
    if (latest != 0)
      print_console(format_text("Warning: line %d of the aquatic environment file %s (card AQ_ENV) begins another "
                                "block for the id %d (the one before begins on line %d); the later values replace "
                                "the earlier ones (DEFAULT keeps them).\n",
                                in.number, in.path.c_str(), id, latest));
    latest = in.number;
    if (!in.next(line)) {
      raise_own_message(format_text("Error: the aquatic environment file %s ends after the id %d on line %d; "
                                    "DEFAULT or ten value lines must follow it.\n",
                                    in.path.c_str(), id, in.number));
      return false;
    }
    if (starts_with(line, "DEFAULT")) continue;
    if (!read_id_values(in, line, id, env.ids[static_cast<std::size_t>(id)])) return false;
  }
  warn_missing_ids();
  return true;
}

// The overland index map: the environment id of each active cell, each one
// an id of the file. False after the error.
bool read_overland_ids(aq_env_record& env, model& m) {
  env.cell_count = m.num_cells;
  if (!guarded_allocation("aq_env cell ids",
                          [&] { env.cell_ids.assign(static_cast<std::size_t>(m.num_cells) + 1, 0); }))
    return false;
  file_object map;
  if (env.ov_map.empty() || !file_open(map, env.ov_map, "r")) {
    raise_input_error(81, "", env.ov_map);
    return false;
  }
  read_index_cell_map(m, map, env.ov_map, env.cell_ids);
  if (global_error.fatal) return false;
  for (int c = 1; c <= m.num_cells; ++c) {
    const int id = env.cell_ids[static_cast<std::size_t>(c)];
    if (id < 1 || id > env.num_ids) {
      raise_own_message(format_text("Error: cell %d of the overland aquatic environment map %s has id %d; the "
                                    "aquatic environment file %s gives ids 1 to %d.\n",
                                    c, env.ov_map.c_str(), id, env.file.c_str(), env.num_ids));
      return false;
    }
  }
  return true;
}

}  // namespace

void read_aquatic_env_file(aq_env_record& env, model& m) {
  env.ov_map.clear();
  env.st_map.clear();
  env.num_ids = 0;
  env.ids.clear();
  env.cell_count = 0;
  env.cell_ids.clear();

  if (env.file.empty()) {
    raise_own_message("Error: the project gives NUTRIENTS but no AQ_ENV card; the nutrient sub-model needs its "
                      "aquatic environment file.\n");
    return;
  }
  write_console(m, quiet_rule::reader, format_text("Reading the aquatic environment file %s.\n", env.file.c_str()));
  aq_env_lines in;
  in.path = env.file;
  if (!file_open(in.f, env.file, "r")) {
    raise_input_error(76, "", env.file);
    return;
  }

  std::string line;
  if (!in.next(line) || !starts_with(line, aq_env_header)) {
    raise_input_error(77, aq_env_header, env.file);
    return;
  }

  read_map_names(in, env);
  if (!read_num_ids(in, env)) return;
  if (!guarded_allocation("aq_env ids",
                          [&] { env.ids.assign(static_cast<std::size_t>(env.num_ids) + 1, aq_env_params{}); }))
    return;
  if (!read_id_blocks(in, env)) return;
  file_close(in.f);

  read_overland_ids(env, m);
}
