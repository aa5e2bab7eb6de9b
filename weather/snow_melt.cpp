#include "weather/snow_melt.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/errors.h"
#include "overland/cell_sums.h"
#include "overland/open_share.h"
#include "run/messages.h"
#include "run/model.h"
#include "weather/melt_packets.h"
#include "weather/snowpack.h"
#include "weather/weather_messages.h"

// Units: swe and the melt handed on are metres; the hourly retention
// bookkeeping (snow_liquid, snow_ice, snow_heat_deficit, the precipitation
// record) is millimetres of water. snow_liquid and snow_ice are parts of swe,
// not water beside it: only released melt leaves swe.

namespace {

constexpr double tiny = 1e-16;
constexpr double pi = 3.14159265;
constexpr double kelvin = 273.15;

// The weather a cell melts under.
struct cell_weather {
  double temp = 0.0;      // degrees C
  double rh = 0.0;        // per cent
  double wind = 0.0;      // m/s
  double pressure = 0.0;  // mbar
  double rain = 0.0;      // rain rate reaching the cell, mm/h
  double water = 0.0;     // rain rate over the snow factor, mm/h
};

// Energy balance of the pack, cal/cm2/h; `rain_heat` receives its rain term.
double energy_balance(const model& m, const cell_weather& w, double& rain_heat) {
  const double t = w.temp;
  const double es = 2.749e8 * std::exp(-4278.6 / (t + 242.8));
  const double u = w.wind * 0.0002 / 1000.0 * 3600.0;
  rain_heat = m.rain_event_active ? w.rain / 10.0 * t : 0.0;
  return 4.956e-9 * std::pow(t + kelvin, 4) - m.snow_melt_const_b + (w.rh / 100.0 * es - 6.11) * 600.0 * u +
         w.pressure * 0.00061 * 600.0 * u * t + rain_heat;
}

// Melt from the warmth of rain on snow, mm per hour.
double rain_on_snow_melt(double t, double p, double rain_factor) {
  return 6.12e-10 * (std::pow(t + kelvin, 4) - std::pow(kelvin, 4)) + p * 0.0125 * rain_factor * t;
}

// Counts the step toward the cell's next complete snow hour; true when the
// hour is complete.
bool hour_complete(model& m, std::size_t k, double hours, bool long_term_caller) {
  int& calls = m.St_Event[k];
  if (m.rain_event_active == 1 && m.precip_state == 1) ++calls;
  if (long_term_caller || m.rain_event_active != 1) calls = 0;
  if (hours >= 0.99) return true;
  double& counted = m.snow_hours[k];
  counted += hours;
  if (calls == 1 && m.precip_state == 1) counted += hours;  // the first call of an event counts twice
  if (std::fabs(counted - 1.0) < 0.01) return true;
  if (counted > 1.0) {
    announce(m, quiet_rule::driver, "\nTime Step Became Greater Than 1 hour in Snow Melt\n");
    announce(m, quiet_rule::driver, "Changing dtp to 1.0 hour \n");
    return true;
  }
  return false;
}

// The precipitation record of a cell. Every call adds the step's water (r x
// h, mm) to the hour under way; a complete hour moves the six-hour record on
// by one, the hour's total becoming the latest. Returns the latest hour.
double close_precip_hour(model& m, int cell) {
  double* hist = m.snow_precip_hist[cell];
  for (int s = 6; s > 1; --s) hist[s] = hist[s - 1];
  const std::size_t k = static_cast<std::size_t>(cell);
  hist[1] = m.snow_hour_precip[k];
  m.snow_hour_precip[k] = 0.0;
  m.snow_precip_sum[k] += hist[1];
  return hist[1];
}

bool rain_on_snow(const model& m, int cell) {
  const double* hist = m.snow_precip_hist[cell];
  double sum = 0.0;
  for (int s = 1; s <= 6; ++s) sum += hist[s];
  return sum / 6.0 > 1.5 && hist[1] > 0.25;
}

// The melt of a complete hour by the temperature index or the hybrid method
// (dt = 1 hour), through the heat deficit and the liquid retention; metres.
double hourly_melt(model& m, std::size_t k, const cell_weather& w, double season, double p, bool ros,
                   double energy, double rain_heat) {
  constexpr double dt = 1.0;
  const double t = w.temp;
  const double mf_max = m.MF_Max[k];
  const double mf = (m.MF_Min[k] + (mf_max - m.MF_Min[k]) * season) * dt / 6.0;
  const double fr = t > tiny ? m.fr_use[k] : 0.0;
  const double tr = t > tiny ? t : 0.0;

  double& ati = m.snow_ati[k];
  const double old_ati = ati;
  if (t <= tiny) {
    ati += (t - ati) * (1.0 - std::pow(1.0 - m.TIPM[k], dt / 6.0));
    if (p > 1.5 * dt && t <= 0.0) ati = t;
  }
  ati = std::min(ati, 0.0);
  const double chill = std::min(old_ati, 0.0) - t;

  double input = 0.0;
  double cooling = 0.0;
  if (m.nwsrfs_snow == 1) {
    double mn = 0.0;
    double mr = 0.0;
    if (t > 0.0) {
      if (ros) {
        mr = rain_on_snow_melt(t, p, fr);
      } else {
        mn = t * mf + p * 0.0125 * fr * tr;
      }
    }
    input = fr * p + mn + mr;
    const double scale = mf_max > 0.0 ? mf / mf_max : 0.0;
    cooling = std::max(dt / 6.0 * m.NMF[k] * scale * chill, 0.0);
  } else {
    double melt = (energy - rain_heat) / m.snow_melt_const_a * dt * 3600.0 / 360000.0;
    if (ros) {
      const double r = rain_on_snow_melt(t, p, t > 0.0 ? 1.0 : 0.0);
      if (r > 0.0) melt += r / 1000.0;
    }
    input = std::max(1000.0 * melt, 0.0);
    cooling = std::max(dt / 6.0 * m.NMF[k] * chill, 0.0);
  }

  const double new_snow_cooling = (p > 0.0 && t <= 0.0) ? p * std::min(t, 0.0) / -40.0 : 0.0;
  const double swe_mm = m.swe[k] * 1000.0;
  double& deficit = m.snow_heat_deficit[k];
  deficit = std::max(deficit + new_snow_cooling + cooling, 0.0);
  if (m.swe[k] < tiny) deficit = 0.0;

  const double plwhc = m.PLWHC[k];
  const double ice_cap = (1.0 - plwhc) * swe_mm;
  double& ice = m.snow_ice[k];
  if (std::fabs(ice) < tiny) ice = ice_cap;
  if (m.swe[k] <= tiny) ice = 0.0;
  ice = std::min(ice, ice_cap);

  const double released = update_heat_deficit(input, plwhc, m.snow_liquid[k], ice, deficit);
  return released / 1000.0;
}

// Hands every packet of the cell and its liquid and extra water to the
// surface once its snow is gone.
void hand_over_pack(model& m, int cell) {
  const std::size_t k = static_cast<std::size_t>(cell);
  const double water = take_melt_packets(m, cell) + (m.snow_liquid[k] + m.snow_extra_water[k]) / 1000.0;
  m.ov_depth[k] += water / open_share(m, cell);
}

bool arrays_ready(const model& m, int n, bool energy, bool layered) {
  if (!covers_cells(m.swe, n) || !covers_cells(m.ov_depth, n) || !covers_cells(m.rain_rate, n) ||
      (m.interception_on && !covers_cells(m.ri_eff, n)) || !covers_cells(m.snow_precip_factor, n))
    return false;
  if (m.melt_packets.planes() < n || m.melt_packet_max < 1 || m.melt_packet_max > m.melt_packets.rows() ||
      m.melt_packets.cols() < 2)
    return false;
  if ((m.lakes_on && !covers_cells(m.lake_mask, n)) || (m.overland_lake_map_on && !covers_cells(m.oland_lake_new, n)))
    return false;
  if (!energy) {
    if (!covers_cells(m.St_Event, n) || !covers_cells(m.snow_hours, n) || !covers_cells(m.snow_hour_precip, n) ||
        !covers_cells(m.snow_precip_sum, n) || m.snow_precip_hist.rows() < n || m.snow_precip_hist.cols() < 6 ||
        !covers_cells(m.snow_ati, n) || !covers_cells(m.snow_heat_deficit, n) || !covers_cells(m.snow_liquid, n) ||
        !covers_cells(m.snow_ice, n) || !covers_cells(m.snow_extra_water, n) || !covers_cells(m.MF_Max, n) ||
        !covers_cells(m.MF_Min, n) || !covers_cells(m.fr_use, n) || !covers_cells(m.TIPM, n) || !covers_cells(m.NMF, n) ||
        !covers_cells(m.PLWHC, n))
      return false;
  }
  if (layered && (m.sn_stat.rows() < n || m.sn_stat.cols() < snowpack_values - 1 || !covers_cells(m.wave, n)))
    return false;
  return true;
}

}  // namespace

