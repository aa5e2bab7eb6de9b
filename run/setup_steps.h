// One-off set-up steps of the run: option checks, connectivity, event scan, storages, point sources, run results and exchange files, start time.
#pragma once
#include <vector>

struct model;

void check_project_options(model& m);
// Stops a project that selects a method or option the program does not
// simulate yet, naming its card, or gives a card without the companion that
// makes it take effect (LOWSPOT_FILE without DIKE_MAP, STORAGE_CAPACITY
// without INTERCEPTION_COEFF, ...).
void refuse_unbuilt_options(model& m);
// After the grid and channel inputs: a constituent transport card in a
// project that carries no constituent is warned; overland constituents in
// a watershed with channel lakes need the channels' constituent transport.
void check_lake_constituent_options(model& m);
// Stops the run: the project selects `what` (card `card`), which is not
// simulated yet.
void refuse_unbuilt(model& m, const char* what, const char* card);
void build_cell_connectivity(model& m);
void compute_cell_slopes(model& m);
void scan_precip_events(model& m);
void init_cell_storages(model& m);
void load_chan_point_sources(model& m);
void alloc_run_results(model& m);
void read_exchange_files(model& m);
void sum_initial_volume(model& m);
void set_start_time(model& m);
// The Julian time the run starts at, as set_start_time fixes it (by
// precipitation mode: the start date of uniform rain, the first event of a
// precipitation file or radar, START_DATE or the first weather record of a
// long-term run, the event a host asked for); known once the precipitation
// events are scanned. Reads nothing but the model.
double run_start_time(const model& m);

// The neighbour pass on its own: for every active cell of the numbered mask
// (border ring, (rows + 2) x (cols + 2), row-major) the numbers of its right,
// lower, upper and left neighbours, 0 at the grid edge or an inactive cell.
void build_neighbour_arrays(int rows, int cols, std::vector<int>& rightcon, std::vector<int>& belowcon,
                            std::vector<int>& abovecon, std::vector<int>& leftcon, const std::vector<int>& mask);
