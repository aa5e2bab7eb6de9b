#include "channel/superlink_input.h"
// The superlink network parser is not built yet: a run passes through it
// unchanged.

#include "run/model.h"

int read_superlink_input(file_object& /*network*/, file_object& /*grid_pipe*/, model& /*m*/) { return 0; }
int structure_cell(const model& /*m*/, int /*link*/, int /*node*/) { return 0; }
void link_superlink_outlets(model& /*m*/) {}
