/*
 * Writes the gridded state of the watershed, either as one numbered ASCII grid file per kind and
 * step or as steps appended to dataset files. open_dataset_outputs has to run before the first
 * write_maps, because the dataset form writes only kinds whose m.dataset_open flag is set. On
 * every pass write_maps first raises the flood maxima, then tests the interval and the process
 * index, and only then picks the form. Derived quantities are computed into work arrays of the
 * model just before they are written. Errors travel through global_error, which is tested between
 * the stages.
 */
#include "output/map_out.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "input/watershed_mask.h"
#include "output/map_writers.h"
#include "output/mass_totals.h"
#include "output/nutrient_outputs.h"
#include "output/output_access.h"
#include "weather/hmet_state.h"
#include "core/threads.h"

namespace {

// One map kind of the MAP_TYPE 1 form.
struct grid_map_kind {
  // Stands between the folder and the number in the file name, as in depth.0003.asc.
  const char* word;
  const char* card;     // the card naming the kind's folder
  // A format string with one %s, which takes the path.
  const char* failure;  // printed with the path when the file cannot be opened
};

// The null test matters as much as the switch: the sediment value functions below dereference
// m.sed_params without looking.
bool sediment_maps_on(const model& m) { return m.sed.soil_erosion != 0 && m.sed_params != nullptr; }

// Resizes v to the cell arrays' length when it is shorter.
void ensure_cells(std::vector<double>& v, int num_cells) {
  // Cells are numbered from 1 and slot 0 stays unused, so 100 cells need 101 elements. A negative
  // count is taken as 0.
  const auto n = static_cast<std::size_t>(std::max(0, num_cells)) + 1;
  // The array only grows: values already there are kept and new cells start at 0.
  if (v.size() < n) v.resize(n, 0.0);
}

// Size of the flow from its two components: 3 and 4 give 5.
void fill_discharge_values(model& m) {
  ensure_cells(m.discharge_map_values, m.num_cells);
  const int n = m.num_cells;
  // Both components must reach cell n. If either array is shorter, every cell gets 0 and nothing
  // is read past an end.
  const bool have = m.ov_flow_x.size() > static_cast<std::size_t>(n) && m.ov_flow_y.size() > static_cast<std::size_t>(n);
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    m.discharge_map_values[k] = have ? std::sqrt(m.ov_flow_x[k] * m.ov_flow_x[k] + m.ov_flow_y[k] * m.ov_flow_y[k]) : 0.0;
  }
}

// Incremental recharge of the interval; the previous cumulative recharge
// then becomes the cumulative one.
void fill_recharge_increment(model& m) {
  ensure_cells(m.map_out_values, m.num_cells);
  ensure_cells(m.gw_recharge_prev, m.num_cells);
  for (int i = 1; i <= m.num_cells; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // A cumulative 12.5 over a previous 10.0 gives 2.5. Where ensure_cells has just created the
    // previous array, its zeros make the first increment the whole cumulative amount.
    m.map_out_values[k] = value_at(m.gw_recharge_cum, i) - m.gw_recharge_prev[k];
  }
}

// Sets the base of the next increment. It has to follow the write of the current one; run before
// fill_recharge_increment, it would turn every difference into 0.
void advance_recharge(model& m) {
  ensure_cells(m.gw_recharge_prev, m.num_cells);
  for (int i = 1; i <= m.num_cells; ++i)
    m.gw_recharge_prev[static_cast<std::size_t>(i)] = value_at(m.gw_recharge_cum, i);
}

