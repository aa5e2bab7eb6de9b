// Writes the reference of the project cards, docs/cards.md, from the card
// table:
//
//     card_reference docs/cards.md     (or with no argument: to standard output)
//
// It refuses to write when a card has no description or a description names
// no card; tests/input/test_card_reference.cpp checks that the document in
// the source tree is the one this program writes.
#include <cstdio>
#include <fstream>
#include <string>

#include "input/card_reference.h"

int main(int argc, char* argv[]) {
  // An option is never an output file: "--help" prints the usage rather
  // than writing the reference to a file of that name.
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    const bool help = argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
    std::fputs("Usage: card_reference [output file]\n", help ? stdout : stderr);
    return help ? 0 : 2;
  }
  std::string problems;
  const std::string text = card_reference_text(problems);
  if (!problems.empty()) {
    std::fprintf(stderr, "The card notes do not match the card table (input/card_reference.cpp):\n%s",
                 problems.c_str());
    return 1;
  }
  if (argc < 2) {
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "Error: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
