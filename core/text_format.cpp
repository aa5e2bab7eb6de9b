/*
 * Formats twice: once to measure, once to write.
 */
#include "core/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string format_text(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The measuring pass uses up its list, so args is kept for the second.
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  // A negative count is a formatting error and gives an empty string.
  if (needed > 0) {
    out.resize(static_cast<std::size_t>(needed));
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  }
  va_end(args);
  return out;
}
