// Elevation series: reading the series file, looking a series up by name and
// the linear and step lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "channel/elevation_series.h"
#include "core/errors.h"
#include "core/text_reader.h"
#include "input/replacement.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test that reads a file writes its text into a temporary folder (or names a path there),
// lets the reader fill the fixture's store, and then checks the captured console text, the global
// error record and the linked list of series. The lookup tests skip the file and pass hand-built
// series straight to the two lookup functions. The error record is global, so it is reset before
// each test, and again inside tests that provoke several failures in a row. The store keeps what a
// read put into it until a test replaces it.
class elevation_series_test : public testing::Test {
 protected:
  void SetUp() override { clear_errors(); }
  // Puts back a default record, so the terminate setting made in SetUp does not leak into other
  // tests of the same process.
  void TearDown() override { global_error = error_record{}; }
  // With terminate set the reporter leaves the code standing, so a test can
  // see which code was reported.
  static void clear_errors() {
    global_error = error_record{};
    global_error.terminate = 1;
  }
  // Reads the file, returning what it printed.
  std::string read(const std::string& path) {
    return stdout_of([&] { read_elevation_series_file(store_, path); });
  }
  // The file name is fixed, so a second write in the same test replaces the first text. The path
  // is returned because the expected messages quote it.
  std::string write(const std::string& text) {
    const std::string path = dir_.file("series.es");
    write_file(path, text);
    return path;
  }
  int list_length() const {
    int n = 0;
    // The series form a singly linked list that ends in a null next pointer; an empty store has a
    // null head and gives 0.
    for (const elevation_series* s = store_.head; s != nullptr; s = s->next) ++n;
    return n;
  }
  temp_dir dir_;
  elevation_series_store store_;
};

// A series built by hand, as the reader would leave it.
elevation_series make_series(const std::string& name, std::vector<double> levels, std::vector<double> values) {
  elevation_series s;
  s.name = name;
  // The count is stored apart from the vectors and must be taken before the move below, which
  // leaves the source vector without dependable contents.
  s.count = static_cast<int>(levels.size());
  s.levels = std::move(levels);
  s.values = std::move(values);
  return s;
}

TEST_F(elevation_series_test, ReadsBlocksInFileOrderAndFindsNamesExactFirst) {
  // The three blocks differ in form on purpose: words after the header, name or pair, CRLF line
  // ends, a quoted name holding a space, and a tab between the numbers. The pair "-2e1\t7" must
  // come out as level -20 and value 7.
  const std::string path = write(
      "a comment before any block\n"
      "WADRO_ES anything after the header word\n"
      "q1\n"
      "100.0 0.0\n"
      "101.5 2.5 a note after the pair\n"
      "END_ES\n"
      "lines between blocks are skipped\n"
      "WADRO_ES\r\n"
      "q10 with words after the name\r\n"
      "1 10\r\n"
      "END_ES\r\n"
      "WADRO_ES\n"
      "\"Gate rule\"\n"
      "-2e1\t7\n"
      "END_ES\n");
  EXPECT_EQ(read(path), "3 elevation series read from file " + path + "\n");
  EXPECT_EQ(global_error.fatal, 0);
  ASSERT_EQ(list_length(), 3);

  const elevation_series* q1 = store_.head;
  EXPECT_EQ(q1->name, "q1");
  EXPECT_EQ(q1->count, 2);
  EXPECT_EQ(q1->levels, (std::vector<double>{100.0, 101.5}));
  EXPECT_EQ(q1->values, (std::vector<double>{0.0, 2.5}));
  const elevation_series* q10 = q1->next;
  EXPECT_EQ(q10->name, "q10");
  EXPECT_EQ(q10->levels, (std::vector<double>{1.0}));
  const elevation_series* gate = q10->next;
  EXPECT_EQ(gate->name, "Gate rule");
  EXPECT_EQ(gate->levels, (std::vector<double>{-20.0}));
  EXPECT_EQ(gate->values, (std::vector<double>{7.0}));

  EXPECT_EQ(find_elevation_series(store_, "q1"), q1);
  EXPECT_EQ(find_elevation_series(store_, "q10"), q10);
  // No series is called "q", so the lookup falls back to names that begin with it. Both q1 and q10
  // do, and file order decides.
  EXPECT_EQ(find_elevation_series(store_, "q"), q1);  // the first in file order
  EXPECT_EQ(find_elevation_series(store_, "Gate"), gate);
  // The prefix match runs one way: "q100" begins with the stored name "q10", but no stored name
  // begins with "q100".
  EXPECT_EQ(find_elevation_series(store_, "q100"), nullptr);
}

