/*
 * Checks the calibration's numerical routines against values worked by hand or known from theory:
 * random generators, the log of the gamma function, matrix algebra, linear systems, eigenvalues
 * and index sorting. Matrices and vectors are indexed from 1, so vectors hold n + 1 elements with
 * element 0 unused; the arrays of solve3 count from 0. Failures come in two forms: choldc_ok and
 * jacobi_ok print a message and return false, while other routines end the process with status 1
 * and are therefore run in a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "calibration/numerics.h"
#include "tests/support/stdout_capture.h"

using namespace calib_nr;

namespace {

// Shifts rows written from 0 to the matrix's indices from 1. Each row must be at least as long as
// the first, which sets the number of columns.
matrix make_matrix(const std::vector<std::vector<double>>& rows) {
  const int n = static_cast<int>(rows.size());
  // An empty list has no first row to measure, so it gives a matrix of 0 by 0.
  const int m = n == 0 ? 0 : static_cast<int>(rows[0].size());
  matrix a(n, m);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) a[i][j] = rows[i - 1][j - 1];
  return a;
}

void expect_matrix(const matrix& a, const std::vector<std::vector<double>>& want, double tol) {
  for (std::size_t i = 0; i < want.size(); ++i)
    for (std::size_t j = 0; j < want[i].size(); ++j)
      EXPECT_NEAR(a[static_cast<int>(i) + 1][static_cast<int>(j) + 1], want[i][j], tol) << "at " << i + 1 << "," << j + 1;
}

// The seed is passed by reference and changed by each draw, so a second call carries on where the
// first stopped.
std::vector<double> first_values(ran1_generator& g, int& seed, int count) {
  std::vector<double> out;
  for (int k = 0; k < count; ++k) out.push_back(g.next(seed));
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Generators
// ---------------------------------------------------------------------------

TEST(NumericsRan1, KnownSequencesFromRestartSeeds) {
  // The values are given to 8 decimals, hence the tolerance of 5e-9, half a unit in the last
  // place.
  const std::vector<double> from_one = {0.41599936, 0.09196489, 0.75641049};
  const std::vector<double> from_3737 = {0.33407430, 0.34925144, 0.58959655};
  struct row {
    int seed;
    const std::vector<double>* want;
  };
  // 3737 on a first call restarts from 1; INT_MIN is 2^31, which is 1
  // modulo 2^31 - 1; -(2^31 - 1) is 0, which restarts from 1.
  const row rows[] = {{-1, &from_one},     {0, &from_one},       {3737, &from_one},
                      {INT_MIN, &from_one}, {-2147483647, &from_one}, {-3737, &from_3737}};
  for (const row& r : rows) {
    // The generator must be new for each row, because the case of 3737 depends on this being its
    // first call.
    ran1_generator g;
    int seed = r.seed;
    const std::vector<double> got = first_values(g, seed, 3);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], (*r.want)[k], 5e-9) << "seed " << r.seed << " value " << k + 1;
    // A seed left at 0 or below would make the next call restart the sequence instead of
    // continuing it.
    EXPECT_GT(seed, 0);
  }
}

TEST(NumericsRan1, RestartsAndSeparateTables) {
  // A negative seed in mid-sequence starts again.
  ran1_generator g;
  int seed = -3737;
  const std::vector<double> first = first_values(g, seed, 5);
  first_values(g, seed, 100);
  seed = -3737;
  EXPECT_EQ(first_values(g, seed, 5), first);

  // Two generators drawn in turn give each its own sequence: no shared table.
  ran1_generator a;
  ran1_generator b;
  int sa = -3737;
  int sb = -1;
  std::vector<double> got_a;
  // The draws alternate, so a table shared between the generators would mix the sequence of b into
  // that of a.
  for (int k = 0; k < 5; ++k) {
    got_a.push_back(a.next(sa));
    b.next(sb);
  }
  EXPECT_EQ(got_a, first);

  // Deviates stay inside (0, 1) over a long run.
  ran1_generator c;
  int sc = -11;
  for (int k = 0; k < 100000; ++k) {
    const double u = c.next(sc);
    // ASSERT stops at the first bad value instead of reporting up to 100000 of them.
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

TEST(NumericsRan1, MinimalStandardStep) {
  std::int64_t s = 1;
  // One step maps s to 16807 s modulo 2^31 - 1, so 1 becomes 16807. The value after 10000 steps
  // from 1 is the well-known check for this generator.
  for (int k = 0; k < 10000; ++k) s = schrage_step(s);
  EXPECT_EQ(s, 1043618065);
}

TEST(NumericsGasdev, SpareDeviateAndMoments) {
  // The first call draws a pair and returns v2 * fac; the second returns the
  // kept v1 * fac without drawing.
  ran1_generator u;
  gasdev_generator g;
  int seed = -7;
  const double first = g.next(u, seed);
  // An unchanged seed after the second call proves that no uniform deviate was drawn for it.
  const int seed_after_pair = seed;
  const double second = g.next(u, seed);
  EXPECT_EQ(seed, seed_after_pair);

  // Repeats the polar method by hand from a second generator with the same seed. v1 must be drawn
  // before v2, or the two expected deviates would change places.
  ran1_generator check;
  int cs = -7;
  double v1 = 0.0;
  double v2 = 0.0;
  double rsq = 0.0;
  do {
    v1 = 2.0 * check.next(cs) - 1.0;
    v2 = 2.0 * check.next(cs) - 1.0;
    // Points outside the unit circle are rejected, and so is the centre, where the logarithm and
    // the division by rsq would fail.
    rsq = v1 * v1 + v2 * v2;
  } while (rsq >= 1.0 || rsq == 0.0);
  const double fac = std::sqrt(-2.0 * std::log(rsq) / rsq);
  EXPECT_DOUBLE_EQ(first, v2 * fac);
  EXPECT_DOUBLE_EQ(second, v1 * fac);

  // A negative seed drops a kept deviate along with the sequence.
  g.next(u, seed);  // draws a new pair, keeps one
  // At this point a deviate is still kept; if it were not dropped, the next call would return it
  // instead of the first value of the new sequence.
  seed = -7;
  EXPECT_DOUBLE_EQ(g.next(u, seed), first);

  double sum = 0.0;
  double sum_sq = 0.0;
  const int draws = 5000;
  for (int k = 0; k < draws; ++k) {
    const double x = g.next(u, seed);
    sum += x;
    sum_sq += x * x;
  }
  const double mean = sum / draws;
  // With 5000 draws the standard error is about 0.014 for the mean and 0.02 for the variance, so
  // both tolerances are some four standard errors wide. The seed is fixed, so the result is the
  // same each time.
  EXPECT_NEAR(mean, 0.0, 0.06);
  EXPECT_NEAR(sum_sq / draws - mean * mean, 1.0, 0.08);
}

// ---------------------------------------------------------------------------
// Special functions
// ---------------------------------------------------------------------------

TEST(NumericsGammln, KnownValues) {
  // These are ln(sqrt(pi)) at 0.5, ln(9!) = ln(362880) at 10, and 0 at both 1 and 2, where the
  // gamma function is 1.
  const struct {
    double x;
    double want;
  } rows[] = {{0.5, 0.5723649429}, {10.0, 12.8018274801}, {1.0, 0.0}, {2.0, 0.0}, {3.5, std::log(3.32335097044784)}};
  for (const auto& r : rows) EXPECT_NEAR(gammln(r.x), r.want, 1e-9) << "x " << r.x;
}

// ---------------------------------------------------------------------------
// Matrices and linear systems
// ---------------------------------------------------------------------------

TEST(NumericsMatrix, CopyAndMoveKeepTheirOwnStorage) {
  matrix a = make_matrix({{1, 2}, {3, 4}, {5, 6}});
  EXPECT_EQ(a.rows(), 3);
  EXPECT_EQ(a.cols(), 2);
  matrix copy(a);
  // Writing to the copy must leave a[2][1] at 3; if the two shared storage, it would read 30.
  copy[2][1] = 30;
  EXPECT_EQ(a[2][1], 3.0);
  matrix moved(std::move(copy));
  EXPECT_EQ(moved[2][1], 30.0);
  EXPECT_EQ(moved[3][2], 6.0);
  matrix assigned;
  assigned = moved;
  moved[1][1] = -1;
  EXPECT_EQ(assigned[1][1], 1.0);
  // The braces matter: with parentheses this line would declare a function.
  matrix empty_copy{matrix()};
  EXPECT_EQ(empty_copy.rows(), 0);
}

TEST(NumericsMatrix, ProductsTransposeScaleAndSum) {
  const matrix a = make_matrix({{1, 2, 3}, {4, 5, 6}});
  const matrix b = make_matrix({{7, 8}, {9, 10}, {11, 12}});
  matrix c(2, 2);
  // The arguments are each matrix followed by its rows and columns, then the result. The first
  // element is 1*7 + 2*9 + 3*11 = 58.
  dmmult(a, 2, 3, b, 3, 2, c);
  expect_matrix(c, {{58, 64}, {139, 154}}, 0.0);

  // Element 0 is unused, so y[1] = 1*1 + 2*(-1) + 3*2 = 5.
  std::vector<double> x = {0, 1, -1, 2};
  std::vector<double> y(3);
  matrix_vector(a, 2, 3, x, 3, y);
  EXPECT_EQ(y[1], 5.0);
  EXPECT_EQ(y[2], 11.0);

  matrix t(3, 2);
  transpose(a, 2, 3, t);
  expect_matrix(t, {{1, 4}, {2, 5}, {3, 6}}, 0.0);

  matrix s(2, 3);
  // Adding -0.5 a to a gives 0.5 a, and halves are exact in binary, so the tolerance can be 0.
  scale_matrix(a, 2, 3, -0.5, s);
  matrix sum(2, 3);
  add_matrices(a, 2, 3, s, sum);
  expect_matrix(sum, {{0.5, 1, 1.5}, {2, 2.5, 3}}, 0.0);
}

TEST(NumericsLinear, HilbertInverseAndSingularRows) {
  // The Hilbert matrix has a known inverse of whole numbers, and its nearly dependent rows make it
  // a sensitive test.
  matrix h(3, 3);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) h[i][j] = 1.0 / (i + j - 1);
  const matrix h_before(h);
  matrix inv(3, 3);
  // Starts as true, so that a flag the routine did not write would be noticed.
  bool singular = true;
  invert_matrix(h, 3, inv, singular);
  EXPECT_FALSE(singular);
  expect_matrix(inv, {{9, -36, 30}, {-36, 192, -180}, {30, -180, 180}}, 1e-9);
  expect_matrix(h, {{1, 0.5, 1.0 / 3}, {0.5, 1.0 / 3, 0.25}, {1.0 / 3, 0.25, 0.2}}, 0.0);

  // A row of zeros: flag set, inverse untouched.
  const matrix zero_row = make_matrix({{1, 2, 3}, {0, 0, 0}, {4, 5, 7}});
  // The sevens are markers: any element written before the singular row is found would show.
  matrix untouched = make_matrix({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
  invert_matrix(zero_row, 3, untouched, singular);
  EXPECT_TRUE(singular);
  expect_matrix(untouched, {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, 0.0);

  // nr_ludcmp itself: the parity follows the row interchanges.
  matrix swap = make_matrix({{0, 1}, {1, 0}});
  std::vector<int> indx(3);
  double d = 0.0;
  // The zero in the first pivot position forces one interchange, so the parity d becomes -1; it
  // starts at 0, which is neither possible result.
  nr_ludcmp(swap, 2, indx, d, singular);
  EXPECT_FALSE(singular);
  EXPECT_EQ(d, -1.0);
}

TEST(NumericsLinear, Solve3NeedsPivotingAndLeavesSolutionOnSingular) {
  // The first pivot is 0: the rows must be interchanged. Solution (1, 2, 3).
  const matrix a = make_matrix({{0, 2, 1}, {1, 0, 0}, {3, 1, 1}});
  std::array<double, 3> solution = {};
  ASSERT_TRUE(solve3(a, {7, 1, 8}, solution));
  EXPECT_NEAR(solution[0], 1.0, 1e-12);
  EXPECT_NEAR(solution[1], 2.0, 1e-12);
  EXPECT_NEAR(solution[2], 3.0, 1e-12);

  // The parabola through (-1, 6), (0, 3), (2, 9): y = 2p^2 - p + 3.
  const matrix parabola = make_matrix({{1, -1, 1}, {0, 0, 1}, {4, 2, 1}});
  // The rows hold p^2, p and 1 for each point, so the solution is the three coefficients: for p =
  // 2, 4*2 + 2*(-1) + 3 = 9.
  ASSERT_TRUE(solve3(parabola, {6, 3, 9}, solution));
  EXPECT_NEAR(solution[0], 2.0, 1e-12);
  EXPECT_NEAR(solution[1], -1.0, 1e-12);
  EXPECT_NEAR(solution[2], 3.0, 1e-12);

  const matrix singular = make_matrix({{1, 2, 3}, {0, 0, 0}, {1, 1, 1}});
  std::array<double, 3> kept = {4, 5, 6};
  EXPECT_FALSE(solve3(singular, {1, 1, 1}, kept));
  EXPECT_EQ(kept, (std::array<double, 3>{4, 5, 6}));
}

TEST(NumericsLinear, CholeskyFactorAndSolve) {
  // The product L L^T of the factor given below: 12 = 2*6, 37 = 36 + 1, -43 = 6*(-8) + 1*5 and 98
  // = 64 + 25 + 9.
  matrix a = make_matrix({{4, 12, -16}, {12, 37, -43}, {-16, -43, 98}});
  std::vector<double> p(4);
  choldc(a, 3, p);
  // L = [[2, 0, 0], [6, 1, 0], [-8, 5, 3]]: diagonal in p, the rest below it.
  EXPECT_NEAR(p[1], 2.0, 1e-12);
  EXPECT_NEAR(p[2], 1.0, 1e-12);
  EXPECT_NEAR(p[3], 3.0, 1e-12);
  EXPECT_NEAR(a[2][1], 6.0, 1e-12);
  EXPECT_NEAR(a[3][1], -8.0, 1e-12);
  EXPECT_NEAR(a[3][2], 5.0, 1e-12);
  EXPECT_EQ(a[1][2], 12.0);  // upper triangle kept

  // A x = b with x = (1, -2, 0.5).
  const std::vector<double> b = {0, 4 - 24 - 8, 12 - 74 - 21.5, -16 + 86 + 49};
  std::vector<double> x(4);
  // Takes the factor that choldc left in a and p, so it must follow that call; b is not changed.
  cholsl(a, 3, p, b, x);
  EXPECT_NEAR(x[1], 1.0, 1e-12);
  EXPECT_NEAR(x[2], -2.0, 1e-12);
  EXPECT_NEAR(x[3], 0.5, 1e-12);
}

// ---------------------------------------------------------------------------
// Eigenvalues
// ---------------------------------------------------------------------------

TEST(NumericsEigen, JacobiThenSortOnKnownMatrix) {
  // Eigenvalues 2 + sqrt 2, 2, 2 - sqrt 2.
  const matrix original = make_matrix({{2, 1, 0}, {1, 2, 1}, {0, 1, 2}});
  // jacobi works in its argument, while the check below needs the matrix as it was.
  matrix a(original);
  std::vector<double> d(4);
  matrix v(3, 3);
  int nrot = 0;
  jacobi(a, 3, d, v, nrot);
  EXPECT_GT(nrot, 0);
  // jacobi returns the eigenvalues in no set order; this sorts them from largest to smallest, as
  // in want, and moves the eigenvectors with them.
  eigsrt(d, v, 3);
  const double want[] = {2 + std::sqrt(2.0), 2.0, 2 - std::sqrt(2.0)};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(d[k], want[k - 1], 1e-12);
    // An eigenvector may come out with either sign, so A v = d v is checked row by row instead of
    // fixed components.
    for (int i = 1; i <= 3; ++i) {
      double av = 0.0;
      for (int j = 1; j <= 3; ++j) av += original[i][j] * v[j][k];
      EXPECT_NEAR(av, d[k] * v[i][k], 1e-12) << "column " << k << " row " << i;
    }
    // The columns must also be orthonormal; a column of zeros would pass the check above but has a
    // dot product of 0 with itself, not 1.
    for (int l = 1; l <= 3; ++l) {
      double dot = 0.0;
      for (int i = 1; i <= 3; ++i) dot += v[i][k] * v[i][l];
      EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-12);
    }
  }
}

TEST(NumericsEigen, SortMovesColumnsAlongside) {
  std::vector<double> d = {0, 1, 3, 2};
  // The tens digit names the row and the units digit the column. The values 1, 3, 2 become 3, 2,
  // 1, so the columns must end in the order 2, 3, 1.
  matrix v = make_matrix({{11, 12, 13}, {21, 22, 23}, {31, 32, 33}});
  eigsrt(d, v, 3);
  EXPECT_EQ(d, (std::vector<double>{0, 3, 2, 1}));
  expect_matrix(v, {{12, 13, 11}, {22, 23, 21}, {32, 33, 31}}, 0.0);
}

// ---------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------

TEST(NumericsIndexx, SortsEveryShape) {
  std::vector<double> random_values(1001);
  ran1_generator g;
  int seed = -5;
  // Rounding down to the 50 whole numbers from 0 to 49 guarantees ties among 1000 values.
  for (std::size_t k = 1; k < random_values.size(); ++k) random_values[k] = std::floor(50.0 * g.next(seed));
  std::vector<double> thirds(21);
  for (int k = 1; k <= 20; ++k) thirds[k] = k % 3;
  // The sizes 7, 8 and 9 lie on both sides of the limit up to which insertion alone is used.
  const struct {
    const char* name;
    std::vector<double> values;  // element 0 unused
  } rows[] = {
      {"empty", {0}},
      {"one", {0, 4}},
      {"seven with ties", {0, 3, 1, 2, 1, 3, 0, 2}},
      {"eight sorted", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"eight reversed", {0, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"nine with ties", {0, 5, 5, 1, 9, 1, 5, 0, 9, 5}},
      {"all equal", std::vector<double>(41, 2.5)},
      {"twenty in thirds", thirds},
      {"a thousand with ties", random_values},
  };
  for (const auto& r : rows) {
    const int n = static_cast<int>(r.values.size()) - 1;
    // Filled with -1 so that an entry the sort did not write fails the range check, which also
    // protects the use of indx[k] as an index below.
    std::vector<int> indx(r.values.size(), -1);
    indexx(n, r.values, indx);
    std::vector<int> seen(r.values.size(), 0);
    for (int k = 1; k <= n; ++k) {
      ASSERT_GE(indx[k], 1) << r.name;
      ASSERT_LE(indx[k], n) << r.name;
      ++seen[indx[k]];
      if (k > 1) {
        EXPECT_LE(r.values[indx[k - 1]], r.values[indx[k]]) << r.name << " at " << k;
      }
    }
    // An ordered result could still repeat one index and lose another; each index from 1 to n must
    // have been seen exactly once.
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), n) << r.name << ": not a permutation";
  }
  // Seven values or fewer are sorted by insertion alone, which keeps ties in
  // their order.
  std::vector<int> indx(8);
  indexx(7, rows[2].values, indx);
  // The 0 is at 6, the ones at 2 and 4, the twos at 3 and 7, the threes at 1 and 5. Element 0
  // keeps its initial 0.
  EXPECT_EQ(indx, (std::vector<int>{0, 6, 2, 4, 3, 7, 1, 5}));
}

TEST(NumericsReportedFailures, CholeskyAndJacobiReturnFalseWithTheirMessage) {
  matrix good = make_matrix({{4, 2}, {2, 3}});
  std::vector<double> p(3);
  bool ok = false;
  EXPECT_EQ(stdout_of([&] { ok = choldc_ok(good, 2, p); }), "");
  EXPECT_TRUE(ok);
  EXPECT_NEAR(p[1], 2.0, 1e-15);
  EXPECT_NEAR(p[2], std::sqrt(2.0), 1e-15);

  // The second pivot would be 1 - 2*2 = -3, which has no real square root.
  matrix indefinite = make_matrix({{1, 2}, {2, 1}});
  EXPECT_EQ(stdout_of([&] { ok = choldc_ok(indefinite, 2, p); }), "choldc failed\n");
  EXPECT_FALSE(ok);

  matrix symmetric = make_matrix({{2, 1}, {1, 2}});
  matrix v(2, 2);
  std::vector<double> d(3);
  int nrot = 0;
  EXPECT_EQ(stdout_of([&] { ok = jacobi_ok(symmetric, 2, d, v, nrot); }), "");
  EXPECT_TRUE(ok);
  // The eigenvalues are 1 and 3; the larger is looked for because jacobi_ok does not sort.
  EXPECT_NEAR(std::max(d[1], d[2]), 3.0, 1e-14);

  // NaN compares unequal to 0, so the off-diagonal sum never counts as reduced and the sweeps run
  // out.
  matrix unreducible = make_matrix({{1, NAN}, {NAN, 1}});
  EXPECT_EQ(stdout_of([&] { ok = jacobi_ok(unreducible, 2, d, v, nrot); }),
            "Too many iterations in routine jacobi\n");
  EXPECT_FALSE(ok);
}

// ---------------------------------------------------------------------------
// Failures that end the program
// ---------------------------------------------------------------------------

TEST(NumericsDeathTest, FailuresPrintTheirMessageAndExitWithOne) {
  // In this style the child starts the test program afresh instead of continuing from a fork of
  // the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The patterns are regular expressions matched against the child's error output, so brackets and
  // dots of the message are escaped.
  const struct {
    std::function<void()> call;
    const char* pattern;
  } rows[] = {
      {[] {
         // A 2 by 3 matrix cannot be multiplied by one of 2 rows; the message gives the two inner
         // sizes, 3 and 2.
         matrix a(2, 3), b(2, 2), c(2, 2);
         dmmult(a, 2, 3, b, 2, 2, c);
       },
       "a_cols <> b_rows \\(3,2\\): dmmult"},
      {[] {
         matrix a = make_matrix({{1, 2}, {2, 1}});
         std::vector<double> p(3);
         choldc(a, 2, p);
       },
       "Numerical Recipes run-time error\\.\\.\\.\ncholdc failed\n\\.\\.\\.now exiting to system\\.\\.\\."},
      {[] {
         matrix a = make_matrix({{1, NAN}, {NAN, 1}});
         matrix v(2, 2);
         std::vector<double> d(3);
         int nrot = 0;
         jacobi(a, 2, d, v, nrot);
       },
       "Too many iterations in routine jacobi"},
      {[] { ivector(-1, 3); }, "allocation failure in ivector\\(\\)"},
      {[] { dvector(-1, 3); }, "allocation failure in dvector\\(\\)"},
      {[] { matrix a(-1, 2); }, "allocation failure 1 in matrix\\(\\)"},
      {[] { gammln(0.0); }, "Bad argument in gammln"},
      {[] {
         matrix a(2, 2), c(2, 2);
         dmmult(a, 2, 2, a, 2, 3, c);  // c has no third column
       },
       "array too small for the dimensions in dmmult\\(\\)"},
  };
  for (const auto& r : rows) {
    EXPECT_EXIT(r.call(), testing::ExitedWithCode(1), r.pattern) << r.pattern;
  }
}
