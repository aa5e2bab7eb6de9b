#include "weather/evapo_trans.h"
// Hourly evapotranspiration. Each cell gets the short wave of the sun on
// its slope (with its vegetation's transmission and its albedo) and the
// long wave of the air; a Newton iteration finds the ground temperature
// that balances them against the ground's long wave, the sensible, latent
// and ground heat; the latent flux at that temperature is the Deardorff
// ET, or the energy left after the ground heat drives the Penman-Monteith
// form.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "core/block_loop.h"
#include "core/text_format.h"
#include "input/mapping_table.h"
#include "input/surface_maps.h"
#include "overland/cell_sums.h"
#include "run/messages.h"
#include "run/model.h"
#include "weather/rain_cells.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180.0;
constexpr double kelvin = 273.15;
constexpr double solar_constant = 1353.0;   // W/m2
constexpr double cp_air = 1.013;            // kJ/(kg K)
constexpr double water_density = 1000.0;    // kg/m3
constexpr double latent_heat = 2500.36;     // kJ/kg
constexpr double sigma = 5.67e-8;           // W/(m2 K4)
constexpr double bulk_transfer = 0.0025;
constexpr double calm_wind = 1e-4;          // m/s
constexpr double bare_height = 0.001;       // m, vegetation height without (or below) a map value
constexpr double ground_tolerance = 0.001;  // K
constexpr int ground_iterations = 1000;

// Factors of the canopy resistance over the clock hours 0..23.
constexpr double hourly_resistance[24] = {
    4.023803564, 3.837220945, 3.588557905, 3.210454452, 2.430375714, 1.617231413, 1.196049428, 1.066950368,
    1.014336754, 0.995198325, 0.976059896, 0.976059896, 1.0,         1.052613613, 1.167444189, 1.354095078,
    1.636506383, 2.043283344, 2.660309947, 3.215256127, 3.507134242, 3.688915186, 3.818082516, 3.923343877};

constexpr int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// What a cell has to say, printed after the parallel loop in cell order.
enum cell_note : unsigned char {
  note_cloud = 1,         // sky cover above 1
  note_tcoeff_zero = 2,   // transmission coefficient 0 (or less)
  note_tcoeff_neg = 4,    // ... less than 0: 1 used
  note_no_converge = 8,   // ground temperature did not converge
  note_ra_nan = 16,       // aerodynamic resistance not a number
};

// d e_s / dT per kPa of e_s: 17.27 x 237.3 / (T + 237.3)^2.
double sat_slope_factor(double t_c) {
  const double d = t_c + 237.3;
  return 17.27 * 237.3 / (d * d);
}

// Which vegetation values the run has read. The mapping table's
// evapotranspiration block fills all four maps whatever the method; the
// VHEIGHT, TCOEFF and CANOPY maps are read only for Penman-Monteith; the
// Richards soil-table file fills all four from each cell's soil type.
// Albedo is always used as it stands.
struct vegetation_given {
  bool height = false;
  bool transmission = false;
};

vegetation_given vegetation_maps(const model& m) {
  const bool table = mapping_block_present(m, block_evapotranspiration);
  const bool soil_file = m.richards_on != 0 && !m.soil_layer_input_file.empty();
  const bool penman = m.et_calc_penman != 0;
  return {table || soil_file || (penman && m.vheight_map_on != 0),
          table || soil_file || (penman && m.tcoeff_map_on == 1)};
}

// The weather a cell sees.
struct cell_weather {
  double temp;      // C
  double rh;        // per cent
  double pressure;  // mbar
  double wind;      // m/s
  double cloud;     // fraction
  double diffuse;   // W/m2
};

// A grid value, or the record's when the grid's is missing.
double grid_or(const checked_array<double>& grid, int i, double fallback) {
  return hmet_cell_value(grid[i], fallback);
}

}  // namespace

int et_day_of_year(int year, int month, int day) {
  const int mo = std::clamp(month, 1, 12);
  int doy = day;
  for (int k = 1; k < mo; ++k) doy += month_days[k - 1] + (k == 2 && year % 4 == 0 ? 1 : 0);
  return doy;
}

double solar_declination(int day) {
  return 23.45 * deg * std::cos((172.0 - day) * 2.0 * pi / 365.0);
}

