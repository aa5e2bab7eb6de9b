/*
 * Prepares the channels' starting state and time-driven inputs on the shared model record.
 * load_chan_point_sources runs the stages in order: outlet head first, then flow areas and
 * starting volume computed from those stages, then the point-source file, then the marking of
 * cells under channels. Each stage depends on model fields that earlier ones filled, and a fatal
 * error ends the sequence at once. The other public functions are the pieces that hold the outlet
 * at its boundary, classify links and sum channel water. Node, link, cell and point numbers start
 * at 1, so entry 0 of the arrays is skipped.
 */
#include "run/point_sources_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "channel/ex_section.h"
#include "channel/pumps.h"
#include "core/arrays.h"
#include "core/errors.h"
#include "core/julian.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "core/text_format.h"
#include "core/time_series.h"
#include "output/mass_totals.h"
#include "output/output_access.h"
#include "quality/chan_point_sources.h"

namespace {

// The outlet node and link, or false when the network has none.
bool outlet_node(const model& m, int& node, int& link) {
  link = m.num_links;
  if (link < 1 || link >= static_cast<int>(m.nx.size())) return false;
  node = m.nx[static_cast<std::size_t>(link)];
  if (node < 1) return false;
  // Both tables are checked here, so a caller may index yp and bel at the outlet without further
  // tests; area and chan_depth need their own.
  return node <= m.yp.rows() && link <= m.yp.cols() && node <= m.bel.rows() && link <= m.bel.cols();
}

bool mark_channel_cells(model& m) {
  const int streams = static_cast<int>(m.gst_ncellsingrid.size()) - 1;
  if (streams < 1) return true;
  // Grows the array only when it is too short; resize keeps marks already set and starts the new
  // entries at 0.
  if (static_cast<int>(m.channel_cells.size()) < m.num_cells + 1 &&
      !guarded_allocation("channel_cells",
                          [&] { m.channel_cells.resize(static_cast<std::size_t>(m.num_cells) + 1, 0); }))
    return false;
  for (int s = 1; s <= streams; ++s) {
    const int entries = m.gst_ncellsingrid[static_cast<std::size_t>(s)];
    for (int j = 1; j <= entries; ++j) {
      // An entry outside the table reads as 0, which the range test below rejects, so a count
      // larger than the table ends in the message and not in a stray read.
      const int cell = (s <= m.gst_gnum.rows() && j <= m.gst_gnum.cols()) ? m.gst_gnum[s][j] : 0;
      if (cell < 1 || cell > m.num_cells) {
        raise_own_message(format_text(
            "Error: stream cell %d, entry %d names grid cell %d, which is not an active cell.\n", s, j, cell));
        return false;
      }
      m.channel_cells[static_cast<std::size_t>(cell)] = 1;
    }
  }
  return true;
}

// False, with the message and code 4000 raised, when a point of the
// point-source file lies on a link whose routing would never add its water
// (its volume would still be booked as a channel point source).
bool points_on_routed_links(model& m) {
  const int points = std::min(m.chan_pt_num_points, static_cast<int>(m.chan_point_address.size()) - 1);
  for (int k = 1; k <= points; ++k) {
    const int position = m.chan_point_address[static_cast<std::size_t>(k)];
    // An address packs link and node as link x nodes_dim + node: with nodes_dim 50, address 103 is
    // node 3 of link 2. A zero nodes_dim yields link 0, node 0 and avoids the division.
    const int link = m.nodes_dim > 0 ? position / m.nodes_dim : 0;
    const int node = m.nodes_dim > 0 ? position % m.nodes_dim : 0;
    const char* kind = unrouted_link_kind(value_at(m.ltype, link));
    if (kind == nullptr) continue;
    raise_own_message(format_text("Error: point %d of the channel point source file %s is on node %d of link %d, "
                                  "%s; the channel routing adds no point inflow there. Move the point to a node "
                                  "of a channel link.\n",
                                  k, m.chan_point_input.c_str(), node, link, kind));
    return false;
  }
  return true;
}

}  // namespace

