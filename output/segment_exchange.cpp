/*
 * Turns a per-cell segment map and an optional list of channel nodes into a file of mean flows per
 * segment. Start-up gives each segment present a slot, and the sums, the cell lookup and the
 * output columns all follow that slot order. Each step then adds flow magnitudes to the slots, and
 * each output row divides the sums by the steps counted and clears them. Set-up must come before
 * the step and row calls, because it sizes the tables and opens the file.
 */
#include "output/segment_exchange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "core/arrays.h"
#include "core/errors.h"
#include "run/model.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "output/output_access.h"

namespace {

// Warnings are reported at once; errors are left for the run driver's check.
void raise(int code, const std::string& path = "") {
  global_error.code = code;
  global_error.file_path = path;
  if (is_warning_code(code)) report_error(&global_error);
}

// The slot of segment number s, 0 when no cell carries it.
int segment_slot(const q3_data& q, int s) {
  // An empty table or one with only the unused element 0 has nothing to search, and begin() + 1
  // needs at least one element. The search relies on the numbers being sorted: with {0, 3, 7, 12},
  // s = 7 gives slot 2, while s = 5 lands on 7, does not match and gives 0.
  if (q.segment_numbers.size() < 2) return 0;
  const auto first = q.segment_numbers.begin() + 1;
  const auto at = std::lower_bound(first, q.segment_numbers.end(), s);
  return at != q.segment_numbers.end() && *at == s ? static_cast<int>(at - q.segment_numbers.begin()) : 0;
}

// Reads the link-node list; an unopenable file is an empty list. Returns 0,
// or -1 after an error.
int read_node_list(q3_data& q, int num_links, const std::vector<int>& nodes) {
  // Reset before any early return, so that an absent list leaves a valid empty one. Element 0 is a
  // filler that makes entries start at 1.
  q.num_nodes = 0;
  q.link.assign(1, 0);
  q.node.assign(1, 0);
  q.segment.assign(1, 0);
  if (q.nodes_to_segs_path.empty()) return 0;
  file_object f;
  if (!file_open(f, q.nodes_to_segs_path, "r")) return 0;
  std::string line;
  int count = 0;
  std::string token;
  const number_read first = read_input_line(line, f) == 1 ? next_whole_int(line, count, &token) : number_read::none;
  if (first == number_read::none) {
    file_close(f);
    return 0;
  }
  const std::string place = "Error: the Q3 link-node to segment file " + q.nodes_to_segs_path + " (card Q3_NODES_TO_SEGS)";
  if (first == number_read::not_a_number) {
    file_close(f);
    print_message("%s, line 1: the number of entries is \"%s\", not a whole number.\n", place.c_str(), token.c_str());
    raise(4000);
    return -1;
  }
  std::vector<std::string> lines;
  std::vector<int> line_numbers;
  for (int number = 2; read_input_line(line, f) == 1; ++number) {
    if (line.find_first_not_of(" \t,\r") == std::string::npos) continue;
    lines.push_back(line);
    line_numbers.push_back(number);
  }
  file_close(f);
  // A count below the number of lines is accepted: 3 with five lines present reads the first three
  // and ignores the rest.
  if (count < 0 || count > static_cast<int>(lines.size())) {
    print_message("Error: the Q3 link-node to segment file %s gives %d entries but holds %d.\n",
                  q.nodes_to_segs_path.c_str(), count, static_cast<int>(lines.size()));
    raise(4000);
    return -1;
  }
  // An entry out of range only sets this flag, so the remaining entries are still parsed and 97 is
  // raised once at the end. Malformed text stops the reading at once.
  bool bad = false;
  for (int i = 0; i < count; ++i) {
    std::string rest = lines[static_cast<std::size_t>(i)];
    int values[3] = {0, 0, 0};
    int got = 0;
    for (int& v : values) {
      const number_read read = next_whole_int(rest, v, &token);
      if (read == number_read::not_a_number) {
        print_message("%s, line %d: entry %d holds \"%s\", not a whole number.\n", place.c_str(),
                      line_numbers[static_cast<std::size_t>(i)], i + 1, token.c_str());
        raise(4000);
        return -1;
      }
      if (read == number_read::number) ++got;
    }
    if (number_after_values(rest, token)) {
      print_message("%s, line %d: entry %d holds the number \"%s\" after its link, node and segment %s.\n",
                    place.c_str(), line_numbers[static_cast<std::size_t>(i)], i + 1, token.c_str(),
                    decimal_comma_hint().c_str());
      raise(4000);
      return -1;
    }
    const int l = values[0], n = values[1], s = values[2];
    const bool link_ok = got == 3 && l >= 1 && l <= num_links;
    // A bad link, or one beyond the node-count table, gets 0 nodes, which makes the test below
    // refuse every n.
    const int link_nodes = link_ok && l < static_cast<int>(nodes.size()) ? nodes[static_cast<std::size_t>(l)] : 0;
    if (!link_ok || n < 1 || n > link_nodes || segment_slot(q, s) == 0) {
      bad = true;
      continue;
    }
    q.link.push_back(l);
    q.node.push_back(n);
    q.segment.push_back(s);
  }
  if (bad) {
    raise(97);
    return -1;
  }
  // Set only when every entry was accepted, so it matches the filled part of the three lists;
  // after an error it stays 0.
  q.num_nodes = count;
  return 0;
}

}  // namespace

