/*
 * These tests pin down the allocators and growable tables of the array library, mostly with arrays
 * where a size n means elements 0 to n, so a request for 5 yields 6. The fixed-block tests check
 * element counts, zeroing, contiguous layout and the exact text printed when a request is refused
 * or fails. The checked and container tests then cover growth, fill rules, moves, and rows or
 * planes shared with the caller. Failures travel through the process-wide global_error record and
 * through stdout, so tests reset the former and capture the latter around the calls they judge.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"

namespace {

// Clears the shared error record on entry and again on exit. The destructor also runs when an
// ASSERT returns early, so a deliberate failure here can't leak into the next test.
struct error_guard {
  error_guard() { global_error = error_record{}; }
  ~error_guard() { global_error = error_record{}; }
};

const std::string size_zero = "Error: Attempting to allocate array of size 0\n";
// Must match the library's text exactly, newline included, because several tests compare the whole
// captured output.
std::string variable_message(const std::string& name) {
  return "Error allocating memory for variable " + name + "\n";
}

template <class T>
bool all_zero(const T* p, std::size_t n) {
  // Comparing with T{} lets one helper serve int, double and char arrays.
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != T{}) return false;
  return true;
}

// An output descriptor with a constructor, like the writers the tables hold.
struct descriptor {
  // Non-zero defaults tell a constructed element from one that is merely zeroed memory.
  double nodata = -999.99;
  int counter = 1;
  std::unique_ptr<int> owned;  // move-only, as the writers are
};

}  // namespace

TEST(ArraysAllocators, OneDimensionalSizeRules) {
  error_guard guard;
  struct row {
    bool as_int;
    int n;
    std::size_t elements;
    std::string output;
  };
  // A size of 5 gives 6 elements. Size 0 is refused without a message, while -1 prints the size
  // error, and only the int version adds the line naming the variable.
  const std::vector<row> table = {
      {true, 5, 6, ""},
      {false, 5, 6, ""},
      {false, 0, 0, ""},
      {true, 0, 0, ""},
      {false, -1, 0, size_zero},
      {true, -1, 0, size_zero + variable_message("Table IDs")},
  };
  for (const row& r : table) {
    SCOPED_TRACE(std::to_string(r.n) + (r.as_int ? " int" : " double"));
    testing::internal::CaptureStdout();
    // Both vectors start with a 7 so that a refused request must be seen to empty them, and a
    // granted one to overwrite old contents.
    std::vector<int> ints{7};
    std::vector<double> doubles{7.0};
    const bool ok = r.as_int ? alloc_1d_int(ints, r.n, "Table IDs") : alloc_1d_double(doubles, r.n, "Table IDs");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.output);
    EXPECT_EQ(ok, r.elements > 0);
    if (r.as_int) {
      ASSERT_EQ(ints.size(), r.elements);
      EXPECT_TRUE(all_zero(ints.data(), ints.size()));
    } else {
      ASSERT_EQ(doubles.size(), r.elements);
      EXPECT_TRUE(all_zero(doubles.data(), doubles.size()));
    }
  }
  // A refused size is not a fatal error; only a failed allocation sets the flag.
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(ArraysAllocators, TwoDimensionalIsOneZeroedBlock) {
  error_guard guard;
  testing::internal::CaptureStdout();
  block_2d<double> a;
  ASSERT_TRUE(alloc_2d_double_named(3, 4, a, "topo_dex"));
  block_2d<int> mask;
  ASSERT_TRUE(alloc_2d_int_named(mask, 2, 5, "mask"));
  block_2d<char> names;
  ASSERT_TRUE(alloc_2d_char_named(2, 1024, names, "output_filename"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Shape 3 by 4 is stored as rows 0 to 3 and columns 0 to 4, that is 4 times 5 = 20 elements.
  EXPECT_EQ(a.size(), 4u * 5u);
  EXPECT_TRUE(all_zero(a.data(), a.size()));
  EXPECT_TRUE(all_zero(mask.data(), mask.size()));
  EXPECT_TRUE(all_zero(names.data(), names.size()));
  // Rows follow each other with a stride of 5, so a[3][4] is element 3 * 5 + 4 = 19, the last one.
  for (int r = 0; r <= 3; ++r)
    for (int c = 0; c <= 4; ++c) EXPECT_EQ(&a[r][c], a.data() + r * 5 + c);
  a[3][4] = 2.5;
  EXPECT_EQ(a.data()[19], 2.5);

  // The filler covers row 0 and column 0 as well, so the whole block is checked.
  zero_2d_double(a, 3, 4, 1.0);
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a.data()[i], 1.0);
  // A filler given a larger shape than the array stays inside it.
  zero_2d_double(a, 30, 40, 0.0);
  EXPECT_TRUE(all_zero(a.data(), a.size()));

  // A move hands the block over and leaves the source empty, while the shape goes along with the
  // new owner.
  block_2d<double> moved = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(moved.rows(), 3);
  free_2d(moved);
  EXPECT_TRUE(moved.empty());
  free_2d(moved);  // releasing an empty array does nothing
  EXPECT_TRUE(moved.empty());
}

TEST(ArraysAllocators, ZeroDimensionsPrintBothMessages) {
  error_guard guard;
  struct row {
    int rows, cols;
  };
  for (const row& r : std::vector<row>{{3, 0}, {0, 3}, {0, 0}, {-1, 2}}) {
    SCOPED_TRACE(std::to_string(r.rows) + "x" + std::to_string(r.cols));
    // Starts with a live 1 by 1 array, so the emptiness check below shows that a refused request
    // also drops the old block.
    block_2d<double> a = new_2d_double(1, 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(alloc_2d_double_named(r.rows, r.cols, a, "rightcon"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), size_zero + variable_message("rightcon"));
    EXPECT_TRUE(a.empty());
  }
  testing::internal::CaptureStdout();
  block_3d<double> b;
  EXPECT_FALSE(alloc_3d_double_named(2, 0, 2, b, "sed_mass"));
  // This maker takes no variable name, so it adds only the size message, which is why the expected
  // text ends in a bare size_zero.
  EXPECT_TRUE(new_2d_int(0, 4).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), size_zero + variable_message("sed_mass") + size_zero);
  EXPECT_EQ(global_error.fatal, 0);
}

TEST(ArraysAllocators, ThreeDimensionalLayouts) {
  error_guard guard;
  block_3d<int> lakes;
  // The middle dimension is fixed at indices 0 to 3 and isn't an argument: 2 and 5 give 3 * 4 * 6
  // = 72 elements.
  ASSERT_TRUE(alloc_lake_search(2, 5, lakes));
  EXPECT_EQ(lakes.size(), 3u * 4u * 6u);
  EXPECT_TRUE(all_zero(lakes.data(), lakes.size()));
  // The last index varies fastest. For p = 2, q = 3, c = 5 the offset is (2 * 4 + 3) * 6 + 5 = 71,
  // the end of the block.
  for (int p = 0; p <= 2; ++p)
    for (int q = 0; q <= 3; ++q)
      for (int c = 0; c <= 5; ++c) EXPECT_EQ(&lakes[p][q][c], lakes.data() + (p * 4 + q) * 6 + c);

  block_3d<double> d;
  ASSERT_TRUE(alloc_3d_double_named(2, 3, 4, d, "soil"));
  EXPECT_EQ(&d[2][3][4], d.data() + d.size() - 1);
  zero_3d_double(d, 2, 3, 4, -1.0);
  EXPECT_EQ(d[0][0][0], -1.0);
  EXPECT_EQ(d[2][3][4], -1.0);
  free_3d(d);
  EXPECT_TRUE(d.empty());
}

TEST(ArraysAllocators, StreamTables) {
  error_guard guard;
  struct row {
    bool pumps;
    int n, cols;
    std::string output;
    int rows;  // -1: empty
  };
  const std::string ps = size_zero + variable_message("stream_pointsource");
  const std::string pu = size_zero + variable_message("stream_pumps");
  // Here rows is the highest row index. Point sources get one row more than asked (3 gives 4),
  // pumps exactly what is asked (3 gives 3). Zero point sources still succeed despite the printed
  // error, whereas zero pumps or zero columns leave the table empty.
  const std::vector<row> table = {
      {false, 0, 4, ps, 1},  // still a zeroed 2 x 5 table
      {false, 3, 4, "", 4},  {false, 2, 0, ps, -1},
      {true, 3, 4, "", 3},   {true, 0, 4, pu, -1},
      {true, 2, 0, pu, -1},
  };
  for (const row& r : table) {
    SCOPED_TRACE(std::to_string(r.n) + "," + std::to_string(r.cols) + (r.pumps ? " pumps" : " sources"));
    block_2d<double> a;
    testing::internal::CaptureStdout();
    const bool ok = r.pumps ? alloc_stream_pumps(a, r.n, r.cols) : alloc_stream_pointsource(a, r.n, r.cols);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.output);
    EXPECT_EQ(ok, r.rows >= 0);
    if (r.rows >= 0) {
      EXPECT_EQ(a.rows(), r.rows);
      EXPECT_EQ(a.cols(), r.cols);
      EXPECT_TRUE(all_zero(a.data(), a.size()));
    } else {
      EXPECT_TRUE(a.empty());
    }
  }
}

TEST(ArraysAllocators, FailedAllocationIsFatalAndNamed) {
  error_guard guard;
  block_2d<double> a;
  block_3d<double> b;
  testing::internal::CaptureStdout();
  // Adding the element at index 0 to INT_MAX - 1 still fits an int, but the product, about 4.6e18
  // doubles, can't be allocated. The request therefore fails as an allocation, not as a bad size.
  EXPECT_FALSE(alloc_2d_double_named(INT_MAX - 1, INT_MAX - 1, a, "hyd_cond"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(variable_message("hyd_cond")), std::string::npos);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(global_error.code, 0);  // reported

  // Cleared so that the fatal flag checked below can come only from the three-dimensional request.
  global_error = error_record{};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(alloc_3d_double_named(INT_MAX - 1, INT_MAX - 1, INT_MAX - 1, b, "soil_mass"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find(variable_message("soil_mass")), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_TRUE(b.empty());
}

TEST(ArraysAllocators, LargeBlocksFillWholeHugePages) {
  // A block of capacity elements and the allocator's 24 bytes fills whole
  // 2 MiB pages and holds the n elements asked for; small ones are exact.
  struct size_case {
    std::size_t n;
    std::size_t element;
    std::size_t pages;  // 0: below one page, capacity n
  };
  // The edges matter most: 524285 doubles take 4194280 bytes, and with 24 more fill two pages
  // exactly, so 524286 needs a third. At 262143 doubles the data stays under one page and the
  // capacity is left at n.
  const size_case cases[] = {
      {1, 8, 0},       {262143, 8, 0},  {262144, 8, 2},   {524285, 8, 2},
      {524286, 8, 3},  {1000001, 8, 4}, {1000001, 4, 2},  {4000001, 8, 16},
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.element));
    const std::size_t capacity = page_filling_capacity(c.n, c.element);
    if (c.pages == 0) {
      EXPECT_EQ(capacity, c.n);
      continue;
    }
    EXPECT_GE(capacity, c.n);
    EXPECT_LE(capacity * c.element + block_bookkeeping_bytes, c.pages * huge_page_bytes);
    // One more element would spill over the last page, so the capacity is the largest that fits.
    EXPECT_GT((capacity + 1) * c.element + block_bookkeeping_bytes, c.pages * huge_page_bytes);
  }
  std::vector<double> v{1.0, 2.0};
  assign_zeroed(v, 1000001);
  EXPECT_EQ(v.size(), 1000001u);
  EXPECT_GE(v.capacity(), page_filling_capacity(1000001, sizeof(double)));
  EXPECT_TRUE(all_zero(v.data(), v.size()));
  // Dirties an element inside the next, smaller size, so that reusing the storage without clearing
  // it would be noticed.
  v[5] = 3.0;
  assign_zeroed(v, 10);  // within the storage it has
  EXPECT_EQ(v.size(), 10u);
  EXPECT_TRUE(all_zero(v.data(), v.size()));
}

TEST(ArraysAllocators, BatchMakesEveryArrayAndNamesTheFirstFailure) {
  error_guard guard;
  // The OpenMP thread count is process-wide, so it is saved here and put back at the end for later
  // tests.
  const int threads = omp_get_max_threads();
  omp_set_num_threads(4);
  std::vector<double> first{7.0}, second, third;
  std::vector<int> ints{7};
  allocation_batch ok;
  ok.zeroed_1d(first, 70000, "first");
  ok.zeroed_1d(ints, 70000, "ints");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(ok.run());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(first.size(), 70001u);
  EXPECT_TRUE(all_zero(first.data(), first.size()));
  EXPECT_EQ(ints.size(), 70001u);
  EXPECT_TRUE(all_zero(ints.data(), ints.size()));
  EXPECT_EQ(global_error.fatal, 0);

  allocation_batch failing;
  failing.zeroed_1d(first, 50000, "first");
  // Two different exception types are thrown, and the one added first must be the one reported,
  // whichever thread reaches its entry first.
  failing.add("too_long", 50000, [] { throw std::length_error("too long"); });
  failing.zeroed_1d(second, 50000, "second");
  failing.add("no_memory", 50000, [] { throw std::bad_alloc(); });
  failing.zeroed_1d(third, 50000, "third");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(failing.run());
  const std::string out = testing::internal::GetCapturedStdout();
  // Position 0 means that nothing is printed ahead of the message for the first failure.
  EXPECT_EQ(out.find(variable_message("too_long")), 0u);
  EXPECT_EQ(out.find("no_memory"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  // A failure doesn't cancel the other entries: the vectors queued before, between and after the
  // throwing ones all reach 50001 elements.
  for (const std::vector<double>* v : {&first, &second, &third}) EXPECT_EQ(v->size(), 50001u);
  omp_set_num_threads(threads);
}

TEST(ArraysChecked, GrowAndFillRules) {
  error_guard guard;
  checked_array<double> a("OV_MASS_OUT");
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.data(), nullptr);

  EXPECT_EQ(grow_ptr_array(a, 5), 5);
  for (int i = 0; i <= 5; ++i) {
    EXPECT_EQ(a[i], 0.0);
    a[i] = i + 0.5;
  }
  // The argument is the number of elements to add, not a new size: 5 + 3 = 8. Old values are kept
  // and new ones are zero.
  EXPECT_EQ(grow_ptr_array(a, 3), 8);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(a[i], i + 0.5);
  for (int i = 6; i <= 8; ++i) EXPECT_EQ(a[i], 0.0);

  // Only the added elements 9 to 12 take the fill value; 6 to 8 keep the zeros of the earlier
  // growth.
  EXPECT_EQ(grow_fill_doubles(a, 4, -1.0), 12);
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(a[i], i < 6 ? i + 0.5 : 0.0);
  for (int i = 9; i <= 12; ++i) EXPECT_EQ(a[i], -1.0);
  EXPECT_EQ(grow_ptr_array(a, -3), 12);  // never shrinks

  checked_array<int*> pointers;
  EXPECT_EQ(grow_ptr_array10(pointers), 10);
  EXPECT_EQ(grow_ptr_array13(pointers), 23);
  for (int i = 0; i <= 23; ++i) EXPECT_EQ(pointers[i], nullptr);

  checked_array<int> ints;
  EXPECT_EQ(grow_fill_ints(ints, 3, 7), 3);
  EXPECT_EQ(ints[0], 0);  // element 0 of a new block is zero, not the fill value
  EXPECT_EQ(ints[3], 7);
  EXPECT_EQ(grow_ints(ints, 2), 5);
  EXPECT_EQ(ints[5], 0);

  // Move-only elements (growable tables of writers).
  checked_array<descriptor> objects;
  // Growth has to construct elements and can't copy them, since the owned pointer makes the type
  // move-only.
  grow_ptr_array(objects, 2);
  EXPECT_EQ(objects[2].nodata, -999.99);

  checked_array<double> three, five;
  grow_fill_doubles(three, 3, 3.0);
  grow_fill_doubles(five, 5, 5.0);
  // The destination comes first, and only the shorter length is copied: min(5, 3) = 3, so elements
  // 4 and 5 keep 5.0.
  copy_array_values(five, three);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(five[i], i <= 3 ? 3.0 : 5.0);
  grow_fill_doubles(five, 0, 0.0);
  five[1] = 9.0;
  // Copying from the longer array neither grows the shorter one nor writes past its count of 3.
  copy_array_values(three, five);
  EXPECT_EQ(three[1], 9.0);
  EXPECT_EQ(three.count(), 3);
}

TEST(ArraysChecked, BadIndexIsReportedByNameAtRelease) {
  testing::internal::CaptureStdout();
  {
    // The inner scope ends before the capture is read, because the report is printed when the
    // array is destroyed.
    checked_array<double> a("OV_MASS_INIT");
    grow_ptr_array(a, 3);
    EXPECT_EQ(&a.at(3), &a[3]);
    EXPECT_EQ(&a.at(0), &a[0]);
    EXPECT_FALSE(a.range_error());
    a.at(4) = 99.0;  // lands in scratch, not past the block
    EXPECT_TRUE(a.range_error());
    // Reads 0.0 although 99.0 was just stored through a bad index, so scratch is cleared on each
    // bad access.
    EXPECT_EQ(a.at(-1), 0.0);
    for (int i = 0; i <= 3; ++i) EXPECT_EQ(a[i], 0.0);

    checked_array<double> quiet("OV_MASS_FINAL");  // flag clear: silent
    grow_ptr_array(quiet, 2);
    quiet.at(2) = 1.0;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: bad range addressed in array OV_MASS_INIT\n");

  testing::internal::CaptureStdout();
  checked_array<int> z("zero_based");
  // With this flag at(i) is shifted by one: at(-1) is data()[0] and at(2) is data()[3]. For a
  // count of 3 the valid range is -1 to 2, which makes at(3) the first bad index.
  z.zero_based = true;
  grow_ptr_array(z, 3);
  z.at(-1) = 1;
  z.at(2) = 4;
  EXPECT_EQ(z.data()[0], 1);
  EXPECT_EQ(z.data()[3], 4);
  EXPECT_FALSE(z.range_error());
  z.at(3);
  EXPECT_TRUE(z.range_error());
  checked_array<int> moved = std::move(z);  // the flag moves with the array
  EXPECT_FALSE(z.range_error());
  EXPECT_EQ(z.count(), 0);
  free_checked_array(moved);
  free_checked_array(moved);  // reported once
  EXPECT_EQ(moved.count(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: bad range addressed in array zero_based\n");

  // An empty array: every index is out of range.
  testing::internal::CaptureStdout();
  { checked_array<double> e("empty"); e.at(0) = 1.0; }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: bad range addressed in array empty\n");
}

TEST(ArraysTable2d, RowsGrowFillAndShare) {
  error_guard guard;
  array_2d<double> a;
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(container_item(a, 1), nullptr);

  // Without a row length the rows get length 1, that is elements 0 and 1.
  EXPECT_EQ(add_array_rows(a, 2), 2);
  EXPECT_EQ(a.row_len(), 1);
  EXPECT_EQ(a[1][0], 0.0);
  EXPECT_EQ(a[2][1], 0.0);
  EXPECT_EQ(add_array_rows(a, 1, 9), 3);  // row length already set: stays 1
  EXPECT_EQ(a.row_len(), 1);
  EXPECT_EQ(add_array_rows(a, -4), 3);
  // Items are numbered from 1, so index 0 and anything above the count yield null.
  EXPECT_EQ(container_item(a, 0), nullptr);
  EXPECT_EQ(container_item(a, 4), nullptr);
  EXPECT_EQ(container_item(a, 3), a[3]);

  array_2d<double> f;
  EXPECT_EQ(grow_fill_rows(f, 0, 2.5, 4), 1);  // at least one row
  EXPECT_EQ(f.row_len(), 4);
  // The fill starts at column 1; column 0 stays zero.
  EXPECT_EQ(f[1][0], 0.0);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(f[1][j], 2.5);
  EXPECT_EQ(grow_fill_rows(f, 2, -1.0, 9), 3);  // fill clipped to the rows' length
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(f[3][j], -1.0);

  array_2d<int> ints;
  EXPECT_EQ(int2d_resize_fill(ints, 2, 7, 3), 2);
  EXPECT_EQ(ints[2][3], 7);
  // Despite the name, the argument is a number of rows to add: 2 + 1 = 3.
  EXPECT_EQ(int2d_resize_zero(ints, 1), 3);
  EXPECT_EQ(ints[3][3], 0);
  EXPECT_EQ(add_int_rows(ints, 1), 4);

  // Caller rows are shared: the table never frees them.
  std::vector<double> row1(4, 1.0), row2(4, 2.0);
  // Sources are read from index 1, so slot 0 is only a placeholder. Each row needs 4 elements to
  // match the table's row length of 3.
  double* source[] = {nullptr, row1.data(), row2.data()};
  array_2d<double> shared;
  EXPECT_EQ(add_array_rows(shared, 1, 3), 1);
  EXPECT_EQ(append_rows(shared, 2, source), 3);
  EXPECT_EQ(shared[2], row1.data());
  // Ownership is kept per row, so one table can mix rows it frees with rows it only points to.
  EXPECT_TRUE(shared.owns_row(1));
  EXPECT_FALSE(shared.owns_row(3));
  shared[3][1] = 5.0;
  EXPECT_EQ(row2[1], 5.0);
  array_2d<double> moved = std::move(shared);
  EXPECT_EQ(shared.count(), 0);
  free_2d_container(moved);
  EXPECT_EQ(moved.count(), 0);
  EXPECT_EQ(row1[3], 1.0);  // still the caller's

  array_2d<double> ptr = new_2d_ptr<double>(2, 3);
  EXPECT_EQ(ptr.count(), 2);
  EXPECT_EQ(ptr[2][3], 0.0);
}

TEST(ArraysTable2d, OutputDescriptorRows) {
  array_2d<descriptor> maps;
  EXPECT_EQ(grow_map_outputs(maps, 2), 2);
  EXPECT_EQ(maps.row_len(), 2);
  // Column 0 is constructed too, so the loop starts there.
  for (int i = 1; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j) {
      EXPECT_EQ(maps[i][j].nodata, -999.99);
      EXPECT_EQ(maps[i][j].counter, 1);
    }
  array_2d<descriptor> series;
  EXPECT_EQ(grow_series_outputs(series, 1), 1);
  EXPECT_EQ(series.row_len(), 2);
}

TEST(ArraysTable3d, PlanesMadeAndShared) {
  error_guard guard;
  array_3d<double> a;
  EXPECT_EQ(a.count(), 0);
  // Adds 2 planes of 3 rows by 4 columns. The fill skips row 0 and column 0, which stay zero.
  EXPECT_EQ(grow_fill_planes(a, 2, 1.5, 3, 4), 2);
  EXPECT_EQ(a.rows(), 3);
  EXPECT_EQ(a.cols(), 4);
  EXPECT_EQ(a[2][3][4], 1.5);
  EXPECT_EQ(a[1][1][1], 1.5);
  EXPECT_EQ(a[1][0][2], 0.0);
  EXPECT_EQ(a[1][2][0], 0.0);
  EXPECT_EQ(a.plane(0), nullptr);
  EXPECT_EQ(a.plane(3), nullptr);

  block_2d<double> mine = new_plane(3, 4, 8.0);
  block_2d<double>* source[] = {nullptr, &mine};
  EXPECT_EQ(append_planes(a, 1, source), 3);
  // The table refers to the caller's plane itself, not to a copy, so the plane has to outlive its
  // use through the table.
  EXPECT_EQ(&a[3], &mine);
  EXPECT_TRUE(a.owns_plane(1));
  EXPECT_FALSE(a.owns_plane(3));
  a[3][3][4] = -2.0;
  free_3d_container(a);
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(mine[3][4], -2.0);  // the caller's plane survives
}