TEST_F(elevation_series_test, ReplacementKeysAreSubstitutedInEveryLine) {
  replacement_state replacement;
  ASSERT_EQ(add_replace_param(replacement, "[NAME] %s"), 0);
  // The format decides which field supplies the text: %s takes string_value and this one takes
  // double_value. One decimal is enough to write 12.5 without loss, so the levels can be compared
  // exactly below.
  ASSERT_EQ(add_replace_param(replacement, "[CREST] %.1lf"), 0);
  replacement.list[0].string_value = "spillway";
  replacement.list[1].double_value = 12.5;
  replacement.on = 1;
  // [CREST] stands once as a level and once as a value, giving the pairs 12.5 0 and 14 12.5. The
  // levels still rise, as the reader demands.
  const std::string path = write("WADRO_ES\n[NAME]\n[CREST] 0\n14 [CREST]\nEND_ES\n");
  {
    // The inner braces end the filter's lifetime straight after the read. It is given a pointer to
    // the replacement state, which therefore has to outlive it.
    scoped_line_filter installed(&replacement);
    read(path);
  }
  ASSERT_EQ(list_length(), 1);
  EXPECT_EQ(store_.head->name, "spillway");
  EXPECT_EQ(store_.head->levels, (std::vector<double>{12.5, 14.0}));
  EXPECT_EQ(store_.head->values, (std::vector<double>{0.0, 12.5}));
}

TEST_F(elevation_series_test, BadBlocksAreRefusedWithTheirMessage) {
  struct bad_case {
    const char* what;
    std::string text;
    std::string message;
    // Faults of a whole block keep this default, while a line that is no pair overrides it with
    // its line number in the file.
    std::string where = ": ";
  };
  const std::string good = "WADRO_ES\ngood\n1 1\nEND_ES\n";
  const std::vector<bad_case> cases = {
      {"descending levels", "WADRO_ES\ndown\n1 0\n3 1\n2 2\nEND_ES\n",
       "Error: the levels of elevation series [down] must rise from line to line: level 3 (2) is not above level 2 "
       "(3)\n"},
      {"a level repeated", "WADRO_ES\nflat\n1 0\n1 5\nEND_ES\n",
       "Error: the levels of elevation series [flat] must rise from line to line: level 2 (1) is not above level 1 "
       "(1)\n"},
      {"blank line", "WADRO_ES\ngap\n1 0\n \t\n2 1\nEND_ES\n",
       "Error: line 2 of elevation series [gap] is blank: every line before END_ES must hold a level and a value\n",
       ", line 8: "},
      {"one number", "WADRO_ES\nhalf\n1 0\n2\nEND_ES\n",
       "Error: line 2 of elevation series [half] is not \"level value\": \"2\"\n", ", line 8: "},
      {"words", "WADRO_ES\nwords\nlevel value\nEND_ES\n",
       "Error: line 1 of elevation series [words] is not \"level value\": \"level value\"\n", ", line 7: "},
      {"number glued to text", "WADRO_ES\nglued\n1 2m\nEND_ES\n",
       "Error: line 1 of elevation series [glued] is not \"level value\": \"1 2m\"\n", ", line 7: "},
      {"not a number", "WADRO_ES\nnan\nnan 1\nEND_ES\n",
       "Error: line 1 of elevation series [nan] is not \"level value\": \"nan 1\"\n", ", line 7: "},
      {"no END_ES", "WADRO_ES\nopen\n1 0\n2 1\n", "Error: elevation series [open] ends without its END_ES line\n"},
      {"next block before END_ES", "WADRO_ES\nopen\n1 0\n" + good,
       "Error: elevation series [open] ends without its END_ES line\n"},
      {"no name line", "WADRO_ES\n", "Error: elevation series [] ends without its END_ES line\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a fresh store the series kept from the previous case would still be in the list, and
    // the length check below would fail.
    store_ = elevation_series_store{};
    clear_errors();
    const std::string path = write(good + c.text);
    // The message names the file and, for a line that is no pair, the line.
    const std::string file = "Error: elevation series file " + path + " (card ELEV_SERIES_FILE)";
    const std::string out = read(path);
    EXPECT_EQ(out, file + c.where + c.message.substr(std::string("Error: ").size()) + "\nWADRO Terminated.\n");
    EXPECT_EQ(global_error.code, 4000);
    EXPECT_EQ(global_error.fatal, 1);
    // The reading stops at the refused block; what came before it stays.
    ASSERT_EQ(list_length(), 1);
    EXPECT_EQ(store_.head->name, "good");
  }
}

TEST_F(elevation_series_test, MissingFilePrintsItsMessageOnly) {
  const std::string path = dir_.file("none.es");
  const std::string message = "Error: Elevation series file not found [" + path + "]\n";
  const std::string out = read(path);
  // Compares just the tail of the output. The minimum keeps the start position at 0 when the
  // output is shorter than the message; a plain subtraction would wrap around and substr would
  // throw.
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), message.size())), message);  // after the file layer's line
  // Unlike a malformed file, a missing one sets no error code and is not fatal, so the caller
  // carries on with an empty store.
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(store_.head, nullptr);

}

