#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "calibration/toolbox_io.h"
#include "core/errors.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double unset = -999.0;

// Observations o1..o3 in two groups, one instruction file "case.ins" that
// reads "model.out", one template "case.tpl".
toolbox_control small_control() {
  toolbox_control c;
  c.NOBS = 3;
  c.obs.resize(4);
  const char* names[] = {"", "o1", "o2", "o3"};
  for (int j = 1; j <= 3; ++j) {
    c.obs[j].OBSNME = names[j];
    c.obs[j].sim_current = c.obs[j].sim_trial = c.obs[j].sim_second = unset;
  }
  c.NINSFLE = 1;
  c.instructions.resize(2);
  c.instructions[1] = {"case.ins", "model.out"};
  c.NTPLFLE = 1;
  c.templates.resize(2);
  c.templates[1].template_file = "case.tpl";
  c.templates[1].model_input_file = "model.in";
  return c;
}

class ToolboxIo : public testing::Test {
 protected:
  void SetUp() override { global_error = error_record{}; }
  void TearDown() override { global_error = error_record{}; }

  // Writes the instruction and output files and reads slot `slot`; the
  // console text goes to printed_.
  int read(const std::string& ins, const std::string& out, int slot = 0) {
    write_file("case.ins", ins);
    write_file("model.out", out);
    int status = -1;
    printed_ = stdout_of([&] {
      instruction_file_set set;
      if (open_instruction_files(c_, set) != 0) return;
      status = read_model_outputs(c_, 1, slot, set);
    });
    return status;
  }

  temp_dir dir_{true};
  toolbox_control c_ = small_control();
  std::string printed_;
};

struct io_reading_case {
  const char* what;
  const char* ins;
  const char* out;
  std::map<std::string, double> expected;  // observations that receive a value
};

// Each instruction and the interpreter's positioning rules, as stored
// instruction files rely on them.
TEST_F(ToolboxIo, InstructionsReadTheExpectedValues) {
  const std::string col20 = std::string(19, 'x') + "       42.5\n" + std::string(19, 'y') + "       99.0\n";
  const std::vector<io_reading_case> cases = {
      {"l1 then columns 21-30 with column 20 blank", "pif #\nl1 [o1]21:30\n", col20.c_str(), {{"o1", 42.5}}},
      {"second fixed observation counted from just after the first",
       "pif #\nl1 [o1]1:5 [o2]8:12\n",
       "  1.5   2.5   3.5\n",
       {{"o1", 1.5}, {"o2", 3.5}}},
      {"two free observations on one line", "pif #\nl1 !o1! !o2!\n", "  1.5   2.5   3.5\n", {{"o1", 1.5}, {"o2", 2.5}}},
      {"marker found later on the current line",
       "pif #\nl1 w !o1! #b# !o2!\n",
       "a 1 b 2\nb 3\n",
       {{"o1", 1.0}, {"o2", 2.0}}},
      {"marker searched over the following lines", "pif #\n#END# !o1!\n", "a 1\nb 2\nEND 7e-3\n", {{"o1", 0.007}}},
      {"fixed columns counted from the reading position",
       "pif #\nl1 #other# [o1]1:4\n",
       "key: 5.5 other 7.5\n",
       {{"o1", 7.5}}},
      {"t skips characters from the reading position", "pif #\nl1 #c# t3 !o1!\n", "abcdef12.5\n", {{"o1", 12.5}}},
      {"end-column terminator consumed, blank rest moves a line",
       "pif #\nl1 [o1]1:5\n[o2]1:5\n",
       "  1.5\n  2.5\n",
       {{"o1", 1.5}, {"o2", 2.5}}},
      {"newline moves to the next output line", "pif #\nl1 !o1!\n!o2!\n", "1.5 9\n2.5\n", {{"o1", 1.5}, {"o2", 2.5}}},
      {"l3 reads three lines", "pif #\nl3 !o1!\n", "1\n2\n3\n4\n", {{"o1", 3.0}}},
      {"start column below 1 steps one character back",
       "pif #\nl1 !o1! [o2]0:3\n",
       "12.5 x\n",
       {{"o1", 12.5}, {"o2", 5.0}}},
      {"first line without header: no marker", "header\nl1 #z# !o1!\n", "5 z 6\n", {{"o1", 5.0}}},
      {"jif header and another marker", "jif %\nl1 %z% !o1!\n", "5 z 6\n", {{"o1", 6.0}}},
      {"names in upper case match lower-case observations",
       "pif #\nl1 !O1! !o3!\n",
       "-1.5E+02 +4\n",
       {{"o1", -150.0}, {"o3", 4.0}}},
      {"tab-separated free values", "pif #\nl1 !o1! !o2!\n", "1.5\t2.5\n", {{"o1", 1.5}, {"o2", 2.5}}},
      {"tab-separated fixed values", "pif #\nl1 [o1]1:4\n[o2]1:4\n", "\t7.5\t\n\t8.5\n", {{"o1", 7.5}, {"o2", 8.5}}},
      {"carriage returns end the rest of a line",
       "pif #\nl1 [o1]1:5\n[o2]1:5\n",
       "  1.5\r\n  2.5\r\n",
       {{"o1", 1.5}, {"o2", 2.5}}},
  };
  for (const io_reading_case& rc : cases) {
    c_ = small_control();
    EXPECT_EQ(read(rc.ins, rc.out), 0) << rc.what << "\n" << printed_;
    for (int j = 1; j <= 3; ++j) {
      const auto it = rc.expected.find(c_.obs[j].OBSNME);
      const double want = it == rc.expected.end() ? unset : it->second;
      EXPECT_DOUBLE_EQ(c_.obs[j].sim_current, want) << rc.what << ": " << c_.obs[j].OBSNME;
    }
  }
}

