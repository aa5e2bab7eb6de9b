/*
 * Checks and reads the text files that tie a calibration to its model, and turns the values read
 * into sums of weighted squared residuals. An instruction file is parsed into steps, which
 * output_reader plays over a model output held in memory, handing each number over by observation
 * name. check_model_files opens, checks and closes the templates and then the instruction files,
 * while read_model_outputs needs its instruction slot already open and fills one of three
 * simulated values per observation. group_phi resets and sums the group totals from one of those,
 * and prior_phi adds to the same totals, so it has to run after group_phi. Tables are 1-based with
 * slot 0 unused, and failures are reported before 1 is returned.
 */
#include "calibration/toolbox_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iterator>
#include <vector>

#include "core/errors.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"

namespace {

// The whole content of an open file, read from its start; false when it
// cannot be read (the stream reports a failed read by an exception).
bool whole_file(std::ifstream& in, std::string& text) {
  text.clear();
  try {
    // State left by an earlier read has to go first, because a seek fails on a stream whose
    // failbit is set. The rewind lets the same open slot be read again on a later call.
    in.clear();
    in.seekg(0);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    in.clear();
    return false;
  }
  // The result is taken before the flags are cleared; the clear leaves the stream usable for
  // another read.
  const bool read = !in.bad();
  in.clear();
  return read;
}

std::string upper_case(std::string s) {
  // The cast matters for bytes above 127: where char is signed they are negative, and toupper is
  // undefined for such values.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// Checks a file count of the control record against the toolbox's limit
// and the table that holds the entries.
int check_file_count(int count, std::size_t table_size, const char* kind) {
  if (count > max_toolbox_files) {
    raise_own_message(format_text("Error: the control file names %d %s files; at most %d are supported.\n", count, kind,
                                  max_toolbox_files));
    return 1;
  }
  // Entry 0 is unused, so three files need a table of at least four entries. A table without even
  // that slot is refused for a count of 0 too.
  if (count < 0 || static_cast<std::size_t>(count) + 1 > table_size) {
    raise_own_message(format_text("Error: the control file names %d %s files but lists %d.\n", count, kind,
                                  table_size == 0 ? 0 : static_cast<int>(table_size) - 1));
    return 1;
  }
  return 0;
}

// Opens the files of table entries 1..count into their slots; more than 25
// are refused with the toolbox's text (too_many, less its last newline,
// which the reporter adds).
template <class Entry, class NameOf>
int open_slots(const std::vector<Entry>& table, int count, NameOf name_of, file_slots& slots, const char* kind,
               std::ios::openmode mode, const char* too_many) {
  // This comes before check_file_count so that the caller's own text is shown for a count above
  // the limit, not the general one.
  if (count > max_toolbox_files) {
    raise_own_message(too_many);
    return 1;
  }
  if (check_file_count(count, table.size(), kind) != 0) return 1;
  for (int i = 1; i <= count; ++i) {
    const std::string& name = name_of(table[static_cast<std::size_t>(i)]);
    std::ifstream& in = slots[static_cast<std::size_t>(i)];
    // Opening a stream that is already open fails, so a slot still in use from an earlier call is
    // closed first.
    if (in.is_open()) in.close();
    // A directory opens like a file; reading it would fail.
    const std::string why = why_not_readable(name);
    // On a failure here the slots opened before i stay open; the caller has to run the matching
    // close function, as check_model_files does.
    if (!why.empty()) {
      raise_own_message(format_text("Error: %s file %s (%s file %d of the control file's model input/output "
                                    "section) %s.\n",
                                    kind, name.c_str(), kind, i, why.c_str()));
      return 1;
    }
    in.open(name, mode);
    if (!in.is_open()) {
      raise_own_message(format_text("Error: cannot open %s file %s.\n", kind, name.c_str()));
      return 1;
    }
  }
  return 0;
}

void close_slots(int count, file_slots& slots) {
  // The second bound keeps the index inside the slots when the count was refused for being too
  // large, so closing after a failed open works.
  for (int i = 1; i <= count && i <= max_toolbox_files; ++i) {
    std::ifstream& in = slots[static_cast<std::size_t>(i)];
    if (in.is_open()) in.close();
  }
}

// ---- Instruction files ----------------------------------------------------

enum class ins_kind { next_line, marker, lines, skip, word, free_obs, fixed_obs, semi_fixed };

struct instruction {
  ins_kind kind = ins_kind::next_line;
  long n = 0;        // line count (l), character count (t), start column ([)
  std::string text;  // marker text, or the observation name
  int line = 0;      // the instruction file's line that holds it
};

// The result of parsing one instruction file. When error is set, steps holds just what came before
// the failing instruction, so error has to be tested before the steps are run.
struct instruction_program {
  std::vector<instruction> steps;
  std::string error;  // why the file cannot be run; empty when it can
  int error_line = 0;
};

// Reads digits at text[k...] into n (at most nine of them); false when there
// are none or too many.
bool read_count(const std::string& text, std::size_t& k, long& n) {
  const std::size_t start = k;
  n = 0;
  while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])) != 0) {
    // A tenth digit is refused; the largest value let through is 999999999, which fits a 32-bit
    // long. Leading zeros count towards the nine.
    if (k - start >= 9) return false;
    n = n * 10 + (text[k] - '0');
    ++k;
  }
  return k > start;
}

