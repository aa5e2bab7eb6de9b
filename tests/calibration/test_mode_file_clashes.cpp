// Every run mode that writes files of fixed names (the SCE search, the Monte
// Carlo and sensitivity draws, batch and single runs, the toolbox's global
// searches) refuses, before it writes anything, when one of them is a file
// it reads: exit status 1, a message naming both files, every file of the
// folder as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

// Every file under folder with its bytes, the console aside.
std::map<std::string, std::string> clash_folder_bytes(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), folder).string();
    if (name != "console.txt") files[name] = read_file(entry.path().string());
  }
  return files;
}

// Renames `from` to `to` in folder.
void clash_rename(const fs::path& folder, const std::string& from, const std::string& to) {
  fs::rename(folder / from, folder / to);
}

// Line `line` (from 1) of a text file becomes `text`.
void clash_set_line(const fs::path& file, int line, const std::string& text) {
  std::istringstream in(read_file(file.string()));
  std::string out;
  int k = 0;
  for (std::string row; std::getline(in, row);) out += (++k == line ? text : row) + "\n";
  ASSERT_GE(k, line) << file;
  write_file(file.string(), out);
}

// One refused mode run: the example it starts from, how the copy is
// changed, the program's arguments and the refusal it must print.
struct clash_run {
  const char* what;
  const char* example;
  std::function<void(const fs::path&)> prepare;
  std::string args;
  std::string message;
};

void expect_clash_refused(const clash_run& r) {
  SCOPED_TRACE(r.what);
  temp_dir dir;
  bundled::copy_example_inputs(r.example, dir.path());
  r.prepare(dir.path());
  const auto before = clash_folder_bytes(dir.path());
  const int status = validation::run_in(dir.path(), WADRO_BINARY, r.args);
  const std::string console = read_file(dir.file("console.txt"));
  EXPECT_EQ(status, 1) << console;
  EXPECT_NE(console.find(r.message), std::string::npos) << console;
  EXPECT_EQ(clash_folder_bytes(dir.path()), before) << console;
}

// Line 1, 2 or 3 of the calibration example's SCE or Monte Carlo input
// (project, replacement list, observation file) names `name`, to which the
// file it named is renamed.
std::function<void(const fs::path&)> calibration_input_named(const char* input, int line, const std::string& name,
                                                             const std::string& spelled = "") {
  return [=](const fs::path& dir) {
    const char* given[] = {"twin.prj", "params.in", "obs.txt"};
    clash_rename(dir, given[line - 1], name);
    clash_set_line(dir / input, line, spelled.empty() ? name : spelled);
  };
}

TEST(ModeFileClashes, SceCalibrationRefusesToWriteOverItsInputs) {
  const std::string head = "Error: the SCE calibration would write ";
  const clash_run runs[] = {
      {"observation file named like the output file", "calibration",
       calibration_input_named("sce.in", 3, "sce_output.out"), "-c sce.in",
       head + "sce_output.out over the observation file sce_output.out.\n"},
      {"the same, spelled with a '\\' folder separator", "calibration",
       calibration_input_named("sce.in", 3, "sce_output.out", ".\\sce_output.out"), "-c sce.in",
       head + "sce_output.out over the observation file .\\sce_output.out.\n"},
      {"the SCE input itself named like the output file", "calibration",
       [](const fs::path& dir) { clash_rename(dir, "sce.in", "sce_output.out"); }, "-c sce_output.out",
       head + "sce_output.out over the SCE input file sce_output.out.\n"},
      {"replacement list named like the results table of the runs", "calibration",
       calibration_input_named("sce.in", 2, "0000_results_all.out"), "-c sce.in",
       head + "0000_results_all.out over the replacement parameter list file 0000_results_all.out.\n"},
      {"project file named like the best point", "calibration",
       calibration_input_named("sce.in", 1, "0000_sce_best.out", "./0000_sce_best.out"), "-c sce.in",
       head + "0000_sce_best.out over the project file ./0000_sce_best.out.\n"},
      {"observation file named like the log", "calibration",
       calibration_input_named("sce.in", 3, "0000_sce_log_file.txt"), "-c sce.in",
       head + "0000_sce_log_file.txt over the observation file 0000_sce_log_file.txt.\n"},
  };
  for (const clash_run& r : runs) expect_clash_refused(r);
}

TEST(ModeFileClashes, MonteCarloAndSensitivityDrawsRefuseToWriteOverTheirInputs) {
  const std::string head = "Error: the Monte Carlo draws would write ";
  const clash_run runs[] = {
      {"observation file named like the best draw", "calibration",
       calibration_input_named("mc.in", 3, "0000_best.out"), "-m1 mc.in",
       head + "0000_best.out over the observation file 0000_best.out.\n"},
      {"the input file named like the log", "calibration",
       [](const fs::path& dir) { clash_rename(dir, "mc.in", "0000_log_file_p0.log"); }, "-m1 0000_log_file_p0.log",
       head + "0000_log_file_p0.log over the Monte Carlo input file 0000_log_file_p0.log.\n"},
      {"replacement list named like the runs' run-time file", "calibration",
       calibration_input_named("mc.in", 2, "0000_out_time.out"), "-m1 mc.in",
       head + "0000_out_time.out over the replacement parameter list file 0000_out_time.out.\n"},
      {"sensitivity mode: observation file named like the observation log", "calibration",
       calibration_input_named("mc.in", 3, "0000_0_obs.log"), "-s mc.in",
       head + "0000_0_obs.log over the observation file 0000_0_obs.log.\n"},
  };
  for (const clash_run& r : runs) expect_clash_refused(r);
}