// Writes one numbered grid; false (after the kind's message and code 4000)
// when the file cannot be opened.
bool write_one_grid(model& m, const std::string& folder, const grid_map_kind& kind, const std::string& number_text,
                    const std::vector<double>& values) {
  const std::string path = map_file_name(folder, kind.word, number_text);
  write_console(m, quiet_rule::reader, format_text("opening file %s\n", path.c_str()));
  // A folder the card names that does not exist yet is made, as the run's
  // output folder is.
  std::string made;
  if (!make_written_folder(path, made)) {
    // The text joins the card to correct with the kind's own message, so both appear together.
    stop_with_message(m, format_text("Error: cannot make the folder %s named by the %s card\n", made.c_str(),
                                     kind.card) +
                             format_text(kind.failure, path.c_str()));
    return false;
  }
  // The file lives only for this call, so no grid file stays open between map steps.
  file_object f;
  if (!file_open(f, path, "w")) {
    stop_with_message(m, format_text(kind.failure, path.c_str()));
    return false;
  }
  // Writes the cell values as well as the header lines, so nothing more is needed before the
  // close.
  write_ascii_grid_header(f, grid_frame_of(m), values);
  file_close_checked(f);
  return true;
}

// The sediment record's per-cell values as the maps show them: a value that
// is not a finite number (the erosion step has printed its line) is written
// as 0, through a copy in the map work array.
const std::vector<double>& finite_cells(model& m, const std::vector<double>& v) {
  // The usual case hands back the source itself without a copy. An empty array also passes this
  // test.
  if (std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); })) return v;
  m.map_out_values.assign(v.begin(), v.end());
  for (double& x : m.map_out_values) x = printable(x);
  return m.map_out_values;
}

// The reference may point to the model's own array or to the shared work array m.map_out_values.
// Write it out before asking for another set, which may overwrite it.
const std::vector<double>& sed_flux_values(model& m) { return finite_cells(m, m.sed_params->ov_qsmax_total); }
const std::vector<double>& sed_volume_values(model& m) { return finite_cells(m, m.sed_params->ov_net_sed); }
const std::vector<double>& sed_susp_values(model& m) { return finite_cells(m, m.sed_params->ov_conc); }

