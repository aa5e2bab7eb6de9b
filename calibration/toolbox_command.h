// The toolbox's post-run command as a child process: started through
// "/bin/sh -c" in a process group of its own and waited for by polling, so
// that the user's stop file and a time limit can end it while it runs.
#pragma once
#include <functional>
#include <string>

struct command_outcome {
  enum class end {
    finished,         // the command ended by itself (exit_code or signal)
    could_not_start,  // the shell could not be started
    timed_out,        // ended by the toolbox after the time limit
    stopped,          // ended by the toolbox on a stop request
    lost,             // its end could not be waited for
    stopped_by_signal,  // it stopped (signal: the stop signal, SIGTTIN for a
                        // read of the terminal) and was ended by the toolbox
    interrupted,      // an interrupt (signal) did not end it within a
                      // second; ended by the toolbox
  };
  end how = end::finished;
  int exit_code = 0;    // finished: the exit status (when signal is 0)
  int signal = 0;       // finished: the signal that ended it, or 0
  int stop_status = 0;  // stopped: what the stop check returned
};

// Runs command and waits for it. While it runs, stop_check (when given) is
// called every few milliseconds: a nonzero answer ends the command's whole
// process group and is handed back as stop_status. With limit_seconds > 0 a
// command still running after that many seconds has its process group
// ended. Ending is SIGTERM to the group, then SIGKILL after a second's
// grace. An interrupt or quit from the terminal (SIGINT, SIGQUIT) reaches
// the command as it would in the terminal's own process group, and always
// ends the wait: a command still running a second later is ended. The
// command's standard input is /dev/null (it never waits on the terminal);
// a command that stops all the same (a read of /dev/tty from the
// background) is ended and reported as stopped_by_signal.
command_outcome run_waited_command(const std::string& command, int limit_seconds,
                                   const std::function<int()>& stop_check);