// Text from k up to the closing character, which is consumed; false when a
// line end or the end of the file comes first.
bool read_until(const std::string& text, std::size_t& k, char close, std::string& out) {
  const std::size_t end = text.find(close, k);
  // Without a later line end, find gives npos, which is not below end, so a text closed on a last
  // line without a newline is accepted. On failure k and out stay as they were.
  if (end == std::string::npos || text.find('\n', k) < end) return false;
  out = text.substr(k, end - k);
  k = end + 1;
  return true;
}

// Turns an instruction file's text into its steps. The first line is the
// header; its fifth character is the marker when it begins "pif" or "jif".
instruction_program parse_instructions(const std::string& file_text) {
  instruction_program prog;
  // A file written with CRLF line ends reads as with LF: a carriage return
  // before a line end is no character of the instructions (else it would
  // end a fixed observation's last column and its line end would move the
  // output one line on).
  std::string text;
  text.reserve(file_text.size());
  for (std::size_t i = 0; i < file_text.size(); ++i) {
    if (file_text[i] == '\r' && (i + 1 == file_text.size() || file_text[i + 1] == '\n')) continue;
    text += file_text[i];
  }
  std::size_t k = text.find('\n');
  const std::string first = text.substr(0, k);
  // A file without a line end is all header, so k starts at the end and the program has no steps.
  k = (k == std::string::npos) ? text.size() : k + 1;
  // No character cast to unsigned char equals -1, so without a recognised header no marker
  // instruction can arise.
  int marker = -1;
  if (first.size() >= 5 && (first.compare(0, 3, "pif") == 0 || first.compare(0, 3, "jif") == 0)) {
    marker = static_cast<unsigned char>(first[4]);
  }
  int line = 2;  // the line of text[k]
  // line is captured by reference, so the error carries the line reached at the moment of failure,
  // not the one where the lambda was made.
  auto fail = [&prog, &line](const std::string& why) {
    prog.error = why;
    prog.error_line = line;
    return prog;
  };
  while (k < text.size()) {
    // One character selects the instruction, and its branch then consumes the operands, leaving k
    // at the next instruction.
    const char ch = text[k++];
    instruction step;
    step.line = line;
    if (ch == '\n') {
      ++line;
      // A line end is a step of its own: it moves the output on by one line. An l1 at the start of
      // the next instruction line then stays on that line, so together the two advance by one.
      step.kind = ins_kind::next_line;
    } else if (static_cast<unsigned char>(ch) == marker) {
      step.kind = ins_kind::marker;
      if (!read_until(text, k, ch, step.text)) return fail("a marker text is not closed on its line");
    } else if (ch == 'l') {
      step.kind = ins_kind::lines;
      // A count of 0 is refused here, while t0 is accepted as a skip of nothing.
      if (!read_count(text, k, step.n) || step.n < 1) return fail("an l instruction has no line count");
    } else if (ch == 't') {
      step.kind = ins_kind::skip;
      if (!read_count(text, k, step.n)) return fail("a t instruction has no character count");
    } else if (ch == 'w') {
      step.kind = ins_kind::word;
    } else if (ch == '!') {
      step.kind = ins_kind::free_obs;
      if (!read_until(text, k, '!', step.text)) return fail("an observation name is not closed by '!'");
    } else if (ch == '[') {
      step.kind = ins_kind::fixed_obs;
      if (!read_until(text, k, ']', step.text)) return fail("an observation name is not closed by ']'");
      std::string first_column;
      if (!read_until(text, k, ':', first_column)) {
        return fail("the columns of observation " + step.text + " are not given as first:last");
      }
      // strtol reports overflow through errno and does not reset it on success, so an old value
      // would look like a failure.
      errno = 0;
      char* end = nullptr;
      const long c1 = std::strtol(first_column.c_str(), &end, 10);
      while (end != nullptr && is_blank(*end)) ++end;
      // Signs are allowed, since a first column below 1 has a meaning when the step is run. The
      // limits keep the later s.n - 2 far from overflow.
      if (end == first_column.c_str() || *end != '\0' || errno != 0 || c1 > 1000000000L || c1 < -1000000000L) {
        return fail("the first column of observation " + step.text + " is not a number");
      }
      step.n = c1;
      long last_column = 0;
      // The last column has to be a number but is not stored: the reader finds the end of the
      // value from its characters.
      if (!read_count(text, k, last_column)) {
        return fail("the last column of observation " + step.text + " is not a number");
      }
      // A line end consumed here produces no next_line step. The reader makes up for it by moving
      // to the next output line itself when nothing but blanks follows the value.
      if (k < text.size() && text[k++] == '\n') ++line;  // the character that ends the last column
    } else if (ch == '(') {
      // This is not recorded as an error. The step stays in the program, and both
      // check_instruction_files and output_reader refuse it when they reach it.
      step.kind = ins_kind::semi_fixed;  // the file is run no further
      prog.steps.push_back(std::move(step));
      return prog;
    } else {
      // Characters that begin no instruction, such as the blanks between two of them, are passed
      // over without a step.
      continue;
    }
    prog.steps.push_back(std::move(step));
  }
  return prog;
}

