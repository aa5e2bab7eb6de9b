/*
 * Drives the Monte Carlo sampler through its input reading, its draws, its runs and its
 * command-line options, without running a model. Tests write the input files into a temporary
 * working folder, build a montecarlo object and, where runs are wanted, put a lambda in its
 * evaluate member before calling run() and then write_best(). Results are judged from the captured
 * console text, the sampler's fields, and the files log_file_p0.log and best.out. Error and path
 * state is global to the process, so tests call clear_run_state() once the captured part is over.
 */
#include "calibration/montecarlo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/run_info.h"
#include "run/command_line.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string two_params = "2\n[A] \"%lf\"\n[B] \"%lf\"\n";
// The second and fourth numbers must not both be 0 here: the reading case with "0.289 0 839.4 0"
// is refused as an unreadable observation file.
const std::string one_observation = "1\n0.289 1 839.4 1\n";

// The working folder of a sampler: its project (never run here), list,
// observations and input file.
void write_inputs(const std::string& input, const std::string& list = two_params,
                  const std::string& observations = one_observation) {
  // An empty project file is enough, because the tests replace the evaluation before any draw is
  // scored.
  write_file("twin.prj", "");
  write_file("params.in", list);
  write_file("obs.txt", observations);
  // Expected messages quote the names mc.in, params.in and none.in, so renaming a file here means
  // changing those texts too.
  write_file("mc.in", input);
}

