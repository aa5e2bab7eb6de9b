// The commands the documents tell a user to type. Each command line of the
// README, of the pages of docs/ and of the tools' and benchmark's READMEs
// is run here, or by the test that follows its page, or is the command CI
// runs; a command none of them runs fails the first test, naming its page
// and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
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

enum class runner { quick_start, ci, dem_page, synopsis, option_matrix, bench, native_build, map_read_back, none };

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
  if (text.find(" [--") != std::string::npos || text.find(" N") + 2 == text.size()) return runner::synopsis;
  if (starts(text, "build/option_matrix ")) return runner::option_matrix;
  if (starts(text, "./build/wadro_bench") || (starts(text, "cmake ") && text.find("./build/wadro_bench") != std::string::npos))
    return runner::bench;
  if (starts(text, "cmake -S . -B build") && text.find("-DWADRO_NATIVE=ON") != std::string::npos)
    return runner::native_build;
  if (starts(text, "awk -f examples/dem/esri_to_grid.awk depth/")) return runner::map_read_back;
  return runner::none;
}

std::vector<found_command> all_commands() {
  std::vector<found_command> found;
  for (const fs::path& page : command_pages())
    for (const documents::command& c : documents::page_commands(documents::read_page(page))) found.push_back({page, c});
  return found;
}

