// Start-up and time-loop steps of the output, analysis and coupling subsystem.
#pragma once
#include <string>

struct model;

void write_final_maps(model& m);
void write_linknode_headers(model& m);
void open_xy_outputs(model& m);
void read_analyzer_file(model& m, const std::string& file_name);
void step_analyzers(model& m, int event_bit);
void exchange_coupled_files(model& m);
void write_time_series(model& m);
void write_maps(model& m);
struct water_balance;
// The end-of-run report of a balance the run computed, then the end files.
void write_run_report(model& m, const water_balance& balance);
// The same with the balance of the model as it stands.
void write_run_summary(model& m);