int days_since_equinox(int month, int day) {
  static constexpr int first_of_month[13] = {-1, 285, 316, 344, 10, 40, 71, 101, 132, 163, 193, 224, 254};
  if (month < 1 || month > 12) return -1;
  if (month == 3 && day >= 21) return 0;
  return first_of_month[month];
}

double update_heat_deficit(double input, double plwhc, double& liquid, double& ice, double& deficit) {
  const double capacity = ice * plwhc;
  const double excess = input + liquid - capacity - deficit - deficit * plwhc;
  double released = 0.0;
  if (excess >= 0.0) {
    liquid = capacity;
    released = excess;
    ice += deficit;
    deficit = 0.0;
  } else if (input + liquid - deficit > 0.0) {
    liquid = input + liquid - deficit;
    ice += deficit;
    deficit = 0.0;
  } else {
    deficit -= input;
    ice += input;
  }
  deficit = std::max(deficit, 0.0);
  ice = std::max(ice - released - liquid, 0.0);
  return released;
}

int snow_melt(model& m, double seconds, bool long_term_caller) {
  m.snow_melt_entered = 0;
  const int n = m.num_cells;
  if (n <= 0) return 0;
  const bool energy = m.eb_snow == 1;
  const bool layered = !energy && m.snap_retention_on == 1;
  if (!arrays_ready(m, n, energy, layered)) {
    weather_error_text("Error: the per-cell arrays of the snow step are not allocated for every cell\n");
    raise_4000();
    return m.snowfall_flag;
  }

  const double hours = seconds / 3600.0;
  double season = 0.0;
  if (!energy) {
    const int shift = days_since_equinox(m.hmet_date[1], m.hmet_date[2]);
    if (shift < 0) {
      // Stops the run: a batch or calibration run has nobody to ask for a date.
      weather_error_text("WE HAVE A PROBLEM WITH THE DATES!!!\n");
      raise_4000();
      return m.snowfall_flag;
    }
    const int days = m.hmet_date[2] + shift;
    season = 0.5 * std::sin(2.0 * pi * days / 366.0) + 0.5;
  }

  const checked_array<double>& temps = m.hmet_grids[hmet_temperature_grid];
  const checked_array<double>& rhs = m.hmet_grids[hmet_rh_grid];
  const checked_array<double>& winds = m.hmet_grids[hmet_wind_grid];
  const checked_array<double>& pressures = m.hmet_grids[hmet_pressure_grid];
  const bool cell_temps = (m.hmet_ascii == 1 || m.orogvar_hmet == 1) && temps.count() >= n;
  const bool cell_weather_grids =
      m.hmet_ascii == 1 && rhs.count() >= n && winds.count() >= n && pressures.count() >= n;

  int present = sum_melt_packets(m, 0, "ALL") > tiny ? 1 : 0;
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    if ((m.overland_lake_map_on && m.oland_lake_new[k] > 0) || (m.lakes_on && m.lake_mask[k] > 0)) continue;

    if (layered) m.sn_stat[i][sp_water_equivalent] = m.swe[k] * 100.0;
    cell_weather w;
    w.temp = cell_temps ? hmet_cell_value(temps[i], m.air_temp) : m.air_temp;
    w.rh = cell_weather_grids ? hmet_cell_value(rhs[i], m.hmet_rh) : m.hmet_rh;
    w.wind = cell_weather_grids ? hmet_cell_value(winds[i], m.hmet_wind) : m.hmet_wind;
    w.pressure = cell_weather_grids ? hmet_cell_value(pressures[i], m.hmet_pressure) : m.hmet_pressure;
    w.rain = m.interception_on ? m.ri_eff[k] : m.rain_rate[k];
    const double factor = m.snow_precip_factor[k];
    w.water = factor > 0.0 ? w.rain / factor : w.rain;

    bool complete = false;
    double latest = 0.0;
    bool ros = false;
    if (!energy) {
      m.snow_hour_precip[k] += w.water * hours;
      complete = hour_complete(m, k, hours, long_term_caller);
      if (complete) {
        m.snow_hours[k] = 0.0;
        latest = close_precip_hour(m, i);
        ros = !long_term_caller && rain_on_snow(m, i);
      }
    }

    if (m.swe[k] > tiny) {
      double rain_heat = 0.0;
      const double e = (energy || m.nwsrfs_snow != 1) ? energy_balance(m, w, rain_heat) : 0.0;
      double melt = 0.0;
      if (energy) {
        melt = e / m.snow_melt_const_a * seconds / 360000.0;
      } else if (complete) {
        melt = hourly_melt(m, k, w, season, latest, ros, e, rain_heat);
      }
      if (w.temp >= 0.0 && melt > tiny) {
        melt = std::min(melt, m.swe[k]);
        m.swe[k] -= melt;
        if (m.swe[k] <= tiny) m.snow_liquid[k] = 0.0;
      } else {
        melt = 0.0;
      }

      if (energy) {
        if (melt > 0.0) {
          m.ov_depth[k] += melt / open_share(m, i);
          m.snow_melt_entered = 1;
        }
      } else if (complete) {
        if (layered) {
          // The cell's own pack: its record and fronts, nothing shared with
          // other cells. The water handed on is the melt above.
          snowpack_hour h;
          h.rain = w.water / 10.0;
          h.air_temp = m.air_temp;
          h.wind = m.hmet_wind;
          h.seconds = m.snow_default_seconds > 0 ? m.snow_default_seconds : 3600.0;
          snow_pack_model(h, m.sn_stat[i], m.wave[k]);
        }
        set_melt_packets(m, i, melt);
        if (layered) m.sn_stat[i][sp_released] = 0.0;
      }
    }

    if (m.swe[k] > tiny) present = 1;
    if (!energy) {
      if (complete && m.swe[k] <= tiny) hand_over_pack(m, i);
      if (m.swe[k] < tiny) m.snow_ice[k] = m.snow_liquid[k] = m.snow_extra_water[k] = 0.0;
    }
  }
  if (sum_melt_packets(m, 0, "ALL") > tiny) present = 1;
  return present;
}
