/*
 * Fills the model's per-cell surface arrays from open map files, mapping-table blocks or uniform
 * card values, and refuses values that the flow computation could not use. For retention and
 * roughness an open map file takes the place of the table; for interception the table is read
 * first and an open map then replaces its values. Table access goes through mapping_block_present,
 * which asks whether a block was found, and read_block, which fetches it. Cells count from 1 to
 * num_cells. The roughness must be read before setup_snow_roughness, which copies it.
 */
#include "input/surface_maps.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/mapping_table.h"
#include "input/table_ranges.h"
#include "input/watershed_mask.h"

namespace {

// A progress line: always to the summary file; to the console unless the
// run is silenced (SUPER_QUIET, the program-wide quiet switch and, for the
// lines that say so, a toolbox run).
void progress(model& m, const std::string& text, bool toolbox_silences) {
  write_summary(m, text);
  if (m.super_quiet_on || console_quiet || (toolbox_silences && m.toolbox_run == 1)) return;
  std::fputs(text.c_str(), stdout);
}

bool is_open(const file_object& f) { return f.file != nullptr; }

}  // namespace

bool mapping_block_present(const model& m, int code) {
  if (!m.mapping_table_on) return false;
  const int slot = mapping_block_slot(code);
  // A negative slot means that the code has no place in the found-block list, so it is tested
  // before it is used as an index.
  return slot >= 0 && m.mapping_block_found[static_cast<std::size_t>(slot)] == 1;
}

bool read_block(model& m, int code, std::span<std::span<double>> targets) {
  // Columns without a target keep an empty span, and targets beyond the number of columns are
  // dropped. With two targets, columns 1 and 2 are delivered and the rest are passed over.
  mapping_targets columns{};
  for (std::size_t k = 0; k < targets.size() && k < columns.size(); ++k) columns[k] = targets[k];
  // Success needs both a result of 1 and a clear fatal flag, so a fatal error already set also
  // makes this false.
  return read_mapping_table(m.series, m.toolbox_run, 0, m.mapping_table, code, columns, m.grid_north, m.grid_south,
                            m.grid_east, m.grid_west, m.header_rows, m.header_cols, std::span<const int>(m.mask),
                            m.rows, m.cols, m.summary_file, 0, {}, generic_table_ranges(code),
                            generic_table_row_check(code)) == 1 &&
         !global_error.fatal;
}

void read_interception(model& m) {
  if (m.interception_on != 1) return;
  // The table goes first so that an open map can override one array and leave the other: with only
  // a storage map open, storage comes from the map and the coefficient from the table.
  if (mapping_block_present(m, block_interception)) {
    std::span<double> targets[] = {m.icep_storage, m.icep_coeff};
    if (!read_block(m, block_interception, targets)) return;
  }
  if (is_open(m.storage_capacity_file)) {
    progress(m, format_text("reading interception storage from file: %s\n", m.storage_capacity.c_str()), false);
    read_real_cell_map(m, m.storage_capacity_file, m.storage_capacity, m.icep_storage);
    // Stopping here keeps the first map's error from being followed by the reading of the second
    // map.
    if (global_error.fatal) return;
  } else {
    progress(m, "reading interception storage table and map from master table file\n", true);
  }
  if (is_open(m.interception_coeff_map_file)) {
    progress(m, format_text("reading interception coeff. from file: %s\n", m.interception_coeff.c_str()), false);
    read_real_cell_map(m, m.interception_coeff_map_file, m.interception_coeff, m.icep_coeff);
  } else {
    progress(m, "reading interception coeff. table and map from the master table file\n", true);
  }
}

namespace {

// A negative retention depth would release more water than the cell holds.
void refuse_negative_retention(model& m) {
  for (int c = 1; c <= m.num_cells; ++c) {
    const double depth = m.retent_dep[static_cast<std::size_t>(c)];
    // The array is in metres at this point, so the message multiplies by 1000: -0.002 is reported
    // as -2 mm. A NaN fails this comparison too and is refused.
    if (depth >= 0.0) continue;
    raise_own_message(format_text(
        "Error: the retention depth of grid cell %d is negative (%g mm).  Program terminating.\n", c, depth * 1000.0));
    return;
  }
}

}  // namespace

void read_retention(model& m) {
  if (m.reten_depth_on) {
    if (is_open(m.reten_depth_map_file)) {
      progress(m, format_text("reading retention storage map from file: %s\n", m.reten_depth.c_str()), true);
      read_real_cell_map(m, m.reten_depth_map_file, m.reten_depth, m.retent_dep);
      if (global_error.fatal) return;
    } else {
      progress(m, "reading retention storage table and map from master table file\n", true);
      if (mapping_block_present(m, block_retention)) {
        std::span<double> targets[] = {m.retent_dep};
        if (!read_block(m, block_retention, targets)) return;
      }
    }
    // Map and table values both arrive in millimetres and meet here, so the conversion is done
    // once for either source: 5 becomes 0.005.
    for (int c = 1; c <= m.num_cells; ++c) m.retent_dep[static_cast<std::size_t>(c)] /= 1000.0;  // mm to m
    refuse_negative_retention(m);
    return;
  }
  // The card value is in millimetres as well: 2.5 gives 0.0025 m in each cell. Without the card
  // the depth is set to 0, which overwrites whatever the array held.
  const double depth = m.retention_uniform_on ? m.retention_value / 1000.0 : 0.0;
  for (int c = 1; c <= m.num_cells; ++c) m.retent_dep[static_cast<std::size_t>(c)] = depth;
  refuse_negative_retention(m);
}

