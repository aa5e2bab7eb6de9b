// The invariants of a run, read from the files it wrote.
#include "tools/option_matrix/checks.h"
#include "tools/option_matrix/checks_inputs.h"
#include "tools/option_matrix/twins.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace matrix {

namespace {

constexpr double percent_tolerance = 0.01;  // a printed balance error, percent
// The Richards columns' own block: its error is of the columns' whole water
// and their water is part of the watershed's, so the watershed's error may
// reach the columns' errors.
constexpr double richards_tolerance = 2.0;

// A summary line split into its label and the last number on it.
struct printed {
  std::string label;
  double value = std::nan("");
  bool ok = false;
  double unit = 1.0;  // one unit of the number's last printed digit (0.01 for "32.93")
};

bool number_token(const std::string& token, double& value) {
  if (token.empty()) return false;
  char* end = nullptr;
  value = std::strtod(token.c_str(), &end);
  return end != token.c_str() && *end == '\0' && (std::isdigit(static_cast<unsigned char>(token.back())) || token.back() == '.');
}

printed parse_line(const std::string& line) {
  printed p;
  // Tokens separated by blanks, '=' and ':'; the last one that is a number.
  std::string spaced = line;
  for (char& c : spaced)
    if (c == '=' || c == ':') c = ' ';
  std::istringstream words(spaced);
  std::vector<std::string> tokens;
  for (std::string w; words >> w;) tokens.push_back(w);
  int last = -1;
  for (int i = static_cast<int>(tokens.size()) - 1; i >= 0; --i) {
    double v = 0.0;
    if (number_token(tokens[static_cast<std::size_t>(i)], v)) {
      p.value = v;
      p.ok = true;
      last = i;
      const std::string& t = tokens[static_cast<std::size_t>(i)];
      const std::size_t point = t.find('.');
      if (point != std::string::npos) p.unit = std::pow(10.0, -static_cast<double>(t.size() - point - 1));
      break;
    }
  }
  std::string label;
  for (int i = 0; i < (last < 0 ? static_cast<int>(tokens.size()) : last); ++i) {
    const std::string& t = tokens[static_cast<std::size_t>(i)];
    if (t.find_first_not_of('.') == std::string::npos) continue;  // dot leaders
    label += (label.empty() ? "" : " ") + t;
  }
  p.label = label;
  return p;
}

// The number after `label` on the first line that holds it; NaN when none.
double value_of(const std::vector<std::string>& lines, const std::string& label, std::size_t from = 0,
                std::size_t to = std::string::npos) {
  for (std::size_t i = from; i < lines.size() && i < to; ++i) {
    const std::size_t at = lines[i].find(label);
    if (at == std::string::npos) continue;
    const printed p = parse_line(lines[i].substr(at + label.size()));
    if (p.ok) return p.value;
  }
  return std::nan("");
}

std::string g(double v) {
  std::ostringstream out;
  out.precision(10);
  out << v;
  return out.str();
}

// How a line of the event water block enters its balance.
enum class term { input, output, none, unknown };

term classify(const std::string& label_in) {
  const std::string label = lower(label_in);
  for (const char* skip : {"lateral", "recharge", "net volume", "mass cleanup", "overland to lake", "total evaporation",
                           "overland from lake", "channel to lake", "channel from lake"})
    if (contains(label, skip)) return term::none;
  // The lumped soil's own store and flows, the drains' store and what the
  // tile drains take from the aquifer into them, and the shortfalls of
  // boundary cells are not in the surface's books.
  if (contains(label, "unmet") || contains(label, "flow into lakes") || contains(label, "flow from lakes") ||
      contains(label, "infil water sac") || contains(label, "subsurface at event") || contains(label, "et removed") ||
      contains(label, "in sub-surface drains") || contains(label, "remaining in drains") ||
      contains(label, "to tile drains"))
    return term::none;
  if (contains(label, "precip to lakes") || contains(label, "gw to chan") || contains(label, "base flow"))
    return term::input;
  if (contains(label, "chan to gw") || contains(label, "lake evap")) return term::output;
  // The boundary cells say which way their water went.
  if (contains(label, "(out)")) return term::output;
  if (contains(label, "(in)")) return term::input;
  // The storm drains are outside the surface's books: what they take from
  // the overland water leaves it, what they give to the overland water or the
  // channels enters it.
  if (contains(label, "inputs to superlink")) return term::output;
  if (contains(label, "superlink to")) return term::input;
  for (const char* out : {"sinks", "river to gw", "to groundwater", "channel to", "interception", "evaporation",
                          "infiltrated", "volume of discharge", "remaining", "final", "withdraw", "pumped out"})
    if (contains(label, out)) return term::output;
  for (const char* in : {"initial", "rainfall", "precip to lake", "exfiltrated", "point sources", "gw to river", "from groundwater",
                         "inflow boundary", "into the watershed"})
    if (contains(label, in)) return term::input;
  return term::unknown;
}

// A block's gap is judged against the block's own flows, not the rain nor
// the stores: a gap within 0.01 % of the run's rain (or of a large store
// such as the aquifer's, which the printed percentages are of) can still
// be a large share of the exfiltration, the boundary flux or the exchange
// that made it. So every gap the summary prints, in m3 (or kg), must be no
// more than 0.01 % of the largest flow line of its own block, plus what
// the printed digits can hide: one unit of the gap's last printed digit
// for a gap the run prints, half a unit of each line's for a gap summed
// from the lines, and the program's round-off of large stores (1e-9 of
// the largest figure in the sum).
constexpr double flow_share = 1e-4;

// A store of a block (the water at its start or end), not a flow.
bool store_label(const std::string& label) {
  const std::string l = lower(label);
  return l.rfind("initial", 0) == 0 || l.rfind("final", 0) == 0 || l.rfind("gw volume", 0) == 0 ||
         contains(l, "remaining") || contains(l, "subsurface at event") || contains(l, "unmet");
}

// A gap line of the summary and where its block's flows are: the lines
// from the nearest `from` line above it down to it that are not stores,
// errors or gaps, and, when `words` is given, hold one of them.
struct gap_rule {
  const char* gap;
  const char* from;
  std::vector<const char*> words;
};

const gap_rule gap_rules[] = {
    {"Mass balance gap of surface components m^3", "GLOBAL MASS BALANCE", {}},
    {"Overall mass balance gap m^3", "GLOBAL MASS BALANCE", {}},
    {"Simple soil moisture mass balance gap m^3", "GLOBAL MASS BALANCE", {}},
    {"Mass Balance gap m^3", "GROUNDWATER CALCULATIONS", {}},
    {"Richard equation mass balance gap", "Richard's EQ. Computations", {}},
    {"Overland lake mass bal error m^3", "Volume of flow into overland lakes", {}},
    {"Perennial lake mass bal error m^3", "GLOBAL MASS BALANCE", {"lakes=", "lake evap="}},
    {"Subsurface drain mass bal error m^3", "GLOBAL MASS BALANCE", {"drains"}},
    {"Residual=", "Sacramento storages and fluxes expressed as volumes", {}},
};

// True when the line is the gap line of a rule (its absolute error is
// judged here, not against the rain).
bool gap_line(const std::string& line) {
  return std::any_of(std::begin(gap_rules), std::end(gap_rules),
                     [&](const gap_rule& r) { return line.rfind(r.gap, 0) == 0; });
}

// One gap held against its block's largest flow.
void judge_gap(const std::string& what, double gap, double floor, double largest, const std::string& largest_label,
               std::vector<finding>& found) {
  const double bound = flow_share * largest + floor;
  if (std::fabs(gap) > bound)
    found.push_back({"block_gap", what + ": the gap is large against the block's own flows",
                     "gap " + g(gap) + ", largest flow " + g(largest) + (largest_label.empty() ? "" : " (" + largest_label + ")") +
                         ", bound " + g(bound)});
}

void check_block_gaps(const std::vector<std::string>& lines, std::vector<finding>& found) {
  // The Richards columns' gaps are judged in their own blocks; the
  // watershed's overall gap holds them too.
  double columns_gap = 0.0;
  for (const std::string& line : lines)
    if (line.rfind("Richard equation mass balance gap", 0) == 0) columns_gap += std::fabs(parse_line(line).value);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const gap_rule& r : gap_rules) {
      if (lines[i].rfind(r.gap, 0) != 0) continue;
      const printed gap = parse_line(lines[i]);
      if (!gap.ok) continue;
      std::size_t from = i;
      while (from > 0 && !contains(lines[from], r.from)) --from;
      if (!contains(lines[from], r.from)) continue;
      double largest = 0.0, figures = std::fabs(gap.value);
      std::string largest_label;
      for (std::size_t j = from; j < i; ++j) {
        const printed p = parse_line(lines[j]);
        if (!p.ok || p.label.empty()) continue;
        const std::string label = lower(p.label);
        figures = std::max(figures, std::fabs(p.value));
        if (store_label(p.label) || contains(label, "error") || contains(label, "gap") || contains(label, "residual"))
          continue;
        if (!r.words.empty() && std::none_of(r.words.begin(), r.words.end(),
                                             [&](const char* w) { return contains(lower(lines[j]), w); }))
          continue;
        if (std::fabs(p.value) > largest) {
          largest = std::fabs(p.value);
          largest_label = p.label;
        }
      }
      double floor = gap.unit + 1e-9 * figures;
      if (std::string(r.gap) == "Overall mass balance gap m^3") floor += columns_gap;
      judge_gap(gap.label, gap.value, floor, largest, largest_label, found);
    }
  }
}

