#include "input/replacement.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/text_format.h"
#include "core/text_reader.h"

namespace {

const char* const bad_line_message =
    "Error: Improperly formatted line in the replacement parameter file\nline:%s\n";

// Reads one whole line of a list or value file without substitution (these
// files define the keys), dropping the LF and a CR before it.
bool read_raw_line(file_object& f, std::string& line) {
  line.clear();
  if (f.file == nullptr) return false;
  char buffer[4096];
  bool any = false;
  while (std::fgets(buffer, sizeof buffer, f.file) != nullptr) {
    any = true;
    line += buffer;
    if (!line.empty() && line.back() == '\n') break;
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The one conversion a format may hold: %[flags][width][.precision][length]c
// with c one of d, f, s fitting the type. The printf format rebuilt without
// the length modifier goes to printf with an int, a double or a text.
bool parse_format(const std::string& format, int type, std::string& printf_format) {
  if (format.size() < 2 || format[0] != '%') return false;
  const char conversion = format.back();
  const char wanted = type == replace_type_int ? 'd' : type == replace_type_double ? 'f' : 's';
  if (conversion != wanted) return false;
  const char* allowed_flags = type == replace_type_int ? "-+ 0" : type == replace_type_double ? "-+ #0" : "-";
  std::size_t i = 1;
  const std::size_t end = format.size() - 1;
  std::string body = "%";
  while (i < end && std::strchr(allowed_flags, format[i]) != nullptr) body += format[i++];
  auto digits = [&](std::string& out) {
    std::size_t start = i;
    while (i < end && format[i] >= '0' && format[i] <= '9') ++i;
    out.assign(format, start, i - start);
    return out.empty() || std::strtoul(out.c_str(), nullptr, 10) <= replace_result_limit;
  };
  std::string width;
  if (!digits(width) || (!width.empty() && width[0] == '0')) return false;  // a 0 here is a flag
  body += width;
  if (i < end && format[i] == '.') {
    ++i;
    std::string precision;
    if (!digits(precision)) return false;
    body += "." + precision;
  }
  // Length modifiers that name the type the value is held in.
  std::string length(format, i, end - i);
  if (type == replace_type_int && !(length.empty() || length == "l" || length == "ll" || length == "h")) return false;
  if (type == replace_type_double && !(length.empty() || length == "l")) return false;
  if (type == replace_type_string && !length.empty()) return false;
  printf_format = body + conversion;
  return true;
}

// The value of a parameter printed with its format.
std::string formatted_value(const replace_param& p) {
  std::string printf_format;
  if (!parse_format(p.format, p.type, printf_format)) return std::string();
  switch (p.type) {
    case replace_type_int: return format_text(printf_format.c_str(), p.int_value);
    case replace_type_double: return format_text(printf_format.c_str(), p.double_value);
    default: return format_text(printf_format.c_str(), p.string_value.c_str());
  }
}

void write_both(file_object& file, int quiet, const std::string& file_text, const std::string& console_text) {
  if (file.file != nullptr) std::fputs(file_text.c_str(), file.file);
  if (quiet != 1) print_message("%s", console_text.c_str());
}

}  // namespace

void replacement_state::apply(std::string& line) {
  if (on) replace_pairs_in_string(*this, line);
}

int add_replace_param(replacement_state& r, const std::string& line) {
  const std::size_t open = line.rfind('[');
  const std::size_t close = line.rfind(']');
  if (line.empty() || open == std::string::npos || close == std::string::npos || close < open) {
    print_message(bad_line_message, line.c_str());
    return -1;
  }
  replace_param p;
  p.key = line.substr(open, close - open + 1);
  if (p.key.size() > replace_key_limit) {
    print_message(bad_line_message, line.c_str());
    print_message("---> The key may hold at most %zu characters\n", replace_key_limit);
    return -1;
  }
  p.key_length = static_cast<int>(p.key.size());
  std::string rest = line.substr(close + 1);
  next_token(rest, p.format);
  // The type is decided by the last of the letters d, f and s.
  const std::size_t last = p.format.find_last_of("dfs");
  if (last != std::string::npos) {
    const char letter = p.format[last];
    p.type = letter == 'd' ? replace_type_int : letter == 'f' ? replace_type_double : replace_type_string;
  }
  std::string printf_format;
  if (p.type < 0 || !parse_format(p.format, p.type, printf_format)) {
    print_message(bad_line_message, line.c_str());
    print_message("---> The format must be a C-style format in quotes, such as \"%%4.2lf\"\n");
    return -1;
  }
  if (p.format.size() > replace_format_limit) {
    print_message(bad_line_message, line.c_str());
    print_message("---> The format may hold at most %zu characters\n", replace_format_limit);
    return -1;
  }
  r.list.push_back(std::move(p));
  return 0;
}

int read_replace_params(replacement_state& r, const std::string& path) {
  r.list.clear();
  file_object f;
  if (!file_open(f, path, "r")) {
    print_message("Error: unable to open the replace parameter file.\n");
    print_message("Error: the parameter list file %s cannot be opened.\n", path.c_str());
    return -1;
  }
  if (const std::string why = not_a_regular_file(f.name); !why.empty()) {
    print_message("Error: unable to open the replace parameter file.\n");
    print_message("Error: the parameter list file %s is %s, not a file.\n", path.c_str(), why.c_str());
    file_close(f);
    return -1;
  }
  // The count is read as "%d\n" would take it: blanks and blank lines
  // before it and after it are skipped. It must be a whole number.
  int line_number = 1;
  std::string count_token;
  int c = std::getc(f.file);
  for (; c != EOF && std::isspace(c); c = std::getc(f.file))
    if (c == '\n') ++line_number;
  for (; c != EOF && !std::isspace(c); c = std::getc(f.file)) count_token.push_back(static_cast<char>(c));
  const int count_line = line_number;
  for (; c != EOF && std::isspace(c); c = std::getc(f.file))
    if (c == '\n') ++line_number;
  if (c != EOF) std::ungetc(c, f.file);
  int count = 0;
  if (count_token.empty() || !whole_int(count_token, count) || count < 0) {
    print_message("Error: unable to read the number of parameters in the parameter list file\n");
    if (count_token.empty()) {
      print_message("Error: the parameter list file %s is empty.\n", path.c_str());
    } else {
      print_message("Error: parameter list file %s, line %d: the number of parameters is \"%s\", not a whole number "
                    "of 0 or more.\n",
                    path.c_str(), count_line, count_token.c_str());
    }
    file_close(f);
    return -1;
  }
  // A rejected line is reported and reading goes on, so that every bad line
  // is named; the list is refused at the end, since the values of the
  // parameters after it would land one place off.
  int rejected = 0;
  std::string line;
  for (int i = 0; i < count; ++i) {
    if (!read_raw_line(f, line)) {
      print_message("Error: unexpected end of parameter list file after %d parameters. Expecting %d\n", i, count);
      print_message("Error: the parameter list file %s ends at line %d; line %d gives %d parameters.\n", path.c_str(),
                    std::max(line_number - 1, count_line), count_line, count);
      file_close(f);
      return -1;
    }
    ++line_number;
    if (line.size() > replace_list_line_limit) {
      print_message(bad_line_message, line.c_str());
      print_message("---> A line may hold at most %zu characters\n", replace_list_line_limit);
      ++rejected;
      continue;
    }
    if (add_replace_param(r, line) != 0) ++rejected;
  }
  // A parameter line after the count's last would never be replaced: the
  // count does not match the lines.
  while (rejected == 0 && read_raw_line(f, line)) {
    if (line.find_first_not_of(" \t\r\f\v") == std::string::npos) {
      ++line_number;
      continue;
    }
    print_message("Error: parameter list file %s, line %d: line %d gives %d parameters, but more lines follow: %s\n",
                  path.c_str(), line_number, count_line, count, line.c_str());
    ++rejected;
  }
  file_close(f);
  return rejected == 0 ? 0 : -1;
}

int read_replace_values(replacement_state& r, const std::string& path) {
  if (r.line_index < 0) {
    print_message("Error: replacement value line %d does not exist; lines are counted from 1\n",
                  r.line_index + 1);
    return -1;
  }
  file_object f;
  if (!file_open(f, path, "r")) {
    print_message("Error: unable to open the value file %s", path.c_str());
    return -1;
  }
  // The chosen line, or the last line of a shorter file.
  std::string values;
  std::string line;
  int line_number = 0;  // of the line used, counted from 1
  for (int i = 0; i <= r.line_index && read_raw_line(f, line); ++i) {
    values = line;
    line_number = i + 1;
  }
  file_close(f);
  if (values.size() > replace_value_line_limit) {
    print_message("Error: the line of the value file %s holds more than %zu characters\n", path.c_str(),
                  replace_value_line_limit);
    return -1;
  }
  // Every value must be there and be whole: a number that does not read as
  // one would put 0 or part of it into the input silently. Nothing is
  // changed before all of them are read.
  std::vector<replace_param> read = r.list;
  for (replace_param& p : read) {
    p.used = 0;
    std::string token;
    if (next_token(values, token) != 1 || token.empty()) {
      print_message("Error: the value file %s gives no value for %s on line %d\n", path.c_str(), p.key.c_str(),
                    line_number);
      return -1;
    }
    if (p.type == replace_type_int) {
      int v = 0;
      if (!whole_int(token, v)) {
        print_message("Error: value file %s, line %d: the value %s of %s is not a whole number\n", path.c_str(),
                      line_number, token.c_str(), p.key.c_str());
        return -1;
      }
      p.int_value = v;
    } else if (p.type == replace_type_double) {
      double v = 0.0;
      if (!whole_double(token, v)) {
        print_message("Error: value file %s, line %d: the value %s of %s is not a number\n", path.c_str(),
                      line_number, token.c_str(), p.key.c_str());
        return -1;
      }
      p.double_value = v;
    } else {
      if (token.size() > replace_string_limit) {
        print_message("Error: the value %s of %s holds more than %zu characters\n", token.c_str(), p.key.c_str(),
                      replace_string_limit);
        return -1;
      }
      p.string_value = token;
    }
  }
  // A number after the last value is one the list has no key for: a decimal
  // comma ("0,30") would give the rest of the line to the wrong keys.
  if (std::string extra; number_after_values(values, extra)) {
    print_message("Error: value file %s, line %d: the number %s follows the %zu values of the parameter list; "
                  "the line holds one value per parameter %s\n",
                  path.c_str(), line_number, extra.c_str(), read.size(), decimal_comma_hint().c_str());
    return -1;
  }
  r.list = std::move(read);
  r.count = 0;
  r.on = 1;
  return 0;
}

int replace_pair_in_line(replacement_state& r, std::string& line, std::size_t position, std::size_t& length) {
  for (replace_param& p : r.list) {
    const std::size_t n = static_cast<std::size_t>(p.key_length);
    if (line.compare(position, n, p.key) != 0) continue;
    std::string value = formatted_value(p);
    const std::size_t after = position + n;
    if (position + value.size() + (line.size() - after) > replace_result_limit) {
      print_message("Error: replacing %s makes the line longer than %zu characters: %s\n", p.key.c_str(),
                    replace_result_limit, line.c_str());
      global_error.code = 4000;
      return -1;
    }
    line = line.substr(0, position) + value + line.substr(after);
    length = line.size();
    ++r.count;
    p.used = 1;
    return 1;
  }
  return 0;
}

void replace_pairs_in_string(replacement_state& r, std::string& text) {
  std::size_t length = text.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != '[') continue;
    const int result = replace_pair_in_line(r, text, i, length);
    if (result < 0) return;  // refused: the rest of the line stays as it is
    if (result == 0) print_message("Error: unable to match replace pair: %s\n", text.c_str());
  }
}

void print_replacement_values(const replacement_state& r, file_object& file, int quiet) {
  write_both(file, quiet, "\nUsing replacement values:\n", "\nUsing replacement values:\n");
  for (const replace_param& p : r.list) {
    const std::string value = formatted_value(p) + "\n";
    write_both(file, quiet, format_text("  %-14s = ", p.key.c_str()) + value,
               format_text(" %-14s = ", p.key.c_str()) + value);
  }
  write_both(file, quiet, "\n", "\n");
}

void print_replacement_usage(replacement_state& r, file_object& file, int quiet) {
  const std::string total = format_text("\nTotal times a value was replaced: %d\n\n", r.count);
  write_both(file, quiet, total, total);
  write_both(file, quiet, "\nWas replacement value used?:\n", "\nWas replacement value used?:\n");
  for (const replace_param& p : r.list) {
    const char* answer = p.used ? "Yes\n" : "No\n";
    write_both(file, quiet, format_text("  %-14s = ", p.key.c_str()) + answer,
               format_text(" %-14s = ", p.key.c_str()) + answer);
  }
  write_both(file, quiet, "\n", "\n");
  r.count = 0;
}