// An instruction file and its twin with CRLF line ends read the same
// values: the carriage return after a fixed observation's last column does
// not take the place of the line end (which would move the output a line on).
TEST_F(ToolboxIo, InstructionFilesWithCrlfReadAsWithLf) {
  const std::string lf = "pif $\nl2 [o1]10:21\nl1 $.00$ !o2!\nl2 [o3]1:6\n";
  std::string crlf;
  for (const char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  const std::string out =
      "time      flow\n"
      "0.05      0.018582\n"
      "0.10  0.00 0.036515\n"
      "0.15  0.00 0.050000\n"
      "  7.25\n";
  std::vector<double> read_values[2];
  for (int twin = 0; twin < 2; ++twin) {
    c_ = small_control();
    ASSERT_EQ(read(twin == 0 ? lf : crlf, out), 0) << printed_;
    for (int j = 1; j <= 3; ++j) read_values[twin].push_back(c_.obs[j].sim_current);
  }
  EXPECT_EQ(read_values[0], (std::vector<double>{0.018582, 0.036515, 7.25}));
  EXPECT_EQ(read_values[1], read_values[0]);
}

TEST_F(ToolboxIo, SlotsChooseTheSimulatedValue) {
  ASSERT_EQ(read("pif #\nl1 !o1!\n", "4\n", 1), 0);
  ASSERT_EQ(read("pif #\nl1 !o1!\n", "5\n", 2), 0);
  EXPECT_DOUBLE_EQ(c_.obs[1].sim_current, unset);
  EXPECT_DOUBLE_EQ(c_.obs[1].sim_trial, 4.0);
  EXPECT_DOUBLE_EQ(c_.obs[1].sim_second, 5.0);
  EXPECT_EQ(read("pif #\nl1 !o1!\n", "5\n", 3), 1);
}

struct failing_case {
  const char* what;
  const char* ins;
  const char* out;
  std::vector<std::string> message;  // fragments the message holds
};

// Every failure names the files and the observation and leaves the value
// it could not read alone.
TEST_F(ToolboxIo, UnreadableOutputsAreRefused) {
  const std::vector<failing_case> cases = {
      {"marker never found",
       "pif #\nl1 #nothere# !o1!\n",
       "1\n2\n",
       {"marker text \"nothere\"", "case.ins", "model.out", "observation o1"}},
      {"columns past the end of the line",
       "pif #\nl1 [o1]10:12\n",
       "1.5\n",
       {"no number for observation o1", "model.out", "case.ins"}},
      {"empty line for a free value", "pif #\nl1 !o1!\n", "\n5\n", {"no number for observation o1"}},
      {"not wholly a number", "pif #\nl1 !o1!\n", "1.5.3\n", {"cannot read the number \"1.5.3\"", "observation o1"}},
      {"overflowing number", "pif #\nl1 !o1!\n", "1e999\n", {"cannot read the number \"1e999\""}},
      {"lines past the end of the file", "pif #\nl5 !o1!\n", "1\n", {"model.out ends before", "observation o1"}},
      {"reading at the end of the file", "pif #\nl1 !o2!\n!o1!\n", "1\n", {"no number for observation o1"}},
      {"unclosed name", "pif #\nl1 !o1\n", "1\n", {"case.ins", "not closed"}},
      {"l without a count", "pif #\nl !o1!\n", "1\n", {"case.ins", "no line count"}},
      {"columns not first:last", "pif #\nl1 [o1]1-5\n", "1\n", {"case.ins", "o1"}},
  };
  for (const failing_case& fc : cases) {
    c_ = small_control();
    EXPECT_EQ(read(fc.ins, fc.out), 1) << fc.what;
    for (const std::string& fragment : fc.message)
      EXPECT_NE(printed_.find(fragment), std::string::npos) << fc.what << ": " << printed_;
    EXPECT_DOUBLE_EQ(c_.obs[1].sim_current, unset) << fc.what;
  }
}

// A model output file that is missing, or a directory in its place, fails
// the read with its name (a directory would otherwise end the program with
// an exception of the stream); so does an instruction file of either kind.
TEST_F(ToolboxIo, MissingOutputFileIsRefused) {
  write_file("case.ins", "pif #\nl1 !o1!\n");
  for (const bool directory : {false, true}) {
    if (directory) std::filesystem::create_directory("model.out");
    int status = -1;
    const std::string printed = stdout_of([&] {
      instruction_file_set set;
      ASSERT_EQ(open_instruction_files(c_, set), 0);
      status = read_model_outputs(c_, 1, 0, set);
    });
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find(std::string("cannot read model output file model.out named with instruction file case.ins: "
                                       "it ") +
                           (directory ? "is a directory" : "does not exist")),
              std::string::npos)
        << printed;
  }
  for (const bool directory : {false, true}) {
    c_.instructions[1].instruction_file = directory ? "model.out" : "none.ins";
    instruction_file_set set;
    int status = -1;
    EXPECT_EQ(stdout_of([&] { status = open_instruction_files(c_, set); }),
              "Error: instruction file " + c_.instructions[1].instruction_file +
                  " (instruction file 1 of the control file's model input/output section) " +
                  (directory ? "is a directory, not a file" : "does not exist") + ".\n\n");
    EXPECT_EQ(status, 1);
  }
}

