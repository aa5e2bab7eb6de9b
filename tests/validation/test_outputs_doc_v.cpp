// docs/outputs.md against what the bundled examples write. Each example is
// run by the program as its README says, in a folder of its own: every file
// the run leaves there must match a line of the page's index of files (so
// an output the page does not name fails), and the files whose columns the
// page lists in a table must have that many columns on every line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/validation/validation_support.h"

namespace fs = std::filesystem;

namespace {

// The page's index (the file patterns of its first column) and its column
// tables (the table after each "<!-- columns: KEY -->": its number of rows,
// and the column names of a table with a "name" column).
struct odoc_page {
  std::vector<std::string> patterns;
  std::map<std::string, int> columns;
  std::map<std::string, std::vector<std::string>> names;
};

// The texts between backquotes of a table cell.
std::vector<std::string> odoc_quoted(const std::string& cell) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = cell.find('`', at)) != std::string::npos) {
    const std::size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    out.push_back(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}

bool odoc_table_line(const std::string& line) { return !line.empty() && line[0] == '|'; }

odoc_page read_odoc_page() {
  odoc_page page;
  std::vector<std::string> lines;
  std::istringstream in(read_file(std::string(WADRO_SOURCE_DIR) + "/docs/outputs.md"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string marker = "<!-- columns: ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "## Index of files") {
      // The table's rows after its header and separator, up to the next heading.
      std::size_t row = 0;
      for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("## ", 0) != 0; ++j) {
        if (!odoc_table_line(lines[j])) continue;
        if (row++ < 2) continue;
        const std::size_t end = lines[j].find('|', 1);
        for (const std::string& p : odoc_quoted(lines[j].substr(1, end - 1))) page.patterns.push_back(p);
      }
    }
    if (lines[i].rfind(marker, 0) == 0) {
      const std::string key = lines[i].substr(marker.size(), lines[i].find(" -->") - marker.size());
      int rows = 0;
      const bool named = i + 1 < lines.size() && lines[i + 1].find("| name |") != std::string::npos;
      for (std::size_t j = i + 3; j < lines.size() && odoc_table_line(lines[j]); ++j) {
        ++rows;
        if (!named) continue;
        const std::size_t second = lines[j].find('|', 1);
        const std::size_t third = lines[j].find('|', second + 1);
        for (const std::string& n : odoc_quoted(lines[j].substr(second + 1, third - second - 1)))
          page.names[key].push_back(n);
      }
      EXPECT_EQ(page.columns.count(key), 0u) << key << " has two column tables";
      page.columns[key] = rows;
    }
  }
  return page;
}

// The cards of a project file: word (upper case) -> its first value.
std::map<std::string, std::string> odoc_project_cards(const fs::path& project) {
  std::map<std::string, std::string> cards;
  std::istringstream in(read_file(project.string()));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word;
    std::string value;
    if (!(words >> word >> value) || word[0] == '#') continue;
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
    cards[word] = value;
  }
  return cards;
}

std::string odoc_escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// The expression a pattern of the index stands for in a run of the project
// with `cards`: <CARD> is the card's file name, <FAMILY_XXX> the name of any
// card of the family, a lower-case <word> any name without a folder, NNNN
// four digits. False when the pattern names a card the project lacks.
bool odoc_expression(const std::string& pattern, const std::map<std::string, std::string>& cards, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern.compare(i, 4, "NNNN") == 0) {
      out += "[0-9]{4}";
      i += 4;
      continue;
    }
    if (pattern[i] != '<') {
      out += odoc_escaped(std::string(1, pattern[i++]));
      continue;
    }
    const std::size_t end = pattern.find('>', i);
    if (end == std::string::npos) return false;
    const std::string inside = pattern.substr(i + 1, end - i - 1);
    i = end + 1;
    const bool card = !inside.empty() && std::all_of(inside.begin(), inside.end(), [](unsigned char c) {
      return std::isupper(c) || std::isdigit(c) || c == '_';
    });
    if (!card) {
      out += "[^/]+";
      continue;
    }
    std::vector<std::string> names;
    const std::string family = "_XXX";
    if (inside.size() > family.size() && inside.compare(inside.size() - family.size(), family.size(), family) == 0) {
      const std::string stem = inside.substr(0, inside.size() - 3);
      for (const auto& [word, value] : cards)
        if (word.rfind(stem, 0) == 0) names.push_back(value);
    } else if (const auto found = cards.find(inside); found != cards.end()) {
      names.push_back(found->second);
    }
    if (names.empty()) return false;
    std::string alternatives;
    for (const std::string& name : names) alternatives += (alternatives.empty() ? "" : "|") + odoc_escaped(name);
    out += "(" + alternatives + ")";
  }
  return true;
}

