// Snow melt by energy balance, temperature index and the hybrid method; the
// melt packets; water conservation over a melt season.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/errors.h"
#include "run/model.h"
#include "tests/support/temp_dir.h"
#include "tests/weather/weather_test_support.h"
#include "weather/melt_packets.h"
#include "weather/snow_melt.h"
#include "weather/snowpack.h"

namespace {

enum class method { energy, index, hybrid };

// A long-term model of `cells` snow cells with the snow arrays allocated and
// the weather of the energy-balance example: 5 C, 80 %, 2 m/s, 1000 mbar,
// on 21 March.
std::unique_ptr<model> snow_model(int cells, method how, bool layered = false) {
  auto m = tiny_model(1, cells, 100.0);
  const std::size_t n = static_cast<std::size_t>(cells) + 1;
  m->long_term = 1;
  m->eb_snow = how == method::energy ? 1 : 0;
  m->nwsrfs_snow = how == method::index ? 1 : 0;
  m->snap_retention_on = layered ? 1 : 0;
  m->melt_packet_max = layered ? 6 : 1;
  m->melt_packets.reset(cells, 6, 3);
  for (std::vector<double>* v : {&m->swe, &m->snow_ati, &m->snow_heat_deficit, &m->snow_liquid, &m->snow_ice,
                                 &m->snow_hours, &m->snow_hour_precip, &m->snow_precip_sum, &m->snow_extra_water,
                                 &m->MF_Min, &m->fr_use, &m->PLWHC})
    v->assign(n, 0.0);
  m->snow_precip_factor.assign(n, 1.0);
  m->MF_Max.assign(n, 1.2);
  m->TIPM.assign(n, 0.2);
  m->NMF.assign(n, 0.2);
  m->St_Event.assign(n, 0);
  m->snow_precip_hist.reset(cells, 6);
  m->sn_stat.reset(cells, snowpack_values);
  for (int i = 1; i <= cells; ++i) {
    m->sn_stat[i][sp_pore_fraction] = 0.67;
    m->sn_stat[i][sp_exponent] = 3.0;
  }
  m->wave.assign(n, {});
  m->air_temp = 5.0;
  m->hmet_rh = 80.0;
  m->hmet_wind = 2.0;
  m->hmet_pressure = 1000.0;
  const int date[4] = {2001, 3, 21, 12};
  std::copy(date, date + 4, m->hmet_date);
  return m;
}

double packets_of(model& m, int cell) {
  double sum = 0.0;
  for (int p = 1; p <= m.melt_packet_max; ++p) sum += m.melt_packets[cell][p][1] - m.melt_packets[cell][p][0];
  return sum;
}

// 5 C x 1.2 / 6 x S(21 March), S = 0.5 sin(2 pi 21 / 366) + 0.5 = 0.67638, in m.
const double hour_melt = 5.0 * 1.2 / 6.0 * (0.5 * std::sin(2.0 * 3.14159265 * 21.0 / 366.0) + 0.5) * 1e-3;

}  // namespace

TEST(SnowMelt, EnergyBalanceMeltsOnlyAtOrAboveFreezing) {
  // E = 6.0484 cal/cm2/h at 5 C; melt = E / 80 cm per hour.
  struct row {
    double temp;
    double melt;
    int entered;
  };
  for (const row& r : {row{5.0, 0.7560463e-3, 1}, row{-1.0, 0.0, 0}}) {
    auto m = snow_model(1, method::energy);
    m->air_temp = r.temp;
    m->swe[1] = 0.05;
    EXPECT_EQ(snow_melt(*m, 3600.0, true), 1) << r.temp;
    EXPECT_NEAR(m->ov_depth[1], r.melt, 1e-9) << r.temp;
    EXPECT_NEAR(m->ov_depth[1] / 3600.0 * 360000.0 * 80.0, r.melt > 0 ? 6.0484 : 0.0, 1e-4);
    EXPECT_NEAR(m->swe[1] + m->ov_depth[1], 0.05, 1e-15);
    EXPECT_EQ(m->snow_melt_entered, r.entered);
  }
}

TEST(SnowMelt, DaysSinceEquinox) {
  struct row {
    int month, day, shift;
  };
  for (const row& r : {row{3, 20, 344}, row{3, 21, 0}, row{1, 1, 285}, row{4, 1, 10}, row{12, 31, 254},
                       row{13, 1, -1}, row{0, 5, -1}})
    EXPECT_EQ(days_since_equinox(r.month, r.day), r.shift) << r.month << "/" << r.day;
  EXPECT_EQ(20 + days_since_equinox(3, 20), 364);
}

