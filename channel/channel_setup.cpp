// The channel network's set-up: the channel input file, the per-node state
// of the routing, the channel hotstart, the output location lists, the ties
// between grid cells and channel nodes, the lumped-model channel weights,
// the sediment and constituent arrays and two diagnostic files. Every loop
// here runs once at start-up, serially.
#include "channel/channel_setup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "channel/channel_input.h"
#include "channel/network_file_checks.h"
#include "channel/network_file_checks.h"
#include "channel/pumps.h"
#include "channel/structures.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "core/input_counts.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "input/grid_map.h"
#include "input/watershed_mask.h"
#include "output/output_access.h"
#include "output/xy_boundary_cells.h"
#include "output/xy_output.h"
#include "quality/chan_con_steps.h"
#include "quality/chan_fine_sediment.h"
#include "quality/chan_sand.h"
#include "quality/chan_wq_routing.h"
#include "quality/nsm.h"
#include "quality/nsm_assign.h"
#include "quality/nsm_setup.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

bool stopped() { return global_error.fatal != 0; }

// A link of channel nodes: neither a structure nor a lake.
bool stream_link(int type) { return (type & (link_structure | link_lake)) == 0; }

constexpr double weight_floor = 1e-10;  // a sum or weight below this counts as none
constexpr double weight_sum_tolerance = 1e-9;
constexpr double wet_floor = 1e-16;        // a depth or flow area above this is water
constexpr double min_node_spacing = 1e-4;  // m

// The first sand class holds the bed sand the set-up puts in the channels
// (slot class + 1 of ch_sand_vol).
constexpr int bed_sand_class = 0;

// Seconds in a day: the decay coefficient of the project is per day.
constexpr double seconds_per_day = 86400.0;

using named_doubles = std::initializer_list<std::pair<block_2d<double>*, const char*>>;

// Arrays of doubles of one shape, in the order given; false at the first
// that cannot be made.
bool alloc_doubles(int rows, int cols, named_doubles arrays) {
  for (const auto& [a, name] : arrays)
    if (!alloc_2d_double_named(rows, cols, *a, name)) return false;
  return true;
}

// [node][link] arrays of doubles sized for the network.
bool node_link_doubles(model& m, named_doubles arrays) { return alloc_doubles(m.nodes_dim, m.links_dim, arrays); }

// The pair arrays of the grid-stream file, [stream cell][k], shaped like
// gst_link.
bool pair_doubles(model& m, named_doubles arrays) {
  return alloc_doubles(m.gst_link.rows(), m.gst_link.cols(), arrays);
}

// Calls visit(s, k) for every pair of the grid-stream file, in file order.
void for_each_pair(const model& m, const std::function<void(int, int)>& visit) {
  const int cells = std::min(m.num_stream_cells, static_cast<int>(m.gst_ncellsingrid.size()) - 1);
  for (int s = 1; s <= cells; ++s) {
    const int pairs = std::min(m.gst_ncellsingrid[static_cast<std::size_t>(s)], m.gst_link.cols());
    for (int k = 1; k <= pairs; ++k) visit(s, k);
  }
}

// ---------------------------------------------------------------------------
// Channel hotstart

// One "node link stage [area]" line per node of every link that is neither
// a structure nor a lake, in link then node order; the node and link
// numbers are not used.
void read_chan_hotstart(model& m) {
  if (!m.chan_hotstart_read_on) return;
  file_object& f = m.chan_hot_depth_in_file;
  const std::string& name = m.read_chan_hot_depth;
  std::string line;
  int lines = 0;
  const elevation_window window = network_elevation_window(m);
  for (int link = 1; link <= m.num_links; ++link) {
    if (!stream_link(m.ltype[static_cast<std::size_t>(link)])) continue;
    for (int node = 1; node <= m.nx[static_cast<std::size_t>(link)]; ++node) {
      if (f.file == nullptr || read_input_line(line, f) == 0) {
        raise_own_message(format_text("End of file reached in file %s, exiting\n", name.c_str()));
        return;
      }
      ++lines;
      // The area may be left out, so "343,5" (a decimal comma) would read as
      // the stage 343 and the area 5: a word of two whole numbers joined by
      // a comma is refused for what it is, as is a number after the area.
      if (std::string joined; decimal_comma_word(line, joined)) {
        raise_own_message(format_text("Line %d of file %s holds \"%s\" %s, exiting\n", lines, name.c_str(),
                                      shown_token(joined).c_str(), decimal_comma_hint().c_str()));
        return;
      }
      std::vector<std::string> tokens;
      for (std::string token; next_token(line, token) != 0;) tokens.push_back(token);
      if (std::string extra; tokens.size() > 4 && number_after_values(tokens[4], extra)) {
        raise_own_message(format_text("Line %d of file %s holds the number \"%s\" after \"node link stage area\" %s, "
                                      "exiting\n",
                                      lines, name.c_str(), shown_token(extra).c_str(), decimal_comma_hint().c_str()));
        return;
      }
      double stage = 0.0;
      double area = 0.0;
      const bool has_area = tokens.size() > 3;
      if (tokens.size() < 3 || !whole_token_double(tokens[2], stage) ||
          (has_area && !whole_token_double(tokens[3], area))) {
        raise_own_message(format_text("Line %d of file %s is not \"node link stage [area]\" with numbers, exiting\n",
                                      lines, name.c_str()));
        return;
      }
      if (!window.holds(stage)) {
        raise_own_message(format_text("Line %d of file %s gives link %d, node %d the stage %s, outside %.2f to %.2f m "
                                      "(within %.0f m of the ground of the elevation grid), exiting\n",
                                      lines, name.c_str(), link, node, shown_token(tokens[2]).c_str(), window.low,
                                      window.high, network_elevation_margin));
        return;
      }
      if (has_area && area < 0.0) {
        raise_own_message(format_text("Line %d of file %s gives link %d, node %d the negative flow area %s, exiting\n",
                                      lines, name.c_str(), link, node, shown_token(tokens[3]).c_str()));
        return;
      }
      m.yp[node][link] = stage;
      if (has_area) m.area[node][link] = area;
      double depth = stage - m.bel[node][link];
      if (depth < 0.0) {
        m.yp[node][link] = m.bel[node][link];
        depth = 0.0;
      }
      m.chan_depth[node][link] = depth;
      if (depth > wet_floor) m.chan_wet = 1;
    }
  }
}

