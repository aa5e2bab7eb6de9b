// The calibration's numerical routines: 1-based vectors and matrices,
// linear algebra, sorting, special functions and the two random generators.
// They are apart from the channel routines' own matrices. A failure that
// the routines cannot report through a flag ends the program (nr_error).
//
// Vectors are std::vector with element 0 unused (n + 1 elements for
// indices 1..n); matrices are `matrix` objects indexed a[i][j] from 1.
// Dimensions are passed separately, as the callers keep them; a dimension
// that exceeds the storage handed in ends the program through nr_error
// rather than reading or writing outside it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace calib_nr {

// Prints the failure message on the error stream and ends the program with
// status 1.
[[noreturn]] void nr_error(const std::string& message);

// Zero-filled vectors for indices nl..nh (0 <= nl; nh + 1 elements, so
// a[nh] is the last one). A failed or impossible allocation ends the program
// with "allocation failure in ivector()" / "allocation failure in dvector()".
std::vector<int> ivector(int nl, int nh);
std::vector<double> dvector(int nl, int nh);

// A zero-filled double matrix of rows 1..rows and columns 1..cols (row and
// column 0 exist and are unused): one block of all elements, rows reached
// through a table of row pointers into it. A failure of the pointer table
// ends the program with "allocation failure 1 in matrix()", of the block
// with "allocation failure 2 in matrix()".
class matrix {
 public:
  matrix() = default;
  matrix(int rows, int cols);
  matrix(const matrix& o);
  matrix& operator=(const matrix& o);
  matrix(matrix&& o) noexcept;
  matrix& operator=(matrix&& o) noexcept;

  double* operator[](int i) { return row_[static_cast<std::size_t>(i)]; }
  const double* operator[](int i) const { return row_[static_cast<std::size_t>(i)]; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  void point_rows();
  std::vector<double*> row_;
  std::vector<double> block_;
  int rows_ = 0;
  int cols_ = 0;
};

// c = a b. Columns of a different from rows of b print
// "a_cols <> b_rows (%d,%d): dmmult\n" on the error stream and end the
// program with status 1.
void dmmult(const matrix& a, int a_rows, int a_cols, const matrix& b, int b_rows, int b_cols, matrix& c);
// y = a x, x holding x_len = cols values.
void matrix_vector(const matrix& a, int rows, int cols, const std::vector<double>& x, int x_len,
                   std::vector<double>& y);
// b = a transposed (b is cols by rows).
void transpose(const matrix& a, int rows, int cols, matrix& b);
// b = s a.
void scale_matrix(const matrix& a, int rows, int cols, double s, matrix& b);
// c = a + b.
void add_matrices(const matrix& a, int rows, int cols, const matrix& b, matrix& c);

// LU decomposition of a[1..n][1..n] in place (Crout, partial pivoting,
// implicit row scaling); indx receives the row permutation, d the parity
// (+1 or -1). A row that is entirely zero sets `singular` and returns at
// once (a then partly scaled); a zero pivot during elimination becomes
// 1e-20. `singular` is cleared otherwise.
void nr_ludcmp(matrix& a, int n, std::vector<int>& indx, double& d, bool& singular);
// Forward and back substitution with the factors of nr_ludcmp: b[1..n] is
// the right-hand side on entry and the solution on return.
void nr_lubksb(const matrix& a, int n, const std::vector<int>& indx, std::vector<double>& b);
// The inverse of a[1..n][1..n] (a unchanged) by nr_ludcmp and column by
// column nr_lubksb; a singular matrix sets `singular` and leaves the inverse
// untouched.
void invert_matrix(const matrix& a, int n, matrix& inverse, bool& singular);
// Solves the 3 x 3 system a[1..3][1..3] s = rhs (a unchanged). Returns
// false, leaving `solution` unchanged, when a is singular.
bool solve3(const matrix& a, const std::array<double, 3>& rhs, std::array<double, 3>& solution);

// Cholesky decomposition of the symmetric positive-definite a[1..n][1..n]:
// the factor's off-diagonal part goes into the lower triangle, its diagonal
// into p[1..n]; the upper triangle is kept. A pivot that is not positive
// ends the program with "choldc failed".
void choldc(matrix& a, int n, std::vector<double>& p);
// The same decomposition for callers that carry on after a failure: a pivot
// that is not positive prints "choldc failed" on the console and returns
// false (a and p then partly overwritten).
bool choldc_ok(matrix& a, int n, std::vector<double>& p);
// Solves a x = b with the factor of choldc.
void cholsl(const matrix& a, int n, const std::vector<double>& p, const std::vector<double>& b,
            std::vector<double>& x);

// Eigenvalues d[1..n] and eigenvectors (columns of v) of the symmetric
// a[1..n][1..n] by cyclic Jacobi rotations; the upper triangle of a is
// destroyed, nrot counts the rotations. More than 50 sweeps end the program
// with "Too many iterations in routine jacobi".
void jacobi(matrix& a, int n, std::vector<double>& d, matrix& v, int& nrot);
// The same rotations for callers that carry on after a failure: more than 50
// sweeps print "Too many iterations in routine jacobi" on the console and
// return false (d and v then hold the last sweep's values).
bool jacobi_ok(matrix& a, int n, std::vector<double>& d, matrix& v, int& nrot);
// Sorts d[1..n] into descending order, moving the columns of v alongside.
void eigsrt(std::vector<double>& d, matrix& v, int n);

// indx[1..n] such that arr[indx[1]] <= arr[indx[2]] <= ... (quicksort with
// median-of-three partitions, insertion sort for partitions of up to 7
// values, a stack of 50; a full stack ends the program with
// "NSTACK too small in indexx.").
void indexx(int n, const std::vector<double>& arr, std::vector<int>& indx);

// ln of the gamma function for x > 0 (six-term Lanczos series); x not above
// 0 ends the program with "Bad argument in gammln".
double gammln(double x);

// One step of the minimal-standard sequence, s -> 16807 s mod (2^31 - 1),
// by Schrage's factorisation (no overflow), for 0 <= s < 2^31.
std::int64_t schrage_step(std::int64_t s);

// Uniform deviates in (0, 1): the minimal-standard generator (multiplier
// 16807 modulo 2^31 - 1, integer Schrage steps) with a 32-entry shuffle
// table, capped at 0.99999988. The caller's seed is the generator's state:
// a seed at or below 0, or the first call, restarts the sequence from
// max(-seed, 1) (negated in 64 bits, taken modulo 2^31 - 1). Each object is
// one generator with its own table; the SCE search and the toolbox hold one
// each.
class ran1_generator {
 public:
  double next(int& seed);

 private:
  std::int64_t last_ = 0;  // 0 until the first call
  std::int64_t table_[32] = {};
};

// Normal deviates (polar Box-Muller on two uniforms of the given
// generator); the second deviate of each pair is kept for the next call.
class gasdev_generator {
 public:
  double next(ran1_generator& uniform, int& seed);

 private:
  bool have_spare_ = false;
  double spare_ = 0.0;
};

}  // namespace calib_nr
