#include "overland/overland_messages.h"

#include <cstdio>

#include "core/errors.h"

void overland_text(const std::string& text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (report_file != nullptr && report_file->file != nullptr) {
    std::fwrite(text.data(), 1, text.size(), report_file->file);
    std::fflush(report_file->file);
  }
}

void raise_overland_error() {
  global_error.code = 4000;
  report_error(&global_error);
}
