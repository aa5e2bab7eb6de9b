#include "channel/superlink_input.h"
// The storm-drain network file (superjunctions, superlinks with their nodes
// and pipes), its refinement into computational elements, the grid-pipe
// file of the leaky pipes, and the ties of the network's outlets to the
// channel.

#include <algorithm>
#include <cmath>
#include <cstddef>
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
#include "run/point_sources_setup.h"

namespace {

// Inlet types from which a superjunction holds a fixed head.
constexpr int first_boundary_inlet = 11;
// Section type without critical or normal depth: not at a superlink's end.
constexpr int fitted_section = 2;
// Values at or below this are taken as zero in the pipe checks.
constexpr double tiny = 1e-8;
// Inlet types of a pipe node between its superlink's ends: none (0), grates
// (1 to 9) or full capture (10).
constexpr int last_node_inlet = 10;
// Pipe values beyond these are no storm drain: a diameter or a slope given
// in the wrong unit (millimetres, percent), a roughness that is no Manning n.
constexpr double largest_pipe_size = 100.0;    // m, diameter, height and width
constexpr double largest_pipe_length = 1.0e5;  // m
constexpr double steepest_pipe_slope = 1.0;    // 45 degrees
constexpr double largest_manning_n = 1.0;

// The text of a file: its lines (replacement keys applied), read once.
std::vector<std::string> file_lines(file_object& f) {
  std::vector<std::string> lines;
  std::string line;
  while (read_whole_input_line(line, f) != 0) lines.push_back(line);
  return lines;
}

// The next value of a record, cut from the front of its text: a whole
// number or a finite one; the token as read for a message.
number_read cut(std::string& line, int& v, std::string& token) { return next_whole_int(line, v, &token); }
number_read cut(std::string& line, double& v, std::string& token) { return next_finite_double(line, v, &token); }
constexpr const char* kind_of(const int*) { return "a whole number"; }
constexpr const char* kind_of(const double*) { return "a number"; }

// A finite value for a message.
std::string shown(double v) { return format_text("%.12g", v); }

// A point of a superlink: an input node or a computational one.
struct node_record {
  double ground = 0.0, invert = 0.0, area = 0.0;
  int inlet = 0, row = 0, col = 0;
  double side = 0.0, dia = 0.0;
};

struct pipe_record {
  int type = 0;
  double d = 0.0, w = 0.0, slope = 0.0, n = 0.0, length = 0.0, k = 0.0, spacing = 0.0;
};

struct slink_record {
  int line = 0;   // line of the SLINK record, 0 when none was read
  int pipes = 0;  // pipes as read; nodes are 1..pipes + 1
  std::vector<node_record> nodes;
  std::vector<pipe_record> pipe;
  std::vector<char> node_seen, pipe_seen;
};

// A computational element: the input pipe it lies in and its length.
struct element {
  int pipe = 0;
  double dx = 0.0;
};

// A superlink after refinement.
struct refined_slink {
  std::vector<node_record> nodes;  // 1..elements + 1 (index 0 unused)
  std::vector<element> elements;   // 1..elements
  std::vector<int> otc_node;       // input node -> computational node
  std::vector<int> otc_pipe;       // input pipe -> its first computational element
};

// The input node's ground and invert at distance x along pipe p (length
// len) of a superlink; no area, inlet, grid position or grates.
node_record along(const slink_record& in, int p, double x, double len) {
  const node_record& a = in.nodes[static_cast<std::size_t>(p)];
  const node_record& b = in.nodes[static_cast<std::size_t>(p) + 1];
  node_record r;
  r.ground = a.ground + (b.ground - a.ground) * x / len;
  r.invert = a.invert + (b.invert - a.invert) * x / len;
  return r;
}

// The computational elements and nodes of superlink s. Without refinement
// every pipe is one element. With it, a lone pipe becomes six elements (two
// short end elements) or, when short, four equal ones; in a run of several
// pipes a node is inserted a short distance inside each long end pipe.
refined_slink refine_slink(model& m, const slink_record& in, int s, bool refine) {
  refined_slink out;
  const int n = in.pipes;
  out.nodes.emplace_back();
  out.elements.emplace_back();
  out.otc_node.assign(static_cast<std::size_t>(n) + 2, 0);
  out.otc_pipe.assign(static_cast<std::size_t>(n) + 1, 0);
  const auto add_node = [&](const node_record& r) {
    out.nodes.push_back(r);
    return static_cast<int>(out.nodes.size()) - 1;
  };
  const auto add_element = [&](int p, double dx) {
    out.elements.push_back({p, dx});
    return static_cast<int>(out.elements.size()) - 1;
  };
  const auto length = [&](int p) { return in.pipe[static_cast<std::size_t>(p)].length; };
  const auto input_node = [&](int k) { return in.nodes[static_cast<std::size_t>(k)]; };

  out.otc_node[1] = add_node(input_node(1));
  if (!refine) {
    for (int p = 1; p <= n; ++p) {
      out.otc_pipe[static_cast<std::size_t>(p)] = add_element(p, length(p));
      out.otc_node[static_cast<std::size_t>(p) + 1] = add_node(input_node(p + 1));
    }
    return out;
  }

  if (n == 1) {
    const double L = length(1);
    const double e = L / 4.0 > 100.0 ? 10.0 : (L / 4.0 > 50.0 ? 2.0 : 1.0);
    std::vector<double> parts;
    if (L >= 6.0 * e) {
      const double inner = (L - 2.0 * e) / 4.0;
      parts = {e, inner, inner, inner, inner, e};
    } else {
      parts.assign(4, L / 4.0);
    }
    double x = 0.0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const int el = add_element(1, parts[i]);
      if (i == 0) out.otc_pipe[1] = el;
      x += parts[i];
      if (i + 1 < parts.size()) add_node(along(in, 1, x, L));
    }
    out.otc_node[2] = add_node(input_node(2));
    return out;
  }

