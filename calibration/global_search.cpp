#include "calibration/global_search.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "calibration/toolbox_drivers.h"
#include "core/errors.h"
#include "core/text_format.h"

int global_input_file::open(const std::string& name) {
  name_ = name;
  words_.clear();
  next_ = 0;
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    raise_own_message(format_text("Error: cannot open the input file %s.\n", name.c_str()));
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::istringstream words(text.str());
  for (std::string w; words >> w;) words_.push_back(w);
  return 0;
}

int global_input_file::refuse(const char* what) const {
  raise_own_message(format_text("Error: %s is missing or malformed in %s.\n", what, name_.c_str()));
  return 1;
}

int global_input_file::read_word(std::string& value, const char* what) {
  if (next_ >= words_.size()) return refuse(what);
  value = words_[next_++];
  return 0;
}

int global_input_file::read_unsigned(unsigned& value, const char* what) {
  std::string w;
  if (read_word(w, what) != 0) return 1;
  if (w.empty() || w[0] == '-') return refuse(what);
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(w.c_str(), &end, 10);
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
  if (errno != 0 || *end != '\0' || end == w.c_str() || v < INT32_MIN || v > INT32_MAX) return refuse(what);
  value = static_cast<int>(v);
  return 0;
}

int global_input_file::read_double(double& value, const char* what) {
  std::string w;
  if (read_word(w, what) != 0) return 1;
  char* end = nullptr;
  const double v = std::strtod(w.c_str(), &end);
  if (*end != '\0' || end == w.c_str() || !std::isfinite(v)) return refuse(what);
  value = v;
  return 0;
}

int check_at_least(int value, int least, const char* what, const std::string& file) {
  if (value >= least) return 0;
  raise_own_message(format_text("Error: %s must be at least %d in %s (it is %d).\n", what, least, file.c_str(), value));
  return 1;
}

unsigned advance_seed(unsigned running) {
  return static_cast<unsigned>((static_cast<std::uint64_t>(running) * 1664525u + 1013904223u) & 0xFFFFFFFFu);
}

int sample_generator_seed(unsigned running) {
  return static_cast<int>(static_cast<std::int64_t>(-0.5 * static_cast<double>(running)));
}

seed_source::~seed_source() {
  if (file != nullptr) std::fclose(file);
}

int open_seed_source(seed_source& s, const std::string& mode_word) { (void)s; (void)mode_word; return 1; }
int open_seed_source_for_writing(seed_source& s) { (void)s; return 1; }
int close_seed_source(seed_source& s) { (void)s; return 0; }
int next_sample_seed(seed_source& s, unsigned& running, int& seed) { (void)s; (void)running; (void)seed; return 1; }

int run_sample(toolbox_case&, int, const char* const[], int, sample_store&, int&) { return 1; }

double scaled_distance(const toolbox_control&, const std::vector<double>&, const std::vector<double>&) { return 0.0; }
double plain_distance(const toolbox_control&, const std::vector<double>&, const std::vector<double>&) { return 0.0; }
int near_known_minimum(int, const known_point_store&, const toolbox_control&, int& flag) { flag = 0; return 0; }

std::string column_line(const toolbox_control&, bool) { return {}; }
std::string sample_row(const toolbox_control&, const sample_store&, int, const char*, bool) { return {}; }
std::string inversion_report(const toolbox_control&, const std::vector<double>&, double, const std::vector<double>&,
                             report_style) { return {}; }
double current_total(const toolbox_control&) { return 0.0; }
