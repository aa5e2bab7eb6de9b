#include "run/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/julian.h"
#include "run/messages.h"
#include "overland/open_share.h"
#include "run/model.h"
#include "core/text_format.h"
#include "output/output_steps.h"
#include "weather/rain_cells.h"

void advance_clock(model& m) {
  if (m.clock_calls != 0) {
    ++m.step_count;
    ++m.event_step_count;
    m.current_time = m.step_count * m.dt_days + m.start_time;
    m.elapsed_minutes = m.step_count * m.dt / 60.0;
  }
  ++m.clock_calls;
  derive_calendar_date(m);
}

void derive_calendar_date(model& m) {
  int* d = m.current_date;
  calendar_date(m.current_time, d[0], d[1], d[2], d[3], d[4], m.current_seconds);
  m.current_second = static_cast<int>(m.current_seconds);
  m.day_of_year = day_of_year(d[0], d[1], d[2]);
}

void jump_clock_to(model& m, double time) {
  if (!(m.dt_days > 0.0) || !(time > m.current_time)) return;
  const double steps = std::round((time - m.start_time) / m.dt_days);
  if (!(steps < static_cast<double>(std::numeric_limits<int>::max()))) return;
  m.step_count = static_cast<int>(steps);
  m.current_time = time;
  m.elapsed_minutes = m.step_count * m.dt / 60.0;
  derive_calendar_date(m);
}

// init_event: event_init.cpp.

void track_peaks(model& m) {
  if (m.ov_outflow > m.event_peak_q) {
    m.event_peak_q = m.ov_outflow;
    for (int k = 0; k < 5; ++k) m.event_peak_date[k] = m.current_date[k];
    m.event_peak_date[5] = m.current_second;
    m.event_peak_time = m.current_time;
  }
  if (m.optimize_on && m.in_hyd_location_on && m.chan_explicit_on && !m.optimize_sed_on) {
    const int points = std::min({m.num_hydro_points, static_cast<int>(m.hnode.size()) - 1,
                                 static_cast<int>(m.hlink.size()) - 1, static_cast<int>(m.loc_peak_q.size()) - 1});
    for (int i = 1; i <= points; ++i) {
      const int node = m.hnode[static_cast<std::size_t>(i)];
      const int link = m.hlink[static_cast<std::size_t>(i)];
      if (node < 0 || node > m.qp.rows() || link < 0 || link > m.qp.cols() || m.qp.empty()) continue;
      const double q = m.qp[node][link];
      double& peak = m.loc_peak_q[static_cast<std::size_t>(i)];
      if (q >= peak) peak = q;
    }
  }
}

