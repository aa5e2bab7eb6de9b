/*
 * Turns the program's arguments into a run mode, a file and a run count, then hands control to the
 * driver for that mode. wadro_main calls the parser first: a negative count from it ends the
 * program with status 2, and otherwise a switch on the mode starts the work. The single and batch
 * modes go through run_simulation, while the toolbox modes get the raw argument list. The modes
 * share process-wide state, such as web_mode, parallel_run_info and the batch prefix, which is set
 * before the work that follows it starts.
 */
#include "run/command_line.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "calibration/calibration_modes.h"
#include "calibration/toolbox_drivers.h"
#include "run/driver.h"
#include "core/run_info.h"
#include "core/text_format.h"
#include "core/file_clashes.h"
#include "core/file_object.h"

namespace {

constexpr const char* usage_text =
    "\n"
    "Usage: wadro [-option] [inputfile]\n"
    "\n"
    " where -option is one of:\n"
    "      -c = SCE calibration mode (input file is the calibration control file)\n"
    "      -m = Monte Carlo calibration mode (input file is the calibration control file)\n"
    "      -b = batch mode (input file is the batch control file)\n"
    "      -s = sensitivity mode (input file is the sensitivity control file)\n"
    "      -v = display version information (no project will be run)\n"
    "      -slm = local search calibration mode, Levenberg-Marquardt (input file is the toolbox control file)\n"
    "      -ms = multistart calibration mode, the -slm search from random starts (input file is the toolbox control file)\n"
    "      -tr = trajectory calibration mode, the -slm search from starts far from those visited (input file is the\n"
    "            toolbox control file)\n"
    "      -mlsl = Multi Level Single Linkage calibration mode (input file is the toolbox control file)\n"
    "      -h = display this usage text, given alone (or as --help); no project will be run\n"
    "  The c, m, b, and v commands are optional and if not present the input file is\n"
    " treated as the project file\n"
    "\n"
    "  For the -b option, the command line should be:\n"
    "      wadro -b[num_batch] wadro_inputfile\n"
    "\n"
    "  For the -c option, the command line should be:\n"
    "      wadro -c sce_inputfile\n"
    "\n"
    "  For the -m option, the command line should be:\n"
    "      wadro -m[num_batch] mc_inputfile\n"
    "\n"
    "  For the -s option, the command line should be:\n"
    "      wadro -s sen_inputfile\n"
    "\n"
    "  For the -t option (and -tv), the command line should be:\n"
    "      wadro -t[v]\n"
    "\n"
    "  where [num_batch] is the number of batch runs to make, sce_inputfile is the SCE input file, mc_intputfile is\n"
    "  the Monte Carlo input file, and sen_inputfile is the sensitivity input file.\n"
    "\n"
    "  For the -slm option, the command line should be:\n"
    "      wadro -slm pst_inputfile [/r]\n"
    "\n"
    "  For the -ms, -tr and -mlsl options, the command line should be:\n"
    "      wadro -ms pst_inputfile\n"
    "\n"
    "  where pst_inputfile is the toolbox control file, and /r resumes a stopped -slm search from its restart file.\n"
    "\n"
    "  See README.md for the run modes, the examples and the documents.\n"
    "\n";

// substr shortens the request to what the text holds, so a text shorter than the prefix compares
// unequal instead of being read past its end: "-s" does not start with "-slm".
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Reads the count after "-b" or "-m" the way "%d" would: optional blanks and
// sign, then digits; nothing readable leaves the count at 1. Returns false
// for a count that does not fit an int.
bool read_count(const char* text, int& count) {
  char* end = nullptr;
  // strtol sets errno only on failure, so an ERANGE left by an earlier call would make a good
  // number look too large.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // No digits were found, so the caller's value stands. Text after the digits is ignored: "12x"
  // gives 12.
  if (end == text) return true;
  // Both tests are needed because the width of long varies. Where it has 64 bits, 3000000000 is
  // read without ERANGE and only the INT_MAX comparison refuses it; where it has 32 bits, ERANGE
  // does.
  if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return false;
  count = static_cast<int>(value);
  return true;
}

// A file argument that does not fit is refused, never cut.
bool file_argument_fits(const char* text) {
  if (std::strlen(text) <= max_file_argument) return true;
  std::printf("Error: the file argument is longer than %zu characters.\n", max_file_argument);
  return false;
}

// The base name of the program path: the part after the last separator.
std::string_view base_name(std::string_view path) {
  // Both separators count on every platform. A path that ends in one gives an empty name, and the
  // returned view points into the caller's text, which must outlive it.
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Web (CGI) header: the content type, the title and the echoed request body.
void write_web_header() {
  // Characters 13 and 10 end the header line; the newline after them makes the blank line that
  // separates a CGI header from its body.
  std::printf("%s%c%c\n", "Content-Type:text/text;charset=iso-8859-1", 13, 10);
  std::printf("<title>WADRO Test Case</title><body><P> Web version of WADRO (%2.1lf%c) with SCE starting...</P><P>",
              program_version, program_version_letter);
  const char* length_text = std::getenv("CONTENT_LENGTH");
  long length = -1;
  bool valid = false;
  if (length_text != nullptr) {
    char* end = nullptr;
    errno = 0;
    length = std::strtol(length_text, &end, 10);
    // A missing variable, text without a leading number and a length outside 0 to 1024 all count
    // as invalid. The upper bound also limits the buffer allocated below.
    valid = end != length_text && errno != ERANGE && length >= 0 && length <= 1024;
  }
  if (!valid) {
    std::fputs("<P>Error in invocation - wrong FORM probably.", stdout);
    return;
  }
  if (length == 0) return;
  // fgets stores at most one character less than the size it is given, then a null. A length of 5
  // therefore needs 6 bytes to let all 5 characters in.
  std::string body(static_cast<std::size_t>(length) + 1, '\0');
  if (std::fgets(body.data(), static_cast<int>(body.size()), stdin) != nullptr) {
    std::fputs(body.c_str(), stdout);
  }
}

// Batch run k appends its run time to the run-time file under the prefix of
// run k ("0002_out_time.out" for run 2). Before the first run: true, after
// naming both files, when one of the count runs would write it over the
// project file. Only the run whose number the project's name carries can.
bool batch_writes_over_project(const std::string& project, int count) {
  const std::size_t slash = project.find_last_of("/\\");
  const std::string base = project.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string tail = std::string("_") + run_time_file;
  // The name must be longer than the tail, so at least one character is left for the run number
  // and stoi below never gets an empty string.
  if (base.size() <= tail.size() || base.compare(base.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::string digits = base.substr(0, base.size() - tail.size());
  // Nine digits reach 999999999 at most, which fits an int, so stoi cannot throw for range.
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const int run = std::stoi(digits);
  // Runs are numbered from 0, so a count of 2 never reaches run 2. Formatting the number again
  // demands the exact spelling: "2" becomes "0002" and differs, so a project named with a bare 2
  // is not a name the batch writes.
  if (run >= count || format_text("%04d", run) != digits) return false;
  return refuse_writing_over_inputs("batch runs", {numbered_as(run_time_file, run)}, {{project, "project file"}}) != 0;
}

}  // namespace

void print_usage() { std::fputs(usage_text, stdout); }

void print_version() {
  std::printf("\n    -- WADRO version %4.2lf%c --\n \n", program_version, program_version_letter);
  std::fputs(
      "WADRO watershed modelling team\n"
      "Hydrologic modelling and analysis group\n"
      "Distributed watershed simulation programme\n"
      "Model development office\n"
      "developed in cooperation with: \n \n"
      "Civil and Environmental Engineering Departments of the\n"
      "partner universities of the modelling programme\n"
      "\n \n"
      "The SCE routines adapted from source code by the Civil\n"
      "Engineering department where the method was first published\n"
      "\n \n"
      "For information contact:\n"
      "The WADRO maintainers\n"
      "Model development office\n"
      "Watershed modelling team\n"
      "See the README of this distribution\n"
      "\n \n",
      stdout);
  std::fputs("Intended for use with VYN Version 9.0 or higher", stdout);
  std::fputs("\n \n", stdout);
}

// The number of arguments decides how they are read: none is an error, a single one is the project
// file unless it asks for help, and with more the first is the option and the second the file.
// Later arguments are not looked at here.
int parse_command_line(int argc, const char* const argv[], command_line& cl) {
  cl = command_line{};
  if (argc < 2) {
    print_usage();
    return -1;
  }
  int count = 1;
  if (argc == 2) {
    // A lone "-h" or "--help" asks for the usage text; a project file of that
    // name is given with its folder ("./-h").
    const std::string_view word = argv[1];
    if (word == "-h" || word == "--help") {
      print_usage();
      cl.mode = mode_help;
      return count;
    }
    if (!file_argument_fits(argv[1])) return -1;
    cl.mode = mode_single;
    cl.file = argv[1];
    return 1;
  }
  const std::string_view option = argv[1];
  const char* count_text = nullptr;
  // The order of these tests matters because they match prefixes. "-slm" must come before "-s",
  // and "-ms" and "-mls" before "-m"; otherwise "-slm" would choose the sensitivity mode and
  // "-mlsl" the Monte Carlo mode.
  if (starts_with(option, "-slm")) {
    cl.mode = mode_local_search;
  } else if (option == "-ms") {
    cl.mode = mode_multistart;
  } else if (starts_with(option, "-t")) {
    cl.mode = mode_trajectory;
  } else if (starts_with(option, "-mls")) {
    cl.mode = mode_mlsl;
  } else if (starts_with(option, "-s")) {
    cl.mode = mode_sensitivity;
  } else if (starts_with(option, "-c")) {
    cl.mode = mode_sce;
  } else if (starts_with(option, "-b")) {
    cl.mode = mode_batch;
    // Skips the dash and the letter: "-b25" leaves "25", and a plain "-b" leaves an empty text,
    // which keeps the count at 1.
    count_text = argv[1] + 2;
  } else if (starts_with(option, "-m")) {
    cl.mode = mode_monte_carlo;
    count_text = argv[1] + 2;
  } else if (starts_with(option, "-h")) {
    cl.mode = mode_help;
  } else if (starts_with(option, "-v")) {
    cl.mode = mode_version;
    // Returns before the file checks, so the argument after the option is neither measured nor
    // stored.
    return count;
  } else {
    print_usage();
    return -1;
  }
  if (count_text != nullptr) {
    // Zero is accepted and makes the batch loop run no pass. A negative count must be refused here
    // because the caller takes a negative return for a bad command line.
    if (!read_count(count_text, count) || count < 0) {
      std::printf("Error: the run count in option %s is not a number of runs from 0 to %d.\n", argv[1], INT_MAX);
      cl = command_line{};
      return -1;
    }
  }
  // At least three arguments are present here, since the shorter forms have returned above, so
  // argv[2] exists. On refusal the mode already chosen is cleared again.
  if (!file_argument_fits(argv[2])) {
    cl = command_line{};
    return -1;
  }
  cl.file = argv[2];
  return count;
}

int wadro_main(int argc, const char* const argv[]) {
  // Only the base name is searched, so a folder with "web" in its name does not switch the mode.
  // The header has to be the first output of a CGI program, which is why the banner below is left
  // out in web mode.
  if (argc > 0 && argv[0] != nullptr && base_name(argv[0]).find("web") != std::string_view::npos) {
    web_mode = true;
    write_web_header();
  }
  if (!web_mode) {
    std::printf("Parallel version of WADRO (%2.1lf%c) with SCE (OpenMP), %d total threads.\n", program_version,
                program_version_letter, parallel_run_info.thread_count);
    std::fflush(stdout);
  }
  command_line cl;
  const int count = parse_command_line(argc, argv, cl);
  int status = 0;
  if (count < 0) {
    status = 2;
  } else {
    switch (cl.mode) {
      case mode_single: {
        parallel_run_info.file_number = 0;
        parallel_run_info.run_divisor = 1;
        const run_outcome outcome = run_simulation(cl.file, nullptr, argv[1]);
        // A failed run gives 1 whatever its error code; a run that did not fail passes its own
        // code on as the exit status.
        status = outcome.failed ? 1 : outcome.code;
        break;
      }
      case mode_sce:
        parallel_run_info.file_number = 0;
        parallel_run_info.run_divisor = 1;
        status = run_sce_calibration(parallel_run_info, cl.file);
        break;
      case mode_batch:
        parallel_run_info.file_number = 0;
        parallel_run_info.run_divisor = 1;
        std::printf("WADRO is running in batch mode, and is running %d runs...\n", count);
        // A clash ends the batch with status 1 before any run has started.
        if (batch_writes_over_project(cl.file, count)) {
          status = 1;
          break;
        }
        for (int i = 0; i < count; ++i) {
          // The prefix switch and the run number are process-wide, so they must be set before the
          // run that writes files under them. They keep their last values after the loop.
          batch_prefix_on = 1;
          batch_run_number = i;
          run_request request;
          request.project_path = cl.file;
          request.option = argv[1];
          request.replacement.line_index = i;  // run i takes line i + 1 of the value file
          // One failed run marks the whole batch as failed but does not stop the later ones. The
          // request is moved away here, so each pass builds a new one.
          if (run_simulation(std::move(request)).failed) status = 1;
        }
        break;
      case mode_version:
        print_version();
        break;
      case mode_help:
        break;
      case mode_monte_carlo:
        parallel_run_info.file_number = 0;
        parallel_run_info.run_divisor = 1;
        status = run_monte_carlo_mode(parallel_run_info, count, cl.file);
        break;
      case mode_sensitivity:
        status = run_sensitivity_mode(parallel_run_info, 500 / parallel_run_info.run_divisor, cl.file);
        break;
      case mode_local_search:
        // The toolbox drivers need the raw arguments because the parsed form keeps only the mode
        // and the file: a "/r" after the control file is not in it.
        status = toolbox_exit_status(slm_calibrate(argc, argv));
        break;
      case mode_multistart:
        status = toolbox_exit_status(multistart_calibrate(argc, argv));
        break;
      case mode_trajectory:
        status = toolbox_exit_status(trajectory_repulsion_calibrate(argc, argv));
        break;
      case mode_mlsl:
        status = toolbox_exit_status(mlsl_calibrate(argc, argv));
        break;
      default:
        break;
    }
  }
  // Closes the page that write_web_header opened. It stands after the switch, so a refused command
  // line gets a closed page too.
  if (web_mode) std::fputs("</P></body>\n", stdout);
  std::fflush(stdout);
  return status;
}
