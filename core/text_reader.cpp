#include "core/text_reader.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

line_filter* installed_filter = nullptr;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n'; }

std::size_t skip_separators(const std::string& text, std::size_t pos) {
  while (pos < text.size() && is_separator(text[pos])) ++pos;
  return pos;
}

// The C conversions skip this white space before a number.
bool only_white_space(const std::string& text) {
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Finds the unquoted token at the front of line for the number readers.
// Returns false (line untouched) when there is no token or it is white
// space only; else gives the token and the length of the consumed part.
bool cut_number_token(const std::string& line, std::string& token, std::size_t& consumed) {
  std::size_t start = skip_separators(line, 0);
  if (start >= line.size()) return false;
  std::size_t end = start;
  while (end < line.size() && !is_separator(line[end])) ++end;
  token.assign(line, start, end - start);
  if (only_white_space(token)) return false;
  consumed = skip_separators(line, end);
  return true;
}

// Whether the significand of a decimal number text (the part before an
// exponent) has a digit other than 0.
bool nonzero_significand(std::string_view text) {
  for (char c : text) {
    if (c == 'e' || c == 'E') return false;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

// The token without the white space (CR, form feed, vertical tab) the
// separators leave around it.
std::string_view without_white_space(std::string_view token) {
  while (!token.empty() && std::isspace(static_cast<unsigned char>(token.front()))) token.remove_prefix(1);
  while (!token.empty() && std::isspace(static_cast<unsigned char>(token.back()))) token.remove_suffix(1);
  return token;
}

}  // namespace

bool hexadecimal_form(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && std::isspace(static_cast<unsigned char>(token[i]))) ++i;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  return i + 1 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X');
}

bool leading_double(std::string_view token, double& value) {
  // Most tokens are plain decimal numbers, which from_chars converts exactly
  // as strtod does. It is trusted only when it took the whole token and the
  // result is a normal number above the smallest one or a true zero: strtod
  // also reads a leading '+', white space and hexadecimal forms, and reports
  // an underflow to a subnormal or to zero as a range error; all of those go
  // to strtod.
  double v = 0.0;
  const char* first = token.data();
  const char* last = first + token.size();
  const auto [stop, ec] = std::from_chars(first, last, v);
  if (ec == std::errc() && stop == last && std::isfinite(v) &&
      (std::fabs(v) > DBL_MIN || (v == 0.0 && !nonzero_significand(token)))) {
    value = v;
    return true;
  }
  // A hexadecimal form is no number here ("0x1A" would be 26).
  if (hexadecimal_form(token)) return false;
  const std::string text(token);
  char* end = nullptr;
  errno = 0;
  v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || errno == ERANGE || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool whole_double(std::string_view token, double& value) {
  token = without_white_space(token);
  if (token.empty()) return false;
  double v = 0.0;
  if (!leading_double(token, v)) return false;
  // leading_double took the numeric beginning; the number must end the token.
  const char* last = token.data() + token.size();
  double check = 0.0;
  if (std::from_chars(token.data(), last, check).ptr != last) {
    const std::string text(token);
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
  }
  value = v;
  return true;
}

bool whole_int(std::string_view token, int& value) {
  int v = 0;
  const char* first = token.data();
  const char* last = first + token.size();
  const auto [stop, ec] = std::from_chars(first, last, v);
  if (ec == std::errc() && stop == last && !token.empty()) {
    value = v;
    return true;
  }
  // strtol also takes a leading '+' (and stops at a NUL the token holds).
  if (token.empty()) return false;
  const std::string text(token);
  char* end = nullptr;
  errno = 0;
  const long w = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || w < INT_MIN || w > INT_MAX) return false;
  value = static_cast<int>(w);
  return true;
}

bool number_after_values(std::string_view rest, std::string& token) {
  std::size_t pos = 0;
  while (pos < rest.size() && is_separator(rest[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < rest.size() && !is_separator(rest[pos])) ++pos;
  double ignored = 0.0;
  if (pos == start || !whole_double(rest.substr(start, pos - start), ignored)) return false;
  token = std::string(without_white_space(rest.substr(start, pos - start)));
  return true;
}

bool decimal_comma_word(std::string_view line, std::string& word) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  auto digits = [](std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
      if (c < '0' || c > '9') return false;
    return true;
  };
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && blank(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !blank(line[pos])) ++pos;
    std::string_view w = line.substr(start, pos - start);
    if (!w.empty() && w[0] == '#') return false;  // a note
    std::string_view number = w;
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) number.remove_prefix(1);
    const std::size_t comma = number.find(',');
    if (comma != std::string_view::npos && digits(number.substr(0, comma)) && digits(number.substr(comma + 1))) {
      word = std::string(w);
      return true;
    }
  }
  return false;
}

std::string decimal_comma_hint() { return "(a decimal comma, as in 0,30, is no decimal point: write 0.30)"; }

