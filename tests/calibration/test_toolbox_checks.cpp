// A toolbox case whose control file, templates or instruction files are
// inconsistent is refused when the control file is read: before the
// replacement list or any case file is written and before the model command
// runs. Each case runs the program itself in a folder of its own; its model
// command leaves "ran.flag" behind when it runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "tests/support/bundled_examples.h"
#include "tests/support/temp_dir.h"

namespace {

// One parameter a, two observations in the group "heads", the minimal
// example as the project and one model run (NOPTMAX 0).
struct checked_case {
  int nobs = -1;  // -1: the number of observation lines (likewise below)
  int nprior = -1;
  int ntpl = 1;
  int nins = 1;
  std::vector<std::string> obs = {"o1 1.0 1.0 heads", "o2 2.0 1.0 heads"};
  std::vector<std::string> priors;
  std::vector<std::string> model_files = {"case.tpl model.in", "case.ins model.out"};
  std::string tpl = "ptf $\nvalue $a       $\n";
  std::string ins = "pif $\nl1 !o1!\nl1 !o2!\n";

  std::string control() const {
    std::string t = "pcf\n* control data\nnorestart estimation\n";
    t += format_text("1 %d 1 %d 1\n", nobs < 0 ? static_cast<int>(obs.size()) : nobs,
                     nprior < 0 ? static_cast<int>(priors.size()) : nprior);
    t += format_text("%d %d single point 1 0 0\n", ntpl, nins);
    t += "10.0 2.0 0.3 0.01 10\n5.0 5.0 0.001\n0 0.1 0\n0 1e-9 4 4 1e-7 3\n1 1 1\n0 0 0.9 0 0.0 minimal.prj\n";
    t += "* parameter groups\ng relative 0.01 0.0 always_2 2.0 outside_pts\n";
    t += "* parameter data\na none relative 1.0 0.1 10.0 g 1.0 0.0 1\n";
    t += "* observation groups\nheads\n* observation data\n";
    for (const std::string& line : obs) t += line + "\n";
    t += "* model command line\nnone ./model.sh\n* model input/output\n";
    for (const std::string& line : model_files) t += line + "\n";
    t += "* prior information\n";
    for (const std::string& line : priors) t += line + "\n";
    return t;
  }
};

// The 1-based number of the first line of text that holds fragment.
int line_holding(const std::string& text, const std::string& fragment) {
  const std::size_t at = text.find(fragment);
  if (at == std::string::npos) return 0;
  int line = 1;
  for (std::size_t k = 0; k < at; ++k) line += text[k] == '\n' ? 1 : 0;
  return line;
}

// Every file under folder with its content.
std::map<std::string, std::string> folder_files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), folder).string()] = read_file(entry.path().string());
    }
  }
  return files;
}

// The files of after that were not in before or differ from it; "" when
// none.
std::string files_written(const std::map<std::string, std::string>& before,
                          const std::map<std::string, std::string>& after) {
  std::string written;
  for (const auto& [name, text] : after) {
    const auto was = before.find(name);
    if (was == before.end()) {
      written += " " + name + " (new)";
    } else if (was->second != text) {
      written += " " + name + " (changed)";
    }
  }
  for (const auto& entry : before) {
    if (after.count(entry.first) == 0) written += " " + entry.first + " (removed)";
  }
  return written;
}

