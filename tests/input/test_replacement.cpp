// Replacement parameters: bracketed keys in input lines replaced by values.
#include <gtest/gtest.h>

#include <string>

#include "input/project_file.h"
#include "input/replacement.h"
#include "tests/input/input_test_support.h"

namespace {

// Exercises text replacement in input lines: a list file names bracketed keys, each with a
// printf-style format, and a value file supplies the values, one line of which is chosen. The
// tests share the parameter list in lists_.replacement, which is filled first, then given values,
// and then applied to lines. Values are paired with keys by position, so the list has to be read
// before the values. Some tests call the readers directly; others go through the cards of a
// project file. Refused input is checked by the return value, the printed message and what is left
// in the shared list.
class Replacement : public input_test {
 protected:
  // Reads a list and a value file; true when both were read.
  bool load(const std::string& list, const std::string& values) {
    // The && keeps the value file unread when the list is refused. The values need the list
    // because each one is read as the type of the parameter in the same place.
    return read_replace_params(lists_.replacement, write("params.txt", list)) == 0 && read_replace_values(lists_.replacement, write("vals.txt", values)) == 0;
  }
  // The line is taken by value because the replacement edits its string in place; tests can then
  // pass literals and compare the result.
  std::string replaced(std::string line) {
    replace_pairs_in_string(lists_.replacement, line);
    return line;
  }
};

}  // namespace

TEST_F(Replacement, KeysAreReplacedByFormattedValues) {
  // Pairing is by position: 0.5 goes to [N], 7 to [K], dem2.asc to [F] and -3 to [L]. The last
  // format shows that the quotes may be left out.
  ASSERT_TRUE(load("4\n[N] \"%6.3lf\"\n[K] \"%d\"\n[F] \"%s\"\n[L] %ld\n", "0.5 7 dem2.asc -3\n"));
  EXPECT_EQ(lists_.replacement.on, 1);
  // The format pads 0.500, five characters, to a width of six, so its leading space joins the one
  // already in the line.
  EXPECT_EQ(replaced("MANNING_N [N]"), "MANNING_N  0.500");
  EXPECT_EQ(replaced("ROWS [K]"), "ROWS 7");
  EXPECT_EQ(replaced("ELEVATION [F]"), "ELEVATION dem2.asc");
  EXPECT_EQ(replaced("[K] [L],[N]"), "7 -3, 0.500");
  // The count is of keys replaced, not of lines: one for each of the first three lines and three
  // for the fourth, 1 + 1 + 1 + 3 = 6.
  EXPECT_EQ(lists_.replacement.count, 6);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(replaced("ROWS [k]"), "ROWS [k]");  // keys are case-sensitive
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error: unable to match replace pair: ROWS [k]\n");
}

TEST_F(Replacement, ValueLineChoice) {
  const std::string list = "1\n[V] \"%d\"\n";
  // The stored index counts from 0 while the card counts from 1, so index 1 picks the second line,
  // 20.
  lists_.replacement.line_index = 1;  // REPLACE_LINE 2
  ASSERT_TRUE(load(list, "10\n20\n30\n"));
  EXPECT_EQ(replaced("[V]"), "20");
  lists_.replacement.line_index = 5;  // a shorter file uses its last line
  ASSERT_TRUE(load(list, "10\n20\n30\n"));
  EXPECT_EQ(replaced("[V]"), "30");
  lists_.replacement.line_index = -1;  // REPLACE_LINE 0 names no line
  ::testing::internal::CaptureStdout();
  // An index below 0 is refused, whereas one past the end falls back to the last line.
  EXPECT_EQ(read_replace_values(lists_.replacement, write("vals.txt", "10\n")), -1);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("counted from 1"), std::string::npos);
}

