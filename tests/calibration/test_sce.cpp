/*
 * Checks the shuffled complex evolution search from its input file to its output files. A search
 * goes through sce_open, which reads and checks the settings, then SCEUA, which scores points
 * through the object's evaluate member, then sce_close, after which the tests read the output and
 * the log. Here model runs are switched off and points are scored by mathematical functions with
 * known optima. The last test runs the separate command-line tool and compares its files with
 * those of the same search made in process.
 */
#include "calibration/sce.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "core/errors.h"
#include "core/text_format.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// An SCE input file: three path lines, the settings, the six sizes and the
// bounds, each given as written.
std::string sce_input(const std::string& settings, const std::string& sizes, const std::string& bounds,
                      const std::string& paths = "project.prj\nlist.in\nobs.txt\n") {
  return paths + settings + "\n" + sizes + "\n" + bounds;
}

// Opens an SCE object on input (written to "sce.in" in the working folder)
// whose points are scored by f; returns what the set-up printed.
std::string open_search(sce_object& o, const std::string& input,
                        const std::function<double(const std::vector<double>&)>& f) {
  write_file("sce.in", input);
  // Set before sce_open, so that the set-up already knows that no project will be run.
  o.model_runs = false;
  const std::string printed = stdout_of([&] { sce_open(o, "sce.in", "sce_output.out"); });
  global_error = error_record{};  // a refusal leaves its fatal code
  // The function is installed even after a refusal; SCEUA then returns -1 for an object that is
  // not ready.
  o.evaluate = f;
  return printed;
}

