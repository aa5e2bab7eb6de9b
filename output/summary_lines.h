// The label-dots-value line of the summary file's balance sections.
#pragma once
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