TEST_F(Replacement, FormatsMustHoldOneConversionOfTheType) {
  // The last entry, %e%d, is the exception in this list: it ends in a valid %d but has another
  // conversion before it, so the loop expects -1 for it.
  const char* good[] = {"%d", "%ld", "%5.2lf", "%-8s", "%+06.2f", "%.3s", "% d", "%e%d"};
  // Some of these would be valid for printf but are still refused, such as %e and %Lf. %99999d has
  // only 7 characters, so the limit of 11 on a format's length is not what refuses it.
  const char* bad[] = {"%e", "%n", "%*d", "%.*f", "%d%d", "x%d", "%d ", "%hhn", "%Lf", "%ls", "%#d",
                       "%05s", "%99999d", "d", "%%d", "%f%s"};
  for (const char* format : good) {
    lists_.replacement.list.clear();
    ::testing::internal::CaptureStdout();
    int result = add_replace_param(lists_.replacement, std::string("[P] \"") + format + "\"");
    ::testing::internal::GetCapturedStdout();
    if (std::string(format) == "%e%d") {
      EXPECT_EQ(result, -1) << format;  // nothing but the conversion
    } else {
      EXPECT_EQ(result, 0) << format;
    }
  }
  for (const char* format : bad) {
    // Starting from an empty list lets the check at the end of the loop show that a refused format
    // adds no entry.
    lists_.replacement.list.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(add_replace_param(lists_.replacement, std::string("[P] \"") + format + "\""), -1) << format;
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("---> The format must be a C-style format in quotes, such as \"%4.2lf\"\n"), std::string::npos)
        << format;
    EXPECT_TRUE(lists_.replacement.list.empty());
  }
  // The type is decided by the last of d, f and s.
  lists_.replacement.list.clear();
  ASSERT_EQ(add_replace_param(lists_.replacement, "[A] \"%5.2lf\""), 0);
  ASSERT_EQ(add_replace_param(lists_.replacement, "[B] %ld"), 0);
  ASSERT_EQ(add_replace_param(lists_.replacement, "[C] %s"), 0);
  // The length letter l does not affect the type: %5.2lf ends in f and gives a double, %ld ends in
  // d and gives an int.
  EXPECT_EQ(lists_.replacement.list[0].type, replace_type_double);
  EXPECT_EQ(lists_.replacement.list[1].type, replace_type_int);
  EXPECT_EQ(lists_.replacement.list[2].type, replace_type_string);
  // The brackets are stored as part of the key, while the quotes around the format are dropped.
  EXPECT_EQ(lists_.replacement.list[0].key, "[A]");
  EXPECT_EQ(lists_.replacement.list[0].format, "%5.2lf");
}

TEST_F(Replacement, ListFileErrors) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read_replace_params(lists_.replacement, (dir_ / "none.txt").string()), -1);
  EXPECT_EQ(read_replace_params(lists_.replacement, write("a.txt", "many\n")), -1);
  EXPECT_EQ(read_replace_params(lists_.replacement, write("b.txt", "3\n[A] %d\n")), -1);
  // Every rejected line is named, and then the list is refused: the values
  // of the parameters after it would land one place off.
  std::string list = "4\nno key\n[B] %e\n[";
  // With its brackets this key has 27 + 2 = 29 characters, two over the limit.
  list.append(27, 'K');
  list += "] %d\n[C] %d\n";
  EXPECT_EQ(read_replace_params(lists_.replacement, write("c.txt", list)), -1);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: unable to open the replace parameter file.\n"), std::string::npos);
  EXPECT_NE(out.find("Error: unable to read the number of parameters in the parameter list file\n"),
            std::string::npos);
  EXPECT_NE(out.find("Error: unexpected end of parameter list file after 1 parameters. Expecting 3\n"),
            std::string::npos);
  EXPECT_NE(out.find("Error: Improperly formatted line in the replacement parameter file\nline:no key\n"),
            std::string::npos);
  EXPECT_NE(out.find("---> The key may hold at most 27 characters"), std::string::npos);
  // Three of the four lines were refused, yet the good one stays in the list. A caller must
  // therefore go by the return value, not by the list's size. The [A] read from b.txt is gone, so
  // each read starts the list afresh.
  ASSERT_EQ(lists_.replacement.list.size(), 1u);
  EXPECT_EQ(lists_.replacement.list[0].key, "[C]");
  // A key of 27 characters with its brackets fits.
  std::string key_line = "[";
  // 25 letters and two brackets make exactly the 27 allowed.
  key_line.append(25, 'K');
  key_line += "] %d";
  EXPECT_EQ(add_replace_param(lists_.replacement, key_line), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read_replace_params(lists_.replacement, write("d.txt", "-1\n")), -1);  // no count of parameters
  ::testing::internal::GetCapturedStdout();
}

