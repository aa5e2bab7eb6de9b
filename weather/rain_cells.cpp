#include "weather/rain_cells.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/block_loop.h"
#include "core/errors.h"
#include "overland/cell_sums.h"
#include "overland/open_share.h"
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
                         int seasonal_rs_summer_start, int seasonal_rs_summer_end, std::vector<double>* block_sums) {
  const double s = seasonal_divisor(month, seasonal_rs, latitude, seasonal_rs_spring, seasonal_rs_fall,
                                    seasonal_rs_summer_start, seasonal_rs_summer_end);
  const int* const lake = lakes_on != 0 && covers_cells(lake_mask, num_cells) ? lake_mask.data() : nullptr;
  const double area = grid_size * grid_size;
  std::vector<double> scratch;
  std::vector<double>& parts = block_sums != nullptr ? *block_sums : scratch;
  if (parts.size() < loop_blocks(num_cells) &&
      !guarded_allocation("interception_block_sums", [&] { parts.assign(loop_blocks(num_cells), 0.0); })) {
    return;
  }
  const double* const storage = icep_storage.data();
  const double* const coeff = icep_coeff.data();
  const double* const rain = rain_rate.data();
  double* const eff = ri_eff.data();
  double* const held = icep_dep.data();
  block_loop(num_cells, parts.data(), 1, &interception_volume, [=](int lo, int hi, double* part) {
    double volume = 0.0;
    for (int i = lo; i <= hi; ++i) {
      const double r = rain[i];
      const double rain_depth = r * dt / 3600.0;  // mm in the step
      if (r < 0.0) {
        eff[i] = 0.0;
        continue;
      }
      if (lake != nullptr && lake[i] >= 1) {
        eff[i] = r;
        continue;
      }
      const double c = coeff[i] / s;
      const double space = std::max(0.0, storage[i] / s - held[i]);
      double caught = 0.0;
      if (space > rain_depth) {
        // The canopy takes the whole step's rain.
        eff[i] = 0.0;
        caught = rain_depth;
      } else {
        // The free storage fills first; of the rest the coefficient's share
        // is caught and the remainder reaches the ground.
        const double rate_left = space > 0.0 ? (rain_depth - space) / dt * 3600.0 : r;
        caught = space;
        eff[i] = (1.0 - c) * rate_left;
        caught += c * rate_left * dt / 3600.0;
      }
      held[i] += caught;
      volume += caught * area / 1000.0;
    }
    part[0] = volume;
    return 0;
  });
}

namespace {

// The slots of a block's partial results in the rain step. The running
// totals take the slots up to bad_cell_slot; that one holds the block's
// first cell whose depth came out bad (+cell for a non-real depth, -cell
// for a negative one, 0 for none), and its sum is not used.
enum rain_slot {
  land_slot,        // rain_volume: the rain that reached the ground (or snow)
  all_slot,         // rain_volume_all: the rain that fell, interception with it
  rate_slot,        // rain_rate_sum
  held_slot,        // bdy_added_vol
  lake_in_slot,     // lake_in_total
  lake_run_slot,    // rain_volume_run
  lake_total_slot,  // rain_volume_total
  bad_cell_slot,
  rain_slots
};

// The flags a block of the rain step returns.
constexpr int snowfall_bit = 1;
constexpr int bad_depth_bit = 2;

// The rain volume of a channel-lake cell and of any other cell for a step of
// dt seconds at rate (mm/h) on a cell of area m2. The step's block pass and
// its serial pass over the lakes take them from here, so they agree.
inline double lake_cell_volume(double dt, double rate, double area) {
  return dt * rate * area * rate_seconds_to_metres;
}
inline double land_cell_volume(double area, double rate, double dt) {
  return area * rate * dt * rate_seconds_to_metres;
}

// The lakes' shares of the step's rain, cell by cell in order, so that each
// lake's sum comes out the same at any number of threads.
void rain_on_lakes(model& m, double dt, double area, bool lakes, bool oland_lakes, bool interception) {
  const int n = m.num_cells;
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if (lakes && m.lake_mask[k] > 0) {
      const double volume = lake_cell_volume(dt, m.rain_rate[k], area);
      const std::size_t lake = static_cast<std::size_t>(m.lake_mask[k]);
      if (lake < m.lake_volume.size()) m.lake_volume[lake] += volume;
      // The lake-rain volume the channel constituent step turns into mass.
      if (m.chan_con_trans && lake < m.lake_precip_volume.size()) m.lake_precip_volume[lake] += volume;
      continue;
    }
    if (oland_lakes && m.oland_lake_new[k] > 0) {
      const double rate = interception ? m.ri_eff[k] : m.rain_rate[k];
      const std::size_t lake = static_cast<std::size_t>(m.oland_lake_new[k]);
      if (lake < m.oland_lakes.size()) m.oland_lakes[lake].inflow_volume += land_cell_volume(area, rate, dt);
      m.olake_update_on = 1;
    }
  }
}

}  // namespace

