#include "output/time_series_out.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/link_classes.h"
#include "core/julian.h"
#include "run/model.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "input/watershed_mask.h"
#include "output/link_node_out.h"
#include "output/map_out.h"
#include "output/map_writers.h"
#include "output/mass_totals.h"
#include "output/nutrient_outputs.h"
#include "output/output_access.h"
#include "output/segment_exchange.h"
#include "output/xy_output.h"

namespace {

double discharge_factor(const model& m) { return m.qout_cfs_on ? m.discharge_output_factor : 1.0; }

// The time column that begins a location series line.
void write_prefix(const model& m, std::FILE* out) {
  if (m.long_term) {
    std::fprintf(out, "%16.8lf ", m.ts_output_time);
  } else {
    std::fprintf(out, "%14.8lf ", m.elapsed_minutes);
  }
}

// The time column of the outlet lines: the Julian day or the long-term
// series time where the outlet hydrograph has them, else the elapsed
// minutes.
double outlet_time(const model& m) {
  if (m.long_term) return m.ts_output_time;
  if (m.strict_julian_date_on) return m.current_time;
  return m.elapsed_minutes;
}

void write_outlet(model& m) {
  const double q = m.ov_outflow * discharge_factor(m);
  if (output_file_ready(m.outlet_hydro_file)) std::fputs(outlet_hydrograph_line(m).c_str(), m.outlet_hydro_file.file);
  if (m.sig_outlet_hydro_on && output_file_ready(m.sig_outlet_hydro_file))
    std::fprintf(m.sig_outlet_hydro_file.file, "%8.2lf %12.6lf\n", outlet_time(m), q);
  ++m.hydro_line_count;
}

// Position of node k of link j in the [position][class] tables.

// The outlet sediment series with channel sediment transport: the outlet
// discharge of each fine class, then of each sand class and their total
// (m3/s), and the outlet's suspended-sediment concentration (g/m3).
void write_channel_outlet_sediment(model& m) {
  const double f = discharge_factor(m);
  const double time = outlet_time(m);
  file_object& flux = m.sed.outlet_sed_flux_file;
  if (output_file_ready(flux)) {
    std::string line;
    if (!m.long_term && !m.qout_cfs_on)
      line = format_text("%16.10lf", time);
    else if (!m.long_term && m.strict_julian_date_on)
      line = format_text("%16.8lf ", time);
    else
      line = format_text("%16.8lf", time);
    for (int c = 1; c <= m.sed.num_fine_classes; ++c)
      line += format_text(" %16.10lf", printable(value_at(m.fine_outflow, c) * f));
    for (int c = 1; c <= m.sed.num_sand_classes; ++c)
      line += format_text(" %16.10lf", printable(value_at(m.sand_outflow, c) * f));
    line += format_text(" %16.10lf\n", printable(value_at(m.sand_outflow, 0) * f));
    put_text(flux, line);
  }
  if (output_file_ready(m.sed.outlet_sed_tss_file)) {
    const int outlet = m.num_links;
    const int p = channel_position(m, value_at(m.nx, outlet), outlet);
    std::fprintf(m.sed.outlet_sed_tss_file.file, "%16.4lf %16.4lf \n", time,
                 printable(node_value(m.chan_sed_conc, p, 0)));
  }
}

// The sediment that left through the outlet in the step, m3/s (the overland
// sediment record's outflow of its last erosion call over the time step).
// With channel sediment transport the outlet series is the channel's.
void write_outlet_sediment(model& m) {
  if (!m.sed.soil_erosion || m.sed_params == nullptr) return;
  if (m.chan_sed_on) return write_channel_outlet_sediment(m);
  if (!output_file_ready(m.sed.outlet_sed_flux_file)) return;
  const double rate = m.dt > 0.0 ? m.sed_params->outlet_step_volume / m.dt * discharge_factor(m) : 0.0;
  std::fprintf(m.sed.outlet_sed_flux_file.file, "%16.8lf %16.10lf\n", outlet_time(m), printable(rate));
}

// Sediment at the listed channel nodes: the discharge of every class and
// the slot after the last sand class (m3/s), and the suspended-sediment
// concentration (g/m3).
void write_sediment_locations(model& m) {
  if (!m.chan_sed_on) return;
  const int nodes = m.num_stream_outputs;
  if (output_file_ready(m.sed.out_sed_loc_file)) {
    std::FILE* out = m.sed.out_sed_loc_file.file;
    write_prefix(m, out);
    if (m.chan_explicit_on) {
      const double f = discharge_factor(m);
      const int slots = m.sed.num_fine_classes + m.sed.num_sand_classes + 1;
      for (int i = 1; i <= nodes; ++i) {
        const int p = channel_position(m, value_at(m.snode, i), value_at(m.slink, i));
        for (int c = 1; c <= slots; ++c) std::fprintf(out, "%16.10lf ", printable(node_value(m.qsmax, p, c) * f));
      }
    }
    std::fputs("\n", out);
  }
  if (output_file_ready(m.sed.out_tss_loc_file)) {
    std::FILE* out = m.sed.out_tss_loc_file.file;
    write_prefix(m, out);
    for (int i = 1; i <= nodes; ++i)
      std::fprintf(out, "%16.4lf",
                   printable(node_value(m.chan_sed_conc, channel_position(m, value_at(m.snode, i), value_at(m.slink, i)), 0)));
    std::fputs("\n", out);
  }
}

// The CHAN_SED_FLUX block: every class's discharge at each node, in
// cm3/s, summed into qsmax_total, written and cleared.
void write_sediment_flux_block(model& m, const linknode_network& net) {
  if (!m.chan_sed_on || !output_file_ready(m.chan_sed_flux_file)) return;
  const int classes = m.sed.num_sed_classes;
  for (int l = 1; l <= m.num_links; ++l) {
    const int n = value_at(m.nx, l);
    for (int k = 1; k <= n; ++k) {
      if (!covers(m.qsmax_total, k, l)) continue;
      const int p = channel_position(m, k, l);
      for (int c = 1; c <= classes; ++c) m.qsmax_total[k][l] += node_value(m.qsmax, p, c) * 1000000.0;
    }
  }
  write_next_linknode_block(m.chan_sed_flux_file, net, m.linknode_counts[4], m.qsmax_total, nullptr,
                            linknode_mode::raw);
  zero_2d_double(m.qsmax_total, m.qsmax_total.rows(), m.qsmax_total.cols(), 0.0);
}

void write_location_hydrographs(model& m) {
  if (!m.in_hyd_location_on || !output_file_ready(m.hyd_location_file)) return;
  std::FILE* out = m.hyd_location_file.file;
  write_prefix(m, out);
  const double f = discharge_factor(m);
  for (int i = 1; i <= m.num_hydro_points; ++i)
    std::fprintf(out, "%12.6lf ", node_value(m.qp, value_at(m.hnode, i), value_at(m.hlink, i)) * f);
  std::fputs("\n", out);
}

void write_gwflux_locations(model& m) {
  if (!m.in_gwflux_location_on || !output_file_ready(m.gwflux_out_file)) return;
  std::FILE* out = m.gwflux_out_file.file;
  write_prefix(m, out);
  const double f = discharge_factor(m);
  for (int i = 1; i <= m.num_gwflux_points; ++i) {
    const int node = value_at(m.gwfnode, i);
    const int link = value_at(m.gwflink, i);
    const double acc = node_value(m.av_qriv, node, link);
    const double value = m.hyd_freq > 0 ? acc / m.hyd_freq * value_at(m.dx, link) * f : 0.0;
    std::fprintf(out, "%12.6lf ", value);
    if (!m.av_qriv.empty() && node >= 0 && node <= m.av_qriv.rows() && link >= 0 && link <= m.av_qriv.cols())
      m.av_qriv[node][link] = 0.0;
  }
  std::fputs("\n", out);
}

void write_cell_depth_discharge(model& m) {
  if (!m.in_celldepdis_location_on || !output_file_ready(m.celldepdis_out_file)) return;
  std::FILE* out = m.celldepdis_out_file.file;
  if (m.long_term) {
    std::fprintf(out, "%16.8lf     ", m.ts_output_time);
  } else {
    std::fprintf(out, "%14.8lf     ", m.elapsed_minutes);
  }
  if (!m.qout_cfs_on) {
    // The depths of this step (a lake's cells under its level), whether or
    // not a depth map is written on it.
    fill_depth_map_values(m);
    for (int i = 1; i <= m.num_cell_locations; ++i)
      std::fprintf(out, "%12.6lf  ", value_at(m.depth_map_values, value_at(m.gnumlocater, i)));
  }
  std::fputs("        ", out);
  const double f = discharge_factor(m);
  for (int i = 1; i <= m.num_cell_locations; ++i) {
    const int cell = value_at(m.gnumlocater, i);
    const double fx = value_at(m.ov_flow_x, cell);
    const double fy = value_at(m.ov_flow_y, cell);
    // Without channels the outlet cell's water leaves across the outlet.
    const double out_q = (!m.chan_explicit_on && cell == m.outlet_cell) ? m.ov_outflow : 0.0;
    std::fprintf(out, "%12.6lf  ", (std::sqrt(fx * fx + fy * fy) + out_q) * f);
  }
  std::fputs("\n", out);
}

// The storm-drain series: the flows of the listed superjunctions and the
// inlet flows of the listed superlink nodes (an input node taken to its
// computational node when the pipes were refined).
void write_superlink_series(model& m) {
  if (!m.storm_sewer_on) return;
  const double f = discharge_factor(m);
  if (m.superlink_junc_flow_on && output_file_ready(m.superlink_junc_flow_file)) {
    std::FILE* out = m.superlink_junc_flow_file.file;
    write_prefix(m, out);
    for (int i = 1; i <= m.num_sjunc_outputs; ++i)
      std::fprintf(out, "%12.6lf ", value_at(m.sjunc_inflow, value_at(m.sjunc, i)) * f);
    std::fputs("\n", out);
  }
  if (m.superlink_node_flow_on && output_file_ready(m.superlink_node_flow_file)) {
    std::FILE* out = m.superlink_node_flow_file.file;
    write_prefix(m, out);
    for (int i = 1; i <= m.num_sl_outputs; ++i) {
      const int link = value_at(m.sl_link, i);
      int node = value_at(m.sl_node, i);
      if (m.superlink_c_opt_on) node = node_value(m.otc_node, node, link);
      std::fprintf(out, "%12.6lf ", node_value(m.Q_node, node, link) * f);
    }
    std::fputs("\n", out);
  }
}

void write_channel_depths(model& m) {
  if (!m.out_dep_location_on || !output_file_ready(m.dep_location_out_file)) return;
  std::FILE* out = m.dep_location_out_file.file;
  write_prefix(m, out);
  for (int i = 1; i <= m.num_hydro_points; ++i)
    std::fprintf(out, "%12.6lf ", node_value(m.chan_depth, value_at(m.hnode, i), value_at(m.hlink, i)));
  std::fputs("\n", out);
}

// The value of constituent c at channel position p of a per-position table,
// 0 where the table has none.
double position_value(const array_2d<double>& t, int c, int p) {
  if (c < 1 || c > t.count() || t[c] == nullptr || p < 1 || p > t.row_len()) return 0.0;
  return t[c][p];
}

// Constituents at the hydrograph points: per point the channel
// concentration of every constituent; the mass series gives the dissolved
// mass of every constituent and then, with sediment-bound constituents, the
// attached mass of every constituent.
void write_constituent_locations(model& m) {
  const auto write = [&](file_object& f, const array_2d<double>& table, bool attached) {
    if (!output_file_ready(f)) return;
    std::FILE* out = f.file;
    write_prefix(m, out);
    for (int i = 1; i <= m.num_hydro_points; ++i) {
      const int node = value_at(m.hnode, i);
      const int link = value_at(m.hlink, i);
      const int p = channel_position(m, node, link);
      for (int c = 1; c <= m.num_contam; ++c) std::fprintf(out, "%12.6lf ", printable(position_value(table, c, p)));
      if (attached)
        for (int c = 1; c <= m.num_contam; ++c)
          std::fprintf(out, "%12.6lf ", printable(node_attached_mass(m, c, node, link)));
    }
    std::fputs("\n", out);
  };
  if (m.out_con_location_on) write(m.con_location_out_file, m.chan_conc_table, false);
  if (m.out_mass_location_on) write(m.mass_location_out_file, m.chan_mass_table, m.sediment_contam != 0);
}

// Water content of the top and lower soil layers of a cell.
void write_layer_pair(model& m, std::FILE* out, int cell) {
  double top = m.top_layer_depth;
  if (m.multi_layer_on) {
    const int type = value_at(m.soiltype, cell);
    if (type >= 0 && static_cast<std::size_t>(type) < m.soil_type_params.size())
      top = m.soil_type_params[static_cast<std::size_t>(type)].thickness[1];
    m.top_layer_depth = top;
  }
  const double depth = value_at(m.unsat_depth, cell);
  const double top_water = value_at(m.sm_storage_1, cell);
  const double lower_water = value_at(m.sm_storage_2, cell);
  double a = 0.0;
  double b = 999.99;
  if (top > depth) {
    a = depth > 0.0 ? top_water / depth : 0.0;
  } else {
    a = top > 0.0 ? top_water / top : 0.0;
    b = depth - top > 0.0 ? lower_water / (depth - top) : 0.0;
  }
  std::fprintf(out, "%12.6lf %12.6lf ", a, b);
}

void write_soil_moisture(model& m) {
  if (!m.in_theta_location_on || !output_file_ready(m.theta_out_file)) return;
  std::FILE* out = m.theta_out_file.file;
  write_prefix(m, out);
  for (int i = 1; i <= m.num_theta_cells; ++i) {
    const int cell = value_at(m.cell_loc, i);
    if (m.richards_on) {
      const int count = value_at(m.cell_num, i);
      for (int k = 1; k <= count; ++k) {
        std::fprintf(out, "%12.6lf ", node_value(m.THETA, cell, node_value(m.cell_nodes, i, k)));
      }
    } else if (m.soil_moist_acct && m.long_term) {
      write_layer_pair(m, out, cell);
    } else {
      std::fprintf(out, "%12.6lf ", value_at(m.surf_moisture, cell));
    }
  }
  std::fputs("\n", out);
}

void write_cell_list(model& m, file_object& f, const std::vector<int>& rows, const std::vector<int>& cols, int count,
                     int kind) {
  if (!output_file_ready(f)) return;
  std::FILE* out = f.file;
  write_prefix(m, out);
  for (int i = 1; i <= count; ++i) {
    const int cell = mask_cell(m, value_at(rows, i), value_at(cols, i));
    double v = 0.0;
    if (kind == 0) v = value_at(m.elevgw, cell);
    if (kind == 1) v = value_at(m.ov_depth, cell);
    if (kind == 2) v = value_at(m.elev, cell) + value_at(m.ov_depth, cell);
    std::fprintf(out, "%12.6lf ", v);
  }
  std::fputs("\n", out);
}

void write_lakes(model& m) {
  if (!m.lakes_on || !m.lake_output_on || !output_file_ready(m.lake_output_file)) return;
  std::FILE* out = m.lake_output_file.file;
  if (m.long_term) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    // A hundredth of a second on, so that a time on the minute is not printed
    // as the minute before.
    calendar_date(m.current_time + 1.1574074074074074e-7, year, month, day, hour, minute, seconds);
    std::fprintf(out, "%4d %2d %2d %2d %2d ", year, month, day, hour, minute);
  } else {
    std::fprintf(out, "%14.8lf ", m.elapsed_minutes);
  }
  for (int lake = 1; lake <= m.num_lakes; ++lake)
    std::fprintf(out, "%9.3lf  %9.3lf ", value_at(m.lake_elev, lake), value_at(m.lake_volume, lake));
  std::fputs("\n", out);
}