TEST_F(ToolboxIo, UnknownNameIsWarnedOnceAndIgnored) {
  write_file("case.ins", "pif #\nl1 !zz! !o1!\n");
  write_file("model.out", "1 2\n");
  instruction_file_set set;
  ASSERT_EQ(stdout_of([&] { ASSERT_EQ(open_instruction_files(c_, set), 0); }), "");
  const std::string printed = stdout_of([&] {
    EXPECT_EQ(read_model_outputs(c_, 1, 0, set), 0);
    EXPECT_EQ(read_model_outputs(c_, 1, 1, set), 0);
  });
  EXPECT_EQ(printed,
            "Warning: observation zz of instruction file case.ins is not in the control file and is ignored.\n");
  EXPECT_DOUBLE_EQ(c_.obs[1].sim_current, 2.0);
  EXPECT_DOUBLE_EQ(c_.obs[1].sim_trial, 2.0);
}

TEST_F(ToolboxIo, SemiFixedObservationPrintsItsLinesAndFails) {
  const std::string lines =
      "Semi-fixed observations are currently not supported with the calibration toolbox.\n"
      "Modify the instruction file(s) accordingly and rerun the toolbox.\n";
  EXPECT_EQ(read("pif #\nl1 !o1! (o2)1:5\n", "1 2\n"), 1);
  EXPECT_EQ(printed_, lines);
  EXPECT_DOUBLE_EQ(c_.obs[1].sim_current, 1.0);  // the steps before it ran
  // The set-up check meets it before any run.
  instruction_file_set set;
  int status = -1;
  EXPECT_EQ(stdout_of([&] {
              open_instruction_files(c_, set);
              status = check_instruction_files(c_, set);
            }),
            lines);
  EXPECT_EQ(status, 1);
}