// The observation a name read from an instruction file stands for: as
// written, in upper case or in lower case; 0 for none.
int find_observation(const toolbox_control& c, const std::string& name) {
  // A file that says Head1 matches Head1, HEAD1 or head1 in the table, but not hEAD1. The first
  // match in table order wins.
  const std::string up = upper_case(name);
  const std::string low = lower_case(name);
  for (int j = 1; j <= c.NOBS; ++j) {
    const std::string& obs = c.obs[static_cast<std::size_t>(j)].OBSNME;
    if (obs == name || obs == up || obs == low) return j;
  }
  return 0;
}

// Warns once per instruction set about a name that matches no observation.
void warn_unknown_name(instruction_file_set& set, const std::string& name, const std::string& file) {
  // insert reports false for a name already in the set. The key is the name alone, so the same
  // unknown name in a second instruction file gives no further warning.
  if (!set.warned_names.insert(name).second) return;
  write_report_text(
      format_text("Warning: observation %s of instruction file %s is not in the control file and is ignored.\n",
                  name.c_str(), file.c_str()));
}

void refuse_semi_fixed() {
  raise_own_message(
      "Semi-fixed observations are currently not supported with the calibration toolbox.\n"
      "Modify the instruction file(s) accordingly and rerun the toolbox.");
}

// Guards the indexes used later: both tables need their count plus the unused slot 0. Callers run
// this before they index c.instructions or c.obs.
int check_instruction_count(const toolbox_control& c) {
  if (check_file_count(c.NINSFLE, c.instructions.size(), "instruction") != 0) return 1;
  if (c.NOBS < 0 || static_cast<std::size_t>(c.NOBS) + 1 > c.obs.size()) {
    raise_own_message(format_text("Error: the control file names %d observations but lists fewer.\n", c.NOBS));
    return 1;
  }
  return 0;
}

// Reads and parses open instruction file i; 1 (reported) when it is not
// open or cannot be run.
int load_instructions(const toolbox_control& c, int i, instruction_file_set& set, instruction_program& prog) {
  // i is used as an index without a test, so the caller must have checked it against NINSFLE and
  // the table first.
  const std::string& name = c.instructions[static_cast<std::size_t>(i)].instruction_file;
  std::ifstream& in = set.slots[static_cast<std::size_t>(i)];
  if (!in.is_open()) {
    raise_own_message(format_text("Error: instruction file %s is not open.\n", name.c_str()));
    return 1;
  }
  std::string text;
  if (!whole_file(in, text)) {
    raise_own_message(format_text("Error: instruction file %s cannot be read.\n", name.c_str()));
    return 1;
  }
  prog = parse_instructions(text);
  if (!prog.error.empty()) {
    raise_own_message(
        format_text("Error: instruction file %s, line %d: %s.\n", name.c_str(), prog.error_line, prog.error.c_str()));
    return 1;
  }
  return 0;
}

// Running one instruction file on one model output file.
class output_reader {
 public:
  output_reader(const std::string& out, const std::string& ins_name, const std::string& out_name,
                const instruction_program& prog)
      : out_(out), ins_name_(ins_name), out_name_(out_name), prog_(prog) {}

