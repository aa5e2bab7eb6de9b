// Settings of the OpenMP runtime and the C library that they read only when
// the process starts.
#pragma once

// Spin count of a thread waiting for work or at a barrier before it sleeps,
// when the environment sets neither OMP_WAIT_POLICY nor GOMP_SPINCOUNT.
inline constexpr const char* default_spin_count = "30000";

// Memory the C library takes from the system in large pieces goes to huge
// pages when the system allows it (far fewer page faults when the cell
// arrays are first written), unless GLIBC_TUNABLES is set.
inline constexpr const char* default_tunables = "glibc.malloc.hugetlb=1";

// Sets GOMP_SPINCOUNT and GLIBC_TUNABLES to the defaults above where the
// environment leaves them unset and, when it set one, starts the program
// again in this process (its own file, found through /proc/self/exe, with
// the same arguments) so that the runtime and the library read them. Nothing else changes; when the
// program cannot be started again, it goes on as it is.
void settle_process_environment(char* argv[]);
