// The post-run command as a waited-for child: the control file's time limit
// ends a command that hangs (its whole process group) and fails the run,
// the stop file ends it while it runs, an interrupt reaches it as from the
// terminal, and failed runs are numbered across a global search's local
// searches.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "calibration/calibration_modes.h"
#include "calibration/toolbox_command.h"
#include "calibration/toolbox_record.h"
#include "calibration/toolbox_runs.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "tests/calibration/toolbox_test_support.h"
#include "tests/support/bundled_examples.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using pcw_clock = std::chrono::steady_clock;

// The process ids a script left in the named files.
std::vector<pid_t> pcw_pids_in(const std::vector<std::string>& files) {
  std::vector<pid_t> pids;
  for (const std::string& name : files) {
    std::ifstream in(name);
    long pid = 0;
    if (in >> pid && pid > 1) pids.push_back(static_cast<pid_t>(pid));
  }
  return pids;
}

// A thread that sends this program SIGINT once the command runs (its pid
// file is written), never before.
std::thread pcw_interrupt_once_running(const std::string& pid_file) {
  return std::thread([pid_file] {
    for (int k = 0; k < 1000 && pcw_pids_in({pid_file}).empty(); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!pcw_pids_in({pid_file}).empty()) kill(getpid(), SIGINT);
  });
}

// True once the process is gone or a zombie waiting for its new parent.
bool pcw_process_ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

bool pcw_ended_soon(pid_t pid) {
  for (int k = 0; k < 200 && !pcw_process_ended(pid); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pcw_process_ended(pid);
}

// Kills the processes named in the pid files if the test is still running
// after the guard time, so that a command nothing ends cannot hang the
// test program.
class pcw_guard {
 public:
  explicit pcw_guard(std::vector<std::string> pid_files, int seconds = 20)
      : files_(std::move(pid_files)), thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; }))
            for (const pid_t pid : pcw_pids_in(files_)) kill(pid, SIGKILL);
        }) {}
  ~pcw_guard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  pcw_guard(const pcw_guard&) = delete;
  pcw_guard& operator=(const pcw_guard&) = delete;

 private:
  std::vector<std::string> files_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// One run of the small example whose post-run command is "sh post.sh";
// the script is the test's. No instruction file: the run is the command.
class PostCommandWait : public testing::Test {
 protected:
  void SetUp() override {
    global_error = error_record{};
    bundled::copy_example_inputs("minimal", dir_.path());
    c_ = empty_control();
    c_.project_file = "minimal.prj";
    c_.post_command = "sh post.sh";
    add_param(c_, "a", "none", 1.0);
    runner_.c = &c_;
    runner_.mode_word = "-slm";
  }
  void TearDown() override {
    std::remove(toolbox_stop_file);
    global_error = error_record{};
  }

  // The run's status; its console text goes to printed_, its wall time to
  // seconds_.
  int run(const std::string& script) {
    write_file("post.sh", script);
    int status = -1;
    const pcw_clock::time_point start = pcw_clock::now();
    printed_ = stdout_of([&] { status = toolbox_model_run(runner_, current_values(c_), 0, true); });
    seconds_ = std::chrono::duration<double>(pcw_clock::now() - start).count();
    return status;
  }

  temp_dir dir_{true};
  toolbox_control c_;
  toolbox_runner runner_;
  std::string printed_;
  double seconds_ = 0.0;
};

// "sleep 100" with a background "sleep 100" beside it and a limit of 1 s:
// both are ended within a few seconds and the run fails, counted and named.
// Without a limit the same kind of command runs to its end.
TEST_F(PostCommandWait, TimeLimitEndsTheCommandsGroupAndFailsTheRun) {
  pcw_guard guard({dir_.file("background.pid"), dir_.file("foreground.pid")});
  c_.command_time_limit = 1;
  const int status = run("sleep 100 &\necho $! > background.pid\necho $$ > foreground.pid\nexec sleep 100\n");
  EXPECT_EQ(status, toolbox_run_failed) << printed_;
  EXPECT_LT(seconds_, 6.0);
  EXPECT_EQ(runner_.model_calls, 1);
  EXPECT_EQ(runner_.failed_runs, 1);
  EXPECT_NE(printed_.find("Model run 1 failed: the post-run command was still running after its time limit of 1 s "
                          "and was ended\n"),
            std::string::npos)
      << printed_;
  const std::vector<pid_t> pids = pcw_pids_in({"background.pid", "foreground.pid"});
  ASSERT_EQ(pids.size(), 2u);
  for (const pid_t pid : pids) EXPECT_TRUE(pcw_ended_soon(pid)) << pid;

  c_.command_time_limit = 0;  // no limit: a command of 1.2 s ends normally
  EXPECT_EQ(run("sleep 1.2\n"), 0) << printed_;
  EXPECT_GE(seconds_, 1.2);
  EXPECT_EQ(runner_.failed_runs, 1);
}