solar_geometry solar_position(double latitude_deg, int day, int hour) {
  solar_geometry s;
  const double lat = latitude_deg * deg;
  const double decl = solar_declination(day);
  const double hour_angle = (hour <= 12 ? hour + 12 : hour - 12) * 15.0 * deg;
  s.sin_altitude = std::cos(lat) * std::cos(decl) * std::cos(hour_angle) + std::sin(lat) * std::sin(decl);
  s.altitude = std::asin(std::clamp(s.sin_altitude, -1.0, 1.0));
  s.sun_up = s.altitude > 0.0;
  if (s.sun_up) {
    s.air_mass = 1.0 / (0.15 * std::pow(s.altitude / deg + 3.885, -1.253) + s.sin_altitude);
    s.extinction = 0.128 - 0.054 * std::log10(s.air_mass);
    // The sun overhead has no azimuth: the cosine of the altitude is 0.
    const double cos_alt = std::cos(s.altitude);
    const double sin_az = cos_alt > 1e-12 ? std::sin(hour_angle) * std::cos(decl) / cos_alt : 0.0;
    s.azimuth = std::asin(std::clamp(sin_az, -1.0, 1.0));
  }
  const double g = 2.0 * pi * (day - 1) / 365.0;
  s.distance_factor = 1.00011 + 0.034221 * std::cos(g) + 0.00128 * std::sin(g) + 0.000719 * std::cos(2.0 * g) +
                      0.000077 * std::sin(2.0 * g);
  return s;
}

cell_ground ground_of(double slope_x, double slope_y) {
  // The ground falls slope_x toward the east and slope_y toward the south:
  // it faces the direction (east slope_x, south slope_y), which is
  // atan2(west part, south part) from south, positive toward the west.
  cell_ground g;
  g.slope = std::atan(std::hypot(slope_x, slope_y));
  g.aspect = std::atan2(-slope_x, slope_y);
  return g;
}

double direct_short_wave(const solar_geometry& sun, const cell_ground& g, double cloud) {
  if (!sun.sun_up) return 0.0;
  const double incidence = std::cos(sun.azimuth - g.aspect) * std::sin(g.slope) * std::cos(sun.altitude) +
                           std::cos(g.slope) * sun.sin_altitude;
  const double cloud_factor = 1.0 - (1.0 - (0.18 + 0.0853 * 0.4)) * cloud;
  const double beam = incidence * solar_constant * sun.distance_factor *
                      std::exp(-2.0 * sun.extinction * sun.air_mass) * cloud_factor;
  return beam > 0.0 ? beam : 0.0;
}

double sat_vapour_pressure(double t_c) {
  return 0.6108 * std::exp(17.27 * t_c / (t_c + 237.3));
}

double specific_humidity(double e, double p) {
  return 0.622 * e / (p - 0.378 * e);
}

double ground_energy_balance(double tg, const ground_balance_terms& b, double* derivative) {
  const double es = sat_vapour_pressure(tg - kelvin);
  const double qs = specific_humidity(es, b.pressure_kpa);
  const double sensible = b.sensible_coeff * (tg - b.air_temp_k);
  const bool latent_on = qs > b.air_humidity;
  const double latent = latent_on ? b.latent_coeff * (qs - b.air_humidity) : 0.0;
  const double tg3 = tg * tg * tg;
  if (derivative != nullptr) {
    double d = -4.0 * sigma * tg3 - b.sensible_coeff * (4.0 / 3.0);
    if (latent_on) {
      const double denom = b.pressure_kpa - 0.378 * es;
      const double dq_de = 0.622 * b.pressure_kpa / (denom * denom);
      d -= b.latent_coeff * dq_de * es * sat_slope_factor(tg - kelvin);
    }
    *derivative = d;
  }
  return b.short_wave_net + b.long_wave_in - sigma * tg3 * tg - sensible - latent - sensible / 3.0;
}

ground_solution solve_ground_temp(double start, const ground_balance_terms& b) {
  ground_solution s;
  double tg = start;
  for (int k = 1; k <= ground_iterations; ++k) {
    double slope = 0.0;
    const double f = ground_energy_balance(tg, b, &slope);
    const double step = f / slope;
    tg -= step;
    s.iterations = k;
    if (!std::isfinite(tg)) break;
    if (std::fabs(step) < ground_tolerance) {
      s.converged = true;
      break;
    }
  }
  s.temp = tg;
  return s;
}

