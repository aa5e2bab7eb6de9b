// The channel input file: header, connectivity, link blocks with their
// nodes, break-point sections, structures and lakes, read in passes over
// the file; then the grid-stream file.
#include "channel/channel_input.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "channel/elevation_series.h"
#include "channel/grid_stream_input.h"
#include "channel/ex_section.h"
#include "channel/lake_rating.h"
#include "channel/network_file_checks.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/input_counts.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "core/time_series.h"
#include "input/watershed_mask.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

// Card codes of the channel input and grid-stream files.
enum chan_card : int {
  card_alpha = 1,
  card_beta = 2,
  card_theta = 3,
  card_dx = 4,
  card_links = 5,
  card_maxnodes = 6,
  card_connect = 7,
  card_link = 8,
  card_nodes = 9,
  card_trapezoid = 10,
  card_trapezoid_subsurface = 11,
  card_trapezoid_erode = 12,
  card_trapezoid_subsurface_erode = 13,
  card_breakpoint = 14,
  card_breakpoint_erode = 15,
  card_breakpoint_subsurface = 16,
  card_breakpoint_subsurface_erode = 17,
  card_erode = 18,
  card_subsurface = 19,
  card_lake = 20,
  card_mlake = 21,
  card_structure = 22,
  card_structtype = 23,
  card_mannings_n = 24,
  card_max_erosion = 25,
  card_gw_bed_conductivity = 26,
  card_gw_bed_thickness = 27,
  card_static = 31,
  card_numrate = 32,
  card_node = 33,
  card_elev = 34,
  card_xsec = 35,
  card_bottom_width = 36,
  card_bankfull_depth = 37,
  card_side_slope = 38,
  card_x1 = 39,
  card_x_y = 40,
  card_npairs = 41,
  card_streamcells = 42,
  card_cellij = 43,
  card_numnodes = 44,
  card_linknode = 45,
  card_numstructs = 46,
  card_upinvert = 47,
  card_downinvert = 48,
  card_inlet_disch_coeff = 50,
  card_rev_flow_disch_coeff = 52,
  card_slope = 53,
  card_length = 54,
  card_width = 55,
  card_height = 56,
  card_diameter = 58,
  card_rough_coeff = 59,
  card_a_value = 60,
  card_b_value = 61,
  card_minwse = 62,
  card_initwse = 63,
  card_maxwse = 64,
  card_numpts = 65,
  card_crest_length = 66,
  card_crest_low_elev = 67,
  card_crest_low_loc = 68,
  card_discharge_coeff_forward = 69,
  card_discharge_coeff_reverse = 70,
  card_steep_slope = 71,
  card_shallow_slope = 72,
  card_pointsource = 73,
  card_num_interp = 74,
  card_pumpto = 75,
  card_overbank = 76,
  card_backwater = 77,
  card_unknown = 78,
};

struct card_word {
  std::string_view word;
  int code;
};

constexpr card_word card_words[] = {
    {"alpha", 1},
    {"beta", 2},
    {"theta", 3},
    {"dx", 4},
    {"links", 5},
    {"maxnodes", 6},
    {"connect", 7},
    {"link", 8},
    {"nodes", 9},
    {"trapezoid", 10},
    {"subsurface_trapezoid", 11},
    {"trapezoid_subsurface", 11},
    {"trap_erode", 12},
    {"trapezoid_erode", 12},
    {"trapezoid_subsurface_erode", 13},
    {"trapezoid_erode_subsurface", 13},
    {"subsurface_trap_erode", 13},
    {"breakpoint", 14},
    {"break_erode", 15},
    {"breakpoint_erode", 15},
    {"subsurface_breakpoint", 16},
    {"breakpoint_subsurface", 16},
    {"breakpoint_subsurface_erode", 17},
    {"breakpoint_erode_subsurface", 17},
    {"erodible", 18},
    {"erode", 18},
    {"subsurface", 19},
    {"lake", 20},
    {"mlake", 21},
    {"structure", 22},
    {"structtype", 23},
    {"mannings_n", 24},
    {"max_erosion", 25},
    {"gw_bed_conductivity", 26},
    {"k_river", 26},
    {"gw_bed_thickness", 27},
    {"m_river", 27},
    {"dispersion_coeff", 28},
    {"decay_coeff", 29},
    {"num_outlets", 30},
    {"static", 31},
    {"numrate", 32},
    {"node", 33},
    {"elev", 34},
    {"xsec", 35},
    {"bottom_width", 36},
    {"bankfull_depth", 37},
    {"side_slope", 38},
    {"x1", 39},
    {"x_y", 40},
    {"npairs", 41},
    {"streamcells", 42},
    {"cellij", 43},
    {"numnodes", 44},
    {"linknode", 45},
    {"numstructs", 46},
    {"upinvert", 47},
    {"downinvert", 48},
    {"inlet_disch_coeff", 50},
    {"rev_flow_disch_coeff", 52},
    {"slope", 53},
    {"length", 54},
    {"width", 55},
    {"height", 56},
    {"diameter", 58},
    {"rough_coeff", 59},
    {"a_value", 60},
    {"b_value", 61},
    {"minwse", 62},
    {"initwse", 63},
    {"maxwse", 64},
    {"numpts", 65},
    {"crest_length", 66},
    {"crest_low_elev", 67},
    {"crest_low_loc", 68},
    {"discharge_coeff_forward", 69},
    {"discharge_coeff_reverse", 70},
    {"steep_slope", 71},
    {"shallow_slope", 72},
    {"pointsource", 73},
    {"num_interp", 74},
    {"pumpto", 75},
    {"overbank", 76},
    {"backwater", 77},
};