TEST_F(Replacement, OverlongValuesAndGrowingLinesAreRefused) {
  ::testing::internal::CaptureStdout();
  // 250 characters is one over the limit for a value. The list itself is good, so it is the value
  // file that makes load fail.
  EXPECT_FALSE(load("1\n[S] %s\n", std::string(250, 'v') + "\n"));
  EXPECT_EQ(lists_.replacement.on, 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("holds more than 249 characters"), std::string::npos);

  // A value that brings its own key back grows the line until the limit.
  ASSERT_TRUE(load("1\n[S] %s\n", "x[S]\n"));
  ::testing::internal::CaptureStdout();
  // Each replacement swaps the three characters of [S] for the four of x[S], so the line grows by
  // one and still holds the key. Without a limit this would never end.
  std::string line = replaced("A [S] B");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("makes the line longer than 19999 characters"), std::string::npos);
  EXPECT_LE(line.size(), replace_result_limit);
  EXPECT_EQ(global_error.code, 4000);
}

TEST_F(Replacement, ReportsValuesAndUsage) {
  ASSERT_TRUE(load("2\n[N] \"%6.3lf\"\n[K] %d\n", "0.5 7\n"));
  // The result is dropped on purpose: the call is there to mark [K] as used and raise the count to
  // 1, while [N] stays unused.
  replaced("ROWS [K]");
  file_object none;
  ::testing::internal::CaptureStdout();
  print_replacement_values(lists_.replacement, none, 0);
  print_replacement_usage(lists_.replacement, none, 0);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "\nUsing replacement values:\n [N]            =  0.500\n [K]            = 7\n\n"
            "\nTotal times a value was replaced: 1\n\n\nWas replacement value used?:\n"
            " [N]            = No\n [K]            = Yes\n\n");
  // The count is back at 0 after the reports, so a later report does not include these
  // replacements.
  EXPECT_EQ(lists_.replacement.count, 0);
  ::testing::internal::CaptureStdout();
  // A last argument of 1 silences the report.
  print_replacement_usage(lists_.replacement, none, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(Replacement, ProjectFileCardsDriveReplacement) {
  write("params.txt", "2\n[R] %d\n[E] %s\n");
  write("vals.txt", "4 a.asc\n5 b.asc\n6 c.asc\n");
  const std::string list = (dir_ / "params.txt").string();
  const std::string vals = (dir_ / "vals.txt").string();
  run_params_record rp;
  settings_record settings;
  precip_record precip;
  read_project_file(write("p.prj", "WADROPROJECT\nREPLACE_PARAMS " + list + "\nREPLACE_LINE 3\nREPLACE_VALS " + vals +
                                       "\nROWS [R]\nELEVATION [E]\n"),
                    rp, settings, precip, lists_, 1);
  EXPECT_EQ(settings.rows, 6);
  EXPECT_EQ(rp.elevation, "c.asc");
  EXPECT_EQ(lists_.replacement.line_index, 2);  // kept for the next read
  // REPLACE_LINE after REPLACE_VALS does not change this read's values.
  lists_.replacement.line_index = 0;
  read_project_file(write("q.prj", "WADROPROJECT\nREPLACE_PARAMS " + list + "\nREPLACE_VALS " + vals +
                                       "\nREPLACE_LINE 2\nROWS [R]\n"),
                    rp, settings, precip, lists_, 1);
  EXPECT_EQ(settings.rows, 4);
  // Replacement applies to the header line too.
  ASSERT_TRUE(load("1\n[H] %s\n", "WADROPROJECT\n"));
  // This project file has no replacement cards. The pairs loaded just before stay in lists_ and
  // turn [H] into the header.
  read_project_file(write("h.prj", "[H]\nROWS 1\n"), rp, settings, precip, lists_, 1);
  EXPECT_EQ(settings.rows, 1);
  // The error record is global and outlives the test, so it is cleared for the tests that follow.
  global_error = error_record{};
}

// A value must be there and read whole as its type; a refused value line
// changes nothing and leaves replacement off.
TEST_F(Replacement, ValuesThatAreNotOfTheirTypeAreRefused) {
  const std::string list = "3\n[I] %d\n[D] %5.2lf\n[S] %s\n";
  // A good line is read first so that the loop has known values, 7 and 0.5, to find unchanged
  // after each refusal.
  ASSERT_TRUE(load(list, "7 0.5 a.asc\n"));
  // Whole numbers must fit an int, which 99999999999 does not, and 1e999 is beyond the range of a
  // double. A valid start is not enough, as 0.05abc shows, and the last three lines leave
  // parameters without a value.
  const char* bad[] = {"abc 0.5 a.asc", "1.5 0.5 a.asc", "99999999999 0.5 a.asc", "7 0.05abc a.asc",
                       "7 nan a.asc",   "7 inf a.asc",   "7 1e999 a.asc",         "7 0.5",
                       "",              "7,,"};
  for (const char* values : bad) {
    // The load above switched replacement on; clearing the flag here lets the check below show
    // that a refused line does not set it.
    lists_.replacement.on = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(read_replace_values(lists_.replacement, write("bad.txt", std::string(values) + "\n")), -1) << values;
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error: "), std::string::npos) << values;
    EXPECT_EQ(lists_.replacement.on, 0) << values;
    EXPECT_EQ(lists_.replacement.list[0].int_value, 7) << values;
    EXPECT_EQ(lists_.replacement.list[1].double_value, 0.5) << values;
  }
  // A shorter file uses its last line, and the message names it.
  lists_.replacement.line_index = 4;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(read_replace_values(lists_.replacement, write("short.txt", "7 0.5 a.asc\n7 0.5\n")), -1);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("gives no value for [S] on line 2\n"), std::string::npos);
  lists_.replacement.line_index = 0;
  // Spaces, tabs and commas all separate values, quotes keep the space inside b c.asc, and the
  // carriage return is not taken into the value. 1e2 prints as 100.00, wider than the format's
  // minimum of 5.
  ASSERT_TRUE(load(list, " -3 , 1e2\t\"b c.asc\"\r\n"));
  EXPECT_EQ(replaced("[I] [D] [S]"), "-3 100.00 b c.asc");
}

