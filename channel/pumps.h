// Pumps that move water from cells into channel nodes.
//
// A PUMPTO card stands in the node block of a channel link. Its pump draws
// from the stream cell of that node (the cell of the grid-stream file that
// lists the link and node; the one with the largest fraction when several
// do, the first in file order on a tie) and delivers into the node: the
// overland step lowers the cell and keeps the volume waiting at the pump,
// and the next channel routing call hands it to the node over its interval,
// where it is booked as lateral inflow. The water never leaves the
// watershed.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct model;
struct elevation_series;
struct elevation_series_store;
struct time_series;
struct time_series_store;

// One PUMPTO card of the channel input file.
struct pump_record {
  int pump_flag = 0;
  int pump_cell = 0;    // cell whose depth the pump draws from (set at set-up)
  int pump_value1 = 0;  // first integer of the card (kept as read)
  int pump_value2 = 0;  // second integer; 1 on a plain trapezoid link
  int pump_by_ts = 0;   // 1: rate from a time series, 0: from an elevation series
  const time_series* release_series = nullptr;
  const elevation_series* elev_series = nullptr;
  std::string series_name;     // the name the card gives
  int pump_link = 0;           // the link and node whose block holds the card
  int pump_node = 0;
  double waiting_volume = 0.0;  // m3 taken from the cell, not yet handed to the node
};

// The series of store whose name is exactly name, or null: the series that
// channel cards name are matched by their whole name, never by its
// beginning.
template <class Store>
auto series_named(const Store& store, const std::string& name) -> decltype(store.head) {
  if (name.empty()) return nullptr;
  for (auto s = store.head; s != nullptr; s = s->next)
    if (s->name == name) return s;
  return nullptr;
}

// Reads a pump from the rest of a PUMPTO line ("v1 v2 ELEV|TS name") for
// the link and its type word, appends it to list and returns it; null after
// a bad flow type or a word where a whole number belongs (message, code 4000
// reported). The series is the one of
// exactly that name; a series that is not found leaves its reference empty
// (the channel reader and the set-up refuse it).
pump_record* read_pump(std::vector<std::unique_ptr<pump_record>>& list, std::string& line, int link, int link_type,
                       const time_series_store& series, const elevation_series_store& elevations);

// Set-up, after the grid-stream file is read: ties every pump to the stream
// cell of its node and sizes the node inflow array. False (message naming
// the link and node, code 4000 reported) for a pump on a lake or structure
// link, one whose series is missing, or one whose node no stream cell lists.
bool resolve_pump_cells(model& m);

// Runs every pump over an overland interval of dt seconds: the rate from
// its time series at the current time or from its elevation series at the
// cell's depth (m3/s); the cell loses rate x dt / grid_size^2, never more
// than its depth, and the volume waits for the channel. A rate that is not
// positive pumps nothing, and so does a pump whose cell lies in a lake or
// whose node no longer routes (a lake has taken it). A cell that holds its
// depth as a boundary keeps it: the boundary gives the water.
void apply_pumps(model& m, double dt);

// Hands the volume waiting at every pump whose node routes to the node, as
// an inflow (m3/s) over the routing call's t seconds in pump_inflow; a
// pump whose node a lake has taken keeps its volume waiting.
void pumps_to_nodes(model& m, double t);

// Water the pumps took from their cells that no node has received yet, m3,
// summed in pump order.
double pumped_water_waiting(const model& m);
