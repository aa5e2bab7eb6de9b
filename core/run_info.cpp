/*
 * Defines the process-wide run state and sets its counters for a single process.
 */
#include "core/run_info.h"

#include "core/threads.h"

parallel_run_info_record parallel_run_info;
bool web_mode = false;

void init_run_globals() {
  set_thread_bound(processor_count());
  parallel_run_info.run_id = 0;
  parallel_run_info.file_number = 0;
  parallel_run_info.spare = 0;
  parallel_run_info.process_index = 0;
  // Must stay nonzero: run counts are divided by it.
  parallel_run_info.run_divisor = 1;
  parallel_run_info.process_count = 1;
}
