#include "calibration/toolbox_control.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "calibration/toolbox_io.h"
#include "core/errors.h"
#include "core/file_clashes.h"
#include "core/file_object.h"
#include "core/input_counts.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "output/output_access.h"
#include "run/driver.h"
#include "run/messages.h"

namespace {

// Start of the last path component of name.
std::size_t last_component(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The control file read as the format asks: whitespace-separated tokens
// whose line breaks are free, and line skips between the sections. The
// first failure is reported once (naming the file and the section being
// read) and every later read is then a no-op, so a section is read in one
// run of calls and checked once. Lines are counted so that refusals can
// name the line; a section whose entries are counted in the control data
// is checked against the lines it lists: a header line met among its
// entries means the count is too high, an entry where the next header
// should be means it is too low.
class control_reader {
 public:
  control_reader(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

  bool failed() const { return failed_; }
  void section(const char* name) {
    section_ = name;
    claim_.clear();
    record_.clear();
  }
  std::FILE* file() const { return file_; }
  const std::string& path() const { return path_; }
  // The line the last token began on (1-based).
  int token_line() const { return token_line_; }
  // The line the next character belongs to.
  int line_number() const { return line_; }

  // The section's entries are counted in the control data: claim names the
  // count ("NOBS = 3"); entry(k) is called before entry k is read.
  void counted(const std::string& claim) { claim_ = claim; }
  void entry(int k) {
    entry_ = k;
    entry_tokens_ = 0;
    record_.clear();
  }
  // The record the values being read belong to ("parameter 2 (kv)"), for
  // the messages; empty in the control data.
  void record(const std::string& what) { record_ = what; }

  // The next line without its line end; false at the end of the file.
  bool line(std::string& text) {
    text.clear();
    if (failed_) return false;
    int ch = get();
    if (ch == EOF) return false;
    while (ch != EOF && ch != '\n') {
      text += static_cast<char>(ch);
      ch = get();
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return true;
  }

  // Skips the rest of the current line; false when the file had ended.
  bool skip_line() {
    std::string rest;
    return line(rest);
  }

  // After a section's last item: the rest of its line and the next
  // section's header, which in a counted section must be a header line.
  void end_section() {
    skip_line();
    next_header();
  }

  // The next section's header line; false when the file has ended there.
  // When the section's entries are counted, blank lines before the header
  // are passed over and an entry standing there is refused.
  bool next_header() {
    int at = line_;
    std::string header;
    if (!line(header)) return false;
    if (claim_.empty()) return true;
    while (header.find_first_not_of(" \t") == std::string::npos) {
      at = line_;
      if (!line(header)) return false;
    }
    if (is_header(header)) return true;
    refuse(format_text("Error: the control file %s: its %s section lists more entries than %s (line %d: \"%s\").\n",
                       path_.c_str(), section_, claim_.c_str(), at, header.c_str()));
    return true;
  }

  // A line the section must have (a section header): a refusal when missing.
  void required_line(std::string& text) {
    if (!failed_ && !line(text)) ends_inside();
  }

  // A line holding an entry of a counted section: a refusal when missing or
  // when it is the next section's header.
  void entry_line(std::string& text) {
    const int at = line_;
    if (failed_) return;
    if (!line(text)) {
      if (claim_.empty()) ends_inside();
      else too_few(at, true);
      return;
    }
    if (!claim_.empty() && is_header(text)) too_few(at);
  }

  // The next token; false (after the refusal, when required) at the end.
  bool token(std::string& text, bool required = true) {
    text.clear();
    if (failed_) return false;
    int ch = get();
    while (ch != EOF && std::isspace(ch)) ch = get();
    const bool starts_line = !line_has_text_;
    token_line_ = line_;
    while (ch != EOF && !std::isspace(ch)) {
      text += static_cast<char>(ch);
      line_has_text_ = true;
      ch = get();
    }
    unget(ch);
    last_token_ = text;
    if (text.empty()) {
      if (required) ends_inside();
      return false;
    }
    if (starts_line && text[0] == '*' && !claim_.empty()) {
      too_few(token_line_);
      return false;
    }
    ++entry_tokens_;
    return true;
  }

  void word(std::string& out) {
    std::string text;
    if (token(text)) out = std::move(text);
  }

  // A whole number; field names it for the message.
  void integer(int& out, const char* field) {
    std::string text;
    if (!token(text)) return;
    if (!whole_token_int(text, out)) unreadable(text, field, "a whole number");
  }

  // A finite number; with optional, the end of the file leaves out
  // unchanged.
  void real(double& out, const char* field, bool optional = false) {
    std::string text;
    if (!token(text, !optional)) return;
    if (!parse_real(text, out)) unreadable(text, field, "a number");
  }

  // A whole number that must lie in [least, most]; rule says which values
  // are allowed, for the message.
  void integer(int& out, const char* field, int least, int most, const char* rule) {
    integer(out, field);
    if (!failed_ && (out < least || out > most)) out_of_range(field, rule);
  }
  // A finite number of at least least (or above it, when strictly).
  void real(double& out, const char* field, double least, bool strictly, const char* rule) {
    real(out, field);
    if (!failed_ && (out < least || (strictly && out == least))) out_of_range(field, rule);
  }

  // The refusal of the value just read: the line, the field and its record,
  // the token as read and the rule it breaks.
  void out_of_range(const char* field, const std::string& rule) {
    const std::string of = record_.empty() ? std::string() : " of " + record_;
    refuse(format_text("Error: the control file %s (%s section), line %d: %s%s is %s; %s.\n", path_.c_str(), section_,
                       token_line_, field, of.c_str(), last_token_.c_str(), rule.c_str()));
  }

  // The refusal of a value that cannot be read: the line, the field and
  // its record, and the token as read.
  void unreadable(const std::string& text, const char* field, const char* kind) {
    const std::string of = record_.empty() ? std::string() : " of " + record_;
    refuse(format_text("Error: the control file %s (%s section), line %d: %s%s is \"%s\", not %s.\n", path_.c_str(),
                       section_, token_line_, field, of.c_str(), text.c_str(), kind));
  }

  void refuse(const std::string& message) {
    if (failed_) return;
    failed_ = true;
    raise_own_message(message);
  }

  // A count read from the control data that sizes a table: checked against
  // what the rest of the file can hold.
  void check_count(int count, const char* what, long long least_chars) {
    if (!failed_ && !input_count_fits(file_, path_, count, what, least_chars)) failed_ = true;
  }

  // Through the one number reader: a base-16 form ("0x10") is no number,
  // and a decimal comma stays in its whitespace-separated token and is
  // refused as no number.
  static bool parse_real(const std::string& text, double& out) { return whole_double(text, out); }

 private:
  // Characters are read through these two so that the line count holds.
  int get() {
    const int ch = std::getc(file_);
    if (ch == '\n') {
      ++line_;
      line_has_text_ = false;
    }
    return ch;
  }
  void unget(int ch) {
    if (ch == EOF) return;
    std::ungetc(ch, file_);
    if (ch == '\n') {
      --line_;
      line_has_text_ = true;
    }
  }

  // A section header: its first non-blank character is '*'.
  static bool is_header(const std::string& text) {
    const std::size_t at = text.find_first_not_of(" \t");
    return at != std::string::npos && text[at] == '*';
  }

  // Entry entry_ is missing: line at is the next section's header, or the
  // file ends there (at_end).
  void too_few(int at, bool at_end = false) {
    if (at_end) {
      const int listed = entry_ - 1;
      refuse(format_text("Error: the control file %s: its %s section lists %d %s, fewer than %s (the file ends at "
                         "line %d).\n",
                         path_.c_str(), section_, listed, listed == 1 ? "entry" : "entries", claim_.c_str(), at - 1));
      return;
    }
    if (entry_tokens_ > 0) {
      refuse(format_text("Error: the control file %s: entry %d of its %s section is cut short by the next section's "
                         "header (line %d).\n",
                         path_.c_str(), entry_, section_, at));
      return;
    }
    const int listed = entry_ - 1;
    refuse(format_text("Error: the control file %s: its %s section lists %d %s, fewer than %s (line %d is the next "
                       "section's header).\n",
                       path_.c_str(), section_, listed, listed == 1 ? "entry" : "entries", claim_.c_str(), at));
  }

  void ends_inside() {
    refuse(format_text("Error: the control file %s ends inside its %s section\n", path_.c_str(), section_));
  }

  std::FILE* file_;
  std::string path_;
  const char* section_ = "control data";
  std::string claim_;  // the count of a counted section, as the message names it
  int entry_ = 0;
  int entry_tokens_ = 0;  // tokens of entry_ read so far
  std::string record_;    // the record being read, for the messages
  std::string last_token_;  // the last token as read
  int line_ = 1;
  int token_line_ = 0;
  bool line_has_text_ = false;  // a token has been read on the current line
  bool failed_ = false;
};

void read_control_data(control_reader& r, toolbox_control& c) {
  r.section("control data");
  r.required_line(c.first_line);
  r.required_line(c.control_header);
  r.word(c.RSTFLE);
  r.word(c.PESTMODE);
  r.integer(c.NPAR, "NPAR");
  r.integer(c.NOBS, "NOBS", 1, INT_MAX, "the toolbox fits the parameters to at least one observation");
  r.integer(c.NPARGP, "NPARGP");
  r.integer(c.NPRIOR, "NPRIOR");
  r.integer(c.NOBSGP, "NOBSGP", 1, INT_MAX, "every observation belongs to an observation group, so there is at least one");
  r.integer(c.NTPLFLE, "NTPLFLE");
  r.integer(c.NINSFLE, "NINSFLE");
  r.word(c.PRECIS);
  r.word(c.DPOINT);
  r.integer(c.NUMCOM, "NUMCOM");
  r.integer(c.JACFILE, "JACFILE");
  r.integer(c.MESSFILE, "MESSFILE");
  r.real(c.RLAMBDA1, "RLAMBDA1", 0.0, false, "the Marquardt lambda cannot be negative");
  r.real(c.RLAMFAC, "RLAMFAC");
  r.real(c.PHIRATSUF, "PHIRATSUF");
  r.real(c.PHIREDLAM, "PHIREDLAM");
  r.integer(c.NUMLAM, "NUMLAM", 0, max_lambda_trials,
            format_text("at most %d lambdas may be tried in an iteration", max_lambda_trials).c_str());
  const int numlam_line = r.token_line();
  r.real(c.RELPARMAX, "RELPARMAX");
  r.real(c.FACPARMAX, "FACPARMAX");
  r.real(c.FACORIG, "FACORIG");
  r.integer(c.command_time_limit, "the integer before PHIREDSWH");
  r.real(c.PHIREDSWH, "PHIREDSWH");
  r.word(c.unused_word);
  r.integer(c.NOPTMAX, "NOPTMAX", -1, max_optimisation_iterations,
            format_text("it must be -1 (one Jacobian), 0 (one model run) or a number of iterations up to %d",
                        max_optimisation_iterations)
                .c_str());
  r.real(c.PHIREDSTP, "PHIREDSTP");
  r.integer(c.NPHISTP, "NPHISTP", 1, INT_MAX, "it counts iterations and must be at least 1");
  r.integer(c.NPHINORED, "NPHINORED", 1, INT_MAX, "it counts iterations and must be at least 1");
  r.real(c.RELPARSTP, "RELPARSTP");
  r.integer(c.NRELPAR, "NRELPAR", 1, INT_MAX, "it counts iterations and must be at least 1");
  r.integer(c.ICOV, "ICOV");
  r.integer(c.ICOR, "ICOR");
  r.integer(c.IEIG, "IEIG");
  r.integer(c.lm_method, "lm_method", 0, 1, "it must be 0 (Levenberg-Marquardt) or 1 (secant)");
  r.integer(c.full_update_on, "full_update_on", 0, 1, "it must be 0 (off) or 1 (on)");
  r.real(c.full_update_threshold, "full_update_threshold");
  r.integer(c.cyclic_columns, "cyclic_columns", 0, std::max(c.NPAR, 0),
            format_text("it counts columns and must lie between 0 and NPAR (%d)", c.NPAR).c_str());
  r.real(c.known_min_distance, "known_min_distance", 0.0, false, "a distance cannot be negative");
  r.word(c.project_file);
  if (r.failed()) return;
  if (c.NPAR > max_toolbox_params) {
    r.refuse(format_text("Error: the control file %s has %d parameters; the toolbox takes at most %d.\n",
                         r.path().c_str(), c.NPAR, max_toolbox_params));
    return;
  }
  if (c.command_time_limit < 0) {
    r.refuse(format_text("Error: the post-run command's time limit (the integer before PHIREDSWH) must be 0 (no "
                         "limit) or a number of seconds in the control file %s (it is %d).\n",
                         r.path().c_str(), c.command_time_limit));
    return;
  }
  if (c.RLAMFAC <= 0.0) {
    r.refuse(format_text("Error: RLAMFAC must be greater than 0 in the control file %s (it is %g).\n",
                         r.path().c_str(), c.RLAMFAC));
    return;
  }
  if (c.NUMLAM < 1 && c.NOPTMAX >= 1) {
    r.refuse(format_text("Error: the control file %s (control data section), line %d: NUMLAM is %d; a search of NOPTMAX "
                         "= %d iterations tries at least one lambda in each.\n",
                         r.path().c_str(), numlam_line, c.NUMLAM, c.NOPTMAX));
    return;
  }
  if (c.RLAMFAC == 1.0) {
    print_console("Warning: RLAMFAC is 1, so the Marquardt lambda is the same for every trial.\n");
  }
}

// The rest of the control-data line, then the next header: the singular
// value decomposition section when it is one, else the parameter groups'.
void read_svd_section(control_reader& r, toolbox_control& c) {
  std::string header;
  r.skip_line();
  r.section("parameter groups");
  r.required_line(header);
  if (r.failed() || header.size() < 10 || header.compare(2, 8, "singular") != 0) return;
  c.svd_header = header;
  r.section("singular value decomposition");
  r.integer(c.SVDMODE, "SVDMODE");
  r.integer(c.MAXSING, "MAXSING");
  r.real(c.EIGTHRESH, "EIGTHRESH");
  r.integer(c.EIGWRITE, "EIGWRITE");
  r.end_section();
}

void read_param_groups(control_reader& r, toolbox_control& c) {
  r.section("parameter groups");
  r.check_count(c.NPARGP, "parameter groups", 14);
  if (r.failed()) return;
  c.groups.assign(static_cast<std::size_t>(c.NPARGP) + 1, param_group{});
  r.counted(format_text("NPARGP = %d", c.NPARGP));
  for (int g = 1; g <= c.NPARGP && !r.failed(); ++g) {
    param_group& p = c.groups[static_cast<std::size_t>(g)];
    r.entry(g);
    r.word(p.PARGPNME);
    r.record(format_text("parameter group %d (%s)", g, p.PARGPNME.c_str()));
    r.word(p.INCTYP);
    r.real(p.DERINC, "DERINC");
    r.real(p.DERINCLB, "DERINCLB");
    r.word(p.FORCEN);
    r.real(p.DERINCMUL, "DERINCMUL");
    r.word(p.DERMTHD);
    if (!r.failed() && p.FORCEN != "always_2" && p.FORCEN != "always_3" && p.FORCEN != "switch") {
      r.refuse(format_text("Error: parameter group %s has FORCEN %s; it must be always_2, always_3 or switch.\n",
                           p.PARGPNME.c_str(), p.FORCEN.c_str()));
    }
  }
  r.end_section();
}

int param_index(const toolbox_control& c, const std::string& name) {
  for (std::size_t k = 1; k < c.params.size(); ++k) {
    if (c.params[k].PARNME == name) return static_cast<int>(k);
  }
  return 0;
}

bool names_group(const toolbox_control& c, const std::string& name) {
  for (std::size_t g = 1; g < c.groups.size(); ++g) {
    if (c.groups[g].PARGPNME == name) return true;
  }
  return false;
}

bool names_obs_group(const toolbox_control& c, const std::string& name) {
  for (std::size_t g = 1; g < c.obs_groups.size(); ++g) {
    if (c.obs_groups[g].OBGNME == name) return true;
  }
  return false;
}

// Parameter data, the log transform, the tied lines and the bound flags.
// Returns 1 for the log refusal (its message is the format's own).
int read_params(control_reader& r, toolbox_control& c) {
  r.section("parameter data");
  r.check_count(c.NPAR, "parameters", 20);
  if (r.failed()) return 1;
  c.params.assign(static_cast<std::size_t>(c.NPAR) + 1, control_param{});
  std::vector<int> lines(static_cast<std::size_t>(c.NPAR) + 1, 0);
  r.counted(format_text("NPAR = %d", c.NPAR));
  for (int i = 1; i <= c.NPAR; ++i) {
    control_param& p = c.params[static_cast<std::size_t>(i)];
    r.entry(i);
    r.word(p.PARNME);
    lines[static_cast<std::size_t>(i)] = r.token_line();
    r.record(format_text("parameter %d (%s)", i, p.PARNME.c_str()));
    r.word(p.PARTRANS);
    r.word(p.PARCHGLIM);
    r.real(p.PARVAL1, "PARVAL1");
    r.real(p.PARLBND, "PARLBND");
    r.real(p.PARUBND, "PARUBND");
    r.word(p.PARGP);
    r.real(p.SCALE, "SCALE");
    r.real(p.OFFSET, "OFFSET");
    r.integer(p.DERCOM, "DERCOM");
  }
  if (r.failed()) return 1;
  for (int i = 1; i <= c.NPAR; ++i) {
    control_param& p = c.params[static_cast<std::size_t>(i)];
    const int line = lines[static_cast<std::size_t>(i)];
    // The replacement list and the templates know a parameter by its name.
    const int first = param_index(c, p.PARNME);
    if (first != i) {
      r.refuse(format_text("Error: the control file %s (parameter data section), line %d: parameter %d is named %s, "
                           "like parameter %d; every parameter needs a name of its own.\n",
                           r.path().c_str(), line, i, p.PARNME.c_str(), first));
      return 1;
    }
    const bool adjustable = p.PARTRANS != "fixed" && p.PARTRANS != "tied";
    if (p.PARLBND > p.PARUBND || (adjustable && p.PARLBND == p.PARUBND)) {
      r.refuse(format_text("Error: the control file %s (parameter data section), line %d: parameter %d (%s) has the "
                           "lower bound PARLBND %.15g %s its upper bound PARUBND %.15g; %s.\n",
                           r.path().c_str(), line, i, p.PARNME.c_str(), p.PARLBND,
                           p.PARLBND > p.PARUBND ? "above" : "equal to", p.PARUBND,
                           p.PARLBND > p.PARUBND ? "the lower bound must not exceed the upper"
                                                 : "an adjustable parameter needs room between its bounds (a "
                                                   "parameter held at one value is \"fixed\")"));
      return 1;
    }
    if (!names_group(c, p.PARGP)) {
      r.refuse(format_text("Error: the control file %s, line %d: parameter %s names the parameter group %s, which the "
                           "control file does not have.\n",
                           r.path().c_str(), line, p.PARNME.c_str(), p.PARGP.c_str()));
      return 1;
    }
    if (p.PARTRANS != "log") continue;
    if (!(p.PARVAL1 > 0.0) || !(p.PARLBND > 0.0) || !(p.PARUBND > 0.0)) {
      print_console(format_text("\nThe log transformed parameter %s has an input value less than zero!", p.PARNME.c_str()));
      print_console("\nProgram terminating.\n");
      raise_4000();
      return 1;
    }
    p.PARVAL1 = std::log10(p.PARVAL1);
    p.PARLBND = std::log10(p.PARLBND);
    p.PARUBND = std::log10(p.PARUBND);
  }
  // The tie lines: one per "tied" parameter, in parameter order.
  int ties = 0;
  for (int i = 1; i <= c.NPAR; ++i) ties += c.params[static_cast<std::size_t>(i)].PARTRANS == "tied" ? 1 : 0;
  if (ties > 0) r.counted(format_text("the %d tied parameter%s", ties, ties == 1 ? "" : "s"));
  int tie = 0;
  for (int i = 1; i <= c.NPAR && !r.failed(); ++i) {
    control_param& p = c.params[static_cast<std::size_t>(i)];
    if (p.PARTRANS != "tied") continue;
    r.entry(++tie);
    r.word(p.tied_name);
    r.word(p.PARTIED);
    if (!r.failed() && param_index(c, p.PARTIED) == 0) {
      r.refuse(format_text("Error: parameter %s is tied to %s, which is not a parameter of the control file.\n",
                           p.PARNME.c_str(), p.PARTIED.c_str()));
    }
  }
  if (r.failed()) return 1;
  for (int i = 1; i <= c.NPAR; ++i) {
    control_param& p = c.params[static_cast<std::size_t>(i)];
    p.at_upper = p.PARVAL1 == p.PARUBND ? 1 : 0;
    p.at_lower = p.PARVAL1 == p.PARLBND ? 1 : 0;
  }
  r.end_section();
  return 0;
}

void read_observations(control_reader& r, toolbox_control& c) {
  r.section("observation groups");
  r.check_count(c.NOBSGP, "observation groups", 2);
  if (r.failed()) return;
  c.obs_groups.assign(static_cast<std::size_t>(c.NOBSGP) + 1, obs_group{});
  r.counted(format_text("NOBSGP = %d", c.NOBSGP));
  for (int g = 1; g <= c.NOBSGP; ++g) {
    r.entry(g);
    r.word(c.obs_groups[static_cast<std::size_t>(g)].OBGNME);
  }
  r.end_section();

  r.section("observation data");
  r.check_count(c.NOBS, "observations", 8);
  if (r.failed()) return;
  c.obs.assign(static_cast<std::size_t>(c.NOBS) + 1, control_obs{});
  r.counted(format_text("NOBS = %d", c.NOBS));
  for (int k = 1; k <= c.NOBS && !r.failed(); ++k) {
    control_obs& o = c.obs[static_cast<std::size_t>(k)];
    r.entry(k);
    r.word(o.OBSNME);
    const int line = r.token_line();
    r.record(format_text("observation %d (%s)", k, o.OBSNME.c_str()));
    r.real(o.OBSVAL, "OBSVAL");
    r.real(o.WEIGHT, "WEIGHT", 0.0, false, "a weight cannot be negative");
    r.word(o.OBGNME);
    if (!r.failed() && !names_obs_group(c, o.OBGNME)) {
      r.refuse(format_text("Error: the control file %s, line %d: observation %s names the observation group %s, "
                           "which the control file does not have.\n",
                           r.path().c_str(), line, o.OBSNME.c_str(), o.OBGNME.c_str()));
    }
  }
  r.end_section();
}

void read_model_files(control_reader& r, toolbox_control& c) {
  r.section("model command line");
  r.word(c.pre_command);
  r.word(c.post_command);
  r.end_section();

  r.section("model input/output");
  r.check_count(c.NTPLFLE, "template files", 4);
  r.check_count(c.NINSFLE, "instruction files", 4);
  if (r.failed()) return;
  c.templates.assign(static_cast<std::size_t>(c.NTPLFLE) + 1, template_entry{});
  r.counted(format_text("NTPLFLE + NINSFLE = %d + %d", c.NTPLFLE, c.NINSFLE));
  for (int k = 1; k <= c.NTPLFLE; ++k) {
    r.entry(k);
    r.word(c.templates[static_cast<std::size_t>(k)].template_file);
    r.word(c.templates[static_cast<std::size_t>(k)].model_input_file);
  }
  c.instructions.assign(static_cast<std::size_t>(c.NINSFLE) + 1, instruction_entry{});
  for (int k = 1; k <= c.NINSFLE; ++k) {
    r.entry(c.NTPLFLE + k);
    r.word(c.instructions[static_cast<std::size_t>(k)].instruction_file);
    r.word(c.instructions[static_cast<std::size_t>(k)].model_output_file);
  }
  r.end_section();
}

// A prior term's parameter: log(NAME) stands for NAME.
std::string prior_param_name(const std::string& token) {
  const std::size_t log = token.find("log");
  if (log == std::string::npos) return token;
  const std::size_t open = token.find('(', log);
  const std::size_t close = open == std::string::npos ? std::string::npos : token.find(')', open + 1);
  if (close == std::string::npos) return token;
  return token.substr(open + 1, close - open - 1);
}

// One prior-information line (line `at` of the file): label, terms
// "factor * name" joined by "+" or "-" and closed by "=", then PIVAL, WEIGHT
// and the group. The number of terms is the number of '*' on the line. Every
// term must name an adjustable parameter of the control file.
bool parse_prior(control_reader& r, const toolbox_control& c, const std::string& line, int at, prior_entry& p) {
  const std::string where = format_text("Error: the control file %s (prior information section), line %d: ",
                                        r.path().c_str(), at);
  const auto fail = [&](const std::string& why) {
    print_console("Error reading prior information\n");
    r.refuse(where + why + "\n");
    return false;
  };
  int terms = 0;
  for (const char ch : line) terms += ch == '*' ? 1 : 0;
  const std::vector<std::string> tokens = words_of(line);
  if (tokens.empty()) return fail("the line is empty; a prior-information item was expected.");
  p.PILBL = tokens[0];
  if (p.PILBL.size() > max_prior_label) {
    return fail(format_text("the prior-information label %s is longer than %zu characters.", p.PILBL.c_str(),
                            max_prior_label));
  }
  if (terms < 1 || terms > max_prior_terms) {
    return fail(format_text("prior-information item %s has %d terms; it must have 1 to %d.", p.PILBL.c_str(), terms,
                            max_prior_terms));
  }
  if (tokens.size() < 1 + 4 * static_cast<std::size_t>(terms) + 3) {
    return fail(format_text("prior-information item %s is not \"label factor * parameter ... = value weight group\".",
                            p.PILBL.c_str()));
  }
  p.num_terms = terms;
  p.factors.assign(static_cast<std::size_t>(terms) + 1, 0.0);
  p.names.assign(static_cast<std::size_t>(terms) + 1, std::string());
  double sign = 1.0;
  std::size_t k = 1;
  for (int t = 1; t <= terms; ++t, k += 4) {
    double factor = 0.0;
    if (!control_reader::parse_real(tokens[k], factor)) {
      return fail(format_text("the factor of term %d of prior-information item %s is \"%s\", not a number.", t,
                              p.PILBL.c_str(), tokens[k].c_str()));
    }
    if (tokens[k + 1] != "*") {
      return fail(format_text("term %d of prior-information item %s is not \"factor * parameter\".", t,
                              p.PILBL.c_str()));
    }
    p.factors[static_cast<std::size_t>(t)] = sign * factor;
    const std::string name = prior_param_name(tokens[k + 2]);
    p.names[static_cast<std::size_t>(t)] = name;
    // The prior matrix has a column per adjustable parameter only: a term of
    // any other parameter would be lost.
    const int index = param_index(c, name);
    if (index == 0) {
      return fail(format_text("term %d of prior-information item %s names the parameter %s, which the control file "
                              "does not have.",
                              t, p.PILBL.c_str(), name.c_str()));
    }
    const std::string& trans = c.params[static_cast<std::size_t>(index)].PARTRANS;
    if (trans == "fixed" || trans == "tied") {
      return fail(format_text("term %d of prior-information item %s names the %s parameter %s; prior information "
                              "may name adjustable parameters only.",
                              t, p.PILBL.c_str(), trans.c_str(), name.c_str()));
    }
    const std::string& joint = tokens[k + 3];
    const bool last = t == terms;
    if ((last && joint != "=") || (!last && joint != "+" && joint != "-")) {
      return fail(format_text("prior-information item %s: \"%s\" after term %d.", p.PILBL.c_str(), joint.c_str(), t));
    }
    sign = joint == "-" ? -1.0 : 1.0;
  }
  if (!control_reader::parse_real(tokens[k], p.PIVAL)) {
    return fail(format_text("PIVAL of prior-information item %s is \"%s\", not a number.", p.PILBL.c_str(),
                            tokens[k].c_str()));
  }
  if (!control_reader::parse_real(tokens[k + 1], p.WEIGHT)) {
    return fail(format_text("WEIGHT of prior-information item %s is \"%s\", not a number.", p.PILBL.c_str(),
                            tokens[k + 1].c_str()));
  }
  if (p.WEIGHT < 0.0) {
    return fail(format_text("WEIGHT of prior-information item %s is %s; a weight cannot be negative.",
                            p.PILBL.c_str(), tokens[k + 1].c_str()));
  }
  p.OBGNME = tokens[k + 2];
  return true;
}

void read_priors(control_reader& r, toolbox_control& c) {
  r.section("prior information");
  r.check_count(c.NPRIOR, "prior-information items", 10);
  if (r.failed()) return;
  c.priors.assign(static_cast<std::size_t>(c.NPRIOR) + 1, prior_entry{});
  r.counted(format_text("NPRIOR = %d", c.NPRIOR));
  for (int k = 1; k <= c.NPRIOR && !r.failed(); ++k) {
    std::string line;
    r.entry(k);
    const int at = r.line_number();
    r.entry_line(line);
    prior_entry& p = c.priors[static_cast<std::size_t>(k)];
    if (r.failed() || !parse_prior(r, c, line, at, p)) return;
    if (!names_obs_group(c, p.OBGNME)) {
      r.refuse(format_text("Error: the control file %s, line %d: prior-information item %s names the observation "
                           "group %s, which the control file does not have.\n",
                           r.path().c_str(), at, p.PILBL.c_str(), p.OBGNME.c_str()));
    }
  }
}

// The regularisation section: files of the estimation mode end before it.
void read_regularisation(control_reader& r, toolbox_control& c) {
  if (!r.next_header() || r.failed()) return;  // the header, checked against NPRIOR
  r.section("regularisation");
  const std::pair<double*, const char*> values[] = {
      {&c.PHIMLIM, "PHIMLIM"}, {&c.PHIMACCEPT, "PHIMACCEPT"}, {&c.FRACPHIM, "FRACPHIM"}, {&c.WFINIT, "WFINIT"},
      {&c.WFMIN, "WFMIN"},     {&c.WFMAX, "WFMAX"},           {&c.WFFAC, "WFFAC"},       {&c.WFTOL, "WFTOL"}};
  for (const auto& [value, field] : values) r.real(*value, field, true);
  c.regularisation_weight_factor = c.WFINIT;
}

// What every search needs of the whole record: an adjustable parameter,
// starting values within their bounds (log10 for "log" parameters, as
// held; every offender is named before the verdict) and an objective
// function that some weight makes depend on the model. Refusals print
// their advice and return 1.
int check_parameters_and_weights(toolbox_control& c, const std::string& path) {
  count_param_kinds(c);
  if (c.adjustable_count == 0) {
    print_console("\n\nThe number of adjustable model parameters is zero. \n"
                  "Modify the input control file and try again. \n\n\n");
    raise_4000();
    return 1;
  }
  bool inside = true;
  for (int i = 1; i <= c.NPAR; ++i) {
    const control_param& p = c.params[static_cast<std::size_t>(i)];
    if (p.PARVAL1 < p.PARLBND || p.PARVAL1 > p.PARUBND) {
      print_console(format_text("\nThe intial value for the following parameter is outside of its specified bounds: %s",
                                p.PARNME.c_str()));
      inside = false;
    }
  }
  if (!inside) {
    print_console("\nModify the input control file and try again.\n");
    raise_4000();
    return 1;
  }
  bool weighed = false;
  for (std::size_t k = 1; k < c.obs.size(); ++k) weighed = weighed || c.obs[k].WEIGHT > 0.0;
  for (std::size_t k = 1; k < c.priors.size(); ++k) weighed = weighed || c.priors[k].WEIGHT > 0.0;
  if (!weighed) {
    raise_own_message(format_text("Error: the control file %s gives every observation%s the weight 0, so the "
                                  "objective function would be 0 whatever the parameters.\n",
                                  path.c_str(), c.NPRIOR > 0 ? " and every prior-information item" : ""));
    return 1;
  }
  return 0;
}

int write_replacement_list(const toolbox_control& c) {
  file_object list;
  if (!file_open(list, "wadro.in", "w")) {
    raise_own_message("Error: cannot open wadro.in for writing.\n");
    return 1;
  }
  put_text(list, format_text("%d\n", c.NPAR));
  for (int i = 1; i <= c.NPAR; ++i) {
    put_text(list, format_text("[%s] \"%%16.8lf\"\n", c.params[static_cast<std::size_t>(i)].PARNME.c_str()));
  }
  std::fflush(list.file);
  const bool written = file_writes_ok(list);
  file_close(list);
  return written ? 0 : 1;
}

}  // namespace

double shown_value(const control_param& p, double held) {
  return p.PARTRANS == "log" ? std::pow(10.0, held) : held;
}

std::vector<int> list_adjustable_parameters(const toolbox_control& c) {
  std::vector<int> list(1, 0);
  for (int i = 1; i <= c.NPAR && i < static_cast<int>(c.params.size()); ++i)
    if (c.params[i].PARTRANS != "tied" && c.params[i].PARTRANS != "fixed") list.push_back(i);
  return list;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    if (at >= line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    words.push_back(line.substr(start, at - start));
  }
  return words;
}

std::string control_file_name(const std::string& name) {
  if (name.find('.', last_component(name)) == std::string::npos) return name + ".pst";
  return name;
}

int FilesNamesForWrite(const std::string& control_file, toolbox_file_names& names) {
  const std::size_t start = last_component(control_file);
  const std::size_t dot = control_file.find('.', start);
  const std::string case_name = control_file.substr(0, dot);
  if (case_name.size() <= start) {
    raise_own_message(format_text("Error: the control file name \"%s\" leaves no case name.\n", control_file.c_str()));
    return 1;
  }
  names.case_name = case_name;
  names.record = case_name + ".rec";
  names.sensitivity = case_name + ".sen";
  names.matrix = case_name + ".mtt";
  names.parameters = case_name + ".par";
  names.restart = case_name + ".rst";
  return 0;
}

int check_toolbox_file_clashes(const toolbox_control& c, const toolbox_file_names& names,
                               const std::string& control_file, const std::vector<std::string>& mode_files) {
  // The inputs, each with its kind; model inputs last, since the list and
  // value files may be among them.
  std::vector<mode_input> inputs;
  inputs.push_back({control_file_name(control_file), "control file"});
  inputs.push_back({c.project_file, "project file"});
  for (std::size_t k = 1; k < c.templates.size(); ++k) inputs.push_back({c.templates[k].template_file, "template file"});
  for (std::size_t k = 1; k < c.instructions.size(); ++k) {
    inputs.push_back({c.instructions[k].instruction_file, "instruction file"});
  }
  const std::vector<mode_input> own_inputs = inputs;
  for (std::size_t k = 1; k < c.templates.size(); ++k) {
    inputs.push_back({c.templates[k].model_input_file, "model input file"});
  }

  // The case files, the Jacobian, the model runs' run-time file and the
  // calling mode's own files.
  std::vector<mode_output> case_files;
  for (const std::string* name : {&names.record, &names.sensitivity, &names.matrix, &names.parameters, &names.restart})
    case_files.push_back(written_as(*name));
  case_files.push_back(written_as("jac.txt"));
  case_files.push_back(written_as(run_time_file));
  for (const std::string& name : mode_files) case_files.push_back(written_as(name));
  if (refuse_writing_over_inputs("toolbox", case_files, inputs) != 0) return 1;
  return refuse_writing_over_inputs("toolbox", {written_as("wadro.in"), written_as("values.in")}, own_inputs);
}

int read_control_file(toolbox_control& c, const std::string& control_file, const std::vector<std::string>& mode_files) {
  c = toolbox_control{};
  const std::string path = control_file_name(control_file);
  file_object in;
  const std::string found = found_file_name(path);  // quietly: the message is the one below
  // A directory opens like a file and reads as an empty one.
  const std::string why = found.empty() ? std::string() : why_not_readable(found);
  if (found.empty() || !why.empty() || !file_open(in, found, "r")) {
    std::fputs(format_text("Cannot open %s \n", path.c_str()).c_str(), stderr);
    if (!why.empty()) print_console(format_text("Error: the control file %s %s.\n", path.c_str(), why.c_str()));
    raise_4000();
    return 1;
  }
  control_reader r(in.file, path);
  read_control_data(r, c);
  read_svd_section(r, c);
  read_param_groups(r, c);
  if (r.failed() || read_params(r, c) != 0) return 1;
  read_observations(r, c);
  read_model_files(r, c);
  read_priors(r, c);
  if (r.failed()) return 1;
  read_regularisation(r, c);
  if (r.failed()) return 1;
  file_close(in);

  if (check_parameters_and_weights(c, path) != 0) return 1;
  toolbox_file_names names;
  if (FilesNamesForWrite(control_file, names) != 0) return 1;
  if (check_toolbox_file_clashes(c, names, control_file, mode_files) != 0) return 1;
  // Every model run reads the project: a missing one, or a directory in its
  // place, would fail the first run after the case's files were replaced.
  const std::string project_why = why_not_readable(c.project_file);
  if (!project_why.empty()) {
    raise_own_message(format_text("Error: the project file %s named in the control file %s %s.\n",
                                  c.project_file.c_str(), path.c_str(), project_why.c_str()));
    return 1;
  }
  if (check_model_files(c) != 0) return 1;
  return write_replacement_list(c);
}

int count_param_kinds(toolbox_control& c) {
  c.adjustable_count = 0;
  c.fixed_count = 0;
  c.tied_count = 0;
  c.iw_count = 0;
  c.upper_bound_count = 0;
  c.lower_bound_count = 0;
  for (std::size_t i = 1; i < c.params.size(); ++i) {
    control_param& p = c.params[i];
    p.no_derivative = 0;
    p.iw_name.clear();
    if (p.PARTRANS == "tied") {
      ++c.tied_count;
    } else if (p.PARTRANS == "fixed") {
      ++c.fixed_count;
    } else {
      ++c.adjustable_count;
      if (p.PARNME.compare(0, 3, "iw_") == 0) {
        p.no_derivative = 1;
        p.iw_name = p.PARNME.substr(3);
        ++c.iw_count;
      }
    }
  }
  return 0;
}

int resolve_tied_params(toolbox_control& c) {
  for (std::size_t i = 1; i < c.params.size(); ++i) {
    c.params[i].parent = 0;
    c.params[i].tie_ratio = 1.0;
  }
  for (std::size_t i = 1; i < c.params.size(); ++i) {
    control_param& p = c.params[i];
    if (p.PARTRANS != "tied") continue;
    const int parent = param_index(c, p.PARTIED);
    if (parent == 0) continue;
    const control_param& q = c.params[static_cast<std::size_t>(parent)];
    const double parent_value = native_value(q);
    if (parent_value == 0.0) {
      raise_own_message(format_text("Error: parameter %s is tied to %s, whose value is 0.\n", p.PARNME.c_str(),
                                    q.PARNME.c_str()));
      return 1;
    }
    p.parent = parent;
    p.tie_ratio = native_value(p) / parent_value;
  }
  return 0;
}
