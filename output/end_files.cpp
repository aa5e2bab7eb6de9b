#include "output/end_files.h"

#include <algorithm>
#include <cstdio>

#include "core/errors.h"
#include "run/model.h"
#include "run/point_sources_setup.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "output/interface_hydrograph.h"
#include "output/link_node_out.h"
#include "output/map_out.h"
#include "output/map_writers.h"
#include "output/mass_totals.h"
#include "output/nutrient_outputs.h"
#include "output/output_access.h"
#include "output/segment_exchange.h"

namespace {

// Cubic feet per cubic metre of the optimisation output.
constexpr double objective_cfs_factor = 35.32;

// Prints the message, sets code 4000 and reports it.
int open_failure(const std::string& message) {
  raise_own_message(message);
  return -1;
}

// Writes values as a whole GRASS-style grid of the run to name; false when
// the file cannot be opened.
bool write_grid_file(const model& m, const std::string& name, const std::vector<double>& values) {
  file_object f;
  if (!file_open(f, name, "w")) return false;
  write_grass_header(f, grid_frame_of(m), values);
  file_close(f);
  return true;
}

// The wash load the run sent through the channel outlet or, without
// channel sediment routing, all the sediment routed through the overland
// outlet, m3.
double run_outlet_sediment(const model& m) {
  if (m.chan_sed_on) return m.chan_sed_run.wash_outlet;
  double sum = 0.0;
  if (m.sed.soil_erosion)
    for (int k = 1; k <= m.sed.num_sed_classes; ++k) sum += overland_class_sediment(m, k).outlet;
  return sum;
}

// The objective value of an optimising run, after the number of the
// current event (events_done counts from 1).
void write_objective(model& m) {
  double value = m.optimize_sed_on ? run_outlet_sediment(m) : m.outlet_vol_run;
  if (m.qout_cfs_on) value *= objective_cfs_factor;
  put_text(m.optimize_file, format_text("%d %13lf\n", m.events_done, printable(value)));
  if (m.optimize_file.file != nullptr) std::fflush(m.optimize_file.file);
  file_close_checked(m.optimize_file);
}

// The maximum-depth grid: under MAP_TYPE 1 an ASCII grid (under a fallback
// name when the card's file cannot be opened), under the dataset map types
// one step of the dataset opened at start-up, with its end mark. One form
// per run: the dataset is never opened under MAP_TYPE 1, and the ASCII grid
// never written over a dataset.
void write_max_depth_grid(model& m) {
  if (!flood_grid_as_dataset(m)) {
    file_object f;
    if (!file_open(f, m.flood_grid, "w") && !file_open(f, "maxdep_failsafe.asc", "w")) return;
    write_ascii_grid_header(f, grid_frame_of(m), m.ov_depth_max);
    file_close(f);
    return;
  }
  file_object& f = m.dataset_files[dataset_flood_grid];
  if (f.file == nullptr) return;
  write_dataset_step(f, m.elapsed_minutes, grid_frame_of(m), m.ov_depth_max, m.dataset_binary != 0);
  end_dataset(f, m.dataset_binary);
}

// The channel water-surface and discharge hot-start files.
void write_chan_hotstart(model& m) {
  for (int link = 1; link <= m.num_links; ++link) {
    const int type = value_at(m.ltype, link);
    if ((type & link_structure) || (m.lakes_on && !routed_channel_link(type))) continue;
    for (int node = 1; node <= value_at(m.nx, link); ++node) {
      put_text(m.chan_hot_depth_out_file, format_text("%d %d %lf \n", node, link, node_value(m.yp, node, link)));
      put_text(m.chan_hot_flow_out_file, format_text("%d %d %lf\n", node, link, node_value(m.qp, node, link)));
    }
  }
}

// The highest water surface of every channel node: one block of the
// flood-stream link/node file.
void write_max_stream_stages(model& m) {
  write_next_linknode_block(m.flood_stream_file, channel_network_of(m), m.linknode_counts[8], m.yp_max_flood, nullptr,
                            linknode_mode::raw);
}

// Depth and discharge of every channel node at the end of the run.
void write_chan_depth_listing(model& m) {
  for (int link = 1; link <= m.num_links; ++link)
    for (int node = 1; node <= value_at(m.nx, link); ++node)
      put_text(m.chan_hotstart_out_file,
               format_text("%4d %4d %8.3f %8.3f\n", node, link,
                           node_value(m.yp, node, link) - node_value(m.bel, node, link), node_value(m.qp, node, link)));
}

// The saturated-source map: a GRASS-style header, then per grid cell "0 "
// outside the watershed and the cell's exfiltration flag inside it.
bool write_satsource_map(const model& m, const std::string& name) {
  file_object f;
  if (!file_open(f, name, "w")) return false;
  const grid_frame g = grid_frame_of(m);
  std::string text = format_text("north: %9.2lf\n", g.north) + format_text("south: %9.2lf\n", g.south) +
                     format_text("east: %9.2lf\n", g.east) + format_text("west: %9.2lf\n", g.west) +
                     format_text("rows: %5d\n", g.rows) + format_text("cols: %5d\n", g.cols);
  int k = 0;
  for (int r = 1; r <= g.rows; ++r) {
    for (int c = 1; c <= g.cols; ++c)
      text += g.inside(r, c) ? format_text("%d ", value_at(m.yes_exfil, ++k)) : std::string("0 ");
    text += "\n";
  }
  put_text(f, text);
  file_close(f);
  return true;
}

// The interface hydrograph file: the written hydrographs are closed (which
// flushes them) and read back by name.
void write_vyn_hydrograph(model& m) {
  const std::string outlet_name = m.outlet_hydro_file.name;
  file_close_checked(m.outlet_hydro_file);
  file_object outlet;
  const bool outlet_ok = !outlet_name.empty() && file_open(outlet, outlet_name, "r");

  // The location stream: the count and list lines of the location input,
  // then the step lines of the written location hydrographs.
  file_object locations;
  bool locations_ok = true;
  if (m.in_hyd_location_on) {
    locations_ok = false;
    const std::string written = m.hyd_location_file.name;
    file_close_checked(m.hyd_location_file);
    file_object list;
    file_object steps;
    if (file_open(list, m.run_params.in_hyd_location, "r") && !written.empty() && file_open(steps, written, "r")) {
      std::FILE* joined = std::tmpfile();
      if (joined != nullptr) {
        std::string line;
        while (read_input_line(line, list) == 1) std::fprintf(joined, "%s\n", line.c_str());
        while (read_input_line(line, steps) == 1) std::fprintf(joined, "%s\n", line.c_str());
        std::rewind(joined);
        locations.file = joined;
        locations.check = joined;  // an unnamed scratch stream, removed when closed
        locations_ok = true;
      }
    }
    file_close(list);
    file_close(steps);
  }
  file_object out;
  const bool out_ok = file_open(out, m.run_params.vyn_hydro, "w");
  if (outlet_ok && locations_ok && out_ok) {
    write_hydrograph_file(outlet, out, m.in_hyd_location_on ? &locations : nullptr, m.start_yyyymmdd, m.start_hhmm,
                          m.hyd_freq, m.hydro_line_count);
  } else {
    const std::string text = "\n\nError: Unable to open files to write the VYN hydrograph file.\n Write aborted.\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  file_close(outlet);
  file_close(locations);
  file_close(out);
}

}  // namespace

void end_dataset(file_object& f, int binary) {
  if (f.file == nullptr) return;
  write_dataset_end(f, binary != 0);  // the integer 210 little-endian, or "ENDDS"
}

int write_bed_elevations(model& m) {
  file_object f;
  if (!file_open(f, "new_bed_elevations.txt", "w"))
    return open_failure(format_text("Can't open %s for writing\n", "new_bed_elevations.txt"));
  put_text(f, "Link Node  New Elev(m) Old ELev (m) struct_flag: 0 no structure, 1 - structure, 2 - lake \n");
  const bool scheme_one = m.chan_sed_scheme == 1;
  for (long link = 1; link <= m.num_links; ++link) {
    const int type = value_at(m.ltype, static_cast<int>(link));
    if (type & link_lake) {
      put_text(f, format_text("Link %5ld is a lake %5ld  \n", link, 2L));
      continue;
    }
    const long flag = (type & link_structure) ? 1 : 0;
    const int l = static_cast<int>(link);
    const int nodes = m.og_nx1.empty() ? value_at(m.nx, l) : value_at(m.og_nx1, l);
    for (long node = 1; node <= nodes; ++node) {
      const int n = static_cast<int>(node);
      const double old_bel = node_value(m.org_bel, n, l);
      if (scheme_one)
        put_text(f, format_text("%ld %ld %10.3lf %10.3lf %ld \n", link, node, node_value(m.bel, n, l), old_bel, flag));
      else
        put_text(f,
                 format_text("%ld %ld %10.3lf %10.3lf  %ld \n", link, node, node_value(m.new_bel, n, l), old_bel, flag));
    }
  }
  file_close(f);
  return 0;
}

namespace {

// The sediment profile, appended: per sediment class one line of the
// lateral sediment every node received over the run, m3.
void write_sediment_profile(const model& m) {
  file_object f;
  if (!file_open(f, m.run_params.fyssi, "a")) return;
  std::string text;
  for (int c = 1; c <= m.sed.num_sed_classes; ++c) {
    for (int l = 1; l <= m.links_dim; ++l) {
      const int nodes = value_at(m.nx, l);
      for (int k = 1; k <= nodes; ++k) {
        const bool inside = !m.qlat_tot_sed.empty() && k <= m.qlat_tot_sed.planes() &&
                            l <= m.qlat_tot_sed.rows() && c <= m.qlat_tot_sed.cols();
        text += format_text("%6.2lf ", inside ? printable(m.qlat_tot_sed[k][l][c]) : 0.0);
      }
    }
    text += "\n";
  }
  text += "\n----------------------------------------------------------\n";
  put_text(f, text);
  file_close(f);
}

}  // namespace

int write_end_files(model& m) {
  if (m.optimize_on) write_objective(m);
  if (m.flood_grid_on) write_max_depth_grid(m);
  if (m.flood_stream_on) write_max_stream_stages(m);

  // Dataset end marks; a binary dataset always ends with the integer 210.
  if (m.settings.map_type != 1 && !m.chan_drain_on) {
    static constexpr dataset_kind order[] = {
        dataset_depth,           dataset_discharge,          dataset_groundwater_head, dataset_rain,
        dataset_gw_recharge_cum, dataset_gw_recharge_inc,    dataset_infiltrated_depth, dataset_infiltration_rate,
        dataset_surface_moisture, dataset_sediment_flux,     dataset_sediment_volume,  dataset_suspended_sediment,
        dataset_contaminant_conc};
    for (dataset_kind k : order) end_dataset(m.dataset_files[static_cast<std::size_t>(k)], m.dataset_binary);
  }
  end_nsm_datasets(m);

  if (m.chan_hotstart_write_on == 1) write_chan_hotstart(m);
  if ((m.chan_explicit_on || m.chan_mesh_on) && m.chan_depth_listing_on) write_chan_depth_listing(m);

  if (m.gw_on && !write_grid_file(m, "hotstart_file", m.elevgw))
    return open_failure(format_text("Can't open gw hot start map for writing out hotstart info: %s\n",
                                    "hotstart_file"));

  if (m.run_params.adjust_elev_on == 1 && !write_grid_file(m, m.run_params.adjust_elev, m.elev))
    return open_failure(
        format_text("Can't open adjusted elevation map for writing: %s\n", m.run_params.adjust_elev.c_str()));

  if (m.sat_source_on && m.exfil_mode == 1 && !write_satsource_map(m, "satsource_file"))
    return open_failure(format_text("Can't open map for writing out sat. source info: %s\n", "satsource_file"));

  if (m.vyn_hydro_on) write_vyn_hydrograph(m);

  if (m.run_params.q3_input_on && m.settings.map_type != 4) close_q3_inflow_file(m.run_params.q3_input_file);

  file_close_checked(m.ov_hotstart_file);
  if (m.run_params.write_ov_hotstart_on && !write_grid_file(m, m.run_params.write_ov_hotstart, m.ov_depth))
    print_message("Can't open overland hotstart file for writing: %s\n", m.run_params.write_ov_hotstart.c_str());

  file_close_checked(m.sm_hotstart_file);
  if (m.run_params.write_sm_hotstart_on && !write_grid_file(m, m.run_params.write_sm_hotstart, m.surf_moisture))
    print_message("Can't open soil moisture hotstart file for writing: %s\n",
                  m.run_params.write_sm_hotstart.c_str());

  if (m.run_params.fyssi_on && m.sed.soil_erosion && m.chan_sed_on) write_sediment_profile(m);

  // The snow-temperature dataset: its end mark, and closed so that nothing
  // follows it.
  map_output& snow_temp = m.snow_temp_map;
  if (m.run_params.snow_temp_on && (snow_temp.format == 2 || snow_temp.format == 3)) {
    write_dataset_end(snow_temp.file, snow_temp.format == 3);
    file_close_checked(snow_temp.file);
  }

  if (m.run_params.snow_swe_file_on)
    end_dataset(m.dataset_files[static_cast<std::size_t>(dataset_snow_water_equivalent)], m.dataset_binary);
  return 0;
}
