#include "core/clock.h"

#include <cmath>
#include <cstdio>

#include "core/julian.h"
#include "core/model.h"
#include "output/output_steps.h"

void advance_clock(model& m) {
  if (m.clock_calls != 0) {
    ++m.step_count;
    ++m.event_step_count;
    ++m.chan_step_count;
    m.current_time = m.step_count * m.dt_days + m.start_time;
    m.elapsed_minutes = m.step_count * m.dt / 60.0;
  }
  ++m.clock_calls;
  int* d = m.current_date;
  calendar_date(m.current_time, d[0], d[1], d[2], d[3], d[4], m.current_seconds);
  m.current_second = static_cast<int>(m.current_seconds);
  m.day_of_year = day_of_year(d[0], d[1], d[2]);
}

// Work of the event start that the rest of the run relies on: a single-event
// run learns when it ends. The per-event storages and accumulators are reset
// here by the subsystems that own them as they are built.
void init_event(model& m) {
  if (!(m.step_days > std::fabs(m.current_time - m.event_start_time))) return;
  if (!m.long_term && !m.zel_on) {
    if (m.toolbox_run != 1) std::printf("simulation duration %d minutes\n", m.tot_time);
    m.event_end_time = m.event_start_time + m.tot_time / 1440.0;
  }
}

void track_peaks(model& /*m*/) {}

void print_progress(model& /*m*/) {}

void check_simulation_end(model& m) {
  if (m.end_time_on && m.current_time > m.end_julian) {
    m.event_finished = 1;
    m.event_over = 1;
    m.rain_event_active = 0;
    m.keep_running = 0;
    return;
  }
  if (!m.long_term && !m.zel_on && m.current_time >= m.event_end_time) {
    m.keep_running = 0;
    m.rain_event_active = 0;
    m.event_finished = 1;
    m.event_over = 1;
  }
  if (m.event_finished) step_analyzers(m, 4);
}

void finish_event(model& /*m*/) {}
