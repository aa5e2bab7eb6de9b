/*
 * Writes small control files to disk, reads them through read_control_file and checks the filled
 * record, the printed messages and the parameter list wadro.in. control_text builds a valid file
 * for the tests to alter, and read_text stores it with its companion files, runs the reading and
 * hands back the status and the printed text. Further tests pass a record, read or filled by hand,
 * to the counting, tie and file clash functions. The record's tables are 1-based, so their sizes
 * are one above the counts. global_error is shared state and is reset after calls that may fail.
 */
#include "calibration/toolbox_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text_format.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// The path starts at the source folder, so it holds whatever the working folder is; the tests
// write their own files by relative names.
std::string fixture(const std::string& name) {
  return std::string(WADRO_SOURCE_DIR) + "/tests/calibration/data/" + name;
}

// Each entry gets its own line end, so an empty list adds nothing and leaves a section with its
// header alone.
std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A small control file, section by section; the counts of the control data
// follow the tables.
struct control_text {
  std::string rlamfac = "2.0";
  bool svd = false;
  std::vector<std::string> groups = {"g relative 0.01 0.0 switch 2.0 parabolic"};
  std::vector<std::string> params = {"kv none relative 5.0 1.0 10.0 g 1.0 0.0 1",
                                     "ks none relative 2.0 1.0 10.0 g 1.0 0.0 1"};
  // Tie lines of the form "child parent". They follow the parameter lines without a header of
  // their own and do not count in NPAR.
  std::vector<std::string> tied;
  std::vector<std::string> obs = {"h1 1.5 1.0 heads", "h2 2.5 1.0 heads"};
  std::vector<std::string> templates = {"model.tpl model.in"};
  std::vector<std::string> instructions = {"model.ins model.out"};
  std::vector<std::string> priors;
  // Unlike the lists above, this is the whole section with its header and line ends, appended as
  // it stands; empty leaves the section out.
  std::string regularisation;
  int npar = -1;  // -1: the number of params

  std::string text() const {
    std::string t = "pcf\n* control data\nrestart estimation\n";
    // The counts come from the lists, so a changed list stays consistent with its count. Setting
    // npar breaks that on purpose: 60 with two parameter lines announces more than the file holds.
    t += std::to_string(npar < 0 ? static_cast<int>(params.size()) : npar) + " " + std::to_string(obs.size()) + " " +
         std::to_string(groups.size()) + " " + std::to_string(priors.size()) + " 1\n";
    t += std::to_string(templates.size()) + " " + std::to_string(instructions.size()) + " single point 1 0 0\n";
    t += "10.0 " + rlamfac + " 0.3 0.03 10\n5.0 5.0 0.001\n0 0.1 0\n30 0.01 3 3 0.01 3\n1 1 1\n";
    t += "1 0 0.9 2 0.0 model.prj\n";
    // The section is optional and has no count in the control data, so the reader can know it only
    // by its header.
    if (svd) t += "* singular value decomposition\n1\n2 5e-7\n0\n";
    t += "* parameter groups\n" + join(groups) + "* parameter data\n" + join(params) + join(tied);
    t += "* observation groups\nheads\n* observation data\n" + join(obs);
    t += "* model command line\nnone none\n* model input/output\n" + join(templates) + join(instructions);
    t += "* prior information\n" + join(priors) + regularisation;
    return t;
  }
};

// Reads text as "case.pst" in the working folder; the printed text in printed.
// The template and instruction files of control_text and an empty project
// are written too (the control file's reading checks them).
int read_text(toolbox_control& c, const std::string& text, std::string& printed,
              const std::string& name = "case.pst") {
  // The files must be on disk before the reading starts. They are written again for each call, so
  // a test can read several texts in one folder.
  write_file(name, text);
  write_file("model.tpl", "ptf $\nkv = $kv    $\n");
  // One instruction line takes both observations from the first output line. Its names are those
  // of the default obs list, so a test that renames the observations needs other instructions.
  write_file("model.ins", "pif #\nl1 !h1! !h2!\n");
  write_file("model.prj", "");
  int status = -1;
  printed = stdout_of([&] { status = read_control_file(c, name); });
  // The error record outlives the call; clearing it here keeps the refusal of one case from
  // reaching the next.
  global_error = error_record{};
  return status;
}

