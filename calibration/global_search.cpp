/*
 * Turns a global search's settings and seeds into random sample runs, and supplies the distances,
 * start choice and report text that work on the results. A settings file is split into words once
 * and then consumed strictly in order. One running seed is stepped for each sample, and the seed
 * drawn from it, or read back from the seeds file, drives run_sample, which appends one entry to
 * every vector of the sample store. Sample indexes are 0-based, while parameter and group indexes
 * start at 1. Functions that can fail print their message where the failure is found and return
 * nonzero.
 */
#include "calibration/global_search.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "calibration/numerics.h"
#include "calibration/toolbox_drivers.h"
#include "calibration/toolbox_runs.h"
#include "calibration/toolbox_upgrade.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"
#include "core/text_reader.h"

namespace {

// Tied and fixed parameters keep their position in every vector but are left out of distances,
// rows and reports, so loops must test this for each index instead of compacting the vectors.
bool adjustable(const control_param& p) { return p.PARTRANS != "tied" && p.PARTRANS != "fixed"; }

// The number of parameter positions both vectors and the record share.
int shared_positions(const toolbox_control& c, const std::vector<double>& a, const std::vector<double>& b) {
  // Entry 0 is unused, so a vector of 5 values has last position 4. An empty vector gives -1, and
  // the callers' loops from 1 then do nothing.
  const std::size_t n = std::min({a.size(), b.size(), c.params.size()});
  return std::min(c.NPAR, static_cast<int>(n) - 1);
}

}  // namespace

int global_input_file::open(const std::string& name) {
  // Position and words are reset, so one object can open a second file without leftovers from the
  // first.
  name_ = name;
  words_.clear();
  lines_.clear();
  next_ = 0;
  last_line_ = 0;
  // Tested before the stream is opened, because on some platforms a directory opens without an
  // error and would then look like an empty file.
  if (const std::string why = not_a_regular_file(name); !why.empty()) {
    raise_own_message(format_text("Error: the input file %s is %s, not a file of settings.\n", name.c_str(), why.c_str()));
    return 1;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    raise_own_message(format_text("Error: cannot open the input file %s.\n", name.c_str()));
    return 1;
  }
  // Words with the line each stands on, for the messages.
  int line_number = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    std::istringstream words(line);
    bool any = false;
    for (std::string w; words >> w;) {
      words_.push_back(w);
      lines_.push_back(line_number);
      any = true;
    }
    // Trailing blank lines do not move last_line_, so the end-of-file message points at the last
    // line with content.
    if (any) last_line_ = line_number;
  }
  return 0;
}

int global_input_file::refuse(const char* what) const {
  // After a word was taken: that word is at fault; before: the file ended.
  if (next_ > 0 && next_ <= words_.size() && taken_) {
    // next_ has already moved past the word at fault: after the third word is taken next_ is 3 and
    // the word is at index 2.
    raise_own_message(format_text("Error: %s is missing or malformed in %s: line %d holds \"%s\".\n", what,
                                  name_.c_str(), lines_[next_ - 1], words_[next_ - 1].c_str()));
  } else {
    raise_own_message(
        format_text("Error: %s is missing or malformed in %s: the file ends at line %d.\n", what, name_.c_str(), last_line_));
  }
  return 1;
}

int global_input_file::read_word(std::string& value, const char* what) {
  // Cleared before the end test; otherwise refuse would blame the previous, valid word when the
  // file has run out.
  taken_ = false;
  if (next_ >= words_.size()) return refuse(what);
  value = words_[next_++];
  taken_ = true;
  return 0;
}

int global_input_file::read_unsigned(unsigned& value, const char* what) {
  std::string w;
  if (read_word(w, what) != 0) return 1;
  // strtoull accepts a minus sign and wraps the result, so "-18446744073709551615" would pass as 1
  // without this test.
  if (w.empty() || w[0] == '-') return refuse(what);
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(w.c_str(), &end, 10);
  // The whole word must be used up: "12abc" leaves end at 'a' and is refused. value is assigned
  // only after all tests, so a refused word leaves the caller's variable unchanged.
  if (errno != 0 || *end != '\0' || end == w.c_str() || v > 0xFFFFFFFFull) return refuse(what);
  value = static_cast<unsigned>(v);
  return 0;
}

int global_input_file::read_int(int& value, const char* what) {
  std::string w;
  if (read_word(w, what) != 0) return 1;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(w.c_str(), &end, 10);
  // Parsed in 64 bits first, so 3000000000 is refused here instead of being narrowed to a wrong
  // int.
  if (errno != 0 || *end != '\0' || end == w.c_str() || v < INT32_MIN || v > INT32_MAX) return refuse(what);
  value = static_cast<int>(v);
  return 0;
}

