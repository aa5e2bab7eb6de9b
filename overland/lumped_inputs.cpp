#include "overland/lumped_inputs.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/watershed_mask.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

void to_stderr(const std::string& text) { std::fputs(text.c_str(), stderr); }

void fail_on_stderr(const std::string& text) {
  to_stderr(text);
  raise_4000();
}

// True when the first word of the file's first line begins with `header`
// (exact case).
bool header_present(file_object& f, const std::string& header) {
  std::string line;
  std::string word;
  if (read_whole_input_line(line, f) == 0 || next_token(line, word) == 0) return false;
  return word.compare(0, header.size(), header) == 0;
}

struct real_card {
  const char* word;
  double* value;
};
struct int_card {
  const char* word;
  int* value;
};

struct card_scan {
  int read = 0;  // parameter cards read, a repeated card counting again
  bool duplicate = false;
  bool bad = false;  // a card's value was refused (message out, code 4000)
};

// The value of a parameter card: false, after the message naming the file
// (`place`), the line, the card and the token as read, when the card gives
// none or a token that is not a finite number of its kind.
template <class T>
bool card_number(std::string& line, T& value, const std::string& place, int line_number, const std::string& word) {
  std::string token;
  number_read got;
  if constexpr (std::is_same_v<T, int>) {
    // A whole number written as a real ("1.0", "1e0") is the same whole
    // number, as the project cards take it.
    double real = 0.0;
    got = next_finite_double(line, real, &token);
    if (got == number_read::number) {
      if (real == std::floor(real) && real >= -2147483648.0 && real <= 2147483647.0)
        value = static_cast<int>(real);
      else
        got = number_read::not_a_number;
    }
  } else {
    got = next_finite_double(line, value, &token);
  }
  if (got == number_read::number) {
    // One value a card: a number after it is one too many ("slow_rate
    // 0,01", a decimal comma, would run with 0); a note after it is allowed.
    if (!number_after_values(line, token)) return true;
    fail_on_stderr(format_text("Error: %s, line %d: the card %s holds the number \"%s\" after its value %s.\n",
                               place.c_str(), line_number, word.c_str(), token.c_str(), decimal_comma_hint().c_str()));
    return false;
  }
  if (got == number_read::none)
    fail_on_stderr(format_text("Error: %s, line %d: the card %s gives no value.\n", place.c_str(), line_number,
                               word.c_str()));
  else
    fail_on_stderr(format_text("Error: %s, line %d: %s is \"%s\", not %s.\n", place.c_str(), line_number,
                               word.c_str(), token.c_str(), std::is_same_v<T, int> ? "a whole number" : "a number"));
  return false;
}

// Reads one card a line until `needed` parameter cards were read or the
// file ends. The words compare regardless of case; the integer cards and
// unknown words do not count as parameters. `place` names the file for the
// messages ("Sacramento parameter file s.par (card SACRAMENTO)").
card_scan read_cards(file_object& f, const std::vector<real_card>& reals, const std::vector<int_card>& ints,
                     int needed, const std::string& place) {
  card_scan scan;
  std::vector<int> real_seen(reals.size(), 0);
  std::vector<int> int_seen(ints.size(), 0);
  std::string line;
  std::string word;
  int line_number = 1;  // the header line was read
  while (scan.read < needed && read_whole_input_line(line, f) == 1) {
    ++line_number;
    if (next_token(line, word) == 0) continue;
    const std::string key = lower_case(word);
    for (std::size_t i = 0; i < reals.size(); ++i) {
      if (key != reals[i].word) continue;
      if (!card_number(line, *reals[i].value, place, line_number, word)) {
        scan.bad = true;
        return scan;
      }
      scan.duplicate = scan.duplicate || ++real_seen[i] > 1;
      ++scan.read;
    }
    for (std::size_t i = 0; i < ints.size(); ++i) {
      if (key != ints[i].word) continue;
      if (!card_number(line, *ints[i].value, place, line_number, word)) {
        scan.bad = true;
        return scan;
      }
      scan.duplicate = scan.duplicate || ++int_seen[i] > 1;
    }
  }
  return scan;
}

// How a parameter file names itself in its two refusals.
struct file_names {
  const char* short_kind;     // in the premature-end message
  int short_count;            // parameters it says the file holds
  const char* short_routine;  // the reader it names there
  const char* duplicate_kind;
  int duplicate_count;  // different cards it says the file holds
  const char* duplicate_routine;
};