// The first grid that cannot be written ends the whole step, so the kinds after it are not
// attempted.
void write_grid_maps(model& m) {
  // Raised once per step and before use, so all kinds of one step share a number, and a count of 0
  // gives 0001 for the first maps.
  ++m.map_count;
  // Padded to four digits: 3 gives "0003.asc". From 10000 on the number simply grows longer.
  const std::string number = format_text("%04d.asc", m.map_count);
  const run_params_record& rp = m.run_params;
  static const grid_map_kind depth{"depth", "DEPTH", "Can't open depth map for writing: %s\n"};
  static const grid_map_kind swe{"swe", "SNOW_SWE_FILE", "Can't open depth map for writing: %s\n"};
  static const grid_map_kind discharge{"discharge", "DISCHARGE", "Can't open discharge map for writing: %s\n"};
  static const grid_map_kind rain{"rain", "DIS_RAIN", "Can't open rainfall map for writing: %s\n"};
  static const grid_map_kind infdep{"infdep", "INF_DEPTH", "Can't open Cum. infilt. depth map for writing: %s\n"};
  static const grid_map_kind infrate{"infrate", "RATE_OF_INFIL",
                                     "Can't open infiltration rate map for writing: %s\n"};
  static const grid_map_kind smoist{"smoist", "SURF_MOIST",
                                    "Can't open surface moisture content map for writing: %s\n"};
  static const grid_map_kind sedflux{"max_sed_flux", "MAX_SED_FLUX",
                                     "Can't open sediment flux map for writing: %s\n"};
  static const grid_map_kind gwhead{"gw_head", "GW_OUTPUT", "Can't open groundwater head map for writing: %s\n"};
  static const grid_map_kind gwcum{"gwrechargecum", "GW_RECHARGE_CUM",
                                   "Can't open cum gw recharge map for writing: %s\n"};
  static const grid_map_kind gwinc{"gwrechargeinc", "GW_RECHARGE_INC",
                                   "Can't open incremental groundwater recharge map for writing: %s\n"};
  static const grid_map_kind netsed{"net_sed_volume", "NET_SED_VOLUME",
                                    "Can't open incremental groundwater recharge map for writing: %s\n"};

  // The map values are rebuilt here instead of writing m.ov_depth directly, because lake cells
  // must show the lake's depth.
  if (m.depth_on) {
    fill_depth_map_values(m);
    if (!write_one_grid(m, rp.depth, depth, number, m.depth_map_values)) return;
  }
  if (rp.snow_swe_file_on && !write_one_grid(m, rp.snow_swe_file, swe, number, m.swe)) return;
  if (m.discharge_on) {
    fill_discharge_values(m);
    if (!write_one_grid(m, rp.discharge, discharge, number, m.discharge_map_values)) return;
  }
  if (m.dis_rain_on && !write_one_grid(m, rp.dis_rain, rain, number, m.rain_rate)) return;
  if (m.inf_depth_on && !write_one_grid(m, rp.inf_depth, infdep, number, m.inf_depth_cum)) return;
  if (m.rate_of_infil_on && !write_one_grid(m, rp.rate_of_infil, infrate, number, m.inf_rate)) return;
  if (m.surf_moist_on && !write_one_grid(m, rp.surf_moist, smoist, number, m.surf_moisture)) return;
  // The order of the tests counts: sediment_maps_on has to pass before sed_flux_values is
  // evaluated, since that call needs a non-null sed_params.
  if (rp.max_sed_flux_on && sediment_maps_on(m) &&
      !write_one_grid(m, rp.max_sed_flux, sedflux, number, sed_flux_values(m)))
    return;
  // A folder in m.gw_output takes precedence over the one in the run parameters.
  if (m.gw_output_on && !write_one_grid(m, m.gw_output.empty() ? rp.gw_output : m.gw_output, gwhead, number, m.elevgw))
    return;
  if (m.gw_recharge_cum_on && !write_one_grid(m, rp.gw_recharge_cum, gwcum, number, m.gw_recharge_cum)) return;
  if (m.gw_recharge_inc_on) {
    if (!write_one_grid(m, rp.gw_recharge_inc, gwinc, number, m.gw_recharge_inc)) return;
    // Reached only after the increment grid was written, so a failed write leaves the old base in
    // place.
    advance_recharge(m);
  }
  if (rp.net_sed_volume_on && sediment_maps_on(m)) write_one_grid(m, rp.net_sed_volume, netsed, number, sed_volume_values(m));
}

// Appends one step to each open dataset, all stamped with the same elapsed time and laid over the
// same grid frame.
void write_dataset_steps(model& m) {
  const grid_frame g = grid_frame_of(m);
  const bool binary = m.dataset_binary != 0;
  const double t = m.elapsed_minutes;
  const run_params_record& rp = m.run_params;
  // Both the switch and the open flag must be set. A kind whose file did not open is passed over
  // without a message.
  auto step = [&](int kind, bool on, const std::vector<double>& values) {
    const auto k = static_cast<std::size_t>(kind);
    if (!on || !m.dataset_open[k]) return;
    write_dataset_step(m.dataset_files[k], t, g, values, binary);
  };
  if (m.depth_on) {
    fill_depth_map_values(m);
    step(dataset_depth, true, m.depth_map_values);
  }
  if (m.long_term) step(dataset_snow_water_equivalent, rp.snow_swe_file_on != 0, m.swe);
  if (m.discharge_on) {
    fill_discharge_values(m);
    step(dataset_discharge, true, m.discharge_map_values);
  }
  step(dataset_groundwater_head, m.gw_output_on != 0, m.elevgw);
  step(dataset_rain, m.dis_rain_on != 0, m.rain_rate);
  step(dataset_gw_recharge_cum, m.gw_recharge_cum_on != 0, m.gw_recharge_cum);
  if (m.gw_recharge_inc_on) {
    // The increment sits in the shared work array, so it is written at once, before the sediment
    // values further down can reuse that array.
    fill_recharge_increment(m);
    step(dataset_gw_recharge_inc, true, m.map_out_values);
    // The base moves on whether or not the step was written, because the call does not depend on
    // the dataset being open.
    advance_recharge(m);
  }
  step(dataset_infiltrated_depth, m.inf_depth_on != 0, m.inf_depth_cum);
  step(dataset_infiltration_rate, m.rate_of_infil_on != 0, m.inf_rate);
  step(dataset_surface_moisture, m.surf_moist_on != 0, m.surf_moisture);
  // Arguments are evaluated before step looks at its switch, so the guard has to stand around the
  // calls. Without it a null sed_params would be dereferenced even with all three maps switched
  // off.
  if (sediment_maps_on(m)) {
    step(dataset_sediment_flux, rp.max_sed_flux_on != 0, sed_flux_values(m));
    step(dataset_sediment_volume, rp.net_sed_volume_on != 0, sed_volume_values(m));
    step(dataset_suspended_sediment, rp.vol_sed_susp_on != 0, sed_susp_values(m));
  }
}

