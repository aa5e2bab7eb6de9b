#include "channel/overland_lakes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "channel/channel_steps.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "overland/cell_sums.h"
#include "overland/open_share.h"
#include "run/model.h"

namespace {

// Candidate keys closer than this (m) are one level.
constexpr double same_level = 1e-4;
// A level change below this (m) is no change.
constexpr double no_change = 1e-10;
// Grids of at least this many cells keep the limit on the candidates of a rise.
constexpr int limited_grid = 1000;

using candidate_list = std::vector<std::pair<double, int>>;

// Sorts the list by (key, cell) and drops a cell listed twice.
void sort_candidates(candidate_list& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end(),
                         [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                           return a.second == b.second;
                         }),
             list.end());
}

// The end of the group of candidates starting at `first`: those whose keys
// lie within same_level of the first key.
std::size_t group_end(const candidate_list& list, std::size_t first) {
  std::size_t j = first;
  while (j < list.size() && list[j].first - list[first].first <= same_level) ++j;
  return j;
}

// A cell beside lake u is a pit of its own when every other neighbour
// stands on higher ground and it is not the outlet: water on it can only
// go to the lake, so the lake floods it whatever its level.
bool holds_its_water(const model& m, int t, int u) {
  if (t == m.outlet_cell) return false;
  const std::size_t q = static_cast<std::size_t>(t);
  const int side_cell[4] = {m.abovecon[q], m.rightcon[q], m.belowcon[q], m.leftcon[q]};
  for (const int v : side_cell) {
    if (v < 1 || v > m.num_cells) continue;
    const std::size_t w = static_cast<std::size_t>(v);
    if (m.oland_lake_new[w] == u) continue;
    if (!(m.elev[w] > m.elev[q])) return false;
  }
  return true;
}

// A rising lake u with inflow b >= 0 and trial level d, over the land
// whose water surface lies between the lake's level at the update's start
// (`start`) and d, and the pits beside it whose ground lies below d (their
// water, running into the lake, joins it). Other land lower than
// the lake's level is where the lake spills, not what it floods: the water
// reaches it across the faces as overland flow. The number of cells taken in, or -1 after a stop.
int rise(model& m, int u, double b, double d, double start, double area) {
  lake_record& lake = m.oland_lakes[static_cast<std::size_t>(u)];
  const int n = m.num_cells;
  std::vector<int>& lake_of = m.oland_lake_new;
  const bool dikes = m.dike_map_on != 0 && covers_cells(m.dike_mask, n);
  // The cells of the channel lakes hold those lakes' water: an overland lake
  // never takes them in.
  const int* channel_lake = m.lakes_on ? data_or_null(m.lake_mask, n) : nullptr;
  candidate_list& list = m.olake_candidates;
  list.clear();

  // The neighbours outside every lake, over the sides of the lake's cells
  // that are no dike, whose water surface lies below the trial level.
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (lake_of[k] != u) continue;
    const int closed = dikes ? m.dike_mask[k] : 0;
    const int side_cell[4] = {m.abovecon[k], m.rightcon[k], m.belowcon[k], m.leftcon[k]};
    for (int s = 0; s < 4; ++s) {
      const int t = side_cell[s];
      if ((closed & (1 << s)) != 0 || t < 1 || t > n) continue;
      const std::size_t q = static_cast<std::size_t>(t);
      if (lake_of[q] != 0 || (channel_lake != nullptr && channel_lake[q] > 0)) continue;
      const double key = m.elev[q] + m.ov_depth[q];
      if ((key < d && !(key < start)) || (m.elev[q] < d && holds_its_water(m, t, u))) list.emplace_back(key, t);
    }
  }
  if (n >= limited_grid && static_cast<long long>(list.size()) > n / 8 - 4) {
    raise_own_message(
        "The candidate set is HUGE in olake_extent.  Sorry, but your DEM has\n"
        "too many grids with exactly the same elevation!  You should impose\n"
        "a little slope on your DEM in the lake region.  Program stopped.\n");
    return -1;
  }
  sort_candidates(list);

  const double cells = lake.cell_count;
  double level = d;
  if (list.size() == 1) {
    level = (list[0].first / cells + d) / (1.0 / cells + 1.0);
  } else if (list.size() > 1) {
    // The volume to raise the lake to a group's key grows by the lake's
    // cells and the candidates below; the level lies in the group whose
    // next volume exceeds the inflow (the last group when none does).
    double volume = (list[0].first - lake.level) * cells * area;
    int below = 0;
    for (std::size_t first = 0; first < list.size();) {
      const std::size_t end = group_end(list, first);
      below += static_cast<int>(end - first);
      const double key = list[first].first;
      const double width = (below + cells) * area;
      if (end == list.size()) {
        level = key + (b - volume) / width;
        break;
      }
      const double next = volume + width * (list[end].first - key);
      if (next > b) {
        level = key + (b - volume) / width;
        break;
      }
      volume = next;
      first = end;
    }
  }

  // The candidates whose ground lies below the new level join the lake with
  // their water.
  double taken = 0.0;
  int joined = 0;
  for (const auto& [key, t] : list) {
    const std::size_t q = static_cast<std::size_t>(t);
    if (list.size() > 1 && !(m.elev[q] < level)) continue;
    lake_of[q] = u;
    lake.cell_count += 1;
    ++joined;
    taken += m.ov_depth[q] * area * open_share(m, t);
    m.ov_depth[q] = 0.0;
  }
  lake.level = level;
  lake.volume += b + taken;
  m.olake_gain_volume += b + taken;
  return joined;
}