// ---------------------------------------------------------------------------
// Output location lists

// The whole numbers of a list file, token after token over its lines.
class list_reader {
 public:
  list_reader(file_object& f, std::string name) : f_(f), name_(std::move(name)) {}

  // The next whole number; false after the message (code 4000) at the end
  // of the file or at a token that is not one.
  bool next(int& value) {
    std::string token;
    while (next_token(line_, token) == 0) {
      if (f_.file == nullptr || read_input_line(line_, f_) == 0) {
        raise_own_message(format_text("End of file reached in file %s, exiting\n", name_.c_str()));
        return false;
      }
      ++line_no_;
    }
    if (whole_token_int(token, value)) return true;
    raise_own_message(format_text("Line %d of file %s holds \"%s\", not a whole number, exiting\n", line_no_,
                                  name_.c_str(), shown_token(token).c_str()));
    return false;
  }
  // After the entries: no number is left in the file. The entries are
  // counted, so a decimal comma ("2,5" is two numbers) leaves one over;
  // words after them are a note. False after the message.
  bool nothing_more(int count) {
    std::string token;
    for (;;) {
      if (number_after_values(line_, token)) {
        raise_own_message(format_text("Line %d of file %s holds the number \"%s\" after the %d entries the list "
                                      "gives %s, exiting\n",
                                      line_no_, name_.c_str(), shown_token(token).c_str(), count,
                                      decimal_comma_hint().c_str()));
        return false;
      }
      // A word: a note to the end of its line.
      if (f_.file == nullptr || read_input_line(line_, f_) == 0) return true;
      ++line_no_;
    }
  }

  // A list: its count N, then N entries of columns.size() numbers into
  // columns[c][1..N] (N + 1 elements each). check(k) accepts entry k.
  // count is N once the whole list is read.
  bool read(int& count, std::initializer_list<std::vector<int>*> columns, const std::function<bool(int)>& check) {
    count = 0;
    int n = 0;
    if (const std::string why = f_.file != nullptr ? not_a_regular_file(f_.name) : ""; !why.empty()) {
      raise_own_message(format_text("Error: file %s is %s, not a list of entries, exiting\n", name_.c_str(),
                                    why.c_str()));
      return false;
    }
    if (!next(n)) return false;
    if (n < 0) {
      raise_own_message(format_text("File %s gives a negative number of entries (%d), exiting\n", name_.c_str(), n));
      return false;
    }
    // Each number takes at least two characters.
    if (!input_count_fits(f_.file, name_, n, "entries", 2 * static_cast<long long>(columns.size()), max_input_count,
                          static_cast<long long>(line_.size())))
      return false;
    for (std::vector<int>* c : columns)
      if (!alloc_1d_int(*c, n, name_) && n > 0) return false;
    for (int k = 1; k <= n; ++k) {
      for (std::vector<int>* c : columns)
        if (!next((*c)[static_cast<std::size_t>(k)])) return false;
      if (!check(k)) return false;
    }
    if (!nothing_more(n)) return false;
    count = n;
    return true;
  }

  // Refuses entry k: the message names the file; code 4000.
  bool refuse(int k, const std::string& what) {
    raise_own_message(format_text("Entry %d of file %s %s, exiting\n", k, name_.c_str(), what.c_str()));
    return false;
  }

 private:
  file_object& f_;
  std::string name_;
  std::string line_;
  int line_no_ = 0;
};

