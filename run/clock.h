// The run's own time-loop steps: the clock, peaks, progress line, end test and the start and end of events.
#pragma once

#include <string>

struct model;

void advance_clock(model& m);
// current_date, current_second and day_of_year from current_time.
void derive_calendar_date(model& m);
// Moves the clock forward to `time` (never back): the step count becomes the
// whole number of steps from the start nearest to it, so that the following
// steps go on from there.
void jump_clock_to(model& m, double time);
void init_event(model& m);
void track_peaks(model& m);
void print_progress(model& m);
void check_simulation_end(model& m);
// Records the rule that ends the run and the outlet flow at that moment,
// for the summary's line (the first rule noted stands).
void note_run_end(model& m, const std::string& rule);
void finish_event(model& m);
