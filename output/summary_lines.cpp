/*
 * Formats aligned label and value lines, writes them to an open file, and joins the warnings that
 * apply into one text with their count.
 */
#include "output/summary_lines.h"

#include <cstdio>

#include "core/file_object.h"
#include "core/text_format.h"

std::string dotted_value_text(const std::string& label, double value, int decimals, int extra_newlines) {
  const std::string number = decimals == 4 ? format_text("%14.4lf", value) : format_text("%14.2lf", value);
  const std::size_t point = number.find('.');
  // Text without a point, such as an infinity, is aligned by its end.
  const std::size_t d = point == std::string::npos ? number.size() : point;
  std::string line = label;
  line += ' ';
  if (label.size() < 49) line.append(49 - label.size(), '.');
  // The label part fills 50 columns. For 1234.50 the point is at index 11, so 4 blanks follow and
  // it lands in column 66.
  line.append(d <= 14 ? 15 - d : 1, ' ');
  line += number;
  line.append(static_cast<std::size_t>(1 + (extra_newlines > 0 ? extra_newlines : 0)), '\n');
  return line;
}

int print_dotted_value(file_object& f, const std::string& label, double value, int decimals, int extra_newlines) {
  if (f.file == nullptr) return 0;
  const std::string line = dotted_value_text(label, value, decimals, extra_newlines);
  return static_cast<int>(std::fwrite(line.data(), 1, line.size(), f.file));
}

summary_warnings given_warnings(std::initializer_list<summary_warning> list) {
  summary_warnings w;
  for (const summary_warning& item : list) {
    if (!item.given) continue;
    ++w.count;
    w.text += item.text;
  }
  return w;
}
