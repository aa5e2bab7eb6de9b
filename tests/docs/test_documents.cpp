// The documents as a reader follows them: every link leads to a file and a
// heading that exist, the index lists every document, and the README's
// table of processes names every option a project can switch on and every
// option the program refuses as not built.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input/card_reference.h"
#include "tests/docs/document_pages.h"

namespace {

namespace fs = std::filesystem;

const fs::path docs_root = WADRO_SOURCE_DIR;

// The file a link of page `from` leads to, relative to the source tree.
fs::path linked_file(const fs::path& from, const std::string& target) {
  const std::string path = target.substr(0, target.find('#'));
  return path.empty() ? from : (from.parent_path() / path).lexically_normal();
}

TEST(Documents, EveryLinkLeadsToAFileAndAHeadingThatExist) {
  const std::vector<fs::path> pages = documents::markdown_files();
  ASSERT_GT(pages.size(), 10u);
  int links = 0;
  for (const fs::path& page : pages) {
    for (const documents::link& l : documents::page_links(documents::read_page(page))) {
      ++links;
      EXPECT_EQ(documents::link_fault(page, l.target), "") << page.string() << ":" << l.line << ": " << l.target;
    }
  }
  EXPECT_GT(links, 50);
}

// The anchors a heading gets, as the pages' links must write them.
TEST(Documents, HeadingAnchorsFollowThePagesRule) {
  const std::string page =
      "# Soil parameters by texture\n## 7. Channels\n```\n# not a heading\n```\n### `CONTAMINANT_TRANSPORT`\n"
      "## Lakes\n## Lakes\n#hashtag\n";
  const std::vector<std::string> want = {"soil-parameters-by-texture", "7-channels", "contaminant_transport", "lakes",
                                         "lakes-1"};
  EXPECT_EQ(documents::heading_anchors(page), want);
}

TEST(Documents, TheIndexListsEveryDocument) {
  const fs::path index = "docs/index.md";
  std::set<fs::path> listed;
  for (const documents::link& l : documents::page_links(documents::read_page(index))) {
    const fs::path file = linked_file(index, l.target);
    listed.insert(file);
    listed.insert(file / "README.md");  // a link to an example's folder
  }
  for (const fs::path& page : documents::markdown_files()) {
    if (page == index) continue;
    EXPECT_EQ(listed.count(page), 1u) << page.string() << " is not in docs/index.md";
  }
}

std::string readme_section(const std::string& readme, const std::string& heading) {
  const std::size_t start = readme.find("\n## " + heading + "\n");
  if (start == std::string::npos) return "";
  const std::size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool names_card(const std::string& text, const std::string& card) {
  return text.find("`" + card + "`") != std::string::npos;
}

// The project-file switches of the processes (cards written without a
// value, in the groups of the simulated processes) that have an effect.
std::vector<std::string> process_switches() {
  std::vector<std::string> cards;
  std::istringstream in(documents::read_page("docs/cards.md"));
  bool process_group = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) {
      process_group = line.rfind("## Overland flow", 0) == 0 || line.rfind("## Channels", 0) == 0 ||
                      line.rfind("## Precipitation", 0) == 0 || line.rfind("## Sediment", 0) == 0;
      continue;
    }
    if (!process_group || line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    if (cells.size() < 7) continue;
    const std::string card = cells[0].substr(cells[0].find('`') + 1, cells[0].rfind('`') - cells[0].find('`') - 1);
    const bool switch_card = cells[1].find_first_not_of(' ') != std::string::npos &&
                             cells[1].substr(cells[1].find_first_not_of(' '), 4) == "none";
    if (switch_card && cells[6].find(std::string(no_effect_mark)) == std::string::npos) cards.push_back(card);
  }
  return cards;
}

TEST(Readme, NamesEveryProcessSwitchAndEveryExample) {
  const std::string readme = documents::read_page("README.md");
  const std::string table = readme_section(readme, "What it simulates");
  const std::string not_built = readme_section(readme, "Not built");
  ASSERT_FALSE(table.empty());
  const std::vector<std::string> switches = process_switches();
  ASSERT_GT(switches.size(), 30u);
  for (const std::string& card : switches)
    EXPECT_TRUE(names_card(table, card) || names_card(not_built, card))
        << card << " switches a process on but the README's table does not name it";
  for (const auto& entry : fs::directory_iterator(docs_root / "examples")) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_NE(table.find("(examples/" + name), std::string::npos) << "examples/" << name << " has no row";
  }
}

// Every card the program refuses as not built is in the README's list.
TEST(Readme, NotBuiltListsEveryRefusedCard) {
  const std::string not_built = readme_section(documents::read_page("README.md"), "Not built");
  ASSERT_FALSE(not_built.empty());
  int refused = 0;
  for (const card_note& note : card_notes()) {
    if (note.about.find("refused (not simulated") == std::string_view::npos) continue;
    ++refused;
    EXPECT_TRUE(names_card(not_built, std::string(note.word))) << note.word << " is refused but not listed";
  }
  EXPECT_GE(refused, 6);
}

}  // namespace
