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
#include "tests/validation/validation_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int rows = 10;
constexpr int cols = 11;
constexpr int valley = 6;     // the channel's column
constexpr double cell = 20.0;
constexpr double rain = 3e-6;  // m/s (10.8 mm/h)

std::string grid(const std::function<std::string(int, int)>& value) {
  std::string text = "north: " + std::to_string(rows * cell) + "\nsouth: 0.0\neast: " + std::to_string(cols * cell) +
                     "\nwest: 0.0\nrows: " + std::to_string(rows) + "\ncols: " + std::to_string(cols) + "\n";
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      if (c > 1) text += ' ';
      text += value(r, c);
    }
    text += "\n";
  }
  return text;
}

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// Ground at the centre of cell (r, c): 0.05 down to the valley column and
// 0.02 down the rows.
double ground(int r, int c) { return 10.0 + 0.05 * cell * std::abs(c - valley) + 0.02 * cell * (rows - r); }

// The V and its one-link channel (one node per valley cell, the bed a metre
// below the ground) in `folder`; `links` links of the same channel placed
// side by side make a bigger network for the batch test (only the first
// runs under the valley; the others are headwater links into it).
void write_v(const fs::path& folder, int threads, int extra_links = 0) {
  fs::create_directories(folder);
  auto put = [&](const std::string& name, const std::string& text) { write_file((folder / name).string(), text); };
  put("mask.asc", grid([](int, int) { return std::string("1"); }));
  put("elevation.asc", grid([](int r, int c) { return number(ground(r, c)); }));
  put("roughness.asc", grid([](int, int c) { return std::string(c == valley ? "0.15" : "0.015"); }));

  const int links = 1 + extra_links;
  std::string chan = "WADRO_CHAN tilted V\nALPHA 1.0\nBETA 1.0\nTHETA 1.0\nLINKS " + std::to_string(links) +
                     "\nMAXNODES 11\n";
  for (int l = 1; l < links; ++l) chan += "CONNECT " + std::to_string(l) + " " + std::to_string(links) + " 0\n";
  chan += "CONNECT " + std::to_string(links) + " 0 " + std::to_string(extra_links);
  for (int l = 1; l < links; ++l) chan += " " + std::to_string(l);
  chan += "\n";
  auto link = [&](int l, int nodes, double top) {
    chan += "LINK " + std::to_string(l) + "\nTRAPEZOID\nNODES " + std::to_string(nodes + 1) +
            "\nDX 20.0\nMANNINGS_N 0.03\n";
    for (int i = 1; i <= nodes + 1; ++i) {
      chan += "NODE " + std::to_string(i) + "\nELEV " + number(top - 0.02 * cell * (i - 1)) + "\n";
      if (i == 1) chan += "XSEC\nBOTTOM_WIDTH 5.0\nSIDE_SLOPE 1.0\nBANKFULL_DEPTH 1.0\n";
    }
  };
  // The node ends lie on the row edges, so each node's bed is a metre below
  // its cell's centre.
  for (int l = 1; l < links; ++l) link(l, 3, ground(1, valley) + 0.2 - 1.0 + 3 * 0.4);
  link(links, rows, ground(1, valley) + 0.2 - 1.0);
  put("v.chn", chan);

  std::string cells = "GRIDSTREAMFILE\nSTREAMCELLS " + std::to_string(rows) + "\n";
  for (int r = 1; r <= rows; ++r)
    cells += "CELLIJ " + std::to_string(r) + " " + std::to_string(valley) + "\nNUMNODES 1\nLINKNODE " +
             std::to_string(links) + " " + std::to_string(r) + " 1.0\n";
  put("v.gst", cells);

  std::string p =
      "WADROPROJECT\n"
      "WATERSHED_MASK mask.asc\nELEVATION elevation.asc\nROUGHNESS roughness.asc\n"
      "SUMMARY v.sum\nOUTLET_HYDRO v.otl\nSIG_OUTLET_HYDRO v.hyd\n"
      "GRIDSIZE 20.0\nROWS 10\nCOLS 11\nTOT_TIME 90\nTIMESTEP 5.0\nHYD_FREQ 1\n"
      "OUTROW 10\nOUTCOL 6\nOUTSLOPE 0.02\nSTART_DATE 2004 7 15\nSTART_TIME 13 30\n"
      "PRECIP_UNIF\nRAIN_INTENSITY 10.8\nRAIN_DURATION 90\n"
      "CHAN_EXPLIC\nNON_ORTHO_CHANNELS\nCHANNEL_INPUT v.chn\nSTREAM_CELL v.gst\n"
      "CHAN_DEPTH v.cdp\nCHAN_DISCHARGE v.cq\n";
  if (threads > 0) p += "NUM_THREADS " + std::to_string(threads) + "\n";
  put("v.prj", p);
}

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
