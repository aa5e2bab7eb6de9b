#include "run/setup_steps.h"
// Each set-up step lives in its own file: option checks, connectivity, event
// scan, storages, channel point sources (point_sources_setup.cpp), run
// results (objective.cpp), exchange files (exchange_files.cpp), start time.
