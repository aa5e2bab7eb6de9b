// A pairwise covering set: cases, each a set of items, in which every pair
// of items allowed together meets at least once. The items are a base's
// modifiers; which pairs may meet and which whole cases can be made is the
// caller's to say, so the construction knows nothing of projects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace matrix {

struct pair_cover {
  std::vector<std::vector<int>> cases;  // each sorted, items 0 .. n - 1
  std::size_t allowed = 0;              // pairs allowed together
  std::size_t covered = 0;              // of them, pairs that meet in a case
};

// Greedy and seeded: while a pair is uncovered, a case starts from the item
// with the most uncovered pairs and its partner with the most, then takes,
// one at a time, the item that meets the most members of the case in
// uncovered pairs (allowed with every member, the case still `valid`)
// until no item adds an uncovered pair or the case holds `largest` items.
// Ties go by a shuffle of the items drawn from `seed`, so one seed gives
// one set on every machine. `allowed(i, j)` is asked once per pair with
// i < j; a pair allowed must be a valid case of its own, so every allowed
// pair is covered. `valid` is asked of every case of three items or more
// before it is kept.
pair_cover cover_pairs(int n, const std::function<bool(int, int)>& allowed,
                       const std::function<bool(const std::vector<int>&)>& valid, std::uint32_t seed, int largest);

}  // namespace matrix
