// Modifiers of the channel side: lakes behind hydraulic structures, pumps,
// channel point sources, storm-drain options, optimisation output at channel
// nodes, and a time series written once absolute and once relative.
//
// The channel and grid-stream files of the bases are generated, so the
// modifiers edit them as text: a channel file is cut into its header, its
// CONNECT cards and its link blocks (a channel link's block further into its
// link cards and its node blocks), changed and written back. Any modifier of
// another group may have run first, so nothing here assumes the network is
// still the example's: links are found by their type cards, nodes by the
// grid-stream file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/option_matrix/matrix.h"

namespace {

using matrix::fmt;
using matrix::not_fit;
using matrix::project;
using matrix::upper;
using matrix::split_lines;
using matrix::join_lines;
using matrix::registrar;

// ---------------------------------------------------------------------------
// Text helpers

// Words of a line, split at blanks, tabs and commas as the channel reader does.
std::vector<std::string> words(const std::string& line) {
  std::string clean = line;
  std::replace(clean.begin(), clean.end(), ',', ' ');
  std::replace(clean.begin(), clean.end(), '\t', ' ');
  std::istringstream in(clean);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The card word of a line in capitals ("" for a blank line).
std::string card_of(const std::string& line) {
  const std::vector<std::string> w = words(line);
  return w.empty() ? "" : upper(w[0]);
}

// The i-th word as a number; a missing or unreadable value (a replacement
// key such as [N1], say) means the modifier cannot read the file.
int int_word(const std::vector<std::string>& w, std::size_t i) {
  if (i >= w.size()) throw not_fit("a card lacks its values");
  try {
    return std::stoi(w[i]);
  } catch (const std::exception&) {
    throw not_fit("unreadable value " + w[i]);
  }
}

double number_word(const std::vector<std::string>& w, std::size_t i) {
  if (i >= w.size()) throw not_fit("a card lacks its values");
  try {
    return std::stod(w[i]);
  } catch (const std::exception&) {
    throw not_fit("unreadable value " + w[i]);
  }
}

// ---------------------------------------------------------------------------
// Dates: the project's start and the entries of absolute and relative series

// Minutes since 1970 of the run's start (START_DATE, START_TIME).
long start_minutes(const project& p) {
  const double y = p.number("START_DATE", 0), m = p.number("START_DATE", 1), d = p.number("START_DATE", 2);
  if (std::isnan(y) || std::isnan(m) || std::isnan(d) || m < 1 || m > 12 || d < 1)
    throw not_fit("no START_DATE to date a series by");
  double h = p.number("START_TIME", 0), mi = p.number("START_TIME", 1);
  if (std::isnan(h)) h = 0.0;
  if (std::isnan(mi)) mi = 0.0;
  return matrix::minutes_of(static_cast<long>(y), static_cast<long>(m), static_cast<long>(d), static_cast<long>(h),
                            static_cast<long>(mi));
}

// "year month day hour minute" of the instant `offset` minutes after the start.
std::string absolute_time(long start, long offset) { return matrix::date_text(start + offset); }

// The same instant as an elapsed time: year and month 0, then days, hours and minutes.
std::string relative_time(long offset) {
  char text[64];
  std::snprintf(text, sizeof text, "0 0 %ld %ld %ld", offset / 1440, (offset % 1440) / 60, offset % 60);
  return text;
}

// The run's length in minutes (an event run's TOT_TIME; 180 when not given).
long run_minutes(const project& p) {
  const double t = p.number("TOT_TIME");
  return std::isnan(t) || t < 1 ? 180 : static_cast<long>(t);
}

// A time series block; the entries are (minutes after the start, value).
std::string time_series_block(const project& p, const std::string& name, const std::string& title,
                              const std::vector<std::pair<long, double>>& entries, bool relative = false,
                              int decimals = 4) {
  relative = relative || p.relative_series;
  std::string text = title + "\nWADRO_TS\n" + name + "\n" + (relative ? "RELATIVE" : "ABSOLUTE") + "\n";
  const long start = relative ? 0 : start_minutes(p);
  for (const auto& [offset, value] : entries)
    text += (relative ? relative_time(offset) : absolute_time(start, offset)) + " " + fmt(value, decimals) + "\n";
  return text + "END_TS\n";
}

std::string elevation_series_block(const std::string& name, const std::string& title,
                                   const std::vector<std::pair<double, double>>& pairs) {
  std::string text = title + "\nWADRO_ES\n" + name + "\n";
  for (const auto& [level, value] : pairs) text += fmt(level, 3) + " " + fmt(value, 4) + "\n";
  return text + "END_ES\n";
}

// Adds a block to the project's series file of `card` (TIME_SERIES_FILE or
// ELEV_SERIES_FILE), making one named `own` when the project has none.
void add_series(project& p, const std::string& card, const std::string& own, const std::string& block) {
  if (p.has(card) && !p.value(card).empty()) {
    const std::string name = p.value(card);
    std::string text = p.exists(name) ? p.read(name) : "";
    if (!text.empty() && text.back() != '\n') text += "\n";
    p.write(name, text + block);
  } else {
    p.write(own, block);
    p.set(card, own);
  }
}

void add_time_series(project& p, const std::string& block) {
  add_series(p, "TIME_SERIES_FILE", "om_channel.ts", block);
}
void add_elevation_series(project& p, const std::string& block) {
  add_series(p, "ELEV_SERIES_FILE", "om_channel.es", block);
}

// ---------------------------------------------------------------------------
// The channel input file

const std::set<std::string> channel_types = {"TRAPEZOID",
                                             "TRAPEZOID_ERODE",
                                             "TRAP_ERODE",
                                             "TRAPEZOID_SUBSURFACE",
                                             "SUBSURFACE_TRAPEZOID",
                                             "TRAPEZOID_SUBSURFACE_ERODE",
                                             "TRAPEZOID_ERODE_SUBSURFACE",
                                             "SUBSURFACE_TRAP_ERODE",
                                             "BREAKPOINT",
                                             "BREAKPOINT_ERODE",
                                             "BREAK_ERODE",
                                             "BREAKPOINT_SUBSURFACE",
                                             "SUBSURFACE_BREAKPOINT",
                                             "BREAKPOINT_SUBSURFACE_ERODE",
                                             "BREAKPOINT_ERODE_SUBSURFACE"};

bool is_type_card(const std::string& card) {
  return channel_types.count(card) != 0 || card == "STRUCTURE" || card == "LAKE";
}

struct node_block {
  int number = 0;
  std::vector<std::string> lines;  // the cards after "NODE n"
};

struct chan_link {
  int number = 0;
  std::vector<std::string> lines;  // the cards after "LINK n"

  std::string type() const {
    for (const std::string& l : lines)
      if (is_type_card(card_of(l))) return card_of(l);
    return "";
  }
  bool channel() const { return channel_types.count(type()) != 0; }

  // A channel link's cards before its first NODE card, and its node blocks.
  void split(std::vector<std::string>& cards, std::vector<node_block>& nodes) const {
    cards.clear();
    nodes.clear();
    for (const std::string& l : lines) {
      if (card_of(l) == "NODE") {
        nodes.push_back({int_word(words(l), 1), {}});
      } else if (nodes.empty()) {
        cards.push_back(l);
      } else {
        nodes.back().lines.push_back(l);
      }
    }
  }
  void join(const std::vector<std::string>& cards, const std::vector<node_block>& nodes) {
    lines = cards;
    for (const node_block& n : nodes) {
      lines.push_back("NODE " + std::to_string(n.number));
      lines.insert(lines.end(), n.lines.begin(), n.lines.end());
    }
  }
  int node_ends() const {
    for (const std::string& l : lines)
      if (card_of(l) == "NODES") return int_word(words(l), 1);
    return 0;
  }
};

struct connection {
  int link = 0, down = 0;
  std::vector<int> ups;
};

struct chan_file {
  std::string title;
  std::vector<std::string> header;  // the header cards (and comments) before the first CONNECT
  std::vector<connection> connects;
  std::vector<std::string> between;  // comments among the CONNECT cards, kept before the first LINK
  std::vector<chan_link> links;      // in file order

  static chan_file parse(const std::string& text) {
    chan_file f;
    const std::vector<std::string> lines = split_lines(text);
    if (lines.empty()) throw not_fit("empty channel file");
    f.title = lines[0];
    int stage = 0;  // 0 header, 1 connections, 2 links
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      const std::string card = card_of(l);
      if (card == "CONNECT" && stage < 2) {
        stage = 1;
        const std::vector<std::string> w = words(l);
        connection c;
        c.link = int_word(w, 1);
        c.down = int_word(w, 2);
        const int n = int_word(w, 3);
        for (int k = 0; k < n; ++k) c.ups.push_back(int_word(w, 4 + static_cast<std::size_t>(k)));
        f.connects.push_back(c);
      } else if (card == "LINK" && stage >= 1) {
        stage = 2;
        f.links.push_back({int_word(words(l), 1), {}});
      } else if (stage == 0) {
        f.header.push_back(l);
      } else if (stage == 1) {
        f.between.push_back(l);
      } else {
        f.links.back().lines.push_back(l);
      }
    }
    if (f.links.empty()) throw not_fit("channel file without links");
    return f;
  }

  std::string text() const {
    std::vector<std::string> out = {title};
    const int maxnodes = max_nodes();
    for (const std::string& l : header) {
      const std::string card = card_of(l);
      if (card == "LINKS")
        out.push_back("LINKS " + std::to_string(links.size()));
      else if (card == "MAXNODES")
        out.push_back("MAXNODES " + std::to_string(maxnodes));
      else
        out.push_back(l);
    }
    for (const connection& c : connects) {
      std::string line =
          "CONNECT " + std::to_string(c.link) + " " + std::to_string(c.down) + " " + std::to_string(c.ups.size());
      for (int u : c.ups) line += " " + std::to_string(u);
      out.push_back(line);
    }
    out.insert(out.end(), between.begin(), between.end());
    for (const chan_link& k : links) {
      out.push_back("LINK " + std::to_string(k.number));
      out.insert(out.end(), k.lines.begin(), k.lines.end());
    }
    return join_lines(out);
  }

  // The header's MAXNODES, raised to what the links need.
  int max_nodes() const {
    int given = 1;
    for (const std::string& l : header)
      if (card_of(l) == "MAXNODES") given = int_word(words(l), 1);
    for (const chan_link& k : links)
      if (k.channel()) given = std::max(given, k.node_ends() - 1);
    return given;
  }

  const chan_link& link(int n) const {
    for (const chan_link& k : links)
      if (k.number == n) return k;
    throw not_fit("no link " + std::to_string(n) + " in the channel file");
  }
  chan_link& link(int n) { return const_cast<chan_link&>(std::as_const(*this).link(n)); }
  // The channel links (not lakes or structures) in link-number order.
  std::vector<int> channel_links() const {
    std::vector<int> out;
    for (const chan_link& k : links)
      if (k.channel()) out.push_back(k.number);
    std::sort(out.begin(), out.end());
    return out;
  }
  // The link that leaves the watershed.
  int outlet_link() const {
    for (const connection& c : connects)
      if (c.down == 0) return c.link;
    throw not_fit("no outlet link");
  }
};

// ---------------------------------------------------------------------------
// The grid-stream file

struct stream_entry {
  int link = 0, node = 0;
  std::string fraction;  // as written
};

struct stream_cell {
  int row = 0, col = 0;
  std::vector<stream_entry> entries;
};

struct gst_file {
  std::vector<stream_cell> cells;

