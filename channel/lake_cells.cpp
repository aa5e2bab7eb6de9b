#include "channel/lake_cells.h"
// A channel lake's level, area and cells follow its volume. With a rating
// curve the level and area come from the curve and the lake holds the
// search-order cells below its level; without one the lake rises and falls
// cell by cell along its search order, over an area of whole cells.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "channel/lake_rating.h"
#include "core/block_loop.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "input/watershed_mask.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

// Depths, volumes and rises at or below these count as nothing.
constexpr double tiny = 1e-16;
// A cell joins a lake whose level is more than this above its ground.
constexpr double join_margin = 1e-7;
// A lake told dry is told again only once it has held more than this depth
// (m) over one cell since: a trickle through an empty lake is no new filling.
constexpr double refilled_depth = 1e-3;
// Groundwater boundary type of a cell under a lake.
constexpr int gwbound_lake = 7;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Per-cell arrays a lake update reads and writes hold cells 1 .. this.
int cells_held(const model& m) {
  const std::size_t held = std::min({m.lake_mask.size(), m.new_flooded_grid.size(), m.ov_depth.size(), m.elev.size()});
  return held == 0 ? 0 : std::min(m.num_cells, static_cast<int>(held) - 1);
}

// Lakes 1 .. this have every per-lake entry an update uses.
int lakes_held(const model& m) {
  const std::size_t held =
      std::min({m.lake_volume.size(), m.prevlake_volume.size(), m.lake_elev.size(), m.lake_area.size(),
                m.lake_cells.size(), m.lake_in_dv.size(), m.numpts.size(), m.lake_search.size(),
                m.yes_static_lake.size(), m.yes_defined_curve_lake.size(), m.numrate.size()});
  return held == 0 ? 0 : std::min(m.num_lakes, static_cast<int>(held) - 1);
}

// Number of search positions of lake u.
int search_count(const model& m, int u) {
  return std::min(m.numpts[at(u)], static_cast<int>(m.lake_search[at(u)].size()));
}

// The cell at search position p (1-based) of lake u; 0 when there is none.
int search_cell(const model& m, int u, int p, int cells) {
  if (p < 1 || p > search_count(m, u)) return 0;
  const auto [row, col] = m.lake_search[at(u)][at(p - 1)];
  const int c = mask_cell(m, row, col);
  return c <= cells ? c : 0;
}

// True when no cell lies in the search orders of two lakes.
bool search_orders_disjoint(const model& m, int lakes, int cells) {
  std::vector<int> owner(at(cells) + 1, 0);
  for (int u = 1; u <= lakes; ++u) {
    const int count = search_count(m, u);
    for (int p = 1; p <= count; ++p) {
      const int c = search_cell(m, u, p, cells);
      if (c == 0) continue;
      if (owner[at(c)] != 0 && owner[at(c)] != u) return false;
      owner[at(c)] = u;
    }
  }
  return true;
}

// The volume and its change of the lake being updated.
struct lake_water {
  double volume;  // V
  double change;  // dV
};

// The dissolved constituents of cell c go into lake u's overland inflow,
// which the lake's constituent step takes in; the cell keeps no mass. With
// sediment-bound constituents the mass sorbed to the cell's suspended
// sediment goes with that sediment into the lake's attached mass brought by
// overland flow (its sorbed pool holds the dissolved mass too between the
// overland transport and the next sediment-bound step: that part has gone
// with the water).
void take_cell_mass(model& m, int u, int c) {
  if (!m.any_con_trans) return;
  const int cons = std::min({m.num_contam, m.contam_mass.count(), m.contam_conc.count()});
  if (cons < 1 || c > m.contam_mass.row_len() || c > m.contam_conc.row_len() ||
      !covers(m.lake_ov_inflow_mass, cons, u))
    return;
  const bool sorbed = m.sediment_contam && m.ov_sed_contam_mass.count() >= cons &&
                      c <= m.ov_sed_contam_mass.row_len() && covers(m.ov_lake_sed_source, cons, u);
  for (int con = 1; con <= cons; ++con) {
    double* mass = m.contam_mass[con];
    double* conc = m.contam_conc[con];
    if (mass == nullptr || conc == nullptr) continue;
    if (sorbed) {
      double& pool = m.ov_sed_contam_mass[con][c];
      const double attached = m.ov_con.sorbed_pool_holds_total ? pool - mass[c] : pool;
      m.ov_lake_sed_source[con][u] += attached;
      pool = 0.0;
    }
    m.lake_ov_inflow_mass[con][u] += mass[c];
    mass[c] = 0.0;
    conc[c] = 0.0;
  }
}

