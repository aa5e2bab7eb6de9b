// The channel point-source file: its point definitions, the values of each
// block and the dated "input" lines between blocks.
//
// The file is a stream of white-space separated items, read straight from
// the open file so that its position carries from one block to the next:
//
//   NUMPT n
//   POINT node link discharge conc_1 .. conc_num_contam     (n times)
//   NRPDS periods
//   INPUT year month day hour minute
//   discharge conc_1 .. conc_num_contam                     (per point)
//   INPUT year month day hour minute                        (and so on)
#pragma once
#include <span>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"

// Items tried while one card is looked for (for POINT: over all points).
inline constexpr int chan_point_search_limit = 10000;

// What the reader of the point definitions fills.
struct chan_point_header {
  int num_points = 0;         // NUMPT
  int num_periods = 0;        // NRPDS: timed changes after the first block
  int first_date[5] = {};     // year, month, day, hour, minute of the first change
};

// Reads the point definitions and the first input line of the open file.
// nodes_dim: the node dimension of a channel position (link * nodes_dim +
// node); link_nodes[l]: the number of nodes of link l (1..size-1); every
// POINT's link and node must name a node of the network. The discharge of
// each point goes to chan_pt_flow at its position, its concentrations to
// chan_point_conc [constituent][position] (kept only when that has a row
// per constituent), its position to chan_point_address[k] (k = 1..n, grown
// when needed). 1 when a first change date was read; 0 when there are no
// timed changes (NRPDS 0 or missing), or after a card not found in 10,000
// items (message, code 4000); -1 at an end of the file, a value that is not
// a number or an input line whose word is not "input" (the caller reports).
// A POINT outside the network: message, code 4000, result 0.
int read_chan_point_sources(file_object& f, int num_contam, int nodes_dim, std::span<const int> link_nodes,
                            std::vector<int>& chan_point_address, std::vector<double>& chan_pt_flow,
                            block_2d<double>& chan_point_conc, chan_point_header& header);

// Reads one point's discharge and num_contam concentrations into
// chan_pt_flow[position] and chan_point_conc[c][position] (kept when the
// table has the row). 1 read; -1 at the end of the file or at a value that
// is not a number (a line naming the file printed for the latter).
int read_chan_point_values(file_object& f, int num_contam, int position, std::vector<double>& chan_pt_flow,
                           block_2d<double>& chan_point_conc);

// Reads an input line, "input year month day hour minute" (the word on its
// first five characters regardless of case), into date; a year below 100
// has 1900 added. 1 read; -1 at the end of the file (the last date read is
// printed) or when the word is not "input" or a number is not one (a line
// naming what was found is printed).
int read_chan_point_input_line(file_object& f, int date[5]);
