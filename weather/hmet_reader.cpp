#include "weather/hmet_reader.h"

#include "run/model.h"

// The weather records are not read yet: the pass leaves the HMET state as
// it is.
void read_hmet_record(model& /*m*/) {}
