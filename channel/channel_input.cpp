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
#include "channel/ex_section.h"
#include "channel/lake_rating.h"
#include "core/errors.h"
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
  // Lines.
  bool next_line() { return read_input_line(line_, f_) != 0; }
  void rewind() { std::rewind(f_.file); }
  int next_card() { return chan_card_code(line_); }
  double number() {
    double v = 0.0;
    next_double(line_, v);
    return v;
  }
  int whole() {
    int v = 0;
    next_int(line_, v);
    return v;
  }
  bool quiet() const { return m_.super_quiet_on || m_.toolbox_run || console_quiet; }
  void say(const std::string& text) {
    if (!quiet()) print_console(text);
    write_summary(m_, text);
  }
  // A value the network cannot hold: the message names the file, the card
  // and the value; code 4000.
  bool refuse(const std::string& what) {
    raise_own_message(format_text("Error in the channel input file %s: %s\n", f_.name.c_str(), what.c_str()));
    return false;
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

  bool header();
  bool counting();
  bool summary();
  bool table_nodes();
  bool connectivity();
  bool link_data();
  bool structure_card(int code);
  bool derived();
  bool sections();
  bool build_sections();
  void node_counts();
  bool grid_stream();
  bool lakes();
  void save_network();

  model& m_;
  file_object& f_;
  std::string line_;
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
  // The section being gathered in the sections pass.
  bp_link_sections gather_;
  int section_ = 0;       // its index within the link
  int pairs_read_ = 0;    // X1 cards of the section so far
  int tables_filled_ = 0;
};

int chan_reader::read() {
  if (f_.file == nullptr) return 0;
  rewind();
  if (!next_line()) return 0;
  {
    std::string first = line_;
    std::string word;
    next_token(first, word);
    if (lower_case(word).rfind("wadro_chan", 0) != 0) return 0;  // not a channel file: an empty network
  }
  if (!header() || !counting() || !summary()) return 0;
  if (max_tables_ > 1 && !table_nodes()) return 0;
  if (!connectivity() || !link_data() || !derived()) return 0;
  if (bp_links_ > 0 && !sections()) return 0;
  node_counts();
  if (m_.non_ortho_on && !grid_stream()) return 0;
  if (m_.lakes_on && !lakes()) return 0;
  return any_mlake_ ? 1 : 0;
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
    switch (next_card()) {
      case card_alpha: m_.alpha = number(); break;
      case card_beta: m_.beta = number(); break;
      case card_theta: m_.theta = number(); break;
      case card_links: m_.num_links = whole(); break;
      case card_maxnodes: m_.max_nodes = whole(); break;
      default: continue;
    }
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
                                &has_mannings_n_, &sections_, &first_table_, &last_table_, &m_.lake2link})
      v->assign(static_cast<std::size_t>(n), 0);
    for (std::vector<double>* v :
         {&m_.dx, &m_.inv_mannings_n, &mannings_n_, &max_erosion_, &bed_conductivity_, &bed_thickness_})
      v->assign(static_cast<std::size_t>(n), 0.0);
    m_.table_num.reset(m_.nodes_dim, m_.links_dim);
    got_xsec_.reset(m_.nodes_dim, m_.links_dim);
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
      case card_dx: m_.dx[l] = number(); break;
      case card_connect: {
        ++connect_cards_;
        whole();
        whole();
        max_upstream_ = std::max(max_upstream_, whole());
        break;
      }
      case card_link:
        link_ = whole();
        if (!link_in_range(code, link_)) return false;
        break;
      case card_nodes: {
        const int nodes = whole();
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
          return refuse(format_text("STRUCTTYPE %s of link %d is not a structure type.", token.c_str(), link_));
        ++m_.num_struct_elems;
        break;
      }
      case card_mannings_n: {
        const double n = number();
        if (n < 1e-8) {
          raise_own_message(format_text("Error encountered when reading the channel input file, link %d:\n", link_) +
                            "    Manning's Roughness is 0.000\n");
          return false;
        }
        mannings_n_[l] = n;
        has_mannings_n_[l] = 1;
        break;
      }
      case card_max_erosion: max_erosion_[l] = number(); break;
      case card_gw_bed_conductivity:
        bed_conductivity_[l] = number();
        ++gw_links_;
        break;
      case card_gw_bed_thickness: bed_thickness_[l] = number(); break;
      case card_numstructs: struct_sum_ += whole(); break;
      case card_numrate: {
        // Each rating row is a line of three values.
        const int n = whole();
        if (!count_fits(n, "NUMRATE", "rating table rows", 6)) return false;
        max_numrate_ = std::max(max_numrate_, n);
        break;
      }
      case card_npairs: {
        // Each pair is an X1 line of two values.
        const int n = whole();
        if (!count_fits(n, "NPAIRS", "cross-section pairs", 7)) return false;
        m_.max_npairs = std::max(m_.max_npairs, n);
        if (type & link_breakpoint) ++sections_[l];
        break;
      }
      case card_numpts: max_numpts_ = std::max(max_numpts_, whole()); break;
      case card_num_interp: m_.max_num_interp = std::max(m_.max_num_interp, whole()); break;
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
      return refuse(format_text("break-point link %d gives %d cross-sections (NPAIRS cards); a link takes one or two.",
                                k, s));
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
      link_ = whole();
      if (!link_in_range(code, link_)) return false;
    } else if (code == card_node) {
      node_ = whole();
      if (!node_in_range(code, node_)) return false;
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
      return refuse(format_text("the two cross-sections of break-point link %d must stand at two different nodes "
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
        if (pointsources_ > 0) m_.stream_pointsource.reset(nodes, links);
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
    const int link = whole();
    if (!link_in_range(card_connect, link)) return false;
    if (connected[static_cast<std::size_t>(link)]++)
      return refuse(format_text("CONNECT %d: link %d is connected twice.", link, link));
    const int down = whole();
    if (down < 0 || down > m_.num_links)
      return refuse(format_text("CONNECT %d: the downstream link %d is neither 0 (the outlet) nor a link from 1 to %d.",
                                link, down, m_.num_links));
    const int upstream = whole();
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
      std::string value = token;
      next_int(value, up);
      if (up < 1 || up > m_.num_links)
        return refuse(format_text("CONNECT %d: the upstream link %s is not a link from 1 to %d.", link, token.c_str(),
                                  m_.num_links));
      m_.uslinks[link][k] = up;
    }
    std::string extra;
    if (next_token(line_, extra) != 0 && !extra.empty())
      return refuse(format_text("CONNECT %d lists more upstream links than the %d it announces.", link, upstream));
  }
  return true;
}

