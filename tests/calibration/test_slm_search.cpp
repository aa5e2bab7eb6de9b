// The -slm driver and the local search end to end: a tiny project whose
// post-run script computes a straight line y = a + b x from "values.in", so
// the optimum is the least-squares line and its confidence limits are known.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/calibration_modes.h"
#include "calibration/toolbox_drivers.h"
#include "calibration/toolbox_record.h"
#include "calibration/toolbox_runs.h"
#include "core/errors.h"
#include "tests/calibration/toolbox_test_support.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

const double xs[] = {1.0, 2.0, 3.0, 4.0, 5.0};
const double ys[] = {3.1, 4.9, 7.2, 8.8, 11.1};

// The least-squares line through (xs, ys), its phi and the standard errors
// of a and b.
struct line_fit {
  double a = 0.0, b = 0.0, phi = 0.0, se_a = 0.0, se_b = 0.0;
};

line_fit certified_line() {
  double sx = 0.0, sy = 0.0;
  for (int i = 0; i < 5; ++i) {
    sx += xs[i];
    sy += ys[i];
  }
  const double mx = sx / 5.0, my = sy / 5.0;
  double sxx = 0.0, sxy = 0.0;
  for (int i = 0; i < 5; ++i) {
    sxx += (xs[i] - mx) * (xs[i] - mx);
    sxy += (xs[i] - mx) * (ys[i] - my);
  }
  line_fit f;
  f.b = sxy / sxx;
  f.a = my - f.b * mx;
  for (int i = 0; i < 5; ++i) f.phi += std::pow(ys[i] - f.a - f.b * xs[i], 2);
  const double s2 = f.phi / 3.0;
  f.se_b = std::sqrt(s2 / sxx);
  f.se_a = std::sqrt(s2 * (1.0 / 5.0 + mx * mx / sxx));
  return f;
}

struct case_options {
  std::string mode = "estimation";
  std::string restart = "norestart";
  int noptmax = 40;
  int lm_method = 0;
  int cyclic_columns = 0;
  std::string forcen = "always_2";
  double lambda = 10.0;
  int numlam = 10;
  std::string post_command = "./model.sh";
  int fail_at_run = 0;  // the post-run script fails at this run (0: never)
  std::string model = "$1 + $2 * i";  // y_i from the values $1, $2
  // Parameter lines: name, transformation, value, lower, upper.
  std::string params = "a none relative 2.0 0.1 10.0 g 1.0 0.0 1\n"
                       "b none relative 1.0 0.1 10.0 g 1.0 0.0 1\n";
  int npar = 2;
};

// Writes the tiny project, the post-run script, the template, the
// instruction file and "case.pst" into the working folder.
void write_case(const case_options& o) {
  write_tiny_toolbox_project();
  write_file("model.sh", "#!/bin/sh\necho run >> runs.log\n" +
                             (o.fail_at_run > 0 ? "[ \"$(wc -l < runs.log)\" -eq " + std::to_string(o.fail_at_run) +
                                                      " ] && exit 1\n"
                                                : std::string()) +
                             "awk '{for (i = 1; i <= 5; i++) printf \"%.10f\\n\", " + o.model + "}' values.in > model.out\n");
  std::filesystem::permissions("model.sh", std::filesystem::perms::owner_all);
  std::string fields;
  std::istringstream lines(o.params);
  for (std::string line; std::getline(lines, line);) {
    fields += '#';
    fields += line.substr(0, line.find(' '));
    fields += "      # ";
  }
  write_file("case.tpl", "ptf #\n" + fields + "\n");
  write_file("case.ins", "pif $\nl1 !o1!\n!o2!\n!o3!\n!o4!\n!o5!\n");
  std::ostringstream t;
  t << "pcf\n* control data\n"
    << o.restart << " " << o.mode << "\n"
    << o.npar << " 5 1 0 1\n"
    << "1 1 single point 1 0 0\n"
    << o.lambda << " 2.0 0.3 0.01 " << o.numlam << "\n"
    << "5.0 5.0 0.001\n"
    << "0 0.1 0\n"
    << o.noptmax << " 1e-9 4 4 1e-7 3\n"
    << "1 1 1\n"
    << o.lm_method << " 0 0.9 " << o.cyclic_columns << " 0.0 tiny.prj\n"
    << "* parameter groups\n"
    << "g relative 0.01 0.0 " << o.forcen << " 2.0 outside_pts\n"
    << "* parameter data\n"
    << o.params << "* observation groups\nobsgroup\n* observation data\n";
  for (int i = 0; i < 5; ++i) t << "o" << i + 1 << " " << ys[i] << " 1.0 obsgroup\n";
  t << "* model command line\nnone " << o.post_command << "\n"
    << "* model input/output\ncase.tpl model.in\ncase.ins model.out\n* prior information\n";
  write_file("case.pst", t.str());
}

