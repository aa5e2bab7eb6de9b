// Validation helpers: each check runs the real programs (the watershed
// generator and the model) in a folder of its own and reads what they wrote.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "tests/support/temp_dir.h"

namespace validation {

// Runs `program args` inside `folder`, its console going to console.txt
// there. Returns the exit status (-1 when the shell could not run it).
inline int run_in(const std::filesystem::path& folder, const std::string& program, const std::string& args) {
  const std::string command =
      "cd '" + folder.string() + "' && '" + program + "' " + args + " > console.txt 2>&1";
  const int status = std::system(command.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Writes a synthetic watershed of `kind` into `folder` with the generator.
inline int generate(const std::filesystem::path& folder, const std::string& kind, const std::string& options = "") {
  std::filesystem::create_directories(folder);
  return run_in(folder, WADRO_MAKE_WATERSHED, kind + " --out . " + options);
}

// Runs the model on one project file in `folder`.
inline int run_model(const std::filesystem::path& folder, const std::string& project) {
  return run_in(folder, WADRO_BINARY, "'" + project + "'");
}

// The number printed after `label` in `text`; NaN when the label is missing.
inline double value_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The (time, value) pairs of a two-column time-series file.
inline std::vector<std::pair<double, double>> read_series(const std::string& path) {
  std::vector<std::pair<double, double>> series;
  std::istringstream lines(read_file(path));
  double t = 0.0;
  double v = 0.0;
  while (lines >> t >> v) series.emplace_back(t, v);
  return series;
}

// The value of `series` at `minutes`; a failure (and NaN) when it has none.
inline double value_at(const std::vector<std::pair<double, double>>& series, double minutes) {
  for (const auto& [t, v] : series)
    if (std::fabs(t - minutes) < 1e-6) return v;
  ADD_FAILURE() << "no value at minute " << minutes;
  return std::nan("");
}

// Copies every file of a bundled example into `folder`.
inline void copy_example(const std::string& name, const std::filesystem::path& folder) {
  const std::filesystem::path source = std::filesystem::path(WADRO_SOURCE_DIR) / "examples" / name;
  for (const auto& entry : std::filesystem::directory_iterator(source))
    if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
}

}  // namespace validation
