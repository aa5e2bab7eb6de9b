#include "input/grid_readers.h"
// Readers whose work is not built yet are empty: a run passes through them
// unchanged.

#include "core/model.h"