struct outcome {
  int status = 0;
  std::string console;
};

outcome run_slm(const std::vector<std::string>& args) {
  global_error = error_record{};
  std::vector<const char*> argv{"wadro", "-slm"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  outcome r;
  r.console = stdout_of([&] { r.status = slm_calibrate(static_cast<int>(argv.size()), argv.data()); });
  global_error = error_record{};
  return r;
}

std::vector<double> numbers_in(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  for (double x = 0.0; in >> x;) v.push_back(x);
  return v;
}

int slm_count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// A word of text that is an infinity or a NaN as printf writes them.
bool has_infinite_number(const std::string& text) {
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    if (word.front() == '(') word.erase(0, 1);
    if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.erase(0, 1);
    if (word.rfind("inf", 0) == 0 || word.rfind("nan", 0) == 0) {
      if (word.size() == 3 || word == "infinity" || word.find_first_of("(") == 3) return true;
    }
  }
  return false;
}

// The confidence limits of parameter name in the record's results.
std::vector<double> limits_of(const std::string& record, const std::string& name) {
  const std::size_t table = record.find("95 percent confidence limits");
  if (table == std::string::npos) return {};
  std::string start = "\n";
  start += name;
  start += ' ';
  const std::size_t row = record.find(start, table);
  if (row == std::string::npos) return {};
  const std::size_t end = record.find('\n', row + 1);
  return numbers_in(record.substr(row + 1 + name.size(), end - row - 1 - name.size()));
}

// Plain and secant searches find the least-squares line: the closing run's
// "values.in", the parameter file, the record's limits and "jac.txt" agree
// with the certified answer.
TEST(SlmSearch, FitsTheLeastSquaresLine) {
  const line_fit fit = certified_line();
  for (const int secant : {0, 1}) {
    temp_dir dir(true);
    case_options o;
    o.lm_method = secant;
    o.cyclic_columns = secant;
    write_case(o);
    const outcome r = run_slm({"case.pst"});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(toolbox_exit_status(r.status), 0);

    const std::vector<double> closing = numbers_in(read_file("values.in"));
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_NEAR(closing[0], fit.a, 1e-5 * fit.a) << "secant " << secant;
    EXPECT_NEAR(closing[1], fit.b, 1e-5 * fit.b) << "secant " << secant;
    const std::vector<double> par = numbers_in(read_file("case.par"));
    ASSERT_EQ(par.size(), 2u);
    EXPECT_NEAR(par[0], fit.a, 1e-5);
    EXPECT_NEAR(par[1], fit.b, 1e-5);

    const std::string rec = read_file("case.rec");
    EXPECT_TRUE(has(rec, "RECORD FILE")) << rec;
    EXPECT_TRUE(has(rec, secant ? "The SLM method is employed for this case." : "The LM method is employed for this case."));
    EXPECT_TRUE(has(rec, "INITIAL CONDITIONS:"));
    EXPECT_TRUE(has(rec, "OPTIMIZATION ITERATION NO.\t\t\t\t: 2\n"));
    EXPECT_TRUE(has(rec, "\tLambda = "));
    EXPECT_TRUE(has(rec, "Optimization complete: "));
    EXPECT_EQ(slm_count_of(rec, "The model has been run one final time using best parameters.\n"), 1);
    EXPECT_FALSE(has(rec, "Failed model runs"));
    EXPECT_FALSE(has(rec, "no iteration improved")) << rec;
    EXPECT_TRUE(has(rec, "Parameter correlation coefficient matrix ----->"));
    // df = 3: t = 3.182.
    const std::vector<double> la = limits_of(rec, "a");
    const std::vector<double> lb = limits_of(rec, "b");
    ASSERT_EQ(la.size(), 3u) << rec;
    ASSERT_EQ(lb.size(), 3u) << rec;
    EXPECT_NEAR(la[1], fit.a - 3.182 * fit.se_a, 0.01 * 3.182 * fit.se_a);
    EXPECT_NEAR(lb[2], fit.b + 3.182 * fit.se_b, 0.01 * 3.182 * fit.se_b);
    const std::size_t phi_line = rec.find("Sum of squared weighted residuals (ie phi)\t\t: ");
    ASSERT_NE(phi_line, std::string::npos);
    EXPECT_NEAR(std::stod(rec.substr(rec.find(':', phi_line) + 1)), fit.phi, 1e-6 * fit.phi);

    // The last Jacobian: dy/da = 1, dy/db = x by differences (the secant
    // search's last one is an update along steps near the value file's
    // rounding).
    const std::vector<double> jac = numbers_in(read_file("jac.txt"));
    ASSERT_EQ(jac.size(), 10u);
    for (int i = 0; i < 5 && secant == 0; ++i) {
      EXPECT_NEAR(jac[2 * i], 1.0, 1e-4);
      EXPECT_NEAR(jac[2 * i + 1], xs[i], 1e-4 * xs[i]);
    }
    EXPECT_TRUE(has(read_file("case.sen"), "COMPLETION OF OPTIMISATION PROCESS"));
    EXPECT_FALSE(std::filesystem::exists("case.rst"));
  }
}