// False, after the message and code 4000, when the file ended before its
// `needed` parameter cards or gave a card twice.
bool cards_complete(const card_scan& scan, int needed, const file_names& n) {
  if (scan.bad) return false;
  if (scan.read < needed) {
    raise_own_message(format_text("Premature end-of-file in the %s parameter input file.\n", n.short_kind) +
                      "The channel input file does not contain all the required parameters.\n" +
                      format_text("The file should contain %d parameters.  Only %d parameters read.\n",
                                  n.short_count, scan.read) +
                      format_text("Program terminated in %s.\n", n.short_routine));
    return false;
  }
  if (scan.duplicate) {
    fail_on_stderr(format_text("Duplicate cards read in %s parameter file.\n", n.duplicate_kind) +
                   format_text("There should be only %d different cards in the file\n", n.duplicate_count) +
                   "with no duplicates.\n" + format_text("Program terminated in %s\n", n.duplicate_routine));
    return false;
  }
  return true;
}

// A value the reader repairs: when `wrong` holds for it, it becomes
// `repaired` and its warning goes to standard error.
struct repairable {
  const char* name;
  double* value;
};

template <class Wrong>
void repair(const std::vector<repairable>& values, Wrong wrong, double repaired) {
  for (const repairable& v : values) {
    if (!wrong(*v.value)) continue;
    *v.value = repaired;
    to_stderr(format_text("WARNING:%s changed!\n", v.name));
  }
}

bool above_one(double v) { return v > 1.0; }
bool below_zero(double v) { return v < 0.0; }

// ---------------------------------------------------------------------------
// Multiple-flow-direction passes over the elevation grid

constexpr int pass_limit = 1000;
constexpr double flat_index = 0.333;

const char* const pass_limit_message =
    "You have specified TOPO_INDEX in your WADRO project file.\n"
    "After 1000 iterative passes through the DEM to calculate\n"
    "the topographic index map, the routine has not succeeded.\n"
    "This is rediculous.  Your DEM must be of very poor quality.\n"
    "Please make your DEM more representative of nature in terms\n"
    "of flow paths, removing digital dams and pits.  If you do not\n"
    "want to do this, you can remove the TOPO_INDEX card from your\n"
    "WADRO project file, and the WADRO Sacramento Routine will the\n"
    "simply put its output into the channels uniformly.\n"
    "Program terminated.\n";

// The contributing area and the topographic index of every grid position,
// row-major over rows x cols (0-based).
struct flow_grid {
  std::vector<double> area;
  std::vector<double> index;
};

// Calls f(cell, grid position) for every watershed cell, row by row.
template <class F>
void for_each_cell(const model& m, F f) {
  for (int r = 1; r <= m.rows; ++r) {
    for (int c = 1; c <= m.cols; ++c) {
      const int k = mask_cell(m, r, c);
      if (k > 0 && k <= m.num_cells) f(k, static_cast<std::size_t>((r - 1) * m.cols + (c - 1)));
    }
  }
}

// Passes over the grid, row by row, until every watershed cell is
// processed: a cell is processed once no higher neighbour in the watershed
// is left unprocessed; it passes its area on to its lower neighbours in
// proportion to the drops. False, after the pass-limit message and code
// 4000, when 1000 passes do not suffice.
bool flow_passes(const model& m, flow_grid& g) {
  const int rows = m.rows;
  const int cols = m.cols;
  const double dx = m.grid_size;
  const auto positions = static_cast<std::size_t>(rows > 0 && cols > 0 ? rows * cols : 0);
  g.area.assign(positions, dx * dx);
  g.index.assign(positions, 0.0);
  std::vector<int> cell(positions, 0);
  std::vector<double> z(positions, 0.0);
  std::vector<char> done(positions, 1);
  int left = 0;
  for_each_cell(m, [&](int k, std::size_t p) {
    if (k >= static_cast<int>(m.elev.size())) return;
    cell[p] = k;
    z[p] = m.elev[static_cast<std::size_t>(k)];
    g.index[p] = -1.0;
    done[p] = 0;
    ++left;
  });
  static constexpr int dr[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  static constexpr int dc[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  const double root2 = std::sqrt(2.0);
  for (int pass = 1; left > 0; ++pass) {
    if (pass > pass_limit) {
      fail_on_stderr(pass_limit_message);
      return false;
    }
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= cols; ++c) {
        const auto p = static_cast<std::size_t>((r - 1) * cols + (c - 1));
        if (done[p]) continue;
        std::size_t neighbour[8];
        bool inside[8];
        bool waiting = false;
        for (int n = 0; n < 8; ++n) {
          const int rr = r + dr[n];
          const int cc = c + dc[n];
          inside[n] = rr >= 1 && rr <= rows && cc >= 1 && cc <= cols;
          if (!inside[n]) continue;
          neighbour[n] = static_cast<std::size_t>((rr - 1) * cols + (cc - 1));
          inside[n] = cell[neighbour[n]] > 0;
          if (inside[n] && z[neighbour[n]] > z[p] && !done[neighbour[n]]) waiting = true;
        }
        if (waiting) continue;
        double weight[8] = {};
        double total = 0.0;
        double slope_sum = 0.0;
        int around = 0;
        for (int n = 0; n < 8; ++n) {
          if (!inside[n]) continue;
          const bool diagonal = dr[n] != 0 && dc[n] != 0;
          const double zn = z[neighbour[n]];
          ++around;
          slope_sum += (zn - z[p]) / (diagonal ? root2 * dx : dx);
          if (!(zn < z[p])) continue;
          weight[n] = diagonal ? 0.25 * root2 * dx * (z[p] - zn) / (root2 * dx) : 0.5 * dx * (z[p] - zn) / dx;
          total += weight[n];
        }
        if (total > 0.0) {
          g.index[p] = std::log(g.area[p] / total);
          for (int n = 0; n < 8; ++n)
            if (weight[n] > 0.0) g.area[neighbour[n]] += g.area[p] * weight[n] / total;
        } else {
          const double s = around > 0 ? slope_sum / around : 0.0;
          if (s > 1e-8) {
            g.index[p] = std::log(g.area[p] / (2.0 * dx * s));
            if (s < 1e-6) print_console(format_text("sslope<1.0e-6 in read_sacramento : %.10lf\n", s));
          } else {
            g.index[p] = flat_index;
          }
        }
        done[p] = 1;
        --left;
      }
    }
  }
  return true;
}