  static gst_file parse(const std::string& text) {
    gst_file g;
    for (const std::string& l : split_lines(text)) {
      const std::string card = card_of(l);
      const std::vector<std::string> w = words(l);
      if (card == "CELLIJ") {
        g.cells.push_back({int_word(w, 1), int_word(w, 2), {}});
      } else if (card == "LINKNODE") {
        if (g.cells.empty()) throw not_fit("grid-stream entry before its cell");
        if (w.size() < 4) throw not_fit("short LINKNODE card");
        g.cells.back().entries.push_back({int_word(w, 1), int_word(w, 2), w[3]});
      }
    }
    return g;
  }

  std::string text() const {
    std::string out = "GRIDSTREAMFILE\nSTREAMCELLS " + std::to_string(cells.size()) + "\n";
    for (const stream_cell& c : cells) {
      out += "CELLIJ " + std::to_string(c.row) + " " + std::to_string(c.col) + "\nNUMNODES " +
             std::to_string(c.entries.size()) + "\n";
      for (const stream_entry& e : c.entries)
        out += "LINKNODE " + std::to_string(e.link) + " " + std::to_string(e.node) + " " + e.fraction + "\n";
    }
    return out;
  }

  // The stream cell of a computational node: the one with the largest
  // fraction, the first on a tie; (0, 0) when no cell lists the node.
  std::pair<int, int> cell_of(int link, int node) const {
    std::pair<int, int> best{0, 0};
    double largest = -1.0;
    for (const stream_cell& c : cells)
      for (const stream_entry& e : c.entries)
        if (e.link == link && e.node == node && number_word({e.fraction}, 0) > largest) {
          largest = number_word({e.fraction}, 0);
          best = {c.row, c.col};
        }
    return best;
  }
};

// The project's channel and grid-stream files.
chan_file read_channel(const project& p) {
  if (!p.has("CHANNEL_INPUT")) throw not_fit("no channel");
  return chan_file::parse(p.read(p.value("CHANNEL_INPUT")));
}

gst_file read_stream(const project& p) {
  if (!p.has("STREAM_CELL")) throw not_fit("no grid-stream file");
  return gst_file::parse(p.read(p.value("STREAM_CELL")));
}

bool has_channels(const project& p) {
  return p.has("CHANNEL_INPUT") && p.has("STREAM_CELL") &&
         (p.has("CHAN_EXPLIC") || p.has("DIFFUSIVE_WAVE") || p.has("NON_ORTHO_CHANNELS") || p.has("YES_NON_ORTHO"));
}

// The section card of a channel link (BOTTOM_WIDTH, BANKFULL_DEPTH) from its
// XSEC node; `fallback` for a break-point link.
double section_value(const chan_link& k, const std::string& card, double fallback) {
  for (const std::string& l : k.lines)
    if (card_of(l) == card) return number_word(words(l), 1);
  return fallback;
}

// An interior computational node of a channel link near `share` of its
// length, that a stream cell lists and whose node block has no card of
// `avoid` (PUMPTO, POINTSOURCE); 0 when there is none.
int pick_node(const chan_link& k, const gst_file& g, double share, const std::string& avoid = "") {
  const int comp = k.node_ends() - 1;
  if (comp < 1) return 0;
  std::vector<std::string> cards;
  std::vector<node_block> nodes;
  k.split(cards, nodes);
  auto usable = [&](int n) {
    if (n < 1 || n > comp || g.cell_of(k.number, n).first == 0) return false;
    if (avoid.empty()) return true;
    for (const node_block& b : nodes)
      if (b.number == n)
        for (const std::string& l : b.lines)
          if (card_of(l) == avoid) return false;
    return true;
  };
  const int first = std::clamp(static_cast<int>(std::lround(share * comp)), 1, comp);
  for (int d = 0; d < comp; ++d) {
    if (usable(first + d)) return first + d;
    if (usable(first - d)) return first - d;
  }
  return 0;
}

// Adds `line` to the block of node `n` of link `k`.
void add_node_card(chan_link& k, int n, const std::string& line) {
  std::vector<std::string> cards;
  std::vector<node_block> nodes;
  k.split(cards, nodes);
  for (node_block& b : nodes)
    if (b.number == n) {
      b.lines.push_back(line);
      k.join(cards, nodes);
      return;
    }
  throw not_fit("link " + std::to_string(k.number) + " has no node block " + std::to_string(n));
}

// Area of the watershed in km2.
double area_km2(const project& p) { return p.active_cells() * p.cell() * p.cell() / 1.0e6; }

// ---------------------------------------------------------------------------
// Channel lakes: the basin's single link becomes a lake on the valley floor,
// a structure and the rest of the channel.

constexpr int lake_nodes = 1;  // computational nodes of the channel's top that the lake replaces

struct lake_plan {
  chan_file chn;
  gst_file gst;
  std::vector<std::pair<int, int>> search;  // the lake's cells, lowest ground first
  std::vector<double> grounds;              // their ground elevations
  double initwse = 0.0;                     // a little above the lowest ground
  double down_bed = 0.0;                    // bed of the first node end of the channel below
  double width = 0.0;                       // bottom width of the channel
};

bool lake_fits(const project& p) {
  if (!has_channels(p) || p.has("STORM_SEWER") || p.has("READ_CHAN_HOTSTART") || p.has("EXPLIC_HOTSTART"))
    return false;
  const chan_file c = read_channel(p);
  return c.links.size() == 1 && c.connects.size() == 1 && c.links[0].channel() &&
         c.links[0].node_ends() >= lake_nodes + 10;
}

// Renumbers a node of the old single link: node n of link 1 becomes node
// n - lake_nodes of link 3; a node the lake replaced cannot be kept.
std::pair<int, int> moved_node(int link, int node) {
  if (link != 1) throw not_fit("a list names link " + std::to_string(link));
  if (node <= lake_nodes) throw not_fit("a list names a node the lake replaces");
  return {3, node - lake_nodes};
}

// Location lists of link and node pairs follow the new numbering.
void move_link_node_list(project& p, const std::string& card) {
  if (!p.has(card) || !p.exists(p.value(card))) return;
  const std::string name = p.value(card);
  std::istringstream in(p.read(name));
  int count = 0;
  if (!(in >> count)) throw not_fit(card + " list unreadable");
  std::string out = std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) {
    int link = 0, node = 0;
    if (!(in >> link >> node)) throw not_fit(card + " list unreadable");
    const auto [l, n] = moved_node(link, node);
    out += std::to_string(l) + " " + std::to_string(n) + "\n";
  }
  p.write(name, out);
}

