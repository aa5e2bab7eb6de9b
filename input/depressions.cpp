/*
 * Finds where water would stand on an elevation grid if it could cross cell faces only, and can
 * raise that ground until it drains. A flood spreads inward from seed cells, giving the cells it
 * reaches a spill level and a link back towards a seed; the depression census and the filling both
 * work from that result. The start-up checks lay the model's numbered cells out on the grid, mark
 * where water leaves, and turn the census into console text and warnings. Grid routines index
 * cells from 0 in row order while model cells count from 1, so the two must not be mixed.
 */
#include "input/depressions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <queue>
#include <utility>

#include "core/text_format.h"
#include "input/grid_map.h"
#include "input/watershed_mask.h"
#include "output/mass_totals.h"
#include "overland/boundary_cells.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

// The face neighbours of cell k of a rows x cols grid, in the order north,
// west, east, south; -1 beyond the grid.
struct face_neighbours {
  int cell[4];
  face_neighbours(int k, int rows, int cols) {
    const int r = k / cols;
    const int c = k % cols;
    cell[0] = r > 0 ? k - cols : -1;
    // The column tests stop k - 1 and k + 1 from wrapping into another row: with 5 columns, cell 5
    // starts the second row and cell 4 ends the first, so they are no neighbours.
    cell[1] = c > 0 ? k - 1 : -1;
    cell[2] = c + 1 < cols ? k + 1 : -1;
    cell[3] = r + 1 < rows ? k + cols : -1;
  }
};

// Accepts the -1 that face_neighbours gives beyond the grid, so callers can pass a neighbour
// unchecked; the range tests must come before the element is read.
bool is_inside(std::span<const unsigned char> inside, int k) {
  return k >= 0 && static_cast<std::size_t>(k) < inside.size() && inside[static_cast<std::size_t>(k)] != 0;
}

}  // namespace

// Spreads from the seeds over the inside cells, lowest level first. A cell's level is the lowest
// height water must reach there to run out to a seed. For a row of elevations 5, 3, 4, 1 with the
// seed at the 1 and no rise, the levels become 5, 4, 4, 1: the 3 lies under 1 of water held back
// by the 4.
void priority_flood(int rows, int cols, std::span<const double> z, std::span<const unsigned char> inside,
                    std::span<const int> seeds, double rise, flood_result& out) {
  const std::size_t n = rows > 0 && cols > 0 ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) : 0;
  out.level.assign(n, 0.0);
  out.from.assign(n, flood_outside);
  out.unreached = 0;
  // Spans shorter than the grid give the same answer as an empty grid: nothing reached, and an
  // unreached count of 0.
  if (n == 0 || z.size() < n || inside.size() < n) return;
  for (std::size_t k = 0; k < n; ++k) {
    // Levels start at the ground, so seeds and cells the flood does not reach keep their own
    // elevation and show no depth.
    out.level[k] = z[k];
    if (inside[k] != 0) out.from[k] = flood_unreached;
  }
  // The open cells, lowest level first; a cell enters once, when it is
  // first reached, so the loop ends after at most n pops.
  using entry = std::pair<double, int>;
  // The pair orders by level and then by cell index, so equal levels are taken in a fixed order
  // and the links come out the same on each run.
  std::priority_queue<entry, std::vector<entry>, std::greater<entry>> open;
  for (int s : seeds) {
    // The second test matters when the inside span is longer than the grid: a seed could pass
    // is_inside and still lie beyond the arrays of n elements.
    if (!is_inside(inside, s) || static_cast<std::size_t>(s) >= n) continue;
    const auto k = static_cast<std::size_t>(s);
    // A seed listed twice is already marked here, so it enters the queue once.
    if (out.from[k] != flood_unreached) continue;
    out.from[k] = flood_seed;
    open.emplace(out.level[k], s);
  }
  while (!open.empty()) {
    const auto [level, k] = open.top();
    open.pop();
    const face_neighbours near(k, rows, cols);
    for (int j : near.cell) {
      if (j < 0) continue;
      const auto at = static_cast<std::size_t>(j);
      // This one test skips cells outside the watershed, seeds and cells already reached.
      if (out.from[at] != flood_unreached) continue;
      out.from[at] = k;
      // The first cell to reach a neighbour has the lowest level of all that could, so the level
      // set here is final and needs no later correction. With a rise of 0.01, a cell at 3 reached
      // from level 4 gets 4.01, which leaves a slope towards the seed; ground already higher than
      // that is kept.
      out.level[at] = std::max(z[at], level + rise);
      open.emplace(out.level[at], j);
    }
  }
  for (std::size_t k = 0; k < n; ++k)
    if (out.from[k] == flood_unreached) ++out.unreached;
}