// Whole-line checks of the summary: printed balance errors, stores below
// zero and mass made by clipping.
void check_summary_lines(const std::vector<std::string>& lines, double scale, std::vector<finding>& found) {
  const double store_tolerance = std::max(1e-3, 1e-9 * scale);
  double columns_error = 0.0;  // percent, over the events' Richards blocks
  for (const std::string& line : lines) {
    const printed p = parse_line(line);
    if (p.ok && contains(lower(p.label), "richard equation mass balance error")) columns_error += std::fabs(p.value);
  }
  for (const std::string& line : lines) {
    const std::string low = lower(line);
    if (low.rfind("note", 0) == 0 || low.rfind("error:", 0) == 0) continue;
    const printed p = parse_line(line);
    if (!p.ok) continue;
    const std::string label = lower(p.label);
    if (gap_line(line)) continue;  // judged against its block's flows
    if (contains(label, "error")) {
      const bool absolute = contains(low, "m^3") || contains(low, " m3") || contains(low, "(kg)");
      double limit = absolute ? std::max(0.01, 1e-4 * scale) : percent_tolerance;
      if (contains(label, "richard equation")) limit = richards_tolerance;
      if (contains(label, "overall mass balance")) limit += columns_error;
      if (std::fabs(p.value) > limit) found.push_back({"balance", p.label, g(p.value) + (absolute ? "" : " %")});
      continue;
    }
    if (contains(label, "negative mass")) {
      if (p.value > 0.0) found.push_back({"clipping", p.label, g(p.value)});
      continue;
    }
    bool store = false;
    for (const char* word : {"initial", "final", "remaining", "stored", "storage", "in lakes", "volume in", "of snow"})
      store = store || contains(label, word);
    if (store && p.value < -store_tolerance) found.push_back({"negative_store", p.label, g(p.value)});
  }
}

// Each event water block: its lines add up to its printed input and output.
void check_event_blocks(const std::vector<std::string>& lines, std::vector<finding>& found,
                        std::set<std::string>& unclassified) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!contains(lines[i], "Note: all volumes in cubic meters.")) continue;
    double in = 0.0;
    double out = 0.0;
    double sinks = 0.0;  // the point sinks, which a block may net from its inputs
    double largest = 0.0;  // the block's largest flow
    std::string largest_label;
    int terms = 0;
    std::size_t j = i + 1;
    double printed_in = std::nan("");
    double printed_out = std::nan("");
    for (; j < lines.size(); ++j) {
      if (contains(lines[j], "Mass input + original mass:")) {
        printed_in = value_of(lines, "Mass input + original mass:", j, j + 1);
        printed_out = value_of(lines, "Mass output + final mass:", j + 1, j + 2);
        break;
      }
      if (contains(lower(lines[j]), "error") || contains(lines[j], "WARNING")) continue;
      const printed p = parse_line(lines[j]);
      if (!p.ok || p.label.empty()) continue;
      const term t = classify(p.label);
      if ((t == term::input || t == term::output) && !store_label(p.label) && std::fabs(p.value) > largest) {
        largest = std::fabs(p.value);
        largest_label = p.label;
      }
      switch (t) {
        case term::input: in += p.value; ++terms; break;
        case term::output:
          out += p.value;
          ++terms;
          if (contains(lower(p.label), "sinks")) sinks += p.value;
          break;
        case term::none: break;
        case term::unknown: unclassified.insert(p.label); break;
      }
    }
    if (std::isnan(printed_in) || std::isnan(printed_out)) continue;
    // The totals are printed to 1e-6 m3.
    judge_gap("event water block", printed_in - printed_out, 2e-6 + 1e-9 * std::max(printed_in, printed_out), largest,
              largest_label, found);
    // Lines are printed to 0.1 m3.
    const double tolerance = 0.05 * (terms + 1) + 1e-4 * std::fabs(printed_in);
    // Point sinks count as outputs, or as inputs taken away: either adds up.
    const bool netted = std::fabs(in - sinks - printed_in) <= tolerance && std::fabs(out - sinks - printed_out) <= tolerance;
    if (!netted && std::fabs(in - printed_in) > tolerance)
      found.push_back({"block_sum", "event water block: inputs", "lines " + g(in) + " printed " + g(printed_in)});
    if (!netted && std::fabs(out - printed_out) > tolerance)
      found.push_back({"block_sum", "event water block: outputs", "lines " + g(out) + " printed " + g(printed_out)});
    i = j;
  }
}