int q3_start(model& m) {
  q3_data& q = m.q3;
  q.inflow_on = m.run_params.q3_input_on;
  q.segment_flow_on = m.run_params.q3_fluxes_on;
  q.seg_map_path = m.run_params.q3_segment_map;
  q.nodes_to_segs_path = m.run_params.q3_nodes_to_segs;
  q.segment_flow_path = m.run_params.q3_segment_fluxes;
  return q3_read_seg_map(m, q);
}

int q3_read_seg_map(model& m, q3_data& q) {
  if (!q.segment_flow_on) return 0;
  // Zeroed first, so a map that is not named or cannot be opened means no cell has a segment, and
  // set-up goes on to its warning.
  q.seg_map.assign(static_cast<std::size_t>(m.num_cells) + 1, 0);
  file_object f;
  if (!q.seg_map_path.empty() && file_open(f, q.seg_map_path, "r")) {
    double north = 0, south = 0, east = 0, west = 0;
    int rows = 0, cols = 0;
    read_grid_map(f, q.seg_map_path, 4, north, south, east, west, rows, cols, std::span<int>(m.mask),
                  std::span<double>(), std::span<double>(), std::span<int>(q.seg_map), m.grid_rows, m.grid_cols,
                  m.super_quiet_on);
    file_close(f);
    if (global_error.code != 0 || global_error.fatal) return -1;
  }
  return q3_setup_segments(q, m.num_cells, m.num_links, m.nx);
}

int q3_setup_segments(q3_data& q, int num_cells, int num_links, const std::vector<int>& nodes) {
  q.first_row = 1;
  q.step_count = 0;
  q.max_segment = 0;
  // Bounded by both the cell count and the map's length. An empty map gives -1, so the loops over
  // cells do nothing.
  const int n = std::min(num_cells, static_cast<int>(q.seg_map.size()) - 1);
  for (int c = 1; c <= n; ++c) {
    const int s = q.seg_map[static_cast<std::size_t>(c)];
    if (s < 0) {
      print_message("Error: The Q3 segment map %s gives cell %d the segment number %d; segment numbers are 0 or more.\n",
                    q.seg_map_path.c_str(), c, s);
      raise(4000);
      return -1;
    }
    q.max_segment = std::max(q.max_segment, s);
  }
  const bool map_ok = n >= 1 && q.max_segment > 0;
  if (!map_ok) {
    q.max_segment = 0;
    raise(95);
  }
  // Cells carrying 7, 3, 7 and 0 give the numbers {0, 3, 7} and three sums. Sorting must precede
  // unique, which drops only adjacent duplicates, and both skip the filler at element 0. The slot
  // lookups and the node list below need this finished table.
  const bool sized = guarded_allocation("q3_data->active_array", [&] {
    q.segment_numbers.assign(1, 0);
    for (int c = 1; c <= n; ++c) {
      const int s = q.seg_map[static_cast<std::size_t>(c)];
      if (s > 0) q.segment_numbers.push_back(s);
    }
    std::sort(q.segment_numbers.begin() + 1, q.segment_numbers.end());
    q.segment_numbers.erase(std::unique(q.segment_numbers.begin() + 1, q.segment_numbers.end()),
                            q.segment_numbers.end());
    q.accum.assign(q.segment_numbers.size(), 0.0);
    q.seg_slot.assign(static_cast<std::size_t>(num_cells) + 1, 0);
  });
  if (!sized) return -1;
  for (int c = 1; c <= n; ++c)
    q.seg_slot[static_cast<std::size_t>(c)] = segment_slot(q, q.seg_map[static_cast<std::size_t>(c)]);
  if (read_node_list(q, num_links, nodes) != 0) return -1;
  // Returning here leaves the output file unopened, and q3_write_flows writes nothing without it.
  if (!map_ok && q.num_nodes == 0) {
    raise(96);
    return 0;
  }
  if (q.segment_flow_path.empty()) {
    print_message("Error: the Q3_FLUXES card asks for the Q3 internal flux output file, but no Q3_SEGMENT_FLUXES "
                  "card names it.\n");
    raise(4000);
    return -1;
  }
  // Opening with "w" empties an existing file, so it waits until the map and the list have been
  // accepted.
  if (!file_open(q.segment_flow_file, q.segment_flow_path, "w")) {
    raise(98, q.segment_flow_path);
    return -1;
  }
  // The heading and each column take 10 characters, the same as the fields of q3_write_flows, in
  // the same slot order.
  std::string header = "   jday   ";
  for (std::size_t k = 1; k < q.segment_numbers.size(); ++k) header += format_text("%-8d  ", q.segment_numbers[k]);
  header += "\n";
  put_text(q.segment_flow_file, header);
  return 0;
}

