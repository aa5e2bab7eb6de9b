// docs/cards.md against the card table it is made from, and the warning
// about the cards that have no effect.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text_reader.h"
#include "input/card_reference.h"
#include "input/cards.h"
#include "input/project_file.h"
#include "tests/input/record_dump.h"
#include "tests/support/bundled_examples.h"
#include "tests/support/stdout_capture.h"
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
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_FALSE(cells[1].empty());  // values
    EXPECT_FALSE(cells[3].empty());  // default
    EXPECT_FALSE(cells[6].empty());  // description
  }
  // Each group's heading and column header stand right before its first card.
  for (const card_group& group : card_groups()) {
    SCOPED_TRACE(std::string(group.title));
    const std::string head = "\n## " + std::string(group.title) +
                             "\n\n| card | values | unit | default | sets | switches on | what it does |\n"
                             "|---|---|---|---|---|---|---|\n| `" +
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
      {"EVENT_MIN_Q", {"number", "0.1", "`run_params.event_min_q`", "`run_params.event_min_q_on`"}},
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
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[1], r.cells[0]) << "values";
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(cells[i + 2], r.cells[i]) << "cell " << i + 2;
  }
}

// The cards without effect, in table order.
std::vector<const card_row*> cards_without_effect() {
  std::vector<const card_row*> rows;
  for (const card_row& row : card_table())
    if (row.no_effect) rows.push_back(&row);
  return rows;
}

