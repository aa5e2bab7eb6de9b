// Test fixture: the bundled basin, cut short, with an inset mask across its
// valley for the XY boundary outputs, and a reader of those outputs' rows.
#pragma once
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/validation/validation_support.h"

namespace xy_fixture {

// Copies the basin example into `folder`, runs it for `minutes`, gives its
// channel nodes positions (node k in row k + 4 of column 50) and writes the
// inset mask inset.msk (rows 30 to 50, columns 40 to 60). `cards` are
// appended to basin.prj, which runs on one thread. Returns the number of the inset's edge cells.
inline int basin_with_inset(const std::filesystem::path& folder, const std::string& cards, int minutes = 30) {
  bundled::copy_example_inputs("basin", folder);
  const std::string project = (folder / "basin.prj").string();
  std::string prj = read_file(project);
  validation::replace_first(prj, "TOT_TIME 360", "TOT_TIME " + std::to_string(minutes));
  write_file(project, prj + cards + "NUM_THREADS 1\n");
  const std::string channel = (folder / "basin.chn").string();
  std::istringstream chn(read_file(channel));
  std::string line;
  std::string with_xy;
  while (std::getline(chn, line)) {
    with_xy += line + "\n";
    if (line.rfind("NODE ", 0) == 0) {
      const int k = std::stoi(line.substr(5));
      with_xy += "X_Y 1485.0 " + std::to_string(2400.0 - (k + 3.5) * 30.0) + "\n";
    }
  }
  write_file(channel, with_xy);
  std::string inset = "north: 2400.00\nsouth: 0.00\neast: 3000.00\nwest: 0.00\nrows: 80\ncols: 100\n";
  int edge_cells = 0;
  for (int r = 1; r <= 80; ++r) {
    for (int c = 1; c <= 100; ++c) {
      const bool set = r >= 30 && r <= 50 && c >= 40 && c <= 60;
      if (set && (r == 30 || r == 50 || c == 40 || c == 60)) ++edge_cells;
      inset += set ? "1 " : "0 ";
    }
    inset += "\n";
  }
  write_file((folder / "inset.msk").string(), inset);
  return edge_cells;
}

// The rows of an XY output: the lines after its header lines, the end mark
// included.
inline std::vector<std::string> rows_of(const std::string& text, int header_lines) {
  std::istringstream in(text);
  std::vector<std::string> rows;
  std::string line;
  for (int k = 0; k < header_lines && std::getline(in, line); ++k) {
  }
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

}  // namespace xy_fixture