// Floods from the marked cells and reads two separate counts from the result: single-cell pits,
// and connected groups of cells that lie under their spill level or were not reached. Spans too
// short for the grid give a census as constructed.
depression_census count_depressions(int rows, int cols, std::span<const double> z,
                                    std::span<const unsigned char> inside, std::span<const unsigned char> seed,
                                    double cell_area) {
  depression_census census;
  const std::size_t n = rows > 0 && cols > 0 ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) : 0;
  if (n == 0 || z.size() < n || inside.size() < n || seed.size() < n) return census;
  std::vector<int> seeds;
  for (std::size_t k = 0; k < n; ++k)
    if (inside[k] != 0 && seed[k] != 0) seeds.push_back(static_cast<int>(k));
  flood_result flood;
  // The rise is zero so that level minus ground is the true depth of standing water; a positive
  // rise would make flat ground look flooded.
  priority_flood(rows, cols, z, inside, seeds, 0.0, flood);

  // One-cell pits: reached, not a seed, every inside face neighbour higher
  // (and at least one of them).
  for (std::size_t k = 0; k < n; ++k) {
    if (flood.from[k] < 0 && flood.from[k] != flood_seed) continue;  // outside or cut off
    if (seed[k] != 0) continue;
    const face_neighbours near(static_cast<int>(k), rows, cols);
    int neighbours = 0;
    bool all_higher = true;
    for (int j : near.cell) {
      if (!is_inside(inside, j)) continue;
      ++neighbours;
      // An equal neighbour rules the pit out, so a flat bottom of two cells counts no pit but
      // still forms a depression below.
      if (!(z[static_cast<std::size_t>(j)] > z[k])) all_higher = false;
    }
    if (neighbours > 0 && all_higher) ++census.pits;
  }

  // Depressions and cut-off regions: face-connected groups of reached cells
  // below their spill level, and of unreached cells. A flooded cell's face
  // neighbour that is flooded too has the same spill level, so each group
  // has one level. Groups are walked with an explicit stack.
  std::vector<unsigned char> seen(n, 0);
  std::vector<int> stack;
  int largest_cut_off = 0;
  for (std::size_t start = 0; start < n; ++start) {
    if (seen[start] != 0) continue;
    const bool cut_off = flood.from[start] == flood_unreached;
    // A seed keeps its own elevation as level, so it does not count as flooded and also stops a
    // group from spreading through it.
    const bool flooded = !cut_off && flood.from[start] != flood_outside && flood.level[start] > z[start];
    if (!cut_off && !flooded) continue;
    depression d;
    d.level = flood.level[start];
    int deepest = -1;
    // Cells are marked when pushed, not when popped; otherwise a cell with two neighbours in the
    // group could be pushed and counted twice.
    seen[start] = 1;
    stack.assign(1, static_cast<int>(start));
    while (!stack.empty()) {
      const int k = stack.back();
      stack.pop_back();
      const auto at = static_cast<std::size_t>(k);
      ++d.cells;
      if (flooded) {
        const double depth = flood.level[at] - z[at];
        // Two cells 0.5 m deep of 900 m2 each add 450 m3 apiece, 900 m3 for the group.
        d.volume += depth * cell_area;
        if (deepest < 0 || depth > d.depth) {
          d.depth = depth;
          deepest = k;
        }
      } else if (deepest < 0) {
        // A cut-off group has no depth to compare, so its place is the first cell popped, which is
        // the start cell and the first of the group in row order.
        deepest = k;
      }
      const face_neighbours near(k, rows, cols);
      for (int j : near.cell) {
        if (j < 0) continue;
        const auto next = static_cast<std::size_t>(j);
        if (seen[next] != 0) continue;
        // The comparison with flood_seed relies on the order of the markers: outside and unreached
        // must lie below it, and cell indexes from 0 up must lie above it.
        const bool same = cut_off ? flood.from[next] == flood_unreached
                                  : flood.from[next] >= flood_seed && flood.level[next] > z[next];
        if (!same) continue;
        seen[next] = 1;
        stack.push_back(j);
      }
    }
    // Turns the index from 0 into a row and column from 1: index 12 in a grid of 10 columns is row
    // 2, column 3.
    d.row = deepest / cols + 1;
    d.col = deepest % cols + 1;
    if (cut_off) {
      ++census.cut_off_regions;
      census.cut_off_cells += d.cells;
      // Among regions of equal size the first found keeps its place in the census.
      if (d.cells > largest_cut_off) {
        largest_cut_off = d.cells;
        census.cut_off_row = d.row;
        census.cut_off_col = d.col;
      }
    } else {
      census.depressions.push_back(d);
    }
  }
  // Found in row order: the sum over them does not depend on the sort.
  for (const depression& d : census.depressions) census.volume += d.volume;
  // Largest volume first; the table of check_trapped_water takes its rows from the front of this
  // list. Equal volumes stay in row order.
  std::stable_sort(census.depressions.begin(), census.depressions.end(),
                   [](const depression& a, const depression& b) { return a.volume > b.volume; });
  return census;
}