  double total = 0.0;
  for (int p = 1; p <= n; ++p) total += length(p);
  const double e = std::min({std::clamp(0.05 * total, 1.0, 10.0), length(1), length(n)});
  for (int p = 1; p <= n; ++p) {
    const double L = length(p);
    int first = 0;
    if (p == 1 && L > 2.0 * e) {
      announce(m, quiet_rule::reader,
               format_text("Your first node in Superlink %d is greater than %lf from the SuperNode \n", s, e) +
                   format_text("WADRO has added a new node %lf m from the beginnig of this pipe  \n \n", e));
      first = add_element(p, e);
      add_node(along(in, p, e, L));
      add_element(p, L - e);
    } else if (p == n && L > 2.0 * e) {
      announce(m, quiet_rule::reader,
               format_text("Your last node in Superlink %d is greater than %lf from the SuperNode \n", s, e) +
                   format_text("WADRO has added a new node %lf m from the beginnig of this pipe  \n \n", L - e));
      first = add_element(p, L - e);
      add_node(along(in, p, L - e, L));
      add_element(p, e);
    } else {
      first = add_element(p, L);
    }
    out.otc_pipe[static_cast<std::size_t>(p)] = first;
    out.otc_node[static_cast<std::size_t>(p) + 1] = add_node(input_node(p + 1));
  }
  return out;
}

// One grid-pipe entry: a pipe node under a cell.
struct gpi_entry {
  int link = 0, node = 0;  // the input node: the tile exchange maps it through otc_node
  double pct = 0.0;
};

// Reads the network file and then the grid-pipe file into the model.
class network_reader {
 public:
  network_reader(model& m, file_object& network, file_object& grid_pipe)
      : m_(m), network_(network), grid_pipe_(grid_pipe) {}
  int read();

 private:
  // A format error of the file being read at the current line: the message,
  // the file and the line, code 4000.
  bool refuse(const std::string& text) {
    raise_own_message(text + format_text("(file %s, line %d)\n", file_name_.c_str(), line_no_));
    return false;
  }
  // The file as its card names it.
  std::string file() const {
    return format_text("%s %s (card %s)", file_kind_.c_str(), card_name_.c_str(), card_.c_str());
  }
  // A value the network cannot hold, or a record that never came: one line
  // naming the file, its card, the line and the value; code 4000.
  bool refuse_value(const std::string& what) {
    raise_own_message(format_text("Error: %s, line %d: %s\n", file().c_str(), line_no_, what.c_str()));
    return false;
  }
  bool refuse_file(const std::string& what) {
    raise_own_message(format_text("Error: %s %s\n", file().c_str(), what.c_str()));
    return false;
  }
  // A record with too few values.
  bool incomplete(const char* keyword) {
    return refuse(format_text("Error: the %s record has too few values.\n", keyword));
  }
  bool in_range(const char* what, int value, int most) {
    if (value >= 1 && value <= most) return true;
    return refuse(format_text("Error: the %s is %d, outside 1 to %d.\n", what, value, most));
  }
  void warn(const std::string& text) { announce(m_, quiet_rule::reader, text); }
  // The file being read and its card.
  void reading(const file_object& f, const std::string& card_value, const char* kind, const char* card) {
    file_name_ = f.name;
    card_name_ = card_value.empty() ? f.name : card_value;
    file_kind_ = kind;
    card_ = card;
  }
  // The values of a record of `keyword`, in order, named by `names` in the
  // messages (as values of subject_): too few values, or a token that is
  // not a number of its kind, is refused.
  template <class V>
  bool value(std::string& line, const char* keyword, const char* name, V& v) {
    std::string token;
    switch (cut(line, v, token)) {
      case number_read::number: return true;
      case number_read::none: return incomplete(keyword);
      default:
        return refuse_value(format_text("the %s of %s is \"%s\", not %s.", name, subject_.c_str(),
                                        shown_token(token).c_str(), kind_of(&v)));
    }
  }
  template <class... V>
  bool values(std::string& line, const char* keyword, std::initializer_list<const char*> names, V&... v) {
    const char* const* name = names.begin();
    return (value(line, keyword, *name++, v) && ...);
  }
  // What a record holds after its values: no number ("SJUNC 3 51.40 50.90
  // 1,5 ...", a decimal comma, gives one value too many); words are a note.
  bool no_number_left(const std::string& rest, const char* keyword) {
    std::string token;
    if (!number_after_values(rest, token)) return true;
    return refuse_value(format_text("the %s record of %s holds the number \"%s\" after the values it takes %s.",
                                    keyword, subject_.c_str(), shown_token(token).c_str(),
                                    decimal_comma_hint().c_str()));
  }

  bool count();
  bool records();
  bool connect(std::string& line);
  bool sjunc(std::string& line);
  bool slink(std::string& line);
  // The superlink whose NODE and PIPE records follow; null after the
  // refusal when none is open.
  slink_record* current(const char* keyword);
  bool node(std::string& line);
  bool pipe(std::string& line);
  // A superjunction's or a node's values within their ranges.
  bool point_in_range(const node_record& r, bool junction, bool interior);
  bool complete();
  bool no_loop();
  bool check_pipe(const pipe_record& p, int number, int s);
  bool store();
  bool grid_pipe();

  model& m_;
  file_object& network_;
  file_object& grid_pipe_;
  std::vector<std::string> lines_;
  std::string file_name_;  // as opened
  std::string card_name_;  // as the card gives it
  std::string file_kind_, card_;
  std::string subject_;  // the record being read, for messages
  int line_no_ = 0;
  int links_ = 0, junctions_ = 0;
  int pipe_records_ = 0;  // PIPE records of the file not yet claimed by an SLINK record
  bool leaky_ = false;
  elevation_window ground_;
  double watershed_area_ = 0.0;  // m2, 0 when the grid is not known
  std::vector<int> us_, ds_;     // per superlink from CONNECT, 0 when not given
  std::vector<int> connect_line_;
  std::vector<node_record> junction_;
  std::vector<char> junction_seen_;
  std::vector<int> junction_line_;
  std::vector<slink_record> slinks_;
  int current_ = 0;  // superlink whose NODE and PIPE records follow, 0 for none
};

int network_reader::read() {
  reading(network_, m_.storm_sewer, "superlink network file", "STORM_SEWER");
  if (const std::string why = not_a_regular_file(network_.name); !why.empty()) {
    refuse_file(format_text("is %s, not a superlink network file.", why.c_str()));
    return -1;
  }
  lines_ = file_lines(network_);
  ground_ = network_elevation_window(m_);
  watershed_area_ = m_.num_cells > 0 ? m_.num_cells * m_.grid_size * m_.grid_size : 0.0;
  if (!count() || !records() || !complete() || !no_loop() || !store()) return -1;
  if (grid_pipe_.file != nullptr && !grid_pipe()) return -9;
  if (leaky_ && grid_pipe_.file == nullptr) {
    print_console(
        "\n Since you have leaky pipes you must include the GRID_PIPE card and grid pipe input file in your project "
        "file");
    raise_input_error(4, "tile drain grid pipe", m_.grid_pipe);
    return -1;
  }
  return 0;
}

