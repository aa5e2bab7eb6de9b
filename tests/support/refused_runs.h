// Bad inputs run through the real program after a good run of the same
// project: each must stop with exit status 1 within a minute, print the
// parts of a message it is given (the file, line and value at fault), and
// leave every file of the folder - the previous run's outputs and every
// input - exactly as it was.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/bundled_examples.h"
#include "tests/support/temp_dir.h"
#include "tests/validation/validation_support.h"

namespace refused {

namespace fs = std::filesystem;

// Written as a file's text, makes a directory of that name instead.
inline const std::string a_directory = "\x01<directory>";

struct bad_run {
  std::string name;
  std::map<std::string, std::string> files;  // written over (or beside) the example's files
  std::vector<std::string> says;             // parts of the console text
};

// The text of examples/<example>/<file> with the first `from` replaced by
// `to`; the test fails when `from` is not in it.
inline std::string edited(const std::string& example, const std::string& file, const std::string& from,
                          const std::string& to) {
  std::string text = read_file((bundled::examples_dir / example / file).string());
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "'" << from << "' is not in " << example << "/" << file;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The same with several replacements, in order.
inline std::string edited(const std::string& example, const std::string& file,
                          const std::vector<std::pair<std::string, std::string>>& changes) {
  std::string text = read_file((bundled::examples_dir / example / file).string());
  for (const auto& [from, to] : changes) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "'" << from << "' is not in " << example << "/" << file;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// Every regular file under folder (relative path -> bytes), but the console
// capture and the run-time log, which every run appends to.
inline std::map<std::string, std::string> folder_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    if (name == "console.txt" || name == "out_time.out") continue;
    files[name] = read_file(entry.path().string());
  }
  return files;
}

inline void put_file(const fs::path& folder, const std::string& name, const std::string& text) {
  const fs::path target = folder / name;
  fs::create_directories(target.parent_path());
  fs::remove_all(target);
  if (text == a_directory) {
    fs::create_directories(target);
  } else {
    write_file(target.string(), text);
  }
}

// Runs `args` (a project name, or options and files) in a copy of
// examples/<example>; the good run must end with good_status. Then each
// bad run starts from the good run's folder, writes its files and must end
// as described above.
inline void expect_refusals(const std::string& example, const std::string& args, const std::vector<bad_run>& runs,
                            int good_status = 0) {
  temp_dir good_dir;
  bundled::copy_example_inputs(example, good_dir.path());
  ASSERT_EQ(validation::run_in(good_dir.path(), WADRO_BINARY, args), good_status)
      << read_file((good_dir.path() / "console.txt").string());
  const auto good = folder_files(good_dir.path());
  for (const bad_run& run : runs) {
    SCOPED_TRACE(example + ": " + run.name);
    temp_dir dir;
    for (const auto& [name, bytes] : good) put_file(dir.path(), name, bytes);
    for (const auto& [name, text] : run.files) put_file(dir.path(), name, text);
    const auto before = folder_files(dir.path());
    const auto start = std::chrono::steady_clock::now();
    const int status = validation::run_in(dir.path(), WADRO_BINARY, args);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string console = read_file((dir.path() / "console.txt").string());
    EXPECT_EQ(status, 1) << console;
    EXPECT_LT(seconds, 60.0);
    for (const std::string& part : run.says) EXPECT_NE(console.find(part), std::string::npos) << part << "\n" << console;
    const auto after = folder_files(dir.path());
    std::string changed;
    for (const auto& [name, bytes] : before) {
      const auto found = after.find(name);
      if (found == after.end()) changed += " " + name + " (removed)";
      else if (found->second != bytes) changed += " " + name + " (changed)";
    }
    for (const auto& [name, bytes] : after)
      if (!before.count(name)) changed += " " + name + " (new)";
    EXPECT_TRUE(changed.empty()) << "files touched:" << changed << "\n" << console;
  }
}

}  // namespace refused
