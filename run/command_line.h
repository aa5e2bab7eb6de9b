// The command line: run modes, the usage text and the version banner.
#pragma once
#include <string>

// Run modes chosen by the command line.
enum run_mode : int {
  mode_single = 1,
  mode_sce = 2,
  mode_batch = 3,
  mode_version = 4,
  mode_help = 5,
  mode_monte_carlo = 6,
  mode_sensitivity = 7,
  mode_local_search = 8,
  mode_multistart = 9,
  mode_trajectory = 10,
  mode_mlsl = 11,
};

struct command_line {
  int mode = 0;
  std::string file;  // project, control or batch file, by mode
};

// The longest file argument accepted.
inline constexpr std::size_t max_file_argument = 2055;

// Fills `cl` from the arguments and returns the run count (1 unless a count
// follows -b or -m), or -1 after printing the usage text or refusing the
// arguments. A lone -h or --help prints the usage text and chooses the help
// mode, which runs nothing.
int parse_command_line(int argc, const char* const argv[], command_line& cl);

void print_usage();
void print_version();

// The whole program: banner, parsing, the chosen mode; returns the exit
// status (0 normal end, 1 a run stopped by an error, 2 bad command line).
int wadro_main(int argc, const char* const argv[]);