int count_of(const std::string& text, const std::string& what) {
  int count = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  // Splitting on runs of blanks makes the column positions independent of the padding in the log.
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> sce_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

double goldstein_price(const std::vector<double>& p) {
  // Parameters count from 1, so p[0] is skipped. The minimum is 3 at (0, -1): there a = 1 and b =
  // 30 + 9 * (18 - 48 + 27) = 3.
  const double x = p[1];
  const double y = p[2];
  const double a = 1.0 + (x + y + 1.0) * (x + y + 1.0) *
                             (19.0 - 14.0 * x + 3.0 * x * x - 14.0 * y + 6.0 * x * y + 3.0 * y * y);
  const double b = 30.0 + (2.0 * x - 3.0 * y) * (2.0 * x - 3.0 * y) *
                              (18.0 - 32.0 * x + 12.0 * x * x + 48.0 * y - 36.0 * x * y + 27.0 * y * y);
  return a * b;
}

double hartman3(const std::vector<double>& p) {
  static constexpr double a[4][3] = {{3.0, 10.0, 30.0}, {0.1, 10.0, 35.0}, {3.0, 10.0, 30.0}, {0.1, 10.0, 35.0}};
  static constexpr double c[4] = {1.0, 1.2, 3.0, 3.2};
  static constexpr double q[4][3] = {
      {0.3689, 0.1170, 0.2673}, {0.4699, 0.4387, 0.7470}, {0.1091, 0.8732, 0.5547}, {0.03815, 0.5743, 0.8828}};
  double f = 0.0;
  for (int i = 0; i < 4; ++i) {
    double s = 0.0;
    for (int j = 0; j < 3; ++j) s += a[i][j] * (p[j + 1] - q[i][j]) * (p[j + 1] - q[i][j]);
    // Each of the four terms digs a well around its centre q[i], with depth c[i] and a steepness
    // per coordinate from a[i]. The cost is negative everywhere, with its minimum near -3.86278.
    f -= c[i] * std::exp(-s);
  }
  return f;
}

double sphere(const std::vector<double>& p) {
  double s = 0.0;
  // The sum is 0 where all coordinates are 0.3 and works for any number of parameters.
  for (std::size_t j = 1; j < p.size(); ++j) s += (p[j] - 0.3) * (p[j] - 0.3);
  return s;
}

// ---- the input file and the settings check ---------------------------------

struct settings_case {
  const char* what;
  const char* settings;  // max_trials kstop change ngs seed defaults n
  // The sizes are still read from the file when the defaults flag is 0, but the defaults replace
  // them.
  const char* sizes;     // npg nps nspl min_complexes start_flag print_flag
  const char* bounds;
  bool ready;
  // Counts the texts marked "**WARNING**"; messages that start with "Warning:" are not part of it,
  // so their cases expect 0.
  int warnings;
  const char* message;  // printed text expected ("" for none)
  // Expected values after the check (-1: not checked).
  int ngs, npg, nps, nspl, kstop, min_complexes;
};

// Opens one search for each row and compares the messages, the settings in force after the check,
// and whether an output file was made. No point is scored here.
TEST(SceSettings, InputFileAndSettingsCheck) {
  const std::string three = "0.5 0 1\n0.5 0 1\n0.5 0 1\n";
  // The default sizes follow from n: complexes of 2n + 1 points, sub-complexes of n + 1, and as
  // many evolution steps as a complex has points, so n = 3 gives 7, 4 and 7. The population is the
  // number of complexes times their size: 2 * 3 = 6 points for n = 1, which is why 5 runs are
  // refused. A step count that is replaced takes the complex size in force: with complexes of 4
  // points and n = 2 it becomes 4, not 5.
  const std::vector<settings_case> cases = {
      {"defaults for n = 3, the sizes line still read", "100 5 0.01 2 7 0 3", "9 9 9 9 9 9", "0.5 0 1\n0.5 0 1\n0.2 -1 3\n",
       true, 0, "", 2, 7, 4, 7, 5, 2},
      {"ngs 200 with defaults: complex size, then population", "100 5 0.01 200 7 0 3", "0 0 0 0 0 0", three.c_str(),
       true, 2, " THE POPULATION LIMIT.  SET NGS TO 2, AND NPG, NPS AND NSPL TO DEFAULTS", 2, 7, 4, 7, 5, 200},
      {"ngs 1320 refused", "100 5 0.01 1320 7 0 3", "0 0 0 0 0 0", three.c_str(), false, 0,
       " **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION 1320 IS NOT A VALID CHOICE", -1, -1, -1, -1, -1, -1},
      {"ngs 0 refused", "100 5 0.01 0 7 0 3", "0 0 0 0 0 0", three.c_str(), false, 0,
       " **ERROR** NUMBER OF COMPLEXES IN INITIAL POPULATION 0 IS NOT A VALID CHOICE", -1, -1, -1, -1, -1, -1},
      {"kstop 25 becomes 5", "100 25 0.01 2 7 0 3", "0 0 0 0 0 0", three.c_str(), true, 1,
       " MUST CHANGE SHOULD BE GREATER THAN 0 AND LESS THAN 10. kstop = 25 WAS", 2, 7, 4, 7, 5, 2},
      {"kstop 0 accepted", "100 0 0.01 2 7 0 3", "0 0 0 0 0 0", three.c_str(), true, 0, "", 2, 7, 4, 7, 0, 2},
      {"nps 51 with npg 60 becomes n + 1", "200 5 0.01 2 7 1 3", "60 51 10 1 0 0", three.c_str(), true, 1,
       " **WARNING** THE NUMBER OF POINTS IN A SUB-COMPLEX 51 IS NOT", 2, 60, 4, 10, 5, 1},
      {"given sizes kept; bad minimum and steps defaulted", "100 5 0.01 3 7 1 2", "4 3 0 5 1 1", "0.5 0 1\n0.5 0 1\n",
       true, 2, " BEFORE SHUFFLING 0 IS NOT A VALID CHOICE, SET IT TO DEFAULT", 3, 4, 3, 4, 5, 3},
      {"a complex too large for the population", "100 5 0.01 2 7 1 1", "700 2 3 2 0 0", "0.5 0 1\n", true, 1,
       " **WARNING** THE NUMBER OF POINTS IN A COMPLEX 700 IS NOT", 2, 3, 2, 3, 5, 2},
      {"a default sub-complex larger than the complex kept", "100 5 0.01 2 7 1 5", "3 9 3 2 0 0",
       "0.5 0 1\n0.5 0 1\n0.5 0 1\n0.5 0 1\n0.5 0 1\n", false, 1,
       "Error: the number of points in a sub-complex (6) exceeds the number of points in a complex (3).", -1, -1, -1,
       -1, -1, -1},
      {"identical bounds refused", "100 5 0.01 2 7 0 1", "0 0 0 0 0 0", "0.5 0.5 0.5\n", false, 0,
       "ERROR:  Lower bound is greater than upper bound for varialbe 1", -1, -1, -1, -1, -1, -1},
      {"lower above upper refused", "100 5 0.01 2 7 0 2", "0 0 0 0 0 0", "0.5 0 1\n0.5 2 1\n", false, 0,
       "ERROR:  Lower bound is greater than upper bound for varialbe 2", -1, -1, -1, -1, -1, -1},
      {"six numbers on the settings line", "200 5 0.0001 2 1969 0", "0 0 0 0 0 0", "0.1 0.01 0.2\n", false, 0,
       "Error: SCE input file sce.in, line 5: the number of parameters is 0; it must be at least 1.", -1, -1, -1, -1,
       -1, -1},
      {"six numbers and nothing after them", "200 5 0.0001 2 1969 0", "", "", false, 0,
       "Error: SCE input file sce.in ends at line 4 before setting 7 of 7 (the number of parameters).", -1, -1, -1, -1,
       -1, -1},
      {"n 0 refused", "200 5 0.0001 2 1969 0 0", "0 0 0 0 0 0", "", false, 0,
       "Error: SCE input file sce.in, line 4: the number of parameters is 0; it must be at least 1.", -1, -1, -1, -1,
       -1, -1},
      {"defaults flag 2 refused", "200 5 0.0001 2 1969 2 1", "0 0 0 0 0 0", "0.1 0.01 0.2\n", false, 0,
       "line 4: the defaults flag is 2; it must be 0", -1, -1, -1, -1, -1, -1},
      {"sizes line too short", "200 5 0.0001 2 1969 1 1", "3 2 3", "", false, 0,
       "Error: SCE input file sce.in ends at line 5 before complex size 4 of 6 (the minimum number of complexes).", -1,
       -1, -1, -1, -1, -1},
      {"a bound missing", "200 5 0.0001 2 1969 0 2", "0 0 0 0 0 0", "0.1 0.01 0.2\n0.1 0.01\n", false, 0,
       "Error: SCE input file sce.in ends at line 7 before the upper bound of parameter 2 of 2.", -1, -1, -1, -1, -1,
       -1},
      {"a number that is not finite", "200 5 0.0001 2 1969 0 1", "0 0 0 0 0 0", "0.1 0.01 inf\n", false, 0,
       "Error: SCE input file sce.in, line 6: the upper bound of parameter 1 of 1 is \"inf\", not a number.", -1, -1,
       -1, -1, -1, -1},
      {"a whole number that overflows", "200 5 0.0001 2 1969 0 1", "0 0 0 99999999999 0 0", "0.1 0.01 0.2\n", false,
       0, "line 5: complex size 4 of 6 (the minimum number of complexes) is \"99999999999\", not a whole number.", -1,
       -1, -1, -1, -1, -1},
      {"a start value outside its bounds, used (start flag 1)", "200 5 0.0001 2 1969 1 2", "5 3 5 2 1 0",
       "0.1 0.01 0.2\n0.3 0.01 0.2\n", false, 0,
       "line 7: the start value of parameter 2, 0.3, lies outside its bounds 0.01 and 0.2.", -1, -1, -1, -1, -1, -1},
      {"a start value outside its bounds, never used (defaults: start flag 0)", "200 5 0.0001 2 1969 0 2",
       "0 0 0 0 0 0", "0.1 0.01 0.2\n0.3 0.01 0.2\n", true, 0,
       "Warning: SCE input file sce.in, line 7: the start value of parameter 2, 0.3, lies outside its bounds 0.01 and "
       "0.2; with the start flag 0 it is not used.",
       2, 5, 3, 5, 5, 2},
      {"a start value outside its bounds, never used (start flag 0 given)", "200 5 0.0001 2 1969 1 1",
       "3 2 3 2 0 0", "5 0.01 0.2\n", true, 0, "with the start flag 0 it is not used.", 2, 3, 2, 3, 5, 2},
      {"words after the last bounds and a note line after them", "200 5 0.0001 2 1969 0 1", "0 0 0 0 0 0",
       "0.1 0.01 0.2   # Manning n\nnote: fitted to the 2004 storm, 2 runs\n", true, 0, "", 2, 3, 2, 3, 5, 2},
      {"numbers after the last parameter", "200 5 0.0001 2 1969 0 1", "0 0 0 0 0 0", "0.1 0.01 0.2\n\n0.1\n", false,
       0, "line 8: \"0.1\" follows the bounds of the last parameter; line 4 gives 1 parameters.", -1, -1, -1, -1, -1,
       -1},
      {"fewer runs than the initial population", "5 5 0.01 2 11 0 1", "0 0 0 0 0 0", "0.5 0 1\n", false, 0,
       "Increase the number of function calls to at least 6\nError: SCE input file sce.in, line 4: the maximum "
       "number of runs, 5, is less than the 6 points of the initial population (2 complexes of 3 points).",
       -1, -1, -1, -1, -1, -1},
      {"evolution steps beyond the runs allowed: a warning", "20 5 0.01 2 11 1 1", "3 2 21 2 0 0", "0.5 0 1\n", true,
       0,
       "Warning: SCE input file sce.in, line 5: the evolution steps of a complex between shuffles, 21, exceed the "
       "maximum number of runs, 20; the search stops after 20 runs.",
       2, 3, 2, 21, 5, 2},
      {"a print flag of -1", "20 5 0.01 2 11 1 1", "3 2 3 2 0 -1", "0.5 0 1\n", false, 0,
       "line 5: the print flag is -1; it must be 0 or 1.", -1, -1, -1, -1, -1, -1},
  };
  for (const settings_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the search object, so the folder is still there when the object is closed
    // and destroyed.
    temp_dir dir(true);
    sce_object o;
    const std::string printed = open_search(o, sce_input(c.settings, c.sizes, c.bounds), sphere);
    EXPECT_EQ(o.ready == 1, c.ready) << printed;
    EXPECT_EQ(count_of(printed, "**WARNING**"), c.warnings) << printed;
    if (c.warnings > 0) {
      // The set-up prints its own total, which must agree with the number of warnings counted in
      // its text.
      EXPECT_NE(printed.find(" *** TOTAL NUMBER OF WARNING MESSAGES IS " + std::to_string(c.warnings) + "\n"),
                std::string::npos)
          << printed;
    }
    // An empty text would be found in any output, so rows without a message skip the check.
    if (*c.message != '\0') {
      EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    // A -1 for ngs marks all six expected values of the row as unchecked, which suits refused
    // input, where no settings come into force.
    if (c.ngs >= 0) {
      EXPECT_EQ(o.ngs, c.ngs);
      EXPECT_EQ(o.npg, c.npg);
      EXPECT_EQ(o.nps, c.nps);
      EXPECT_EQ(o.nspl, c.nspl);
      EXPECT_EQ(o.kstop, c.kstop);
      EXPECT_EQ(o.min_complexes, c.min_complexes);
    }
    // No set-up, no output file.
    EXPECT_EQ(std::filesystem::exists("sce_output.out"), c.ready);
    // Refused objects are closed as well, so sce_close has to cope with a search that was not set
    // up.
    sce_close(o);
  }
}

TEST(SceSettings, ValuesAndLongPathsAreRead) {
  temp_dir dir(true);
  // Far longer than a usual path, so a reader that cut lines at a fixed length would fail the
  // comparisons below. The second path ends in another letter to tell the two apart.
  const std::string long_path(3000, 'p');
  sce_object o;
  open_search(o,
              sce_input("100 5 0.01 2 0 1 2", "5 3 5 2 1 0", "0.5 0\n1\n\n 0.25 -1 2.5\n",
                        long_path + "\n" + long_path + "q\nobs.txt\n"),
              sphere);
  ASSERT_EQ(o.ready, 1);
  EXPECT_EQ(o.project_file, long_path);
  EXPECT_EQ(o.list_file, long_path + "q");
  EXPECT_EQ(o.observation_file, "obs.txt");
  // A seed of 0 in the file is replaced by this one; SeedZeroIsSeed3737AndTheSignDoesNotMatter
  // shows the same through the results.
  EXPECT_EQ(o.seed, 3737);  // seed 0
  EXPECT_EQ(o.start_flag, 1);
  // The bounds are read as a stream of numbers across line ends and blank lines, three for each
  // parameter: start, lower, upper. So "0.5 0", "1" and " 0.25 -1 2.5" give (0.5, 0, 1) and (0.25,
  // -1, 2.5). Element 0 is unused and stays 0.
  EXPECT_EQ(o.start, (std::vector<double>{0.0, 0.5, 0.25}));
  EXPECT_EQ(o.lower, (std::vector<double>{0.0, 0.0, -1.0}));
  EXPECT_EQ(o.upper, (std::vector<double>{0.0, 1.0, 2.5}));
  sce_close(o);

  sce_object missing;
  missing.model_runs = false;
  const std::string printed = stdout_of([&] { sce_open(missing, "none.in", "sce_output.out"); });
  // A file that cannot be opened leaves the object not ready, and SCEUA below must then refuse
  // with -1 instead of searching.
  EXPECT_EQ(missing.ready, 0);
  EXPECT_NE(printed.find("Can't open SCE input file none.in\n"), std::string::npos);
  EXPECT_NE(stdout_of([&] { EXPECT_EQ(SCEUA(missing), -1); })
                .find("Error: unable to successufully setup SCE-UA. Unable to run.\n"),
            std::string::npos);
  // This part does not go through open_search or search, so it clears the error itself.
  global_error = error_record{};
}

// ---- the search -------------------------------------------------------------

// One search in the working folder; returns SCEUA's result.
int search(sce_object& o, const std::string& input, const std::function<double(const std::vector<double>&)>& f,
           std::string* printed = nullptr) {
  // The text of the set-up is dropped here; printed receives what SCEUA writes. The object stays
  // open, and callers close it before they read its files.
  open_search(o, input, f);
  int result = -1;
  const std::string text = stdout_of([&] { result = SCEUA(o); });
  // A search that ends in an error leaves its code in the global record, which the next search
  // would otherwise find.
  global_error = error_record{};
  if (printed != nullptr) *printed = text;
  return result;
}

TEST(SceSearch, TrialsEqualToThePopulationMakeNoLoop) {
  temp_dir dir(true);
  sce_object o;
  int calls = 0;
  std::string printed;
  // n = 1 with defaults: 2 complexes of 3 points.
  const int result = search(o, sce_input("6 5 0.01 2 11 0 1", "0 0 0 0 0 0", "0.5 0 1\n"),
                            [&](const std::vector<double>& p) { ++calls; return sphere(p); }, &printed);
  // The result is one more than the number of evaluations: 6 points give 7.
  EXPECT_EQ(result, 7);
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(printed.find("Evolution Loop Number 1"), std::string::npos);
  sce_close(o);
  const std::vector<std::string> log = sce_lines(read_file("sce_log_file.txt"));
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0], "Sim No.   Cost     Minimum Cost:  Parameter Values");
  // Every line of the initial population carries the population's minimum.
  double minimum = 1e300;
  // Takes the minimum from the logged costs themselves, the second word of each row, so it has the
  // same rounding as the column it is compared with.
  for (std::size_t i = 1; i < log.size(); ++i) minimum = std::min(minimum, std::stod(words_of(log[i])[1]));
  for (std::size_t i = 1; i < log.size(); ++i) {
    const std::vector<std::string> words = words_of(log[i]);
    // The run number, the cost, the minimum so far, a colon and the single parameter value.
    ASSERT_EQ(words.size(), 5u) << log[i];
    EXPECT_EQ(words[0], std::to_string(i));
    EXPECT_EQ(words[2], format_text("%.4f", minimum));
    EXPECT_EQ(words[3], ":");
  }
  const std::string output = read_file("sce_output.out");
  EXPECT_EQ(output.rfind("ENTER THE SHUFFLED COMPLEX EVOLUTION GLOBAL SEARCH\n"
                         " *** PRINT THE FINAL PARAMETER ESTIMATE AND ITS CRITERION VALUE ***\n",
                         0),
            0u)
      << output;

  // One run fewer is refused at set-up (InputFileAndSettingsCheck).
}

