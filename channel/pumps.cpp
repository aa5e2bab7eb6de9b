/*
 * Water moves here in two stages, joined by the volume each pump record holds. Reading a card
 * fills a record and appends it to the list, and set-up then gives each record its cell and sizes
 * the inflow array, so both must come before any pumping. During the run the overland step takes
 * water from the cells into the waiting volumes, and a routing call turns those volumes into node
 * inflow rates. Both stages test the node afresh, because a lake can take it during the run.
 */
#include "channel/pumps.h"
// Channel pumps: the PUMPTO cards, the cell each pump draws from, the
// pumping of the overland step and the hand-over to the channel nodes.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "channel/elevation_series.h"
#include "channel/network_file_checks.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "core/time_series.h"
#include "output/output_access.h"
#include "overland/boundary_cells.h"
#include "overland/open_share.h"
#include "run/model.h"
#include "run/point_sources_setup.h"

pump_record* read_pump(std::vector<std::unique_ptr<pump_record>>& list, std::string& line, int link, int link_type,
                       const time_series_store& series, const elevation_series_store& elevations) {
  int value1 = 0;
  int value2 = 0;
  std::string flow_type;
  std::string name;
  std::string token;
  for (int* value : {&value1, &value2}) {
    if (next_whole_int(line, *value, &token) == number_read::not_a_number) {
      std::printf("\n\nError in the channel input file: the pump (PUMPTO) of link %d gives \"%s\" where a whole "
                  "number belongs.\n",
                  link, shown_token(token).c_str());
      raise_4000();
      return nullptr;
    }
  }
  next_token(line, flow_type);
  next_token(line, name);

  // Only the leading letters count, and case matters: "ELEVATION" passes as ELEV, while "elev",
  // "EL" or an empty word is refused.
  const bool by_elevation = flow_type.compare(0, 4, "ELEV") == 0;
  const bool by_time = flow_type.compare(0, 2, "TS") == 0;
  if (!by_elevation && !by_time) {
    std::printf(
        "\n\nError in the channel input file: Flow type for pump is incorrectly\ndefined for link %d. Must be ELEV or "
        "TS.\n",
        link);
    raise_4000();
    return nullptr;
  }

  auto pump = std::make_unique<pump_record>();
  pump->pump_value1 = value1;
  pump->pump_value2 = link_type == link_trapezoid ? 1 : value2;
  pump->pump_link = link;
  pump->series_name = name;
  if (by_elevation) {
    pump->pump_by_ts = 0;
    pump->elev_series = series_named(elevations, name);
  } else {
    pump->pump_by_ts = 1;
    pump->release_series = series_named(series, name);
  }
  // The list owns the record through a pointer, so the address returned stays valid as the list
  // grows. The node number is not set here and is still 0 in the returned record.
  list.push_back(std::move(pump));
  return list.back().get();
}

namespace {

bool refuse_pump(const model& m, const pump_record& p, const std::string& why) {
  raise_own_message(format_text("Error in the channel input file %s: the pump (PUMPTO) at link %d node %d %s\n",
                                m.channel_input.c_str(), p.pump_link, p.pump_node, why.c_str()));
  return false;
}

// The stream cell of a link's node: the cell of the grid-stream file that
// lists the pair with the largest fraction, the first on a tie; 0 for none.
int stream_cell_of(const model& m, int link, int node) {
  if (!m.gst_file_on) return 0;
  const int streams = std::min(m.num_stream_cells, static_cast<int>(m.gst_ncellsingrid.size()) - 1);
  int cell = 0;
  double best = 0.0;
  for (int s = 1; s <= streams; ++s) {
    const int pairs = std::min(m.gst_ncellsingrid[static_cast<std::size_t>(s)], m.gst_link.cols());
    for (int k = 1; k <= pairs; ++k) {
      if (m.gst_link[s][k] != link || m.gst_node[s][k] != node) continue;
      const double fraction = m.gst_pct[s][k];
      // The first match is taken whatever its fraction, and the strict comparison then keeps the
      // earlier of equals: fractions 0.3, 0.6, 0.6 give the second cell.
      if (cell == 0 || fraction > best) {
        cell = m.gst_gnum[s][k];
        best = fraction;
      }
    }
  }
  // The range is tested on the winner only; a winning cell number outside the grid gives 0, not
  // the runner-up.
  return cell >= 1 && cell <= m.num_cells ? cell : 0;
}

// The pump's node takes water from the routing: a routed channel link, the
// node not taken by a lake.
bool node_routes(const model& m, const pump_record& p) {
  const int l = p.pump_link;
  if (l < 1 || l > m.num_links) return false;
  return routed_channel_link(value_at(m.ltype, l)) && p.pump_node >= 1 && p.pump_node <= value_at(m.nx, l);
}

}  // namespace

