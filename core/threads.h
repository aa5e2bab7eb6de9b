// How many threads the run's parallel loops use.
//
// The run's bound is the NUM_THREADS card when the project gives one, else
// every processor, and never more than the processors. Within that bound a
// loop over n items (cells, links, nodes) takes one thread per
// `cells_per_thread` items, so a small grid runs on the calling thread and a
// large one on many. A parallel region that passes over the items many times
// (the overland routing's sub-steps) counts the work of all its passes
// (`work_threads`), so a catchment of some ten thousand cells whose interval
// takes dozens of sub-steps gets several threads. And the run leaves to
// other processes the processors they keep busy (`follow_machine_load`),
// since a thread that waits at a barrier for a processor held by another
// process stalls every thread of its loop. None of this changes a result:
// the loops that sum reduce in fixed blocks (core/block_loop.h).
#pragma once

struct thread_policy_record {
  // Least items a thread of a parallel loop is given: below about this much
  // work a thread costs more (its start and its barrier) than it saves.
  int cells_per_thread = 8192;
  // Least items of every pass a thread of a many-pass region is given: each
  // pass ends at a barrier, which costs a thread about as much as a few
  // hundred cells of the routing's arithmetic.
  int pass_cells_per_thread = 2048;
  // Whether the run's thread count follows the processors other processes
  // leave free. The tests turn it off to run at the counts they set.
  bool follow_load = true;
};

extern thread_policy_record thread_policy;

// Processors the OpenMP runtime reports, at least 1.
int processor_count();

// The NUM_THREADS bound: n capped at the processors. Sets the runtime's
// count and the run's record and returns the count set.
int set_thread_bound(int n);

// Threads for a loop over `items` items: between 1 and the runtime's
// current count, one per cells_per_thread items.
int loop_threads(long long items);

// Threads for a parallel region that passes `passes` times over `items`
// items, with a barrier after every pass: one per cells_per_thread items of
// the whole work (items x passes), but few enough that each thread has at
// least pass_cells_per_thread items of every pass; between 1 and the
// runtime's current count.
int work_threads(long long items, long long passes);

// Matches the runtime's thread count to the bound and to the processors
// that other processes leave free: from the processor time the machine
// spent outside this process since the last reading (read at most once a
// second), or, at the start of a run (`starting`) without a reading of the
// last ten seconds, from the processes ready to run at that moment. Does
// nothing when follow_load is off.
void follow_machine_load(bool starting);

// The share of the processors in use by other processes, from the
// machine-wide and this process's processor time over an interval:
// (busy - own) / seconds, at least 0. Kept apart for the tests.
double busy_processors(double machine_busy_seconds, double own_seconds, double interval_seconds);

// Threads left for the run: processors less the busy ones (rounded to the
// nearest), between 1 and bound.
int free_thread_count(int processors, double busy, int bound);
