// The start of the run: the water on the surface at the start, the moment
// the simulation starts (by precipitation mode) and the clocks of the
// processes that act at their own intervals, so that the first pass finds
// every process due at the start.
#include <algorithm>
#include <climits>
#include <string>

#include "channel/channel_routing.h"
#include "core/julian.h"
#include "quality/chan_wq_routing.h"
#include "run/clock.h"
#include "run/event_storages.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "core/errors.h"

namespace {

constexpr double seconds_per_day = 86400.0;

// The surface's water at the start, as the events count it: a channel
// lake's cells hold that lake's water; the water on an overland lake's cell
// is the surface's until the lake takes it in.
double cell_volume_sum(const model& m) {
  const int n = m.num_cells;
  if (n <= 0 || static_cast<int>(m.ov_depth.size()) < n + 1) return 0.0;
  const double area = m.grid_size * m.grid_size;
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += cell_surface_water(m, i, area);
  return sum;
}

double event_start(const model& m, int k) {
  if (k < 1 || k > clock_grid_group::max_events) return m.current_time;
  return m.event_start_times[static_cast<std::size_t>(k)];
}

}  // namespace

void sum_initial_volume(model& m) { m.initial_surface_volume = cell_volume_sum(m); }

double run_start_time(const model& m) {
  const settings_record& s = m.settings;
  const double start_date = julian_date(s.start_year, s.start_month, s.start_day, s.start_hour, s.start_minute, 0.0);
  double t = 0.0;
  if (m.long_term) {
    const int* h = m.hmet_start_date;
    t = s.start_year != 0 ? start_date : julian_date(h[0], h[1], h[2], h[3], 0, 0.0);
  } else if (!m.uniform_rain_on) {
    t = m.event_start_times[1];
  } else {
    t = start_date;
  }
  if (m.zel_on) {
    const int k = m.zel_event_num_on ? m.zel_event_num_mode : 1;
    // Uniform rain's one event starts at the start date.
    if (k == 1 && m.uniform_rain_on && !m.long_term) return start_date;
    if (k >= 1 && k <= clock_grid_group::max_events) t = m.event_start_times[static_cast<std::size_t>(k)];
  }
  return t;
}