// The POINT cards of a channel point-source file (node, then link).
void move_point_sources(project& p) {
  if (!p.has("CHAN_POINT_INPUT") || !p.exists(p.value("CHAN_POINT_INPUT"))) return;
  const std::string name = p.value("CHAN_POINT_INPUT");
  std::vector<std::string> lines = split_lines(p.read(name));
  for (std::string& l : lines) {
    std::vector<std::string> w = words(l);
    if (w.size() >= 3 && upper(w[0]) == "POINT") {
      const auto [link, node] = moved_node(int_word(w, 2), int_word(w, 1));
      w[1] = std::to_string(node);
      w[2] = std::to_string(link);
      l.clear();
      for (std::size_t i = 0; i < w.size(); ++i) l += (i ? " " : "") + w[i];
    }
  }
  p.write(name, join_lines(lines));
}

lake_plan plan_lake(const project& p) {
  if (!lake_fits(p)) throw not_fit("the channel is not a single link");
  lake_plan L;
  L.chn = read_channel(p);
  L.gst = read_stream(p);
  chan_link old = L.chn.links[0];
  std::vector<std::string> cards;
  std::vector<node_block> nodes;
  old.split(cards, nodes);
  const int ends = old.node_ends();

  // The channel below: node ends lake_nodes + 1 .. ends, numbered from 1; the
  // section cards of the lake's nodes go to its first node when no kept node
  // carries a section.
  std::vector<node_block> kept;
  std::vector<std::string> section;
  bool kept_section = false;
  for (const node_block& b : nodes) {
    if (b.number > lake_nodes) {
      node_block moved = b;
      moved.number = b.number - lake_nodes;
      for (const std::string& l : b.lines)
        if (card_of(l) == "XSEC" || card_of(l) == "NPAIRS") kept_section = true;
      kept.push_back(moved);
      continue;
    }
    for (const std::string& l : b.lines) {
      const std::string card = card_of(l);
      if (card == "PUMPTO" || card == "POINTSOURCE") throw not_fit("a pump or point source where the lake lies");
      if (card != "ELEV" && card != "X_Y" && !card.empty() && card[0] != '#') section.push_back(l);
    }
  }
  std::sort(kept.begin(), kept.end(), [](const node_block& a, const node_block& b) { return a.number < b.number; });
  if (kept.empty() || kept.front().number != 1) throw not_fit("the channel below the lake has no first node");
  if (!kept_section) kept.front().lines.insert(kept.front().lines.end(), section.begin(), section.end());
  for (const std::string& l : kept.front().lines)
    if (card_of(l) == "ELEV") L.down_bed = number_word(words(l), 1);
  for (std::string& l : cards)
    if (card_of(l) == "NODES") l = "NODES " + std::to_string(ends - lake_nodes);
  L.width = std::max(1.0, section_value(old, "BOTTOM_WIDTH", 4.0));

  chan_link channel;
  channel.number = 3;
  channel.join(cards, kept);

  // Stream cells: those of the replaced nodes go to the lake, the others follow
  // the new numbering.
  std::vector<std::pair<int, int>> lake_cells;
  gst_file below;
  for (const stream_cell& c : L.gst.cells) {
    stream_cell kept_cell{c.row, c.col, {}};
    for (const stream_entry& e : c.entries) {
      if (e.link != 1) throw not_fit("grid-stream entry of another link");
      if (e.node <= lake_nodes)
        lake_cells.emplace_back(c.row, c.col);
      else
        kept_cell.entries.push_back({3, e.node - lake_nodes, e.fraction});
    }
    if (!kept_cell.entries.empty()) below.cells.push_back(kept_cell);
  }
  if (lake_cells.empty()) throw not_fit("no stream cell under the lake's nodes");

  // The lake's cells: the replaced stream cells and their neighbours in the
  // watershed that the channel below does not use, lowest ground first.
  const matrix::grid mask = p.map("WATERSHED_MASK");
  const matrix::grid ground = p.map("ELEVATION");
  std::set<std::pair<int, int>> channel_cells;
  for (const stream_cell& c : below.cells) channel_cells.insert({c.row, c.col});
  std::set<std::pair<int, int>> taken;
  std::vector<std::pair<int, int>> search;
  auto consider = [&](int r, int c) {
    if (!mask.inside(r, c) || mask.at(r, c) == 0.0 || channel_cells.count({r, c}) || taken.count({r, c})) return;
    taken.insert({r, c});
    search.emplace_back(r, c);
  };
  for (const auto& [r, c] : lake_cells) consider(r, c);
  for (const auto& [r, c] : lake_cells) {
    consider(r - 1, c);
    consider(r + 1, c);
    consider(r, c - 1);
    consider(r, c + 1);
  }
  std::stable_sort(search.begin(), search.end(), [&](const auto& a, const auto& b) {
    return ground.at(a.first, a.second) < ground.at(b.first, b.second);
  });
  L.search = search;
  for (const auto& [r, c] : search) L.grounds.push_back(ground.at(r, c));
  L.initwse = L.grounds.front() + 0.10;

  L.chn.links.clear();
  L.chn.links.push_back({1, {}});
  L.chn.links.push_back({2, {}});
  L.chn.links.push_back(channel);
  L.chn.connects = {{1, 2, {}}, {2, 3, {1}}, {3, 0, {2}}};
  L.gst = below;
  return L;
}

