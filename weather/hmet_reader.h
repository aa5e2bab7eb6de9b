// Hydrometeorological (HMET) weather records.
#pragma once

struct model;

// Reads the HMET file in the mode m.hmet_mode: mode 1 is the counting pass
// of start-up (whole file: m.hmet_line_count, m.hmet_start_date of the first
// record, m.hmet_date of the last); later modes read one record per hour.
void read_hmet_record(model& m);