// How a line of a constituent block enters its balance; `soil` for the
// blocks of the soil column, where uptake and exchange from the soil leave.
// A signed line (a gain when positive) is an input with its sign.
term classify_mass(const std::string& label_in, bool soil) {
  const std::string label = lower(label_in);
  // The sorbed mass has books of its own, apart from the dissolved balance.
  if (!soil && contains(label, "attached") && !contains(label, "exchange with attached")) return term::none;
  if (contains(label, "initial")) return term::input;
  if (contains(label, "final") || contains(label, "remaining")) return term::output;
  if (contains(label, "negative mass")) return term::input;  // mass booked when a store was clipped at zero
  if (soil) {
    for (const char* in : {"added", "seepage up", "seepage from", "exchange to soil", "in from", "eroded(-)/deposited"})
      if (contains(label, in)) return term::input;
    for (const char* out : {"decay", "uptake", "exchange from soil", "seepage down", "seepage to", "leach", "loss", "lost",
                            "erosion"})
      if (contains(label, out)) return term::output;
    return term::unknown;
  }
  if (contains(label, "gain/loss") || contains(label, "gain(+)/loss(-)")) return term::input;
  if (contains(label, "in from groundwater")) return term::input;
  // What the sorbed mass exchanges with the dissolved mass is signed.
  if (contains(label, "exchange with attached") || contains(label, "exchange with sediment") ||
      contains(label, "exhange with sediment") || contains(label, "sediment source"))
    return term::input;
  // The channels' and lakes' exchanges; the lakes' own block.
  if (contains(label, "exchange with lake") || contains(label, "to lake") || contains(label, "outflow"))
    return term::output;
  for (const char* in : {"from lake", "lake/chan exchange", "lake chan exchange", "precip", "overland flux",
                         "groundwater flux", "inflow"})
    if (contains(label, in)) return term::input;
  for (const char* out : {"loss", "lost", "decay", "outlet", "infiltration", "to stream", "mass out", "entering lakes",
                          "deposit", "to soil", "exiting"})
    if (contains(label, out)) return term::output;
  for (const char* in : {"gain", "added", "inputs", "precipitation", "uptake from soil", "from gw", "from soil",
                         "point source", "exfiltration", "from overland"})
    if (contains(label, in)) return term::input;
  return term::unknown;
}

// Each constituent block ("... Transport Summary for ...", "... Global
// Summary for ..."): where its printed error says it closes, its lines add
// up (printed to 0.01 kg). Where a block keeps the undissolved mass in the
// soil as a store of its own, what the water takes up from the soil moves
// between its two stores and is no input; with sediment-bound mass that
// store also gives to and takes from the sorbed mass on no line of the
// block, so the block is read as the dissolved balance its error is of.
void check_mass_blocks(const std::vector<std::string>& lines, std::vector<finding>& found,
                       std::set<std::string>& unclassified) {
  std::string title;
  bool soil = false;
  std::vector<printed> block;
  for (const std::string& line : lines) {
    if (contains(line, "Summary for")) {
      title = line.substr(0, line.find_last_not_of(" \t") + 1);
      soil = lower(line).rfind("soil", 0) == 0;
      block.clear();
      continue;
    }
    if (title.empty()) continue;
    if (contains(line, "GLOBAL MASS BALANCE") || contains(line, "THE FOLLOWING") || contains(line, "*****")) {
      title.clear();  // a block without an error line ends where the next part begins
      continue;
    }
    const printed p = parse_line(line);
    if (!p.ok || p.label.empty()) continue;
    const std::string label = lower(p.label);
    if (!contains(label, "error")) {
      if (!contains(label, "maximum") && !contains(label, "rate of") && !contains(label, "total (")) block.push_back(p);
      continue;
    }
    const auto has = [&](const char* word) {
      return std::any_of(block.begin(), block.end(), [&](const printed& b) { return contains(lower(b.label), word); });
    };
    const bool undissolved = has("undissolved");
    const bool two_stores = undissolved && !has("sediment source");
    double in = 0.0, out = 0.0, largest = 0.0;
    double largest_flow = 0.0;  // the block's largest line that is not a store
    std::string flow_label;
    int terms = 0;
    bool known = true;
    for (const printed& b : block) {
      term t = classify_mass(b.label, soil);
      if (two_stores && contains(lower(b.label), "uptake from soil")) t = term::none;
      if (undissolved && !two_stores && contains(lower(b.label), "undissolved")) t = term::none;
      // The watershed's mass out holds what the streams lost to the
      // groundwater; only a gain from it is an input of its own.
      if (contains(lower(b.label), "flux from gw to streams") && b.value < 0.0) t = term::none;
      switch (t) {
        case term::input: in += b.value; ++terms; break;
        case term::output: out += b.value; ++terms; break;
        case term::none: break;
        case term::unknown:
          unclassified.insert(b.label);
          known = false;
          break;
      }
      largest = std::max({largest, std::fabs(in), std::fabs(out)});
      const std::string l = lower(b.label);
      if ((t == term::input || t == term::output) && !contains(l, "initial") && !contains(l, "final") &&
          !contains(l, "remaining") && std::fabs(b.value) > largest_flow) {
        largest_flow = std::fabs(b.value);
        flow_label = b.label;
      }
    }
    // Lines are printed to 0.01 kg.
    const double digits = 0.005 * (terms + 1);
    if (known && terms > 0 && std::fabs(p.value) <= percent_tolerance) {
      if (std::fabs(in - out) > digits + 1e-4 * largest)
        found.push_back({"block_sum", title + ": lines do not add up",
                         "in " + g(in) + " out " + g(out) + ", error printed " + g(p.value)});
      else
        judge_gap(title, in - out, digits + 1e-9 * largest, largest_flow, flow_label, found);
    }
    block.clear();
    title.clear();
  }
}

