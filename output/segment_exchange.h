// Flows into the segments of a reservoir water-quality model: a segment map
// over the cells, a list of channel nodes with their segments, and a file of
// the mean inflow into each segment over each output interval.
#pragma once
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"

struct model;

struct q3_data {
  int inflow_on = 0;         // Q3_INPUT: the outlet inflow file is written
  int segment_flow_on = 0;   // Q3_FLUXES: the segment-flow file is written
  std::string seg_map_path;
  std::string nodes_to_segs_path;
  std::string segment_flow_path;
  std::vector<int> seg_map;        // per cell (1-based): segment number, 0 none
  int max_segment = 0;
  // The segments some cell carries, in rising number, each at its slot
  // 1..n (element 0 unused): the tables are sized by the segments present,
  // never by the largest number.
  std::vector<int> segment_numbers;
  std::vector<int> seg_slot;       // per cell (1-based): slot of its segment, 0 none
  std::vector<double> accum;       // per slot: flow sum of the interval, m3/s
  int step_count = 0;              // steps summed since the last row
  file_object segment_flow_file;
  int num_nodes = 0;               // node list: link, node and segment (1-based)
  std::vector<int> link;
  std::vector<int> node;
  std::vector<int> segment;
  int first_row = 1;               // the next row is the first
  double base_day = 0.0;           // day of the first row
};

// Start-up: takes the Q3 cards into m.q3 and, with Q3_FLUXES, reads the
// segment map and the node list (q3_read_seg_map). Returns 0 or -1.
int q3_start(model& m);

// Start-up: reads the segment map into q.seg_map (through the grid reader)
// and calls q3_setup_segments. Returns 0, or -1 after errors 97 and 98.
int q3_read_seg_map(model& m, q3_data& q);

// The rest of the start-up once q.seg_map holds the cells' segments: marks
// the segments present (warning 95 when none), reads the link-node list
// (links 1..num_links, nodes 1..the link's node count from `nodes`, 1-based
// by link; an entry outside them or naming a segment not present is error
// 97; a count below 0 or above the lines present is refused with code 4000),
// warns 96 when neither gives anything, opens the segment-flow file (98) and
// writes its header. Returns 0, or -1 after an error.
int q3_setup_segments(q3_data& q, int num_cells, int num_links, const std::vector<int>& nodes);

// Every step: adds the flows across the edge of the segment area and, with
// channel routing, the discharge of every listed node. Face flows are
// discharges, m3/s.
void q3_accumulate_flows(q3_data& q, const std::vector<double>& ov_flow_x, const std::vector<double>& ov_flow_y,
                         int num_cells, const std::vector<int>& rightcon, const std::vector<int>& belowcon,
                         int chan_routing_on, const block_2d<double>& qp);

// At every output interval: one row of mean flows for day `day`.
void q3_write_flows(q3_data& q, double day);

// Closes the outlet inflow file of the reservoir model and clears it.
void close_q3_inflow_file(file_object& inflow_file);

// Releases the arrays and closes the segment-flow file.
void q3_free(q3_data& q);
