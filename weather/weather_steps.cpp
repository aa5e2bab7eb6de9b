#include "weather/weather_steps.h"
// The precipitation steps live with their work: gage_precip_step and
// update_rain_rates in gage_step.cpp, apply_rainfall in rain_cells.cpp. This
// file holds the long-term weather step: one weather record per hour, the
// hourly log line, evapotranspiration, lake evaporation, frozen ground and
// the snow of dry hours.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/julian.h"
#include "core/text_format.h"
#include "overland/boundary_cells.h"
#include "overland/soil_moisture.h"
#include "overland/cell_sums.h"
#include "overland/ov_source.h"
#include "run/messages.h"
#include "run/clock.h"
#include "run/model.h"
#include "weather/evapo_trans.h"
#include "weather/frozen_ground.h"
#include "weather/hmet_reader.h"
#include "weather/lake_evap.h"
#include "weather/melt_packets.h"
#include "weather/snow_melt.h"

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr int end_of_data = -1;

double record_time(const model& m) {
  return julian_date(m.hmet_date[0], m.hmet_date[1], m.hmet_date[2], m.hmet_date[3], 0, 0.0);
}

// A land cell for the hourly means: neither an overland-lake nor a
// channel-lake cell.
bool land_cell(const model& m, int i) {
  const std::size_t k = static_cast<std::size_t>(i);
  if (m.overland_lake_map_on && k < m.oland_lake_new.size() && m.oland_lake_new[k] > 0) return false;
  return channel_lake_of(m, i) == 0;
}

// Means over the land cells for the hourly log line.
struct hourly_means {
  double theta = 0.0;
  double pet = 0.0;     // cm/h
  double aet = 0.0;     // cm/h
  double infil = 0.0;   // cm/h, the infiltration since the previous line
  double bottom = 0.0;  // cm/h, loss through the bottom of the soil buckets
  double frozen = 0.0;  // frozen-ground index
  double theta_upper = 999.99;  // water content of the upper and lower soil buckets
  double theta_lower = 999.99;  // (999.99: no cell has that bucket)
  int cells = 0;
};

hourly_means land_means(model& m) {
  hourly_means s;
  const int n = m.num_cells;
  const bool theta = covers_cells(m.surf_moisture, n);
  const bool et = covers_cells(m.pet_rate, n) && covers_cells(m.et_cell_b, n);
  const bool buckets = m.soil_moist_acct && covers_cells(m.sm_storage_1, n) && covers_cells(m.sm_storage_2, n) &&
                       covers_cells(m.deep_perc_cum, n);
  double upper = 0.0;
  double lower = 0.0;
  double drained = 0.0;  // cm drained below the lower buckets so far, summed over the land cells
  int upper_cells = 0;
  int lower_cells = 0;
  const bool frozen = covers_cells(m.frozen_ground_index, n);
  for (int i = 1; i <= n; ++i) {
    if (!land_cell(m, i)) continue;
    const std::size_t k = static_cast<std::size_t>(i);
    if (theta) {
      if (std::isnan(m.surf_moisture[k])) {
        write_console(m, quiet_rule::driver, format_text("Theta_all for cell %d is not a number \n", i));
      } else {
        s.theta += m.surf_moisture[k];
      }
    }
    if (et) {
      s.pet += m.pet_rate[k] * 3600.0;
      s.aet += m.et_cell_b[k] * 3600.0;
    }
    if (buckets) {
      const bucket_depths d = cell_bucket_depths(m, i);
      if (d.upper > 0.0) {
        upper += m.sm_storage_1[k] / d.upper;
        ++upper_cells;
      }
      if (d.lower > 0.0) {
        lower += m.sm_storage_2[k] / d.lower;
        ++lower_cells;
      }
      drained += m.deep_perc_cum[k];
    }
    if (frozen) s.frozen += m.frozen_ground_index[k];
    ++s.cells;
  }
  if (s.cells > 0) {
    const double c = s.cells;
    s.theta /= c;
    s.pet /= c;
    s.aet /= c;
    // What infiltrated and what the lower buckets drained since the
    // previous line, cm/h: an hour in which no water entered the soil
    // shows none, whatever rate the last infiltration call had.
    const double hours = (m.current_time - m.hmet_last_time) * 24.0;
    if (hours > 0.0) s.infil = 100.0 * m.inf_land_depth_hour / c / hours;
    if (buckets && hours > 0.0) s.bottom = (drained - m.hourly_drained_cm) / c / hours;
    s.frozen /= c;
  }
  if (buckets) m.hourly_drained_cm = drained;
  m.inf_land_depth_hour = 0.0;
  if (upper_cells > 0) s.theta_upper = upper / upper_cells;
  if (lower_cells > 0) s.theta_lower = lower / lower_cells;
  return s;
}

