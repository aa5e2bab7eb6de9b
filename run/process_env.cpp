#include "run/process_env.h"

#include <unistd.h>

#include <cstdlib>

void settle_process_environment(char* argv[]) {
  bool changed = false;
  if (std::getenv("OMP_WAIT_POLICY") == nullptr && std::getenv("GOMP_SPINCOUNT") == nullptr)
    changed |= setenv("GOMP_SPINCOUNT", default_spin_count, 1) == 0;
  if (std::getenv("GLIBC_TUNABLES") == nullptr) changed |= setenv("GLIBC_TUNABLES", default_tunables, 1) == 0;
  // Once both are set, the program started again finds nothing to change.
  if (changed && argv != nullptr && argv[0] != nullptr) execv("/proc/self/exe", argv);
}
