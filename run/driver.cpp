#include "run/driver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

#include "channel/channel_routing.h"
#include "channel/channel_steps.h"
#include "run/clock.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/run_info.h"
#include "run/setup_steps.h"
#include "run/teardown.h"
#include "overland/groundwater_step.h"
#include "overland/gw_solver.h"
#include "core/text_format.h"
#include "core/time_series.h"
#include "input/input_steps.h"
#include "input/output_clashes.h"
#include "output/output_steps.h"
#include "overland/overland_steps.h"
#include "overland/redistribution.h"
#include "overland/richards_column.h"
#include "overland/soil_moisture.h"
#include "quality/quality_steps.h"
#include "weather/weather_setup.h"
#include "weather/weather_steps.h"
#include "core/threads.h"

const std::array<loop_step, 31> time_loop_steps = {{
    {"advance_clock", advance_clock},
    {"gage_precip_step", gage_precip_step},
    {"init_event", init_event},
    {"update_rain_rates", update_rain_rates},
    {"apply_rainfall", apply_rainfall},
    {"ov_source_step", ov_source_step},
    {"infiltration_step", infiltration_step},
    {"hydromet_step", hydromet_step},
    {"soil_moisture_step", soil_moisture_step},
    {"sacramento_step", sacramento_step},
    {"congw_step", congw_step},
    {"soil_constituent_step", soil_constituent_step},
    {"overland_flow_step", overland_flow_step},
    {"drain_network_step", drain_network_step},
    {"sed_contam_source_step", sed_contam_source_step},
    {"soil_contam_exchange_step", soil_contam_exchange_step},
    {"overland_contam_step", overland_contam_step},
    {"groundwater_step", groundwater_step},
    {"olake_update_step", olake_update_step},
    {"channel_routing_step", channel_routing_step},
    {"chan_point_source_step", chan_point_source_step},
    {"track_peaks", track_peaks},
    {"channel_constituent_step", channel_constituent_step},
    {"channel_decay_step", channel_decay_step},
    {"channel_wq_routing_step", channel_wq_routing_step},
    {"print_progress", print_progress},
    {"check_simulation_end", check_simulation_end},
    {"exchange_coupled_files", exchange_coupled_files},
    {"finish_event", finish_event},
    {"write_time_series", write_time_series},
    {"write_maps", write_maps},
}};