// Each channel sediment block ("Channel sediment routing mass quantities",
// an event's and the run's): where its printed error for the wash load or
// the sand says the load closes, the load's lines add up (printed to
// 1e-8 m3). The lines per class of what entered the channels are the
// same loads again and stay out.
void check_sediment_blocks(const std::vector<std::string>& lines, std::vector<finding>& found,
                           std::set<std::string>& unclassified) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!contains(lines[i], "Channel sediment routing mass quantities")) continue;
    struct load {
      const char* name;
      double in = 0.0, out = 0.0, largest = 0.0;
      double largest_flow = 0.0;  // the largest line that is not a store
      std::string flow_label = {};
      int terms = 0;
      double error = std::nan("");
    };
    load wash{"wash load"}, sand{"sand load"};
    std::size_t j = i + 1;
    for (; j < lines.size(); ++j) {
      const printed p = parse_line(lines[j]);
      if (!p.ok || p.label.empty()) continue;
      const std::string label = lower(p.label);
      if (contains(label, "overall channel sediment")) break;
      if (contains(label, "error for wash load")) {
        wash.error = p.value;
        continue;
      }
      if (contains(label, "error for sand load")) {
        sand.error = p.value;
        continue;
      }
      if (contains(label, "transported into channels") || contains(label, "maximum rate")) continue;
      load* l = contains(label, "wash") ? &wash : contains(label, "sand") ? &sand : nullptr;
      term t = term::unknown;
      if (l != nullptr) {
        if (contains(label, "initial") || contains(label, "to chan from overland") || contains(label, "from lake to chan"))
          t = term::input;
        else if (contains(label, "final") || contains(label, "from chan to lakes") || contains(label, "outlet discharge") ||
                 contains(label, "taken by withdrawals"))
          t = term::output;
      }
      if (t == term::unknown) {
        unclassified.insert(p.label);
        continue;
      }
      (t == term::input ? l->in : l->out) += p.value;
      ++l->terms;
      l->largest = std::max({l->largest, std::fabs(l->in), std::fabs(l->out)});
      if (!contains(label, "initial") && !contains(label, "final") && std::fabs(p.value) > l->largest_flow) {
        l->largest_flow = std::fabs(p.value);
        l->flow_label = p.label;
      }
    }
    for (const load* l : {&wash, &sand}) {
      if (std::isnan(l->error) || l->terms == 0 || std::fabs(l->error) > percent_tolerance) continue;
      const double digits = 5e-8 * (l->terms + 1);
      if (std::fabs(l->in - l->out) > digits + 1e-4 * l->largest)
        found.push_back({"block_sum", std::string("channel sediment block: the ") + l->name + " lines do not add up",
                         "in " + g(l->in) + " out " + g(l->out) + ", error printed " + g(l->error)});
      else
        judge_gap(std::string("channel sediment block, ") + l->name, l->in - l->out, digits + 1e-9 * l->largest,
                  l->largest_flow, l->flow_label, found);
    }
    i = j;
  }
}

// What the overland side books as given to the lakes is what the lakes book
// as received from it, where both are printed:
// - each constituent: an overland block's flux to the lakes ("Flux to
//   lake", "Lateral flow to lake") and the lake block's gain from the
//   overland plane ("Overland flux", "Mass gain from overland"), the n-th of
//   the one against the n-th of the other within an event's part and within
//   the run's (printed to 0.01 kg);
// - the sediment: the run's overland sediment net to the lakes, summed
//   over the classes, and the lake summary's wash load from the overland
//   plane and the overland sand laid at the lakes' edges (printed to 0.1 m3);
// - the water of a one-event run: the event block's flows into and out of
//   the lakes (the overland plane's, the rain's and the groundwater's) and
//   the run block's flows into and out of them (printed to 0.1 m3).
void check_lake_exchange(const std::vector<std::string>& lines, bool one_event, std::vector<finding>& found) {
  const std::size_t run = [&] {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (contains(lines[i], "GLOBAL MASS BALANCE")) return i;
    return lines.size();
  }();
  std::vector<double> overland, lake;
  std::string part = "the start";
  int events = 0;
  std::string title;
  double ov_sediment = 0.0;
  int ov_sediment_lines = 0;
  bool run_part = false;
  const auto close_part = [&] {
    for (std::size_t k = 0; k < std::min(overland.size(), lake.size()); ++k)
      if (std::fabs(overland[k] - lake[k]) > 0.015 + 1e-4 * std::fabs(overland[k]))
        found.push_back({"lake_exchange", "an overland block's mass to the lakes is not the lake block's from the overland",
                         part + ", constituent block " + std::to_string(k + 1) + ": overland " + g(overland[k]) +
                             " lake " + g(lake[k])});
    overland.clear();
    lake.clear();
  };
  for (const std::string& line : lines) {
    if (contains(line, "Note: all volumes in cubic meters.") || contains(line, "GLOBAL MASS BALANCE")) {
      close_part();
      run_part = contains(line, "GLOBAL MASS BALANCE");
      part = run_part ? "the run" : "event " + std::to_string(++events);
      title.clear();
      continue;
    }
    if (contains(line, "Summary for")) {
      title = lower(line.substr(line.find_first_not_of(" \t")));  // the line holds words: not all blank
      continue;
    }
    const printed p = parse_line(line);
    if (!p.ok || p.label.empty()) continue;
    const std::string label = lower(p.label);
    if (title.rfind("overland", 0) == 0 && (label == "flux to lake" || label == "lateral flow to lake"))
      overland.push_back(p.value);
    if (title.rfind("lake", 0) == 0 && (label == "overland flux" || label == "mass gain from overland"))
      lake.push_back(p.value);
    if (run_part && label.rfind("net sediment", 0) == 0 && contains(label, "from overland to lakes")) {
      ov_sediment += p.value;
      ++ov_sediment_lines;
    }
  }
  close_part();

  if (ov_sediment_lines > 0) {
    const double wash = value_of(lines, "Net wash-load into lakes from overland:", run);
    const double sand = value_of(lines, "Total overland sand-load settled in lake boundaries:", run);
    if (!std::isnan(wash) && !std::isnan(sand)) {
      const double tolerance = 0.1 + 5e-8 * ov_sediment_lines + 1e-4 * std::fabs(ov_sediment);
      if (std::fabs(ov_sediment - wash - sand) > tolerance)
        found.push_back({"lake_exchange", "the overland sediment to the lakes is not the lakes' sediment from the overland",
                         "overland " + g(ov_sediment) + " lakes " + g(wash) + " wash and " + g(sand) + " sand"});
    }
  }

  if (!one_event || events != 1) return;
  const auto event_sum = [&](std::initializer_list<const char*> labels) {
    double sum = 0.0;
    for (const char* label : labels) {
      const double v = value_of(lines, label, 0, run);
      if (!std::isnan(v)) sum += v;
    }
    return sum;
  };
  const double to_lakes = value_of(lines, "volume overland to lake:", 0, run);
  const double from_lakes = value_of(lines, "volume overland from lake:", 0, run);
  const double run_in = value_of(lines, "Volume of flow into lakes=", run);
  const double run_out = value_of(lines, "Volume of flow from lakes=", run);
  if (!std::isnan(to_lakes) && !std::isnan(run_in)) {
    const double in = event_sum(
        {"volume overland to lake:", "volume channel to lake:", "volume precip to lake:", "volume of gw to lakes:"});
    if (std::fabs(in - run_in) > 0.2 + 1e-6 * std::fabs(run_in))
      found.push_back({"lake_exchange", "the water block's flows into the lakes are not the lakes' own",
                       "event " + g(in) + " lakes " + g(run_in)});
  }
  if (!std::isnan(from_lakes) && !std::isnan(run_out)) {
    const double out =
        event_sum({"volume overland from lake:", "volume channel from lake:", "volume of water from lakes to gw:"});
    if (std::fabs(out - run_out) > 0.2 + 1e-6 * std::fabs(run_out))
      found.push_back({"lake_exchange", "the water block's flows out of the lakes are not the lakes' own",
                       "event " + g(out) + " lakes " + g(run_out)});
  }
}