// A stop file written while the command sleeps ends the command at once and
// stops the toolbox as after a run; its messages are those of the file's
// request.
TEST_F(PostCommandWait, StopFileEndsARunningCommand) {
  struct stop_case {
    const char* request;
    const char* message;
  };
  const stop_case cases[] = {
      {"1", ""},
      {"3", "\n\nThe toolbox does not currently support pausing execution.\n\n"},
  };
  for (const stop_case& k : cases) {
    SCOPED_TRACE(k.request);
    pcw_guard guard({dir_.file("foreground.pid")});
    std::remove(toolbox_stop_file);
    // The pid is written before the stop file can be, however loaded the
    // machine.
    const int status = run(std::string("echo $$ > foreground.pid\n(sleep 0.5; echo ") + k.request +
                           " > pest.stp) &\nexec sleep 100\n");
    EXPECT_EQ(status, toolbox_stop_requested) << printed_;
    EXPECT_LT(seconds_, 6.0);
    EXPECT_EQ(printed_, k.message);
    EXPECT_EQ(runner_.failed_runs, 0);
    const std::vector<pid_t> pids = pcw_pids_in({"foreground.pid"});
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(pcw_ended_soon(pids[0]));
  }
}

// An interrupt the program receives while the command runs ends the command
// (a failed run), not the program, as when both share the terminal.
TEST_F(PostCommandWait, InterruptReachesTheCommandNotTheProgram) {
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
  if (now.sa_handler != SIG_DFL) GTEST_SKIP() << "SIGINT is not at its default action here";
  pcw_guard guard({dir_.file("foreground.pid")});
  c_.command_time_limit = 10;
  const std::string pid_file = dir_.file("foreground.pid");
  std::thread interrupt = pcw_interrupt_once_running(pid_file);
  const int status = run("echo $$ > foreground.pid\nexec sleep 100\n");
  interrupt.join();
  EXPECT_EQ(status, toolbox_run_failed) << printed_;
  EXPECT_LT(seconds_, 6.0);
  EXPECT_NE(printed_.find(format_text("Model run 1 failed: the post-run command was ended by signal %d\n", SIGINT)),
            std::string::npos)
      << printed_;
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_DFL);  // the program's own action is back
}

// The multistart case: a 2 x 2 project of two minutes; the post-run script
// counts its runs in runs.log, fails the runs listed in fail_at and
// otherwise writes y_i = a + b i for i = 1..5.
void pcw_write_multistart_case(const std::string& fail_at, const std::string& time_limit) {
  write_tiny_toolbox_project();
  write_file("model.sh", "#!/bin/sh\necho run >> runs.log\nn=$(wc -l < runs.log)\nfor k in " + fail_at +
                             "; do [ \"$n\" -eq \"$k\" ] && exit 1; done\n"
                             "awk '{for (i = 1; i <= 5; i++) printf \"%.10f\\n\", $1 + $2 * i}' values.in > model.out\n");
  std::filesystem::permissions("model.sh", std::filesystem::perms::owner_all);
  write_file("case.tpl", "ptf #\n#a      # #b      #\n");
  write_file("case.ins", "pif $\nl1 !o1!\n!o2!\n!o3!\n!o4!\n!o5!\n");
  std::ostringstream t;
  t << "pcf\n* control data\nnorestart estimation\n2 5 1 0 1\n1 1 single point 1 0 0\n10.0 2.0 0.3 0.01 10\n"
    << "5.0 5.0 0.001\n"
    << time_limit << " 0.1 0\n"
    << "40 1e-9 4 4 1e-7 3\n1 1 1\n0 0 0.9 0 0.0 tiny.prj\n"
    << "* parameter groups\ng relative 0.01 0.0 always_2 2.0 outside_pts\n"
    << "* parameter data\na none relative 2.0 0.1 10.0 g 1.0 0.0 1\nb none relative 1.0 0.1 10.0 g 1.0 0.0 1\n"
    << "* observation groups\nobsgroup\n* observation data\n";
  const double ys[] = {3.1, 4.9, 7.2, 8.8, 11.1};
  for (int i = 0; i < 5; ++i) t << "o" << i + 1 << " " << ys[i] << " 1.0 obsgroup\n";
  t << "* model command line\nnone ./model.sh\n"
    << "* model input/output\ncase.tpl model.in\ncase.ins model.out\n* prior information\n";
  write_file("case.pst", t.str());
}

// Two samples, then a local search from the first (the second sample's run
// fails, so it starts none). Runs 2 (the second sample) and 5 (the second
// Jacobian run of the first search) fail: each failure line carries the
// run's number in the whole search, not its number within its local search.
TEST(PostCommandNumbering, FailedRunsNumberedAcrossLocalSearches) {
  temp_dir dir(true);
  global_error = error_record{};
  pcw_write_multistart_case("2 5", "0");
  write_file("ms.in", "12345 2\n");
  const char* argv[] = {"wadro", "-ms", "case.pst"};
  int status = -1;
  const std::string console = stdout_of([&] { status = multistart_calibrate(3, argv); });
  global_error = error_record{};
  EXPECT_EQ(status, 0) << console;
  EXPECT_EQ(read_file("runs.log").size(), 5 * std::string("run\n").size());
  const std::string record = read_file("case.rec");
  for (const std::string& text : {console, record}) {
    EXPECT_NE(text.find("Model run 2 failed: the post-run command returned status 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Model run 5 failed: the post-run command returned status 1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Model run 1 failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Model run 3 failed"), std::string::npos) << text;
  }
}