// The first word of a network record, compared exactly.
std::string keyword_of(const std::string& line) {
  std::string copy = line, word;
  next_token(copy, word);
  return word;
}

bool network_reader::count() {
  for (const std::string& line : lines_) {
    const std::string word = keyword_of(line);
    if (word == "CONNECT") ++links_;
    if (word == "SJUNC") ++junctions_;
    if (word == "PIPE") ++pipe_records_;
  }
  // A file without a single superjunction or superlink is not a network:
  // an empty file, or another input named in its place.
  if (lines_.empty()) return refuse_file("is empty; a superlink network has SJUNC and CONNECT records.");
  if (junctions_ == 0)
    return refuse_file("holds no SJUNC record (superjunction): it is not a superlink network file.");
  us_.assign(static_cast<std::size_t>(links_) + 1, 0);
  ds_.assign(static_cast<std::size_t>(links_) + 1, 0);
  connect_line_.assign(static_cast<std::size_t>(links_) + 1, 0);
  junction_.assign(static_cast<std::size_t>(junctions_) + 1, node_record{});
  junction_seen_.assign(static_cast<std::size_t>(junctions_) + 1, 0);
  junction_line_.assign(static_cast<std::size_t>(junctions_) + 1, 0);
  slinks_.assign(static_cast<std::size_t>(links_) + 1, slink_record{});
  return true;
}

bool network_reader::records() {
  for (line_no_ = 1; line_no_ <= static_cast<int>(lines_.size()); ++line_no_) {
    std::string line = lines_[static_cast<std::size_t>(line_no_) - 1];
    std::string word;
    next_token(line, word);
    bool ok = true;
    if (word == "CONNECT")
      ok = connect(line);
    else if (word == "SJUNC")
      ok = sjunc(line);
    else if (word == "SLINK")
      ok = slink(line);
    else if (word == "NODE")
      ok = node(line);
    else if (word == "PIPE")
      ok = pipe(line);
    if (!ok) return false;
  }
  return true;
}

bool network_reader::connect(std::string& line) {
  int s = 0, up = 0, down = 0;
  subject_ = "a CONNECT record";
  if (!value(line, "CONNECT", "superlink number", s)) return false;
  subject_ = format_text("superlink %d", s);
  if (!values(line, "CONNECT", {"upstream superjunction", "downstream superjunction"}, up, down) ||
      !no_number_left(line, "CONNECT"))
    return false;
  if (!in_range("CONNECT superlink number", s, links_) || !in_range("CONNECT upstream superjunction", up, junctions_) ||
      !in_range("CONNECT downstream superjunction", down, junctions_))
    return false;
  if (us_[static_cast<std::size_t>(s)] != 0)
    return refuse(format_text("Error: superlink %d is connected twice.\n", s));
  if (up == down)
    return refuse_value(format_text("superlink %d runs from superjunction %d to itself; a superlink joins two "
                                    "superjunctions.",
                                    s, up));
  us_[static_cast<std::size_t>(s)] = up;
  ds_[static_cast<std::size_t>(s)] = down;
  connect_line_[static_cast<std::size_t>(s)] = line_no_;
  return true;
}

bool network_reader::sjunc(std::string& line) {
  int j = 0;
  node_record r;
  subject_ = "an SJUNC record";
  if (!value(line, "SJUNC", "superjunction number", j)) return false;
  subject_ = format_text("superjunction %d", j);
  if (!values(line, "SJUNC",
              {"ground elevation", "invert", "plan area", "inlet type", "row", "column", "grate side length",
               "grate diameter"},
              r.ground, r.invert, r.area, r.inlet, r.row, r.col, r.side, r.dia) ||
      !no_number_left(line, "SJUNC"))
    return false;
  if (!in_range("SJUNC superjunction number", j, junctions_)) return false;
  if (junction_seen_[static_cast<std::size_t>(j)])
    return refuse(format_text("Error: superjunction %d is given twice.\n", j));
  if (!point_in_range(r, true, false)) return false;
  junction_[static_cast<std::size_t>(j)] = r;
  junction_seen_[static_cast<std::size_t>(j)] = 1;
  junction_line_[static_cast<std::size_t>(j)] = line_no_;
  return true;
}

bool network_reader::slink(std::string& line) {
  int s = 0, pipes = 0;
  subject_ = "an SLINK record";
  if (!value(line, "SLINK", "superlink number", s)) return false;
  subject_ = format_text("superlink %d", s);
  if (!value(line, "SLINK", "pipe count", pipes) || !no_number_left(line, "SLINK")) return false;
  if (!in_range("SLINK superlink number", s, links_)) return false;
  slink_record& r = slinks_[static_cast<std::size_t>(s)];
  if (r.line != 0) return refuse(format_text("Error: superlink %d is given twice.\n", s));
  // Every pipe needs a PIPE record of its own: the superlinks together
  // announce no more pipes than the file holds.
  if (!in_range("SLINK pipe count", pipes, pipe_records_)) return false;
  pipe_records_ -= pipes;
  r.line = line_no_;
  r.pipes = pipes;
  r.nodes.assign(static_cast<std::size_t>(pipes) + 2, node_record{});
  r.node_seen.assign(static_cast<std::size_t>(pipes) + 2, 0);
  r.pipe.assign(static_cast<std::size_t>(pipes) + 1, pipe_record{});
  r.pipe_seen.assign(static_cast<std::size_t>(pipes) + 1, 0);
  current_ = s;
  return true;
}

slink_record* network_reader::current(const char* keyword) {
  if (current_ != 0) return &slinks_[static_cast<std::size_t>(current_)];
  refuse(format_text("Error: a %s record lies outside the records of a superlink.\n", keyword));
  return nullptr;
}

