#include "weather/frozen_ground.h"
// Frozen-ground index: index' = index x 0.99875 - (T / 24) exp(-0.4 K S),
// with T the daily mean air temperature (C), S the snow water (cm) and K
// 0.08 below freezing, 0.5 above.

#include <cmath>
#include <cstddef>
#include <vector>

#include "overland/cell_sums.h"
#include "run/model.h"

namespace {

// An index held frozen under snow when snow keeps water out of the ground.
constexpr double frozen_under_snow = 86.0;
// Hourly decay of the index.
constexpr double hourly_decay = 0.99875;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Mean of the 24 hourly temperatures in row r of the history; hours not yet
// filled hold 0 and count.
double history_mean(const model& m, int r) {
  if (m.hmet_temp_history.count() < r || m.hmet_temp_history.row_len() < 24) return 0.0;
  const double* row = m.hmet_temp_history[r];
  double mean = 0.0;
  for (int h = 1; h <= 24; ++h) mean += row[h] / 24.0;
  return mean;
}

}  // namespace

void update_frozen_ground(model& m) {
  const int n = m.num_cells;
  if (n <= 0 || !covers_cells(m.frozen_ground_index, n)) return;
  const double station_mean = history_mean(m, 1);

  // The orographic options: the cell's daily mean is the gage's plus the
  // lapse rate over the cell's height above the gage. With the two-gage
  // file the rate comes from the two gages' means and the gage is the
  // file's station; otherwise it is the set rate and the gage is the one
  // the reader corrects the hourly temperatures from (HMET_ELEV_GAGE, or
  // the default when none is given), so both agree.
  double lapse = m.orog_lapse_rate;
  double gage_elev = m.orog_gage_elev > 1e-16 ? m.orog_gage_elev : m.default_gage_elev;
  if (m.hmet_orog_gages == 1) {
    gage_elev = m.orog_station_elev;
    const double rise_km = (m.orog_upper_gage_elev - m.orog_station_elev) / 1000.0;
    // Two gages at one height give no rate.
    lapse = std::fabs(rise_km) > 1e-16 ? (history_mean(m, 2) - station_mean) / rise_km : 0.0;
  }
  const bool per_cell_grid = m.hmet_ascii == 1 && m.hmet_grids[hmet_temperature_grid].count() >= n;
  const bool lapse_on = m.orogvar_hmet == 1 && covers_cells(m.elev, n);
  const bool olakes = m.overland_lake_map_on != 0 && covers_cells(m.oland_lake_new, n);
  const bool clakes = m.lakes_on != 0 && covers_cells(m.lake_mask, n);
  const bool snow = covers_cells(m.swe, n);

  for (int i = 1; i <= n; ++i) {
    if ((olakes && m.oland_lake_new[at(i)] > 0) || (clakes && m.lake_mask[at(i)] > 0)) continue;
    double t = station_mean;
    if (per_cell_grid) {
      // A cell whose grid value is missing takes the gage's daily mean.
      const double cell_t = m.hmet_grids[hmet_temperature_grid][i];
      if (hmet_value_given(cell_t)) t = cell_t;
    } else if (lapse_on) {
      t = station_mean + lapse * (m.elev[at(i)] - gage_elev) / 1000.0;
    }
    const double s = snow ? m.swe[at(i)] * 100.0 : 0.0;  // snow water, cm
    double& index = m.frozen_ground_index[at(i)];
    if (m.snow_no_infiltrate_on == 1 && s > 1e-16) {
      index = frozen_under_snow;
      continue;
    }
    const double k = t < 0.0 ? 0.08 : 0.5;
    const double next = index * hourly_decay - (t / 24.0) * std::exp(-0.4 * k * s);
    index = next > 0.0 ? next : 0.0;  // never negative (nor NaN)
  }
}