// The set-up check reads every instruction without running it: a name that
// is no observation, an observation read twice and one read by no
// instruction are refused; the first two with the file and the line.
TEST_F(ToolboxIo, SetUpRefusesObservationsReadWrongly) {
  write_file("case.ins", "");
  instruction_file_set set;
  ASSERT_EQ(open_instruction_files(c_, set), 0);
  const struct {
    const char* ins;
    const char* printed;
  } cases[] = {
      {"pif #\nl1 !o1! !O3!\n", "Error: observation o2 is read by no instruction file.\n\n"},
      {"pif #\nl1 !o1! !o2!\n[O3]1:4\n!extra!\n",
       "Error: instruction file case.ins, line 4: observation extra is not in the control file.\n\n"},
      {"pif #\nl1 !o1! [o2]1:4\nl1 !o3! !O2!\n",
       "Error: instruction file case.ins, line 3: observation O2 is read a second time (first by instruction file "
       "case.ins, line 2).\n\n"},
  };
  for (const auto& k : cases) {
    write_file("case.ins", k.ins);
    int status = -1;
    EXPECT_EQ(stdout_of([&] { status = check_instruction_files(c_, set); }), k.printed) << k.ins;
    EXPECT_EQ(status, 1);
  }
  write_file("case.ins", "pif #\nl1 !o1! !o2! [O3]1:4\n");
  int status = -1;
  const std::string printed = stdout_of([&] { status = check_instruction_files(c_, set); });
  EXPECT_EQ(status, 0) << printed;
  EXPECT_EQ(printed, "");
}

TEST_F(ToolboxIo, TooManyFilesAreRefusedWithTheToolboxText) {
  c_.NTPLFLE = 26;
  c_.NINSFLE = 26;
  template_file_set templates;
  instruction_file_set instructions;
  int status = 0;
  EXPECT_EQ(stdout_of([&] { status = open_template_files(c_, templates); }),
            "\nCurrently, slm_tov does not support more than 25 template files.\n"
            "Please modify and recompile the code to accomodate the unusually large number of template files.\n\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(stdout_of([&] { status = open_instruction_files(c_, instructions); }),
            "\nCurrently, the Toolbox does not support more than 25 instruction files.\n"
            "Please recompile the code to accomodate the unusually large number of instruction files.\n\n");
  EXPECT_EQ(status, 1);
  EXPECT_NE(stdout_of([&] { status = read_model_outputs(c_, 1, 0, instructions); }).find("at most 25"),
            std::string::npos);
  EXPECT_EQ(status, 1);
  // A count the tables do not hold is refused too, never read past.
  c_.NINSFLE = 3;
  EXPECT_NE(stdout_of([&] { status = open_instruction_files(c_, instructions); }).find("lists 1"), std::string::npos);
  EXPECT_EQ(status, 1);
}