  // Runs the steps; reading observation j stores into values[j] through
  // store(j, value). 0, or 1 after reporting.
  template <class Store>
  int run(Store&& store) {
    // Values are stored as they are read, so when a later step fails, those of the earlier steps
    // have already been handed to store.
    for (step_ = 0; step_ < prog_.steps.size(); ++step_) {
      const instruction& s = prog_.steps[step_];
      switch (s.kind) {
        case ins_kind::next_line:
          // At the end of the output this stays at the end without an error, unlike an l
          // instruction, which fails there.
          pos_ = after_line(pos_);
          break;
        case ins_kind::marker: {
          // The search runs from the current position to the end of the file, not just to the end
          // of the line, and the position then goes behind the marker text.
          const std::size_t at = out_.find(s.text, pos_);
          if (at == std::string::npos) {
            return fail(
                format_text("Error: marker text \"%s\" of instruction file %s is not found in model output "
                            "file %s (%s).\n",
                            s.text.c_str(), ins_name_.c_str(), out_name_.c_str(), next_observation().c_str()));
          }
          pos_ = at + s.text.size();
          break;
        }
        case ins_kind::lines: {
          // The line at the current position counts as the first: l1 leaves the position alone,
          // and l3 goes to the start of the second line after it. In an output of three lines, l4
          // finds the position at the end on its fourth pass and fails.
          std::size_t start = pos_;
          for (long n = 0; n < s.n; ++n) {
            if (pos_ >= out_.size()) {
              return fail(format_text(
                  "Error: model output file %s ends before the %ld lines that instruction file %s moves over (%s).\n",
                  out_name_.c_str(), s.n, ins_name_.c_str(), next_observation().c_str()));
            }
            start = pos_;
            pos_ = after_line(pos_);
          }
          pos_ = start;
          break;
        }
        case ins_kind::skip:
          // A skip longer than the rest of the line stops at the line end, so it cannot slip into
          // the next line.
          pos_ = std::min(pos_ + static_cast<std::size_t>(s.n), line_end(pos_));
          break;
        case ins_kind::word: {
          // Passes the rest of the current word and the spaces behind it: from the start of "12.5
          // 7" the position goes to 6, the 7. A tab counts as part of a word, and the line end
          // stops both loops.
          const std::size_t end = line_end(pos_);
          while (pos_ < end && out_[pos_] != ' ') ++pos_;
          while (pos_ < end && out_[pos_] == ' ') ++pos_;
          break;
        }
        case ins_kind::free_obs: {
          double value = 0.0;
          if (read_number(s.text, value) != 0) return 1;
          store(s.text, value);
          break;
        }
        case ins_kind::fixed_obs: {
          // Columns count from the current position. For first column 6 the position moves 4
          // characters, to the one just before that column, and read_number skips it when it is
          // blank. Column 1 moves nothing, and a column below 1 steps back one character.
          if (s.n >= 2) {
            pos_ = std::min(pos_ + static_cast<std::size_t>(s.n - 2), line_end(pos_));
          } else if (s.n < 1 && pos_ > 0) {
            --pos_;
          }
          double value = 0.0;
          if (read_number(s.text, value) != 0) return 1;
          store(s.text, value);
          // When just blanks or a carriage return remain, the position moves to the next line.
          // This stands in for the line end that the parser consumed with the last column.
          const std::size_t end = line_end(pos_);
          std::size_t k = pos_;
          while (k < end && (is_blank(out_[k]) || out_[k] == '\r')) ++k;
          if (k == end) pos_ = after_line(pos_);
          break;
        }
        case ins_kind::semi_fixed:
          // read_model_outputs can be called without check_instruction_files, so the refusal is
          // needed here too.
          refuse_semi_fixed();
          return 1;
      }
    }
    return 0;
  }

 private:
  std::size_t line_end(std::size_t from) const {
    // The last line may lack a newline; its end is then the size of the text, which keeps the
    // position within the text.
    const std::size_t end = out_.find('\n', from);
    return end == std::string::npos ? out_.size() : end;
  }
  std::size_t after_line(std::size_t from) const {
    const std::size_t end = line_end(from);
    return end < out_.size() ? end + 1 : out_.size();
  }
  // Names the observation the failing step was on its way to.
  std::string next_observation() const {
    // step_ is a member so that this look-ahead can start at the failing step and name the
    // observation the user will recognise.
    for (std::size_t k = step_; k < prog_.steps.size(); ++k) {
      const ins_kind kind = prog_.steps[k].kind;
      if (kind == ins_kind::free_obs || kind == ins_kind::fixed_obs) return "observation " + prog_.steps[k].text;
    }
    return "after the last observation";
  }
  int fail(const std::string& text) {
    raise_own_message(text);
    return 1;
  }
  // Skips blanks and reads the number there; the position goes after it.
  int read_number(const std::string& name, double& value) {
    while (pos_ < out_.size() && is_blank(out_[pos_])) ++pos_;
    // A line end is no blank, so the search for a number stays on the current line; when nothing
    // is left there the run is empty and the read fails.
    const std::size_t start = pos_;
    while (pos_ < out_.size()) {
      const char ch = out_[pos_];
      // Characters that can occur in a number are gathered without regard to their order:
      // "1.5e-3m" gives "1.5e-3", and "1-2" is passed on as one piece, not split after the 1.
      if (std::isdigit(static_cast<unsigned char>(ch)) == 0 && ch != '+' && ch != '-' && ch != '.' && ch != 'e' &&
          ch != 'E') {
        break;
      }
      ++pos_;
    }
    const std::string run = out_.substr(start, pos_ - start);
    if (run.empty()) {
      return fail(format_text("Error: no number for observation %s in model output file %s (instruction file %s).\n",
                              name.c_str(), out_name_.c_str(), ins_name_.c_str()));
    }
    if (!whole_token_double(run, value)) {
      return fail(format_text(
          "Error: cannot read the number \"%s\" for observation %s in model output file %s (instruction file %s).\n",
          run.c_str(), name.c_str(), out_name_.c_str(), ins_name_.c_str()));
    }
    return 0;
  }

