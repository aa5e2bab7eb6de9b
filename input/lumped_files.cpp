/*
 * Each reader here does nothing unless its run switches are on, then opens the file named in the
 * model and hands it to a parser. An open failure is told through the error state, since nothing
 * is returned. The link map takes a detour: it is read into the shared grid m.data and then packed
 * cell by cell into con_link, so the mask must be set before.
 */
#include "input/lumped_files.h"

#include <cstdio>
#include <string>

#include "core/arrays.h"
#include "core/errors.h"
#include "run/model.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "input/watershed_mask.h"
#include "overland/lumped_inputs.h"

namespace {

void open_failure(const char* format, const std::string& name) { raise_own_message(format_text(format, name.c_str())); }

}  // namespace

void open_sacramento_file(model& m) {
  if (m.sacramento_on != 1) return;
  if (!file_open(m.sacramento_file, m.sacramento, "r")) {
    open_failure("Cannot open Sacramento input parameter file: %s\n", m.sacramento);
    return;
  }
  read_sacramento_input(m.sacramento_file, m);
  file_close(m.sacramento_file);
  // The contents read are the run's starting contents; no error yet.
  m.sac.initial = sac_storages(m.sac);
  m.sac.balance = 0.0;
}

void open_conceptual_gw_file(model& m) {
  if (m.conceptual_gw_on != 1) return;
  if (!file_open(m.conceptual_gw_file, m.conceptual_gw, "r")) {
    open_failure("Cannot open Conceptual GW input parameter file: %s\n", m.conceptual_gw);
    return;
  }
  // With no cells a failed allocation is not held against the run, so the file is still read.
  if (!alloc_1d_double(m.upslope_area, m.num_cells, "upslope_area") && m.num_cells > 0) {
    file_close(m.conceptual_gw_file);
    return;
  }
  read_conceptual_gw(m.conceptual_gw_file, m);
  file_close(m.conceptual_gw_file);
}

void read_link_map(model& m) {
  if (m.chan_explicit_on != 1 || m.conceptual_gw_on != 1) return;
  if (m.num_cells > 0 &&
      (!alloc_1d_int(m.con_node, m.num_cells, "con_node") || !alloc_1d_int(m.con_link, m.num_cells, "con_link")))
    return;
  if (!file_open(m.links_map_file, m.links_file, "r")) {
    open_failure("Cannot open link file: %s\n", m.links_file);
    return;
  }
  if (!(m.super_quiet_on || m.toolbox_run == 1))
    std::fputs(format_text("reading link map from file: %s\n", m.links_file.c_str()).c_str(), stdout);
  read_int_grid_map(m, m.links_map_file, m.links_file, m.data);
  if (global_error.fatal) return;
  int k = 0;
  for (int r = 1; r <= m.rows; ++r) {
    for (int c = 1; c <= m.cols; ++c) {
      if (mask_cell(m, r, c) == 0) continue;
      // k numbers the masked-in cells row by row from 1: a first row with mask 0 1 1 puts column 2
      // into con_link[1] and column 3 into con_link[2]. The test keeps k inside the array.
      if (++k > m.num_cells) return;
      m.con_link[static_cast<std::size_t>(k)] = m.data[mask_index(r, c, m.cols)];
    }
  }
}
