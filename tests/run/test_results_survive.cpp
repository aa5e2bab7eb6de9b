// A run that stops on bad input leaves the previous run's outputs as they
// were, no output may be written over an input or another output, and a
// write that fails stops the run naming the file. The real program runs in a
// folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

// Every file of the folder with its bytes, but the console capture and the
// run-time log, which every run appends to.
std::map<std::string, std::string> folder_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "console.txt" || name == "out_time.out") continue;
    files[name] = read_file(entry.path().string());
  }
  return files;
}

// Replaces the first line that starts with `card` (the whole line) by
// `line`, or appends `line` when no line starts so.
void set_card(const fs::path& project, const std::string& card, const std::string& line) {
  std::string text = read_file(project.string());
  std::size_t at = text.rfind("\n" + card + " ");
  if (at == std::string::npos) {
    text += line + "\n";
  } else {
    const std::size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, line);
  }
  write_file(project.string(), text);
}

std::string console_of(const fs::path& folder) { return read_file((folder / "console.txt").string()); }

// The minimal example with a depth map output, so that maps are kept too.
void make_minimal(const fs::path& folder) {
  bundled::copy_example_inputs("minimal", folder);
  set_card(folder / "minimal.prj", "DEPTH", "DEPTH depth.dat");
}

struct broken_input {
  const char* what;
  const char* file;  // file to write
  const char* card;  // card to set instead, when file is empty
  const char* text;
};

// One broken input for each reader the example takes: the project's cards,
// the mask, the elevation map, and an elevation the routing finds at the
// first time step.
const std::vector<broken_input> broken_inputs = {
    {"negative ROWS", "", "ROWS", "ROWS -1"},
    {"time step not dividing a minute", "", "TIMESTEP", "TIMESTEP 0.9"},
    {"missing elevation file", "", "ELEVATION", "ELEVATION missing.asc"},
    {"empty mask", "mask.asc", "", ""},
    {"truncated mask", "mask.asc", "", "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n1 1 1\n"},
    {"truncated elevation", "elevation.asc", "", "north: 120.0\nsouth: 0.0\neast: 120.0\n"},
    {"elevation of -1e308", "elevation.asc", "",
     "north: 120.0\nsouth: 0.0\neast: 120.0\nwest: 0.0\nrows: 4\ncols: 4\n"
     "-1e308 10.5 10.4 10.3\n10.5 10.4 10.3 10.2\n10.4 10.3 10.2 10.1\n10.3 10.2 10.1 10.0\n"},
};

TEST(ResultsSurvive, BrokenInputLeavesEveryOutputOfThePreviousRun) {
  temp_dir dir;
  make_minimal(dir.path());
  ASSERT_EQ(validation::run_model(dir.path(), "minimal.prj"), 0) << console_of(dir.path());
  const auto good = folder_files(dir.path());
  ASSERT_TRUE(good.count("minimal.otl") && good.count("minimal.sum") && good.count("depth.dat"));
  ASSERT_FALSE(good.at("minimal.otl").empty());

  for (const broken_input& b : broken_inputs) {
    SCOPED_TRACE(b.what);
    temp_dir case_dir;
    for (const auto& [name, bytes] : good) write_file(case_dir.file(name), bytes);
    if (*b.file != '\0') {
      write_file(case_dir.file(b.file), b.text);
    } else {
      set_card(case_dir.path() / "minimal.prj", b.card, b.text);
    }
    const auto before = folder_files(case_dir.path());
    EXPECT_EQ(validation::run_model(case_dir.path(), "minimal.prj"), 1) << console_of(case_dir.path());
    EXPECT_EQ(folder_files(case_dir.path()), before) << console_of(case_dir.path());
  }
}

// Outputs named like inputs or like each other: the run stops naming both
// cards and changes no file.
TEST(ResultsSurvive, OutputNamedLikeAnInputOrAnotherOutputIsRefused) {
  struct named_clash {
    std::vector<std::string> lines;
    const char* first;
    const char* second;
  };
  const std::vector<named_clash> cases = {
      {{"SUMMARY minimal.prj"}, "SUMMARY", "the project file"},
      {{"DEPTH mask.asc"}, "DEPTH", "WATERSHED_MASK"},
      {{"OUTLET_HYDRO elevation.asc"}, "OUTLET_HYDRO", "ELEVATION"},
      {{"SUMMARY x.otl", "OUTLET_HYDRO x.otl"}, "SUMMARY", "OUTLET_HYDRO"},
      {{"OUTLET_HYDRO ./sub/../mask.asc"}, "OUTLET_HYDRO", "WATERSHED_MASK"},
      {{"CHAN_EXPLIC", "READ_CHAN_HOTSTART hot", "WRITE_CHAN_HOTSTART hot"}, "WRITE_CHAN_HOTSTART",
       "READ_CHAN_HOTSTART"},
  };
  for (const named_clash& c : cases) {
    SCOPED_TRACE(c.lines.front());
    temp_dir dir;
    bundled::copy_example_inputs("minimal", dir.path());
    fs::create_directory(dir.path() / "sub");
    write_file(dir.file("hot.dht"), "1 1 0.5\n");
    write_file(dir.file("hot.qht"), "1 1 0.1\n");
    for (const std::string& line : c.lines) set_card(dir.path() / "minimal.prj", line.substr(0, line.find(' ')), line);
    const auto before = folder_files(dir.path());
    EXPECT_EQ(validation::run_model(dir.path(), "minimal.prj"), 1);
    const std::string console = console_of(dir.path());
    EXPECT_NE(console.find(c.first), std::string::npos) << console;
    EXPECT_NE(console.find(c.second), std::string::npos) << console;
    EXPECT_EQ(folder_files(dir.path()), before);
  }
}

