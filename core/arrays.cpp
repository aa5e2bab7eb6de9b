/*
 * Makes, fills and grows the arrays declared in the header, turning a failed allocation into a
 * console message plus the fatal code. Plain blocks pass a size check first, which prints and
 * gives up without an error code, and are then built inside guarded_allocation, where only
 * std::bad_alloc and std::length_error are caught. The batch instead queues its work and makes it
 * across threads, holding failures back until the parallel loop is over. The growing functions
 * return a count rather than a success flag, so a caller learns of a failure from the global error
 * state.
 */
#include "core/arrays.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "core/errors.h"
#include "core/threads.h"

void print_size_zero_message() {
  std::fputs("Error: Attempting to allocate array of size 0\n", stdout);
  std::fflush(stdout);
}

void print_variable_message(const std::string& name) {
  std::printf("Error allocating memory for variable %s\n", name.c_str());
  std::fflush(stdout);
}

void raise_allocation_failure(const std::string& name) {
  print_variable_message(name);
  raise_4000();
}

void print_range_error(const std::string& array_name) {
  std::printf("Error: bad range addressed in array %s\n", array_name.c_str());
  std::fflush(stdout);
}

// Each dimension counts its element 0, so (2, 3, 0) gives 3 * 4 * 1 = 12, and a 2-D caller's c of
// 0 leaves the product unchanged.
std::size_t block_elements(int a, int b, int c) {
  if (a < 0 || b < 0 || c < 0) throw std::length_error("negative array dimension");
  std::size_t n = 1;
  for (int d : {a, b, c}) {
    const std::size_t k = static_cast<std::size_t>(d) + 1;
    // Dividing first tests the product without forming it; a wrapped product would pass for a
    // small, valid size.
    if (n > SIZE_MAX / k) throw std::length_error("array too large");
    n *= k;
  }
  return n;
}

// Nothing is allocated here. A job made by zeroed_1d holds a reference to its vector, so that
// vector must stay alive and in place until run().
void allocation_batch::add(std::string name, long long items, std::function<void()> make) {
  jobs_.push_back(job{std::move(name), items, std::move(make)});
}

bool allocation_batch::run() {
  const int n = static_cast<int>(jobs_.size());
  long long items = 0;
  for (const job& j : jobs_) items += j.items;
  // At most one thread per job, since a job is not split; the inner max keeps the count at 1 for
  // an empty batch.
  const int threads = std::min(std::max(n, 1), loop_threads(items));
  // One char per job rather than vector<bool>, whose packed bits would make threads flagging
  // neighbouring jobs write the same byte.
  std::vector<char> failed(jobs_.size(), 0);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
  for (int i = 0; i < n; ++i) {
    // An exception may not leave an OpenMP parallel region, so it is caught within the iteration
    // and kept as a flag.
    try {
      jobs_[static_cast<std::size_t>(i)].make();
    } catch (const std::bad_alloc&) {
      failed[static_cast<std::size_t>(i)] = 1;
    } catch (const std::length_error&) {
      failed[static_cast<std::size_t>(i)] = 1;
    }
  }
  // Scanning in the order of adding makes the reported name independent of which thread failed
  // first.
  std::size_t first_failed = 0;
  while (first_failed < failed.size() && failed[first_failed] == 0) ++first_failed;
  const bool ok = first_failed == failed.size();
  // The name is copied because clearing the jobs destroys the string it comes from.
  const std::string name = ok ? std::string() : jobs_[first_failed].name;
  jobs_.clear();
  if (!ok) raise_allocation_failure(name);
  return ok;
}

namespace {

// The shapes the builders refuse: a zero (or negative) dimension.
bool refuse(std::initializer_list<int> dims) {
  for (int d : dims) {
    if (d <= 0) {
      print_size_zero_message();
      return true;
    }
  }
  return false;
}

template <class T>
block_2d<T> build_2d(int rows, int cols, const char* what) {
  block_2d<T> a;
  if (refuse({rows, cols})) return a;
  guarded_allocation(what, [&] { a.reset(rows, cols); });
  return a;
}

// Named 2-D form: on the size-0 refusal the variable message follows.
template <class T>
bool named_2d(block_2d<T>& out, int rows, int cols, const std::string& name) {
  // The old storage goes before the checks, so a refused size also leaves the array empty and the
  // old and new blocks are not held together.
  out.release();
  if (rows <= 0 || cols <= 0) {
    print_size_zero_message();
    print_variable_message(name);
    return false;
  }
  return guarded_allocation(name, [&] { out.reset(rows, cols); });
}

// name_size_zero matters only for a negative n, as 0 has already returned silently. An n of 5
// gives 6 elements, indices 0 to 5.
template <class T>
bool named_1d(std::vector<T>& out, int n, const std::string& name, bool name_size_zero) {
  std::vector<T>().swap(out);
  if (n == 0) return false;
  if (n < 0) {
    print_size_zero_message();
    if (name_size_zero) print_variable_message(name);
    return false;
  }
  return guarded_allocation(name, [&] { assign_zeroed(out, static_cast<std::size_t>(n) + 1); });
}

}  // namespace

block_2d<double> new_2d_double(int rows, int cols) { return build_2d<double>(rows, cols, "new_2d_double"); }
block_2d<int> new_2d_int(int rows, int cols) { return build_2d<int>(rows, cols, "new_2d_int"); }
block_2d<char> new_2d_char(int rows, int cols) { return build_2d<char>(rows, cols, "new_2d_char"); }

block_3d<double> new_3d_double(int planes, int rows, int cols) {
  block_3d<double> a;
  if (refuse({planes, rows, cols})) return a;
  guarded_allocation("new_3d_double", [&] { a.reset(planes, rows, cols); });
  return a;
}