bool network_reader::node(std::string& line) {
  slink_record* r = current("NODE");
  int k = 0;
  node_record n;
  if (r == nullptr) return false;
  subject_ = format_text("a NODE record of superlink %d", current_);
  if (!value(line, "NODE", "node number", k)) return false;
  subject_ = format_text("node %d of superlink %d", k, current_);
  if (!values(line, "NODE",
              {"ground elevation", "invert", "plan area", "inlet type", "row", "column", "grate side length",
               "grate diameter"},
              n.ground, n.invert, n.area, n.inlet, n.row, n.col, n.side, n.dia) ||
      !no_number_left(line, "NODE"))
    return false;
  if (!in_range(format_text("NODE number of superlink %d", current_).c_str(), k, r->pipes + 1)) return false;
  if (r->node_seen[static_cast<std::size_t>(k)])
    return refuse_value(format_text("node %d of superlink %d is given twice.", k, current_));
  if (!point_in_range(n, false, k > 1 && k <= r->pipes)) return false;
  r->nodes[static_cast<std::size_t>(k)] = n;
  r->node_seen[static_cast<std::size_t>(k)] = 1;
  return true;
}

bool network_reader::pipe(std::string& line) {
  slink_record* r = current("PIPE");
  int k = 0;
  pipe_record p;
  if (r == nullptr) return false;
  subject_ = format_text("a PIPE record of superlink %d", current_);
  if (!value(line, "PIPE", "pipe number", k)) return false;
  subject_ = format_text("pipe %d of superlink %d", k, current_);
  if (!values(line, "PIPE",
              {"section type", "diameter", "width", "slope", "roughness", "length", "conductivity", "drain spacing"},
              p.type, p.d, p.w, p.slope, p.n, p.length, p.k, p.spacing) ||
      !no_number_left(line, "PIPE"))
    return false;
  if (!in_range(format_text("PIPE number of superlink %d", current_).c_str(), k, r->pipes)) return false;
  if (r->pipe_seen[static_cast<std::size_t>(k)])
    return refuse_value(format_text("pipe %d of superlink %d is given twice.", k, current_));
  if (!check_pipe(p, k, current_)) return false;
  if (p.type == fitted_section && (k == 1 || k == r->pipes))
    return refuse(format_text("Error: pipe cross-section type 2 has no critical or normal depth and cannot be the "
                              "first or last pipe of a superlink: node %d link %d.\n",
                              k, current_));
  if (p.k > 0.0) leaky_ = true;
  r->pipe[static_cast<std::size_t>(k)] = p;
  r->pipe_seen[static_cast<std::size_t>(k)] = 1;
  if (k == r->pipes) current_ = 0;  // the superlink's last record
  return true;
}

// Elevations within the watershed's ground elevations widened by the
// margin, the invert at or below the ground, areas and grates not negative
// and an area no larger than the watershed, and an inlet type the network
// knows: a superjunction (and a superlink's end node, which lies at one)
// takes none (0), an inlet (1 to 10) or a boundary type (11 and above); a
// node between the ends takes none or an inlet.
bool network_reader::point_in_range(const node_record& r, bool junction, bool interior) {
  const char* subject = subject_.c_str();
  for (const auto& [what, z] : {std::pair<const char*, double>{"ground elevation", r.ground}, {"invert", r.invert}})
    if (!ground_.holds(z))
      return refuse_value(format_text("the %s of %s is %s m, outside the watershed's ground elevations widened by "
                                      "%g m (%s to %s m).",
                                      what, subject, shown(z).c_str(), network_elevation_margin,
                                      shown(ground_.low).c_str(), shown(ground_.high).c_str()));
  if (r.invert > r.ground)
    return refuse_value(format_text("the invert of %s (%s m) lies above its ground elevation (%s m); an invert lies "
                                    "at or below the ground.",
                                    subject, shown(r.invert).c_str(), shown(r.ground).c_str()));
  if (r.area < 0.0)
    return refuse_value(
        format_text("the plan area of %s is %s m2; an area is not negative.", subject, shown(r.area).c_str()));
  if (watershed_area_ > 0.0 && r.area > watershed_area_)
    return refuse_value(format_text("the plan area of %s is %s m2, more than the whole watershed (%s m2).", subject,
                                    shown(r.area).c_str(), shown(watershed_area_).c_str()));
  if (r.inlet < 0 || (interior && r.inlet > last_node_inlet))
    return refuse_value(
        format_text("the inlet type of %s is %d; %s", subject, r.inlet,
                    interior ? "a node between the ends of a superlink has no inlet (0), grates (1 to 9) or full "
                               "capture (10)."
                    : junction ? "a superjunction's inlet type is 0 (none), 1 to 10 (an inlet) or 11 and above (a "
                                 "boundary, among them the outfalls 888 and 999)."
                               : "the end node of a superlink takes the inlet types of a superjunction (0 and "
                                 "above)."));
  for (const auto& [what, size] :
       {std::pair<const char*, double>{"grate side length", r.side}, {"grate diameter", r.dia}})
    if (size < 0.0)
      return refuse_value(format_text("the %s of %s is %s m; a grate size is not negative.", what, subject,
                                      shown(size).c_str()));
  return true;
}

