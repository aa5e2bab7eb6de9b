// A host run of two rain events coupled to the ecological model: at the end
// of each event the model writes its exchange grids and control file, and
// after the first it reads the roughness grid back and steps straight to
// the second event.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/julian.h"
#include "run/driver.h"
#include "run/model.h"
#include "tests/support/stdout_capture.h"
#include "tests/validation/validation_support.h"

namespace {

const char* const two_storms =
    "EVENT \"First storm\"\n"
    "NRGAG 1\n"
    "NRPDS 3\n"
    "COORD 60.0 60.0 \"Gage\"\n"
    "GAGES 2004 07 15 13 30   0.0\n"
    "GAGES 2004 07 15 13 45   6.0\n"
    "GAGES 2004 07 15 14 00   0.0\n"
    "EVENT \"Second storm\"\n"
    "NRGAG 1\n"
    "NRPDS 3\n"
    "COORD 60.0 60.0 \"Gage\"\n"
    "GAGES 2004 07 20 06 00   0.0\n"
    "GAGES 2004 07 20 06 15   4.0\n"
    "GAGES 2004 07 20 06 30   0.0\n";

TEST(CoupledExchangeRun, StepsToTheSecondEventAndExchangesAtEachEventEnd) {
  temp_dir dir(true);
  bundled::copy_example_inputs("minimal", dir.path());
  std::string project = read_file("minimal.prj");
  ASSERT_TRUE(validation::replace_first(project, "PRECIP_UNIF\nRAIN_INTENSITY 10.0\nRAIN_DURATION 30\n",
                                        "PRECIP_FILE storms.gag\nRAIN_INV_DISTANCE\n"));
  project += "ZEL\nOMBA omba.txt\nMOIST_TO_OMBA moist.asc\nROUGH_TO_OMBA rough.asc\nROUGH_FROM_OMBA rough.asc\n";
  write_file("minimal.prj", project);
  write_file("storms.gag", two_storms);
  std::filesystem::create_directory("exchange");

  global_error = error_record{};
  const double second_start = julian_date(2004, 7, 20, 6, 0, 0.0);
  std::vector<double> times;
  bool ended = false;
  const std::string out = stdout_of([&] {
    run_request request;
    request.project_path = "minimal.prj";
    simulation_run run(request);
    if (!run.open() || !run.start()) return;
    for (int pass = 0; pass < 20000 && run.step(); ++pass) times.push_back(run.state()->current_time);
    ended = run.end();
    run.close();
  });
  ASSERT_TRUE(ended) << out;
  ASSERT_GE(times.size(), 2u);

  // One pass ends the first event one step before the second starts; the
  // next pass runs at its start.
  int jumps = 0;
  for (std::size_t k = 1; k < times.size(); ++k) {
    if (times[k] - times[k - 1] < 0.5) continue;
    ++jumps;
    EXPECT_NEAR(times[k], second_start - 30.0 / 86400.0, 1e-7);
    ASSERT_LT(k + 1, times.size());
    EXPECT_NEAR(times[k + 1], second_start, 1e-7);
  }
  EXPECT_EQ(jumps, 1);
  EXPECT_LT(times.back(), second_start + 1.0);

  // The grids were read back once, after the first event; the control file
  // of the last event end says no event is left.
  std::size_t reads = 0;
  for (std::size_t at = out.find("reading OMBA exchange maps\n"); at != std::string::npos;
       at = out.find("reading OMBA exchange maps\n", at + 1))
    ++reads;
  EXPECT_EQ(reads, 1u) << out;
  EXPECT_EQ(read_file("exchange/omba.txt"), "999 999\n");
  const std::string rough = read_file("exchange/rough.asc");
  EXPECT_EQ(rough.rfind("north:", 0), 0u) << rough;
  EXPECT_NE(rough.find("0.050000 "), std::string::npos) << rough;
  EXPECT_TRUE(std::filesystem::exists("exchange/moist.asc"));
  global_error = error_record{};
}

}  // namespace
