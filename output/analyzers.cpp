/*
 * Turns analyzer definition lines into a linked list of watches on the channel arrays and runs
 * them when an event bit arrives. Reading a line picks the array and builds an operator first,
 * then takes the events, comparison, threshold and report letters in order. On an event, step
 * decides whether a test is due, evaluate picks the comparison, and the operator fills its flag
 * and value tables, which the report then reads; a test therefore has to come before its report.
 * Operators keep pointers into the model's arrays, node counts and clock, so these must stay in
 * place while the list is in use.
 */
#include "output/analyzers.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "core/julian.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "output/mass_totals.h"
#include "output/output_steps.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

// A timed analyzer is due when its next test time lies within a hundredth
// of a second of the clock, so that a step that lands on it in exact
// arithmetic is not missed by a rounding of the clock.
constexpr double due_tolerance_days = 0.01 / 86400.0;

// Characters after the prefix are ignored, so "concx" matches "conc", while a text shorter than
// the word never matches.
bool starts_with(const std::string& text, const char* word) {
  return text.compare(0, std::strlen(word), word) == 0;
}

// Output of the report to the file and/or the console.
void deliver(const std::string& text, int modes, file_object* file) {
  // The mode bit alone is not enough, because the handle may not be open. The text goes out by
  // length and not as a format, so a percent sign in a label is written as it stands.
  if ((modes & analyzer_mode_file) && file != nullptr && file->file != nullptr)
    std::fwrite(text.data(), 1, text.size(), file->file);
  if (modes & analyzer_mode_console) print_console(text);
}

// The switch compares the whole value, so it needs a single event bit. A step event takes the
// default and shows the bare time.
std::string moment_text(int event_bit, const std::string& time_label) {
  switch (event_bit) {
    case analyzer_event_start:
      return "the beginning of an event at " + time_label;
    case analyzer_event_end:
      return "the end of an event at " + time_label;
    case analyzer_event_setup:
      return "the beginning of the simulation at " + time_label;
    case analyzer_event_finish:
      return "the end of simulation at " + time_label;
    case analyzer_event_crash:
      return "the program crash point at " + time_label;
    default:
      return time_label;
  }
}

}  // namespace

// "<=" and ">=" have to be tested before the switch, which sees only the first character and would
// return 0 or 1 for them. A lone "=" ends as 9.
int parse_logical_operator(const std::string& word) {
  if (starts_with(word, "<=")) return 3;
  if (starts_with(word, ">=")) return 4;
  if (starts_with(word, "==")) return 2;
  if (word.empty()) return 9;
  switch (word[0]) {
    case '<':
      return 0;
    case '>':
      return 1;
    case '+':
      return 5;
    case '-':
      return 6;
    case '*':
      return 7;
    case '\\':
      return 8;
    default:
      return 9;
  }
}

// The match is case-sensitive and by prefix, so "2DSx" also gives 2 but "2ds" gives -1.
int parse_analyzer_kind(const std::string& word) {
  if (starts_with(word, "2DG")) return 0;
  if (starts_with(word, "1DS")) return 1;
  if (starts_with(word, "2DS")) return 2;
  if (starts_with(word, "NSM_OV")) return 3;
  if (starts_with(word, "NSM_ST")) return 4;
  if (starts_with(word, "NSM_SL")) return 5;
  return -1;
}

std::string analyzer_time_label(double julian) {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  double seconds = 0.0;
  calendar_date(julian, year, month, day, hour, minute, seconds);
  return format_text("%02d-%02d-%4d, %d:%d:%2.0lf", month, day, year, hour, minute, seconds);
}

// --- logical_OP --------------------------------------------------------

void logical_OP::setup_frame(analyzer_frame frame) {
  frame_ = std::move(frame);
  // Negative counts are zeroed before the casts below, which would otherwise turn them into huge
  // sizes.
  if (frame_.num_links < 0) frame_.num_links = 0;
  if (frame_.nodes_dim < 0) frame_.nodes_dim = 0;
  // Link 0 and node 0 have room but are not used. With 2 links and nodes_dim 10 this makes 10 x 3
  // + 1 = 31 slots, and the highest one used is 9 + 2 x 10 = 29.
  const std::size_t n =
      static_cast<std::size_t>(frame_.nodes_dim) * (static_cast<std::size_t>(frame_.num_links) + 1) + 1;
  // Starting at -1 makes the report pass over nodes that no test has reached.
  pass_.assign(n, -1);
  tested_.assign(n, 0.0);
}

