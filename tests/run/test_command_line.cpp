/*
 * Runs the command-line parser on hand-written argument lists and compares the returned run count,
 * the chosen mode, the kept file name and the text printed to standard output. A helper puts the
 * program name in front of the list and captures the output, so a test states just what follows
 * the name. One table pins a result for each option form, and the other tests look at the usage
 * text, the length limit on file names and the version banner. A sweep over short option words
 * ties the modes the parser can reach to the lines of the usage text.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run/command_line.h"

namespace {

// Mode and file are compared for refused command lines as well, so a result of -1 must leave mode
// 0 and an empty file name behind.
struct parse_case {
  std::vector<std::string> args;  // after the program name
  int result;                     // run count, or -1
  int mode;
  std::string file;
};

int parse(const std::vector<std::string>& args, command_line& cl, std::string& out) {
  // The pointers borrow the strings in args, which outlive the call. No closing null pointer is
  // added, so the parser has to go by the count.
  std::vector<const char*> argv{"wadro"};
  for (const auto& a : args) argv.push_back(a.c_str());
  testing::internal::CaptureStdout();
  const int r = parse_command_line(static_cast<int>(argv.size()), argv.data(), cl);
  out = testing::internal::GetCapturedStdout();
  return r;
}

TEST(CommandLine, ParsesEveryOptionForm) {
  const std::string long_name(3000, 'p');
  // A number after -b or -m is the run count: -b3 gives 3, a bare -b gives 1 and -b0 gives 0,
  // while -b-2 and a count too large for an int are refused. The digit in -ms2 is no count: the
  // result is 1 with mode 6, where plain -ms gives mode 9.
  const std::vector<parse_case> cases = {
      {{}, -1, 0, ""},
      {{"p.prj"}, 1, 1, "p.prj"},
      {{"-v"}, 1, 1, "-v"},  // a lone option is a project-file name
      {{"-t"}, 1, 1, "-t"},
      {{"-b3", "p.prj"}, 3, 3, "p.prj"},
      {{"-b", "p.prj"}, 1, 3, "p.prj"},
      {{"-b0", "p.prj"}, 0, 3, "p.prj"},
      {{"-ms", "c.in"}, 1, 9, "c.in"},
      {{"-ms2", "c.in"}, 1, 6, "c.in"},
      {{"-mlsl", "c.in"}, 1, 11, "c.in"},
      {{"-mls", "c.in"}, 1, 11, "c.in"},
      {{"-m25", "c.in"}, 25, 6, "c.in"},
      {{"-m", "c.in"}, 1, 6, "c.in"},
      {{"-slm", "c.in"}, 1, 8, "c.in"},
      {{"-s", "s.in"}, 1, 7, "s.in"},
      {{"-sens", "s.in"}, 1, 7, "s.in"},
      {{"-tv", "x"}, 1, 10, "x"},
      {{"-tr", "x"}, 1, 10, "x"},
      {{"-c", "sce.in"}, 1, 2, "sce.in"},
      {{"-h", "x"}, 1, 5, "x"},
      {{"-h"}, 1, 5, ""},  // a lone help word asks for the usage text
      {{"--help"}, 1, 5, ""},
      {{"./-h"}, 1, 1, "./-h"},  // a project file named -h, given with its folder
      {{"-help"}, 1, 1, "-help"},
      {{"-v", "x"}, 1, 4, ""},
      {{"-x", "p.prj"}, -1, 0, ""},
      {{"p.prj", "q.prj"}, -1, 0, ""},
      {{"-b2", "a%d%s%n.prj"}, 2, 3, "a%d%s%n.prj"},
      {{"-b-2", "p.prj"}, -1, 0, ""},
      {{"-b99999999999", "p.prj"}, -1, 0, ""},
      {{long_name}, -1, 0, ""},
      {{"-b3", long_name}, -1, 0, ""},
      {{"-v", long_name}, 1, 4, ""},  // -v keeps no file
      {{"-x", long_name}, -1, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    // A new object per case, so that no mode or file name from the case before can hide a missing
    // assignment.
    command_line cl;
    std::string out;
    EXPECT_EQ(parse(c.args, cl, out), c.result);
    EXPECT_EQ(cl.mode, c.mode);
    EXPECT_EQ(cl.file, c.file);
  }
}

TEST(CommandLine, UsageTextIsExact) {
  command_line cl;
  std::string out;
  ASSERT_EQ(parse({}, cl, out), -1);
  // A search with rfind from position 0 can match at the start of the text alone, so this is a
  // prefix test.
  EXPECT_EQ(out.rfind("\nUsage: wadro [-option] [inputfile]\n\n where -option is one of:\n", 0), 0u);
  EXPECT_NE(out.find("      wadro -b[num_batch] wadro_inputfile\n"), std::string::npos);
  EXPECT_NE(out.find("  where [num_batch] is the number of batch runs to make, sce_inputfile is the SCE input file, "
                     "mc_intputfile is\n"
                     "  the Monte Carlo input file, and sen_inputfile is the sensitivity input file.\n\n"),
            std::string::npos);
  const std::string tail = "  See README.md for the run modes, the examples and the documents.\n\n";
  // A text shorter than the tail would make the unsigned subtraction below wrap around, so the
  // test stops here first.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// Every mode the parser can choose has its line in the usage text, under
// the option word that chooses it. Option words of up to three letters
// reach every prefix the parser tells apart.
TEST(CommandLine, UsageTextNamesEveryMode) {
  // Keyed by mode, so that the sweep below can look up a mode it has reached. One word stands for
  // a mode even where several choose it, as -s and -sens do.
  const std::map<int, std::string> word_of = {
      {mode_sce, "-c"},          {mode_monte_carlo, "-m"}, {mode_batch, "-b"},
      {mode_sensitivity, "-s"},  {mode_version, "-v"},     {mode_help, "-h"},
      {mode_local_search, "-slm"}, {mode_multistart, "-ms"}, {mode_trajectory, "-tr"},
      {mode_mlsl, "-mlsl"}};
  command_line cl;
  std::string usage;
  ASSERT_EQ(parse({}, cl, usage), -1);
  for (const auto& [mode, word] : word_of) {
    SCOPED_TRACE(word);
    std::string out;
    // The second argument is needed because an option word such as -c or -t on its own can be
    // taken as a project-file name.
    EXPECT_GE(parse({word, "f"}, cl, out), 0);
    EXPECT_EQ(cl.mode, mode);
    // The line start before the word and the equals sign after it keep -m from matching the line
    // of -ms or -mlsl.
    EXPECT_NE(usage.find("\n      " + word + " = "), std::string::npos);
  }
  EXPECT_NE(usage.find("or as --help"), std::string::npos);

  // 26 + 676 + 17576 = 18278 words of one to three letters.
  std::vector<std::string> words;
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  for (char a : letters) {
    words.push_back(std::string("-") + a);
    for (char b : letters) {
      words.push_back(std::string("-") + a + b);
      for (char c : letters) words.push_back(std::string("-") + a + b + c);
    }
  }
  std::set<int> reached;
  // Text still in the stdio buffer has to reach the real output before descriptor 1 is pointed at
  // /dev/null.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  ::dup2(null, 1);
  for (const std::string& word : words) {
    // The parser is called directly here, as parse would set up a new output capture for each of
    // the words.
    const char* argv[] = {"wadro", word.c_str(), "f"};
    if (parse_command_line(3, argv, cl) >= 0) reached.insert(cl.mode);
  }
  // The last usage texts must leave the buffer while descriptor 1 still points at /dev/null, or
  // they would appear on the restored output.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(null);
  ::close(saved);
  for (int mode : reached) EXPECT_EQ(word_of.count(mode), 1u) << "mode " << mode << " has no line in the usage text";
  // With the check above, equal sizes mean that the two sets of modes are the same. The mode of
  // -mlsl is reached through its three-letter form -mls.
  EXPECT_EQ(reached.size(), word_of.size());
}

TEST(CommandLine, LoneHelpWordPrintsTheUsageText) {
  for (const char* word : {"-h", "--help"}) {
    SCOPED_TRACE(word);
    command_line cl;
    std::string out;
    // Asking for help counts as an accepted command line with result 1, whereas an empty one
    // prints the usage text and returns -1.
    EXPECT_EQ(parse({word}, cl, out), 1);
    EXPECT_EQ(out.rfind("\nUsage: wadro [-option] [inputfile]\n", 0), 0u);
  }
  // A file name that only looks like the help word prints nothing.
  command_line cl;
  std::string out;
  EXPECT_EQ(parse({"./-h"}, cl, out), 1);
  EXPECT_EQ(out, "");
}

TEST(CommandLine, LongFileArgumentIsRefusedWithAMessage) {
  command_line cl;
  std::string out;
  // The two calls sit on both sides of the limit: 2055 characters are kept whole and 2056 are
  // refused.
  EXPECT_EQ(parse({std::string(2055, 'a')}, cl, out), 1);
  EXPECT_EQ(cl.file.size(), 2055u);
  EXPECT_EQ(parse({std::string(2056, 'a')}, cl, out), -1);
  EXPECT_NE(out.find("longer than 2055 characters"), std::string::npos);
  // An unknown option gets the usage text, whatever its file argument.
  EXPECT_EQ(parse({"-x", std::string(3000, 'a')}, cl, out), -1);
  EXPECT_NE(out.find("Usage: wadro"), std::string::npos);
  EXPECT_EQ(out.find("longer than"), std::string::npos);
}

TEST(CommandLine, VersionBanner) {
  testing::internal::CaptureStdout();
  print_version();
  const std::string out = testing::internal::GetCapturedStdout();
  // The start, one phrase and the end of the banner are pinned, so the lines between them may
  // change without failing this test.
  EXPECT_EQ(out.rfind("\n    -- WADRO version 6.10  --\n \n", 0), 0u);
  EXPECT_NE(out.find("developed in cooperation with: \n \n"), std::string::npos);
  const std::string tail = "Intended for use with VYN Version 9.0 or higher\n \n";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

}  // namespace
