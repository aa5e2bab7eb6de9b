#include "overland/richards_column.h"
// Not built yet: the columns stay as they are and nothing evaporates.

#include "run/model.h"

double richards_column_step(model& /*m*/, double /*seconds*/, int /*force_long_term*/) { return 0.0; }