// nx is indexed by the 1-based link number. An unknown link has 0 nodes, so the node loops simply
// do not run.
int logical_OP::nodes_of(int link) const {
  if (frame_.nx == nullptr || link < 1 || link >= static_cast<int>(frame_.nx->size())) return 0;
  return (*frame_.nx)[static_cast<std::size_t>(link)];
}

// A node has to stay below nodes_dim or it would run into the next link: with nodes_dim 10, link 2
// node 3 is slot 23, but link 1 node 10 would be slot 20, which belongs to link 2. The final size
// test also covers a call made before the tables exist.
bool logical_OP::slot(int link, int node, std::size_t& index) const {
  if (link < 1 || link > frame_.num_links || node < 1 || node >= frame_.nodes_dim) return false;
  index = static_cast<std::size_t>(node) + static_cast<std::size_t>(link) * static_cast<std::size_t>(frame_.nodes_dim);
  return index < pass_.size();
}

int logical_OP::pass_flag(int link, int node) const {
  std::size_t index = 0;
  return slot(link, node, index) ? pass_[index] : -1;
}

template <class Pass>
void logical_OP::run_test(const char* text_format, double threshold, Pass pass) {
  // Without an array the flags, test text and report time stay as they were.
  if (!watches()) return;
  for (int link = 1; link <= frame_.num_links; ++link) {
    const int nodes = nodes_of(link);
    for (int node = 1; node <= nodes; ++node) {
      std::size_t index = 0;
      if (!slot(link, node, index)) continue;
      double v = 0.0;
      // A node that cannot be read now loses its earlier result, so an old pass is not reported as
      // a new one.
      if (!test_value(link, node, v)) {
        pass_[index] = -1;
        continue;
      }
      tested_[index] = v;
      pass_[index] = pass(v) ? 1 : 0;
    }
  }
  // Text and time are kept together for the report in count mode, which describes the test and not
  // the moment of printing.
  test_text_ = format_text(text_format, threshold);
  if (frame_.clock != nullptr) report_time_ = *frame_.clock;
}

void logical_OP::less(double t) {
  run_test("< %4.6lf", t, [t](double v) { return v < t; });
}
void logical_OP::less_equal(double t) {
  run_test("<= %4.6lf", t, [t](double v) { return v <= t; });
}
void logical_OP::greater(double t) {
  run_test("> %4.6lf", t, [t](double v) { return v > t; });
}
void logical_OP::greater_equal(double t) {
  run_test(">= %4.6lf", t, [t](double v) { return v >= t; });
}
// The comparison is exact, with no tolerance: a computed 0.1 + 0.2 does not equal a threshold of
// 0.3 in binary doubles.
void logical_OP::equal(double t) {
  run_test("== %4.6lf", t, [t](double v) { return v == t; });
}

double logical_OP::shown_value(int /*link*/, int /*node*/, std::size_t index) const { return tested_[index]; }

