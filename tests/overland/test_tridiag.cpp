/*
 * Checks the tridiagonal solver against an independent dense elimination on random systems of 1 to
 * 17 rows, then checks the row ranges it must refuse. Each system is built twice, as 1-based bands
 * and as a 0-based matrix, so row i of one is row i - 1 of the other. The solver returns its
 * solution in the right-hand side vector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "overland/tridiag.h"

namespace {

// Gaussian elimination with partial pivoting on the dense matrix.
std::vector<double> dense_solve(std::vector<std::vector<double>> a, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (std::size_t r = col + 1; r < n; ++r) {
      const double f = a[r][col] / a[col][col];
      for (std::size_t c = col; c < n; ++c) a[r][c] -= f * a[col][c];
      b[r] -= f * b[col];
    }
  }
  std::vector<double> x(n);
  // The test runs before the decrement, so the unsigned index visits n - 1 down to 0 and then
  // stops.
  for (std::size_t i = n; i-- > 0;) {
    double s = b[i];
    for (std::size_t c = i + 1; c < n; ++c) s -= a[i][c] * x[c];
    x[i] = s / a[i][i];
  }
  return x;
}

}  // namespace

TEST(TridiagSolve, MatchesADenseSolveOnADiagonallyDominantSystem) {
  std::mt19937 gen(26);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {1, 2, 3, 17}) {
    // Rows 1 .. n of 1-based vectors; element 0 holds junk that must not count.
    std::vector<double> upper(n + 1, 99.0), diag(n + 1, 99.0), lower(n + 1, 99.0), rhs(n + 1, 99.0);
    std::vector<std::vector<double>> dense(n, std::vector<double>(n, 0.0));
    std::vector<double> b(n);
    for (int i = 1; i <= n; ++i) {
      lower[i] = i > 1 ? u(gen) : 0.0;
      upper[i] = i < n ? u(gen) : 0.0;
      // The magnitude is at least 2.5 while the two off-diagonals sum to at most 2, so every row
      // is dominant under either sign.
      diag[i] = (i % 2 ? 1.0 : -1.0) * (2.5 + std::fabs(u(gen)));
      rhs[i] = 10.0 * u(gen);
      dense[i - 1][i - 1] = diag[i];
      if (i > 1) dense[i - 1][i - 2] = lower[i];
      if (i < n) dense[i - 1][i] = upper[i];
      b[i - 1] = rhs[i];
    }
    const std::vector<double> x = dense_solve(dense, b);
    ASSERT_TRUE(tridiag_solve(1, n, upper, diag, lower, rhs));
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(rhs[i], x[i - 1], 1e-12) << n << " " << i;
    EXPECT_EQ(rhs[0], 99.0);
  }
}

TEST(TridiagSolve, RefusesRowsTheVectorsDoNotHold) {
  std::vector<double> upper(4, 0.0), diag(4, 2.0), lower(4, 0.0), rhs(4, 1.0);
  std::vector<double> short_rhs(3, 1.0);
  // Four elements hold rows 0 to 3, so row 4 is out of range.
  EXPECT_FALSE(tridiag_solve(1, 4, upper, diag, lower, rhs));
  EXPECT_FALSE(tridiag_solve(1, 3, upper, diag, lower, short_rhs));
  // First row after last: an empty range is refused too.
  EXPECT_FALSE(tridiag_solve(2, 1, upper, diag, lower, rhs));
  EXPECT_EQ(diag[3], 2.0);
  // Solving row 2 would have left 1 / 2 = 0.5 here.
  EXPECT_EQ(short_rhs[2], 1.0);
}
