#include "output/output_steps.h"
// Steps whose work is not built yet are empty: a run passes through them
// unchanged.

#include "core/model.h"

void write_final_maps(model& /*m*/) {}
void write_linknode_headers(model& /*m*/) {}
void open_xy_outputs(model& /*m*/) {}
void read_analyzer_file(model& /*m*/, const std::string& /*file_name*/) {}
void step_analyzers(model& /*m*/, int /*event_bit*/) {}
void exchange_coupled_files(model& /*m*/) {}
void write_time_series(model& /*m*/) {}
void write_maps(model& /*m*/) {}
void write_run_summary(model& /*m*/) {}
