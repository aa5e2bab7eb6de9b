// Channel cross sections: the hydraulic properties of every node of every
// link from its flow area (mode 1) or from its stage (mode 2).
#pragma once
#include <string>
#include <vector>

#include "core/arrays.h"

struct model;

// Mode 1, from `area`: `chan_depth`, `yp` and `conv`. Mode 2, from `yp` and
// `bel`: `area`, `topw`, `conv` and `dconv`. Trapezoid, break-point and
// compound trapezoid links; lake and structure links are left as they are.
// A node that cannot be computed (negative area or depth, a table beyond the
// last) prints its message and reports code 4000; the call then returns.
void ex_section(model& m, int mode);

struct section_geometry;
struct section_tables;
struct section_state;

// The cross-section kernel's views over the model's channel arrays for
// `mode` (channel/section_views.h); false, with nothing printed, when an
// array the mode reads or writes does not cover the links and nodes it
// visits.
bool section_views_of(model& m, int mode, section_geometry& g, section_tables& t, section_state& s);

// The break-point sections the channel reader gathered for one link.
struct bp_link_sections {
  int link = 0;
  int nx1 = 0;           // nodes of the link (the NODES value)
  int link_type = 0;     // the link's type word
  int sections = 0;      // sections given: 1 or 2
  int first_node = 1;    // node of the first given section
  int last_node = 1;     // node of the last given section
  std::vector<int> section_node;        // 1-based by section
  std::vector<int> section_npairs;      // NPAIRS of each section
  std::vector<int> section_num_interp;  // NUM_INTERP of each section
  block_2d<double> stations;            // [pair][section]
  block_2d<double> elevations;          // [pair][section]
  double mannings_n = 0.0;
};

// Numbers the property tables of the link's nodes after the `tables_filled`
// already built (advanced by the link's count) and builds them into the
// model's tables: interpolated between two given sections, per-node pair
// lists for erodible links. A fatal input error prints its message and
// reports code 4000.
void read_bp_xsecs(model& m, const bp_link_sections& link, int& tables_filled);

// Builds the table of one node of an erodible break-point link from its own
// pair list (`xbp_lnn`, `ybp_lnn`), setting its row spacing; false after a
// stop (printed, code 4000 reported).
bool xsec_table(model& m, int link, int node);

// The stop for a section of link that has over 50 wet spans at some depth,
// as a rebuilt table prints it: its six lines, then code 4000.
void jagged_section_stop(int link);