void logical_OP::report(int modes, int event_bit, file_object* file) {
  if (!watches()) return;
  if (!(modes & (analyzer_mode_file | analyzer_mode_console))) return;
  const bool count_mode = (modes & analyzer_mode_count) != 0;
  // A plain listing is stamped with the clock as it is now; in count mode the time saved by the
  // test is kept.
  if (!count_mode && frame_.clock != nullptr) report_time_ = *frame_.clock;
  const std::string moment = moment_text(event_bit, analyzer_time_label(report_time_));

  std::string& out = text_;
  out.clear();
  if (count_mode)
    out += "\n\nResults for logic test of the 2D stream array " + frame_.label + " at " + moment +
           ".  Nodes with values " + test_text_ + ":\n";
  else
    out += "\n\nValues in the 2D stream array " + frame_.label + " at " + moment + ": \n";

  const bool by_link = (modes & analyzer_mode_by_link) != 0;
  const bool passed_only = (modes & analyzer_mode_passed) != 0;
  const bool with_values = (modes & analyzer_mode_values) != 0;
  int passed = 0;
  int visited = 0;
  for (int link = 1; link <= frame_.num_links; ++link) {
    if (by_link) out += format_text("%4d:", link);
    const int nodes = nodes_of(link);
    for (int node = 1; node <= nodes; ++node) {
      std::size_t index = 0;
      // Untested nodes are dropped before counting, so they are missing from both numbers of the
      // summary line.
      if (!slot(link, node, index) || pass_[index] < 0) continue;
      const bool pass = pass_[index] == 1;
      const double v = printable(shown_value(link, node, index));
      // This choice comes before the other two layouts. Failing nodes print nothing here but still
      // count as visited below.
      if (passed_only) {
        if (pass) {
          out += format_text("Link %3d, Node %3d", link, node);
          out += with_values ? format_text(":  %14.6lf\n", v) : std::string("\n");
        }
      } else if (count_mode || with_values) {
        // With the test "> 0.1", a node value of 0.25 prints as "[T, 0.2500]". Without count or
        // values mode only the letter appears.
        out += format_text(pass ? "[T, %6.4lf]" : "[F, %6.4lf]", v);
      } else {
        out += pass ? "T" : "F";
      }
      if (pass) ++passed;
      ++visited;
    }
    if (by_link) out += "\n";
  }
  if (count_mode) out += format_text("====> %d out of %d nodes passed the logic test.\n", passed, visited);
  deliver(out, modes, file);
}

// --- the two operators -------------------------------------------------

bool channel_row_source::present() const {
  // A table takes precedence over a block when both are set. Rows are 1-based with the count
  // included, and a null row pointer means there is nothing to read.
  if (table != nullptr) return row >= 1 && row <= table->count() && (*table)[row] != nullptr;
  if (block != nullptr) return !block->empty() && row >= 1 && row <= block->rows();
  return false;
}

bool channel_row_source::read(int position, double& value) const {
  // Presence is tested again on each read, so the row and column accesses below never go through a
  // null or empty source.
  if (!present() || position < 1) return false;
  if (table != nullptr) {
    if (position > table->row_len()) return false;
    value = (*table)[row][position];
    return true;
  }
  if (position > block->cols()) return false;
  value = (*block)[row][position];
  return true;
}

void st1d_logical_OP::setup(channel_row_source watched, analyzer_frame frame) {
  watched_ = watched;
  // The operator keeps its own copy of nodes_dim because the frame is private to the base class.
  nodes_dim_ = frame.nodes_dim;
  setup_frame(std::move(frame));
}

bool st1d_logical_OP::test_value(int link, int node, double& value) const {
  // The product is formed in 64 bits so that it cannot overflow before the limit is tested. With
  // nodes_dim 100, link 3 node 7 is position 307.
  const long long position = static_cast<long long>(node) + static_cast<long long>(link) * nodes_dim_;
  if (position > INT_MAX) return false;
  return watched_.read(static_cast<int>(position), value);
}

double st1d_logical_OP::shown_value(int link, int node, std::size_t index) const {
  // The row is read afresh, so the printed value can differ from the one that set the flag if the
  // array changed in between. The tested value stands in when the read fails.
  double v = 0.0;
  return test_value(link, node, v) ? v : tested_[index];
}

void st2d_logical_OP::setup(const block_2d<double>* watched, analyzer_frame frame) {
  watched_ = watched;
  setup_frame(std::move(frame));
}

void st2d_logical_OP::set_operand(int operand, const block_2d<double>* second) {
  operand_ = operand;
  second_ = second;
}

bool st2d_logical_OP::test_value(int link, int node, double& value) const {
  // The node is the first index and the link the second. watched_ is not tested for null here,
  // since run_test asks watches() first.
  if (!covers(*watched_, node, link)) return false;
  const double v = (*watched_)[node][link];
  // Codes outside 5 to 8 pass the watched value through unchanged.
  if (operand_ < 5 || operand_ > 8) {
    value = v;
    return true;
  }
  // A missing second array, or one that does not cover the node, makes the node untested instead
  // of comparing the watched value alone.
  if (second_ == nullptr || !covers(*second_, node, link)) return false;
  const double s = (*second_)[node][link];
  switch (operand_) {
    case 5:
      value = v + s;
      break;
    case 6:
      value = v - s;
      break;
    case 7:
      value = v * s;
      break;
    default:
      value = s == 0.0 ? 9999.99 : v / s;
      break;
  }
  return true;
}

