/*
 * Spills water over dike low spots, one spot after another in list order, straight into the
 * model's stores. For each spot the two cells are resolved to a channel lake, an overland lake, a
 * held boundary cell or plain land, and their levels set the weir rate. What the higher side can
 * give is taken first, and exactly that volume is then added to the lower side, so the exchange
 * keeps the water balance. Land depths change at once and are seen by later spots, while lake
 * levels stay as they were and only the lakes' volumes move.
 */
#include "overland/lowspot_weirs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "input/watershed_mask.h"
#include "overland/boundary_cells.h"
#include "overland/cell_sums.h"
#include "overland/lake_gives.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

constexpr double weir_coefficient = 1.48;
constexpr double level_tolerance = 0.001;

// What stands on one side of a low spot. A cell in both kinds of lake takes
// its channel lake, as the routing's faces do.
struct weir_side {
  int cell = 0;
  int chan_lake = 0;   // channel lake number, 0 none
  int oland_lake = 0;  // overland lake number, 0 none
  bool held = false;   // a boundary cell that keeps its depth
  double level = 0.0;  // water-surface elevation, m
};

weir_side side_of(const model& m, int c) {
  weir_side s;
  s.cell = c;
  const std::size_t k = static_cast<std::size_t>(c);
  if (const int u = channel_lake_of(m, c); u > 0) {
    s.chan_lake = u;
    s.level = m.lake_elev[static_cast<std::size_t>(u)];
    return s;
  }
  // A lake number outside the lake list is passed over, and the cell then counts as land with its
  // own depth and ground elevation.
  if (m.overland_lake_map_on && covers_cells(m.oland_lake_new, c)) {
    const int u = m.oland_lake_new[k];
    if (u >= 1 && u <= m.num_oland_lakes && covers_cells(m.oland_lakes, u)) {
      s.oland_lake = u;
      s.level = m.oland_lakes[static_cast<std::size_t>(u)].level;
      return s;
    }
  }
  s.held = held_boundary_cell(m, c);
  s.level = m.ov_depth[k] + m.elev[k];
  return s;
}

void book(std::vector<double>& dv, int u, double vol) {
  if (covers_cells(dv, u)) dv[static_cast<std::size_t>(u)] += vol;
}

// The cell across the face of a low spot: 1 north, 2 east, 4 south, 8 west.
int cell_across(const model& m, const lowspot_record& spot) {
  switch (spot.direction) {
    case 1: return mask_cell(m, spot.row - 1, spot.col);
    case 2: return mask_cell(m, spot.row, spot.col + 1);
    case 4: return mask_cell(m, spot.row + 1, spot.col);
    case 8: return mask_cell(m, spot.row, spot.col - 1);
    // An unknown direction gives cell 0, which the caller's range check skips.
    default: return 0;
  }
}

}  // namespace

void lowspot_weir_flow(model& m, double dt, double& held_in, double& held_out) {
  const int n = m.num_cells;
  const double dx = m.grid_size;
  const double area = dx * dx;
  if (n <= 0 || !(area > 0.0) || !covers_cells(m.ov_depth, n) || !covers_cells(m.elev, n)) return;
  // Records are numbered from 1, so the last usable one is size - 1; an empty list gives -1 and
  // the loop does not run.
  const int count = std::min(m.num_lowspots, static_cast<int>(m.lowspots.size()) - 1);
  const bool marks = covers_cells(m.low_spot_flow_cell, n);
  for (int k = 1; k <= count; ++k) {
    lowspot_record& spot = m.lowspots[static_cast<std::size_t>(k)];
    const int a = mask_cell(m, spot.row, spot.col);
    const int b = cell_across(m, spot);
    if (a < 1 || a > n || b < 1 || b > n) continue;
    const weir_side sa = side_of(m, a);
    const weir_side sb = side_of(m, b);
    const double crest = spot.elevation;
    // Two cells of one lake share a level and exchange nothing here. The negated tests also skip a
    // level that is not a number.
    if (!(std::fabs(sa.level - sb.level) > level_tolerance) || !(std::max(sa.level, sb.level) > crest)) continue;
    if (marks) {
      m.low_spot_flow_cell[static_cast<std::size_t>(a)] = 1;
      m.low_spot_flow_cell[static_cast<std::size_t>(b)] = 1;
    }
    const weir_side& source = sa.level > sb.level ? sa : sb;
    const weir_side& receiver = sa.level > sb.level ? sb : sa;
    // With 0.25 m over the crest, a width fraction of 0.5 and 100 m cells, q is 1.48 * 0.5 * 100 *
    // 0.125 = 9.25 m3/s, or 555 m3 wanted in 60 s.
    const double q = weir_coefficient * spot.width_fraction * dx * std::pow(source.level - crest, 1.5);
    spot.flow = q;
    const double wanted = q * dt;

    // What the higher side gives.
    double given = 0.0;
    if (source.chan_lake > 0) {
      double& volume = m.lake_volume[static_cast<std::size_t>(source.chan_lake)];
      // A volume below zero gives nothing; without the floor, water would run backwards.
      given = std::min(wanted, std::max(volume, 0.0));
      volume -= given;
      book(m.lake_out_dv, source.chan_lake, given);
    } else if (source.oland_lake > 0) {
      lake_record& lake = m.oland_lakes[static_cast<std::size_t>(source.oland_lake)];
      given = std::min(wanted, overland_lake_givable(lake));
      lake.inflow_volume -= given;
    } else if (source.held) {
      given = wanted;
      held_out += given;
    } else {
      double& h = m.ov_depth[static_cast<std::size_t>(source.cell)];
      const double water_area = area * open_share(m, source.cell);  // the area the depth stands on
      // Land gives no more than stands above the crest, nor more than it holds: 555 m3 wanted from
      // 0.04 m on 10000 m2 gives 400.
      given = std::max(std::min({wanted, (source.level - crest) * water_area, h * water_area}), 0.0);
      h -= given / water_area;
    }

    // The lower side receives it.
    if (receiver.chan_lake > 0) {
      m.lake_volume[static_cast<std::size_t>(receiver.chan_lake)] += given;
      book(m.lake_in_dv, receiver.chan_lake, given);
    } else if (receiver.oland_lake > 0) {
      m.oland_lakes[static_cast<std::size_t>(receiver.oland_lake)].inflow_volume += given;
    } else if (receiver.held) {
      held_in += given;
    } else {
      m.ov_depth[static_cast<std::size_t>(receiver.cell)] += given / (area * open_share(m, receiver.cell));
    }
    // Rounding in the subtraction can leave a depth just under zero.
    for (int c : {a, b}) {
      double& h = m.ov_depth[static_cast<std::size_t>(c)];
      if (h < 0.0) h = 0.0;
    }
  }
}
