// Bad toolbox inputs run through the real program after a good local search
// of examples/toolbox: the control file, the template, instruction and
// project files it names and the model output an instruction file reads.
// Each must stop before the first model run with exit status 1, a message
// naming the file (and the line and value where there is one), and leave
// the previous search's outputs and every input as they were.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/refused_runs.h"

namespace {

// For cases with a single change. Short search texts such as "0.0 strip.prj" take in the
// neighbouring field, so that the name is matched in the place the case is about.
std::string toolbox_pst_edit(const std::string& from, const std::string& to) {
  return refused::edited("toolbox", "strip.pst", from, to);
}
std::string toolbox_pst_edit(const std::vector<std::pair<std::string, std::string>>& changes) {
  // The pairs have to be applied in order, each to the result of the one before:
  // toolbox_zero_weights passes the same pair nine times and relies on each turn finding the next
  // observation.
  return refused::edited("toolbox", "strip.pst", changes);
}

// strip.pst's lines that the rows below change (its line numbers: the
// counts on line 4, the lambda settings on line 6, the iteration limits on
// line 9, the method switches on line 11, the parameter on line 15, the
// first observation on line 19).
const std::string toolbox_counts = "1 9 1 0 1\n";
// RLAMBDA1 comes first and NUMLAM last. NUMLAM may be at most 100, and 0 is refused because this
// search has iterations (NOPTMAX is 30).
const std::string toolbox_lambdas = "10.0 2.0 0.3 0.01 10\n";
// NOPTMAX is the first value, NPHISTP the third and NPHINORED the fourth. 2147483647 is read as a
// whole number and refused by the limit of 100000, while 2147483648 is one too many for a 32-bit
// int and is refused as not a whole number, so the two cases expect different messages.
const std::string toolbox_limits = "30 1e-6 3 4 1e-5 3\n";
// lm_method is the first value, cyclic_columns the fourth, and the project file name ends the
// line. The cyclic_columns case also sets lm_method to 1.
const std::string toolbox_switches = "0 0 0.9 0 0.0 strip.prj\n";
const std::string toolbox_param = "manning log factor 0.1 0.01 0.3 n 1.0 0.0 1\n";
// Name, observed value OBSVAL, WEIGHT and group. The weight and group are also the text that
// toolbox_zero_weights searches for.
const std::string toolbox_first_obs = "q05 0.0167 1.0 flows\n";
const std::string toolbox_priors = "* prior information\n";

// Every observation weighted 0.
std::vector<std::pair<std::string, std::string>> toolbox_zero_weights() {
  std::vector<std::pair<std::string, std::string>> changes;
  // Nine passes for the nine observations of the example. A replaced weight no longer matches "
  // 1.0 flows", so the next pass moves on to the next observation. If the example gains an
  // observation, raise the 9 too, or one weight stays at 1.0 and the file no longer has the fault
  // under test.
  for (int k = 0; k < 9; ++k) changes.emplace_back(" 1.0 flows", " 0.0 flows");
  return changes;
}

// A file is spoiled in one of three ways: a directory takes its place, its content is emptied, or
// strip.pst is edited to name a file that does not exist. The last leaves the real file where it
// is.
TEST(RefusedToolbox, FilesNamedByTheControlFile) {
  using refused::a_directory;
  using refused::bad_run;
  // Where a case lists two texts, both belong to the expected output. They are split where the
  // wording between them is not part of the check.
  refused::expect_refusals(
      "toolbox", "-slm strip.pst",
      {
          bad_run{"the control file is a directory", {{"strip.pst", a_directory}},
                  {"Cannot open strip.pst", "the control file strip.pst is a directory"}},
          bad_run{"the control file is empty", {{"strip.pst", ""}}, {"control file strip.pst ends inside"}},
          bad_run{"the template is a directory", {{"strip.tpl", a_directory}},
                  {"template file strip.tpl (template file 1 of the control file's model input/output section) is "
                   "a directory"}},
          bad_run{"the instruction file is a directory", {{"strip.ins", a_directory}},
                  {"instruction file strip.ins (instruction file 1", "is a directory"}},
          bad_run{"the model output the instruction file reads is a directory", {{"strip.hyd", a_directory}},
                  {"model output file strip.hyd, which instruction file strip.ins reads, is a directory"}},
          bad_run{"the template is missing",
                  {{"strip.pst", toolbox_pst_edit("strip.tpl strip.in", "gone.tpl strip.in")}},
                  {"template file gone.tpl", "does not exist"}},
          bad_run{"the project file is a directory", {{"strip.prj", a_directory}},
                  {"project file strip.prj named in the control file strip.pst is a directory"}},
          bad_run{"the project file is missing",
                  {{"strip.pst", toolbox_pst_edit("0.0 strip.prj", "0.0 nothing.prj")}},
                  {"project file nothing.prj named in the control file strip.pst does not exist"}},
      });
}

TEST(RefusedToolbox, ControlFileValues) {
  using refused::bad_run;
  refused::expect_refusals(
      "toolbox", "-slm strip.pst",
      {
          // Counts that size the search's storage.
          bad_run{"NOPTMAX 2^31 - 1",
                  {{"strip.pst", toolbox_pst_edit(toolbox_limits, "2147483647 1e-6 3 4 1e-5 3\n")}},
                  {"strip.pst (control data section), line 9: NOPTMAX is 2147483647", "up to 100000"}},
          bad_run{"NOPTMAX 2^31",
                  {{"strip.pst", toolbox_pst_edit(toolbox_limits, "2147483648 1e-6 3 4 1e-5 3\n")}},
                  {"line 9: NOPTMAX is \"2147483648\", not a whole number"}},
          bad_run{"NOPTMAX -2", {{"strip.pst", toolbox_pst_edit(toolbox_limits, "-2 1e-6 3 4 1e-5 3\n")}},
                  {"line 9: NOPTMAX is -2"}},
          bad_run{"NUMLAM 2^31 - 1",
                  {{"strip.pst", toolbox_pst_edit(toolbox_lambdas, "10.0 2.0 0.3 0.01 2147483647\n")}},
                  {"line 6: NUMLAM is 2147483647; at most 100 lambdas"}},
          bad_run{"NUMLAM 0 in a search with iterations",
                  {{"strip.pst", toolbox_pst_edit(toolbox_lambdas, "10.0 2.0 0.3 0.01 0\n")}},
                  {"line 6: NUMLAM is 0"}},
          bad_run{"cyclic_columns 2^31 - 1",
                  {{"strip.pst", toolbox_pst_edit(toolbox_switches, "1 0 0.9 2147483647 0.0 strip.prj\n")}},
                  {"line 11: cyclic_columns is 2147483647"}},
          bad_run{"lm_method 2", {{"strip.pst", toolbox_pst_edit(toolbox_switches, "2 0 0.9 0 0.0 strip.prj\n")}},
                  {"line 11: lm_method is 2; it must be 0"}},
          bad_run{"NPHISTP 0", {{"strip.pst", toolbox_pst_edit(toolbox_limits, "30 1e-6 0 4 1e-5 3\n")}},
                  {"line 9: NPHISTP is 0"}},
          bad_run{"a negative lambda", {{"strip.pst", toolbox_pst_edit(toolbox_lambdas, "-10.0 2.0 0.3 0.01 10\n")}},
                  {"line 6: RLAMBDA1 is -10.0"}},
          // Words, nan and inf for numbers, section by section.
          bad_run{"a word for RLAMBDA1", {{"strip.pst", toolbox_pst_edit(toolbox_lambdas, "abc 2.0 0.3 0.01 10\n")}},
                  {"strip.pst (control data section), line 6: RLAMBDA1 is \"abc\", not a number"}},
          bad_run{"inf for NPHINORED", {{"strip.pst", toolbox_pst_edit(toolbox_limits, "30 1e-6 3 inf 1e-5 3\n")}},
                  {"line 9: NPHINORED is \"inf\", not a whole number"}},
          bad_run{"nan for the starting value",
                  {{"strip.pst", toolbox_pst_edit(toolbox_param, "manning none relative nan 0.01 0.3 n 1.0 0.0 1\n")}},
                  {"strip.pst (parameter data section), line 15: PARVAL1 of parameter 1 (manning) is \"nan\", not a "
                   "number"}},
          bad_run{"1e999 for the upper bound",
                  {{"strip.pst", toolbox_pst_edit(toolbox_param, "manning none relative 0.1 0.01 1e999 n 1.0 0.0 1\n")}},
                  {"line 15: PARUBND of parameter 1 (manning) is \"1e999\""}},
          bad_run{"a word for an observed value",
                  {{"strip.pst", toolbox_pst_edit(toolbox_first_obs, "q05 x0.0167 1.0 flows\n")}},
                  {"strip.pst (observation data section), line 19: OBSVAL of observation 1 (q05) is \"x0.0167\""}},
          bad_run{"-inf for a weight", {{"strip.pst", toolbox_pst_edit(toolbox_first_obs, "q05 0.0167 -inf flows\n")}},
                  {"line 19: WEIGHT of observation 1 (q05) is \"-inf\", not a number"}},
          bad_run{"a word for a prior-information factor",
                  {{"strip.pst", toolbox_pst_edit({{toolbox_counts, "1 9 1 1 1\n"},
                                                   {toolbox_priors, toolbox_priors + "pi1 abc * manning = 0.035 1.0 flows\n"}})}},
                  {"(prior information section), line 34: the factor of term 1 of prior-information item pi1 is "
                   "\"abc\""}},
          bad_run{"nan for a prior-information value",
                  {{"strip.pst", toolbox_pst_edit({{toolbox_counts, "1 9 1 1 1\n"},
                                                   {toolbox_priors, toolbox_priors + "pi1 1.0 * manning = nan 1.0 flows\n"}})}},
                  {"line 34: PIVAL of prior-information item pi1 is \"nan\""}},
          // Ranges of the parameters and observations.
          bad_run{"a starting value above its upper bound",
                  {{"strip.pst", toolbox_pst_edit(toolbox_param, "manning none relative 0.5 0.01 0.3 n 1.0 0.0 1\n")}},
                  {"outside of its specified bounds: manning", "Modify the input control file and try again."}},
          bad_run{"reversed bounds",
                  {{"strip.pst", toolbox_pst_edit(toolbox_param, "manning none relative 0.1 0.3 0.01 n 1.0 0.0 1\n")}},
                  {"line 15: parameter 1 (manning) has the lower bound PARLBND 0.3 above its upper bound PARUBND 0.01"}},
          bad_run{"no adjustable parameter",
                  {{"strip.pst", toolbox_pst_edit(toolbox_param, "manning fixed relative 0.1 0.01 0.3 n 1.0 0.0 1\n")}},
                  {"The number of adjustable model parameters is zero.", "Modify the input control file and try again."}},
          bad_run{"a parameter named twice",
                  {{"strip.pst", toolbox_pst_edit({{toolbox_counts, "2 9 1 0 1\n"}, {toolbox_param, toolbox_param + toolbox_param}})}},
                  {"line 16: parameter 2 is named manning, like parameter 1"}},
          bad_run{"NOBSGP 0", {{"strip.pst", toolbox_pst_edit(toolbox_counts, "1 9 1 0 0\n")}},
                  {"line 4: NOBSGP is 0"}},
          bad_run{"no observation", {{"strip.pst", toolbox_pst_edit(toolbox_counts, "1 0 1 0 1\n")}},
                  {"line 4: NOBS is 0"}},
          bad_run{"a negative weight", {{"strip.pst", toolbox_pst_edit(toolbox_first_obs, "q05 0.0167 -1.0 flows\n")}},
                  {"line 19: WEIGHT of observation 1 (q05) is -1.0; a weight cannot be negative"}},
          bad_run{"every weight 0", {{"strip.pst", toolbox_pst_edit(toolbox_zero_weights())}},
                  {"strip.pst gives every observation the weight 0"}},
          bad_run{"prior information on a parameter the file does not have",
                  {{"strip.pst", toolbox_pst_edit({{toolbox_counts, "1 9 1 1 1\n"},
                                                   {toolbox_priors, toolbox_priors + "pi1 1.0 * kv = 0.035 1.0 flows\n"}})}},
                  {"line 34: term 1 of prior-information item pi1 names the parameter kv, which the control file does "
                   "not have"}},
          // Counts that differ from the sections.
          bad_run{"NPAR above the parameters listed", {{"strip.pst", toolbox_pst_edit(toolbox_counts, "2 9 1 0 1\n")}},
                  {"parameter data section lists 1 entry, fewer than NPAR = 2"}},
          bad_run{"NOBS below the observations listed", {{"strip.pst", toolbox_pst_edit(toolbox_counts, "1 8 1 0 1\n")}},
                  {"observation data section lists more entries than NOBS = 8"}},
          bad_run{"NPARGP above the groups listed", {{"strip.pst", toolbox_pst_edit(toolbox_counts, "1 9 2 0 1\n")}},
                  {"parameter groups section", "NPARGP = 2"}},
          bad_run{"NPRIOR above the items listed", {{"strip.pst", toolbox_pst_edit(toolbox_counts, "1 9 1 1 1\n")}},
                  {"strip.pst announces 1 prior-information items, more than the rest of the file holds"}},
          bad_run{"NTPLFLE above the files listed",
                  {{"strip.pst", toolbox_pst_edit("1 1 single point", "2 1 single point")}},
                  {"model input/output section", "NTPLFLE + NINSFLE = 2 + 1"}},
          bad_run{"NINSFLE above the files listed",
                  {{"strip.pst", toolbox_pst_edit("1 1 single point", "1 2 single point")}},
                  {"model input/output section", "NTPLFLE + NINSFLE = 1 + 2"}},
      });
}

// The global searches share the set-up: the same refusals end them with
// exit status 1 before their own record is opened.
TEST(RefusedToolbox, GlobalSearchSetUp) {
  using refused::bad_run;
  // The -ms option takes the place of -slm, with the same control file and the same message texts.
  // The starting value 0.001 lies below the lower bound 0.01, the opposite side from the 0.5 used
  // in the local search.
  refused::expect_refusals(
      "toolbox", "-ms strip.pst",
      {
          bad_run{"a starting value below its lower bound",
                  {{"strip.pst", toolbox_pst_edit(toolbox_param, "manning none relative 0.001 0.01 0.3 n 1.0 0.0 1\n")}},
                  {"outside of its specified bounds: manning"}},
          bad_run{"no adjustable parameter",
                  {{"strip.pst", toolbox_pst_edit(toolbox_param, "manning fixed relative 0.1 0.01 0.3 n 1.0 0.0 1\n")}},
                  {"The number of adjustable model parameters is zero."}},
      });
}

}  // namespace
