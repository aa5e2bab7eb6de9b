#include "weather/rain_cells.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "overland/cell_sums.h"
#include "run/model.h"
#include "core/text_format.h"
#include "weather/snow_melt.h"
#include "weather/weather_messages.h"
#include "weather/weather_steps.h"

namespace {

// mm/h x s -> m.
constexpr double rate_seconds_to_metres = 1.0 / 3600000.0;

}  // namespace

void reset_event_rain(model& m) {
  m.precip_period = 1;
  m.first_rain_pending = 1;
  m.rain_rate_sum = 0.0;
  m.rain_volume = 0.0;
  m.rain_volume_total = 0.0;
  m.rain_step_count = 0;
  std::fill(m.icep_dep.begin(), m.icep_dep.end(), 0.0);
}

double seasonal_divisor(int month, int seasonal_rs, double latitude, int spring, int fall, int summer_start,
                        int summer_end) {
  if (seasonal_rs != 1) return 1.0;
  if (spring < 1) {
    const bool north = latitude >= 37.0;
    switch (month) {
      case 4:
        return north ? 4.0 : 2.5;
      case 5:
        return north ? 3.0 : 1.0;
      case 6:
        return north ? 2.0 : 1.0;
      case 7:
      case 8:
      case 9:
        return 1.0;
      case 10:
        return 2.5;
      default:  // winter months
        return 4.0;
    }
  }
  if (month <= spring || month >= fall) return 4.0;
  if (month < summer_start) {
    return 4.0 - 3.0 * static_cast<double>(static_cast<float>(month - spring) / static_cast<float>(summer_start - spring));
  }
  if (month > summer_end) {
    return 1.0 + 3.0 * static_cast<double>(static_cast<float>(month - summer_end) / static_cast<float>(fall - summer_end));
  }
  return 1.0;
}

void canopy_interception(int num_cells, double dt, const std::vector<double>& icep_storage,
                         const std::vector<double>& icep_coeff, const std::vector<double>& rain_rate,
                         std::vector<double>& ri_eff, std::vector<double>& icep_dep, double& interception_volume,
                         double grid_size, int month, int seasonal_rs, double latitude, int lakes_on,
                         const std::vector<int>& lake_mask, int seasonal_rs_spring, int seasonal_rs_fall,
                         int seasonal_rs_summer_start, int seasonal_rs_summer_end) {
  const double s = seasonal_divisor(month, seasonal_rs, latitude, seasonal_rs_spring, seasonal_rs_fall,
                                    seasonal_rs_summer_start, seasonal_rs_summer_end);
  const bool lakes = lakes_on != 0 && covers_cells(lake_mask, num_cells);
  const double area = grid_size * grid_size;
  for (int i = 1; i <= num_cells; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const double r = rain_rate[k];
    const double rain_depth = r * dt / 3600.0;  // mm in the step
    if (r < 0.0) {
      ri_eff[k] = 0.0;
      continue;
    }
    if (lakes && lake_mask[k] >= 1) {
      ri_eff[k] = r;
      continue;
    }
    const double c = icep_coeff[k] / s;
    const double space = std::max(0.0, icep_storage[k] / s - icep_dep[k]);
    double caught = 0.0;
    if (space > rain_depth) {
      // The canopy takes the whole step's rain.
      ri_eff[k] = 0.0;
      caught = rain_depth;
    } else {
      // The free storage fills first; of the rest the coefficient's share
      // is caught and the remainder reaches the ground.
      const double rate_left = space > 0.0 ? (rain_depth - space) / dt * 3600.0 : r;
      caught = space;
      ri_eff[k] = (1.0 - c) * rate_left;
      caught += c * rate_left * dt / 3600.0;
    }
    icep_dep[k] += caught;
    interception_volume += caught * area / 1000.0;
  }
}