// The grid values of every watershed cell into target[cell], target grown
// to num_cells + 1 entries when shorter.
void store_by_cell(const model& m, const std::vector<double>& values, std::vector<double>& target) {
  const auto need = static_cast<std::size_t>(m.num_cells) + 1;
  if (target.size() < need) target.assign(need, 0.0);
  for_each_cell(m, [&](int k, std::size_t p) { target[static_cast<std::size_t>(k)] = values[p]; });
}

// ---------------------------------------------------------------------------
// Sacramento file

constexpr int sacramento_parameters = 17;

void sacramento_header_failure() {
  fail_on_stderr(
      "The specified Sacramento model input parameter file does not\n"
      "have the proper header: WADRO_SACRAMENTO \n"
      "Program terminated in read_sacramento\n");
}

// The capacities divide: each must be above 0.
bool capacities_positive(const sacramento_params& s) {
  const std::pair<const char*, double> capacities[] = {
      {"uztwm", s.uztwm}, {"uzfwm", s.uzfwm}, {"lztwm", s.lztwm}, {"lzfsm", s.lzfsm}, {"lzfpm", s.lzfpm}};
  for (const auto& [name, value] : capacities) {
    if (value > 0.0) continue;
    fail_on_stderr(format_text("Error: the Sacramento capacity %s must be above 0; the file gives %f.\n", name, value) +
                   "Program terminated in read_sacramento_input.\n");
    return false;
  }
  return true;
}

}  // namespace

void topodex(model& m) {
  flow_grid g;
  if (!flow_passes(m, g)) return;
  store_by_cell(m, g.index, m.topo_dex);
  bool negative = false;
  for_each_cell(m, [&](int, std::size_t p) { negative = negative || g.index[p] < 0.0; });
  if (!negative) return;
  print_console(
      "Warning: topodex routine has computed a negative topodex value\n"
      "Check your input elevation file for large flat areas with\n"
      "either the exact same elevation or nearly so (~0.0000x)\n"
      "If you do not want to do this, you can remove the TOPO_INDEX card from your\n"
      "WADRO project file, and the WADRO Sacramento Routine will the\n"
      "simply put its output into the channels uniformly.\n"
      "Program terminated.\n");
  raise_4000();
}

void produce_upslope_area(model& m) {
  file_object out;
  if (!file_open(out, "upslope.out", "w")) {
    raise_own_message("Can't open debug file in produce upslope area\n");
    return;
  }
  flow_grid g;
  if (!flow_passes(m, g)) {
    file_close(out);
    return;
  }
  store_by_cell(m, g.area, m.upslope_area);
  const double dx = m.grid_size;
  std::string text = format_text("north: %f\n", m.rows * dx + 1000000.0) + format_text("south: %f\n", 1000000.0) +
                     format_text("east:  %f\n", m.cols * dx + 100000.0) + format_text("west:  %f\n", 100000.0) +
                     format_text("rows:  %d\n", m.rows) + format_text("cols:  %d\n", m.cols);
  for (int r = 1; r <= m.rows; ++r) text += "\n";
  std::fputs(text.c_str(), out.file);
  file_close(out);
}