// The suspended sediment of cell c goes into lake u's overland sediment
// inflow, class by class; sand also settles on the cell's surface, as the
// sand overland flow carries into a lake does.
void take_cell_sediment(model& m, int u, int c) {
  ov_sediment_record* s = m.sed_params.get();
  const int classes = m.sed.num_sed_classes;
  if (!m.sed.soil_erosion || s == nullptr || classes < 1) return;
  block_3d<double>& v = s->vol_sed;
  if (v.empty() || v.planes() < c || v.rows() < classes || v.cols() < sed_slot::deposited ||
      m.sand.size() <= at(classes) || !covers(m.sed_vol_overland_to_lake, u, classes))
    return;
  for (int k = 1; k <= classes; ++k) {
    double& held = v[c][k][sed_slot::suspended];
    const double moved = held;
    held = 0.0;
    v[c][0][sed_slot::suspended] -= moved;
    m.sed_vol_overland_to_lake[u][k] += moved;
    if (m.sand[at(k)] == 1) {
      v[c][k][sed_slot::deposited] += moved;
      v[c][0][sed_slot::deposited] += moved;
    }
  }
}

// Lake u takes cell c: the cell's overland water joins the lake (counted
// in the volume change too for a lake without a curve), and so do its
// dissolved constituents and suspended sediment.
void take_cell(model& m, int u, int c, bool curve, lake_water& w, lake_cell_notes& notes) {
  m.lake_mask[at(c)] = u;
  m.new_flooded_grid[at(c)] = 1;
  if (m.gw_on && at(c) < m.gwbound.size()) m.gwbound[at(c)] = gwbound_lake;
  const double depth = m.ov_depth[at(c)];
  if (depth > (curve ? tiny : 0.0)) {
    const double water = depth * m.grid_size * m.grid_size * open_share(m, c);
    m.lake_in_dv[at(u)] += water;
    w.volume += water;
    if (!curve) w.change += water;
  }
  // Whatever the cell holds goes, even without water: nothing may stay
  // behind on a cell the overland steps no longer count.
  take_cell_mass(m, u, c);
  take_cell_sediment(m, u, c);
  notes.text += format_text("Lake %d is taking cell %d with depth %lf\n", u, c, depth);
  m.ov_depth[at(c)] = 0.0;
}

// Lake u gives cell c back to the land. A cell that is not the lake's (a
// position counted as inundated that the lake never took) keeps its state
// and its water. True when the cell was released.
bool release_cell(model& m, int u, int c) {
  if (m.lake_mask[at(c)] != u) return false;
  m.lake_mask[at(c)] = 0;
  m.new_flooded_grid[at(c)] = -1;
  m.ov_depth[at(c)] = 0.0;
  if (m.gw_on && at(c) < m.gwbound.size() && at(c) < m.og_gwbound_type.size())
    m.gwbound[at(c)] = m.og_gwbound_type[at(c)];
  return true;
}

// A lake with a rating curve: level and area from the curve; unless the lake
// is static, a falling lake releases the cells of its first n positions that
// stand above the level, a rising one takes every free search-order cell
// below it.
void update_curve_lake(model& m, int u, int cells, lake_water& w, int& n, double& level, double& area,
                       lake_cell_notes& notes) {
  const int count = m.numrate[at(u)];
  if (!lake_rating_lookup(u, w.volume, count, m.lake_rate_volume, m.lake_rate_elev, level))
    notes.error_lines += lake_rating_outside_line(u);
  if (!lake_rating_lookup(u, w.volume, count, m.lake_rate_volume, m.lake_rate_area, area))
    notes.error_lines += lake_rating_outside_line(u);
  if (m.yes_static_lake[at(u)]) return;
  if (w.change < 0.0) {
    const int inundated = n;
    for (int p = 1; p <= inundated; ++p) {
      const int c = search_cell(m, u, p, cells);
      if (c == 0 || !(m.elev[at(c)] > level) || !release_cell(m, u, c)) continue;
      notes.text += format_text("Removing cell %d from lake %d \n", c, u);
      --n;
    }
    return;
  }
  const int positions = search_count(m, u);
  for (int p = 1; p <= positions; ++p) {
    const int c = search_cell(m, u, p, cells);
    if (c == 0 || m.lake_mask[at(c)] != 0 || !(m.elev[at(c)] < level - join_margin)) continue;
    take_cell(m, u, c, true, w, notes);
    ++n;
  }
}

