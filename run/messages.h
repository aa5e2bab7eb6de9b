// The one place that decides where a run's informational lines go: the
// summary file always receives them (once it is open), the console only when
// the run is not silenced.
#pragma once
#include <string>

struct model;

enum class quiet_rule {
  // Input readers: silent under SUPER_QUIET, in objective runs other than run
  // 0 and in toolbox runs.
  reader,
  // The run driver's own lines: silent under SUPER_QUIET and in toolbox runs.
  driver,
};

// True when lines under `rule` are kept off the console.
bool console_silenced(const model& m, quiet_rule rule);

// Writes `text` verbatim to the console unless silenced.
void write_console(const model& m, quiet_rule rule, const std::string& text);

// Writes `text` verbatim to the summary file when it is open.
void write_summary(model& m, const std::string& text);

// Both of the above with the same text.
void announce(model& m, quiet_rule rule, const std::string& text);

// Writes `text` verbatim to the console whatever the quiet settings: the
// lines of errors and of the progress display.
void print_console(const std::string& text);

// A setting the run cannot go on with: `text` on the console and in the
// summary, and code 4000 left standing as a fatal error (the driver's check
// after the step stops the run).
void stop_with_message(model& m, const std::string& text);

// A warning of the start-up: "Warning: " and `text` on the console now
// (unless silenced as a reader's line), and `text` in the summary's warning
// list at the end of each event.
void give_startup_warning(model& m, const std::string& text);