// A model whose phi has a kink at the start a = 2: y_i = 1.12 + 2 i +
// 3 |a - 2|. The forward derivative sees the right-hand slope, so every step
// goes left and fits worse; the search ends at its start, and the record and
// the console say so once, with advice, whether the end tests or the
// iteration limit end it.
TEST(SlmSearch, SaysWhenNoIterationImprovedOnTheStart) {
  const std::string line =
      "no iteration improved on the starting point; try PARTRANS log for a parameter that spans orders of "
      "magnitude (a roughness, a conductivity), another starting value or a larger or smaller RLAMBDA1\n";
  for (const int noptmax : {2, 40}) {
    temp_dir dir(true);
    case_options o;
    o.noptmax = noptmax;
    o.model = "1.12 + 2 * i + 3 * sqrt(($1 - 2) ^ 2)";
    o.params = "a none relative 2.0 0.1 10.0 g 1.0 0.0 1\n";
    o.npar = 1;
    write_case(o);
    const outcome r = run_slm({"case.pst"});
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string rec = read_file("case.rec");
    EXPECT_EQ(slm_count_of(rec, line), 1) << "NOPTMAX " << noptmax << "\n" << rec;
    EXPECT_EQ(slm_count_of(r.console, line), 1) << r.console;
    // Before the closing run, which is made at the start.
    EXPECT_LT(rec.find(line), rec.find("The model has been run one final time"));
    EXPECT_EQ(numbers_in(read_file("values.in")), std::vector<double>{2.0});
  }
}

// NOPTMAX 0: the base run and the results only. NOPTMAX -1: one Jacobian,
// its sensitivities and the statistics, no upgrade and no closing run.
TEST(SlmSearch, NoIterationAndJacobianOnly) {
  {
    temp_dir dir(true);
    case_options o;
    o.noptmax = 0;
    write_case(o);
    const outcome r = run_slm({"case.pst"});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(slm_count_of(read_file("runs.log"), "run"), 1);
    const std::string rec = read_file("case.rec");
    EXPECT_TRUE(has(rec, "No optimisation iterations carried out so Jacobian never calculated..\n")) << rec;
    EXPECT_FALSE(has(rec, "OPTIMIZATION ITERATION NO."));
    EXPECT_FALSE(std::filesystem::exists("jac.txt"));
    EXPECT_EQ(numbers_in(read_file("case.par")), (std::vector<double>{2.0, 1.0}));
  }
  {
    temp_dir dir(true);
    case_options o;
    o.noptmax = -1;
    write_case(o);
    const outcome r = run_slm({"case.pst"});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(slm_count_of(read_file("runs.log"), "run"), 3);  // base run and two columns
    const std::string rec = read_file("case.rec");
    EXPECT_TRUE(has(rec, "OPTIMIZATION ITERATION NO.\t\t\t\t: 1\n")) << rec;
    EXPECT_FALSE(has(rec, "Lambda ="));
    EXPECT_FALSE(has(rec, "one final time"));
    EXPECT_TRUE(has(rec, "Parameter covariance matrix ----->"));
    EXPECT_EQ(numbers_in(read_file("jac.txt")).size(), 10u);
    EXPECT_EQ(numbers_in(read_file("values.in")), (std::vector<double>{2.0, 1.0 * 1.01}));
  }
}