// The rating table of the lake's cells: volume and area against the level.
std::vector<std::string> lake_rating_table(const lake_plan& L, double cell_area) {
  std::vector<double> levels = {L.grounds.front()};
  for (double g : L.grounds)
    if (g > levels.back() + 0.001) levels.push_back(g);
  const double top = L.grounds.back();
  for (double rise : {0.5, 1.0, 2.0, 5.0, 20.0}) levels.push_back(top + rise);
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double z = levels[i];
    double volume = 0.0;
    int wet = 0;
    for (double g : L.grounds)
      if (g <= z + 1e-9) {
        volume += (z - g) * cell_area;
        ++wet;
      }
    rows.push_back(fmt(z, 3) + " " + fmt(volume, 2) + " " + fmt(std::max(wet, 1) * cell_area, 1));
  }
  std::vector<std::string> out = {"NUMRATE " + std::to_string(rows.size())};
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// Writes the planned network with the given structure element cards.
void finish_lake(project& p, lake_plan& L, const std::vector<std::string>& element, bool rating_table = false) {
  const double cell_area = p.cell() * p.cell();
  chan_link& lake = L.chn.link(1);
  lake.lines = {"# A lake on the valley floor where the channel's top node ran, starting 0.1 m above its lowest cell.",
                "LAKE",
                "NODES 1",
                "INITWSE " + fmt(L.initwse, 3),
                "MINWSE " + fmt(L.grounds.front(), 3),
                "MAXWSE " + fmt(L.grounds.back(), 3),
                "NUMPTS " + std::to_string(L.search.size())};
  for (std::size_t i = 0; i < L.search.size(); i += 10) {
    std::string row;
    for (std::size_t j = i; j < std::min(L.search.size(), i + 10); ++j)
      row += (j > i ? " " : "") + std::to_string(L.search[j].first) + " " + std::to_string(L.search[j].second);
    lake.lines.push_back(row);
  }
  if (rating_table) {
    const std::vector<std::string> table = lake_rating_table(L, cell_area);
    lake.lines.insert(lake.lines.end(), table.begin(), table.end());
  }
  chan_link& structure = L.chn.link(2);
  structure.lines = {"STRUCTURE", "NUMSTRUCTS 1"};
  structure.lines.insert(structure.lines.end(), element.begin(), element.end());

  const std::string chn = p.value("CHANNEL_INPUT");
  const std::string gst = p.value("STREAM_CELL");
  move_link_node_list(p, "IN_HYD_LOCATION");
  move_link_node_list(p, "IN_GWFLUX_LOCATION");
  move_link_node_list(p, "IN_SED_LOC");
  move_point_sources(p);
  p.write(chn, L.chn.text());
  p.write(gst, L.gst.text());
  p.set("LAKE_OUTPUT", "om_lake.out");
}