// A project line that gives the card a well-formed value: a file name in a
// folder that does not exist, a number for each numeric target, the word a
// keyword card takes.
std::string line_giving(const card_row& row) {
  std::string line(row.word);
  std::size_t targets = 0;
  for_each_target(row.target, [&targets](std::string_view) { ++targets; });
  switch (row.kind) {
    case card_kind::path: return line + " absent_folder/" + lower_case(line) + ".txt";
    case card_kind::real:
      for (std::size_t i = 0; i < targets; ++i) line += " 1.5";
      return line;
    case card_kind::integer:
      for (std::size_t i = 0; i < targets; ++i) line += " 3";
      return line;
    case card_kind::nutrient: return line + " 2.5";
    case card_kind::keyword:
      if (row.word == "CALIB_COMP_DATA") return line + " EVENT";
      if (row.word == "CALIB_OBJ_FUNC") return line + " HMLE";
      ADD_FAILURE() << "no value known for the keyword card " << row.word;
      return line;
    default: return line;
  }
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The document says of each card whether it has an effect: exactly the
// cards the table flags begin their description with the mark.
TEST(CardReference, CardsWithoutEffectAreMarkedInTheDocumentAndNoOthers) {
  const std::string document = read_file(std::string(WADRO_SOURCE_DIR) + "/docs/cards.md");
  ASSERT_FALSE(document.empty()) << "docs/cards.md is missing; " << regenerate;
  const std::string mark(no_effect_mark);
  std::size_t flagged = 0;
  for (const card_row& row : card_table()) {
    SCOPED_TRACE(std::string(row.word));
    const auto cells = row_cells(document, row.word);
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[6].rfind(mark, 0) == 0, row.no_effect) << cells[6];
    EXPECT_EQ(cells[6].find(mark, 1), std::string::npos) << cells[6];
    if (row.no_effect) ++flagged;
  }
  EXPECT_EQ(count_of(document, "| " + mark + " "), flagged);
  // The old words that are accepted or skipped stay silent.
  for (const char* word : {"LAKE", "LAKES_MASK", "FLINE", "RADAR_INTENSITY", "KORNS_WAVES", "NTR_SUM", "VYN"}) {
    SCOPED_TRACE(word);
    ASSERT_NE(find_card(word), nullptr);
    EXPECT_FALSE(find_card(word)->no_effect);
  }
  // Cards whose values nothing reads, and cards that do act though they sit
  // among them.
  for (const char* word :
       {"SUPPRESS_PRINTING", "CELL_HYDRO", "DAILY_OUTPUT", "UNIF_AREA_REDUCTION", "INITIAL_DEPTH", "SOIL_ERODABILITY",
        "CROP_MANAGEMENT", "CONSERVATION_PRACTICE", "SAND_MAP", "SILT_MAP", "M_LAKE", "NO2_KM", "DP_KOC",
        "EROSIVITY_TO_OMBA", "CROP_FACT_TO_OMBA", "NET_EROSION_TO_OMBA", "EROSIVITY_FROM_OMBA", "CROP_FACT_FROM_OMBA",
        "ET_DEMAND_FROM_OMBA", "OV_DECAY_COEF", "OV_DISP_COEF", "OV_UPTAKE_RATE", "OV_MASS_LOAD"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(find_card(word)->no_effect);
  }
  for (const char* word : {"STORAGE_CAPACITY", "AREA_REDUCTION", "SAND_SIZE", "MOIST_TO_OMBA", "KINETICS_TIMESTEP_FACTOR",
                           "PROJECT_FOLDER", "GW_BOUNDFILE", "OV_PUMP"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(find_card(word)->no_effect);
  }
}

// Reading a project warns once about each card without effect that it
// gives, however often it gives it, and about no other card; a quiet
// toolbox run is not warned.
TEST(CardReference, ProjectReadWarnsOnceAboutEachCardWithoutEffect) {
  temp_dir dir;
  std::string project = "WADROPROJECT\nROWS 4\nMANNING_N 0.05\nLAKE\n";
  for (int twice = 0; twice < 2; ++twice)
    for (const card_row* row : cards_without_effect()) project += line_giving(*row) + "\n";
  const std::string path = dir.file("all.prj");
  write_file(path, project);
  const std::string out = stdout_of([&] { dump_project_file(path, 0); });
  for (const card_row* row : cards_without_effect()) {
    SCOPED_TRACE(std::string(row->word));
    EXPECT_EQ(count_of(out, no_effect_warning(row->word) + "\n"), 1u);
  }
  EXPECT_EQ(count_of(out, " is accepted and has no effect in this program"), cards_without_effect().size()) << out;
  EXPECT_EQ(stdout_of([&] { dump_project_file(path, 1); }), "");
}

// The program as a user runs it.
int status_of_run(const temp_dir& dir, const std::string& args, std::string& out) {
  const std::string out_file = dir.file("console.txt");
  const std::string command = "cd '" + dir.path().string() + "' && '" + std::string(WADRO_BINARY) + "' " + args +
                              " < /dev/null > '" + out_file + "' 2>&1";
  const int raw = std::system(command.c_str());
  out = read_file(out_file);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A run that gives every card without effect, naming files that do not
// exist, ends normally with one warning a card and the same results as the
// run without them.
TEST(CardReference, RunWithEveryCardWithoutEffectEndsNormallyWithItsResults) {
  temp_dir plain;
  temp_dir with_cards;
  bundled::copy_example_inputs("minimal", plain.path());
  bundled::copy_example_inputs("minimal", with_cards.path());
  std::string cards;
  for (const card_row* row : cards_without_effect()) cards += line_giving(*row) + "\n";
  write_file(with_cards.file("minimal.prj"), read_file(with_cards.file("minimal.prj")) + cards);

  std::string plain_out;
  ASSERT_EQ(status_of_run(plain, "minimal.prj", plain_out), 0) << plain_out;
  std::string out;
  ASSERT_EQ(status_of_run(with_cards, "minimal.prj", out), 0) << out;
  for (const card_row* row : cards_without_effect()) {
    SCOPED_TRACE(std::string(row->word));
    EXPECT_EQ(count_of(out, no_effect_warning(row->word) + "\n"), 1u);
  }
  EXPECT_EQ(count_of(plain_out, " is accepted and has no effect"), 0u);
  const std::string hydrograph = read_file(plain.file("minimal.otl"));
  ASSERT_FALSE(hydrograph.empty());
  EXPECT_EQ(read_file(with_cards.file("minimal.otl")), hydrograph);
  EXPECT_FALSE(std::filesystem::exists(with_cards.path() / "absent_folder"));
}

}  // namespace