bool has_letters(const std::string& line) {
  return std::any_of(line.begin(), line.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

bool binary(const std::string& text) { return text.find('\0') != std::string::npos; }

// True when the text holds a token nan or inf (any case).
bool not_a_number_in(const std::string& text, std::string& where) {
  std::string token;
  std::size_t line = 1;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    // A word goes on over '_': the program's messages name inf_redist.
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '#' || c == '_') {
      token += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      continue;
    }
    if (token == "nan" || token == "inf" || token == "infinity" || token == "1#inf") {
      where = "line " + std::to_string(line) + ": " + token;
      return true;
    }
    token.clear();
    if (c == '\n') ++line;
  }
  return false;
}

}  // namespace

namespace {

// The value rows of a map file as one list per map: the steps of an ASCII
// dataset ("TS" line, a status line per cell, a value line per cell) or the
// one grid of an ASCII grid file (six header lines, then the rows; the
// NODATA_value cells left out). `ended` tells whether a dataset closed with
// its end marker; `ok` false when the text is neither form.
struct map_steps {
  bool ok = false;
  bool dataset = false;
  bool ended = false;
  std::vector<std::vector<double>> steps;
};

map_steps read_map_steps(const std::string& text) {
  map_steps m;
  const std::vector<std::string> lines = split_lines(text);
  if (lines.empty()) return m;
  if (lines[0] == "DATASET") {
    m.dataset = true;
    long cells = -1;
    std::size_t i = 1;
    for (; i < lines.size() && lines[i].rfind("TS ", 0) != 0; ++i)
      if (lines[i].rfind("ND ", 0) == 0) cells = std::atol(lines[i].c_str() + 3);
    if (cells < 1) return m;
    while (i < lines.size() && lines[i].rfind("TS ", 0) == 0) {
      if (i + 1 + 2 * static_cast<std::size_t>(cells) > lines.size()) return m;
      std::vector<double> values;
      for (std::size_t k = 0; k < static_cast<std::size_t>(cells); ++k) {
        if (lines[i + 1 + k] == "0") continue;  // outside the watershed
        double v = 0.0;
        if (!number_token(lines[i + 1 + static_cast<std::size_t>(cells) + k], v)) return m;
        values.push_back(v);
      }
      m.steps.push_back(std::move(values));
      i += 1 + 2 * static_cast<std::size_t>(cells);
    }
    m.ended = i + 1 == lines.size() && lines[i] == "ENDDS";
    m.ok = i == lines.size() || m.ended;
    return m;
  }
  if (lines.size() < 6 || lines[0].rfind("ncols", 0) != 0 || lines[5].rfind("NODATA_value", 0) != 0) return m;
  std::vector<double> values;
  for (std::size_t i = 6; i < lines.size(); ++i) {
    std::istringstream words(lines[i]);
    for (std::string w; words >> w;) {
      double v = 0.0;
      if (!number_token(w, v)) return m;
      if (v > -9999.0) values.push_back(v);
    }
  }
  m.steps.push_back(std::move(values));
  m.ok = true;
  return m;
}

// FLOOD_GRID: one form per file (a dataset of one step closed by its end
// marker under the dataset map types, an ASCII grid under MAP_TYPE 1), and
// the highest depth of every cell at least its depth in every depth map the
// run wrote.
void check_flood_grid(const project& p, const std::filesystem::path& folder, std::vector<finding>& found) {
  if (!p.has("FLOOD_GRID")) return;
  const bool grids = p.number("MAP_TYPE") == 1.0;
  const std::string name = p.output("FLOOD_GRID");
  const map_steps flood = read_map_steps(slurp(folder / name));
  if (!flood.ok || flood.dataset == grids || flood.steps.size() != 1 || (flood.dataset && !flood.ended)) {
    found.push_back({"flood_grid", std::string("FLOOD_GRID is not ") + (grids ? "an ASCII grid" : "a dataset of one step"),
                     name + ": " + std::to_string(flood.steps.size()) + " steps"});
    return;
  }
  if (!p.has("DEPTH")) return;
  std::vector<std::vector<double>> maps;
  // Numbered grids go to the folder the card names, each with the mode's prefix.
  const std::string depth = grids ? p.value("DEPTH") : p.output("DEPTH");
  if (grids) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / depth, ec)) {
      if (entry.path().filename().string().rfind(p.output_prefix, 0) != 0) continue;
      const map_steps one = read_map_steps(slurp(entry.path()));
      if (one.ok && one.steps.size() == 1) maps.push_back(one.steps[0]);
    }
  } else {
    maps = read_map_steps(slurp(folder / depth)).steps;
  }
  if (maps.empty()) {
    // A long-term run that ends within one step of its start makes a single
    // pass, and the first depth map is due at the second.
    const double span = long_term_span_minutes(p);
    if (!(span * 60.0 < p.number("TIMESTEP")))
      found.push_back({"flood_grid", "no depth map to compare FLOOD_GRID with", depth});
    return;
  }
  const std::vector<double>& highest = flood.steps[0];
  for (std::size_t k = 0; k < maps.size(); ++k) {
    if (maps[k].size() != highest.size()) {
      found.push_back({"flood_grid", "FLOOD_GRID and the depth maps differ in cells",
                       std::to_string(highest.size()) + " and " + std::to_string(maps[k].size())});
      return;
    }
    for (std::size_t c = 0; c < highest.size(); ++c) {
      if (highest[c] + 1e-9 >= maps[k][c]) continue;
      found.push_back({"flood_grid", "FLOOD_GRID below a depth map",
                       "map " + std::to_string(k + 1) + " cell " + std::to_string(c + 1) + ": " + g(highest[c]) +
                           " < " + g(maps[k][c])});
      return;
    }
  }
}

