// Reads and writes shared by the output writers: an element outside an
// array reads as zero (a report never stops on an index a partial set-up
// left out of range), and text for a file that is not open is dropped.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"

// v[k], or fallback (zero unless given) when k is outside v.
template <class T>
T value_at(const std::vector<T>& v, int k, T fallback = T{}) {
  return k >= 0 && k < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(k)] : fallback;
}

// (*v)[k], or zero when v is null or k is outside it.
template <class T>
T value_at(const std::vector<T>* v, int k) {
  return v != nullptr ? value_at(*v, k) : T{};
}

// a[node][link] of a [node][link] table (a[row][col] of any table), or zero
// outside it.
template <class T>
T node_value(const block_2d<T>& a, int node, int link) {
  if (a.empty() || node < 0 || node > a.rows() || link < 0 || link > a.cols()) return T{};
  return a[node][link];
}

// Writes text to f when it is open.
inline void put_text(file_object& f, const std::string& text) {
  if (f.file != nullptr) std::fwrite(text.data(), 1, text.size(), f.file);
}
