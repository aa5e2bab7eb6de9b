// Analyzers: user-defined watches on the channel arrays. Each one tests
// every channel node of one array against a threshold (or lists its values)
// at chosen moments of the run and writes the result to its own report file
// and/or the console. They are defined in the file named by the ANALYZERS
// card; the run sends every analyzer an event bit at each of those moments.
//
// Definition line: KIND ARRAY EVENTS OPERATOR THRESHOLD MODES [SECONDS] [FILE]
//   KIND      "2DS" (depth, area or flow of every node) or "1DS" (a
//             constituent's channel row, such as conc_2); "2DG", "NSM_OV",
//             "NSM_ST" and "NSM_SL" are recognised and make nothing.
//   EVENTS    letters t E e S s c (event bits 1 2 4 8 16 32).
//   MODES     letters t v s f c d (mode bits 1 2 4 8 16 32).
//   SECONDS   with "t" in EVENTS: the interval of the timed tests.
//   FILE      with "f" in MODES: the report file, opened at once.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"

struct model;

// Event bits.
inline constexpr int analyzer_event_step = 1;     // "t": after every pass of the time loop
inline constexpr int analyzer_event_start = 2;    // "E": an event starts
inline constexpr int analyzer_event_end = 4;      // "e": an event ends
inline constexpr int analyzer_event_setup = 8;    // "S": the simulation starts
inline constexpr int analyzer_event_finish = 16;  // "s": the run ends normally
inline constexpr int analyzer_event_crash = 32;   // "c": the run ends by an error

// Report mode bits.
inline constexpr int analyzer_mode_passed = 1;   // "t": only the passing nodes
inline constexpr int analyzer_mode_by_link = 2;  // "v": one line per link
inline constexpr int analyzer_mode_console = 4;  // "s"
inline constexpr int analyzer_mode_file = 8;     // "f"
inline constexpr int analyzer_mode_count = 16;   // "c": a logic test with a pass count
inline constexpr int analyzer_mode_values = 32;  // "d": the node values

// Operator words: "<" 0, ">" 1, "==" 2, "<=" 3, ">=" 4 (the comparisons),
// "+" 5, "-" 6, "*" 7, "\" 8, anything else 9. Only the first one or two
// characters count; the two-character words are tried first.
int parse_logical_operator(const std::string& word);
// Kind words by their first three or six characters: "2DG" 0, "1DS" 1,
// "2DS" 2, "NSM_OV" 3, "NSM_ST" 4, "NSM_SL" 5, else -1.
int parse_analyzer_kind(const std::string& word);
// The report's time label of a Julian date: "%02d-%02d-%4d, %d:%d:%2.0lf"
// (month-day-year, hours:minutes:seconds).
std::string analyzer_time_label(double julian);

// The frame of the channel network an operator walks: links 1..num_links,
// nodes 1..nx[link], and the node dimension of the flat channel positions.
struct analyzer_frame {
  int num_links = 0;
  const std::vector<int>* nx = nullptr;
  int nodes_dim = 0;
  const double* clock = nullptr;  // the model clock (Julian days)
  std::string label;              // the definition line from the ARRAY token on
};

// The operator object of an analyzer: the watched array, one pass flag per
// node and the report. Every read of a model array is bounds-checked at the
// moment it is made; an operator that was given no array does nothing.
class logical_OP {
 public:
  virtual ~logical_OP() = default;
  virtual void less(double threshold);
  virtual void less_equal(double threshold);
  virtual void greater(double threshold);
  virtual void greater_equal(double threshold);
  virtual void equal(double threshold);
  // Writes the report of the last test (mode bits, event bit, report file).
  virtual void report(int modes, int event_bit, file_object* file);

  // The pass flag of a node after the last test: 1 passed, 0 failed, -1 not
  // tested (outside the array or the network).
  int pass_flag(int link, int node) const;
  const std::string& test_text() const { return test_text_; }

 protected:
  // Fixes the network frame and makes the pass flags and tested values.
  void setup_frame(analyzer_frame frame);
  // Whether the operator was given an array to watch.
  virtual bool watches() const = 0;
  // The value a test compares at node (link, node); false when it cannot be
  // read.
  virtual bool test_value(int link, int node, double& value) const = 0;
  // The value the report prints for a tested node.
  virtual double shown_value(int link, int node, std::size_t index) const;

  std::vector<double> tested_;  // the value of each node at the last test

 private:
  template <class Pass>
  void run_test(const char* text_format, double threshold, Pass pass);
  // Slot of a node in the flag and value tables; false outside the frame.
  bool slot(int link, int node, std::size_t& index) const;
  int nodes_of(int link) const;