std::vector<std::string> weir_cards(const lake_plan& L) {
  return {"STRUCTTYPE WEIR", "CREST_LENGTH " + fmt(L.width, 2), "CREST_LOW_ELEV " + fmt(L.initwse, 3),
          "DISCHARGE_COEFF_FORWARD 0.6", "DISCHARGE_COEFF_REVERSE 0.6"};
}

// Discharge of a weir as long as the channel's bottom against the lake level.
std::vector<std::pair<double, double>> weir_rating(const lake_plan& L) {
  std::vector<std::pair<double, double>> pairs = {{L.initwse - 5.0, 0.0}, {L.initwse, 0.0}};
  for (double h : {0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 20.0})
    pairs.emplace_back(L.initwse + h, 1.7 * L.width * std::pow(h, 1.5));
  return pairs;
}

void lake_weir(project& p) {
  lake_plan L = plan_lake(p);
  finish_lake(p, L, weir_cards(L));
}

void lake_culvert(project& p) {
  lake_plan L = plan_lake(p);
  const double length = p.cell();
  finish_lake(p, L,
              {"STRUCTTYPE ROUND_CULVERT", "DIAMETER 1.0", "UPINVERT " + fmt(L.initwse, 3),
               "DOWNINVERT " + fmt(std::min(L.down_bed, L.initwse - 0.01), 3), "LENGTH " + fmt(length, 2),
               "ROUGH_COEFF 0.015", "INLET_DISCH_COEFF 0.6", "REV_FLOW_DISCH_COEFF 0.6"});
}

void lake_rating(project& p) {
  lake_plan L = plan_lake(p);
  add_elevation_series(
      p, elevation_series_block("om_lake_rating", "Outflow of the channel lake against its level: m, m3/s.",
                                weir_rating(L)));
  finish_lake(p, L, {"STRUCTTYPE RATING_CURVE om_lake_rating"});
}

void lake_rule(project& p) {
  lake_plan L = plan_lake(p);
  add_elevation_series(
      p, elevation_series_block("om_lake_rule", "Release steps of the channel lake against its level: m, m3/s.",
                                weir_rating(L)));
  finish_lake(p, L, {"STRUCTTYPE RULE_CURVE om_lake_rule"});
}

void lake_release(project& p) {
  lake_plan L = plan_lake(p);
  const long t = run_minutes(p);
  // A gate that opens once the storm has filled the lake and lets out less
  // than the lake's catchment brings it.
  const double q = 0.02 * area_km2(p);
  add_time_series(p,
                  time_series_block(p, "om_lake_release", "Scheduled release of the channel lake, m3/s.",
                                    {{0, 0.0}, {t / 3, 0.0}, {t / 3 + 10, q}, {2 * t / 3, q}, {2 * t / 3 + 10, 0.0}}));
  finish_lake(p, L, {"STRUCTTYPE SCHEDULED_RELEASE om_lake_release"});
}

void lake_table(project& p) {
  lake_plan L = plan_lake(p);
  finish_lake(p, L, weir_cards(L), true);
}

const char* lake_group = "chan_lake";
const registrar r_lake_weir({"lake_weir", lake_group, "a lake on the valley floor behind a broad-crested weir",
                             lake_fits, lake_weir});
const registrar r_lake_culvert({"lake_culvert", lake_group, "a lake on the valley floor behind a round culvert",
                                lake_fits, lake_culvert});
const registrar r_lake_rating({"lake_rating", lake_group,
                               "a lake whose outflow a rating curve (elevation series) gives", lake_fits, lake_rating});
const registrar r_lake_rule({"lake_rule", lake_group, "a lake whose outflow a rule curve (steps) gives", lake_fits,
                             lake_rule});
const registrar r_lake_release({"lake_release", lake_group, "a lake with a scheduled release (time series)", lake_fits,
                                lake_release});
const registrar r_lake_table({"lake_table", lake_group, "a lake with a volume-area rating table, behind a weir",
                              lake_fits, lake_table});

// ---------------------------------------------------------------------------
// Pumps: lift the water of a node's stream cell into the channel there.

bool pump_fits(const project& p) {
  if (!has_channels(p)) return false;
  return !read_channel(p).channel_links().empty();
}