// The type is a word of bits, so the order decides the wording: a link with both the lake and
// structure bits is reported as a lake.
const char* unrouted_link_kind(int type) {
  if (type & link_lake) return "a lake link";
  if (type & link_structure) return "a structure link";
  if (captured_channel_link(type)) return "a link captured by a lake";
  return nullptr;
}

bool routed_channel_link(int type) {
  if (type & (link_lake | link_structure)) return false;
  // The captured bit alone does not take a link out of the routing; it must come with one of the
  // three channel shape bits.
  return !((type & link_captured) && (type & (link_trapezoid | link_breakpoint | link_compound)));
}

// Each node stands for one full dx of its link: three nodes of area 2 at spacing 100 add 600.
// Water held by the pumps is added once, after the links.
double channel_water_volume(const model& m, bool report_bad_area) {
  const int links = std::min({m.num_links, static_cast<int>(m.nx.size()) - 1, static_cast<int>(m.dx.size()) - 1});
  double volume = 0.0;
  for (int link = 1; link <= links; ++link) {
    // A link without a type word counts as type 0, which passes as routed.
    const int type = link < static_cast<int>(m.ltype.size()) ? m.ltype[static_cast<std::size_t>(link)] : 0;
    if (!routed_channel_link(type)) continue;
    const int nodes = m.nx[static_cast<std::size_t>(link)];
    for (int node = 1; node <= nodes; ++node) {
      if (node > m.area.rows() || link > m.area.cols()) break;
      const double a = m.area[node][link];
      // One NaN would turn the whole sum into NaN, so the node is skipped whether or not it is
      // reported.
      if (std::isnan(a)) {
        if (report_bad_area)
          print_console(format_text("Negative Area Computed At Startup for [Node][Link]: [%d][%d] ltype: %d\n", node,
                                    link, type));
        continue;
      }
      volume += a * m.dx[static_cast<std::size_t>(link)];
    }
  }
  return volume + pumped_water_waiting(m);
}

int set_outlet_head(model& m) {
  int node = 0;
  int link = 0;
  if (!outlet_node(m, node, link)) {
    raise_own_message(
        format_text("Error: HEAD_BOUND needs the channel network's outlet node, and the network has none "
                    "(%d links). Check the project and channel input files.\n",
                    m.num_links));
    return -1;
  }
  // With a series, each call overwrites bound_depth with the value at the current time, so
  // bound_series must have been found before the first call. Without one, the depth already in the
  // model stands.
  if (m.bound_ts_on) m.bound_depth = time_series_value(m.current_time, m.bound_series);
  m.yp[node][link] = m.bel[node][link] + m.bound_depth;
  if (node <= m.chan_depth.rows() && link <= m.chan_depth.cols() && !m.chan_depth.empty())
    m.chan_depth[node][link] = m.bound_depth;
  return 0;
}

void sections_from_stages(model& m) {
  int node = 0;
  int link = 0;
  // outlet_node must come before the area bounds in this chain, because it fills the node and link
  // they test.
  const bool held = m.head_bound_on && outlet_node(m, node, link) && node <= m.area.rows() && link <= m.area.cols();
  // Saved before ex_section recomputes the areas, and put back afterwards.
  const double area = held ? m.area[node][link] : 0.0;
  ex_section(m, 2);
  if (held) m.area[node][link] = area;
}

// Any result other than 1 or -1 leaves the next date and time untouched.
void finish_point_source_read(model& m, int result, const int first_date[5]) {
  if (result == 1) {
    std::copy(first_date, first_date + 5, m.chan_pt_next_date);
    m.chan_pt_next_time =
        julian_date(first_date[0], first_date[1], first_date[2], first_date[3], first_date[4], 0.0);
  } else if (result == -1) {
    raise_own_message(
        "Unexpected end of file in chan point data file.\nCheck the format of the data file.\nProgram terminated.");
  }
}