// Copies the elevations into filled and raises the cells that lie below their flood level. Seeds
// are the outlet alone or the cells on the edge of the inside area. The catchment, when asked for,
// comes from following the flood links back to the outlet.
fill_summary fill_elevations(int rows, int cols, std::span<const double> z, std::span<const unsigned char> inside,
                             int outlet, bool outlet_only, double rise, double cell_area, std::vector<double>& filled,
                             std::vector<unsigned char>* catchment) {
  fill_summary s;
  const std::size_t n = rows > 0 && cols > 0 ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) : 0;
  filled.assign(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(std::min(n, z.size())));
  if (catchment != nullptr) catchment->assign(n, 0);
  if (n == 0 || z.size() < n || inside.size() < n) return s;
  // An outlet beyond the grid or outside the mask is treated as none. With outlet_only there is
  // then no seed, so no ground is raised and all inside cells count as unreached.
  if (outlet >= 0 && (static_cast<std::size_t>(outlet) >= n || inside[static_cast<std::size_t>(outlet)] == 0))
    outlet = -1;

  std::vector<int> seeds;
  if (outlet_only) {
    if (outlet >= 0) seeds.push_back(outlet);
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      if (inside[k] == 0) continue;
      const face_neighbours near(static_cast<int>(k), rows, cols);
      for (int j : near.cell) {
        // A face at the grid border or next to an outside cell makes this an edge cell; the break
        // keeps a corner cell from being listed twice.
        if (!is_inside(inside, j)) {
          seeds.push_back(static_cast<int>(k));
          break;
        }
      }
    }
  }
  flood_result flood;
  priority_flood(rows, cols, z, inside, seeds, rise, flood);
  s.unreached = flood.unreached;
  for (std::size_t k = 0; k < n; ++k) {
    if (inside[k] == 0) continue;
    ++s.inside;
    // Unreached cells keep their elevation, since there is no level they could drain to.
    if (flood.from[k] == flood_unreached || !(flood.level[k] > z[k])) continue;
    const double raise = flood.level[k] - z[k];
    filled[k] = flood.level[k];
    ++s.raised;
    if (raise > s.largest_raise) {
      s.largest_raise = raise;
      s.largest_row = static_cast<int>(k) / cols + 1;
      s.largest_col = static_cast<int>(k) % cols + 1;
    }
    // Ground raised from 3 to 4 m in a cell of 100 m2 adds 100 m3.
    s.volume += raise * cell_area;
  }

  if (catchment == nullptr || outlet < 0) return s;
  // Each cell's chain of flood cells ends at a seed; a cell belongs to the
  // catchment when the chain passes the outlet. Every cell is settled once:
  // the walk stops at the first settled cell and settles the cells it went
  // through.
  enum : unsigned char { unknown = 0, leads = 1, misses = 2 };
  std::vector<unsigned char> state(n, unknown);
  // Settling the outlet beforehand ends chains there, so the outlet need not be a seed: with edge
  // seeds, an outlet in the interior still collects the cells whose chains pass through it.
  state[static_cast<std::size_t>(outlet)] = leads;
  std::vector<int> path;
  for (std::size_t start = 0; start < n; ++start) {
    if (state[start] != unknown) continue;
    path.clear();
    int k = static_cast<int>(start);
    unsigned char found = misses;
    // A chain holds each cell at most once: n steps end any walk.
    for (std::size_t step = 0; step <= n; ++step) {
      const auto at = static_cast<std::size_t>(k);
      // With the outlet at 2 and the chain 7, 5, 2, the walk from 7 settles both 7 and 5 as
      // leading there; a later walk from 9 that meets 5 stops at once with the same answer.
      if (state[at] != unknown) {
        found = state[at];
        break;
      }
      path.push_back(k);
      const int next = flood.from[at];
      if (next < 0) break;  // a seed other than the outlet, cut off or outside
      k = next;
    }
    for (int p : path) state[static_cast<std::size_t>(p)] = found;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const bool in = inside[k] != 0 && state[k] == leads;
    (*catchment)[k] = in ? 1 : 0;
    if (in) ++s.catchment_cells;
  }
  return s;
}