// A rising lake takes in each ring of land its new level floods, then the
// next ring below that level, until none is left: the extent is that of
// the level, whatever the number of updates it took to rise there.
bool rise_to_rest(model& m, int u, double b, double d, double area) {
  lake_record& lake = m.oland_lakes[static_cast<std::size_t>(u)];
  const double start = lake.level;
  int joined = rise(m, u, b, d, start, area);
  for (int pass = 0; joined > 0 && pass < m.num_cells; ++pass) joined = rise(m, u, 0.0, lake.level, start, area);
  return joined >= 0;
}

// A falling lake u with inflow b < 0 and trial level d (not below the
// initial level). False after a stop.
bool fall(model& m, int u, double b, double d, double area) {
  lake_record& lake = m.oland_lakes[static_cast<std::size_t>(u)];
  const int n = m.num_cells;
  std::vector<int>& lake_of = m.oland_lake_new;
  m.olake_loss_volume -= b;

  // The cells the lake took in (not lake cells of the map), highest ground
  // first. Map cells lie at or below the initial level, so only these can
  // stand above the trial level.
  candidate_list& list = m.olake_candidates;
  list.clear();
  bool above = false;
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (lake_of[k] != u || m.oland_lake_mask[k] == u) continue;
    list.emplace_back(d - m.elev[k], i);
    if (m.elev[k] > d) above = true;
  }
  if (!above) {
    lake.level = d;
    lake.volume += b;
    return true;
  }
  sort_candidates(list);

  // The volume given up by lowering the lake to a group's ground; below it
  // the group's cells hold no lake water.
  const double cells = lake.cell_count;
  auto ground = [&](std::size_t j) { return m.elev[static_cast<std::size_t>(list[j].second)]; };
  double given = (lake.level - ground(0)) * cells * area;
  double level = d;
  int left = 0;
  for (std::size_t first = 0; first < list.size();) {
    const std::size_t end = group_end(list, first);
    left += static_cast<int>(end - first);
    const double g = ground(first);
    const double width = (cells - left) * area;
    if (!(width > 0.0)) {
      level = -HUGE_VAL;
      break;
    }
    if (end == list.size()) {
      level = g + (given + b) / width;
      break;
    }
    const double next = given + width * (g - ground(end));
    if (next + b > 0.0) {
      level = g + (given + b) / width;
      break;
    }
    given = next;
    first = end;
  }
  // The routing never lets a lake give the water it held at its initial
  // level, so a fall below that level comes from the cells it took in
  // (land below the level it rose to): the lake stands at its initial
  // level and keeps the water it still holds.
  level = std::max(level, lake.wse);
  for (const auto& [key, t] : list) {
    const std::size_t q = static_cast<std::size_t>(t);
    if (!(m.elev[q] > level)) continue;
    lake_of[q] = 0;
    lake.cell_count -= 1;
  }
  lake.level = level;
  lake.volume += b;
  return true;
}

}  // namespace