// A file without any series, and a directory, are no elevation series file.
TEST_F(elevation_series_test, FileWithoutSeriesOrADirectoryIsRefused) {
  // The END_ES here has no open block, so it counts as one more line to skip and not as an error.
  const std::string plain = write("no block here\nEND_ES\n");
  EXPECT_EQ(read(plain), "Error: elevation series file " + plain +
                             " (card ELEV_SERIES_FILE) holds no elevation series: no line begins with WADRO_ES.\n"
                             "\nWADRO Terminated.\n");
  EXPECT_EQ(global_error.code, 4000);
  EXPECT_EQ(store_.head, nullptr);

  // The first half left code 4000 behind, which would satisfy the last check even if the directory
  // were accepted.
  clear_errors();
  const std::string folder = dir_.file("folder.es");
  std::filesystem::create_directory(folder);
  EXPECT_EQ(read(folder), "Error: elevation series file " + folder +
                              " (card ELEV_SERIES_FILE) is a directory, not an elevation series file.\n"
                              "\nWADRO Terminated.\n");
  EXPECT_EQ(global_error.code, 4000);
}

TEST_F(elevation_series_test, LinearAndStepLookups) {
  // The values fall after the second level, so an interpolation towards the
  // wrong end shows.
  const elevation_series s = make_series("weir", {1.0, 2.0, 4.0}, {10.0, 20.0, 0.0});
  struct lookup_case {
    double level;
    double linear;
    double step;
  };
  const std::vector<lookup_case> cases = {
      {-1.0, 10.0, 10.0},  // below the first level: clamped
      {1.0, 10.0, 10.0},   // on the first level
      {1.5, 15.0, 10.0},   // inside the first interval
      {2.0, 20.0, 20.0},   // on an interior level: that level's value in both
      {3.0, 10.0, 20.0},   // inside the last interval
      {4.0, 0.0, 0.0},     // on the last level
      {9.0, 0.0, 0.0},     // above the last level: clamped
  };
  for (const lookup_case& c : cases) {
    SCOPED_TRACE(c.level);
    // At level 3.0 the linear lookup gives 20 + (3 - 2) / (4 - 2) x (0 - 20) = 10, while the step
    // lookup holds the value of the level below, 20, until level 4 is reached.
    EXPECT_DOUBLE_EQ(elevation_series_value(c.level, &s), c.linear);
    EXPECT_DOUBLE_EQ(elevation_series_step(c.level, &s), c.step);
  }

  // A single entry has no interval to interpolate over, so its value must come back below, on and
  // above its level.
  const elevation_series one = make_series("one", {3.0}, {7.0});
  for (double level : {-100.0, 3.0, 100.0}) {
    EXPECT_EQ(elevation_series_value(level, &one), 7.0);
    EXPECT_EQ(elevation_series_step(level, &one), 7.0);
  }
  EXPECT_EQ(global_error.fatal, 0);
}

TEST_F(elevation_series_test, FailedLookupsGiveZeroAndTheirMessage) {
  const elevation_series empty = make_series("dry", {}, {});
  const elevation_series ordered = make_series("fine", {1.0, 2.0}, {1.0, 2.0});
  // NaN compares false with every number, so it is neither below the first level, nor above the
  // last, nor inside an interval. The lookup has to notice that no branch applied. The series
  // itself is well formed, which leaves the level as the sole cause.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct failed_case {
    const char* what;
    const elevation_series* series;
    double level;
    std::string message;
    int code;
  };
  const std::string terminated = "\nWADRO Terminated.\n";
  // The first two failures are fatal reports with code 4000 and the termination line. The third
  // prints its line alone and leaves the code at 0.
  const std::vector<failed_case> cases = {
      {"no series", nullptr, 1.0,
       "Error: attempting to extract a value from an elevation series that does not exist.\n" + terminated, 4000},
      {"no entries", &empty, 1.0,
       "Error: attempting to extract a value from an elevation series [dry] with no entries.\n" + terminated, 4000},
      {"a level that is no number", &ordered, nan,
       "Error: something is really messed up with your elevation series [fine].\n", 0},
  };
  for (const failed_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both lookups have the same signature, so one loop can call them through a function pointer
    // and hold them to identical messages.
    for (auto lookup : {elevation_series_value, elevation_series_step}) {
      clear_errors();
      // Starts at a value no lookup here should return, so the zero checked below must come from
      // the call.
      double v = -1.0;
      EXPECT_EQ(stdout_of([&] { v = lookup(c.level, c.series); }), c.message);
      EXPECT_EQ(v, 0.0);
      EXPECT_EQ(global_error.code, c.code);
    }
  }
}

}  // namespace
