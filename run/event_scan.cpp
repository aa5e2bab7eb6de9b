// The scan of the precipitation file's events before the time loop: how many
// events the run simulates and when each begins; the weather data's extent
// in long-term runs; the optimisation output; and the answers to the host
// environment (the event summary, or the event it asked for).
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/julian.h"
#include "run/messages.h"
#include "run/model.h"
#include "run/setup_steps.h"
#include "core/text_format.h"
#include "core/text_reader.h"
#include "weather/gage_step.h"
#include "weather/hmet_reader.h"
#include "weather/precip_file.h"
#include "weather/radar.h"

namespace {

// An hour of 24 becomes hour 0 of the next day (February always has 28
// days here, as in the weather files).
void normalise_hour_24(int date[4]) {
  static const int month_days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date[3] != 24) return;
  date[3] = 0;
  date[2] += 1;
  const int month = date[1] >= 1 && date[1] <= 12 ? date[1] : 1;
  if (date[2] > month_days[month]) {
    date[2] = 1;
    date[1] += 1;
    if (date[1] > 12) {
      date[1] = 1;
      date[0] += 1;
    }
  }
}

// The three header lines of the orographic temperature file; the two numbers
// of the second line ("label elevation label elevation") are kept for the
// weather step. A header cut short or an elevation that is not a finite
// number is refused naming the file (code 4000).
void read_orographic_header(model& m) {
  if (m.orog_temp_file.file == nullptr) return;
  const std::string place = format_text("Error: orographic temperature file %s (card HMET_OROG_GAGES)",
                                        m.hmet_orog_gages_file.c_str());
  std::string line;
  std::string word;
  if (!read_input_line(line, m.orog_temp_file) || !read_input_line(line, m.orog_temp_file)) {
    raise_own_message(place + " ends before its second header line.\n");
    return;
  }
  const char* names[2] = {"the station elevation", "the upper gage elevation"};
  double* targets[2] = {&m.orog_station_elev, &m.orog_upper_gage_elev};
  for (int k = 0; k < 2; ++k) {
    std::string token;
    next_token(line, word);
    const number_read got = next_finite_double(line, *targets[k], &token);
    if (got == number_read::number) continue;
    if (got == number_read::none)
      raise_own_message(place + format_text(", line 2: the header gives no %s.\n", names[k]));
    else
      raise_own_message(place + format_text(", line 2: %s is \"%s\", not a number.\n", names[k], token.c_str()));
    return;
  }
  if (std::string extra; number_after_values(line, extra)) {
    raise_own_message(place + format_text(", line 2: the header holds the number \"%s\" after its two elevations %s.\n",
                                          extra.c_str(), decimal_comma_hint().c_str()));
    return;
  }
  read_input_line(line, m.orog_temp_file);
}

void scan_long_term_weather(model& m) {
  m.hmet_missing_count = 0;
  m.hmet_mode = 1;
  if (m.hmet_orog_gages == 1) read_orographic_header(m);
  if (global_error.fatal) return;
  // A weather file the counting pass refuses stops the run once the
  // reader's messages are out.
  const int counted = read_hmet_record(m);
  if (counted != 0 && !global_error.fatal) raise_4000();
  if (global_error.fatal) return;
  m.start_hhmm = m.hmet_start_date[3] * 100;
  m.start_yyyymmdd = m.hmet_start_date[0] * 10000 + m.hmet_start_date[1] * 100 + m.hmet_start_date[2];
  normalise_hour_24(m.hmet_start_date);
  normalise_hour_24(m.hmet_date);
  for (int k = 0; k < 4; ++k) m.hmet_end_date[k] = m.hmet_date[k];
  if (m.hmet_start_date[0] != m.hmet_date[0]) m.single_year = 0;
}

// True when a START_DATE card starts the run after `time`: the event that
// starts then is passed over.
bool event_before_start_date(const model& m, double time) {
  const settings_record& s = m.settings;
  if (s.start_year == 0) return false;
  return time < julian_date(s.start_year, s.start_month, s.start_day, s.start_hour, s.start_minute, 0.0);
}

bool summary_requested(const model& m);

// True when an event of a long-term run starting at `start` lies after the
// last hour of the weather data: the run ends with the weather before it
// comes due, so it is never simulated.
bool event_after_weather(const model& m, const precip_date& start) {
  if (m.hmet_file.file == nullptr) return false;
  const int event[4] = {start.year, start.month, start.day, start.hour};
  for (int k = 0; k < 4; ++k) {
    if (event[k] != m.hmet_end_date[k]) return event[k] > m.hmet_end_date[k];
  }
  return false;
}