void read_sacramento_input(file_object& f, model& m) {
  sacramento_params& s = m.sac;
  if (!header_present(f, "WADRO_SACRAMENTO")) {
    sacramento_header_failure();
    return;
  }
  int basin = 0;
  const card_scan scan = read_cards(f,
                                    {{"uztwm", &s.uztwm}, {"uzfwm", &s.uzfwm}, {"uzk", &s.uzk},
                                     {"zperc", &s.zperc}, {"rexp", &s.rexp},   {"lztwm", &s.lztwm},
                                     {"lzfsm", &s.lzfsm}, {"lzfpm", &s.lzfpm}, {"lzsk", &s.lzsk},
                                     {"lzpk", &s.lzpk},   {"pfree", &s.pfree}, {"saved", &s.saved},
                                     {"uztwc", &s.uztwc}, {"uzfwc", &s.uzfwc}, {"lztwc", &s.lztwc},
                                     {"lzfsc", &s.lzfsc}, {"lzfpc", &s.lzfpc}},
                                    {{"num_basins", &s.num_basins}, {"basin", &basin}}, sacramento_parameters,
                                    "Sacramento parameter file " + m.sacramento + " (card SACRAMENTO)");
  if (!cards_complete(scan, sacramento_parameters,
                      {"Sacramento", 21, "read_sacramento_input", "Sacramento", 21, "read_sacramento"}))
    return;
  if (!capacities_positive(s)) return;

  const std::vector<repairable> contents = {
      {"uztwc", &s.uztwc}, {"uzfwc", &s.uzfwc}, {"lztwc", &s.lztwc}, {"lzfsc", &s.lzfsc}, {"lzfpc", &s.lzfpc}};
  repair(contents, above_one, 0.99);
  repair(contents, below_zero, 0.01);
  s.uztwc *= s.uztwm;
  s.uzfwc *= s.uzfwm;
  s.lztwc *= s.lztwm;
  s.lzfsc *= s.lzfsm;
  s.lzfpc *= s.lzfpm;
  const std::vector<repairable> rates = {{"uzk", &s.uzk}, {"lzsk", &s.lzsk}, {"lzpk", &s.lzpk}};
  repair(rates, above_one, 0.5);
  repair(rates, below_zero, 0.05);
  if (s.lzfpc < s.saved) {
    s.saved = s.lzfpc;
    to_stderr("WARNING:saved changed!\n");
  }
  s.pbase = s.lzpk * s.lzfpm + s.lzsk * s.lzfsm;
  if (m.topo_index_on) topodex(m);
}

void read_conceptual_gw(file_object& f, model& m) {
  congw_params& g = m.congw;
  if (!header_present(f, "WADRO_CONCEPTUAL_GW")) {
    fail_on_stderr(
        "The specified Sacramento model input parameter file does not\n"
        "have the proper header: WADRO_CONCEPTUAL_GW \n"
        "Program terminated in read_conceptual_gw\n");
    return;
  }
  constexpr int parameters = 7;
  const card_scan scan = read_cards(f,
                                    {{"slow_max", &g.slow_max},
                                     {"fast_max", &g.fast_max},
                                     {"slow_rate", &g.slow_rate},
                                     {"fast_rate", &g.fast_rate},
                                     {"slow_content", &g.slow_content},
                                     {"fast_content", &g.fast_content},
                                     {"underflow_percent", &g.underflow_percent}},
                                    {}, parameters,
                                    "Conceptual GW parameter file " + m.conceptual_gw + " (card CONCEPTUAL_GW)");
  if (!cards_complete(scan, parameters,
                      {"Conceptual GW", 9, "read_conceptual_gw", "Conceptual_GW", 8, "read_conceptual_gw"}))
    return;
  // A capacity of 0 would divide as well as a negative one: both take 10.
  repair({{"slow_max", &g.slow_max}, {"fast_max", &g.fast_max}}, [](double v) { return !(v > 0.0); }, 10.0);
  repair({{"slow_rate", &g.slow_rate},
          {"fast_rate", &g.fast_rate},
          {"slow_content", &g.slow_content},
          {"fast_content", &g.fast_content}},
         below_zero, 0.01);
  repair({{"underflow_percent", &g.underflow_percent}}, above_one, 0.01);
  g.base_outflow = g.fast_max * g.fast_rate + g.slow_max * g.slow_rate;
  g.slow_content *= g.slow_max;
  g.fast_content *= g.fast_max;
  produce_upslope_area(m);
}