// Pass 6: the link blocks, from the line after the last CONNECT card.
bool chan_reader::link_data() {
  link_ = node_ = element_ = 0;
  std::string token;
  while (next_line()) {
    const int code = next_card();
    switch (code) {
      case card_link:
        link_ = whole();
        if (!link_in_range(code, link_)) return false;
        break;
      case card_node:
        node_ = whole();
        if (!node_in_range(code, node_)) return false;
        break;
      case card_elev: m_.bel[node_][link_] = number(); break;
      case card_xsec: got_xsec_[node_][link_] = m_.ltype[static_cast<std::size_t>(link_)]; break;
      case card_bottom_width: m_.bottom[node_][link_] = number(); break;
      case card_bankfull_depth: m_.bankfull_dep[node_][link_] = number(); break;
      case card_side_slope: m_.sslope[node_][link_] = number(); break;
      case card_x_y:
        m_.lnx[node_][link_] = number();
        m_.lny[node_][link_] = number();
        break;
      case card_max_erosion: m_.max_eros[node_][link_] = number(); break;
      case card_numstructs:
        if (!m_.struct_elem_list.empty()) m_.struct_elem_list[static_cast<std::size_t>(link_)].count = whole();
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
        if (by_time)
          e.release_series = find_time_series(m_.series, token);
        else
          e.elev_series = find_elevation_series(m_.elevation_series, token);
        if (e.release_series == nullptr && e.elev_series == nullptr) {
          global_error.file_kind = token;
          set_fatal_error(missing + 1);
          return false;
        }
        break;
      }
      case card_pointsource: {
        next_token(line_, token);
        const int node = (m_.ltype[static_cast<std::size_t>(link_)] & link_lake) ? 1 : node_;
        m_.stream_pointsource[node][link_] = find_time_series(m_.series, token);
        break;
      }
      case card_pumpto: {
        pump_record* pump = read_pump(m_.pump_list, line_, link_, m_.ltype[static_cast<std::size_t>(link_)],
                                      m_.series, m_.elevation_series);
        if (pump == nullptr) return false;
        pump->pump_node = node_;
        m_.stream_pumps[node_][link_] = pump;
        break;
      }
      default:
        if (!structure_card(code)) return false;
        break;
    }
    if (fatal()) return false;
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
  m_.struct_list[static_cast<std::size_t>(element_)].*field = number();
  return true;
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
    if (!has_mannings_n_[l]) return refuse(format_text("channel link %d has no MANNINGS_N card.", k));
    if (m_.nx1[l] < 2)
      return refuse(format_text("channel link %d has %d node ends (NODES); a channel link needs 2 or more.", k,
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
      return refuse(format_text("the trapezoid of link %d (BOTTOM_WIDTH %g, SIDE_SLOPE %g) has no cross-section: "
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
        link_ = whole();
        if (!link_in_range(code, link_)) return false;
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
        node_ = whole();
        if (!node_in_range(code, node_)) return false;
        break;
      case card_npairs: {
        if (!current_bp) break;
        if (incomplete()) return fewer_x1();
        const int npairs = whole();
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
        if (current_bp && section_ > 0) gather_.section_num_interp[static_cast<std::size_t>(section_)] = whole();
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
        gather_.stations[pairs_read_][section_] = number();
        gather_.elevations[pairs_read_][section_] = number();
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
// with what fraction of the cell.
bool chan_reader::grid_stream() {
  file_object& g = m_.stream_cell_file;
  auto finish = [&] {
    say("Finished reading non-orthogonal channel information from gst file.\n");
    return true;
  };
  auto bad = [&](const std::string& what) {
    raise_own_message(format_text("Error in the grid-stream file %s: %s\n", g.name.c_str(), what.c_str()));
    return false;
  };
  if (g.file == nullptr) return finish();
  std::rewind(g.file);
  std::string line;
  if (read_input_line(line, g) == 0) return finish();
  {
    std::string first = line;
    std::string token;
    next_token(first, token);
    if (token.compare(0, 14, "GRIDSTREAMFILE") != 0) return finish();
  }
  if (read_input_line(line, g) == 0 || chan_card_code(line) != card_streamcells) {
    raise_own_message("The second card in the grid-stream file must be STREAMCELLS\n"
                      "File format error, program terminating.\n");
    return false;
  }
  int cells = 0;
  next_int(line, cells);
  if (cells < 1) {
    raise_own_message("The number of STREAMCELLS in the grid-stream (.gst) file\n"
                      "must be greater than 0.  File format error, program terminating\n");
    return false;
  }
  if (cells > m_.num_cells)
    return bad(format_text("STREAMCELLS %d is more than the %d cells of the watershed.", cells, m_.num_cells));
  m_.num_stream_cells = cells;
  if (!guarded_allocation("gst_ncellsingrid",
                          [&] { m_.gst_ncellsingrid.assign(static_cast<std::size_t>(cells) + 1, 0); }))
    return false;
  // The NUMNODES values, in order, and the cards of each stream cell.
  int counted = 0;
  int cellij = 0;
  int linknodes = 0;
  auto close_cell = [&] {
    if (cellij == 0) return true;
    const int expected = m_.gst_ncellsingrid[static_cast<std::size_t>(cellij)];
    if (linknodes != expected)
      return bad(format_text("stream cell %d has %d LINKNODE cards where NUMNODES gives %d.", cellij, linknodes,
                             expected));
    return true;
  };
  while (read_input_line(line, g) != 0) {
    const int code = chan_card_code(line);
    if (code == card_cellij) {
      if (++cellij > cells) return bad(format_text("more CELLIJ cards than the %d STREAMCELLS.", cells));
    } else if (code == card_numnodes) {
      int n = 0;
      next_int(line, n);
      if (++counted > cells) return bad(format_text("more NUMNODES cards than the %d STREAMCELLS.", cells));
      if (n < 0 || n > m_.linknode_size)
        return bad(format_text("NUMNODES %d of stream cell %d is not a count of link/node pairs of the network.", n,
                               counted));
      // Each pair is a LINKNODE line of three values.
      if (n > 0 && !input_count_fits(g.file, g.name, n,
                                     format_text("link/node pairs (NUMNODES of stream cell %d)", counted), 15))
        return false;
      m_.gst_ncellsingrid[static_cast<std::size_t>(counted)] = n;
      m_.max_nodes_per_stream_cell = std::max(m_.max_nodes_per_stream_cell, n);
    }
  }
  const int width = std::max(m_.max_nodes_per_stream_cell, 1);
  if (!input_count_fits(nullptr, g.name, (cells + 1LL) * (width + 1LL),
                        "grid-stream entries (STREAMCELLS + 1 times the largest NUMNODES + 1)", 1))
    return false;
  if (!guarded_allocation("grid-stream arrays", [&] {
        for (block_2d<int>* a : {&m_.gst_link, &m_.gst_node, &m_.gst_gnum, &m_.gst_row, &m_.gst_col})
          a->reset(cells, width);
        for (block_2d<double>* a : {&m_.gst_pct, &m_.gst_sac_weight, &m_.gst_Vlat}) a->reset(cells, width);
      }))
    return false;

  std::rewind(g.file);
  cellij = linknodes = 0;
  int row = 0, col = 0, cell = 0;
  read_input_line(line, g);  // the header
  while (read_input_line(line, g) != 0) {
    const int code = chan_card_code(line);
    if (code == card_cellij) {
      if (!close_cell()) return false;
      ++cellij;
      next_int(line, row);
      next_int(line, col);
      if (!cell_in_grid(m_, row, col))
        return bad(format_text("CELLIJ %d %d lies outside the grid of %d rows and %d columns.", row, col, m_.rows,
                               m_.cols));
      cell = mask_cell(m_, row, col);
      if (cell == 0) return bad(format_text("CELLIJ %d %d is not a cell of the watershed.", row, col));
      linknodes = 0;
    } else if (code == card_linknode) {
      if (cellij == 0) return bad("a LINKNODE card comes before the first CELLIJ card.");
      int link = 0, node = 0;
      double pct = 0.0;
      next_int(line, link);
      next_int(line, node);
      next_double(line, pct);
      if (++linknodes > m_.gst_ncellsingrid[static_cast<std::size_t>(cellij)])
        return bad(format_text("stream cell %d has more LINKNODE cards than its NUMNODES value %d.", cellij,
                               m_.gst_ncellsingrid[static_cast<std::size_t>(cellij)]));
      if (link < 1 || link > m_.num_links || node < 1 || node > m_.nx[static_cast<std::size_t>(link)])
        return bad(format_text("LINKNODE %d %d of stream cell %d is not a node of the channel network.", link, node,
                               cellij));
      m_.gst_link[cellij][linknodes] = link;
      m_.gst_node[cellij][linknodes] = node;
      m_.gst_pct[cellij][linknodes] = pct;
      m_.gst_gnum[cellij][linknodes] = cell;
      m_.gst_row[cellij][linknodes] = row;
      m_.gst_col[cellij][linknodes] = col;
    }
  }
  if (!close_cell()) return false;
  return finish();
}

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
  auto no_lake = [&](int code) {
    return refuse(format_text("%s of link %d comes before any LAKE card.", card_name(code).c_str(), link_));
  };
  while (next_line()) {
    const int code = next_card();
    const auto k = static_cast<std::size_t>(lake);
    switch (code) {
      case card_link:
        link_ = whole();
        if (!link_in_range(code, link_)) return false;
        break;
      case card_lake:
        ++lake;
        m_.lake2link[static_cast<std::size_t>(link_)] = lake;
        break;
      case card_mlake:
        if (lake == 0) return no_lake(code);
        m_.Mlake[k] = number();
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
        v[k] = number();
        break;
      }
      case card_numrate: {
        if (lake == 0) return no_lake(code);
        const int n = whole();
        if (n < 1) return refuse(format_text("NUMRATE %d of lake %d: a rating table has 1 row or more.", n, lake));
        m_.numrate[k] = n;
        for (int r = 1; r <= n; ++r) {
          if (!next_line())
            return refuse(format_text("the rating table of lake %d ends after %d of its %d rows.", lake, r - 1, n));
          m_.lake_rate_elev[lake][r] = number();
          m_.lake_rate_volume[lake][r] = number();
          m_.lake_rate_area[lake][r] = number();
        }
        m_.yes_defined_curve_lake[k] = 1;
        break;
      }
      case card_numpts: {
        if (lake == 0) return no_lake(code);
        const int n = whole();
        m_.numpts[k] = std::max(n, 0);
        std::vector<std::pair<int, int>>& cells = m_.lake_search[k];
        cells.clear();
        for (int p = 1; p <= n; ++p) {
          if ((p - 1) % search_pairs_per_line == 0 && !next_line())
            return refuse(format_text("the search-order cells of lake %d end after %d of its %d cells.", lake, p - 1,
                                      n));
          const int r = whole();
          const int c = whole();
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
