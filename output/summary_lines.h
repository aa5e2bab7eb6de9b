// The label-dots-value line of the summary file's balance sections.
#pragma once
#include <initializer_list>
#include <string>

struct file_object;

// The line for `label` and `value` printed with "%14.<decimals>lf"
// (decimals 2 or 4): the label, a blank and dots up to column 50, blanks that
// put the value's decimal point in column 66, then 1 + `extra_newlines`
// newlines. A label of 49 characters or more gets no dots.
std::string dotted_value_text(const std::string& label, double value, int decimals, int extra_newlines);

// Writes that line to `f` (nothing when it is not open); returns the number
// of characters written.
int print_dotted_value(file_object& f, const std::string& label, double value, int decimals, int extra_newlines);

// One warning of a summary's warning list: whether it is given, and its
// lines (none: the warning is counted without text).
struct summary_warning {
  bool given = false;
  const char* text = "";
};

// The lines of the given warnings, in the list's order, and their count.
struct summary_warnings {
  std::string text;
  int count = 0;
};
summary_warnings given_warnings(std::initializer_list<summary_warning> list);

// The warning of channel depths that left a look-up-table cross section
// (above its table's top row) in the event or the run.
inline constexpr const char* xsec_range_warning =
    "-Depths exceeded the range of look-up table X-section data.\n"
    " This is usually a source of error, particularly near hydrograph peaks.\n";
