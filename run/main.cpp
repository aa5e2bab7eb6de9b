/*
 * Makes two set-up calls, then returns wadro_main's result as exit status.
 */
#include "run/command_line.h"
#include "run/process_env.h"
#include "core/run_info.h"

int main(int argc, char* argv[]) {
  settle_process_environment(argv);
  init_run_globals();
  return wadro_main(argc, argv);
}