  // These are references, not copies: the output text, both names and the program must outlive the
  // reader. In read_model_outputs they do, since run finishes before its locals go.
  const std::string& out_;
  const std::string& ins_name_;
  const std::string& out_name_;
  const instruction_program& prog_;
  // A 0-based offset into out_, at most its size; the steps share it, so each starts where the one
  // before it stopped.
  std::size_t pos_ = 0;
  std::size_t step_ = 0;
};

}  // namespace

// Returns the end of a sentence whose subject is the file, such as "does not exist", or an empty
// string when the file can be opened. Existence is tested first so that a missing file gets its
// own wording, and the opening at the end finds files that exist but refuse access.
std::string why_not_readable(const std::string& name) {
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return "does not exist";
  const std::string why = not_a_regular_file(name);
  if (why == "a directory") return "is a directory, not a file";
  if (!why.empty()) return "is " + why;
  std::ifstream probe(name, std::ios::binary);
  if (!probe.is_open()) return "cannot be read";
  return {};
}

// ---- Templates --------------------------------------------------------------

int open_template_files(const toolbox_control& c, template_file_set& set) {
  // Binary mode keeps the bytes as they are in the file, so the marker positions that
  // check_template_files records are true offsets even where text mode would translate line ends.
  return open_slots(
      c.templates, c.NTPLFLE, [](const template_entry& e) -> const std::string& { return e.template_file; }, set.slots,
      "template", std::ios::binary,
      "\nCurrently, slm_tov does not support more than 25 template files.\n"
      "Please modify and recompile the code to accomodate the unusually large number of template files.\n");
}

