#include "weather/precip_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "core/julian.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "weather/weather_messages.h"

namespace {

// Longest run of tokens searched for the EVENT word and for the NRGAG and
// NRPDS cards.
constexpr int max_search_tokens = 10000;

// Words separated by white space, read straight from the stream so that a
// gage event's values may run over several lines. line counts the lines
// passed (the line of the next character).
class word_reader {
 public:
  word_reader(std::FILE* file, int& line) : file_(file), line_(line) {}

  // The next word; false at the end of the file. The character after the
  // word stays in the stream, so that rest_of_line reads the same line.
  bool word(std::string& w) {
    w.clear();
    int c = get();
    while (c != EOF && std::isspace(c)) c = get();
    if (c == EOF) return false;
    word_line_ = line_;
    while (c != EOF && !std::isspace(c)) {
      w.push_back(static_cast<char>(c));
      c = get();
    }
    if (c != EOF) unget(c);
    return true;
  }

  // The rest of the current line without its end (LF, and a CR before it).
  void rest_of_line(std::string& s) {
    s.clear();
    int c = get();
    while (c != EOF && c != '\n') {
      s.push_back(static_cast<char>(c));
      c = get();
    }
    if (!s.empty() && s.back() == '\r') s.pop_back();
  }

  // The first word left on the current line, the reader staying where it
  // is; empty when the line holds no more words (or the file cannot be
  // read again from here).
  std::string peek_on_line() {
    std::string w;
    const long at = std::ftell(file_);
    if (at < 0) return w;
    const int line = line_;
    int c = get();
    while (c != EOF && c != '\n' && std::isspace(c)) c = get();
    while (c != EOF && !std::isspace(c)) {
      w.push_back(static_cast<char>(c));
      c = get();
    }
    if (std::fseek(file_, at, SEEK_SET) != 0) return {};
    line_ = line;
    return w;
  }

  // The next n words (fewer at the end of the file) and the line of the
  // first, the reader staying where it is; none when the file cannot be read
  // again from here.
  std::vector<std::string> peek_words(int n, int& first_line) {
    std::vector<std::string> words;
    const long at = std::ftell(file_);
    if (at < 0) return words;
    const int line = line_;
    const int last = word_line_;
    std::string w;
    for (int k = 0; k < n && word(w); ++k) {
      if (k == 0) first_line = word_line_;
      words.push_back(w);
    }
    if (std::fseek(file_, at, SEEK_SET) != 0) return {};
    line_ = line;
    word_line_ = last;
    return words;
  }

  // The line of the last word read.
  int word_line() const { return word_line_; }
  // The line the reader stands on.
  int line() const { return line_; }

 private:
  int get() {
    const int c = std::getc(file_);
    if (c == '\n') ++line_;
    return c;
  }
  void unget(int c) {
    if (c == '\n') --line_;
    std::ungetc(c, file_);
  }

