// The greedy pairwise covering set.
#include "tools/option_matrix/pairwise.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace matrix {

pair_cover cover_pairs(int n, const std::function<bool(int, int)>& allowed,
                       const std::function<bool(const std::vector<int>&)>& valid, std::uint32_t seed, int largest) {
  pair_cover out;
  if (n < 2) return out;
  const auto size = static_cast<std::size_t>(n);
  const auto at = [size](int i, int j) { return static_cast<std::size_t>(i) * size + static_cast<std::size_t>(j); };
  std::vector<char> may(size * size, 0);        // allowed together
  std::vector<char> uncovered(size * size, 0);  // allowed and not yet met
  std::vector<int> open(size, 0);               // uncovered pairs of each item
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (allowed(i, j)) {
        may[at(i, j)] = may[at(j, i)] = 1;
        uncovered[at(i, j)] = uncovered[at(j, i)] = 1;
        ++open[static_cast<std::size_t>(i)];
        ++open[static_cast<std::size_t>(j)];
        ++out.allowed;
      }
  // The order ties are broken in: a shuffle of the items by the seed's own
  // draws (the standard shuffle's draws differ between libraries).
  std::vector<int> order(size);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 random(seed);
  for (std::size_t i = size; i > 1; --i) std::swap(order[i - 1], order[random() % i]);

  std::size_t left = out.allowed;
  // The item outside `skip` that meets the most members in uncovered pairs,
  // allowed with every one of them; -1 when none adds a pair.
  const auto best_addition = [&](const std::vector<int>& members, const std::vector<int>& skip) {
    int best = -1;
    int best_gain = 0;
    for (const int c : order) {
      if (std::find(skip.begin(), skip.end(), c) != skip.end()) continue;
      int gain = 0;
      bool fits = true;
      for (const int m : members) {
        if (!may[at(c, m)]) {
          fits = false;
          break;
        }
        gain += uncovered[at(c, m)];
      }
      if (fits && gain > best_gain) {
        best = c;
        best_gain = gain;
      }
    }
    return best;
  };
  const auto open_of = [&](int c) { return open[static_cast<std::size_t>(c)]; };
  while (left > 0) {
    int first = -1;
    for (const int c : order)
      if (open_of(c) > 0 && (first < 0 || open_of(c) > open_of(first))) first = c;
    int second = -1;
    for (const int c : order)
      if (uncovered[at(first, c)] && (second < 0 || open_of(c) > open_of(second))) second = c;
    std::vector<int> members = {first, second};
    // Items a fuller case could not be made with are not offered to it again.
    std::vector<int> skip = members;
    while (static_cast<int>(members.size()) < largest) {
      const int next = best_addition(members, skip);
      if (next < 0) break;
      skip.push_back(next);
      std::vector<int> tried = members;
      tried.push_back(next);
      std::sort(tried.begin(), tried.end());
      if (valid(tried)) members.push_back(next);
    }
    std::sort(members.begin(), members.end());
    for (std::size_t a = 0; a < members.size(); ++a)
      for (std::size_t b = a + 1; b < members.size(); ++b) {
        const int i = members[a];
        const int j = members[b];
        if (!uncovered[at(i, j)]) continue;
        uncovered[at(i, j)] = uncovered[at(j, i)] = 0;
        --open[static_cast<std::size_t>(i)];
        --open[static_cast<std::size_t>(j)];
        --left;
        ++out.covered;
      }
    out.cases.push_back(std::move(members));
  }
  return out;
}

}  // namespace matrix