TEST(ControlFile, Misra1aReadsIntoTheRecordAndWritesTheList) {
  temp_dir dir(true);
  std::filesystem::copy_file(fixture("misra1a.pst"), "misra1a.pst");
  // The template and the instructions must use the names in the fixture: two parameters, and one
  // instruction line for each of the observations o1 to o14.
  write_file("misra1a.tpl", "ptf $\n$b1      $ $b2      $\n");
  std::string instructions = "pif $\n";
  for (int k = 1; k <= 14; ++k) instructions += format_text("l1 !o%d!\n", k);
  write_file("misra1a.ins", instructions);
  write_file("misra1a.prj", "");
  toolbox_control c;
  // ASSERT stops the test on a failed reading, since the checks below would otherwise compare a
  // record that was not filled.
  ASSERT_EQ(read_control_file(c, "misra1a"), 0);  // ".pst" appended
  EXPECT_EQ(c.first_line, "pcf");
  EXPECT_EQ(c.control_header, "* control data");
  EXPECT_EQ(c.RSTFLE, "restart");
  EXPECT_EQ(c.PESTMODE, "estimation");
  EXPECT_EQ(c.NPAR, 2);
  EXPECT_EQ(c.NOBS, 14);
  EXPECT_EQ(c.NPARGP, 1);
  EXPECT_EQ(c.NPRIOR, 0);
  EXPECT_EQ(c.NOBSGP, 1);
  EXPECT_EQ(c.NTPLFLE, 1);
  EXPECT_EQ(c.NINSFLE, 1);
  EXPECT_EQ(c.PRECIS, "single");
  EXPECT_EQ(c.DPOINT, "point");
  EXPECT_DOUBLE_EQ(c.RLAMBDA1, 10.0);
  EXPECT_DOUBLE_EQ(c.RLAMFAC, 2.0);
  EXPECT_DOUBLE_EQ(c.PHIRATSUF, 0.3);
  EXPECT_DOUBLE_EQ(c.PHIREDLAM, 0.03);
  EXPECT_EQ(c.NUMLAM, 10);
  EXPECT_DOUBLE_EQ(c.FACORIG, 0.001);
  EXPECT_DOUBLE_EQ(c.PHIREDSWH, 0.1);
  EXPECT_EQ(c.NOPTMAX, 30);
  EXPECT_DOUBLE_EQ(c.PHIREDSTP, 0.01);
  EXPECT_EQ(c.NPHISTP, 3);
  EXPECT_EQ(c.NPHINORED, 3);
  EXPECT_DOUBLE_EQ(c.RELPARSTP, 0.01);
  EXPECT_EQ(c.NRELPAR, 3);
  EXPECT_EQ(c.IEIG, 1);
  EXPECT_EQ(c.lm_method, 1);
  EXPECT_EQ(c.full_update_on, 0);
  EXPECT_DOUBLE_EQ(c.full_update_threshold, 0.9);
  EXPECT_EQ(c.cyclic_columns, 2);
  EXPECT_EQ(c.project_file, "misra1a.prj");
  EXPECT_TRUE(c.svd_header.empty());

  // One group gives size 2: entry 0 is a filler and the data start at 1. The same holds for the
  // parameters (2 and 3), the observations (14 and 15) and the empty prior list (0 and 1).
  ASSERT_EQ(c.groups.size(), 2u);
  EXPECT_EQ(c.groups[1].PARGPNME, "b");
  EXPECT_EQ(c.groups[1].INCTYP, "relative");
  EXPECT_DOUBLE_EQ(c.groups[1].DERINC, 0.01);
  EXPECT_EQ(c.groups[1].FORCEN, "switch");
  EXPECT_DOUBLE_EQ(c.groups[1].DERINCMUL, 2.0);
  EXPECT_EQ(c.groups[1].DERMTHD, "parabolic");

  ASSERT_EQ(c.params.size(), 3u);
  EXPECT_EQ(c.params[1].PARNME, "b1");
  EXPECT_EQ(c.params[1].PARTRANS, "none");
  EXPECT_EQ(c.params[1].PARCHGLIM, "relative");
  EXPECT_DOUBLE_EQ(c.params[1].PARVAL1, 500.0);
  EXPECT_DOUBLE_EQ(c.params[1].PARLBND, 1.0);
  EXPECT_DOUBLE_EQ(c.params[1].PARUBND, 1000.0);
  EXPECT_EQ(c.params[1].PARGP, "b");
  EXPECT_EQ(c.params[1].DERCOM, 1);
  EXPECT_EQ(c.params[2].PARNME, "b2");
  EXPECT_DOUBLE_EQ(c.params[2].PARVAL1, 1.0e-4);
  EXPECT_DOUBLE_EQ(c.params[2].PARUBND, 1.0e-2);
  // Both values lie off their bounds, such as 500 between 1 and 1000, so the four flags add up to
  // 0.
  EXPECT_EQ(c.params[1].at_upper + c.params[1].at_lower + c.params[2].at_upper + c.params[2].at_lower, 0);

  ASSERT_EQ(c.obs_groups.size(), 2u);
  EXPECT_EQ(c.obs_groups[1].OBGNME, "obsgroup");
  ASSERT_EQ(c.obs.size(), 15u);
  EXPECT_EQ(c.obs[1].OBSNME, "o1");
  EXPECT_DOUBLE_EQ(c.obs[1].OBSVAL, 10.07);
  EXPECT_EQ(c.obs[14].OBSNME, "o14");
  EXPECT_DOUBLE_EQ(c.obs[14].OBSVAL, 81.78);
  EXPECT_DOUBLE_EQ(c.obs[14].WEIGHT, 1.0);
  EXPECT_EQ(c.obs[14].OBGNME, "obsgroup");
  EXPECT_EQ(c.pre_command, "none");
  ASSERT_EQ(c.templates.size(), 2u);
  EXPECT_EQ(c.templates[1].template_file, "misra1a.tpl");
  EXPECT_EQ(c.templates[1].model_input_file, "misra1a.in");
  ASSERT_EQ(c.instructions.size(), 2u);
  EXPECT_EQ(c.instructions[1].instruction_file, "misra1a.ins");
  EXPECT_EQ(c.instructions[1].model_output_file, "misra1a.out");
  EXPECT_EQ(c.priors.size(), 1u);

  // A successful reading also writes this list: the number of parameters, then a line for each
  // with its name in brackets and its number format, in the order of the control file.
  EXPECT_EQ(read_file("wadro.in"), "2\n[b1] \"%16.8lf\"\n[b2] \"%16.8lf\"\n");
}

