/*
 * Finds the block of one table kind in the stream mapping-table file, reads its rows and the
 * stream map it names, and writes each column onto the nodes of the channel links. The id is the
 * join: the map gives a link its id, the row with that id gives the values. All input is read and
 * checked before the first target element is written, so a failed read leaves the targets as they
 * were. A separate pass only tests which tables are present and whether their map files open. Both
 * paths use the same block search, which must start at the first line of the file.
 */
#include "input/stream_tables.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/errors.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/mapping_table.h"

namespace {

// A line shorter than count compares unequal, so it gives false without a length test. The
// comparison is case-sensitive, and word must have at least count characters.
bool begins_with(const std::string& line, const char* word, std::size_t count) {
  return line.compare(0, count, word, count) == 0;
}

bool is_roughness_line(const std::string& line) { return begins_with(line, "ROUGHNESS", 9); }

// ROUGHNESS is tested here because the keyword list of stream_table_kind does not hold it.
int block_kind(const std::string& line) {
  return is_roughness_line(line) ? stream_roughness : stream_table_kind(line);
}

// The next white-space separated token of a file, across lines; false at
// the end of the file.
class token_stream {
 public:
  // lines_read is the number of lines the caller has already taken from the file, so that
  // line_number_ matches the file. The line buffer starts empty, and the first call of next
  // therefore reads a new line.
  token_stream(file_object& f, int lines_read) : f_(f), line_number_(lines_read) {}
  bool next(std::string& token) {
    for (;;) {
      // next_token takes the token off the front of line_, so the rest of the line serves the
      // following calls. Blank lines yield no token and are passed over.
      if (next_token(line_, token) != 0) return true;
      if (read_input_line(line_, f_) == 0) return false;
      ++line_number_;
    }
  }
  // After the last value: false, with the token and its line, at a number
  // left in the file; words after the values are a note.
  bool nothing_more(std::string& token, int& line) {
    for (;;) {
      if (number_after_values(line_, token)) {
        line = line_number_;
        return false;
      }
      // A word: a note to the end of its line.
      if (read_input_line(line_, f_) == 0) return true;
      ++line_number_;
    }
  }

 private:
  file_object& f_;
  std::string line_;
  int line_number_ = 0;
};

// A whole token read as an id (a base-10 int) or as a finite real value;
// false for anything else ("1.5x", "0x10", "nan").
bool token_int(const std::string& token, int& value) { return whole_int(token, value); }
bool token_double(const std::string& token, double& value) { return whole_double(token, value); }

// The number of nodes to visit on a link, held to 0 .. max_nodes: with max_nodes 10, a count of 12
// gives 10 and a count of -1 gives 0. The link must be a valid index of nx, which is not tested
// here.
int node_limit(std::span<const int> nx, int link, int max_nodes) {
  const int n = nx[static_cast<std::size_t>(link)];
  if (n < 0) return 0;
  return n > max_nodes ? max_nodes : n;
}

}  // namespace

int stream_table_kind(const std::string& line) {
  struct keyword {
    const char* word;
    std::size_t count;
    int kind;
  };
  // The count may be shorter than the word: DISPERSION is matched on "DISPE" and ST_INDEX_MAP on
  // "ST_INDEX_". No compared prefix begins another, so the order of the entries does not matter.
  static const keyword keywords[] = {
      {"NSM_N", 5, stream_nsm_n},         {"NSM_P", 5, stream_nsm_p},         {"NSM_C", 5, stream_nsm_c},
      {"NSM_OTH", 6, stream_nsm_oth},     {"DISPERSION", 5, stream_dispersion}, {"NUM_IDS", 7, stream_num_ids},
      {"ST_INDEX_MAP", 9, stream_index_map},
  };
  for (const keyword& k : keywords)
    if (begins_with(line, k.word, k.count)) return k.kind;
  return 0;
}

void stream_table_display_name(int kind, std::string& name) { name = stream_table_display_name(kind); }

std::string stream_table_display_name(int kind) {
  switch (kind) {
    case stream_roughness: return "ROUGHNESS (Stream)";
    case stream_nsm_n: return "NSM_N (Stream)";
    case stream_nsm_p: return "NSM_P (Stream)";
    case stream_nsm_c: return "NSM_C (Stream)";
    case stream_nsm_oth: return "NSM_OTH (Stream)";
    case stream_dispersion: return "DISPERSION (Stream)";
    case stream_num_ids: return "NUM_IDS (Stream)";
    case stream_index_map: return "ST_INDEX_MAP (Stream)";
    default: return std::string();
  }
}

