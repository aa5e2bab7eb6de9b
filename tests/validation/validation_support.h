// Validation helpers: each check runs the real programs (the watershed
// generator and the model) in a folder of its own and reads what they wrote.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "tests/support/bundled_examples.h"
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

// The numbers after every dotted or spaced occurrence of `label` in `text`.
inline std::vector<double> numbers_after(const std::string& text, const std::string& label) {
  std::vector<double> values;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    std::size_t p = at + label.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '.')) ++p;
    values.push_back(std::strtod(text.c_str() + p, nullptr));
  }
  return values;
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

// Replaces the first `from` in `text` with `to`; false when there is none.
inline bool replace_first(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  return true;
}

// The long-term example in `folder` on a generated `size` x `size`
// hillslope of 30 m cells with a 60 s time step, its index maps following
// the grid. False (after a failure) when it cannot be made.
inline bool longterm_on_square(const std::filesystem::path& folder, int size) {
  std::filesystem::create_directories(folder);
  bundled::copy_example_inputs("longterm", folder);
  // The generated grid takes the example's place; the index maps follow it.
  const std::string rows_cols = std::to_string(size);
  if (generate(folder, "square", "--rows " + rows_cols + " --cols " + rows_cols + " --cell 30 --slope 0.02") != 0) {
    ADD_FAILURE() << "the watershed generator failed in " << folder;
    return false;
  }
  for (const char* map : {"soils.idx", "landuse.idx"})
    std::filesystem::copy_file(folder / "mask.asc", folder / map, std::filesystem::copy_options::overwrite_existing);
  const std::string project_path = (folder / "longterm.prj").string();
  std::string project = read_file(project_path);
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"ROWS 10\n", "ROWS " + rows_cols + "\n"},
        {"COLS 12\n", "COLS " + rows_cols + "\n"}, {"OUTROW 10\n", "OUTROW " + rows_cols + "\n"},
        {"OUTCOL 12\n", "OUTCOL " + rows_cols + "\n"}, {"TIMESTEP 30.00\n", "TIMESTEP 60.00\n"}}) {
    if (!replace_first(project, from, to)) {
      ADD_FAILURE() << "the example's project has no " << from;
      return false;
    }
  }
  write_file(project_path, project);
  return true;
}

// Every file of `first` but those in `skip` is the same, byte for byte, in
// `second`. Returns the number of files compared.
inline int compare_output_files(const std::filesystem::path& first, const std::filesystem::path& second,
                                const std::set<std::string>& skip) {
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(first)) {
    const std::string name = entry.path().filename().string();
    if (skip.count(name) != 0) continue;
    EXPECT_TRUE(read_file(entry.path().string()) == read_file((second / name).string())) << name << " differs";
    ++compared;
  }
  return compared;
}

}  // namespace validation
