#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/validation/slm_case_support.h"

namespace {

namespace fs = std::filesystem;

// The strip of the SCE twin (examples/calibration: 1 x 60 cells of 30 m on
// slope 0.05, 100 mm/h for 15 minutes, 60 minutes in 5 s steps) with its
// outlet series every 5 minutes, at n = 0.05: the observations.
const char* const outlet_at_005[] = {"0.046022", "0.146026", "0.286940", "0.286772", "0.286772", "0.286772",
                                     "0.286761", "0.286306", "0.281756", "0.265759", "0.238024", "0.205916"};

// The local search fits the strip's Manning n back from its own outlet
// series: wadro itself is the model, the n reaching it from values.in
// through the project's REPLACE cards, and no post-run command.
TEST(SlmTwin, FitsTheManningNOfItsOwnOutletSeries) {
  temp_dir dir;
  bundled::copy_example_inputs("calibration", dir.path());
  std::string project = read_file(dir.file("twin.prj"));
  ASSERT_TRUE(validation::replace_first(project, "WADROPROJECT\n",
                                        "WADROPROJECT\nREPLACE_PARAMS wadro.in\nREPLACE_VALS values.in\n"));
  ASSERT_TRUE(validation::replace_first(project, "HYD_FREQ 1\n", "HYD_FREQ 5\n"));
  ASSERT_TRUE(validation::replace_first(project, "MANNING_N [ROUGH]\n", "MANNING_N [rough]\n"));
  write_file(dir.file("twin.prj"), project + "NUM_THREADS 1\n");
  fs::copy_file(slm_case::data_dir / "slm_twin.ins", dir.path() / "twin.ins");
  fs::copy_file(slm_case::data_dir / "slm_twin.tpl", dir.path() / "twin.tpl");

  slm_case::control_text t;
  t.npar = 1;
  t.nobs = 12;
  t.project = "twin.prj";
  t.post_command = "none";
  t.parameter_lines = "rough none 0.08 0.01 0.2\n";
  for (int i = 0; i < 12; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "q%02d", 5 * (i + 1));
    t.observation_lines += std::string(name) + " " + outlet_at_005[i] + " 1.0\n";
  }
  t.template_pair = "twin.tpl twin.in";
  t.instruction_pair = "twin.ins twin.hyd";
  write_file(dir.file("strip.pst"), slm_case::control_file(t));

  ASSERT_EQ(slm_case::run_slm(dir.path(), "strip.pst"), 0) << read_file(dir.file("console.txt"));
  const std::vector<double> values = slm_case::numbers_of(dir.file("values.in"));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_NEAR(values[0], 0.05, 1e-3);

  // The closing run's outlet series is the observed one, to its 6 decimals.
  const std::string record = read_file(dir.file("strip.rec"));
  const std::vector<std::string> table = slm_case::block_after(record, "Observations ----->");
  for (int i = 0; i < 12; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "q%02d", 5 * (i + 1));
    const std::vector<double> row = slm_case::row_numbers(table, name);
    ASSERT_GE(row.size(), 2u) << name << "\n" << record;
    EXPECT_NEAR(row[1], std::stod(outlet_at_005[i]), 1e-4) << name;
  }
  EXPECT_NE(record.find("The model has been run one final time using best parameters."), std::string::npos);
}

}  // namespace