// A result of 0 makes read_stream_index_maps report the table as missing, as it does for NUM_IDS
// 0.
int stream_table_columns(int kind) {
  switch (kind) {
    case stream_roughness: return 1;
    case stream_nsm_n: return 4;
    case stream_nsm_p: return 3;
    case stream_nsm_c: return 2;
    case stream_nsm_oth: return 3;
    case stream_dispersion: return 1;
    default: return 0;
  }
}

// The slots do not follow the kind numbers: NSM_OTH (kind 5) has slot 3 and NSM_C (kind 4) has
// slot 4. Index the flags through this function, not with kind - 1.
int stream_table_slot(int kind) {
  switch (kind) {
    case stream_roughness: return 0;
    case stream_nsm_n: return 1;
    case stream_nsm_p: return 2;
    case stream_nsm_oth: return 3;
    case stream_nsm_c: return 4;
    case stream_dispersion: return 5;
    default: return -1;
  }
}

int find_stream_table_block(file_object& f, int kind, std::string& stream_map_file) {
  stream_map_file.clear();
  if (f.file == nullptr) return 0;
  std::string line;
  // The header is expected on the very next line read, so a file that was read before must be
  // rewound first.
  if (read_input_line(line, f) == 0 || !begins_with(line, stream_table_header, 29)) return 0;
  std::vector<index_map_entry> list;  // the last ST_INDEX_MAP line first
  bool more = read_input_line(line, f) != 0;
  // The list ends at the first line that is not an ST_INDEX_MAP line; such lines further down are
  // not collected.
  while (more && !is_roughness_line(line) && stream_table_kind(line) == stream_index_map) {
    std::string rest = line, word;
    index_map_entry entry;
    next_token(rest, word);
    next_token(rest, entry.file_name);
    // The name is what remains of the line after the keyword and the file name, so it may hold
    // several words.
    entry.name = rest;
    list.insert(list.begin(), std::move(entry));
    more = read_input_line(line, f) != 0;
  }
  while (more && block_kind(line) != kind) more = read_input_line(line, f) != 0;
  if (!more) return 0;
  // The first block of the kind decides. When its map name is not in the list the result is 0,
  // even if a later block of the same kind would match.
  const index_map_entry* entry = find_index_map(list, block_map_name(line));
  if (entry == nullptr) return 0;
  stream_map_file = entry->file_name;
  return 1;
}

int read_stream_map(const std::string& name, int link_count, int max_nodes, std::span<const int> nx,
                    block_2d<int>* ids, std::span<double> reals, int value_type) {
  const bool as_reals = value_type == stream_map_reals;
  const auto links = static_cast<std::size_t>(link_count < 0 ? 0 : link_count);
  // Links and nodes count from 1 and element 0 of each is left unused, hence the added 1. With 3
  // links of 10 nodes the real target needs 4 x 11 = 44 elements, the last one written being 3 x
  // 11 + 10 = 43.
  const std::size_t node_dim = static_cast<std::size_t>(max_nodes < 0 ? 0 : max_nodes) + 1;
  // Tested before the file is opened, since the loops below index nx and the targets without a
  // further check.
  const bool too_small = nx.size() < links + 1 ||
                         (as_reals ? reals.size() < (links + 1) * node_dim
                                   : ids == nullptr || ids->rows() < max_nodes || ids->cols() < link_count);
  if (too_small) {
    raise_own_message(format_text("Error: the targets of the stream map %s do not hold %d links of %d nodes.\n",
                                  name.c_str(), link_count, max_nodes));
    return -5;
  }
  file_object f;
  if (!file_open(f, name, "r")) return -1;
  std::string line;
  if (read_input_line(line, f) == 0 || !begins_with(line, "STREAM_MAP", 10)) {
    file_close(f);
    return -2;
  }
  read_input_line(line, f);
  std::string word;
  int count = 0;
  std::string extra;
  // The second line is one word and the count, as in "LINKS 12". A count other than link_count, or
  // a further number on the line, gives -3, because the values could then not be assigned to links
  // by position.
  if (next_token(line, word) == 0 || next_whole_int(line, count) != number_read::number || count != link_count ||
      number_after_values(line, extra)) {
    file_close(f);
    return -3;
  }
  token_stream values(f, 2);
  std::string token;
  for (int l = 1; l <= link_count; ++l) {
    // A value is taken for every link, also for one without nodes; skipping it there would shift
    // the values of all later links.
    if (!values.next(token)) {
      file_close(f);
      return -4;
    }
    const int last = node_limit(nx, l, max_nodes);
    if (as_reals) {
      double v = 0.0;
      if (!token_double(token, v)) {
        file_close(f);
        return -4;
      }
      for (int j = 1; j <= last; ++j) reals[static_cast<std::size_t>(l) * node_dim + static_cast<std::size_t>(j)] = v;
    } else {
      int id = 0;
      if (!token_int(token, id)) {
        file_close(f);
        return -4;
      }
      for (int j = 1; j <= last; ++j) (*ids)[j][l] = id;
    }
  }
  // One value a link, counted: a decimal comma ("1,5" is two numbers)
  // shifts every later link's value by one and leaves a number over.
  int extra_line = 0;
  if (!values.nothing_more(extra, extra_line)) {
    file_close(f);
    raise_own_message(format_text("Error: stream map %s, line %d: the number \"%s\" follows the values of its %d "
                                  "links %s.\n",
                                  name.c_str(), extra_line, extra.c_str(), link_count, decimal_comma_hint().c_str()));
    return -5;
  }
  file_close(f);
  return 0;
}

