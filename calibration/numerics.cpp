/*
 * Supplies the numerical kernel of the calibration: matrix storage and arithmetic, LU and Cholesky
 * solvers, Jacobi eigenvalues, an index sort, the log-gamma function and random deviates. Vectors
 * and matrices are used from index 1, with entry 0 as a spare, and the array routines check their
 * dimensions through need before touching data. Solving takes two steps: a factorization
 * overwrites its matrix, then a substitution routine uses the factors, with the row order from LU
 * or the separate diagonal from Cholesky. Errors end the program through nr_error, except where a
 * routine reports them by a flag or a false result. The random generators keep state between calls
 * and also update the caller's seed.
 */
#include "calibration/numerics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace calib_nr {

// Does not return. std::exit does not unwind the stack, so destructors of the callers' local
// objects do not run.
void nr_error(const std::string& message) {
  std::fprintf(stderr, "Numerical Recipes run-time error...\n");
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fprintf(stderr, "...now exiting to system...\n");
  std::exit(1);
}

namespace {

const char* const ivector_failure = "allocation failure in ivector()";
const char* const dvector_failure = "allocation failure in dvector()";

// count zero-filled elements, or the program ends with `failure`.
template <class T>
std::vector<T> allocate(std::size_t count, const char* failure) {
  // Both exceptions fall through to nr_error: length_error arises when count exceeds what a vector
  // can hold, bad_alloc when memory runs out.
  try {
    return std::vector<T>(count);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  nr_error(failure);
}

template <class T>
std::vector<T> index_vector(int nl, int nh, const char* failure) {
  // nh = nl - 1 is allowed and stands for an empty range, so a request for 1 to 0 succeeds and
  // yields just the spare entry 0.
  if (nl < 0 || nh < nl - 1) nr_error(failure);
  // Storage always begins at 0 whatever nl is, so indices nl to nh can be used directly; the range
  // 1 to 5 takes 6 elements.
  return allocate<T>(static_cast<std::size_t>(nh) + 1, failure);
}

// The dimensions a routine is about to use must lie inside its arrays.
void need(bool inside, const char* routine) {
  if (!inside) nr_error(std::string("array too small for the dimensions in ") + routine + "()");
}
// The matrix may be larger than the part in use; only too small a one is refused.
bool holds(const matrix& a, int rows, int cols) {
  return rows >= 0 && cols >= 0 && a.rows() >= rows && a.cols() >= cols;
}
template <class T>
bool holds(const std::vector<T>& v, int n) {
  // Strictly greater because entry n must exist besides entry 0: n = 3 needs a size of at least 4.
  return n >= 0 && v.size() > static_cast<std::size_t>(n);
}

constexpr double tiny_pivot = 1.0e-20;
constexpr int jacobi_sweeps = 50;
constexpr int insertion_limit = 7;
constexpr int indexx_stack = 50;

}  // namespace

std::vector<int> ivector(int nl, int nh) { return index_vector<int>(nl, nh, ivector_failure); }

std::vector<double> dvector(int nl, int nh) { return index_vector<double>(nl, nh, dvector_failure); }

// ---------------------------------------------------------------------------
// matrix
// ---------------------------------------------------------------------------

matrix::matrix(int rows, int cols) {
  if (rows < 0 || cols < 0) nr_error("allocation failure 1 in matrix()");
  row_ = allocate<double*>(static_cast<std::size_t>(rows) + 1, "allocation failure 1 in matrix()");
  const std::size_t stride = static_cast<std::size_t>(cols) + 1;
  // Tested by division, since the product of rows and stride could itself wrap around and lead to
  // a block that is too small.
  if (row_.size() > std::numeric_limits<std::size_t>::max() / stride) nr_error("allocation failure 2 in matrix()");
  block_ = allocate<double>(row_.size() * stride, "allocation failure 2 in matrix()");
  rows_ = rows;
  cols_ = cols;
  point_rows();
}

void matrix::point_rows() {
  const std::size_t stride = static_cast<std::size_t>(cols_) + 1;
  // Row i starts i strides into the single block. For 2 rows and 3 columns the stride is 4 and the
  // block holds 12 values, so element [1][1] is block entry 5. This must be redone whenever the
  // block gets new storage.
  for (std::size_t i = 0; i < row_.size(); ++i) row_[i] = block_.data() + i * stride;
}

matrix::matrix(const matrix& o) {
  // An empty source, such as one that has been moved from, has no row table, and the copy stays
  // empty as well.
  if (o.row_.empty()) return;
  *this = matrix(o.rows_, o.cols_);
  // Only the values are copied. The new matrix keeps the row pointers set by its own constructor;
  // copying the source's pointers would tie it to the other block.
  std::copy(o.block_.begin(), o.block_.end(), block_.begin());
}

matrix& matrix::operator=(const matrix& o) {
  // Builds a full copy first and then moves it in, so the row pointers and the block change
  // together.
  if (this != &o) *this = matrix(o);
  return *this;
}

// Moving a vector keeps its storage, so the row pointers stay valid.
matrix::matrix(matrix&& o) noexcept
    : row_(std::move(o.row_)),
      block_(std::move(o.block_)),
      rows_(std::exchange(o.rows_, 0)),
      cols_(std::exchange(o.cols_, 0)) {
  // Clearing both vectors and zeroing the dimensions leaves the source consistently empty, so
  // holds refuses it for any nonzero size.
  o.row_.clear();
  o.block_.clear();
}

matrix& matrix::operator=(matrix&& o) noexcept {
  row_ = std::move(o.row_);
  block_ = std::move(o.block_);
  rows_ = std::exchange(o.rows_, 0);
  cols_ = std::exchange(o.cols_, 0);
  o.row_.clear();
  o.block_.clear();
  return *this;
}

// ---------------------------------------------------------------------------
// Matrix helpers
// ---------------------------------------------------------------------------

void dmmult(const matrix& a, int a_rows, int a_cols, const matrix& b, int b_rows, int b_cols, matrix& c) {
  if (a_cols != b_rows) {
    std::fprintf(stderr, "a_cols <> b_rows (%d,%d): dmmult\n", a_cols, b_rows);
    std::exit(1);
  }
  // c must be a different matrix from a and b: its elements are written while later sums still
  // read the operands.
  need(holds(a, a_rows, a_cols) && holds(b, b_rows, b_cols) && holds(c, a_rows, b_cols), "dmmult");
  for (int i = 1; i <= a_rows; ++i)
    for (int j = 1; j <= b_cols; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= a_cols; ++k) sum += a[i][k] * b[k][j];
      c[i][j] = sum;
    }
}