// ---------------------------------------------------------------------------
// Start-up checks of the model's ground.

namespace {

// True when one of the cell's face neighbours lies outside the watershed
// or the grid.
bool on_watershed_edge(const model& m, int row, int col) {
  return mask_cell(m, row - 1, col) == 0 || mask_cell(m, row + 1, col) == 0 ||
         mask_cell(m, row, col - 1) == 0 || mask_cell(m, row, col + 1) == 0;
}

std::string cell_place(const model& m, int cell) {
  return format_text("centre x %.2f, y %.2f; elevation %.3f m", printable(m.cell_x[cell]),
                     printable(m.cell_y[cell]), printable(m.elev[static_cast<std::size_t>(cell)]));
}

// The common guard of the ground checks. Cells are numbered from 1, so the elevations need
// num_cells + 1 elements with element 0 left unused. When something is too short, the callers skip
// the checks that need it.
bool elevations_in_place(const model& m) {
  return m.num_cells > 0 && m.rows > 0 && m.cols > 0 &&
         static_cast<int>(m.elev.size()) >= m.num_cells + 1 && m.cell_x.count() >= m.num_cells &&
         m.cell_y.count() >= m.num_cells && m.cell_row.count() >= m.num_cells &&
         m.cell_col.count() >= m.num_cells && m.mask.size() >= mask_elements(m.rows, m.cols);
}

// Marks the cells where water leaves the overland surface or is taken from
// it: the outlet, lake cells, low-spot weir cells, overland boundary cells,
// the cells of storm-drain inlets and the cells under channel nodes.
void mark_seeds(const model& m, std::vector<unsigned char>& seed, const std::vector<int>& grid_of_cell) {
  // Drops numbers that name no cell and cells with no place on the grid, so the code below can
  // pass raw table entries without testing them first.
  const auto mark = [&](int cell) {
    if (cell < 1 || cell > m.num_cells) return;
    const int k = grid_of_cell[static_cast<std::size_t>(cell)];
    if (k >= 0) seed[static_cast<std::size_t>(k)] = 1;
  };
  mark(m.outlet_cell);
  for (int cell = 1; cell <= m.num_cells; ++cell) {
    if (lake_cell(m, cell)) mark(cell);
    if (m.ov_boundary_on && static_cast<int>(m.boundary_type.size()) > cell &&
        m.boundary_type[static_cast<std::size_t>(cell)] != 0)
      mark(cell);
  }
  if (m.lowspot_file_on && static_cast<int>(m.lowspots.size()) > m.num_lowspots) {
    for (int k = 1; k <= m.num_lowspots; ++k) {
      const lowspot_record& spot = m.lowspots[static_cast<std::size_t>(k)];
      // Low spots are given by row and column, so the mask supplies the cell number that mark
      // expects.
      mark(mask_cell(m, spot.row, spot.col));
    }
  }
  // Storm-drain inlets (types 1 to 10) take the water of their cells into
  // the pipes: superjunction inlets and the inlets of pipe nodes 2..n.
  if (m.storm_sewer_on) {
    const auto inlet = [](int type) { return type >= 1 && type <= 10; };
    // An inlet table without storage gives -1 for both sizes, which keeps the loops below from
    // reading it.
    const int rows = m.inlet_type.empty() ? -1 : m.inlet_type.rows();
    const int cols = m.inlet_type.empty() ? -1 : m.inlet_type.cols();
    for (int j = 1; j <= m.num_superjunctions && j <= cols; ++j) {
      // Row 0 of the inlet table holds the superjunction inlets by column; rows from 2 up hold
      // those of the pipe nodes.
      if (rows >= 0 && inlet(m.inlet_type[0][j]) && static_cast<int>(m.superlink_junc_gnum.size()) > j)
        mark(m.superlink_junc_gnum[static_cast<std::size_t>(j)]);
    }
    if (!m.superlink_node_gnum.empty()) {
      for (int s = 1; s <= m.num_superlinks && s <= cols && s <= m.superlink_node_gnum.cols(); ++s) {
        // A superlink without a node count gets 0, so its node loop does not run.
        const int last = static_cast<int>(m.superlink_cnodes.size()) > s ? m.superlink_cnodes[static_cast<std::size_t>(s)] : 0;
        for (int k = 2; k <= last && k <= rows && k <= m.superlink_node_gnum.rows(); ++k)
          if (inlet(m.inlet_type[k][s])) mark(m.superlink_node_gnum[k][s]);
      }
    }
  }
  if (m.chan_explicit_on) {
    // Either table may be without storage (no link map, no grid-stream file).
    if (m.con_vect.size() > 0)
      for (int node = 0; node <= m.con_vect.rows(); ++node)
        for (int link = 0; link <= m.con_vect.cols(); ++link) mark(m.con_vect[node][link]);
    // The loops start at 0 and run up to and including the size, so they would read element [0][0]
    // even of a table with no rows; the storage test prevents that. Unused entries are sorted out
    // by mark.
    if (m.gst_gnum.size() > 0)
      for (int s = 0; s <= m.gst_gnum.rows(); ++s)
        for (int e = 0; e <= m.gst_gnum.cols(); ++e) mark(m.gst_gnum[s][e]);
  }
}

}  // namespace