TEST(ControlFile, LogParametersBoundFlagsAndTies) {
  temp_dir dir(true);
  control_text t;
  // One parameter for each rule: kv is log transformed, ks sits on its upper bound and kz on its
  // lower, kw is just below its upper bound, kt is tied to kv, and iw_x is fixed.
  t.params = {"kv log factor 10 1 100 g 1.0 0.0 1",
              "ks none relative 10.0 1.0 10.0 g 1.0 0.0 1",
              "kz none relative 1.0 1.0 5.0 g 1.0 0.0 1",
              "kw none relative 4.999999999999 1.0 5.0 g 1.0 0.0 1",
              "kt tied relative 30.0 1.0 100.0 g 1.0 0.0 1",
              "iw_x fixed relative 2.0 1.0 5.0 g 1.0 0.0 1"};
  t.tied = {"kt kv"};
  toolbox_control c;
  std::string printed;
  ASSERT_EQ(read_text(c, t.text(), printed), 0) << printed;
  // A log parameter is stored as base 10 logarithms, bounds included: 10, 1 and 100 become 1, 0
  // and 2. Code that needs the plain value has to raise 10 to the stored one.
  EXPECT_DOUBLE_EQ(c.params[1].PARVAL1, 1.0);
  EXPECT_DOUBLE_EQ(c.params[1].PARLBND, 0.0);
  EXPECT_DOUBLE_EQ(c.params[1].PARUBND, 2.0);
  // Flags at exact equality only (the log value compared as stored).
  EXPECT_EQ(c.params[1].at_upper + c.params[1].at_lower, 0);
  EXPECT_EQ(c.params[2].at_upper, 1);
  EXPECT_EQ(c.params[3].at_lower, 1);
  // 4.999999999999 is not 5.0, so no tolerance is applied: a value a hair inside its bound counts
  // as free.
  EXPECT_EQ(c.params[4].at_upper, 0);
  EXPECT_EQ(c.params[5].tied_name, "kt");
  EXPECT_EQ(c.params[5].PARTIED, "kv");
  // Tied and fixed parameters are listed too.
  EXPECT_EQ(read_file("wadro.in"),
            "6\n[kv] \"%16.8lf\"\n[ks] \"%16.8lf\"\n[kz] \"%16.8lf\"\n[kw] \"%16.8lf\"\n[kt] \"%16.8lf\"\n"
            "[iw_x] \"%16.8lf\"\n");

  ASSERT_EQ(count_param_kinds(c), 0);
  // The four are kv, ks, kz and kw. Sitting on a bound does not take a parameter out of this
  // count.
  EXPECT_EQ(c.adjustable_count, 4);
  EXPECT_EQ(c.tied_count, 1);
  EXPECT_EQ(c.fixed_count, 1);
  EXPECT_EQ(c.iw_count, 0);  // a fixed "iw_" parameter is not flagged
  ASSERT_EQ(resolve_tied_params(c), 0);
  EXPECT_EQ(c.params[5].parent, 1);
  EXPECT_DOUBLE_EQ(c.params[5].tie_ratio, 3.0);  // 30 / 10, the parent taken back from its log
  // A parameter without a tie has parent 0, the filler entry, and ratio 1, so 0 can serve as the
  // mark for no parent.
  EXPECT_EQ(c.params[1].parent, 0);
  EXPECT_DOUBLE_EQ(c.params[1].tie_ratio, 1.0);
}

