#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calibration/toolbox_record.h"
#include "calibration/toolbox_runs.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "output/output_access.h"
#include "tests/calibration/toolbox_test_support.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/bundled_examples.h"
#include "tests/support/temp_dir.h"

namespace {

// The model of these tests is its post-run script: from the values a and b
// of "values.in" it writes y_x = a + b x for x = 1, 2, 3 and q = a^2, one
// number per line. The project the run driver runs is the small example
// (a 4 x 4 grid, an hour in 30 s steps).
const char* const linear_model =
    "awk '{ printf \"%.12e\\n%.12e\\n%.12e\\n%.12e\\n\", $1 + $2, $1 + 2 * $2, $1 + 3 * $2, $1 * $1 }' values.in "
    "> model.out\n";

class ToolboxRuns : public testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    bundled::copy_example_inputs("minimal", dir_.path());
    write_file("model.sh", linear_model);
    write_file("model.ins", "pif $\nl1 !y1!\nl1 !y2!\nl1 !y3!\nl1 !q!\n");

    c_ = empty_control();
    c_.project_file = "minimal.prj";
    c_.post_command = "sh model.sh";
    c_.groups.push_back({"g", "relative", 0.01, 0.0, "always_2", 2.0, "parabolic"});
    c_.NPARGP = 1;
    add_param(c_, "a", "none", 1.0);
    add_param(c_, "b", "none", 2.0);
    for (int k = 1; k <= 2; ++k) {
      c_.params[k].PARLBND = -100.0;
      c_.params[k].PARUBND = 100.0;
    }
    add_obs_group(c_, "obsgp");
    for (const char* name : {"y1", "y2", "y3", "q"}) add_obs(c_, name, 0.0, 0.0, 1.0, "obsgp");
    c_.NINSFLE = 1;
    c_.instructions.resize(2);
    c_.instructions[1] = {"model.ins", "model.out"};
  }
  void TearDown() override { global_error = error_record{}; }

  // Opens the instruction file and makes the base run into slot 0.
  void base_run() {
    ASSERT_EQ(open_instruction_files(c_, set_), 0);
    runner_.c = &c_;
    runner_.instructions = &set_;
    runner_.mode_word = "-slm";
    int status = -1;
    printed_ = stdout_of([&] { status = toolbox_model_run(runner_, current_values(c_), 0, true); });
    ASSERT_EQ(status, 0) << printed_;
  }

  // The Jacobian over the adjustable parameters; its console text goes to printed_.
  int jacobian(calib_nr::matrix& J, int central = 0, int iteration = 1) {
    const std::vector<int> adjustable = list_adjustable_parameters(c_);
    J = calib_nr::matrix(c_.NOBS, static_cast<int>(adjustable.size()) - 1);
    int status = -1;
    printed_ = stdout_of([&] { status = compute_jacobian(runner_, adjustable, J, central, iteration, position_); });
    return status;
  }

  temp_dir dir_{true};
  toolbox_control c_;
  instruction_file_set set_;
  toolbox_runner runner_;
  int position_ = 0;
  std::string printed_;
};

// The protocol end to end on the linear model: the forward differences give
// its known slopes, every run is counted, the model's own console lines stay
// off the console, and the progress count overwrites itself.
TEST_F(ToolboxRuns, ForwardJacobianOfALinearModelGivesItsSlopes) {
  base_run();
  EXPECT_EQ(printed_, "");
  EXPECT_DOUBLE_EQ(c_.obs[2].sim_current, 5.0);
  calib_nr::matrix J;
  ASSERT_EQ(jacobian(J), 0) << printed_;
  EXPECT_EQ(printed_, "Calculating Jacobian matrix: running model 2 times ...\n"
                      "1 runs completed.\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"
                      "2 runs completed.\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\n\n");
  for (int x = 1; x <= 3; ++x) {
    EXPECT_NEAR(J[x][1], 1.0, 1e-6);
    EXPECT_NEAR(J[x][2], x, 1e-6);
  }
  EXPECT_NEAR(J[4][1], 2.01, 1e-6);  // (1.01^2 - 1) / 0.01
  EXPECT_NEAR(J[4][2], 0.0, 1e-9);
  EXPECT_EQ(runner_.model_calls, 3);
  EXPECT_EQ(runner_.failed_runs, 0);
  // The last run's values: b perturbed, a at its value.
  EXPECT_EQ(read_file("values.in"), "1.0000000E+00 2.0200000E+00 ");
}