// Object id of the snow-temperature map output.
constexpr int snow_temp_object_id = 1060;

// SNOW_TEMP in a long-term run (the snow model runs only there): one map
// output "Snow_Temperature" over the grid, in the run's map form.
void setup_snow_temp_map(model& m) {
  // Returning here leaves the output as it was; write_maps passes over it while its format is 0.
  if (!m.run_params.snow_temp_on || !m.long_term) return;
  map_output& o = m.snow_temp_map;
  // The reset comes first because it also clears the grid and the values pointer assigned below.
  map_output_init(o);
  o.grid = grid_frame_of(m);
  // Points to the vector object and not to its data, so fill_snow_temp_values may resize it later
  // without breaking the link.
  o.values = &m.snow_temp_values;
  map_output_setup(o, map_output_format(m), m.run_params.snow_temp, "Snow_Temperature", "", snow_temp_object_id, "",
                   m);
}

// The snow temperature of every cell: the air temperature the snow model
// takes for it (the cell's value of the temperature grid where the weather
// has one, else the run's air temperature), degrees C.
void fill_snow_temp_values(model& m) {
  ensure_cells(m.snow_temp_values, m.num_cells);
  const checked_array<double>& temps = m.hmet_grids[hmet_temperature_grid];
  // The grid is used only when the weather comes by cell and the grid reaches the last cell.
  // Otherwise all cells take the run's air temperature.
  const bool cell_temps = (m.hmet_ascii == 1 || m.orogvar_hmet == 1) && temps.count() >= m.num_cells;
  for (int i = 1; i <= m.num_cells; ++i)
    m.snow_temp_values[static_cast<std::size_t>(i)] =
        printable(cell_temps ? hmet_cell_value(temps[i], m.air_temp) : m.air_temp);
}

}  // namespace

bool map_step_due(int step_count, int map_freq) {
  // An interval of 0 or less switches the maps off and keeps the remainder below from dividing by
  // zero.
  if (map_freq <= 0) return false;
  // With map_freq 10 the steps 1, 11 and 21 are due, so the first step writes maps.
  return (step_count - 1) % map_freq == 0;
}

// "out\run", "depth" and "0003.asc" give out/run/depth.0003.asc.
std::string map_file_name(const std::string& folder, const std::string& word, const std::string& number_text) {
  std::string path = folder;
  std::replace(path.begin(), path.end(), '\\', '/');
  // An empty folder gets no slash; adding one would turn a relative name into a path from the
  // root.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + word + "." + number_text;
}

