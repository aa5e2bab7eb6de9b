// The run driver: one complete model run from the project file to the
// end-of-run report, and the time-step check of its start-up.
#pragma once
#include <array>
#include <functional>
#include <string>

struct model;
struct run_results;

// A time-loop step: one routine that takes the run's model.
struct loop_step {
  const char* name;
  void (*run)(model& m);
};

// The 31 steps of one pass of the time loop, in their fixed order.
extern const std::array<loop_step, 31> time_loop_steps;

// Runs one simulation of the project file. `results` is the caller's
// results record (objective runs) or null; `option` is the command-line
// option, used only to recognise toolbox runs. Returns the error code left
// standing after the clean-up (0 after a normal end and after a reported
// fatal error).
int run_simulation(const std::string& project_path, run_results* results, const std::string& option);

// Whether the last call of run_simulation was stopped by an error (a fatal
// error at a check, or an error code left standing), as opposed to a normal
// end. `main` turns this into the exit status.
bool last_run_failed();

// Test seam: stands in for start-up steps and time-loop steps and watches the
// analyzer notices, so the driver's sequence can be checked on its own.
struct driver_hooks {
  // Called before start-up step n (the numbers of the start-up sequence); a
  // true result skips the step's own work. The check after the step still runs.
  std::function<bool(model&, int)> startup;
  // Called before time-loop step n (1 to 31); a true result skips the step.
  std::function<bool(model&, int)> loop;
  // Called with the event bit of every analyzer notice the driver sends.
  std::function<void(model&, int)> notice;
};
int run_simulation(const std::string& project_path, run_results* results, const std::string& option,
                   const driver_hooks& hooks);

// Fixes the time step, the output intervals and the site values from the
// settings record; raises 52, 55 (warning), 56, 57 or 58.
void check_time_steps(model& m);