TEST(SnowMelt, TemperatureIndexMeltsByTheSeasonalFactorEachCompleteHour) {
  auto m = snow_model(1, method::index);
  m->swe[1] = 0.05;
  for (int h = 1; h <= 24; ++h) {
    ASSERT_EQ(snow_melt(*m, 3600.0, true), 1);
    ASSERT_NEAR(0.05 - m->swe[1], h * hour_melt, 1e-8) << h;
  }
  EXPECT_NEAR((0.05 - m->swe[1]) * 1000.0, 16.233, 1e-3);
  // One packet: the last hour's melt waits in it, the others reached the surface.
  EXPECT_NEAR(packets_of(*m, 1), hour_melt, 1e-8);
  EXPECT_NEAR(m->ov_depth[1], 23 * hour_melt, 1e-8);
}

TEST(SnowMelt, HourCompletesByTheStepsCountedAndLongStepsMeltOneHour) {
  struct row {
    double hours;
    int calls;        // call on which the hour completes
    bool warns;       // the two time-step lines
  };
  for (const row& r : {row{0.25, 4, false}, row{0.3, 4, true}, row{2.0, 1, false}}) {
    auto m = snow_model(1, method::index);
    m->swe[1] = 0.05;
    for (int call = 1; call <= r.calls; ++call) {
      testing::internal::CaptureStdout();
      snow_melt(*m, r.hours * 3600.0, false);
      const std::string out = testing::internal::GetCapturedStdout();
      const bool last = call == r.calls;
      EXPECT_EQ(out.find("Time Step Became Greater Than 1 hour in Snow Melt") != std::string::npos,
                last && r.warns)
          << r.hours << " call " << call;
      EXPECT_EQ(out.find("Changing dtp to 1.0 hour") != std::string::npos, last && r.warns);
      EXPECT_NEAR(0.05 - m->swe[1], last ? hour_melt : 0.0, 1e-9) << r.hours << " call " << call;
    }
    EXPECT_EQ(m->snow_hours[1], 0.0);
  }
}

TEST(SnowMelt, PrecipitationRecordMovesOnAtEachCompleteHour) {
  auto m = snow_model(1, method::index);
  m->swe[1] = 0.05;
  m->air_temp = -2.0;
  const double rates[] = {4.0, 0.0, 2.0};
  for (double rate : rates) {
    m->rain_rate[1] = rate;
    snow_melt(*m, 1800.0, false);
    snow_melt(*m, 1800.0, false);
  }
  EXPECT_DOUBLE_EQ(m->snow_precip_hist[1][1], 2.0);
  EXPECT_DOUBLE_EQ(m->snow_precip_hist[1][2], 0.0);
  EXPECT_DOUBLE_EQ(m->snow_precip_hist[1][3], 4.0);
  EXPECT_DOUBLE_EQ(m->snow_hour_precip[1], 0.0);
  EXPECT_DOUBLE_EQ(m->snow_precip_sum[1], 6.0);
  // New snow at -2 C cools the pack: 2 mm x 2 / 40 after the last hour.
  EXPECT_GT(m->snow_heat_deficit[1], 0.1);
}

TEST(SnowMelt, HeatDeficitAndRetention) {
  struct row {
    const char* name;
    double input, liquid, ice, deficit;
    double released, liquid_after, ice_after, deficit_after;
  };
  // plwhc 0.1: capacity = ice x 0.1.
  const row rows[] = {
      // X = 5 + 0 - 1 - 0.5 - 0.05 = 3.45 leaves; the liquid fills to 1.
      {"fills and releases", 5.0, 0.0, 10.0, 0.5, 3.45, 1.0, 10.5 - 3.45 - 1.0, 0.0},
      // X < 0 but the input beats the deficit: what is left stays liquid.
      {"held as liquid", 1.0, 0.2, 10.0, 0.5, 0.0, 0.7, 10.5 - 0.7, 0.0},
      // The input only lowers the deficit and refreezes.
      {"refreezes", 0.3, 0.0, 10.0, 0.5, 0.0, 0.0, 10.3, 0.2},
  };
  for (const row& r : rows) {
    double liquid = r.liquid, ice = r.ice, deficit = r.deficit;
    EXPECT_NEAR(update_heat_deficit(r.input, 0.1, liquid, ice, deficit), r.released, 1e-12) << r.name;
    EXPECT_NEAR(liquid, r.liquid_after, 1e-12) << r.name;
    EXPECT_NEAR(ice, r.ice_after, 1e-12) << r.name;
    EXPECT_NEAR(deficit, r.deficit_after, 1e-12) << r.name;
  }
}

