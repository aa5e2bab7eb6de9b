// Test helpers for the Markdown pages of docs/: the example files a page
// shows, its headings as GitHub anchors and its relative links.
#pragma once
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// The anchor GitHub gives a heading: lower case, letters, digits, '-' and
// '_' kept, blanks made '-', everything else dropped.
inline std::string doc_anchor(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

// The anchors of every heading of a page (outside code blocks).
inline std::set<std::string> doc_anchors(const std::string& page) {
  std::set<std::string> anchors;
  std::istringstream lines(page);
  std::string line;
  bool in_block = false;
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0) in_block = !in_block;
    if (in_block || line.empty() || line[0] != '#') continue;
    const std::size_t text = line.find_first_not_of('#');
    if (text == std::string::npos || line[text] != ' ') continue;
    anchors.insert(doc_anchor(line.substr(text + 1)));
  }
  return anchors;
}

// The targets of the Markdown links "[text](target)" of a piece of text.
inline std::vector<std::string> doc_link_targets(const std::string& text) {
  std::vector<std::string> targets;
  std::size_t at = 0;
  while ((at = text.find("](", at)) != std::string::npos) {
    const std::size_t end = text.find(')', at + 2);
    if (end == std::string::npos) break;
    targets.push_back(text.substr(at + 2, end - at - 2));
    at = end + 1;
  }
  return targets;
}