// Refusals before any model run: the advice, the status, the exit status
// 1, and no record file. The control file's reader refuses the first two,
// so the stale stop file stays too; prediction mode is refused after it is
// removed.
TEST(SlmSearch, RefusalsBeforeAnyRun) {
  struct refusal {
    const char* what;
    std::string params;
    int npar;
    std::string mode;
    bool stop_file_removed;
    std::vector<std::string> says;
  };
  const refusal cases[] = {
      {"all fixed", "a fixed relative 2.0 0.1 10.0 g 1.0 0.0 1\nb fixed relative 1.0 0.1 10.0 g 1.0 0.0 1\n", 2,
       "estimation", false,
       {"The number of adjustable model parameters is zero. \nModify the input control file and try again. \n"}},
      {"two out of bounds",
       "a none relative 20.0 0.1 10.0 g 1.0 0.0 1\nb none relative 0.01 0.1 10.0 g 1.0 0.0 1\n"
       "c none relative 10.0 0.1 10.0 g 1.0 0.0 1\n",
       3, "estimation", false,
       {"outside of its specified bounds: a", "outside of its specified bounds: b",
        "\nModify the input control file and try again."}},
      {"prediction", "", 2, "prediction", true,
       {"Currently, slm_tov does not support prediction capabilities similar to that within the PEST.\n"}},
  };
  for (const refusal& k : cases) {
    temp_dir dir(true);
    case_options o;
    if (!k.params.empty()) o.params = k.params;
    o.npar = k.npar;
    o.mode = k.mode;
    write_case(o);
    write_file("pest.stp", "1\n");
    const outcome r = run_slm({"case.pst"});
    EXPECT_EQ(r.status, 1) << k.what << "\n" << r.console;
    EXPECT_EQ(toolbox_exit_status(r.status), 1) << k.what;
    for (const std::string& s : k.says) EXPECT_EQ(slm_count_of(r.console, s), 1) << k.what << ": " << s << "\n" << r.console;
    EXPECT_FALSE(std::filesystem::exists("case.rec")) << k.what;
    EXPECT_FALSE(std::filesystem::exists("runs.log")) << k.what;
    EXPECT_NE(std::filesystem::exists("pest.stp"), k.stop_file_removed) << k.what;
  }
  {
    temp_dir dir(true);
    case_options o;
    o.mode = "regularization";
    write_case(o);
    const outcome r = run_slm({"case.pst"});
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string rec = read_file("case.rec");
    EXPECT_TRUE(has(rec, "RECORD FILE")) << rec;
    EXPECT_TRUE(rec.size() > 20 && rec.substr(rec.size() - 3) == "\n\n\n") << rec;
    EXPECT_FALSE(has(rec, "OPTIMIZATION RECORD"));
    EXPECT_FALSE(std::filesystem::exists("runs.log"));
  }
  {
    const char* argv[] = {"wadro", "-slm"};
    int status = 0;
    const std::string out = stdout_of([&] { status = slm_calibrate(2, argv); });
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(has(out, "No command line arguments.\n")) << out;
  }
}

// Only "/r" restarts; "/R" and "/rx" are ignored: a full search whose
// record replaces the old one. "/r" without a restart file fails and keeps
// the old record, appending to it.
TEST(SlmSearch, OnlySlashRRestarts) {
  for (const char* flag : {"/R", "/rx", "/r"}) {
    temp_dir dir(true);
    case_options o;
    o.restart = "restart";
    o.noptmax = 2;
    write_case(o);
    write_file("case.rec", "OLD RECORD\n");
    write_file("case.par", "OLD PAR\n");
    const outcome r = run_slm({"case.pst", flag});
    const std::string rec = read_file("case.rec");
    EXPECT_FALSE(has(read_file("case.par"), "OLD")) << flag;
    if (std::string(flag) == "/r") {
      EXPECT_EQ(r.status, toolbox_restart_failed) << r.console;
      EXPECT_EQ(toolbox_exit_status(r.status), 1);
      EXPECT_EQ(rec.rfind("OLD RECORD\n", 0), 0u) << rec;
      EXPECT_FALSE(std::filesystem::exists("runs.log"));
    } else {
      EXPECT_EQ(r.status, 0) << flag << "\n" << r.console;
      EXPECT_FALSE(has(rec, "OLD RECORD")) << flag;
      EXPECT_TRUE(has(rec, "INITIAL CONDITIONS:")) << flag;
      EXPECT_TRUE(has(rec, "Maximum number of optimization iterations completed.")) << flag;
    }
  }
}