// An entry naming a computational node of the network.
bool channel_node_entry(const model& m, list_reader& list, int k, int link, int node) {
  if (link >= 1 && link <= m.num_links && node >= 1 && node <= m.nx[static_cast<std::size_t>(link)]) return true;
  return list.refuse(k, format_text("names link %d, node %d, which is not a node of the channel network", link, node));
}

// A list of link and node pairs; the file is closed after it.
void read_link_node_list(model& m, file_object& f, const std::string& name, std::vector<int>& links,
                         std::vector<int>& nodes, int& count) {
  list_reader list(f, name);
  list.read(count, {&links, &nodes}, [&](int k) {
    return channel_node_entry(m, list, k, links[static_cast<std::size_t>(k)], nodes[static_cast<std::size_t>(k)]);
  });
  file_close_checked(f);
}

// The active-cell number of location k of the cell list, echoed.
bool locate_listed_cell(model& m, list_reader& list, int k) {
  const int row = m.celrowloc[static_cast<std::size_t>(k)];
  const int col = m.celcolloc[static_cast<std::size_t>(k)];
  if (!cell_in_grid(m, row, col))
    return list.refuse(k, format_text("names row %d, column %d, outside the grid of %d rows and %d columns", row, col,
                                      m.rows, m.cols));
  if (locate_cell_number(m, m.celrowloc, m.celcolloc, m.gnumlocater, k) == 0)
    return list.refuse(k, format_text("names row %d, column %d, outside the watershed", row, col));
  return true;
}

void read_cell_locators(model& m) {
  list_reader list(m.celldepdis_location_file, m.in_celldepdis_location);
  int n = 0;
  if (list.read(n, {&m.celrowloc, &m.celcolloc}, [](int) { return true; }) &&
      (alloc_1d_int(m.gnumlocater, n, "gnumlocater") || n == 0)) {
    bool located = true;
    for (int k = 1; k <= n && located; ++k) located = locate_listed_cell(m, list, k);
    if (located) m.num_cell_locations = n;
  }
  file_close_checked(m.celldepdis_location_file);
}

// The sediment output nodes, echoed to the sediment location output.
void read_stream_link_nodes(model& m) {
  read_link_node_list(m, m.sed.in_sed_loc_file, m.run_params.in_sed_loc, m.slink, m.snode, m.num_stream_outputs);
  if (stopped()) return;
  file_object& out = m.sed.out_sed_loc_file;
  put_text(out, format_text("%d\n", m.num_stream_outputs));
  for (int k = 1; k <= m.num_stream_outputs; ++k)
    put_text(out, format_text("%4d %4d\n", m.slink[static_cast<std::size_t>(k)], m.snode[static_cast<std::size_t>(k)]));
}

// Superjunction and superlink node numbers: their upper bounds are those of
// the superlink network, checked once it is read (link_superlink_outlets).
void read_superlink_lists(model& m) {
  if (m.superlink_junc_location_on) {
    list_reader list(m.superlink_junc_location_file, m.superlink_junc_location);
    list.read(m.num_sjunc_outputs, {&m.sjunc}, [&](int k) {
      const int j = m.sjunc[static_cast<std::size_t>(k)];
      return j >= 1 || list.refuse(k, format_text("names superjunction %d", j));
    });
    if (stopped()) return;
  }
  if (m.superlink_node_location_on) {
    list_reader list(m.superlink_node_location_file, m.superlink_node_location);
    list.read(m.num_sl_outputs, {&m.sl_link, &m.sl_node}, [&](int k) {
      const int link = m.sl_link[static_cast<std::size_t>(k)];
      const int node = m.sl_node[static_cast<std::size_t>(k)];
      return (link >= 1 && node >= 1) || list.refuse(k, format_text("names superlink %d, node %d", link, node));
    });
  }
}

void read_output_lists(model& m) {
  if (m.in_hyd_location_on)
    read_link_node_list(m, m.hyd_input_location_file, m.in_hyd_location, m.hlink, m.hnode, m.num_hydro_points);
  if (stopped()) return;
  // Each location's event results: its peak, its second result (the water
  // passed) and the volume the routing accumulates for it.
  const std::size_t locations = static_cast<std::size_t>(std::max(m.num_hydro_points, 0)) + 1;
  m.loc_peak_q.assign(locations, 0.0);
  m.loc_second_q.assign(locations, 0.0);
  m.hydro_point_vol.assign(locations, 0.0);
  if (m.in_gwflux_location_on)
    read_link_node_list(m, m.gwflux_location_file, m.in_gwflux_location, m.gwflink, m.gwfnode, m.num_gwflux_points);
  if (stopped()) return;
  if (m.in_celldepdis_location_on) read_cell_locators(m);
  if (stopped()) return;
  if (m.chan_sed_on && m.run_params.in_sed_loc_on) read_stream_link_nodes(m);
  if (stopped()) return;
  read_superlink_lists(m);
}

// ---------------------------------------------------------------------------
// Cells and nodes

