#include "channel/lake_cells.h"
// Not built yet: the lake cells stay as they are.

#include "run/model.h"

void update_lake_cells(model& /*m*/) {}