// True when a pattern has neither a card nor a fixed letter or digit (such
// as the prefix rule "NNNN_<file>"): it would match any name.
bool odoc_wildcard(const std::string& pattern) {
  std::string fixed = std::regex_replace(pattern, std::regex("<[^>]*[a-z][^>]*>"), "");
  fixed = std::regex_replace(fixed, std::regex("NNNN"), "");
  return std::none_of(fixed.begin(), fixed.end(), [](unsigned char c) { return std::isalnum(c); });
}

// True when `name` (a path relative to the run's folder) matches a pattern
// of the index; a run-number prefix NNNN_ is taken off when the index has
// its line.
bool odoc_listed(const std::string& name, const odoc_page& page, const std::map<std::string, std::string>& cards) {
  const auto matches = [&](const std::string& file) {
    for (const std::string& pattern : page.patterns) {
      if (odoc_wildcard(pattern)) continue;
      std::string expression;
      if (odoc_expression(pattern, cards, expression) && std::regex_match(file, std::regex(expression))) return true;
    }
    return false;
  };
  if (matches(name)) return true;
  const bool prefix_listed =
      std::find(page.patterns.begin(), page.patterns.end(), "NNNN_<file>") != page.patterns.end();
  return prefix_listed && std::regex_match(name, std::regex("[0-9]{4}_.+")) && matches(name.substr(5));
}

// The blank-separated fields of each non-empty line of a file.
std::vector<int> odoc_field_counts(const fs::path& file) {
  std::vector<int> counts;
  std::istringstream in(read_file(file.string()));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    int n = 0;
    for (std::string word; words >> word;) ++n;
    if (n > 0) counts.push_back(n);
  }
  return counts;
}

// A file whose column table has the key; `header` when its first line names
// the columns as the table does.
struct odoc_columns {
  const char* key;
  const char* file;
  bool header = false;
};

struct odoc_example {
  const char* folder;   // under examples/
  const char* args;     // the command line of its README
  const char* project;  // the project its model runs read
  std::vector<odoc_columns> columns;
};

void PrintTo(const odoc_example& e, std::ostream* os) { *os << e.folder << ": wadro " << e.args; }

// Every bundled example as its README runs it (the calibration example's
// Monte Carlo mode with 3 draws instead of 200).
const std::vector<odoc_example>& odoc_examples() {
  static const std::vector<odoc_example> examples = {
      {"minimal", "minimal.prj", "minimal.prj", {{"OUTLET_HYDRO", "minimal.otl"}}},
      {"plane", "plane.prj", "plane.prj", {{"OUTLET_HYDRO", "plane.otl"}, {"SIG_OUTLET_HYDRO", "plane.hyd"}}},
      {"basin", "basin.prj", "basin.prj", {{"OUTLET_HYDRO", "basin.otl"}}},
      {"basin", "basin_pump.prj", "basin_pump.prj", {}},
      {"basin", "basin_quality.prj", "basin_quality.prj", {}},
      {"dem", "creek.prj", "creek.prj", {}},
      {"drains", "drains.prj", "drains.prj", {}},
      {"erosion", "erosion.prj", "erosion.prj", {{"OUTLET_SED_FLUX", "erosion.sed"}}},
      {"groundwater", "groundwater.prj", "groundwater.prj", {}},
      {"longterm", "longterm.prj", "longterm.prj", {{"OUTLET_HYDRO", "longterm.otl"}, {"evap_out", "evap_out", true}}},
      {"nutrients",
       "nutrients.prj",
       "nutrients.prj",
       {{"OUT_HYD_XXX", "no3_outlet.conc"}, {"OUT_HYD_XXX", "no3_outlet.mass"}}},
      {"calibration", "-c sce.in", "twin.prj", {}},
      {"calibration", "-m3 mc.in", "twin.prj", {}},
      {"toolbox", "-slm strip.pst", "strip.prj", {}},
  };
  return examples;
}

