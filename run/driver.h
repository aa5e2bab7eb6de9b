// The run driver: one complete model run from the project file to the
// end-of-run report, stepped through a small interface, and the time-step
// check of its start-up.
#pragma once
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/text_reader.h"
#include "input/replacement.h"
#include "output/water_balance.h"

struct model;
struct run_results;

// A time-loop step: one routine that takes the run's model.
struct loop_step {
  const char* name;
  void (*run)(model& m);
};

// The 31 steps of one pass of the time loop, in their fixed order.
extern const std::array<loop_step, 31> time_loop_steps;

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

// What a caller hands a run.
struct run_request {
  std::string project_path;
  run_results* results = nullptr;  // objective runs: the caller's results record
  std::string option;              // the command-line option, to recognise toolbox runs
  // The replacement parameters the run starts with: calibration's trial
  // values, batch mode's value line. The project's cards may change them.
  replacement_state replacement;
  const driver_hooks* hooks = nullptr;
};

// The file every run appends its run time to, under the name rules of a
// written file (the run-number prefix of batch and calibration runs).
inline constexpr const char* run_time_file = "out_time.out";

// How a run ended.
struct run_outcome {
  int code = 0;         // the error code left standing after the clean-up
  bool failed = false;  // stopped by an error, as opposed to a normal end
};

// One run. It owns its model and with it every list the run builds; nothing
// of it outlives close(). The phases go in order, each only after the one
// before succeeded:
//   open()   reads the project and its inputs and builds the grid;
//   start()  scans the events, sets the initial storages and the start time,
//            and heads the link/node series files with its date;
//   step()   runs one pass of the time loop: true while the run goes on;
//   end()    after the last pass: true when the run ended normally, and
//            then the run's water balance is computed (balance());
//   report() writes the end-of-run summary of that balance and the files;
//   close()  closes every file, releases the model and prints the run time.
// A phase that fails leaves failed() set; close() is always due (the
// destructor calls it when the caller did not).
class simulation_run {
 public:
  explicit simulation_run(run_request request);
  ~simulation_run();
  simulation_run(const simulation_run&) = delete;
  simulation_run& operator=(const simulation_run&) = delete;

  bool open();
  bool start();
  bool step();
  bool end();
  bool report();
  run_outcome close();

  bool failed() const { return failed_; }
  // The water balance computed by end(); null before it.
  const water_balance* balance() const { return balance_ ? &*balance_ : nullptr; }
  // The run's model between open() and close() (null before and after).
  model* state() { return m_.get(); }

 private:
  template <typename F>
  bool guarded(F&& work);
  template <typename F>
  bool startup_step(int n, F&& work);
  void notice(int bit);
  bool stop_failed();
  void memory_exhausted();

  run_request request_;
  driver_hooks no_hooks_;
  const driver_hooks& hooks_;
  std::unique_ptr<model> m_;
  std::optional<scoped_line_filter> filter_;
  std::optional<water_balance> balance_;
  std::chrono::steady_clock::time_point start_;
  enum class phase { created, opened, started, stepping, ended, reported, closed };
  phase phase_ = phase::created;
  bool failed_ = false;
  bool model_failed_ = false;  // the model object itself could not be made
  bool committed_ = false;     // the staged outputs were moved into place (or dropped)
};

// Steps a run through every phase: the whole simulation of one request.
run_outcome run_simulation(run_request request);
// The same for a project file, a results record (or null) and the option.
run_outcome run_simulation(const std::string& project_path, run_results* results, const std::string& option);
run_outcome run_simulation(const std::string& project_path, run_results* results, const std::string& option,
                           const driver_hooks& hooks);

// Fixes the time step, the output intervals and the site values from the
// settings record; raises 52, 55 (warning), 56, 57 or 58.
void check_time_steps(model& m);