TEST(MeltPackets, QueueReleaseAndSum) {
  auto m = snow_model(2, method::index, true);
  set_melt_packets(*m, 1, 0.004);
  set_melt_packets(*m, 1, 0.002);
  EXPECT_DOUBLE_EQ(sum_melt_packets(*m, 1, "ONE"), 0.006);
  EXPECT_DOUBLE_EQ(sum_melt_packets(*m, 2, "ONE"), 0.0);
  EXPECT_DOUBLE_EQ(sum_melt_packets(*m, 0, "ALL"), 0.006);
  EXPECT_DOUBLE_EQ(sum_melt_packets(*m, 1, "SOME"), 0.0);
  // The newest place holds the latest melt, released at its hourly rate.
  EXPECT_DOUBLE_EQ(release_melt_packet(*m, 1, 6, 0.25), 0.0005);
  EXPECT_DOUBLE_EQ(release_melt_packet(*m, 1, 5, 0.25), 0.001);
  EXPECT_NEAR(release_melt_packet(*m, 1, 5, 2.0), 0.003, 1e-15);  // no more than it holds
  EXPECT_EQ(m->melt_packets[1][5][1], 0.0);
  EXPECT_NEAR(sum_melt_packets(*m, 1, "ONE"), 0.0015, 1e-15);
  // Six more hours push the rest of the oldest packets to the surface.
  for (int h = 0; h < 6; ++h) set_melt_packets(*m, 1, 0.0);
  EXPECT_NEAR(m->ov_depth[1], 0.0015, 1e-15);
  EXPECT_EQ(sum_melt_packets(*m, 0, "ALL"), 0.0);
  // Water too little to keep in a packet goes to the surface, not away.
  set_melt_packets(*m, 2, 4e-7);
  EXPECT_EQ(sum_melt_packets(*m, 2, "ONE"), 0.0);
  EXPECT_DOUBLE_EQ(m->ov_depth[2], 4e-7);
  set_melt_packets(*m, 2, 0.001);
  clear_melt_packets(*m);
  EXPECT_EQ(sum_melt_packets(*m, 0, "ALL"), 0.0);
}

TEST(SnowMelt, PackGoneHandsPacketsAndLiquidToTheSurfaceInTheSameCall) {
  auto m = snow_model(1, method::index, true);
  m->swe[1] = 0.0003;  // less than an hour's melt
  set_melt_packets(*m, 1, 0.002);
  m->snow_liquid[1] = 0.1;  // mm
  EXPECT_EQ(snow_melt(*m, 3600.0, true), 1);  // packets held water when the call began
  EXPECT_EQ(m->swe[1], 0.0);
  EXPECT_EQ(sum_melt_packets(*m, 0, "ALL"), 0.0);
  // The liquid was part of the snow that melted out: only the snow and the
  // packet water reach the surface.
  EXPECT_NEAR(m->ov_depth[1], 0.0023, 1e-15);
  EXPECT_EQ(m->snow_liquid[1], 0.0);
  EXPECT_EQ(m->snow_ice[1], 0.0);
  EXPECT_EQ(snow_melt(*m, 3600.0, true), 0);
  EXPECT_NEAR(m->ov_depth[1], 0.0023, 1e-15);
}

TEST(SnowMelt, LakeCellsAreLeftAlone) {
  auto m = snow_model(2, method::energy);
  m->lakes_on = 1;
  m->lake_mask.assign(3, 0);
  m->lake_mask[2] = 1;
  m->swe[1] = m->swe[2] = 0.01;
  snow_melt(*m, 3600.0, true);
  EXPECT_LT(m->swe[1], 0.01);
  EXPECT_EQ(m->swe[2], 0.01);
  EXPECT_EQ(m->ov_depth[2], 0.0);
}