// Reservoir-model rows of an output step: the outlet inflow line and the
// mean segment flows of the interval, both at the decimal day of the year.
void write_reservoir_rows(model& m) {
  if (m.q3_params == nullptr) return;
  const double day = m.day_of_year + m.current_date[3] / 24.0 + m.current_date[4] / 1440.0;
  file_object& inflow = m.run_params.q3_input_file;
  if (output_file_ready(inflow))
    std::fprintf(inflow.file, "%-8.1lf %-7.1f\n", day, static_cast<double>(static_cast<float>(m.ov_outflow)));
  if (m.q3.segment_flow_on) q3_write_flows(m.q3, day);
}

// The channel depth, discharge, velocity and stage blocks of the step; the
// velocity of a node is its discharge over its flow area (0 where the area
// is 1e-7 or less).
void write_channel_blocks(model& m) {
  const linknode_network net = channel_network_of(m);
  auto& counts = m.linknode_counts;
  if (m.chan_explicit_on)
    write_next_linknode_block(m.chan_depth_file, net, counts[0], m.yp, &m.bel, linknode_mode::difference);
  write_sediment_flux_block(m, net);
  if (!m.chan_explicit_on) return;
  write_next_linknode_block(m.chan_discharge_file, net, counts[1], m.qp, nullptr, linknode_mode::raw);
  write_next_linknode_block(m.chan_velocity_file, net, counts[2], m.qp, &m.area, linknode_mode::ratio);
  write_next_linknode_block(m.chan_stage_file, net, counts[3], m.yp, nullptr, linknode_mode::raw);
}

