// Bad weather and snow inputs run through the real program after a good
// run of examples/longterm (and of examples/basin for an event run's gage
// file): the weather-file cards, the snow cards and initial snow, the hourly
// weather file, the orographic temperature file and the precipitation file.
// Each must stop at start-up with exit status 1, a message naming the file
// (or card), the line and the value as read, and leave the previous run's
// outputs and every input as they were.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/refused_runs.h"

namespace {

// Given to expect_refusals by the four tests built on the longterm example; the event gage test
// names basin.prj instead.
const std::string weather_longterm_args = "longterm.prj";

// Gives the whole text of longterm.prj with one passage changed, ready to stand beside the file's
// name in a bad_run. The search text has to agree with the example to the letter. Where a card is
// added, the newline belongs to the search text, so that the new card gets a line of its own.
std::string weather_prj_edit(const std::string& from, const std::string& to) {
  return refused::edited("longterm", "longterm.prj", from, to);
}
std::string weather_tul_edit(const std::string& from, const std::string& to) {
  return refused::edited("longterm", "weather.tul", from, to);
}
// Cases that change a gage value search for the time together with the value, with the file's own
// column spacing. The value 3.0 occurs twice in the event, at 14:30 and at 15:00, and the time
// settles which one is changed.
std::string weather_gag_edit(const std::string& from, const std::string& to) {
  return refused::edited("longterm", "storm.gag", from, to);
}

// The project with an orographic temperature file orog.dat beside the
// weather.
std::string weather_prj_with_orographic() {
  // HMET_TUL stays in place, since the orographic file is checked against the hours of the weather
  // file. A case that uses this project has to supply orog.dat as well.
  return weather_prj_edit("HMET_TUL weather.tul\n", "HMET_TUL weather.tul\nHMET_OROG_GAGES orog.dat\n");
}

// An orographic temperature file with one line for each hour of the
// example's weather file (2 C), the hour of line `shifted` (1-based, 0 for
// none) one later, and `lines` data lines at most.
std::string weather_orographic_file(int shifted = 0, int lines = 1000) {
  // The dates come from the example itself, not from a copy, so the two files agree hour by hour
  // unless the caller asks for a fault.
  std::istringstream weather(read_file((bundled::examples_dir / "longterm" / "weather.tul").string()));
  std::string text = "orographic gages\nstation 200 upper 900\nyear month day hour temp\n";
  std::string line;
  // Stops at whichever comes first, the limit or the end of the weather, so the default of 1000 is
  // only an upper bound and adds no lines beyond the weather's own.
  for (int k = 1; k <= lines && std::getline(weather, line); ++k) {
    std::istringstream fields(line);
    int year = 0, month = 0, day = 0, hour = 0;
    // Only the four date fields are taken; the pressure and the rest of the weather line are left
    // unread.
    fields >> year >> month >> day >> hour;
    if (k == shifted) ++hour;
    // The numbers are written without leading zeros, as in the weather file: the first line reads
    // "2005 3 20 0 2.0". Two cases search for the ending " 2.0\n", so a change to it here has to
    // be made there too.
    text += std::to_string(year) + " " + std::to_string(month) + " " + std::to_string(day) + " " +
            std::to_string(hour) + " 2.0\n";
  }
  return text;
}

// A bad_run holds a label, the files to put in place with their text, and the pieces of message to
// look for. Most cases here change one card; those for the snow map and the snow bands also need a
// second file, named on the changed card.
TEST(RefusedWeather, WeatherAndSnowCards) {
  using refused::bad_run;
  // The numbers are looked for as the program prints them, so 1e308 is expected as 1e+308. For the
  // snow map, the search text takes in the last header line, so that only the first cell of the
  // first row changes, from 1 to 12.0, which is above the 10 m limit. In the band file the bad
  // weight is the seventh column, TIPM, at 1.5.
  refused::expect_refusals(
      "longterm", weather_longterm_args,
      {
          bad_run{"HMET_ASCII beside HMET_TUL",
                  {{"longterm.prj", weather_prj_edit("HMET_TUL weather.tul\n",
                                                     "HMET_TUL weather.tul\nHMET_ASCII weather.tul\n")}},
                  {"both the HMET_ASCII and the HMET_TUL cards"}},
          bad_run{"INIT_SWE_DEPTH 1e308",
                  {{"longterm.prj", weather_prj_edit("INIT_SWE_DEPTH 0.03", "INIT_SWE_DEPTH 1e308")}},
                  {"Error: INIT_SWE_DEPTH is 1e+308;", "between 0 and 10 m"}},
          bad_run{"a negative INIT_SWE_DEPTH",
                  {{"longterm.prj", weather_prj_edit("INIT_SWE_DEPTH 0.03", "INIT_SWE_DEPTH -0.03")}},
                  {"Error: INIT_SWE_DEPTH is -0.03;"}},
          bad_run{"an initial snow map with 12 m of snow water in a cell",
                  {{"longterm.prj", weather_prj_edit("INIT_SWE_DEPTH 0.03", "INIT_SWE_DEPTH swe.asc")},
                   {"swe.asc", refused::edited("longterm", "mask.asc", "cols: 12\n1 ", "cols: 12\n12.0 ")}},
                  {"the initial snow water equivalent of grid cell 1 (row 1, column 1)",
                   "map swe.asc (card INIT_SWE_DEPTH) is 12"}},
          bad_run{"a negative melt factor",
                  {{"longterm.prj", weather_prj_edit("NWSRFS_MF_MAX 1.2", "NWSRFS_MF_MAX -1.2")}},
                  {"Error: NWSRFS_MF_MAX is -1.2;"}},
          bad_run{"an antecedent-temperature weight above 1",
                  {{"longterm.prj", weather_prj_edit("NWSRFS_MF_MAX 1.2", "NWSRFS_MF_MAX 1.2\nNWSRFS_TIPM 2")}},
                  {"Error: NWSRFS_TIPM is 2;", "between 0 and 1"}},
          bad_run{"an antecedent-temperature weight above 1 in the snow band file",
                  {{"longterm.prj", weather_prj_edit("NWSRFS_SNOW\n", "NWSRFS_SNOW\nNWSRFS_ELEV_SNOW bands.txt\n")},
                   {"bands.txt", "Number_Bands: 1\n"
                                 "Lower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF FUA PLWHC\n"
                                 "0 100000000 0.3 1.2 1.0 0.0 1.5 0.2 0.18 0.05\n"}},
                  {"band 1 of the elevation based NWSRFS snow input parameter file bands.txt (card NWSRFS_ELEV_SNOW) "
                   "gives TIPM 1.5; an antecedent-temperature weight lies between 0 and 1"}},
          bad_run{"a snow temperature below absolute zero",
                  {{"longterm.prj", weather_prj_edit("SNOW_TEMP_BASE 0.5", "SNOW_TEMP_BASE -300")}},
                  {"Error: SNOW_TEMP_BASE is -300;", "absolute zero"}},
      });
}

// The example's weather file begins:
//   2005 3 20 0 29.80 86 3 6 28 0.0 0.0
//   2005 3 20 1 29.80 88 3 6 26 0.0 0.0
//   2005 3 20 2 29.80 89 3 6 25 0.0 0.0
//   2005 3 20 3 29.80 90 3 6 25 0.0 0.0
//   2005 3 20 4 29.80 89 3 6 25 0.0 0.0
TEST(RefusedWeather, HourlyWeatherFile) {
  using refused::bad_run;
  // Common opening of the expected messages, naming both the file and its card. The case of the
  // empty file looks for a shorter piece without the card.
  const std::string file = "weather file weather.tul (card HMET_TUL)";
  refused::expect_refusals(
      "longterm", weather_longterm_args,
      {
          bad_run{"a word for the humidity",
                  {{"weather.tul", weather_tul_edit("29.80 86 3", "29.80 eighty 3")}},
                  {file + ", line 1: the relative humidity (field 6) is \"eighty\", not a whole number"}},
          bad_run{"nan for the pressure",
                  {{"weather.tul", weather_tul_edit("2005 3 20 1 29.80", "2005 3 20 1 nan")}},
                  {file + ", line 2: the pressure (field 5) is \"nan\", not a number"}},
          bad_run{"inf for the global radiation",
                  {{"weather.tul", weather_tul_edit("90 3 6 25 0.0 0.0", "90 3 6 25 0.0 inf")}},
                  {file + ", line 4: the global radiation (field 11) is \"inf\""}},
          bad_run{"a line cut short",
                  {{"weather.tul", weather_tul_edit("2005 3 20 2 29.80 89 3 6 25 0.0 0.0", "2005 3 20 2 29.80 89")}},
                  {file + ", line 3: the sky cover (field 7) is missing"}},
          bad_run{"month 13",
                  {{"weather.tul", weather_tul_edit("2005 3 20 4 ", "2005 13 20 4 ")}},
                  {file + ", line 5: the date 2005-13-20 hour 4 is not a date"}},
          bad_run{"an hour out of order",
                  {{"weather.tul", weather_tul_edit("2005 3 20 3 ", "2005 3 20 1 ")}},
                  {file + ", line 4: the record of 2005-03-20 01:00 comes before the record of line 3"}},
          bad_run{"a line deleted",
                  {{"weather.tul", weather_tul_edit("2005 3 20 2 29.80 89 3 6 25 0.0 0.0\n", "")}},
                  {file + ", line 3: the record of 2005-03-20 03:00 comes 2 hours after the record of line 2",
                   "To fill the gap, add a record for each of the 1 missing hour after 2005-03-20 01:00, with its "
                   "date and hour and its values given as 999 for the pressure"}},
          bad_run{"a line duplicated",
                  {{"weather.tul", weather_tul_edit("2005 3 20 2 29.80 89 3 6 25 0.0 0.0\n",
                                                    "2005 3 20 2 29.80 89 3 6 25 0.0 0.0\n"
                                                    "2005 3 20 2 29.80 89 3 6 25 0.0 0.0\n")}},
                  {file + ", line 4: the record of 2005-03-20 02:00 repeats the hour of the record of line 3"}},
          bad_run{"humidity above 100 per cent",
                  {{"weather.tul", weather_tul_edit("29.80 86 3", "29.80 150 3")}},
                  {file + ", line 1: the relative humidity (field 6) is 150;"}},
          bad_run{"a negative wind speed",
                  {{"weather.tul", weather_tul_edit("86 3 6 28", "86 3 -6 28")}},
                  {file + ", line 1: the wind speed (field 8) is -6;"}},
          bad_run{"a temperature below absolute zero",
                  {{"weather.tul", weather_tul_edit("86 3 6 28", "86 3 6 -500")}},
                  {file + ", line 1: the temperature (field 9) is -500;", "absolute zero"}},
          bad_run{"a pressure of 0",
                  {{"weather.tul", weather_tul_edit("2005 3 20 0 29.80", "2005 3 20 0 0")}},
                  {file + ", line 1: the pressure (field 5) is 0;"}},
          // A small negative radiation, a sensor's night-time offset, is
          // taken as 0; one below -100 is no radiation.
          bad_run{"radiation far below 0",
                  {{"weather.tul", weather_tul_edit("28 0.0 0.0", "28 -500 0.0")}},
                  {file + ", line 1: the direct radiation (field 10) is -500;"}},
          bad_run{"an empty file", {{"weather.tul", ""}}, {"weather.tul holds no weather record"}},
          bad_run{"a directory named as the weather file",
                  {{"weather.tul", refused::a_directory}},
                  {file + " is a directory, not a file of weather records"}},
      });
}

// Each case replaces two files: the project, which gains the card, and orog.dat, which carries the
// fault. The first two faults show only against the weather file; the other three lie in the
// orographic file alone.
TEST(RefusedWeather, OrographicTemperatureFile) {
  using refused::bad_run;
  // Stops short of the card, because the messages go on differently: some with the card in
  // brackets, others straight away with the line.
  const std::string file = "orographic temperature file orog.dat";
  refused::expect_refusals(
      "longterm", weather_longterm_args,
      {
          bad_run{"an hour that does not match the weather",
                  {{"longterm.prj", weather_prj_with_orographic()}, {"orog.dat", weather_orographic_file(6)}},
                  {file + " (card HMET_OROG_GAGES), line 9: the hour 2005-03-20 06:00 does not match the hour "
                          "2005-03-20 05:00"}},
          bad_run{"fewer lines than hours of weather",
                  {{"longterm.prj", weather_prj_with_orographic()}, {"orog.dat", weather_orographic_file(0, 40)}},
                  {file + " ends at line 43, before the weather data"}},
          bad_run{"a word for a temperature",
                  {{"longterm.prj", weather_prj_with_orographic()},
                   {"orog.dat", [] {
                      // With the default arguments every hour matches the weather, so the word put
                      // in below is the only fault.
                      std::string text = weather_orographic_file();
                      text.replace(text.find(" 2.0\n"), 5, " warm\n");
                      // The lambda is called on the spot, and the text it returns becomes the
                      // content of orog.dat for this case.
                      return text;
                    }()}},
                  {file + ", line 4, field 5 (the temperature): \"warm\" is not a number"}},
          bad_run{"a temperature below absolute zero",
                  {{"longterm.prj", weather_prj_with_orographic()},
                   {"orog.dat", [] {
                      std::string text = weather_orographic_file();
                      // Same place as in the case above, but -400 does read as a number, so it is
                      // the limit of absolute zero that has to refuse it, and the message is a
                      // different one.
                      text.replace(text.find(" 2.0\n"), 5, " -400\n");
                      return text;
                    }()}},
                  {file + " (card HMET_OROG_GAGES), line 4: the temperature is -400;"}},
          bad_run{"an upper gage 1e11 m high",
                  {{"longterm.prj", weather_prj_with_orographic()},
                   {"orog.dat", [] {
                      // The data lines stay good, so the run can be refused only for the elevation
                      // on the second header line.
                      std::string text = weather_orographic_file();
                      // The 9 is the length of "upper 900". The new value is a well-formed number,
                      // printed back as 1e+11, so the refusal rests on its size and not on its
                      // form.
                      text.replace(text.find("upper 900"), 9, "upper 1e11");
                      return text;
                    }()}},
                  {file + " (card HMET_OROG_GAGES), line 2: the elevation of the upper gage is 1e+11 m"}},
      });
}

// The example's gage file: one event "Afternoon rain of 21 March 2005", one
// gage, nine GAGES lines from 14:00 (values 0.0 1.5 3.0 4.0 3.0 2.0 1.0 0.5
// 0.0), the first data line on line 5.
TEST(RefusedWeather, LongTermGageFile) {
  using refused::bad_run;
  // Opening shared by the messages that point into the file. The cases of the early event and of
  // the empty file look for other wordings.
  const std::string file = "precipitation file storm.gag (card PRECIP_FILE)";
  refused::expect_refusals(
      "longterm", weather_longterm_args,
      {
          bad_run{"a word for a gage value",
                  {{"storm.gag", weather_gag_edit("14 15   1.5", "14 15   one")}},
                  {file + ", line 6: the value of gage 1 on data line 2 of event 1 is \"one\", not a number"}},
          bad_run{"negative rain",
                  {{"storm.gag", weather_gag_edit("14 30   3.0", "14 30   -3.0")}},
                  {file + ", line 7: the value of gage 1 on data line 3 of event 1 is -3.0; rain is never negative"}},
          bad_run{"NRGAG promising more gages than COORD lines",
                  {{"storm.gag", weather_gag_edit("NRGAG 1", "NRGAG 2")}},
                  {file + ", line 5: gage 2 of event 1 has no COORD line (found \"GAGES\")"}},
          bad_run{"NRPDS promising more data lines than given",
                  {{"storm.gag", weather_gag_edit("NRPDS 9", "NRPDS 12")}},
                  {file + " ends at line", "event 1 has 9 of the 12 data lines its NRPDS card promises"}},
          bad_run{"an impossible date",
                  {{"storm.gag", weather_gag_edit("2005 03 21 14 45", "2005 13 21 14 45")}},
                  {file + ", line 8: data line 4 of event 1 gives no date that exists"}},
          bad_run{"cumulative rain falling from the first line to the second",
                  {{"storm.gag", "EVENT \"Cumulative\"\nNRGAG 1\nNRPDS 3\nCOORD 180.0 150.0 \"Hillslope gage\"\n"
                                 "ACCUM 2005 03 21 14 00 2.0\nACCUM 2005 03 21 14 15 1.5\n"
                                 "ACCUM 2005 03 21 14 30 3.0\n"}},
                  {file + ", event 1:", "You have a negative precip value for gage 1, rain period 1"}},
          // An event after the last hour of weather is never simulated: the
          // run ends with the weather. One before the first hour
          // would never come due.
          bad_run{"an event before the first hour of weather",
                  {{"storm.gag", "EVENT \"Early\"\nNRGAG 1\nNRPDS 2\nCOORD 180.0 150.0 \"Hillslope gage\"\n"
                                 "GAGES 2005 03 19 14 00 0.0\nGAGES 2005 03 19 14 15 1.5\n"}},
                  {"Raingage data starts on day 19 of month 3 in year 2005",
                   "event 1 of the precipitation file storm.gag (card PRECIP_FILE) starts outside the weather data"}},
          bad_run{"an empty file", {{"storm.gag", ""}}, {"storm.gag contains no rain events"}},
      });
}

// A radar-file event of two grids over the basin (3 km x 2.4 km).
const std::string weather_radar_event =
    "EVENT \"Radar storm\"\nNRGAG FILES\nNRPDS 2\nRADAR 2004 07 15 13 30 r1.asc\nRADAR 2004 07 15 13 45 r2.asc\n";

// A radar grid of 2 x 2 cells of 2 km covering the basin, its second value
// `second`.
std::string weather_radar_grid(const std::string& second) {
  // `second` is text, not a number, so that a case can put a word in the grid; it lands at row 1,
  // column 2. Two cells of 2000 m from the origin reach 4 km each way, more than the basin's 3 km
  // by 2.4 km.
  return "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 2000\nNODATA_value -9999\n0.5 " + second +
         "\n0.5 0.5\n";
}

// The event run's gage file: two gages, ten GAGES lines from 13:30, the
// first data line on line 6.
TEST(RefusedWeather, EventGageFile) {
  using refused::bad_run;
  // Opening of the messages about the gage file itself. The two radar cases look for messages that
  // begin with the name of the grid file instead.
  const std::string file = "precipitation file basin.gag (card PRECIP_FILE)";
  refused::expect_refusals(
      "basin", "basin.prj",
      {
          bad_run{"inf for a gage value",
                  {{"basin.gag", refused::edited("basin", "basin.gag", "13 45   2.0", "13 45   inf")}},
                  {file + ", line 7: the value of gage 1 on data line 2 of event 1 is \"inf\", not a number"}},
          bad_run{"a negative value of the second gage",
                  {{"basin.gag", refused::edited("basin", "basin.gag", "5.5   3.5", "5.5   -3.5")}},
                  {file + ", line 8: the value of gage 2 on data line 3 of event 1 is -3.5"}},
          bad_run{"a radar event naming a grid that is not there",
                  {{"basin.gag", weather_radar_event},
                   {"r1.asc", weather_radar_grid("0.5")}},
                  {"radar precip file r2.asc, named on data line 2 of event 1 of the precipitation file basin.gag "
                   "(card PRECIP_FILE), cannot be opened"}},
          // The grid named on the line that ends the first period gives its
          // rates, read as the run begins.
          bad_run{"a word in the radar grid of the first period",
                  {{"basin.gag", weather_radar_event},
                   {"r1.asc", weather_radar_grid("0.5")},
                   {"r2.asc", weather_radar_grid("wet")}},
                  {"radar precip file r2.asc holds \"wet\" at row 1, column 2: not a number"}},
          // The extra value was read as the next line's card, and the
          // message named that line's date field.
          bad_run{"a third value on a two-gage line",
                  {{"basin.gag", refused::edited("basin", "basin.gag", "13 45   2.0   1.0", "13 45   2.0   1.0 4")}},
                  {file + ", line 7: data line 2 of event 1 holds the number \"4\" after its 2 gage values; the "
                          "NRGAG card gives 2 gages"}},
          // After the last line it was dropped unseen.
          bad_run{"a third value on the last line",
                  {{"basin.gag", refused::edited("basin", "basin.gag", "15 45   0.0   0.0", "15 45   0.0   0.0 7")}},
                  {file + ", line 15: data line 10 of event 1 holds the number \"7\""}},
          bad_run{"words for gage coordinates",
                  {{"basin.gag", refused::edited("basin", "basin.gag", "COORD 885.0 1920.0", "COORD east 1920.0")}},
                  {file + ", line 4: the coordinates of gage 1 of event 1 are \"east\" and \"1920.0\""}},
      });
}

}  // namespace