// True when the run will simulate event `number` of the file, starting at
// `start`: only those are checked at start-up. Without LONG_TERM the first
// event; a host's event call the event it names; a host's summary request
// none; a long-term run every event from the START_DATE on that starts
// before the weather data end.
bool event_simulated(const model& m, int number, const precip_date& start, double start_time) {
  if (summary_requested(m)) return false;
  if (m.zel_on) return !(m.zel_event_num_on && m.zel_event_num_mode >= 1) || number == m.zel_event_num_mode;
  if (!m.long_term) return number == 1;
  return !event_before_start_date(m, start_time) && !event_after_weather(m, start);
}

bool open_optimisation_output(model& m) {
  if (m.optimize.empty()) m.optimize = "wadro_optim.out";
  if (!file_open(m.optimize_file, m.optimize, "w")) {
    const std::string text = format_text("Problem opening optimization output file named:%s for writing\n",
                                         m.optimize.c_str());
    std::fwrite(text.data(), 1, text.size(), stderr);
    raise_4000();
    return false;
  }
  m.optim_peak.assign(101, 0.0);
  m.optim_volume.assign(101, 0.0);
  const std::string text = format_text("writing output for optimization to file %s\n", m.optimize.c_str());
  if (!console_silenced(m, quiet_rule::driver)) std::fwrite(text.data(), 1, text.size(), stderr);
  write_summary(m, text);
  return true;
}

bool summary_requested(const model& m) { return m.zel_on && m.zel_event_num_on && m.zel_event_num_mode == 0; }

// The event summary for the host: the number of events, then the start of
// each. The run then ends without simulating, by design: the request
// succeeded, and the file is kept with the run's other outputs.
void write_zel_summary(model& m, file_object& out, int count) {
  std::string text = format_text("%d\n", count);
  for (int k = 1; k <= count; ++k) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0.0;
    calendar_date(m.event_start_times[static_cast<std::size_t>(k)], year, month, day, hour, minute, seconds);
    text += format_text("%4d %2d %2d %2d %2d\n", year, month, day, hour, minute);
  }
  std::fwrite(text.data(), 1, text.size(), out.file);
  file_close(out);
  print_console("WADRO wrote precipitation data event summary to file: exchange/ZEL_PRECIP.SUM\n");
  print_console("No simulations performed.  WADRO terminated.\n\n");
  m.zel_summary_written = 1;
}

}  // namespace