block_3d<int> new_3d_int(int planes, int cols) {
  block_3d<int> a;
  if (refuse({planes, cols})) return a;
  // The middle dimension is fixed at last index 3, giving four rows per plane.
  guarded_allocation("new_3d_int", [&] { a.reset(planes, 3, cols); });
  return a;
}

void zero_2d_double(block_2d<double>& a, int rows, int cols, double value) {
  // An empty array also reports 0 rows and columns, so without this test the loop would still
  // write element [0][0] of storage that does not exist.
  if (a.empty()) return;
  rows = std::min(rows, a.rows());
  cols = std::min(cols, a.cols());
  for (int r = 0; r <= rows; ++r) std::fill(a[r], a[r] + cols + 1, value);
}

void zero_3d_double(block_3d<double>& a, int planes, int rows, int cols, double value) {
  if (a.empty()) return;
  planes = std::min(planes, a.planes());
  rows = std::min(rows, a.rows());
  cols = std::min(cols, a.cols());
  for (int p = 0; p <= planes; ++p)
    for (int r = 0; r <= rows; ++r) std::fill(a[p][r], a[p][r] + cols + 1, value);
}

bool alloc_1d_double(std::vector<double>& out, int n, const std::string& name) {
  return named_1d(out, n, name, false);
}

bool alloc_1d_int(std::vector<int>& out, int n, const std::string& name) { return named_1d(out, n, name, true); }

bool alloc_2d_double_named(int rows, int cols, block_2d<double>& out, const std::string& name) {
  return named_2d(out, rows, cols, name);
}

bool alloc_2d_int_named(block_2d<int>& out, int rows, int cols, const std::string& name) {
  return named_2d(out, rows, cols, name);
}

bool alloc_2d_char_named(int rows, int cols, block_2d<char>& out, const std::string& name) {
  return named_2d(out, rows, cols, name);
}

bool alloc_3d_double_named(int planes, int rows, int cols, block_3d<double>& out, const std::string& name) {
  out.release();
  if (planes <= 0 || rows <= 0 || cols <= 0) {
    print_size_zero_message();
    print_variable_message(name);
    return false;
  }
  return guarded_allocation(name, [&] { out.reset(planes, rows, cols); });
}

bool alloc_lake_search(int n, int m, block_3d<int>& out) {
  out.release();
  if (n <= 0 || m <= 0) {
    print_size_zero_message();
    print_variable_message("lake_search");
    return false;
  }
  return guarded_allocation("lake_search", [&] { out.reset(n, 3, m); });
}

bool alloc_stream_pointsource(block_2d<double>& out, int n, int cols) {
  out.release();
  // The messages do not end the call: n = 0 with cols = 4 prints both, then builds [2][5] and
  // returns true. A negative n with nonzero cols returns false silently.
  if (n == 0 || cols == 0) {
    print_size_zero_message();
    print_variable_message("stream_pointsource");
  }
  if (n < 0 || cols <= 0) return false;
  return guarded_allocation("stream_pointsource", [&] { out.reset(n + 1, cols); });
}

bool alloc_stream_pumps(block_2d<double>& out, int n, int cols) {
  out.release();
  if (n == 0 || cols == 0) {
    print_size_zero_message();
    print_variable_message("stream_pumps");
  }
  if (n <= 0 || cols <= 0) return false;
  return guarded_allocation("stream_pumps", [&] { out.reset(n, cols); });
}

int grow_ints(checked_array<int>& a, int n) { return grow_ptr_array(a, n); }

// After a failed growth the count returned is the old one.
int grow_fill_doubles(checked_array<double>& a, int n, double value) {
  guarded_allocation(a.name, [&] { a.grow_fill(n, value); });
  return a.count();
}

int grow_fill_ints(checked_array<int>& a, int n, int value) {
  guarded_allocation(a.name, [&] { a.grow_fill(n, value); });
  return a.count();
}

int add_int_rows(array_2d<int>& a, int n, int row_length) { return add_array_rows(a, n, row_length); }

int grow_fill_rows(array_2d<double>& a, int n, double value, int row_length) {
  return grow_fill_rows_t(a, n, value, row_length);
}

int int2d_resize_fill(array_2d<int>& a, int n, int value, int row_length) {
  return grow_fill_rows_t(a, n, value, row_length);
}

// An n of 0 still adds one row here, whereas add_int_rows adds none.
int int2d_resize_zero(array_2d<int>& a, int n, int row_length) { return grow_fill_rows_t(a, n, 0, row_length); }

// Negative sizes become 0, which still yields one element, so the plane is not empty. Allocation
// exceptions pass to the caller, which has to guard the call.
block_2d<double> new_plane(int rows, int cols, double value) {
  block_2d<double> p;
  p.reset(rows < 0 ? 0 : rows, cols < 0 ? 0 : cols);
  for (int r = 1; r <= p.rows(); ++r) std::fill(p[r] + 1, p[r] + p.cols() + 1, value);
  return p;
}

int grow_fill_planes(array_3d<double>& a, int n, double value, int rows, int cols) {
  // The shape is set even when no plane is added; a negative size keeps the current one. Planes
  // already in the list keep their own dimensions.
  a.set_shape(rows, cols);
  if (n < 1) return a.count();
  guarded_allocation("array_3d", [&] {
    // Planes are appended one at a time, so a failure part way keeps those already made and the
    // returned count includes them.
    for (int k = 1; k <= n; ++k)
      a.push_plane(nullptr, std::make_unique<block_2d<double>>(new_plane(a.rows(), a.cols(), value)));
  });
  return a.count();
}
