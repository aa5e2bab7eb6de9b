/*
 * Counts the active cells per row and per column of the numbered mask, cuts each direction into
 * consecutive bands with its own grid_partitioner, and turns the bands of the calling process into
 * line masks and per-cell flags. For each partitioner setup must run before compute, because it
 * sizes the tables that fill writes and the load methods read. The result depends only on the
 * arguments, so processes given the same mask and process count agree on the bands without
 * exchanging anything.
 */
#include "core/grid_partition.h"

#include <algorithm>
#include <cstdlib>

void grid_partitioner::setup(int total, const std::vector<int>& counts, int lines, int bands) {
  bands_ = bands < 1 ? 1 : bands;
  total_ = total;
  lines_ = lines < 0 ? 0 : lines;
  counts_.assign(static_cast<std::size_t>(lines_) + 1, 0);
  // A counts vector shorter than lines + 1 leaves the remaining lines at 0, so later indexing by
  // line number stays in range.
  for (int i = 1; i <= lines_ && i < static_cast<int>(counts.size()); ++i)
    counts_[static_cast<std::size_t>(i)] = counts[static_cast<std::size_t>(i)];
  mean_ = lines_ > 0 ? total_ / lines_ : 0;
  const long long last = lines_ > 0 ? counts_[static_cast<std::size_t>(lines_)] : 0;
  // The search widens with the distance of the last line's count from the truncated mean. Counts
  // 1, 2, 3, 4 with total 10 give mean 2, half width |4 - 2| + 1 = 3 and 13 candidates.
  half_width_ = static_cast<int>(std::llabs(last - mean_)) + 1;
  const std::size_t n = 4 * static_cast<std::size_t>(half_width_) + 1;
  candidates_.assign(n, std::vector<int>(static_cast<std::size_t>(bands_) + 1, 0));
  imbalance_.assign(n, 0);
}

// Greedy layout for one target share: each of the first K - 1 bands takes
// lines until its load reaches the share, but never so many that fewer lines
// than bands would remain; the last band takes the rest.
void grid_partitioner::fill(int i, long long share) {
  std::vector<int>& sizes = candidates_[static_cast<std::size_t>(i)];
  int line = 1;
  for (int b = 1; b < bands_; ++b) {
    int size = 0;
    long long load = 0;
    while (line <= lines_) {
      // lines_ - line is what would remain after taking this line. The size > 0 test lets a band
      // take one line even when lines are scarce: 2 lines for 3 bands give sizes 1, 1, 0.
      if (size > 0 && lines_ - line < bands_ - b) break;
      load += counts_[static_cast<std::size_t>(line)];
      ++size;
      ++line;
      // Tested after the line is added, so a zero or negative share still yields a band of one
      // line.
      if (load >= share) break;
    }
    sizes[static_cast<std::size_t>(b)] = size;
  }
  sizes[static_cast<std::size_t>(bands_)] = lines_ - line + 1;
}

long long grid_partitioner::band_load(int i, int band) const {
  const std::vector<int>& sizes = candidates_[static_cast<std::size_t>(i)];
  int first = 1;
  for (int b = 1; b < band; ++b) first += sizes[static_cast<std::size_t>(b)];
  long long load = 0;
  for (int k = 0; k < sizes[static_cast<std::size_t>(band)]; ++k) load += counts_[static_cast<std::size_t>(first + k)];
  return load;
}

long long grid_partitioner::band_max(int i) const {
  long long best = band_load(i, 1);
  for (int b = 2; b <= bands_; ++b) best = std::max(best, band_load(i, b));
  return best;
}

long long grid_partitioner::band_min(int i) const {
  long long best = band_load(i, 1);
  for (int b = 2; b <= bands_; ++b) best = std::min(best, band_load(i, b));
  return best;
}

void grid_partitioner::swap_candidates(int i, int j) {
  std::swap(candidates_[static_cast<std::size_t>(i)], candidates_[static_cast<std::size_t>(j)]);
  std::swap(imbalance_[static_cast<std::size_t>(i)], imbalance_[static_cast<std::size_t>(j)]);
}