TEST(ControlFile, SingularValueSectionIsReadWhenPresent) {
  temp_dir dir(true);
  // Both forms must give the same tables after the optional section. A reader that took its lines
  // wrongly would shift the groups, parameters and observations, which is why their names are
  // checked as well as the two settings.
  for (const bool svd : {false, true}) {
    control_text t;
    t.svd = svd;
    toolbox_control c;
    std::string printed;
    ASSERT_EQ(read_text(c, t.text(), printed), 0) << printed;
    EXPECT_EQ(c.groups[1].PARGPNME, "g");
    EXPECT_EQ(c.params[2].PARNME, "ks");
    EXPECT_EQ(c.obs[2].OBSNME, "h2");
    EXPECT_EQ(c.MAXSING, svd ? 2 : 0);
    EXPECT_DOUBLE_EQ(c.EIGTHRESH, svd ? 5e-7 : 0.0);
    EXPECT_EQ(c.svd_header, svd ? "* singular value decomposition" : "");
  }
}

TEST(ControlFile, PriorInformationTerms) {
  temp_dir dir(true);
  struct prior_case {
    std::string line;
    double second_factor;
  };
  // The sign between two terms belongs to the factor after it: "- 2.5 * ks" is stored as -2.5. The
  // first name is kept as plain kv, without the log() around it.
  for (const prior_case& k : {prior_case{"pi1 1.0 * log(kv) + 2.5 * ks = 0.3 1.0 heads", 2.5},
                               prior_case{"pi1 1.0 * log(kv) - 2.5 * ks = 0.3 1.0 heads", -2.5}}) {
    control_text t;
    t.priors = {k.line};
    // The last line starts with WFINIT, 2.0, and ends with WFTOL, 1e-2. The running weight factor
    // takes WFINIT as its first value, so both are expected to be 2.0 after the reading.
    t.regularisation = "* regularisation\n1.0 1.05 0.1\n2.0 1e-10 1e10 1.3 1e-2\n";
    toolbox_control c;
    std::string printed;
    ASSERT_EQ(read_text(c, t.text(), printed), 0) << printed;
    ASSERT_EQ(c.priors.size(), 2u);
    const prior_entry& p = c.priors[1];
    EXPECT_EQ(p.PILBL, "pi1");
    // The terms are 1-based too. ASSERT guards the names and factors below, which mean nothing if
    // the count is wrong.
    ASSERT_EQ(p.num_terms, 2);
    EXPECT_EQ(p.names[1], "kv");
    EXPECT_EQ(p.names[2], "ks");
    EXPECT_DOUBLE_EQ(p.factors[1], 1.0);
    EXPECT_DOUBLE_EQ(p.factors[2], k.second_factor);
    EXPECT_DOUBLE_EQ(p.PIVAL, 0.3);
    EXPECT_DOUBLE_EQ(p.WEIGHT, 1.0);
    EXPECT_EQ(p.OBGNME, "heads");
    EXPECT_DOUBLE_EQ(c.WFINIT, 2.0);
    EXPECT_DOUBLE_EQ(c.regularisation_weight_factor, 2.0);
    EXPECT_DOUBLE_EQ(c.WFTOL, 1e-2);
  }
}