// The project-file reader stops at a list or value file it cannot use.
TEST_F(Replacement, ProjectFileStopsAtAnUnusableValueFile) {
  std::string project = "WADROPROJECT\nREPLACE_PARAMS ";
  project += write("params.txt", "1\n[R] %d\n");
  project += "\nREPLACE_VALS ";
  project += write("vals.txt", "four\n");
  project += "\nROWS [R]\n";
  run_params_record rp;
  settings_record settings;
  precip_record precip;
  ::testing::internal::CaptureStdout();
  read_project_file(write("p.prj", project), rp, settings, precip, lists_, 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("vals.txt, line 1: the value four of [R] is not a whole number"), std::string::npos) << out;
  EXPECT_EQ(global_error.code, 4000);
  // The ROWS card comes after the refused value file and is never applied, so rows keeps its
  // initial 0.
  EXPECT_EQ(settings.rows, 0);
  // Without this reset the code 4000 from the first project would satisfy the check on the second.
  global_error = error_record{};
  project = "WADROPROJECT\nREPLACE_PARAMS ";
  // %q is not an accepted conversion, so this project already fails at its list file, with no
  // value file named.
  project += write("params.txt", "1\n[R] %q\n");
  project += "\nROWS 3\n";
  ::testing::internal::CaptureStdout();
  read_project_file(write("q.prj", project), rp, settings, precip, lists_, 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.code, 4000);
  global_error = error_record{};
}

