// printf-style formatting into std::string: the system's messages are C
// format texts, and this produces exactly their bytes without fixed buffers.
#pragma once
#include <string>

#if defined(__GNUC__)
#define WADRO_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define WADRO_PRINTF(fmt_index, first_arg)
#endif

std::string format_text(const char* fmt, ...) WADRO_PRINTF(1, 2);