// Without a grid-stream file: the cell over each node, from the link and
// node the link map gives each cell (a later cell on a node wins).
void cconnect(model& m) {
  if (m.con_link.empty()) return;
  for (int row = 1; row <= m.rows; ++row) {
    for (int col = 1; col <= m.cols; ++col) {
      const int cell = mask_cell(m, row, col);
      if (cell > m.num_cells) {
        print_console("Warning in cconnect, vect>GNUM\n");
        continue;
      }
      if (cell == 0) continue;
      const int link = value_at(m.con_link, cell);
      const int node = value_at(m.con_node, cell);
      if (link == 0) continue;
      if (link < 0 || link > m.num_links || node < 0 || node > m.con_vect.rows()) {
        raise_own_message(
            format_text("Error: grid cell %d (row %d, column %d) drains to link %d, node %d, which is "
                        "not a node of the channel network.\n",
                        cell, row, col, link, node));
        return;
      }
      m.con_vect[node][link] = cell;
    }
  }
}

// With the grid-stream file: the node spacing of the routed links, and the
// per-pair arrays of the routing.
void alloc_cgw_channel(model& m) {
  if (!m.gst_file_on) return;
  for (int link = 1; link <= m.num_links; ++link) {
    const double dx = m.dx[static_cast<std::size_t>(link)];
    if (!stream_link(m.ltype[static_cast<std::size_t>(link)]) || dx >= min_node_spacing) continue;
    raise_own_message(format_text("\nYour channel node spacing is %f in link %d\n", dx, link) +
                      "You must specify a realistic value.  Program terminated.\n");
    return;
  }
  if (!pair_doubles(m, {{&m.gst_qlat, "gst_qlat"}})) return;
  if (m.gw_on || m.stream_loss_on || m.chan_con_trans) {
    if (!pair_doubles(m, {{&m.gst_qriv, "gst_qriv"}, {&m.gst_qriv_vol, "gst_qriv_vol"}})) return;
    alloc_1d_double(m.gst_Vp, m.linknode_size, "gst_Vp");
  }
}

// ---------------------------------------------------------------------------
// Lumped-model channel weights

// The Sacramento model's channel inflow, spread over the grid-stream pairs
// by the topographic index of their cells and the channel length they hold.
void sac_weights_by_pair(model& m) {
  if (!m.topo_index_on) {
    raise_own_message(
        "Problem, the Sacramento channel weights of a grid-stream file follow the topographic index: the TOPO_INDEX "
        "card is needed in the project file.\nProgram terminated\n");
    return;
  }
  std::vector<double> weight(static_cast<std::size_t>(m.num_cells) + 1, 0.0);
  double index_sum = 0.0;
  double length = 0.0;
  for_each_pair(m, [&](int s, int k) {
    const auto c = static_cast<std::size_t>(m.gst_gnum[s][k]);
    if (weight[c] < weight_floor) {
      index_sum += value_at(m.topo_dex, static_cast<int>(c));
      weight[c] = value_at(m.topo_dex, static_cast<int>(c));
    }
    length += m.dx[static_cast<std::size_t>(m.gst_link[s][k])] * m.gst_pct[s][k];
  });
  if (index_sum < weight_floor) {
    raise_own_message(
        "Problem, sum of the topographic indices in all channel-containing grids is <=0.0\n"
        "Program terminated\n");
    return;
  }
  for (double& w : weight)
    if (w > 0.0) w /= index_sum;
  bool bad = length < weight_floor;
  double sum = 0.0;
  for_each_pair(m, [&](int s, int k) {
    if (bad) return;
    const double w = m.dx[static_cast<std::size_t>(m.gst_link[s][k])] * m.gst_pct[s][k] / length *
                     weight[static_cast<std::size_t>(m.gst_gnum[s][k])];
    bad = !(w > 0.0);
    m.gst_sac_weight[s][k] = w;
    sum += w;
  });
  if (bad) {
    raise_own_message("Problem, gst_sac_weight <=0.0\nProgram terminated\n");
    return;
  }
  double total = 0.0;
  for_each_pair(m, [&](int s, int k) {
    m.gst_sac_weight[s][k] /= sum;
    total += m.gst_sac_weight[s][k];
  });
  write_console(m, quiet_rule::reader, format_text("Sac Weights: %lf\n", total));
  if (std::fabs(total - 1.0) > weight_sum_tolerance)
    raise_own_message("Problem, summation of the Sacramento weights is not equal to 1.0.\nProgram terminated.\n");
}

// Without the grid-stream file: the topographic indices of the cells over
// channels become their shares of the channel inflow.
void sac_weights_by_cell(model& m) {
  if (!m.topo_index_on) return;
  double index_sum = 0.0;
  for (int c = 1; c <= m.num_cells; ++c)
    if (value_at(m.con_link, c) > 0) index_sum += value_at(m.topo_dex, c);
  if (index_sum < weight_floor) {
    raise_own_message(
        "Problem, sum of the topographic indices in all channel-containing grids is <=0.0\n"
        "Program terminated\n");
    return;
  }
  for (int c = 1; c <= m.num_cells && c < static_cast<int>(m.topo_dex.size()); ++c)
    if (value_at(m.con_link, c) > 0) m.topo_dex[static_cast<std::size_t>(c)] /= index_sum;
}