// The files of one search with the given settings line, in its own folder.
std::array<std::string, 2> search_files(const std::string& settings) {
  // The folder lasts until the return value has been built, so both files are read before it is
  // removed; each search starts without files from another.
  temp_dir dir(true);
  sce_object o;
  search(o, sce_input(settings, "0 0 0 0 0 0", "0.5 -2 2\n0.5 -2 2\n"), goldstein_price);
  sce_close(o);
  return {read_file("sce_output.out"), read_file("sce_log_file.txt")};
}

TEST(SceSearch, SeedZeroIsSeed3737AndTheSignDoesNotMatter) {
  const auto zero = search_files("300 5 0.0001 2 0 0 2");
  // Two complexes of 5 points give 10 rows and a header, 11 lines. More than that proves that the
  // evolution loop ran, so the comparisons cover its random choices as well as the first
  // population.
  EXPECT_GT(sce_lines(zero[1]).size(), 11u);
  EXPECT_EQ(zero, search_files("300 5 0.0001 2 3737 0 2"));
  EXPECT_EQ(zero, search_files("300 5 0.0001 2 -3737 0 2"));
  // Without a seed that gives different files, the equalities above could hold for a search that
  // ignores its seed.
  EXPECT_NE(zero, search_files("300 5 0.0001 2 3738 0 2"));
}

