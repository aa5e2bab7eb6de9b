/*
 * Compares, mostly character for character, the text that the record, parameter, restart and
 * console writers produce from small control data built in memory. Writers that take a file_object
 * are given one inside a temp_dir, which is closed before the text is read back in all but the
 * parameter file test; console text is caught with stdout_of. Restart tests write a file, read it
 * into fresh structures and write it again, or damage single lines and expect a refusal.
 * Parameter, observation and matrix slots count from 1, so vectors passed in start with a filler
 * 0.0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/numerics.h"
#include "calibration/toolbox_record.h"
#include "tests/calibration/toolbox_test_support.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

using calib_nr::matrix;

namespace {

// Writes through body into a fresh file and returns what it holds.
template <class F>
std::string written_by(F body) {
  temp_dir dir;
  file_object f;
  // A failed open is reported with EXPECT because the ASSERT macros return without a value and
  // cannot be used in a function that returns a string.
  EXPECT_TRUE(file_open(f, dir.file("out.txt"), "w"));
  body(f);
  // The file is closed before it is read, so that text still buffered by the writer is part of the
  // result.
  file_close(f);
  return read_file(dir.file("out.txt"));
}

// k (log, 10), s (2.5), t (tied), f (fixed, last); three observations and
// one prior item in group g, whose share of phi is 1.5.
toolbox_control report_control() {
  // Log parameters are stored as base-10 logarithms: the 1.0 given for k is printed as 10.000000,
  // while the other values are printed as stored. Expected texts and confidence limits throughout
  // the tests depend on this.
  toolbox_control c = empty_control();
  add_param(c, "k", "log", 1.0);
  add_param(c, "s", "none", 2.5);
  add_param(c, "t", "tied", 5.0);
  add_param(c, "f", "fixed", 7.0);
  // The group's phi is a stored figure that the reports print as it is. It does not follow from
  // the observations below, whose weighted squares sum to 0.25^2 + 0.5^2 = 0.3125, so changing an
  // observation leaves the 1.5 in the expected texts alone.
  add_obs_group(c, "g", 1.5);
  // The numbers are measured value, simulated value and weight. The report's residual is measured
  // minus simulated: 1.5 - 1.25 = 0.25 here and 2.0 - 2.5 = -0.5 for o2.
  add_obs(c, "o1", 1.5, 1.25, 1.0, "g");
  add_obs(c, "o2", 2.0, 2.5, 1.0, "g");
  add_obs(c, "o3", 0.0, 0.0, 0.0, "g");
  add_prior(c, "pi1", 3.0, 1.0, "g");
  c.NOPTMAX = 5;
  return c;
}

// Takes the elements row by row and stores them from index 1, as the report code reads its
// matrices.
matrix square(double a11, double a12, double a21, double a22) {
  matrix m(2, 2);
  m[1][1] = a11;
  m[1][2] = a12;
  m[2][1] = a21;
  m[2][2] = a22;
  return m;
}

}  // namespace

TEST(ToolboxRecord, StudentTValuesAtAndBetweenTheNodes) {
  // Between table nodes the value is interpolated linearly: 35 lies midway between 30 (2.042) and
  // 40 (2.021), giving 2.0315, and 90 midway between 60 (2.000) and 120 (1.980), giving 1.990.
  // Counts below 1 and from 10000000 upwards return 0 instead of a t value.
  const std::pair<int, double> cases[] = {{1, 12.706}, {12, 2.179},   {30, 2.042}, {35, 2.0315}, {90, 1.990},
                                          {9999999, 1.960}, {0, 0.0}, {-3, 0.0},   {10000000, 0.0}};
  for (const auto& [df, t] : cases) EXPECT_NEAR(t_value_95(df), t, 1e-12) << "df " << df;
}

TEST(ToolboxRecord, HeaderRunRecordAndInitialConditions) {
  toolbox_control c = report_control();
  c.secant_switch = 1;
  c.cyclic_columns = 3;
  c.full_update_flag = 1;
  c.full_update_threshold = 0.5;
  c.NPARGP = 1;
  const std::string header = written_by([&](file_object& f) { EXPECT_EQ(write_record_header("case", c, f), 0); });
  EXPECT_EQ(header,
            "\n                            RECORD FILE \n\n"
            "\nINPUT INFORMATION \n\n"
            "\nINPUT CONTROL FILE \n\n"
            "Input control file case name: case\n\n"
            "\nALGORITHM \n\n"
            "The SLM method is employed for this case."
            "\n\nThe number of columns used for cyclic updating with the SLM method for this case is: 3."
            "\n\nFull updating of the model sensitivity matrix was activated with the SLM method for this case."
            "\n\nThe threshold value (i.e., the ratio of the current to the previous objective function value) "
            "specified to activate a full update with the SLM method for this case is 0.500000."
            "\n\n\nCONTROL DATA INPUT"
            "\n\nThe number of parameters specified in the input control file is:\t\t\t\t4"
            "\nThe number of adjustable model parameters specified in the input control file is:\t\t2"
            "\nThe number of fixed model parameters specified in the input control file is:\t\t\t1"
            "\nThe number of tied model parameters specified in the input control file is:\t\t\t1"
            "\nThe number of observations specified in the input control file is:\t\t\t\t3"
            "\nThe number of pieces of prior information specified in the input control file is:\t\t1"
            "\nThe number of parameter groups specified in the input control file is:\t\t\t\t1"
            "\nThe number of observation groups specified in the input control file is:\t\t\t1"
            "\n\n\n");
  c.secant_switch = 0;
  // The cyclic column count and the full update settings are still set, so this checks that the
  // switch alone drops their sentences. The searched text runs unbroken from the method name to
  // the next heading, which leaves no room for a leftover line.
  EXPECT_NE(written_by([&](file_object& f) { write_record_header("case", c, f); })
                .find("\nALGORITHM \n\nThe LM method is employed for this case.\n\n\nCONTROL DATA INPUT"),
            std::string::npos);

  // The mode is spelt with z here and with s in the iteration header test; each spelling has to
  // bring in the three lines on the weight factor and the two parts of the objective function.
  c.PESTMODE = "regularization";
  c.regularisation_weight_factor = 2.0;
  c.pre_command = "pre.bat";
  c.post_command = "post.bat";
  toolbox_file_names names;
  names.case_name = "case";
  EXPECT_EQ(stdout_of([&] { print_run_record(1.0, 0.5, 1.5, c, names); }),
            "\nRun record: case case\n\nModel command line:\n"
            "pre WADRO batch file : pre.bat\npost WADRO batch file : post.bat\n\nRunning model ...\n\n"
            "  Current regularization weight factor                      =  2.000000E+00\n"
            "  Current value of measurement objective function           =  1.000000E+00\n"
            "  Current value of regularisation objective function        =  5.000000E-01\n\n"
            "Sum of squared weighted residuals = 1.500000E+00\n"
            "Contribution to phi from observation group 'g' = 1.500000E+00\n\n");

  c.PESTMODE = "estimation";
  temp_dir dir;
  file_object rec, par;
  ASSERT_TRUE(file_open(rec, dir.file("case.rec"), "w"));
  ASSERT_TRUE(file_open(par, dir.file("case.par"), "w"));
  // The two parts of phi, 1.0 and 0.5, are passed in this mode too but must not appear; only the
  // total of 1.5 is printed. The parameter file receives all four parameters in control file
  // order, tied and fixed ones included, one bare value per line.
  write_initial_conditions(rec, par, 1.0, 0.5, 1.5, c);
  file_close(rec);
  file_close(par);
  EXPECT_EQ(read_file(dir.file("case.rec")),
            "                            OPTIMIZATION RECORD\n\nINITIAL CONDITIONS:\n"
            "   Sum of squared weighted residuals = 1.500000E+00\n"
            "   Contribution to phi from observation group 'g' = 1.500000E+00\n\n"
            "      Current parameter values\n"
            "      k               10.000000\n"
            "      s               2.500000\n"
            "      t               5.000000\n"
            "      f               7.000000\n");
  EXPECT_EQ(read_file(dir.file("case.par")), "10.000000\n2.500000\n5.000000\n7.000000\n");
}

TEST(ToolboxRecord, ParameterFileHoldsOnlyTheLatestValues) {
  const toolbox_control c = report_control();
  temp_dir dir;
  file_object par;
  ASSERT_TRUE(file_open(par, dir.file("case.par"), "w"));
  // The first set is deliberately the longer one. It gives 1000.000000 and 123456.500000 where the
  // second gives 1.000000 and 2.000000, so 44 characters are replaced by 36. A writer that went
  // back to the start without shortening the file would leave 8 old characters at the end.
  EXPECT_EQ(write_parameter_file(par, {0.0, 3.0, 123456.5, 5.0, 7.0}, c), 0);
  EXPECT_EQ(write_parameter_file(par, {0.0, 0.0, 2.0, 3.0, 4.0}, c), 0);
  // The file is read while par is still open, so each call must have passed its values on to the
  // disk before it returns.
  EXPECT_EQ(read_file(dir.file("case.par")), "1.000000\n2.000000\n3.000000\n4.000000\n");
  // Four parameters need five entries, counting the unused slot 0. A vector of two is refused with
  // a message instead of being read past its end.
  EXPECT_NE(stdout_of([&] { EXPECT_EQ(write_parameter_file(par, {0.0, 1.0}, c), 1); }), "");
  file_close(par);
}

TEST(ToolboxRecord, IterationHeadsByMode) {
  toolbox_control c = report_control();
  const std::string estimation =
      "\nOPTIMIZATION ITERATION NO.\t\t\t\t: 3\nModel Calls so far\t\t\t\t\t: 17\n"
      "Starting objective function value for this iteration\t: 2.500000E+00\n"
      "Contribution to phi from observation group 'g'\t= 1.500000E+00\n\n";
  // One expected string serves both the console and the file version, so a change to the wording
  // has to be made in both functions.
  EXPECT_EQ(stdout_of([&] { print_iteration_header(c, 3, 17, 2.5, 1.0, 0.5); }), estimation);
  EXPECT_EQ(written_by([&](file_object& f) { write_iteration_header(f, c, 3, 17, 2.5, 1.0, 0.5); }), estimation);

  c.PESTMODE = "regularisation";
  c.regularisation_weight_factor = 4.0;
  EXPECT_EQ(written_by([&](file_object& f) { write_iteration_header(f, c, 3, 17, 2.5, 1.0, 0.5); }),
            "\nOPTIMIZATION ITERATION NO.\t\t\t\t: 3\nModel Calls so far\t\t\t\t\t: 17\n"
            "Current regularization weight factor                      =  4.000000E+00\n"
            "Current value of measurement objective function           =  1.000000E+00\n"
            "Current value of regularisation objective function        =  5.000000E-01\n\n"
            "Starting objective function value for this iteration\t: 2.500000E+00\n"
            "Contribution to phi from observation group 'g'\t= 1.500000E+00\n\n");
  c.PESTMODE = "prediction";
  // Prediction mode prints no header at all, not even the iteration number.
  EXPECT_EQ(stdout_of([&] { print_iteration_header(c, 3, 17, 2.5, 1.0, 0.5); }), "");
}

TEST(ToolboxRecord, FinalReportWithALastFixedParameter) {
  const toolbox_control c = report_control();
  // Only the adjustable parameters k and s have rows here. Three observations plus one prior item
  // minus two adjustable parameters leave 2 degrees of freedom, so t is 4.303; the zero-weight
  // observation o3 counts too. For s the limits are 2.5 -/+ 4.303 x 0.5, or 0.3485 and 4.6515. For
  // k they are formed on the logarithm and then raised: 10^(1 -/+ 4.303 x 0.1), or 3.712787 and
  // 26.933947.
  const matrix cov = square(0.01, 0.00005, 0.00005, 0.25);
  const matrix cor = square(1.0, 0.005, 0.005, 1.0);
  const matrix vec = square(1.0, 0.0, 0.0, 1.0);
  matrix prior(1, 2);
  prior[1][1] = 1.0;
  prior[1][2] = 2.0;  // 1 x 1 + 2 x 2.5 = 6
  const std::string text = written_by([&](file_object& f) {
    // The eigenvalues are printed in the order given and are not checked against the covariance
    // matrix. The 0 after the control data says that statistics are available; the test without
    // statistics passes 1.
    EXPECT_EQ(write_optimisation_results(f, 1.5, cov, cor, vec, {0.0, 0.25, 0.00005}, c, 0, prior), 0);
  });
  // Observation and prior values are printed with 20 decimals. The inputs are exact in binary, so
  // the digits after them are all zeros, and substr trims one zero for each decimal already
  // written out.
  const std::string zeros = "00000000000000000000";
  EXPECT_EQ(text,
            "\n\n                            OPTIMISATION RESULTS\n\n\n"
            "Adjustable Parameters ----->\n\n"
            "Parameter        Estimated         95 percent confidence limits\n"
            "                 value             lower limit       upper limit\n"
            "k               10.000000           3.712787         26.933947\n"
            "s                2.500000           0.348500          4.651500\n"
            "\nNote: confidence limits provide only an indication of parameter uncertainty.\n"
            "      They rely on a linearity assumption which  may not extend as far in\n"
            "      parameter space as the confidence limits themselves.\n\n\n"
            "Tied parameters ----->\n\n"
            "t                5.000000\n\n\n"
            "Fixed parameters ----->\n\nParameter        Fixed value\n"
            "f                7.000000\n\n\n"
            "Observations ----->\n\n"
            "Observation            Measured       Calculated     Residual       Weight     Group\n"
            "                       value          value\n"
            "o1\t\t1.5" + zeros.substr(1) + "\t1.25" + zeros.substr(2) + "\t0.25" + zeros.substr(2) + "\t1.000000\tg\n" +
            "o2\t\t2." + zeros + "\t2.5" + zeros.substr(1) + "\t-0.5" + zeros.substr(1) + "\t1.000000\tg\n" +
            "o3\t\t0." + zeros + "\t0." + zeros + "\t0." + zeros + "\t0.000000\tg\n\n\n" +
            "Prior information ----->\n\n"
            "Prior                  Provided       Calculated     Residual       Weight     Group\n"
            "information            value          value\n"
            "pi1\t\t3." + zeros + "\t6." + zeros + "\t-3." + zeros + "\t1.000000\tg\n\n\n" +
            "\nObjective function ----->\n\n"
            "Sum of squared weighted residuals (ie phi)\t\t: 1.500000E+00\n"
            "Contribution to phi from observation group 'g'\t= 1.500000E+00\n\n\n"
            "Parameter covariance matrix ----->\n"
            "\t\tk\ts\t\n"
            "k\t0.010000\t5.0000E-05\t\n"
            "s\t5.0000E-05\t0.250000\t\n\n\n"
            "Parameter correlation coefficient matrix ----->\n"
            "\t\tk\ts\t\n"
            "k\t1.000000\t0.005000\t\n"
            "s\t0.005000\t1.000000\t\n\n\n"
            "Normalized eigenvectors of covariance matrix ----->\n"
            "\t\tk\ts\t\n"
            "k\t1.000000\t0.000000\t\n"
            "s\t0.000000\t1.000000\t\n\n\n"
            "Eigenvalues ----->\n\n\t0.250000\t5.0000E-05\t");
}

TEST(ToolboxRecord, FinalReportWithALastAdjustableParameterAndAHugeUncertainty) {
  toolbox_control c = empty_control();
  add_param(c, "f", "fixed", 7.0);
  add_param(c, "k", "log", 1.0);
  add_param(c, "s", "none", 2.5);
  add_obs_group(c, "g");
  for (int i = 1; i <= 4; ++i) add_obs(c, numbered("o", i), 0.0, 0.0, 1.0, "g");
  c.NOPTMAX = 5;
  const matrix cov = square(1e6, 0.0, 0.0, 0.25);  // k: 10^(1 + t 1000) overflows
  const matrix unit = square(1.0, 0.0, 0.0, 1.0);
  const std::string text = written_by(
      [&](file_object& f) { write_optimisation_results(f, 1.0, cov, unit, unit, {0.0, 1e6, 0.25}, c, 0, matrix()); });
  // Neither the heading nor the row ends in a tab here, whereas the previous test expects one in
  // both. The difference is the parameter order: the tab after s remains only when a parameter
  // that is not adjustable follows it. Zero takes the exponent form in this table, like the
  // 5.0000E-05 of the previous test.
  EXPECT_NE(text.find("Parameter covariance matrix ----->\n\t\tk\ts\nk\t1000000.000000\t0.0000E+00\n"),
            std::string::npos);
  EXPECT_NE(text.find("Eigenvalues ----->\n\n\t1000000.000000\t0.250000\t"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("Prior information"), std::string::npos);
}

TEST(ToolboxRecord, FinalReportWithoutStatistics) {
  toolbox_control c = report_control();
  c.NOPTMAX = 0;
  const matrix none;
  matrix prior(1, 2);
  const std::string text = written_by(
      [&](file_object& f) { EXPECT_EQ(write_optimisation_results(f, 1.5, none, none, none, {}, c, 1, prior), 0); });
  // A search backwards from position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(text.rfind("\n\n                            OPTIMISATION RESULTS\n\n\n"
                       "Covariance matrix and parameter confidence intervals cannot be determined:\n"
                       "Normal matrix nearly singular; cannot be inverted.\n\n"
                       "No optimisation iterations carried out so Jacobian never calculated..\n\n"
                       "Adjustable Parameters ----->\n\nParameter        Estimated\n                 value\n"
                       "k               10.000000\n"
                       "s                2.500000\n\n\n\n"
                       "Tied parameters ----->\n\n",
                       0),
            0u);
  const std::string tail =
      "Covariance and other statistical matricies cannot be determined:\n"
      "Normal matrix nearly singular; cannot be inverted.\n"
      "No optimisation iterations carried out so Jacobian never calculated.\n";
  // Guards the subtraction below, which is unsigned and would wrap round to a huge offset if the
  // text were shorter than the tail.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(text.find("----->\n\t\t"), std::string::npos);  // no square table

  // A prior-coefficient matrix too small for the record is refused.
  file_object unopened;
  const std::string message = stdout_of([&] {
    EXPECT_EQ(write_optimisation_results(unopened, 1.5, none, none, none, {}, c, 1, none), 1);
  });
  EXPECT_NE(message, "");
}

namespace {

// Three parameters (one fixed), two observations, one prior item: the
// Jacobians are 3 by 2.
struct restart_fixture {
  toolbox_control c = report_control();
  restart_state s;
  restart_fixture() {
    // The slot removed is number 4, which held f; slot 3, which held t, is then rebuilt as f. NPAR
    // and tied_count have to follow, because they must agree with the table.
    c.params.pop_back();  // drop the tied parameter's slot: k, s, f
    c.params[3] = control_param{};
    c.params[3].PARNME = "f";
    c.params[3].PARTRANS = "fixed";
    c.params[3].PARVAL1 = 7.0;
    c.NPAR = 3;
    c.tied_count = 0;
    c.obs.pop_back();
    c.NOBS = 2;
    c.RSTFLE = "restart";
    c.secant_switch = 1;
    c.full_update_flag = 1;
    c.full_update_threshold = 0.8;
    c.cyclic_columns = 2;
    // Equals phi over previous_phi, 3.0 / 4.0. The reader works the ratio out from those two, so
    // another number here would make the rewritten file differ from the first.
    c.phi_ratio = 0.75;
    c.RLAMBDA1 = 2.5;
    c.obs[1].sim_trial = 1.0 / 3.0;
    c.obs[2].sim_trial = -2.5e-7;
    s.jacobian = matrix(3, 2);
    s.best_jacobian = matrix(3, 2);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 2; ++j) {
        // Sevenths and tenths have no exact binary form, so a writer with too few digits would be
        // noticed. The first row is 0.1 - 1/7 = -0.042857... and 0.1 - 1/14 = 0.028571..., the
        // values checked in the written file.
        s.jacobian[i][j] = 0.1 * i - 1.0 / (7.0 * j);
        s.best_jacobian[i][j] = 123456.789 * i + j;
      }
    s.iteration = 2;
    s.phi = 3.0;
    s.previous_phi = 4.0;
    s.phi_history = {0.0, 5.0, 4.0};
    // Holds all three parameters, the fixed 7.0 included, while start_values below holds only the
    // two adjustable ones.
    s.best_values = {0.0, 1.1, 2.2, 7.0};
    s.best_sim = {0.0, 1.3, 2.4};
    s.best_phi = 3.0;
    s.best_iteration = 1;
    s.central = 1;
    s.max_relative_change = 0.02;
    s.small_change_count = 1;
    s.last_relative_change = 0.01;
    s.start_values = {0.0, 0.9, 2.0};
    s.model_runs = 11;
    s.cyclic_position = 2;
  }
};

std::vector<std::string> record_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Undoes record_lines: getline drops each line end and this puts one back after every line. An
// empty list gives an empty file, which one of the refusal cases uses.
std::string joined(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\n";
  return t;
}

}  // namespace

TEST(ToolboxRecord, RestartWriteReadWriteGivesTheSameBytes) {
  restart_fixture f;
  temp_dir dir;
  const std::string first = dir.file("case.rst");
  const std::string second = dir.file("again.rst");
  ASSERT_EQ(write_restart_file(first, f.c, f.s), 0);

  // The search settings that the fixture sets, such as secant_switch and RLAMBDA1, are left as
  // report_control made them, so the values checked below have to come from the file.
  toolbox_control c = report_control();  // the same control file, before any search
  c.params = f.c.params;
  c.NPAR = 3;
  c.tied_count = 0;
  c.obs = f.c.obs;
  c.NOBS = 2;
  // The observations were copied with their simulated values; clearing these makes sure that the
  // 1/3 found later was read back.
  for (int i = 1; i <= 2; ++i) c.obs[i].sim_current = c.obs[i].sim_trial = 0.0;
  restart_state s;
  ASSERT_EQ(read_restart_file(first, c, s), 0);
  EXPECT_EQ(s.iteration, 2);
  EXPECT_EQ(s.model_runs, 11);
  EXPECT_EQ(c.secant_switch, 1);
  EXPECT_DOUBLE_EQ(c.RLAMBDA1, 2.5);
  EXPECT_DOUBLE_EQ(c.obs[1].sim_trial, 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(s.best_jacobian[3][2], 123456.789 * 3 + 2);
  EXPECT_DOUBLE_EQ(c.phi_ratio, 0.75);  // phi over the previous phi
  ASSERT_EQ(write_restart_file(second, c, s), 0);
  // Comparing whole files also covers the fields that have no check of their own above.
  EXPECT_EQ(read_file(second), read_file(first));

  const std::vector<std::string> lines = record_lines(read_file(first));
  EXPECT_EQ(lines[0], "1");
  EXPECT_EQ(lines[2], "0.800000000000000044");
  EXPECT_EQ(lines[5], "-0.042857142857142844\t0.028571428571428581\t");
}

TEST(ToolboxRecord, RestartAtTheFirstIterationKeepsPhiRatioFinite) {
  restart_fixture f;
  f.s.iteration = 1;
  f.s.previous_phi = 0.0;
  // At the first iteration there is no earlier phi, and 3.0 / 0.0 would be infinite. The writer
  // must put 1 in its place, since "inf" in the file would not be a usable ratio.
  f.c.phi_ratio = std::numeric_limits<double>::infinity();
  temp_dir dir;
  ASSERT_EQ(write_restart_file(dir.file("case.rst"), f.c, f.s), 0);
  const std::string text = read_file(dir.file("case.rst"));
  EXPECT_EQ(record_lines(text)[4], "1.000000000000000000");
  EXPECT_EQ(text.find("inf"), std::string::npos);
  // Overwritten so that the 1.0 below can only come from the reader, which must not divide by the
  // stored previous phi of 0.
  f.c.phi_ratio = 0.0;
  ASSERT_EQ(read_restart_file(dir.file("case.rst"), f.c, f.s), 0);
  EXPECT_EQ(f.c.phi_ratio, 1.0);
}

TEST(ToolboxRecord, RestartFilesThatDoNotFitAreRefusedAndChangeNothing) {
  restart_fixture f;
  temp_dir dir;
  const std::string name = dir.file("case.rst");
  ASSERT_EQ(write_restart_file(name, f.c, f.s), 0);
  const std::vector<std::string> good = record_lines(read_file(name));
  // Five single-value lines come first, then two Jacobians of three rows each, so the iteration
  // count has index 11. The cases below edit lines by these positions, and the assertion stops the
  // test if the layout has moved.
  const std::size_t count_line = 5 + 2 * 3;
  ASSERT_EQ(good[count_line], "2");

  struct bad_case {
    const char* what;
    std::vector<std::string> lines;
  };
  std::vector<bad_case> cases;
  cases.push_back({"short", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}});
  cases.push_back({"last line missing", {good.begin(), good.end() - 1}});
  cases.push_back({"empty", {}});
  cases.push_back({"Jacobian row of another control file", good});
  // One value where the control data call for two in a row.
  cases.back().lines[5] = "0.5\t";
  cases.push_back({"iteration count above NOPTMAX", good});
  cases.back().lines[count_line] = "6";
  cases.push_back({"negative iteration count", good});
  cases.back().lines[count_line] = "-1";
  cases.push_back({"garbage number", good});
  cases.back().lines[count_line + 1] = "3.0abc";
  cases.push_back({"real for an integer", good});
  // The last line holds an integer, so by the time 2.5 is met all the lines before it have been
  // read without complaint.
  cases.back().lines.back() = "2.5";
  cases.push_back({"trailing values", good});
  cases.back().lines.push_back("1.0");

  for (const bad_case& k : cases) {
    SCOPED_TRACE(k.what);
    write_file(name, joined(k.lines));
    toolbox_control c = f.c;
    // A marker that the file cannot supply, as it holds 2.5. Together with the untouched iteration
    // count it shows that the reader keeps its values aside until the whole file has passed, even
    // when the fault is in the last line.
    c.RLAMBDA1 = -1.0;
    restart_state s;
    int status = 0;
    const std::string out = stdout_of([&] { status = read_restart_file(name, c, s); });
    EXPECT_EQ(status, toolbox_restart_failed);
    EXPECT_NE(out.find("The restart file"), std::string::npos);
    EXPECT_EQ(c.RLAMBDA1, -1.0);
    EXPECT_EQ(s.iteration, 0);
  }

  // A missing file has its own message but returns the same status as a damaged one.
  std::filesystem::remove(name);
  toolbox_control c = f.c;
  restart_state s;
  int status = 0;
  EXPECT_EQ(stdout_of([&] { status = read_restart_file(name, c, s); }),
            "\n\nError opening the restart file.\nPossibly previous run was not halted prematurely.\n\n");
  EXPECT_EQ(status, toolbox_restart_failed);
}

TEST(ToolboxRecord, StopFileRequests) {
  // The whole content must be one number, with blanks around it allowed: 1, 2 and 3 stop the run
  // and leave the file in place, 2 and 3 with a note that the fuller request is not supported.
  // Other text, such as 5 or 1x, is no request, and the file is removed.
  struct stop_case {
    const char* content;  // null: no stop file
    int status;
    const char* printed;
    bool kept;
  };
  const stop_case cases[] = {
      {nullptr, 0, "", false},
      {"5\n", 0, "", false},
      {"garbage\n", 0, "", false},
      {"1x", 0, "", false},
      // Nothing written yet: the request may still come, so the file stays.
      {"", 0, "", true},
      {" \n", 0, "", true},
      {"1\n", toolbox_stop_requested, "", true},
      {"  2\n", toolbox_stop_requested,
       "\n\nThe toolbox does not currently support\nceasing execution with a full parameter statistics printout.\n\n",
       true},
      {"3", toolbox_stop_requested, "\n\nThe toolbox does not currently support pausing execution.\n\n", true},
  };
  for (const stop_case& k : cases) {
    SCOPED_TRACE(k.content == nullptr ? "none" : k.content);
    // Each case gets its own directory, because check_stop_file takes no path and a file kept by
    // one case must not be found by the next.
    temp_dir dir(true);
    if (k.content != nullptr) write_file(toolbox_stop_file, k.content);
    int status = -1;
    EXPECT_EQ(stdout_of([&] { status = check_stop_file(); }), k.printed);
    EXPECT_EQ(status, k.status);
    EXPECT_EQ(std::filesystem::exists(toolbox_stop_file), k.kept);
  }
}
