/*
 * Warnings pass a once-only check, then join other messages in one write-and-flush routine.
 */
#include "overland/overland_messages.h"

#include <cstdio>

#include "core/errors.h"
#include "core/text_format.h"

void overland_text(const std::string& text) {
  if (text.empty()) return;
  write_report_text(text);
  // Flushed at once so the lines outlast an abrupt stop.
  if (report_file != nullptr && report_file->file != nullptr) std::fflush(report_file->file);
}

void report_unsettled_once(int& reported, const char* what, int limit, int cell) {
  // Later cells stay silent, so the warning names only the first.
  if (reported) return;
  reported = 1;
  overland_text(format_text("Warning: the %s did not converge in %d iterations in cell %d; the last estimate is "
                            "used.\n",
                            what, limit, cell));
}
