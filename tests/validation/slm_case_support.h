// Helpers of the local-search (-slm) validation cases: the NIST Misra fits
// run through a tiny project and a post-run script, and what the search
// leaves behind (the closing run's values.in, the record's tables).
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/validation/validation_support.h"

namespace slm_case {

inline const std::filesystem::path data_dir = std::filesystem::path(WADRO_SOURCE_DIR) / "tests/validation/data";

// The control file's text around its own sections: the control data of the
// NIST fits (RLAMBDA1 10, RLAMFAC 2, PHIRATSUF 0.3, PHIREDLAM 0.01, NUMLAM
// 10, NOPTMAX 100, PHIREDSTP 1e-9, NPHISTP 4, NPHINORED 6, RELPARSTP 1e-7,
// NRELPAR 4), one parameter group, one observation group.
struct control_text {
  int npar = 2;
  int nobs = 14;
  std::string forcen = "always_3";
  std::string dermthd = "outside_pts";
  int noptmax = 100;
  int lm_method = 0;
  int cyclic_columns = 0;
  std::string project = "misra.prj";
  std::string post_command = "./slm_misra.sh";
  std::string parameter_lines;    // "name trans value lower upper" per parameter
  std::string observation_lines;  // "name value weight" per observation
  std::string template_pair;      // "template model-input"
  std::string instruction_pair;   // "instructions model-output"
};

inline std::string control_file(const control_text& t) {
  std::ostringstream s;
  s << "pcf\n* control data\nrestart estimation\n"
    << t.npar << " " << t.nobs << " 1 0 1\n"
    << "1 1 single point 1 0 0\n"
    << "10.0 2.0 0.3 0.01 10\n"
    << "5.0 5.0 0.001\n"
    << "0 0.1 0\n"
    << t.noptmax << " 1e-9 4 6 1e-7 4\n"
    << "1 1 1\n"
    << t.lm_method << " 0 0.9 " << t.cyclic_columns << " 0.0 " << t.project << "\n"
    << "* parameter groups\n"
    << "g relative 0.01 0.0 " << t.forcen << " 2.0 " << t.dermthd << "\n"
    << "* parameter data\n";
  std::istringstream params(t.parameter_lines);
  for (std::string line; std::getline(params, line);) {
    std::istringstream words(line);
    std::string name, trans, value, lower, upper;
    words >> name >> trans >> value >> lower >> upper;
    s << name << " " << trans << " relative " << value << " " << lower << " " << upper << " g 1.0 0.0 1\n";
  }
  s << "* observation groups\nobsgroup\n* observation data\n";
  std::istringstream observations(t.observation_lines);
  for (std::string line; std::getline(observations, line);) s << line << " obsgroup\n";
  s << "* model command line\nnone " << t.post_command << "\n"
    << "* model input/output\n"
    << t.template_pair << "\n"
    << t.instruction_pair << "\n"
    << "* prior information\n";
  return s.str();
}

// Runs `wadro -slm <args>` in `folder`; the exit status.
inline int run_slm(const std::filesystem::path& folder, const std::string& args = "case.pst") {
  return validation::run_in(folder, WADRO_BINARY, "-slm " + args);
}

// The numbers of a file of whitespace-separated numbers (values.in).
inline std::vector<double> numbers_of(const std::string& path) {
  std::vector<double> values;
  std::istringstream in(read_file(path));
  for (double v = 0.0; in >> v;) values.push_back(v);
  return values;
}

// The lines of `text` after the first line that starts with `title`, up to
// the first empty line after at least one non-empty one.
inline std::vector<std::string> block_after(const std::string& text, const std::string& title) {
  std::vector<std::string> lines;
  const std::size_t at = text.find(title);
  if (at == std::string::npos) return lines;
  std::istringstream in(text.substr(at));
  std::string line;
  std::getline(in, line);  // the title
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (!lines.empty()) break;
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

// The row of the record's results table (parameters or observations) that
// starts with `name` and a blank or tab: its numbers.
inline std::vector<double> row_numbers(const std::vector<std::string>& block, const std::string& name) {
  for (const std::string& line : block) {
    if (line.rfind(name, 0) != 0 || line.size() == name.size() || (line[name.size()] != ' ' && line[name.size()] != '\t'))
      continue;
    std::istringstream words(line.substr(name.size()));
    std::vector<double> values;
    std::string word;
    while (words >> word) {
      char* end = nullptr;
      const double v = std::strtod(word.c_str(), &end);
      if (end != word.c_str() && *end == '\0') values.push_back(v);
    }
    return values;
  }
  return {};
}

// phi of the closing run from the record's observation table (measured and
// calculated values written with 20 decimals, and the weight).
inline double record_phi(const std::string& record, const std::vector<std::string>& names) {
  const std::vector<std::string> block = block_after(record, "Observations ----->");
  double phi = 0.0;
  for (const std::string& name : names) {
    const std::vector<double> row = row_numbers(block, name);
    if (row.size() < 4) {
      ADD_FAILURE() << "no observation row for " << name;
      return std::nan("");
    }
    const double r = (row[0] - row[1]) * row[3];
    phi += r * r;
  }
  return phi;
}

// Whether `text` holds a printed infinity or NaN: a word (between blanks,
// tabs, parentheses, '=' or ':') that is inf, nan or infinity in any case,
// with or without a sign.
inline bool prints_inf_or_nan(const std::string& text) {
  std::string word;
  const auto bad = [&] {
    std::string w = word;
    if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.erase(0, 1);
    for (char& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return w == "inf" || w == "nan" || w == "infinity";
  };
  for (const char ch : text + " ") {
    if (std::isspace(static_cast<unsigned char>(ch)) || ch == '(' || ch == ')' || ch == '=' || ch == ':') {
      if (bad()) return true;
      word.clear();
    } else {
      word += ch;
    }
  }
  return false;
}

}  // namespace slm_case
