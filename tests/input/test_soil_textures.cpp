// The table of soil parameters by texture in docs/cards.md: its rows must
// read as rows of the GREEN_AMPT_INFILTRATION block that the program takes,
// so that a value mistyped outside a column's range is caught here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/card_reference.h"
#include "input/mapping_table.h"
#include "input/soil_textures.h"
#include "input/table_ranges.h"

namespace {

// The cells of the texture table's rows: texture name, then the values.
std::vector<std::vector<std::string>> texture_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t head = text.find("| texture |");
  if (head == std::string::npos) return rows;
  std::size_t at = text.find('\n', text.find('\n', head) + 1) + 1;  // past the head and rule lines
  while (at < text.size() && text[at] == '|') {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    std::vector<std::string> cells;
    for (std::size_t p = 1; p < line.size();) {
      const std::size_t bar = line.find('|', p);
      std::string cell = line.substr(p, bar - p);
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
      p = bar + 1;
    }
    rows.push_back(cells);
    at = end + 1;
  }
  return rows;
}

TEST(SoilTextureTable, RowsAreValidGreenAmptRows) {
  const auto rows = texture_rows(soil_texture_reference_text());
  ASSERT_EQ(rows.size(), 11u);
  const int columns = mapping_table_columns(block_green_ampt);
  ASSERT_EQ(columns, 7);
  mapping_table_rows table;
  ASSERT_TRUE(allocate_table_rows(table, static_cast<int>(rows.size()), columns));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(rows[r].empty() ? std::string("(empty row)") : rows[r][0]);
    ASSERT_EQ(rows[r].size(), static_cast<std::size_t>(columns) + 1);
    const int i = static_cast<int>(r) + 1;
    table.ids[static_cast<std::size_t>(i)] = i;
    for (int k = 1; k <= columns; ++k) {
      const std::string& cell = rows[r][static_cast<std::size_t>(k)];
      char* end = nullptr;
      table.values[i][k] = std::strtod(cell.c_str(), &end);
      EXPECT_TRUE(!cell.empty() && *end == '\0') << "column " << k << ": \"" << cell << "\"";
    }
    // The checks made where the values are used: KSAT and PSI at the first
    // Green-Ampt step, POROSITY and RESID_SAT by the redistribution. The
    // water contents must also lie in their physical order.
    const double ksat = table.values[i][1], psi = table.values[i][2], porosity = table.values[i][3];
    const double residual = table.values[i][5], field_capacity = table.values[i][6], wilting = table.values[i][7];
    EXPECT_GT(ksat, 0.0);
    EXPECT_GT(psi, 0.0);
    EXPECT_TRUE(porosity > 0.0 && porosity <= 1.0) << porosity;
    EXPECT_TRUE(residual >= 0.0 && residual < wilting && wilting < field_capacity && field_capacity < porosity)
        << residual << " " << wilting << " " << field_capacity << " " << porosity;
  }
  table.count = static_cast<int>(rows.size());
  table.columns = columns;
  table.largest_id = table.count;
  EXPECT_TRUE(check_table_ranges(table, "GREEN_AMPT_INFILTRATION", generic_table_ranges(block_green_ampt)));
  EXPECT_EQ(rows.front()[0], "sand");
  EXPECT_EQ(rows.back()[0], "clay");
}

TEST(SoilTextureTable, StandsUnderTheGreenAmptBlock) {
  std::string problems;
  const std::string text = card_reference_text(problems);
  const std::size_t block = text.find("\n### `GREEN_AMPT_INFILTRATION`\n");
  const std::size_t next = text.find("\n### ", block + 1);
  const std::size_t table = text.find(soil_texture_reference_text());
  ASSERT_NE(block, std::string::npos);
  ASSERT_NE(table, std::string::npos);
  EXPECT_TRUE(table > block && table < next);
}

// Every GREEN_AMPT_INFILTRATION row of the bundled examples and of the
// documents' project listings whose description is a texture's name holds
// that texture's values of the table: a project a user copies starts from
// the table's soil. A row whose description says more ("Sealed loam (takes
// no water)") names why its values differ.
TEST(SoilTextureTable, ExamplesRowsNamedForATextureHoldItsValues) {
  const std::filesystem::path source(WADRO_SOURCE_DIR);
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"examples", "docs"})
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".cmt" || ext == ".md")) files.push_back(entry.path());
    }
  std::sort(files.begin(), files.end());
  int checked = 0;
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    bool block = false;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (line.rfind("GREEN_AMPT_INFILTRATION", 0) == 0) {
        block = true;
        continue;
      }
      if (line.find_first_not_of(" \t\r") == std::string::npos || line.rfind("```", 0) == 0) block = false;
      if (!block || line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || line.size() <= 86) continue;
      std::string name = line.substr(6, 80);
      name.erase(name.find_last_not_of(' ') + 1);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      for (const soil_texture& t : soil_textures()) {
        if (name != t.name) continue;
        SCOPED_TRACE(file.string() + ":" + std::to_string(number));
        std::istringstream values(line.substr(86));
        std::vector<double> row;
        for (double v; values >> v;) row.push_back(v);
        EXPECT_EQ(row, (std::vector<double>{t.ksat, t.psi, t.porosity, t.pore_index, t.residual, t.field_capacity,
                                            t.wilting}));
        ++checked;
      }
    }
  }
  // The examples' loams, sandy loams and silt loams (basin, erosion, the
  // DEM's creek and window, groundwater, longterm, the DEM page).
  EXPECT_GE(checked, 12);
}

}  // namespace