namespace {

// Depth and discharge extremes over every node of every link. The first node
// scanned seeds all four, so any value range is reported.
void print_stream_extremes(model& m) {
  bool seeded = false;
  m.scan_max_depth = m.scan_min_depth = m.scan_max_flow = m.scan_min_flow = 0.0;
  m.scan_max_depth_node = m.scan_max_depth_link = m.scan_min_depth_node = m.scan_min_depth_link = -1;
  m.scan_max_flow_node = m.scan_max_flow_link = m.scan_min_flow_node = m.scan_min_flow_link = -1;
  const int links = std::min(m.num_links, static_cast<int>(m.nx.size()) - 1);
  for (int link = 1; link <= links; ++link) {
    const int nodes = m.nx[static_cast<std::size_t>(link)];
    for (int node = 1; node <= nodes; ++node) {
      if (node > m.yp.rows() || link > m.yp.cols() || node > m.bel.rows() || link > m.bel.cols() ||
          node > m.qp.rows() || link > m.qp.cols())
        continue;
      // Keeps value as the extreme when it passes it (or seeds it).
      auto take = [&](double value, bool passes, double& extreme, int& at_node, int& at_link) {
        if (seeded && !passes) return;
        extreme = value;
        at_node = node;
        at_link = link;
      };
      const double depth = m.yp[node][link] - m.bel[node][link];
      const double flow = m.qp[node][link];
      take(depth, depth < m.scan_min_depth, m.scan_min_depth, m.scan_min_depth_node, m.scan_min_depth_link);
      take(depth, depth > m.scan_max_depth, m.scan_max_depth, m.scan_max_depth_node, m.scan_max_depth_link);
      take(flow, flow < m.scan_min_flow, m.scan_min_flow, m.scan_min_flow_node, m.scan_min_flow_link);
      take(flow, flow > m.scan_max_flow, m.scan_max_flow, m.scan_max_flow_node, m.scan_max_flow_link);
      seeded = true;
    }
  }
  print_console(format_text("    ==> Max Yp (N %d, L %d) = %lf\n", m.scan_max_depth_node, m.scan_max_depth_link,
                            m.scan_max_depth));
  print_console(format_text("    ==> Min Yp (N %d, L %d) = %lf\n", m.scan_min_depth_node, m.scan_min_depth_link,
                            m.scan_min_depth));
  print_console(
      format_text("    ==> Max Qp (N %d, L %d) = %lf\n", m.scan_max_flow_node, m.scan_max_flow_link, m.scan_max_flow));
  print_console(
      format_text("    ==> Min Qp (N %d, L %d) = %lf\n", m.scan_min_flow_node, m.scan_min_flow_link, m.scan_min_flow));
}

}  // namespace

void print_progress(model& m) {
  const bool channels = m.chan_explicit_on || m.chan_mesh_on;
  if (!channels && m.current_time != m.ov_last_time) return;
  if (channels && m.current_time != m.chan_last_time) return;
  if (m.quiet_on) return;
  if (!m.super_quiet_on && m.toolbox_run != 1) {
    const int* d = m.current_date;
    if (m.qout_cfs_on) {
      print_console(format_text("event %2d elapsed time %8.2lf  %2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d Qout=%10.1lf cfs\n",
                                m.events_done, m.elapsed_minutes, d[1], d[2], d[0], d[3], d[4], m.current_second,
                                m.ov_outflow * m.discharge_output_factor));
    } else {
      print_console(format_text("event %2d elapsed time %8.2lf  %2d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d Qout=%8.2lf cms\n",
                                m.events_done, m.elapsed_minutes, d[1], d[2], d[0], d[3], d[4], m.current_second,
                                m.ov_outflow));
    }
  }
  if (m.flush_buffer_on) {
    ++m.flush_count;
    if (m.flush_count == m.flush_buffer) {
      std::fflush(stdout);
      m.flush_count = 0;
    }
  }
  if (m.run_params.stream_info_on) print_stream_extremes(m);
}