void apply_rainfall(model& m) {
  if (!(m.step_days > std::fabs(m.ov_next_time - m.current_time)) || m.precip_state != 1) return;
  const double dt = (m.current_time - m.ov_last_time) * 86400.0;
  const int n = m.num_cells;

  // Every array the options below reach must cover the cells.
  const bool interception = m.interception_on != 0;
  const bool lakes = m.lakes_on != 0 && !m.lake_mask.empty();
  const bool oland_lakes = m.overland_lake_map_on != 0;
  const bool boundary = m.ov_boundary_on != 0;
  const bool blocked = m.ovr_flow_block_on != 0;
  const bool snow = m.long_term != 0;
  if (!covers_cells(m.rain_rate, n) || !covers_cells(m.ov_depth, n) || !covers_cells(m.ov_work, n) ||
      (interception && (!covers_cells(m.ri_eff, n) || !covers_cells(m.icep_dep, n) ||
                        !covers_cells(m.icep_storage, n) || !covers_cells(m.icep_coeff, n))) ||
      (lakes && !covers_cells(m.lake_mask, n)) || (oland_lakes && !covers_cells(m.oland_lake_new, n)) ||
      (boundary && !covers_cells(m.boundary_type, n)) || (blocked && !covers_cells(m.ovr_block_frac, n)) ||
      (snow && (!covers_cells(m.swe, n) || !covers_cells(m.snow_precip_factor, n)))) {
    weather_error_text("Error: the per-cell arrays of the rain step are not allocated for every cell\n");
    raise_4000();
    return;
  }

  if (m.uniform_rain_on) ++m.uniform_rain_steps;
  if (interception) {
    canopy_interception(n, dt, m.icep_storage, m.icep_coeff, m.rain_rate, m.ri_eff, m.icep_dep, m.interception_volume,
                        m.grid_size, m.current_date[1], m.seasonal_rs, m.latitude, m.lakes_on, m.lake_mask,
                        m.seasonal_rs_spring, m.seasonal_rs_fall, m.seasonal_rs_summer_start,
                        m.seasonal_rs_summer_end);
  }
  if (oland_lakes) {
    for (lake_record& lake : m.oland_lakes) lake.inflow_volume = 0.0;
  }

  const checked_array<double>& temps = m.hmet_grids[hmet_temperature_grid];
  const bool cell_temps = (m.hmet_ascii == 1 || m.orogvar_hmet == 1) && temps.count() >= n;
  const double area = m.grid_size * m.grid_size;
  double t = m.air_temp;
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    t = cell_temps ? hmet_cell_value(temps[i], m.air_temp) : m.air_temp;
    if (lakes && m.lake_mask[k] > 0) {
      // The whole rain of a channel-lake cell goes to its lake.
      const double volume = dt * m.rain_rate[k] * area * rate_seconds_to_metres;
      const int lake = m.lake_mask[k];
      if (lake < static_cast<int>(m.lake_volume.size())) m.lake_volume[static_cast<std::size_t>(lake)] += volume;
      m.lake_in_total += volume;
      m.rain_volume_run += volume;
      m.rain_volume_total += volume;
      m.rain_volume_all += volume;
      // The lake-rain volume the channel constituent step turns into mass.
      if (m.chan_con_trans && lake < static_cast<int>(m.lake_precip_volume.size())) {
        m.lake_precip_volume[static_cast<std::size_t>(lake)] += volume;
      }
      continue;
    }
    const double rate = interception ? m.ri_eff[k] : m.rain_rate[k];
    const double applied = area * rate * dt * rate_seconds_to_metres;
    m.rain_volume += applied;
    m.rain_volume_all += applied;
    m.rain_rate_sum += rate;

    if (oland_lakes && m.oland_lake_new[k] > 0) {
      // The rain that reaches an overland-lake cell goes to its lake only:
      // the lake holds the cell's water (the lake update books it).
      const int lake = m.oland_lake_new[k];
      if (lake < static_cast<int>(m.oland_lakes.size()))
        m.oland_lakes[static_cast<std::size_t>(lake)].inflow_volume += applied;
      m.olake_update_on = 1;
      continue;
    }

    double depth = dt * rate * rate_seconds_to_metres;
    m.rain_step_depth = depth;
    const int type = boundary ? m.boundary_type[k] : 0;
    if (type == 2 || type == 3 || type == 9) {
      m.bdy_added_vol += area * depth;
    } else if (snow && !(t - 1e-16 > m.snow_temp_base)) {
      m.snowfall_flag = 1;
      m.swe[k] += m.snow_precip_factor[k] * depth;
    } else {
      if (blocked && m.ovr_block_frac[k] < 1.0) depth *= 1.0 - m.ovr_block_frac[k];
      m.ov_depth[k] += depth;
    }

    const double d = m.ov_depth[k];
    if (std::isnan(d)) {
      weather_error_text(format_text(
          "A non-real number for water depth has been detected for overland cell %d after applying rainfall\n", i));
      raise_4000();
      return;
    }
    if (d < -1e-16) {
      weather_error_text(format_text("A negative depth has been detected for overland cell %d after applying "
                                     "rainfall, check your rainfall input for negative values\n",
                                     i));
      raise_4000();
      return;
    }
    m.ov_work[k] = 0.0;
  }

  if (m.rain_rate_sum > 0.0) {
    ++m.rain_step_count;
    if (m.first_rain_pending == 1) {
      m.first_rain_pending = 0;
      m.first_rain_time = m.elapsed_minutes;
    }
  }
  if (m.snowfall_flag == 1 && (t > m.snow_temp_base || m.eb_snow != 1)) {
    m.snow_busy = 1;
    m.snowfall_flag = snow_melt(m, dt, false);
    m.snow_busy = 0;
  }
}
