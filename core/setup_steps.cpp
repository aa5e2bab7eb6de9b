#include "core/setup_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged. The other set-up steps live in their own files (option checks,
// connectivity, event scan, storages, start time).

#include "core/model.h"

void load_chan_point_sources(model& /*m*/) {}
void alloc_run_results(model& /*m*/) {}
void read_exchange_files(model& /*m*/) {}