// Compares the outlet with the lowest cell on the watershed edge and warns when the outlet is not
// on the edge or an edge cell lies lower. An outlet at 100.0 m on the edge passes if the lowest
// edge cell is also at 100.0 m, but not if it is at 99.5 m.
void check_outlet_cell(model& m) {
  const int outlet = m.outlet_cell;
  if (outlet < 1 || outlet > m.num_cells || !elevations_in_place(m)) return;
  const auto z = [&m](int cell) { return m.elev[static_cast<std::size_t>(cell)]; };
  const bool edge = on_watershed_edge(m, m.outrow, m.outcol);
  // A watershed of finitely many cells has cells on its edge.
  int lowest = 0;
  for (int cell = 1; cell <= m.num_cells; ++cell) {
    if (!on_watershed_edge(m, m.cell_row[cell], m.cell_col[cell])) continue;
    // The strict comparison keeps the lowest cell number among equal elevations; 0 means no edge
    // cell was found yet.
    if (lowest == 0 || z(cell) < z(lowest)) lowest = cell;
  }
  if (lowest == 0) return;
  const bool lower_edge = z(lowest) < z(outlet);
  if (edge && !lower_edge) return;
  const std::string lowest_text = format_text("the lowest edge cell (row %d, column %d; %s)", m.cell_row[lowest],
                                              m.cell_col[lowest], cell_place(m, lowest).c_str());
  std::string text = format_text(
      "check OUTROW and OUTCOL: the outlet cell (OUTROW %d, OUTCOL %d, counted from 1 at the north-west corner; %s) ",
      m.outrow, m.outcol, cell_place(m, outlet).c_str());
  if (!edge && lower_edge)
    text += "is not on the edge of the watershed, and " + lowest_text + " lies lower.";
  else if (!edge)
    text += "is not on the edge of the watershed; " + lowest_text + " lies no lower.";
  else
    text += "is on the edge of the watershed, but " + lowest_text + " lies lower.";
  give_startup_warning(m, text);
}

