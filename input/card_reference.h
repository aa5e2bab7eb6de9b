// The reference of the project cards (docs/cards.md), made from the card
// table: every card word with the values it takes, its default, the record
// fields it sets and the switches it turns on, grouped as a project file
// groups them, with a short description of each card (marked for the cards
// that have no effect).
#pragma once
#include <string>
#include <string_view>
#include <vector>

// One group of cards: the rows of the card table from `first` up to the
// first card of the next group.
struct card_group {
  std::string_view first;
  std::string_view title;
};
// The groups in table order.
const std::vector<card_group>& card_groups();

// What a user is told of one card beyond what its row says: the values it
// takes when its row has a handler of its own (keyword and action cards),
// and a short description. The nutrient-family cards take theirs from the
// family and the slot.
// `unit` is the unit of the card's value as the project file gives it
// (blank when the card carries no physical value).
struct card_note {
  std::string_view word;
  std::string_view values;
  std::string_view about;
  std::string_view unit{};  // most notes leave it out
};
const std::vector<card_note>& card_notes();

// What begins the description of a card without effect.
inline constexpr std::string_view no_effect_mark = "**No effect.**";

// The whole reference in Markdown. `problems` is left empty when every card
// has its note and every note and group names a card of the table; otherwise
// it says which do not, one line each.
std::string card_reference_text(std::string& problems);