  std::FILE* file_;
  int& line_;
  int word_line_ = 0;
};

// True when the first four letters of w, lower-cased, are key.
bool card_is(const std::string& w, const char* key) {
  if (w.size() < 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (std::tolower(static_cast<unsigned char>(w[static_cast<std::size_t>(i)])) != key[i]) return false;
  }
  return true;
}

// The time of a data line as a Julian day.
double line_julian(const precip_date& d) { return julian_date(d.year, d.month, d.day, d.hour, d.minute, 0.0); }

// A card word that begins a data line: RADAR, GAGES, RATES or ACCUM.
bool is_data_card(const std::string& w) {
  return card_is(w, "rada") || card_is(w, "gage") || card_is(w, "rate") || card_is(w, "accu");
}

// The whole word as an int.
bool parse_int(const std::string& w, int& value) { return whole_int(w, value); }

// The whole word as a finite double.
bool parse_real(const std::string& w, double& value) { return whole_double(w, value); }

std::string trim(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A format error: its lines are printed, code 4000 is reported, and the
// reader returns 0.
int format_error(const std::string& lines) {
  weather_error_text(lines);
  raise_4000();
  return 0;
}

int card_type_error(bool more_than_one) {
  std::string text = "\nERROR:\n";
  text += "\nThere is a problem in the precipitation input file.\n";
  if (more_than_one) {
    text += "More than one precipitation data card type has been specified.\n";
    text += "There may only be one of the following card types per event:\n\n";
    text += "     1) RADAR\n     2) GAGES\n     3) RATES\n\n";
  } else {
    text += "At least one precipitation data card type must be specified.\n";
    text += "There may only be one of the following card types per event:\n\n";
    text += "     1) RADAR\n     2) GAGES\n     3) RATES    4) ACCUM\n\n";
  }
  text += "Check the precipitation input file.  WADRO exiting\n";
  return format_error(text);
}

// -1 when a is earlier than b (year, month, day, hour, minute in turn),
// 0 when equal, 1 when later.
int compare_dates(const precip_date& a, const precip_date& b) {
  const int fa[5] = {a.year, a.month, a.day, a.hour, a.minute};
  const int fb[5] = {b.year, b.month, b.day, b.hour, b.minute};
  for (int i = 0; i < 5; ++i) {
    if (fa[i] < fb[i]) return -1;
    if (fa[i] > fb[i]) return 1;
  }
  return 0;
}

}  // namespace

bool resize_checked_array_2d(array_2d<double>& table, int rows, int cols, double fill) {
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  const int old_rows = table.count();
  const int old_len = table.row_len();
  if (old_rows == 0 || cols > old_len) {
    // Rebuild every row at the new length, old values kept.
    const int new_len = cols > old_len ? cols : old_len;
    const int new_rows = rows > old_rows ? rows : old_rows;
    array_2d<double> rebuilt;
    const bool made = guarded_allocation("gage_data", [&] {
      rebuilt.set_row_len(new_len);
      rebuilt.reserve_rows(new_rows);
      for (int i = 1; i <= new_rows; ++i) rebuilt.push_row(nullptr);
    });
    if (!made) return false;
    for (int i = 1; i <= new_rows; ++i) {
      double* row = rebuilt[i];
      for (int j = 0; j <= new_len; ++j) {
        row[j] = (i <= old_rows && j <= old_len) ? table[i][j] : fill;
      }
    }
    table = std::move(rebuilt);
    return true;
  }
  if (rows > old_rows) {
    const bool made = guarded_allocation("gage_data", [&] {
      table.reserve_rows(rows - old_rows);
      for (int i = old_rows + 1; i <= rows; ++i) table.push_row(nullptr);
    });
    if (!made) return false;
    for (int i = old_rows + 1; i <= table.count(); ++i) {
      for (int j = 0; j <= table.row_len(); ++j) table[i][j] = fill;
    }
  }
  return true;
}

int read_precip_event(file_object& f, precip_event_block& ev, std::vector<std::string>* radar_filenames,
                      radar_grid& radar) {
  ev.precip_gages = 0;
  ev.precip_rates = 0;
  ev.precip_accum = 0;
  ev.precip_data_type = 0;
  ev.value_problem.clear();
  if (f.file == nullptr) {
    return format_error("\nThe precipitation input file is not open.\n");
  }
  // The count of EVENT words and of lines starts again with every pass over
  // the file.
  if (at_input_start(f)) {
    ev.event_count = 0;
    ev.file_line = 1;
  }
  word_reader in(f.file, ev.file_line);
  std::string w;
  // The first line of each message that names the place in the file.
  const auto at_line = [&](int line) {
    return format_text("\nError: precipitation file %s (card PRECIP_FILE), line %d: ", f.name.c_str(), line);
  };
  const auto at_end = [&] {
    return format_text("\nError: precipitation file %s (card PRECIP_FILE) ends at line %d: ", f.name.c_str(),
                       in.line());
  };

  // The EVENT word and the title.
  for (int skipped = 0;; ++skipped) {
    if (!in.word(w)) return 0;
    if (card_is(w, "even")) break;
    if (skipped >= max_search_tokens) {
      return format_error(
          "There is a problem with your rainfall input file.  WADRO cannot\n" +
          format_text("find the first event card.  Check the format of the rainfall input for event %d\n",
                      ev.event_count) +
          "file.\n\n");
    }
  }
  ++ev.event_count;
  std::string title;
  in.rest_of_line(title);
  ev.event_title = trim(title);
  const std::string& t = ev.event_title;

  // NRGAG and NRPDS, in either order.
  int gages = 0;
  int periods = 0;
  bool have_gages = false;
  bool have_periods = false;
  for (int seen = 0; !(have_gages && have_periods); ++seen) {
    if (seen >= max_search_tokens) {
      return format_error(
          std::string("\nThere is a problem with your rainfall input file.  WADRO cannot\n") +
          "find the NRPDS or NRGAG card for the event entitled:\n" + "   " + t + "\n\n" +
          "Check the format of the rainfall input file.\n");
    }
    if (!in.word(w)) return -1;
    if (card_is(w, "nrga")) {
      if (!in.word(w)) return -1;
      if (parse_int(w, gages) && gages > 0) {
        have_gages = true;
      } else if (lower_case(w).find("files") != std::string::npos) {
        gages = -1;
        have_gages = true;
      } else {
        return format_error(at_line(in.word_line()) +
                            format_text("NRGAG of event %d is \"%s\".", ev.event_count, w.c_str()) +
                            "\nThe NRGAG card of the rainfall input event entitled:\n   " + t +
                            "\nmust give a positive number of gages or FILES, not: " + w + "\n" +
                            "Check the format of the rainfall input file.\n");
      }
    } else if (card_is(w, "nrpd")) {
      if (!in.word(w)) return -1;
      if (!parse_int(w, periods) || periods < 1) {
        return format_error(at_line(in.word_line()) +
                            format_text("NRPDS of event %d is \"%s\".", ev.event_count, w.c_str()) +
                            "\nThe NRPDS card of the rainfall input event entitled:\n   " + t +
                            "\nmust give a positive number of data lines, not: " + w + "\n" +
                            "Check the format of the rainfall input file.\n");
      }
      have_periods = true;
    }
  }
  // Counts beyond any table this reader could build.
  constexpr int max_count = INT_MAX / 2;
  if (gages > max_count || periods > max_count) {
    return format_error("\nThe NRGAG or NRPDS card of the rainfall input event entitled:\n   " + t +
                        "\ngives a count too large to be read.\n" + "Check the format of the rainfall input file.\n");
  }
  const bool radar_files = gages == -1;
  // The fewest characters the announced lines can take: a COORD line at
  // least 8, a data line at least 14 (its card and five fields) and 2 more
  // for each value or file name. A count the rest of the file cannot hold
  // ends the file inside the event, before any table is made for it.
  const long long left = bytes_left(f.file);
  const long double least =
      (radar_files ? 0.0L : 8.0L * gages) + static_cast<long double>(periods) * (14.0L + 2.0L * (radar_files ? 1 : gages));
  if (left >= 0 && least > static_cast<long double>(left)) {
    weather_error_text(at_line(in.line()) +
                       format_text("event %d announces more than the file holds.", ev.event_count) +
                       format_text("\nThe rainfall input event entitled:\n   %s\n", t.c_str()) +
                       (radar_files ? format_text("announces %d data lines", periods)
                                    : format_text("announces %d gages and %d data lines", gages, periods)) +
                       ", more than the rest of the file holds.\n");
    return -1;
  }
  ev.num_gages = gages;
  ev.num_periods = periods;

  // Storage of the event. The date table has one spare entry after the last
  // line (a RATES event counts one period more than it has lines).
  const int table_gages = radar_files ? 1 : gages;
  if (!resize_checked_array_2d(ev.gage_data, table_gages + 1, periods + 1, 0.0)) return 0;
  if (!guarded_allocation("precip_event", [&] {
        ev.gage_x.assign(static_cast<std::size_t>(table_gages) + 1, 0.0);
        ev.gage_y.assign(static_cast<std::size_t>(table_gages) + 1, 0.0);
        ev.period_dates.assign(static_cast<std::size_t>(periods) + 2, precip_date{});
        if (radar_files && radar_filenames != nullptr) {
          radar_filenames->assign(static_cast<std::size_t>(periods) + 1, std::string());
        }
      })) {
    return 0;
  }

  // One COORD line per gage.
  for (int g = 1; g <= gages; ++g) {
    if (!in.word(w)) {
      weather_error_text(at_end() + format_text("event %d has %d of the %d COORD lines its NRGAG card promises.\n",
                                                ev.event_count, g - 1, gages));
      return -1;
    }
    if (!card_is(w, "coor")) {
      return format_error(at_line(in.word_line()) +
                          format_text("gage %d of event %d has no COORD line (found \"%s\"); the NRGAG card "
                                      "promises %d gages.",
                                      g, ev.event_count, w.c_str(), gages) +
                          "\nCannot find gage coordinate card in rainfall input file for event entitled:\n"
                          "       " + t + "\n\n" + "Check rainfall input file format.\n");
    }
    std::string xs;
    std::string ys;
    if (!in.word(xs) || !in.word(ys)) {
      weather_error_text(at_end() + format_text("the COORD line of gage %d of event %d ends before its coordinates.\n",
                                                g, ev.event_count));
      return -1;
    }
    double x = 0.0;
    double y = 0.0;
    if (!parse_real(xs, x) || !parse_real(ys, y)) {
      return format_error(at_line(in.word_line()) +
                          format_text("the coordinates of gage %d of event %d are \"%s\" and \"%s\", not two "
                                      "numbers.",
                                      g, ev.event_count, xs.c_str(), ys.c_str()) +
                          format_text("\nThe coordinates of gage %d are not numbers in the rainfall input "
                                      "file for event entitled:\n",
                                      g) +
                          "       " + t + "\n\n" + "Check rainfall input file format.\n");
    }
    ev.gage_x[static_cast<std::size_t>(g)] = x;
    ev.gage_y[static_cast<std::size_t>(g)] = y;
    std::string name;
    in.rest_of_line(name);
  }

  // The data lines.
  std::string first_file;
  int last_fields[5] = {0, 0, 0, 0, 0};
  // A number after the gage values of data line k, found on line `at`: one
  // value more than the NRGAG card gives (a decimal comma, "2,5", makes
  // two), which would be read as the next line's card or dropped.
  const auto extra_value = [&](int k, int at, const std::string& number) {
    return format_error(at_line(at) +
                        format_text("data line %d of event %d holds the number \"%s\" after its %d gage value%s; "
                                    "the NRGAG card gives %d gage%s (a decimal comma, as in 2,5, is no decimal "
                                    "point: write 2.5).\n",
                                    k, ev.event_count, number.c_str(), gages, gages == 1 ? "" : "s", gages,
                                    gages == 1 ? "" : "s") +
                        "Check the precipitation input file.  WADRO exiting\n");
  };
  for (int k = 1; k <= periods; ++k) {
    std::string card;
    bool ended = !in.word(card);
    const int line = in.word_line();
    double number = 0.0;
    if (!ended && k >= 2 && !radar_files && parse_real(card, number)) return extra_value(k - 1, line, card);
    for (int i = 0; i < 5 && !ended; ++i) {
      if (!in.word(w)) {
        ended = true;
        break;
      }
      int value = 0;
      if (!parse_int(w, value)) {
        return format_error(at_line(in.word_line()) +
                            format_text("a date field of data line %d of event %d is \"%s\", not a whole number.", k,
                                        ev.event_count, w.c_str()) +
                            format_text("\nERROR:\nOn line no. %d of the precipitation EVENT titled:\n %s\n", k,
                                        t.c_str()) +
                            "the date and time fields (year month day hour minute) must be whole numbers, "
                            "found: " + w + "\n" + "Check the precipitation input file.  WADRO exiting\n");
      }
      last_fields[i] = value;
    }
    if (ended) {
      weather_error_text(at_end() + format_text("event %d has %d of the %d data lines its NRPDS card promises.\n",
                                                ev.event_count, k - 1, periods));
      weather_error_text(format_text("\n last year %d last month %d last day %d last hour %d last minute %d \n",
                                     last_fields[0], last_fields[1], last_fields[2], last_fields[3],
                                     last_fields[4]));
      return -1;
    }
    if (card_is(card, "rada")) {
      ev.precip_data_type = 1;
    } else if (card_is(card, "gage")) {
      ev.precip_gages = 1;
    } else if (card_is(card, "rate")) {
      ev.precip_rates = 1;
    } else if (card_is(card, "accu")) {
      ev.precip_accum = 1;
    } else {
      weather_error_text(at_line(line) +
                         format_text("data line %d of event %d begins with \"%s\", not RADAR, GAGES, RATES or ACCUM "
                                     "(the NRPDS card promises %d data lines).",
                                     k, ev.event_count, card.c_str(), periods));
      return card_type_error(false);
    }
    const int kinds = (ev.precip_data_type == 1) + ev.precip_gages + ev.precip_rates + ev.precip_accum;
    if (kinds > 1) return card_type_error(true);

    precip_date d;
    d.year = last_fields[0] < 100 ? last_fields[0] + 1900 : last_fields[0];
    d.month = last_fields[1];
    d.day = last_fields[2];
    d.hour = last_fields[3];
    d.minute = last_fields[4];
    if (last_fields[0] < 0 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 ||
        d.day > days_in_month(d.year, d.month) || d.hour < 0 || d.hour > 24 || d.minute < 0 || d.minute > 59) {
      return format_error(at_line(line) + format_text("data line %d of event %d gives no date that exists.", k,
                                                      ev.event_count) +
                          format_text("\nERROR:\nOn line no. %d of the precipitation EVENT titled:\n %s\n", k,
                                      t.c_str()) +
                          format_text("the date and time %d/%d/%d %d:%2.2d is not a valid date and time.\n", d.year,
                                      d.month, d.day, d.hour, d.minute) +
                          "Check the precipitation input file.  WADRO exiting\n");
    }
    ev.period_dates[static_cast<std::size_t>(k)] = d;
    if (k >= 2) {
      const precip_date& p = ev.period_dates[static_cast<std::size_t>(k) - 1];
      if (compare_dates(d, p) < 0) {
        return format_error(
            at_line(line) + format_text("data line %d of event %d is earlier than the line before it.", k,
                                        ev.event_count) +
            std::string("\nERROR:\n") +
            "There is a data error in the precipitation file.  This error occurred in the\n" + "EVENT titled:\n " + t +
            "\n" +
            format_text("On line no. %ld, the given time of the recorded data is:    %ld/%ld/%ld %ld:%2.2ld\n",
                        static_cast<long>(k), static_cast<long>(d.year), static_cast<long>(d.month),
                        static_cast<long>(d.day), static_cast<long>(d.hour), static_cast<long>(d.minute)) +
            format_text("Which is earlier than the date/time on the previous line:  %ld/%ld/%ld %ld:%2.2ld\n",
                        static_cast<long>(p.year), static_cast<long>(p.month), static_cast<long>(p.day),
                        static_cast<long>(p.hour), static_cast<long>(p.minute)) +
            "This error in your precipitation input file must be corrected before WADRO\n" +
            "can continue.  Program exiting on error.\n\n");
      }
    }

    if (radar_files) {
      std::string rest;
      in.rest_of_line(rest);
      filter_input_line(rest);
      std::string name;
      next_token(rest, name);
      if (name.empty()) {
        return format_error(format_text("\nERROR:\nLine no. %d of the precipitation EVENT titled:\n %s\n", k,
                                        t.c_str()) +
                            "names no radar grid file.\n" + "Check the precipitation input file.  WADRO exiting\n");
      }
      if (radar_filenames != nullptr) (*radar_filenames)[static_cast<std::size_t>(k) - 1] = name;
      if (k == 1) first_file = name;
      continue;
    }
    for (int g = 1; g <= gages; ++g) {
      double value = 0.0;
      const bool found = in.word(w);
      if (!found || !parse_real(w, value)) {
        weather_error_text(
            (found ? at_line(in.word_line()) + format_text("the value of gage %d on data line %d of event %d is "
                                                            "\"%s\", not a number.\n",
                                                            g, k, ev.event_count, w.c_str())
                   : at_end() + format_text("the value of gage %d on data line %d of event %d is missing.\n", g, k,
                                            ev.event_count)) +
            "\n ERROR: \n" + format_text("\n check out gage input for precip record %d", k) +
            format_text("\n look at gage %d \n", g));
        return -1;
      }
      // Depths and rates of rain are never negative; cumulative depths
      // are checked by their differences. Only a line the rain is taken
      // from counts: GAGES depths and RADAR gage rates end their period at
      // the line, so the first line's value is never used; a RATES rate
      // holds from its line on, and the last line's rate is never applied.
      // The problem is kept, not refused here: only an event the run
      // simulates is refused (report_event_values).
      const bool used_line = ev.precip_rates == 1 ? k < periods : k >= 2;
      if (value < 0.0 && ev.precip_accum != 1 && used_line && ev.value_problem.empty()) {
        ev.value_problem = at_line(in.word_line()) +
                           format_text("the value of gage %d on data line %d of event %d is %s; rain is never "
                                       "negative.\n",
                                       g, k, ev.event_count, w.c_str()) +
                           "Check the precipitation input file.  WADRO exiting\n";
      }
      // A rate no rain reaches: the value of a gage is refused, naming its
      // line, before it reaches the cells.
      if (used_line && ev.value_problem.empty()) {
        double rate = value;  // RATES and RADAR values are rates already
        double hours = 1.0;
        if (ev.precip_gages == 1 || ev.precip_accum == 1) {
          const precip_date& a = ev.period_dates[static_cast<std::size_t>(k) - 1];
          const precip_date& b = ev.period_dates[static_cast<std::size_t>(k)];
          hours = std::round((line_julian(b) - line_julian(a)) * 86400.0) / 3600.0;
          const double depth = ev.precip_accum == 1 ? value - ev.gage_data[g][k - 1] : value;
          rate = hours > 0.0 ? depth / hours : 0.0;  // rain in no time is refused with the rates
        }
        if (rate > max_rain_rate) {
          ev.value_problem = at_line(in.word_line()) +
                             format_text("the value of gage %d on data line %d of event %d is %s, rain of %g mm/h; "
                                         "no rain reaches %g mm/h (%g mm a minute).\n",
                                         g, k, ev.event_count, w.c_str(), rate, max_rain_rate,
                                         max_rain_rate / 60.0) +
                             "Check the precipitation input file.  WADRO exiting\n";
        }
      }
      ev.gage_data[g][k] = value;
      if (ev.precip_accum == 1 && k >= 3 && value < ev.gage_data[g][k - 1] && ev.value_problem.empty()) {
        ev.value_problem = (
            at_line(in.word_line()) +
            format_text("the accumulated value of gage %d on data line %d of event %d falls.", g, k, ev.event_count) +
            std::string("\nERROR:\n") +
            "There is a data error in the precipitation file.  This error occurred in the\n" + "EVENT titled:\n " + t +
            "\n" +
            format_text("On line no. %ld, the accumulated precip. for gage number %d is: %8.5lf mm\n",
                        static_cast<long>(k), g, value) +
            format_text("Which is less than the accumulated precip. on the previous line: %8.5lf mm\n",
                        ev.gage_data[g][k - 1]) +
            "This error in your precipitation input file must be corrected before WADRO\n" +
            "can continue.  Accumulated precip is CUMULATIVE.  The values should increase\n" +
            "monotonically.  Program exiting on error.\n\n");
      }
    }
    const std::string after = in.peek_on_line();
    double ignored = 0.0;
    if (parse_real(after, ignored)) return extra_value(k, in.word_line(), after);
  }
  ev.period_dates[static_cast<std::size_t>(periods) + 1] = ev.period_dates[static_cast<std::size_t>(periods)];

  // A data line after the last one NRPDS announces would be passed over
  // on the way to the next EVENT word, its rain lost.
  {
    int at = 0;
    const std::vector<std::string> next = in.peek_words(2, at);
    int year = 0;
    if (next.size() == 2 && is_data_card(next[0]) && parse_int(next[1], year)) {
      return format_error(at_line(at) +
                          format_text("event %d holds a data line after the %d its NRPDS card announces (\"%s %s "
                                      "...\"); NRPDS counts every data line of the event.\n",
                                      ev.event_count, periods, next[0].c_str(), next[1].c_str()) +
                          "Check the precipitation input file.  WADRO exiting\n");
    }
  }

  if (radar_files) {
    if (ev.precip_data_type != 1) {
      return format_error("\nERROR:\nThe precipitation EVENT titled:\n " + t + "\n" +
                          "names radar grid files (NRGAG FILES) but its data lines do not use the RADAR card.\n" +
                          "Check the precipitation input file.  WADRO exiting\n");
    }
    ev.precip_data_type = 2;
    ev.num_gages = 1;
    if (radar_filenames != nullptr) {
      (*radar_filenames)[static_cast<std::size_t>(periods)] = (*radar_filenames)[static_cast<std::size_t>(periods) - 1];
    }
    radar.read_radar_header(first_file);
  }
  return 1;
}

bool report_event_values(const precip_event_block& ev) {
  if (ev.value_problem.empty()) return true;
  format_error(ev.value_problem);
  return false;
}

namespace {

// The first of year, month, day and hour (0 to 3) in which the event's
// start e differs from the weather record's date r, when the event lies on
// the wrong side of it: earlier than the first record (`before`) or later
// than the last. -1 when it does not.
int wrong_date_field(const long e[4], const long r[4], bool before) {
  for (int i = 0; i < 4; ++i) {
    if (e[i] != r[i]) return (before ? e[i] < r[i] : e[i] > r[i]) ? i : -1;
  }
  return -1;
}

// The lines naming that field: the event's start e against the first
// (`before`) or the last weather record r.
std::string wrong_date_text(int field, const long e[4], const long r[4], bool before) {
  const std::string dates_line = "Program terminating.  Check your dates.\n";
  const char* verb = before ? "begins" : "ends";
  switch (field) {
    case 0:
      return format_text("\nRaingage Data starts in %ld, hydromet data %s %ld.\n", e[0],
                         before ? "doesn't start until" : "ends in", r[0]) +
             dates_line;
    case 1:
      return format_text("\nRaingage Data starts in month %ld of %ld while hmet data %s in\n", e[1], e[0],
                         before ? "starts" : "ends") +
             format_text("month %ld of %ld\n", r[1], r[0]) + dates_line;
    case 2:
      return format_text("\nRaingage data starts on day %ld of month %ld in year %ld\n", e[2], e[1], e[0]) +
             format_text("while the hmet data %s on day %ld of month %ld in year %ld\n", verb, r[2], r[1], r[0]) +
             dates_line;
    default:
      return format_text("\nRaingage data starts on hour %ld day %ld month %ld in year %ld\n", e[3], e[2], e[1],
                         e[0]) +
             format_text("while the hmet data %s on hour %ld day %ld of month %ld in year %ld\n", verb, r[3], r[2],
                         r[1], r[0]) +
             "Program terminating.  Check your times and dates.\n";
  }
}

}  // namespace

int check_gage_hmet_dates(int hmet_start_year, int hmet_start_month, int hmet_start_day, int hmet_start_hour,
                          int hmet_end_year, int hmet_end_month, int hmet_end_day, int hmet_end_hour, int event_year,
                          int event_month, int event_day, int event_hour) {
  // The event's first line must lie between the first and the last weather
  // record; the first field that differs names the reason.
  const long ev[4] = {event_year, event_month, event_day, event_hour};
  const long first[4] = {hmet_start_year, hmet_start_month, hmet_start_day, hmet_start_hour};
  const long last[4] = {hmet_end_year, hmet_end_month, hmet_end_day, hmet_end_hour};
  for (const bool before : {true, false}) {
    const long* record = before ? first : last;
    const int field = wrong_date_field(ev, record, before);
    if (field >= 0) {
      weather_error_text(wrong_date_text(field, ev, record, before));
      return 0;
    }
  }
  return 1;
}