void scan_precip_events(model& m) {
  if (m.long_term) {
    scan_long_term_weather(m);
    if (global_error.fatal) return;
  } else {
    m.hmet_line_count = 1;
  }
  m.hmet_mode += 1;
  m.events_done = 0;
  m.event_finished = 0;
  m.event_over = 0;

  if (m.optimize_on && !open_optimisation_output(m)) return;

  if (m.quiet_on) {
    // Uniform rain reads no file.
    if (!m.uniform_rain_on)
      announce(m, quiet_rule::reader, format_text("using precipitation data from file: %s\n", m.precip_file_path.c_str()));
    if (summary_requested(m)) print_console("\n\nReading precip file to write ZEL summary in file: ZEL_PRECIP.SUM\n");
  }

  if (!m.uniform_rain_on) {
    file_object& precip = m.precip_data_file;
    if (precip.file == nullptr) {
      if (!m.precip_from_file) return;  // no precipitation input: nothing to scan
      print_console(format_text("\nThe precipitation file %s is not open: its events cannot be read.\n",
                                m.precip_file_path.c_str()));
      return raise_4000();
    }

    file_object summary;
    if (summary_requested(m) && !file_open(summary, "exchange/ZEL_PRECIP.SUM", "w")) {
      print_console("Unable to open file ZEL_PRECIP.SUM for writing. Program terminated\n");
      return raise_4000();
    }

    m.num_events = 0;
    int count = 0;
    bool has_radar = false;
    bool weather_end_told = false;
    double previous_end = 0.0;
    for (;;) {
      const int result = read_precip_event(precip, m, &m.radar_filenames, m.radar);
      if (result == 1) {
        if (count >= clock_grid_group::max_events) {
          print_console(format_text("\nThe precipitation file %s holds more than %d events.\n",
                                    m.precip_file_path.c_str(), clock_grid_group::max_events));
          print_console(
              format_text("WADRO can simulate at most %d events in one run.  Split the file.  Program terminated.\n",
                          clock_grid_group::max_events));
          return raise_4000();
        }
        const precip_date& start = m.period_dates.size() > 1 ? m.period_dates[1] : precip_date{};
        m.event_start_date[0] = start.year;
        m.event_start_date[1] = start.month;
        m.event_start_date[2] = start.day;
        m.event_start_date[3] = start.hour;
        m.event_start_date[4] = start.minute;
        const double start_time = julian_date(start.year, start.month, start.day, start.hour, start.minute, 0.0);
        // Only the events the run will simulate are checked: a value the
        // run cannot use in an event it never reaches refuses nothing.
        const bool simulated = event_simulated(m, count + 1, start, start_time);
        if (m.long_term && !m.zel_on && !simulated && !event_before_start_date(m, start_time) &&
            !weather_end_told) {
          weather_end_told = true;
          announce(m, quiet_rule::reader,
                   format_text("Event %d of the precipitation file %s starts on %d/%d/%d %d:%2.2d, after the last "
                               "hour of the weather data: the run ends with the weather before it.\n",
                               count + 1, m.precip_file_path.c_str(), start.year, start.month, start.day,
                               start.hour, start.minute));
        }
        // The events of a long-term run are taken in turn, each when its
        // start comes: one that starts before the one before it has ended
        // would never come due, and every event after it would wait.
        if (m.long_term && !m.zel_on && simulated && count >= 1 && start_time < previous_end) {
          print_console(format_text("\nEvent %d of the precipitation file %s starts on %d/%d/%d %d:%2.2d,\n", count + 1,
                                    m.precip_file_path.c_str(), start.year, start.month, start.day, start.hour,
                                    start.minute));
          print_console(
              "before the event before it has ended.  The events of a long-term run must follow\n"
              "each other in time.  Check the precipitation input file.  Program terminated.\n");
          return raise_4000();
        }
        const int last = m.num_periods < static_cast<int>(m.period_dates.size()) ? m.num_periods : 0;
        const precip_date& end = m.period_dates.size() > 0 ? m.period_dates[static_cast<std::size_t>(last)] : start;
        previous_end = julian_date(end.year, end.month, end.day, end.hour, end.minute, 0.0);
        ++count;
        m.event_start_times[static_cast<std::size_t>(count)] = start_time;
        if (m.precip_data_type == 2) has_radar = true;
        if (!simulated) continue;
        // The values, the rates the event will give, and the radar grids it
        // names, are checked now, not when it starts.
        if (!report_event_values(m)) return;
        if (!check_gage_rates(m, count)) return;
        if (m.precip_data_type == 2 &&
            !check_radar_grid_files(m.radar_filenames, m.num_periods, count, m.precip_file_path))
          return;
        // So are the dates of an event of a long-term run (those before a
        // START_DATE are passed over and never checked).
        if (m.long_term && !m.zel_on && m.hmet_file.file != nullptr &&
            check_gage_hmet_dates(m.hmet_start_date[0], m.hmet_start_date[1], m.hmet_start_date[2],
                                  m.hmet_start_date[3], m.hmet_end_date[0], m.hmet_end_date[1], m.hmet_end_date[2],
                                  m.hmet_end_date[3], start.year, start.month, start.day, start.hour) == 0) {
          print_console(format_text("Error: WADRO failed on date check for precip event %d\n", count));
          print_console(format_text("Error: event %d of the precipitation file %s (card PRECIP_FILE) starts outside "
                                    "the weather data of %s.\n",
                                    count, m.precip_file_path.c_str(), m.hmet_path.c_str()));
          return raise_4000();
        }
        continue;
      }
      if (result < 0) {
        print_console("Unexpected end of file in rain gage data file.\n");
        print_console("Check the format of the data file.\nProgram terminated.");
        print_console(format_text("Check rain event %d, event after %d %d %d \n", count + 1, m.event_start_date[0],
                                  m.event_start_date[1], m.event_start_date[2]));
        return raise_4000();
      }
      break;
    }
    // A format error found by the event reader has been reported already.
    if (global_error.fatal) return;

    if (!m.quiet_on && !console_silenced(m, quiet_rule::driver)) {
      print_console("End of precipitation input file reached.\n");
      if (m.zel_on) {
        print_console(format_text("Precip. file contains %d events.\n", count));
      } else if (m.long_term) {
        print_console(format_text("Precip. file contains %d events\n", count));
      } else {
        print_console(format_text("Precip. file contains %d events, simulating first event only\n", count));
        print_console("because LONG_TERM project file card not set in project file.\n");
      }
    }
    m.num_events = (m.long_term || m.zel_on) ? count : 1;
    if (has_radar) attach_radar_to_model(m.radar, m);
    rewind_input(precip);

    if (summary_requested(m)) return write_zel_summary(m, summary, count);
    if (m.zel_on && m.zel_event_num_on && m.zel_event_num_mode > count) {
      print_console(format_text("\n\nZEL has requested that WADRO run event %d.\n", m.zel_event_num_mode));
      print_console(format_text("The precip file specified in the project file: %s\n", m.precip_file_path.c_str()));
      print_console(format_text("contains only %d events.  PROGRAM TERMINATED.\n\n", count));
      return raise_4000();
    }
    if (count == 0) {
      print_console(format_text("\nThe precipitation file %s contains no rain events: there is nothing to simulate.\n",
                                m.precip_file_path.c_str()));
      print_console("Check the file or its name in the project file.  Program terminated.\n");
      return raise_4000();
    }
    // An event call of the host simulates the event it names and no other:
    // that event is the run's last.
    if (m.zel_on && m.zel_event_num_on && m.zel_event_num_mode >= 1) m.num_events = m.zel_event_num_mode;
  }
  if (m.zel_on) m.long_term = 0;
}
