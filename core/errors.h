// The one way every failure is reported: a code (with its slots) in the
// program-wide error record, printed with the code's fixed message on the
// console and in the run's summary file.
#pragma once
#include <cstdio>
#include <string>

#include "core/file_object.h"
#include "core/text_format.h"  // WADRO_PRINTF

struct error_record {
  int code = 0;       // 0 = none; 1..136 have messages; 4000 = raiser printed its own
  int fatal = 0;      // set by report_error for every code > 0, cleared for warnings
  int terminate = 0;  // with fatal: end with the termination line and key wait
  int value1 = 0;     // first number shown by some codes
  int value2 = 0;     // second number shown by some codes
  std::string file_kind;  // first text slot (kind of file, card or series name)
  std::string file_path;  // second text slot (usually the file name)
};

extern error_record global_error;  // the one program-wide record
extern file_object* report_file;   // summary file, null until opened
extern int pause_flag;             // PAUSE card: wait for a key at the end
extern int output_mode;            // print_message: 0 console, 1 log file, 2 HTML
extern std::FILE* message_log_file;  // print_message target in mode 1
extern bool console_quiet;         // SUPER_QUIET card: print_message silent

// Lowest and highest codes of the message table.
inline constexpr int first_error_code = 1;
inline constexpr int last_error_code = 136;

// Reports rec: prints "\n" and the code's message (console and summary
// file), sets fatal (cleared again for warnings), and puts code back to 0
// unless the report ends the program (fatal and terminate).
void report_error(error_record* rec);
// The message text of rec's code with its slots filled; "" for codes
// without text (0, negatives, 129, above 136).
std::string error_message_text(const error_record& rec);
// True for the warning codes (fatal is cleared after printing).
bool is_warning_code(int code);
// With pause_flag set: prompt on stderr and read one character from stdin.
void pause_for_key();
// Writes text as data (never as a format) to the console and, once the
// summary file is open, to the summary file, as the reporter prints its
// lines. Write failures are ignored.
void write_report_text(const std::string& text);
// printf-style console printer (see output_mode and console_quiet).
int print_message(const char* fmt, ...) WADRO_PRINTF(1, 2);

// --- Raisers: the shapes in which code fills the record -----------------

// Puts kind and path in the text slots, v1 and v2 in the number slots, and
// reports code.
void raise_input_error(int code, const std::string& kind, const std::string& path, int v1 = 0, int v2 = 0);
// Prints the reader's own message on the console, then reports code 4000.
void raise_own_message(const std::string& text);
// Reports code 4000 for a message already printed.
void raise_4000();
// Leaves code (with value1 in its number slot) standing as a fatal error,
// unreported: the run driver's check after the step reports it and stops.
void set_fatal_error(int code, int value1 = 0);