// The commands that runner `r` runs.
std::vector<found_command> commands_run_by(runner r) {
  std::vector<found_command> found;
  for (const found_command& f : all_commands())
    if (runner_of(f) == r) found.push_back(f);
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
  const std::vector<found_command> commands = commands_run_by(runner::quick_start);
  for (const found_command& f : commands) {
    temp_dir dir;
    repository_like(dir.path());
    const shell_result r = run_shell(dir.path(), f.c.text.substr(build_program.size()));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("GLOBAL MASS BALANCE"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0.000000 percent"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir.path() / "build" / "basin" / "basin.otl"));
  }
  EXPECT_EQ(commands.size(), 1u);
}

// The README's test command is the one CI runs, a stage at a time.
TEST(DocumentCommands, TheTestCommandIsTheOneCIRuns) {
  const std::string ci = read_file(std::string(WADRO_SOURCE_DIR) + "/.ci/run");
  ASSERT_FALSE(ci.empty());
  const std::vector<found_command> commands = commands_run_by(runner::ci);
  for (const found_command& f : commands) {
    for (std::string part : split_and(f.c.text)) {
      for (std::size_t at = part.find("\"$(nproc)\""); at != std::string::npos; at = part.find("\"$(nproc)\""))
        part.replace(at, 10, "\"$jobs\"");
      EXPECT_NE(ci.find(part + "\n"), std::string::npos) << "CI does not run " << part;
    }
  }
  EXPECT_GE(commands.size(), 1u);
}

// The option matrix's commands, each on one case in a folder of its own
// (the whole matrix takes minutes; CI runs its sample as a test of its own).
TEST(DocumentCommands, TheOptionMatrixCommandsRun) {
  if (!fs::exists(command_build_dir / "option_matrix")) GTEST_SKIP() << "option_matrix is not built here";
  const std::vector<found_command> commands = commands_run_by(runner::option_matrix);
  for (const found_command& f : commands) {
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
  EXPECT_GE(commands.size(), 1u);
}

// The programs' own usage text, its lines joined and its blanks single.
std::string usage_of(const std::string& program) {
  temp_dir dir;
  const shell_result r = run_shell(dir.path(), "'" + (command_build_dir / program).string() + "' --help");
  std::string usage;
  std::istringstream in(r.output);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (starts(line, "usage: ")) {
      inside = true;
      line = line.substr(7);
    } else if (inside && !starts(line, " ")) {
      break;
    }
    if (inside) usage += line + " ";
  }
  std::istringstream words(usage);
  std::string normal;
  for (std::string w; words >> w;) normal += (normal.empty() ? "" : " ") + w;
  return normal;
}

// A synopsis on a page is the one its program prints; one whose last word
// is a count runs with a small one.
TEST(DocumentCommands, EverySynopsisIsTheProgramsOwn) {
  const std::vector<found_command> commands = commands_run_by(runner::synopsis);
  for (const found_command& f : commands) {
    const std::string program = fs::path(f.c.text.substr(0, f.c.text.find(' '))).filename().string();
    const std::string where = f.page.string() + ":" + std::to_string(f.c.line);
    if (f.c.text.find(" [--") != std::string::npos) {
      EXPECT_NE(usage_of(program).find(f.c.text), std::string::npos)
          << where << ": " << f.c.text << "\nis not in the usage text: " << usage_of(program);
      continue;
    }
    temp_dir dir;
    const shell_result r = run_shell(
        dir.path(), "'" + (command_build_dir / program).string() + "'" +
                        f.c.text.substr(program.size(), f.c.text.size() - program.size() - 1) + "10");
    EXPECT_EQ(r.status, 0) << where << ": " << f.c.text << "\n" << r.output;
  }
  EXPECT_GE(commands.size(), 2u);
}

// The benchmark's commands as written, on the bundled basin for a few steps
// (the squares and the real catchment take minutes) and on a quiet machine,
// each distinct one once.
TEST(DocumentCommands, TheBenchmarkCommandsRun) {
  if (!fs::exists(command_build_dir / "wadro_bench")) GTEST_SKIP() << "wadro_bench is not built here";
  std::set<std::string> ran;
  for (const found_command& f : commands_run_by(runner::bench)) {
    std::string command = f.c.text.substr(f.c.text.find("./build/wadro_bench"));
    if (!ran.insert(command).second) continue;
    std::istringstream in(command);
    std::string cheap;
    for (std::string w; in >> w;) {
      if (w == "--sizes" || w == "--steps") {
        in >> w;  // their values are replaced below
        continue;
      }
      // The spinners of --busy would take every processor from the tests
      // running beside this one.
      if (w == "--busy") continue;
      cheap += w + " ";
    }
    temp_dir dir;
    repository_like(dir.path());
    const shell_result r = run_shell(dir.path(), cheap + "--sizes basin --steps 10 --folder runs");
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
    EXPECT_NE(r.output.find("basin"), std::string::npos) << command << "\n" << r.output;
  }
  EXPECT_GE(ran.size(), 3u);
}

// The native build's configuration takes its option; the build itself is
// the one CI makes with that one flag more.
TEST(DocumentCommands, TheNativeBuildIsConfigured) {
  const std::vector<found_command> commands = commands_run_by(runner::native_build);
  for (const found_command& f : commands) {
    temp_dir dir;
    std::string configure = split_and(f.c.text).front();
    configure.replace(configure.find("-S ."), 4, "-S '" + std::string(WADRO_SOURCE_DIR) + "'");
    configure.replace(configure.find("-B build"), 8, "-B '" + (dir.path() / "build").string() + "'");
    const shell_result r = run_shell(dir.path(), configure + " -DWADRO_TESTS=OFF");
    EXPECT_EQ(r.status, 0) << configure << "\n" << r.output;
    EXPECT_EQ(r.output.find("not used by the project"), std::string::npos) << r.output;
    const std::string cache = read_file((dir.path() / "build" / "CMakeCache.txt").string());
    EXPECT_NE(cache.find("WADRO_NATIVE:BOOL=ON"), std::string::npos);
  }
  EXPECT_GE(commands.size(), 1u);
}

// The read-back of a numbered grid: the plane writes its depth grids with
// MAP_TYPE 1, the page's command converts the last, and a second run
// starts from it.
TEST(DocumentCommands, ANumberedGridIsReadBackAsTheNextStart) {
  const std::vector<found_command> commands = commands_run_by(runner::map_read_back);
  for (const found_command& f : commands) {
    temp_dir dir;
    repository_like(dir.path());
    for (const char* name : {"plane.prj", "mask.asc", "elevation.asc"})
      fs::copy_file(fs::path(WADRO_SOURCE_DIR) / "examples" / "plane" / name, dir.path() / name);
    const std::string project = read_file((dir.path() / "plane.prj").string());
    write_file((dir.path() / "first.prj").string(), project + "MAP_TYPE 1\nDEPTH depth\nMAP_FREQ 30\n");
    ASSERT_EQ(run_shell(dir.path(), "build/wadro first.prj").status, 0);
    const shell_result r = run_shell(dir.path(), f.c.text);
    ASSERT_EQ(r.status, 0) << f.c.text << "\n" << r.output;
    write_file((dir.path() / "next.prj").string(), project + "SUMMARY next.sum\nOV_INIT_DEPTH start_depth.asc\n");
    const shell_result next = run_shell(dir.path(), "build/wadro next.prj");
    ASSERT_EQ(next.status, 0) << next.output;
    const std::string summary = read_file((dir.path() / "next.sum").string());
    const std::size_t at = summary.find("Initial volume on surface=");
    ASSERT_NE(at, std::string::npos) << summary;
    EXPECT_GT(std::stod(summary.substr(at + 26)), 0.0) << summary;
  }
  EXPECT_EQ(commands.size(), 1u);
}

}  // namespace
