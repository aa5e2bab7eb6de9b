// Hourly evapotranspiration: the sun, the short wave on sloping cells, the
// ground-temperature balance and the two ET forms, and the warnings.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/errors.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "weather/evapo_trans.h"

namespace {

constexpr double deg = std::numbers::pi / 180.0;
constexpr double sigma = 5.67e-8;

TEST(EvapoTransSun, CalendarAndDeclination) {
  struct day_case {
    int year, month, day, expected;
  };
  const day_case days[] = {{2023, 1, 1, 1}, {2023, 3, 1, 60}, {2024, 3, 1, 61}, {2024, 12, 31, 366}, {2023, 6, 21, 172}};
  for (const day_case& c : days)
    EXPECT_EQ(et_day_of_year(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
  EXPECT_NEAR(solar_declination(172) / deg, 23.45, 1e-12);
  EXPECT_NEAR(solar_declination(355) / deg, -23.45, 0.01);
  // Noon on day 172 at 40 N: the sun stands 90 - 40 + 23.45 degrees high,
  // due south.
  const solar_geometry noon = solar_position(40.0, 172, 12);
  EXPECT_TRUE(noon.sun_up);
  EXPECT_NEAR(noon.altitude / deg, 73.45, 1e-9);
  EXPECT_NEAR(noon.azimuth, 0.0, 1e-12);
  // Mid-morning the sun is in the east (negative azimuth), mid-afternoon in
  // the west.
  EXPECT_LT(solar_position(40.0, 172, 9).azimuth, 0.0);
  EXPECT_GT(solar_position(40.0, 172, 15).azimuth, 0.0);
}

// The slopes fall toward the east (x) and the south (y); the aspect is
// measured like the sun's azimuth.
TEST(EvapoTransSun, SlopeAndAspectOfACell) {
  struct ground_case {
    const char* what;
    double sx, sy, aspect_deg;
  };
  const ground_case cases[] = {
      {"falls south", 0.0, 0.1, 0.0},  {"falls north", 0.0, -0.1, 180.0},
      {"falls east", 0.1, 0.0, -90.0}, {"falls west", -0.1, 0.0, 90.0},
      {"falls south-west", -0.1, 0.1, 45.0},
  };
  for (const ground_case& c : cases) {
    SCOPED_TRACE(c.what);
    const cell_ground g = ground_of(c.sx, c.sy);
    EXPECT_NEAR(std::fabs(g.aspect / deg), std::fabs(c.aspect_deg), 1e-9);
    if (std::fabs(c.aspect_deg) < 179.0) {
      EXPECT_NEAR(g.aspect / deg, c.aspect_deg, 1e-9);
    }
    EXPECT_NEAR(g.slope, std::atan(std::hypot(c.sx, c.sy)), 1e-15);
  }
  EXPECT_DOUBLE_EQ(ground_of(0.0, 0.0).slope, 0.0);
}

TEST(EvapoTransSun, DirectShortWaveOnSlopes) {
  const cell_ground flat = ground_of(0.0, 0.0);
  const cell_ground south = ground_of(0.0, 0.3);
  const cell_ground north = ground_of(0.0, -0.3);
  const cell_ground east = ground_of(0.3, 0.0);
  const cell_ground west = ground_of(-0.3, 0.0);
  // Below the horizon nothing reaches any cell.
  for (int hour : {0, 3, 22})
    for (const cell_ground& g : {flat, south, north, east, west})
      EXPECT_EQ(direct_short_wave(solar_position(40.0, 172, hour), g, 0.0), 0.0) << hour;
  // A winter noon at 40 N: the south slope faces the low sun.
  const solar_geometry winter = solar_position(40.0, 355, 12);
  EXPECT_GT(direct_short_wave(winter, south, 0.0), direct_short_wave(winter, flat, 0.0));
  EXPECT_GT(direct_short_wave(winter, flat, 0.0), direct_short_wave(winter, north, 0.0));
  // Morning sun on the east slope, afternoon sun on the west.
  const solar_geometry morning = solar_position(40.0, 172, 8);
  const solar_geometry afternoon = solar_position(40.0, 172, 16);
  EXPECT_GT(direct_short_wave(morning, east, 0.0), direct_short_wave(morning, west, 0.0));
  EXPECT_GT(direct_short_wave(afternoon, west, 0.0), direct_short_wave(afternoon, east, 0.0));
  // A full cloud cover leaves 0.18 + 0.0853 x 0.4 of the beam.
  const solar_geometry noon = solar_position(40.0, 172, 12);
  EXPECT_NEAR(direct_short_wave(noon, flat, 1.0) / direct_short_wave(noon, flat, 0.0), 0.18 + 0.0853 * 0.4, 1e-12);
}

// Terms of a summer afternoon: 20 C air at half saturation, 2 m/s.
ground_balance_terms summer_terms(double short_wave, double rh) {
  ground_balance_terms b;
  const double p = 101.3;
  const double e = sat_vapour_pressure(20.0) * rh / 100.0;
  const double rho = 3.486 * p / 295.0;
  b.short_wave_net = short_wave;
  b.long_wave_in = (0.74 + 0.0049 * e * 10.0) * sigma * std::pow(293.15, 4);
  b.sensible_coeff = rho * 1013.0 * 0.0025 * 2.0;
  b.latent_coeff = rho * 2500360.0 * 0.0025 * 2.0;
  b.air_temp_k = 293.15;
  b.air_humidity = specific_humidity(e, p);
  b.pressure_kpa = p;
  return b;
}

TEST(EvapoTransBalance, NewtonSolvesTheBalanceWithItsDerivative) {
  struct balance_case {
    const char* what;
    double short_wave, rh, start;
  };
  const balance_case cases[] = {
      {"sunny, dry air", 600.0, 50.0, 293.15},
      {"night, dry air", 0.0, 50.0, 293.15},
      {"night, saturated air", 0.0, 100.0, 293.15},
      {"far start", 300.0, 70.0, 200.0},
  };
  for (const balance_case& c : cases) {
    SCOPED_TRACE(c.what);
    const ground_balance_terms b = summer_terms(c.short_wave, c.rh);
    // The analytic derivative agrees with the balance's own differences
    // (away from the air temperature, where saturated air starts the latent
    // term).
    for (double tg : {280.0, 300.0, 310.0}) {
      double slope = 0.0;
      ground_energy_balance(tg, b, &slope);
      const double h = 1e-4;
      const double diff = (ground_energy_balance(tg + h, b) - ground_energy_balance(tg - h, b)) / (2.0 * h);
      EXPECT_NEAR(slope, diff, 1e-5 * std::fabs(diff)) << tg;
    }
    const ground_solution s = solve_ground_temp(c.start, b);
    ASSERT_TRUE(s.converged);
    EXPECT_LT(s.iterations, 20);
    // At the root the balance is 0 to within the slope times the 0.001 K
    // tolerance.
    double slope = 0.0;
    const double left = ground_energy_balance(s.temp, b, &slope);
    EXPECT_LT(std::fabs(left), std::fabs(slope) * 0.001);
  }
  // Night under saturated air: the ground radiates below the air, so there
  // is no latent term and the balance is long wave against heat from the
  // air: L_in - sigma Tg^4 = 4/3 H.
  const ground_balance_terms b = summer_terms(0.0, 100.0);
  const double tg = solve_ground_temp(293.15, b).temp;
  EXPECT_LT(tg, 293.15);
  EXPECT_NEAR(b.long_wave_in - sigma * std::pow(tg, 4), 4.0 / 3.0 * b.sensible_coeff * (tg - 293.15), 0.01);
}

// n cells (a row of n) of a long-term run on 20 June 2024 at 12:00, 40 N,
// under a record of 20 C, 50 per cent, 1013 mbar, 2 m/s, cover 0.3 and 100
// W/m2 diffuse; albedo 0.2, vegetation 0.5 m high passing all its light,
// canopy resistance 100 s/m, flat dry ground.
std::unique_ptr<model> et_model(int n, int penman) {
  auto m = std::make_unique<model>();
  m->num_cells = n;
  m->long_term = 1;
  m->latitude = 40.0;
  m->current_date[0] = 2024;
  m->current_date[1] = 6;
  m->current_date[2] = 20;
  m->current_date[3] = 12;
  m->air_temp = 20.0;
  m->hmet_rh = 50.0;
  m->hmet_pressure = 1013.0;
  m->hmet_wind = 2.0;
  m->hmet_cloud = 0.3;
  m->hmet_diffuse_rad = 100.0;
  m->et_calc_penman = penman;
  m->et_calc_deardorff = penman ? 0 : 1;
  m->albedo_map_on = m->vheight_map_on = m->tcoeff_map_on = m->canopy_map_on = 1;
  const auto cells = static_cast<std::size_t>(n) + 1;
  for (std::vector<double>* a : {&m->pet_rate, &m->et_cell_b, &m->ground_temp, &m->ov_depth, &m->swe, &m->ov_slope_x,
                                 &m->ov_slope_y, &m->area_reduction_frac})
    a->assign(cells, 0.0);
  m->et_param_maps[0].assign(cells, 0.2);
  m->et_param_maps[1].assign(cells, 0.5);
  m->et_param_maps[2].assign(cells, 1.0);
  m->et_param_maps[3].assign(cells, 100.0);
  for (checked_array<double>& g : m->hmet_grids) grow_ptr_array(g, n);
  return m;
}

// The model's hour becomes a night hour with no diffuse light and the
// given humidity.
void make_night(model& m, int hour, double rh) {
  m.current_date[3] = hour;
  m.hmet_diffuse_rad = 0.0;
  m.hmet_rh = rh;
}

std::string run_et(model& m, double* air = nullptr) {
  return stdout_of([&] {
    const double t = evapo_trans(m);
    if (air != nullptr) *air = t;
  });
}

TEST(EvapoTrans, FirstCallStartsTheGroundAtTheAirTemperature) {
  auto m = et_model(2, 0);
  make_night(*m, 0, 50.0);  // midnight: no short wave
  m->ground_temp = {0.0, 999.0, 999.0};  // whatever a model held before
  double air = 0.0;
  run_et(*m, &air);
  EXPECT_EQ(air, 20.0);
  EXPECT_EQ(m->et_started, 1);
  // Started at 293.15 K, the night balance cools the ground a few degrees;
  // from 999 K it could not have come this close in the tolerance.
  EXPECT_LT(m->ground_temp[1], 293.15);
  EXPECT_GT(m->ground_temp[1], 280.0);
  const double first = m->ground_temp[1];
  // Later calls go on from the kept temperature.
  m->ground_temp[1] = 250.0;
  run_et(*m);
  EXPECT_NEAR(m->ground_temp[1], first, 0.01);
}

TEST(EvapoTrans, DeardorffRates) {
  // Sunny noon in dry air: the latent flux is the ET, PET equal to AET.
  auto m = et_model(1, 0);
  run_et(*m);
  EXPECT_GT(m->pet_rate[1], 0.0);
  EXPECT_EQ(m->pet_rate[1], m->et_cell_b[1]);
  // A sunny hour evaporates well under a millimetre.
  EXPECT_LT(m->pet_rate[1] * 3600.0, 0.1);
  EXPECT_GT(m->ground_temp[1], 293.15);
  // Saturated air at night: the ground is colder than the air and nothing
  // evaporates.
  auto night = et_model(1, 0);
  make_night(*night, 23, 100.0);
  run_et(*night);
  EXPECT_LT(night->ground_temp[1], 293.15);
  EXPECT_EQ(night->pet_rate[1], 0.0);
  EXPECT_EQ(night->et_cell_b[1], 0.0);
}

TEST(EvapoTrans, PenmanMonteithRates) {
  // With wind, the canopy resistance holds AET below PET; a larger one
  // holds it lower; PET does not depend on it.
  auto m = et_model(2, 1);
  m->et_param_maps[3][2] = 300.0;
  run_et(*m);
  EXPECT_GT(m->pet_rate[1], m->et_cell_b[1]);
  EXPECT_GT(m->et_cell_b[1], m->et_cell_b[2]);
  EXPECT_GT(m->et_cell_b[2], 0.0);
  EXPECT_EQ(m->pet_rate[1], m->pet_rate[2]);
  // Calm air: both are Delta A / (lambda rho_w (Delta + gamma)), whatever the
  // resistance.
  auto calm = et_model(2, 1);
  calm->et_param_maps[3][2] = 300.0;
  calm->hmet_wind = 0.0;
  run_et(*calm);
  EXPECT_EQ(calm->pet_rate[1], calm->et_cell_b[1]);
  EXPECT_EQ(calm->pet_rate[1], calm->et_cell_b[2]);
  // Night: the available energy is negative, and so are the rates: 0.
  auto night = et_model(1, 1);
  make_night(*night, 1, 95.0);
  run_et(*night);
  EXPECT_EQ(night->pet_rate[1], 0.0);
  EXPECT_EQ(night->et_cell_b[1], 0.0);
}

// Cells that differ in one setting come out equal to cells given the
// value the setting stands for.
TEST(EvapoTrans, SettingsEqualTheirEquivalents) {
  struct pair_case {
    const char* what;
    int penman;
    void (*setup)(model&);  // makes cell 1 equivalent to cell 2
  };
  const pair_case cases[] = {
      {"water deeper than the vegetation has the albedo 0.08", 0,
       [](model& m) {
         m.ov_depth[1] = 0.6;
         m.et_param_maps[0][2] = 0.08;
       }},
      {"snow deeper than the vegetation has the albedo 0.5", 0,
       [](model& m) {
         m.snowfall_flag = 1;
         m.swe[1] = 0.6;
         m.et_param_maps[0][2] = 0.5;
       }},
      {"a negative transmission coefficient is used as 1", 1,
       [](model& m) {
         m.et_param_maps[2][1] = -0.5;
         m.et_param_maps[2][2] = 1.0;
       }},
  };
  for (const pair_case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = et_model(2, c.penman);
    c.setup(*m);
    run_et(*m);
    EXPECT_EQ(m->pet_rate[1], m->pet_rate[2]);
    EXPECT_EQ(m->et_cell_b[1], m->et_cell_b[2]);
    EXPECT_EQ(m->ground_temp[1], m->ground_temp[2]);
  }
}

// January's seasonal divisor (4 north of 37 degrees) multiplies the canopy
// resistance: the same as four times the resistance without the option.
TEST(EvapoTrans, SeasonalCanopyResistance) {
  auto seasonal = et_model(1, 1);
  auto plain = et_model(1, 1);
  seasonal->current_date[1] = plain->current_date[1] = 1;
  seasonal->seasonal_rs = 1;
  plain->et_param_maps[3][1] = 400.0;
  run_et(*seasonal);
  run_et(*plain);
  EXPECT_EQ(seasonal->et_cell_b[1], plain->et_cell_b[1]);
  EXPECT_EQ(seasonal->pet_rate[1], plain->pet_rate[1]);
}

TEST(EvapoTrans, AreaReductionScalesTheActualRate) {
  auto m = et_model(2, 1);
  m->area_reduction_on = 1;
  m->area_reduction_frac = {0.0, 1.0, 0.25};
  run_et(*m);
  EXPECT_EQ(m->pet_rate[1], m->pet_rate[2]);
  EXPECT_DOUBLE_EQ(m->et_cell_b[2], 0.25 * m->et_cell_b[1]);
}

TEST(EvapoTrans, Warnings) {
  // Cover of 12 tenths: one warning, used as a full cover.
  {
    auto m = et_model(2, 0);
    auto full = et_model(2, 0);
    m->hmet_cloud = 1.2;
    full->hmet_cloud = 1.0;
    EXPECT_EQ(run_et(*m), "WARNING: Cloud cover > 1.0 in evapo_trans.c - possible problem with hmet file \n");
    EXPECT_EQ(run_et(*full), "");
    EXPECT_EQ(m->pet_rate[1], full->pet_rate[1]);
  }
  // Transmission coefficients: cell 2 at 0 blocks the beam with a warning,
  // cell 3 below 0 draws both warnings and takes 1 (cell 1 has 1).
  {
    auto m = et_model(3, 1);
    m->et_param_maps[2] = {0.0, 1.0, 0.0, -0.5};
    EXPECT_EQ(run_et(*m),
              "You have a vegetation transmission coefficient of 0.0 in cell 2 \n"
              "You have a vegetation transmission coefficient of 0.0 in cell 3 \n"
              "Your vegetation transmission coefficient for cell 3 is less than zero, this is not allowed \n"
              "WADRO will set the value to 1.0.  Check your evapotranspiration inputs \n");
    EXPECT_EQ(m->pet_rate[3], m->pet_rate[1]);
    EXPECT_LT(m->pet_rate[2], m->pet_rate[1]);
  }
  // Deardorff without a transmission map reads no coefficient: no warning
  // for the zero-filled array.
  {
    auto m = et_model(1, 0);
    m->tcoeff_map_on = 1;  // the card alone: the map is read for Penman-Monteith only
    m->et_param_maps[2][1] = 0.0;
    EXPECT_EQ(run_et(*m), "");
    EXPECT_GT(m->pet_rate[1], 0.0);
  }
}

// Weather that is not a number: the ground temperature does not converge,
// falls back to the air's, and no rate is other than a number.
TEST(EvapoTrans, BadWeatherGivesNumbers) {
  auto m = et_model(2, 1);
  m->hmet_pressure = std::numeric_limits<double>::quiet_NaN();
  const std::string out = run_et(*m);
  EXPECT_EQ(out,
            "Ground temperature not converging in cell 1, check your hydrometeorological inputs \n"
            "Ground temperature not converging in cell 2, check your hydrometeorological inputs \n");
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(m->ground_temp[static_cast<std::size_t>(i)], 293.15);
    EXPECT_EQ(m->pet_rate[static_cast<std::size_t>(i)], 0.0);
    EXPECT_EQ(m->et_cell_b[static_cast<std::size_t>(i)], 0.0);
  }
}

// Per-cell temperatures (orographic or ASCII grids): the step's air
// temperature is their mean over the valid cells, and a cell's own
// temperature drives its ground.
TEST(EvapoTrans, PerCellTemperatures) {
  auto m = et_model(3, 0);
  m->orogvar_hmet = 1;
  auto& t = m->hmet_grids[hmet_temperature_grid];
  t[1] = 10.0;
  t[2] = -9999.0;
  t[3] = 20.0;
  make_night(*m, 0, 50.0);
  double air = 0.0;
  run_et(*m, &air);
  EXPECT_DOUBLE_EQ(air, 15.0);
  EXPECT_LT(m->ground_temp[1], m->ground_temp[2]);  // 10 C against the mean 15 C
  EXPECT_LT(m->ground_temp[2], m->ground_temp[3]);
  for (int i = 1; i <= 3; ++i) t[i] = -9999.0;
  m->air_temp = 7.0;
  run_et(*m, &air);
  EXPECT_EQ(air, 7.0);
}

// 70 x 70 cells with slopes and a few negative transmission coefficients:
// one and four threads give the same rates, temperatures and lines.
TEST(EvapoTrans, ThreadCountChangesNothing) {
  auto run = [](int threads) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    const int n = 4900;
    auto m = et_model(n, 1);
    for (int i = 1; i <= n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      m->ov_slope_x[k] = 0.01 * ((i * 7) % 13 - 6);
      m->ov_slope_y[k] = 0.01 * ((i * 5) % 11 - 5);
      m->et_param_maps[2][k] = i % 997 == 0 ? -0.5 : 0.6 + 0.0001 * (i % 100);
      m->et_param_maps[3][k] = 50.0 + i % 200;
    }
    std::string out = run_et(*m);
    m->current_date[3] = 15;
    out += run_et(*m);
    omp_set_num_threads(saved);
    return std::make_pair(std::move(m), out);
  };
  const auto [one, out_one] = run(1);
  const auto [four, out_four] = run(4);
  EXPECT_EQ(one->pet_rate, four->pet_rate);
  EXPECT_EQ(one->et_cell_b, four->et_cell_b);
  EXPECT_EQ(one->ground_temp, four->ground_temp);
  EXPECT_EQ(out_one, out_four);
  EXPECT_NE(out_one.find("cell 997 is less than zero"), std::string::npos);
}

}  // namespace