// Finds the parameter fields of the open templates and stores marker positions, field count and
// parameter indexes in c.templates. On a failure, the templates before the failing one keep their
// new results.
int check_template_files(toolbox_control& c, template_file_set& set) {
  if (check_file_count(c.NTPLFLE, c.templates.size(), "template") != 0) return 1;
  for (int i = 1; i <= c.NTPLFLE; ++i) {
    template_entry& t = c.templates[static_cast<std::size_t>(i)];
    std::ifstream& in = set.slots[static_cast<std::size_t>(i)];
    if (!in.is_open()) {
      raise_own_message(format_text("Error: template file %s is not open.\n", t.template_file.c_str()));
      return 1;
    }
    std::string text;
    if (!whole_file(in, text)) {
      raise_own_message(format_text("Error: template file %s cannot be read.\n", t.template_file.c_str()));
      return 1;
    }
    const std::size_t first_end = std::min(text.find('\n'), text.size());
    // The marker is the fifth character, so the first line needs at least five; without this test
    // text[4] could be the line end or lie past the text.
    if (first_end < 5 || (text.compare(0, 3, "ptf") != 0 && text.compare(0, 3, "jtf") != 0)) {
      raise_own_message(format_text("\n%s is not a valid PEST template file.\n", t.template_file.c_str()));
      return 1;
    }
    const char marker = text[4];
    // Line by line: every field opens and closes on its own line.
    std::vector<long> positions(1, 0L);
    // Holds the line of each field for error messages; entry 0 is a filler, as in positions, so
    // that fields count from 1.
    std::vector<int> field_lines(1, 0);
    int line = 1;
    // Starting behind the first line keeps the marker that the header itself shows from being
    // counted.
    for (std::size_t start = first_end + 1; start < text.size();) {
      ++line;
      const std::size_t end = std::min(text.find('\n', start), text.size());
      int on_line = 0;
      for (std::size_t k = start; k < end; ++k) {
        if (text[k] != marker) continue;
        // With the filler entry, the size is one more than the markers found so far, so this fires
        // on the first marker beyond the limit.
        if (static_cast<int>(positions.size()) > max_template_markers) {
          raise_own_message(format_text("Error: template file %s holds more than %d marker characters.\n",
                                        t.template_file.c_str(), max_template_markers));
          return 1;
        }
        // What is stored is the offset just after the marker: an opening marker at 10 gives 11,
        // where the field's text begins.
        positions.push_back(static_cast<long>(k + 1));
        // An even count on the line means this marker closes a field. Text between two fields
        // therefore is not taken for a field.
        if (++on_line % 2 == 0) field_lines.push_back(line);
      }
      if (on_line % 2 != 0) {
        raise_own_message(format_text("Error: template file %s, line %d: an odd number of '%c' markers (%d); every "
                                      "parameter field opens and closes on its line.\n",
                                      t.template_file.c_str(), line, marker, on_line));
        return 1;
      }
      start = end + 1;
    }
    const int fields = static_cast<int>(positions.size() - 1) / 2;
    t.marker_positions = std::move(positions);
    t.num_fields = fields;
    t.field_param.assign(static_cast<std::size_t>(fields) + 1, 0);
    for (int f = 1; f <= fields; ++f) {
      // Field f lies between entries 2f - 1 and 2f. For "#  rough #" starting at offset 10 the
      // entries are 11 and 20, so from is 11, to is 19, and the loop gathers "rough".
      const long from = t.marker_positions[static_cast<std::size_t>(2 * f - 1)];
      const long to = t.marker_positions[static_cast<std::size_t>(2 * f)] - 1;  // the closing marker
      std::string name;
      for (long k = from; k < to; ++k) {
        const char ch = text[static_cast<std::size_t>(k)];
        // Blanks (spaces and tabs) pad a field; they are no part of the name.
        if (!is_blank(ch) && ch != '\r' && ch != marker) name += ch;
      }
      const std::string up = upper_case(name);
      const std::string low = lower_case(name);
      // The first pass accepts the name as written or wholly in one case. It runs over the whole
      // table before the looser pass below, so such a match wins over a mixed-case one that stands
      // earlier.
      for (int p = 1; p <= c.NPAR && static_cast<std::size_t>(p) < c.params.size(); ++p) {
        const std::string& par = c.params[static_cast<std::size_t>(p)].PARNME;
        if (par == name || par == low || par == up) {
          t.field_param[static_cast<std::size_t>(f)] = p;
          break;
        }
      }
      // Templates are never written: a field naming a parameter in another
      // case (Rough for ROUGH, rough or Rough) stands for that parameter.
      for (int p = 1; p <= c.NPAR && static_cast<std::size_t>(p) < c.params.size() &&
                      t.field_param[static_cast<std::size_t>(f)] == 0;
           ++p) {
        if (upper_case(c.params[static_cast<std::size_t>(p)].PARNME) == up) t.field_param[static_cast<std::size_t>(f)] = p;
      }
      if (t.field_param[static_cast<std::size_t>(f)] == 0) {
        // Takes in both markers: with from 11 and to 19 this is ten characters from offset 10, the
        // field as the user sees it.
        const std::string field =
            text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 2));
        raise_own_message(format_text("Error: template file %s, line %d: the field \"%s\" names no parameter of the "
                                      "control file.\n",
                                      t.template_file.c_str(), field_lines[static_cast<std::size_t>(f)],
                                      field.c_str()));
        return 1;
      }
    }
  }
  return 0;
}

int close_template_files(const toolbox_control& c, template_file_set& set) {
  close_slots(c.NTPLFLE, set.slots);
  return 0;
}

// ---- Instruction files and model outputs ------------------------------------

int open_instruction_files(const toolbox_control& c, instruction_file_set& set) {
  // Text mode is enough here, because parse_instructions drops the carriage returns itself and no
  // offsets into these files are kept.
  return open_slots(
      c.instructions, c.NINSFLE, [](const instruction_entry& e) -> const std::string& { return e.instruction_file; },
      set.slots, "instruction", std::ios::in,
      "\nCurrently, the Toolbox does not support more than 25 instruction files.\n"
      "Please recompile the code to accomodate the unusually large number of instruction files.\n");
}

int close_instruction_files(const toolbox_control& c, instruction_file_set& set) {
  close_slots(c.NINSFLE, set.slots);
  return 0;
}