int global_input_file::read_double(double& value, const char* what) {
  std::string w;
  if (read_word(w, what) != 0) return 1;
  // The one number reader: no base-16 form; a decimal comma stays in its
  // whitespace-separated word and is no number.
  double v = 0.0;
  if (!whole_double(w, v)) return refuse(what);
  value = v;
  return 0;
}

int check_at_least(int value, int least, const char* what, const std::string& file) {
  if (value >= least) return 0;
  raise_own_message(format_text("Error: %s must be at least %d in %s (it is %d).\n", what, least, file.c_str(), value));
  return 1;
}

unsigned advance_seed(unsigned running) {
  // The product is formed in 64 bits, where it cannot overflow, and the mask keeps the low 32.
  // From 1 the next value is 1664525 + 1013904223 = 1015568748.
  return static_cast<unsigned>((static_cast<std::uint64_t>(running) * 1664525u + 1013904223u) & 0xFFFFFFFFu);
}

int sample_generator_seed(unsigned running) {
  // The cast truncates toward zero: 1015568748 gives -507784374, and 1013904223 gives -506952111.
  // The largest unsigned value gives -2147483647, which still fits an int.
  return static_cast<int>(static_cast<std::int64_t>(-0.5 * static_cast<double>(running)));
}

seed_source::~seed_source() {
  // Last resort for early exits: a write error found here goes unreported, so a writer has to call
  // close_seed_source to learn of it.
  if (file != nullptr) std::fclose(file);
}


namespace {

int open_seeds(seed_source& s, seed_mode mode) {
  const bool writing = mode == seed_mode::write;
  // Reopening an object in use closes its earlier stream first. The count restarts too, since it
  // numbers the samples in the messages.
  if (s.file != nullptr) std::fclose(s.file);
  s.mode = mode;
  s.count = 0;
  // Write mode empties an existing seeds file at once, so seeds meant for reuse must be read in
  // read mode.
  s.file = std::fopen(seeds_file_name, writing ? "w" : "rb");
  if (s.file == nullptr) {
    raise_own_message(format_text("Error: cannot open the seeds file %s for %s.\n", seeds_file_name,
                                  writing ? "writing" : "reading"));
    return 1;
  }
  return 0;
}

}  // namespace

int open_seed_source(seed_source& s, const std::string& mode_word) {
  if (mode_word != "Y" && mode_word != "N") {
    raise_own_message(
        format_text("Error: the seed mode word must be \"Y\" or \"N\" (it is \"%s\").\n", mode_word.c_str()));
    return 1;
  }
  return open_seeds(s, mode_word == "Y" ? seed_mode::write : seed_mode::read);
}

int open_seed_source_for_writing(seed_source& s) { return open_seeds(s, seed_mode::write); }

int close_seed_source(seed_source& s) {
  if (s.file == nullptr) return 0;
  // The error flag has to be read before fclose, after which the stream is gone. fclose is checked
  // as well, because buffered seeds may reach the disk only then.
  const bool failed = std::ferror(s.file) != 0;
  const bool close_failed = std::fclose(s.file) != 0;
  // Clearing the pointer makes a second call return 0 and keeps the destructor from closing the
  // stream again.
  s.file = nullptr;
  if (s.mode == seed_mode::write && (failed || close_failed)) {
    raise_own_message(format_text("Error: cannot write the seeds file %s.\n", seeds_file_name));
    return 1;
  }
  return 0;
}

namespace {

// The next white-space separated word of f; empty at the end of the file.
std::string next_word(std::FILE* f) {
  std::string w;
  int ch = std::fgetc(f);
  while (ch != EOF && std::isspace(static_cast<unsigned char>(ch))) ch = std::fgetc(f);
  while (ch != EOF && !std::isspace(static_cast<unsigned char>(ch))) {
    w += static_cast<char>(ch);
    ch = std::fgetc(f);
  }
  return w;
}

}  // namespace