bool network_reader::check_pipe(const pipe_record& p, int k, int s) {
  if (p.type < 1 || p.type > 3)
    return refuse(format_text("Error: pipe cross-section type not valid: node %d link %d.\n", k, s));
  if (p.n < tiny) return refuse(format_text("Error: pipe roughness value not valid: node %d link %d.\n", k, s));
  if (p.k > tiny && p.spacing < tiny)
    return refuse(format_text(
        "Error: drain spacing cannot be zero if pipe conductivity greater than zero: node %d link %d.\n", k, s));
  if (p.slope < 0.0) warn(format_text("Warning: pipe slope is negative: node %d link %d\n", k, s));
  if (p.length < tiny)
    return refuse(format_text("Error: pipe length is zero or negative: node %d link %d.\n", k, s));
  // A section without size holds no water: the solution would divide by it.
  if (p.d < tiny) return refuse(format_text("Error: pipe diameter is zero or negative: node %d link %d.\n", k, s));
  if (p.type != 1 && p.w < tiny)
    return refuse(format_text("Error: pipe width is zero or negative: node %d link %d.\n", k, s));
  const char* subject = subject_.c_str();
  if (p.d > largest_pipe_size || p.w > largest_pipe_size)
    return refuse_value(format_text("the %s of %s is %s m; a pipe is at most %g m across.",
                                    p.d > largest_pipe_size ? "diameter" : "width", subject,
                                    shown(p.d > largest_pipe_size ? p.d : p.w).c_str(), largest_pipe_size));
  if (p.w < 0.0)
    return refuse_value(format_text("the width of %s is %s m; a width is not negative.", subject, shown(p.w).c_str()));
  if (p.length > largest_pipe_length)
    return refuse_value(format_text("the length of %s is %s m; a pipe is at most %g m long.", subject,
                                    shown(p.length).c_str(), largest_pipe_length));
  if (std::fabs(p.slope) > steepest_pipe_slope)
    return refuse_value(format_text("the slope of %s is %s; a pipe's slope lies between -%g and %g (a slope is a "
                                    "fraction, not a percentage).",
                                    subject, shown(p.slope).c_str(), steepest_pipe_slope, steepest_pipe_slope));
  if (p.n > largest_manning_n)
    return refuse_value(format_text("the roughness of %s is %s; a Manning's n is at most %g.", subject,
                                    shown(p.n).c_str(), largest_manning_n));
  if (p.k < 0.0 || p.spacing < 0.0)
    return refuse_value(format_text("the %s of %s is %s; it is not negative.",
                                    p.k < 0.0 ? "conductivity" : "drain spacing", subject,
                                    shown(p.k < 0.0 ? p.k : p.spacing).c_str()));
  return true;
}

// Every superlink connected and given with all its nodes and pipes, every
// superjunction given.
bool network_reader::complete() {
  const auto missing = [&](const std::string& what) {
    raise_own_message(format_text("Error: the superlink network file %s lacks %s.\n", file_name_.c_str(),
                                  what.c_str()));
    return false;
  };
  for (int j = 1; j <= junctions_; ++j)
    if (!junction_seen_[static_cast<std::size_t>(j)]) return missing(format_text("superjunction %d", j));
  for (int s = 1; s <= links_; ++s) {
    const slink_record& r = slinks_[static_cast<std::size_t>(s)];
    if (us_[static_cast<std::size_t>(s)] == 0) return missing(format_text("the CONNECT record of superlink %d", s));
    if (r.line == 0) return missing(format_text("the SLINK record of superlink %d", s));
    for (int k = 1; k <= r.pipes + 1; ++k)
      if (!r.node_seen[static_cast<std::size_t>(k)]) return missing(format_text("node %d of superlink %d", k, s));
    for (int k = 1; k <= r.pipes; ++k)
      if (!r.pipe_seen[static_cast<std::size_t>(k)]) return missing(format_text("pipe %d of superlink %d", k, s));
  }
  // A superjunction without plan area and without a superlink holds no
  // water and passes none on: its row of the junction system is empty.
  std::vector<char> joined(static_cast<std::size_t>(junctions_) + 1, 0);
  for (int s = 1; s <= links_; ++s) {
    joined[static_cast<std::size_t>(us_[static_cast<std::size_t>(s)])] = 1;
    joined[static_cast<std::size_t>(ds_[static_cast<std::size_t>(s)])] = 1;
  }
  for (int j = 1; j <= junctions_; ++j) {
    const node_record& r = junction_[static_cast<std::size_t>(j)];
    if (joined[static_cast<std::size_t>(j)] || r.inlet >= first_boundary_inlet || r.area > 0.0) continue;
    line_no_ = junction_line_[static_cast<std::size_t>(j)];
    return refuse_value(format_text("superjunction %d has no plan area and no superlink (no CONNECT record names "
                                    "it): it can neither hold nor pass on water.",
                                    j));
  }
  return true;
}

// No chain of superlinks, each from its upstream to its downstream
// superjunction, leads back to where it began: water in a loop has no way
// down to an outfall.
bool network_reader::no_loop() {
  const int J = junctions_;
  // The superlinks leaving each superjunction.
  std::vector<std::vector<int>> leaving(static_cast<std::size_t>(J) + 1);
  for (int s = 1; s <= links_; ++s) leaving[static_cast<std::size_t>(us_[static_cast<std::size_t>(s)])].push_back(s);
  // Depth-first from every superjunction, with an explicit stack of
  // (superjunction, next leaving superlink); state 1 = on the path, 2 = done.
  std::vector<char> state(static_cast<std::size_t>(J) + 1, 0);
  std::vector<int> via(static_cast<std::size_t>(J) + 1, 0);  // superlink that reached it
  for (int start = 1; start <= J; ++start) {
    if (state[static_cast<std::size_t>(start)] != 0) continue;
    std::vector<std::pair<int, std::size_t>> stack{{start, 0}};
    state[static_cast<std::size_t>(start)] = 1;
    while (!stack.empty()) {
      auto& [j, next] = stack.back();
      const std::vector<int>& out = leaving[static_cast<std::size_t>(j)];
      if (next == out.size()) {
        state[static_cast<std::size_t>(j)] = 2;
        stack.pop_back();
        continue;
      }
      const int s = out[next++];
      const int d = ds_[static_cast<std::size_t>(s)];
      if (state[static_cast<std::size_t>(d)] == 2) continue;
      if (state[static_cast<std::size_t>(d)] == 0) {
        state[static_cast<std::size_t>(d)] = 1;
        via[static_cast<std::size_t>(d)] = s;
        stack.emplace_back(d, 0);
        continue;
      }
      // d is on the path: the loop runs from d along the path to j and back
      // to d through s.
      std::vector<int> loop{s};
      for (int at = j; at != d; at = us_[static_cast<std::size_t>(via[static_cast<std::size_t>(at)])])
        loop.push_back(via[static_cast<std::size_t>(at)]);
      std::reverse(loop.begin(), loop.end());
      std::string links, junctions = format_text("%d", us_[static_cast<std::size_t>(loop.front())]);
      for (std::size_t i = 0; i < loop.size(); ++i) {
        links += format_text(i == 0 ? "%d" : ", %d", loop[i]);
        junctions += format_text(" -> %d", ds_[static_cast<std::size_t>(loop[i])]);
      }
      line_no_ = connect_line_[static_cast<std::size_t>(loop.front())];
      return refuse_value(format_text("the superlinks %s (CONNECT records) form a loop through the superjunctions "
                                      "%s; water in a loop has no way down to an outfall.",
                                      links.c_str(), junctions.c_str()));
    }
  }
  return true;
}

