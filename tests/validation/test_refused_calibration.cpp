// Bad calibration inputs run through the real program after a good search
// of examples/calibration: the SCE input file, the Monte Carlo input file,
// the observation file and the replacement parameter list. Each must stop
// before the first model run with exit status 1, a message naming the file,
// the line and the value, and leave the previous search's outputs and every
// input as they were.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/refused_runs.h"

namespace {

// The SCE input file names the project, the parameter list and the observation file on its first
// three lines, so this one command line reaches all of them. The observation and parameter list
// tests reuse it with sce.in intact or adjusted to match. A bad file takes effect only under the
// name the command line or sce.in gives.
const std::string calibration_sce_args = "-c sce.in";
// A few draws are enough for the good run that the bad ones follow.
const std::string calibration_mc_args = "-m3 mc.in";

// Yields the whole text of the example's sce.in with one passage exchanged, ready to stand as a
// file's content in a bad_run. The passage has to be spelled as in the bundled file, so a change
// to that example's numbers or spacing must be carried into the strings here.
std::string calib_sce_edit(const std::string& from, const std::string& to) {
  return refused::edited("calibration", "sce.in", from, to);
}
// For cases where a single exchange would trip an earlier check. Raising the parameter count from
// 1 to 2 without a second bounds line, for instance, is refused because the file ends early, and
// the comparison with the replacement list is never reported.
std::string calib_sce_edit(const std::vector<std::pair<std::string, std::string>>& changes) {
  return refused::edited("calibration", "sce.in", changes);
}
// The Monte Carlo counterpart for several exchanges at once, such as a count of 2 together with a
// second line of bounds.
std::string calib_mc_edit(const std::vector<std::pair<std::string, std::string>>& changes) {
  return refused::edited("calibration", "mc.in", changes);
}
// One exchange in mc.in. Its bounds lines carry only a lower and an upper value, "0.01 0.2", where
// those of sce.in put a start value first, so the passages of the two files are not
// interchangeable.
std::string calib_mc_edit(const std::string& from, const std::string& to) {
  return refused::edited("calibration", "mc.in", from, to);
}

// The example's sce.in is "twin.prj\nparams.in\nobs.txt\n" and then:
const std::string calib_sce_head = "twin.prj\nparams.in\nobs.txt\n";

TEST(RefusedCalibration, SceInputFile) {
  using refused::bad_run;
  refused::expect_refusals(
      "calibration", calibration_sce_args,
      {
          bad_run{"a word for the change fraction",
                  {{"sce.in", calib_sce_edit("200 5 0.0001", "200 5 abc")}},
                  {"SCE input file sce.in, line 4", "\"abc\", not a number"}},
          bad_run{"inf for the maximum number of runs",
                  {{"sce.in", calib_sce_edit("200 5", "inf 5")}},
                  {"SCE input file sce.in, line 4", "\"inf\", not a whole number"}},
          bad_run{"2^31 complexes",
                  {{"sce.in", calib_sce_edit("0.0001 2 1969", "0.0001 2147483648 1969")}},
                  {"SCE input file sce.in, line 4", "\"2147483648\", not a whole number"}},
          bad_run{"nan for a lower bound",
                  {{"sce.in", calib_sce_edit("0.1 0.01 0.2", "0.1 nan 0.2")}},
                  {"SCE input file sce.in, line 6", "the lower bound of parameter 1 of 1 is \"nan\""}},
          bad_run{"a sizes line cut short at the end of the file",
                  {{"sce.in", calib_sce_head + "200 5 0.0001 2 1969 0 1\n0 0 0 0 0\n"}},
                  {"SCE input file sce.in ends at line 5 before complex size 6 of 6"}},
          bad_run{"a word among the complex sizes",
                  {{"sce.in", calib_sce_edit("0 0 0 0 0 0", "0 0 x 0 0 0")}},
                  {"SCE input file sce.in, line 5", "\"x\", not a whole number"}},
          bad_run{"no parameter",
                  {{"sce.in", calib_sce_edit("1969 0 1", "1969 0 0")}},
                  {"SCE input file sce.in, line 4", "the number of parameters is 0"}},
          bad_run{"more parameters than bounds",
                  {{"sce.in", calib_sce_edit("1969 0 1", "1969 0 2")}},
                  {"SCE input file sce.in ends at line 6 before the start value of parameter 2 of 2"}},
          bad_run{"more bounds than parameters",
                  {{"sce.in", calib_sce_edit("0.1 0.01 0.2", "0.1 0.01 0.2\n0.1 0.01 0.2")}},
                  {"SCE input file sce.in, line 7", "\"0.1\" follows the bounds of the last parameter"}},
          bad_run{"more parameters than the list holds",
                  {{"sce.in", calib_sce_edit({{"1969 0 1", "1969 0 2"}, {"0.1 0.01 0.2", "0.1 0.01 0.2\n1 0 2"}})}},
                  {"the replacement list file params.in holds 1", "SCE input file sce.in, line 4"}},
          bad_run{"a start value outside its bounds, the search starting from it",
                  {{"sce.in", calib_sce_edit({{"1969 0 1", "1969 1 1"}, {"0 0 0 0 0 0", "3 2 3 2 1 0"},
                                              {"0.1 0.01 0.2", "0.5 0.01 0.2"}})}},
                  {"SCE input file sce.in, line 6", "the start value of parameter 1, 0.5, lies outside its bounds"}},
          bad_run{"reversed bounds",
                  {{"sce.in", calib_sce_edit("0.1 0.01 0.2", "0.1 0.2 0.01")}},
                  {"ERROR:  Lower bound is greater than upper bound for varialbe 1",
                   "SCE input file sce.in, line 6"}},
          bad_run{"bounds too far apart for a number",
                  {{"sce.in", calib_sce_edit("0.1 0.01 0.2", "0 -1e308 1e308")}},
                  {"SCE input file sce.in, line 6", "from -1e308 to 1e308, is too wide"}},
          bad_run{"fewer runs than the initial population",
                  {{"sce.in", calib_sce_edit("200 5", "5 5")}},
                  {"Increase the number of function calls to at least 6", "SCE input file sce.in, line 4"}},
          bad_run{"no complex",
                  {{"sce.in", calib_sce_edit("0.0001 2 1969", "0.0001 0 1969")}},
                  {"NUMBER OF COMPLEXES IN INITIAL POPULATION 0 IS NOT A VALID CHOICE",
                   "SCE input file sce.in, line 4"}},
          bad_run{"a negative change fraction",
                  {{"sce.in", calib_sce_edit("200 5 0.0001", "200 5 -0.5")}},
                  {"SCE input file sce.in, line 4", "-0.5; it must not be negative"}},
          bad_run{"a start flag of 2",
                  {{"sce.in", calib_sce_edit({{"1969 0 1", "1969 1 1"}, {"0 0 0 0 0 0", "3 2 3 2 2 0"}})}},
                  {"SCE input file sce.in, line 5", "the start flag is 2"}},
          bad_run{"no list file named", {{"sce.in", calib_sce_edit("params.in\n", "\n")}},
                  {"SCE input file sce.in, line 2: no replacement parameter list file is named"}},
          bad_run{"an empty input file", {{"sce.in", ""}}, {"SCE input file sce.in, line 1: no project file"}},
          bad_run{"the input file is a directory", {{"sce.in", refused::a_directory}},
                  {"the SCE input file sce.in is a directory"}},
          bad_run{"random bytes for the input file", {{"sce.in", std::string("\x7f\x01\xfe\xa0 \x02\x03", 7)}},
                  {"SCE input file sce.in, line 2: no replacement parameter list file is named"}},
          bad_run{"another input named as the project",
                  {{"sce.in", calib_sce_edit("twin.prj\n", "nothing.prj\n")}},
                  {"project file nothing.prj (line 1 of the SCE input file sce.in) cannot be opened"}},
          bad_run{"the project file is a directory", {{"twin.prj", refused::a_directory}},
                  {"project file twin.prj (line 1 of the SCE input file sce.in) is a directory"}},
      });
}

TEST(RefusedCalibration, ObservationFile) {
  using refused::bad_run;
  // A general message expected in addition to the one that pinpoints the value. It is listed only
  // in some of the cases below, so the others make no demand on it.
  const std::string unread = "Attempted to read file: obs.txt";
  refused::expect_refusals(
      "calibration", calibration_sce_args,
      {
          bad_run{"a word for an observed volume",
                  {{"obs.txt", "1\n0.289 1 abc 1\n"}},
                  {"observation file obs.txt, line 2: the observed volume of observation 1 is \"abc\"",
                   "Error: observed data file improperly formatted.", unread}},
          bad_run{"nan for a weight",
                  {{"obs.txt", "1\n0.289 nan 839.4 1\n"}},
                  {"observation file obs.txt, line 2: the peak weight of observation 1 is \"nan\"", unread}},
          bad_run{"three numbers on a line",
                  {{"obs.txt", "1\n0.289 1 839.4\n"}},
                  {"observation file obs.txt, line 2: observation 1 has 3 of its 4 numbers",
                   "Error: observed data file improperly formatted."}},
          bad_run{"a negative weight",
                  {{"obs.txt", "1\n0.289 1 839.4 -1\n"}},
                  {"observation file obs.txt, line 2: the volume weight of observation 1 is -1", unread}},
          bad_run{"a negative observed peak with a weight",
                  {{"obs.txt", "1\n-0.289 1 839.4 1\n"}},
                  {"observation file obs.txt, line 2: the observed peak of observation 1 is -0.289"}},
          bad_run{"a count promising more lines than given",
                  {{"obs.txt", "3\n0.289 1 839.4 1\n"}},
                  {"observation file obs.txt ends at line 2: line 1 promises 3 observation lines, only 1 follow",
                   unread}},
          bad_run{"a file cut after its count", {{"obs.txt", "1\n"}},
                  {"observation file obs.txt ends at line 1"}},
          bad_run{"more lines than the count", {{"obs.txt", "1\n0.289 1 839.4 1\n0.3 1 800 1\n"}},
                  {"observation file obs.txt, line 3: line 1 promises 1 observation lines, but more follow"}},
          bad_run{"a word for the count", {{"obs.txt", "one\n0.289 1 839.4 1\n"}},
                  {"observation file obs.txt, line 1: the number of observation lines is \"one\""}},
          bad_run{"a count of 0", {{"obs.txt", "0\n0.289 1 839.4 1\n"}},
                  {"observation file obs.txt, line 1: the number of observation lines is 0"}},
          bad_run{"an empty file", {{"obs.txt", ""}}, {"observation file obs.txt is empty", unread}},
          bad_run{"no weight above 0", {{"obs.txt", "1\n0.289 0 839.4 0\n"}},
                  {"has a weight above 0.000001", unread}},
          bad_run{"a directory", {{"obs.txt", refused::a_directory}},
                  {"the observation file obs.txt is a directory", unread}},
      });
}

TEST(RefusedCalibration, ParameterListFile) {
  using refused::bad_run;
  // The repeated key needs sce.in changed as well: with two keys in the list, the search is also
  // given two parameters and two lines of bounds, so the counts agree and the duplicate is the
  // only thing left to refuse. The other cases leave sce.in alone because the list itself already
  // fails.
  refused::expect_refusals(
      "calibration", calibration_sce_args,
      {
          bad_run{"a count promising more parameters than given",
                  {{"params.in", "2\n[ROUGH] \"%lf\"\n"}},
                  {"Error: unexpected end of parameter list file after 1 parameters. Expecting 2",
                   "the parameter list file params.in ends at line 2"}},
          bad_run{"more parameter lines than the count",
                  {{"params.in", "1\n[ROUGH] \"%lf\"\n[OTHER] \"%lf\"\n"}},
                  {"parameter list file params.in, line 3: line 1 gives 1 parameters, but more lines follow"}},
          bad_run{"a word for the count",
                  {{"params.in", "one\n[ROUGH] \"%lf\"\n"}},
                  {"Error: unable to read the number of parameters in the parameter list file",
                   "parameter list file params.in, line 1: the number of parameters is \"one\""}},
          bad_run{"2^31 for the count",
                  {{"params.in", "2147483648\n[ROUGH] \"%lf\"\n"}},
                  {"the number of parameters is \"2147483648\", not a whole number"}},
          bad_run{"an empty file", {{"params.in", ""}}, {"the parameter list file params.in is empty"}},
          bad_run{"a directory", {{"params.in", refused::a_directory}},
                  {"the parameter list file params.in is a directory"}},
          bad_run{"a key listed twice",
                  {{"params.in", "2\n[ROUGH] \"%lf\"\n[ROUGH] \"%lf\"\n"},
                   {"sce.in", calib_sce_edit({{"1969 0 1", "1969 0 2"}, {"0.1 0.01 0.2", "0.1 0.01 0.2\n0.1 0.01 0.2"}})}},
                  {"the replacement list file params.in lists [ROUGH] twice"}},
      });
}

TEST(RefusedCalibration, MonteCarloInputFile) {
  using refused::bad_run;
  refused::expect_refusals(
      "calibration", calibration_mc_args,
      {
          bad_run{"a word for the number of parameters", {{"mc.in", calib_mc_edit("1 1969", "one 1969")}},
                  {"Monte Carlo input file mc.in, line 4: the number of parameters is \"one\""}},
          bad_run{"nan for a lower bound", {{"mc.in", calib_mc_edit("0.01 0.2", "nan 0.2")}},
                  {"Monte Carlo input file mc.in, line 5", "\"nan\" is not a number"}},
          bad_run{"inf for an upper bound", {{"mc.in", calib_mc_edit("0.01 0.2", "0.01 inf")}},
                  {"Monte Carlo input file mc.in, line 5: the upper bound of parameter 1 is \"inf\""}},
          bad_run{"reversed bounds", {{"mc.in", calib_mc_edit("0.01 0.2", "0.2 0.01")}},
                  {"Monte Carlo input file mc.in, line 5: the upper bound of parameter 1 (0.01) is below"}},
          bad_run{"bounds too far apart for a number", {{"mc.in", calib_mc_edit("0.01 0.2", "-1e308 1e308")}},
                  {"Monte Carlo input file mc.in, line 5", "is too wide"}},
          bad_run{"more parameters than bound lines", {{"mc.in", calib_mc_edit("1 1969", "2 1969")}},
                  {"Monte Carlo input file mc.in ends before the bounds of parameter 2 of 2 (line 6)"}},
          bad_run{"more bound lines than parameters", {{"mc.in", calib_mc_edit("0.01 0.2", "0.01 0.2\n0.3 0.4")}},
                  {"Monte Carlo input file mc.in, line 6: line 4 gives 1 parameters, but more lines follow"}},
          bad_run{"more parameters than the list holds",
                  {{"mc.in", calib_mc_edit({{"1 1969", "2 1969"}, {"0.01 0.2", "0.01 0.2\n0.3 0.4"}})}},
                  {"the replacement list file params.in holds 1", "Monte Carlo input file mc.in, line 4"}},
          bad_run{"a seed of 2^31", {{"mc.in", calib_mc_edit("1 1969", "1 2147483648")}},
                  {"the seed on line 4 of the Monte Carlo input file mc.in (2147483648)"}},
          bad_run{"the input file is a directory", {{"mc.in", refused::a_directory}},
                  {"the Monte Carlo input file mc.in is a directory"}},
          bad_run{"a word in the observation file", {{"obs.txt", "1\n0.289 one 839.4 1\n"}},
                  {"observation file obs.txt, line 2: the peak weight of observation 1 is \"one\""}},
          bad_run{"the project file is a directory", {{"twin.prj", refused::a_directory}},
                  {"project file twin.prj (line 1 of the Monte Carlo input file mc.in) is a directory"}},
      });
}

}  // namespace