// The level at which lake u holds nothing over the cell at its first search
// position, whose ground is `ground`: that ground, or the lake's first level
// when it started below it (the lake then holds its water over that cell's
// area from its first level up).
double first_floor(const model& m, int u, double ground) {
  return at(u) < m.initwse.size() ? std::min(ground, m.initwse[at(u)]) : ground;
}

// The level of a lake without a curve holding V m3 over its first n
// search positions: V spread over the n cells above their mean floor (their
// ground, the first one's from the lake's first level when that lies lower).
double level_over(const model& m, int u, int n, int cells, double volume) {
  const double cell_area = m.grid_size * m.grid_size;
  double ground = 0.0;
  int counted = 0;
  for (int p = 1; p <= n; ++p) {
    const int c = search_cell(m, u, p, cells);
    if (c == 0) continue;
    ground += p == 1 ? first_floor(m, u, m.elev[at(c)]) : m.elev[at(c)];
    ++counted;
  }
  if (counted == 0) return m.lake_elev[at(u)];
  return (volume / cell_area + ground) / counted;
}

// A lake without a curve: its level, cells and volume kept together. The
// search order rises with the ground, so the lake holds its first n
// positions, and its level spreads its volume over them: the lake takes the
// next position while the level stands above that cell's ground (the cell's
// water joins the lake) and gives back its highest cell while the level
// stands below that cell's ground. Past its last position it rises over the
// cells it has. It keeps at least one position. A lake started below the
// ground of all its cells holds its water over the first position's area
// from its first level: it takes that cell once it stands above the cell's
// ground and gives it back (keeping the position) when it falls below it.
// False when the lake reached a cell that is already in another lake.
bool settle_lake(model& m, int u, int cells, lake_water& w, int& n, double& level, lake_cell_notes& notes) {
  const int positions = search_count(m, u);
  if (positions < 1) {  // no cell to hold the water: the level follows the area it has
    const double area = m.lake_area[at(u)] > tiny ? m.lake_area[at(u)] : m.grid_size * m.grid_size;
    level += w.change / area;
    return true;
  }
  n = std::clamp(n, 1, positions);
  const bool falling = w.change < -tiny;
  // Each pass takes or gives back one position, and a cell once taken is
  // not given back in the same update, so the positions bound the passes.
  for (int pass = 0; pass <= 2 * positions + 1; ++pass) {
    level = level_over(m, u, n, cells, w.volume);
    // A position counted in the lake that is not yet the lake's (the first
    // cell of a lake started below its ground) joins once water covers it.
    bool joined = false;
    for (int p = 1; p <= n; ++p) {
      const int c = search_cell(m, u, p, cells);
      if (c == 0 || m.lake_mask[at(c)] == u || !(level > m.elev[at(c)] + join_margin)) continue;
      if (m.lake_mask[at(c)] != 0) {
        notes.merged = 1;
        return false;
      }
      take_cell(m, u, c, false, w, notes);
      joined = true;
    }
    if (joined) continue;
    if (n < positions && !falling) {
      const int c = search_cell(m, u, n + 1, cells);
      if (c != 0 && level > m.elev[at(c)] + join_margin) {
        if (m.lake_mask[at(c)] != 0 && m.lake_mask[at(c)] != u) {
          notes.merged = 1;
          return false;
        }
        ++n;
        continue;
      }
    }
    if (n > 1) {
      const int c = search_cell(m, u, n, cells);
      if (c != 0 && m.elev[at(c)] > level) {
        if (release_cell(m, u, c)) notes.text += format_text("Removing cell %d from lake\n", c);
        --n;
        continue;
      }
    } else {
      // Back in the hollow below its first cell: the cell returns to the land.
      const int c = search_cell(m, u, 1, cells);
      if (c != 0 && first_floor(m, u, m.elev[at(c)]) < m.elev[at(c)] && m.elev[at(c)] > level &&
          release_cell(m, u, c))
        notes.text += format_text("Removing cell %d from lake\n", c);
    }
    break;
  }
  if (n == positions && w.change > tiny && !notes.reached_extent) {
    notes.reached_extent = 1;
    notes.extent_at = notes.text.size();
    notes.extent_row = m.lake_search[at(u)][at(positions - 1)].first;
    notes.extent_col = m.lake_search[at(u)][at(positions - 1)].second;
  }
  // A lake that fell to nothing says so once; it is told again only after
  // it has filled since. A lake holding water in its hollow below its first
  // cell is not dry, whether or not it holds that cell.
  if (!(w.volume > tiny)) {
    if (falling && !notes.dry_told) {
      notes.text += format_text("Lake %d has gone completely dry and has no inundated overland flow cells \n", u);
      notes.text += "WADRO will proceed assuming there is one cell inundated \n";
      notes.text += "Consider increasing the initial water surface elevation, or using the static lake option \n";
      notes.dry_told = 1;
    }
  } else if (w.volume > refilled_depth * m.grid_size * m.grid_size) {
    notes.dry_told = 0;
  }
  return true;
}