// Works as a filter: a node whose id is 0, negative or beyond values_by_id keeps the value its
// target already had. Only the node count and the target size are bounded here, so ids must have a
// column for each link up to link_count.
void spread_table_to_nodes(std::span<double> target, std::span<const double> values_by_id, const block_2d<int>& ids,
                           int link_count, std::span<const int> nx, int node_dim) {
  const int max_nodes = node_dim - 1;
  for (int l = 1; l <= link_count && static_cast<std::size_t>(l) < nx.size(); ++l) {
    const int last = node_limit(nx, l, max_nodes < ids.rows() ? max_nodes : ids.rows());
    for (int j = 1; j <= last; ++j) {
      const int k = ids[j][l];
      if (k <= 0 || static_cast<std::size_t>(k) >= values_by_id.size()) continue;
      // The flat position of the node: with node_dim 11, node 3 of link 2 is element 2 x 11 + 3 =
      // 25.
      const std::size_t at = static_cast<std::size_t>(l) * static_cast<std::size_t>(node_dim) + static_cast<std::size_t>(j);
      if (at < target.size()) target[at] = values_by_id[static_cast<std::size_t>(k)];
    }
  }
}

// The order is the table block, its rows and their ranges, then the map, then the match of ids,
// and last the writing. The table file is closed on every path before the map is opened.
int read_stream_index_maps(const std::string& path, int kind,
                           const std::array<std::span<double>, max_stream_columns>& targets, int link_count,
                           int max_nodes, std::span<const int> nx, std::span<const column_range> ranges) {
  const std::string table = stream_table_display_name(kind);
  file_object f;
  if (!file_open(f, path, "r")) {
    raise_input_error(64, "", path);
    return 0;
  }
  std::string map_file;
  // n stays 0 when the block is not found, so a missing block and NUM_IDS 0 end in the same error
  // 66. A negative n returns without a further message.
  int n = 0;
  if (find_stream_table_block(f, kind, map_file) != 0) n = read_num_ids(f);
  const int columns = stream_table_columns(kind);
  if (n < 0) {
    file_close(f);
    return 0;
  }
  if (n == 0 || columns == 0) {
    file_close(f);
    raise_input_error(66, table, path);
    return 0;
  }
  const std::size_t node_dim = static_cast<std::size_t>(max_nodes < 0 ? 0 : max_nodes) + 1;
  const std::size_t links = static_cast<std::size_t>(link_count < 0 ? 0 : link_count);
  for (int c = 1; c <= columns; ++c) {
    const std::span<double>& t = targets[static_cast<std::size_t>(c - 1)];
    // An empty span means the caller does not want the column, so its size is not tested; the
    // column is still read and range-checked with its row.
    if (!t.empty() && t.size() < (links + 1) * node_dim) {
      file_close(f);
      raise_own_message(format_text("Error: the targets of the stream table %s do not hold %d links of %d nodes.\n",
                                    table.c_str(), link_count, max_nodes));
      return 0;
    }
  }
  mapping_table_rows rows;
  rows.card = "ST_MAPPING_TABLE";
  if (!allocate_table_rows(rows, n, columns)) {
    file_close(f);
    return 0;
  }
  skip_to_table_rows(f);
  if (!read_table_rows(f, rows, table) || !check_table_ranges(rows, table, ranges)) {
    file_close(f);
    return 0;
  }
  file_close(f);

  block_2d<int> filedata;
  // Both dimensions are raised to at least 1, so a network without links or nodes still asks for a
  // block of valid size.
  if (!alloc_2d_int_named(filedata, max_nodes < 1 ? 1 : max_nodes, link_count < 1 ? 1 : link_count, "filedata"))
    return 0;
  const int status = read_stream_map(map_file, link_count, max_nodes, nx, &filedata, {}, stream_map_ids);
  // For -5 read_stream_map has already printed its message and set the error, so raising one here
  // would report it twice.
  if (status == -5) return 0;
  if (status < 0) {
    raise_input_error(114 - status, "", map_file);  // -1 115, -2 116, -3 117, -4 118
    return 0;
  }
  // Every non-zero id of a link must be listed by the table.
  std::vector<char> listed(static_cast<std::size_t>(rows.largest_id) + 1, 0);
  for (int r = 1; r <= rows.count; ++r) listed[static_cast<std::size_t>(rows.ids[static_cast<std::size_t>(r)])] = 1;
  for (int l = 1; l <= link_count; ++l) {
    const int last = node_limit(nx, l, max_nodes);
    for (int j = 1; j <= last; ++j) {
      const int k = filedata[j][l];
      // The bounds are tested first because k then indexes listed. An id of 0 passes and means
      // that the link takes no value from the table. Ids of links without nodes are not looked at.
      if (k < 0 || k > rows.largest_id || (k > 0 && listed[static_cast<std::size_t>(k)] == 0)) {
        raise_own_message(format_text("Error: link %d of the stream map %s has the id %d, which the table %s does "
                                      "not list.\n",
                                      l, map_file.c_str(), k, table.c_str()));
        return 0;
      }
    }
  }

  std::vector<double> lookup;
  if (!guarded_allocation("lookup", [&] { lookup.assign(static_cast<std::size_t>(rows.largest_id) + 1, 0.0); }))
    return 0;
  for (int c = 1; c <= columns; ++c) {
    const std::span<double>& t = targets[static_cast<std::size_t>(c - 1)];
    if (t.empty()) continue;
    // The lookup is refilled for each column and has the id as its index; element 0 is never used,
    // since the spreading skips id 0.
    values_by_id(rows, c, lookup);
    spread_table_to_nodes(t, lookup, filedata, link_count, nx, static_cast<int>(node_dim));
  }
  return 1;
}

