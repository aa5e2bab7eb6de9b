// docs/cards.md against the card table it is made from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/card_reference.h"
#include "input/cards.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string regenerate =
    "regenerate it from the source folder with: cmake --build build --target card_reference && "
    "build/card_reference docs/cards.md";

std::string reference() {
  std::string problems;
  const std::string text = card_reference_text(problems);
  EXPECT_EQ(problems, "") << "every card needs its note in input/card_reference.cpp";
  return text;
}

// The cells of the document row of a card word (empty when it has none).
std::vector<std::string> row_cells(const std::string& text, std::string_view word) {
  const std::size_t at = text.find("\n| `" + std::string(word) + "` | ");
  if (at == std::string::npos) return {};
  const std::string line = text.substr(at + 3, text.find('\n', at + 1) - at - 5);
  std::vector<std::string> cells;
  std::size_t pos = 0;
  for (std::size_t bar; (bar = line.find(" | ", pos)) != std::string::npos; pos = bar + 3)
    cells.push_back(line.substr(pos, bar - pos));
  cells.push_back(line.substr(pos));
  return cells;
}

TEST(CardReference, DocumentIsTheOneTheCardTableMakes) {
  const std::string text = reference();
  const std::string document = read_file(std::string(WADRO_SOURCE_DIR) + "/docs/cards.md");
  ASSERT_FALSE(document.empty()) << "docs/cards.md is missing; " << regenerate;
  EXPECT_TRUE(document == text) << "docs/cards.md differs from the card table; " << regenerate;
}

TEST(CardReference, EveryCardHasAFullRowInTableOrder) {
  const std::string text = reference();
  std::size_t last = 0;
  for (const card_row& row : card_table()) {
    SCOPED_TRACE(std::string(row.word));
    const std::size_t at = text.find("\n| `" + std::string(row.word) + "` | ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, last);
    last = at;
    const auto cells = row_cells(text, row.word);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_FALSE(cells[1].empty());  // values
    EXPECT_FALSE(cells[2].empty());  // default
    EXPECT_FALSE(cells[5].empty());  // description
  }
  // Each group's heading and column header stand right before its first card.
  for (const card_group& group : card_groups()) {
    SCOPED_TRACE(std::string(group.title));
    const std::string head = "\n## " + std::string(group.title) +
                             "\n\n| card | values | default | sets | switches on | what it does |\n"
                             "|---|---|---|---|---|---|\n| `" +
                             std::string(group.first) + "` | ";
    EXPECT_NE(text.find(head), std::string::npos);
  }
}

TEST(CardReference, RowsShowValuesDefaultsFieldsAndSwitches) {
  const std::string text = reference();
  struct expected_row {
    const char* word;
    std::vector<std::string> cells;  // values, default, sets, switches on
  };
  const std::vector<expected_row> rows = {
      {"START_DATE",
       {"whole numbers: year, month, day", "0 0 0",
        "`settings.start_year`, `settings.start_month`, `settings.start_day`", ""}},
      {"EVENT_MIN_Q", {"number", "0.1", "`run_params.event_min_q`", ""}},
      {"X_FREQ", {"whole number", "-1", "`run_params.x_freq`", ""}},
      {"GREEN_AMPT", {"none", "-", "`settings.infiltration_scheme` = 1", ""}},
      {"GMT", {"number", "0", "`settings.gmt`", "`settings.gmt_on`"}},
      {"OV_PUMP", {"file name", "none", "`run_params.ov_pump`", "`run_params.ov_pump_on`"}},
      {"INTERCEPTION",
       {"none", "off", "", "`run_params.interception_coeff_on`, `run_params.interception_storage_on`"}},
      {"M_LAKE", {"number", "10", "`run_params.m_lake`; `run_params.m_lake_mode` = 0", ""}},
      {"ALPHA", {"number, printed only", "-", "", ""}},
      {"NUM_THREADS", {"whole number, acts at once", "-", "", ""}},
      {"OVERTYPE", {"whole number, or explicit, ade or ade-pc", "2", "`run_params.overtype`", ""}},
      {"OV_INIT_NO3", {"number, file name or none", "-", "nutrient overland initial values, slot 1", ""}},
      {"NO3_KOC", {"number", "-", "`run_params.nsm_k_values` slot 7", ""}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.word);
    const auto cells = row_cells(text, r.word);
    ASSERT_EQ(cells.size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(cells[i + 1], r.cells[i]) << "cell " << i + 1;
  }
}

}  // namespace
