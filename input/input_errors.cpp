/*
 * Fills the shared global_error record before handing it to report_error; raise_4000 sets only the
 * code, so the text and number slots keep their earlier contents.
 */
#include "input/input_errors.h"

#include <cstdio>

#include "core/errors.h"

void raise_input_error(int code, const std::string& kind, const std::string& path, int v1, int v2) {
  global_error.file_kind = kind;
  global_error.file_path = path;
  global_error.value1 = v1;
  global_error.value2 = v2;
  global_error.code = code;
  report_error(&global_error);
}

void raise_own_message(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  raise_4000();
}

void raise_4000() {
  global_error.code = 4000;
  report_error(&global_error);
}