int next_sample_seed(seed_source& s, unsigned& running, int& seed) {
  if (s.file == nullptr) {
    raise_own_message(format_text("Error: the seeds file %s is not open.\n", seeds_file_name));
    return 1;
  }
  // The running seed advances in read mode too, although the seed then comes from the file, so the
  // caller's sequence is the same in both modes.
  running = advance_seed(running);
  const int sample = s.count + 1;
  if (s.mode == seed_mode::write) {
    seed = sample_generator_seed(running);
    if (std::fprintf(s.file, "%d\n", seed) < 0) {
      raise_own_message(format_text("Error: cannot write the seeds file %s.\n", seeds_file_name));
      return 1;
    }
    ++s.count;
    return 0;
  }
  const std::string w = next_word(s.file);
  if (w.empty()) {
    raise_own_message(format_text("Error: the seeds file %s ends before the seed of sample %d.\n", seeds_file_name,
                                  sample));
    return 1;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(w.c_str(), &end, 10);
  // A word without digits needs no test of its own: w is not empty, so end stays on its first
  // character and *end is not the terminator.
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
    raise_own_message(format_text("Error: the seeds file %s holds \"%s\" where the seed of sample %d belongs.\n",
                                  seeds_file_name, w.c_str(), sample));
    return 1;
  }
  seed = static_cast<int>(v);
  ++s.count;
  return 0;
}

double current_total(const toolbox_control& c) {
  double total = 0.0;
  const int groups = std::min(c.NOBSGP, static_cast<int>(c.obs_groups.size()) - 1);
  for (int g = 1; g <= groups; ++g) total += c.obs_groups[static_cast<std::size_t>(g)].phi;
  return total;
}

int run_sample(toolbox_case& k, int argc, const char* const argv[], int generator_seed, sample_store& samples,
               int& model_calls) {
  toolbox_control& c = k.c;
  calib_nr::ran1_generator generator;
  int seed = generator_seed;
  int status = random_start_values(c, generator, seed);
  if (status != 0) return status;
  follow_tied_parameters(c);
  // Stored before the run, and after the tied parameters are set, so the entry is the complete
  // start vector whatever the local search does to c.
  samples.start.push_back(current_values(c));

  // One model run: the search's initial run and no iteration.
  const int saved = c.NOPTMAX;
  // slm_optimise takes its iteration limit from c, so the limit is lowered for this call and put
  // back before the status is looked at; every path below leaves it restored.
  c.NOPTMAX = 0;
  status = slm_optimise(argc, argv, c, k.names, k.files, k.templates, k.instructions);
  c.NOPTMAX = saved;
  ++model_calls;

  std::vector<double> groups(static_cast<std::size_t>(std::max(c.NOBSGP, 0)) + 1, 0.0);
  const bool failed = status == toolbox_run_failed;
  if (status == 0)
    for (int g = 1; g <= c.NOBSGP && g < static_cast<int>(c.obs_groups.size()); ++g)
      groups[static_cast<std::size_t>(g)] = c.obs_groups[static_cast<std::size_t>(g)].phi;
  // All vectors of the store get an entry even when the run did not succeed, which keeps sample s
  // at the same index in each. The 0.0 total is a placeholder: check failed before ranking by
  // total.
  samples.total.push_back(status == 0 ? current_total(c) : 0.0);
  samples.group_phi.push_back(groups);
  samples.failed.push_back(failed ? 1 : 0);
  return failed ? 0 : status;
}

double scaled_distance(const toolbox_control& c, const std::vector<double>& a, const std::vector<double>& b) {
  const int n = shared_positions(c, a, b);
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    const control_param& p = c.params[static_cast<std::size_t>(j)];
    const double range = p.PARUBND - p.PARLBND;
    // A parameter whose bounds coincide would divide by zero. Otherwise each difference is a
    // fraction of its range: with bounds 0 and 10, values 7 and 2 contribute 0.5 squared, or 0.25.
    if (!adjustable(p) || range == 0.0) continue;
    const double d = (a[static_cast<std::size_t>(j)] - b[static_cast<std::size_t>(j)]) / range;
    sum += d * d;
  }
  return std::sqrt(sum);
}

double plain_distance(const toolbox_control& c, const std::vector<double>& a, const std::vector<double>& b) {
  const int n = shared_positions(c, a, b);
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) {
    if (!adjustable(c.params[static_cast<std::size_t>(j)])) continue;
    const double d = a[static_cast<std::size_t>(j)] - b[static_cast<std::size_t>(j)];
    sum += d * d;
  }
  return std::sqrt(sum);
}

int near_known_minimum(int count, const known_point_store& store, const toolbox_control& c, int& flag) {
  flag = 0;
  const std::vector<double> x = current_values(c);
  // Capping by count lets a caller leave out points appended later, such as iterates of the search
  // now running.
  const int n = std::min(count, store.count());
  for (int i = 0; i < n; ++i) {
    const double d = scaled_distance(c, x, store.points[static_cast<std::size_t>(i)]);
    // The lower limit skips the current point's own stored copy, which would otherwise always
    // count as near.
    if (d > 1e-10 && d < c.known_min_distance) {
      flag = 1;
      break;
    }
  }
  return 0;
}