// The cells' share of the step's rain goes on in fixed blocks on the loop's
// threads: each cell's own state exactly, the running totals by the blocks'
// partial sums in block order, and the lakes' shares in a serial pass, so
// that every figure is the same at any number of threads.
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
  // The blocks' partial sums: sized on the run's first rain step.
  const std::size_t slots = rain_slots * loop_blocks(n);
  if (m.rain_block_sums.size() < slots &&
      !guarded_allocation("rain_block_sums", [&] { m.rain_block_sums.assign(slots, 0.0); })) {
    return;
  }

  if (m.uniform_rain_on) ++m.uniform_rain_steps;
  if (interception) {
    canopy_interception(n, dt, m.icep_storage, m.icep_coeff, m.rain_rate, m.ri_eff, m.icep_dep, m.interception_volume,
                        m.grid_size, m.current_date[1], m.seasonal_rs, m.latitude, m.lakes_on, m.lake_mask,
                        m.seasonal_rs_spring, m.seasonal_rs_fall, m.seasonal_rs_summer_start,
                        m.seasonal_rs_summer_end, &m.rain_block_sums);
  }
  if (oland_lakes) {
    for (lake_record& lake : m.oland_lakes) lake.inflow_volume = 0.0;
  }

  const checked_array<double>& temps = m.hmet_grids[hmet_temperature_grid];
  const bool cell_temps = (m.hmet_ascii == 1 || m.orogvar_hmet == 1) && temps.count() >= n;
  const double area = m.grid_size * m.grid_size;
  const double air_temp = m.air_temp;
  const double snow_temp_base = m.snow_temp_base;
  // Cell i's entry of each array the options reach, through pointers the
  // block body holds by value; null where the option is off.
  const double* const temp = cell_temps ? temps.data() + (temps.zero_based ? 1 : 0) : nullptr;
  const double* const rain = m.rain_rate.data();
  const double* const rain_left = interception ? m.ri_eff.data() : m.rain_rate.data();
  const int* const lake = lakes ? m.lake_mask.data() : nullptr;
  const int* const oland_lake = oland_lakes ? m.oland_lake_new.data() : nullptr;
  const int* const held_type = boundary ? m.boundary_type.data() : nullptr;
  const double* const block_frac = blocked ? m.ovr_block_frac.data() : nullptr;
  double* const swe = snow ? m.swe.data() : nullptr;
  const double* const snow_factor = snow ? m.snow_precip_factor.data() : nullptr;
  double* const depth_now = m.ov_depth.data();
  double* const work = m.ov_work.data();

  double totals[rain_slots] = {m.rain_volume,   m.rain_volume_all,  m.rain_rate_sum,     m.bdy_added_vol,
                               m.lake_in_total, m.rain_volume_run, m.rain_volume_total, 0.0};
  double* const parts = m.rain_block_sums.data();
  const int flags = block_loop(n, parts, rain_slots, totals, [=](int lo, int hi, double* part) {
    double land = 0.0;
    double all = 0.0;
    double rate_sum = 0.0;
    double held = 0.0;
    double on_lakes = 0.0;
    double bad_cell = 0.0;
    int block_flags = 0;
    for (int i = lo; i <= hi; ++i) {
      if (lake != nullptr && lake[i] > 0) {
        // The whole rain of a channel-lake cell goes to its lake.
        const double volume = lake_cell_volume(dt, rain[i], area);
        on_lakes += volume;
        all += volume;
        continue;
      }
      const double rate = rain_left[i];
      const double applied = land_cell_volume(area, rate, dt);
      land += applied;
      // The watershed's rain is what fell: the canopy's share is booked as
      // interception, apart from it.
      all += rain_left == rain ? applied : land_cell_volume(area, std::max(rain[i], 0.0), dt);
      rate_sum += rate;
      // The rain that reaches an overland-lake cell goes to its lake only:
      // the lake holds the cell's water (the lake update books it).
      if (oland_lake != nullptr && oland_lake[i] > 0) continue;

      double depth = dt * rate * rate_seconds_to_metres;
      const int type = held_type != nullptr ? held_type[i] : 0;
      double d = depth_now[i];
      bool wet = false;
      if (type == 2 || type == 3 || type == 9) {
        held += area * depth;
      } else if (swe != nullptr &&
                 !((temp != nullptr ? hmet_cell_value(temp[i], air_temp) : air_temp) - 1e-16 > snow_temp_base)) {
        block_flags |= snowfall_bit;
        swe[i] += snow_factor[i] * depth;
      } else {
        // The blocked part of the cell sheds its rain onto the open part,
        // whose depth the cell's depth is: the whole cell's rain (the rain
        // booked) stands on the open ground.
        if (block_frac != nullptr) depth /= open_share(block_frac[i]);
        d += depth;
        wet = true;
      }
      // A depth that is not real or is negative is not stored; the step
      // reports the lowest such cell after the loop.
      if (std::isnan(d) || d < -1e-16) {
        block_flags |= bad_depth_bit;
        if (bad_cell == 0.0) bad_cell = std::isnan(d) ? i : -i;
        continue;
      }
      if (wet) depth_now[i] = d;
      work[i] = 0.0;
    }
    part[land_slot] = land;
    part[all_slot] = all;
    part[rate_slot] = rate_sum;
    part[held_slot] = held;
    part[lake_in_slot] = on_lakes;
    part[lake_run_slot] = on_lakes;
    part[lake_total_slot] = on_lakes;
    part[bad_cell_slot] = bad_cell;
    return block_flags;
  });
  m.rain_volume = totals[land_slot];
  m.rain_volume_all = totals[all_slot];
  m.rain_rate_sum = totals[rate_slot];
  m.bdy_added_vol = totals[held_slot];
  m.lake_in_total = totals[lake_in_slot];
  m.rain_volume_run = totals[lake_run_slot];
  m.rain_volume_total = totals[lake_total_slot];
  if ((flags & snowfall_bit) != 0) m.snowfall_flag = 1;

  if ((flags & bad_depth_bit) != 0) {
    double bad_cell = 0.0;
    for (std::size_t b = 0; b < loop_blocks(n) && bad_cell == 0.0; ++b) bad_cell = parts[b * rain_slots + bad_cell_slot];
    const int cell = static_cast<int>(std::fabs(bad_cell));
    if (bad_cell > 0.0) {
      weather_error_text(format_text(
          "A non-real number for water depth has been detected for overland cell %d after applying rainfall\n",
          cell));
    } else {
      weather_error_text(format_text("A negative depth has been detected for overland cell %d after applying "
                                     "rainfall, check your rainfall input for negative values\n",
                                     cell));
    }
    raise_4000();
    return;
  }
  if (lakes || oland_lakes) rain_on_lakes(m, dt, area, lakes, oland_lakes, interception);

  // The depth of the last cell that is not a lake cell, and the last cell's
  // temperature, for the steps that follow.
  for (int i = n; i >= 1; --i) {
    if ((lake != nullptr && lake[i] > 0) || (oland_lake != nullptr && oland_lake[i] > 0)) continue;
    m.rain_step_depth = dt * rain_left[i] * rate_seconds_to_metres;
    break;
  }
  const double t = n >= 1 && cell_temps ? hmet_cell_value(temps[n], m.air_temp) : m.air_temp;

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