// Every refusal: status 1, its message, and "wadro.in" left as it was.
TEST(ControlFile, RefusalsNameTheFaultAndLeaveTheListAlone) {
  temp_dir dir(true);
  // Each case starts from a fresh valid text and changes it, so the refusal comes from that change
  // and not from what an earlier case left behind.
  const auto with = [](auto change) {
    control_text t;
    change(t);
    return t.text();
  };
  // Builds "pi1 1.0 * kv + 1.0 * kv ..." with 11 terms, one above the limit of 10. The terms are
  // well formed, so the count is what gets refused.
  std::string eleven = "pi1";
  for (int k = 1; k <= 11; ++k) eleven += std::string(k == 1 ? " " : " + ") + "1.0 * kv";
  eleven += " = 0.3 1.0 g";
  std::vector<std::string> many_params;
  // 69 parameters are one above the limit of 68. Their group g exists and their values lie between
  // the bounds, so nothing else stands in the way.
  for (int k = 1; k <= 69; ++k) {
    many_params.push_back(format_text("p%d none relative 1.0 0.5 2.0 g 1.0 0.0 1", k));
  }
  const std::string whole = with([](control_text&) {});
  // Cuts the text just before the second observation while the counts still announce two. The
  // searched words must stay in step with control_text: if find met nothing, substr would return
  // the whole valid text and the case would no longer test a short file.
  const std::string truncated_obs = whole.substr(0, whole.find("h2 2.5"));
  // The cut falls after the template line, so the section has begun but its instruction line is
  // absent.
  const std::string truncated_io = whole.substr(0, whole.find("model.ins"));

  struct refusal {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::vector<refusal> cases = {
      {"log lower bound 0", with([](control_text& t) { t.params[0] = "kv log factor 10 0 100 g 1.0 0.0 1"; }),
       "\nThe log transformed parameter kv has an input value less than zero!\nProgram terminating.\n"},
      {"term without *", with([](control_text& t) { t.priors = {"pi1 1.0 kv + 2.5 * ks = 0.3 1.0 g"}; }),
       "Error reading prior information\n"},
      {"sign missing after the last term", with([](control_text& t) { t.priors = {"pi1 1.0 * kv 2.5 ks = 0.3 1.0 g"}; }),
       "Error reading prior information\n"},
      {"11 terms", with([&](control_text& t) { t.priors = {eleven}; }), "has 11 terms; it must have 1 to 10"},
      {"30-character label",
       with([](control_text& t) { t.priors = {"abcdefghijabcdefghijabcdefghij 1.0 * kv = 0.3 1.0 g"}; }),
       "label abcdefghijabcdefghijabcdefghij is longer than 23 characters"},
      {"RLAMFAC 0", with([](control_text& t) { t.rlamfac = "0"; }), "RLAMFAC must be greater than 0"},
      {"RLAMFAC -1", with([](control_text& t) { t.rlamfac = "-1"; }), "RLAMFAC must be greater than 0"},
      {"NPAR 69", with([&](control_text& t) { t.params = many_params; }), "has 69 parameters; the toolbox takes at most 68"},
      {"stale PARGP", with([](control_text& t) { t.params[1] = "ks none relative 2.0 1.0 10.0 gone 1.0 0.0 1"; }),
       "parameter ks names the parameter group gone"},
      {"tie to nothing", with([](control_text& t) {
         // The tie line is given as well, so the section is complete and just the parent's name is
         // wrong; a later case marks the parameter tied and leaves the line out.
         t.params[1] = "ks tied relative 2.0 1.0 10.0 g 1.0 0.0 1";
         t.tied = {"ks nothing"};
       }),
       "parameter ks is tied to nothing, which is not a parameter"},
      {"FORCEN", with([](control_text& t) { t.groups[0] = "g relative 0.01 0.0 always_4 2.0 parabolic"; }),
       "FORCEN always_4; it must be always_2, always_3 or switch"},
      {"unreadable number", with([](control_text& t) { t.obs[1] = "h2 x2.5 1.0 heads"; }),
       "case.pst (observation data section), line 21: OBSVAL of observation 2 (h2) is \"x2.5\", not a number."},
      {"ends in the observations", truncated_obs, "ends inside its observation data section"},
      {"ends in the model input/output", truncated_io, "ends inside its model input/output section"},
      {"ends in the control data", "pcf\n* control data\nrestart estimation\n2 2 1\n",
       "ends inside its control data section"},
      {"more parameters than the file holds", with([](control_text& t) { t.npar = 60; }),
       "announces 60 parameters, more than the rest of the file holds"},
      {"tie line missing",
       with([](control_text& t) { t.params[1] = "ks tied relative 2.0 1.0 10.0 g 1.0 0.0 1"; }),
       "parameter data section lists 0 entries, fewer than the 1 tied parameter (line 17 is the next section's "
       "header)"},
      {"parameter line cut short",
       with([](control_text& t) { t.params[1] = "ks none relative 2.0 1.0 10.0 g 1.0 0.0"; }),
       "entry 2 of its parameter data section is cut short by the next section's header (line 17)"},
  };
  for (const refusal& k : cases) {
    // Written anew for each case, so a list overwritten by one refusal cannot upset the check of
    // the next.
    write_file("wadro.in", "kept\n");
    toolbox_control c;
    std::string printed;
    EXPECT_EQ(read_text(c, k.text, printed), 1) << k.what;
    // The message is sought as a part of the printed text, so what is printed around it is free to
    // change. k.what names the failing row, and EXPECT lets the remaining rows run.
    EXPECT_NE(printed.find(k.message), std::string::npos) << k.what << ": " << printed;
    EXPECT_EQ(read_file("wadro.in"), "kept\n") << k.what;
  }
}

TEST(ControlFile, RlamfacOfOneIsWarnedAndRead) {
  temp_dir dir(true);
  control_text t;
  // Lambda is changed by this factor, and 1 would leave it where it is. Unlike 0 and -1 the value
  // is accepted: status 0 with a warning.
  t.rlamfac = "1";
  toolbox_control c;
  std::string printed;
  EXPECT_EQ(read_text(c, t.text(), printed), 0);
  EXPECT_NE(printed.find("Warning: RLAMFAC is 1"), std::string::npos);
}

TEST(ControlFile, MissingFileIsReportedOnTheErrorStream) {
  temp_dir dir(true);
  toolbox_control c;
  c.NPAR = 7;  // the record starts zeroed
  // This message goes to the error stream, which stdout_of does not collect. The text is compared
  // whole, including the blank before the line end and the appended ".pst".
  testing::internal::CaptureStderr();
  const int status = read_control_file(c, "absent");
  const std::string err = testing::internal::GetCapturedStderr();
  global_error = error_record{};
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "Cannot open absent.pst \n");
  EXPECT_EQ(c.NPAR, 0);
  EXPECT_FALSE(std::filesystem::exists("wadro.in"));
}