// Makes sure that the open instruction files together read each observation of the control file
// exactly once. No model output is needed, so it can run before the model does.
int check_instruction_files(const toolbox_control& c, instruction_file_set& set) {
  if (check_instruction_count(c) != 0) return 1;
  // Where each observation is read: instruction file and line.
  std::vector<std::pair<int, int>> read(static_cast<std::size_t>(c.NOBS) + 1, {0, 0});
  for (int i = 1; i <= c.NINSFLE; ++i) {
    instruction_program prog;
    if (load_instructions(c, i, set, prog) != 0) return 1;
    const std::string& file = c.instructions[static_cast<std::size_t>(i)].instruction_file;
    for (const instruction& s : prog.steps) {
      if (s.kind == ins_kind::semi_fixed) {
        refuse_semi_fixed();
        return 1;
      }
      if (s.kind != ins_kind::free_obs && s.kind != ins_kind::fixed_obs) continue;
      const int j = find_observation(c, s.text);
      // An unknown name is an error in this check, whereas read_model_outputs warns about it and
      // goes on.
      if (j == 0) {
        raise_own_message(format_text(
            "Error: instruction file %s, line %d: observation %s is not in the control file.\n", file.c_str(), s.line,
            s.text.c_str()));
        return 1;
      }
      std::pair<int, int>& at = read[static_cast<std::size_t>(j)];
      // File indexes start at 1, so a 0 here means the observation has not been read yet. The test
      // also catches a repeat within one file.
      if (at.first != 0) {
        raise_own_message(format_text(
            "Error: instruction file %s, line %d: observation %s is read a second time (first by instruction file "
            "%s, line %d).\n",
            file.c_str(), s.line, s.text.c_str(),
            c.instructions[static_cast<std::size_t>(at.first)].instruction_file.c_str(), at.second));
        return 1;
      }
      at = {i, s.line};
    }
  }
  // Unread observations are gathered into one message, so the user sees them together, unlike the
  // checks above, which stop at the first problem.
  std::string unread;
  for (int j = 1; j <= c.NOBS; ++j) {
    if (read[static_cast<std::size_t>(j)].first != 0) continue;
    unread += format_text("Error: observation %s is read by no instruction file.\n",
                          c.obs[static_cast<std::size_t>(j)].OBSNME.c_str());
  }
  if (!unread.empty()) {
    raise_own_message(unread);
    return 1;
  }
  return 0;
}

int check_model_files(toolbox_control& c) {
  // Runs over the table itself and not up to NINSFLE, because that count is not checked against
  // the table until the files are opened below.
  for (std::size_t k = 1; k < c.instructions.size(); ++k) {
    const instruction_entry& e = c.instructions[k];
    // why_not_readable supplies just the wording here. As the test it would refuse an output file
    // that does not exist, which is normal before the model has run.
    if (not_a_regular_file(e.model_output_file).empty()) continue;
    raise_own_message(format_text("Error: the model output file %s, which instruction file %s reads, %s; the model "
                                  "cannot write its output there.\n",
                                  e.model_output_file.c_str(), e.instruction_file.c_str(),
                                  why_not_readable(e.model_output_file).c_str()));
    return 1;
  }
  template_file_set templates;
  int status = open_template_files(c, templates);
  if (status == 0) status = check_template_files(c, templates);
  // Closing comes before the status is looked at, because an open that failed halfway leaves
  // earlier slots open.
  close_template_files(c, templates);
  if (status != 0) return status;
  instruction_file_set instructions;
  status = open_instruction_files(c, instructions);
  if (status == 0) status = check_instruction_files(c, instructions);
  close_instruction_files(c, instructions);
  return status;
}

int read_model_outputs(toolbox_control& c, int i, int slot, instruction_file_set& set) {
  // The counts are checked before i, since a count larger than the table would let an i through
  // that lies beyond its end.
  if (check_instruction_count(c) != 0) return 1;
  if (i < 1 || i > c.NINSFLE) {
    raise_own_message(
        format_text("Error: there is no instruction file %d (the control file names %d).\n", i, c.NINSFLE));
    return 1;
  }
  if (slot < 0 || slot > 2) {
    raise_own_message(format_text("Error: there is no slot %d for simulated values (0, 1 or 2).\n", slot));
    return 1;
  }
  instruction_program prog;
  if (load_instructions(c, i, set, prog) != 0) return 1;
  const instruction_entry& entry = c.instructions[static_cast<std::size_t>(i)];
  // The reason is worked out before opening, so the message can say why. If the file passes this
  // test but the opening or reading still fails, the message falls back to "cannot be read".
  const std::string why = why_not_readable(entry.model_output_file);
  std::ifstream out_file;
  if (why.empty()) out_file.open(entry.model_output_file, std::ios::binary);
  std::string out;
  if (!out_file.is_open() || !whole_file(out_file, out)) {
    raise_own_message(format_text("Error: cannot read model output file %s named with instruction file %s: it %s.\n",
                                  entry.model_output_file.c_str(), entry.instruction_file.c_str(),
                                  why.empty() ? "cannot be read" : why.c_str()));
    return 1;
  }
  output_reader reader(out, entry.instruction_file, entry.model_output_file, prog);
  // The reader knows names, not tables; this function turns a name into an index and stores the
  // value. A name without a match is skipped and the reading goes on with the next step. After a
  // failed run the slot can hold new values next to old ones.
  return reader.run([&](const std::string& name, double value) {
    const int j = find_observation(c, name);
    if (j == 0) {
      warn_unknown_name(set, name, entry.instruction_file);
      return;
    }
    // The slot picks the member that is written: 0 sim_current, 1 sim_trial, 2 sim_second.
    // group_phi uses the same numbering.
    control_obs& o = c.obs[static_cast<std::size_t>(j)];
    (slot == 0 ? o.sim_current : slot == 1 ? o.sim_trial : o.sim_second) = value;
  });
}