// A channel node's bed this far below the ground of its stream cell, m,
// is no channel a grid cell holds: a mistyped ELEV (-1 for 341) passes
// the elevation window of the reader.
inline constexpr double bed_far_below_ground = 30.0;
// A bed step between two neighbouring nodes of a link steeper than this
// (drop over node spacing) no channel could hold.
inline constexpr double steepest_bed_step = 1.0;

// Looks for bed elevations that are likely typing errors, first against the ground of the stream
// cell and then between neighbouring nodes of a link. It changes no data and only gives warnings.
void check_channel_beds(model& m) {
  if (!m.chan_explicit_on || m.num_links < 1 || m.bel.empty() || !elevations_in_place(m)) return;
  // A link with either the lake or the structure bit set is left out of both tests.
  const auto channel_link = [&m](int link) {
    return link >= 1 && link < static_cast<int>(m.ltype.size()) &&
           (m.ltype[static_cast<std::size_t>(link)] & (link_lake | link_structure)) == 0;
  };
  // The node count is limited to the rows of the bed table, so a count larger than the table
  // cannot lead to a read past its end.
  const auto nodes_of = [&m](int link) {
    return link < static_cast<int>(m.nx.size()) ? std::min(m.nx[static_cast<std::size_t>(link)], m.bel.rows()) : 0;
  };
  int warned = 0;
  constexpr int most_warnings = 5;
  const auto warn = [&](const std::string& text) {
    // Both tests share this limit, so a file with many errors gives at most five warnings in all.
    if (warned++ < most_warnings) give_startup_warning(m, text);
  };
  const auto below_ground = [&](int link, int node, int cell) {
    if (cell < 1 || cell > m.num_cells || !channel_link(link) || node < 1 || node > nodes_of(link)) return;
    if (link > m.bel.cols()) return;
    const double ground = m.elev[static_cast<std::size_t>(cell)];
    const double bed = m.bel[node][link];
    // A bed of -1 under ground at 341 m is 342 m down and is reported; exactly 30 m passes.
    // Written as a negation, the test also skips a difference that is not a number.
    if (!(ground - bed > bed_far_below_ground)) return;
    warn(format_text("the bed of node %d of link %d in the channel file %s lies at %.2f m, %.1f m below the ground "
                     "of its stream cell (row %d, column %d) at %.2f m; check the ELEV cards of link %d.",
                     node, link, m.channel_input.c_str(), bed, ground - bed, m.cell_row[cell], m.cell_col[cell],
                     ground, link));
  };
  if (!m.con_vect.empty())
    for (int link = 1; link <= m.num_links && link <= m.con_vect.cols(); ++link)
      for (int node = 1; node <= nodes_of(link) && node <= m.con_vect.rows(); ++node)
        below_ground(link, node, m.con_vect[node][link]);
  // Here the link and node come from the grid-stream tables, where one stream cell can hold
  // several nodes.
  if (!m.gst_gnum.empty())
    for (int s = 1; s <= m.num_stream_cells && s <= m.gst_gnum.rows(); ++s) {
      const int pairs = s < static_cast<int>(m.gst_ncellsingrid.size()) ? m.gst_ncellsingrid[static_cast<std::size_t>(s)] : 0;
      for (int e = 1; e <= pairs && e <= m.gst_gnum.cols(); ++e)
        below_ground(m.gst_link[s][e], m.gst_node[s][e], m.gst_gnum[s][e]);
    }
  for (int link = 1; link <= m.num_links && link <= m.bel.cols(); ++link) {
    if (!channel_link(link) || link >= static_cast<int>(m.dx.size())) continue;
    const double dx = m.dx[static_cast<std::size_t>(link)];
    // Without a positive spacing the limit below would be zero or less and no step could be
    // judged.
    if (!(dx > 0.0)) continue;
    // The loop ends one node early because each pass reads the node after it.
    for (int node = 1; node < nodes_of(link); ++node) {
      const double step = m.bel[node + 1][link] - m.bel[node][link];
      // The step counts in either direction: at a spacing of 30 m, a fall or climb of 35 m is
      // reported and one of 30 m is not.
      if (!(std::fabs(step) > steepest_bed_step * dx)) continue;
      warn(format_text("the bed of link %d in the channel file %s steps by %.2f m from node %d (%.2f m) to node %d "
                       "(%.2f m) over a node spacing of %.2f m, steeper than any channel holds; check the ELEV cards "
                       "of link %d.",
                       link, m.channel_input.c_str(), step, node, m.bel[node][link], node + 1,
                       m.bel[node + 1][link], dx, link));
    }
  }
}

