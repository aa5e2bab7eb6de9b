/*
 * Turns boundary points given by cell, position or channel node into forced values on the grid and
 * the network. A setup pass claims the marked boundary cells and stores their point weights; each
 * later setter call evaluates the series at t, overwrites the depth or head and books the change
 * as inflow or outflow. The weight functions must run before the setters, which loop over the
 * records they fill. Stream points are instead tied to a link and node, and their series pointer
 * goes into the model's point-source table. Series are held by pointer, so their store must
 * outlive these records.
 */
#include "output/xy_boundary_cells.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>

#include "core/errors.h"
#include "core/text_format.h"
#include "output/segment_exchange.h"
#include "overland/open_share.h"
#include "run/messages.h"
#include "run/model.h"

namespace {

constexpr double near_zero = 1e-5;     // coordinate differences below this are none
constexpr double least_distance = 1e-4;  // a point on a cell centre weighs 1e8

// A negative number would wrap to a huge index, so the cell helpers below test for cell < 1 before
// they convert.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Every point of `points` sets a cell of 1..num_cells; false (reported)
// when one does not.
bool check_point_cells(const std::vector<xy_point>& points, int num_cells, const char* kind) {
  for (std::size_t k = 0; k < points.size(); ++k) {
    const int id = points[k].id;
    if (id >= 1 && id <= num_cells) continue;
    // Points are counted from 1 in the message, and the first bad one ends the check, so later
    // faults show only after this one is mended.
    raise_own_message(format_text("Error: %s xy boundary point %zu names cell %d, but the watershed has cells 1 to "
                                  "%d.\n",
                                  kind, k + 1, id, num_cells));
    return false;
  }
  return true;
}

// The span is one longer than the cell count because element 0 is a placeholder, which lets a cell
// number index it directly. An empty array gives an empty span, and xy_interp_cells then claims no
// cell.
std::span<const double> centres(const checked_array<double>& a) {
  return a.empty() ? std::span<const double>() : std::span<const double>(a.data(), at(a.count()) + 1);
}

// A listed point without a series forces its cell to 0; it does not leave the cell as it was.
double value_at_time(const xy_point& p, double t) { return p.series ? time_series_value(t, p.series) : 0.0; }

// Sets value[cell] to v and books the change (times `factor`) as a rise or
// a fall.
void set_and_book(std::vector<double>& value, int cell, double v, double factor, double& inflow, double& outflow) {
  // A cell outside the vector is neither set nor booked.
  if (cell < 1 || at(cell) >= value.size()) return;
  // The change is taken against the value now in the cell, so a cell set twice in one call books
  // both steps. With factor 100, 0.2 to 0.5 adds 30 to inflow, and a further step to 0.3 adds 20
  // to outflow, which stays positive.
  const double change = v - value[at(cell)];
  if (change < 0.0)
    outflow += -change * factor;
  else
    inflow += change * factor;
  value[at(cell)] = v;
}

// The area a cell's depth stands on: its open part when `blocked` (the
// blocked fractions of the cells `depths` holds) is given.
double water_area(const double* blocked, const std::vector<double>& depths, int cell, double area) {
  // A cell out of range gets the full area, but that is never booked because set_and_book drops
  // the same cells.
  return cell >= 1 && at(cell) < depths.size() ? held_share(blocked, cell, area) : area;
}

// With storage 0 the head is still overwritten, but no volume is booked for the change.
double storage_of(const std::vector<double>& storage, int cell) {
  return cell >= 1 && at(cell) < storage.size() ? storage[at(cell)] : 0.0;
}

}  // namespace

std::vector<int> xy_ov_boundary_cells(const model& m) {
  std::vector<int> cells;
  // Ids are copied as read, with duplicates and order kept and no range check.
  for (const xy_point& p : m.run_params.xy_input.ovpts) cells.push_back(p.id);
  return cells;
}

void sort_by_distance(std::vector<int>& order, const std::vector<double>& distance) {
  // The values in order index distance, so distance itself stays in point order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return distance[at(a)] < distance[at(b)]; });
}

