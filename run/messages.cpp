/*
 * Sends text to stdout and to the summary file. Only the console path asks console_silenced, so a
 * quiet run still fills its summary.
 */
#include "run/messages.h"

#include <cstdio>

#include "core/errors.h"
#include "core/run_info.h"
#include "run/model.h"

bool console_silenced(const model& m, quiet_rule rule) {
  if (m.super_quiet_on || m.toolbox_run == 1) return true;
  return rule == quiet_rule::reader && parallel_run_info.run_id != 0;
}

void write_console(const model& m, quiet_rule rule, const std::string& text) {
  if (console_silenced(m, rule)) return;
  print_console(text);
}

void print_console(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void write_summary(model& m, const std::string& text) {
  // Text that arrives while no summary file is open is dropped here, not kept for later.
  if (m.summary_file.file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), m.summary_file.file);
}

void announce(model& m, quiet_rule rule, const std::string& text) {
  write_console(m, rule, text);
  write_summary(m, text);
}

void stop_with_message(model& m, const std::string& text) {
  print_console(text);
  write_summary(m, text);
  set_fatal_error(4000);
}

// A text of "x" prints as "Warning: x" but is stored as "-x" followed by a blank line.
void give_startup_warning(model& m, const std::string& text) {
  write_console(m, quiet_rule::reader, "Warning: " + text + "\n");
  m.ground_warnings.push_back("-" + text + "\n\n");
}