bool network_reader::store() {
  const int L = links_, J = junctions_;
  std::vector<refined_slink> refined(static_cast<std::size_t>(L) + 1);
  int node_dim = 2, input_dim = 2;
  for (int s = 1; s <= L; ++s) {
    const slink_record& r = slinks_[static_cast<std::size_t>(s)];
    refined[static_cast<std::size_t>(s)] = refine_slink(m_, r, s, m_.superlink_c_opt_on != 0);
    node_dim = std::max(node_dim, static_cast<int>(refined[static_cast<std::size_t>(s)].nodes.size()) - 1);
    input_dim = std::max(input_dim, r.pipes + 1);
  }

  m_.num_superlinks = L;
  m_.num_superjunctions = J;
  m_.superlink_node_dim = node_dim;
  m_.superlink_tiles_on = leaky_ ? 1 : 0;
  const int cols = std::max(L, J);
  if (!input_count_fits(nullptr, file_name_, (node_dim + 1LL) * (cols + 1LL),
                        "superlink table entries (the most nodes of a superlink + 1 times the superlinks or "
                        "superjunctions + 1)",
                        1))
    return false;
  bool ok = alloc_1d_int(m_.us_sjunc, L, "us_sjunc") && alloc_1d_int(m_.ds_sjunc, L, "ds_sjunc") &&
            alloc_1d_int(m_.nnodes, L, "nnodes") && alloc_1d_int(m_.superlink_cnodes, L, "superlink_cnodes");
  ok = ok && alloc_1d_double(m_.sjunc_ground_elev, J, "sjunc_ground_elev") &&
       alloc_1d_double(m_.sjunc_bottom_elev, J, "sjunc_bottom_elev") &&
       alloc_1d_double(m_.sjunc_area, J, "sjunc_area") &&
       alloc_1d_double(m_.sjunc_grate_sidelength, J, "sjunc_grate_sidelength") &&
       alloc_1d_double(m_.sjunc_grate_dia, J, "sjunc_grate_dia") && alloc_1d_int(m_.bound, J, "bound") &&
       alloc_1d_int(m_.superjunct_i, J, "superjunct_i") && alloc_1d_int(m_.superjunct_j, J, "superjunct_j");
  ok = ok && alloc_2d_int_named(m_.inlet_type, node_dim, cols, "inlet_type") &&
       alloc_2d_int_named(m_.superlink_node_i, node_dim, L, "superlink_node_i") &&
       alloc_2d_int_named(m_.superlink_node_j, node_dim, L, "superlink_node_j");
  for (block_2d<double>* t : {&m_.node_ground_elev, &m_.slink_node_Zinv, &m_.node_area, &m_.grate_sidelength_node,
                              &m_.grate_dia_node, &m_.diameter, &m_.width, &m_.pipe_slope, &m_.pipe_roughness,
                              &m_.pipe_length, &m_.dxc, &m_.superlink_pipe_conductivity, &m_.drain_spacing})
    ok = ok && alloc_2d_double_named(node_dim, L, *t, "superlink node table");
  ok = ok && alloc_2d_int_named(m_.sec_type, node_dim, L, "sec_type") &&
       alloc_2d_int_named(m_.otc_node, input_dim, L, "otc_node") &&
       alloc_2d_int_named(m_.otc_pipe, input_dim, L, "otc_pipe");
  if (!ok || global_error.fatal) return false;

  for (int j = 1; j <= J; ++j) {
    const auto i = static_cast<std::size_t>(j);
    const node_record& r = junction_[i];
    m_.sjunc_ground_elev[i] = r.ground;
    m_.sjunc_bottom_elev[i] = r.invert;
    m_.sjunc_area[i] = r.area;
    m_.inlet_type[0][j] = r.inlet;
    m_.bound[i] = r.inlet >= first_boundary_inlet ? 1 : 0;
    m_.superjunct_i[i] = r.row;
    m_.superjunct_j[i] = r.col;
    m_.sjunc_grate_sidelength[i] = r.side;
    m_.sjunc_grate_dia[i] = r.dia;
  }
  for (int s = 1; s <= L; ++s) {
    const auto i = static_cast<std::size_t>(s);
    const slink_record& in = slinks_[i];
    const refined_slink& c = refined[i];
    m_.us_sjunc[i] = us_[i];
    m_.ds_sjunc[i] = ds_[i];
    m_.nnodes[i] = in.pipes;
    m_.superlink_cnodes[i] = static_cast<int>(c.elements.size()) - 1;
    for (int k = 1; k < static_cast<int>(c.nodes.size()); ++k) {
      const node_record& n = c.nodes[static_cast<std::size_t>(k)];
      m_.node_ground_elev[k][s] = n.ground;
      m_.slink_node_Zinv[k][s] = n.invert;
      m_.node_area[k][s] = n.area;
      m_.inlet_type[k][s] = n.inlet;
      m_.superlink_node_i[k][s] = n.row;
      m_.superlink_node_j[k][s] = n.col;
      m_.grate_sidelength_node[k][s] = n.side;
      m_.grate_dia_node[k][s] = n.dia;
    }
    for (int k = 1; k < static_cast<int>(c.elements.size()); ++k) {
      const element& e = c.elements[static_cast<std::size_t>(k)];
      const pipe_record& p = in.pipe[static_cast<std::size_t>(e.pipe)];
      m_.sec_type[k][s] = p.type;
      m_.diameter[k][s] = p.d;
      m_.width[k][s] = p.w;
      m_.pipe_slope[k][s] = p.slope;
      m_.pipe_roughness[k][s] = p.n;
      m_.pipe_length[k][s] = p.length;
      m_.dxc[k][s] = e.dx;
      m_.superlink_pipe_conductivity[k][s] = p.k;
      m_.drain_spacing[k][s] = p.spacing;
    }
    for (int k = 1; k <= in.pipes + 1; ++k) m_.otc_node[k][s] = c.otc_node[static_cast<std::size_t>(k)];
    for (int k = 1; k <= in.pipes; ++k) m_.otc_pipe[k][s] = c.otc_pipe[static_cast<std::size_t>(k)];
  }
  return true;
}

