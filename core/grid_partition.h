// Division of the grid among the processes of one run: each process takes a
// band of grid rows and a band of grid columns holding about the same
// number of active cells. Built right after the watershed mask is read, and
// only when the run has two or more processes.
#pragma once
#include <vector>

// Splits L lines (rows or columns) with the given active-cell counts into K
// consecutive bands of about equal load. Candidate layouts are formed
// greedily for a range of target shares around T / K and the one with the
// smallest imbalance (largest band load - smallest) wins; among equal ones
// the earliest (the smallest target share).
class grid_partitioner {
 public:
  // total: the number of active cells T; counts: 1-based, lines entries
  // (element 0 unused); bands: K >= 1. Sizes the candidate list to 4w + 1,
  // w = |count of the last line - T / L| + 1.
  void setup(int total, const std::vector<int>& counts, int lines, int bands);
  // Fills and rates every candidate, moves the best to the front and gives
  // its band sizes (1-based, K entries) and imbalance.
  void compute(std::vector<int>& sizes, long long& imbalance);

  int half_width() const { return half_width_; }
  int candidate_count() const { return static_cast<int>(candidates_.size()); }
  // Band sizes of candidate i (0-based), 1-based by band.
  const std::vector<int>& candidate(int i) const { return candidates_[static_cast<std::size_t>(i)]; }
  long long imbalance_of(int i) const { return imbalance_[static_cast<std::size_t>(i)]; }
  // Largest and smallest band load of candidate i.
  long long band_max(int i) const;
  long long band_min(int i) const;
  void swap_candidates(int i, int j);

 private:
  long long band_load(int i, int band) const;
  void fill(int i, long long share);

  int bands_ = 1;
  long long total_ = 0;
  int lines_ = 0;
  long long mean_ = 0;
  int half_width_ = 1;
  std::vector<int> counts_;
  std::vector<std::vector<int>> candidates_;
  std::vector<long long> imbalance_;
};

// The partition of the calling process: per row and column the active-cell
// counts, the masks of the rows and columns of its band (1 = ours) and, per
// active cell, whether it lies in those rows and in those columns.
struct grid_partition_record {
  std::vector<int> row_counts;      // rows + 1
  std::vector<int> col_counts;      // cols + 1
  std::vector<int> short_row_mask;  // rows + 1
  std::vector<int> short_col_mask;  // cols + 1
  std::vector<int> cell_row_flags;  // num_cells + 1
  std::vector<int> cell_col_flags;  // num_cells + 1
  std::vector<int> row_bands;       // 1-based band sizes
  std::vector<int> col_bands;
  long long row_imbalance = 0;
  long long col_imbalance = 0;
};

// Partitions the bordered numbered mask ((rows + 2) x (cols + 2),
// row-major) for process index P of K processes into out, rebuilt whole.
// Every process computes the same bands from the counts.
void build_grid_partition(const std::vector<int>& mask, int rows, int cols, int num_cells, int process_index,
                          int process_count, grid_partition_record& out);