// The name a message gives a card: its first word, upper case.
std::string card_name(int code) {
  for (const card_word& w : card_words) {
    if (w.code != code) continue;
    std::string name(w.word);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
  return "?";
}

bool is_word_end(char c) { return c == '\t' || c == '\n' || c == ' '; }

// A line that holds no card: blank, or a comment starting with '#'.
bool comment_or_blank(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t\r\n");
  return first == std::string::npos || line[first] == '#';
}

// The longest node spacing and the widest cross-section station, m.
constexpr double longest_length = 100000.0;

// Largest upstream count at one junction.
constexpr int max_upstream_links = 20;
// A lake line of search-order cells holds this many pairs.
constexpr int search_pairs_per_line = 10;

// The channel input file's reader: one object per read, holding what the
// passes share.
class chan_reader {
 public:
  explicit chan_reader(model& m) : m_(m), f_(m.channel_input_file) {}
  int read();

 private:
  // Lines, counted from the file's start.
  bool next_line() {
    values_taken_ = false;
    if (read_input_line(line_, f_) == 0) return false;
    ++line_no_;
    return true;
  }
  void rewind() {
    rewind_input(f_);
    line_no_ = 0;
  }
  int next_card() { return chan_card_code(line_); }
  bool quiet() const { return m_.super_quiet_on || m_.toolbox_run || console_quiet; }
  void say(const std::string& text) {
    if (!quiet()) print_console(text);
    write_summary(m_, text);
  }
  // The file as the card names it.
  std::string file_text() const {
    return format_text("channel file %s (card CHANNEL_INPUT)",
                       (m_.channel_input.empty() ? f_.name : m_.channel_input).c_str());
  }
  // A value or record of the current line the network cannot hold: the
  // message names the file, the line and the value; code 4000.
  bool refuse(const std::string& what) {
    raise_own_message(format_text("Error: %s, line %d: %s\n", file_text().c_str(), line_no_, what.c_str()));
    return false;
  }
  // The same for what the file as a whole lacks.
  bool refuse_file(const std::string& what) {
    raise_own_message(format_text("Error: %s: %s\n", file_text().c_str(), what.c_str()));
    return false;
  }
  // The next value of the current card, as a finite number or a whole
  // number; false (refused naming the subject, e.g. "ELEV of node 3 of link
  // 2", and the token as read) for a word, nan, inf, a number beyond the
  // type or no value at all.
  bool value(double& v, const std::string& subject) {
    values_taken_ = true;
    return checked(next_finite_double(line_, v, &token_), subject, "a number");
  }
  bool whole(int& v, const std::string& subject) {
    values_taken_ = true;
    return checked(next_whole_int(line_, v, &token_), subject, "a whole number");
  }
  // A card whose values were read must hold no further number: "ELEV
  // 343,100" (a decimal comma) would give the bed 343 m. Words and notes
  // after the values stay allowed.
  bool no_number_left(int code) {
    if (!values_taken_) return true;
    std::string token;
    if (!number_after_values(line_, token)) return true;
    return refuse(format_text("%s holds the number \"%s\" after the values it takes %s.", card_name(code).c_str(),
                              shown_token(token).c_str(), decimal_comma_hint().c_str()));
  }
  bool checked(number_read r, const std::string& subject, const char* kind) {
    if (r == number_read::number) return true;
    if (r == number_read::none) return refuse(subject + " has no value.");
    return refuse(format_text("%s is \"%s\", not %s.", subject.c_str(), shown_token(token_).c_str(), kind));
  }
  // A value just read that breaks its rule: the token as read, then the rule.
  bool out_of_range(const std::string& subject, const std::string& rule) {
    return refuse(format_text("%s is %s; %s", subject.c_str(), shown_token(token_).c_str(), rule.c_str()));
  }
  // The subjects of the messages.
  std::string of_link(int code) const { return format_text("%s of link %d", card_name(code).c_str(), link_); }
  std::string of_node(int code) const {
    return format_text("%s of node %d of link %d", card_name(code).c_str(), node_, link_);
  }
  // A value with its rule: the value read and in range, or refused.
  bool value_at_least(double& v, const std::string& subject, double low, bool inclusive, const char* rule) {
    if (!value(v, subject)) return false;
    if (inclusive ? v >= low : v > low) return true;
    return out_of_range(subject, rule);
  }
  // An elevation, read and within network_elevation_margin of the lowest
  // and highest ground of the elevation grid (any finite value when the run
  // has no grid).
  bool elevation(double& v, const std::string& subject) {
    if (!value(v, subject)) return false;
    if (elevations_.holds(v)) return true;
    return out_of_range(subject, format_text("an elevation must lie from %.2f to %.2f m, within %.0f m of the "
                                             "ground of the elevation grid.",
                                             elevations_.low, elevations_.high, network_elevation_margin));
  }
  bool link_in_range(int code, int link) {
    if (link >= 1 && link <= m_.num_links) return true;
    return refuse(format_text("%s %d is not a link of the network (1 to %d).", card_name(code).c_str(), link,
                              m_.num_links));
  }
  bool node_in_range(int code, int node) {
    if (node >= 1 && node <= m_.nodes_dim) return true;
    return refuse(format_text("%s %d of link %d is not a node from 1 to MAXNODES + 1 (%d).", card_name(code).c_str(),
                              node, link_, m_.nodes_dim));
  }
  // LINK n, read and checked.
  bool link_card() {
    if (!whole(link_, "LINK")) return false;
    return link_in_range(card_link, link_);
  }
  // NODE n, read and checked.
  bool node_card() {
    if (!whole(node_, format_text("NODE of link %d", link_))) return false;
    return node_in_range(card_node, node_);
  }
  bool fatal() const { return global_error.fatal != 0; }
  // A count of a card, checked against the rest of the file before it sizes
  // a table: each entry takes a line of at least least_chars characters.
  bool count_fits(int count, const char* card, const char* what, long long least_chars) {
    return count <= 0 || input_count_fits(f_.file, f_.name, count,
                                          format_text("%s (%s of link %d)", what, card, link_), least_chars);
  }
  // A table of `entries` entries made from counts of the file, held to the
  // limit of any input table.
  bool table_fits(long long entries, const std::string& what) {
    return input_count_fits(nullptr, f_.name, entries, what, 1);
  }
  int type_of(int link) const { return m_.ltype[static_cast<std::size_t>(link)]; }
  bool breakpoint(int link) const { return link >= 1 && (type_of(link) & link_breakpoint) != 0; }

  bool check_lines();
  bool header();
  bool counting();
  bool summary();
  bool table_nodes();
  bool connectivity();
  bool link_data();
  bool structure_card(int code);
  bool network_holds();
  bool derived();
  bool sections();
  bool complete();
  bool build_sections();
  void node_counts();
  bool grid_stream();
  bool lakes();
  void save_network();
  void sort_search_order(int lake);

  model& m_;
  file_object& f_;
  std::string line_;
  int line_no_ = 0;    // of line_, from 1
  std::string token_;  // the latest value token, as read
  bool values_taken_ = false;  // the current line's card had values read
  elevation_window elevations_;  // the range of the file's elevations
  int link_ = 0;     // current link
  int node_ = 0;     // current node
  int element_ = 0;  // the structure element of the latest STRUCTTYPE card
  int header_cards_ = 0;
  // Counts of the counting pass.
  int connect_cards_ = 0;
  int max_upstream_ = 0;
  int trap_links_ = 0, trap_subsurface_ = 0, trap_erodible_ = 0;
  int bp_links_ = 0, bp_subsurface_ = 0, bp_erodible_ = 0;
  int lake_links_ = 0, structure_links_ = 0, gw_links_ = 0;
  long long struct_sum_ = 0;  // a sum of counts read: no overflow
  int max_numrate_ = 0, max_numpts_ = 0;
  int pointsources_ = 0, pumps_ = 0;
  int max_tables_ = 0;
  bool any_mlake_ = false;
  // Per link, the values of the link block that become node values later.
  std::vector<double> mannings_n_, max_erosion_, bed_conductivity_, bed_thickness_;
  std::vector<int> has_mannings_n_;
  std::vector<int> sections_;     // NPAIRS cards of a break-point link
  std::vector<int> first_table_;  // nodes of the first and last section
  std::vector<int> last_table_;
  block_2d<int> got_xsec_;  // [node][link]: the type word at each XSEC node
  std::vector<int> link_line_;  // line of each link's LINK card (0: none)
  block_2d<int> elev_line_;     // [node][link]: line of the node's ELEV card
  // The section being gathered in the sections pass.
  bp_link_sections gather_;
  int section_ = 0;       // its index within the link
  int pairs_read_ = 0;    // X1 cards of the section so far
  int tables_filled_ = 0;
};

int chan_reader::read() {
  if (f_.file == nullptr) return 0;
  if (!check_lines()) return 0;
  elevations_ = network_elevation_window(m_);
  rewind();
  next_line();  // the header line
  if (!header() || !counting() || !summary()) return 0;
  if (max_tables_ > 1 && !table_nodes()) return 0;
  if (!connectivity() || !network_holds() || !link_data() || !derived()) return 0;
  if (bp_links_ > 0 && !sections()) return 0;
  if (!complete()) return 0;
  node_counts();
  if (m_.non_ortho_on && !grid_stream()) return 0;
  if (m_.lakes_on && !lakes()) return 0;
  return any_mlake_ ? 1 : 0;
}

// The first word of a line, as the card classifier cuts it.
std::string first_word(const std::string& line) {
  std::size_t start = 0;
  while (start < line.size() && is_word_end(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_word_end(line[end])) ++end;
  return line.substr(start, end - start);
}

// Pass 0: the file is a channel input file - a regular file whose first
// word begins with "wadro_chan" - and every further line is a card of the
// file, blank, a comment ('#') or a row of numbers of a lake card, and
// shorter than the line reader's limit.
bool chan_reader::check_lines() {
  const std::string file = file_text();
  const std::string not_a_file = not_a_regular_file(f_.name);
  if (!not_a_file.empty()) {
    raise_own_message(format_text("Error: %s is %s, not a channel input file.\n", file.c_str(), not_a_file.c_str()));
    return false;
  }
  rewind();
  if (!next_line()) {
    raise_own_message(format_text("Error: %s is empty; a channel input file begins with the header word "
                                  "WADRO_CHAN.\n",
                                  file.c_str()));
    return false;
  }
  {
    std::string first = line_;
    std::string word;
    next_token(first, word);
    if (lower_case(word).rfind("wadro_chan", 0) != 0)
      return refuse(format_text("the file begins with \"%s\", not with the header word WADRO_CHAN of a channel "
                                "input file.",
                                shown_token(word).c_str()));
  }
  do {
    if (line_.size() >= static_cast<std::size_t>(input_line_size - 1))
      return refuse(format_text("the line is %d characters or longer; a line of a channel input file is shorter.",
                                input_line_size - 1));
    if (line_no_ == 1) continue;  // the header line: its words after the first are free
    std::string rest = line_;
    if (chan_card_code(rest) != card_unknown || comment_or_blank(line_)) continue;
    // Lines of numbers are the rows of lake rating tables and search orders.
    std::string word = first_word(line_);
    double number = 0.0;
    if (next_finite_double(word, number) != number_read::number)
      return refuse(
          format_text("\"%s\" is not a card of a channel input file.", shown_token(first_word(line_)).c_str()));
  } while (next_line());
  if (std::ferror(f_.file)) return refuse_file("the file could not be read to its end.");
  return true;
}

// Pass 1: the five header cards, then the per-link arrays.
bool chan_reader::header() {
  while (header_cards_ < 5) {
    if (!next_line()) {
      raise_own_message(
          "Premature end-of-file in the channel input file.\n"
          "The channel input file does not contain all the required parameter cards.\n"
          "These include: ALPHA, BETA, THETA, DX, LINKS, and MAXNODES.\n"
          "Repair your channel input file and try again.  These cards must appear at\n"
          "The beginning of the file before and COORD or LINK cards.\n"
          "Program terminated in read_chan_input.\n");
      return false;
    }
    const int code = next_card();
    switch (code) {
      case card_alpha:
        if (!value(m_.alpha, "ALPHA")) return false;
        break;
      case card_beta:
        if (!value(m_.beta, "BETA")) return false;
        break;
      case card_theta:
        if (!value(m_.theta, "THETA")) return false;
        break;
      case card_links:
        if (!whole(m_.num_links, "LINKS")) return false;
        if (m_.num_links < 1) return refuse(format_text("LINKS %d: a network has 1 link or more.", m_.num_links));
        break;
      case card_maxnodes:
        if (!whole(m_.max_nodes, "MAXNODES")) return false;
        if (m_.max_nodes < 1) return refuse(format_text("MAXNODES %d: a link has 1 node or more.", m_.max_nodes));
        break;
      default: continue;
    }
    if (!no_number_left(code)) return false;
    ++header_cards_;
  }
  if (m_.num_links < 1) return refuse(format_text("LINKS %d: a network has 1 link or more.", m_.num_links));
  if (m_.max_nodes < 1) return refuse(format_text("MAXNODES %d: a link has 1 node or more.", m_.max_nodes));
  if (m_.num_links > INT_MAX / 4 || m_.max_nodes > INT_MAX / 4)
    return refuse(format_text("LINKS %d and MAXNODES %d are beyond what the network arrays can hold.", m_.num_links,
                              m_.max_nodes));
  // Every link has its LINK card further on; the [node][link] tables are
  // held to the limit of any input table.
  if (!input_count_fits(f_.file, f_.name, m_.num_links, "links (LINKS)", 5) ||
      !table_fits((m_.num_links + 1LL) * (m_.max_nodes + 1LL), "link nodes (LINKS + 1 times MAXNODES + 1)"))
    return false;
  m_.links_dim = m_.num_links + 1;
  m_.nodes_dim = m_.max_nodes + 1;
  m_.linknode_size = static_cast<int>(
      std::min<long long>(INT_MAX, static_cast<long long>(m_.links_dim) * static_cast<long long>(m_.nodes_dim)));
  const int n = m_.links_dim + 1;
  return guarded_allocation("channel link arrays", [&] {
    for (std::vector<int>* v : {&m_.ltype, &m_.ldex, &m_.nx1, &m_.nx, &m_.og_nx1, &m_.dslink, &m_.ndep, &m_.bplink,
                                &has_mannings_n_, &sections_, &first_table_, &last_table_, &m_.lake2link,
                                &link_line_})
      v->assign(static_cast<std::size_t>(n), 0);
    for (std::vector<double>* v :
         {&m_.dx, &m_.inv_mannings_n, &mannings_n_, &max_erosion_, &bed_conductivity_, &bed_thickness_})
      v->assign(static_cast<std::size_t>(n), 0.0);
    m_.table_num.reset(m_.nodes_dim, m_.links_dim);
    got_xsec_.reset(m_.nodes_dim, m_.links_dim);
    elev_line_.reset(m_.nodes_dim, m_.links_dim);
  });
}

// Pass 2: from the line after the header to the end, counting and the
// values kept per link.
bool chan_reader::counting() {
  link_ = 0;
  int lake_number = 0;
  int erodible_bp = 0;
  std::string token;
  auto number_erodible_bp = [&] {
    if (m_.bplink[static_cast<std::size_t>(link_)] == 0) m_.bplink[static_cast<std::size_t>(link_)] = ++erodible_bp;
  };
  while (next_line()) {
    const int code = next_card();
    const auto l = static_cast<std::size_t>(link_);
    int& type = m_.ltype[l];
    switch (code) {
      case card_dx:
        if (!value(m_.dx[l], of_link(code))) return false;
        if (!(m_.dx[l] > 0.0 && m_.dx[l] <= longest_length))
          return out_of_range(of_link(code),
                              format_text("a node spacing must be above 0 and at most %.0f m.", longest_length));
        break;
      case card_connect: {
        ++connect_cards_;
        int link = 0, down = 0, upstream = 0;
        if (!whole(link, "the link of CONNECT") ||
            !whole(down, format_text("the downstream link of CONNECT %d", link)) ||
            !whole(upstream, format_text("the number of upstream links of CONNECT %d", link)))
          return false;
        max_upstream_ = std::max(max_upstream_, upstream);
        break;
      }
      case card_link: {
        if (!link_card()) return false;
        int& first = link_line_[static_cast<std::size_t>(link_)];
        if (first != 0)
          return refuse(format_text("LINK %d comes a second time; its block begins at line %d, and a link has one "
                                    "block.",
                                    link_, first));
        first = line_no_;
        break;
      }
      case card_nodes: {
        int nodes = 0;
        if (!whole(nodes, of_link(code))) return false;
        if (nodes < 1 || nodes > m_.nodes_dim)
          return refuse(format_text("NODES %d of link %d is not a node count from 1 to MAXNODES + 1 (%d).", nodes,
                                    link_, m_.nodes_dim));
        m_.nx1[l] = nodes;
        break;
      }
      case card_trapezoid:
      case card_trapezoid_subsurface:
      case card_trapezoid_erode:
      case card_trapezoid_subsurface_erode:
        type = code - card_trapezoid + link_trapezoid;  // 4, 5, 6, 7
        ++trap_links_;
        if (type & link_subsurface) ++trap_subsurface_;
        if (type & link_erodible) ++trap_erodible_;
        break;
      case card_breakpoint:
      case card_breakpoint_erode:
      case card_breakpoint_subsurface:
      case card_breakpoint_subsurface_erode: {
        static constexpr int words[] = {link_breakpoint, link_breakpoint | link_erodible,
                                        link_breakpoint | link_subsurface,
                                        link_breakpoint | link_subsurface | link_erodible};
        type = words[code - card_breakpoint];
        ++bp_links_;
        if (type & link_subsurface) ++bp_subsurface_;
        if (type & link_erodible) {
          ++bp_erodible_;
          number_erodible_bp();
        }
        break;
      }
      case card_erode:
        if (!(type & link_erodible)) type += link_erodible;
        if (type & link_breakpoint) number_erodible_bp();
        break;
      case card_subsurface:
        if (!(type & link_subsurface)) type += link_subsurface;
        break;
      case card_lake:
        type = link_lake;
        m_.ldex[l] = ++lake_number;
        ++lake_links_;
        m_.lakes_on = 1;
        break;
      case card_structure:
        type = link_structure;
        m_.nx1[l] = 2;
        ++structure_links_;
        break;
      case card_structtype: {
        next_token(line_, token);
        if (struct_type_of(lower_case(token).c_str()) == 0)
          return refuse(
              format_text("STRUCTTYPE %s of link %d is not a structure type.", shown_token(token).c_str(), link_));
        ++m_.num_struct_elems;
        break;
      }
      case card_mannings_n: {
        double n = 0.0;
        if (!value(n, of_link(code))) return false;
        if (n < 1e-8) {
          raise_own_message(format_text("Error encountered when reading the channel input file, link %d:\n", link_) +
                            "    Manning's Roughness is 0.000\n");
          return false;
        }
        mannings_n_[l] = n;
        has_mannings_n_[l] = 1;
        break;
      }
      case card_max_erosion:
        if (!value_at_least(max_erosion_[l], of_link(code), 0.0, true, "an erosion depth must not be negative."))
          return false;
        break;
      case card_gw_bed_conductivity:
        if (!value_at_least(bed_conductivity_[l], of_link(code), 0.0, true,
                            "a bed conductivity must not be negative."))
          return false;
        ++gw_links_;
        break;
      case card_gw_bed_thickness:
        if (!value_at_least(bed_thickness_[l], of_link(code), 0.0, false, "a bed thickness must be above 0."))
          return false;
        break;
      case card_numstructs: {
        int n = 0;
        if (!whole(n, of_link(code))) return false;
        if (n < 0) return out_of_range(of_link(code), "a number of structure elements must not be negative.");
        struct_sum_ += n;
        break;
      }
      case card_numrate: {
        // Each rating row is a line of three values.
        int n = 0;
        if (!whole(n, of_link(code))) return false;
        if (!count_fits(n, "NUMRATE", "rating table rows", 6)) return false;
        max_numrate_ = std::max(max_numrate_, n);
        break;
      }
      case card_npairs: {
        // Each pair is an X1 line of two values.
        int n = 0;
        if (!whole(n, of_link(code))) return false;
        if (!count_fits(n, "NPAIRS", "cross-section pairs", 7)) return false;
        m_.max_npairs = std::max(m_.max_npairs, n);
        if (type & link_breakpoint) ++sections_[l];
        break;
      }
      case card_numpts: {
        int n = 0;
        if (!whole(n, of_link(code))) return false;
        if (n < 0) return out_of_range(of_link(code), "a number of search-order cells must not be negative.");
        max_numpts_ = std::max(max_numpts_, n);
        break;
      }
      case card_num_interp: {
        int n = 0;
        if (!whole(n, of_link(code))) return false;
        m_.max_num_interp = std::max(m_.max_num_interp, n);
        break;
      }
      case card_pointsource: ++pointsources_; break;
      case card_pumpto: ++pumps_; break;
      case card_overbank:
        type += link_overbank;
        m_.overbank_links_on = 1;
        break;
      case card_backwater: type += link_backwater; break;
      default: break;
    }
  }
  m_.num_lakes = lake_number;
  m_.num_erodible_bp_links = erodible_bp;

  if (struct_sum_ != m_.num_struct_elems) {
    raise_own_message(format_text("\nThe sum of NUMSTRUCTS arguments is %lld, while the total number\n", struct_sum_) +
                      "of hydraulic structure element cards (e.g. WEIR, ROUND_CULVERT,\n" +
                      format_text("etc.) is %d.  This inconstency is intolerable.  Check your channel\n",
                                  m_.num_struct_elems) +
                      "input file.  Program terminated.\n");
    return false;
  }
  if (erodible_bp > 0 &&
      !table_fits((static_cast<long long>(erodible_bp) + 1) * (m_.nodes_dim + 1LL) * (m_.max_npairs + 1LL),
                  "erodible cross-section points (erodible break-point links times MAXNODES + 1 times NPAIRS)"))
    return false;
  if (!guarded_allocation("struct_list", [&] {
        if (structure_links_ > 0 || m_.num_struct_elems > 0) {
          m_.struct_elem_list.assign(static_cast<std::size_t>(m_.num_links) + 1, struct_link_index{});
          if (struct_sum_ >= 1)
            for (int k = 1; k <= m_.num_links; ++k) m_.struct_elem_list[static_cast<std::size_t>(k)] = {0, 10000, 0};
        }
        if (m_.num_struct_elems > 0) m_.struct_list.assign(static_cast<std::size_t>(m_.num_struct_elems) + 1, {});
        if (erodible_bp > 0) {
          m_.xbp_lnn.reset(erodible_bp, m_.nodes_dim, m_.max_npairs);
          m_.ybp_lnn.reset(erodible_bp, m_.nodes_dim, m_.max_npairs);
          m_.max_yp.reset(erodible_bp, m_.nodes_dim);
          m_.ch_sand_vol0.reset(erodible_bp, m_.nodes_dim);
        }
      }))
    return false;
  for (int k = 1; k <= m_.num_links; ++k) {
    const int s = sections_[static_cast<std::size_t>(k)];
    if (!breakpoint(k)) continue;
    if (s > 2)
      return refuse_file(
          format_text("break-point link %d gives %d cross-sections (NPAIRS cards); a link takes one or two.", k, s));
    max_tables_ = std::max(max_tables_, s);
  }
  return true;
}

// Pass 3: what was found, then the checks on the junctions and the links.
bool chan_reader::summary() {
  std::string text = "\n\nChannel input data:\n";
  text += format_text("  max. number of u.s. dependencies:      %d\n", max_upstream_);
  text += format_text("  number of trapezoidal links:           %d\n", trap_links_);
  text += format_text("    num w/ subsurface attribute:           %d\n", trap_subsurface_);
  text += format_text("    num w/ erodible attribute:             %d\n", trap_erodible_);
  text += format_text("  number of breakpoint links:            %d\n", bp_links_);
  text += format_text("    num w/ subsurface attribute:           %d\n", bp_subsurface_);
  text += format_text("    num w/ erodible attribute:             %d\n", bp_erodible_);
  text += format_text("    max number of xsec in any bp link:     %d\n", max_tables_);
  text += format_text("    max number of xsec pairs:              %d\n", m_.max_npairs);
  text += format_text("  number of lake links:                  %d\n", lake_links_);
  text += format_text("  number of hydraulic structure links:   %d\n", structure_links_);
  text += format_text("    total no. of hydr. structure elements: %d\n", m_.num_struct_elems);
  text += format_text("  number of groundwater links:           %d\n", gw_links_);
  if (trap_subsurface_ + bp_subsurface_ != gw_links_)
    text +=
        " ===> Error: the number of specified subsurface links does not match the number of subsurface \n"
        "parameters. Check your subsurface links to ensure that they specify the bed concuctivity and thickness\n";
  say(text);

  if (max_upstream_ > max_upstream_links) {
    raise_own_message(
        "Whoa there pardner!  You mean to tell me that you have more than 20\n"
        "channels flowing into one point?  How can that be?  I reckon that you\n"
        "or that new-fangled interface your a usin' have made a serious mistake.\n"
        "OR maybe you are trying to use this here model to simulate the runoff\n"
        "into the Great Lakes!.  In either case, I ain't gonna let you do it.\n"
        "Program terminated because the maximum number of upstream dependencies\n" +
        format_text("in the read_chan_input subroutine was equal to %d, which is, frankly, a\n", max_upstream_) +
        "reediculous number.  Fifteen yard penalty from the spot of the foul.\n");
    return false;
  }
  if (m_.num_links != connect_cards_) {
    raise_own_message(format_text("Your channel input file contains %d links, and %d CONNECT cards\n", m_.num_links,
                                  connect_cards_) +
                      "These two numbers must be equal.  Therefore, you have a major \n"
                      "problem with your channel input file.  WADRO cannot proceed.\n"
                      "Fifteen yard penalty from the line of scrimmage.\n"
                      "program terminated.\n");
    return false;
  }
  return true;
}

// Pass 4 (links with two sections): the nodes of a link's first and last
// section, from the nodes that carry an NPAIRS card.
bool chan_reader::table_nodes() {
  rewind();
  link_ = node_ = 0;
  while (next_line()) {
    const int code = next_card();
    if (code == card_link) {
      if (!link_card()) return false;
    } else if (code == card_node) {
      if (!node_card()) return false;
    } else if (code == card_npairs) {
      m_.table_num[node_][link_] = 1;
    }
  }
  for (int k = 1; k <= m_.num_links; ++k) {
    const auto l = static_cast<std::size_t>(k);
    if (!breakpoint(k) || sections_[l] < 2) continue;
    int marks = 0;
    for (int n = 1; n <= m_.nx1[l]; ++n) {
      if (m_.table_num[n][k] == 0) continue;
      if (++marks == 1) first_table_[l] = n;
      if (marks == sections_[l]) last_table_[l] = n;
    }
    if (last_table_[l] <= first_table_[l])
      return refuse_file(format_text("the two cross-sections of break-point link %d must stand at two different nodes "
                                "from 1 to NODES (%d), the first at the lower node.",
                                k, m_.nx1[l]));
  }
  return true;
}

// Pass 5: the node arrays, then the CONNECT cards from the file's start.
bool chan_reader::connectivity() {
  const int nodes = m_.nodes_dim;
  const int links = m_.links_dim;
  if (!guarded_allocation("channel node arrays", [&] {
        m_.uslinks.reset(links, std::max(max_upstream_, 1));
        for (block_2d<double>* a : {&m_.yp, &m_.qp, &m_.Fr, &m_.qp_vol, &m_.qp_vol_sed, &m_.bottom, &m_.bankfull_dep,
                                    &m_.bel, &m_.lnx, &m_.lny, &m_.sslope, &m_.sslope2, &m_.max_eros})
          a->reset(nodes, links);
        if (gw_links_ > 0 || m_.stream_loss_on) {
          m_.Krb.reset(nodes, links);
          m_.Mrb.reset(nodes, links);
        }
        if (pointsources_ > 0) {
          m_.stream_pointsource.reset(nodes, links);
          m_.point_withdrawn_vol.reset(nodes, links);
          m_.point_withdrawn_substep.reset(nodes, links);
          m_.point_withdrawn_sed.reset(nodes, links);
        }
        if (pumps_ > 0) m_.stream_pumps.reset(nodes, links);
      }))
    return false;

  rewind();
  std::vector<int> connected(static_cast<std::size_t>(m_.num_links) + 1, 0);
  for (int seen = 0; seen < m_.num_links;) {
    if (!next_line()) {
      raise_own_message(std::string("Premature end-of-file in the channel input file.\n") +
                        format_text("While searching for %d CONNECT cards\n", m_.num_links) +
                        "Program terminated in read_chan_input.\n");
      return false;
    }
    if (next_card() != card_connect) continue;
    ++seen;
    int link = 0, down = 0, upstream = 0;
    if (!whole(link, "the link of CONNECT")) return false;
    if (!link_in_range(card_connect, link)) return false;
    if (connected[static_cast<std::size_t>(link)]++)
      return refuse(format_text("CONNECT %d: link %d is connected twice.", link, link));
    if (!whole(down, format_text("the downstream link of CONNECT %d", link))) return false;
    if (down < 0 || down > m_.num_links)
      return refuse(format_text("CONNECT %d: the downstream link %d is neither 0 (the outlet) nor a link from 1 to %d.",
                                link, down, m_.num_links));
    if (down == link) return refuse(format_text("CONNECT %d: link %d flows into itself.", link, link));
    if (!whole(upstream, format_text("the number of upstream links of CONNECT %d", link))) return false;
    if (upstream < 0)
      return refuse(format_text("CONNECT %d: the number of upstream links %d is negative.", link, upstream));
    const auto l = static_cast<std::size_t>(link);
    m_.dslink[l] = down;
    m_.ndep[l] = upstream;
    for (int k = 1; k <= upstream; ++k) {
      std::string token;
      if (next_token(line_, token) == 0)
        return refuse(format_text("CONNECT %d lists %d upstream links where it announces %d.", link, k - 1, upstream));
      int up = 0;
      if (!whole_int(token, up))
        return refuse(format_text("upstream link %d of CONNECT %d is \"%s\", not a whole number.", k, link,
                                  shown_token(token).c_str()));
      if (up < 1 || up > m_.num_links)
        return refuse(format_text("CONNECT %d: the upstream link %s is not a link from 1 to %d.", link, token.c_str(),
                                  m_.num_links));
      for (int j = 1; j < k; ++j)
        if (m_.uslinks[link][j] == up)
          return refuse(format_text("CONNECT %d lists the upstream link %d twice.", link, up));
      m_.uslinks[link][k] = up;
    }
    std::string extra;
    // A '#' starts a comment after the card, as on every other line.
    if (next_token(line_, extra) != 0 && !extra.empty() && extra[0] != '#')
      return refuse(format_text("CONNECT %d lists more upstream links than the %d it announces.", link, upstream));
  }
  return true;
}

// The CONNECT cards agree with each other and form a tree: every upstream
// link listed flows into the link that lists it, every link that flows
// into another is listed there, and no link reaches itself downstream.
bool chan_reader::network_holds() {
  const int links = m_.num_links;
  for (int k = 1; k <= links; ++k) {
    const auto l = static_cast<std::size_t>(k);
    for (int u = 1; u <= m_.ndep[l]; ++u) {
      const int up = m_.uslinks[k][u];
      const int into = m_.dslink[static_cast<std::size_t>(up)];
      if (into != k)
        return refuse_file(format_text("CONNECT %d lists link %d upstream, but CONNECT %d sends link %d into %s.", k,
                                       up, up, up,
                                       into == 0 ? "the outlet (0)" : format_text("link %d", into).c_str()));
    }
    const int down = m_.dslink[l];
    if (down == 0) continue;
    bool listed = false;
    for (int u = 1; u <= m_.ndep[static_cast<std::size_t>(down)] && !listed; ++u) listed = m_.uslinks[down][u] == k;
    if (!listed)
      return refuse_file(format_text("CONNECT %d sends link %d into link %d, but CONNECT %d does not list it among "
                                     "its upstream links.",
                                     k, k, down, down));
  }
  // Each walk downstream ends at the outlet: a link met again on the walk
  // closes a loop.
  std::vector<char> state(static_cast<std::size_t>(links) + 1, 0);  // 0 new, 1 on the walk, 2 reaches the outlet
  for (int k = 1; k <= links; ++k) {
    int at = k;
    while (at != 0 && state[static_cast<std::size_t>(at)] == 0) {
      state[static_cast<std::size_t>(at)] = 1;
      at = m_.dslink[static_cast<std::size_t>(at)];
    }
    if (at != 0 && state[static_cast<std::size_t>(at)] == 1)
      return refuse_file(format_text("the links downstream of link %d come back to link %d: the network has a loop.",
                                     k, at));
    for (at = k; at != 0 && state[static_cast<std::size_t>(at)] == 1; at = m_.dslink[static_cast<std::size_t>(at)])
      state[static_cast<std::size_t>(at)] = 2;
  }
  return true;
}

// Pass 6: the link blocks, from the line after the last CONNECT card.
bool chan_reader::link_data() {
  link_ = node_ = element_ = 0;
  std::string token;
  // A card of a node needs the NODE card of its block first.
  auto at_node = [&](int code) {
    if (node_ >= 1) return true;
    if (link_ == 0) return refuse(format_text("%s comes before the first LINK card.", card_name(code).c_str()));
    return refuse(format_text("%s of link %d comes before the first NODE card of its block.", card_name(code).c_str(),
                              link_));
  };
  while (next_line()) {
    const int code = next_card();
    const int type = m_.ltype[static_cast<std::size_t>(link_)];
    switch (code) {
      case card_link:
        if (!link_card()) return false;
        node_ = 0;
        break;
      case card_node: {
        if (link_ == 0) return refuse("NODE comes before the first LINK card.");
        if (!node_card()) return false;
        const int ends = m_.nx1[static_cast<std::size_t>(link_)];
        if ((type & (link_trapezoid | link_breakpoint)) && ends >= 1 && node_ > ends)
          return refuse(format_text("NODE %d of link %d is beyond the %d node ends of its NODES card.", node_, link_,
                                    ends));
        break;
      }
      case card_elev: {
        if (!at_node(code)) return false;
        int& first = elev_line_[node_][link_];
        if (first != 0)
          return refuse(format_text("node %d of link %d has a second ELEV card; its first is at line %d.", node_,
                                    link_, first));
        if (!elevation(m_.bel[node_][link_], of_node(code))) return false;
        first = line_no_;
        break;
      }
      case card_xsec:
        if (!at_node(code)) return false;
        got_xsec_[node_][link_] = type;
        break;
      case card_bottom_width:
        if (!at_node(code) ||
            !value_at_least(m_.bottom[node_][link_], of_node(code), 0.0, true, "a bottom width must not be negative."))
          return false;
        break;
      case card_bankfull_depth:
        // 0 is what leaving the card out gives: the bank at the bed, which
        // only OVERBANK and BACKWATER links (and a compound section) use.
        if (!at_node(code) || !value_at_least(m_.bankfull_dep[node_][link_], of_node(code), 0.0, true,
                                              "a bankfull depth must not be negative."))
          return false;
        break;
      case card_side_slope:
        if (!at_node(code) ||
            !value_at_least(m_.sslope[node_][link_], of_node(code), 0.0, true, "a side slope must not be negative."))
          return false;
        break;
      case card_x_y:
        if (!at_node(code) || !value(m_.lnx[node_][link_], "the X of " + of_node(code)) ||
            !value(m_.lny[node_][link_], "the Y of " + of_node(code)))
          return false;
        break;
      case card_max_erosion:
        // Before the first NODE card it is the link's value (counting pass).
        if (!value_at_least(m_.max_eros[node_][link_], node_ >= 1 ? of_node(code) : of_link(code), 0.0, true,
                            "an erosion depth must not be negative."))
          return false;
        break;
      case card_numstructs:
        if (!m_.struct_elem_list.empty() &&
            !whole(m_.struct_elem_list[static_cast<std::size_t>(link_)].count, of_link(code)))
          return false;
        break;
      case card_structtype: {
        ++element_;
        struct_link_index& index = m_.struct_elem_list[static_cast<std::size_t>(link_)];
        index.first = std::min(index.first, element_);
        index.last = std::max(index.last, element_);
        struct_elem& e = m_.struct_list[static_cast<std::size_t>(element_)];
        next_token(line_, token);
        e.type = struct_type_of(lower_case(token).c_str());
        if (e.type != struct_rating_curve && e.type != struct_rule_curve && e.type != struct_scheduled_release) break;
        next_token(line_, token);
        const bool by_time = e.type == struct_scheduled_release;
        const int missing = e.type == struct_rating_curve ? 85 : by_time ? 87 : 89;
        if (token.empty()) {
          set_fatal_error(missing);
          return false;
        }
        // The series of exactly that name.
        if (by_time)
          e.release_series = series_named(m_.series, token);
        else
          e.elev_series = series_named(m_.elevation_series, token);
        if (e.release_series == nullptr && e.elev_series == nullptr) {
          print_console(format_text("Error: %s, line %d: STRUCTTYPE of link %d names the %s \"%s\", which %s "
                                    "does not give (a series is named by its whole name).\n",
                                    file_text().c_str(), line_no_, link_, by_time ? "time series" : "elevation series",
                                    shown_token(token).c_str(), by_time ? "TIME_SERIES_FILE" : "ELEV_SERIES_FILE"));
          global_error.file_kind = token;
          set_fatal_error(missing + 1);
          return false;
        }
        break;
      }
      case card_pointsource: {
        const bool lake = (type & link_lake) != 0;
        if (!lake && !at_node(code)) return false;
        next_token(line_, token);
        const int node = lake ? 1 : node_;
        const std::string subject = lake ? of_link(code) : of_node(code);
        if (token.empty()) return refuse(subject + " names no time series.");
        const time_series* series = series_named(m_.series, token);
        if (series == nullptr)
          return refuse(format_text("%s names the time series \"%s\", which TIME_SERIES_FILE does not give (a series "
                                    "is named by its whole name).",
                                    subject.c_str(), shown_token(token).c_str()));
        m_.stream_pointsource[node][link_] = series;
        // Only the nodes of channel links take a point source: on a lake or a
        // structure the series is kept but adds no water, so say so.
        if (lake || (type & link_structure) != 0)
          give_startup_warning(
              m_, format_text("%s, line %d: %s names the time series \"%s\", but link %d is a %s: POINTSOURCE "
                              "feeds the nodes of channel links only, so this series adds no water.",
                              file_text().c_str(), line_no_, subject.c_str(), shown_token(token).c_str(), link_,
                              lake ? "lake" : "structure"));
        break;
      }
      case card_pumpto: {
        if (!at_node(code)) return false;
        {
          // Two whole numbers, then the flow type and the series name.
          std::string rest = line_;
          int v = 0;
          for (const char* which : {"first", "second"})
            if (!checked(next_whole_int(rest, v, &token_),
                         format_text("the %s value of %s", which, of_node(code).c_str()), "a whole number"))
              return false;
        }
        pump_record* pump = read_pump(m_.pump_list, line_, link_, type, m_.series, m_.elevation_series);
        if (pump == nullptr) return false;
        pump->pump_node = node_;
        m_.stream_pumps[node_][link_] = pump;
        const bool by_time = pump->pump_by_ts == 1;
        if ((by_time ? static_cast<const void*>(pump->release_series) : pump->elev_series) == nullptr) {
          if (pump->series_name.empty())
            return refuse(format_text("%s names no %s for its rate.", of_node(code).c_str(),
                                      by_time ? "time series" : "elevation series"));
          return refuse(
              format_text("%s takes its rate from the %s \"%s\", which %s does not give (a series is named "
                          "by its whole name).",
                          of_node(code).c_str(), by_time ? "time series" : "elevation series",
                          shown_token(pump->series_name).c_str(), by_time ? "TIME_SERIES_FILE" : "ELEV_SERIES_FILE"));
        }
        break;
      }
      default:
        if (!structure_card(code)) return false;
        break;
    }
    if (fatal() || !no_number_left(code)) return false;
  }
  return true;
}

// The field cards of a structure element write into the element of the
// latest STRUCTTYPE card (none before the first).
bool chan_reader::structure_card(int code) {
  double struct_elem::*field = nullptr;
  switch (code) {
    case card_length:
    case card_crest_length: field = &struct_elem::length; break;
    case card_upinvert:
    case card_crest_low_elev: field = &struct_elem::up_invert; break;
    case card_downinvert: field = &struct_elem::down_invert; break;
    case card_slope: field = &struct_elem::slope; break;
    case card_inlet_disch_coeff:
    case card_discharge_coeff_forward: field = &struct_elem::forward_coeff; break;
    case card_rev_flow_disch_coeff:
    case card_discharge_coeff_reverse: field = &struct_elem::reverse_coeff; break;
    case card_width:
    case card_diameter:
    case card_a_value:
    case card_steep_slope: field = &struct_elem::width; break;
    case card_height:
    case card_b_value:
    case card_shallow_slope: field = &struct_elem::height; break;
    case card_crest_low_loc: field = &struct_elem::crest_low_loc; break;
    case card_rough_coeff: field = &struct_elem::rough_coeff; break;
    default: return true;
  }
  if (element_ == 0)
    return refuse(format_text("%s of link %d comes before any STRUCTTYPE card.", card_name(code).c_str(), link_));
  double& v = m_.struct_list[static_cast<std::size_t>(element_)].*field;
  const std::string subject =
      format_text("%s of structure element %d of link %d", card_name(code).c_str(), element_, link_);
  switch (code) {
    case card_upinvert:
    case card_downinvert:
    case card_crest_low_elev: return elevation(v, subject);
    case card_length:
    case card_crest_length:
    case card_width:
    case card_diameter:
    case card_height: return value_at_least(v, subject, 0.0, true, "a length must not be negative.");
    case card_inlet_disch_coeff:
    case card_discharge_coeff_forward:
    case card_rev_flow_disch_coeff:
    case card_discharge_coeff_reverse:
    case card_rough_coeff: return value_at_least(v, subject, 0.0, true, "a coefficient must not be negative.");
    default: return value(v, subject);
  }
}

// Pass 7: the bed's groundwater values, 1/n and the trapezoid sections.
bool chan_reader::derived() {
  for (int k = 1; k <= m_.num_links; ++k) {
    const auto l = static_cast<std::size_t>(k);
    const int type = m_.ltype[l];
    const bool channel = (type & (link_trapezoid | link_breakpoint)) != 0;
    if (!m_.Krb.empty()) {
      const bool own = channel && (type & link_subsurface);
      for (int n = 1; n <= m_.nx1[l]; ++n) {
        m_.Krb[n][k] = own ? bed_conductivity_[l] : m_.k_river;
        m_.Mrb[n][k] = own ? bed_thickness_[l] : m_.m_river;
      }
    }
    if (!(type & link_lake)) m_.ldex[l] = k;  // a lake link keeps its lake number
    if (!channel) continue;
    if (!has_mannings_n_[l]) return refuse_file(format_text("channel link %d has no MANNINGS_N card.", k));
    if (m_.nx1[l] < 2)
      return refuse_file(format_text("channel link %d has %d node ends (NODES); a channel link needs 2 or more.", k,
                                m_.nx1[l]));
    m_.inv_mannings_n[l] = 1.0 / mannings_n_[l];
    if (type & link_breakpoint) {
      if (sections_[l] == 0) {
        raise_own_message(format_text("Error: Cross section parameters not found for link %d.\n", k));
        return false;
      }
      continue;
    }
    int xsec = 0;
    for (int n = 1; n <= m_.nx1[l]; ++n)
      if (got_xsec_[n][k] == type) xsec = n;
    if (xsec == 0) {
      raise_own_message(format_text("Error: Cross section parameters not found for link %d.\n", k));
      return false;
    }
    const double z = m_.sslope[xsec][k];
    const double b = m_.bottom[xsec][k];
    if (!(z >= 0.0) || (!(b > 0.0) && !(z > 0.0)))
      return refuse_file(format_text("the trapezoid of link %d (BOTTOM_WIDTH %g, SIDE_SLOPE %g) has no cross-section: "
                                "the side slope must not be negative and the bottom width and side slope not both 0.",
                                k, b, z));
    for (int n = 1; n <= m_.nx1[l]; ++n) {
      m_.sslope[n][k] = z;
      m_.bottom[n][k] = b;
      m_.bankfull_dep[n][k] = m_.bankfull_dep[xsec][k];
      if (type & link_erodible) m_.max_eros[n][k] = m_.max_eros[xsec][k];
    }
  }
  return true;
}

// Pass 8: the break-point sections, gathered link by link and handed to the
// table builder once a link's last section is complete.
bool chan_reader::sections() {
  if (m_.max_num_interp < 1) {
    raise_own_message(
        "Error: the number of interpolation points has not been specifiedfor any table. Each break-point "
        "cross-section table should have a NUM_INTERP ### card below the NPAIRS card\n");
    return false;
  }
  // Columns: one table per node of an erodible link, one per link with one
  // section, one per node from the first section to the last otherwise.
  int tables = 0;
  for (int k = 1; k <= m_.num_links; ++k) {
    const auto l = static_cast<std::size_t>(k);
    if (!breakpoint(k)) continue;
    if (m_.ltype[l] & link_erodible) tables += m_.nx1[l];
    else if (sections_[l] == 2) tables += last_table_[l] - first_table_[l] + 1;
    else tables += 1;
  }
  m_.num_xsec_tables = tables;
  const int rows = m_.max_num_interp;
  if (!table_fits((rows + 1LL) * (tables + 1LL),
                  format_text("break-point table entries (NUM_INTERP %d + 1 times %d tables + 1)", rows, tables)))
    return false;
  if (!guarded_allocation("break-point tables", [&] {
        for (block_2d<double>* a : {&m_.xarea, &m_.xtw, &m_.xk, &m_.xp}) a->reset(rows, tables);
        if (m_.chan_mesh_on) {
          m_.xi1.reset(rows, tables);
          m_.xdkda.reset(rows, tables);
        }
        m_.numpairs.assign(static_cast<std::size_t>(tables) + 1, 0);
        m_.numhts.assign(static_cast<std::size_t>(tables) + 1, 0);
        m_.ht_spc.assign(static_cast<std::size_t>(tables) + 1, 0.0);
        gather_.stations.reset(m_.max_npairs, 2);
        gather_.elevations.reset(m_.max_npairs, 2);
      }))
    return false;
  const bool show = !(m_.super_quiet_on || console_quiet);
  if (show) print_console("Reading and interpolating break-point cross-sections ");

  rewind();
  link_ = node_ = 0;
  section_ = pairs_read_ = 0;
  auto incomplete = [&] {
    return section_ > 0 && pairs_read_ < gather_.section_npairs[static_cast<std::size_t>(section_)];
  };
  auto fewer_x1 = [&] {
    return refuse(format_text("there are fewer X1 cards than the NPAIRS card specifies for table %d in link %d.",
                              section_, link_));
  };
  while (next_line()) {
    const int code = next_card();
    const bool current_bp = breakpoint(link_);
    switch (code) {
      case card_link:
        if (current_bp && incomplete()) return fewer_x1();
        if (!link_card()) return false;
        node_ = section_ = pairs_read_ = 0;
        if (breakpoint(link_)) {
          const auto l = static_cast<std::size_t>(link_);
          gather_.link = link_;
          gather_.nx1 = m_.nx1[l];
          gather_.link_type = m_.ltype[l];
          gather_.sections = sections_[l];
          gather_.first_node = sections_[l] == 2 ? first_table_[l] : 1;
          gather_.last_node = sections_[l] == 2 ? last_table_[l] : 1;
          gather_.section_node.assign(3, 0);
          gather_.section_npairs.assign(3, 0);
          gather_.section_num_interp.assign(3, 0);
          gather_.mannings_n = mannings_n_[l];
        }
        break;
      case card_node:
        if (!node_card()) return false;
        break;
      case card_npairs: {
        if (!current_bp) break;
        if (incomplete()) return fewer_x1();
        int npairs = 0;
        if (!whole(npairs, of_node(code))) return false;
        if (++section_ > gather_.sections) break;  // counted in the counting pass: cannot happen
        if (npairs < 1)
          return refuse(format_text("NPAIRS %d of table %d in link %d: a section has 1 pair or more.", npairs,
                                    section_, link_));
        const auto s = static_cast<std::size_t>(section_);
        gather_.section_node[s] = node_;
        gather_.section_npairs[s] = npairs;
        pairs_read_ = 0;
        break;
      }
      case card_num_interp:
        if (current_bp && section_ > 0 &&
            !whole(gather_.section_num_interp[static_cast<std::size_t>(section_)], of_node(code)))
          return false;
        break;
      case card_x1: {
        if (!current_bp) break;
        if (section_ == 0)
          return refuse(format_text("X1 card of link %d comes before the NPAIRS card of its table.", link_));
        const auto s = static_cast<std::size_t>(section_);
        if (pairs_read_ >= gather_.section_npairs[s]) {
          raise_own_message(format_text(
              "\n\nError: There are more X1 cards than the NPAIRS card specifies \nfor table %d in link %d.\n",
              section_, link_));
          return false;
        }
        ++pairs_read_;
        for (int which = 0; which < 2; ++which) {
          double& v = which == 0 ? gather_.stations[pairs_read_][section_] : gather_.elevations[pairs_read_][section_];
          const std::string subject = format_text("the %s of X1 card %d of table %d in link %d",
                                                  which == 0 ? "station" : "elevation", pairs_read_, section_, link_);
          if (!value(v, subject)) return false;
          if (std::fabs(v) > longest_length)
            return out_of_range(subject, format_text("a station or elevation of a cross-section lies within %.0f m "
                                                     "of 0.",
                                                     longest_length));
        }
        if (section_ == gather_.sections && pairs_read_ == gather_.section_npairs[s]) {
          if (!build_sections()) return false;
          if (show) print_console(".");
        }
        break;
      }
      default: break;
    }
  }
  if (breakpoint(link_) && incomplete()) return fewer_x1();
  if (show) print_console("\n");
  return true;
}

bool chan_reader::build_sections() {
  if (gather_.sections == 2 && (gather_.section_node[1] != gather_.first_node ||
                                gather_.section_node[2] != gather_.last_node))
    return refuse(format_text("the two cross-sections of break-point link %d must be given in the order of their "
                              "nodes (%d, then %d).",
                              gather_.link, gather_.first_node, gather_.last_node));
  read_bp_xsecs(m_, gather_, tables_filled_);
  return !fatal();
}

// Every link has its block and its type, and every channel link its node
// spacing and the bed elevation of each of its node ends.
bool chan_reader::complete() {
  constexpr int kinds = link_trapezoid | link_breakpoint | link_lake | link_structure;
  for (int k = 1; k <= m_.num_links; ++k) {
    const auto l = static_cast<std::size_t>(k);
    if (link_line_[l] == 0) return refuse_file(format_text("link %d has no LINK block.", k));
    const int type = m_.ltype[l];
    if ((type & kinds) == 0)
      return refuse_file(format_text("link %d (LINK block at line %d) has no type card: TRAPEZOID, BREAKPOINT (or "
                                     "one of their forms), LAKE or STRUCTURE.",
                                     k, link_line_[l]));
    if ((type & (link_trapezoid | link_breakpoint)) == 0) continue;
    if (!(m_.dx[l] > 0.0)) return refuse_file(format_text("channel link %d has no DX card.", k));
    for (int n = 1; n <= m_.nx1[l]; ++n)
      if (elev_line_[n][k] == 0) return refuse_file(format_text("node %d of link %d has no ELEV card.", n, k));
  }
  return true;
}

// Pass 9: computational nodes, and the beds and stages at the start. ELEV
// values stand at the node ends of a channel link, so each computational
// node takes the mean of its two ends; a lake or structure link has no
// second end for its last node, which is averaged with the unset entry
// beyond it (nothing routes on that value).
void chan_reader::node_counts() {
  for (int k = 1; k <= m_.num_links; ++k) {
    const auto l = static_cast<std::size_t>(k);
    const bool channel = (m_.ltype[l] & (link_trapezoid | link_breakpoint)) != 0;
    m_.nx[l] = channel ? m_.nx1[l] - 1 : m_.nx1[l];
    m_.og_nx1[l] = m_.nx[l];
    for (int n = 1; n <= m_.nx[l]; ++n) {
      const double beyond = n + 1 <= m_.bel.rows() ? m_.bel[n + 1][k] : 0.0;
      m_.bel[n][k] = (m_.bel[n][k] + beyond) * 0.5;
      m_.yp[n][k] = m_.bel[n][k];
      m_.qp[n][k] = 0.0;
    }
  }
}

// The grid-stream file: which link/node pairs each stream cell feeds, and
// with what fraction of the cell (channel/grid_stream_input.h).
bool chan_reader::grid_stream() { return read_grid_stream(m_); }

// The lakes: their records, their starting level, volume and cells, and a
// copy of the network as read.
bool chan_reader::lakes() {
  const int lakes = m_.num_lakes;
  const auto per_lake = static_cast<std::size_t>(lakes) + 2;
  if (max_numrate_ > 0 &&
      !table_fits((lakes + 1LL) * (max_numrate_ + 1LL), "lake rating entries (lakes + 1 times NUMRATE + 1)"))
    return false;
  if (!guarded_allocation("lake arrays", [&] {
        for (std::vector<double>* v : {&m_.minwse, &m_.initwse, &m_.maxwse, &m_.lake_volume, &m_.prevlake_volume,
                                       &m_.lake_volume_last_chan, &m_.lake_area, &m_.lake_elev, &m_.lake_in_dv,
                                       &m_.lake_out_dv, &m_.Mlake})
          v->assign(per_lake, 0.0);
        for (std::vector<int>* v : {&m_.numpts, &m_.yes_static_lake, &m_.numrate, &m_.yes_defined_curve_lake,
                                    &m_.lake_cells, &m_.calc_loss})
          v->assign(per_lake, 0);
        m_.lake_search.assign(per_lake, {});
        if (max_numrate_ > 0) {
          m_.lake_rate_elev.reset(lakes + 1, max_numrate_);
          m_.lake_rate_volume.reset(lakes + 1, max_numrate_);
          m_.lake_rate_area.reset(lakes + 1, max_numrate_);
        }
        if (m_.lake_mask.size() < static_cast<std::size_t>(m_.num_cells) + 1)
          m_.lake_mask.assign(static_cast<std::size_t>(m_.num_cells) + 1, 0);
        if (m_.new_flooded_grid.size() < static_cast<std::size_t>(m_.num_cells) + 1)
          m_.new_flooded_grid.assign(static_cast<std::size_t>(m_.num_cells) + 1, 0);
      }))
    return false;

  rewind();
  int lake = 0;
  link_ = 0;
  std::vector<char> level_given(per_lake, 0);
  auto no_lake = [&](int code) {
    return refuse(format_text("%s of link %d comes before any LAKE card.", card_name(code).c_str(), link_));
  };
  while (next_line()) {
    const int code = next_card();
    const auto k = static_cast<std::size_t>(lake);
    switch (code) {
      case card_link:
        if (!link_card()) return false;
        break;
      case card_lake:
        ++lake;
        m_.lake2link[static_cast<std::size_t>(link_)] = lake;
        break;
      case card_mlake:
        if (lake == 0) return no_lake(code);
        if (!value_at_least(m_.Mlake[k], format_text("MLAKE of lake %d", lake), 0.0, false,
                            "a lake-bed thickness must be above 0.") ||
            !no_number_left(code))
          return false;
        m_.calc_loss[k] = 1;
        any_mlake_ = true;
        break;
      case card_static:
        if (lake == 0) return no_lake(code);
        m_.yes_static_lake[k] = 1;
        break;
      case card_minwse:
      case card_initwse:
      case card_maxwse: {
        if (lake == 0) return no_lake(code);
        std::vector<double>& v = code == card_minwse ? m_.minwse : code == card_initwse ? m_.initwse : m_.maxwse;
        if (!elevation(v[k], format_text("%s of lake %d", card_name(code).c_str(), lake)) || !no_number_left(code))
          return false;
        if (code == card_initwse) level_given[k] = 1;
        break;
      }
      case card_numrate: {
        if (lake == 0) return no_lake(code);
        int n = 0;
        if (!whole(n, format_text("NUMRATE of lake %d", lake)) || !no_number_left(code)) return false;
        if (n < 1) return refuse(format_text("NUMRATE %d of lake %d: a rating table has 1 row or more.", n, lake));
        m_.numrate[k] = n;
        for (int r = 1; r <= n; ++r) {
          if (!next_line())
            return refuse_file(
                format_text("the rating table of lake %d ends after %d of its %d rows.", lake, r - 1, n));
          const std::string row = format_text("row %d of the rating table of lake %d", r, lake);
          double& z = m_.lake_rate_elev[lake][r];
          if (!elevation(z, "the elevation of " + row) ||
              !value_at_least(m_.lake_rate_volume[lake][r], "the volume of " + row, 0.0, true,
                              "a volume must not be negative.") ||
              !value_at_least(m_.lake_rate_area[lake][r], "the area of " + row, 0.0, true,
                              "an area must not be negative.") ||
              !no_number_left(code))
            return false;
          if (r > 1 && (!(z > m_.lake_rate_elev[lake][r - 1]) ||
                        m_.lake_rate_volume[lake][r] < m_.lake_rate_volume[lake][r - 1]))
            return refuse(format_text("%s: the elevations of a rating table must rise and its volumes must not fall "
                                      "from row to row.",
                                      row.c_str()));
        }
        m_.yes_defined_curve_lake[k] = 1;
        break;
      }
      case card_numpts: {
        if (lake == 0) return no_lake(code);
        int n = 0;
        if (!whole(n, format_text("NUMPTS of lake %d", lake)) || !no_number_left(code)) return false;
        if (n < 0)
          return out_of_range(format_text("NUMPTS of lake %d", lake), "a number of cells must not be negative.");
        m_.numpts[k] = n;
        std::vector<std::pair<int, int>>& cells = m_.lake_search[k];
        cells.clear();
        for (int p = 1; p <= n; ++p) {
          if ((p - 1) % search_pairs_per_line == 0 && !next_line())
            return refuse_file(
                format_text("the search-order cells of lake %d end after %d of its %d cells.", lake, p - 1, n));
          int r = 0, c = 0;
          if (!whole(r, format_text("the row of search-order cell %d of lake %d", p, lake)) ||
              !whole(c, format_text("the column of search-order cell %d of lake %d", p, lake)))
            return false;
          if (!cell_in_grid(m_, r, c) || mask_cell(m_, r, c) == 0)
            return refuse(format_text("search-order cell %d (row %d, column %d) of lake %d is not a cell of the "
                                      "watershed.",
                                      p, r, c, lake));
          cells.emplace_back(r, c);
        }
        break;
      }
      default: break;
    }
  }
  for (int l = 1; l <= lakes; ++l)
    if (!level_given[static_cast<std::size_t>(l)])
      return refuse_file(format_text("lake %d has no INITWSE card (its water surface elevation at the start).", l));

  const double cell_area = m_.grid_size * m_.grid_size;
  for (int l = 1; l <= lakes; ++l) {
    const auto k = static_cast<std::size_t>(l);
    print_console(format_text("Minimum Water Surface Elevation Lake #%d: %.2lf\n", l, m_.minwse[k]) +
                  format_text("Initial Water Surface Elevation Lake #%d: %.2lf\n", l, m_.initwse[k]) +
                  format_text("Maximum Water Surface Elevation Lake #%d: %.2lf\n", l, m_.maxwse[k]) +
                  format_text("number of coords for lake #%d's search order: %d\n", l, m_.numpts[k]));
    if (any_mlake_ && m_.calc_loss[k] == 1)
      print_console(format_text("Simulating Lake Losses for Lake #%d, Bed Thickness: %.1lf m\n", l, m_.Mlake[k]));
    m_.lake_volume[k] = 0.0;
    m_.lake_cells[k] = 0;
    m_.lake_in_dv[k] = 0.0;
    m_.lake_out_dv[k] = 0.0;
    const double level = m_.initwse[k];
    auto join = [&](int cell) {
      m_.lake_mask[static_cast<std::size_t>(cell)] = l;
      ++m_.lake_cells[k];
      if (any_mlake_ && m_.calc_loss[k] == 1 && m_.gw_on &&
          static_cast<std::size_t>(cell) < m_.gwbound.size())
        m_.gwbound[static_cast<std::size_t>(cell)] = 7;
    };
    sort_search_order(l);
    const bool curve = m_.yes_defined_curve_lake[k] == 1;
    for (const auto& [r, c] : m_.lake_search[k]) {
      const int cell = mask_cell(m_, r, c);
      const double ground = m_.elev[static_cast<std::size_t>(cell)];
      if (curve && m_.yes_static_lake[k]) {
        join(cell);
      } else if (level > ground + 1e-7) {
        join(cell);
        if (!curve) m_.lake_volume[k] += (level - ground) * cell_area;
      }
    }
    if (curve) {
      m_.lake_elev[k] = level;
      m_.lake_volume[k] =
          lake_rating_interp(l, level, m_.numrate[k], m_.lake_rate_elev, m_.lake_rate_volume);
      m_.lake_area[k] =
          lake_rating_interp(l, m_.lake_volume[k], m_.numrate[k], m_.lake_rate_volume, m_.lake_rate_area);
      m_.prevlake_volume[k] = m_.lake_volume[k];
    } else {
      if (m_.lake_cells[k] == 0) {
        print_console(format_text("The initial water surface elevation specified for lake %d is below all overland "
                                  "cell elevations in the lake \n",
                                  l) +
                      "Consider raising you initial lake elevation to inundate at least one overland cell in the "
                      "lake \n"
                      "WADRO will proceed with your specified initial water surface elevation assuming one overland "
                      "cell is inundated \n"
                      "Expect problems if you choose to proceed in this manner \n");
        m_.lake_cells[k] = 1;
      }
      m_.lake_elev[k] = level;
      m_.prevlake_volume[k] = m_.lake_volume[k];
      m_.lake_volume_last_chan[k] = m_.lake_volume[k];
      m_.lake_area[k] = m_.lake_cells[k] * cell_area;
    }
    if (fatal()) return false;
  }
  save_network();
  return !fatal();
}

// A lake floods its search-order cells lowest first and gives them back
// highest first: the cells are kept in the order of their ground (cells of
// equal ground in the file's order), each once.
void chan_reader::sort_search_order(int lake) {
  std::vector<std::pair<int, int>>& cells = m_.lake_search[static_cast<std::size_t>(lake)];
  const auto ground = [&](const std::pair<int, int>& rc) {
    return m_.elev[static_cast<std::size_t>(mask_cell(m_, rc.first, rc.second))];
  };
  const auto lower = [&](const std::pair<int, int>& a, const std::pair<int, int>& b) { return ground(a) < ground(b); };
  const bool sorted = std::is_sorted(cells.begin(), cells.end(), lower);
  std::stable_sort(cells.begin(), cells.end(), lower);
  std::vector<std::pair<int, int>> once;
  once.reserve(cells.size());
  for (const auto& rc : cells)
    if (std::find(once.begin(), once.end(), rc) == once.end()) once.push_back(rc);
  const bool repeated = once.size() != cells.size();
  cells.swap(once);
  m_.numpts[static_cast<std::size_t>(lake)] = static_cast<int>(cells.size());
  if (!sorted)
    print_console(format_text("Note: the search order of lake %d does not rise with the ground; the lake floods its "
                              "cells lowest first.\n",
                              lake));
  if (repeated)
    print_console(format_text("Note: the search order of lake %d names a cell more than once; it counts once.\n", lake));
}

// The links' node counts were copied with the node counts (og_nx1).
void chan_reader::save_network() {
  const int links = m_.num_links;
  guarded_allocation("og_lytpe", [&] {
    m_.og_num_links = links;
    m_.og_ndep.assign(static_cast<std::size_t>(links) + 2, 0);
    m_.og_dslink.assign(static_cast<std::size_t>(links) + 2, 0);
    m_.og_ltype.assign(static_cast<std::size_t>(links) + 2, 0);
    m_.og_uslinks.reset(links + 1, std::max(max_upstream_, 1));
    for (int k = 1; k <= links; ++k) {
      const auto l = static_cast<std::size_t>(k);
      m_.og_ndep[l] = m_.ndep[l];
      m_.og_dslink[l] = m_.dslink[l];
      m_.og_ltype[l] = m_.ltype[l];
      for (int u = 1; u <= m_.ndep[l]; ++u) m_.og_uslinks[k][u] = m_.uslinks[k][u];
    }
  });
}

}  // namespace

int chan_card_code(std::string& line) {
  std::size_t start = 0;
  while (start < line.size() && is_word_end(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !is_word_end(line[end])) ++end;
  const std::string word = lower_case(line.substr(start, end - start));
  line.erase(0, end);
  if (word.empty()) return card_unknown;
  for (const card_word& w : card_words)
    if (w.word == word) return w.code;
  return card_unknown;
}

int read_chan_input(model& m) {
  chan_reader reader(m);
  return reader.read();
}