std::vector<xy_interp_cell> xy_interp_cells(std::vector<int>& types, int from, int to, std::span<const double> cell_x,
                                            std::span<const double> cell_y, const std::vector<xy_point>& points) {
  std::vector<xy_interp_cell> cells;
  // Without points no cell is retyped, so the cells of type `from` keep their type.
  if (points.empty()) return cells;
  const int n = static_cast<int>(points.size());
  std::vector<double> distance(points.size());
  std::vector<int> order(points.size());
  const std::size_t last = std::min({types.size(), cell_x.size(), cell_y.size()});
  for (std::size_t c = 1; c < last; ++c) {
    if (types[c] != from) continue;
    // Retyping uses up the mark: a second call on the same types finds no such cell and returns an
    // empty list, so the first result must be kept.
    types[c] = to;
    for (int k = 0; k < n; ++k) {
      const double dx = points[at(k)].x - cell_x[c];
      const double dy = points[at(k)].y - cell_y[c];
      double d = std::fabs(dx) < near_zero && std::fabs(dy) < near_zero ? 0.0 : std::sqrt(dx * dx + dy * dy);
      // The floor keeps the division below finite when a point lies on the cell centre.
      distance[at(k)] = std::max(d, least_distance);
      // The order is rebuilt for each cell because the sort below shuffles it.
      order[at(k)] = k;
    }
    // With five points or fewer all are used and their order has no effect on the weighted mean,
    // so the sort is skipped.
    if (n > xy_interp_points) sort_by_distance(order, distance);
    xy_interp_cell cell;
    cell.cell = static_cast<int>(c);
    cell.used = std::min(n, xy_interp_points);
    for (int j = 0; j < cell.used; ++j) {
      const int k = order[at(j)];
      cell.series[at(j)] = points[at(k)].series;
      // Weights are not normalised here; distances 10 and 20 give 0.01 and 0.0025, and
      // xy_interp_value divides by their sum.
      cell.weights[at(j)] = 1.0 / (distance[at(k)] * distance[at(k)]);
    }
    cells.push_back(cell);
  }
  return cells;
}

double xy_interp_value(const xy_interp_cell& cell, double t) {
  double sum = 0.0;
  double weights = 0.0;
  for (int j = 0; j < cell.used && j < xy_interp_points; ++j) {
    // A point without a series drops out of both sums, so the others share the full weight. Values
    // 2 and 4 with weights 0.01 and 0.0025 give 0.03 / 0.0125 = 2.4.
    if (cell.series[at(j)] == nullptr) continue;
    sum += cell.weights[at(j)] * time_series_value(t, cell.series[at(j)]);
    weights += cell.weights[at(j)];
  }
  return weights > 0.0 ? sum / weights : 0.0;
}

void xy_ov_bdy_weights(model& m) {
  xy_input_record& input = m.run_params.xy_input;
  // A bad listed id returns before any type is changed, so the cells of type 8 stay as they are.
  if (!check_point_cells(input.ovpts, m.num_cells, "overland")) return;
  // The interpolated cells are fed like the listed ones (type 9): a held
  // cell whose depth only the XY points set.
  input.ov_interp_cells =
      xy_interp_cells(m.boundary_type, 8, 9, centres(m.cell_x), centres(m.cell_y), input.ov_coord_pts);
}

void xy_gw_weights(model& m) {
  xy_input_record& input = m.run_params.xy_input;
  if (!check_point_cells(input.gwpts, m.num_cells, "groundwater")) return;
  input.gw_interp_cells = xy_interp_cells(m.gwbound, 8, 2, centres(m.cell_x), centres(m.cell_y), input.gw_coord_pts);
}

void check_xy_inputs(model& m) {
  const xy_input_record& input = m.run_params.xy_input;
  if ((!input.gwpts.empty() || !input.gw_coord_pts.empty()) && m.gw_on != 1)
    return stop_with_message(m,
                             "Error: the project gives XY groundwater boundary heads (XYBDYINPUT_GWHEAD or "
                             "XYBDYINPUT_GWHEADINTERP) but no GW_SIMULATION.  Program terminated.\n");
  if (!input.stpts.empty() && !m.chan_explicit_on)
    return stop_with_message(m,
                             "Error: the project gives XY stream boundary inflows (XYBDYINPUT_STFLOW or "
                             "XYBDYINPUT_STTIMESERIES) but no CHAN_EXPLIC channel network.  Program terminated.\n");
}

void xy_set_cell_values(const std::vector<xy_interp_cell>& cells, std::vector<double>& heads,
                        const std::vector<double>& storage, double grid_size, double& inflow, double& outflow,
                        double t) {
  // The totals are added to and not reset here; xy_gw_bdy_value zeroes them before its own points.
  const double area = grid_size * grid_size;
  for (const xy_interp_cell& c : cells)
    set_and_book(heads, c.cell, xy_interp_value(c, t), area * storage_of(storage, c.cell), inflow, outflow);
}

