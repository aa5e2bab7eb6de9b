// Sums over cells that give the same result, bit for bit, whatever the
// number of threads: fixed blocks of cells, each summed in cell order, added
// in block order. Also the tests of whether a per-cell array covers the
// cells, which the overland steps make before they touch one.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

inline constexpr int cell_sum_block = 1024;

// Cell loops of smaller grids run on the calling thread: the work of a
// parallel region would not pay for its start and its barrier.
inline constexpr int parallel_min_cells = 4096;

// True when v has an entry for every cell 1 .. n (entry 0 unused).
template <class T>
bool covers_cells(const std::vector<T>& v, int n) {
  return static_cast<int>(v.size()) > n;
}

// v's data when it covers cells 1 .. n, else null.
template <class T>
const T* data_or_null(const std::vector<T>& v, int n) {
  return covers_cells(v, n) ? v.data() : nullptr;
}

// Number of blocks for n cells.
inline std::size_t cell_sum_blocks(int n) {
  return n <= 0 ? 0 : static_cast<std::size_t>((n + cell_sum_block - 1) / cell_sum_block);
}

// Sum of f(i) for i = 1 .. n. `blocks` holds one partial sum per block; it
// is grown only when too short (size it once, before the time loop).
template <class F>
double ordered_cell_sum(int n, std::vector<double>& blocks, F&& f) {
  const std::size_t nb = cell_sum_blocks(n);
  if (nb == 0) return 0.0;
  if (blocks.size() < nb) blocks.resize(nb);
  double* part = blocks.data();
  const long long count = static_cast<long long>(nb);
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells)
  for (long long b = 0; b < count; ++b) {
    const int lo = static_cast<int>(b) * cell_sum_block + 1;
    const int hi = std::min(n, lo + cell_sum_block - 1);
    double s = 0.0;
    for (int i = lo; i <= hi; ++i) s += f(i);
    part[b] = s;
  }
  double total = 0.0;
  for (std::size_t b = 0; b < nb; ++b) total += part[b];
  return total;
}

// The same for two sums at once: f(i, a, b) adds cell i's parts to a and b.
// `blocks` holds two partial sums per block.
template <class F>
void ordered_cell_sums2(int n, std::vector<double>& blocks, double& sum_a, double& sum_b, F&& f) {
  const std::size_t nb = cell_sum_blocks(n);
  if (nb == 0) return;
  if (blocks.size() < 2 * nb) blocks.resize(2 * nb);
  double* part = blocks.data();
  const long long count = static_cast<long long>(nb);
#pragma omp parallel for schedule(static) if (n >= parallel_min_cells)
  for (long long b = 0; b < count; ++b) {
    const int lo = static_cast<int>(b) * cell_sum_block + 1;
    const int hi = std::min(n, lo + cell_sum_block - 1);
    double a = 0.0;
    double c = 0.0;
    for (int i = lo; i <= hi; ++i) f(i, a, c);
    part[2 * b] = a;
    part[2 * b + 1] = c;
  }
  for (std::size_t b = 0; b < nb; ++b) {
    sum_a += part[2 * b];
    sum_b += part[2 * b + 1];
  }
}