double evapo_trans(model& m) {
  const int n = m.num_cells;
  if (n <= 0 || !covers_cells(m.pet_rate, n) || !covers_cells(m.et_cell_b, n) || !covers_cells(m.ground_temp, n))
    return m.air_temp;

  // Per-cell weather: every value from the ASCII grids, or the temperature
  // alone from the orographic correction.
  bool grids = m.hmet_ascii == 1 || m.hmet_ascii_pet == 1;
  for (const checked_array<double>& g : m.hmet_grids) grids = grids && g.count() >= n;
  const bool cell_temps =
      (grids || m.orogvar_hmet == 1) && m.hmet_grids[hmet_temperature_grid].count() >= n;

  // The step's air temperature: the mean over the valid cell temperatures,
  // added in cell order.
  double step_air = m.air_temp;
  if (cell_temps) {
    double sum = 0.0;
    int valid = 0;
    for (int i = 1; i <= n; ++i) {
      const double t = m.hmet_grids[hmet_temperature_grid][i];
      if (hmet_value_given(t)) {
        sum += t;
        ++valid;
      }
    }
    if (valid > 0) step_air = sum / valid;
  }

  const int year = m.current_date[0];
  const int month = m.current_date[1];
  const int hour = std::clamp(m.current_date[3], 0, 23);
  const int day = et_day_of_year(year, month, m.current_date[2]);
  const solar_geometry sun = solar_position(m.latitude, day, hour);
  const double seasonal = seasonal_divisor(month, m.seasonal_rs, m.latitude, m.seasonal_rs_spring,
                                           m.seasonal_rs_fall, m.seasonal_rs_summer_start, m.seasonal_rs_summer_end);
  const double hour_resistance = hourly_resistance[hour];

  bool record_cloud_high = false;
  cell_weather record{step_air, m.hmet_rh, m.hmet_pressure, m.hmet_wind, m.hmet_cloud, m.hmet_diffuse_rad};
  if (!grids && record.cloud > 1.0) {
    record_cloud_high = true;
    record.cloud = 1.0;
  }

  const vegetation_given given = vegetation_maps(m);
  const bool maps_held = covers_cells(m.et_param_maps[0], n) && covers_cells(m.et_param_maps[1], n) &&
                         covers_cells(m.et_param_maps[2], n) && covers_cells(m.et_param_maps[3], n);
  const double* albedo_map = data_or_null(m.et_param_maps[0], n);
  const double* height_map = given.height && maps_held ? m.et_param_maps[1].data() : nullptr;
  const double* tcoeff_map = given.transmission && maps_held ? m.et_param_maps[2].data() : nullptr;
  const double* resist_map = maps_held ? m.et_param_maps[3].data() : nullptr;
  const double* slope_x = data_or_null(m.ov_slope_x, n);
  const double* slope_y = data_or_null(m.ov_slope_y, n);
  const double* depth = data_or_null(m.ov_depth, n);
  const double* swe = m.snowfall_flag != 0 ? data_or_null(m.swe, n) : nullptr;
  const double* reduction = m.area_reduction_on != 0 ? data_or_null(m.area_reduction_frac, n) : nullptr;
  const checked_array<double>* cell_grids = m.hmet_grids.data();
  const bool penman = m.et_calc_penman != 0;
  const bool first = m.et_started == 0;
  if (!covers_cells(m.et_cell_notes, n)) m.et_cell_notes.assign(static_cast<std::size_t>(n) + 1, 0);
  unsigned char* notes = m.et_cell_notes.data();
  double* pet = m.pet_rate.data();
  double* aet = m.et_cell_b.data();
  double* ground = m.ground_temp.data();

  const int said = block_loop(n, nullptr, 0, nullptr, [=](int lo, int hi, double*) {
    int flags = 0;
    for (int i = lo; i <= hi; ++i) {
      unsigned char note = 0;
      cell_weather w = record;
      if (cell_temps) w.temp = grid_or(cell_grids[hmet_temperature_grid], i, step_air);
      if (grids) {
        w.rh = grid_or(cell_grids[hmet_rh_grid], i, record.rh);
        w.pressure = grid_or(cell_grids[hmet_pressure_grid], i, record.pressure);
        w.wind = grid_or(cell_grids[hmet_wind_grid], i, record.wind);
        w.cloud = grid_or(cell_grids[hmet_cloud_grid], i, record.cloud);
        const double global = cell_grids[hmet_global_grid][i];
        const double direct = cell_grids[hmet_direct_grid][i];
        if (hmet_value_given(global) && hmet_value_given(direct)) w.diffuse = global - direct;
        if (w.cloud > 1.0) {
          note |= note_cloud;
          w.cloud = 1.0;
        }
      }
      const double air_k = w.temp + kelvin;
      if (first) ground[i] = air_k;

      // Short wave on the cell.
      const cell_ground g = ground_of(slope_x != nullptr ? slope_x[i] : 0.0, slope_y != nullptr ? slope_y[i] : 0.0);
      double direct = direct_short_wave(sun, g, w.cloud);
      if (tcoeff_map != nullptr) {
        double tc = tcoeff_map[i];
        if (tc < 1e-16) note |= note_tcoeff_zero;
        if (tc < -1e-16) {
          note |= note_tcoeff_neg;
          tc = 1.0;
        }
        direct *= tc;
      }
      const double height = height_map != nullptr ? std::max(height_map[i], bare_height) : bare_height;
      double albedo = albedo_map != nullptr ? albedo_map[i] : 0.0;
      if (depth != nullptr && depth[i] >= height) albedo = 0.08;
      if (swe != nullptr && swe[i] >= height) albedo = 0.5;
      const double half_cos = std::cos(g.slope / 2.0);
      const double short_net = (direct + w.diffuse * half_cos * half_cos) * (1.0 - albedo);

      // The air.
      const double p_kpa = w.pressure / 10.0;
      const double es_air = sat_vapour_pressure(w.temp);
      const double e_air = es_air * w.rh / 100.0;
      const double rho = 3.486 * p_kpa / (w.temp + 275.0);
      const double wind = std::max(w.wind, calm_wind);
      ground_balance_terms b;
      b.short_wave_net = short_net;
      // Emissivity of the air with its vapour pressure in mbar.
      b.long_wave_in = (0.74 + 0.0049 * e_air * 10.0) * (1.0 + 0.17 * w.cloud * w.cloud) * sigma * air_k * air_k *
                       air_k * air_k;
      b.sensible_coeff = rho * cp_air * 1000.0 * bulk_transfer * wind;
      b.latent_coeff = rho * latent_heat * 1000.0 * bulk_transfer * wind;
      b.air_temp_k = air_k;
      b.air_humidity = specific_humidity(e_air, p_kpa);
      b.pressure_kpa = p_kpa;

      // The ground temperature; one that is not a number goes back to the air's.
      const ground_solution s = solve_ground_temp(ground[i], b);
      double tg = s.temp;
      if (!s.converged) note |= note_no_converge;
      if (!std::isfinite(tg)) tg = air_k;
      ground[i] = tg;

      double p_rate = 0.0;
      double a_rate = 0.0;
      if (!penman) {
        const double qs = specific_humidity(sat_vapour_pressure(tg - kelvin), p_kpa);
        const double flux = qs > b.air_humidity ? rho * bulk_transfer * wind * (qs - b.air_humidity) : 0.0;
        p_rate = a_rate = flux / 1000.0 * 100.0;
      } else {
        const double delta = 4098.0 * es_air / ((w.temp + 237.3) * (w.temp + 237.3));
        const double gamma = 1.6286173633440513 * p_kpa / latent_heat;
        const double sensible = b.sensible_coeff * (tg - air_k);
        const double net = short_net + b.long_wave_in - sigma * tg * tg * tg * tg;
        const double available = net - sensible / 3.0;
        const double lambda_rho_w = latent_heat * 1000.0 * water_density;
        if (w.wind > calm_wind) {
          const double z = height + 2.0 - 0.67 * height;
          const double ra = std::log(z / (0.0123 * height)) * std::log(z / (0.123 * height)) / (0.41 * 0.41 * w.wind);
          if (std::isnan(ra)) note |= note_ra_nan;
          const double rc = hour_resistance * (resist_map != nullptr ? resist_map[i] : 0.0) * seasonal;
          const double top =
              delta * available + rho * cp_air * 1000.0 * (sat_vapour_pressure(tg - kelvin) - e_air) / ra;
          p_rate = top / (lambda_rho_w * (delta + gamma)) * 100.0;
          a_rate = top / (lambda_rho_w * (delta + gamma * (1.0 + rc / ra))) * 100.0;
        } else {
          p_rate = a_rate = delta * available / (lambda_rho_w * (delta + gamma)) * 100.0;
        }
      }
      if (reduction != nullptr) a_rate *= reduction[i];
      pet[i] = p_rate > 0.0 ? p_rate : 0.0;  // never negative, nor NaN
      aet[i] = a_rate > 0.0 ? a_rate : 0.0;
      notes[i] = note;
      flags |= note;
    }
    return flags;
  });
  m.et_started = 1;

  if (record_cloud_high || (said & note_cloud) != 0)
    print_console("WARNING: Cloud cover > 1.0 in evapo_trans.c - possible problem with hmet file \n");
  if ((said & (note_tcoeff_zero | note_tcoeff_neg | note_no_converge)) != 0) {
    for (int i = 1; i <= n; ++i) {
      const unsigned char note = notes[i];
      if (note & note_tcoeff_zero)
        print_console(format_text("You have a vegetation transmission coefficient of 0.0 in cell %d \n", i));
      if (note & note_tcoeff_neg) {
        print_console(format_text(
            "Your vegetation transmission coefficient for cell %d is less than zero, this is not allowed \n", i));
        print_console("WADRO will set the value to 1.0.  Check your evapotranspiration inputs \n");
      }
      if (note & note_no_converge)
        print_console(format_text(
            "Ground temperature not converging in cell %d, check your hydrometeorological inputs \n", i));
    }
  }
  if (said & note_ra_nan) print_console("Ra is not a number in evapo-trans.c \n");
  return step_air;
}