// OPTIMIZE with hydrograph locations (one event): each location's peak in
// the optimisation line is at least the largest discharge its hydrograph
// shows, and a location whose hydrograph carries water has a peak and a
// volume; the volume is near the hydrograph's integral.
void check_optimize_locations(const project& p, const std::filesystem::path& folder, std::vector<finding>& found) {
  if (!p.has("OPTIMIZE") || !p.has("IN_HYD_LOCATION") || !p.has("OUT_HYD_LOCATION") || p.has("OPTIMIZE_SED") ||
      p.has("QOUT_CFS") || p.has("LONG_TERM"))
    return;
  const std::vector<std::string> lines = split_lines(slurp(folder / p.output("OPTIMIZE")));
  if (lines.size() != 2) return;  // one event and the closing line
  std::vector<double> row;
  {
    std::istringstream words(lines[0]);
    for (double v = 0.0; words >> v;) row.push_back(v);
  }
  std::vector<std::vector<double>> columns;
  std::vector<double> minutes;
  for (const std::string& line : split_lines(slurp(folder / p.output("OUT_HYD_LOCATION")))) {
    std::istringstream words(line);
    std::vector<double> v;
    for (double x = 0.0; words >> x;) v.push_back(x);
    if (v.size() < 2) continue;
    if (columns.empty()) columns.resize(v.size() - 1);
    if (v.size() != columns.size() + 1) continue;
    minutes.push_back(v[0]);
    for (std::size_t k = 1; k < v.size(); ++k) columns[k - 1].push_back(v[k]);
  }
  if (columns.empty() || row.size() != 3 + 2 * columns.size()) {
    found.push_back({"optimize_locations", "the optimisation line does not hold a peak and a volume per location",
                     lines[0]});
    return;
  }
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const double peak = row[3 + 2 * k];
    const double volume = row[4 + 2 * k];
    double largest = 0.0;
    // The hydrograph's integral by the trapezoid rule over its own times: a
    // sum of samples times the interval counts the last sample's whole
    // interval, twice the truth for a run that ends on a steep rise.
    double integral = 0.0;
    const std::vector<double>& q = columns[k];
    for (std::size_t j = 0; j < q.size(); ++j) {
      largest = std::max(largest, q[j]);
      if (j > 0) integral += 0.5 * (q[j] + q[j - 1]) * (minutes[j] - minutes[j - 1]) * 60.0;
    }
    const std::string where = "location " + std::to_string(k + 1);
    if (peak + 0.0015 < largest) {
      found.push_back({"optimize_locations", "a location's peak below its hydrograph", where + ": " + g(peak) +
                                                                                            " < " + g(largest)});
    } else if (largest > 0.01 && !(volume > 0.0)) {
      found.push_back({"optimize_locations", "no volume at a location that carries water", where});
    } else if (largest > 0.01 && q.size() > 1) {
      if (std::fabs(volume - integral) > 0.3 * integral + 1.0)
        found.push_back({"optimize_locations", "a location's volume far from its hydrograph's integral",
                         where + ": " + g(volume) + " against " + g(integral)});
    }
  }
}

// The instant (minutes since 1970) of the weather file's last record when
// the run reads hourly weather as the one-line-an-hour form (year, month,
// day, hour first on each line); NaN for the other forms.
double weather_end_minutes(const project& p) {
  if (!p.has("HMET_TUL")) return std::nan("");
  double last = std::nan("");
  for (const std::string& line : split_lines(p.read(p.value("HMET_TUL")))) {
    std::istringstream words(line);
    long y = 0, mo = 0, d = 0, h = 0;
    if (words >> y >> mo >> d >> h) last = static_cast<double>(minutes_of(y, mo, d, h, 0));
  }
  return last;
}

std::string at_minute(double minutes) { return date_text(static_cast<long>(std::lround(minutes))); }

// A long-term or ZEL run ends an event when the outlet falls below its
// cutoff (EVENT_MIN_Q). Only its last event may end above it, and only
// where the run's other rules allow: END_TIME reached, or the weather data
// over (a settled flow, a water table or lumped stores that keep giving).
// The console's closing line says which rule ended the run ("... fell
// below cutoff value", or "end of data for last event reached": the last
// event's rain is over and its flow has fallen); it must be true of the
// hydrograph.
void check_event_end(const project& p, const run_record& r, const std::string& console, std::vector<finding>& found) {
  if (!p.has("LONG_TERM") && !p.has("ZEL")) return;
  if (r.outlet.empty()) return;
  // The card is read with LONG_TERM only: a ZEL run without it ends below 0.05 m3/s.
  double cutoff = !p.has("LONG_TERM") ? 0.05 : p.has("EVENT_MIN_Q") ? p.number("EVENT_MIN_Q") : 0.1;
  if (!(cutoff >= 0.00001)) cutoff = 0.05;
  if (p.has("QOUT_CFS")) cutoff *= 35.31466672;
  const double rounding = 0.00005 * (p.has("QOUT_CFS") ? 20.0 : 1.0);
  const auto [end, q] = r.outlet.back();
  const double hyd = std::isnan(p.number("HYD_FREQ")) ? 0.0 : p.number("HYD_FREQ");
  // Events before the last end only at the cutoff: where the hydrograph has
  // a line at an event's end, it is below it.
  std::vector<double> ends;
  for (const std::string& line : r.summary)
    if (contains(line, "Event ended on strict Julian date:")) {
      const double v = value_of({line}, "Event ended on strict Julian date:");
      if (!std::isnan(v)) ends.push_back(julian_minutes(v));
    }
  for (std::size_t k = 0; k + 1 < ends.size(); ++k)
    for (const auto& [t, flow] : r.outlet)
      if (std::fabs(t - ends[k]) < 0.5 && flow > cutoff + rounding) {
        found.push_back({"event_end", "an event before the last ended with the outlet above its cutoff",
                         "event " + std::to_string(k + 1) + " ended " + at_minute(t) + " at " + g(flow) +
                             " (cutoff " + g(cutoff) + ")"});
        break;
      }
  double end_time = std::nan("");
  if (p.has("END_TIME"))
    end_time = static_cast<double>(minutes_of(static_cast<long>(p.number("END_TIME", 0)), static_cast<long>(p.number("END_TIME", 1)),
                                              static_cast<long>(p.number("END_TIME", 2)), static_cast<long>(p.number("END_TIME", 3)),
                                              static_cast<long>(p.number("END_TIME", 4))));
  const bool end_time_reached = !std::isnan(end_time) && end >= end_time - hyd - 1.0;
  const double weather_end = weather_end_minutes(p);
  const bool weather_over = !std::isnan(weather_end) && end >= weather_end;
  // The summary's line "The run ended: <rule>; the outlet flow was <q>
  // m3/s." names the rule and the flow at the end step, between the
  // hydrograph's lines too; without it, the console's closing line names the
  // rule and the hydrograph's last line, where it is at the end, the flow.
  std::string rule;
  double end_flow = std::nan("");
  for (const std::string& line : r.summary)
    if (line.rfind("The run ended: ", 0) == 0) {
      const std::size_t semicolon = line.rfind(';');
      rule = line.substr(15, semicolon == std::string::npos ? std::string::npos : semicolon - 15);
      end_flow = value_of({line}, "the outlet flow was");
    }
  if (p.has("QOUT_CFS")) end_flow *= 35.31466672;
  const bool said_cutoff = rule.empty() ? contains(console, "fell below cutoff value") : contains(rule, "EVENT_MIN_Q");
  // The hydrograph writes on its own interval: where the run ended between
  // two of its lines and the summary does not give the flow at the end,
  // the cutoff cannot be judged.
  const double step_minutes = std::isnan(p.number("TIMESTEP")) ? 0.0 : p.number("TIMESTEP") / 60.0;
  const bool end_on_line = ends.empty() || std::fabs(ends.back() - end) < std::max(0.5 * step_minutes, 0.01);
  const bool known = !std::isnan(end_flow) || end_on_line;
  const double flow = std::isnan(end_flow) ? q : end_flow;
  const std::string said = rule.empty() ? "" : " (the summary: " + rule + ")";
  if (known && flow > cutoff + rounding && !end_time_reached && !std::isnan(weather_end) && !weather_over)
    found.push_back({"event_end", "the run ended with the outlet above the end rule's cutoff before its weather ended",
                     g(flow) + " at " + at_minute(ends.empty() ? end : ends.back()) + " (cutoff " + g(cutoff) +
                         "), weather until " + at_minute(weather_end) + said});
  if (known && said_cutoff && flow > cutoff + rounding)
    found.push_back({"event_end", "the run says the flow fell below the cutoff while the outlet is above it",
                     g(flow) + " (cutoff " + g(cutoff) + ")" + said});
  if (!std::isnan(end_flow) && end_on_line && std::fabs(end_flow - q) > 2.0 * rounding + 1e-4 * q)
    found.push_back({"event_end", "the summary's flow at the end is not the hydrograph's last line",
                     g(end_flow) + " against " + g(q)});
}