// Stops at the first pump refused. Without pumps it returns before sizing the inflow array, which
// the hand-over checks for itself.
bool resolve_pump_cells(model& m) {
  if (m.pump_list.empty()) return true;
  for (const std::unique_ptr<pump_record>& owned : m.pump_list) {
    pump_record& p = *owned;
    const int link = p.pump_link;
    if (link >= 1 && link <= m.num_links) {
      if (const char* kind = unrouted_link_kind(value_at(m.ltype, link)))
        return refuse_pump(m, p,
                           format_text("stands on %s; a pump delivers into a node of a channel link "
                                       "(trapezoid or break-point).",
                                       kind));
    }
    const bool by_time = p.pump_by_ts == 1;
    if ((by_time && p.release_series == nullptr) || (!by_time && p.elev_series == nullptr)) {
      const char* kind = by_time ? "time series" : "elevation series";
      const char* file = by_time ? "TIME_SERIES_FILE" : "ELEV_SERIES_FILE";
      if (p.series_name.empty()) return refuse_pump(m, p, format_text("names no %s for its rate.", kind));
      return refuse_pump(m, p,
                         format_text("takes its rate from the %s \"%s\", but no series of that name was read (%s).",
                                     kind, p.series_name.c_str(), file));
    }
    p.pump_cell = stream_cell_of(m, link, p.pump_node);
    if (p.pump_cell == 0) {
      if (!m.gst_file_on)
        return refuse_pump(m, p,
                           "draws from the stream cell of its node, but the run has no grid-stream file "
                           "(NON_ORTHO_CHANNELS and STREAM_CELL) to name that cell.");
      return refuse_pump(m, p,
                         format_text("draws from the stream cell of its node, but no cell of the grid-stream file "
                                     "lists link %d node %d.",
                                     link, p.pump_node));
    }
    p.waiting_volume = 0.0;
  }
  return guarded_allocation("pump_inflow", [&] { m.pump_inflow.reset(m.nodes_dim, m.links_dim); });
}

void apply_pumps(model& m, double dt) {
  if (!(dt > 0.0) || !(m.grid_size > 0.0)) return;
  const double cell_area = m.grid_size * m.grid_size;
  for (const std::unique_ptr<pump_record>& owned : m.pump_list) {
    pump_record& p = *owned;
    const int c = p.pump_cell;
    if (c < 1 || c > m.num_cells || c >= static_cast<int>(m.ov_depth.size())) continue;
    if (lake_cell(m, c) || !node_routes(m, p)) continue;  // no overland water, or no node to take it
    // A reference, so pumps sharing a cell draw in list order and a later one sees the depth
    // already lowered.
    double& depth = m.ov_depth[static_cast<std::size_t>(c)];
    if (!(depth > 0.0)) continue;
    const double rate = p.pump_by_ts == 1 ? time_series_value(m.current_time, p.release_series)
                                          : elevation_series_value(depth, p.elev_series);
    // Tested after the rate lookup and before any water moves, so this pump takes nothing once a
    // fatal error is set; earlier pumps keep what they took.
    if (global_error.fatal) return;
    if (!(rate > 0.0)) continue;
    const double water_area = cell_area * open_share(m, c);  // the area the cell's depth stands on
    // With a 100 m2 cell half open, 0.5 m3/s over 10 s asks for 5 m3 from 50 m2, or 0.1 m; a depth
    // of 0.04 m limits that to 0.04 m, and 2 m3 is booked.
    const double lowered = std::min(rate * dt / water_area, depth);
    if (held_boundary_cell(m, c)) {
      m.bdy_removed_vol += lowered * water_area;  // the boundary holds the depth and gives the water
    } else {
      depth -= lowered;
    }
    // Adds up over the overland steps between two routing calls, using the limited depth, so the
    // volume equals what the cell or boundary gave.
    p.waiting_volume += lowered * water_area;
  }
}

void pumps_to_nodes(model& m, double t) {
  if (!(t > 0.0) || !covers(m.pump_inflow, m.nodes_dim, m.num_links)) return;
  for (const std::unique_ptr<pump_record>& owned : m.pump_list) {
    pump_record& p = *owned;
    if (!(p.waiting_volume > 0.0) || !node_routes(m, p)) continue;
    // Added, since several pumps may feed one node; 12 m3 waiting over a 60 s call gives 0.2 m3/s.
    // Nothing here clears earlier values from the array.
    m.pump_inflow[p.pump_node][p.pump_link] += p.waiting_volume / t;
    // Emptied once handed over, so the next call cannot deliver the same water again.
    p.waiting_volume = 0.0;
  }
}

// Includes pumps whose node a lake has taken; water already handed over as inflow is no longer
// counted.
double pumped_water_waiting(const model& m) {
  double sum = 0.0;
  for (const std::unique_ptr<pump_record>& p : m.pump_list) sum += p->waiting_volume;
  return sum;
}