// The map file is only opened and closed, not parsed, so a table can count as present here and
// still fail when it is read.
int check_stream_table(file_object& f, int kind) {
  if (f.file == nullptr) return 0;
  // Each search leaves the file somewhere behind the header, and the next one needs the header
  // line again.
  rewind_input(f);
  std::string map_file;
  if (find_stream_table_block(f, kind, map_file) == 0) return 0;
  file_object map;
  if (!file_open(map, map_file, "r")) return 0;
  file_close(map);
  return 1;
}

void check_stream_map_file(const std::string& path, std::array<int, stream_table_count>& stream_table_on,
                           int quiet) {
  // Cleared before anything can fail, so that every early return leaves all tables marked as
  // absent.
  stream_table_on.fill(0);
  file_object f;
  if (!file_open(f, path, "r")) {
    raise_input_error(64, "", path);
    return;
  }
  // A file whose first line is not the header holds no table the readers
  // find: every table would read as absent. Such a file is refused.
  std::string first;
  const bool read = read_input_line(first, f) != 0;
  if (!read || !begins_with(first, stream_table_header, 29)) {
    // An empty file has no first line to quote and gets a text of its own; a quoted line is cut to
    // 80 characters.
    raise_own_message(
        read ? format_text("Error: stream mapping table file %s (card ST_MAPPING_TABLE): the first line is \"%s\"; "
                           "it must begin with the header %s.\n",
                           f.name.c_str(), first.substr(0, 80).c_str(), stream_table_header)
             : format_text("Error: stream mapping table file %s (card ST_MAPPING_TABLE) is empty; its first line must "
                           "be the header %s.\n",
                           f.name.c_str(), stream_table_header));
    file_close(f);
    return;
  }
  if (quiet == 0) print_message("\nChecking stream mapping table file...\n");
  struct check {
    int kind;
    const char* label;
  };
  static const check checks[] = {
      {stream_roughness, "Roughness"},     {stream_nsm_n, "NSM Nitrogen"}, {stream_nsm_p, "NSM Phosphorus"},
      {stream_nsm_c, "NSM Carbon"},        {stream_nsm_oth, "NSM Other"},  {stream_dispersion, "Dispersion"},
  };
  for (const check& c : checks) {
    const int on = check_stream_table(f, c.kind);
    // The list is in print order, not slot order: NSM Carbon is printed before NSM Other but has
    // the later slot. Every kind in the list must have a slot, as the -1 of an unknown kind would
    // become a huge index.
    stream_table_on[static_cast<std::size_t>(stream_table_slot(c.kind))] = on;
    if (quiet == 0) {
      print_message("  %s%s%s", c.label, check_label_dots(c.label).c_str(), on != 0 ? "Y\n" : "N\n");
    }
  }
  file_close(f);
}
