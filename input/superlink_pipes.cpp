/*
 * Opens the storm-sewer network file and a grid-pipe file that may be absent, hands both to
 * read_superlink_input, and then turns the network's row and column positions into cell numbers.
 * Parsing has to come first, because tie_superlink_to_grid sizes its arrays from the junction,
 * link and node counts held in the model. Neither routine returns a status: a failure is left in
 * the shared error state and ends the routine early, with the later arrays not filled.
 */
#include "input/superlink_pipes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "channel/superlink_input.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "run/messages.h"
#include "run/model.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "input/watershed_mask.h"

namespace {

// The cell number of a grid position of the network: 0 for a point without
// one (row and column 0) or outside the watershed; false after the message
// when the position lies outside the grid.
bool network_cell(const model& m, int row, int col, const std::string& what, int& cell) {
  cell = 0;
  // Only the pair 0, 0 marks a point without a position, so it passes before the bounds test. A
  // single zero, such as row 0 with column 5, goes on to that test.
  if (row == 0 && col == 0) return true;
  if (!cell_in_grid(m, row, col)) {
    raise_own_message(
        format_text("The superlink network places %s at row %d, column %d, outside the grid of %d rows and "
                    "%d columns.\n",
                    what.c_str(), row, col, m.rows, m.cols));
    return false;
  }
  cell = mask_cell(m, row, col);
  return true;
}

}  // namespace

void read_superlink_pipes(model& m) {
  m.gw_step_flag = 0;
  if (m.storm_sewer_on != 1) return;
  file_object network;
  if (!file_open(network, m.storm_sewer, "r")) {
    global_error.file_kind = "superlink input file";
    global_error.file_path = m.storm_sewer;
    global_error.code = 4;
    return;
  }
  file_object grid_pipe;
  // The grid-pipe file is optional: when it does not open, a note is printed and the parser is
  // still called with the unopened object.
  if (!file_open(grid_pipe, m.grid_pipe, "r")) std::fputs("\n No grid pipe file found", stdout);
  const int parsed = read_superlink_input(network, grid_pipe, m);
  file_close(network);
  file_close(grid_pipe);
  // The fatal flag is tested before the return value, so an error already recorded during parsing
  // is not replaced by the general message below.
  if (global_error.fatal) return;
  if (parsed != 0) {
    raise_own_message(format_text("The superlink network could not be read (%d).  Program terminated.\n", parsed));
    return;
  }

  tie_superlink_to_grid(m);
}

void tie_superlink_to_grid(model& m) {
  const int J = m.num_superjunctions;
  const int L = m.num_superlinks;
  const int N = m.superlink_node_dim;
  // The reader's node dimension already counts the nodes refinement adds.
  const int node_rows = N;
  if (m.superlink_tiles_on) {
    if (!alloc_2d_double_named(node_rows, L, m.superlink_tile_flow, "superlink_tile_flow")) return;
    // A model without cells skips the three per-cell arrays, while the arrays by node and link are
    // still made.
    if (m.num_cells > 0 && (!alloc_1d_double(m.Q_tile_grid, m.num_cells, "Q_tile_grid") ||
                            !alloc_1d_double(m.vol_tile_grid, m.num_cells, "vol_tile_grid") ||
                            !alloc_1d_double(m.tilerecharge_to_gw, m.num_cells, "tilerecharge_to_gw")))
      return;
    if (!alloc_2d_double_named(node_rows, L, m.indep, "indep")) return;
  }
  // This line needs all three conditions: no super-quiet switch, no toolbox run and run id 0. The
  // size warnings after it are printed regardless of them.
  if (!(m.super_quiet_on || m.toolbox_run == 1 || parallel_run_info.run_id != 0))
    std::fputs(format_text("read superlink pipe file, %d junctions, %d links\n", J, L).c_str(), stdout);
  if (J > 10000)
    std::fputs("Your superlink network has more than 10,000 superjunctions, expect your model to be very slow \n",
               stdout);
  if (N > 10000)
    std::fputs("Your superlink network has more than 10,000 nodes, expect your model to be very slow \n", stdout);
  if (L > 10000)
    std::fputs("Your superlink network has more than 10,000 links, expect your model to be very slow \n", stdout);

  if (J > 0 && !alloc_1d_int(m.superlink_junc_gnum, J, "superlink_junc_gnum")) return;
  if (L > 0 && node_rows > 0 && !alloc_2d_int_named(m.superlink_node_gnum, node_rows, L, "superlink_node_gnum"))
    return;
  // Unlike the node arrays above, this one has a column for each superjunction, not for each
  // superlink.
  if (J > 0 && node_rows > 0 && !alloc_2d_double_named(node_rows, J, m.flow_to_superlink, "flow_to_superlink"))
    return;

  // Superjunctions count from 1. The size tests end the loop early when a position array is
  // shorter than J, so it never reads past either one.
  for (int j = 1; j <= J && j < static_cast<int>(m.superjunct_i.size()) && j < static_cast<int>(m.superjunct_j.size());
       ++j) {
    // A superjunction without an entry in the inlet table counts as type 0, which is neither kind
    // of outfall handled below.
    const int inlet = (m.inlet_type.empty() || j > m.inlet_type.cols()) ? 0 : m.inlet_type[0][j];
    const int a = m.superjunct_i[static_cast<std::size_t>(j)];
    const int b = m.superjunct_j[static_cast<std::size_t>(j)];
    // This case must be settled before network_cell is called: a link and node number tested as a
    // grid position could be refused or give an unrelated cell.
    if (inlet == 999) {
      // Its row and column are a channel link and node.
      if (!m.chan_explicit_on) {
        raise_own_message(format_text("Error: superlink network file %s (card STORM_SEWER): superjunction %d is an "
                                      "outfall into the channel (inlet type 999), but the run routes no channel "
                                      "(CHAN_EXPLIC with CHANNEL_INPUT); its water would be lost.\n",
                                      m.storm_sewer.c_str(), j));
        return;
      }
      m.superlink_junc_gnum[static_cast<std::size_t>(j)] = structure_cell(m, a, b);
      continue;
    }
    int cell = 0;
    if (!network_cell(m, a, b, format_text("superjunction %d", j), cell)) return;
    if (inlet == 888 && cell == 0) {
      raise_own_message(format_text("Error: superlink network file %s (card STORM_SEWER): superjunction %d is an "
                                    "outfall onto its cell (inlet type 888), but row %d, column %d is not a cell of "
                                    "the watershed; its water would be lost.\n",
                                    m.storm_sewer.c_str(), j, a, b));
      return;
    }
    m.superlink_junc_gnum[static_cast<std::size_t>(j)] = cell;
  }
  for (int s = 1; s <= L && s < static_cast<int>(m.superlink_cnodes.size()); ++s) {
    // A superlink has one node more than its cnodes value: with 4, nodes 1 to 5 are tied. The
    // other terms keep n within the rows of the arrays read and written.
    const int last = std::min({m.superlink_cnodes[static_cast<std::size_t>(s)] + 1, node_rows,
                               m.superlink_node_i.rows(), m.superlink_node_j.rows()});
    // Leaving the loop is enough here, since the superlinks after s have still larger column
    // numbers.
    if (s > m.superlink_node_i.cols() || s > m.superlink_node_j.cols()) break;
    for (int n = 1; n <= last; ++n) {
      int cell = 0;
      if (!network_cell(m, m.superlink_node_i[n][s], m.superlink_node_j[n][s],
                        format_text("node %d of superlink %d", n, s), cell))
        return;
      m.superlink_node_gnum[n][s] = cell;
    }
  }
}