// Runs the channel bed check first, as that one has its own guard and does not need a grid size.
// Then it builds the grid arrays from the model, takes the census with the water exits as seeds,
// and reports the result.
void check_trapped_water(model& m) {
  check_channel_beds(m);
  if (!elevations_in_place(m) || !(m.grid_size > 0.0)) return;
  const int rows = m.rows;
  const int cols = m.cols;
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  std::vector<double> z(n, 0.0);
  std::vector<unsigned char> inside(n, 0);
  std::vector<unsigned char> seed(n, 0);
  std::vector<int> grid_of_cell(static_cast<std::size_t>(m.num_cells) + 1, -1);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      const int cell = mask_cell(m, r, c);
      // Grid places without a valid cell number stay outside, and so act as closed walls for the
      // flood.
      if (cell < 1 || cell > m.num_cells) continue;
      const std::size_t k = static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c - 1);
      z[k] = m.elev[static_cast<std::size_t>(cell)];
      inside[k] = 1;
      grid_of_cell[static_cast<std::size_t>(cell)] = static_cast<int>(k);
    }
  }
  // Must follow the loop above: mark_seeds finds the grid place of a cell through grid_of_cell,
  // and would mark nothing while its entries are still -1.
  mark_seeds(m, seed, grid_of_cell);
  const double area = m.grid_size * m.grid_size;
  const depression_census census = count_depressions(rows, cols, z, inside, seed, area);
  const double watershed = area * m.num_cells;
  // Volume over area is a depth in metres, times 1000 for millimetres: 500 m3 over 1,000,000 m2 is
  // 0.5 mm.
  const double mm = census.volume / watershed * 1000.0;

  std::string text = format_text(
      "face-to-face flow: %d one-cell pits, %d closed depressions holding %.1f m3 (%.3f mm over the watershed)\n",
      census.pits, static_cast<int>(census.depressions.size()), printable(census.volume), printable(mm));
  if (!census.depressions.empty()) {
    text += "  largest depressions (row and column of the deepest cell, from 1 at the north-west corner):\n";
    text += "       row    column   depth (m)      cells   volume (m3)\n";
    const std::size_t shown = std::min<std::size_t>(census.depressions.size(), 10);
    for (std::size_t i = 0; i < shown; ++i) {
      const depression& d = census.depressions[i];
      text += format_text("  %8d  %8d  %10.3f  %9d  %12.1f\n", d.row, d.col, printable(d.depth), d.cells,
                          printable(d.volume));
    }
  }
  write_console(m, quiet_rule::reader, text);

  // The limit is a mean depth over the watershed, so it scales with its area; a smaller trapped
  // volume shows up in the console text alone.
  if (census.volume > trapped_water_warning_depth * watershed)
    give_startup_warning(
        m, format_text("%.1f m3 of water (%.3f mm over the watershed) is held in %d closed depressions of the "
                       "elevations, from which overland water, crossing cell faces only, cannot run off. A real "
                       "depression (a crater, a quarry, a pond): keep it, it holds water as it should, or make it "
                       "an overland lake (OVERLAND_LAKE_MAP). Depressions against the closed edge of a grid cut "
                       "across a slope: mask the catchment alone (fill_dem --outlet ROW COL --catchment MASK) or "
                       "open the edge with OV_BOUNDARY. Pits of DEM noise: fill them with fill_dem. See "
                       "docs/dem_to_project.md.",
                       printable(census.volume), printable(mm), static_cast<int>(census.depressions.size())));
  // Cut-off cells are not part of the depression volume, so they need a warning of their own,
  // given from the first such cell on.
  if (census.cut_off_cells > 0)
    give_startup_warning(
        m, format_text("%d cells of the watershed in %d groups (one at row %d, column %d) are not connected to the "
                       "outlet across cell faces: water on them can never leave the watershed.",
                       census.cut_off_cells, census.cut_off_regions, census.cut_off_row, census.cut_off_col));
}