namespace {

double surface_water(const model& m) {
  double sum = 0.0;
  const int n = std::min(m.num_cells, static_cast<int>(m.ov_depth.size()) - 1);
  for (int i = 1; i <= n; ++i)
    sum += m.ov_depth[static_cast<std::size_t>(i)] * m.grid_size * m.grid_size * open_share(m, i);
  return sum;
}

bool channel_still_flowing(const model& m) {
  const int links = std::min(m.num_links, static_cast<int>(m.nx.size()) - 1);
  for (int link = 1; link <= links; ++link) {
    const int nodes = m.nx[static_cast<std::size_t>(link)];
    for (int node = 1; node <= nodes; ++node) {
      if (node > m.qp.rows() || link > m.qp.cols()) continue;
      if (m.qp[node][link] > m.event_min_q) return true;
    }
  }
  return false;
}

// The process clocks wait for the next event's start.
void jump_to_next_event(model& m, bool peak_below_cutoff) {
  if (m.richards_on || m.gw_on || m.ov_point_source_on || m.inf_redist_on || m.chan_busy) return;
  const int next = m.events_done + 1;
  if (next < 1 || next > clock_grid_group::max_events) return;
  m.ov_next_time = m.event_start_times[static_cast<std::size_t>(next)];
  m.ov_last_time = m.ov_next_time - m.step_days;
  if (m.chan_explicit_on) {
    m.chan_next_time = m.ov_next_time;
    if (peak_below_cutoff) m.gw_chan_count = 0;
  }
  // The constituent steps wait with the flow they ride on.
  if (m.ov_con_trans) {
    m.con_next_times[3] = m.ov_next_time;
    m.con_route_next_time = m.ov_next_time;
    restart_ov_con_clocks(m, false);
  }
  if (m.chan_con_trans && (peak_below_cutoff || m.chan_explicit_on)) m.con_route_next_time = m.ov_next_time;
  // So does the nutrient step of the channels: its interval starts anew.
  if (m.chan_con_trans && m.nutrients) {
    m.chan_wq.nsm_next_time = m.ov_next_time;
    m.chan_wq.nsm_last_time = m.ov_last_time;
  }
}

// The running event is over: the end of the pass finishes it.
void end_event(model& m) {
  m.rain_event_active = 0;
  m.event_finished = 1;
  m.event_over = 1;
}

// Whether the run reads hourly weather in its time loop: a long-term run
// with a weather file (a ZEL run, even with LONG_TERM, reads none).
bool reads_weather(const model& m) {
  return m.long_term && (m.hmet_tul || m.hmet_ascii || m.hmet_ascii_pet || m.hmet_surfaways || m.hmet_samson);
}

// A rule that gives up on a year without end says so on the console and
// in the summary's warnings.
void warn_at_run_end(model& m, const std::string& text) {
  print_console(text + "\n");
  m.ground_warnings.push_back("-" + text + "\n\n");
}

constexpr double watch_day = 1.0;        // the span of one mean, days
constexpr double longest_watch = 366.0;  // no rule holds an event longer, days

// A watch of the values one rule judges (model::day_to_day_watch), fed on
// every pass that rule holds the event: begin_watch_pass readies its sums
// for `n` values (a new event, or a new run, starts a new watch), the caller
// adds this pass's values to w.sums, and end_watch_pass closes the pass. At
// the end of each day the day's mean of every value is compared with the
// day before's; once all lie within `tolerance` the watch has settled, and
// stays so for the event. A watch that has not settled a year after its
// first pass gives up, with a warning naming `what`.
void begin_watch_pass(const model& m, model::day_to_day_watch& w, std::size_t n) {
  if (w.event == m.events_done && w.first >= 0.0 && m.current_time >= w.first && w.sums.size() == n) return;
  w.event = m.events_done;
  w.first = w.since = m.current_time;
  w.passes = 0;
  w.has_day = false;
  w.settled = false;
  w.sums.assign(n, 0.0);
  w.last_means.assign(n, 0.0);
}

bool end_watch_pass(model& m, model::day_to_day_watch& w, double tolerance, const char* what) {
  if (w.settled) return true;
  ++w.passes;
  if (m.current_time - w.since >= watch_day - 0.5 * m.dt_days) {
    bool settled = w.has_day;
    for (std::size_t k = 0; k < w.sums.size(); ++k) {
      const double mean = w.sums[k] / w.passes;
      if (!(std::fabs(mean - w.last_means[k]) <= tolerance)) settled = false;
      w.last_means[k] = mean;
      w.sums[k] = 0.0;
    }
    w.has_day = true;
    w.since = m.current_time;
    w.passes = 0;
    w.settled = settled;
  }
  if (!w.settled && m.current_time - w.first >= longest_watch) {
    const std::string text = format_text(
        "Warning: %s had not settled from one day's mean to the next a year after the outlet flow fell below "
        "EVENT_MIN_Q, with no weather data to end the run; the event ends there.",
        what);
    warn_at_run_end(m, text);
    w.settled = true;
  }
  return w.settled;
}

// Whether the water standing on the surface still changes: its daily mean
// moves by more than the share of the rain the standing-water rule allows
// (5 per cent) from one day to the next. Water held in a closed depression,
// a pond the land cannot drain, settles so.
bool surface_settled(model& m, double standing_share) {
  model::day_to_day_watch& w = m.surface_watch;
  begin_watch_pass(m, w, 1);
  w.sums[0] += m.surface_volume;
  return end_watch_pass(m, w, standing_share * m.rain_volume, "the water standing on the surface");
}

// Whether the channel's flows still change: the daily mean of every node's
// flow within EVENT_MIN_Q (at least 1e-9 m3/s) of the day before's. A steady
// source, taken up by a withdrawal before it reaches the outlet, settles
// so; a wave still on its way to the outlet does not.
bool channel_settled(model& m) {
  model::day_to_day_watch& w = m.channel_watch;
  const int links = std::min(m.num_links, static_cast<int>(m.nx.size()) - 1);
  std::size_t n = 0;
  for (int link = 1; link <= links; ++link)
    for (int node = 1; node <= m.nx[static_cast<std::size_t>(link)]; ++node)
      if (node <= m.qp.rows() && link <= m.qp.cols()) ++n;
  begin_watch_pass(m, w, n);
  std::size_t k = 0;
  for (int link = 1; link <= links; ++link)
    for (int node = 1; node <= m.nx[static_cast<std::size_t>(link)]; ++node)
      if (node <= m.qp.rows() && link <= m.qp.cols()) w.sums[k++] += m.qp[node][link];
  return end_watch_pass(m, w, std::max(m.event_min_q, 1e-9), "the flow of a channel node");
}

// Whether the outlet flow has settled: its mean over a day within
// EVENT_MIN_Q (at least 1e-9 m3/s) of the day before's. A source that
// swings (a held cell's outflow rising and falling with its neighbours)
// settles as a steady one does, within two days; a recession whose daily
// mean still falls by more than the cutoff runs on. Called on the passes
// after the weather data (or, without weather, the rain) have ended. A
// flow that never settles ends a year on, with a warning, so that no run
// goes on without end.
bool flow_has_settled(model& m) {
  constexpr double day = 1.0;
  constexpr double longest_days = 366.0;
  const double q = m.ov_outflow;
  if (m.settled_first < 0.0 || m.current_time < m.settled_first) {
    m.settled_first = m.settled_since = m.current_time;
    m.settled_sum = 0.0;
    m.settled_passes = 0;
    m.settled_last_mean = -1.0;
  }
  m.settled_sum += q;
  ++m.settled_passes;
  if (m.current_time - m.settled_since >= day - 0.5 * m.dt_days) {
    const double mean = m.settled_sum / m.settled_passes;
    const bool settled = m.settled_last_mean >= 0.0 &&
                         std::fabs(mean - m.settled_last_mean) <= std::max(m.event_min_q, 1e-9);
    m.settled_last_mean = mean;
    m.settled_since = m.current_time;
    m.settled_sum = 0.0;
    m.settled_passes = 0;
    if (settled) {
      note_run_end(m, "the outlet flow settled after the rain (and any weather data) had ended");
      return true;
    }
  }
  if (m.current_time - m.settled_first < longest_days) return false;
  const std::string text = format_text(
      "Warning: the outlet flow (%.4g m3/s) had not settled within EVENT_MIN_Q from one day's mean to the next in "
      "the year after the weather data ended; the run ends there.",
      q);
  warn_at_run_end(m, text);
  note_run_end(m, "the outlet flow had not settled a year after the weather data ended");
  return true;
}

}  // namespace