// One test function with the bounds it is searched in and the place and cost of its known optimum;
// the coordinates in at start from index 1.
struct optimum_case {
  const char* name;
  std::function<double(const std::vector<double>&)> f;
  const char* bounds;
  std::vector<double> at;
  double value;      // of the cost at the optimum
  double tolerance;  // on the cost
};

// Known optima (max_trials 5000, kstop 5, change 0.0001, ngs 2, defaults).
TEST(SceSearch, FindsKnownOptimaForSeedsOneToFive) {
  // Adding 4 lifts the Hartman minimum to -3.86278 + 4 = 0.13722, so the cost stays above 0 over
  // the whole range.
  const std::vector<optimum_case> cases = {
      {"Goldstein-Price", goldstein_price, "0 -2 2\n0 -2 2\n", {0.0, 0.0, -1.0}, 3.0, 0.003},
      {"Hartman-3 + 4", [](const std::vector<double>& p) { return hartman3(p) + 4.0; }, "0.5 0 1\n0.5 0 1\n0.5 0 1\n",
       {0.0, 0.114614, 0.555649, 0.852547}, -3.86278 + 4.0, 0.0039},
  };
  for (const optimum_case& c : cases) {
    // Element 0 of the optimum is unused, so 3 stored numbers mean 2 parameters.
    const int n = static_cast<int>(c.at.size()) - 1;
    for (int seed = 1; seed <= 5; ++seed) {
      SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
      temp_dir dir(true);
      sce_object o;
      double best_cost = 1e300;
      const int result = search(o,
                                sce_input("5000 5 0.0001 2 " + std::to_string(seed) + " 0 " + std::to_string(n),
                                          "0 0 0 0 0 0", c.bounds),
                                [&](const std::vector<double>& p) {
                                  const double f = c.f(p);
                                  // Keeps the smallest cost seen, independently of the search, to
                                  // compare with the point it reports.
                                  best_cost = std::min(best_cost, f);
                                  return f;
                                });
      ASSERT_GT(result, 0);
      EXPECT_LT(result, 5000);  // ended by its stop tests, not by the trial limit
      // The function is evaluated again at the reported point, so cost and parameters must belong
      // together.
      EXPECT_NEAR(c.f(o.best), c.value, c.tolerance);
      EXPECT_DOUBLE_EQ(c.f(o.best), best_cost);  // the best point is the best ever scored
      for (int j = 1; j <= n; ++j) EXPECT_NEAR(o.best[j], c.at[j], 0.01) << "coordinate " << j;
      // The log: one row per evaluation, the minimum column never rising.
      sce_close(o);
      const std::vector<std::string> log = sce_lines(read_file("sce_log_file.txt"));
      // The result is the number of evaluations plus 1, and the header adds 1 to the rows, so the
      // two are equal.
      ASSERT_EQ(static_cast<int>(log.size()), result);
      double previous = 1e300;
      for (std::size_t i = 1; i < log.size(); ++i) {
        // The third word is the smallest cost so far; a rise would mean that the search had lost
        // its best point.
        const double minimum = std::stod(words_of(log[i])[2]);
        EXPECT_LE(minimum, previous) << log[i];
        previous = minimum;
      }
    }
  }
}