void q3_accumulate_flows(q3_data& q, const std::vector<double>& ov_flow_x, const std::vector<double>& ov_flow_y,
                         int num_cells, const std::vector<int>& rightcon, const std::vector<int>& belowcon,
                         int chan_routing_on, const block_2d<double>& qp) {
  if (!q.segment_flow_on || q.accum.empty()) return;
  // Counts every step, even one that adds no flow, so that the mean covers the whole interval.
  q.step_count += 1;
  const auto slot_of = [&](int c) {
    return c >= 1 && c < static_cast<int>(q.seg_slot.size()) ? q.seg_slot[static_cast<std::size_t>(c)] : 0;
  };
  const int slots = static_cast<int>(q.accum.size()) - 1;
  // The flow is read at c, the cell whose right or lower face is crossed. Exactly one side has a
  // slot past the first test, so the larger value picks it: slots 0 and 2 with a flow of -1.5 add
  // 1.5 to slot 2, while slots 1 and 2 add nothing.
  const auto add_edge = [&](int c, int r, const std::vector<double>& flow) {
    const int a = slot_of(c);
    const int b = slot_of(r);
    if ((a != 0) == (b != 0)) return;  // both inside or both outside the segment area
    const int s = std::max(a, b);
    if (s < 1 || s > slots || c >= static_cast<int>(flow.size())) return;
    q.accum[static_cast<std::size_t>(s)] += std::fabs(flow[static_cast<std::size_t>(c)]);
  };
  // Looking only right and below keeps a face shared by two cells from being added twice.
  for (int c = 1; c <= num_cells; ++c) {
    const auto k = static_cast<std::size_t>(c);
    if (k < rightcon.size() && rightcon[k] > 0) add_edge(c, rightcon[k], ov_flow_x);
    if (k < belowcon.size() && belowcon[k] > 0) add_edge(c, belowcon[k], ov_flow_y);
  }
  if (chan_routing_on) {
    for (int i = 1; i <= q.num_nodes; ++i) {
      const auto k = static_cast<std::size_t>(i);
      const int node = q.node[k];
      const int link = q.link[k];
      if (node > qp.rows() || link > qp.cols()) continue;
      // The list holds segment numbers, not slots, so each is looked up before it can index the
      // sums.
      const int s = segment_slot(q, q.segment[k]);
      if (s >= 1) q.accum[static_cast<std::size_t>(s)] += std::fabs(qp[node][link]);
    }
  }
}

void q3_write_flows(q3_data& q, double day) {
  // Without a counted step the division below would be by zero.
  if (q.step_count == 0 || q.segment_flow_file.file == nullptr) return;
  if (q.first_row) {
    q.base_day = day;
    q.first_row = 0;
  }
  // Days are relative to the first row, which reads 1.000: with a first row at day 120.5, a row at
  // day 121.0 reads 1.500.
  std::string row = format_text("%-8.3lf  ", day - q.base_day + 1.0);
  for (std::size_t k = 1; k < q.accum.size(); ++k) {
    row += format_text("%-8.2lf  ", q.accum[k] / q.step_count);
    q.accum[k] = 0.0;
  }
  row += "\n";
  put_text(q.segment_flow_file, row);
  q.step_count = 0;
}

void close_q3_inflow_file(file_object& inflow_file) { file_close(inflow_file); }

// With the sums emptied, a later q3_accumulate_flows returns at once. Set-up builds the arrays
// again, fillers included.
void q3_free(q3_data& q) {
  file_close_checked(q.segment_flow_file);
  q.seg_map.clear();
  q.segment_numbers.clear();
  q.seg_slot.clear();
  q.accum.clear();
  q.link.clear();
  q.node.clear();
  q.segment.clear();
  q.num_nodes = 0;
  q.max_segment = 0;
}
