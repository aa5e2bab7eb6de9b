#include "overland/lumped_inputs.h"
// The lumped-scheme parsers are not built yet: a run passes through them
// unchanged.

#include "run/model.h"

void read_sacramento_input(file_object& /*f*/, model& /*m*/) {}
void read_conceptual_gw(file_object& /*f*/, model& /*m*/) {}
