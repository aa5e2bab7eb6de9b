/*
 * Takes a toolbox run from its command line to an open, checked case, runs the local search on it
 * and closes everything again. The state sits in one toolbox_case, which set_up_toolbox_case fills
 * step by step and close_toolbox_case releases. A driver must first call
 * toolbox_arguments_missing, because the set-up reads argv[2] without testing argc. It may go on
 * to the search only when proceed comes back true, but it closes the case either way. Statuses
 * travel up unchanged until toolbox_exit_status turns them into the program's exit code.
 */
#include "calibration/toolbox_drivers.h"

#include <cstdio>
#include <cstring>

#include "calibration/calibration_modes.h"
#include "calibration/toolbox_record.h"
#include "core/errors.h"
#include "core/text_format.h"
#include "run/messages.h"

bool open_plain(file_object& f, const std::string& name, const char* mode) {
  // Closing first lets a file_object be reused; if the open then fails, the new name and mode are
  // not recorded in it.
  file_close_checked(f);
  std::FILE* stream = std::fopen(name.c_str(), mode);
  if (stream == nullptr) return false;
  f.file = stream;
  f.check = stream;
  f.name = name;
  f.mode = mode;
  return true;
}

namespace {

// Every mode other than multistart gets the second name, so callers deal with local_search before
// asking.
const char* program_of(toolbox_mode mode) {
  return mode == toolbox_mode::multistart ? "slm_tov_ms1" : "slm_tov_ms2";
}

// Prediction mode is not supported: the mode's advice.
void print_prediction_refusal(toolbox_mode mode) {
  std::string t = "\n";
  if (mode == toolbox_mode::local_search) {
    t += "Currently, slm_tov does not support prediction capabilities similar to that within the PEST.\n";
    t += "Please change the MODE parameter in the control\n";
    t += "file to 'estimation' or 'regularization' and recommence execution of slm_tov.\n";
  } else {
    t += format_text("Currently, the %s does not support prediction capabilities.\n", program_of(mode));
    t += "Please change the PESTMODE parameter in the input control\n";
    t += format_text("file to 'estimation' and recommence execution of %s.\n", program_of(mode));
  }
  t += "\n";
  print_console(t);
}

}  // namespace

bool restart_requested(int argc, const char* const argv[]) {
  // The argc test must come first, as argv[3] may not exist. The match is exact: "/R" or
  // "/restart" counts as no restart.
  return argc >= 4 && argv[3] != nullptr && std::strcmp(argv[3], "/r") == 0;
}

bool toolbox_arguments_missing(int argc, toolbox_mode mode) {
  if (argc >= 3) return false;
  std::string t = "\nNo command line arguments.\n";
  if (mode == toolbox_mode::local_search) {
    t += "At the command prompt, please also enter the name\n";
    t += "of the input control file following the program name, slm_tov.\n";
  } else {
    t += "At the command prompt, please enter appropriate additional information.\n";
    t += "Review the WADRO user's manual as needed.\n";
  }
  print_console(t);
  return true;
}

int set_up_toolbox_case(toolbox_case& k, int argc, const char* const argv[], toolbox_mode mode, bool& proceed) {
  proceed = false;
  toolbox_control& c = k.c;
  const std::string control_argument = argv[2];
  // The reader has checked the templates and instruction files (and kept
  // the templates' field positions); the runs only need them open.
  int status = read_control_file(c, control_argument, k.mode_files);
  // Each step runs only while status is still 0, so the first failure skips the rest and its own
  // status is returned.
  if (status == 0) status = open_template_files(c, k.templates);
  if (status == 0) status = open_instruction_files(c, k.instructions);
  if (status != 0) return status;
  c.secant_switch = c.lm_method == 1 ? 1 : 0;
  c.full_update_flag = c.full_update_on == 1 ? 1 : 0;

  // A stop request left by an earlier run must not end this one.
  std::remove(toolbox_stop_file);

  if (c.PESTMODE == "prediction") {
    print_prediction_refusal(mode);
    return 1;
  }
  // The reader has refused a record without adjustable parameters or with
  // starting values outside their bounds.
  status = count_param_kinds(c);
  if (status == 0) status = resolve_tied_params(c);
  if (status == 0) status = FilesNamesForWrite(control_argument, k.names);
  if (status != 0) return status;

  // The record and the sensitivities go on after a restart; the matrices and
  // the parameter values are written afresh.
  const char* continued = restart_requested(argc, argv) ? "a" : "w";
  // The entries hold references, so the loop opens the files inside k itself. If a later open
  // fails, the earlier ones stay open until close_toolbox_case.
  const struct {
    file_object& file;
    const std::string& name;
    const char* mode;
  } opens[] = {{k.files.record, k.names.record, continued},
               {k.files.sensitivity, k.names.sensitivity, continued},
               {k.files.matrix, k.names.matrix, "w"},
               {k.files.parameters, k.names.parameters, "w"}};
  for (const auto& o : opens) {
    if (!open_plain(o.file, o.name, o.mode)) {
      raise_own_message(format_text("Cannot open %s\n", o.name.c_str()));
      return 1;
    }
  }
  // Set only here, after the last open, so every earlier return leaves it false.
  proceed = true;
  return 0;
}

int close_toolbox_case(toolbox_case& k) {
  int status = close_template_files(k.c, k.templates);
  // Closed even when the templates failed to close; the template status wins. For example, 0 and 3
  // give 3, while 2 and 3 give 2.
  const int instruction_status = close_instruction_files(k.c, k.instructions);
  if (status == 0) status = instruction_status;
  for (file_object* f : {&k.files.record, &k.files.sensitivity, &k.files.matrix, &k.files.parameters})
    file_close_checked(*f);
  return status;
}

int toolbox_exit_status(int status) { return status == 0 || status == toolbox_stop_requested ? 0 : 1; }

int slm_calibrate(int argc, const char* const argv[]) {
  if (toolbox_arguments_missing(argc, toolbox_mode::local_search)) return 1;
  print_console("\nUsing the (Secant) Levenberg-Marquardt local search method,\n"
                "as implemented directly in WADRO, to calibrate the current WADRO model.\n");
  toolbox_case k;
  bool proceed = false;
  int status = set_up_toolbox_case(k, argc, argv, toolbox_mode::local_search, proceed);
  if (proceed) {
    status = write_record_header(argv[2], k.c, k.files.record);
    // Only estimation searches; any other mode ends after the header.
    if (status == 0 && k.c.PESTMODE == "estimation")
      status = slm_optimise(argc, argv, k.c, k.names, k.files, k.templates, k.instructions);
  }
  // Reached after a failed set-up too, so whatever was opened before the failure is released. A
  // nonzero status from the set-up or search takes precedence over one from closing.
  const int close_status = close_toolbox_case(k);
  return status != 0 ? status : close_status;
}
