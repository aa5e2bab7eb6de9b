// sce_function: runs the SCE-UA search of the "-c" mode on a function given
// as a shell command, to test the search on problems with known optima.
//
//   sce_function INPUT COMMAND
//
// INPUT is an SCE input file; its three path lines are read and not used
// (no observation file, no replacement list, no model). Each trial point is
// scored by running COMMAND through the shell with the n values appended
// ("%.17g" each); the cost is the first number the command prints. A command
// that fails or prints no number is a failed run (the failure cost,
// counted). Writes "sce_output.out", "sce_log_file.txt" and "sce_best.out"
// in the working folder. Exit status 0 after a search, 1 otherwise.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "calibration/sce.h"

namespace {

// The first whitespace-separated word of text that is a finite number.
bool first_number(const std::string& text, double& value) {
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    if (end > at) {
      const std::string word = text.substr(at, end - at);
      char* stop = nullptr;
      const double v = std::strtod(word.c_str(), &stop);
      if (stop != word.c_str() && *stop == '\0' && std::isfinite(v)) {
        value = v;
        return true;
      }
    }
    at = end;
  }
  return false;
}

// The command's cost for point, or nothing (false) when the command failed.
bool command_cost(const std::string& command, const std::vector<double>& point, int n, double& cost) {
  std::string line = command;
  char number[64];
  for (int j = 1; j <= n; ++j) {
    std::snprintf(number, sizeof number, " %.17g", point[static_cast<std::size_t>(j)]);
    line += number;
  }
  std::fflush(stdout);
  std::FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return false;
  std::string printed;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) printed.append(buffer, got);
  const int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return first_number(printed, cost);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sce_function INPUT COMMAND\n");
    return 1;
  }
  const std::string command = argv[2];
  sce_object o;
  o.model_runs = false;
  sce_open(o, argv[1], "sce_output.out");
  o.evaluate = [&o, &command](const std::vector<double>& point) {
    double cost = 0.0;
    if (command_cost(command, point, o.n, cost)) return cost;
    ++o.objective.failed_runs;
    return calib_objective::failure_cost;
  };
  return run_sce_search(o);
}