// One block of a superlink series: per superlink its node count plus one,
// then one entry per node 1 .. count + 1.
void write_pipe_block(file_object& f, int& counter, const model& m, const block_2d<double>& values) {
  if (!output_file_ready(f)) return;
  std::FILE* out = f.file;
  std::fprintf(out, "TS    %d\n", counter);
  for (int s = 1; s <= m.num_superlinks; ++s) {
    const int entries = value_at(m.superlink_cnodes, s) + 1;
    std::fprintf(out, "%d   ", entries);
    for (int n = 1; n <= entries; ++n) std::fprintf(out, "1  %6.5lf   ", node_value(values, n, s));
    std::fputs("\n", out);
  }
  std::fputs("\n", out);
  ++counter;
}

void write_pipe_blocks(model& m) {
  if (!m.storm_sewer_on) return;
  write_pipe_block(m.pipe_flow_file, m.linknode_counts[5], m, m.Q_node);
  write_pipe_block(m.pipe_head_file, m.linknode_counts[6], m, m.slink_node_depth);
  if (m.superlink_tiles_on) write_pipe_block(m.pipe_tile_file, m.linknode_counts[7], m, m.superlink_tile_flow);
}

}  // namespace

double decimal_year(int year, int day_of_year, int hour, int minute) {
  const double minutes_of_year = ((year - 1900) % 4 == 0) ? 527040.0 : 525600.0;
  return year + (day_of_year * 1440.0 + hour * 60.0 + minute) / minutes_of_year;
}