void check_sac_weights(model& m) {
  if (!m.sacramento_on || !m.chan_explicit_on) return;
  if (m.gst_file_on)
    sac_weights_by_pair(m);
  else
    sac_weights_by_cell(m);
}

// The conceptual groundwater discharge, given to each link in proportion to
// the drainage area the link adds, then spread over its pairs.
void set_cgw_weights(model& m) {
  if (!m.conceptual_gw_on || !m.chan_explicit_on) return;
  const double cell_area = m.grid_size * m.grid_size;
  std::vector<double> area(static_cast<std::size_t>(m.num_cells) + 1, 0.0);
  double largest = -999.0;
  int counted = 0;
  for (int c = 1; c <= m.num_cells; ++c) {
    const int link = value_at(m.con_link, c);
    if (link <= 0) continue;
    area[static_cast<std::size_t>(c)] = value_at(m.upslope_area, c);
    print_console(format_text("%d  link  %d area %8.2lf \n", ++counted, link, area[static_cast<std::size_t>(c)]));
    largest = std::max(largest, area[static_cast<std::size_t>(c)]);
  }

  // Per link the largest and smallest area of its pairs.
  const auto links = static_cast<std::size_t>(m.num_links) + 1;
  std::vector<double> top(links, 0.0);
  std::vector<double> bottom(links, 0.0);
  std::vector<char> seen(links, 0);
  bool pairs = false;
  auto pair_area = [&](int s, int k) { return area[static_cast<std::size_t>(m.gst_gnum[s][k])]; };
  for_each_pair(m, [&](int s, int k) {
    const auto l = static_cast<std::size_t>(m.gst_link[s][k]);
    const double a = pair_area(s, k);
    pairs = true;
    top[l] = seen[l] ? std::max(top[l], a) : a;
    bottom[l] = seen[l] ? std::min(bottom[l], a) : a;
    seen[l] = 1;
  });
  if (pairs && !(largest > 0.0)) {
    raise_own_message(
        "Error: no channel cell of the link map has a positive upslope area, so the conceptual "
        "groundwater cannot be shared among the channel links.\n");
    return;
  }
  // The second value of a link: the largest pair area under its top (the
  // bottom when there is none or the link adds no area). Below a junction
  // the bottom is the top of the first upstream link.
  std::vector<double> under_top(links, 0.0);
  std::vector<char> has_under(links, 0);
  for_each_pair(m, [&](int s, int k) {
    const auto l = static_cast<std::size_t>(m.gst_link[s][k]);
    const double a = pair_area(s, k);
    if (!(a < top[l])) return;
    under_top[l] = has_under[l] ? std::max(under_top[l], a) : a;
    has_under[l] = 1;
  });
  std::vector<double> second(links, 0.0);
  for (int l = 1; l <= m.num_links; ++l) {
    const auto i = static_cast<std::size_t>(l);
    if (m.ndep[i] > 0) bottom[i] = top[static_cast<std::size_t>(m.uslinks[l][1])];
    second[i] = (top[i] - bottom[i] > 0.0 && has_under[i]) ? under_top[i] : bottom[i];
  }
  std::vector<double> weight(links, 0.0);
  for (int l = 1; l <= m.num_links; ++l) {
    const auto i = static_cast<std::size_t>(l);
    double own = m.ndep[i] == 0 ? top[i] : top[i] - bottom[i];
    if (own <= 0.0) own = cell_area;
    const int down = m.dslink[i];
    if (down > 0 && m.ndep[static_cast<std::size_t>(down)] > 1) {
      for (int u = 1; u <= m.ndep[static_cast<std::size_t>(down)]; ++u) {
        const auto other = static_cast<std::size_t>(m.uslinks[down][u]);
        if (static_cast<int>(other) != l && top[other] - bottom[other] > 0.0) own -= second[other];
      }
      if (own <= 0.0) own = cell_area;
    }
    // A link of one node gives that node the whole weight.
    const int nodes = std::max(m.nx1[i] - 1, 1);
    weight[i] = own / nodes / largest;
  }
  if (m.gst_file_on && m.gst_cgw_weight.empty() && !pair_doubles(m, {{&m.gst_cgw_weight, "gst_cgw_weight"}})) return;
  double sum = 0.0;
  for_each_pair(m, [&](int s, int k) {
    m.gst_cgw_weight[s][k] = weight[static_cast<std::size_t>(m.gst_link[s][k])] * m.gst_pct[s][k];
    sum += m.gst_cgw_weight[s][k];
  });
  write_console(m, quiet_rule::reader, format_text("CGW Weights: %lf\n", sum));
  if (std::fabs(sum - 1.0) > weight_sum_tolerance) print_console("Summation of the cgw weights is not equal to 1.0.\n");
}

