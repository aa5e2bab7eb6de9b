#include "output/event_summary.h"
// Not built yet: nothing is written.

#include "core/model.h"

void write_event_summary(model& /*m*/) {}