// The count is taken as "%d\n" takes it (blank lines around it, the first
// parameter on its line), but it must be a whole number and the parameter
// lines must end where it says.
TEST_F(Replacement, ListCountMustBeWholeAndMatchTheLines) {
  struct list_case {
    const char* text;
    int status;
    std::size_t size;
    const char* printed;
  };
  const list_case cases[] = {
      {"\n 2\r\n\n[A] %d\n[B] %d\n\n  \n", 0, 2, ""},
      {"1 [A] \"%lf\"", 0, 1, ""},
      {"0\n", 0, 0, ""},
      {"1\n[A] %d\n[B] %d\n", -1, 1, "l.txt, line 3: line 1 gives 1 parameters, but more lines follow: [B] %d"},
      {"\n1.5\n[A] %d\n", -1, 0, "l.txt, line 2: the number of parameters is \"1.5\", not a whole number"},
      {"2147483648\n[A] %d\n", -1, 0, "the number of parameters is \"2147483648\""},
      {"nan\n", -1, 0, "the number of parameters is \"nan\""},
      {"", -1, 0, "l.txt is empty"},
      {"3\n\n[A] %d\n", -1, 1, "l.txt ends at line 3; line 1 gives 3 parameters"},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.text);
    ::testing::internal::CaptureStdout();
    const std::string path = write("l.txt", c.text);
    EXPECT_EQ(read_replace_params(lists_.replacement, path), c.status);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The size is checked for refused lists too: parameters read before the fault stay in the
    // list, as in the case with one line too many.
    EXPECT_EQ(lists_.replacement.list.size(), c.size);
    if (*c.printed != '\0') {
      EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
  }
  ::testing::internal::CaptureStdout();
  // A folder gets the same message as a file that cannot be opened, followed by the reason.
  std::filesystem::create_directories(dir_ / "folder");
  EXPECT_EQ(read_replace_params(lists_.replacement, (dir_ / "folder").string()), -1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: unable to open the replace parameter file.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("is a directory, not a file"), std::string::npos) << out;
}

TEST_F(Replacement, FormatListLineAndValueLineLimits) {
  ::testing::internal::CaptureStdout();
  // A well-formed format of 12 characters is over the format limit of 11.
  EXPECT_EQ(add_replace_param(lists_.replacement, "[P] \"%-000012.3lf\""), -1);
  // One zero fewer brings the format to exactly 11 characters, which is accepted.
  EXPECT_EQ(add_replace_param(lists_.replacement, "[P] \"%-00012.3lf\""), 0);
  // A list line of 255 characters is refused whole; the next line is read
  // and the list is refused.
  lists_.replacement.list.clear();
  // The six characters of [A] %d and 249 spaces make 255. The refused line still counts as one of
  // the two announced, so [B] is read as the second.
  EXPECT_EQ(read_replace_params(lists_.replacement, write("l.txt", "2\n[A] %d" + std::string(249, ' ') + "\n[B] %d\n")), -1);
  // A value line of 1,024 characters is refused and replacement stays off.
  EXPECT_EQ(read_replace_values(lists_.replacement, write("v.txt", "7" + std::string(1023, ' ') + "\n")), -1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("---> The format may hold at most 11 characters\n"), std::string::npos) << out;
  EXPECT_NE(out.find("---> A line may hold at most 254 characters\n"), std::string::npos) << out;
  EXPECT_NE(out.find("holds more than 1023 characters\n"), std::string::npos) << out;
  ASSERT_EQ(lists_.replacement.list.size(), 1u);
  EXPECT_EQ(lists_.replacement.list[0].key, "[B]");
  EXPECT_EQ(lists_.replacement.on, 0);
  // One character less on each line is accepted.
  ::testing::internal::CaptureStdout();
  // 6 + 248 = 254 characters here and 1 + 1022 = 1023 on the value line, the longest each reader
  // takes.
  EXPECT_EQ(read_replace_params(lists_.replacement, write("l.txt", "1\n[A] %d" + std::string(248, ' ') + "\n")), 0);
  EXPECT_EQ(read_replace_values(lists_.replacement, write("v.txt", "7" + std::string(1022, ' ') + "\n")), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(replaced("[A]"), "7");
}
