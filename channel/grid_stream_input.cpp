// The grid-stream file: a GRIDSTREAMFILE header line, a STREAMCELLS card,
// then per stream cell a CELLIJ row column card, a NUMNODES card and that
// many LINKNODE link node fraction cards. Card words after the header are
// compared without regard to case; other lines are skipped. The NUMNODES
// values go to the stream cells in their order, whatever CELLIJ card they
// follow.
#include "channel/grid_stream_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "channel/network_file_checks.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/input_counts.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/watershed_mask.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

constexpr const char* header_word = "GRIDSTREAMFILE";
constexpr std::size_t header_length = 14;

// One link/node pair of a stream cell.
struct gst_pair {
  int link = 0, node = 0;
  double pct = 0.0;
};

// A stream cell as its CELLIJ card gave it, with the pairs that followed.
struct gst_cell {
  int row = 0, col = 0, cell = 0;
  int line = 0;  // of the CELLIJ card
  std::vector<gst_pair> pairs;
  int skipped = 0;  // pairs on a lake or structure link's node it does not have: the routing skips them
};

// The first word of a card (separated by blank, tab or line feed) in lower
// case; the word is removed from the line.
std::string card_word(std::string& line) {
  const auto word_end = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::size_t start = 0;
  while (start < line.size() && word_end(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !word_end(line[end])) ++end;
  std::string word = lower_case(line.substr(start, end - start));
  line.erase(0, end);
  return word;
}

class gst_reader {
 public:
  explicit gst_reader(model& m)
      : m_(m), f_(m.stream_cell_file), name_(m.stream_cell.empty() ? f_.name : m.stream_cell) {}
  bool read();

 private:
  bool quiet() const { return m_.super_quiet_on || m_.toolbox_run || console_quiet; }
  bool finish() {
    const std::string text = "Finished reading non-orthogonal channel information from gst file.\n";
    if (!quiet()) print_console(text);
    write_summary(m_, text);
    return true;
  }
  std::string file() const { return format_text("grid-stream file %s (card STREAM_CELL)", name_.c_str()); }
  // A refusal at the current line: one line naming the file, the card, the
  // line and what is wrong; code 4000.
  bool refuse(const std::string& what) {
    raise_own_message(format_text("Error: %s, line %d: %s\n", file().c_str(), line_no_, what.c_str()));
    return false;
  }
  bool refuse_at(int line, const std::string& what) {
    line_no_ = line;
    return refuse(what);
  }
  // The format errors of the file's layout keep their own words; the file
  // and the line follow them.
  bool refuse_layout(const std::string& text) {
    raise_own_message(text + format_text("(file %s, line %d)\n", name_.c_str(), line_no_));
    return false;
  }
  // The next value of a card: a whole number, or a finite number.
  bool whole(std::string& line, const std::string& what, int& value) {
    std::string token;
    switch (next_whole_int(line, value, &token)) {
      case number_read::number:
        return true;
      case number_read::none:
        return refuse(format_text("%s is missing.", what.c_str()));
      default:
        return refuse(format_text("%s is \"%s\", not a whole number.", what.c_str(), shown_token(token).c_str()));
    }
  }
  bool real(std::string& line, const std::string& what, double& value, std::string& token) {
    switch (next_finite_double(line, value, &token)) {
      case number_read::number:
        return true;
      case number_read::none:
        return refuse(format_text("%s is missing.", what.c_str()));
      default:
        return refuse(format_text("%s is \"%s\", not a number.", what.c_str(), shown_token(token).c_str()));
    }
  }

  // A card holds no number after the values it takes: "CELLIJ 6,5 46" (a
  // decimal comma) would name another cell. Words after them stay allowed.
  bool no_number_left(const std::string& line, const char* card) {
    std::string token;
    if (!number_after_values(line, token)) return true;
    return refuse(format_text("%s holds the number \"%s\" after the values it takes %s.", card,
                              shown_token(token).c_str(), decimal_comma_hint().c_str()));
  }

  bool header();
  bool stream_cells();
  bool cellij(std::string& line);
  bool numnodes(std::string& line);
  bool linknode(std::string& line);
  bool complete();
  bool store();

  model& m_;
  file_object& f_;
  std::string name_;
  std::vector<std::string> lines_;
  int line_no_ = 0;
  int count_ = 0;                    // STREAMCELLS
  std::vector<gst_cell> cells_;      // 1..; index 0 unused
  std::vector<int> numnodes_;        // NUMNODES values in order, 1..
  std::vector<int> stream_cell_of_;  // per watershed cell: its stream cell, 0 for none
};

bool gst_reader::read() {
  if (f_.file == nullptr) return finish();
  if (const std::string why = not_a_regular_file(f_.name); !why.empty()) {
    raise_own_message(format_text("Error: %s is %s, not a grid-stream file.\n", file().c_str(), why.c_str()));
    return false;
  }
  rewind_input(f_);
  std::string line;
  while (read_whole_input_line(line, f_) != 0) lines_.push_back(line);
  if (!header() || !stream_cells()) return false;
  for (line_no_ = 3; line_no_ <= static_cast<int>(lines_.size()); ++line_no_) {
    line = lines_[static_cast<std::size_t>(line_no_) - 1];
    const std::string word = card_word(line);
    bool ok = true;
    if (word == "cellij")
      ok = cellij(line);
    else if (word == "numnodes")
      ok = numnodes(line);
    else if (word == "linknode")
      ok = linknode(line);
    if (!ok) return false;
  }
  if (!complete() || !store()) return false;
  return finish();
}

// The first word of the first line begins with the header word, in capitals.
bool gst_reader::header() {
  line_no_ = 1;
  if (lines_.empty()) {
    raise_own_message(format_text("Error: %s is empty; a grid-stream file begins with the header word %s.\n",
                                  file().c_str(), header_word));
    return false;
  }
  std::string first = lines_[0];
  std::string token;
  next_token(first, token);
  if (token.compare(0, header_length, header_word) == 0) return true;
  if (token.empty())
    return refuse(
        format_text("the first line is blank; a grid-stream file begins with the header word %s.", header_word));
  return refuse(format_text("the file begins with \"%s\", not with the header word %s of a grid-stream file.",
                            shown_token(token).c_str(), header_word));
}

bool gst_reader::stream_cells() {
  line_no_ = 2;
  std::string line = lines_.size() >= 2 ? lines_[1] : std::string();
  if (lines_.size() < 2 || card_word(line) != "streamcells")
    return refuse_layout(
        "The second card in the grid-stream file must be STREAMCELLS\n"
        "File format error, program terminating.\n");
  std::string token;
  int cells = 0;
  const number_read got = next_whole_int(line, cells, &token);
  if (got == number_read::not_a_number)
    return refuse(format_text("STREAMCELLS is \"%s\", not a whole number.", shown_token(token).c_str()));
  if (cells < 1)
    return refuse_layout(
        "The number of STREAMCELLS in the grid-stream (.gst) file\n"
        "must be greater than 0.  File format error, program terminating\n");
  if (cells > m_.num_cells)
    return refuse(format_text("STREAMCELLS %d is more than the %d cells of the watershed.", cells, m_.num_cells));
  count_ = cells;
  cells_.assign(1, gst_cell{});
  numnodes_.assign(1, 0);
  stream_cell_of_.assign(static_cast<std::size_t>(std::max(m_.num_cells, 0)) + 1, 0);
  return true;
}

bool gst_reader::cellij(std::string& line) {
  const int k = static_cast<int>(cells_.size());
  if (k > count_) return refuse(format_text("more CELLIJ cards than the %d STREAMCELLS.", count_));
  gst_cell c;
  c.line = line_no_;
  if (!whole(line, format_text("the row of CELLIJ (stream cell %d)", k), c.row) ||
      !whole(line, format_text("the column of CELLIJ (stream cell %d)", k), c.col) ||
      !no_number_left(line, "CELLIJ"))
    return false;
  if (!cell_in_grid(m_, c.row, c.col))
    return refuse(
        format_text("CELLIJ %d %d lies outside the grid of %d rows and %d columns.", c.row, c.col, m_.rows, m_.cols));
  c.cell = mask_cell(m_, c.row, c.col);
  if (c.cell < 1 || c.cell >= static_cast<int>(stream_cell_of_.size()))
    return refuse(format_text("CELLIJ %d %d is not a cell of the watershed.", c.row, c.col));
  int& listed = stream_cell_of_[static_cast<std::size_t>(c.cell)];
  if (listed != 0)
    return refuse(
        format_text("CELLIJ %d %d (stream cell %d) lists the cell of stream cell %d (line %d) again; each "
                    "cell is listed once, with all its link/node pairs.",
                    c.row, c.col, k, listed, cells_[static_cast<std::size_t>(listed)].line));
  listed = k;
  cells_.push_back(std::move(c));
  return true;
}

bool gst_reader::numnodes(std::string& line) {
  const int k = static_cast<int>(numnodes_.size());
  if (k > count_) return refuse(format_text("more NUMNODES cards than the %d STREAMCELLS.", count_));
  int n = 0;
  if (!whole(line, format_text("NUMNODES of stream cell %d", k), n) || !no_number_left(line, "NUMNODES")) return false;
  if (n < 0 || n > m_.linknode_size)
    return refuse(format_text("NUMNODES %d of stream cell %d is not a count of link/node pairs of the network.", n, k));
  numnodes_.push_back(n);
  return true;
}

bool gst_reader::linknode(std::string& line) {
  const int k = static_cast<int>(cells_.size()) - 1;
  if (k == 0) return refuse("a LINKNODE card comes before the first CELLIJ card.");
  gst_cell& c = cells_[static_cast<std::size_t>(k)];
  if (k < static_cast<int>(numnodes_.size()) &&
      static_cast<int>(c.pairs.size()) + c.skipped >= numnodes_[static_cast<std::size_t>(k)])
    return refuse(format_text("stream cell %d has more LINKNODE cards than its NUMNODES value %d.", k,
                              numnodes_[static_cast<std::size_t>(k)]));
  const int e = static_cast<int>(c.pairs.size()) + 1;
  gst_pair p;
  std::string token;
  if (!whole(line, format_text("the link of pair %d (LINKNODE) of stream cell %d", e, k), p.link) ||
      !whole(line, format_text("the node of pair %d (LINKNODE) of stream cell %d", e, k), p.node) ||
      !real(line, format_text("the fraction of pair %d (LINKNODE) of stream cell %d", e, k), p.pct, token) ||
      !no_number_left(line, "LINKNODE"))
    return false;
  // A lake or structure link takes no lateral exchange through its nodes
  // (the exchange skips such pairs): a pair naming a node the link does not
  // have (a lake link without NODES card) is passed over, not refused.
  const bool node_missing = p.node < 1 || (p.link >= 1 && p.link <= m_.num_links &&
                                           p.node > m_.nx[static_cast<std::size_t>(p.link)]);
  if (p.link >= 1 && p.link <= m_.num_links && node_missing &&
      (m_.ltype[static_cast<std::size_t>(p.link)] & (link_lake | link_structure)) != 0) {
    ++c.skipped;
    return true;
  }
  if (p.link < 1 || p.link > m_.num_links || p.node < 1 || p.node > m_.nx[static_cast<std::size_t>(p.link)])
    return refuse(
        format_text("LINKNODE %d %d of stream cell %d is not a node of the channel network.", p.link, p.node, k));
  if (!(p.pct >= 0.0 && p.pct <= 1.0))
    return refuse(
        format_text("the fraction of LINKNODE %d %d of stream cell %d is %s; a fraction lies between 0 "
                    "and 1.",
                    p.link, p.node, k, shown_token(token).c_str()));
  for (const gst_pair& q : c.pairs)
    if (q.link == p.link && q.node == p.node)
      return refuse(format_text("LINKNODE %d %d is listed twice for stream cell %d.", p.link, p.node, k));
  c.pairs.push_back(p);
  return true;
}

// Every stream cell STREAMCELLS promises came with its NUMNODES value and
// that many pairs.
bool gst_reader::complete() {
  line_no_ = static_cast<int>(lines_.size());
  const int given = static_cast<int>(cells_.size()) - 1;
  if (given < count_)
    return refuse(
        format_text("the file ends after %d CELLIJ cards; STREAMCELLS promises %d stream cells.", given, count_));
  const int counted = static_cast<int>(numnodes_.size()) - 1;
  if (counted < count_)
    return refuse(
        format_text("the file ends after %d NUMNODES cards; STREAMCELLS promises %d stream cells.", counted, count_));
  for (int k = 1; k <= count_; ++k) {
    const gst_cell& c = cells_[static_cast<std::size_t>(k)];
    const int expected = numnodes_[static_cast<std::size_t>(k)];
    if (static_cast<int>(c.pairs.size()) + c.skipped != expected)
      return refuse_at(c.line, format_text("stream cell %d (CELLIJ %d %d) has %d LINKNODE cards where NUMNODES gives "
                                           "%d.",
                                           k, c.row, c.col, static_cast<int>(c.pairs.size()) + c.skipped, expected));
  }
  return true;
}

bool gst_reader::store() {
  const int cells = count_;
  int most = m_.max_nodes_per_stream_cell;
  for (int k = 1; k <= cells; ++k) most = std::max(most, numnodes_[static_cast<std::size_t>(k)]);
  const int width = std::max(most, 1);
  if (!input_count_fits(nullptr, f_.name, (cells + 1LL) * (width + 1LL),
                        "grid-stream entries (STREAMCELLS + 1 times the largest NUMNODES + 1)", 1))
    return false;
  if (!guarded_allocation("grid-stream arrays", [&] {
        m_.gst_ncellsingrid.assign(static_cast<std::size_t>(cells) + 1, 0);
        for (block_2d<int>* a : {&m_.gst_link, &m_.gst_node, &m_.gst_gnum, &m_.gst_row, &m_.gst_col})
          a->reset(cells, width);
        for (block_2d<double>* a : {&m_.gst_pct, &m_.gst_sac_weight, &m_.gst_Vlat, &m_.gst_spill_vol})
          a->reset(cells, width);
      }))
    return false;
  m_.num_stream_cells = cells;
  m_.max_nodes_per_stream_cell = most;
  for (int k = 1; k <= cells; ++k) {
    const gst_cell& c = cells_[static_cast<std::size_t>(k)];
    m_.gst_ncellsingrid[static_cast<std::size_t>(k)] = static_cast<int>(c.pairs.size());
    for (int e = 1; e <= static_cast<int>(c.pairs.size()); ++e) {
      const gst_pair& p = c.pairs[static_cast<std::size_t>(e) - 1];
      m_.gst_link[k][e] = p.link;
      m_.gst_node[k][e] = p.node;
      m_.gst_pct[k][e] = p.pct;
      m_.gst_gnum[k][e] = c.cell;
      m_.gst_row[k][e] = c.row;
      m_.gst_col[k][e] = c.col;
    }
  }
  return true;
}

}  // namespace

bool read_grid_stream(model& m) { return gst_reader(m).read(); }