TEST(SceSearch, StopTests) {
  // kstop 0: the criterion compares the best cost with itself and stops
  // after the first loop.
  {
    temp_dir dir(true);
    sce_object o;
    std::string printed;
    // The change of 0.0001 is a fraction; the message below prints it as 0.01 percent.
    ASSERT_GT(search(o, sce_input("5000 0 0.0001 2 5 0 2", "0 0 0 0 0 0", "0 -2 2\n0 -2 2\n"), goldstein_price,
                     &printed),
              0);
    sce_close(o);
    const std::string output = read_file("sce_output.out");
    EXPECT_NE(printed.find(" ***  Evolution Loop Number 1\n"), std::string::npos);
    EXPECT_EQ(printed.find(" ***  Evolution Loop Number 2\n"), std::string::npos) << printed;
    EXPECT_NE(output.find(" *** OPTIMIZATION TERMINATED BECAUSE THE CRITERION VALUE HAS NOT\n"
                          " CHANGED  0.01 PERCENT IN     0 SHUFFLING LOOPS ***\n"),
              std::string::npos)
        << output;
  }
  // A perfect fit everywhere (cost 0): no change, so the search stops after
  // kstop + 1 loops instead of running to the trial limit.
  {
    temp_dir dir(true);
    sce_object o;
    // With a cost of 0 everywhere, a relative change would divide by 0, so this case also covers
    // how the criterion treats a best cost of 0.
    const int result =
        search(o, sce_input("5000 3 0.0001 2 5 0 2", "0 0 0 0 0 0", "0 -2 2\n0 -2 2\n"), [](const auto&) { return 0.0; });
    EXPECT_GT(result, 0);
    // Far below the limit of 5000, so the stop must have come from the criterion.
    EXPECT_LT(result, 200);
    sce_close(o);
    EXPECT_NE(read_file("sce_output.out").find("CRITERION VALUE HAS NOT"), std::string::npos);
  }
  // The trial limit: the console names the loop.
  {
    temp_dir dir(true);
    sce_object o;
    std::string printed;
    // The first population takes 10 of the 40 runs, so the limit is met in a shuffling loop. The
    // search has 2 complexes, so complex 3 in the message is one past the last.
    const int result = search(o, sce_input("40 5 0 2 5 0 2", "0 0 0 0 0 0", "0 -2 2\n0 -2 2\n"), goldstein_price,
                              &printed);
    // The result counts one more than the evaluations, so 40 can be reached with 39 of them.
    EXPECT_GE(result, 40);
    EXPECT_NE(printed.find(" *** OPTIMIZATION SEARCH TERMINATED BECAUSE THE LIMIT ON THE\n"
                           " MAXIMUM NUMBER OF TRIALS 40 EXCEEDED.  SEARCH WAS STOPPED AT\n"
                           " SUB-COMPLEX 0 OF COMPLEX 3 IN SHUFFLING LOOP "),
              std::string::npos)
        << printed;
    sce_close(o);
  }
}

