// Channel cross sections: section properties of every node from its depth.
#pragma once

struct model;

// Mode 2: for every node of every link, flow area, top width, wetted
// perimeter, conveyance and its derivative from the node's depth.
void ex_section(model& m, int mode);