// ---------------------------------------------------------------------------
// Sediment and constituents

// Channel sediment: the transport arrays, and the bed sand and bed
// elevations of the erodible links.
void alloc_chan_sediment(model& m) {
  if (m.chan_sed_on != 1) return;
  const int classes = std::max(m.sed.num_sed_classes, 1);
  const int positions =
      static_cast<int>(std::min<long long>(INT_MAX, static_cast<long long>(m.nodes_dim + 1) * m.links_dim));
  if (!node_link_doubles(m, {{&m.new_bel, "new_bel"}, {&m.org_bel, "org_bel"}, {&m.qsmax_total, "qsmax_total"}}))
    return;
  for (const auto& [a, name] : {std::pair{&m.ch_wash_vol, "ch_wash_vol"}, std::pair{&m.qlat_sed, "qlat_sed"},
                                std::pair{&m.qlat_tot_sed, "qlat_tot_sed"}})
    if (!alloc_3d_double_named(m.nodes_dim, m.links_dim, classes, *a, name)) return;
  if (!alloc_3d_double_named(m.nodes_dim, m.links_dim, classes + 1, m.ch_sand_vol, "ch_sand_vol")) return;
  if (!alloc_doubles(positions, classes,
                     {{&m.SS_node_conc, "SS_node_conc"},
                      {&m.SS_node_conc_vol, "SS_node_conc_vol"},
                      {&m.chan_sed_conc, "chan_sed_conc"}}))
    return;
  if (!alloc_2d_double_named(positions, classes + 1, m.qsmax, "qsmax")) return;
  size_chan_sand_arrays(m);
  if (global_error.fatal) return;

  const double solid = 1.0 - m.run_params.sed_porosity;
  for (int l = 1; l <= m.num_links; ++l) {
    const auto i = static_cast<std::size_t>(l);
    const int type = m.ltype[i];
    if (!(type & link_erodible)) continue;
    for (int j = 1; j <= m.nx[i]; ++j) {
      m.new_bel[j][l] = m.org_bel[j][l] = m.bel[j][l];
      double v = 0.0;
      if (type & link_trapezoid) {
        v = solid * m.max_eros[j][l] * m.bottom[j][l] * m.dx[i];
      } else if (type & link_breakpoint) {
        const int b = m.bplink[i];
        const int t = m.table_num.empty() ? 0 : m.table_num[j][l];
        if (b < 1 || b > m.xbp_lnn.planes() || t < 1 || t > m.num_xsec_tables) continue;
        const auto ti = static_cast<std::size_t>(t);
        const int pairs = std::min(m.numpairs[ti], m.xbp_lnn.cols());
        const int rows = std::min(m.numhts[ti], m.xarea.rows());
        const double width = std::fabs(m.xbp_lnn[b][j][pairs] - m.xbp_lnn[b][j][1]);
        v = solid * (width * (m.numhts[ti] * m.ht_spc[ti] + m.max_eros[j][l]) * m.dx[i] - m.xarea[rows][t] * m.dx[i]);
        m.ch_sand_vol0[b][j] = v;
      }
      m.ch_sand_vol[j][l][0] = v;
      m.ch_sand_vol[j][l][bed_sand_class + 1] = v;
      m.chan_sand_init_total += v;
    }
  }
  alloc_chan_fine_sediment(m);
}

// Channel constituents: a row per constituent over the channel positions,
// and the lake arrays; decay, dispersion and the first concentrations.
// The nutrient species' rows are the stream state's arrays (borrowed).
void add_chan_table_rows(model& m, array_2d<double>& t, int n, int positions, stream_row which) {
  const int f = m.first_nsm_contam;
  if (m.nutrients && f >= 1 && f + nsm_species_count - 1 <= n && nsm_stream_ready(m)) {
    add_array_rows(t, f - 1, positions);
    if (!lend_stream_rows(m, t, positions, which)) add_array_rows(t, nsm_species_count, positions);
    add_array_rows(t, n - (f + nsm_species_count - 1), positions);
    return;
  }
  add_array_rows(t, n, positions);
}

