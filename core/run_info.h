// Program-wide run counters and flags shared by the entry point, the
// calibration drivers and the grid readers. They live for the whole process.
#pragma once
#include <vector>

struct parallel_run_info_record {
  int run_id = 0;         // objective runs use it as their file-name number
  int thread_count = 1;   // the run's bound on threads: NUM_THREADS or the processors
  int process_index = 0;  // this system always runs as one process
  int process_count = 1;
  int run_divisor = 1;    // sensitivity mode runs 500 / run_divisor runs
  int file_number = 0;
  int spare = 0;          // one further counter, 0 at start-up
};

extern parallel_run_info_record parallel_run_info;
extern bool web_mode;

// Version printed by the banners: the number and a letter (a blank).
inline constexpr double program_version = 6.1;
inline constexpr char program_version_letter = ' ';

// Static start-up: thread count from the OpenMP runtime and the counters.
void init_run_globals();