void load_chan_point_sources(model& m) {
  // Acts as a flag: the head boundary and the point-source file both set it to 1, and neither adds
  // to it.
  m.gw_chan_count = 0;

  // The outlet's head boundary.
  if (m.head_bound_on) {
    if (m.bound_ts_on) {
      m.bound_series = find_time_series(m.series, m.bound_ts);
      if (m.bound_series == nullptr) {
        global_error.file_kind = m.bound_ts;
        global_error.code = 127;
        return;
      }
    }
    // set_outlet_head skips the depth of an empty chan_depth, so the array has to exist before
    // that call.
    if (m.chan_depth.empty() && !m.yp.empty() &&
        !alloc_2d_double_named(m.yp.rows(), m.yp.cols(), m.chan_depth, "chan_depth"))
      return;
    if (set_outlet_head(m) != 0 || global_error.fatal) return;
    m.gw_chan_count = 1;
  }

  // The water in the channels at the start.
  if (m.chan_explicit_on) {
    // Called directly and not through sections_from_stages: at the start the outlet has no earlier
    // area to keep, so its area comes from the boundary stage set above.
    ex_section(m, 2);
    if (global_error.fatal) return;
    m.vol_channel_init += channel_water_volume(m, false);
    book_initial_channel_masses(m);
  }

  // The channel point-source file.
  if (!m.chan_point_input.empty()) {
    // A file that cannot be opened only prints a notice; the run goes on without point inputs.
    if (!file_open(m.chan_point_file, m.chan_point_input, "r")) {
      print_console(
          format_text("Can't open %s to read channel point source input file \n", m.chan_point_input.c_str()));
      print_console("There will be no point inputs to the channel file \n");
    } else {
      m.gw_chan_count = 1;
      m.chan_pt_on = 1;
      // A negative size counts as 0, so the arrays below still get their entry 0.
      const int positions = m.linknode_size < 0 ? 0 : m.linknode_size;
      if (!alloc_1d_double(m.chan_pt_flow, positions + 1, "chan_pt_flow")) return;
      if (m.chan_con_trans && m.chan_point_conc.empty() && m.num_contam > 0 &&
          !alloc_2d_double_named(m.num_contam, positions, m.chan_point_conc, "chan_point_conc"))
        return;
      if (!alloc_1d_int(m.chan_point_address, positions + 1, "chan_point_address")) return;
      // A point that withdraws takes its share of what the node's water
      // carries, as a POINTSOURCE withdrawal does.
      if (m.point_withdrawn_vol.empty() &&
          !guarded_allocation("point_withdrawn_vol", [&] {
            // The three arrays are sized together, so the emptiness test on the first one stands
            // for all of them.
            for (block_2d<double>* a : {&m.point_withdrawn_vol, &m.point_withdrawn_substep, &m.point_withdrawn_sed})
              a->reset(m.nodes_dim, m.links_dim);
          }))
        return;
      chan_point_header header;
      // The reader sees entry 0 plus one entry per link, cut to what nx holds: 5 links give a span
      // of 6 even when nx is longer.
      const std::size_t links = std::min(m.nx.size(), static_cast<std::size_t>(std::max(m.num_links, 0)) + 1);
      const int result =
          read_chan_point_sources(m.chan_point_file, m.num_contam, m.nodes_dim, std::span<const int>(m.nx.data(), links),
                                  m.chan_point_address, m.chan_pt_flow, m.chan_point_conc, header);
      if (global_error.fatal) return;  // the reader has reported
      // Stored before points_on_routed_links, which takes its number of points from the model.
      m.chan_pt_num_points = header.num_points;
      m.chan_pt_num_periods = header.num_periods;
      m.chan_pt_blocks_read = 0;
      // Checked before the first block's time is set, so a point on an unrouted link stops the
      // set-up here.
      if (!points_on_routed_links(m)) return;
      finish_point_source_read(m, result, header.first_date);
      if (global_error.fatal) return;
    }
  }

  // Cells crossed by non-orthogonal channels.
  if (m.non_ortho_on && m.sed.soil_erosion) mark_channel_cells(m);
}
