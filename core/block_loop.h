// The loop over items 1 .. n (cells, links, nodes) in fixed blocks, for the
// passes whose sums must come out the same, bit for bit, at any number of
// threads: each block works through its items in order and leaves its
// partial results in slots of its own, and the slots are added in block
// order afterwards. The blocks do not depend on the thread count; the
// threads only share them out.
#pragma once
#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "core/threads.h"

// Items in one block.
inline constexpr int loop_block = 1024;

// Number of blocks for n items.
inline std::size_t loop_blocks(int n) {
  return n <= 0 ? 0 : static_cast<std::size_t>((n + loop_block - 1) / loop_block);
}

// Calls body(lo, hi, part) for every block, whose items are lo .. hi, on
// `threads` threads (0: loop_threads(n); static schedule). `part` is the
// block's `width` slots, parts + width x (block number), in which the body
// leaves its partial results (`parts` holds width x loop_blocks(n) doubles;
// it may be null when width is 0). The body returns int flags; the call
// returns them or-ed together. Then, unless `sums` is null, sums[k] +=
// slot k of every block, in block order.
//
// Every block works on a copy of the body of its own: what a body captures
// by value then stays in registers, where captures by reference would be
// read again after every store the body makes. Hot loops capture by value.
template <class Body>
int block_loop(int n, double* parts, int width, double* sums, Body&& body, int threads = 0) {
  const long long blocks = static_cast<long long>(loop_blocks(n));
  int flags = 0;
#pragma omp parallel for schedule(static) reduction(| : flags) num_threads(threads > 0 ? threads : loop_threads(n))
  for (long long b = 0; b < blocks; ++b) {
    const int lo = static_cast<int>(b) * loop_block + 1;
    const int hi = std::min(n, lo + loop_block - 1);
    std::remove_cvref_t<Body> own = body;
    flags |= own(lo, hi, parts + width * b);
  }
  if (sums != nullptr) {
    for (long long b = 0; b < blocks; ++b)
      for (int k = 0; k < width; ++k) sums[k] += parts[width * b + k];
  }
  return flags;
}