// A value for the hourly lines: a number that is not finite is shown as 0.
double shown(double v) { return std::isfinite(v) ? v : 0.0; }

// The hourly log line of a long-term run.
void write_hourly_log(model& m) {
  const int* d = m.current_date;
  const hourly_means s = land_means(m);
  if (m.soil_moist_acct || m.richards_on) {
    if (!console_silenced(m, quiet_rule::driver))
      print_console(format_text("%d/%d/%d %2d:00 PET cm/h %6.4lf AET cm/h %6.4lf Infil cm/h %6.4lf Theta %5.2lf \n",
                                d[0], d[1], d[2], d[3], shown(s.pet), shown(s.aet), shown(s.infil),
                                shown(s.theta)));
    if (m.evap_out_file.file != nullptr) {
      std::string line = format_text("%d/%d/%d  %2d:00 %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf %12.6lf", d[0],
                                     d[1], d[2], d[3], shown(s.theta), shown(s.pet), shown(s.aet), shown(s.infil),
                                     shown(s.bottom), shown(s.frozen), shown(m.air_temp));
      if (m.soil_moist_acct) line += format_text("%12.6lf   %12.6lf", shown(s.theta_upper), shown(s.theta_lower));
      line += "\n";
      std::fwrite(line.data(), 1, line.size(), m.evap_out_file.file);
    }
  } else if (!console_silenced(m, quiet_rule::driver)) {
    print_console(format_text("longterm %d/%d/%d  %2d:00 Avg. Soil Moisture: %7.2lf  \n", d[0], d[1], d[2], d[3],
                              shown(s.theta)));
  }
  if (m.flush_buffer_on && m.flush_buffer > 0) {
    ++m.flush_count;
    if (m.flush_count >= m.flush_buffer) {
      std::fflush(stdout);
      m.flush_count = 0;
    }
  }
}

// The first weather record of a run with a START_DATE is the one at the
// start: the records before it are passed over. False (with the run stopped)
// when the data hold no record at the start.
bool skip_to_start(model& m) {
  const double tolerance = m.step_days;
  // The records are in time order: at most hmet_line_count reads.
  for (int reads = 0; reads <= m.hmet_line_count; ++reads) {
    const int got = read_hmet_record(m);
    if (global_error.fatal) return false;
    if (got == end_of_data) break;
    const double t = record_time(m);
    if (std::fabs(t - m.current_time) < tolerance) return true;
    if (t > m.current_time) break;
  }
  const int* d = m.current_date;
  stop_with_message(m, format_text("Error: the weather file holds no record at the start of the run (%d/%d/%d "
                                   "%2d:%02d); the START_DATE and START_TIME cards must name the time of one of its "
                                   "records, to within one model step.  Program terminated.\n",
                                   d[1], d[2], d[0], d[3], d[4]));
  return false;
}

// The redistribution scheme takes the melt water from each cell's initial
// content: a content outside [residual, porosity] (a MOISTURE map read as
// given in a long-term run) is brought into that range first.
void repair_redist_moisture(model& m) {
  const int n = std::min(m.num_cells, static_cast<int>(m.init_moisture.size()) - 1);
  for (int i = 1; i <= n; ++i) {
    if (!covers_cells(m.porosity, i) || !covers_cells(m.resid_sat, i)) break;
    const std::size_t k = static_cast<std::size_t>(i);
    double& theta = m.init_moisture[k];
    const double thr = m.resid_sat[k];
    const double phi = m.porosity[k];
    if (theta < thr || theta > phi) bring_redist_moisture_into_range(i, theta, thr, phi);
  }
}

