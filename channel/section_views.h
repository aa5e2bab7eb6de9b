// What the cross-section kernel reads and writes, as views over arrays it
// does not own: the network's section geometry and the break-point property
// tables (read only), and the node state it turns into hydraulic properties.
// `ex_section` builds the views from the model before every call; the kernel
// sees nothing else. Node arrays are [node][link], tables [row][table], all
// 1-based.
#pragma once
#include <algorithm>
#include <cstddef>

#include "core/arrays.h"

// A row-major 2-D array seen through its first element and its row length.
template <class T>
struct block_view {
  T* data = nullptr;
  std::size_t stride = 0;  // elements per row (columns + 1)
  T* operator[](int row) const { return data + static_cast<std::size_t>(row) * stride; }
};

template <class T>
block_view<T> view_of(block_2d<T>& a) {
  return {a.data(), static_cast<std::size_t>(a.cols()) + 1};
}
template <class T>
block_view<const T> view_of(const block_2d<T>& a) {
  return {a.data(), static_cast<std::size_t>(a.cols()) + 1};
}

// The links and the shape of their sections.
struct section_geometry {
  int num_links = 0;
  const int* nx = nullptr;       // nodes per link
  const int* ltype = nullptr;    // link type word
  const int* ldex = nullptr;     // column of the trapezoid geometry of the link
  const double* inv_n = nullptr; // 1 / Manning n per link
  block_view<const double> bottom;    // trapezoid bottom width, m (column ldex)
  block_view<const double> sslope;    // side slope (column ldex)
  block_view<const double> sslope2;   // side slope above bankfull (column ldex)
  block_view<const double> bankfull;  // bankfull depth, m (column ldex)
  block_view<const double> bel;       // bed elevation, m
  block_view<const int> table_num;    // property table of a break-point node
};

// The break-point property tables: per table its row count and spacing, per
// row (depth row x spacing) the area, top width and conveyance.
struct section_tables {
  int count = 0;  // highest table number that may be asked for
  const int* numhts = nullptr;
  const double* ht_spc = nullptr;
  block_view<const double> area;
  block_view<const double> top_width;
  block_view<const double> conv;
};

// The node state. Mode 1 reads `area` and writes `depth`, `yp` and `conv`
// (and `area` where it was a tiny negative); mode 2 reads `yp` and writes
// `area`, `topw`, `conv` and `dconv`. A mode leaves the views it does not
// write alone (they may be empty).
struct section_state {
  block_view<double> yp;     // water-surface elevation, m
  block_view<double> area;   // flow area, m2
  block_view<double> depth;  // water depth, m
  block_view<double> conv;   // conveyance, m3/s
  block_view<double> dconv;  // d conveyance / d depth, m2/s
  block_view<double> topw;   // top width, m
};

struct section_result {
  bool stopped = false;         // a node could not be computed (printed, code 4000 reported)
  bool range_exceeded = false;  // a break-point node lay above its table's top row
};

// Mode 1 (from area) or 2 (from stage) over nodes 1..nx of links 1..num_links,
// in order; lake, structure and other links without a section bit are left
// alone, and any other mode does nothing. The first node that cannot be
// computed prints its message, reports code 4000 and ends the call.
section_result section_properties(const section_geometry& g, const section_tables& t, section_state& s, int mode);

// Where depth h falls in a table of `rows` rows spaced `spacing` apart:
// between rows `lo` and lo + 1 at `frac` of the spacing. Above the top row
// it extrapolates through the last two rows (frac > 1); below the first row
// it interpolates from a zero at row 0.
struct row_position {
  int lo = 0;
  double frac = 0.0;
};
inline row_position row_position_of(double h, double spacing, int rows) {
  int lo = rows - 1;
  if (h < spacing * rows) lo = std::clamp(static_cast<int>(h / spacing), 0, rows - 1);
  return {lo, (h - lo * spacing) / spacing};
}
// The value of a table column at that position; row(j) reads row j >= 1.
template <class Row>
double value_at(const Row& row, row_position p) {
  const double low = p.lo > 0 ? row(p.lo) : 0.0;
  return low + (row(p.lo + 1) - low) * p.frac;
}