class Templates : public ToolboxIo {
 protected:
  int check(const std::string& text) {
    write_file("case.tpl", text);
    int status = -1;
    printed_ = stdout_of([&] {
      template_file_set set;
      if (open_template_files(c_, set) != 0) return;
      status = check_template_files(c_, set);
      close_template_files(c_, set);
    });
    return status;
  }
};

class TemplateFields : public Templates {
 protected:
  void SetUp() override {
    Templates::SetUp();
    c_.NPAR = 3;
    c_.params.resize(4);
    c_.params[1].PARNME = "k1";
    c_.params[2].PARNME = "k2";
    c_.params[3].PARNME = "Mixed";
  }
};

TEST_F(TemplateFields, FieldsAreMatchedToParameters) {
  // Fields: "k1", "K2" (upper case matches the lower-case name), "k2", "k1"
  // again.
  const std::string text = "ptf $\nline $ k1 $ and $K2   $\n$k2$ $k1$\n";
  ASSERT_EQ(check(text), 0) << printed_;
  const template_entry& t = c_.templates[1];
  EXPECT_EQ(t.num_fields, 4);
  EXPECT_EQ(t.field_param, (std::vector<int>{0, 1, 2, 2, 1}));
  ASSERT_EQ(t.marker_positions.size(), 9u);
  EXPECT_EQ(t.marker_positions[1], 12);  // just after the '$' at offset 11
  EXPECT_EQ(t.marker_positions[8], static_cast<long>(text.rfind('$') + 1));
  EXPECT_EQ(printed_, "");
}

// Templates are never written: a field naming a parameter in another case
// than the control file's, or padded with tabs, stands for that parameter.
TEST_F(TemplateFields, FieldsInAnyCaseOrPaddedWithTabsAreAccepted) {
  const std::string text = "ptf $\n$Mixed     $ $mixed$ $MIXED\t$\n$\tk1\t$ $K1$ $mIxEd$\r\n";
  ASSERT_EQ(check(text), 0) << printed_;
  const template_entry& t = c_.templates[1];
  EXPECT_EQ(t.num_fields, 6);
  EXPECT_EQ(t.field_param, (std::vector<int>{0, 3, 3, 3, 1, 1, 3}));
  EXPECT_EQ(printed_, "");
}

// A field must open and close on one line and name a parameter: an odd
// marker, a name that is no parameter's in any case and an empty field are
// refused with the file and the line.
TEST_F(TemplateFields, BrokenFieldsAreRefusedWithTheirLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"ptf $\n$k1$\n$k2$ and $k1\n", "template file case.tpl, line 3: an odd number of '$' markers (3)"},
      {"ptf $\n$k1$ $\n$k2$\n", "template file case.tpl, line 2: an odd number of '$' markers (3)"},
      {"ptf $\n$k1$\n\nx $Mixer $\n", "template file case.tpl, line 4: the field \"$Mixer $\" names no parameter"},
      {"ptf $\n$k1$ $$\n", "template file case.tpl, line 2: the field \"$$\" names no parameter"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(check(k.text), 1) << k.text;
    EXPECT_NE(printed_.find(k.message), std::string::npos) << printed_;
  }
}

TEST_F(Templates, BadTemplatesAreRefused) {
  EXPECT_EQ(check("# no header\n$ k1 $\n"), 1);
  EXPECT_EQ(printed_, "\ncase.tpl is not a valid PEST template file.\n\n");
  EXPECT_EQ(check("ptf\n"), 1);  // a header without its marker
  EXPECT_EQ(printed_, "\ncase.tpl is not a valid PEST template file.\n\n");
  c_.NPAR = 1;
  c_.params.resize(2);
  c_.params[1].PARNME = "k";
  std::string fields;
  for (int f = 0; f < 5000; ++f) fields += "~k~";
  EXPECT_EQ(check("jtf ~\n" + fields), 0);
  EXPECT_EQ(c_.templates[1].num_fields, 5000);
  EXPECT_EQ(check("jtf ~\n" + fields + "~"), 1);
  EXPECT_NE(printed_.find("case.tpl holds more than 10000 marker characters"), std::string::npos);
  c_.templates[1].template_file = "missing.tpl";
  EXPECT_EQ(check("ptf $\n"), -1);
  EXPECT_EQ(printed_,
            "Error: template file missing.tpl (template file 1 of the control file's model input/output section) does "
            "not exist.\n\n");
}