int read_input_line_n(std::string& line, file_object& f, int size) {
  line.clear();
  if (f.file == nullptr || std::feof(f.file)) return 0;
  if (size < 2) size = 2;  // room for one character: a smaller buffer reads nothing
  line.resize(static_cast<std::size_t>(size));
  if (std::fgets(line.data(), size, f.file) == nullptr) {
    line.clear();
    return 0;
  }
  line.resize(std::strlen(line.c_str()));
  if (line.empty()) return 0;
  bool line_ended = false;
  if (line.back() == '\n') {
    line.pop_back();
    line_ended = true;
  }
  // A CR before the LF (or at the end of the file) belongs to the line end;
  // a CR at the end of a piece of a long line is text.
  if ((line_ended || std::feof(f.file)) && !line.empty() && line.back() == '\r') line.pop_back();
  filter_input_line(line);
  return 1;
}

std::string lower_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

line_filter* set_line_filter(line_filter* filter) {
  line_filter* previous = installed_filter;
  installed_filter = filter;
  return previous;
}

void filter_input_line(std::string& line) {
  if (installed_filter != nullptr) installed_filter->apply(line);
}

int read_input_line(std::string& line, file_object& f) {
  return read_input_line_n(line, f, input_line_size);
}

int read_whole_input_line(std::string& line, file_object& f) {
  line.clear();
  if (f.file == nullptr) return 0;
  int c = std::getc(f.file);
  if (c == EOF) return 0;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(f.file);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  filter_input_line(line);
  return 1;
}

int next_token(std::string& line, std::string& token) {
  token.clear();
  std::size_t pos = skip_separators(line, 0);
  if (pos >= line.size()) return 0;
  bool quoted = false;
  if (line[pos] == '"') {
    quoted = true;
    line[pos] = ' ';
    ++pos;
  }
  std::size_t end = pos;
  if (quoted) {
    while (end < line.size() && line[end] != '"') ++end;
    token.assign(line, pos, end - pos);
    if (end < line.size()) line[end] = ' ';
  } else {
    while (end < line.size() && !is_separator(line[end])) ++end;
    token.assign(line, pos, end - pos);
  }
  if (token.empty()) return 0;
  line.erase(0, skip_separators(line, end));
  return 1;
}

int next_double(std::string& line, double& value) {
  value = 0.0;
  std::string token;
  std::size_t consumed = 0;
  if (!cut_number_token(line, token, consumed)) return 0;
  // "%lf" conversion of the token's numeric beginning; a value that cannot
  // be held as a finite double (nan, inf, out of range) counts as no number.
  leading_double(token, value);
  line.erase(0, consumed);
  return 1;
}

number_read next_finite_double(std::string& line, double& value, std::string* token) {
  value = 0.0;
  std::string cut;
  std::size_t consumed = 0;
  if (token != nullptr) token->clear();
  if (!cut_number_token(line, cut, consumed)) return number_read::none;
  line.erase(0, consumed);
  const std::string text(without_white_space(cut));
  double v = 0.0;
  if (token != nullptr) *token = text;
  if (!whole_double(text, v)) return number_read::not_a_number;
  value = v;
  return number_read::number;
}

number_read next_whole_int(std::string& line, int& value, std::string* token) {
  value = 0;
  std::string cut;
  std::size_t consumed = 0;
  if (token != nullptr) token->clear();
  if (!cut_number_token(line, cut, consumed)) return number_read::none;
  line.erase(0, consumed);
  const std::string_view text = without_white_space(cut);
  if (token != nullptr) *token = text;
  int v = 0;
  if (!whole_int(text, v)) return number_read::not_a_number;
  value = v;
  return number_read::number;
}

int next_double(std::string& line, double* value) {
  double v = 0.0;
  int result = next_double(line, v);
  if (value != nullptr) *value = v;
  return result;
}

int next_int(std::string& line, int& value) {
  value = 0;
  std::string token;
  std::size_t consumed = 0;
  if (!cut_number_token(line, token, consumed)) return 0;
  // "%d" conversion of the token's numeric beginning; a number outside the
  // range of int counts as no number.
  char* stop = nullptr;
  errno = 0;
  long v = std::strtol(token.c_str(), &stop, 10);
  if (stop != token.c_str() && errno != ERANGE && v >= INT_MIN && v <= INT_MAX) value = static_cast<int>(v);
  line.erase(0, consumed);
  return 1;
}

int next_int(std::string& line, int* value) {
  int v = 0;
  int result = next_int(line, v);
  if (value != nullptr) *value = v;
  return result;
}

std::size_t second_word(const std::string& text) {
  if (text.empty()) return 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  int words = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!blank(text[i]) && (i == 0 || blank(text[i - 1]))) {
      if (++words == 2) return i;
    }
  }
  return text.size() - 1;
}

int same_keyword(const std::string& a, const std::string& b) {
  std::string line_a = a, line_b = b, word_a, word_b;
  next_token(line_a, word_a);
  next_token(line_b, word_b);
  if (word_a.size() != word_b.size()) return 0;
  for (std::size_t i = 0; i < word_a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(word_a[i])) !=
        std::tolower(static_cast<unsigned char>(word_b[i]))) {
      return 0;
    }
  }
  return 1;
}

void trim_quotes(std::string& text) {
  if (text.empty()) return;
  if (text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
}

int drop_leading_chars(std::string& text, int n) {
  if (text.empty()) return -1;
  if (n <= 0 || static_cast<std::size_t>(n) > text.size()) {
    text.clear();
  } else {
    text.erase(0, static_cast<std::size_t>(n));
  }
  return 0;
}