void alloc_chan_contam(model& m) {
  if (m.nutrients) {
    alloc_nsm_stream_state(m);
    if (stopped()) return;
  }
  if (m.chan_con_trans != 1 || m.num_contam < 1) {
    if (m.nutrients) setup_nsm_lakes(m);
    return;
  }
  const int n = m.num_contam;
  const int positions = m.linknode_size;
  add_chan_table_rows(m, m.chan_conc_table, n, positions, stream_row::conc);
  add_chan_table_rows(m, m.chan_mass_table, n, positions, stream_row::mass);
  add_chan_table_rows(m, m.chan_disp_table, n, positions, stream_row::dispersion);
  if (stopped()) return;
  if (!alloc_doubles(n, positions,
                     {{&m.chan_nsm_source, "chan_nsm_source"},
                      {&m.q_node_mass, "q_node_mass"},
                      {&m.chan_point_mass_flux, "chan_point_mass_flux"},
                      {&m.conc_qlat, "conc_qlat"},
                      {&m.chan_qlat_mass, "chan_qlat_mass"},
                      {&m.chan_point_conc, "chan_point_conc"},
                      {&m.chan_decay_coef, "chan_decay_coef"},
                      {&m.chan_disp, "chan_disp"},
                      {&m.chan_mass, "chan_mass"},
                      {&m.chan_gw_mass, "chan_gw_mass"},
                      {&m.dissolved_chan_flux, "dissolved_chan_flux"}}))
    return;
  if (m.stream_loss_on && !alloc_2d_double_named(n, positions, m.qriv_mass, "qriv_mass")) return;
  if (m.lakes_on && m.num_lakes > 0 &&
      !alloc_doubles(n, m.num_lakes,
                     {{&m.lake_conc, "lake_conc"},
                      {&m.lake_mass, "lake_mass"},
                      {&m.lake_nsm_source, "lake_nsm_source"},
                      {&m.lake_decay_coef, "lake_decay_coef"},
                      {&m.lake_chan_inflow_mass, "lake_chan_inflow_mass"},
                      {&m.lake_ov_inflow_mass, "lake_ov_inflow_mass"},
                      {&m.lake_point_mass, "lake_point_mass"},
                      {&m.lake_decay_mass, "lake_decay_mass"},
                      {&m.lake_precip_mass, "lake_precip_mass"},
                      {&m.lake_gw_mass, "lake_gw_mass"},
                      {&m.lake_chan_outflow_mass, "lake_chan_outflow_mass"},
                      {&m.lake_chan_exchange_mass, "lake_chan_exchange_mass"}}))
    return;
  if (m.nutrients) setup_nsm_lakes(m);
  if (stopped()) return;

  const double decay = m.chan_decay_coef_card / seconds_per_day;
  // The nutrients' soil-only entries have no water column: no channel or
  // lake starts with any of them.
  const auto in_water = [&](int c) { return c > m.constituent_type.count() || m.constituent_type[c] != 3; };
  for (int l = 1; l <= m.num_links; ++l) {
    const auto i = static_cast<std::size_t>(l);
    const int type = m.ltype[i];
    if (type & link_structure) continue;
    if (type & link_lake) {
      const int lake = m.ldex[i];
      if (lake < 1 || lake > m.lake_conc.cols()) continue;
      for (int c = 1; c <= n; ++c) {
        if (!in_water(c)) continue;
        m.lake_conc[c][lake] = m.init_chan_conc;
        m.lake_mass[c][lake] = m.init_chan_conc * value_at(m.lake_volume, lake);
        m.lake_decay_coef[c][lake] = decay;
      }
      continue;
    }
    for (int j = 1; j <= m.nx[i]; ++j) {
      const int p = j + l * m.nodes_dim;
      for (int c = 1; c <= n; ++c) {
        m.chan_decay_coef[c][p] = decay;
        m.chan_disp_table[c][p] = m.chan_disp_coef;
        if (m.area[j][l] > wet_floor && in_water(c)) m.chan_conc_table[c][p] = m.init_chan_conc;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Diagnostic files

// Opens a diagnostic file for writing; false (after a line on the console)
// when it cannot be made.
bool open_diagnostic(file_object& f, const char* name) {
  if (file_open(f, name, "w")) return true;
  print_console(format_text("Error: unable to open %s for writing\n", name));
  return false;
}

void write_short_links(model& m) {
  file_object f;
  if (!open_diagnostic(f, "short_links.out")) return;
  put_text(f, "Links with 1 node:\n");
  for (int l = 1; l <= m.num_links; ++l)
    if (m.nx[static_cast<std::size_t>(l)] == 1) put_text(f, format_text("%d\n", l));
  file_close(f);
}

// Grid-stream pairs whose node's bed lies above its cell's ground.
void write_bad_thalweg(model& m) {
  file_object f;
  if (!open_diagnostic(f, "bad_thalweg.out")) return;
  put_text(f, "Problem    link    node    thalweg     cell    elev\n");
  put_text(f, "--> problem codes: 0=thalweg>cell elev, 1= difference <0.5, 2= difference<1.0, 3=difference>3.5\n");
  if (m.gst_file_on) {
    for_each_pair(m, [&](int s, int k) {
      const int link = m.gst_link[s][k];
      const int node = m.gst_node[s][k];
      const int cell = m.gst_gnum[s][k];
      const double ground = value_at(m.elev, cell);
      if (m.bel[node][link] > ground)
        put_text(f, format_text("0     %4d    %4d   %lf   %d   %lf\n", link, node, m.bel[node][link], cell, ground));
    });
  }
  file_close(f);
}

// ---------------------------------------------------------------------------
// The set-up's allocations

bool alloc_node_state(model& m) {
  return node_link_doubles(m, {{&m.chan_depth, "chan_depth"},
                               {&m.area, "area"},
                               {&m.area_old, "area_old"},
                               {&m.conv, "conv"},
                               {&m.dconv, "dconv"},
                               {&m.stdummy, "stdummy"},
                               {&m.topw, "topw"}});
}

// The lakes' first volumes and the groundwater boundary types as read.
void keep_lake_start(model& m) {
  if (!m.lakes_on) return;
  // The water balances start from this volume.
  double start = 0.0;
  for (int lake = 1; lake <= m.num_lakes; ++lake) start += value_at(m.lake_volume, lake);
  m.vol_lakes_init = start;
  if (m.gw_on == 1 && alloc_1d_int(m.og_gwbound_type, m.num_cells, "og_gwbound_type"))
    for (int c = 1; c <= m.num_cells; ++c) m.og_gwbound_type[static_cast<std::size_t>(c)] = value_at(m.gwbound, c);
}

// A per-cell vector the beds' exchange with the aquifer needs, unless it is
// made already (the groundwater set-up makes it with GW_SIMULATION): what
// it holds is kept.
bool exchange_cells(model& m, std::vector<double>& v, const char* name) {
  if (static_cast<int>(v.size()) > m.num_cells) return true;
  if (m.num_cells < 1) {
    v.assign(1, 0.0);  // no cells: entry 0 only
    return true;
  }
  return alloc_1d_double(v, m.num_cells, name);
}

bool alloc_exchange_state(model& m) {
  if ((m.stream_loss_on || m.chan_con_trans) && !node_link_doubles(m, {{&m.qriv, "qriv"}, {&m.av_qriv, "av_qriv"}}))
    return false;
  // Stream losses book into the cells under the nodes, lake seepage into
  // the lake cells, with or without the saturated groundwater model.
  if (m.stream_loss_on && !exchange_cells(m, m.gw_chan_exchange, "gw_chan_exchange")) return false;
  if (m.lakes_on && m.lake_gw_on &&
      (!exchange_cells(m, m.lake_source, "lake_source") || !exchange_cells(m, m.lake_gw_rate, "lake_gw_rate")))
    return false;
  return !stopped();
}

}  // namespace

void read_channel_inputs(model& m) {
  if (!m.chan_explicit_on) {
    // The cells of the depth and discharge series are the grid's, with or
    // without channels.
    if (m.in_celldepdis_location_on) read_cell_locators(m);
    return;
  }
  announce(m, quiet_rule::reader, format_text("reading channel input data from file %s\n", m.channel_input.c_str()));
  m.lake_gw_on = read_chan_input(m);
  if (stopped() || m.num_links < 1) return;
  m.gst_file_on = (m.non_ortho_on && m.num_stream_cells > 0 && !m.gst_link.empty()) ? 1 : 0;
  check_structure_elements(m);
  if (stopped()) return;
  // Each pump draws from the stream cell of its node.
  if (!resolve_pump_cells(m)) return;

  if (!node_link_doubles(m, {{&m.yp_max_flood, "yp_max_flood"}})) return;
  if (m.chan_sed_requested == 1) m.chan_sed_on = 1;
  if (m.chan_sed_on == 1 && m.sed_params && m.sed_params->erosion_mode == 2) m.chan_con_trans = 1;
  alloc_chan_sediment(m);
  if (stopped()) return;
  keep_lake_start(m);
  if (stopped() || !alloc_node_state(m)) return;
  read_chan_hotstart(m);
  if (stopped()) return;
  alloc_chan_contam(m);
  if (stopped() || !alloc_exchange_state(m)) return;
  size_chan_con_arrays(m);
  if (stopped()) return;
  size_chan_wq_work(m);
  if (stopped()) return;
  if (m.nutrients && m.nsm) read_stream_constituent_tables(*m.nsm, m);
  if (stopped()) return;
  xy_stream_assign_nodes(m);
  if (stopped()) return;

  read_output_lists(m);
  if (stopped()) return;
  m.num_headwater_links = 0;
  for (int l = 1; l <= m.num_links; ++l)
    if (m.ndep[static_cast<std::size_t>(l)] == 0) ++m.num_headwater_links;
  if (!alloc_2d_int_named(m.con_vect, m.nodes_dim, m.links_dim, "con_vect") ||
      !node_link_doubles(m, {{&m.qlat, "qlat"}}))
    return;

  if (!m.toolbox_run) print_console("Setting up the grid-stream data... ");
  alloc_cgw_channel(m);
  if (stopped()) return;
  if (!m.super_quiet_on && !m.toolbox_run) print_console("done.\n");
  if (!m.gst_file_on) cconnect(m);
  if (stopped()) return;
  check_sac_weights(m);
  if (stopped()) return;
  set_cgw_weights(m);
  if (stopped()) return;
  write_short_links(m);
  write_bad_thalweg(m);
}
