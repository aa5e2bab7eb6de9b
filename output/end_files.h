// The files a normally ending run leaves behind: bed elevations, the
// objective value, the maximum-depth grid, dataset end marks, hot-start
// files and the interface hydrograph file.
#pragma once
#include <string>
#include <vector>

struct file_object;
struct model;

// The bed-elevation file "new_bed_elevations.txt" of a channel sediment run.
// Returns 0, or -1 after an open failure (message, code 4000 reported).
int write_bed_elevations(model& m);

// Ends one dataset file: the 4-byte integer 210 when it is binary, else the
// line "ENDDS". Nothing when the file is not open.

void end_dataset(file_object& f, int binary);

// Every end-of-run file after the constituent summaries, in their order.
// Returns 0, or -1 when an open failure has ended the report (code 4000
// reported).
int write_end_files(model& m);
