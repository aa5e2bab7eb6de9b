// The tilted V with its channel: overland flow off two hillslopes into a
// trapezoid channel under the valley column, which carries it to the
// outlet. At equilibrium the channel outlet passes the rain on the whole V.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/errors.h"
#include "run/driver.h"
#include "tests/support/stdout_capture.h"
#include "tests/validation/tilted_v.h"
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tilted_v;

double at_minute(const std::vector<std::pair<double, double>>& series, double minute) {
  for (const auto& [t, q] : series)
    if (std::fabs(t - minute) < 1e-6) return q;
  ADD_FAILURE() << "no discharge at minute " << minute;
  return std::nan("");
}

class TiltedV : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new temp_dir;
    for (const int threads : {1, 4}) {
      const fs::path run = folder_->path() / ("threads" + std::to_string(threads));
      write_v(run, threads);
      ASSERT_EQ(validation::run_model(run, "v.prj"), 0) << read_file((run / "console.txt").string());
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static fs::path run(int threads) { return folder_->path() / ("threads" + std::to_string(threads)); }
  static inline temp_dir* folder_ = nullptr;
};

// At the end of the rain the channel outlet passes the rain on the V, and
// the overland outlet gives nothing of its own.
TEST_F(TiltedV, ChannelOutletCarriesTheRainOnTheV) {
  const auto series = validation::read_series((run(1) / "v.hyd").string());
  const double equilibrium = rain * rows * cols * cell * cell;
  ASSERT_NEAR(equilibrium, 0.132, 1e-12);
  EXPECT_NEAR(at_minute(series, 90.0) / equilibrium, 1.0, 0.005);
  EXPECT_LT(at_minute(series, 10.0), at_minute(series, 30.0));
}

// The run's water balance closes to a millionth of the rain.
TEST_F(TiltedV, WaterBalanceCloses) {
  const std::string summary = read_file((run(1) / "v.sum").string());
  const double error = validation::value_after(summary, "Overall mass balance error =");
  ASSERT_FALSE(std::isnan(error)) << summary;
  EXPECT_LE(std::fabs(error), 1e-4);  // percent
  const double lateral = validation::value_after(summary, "Total lateral inflow into channels=");
  const double discharge = validation::value_after(summary, "Total amount of discharge=");
  EXPECT_GT(lateral, discharge);
  EXPECT_NE(summary.find("net volume of lateral inflow:"), std::string::npos);
}

// One thread or four: the same files, byte for byte.
TEST_F(TiltedV, SameFilesWithOneAndFourThreads) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(run(1))) {
    const std::string name = entry.path().filename().string();
    if (name == "out_time.out" || name == "console.txt" || name == "v.prj") continue;
    EXPECT_TRUE(read_file(entry.path().string()) == read_file((run(4) / name).string())) << name;
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

// The V's channel with a break-point section 5 m wide whose table covers
// only its first 2 cm: the flow rises above the table, and the summary warns
// of it in the event's warnings and in the run's totals. A table 2 m deep
// gives no such warning.
TEST(ChannelTableRange, StageAboveTheTableIsWarnedInTheSummary) {
  const std::string warning =
      "-Depths exceeded the range of look-up table X-section data.\n"
      " This is usually a source of error, particularly near hydrograph peaks.\n";
  temp_dir dir;
  for (const double top : {0.02, 2.0}) {
    SCOPED_TRACE(top);
    const fs::path run = dir.path() / (top < 1.0 ? "shallow" : "deep");
    write_v(run, 1);
    const std::string chn = (run / "v.chn").string();
    std::string chan = read_file(chn);
    ASSERT_TRUE(validation::replace_first(chan, "TRAPEZOID", "BREAKPOINT"));
    ASSERT_TRUE(validation::replace_first(
        chan, "XSEC\nBOTTOM_WIDTH 5.0\nSIDE_SLOPE 1.0\nBANKFULL_DEPTH 1.0\n",
        format_text("NPAIRS 4\nNUM_INTERP %d\nX1 0 %g\nX1 1 0.001\nX1 4 0\nX1 5 %g\n", top < 1.0 ? 4 : 200, top, top)));
    write_file(chn, chan);
    ASSERT_EQ(validation::run_model(run, "v.prj"), 0) << read_file((run / "console.txt").string());
    const std::string summary = read_file((run / "v.sum").string());
    const std::size_t event = summary.find("THE FOLLOWING WARNINGS ARE GIVEN:\n" + warning);
    // After the run's overall balance and its gap in m3.
    const std::size_t gap = summary.find("Overall mass balance gap m^3 =");
    const std::size_t totals = gap == std::string::npos ? gap : summary.find("\n \n" + warning, gap);
    if (top < 1.0) {
      EXPECT_NE(event, std::string::npos) << summary;
      EXPECT_NE(totals, std::string::npos) << summary;
    } else {
      EXPECT_EQ(summary.find(warning), std::string::npos) << summary;
      EXPECT_NE(summary.find("THE FOLLOWING WARNINGS ARE GIVEN:\n"), std::string::npos) << summary;
    }
  }
}

// Runs the project inside folder in this process.
run_outcome run_here(const fs::path& folder) {
  const fs::path back = fs::current_path();
  fs::current_path(folder);
  run_outcome outcome;
  stdout_of([&] { outcome = run_simulation("v.prj", nullptr, ""); });
  fs::current_path(back);
  return outcome;
}

// A second run in the same process with a bigger network routes it like a
// run of its own: nothing of the first run's network is kept.
TEST(ChannelBatch, SecondRunWithABiggerNetworkRoutesItAlone) {
  temp_dir dir;
  write_v(dir.path() / "small", 0);
  write_v(dir.path() / "big", 0, 3);
  write_v(dir.path() / "big_alone", 0, 3);
  ASSERT_EQ(validation::run_model(dir.path() / "big_alone", "v.prj"), 0);
  global_error = error_record{};
  ASSERT_FALSE(run_here(dir.path() / "small").failed);
  ASSERT_FALSE(run_here(dir.path() / "big").failed);
  for (const char* name : {"v.hyd", "v.cdp", "v.cq", "v.sum"}) {
    std::string alone = read_file((dir.path() / "big_alone" / name).string());
    std::string second = read_file((dir.path() / "big" / name).string());
    if (std::string(name) == "v.sum") {  // the run times differ
      alone = alone.substr(0, alone.find("total time"));
      second = second.substr(0, second.find("total time"));
    }
    EXPECT_TRUE(alone == second) << name;
  }
  global_error = error_record{};
}

}  // namespace
