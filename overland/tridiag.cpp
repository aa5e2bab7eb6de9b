/*
 * Eliminates the lower diagonal from the first row down, then substitutes back upward, both in the
 * caller's arrays.
 */
#include "overland/tridiag.h"

#include <cstddef>

bool tridiag_solve(int first, int last, std::span<const double> upper, std::span<double> diag,
                   std::span<const double> lower, std::span<double> rhs) {
  if (first < 0 || last < first) return false;
  const std::size_t n = static_cast<std::size_t>(last);
  if (upper.size() <= n || diag.size() <= n || lower.size() <= n || rhs.size() <= n) return false;
  const std::size_t f = static_cast<std::size_t>(first);
  for (std::size_t i = f + 1; i <= n; ++i) {
    const double m = lower[i] / diag[i - 1];
    diag[i] -= m * upper[i - 1];
    rhs[i] -= m * rhs[i - 1];
  }
  rhs[n] /= diag[n];
  // The test compares i before decrementing it, so rows n-1 down to f run, none when f equals n.
  for (std::size_t i = n; i-- > f;) rhs[i] = (rhs[i] - upper[i] * rhs[i + 1]) / diag[i];
  return true;
}
