// The cards of the card reference (docs/cards.md) that the matrix reaches:
// a card counts as reached when the project of a case, or of a twin run
// beside a case, holds it. A card no case holds needs a reason in the
// matrix's table (or a "No effect." mark in the reference itself); one
// without either is a failure of its own class in the report.
#pragma once
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/option_matrix/matrix.h"

namespace matrix {

// Card word (capitals) -> why no case holds it.
const std::map<std::string, std::string>& card_reasons();

struct card_coverage {
  std::vector<std::pair<std::string, std::string>> excused;  // held by no case: card, reason
  std::vector<std::string> unexplained;                      // held by no case and given no reason
  std::vector<std::string> stale;                            // given a reason in the table, yet a case holds it
};

// The cards of `reference` (the text of docs/cards.md, one table row a
// card: "| `CARD` | ...") against the card words some case holds.
card_coverage cover_cards(const std::string& reference, const std::set<std::string>& held);

// The card words (capitals) of a case's project and of the projects of its
// twins whose kinds ran (`twin_kinds`): a split twin's halves hold the
// hot-start cards.
std::set<std::string> held_cards(const project& p, const std::set<std::string>& twin_kinds);

}  // namespace matrix
