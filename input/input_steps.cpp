#include "input/input_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "run/model.h"

void name_constituent_maps(model& /*m*/) {}
void name_constituent_series(model& /*m*/) {}