// The points of every perturbation case and the derivative each method takes
// from them, on one adjustable parameter a (b fixed at 2). Values of "log"
// parameters are held as logarithms; q = a^2 tells the methods apart: a
// forward difference gives p1 + p0, outside points p1 + p2, the parabola 2 p0.
TEST_F(ToolboxRuns, PerturbationTable) {
  struct row {
    const char* name;
    const char* trans;
    double value, lower, upper;
    int at_upper, at_lower;
    const char* forcen;
    const char* method;
    double p1, p2;  // expected held points (p2 only for three-point cases)
  };
  const double lg = std::log10(0.99);
  const double lg2 = std::log10(0.98);
  const row rows[] = {
      {"forward inside", "none", 2.0, 0.0, 10.0, 0, 0, "always_2", "parabolic", 2.02, 0},
      {"forward at upper", "none", 10.0, 0.0, 10.0, 1, 0, "always_2", "parabolic", 9.9, 0},
      {"forward past upper", "none", 9.95, 0.0, 10.0, 0, 0, "always_2", "parabolic", 9.8505, 0},
      {"forward at zero", "none", 0.0, -1.0, 1.0, 0, 0, "always_2", "parabolic", 0.01, 0},
      {"forward at upper at zero", "none", 0.0, -1.0, 0.0, 1, 0, "always_2", "parabolic", -0.01, 0},
      {"forward at upper raised to lower", "none", 1.0, 0.995, 1.0, 1, 0, "always_2", "parabolic", 0.995, 0},
      {"log at zero up", "log", -9.0, -10.0, 1.0, 0, 0, "always_2", "parabolic", -2.0, 0},
      {"log at zero at upper", "log", -9.0, -12.0, -9.0, 1, 0, "always_2", "parabolic", -9.0 + lg, 0},
      {"log at zero past upper", "log", -9.0, -12.0, -8.5, 0, 0, "always_2", "parabolic", -9.0 + lg, 0},
      {"three at upper, parabola", "none", 10.0, 0.0, 10.0, 1, 0, "always_3", "parabolic", 9.9, 9.8},
      {"three at upper, outside", "none", 10.0, 0.0, 10.0, 1, 0, "always_3", "outside_pts", 9.9, 9.8},
      {"three at lower", "none", 1.0, 1.0, 10.0, 0, 1, "always_3", "parabolic", 1.01, 1.02},
      {"three inside", "none", 2.0, 0.0, 10.0, 0, 0, "always_3", "outside_pts", 2.02, 1.98},
      {"three inside past upper", "none", 9.95, 0.0, 10.0, 0, 0, "always_3", "parabolic", 9.8505, 9.751},
      {"three inside past lower", "none", 1.0, 0.995, 10.0, 0, 0, "always_3", "parabolic", 1.02, 1.01},
      {"three at zero", "none", 0.0, -1.0, 1.0, 0, 0, "switch", "parabolic", 0.01, -0.01},
      {"three log at zero at upper", "log", -9.0, -12.0, -9.0, 1, 0, "always_3", "outside_pts", -9.0 + lg,
       -9.0 + lg2},
  };
  c_.params[2].PARTRANS = "fixed";
  base_run();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    control_param& a = c_.params[1];
    a.PARTRANS = r.trans;
    a.PARVAL1 = r.value;
    a.PARLBND = r.lower;
    a.PARUBND = r.upper;
    a.at_upper = r.at_upper;
    a.at_lower = r.at_lower;
    c_.groups[1].FORCEN = r.forcen;
    c_.groups[1].DERMTHD = r.method;
    const bool three = std::string(r.forcen) != "always_2";
    // The base values of this row's point.
    ASSERT_EQ(stdout_of([&] { EXPECT_EQ(toolbox_model_run(runner_, current_values(c_), 0, false), 0); }), "");
    calib_nr::matrix J;
    ASSERT_EQ(jacobian(J, 1), 0) << printed_;
    EXPECT_NEAR(a.perturbed_value, r.p1, 1e-12);
    if (three) {
      EXPECT_NEAR(a.perturbed_value2, r.p2, 1e-12);
    }
    if (std::string(r.trans) == "log") continue;
    const std::string method = r.method;
    const double expected = !three ? r.p1 + r.value : method == "outside_pts" ? r.p1 + r.p2 : 2.0 * r.value;
    // values.in carries 8 digits, the difference is over 1 % of the value.
    EXPECT_NEAR(J[4][1], expected, 1e-4 * (1.0 + std::fabs(expected)));
    EXPECT_NEAR(J[1][1], 1.0, 1e-4);
  }
}

