// The calibration example's strip twin (examples/calibration) for the SCE
// and Monte Carlo checks: a strip of 60 x 1 cells of 30 m on slope 0.05
// under 100 mm/h for 15 minutes, 60 minutes in 5 s steps, its Manning n the
// replacement parameter [ROUGH]. Its observations are the outlet peak and
// volume the model gives at n = 0.05.
#pragma once
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/validation/validation_support.h"

namespace calibration_twin {

// Copies the example into `folder`; threads > 0 adds a NUM_THREADS card to
// its project.
inline void make(const std::filesystem::path& folder, int threads) {
  std::filesystem::create_directories(folder);
  bundled::copy_example_inputs("calibration", folder);
  if (threads > 0) {
    const std::string project_path = (folder / "twin.prj").string();
    write_file(project_path, read_file(project_path) + "NUM_THREADS " + std::to_string(threads) + "\n");
  }
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace calibration_twin