// Adds a PUMPTO card with `how` ("ELEV name", "TS name") at a third of the
// first channel link.
void add_pump(project& p, const std::string& how) {
  chan_file c = read_channel(p);
  const gst_file g = read_stream(p);
  for (int number : c.channel_links()) {
    chan_link& k = c.link(number);
    const int node = pick_node(k, g, 1.0 / 3.0, "PUMPTO");
    if (node == 0) continue;
    add_node_card(k, node, "PUMPTO 0 0 " + how);
    p.write(p.value("CHANNEL_INPUT"), c.text());
    return;
  }
  throw not_fit("no node with a stream cell for a pump");
}

void pump_sump(project& p) {
  const double scale = p.cell() * p.cell() / 900.0;  // rates of a 30 m cell
  add_elevation_series(p, elevation_series_block("om_pump_sump", "Sump pump: cell water depth (m), rate (m3/s).",
                                                 {{0.005, 0.0}, {0.02, 0.05 * scale}, {0.10, 0.2 * scale}}));
  add_pump(p, "ELEV om_pump_sump");
}

void pump_schedule(project& p) {
  const double scale = p.cell() * p.cell() / 900.0;
  const long t = run_minutes(p);
  add_time_series(p, time_series_block(p, "om_pump_sched", "Scheduled pump, m3/s.",
                                       {{0, 0.0}, {t / 6, 0.05 * scale}, {2 * t / 3, 0.05 * scale}, {5 * t / 6, 0.0}}));
  add_pump(p, "TS om_pump_sched");
}

const registrar r_pump_sump({"pump_sump", "pump", "a sump pump whose rate follows its cell's water depth", pump_fits,
                             pump_sump});
const registrar r_pump_schedule({"pump_schedule", "pump", "a pump on a time schedule", pump_fits, pump_schedule});

// ---------------------------------------------------------------------------
// Channel point sources

// POINTSOURCE cards: a steady inflow near the top of the first channel link
// and a withdrawal during the storm's high flows near the bottom of the
// outlet link.
void chan_pointsource(project& p) {
  chan_file c = read_channel(p);
  const gst_file g = read_stream(p);
  const std::vector<int> channels = c.channel_links();
  if (channels.empty()) throw not_fit("no channel link");
  const int top = channels.front();
  const int bottom = c.link(c.outlet_link()).channel() ? c.outlet_link() : channels.back();
  const int in_node = pick_node(c.link(top), g, 0.25, "POINTSOURCE");
  if (in_node == 0) throw not_fit("no node for the inflow");
  add_node_card(c.link(top), in_node, "POINTSOURCE om_point_in");
  const int out_node = pick_node(c.link(bottom), g, 0.75, "POINTSOURCE");
  if (out_node == 0) throw not_fit("no node for the withdrawal");
  add_node_card(c.link(bottom), out_node, "POINTSOURCE om_point_out");

  const long t = run_minutes(p);
  const double km2 = area_km2(p);
  const double inflow = 0.1 * km2, outflow = 0.05 * km2;
  add_time_series(p, time_series_block(p, "om_point_in", "Inflow into a channel node, m3/s.",
                                       {{0, inflow}, {t, inflow}}, false, 6));
  add_time_series(p, time_series_block(
                         p, "om_point_out", "Withdrawal from a channel node (negative), m3/s.",
                         {{0, 0.0}, {t / 5, 0.0}, {t / 4, -outflow}, {9 * t / 20, -outflow}, {t / 2, 0.0}}, false, 6));
  p.write(p.value("CHANNEL_INPUT"), c.text());
}

bool chan_point_file_fits(const project& p) {
  if (p.has("CHAN_POINT_INPUT") || p.has("CHAN_CON_TRANS") || p.has("NUTRIENTS")) return false;
  return pump_fits(p);
}

// A CHAN_POINT_INPUT file: two inflows whose rates change twice in the run.
void chan_point_file(project& p) {
  const chan_file c = read_channel(p);
  const gst_file g = read_stream(p);
  const std::vector<int> channels = c.channel_links();
  if (channels.empty()) throw not_fit("no channel link");
  const int top = channels.front();
  const int bottom = channels.back();
  const int n1 = pick_node(c.link(top), g, 0.25);
  const int n2 = pick_node(c.link(bottom), g, 0.6);
  if (n1 == 0 || n2 == 0 || (top == bottom && n1 == n2)) throw not_fit("no two nodes for point inflows");
  const long start = start_minutes(p);
  const long t = run_minutes(p);
  const double q = 0.1 * area_km2(p);
  auto flows = [&](double a, double b) { return fmt(a, 6) + " " + fmt(b, 6) + "\n"; };
  std::string text = "NUMPT 2\n";
  text += "POINT " + std::to_string(n1) + " " + std::to_string(top) + " " + fmt(q, 6) + "\n";
  text += "POINT " + std::to_string(n2) + " " + std::to_string(bottom) + " 0.0\n";
  text += "NRPDS 2\n";
  text += "INPUT " + absolute_time(start, t / 4) + "\n" + flows(2.0 * q, 0.5 * q);
  text += "INPUT " + absolute_time(start, t / 2) + "\n" + flows(0.0, 0.5 * q);
  p.write("om_chan_points.txt", text);
  p.set("CHAN_POINT_INPUT", "om_chan_points.txt");
}

// The constituents a CHAN_POINT_INPUT point gives a concentration each:
// the mapping table's NUM_CONTAM (none without one).
int point_constituents(const project& p) {
  if (!p.has("MAPPING_TABLE") || !p.exists(p.value("MAPPING_TABLE"))) return 0;
  for (const std::string& line : split_lines(p.read(p.value("MAPPING_TABLE")))) {
    std::istringstream words(line);
    std::string card;
    int n = 0;
    if (words >> card && card == "NUM_CONTAM" && words >> n) return std::max(n, 0);
  }
  return 0;
}

bool chan_point_withdraw_fits(const project& p) {
  if (p.has("CHAN_POINT_INPUT") || p.has("NUTRIENTS")) return false;
  return pump_fits(p);
}

