// Sums over cells that give the same result, bit for bit, whatever the
// number of threads (the fixed blocks of core/block_loop.h). Also the tests
// of whether a per-cell array covers the cells, which the overland steps
// make before they touch one.
#pragma once
#include <cstddef>
#include <vector>

#include "core/block_loop.h"

// True when v has an entry for every cell 1 .. n (entry 0 unused).
template <class T>
bool covers_cells(const std::vector<T>& v, int n) {
  return static_cast<int>(v.size()) > n;
}

// Makes v a zeroed array of cells 1 .. n when it does not cover them (per-cell
// accumulators a step makes on its first call of the run when the set-up did
// not).
inline void ensure_cells(std::vector<double>& v, int n) {
  if (!covers_cells(v, n)) v.assign(static_cast<std::size_t>(n) + 1, 0.0);
}

// v's data when it covers cells 1 .. n, else null.
template <class T>
const T* data_or_null(const std::vector<T>& v, int n) {
  return covers_cells(v, n) ? v.data() : nullptr;
}

// Sum of f(i) for i = 1 .. n. `blocks` holds one partial sum per block; it
// is grown only when too short (size it once, before the time loop).
template <class F>
double ordered_cell_sum(int n, std::vector<double>& blocks, F&& f) {
  const std::size_t nb = loop_blocks(n);
  if (nb == 0) return 0.0;
  if (blocks.size() < nb) blocks.resize(nb);
  double total = 0.0;
  block_loop(n, blocks.data(), 1, &total, [&](int lo, int hi, double* part) {
    double s = 0.0;
    for (int i = lo; i <= hi; ++i) s += f(i);
    part[0] = s;
    return 0;
  });
  return total;
}