void grid_partitioner::compute(std::vector<int>& sizes, long long& imbalance) {
  const int n = candidate_count();
  const long long base = total_ / bands_;
  for (int i = 0; i < n; ++i) {
    // Shares rise by 1 from base - 2w to base + 2w. With counts 1, 2, 3, 4 and two bands, base is
    // 5 and shares run from -1 to 11; share 4 is the first to give sizes 3 and 1, loads 6 and 4,
    // imbalance 2.
    fill(i, static_cast<long long>(i) - 2LL * half_width_ + base);
    imbalance_[static_cast<std::size_t>(i)] = band_max(i) - band_min(i);
  }
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (imbalance_[static_cast<std::size_t>(i)] < imbalance_[static_cast<std::size_t>(best)]) best = i;
  // After the swap, candidate 0 is the winner and the index no longer follows the order of the
  // shares.
  swap_candidates(0, best);
  sizes = candidates_[0];
  imbalance = imbalance_[0];
}

namespace {

// Marks the lines of band `band` (1-based) and the active cells in them.
void mark_band(const std::vector<int>& sizes, int band, int lines, std::vector<int>& line_mask) {
  // A band number outside 1 to K matches nothing below and leaves the whole mask 0.
  line_mask.assign(static_cast<std::size_t>(lines) + 1, 0);
  int first = 1;
  for (int b = 1; b < static_cast<int>(sizes.size()); ++b) {
    const int size = sizes[static_cast<std::size_t>(b)];
    if (b == band)
      for (int k = first; k < first + size && k <= lines; ++k) line_mask[static_cast<std::size_t>(k)] = 1;
    first += size;
  }
}

}  // namespace

void build_grid_partition(const std::vector<int>& mask, int rows, int cols, int num_cells, int process_index,
                          int process_count, grid_partition_record& out) {
  out = grid_partition_record{};
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  if (num_cells < 0) num_cells = 0;
  const std::size_t stride = static_cast<std::size_t>(cols) + 2;
  auto cell_at = [&](int r, int c) {
    const std::size_t k = static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c);
    return k < mask.size() ? mask[k] : 0;
  };
  out.row_counts.assign(static_cast<std::size_t>(rows) + 1, 0);
  out.col_counts.assign(static_cast<std::size_t>(cols) + 1, 0);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c)
      if (cell_at(r, c) != 0) {
        ++out.row_counts[static_cast<std::size_t>(r)];
        ++out.col_counts[static_cast<std::size_t>(c)];
      }

  const int bands = process_count < 1 ? 1 : process_count;
  grid_partitioner rows_part;
  rows_part.setup(num_cells, out.row_counts, rows, bands);
  rows_part.compute(out.row_bands, out.row_imbalance);
  grid_partitioner cols_part;
  cols_part.setup(num_cells, out.col_counts, cols, bands);
  cols_part.compute(out.col_bands, out.col_imbalance);

  const int band = process_index + 1;
  mark_band(out.row_bands, band, rows, out.short_row_mask);
  mark_band(out.col_bands, band, cols, out.short_col_mask);
  out.cell_row_flags.assign(static_cast<std::size_t>(num_cells) + 1, 0);
  out.cell_col_flags.assign(static_cast<std::size_t>(num_cells) + 1, 0);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const int cell = cell_at(r, c);
      // Cell numbers index the flag vectors directly, so border zeros and numbers beyond num_cells
      // must be skipped.
      if (cell < 1 || cell > num_cells) continue;
      if (out.short_row_mask[static_cast<std::size_t>(r)]) out.cell_row_flags[static_cast<std::size_t>(cell)] = 1;
      if (out.short_col_mask[static_cast<std::size_t>(c)]) out.cell_col_flags[static_cast<std::size_t>(cell)] = 1;
    }
}
