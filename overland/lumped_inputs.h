// Parsers of the lumped soil-moisture and groundwater schemes: the
// Sacramento parameter file and the conceptual groundwater file. Each reads
// the open file into its record of the model (with the topographic index
// where its switch asks for one) and raises code 4000 after its own message
// on a format error.
#pragma once

struct model;
struct file_object;

// The Sacramento file into `m.sac`: header, the basin count and the
// seventeen parameter cards; contents become depths; with TOPO_INDEX the
// topographic index of every cell follows.
void read_sacramento_input(file_object& f, model& m);
// The conceptual groundwater file into `m.congw`, then the upslope area of
// every cell.
void read_conceptual_gw(file_object& f, model& m);

// The topographic index of every cell into `topo_dex`, from the elevations
// by multiple flow directions.
void topodex(model& m);
// The contributing area (m2) of every cell into `upslope_area`; writes the
// grid header of "upslope.out".
void produce_upslope_area(model& m);
