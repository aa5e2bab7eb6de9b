// The lexical rules of every input format: the line reader and the routines
// that cut the next value from the front of a line. Values are separated by
// space, tab, comma and line feed; a double quote opens a token that may
// hold separators. Every routine is re-entrant.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "core/file_object.h"

// Buffer size of the line reader: a line is delivered in pieces of at most
// input_line_size - 1 characters.
inline constexpr int input_line_size = 25000;

// Reads the next line (at most 24,999 characters; a longer line comes in
// pieces), drops the trailing LF and one CR before it, and applies the
// installed line filter. 1 when a line was read,
// 0 at end of file or on a read failure (line is then empty).
int read_input_line(std::string& line, file_object& f);
// The same with the caller's buffer size (pieces of at most size - 1).
int read_input_line_n(std::string& line, file_object& f, int size);

// Reads the next line whatever its length: drops the trailing LF and one CR
// before it and applies the installed line filter. 1 when a line was read,
// 0 at end of file or on a read failure (line is then empty).
int read_whole_input_line(std::string& line, file_object& f);

// Cuts the next token into token (empty when 0 is returned).
int next_token(std::string& line, std::string& token);
// Cuts the next token and converts it like "%lf"; value is 0 first.
int next_double(std::string& line, double* value);
int next_double(std::string& line, double& value);
// The same with "%d".
int next_int(std::string& line, int* value);
int next_int(std::string& line, int& value);

// What a checked number reader found at the front of a line.
enum class number_read {
  none,          // no token left on the line
  number,        // the whole token is a finite number in range
  not_a_number,  // a word, nan, inf, a number beyond the type's range, or
                 // a number followed by other characters
};
// Cuts the next token like next_double and tells what it held: the value
// (0 unless number_read::number) and, when token is given, the token as
// read, for a message naming it. The token is removed from the line in
// every case but none.
number_read next_finite_double(std::string& line, double& value, std::string* token = nullptr);
// The same for a base-10 int (optional sign, digits only).
number_read next_whole_int(std::string& line, int& value, std::string* token = nullptr);

// The numeric beginning of token converted like "%lf" (strtod): true with
// the value when the token begins with a number that a finite double holds
// without overflow or underflow; false otherwise (value untouched).
bool leading_double(std::string_view token, double& value);
// True when token, after white space and a sign, begins with a hexadecimal
// prefix (0x or 0X): strtod reads "0x1A" as 26, but no input of the model
// writes numbers in base 16, so every reader of numbers refuses the form.
bool hexadecimal_form(std::string_view token);
// The one reader of a number every input takes: the whole token (white
// space around it aside) as a finite base-10 double, with an optional sign,
// a fraction and an exponent ("+1", "-9999", "2.5E-3"). False (value
// untouched) for anything else: a word, a base-16 form ("0x10"), "inf",
// "nan", a number beyond a double's range, or a number followed by other
// characters ("1.5x").
bool whole_double(std::string_view token, double& value);
// The whole token as a base-10 int like strtol (optional sign, digits):
// true with the value; false for any other character or a number outside
// the range of int (value untouched).
bool whole_int(std::string_view token, int& value);

// The one check of what a line holds after the values its record takes:
// true, with the token as written, when the next token of `rest` (cut at
// the separators above) is a whole number - one value more than the record
// takes. A decimal comma makes two numbers of one ("0,30" is 0 and 30), so
// every reader that takes a fixed number of values from a line asks this
// of what is left of it. Words and notes after the values ("# mm/h",
// "measured 2004") are allowed: false.
bool number_after_values(std::string_view rest, std::string& token);
// A record whose last values may be left out cannot tell "11,9" (a decimal
// comma) from the two values 11 and 9 by their count. True, with the word,
// when a blank-separated word of `line` is two whole numbers joined by one
// comma ("11,9", "-3,25"): written so, it is a decimal comma. Values
// separated by commas alone ("1,11.9,0") or by a comma and a blank are not
// such a word, nor is a word of a note (from a word that begins with '#').
bool decimal_comma_word(std::string_view line, std::string& word);
// The words every refusal of such a number ends with, naming the token:
// "(a decimal comma, as in 0,30, is no decimal point: write 0.30)".
std::string decimal_comma_hint();

// Index of the first character of the second word (words separated by
// space, tab or LF); fewer than two words: index of the last character;
// an empty text gives 0.
std::size_t second_word(const std::string& text);
// 1 when the first tokens of both texts are equal regardless of case
// (two texts without tokens are equal), else 0.
int same_keyword(const std::string& a, const std::string& b);
// text with its letters in lower case.
std::string lower_case(std::string text);
// Removes one leading and one trailing double quote, in place.
void trim_quotes(std::string& text);
// Removes the first n characters; n of 0 or more than the length empties
// the text. -1 when the text is empty, else 0.
int drop_leading_chars(std::string& text, int n);

// A change the line readers make to every line they deliver: the running
// run's replacement keys. A run installs its own filter for its duration
// (set_line_filter) and removes it at its end; outside a run lines are
// delivered as read.
class line_filter {
 public:
  virtual ~line_filter() = default;
  virtual void apply(std::string& line) = 0;
};
// Installs filter (null: none) and returns the one it replaces.
line_filter* set_line_filter(line_filter* filter);
// Applies the installed filter to line, if any.
void filter_input_line(std::string& line);
// Installs a filter for the life of the object, then puts back the one it
// replaced.
class scoped_line_filter {
 public:
  explicit scoped_line_filter(line_filter* filter) : previous_(set_line_filter(filter)) {}
  ~scoped_line_filter() { set_line_filter(previous_); }
  scoped_line_filter(const scoped_line_filter&) = delete;
  scoped_line_filter& operator=(const scoped_line_filter&) = delete;

 private:
  line_filter* previous_;
};
