// The program as a user runs it: banners, usage, exit status, batch files and
// the web wrapper.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// What one run leaves behind: its exit status, or -1 when the shell did not exit normally, and its
// standard output and error merged in the order they were written.
struct program_result {
  int status;
  std::string out;
};

// Runs the program with `args` (shell words) inside `dir`.
program_result run_program(const temp_dir& dir, const std::string& args, const std::string& program = WADRO_BINARY,
                           const std::string& env = "", const std::string& input = "/dev/null") {
  const std::string out_file = dir.file("stdout.txt");
  // The text in env stands unquoted before the program, so it can be plain assignments such as
  // CONTENT_LENGTH=20 or a whole env -u command. Paths are wrapped in single quotes and so must
  // not contain one. 2>&1 has to follow the output redirect, or errors would miss the file.
  const std::string command = "cd '" + dir.path().string() + "' && " + env + " '" + program + "' " + args + " < " +
                              input + " > '" + out_file + "' 2>&1";
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, so it has to be unpacked before a test
  // can compare it with 0, 1 or 2. The output is read here because the next line deletes the file.
  program_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out_file)};
  std::filesystem::remove(out_file);
  return r;
}

// Stops short of the part that ends in " total threads.", so the tests do not depend on how many
// threads the machine gives.
const std::string banner_start = "Parallel version of WADRO (6.1 ) with SCE (OpenMP), ";

TEST(Program, NoArgumentsPrintsBannerAndUsage) {
  temp_dir dir;
  const auto r = run_program(dir, "");
  EXPECT_EQ(r.status, 2);
  // rfind with position 0 can match only at the very start, so this is a starts-with test; find
  // would also accept a banner printed later.
  EXPECT_EQ(r.out.rfind(banner_start, 0), 0u);
  EXPECT_NE(r.out.find(" total threads.\n\nUsage: wadro [-option] [inputfile]\n"), std::string::npos);
}

TEST(Program, VersionAndHelpOptions) {
  temp_dir dir;
  const auto version = run_program(dir, "-v x");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("    -- WADRO version 6.10  --"), std::string::npos);

  const auto help = run_program(dir, "-h x");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(banner_start, 0), 0u);
  // The first newline is also the last character, so there is exactly one line. On empty output
  // both sides would wrap to npos and agree, but the banner check above fails then.
  EXPECT_EQ(help.out.find('\n'), help.out.size() - 1);  // the banner line only

  for (const char* word : {"-h", "--help"}) {
    SCOPED_TRACE(word);
    const auto usage = run_program(dir, word);
    EXPECT_EQ(usage.status, 0);
    EXPECT_NE(usage.out.find(" total threads.\n\nUsage: wadro [-option] [inputfile]\n"), std::string::npos);
    EXPECT_EQ(usage.out.find("Error opening project file"), std::string::npos);
  }
  // A project file named -h is reached through its folder.
  const auto named = run_program(dir, "./-h");
  // Status 1 marks a project that could not be run, while 2 marks a command line that was refused.
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.out.find("Error opening project file named: ./-h"), std::string::npos);
  EXPECT_EQ(named.out.find("Usage: wadro"), std::string::npos);

  const auto unknown = run_program(dir, "-q x");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.out.find("Usage: wadro"), std::string::npos);

  const auto too_long = run_program(dir, std::string(3000, 'p'));
  EXPECT_EQ(too_long.status, 2);
  EXPECT_NE(too_long.out.find("longer than 2055 characters"), std::string::npos);
}

TEST(Program, BatchRunsEachWriteTheirOwnTimeFile) {
  temp_dir dir;
  const auto r = run_program(dir, "-b3 missing.prj");
  EXPECT_NE(r.out.find("WADRO is running in batch mode, and is running 3 runs...\n"), std::string::npos);
  for (const char* name : {"0000_out_time.out", "0001_out_time.out", "0002_out_time.out"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  // Files are numbered from zero, so three runs end at 0002 and a 0003 would mean a fourth run.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "0003_out_time.out"));
  EXPECT_EQ(r.status, 1);  // every run stopped on the missing project file

  const auto none = run_program(dir, "-b0 missing.prj");
  EXPECT_NE(none.out.find("running 0 runs...\n"), std::string::npos);
  // With zero runs nothing tries to open the missing project, so there is no failure to report.
  EXPECT_EQ(none.status, 0);
}

TEST(Program, WebWrapperEchoesOnlyAValidBody) {
  temp_dir dir;
  const std::string web = dir.file("wadro_web");
  // The link leads to the same binary, so only the name it is called by can turn on the web
  // behaviour.
  std::filesystem::create_symlink(WADRO_BINARY, web);
  // The percent sequences must come back unchanged; a body used as a printf format would lose
  // them.
  write_file(dir.file("body.txt"), "name=%s%n%d\n");
  const std::string header = "Content-Type:text/text;charset=iso-8859-1\r\n\n<title>WADRO Test Case</title>";

  // The body file holds 12 bytes, fewer than the 20 announced, and just those 12 are echoed.
  const auto good = run_program(dir, "-h x", web, "CONTENT_LENGTH=20", dir.file("body.txt"));
  EXPECT_EQ(good.out.rfind(header, 0), 0u);
  EXPECT_NE(good.out.find("starting...</P><P>name=%s%n%d\n</P></body>\n"), std::string::npos);
  EXPECT_EQ(good.out.find("Parallel version"), std::string::npos);

  for (const char* length : {"-1", "abc", "1025", ""}) {
    SCOPED_TRACE(length);
    const auto bad =
        run_program(dir, "-h x", web, std::string("CONTENT_LENGTH=") + length, dir.file("body.txt"));
    EXPECT_NE(bad.out.find("<P>Error in invocation - wrong FORM probably.</P></body>\n"), std::string::npos);
    EXPECT_EQ(bad.out.find("name="), std::string::npos);
  }
  // Zero is a valid length: it gives an empty paragraph instead of the error, even though the
  // input has bytes waiting.
  const auto empty = run_program(dir, "-h x", web, "CONTENT_LENGTH=0", dir.file("body.txt"));
  EXPECT_NE(empty.out.find("starting...</P><P></P></body>\n"), std::string::npos);

  // A folder named like the wrapper does not make a web run.
  std::filesystem::create_directories(dir.path() / "web");
  std::filesystem::create_symlink(WADRO_BINARY, dir.path() / "web" / "wadro");
  const auto plain = run_program(dir, "-h x", (dir.path() / "web" / "wadro").string());
  EXPECT_EQ(plain.out.rfind(banner_start, 0), 0u);
}

}  // namespace

namespace {

// Started without the OpenMP and C library settings in its environment, the
// program sets them and starts itself again once, before it prints
// anything: one banner and the usual status; with them set, it runs as
// started.
TEST(Program, StartsItselfAgainOnceWithItsSettings) {
  temp_dir dir;
  for (const char* env : {"env -u GOMP_SPINCOUNT -u GLIBC_TUNABLES -u OMP_WAIT_POLICY",
                          "env GOMP_SPINCOUNT=100 GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}) {
    SCOPED_TRACE(env);
    const auto r = run_program(dir, "-v x", WADRO_BINARY, env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(banner_start, 0), 0u);
    // The search begins at position 1 to skip the banner already found at 0, so a hit is a second
    // banner.
    EXPECT_EQ(r.out.find(banner_start, 1), std::string::npos) << r.out;
  }
}

}  // namespace