class OutputsDocExamples : public testing::TestWithParam<odoc_example> {};

TEST(OutputsDocPage, HasItsIndexAndColumnTables) {
  const odoc_page page = read_odoc_page();
  EXPECT_GE(page.patterns.size(), 60u);
  for (const char* name : {"<SUMMARY>", "<OUTLET_HYDRO>", "maskmap", "out_time.out", "bad_thalweg.out",
                           "short_links.out", "NNNN_<file>"})
    EXPECT_NE(std::find(page.patterns.begin(), page.patterns.end(), name), page.patterns.end()) << name;
  for (const char* key : {"OUTLET_HYDRO", "SIG_OUTLET_HYDRO", "OUTLET_SED_FLUX", "OUT_HYD_XXX", "evap_out"})
    EXPECT_GE(page.columns.count(key) ? page.columns.at(key) : 0, 2) << key;
}

// A new example folder needs its runs in the table above.
TEST(OutputsDocPage, RunsEveryBundledExample) {
  std::set<std::string> covered;
  for (const odoc_example& e : odoc_examples()) covered.insert(e.folder);
  for (const auto& entry : fs::directory_iterator(bundled::examples_dir)) {
    if (entry.is_directory()) {
      EXPECT_EQ(covered.count(entry.path().filename().string()), 1u) << entry.path();
    }
  }
}

TEST_P(OutputsDocExamples, EveryFileItWritesIsOnThePage) {
  const odoc_example& e = GetParam();
  const odoc_page page = read_odoc_page();
  temp_dir dir;
  bundled::copy_example_inputs(e.folder, dir.path());
  const std::vector<std::string>& listed = bundled::example_inputs(e.folder);
  const std::set<std::string> inputs(listed.begin(), listed.end());
  ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, e.args), 0) << read_file(dir.file("console.txt"));

  const auto cards = odoc_project_cards(dir.path() / e.project);
  int written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), dir.path()).generic_string();
    if (inputs.count(name) != 0 || name == "console.txt") continue;
    ++written;
    EXPECT_TRUE(odoc_listed(name, page, cards)) << name << " is not in the index of docs/outputs.md";
  }
  EXPECT_GE(written, 3) << "the summary, the outlet hydrograph and maskmap at least";

  for (const odoc_columns& c : e.columns) {
    SCOPED_TRACE(std::string(c.key) + ", " + c.file);
    const auto found = page.columns.find(c.key);
    ASSERT_NE(found, page.columns.end()) << "docs/outputs.md has no column table for " << c.key;
    const std::vector<int> counts = odoc_field_counts(dir.path() / c.file);
    ASSERT_GE(counts.size(), 2u);
    for (const int n : counts) EXPECT_EQ(n, found->second);
    if (c.header) {
      const std::string text = read_file(dir.file(c.file));
      std::istringstream first(text.substr(0, text.find('\n')));
      std::vector<std::string> header;
      for (std::string word; first >> word;) header.push_back(word);
      EXPECT_EQ(header, page.names.count(c.key) ? page.names.at(c.key) : std::vector<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bundled, OutputsDocExamples, testing::ValuesIn(odoc_examples()),
                         [](const testing::TestParamInfo<odoc_example>& info) {
                           std::string name = std::string(info.param.folder) + "_" + info.param.args;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
