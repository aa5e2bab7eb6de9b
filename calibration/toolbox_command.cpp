#include "calibration/toolbox_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if __has_include(<spawn.h>) && __has_include(<sys/wait.h>)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#define WADRO_CHILD_PROCESSES 1
extern char** environ;
#endif

#ifdef WADRO_CHILD_PROCESSES

namespace {

using clock_type = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The pauses between two looks at the command grow from the first to the
// longest, so a quick command costs little and a long one little time.
constexpr milliseconds first_pause{1};
constexpr milliseconds longest_pause{50};
// How long the group has to end after SIGTERM before SIGKILL.
constexpr milliseconds termination_grace{1000};

// An interrupt or quit from the terminal that arrived while a command ran.
// The command has a process group of its own, so the terminal no longer
// reaches it: the waiting loop hands the signal on. A signal handler can
// reach nothing but static storage, hence one flag for the process.
volatile std::sig_atomic_t pending_terminal_signal = 0;

void note_terminal_signal(int sig) { pending_terminal_signal = sig; }

// While a command runs, SIGINT and SIGQUIT are noted for the command
// instead of ending the program, as the shell's own command processor
// does; a signal the program ignores or handles itself is left alone. The
// earlier actions come back at the end of the wait.
class terminal_signal_relay {
 public:
  terminal_signal_relay() {
    pending_terminal_signal = 0;
    for (int k = 0; k < 2; ++k) {
      installed_[k] = false;
      if (sigaction(signals_[k], nullptr, &old_[k]) != 0) continue;
      if ((old_[k].sa_flags & SA_SIGINFO) != 0 || old_[k].sa_handler != SIG_DFL) continue;
      struct sigaction relay {};
      relay.sa_handler = note_terminal_signal;
      sigemptyset(&relay.sa_mask);
      relay.sa_flags = 0;
      installed_[k] = sigaction(signals_[k], &relay, nullptr) == 0;
    }
  }
  ~terminal_signal_relay() {
    for (int k = 0; k < 2; ++k)
      if (installed_[k]) sigaction(signals_[k], &old_[k], nullptr);
  }
  terminal_signal_relay(const terminal_signal_relay&) = delete;
  terminal_signal_relay& operator=(const terminal_signal_relay&) = delete;

  // The signal to hand on, or 0.
  int take() {
    const int sig = pending_terminal_signal;
    pending_terminal_signal = 0;
    return sig;
  }

 private:
  const int signals_[2] = {SIGINT, SIGQUIT};
  struct sigaction old_[2] {};
  bool installed_[2] = {false, false};
};

// True once the command has ended (it is left to be reaped).
bool has_ended(pid_t pid) {
  siginfo_t info{};
  info.si_pid = 0;
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
  return info.si_pid == pid;
}

// Ends the command's whole process group and reaps the command. The group
// keeps its id until the command is reaped, so the signals reach no one
// else.
void end_group(pid_t pid) {
  killpg(pid, SIGTERM);
  killpg(pid, SIGCONT);  // a stopped member must run to see it
  const clock_type::time_point until = clock_type::now() + termination_grace;
  while (!has_ended(pid) && clock_type::now() < until) std::this_thread::sleep_for(milliseconds(10));
  killpg(pid, SIGKILL);  // what is left of the group
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

command_outcome run_waited_command(const std::string& command, int limit_seconds,
                                   const std::function<int()>& stop_check) {
  command_outcome out;
  std::fflush(nullptr);
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    out.how = command_outcome::end::could_not_start;
    return out;
  }
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);  // a group of its own, led by the shell
  // Standard input from /dev/null: a group of its own is in the terminal's
  // background, where a read of the terminal would stop the command for
  // ever. A command that asks for a line reads the end of its input.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attributes);
    out.how = command_outcome::end::could_not_start;
    return out;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string text = command;
  char shell[] = "sh";
  char option[] = "-c";
  char* arguments[] = {shell, option, text.data(), nullptr};
  // Installed before the start: an interrupt in between reaches the command.
  terminal_signal_relay relay;
  pid_t pid = 0;
  const int started = posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) {
    out.how = command_outcome::end::could_not_start;
    return out;
  }

  const clock_type::time_point start = clock_type::now();
  milliseconds pause = first_pause;
  // An interrupt handed on: the command has the grace time to end by it,
  // then the wait ends whatever the command does with it.
  int interrupt = 0;
  clock_type::time_point interrupt_deadline{};
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (got == pid && WIFSTOPPED(status)) {
      // Stopped (by a read of the terminal from the background, or by a
      // stop signal): nothing would ever start it again.
      end_group(pid);
      out.how = command_outcome::end::stopped_by_signal;
      out.signal = WSTOPSIG(status);
      return out;
    }
    if (got == pid) {
      if (WIFSIGNALED(status)) {
        out.signal = WTERMSIG(status);
      } else if (WIFEXITED(status)) {
        out.exit_code = WEXITSTATUS(status);
      }
      return out;
    }
    if (got < 0 && errno != EINTR) {
      // Not this program's child any more (children reaped elsewhere).
      out.how = command_outcome::end::lost;
      return out;
    }
    if (const int sig = relay.take(); sig != 0) {
      killpg(pid, sig);
      killpg(pid, SIGCONT);  // a stopped member must run to see it
      if (interrupt == 0) {
        interrupt = sig;
        interrupt_deadline = clock_type::now() + termination_grace;
      }
    }
    if (interrupt != 0 && clock_type::now() >= interrupt_deadline) {
      end_group(pid);
      out.how = command_outcome::end::interrupted;
      out.signal = interrupt;
      return out;
    }
    if (limit_seconds > 0 && clock_type::now() - start >= std::chrono::seconds(limit_seconds)) {
      end_group(pid);
      out.how = command_outcome::end::timed_out;
      return out;
    }
    if (stop_check) {
      const int stop = stop_check();
      if (stop != 0) {
        end_group(pid);
        out.how = command_outcome::end::stopped;
        out.stop_status = stop;
        return out;
      }
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, longest_pause);
  }
}

#else

// Without POSIX child processes the command processor waits for the
// command: neither the stop file nor a time limit can end it.
command_outcome run_waited_command(const std::string& command, int /*limit_seconds*/,
                                   const std::function<int()>& /*stop_check*/) {
  command_outcome out;
  std::fflush(nullptr);
  const int status = std::system(command.c_str());
  if (status == -1) {
    out.how = command_outcome::end::could_not_start;
  } else {
    out.exit_code = status;
  }
  return out;
}

#endif