// Grid-pipe file: which pipe nodes lie under which cells. Words are
// compared without regard to case. False after the refusal.
bool network_reader::grid_pipe() {
  reading(grid_pipe_, m_.grid_pipe, "grid-pipe file", "GRID_PIPE");
  if (const std::string why = not_a_regular_file(grid_pipe_.name); !why.empty())
    return refuse_file(format_text("is %s, not a grid-pipe file.", why.c_str()));
  lines_ = file_lines(grid_pipe_);
  line_no_ = 1;
  std::size_t at = 0;
  const auto next_card = [&]() -> std::string* {
    while (at < lines_.size() && keyword_of(lines_[at]).empty()) ++at;
    if (at >= lines_.size()) return nullptr;
    line_no_ = static_cast<int>(at) + 1;
    return &lines_[at++];
  };
  std::string* card = next_card();
  if (card == nullptr || !same_keyword(*card, "GRIDPIPEFILE")) return refuse("The gridpipe file format is invalid\n");
  card = next_card();
  if (card == nullptr || !same_keyword(*card, "PIPECELLS"))
    return refuse("The second card in the grid-pipe file must be PIPECELLS\nFile format error, program terminating.\n");
  std::string line = *card;
  std::string word;
  next_token(line, word);
  int n = 0;
  std::string token;
  if (cut(line, n, token) == number_read::not_a_number)
    return refuse_value(format_text("PIPECELLS is \"%s\", not a whole number.", shown_token(token).c_str()));
  subject_ = "the grid-pipe file";
  if (!no_number_left(line, "PIPECELLS")) return false;
  if (n < 1)
    return refuse(
        "The number of PIPECELLS in the gridpipe (.gpi) file\nmust be greater than 0.  File format error, program "
        "terminating\n");
  // Every cell needs a line of its own.
  if (!in_range("number of PIPECELLS", n, static_cast<int>(lines_.size()))) return false;

  std::vector<std::vector<gpi_entry>> cells(static_cast<std::size_t>(n) + 1);
  std::vector<int> gnum(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> cell_line(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> listed(static_cast<std::size_t>(std::max(m_.num_cells, 0)) + 1, 0);  // per cell: its entry
  int k = 0, expected = -1;  // current cell and its NUMPIPES (-1: not given yet)
  const auto cell_done = [&]() {
    if (k == 0 || expected == static_cast<int>(cells[static_cast<std::size_t>(k)].size())) return true;
    if (expected < 0) return refuse_value(format_text("cell %d of the grid-pipe file has no numpipes card.", k));
    return refuse(format_text("Error: cell %d of the grid-pipe file lists %d pipe nodes, numpipes says %d.\n", k,
                              static_cast<int>(cells[static_cast<std::size_t>(k)].size()), expected));
  };
  while ((card = next_card()) != nullptr) {
    line = *card;
    next_token(line, word);
    word = lower_case(word);
    if (word == "cellij") {
      if (!cell_done()) return false;
      int row = 0, col = 0;
      subject_ = format_text("cellij (cell %d)", k + 1);
      if (!values(line, "cellij", {"row", "column"}, row, col) || !no_number_left(line, "cellij")) return false;
      if (!in_range("cell count (PIPECELLS)", ++k, n)) return false;
      if (!cell_in_grid(m_, row, col))
        return refuse(format_text("Error: cellij row %d, column %d lies outside the grid of %d rows and %d columns.\n",
                                  row, col, m_.rows, m_.cols));
      const int c = mask_cell(m_, row, col);
      if (c < 1 || c >= static_cast<int>(listed.size()))
        return refuse_value(format_text("cellij row %d, column %d is not a cell of the watershed.", row, col));
      if (listed[static_cast<std::size_t>(c)] != 0)
        return refuse_value(format_text("cellij row %d, column %d (cell %d) lists the cell of cell %d (line %d) "
                                        "again; each cell is listed once, with all its pipe nodes.",
                                        row, col, k, listed[static_cast<std::size_t>(c)],
                                        cell_line[static_cast<std::size_t>(listed[static_cast<std::size_t>(c)])]));
      listed[static_cast<std::size_t>(c)] = k;
      gnum[static_cast<std::size_t>(k)] = c;
      cell_line[static_cast<std::size_t>(k)] = line_no_;
      expected = -1;
    } else if (word == "numpipes") {
      if (k == 0) return refuse("Error: numpipes comes before the first cellij.\n");
      subject_ = format_text("cell %d", k);
      if (!value(line, "numpipes", "numpipes value", expected) || !no_number_left(line, "numpipes")) return false;
      if (expected < 0) return incomplete("numpipes");
    } else if (word == "spipe") {
      if (k == 0 || expected < 0) return refuse("Error: spipe comes before its cellij and numpipes.\n");
      std::vector<gpi_entry>& list = cells[static_cast<std::size_t>(k)];
      gpi_entry g;
      subject_ = format_text("spipe %d of cell %d", static_cast<int>(list.size()) + 1, k);
      if (!values(line, "spipe", {"superlink", "node", "fraction"}, g.link, g.node, g.pct) ||
          !no_number_left(line, "spipe"))
        return false;
      if (static_cast<int>(list.size()) >= expected)
        return refuse(format_text("Error: cell %d lists more pipe nodes than numpipes (%d).\n", k, expected));
      if (!in_range("spipe superlink number", g.link, m_.num_superlinks)) return false;
      if (!in_range("spipe node number", g.node, m_.nnodes[static_cast<std::size_t>(g.link)] + 1)) return false;
      if (!(g.pct >= 0.0 && g.pct <= 1.0))
        return refuse_value(format_text("the fraction of %s is %s; a fraction lies between 0 and 1.",
                                        subject_.c_str(), shown(g.pct).c_str()));
      for (const gpi_entry& e : list)
        if (e.link == g.link && e.node == g.node)
          return refuse_value(
              format_text("superlink %d, node %d is listed twice for cell %d.", g.link, g.node, k));
      list.push_back(g);
    }
  }
  if (!cell_done()) return false;
  if (k < n)
    return refuse_value(format_text("the file ends after %d cellij cards; PIPECELLS promises %d cells.", k, n));

  int most = 1;
  for (const auto& list : cells) most = std::max(most, static_cast<int>(list.size()));
  if (!input_count_fits(nullptr, file_name_, (most + 1LL) * (n + 1LL),
                        "grid-pipe entries (the most pipe nodes of a cell + 1 times PIPECELLS + 1)", 1))
    return false;
  m_.num_gpi_cells = n;
  if (!alloc_1d_int(m_.gpi_ncellsingrid, n, "gpi_ncellsingrid") ||
      !alloc_2d_int_named(m_.gpi_link, most, n, "gpi_link") || !alloc_2d_int_named(m_.gpi_node, most, n, "gpi_node") ||
      !alloc_2d_int_named(m_.gpi_gnum, most, n, "gpi_gnum") ||
      !alloc_2d_double_named(most, n, m_.gpi_pct, "gpi_pct"))
    return false;
  for (int c = 1; c <= n; ++c) {
    const auto& list = cells[static_cast<std::size_t>(c)];
    m_.gpi_ncellsingrid[static_cast<std::size_t>(c)] = static_cast<int>(list.size());
    for (int e = 1; e <= static_cast<int>(list.size()); ++e) {
      const gpi_entry& g = list[static_cast<std::size_t>(e) - 1];
      m_.gpi_link[e][c] = g.link;
      m_.gpi_node[e][c] = g.node;
      m_.gpi_gnum[e][c] = gnum[static_cast<std::size_t>(c)];
      m_.gpi_pct[e][c] = g.pct;
    }
  }
  announce(m_, quiet_rule::reader, "Finished reading gridpipe file.\n");
  return true;
}

}  // namespace

int read_superlink_input(file_object& network, file_object& grid_pipe, model& m) {
  return network_reader(m, network, grid_pipe).read();
}

int structure_cell(const model& m, int link, int node) {
  int cell = 0;
  const int cells = std::min(m.num_stream_cells, static_cast<int>(m.gst_ncellsingrid.size()) - 1);
  for (int s = 1; s <= cells; ++s) {
    if (s > m.gst_link.rows() || s > m.gst_node.rows() || s > m.gst_gnum.rows()) break;
    const int pairs = std::min({m.gst_ncellsingrid[static_cast<std::size_t>(s)], m.gst_link.cols(),
                                m.gst_node.cols(), m.gst_gnum.cols()});
    for (int k = 1; k <= pairs; ++k)
      if (m.gst_link[s][k] == link && m.gst_node[s][k] == node) cell = m.gst_gnum[s][k];
  }
  return cell;
}

namespace {

// Inlet type of a superjunction that discharges into a channel node.
constexpr int outfall_to_channel = 999;

// The superjunction and superlink output lists name parts of the network.
bool superlink_lists_fit(const model& m) {
  const auto fits = [](int entries, const std::vector<int>& list, int most, const char* part, const std::string& file) {
    for (int k = 1; k <= entries && k < static_cast<int>(list.size()); ++k) {
      const int id = list[static_cast<std::size_t>(k)];
      if (id > most) {
        raise_own_message(format_text("Entry %d of file %s names %s %d; the superlink network has %d, exiting\n", k,
                                      file.c_str(), part, id, most));
        return false;
      }
    }
    return true;
  };
  if (!fits(m.num_sjunc_outputs, m.sjunc, m.num_superjunctions, "superjunction", m.superlink_junc_location) ||
      !fits(m.num_sl_outputs, m.sl_link, m.num_superlinks, "superlink", m.superlink_node_location))
    return false;
  // A superlink's nodes as read: 1 to its pipes + 1.
  for (int k = 1; k <= m.num_sl_outputs && k < static_cast<int>(m.sl_link.size()) &&
                  k < static_cast<int>(m.sl_node.size());
       ++k) {
    const int link = m.sl_link[static_cast<std::size_t>(k)];
    const int node = m.sl_node[static_cast<std::size_t>(k)];
    const int nodes = link < static_cast<int>(m.nnodes.size()) ? m.nnodes[static_cast<std::size_t>(link)] + 1 : 0;
    if (node > nodes) {
      raise_own_message(format_text("Entry %d of file %s names node %d of superlink %d, which has %d nodes, exiting\n",
                                    k, m.superlink_node_location.c_str(), node, link, nodes));
      return false;
    }
  }
  return true;
}

}  // namespace

void link_superlink_outlets(model& m) {
  const int junctions = m.num_superjunctions;
  if (!alloc_1d_int(m.superlink_chan_con_node, junctions, "superlink_chan_con_node") && junctions > 0) return;
  if (!alloc_1d_int(m.superlink_chan_con_link, junctions, "superlink_chan_con_link") && junctions > 0) return;
  if (!superlink_lists_fit(m)) return;
  const int typed = m.inlet_type.empty() ? 0 : m.inlet_type.cols();
  for (int j = 1; j <= junctions && j <= typed; ++j) {
    if (m.inlet_type[0][j] != outfall_to_channel) continue;
    const auto i = static_cast<std::size_t>(j);
    const int link = i < m.superjunct_i.size() ? m.superjunct_i[i] : 0;
    const int node = i < m.superjunct_j.size() ? m.superjunct_j[i] : 0;
    if (link == 0 || node == 0) {
      std::string text;
      if (node == 0) text += format_text("Superlink outlet channel node not found, at superjunction %d\n", j);
      if (link == 0) text += format_text("Superlink outlet channel link not found, at superjunction %d\n", j);
      text += "Check your superlink input file to insure that superlink outlets\n";
      text += "terminate on stream arcs.\n";
      print_console(text);
      set_fatal_error(4000);
      return;
    }
    if (link < 0 || link > m.num_links || node < 0 || node > m.nx[static_cast<std::size_t>(link)]) {
      print_console(
          format_text("Superlink outlet at superjunction %d discharges into link %d, node %d, which is not a "
                      "node of the channel network.\n",
                      j, link, node));
      set_fatal_error(4000);
      return;
    }
    if (const char* kind = unrouted_link_kind(m.ltype[static_cast<std::size_t>(link)])) {
      print_console(format_text("Superlink outlet at superjunction %d discharges into node %d of link %d, %s; the "
                                "channel routing takes no outfall water there. Move the outlet to a node of a "
                                "channel link.\n",
                                j, node, link, kind));
      set_fatal_error(4000);
      return;
    }
    m.superlink_chan_con_link[i] = link;
    m.superlink_chan_con_node[i] = node;
  }
}