// ---- Phi ---------------------------------------------------------------------

int group_phi(toolbox_control& c, int slot, double& phi) {
  if (slot < 0 || slot > 2) {
    raise_own_message(format_text("Error: there is no slot %d for simulated values (0, 1 or 2).\n", slot));
    return 1;
  }
  if (c.NOBSGP < 0 || static_cast<std::size_t>(c.NOBSGP) + 1 > c.obs_groups.size() || c.NOBS < 0 ||
      static_cast<std::size_t>(c.NOBS) + 1 > c.obs.size()) {
    raise_own_message("Error: the observation tables are shorter than the control file's counts.\n");
    return 1;
  }
  // Overwrites what the caller had in phi. The group totals are likewise set to 0 in the loop, so
  // repeated calls do not add up.
  phi = 0.0;
  for (int g = 1; g <= c.NOBSGP; ++g) {
    obs_group& group = c.obs_groups[static_cast<std::size_t>(g)];
    group.phi = 0.0;
    for (int j = 1; j <= c.NOBS; ++j) {
      const control_obs& o = c.obs[static_cast<std::size_t>(j)];
      // Observations are matched to groups by exact name. One whose group name is not in the table
      // adds to no group and so not to phi either.
      if (o.OBGNME != group.OBGNME) continue;
      const double sim = slot == 0 ? o.sim_current : slot == 1 ? o.sim_trial : o.sim_second;
      // The weight is applied before squaring: a measured 10 against a simulated 8 with weight 0.5
      // gives r = 1 and adds 1, not 2.
      const double r = (o.OBSVAL - sim) * o.WEIGHT;
      group.phi += r * r;
    }
    phi += group.phi;
  }
  return 0;
}

int prior_phi(toolbox_control& c, const calib_nr::matrix& prior, double& phi) {
  // phi receives just the prior information's share; the caller adds it to the result of
  // group_phi. With no prior items the group totals are left alone.
  phi = 0.0;
  if (c.NPRIOR == 0) return 0;
  if (c.NPRIOR < 0 || static_cast<std::size_t>(c.NPRIOR) + 1 > c.priors.size() || c.NPAR < 0 ||
      static_cast<std::size_t>(c.NPAR) + 1 > c.params.size() || c.NOBSGP < 0 ||
      static_cast<std::size_t>(c.NOBSGP) + 1 > c.obs_groups.size()) {
    raise_own_message("Error: the parameter or prior information tables are shorter than the control file's counts.\n");
    return 1;
  }
  const std::vector<int> adjustable = list_adjustable_parameters(c);
  std::vector<double> x(adjustable.size(), 0.0);
  // Entry k of the list is a parameter's index in c.params, and x[k] takes its value, so the
  // matrix columns must follow the order of this list.
  for (std::size_t k = 1; k < adjustable.size(); ++k) x[k] = c.params[static_cast<std::size_t>(adjustable[k])].PARVAL1;
  const int n = static_cast<int>(x.size()) - 1;
  // The matrix may be larger than needed; the product below takes the first NPRIOR rows and n
  // columns.
  if (prior.rows() < c.NPRIOR || prior.cols() < n) {
    raise_own_message(format_text("Error: the prior information matrix is %d by %d, not %d by %d.\n", prior.rows(),
                                  prior.cols(), c.NPRIOR, n));
    return 1;
  }
  std::vector<double> b = calib_nr::dvector(1, c.NPRIOR);
  calib_nr::matrix_vector(prior, c.NPRIOR, n, x, n, b);
  for (int g = 1; g <= c.NOBSGP; ++g) {
    obs_group& group = c.obs_groups[static_cast<std::size_t>(g)];
    for (int k = 1; k <= c.NPRIOR; ++k) {
      const prior_entry& item = c.priors[static_cast<std::size_t>(k)];
      if (item.OBGNME != group.OBGNME) continue;
      const double r = (item.PIVAL - b[static_cast<std::size_t>(k)]) * item.WEIGHT;
      // Added without a reset, so the group keeps the share group_phi put there. PIVAL 2 against
      // 1.5 with weight 4 gives r = 2 and adds 4 to both the group and phi.
      group.phi += r * r;
      phi += r * r;
    }
  }
  return 0;
}