void note_run_end(model& m, const std::string& rule) {
  if (!m.run_end_rule.empty()) return;  // the first rule that ends the run is its cause
  m.run_end_rule = rule;
  m.run_end_flow = m.ov_outflow;
}

void check_simulation_end(model& m) {
  // The step that reaches END_TIME is the last (the clock's sum may round
  // it a hair short): a step ending on END_TIME takes no rain from after it.
  if (m.end_time_on && m.current_time >= m.end_julian - 1e-3 * m.dt_days) {
    end_event(m);
    m.keep_running = 0;
    note_run_end(m, "END_TIME reached");
    return;
  }
  if (!m.long_term && !m.zel_on && m.current_time >= m.event_end_time) {
    end_event(m);
    m.keep_running = 0;
    note_run_end(m, "TOT_TIME reached");
  }
  if ((m.long_term || m.zel_on) && m.rain_event_active && (m.precip_state == 0 || m.precip_state == 3)) {
    const bool last_event = m.events_done == m.num_events;
    // Once the weather data have ended nothing keeps the run going.
    const bool weather_ended = m.hmet_next_time == -10.0;
    if (m.ov_outflow < m.event_min_q) {
      // Two rules hold the event: its rain still standing on the surface
      // (the last event), and, when its outlet never reached the cutoff, a
      // channel node still carrying more than the cutoff. Without weather
      // data nothing else ends the run, so each holds only while what it
      // watches still changes from one day to the next.
      constexpr double standing_share = 0.05;
      const bool no_weather = !reads_weather(m);
      bool standing = false;
      if (last_event) {
        m.surface_volume = surface_water(m);
        standing = !weather_ended && m.rain_volume > 0.0 &&
                   m.surface_volume - m.event_initial_volume >= standing_share * m.rain_volume &&
                   !m.water_table_on && !m.sacramento_on;
      }
      const bool peak_below = m.event_peak_q < m.event_min_q;
      const bool flowing = peak_below && m.chan_explicit_on && !weather_ended && channel_still_flowing(m);
      const bool standing_settled = standing && no_weather && surface_settled(m, standing_share);
      const bool flowing_settled = flowing && no_weather && channel_settled(m);
      const bool goes_on = (standing && !standing_settled) || (flowing && !flowing_settled);
      if (goes_on) {
        m.keep_running = 1;
      } else {
        end_event(m);
        if (last_event) {
          m.keep_running = 0;
          std::string rule = "the outlet flow fell below EVENT_MIN_Q after the last event's rain";
          if (standing_settled || flowing_settled)
            rule += std::string(", and ") +
                    (standing_settled && flowing_settled ? "the water standing on the surface and the channel's flows"
                     : standing_settled                  ? "the water standing on the surface"
                                                         : "the channel's flows") +
                    " had settled from one day to the next (no weather data to end the run)";
          note_run_end(m, rule);
          if (m.toolbox_run != 1)
            std::fputs(peak_below ? "simulation ended normally; peak flow after last event fell below cutoff value.\n"
                                  : "simulation ended normally; end of data for last event reached\n",
                       stdout);
        }
        if (peak_below && m.soil_moist_acct) m.next_moisture_reset = 1;
        jump_to_next_event(m, peak_below);
      }
    } else if (last_event && (m.water_table_on || m.sacramento_on) && weather_ended) {
      end_event(m);
      m.keep_running = 0;
      note_run_end(m, "the weather data ended (a water table or the Sacramento stores keep the outlet flowing)");
    } else if (last_event && (weather_ended || !reads_weather(m)) && flow_has_settled(m)) {
      // Nothing is left to recede: the flow is what a steady source gives.
      end_event(m);
      m.keep_running = 0;
      if (m.toolbox_run != 1) std::fputs("simulation ended normally; end of data for last event reached\n", stdout);
    }
  }
  // No event running and none left to come (a START_DATE after the last
  // event's start): the run ends with its weather data.
  if ((m.long_term || m.zel_on) && !m.rain_event_active && m.events_done >= m.num_events &&
      m.hmet_next_time == -10.0) {
    m.keep_running = 0;
    note_run_end(m, "the weather data ended with no event left to run");
  }
  if (m.event_finished) step_analyzers(m, 4);
}

// finish_event: event_end.cpp.