void read_roughness(model& m) {
  if (m.roughness_map_on) {
    if (is_open(m.roughness_map_file)) {
      progress(m, format_text("reading roughness map from file: %s\n", m.roughness.c_str()), true);
      read_real_cell_map(m, m.roughness_map_file, m.roughness, m.dist_rough);
      if (global_error.fatal) return;
    } else {
      progress(m, "reading roughness table and map from master table file\n", true);
      if (mapping_block_present(m, block_roughness)) {
        std::span<double> targets[] = {m.dist_rough};
        if (!read_block(m, block_roughness, targets)) return;
      }
      if (mapping_block_present(m, block_rough_exp)) {
        progress(m, "reading roughness_exp table and map from master table file\n", true);
        std::span<double> targets[] = {m.roughness_exp};
        if (!read_block(m, block_rough_exp, targets)) return;
      } else {
        // An exponent of 0 is written out when the table has no exponent block, so the array does
        // not keep earlier values.
        for (int c = 1; c <= m.num_cells; ++c) m.roughness_exp[static_cast<std::size_t>(c)] = 0.0;
      }
    }
    for (int c = 1; c <= m.num_cells; ++c) {
      const double n = m.dist_rough[static_cast<std::size_t>(c)];
      // Zero is refused along with negative values, because Manning's formula divides by n. The
      // first such cell ends the check.
      if (n <= 0.0) {
        raise_own_message(format_text("Overland Manning n=%g at grid cell %d.  Program terminating.\n", n, c));
        return;
      }
    }
    return;
  }
  // Written as "not greater" so that a NaN is refused as well; the limit 0.000001 itself also
  // fails.
  if (!(m.manning_n > 1e-6)) {
    // What to fix: the card that is missing, or the value it gives.
    const std::string file = m.project_path.empty() ? "the project file" : "the project file " + m.project_path;
    const std::string why =
        m.manning_n_on
            ? format_text("Error: MANNING_N in %s gives %g; a Manning n must be above 0.000001.\n", file.c_str(),
                          m.manning_n)
            : format_text("Error: %s gives no overland roughness: the card MANNING_N (a uniform Manning n, e.g. "
                          "MANNING_N 0.06) or ROUGHNESS (a roughness map, or the ROUGHNESS table of the "
                          "MAPPING_TABLE) is missing.\n",
                          file.c_str());
    raise_own_message(format_text("\nInvalid spatially uniform overland flow Manning n value=%lf\n", m.manning_n) +
                      why + "WADRO exiting.\n");
    return;
  }
  for (int c = 1; c <= m.num_cells; ++c) {
    m.dist_rough[static_cast<std::size_t>(c)] = m.manning_n;
    m.roughness_exp[static_cast<std::size_t>(c)] = 0.0;
  }
}

void read_overland_blockage(model& m) {
  if (!m.ovr_flow_block_on || !mapping_block_present(m, block_ovr_flow_block)) return;
  progress(m, "reading overland blockage table and map from master table file\n", true);
  // The four face values (north, east, south, west) go to entries 1 to 4
  // of each cell's row of ovr_flow_block_frac.
  std::vector<double> faces[4];
  // A failed allocation is tolerated when there are no cells, since the loops over cells below
  // then do nothing.
  for (std::vector<double>& face : faces) {
    if (!alloc_1d_double(face, m.num_cells, "ovr_flow_block_frac") && m.num_cells > 0) return;
  }
  // The order here is tied to parts below: target 0 is the cell area and targets 1 to 4 are the
  // faces, and the same index picks both the value and its name in the message.
  std::span<double> targets[] = {m.ovr_block_frac, faces[0], faces[1], faces[2], faces[3]};
  if (!read_block(m, block_ovr_flow_block, targets)) return;
  // A fraction outside 0 to 1 would reverse or multiply the flow through
  // a face, or make water of the blocked part of a cell.
  static const char* const parts[5] = {"cell area", "north face", "east face", "south face", "west face"};
  // The faces are checked while still in their temporary vectors, so a refused table leaves
  // ovr_flow_block_frac unchanged. The area fractions are already in the model by now.
  for (int c = 1; c <= m.num_cells; ++c) {
    for (int k = 0; k < 5; ++k) {
      const double f = targets[k][static_cast<std::size_t>(c)];
      // Both limits are allowed: 0 is an open face and 1 a fully blocked one. A NaN fails the test
      // and is refused.
      if (f >= 0.0 && f <= 1.0) continue;
      raise_own_message(
          format_text("Error: the blocked fraction of the %s of grid cell %d is %g; blockage fractions "
                      "lie between 0 and 1.  Program terminating.\n",
                      parts[k], c, f));
      return;
    }
  }
  for (int c = 1; c <= m.num_cells; ++c) {
    // The shift by one follows from faces counting from 0: faces[0], the north face, goes to entry
    // 1.
    for (int k = 0; k < 4; ++k) m.ovr_flow_block_frac[c][k + 1] = faces[k][static_cast<std::size_t>(c)];
  }
}

void setup_snow_roughness(model& m) {
  if (!m.snow_roughness_on) return;
  // When both snow flow laws are switched on, Darcy wins; the Manning value and the roughness copy
  // are set up only without it.
  if (!m.snow_darcy_on) {
    m.snow_manning_n = m.run_params.snow_roughness;
    // The copy takes dist_rough as it stands at this moment, so a later change to dist_rough needs
    // a new copy.
    guarded_allocation("dist_rough_copy", [&] { m.dist_rough_copy = m.dist_rough; });
    return;
  }
  // Clearing the switch makes later tests of snow_roughness_on see Manning flow as off, in step
  // with the message printed here.
  m.snow_roughness_on = 0;
  std::fputs("Both manning and darcy flow are turned on for when snow is present \n", stdout);
  std::fputs("Turning off manning flow for when snow is present.  Darcy still turned on. \n", stdout);
}
