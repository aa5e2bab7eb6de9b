// Replacement parameters: one set of input files serves many runs. Any input
// line may hold a key, a name in square brackets such as [ROUGH1]; before the
// line is parsed the key is replaced by a value printed with a printf-style
// format. Keys and formats come from a parameter list file, the values from
// one line of a value file.
//
// The list and the switches belong to the run. A caller may hand a run a
// prepared state: calibration its trial values, batch mode the value line of
// each run.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/file_object.h"
#include "core/text_reader.h"

// Limits of the list and value files (characters, terminator not counted).
inline constexpr std::size_t replace_key_limit = 27;
inline constexpr std::size_t replace_format_limit = 11;
inline constexpr std::size_t replace_string_limit = 249;
inline constexpr std::size_t replace_list_line_limit = 254;
inline constexpr std::size_t replace_value_line_limit = 1023;
// Longest line that a substitution may produce.
inline constexpr std::size_t replace_result_limit = 19999;

// Parameter types.
inline constexpr int replace_type_int = 0;
inline constexpr int replace_type_double = 1;
inline constexpr int replace_type_string = 2;

// One parameter of the list file.
struct replace_param {
  std::string key;     // the key with its brackets, e.g. [ROUGH1]
  int key_length = 0;  // characters of key
  std::string format;  // printf-style format without quotes, e.g. %4.2lf
  int type = -1;       // 0 integer, 1 double, 2 string; -1 while being built
  double double_value = 0.0;
  int int_value = 0;
  std::string string_value;
  int used = 0;        // substituted at least once since the values were read
};

// The replacement parameters of one run: the list, the values read for it
// and the switch. Installed as the run's line filter, it substitutes keys in
// every input line while it is on.
struct replacement_state : line_filter {
  // The list in list-file order (empty when no list was read).
  std::vector<replace_param> list;
  // 1 once a value line was read; every line reader then substitutes keys.
  int on = 0;
  // Substitutions since the value line was read or the count last printed.
  int count = 0;
  // Value-file line to use, counted from 0 (REPLACE_LINE n stores n - 1).
  int line_index = 0;

  void apply(std::string& line) override;
};

// Empties the list, then builds it from the list file. 0 or -1, naming the
// file and line: a file that cannot be opened or is no regular file, a
// count that is not a whole number of 0 or more, fewer parameter lines than
// the count, a rejected line, or non-blank lines after the count's last.
int read_replace_params(replacement_state& r, const std::string& path);
// Parses one list-file line and appends its parameter. 0 or -1.
int add_replace_param(replacement_state& r, const std::string& line);
// Fills the values from the chosen line of the value file and switches
// replacement on. 0 or -1.
int read_replace_values(replacement_state& r, const std::string& path);
// When a key starts at position: replaces it by its value, sets length to
// the new length of the line and returns 1. No key there: 0, line unchanged.
// A result longer than replace_result_limit is refused with a message and
// the error code 4000 (not reported): -1, line unchanged.
int replace_pair_in_line(replacement_state& r, std::string& line, std::size_t position, std::size_t& length);
// Offers every "[" of text to replace_pair_in_line, left to right, printing
// "Error: unable to match replace pair: %s\n" for each "[" that starts no key.
void replace_pairs_in_string(replacement_state& r, std::string& text);
// The value table, to file (when open) and, unless quiet is 1, the console.
void print_replacement_values(const replacement_state& r, file_object& file, int quiet);
// The substitution statistics, likewise; then the count goes back to 0.
void print_replacement_usage(replacement_state& r, file_object& file, int quiet);