// Three observations in two groups and one prior item:
//   g1: ((10 - 8) x 1)^2 + ((5 - 6) x 2)^2 = 8
//   g2: ((3 - 0) x 0.5)^2 = 2.25
//   prior: 1.0 log10(p1) + 2.5 p3 with p1 = 10 (stored 1), p3 = 2 (p2 fixed
//   and left out): 6; ((0.3 - 6) x 2)^2 = 129.96, added to g2.
TEST(ToolboxPhi, GroupAndPriorPhiMatchTheHandSums) {
  toolbox_control c;
  c.NOBSGP = 2;
  c.obs_groups = {{}, {"g1", 0.0}, {"g2", 0.0}};
  c.NOBS = 3;
  c.obs.resize(4);
  const double obsval[] = {0, 10, 5, 3}, sim[] = {0, 8, 6, 0}, weight[] = {0, 1, 2, 0.5};
  const char* group[] = {"", "g1", "g1", "g2"};
  for (int j = 1; j <= 3; ++j) {
    c.obs[j].OBSVAL = obsval[j];
    c.obs[j].sim_trial = sim[j];
    c.obs[j].sim_current = 100.0;  // slot 0 differs, so the slot is honoured
    c.obs[j].WEIGHT = weight[j];
    c.obs[j].OBGNME = group[j];
  }
  c.NPAR = 3;
  c.params.resize(4);
  c.params[1].PARTRANS = "log";
  c.params[1].PARVAL1 = 1.0;
  c.params[2].PARTRANS = "fixed";
  c.params[2].PARVAL1 = 7.0;
  c.params[3].PARTRANS = "none";
  c.params[3].PARVAL1 = 2.0;
  c.NPRIOR = 1;
  c.priors.resize(2);
  c.priors[1].PIVAL = 0.3;
  c.priors[1].WEIGHT = 2.0;
  c.priors[1].OBGNME = "g2";
  calib_nr::matrix a(1, 2);
  a[1][1] = 1.0;
  a[1][2] = 2.5;

  double phi = -1.0;
  ASSERT_EQ(group_phi(c, 1, phi), 0);
  EXPECT_DOUBLE_EQ(phi, 10.25);
  EXPECT_DOUBLE_EQ(c.obs_groups[1].phi, 8.0);
  EXPECT_DOUBLE_EQ(c.obs_groups[2].phi, 2.25);
  double prior = -1.0;
  ASSERT_EQ(prior_phi(c, a, prior), 0);
  EXPECT_NEAR(prior, 129.96, 1e-10);
  EXPECT_DOUBLE_EQ(c.obs_groups[1].phi, 8.0);
  EXPECT_NEAR(c.obs_groups[2].phi, 132.21, 1e-10);
  // group_phi starts every group afresh.
  ASSERT_EQ(group_phi(c, 1, phi), 0);
  EXPECT_DOUBLE_EQ(c.obs_groups[2].phi, 2.25);

  // A matrix that does not fit the adjustable parameters is refused.
  global_error = error_record{};
  calib_nr::matrix narrow(1, 1);
  std::string printed = stdout_of([&] { EXPECT_EQ(prior_phi(c, narrow, prior), 1); });
  EXPECT_NE(printed.find("1 by 1, not 1 by 2"), std::string::npos) << printed;
  global_error = error_record{};
}

}  // namespace