// Every line that names an event's start or end names the same instant
// (to the minute): the hydrograph's first line is the run's start, a
// long-term event's Julian start is its calendar start, and the last
// event's Julian end is where the hydrograph ends: its last line, which the
// hydrograph writes on its own interval, is at the end or less than an
// interval before it.
void check_clocks(const project& p, const run_record& r, std::vector<finding>& found) {
  const double start = run_start_minutes(p);
  if (!r.outlet.empty() && !std::isnan(start) && std::fabs(r.outlet.front().first - start) >= 1.0)
    found.push_back({"clock", "the hydrograph's first line is not the run's start",
                     at_minute(r.outlet.front().first) + " against " + at_minute(start)});
  if (!p.has("LONG_TERM")) return;
  double last_end = std::nan("");
  for (std::size_t i = 0; i < r.summary.size(); ++i) {
    const std::string& line = r.summary[i];
    if (contains(line, "Event ended on strict Julian date:"))
      last_end = julian_minutes(value_of({line}, "Event ended on strict Julian date:"));
    if (!contains(line, "Event began on strict Julian date:")) continue;
    const double julian = julian_minutes(value_of({line}, "Event began on strict Julian date:"));
    for (std::size_t j = i + 1; j < r.summary.size() && j < i + 4; ++j) {
      long mo = 0, d = 0, y = 0, h = 0, mi = 0;
      if (std::sscanf(r.summary[j].c_str(), "Event began on %ld/%ld/%ld at %ld:%ld", &mo, &d, &y, &h, &mi) != 5) continue;
      const double calendar = static_cast<double>(minutes_of(y, mo, d, h, mi));
      if (std::fabs(calendar - julian) >= 1.0)
        found.push_back({"clock", "an event's Julian start and its calendar start differ",
                         at_minute(julian) + " against " + at_minute(calendar)});
      break;
    }
  }
  const double hyd = std::isnan(p.number("HYD_FREQ")) ? 0.0 : p.number("HYD_FREQ");
  if (!std::isnan(last_end) && !r.outlet.empty()) {
    const double before = last_end - r.outlet.back().first;  // minutes
    if (before <= -1.0 || before >= std::max(hyd, 1.0))
      found.push_back({"clock", "the last event's Julian end is not where the hydrograph ends",
                       at_minute(last_end) + " against its last line " + at_minute(r.outlet.back().first)});
  }
}

// Water the run books as on its way is of two kinds, each on its way for
// no more than one interval of the lumped stores (an hour). What the stores
// gave off leaves over the interval after the one that gave it: at the
// run's end no more of it waits than the last interval gave, twice the
// run's mean hourly delivery of what they gave off, since the last hour may
// give more than the mean. The infiltration the stores have not yet taken
// waits for their next interval: a run that ends within the hour after
// heavy rain holds that hour's infiltration, whatever pace the base flow
// keeps. The Sacramento books show it apart: the run's infiltration less
// what the stores took ("Volume of precip=", to 0.1 m3), never negative and
// part of what is in transit. Without those books (the conceptual
// reservoirs) all of it is held to the base flow's bound.
void check_transit(const run_record& r, std::vector<finding>& found) {
  const double transit = r.total("Final volume of base flow in transit=");
  const double delivered = r.total("Total base flow from lumped models=");
  if (std::isnan(transit) || std::isnan(delivered) || r.outlet.size() < 2) return;
  const double infiltrated = r.total("Total amount of infiltration=");
  const double taken = value_of(r.summary, "Volume of precip=");
  double untaken = 0.0;
  if (!std::isnan(infiltrated) && !std::isnan(taken)) {
    untaken = infiltrated - taken;
    const double digits = 0.06;  // the intake's and the totals' printed digits
    if (untaken > transit + digits || untaken < -digits)
      found.push_back({"transit", "the infiltration the stores have not taken is not within what is in transit",
                       g(untaken) + " m3 not taken of " + g(infiltrated) + " m3 infiltrated, " + g(transit) +
                           " m3 in transit"});
    untaken = std::clamp(untaken, 0.0, std::max(transit, 0.0));
  }
  const double waiting = transit - untaken;
  const double hours = (r.outlet.back().first - r.outlet.front().first) / 60.0;
  const double given = waiting + delivered;
  const double bound = 2.0 * given / std::max(hours, 1.0) + 0.1;
  if (waiting > bound)
    found.push_back({"transit", "base flow waits in transit at the run's end",
                     g(waiting) + " m3 of base flow in transit (" + g(untaken) + " m3 of infiltration not yet taken), " +
                         g(delivered) + " m3 delivered over " + g(hours) + " h (bound " + g(bound) + ")"});
}

}  // namespace

std::vector<std::string> written_files(const project& p, const std::filesystem::path& folder) {
  std::set<std::string> inputs(p.source_inputs.begin(), p.source_inputs.end());
  for (const auto& [name, text] : p.files) inputs.insert(name);
  inputs.insert(p.project_file);
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (inputs.count(name) == 0) written.push_back(name);
  }
  std::sort(written.begin(), written.end());
  return written;
}

