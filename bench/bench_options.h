// The benchmark's lists of sizes and thread choices, read from its command
// line ("--sizes basin,250,500", "--threads 1,2,default,all").
#pragma once

#include <algorithm>
#include <charconv>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

// One thread choice of the runs: `bound` is the NUM_THREADS card written
// into the run's project, 0 for none (the program's default: every
// processor as the bound). `label` names the choice in file names.
struct thread_choice {
  std::string label;
  int bound = 0;
  bool operator==(const thread_choice&) const = default;
};

// The values of the sizes standing for the bundled example watershed and
// for the real-terrain catchment, whole and cut (bench/real_terrain.h).
inline constexpr int basin_size = 0;
inline constexpr int creek_size = -1;
inline constexpr int creek_cut_size = -2;

// The comma-separated parts of text, empty ones included ("1,,2" has three).
inline std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  std::string part;
  while (std::getline(s, part, ',')) parts.push_back(part);
  if (!text.empty() && text.back() == ',') parts.emplace_back();
  return parts;
}

// A whole decimal number in [low, high] filling all of text, or false.
inline bool whole_number(const std::string& text, int low, int high, int& value) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
  value = v;
  return true;
}

// "--threads": counts from 1 to 4096, "all" (NUM_THREADS = processors) and
// "default" (no card), in the order given; a choice equal to an earlier one
// (the same card) is dropped. On a bad entry returns an empty list and names
// the entry in `error`.
inline std::vector<thread_choice> parse_thread_choices(const std::string& text, int processors, std::string& error) {
  std::vector<thread_choice> choices;
  for (const std::string& p : split_list(text)) {
    thread_choice c{p, 0};
    if (p == "all") {
      c.bound = std::max(processors, 1);
    } else if (p != "default" && !whole_number(p, 1, 4096, c.bound)) {
      error = "bad thread count '" + p + "'";
      return {};
    }
    if (std::none_of(choices.begin(), choices.end(), [&](const thread_choice& o) { return o.bound == c.bound; }))
      choices.push_back(c);
  }
  if (choices.empty()) error = "no thread count";
  return choices;
}

// "--sizes": square grids of N x N cells (N from 2 to 20000), "basin"
// (basin_size), "creek" (creek_size) and "creek-cut" (creek_cut_size), in
// the order given. On a bad entry returns an empty list and names the entry
// in `error`.
inline std::vector<int> parse_sizes(const std::string& text, std::string& error) {
  std::vector<int> sizes;
  for (const std::string& p : split_list(text)) {
    int n = basin_size;
    if (p == "creek") {
      n = creek_size;
    } else if (p == "creek-cut") {
      n = creek_cut_size;
    } else if (p != "basin" && !whole_number(p, 2, 20000, n)) {
      error = "bad size '" + p + "'";
      return {};
    }
    sizes.push_back(n);
  }
  if (sizes.empty()) error = "no size";
  return sizes;
}

// The project text with the choice's NUM_THREADS card appended (a card
// read later overrides an earlier one), or unchanged for "default".
inline std::string project_with_threads(std::string project, const thread_choice& choice) {
  if (choice.bound <= 0) return project;
  if (!project.empty() && project.back() != '\n') project += '\n';
  return project + "NUM_THREADS " + std::to_string(choice.bound) + "\n";
}

}  // namespace bench
