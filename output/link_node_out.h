// Link/node series files: one quantity at every node of the channel network
// (or of the storm-drain superlinks), a five-line header and then one block
// per output step.
#pragma once
#include <cstdio>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"

struct model;

// Kind codes of the header keyword (0 .. 31).
enum linknode_kind {
  linknode_stream_depth = 0,
  linknode_stream_flow = 1,
  linknode_stream_stage = 2,
  linknode_stream_velocity = 3,
  linknode_flood_stream_depth = 4,
  linknode_superlink_flow = 5,
  linknode_superlink_head = 6,
  linknode_superlink_tile_flow = 7,
  linknode_mass = 26,
  linknode_concentration = 27,
  linknode_stream_sed_flux = 31,
};

// Keyword of a kind code, or null outside 0 .. 31.
const char* linknode_keyword(int kind);

// How a channel node's value is formed from the arrays A and B.
enum class linknode_mode { raw = 0, difference = 1, ratio = 2 };

// True when f is open and its stream still matches its check copy; prints
// the corrupt-pointer message on a mismatch.
bool output_file_ready(const file_object& f);

// The five header lines; a kind outside 0 .. 31 writes no keyword line. The
// five date values are printed in the order given, then 0.
void write_linknode_header(file_object& f, int kind, int links, int time_step, int num_ts, int d1, int d2, int d3,
                           int d4, int d5);

// TIME_STEP of the hydraulic series: whole minutes of one output interval.
int linknode_time_step(int hyd_freq, double dt);
// NUM_TS: the number of blocks a run of tot_time minutes writes. An output
// interval under one minute (TIME_STEP 0) is counted from the interval in
// seconds instead of dividing by zero.
int linknode_num_ts(int tot_time, int hyd_freq, double dt);

// The network a block is written over. og_nx1 and lake2link may be empty
// (no initial node counts, no lakes); lake_elev is 1-based by lake.
struct linknode_network {
  int num_links = 0;
  const std::vector<int>* nx = nullptr;
  const std::vector<int>* og_nx1 = nullptr;
  const std::vector<int>* ltype = nullptr;
  const std::vector<int>* lake2link = nullptr;
  const std::vector<double>* lake_elev = nullptr;
};

// Writes one block numbered block_number. B is needed by the difference and
// ratio modes; without it nothing is written, a message is printed and the
// result is false.
bool write_linknode_block(file_object& f, const linknode_network& net, int block_number,
                          const block_2d<double>& a, const block_2d<double>* b, linknode_mode mode);
// The next block of a series: written as block `count` when f is ready, and
// counted only when it was written.
void write_next_linknode_block(file_object& f, const linknode_network& net, int& count, const block_2d<double>& a,
                               const block_2d<double>* b, linknode_mode mode);

// The network of the model's channel arrays.
linknode_network channel_network_of(const model& m);

// Start-up: heads every open hydraulic link/node file.
void write_linknode_headers(model& m);