void olake_extent(model& m) {
  const int n = m.num_cells;
  if (!covers_cells(m.oland_lake_new, n) || !covers_cells(m.oland_lake_mask, n) || !covers_cells(m.elev, n) ||
      !covers_cells(m.ov_depth, n) || !covers_cells(m.abovecon, n) || !covers_cells(m.rightcon, n) ||
      !covers_cells(m.belowcon, n) || !covers_cells(m.leftcon, n)) {
    raise_own_message("The overland lake update found its cell arrays not allocated for every cell.\n");
    return;
  }
  const double area = m.grid_size * m.grid_size;
  const int lakes = std::min(m.num_oland_lakes, static_cast<int>(m.oland_lakes.size()) - 1);
  if (m.olake_candidates.capacity() == 0) m.olake_candidates.reserve(static_cast<std::size_t>(n / 8 + 1));
  for (int u = 1; u <= lakes; ++u) {
    lake_record& lake = m.oland_lakes[static_cast<std::size_t>(u)];
    const double b = lake.inflow_volume;
    if (lake.cell_count < 1 || b == 0.0) continue;
    const double rise_by = b / (lake.cell_count * area);
    const double d = lake.level + rise_by;
    if (lake.wse > d) {
      // The lake keeps its initial level; what reached or left it is still
      // its water.
      lake.level = lake.wse;
      lake.volume += b;
      if (b > 0.0)
        m.olake_gain_volume += b;
      else
        m.olake_loss_volume -= b;
      continue;
    }
    if (std::fabs(rise_by) < no_change) {
      // Too little to move the level; the lake still holds the water.
      lake.volume += b;
      if (b > 0.0)
        m.olake_gain_volume += b;
      else
        m.olake_loss_volume -= b;
      continue;
    }
    const bool ok = b > 0.0 ? rise_to_rest(m, u, b, d, area) : fall(m, u, b, d, area);
    if (!ok) return;
  }
}

void olake_update_step(model& m) {
  if (!m.overland_lake_map_on) return;
  const int n = m.num_cells;
  const double area = m.grid_size * m.grid_size;
  // Water left on a lake's cell (melt water the snow packets released
  // there) is the lake's.
  if (covers_cells(m.oland_lake_new, n) && covers_cells(m.ov_depth, n)) {
    for (int i = 1; i <= n; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const int u = m.oland_lake_new[k];
      if (u < 1 || u >= static_cast<int>(m.oland_lakes.size()) || !(m.ov_depth[k] > 0.0)) continue;
      m.oland_lakes[static_cast<std::size_t>(u)].inflow_volume += m.ov_depth[k] * area * open_share(m, i);
      m.ov_depth[k] = 0.0;
      m.olake_update_on = 1;
    }
  }
  if (!m.olake_update_on) return;
  double total = 0.0;
  if (covers_cells(m.oland_lake_new, n) && covers_cells(m.elev, n)) {
    for (int i = 1; i <= n; ++i) {
      const int u = m.oland_lake_new[static_cast<std::size_t>(i)];
      if (u > 0 && u < static_cast<int>(m.oland_lakes.size()))
        total += (m.oland_lakes[static_cast<std::size_t>(u)].level - m.elev[static_cast<std::size_t>(i)]) * area;
    }
  }
  m.olake_total_volume = total;
  olake_extent(m);
  for (lake_record& lake : m.oland_lakes) lake.inflow_volume = 0.0;
  m.olake_update_on = 0;
}
