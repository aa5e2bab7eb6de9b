// Numeric storage of the model: plain 1-based arrays made by the named
// allocators, and the growable containers used for data whose size is only
// known while files are read.
//
// Every array is 1-based with element 0 allocated (each dimension has n+1
// elements) and every new element is zero-initialised (objects are default
// constructed). All types own their storage, are movable and not copyable; a
// default-constructed one is empty (no storage, counts 0, name empty).
//
// An allocation failure is fatal: the allocator prints
// "Error allocating memory for variable %s\n" with the array's name, sets
// code 4000 in global_error and reports it; the array stays empty and the
// caller returns on global_error.fatal like after every other error.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// "Error: Attempting to allocate array of size 0\n" on stdout.
void print_size_zero_message();
// "Error allocating memory for variable %s\n" on stdout (no error code).
void print_variable_message(const std::string& name);
// The fatal allocation failure: the variable message, code 4000, report.
void raise_allocation_failure(const std::string& name);

// Runs make() (which may throw std::bad_alloc or std::length_error); true
// when it succeeded, else raises the allocation failure for name.
template <class F>
bool guarded_allocation(const std::string& name, F&& make) {
  try {
    make();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  raise_allocation_failure(name);
  return false;
}

// ---------------------------------------------------------------------------
// Storage of large arrays
// ---------------------------------------------------------------------------

// The program asks for 2 MiB pages (run/process_env.cpp). The C library
// gives a large block a mapping of its own, and the system backs a mapping
// with 2 MiB pages only where it covers a whole aligned 2 MiB; every other
// 4 KiB page of it costs a page fault of its own when first written, which
// makes zeroing a large array several times slower. A mapping that is a
// whole number of 2 MiB pages long is placed on a 2 MiB boundary, and a
// block of k * 2 MiB - 24 bytes (the library keeps 16 bytes before the block
// and rounds its size up to 16) fills exactly such a mapping.
inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;
inline constexpr std::size_t block_bookkeeping_bytes = 24;

// Elements of element_size bytes to reserve for n of them: n itself below
// 2 MiB, else the most that fit in the block that fills whole 2 MiB pages
// (the extra room, under 2 MiB, is never written).
inline std::size_t page_filling_capacity(std::size_t n, std::size_t element_size) {
  if (element_size == 0 || n > (SIZE_MAX - huge_page_bytes) / element_size) return n;
  const std::size_t bytes = n * element_size;
  if (bytes < huge_page_bytes) return n;
  const std::size_t pages = (bytes + block_bookkeeping_bytes + huge_page_bytes - 1) / huge_page_bytes;
  return (pages * huge_page_bytes - block_bookkeeping_bytes) / element_size;
}

// v becomes n value-initialised elements, in new storage sized by
// page_filling_capacity when it lacks room for them. Throws std::bad_alloc /
// std::length_error; v is then unchanged.
template <class T>
void assign_zeroed(std::vector<T>& v, std::size_t n) {
  if (v.capacity() >= n) {
    v.clear();
    v.resize(n);
    return;
  }
  std::vector<T> fresh;
  fresh.reserve(page_filling_capacity(n, sizeof(T)));
  fresh.resize(n);
  v.swap(fresh);
}

// Allocations made together, several at once: zeroing a large array costs
// mostly the page faults of its first writes, and each array's are taken on
// the thread that makes it. Every allocation is a whole array made on one
// thread, so what the arrays hold does not depend on the threads.
class allocation_batch {
 public:
  // make() allocates (it may throw std::bad_alloc / std::length_error);
  // name is the variable a failure names; items is its size in elements
  // (it sets how many threads the batch takes).
  void add(std::string name, long long items, std::function<void()> make);
  // v becomes n + 1 zeroed elements (as alloc_1d_double / alloc_1d_int with
  // n above 0).
  template <class T>
  void zeroed_1d(std::vector<T>& v, int n, std::string name) {
    add(std::move(name), n, [&v, n] {
      std::vector<T>().swap(v);
      assign_zeroed(v, static_cast<std::size_t>(n) + 1);
    });
  }
  // Makes them all and forgets them. When some failed, the allocation
  // failure of the first added of those is raised (see above) and false is
  // returned; the others are made all the same.
  bool run();

 private:
  struct job {
    std::string name;
    long long items = 0;
    std::function<void()> make;
  };
  std::vector<job> jobs_;
};

// ---------------------------------------------------------------------------
// Plain arrays (one contiguous block each)
// ---------------------------------------------------------------------------

// (a+1)*(b+1)*(c+1) elements; throws std::length_error when that does not
// fit in a size_t (or a dimension is below 0).
std::size_t block_elements(int a, int b, int c = 0);

// [rows+1][cols+1] in one block, row r starting at element r*(cols+1);
// a[r][c] indexes it without any per-row pointer.
template <class T>
class block_2d {
 public:
  block_2d() = default;
  block_2d(const block_2d&) = delete;
  block_2d& operator=(const block_2d&) = delete;
  block_2d(block_2d&& o) noexcept
      : data_(std::move(o.data_)), rows_(std::exchange(o.rows_, 0)), cols_(std::exchange(o.cols_, 0)) {}
  block_2d& operator=(block_2d&& o) noexcept {
    data_ = std::move(o.data_);
    o.data_.clear();
    rows_ = std::exchange(o.rows_, 0);
    cols_ = std::exchange(o.cols_, 0);
    return *this;
  }

  T* operator[](int r) { return data_.data() + static_cast<std::size_t>(r) * stride(); }
  const T* operator[](int r) const { return data_.data() + static_cast<std::size_t>(r) * stride(); }

  int rows() const { return rows_; }  // last valid row index
  int cols() const { return cols_; }  // last valid column index
  bool empty() const { return data_.empty(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  std::size_t size() const { return data_.size(); }  // (rows+1)*(cols+1) or 0

  // Replaces the storage by a zeroed [rows+1][cols+1] block (rows, cols >= 0).
  // Throws std::bad_alloc / std::length_error; the array is then unchanged.
  void reset(int rows, int cols) {
    std::vector<T> fresh;
    assign_zeroed(fresh, block_elements(rows, cols));
    data_ = std::move(fresh);
    rows_ = rows;
    cols_ = cols;
  }
  void release() {
    std::vector<T>().swap(data_);
    rows_ = cols_ = 0;
  }

 private:
  std::size_t stride() const { return static_cast<std::size_t>(cols_) + 1; }
  std::vector<T> data_;
  int rows_ = 0;
  int cols_ = 0;
};

// Whether a holds rows 1 .. rows and columns 1 .. cols.
template <class T>
bool covers(const block_2d<T>& a, int rows, int cols) {
  return !a.empty() && a.rows() >= rows && a.cols() >= cols;
}

// One row-indexable plane of a block_3d.
template <class T>
struct plane_view {
  T* base = nullptr;
  int cols = 0;
  T* operator[](int q) const { return base + static_cast<std::size_t>(q) * (static_cast<std::size_t>(cols) + 1); }
};

// [planes+1][rows+1][cols+1] in one block; row q of plane p starts at
// element (p*(rows+1)+q)*(cols+1). a[p][q][c].
template <class T>
class block_3d {
 public:
  block_3d() = default;
  block_3d(const block_3d&) = delete;
  block_3d& operator=(const block_3d&) = delete;
  block_3d(block_3d&& o) noexcept
      : data_(std::move(o.data_)),
        planes_(std::exchange(o.planes_, 0)),
        rows_(std::exchange(o.rows_, 0)),
        cols_(std::exchange(o.cols_, 0)) {}
  block_3d& operator=(block_3d&& o) noexcept {
    data_ = std::move(o.data_);
    o.data_.clear();
    planes_ = std::exchange(o.planes_, 0);
    rows_ = std::exchange(o.rows_, 0);
    cols_ = std::exchange(o.cols_, 0);
    return *this;
  }

  plane_view<T> operator[](int p) { return {data_.data() + plane_offset(p), cols_}; }
  plane_view<const T> operator[](int p) const { return {data_.data() + plane_offset(p), cols_}; }

  int planes() const { return planes_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  bool empty() const { return data_.empty(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  std::size_t size() const { return data_.size(); }

  // Replaces the storage by a zeroed block; throws like block_2d::reset.
  void reset(int planes, int rows, int cols) {
    std::vector<T> fresh;
    assign_zeroed(fresh, block_elements(planes, rows, cols));
    data_ = std::move(fresh);
    planes_ = planes;
    rows_ = rows;
    cols_ = cols;
  }
  void release() {
    std::vector<T>().swap(data_);
    planes_ = rows_ = cols_ = 0;
  }

 private:
  std::size_t plane_offset(int p) const {
    return static_cast<std::size_t>(p) * (static_cast<std::size_t>(rows_) + 1) * (static_cast<std::size_t>(cols_) + 1);
  }
  std::vector<T> data_;
  int planes_ = 0;
  int rows_ = 0;
  int cols_ = 0;
};

// Builders: a zeroed array, or an empty one after the size-0 message when a
// dimension is 0 (or negative). A failed allocation is fatal (see above,
// named after the builder).
block_2d<double> new_2d_double(int rows, int cols);
block_2d<int> new_2d_int(int rows, int cols);
block_2d<char> new_2d_char(int rows, int cols);
block_3d<double> new_3d_double(int planes, int rows, int cols);
block_3d<int> new_3d_int(int planes, int cols);  // [planes+1][4][cols+1]

// Fillers: every element [0..rows][0..cols] (clipped to the array) = value.
void zero_2d_double(block_2d<double>& a, int rows, int cols, double value);
void zero_3d_double(block_3d<double>& a, int planes, int rows, int cols, double value);

// Named allocators: out receives the zeroed array (true), or is left empty
// (false). n = 0: empty, silent. n < 0: the size-0 message (alloc_1d_int
// adds the variable message). A 2-D/3-D request with a zero dimension
// prints the size-0 message and the variable message.
bool alloc_1d_double(std::vector<double>& out, int n, const std::string& name);
bool alloc_1d_int(std::vector<int>& out, int n, const std::string& name);
bool alloc_2d_double_named(int rows, int cols, block_2d<double>& out, const std::string& name);
bool alloc_2d_int_named(block_2d<int>& out, int rows, int cols, const std::string& name);
bool alloc_2d_char_named(int rows, int cols, block_2d<char>& out, const std::string& name);
bool alloc_3d_double_named(int planes, int rows, int cols, block_3d<double>& out, const std::string& name);
// int [n+1][4][m+1], named "lake_search".
bool alloc_lake_search(int n, int m, block_3d<int>& out);
// double [n+2][cols+1]; n or cols 0: both messages ("stream_pointsource"),
// then still built with n+1 rows when cols > 0.
bool alloc_stream_pointsource(block_2d<double>& out, int n, int cols);
// double [n+1][cols+1]; n or cols 0: both messages ("stream_pumps"), then
// built when both are above 0 (so a 0 leaves it empty).
bool alloc_stream_pumps(block_2d<double>& out, int n, int cols);

template <class T>
void free_2d(block_2d<T>& a) { a.release(); }
template <class T>
void free_3d(block_3d<T>& a) { a.release(); }

// ---------------------------------------------------------------------------
// checked_array: a named, growable 1-D array with a range-error flag
// ---------------------------------------------------------------------------

// Elements 0..count (count+1 elements) once grown. With zero_based clear,
// index i is element i (valid 0..count); with it set, index i is element
// i+1 (valid -1..count-1). at() is the checked accessor: a bad index sets
// the range flag and gives a zeroed scratch element (per thread). The flag is
// reported by name ("Error: bad range addressed in array %s\n") when the
// array is released (free_checked_array or the destructor), once.
template <class T>
class checked_array {
 public:
  std::string name;         // printed by the range report
  bool zero_based = false;  // index base (see above)

  checked_array() = default;
  explicit checked_array(std::string array_name) : name(std::move(array_name)) {}
  checked_array(const checked_array&) = delete;
  checked_array& operator=(const checked_array&) = delete;
  checked_array(checked_array&& o) noexcept
      : name(std::move(o.name)),
        zero_based(o.zero_based),
        data_(std::move(o.data_)),
        range_error_(o.range_error_.exchange(false)) {
    o.data_.clear();
    o.name.clear();
  }
  checked_array& operator=(checked_array&& o) noexcept {
    if (this != &o) {
      release();
      name = std::move(o.name);
      o.name.clear();
      zero_based = o.zero_based;
      data_ = std::move(o.data_);
      o.data_.clear();
      range_error_.store(o.range_error_.exchange(false));
    }
    return *this;
  }
  ~checked_array() { release(); }

  int count() const { return data_.empty() ? 0 : static_cast<int>(data_.size()) - 1; }
  bool empty() const { return data_.empty(); }  // no storage
  T* data() { return data_.data(); }            // element 0, or null
  const T* data() const { return data_.data(); }

  // Unchecked element access (hot loops), honouring zero_based.
  T& operator[](int i) { return data_[static_cast<std::size_t>(i + (zero_based ? 1 : 0))]; }
  const T& operator[](int i) const { return data_[static_cast<std::size_t>(i + (zero_based ? 1 : 0))]; }

  // The checked accessor (safe from several threads at once).
  T& at(int i) {
    const int element = i + (zero_based ? 1 : 0);
    if (element >= 0 && element < static_cast<int>(data_.size())) return data_[static_cast<std::size_t>(element)];
    range_error_.store(true, std::memory_order_relaxed);
    thread_local T scratch{};
    scratch = T{};
    return scratch;
  }

  bool range_error() const { return range_error_.load(std::memory_order_relaxed); }
  void set_range_error() { range_error_.store(true, std::memory_order_relaxed); }

  // Grows by n (n < 0 counts as 0) keeping elements 0..count; new elements
  // are zeroed (default constructed). Throws std::bad_alloc / length_error
  // and is then unchanged.
  void grow(int n) {
    if (n < 0) n = 0;
    if (data_.empty()) {
      assign_zeroed(data_, std::size_t{1} + static_cast<std::size_t>(n));
      return;
    }
    data_.resize(data_.size() + static_cast<std::size_t>(n));
  }
  // The same with the new elements (not element 0 of an empty array) = value.
  void grow_fill(int n, const T& value) {
    if (n < 0) n = 0;
    const std::size_t first_new = data_.empty() ? 1 : data_.size();
    if (data_.empty())
      assign_zeroed(data_, first_new + static_cast<std::size_t>(n));
    else
      data_.resize(first_new + static_cast<std::size_t>(n));
    for (std::size_t i = first_new; i < data_.size(); ++i) data_[i] = value;
  }

  // The range report (when flagged), then the storage is released.
  void release() {
    if (range_error_.exchange(false)) report_range_error(name);
    std::vector<T>().swap(data_);
  }

 private:
  static void report_range_error(const std::string& array_name);
  std::vector<T> data_;
  std::atomic<bool> range_error_{false};
};

// "Error: bad range addressed in array %s\n" on stdout.
void print_range_error(const std::string& array_name);
template <class T>
void checked_array<T>::report_range_error(const std::string& array_name) { print_range_error(array_name); }

// Growth: new elements zeroed unless a value is given; the new count is
// returned. A failed allocation is fatal (named after the array) and leaves
// the array unchanged.
template <class T>
int grow_ptr_array(checked_array<T>& a, int n) {
  guarded_allocation(a.name, [&] { a.grow(n); });
  return a.count();
}
template <class T>
int grow_ptr_array10(checked_array<T>& a) { return grow_ptr_array(a, 10); }
template <class T>
int grow_ptr_array13(checked_array<T>& a) { return grow_ptr_array(a, 13); }
int grow_ints(checked_array<int>& a, int n);
int grow_fill_doubles(checked_array<double>& a, int n, double value);
int grow_fill_ints(checked_array<int>& a, int n, int value);

// Copies elements 1..min(dest.count, src.count); returns dest.
template <class T>
checked_array<T>& copy_array_values(checked_array<T>& dest, const checked_array<T>& src) {
  const int n = dest.count() < src.count() ? dest.count() : src.count();
  for (int i = 1; i <= n; ++i) dest.data()[i] = src.data()[i];
  return dest;
}

template <class T>
void free_checked_array(checked_array<T>& a) { a.release(); }

// ---------------------------------------------------------------------------
// array_2d: growable table of separately made rows (1..count)
// ---------------------------------------------------------------------------

// Each row has row_len+1 elements (1-based). Rows are made by the array
// (owned, freed with it) or appended from the caller (shared, never freed
// here), so that one row may sit in several tables. a[i][j], i in 1..count.
template <class T>
class array_2d {
 public:
  array_2d() = default;
  array_2d(const array_2d&) = delete;
  array_2d& operator=(const array_2d&) = delete;
  array_2d(array_2d&& o) noexcept
      : rows_(std::move(o.rows_)), owned_(std::move(o.owned_)), row_len_(std::exchange(o.row_len_, 0)) {
    o.rows_.clear();
    o.owned_.clear();
  }
  array_2d& operator=(array_2d&& o) noexcept {
    rows_ = std::move(o.rows_);
    owned_ = std::move(o.owned_);
    o.rows_.clear();
    o.owned_.clear();
    row_len_ = std::exchange(o.row_len_, 0);
    return *this;
  }

  T* operator[](int i) const { return rows_[static_cast<std::size_t>(i)]; }  // unchecked
  int count() const { return rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1; }
  int row_len() const { return row_len_; }
  void set_row_len(int len) { row_len_ = len; }
  bool owns_row(int i) const {
    return i >= 1 && i <= count() && owned_[static_cast<std::size_t>(i)] != nullptr;
  }

  // Appends one row: made here (owned, row_len+1 new elements) when row is
  // null, else the caller's row (shared). Throws std::bad_alloc.
  void push_row(T* row) {
    if (rows_.empty()) {
      rows_.push_back(nullptr);
      owned_.emplace_back();
    }
    rows_.reserve(rows_.size() + 1);
    owned_.reserve(owned_.size() + 1);
    std::unique_ptr<T[]> made;
    if (row == nullptr) {
      made = std::make_unique<T[]>(static_cast<std::size_t>(row_len_) + 1);
      row = made.get();
    }
    rows_.push_back(row);
    owned_.push_back(std::move(made));
  }
  void reserve_rows(int n) {
    if (n > 0) {
      rows_.reserve(rows_.size() + static_cast<std::size_t>(n) + 1);
      owned_.reserve(owned_.size() + static_cast<std::size_t>(n) + 1);
    }
  }

  // Frees the owned rows and the table; the array is empty again.
  void release() {
    std::vector<std::unique_ptr<T[]>>().swap(owned_);
    std::vector<T*>().swap(rows_);
    row_len_ = 0;
  }

 private:
  std::vector<T*> rows_;                      // entry 0 null
  std::vector<std::unique_ptr<T[]>> owned_;  // non-null where the array made the row
  int row_len_ = 0;
};

namespace arrays_detail {
inline int take_row_len(int current, int given) {
  if (given >= 0 && current == 0) current = given;
  return current == 0 ? 1 : current;
}
template <class T>
bool add_rows(array_2d<T>& a, int n) {
  if (n < 0) n = 0;
  return guarded_allocation("array_2d", [&] {
    a.reserve_rows(n);
    for (int k = 0; k < n; ++k) a.push_row(nullptr);
  });
}
}  // namespace arrays_detail

// Adds n (< 0: 0) zeroed rows; a row length other than -1 is taken when the
// array has none yet, and a row length still 0 becomes 1. Returns the count.
template <class T>
int add_array_rows(array_2d<T>& a, int n, int row_length = -1) {
  a.set_row_len(arrays_detail::take_row_len(a.row_len(), row_length));
  arrays_detail::add_rows<T>(a, n);
  return a.count();
}
int add_int_rows(array_2d<int>& a, int n, int row_length = -1);

// Adds max(n, 1) rows and sets elements 1..L of each to value, L being the
// given row length or (with -1) the row length before the call, at most the
// row length of the rows made.
template <class T>
int grow_fill_rows_t(array_2d<T>& a, int n, T value, int row_length) {
  const int fill_len = row_length >= 0 ? row_length : a.row_len();
  a.set_row_len(arrays_detail::take_row_len(a.row_len(), row_length));
  const int first_new = a.count() + 1;
  arrays_detail::add_rows<T>(a, n < 1 ? 1 : n);
  for (int i = first_new; i <= a.count(); ++i)
    for (int j = 1; j <= fill_len && j <= a.row_len(); ++j) a[i][j] = value;
  return a.count();
}
int grow_fill_rows(array_2d<double>& a, int n, double value, int row_length = -1);
int int2d_resize_fill(array_2d<int>& a, int n, int value, int row_length = -1);
int int2d_resize_zero(array_2d<int>& a, int n, int row_length = -1);

// Appends max(n, 1) of the caller's rows source[1..n] (shared: the array
// never frees them); a row length other than -1 is taken when the array has
// none yet. A null source leaves the array unchanged.
template <class T>
int append_rows(array_2d<T>& a, int n, T* const* source, int row_length = -1) {
  if (source == nullptr) return a.count();
  if (row_length >= 0 && a.row_len() == 0) a.set_row_len(row_length);
  if (n < 1) n = 1;
  guarded_allocation("array_2d", [&] {
    a.reserve_rows(n);
    for (int k = 1; k <= n; ++k) a.push_row(source[k]);
  });
  return a.count();
}

// Adds n rows of row_len+1 default-constructed output descriptors (a row
// length of 0 becomes 2). For the map and series output writers.
template <class T>
int grow_map_outputs(array_2d<T>& a, int n) {
  if (a.row_len() == 0) a.set_row_len(2);
  arrays_detail::add_rows<T>(a, n);
  return a.count();
}
template <class T>
int grow_series_outputs(array_2d<T>& a, int n) { return grow_map_outputs(a, n); }

// Row i for 1 <= i <= count, else null.
template <class T>
T* container_item(const array_2d<T>& a, int i) { return (i >= 1 && i <= a.count()) ? a[i] : nullptr; }

template <class T>
void free_2d_container(array_2d<T>& a) { a.release(); }

// count rows of n+1 zeroed elements.
template <class T>
array_2d<T> new_2d_ptr(int count, int n) {
  array_2d<T> a;
  add_array_rows(a, count, n < 0 ? 0 : n);
  return a;
}

// ---------------------------------------------------------------------------
// array_3d: growable list of planes (1..count), each a block_2d
// ---------------------------------------------------------------------------

// a[p] is plane p (a block_2d, [rows+1][cols+1]); a[p][r][c]. Planes are made
// by the array (owned) or appended from the caller (shared).
template <class T>
class array_3d {
 public:
  array_3d() = default;
  array_3d(const array_3d&) = delete;
  array_3d& operator=(const array_3d&) = delete;
  array_3d(array_3d&& o) noexcept
      : planes_(std::move(o.planes_)),
        owned_(std::move(o.owned_)),
        rows_(std::exchange(o.rows_, 0)),
        cols_(std::exchange(o.cols_, 0)) {
    o.planes_.clear();
    o.owned_.clear();
  }
  array_3d& operator=(array_3d&& o) noexcept {
    planes_ = std::move(o.planes_);
    owned_ = std::move(o.owned_);
    o.planes_.clear();
    o.owned_.clear();
    rows_ = std::exchange(o.rows_, 0);
    cols_ = std::exchange(o.cols_, 0);
    return *this;
  }

  block_2d<T>& operator[](int p) const { return *planes_[static_cast<std::size_t>(p)]; }  // unchecked
  block_2d<T>* plane(int p) const {
    return (p >= 1 && p <= count()) ? planes_[static_cast<std::size_t>(p)] : nullptr;
  }
  int count() const { return planes_.empty() ? 0 : static_cast<int>(planes_.size()) - 1; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  void set_shape(int rows, int cols) {
    if (rows >= 0) rows_ = rows;
    if (cols >= 0) cols_ = cols;
  }
  bool owns_plane(int p) const {
    return p >= 1 && p <= count() && owned_[static_cast<std::size_t>(p)] != nullptr;
  }

  // Appends the caller's plane (shared) or, with a null plane, takes
  // ownership of made. Throws std::bad_alloc.
  void push_plane(block_2d<T>* shared, std::unique_ptr<block_2d<T>> made) {
    if (planes_.empty()) {
      planes_.push_back(nullptr);
      owned_.emplace_back();
    }
    planes_.reserve(planes_.size() + 1);
    owned_.reserve(owned_.size() + 1);
    planes_.push_back(made ? made.get() : shared);
    owned_.push_back(std::move(made));
  }

  void release() {
    std::vector<std::unique_ptr<block_2d<T>>>().swap(owned_);
    std::vector<block_2d<T>*>().swap(planes_);
    rows_ = cols_ = 0;
  }

 private:
  std::vector<block_2d<T>*> planes_;                      // entry 0 null
  std::vector<std::unique_ptr<block_2d<T>>> owned_;  // non-null where the array made the plane
  int rows_ = 0;
  int cols_ = 0;
};

// A [rows+1][cols+1] plane, elements [1..rows][1..cols] = value, row 0 and
// column 0 zero. Throws std::bad_alloc.
block_2d<double> new_plane(int rows, int cols, double value);

// Appends the caller's planes source[1..n] (shared). rows/cols >= 0 set the
// array's shape. Returns the count.
template <class T>
int append_planes(array_3d<T>& a, int n, block_2d<T>* const* source, int rows = -1, int cols = -1) {
  a.set_shape(rows, cols);
  if (source == nullptr || n < 1) return a.count();
  guarded_allocation("array_3d", [&] {
    for (int k = 1; k <= n; ++k) a.push_plane(source[k], nullptr);
  });
  return a.count();
}

// Appends n planes made by new_plane(rows, cols, value) (owned).
int grow_fill_planes(array_3d<double>& a, int n, double value, int rows = -1, int cols = -1);

template <class T>
void free_3d_container(array_3d<T>& a) { a.release(); }
