// The run's own time-loop steps: the clock, peaks, progress line, end test and the start and end of events.
#pragma once

struct model;

void advance_clock(model& m);
void init_event(model& m);
void track_peaks(model& m);
void print_progress(model& m);
void check_simulation_end(model& m);
void finish_event(model& m);