namespace {

// Analyzer notice bits sent by the driver.
constexpr int notice_setup_done = 8;
constexpr int notice_pass_done = 1;
constexpr int notice_normal_end = 16;
constexpr int notice_error_end = 32;

// The check made after every step: report a standing code, then tell
// whether the run must stop.
bool check_failed() {
  if (global_error.code > 0) report_error(&global_error);
  return global_error.fatal != 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Output interval in steps: minutes converted to steps of dt seconds,
// truncated, and never less than one step.
int interval_steps(double minutes, double dt) {
  const double steps = std::floor(60.0 / dt * minutes);
  if (!(steps >= 1.0)) return 1;
  if (steps >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(steps);
}

bool is_toolbox_option(const std::string& option) {
  return option == "-slm" || option == "-ms" || option == "-tr" || option == "-mlsl";
}

}  // namespace

simulation_run::simulation_run(run_request request)
    : request_(std::move(request)), hooks_(request_.hooks != nullptr ? *request_.hooks : no_hooks_) {}

simulation_run::~simulation_run() {
  if (phase_ != phase::closed) close();
}

// Runs work, turning a step that could not get its storage into a run that
// stops like after any fatal error. False when the run must stop.
template <typename F>
bool simulation_run::guarded(F&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    memory_exhausted();
  } catch (const std::length_error&) {
    memory_exhausted();
  }
  return false;
}

// Runs start-up step n (through the hook when one stands in) and checks;
// false when the run must stop.
template <typename F>
bool simulation_run::startup_step(int n, F&& work) {
  if (!(hooks_.startup && hooks_.startup(*m_, n))) work();
  return !stop_failed();
}

void simulation_run::notice(int bit) {
  if (hooks_.notice) hooks_.notice(*m_, bit);
  step_analyzers(*m_, bit);
}

// The check after a step: true (and the run failed) when it must stop.
bool simulation_run::stop_failed() {
  if (!check_failed()) return false;
  failed_ = true;
  return true;
}

// A step that could not get the storage it needed: the run stops like after
// any fatal error, with its files closed and everything released.
void simulation_run::memory_exhausted() {
  const std::string text = "Error: not enough memory to continue the run.\n";
  print_console(text);
  if (m_) write_summary(*m_, text);
  global_error.code = 4000;
  report_error(&global_error);
  failed_ = true;
}

bool simulation_run::open() {
  if (phase_ != phase::created) return false;
  phase_ = phase::opened;
  start_ = std::chrono::steady_clock::now();
  try {
    m_ = std::make_unique<model>();
  } catch (const std::bad_alloc&) {
    std::fputs("Error: not enough memory for the model object.\n", stdout);
    failed_ = true;
    model_failed_ = true;
    return false;
  }
  model& m = *m_;
  m.replacement = std::move(request_.replacement);
  filter_.emplace(&m.replacement);
  return guarded([&] {
    // The error record, the switches and the folders the project file sets
    // start clear.
    global_error = error_record{};
    pause_flag = 0;
    console_quiet = false;
    reset_project_paths();
    staged_outputs = &m.staging;

    m.toolbox_run = is_toolbox_option(request_.option) ? 1 : 0;
    if (request_.results != nullptr) {
      m.optimize_on = 1;
      m.results_record = request_.results;
    }
    m.project_path = request_.project_path;
    const std::string& path = request_.project_path;

    if (!startup_step(7, [&] { read_run_parameters(path, m); })) return false;
    // The thread count, now that the project has given its bound.
    follow_machine_load(true);
    if (request_.results != nullptr) m.optimize_on = 1;
    if (!startup_step(9, [&] {
          check_project_options(m);
          if (global_error.code == 0) refuse_unbuilt_options(m);
          if (global_error.code == 0 && !global_error.fatal) check_richards_inputs(m);
          if (global_error.code == 0 && !global_error.fatal) check_groundwater_inputs(m);
          if (global_error.code == 0 && !global_error.fatal) check_weather_cards(m);
          if (global_error.code == 0 && !global_error.fatal) check_output_clashes(m);
        }))
      return false;
    if (!startup_step(10, [&] { open_run_files(m); })) return false;
    if (!startup_step(11, [&] {
          print_startup_info(m, path);
          check_time_steps(m);
        }))
      return false;
    if (!startup_step(12, [&] {
          read_grid_inputs(m);
          // The soil schemes' values, now that their maps and tables are read.
          if (global_error.code == 0 && !global_error.fatal) check_redistribution_inputs(m);
          if (global_error.code == 0 && !global_error.fatal) check_bucket_inputs(m);
          if (global_error.code == 0 && !global_error.fatal) prepare_groundwater(m);
          if (global_error.code == 0 && !global_error.fatal) check_lake_constituent_options(m);
        }))
      return false;
    if (!startup_step(13, [&] { write_final_maps(m); })) return false;
    if (!startup_step(15, [&] {
          if (m.all_contam_output_on) {
            if (m.ov_con_trans) name_constituent_maps(m);
            if (m.chan_con_trans) name_constituent_series(m);
          }
        }))
      return false;
    if (!startup_step(16, [&] { build_cell_connectivity(m); })) return false;
    return startup_step(16, [&] { compute_cell_slopes(m); });
  });
}

bool simulation_run::start() {
  if (phase_ != phase::opened || failed_) return false;
  phase_ = phase::started;
  return guarded([&] {
    model& m = *m_;
    if (!startup_step(17, [&] { scan_precip_events(m); })) return false;
    // The run's start is known now, whatever the precipitation mode: the
    // clock stands at it, and relative time series become absolute at it,
    // once per run, before any step (the outlet head of step 19 among
    // them) reads a series.
    m.current_time = run_start_time(m);
    shift_relative_time_series(m.series, m.current_time);
    // The host asked for the event summary alone: written, the run ends
    // without a step and keeps its outputs.
    if (m.zel_summary_written) return false;
    if (!startup_step(18, [&] { init_cell_storages(m); })) return false;
    if (!startup_step(19, [&] {
          load_chan_point_sources(m);
          if (global_error.code == 0 && !global_error.fatal) prepare_channel_routing(m);
        }))
      return false;
    if (!startup_step(20, [&] {
          alloc_run_results(m);
          read_exchange_files(m);
        }))
      return false;
    if (!startup_step(22, [&] { open_xy_outputs(m); })) return false;
    if (!startup_step(23, [&] {
          sum_initial_volume(m);
          init_soil_constituent_mass(m);
          set_start_time(m);
        }))
      return false;
    // The link/node headers carry the start's date, known only now.
    if (!startup_step(14, [&] { write_linknode_headers(m); })) return false;
    if (m.run_params.analyzers_on) read_analyzer_file(m, m.run_params.analyzers);
    notice(notice_setup_done);

    const double init_seconds = seconds_since(start_);
    if (m.replacement.on) print_replacement_usage(m.replacement, m.summary_file, m.toolbox_run);
    write_console(m, quiet_rule::driver, format_text("total time to init(s): %8.1lf\n", init_seconds));
    if (global_error.code != 0) {
      notice(notice_error_end);
      failed_ = true;
      return false;
    }
    write_console(m, quiet_rule::driver, "Running....\n");
    write_summary(m, "Running.... \n\n");
    return true;
  });
}

bool simulation_run::step() {
  if ((phase_ != phase::started && phase_ != phase::stepping) || failed_) return false;
  phase_ = phase::stepping;
  bool going_on = false;
  guarded([&] {
    model& m = *m_;
    follow_machine_load(false);
    const int last = static_cast<int>(time_loop_steps.size());
    for (int s = 1; s <= last; ++s) {
      if (!(hooks_.loop && hooks_.loop(m, s))) time_loop_steps[s - 1].run(m);
      if (s < last && stop_failed()) return false;
    }
    notice(notice_pass_done);
    if (global_error.code != 0 || global_error.fatal) {
      notice(notice_error_end);
      failed_ = true;
      return false;
    }
    // The first time step (the pass after the one at the start time) went
    // through: the outputs replace the previous run's.
    if (!committed_ && m.step_count >= 1) {
      committed_ = true;
      staged_outputs = nullptr;
      if (!commit_staged_outputs(m.staging)) {
        failed_ = true;
        return false;
      }
    }
    going_on = m.keep_running != 0;
    return true;
  });
  if (failed_) return false;
  if (!going_on) phase_ = phase::ended;
  return going_on;
}

bool simulation_run::end() {
  if (phase_ != phase::ended || failed_) return false;
  if (!balance_) balance_ = compute_water_balance(*m_);
  return true;
}

bool simulation_run::report() {
  if (!end()) return false;
  phase_ = phase::reported;
  return guarded([&] {
    write_run_report(*m_, *balance_);
    if (stop_failed()) return false;
    notice(notice_normal_end);
    return true;
  });
}

run_outcome simulation_run::close() {
  if (phase_ == phase::closed) return {global_error.code, failed_};
  phase_ = phase::closed;
  // A run whose model could not be made has nothing to close.
  if (model_failed_) return {0, true};
  // A failed write or close met from here on fails the run.
  const int fatal_before = global_error.fatal;
  global_error.fatal = 0;
  if (m_) close_all_files(*m_);
  if (m_ && !committed_) {
    // A run that stopped before its first full pass leaves the previous
    // results in place; one that ended without a pass keeps its outputs.
    committed_ = true;
    staged_outputs = nullptr;
    if (failed_ || global_error.fatal)
      discard_staged_outputs(m_->staging);
    else
      commit_staged_outputs(m_->staging);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const int toolbox = m_ ? m_->toolbox_run : 0;
  // The run-time line never goes into one of the run's inputs: the project
  // file (whether or not it could be read) or a file its cards name.
  const bool time_file_on = (!m_ || m_->time_file_on != 0) &&
                            !same_file(written_file_name(run_time_file), found_file_name(request_.project_path));
  filter_.reset();
  destroy_model(m_);

  const double total_seconds = seconds_since(start_);
  file_object time_file;
  errno = 0;
  if (time_file_on) {
    if (file_open(time_file, run_time_file, "a")) {
      const std::string line = format_text("total time (s): %8.2lf\n", total_seconds);
      std::fwrite(line.data(), 1, line.size(), time_file.file);
    } else {
      report_write_failure(run_time_file, errno);
    }
  }
  if (!toolbox) {
    if (parallel_run_info.thread_count <= 1)
      std::printf("Run time: %6.2lf(s) \n", total_seconds);
    else
      std::printf("%d: Run time: %6.2lf(s) \n", parallel_run_info.run_id, total_seconds);
  }
  std::fflush(stdout);
  file_close(time_file);
  if (global_error.fatal) failed_ = true;
  global_error.fatal |= fatal_before;
  return {global_error.code, failed_};
}

run_outcome run_simulation(run_request request) {
  simulation_run run(std::move(request));
  if (run.open() && run.start()) {
    while (run.step()) {
    }
    if (run.end()) run.report();
  }
  return run.close();
}

run_outcome run_simulation(const std::string& project_path, run_results* results, const std::string& option,
                           const driver_hooks& hooks) {
  run_request request;
  request.project_path = project_path;
  request.results = results;
  request.option = option;
  request.hooks = &hooks;
  return run_simulation(std::move(request));
}

run_outcome run_simulation(const std::string& project_path, run_results* results, const std::string& option) {
  static const driver_hooks no_hooks;
  return run_simulation(project_path, results, option, no_hooks);
}

namespace {

// The common step must divide a minute evenly, and every process interval
// must be a whole number of steps, so that each process falls due on the
// step grid: a process is due when its next time lies within 0.01 s of the
// clock.
bool whole_steps(double interval, double dt) {
  const double steps = interval / dt;
  return std::fabs(steps - std::round(steps)) <= 1e-9 * std::max(1.0, steps);
}

bool check_step_grid(model& m) {
  if (m.dt > 60.0) {
    set_fatal_error(53);
    return false;
  }
  if (!whole_steps(60.0, m.dt)) {
    // The message shows the step as read: a step with a fraction is not
    // cut to its whole seconds.
    if (m.dt == std::trunc(m.dt)) {
      set_fatal_error(54, static_cast<int>(m.dt));
    } else {
      stop_with_message(m, format_text("\nError: The time step (%g) must be evenly divisible into 60 seconds.\n", m.dt));
    }
    return false;
  }
  auto refuse = [&](const char* card, double interval) {
    stop_with_message(
        m, format_text(
               "\nError: the %s interval of %g seconds is not a whole multiple of the model time step of %g seconds.\n"
               "Every process must fall on the time-step grid.  Change %s or the time step.  Program terminated.\n",
               card, interval, m.dt, card));
    return false;
  };
  if (!whole_steps(m.settings.timestep, m.dt)) return refuse("TIMESTEP", m.settings.timestep);
  if (m.gw_on) {
    if (m.gw_timestep < m.dt) {
      announce(m, quiet_rule::reader,
               format_text("Warning: the GW_TIMESTEP interval of %g seconds is shorter than the model time step; "
                           "the groundwater step uses %g seconds.\n",
                           m.gw_timestep, m.dt));
      m.gw_timestep = m.dt;
    } else if (!whole_steps(m.gw_timestep, m.dt)) {
      return refuse("GW_TIMESTEP", m.gw_timestep);
    }
  }
  return true;
}

// True when the project asks for an output written every MAP_FREQ: a map
// card, the snow temperature maps of a long-term run, the constituent maps
// or the nutrient outputs.
bool writes_maps(const model& m) {
  const run_params_record& rp = m.run_params;
  const bool sediment = rp.soil_erosion_on != 0 && (rp.max_sed_flux_on || rp.net_sed_volume_on || rp.vol_sed_susp_on);
  return rp.depth_on || rp.discharge_on || rp.dis_rain_on || rp.inf_depth_on || rp.rate_of_infil_on ||
         rp.surf_moist_on || rp.gw_output_on || rp.gw_recharge_cum_on || rp.gw_recharge_inc_on ||
         rp.snow_swe_file_on || sediment || (rp.snow_temp_on && rp.long_term_on) || rp.nutrients_on ||
         (rp.all_contam_output_on && rp.ov_con_trans_on);
}

}  // namespace

void check_time_steps(model& m) {
  settings_record& s = m.settings;
  if (s.st_time_step < 0.01) {
    s.st_time_step = s.timestep;
    m.dt = s.timestep;
  } else {
    m.dt = s.st_time_step < s.timestep ? s.st_time_step : s.timestep;
  }
  // A channel step below 0.01 s is taken as "not given" above, so a step
  // this small is always the TIMESTEP card's: its value is shown as given.
  if (!(m.dt > 0.001)) {
    stop_with_message(m, format_text("\nError: TIMESTEP is %g seconds; the time step must be more than 0.001 "
                                     "seconds.  Check your project file.\n",
                                     s.timestep));
    return;
  }
  if (!check_step_grid(m)) return;
  m.rows = s.rows;
  m.cols = s.cols;
  m.dt_copy = m.dt;
  m.tot_time = s.tot_time;

  double hyd_minutes = s.hyd_freq;
  if (hyd_minutes <= 0.0) {
    global_error.code = 55;
    global_error.fatal = 0;
    report_error(&global_error);
    hyd_minutes = 60.0;
  }
  m.hyd_freq = interval_steps(hyd_minutes, m.dt);

  int map_minutes = s.map_freq;
  if (map_minutes == 0) {
    map_minutes = 360;
    // Said (console and the summary's warnings) only to a run that writes
    // maps; a toolbox run prints nothing.
    if (writes_maps(m))
      give_startup_warning(m, "Write solution time step not specified, defaulting to 6 hours (card MAP_FREQ, the "
                              "interval of the map outputs in minutes, is missing or 0).");
  }
  m.outslope = s.outslope;
  m.outrow = s.outrow;
  m.outcol = s.outcol;
  m.map_freq = interval_steps(map_minutes, m.dt);
  if (!(s.outslope >= 1e-9)) {
    set_fatal_error(56);
    return;
  }
  m.grid_size = s.gridsize;
  m.latitude = s.latitude;
  m.longitude = s.longitude;
  // A position is missing when it is (near) zero; western longitudes and
  // southern latitudes are negative and valid.
  if (m.long_term && (!(std::fabs(s.latitude) >= 0.01) || !(std::fabs(s.longitude) >= 0.01))) {
    set_fatal_error(57);
    return;
  }
  m.gmt = s.gmt;
  m.gmt_on = s.gmt_on;
  m.qout_cfs_on = s.qout_cfs_on;
  m.quiet_on = s.quiet_on;
  if (m.long_term && !m.gmt_on) {
    set_fatal_error(58);
    return;
  }
  m.grid_rows = m.rows;
  m.grid_cols = m.cols;
  m.outlet_cell = s.outcol + m.header_cols * (s.outrow - 1);
  // An event run ends TOT_TIME minutes after its start: a missing, zero or
  // negative total would end it before its first step.
  if (!m.long_term && !m.zel_on && s.tot_time < 1)
    stop_with_message(
        m, format_text("\nError: TOT_TIME gives %d minutes; an event simulation needs a total time of at least 1 "
                       "minute.  Program terminated.\n",
                       s.tot_time));
}