// The snow model gave its first melt water of the run: the overland and
// infiltration steps (and the constituent and drain steps that follow them)
// start again one model step from now, and the redistribution scheme's
// initial contents are brought into range (or, in a dry gap after an event,
// taken from the soil buckets).
void restart_after_first_melt(model& m) {
  const double step = m.dt_copy / seconds_per_day;
  m.ov_last_time = m.current_time;
  m.ov_timestep = m.dt_copy;
  m.ov_timestep_days = step;
  m.ov_next_time = m.current_time + step;
  m.inf_last_time = m.current_time;
  m.inf_timestep = m.dt_copy;
  m.inf_timestep_days = step;
  m.inf_next_time = m.current_time + step;
  if (m.ov_con_trans) {
    for (double& t : m.con_next_times) t = m.current_time + step;
    m.con_route_next_time = m.current_time + step;
    restart_ov_con_clocks(m, true);
  }
  if (m.storm_sewer_on) {
    bool inlets = false;
    const int links = std::min(static_cast<int>(m.nnodes.size()) - 1, m.inlet_type.cols());
    for (int k = 1; k <= links && !inlets; ++k) {
      const int last = std::min(m.nnodes[static_cast<std::size_t>(k)] + 1, m.inlet_type.rows());
      for (int j = 1; j <= last; ++j) {
        const int type = m.inlet_type[j][k];
        if (type != 0 && type <= 776) {
          inlets = true;
          break;
        }
      }
    }
    if (inlets) {
      m.sewer_last_time = m.current_time;
      m.sewer_next_time = m.current_time + step;
    }
  }
  // A wetting profile let go in a dry gap after an event starts again from
  // the buckets, as it does when water comes back by any other way.
  if (m.inf_redist_on && m.soil_moist_acct && !m.inf_redist_ready && m.events_done >= 1)
    restart_redistribution(m);
  else if (m.inf_redist_on)
    repair_redist_moisture(m);
}

}  // namespace

void hydromet_step(model& m) {
  if (!m.long_term) return;
  if (!(m.step_days > std::fabs(m.hmet_next_time - m.current_time))) return;

  // 1-2. The next record; in a run with a START_DATE the first one used is
  // the record at the start.
  const double last_record_time = m.hmet_last_time;
  int got = 0;
  if (m.start_date_given && !m.hmet_start_skipped) {
    m.hmet_start_skipped = 1;
    if (!skip_to_start(m)) return;
  } else {
    m.hmet_start_skipped = 1;
    got = read_hmet_record(m);
    if (global_error.fatal) return;
  }

  if (got == end_of_data) {
    // 3. The data have ended: a last event still raining finishes first.
    if (m.rain_event_active && m.events_done == m.num_events) {
      m.hmet_next_time = -10.0;
    } else {
      m.keep_running = 0;
      note_run_end(m, "the weather data ended");
      print_console("End of meteorology data reached.  WADRO terminated\n");
    }
  } else {
    // 4. The hour's log line, evapotranspiration and lake evaporation.
    write_hourly_log(m);
    m.air_temp = evapo_trans(m);
    if (global_error.fatal) return;
    if (m.lakes_on) lake_evap_step(m);
    if (global_error.fatal) return;
    if (m.sacramento_on) {
      // The Sacramento model's demand: the land cells' mean potential
      // evapotranspiration over the hour, cm.
      double sum = 0.0;
      int cells = 0;
      if (covers_cells(m.pet_rate, m.num_cells)) {
        for (int i = 1; i <= m.num_cells; ++i) {
          if (!land_cell(m, i)) continue;
          sum += m.pet_rate[static_cast<std::size_t>(i)] * 3600.0;
          ++cells;
        }
      }
      m.sac_et_demand = cells > 0 ? sum / cells : 0.0;
    }
    m.hmet_last_time = m.current_time;
    m.hmet_next_time = m.current_time + m.hmet_timestep_days;
    ++m.hmet_mode;
  }

  // 5. Frozen ground, also at the end of the data.
  update_frozen_ground(m);
  if (global_error.fatal) return;

  // 6. Snow of the hours without rain.
  if (m.snowfall_flag && (m.rain_event_active == 0 || m.precip_state == 0)) {
    const double seconds = (m.current_time - last_record_time) * seconds_per_day;
    m.snow_busy = 1;
    m.snowfall_flag = snow_melt(m, seconds, true);
    m.snow_busy = 0;
    if (global_error.fatal) return;
    if (m.snow_melt_entered && !m.snow_first_melt_seen) {
      m.snow_first_melt_seen = 1;
      restart_after_first_melt(m);
    }
  }

  // 7. No snow left: the packet tables start empty.
  if (m.eb_snow != 1 && m.precip_state == 0 && m.snowfall_flag == 0) {
    if (m.hmet_ascii || m.orogvar_hmet || sum_melt_packets(m, 1, "ONE") > 0.0) clear_melt_packets(m);
  }
}
