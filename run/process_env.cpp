#include "run/process_env.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

void settle_process_environment(char* argv[]) {
  bool changed = false;
  if (std::getenv("OMP_WAIT_POLICY") == nullptr && std::getenv("GOMP_SPINCOUNT") == nullptr)
    changed |= setenv("GOMP_SPINCOUNT", default_spin_count, 1) == 0;
  if (std::getenv("GLIBC_TUNABLES") == nullptr) changed |= setenv("GLIBC_TUNABLES", default_tunables, 1) == 0;
  if (!changed || argv == nullptr || argv[0] == nullptr) return;
  // The program's own file by its name, so that process lists still show
  // the program's name; once both variables are set, the program started
  // again finds nothing to change.
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return;
  path.resize(static_cast<std::size_t>(length));
  execv(path.c_str(), argv);
}