int tr_next_start(const toolbox_control& c, const sample_store& samples, const std::vector<int>& order,
                  const std::vector<char>& used, const known_point_store& store) {
  int chosen = -1;
  // Starts below any distance, so a candidate that coincides with every stored point (distance 0)
  // can still be chosen when nothing better is left.
  double farthest = -1.0;
  for (const int s : order) {
    const auto at = static_cast<std::size_t>(s);
    // The range test comes before the lookups and guards them; used needs an entry for every
    // stored sample.
    if (s < 0 || s >= samples.size() || used[at] != 0 || samples.failed[at] != 0) continue;
    if (store.count() == 0) return s;
    double d = 0.0;
    // Candidates are ranked by their farthest stored point: distances 0.2 and 0.9 give 0.9, which
    // beats a candidate with 0.5 and 0.6. Equal values keep the earlier one in order.
    for (const std::vector<double>& point : store.points) d = std::max(d, scaled_distance(c, samples.start[at], point));
    if (d > farthest) {
      farthest = d;
      chosen = s;
    }
  }
  return chosen;
}

std::string column_line(const toolbox_control& c, bool with_groups) {
  std::string t;
  // Columns follow the same order and the same adjustable test as sample_row; change both together
  // or headings and values no longer line up.
  for (int j = 1; j <= c.NPAR; ++j)
    if (adjustable(c.params[static_cast<std::size_t>(j)])) t += c.params[static_cast<std::size_t>(j)].PARNME + "\t";
  t += "Total\t";
  if (with_groups)
    for (int g = 1; g <= c.NOBSGP; ++g) t += c.obs_groups[static_cast<std::size_t>(g)].OBGNME + "\t";
  return t + "\n";
}

std::string sample_row(const toolbox_control& c, const sample_store& samples, int s, const char* value_format,
                       bool with_groups) {
  const auto at = static_cast<std::size_t>(s);
  const std::vector<double>& start = samples.start[at];
  std::string t;
  for (int j = 1; j <= c.NPAR && j < static_cast<int>(start.size()); ++j) {
    const control_param& p = c.params[static_cast<std::size_t>(j)];
    // value_format comes from the caller and must consume exactly one double, and bring its own
    // tab, as the other cells do.
    if (adjustable(p)) t += format_text(value_format, shown_value(p, start[static_cast<std::size_t>(j)]));
  }
  const bool failed = samples.failed[at] != 0;
  t += failed ? std::string("failed\t") : format_text("%lf\t", samples.total[at]);
  if (with_groups)
    for (int g = 1; g <= c.NOBSGP; ++g)
      t += failed ? std::string("failed\t") : format_text("%lf\t", samples.group_phi[at][static_cast<std::size_t>(g)]);
  return t + "\n";
}

std::string inversion_report(const toolbox_control& c, const std::vector<double>& start, double start_total,
                             const std::vector<double>& start_group_phi, report_style style) {
  const bool fixed = style == report_style::fixed;
  // The fixed style shows six decimals, so 0.0000004 prints as 0.000000, while the exponent style
  // prints 4.0000000000E-07.
  const char* parameter_row = fixed ? "\t%s\t%lf\t%lf\n" : "\t%s\t%.10E\t%.10E\n";
  const char* objective_row = fixed ? "\t%s\t%lf\t%lf\n" : "\t%s\t%lE\t%lE\n";
  std::string t =
      "     Parameter values:-\n\n"
      "         Parameter           Starting parameter  Optimised parameter\n"
      "         name                value               value\n";
  for (int j = 1; j <= c.NPAR && j < static_cast<int>(start.size()); ++j) {
    const control_param& p = c.params[static_cast<std::size_t>(j)];
    if (!adjustable(p)) continue;
    // The optimised column is read from c at the time of the call, so the report must be built
    // after the search and before c is given another start.
    t += format_text(parameter_row, p.PARNME.c_str(), shown_value(p, start[static_cast<std::size_t>(j)]),
                     native_value(p));
  }
  t += "\n\n     Objective function(s):-\n\n"
       "         Observation         Starting objective  Optimised objective\n"
       "         group name          function value      function value\n";
  t += format_text(objective_row, "total", start_total, current_total(c));
  for (int g = 1; g <= c.NOBSGP && g < static_cast<int>(start_group_phi.size()); ++g) {
    const obs_group& group = c.obs_groups[static_cast<std::size_t>(g)];
    t += format_text(objective_row, group.OBGNME.c_str(), start_group_phi[static_cast<std::size_t>(g)], group.phi);
  }
  return t + "\n\n";
}
