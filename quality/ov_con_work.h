// Work state of the overland constituent steps (sediment-bound sources,
// soil/overland exchange and overland transport): their clocks, per-cell
// process accumulators and work tables. Sized at start-up or on the first
// call of a run; a fresh model starts empty.
#pragma once

struct ov_con_work {};