// A CHAN_POINT_INPUT file of a steady inflow near the top of the first
// channel link and a withdrawal (a negative flow) near the bottom of the
// last during the storm's high flows, as the POINTSOURCE pair of
// `chan_pointsource` does. The inflow carries 25 g/m3 of every
// constituent; the withdrawal's concentrations, 25 too, are not what its
// water takes: it takes the node's.
void chan_point_withdraw(project& p) {
  const chan_file c = read_channel(p);
  const gst_file g = read_stream(p);
  const std::vector<int> channels = c.channel_links();
  if (channels.empty()) throw not_fit("no channel link");
  const int top = channels.front();
  const int bottom = c.link(c.outlet_link()).channel() ? c.outlet_link() : channels.back();
  const int n1 = pick_node(c.link(top), g, 0.25);
  const int n2 = pick_node(c.link(bottom), g, 0.75);
  if (n1 == 0 || n2 == 0 || (top == bottom && n1 == n2)) throw not_fit("no two nodes for the points");
  const long start = start_minutes(p);
  const long t = run_minutes(p);
  const double km2 = area_km2(p);
  const double inflow = 0.1 * km2, outflow = 0.05 * km2;
  std::string conc;
  for (int k = point_constituents(p); k > 0; --k) conc += " 25.0";
  auto block = [&](double q_in, double q_out) {
    return fmt(q_in, 6) + conc + "\n" + fmt(q_out, 6) + conc + "\n";
  };
  std::string text = "NUMPT 2\n";
  text += "POINT " + std::to_string(n1) + " " + std::to_string(top) + " " + fmt(inflow, 6) + conc + "\n";
  text += "POINT " + std::to_string(n2) + " " + std::to_string(bottom) + " 0.0" + conc + "\n";
  text += "NRPDS 2\n";
  text += "INPUT " + absolute_time(start, t / 4) + "\n" + block(inflow, -outflow);
  text += "INPUT " + absolute_time(start, 9 * t / 20) + "\n" + block(inflow, 0.0);
  p.write("om_chan_points.txt", text);
  p.set("CHAN_POINT_INPUT", "om_chan_points.txt");
}

const registrar r_chan_pointsource({"chan_pointsource", "chan_point",
                                    "POINTSOURCE series in the channel file: an inflow and a withdrawal", pump_fits,
                                    chan_pointsource});
const registrar r_chan_point_withdraw({"chan_point_withdraw", "chan_point",
                                       "a CHAN_POINT_INPUT file of an inflow and a withdrawal (a negative flow)",
                                       chan_point_withdraw_fits, chan_point_withdraw});
const registrar r_chan_point_file({"chan_point_file", "chan_point",
                                   "a CHAN_POINT_INPUT file of two timed point inflows", chan_point_file_fits,
                                   chan_point_file});

// ---------------------------------------------------------------------------
// Storm drains

bool drain_fits(const project& p) { return p.has("STORM_SEWER") && p.exists(p.value("STORM_SEWER")); }

// Narrows every pipe to 0.15 m so that the junctions surcharge.
void narrow_pipes(project& p) {
  const std::string name = p.value("STORM_SEWER");
  std::vector<std::string> lines = split_lines(p.read(name));
  for (std::string& l : lines) {
    std::vector<std::string> w = words(l);
    if (w.size() >= 9 && w[0] == "PIPE") {
      w[3] = fmt(std::min(0.15, number_word(w, 3)), 2);
      l.clear();
      for (std::size_t i = 0; i < w.size(); ++i) l += (i ? " " : "") + w[i];
    }
  }
  p.write(name, join_lines(lines));
}

const registrar r_drain_refine({"drain_refine", "drain_opt",
                                "SUPERLINK_C_OPT: pipes cut into shorter elements near the junctions", drain_fits,
                                [](project& p) { p.set("SUPERLINK_C_OPT"); }});
const registrar r_drain_high_head({"drain_high_head", "drain_opt", "HIGH_HEAD_RELEASE: surcharged junctions spill",
                                   drain_fits, [](project& p) { p.set("HIGH_HEAD_RELEASE"); }});
const registrar r_drain_surcharge({"drain_surcharge", "drain_opt", "HIGH_HEAD_RELEASE with 0.15 m pipes that surcharge",
                                   drain_fits, [](project& p) {
                                     narrow_pipes(p);
                                     p.set("HIGH_HEAD_RELEASE");
                                   }});
const registrar r_drain_drainmod({"drain_drainmod", "drain_opt",
                                  "SUPERLINK_DRAINMOD (Hooghoudt drains; no leaky pipe in the network)", drain_fits,
                                  [](project& p) { p.set("SUPERLINK_DRAINMOD"); }});

// The flow of every pipe and of each superlink's middle node.
void drain_outputs(project& p) {
  std::istringstream in(p.read(p.value("STORM_SEWER")));
  std::vector<std::pair<int, int>> points;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> w = words(line);
    if (w.size() >= 3 && w[0] == "SLINK") points.emplace_back(int_word(w, 1), int_word(w, 2) / 2 + 1);
  }
  if (points.empty()) throw not_fit("no superlink");
  std::string list = std::to_string(points.size()) + "\n";
  for (const auto& [s, n] : points) list += std::to_string(s) + " " + std::to_string(n) + "\n";
  p.write("om_drain_nodes.txt", list);
  p.set("SUPERLINK_NODE_LOCATION", "om_drain_nodes.txt");
  p.set("SUPERLINK_NODE_FLOW", "om_drain_nodes.flo");
  p.set("PIPE_FLOW", "om_drain_pipes.flo");
}

const registrar r_drain_outputs({"drain_outputs", "drain_out",
                                 "pipe flows and the flow at each superlink's middle node", drain_fits, drain_outputs});

// ---------------------------------------------------------------------------
// Optimisation output and hydrograph locations

void ensure_hyd_freq(project& p) {
  const double f = p.number("HYD_FREQ");
  if (std::isnan(f) || f <= 0) p.set("HYD_FREQ", "5");
}