// A record file that cannot be opened (a folder of that name: even the
// superuser cannot write it) ends the run before any model run.
TEST(SlmSearch, UnwritableRecordStopsBeforeAnyRun) {
  temp_dir dir(true);
  write_case(case_options{});
  std::filesystem::create_directory("case.rec");
  const outcome r = run_slm({"case.pst"});
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_EQ(toolbox_exit_status(r.status), 1);
  EXPECT_TRUE(has(r.console, "Cannot open case.rec")) << r.console;
  EXPECT_FALSE(std::filesystem::exists("runs.log"));
}

// The least-squares line lies beyond both upper bounds: the search pushes
// both parameters onto them and ends there, the closing run at the corner.
TEST(SlmSearch, EndsWhenEveryParameterIsAtItsLimit) {
  temp_dir dir(true);
  case_options o;
  o.params = "a none relative 0.3 0.1 0.5 g 1.0 0.0 1\nb none relative 0.5 0.1 1.0 g 1.0 0.0 1\n";
  write_case(o);
  const outcome r = run_slm({"case.pst"});
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string rec = read_file("case.rec");
  EXPECT_EQ(slm_count_of(rec, "Optimisation complete: all parameters at their limits.\nTotal Model Calls:\t"), 1) << rec;
  EXPECT_EQ(slm_count_of(r.console, "Optimisation complete: all parameters at their limits.\n"), 1);
  EXPECT_EQ(slm_count_of(rec, "The model has been run one final time using best parameters.\n"), 1);
  EXPECT_EQ(numbers_in(read_file("values.in")), (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(numbers_in(read_file("case.par")), (std::vector<double>{0.5, 1.0}));
  EXPECT_FALSE(has_infinite_number(rec)) << rec;
}

// A "switch" group whose forward differences point the wrong way (y = |p - 1|
// seen from just below the kink): the first iteration cannot lower phi, so
// the second starts again from the same point with three-point derivatives
// (two runs per parameter).
TEST(SlmSearch, SwitchGroupRepeatsTheStartWithThreePoints) {
  temp_dir dir(true);
  case_options o;
  o.forcen = "switch";
  o.noptmax = 3;
  o.params = "p none relative 0.999 0.1 10.0 g 1.0 0.0 1\n";
  o.npar = 1;
  o.model = "(i == 1 ? 3.1 : i == 2 ? 4.9 : i == 3 ? 7.2 : i == 4 ? 8.8 : 11.1) + sqrt(($1 - 1) ^ 2)";
  write_case(o);
  const outcome r = run_slm({"case.pst"});
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string rec = read_file("case.rec");
  const std::string start = "Starting objective function value for this iteration\t: ";
  const std::size_t first = rec.find(start);
  const std::size_t second = rec.find(start, first + 1);
  ASSERT_NE(second, std::string::npos) << rec;
  EXPECT_EQ(rec.substr(first, rec.find('\n', first) - first), rec.substr(second, rec.find('\n', second) - second));
  const std::size_t iteration2 = rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 2\n");
  const std::size_t iteration3 = rec.find("OPTIMIZATION ITERATION NO.\t\t\t\t: 3\n");
  ASSERT_NE(iteration2, std::string::npos);
  ASSERT_NE(iteration3, std::string::npos);
  const auto calls_at = [&](std::size_t at) {
    return std::stoi(rec.substr(rec.find(":", rec.find("Model Calls so far", at)) + 1));
  };
  const int lambdas2 = slm_count_of(rec.substr(iteration2, iteration3 - iteration2), "\tLambda = ");
  EXPECT_EQ(calls_at(iteration3) - calls_at(iteration2), 2 + lambdas2) << rec;
  // Every later point is worse than the start (the kink): the closing run
  // goes back to it.
  EXPECT_EQ(numbers_in(read_file("values.in")), (std::vector<double>{0.999}));
}

// NUMLAM 0 cannot run a lambda search: the control file's reader refuses
// it before any model run and before the case's files are opened.
TEST(SlmSearch, NoLambdaTrialsAllowed) {
  temp_dir dir(true);
  case_options o;
  o.numlam = 0;
  write_case(o);
  const outcome r = run_slm({"case.pst"});
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_EQ(slm_count_of(r.console, "NUMLAM is 0; a search of NOPTMAX = 40 iterations tries at least one lambda"), 1)
      << r.console;
  EXPECT_FALSE(std::filesystem::exists("case.par"));
  EXPECT_FALSE(std::filesystem::exists("runs.log"));
}

// A post-run command that cannot start fails the base run: no iteration,
// exit status 1, the parameter file at the start point.
TEST(SlmSearch, FailedBaseRunEndsTheSearch) {
  temp_dir dir(true);
  case_options o;
  o.post_command = "./no_such_script.sh";
  write_case(o);
  const outcome r = run_slm({"case.pst"});
  EXPECT_EQ(r.status, toolbox_run_failed) << r.console;
  EXPECT_EQ(toolbox_exit_status(r.status), 1);
  EXPECT_TRUE(has(r.console, "Model run 1 failed: ")) << r.console;
  const std::string rec = read_file("case.rec");
  EXPECT_TRUE(has(rec, "Model run 1 failed: ")) << rec;
  EXPECT_FALSE(has(rec, "OPTIMIZATION ITERATION"));
  EXPECT_EQ(numbers_in(read_file("case.par")), (std::vector<double>{2.0, 1.0}));
}

// A failed Jacobian run ends the search; a failed lambda trial is recorded,
// ranks last, and the search still finds the line.
TEST(SlmSearch, FailedRunsDuringTheSearch) {
  {
    temp_dir dir(true);
    case_options o;
    o.fail_at_run = 3;  // the second Jacobian column
    write_case(o);
    const outcome r = run_slm({"case.pst"});
    EXPECT_EQ(r.status, toolbox_run_failed) << r.console;
    EXPECT_TRUE(has(read_file("case.rec"), "Model run 3 failed: ")) << read_file("case.rec");
    EXPECT_EQ(numbers_in(read_file("case.par")), (std::vector<double>{2.0, 1.0}));
    EXPECT_EQ(read_file("jac.txt"), "");
  }
  {
    temp_dir dir(true);
    case_options o;
    o.fail_at_run = 4;  // the first lambda trial
    write_case(o);
    const outcome r = run_slm({"case.pst"});
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string rec = read_file("case.rec");
    EXPECT_EQ(slm_count_of(rec, "Model run 4 failed: "), 1) << rec;
    EXPECT_EQ(slm_count_of(rec, "\tPhi =\tfailed\n"), 1);
    EXPECT_EQ(slm_count_of(rec, "Failed model runs:\t1\n"), 1);
    EXPECT_FALSE(has_infinite_number(rec)) << rec;
    const line_fit fit = certified_line();
    const std::vector<double> closing = numbers_in(read_file("values.in"));
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_NEAR(closing[0], fit.a, 1e-5 * fit.a);
    EXPECT_NEAR(closing[1], fit.b, 1e-5 * fit.b);
  }
}

// Lambda 0 with two identical Jacobian columns: the normal matrix is not
// positive definite; the search ends with a status, its files closed.
TEST(SlmSearch, SingularStepEndsWithAStatus) {
  temp_dir dir(true);
  case_options o;
  o.model = "$1 + $2";
  o.lambda = 0.0;
  o.params = "a none relative 1.0 0.1 10.0 g 1.0 0.0 1\nb none relative 1.0 0.1 10.0 g 1.0 0.0 1\n";
  write_case(o);
  const outcome r = run_slm({"case.pst"});
  EXPECT_EQ(r.status, toolbox_numerical_failure) << r.console;
  EXPECT_EQ(toolbox_exit_status(r.status), 1);
  EXPECT_TRUE(has(r.console, "choldc failed")) << r.console;
  EXPECT_TRUE(has(read_file("case.rec"), "OPTIMIZATION ITERATION NO.\t\t\t\t: 1\n"));
  EXPECT_EQ(numbers_in(read_file("case.par")), (std::vector<double>{1.0, 1.0}));
}

}  // namespace