TEST(SceSearch, ComplexesAreDroppedDownToTheMinimum) {
  temp_dir dir(true);
  sce_object o;
  // Three complexes of 5 points, at least one kept, the population printed.
  ASSERT_GT(search(o, sce_input("2000 5 0.0001 3 9 1 2", "5 3 5 1 0 1", "0 -2 2\n0 -2 2\n"), goldstein_price), 0);
  sce_close(o);
  // The file mixes loop lines, population tables and messages, so the lines are told apart by
  // their first words and their number of words.
  const std::vector<std::string> output = sce_lines(read_file("sce_output.out"));
  // The loop line has six numbers, a point of the population three (its
  // cost and two values), the best point two.
  std::vector<int> complexes;
  std::vector<int> population_rows;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output[i].rfind(" POPULATION AT LOOP ", 0) == 0) {
      std::size_t rows = 0;
      // Counts the lines of three words that follow the heading; a message line starting with "
      // ***" ends the table even if it has three words too. The index test comes first, as the
      // table may end the file.
      while (i + 1 + rows < output.size() && words_of(output[i + 1 + rows]).size() == 3 &&
             output[i + 1 + rows].rfind(" ***", 0) != 0)
        ++rows;
      // The outer loop passes over these rows again, but with three words they match neither
      // branch.
      population_rows.push_back(static_cast<int>(rows));
    } else if (words_of(output[i]).size() == 6) {
      // The third number of a loop line is the number of complexes still in use.
      complexes.push_back(std::stoi(words_of(output[i])[2]));
    }
  }
  // Ensures that the first three entries compared below exist.
  ASSERT_GE(complexes.size(), 3u);
  EXPECT_EQ(std::vector<int>(complexes.begin(), complexes.begin() + 3), (std::vector<int>{3, 2, 1}));
  // With complexes of 5 points, dropping one complex in each loop shrinks the population from 15
  // to 10 to 5.
  EXPECT_EQ(std::vector<int>(population_rows.begin(), population_rows.begin() + 3), (std::vector<int>{15, 10, 5}));
}

