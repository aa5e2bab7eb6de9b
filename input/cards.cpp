/*
 * Turns the cards of a project file into values in the run's records. One static table gives a
 * card word its kind, targets, switches and default; a second gives a record field its name, type,
 * text limit and address, so that rows reach fields by name. For each card, find_card gives the
 * row, and apply_card takes that row with the rest of the line and stores the values by kind or
 * calls the row's handler. clear_card_records comes before the cards, since it wipes the records
 * and lays down the defaults. A refused value sets global_error and state.stop.
 */
#include "input/cards.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "channel/elevation_series.h"
#include "core/errors.h"
#include "core/run_info.h"
#include "core/text_reader.h"
#include "core/time_series.h"
#include "input/replacement.h"
#include "run/run_lists.h"
#include "core/threads.h"

namespace {

// ---------------------------------------------------------------------------
// Field access

template <typename T>
T* field_address(card_reader_state& state, std::string_view name) {
  // Names such as "settings.rows" are looked up among card_fields(), and the field's address
  // function turns the caller's records into a pointer into them. The cast from void* is not
  // checked against field->type, so T must be the type the field was listed with: int for an
  // integer field, double for a real one. An unlisted name gives null, which callers test before
  // they write.
  const card_field* field = find_card_field(name);
  if (field == nullptr) return nullptr;
  return static_cast<T*>(field->address(state.records));
}

// Writes an int field by name. An empty name means that the row has no such switch. A name that
// card_fields() does not list is skipped as well, without a message, so a new switch must be added
// to that list before a row can turn it on.
void set_int(card_reader_state& state, std::string_view name, int value) {
  if (name.empty()) return;
  if (int* f = field_address<int>(state, name)) *f = value;
}

// Sets the one or two switches of a row to 1, then the cleared one to 0. The clearing lets a card
// undo part of an earlier one: XYBDYOUTPUT_MASK turns on xybdyoutput_on and xybdyoutput_mask_on,
// and a later XYBDYOUTPUT_PTS turns on the first again but puts the mask switch back to 0, so the
// last of the two cards decides.
void set_row_flags(const card_row& row, card_reader_state& state) {
  set_int(state, row.flag, 1);
  set_int(state, row.flag2, 1);
  if (!row.cleared.empty()) set_int(state, row.cleared, 0);
}

// A text longer than its field's limit ends the reading with an error.
bool text_fits(const card_row& row, const std::string& text, std::size_t limit, card_reader_state& state) {
  // The limit itself is still allowed: with a limit of 10, a text of 10 characters passes and one
  // of 11 is refused. An empty text passes too, so callers that need a name test for that
  // themselves.
  if (text.size() <= limit) return true;
  // The card word is a string_view, which need not end in a null character, so its length is
  // handed to the format along with its data.
  std::fprintf(stderr, "Error: the value of the %.*s card is longer than %zu characters: %s\n",
               static_cast<int>(row.word.size()), row.word.data(), limit, text.c_str());
  // The same ending as in stop_with_code, which is defined further down: the code goes to the run
  // driver and the stop flag ends the reading.
  global_error.code = 4000;
  state.stop = true;
  return false;
}

// Stores text in the named text field, within the field's limit.
bool store_text(const card_row& row, std::string_view name, const std::string& text, card_reader_state& state) {
  // False has two causes: the name is not that of a listed text field, which is silent, or the
  // text is too long, which has been reported and has stopped the reading. Either way the field
  // keeps its old text. An empty text is stored like any other, so a plain path card without a
  // path blanks its field.
  const card_field* field = find_card_field(name);
  if (field == nullptr || field->type != field_type::text) return false;
  if (!text_fits(row, text, field->limit, state)) return false;
  *static_cast<std::string*>(field->address(state.records)) = text;
  return true;
}

// Ends the reading with an error code for the run driver's next check.
void stop_with_code(card_reader_state& state, int code, const char* card_name = nullptr) {
  // A second call would replace the first code, so handlers return as soon as a value has been
  // refused. Without a card name, file_kind keeps what it held; the nutrient cards pass one
  // together with code 79.
  global_error.code = code;
  if (card_name != nullptr) global_error.file_kind = card_name;
  state.stop = true;
}

// Where a card was read, for a message: "project file p.prj, line 7: ",
// or nothing when the card comes from no file.
std::string card_place(const card_reader_state& state) {
  if (state.path.empty()) return "";
  return "project file " + state.path + ", line " + std::to_string(state.line) + ": ";
}

// Refuses the value token of a card: the message names the project file,
// its line, the card and the token as read, then the rule; reading stops.
void refuse_card_value(const card_row& row, const std::string& token, const char* rule, card_reader_state& state) {
  // The word is copied into a std::string because %s needs a closing null character, which a
  // string_view does not promise. The temporary strings live until the end of this statement, so
  // their c_str() pointers hold while the message is printed.
  print_message("Error: %s%s is \"%s\", %s.\n", card_place(state).c_str(), std::string(row.word).c_str(),
                token.c_str(), rule);
  stop_with_code(state, 4000);
}

// What a card value token holds.
enum class card_value { number, word, not_finite, not_whole, beyond_int };

// The token as a number: the whole token must be one ("10mm", "abc" are
// words), finite ("nan", "inf", "1e999" are not), and for a whole-number
// card a whole number in the range of int ("30.5", "1e12" are not); "1e3"
// and "60.0" are whole numbers.
card_value classify_card_value(const std::string& token, bool whole, double& value) {
  // The work is done on v, and value is written only after the tests below have passed, so the
  // caller's variable keeps its content for a refused token.
  double v = 0.0;
  if (!whole_double(token, v)) {
    // No number a run takes: tell "nan", "inf" and "1e999" (numbers no
    // finite double holds) from words, "0x1A" (no base-16 numbers) and
    // "10mm" for the message.
    if (hexadecimal_form(token)) return card_value::word;
    // strtod reports where it stopped. It reads "1e999" and "nan" to the end, so stop points at
    // the closing null and the token is a number without a finite value. In "10mm" it stops at the
    // first m, and in "abc" it does not move, so both are words. Base-16 forms have to leave
    // before this step, because strtod reads "0x1A" to the end as 26.
    char* stop = nullptr;
    std::strtod(token.c_str(), &stop);
    return stop != token.c_str() && *stop == '\0' ? card_value::not_finite : card_value::word;
  }
  // Wholeness is tested before the range, so 3e9 is reported as beyond int while 3000000000.5 is
  // reported as not whole.
  if (whole && v != std::floor(v)) return card_value::not_whole;
  // Both bounds belong to the range: 2147483647 passes and 2147483648 is refused. A double holds
  // these integers exactly, so the comparison is sharp. Callers rely on it when they cast the
  // value to int, since casting a double outside the range of int is undefined behaviour.
  if (whole && (v < -2147483648.0 || v > 2147483647.0)) return card_value::beyond_int;
  value = v;
  return card_value::number;
}

// The rule a refused value breaks.
const char* card_value_rule(card_value kind, bool whole) {
  // The texts finish the sentence that refuse_card_value begins, as in: ROWS is "10mm", not a
  // whole number. They therefore have no capital and no full stop. On a whole-number card "nan"
  // gets the same wording as "10mm", while "1e12" is told the allowed range. The default stands
  // for a word; next_card_number does not ask for the rule of a good number.
  switch (kind) {
    case card_value::not_finite: return whole ? "not a whole number" : "not a finite number";
    case card_value::beyond_int: return "not a whole number from -2147483648 to 2147483647";
    case card_value::not_whole: return "not a whole number";
    default: return whole ? "not a whole number" : "not a number";
  }
}

// Cuts the next value of a card line into value when the whole token is a
// number of the card's kind (see classify_card_value); a token read by its
// first characters alone would give the run another value than the one
// written, so any other token is refused naming the card, the file, the
// line and the token (false, value untouched). A card without a value keeps
// the rule of a missing value: 0.
bool next_card_number(const card_row& row, std::string& line, bool whole, card_reader_state& state,
                      double& value) {
  std::string token;
  // A missing value is accepted as 0, so the caller cannot tell it from a written 0. Where the two
  // differ, the handler has to look at the line beforehand, as replace_line and zel_event_num do
  // on a copy.
  if (next_token(line, token) == 0) {
    value = 0.0;
    return true;
  }
  double v = 0.0;
  const card_value kind = classify_card_value(token, whole, v);
  // By the time this returns false the message is out and the stop flag is set, so the caller has
  // nothing to do but leave. On success the token has been cut from line, and the next call, or
  // no_number_after, goes on with what follows it.
  if (kind != card_value::number) {
    refuse_card_value(row, token, card_value_rule(kind, whole), state);
    return false;
  }
  value = v;
  return true;
}

// Refuses a number left on a card line after the values the card takes:
// "RAIN_INTENSITY 10,5" (a decimal comma) would run with 10. Words and
// notes after the values ("# mm/h") stay allowed. False after the message.
bool no_number_after(const card_row& row, const std::string& line, card_reader_state& state) {
  std::string token;
  // Call this once the card's own values have been cut from line, because whatever is left counts
  // as coming after them. With "ROWS 10 20" the 10 has been taken, the 20 is found here and the
  // card is refused.
  if (!number_after_values(line, token)) return true;
  // The plural follows from the targets, which are separated by blanks: START_DATE names a year, a
  // month and a day field and gets "values", while a row with one target, or with none as the echo
  // cards have, gets "value".
  print_message("Error: %s%s holds the number \"%s\" after the value%s it takes %s.\n", card_place(state).c_str(),
                std::string(row.word).c_str(), token.c_str(),
                std::string(row.target).find(' ') == std::string::npos ? "" : "s", decimal_comma_hint().c_str());
  stop_with_code(state, 4000);
  return false;
}

// A time card ends with the minute (START_TIME 13 30, END_TIME 2004 7 15
// 14 30): a third number of two digits or fewer below 60 after it,
// separated by a blank ("13 30 00"), is a seconds field, which is said for
// what it is; "30,5" (a decimal comma) is left to no_number_after. False
// after the message.
bool no_seconds_field(const card_row& row, const std::string& as_written, const std::string& rest,
                      card_reader_state& state) {
  // In the card table the target lists of START_TIME and END_TIME end in "_minute"; the other
  // integer cards pass through here at once.
  if (!row.target.ends_with("_minute")) return true;
  std::string token;
  if (!number_after_values(rest, token)) return true;
  // decimal_comma_word asks for this string, but its content is not used here: the return value
  // alone decides.
  std::string joined;
  // One or two characters, digits alone and so no sign: with that, std::stoi below can neither
  // throw nor overflow, and "00" gives 0.
  const bool digits = !token.empty() && token.size() <= 2 && token.find_first_not_of("0123456789") == std::string::npos;
  // The order of the tests matters, as stoi must not see a token that is no number. In "13 30 75"
  // the 75 is above 59, so it is no seconds field, and the line goes on to no_number_after, which
  // refuses it as a surplus number. The comma test gets the line as it was before its values were
  // cut, since rest no longer holds the value in front of the comma.
  if (!digits || std::stoi(token) > 59 || decimal_comma_word(as_written, joined)) return true;
  print_message("Error: %s%s holds \"%s\" after the minute, a seconds field: the card takes whole minutes and no "
                "seconds. Leave the seconds out.\n",
                card_place(state).c_str(), std::string(row.word).c_str(), token.c_str());
  stop_with_code(state, 4000);
  return false;
}

// The same for a card that keeps an int.
bool next_card_int(const card_row& row, std::string& line, card_reader_state& state, int& value) {
  // classify_card_value has already kept v within the range of int and free of a fraction, so the
  // cast changes nothing. On false the caller's int is untouched.
  double v = 0.0;
  if (!next_card_number(row, line, true, state, v)) return false;
  value = static_cast<int>(v);
  return true;
}

// A value that is either a number or a file name (RETEN_DEPTH,
// INIT_SWE_DEPTH, the nutrient initial values): a whole finite number is a
// number; "nan", "inf" or "1e999" is refused (false); any other token,
// "1.asc" included, is a file name (false in `number`).
bool number_or_name(const card_row& row, const std::string& token, card_reader_state& state, bool& number,
                    double& value) {
  // There are three outcomes: false, when the reading has been stopped; true with number set, when
  // value holds the number; and true with number unset, when the token is to be used as a file
  // name. As whole is false in the call below, fractions and large values are plain numbers here,
  // and a token such as "10mm" is a name.
  number = false;
  double v = 0.0;
  const card_value kind = classify_card_value(token, false, v);
  if (kind == card_value::not_finite) {
    refuse_card_value(row, token, "not a finite number (nor a file name)", state);
    return false;
  }
  if (kind == card_value::number) {
    number = true;
    value = v;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Cards with behaviour of their own

void time_series_file(const card_row&, std::string& line, card_reader_state& state) {
  // The file is read while the cards are still being read, not after them. Its series go to
  // state.lists->series, the list that the XYBDYINPUT cards also hand to their readers.
  std::string token;
  next_token(line, token);
  read_time_series_file(state.lists->series, token);
}

// Works as time_series_file does but fills a list of its own. Neither card's row has a target or a
// switch, so nothing in the records shows that the card was given; what it leaves behind is in the
// lists.
void elev_series_file(const card_row&, std::string& line, card_reader_state& state) {
  std::string token;
  next_token(line, token);
  read_elevation_series_file(state.lists->elevation_series, token);
}

// A list or value file that cannot be read would leave keys in the input
// or give them values nobody wrote: the reading stops (the reader has said
// why).
void replace_params(const card_row&, std::string& line, card_reader_state& state) {
  // A result of 0 means that the file was read. With any other result the reading must not go on,
  // since later cards would be taken with their keys still in place.
  std::string token;
  next_token(line, token);
  if (read_replace_params(state.lists->replacement, token) != 0) stop_with_code(state, 4000);
}

// Works on the same replacement record as replace_params and replace_line. The reader gets that
// record as it stands when this card is met, with whatever the other two cards have put into it by
// then.
void replace_vals(const card_row&, std::string& line, card_reader_state& state) {
  std::string token;
  next_token(line, token);
  if (read_replace_values(state.lists->replacement, token) != 0) stop_with_code(state, 4000);
}

// The value line counts from 1; a card without a value leaves line index
// -1, which the value reader refuses.
void replace_line(const card_row& row, std::string& line, card_reader_state& state) {
  // The value is first looked at on a copy, because next_card_int has to cut it from line itself.
  // That look is what tells a bare card from a written 0, which both come out of next_card_int as
  // 0.
  std::string rest = line;
  std::string token;
  const bool given = next_token(rest, token) != 0;
  int n = 0;
  if (!next_card_int(row, line, state, n) || !no_number_after(row, line, state)) return;
  // A written "3" leads to index 2 and a written "0" or "-4" is refused here. A bare card has n =
  // 0 as well but gets past this test and ends with index -1.
  if (given && n < 1) {
    refuse_card_value(row, token, "not a line number (the lines of the value file count from 1)", state);
    return;
  }
  state.lists->replacement.line_index = n - 1;
}

// Serves both REPLACE_FOLDER and OUTPUT_FOLDER. The folder is not a field of the records: it goes
// straight to set_output_dir and takes its limit from max_file_name, so clear_card_records does
// not touch it.
void output_folder_card(const card_row& row, std::string& line, card_reader_state& state) {
  std::string token;
  next_token(line, token);
  // An empty token leaves the folder as it is (it would name the root).
  if (token.empty() || !text_fits(row, token, max_file_name - 1, state)) return;
  set_output_dir(token);
}

// The folder is kept in two places, the project_folder field and the path prefix, and each has a
// limit of its own, which is why the length is checked twice. A card without a folder blanks the
// field but leaves the prefix as it was. If the field refuses the text, the prefix is not changed
// either.
void project_folder(const card_row& row, std::string& line, card_reader_state& state) {
  std::string token;
  next_token(line, token);
  if (!store_text(row, row.target, token, state)) return;
  if (token.empty() || !text_fits(row, token, max_file_name - 1, state)) return;
  set_path_prefix(token);
}

// Besides the switch in the records this sets the global console_quiet as soon as the card is met,
// so cards further down the project file are read with it on. clear_card_records takes back the
// switch but not the global.
void super_quiet(const card_row& row, std::string&, card_reader_state& state) {
  set_row_flags(row, state);
  console_quiet = true;
}

// Stores nothing in the records: the count goes straight to set_thread_bound. A card without a
// value arrives here as 0 and is refused like a written 0, and since there may be no token to
// quote, the message is given n as text.
void num_threads(const card_row& row, std::string& line, card_reader_state& state) {
  int n = 0;
  if (!next_card_int(row, line, state, n) || !no_number_after(row, line, state)) return;
  if (n < 1) {
    refuse_card_value(row, std::to_string(n), "not a thread count (a run needs at least 1 thread)", state);
    return;
  }
  // More threads than processors only wait for one another.
  const int processors = processor_count();
  // Too high a count is a warning and not an error: the reading goes on, and the request is passed
  // to set_thread_bound as it was written.
  if (n > processors)
    print_message("Warning: NUM_THREADS %d is more than the %d processors of this machine; the run uses at most %d.\n",
                  n, processors, processors);
  // The value that comes back, not the one asked for, is what the message reports.
  n = set_thread_bound(n);
  print_message("Setting the thread level to %d.\n", n);
}

// Compares the start of the line as it stands: the word must be in capitals and begin at the first
// character, while what follows its five letters is not looked at, so "DAILY mean" counts as
// DAILY. A line shorter than five characters simply compares unequal. Other text stores 2, the
// same value an absent card has, and ends the reading with code 103.
void calib_comp_data(const card_row&, std::string& line, card_reader_state& state) {
  int& field = state.records.run_params.calib_comp_data;
  if (line.compare(0, 5, "DAILY") == 0) {
    field = 0;
  } else if (line.compare(0, 5, "EVENT") == 0) {
    field = 1;
  } else {
    field = 2;
    stop_with_code(state, 103);
  }
}

// The word alone, in capitals; blanks an editor leaves after it are no part
// of it.
void calib_obj_func(const card_row&, std::string& line, card_reader_state& state) {
  int& field = state.records.run_params.calib_obj_func;
  // Trims a view and not the line, so the caller's text stays as it was. The whole rest of the
  // line has to be the word: "RMSE # note" is refused here, whereas calib_comp_data would look at
  // the first letters and let such a note pass.
  std::string_view word = line;
  while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.remove_suffix(1);
  if (word == "RMSE") {
    field = 0;
  } else if (word == "HMLE") {
    field = 1;
  } else {
    // An absent card also leaves 2 in this field, so the value alone does not show a refusal; the
    // error code and the stop flag do.
    field = 2;
    stop_with_code(state, 104);
  }
}

// The overland scheme: 1 explicit, 2 ADE, 3 ADE-PC, by number or by word.
// Any other value would run a scheme the project did not ask for: refused.
// A card without a value leaves the scheme as it is.
void overtype(const card_row& row, std::string& line, card_reader_state& state) {
  std::string token;
  if (next_token(line, token) == 0) return;
  int& field = state.records.run_params.overtype;
  double value = 0.0;
  // The words are matched in lower case, so "ADE-PC" and "ade-pc" both give 3.
  const std::string word = lower_case(token);
  // Here "2" and "2.0" both give scheme 2. A "4" is a number but fails the range test, matches
  // none of the words and ends in the refusal; so does "2.5", which classify_card_value calls not
  // whole. The field is written by an accepted value alone, so a refused token leaves the scheme
  // as it was.
  if (classify_card_value(token, true, value) == card_value::number && value >= 1 && value <= 3)
    field = static_cast<int>(value);
  else if (word == "explicit") field = 1;
  else if (word == "ade") field = 2;
  else if (word == "ade-pc") field = 3;
  else refuse_card_value(row, token, "not an overland scheme (1 or explicit, 2 or ade, 3 or ade-pc)", state);
}

// The first four letters of the lower-cased value token.
std::string option_word(std::string& line) {
  // Four letters are enough to tell the options apart, so "Geometric" and "GEOM" both give "geom".
  // A shorter token comes back whole, and a missing one comes back empty, as substr(0, 4) is
  // allowed on an empty string. The handlers then find no match.
  std::string token;
  next_token(line, token);
  return lower_case(token).substr(0, 4);
}

// An unknown or missing word changes nothing and is not reported. On cleared records the option
// then stays at its default 2, which is also what "geom" gives.
void richards_k_option(const card_row&, std::string& line, card_reader_state& state) {
  const std::string word = option_word(line);
  if (word == "geom") state.records.run_params.richards_k_option = 2;
  else if (word == "arit") state.records.run_params.richards_k_option = 1;
}

// As with the K option, an unknown word leaves the field alone. The default here is 0, which
// neither word gives, so a project that made no choice stays distinct from "have" (2) and "broo"
// (1).
void richards_c_option(const card_row&, std::string& line, card_reader_state& state) {
  const std::string word = option_word(line);
  if (word == "have") state.records.run_params.richards_c_option = 2;
  else if (word == "broo") state.records.run_params.richards_c_option = 1;
}

// Differs from the two handlers above in that an unknown or missing word writes a value, 0. A bare
// card is therefore not the same as no card at all: the first gives 0, the second keeps the
// default 1.
void richards_upper_option(const card_row&, std::string& line, card_reader_state& state) {
  const std::string word = option_word(line);
  int& field = state.records.run_params.richards_upper_option;
  if (word == "gree") field = 2;
  else if (word == "aver") field = 3;
  else field = 0;
}

// Takes three forms. A bare card turns on reten_depth_on and nothing else; a file name is stored
// and turns on the same switch; a number is used as a RETENTION card would use it, through
// retention_value and retention_uniform_on, with a warning. The switches are written here
// directly, so the flag in the card's row is not what turns them on.
void reten_depth(const card_row& row, std::string& line, card_reader_state& state) {
  run_params_record& rp = state.records.run_params;
  std::string token;
  if (!next_token(line, token)) {
    rp.reten_depth_on = 1;  // the map name stays as it was
    return;
  }
  double value = 0.0;
  bool number = false;
  if (!number_or_name(row, token, state, number, value)) return;
  // A second number is refused after a number only. After a file name the rest of the line is not
  // read.
  if (number && !no_number_after(row, line, state)) return;
  if (!store_text(row, row.target, token, state)) return;
  // The token has been stored in the map name field by now, whether it is a name or a number. What
  // tells the two apart later is the switch: a number turns on retention_uniform_on and leaves
  // reten_depth_on as it was.
  if (number) {
    print_message(
        "Warning: Incorrect use of RETEN_DEPTH card\n  Usage: RETEN_DEPTH <filename>-or-\nRETENTION <value>  "
        "-or-\nRETEN_DEPTH \n  Using %lf for the uniform retention depth\n\n",
        value);
    rp.retention_uniform_on = 1;
    rp.retention_value = value;
  } else {
    rp.reten_depth_on = 1;
  }
}

// MOISTURE: the flag either way, the path only when the line has one.
void path_if_given(const card_row& row, std::string& line, card_reader_state& state) {
  // The switch comes first, so that MOISTURE on a line of its own still turns it on. A plain path
  // row could not serve here, as it would store the empty token over the name held so far.
  set_row_flags(row, state);
  std::string token;
  if (next_token(line, token)) store_text(row, row.target, token, state);
}

// GW_BOUNDFILE: nothing at all without a path.
void path_and_flag_if_given(const card_row& row, std::string& line, card_reader_state& state) {
  // Leaving before store_text keeps the earlier path in place; a plain path row would blank it and
  // set its switch all the same.
  std::string token;
  if (!next_token(line, token)) return;
  // The switch depends on the stored text: after a path that is too long it stays as it was.
  if (store_text(row, row.target, token, state)) set_row_flags(row, state);
}

// SED_POROSITY: the bed's pore fraction; the solid share 1 - p divides the
// bed volumes, so only 0 <= p < 1 is taken.
void sed_porosity(const card_row& row, std::string& line, card_reader_state& state) {
  // A card without a value gives 0 here, which lies in the allowed range and is stored.
  double value = 0.0;
  if (!next_card_number(row, line, false, state, value) || !no_number_after(row, line, state)) return;
  // With 0.4 the solid share is 0.6; with 1 it would be 0 and the bed volumes would be divided by
  // zero. The test is written as the negation of the good range, so that a value for which both
  // comparisons are false, as they are for NaN, would be refused as well. The field is written
  // after the test, so a refused value does not reach it.
  if (!(value >= 0.0 && value < 1.0)) {
    print_message("Error: SED_POROSITY %g is not a porosity: give a value from 0 up to (not including) 1.\n", value);
    stop_with_code(state, 4000);
    return;
  }
  state.records.run_params.sed_porosity = value;
}

// init_swe_kind says which form the card had: 0 no value, 1 a file name in init_swe_depth, 3 a
// number in init_swe_depth_value. The row carries no target and no switch, so the fields are named
// here. A later card of this word replaces the kind, while the value or name of the form no longer
// in use stays in its field.
void init_swe_depth(const card_row& row, std::string& line, card_reader_state& state) {
  run_params_record& rp = state.records.run_params;
  std::string token;
  if (!next_token(line, token)) {
    // No value: no initial snow (the file table would otherwise open an
    // empty name).
    rp.init_swe_kind = 0;
    return;
  }
  double value = 0.0;
  bool number = false;
  // False means that the token was "nan" or the like and the reading has been stopped; the kind
  // then keeps its earlier value.
  if (!number_or_name(row, token, state, number, value)) return;
  if (number && !no_number_after(row, line, state)) return;
  if (number) {
    rp.init_swe_kind = 3;
    rp.init_swe_depth_value = value;
  } else if (store_text(row, "run_params.init_swe_depth", token, state)) {
    // Reached after the name has been stored, so a name that is too long does not turn the kind to
    // 1.
    rp.init_swe_kind = 1;
  }
}

void nutrients(const card_row& row, std::string&, card_reader_state& state) {
  set_row_flags(row, state);
  // A second NUTRIENTS card replaces the first object.
  state.records.run_params.nsm = std::make_unique<nsm_set>();
  // AQ_ENV and the initial-value and output cards of the nutrient families write into this object
  // and stop the reading when it is missing, so NUTRIENTS must stand before them in the project
  // file. As a second NUTRIENTS card starts a new object, what those cards had put into the first
  // one is gone and has to be given again.
  create_nsm(state.records.run_params.nsm.get());
}

void aq_env(const card_row& row, std::string& line, card_reader_state& state) {
  // A borrowed pointer: run_params.nsm keeps the ownership, and a later NUTRIENTS card would
  // destroy the object behind it, so it must not be kept beyond this call.
  nsm_set* set = state.records.run_params.nsm.get();
  if (set == nullptr) {
    // No object means that no NUTRIENTS card has been read so far. The name passed along tells the
    // run driver which card ran into code 79.
    stop_with_code(state, 79, "AQ_ENV");
    return;
  }
  std::string token;
  next_token(line, token);
  if (token.empty()) {
    // The nutrient set-up needs the file: without a name it could only say
    // that it cannot open "".
    print_message("Error: %sthe AQ_ENV card names no aquatic environment file.\n", card_place(state).c_str());
    stop_with_code(state, 4000);
    return;
  }
  // The file name sits in the nutrient object and not among the fields of card_fields(), so
  // store_text cannot reach it; the limit of the path fields is applied by hand instead.
  if (text_fits(row, token, card_path_limit, state)) set->aq.file = token;
}

// Serves the nutrient rows of all families. The row's family picks the table and its index the
// slot in it, so OV_INIT_NO3 and OUT_ST_NO3 both carry index 1 but write to ov_init[1] and
// out_st[1]. The number of slots in a table has to cover the largest index the card table uses for
// that family.
void nutrient_card(const card_row& row, std::string& line, card_reader_state& state) {
  run_params_record& rp = state.records.run_params;
  // The K values live in a vector of run_params and not in the nutrient object, so these cards
  // work without a NUTRIENTS card before them.
  if (row.family == nutrient_family::k_value) {
    // The vector is sized by the first K card, with 0 for the slots no card names. Later cards
    // find it filled and must not assign it again, as that would wipe the values read so far.
    if (rp.nsm_k_values.empty()) rp.nsm_k_values.assign(nsm_k_value_count, 0.0);
    // The number is written straight into its slot, so row.index has to be below
    // nsm_k_value_count; the card table uses 0 to 11. What no_number_after returns is not needed,
    // since nothing is left to do here and a refusal has already stopped the reading.
    if (next_card_number(row, line, false, state, rp.nsm_k_values[static_cast<std::size_t>(row.index)]))
      no_number_after(row, line, state);
    return;
  }
  // Indexed by the numeric value of the family, so the order of the names must follow the order of
  // nutrient_family. The k_value family has returned above and has no name here.
  static constexpr const char* family_names[] = {"", "OV_INIT_XXX", "ST_INIT_XXX", "OUT_OV_XXX", "OUT_ST_XXX",
                                                 "OUT_HYD_XXX"};
  nsm_set* set = rp.nsm.get();
  if (set == nullptr) {
    stop_with_code(state, 79, family_names[static_cast<int>(row.family)]);
    return;
  }
  const auto slot = static_cast<std::size_t>(row.index);
  std::string token;
  const bool given = next_token(line, token) != 0;
  // The length is checked before it is known whether the token is a number or a name, so one limit
  // holds for both. An empty token passes.
  if (!text_fits(row, token, card_path_limit, state)) return;
  if (row.family == nutrient_family::ov_init || row.family == nutrient_family::st_init) {
    nsm_init_entry& entry = row.family == nutrient_family::ov_init ? set->ov_init[slot] : set->st_init[slot];
    double value = 0.0;
    bool number = false;
    // Without a token the classification is skipped: number stays false, and given is what keeps
    // the missing value from being taken for a file name further down.
    if (given && !number_or_name(row, token, state, number, value)) return;
    if (number && !no_number_after(row, line, state)) return;
    if (number) {
      // The range depends on the slot alone, so an OV_INIT card and the ST_INIT card with the same
      // index share it.
      const nsm_value_range range = nsm_init_range(row.index);
      // Both ends of the range are allowed. The test stands before the entry is written, so a
      // refused number leaves the entry with its earlier kind and value.
      if (!(value >= range.lo && value <= range.hi)) {
        refuse_card_value(row, token, (std::string("outside its range: ") + range.rule).c_str(), state);
        return;
      }
    }
    // The kind tells the three forms apart: 2 for a card without a value, 3 for a number in value,
    // 1 for a name in file. The member that does not belong to the kind is left as it was, so kind
    // has to be looked at before value or file.
    if (!given) {
      entry.kind = 2;
    } else if (number) {
      entry.kind = 3;
      entry.value = value;
    } else {
      entry.kind = 1;
      entry.file = token;
    }
    return;
  }
  // Three families are left at this point, and the last branch takes whatever is neither out_ov
  // nor out_st. A new family added to the enum would land in out_hyd unless it is given a branch
  // here.
  nsm_output_entry& entry = row.family == nutrient_family::out_ov   ? set->out_ov[slot]
                            : row.family == nutrient_family::out_st ? set->out_st[slot]
                                                                    : set->out_hyd[slot];
  entry.on = 1;
  entry.file = token;
}

// The XY boundary input cards read their file at once.
void xy_input_ovdep(const card_row& row, std::string& line, card_reader_state& state) {
  // Once the file has been passed to its reader the row's switches are set, ov_boundary_on among
  // them, so the card turns on the overland boundary without a separate OV_BOUNDARY card.
  std::string token;
  next_token(line, token);
  read_xy_bdy_file(state.records.run_params.xy_input, state.lists->series, token, "overland", "XY_OV_DEPTH", 1);
  set_row_flags(row, state);
}

// Uses the same reader as the overland card but with the groundwater names. Its row has no
// switches, so there is no call to set_row_flags.
void xy_input_gwhead(const card_row&, std::string& line, card_reader_state& state) {
  std::string token;
  next_token(line, token);
  read_xy_bdy_file(state.records.run_params.xy_input, state.lists->series, token, "groundwater", "XY_GW_HEAD", 1);
}

// Stream input has a reader of its own, which gets the same xy_input record and series list as the
// overland and groundwater readers.
void xy_input_stflow(const card_row&, std::string& line, card_reader_state& state) {
  std::string token;
  next_token(line, token);
  read_xy_stream_bdy_file(state.records.run_params.xy_input, state.lists->series, token);
}

// Differs from the STFLOW card in the reader it calls; the record and the list that are filled are
// the same.
void xy_input_sttimeseries(const card_row&, std::string& line, card_reader_state& state) {
  std::string token;
  next_token(line, token);
  read_xy_stream_ts_file(state.records.run_params.xy_input, state.lists->series, token);
}

// Same reader and same kind of boundary as XYBDYINPUT_GWHEAD. The series name and the last
// argument, 0 in place of 1, are what set the two cards apart.
void xy_input_gwheadinterp(const card_row&, std::string& line, card_reader_state& state) {
  std::string token;
  next_token(line, token);
  read_xy_bdy_file(state.records.run_params.xy_input, state.lists->series, token, "groundwater", "XY_GW_HEAD_INTERP", 0);
}

// The counterpart of xy_input_ovdep with 0 as the last argument. It turns on the same switches, so
// after the reading the records do not show which of the two overland cards was used.
void xy_input_ovdepthinterp(const card_row& row, std::string& line, card_reader_state& state) {
  std::string token;
  next_token(line, token);
  read_xy_bdy_file(state.records.run_params.xy_input, state.lists->series, token, "overland", "XY_OV_DEPTH_INTERP", 0);
  set_row_flags(row, state);
}

void zel_event_num(const card_row& row, std::string& line, card_reader_state& state) {
  // The copy is there to see whether a value was written at all, since next_card_int gives 0 both
  // for a bare card and for "0".
  std::string rest = line;
  std::string token;
  const bool given = next_token(rest, token) != 0;
  int value = 0;
  if (!next_card_int(row, line, state, value) || !no_number_after(row, line, state)) return;
  // A written "0" stays 0 and a bare card becomes -1. An absent card also leaves -1, through its
  // default, so zel_event_num_on is what separates a bare card from none.
  state.records.run_params.zel_event_num_mode = given ? value : -1;
  set_row_flags(row, state);
}

// ---------------------------------------------------------------------------
// Row builders: one call per card word.

constexpr card_row flag(std::string_view word, int code, std::string_view f, std::string_view f2 = {}) {
  // Takes one switch or two. YES_NON_ORTHO uses both, turning on chan_explic_on together with
  // non_ortho_on. An empty second name is skipped when the card is applied.
  card_row r;
  r.word = word;
  r.code = code;
  r.kind = card_kind::flag;
  r.flag = f;
  r.flag2 = f2;
  return r;
}

// The common part of the builders below. Members that it does not set, such as the handler, the
// default and the message, keep the values a fresh card_row has, and the builders that need them
// fill them in afterwards.
constexpr card_row valued(card_kind kind, std::string_view word, int code, std::string_view target,
                          std::string_view f, std::string_view f2) {
  card_row r;
  r.word = word;
  r.code = code;
  r.kind = kind;
  r.target = target;
  r.flag = f;
  r.flag2 = f2;
  return r;
}

// One text target and up to two switches. apply_card passes the whole target to store_text as a
// single name, so unlike real and integer rows a path row cannot list several fields.
constexpr card_row path(std::string_view word, int code, std::string_view target, std::string_view f = {},
                        std::string_view f2 = {}) {
  return valued(card_kind::path, word, code, target, f, f2);
}

// The target may list several fields separated by blanks; they take their values from the line in
// the order written. The fields must be listed as doubles.
constexpr card_row real(std::string_view word, int code, std::string_view target, std::string_view f = {}) {
  return valued(card_kind::real, word, code, target, f, {});
}

// As for real, but the fields must be ints. END_TIME relies on the order of its targets: year,
// month, day, hour, minute. Changing that order would change how project files are read.
constexpr card_row integer(std::string_view word, int code, std::string_view target, std::string_view f = {}) {
  return valued(card_kind::integer, word, code, target, f, {});
}

// The value comes from the table and not from the line, and the target is an int field. Several
// rows can share a target and exclude one another: GREEN_AMPT puts 1 and INF_RICHARDS puts 4 into
// settings.infiltration_scheme, and the last such card in the project file wins.
constexpr card_row selector(std::string_view word, int code, std::string_view target, int value,
                            std::string_view f = {}) {
  card_row r = valued(card_kind::selector, word, code, target, f, {});
  r.value = value;
  return r;
}

// The message is used as a print format with one double, so it must hold exactly one conversion
// for it, such as %lf. The value is printed and stored nowhere.
constexpr card_row echo_real(std::string_view word, int code, std::string_view message) {
  card_row r = valued(card_kind::echo_real, word, code, {}, {}, {});
  r.message = message;
  return r;
}

// The message is a print format that is given one int, so it needs one %d; a %lf in its place
// would be undefined behaviour.
constexpr card_row echo_int(std::string_view word, int code, std::string_view message) {
  card_row r = valued(card_kind::echo_int, word, code, {}, {}, {});
  r.message = message;
  return r;
}

// A word that is known but does nothing. It has a code of its own, so find_card_by_code can find
// it, unlike a row made by ignored.
constexpr card_row accepted(std::string_view word, int code) {
  return valued(card_kind::accepted, word, code, {}, {}, {});
}

// Rows made this way share ignore_card_code, so the code does not tell them apart; the word does.
constexpr card_row ignored(std::string_view word) {
  return valued(card_kind::ignored, word, ignore_card_code, {}, {}, {});
}

// For cards whose value is a word. The target serves the default and the lookup of the field by
// others; the handler writes the field itself. No switch can be given here.
constexpr card_row keyword(std::string_view word, int code, card_handler handler, std::string_view target) {
  card_row r = valued(card_kind::keyword, word, code, target, {}, {});
  r.handler = handler;
  return r;
}

// For cards that need more than storing a value. The handler decides what becomes of the target
// and the switch named here: path_if_given uses both through the row, while others name their
// fields in their own code.
constexpr card_row action(std::string_view word, int code, card_handler handler, std::string_view target = {},
                          std::string_view f = {}) {
  card_row r = valued(card_kind::action, word, code, target, f, {});
  r.handler = handler;
  return r;
}

// The handler is the same for the rows of this kind, and family and index tell it where to write.
// There is no target, because the tables behind these cards are not listed in card_fields().
constexpr card_row nutrient(std::string_view word, int code, nutrient_family family, int index) {
  card_row r = valued(card_kind::nutrient, word, code, {}, {}, {});
  r.handler = nutrient_card;
  r.family = family;
  r.index = index;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// The card table. Kinds: flag sets its flags to 1; path, real and integer
// read one value per target and set their flags; selector sets its target to
// the value; .def(v) is the target's value when the card is absent;
// .without_effect() marks a card whose value nothing in the program uses.

const std::vector<card_row>& card_table() {
  // Built on the first call and left unchanged, so the row pointers given out by find_card stay
  // valid for the whole run. Rows that are two names of one card share a code, such as DIKE_MAP
  // and EMBANKMENT with 257. A field can serve as a switch of one card and the target of another:
  // PRECIP_FILE turns precip_mode to 1, and PRECIP_UNIF sets it back to 0.
  static const std::vector<card_row> table = {
    // Run control, grid, time and calibration
    integer("UNITS", 0, "settings.units").says("Units flag = %d\n"),
    real("GRIDSIZE", 1, "settings.gridsize"),
    integer("ROWS", 2, "settings.rows"),
    integer("COLS", 3, "settings.cols"),
    integer("TOT_TIME", 4, "settings.tot_time"),
    real("TIMESTEP", 5, "settings.timestep"),
    real("OUTSLOPE", 6, "settings.outslope"),
    integer("OUTROW", 7, "settings.outrow"),
    integer("OUTCOL", 8, "settings.outcol"),
    path("MAPPING_TABLE", 9, "run_params.mapping_table", "run_params.mapping_table_on"),
    real("LATITUDE", 10, "settings.latitude"),
    real("LONGITUDE", 11, "settings.longitude"),
    real("GMT", 12, "settings.gmt", "settings.gmt_on"),
    flag("LONG_TERM", 13, "run_params.long_term_on"),
    real("EVENT_MIN_Q", 14, "run_params.event_min_q", "run_params.event_min_q_on").def(0.1),
    flag("QOUT_CFS", 15, "settings.qout_cfs_on"),
    flag("QUIET", 16, "settings.quiet_on"),
    integer("START_DATE", 17, "settings.start_year settings.start_month settings.start_day"),
    integer("START_TIME", 18, "settings.start_hour settings.start_minute"),
    path("SOIL_TYPE_MAP", 19, "run_params.soil_type_map"),
    path("ADJUST_ELEV", 21, "run_params.adjust_elev", "run_params.adjust_elev_on"),
    flag("STRICT_JULIAN_DATE", 22, "run_params.strict_julian_date_on"),
    path("OPTIMIZE", 23, "run_params.optimize", "run_params.optimize_on"),
    path("WATERSHED_MASK", 24, "run_params.watershed_mask"),
    path("ELEVATION", 25, "run_params.elevation"),
    integer("SUPPRESS_PRINTING", 26, "run_params.suppress_printing").without_effect(),
    ignored("VYN"),
    ignored("METRIC"),
    ignored("SIMULATION_INPUT"),
    flag("PAUSE", 27, "run_params.pause_on"),
    integer("FLUSH_BUFFER", 28, "run_params.flush_buffer", "run_params.flush_buffer_on"),
    action("TIME_SERIES_FILE", 29, time_series_file),
    action("ELEV_SERIES_FILE", 30, elev_series_file),
    action("REPLACE_PARAMS", 31, replace_params),
    action("REPLACE_VALS", 32, replace_vals),
    action("REPLACE_LINE", 33, replace_line),  // default 1: the run's value line, not reset by a read
    action("REPLACE_FOLDER", 359, output_folder_card),
    action("OUTPUT_FOLDER", 359, output_folder_card),
    real("INIT_ELEV_HEAD", 34, "run_params.init_elev_head", "run_params.init_elev_head_on"),
    integer("END_TIME", 35, "settings.end_year settings.end_month settings.end_day settings.end_hour settings.end_minute"),
    action("SUPER_QUIET", 36, super_quiet, "", "run_params.super_quiet_on"),
    action("NUM_THREADS", 37, num_threads),
    keyword("CALIB_COMP_DATA", 38, calib_comp_data, "run_params.calib_comp_data").def(2).without_effect(),
    path("CALIB_OBS_DATA", 39, "run_params.calib_obs_data").without_effect(),
    keyword("CALIB_OBJ_FUNC", 40, calib_obj_func, "run_params.calib_obj_func").def(2).without_effect(),
    path("ST_MAPPING_TABLE", 41, "run_params.st_mapping_table", "run_params.st_mapping_table_on"),
    action("PROJECT_FOLDER", 376, project_folder, "run_params.project_folder"),
    action("PROJECT_PATH", 376, project_folder, "run_params.project_folder"),
    // Overland, infiltration, soil, groundwater and hotstart
    real("MANNING_N", 42, "run_params.manning_n", "run_params.manning_n_on"),
    action("RETEN_DEPTH", 43, reten_depth, "run_params.reten_depth", "run_params.reten_depth_on"),
    flag("INCLUDE_CHANNEL_DEPTH", 44, "run_params.include_channel_depth_on").without_effect(),
    real("SOIL_MOIST_DEPTH", 45, "run_params.soil_moist_depth").def(0.4),
    real("TOP_LAYER_DEPTH", 46, "run_params.top_layer_depth"),
    real("MIXING_LAYER_DEPTH", 47, "run_params.mixing_layer_depth"),
    flag("OVERLAND_BACKWATER", 48, "run_params.overland_backwater_on"),
    selector("INF_LAYERED_SOIL", 49, "settings.infiltration_scheme", 3),
    path("SOIL_LAYER_INPUT_FILE", 50, "run_params.soil_layer_input_file"),
    selector("INF_RICHARDS", 51, "settings.infiltration_scheme", 4),
    real("RICHARDS_WEIGHT", 52, "run_params.richards_weight").def(1.0),
    real("RICHARDS_DTHETA_MAX", 53, "run_params.richards_dtheta_max").def(0.0025),
    keyword("RICHARDS_K_OPTION", 54, richards_k_option, "run_params.richards_k_option").def(2),
    keyword("RICHARDS_C_OPTION", 55, richards_c_option, "run_params.richards_c_option").def(0),
    keyword("RICHARDS_UPPER_OPTION", 56, richards_upper_option, "run_params.richards_upper_option").def(1),
    integer("RICHARDS_ITER_MAX", 58, "run_params.richards_iter_max").def(1),
    path("WATER_TABLE", 59, "run_params.water_table", "run_params.water_table_on"),
    path("AQUIFER_BOTTOM", 60, "run_params.aquifer_bottom"),
    real("AQUIFER_DELTA_Z", 61, "run_params.aquifer_delta_z").def(-999.9),
    keyword("OVERTYPE", 62, overtype, "run_params.overtype").def(2),
    path("INITIAL_DEPTH", 63, "run_params.initial_depth", "run_params.initial_depth_on").without_effect(),
    path("STORAGE_CAPACITY", 64, "run_params.storage_capacity", "run_params.interception_storage_on"),
    path("INTERCEPTION_COEFF", 65, "run_params.interception_coeff", "run_params.interception_coeff_on"),
    flag("INTERCEPTION", 66, "run_params.interception_coeff_on", "run_params.interception_storage_on"),
    path("ROUGHNESS", 67, "run_params.roughness", "run_params.roughness_on"),
    path("CONDUCTIVITY", 68, "run_params.conductivity", "run_params.conductivity_on"),
    path("CAPILLARY", 69, "run_params.capillary", "run_params.capillary_on"),
    path("POROSITY", 70, "run_params.porosity", "run_params.porosity_on"),
    action("MOISTURE", 71, path_if_given, "run_params.moisture", "run_params.moisture_on"),
    path("PORE_INDEX", 72, "run_params.pore_index", "run_params.pore_index_on"),
    path("RESIDUAL_SAT", 73, "run_params.residual_sat", "run_params.residual_sat_on"),
    real("RETENTION", 74, "run_params.retention_value", "run_params.retention_uniform_on"),
    selector("GREEN_AMPT", 75, "settings.infiltration_scheme", 1),
    selector("INF_REDIST", 76, "settings.infiltration_scheme", 2),
    flag("NO_CONT_INF_REDIST", 77, "run_params.no_cont_inf_redist_on").without_effect(),
    path("AREA_REDUCTION", 78, "run_params.area_reduction", "run_params.area_reduction_on"),
    real("UNIF_AREA_REDUCTION", 79, "run_params.unif_area_reduction", "run_params.unif_area_reduction_on").without_effect(),
    flag("GW_SIMULATION", 80, "run_params.gw_simulation_on"),
    flag("GW_ASSIGN_THETA", 81, "run_params.gw_assign_theta_on"),
    integer("GW_LSOR_DIR", 82, "run_params.gw_lsor_dir"),
    real("GW_TIMESTEP", 83, "run_params.gw_timestep").def(1.0),
    real("GW_LSOR_CON", 84, "run_params.gw_lsor_con").def(1e-05),
    real("SINGLE_UNSAT_SAT", 85, "run_params.single_unsat_sat").def(0.75).without_effect(),
    real("GW_LEAKAGE_RATE", 86, "run_params.gw_leakage_rate"),
    real("GW_RELAX_COEFF", 87, "run_params.gw_relax_coeff"),
    path("GW_FLUXBOUNDTABLE", 193, "run_params.gw_fluxboundtable", "settings.gw_fluxboundtable_on"),
    path("GW_FLUX_BOUNDTABLE", 193, "run_params.gw_fluxboundtable", "settings.gw_fluxboundtable_on"),
    action("GW_BOUNDFILE", 88, path_and_flag_if_given, "run_params.gw_boundfile", "run_params.gw_boundfile_on"),
    path("GW_OUTPUT", 89, "run_params.gw_output", "run_params.gw_output_on"),
    path("GW_POROSITY_MAP", 90, "run_params.gw_porosity_map", "run_params.gw_porosity_map_on"),
    real("GW_UNIF_POROSITY", 91, "run_params.gw_unif_porosity", "run_params.gw_unif_porosity_on"),
    path("GW_HYCOND_MAP", 92, "run_params.gw_hycond_map", "run_params.gw_hycond_map_on"),
    real("GW_UNIF_HYCOND", 93, "run_params.gw_unif_hycond", "run_params.gw_unif_hycond_on"),
    path("GW_WELL_LEVEL", 94, "run_params.gw_well_level", "run_params.gw_well_level_on"),
    path("OUT_WELL_LOCATION", 95, "run_params.out_well_location"),
    path("DIKE_MAP", 257, "run_params.dike_map", "run_params.dike_map_on"),
    path("EMBANKMENT", 257, "run_params.dike_map", "run_params.dike_map_on"),
    path("LOWSPOT_FILE", 96, "run_params.lowspot_file", "run_params.lowspot_file_on"),
    real("MAX_COURANT_NUMBER", 97, "run_params.max_courant_number").def(0.04),
    path("WRITE_CHAN_HOTSTART", 98, "run_params.write_chan_hotstart", "run_params.write_chan_hotstart_on"),
    flag("HOTSTART_IS_DEPTH", 99, "run_params.hotstart_is_depth_on").without_effect(),
    path("READ_CHAN_HOTSTART", 100, "run_params.read_chan_hotstart", "run_params.read_chan_hotstart_on"),
    path("WRITE_OV_HOTSTART", 101, "run_params.write_ov_hotstart", "run_params.write_ov_hotstart_on"),
    path("OV_INIT_DEPTH", 266, "run_params.ov_init_depth", "run_params.ov_init_depth_on"),
    path("READ_OV_HOTSTART", 266, "run_params.ov_init_depth", "run_params.ov_init_depth_on"),
    path("READ_SM_HOTSTART", 102, "run_params.read_sm_hotstart", "run_params.read_sm_hotstart_on"),
    path("WRITE_SM_HOTSTART", 103, "run_params.write_sm_hotstart", "run_params.write_sm_hotstart_on"),
    path("OVERLAND_LAKE_MAP", 104, "run_params.overland_lake_map", "run_params.overland_lake_map_on"),
    path("OVERLAND_LAKE_FILE", 105, "run_params.overland_lake_file"),
    path("SACRAMENTO", 271, "run_params.sacramento", "run_params.sacramento_on"),
    path("SACRAMENTO_PARS", 271, "run_params.sacramento", "run_params.sacramento_on"),
    flag("TOPO_INDEX", 106, "run_params.topo_index_on"),
    path("CONCEPTUAL_GW", 107, "run_params.conceptual_gw", "run_params.conceptual_gw_on"),
    flag("TOPO_INDEX_CGS", 108, "run_params.topo_index_cgs_on").without_effect(),
    flag("OV_BOUNDARY", 109, "run_params.ov_boundary_on"),
    flag("USE_WELLS", 110, "run_params.use_wells_on"),
    path("OV_PUMP", 111, "run_params.ov_pump", "run_params.ov_pump_on"),
    flag("OVR_FLOW_BLOCK", 112, "run_params.ovr_flow_block_on"),
    // Channels, lakes, structures and pipe networks
    selector("CHAN_PREISS", 113, "settings.chan_scheme", 1),
    selector("CHAN_EXPLIC", 20, "settings.chan_scheme", 3, "run_params.chan_explic_on"),
    selector("DIFFUSIVE_WAVE", 20, "settings.chan_scheme", 3, "run_params.chan_explic_on"),
    selector("CHAN_DRAIN", 114, "settings.chan_scheme", 2),
    flag("OVERBANK_FLOW", 115, "run_params.overbank_flow_on"),
    real("OVERBANK_MAX_DV", 116, "run_params.overbank_max_dv", "run_params.overbank_max_dv_on"),
    flag("HEAD_BOUND", 117, "run_params.head_bound_on"),
    real("BOUND_DEPTH", 118, "run_params.bound_depth"),
    path("BOUND_TS", 119, "run_params.bound_ts", "run_params.bound_ts_on"),
    real("K_RIVER", 120, "run_params.k_river"),
    real("M_RIVER", 121, "run_params.m_river").def(1.0),
    path("EXPLIC_BACKWATER", 122, "run_params.write_chan_hotstart", "run_params.explic_backwater_on"),
    path("EXPLIC_HOTSTART", 123, "run_params.read_chan_hotstart", "run_params.explic_hotstart_on"),
    flag("STREAM_LOSS", 124, "run_params.stream_loss_on"),
    accepted("LAKE", 125),
    accepted("LAKE_ELEV", 126),
    path("LAKE_OUTPUT", 127, "run_params.lake_output", "run_params.lake_output_on"),
    real("M_LAKE", 128, "run_params.m_lake").clears("run_params.m_lake_mode").def(10.0).without_effect(),
    path("LINKS", 129, "run_params.links"),
    path("NODES", 130, "run_params.nodes").without_effect(),
    path("CHANNEL_INPUT", 131, "run_params.channel_input"),
    echo_real("ALPHA", 132, "Alpha = %lf\n"),
    echo_real("BETA", 133, "Beta = %lf\n"),
    echo_real("THETA", 134, "Theta = %lf\n"),
    echo_real("CHANNEL_GRIDSIZE", 135, "Channel grid size = %lf\n"),
    echo_int("CHANNEL_DELTAT", 136, "Channel time step = %d\n"),
    echo_int("DRAIN_TIME", 137, "Drainage time = %d\n"),
    echo_real("Q_MIN", 138, "Minimum channel flow = %lf\n"),
    echo_int("N_LINKS", 139, "Number of links = %d\n"),
    echo_int("MAX_NODES", 140, "Number of nodes = %d\n"),
    accepted("LAKES_MASK", 141),
    accepted("LAKES_ELEVATION", 142),
    path("MATERIALS", 143, "run_params.materials").without_effect(),
    accepted("FLINE", 144),
    path("SECTION_TABLE", 145, "run_params.section_table").without_effect(),
    selector("CHAN_BACKWATER", 146, "settings.chan_scheme", 5),
    flag("NON_ORTHO_CHANNELS", 147, "run_params.chan_explic_on", "run_params.non_ortho_on"),
    flag("YES_NON_ORTHO", 147, "run_params.chan_explic_on", "run_params.non_ortho_on"),
    path("STREAM_CELL", 148, "run_params.stream_cell"),
    selector("CHAN_MESH", 149, "settings.chan_scheme", 4),
    real("FIRST_ORDER_CHAN_Q", 150, "run_params.first_order_chan_q"),
    path("STORM_SEWER", 151, "run_params.storm_sewer", "run_params.storm_sewer_on"),
    path("GRID_PIPE", 152, "run_params.grid_pipe"),
    flag("SUPERLINK_C_OPT", 153, "run_params.superlink_c_opt_on"),
    flag("HIGH_HEAD_RELEASE", 154, "run_params.high_head_release_on"),
    flag("SUPERLINK_DRAINMOD", 155, "run_params.superlink_drainmod_on"),
    path("PIPE_FLOW", 156, "run_params.pipe_flow", "run_params.pipe_flow_on"),
    path("PIPE_HEAD", 157, "run_params.pipe_head", "run_params.pipe_head_on"),
    path("PIPE_TILE", 158, "run_params.pipe_tile", "run_params.pipe_tile_on"),
    path("SUPERLINK_JUNC_LOCATION", 159, "run_params.superlink_junc_location", "run_params.superlink_junc_location_on"),
    path("SUPERLINK_NODE_LOCATION", 160, "run_params.superlink_node_location", "run_params.superlink_node_location_on"),
    path("SUPERLINK_JUNC_FLOW", 161, "run_params.superlink_junc_flow", "run_params.superlink_junc_flow_on"),
    path("SUPERLINK_NODE_FLOW", 162, "run_params.superlink_node_flow", "run_params.superlink_node_flow_on"),
    path("LAKE_PUMP", 163, "run_params.lake_pump", "run_params.lake_pump_on"),
    flag("STREAM_INFO", 164, "run_params.stream_info_on"),
    real("ST_TIME_STEP", 165, "settings.st_time_step"),
    // Precipitation, weather, evapotranspiration and snow
    selector("PRECIP_UNIF", 166, "precip_params.precip_mode", 0, "precip_params.precip_unif_on").def(0),
    real("RAIN_INTENSITY", 167, "precip_params.rain_intensity", "precip_params.uniform_rain_given_on").def(0),
    integer("RAIN_DURATION", 168, "precip_params.rain_duration", "precip_params.uniform_rain_given_on"),
    path("ALBEDO", 169, "run_params.albedo", "run_params.albedo_on"),
    path("VHEIGHT", 170, "run_params.vheight", "run_params.vheight_on"),
    path("TCOEFF", 171, "run_params.tcoeff", "run_params.tcoeff_on"),
    path("CANOPY", 172, "run_params.canopy", "run_params.canopy_on"),
    path("WILTING_POINT", 173, "run_params.wilting_point", "run_params.wilting_point_on"),
    flag("ET_CALC_PENMAN", 174, "run_params.et_calc_penman_on"),
    flag("ET_CALC_DEARDORFF", 175, "run_params.et_calc_deardorff_on"),
    path("HMET_SURFAWAYS", 176, "run_params.hmet_file", "run_params.hmet_surfaways_on"),
    path("HMET_SAMSON", 177, "run_params.hmet_file", "run_params.hmet_samson_on"),
    path("HMET_TUL", 178, "run_params.hmet_file", "run_params.hmet_tul_on"),
    path("HMET_ASCII", 179, "run_params.hmet_file", "run_params.hmet_ascii_on"),
    path("HMET_ASCII_PET", 181, "run_params.hmet_file", "run_params.hmet_ascii_pet_on"),
    path("HMET_OROG_GAGES", 182, "run_params.hmet_orog_gages", "run_params.hmet_orog_gages_on", "run_params.orographic_hmet_on"),
    flag("SEASONAL_RS", 183, "run_params.seasonal_rs_on"),
    integer("SEASONAL_RS_SPRING", 184, "run_params.seasonal_rs_spring"),
    integer("SEASONAL_RS_FALL", 185, "run_params.seasonal_rs_fall"),
    integer("SEASONAL_RS_SUMMER_START", 186, "run_params.seasonal_rs_summer_start"),
    integer("SEASONAL_RS_SUMMER_END", 187, "run_params.seasonal_rs_summer_end"),
    accepted("RADAR_INTENSITY", 188),
    path("PRECIP_FILE", 189, "precip_params.precip_file", "precip_params.precip_mode"),
    selector("RAIN_INV_DISTANCE", 190, "precip_params.rain_interpolation", 0).def(0),
    selector("RAIN_THIESSEN", 191, "precip_params.rain_interpolation", 1),
    flag("RADAR_MM", 192, "run_params.radar_mm_on"),
    real("SNOW_ROUGHNESS", 194, "run_params.snow_roughness", "run_params.snow_roughness_on"),
    real("SNOW_DARCY", 195, "run_params.snow_darcy", "run_params.snow_darcy_on"),
    real("SNOW_REYNOLDS", 196, "run_params.snow_reynolds", "run_params.snow_reynolds_on").without_effect(),
    flag("SNOW_NO_INFILTRATE", 197, "run_params.snow_no_infiltrate_on"),
    action("INIT_SWE_DEPTH", 198, init_swe_depth),
    path("SNOW_SWE_FILE", 199, "run_params.snow_swe_file", "run_params.snow_swe_file_on"),
    flag("NWSRFS_SNOW", 200, "run_params.nwsrfs_snow_on"),
    flag("EB_SNOW", 201, "run_params.eb_snow_on"),
    flag("NWSRFS_RETENTION", 202, "run_params.nwsrfs_retention_on").without_effect(),
    accepted("KORNS_WAVES", 203),
    flag("SNAP_RETENTION", 204, "run_params.snap_retention_on"),
    flag("ROUTE_LAT_SNOW", 205, "run_params.route_lat_snow_on"),
    path("NWSRFS_ELEV_SNOW", 206, "run_params.nwsrfs_elev_snow", "run_params.nwsrfs_elev_snow_on"),
    flag("OROGVAR_HMET", 207, "run_params.orographic_hmet_on"),
    real("NWSRFS_MF_MAX", 208, "run_params.nwsrfs_mf_max", "run_params.nwsrfs_mf_max_on"),
    real("NWSRFS_MF_MIN", 209, "run_params.nwsrfs_mf_min", "run_params.nwsrfs_mf_min_on"),
    real("NWSRFS_FR_USE", 210, "run_params.nwsrfs_fr_use", "run_params.nwsrfs_fr_use_on"),
    real("NWSRFS_SCF", 211, "run_params.nwsrfs_scf", "run_params.nwsrfs_scf_on"),
    real("HMET_ELEV_GAGE", 212, "run_params.hmet_elev_gage", "run_params.hmet_elev_gage_on"),
    real("HMET_LAPSE_RATE", 213, "run_params.hmet_lapse_rate", "run_params.hmet_lapse_rate_on"),
    real("NWSRFS_TIPM", 214, "run_params.nwsrfs_tipm", "run_params.nwsrfs_tipm_on"),
    real("NWSRFS_NMF", 215, "run_params.nwsrfs_nmf", "run_params.nwsrfs_nmf_on"),
    real("NWSRFS_FUA", 216, "run_params.nwsrfs_fua", "run_params.nwsrfs_fua_on").without_effect(),
    real("NWSRFS_PLWHC", 217, "run_params.nwsrfs_plwhc", "run_params.nwsrfs_plwhc_on"),
    real("SNOW_TEMP_BASE", 218, "run_params.snow_temp_base", "run_params.snow_temp_base_on"),
    path("SNOW_TEMP", 219, "run_params.snow_temp", "run_params.snow_temp_on"),
    // Sediment, contaminants and nutrients
    integer("SOIL_EROSION", 220, "run_params.soil_erosion", "run_params.soil_erosion_on").def(1),
    flag("ADJUST_CHANNEL_BED", 221, "run_params.adjust_channel_bed_on"),
    path("SOIL_ERODABILITY", 222, "run_params.soil_erodability").without_effect(),
    path("CROP_MANAGEMENT", 223, "run_params.crop_management").without_effect(),
    path("CONSERVATION_PRACTICE", 224, "run_params.conservation_practice").without_effect(),
    path("SAND_MAP", 225, "run_params.sand_map").without_effect(),
    path("SILT_MAP", 226, "run_params.silt_map").without_effect(),
    path("IN_SED_LOC", 227, "run_params.in_sed_loc", "run_params.in_sed_loc_on"),
    path("VOL_SED_SUSP", 228, "run_params.vol_sed_susp", "run_params.vol_sed_susp_on"),
    path("MAX_SED_FLUX", 229, "run_params.max_sed_flux", "run_params.max_sed_flux_on"),
    path("NET_SED_VOLUME", 230, "run_params.net_sed_volume", "run_params.net_sed_volume_on"),
    path("OUTLET_SED_FLUX", 231, "run_params.outlet_sed_flux"),
    path("OUTLET_SED_TSS", 232, "run_params.outlet_sed_tss", "run_params.outlet_sed_tss_on"),
    path("OUT_TSS_LOC", 233, "run_params.out_tss_loc", "run_params.out_tss_loc_on"),
    path("OUT_SED_LOC", 234, "run_params.out_sed_loc"),
    real("SAND_SIZE", 235, "run_params.sand_size"),
    real("SILT_SIZE", 236, "run_params.silt_size").without_effect(),
    real("CLAY_SIZE", 237, "run_params.clay_size").without_effect(),
    real("WATER_TEMP", 238, "run_params.water_temp"),
    action("SED_POROSITY", 239, sed_porosity, "run_params.sed_porosity"),
    flag("OPTIMIZE_SED", 240, "run_params.optimize_sed_on"),
    path("CONTAM_MAP", 242, "run_params.contam_map", "run_params.contam_map_on"),
    path("OUT_DEP_LOCATION", 243, "run_params.out_dep_location", "run_params.out_dep_location_on"),
    path("OUT_CON_LOCATION", 244, "run_params.out_con_location", "run_params.out_con_location_on"),
    path("OUT_MASS_LOCATION", 245, "run_params.out_mass_location", "run_params.out_mass_location_on"),
    flag("CHAN_CON_TRANS", 246, "run_params.chan_con_trans_on"),
    path("CHAN_POINT_INPUT", 247, "run_params.chan_point_input"),
    real("CHAN_DECAY_COEF", 248, "run_params.chan_decay_coef"),
    real("CHAN_DISP_COEF", 249, "run_params.chan_disp_coef"),
    real("INIT_CHAN_CONC", 250, "run_params.init_chan_conc"),
    flag("OV_CON_TRANS", 251, "run_params.ov_con_trans_on"),
    flag("ALL_CONTAM_OUTPUT", 252, "run_params.all_contam_output_on"),
    path("OV_POINT_SOURCE", 253, "run_params.ov_point_source", "run_params.ov_point_source_on"),
    path("OV_CON_MAP", 254, "run_params.ov_con_map", "run_params.ov_con_map_on"),
    real("OV_DECAY_COEF", 255, "run_params.ov_decay_coef").without_effect(),
    real("OV_DISP_COEF", 256, "run_params.ov_disp_coef").without_effect(),
    real("OV_UPTAKE_RATE", 258, "run_params.ov_uptake_rate").without_effect(),
    real("KINETICS_TIMESTEP_FACTOR", 259, "run_params.kinetics_timestep_factor").def(1.0),
    real("SOIL_KINETICS_TIMESTEP_FACTOR", 260, "run_params.soil_kinetics_timestep_factor").without_effect(),
    real("OV_MASS_LOAD", 261, "run_params.ov_mass_load").without_effect(),
    flag("SOIL_CON_TRANS", 241, "run_params.soil_con_trans_on"),
    flag("SOIL_CONTAM", 241, "run_params.soil_con_trans_on"),
    flag("SOIL_STATIC_CONC", 262, "run_params.soil_static_conc_on"),
    flag("SEDIMENT_CONTAM", 263, "run_params.sediment_contam_on"),
    action("NUTRIENTS", 264, nutrients, "", "run_params.nutrients_on"),
    action("AQ_ENV", 265, aq_env),
    path("SOURCEFILE", 267, "run_params.sourcefile", "run_params.sourcefile_on").without_effect(),
    accepted("NTR_SUM", 268),
    path("TOTAL_OV_N", 269, "run_params.total_ov_n", "run_params.total_ov_n_on"),
    path("TOTAL_OV_P", 270, "run_params.total_ov_p", "run_params.total_ov_p_on"),
    path("TOTAL_CHAN_N", 272, "run_params.total_chan_n", "run_params.total_chan_n_on"),
    path("TOTAL_CHAN_KN", 273, "run_params.total_chan_kn", "run_params.total_chan_kn_on"),
    path("TOTAL_CHAN_P", 274, "run_params.total_chan_p", "run_params.total_chan_p_on"),
    real("CHAN_PH", 275, "run_params.chan_ph").def(7.2),
    selector("SOILS_NSM_P", 276, "run_params.soils_nsm_p_mode", 2),
    selector("SOILS_NSM_C", 277, "run_params.soils_nsm_c_mode", 2),
    selector("SOILS_NSM_N", 278, "run_params.soils_nsm_n_mode", 2),
    // Nutrient families: the index is the slot in the family's table
    nutrient("OV_INIT_NO2", 372, nutrient_family::ov_init, 0),
    nutrient("OV_INIT_NO3", 373, nutrient_family::ov_init, 1),
    nutrient("OV_INIT_NH4", 374, nutrient_family::ov_init, 2),
    nutrient("OV_INIT_ON", 375, nutrient_family::ov_init, 3),
    nutrient("OV_INIT_OP", 377, nutrient_family::ov_init, 4),
    nutrient("OV_INIT_DP", 378, nutrient_family::ov_init, 5),
    nutrient("OV_INIT_ALG", 379, nutrient_family::ov_init, 6),
    nutrient("OV_INIT_CBOD", 380, nutrient_family::ov_init, 7),
    nutrient("OV_INIT_DO", 381, nutrient_family::ov_init, 8),
    nutrient("OV_DOC_INIT", 382, nutrient_family::ov_init, 9),
    nutrient("OV_DOC_FOC", 383, nutrient_family::ov_init, 10),
    nutrient("OV_DISPERSION", 384, nutrient_family::ov_init, 11),
    nutrient("ST_INIT_NO2", 385, nutrient_family::st_init, 0),
    nutrient("ST_INIT_NO3", 386, nutrient_family::st_init, 1),
    nutrient("ST_INIT_NH4", 387, nutrient_family::st_init, 2),
    nutrient("ST_INIT_ON", 388, nutrient_family::st_init, 3),
    nutrient("ST_INIT_OP", 389, nutrient_family::st_init, 4),
    nutrient("ST_INIT_DP", 390, nutrient_family::st_init, 5),
    nutrient("ST_INIT_ALG", 391, nutrient_family::st_init, 6),
    nutrient("ST_INIT_CBOD", 392, nutrient_family::st_init, 7),
    nutrient("ST_INIT_DO", 393, nutrient_family::st_init, 8),
    nutrient("OUT_OV_NO2", 394, nutrient_family::out_ov, 0),
    nutrient("OUT_OV_NO3", 395, nutrient_family::out_ov, 1),
    nutrient("OUT_OV_NH4", 396, nutrient_family::out_ov, 2),
    nutrient("OUT_OV_ON", 397, nutrient_family::out_ov, 3),
    nutrient("OUT_OV_OP", 398, nutrient_family::out_ov, 4),
    nutrient("OUT_OV_DP", 399, nutrient_family::out_ov, 5),
    nutrient("OUT_OV_ALG", 400, nutrient_family::out_ov, 6),
    nutrient("OUT_OV_CBOD", 401, nutrient_family::out_ov, 7),
    nutrient("OUT_OV_DO", 402, nutrient_family::out_ov, 8),
    nutrient("OUT_ST_NO2", 403, nutrient_family::out_st, 0),
    nutrient("OUT_ST_NO3", 404, nutrient_family::out_st, 1),
    nutrient("OUT_ST_NH4", 405, nutrient_family::out_st, 2),
    nutrient("OUT_ST_ON", 406, nutrient_family::out_st, 3),
    nutrient("OUT_ST_OP", 407, nutrient_family::out_st, 4),
    nutrient("OUT_ST_DP", 408, nutrient_family::out_st, 5),
    nutrient("OUT_ST_ALG", 409, nutrient_family::out_st, 6),
    nutrient("OUT_ST_CBOD", 410, nutrient_family::out_st, 7),
    nutrient("OUT_ST_DO", 411, nutrient_family::out_st, 8),
    nutrient("OUT_HYD_NO2", 412, nutrient_family::out_hyd, 0),
    nutrient("OUT_HYD_NO3", 413, nutrient_family::out_hyd, 1),
    nutrient("OUT_HYD_NH4", 414, nutrient_family::out_hyd, 2),
    nutrient("OUT_HYD_ON", 415, nutrient_family::out_hyd, 3),
    nutrient("OUT_HYD_OP", 416, nutrient_family::out_hyd, 4),
    nutrient("OUT_HYD_DP", 417, nutrient_family::out_hyd, 5),
    nutrient("OUT_HYD_ALG", 418, nutrient_family::out_hyd, 6),
    nutrient("OUT_HYD_CBOD", 419, nutrient_family::out_hyd, 7),
    nutrient("OUT_HYD_DO", 420, nutrient_family::out_hyd, 8),
    nutrient("NO2_KM", 421, nutrient_family::k_value, 0).without_effect(),
    nutrient("NO3_KM", 422, nutrient_family::k_value, 1).without_effect(),
    nutrient("NH4_KM", 423, nutrient_family::k_value, 2).without_effect(),
    nutrient("ON_KM", 424, nutrient_family::k_value, 3).without_effect(),
    nutrient("OP_KM", 425, nutrient_family::k_value, 4).without_effect(),
    nutrient("DP_KM", 426, nutrient_family::k_value, 5).without_effect(),
    nutrient("NO2_KOC", 427, nutrient_family::k_value, 6).without_effect(),
    nutrient("NO3_KOC", 428, nutrient_family::k_value, 7).without_effect(),
    nutrient("NH4_KOC", 429, nutrient_family::k_value, 8).without_effect(),
    nutrient("ON_KOC", 430, nutrient_family::k_value, 9).without_effect(),
    nutrient("OP_KOC", 431, nutrient_family::k_value, 10).without_effect(),
    nutrient("DP_KOC", 432, nutrient_family::k_value, 11).without_effect(),
    // Output, display and coupling
    real("HYD_FREQ", 279, "settings.hyd_freq"),
    integer("MAP_FREQ", 280, "settings.map_freq"),
    integer("MAP_TYPE", 281, "settings.map_type"),
    path("IN_THETA_LOCATION", 282, "run_params.in_theta_location", "run_params.in_theta_location_on"),
    path("OUT_THETA_LOCATION", 283, "run_params.out_theta_location"),
    path("DIS_PROFILE", 284, "run_params.dis_profile").without_effect(),
    path("DIS_PROFILE_OUT", 285, "run_params.dis_profile_out").without_effect(),
    path("WAT_SURF_PROFILE", 286, "run_params.wat_surf_profile").without_effect(),
    path("WAT_SURF_PROFILE_OUT", 287, "run_params.wat_surf_profile_out").without_effect(),
    path("DISCHARGE", 288, "run_params.discharge", "run_params.discharge_on"),
    path("DEPTH", 289, "run_params.depth", "run_params.depth_on"),
    path("INF_DEPTH", 290, "run_params.inf_depth", "run_params.inf_depth_on"),
    path("SURF_MOIST", 291, "run_params.surf_moist", "run_params.surf_moist_on"),
    path("RATE_OF_INFIL", 292, "run_params.rate_of_infil", "run_params.rate_of_infil_on"),
    path("DIS_RAIN", 293, "run_params.dis_rain", "run_params.dis_rain_on"),
    path("GW_RECHARGE_CUM", 294, "run_params.gw_recharge_cum", "run_params.gw_recharge_cum_on"),
    path("GW_RECHARGE_INC", 295, "run_params.gw_recharge_inc", "run_params.gw_recharge_inc_on"),
    path("CHAN_DEPTH", 296, "run_params.chan_depth", "run_params.chan_depth_on"),
    path("CHAN_SED_FLUX", 297, "run_params.chan_sed_flux", "run_params.chan_sed_flux_on"),
    path("CHAN_DISCHARGE", 298, "run_params.chan_discharge", "run_params.chan_discharge_on"),
    path("CHAN_STAGE", 299, "run_params.chan_stage", "run_params.chan_stage_on"),
    path("CHAN_VELOCITY", 300, "run_params.chan_velocity", "run_params.chan_velocity_on"),
    path("IN_HYD_LOCATION", 301, "run_params.in_hyd_location", "run_params.in_hyd_location_on"),
    path("OUT_HYD_LOCATION", 302, "run_params.out_hyd_location"),
    path("IN_GWFLUX_LOCATION", 303, "run_params.in_gwflux_location", "run_params.in_gwflux_location_on"),
    path("OUT_GWFLUX_LOCATION", 304, "run_params.out_gwflux_location"),
    path("IN_CELLDEPDIS_LOCATION", 305, "run_params.in_celldepdis_location", "run_params.in_celldepdis_location_on"),
    path("OUT_CELLDEPDIS_LOCATION", 306, "run_params.out_celldepdis_location"),
    path("SUMMARY", 307, "run_params.summary"),
    path("OUTLET_HYDRO", 308, "run_params.outlet_hydro"),
    path("SIG_OUTLET_HYDRO", 309, "run_params.sig_outlet_hydro", "run_params.sig_outlet_hydro_on"),
    path("VYN_HYDRO", 310, "run_params.vyn_hydro", "run_params.vyn_hydro_on"),
    path("CELL_HYDRO", 311, "run_params.cell_hydro").without_effect(),
    path("OVERLAND_DEPTHS", 312, "run_params.overland_depths", "run_params.overland_depths_on"),
    path("OVERLAND_DEPTH_LOCATION", 313, "run_params.overland_depth_location"),
    path("OVERLAND_WSE", 314, "run_params.overland_wse", "run_params.overland_wse_on"),
    path("OVERLAND_WSE_LOCATION", 315, "run_params.overland_wse_location"),
    flag("ZEL", 316, "run_params.zel_on"),
    path("OMBA", 317, "run_params.omba", "run_params.omba_on"),
    action("ZEL_EVENT_NUM", 318, zel_event_num, "run_params.zel_event_num_mode", "run_params.zel_event_num_on").def(-1),
    flag("OMBA_FIRST", 319, "run_params.omba_first_on"),
    path("MOIST_TO_OMBA", 320, "run_params.moist_to_omba", "run_params.moist_to_omba_on"),
    path("KSAT_TO_OMBA", 321, "run_params.ksat_to_omba", "run_params.ksat_to_omba_on"),
    path("ROUGH_TO_OMBA", 322, "run_params.rough_to_omba", "run_params.rough_to_omba_on"),
    path("POROS_TO_OMBA", 323, "run_params.poros_to_omba", "run_params.poros_to_omba_on"),
    path("EROSIVITY_TO_OMBA", 324, "run_params.erosivity_to_omba", "run_params.erosivity_to_omba_on").without_effect(),
    path("CROP_FACT_TO_OMBA", 325, "run_params.crop_fact_to_omba", "run_params.crop_fact_to_omba_on").without_effect(),
    path("NET_EROSION_TO_OMBA", 326, "run_params.net_erosion_to_omba", "run_params.net_erosion_to_omba_on").without_effect(),
    path("MOIST_FROM_OMBA", 327, "run_params.moist_from_omba", "run_params.moist_from_omba_on"),
    path("KSAT_FROM_OMBA", 328, "run_params.ksat_from_omba", "run_params.ksat_from_omba_on"),
    path("ROUGH_FROM_OMBA", 329, "run_params.rough_from_omba", "run_params.rough_from_omba_on"),
    path("EROSIVITY_FROM_OMBA", 330, "run_params.erosivity_from_omba", "run_params.erosivity_from_omba_on").without_effect(),
    path("CROP_FACT_FROM_OMBA", 331, "run_params.crop_fact_from_omba", "run_params.crop_fact_from_omba_on").without_effect(),
    path("ET_DEMAND_FROM_OMBA", 332, "run_params.et_demand_from_omba", "run_params.et_demand_from_omba_on").without_effect(),
    flag("XWINDOWS", 333, "run_params.xwindows_on").without_effect(),
    flag("XRAIN", 334, "run_params.xrain_on").without_effect(),
    flag("XGWRECHARGE", 335, "run_params.xgwrecharge_on").without_effect(),
    flag("XDEPTH", 336, "run_params.xdepth_on").without_effect(),
    flag("XINFDEP", 337, "run_params.xinfdep_on").without_effect(),
    integer("X_FREQ", 338, "run_params.x_freq").def(-1).without_effect(),
    flag("XCHAN", 339, "run_params.xchan_on").without_effect(),
    integer("XWIN_WIDTH", 340, "run_params.xwin_width").def(1000).without_effect(),
    integer("XWIN_HEIGHT", 341, "run_params.xwin_height").def(660).without_effect(),
    flag("XBIG", 342, "run_params.xbig_on").without_effect(),
    flag("XSURF", 343, "run_params.xsurf_on").without_effect(),
    path("FLOOD_GRID", 344, "run_params.flood_grid", "run_params.flood_grid_on"),
    path("FLOOD_STREAM", 345, "run_params.flood_stream", "run_params.flood_stream_on"),
    path("QERN_FILE", 346, "run_params.qern_file").without_effect(),
    path("QERN_BASE_GRID", 347, "run_params.qern_base_grid").without_effect(),
    path("QERN_BASE_STREAM", 348, "run_params.qern_base_stream").without_effect(),
    integer("QERN_COMPRESSION", 349, "run_params.qern_compression").without_effect(),
    path("QERN_DATASETGROUP", 350, "run_params.qern_datasetgroup").without_effect(),
    path("Q3_INPUT", 351, "run_params.q3_input", "run_params.q3_input_on"),
    path("FYSSI", 352, "run_params.fyssi", "run_params.fyssi_on"),
    path("DAILY_OUTPUT", 353, "run_params.daily_output", "run_params.daily_output_on").without_effect(),
    flag("Q3_FLUXES", 355, "run_params.q3_fluxes_on"),
    path("Q3_NODES_TO_SEGS", 356, "run_params.q3_nodes_to_segs"),
    path("Q3_SEGMENT_MAP", 357, "run_params.q3_segment_map"),
    path("Q3_SEGMENT_FLUXES", 358, "run_params.q3_segment_fluxes"),
    path("ANALYZERS", 360, "run_params.analyzers", "run_params.analyzers_on"),
    path("XYBDYOUTPUT_PTS", 361, "run_params.xybdyoutput_file", "run_params.xybdyoutput_on").clears("run_params.xybdyoutput_mask_on"),
    path("XYBDYOUTPUT_MASK", 362, "run_params.xybdyoutput_file", "run_params.xybdyoutput_on", "run_params.xybdyoutput_mask_on"),
    path("XYBDYOUTPUT_OVDEP", 363, "run_params.xybdyoutput_ovdep"),
    path("XYBDYOUTPUT_GWHEAD", 364, "run_params.xybdyoutput_gwhead"),
    path("XYBDYOUTPUT_STFLOW", 365, "run_params.xybdyoutput_stflow"),
    action("XYBDYINPUT_OVDEP", 366, xy_input_ovdep, "", "run_params.ov_boundary_on").also_flag("run_params.xybdyinput_ovdep_on"),
    action("XYBDYINPUT_GWHEAD", 367, xy_input_gwhead),
    action("XYBDYINPUT_STFLOW", 368, xy_input_stflow),
    action("XYBDYINPUT_STTIMESERIES", 369, xy_input_sttimeseries),
    action("XYBDYINPUT_GWHEADINTERP", 370, xy_input_gwheadinterp),
    action("XYBDYINPUT_OVDEPTHINTERP", 371, xy_input_ovdepthinterp, "", "run_params.ov_boundary_on").also_flag("run_params.xybdyinput_ovdep_on"),

  };
  return table;
}

const card_row* find_card(std::string_view word) {
  // Built once from the table. The keys are lower-cased here and the word asked for is lower-cased
  // below, so "Rows" and "ROWS" find the same row. emplace keeps the first entry, so if a word
  // stood in the table twice, the later row would not be found. The pointers lead into the static
  // table and need no freeing.
  static const std::unordered_map<std::string, const card_row*> by_word = [] {
    std::unordered_map<std::string, const card_row*> map;
    for (const card_row& row : card_table()) map.emplace(lower_case(std::string(row.word)), &row);
    return map;
  }();
  auto it = by_word.find(lower_case(std::string(word)));
  return it == by_word.end() ? nullptr : it->second;
}

const card_row* find_card_by_code(int code) {
  // emplace does not replace an entry, so for a shared code the row that stands first in the table
  // is returned: 20 gives CHAN_EXPLIC and not DIFFUSIVE_WAVE, and 359 gives REPLACE_FOLDER and not
  // OUTPUT_FOLDER. Moving such rows changes the answer.
  static const std::unordered_map<int, const card_row*> by_code = [] {
    std::unordered_map<int, const card_row*> map;
    for (const card_row& row : card_table()) map.emplace(row.code, &row);
    return map;
  }();
  auto it = by_code.find(code);
  return it == by_code.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Record fields

namespace {

template <typename T>
constexpr field_type type_of() {
  // Whatever is neither int nor double counts as text, and clear_card_records then treats the
  // memory as a std::string. The fields listed below must therefore be int, double or std::string;
  // a float or bool member would be taken for text.
  if constexpr (std::is_same_v<T, int>) return field_type::integer;
  else if constexpr (std::is_same_v<T, double>) return field_type::real;
  else return field_type::text;
}

// Makes one entry from a member name: the text after "run_params." is the member's own name, the
// type comes from its declaration, and the lambda finds the member in whatever records it is
// given. The table thus holds no pointer into particular records and serves several sets. The
// limit matters to text fields alone.
#define RP(f)                                                                                          \
  card_field {                                                                                         \
    "run_params." #f, type_of<decltype(run_params_record::f)>(), card_path_limit,                      \
        [](card_records& r) -> void* { return &r.run_params.f; }                                       \
  }
// These members sit in the nested record run_params.xy_output but are named "run_params." like the
// rest, so rows of the card table do not show the nesting. A member of the same name listed
// through RP as well would clash, and the first one listed would be found.
#define XY(f)                                                                                          \
  card_field {                                                                                         \
    "run_params." #f, type_of<decltype(xy_output_record::f)>(), xy_name_limit,                         \
        [](card_records& r) -> void* { return &r.run_params.xy_output.f; }                             \
  }
// The limit of 0 has no bearing on numbers. Should a text member be listed through this macro,
// store_text would accept nothing but an empty text for it, so it would need a limit first.
#define ST(f)                                                                                          \
  card_field {                                                                                         \
    "settings." #f, type_of<decltype(settings_record::f)>(), 0,                                        \
        [](card_records& r) -> void* { return &r.settings.f; }                                         \
  }
// As RP, for the precipitation record; the limit applies to its text member, the name of the rain
// file.
#define PR(f)                                                                                          \
  card_field {                                                                                         \
    "precip_params." #f, type_of<decltype(precip_record::f)>(), card_path_limit,                       \
        [](card_records& r) -> void* { return &r.precip_params.f; }                                    \
  }

}  // namespace

const std::vector<card_field>& card_fields() {
  // The fields that cards can reach by name. One that a row names but that is missing here is
  // skipped when the card is applied, so a new card needs its target and its switches in this
  // list. Being listed also means being set to zero by clear_card_records, which is what the list
  // does for a field such as settings.project_open_failed that no row names. The order has no
  // effect on the lookup.
  static const std::vector<card_field> fields = {
      RP(mapping_table_on),
      RP(mapping_table),
      RP(long_term_on),
      RP(event_min_q),
      RP(event_min_q_on),
      RP(soil_type_map),
      RP(adjust_elev_on),
      RP(adjust_elev),
      RP(strict_julian_date_on),
      RP(optimize_on),
      RP(optimize),
      RP(watershed_mask),
      RP(elevation),
      RP(suppress_printing),
      RP(pause_on),
      RP(flush_buffer_on),
      RP(flush_buffer),
      RP(init_elev_head_on),
      RP(init_elev_head),
      RP(super_quiet_on),
      RP(calib_comp_data),
      RP(calib_obs_data),
      RP(calib_obj_func),
      RP(st_mapping_table_on),
      RP(st_mapping_table),
      RP(project_folder),
      RP(manning_n_on),
      RP(manning_n),
      RP(reten_depth_on),
      RP(reten_depth),
      RP(include_channel_depth_on),
      RP(soil_moist_depth),
      RP(top_layer_depth),
      RP(mixing_layer_depth),
      RP(overland_backwater_on),
      RP(soil_layer_input_file),
      RP(richards_weight),
      RP(richards_dtheta_max),
      RP(richards_k_option),
      RP(richards_c_option),
      RP(richards_upper_option),
      RP(richards_iter_max),
      RP(water_table_on),
      RP(water_table),
      RP(aquifer_bottom),
      RP(aquifer_delta_z),
      RP(overtype),
      RP(initial_depth_on),
      RP(initial_depth),
      RP(interception_storage_on),
      RP(storage_capacity),
      RP(interception_coeff_on),
      RP(interception_coeff),
      RP(roughness_on),
      RP(roughness),
      RP(conductivity_on),
      RP(conductivity),
      RP(capillary_on),
      RP(capillary),
      RP(porosity_on),
      RP(porosity),
      RP(moisture_on),
      RP(moisture),
      RP(pore_index_on),
      RP(pore_index),
      RP(residual_sat_on),
      RP(residual_sat),
      RP(retention_uniform_on),
      RP(retention_value),
      RP(no_cont_inf_redist_on),
      RP(area_reduction_on),
      RP(area_reduction),
      RP(unif_area_reduction_on),
      RP(unif_area_reduction),
      RP(gw_simulation_on),
      RP(gw_assign_theta_on),
      RP(gw_lsor_dir),
      RP(gw_timestep),
      RP(gw_lsor_con),
      RP(single_unsat_sat),
      RP(gw_leakage_rate),
      RP(gw_relax_coeff),
      RP(gw_fluxboundtable),
      RP(gw_boundfile_on),
      RP(gw_boundfile),
      RP(gw_output_on),
      RP(gw_output),
      RP(gw_porosity_map_on),
      RP(gw_porosity_map),
      RP(gw_unif_porosity_on),
      RP(gw_unif_porosity),
      RP(gw_hycond_map_on),
      RP(gw_hycond_map),
      RP(gw_unif_hycond_on),
      RP(gw_unif_hycond),
      RP(gw_well_level_on),
      RP(gw_well_level),
      RP(out_well_location),
      RP(dike_map_on),
      RP(dike_map),
      RP(lowspot_file_on),
      RP(lowspot_file),
      RP(max_courant_number),
      RP(write_chan_hotstart_on),
      RP(write_chan_hotstart),
      RP(hotstart_is_depth_on),
      RP(read_chan_hotstart_on),
      RP(read_chan_hotstart),
      RP(write_ov_hotstart_on),
      RP(write_ov_hotstart),
      RP(ov_init_depth_on),
      RP(ov_init_depth),
      RP(read_sm_hotstart_on),
      RP(read_sm_hotstart),
      RP(write_sm_hotstart_on),
      RP(write_sm_hotstart),
      RP(overland_lake_map_on),
      RP(overland_lake_map),
      RP(overland_lake_file),
      RP(sacramento_on),
      RP(sacramento),
      RP(topo_index_on),
      RP(conceptual_gw_on),
      RP(conceptual_gw),
      RP(topo_index_cgs_on),
      RP(ov_boundary_on),
      RP(use_wells_on),
      RP(ov_pump_on),
      RP(ov_pump),
      RP(ovr_flow_block_on),
      RP(chan_explic_on),
      RP(non_ortho_on),
      RP(overbank_flow_on),
      RP(overbank_max_dv_on),
      RP(overbank_max_dv),
      RP(head_bound_on),
      RP(bound_depth),
      RP(bound_ts_on),
      RP(bound_ts),
      RP(k_river),
      RP(m_river),
      RP(explic_backwater_on),
      RP(explic_hotstart_on),
      RP(stream_loss_on),
      RP(lake_output_on),
      RP(lake_output),
      RP(m_lake),
      RP(m_lake_mode),
      RP(links),
      RP(nodes),
      RP(channel_input),
      RP(materials),
      RP(section_table),
      RP(stream_cell),
      RP(first_order_chan_q),
      RP(storm_sewer_on),
      RP(storm_sewer),
      RP(grid_pipe),
      RP(superlink_c_opt_on),
      RP(high_head_release_on),
      RP(superlink_drainmod_on),
      RP(pipe_flow_on),
      RP(pipe_flow),
      RP(pipe_head_on),
      RP(pipe_head),
      RP(pipe_tile_on),
      RP(pipe_tile),
      RP(superlink_junc_location_on),
      RP(superlink_junc_location),
      RP(superlink_node_location_on),
      RP(superlink_node_location),
      RP(superlink_junc_flow_on),
      RP(superlink_junc_flow),
      RP(superlink_node_flow_on),
      RP(superlink_node_flow),
      RP(lake_pump_on),
      RP(lake_pump),
      RP(stream_info_on),
      RP(albedo_on),
      RP(albedo),
      RP(vheight_on),
      RP(vheight),
      RP(tcoeff_on),
      RP(tcoeff),
      RP(canopy_on),
      RP(canopy),
      RP(wilting_point_on),
      RP(wilting_point),
      RP(et_calc_penman_on),
      RP(et_calc_deardorff_on),
      RP(hmet_surfaways_on),
      RP(hmet_file),
      RP(hmet_samson_on),
      RP(hmet_tul_on),
      RP(hmet_ascii_on),
      RP(hmet_ascii_pet_on),
      RP(hmet_orog_gages_on),
      RP(orographic_hmet_on),
      RP(hmet_orog_gages),
      RP(seasonal_rs_on),
      RP(seasonal_rs_spring),
      RP(seasonal_rs_fall),
      RP(seasonal_rs_summer_start),
      RP(seasonal_rs_summer_end),
      RP(radar_mm_on),
      RP(snow_roughness_on),
      RP(snow_roughness),
      RP(snow_darcy_on),
      RP(snow_darcy),
      RP(snow_reynolds_on),
      RP(snow_reynolds),
      RP(snow_no_infiltrate_on),
      RP(init_swe_kind),
      RP(init_swe_depth_value),
      RP(init_swe_depth),
      RP(snow_swe_file_on),
      RP(snow_swe_file),
      RP(nwsrfs_snow_on),
      RP(eb_snow_on),
      RP(nwsrfs_retention_on),
      RP(snap_retention_on),
      RP(route_lat_snow_on),
      RP(nwsrfs_elev_snow_on),
      RP(nwsrfs_elev_snow),
      RP(nwsrfs_mf_max_on),
      RP(nwsrfs_mf_max),
      RP(nwsrfs_mf_min_on),
      RP(nwsrfs_mf_min),
      RP(nwsrfs_fr_use_on),
      RP(nwsrfs_fr_use),
      RP(nwsrfs_scf_on),
      RP(nwsrfs_scf),
      RP(hmet_elev_gage_on),
      RP(hmet_elev_gage),
      RP(hmet_lapse_rate_on),
      RP(hmet_lapse_rate),
      RP(nwsrfs_tipm_on),
      RP(nwsrfs_tipm),
      RP(nwsrfs_nmf_on),
      RP(nwsrfs_nmf),
      RP(nwsrfs_fua_on),
      RP(nwsrfs_fua),
      RP(nwsrfs_plwhc_on),
      RP(nwsrfs_plwhc),
      RP(snow_temp_base_on),
      RP(snow_temp_base),
      RP(snow_temp_on),
      RP(snow_temp),
      RP(soil_erosion_on),
      RP(soil_erosion),
      RP(adjust_channel_bed_on),
      RP(soil_erodability),
      RP(crop_management),
      RP(conservation_practice),
      RP(sand_map),
      RP(silt_map),
      RP(in_sed_loc_on),
      RP(in_sed_loc),
      RP(vol_sed_susp_on),
      RP(vol_sed_susp),
      RP(max_sed_flux_on),
      RP(max_sed_flux),
      RP(net_sed_volume_on),
      RP(net_sed_volume),
      RP(outlet_sed_flux),
      RP(outlet_sed_tss_on),
      RP(outlet_sed_tss),
      RP(out_tss_loc_on),
      RP(out_tss_loc),
      RP(out_sed_loc),
      RP(sand_size),
      RP(silt_size),
      RP(clay_size),
      RP(water_temp),
      RP(sed_porosity),
      RP(optimize_sed_on),
      RP(contam_map_on),
      RP(contam_map),
      RP(out_dep_location_on),
      RP(out_dep_location),
      RP(out_con_location_on),
      RP(out_con_location),
      RP(out_mass_location_on),
      RP(out_mass_location),
      RP(chan_con_trans_on),
      RP(chan_point_input),
      RP(chan_decay_coef),
      RP(chan_disp_coef),
      RP(init_chan_conc),
      RP(ov_con_trans_on),
      RP(all_contam_output_on),
      RP(ov_point_source_on),
      RP(ov_point_source),
      RP(ov_con_map_on),
      RP(ov_con_map),
      RP(ov_decay_coef),
      RP(ov_disp_coef),
      RP(ov_uptake_rate),
      RP(kinetics_timestep_factor),
      RP(soil_kinetics_timestep_factor),
      RP(ov_mass_load),
      RP(soil_con_trans_on),
      RP(soil_static_conc_on),
      RP(sediment_contam_on),
      RP(nutrients_on),
      RP(sourcefile_on),
      RP(sourcefile),
      RP(total_ov_n_on),
      RP(total_ov_n),
      RP(total_ov_p_on),
      RP(total_ov_p),
      RP(total_chan_n_on),
      RP(total_chan_n),
      RP(total_chan_kn_on),
      RP(total_chan_kn),
      RP(total_chan_p_on),
      RP(total_chan_p),
      RP(chan_ph),
      RP(soils_nsm_p_mode),
      RP(soils_nsm_c_mode),
      RP(soils_nsm_n_mode),
      RP(in_theta_location_on),
      RP(in_theta_location),
      RP(out_theta_location),
      RP(dis_profile),
      RP(dis_profile_out),
      RP(wat_surf_profile),
      RP(wat_surf_profile_out),
      RP(discharge_on),
      RP(discharge),
      RP(depth_on),
      RP(depth),
      RP(inf_depth_on),
      RP(inf_depth),
      RP(surf_moist_on),
      RP(surf_moist),
      RP(rate_of_infil_on),
      RP(rate_of_infil),
      RP(dis_rain_on),
      RP(dis_rain),
      RP(gw_recharge_cum_on),
      RP(gw_recharge_cum),
      RP(gw_recharge_inc_on),
      RP(gw_recharge_inc),
      RP(chan_depth_on),
      RP(chan_depth),
      RP(chan_sed_flux_on),
      RP(chan_sed_flux),
      RP(chan_discharge_on),
      RP(chan_discharge),
      RP(chan_stage_on),
      RP(chan_stage),
      RP(chan_velocity_on),
      RP(chan_velocity),
      RP(in_hyd_location_on),
      RP(in_hyd_location),
      RP(out_hyd_location),
      RP(in_gwflux_location_on),
      RP(in_gwflux_location),
      RP(out_gwflux_location),
      RP(in_celldepdis_location_on),
      RP(in_celldepdis_location),
      RP(out_celldepdis_location),
      RP(summary),
      RP(outlet_hydro),
      RP(sig_outlet_hydro_on),
      RP(sig_outlet_hydro),
      RP(vyn_hydro_on),
      RP(vyn_hydro),
      RP(cell_hydro),
      RP(overland_depths_on),
      RP(overland_depths),
      RP(overland_depth_location),
      RP(overland_wse_on),
      RP(overland_wse),
      RP(overland_wse_location),
      RP(zel_on),
      RP(omba_on),
      RP(omba),
      RP(zel_event_num_on),
      RP(zel_event_num_mode),
      RP(omba_first_on),
      RP(moist_to_omba_on),
      RP(moist_to_omba),
      RP(ksat_to_omba_on),
      RP(ksat_to_omba),
      RP(rough_to_omba_on),
      RP(rough_to_omba),
      RP(poros_to_omba_on),
      RP(poros_to_omba),
      RP(erosivity_to_omba_on),
      RP(erosivity_to_omba),
      RP(crop_fact_to_omba_on),
      RP(crop_fact_to_omba),
      RP(net_erosion_to_omba_on),
      RP(net_erosion_to_omba),
      RP(moist_from_omba_on),
      RP(moist_from_omba),
      RP(ksat_from_omba_on),
      RP(ksat_from_omba),
      RP(rough_from_omba_on),
      RP(rough_from_omba),
      RP(erosivity_from_omba_on),
      RP(erosivity_from_omba),
      RP(crop_fact_from_omba_on),
      RP(crop_fact_from_omba),
      RP(et_demand_from_omba_on),
      RP(et_demand_from_omba),
      RP(xwindows_on),
      RP(xrain_on),
      RP(xgwrecharge_on),
      RP(xdepth_on),
      RP(xinfdep_on),
      RP(x_freq),
      RP(xchan_on),
      RP(xwin_width),
      RP(xwin_height),
      RP(xbig_on),
      RP(xsurf_on),
      RP(flood_grid_on),
      RP(flood_grid),
      RP(flood_stream_on),
      RP(flood_stream),
      RP(qern_file),
      RP(qern_base_grid),
      RP(qern_base_stream),
      RP(qern_compression),
      RP(qern_datasetgroup),
      RP(q3_input_on),
      RP(q3_input),
      RP(fyssi_on),
      RP(fyssi),
      RP(daily_output_on),
      RP(daily_output),
      RP(q3_fluxes_on),
      RP(q3_nodes_to_segs),
      RP(q3_segment_map),
      RP(q3_segment_fluxes),
      RP(analyzers_on),
      RP(analyzers),
      RP(xybdyinput_ovdep_on),
      XY(xybdyoutput_on),
      XY(xybdyoutput_mask_on),
      XY(xybdyoutput_file),
      XY(xybdyoutput_ovdep),
      XY(xybdyoutput_gwhead),
      XY(xybdyoutput_stflow),
      ST(units),
      ST(rows),
      ST(cols),
      ST(gridsize),
      ST(tot_time),
      ST(timestep),
      ST(start_day),
      ST(start_month),
      ST(start_year),
      ST(start_hour),
      ST(start_minute),
      ST(outrow),
      ST(outcol),
      ST(latitude),
      ST(longitude),
      ST(gmt),
      ST(gmt_on),
      ST(qout_cfs_on),
      ST(quiet_on),
      ST(outslope),
      ST(hyd_freq),
      ST(map_freq),
      ST(map_type),
      ST(project_open_failed),
      ST(infiltration_scheme),
      ST(chan_scheme),
      ST(end_day),
      ST(end_month),
      ST(end_year),
      ST(end_hour),
      ST(end_minute),
      ST(st_time_step),
      ST(gw_fluxboundtable_on),
      PR(precip_mode),
      PR(precip_unif_on),
      PR(rain_interpolation),
      PR(uniform_rain_given_on),
      PR(rain_intensity),
      PR(rain_duration),
      PR(precip_file),
  };
  return fields;
}

#undef RP
#undef XY
#undef ST
#undef PR

const card_field* find_card_field(std::string_view name) {
  // The keys are views of the names in the entries of card_fields(), which are static, so nothing
  // is copied. Unlike the search for a card word this one is exact: capitals count, and the name
  // needs its prefix, as in "settings.rows".
  static const std::unordered_map<std::string_view, const card_field*> by_name = [] {
    std::unordered_map<std::string_view, const card_field*> map;
    for (const card_field& field : card_fields()) map.emplace(field.name, &field);
    return map;
  }();
  auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Reading

void clear_card_records(card_records records) {
  // Assigning fresh records also resets the members that card_fields() does not list, such as the
  // nutrient object and the K values, which the loop below does not reach.
  records.run_params = run_params_record{};
  records.settings = settings_record{};
  records.precip_params = precip_record{};
  // Zero every field, the construction values included, then the defaults.
  for (const card_field& field : card_fields()) {
    // The type recorded for the field decides what the untyped address is cast to, so this is
    // right only as long as the type came from the member's declaration, as the macros above see
    // to.
    void* address = field.address(records);
    switch (field.type) {
      case field_type::integer: *static_cast<int*>(address) = 0; break;
      case field_type::real: *static_cast<double*>(address) = 0.0; break;
      case field_type::text: static_cast<std::string*>(address)->clear(); break;
    }
  }
  // The defaults have to come after the zeroing, which would wipe them. They fill targets and not
  // switches: EVENT_MIN_Q leaves 0.1 in event_min_q while event_min_q_on stays 0, so the program
  // can still tell that the card was absent.
  for (const card_row& row : card_table()) {
    // A row without a default must be passed over and not treated as 0, as it may share its target
    // with a row that has one.
    if (!row.has_default) continue;
    // A default goes to each field the row names. It is held as a double and cast for int fields,
    // so OVERTYPE gets 2. A text field gets nothing, as there is no branch for it.
    for_each_target(row.target, [&](std::string_view name) {
      const card_field* field = find_card_field(name);
      if (field == nullptr) return;
      if (field->type == field_type::integer) {
        *static_cast<int*>(field->address(records)) = static_cast<int>(row.default_value);
      } else if (field->type == field_type::real) {
        *static_cast<double*>(field->address(records)) = row.default_value;
      }
    });
  }
}

// Carries out one card on the records. The line holds what follows the card word and is cut as
// values are taken from it, so a caller that needs it afterwards must keep a copy. There is no
// return value: a refusal shows in state.stop, which the caller has to check before it goes on to
// the next card.
void apply_card(const card_row& row, std::string& line, card_reader_state& state) {
  switch (row.kind) {
    // The rest of the line is not looked at, so a flag card is on whatever stands behind its word;
    // there is no value that turns it off.
    case card_kind::flag:
      set_row_flags(row, state);
      break;
    case card_kind::path: {
      std::string token;
      next_token(line, token);
      // Switches follow the stored text: a path that is too long ends the reading with its switch
      // unset. A line without a path stores an empty text, which counts as stored, and sets the
      // switch.
      if (store_text(row, row.target, token, state)) set_row_flags(row, state);
      break;
    }
    case card_kind::real: {
      bool good = true;
      // for_each_target cannot be left early, so good turns the calls after a refusal into no-ops.
      // Without it the next field would take the token after the refused one. Fields filled before
      // the refusal keep their new values.
      for_each_target(row.target, [&](std::string_view name) {
        double* f = field_address<double>(state, name);
        if (f == nullptr || !good) return;
        // Writes straight into the field: 0 when the line has run out of values, and nothing at
        // all when the token is refused.
        good = next_card_number(row, line, false, state, *f);
      });
      // The switches wait until the line has passed as a whole, so "RAIN_INTENSITY 10 5" has
      // stored the 10 but does not turn on uniform_rain_given_on.
      if (good && no_number_after(row, line, state)) set_row_flags(row, state);
      break;
    }
    case card_kind::integer: {
      // Kept before any value is cut, because the seconds test has to see the value in front of a
      // comma.
      const std::string as_written = line;
      int first = 0;
      bool is_first = true;
      bool good = true;
      // For START_DATE with "2004 7 15" the three calls store 2004, 7 and 15 in the year, month
      // and day fields. With "2004 7" the third finds no token and stores 0.
      for_each_target(row.target, [&](std::string_view name) {
        int* f = field_address<int>(state, name);
        if (f == nullptr || !good) return;
        double v = 0.0;
        // Read into a double first, as the number reader is shared with the real cards; asking for
        // a whole number within the range of int is what makes the cast below exact.
        good = next_card_number(row, line, true, state, v);
        if (!good) return;
        *f = static_cast<int>(v);
        // Keeps the first value for the message, which has room for one; UNITS is the card that
        // prints it.
        if (is_first) first = *f;
        is_first = false;
      });
      // The seconds test has to come first: no_number_after would also refuse the "00" in "13 30
      // 00", but as a surplus number with a hint about decimal commas. A refusal by either leaves
      // the switches unset.
      if (!good || !no_seconds_field(row, as_written, line, state) || !no_number_after(row, line, state)) break;
      set_row_flags(row, state);
      // The message is the print format itself. It is copied into a std::string to get the closing
      // null character that a string_view does not promise.
      if (!row.message.empty()) print_message(std::string(row.message).c_str(), first);
      break;
    }
    case card_kind::selector:
      // The value comes from the row and the line is not read. The target is written before the
      // switches, so should a row name one field as both, the switch's 1 would win.
      set_int(state, row.target, static_cast<int>(row.value));
      set_row_flags(row, state);
      break;
    case card_kind::echo_real: {
      double value = 0.0;
      // The message is printed once the whole line has been accepted, so a refused card gives its
      // error alone. Nothing is kept in the records.
      if (next_card_number(row, line, false, state, value) && no_number_after(row, line, state))
        print_message(std::string(row.message).c_str(), value);
      break;
    }
    case card_kind::echo_int: {
      // Uses the number reader with whole set, so the value is within the range of int and the
      // cast for %d is exact.
      double value = 0.0;
      if (next_card_number(row, line, true, state, value) && no_number_after(row, line, state))
        print_message(std::string(row.message).c_str(), static_cast<int>(value));
      break;
    }
    // These words are in the table so that find_card knows them. Nothing is read from the line,
    // stored or switched on, and a value behind the word is not checked.
    case card_kind::accepted:
    case card_kind::ignored:
      break;
    case card_kind::keyword:
    case card_kind::action:
    case card_kind::nutrient:
      // Everything is left to the handler, including the checks on the line and the switches:
      // those in the row stay off unless the handler calls set_row_flags or writes them itself. A
      // new handler that takes a number should also call no_number_after, as the cases above do.
      if (row.handler != nullptr) row.handler(row, line, state);
      break;
  }
}