// Writes the case into folder (the project, the model script, the control,
// template and instruction files).
void write_checked_case(const std::filesystem::path& folder, const checked_case& k) {
  std::filesystem::create_directories(folder);
  bundled::copy_example_inputs("minimal", folder);
  const std::string script = (folder / "model.sh").string();
  write_file(script, "#!/bin/sh\necho ran > ran.flag\nawk '{ printf \"%.6e\\n%.6e\\n\", $1, 2 * $1 }' values.in > "
                     "model.out\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  write_file((folder / "case.pst").string(), k.control());
  write_file((folder / "case.tpl").string(), k.tpl);
  write_file((folder / "case.ins").string(), k.ins);
}

// Runs "wadro -slm case.pst" in folder; the console text goes to console.
int run_checked_case(const std::filesystem::path& folder, const std::filesystem::path& console) {
  const std::string command = "cd '" + folder.string() + "' && '" + WADRO_BINARY + "' -slm case.pst > '" +
                              console.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct refused_case {
  const char* what;
  checked_case k;
  std::vector<std::string> words;  // fragments the console must hold
};

TEST(ToolboxSetUpChecks, InconsistentCasesAreRefusedBeforeAnythingIsWritten) {
  temp_dir dir;
  const auto with = [](auto change) {
    checked_case k;
    change(k);
    return k;
  };
  const std::string base = checked_case{}.control();
  const int io_header = line_holding(base, "* prior information");
  const std::vector<refused_case> cases = {
      {"observation in an undeclared group",
       with([](checked_case& k) { k.obs[1] = "o2 2.0 1.0 flows"; }),
       {format_text("case.pst, line %d: observation o2 names the observation group flows",
                    line_holding(base, "o2 2.0"))}},
      {"prior item in an undeclared group",
       with([](checked_case& k) { k.priors = {"pi1 1.0 * a = 1.0 1.0 regul"}; }),
       {format_text("case.pst, line %d: prior-information item pi1 names the observation group regul", io_header + 1)}},
      {"odd number of markers on a template line",
       with([](checked_case& k) { k.tpl = "ptf $\nvalue $a       $\nunit $\n"; }),
       {"template file case.tpl, line 3: an odd number of '$' markers (1)"}},
      {"template field naming no parameter",
       with([](checked_case& k) { k.tpl = "ptf $\nvalue $a       $ $b $\n"; }),
       {"template file case.tpl, line 2: the field \"$b $\" names no parameter"}},
      {"instruction naming an observation the control file lacks",
       with([](checked_case& k) { k.ins = "pif $\nl1 !o1!\nl1 !o2!\nl1 !o3!\n"; }),
       {"instruction file case.ins, line 4: observation o3 is not in the control file"}},
      {"malformed instruction",
       with([](checked_case& k) { k.ins = "pif $\nl1 !o1!\nl !o2!\n"; }),
       {"instruction file case.ins, line 3: an l instruction has no line count"}},
      {"observation read twice",
       with([](checked_case& k) { k.ins = "pif $\nl1 !o1!\nl1 !o2!\nl1 !o1!\n"; }),
       {"instruction file case.ins, line 4: observation o1 is read a second time (first by instruction file case.ins, "
        "line 2)"}},
      {"NTPLFLE one more than the files listed",
       with([](checked_case& k) { k.ntpl = 2; }),
       {format_text("model input/output section lists 2 entries, fewer than NTPLFLE + NINSFLE = 2 + 1 (line %d is "
                    "the next section's header)",
                    io_header)}},
      {"NINSFLE one less than the files listed",
       with([](checked_case& k) { k.nins = 0; }),
       {format_text("model input/output section lists more entries than NTPLFLE + NINSFLE = 1 + 0 (line %d: "
                    "\"case.ins model.out\")",
                    io_header - 1)}},
      {"NOBS one more than the observations listed",
       with([](checked_case& k) { k.nobs = 3; }),
       {"observation data section lists 2 entries, fewer than NOBS = 3"}},
      {"NOBS one less than the observations listed",
       with([](checked_case& k) { k.nobs = 1; }),
       {format_text("observation data section lists more entries than NOBS = 1 (line %d: \"o2 2.0 1.0 heads\")",
                    line_holding(base, "o2 2.0"))}},
      {"NPRIOR one less than the items listed",
       with([](checked_case& k) {
         k.priors = {"pi1 1.0 * a = 1.0 1.0 heads", "pi2 1.0 * a = 2.0 1.0 heads"};
         k.nprior = 1;
       }),
       {format_text("prior information section lists more entries than NPRIOR = 1 (line %d", io_header + 2)}},
  };
  int n = 0;
  for (const refused_case& rc : cases) {
    const std::filesystem::path folder = dir.path() / ("case" + std::to_string(++n));
    write_checked_case(folder, rc.k);
    const std::map<std::string, std::string> before = folder_files(folder);
    const std::filesystem::path console = dir.path() / ("console" + std::to_string(n) + ".txt");
    EXPECT_EQ(run_checked_case(folder, console), 1) << rc.what;
    const std::string printed = read_file(console.string());
    for (const std::string& words : rc.words) {
      EXPECT_NE(printed.find(words), std::string::npos) << rc.what << ": " << printed;
    }
    // Not a file written (the model command's flag, the replacement list,
    // the case files) and every input as it was.
    EXPECT_EQ(files_written(before, folder_files(folder)), "") << rc.what;
  }

  // The same case without a fault runs the model command and writes its
  // record.
  const std::filesystem::path good = dir.path() / "good";
  write_checked_case(good, checked_case{});
  const std::filesystem::path console = dir.path() / "good.txt";
  EXPECT_EQ(run_checked_case(good, console), 0) << read_file(console.string());
  EXPECT_TRUE(std::filesystem::exists(good / "ran.flag"));
  EXPECT_TRUE(std::filesystem::exists(good / "case.rec"));
  EXPECT_TRUE(std::filesystem::exists(good / "wadro.in"));
}

}  // namespace
