#include "quality/nsm_setup.h"
// The nutrient set-up is not built yet: a run passes through it unchanged.

#include "run/model.h"

void alloc_nsm_overland(model& /*m*/) {}
void init_nsm_overland(model& /*m*/) {}