std::vector<finding> check_run(const project& p, const std::filesystem::path& folder) {
  std::vector<finding> found;
  const std::string summary_name = p.output("SUMMARY");
  const std::string summary_text = slurp(folder / summary_name);
  const std::vector<std::string> summary = split_lines(summary_text);
  const bool long_term = p.has("LONG_TERM");
  // A run in the host environment (ZEL) simulates the precipitation file's
  // events one after another, each to the end rule's cut-off as a
  // long-term run's events: its run block sums them all, and TOT_TIME does
  // not end it.
  const bool by_events = long_term || p.has("ZEL");

  const double precip = value_of(summary, "Total amount of precip=");
  if (summary.empty() || std::isnan(precip)) {
    found.push_back({"no_summary", "the run summary has no water balance", summary_name});
    return found;
  }
  const double scale = std::max(1.0, precip);

  check_summary_lines(summary, scale, found);
  check_block_gaps(summary, found);
  std::set<std::string> unclassified;
  check_event_blocks(summary, found, unclassified);
  check_mass_blocks(summary, found, unclassified);
  check_sediment_blocks(summary, found, unclassified);
  check_lake_exchange(summary, !long_term, found);
  for (const std::string& label : unclassified) found.push_back({"note", "unclassified balance line", label});

  // One event: the event block and the run block count the same water.
  const std::size_t run_block = [&] {
    for (std::size_t i = 0; i < summary.size(); ++i)
      if (contains(summary[i], "GLOBAL MASS BALANCE")) return i;
    return summary.size();
  }();
  if (!by_events && run_block < summary.size()) {
    const std::pair<const char*, const char*> pairs[] = {
        {"volume of rainfall to overland:", "Total amount of precip="},
        {"volume of interception:", "Total amount of interception="},
        {"volume of infiltrated water:", "Total amount of infiltration="},
        {"volume of discharge:", "Total amount of discharge="},
        {"volume remaining on surface:", "Final volume on surface="},
        {"final volume in channels (cu. m):", "Final volume in channels="},
    };
    for (const auto& [event_label, run_label] : pairs) {
      double e = value_of(summary, event_label, 0, run_block);
      // The rain on channel lakes is booked apart in the event block.
      const double on_lakes = value_of(summary, "volume precip to lake:", 0, run_block);
      if (std::string(event_label) == "volume of rainfall to overland:" && !std::isnan(on_lakes)) e += on_lakes;
      double r = value_of(summary, run_label, run_block);
      // The run block books the water of overland lakes apart from the surface.
      const double in_lakes = value_of(summary, "Final volume in overland lakes=", run_block);
      if (std::string(run_label) == "Final volume on surface=" && !std::isnan(in_lakes)) r += in_lakes;
      if (std::isnan(e) || std::isnan(r)) continue;
      if (std::fabs(e - r) > 0.1 + 1e-4 * scale)
        found.push_back({"event_vs_run", std::string(event_label) + " / " + run_label, "event " + g(e) + " run " + g(r)});
    }
  }

  const double minutes = p.number("TOT_TIME");

  // The outlet gives no more than came in and was there at the start.
  const double discharge = value_of(summary, "Total amount of discharge=", run_block);
  if (!std::isnan(discharge) && run_block < summary.size()) {
    double available = precip;
    // What boundaries gave: the events' "(in)" lines, or the run's own
    // boundary gains where they hold more (a long-term run's boundary gives
    // between its events too).
    double events_in = 0.0;
    double run_gains = 0.0;
    for (std::size_t i = 0; i < summary.size(); ++i) {
      const printed line = parse_line(summary[i]);
      if (!line.ok) continue;
      const std::string label = lower(line.label);
      const bool counted = (i >= run_block && label.rfind("initial volume", 0) == 0) ||
                           (i < run_block && label.rfind("initial volume", 0) == 0 && contains(label, "lake")) ||
                           (i >= run_block && (contains(label, "point sources") || contains(label, "exfiltration") ||
                                               contains(label, "gw to river") || contains(label, "across bounds")));
      if (counted) available += std::fabs(line.value);
      if (i < run_block && contains(label, "(in)")) events_in += std::fabs(line.value);
      if (i >= run_block && contains(label, "gained from specified")) run_gains += std::fabs(line.value);
    }
    available += std::max(events_in, run_gains);
    if (discharge > available + 0.01 + 1e-4 * available)
      found.push_back({"outlet_excess", "Total amount of discharge= above inputs and initial stores",
                       "discharge " + g(discharge) + " available " + g(available)});
  }

  // An event run's hydrograph reaches its end, unless the run says the
  // runoff is complete and the water still on the land, in the channels and
  // in the drains bears that out (the rain-ended test counts the land and
  // the channels against 1e-4 of the rain).
  bool runoff_complete = false;
  for (const std::string& line : summary) runoff_complete = runoff_complete || contains(line, "Runoff is complete");
  if (runoff_complete && !std::isnan(precip)) {
    double left = 0.0;
    for (const char* store : {"Final volume on surface=", "Final volume in channels=", "Final volume in drains="}) {
      const double v = value_of(summary, store, run_block);
      if (!std::isnan(v)) left += std::fabs(v);
    }
    if (left > 1e-3 * precip + 0.01)
      found.push_back({"early_end", "the run says the runoff is complete with water still moving",
                       g(left) + " m3 on the land, in the channels and drains of " + g(precip) + " m3 of rain"});
  }
  if (!by_events && !runoff_complete) {
    const std::string otl = slurp(folder / p.output("OUTLET_HYDRO"));
    double last = -1.0;
    for (const std::string& line : split_lines(otl)) {
      std::istringstream words(line);
      double t = 0.0;
      if (words >> t) last = std::max(last, t);
    }
    const double freq = std::isnan(p.number("HYD_FREQ")) ? 0.0 : p.number("HYD_FREQ");
    if (last < minutes - std::max(freq, 1.0) - 1e-6)
      found.push_back({"early_end", "the outlet hydrograph stops before TOT_TIME",
                       "last " + g(last) + " min of " + g(minutes)});
  }

  const run_record record = read_record(p, folder);
  check_event_end(p, record, slurp(folder / "console.txt"), found);
  check_clocks(p, record, found);
  check_transit(record, found);
  check_input_totals(p, folder, found);
  check_flood_grid(p, folder, found);
  check_optimize_locations(p, folder, found);

  // Nothing written is not a number; no written depth is below zero.
  std::set<std::string> depth_files;
  for (const char* card : {"DEPTH", "INF_DEPTH", "SNOW_SWE_FILE"})
    if (p.has(card)) {
      depth_files.insert(p.output(card));
      depth_files.insert(p.value(card) + "/" + p.output_prefix);  // numbered grids in a folder of the card's name
    }
  for (const std::string& name : written_files(p, folder)) {
    const std::string text = slurp(folder / name);
    if (binary(text)) continue;
    std::string where;
    if (not_a_number_in(text, where)) found.push_back({"nan_inf", "not a number in " + name, where});
    bool is_depth = false;
    for (const std::string& d : depth_files) is_depth = is_depth || name == d || name.rfind(d, 0) == 0;
    if (!is_depth) continue;
    int row = 0;
    for (const std::string& line : split_lines(text)) {
      ++row;
      if (has_letters(line) || contains(line, ":")) continue;
      std::istringstream words(line);
      double v = 0.0;
      double lowest = 0.0;
      while (words >> v)
        if (v > -9999.0) lowest = std::min(lowest, v);  // the grids' NODATA_value cells aside
      if (lowest < -1e-6) {
        found.push_back({"negative_written", "negative depth in " + name, "line " + std::to_string(row) + ": " + g(lowest)});
        break;
      }
    }
  }
  return found;
}

}  // namespace matrix
