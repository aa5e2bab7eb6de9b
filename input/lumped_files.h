// The files of the lumped schemes: the Sacramento parameter file, the
// conceptual groundwater file and the link map that ties every cell to the
// stream link its conceptual groundwater outflow drains into.
#pragma once

struct model;

void open_sacramento_file(model& m);
void open_conceptual_gw_file(model& m);
void read_link_map(model& m);