bool hydro_step_due(int step_count, int hyd_freq) { return hyd_freq > 0 && step_count % hyd_freq == 0; }

std::string outlet_hydrograph_line(const model& m) {
  const double q = m.ov_outflow * discharge_factor(m);
  if (m.long_term) return format_text("%16.8lf %11.4lf\n", m.ts_output_time, q);
  if (m.strict_julian_date_on)
    return m.qout_cfs_on ? format_text("%16.8lf %10.3lf\n", m.current_time, q)
                         : format_text("%16.8lf %9.3lf\n", m.current_time, q);
  return m.qout_cfs_on ? format_text("%8.2lf %10.3lf\n", m.elapsed_minutes, q)
                       : format_text("%8.2lf %9.3lf\n", m.elapsed_minutes, q);
}

void write_time_series(model& m) {
  // The segment flows are summed every step, output step or not.
  if (m.q3_params != nullptr && m.q3.segment_flow_on)
    q3_accumulate_flows(m.q3, m.ov_flow_x, m.ov_flow_y, m.num_cells, m.rightcon, m.belowcon, m.chan_explicit_on,
                        m.qp);
  if (!hydro_step_due(m.step_count, m.hyd_freq)) return;
  if (parallel_run_info.process_index != 0) return;
  if (m.long_term) {
    m.ts_output_time = m.strict_julian_date_on
                           ? m.current_time
                           : decimal_year(m.current_date[0], m.day_of_year, m.current_date[3], m.current_date[4]);
  }
  write_reservoir_rows(m);
  write_outlet(m);
  write_outlet_sediment(m);
  write_location_hydrographs(m);
  write_gwflux_locations(m);
  write_cell_depth_discharge(m);
  write_superlink_series(m);
  write_channel_depths(m);
  write_constituent_locations(m);
  write_soil_moisture(m);
  if (m.gw_well_level_on) write_cell_list(m, m.well_level_file, m.well_row, m.well_column, m.gw_well_count, 0);
  if (m.overland_depths_on)
    write_cell_list(m, m.ov_depth_out_file, m.overland_depth_row, m.overland_depth_col,
                    static_cast<int>(m.overland_depth_row.size()) - 1, 1);
  if (m.overland_wse_on)
    write_cell_list(m, m.ov_wse_out_file, m.overland_wse_row, m.overland_wse_col,
                    static_cast<int>(m.overland_wse_row.size()) - 1, 2);
  write_lakes(m);
  write_sediment_locations(m);
  if (output_file_ready(m.outlet_hydro_file)) std::fflush(m.outlet_hydro_file.file);
  if (output_file_ready(m.sig_outlet_hydro_file)) std::fflush(m.sig_outlet_hydro_file.file);
  // A disk that fills up stops the run at the next hydrograph line, not at
  // its end.
  if (!file_writes_ok(m.outlet_hydro_file) || !file_writes_ok(m.sig_outlet_hydro_file) ||
      !file_writes_ok(m.summary_file))
    return;
  write_channel_blocks(m);
  write_pipe_blocks(m);
  write_nutrient_outlet_series(m);
  if (m.chan_con_trans)
    for (mass_conc_output& o : m.con_series_outputs) write_linknode_values(o);
  if (m.run_params.xy_output.xybdyoutput_on) write_xy_out_row(m.xy_outputs, m.current_time);
}