// --- analyzer ----------------------------------------------------------

void analyzer::step(int event_bit) {
  // Events the definition line did not ask for are masked out here, so every analyzer can be sent
  // every bit.
  const int due = event_mask & event_bit;
  if ((due & analyzer_event_step) && clock != nullptr && *clock >= next_test_time - due_tolerance_days) {
    last_test_time = *clock;
    // The next time counts from the actual clock, not from the planned time, so missed intervals
    // are not made up. With a 60 s interval, a test made at 70 s puts the next one at 130 s, not
    // 120 s.
    next_test_time = *clock + interval_days;
    evaluate(event_bit);
    // Leaving here keeps a timed test from being followed by a second evaluation in the same call.
    return;
  }
  if (due & (analyzer_event_start | analyzer_event_end | analyzer_event_setup | analyzer_event_finish |
             analyzer_event_crash))
    evaluate(event_bit);
}

void analyzer::evaluate(int event_bit) {
  if (!op) return;
  switch (op_code) {
    case 0:
      op->less(threshold);
      break;
    case 1:
      op->greater(threshold);
      break;
    case 2:
      op->equal(threshold);
      break;
    case 3:
      op->less_equal(threshold);
      break;
    case 4:
      op->greater_equal(threshold);
      break;
    // Codes 5 to 9 are not comparisons, so nothing is tested and no report is written.
    default:
      return;
  }
  op->report(report_modes, event_bit, &report_file);
}

void analyzer::parse(model& m, const std::string& line) {
  clock = &m.current_time;
  std::string rest = line;
  // This has to come first: it cuts the ARRAY token from rest, and the words below are read from
  // what remains. It may already set refusal.
  create_op(m, rest);

  std::string word;
  next_token(rest, word);
  // Letters may come in any order and case matters, "E" and "e" being different events. Unknown
  // letters are ignored.
  for (const char c : word) {
    switch (c) {
      case 't': event_mask |= analyzer_event_step; break;
      case 'E': event_mask |= analyzer_event_start; break;
      case 'e': event_mask |= analyzer_event_end; break;
      case 'S': event_mask |= analyzer_event_setup; break;
      case 's': event_mask |= analyzer_event_finish; break;
      case 'c': event_mask |= analyzer_event_crash; break;
      default: break;
    }
  }
  next_token(rest, word);
  op_code = parse_logical_operator(word);
  std::string token;
  // The read stands before the refusal test, so it is made in every case, while the first refusal
  // is the one kept for the message.
  if (next_finite_double(rest, threshold, &token) == number_read::not_a_number && refusal.empty())
    refusal = "THRESHOLD is \"" + token + "\", not a number";
  // The report letters follow the threshold: a number there is the rest of
  // a threshold written with a decimal comma ("0,1").
  if (number_after_values(rest, token) && refusal.empty())
    refusal = "THRESHOLD is followed by the number \"" + token + "\" where the report letters belong " +
              decimal_comma_hint();
  next_token(rest, word);
  for (const char c : word) {
    switch (c) {
      case 't':
        // The letters "t" and "v" cancel each other and the later one wins: "tv" leaves one line
        // per link, "vt" leaves only the passing nodes.
        report_modes = (report_modes | analyzer_mode_passed) & ~analyzer_mode_by_link;
        break;
      case 'v':
        report_modes = (report_modes | analyzer_mode_by_link) & ~analyzer_mode_passed;
        break;
      case 's': report_modes |= analyzer_mode_console; break;
      case 'f': report_modes |= analyzer_mode_file; break;
      case 'c': report_modes |= analyzer_mode_count; break;
      case 'd': report_modes |= analyzer_mode_values; break;
      default: break;
    }
  }
  // SECONDS is read only for timed analyzers. Without "t" in EVENTS the next word is taken as the
  // file name.
  if (event_mask & analyzer_event_step) {
    int seconds = 0;
    const number_read got = next_whole_int(rest, seconds, &token);
    if ((got == number_read::not_a_number || seconds < 0) && refusal.empty())
      refusal = "SECONDS is \"" + token + "\", not a whole number of seconds, 0 or more";
    if (number_after_values(rest, token) && refusal.empty())
      refusal = "SECONDS is followed by the number \"" + token + "\" " + decimal_comma_hint();
    // The clock runs in days, so 900 seconds become 900 / 86400 = 0.0104 days. An interval of 0
    // tests at each step event.
    interval_days = seconds / 86400.0;
    // Setting the next test to the present makes the first step event test at once.
    next_test_time = *clock;
    last_test_time = *clock - interval_days;
  }
  if (report_modes & analyzer_mode_file) {
    next_token(rest, report_name);
    open_output();
  }
}