void matrix_vector(const matrix& a, int rows, int cols, const std::vector<double>& x, int x_len,
                   std::vector<double>& y) {
  // y must not be the same vector as x, because each y[i] is stored before the following rows have
  // read x.
  need(x_len == cols && holds(a, rows, cols) && holds(x, cols) && holds(y, rows), "matrix_vector");
  for (int i = 1; i <= rows; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= cols; ++j) sum += a[i][j] * x[j];
    y[i] = sum;
  }
}

void transpose(const matrix& a, int rows, int cols, matrix& b) {
  // b must be a separate matrix; writing the transpose over a would destroy elements that are
  // still to be read.
  need(holds(a, rows, cols) && holds(b, cols, rows), "transpose");
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) b[j][i] = a[i][j];
}

void scale_matrix(const matrix& a, int rows, int cols, double s, matrix& b) {
  need(holds(a, rows, cols) && holds(b, rows, cols), "scale_matrix");
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) b[i][j] = s * a[i][j];
}

void add_matrices(const matrix& a, int rows, int cols, const matrix& b, matrix& c) {
  need(holds(a, rows, cols) && holds(b, rows, cols) && holds(c, rows, cols), "add_matrices");
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) c[i][j] = a[i][j] + b[i][j];
}

// ---------------------------------------------------------------------------
// Linear systems
// ---------------------------------------------------------------------------