void fork_map_output(int num_lakes, const std::vector<std::vector<std::pair<int, int>>>& lake_search,
                     const std::vector<double>& elev, const model& m, const std::vector<double>& lake_elev,
                     const std::vector<int>& lake_cells, int num_cells, const std::vector<double>& ov_depth,
                     std::vector<double>& depth_values, int lakes_on) {
  // Three limits guard the loops: n for writing depth_values, have for reading ov_depth and
  // grounds for reading elev. Each is a length less one because slot 0 is unused, so an empty
  // array gives -1 and its loop does nothing.
  const int n = std::min<int>(num_cells, static_cast<int>(depth_values.size()) - 1);
  const int have = std::min<int>(n, static_cast<int>(ov_depth.size()) - 1);
  const int grounds = std::min<int>(n, static_cast<int>(elev.size()) - 1);
  // The overland lakes: a cell a lake holds now shows that lake's level over
  // its ground (its water is the lake's, not the cell's).
  const bool olakes = m.overland_lake_map_on != 0 && static_cast<int>(m.oland_lake_new.size()) > n;
  // A null olake stands for "no overland lake map" inside the loop.
  const int* olake = olakes ? m.oland_lake_new.data() : nullptr;
  const lake_record* olake_rec = olakes ? m.oland_lakes.data() : nullptr;
  const int olake_count = olakes ? static_cast<int>(m.oland_lakes.size()) - 1 : 0;
#pragma omp parallel for schedule(static) num_threads(loop_threads(n))
  // Each turn writes only its own cell, so the split among threads does not change the result.
  for (int i = 1; i <= n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    double depth = i <= have ? ov_depth[k] : 0.0;
    // A lake number of 0 or beyond the lake list leaves the cell its overland depth. For a held
    // cell, level 102.0 over ground 100.5 gives 1.5, and over ground 103.0 it gives 0.
    if (olake != nullptr && olake[k] >= 1 && olake[k] <= olake_count && i <= grounds)
      depth = std::max(olake_rec[olake[k]].level - elev[k], 0.0);
    depth_values[k] = depth;
  }
  // Channel lakes come second, so their depth replaces whatever the first loop stored in a cell.
  if (!lakes_on) return;
  // The lists are 1-based by lake, and the shortest of them sets how many lakes are handled.
  const int lakes = std::min({num_lakes, static_cast<int>(lake_search.size()) - 1,
                              static_cast<int>(lake_elev.size()) - 1, static_cast<int>(lake_cells.size()) - 1});
#pragma omp parallel for schedule(static)
  for (int lake = 1; lake <= lakes; ++lake) {
    const auto l = static_cast<std::size_t>(lake);
    const auto& cells = lake_search[l];
    // Only the leading positions count as held, and never more than the list has: a count of 5 on
    // a list of 3 reads 3.
    const int count = std::min<int>(lake_cells[l], static_cast<int>(cells.size()));
    for (int c = 0; c < count; ++c) {
      const int cell = mask_cell(m, cells[static_cast<std::size_t>(c)].first, cells[static_cast<std::size_t>(c)].second);
      // Positions without a cell number, or with one beyond the elevations, are passed over.
      if (cell < 1 || cell > grounds) continue;
      // A position the lake does not hold keeps its overland depth; a cell
      // of the lake above its level (a static lake's) holds no water.
      if (static_cast<std::size_t>(cell) < m.lake_mask.size() && m.lake_mask[static_cast<std::size_t>(cell)] != lake)
        continue;
      depth_values[static_cast<std::size_t>(cell)] = std::max(lake_elev[l] - elev[static_cast<std::size_t>(cell)], 0.0);
    }
  }
}

void fill_depth_map_values(model& m) {
  // Must come first: fork_map_output limits itself to the array's present length and would fill
  // nothing in an empty one.
  ensure_cells(m.depth_map_values, m.num_cells);
  fork_map_output(m.num_lakes, m.lake_search, m.elev, m, m.lake_elev, m.lake_cells, m.num_cells, m.ov_depth,
                  m.depth_map_values, m.lakes_on);
}

