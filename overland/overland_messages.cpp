#include "overland/overland_messages.h"

#include <cstdio>

#include "core/errors.h"

void overland_text(const std::string& text) {
  if (text.empty()) return;
  write_report_text(text);
  if (report_file != nullptr && report_file->file != nullptr) std::fflush(report_file->file);
}