TEST(SceSearch, FailedRunsAreCountedAndAnAllFailedPopulationIsAnError) {
  {
    temp_dir dir(true);
    sce_object o;
    int calls = 0;
    std::string printed;
    // Every fifth evaluation fails.
    const int result = search(o, sce_input("300 5 0.0001 2 5 0 2", "0 0 0 0 0 0", "0 -2 2\n0 -2 2\n"),
                              [&](const std::vector<double>& p) {
                                if (++calls % 5 == 0) {
                                  // The count is raised in the object being searched, where the
                                  // search reads it for its report.
                                  ++o.objective.failed_runs;
                                  return calib_objective::failure_cost;
                                }
                                return goldstein_price(p);
                              },
                              &printed);
    ASSERT_GT(result, 0);
    // Whole-number division gives the failures: 52 calls include 10 multiples of 5.
    const std::string line = std::to_string(calls / 5) + " of " + std::to_string(calls) + " model runs failed\n";
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_LT(goldstein_price(o.best), 100.0);  // the failures never won
    sce_close(o);
    EXPECT_NE(read_file("sce_output.out").find(line), std::string::npos);
  }
  {
    temp_dir dir(true);
    sce_object o;
    std::string printed;
    // One parameter gives 2 complexes of 3 points, so the search has to give up after the 6 runs
    // of its first population.
    const int result = search(o, sce_input("300 5 0.0001 2 5 0 1", "0 0 0 0 0 0", "0 -2 2\n"),
                              [&](const std::vector<double>&) {
                                ++o.objective.failed_runs;
                                return calib_objective::failure_cost;
                              },
                              &printed);
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.find("Error: every model run of the initial population failed.\n"), std::string::npos);
    EXPECT_NE(printed.find("6 of 6 model runs failed\n"), std::string::npos) << printed;
    sce_close(o);
  }
}

TEST(SceSearch, TheObjectiveCanStopTheSearchAtOnce) {
  temp_dir dir(true);
  sce_object o;
  int calls = 0;
  std::string printed;
  const int result = search(o, sce_input("300 5 0.0001 2 5 0 2", "0 0 0 0 0 0", "0 -2 2\n0 -2 2\n"),
                            [&](const std::vector<double>& p) {
                              // The first 10 calls score the initial population, so the 14th falls
                              // inside the evolution loop, where the stop must take effect just as
                              // it would at the start.
                              if (++calls == 14) {
                                o.objective.stop_search = true;
                                o.objective.stop_message = "Error: 3 observation lines but 1 results.\n";
                              }
                              // A usable cost is returned along with the stop, so the flag alone
                              // has to end the search.
                              return goldstein_price(p);
                            },
                            &printed);
  EXPECT_EQ(result, -1);
  // No further point may be scored once the flag is set.
  EXPECT_EQ(calls, 14);
  EXPECT_NE(printed.find("Error: 3 observation lines but 1 results.\n"), std::string::npos);
  sce_close(o);
  EXPECT_NE(read_file("sce_output.out").find("Error: 3 observation lines but 1 results.\n"), std::string::npos);
  // 10 points logged before the loop; the 14th evaluation is not.
  EXPECT_EQ(sce_lines(read_file("sce_log_file.txt")).size(), 1u + 13u);
}