double xy_max_head(const std::vector<xy_interp_cell>& cells, std::vector<double>& depths, double grid_size,
                   double& inflow, double& outflow, double t, const double* blocked) {
  const double area = grid_size * grid_size;
  double largest = 0.0;
  bool any = false;
  for (const xy_interp_cell& c : cells) {
    // The floor at 0 acts on the interpolated result, so a negative series value still pulls the
    // mean down before it.
    const double v = std::max(xy_interp_value(c, t), 0.0);
    largest = any ? std::max(largest, v) : v;
    any = true;
    set_and_book(depths, c.cell, v, water_area(blocked, depths, c.cell, area), inflow, outflow);
  }
  return largest;
}

void xy_gw_bdy_value(const xy_input_record& input, std::vector<double>& heads, const std::vector<double>& storage,
                     double grid_size, double& inflow, double& outflow, double t) {
  inflow = 0.0;
  outflow = 0.0;
  const double area = grid_size * grid_size;
  for (const xy_point& p : input.gwpts)
    set_and_book(heads, p.id, value_at_time(p, t), area * storage_of(storage, p.id), inflow, outflow);
  // Interpolated cells come last, so a cell that is also listed ends with the interpolated value,
  // with both changes booked.
  xy_set_cell_values(input.gw_interp_cells, heads, storage, grid_size, inflow, outflow, t);
}

void xy_ov_bdy_value(const xy_input_record& input, std::vector<double>& depths, double grid_size, double& inflow,
                     double& outflow, double t, const double* blocked) {
  inflow = 0.0;
  outflow = 0.0;
  const double area = grid_size * grid_size;
  for (const xy_point& p : input.ovpts)
    set_and_book(depths, p.id, std::max(value_at_time(p, t), 0.0), water_area(blocked, depths, p.id, area), inflow,
                 outflow);
  if (input.ov_interp_cells.empty()) return;
  const double largest = xy_max_head(input.ov_interp_cells, depths, grid_size, inflow, outflow, t, blocked);
  print_console(format_text("Max head:%lf\n", largest));
}

namespace {

bool channel_link(int type) { return (type & (link_trapezoid | link_breakpoint | link_compound)) != 0; }

// The channel node nearest to (x, y), in link then node order on ties;
// false when the network has no channel link.
bool nearest_channel_node(const model& m, double x, double y, int& link, int& node) {
  // Squared distances are compared, which gives the same nearest node without a square root.
  double best = std::numeric_limits<double>::infinity();
  for (int l = 1; l <= m.num_links; ++l) {
    if (!channel_link(m.ltype[at(l)])) continue;
    for (int j = 1; j <= m.nx[at(l)] && j <= m.lnx.rows() && l <= m.lnx.cols(); ++j) {
      const double dx = m.lnx[j][l] - x;
      const double dy = m.lny[j][l] - y;
      const double d = dx * dx + dy * dy;
      if (d < best) {
        best = d;
        link = l;
        node = j;
      }
    }
  }
  // The distance is still infinite when no node was compared, and link and node are then
  // unchanged.
  return std::isfinite(best);
}

}  // namespace

void xy_stream_assign_nodes(model& m) {
  std::vector<xy_point>& points = m.run_params.xy_input.stpts;
  if (points.empty() || m.num_links < 1) return;
  for (std::size_t k = 0; k < points.size(); ++k) {
    xy_point& p = points[k];
    // Giving either number makes both required: link 3 with node 0 is refused and does not fall
    // back to the position.
    if (p.link > 0 || p.node > 0) {
      if (p.link < 1 || p.link > m.num_links || p.node < 1 || p.node > m.nx[at(p.link)])
        return raise_own_message(format_text("Error: stream xy boundary point %zu names link %d node %d, which the "
                                             "channel network does not hold.\n",
                                             k + 1, p.link, p.node));
      if (m.ltype[at(p.link)] & link_lake) p.node = 1;  // a lake takes its inflow at node 1
    } else if (!nearest_channel_node(m, p.x, p.y, p.link, p.node)) {
      return raise_own_message("Error: the channel network has no channel link for the stream xy boundary points.\n");
    }
    // The table is allocated at the first point that needs it, so a run without stream points
    // leaves it empty.
    if (m.stream_pointsource.empty() &&
        !guarded_allocation("stream_pointsource", [&] { m.stream_pointsource.reset(m.nodes_dim, m.links_dim); }))
      return;
    const time_series*& slot = m.stream_pointsource[p.node][p.link];
    // A node takes one series, so a second point on it is refused and the first stays in place.
    if (slot != nullptr)
      return raise_own_message(format_text("Error: stream xy boundary point %zu feeds link %d node %d, which already "
                                           "has an inflow series.\n",
                                           k + 1, p.link, p.node));
    slot = p.series;
  }
}

// The reservoir-model segment exchange: the cards into m.q3, the segment
// map, the node list and the segment-flow file. Errors stay in the error
// record for the start-up check.
void q3_read_seg_map(model& m) { q3_start(m); }