// A tied parameter follows its "log" parent: its point is the parent's
// native point times the tie ratio; the fixed and tied values go into
// "values.in" as they are.
TEST_F(ToolboxRuns, TiedFollowerMovesWithItsParent) {
  c_.params[1].PARTRANS = "log";
  c_.params[1].PARVAL1 = 0.0;  // native 1
  c_.params[2].PARTRANS = "tied";
  c_.params[2].PARTIED = "a";
  c_.params[2].tie_ratio = 2.0;
  c_.adjustable_count = 1;
  c_.tied_count = 1;
  base_run();
  calib_nr::matrix J;
  ASSERT_EQ(jacobian(J), 0) << printed_;
  EXPECT_NEAR(c_.params[2].perturbed_value, 2.02, 1e-12);
  EXPECT_EQ(read_file("values.in"), "1.0100000E+00 2.0200000E+00 ");
  // y1 = a + 2a = 3a, differenced per unit of log10 a.
  EXPECT_NEAR(J[1][1], 0.03 / std::log10(1.01), 1e-5);
  EXPECT_EQ(J.cols(), 1);
}

// Each way a run fails is counted, named on the console and in the record
// file, and ends the Jacobian with its status; a stop request is passed on.
TEST_F(ToolboxRuns, FailedRunsAndTheStopFile) {
  struct row {
    const char* name;
    std::string script;   // the post-run script of the Jacobian's run
    const char* command;  // the post-run command
    const char* project;
    int status;
    const char* message;
  };
  const row rows[] = {
      {"script exits 1", "exit 1\n", "sh model.sh", "minimal.prj", toolbox_run_failed,
       "Model run 2 failed: the post-run command returned status 1\n"},
      {"command missing", "", "./no_such_command", "minimal.prj", toolbox_run_failed,
       "Model run 2 failed: the post-run command could not start\n"},
      {"project missing", linear_model, "sh model.sh", "missing.prj", toolbox_run_failed,
       "Model run 2 failed: the model stopped on an error\n"},
      {"no output file", "rm -f model.out\n", "sh model.sh", "minimal.prj", toolbox_run_failed,
       "Model run 2 failed: an output file could not be read\n"},
      {"stop file", std::string(linear_model) + "echo 1 > pest.stp\n", "sh model.sh", "minimal.prj",
       toolbox_stop_requested, ""},
  };
  file_object record;
  ASSERT_TRUE(file_open(record, "case.rec", "w"));
  runner_.record = &record;
  base_run();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    write_file("model.sh", r.script);
    c_.post_command = r.command;
    c_.project_file = r.project;
    runner_.model_calls = 1;
    runner_.failed_runs = 0;
    calib_nr::matrix J;
    EXPECT_EQ(jacobian(J), r.status);
    EXPECT_EQ(runner_.model_calls, 2);
    EXPECT_EQ(runner_.failed_runs, r.status == toolbox_run_failed ? 1 : 0);
    EXPECT_NE(printed_.find(r.message), std::string::npos) << printed_;
    std::remove("pest.stp");
    global_error = error_record{};
  }
  file_close(record);
  const std::string rec = read_file("case.rec");
  EXPECT_NE(rec.find("Model run 2 failed: the post-run command returned status 1\n"), std::string::npos);
  EXPECT_NE(rec.find("Model run 2 failed: the model stopped on an error\n"), std::string::npos);
}

// Refusals made before a column's runs: "best_fit" derivatives with their
// six lines, and a parameter whose bounds leave it no room to move.
TEST_F(ToolboxRuns, RefusalsBeforeAnyRun) {
  base_run();
  c_.groups[1].FORCEN = "always_3";
  c_.groups[1].DERMTHD = "best_fit";
  calib_nr::matrix J;
  EXPECT_EQ(jacobian(J), 1);
  EXPECT_NE(printed_.find("\nThe toolbox does not support the 'best_fit' method\n"
                          "of three point derivatives calculation.\n\n"
                          "The toolbox does support the 'outside_pts' and\n"
                          "'parabolic' methods of three point derivatives calculation.\n\n"
                          "If you are using three point derivatives calculation,\n"
                          "please alter DERMTHD in the control file accordingly.\n"),
            std::string::npos)
      << printed_;

  c_.groups[1].FORCEN = "always_2";
  c_.params[1].PARLBND = c_.params[1].PARUBND = 1.0;
  c_.params[1].at_upper = 1;
  EXPECT_EQ(jacobian(J), 1);
  EXPECT_NE(printed_.find("parameter a cannot be perturbed within its bounds"), std::string::npos) << printed_;
  EXPECT_EQ(runner_.model_calls, 1);
}