// Melt over ten days of a daily temperature cycle, the overland step
// releasing the packets every quarter hour: snow + packet water + surface
// water is the snow put in, at every step, and at the end all of it is on
// the surface.
TEST(SnowMelt, WaterIsConservedOverAMeltSeason) {
  struct row {
    method how;
    bool layered;
    double plwhc;
  };
  for (const row& r : {row{method::index, false, 0.0}, row{method::index, true, 0.05},
                       row{method::hybrid, true, 0.05}, row{method::energy, false, 0.0}}) {
    auto m = snow_model(2, r.how, r.layered);
    const double start[] = {0.0, 0.02, 0.06};
    for (int c = 1; c <= 2; ++c) {
      m->swe[static_cast<std::size_t>(c)] = start[c];
      m->PLWHC[static_cast<std::size_t>(c)] = r.plwhc;
      m->fr_use[static_cast<std::size_t>(c)] = 0.5;
    }
    int flag = 1;
    for (int hour = 0; hour < 240 && flag == 1; ++hour) {
      m->air_temp = 4.0 + 8.0 * std::sin(2.0 * 3.14159265 * hour / 24.0);
      m->hmet_date[2] = 21 + hour / 24;
      flag = snow_melt(*m, 3600.0, true);
      for (int q = 0; q < 4; ++q) {
        for (int c = 1; c <= 2; ++c) {
          const double held = sum_melt_packets(*m, c, "ONE");
          if (held <= 1e-16 || r.how == method::energy) continue;
          for (int p = 1; p <= m->melt_packet_max; ++p)
            m->ov_depth[static_cast<std::size_t>(c)] += release_melt_packet(*m, c, p, 0.25);
        }
      }
      for (int c = 1; c <= 2; ++c) {
        const std::size_t k = static_cast<std::size_t>(c);
        ASSERT_NEAR(m->swe[k] + packets_of(*m, c) + m->ov_depth[k], start[c], 1e-14)
            << static_cast<int>(r.how) << " cell " << c << " hour " << hour;
      }
    }
    EXPECT_EQ(flag, 0) << static_cast<int>(r.how);
    for (int c = 1; c <= 2; ++c) EXPECT_NEAR(m->ov_depth[static_cast<std::size_t>(c)], start[c], 1e-14);
  }
}

// The layered pack of each cell keeps its own record and fronts: two cells
// with different packs evolve as each would alone.
TEST(SnowMelt, LayeredPacksOfTwoCellsAreIndependent) {
  auto weather = [](model& m, int hour) {
    m.air_temp = hour < 12 ? -3.0 : 2.0 + 0.5 * (hour - 12);
  };
  const double swe[] = {0.0, 0.08, 0.02};
  const double rain[] = {0.0, 3.0, 0.5};
  auto both = snow_model(2, method::index, true);
  std::unique_ptr<model> alone[3] = {nullptr, snow_model(1, method::index, true), snow_model(1, method::index, true)};
  for (int c = 1; c <= 2; ++c) {
    both->swe[static_cast<std::size_t>(c)] = swe[c];
    both->rain_rate[static_cast<std::size_t>(c)] = rain[c];
    alone[c]->swe[1] = swe[c];
    alone[c]->rain_rate[1] = rain[c];
  }
  for (int hour = 0; hour < 30; ++hour) {
    weather(*both, hour);
    snow_melt(*both, 3600.0, true);
    for (int c = 1; c <= 2; ++c) {
      weather(*alone[c], hour);
      snow_melt(*alone[c], 3600.0, true);
    }
  }
  for (int c = 1; c <= 2; ++c) {
    for (int s = 1; s < snowpack_values; ++s)
      EXPECT_EQ(both->sn_stat[c][s], alone[c]->sn_stat[1][s]) << "cell " << c << " slot " << s;
    ASSERT_EQ(both->wave[static_cast<std::size_t>(c)].size(), alone[c]->wave[1].size());
    EXPECT_EQ(both->swe[static_cast<std::size_t>(c)], alone[c]->swe[1]);
  }
  EXPECT_EQ(both->sn_stat[1][sp_holds_state], 1.0);
  EXPECT_NE(both->sn_stat[1][sp_depth], both->sn_stat[2][sp_depth]);
}

TEST(SnowMelt, BadMonthStopsTheRunWithoutReadingInput) {
  temp_dir dir;
  write_file(dir.file("keys"), "7\n");
  ASSERT_NE(std::freopen(dir.file("keys").c_str(), "r", stdin), nullptr);
  clear_errors();
  auto m = snow_model(1, method::index);
  m->swe[1] = 0.05;
  m->hmet_date[1] = 13;
  testing::internal::CaptureStdout();
  snow_melt(*m, 3600.0, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WE HAVE A PROBLEM WITH THE DATES!!!\n"), std::string::npos);
  EXPECT_EQ(out.find("Hit a Key"), std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(m->swe[1], 0.05);
  EXPECT_EQ(std::fgetc(stdin), '7');  // nothing was read
  clear_errors();
  std::freopen("/dev/null", "r", stdin);
}