void nr_ludcmp(matrix& a, int n, std::vector<int>& indx, double& d, bool& singular) {
  // Replaces a by its LU factors, with the unit diagonal of L not stored. indx records the row
  // exchanges for nr_lubksb, and d becomes 1 or -1 for an even or odd number of them. For rows (0,
  // 2) and (1, 3) the first column selects row 2, so the rows are swapped, indx[1] = 2 and d = -1.
  need(holds(a, n, n) && holds(indx, n), "nr_ludcmp");
  singular = false;
  d = 1.0;
  std::vector<double> vv = dvector(1, n);  // implicit scaling of each row
  for (int i = 1; i <= n; ++i) {
    double big = 0.0;
    for (int j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
    // A row of zeros has no scale factor and makes the matrix singular. The return comes before
    // any elimination, so a is still unchanged but indx is not set and must not be used.
    if (big == 0.0) {
      singular = true;
      return;
    }
    vv[i] = 1.0 / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      double sum = a[i][j];
      for (int k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      // Pivots are compared relative to the largest element of their original row, so multiplying
      // an equation by a constant does not change the choice.
      const double dum = vv[i] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k) std::swap(a[imax][k], a[j][k]);
      d = -d;
      // Row j now lies at imax, so its scale factor has to follow it; the factor of the row moved
      // to j is no longer needed.
      vv[imax] = vv[j];
    }
    indx[j] = imax;
    // Avoids a division by zero here and in nr_lubksb. The singular flag stays false in this case,
    // so a matrix with dependent but nonzero rows goes through and can give very large solutions.
    if (a[j][j] == 0.0) a[j][j] = tiny_pivot;
    if (j != n) {
      const double dum = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; ++i) a[i][j] *= dum;
    }
  }
}