bool analyzer::open_output() {
  if (!report_name.empty() && file_open(report_file, report_name, "w")) return true;
  write_report_text(format_text("Error: Can't open output file: %s\n", report_name.c_str()));
  // Only the file bit is cleared, so an analyzer that also reports to the console goes on doing
  // so.
  report_modes &= ~analyzer_mode_file;
  return false;
}

void analyzer::close_output() { file_close_checked(report_file); }

// --- the two analyzer classes ------------------------------------------

namespace {

// The link count and node dimension are copied, so later changes to them in the model are not seen
// here. The node counts and the clock are pointers and are read live.
analyzer_frame network_frame(model& m, const std::string& label) {
  analyzer_frame frame;
  frame.num_links = m.num_links;
  frame.nx = &m.nx;
  frame.nodes_dim = m.nodes_dim;
  frame.clock = &m.current_time;
  frame.label = label;
  return frame;
}

}  // namespace

void stanalyzer_1dst::create_op(model& m, std::string& rest) {
  // The label is copied before setup_array cuts the ARRAY token, so that the report heading still
  // names the array.
  const std::string label = rest;
  auto made = std::make_unique<st1d_logical_OP>();
  st1d_logical_OP* made_op = made.get();
  op = std::move(made);
  setup_array(rest, m);
  // The operator takes a copy of watched, so setup_array must run first. If that returned early,
  // watched is still empty and the operator does nothing.
  made_op->setup(watched, network_frame(m, label));
}

void stanalyzer_1dst::setup_array(std::string& line, model& m) {
  std::string token;
  next_token(line, token);
  // Blanks in place of underscores let the token reader split the name: "conc_2" becomes the word
  // "conc" and the index 2.
  for (char& c : token)
    if (c == '_') c = ' ';
  std::string word;
  int index = 0;
  next_token(token, word);
  std::string number;
  if (next_whole_int(token, index, &number) == number_read::not_a_number) {
    // Only a constituent number that cannot be read sets refusal, which stops the reading of the
    // file. The checks below print a message and leave an analyzer that watches nothing.
    refusal = "the constituent number of " + word + " is \"" + number + "\", not a whole number";
    return;
  }

  if (m.num_contam <= 0) {
    print_console("Error: Setting up 1DS analyzer when no constituents are being modeled.\n");
    return;
  }
  if (index < 1 || index > m.num_contam) {
    print_console(format_text("Error: 1DS Analyzer for %s with index %d is out of range. Range for index is %d to %d.\n",
                              word.c_str(), index, 1, m.num_contam));
    return;
  }
  channel_row_source chosen;
  bool matched = false;
  // The constituent number serves as the row of the block, the channel positions being its
  // columns.
  auto block_row = [&](const block_2d<double>& b) {
    chosen = channel_row_source{nullptr, &b, index};
    matched = true;
  };
  // No word tested here is the start of another, so at most one matches. The word is not put in
  // lower case as it is for "2DS", so "Conc" is not found.
  if (starts_with(word, "conc")) {
    chosen = channel_row_source{&m.chan_conc_table, nullptr, index};
    matched = true;
  }
  if (starts_with(word, "mass")) block_row(m.chan_mass);
  if (starts_with(word, "pointconc")) block_row(m.chan_point_conc);
  if (starts_with(word, "qlatconc")) block_row(m.conc_qlat);
  if (starts_with(word, "qlatmass")) block_row(m.chan_qlat_mass);
  if (starts_with(word, "gwmass")) block_row(m.chan_gw_mass);
  if (starts_with(word, "nsmsource")) block_row(m.chan_nsm_source);
  if (!matched) {
    print_console(format_text("Error: unable to find 1DS array [%s]\n", word.c_str()));
    return;
  }
  watched = chosen;
  if (!watched.present())
    print_console(format_text("Warning: the channel array of the 1DS analyzer %s_%d is not kept in this run; "
                              "the analyzer reports nothing.\n",
                              word.c_str(), index));
}

