// The commands the documents tell a user to type. Each command line of the
// README, of the pages of docs/ and of the tools' and benchmark's READMEs
// is run here, or by the test that follows its page, or is the command CI
// runs; a command none of them runs fails the first test, naming its page
// and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "tests/docs/document_pages.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path command_build_dir = fs::path(WADRO_BINARY).parent_path();

// The pages whose commands a user runs from the repository's folder.
std::vector<fs::path> command_pages() {
  std::vector<fs::path> pages;
  for (const fs::path& page : documents::markdown_files()) {
    const std::string name = page.string();
    if (name == "README.md" || name.rfind("docs/", 0) == 0 || name == "bench/README.md" ||
        name == "tools/option_matrix/README.md" || name == "ARCHITECTURE.md")
      pages.push_back(page);
  }
  return pages;
}

// The README's build prefix: the quick start builds the program, then runs
// the example; the test command builds everything, then runs ctest.
const std::string build_program =
    "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j \"$(nproc)\" --target wadro && ";
const std::string test_command_start = "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j";

bool starts(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<std::string> split_and(const std::string& command) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at = command.find(" && "); at != std::string::npos; at = command.find(" && ", start)) {
    parts.push_back(command.substr(start, at - start));
    start = at + 4;
  }
  parts.push_back(command.substr(start));
  return parts;
}

// Runs a shell command in `folder`; its output and status.
struct shell_result {
  int status = -1;
  std::string output;
};

shell_result run_shell(const fs::path& folder, const std::string& command) {
  const fs::path log = folder / "shell_output.txt";
  const std::string shell = "cd '" + folder.string() + "' && ( " + command + " ) > '" + log.string() + "' 2>&1";
  const int status = std::system(shell.c_str());
  shell_result r;
  r.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = read_file(log.string());
  return r;
}

// A folder laid out as the repository for a command run from its top:
// build/ holds the built programs, examples/ and tools/ are the sources'.
void repository_like(const fs::path& folder) {
  fs::create_directories(folder / "build");
  for (const char* program : {"wadro", "option_matrix", "make_watershed", "fill_dem", "wadro_bench"})
    if (fs::exists(command_build_dir / program))
      fs::create_symlink(command_build_dir / program, folder / "build" / program);
  fs::create_directory_symlink(fs::path(WADRO_SOURCE_DIR) / "examples", folder / "examples");
}

enum class runner { quick_start, ci, dem_page, fill_dem_usage, option_matrix, none };

struct found_command {
  fs::path page;
  documents::command c;
};

runner runner_of(const found_command& f) {
  const std::string& text = f.c.text;
  if (starts(text, build_program)) return runner::quick_start;
  if (starts(text, test_command_start) && text.find("ctest") != std::string::npos) return runner::ci;
  if (f.page == "docs/dem_to_project.md" && (starts(f.c.block_first_line, "# run by the test") ||
                                              starts(f.c.block_first_line, "# checked by the test")))
    return runner::dem_page;
  if (starts(text, "fill_dem ELEVATION_IN")) return runner::fill_dem_usage;
  if (starts(text, "build/option_matrix ")) return runner::option_matrix;
  return runner::none;
}

std::vector<found_command> all_commands() {
  std::vector<found_command> found;
  for (const fs::path& page : command_pages())
    for (const documents::command& c : documents::page_commands(documents::read_page(page))) found.push_back({page, c});
  return found;
}

TEST(DocumentCommands, EveryCommandIsRunByATest) {
  const std::vector<found_command> commands = all_commands();
  ASSERT_GT(commands.size(), 5u);
  for (const found_command& f : commands)
    EXPECT_TRUE(runner_of(f) != runner::none)
        << f.page.string() << ":" << f.c.line << ": no test runs \"" << f.c.text << "\"";
}