TEST(CaseFiles, NamesAreCutAtTheFirstDotOfTheLastComponent) {
  struct name_case {
    std::string given, opened, case_name;
  };
  // The first two names lead to the same files. A dot in a folder name does not count, so
  // "run.v2/case" still gets ".pst", while "case.v2.txt" has an extension, is opened as given and
  // leaves "case". The folder part stays in the case name, so the output lands beside the control
  // file.
  for (const name_case& k : {name_case{"case", "case.pst", "case"}, name_case{"case.pst", "case.pst", "case"},
                             name_case{"./case.pst", "./case.pst", "./case"},
                             name_case{"run.v2/case", "run.v2/case.pst", "run.v2/case"},
                             name_case{"case.v2.txt", "case.v2.txt", "case"}}) {
    EXPECT_EQ(control_file_name(k.given), k.opened) << k.given;
    toolbox_file_names n;
    ASSERT_EQ(FilesNamesForWrite(k.given, n), 0) << k.given;
    EXPECT_EQ(n.case_name, k.case_name);
    EXPECT_EQ(n.record, k.case_name + ".rec");
    EXPECT_EQ(n.sensitivity, k.case_name + ".sen");
    EXPECT_EQ(n.matrix, k.case_name + ".mtt");
    EXPECT_EQ(n.parameters, k.case_name + ".par");
    EXPECT_EQ(n.restart, k.case_name + ".rst");
  }
  toolbox_file_names n;
  // The last component starts with its dot, so cutting there leaves nothing to build the output
  // names from.
  std::string printed = stdout_of([&] { EXPECT_EQ(FilesNamesForWrite("dir/.pst", n), 1); });
  global_error = error_record{};
  EXPECT_NE(printed.find("leaves no case name"), std::string::npos);
}