// The tests share one process, so a fatal error left by a refused input would otherwise still be
// set when the next sampler is built. Read whatever a check needs from global_error before calling
// this.
void clear_run_state() {
  global_error = error_record{};
  batch_prefix_on = 0;
  batch_run_number = 0;
  reset_project_paths();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline and yields no extra empty line after the last one, so "a\nb\n" gives
  // 2 lines and the size equals the number of rows in a log.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An evaluation that gives the listed costs in turn; a cost of 999 stands
// for a run that failed.
montecarlo_evaluation scripted(const std::vector<double>& costs, int& calls) {
  // The costs are copied into the lambda because callers pass a temporary list; calls is held by
  // reference and must outlive the sampler's use of the lambda.
  return [costs, &calls](const std::string&, const std::string&, const std::vector<double>&, calib_objective& objective,
                         int, const std::string&) {
    // The index wraps, so a one-element list scores every draw alike and {-3, 2} gives -3, 2, -3
    // and so on. The increment also counts the call for the test.
    const double cost = costs[static_cast<std::size_t>(calls++) % costs.size()];
    if (cost == 999.0) {
      // Raising the count is what marks the run as failed; AFailedRunIsNeverTheBest shows that the
      // cost returned does not decide it.
      ++objective.failed_runs;
      return calib_objective::failure_cost;
    }
    return cost;
  };
}

// The cases fill this by position, so the field order must stay as it is. Refused inputs leave
// both bound lists empty.
struct reading_case {
  const char* what;
  std::string input;
  std::string list;
  std::string observations;
  bool read;
  std::vector<double> lower;  // from index 1
  std::vector<double> upper;
  const char* message;  // printed (read or not)
};

TEST(MonteCarloInput, ReadsOrRefusesBeforeAnyDraw) {
  const std::string header = "twin.prj\nparams.in\nobs.txt\n";
  // Two cases keep a pointer into this string, so it must be declared before them and stay
  // unchanged.
  const std::string unreadable = "Error: unable to open the observation file for reading or problem while reading it.";
  // A single number fixes a parameter: "7" gives lower = upper = 7, and text after '#' is ignored.
  // The case without a seed checks just the start of the message, since that seed changes from run
  // to run. After the last bounds a line of words is accepted, even one holding "2024", while a
  // line such as "4 5" is refused as a surplus parameter.
  const std::vector<reading_case> cases = {
      {"two ranges and a seed", header + "2 77\n0.01 0.2\n1 3\n", two_params, one_observation, true, {0.01, 1},
       {0.2, 3}, "Monte Carlo seed: 77\n"},
      {"a fixed value with '#' and one alone", header + "2 5\n0.3 # kept\n7\n", two_params, one_observation, true,
       {0.3, 7}, {0.3, 7}, "Monte Carlo seed: 5\n"},
      {"commas, quotes and CR LF", "\"twin.prj\"\r\nparams.in\r\nobs.txt\r\n2,9\r\n0.1,0.2\r\n1,2\r\n", two_params,
       one_observation, true, {0.1, 1}, {0.2, 2}, "Monte Carlo seed: 9\n"},
      {"no seed: run id and time", header + "2\n0.01 0.2\n1 3\n", two_params, one_observation, true, {0.01, 1},
       {0.2, 3}, "Monte Carlo seed: "},
      {"the list holds more entries", header + "1 5\n0.01 0.2\n", two_params, one_observation, false, {}, {},
       "Error: the Monte Carlo input file gives 1 parameters but the replacement list file params.in holds 2."},
      {"an integer list entry", header + "2 5\n0.01 0.2\n1 3\n", "2\n[A] \"%lf\"\n[B] \"%d\"\n", one_observation,
       false, {}, {}, "parameter 2 of the replacement list file ([B] \"%d\") is not a double"},
      {"a key listed twice", header + "2 5\n0.01 0.2\n1 3\n", "2\n[A] \"%lf\"\n[A] \"%lf\"\n", one_observation, false,
       {}, {}, "Error: the replacement list file params.in lists [A] twice."},
      {"no replacement list", "twin.prj\nnone.in\nobs.txt\n2 5\n0.01 0.2\n1 3\n", two_params, one_observation, false,
       {}, {}, "Error: unable to read the replacement list file none.in"},
      {"no observation file", "twin.prj\nparams.in\nnone.txt\n2 5\n0.01 0.2\n1 3\n", two_params, one_observation,
       false, {}, {}, unreadable.c_str()},
      {"no weighted observation", header + "2 5\n0.01 0.2\n1 3\n", two_params, "1\n0.289 0 839.4 0\n", false, {}, {},
       unreadable.c_str()},
      {"a short file", header + "2 5\n0.01 0.2\n", two_params, one_observation, false, {}, {},
       "Monte Carlo input file mc.in ends before the bounds of parameter 2 of 2 (line 6)"},
      {"no parameter count", header + "two\n0.01 0.2\n", two_params, one_observation, false, {}, {},
       "must give the number of parameters"},
      {"no paths", "twin.prj\n", two_params, one_observation, false, {}, {},
       "line 2 of the Monte Carlo input file mc.in must name the replacement parameter list file."},
      {"a seed of 0", header + "2 0\n0.01 0.2\n1 3\n", two_params, one_observation, false, {}, {},
       "the seed on line 4 of the Monte Carlo input file mc.in (0) is not a whole number"},
      {"a word for a lower bound", header + "2 5\nlow 0.2\n1 3\n", two_params, one_observation, false, {}, {},
       "Monte Carlo input file mc.in, line 5: the line of parameter 1 does not begin with its lower bound: \"low\""},
      {"a word for an upper bound", header + "2 5\n0.01 0.2\n1 high\n", two_params, one_observation, false, {}, {},
       "Monte Carlo input file mc.in, line 6: the upper bound of parameter 2 is \"high\", not a number"},
      {"bounds the wrong way round", header + "2 5\n0.2 0.01\n1 3\n", two_params, one_observation, false, {}, {},
       "the upper bound of parameter 1 (0.01) is below its lower bound (0.2)."},
      {"a note line after the bounds", header + "2 5\n0.01 0.2\n1 3\n\nnote: n and the rain factor, 2024\n",
       two_params, one_observation, true, {0.01, 1}, {0.2, 3}, "Monte Carlo seed: 5\n"},
      {"a bounds line after the last parameter's", header + "2 5\n0.01 0.2\n1 3\nnote\n4 5\n", two_params,
       one_observation, false, {}, {}, "Monte Carlo input file mc.in, line 8: line 4 gives 2 parameters, but more lines "
       "follow: 4 5"},
  };
  for (const reading_case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps a log written by one case from affecting the existence
    // check of another.
    temp_dir dir(true);
    write_inputs(c.input, c.list, c.observations);
    std::string printed;
    {
      printed = stdout_of([&] {
        // The constructor reads the input and prints its messages, so it has to run inside the
        // capture.
        montecarlo sampler(10, "mc.in", parallel_run_info);
        EXPECT_EQ(sampler.input_read, c.read ? 1 : 0);
        if (c.read) {
          EXPECT_EQ(sampler.project_file, "twin.prj");
          EXPECT_EQ(sampler.list_file, "params.in");
          EXPECT_EQ(sampler.observation_file, "obs.txt");
          // A failed ASSERT leaves just this lambda, which is enough to keep the loop below from
          // reading past the end of the expected bounds.
          ASSERT_EQ(sampler.n, static_cast<int>(c.lower.size()));
          for (int i = 1; i <= sampler.n; ++i) {
            EXPECT_DOUBLE_EQ(sampler.lower[i], c.lower[i - 1]);
            EXPECT_DOUBLE_EQ(sampler.upper[i], c.upper[i - 1]);
          }
          // This holds for the case without a seed as well, whose value cannot be known
          // beforehand.
          EXPECT_GE(sampler.seed, 1);
        } else {
          // Nothing is drawn and nothing is written.
          int calls = 0;
          // The counting evaluation is set even though the input was refused, so that a run() that
          // went on regardless would show up in calls.
          sampler.evaluate = scripted({1.0}, calls);
          EXPECT_EQ(sampler.run(), 0);
          EXPECT_EQ(calls, 0);
        }
      });
    }
    clear_run_state();
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    if (!c.read) {
      // A refusal prints two things: its own reason, checked above through the case's message, and
      // this general line.
      EXPECT_NE(printed.find("Error: unable to read the input monte carlo file.\n"), std::string::npos);
      EXPECT_FALSE(std::filesystem::exists("log_file_p0.log"));
    }
  }
}

// Draws lie on the 2^-15 grid of [lower, upper), a fixed parameter keeps its
// value, and a seed gives the same draws every time.
TEST(MonteCarloDraws, StayInsideTheirBoundsAndRepeatWithTheSeed) {
  temp_dir dir(true);
  write_inputs("twin.prj\nparams.in\nobs.txt\n2 4242\n0.01 0.2\n0.3 #\n");
  std::vector<std::vector<double>> first;
  std::vector<std::vector<double>> second;
  const std::string printed = stdout_of([&] {
    // Each pass builds a new sampler from the same file, which restarts the sequence at seed 4242.
    // The draw count of 0 does not matter, as draw_parameters() is called directly instead of
    // run().
    for (auto* draws : {&first, &second}) {
      montecarlo sampler(0, "mc.in", parallel_run_info);
      ASSERT_EQ(sampler.input_read, 1);
      for (int k = 0; k < 2000; ++k) {
        sampler.draw_parameters();
        draws->push_back(sampler.current);
      }
    }
  });
  clear_run_state();
  EXPECT_EQ(first, second);
  // The start values lie beyond the opposite ends of [0.01, 0.2), so the first draw replaces both.
  double smallest = 1.0;
  double largest = 0.0;
  for (const std::vector<double>& d : first) {
    // Parameters are counted from 1: element 0 stays 0.0 and the two values follow it.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_GE(d[1], 0.01);
    EXPECT_LT(d[1], 0.2);
    // Turns the draw back into its grid number, which must be whole: 0.105 lies halfway and gives
    // 16384. The tolerance covers rounding in the two conversions.
    const double r = (d[1] - 0.01) / (0.2 - 0.01) * 32768.0;
    EXPECT_NEAR(r, std::round(r), 1e-6);
    EXPECT_EQ(d[2], 0.3);
    smallest = std::min(smallest, d[1]);
    largest = std::max(largest, d[1]);
  }
  // 2000 uniform draws cover the range.
  EXPECT_LT(smallest, 0.011);
  // The top 0.001 of a range 0.19 wide is about 0.5 percent of it, so some 10 of the 2000 draws
  // are expected there.
  EXPECT_GT(largest, 0.199);
}

// Costs -3 then 2: the smaller absolute cost wins; every draw is logged
// under one header with the fixed value; best.out holds the best draw.
TEST(MonteCarloRun, KeepsTheSmallestAbsoluteCostAndLogsEveryDraw) {
  temp_dir dir(true);
  write_inputs("twin.prj\nparams.in\nobs.txt\n2 11\n0.01 0.2\n0.3 #\n");
  std::vector<double> second_draw;
  const std::string printed = stdout_of([&] {
    montecarlo sampler(2, "mc.in", parallel_run_info);
    int calls = 0;
    sampler.evaluate = scripted({-3.0, 2.0}, calls);
    ASSERT_EQ(sampler.run(), 1);
    EXPECT_EQ(calls, 2);
    // After run() the current values are still those of the last draw, which is the winning one
    // here, so they predict the content of best.out.
    second_draw = sampler.current;
    sampler.write_best();
  });
  clear_run_state();
  const std::vector<std::string> log = lines_of(read_file("log_file_p0.log"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Cost  \t[A]\t[B]\t");
  // rfind with position 0 tests whether the row begins with this text.
  EXPECT_EQ(log[1].rfind("-3.000000\t", 0), 0u) << log[1];
  EXPECT_EQ(log[2].rfind("2.000000\t", 0), 0u) << log[2];
  // The fixed parameter is logged in exponent form between tabs, just like a drawn one.
  EXPECT_NE(log[1].find("\t3.000000e-01\t"), std::string::npos) << log[1];
  char value[32];
  // The same conversion as in best.out, so that the texts can be compared exactly.
  std::snprintf(value, sizeof value, "%le", second_draw[1]);
  EXPECT_EQ(read_file("best.out"), "2.000000:  " + std::string(value) + " 3.000000e-01 \n");
  EXPECT_NE(printed.find("\n\nBest objective function value: 2.000000\nParameters:\n "), std::string::npos) << printed;
}

// A second sampler appends to an existing log without a second header.
TEST(MonteCarloRun, AppendsToAnExistingLog) {
  temp_dir dir(true);
  write_inputs("twin.prj\nparams.in\nobs.txt\n2 11\n0.01 0.2\n1 2\n");
  stdout_of([&] {
    for (int pass = 0; pass < 2; ++pass) {
      montecarlo sampler(3, "mc.in", parallel_run_info);
      int calls = 0;
      sampler.evaluate = scripted({0.5}, calls);
      ASSERT_EQ(sampler.run(), 1);
    }
  });
  clear_run_state();
  const std::vector<std::string> log = lines_of(read_file("log_file_p0.log"));
  // One header and twice 3 draws make 7 lines; a repeated header would make 8.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0], "Cost  \t[A]\t[B]\t");
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i].rfind("0.500000\t", 0), 0u) << log[i];
}

// A failed run is logged and counted but never becomes the best, however
// small its cost; when every run failed there is no best.
TEST(MonteCarloRun, AFailedRunIsNeverTheBest) {
  temp_dir dir(true);
  write_inputs("twin.prj\nparams.in\nobs.txt\n2 11\n0.01 0.2\n1 2\n");
  std::string printed = stdout_of([&] {
    montecarlo sampler(3, "mc.in", parallel_run_info);
    int calls = 0;
    // scripted() cannot serve here, since it returns the failure cost for a failed run. This one
    // returns 0.0, the smallest absolute cost there is, so the failure count alone must keep it
    // from winning.
    sampler.evaluate = [&calls](const std::string&, const std::string&, const std::vector<double>&,
                                calib_objective& objective, int, const std::string&) {
      ++calls;
      if (calls == 2) {
        ++objective.failed_runs;
        return 0.0;  // a failed run, however it was scored
      }
      return calls == 1 ? 4.0 : 6.0;
    };
    ASSERT_EQ(sampler.run(), 1);
    // The costs are 4, a failed 0 and 6, which leaves 4 as the best.
    EXPECT_EQ(sampler.best_cost, 4.0);
    EXPECT_EQ(sampler.failed_draws, 1);
  });
  EXPECT_NE(printed.find("Model run 2 failed: the model stopped on an error\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("1 of 3 model runs failed\n"), std::string::npos) << printed;
  EXPECT_EQ(lines_of(read_file("log_file_p0.log")).size(), 4u);

  // The second sampler would append to this log, and the count of 3 lines below expects a header
  // and its own 2 rows.
  std::filesystem::remove("log_file_p0.log");
  printed = stdout_of([&] {
    montecarlo sampler(2, "mc.in", parallel_run_info);
    int calls = 0;
    sampler.evaluate = scripted({999.0}, calls);
    EXPECT_EQ(sampler.run(), 0);
    // Called although run() found no best: it must print the error and leave no best.out behind.
    sampler.write_best();
  });
  clear_run_state();
  EXPECT_NE(printed.find("2 of 2 model runs failed\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Error: every model run of the Monte Carlo draws failed: no best parameter set is written.\n"),
            std::string::npos);
  EXPECT_EQ(printed.find("Best objective function value"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("best.out"));
  EXPECT_EQ(lines_of(read_file("log_file_p0.log")).size(), 3u);
}

// A log or best.out that cannot take its rows (a full disk) is reported and
// is not a success.
TEST(MonteCarloRun, AFullDiskIsNotASuccess) {
  // On Linux this device accepts an open but fails writes with "no space left"; other systems may
  // lack it.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  temp_dir dir(true);
  write_inputs("twin.prj\nparams.in\nobs.txt\n2 11\n0.01 0.2\n1 2\n");
  // The links stand under the names the sampler writes, so its own file handling meets the write
  // error.
  std::filesystem::create_symlink("/dev/full", "log_file_p0.log");
  std::filesystem::create_symlink("/dev/full", "best.out");
  bool best_written = true;
  bool log_failed = false;
  const std::string printed = stdout_of([&] {
    montecarlo sampler(2, "mc.in", parallel_run_info);
    int calls = 0;
    sampler.evaluate = scripted({0.5}, calls);
    // The draws were scored, so run() still returns 1; the lost rows are reported through
    // log_failed instead.
    EXPECT_EQ(sampler.run(), 1);
    log_failed = sampler.log_failed;
    best_written = sampler.write_best();
  });
  // Copied first, because clear_run_state() wipes the record.
  const int fatal = global_error.fatal;
  clear_run_state();
  EXPECT_TRUE(log_failed) << printed;
  EXPECT_FALSE(best_written);
  EXPECT_EQ(fatal, 1);
  EXPECT_NE(printed.find("Error: cannot write log_file_p0.log"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Error: cannot write best.out"), std::string::npos) << printed;
}

// The options end with the mode's status: a missing input file and zero
// draws give 1, no model run and no best.
TEST(MonteCarloMode, RefusalsEndWithStatusOne) {
  struct option_case {
    const char* option;
    const char* file;
    const char* message;
  };
  // The three refusals come at different points: -m5 and -s name an input file that does not
  // exist, while -m0 has a good file but asks for no draws.
  for (const option_case& c : {option_case{"-m5", "none.in", "Error: unable to read the input monte carlo file.\n"},
                               option_case{"-m0", "mc.in", "No Monte Carlo draws were asked for (0 runs)"},
                               option_case{"-s", "none.in", "Error: unable to open the Monte Carlo input file none.in"}}) {
    SCOPED_TRACE(c.option);
    temp_dir dir(true);
    write_inputs("twin.prj\nparams.in\nobs.txt\n2 11\n0.01 0.2\n1 2\n");
    // The program name takes the first place as on a real command line, hence the count of 3.
    const char* argv[] = {"wadro", c.option, c.file};
    int status = 0;
    const std::string printed = stdout_of([&] { status = wadro_main(3, argv); });
    clear_run_state();
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Best objective function value"), std::string::npos);
    // Both names are checked because the best file may carry a run prefix.
    EXPECT_FALSE(std::filesystem::exists("best.out") || std::filesystem::exists("0000_best.out"));
  }
}

}  // namespace