// The quick start's run of the example, after its build, as a user types it.
TEST(DocumentCommands, TheQuickStartRunsTheExampleAndShowsItsBalance) {
  int ran = 0;
  for (const found_command& f : all_commands()) {
    if (runner_of(f) != runner::quick_start) continue;
    ++ran;
    temp_dir dir;
    repository_like(dir.path());
    const shell_result r = run_shell(dir.path(), f.c.text.substr(build_program.size()));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("GLOBAL MASS BALANCE"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0.000000 percent"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir.path() / "build" / "basin" / "basin.otl"));
  }
  EXPECT_EQ(ran, 1);
}

// The README's test command is the one CI runs, a stage at a time.
TEST(DocumentCommands, TheTestCommandIsTheOneCIRuns) {
  const std::string ci = read_file(std::string(WADRO_SOURCE_DIR) + "/.ci/run");
  ASSERT_FALSE(ci.empty());
  int found = 0;
  for (const found_command& f : all_commands()) {
    if (runner_of(f) != runner::ci) continue;
    ++found;
    for (std::string part : split_and(f.c.text)) {
      for (std::size_t at = part.find("\"$(nproc)\""); at != std::string::npos; at = part.find("\"$(nproc)\""))
        part.replace(at, 10, "\"$jobs\"");
      EXPECT_NE(ci.find(part + "\n"), std::string::npos) << "CI does not run " << part;
    }
  }
  EXPECT_GE(found, 1);
}

// The option matrix's commands, each on one case in a folder of its own
// (the whole matrix takes minutes; CI runs its sample as a test of its own).
TEST(DocumentCommands, TheOptionMatrixCommandsRun) {
  if (!fs::exists(command_build_dir / "option_matrix")) GTEST_SKIP() << "option_matrix is not built here";
  int ran = 0;
  for (const found_command& f : all_commands()) {
    if (runner_of(f) != runner::option_matrix) continue;
    ++ran;
    temp_dir dir;
    repository_like(dir.path());
    std::string command = f.c.text;
    const std::size_t passing = command.find("tools/option_matrix/passing.txt");
    if (passing != std::string::npos) {
      // Only a whole run writes the list; the list's header names the command that remade it.
      const std::string list = read_file(std::string(WADRO_SOURCE_DIR) + "/tools/option_matrix/passing.txt");
      const std::size_t sample = command.find("--sample ");
      ASSERT_NE(sample, std::string::npos) << command;
      const double share = std::stod(command.substr(sample + 9));
      std::ostringstream header;
      header << "--sample " << std::fixed;
      header.precision(2);
      header << share;
      EXPECT_NE(list.find("Remade by option_matrix --write-passing FILE " + header.str()), std::string::npos)
          << "passing.txt was not written by " << command;
      command.replace(passing, std::string("tools/option_matrix/passing.txt").size(), "passing.txt");
    }
    const shell_result r = run_shell(dir.path(), command + " --only minimal");
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
    EXPECT_NE(r.output.find("1 of 1 cases passed"), std::string::npos) << command << "\n" << r.output;
  }
  EXPECT_GE(ran, 1);
}

// The synopsis of fill_dem on the page is the one the program prints.
TEST(DocumentCommands, TheFillDemSynopsisIsTheProgramsOwn) {
  temp_dir dir;
  const shell_result r = run_shell(dir.path(), std::string("'") + WADRO_FILL_DEM + "'");
  std::string usage;
  {
    std::istringstream in(r.output);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (starts(line, "usage: ")) inside = true, line = line.substr(7);
      else if (inside && !starts(line, " ")) break;
      if (inside) usage += line + " ";
    }
  }
  std::istringstream words(usage);
  std::string normal;
  for (std::string w; words >> w;) normal += (normal.empty() ? "" : " ") + w;
  int found = 0;
  for (const found_command& f : all_commands()) {
    if (runner_of(f) != runner::fill_dem_usage) continue;
    ++found;
    EXPECT_EQ(f.c.text, normal);
  }
  EXPECT_GE(found, 1);
}

}  // namespace