// Two interior nodes of the first channel link as hydrograph points, with the
// optimisation file (peak and volume of the outlet and of the points).
void optimize_nodes(project& p) {
  const chan_file c = read_channel(p);
  const gst_file g = read_stream(p);
  const std::vector<int> channels = c.channel_links();
  if (channels.empty()) throw not_fit("no channel link");
  const chan_link& k = c.link(channels.front());
  const int a = pick_node(k, g, 1.0 / 3.0), b = pick_node(k, g, 2.0 / 3.0);
  if (a == 0 || b == 0 || a == b) throw not_fit("no two interior nodes");
  const std::string link = std::to_string(k.number);
  p.write("om_hyd_points.txt", "2\n" + link + " " + std::to_string(a) + "\n" + link + " " + std::to_string(b) + "\n");
  p.set("IN_HYD_LOCATION", "om_hyd_points.txt");
  p.set("OUT_HYD_LOCATION", "om_hyd_points.out");
  p.set("OPTIMIZE", "om_optimize.out");
  ensure_hyd_freq(p);
}

const registrar r_optimize_nodes({"optimize_nodes", "optimize",
                                  "OPTIMIZE with the hydrographs of two interior channel nodes", pump_fits,
                                  optimize_nodes});
const registrar r_optimize_outlet({"optimize_outlet", "optimize", "OPTIMIZE: the outlet's peak and volume per event",
                                   matrix::always, [](project& p) {
                                     p.set("OPTIMIZE", "om_optimize.out");
                                     ensure_hyd_freq(p);
                                   }});

// ---------------------------------------------------------------------------
// A series written absolute and relative: the depth held at the channel
// outlet (HEAD_BOUND, BOUND_TS) over the run, the same in time both ways.

bool series_fits(const project& p) {
  return !p.has("HEAD_BOUND") && !p.has("BOUND_TS") && !p.has("LONG_TERM") && pump_fits(p);
}

// Every ABSOLUTE block of the case's series file written again with times
// since the run's start, and every block added later written so.
void make_series_relative(project& p) {
  p.relative_series = true;
  if (!p.has("TIME_SERIES_FILE") || p.value("TIME_SERIES_FILE").empty()) return;
  const std::string name = p.value("TIME_SERIES_FILE");
  if (!p.exists(name)) return;
  const long start = start_minutes(p);
  std::vector<std::string> lines = split_lines(p.read(name));
  enum { outside, named, entries } state = outside;
  bool convert = false;
  for (std::string& line : lines) {
    if (state == outside) {
      if (line.rfind("WADRO_TS", 0) == 0) state = named;
    } else if (state == named) {
      // The name line; the mode line follows.
      state = entries;
      convert = false;
      continue;
    }
    if (state != entries) continue;
    if (line.rfind("ABSOLUTE", 0) == 0) {
      line = "RELATIVE";
      convert = true;
    } else if (line.rfind("RELATIVE", 0) == 0) {
      convert = false;
    } else if (line.rfind("END_TS", 0) == 0) {
      state = outside;
    } else if (convert) {
      std::istringstream words(line);
      long y = 0, mo = 0, d = 0, h = 0, mi = 0;
      if (!(words >> y >> mo >> d >> h >> mi)) throw not_fit("a series entry without its date: " + line);
      std::string rest;
      std::getline(words, rest);
      const long offset = matrix::minutes_of(y, mo, d, h, mi) - start;
      if (offset < 0) throw not_fit("a series entry before the start: " + line);
      line = relative_time(offset) + rest;
    }
  }
  p.write(name, join_lines(lines));
}

void outlet_depth_series(project& p, bool relative) {
  const chan_file c = read_channel(p);
  const chan_link& outlet = c.link(c.outlet_link());
  if (!outlet.channel()) throw not_fit("the outlet link is not a channel");
  const double bank = section_value(outlet, "BANKFULL_DEPTH", 1.0);
  const long t = run_minutes(p);
  const std::vector<std::pair<long, double>> entries = {{0, 0.2 * bank},           {t / 4, 0.2 * bank},
                                                        {2 * t / 5, 0.5 * bank},   {7 * t / 10, 0.5 * bank},
                                                        {17 * t / 20, 0.3 * bank}, {t, 0.3 * bank}};
  add_time_series(p,
                  time_series_block(p, "om_outlet_depth", "Depth held at the channel outlet, m.", entries, relative));
  p.set("HEAD_BOUND");
  p.set("BOUND_DEPTH", fmt(entries.front().second, 4));
  p.set("BOUND_TS", "om_outlet_depth");
  p.set("CHAN_DEPTH", "om_channel.dep");
}

const registrar r_series_abs({"series_abs", "series", "the channel outlet's depth from a series of calendar times",
                              series_fits, [](project& p) { outlet_depth_series(p, false); }});
const registrar r_series_rel({"series_rel", "series",
                              "the channel outlet's depth from the same series in times since the start, and "
                              "every other series of the case so",
                              series_fits, [](project& p) {
                                make_series_relative(p);
                                outlet_depth_series(p, true);
                              }});

// ---------------------------------------------------------------------------
// Exchanges over the banks, the routing's Courant limit and a bed that moves.

const registrar r_overbank({"overbank_flow", "bank", "OVERBANK_FLOW: flow between the channel and its cells over the banks",
                            has_channels, [](project& p) { p.set("OVERBANK_FLOW"); }});
const registrar r_backwater({"overland_backwater", "bank",
                             "OVERLAND_BACKWATER: backwater from the channel onto the overland cells", has_channels,
                             [](project& p) { p.set("OVERLAND_BACKWATER"); }});
const registrar r_courant({"max_courant", "chan_courant",
                           "MAX_COURANT_NUMBER 0.5: channel sub-steps divided where the Courant number reaches 0.5",
                           has_channels, [](project& p) { p.set("MAX_COURANT_NUMBER", "0.5"); }});
const registrar r_adjust_bed({"adjust_bed", "bed", "ADJUST_CHANNEL_BED: the channel bed follows erosion and deposition",
                              [](const project& p) { return has_channels(p) && p.has("SOIL_EROSION"); },
                              [](project& p) { p.set("ADJUST_CHANNEL_BED"); }});

}  // namespace