// The time limit is the control data's integer before PHIREDSWH: read as
// given, 0 by default; a negative limit is refused when the file is read.
TEST(PostCommandNumbering, TimeLimitReadFromTheControlData) {
  struct limit_case {
    const char* field;
    int status;
    int limit;
  };
  const limit_case cases[] = {{"0", 0, 0}, {"7", 0, 7}, {"-1", 1, 0}};
  for (const limit_case& k : cases) {
    SCOPED_TRACE(k.field);
    temp_dir dir(true);
    global_error = error_record{};
    pcw_write_multistart_case("", k.field);
    toolbox_control c;
    int status = -1;
    const std::string console = stdout_of([&] { status = read_control_file(c, "case.pst"); });
    global_error = error_record{};
    EXPECT_EQ(status, k.status) << console;
    if (k.status == 0) {
      EXPECT_EQ(c.command_time_limit, k.limit);
    } else {
      EXPECT_NE(console.find("time limit (the integer before PHIREDSWH) must be 0 (no limit) or a number of seconds"),
                std::string::npos)
          << console;
    }
  }
}

}  // namespace

namespace {

// Runs body in a child process that is the leader of a session of its own
// whose controlling terminal (and standard input) is a new pseudo-terminal,
// as a toolbox started from a terminal. The child's exit status is
// returned, or -1 when it had not ended after `seconds` (it is killed).
int pcw_in_terminal_session(const std::function<int()>& body, int seconds) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -2;
  const char* slave_name = ptsname(master);
  if (slave_name == nullptr) return -2;
  const std::string slave = slave_name;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -2;
  if (child == 0) {
    if (setsid() < 0) _exit(90);
    const int fd = open(slave.c_str(), O_RDWR);  // the session's controlling terminal
    if (fd < 0 || dup2(fd, 0) < 0) _exit(91);
    _exit(body());
  }
  int status = 0;
  const pcw_clock::time_point until = pcw_clock::now() + std::chrono::seconds(seconds);
  pid_t got = 0;
  while ((got = waitpid(child, &status, WNOHANG)) == 0 && pcw_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (got != child) {
    kill(-child, SIGKILL);  // the child's session and its commands' groups
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    close(master);
    return -1;
  }
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace

// A post-run command that prompts and reads a line, run by a toolbox
// started from a terminal: it reads the end of its input (/dev/null) and
// ends at once, where it used to stop in the terminal's background and
// keep the toolbox waiting for ever. One that reads /dev/tty all the same
// is found stopped and ended.
TEST(PostCommandTerminal, PromptingCommandNeverWaitsOnTheTerminal) {
  const int prompt = pcw_in_terminal_session(
      [] {
        const command_outcome out = run_waited_command("echo \"type a line\"; read answer; exit 0", 0, nullptr);
        return out.how == command_outcome::end::finished && out.signal == 0 && out.exit_code == 0 ? 0 : 10;
      },
      15);
  EXPECT_EQ(prompt, 0);

  const int tty = pcw_in_terminal_session(
      [] {
        const command_outcome out = run_waited_command("read answer < /dev/tty; exit 0", 0, nullptr);
        return out.how == command_outcome::end::stopped_by_signal && out.signal == SIGTTIN ? 0 : 10;
      },
      15);
  EXPECT_EQ(tty, 0);
}

// An interrupt always ends the wait: a command that ignores it is ended a
// second later, and the run fails naming the interrupt.
TEST_F(PostCommandWait, InterruptEndsTheWaitForACommandThatIgnoresIt) {
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
  if (now.sa_handler != SIG_DFL) GTEST_SKIP() << "SIGINT is not at its default action here";
  pcw_guard guard({dir_.file("foreground.pid")});
  c_.command_time_limit = 8;
  const std::string pid_file = dir_.file("foreground.pid");
  std::thread interrupt = pcw_interrupt_once_running(pid_file);
  const int status = run("trap '' INT\necho $$ > foreground.pid\nsleep 100\n");
  interrupt.join();
  EXPECT_EQ(status, toolbox_run_failed) << printed_;
  EXPECT_NE(printed_.find(format_text("Model run 1 failed: the post-run command was interrupted (signal %d) and was "
                                      "ended\n",
                                      SIGINT)),
            std::string::npos)
      << printed_;
  const std::vector<pid_t> pids = pcw_pids_in({"foreground.pid"});
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(pcw_ended_soon(pids[0]));
}