void set_start_time(model& m) {
  const settings_record& s = m.settings;
  m.start_date_given = 0;
  m.start_event = 0;

  // 1-2. The first event's start (the first weather record in long-term runs).
  if (m.long_term) {
    const int* h = m.hmet_start_date;
    m.first_event_time = julian_date(h[0], h[1], h[2], h[3], 0, 0.0);
    m.start_hhmm = h[3] * 100;
    m.start_yyyymmdd = h[0] * 10000 + h[1] * 100 + h[2];
    m.hmet_end_time = julian_date(m.hmet_date[0], m.hmet_date[1], m.hmet_date[2], m.hmet_date[3], 0, 0.0);
    if (s.start_year != 0) {
      m.start_date_given = 1;
      m.current_date[0] = s.start_year;
      m.current_date[1] = s.start_month;
      m.current_date[2] = s.start_day;
      m.current_date[3] = s.start_hour;
      m.current_date[4] = s.start_minute;
      m.current_seconds = 0.0;
      m.start_hhmm = s.start_hour * 100 + s.start_minute;
      m.start_yyyymmdd = s.start_year * 10000 + s.start_month * 100 + s.start_day;
      m.current_time = julian_date(s.start_year, s.start_month, s.start_day, s.start_hour, s.start_minute, 0.0);
      // The first event starting at or after the start date. A start after
      // every event leaves no event pending: start_event is one past the last.
      const int last = m.num_events < clock_grid_group::max_events ? m.num_events : clock_grid_group::max_events;
      m.start_event = 1;
      while (m.start_event <= last && m.event_start_times[static_cast<std::size_t>(m.start_event)] < m.current_time)
        ++m.start_event;
    }
  } else if (!m.uniform_rain_on) {
    m.first_event_time = m.event_start_times[1];
  } else {
    // Uniform rain: one event, event 1, from START_DATE and START_TIME.
    m.first_event_time = julian_date(s.start_year, s.start_month, s.start_day, s.start_hour, s.start_minute, 0.0);
    m.event_start_times[1] = m.first_event_time;
    m.event_start_time = m.first_event_time;
    m.num_events = 1;
  }
  const bool no_event_pending = m.start_date_given && m.start_event > m.num_events;

  // 3. The run state.
  m.ov_outflow = 0.0;
  m.ov_surface_outflow = 0.0;
  m.event_finished = 0;
  m.rain_event_active = 0;
  m.dt_days = m.dt / seconds_per_day;
  m.step_days = 1.1574074074074074e-7;

  // 4. The start (the one rule that the run driver also shifts the
  // relative time series by, before any step reads a series).
  m.current_time = run_start_time(m);
  const double t = m.current_time;

  // 5-6. Overland clock.
  m.ov_timestep = s.timestep;
  m.ov_timestep_days = s.timestep / seconds_per_day;
  const bool wet = m.surface_water_at_start || m.exfil_at_start;
  const double first_event = m.start_date_given ? (no_event_pending ? t : event_start(m, m.start_event))
                                                : m.event_start_times[1];
  if (m.long_term && !wet && !m.start_date_given) {
    m.ov_next_time = m.event_start_times[1];
    m.ov_last_time = m.ov_next_time - m.ov_timestep_days;
  } else if (m.long_term && !wet) {
    m.ov_last_time = first_event;
    m.ov_next_time = m.ov_last_time + m.ov_timestep_days;
  } else {
    m.ov_next_time = t;
    m.ov_last_time = t - m.ov_timestep_days;
  }

  // 8-9. Weather and groundwater clocks.
  if (m.long_term) {
    m.hmet_timestep = 3600.0;
    m.hmet_timestep_days = 1.0 / 24.0;
    m.hmet_next_time = t;
    m.hmet_last_time = t - 1.0 / 24.0;
  }
  if (m.gw_on) {
    m.gw_last_time = t;
    m.gw_next_time = t + m.gw_timestep / seconds_per_day;
  }

  // 10. Precipitation.
  if (m.uniform_rain_on) {
    m.rain_event_active = 1;
    m.raining = 1;
    m.precip_state = 1;
    m.uniform_rain_steps = 1;
    m.events_done = 1;
    // Steps of rain; a duration longer than any run is held in an int.
    const double steps = m.ov_timestep > 0.0 ? m.rain_duration * 60.0 / m.ov_timestep : 0.0;
    m.num_periods = steps < INT_MAX - 1 ? static_cast<int>(steps) : INT_MAX - 1;
    m.next_precip_time = t;
    if (s.start_year == 0) {
      raise_own_message(
          "You did not specify the starting date and time in the\n"
          "project file.  You must do this for simulations with\n"
          "uniform precipitation using the START_DATE and START_TIME\n"
          "cards.  Edit the project file.   Program terminated.\n");
      return;
    }
  } else {
    m.next_precip_time = event_start(m, m.zel_event_num_on ? m.zel_event_num_mode : 1);
    if (m.start_date_given) {
      m.next_precip_time = first_event;
      m.events_done = m.start_event - 1;
    }
    m.precip_state = 0;
  }

  // 11. The other process clocks.
  if (m.green_ampt_on || m.inf_redist_on || m.multi_layer_on || m.richards_on) {
    m.inf_timestep = s.timestep;
    if (m.richards_on && m.long_term && !wet) {
      m.inf_timestep = 3600.0;
      if (m.gw_on && m.gw_timestep < m.inf_timestep) m.inf_timestep = m.gw_timestep;
    }
    m.inf_timestep_days = m.inf_timestep / seconds_per_day;
    m.inf_last_time = (!m.long_term || wet || m.richards_on) ? t : first_event;
    m.inf_next_time = m.inf_last_time + m.inf_timestep_days;
  }
  if (m.gw_on) {
    double interval = m.gw_timestep;
    if (m.inf_timestep > 0.0 && m.inf_timestep < interval && !m.soil_moist_acct) interval = m.inf_timestep;
    m.gw_step_seconds = interval;
    m.gw_step_days = interval / seconds_per_day;
    m.gw_last_time = t;
    m.gw_next_time = t + m.gw_step_days;
  }
  if (m.soil_moist_acct) {
    const bool hourly = m.long_term && !wet;
    m.sm_timestep = hourly ? 3600.0 : m.inf_timestep;
    m.sm_timestep_days = m.sm_timestep / seconds_per_day;
    m.sm_last_time = hourly ? m.hmet_last_time : m.inf_last_time;
    m.sm_next_time = m.sm_last_time + m.sm_timestep_days;
    if (m.start_date_given) {
      m.sm_last_time = t - m.dt_days;
      m.sm_next_time = t;
    }
  }
  // The lumped models' watershed: every active cell.
  if (m.sacramento_on || m.conceptual_gw_on) m.sac.area = m.num_cells * m.grid_size * m.grid_size;
  if (m.sacramento_on) {
    m.sac_timestep = 3600.0;
    m.sac_timestep_days = 1.0 / 24.0;
    m.sac_next_time = t;
  }
  // Both start with the run: a START_DATE after the first weather record
  // would otherwise leave a store's first hour behind the clock for good.
  if (m.conceptual_gw_on) {
    m.congw_timestep = 3600.0;
    m.congw_timestep_days = 1.0 / 24.0;
    m.congw_next_time = t;
  }
  if (m.chan_explicit_on) {
    m.chan_timestep = m.dt;
    if (m.start_date_given) {
      m.chan_last_time = first_event;
    } else if (m.long_term && !m.head_bound_on && !m.chan_pt_on) {
      m.chan_last_time = m.event_start_times[1];
    } else {
      m.chan_last_time = m.first_event_time;
    }
    // A lake standing above its minimum level moves water from the start:
    // the channels step at least a minute at a time from now on.
    if (lake_above_minimum(m)) {
      m.chan_timestep = std::max(m.dt, 60.0);
      m.chan_last_time = t;
    }
    m.chan_timestep_days = m.chan_timestep / seconds_per_day;
    m.chan_next_time = m.chan_last_time + m.chan_timestep_days;
  }
  if (m.storm_sewer_on) {
    m.sewer_timestep = s.timestep;
    m.sewer_timestep_days = s.timestep / seconds_per_day;
    // Tile drains exchange with the groundwater from the start.
    m.sewer_last_time = (!m.long_term || m.exfil_at_start || m.superlink_tiles_on) ? t : first_event;
    m.sewer_next_time = m.sewer_last_time + m.sewer_timestep_days;
  }
  // Constituent clocks follow the flow they ride on.
  if (m.ov_con_trans || m.soil_con_trans || m.nutrients || m.chan_con_trans) {
    m.con_step_seconds = m.ov_timestep;
    m.con_step_days = m.ov_timestep_days;
    m.con_next_times[0] = m.ov_next_time;
    m.con_next_times[1] = m.ov_next_time;
    m.con_next_times[2] = m.soil_con_trans ? m.sm_next_time : m.inf_next_time;
    m.con_next_times[3] = m.ov_next_time;
    m.con_route_next_time = m.chan_con_trans ? m.chan_next_time : m.ov_next_time;
  }
  if (m.zel_event_num_on) {
    m.ov_next_time = t;
    m.ov_last_time = t - m.ov_timestep_days;
    m.inf_last_time = t;
    m.inf_next_time = t + m.dt_days;
    m.chan_last_time = t;
    m.chan_next_time = t + m.dt_days;
  }
  // Each constituent step measures its first interval from one interval
  // before its first run.
  if (m.ov_con_trans || m.soil_con_trans || m.nutrients || m.chan_con_trans) {
    m.con_last_times[0] = m.con_next_times[0] - m.con_step_days;
    restart_ov_con_clocks(m, false);
  }
  if (m.chan_con_trans) start_chan_wq_clocks(m);

  // 12. The loop may run.
  m.keep_running = 1;
  m.clock_calls = 0;
  m.start_time = m.current_time;
  // The calendar date of the start, whatever fixed it: what is dated before
  // the first step (the link/node headers) carries it.
  derive_calendar_date(m);
}
