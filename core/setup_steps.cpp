#include "core/setup_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "core/model.h"

void check_project_options(model& /*m*/) {}
void build_cell_connectivity(model& /*m*/) {}
void compute_cell_slopes(model& /*m*/) {}
void scan_precip_events(model& /*m*/) {}
void init_cell_storages(model& /*m*/) {}
void load_chan_point_sources(model& /*m*/) {}
void alloc_run_results(model& /*m*/) {}
void read_exchange_files(model& /*m*/) {}
void sum_initial_volume(model& /*m*/) {}
// The run's clock at the start: the first event's start, the overland clock
// due at once, and the loop set running. Long-term starts, the precipitation
// clock and the clocks of the other processes join as their subsystems are
// built.
void set_start_time(model& m) {
  m.ov_outflow = 0.0;
  m.event_finished = 0;
  m.rain_event_active = 0;
  m.dt_days = m.dt / 86400.0;
  m.step_days = 1.1574074074074074e-7;
  if (!m.long_term && !m.uniform_rain_on) m.first_event_time = m.event_start_times[1];
  m.current_time = m.first_event_time;
  m.ov_timestep = m.settings.timestep;
  m.ov_timestep_days = m.settings.timestep / 86400.0;
  m.ov_next_time = m.current_time;
  m.ov_last_time = m.current_time - m.ov_timestep_days;
  m.keep_running = 1;
  m.clock_calls = 0;
  m.start_time = m.current_time;
}