  analyzer_frame frame_;
  double report_time_ = 0.0;
  std::string test_text_;
  std::vector<signed char> pass_;  // 1 passed, 0 failed, -1 not tested
  std::string text_;               // the report being written, reused
};

// One row of a per-constituent channel table over channel positions
// (node + link x nodes_dim): a row of a table of rows or of a block.
struct channel_row_source {
  const array_2d<double>* table = nullptr;
  const block_2d<double>* block = nullptr;
  int row = 0;
  bool present() const;
  bool read(int position, double& value) const;
};

// Operator on a constituent's channel row, node j of link i at position
// j + i x nodes_dim. The report prints the row's current values.
class st1d_logical_OP : public logical_OP {
 public:
  void setup(channel_row_source watched, analyzer_frame frame);

 protected:
  bool watches() const override { return watched_.present(); }
  bool test_value(int link, int node, double& value) const override;
  double shown_value(int link, int node, std::size_t index) const override;

 private:
  channel_row_source watched_;
  int nodes_dim_ = 0;
};

// Operator on a [node][link] array, optionally combined with a second one
// by an operand code (5 add, 6 subtract, 7 multiply, 8 divide, 9 none); a
// divisor of exactly 0 gives 9999.99. The report prints the tested values.
class st2d_logical_OP : public logical_OP {
 public:
  void setup(const block_2d<double>* watched, analyzer_frame frame);
  void set_operand(int operand, const block_2d<double>* second);

 protected:
  bool watches() const override { return watched_ != nullptr && !watched_->empty(); }
  bool test_value(int link, int node, double& value) const override;

 private:
  const block_2d<double>* watched_ = nullptr;
  const block_2d<double>* second_ = nullptr;
  int operand_ = 9;
};

// An analyzer of the run's list.
class analyzer {
 public:
  analyzer() = default;
  analyzer(const analyzer&) = delete;
  analyzer& operator=(const analyzer&) = delete;
  virtual ~analyzer() = default;

  // Receives an event bit: a timed analyzer tests at the first step at or
  // past its next test time; the other bits in the event mask test at once.
  virtual void step(int event_bit);
  // Runs the comparison and writes the report.
  virtual void evaluate(int event_bit);
  // Reads the definition line after the kind word.
  virtual void parse(model& m, const std::string& line);
  // Makes the operator object for the rest of the line (cutting the ARRAY
  // token from it).
  virtual void create_op(model& m, std::string& rest) = 0;
  // Opens the report file for writing; false (with a message, and the file
  // mode dropped) when it cannot be opened.
  virtual bool open_output();
  virtual void close_output();
  // Cuts the ARRAY token from line and picks the watched array.
  virtual void setup_array(std::string& line, model& m) = 0;

  std::unique_ptr<analyzer> next;  // the next analyzer of the run's list
  int event_mask = 0;
  int report_modes = 0;
  int op_code = 9;
  double threshold = 0.0;
  file_object report_file;
  std::string report_name;
  const double* clock = nullptr;  // the model clock (Julian days)
  double last_test_time = 0.0;
  double next_test_time = 0.0;
  double interval_days = 0.0;
  std::unique_ptr<logical_OP> op;
  // Set by parse when the line gives a THRESHOLD or SECONDS that is not a
  // number of its kind: what was refused, for the file reader's message.
  std::string refusal;
};

// "1DS": a constituent's channel row, chosen by a word and the constituent
// number (conc_2): conc, mass, pointconc, qlatconc, qlatmass, gwmass,
// nsmsource.
class stanalyzer_1dst : public analyzer {
 public:
  void create_op(model& m, std::string& rest) override;
  void setup_array(std::string& line, model& m) override;

  channel_row_source watched;
};

// "2DS": depth (water surface minus bed), area or flow of every node.
class stanalyzer_2dst : public analyzer {
 public:
  void create_op(model& m, std::string& rest) override;
  void setup_array(std::string& line, model& m) override;

  st2d_logical_OP* op_2d = nullptr;  // the operator this analyzer made (owned by op)
  const block_2d<double>* watched = nullptr;
  const block_2d<double>* second = nullptr;
  int operand = 9;
};

// The run's analyzers in file order. Owns them; releasing the list closes
// their report files.
struct analyzer_list {
  std::unique_ptr<analyzer> head;
  analyzer* tail = nullptr;
  int count = 0;

  analyzer_list() = default;
  analyzer_list(const analyzer_list&) = delete;
  analyzer_list& operator=(const analyzer_list&) = delete;
  ~analyzer_list() { release(); }

  void append(std::unique_ptr<analyzer> a);
  // Frees every analyzer (one by one, never by a deep recursion).
  void release();
};