void stanalyzer_2dst::create_op(model& m, std::string& rest) {
  const std::string label = rest;
  auto made = std::make_unique<st2d_logical_OP>();
  // The typed pointer is kept because set_operand is not part of the base class that op points to.
  op_2d = made.get();
  op = std::move(made);
  setup_array(rest, m);
  op_2d->setup(watched, network_frame(m, label));
  // The operand and the second array come from the ARRAY word, not from the operator on the
  // definition line, so they are passed on after setup_array has chosen them.
  op_2d->set_operand(operand, second);
}

void stanalyzer_2dst::setup_array(std::string& line, model& m) {
  std::string token;
  next_token(line, token);
  token = lower_case(token);
  // Depth is the first array minus the second: 12.5 in yp and 10.0 in bel give 2.5. A word that
  // matches none of the three leaves watched null, and the operator then does nothing.
  if (starts_with(token, "depth")) {
    watched = &m.yp;
    operand = 6;
    second = &m.bel;
  }
  if (starts_with(token, "area")) {
    watched = &m.area;
    operand = 9;
    second = nullptr;
  }
  if (starts_with(token, "flow")) {
    watched = &m.qp;
    operand = 9;
    second = nullptr;
  }
}

// --- the run's list ----------------------------------------------------

void analyzer_list::append(std::unique_ptr<analyzer> a) {
  // The plain pointer is taken first because a is empty once it has been moved into the list.
  analyzer* added = a.get();
  if (tail == nullptr)
    head = std::move(a);
  else
    tail->next = std::move(a);
  tail = added;
  ++count;
}

void analyzer_list::release() {
  std::unique_ptr<analyzer> node = std::move(head);
  while (node) {
    // The rest of the list is detached before the node is freed, so destroying one node does not
    // destroy its followers in nested calls. The report file is closed while the node still
    // exists.
    std::unique_ptr<analyzer> following = std::move(node->next);
    node->close_output();
    node = std::move(following);
  }
  // Clearing tail lets append start a new list at head, and makes a second release, such as the
  // destructor's, find nothing to do.
  tail = nullptr;
  count = 0;
}

// --- the run's entries -------------------------------------------------

void read_analyzer_file(model& m, const std::string& file_name) {
  file_object f;
  if (!file_open(f, file_name, "r")) {
    announce(m, quiet_rule::reader,
             format_text("Warning: unable to open the analyzer file %s; the run goes on without analyzers.\n",
                         file_name.c_str()));
    return;
  }
  int made = 0;
  std::string line;
  // The number goes up for comments, blank lines and ignored kinds too, so the error message gives
  // the true position in the file.
  for (int line_number = 1; read_whole_input_line(line, f); ++line_number) {
    // Only a "#" in the very first column marks a comment.
    if (!line.empty() && line[0] == '#') continue;
    std::string kind;
    if (!next_token(line, kind)) continue;
    const int k = parse_analyzer_kind(kind);
    std::unique_ptr<analyzer> a;
    if (k == 1)
      a = std::make_unique<stanalyzer_1dst>();
    else if (k == 2)
      a = std::make_unique<stanalyzer_2dst>();
    else
      continue;
    a->parse(m, line);
    // The refused analyzer never enters the list and later lines are not read; analyzers from
    // earlier lines stay in it.
    if (!a->refusal.empty()) {
      file_close_checked(f);
      raise_own_message(format_text("Error: analyzer file %s (card ANALYZERS), line %d: %s.\n", file_name.c_str(),
                                    line_number, a->refusal.c_str()));
      return;
    }
    m.analyzers.append(std::move(a));
    ++made;
  }
  write_console(m, quiet_rule::reader, format_text("Set up %d analyzers...\n", made));
  file_close_checked(f);
}

void step_analyzers(model& m, int event_bit) {
  // Analyzers run in file order, and each decides for itself whether the event concerns it.
  for (analyzer* a = m.analyzers.head.get(); a != nullptr; a = a->next.get()) a->step(event_bit);
}