// Solves in place: b enters as the right-hand side and leaves as the solution. With the factors of
// rows (0, 2) and (1, 3) and b = (4, 5), the exchange gives (5, 4), and back substitution gives x2
// = 4 / 2 = 2 and x1 = 5 - 3 * 2 = -1.
void nr_lubksb(const matrix& a, int n, const std::vector<int>& indx, std::vector<double>& b) {
  need(holds(a, n, n) && holds(indx, n) && holds(b, n), "nr_lubksb");
  int ii = 0;  // first nonzero element of b
  for (int i = 1; i <= n; ++i) {
    const int ip = indx[i];
    need(ip >= 1 && ip <= n, "nr_lubksb");
    double sum = b[ip];
    // Undoes the row exchange on the fly: the value displaced from position i waits at ip until
    // its own turn.
    b[ip] = b[i];
    // Leading zeros of the right-hand side contribute nothing to the sums, so they are skipped.
    // This saves work in invert_matrix, whose columns are mostly zeros.
    if (ii != 0) {
      for (int j = ii; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0) {
      ii = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    double sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

void invert_matrix(const matrix& a, int n, matrix& inverse, bool& singular) {
  need(holds(a, n, n) && holds(inverse, n, n), "invert_matrix");
  // The factorization overwrites its argument, so it works on a copy. This also allows inverse to
  // be the same matrix as a.
  matrix lu(a);
  std::vector<int> indx = ivector(1, n);
  double d = 1.0;
  nr_ludcmp(lu, n, indx, d, singular);
  // The inverse is left untouched when singular is set, so the caller must test the flag before
  // using it.
  if (singular) return;
  std::vector<double> col = dvector(1, n);
  // Column j of the inverse is the solution for the j-th unit vector. col must be refilled each
  // time because nr_lubksb overwrites it with the solution.
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) col[i] = 0.0;
    col[j] = 1.0;
    nr_lubksb(lu, n, indx, col);
    for (int i = 1; i <= n; ++i) inverse[i][j] = col[i];
  }
}

bool solve3(const matrix& a, const std::array<double, 3>& rhs, std::array<double, 3>& solution) {
  need(holds(a, 3, 3), "solve3");
  matrix lu(a);
  std::vector<int> indx = ivector(1, 3);
  double d = 1.0;
  bool singular = false;
  nr_ludcmp(lu, 3, indx, d, singular);
  if (singular) return false;
  // The leading 0.0 shifts the three values from 0-based rhs to the 1-based vector the solver
  // expects. solution is written only on success.
  std::vector<double> b{0.0, rhs[0], rhs[1], rhs[2]};
  nr_lubksb(lu, 3, indx, b);
  solution = {b[1], b[2], b[3]};
  return true;
}

namespace {

const char* const choldc_failure = "choldc failed";
const char* const jacobi_failure = "Too many iterations in routine jacobi";

// The decomposition itself; false at the first pivot that is not positive.
bool cholesky_factor(matrix& a, int n, std::vector<double>& p) {
  need(holds(a, n, n) && holds(p, n), "choldc");
  // Reads the diagonal and upper triangle of a, and stores the factor L below the diagonal with
  // its diagonal in p, so the input triangle survives. Rows (4, 2) and (2, 5) give p[1] = 2,
  // a[2][1] = 2 / 2 = 1 and p[2] = sqrt(5 - 1) = 2. After a false return, p and the lower triangle
  // may be partly filled.
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      double sum = a[i][j];
      for (int k = i - 1; k >= 1; --k) sum -= a[i][k] * a[j][k];
      if (i == j) {
        if (!(sum > 0.0)) return false;  // a NaN pivot fails too
        p[i] = std::sqrt(sum);
      } else {
        a[j][i] = sum / p[i];
      }
    }
  return true;
}

}  // namespace

// For callers that can recover: prints the failure on standard output and returns false, where
// choldc ends the program.
bool choldc_ok(matrix& a, int n, std::vector<double>& p) {
  if (cholesky_factor(a, n, p)) return true;
  std::printf("%s\n", choldc_failure);
  return false;
}

void choldc(matrix& a, int n, std::vector<double>& p) {
  if (!cholesky_factor(a, n, p)) nr_error(choldc_failure);
}

void cholsl(const matrix& a, int n, const std::vector<double>& p, const std::vector<double>& b,
            std::vector<double>& x) {
  need(holds(a, n, n) && holds(p, n) && holds(b, n) && holds(x, n), "cholsl");
  // Forward substitution through L, then backward through its transpose, using the output of
  // choldc. With the factor p = (2, 2), a[2][1] = 1 and b = (8, 8), the first pass gives (4, 2)
  // and the second gives x = (1.5, 1). b[i] is read before x[i] is stored, so b and x may be the
  // same vector.
  for (int i = 1; i <= n; ++i) {
    double sum = b[i];
    for (int k = i - 1; k >= 1; --k) sum -= a[i][k] * x[k];
    x[i] = sum / p[i];
  }
  for (int i = n; i >= 1; --i) {
    double sum = x[i];
    for (int k = i + 1; k <= n; ++k) sum -= a[k][i] * x[k];
    x[i] = sum / p[i];
  }
}

// ---------------------------------------------------------------------------
// Eigenvalues
// ---------------------------------------------------------------------------

namespace {

// The rotation of the pair (x, y) by the sine s and tau = s / (1 + cos).
void rotate(double& x, double& y, double s, double tau) {
  const double g = x;
  const double h = y;
  // Uses the saved g and h because x is overwritten before y is computed. The form with tau adds a
  // small correction to the old value, which loses less to rounding than multiplying by the
  // cosine.
  x = g - s * (h + tau * g);
  y = h + s * (g - tau * h);
}

// True when adding g to |v| leaves it unchanged in double precision.
bool negligible(double g, double v) { return std::fabs(v) + g == std::fabs(v); }

}  // namespace

namespace {

// The rotations themselves; false when 50 sweeps leave the matrix unreduced.
bool jacobi_rotations(matrix& a, int n, std::vector<double>& d, matrix& v, int& nrot) {
  // Diagonalizes the symmetric matrix a: eigenvalues go to d and eigenvectors to the columns of v,
  // in no particular order. The upper triangle of a is destroyed, while its diagonal and lower
  // triangle are left alone. Rows (2, 1) and (1, 2) need one rotation with t = 1 and give d = (1,
  // 3).
  need(holds(a, n, n) && holds(d, n) && holds(v, n, n), "jacobi");
  std::vector<double> b = dvector(1, n);  // diagonal at the start of a sweep
  std::vector<double> z = dvector(1, n);  // its change during the sweep
  for (int ip = 1; ip <= n; ++ip) {
    for (int iq = 1; iq <= n; ++iq) v[ip][iq] = 0.0;
    v[ip][ip] = 1.0;
    b[ip] = d[ip] = a[ip][ip];
  }
  nrot = 0;
  for (int sweep = 1; sweep <= jacobi_sweeps; ++sweep) {
    double sm = 0.0;
    for (int ip = 1; ip < n; ++ip)
      for (int iq = ip + 1; iq <= n; ++iq) sm += std::fabs(a[ip][iq]);
    // An exact zero is reachable because small elements are set to 0 outright, by the test below
    // or by underflow.
    if (sm == 0.0) return true;
    // In the first three sweeps only the larger elements are rotated. With n = 2 and an
    // off-diagonal of 1 the limit is 0.2 / 4 = 0.05; from sweep 4 on, any nonzero element
    // qualifies.
    const double tresh = sweep < 4 ? 0.2 * sm / (static_cast<double>(n) * n) : 0.0;
    for (int ip = 1; ip < n; ++ip)
      for (int iq = ip + 1; iq <= n; ++iq) {
        const double g = 100.0 * std::fabs(a[ip][iq]);
        // After four sweeps, an element whose hundredfold does not change either diagonal entry is
        // dropped without a rotation.
        if (sweep > 4 && negligible(g, d[ip]) && negligible(g, d[iq])) {
          a[ip][iq] = 0.0;
        } else if (std::fabs(a[ip][iq]) > tresh) {
          double h = d[iq] - d[ip];
          double t = 0.0;
          // When the diagonal difference h is far larger than the element, theta squared could
          // overflow, so t is taken as its limit, element / h. Otherwise the smaller root is used,
          // which keeps the rotation at or below 45 degrees.
          if (negligible(g, h)) {
            t = a[ip][iq] / h;
          } else {
            const double theta = 0.5 * h / a[ip][iq];
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1.0 + t * t);
          const double s = t * c;
          const double tau = s / (1.0 + c);
          h = t * a[ip][iq];
          z[ip] -= h;
          z[iq] += h;
          d[ip] -= h;
          d[iq] += h;
          a[ip][iq] = 0.0;
          // The three loops together cover the rest of rows and columns ip and iq while staying
          // above the diagonal, which is why the index order changes from one to the next.
          for (int j = 1; j < ip; ++j) rotate(a[j][ip], a[j][iq], s, tau);
          for (int j = ip + 1; j < iq; ++j) rotate(a[ip][j], a[j][iq], s, tau);
          for (int j = iq + 1; j <= n; ++j) rotate(a[ip][j], a[iq][j], s, tau);
          for (int j = 1; j <= n; ++j) rotate(v[j][ip], v[j][iq], s, tau);
          ++nrot;
        }
      }
    for (int ip = 1; ip <= n; ++ip) {
      // The diagonal is rebuilt from its value at the start of the sweep plus the summed changes,
      // which limits the rounding error built up by many small updates in d.
      b[ip] += z[ip];
      d[ip] = b[ip];
      z[ip] = 0.0;
    }
  }
  return false;
}

}  // namespace

bool jacobi_ok(matrix& a, int n, std::vector<double>& d, matrix& v, int& nrot) {
  if (jacobi_rotations(a, n, d, v, nrot)) return true;
  std::printf("%s\n", jacobi_failure);
  return false;
}

void jacobi(matrix& a, int n, std::vector<double>& d, matrix& v, int& nrot) {
  if (!jacobi_rotations(a, n, d, v, nrot)) nr_error(jacobi_failure);
}

void eigsrt(std::vector<double>& d, matrix& v, int n) {
  need(holds(d, n) && holds(v, n, n), "eigsrt");
  // Selection sort into descending order, meant to follow jacobi. Each eigenvector column moves
  // with its eigenvalue, so the pairing of d[i] with column i of v is kept.
  for (int i = 1; i < n; ++i) {
    int k = i;
    double p = d[i];
    for (int j = i + 1; j <= n; ++j)
      if (d[j] >= p) p = d[k = j];
    if (k != i) {
      d[k] = d[i];
      d[i] = p;
      for (int j = 1; j <= n; ++j) std::swap(v[j][i], v[j][k]);
    }
  }
}

// ---------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------

void indexx(int n, const std::vector<double>& arr, std::vector<int>& indx) {
  need(holds(arr, n) && holds(indx, n), "indexx");
  std::vector<int> stack = ivector(1, indexx_stack);
  int jstack = 0;
  int l = 1;
  int ir = n;
  // The permutation is sorted and arr stays as it is: on return arr[indx[1]] is the smallest
  // value. Equal values may come out in any order.
  for (int j = 1; j <= n; ++j) indx[j] = j;
  // Every pass either sorts a partition of up to 7 values and pops the
  // stack, or splits one and pushes the larger part: at most n passes of
  // each kind.
  for (;;) {
    // Small ranges, including the empty one for n = 0, are finished by insertion sort.
    if (ir - l < insertion_limit) {
      for (int j = l + 1; j <= ir; ++j) {
        const int indxt = indx[j];
        const double a = arr[indxt];
        int i = j - 1;
        for (; i >= l; --i) {
          if (arr[indx[i]] <= a) break;
          indx[i + 1] = indx[i];
        }
        indx[i + 1] = indxt;
      }
      if (jstack == 0) break;
      // Popped in the reverse of the order used below: the upper end lies on top, with the lower
      // end beneath it.
      ir = stack[jstack--];
      l = stack[jstack--];
    } else {
      // Median of three: arr[indx[l]] <= arr[indx[l + 1]] <= arr[indx[ir]]
      // bound the scans below.
      const int k = (l + ir) / 2;
      std::swap(indx[k], indx[l + 1]);
      if (arr[indx[l]] > arr[indx[ir]]) std::swap(indx[l], indx[ir]);
      if (arr[indx[l + 1]] > arr[indx[ir]]) std::swap(indx[l + 1], indx[ir]);
      if (arr[indx[l]] > arr[indx[l + 1]]) std::swap(indx[l], indx[l + 1]);
      int i = l + 1;
      int j = ir;
      const int indxt = indx[l + 1];
      const double a = arr[indxt];
      for (;;) {
        // The scans have no bounds test of their own. They stop at the ends because the elements
        // at l + 1 and ir were ordered around the pivot value beforehand.
        do ++i;
        while (arr[indx[i]] < a);
        do --j;
        while (arr[indx[j]] > a);
        if (j < i) break;
        std::swap(indx[i], indx[j]);
      }
      // Puts the pivot index into its final place j; neither remaining part contains it.
      indx[l + 1] = indx[j];
      indx[j] = indxt;
      jstack += 2;
      if (jstack > indexx_stack) nr_error("NSTACK too small in indexx.");
      // Continuing with the smaller part at least halves the range each time, so the stack depth
      // grows only with the logarithm of n. Each waiting part takes two entries, giving room for
      // 25.
      if (ir - i + 1 >= j - l) {
        stack[jstack] = ir;
        stack[jstack - 1] = i;
        ir = j - 1;
      } else {
        stack[jstack] = j - 1;
        stack[jstack - 1] = l;
        l = i;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Special functions
// ---------------------------------------------------------------------------

double gammln(double x) {
  // The negated comparison also refuses NaN, for which x > 0.0 is false.
  if (!(x > 0.0) || !std::isfinite(x)) nr_error("Bad argument in gammln");
  constexpr double cof[6] = {76.18009172947146,     -86.50532032941677,    24.01409824083091,
                                    -1.231739572450155,    0.1208650973866179e-2, -0.5395239384953e-5};
  double y = x;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  // y is raised before each division, so the terms are divided by x + 1 to x + 6. The result is
  // the logarithm of gamma, which stays finite where gamma itself would overflow; x = 5 gives ln
  // 24, about 3.178.
  for (double c : cof) ser += c / ++y;
  return -tmp + std::log(2.5066282746310005 * ser / x);
}

// ---------------------------------------------------------------------------
// Random generators
// ---------------------------------------------------------------------------

namespace {

constexpr std::int64_t multiplier = 16807;
constexpr std::int64_t modulus = 2147483647;
constexpr std::int64_t schrage_q = 127773;
constexpr std::int64_t schrage_r = 2836;
constexpr int table_size = 32;
// Maps a state to a table position from 0 to 31. The divisor is 67108864, and the largest state,
// 2147483646, divided by it still gives 31.
constexpr std::int64_t table_divisor = 1 + (modulus - 1) / table_size;
constexpr double largest_deviate = 1.0 - 1.2e-7;

}  // namespace

std::int64_t schrage_step(std::int64_t s) {
  const std::int64_t k = s / schrage_q;
  // Computes multiplier * s modulo 2^31 - 1 without forming the full product. For s = 127773, k is
  // 1 and the difference is -2836, which the next line turns into 2147480811.
  s = multiplier * (s - k * schrage_q) - schrage_r * k;
  if (s < 0) s += modulus;
  return s;
}

double ran1_generator::next(int& seed) {
  std::int64_t s = seed;
  // 2^31 - 1 itself is no state of the sequence (its step is 0, which
  // repeats for ever): like a seed at or below 0 it restarts it.
  if (s <= 0 || s >= modulus || last_ == 0) {
    // A negative seed selects the sequence: -5 starts from 5. Zero, or a positive seed given while
    // last_ is still 0, becomes 1, so different positive seeds do not give different sequences on
    // a fresh generator.
    s = -s;
    if (s >= modulus) s -= modulus;  // INT_MIN becomes 2^31, i.e. 1
    if (s < 1) s = 1;
    // Forty steps in all: the first 8 results are discarded as warm-up and the other 32 fill the
    // table from the top down.
    for (int j = table_size + 7; j >= 0; --j) {
      s = schrage_step(s);
      if (j < table_size) table_[j] = s;
    }
    last_ = table_[0];
  }
  s = schrage_step(s);
  // The previous output picks the table entry to return, and the new state takes its place. This
  // shuffle breaks up the correlation between successive values of the plain sequence.
  const int j = static_cast<int>(last_ / table_divisor);
  last_ = table_[j];
  table_[j] = s;
  seed = static_cast<int>(s);
  const double value = static_cast<double>(last_) / static_cast<double>(modulus);
  // Keeps the result strictly below 1. As the states are at least 1, it is also above 0.
  return value > largest_deviate ? largest_deviate : value;
}

double gasdev_generator::next(ran1_generator& uniform, int& seed) {
  // A negative seed restarts the uniform sequence, so a spare from the old sequence must be
  // dropped for the results to be repeatable.
  if (seed < 0) have_spare_ = false;
  if (have_spare_) {
    have_spare_ = false;
    return spare_;
  }
  // A point inside the unit circle; each try succeeds with probability
  // pi/4, so the bound is never met in practice.
  for (int tries = 0; tries < 100000; ++tries) {
    const double v1 = 2.0 * uniform.next(seed) - 1.0;
    const double v2 = 2.0 * uniform.next(seed) - 1.0;
    const double rsq = v1 * v1 + v2 * v2;
    // Points outside the circle are rejected, and so is the centre, where the logarithm of 0 would
    // be taken.
    if (rsq >= 1.0 || rsq == 0.0) continue;
    const double fac = std::sqrt(-2.0 * std::log(rsq) / rsq);
    // Each accepted point yields two independent normal deviates, one returned and one kept for
    // the next call. For v1 = v2 = 0.5, rsq is 0.5, fac is about 1.665 and both deviates are about
    // 0.833.
    spare_ = v1 * fac;
    have_spare_ = true;
    return v2 * fac;
  }
  return 0.0;
}

}  // namespace calib_nr