// ---- the test tool -----------------------------------------------------------

int run_tool(const std::filesystem::path& folder, const std::string& command) {
  // The command is placed between double quotes in the shell line, so it must not contain double
  // quotes or characters the shell expands there. WADRO_SCE_FUNCTION has to be defined by the
  // build as a string with the tool's path. Both output streams go to console.txt in the same
  // folder, which the test reads afterwards.
  const std::string line = "cd '" + folder.string() + "' && '" + WADRO_SCE_FUNCTION + "' sce.in \"" + command +
                           "\" > console.txt 2>&1";
  const int status = std::system(line.c_str());
  // std::system returns a wait status, not the exit code. A tool ended by a signal gives -1, which
  // none of the tests accept as a result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SceFunctionTool, GoldsteinPriceThroughTheShell) {
  // Built without the argument that the other tests pass: the files are addressed through
  // dir.path(), and the tool changes into its folder by itself.
  temp_dir dir;
  // The function as a small shell script: the two values are its arguments.
  const std::string script =
      "awk -v x=\"$1\" -v y=\"$2\" 'BEGIN {\n"
      "  a = 1 + (x + y + 1) ^ 2 * (19 - 14 * x + 3 * x * x - 14 * y + 6 * x * y + 3 * y * y)\n"
      "  b = 30 + (2 * x - 3 * y) ^ 2 * (18 - 32 * x + 12 * x * x + 48 * y - 36 * x * y + 27 * y * y)\n"
      "  printf \"cost %.12g\\n\", a * b\n"
      "}'\n";
  // The three paths name files that do not exist, which shows that the tool needs none of them.
  const std::string input = sce_input("5000 5 0.0001 2 3 0 2", "0 0 0 0 0 0", "0 -2 2\n0 -2 2\n",
                                      "no_project.prj\nno_list.in\nno_observations.txt\n");
  const std::filesystem::path folder = dir.path() / "first";
  std::filesystem::create_directories(folder);
  write_file((folder / "sce.in").string(), input);
  write_file((folder / "gp.sh").string(), script);
  // A failure ends the test here and shows the tool's console text, since the comparisons below
  // need its files.
  ASSERT_EQ(run_tool(folder, "sh gp.sh"), 0) << read_file((folder / "console.txt").string());
  // The same search in process: the same files (the same seed always gives
  // the same files; the seed test shows it for any seed).
  {
    temp_dir here(true);
    sce_object o;
    // The script prints its cost with 12 significant digits, so the files can agree although the
    // values passed through text.
    search(o, input, goldstein_price);
    sce_close(o);
    EXPECT_EQ(read_file("sce_log_file.txt"), read_file((folder / "sce_log_file.txt").string()));
    EXPECT_EQ(read_file("sce_output.out"), read_file((folder / "sce_output.out").string()));
  }
  const std::vector<std::string> best = sce_lines(read_file((dir.path() / "first" / "sce_best.out").string()));
  ASSERT_EQ(best.size(), 3u);
  // A 0.0 is put in front because goldstein_price reads its parameters from index 1; the first
  // line of sce_best.out is skipped.
  const std::vector<double> point = {0.0, std::stod(best[1]), std::stod(best[2])};
  EXPECT_NEAR(point[1], 0.0, 0.01);
  EXPECT_NEAR(point[2], -1.0, 0.01);
  EXPECT_NEAR(goldstein_price(point), 3.0, 0.003);
  // No run prefix, no observation file needed.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "first" / "0000_sce_log_file.txt"));

  // A command that fails, or prints no number, is a failed run.
  for (const char* bad : {"false", "echo none; true"}) {
    // Both commands use the same folder. Each pass writes sce.in anew and the redirection replaces
    // console.txt, so the text checked belongs to the current command.
    const std::filesystem::path failing = dir.path() / "failing";
    std::filesystem::create_directories(failing);
    write_file((failing / "sce.in").string(), input);
    EXPECT_EQ(run_tool(failing, bad), 1);
    const std::string console = read_file((failing / "console.txt").string());
    // All 2 * 5 points of the first population fail, so the search ends there and the tool returns
    // 1. The second command exits with 0 but prints no number, which must count as a failure too.
    EXPECT_NE(console.find("10 of 10 model runs failed"), std::string::npos) << console;
  }
}

}  // namespace