TEST(CaseFiles, WritingOverAnInputIsRefused) {
  temp_dir dir(true);
  // A control file named like the record file: refused, the file intact.
  const std::string text = control_text{}.text();
  write_file("wadro.in", "kept\n");
  toolbox_control c;
  std::string printed;
  // The name case.rec gives the case name "case", whose record file is case.rec again. The refusal
  // has to come before anything is opened for writing, so both files are compared afterwards.
  EXPECT_EQ(read_text(c, text, printed, "case.rec"), 1);
  EXPECT_NE(printed.find("Error: the toolbox would write case.rec over the control file case.rec."), std::string::npos)
      << printed;
  EXPECT_EQ(read_file("case.rec"), text);
  EXPECT_EQ(read_file("wadro.in"), "kept\n");

  struct clash_case {
    const char* what;
    void (*change)(toolbox_control&);
    int status;
  };
  // The names to avoid are of two kinds: those built from the case name, like case.mtt and
  // case.par, and fixed ones, like jac.txt and values.in. "./case.mtt" must match case.mtt
  // although the spelling differs.
  const clash_case cases[] = {
      {"no clash", [](toolbox_control&) {}, 0},
      {"template named like the matrix file", [](toolbox_control& k) { k.templates[1].template_file = "./case.mtt"; }, 1},
      {"instruction file jac.txt", [](toolbox_control& k) { k.instructions[1].instruction_file = "jac.txt"; }, 1},
      {"project file values.in", [](toolbox_control& k) { k.project_file = "values.in"; }, 1},
      {"model input wadro.in (a template may stand for it)",
       [](toolbox_control& k) { k.templates[1].model_input_file = "wadro.in"; }, 0},
      {"model input case.par", [](toolbox_control& k) { k.templates[1].model_input_file = "case.par"; }, 1},
  };
  ASSERT_EQ(read_text(c, text, printed, "case.pst"), 0) << printed;
  toolbox_file_names names;
  ASSERT_EQ(FilesNamesForWrite("case.pst", names), 0);
  for (const clash_case& k : cases) {
    // Works on a copy, so the change of one row does not carry over to the next.
    toolbox_control changed = c;
    k.change(changed);
    int status = -1;
    printed = stdout_of([&] { status = check_toolbox_file_clashes(changed, names, "case.pst"); });
    global_error = error_record{};
    EXPECT_EQ(status, k.status) << k.what << ": " << printed;
  }
}

