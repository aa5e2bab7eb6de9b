// The model object: the one state record of a simulation run.
//
// Every start-up and time-loop step receives the run's `model` and reads and
// writes its members directly. The members are grouped in records owned by
// the subsystems that fill them; `model` derives from the groups in their
// fixed declaration order, so members are reached flat (`m.dt`,
// `m.summary_file`) and the groups are constructed in that order and
// destroyed in the reverse order. Construction allocates nothing, opens no
// file and prints nothing: it only gives every member its default.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "channel/channel_state.h"
#include "core/file_object.h"
#include "input/cards.h"
#include "input/input_state.h"
#include "output/output_state.h"
#include "overland/overland_state.h"
#include "quality/quality_state.h"
#include "weather/weather_state.h"

struct run_results;

// Group 2: run clock and grid frame, with the working copies of the on/off
// cards.
struct clock_grid_group {
  double dt = 0.0;  // time step, seconds
  double dt_copy = 0.0;
  int rows = 0;
  int cols = 0;
  int tot_time = 0;
  int hyd_freq = 0;  // hydrograph interval, steps
  int map_freq = 0;  // map interval, steps
  int outrow = 0;
  int outcol = 0;
  double outslope = 0.0;
  double elapsed_minutes = 0.0;
  double ov_outflow = 0.0;
  int header_rows = 0;
  int header_cols = 0;
  double grid_north = 0.0;
  double grid_south = 0.0;
  double grid_east = 0.0;
  double grid_west = 0.0;
  int outlet_cell = 0;
  int map_kind = 0;
  int keep_running = 0;
  int clock_calls = 0;
  double grid_size = 0.0;
  int step_count = 0;
  int event_step_count = 0;
  int chan_step_count = 0;
  double rain_volume = 0.0;
  double rain_volume_total = 0.0;
  double rain_volume_run = 0.0;
  double first_rain_time = 0.0;
  // Working copies of the on/off cards.
  int units = 0;
  int long_term = 0;
  double gmt = 0.0;
  int gmt_on = 0;
  int qout_cfs_on = 0;
  int quiet_on = 0;
  int optimize_on = 0;
  int end_time_on = 0;
  double end_julian = 0.0;  // END_TIME as a Julian date
  // Event state of the end test.
  int events_done = 0;
  int event_finished = 0;
  int event_over = 0;
  int rain_event_active = 0;
  double first_event_time = 0.0;  // Julian days
  double event_end_time = 0.0;    // Julian days, single-event runs
  static constexpr int max_events = 2000;
  std::array<double, max_events + 1> event_start_times{};  // Julian start of event k, 1-based
};

// Groups 16 to 18: the card records of the project file.
struct card_records_group {
  run_params_record run_params;
  settings_record settings;
  precip_record precip_params;
};

// Group 23: grid, mask and run control.
struct run_control_group {
  int grid_rows = 0;
  int grid_cols = 0;
  int num_cells = 0;
  std::vector<int> mask;  // numbered watershed mask with its border ring
  std::string project_path;
  int nutrients = 0;
  int super_quiet_on = 0;
  int toolbox_run = 0;
  run_results* results_record = nullptr;  // the caller's record, not owned
  int all_contam_output_on = 0;
};

struct model : run_files_group,              // 1
               clock_grid_group,             // 2
               channel_output_group,         // 3
               overland_state_group,         // 4
               overland_constituent_group,   // 5
               constituent_map_group,        // 6
               storm_drain_group,            // 7
               channel_network_group,        // 8
               lake_group,                   // 9
               channel_constituent_group,    // 10
               precipitation_group,          // 11
               sediment_group,               // 12
               channel_sediment_group,       // 13
               snow_group,                   // 14
               output_switch_group,          // 15
               card_records_group,           // 16 to 18
               input_paths_group,            // 19
               groundwater_group,            // 20
               conceptual_group,             // 21
               soil_types_group,             // 22
               run_control_group {           // 23
  model() = default;
  model(const model&) = delete;
  model& operator=(const model&) = delete;
};