// Secant iterations: the first builds the whole Jacobian even when the
// ratio would skip a full update; later ones without cyclic columns run
// nothing and keep the columns; cyclic columns recompute only theirs.
TEST_F(ToolboxRuns, SecantIterationsChooseTheirColumns) {
  c_.secant_switch = 1;
  c_.full_update_flag = 1;
  c_.full_update_threshold = 1.0;
  c_.phi_ratio = 0.5;
  base_run();
  calib_nr::matrix J;
  ASSERT_EQ(jacobian(J, 0, 1), 0) << printed_;
  EXPECT_EQ(runner_.model_calls, 3);
  EXPECT_NEAR(J[3][2], 3.0, 1e-6);

  J[3][1] = J[3][2] = 42.0;
  const std::vector<int> adjustable = list_adjustable_parameters(c_);
  printed_ = stdout_of([&] { EXPECT_EQ(compute_jacobian(runner_, adjustable, J, 0, 2, position_), 0); });
  EXPECT_EQ(printed_, "Calculating Jacobian matrix: running model 0 times ...\n");
  EXPECT_EQ(runner_.model_calls, 3);
  EXPECT_EQ(J[3][1], 42.0);

  c_.cyclic_columns = 1;
  printed_ = stdout_of([&] { EXPECT_EQ(compute_jacobian(runner_, adjustable, J, 0, 2, position_), 0); });
  EXPECT_EQ(runner_.model_calls, 4);
  EXPECT_NEAR(J[3][1], 1.0, 1e-6);
  EXPECT_EQ(J[3][2], 42.0);
  EXPECT_EQ(position_, 1);
}

// Columns that cost no run: an "iw_" parameter's column is zero, and a
// group whose FORCEN is none of the three words leaves its column as it was
// although the count line reckons two runs for it.
TEST_F(ToolboxRuns, ColumnsWithoutRuns) {
  c_.params[1].PARNME = "iw_a";
  c_.params[1].no_derivative = 1;
  c_.iw_count = 1;
  c_.groups.push_back({"odd", "relative", 0.01, 0.0, "sometimes", 2.0, "parabolic"});
  c_.NPARGP = 2;
  c_.params[2].PARGP = "odd";
  base_run();
  const std::vector<int> adjustable = list_adjustable_parameters(c_);
  calib_nr::matrix J(c_.NOBS, 2);
  for (int o = 1; o <= c_.NOBS; ++o) J[o][1] = J[o][2] = 42.0;
  int status = -1;
  printed_ = stdout_of([&] { status = compute_jacobian(runner_, adjustable, J, 0, 1, position_); });
  ASSERT_EQ(status, 0) << printed_;
  EXPECT_EQ(printed_, "Calculating Jacobian matrix: running model 2 times ...\n\n\n");
  EXPECT_EQ(runner_.model_calls, 1);
  for (int o = 1; o <= c_.NOBS; ++o) {
    EXPECT_EQ(J[o][1], 0.0);
    EXPECT_EQ(J[o][2], 42.0);
  }
}

// The cyclic schedule walks the adjustable parameters two at a time,
// wrapping, and skips the tied and fixed ones.
TEST(ToolboxRunsPlain, CyclicScheduleSkipsTiedAndFixed) {
  toolbox_control c = empty_control();
  for (const char* trans : {"none", "tied", "none", "fixed", "none", "log", "none"})
    add_param(c, numbered("p", c.NPAR + 1), trans, 0.0);
  c.cyclic_columns = 2;
  int position = 0;
  const std::vector<std::vector<int>> expected = {
      {-999, 1, 3}, {-999, 5, 6}, {-999, 7, 1}, {-999, 3, 5}, {-999, 6, 7}};
  for (const auto& want : expected) EXPECT_EQ(cyclic_column_list(c, position), want);
  EXPECT_EQ(position, 7);

  // More columns than adjustable parameters: each is listed once.
  c.cyclic_columns = 7;
  position = 99;  // past the last parameter: the walk starts at 1
  EXPECT_EQ(cyclic_column_list(c, position), (std::vector<int>{-999, 1, 3, 5, 6, 7, -999, -999}));
  EXPECT_EQ(position, 7);

  toolbox_control none = empty_control();
  add_param(none, "f", "fixed", 1.0);
  none.cyclic_columns = 2;
  position = 0;
  EXPECT_EQ(cyclic_column_list(none, position), (std::vector<int>{-999, -999, -999}));
  EXPECT_EQ(position, 0);
}

