// A project file's text with cards put in: each card of `cards` takes the
// place of the project's card of the same first word, or is added after its
// last line when the project has none. Blank lines of `cards` are skipped.
#pragma once
#include <sstream>
#include <string>
#include <vector>

inline std::string project_with_cards(const std::string& base, const std::string& cards) {
  const auto first_word = [](const std::string& line) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    return word;
  };
  std::vector<std::string> lines;
  std::istringstream in(base);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::istringstream changes(cards);
  for (std::string card; std::getline(changes, card);) {
    const std::string word = first_word(card);
    if (word.empty()) continue;
    bool replaced = false;
    for (std::string& line : lines) {
      if (first_word(line) == word) {
        line = card;
        replaced = true;
        break;
      }
    }
    if (!replaced) lines.push_back(card);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}