// Every example, its summary and outlet hydrograph named like its project
// file and first map: no input changes.
TEST(ResultsSurvive, NoExampleInputChangesWhenOutputsAreNamedLikeInputs) {
  for (const char* example : {"minimal", "plane", "basin"}) {
    SCOPED_TRACE(example);
    temp_dir dir;
    bundled::copy_example_inputs(example, dir.path());
    fs::path project;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().extension() == ".prj") project = entry.path();
    ASSERT_FALSE(project.empty());
    std::string mask = read_file(project.string());
    const std::size_t at = mask.find("WATERSHED_MASK ");
    ASSERT_NE(at, std::string::npos);
    mask = mask.substr(at + 15, mask.find('\n', at) - at - 15);
    set_card(project, "SUMMARY", "SUMMARY " + project.filename().string());
    set_card(project, "OUTLET_HYDRO", "OUTLET_HYDRO " + mask);
    const auto before = folder_files(dir.path());
    EXPECT_EQ(validation::run_model(dir.path(), project.filename().string()), 1) << console_of(dir.path());
    EXPECT_EQ(folder_files(dir.path()), before);
  }
}

TEST(ResultsSurvive, FailingWriteStopsTheRunNamingTheFile) {
  temp_dir dir;
  bundled::copy_example_inputs("minimal", dir.path());
  set_card(dir.path() / "minimal.prj", "OUTLET_HYDRO", "OUTLET_HYDRO /dev/full");
  EXPECT_EQ(validation::run_model(dir.path(), "minimal.prj"), 1);
  const std::string console = console_of(dir.path());
  EXPECT_NE(console.find("Error: cannot write /dev/full: No space left on device."), std::string::npos) << console;
}

// An output named through a symbolic link stays a link: the run's results
// reach the file it points at.
TEST(ResultsSurvive, OutputThroughASymbolicLinkKeepsTheLink) {
  temp_dir dir;
  bundled::copy_example_inputs("minimal", dir.path());
  fs::create_directory(dir.path() / "keep");
  write_file(dir.file("keep/outlet.txt"), "earlier results\n");
  fs::create_symlink("keep/outlet.txt", dir.path() / "minimal.otl");
  ASSERT_EQ(validation::run_model(dir.path(), "minimal.prj"), 0) << console_of(dir.path());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "minimal.otl"));
  const std::string written = read_file(dir.file("keep/outlet.txt"));
  EXPECT_NE(written, "earlier results\n");
  EXPECT_FALSE(written.empty());
}

// The run-time log and the mask map cannot be written where a folder of
// their name stands: the run fails naming them.
TEST(ResultsSurvive, RunTimeLogAndMaskMapFailuresFailTheRun) {
  const std::pair<const char*, const char*> cases[] = {
      {"out_time.out", "Error: cannot write out_time.out: "},
      {"maskmap", "Error: unable to open mask map file for writing"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    temp_dir dir;
    bundled::copy_example_inputs("minimal", dir.path());
    fs::create_directory(dir.path() / name);
    EXPECT_EQ(validation::run_model(dir.path(), "minimal.prj"), 1);
    const std::string console = console_of(dir.path());
    EXPECT_NE(console.find(message), std::string::npos) << console;
  }
}

// The superuser writes read-only files, so it runs the program as nobody.
TEST(ResultsSurvive, ReadOnlyEarlierOutputStopsTheRunAndStays) {
  const bool root = ::geteuid() == 0;
  if (root && std::system("command -v setpriv > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "a read-only file does not stop the superuser";
  temp_dir dir;
  bundled::copy_example_inputs("minimal", dir.path());
  write_file(dir.file("minimal.otl"), "earlier results\n");
  fs::permissions(dir.path() / "minimal.otl", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir.path(), fs::perms::all);
  const int status =
      root ? validation::run_in(dir.path(), "setpriv",
                                "--reuid=65534 --regid=65534 --clear-groups '" WADRO_BINARY "' minimal.prj")
           : validation::run_model(dir.path(), "minimal.prj");
  EXPECT_EQ(status, 1);
  const std::string console = console_of(dir.path());
  EXPECT_NE(console.find("(File: minimal.otl)"), std::string::npos) << console;
  EXPECT_EQ(read_file(dir.file("minimal.otl")), "earlier results\n");
}

}  // namespace