TEST(ToolboxRunsPlain, CountJacobianRuns) {
  toolbox_control c = empty_control();
  c.groups.push_back({"two", "relative", 0.01, 0.0, "always_2", 2.0, "parabolic"});
  c.groups.push_back({"three", "relative", 0.01, 0.0, "always_3", 2.0, "parabolic"});
  c.groups.push_back({"sw", "relative", 0.01, 0.0, "switch", 2.0, "parabolic"});
  c.groups.push_back({"odd", "relative", 0.01, 0.0, "sometimes", 2.0, "parabolic"});
  c.NPARGP = 4;
  add_param(c, "a", "none", 1.0, "two");
  add_param(c, "b", "log", 1.0, "three");
  add_param(c, "c", "none", 1.0, "sw");
  add_param(c, "d", "none", 1.0, "odd");
  add_param(c, "e", "fixed", 1.0, "two");
  add_param(c, "f", "tied", 1.0, "two");
  add_param(c, "iw_g", "none", 1.0, "three");
  c.params[7].no_derivative = 1;
  c.iw_count = 1;
  struct row {
    const char* name;
    int secant, central, iteration;
    std::vector<int> cyclic;
    int count;
  };
  const row rows[] = {
      {"plain, before the switch", 0, 0, 3, {-999}, 1 + 2 + 1 + 2},
      {"plain, after the switch", 0, 1, 3, {-999}, 1 + 2 + 2 + 2},
      {"secant, first iteration", 1, 0, 1, {-999, 1}, 6},
      {"secant, cyclic list", 1, 1, 2, {-999, 2, 3}, 4},
      {"secant, cyclic list with iw_ and unknown word", 1, 0, 2, {-999, 7, 4}, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    c.secant_switch = r.secant;
    int count = -1;
    count_jacobian_runs(c, r.central, r.cyclic, r.iteration, count);
    EXPECT_EQ(count, r.count);
  }
}

// "values.in": every parameter in control order, "log" ones as native
// values, "%.7E " each and no line end; a value that cannot be shown is
// refused.
TEST(ToolboxRunsPlain, ValuesFileFormat) {
  temp_dir dir(true);
  toolbox_control c = empty_control();
  add_param(c, "a", "none", 1.5);
  add_param(c, "b", "log", 2.0);
  add_param(c, "c", "fixed", -0.25);
  add_param(c, "t", "tied", 3.0);
  ASSERT_EQ(write_values_file(c, current_values(c)), 0);
  EXPECT_EQ(read_file("values.in"), "1.5000000E+00 1.0000000E+02 -2.5000000E-01 3.0000000E+00 ");

  std::vector<double> held = current_values(c);
  held[2] = 400.0;  // 10^400
  std::string printed = stdout_of([&] { EXPECT_EQ(write_values_file(c, held), 1); });
  EXPECT_NE(printed.find("parameter b has no finite value"), std::string::npos);
  EXPECT_EQ(read_file("values.in"), "1.5000000E+00 1.0000000E+02 -2.5000000E-01 3.0000000E+00 ");
  global_error = error_record{};
}

// Start points are uniform draws between the bounds, "log" ones on native
// values; tied and fixed parameters keep their values.
TEST(ToolboxRunsPlain, RandomStartValuesDrawBetweenTheBounds) {
  toolbox_control c = empty_control();
  add_param(c, "a", "none", 0.0);
  add_param(c, "f", "fixed", 7.0);
  add_param(c, "b", "log", 0.0);
  add_param(c, "t", "tied", 9.0);
  c.params[1].PARLBND = -2.0;
  c.params[1].PARUBND = 3.0;
  c.params[3].PARLBND = 0.0;  // native 1 .. 1000
  c.params[3].PARUBND = 3.0;
  calib_nr::ran1_generator generator;
  calib_nr::ran1_generator twin;
  int seed = -17;
  int twin_seed = -17;
  for (int draw = 0; draw < 20; ++draw) {
    ASSERT_EQ(random_start_values(c, generator, seed), 0);
    const double u1 = twin.next(twin_seed);
    const double u2 = twin.next(twin_seed);
    EXPECT_DOUBLE_EQ(c.params[1].PARVAL1, -2.0 + 5.0 * u1);
    EXPECT_DOUBLE_EQ(c.params[3].PARVAL1, std::log10(1.0 + 999.0 * u2));
    EXPECT_EQ(c.params[2].PARVAL1, 7.0);
    EXPECT_EQ(c.params[4].PARVAL1, 9.0);
  }
  EXPECT_EQ(seed, twin_seed);
}

}  // namespace
