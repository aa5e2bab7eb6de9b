#include "weather/lake_evap.h"
// The hourly lake evaporation: a mass-transfer formula in the wind, the
// vapour-pressure deficit of the air and the lake's size (larger lakes lose
// a little less per unit area).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "channel/lake_cells.h"
#include "overland/cell_sums.h"
#include "run/model.h"

double lake_evap_volume(double area, double air_temp, double rh, double wind) {
  const double wind_km_day = wind * 0.001 * 86400.0;
  const double area_km2 = std::max(area / 1.0e6, 1e-6);
  const double e_sat = 6.11 * std::exp(17.3 * air_temp / (air_temp + 237.3));  // mbar
  const double volume =
      std::pow(area_km2, -0.05) * 1.69e-4 * wind_km_day * (1.0 - rh / 100.0) * e_sat / 24.0 * area / 100.0;
  // Air above saturation, a lake without area or weather that is not a
  // number takes nothing.
  return volume > 0.0 ? volume : 0.0;
}

void lake_evap_step(model& m) {
  const std::size_t held = std::min(m.lake_volume.size(), m.lake_area.size());
  const int lakes = held == 0 ? 0 : std::min(m.num_lakes, static_cast<int>(held) - 1);
  if (lakes >= 1) {
    double* volume = m.lake_volume.data();
    const double* area = m.lake_area.data();
    const double temp = m.air_temp;
    const double rh = m.hmet_rh;
    const double wind = m.hmet_wind;
    // Each lake gives its hour's evaporation, or all it holds when less.
    m.cumulative_lake_evap += ordered_cell_sum(lakes, m.lake_evap_parts, [=](int u) {
      const double e = lake_evap_volume(area[u], temp, rh, wind);
      if (volume[u] > e) {
        volume[u] -= e;
        return e;
      }
      const double rest = std::max(volume[u], 0.0);
      volume[u] = 0.0;
      return rest;
    });
  }
  update_lake_cells(m);
}
