// Test helpers for the Markdown pages of docs/: the example files a page
// shows, its headings as GitHub anchors and its relative links.
#pragma once
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/docs/document_pages.h"
#include "tests/support/temp_dir.h"

// The text of a page of the source tree, e.g. doc_page("docs/cards.md").
inline std::string doc_page(const std::string& relative) {
  return read_file(std::string(WADRO_SOURCE_DIR) + "/" + relative);
}

// The files a page shows: a code block whose fence line is
// "```text file=NAME" holds the whole file NAME. Empty when a block is not
// closed or a name is shown twice (the caller's check then fails).
inline std::map<std::string, std::string> doc_example_files(const std::string& page) {
  std::map<std::string, std::string> files;
  std::istringstream lines(page);
  std::string line;
  std::string name;
  std::string text;
  bool in_block = false;
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0) {
      if (in_block) {
        if (!name.empty() && !files.emplace(name, text).second) return {};
        in_block = false;
      } else {
        in_block = true;
        text.clear();
        const std::size_t at = line.find(" file=");
        name = at == std::string::npos ? std::string() : line.substr(at + 6);
      }
      continue;
    }
    if (in_block) text += line + "\n";
  }
  if (in_block) return {};
  return files;
}

// The anchors of every heading of a page (outside code blocks), as GitHub
// makes them.
inline std::set<std::string> doc_anchors(const std::string& page) {
  const std::vector<std::string> anchors = documents::heading_anchors(page);
  return {anchors.begin(), anchors.end()};
}

// The targets of the relative Markdown links "[text](target)" of a piece of text.
inline std::vector<std::string> doc_link_targets(const std::string& text) {
  std::vector<std::string> targets;
  for (const documents::link& l : documents::page_links(text)) targets.push_back(l.target);
  return targets;
}