TEST(ParameterKinds, CountsFlagsAndTies) {
  toolbox_control c;
  c.params.resize(6);
  // This table counts from 0 and the parameters from 1, hence the i - 1 below.
  const char* kinds[][2] = {{"iw_a", "none"}, {"b", "log"}, {"c", "fixed"}, {"d", "tied"}, {"iw_e", "tied"}};
  for (int i = 1; i <= 5; ++i) {
    c.params[static_cast<std::size_t>(i)].PARNME = kinds[i - 1][0];
    c.params[static_cast<std::size_t>(i)].PARTRANS = kinds[i - 1][1];
  }
  // The values set here before the count show what it keeps and what it renews: no_derivative
  // stays 1, while the old iw_name of b is cleared and the bound count of 3 goes back to 0.
  c.params[1].no_derivative = 1;
  c.params[2].iw_name = "stale";
  c.params[2].PARVAL1 = 1.0;  // log: 10
  c.params[1].PARVAL1 = 4.0;
  c.params[4].PARVAL1 = 5.0;
  c.params[4].PARTIED = "b";
  c.params[5].PARVAL1 = 2.0;
  c.params[5].PARTIED = "nothing";
  c.upper_bound_count = 3;
  ASSERT_EQ(count_param_kinds(c), 0);
  // Adjustable are iw_a and b. Just one "iw_" parameter is counted, since iw_e is tied; the part
  // of iw_a after the prefix becomes its iw_name.
  EXPECT_EQ(c.adjustable_count, 2);
  EXPECT_EQ(c.fixed_count, 1);
  EXPECT_EQ(c.tied_count, 2);
  EXPECT_EQ(c.iw_count, 1);
  EXPECT_EQ(c.upper_bound_count, 0);
  EXPECT_EQ(c.params[1].no_derivative, 1);
  EXPECT_EQ(c.params[1].iw_name, "a");
  EXPECT_EQ(c.params[2].iw_name, "");
  EXPECT_EQ(c.params[5].no_derivative, 0);

  ASSERT_EQ(resolve_tied_params(c), 0);
  EXPECT_EQ(c.params[4].parent, 2);
  // b is stored as the logarithm 1, so its value is 10 and the ratio is 5 / 10 = 0.5.
  EXPECT_DOUBLE_EQ(c.params[4].tie_ratio, 0.5);
  EXPECT_EQ(c.params[5].parent, 0);  // a tie to nothing keeps 0 and 1
  EXPECT_DOUBLE_EQ(c.params[5].tie_ratio, 1.0);

  // A parent of value 0 would give an infinite ratio.
  c.params[1].PARVAL1 = 0.0;
  // d, with value 5, now hangs on iw_a, which is 0. Calling the function again looks the parent up
  // anew from PARTIED.
  c.params[4].PARTIED = "iw_a";
  std::string printed = stdout_of([&] { EXPECT_EQ(resolve_tied_params(c), 1); });
  global_error = error_record{};
  EXPECT_NE(printed.find("Error: parameter d is tied to iw_a, whose value is 0."), std::string::npos);
}

}  // namespace