// Every run appends its run time to "out_time.out" (batch run k to
// "000k_out_time.out"), a refused run included.
TEST(ModeFileClashes, SingleAndBatchRunsRefuseARunTimeFileThatIsAnInput) {
  const clash_run runs[] = {
      {"batch: the project named like the third run's run-time file", "minimal",
       [](const fs::path& dir) { clash_rename(dir, "minimal.prj", "0002_out_time.out"); }, "-b3 0002_out_time.out",
       "Error: the batch runs would write 0002_out_time.out over the project file 0002_out_time.out.\n"},
      {"single run: the project named like the run-time file", "minimal",
       [](const fs::path& dir) { clash_rename(dir, "minimal.prj", "out_time.out"); }, "out_time.out",
       "Error: the run-time file and the project file name the same file"},
      {"single run: the mask named like the run-time file", "minimal",
       [](const fs::path& dir) {
         clash_rename(dir, "mask.asc", "out_time.out");
         clash_set_line(dir / "minimal.prj", 5, "WATERSHED_MASK ./out_time.out");
       },
       "minimal.prj", "Error: the run-time file and WATERSHED_MASK name the same file"},
  };
  for (const clash_run& r : runs) expect_clash_refused(r);
}

TEST(ModeFileClashes, ToolboxSearchesRefuseToWriteOverTheirInputs) {
  const std::string head = "Error: the toolbox would write ";
  const auto tpl_named = [](const std::string& name) {
    return [name](const fs::path& dir) {
      clash_rename(dir, "strip.tpl", name);
      std::string control = read_file((dir / "strip.pst").string());
      ASSERT_TRUE(validation::replace_first(control, "strip.tpl strip.in", name + " strip.in"));
      write_file((dir / "strip.pst").string(), control);
    };
  };
  const clash_run runs[] = {
      {"multistart: the control file named like its record", "toolbox",
       [](const fs::path& dir) { clash_rename(dir, "strip.pst", "slm_tov_ms1.rec"); }, "-ms slm_tov_ms1.rec",
       head + "slm_tov_ms1.rec over the control file slm_tov_ms1.rec.\n"},
      {"multistart: a template named like its parameter file", "toolbox", tpl_named("parameters.prn"),
       "-ms strip.pst", head + "parameters.prn over the template file parameters.prn.\n"},
      {"trajectory repulsion writing seeds: a template named like the seeds file", "toolbox",
       tpl_named("RandomNumberSeeds.prn"), "-tr strip.pst",
       head + "RandomNumberSeeds.prn over the template file RandomNumberSeeds.prn.\n"},
      {"MLSL: the control file named like its record", "toolbox",
       [](const fs::path& dir) { clash_rename(dir, "strip.pst", "slm_tov_mlsl.rec"); }, "-mlsl slm_tov_mlsl.rec",
       head + "slm_tov_mlsl.rec over the control file slm_tov_mlsl.rec.\n"},
      {"local search: the control file named like the runs' run-time file", "toolbox",
       [](const fs::path& dir) { clash_rename(dir, "strip.pst", "out_time.out"); }, "-slm out_time.out",
       head + "out_time.out over the control file out_time.out.\n"},
  };
  for (const clash_run& r : runs) expect_clash_refused(r);
}

// An input of the same base name in another folder is no clash: the search
// and the draws run and write their files beside the project.
TEST(ModeFileClashes, AnInputOfTheSameNameElsewhereIsNoClash) {
  temp_dir dir;
  bundled::copy_example_inputs("calibration", dir.path());
  fs::create_directory(dir.path() / "data");
  fs::copy_file(dir.path() / "obs.txt", dir.path() / "data" / "sce_output.out");
  fs::copy_file(dir.path() / "obs.txt", dir.path() / "data" / "0000_best.out");
  const std::string observed = read_file(dir.file("obs.txt"));
  // Six evaluations: the initial population of two complexes of three points.
  clash_set_line(dir.path() / "sce.in", 3, "data/sce_output.out");
  clash_set_line(dir.path() / "sce.in", 4, "6 5 0.0001 2 1969 0 1");
  clash_set_line(dir.path() / "mc.in", 3, "data/0000_best.out");

  ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "-c sce.in"), 0) << read_file(dir.file("console.txt"));
  EXPECT_NE(read_file(dir.file("sce_output.out")).find("FINAL PARAMETER ESTIMATE"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path() / "0000_sce_best.out"));
  ASSERT_EQ(validation::run_in(dir.path(), WADRO_BINARY, "-m2 mc.in"), 0) << read_file(dir.file("console.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "0000_best.out"));
  for (const char* name : {"data/sce_output.out", "data/0000_best.out"})
    EXPECT_EQ(read_file((dir.path() / name).string()), observed) << name;
}

}  // namespace