void open_dataset_outputs(model& m) {
  // The nutrient outputs are set up in every map form.
  write_nsm_total_maps(m);
  if (global_error.fatal) return;
  setup_snow_temp_map(m);
  if (global_error.code != 0) return;
  // Plain numbered grids open their files at each map step, so there is nothing to open at
  // start-up.
  if (m.settings.map_type == 1 && !m.dataset_binary) return;
  const run_params_record& rp = m.run_params;
  const bool sediment = m.sed.soil_erosion != 0;
  // Each kind is paired with its switch. The contaminant and flood grid files are opened here too,
  // though their steps do not come from write_dataset_steps.
  const std::pair<int, bool> kinds[] = {
      {dataset_depth, m.depth_on != 0},
      {dataset_discharge, m.discharge_on != 0},
      {dataset_rain, m.dis_rain_on != 0},
      {dataset_gw_recharge_cum, m.gw_recharge_cum_on != 0},
      {dataset_gw_recharge_inc, m.gw_recharge_inc_on != 0},
      {dataset_infiltrated_depth, m.inf_depth_on != 0},
      {dataset_infiltration_rate, m.rate_of_infil_on != 0},
      {dataset_surface_moisture, m.surf_moist_on != 0},
      {dataset_groundwater_head, m.gw_output_on != 0},
      {dataset_sediment_flux, sediment && rp.max_sed_flux_on != 0},
      {dataset_sediment_volume, sediment && rp.net_sed_volume_on != 0},
      {dataset_suspended_sediment, sediment && rp.vol_sed_susp_on != 0},
      {dataset_contaminant_conc, m.ov_con_trans != 0 && m.ov_con_map_on != 0},
      {dataset_flood_grid, rp.flood_grid_on != 0},
      {dataset_snow_water_equivalent, rp.snow_swe_file_on != 0},
  };
  for (const auto& [kind, on] : kinds) {
    if (!on) continue;
    open_dataset(kind, m);
    // Stopping at the first failure keeps a later open from replacing the path recorded in
    // global_error.
    if (global_error.code != 0 || global_error.fatal) return;
  }
}

void track_flood_depths(model& m) {
  if (!m.flood_grid_on || m.num_cells < 1) return;
  // The depths are rebuilt on every pass; taken only at map steps, the maxima would miss peaks in
  // between.
  fill_depth_map_values(m);
  const auto n = static_cast<std::size_t>(m.num_cells) + 1;
  if (m.ov_depth_max.size() < n) m.ov_depth_max.resize(n, 0.0);
  // Depths of 0.4, 0.9 and 0.6 on successive passes leave 0.9.
  for (std::size_t k = 1; k < n; ++k) m.ov_depth_max[k] = std::max(m.ov_depth_max[k], m.depth_map_values[k]);
}

// The exact opposite of the test by which write_maps chooses numbered grids; the two have to
// change together.
bool flood_grid_as_dataset(const model& m) { return m.settings.map_type != 1 || m.dataset_binary != 0; }

void write_maps(model& m) {
  // The highest depth of every cell, at the end of every pass, as the depth
  // map would show it (a lake cell's depth is the lake's level above it).
  track_flood_depths(m);
  if (!map_step_due(m.step_count, m.map_freq)) return;
  // Only process 0 writes files. The flood maxima above are updated before this return, so every
  // process keeps its own.
  if (parallel_run_info.process_index != 0) return;
  if (m.settings.map_type == 1 && !m.dataset_binary) {
    write_grid_maps(m);
  } else {
    write_dataset_steps(m);
  }
  if (global_error.fatal) return;
  write_constituent_maps(m);
  if (global_error.fatal) return;
  for (map_output& o : m.con_map_outputs) {
    map_output_write(o, m.elapsed_minutes);
    if (global_error.fatal) return;
  }
  // A format other than 0 shows that setup_snow_temp_map ran through. The values are filled only
  // now because nothing else here needs them between map steps.
  if (m.snow_temp_map.format != 0) {
    fill_snow_temp_values(m);
    map_output_write(m.snow_temp_map, m.elapsed_minutes);
  }
}
