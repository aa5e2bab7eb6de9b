// The toolbox's drivers: the set-up every toolbox mode shares (arguments,
// control file, template and instruction files, parameter checks, the case's
// file names and open files), the local-search driver itself, and the
// program's exit status after a toolbox mode.
//
// A global search runs its own banner and input files around the shared
// steps: toolbox_arguments_missing, then set_up_toolbox_case (control file
// to open case files), its own steps, and close_toolbox_case at the end.
#pragma once
#include <string>

#include "calibration/slm_search.h"
#include "calibration/toolbox_control.h"
#include "calibration/toolbox_io.h"

// The four toolbox modes; they differ in their advice texts.
enum class toolbox_mode { local_search, multistart, trajectory_repulsion, mlsl };

// Opens one of the toolbox's own files (case and record files) in the
// working folder by its plain name, whatever folder or prefix rules a model
// run has set; f is closed first. False, with nothing printed, when the
// open fails.
bool open_plain(file_object& f, const std::string& name, const char* mode);

// True when argv[3] is exactly "/r" (argc >= 4). Any other fourth argument
// is ignored.
bool restart_requested(int argc, const char* const argv[]);

// No control file named (argc < 3): prints the mode's advice and returns
// true.
bool toolbox_arguments_missing(int argc, toolbox_mode mode);

// Everything one toolbox run owns from the control file to the end.
struct toolbox_case {
  toolbox_control c;
  toolbox_file_names names;
  template_file_set templates;
  instruction_file_set instructions;
  toolbox_case_files files;
  // The files the calling mode writes besides the case's own (a global
  // search's record): checked against the inputs with them before anything
  // is written.
  std::vector<std::string> mode_files;
};

// The shared set-up, argv[2] naming the control file: read it (which
// refuses, with advice, a file without adjustable parameters or with
// starting values outside their bounds) and open and check the template and
// instruction files; remove a stale stop file; refuse prediction mode; count
// the parameters; resolve the tied parameters; name the case's files and
// open them (record and sensitivity files appended to on a restart).
// Returns the status, nonzero after every refusal; proceed is false when
// the driver must end now with it. No model run and no case file is touched
// before every check has passed.
int set_up_toolbox_case(toolbox_case& k, int argc, const char* const argv[], toolbox_mode mode, bool& proceed);

// Closes the template and instruction files and the four case files.
// Returns the first nonzero status of the closes, else 0.
int close_toolbox_case(toolbox_case& k);

// The program's exit status after a toolbox driver returned status: 0 for a
// finished search, a refusal with advice or a stop asked for by the stop
// file; 1 for everything else.
int toolbox_exit_status(int status);