// Updates lake u and stores its state (its notes come in cleared). False
// when it stopped on a merge.
bool update_lake(model& m, int u, int cells, lake_cell_notes& notes) {
  lake_water w{m.lake_volume[at(u)], m.lake_volume[at(u)] - m.prevlake_volume[at(u)]};
  int n = m.lake_cells[at(u)];
  double level = m.lake_elev[at(u)];
  double area = m.lake_area[at(u)];
  bool whole = true;
  if (m.yes_defined_curve_lake[at(u)] == 1) {
    update_curve_lake(m, u, cells, w, n, level, area, notes);
  } else {
    if (std::fabs(w.change) > tiny) whole = settle_lake(m, u, cells, w, n, level, notes);
    area = n * m.grid_size * m.grid_size;
  }
  // A lake stopped on a merge keeps what it reached, with the water of the
  // cells it took.
  m.lake_volume[at(u)] = w.volume;
  m.prevlake_volume[at(u)] = w.volume;
  m.lake_area[at(u)] = area;
  m.lake_elev[at(u)] = level;
  m.lake_cells[at(u)] = n;
  return whole;
}

std::string extent_warning(const lake_cell_notes& notes, int u) {
  std::string text = "\n";
  text += format_text("Warning: Lake #%d has reached your specified maximum areal extent\n", u);
  text += "This likely means you should increase the maximum water surface elevation\n";
  text += format_text("The last grid cell coordinates defined in your input file are: [%d][%d] \n", notes.extent_row,
                      notes.extent_col);
  text += "\n";
  return text;
}

}  // namespace

void update_lake_cells(model& m) {
  const int cells = cells_held(m);
  int* flooded = m.new_flooded_grid.data();
  block_loop(cells, nullptr, 0, nullptr, [flooded](int lo, int hi, double*) {
    for (int c = lo; c <= hi; ++c) flooded[c] = 0;
    return 0;
  });

  const int lakes = lakes_held(m);
  if (lakes < 1) return;
  if (m.lake_search_shared < 0) m.lake_search_shared = search_orders_disjoint(m, lakes, cells) ? 0 : 1;
  if (m.lake_notes.size() < at(lakes) + 1) m.lake_notes.resize(at(lakes) + 1);
  for (lake_cell_notes& notes : m.lake_notes) notes.clear();

  // Lakes whose search orders share no cell touch no cell of one another.
  // Lakes that share cells go one after the other in lake order, and the
  // first that reaches another lake's cell ends the update.
  if (m.lake_search_shared == 0) {
#pragma omp parallel for schedule(static) if (lakes > 1)
    for (int u = 1; u <= lakes; ++u) update_lake(m, u, cells, m.lake_notes[at(u)]);
  } else {
    for (int u = 1; u <= lakes; ++u)
      if (!update_lake(m, u, cells, m.lake_notes[at(u)])) break;
  }

  for (int u = 1; u <= lakes; ++u) {
    const lake_cell_notes& notes = m.lake_notes[at(u)];
    print_console(notes.error_lines);  // error lines, whatever the quiet settings
    if (notes.reached_extent && !m.lake_extent_warned) {
      write_console(m, quiet_rule::driver, notes.text.substr(0, notes.extent_at));
      announce(m, quiet_rule::driver, extent_warning(notes, u));
      write_console(m, quiet_rule::driver, notes.text.substr(notes.extent_at));
      m.lake_extent_warned = 1;
    } else {
      write_console(m, quiet_rule::driver, notes.text);
    }
    if (notes.merged) {
      raise_own_message(
          "Your lake has potentially merged with another lake.....\n"
          "Current WADRO formulation is not up for this. Will be soon.\n"
          "WADRO Terminating.\n");
      return;
    }
  }
}
