#include "run/command_line.h"
#include "core/run_info.h"

int main(int argc, char* argv[]) {
  init_run_globals();
  return wadro_main(argc, argv);
}
