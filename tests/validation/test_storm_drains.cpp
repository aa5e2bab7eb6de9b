// The storm drains as a user meets them: the bundled drains example, a
// network file read through the reader and solved to a known answer, and
// the thread count leaving every output file the same.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "channel/superlink_solve.h"
#include "core/errors.h"
#include "input/superlink_pipes.h"
#include "run/model.h"
#include "tests/validation/validation_support.h"

namespace {

const double example_rain = 630.0;  // 75 mm/h for 15 minutes on 336 cells of 100 m2

// The example's pipes of superlinks 1 and 2 made steep: 3.3 % and 0.30 m.
void steepen_pipes(const temp_dir& dir) {
  std::string net = read_file(dir.file("drains.net"));
  const std::string mild = "PIPE 1 1 0.45 0 0.0047 0.013 42.43 0 0\nPIPE 2 1 0.45 0 0.0047 0.013 42.43 0 0\n";
  for (std::size_t at = net.find(mild); at != std::string::npos; at = net.find(mild))
    net.replace(at, mild.size(), "PIPE 1 1 0.30 0 0.0330 0.013 42.43 0 0\nPIPE 2 1 0.30 0 0.0330 0.013 42.43 0 0\n");
  write_file(dir.file("drains.net"), net);
}

// The example as shipped, and with the pipes of superlinks 1 and 2 steep
// (3.3 %, 0.30 m), whose middle nodes run dry under pipes that carry the
// water away faster than it comes: the rain is what the inputs make, the
// surface, channel and outlet balance closes, a third of the rain goes
// through the pipes into the channel, and the drain network makes no water
// where a node runs dry.
TEST(DrainsExample, RunsAndBalancesItsWater) {
  for (const bool steep : {false, true}) {
    SCOPED_TRACE(steep ? "steep pipes" : "as shipped");
    temp_dir dir;
    bundled::copy_example_inputs("drains", dir.path());
    if (steep) steepen_pipes(dir);
    ASSERT_EQ(validation::run_model(dir.path(), "drains.prj"), 0) << read_file(dir.file("console.txt"));
    const std::string summary = read_file(dir.file("drains.sum"));

    const double rain = validation::value_after(summary, "Total amount of precip=");
    EXPECT_NEAR(rain, example_rain, 1e-6 * example_rain);
    EXPECT_NEAR(validation::value_after(summary, "Mass balance error of surface components ="), 0.0, 1e-6);

    const double into_drains = validation::value_after(summary, "Volume of overland to subsurface drains");
    const double to_channel = validation::value_after(summary, "Volume of subsurface drains to channels");
    const double in_drains = validation::value_after(summary, "Final volume in drains=");
    const double drain_error = validation::value_after(summary, "Subsurface drain mass bal error m^3=");
    EXPECT_GT(into_drains, 0.25 * rain);
    EXPECT_NEAR(into_drains - to_channel - in_drains, drain_error, 0.02);
    EXPECT_LT(std::fabs(drain_error), 0.001 * rain);

    // The whole watershed: rain = outlet + surface + channel + drains, up to
    // the drain network's error.
    const double out = validation::value_after(summary, "Total amount of discharge=");
    const double left = validation::value_after(summary, "Final volume on surface=");
    const double channels = validation::value_after(summary, "Final volume in channels=");
    EXPECT_NEAR(out + left + channels + in_drains + drain_error, rain, 0.05);

    const std::string outlet = read_file(dir.file("drains.otl"));
    EXPECT_EQ(outlet.find("nan"), std::string::npos);
    EXPECT_EQ(outlet.find("inf"), std::string::npos);
    double peak = 0.0;
    for (const auto& [t, q] : validation::read_series(dir.file("drains.otl"))) peak = std::max(peak, q);
    EXPECT_NEAR(peak, 0.7, 0.01);  // the rain rate over the catchment, 75 mm/h x 33,600 m2

    // The superlink head series is dated by the uniform rain's start.
    EXPECT_NE(read_file(dir.file("drains.phd")).find("\nSTART_TIME    15  7 2004 13 30  0\nTS    0\n"),
              std::string::npos);

    // The one event's report shows the drains' water as the run summary
    // does (0.1 m3 against 0.01 m3 printed), and its balance is made of the
    // lines it prints: what the drains took from the cells leaves the
    // surface, what they gave the channels enters it.
    const double to_cells = validation::value_after(summary, "Volume of subsurface drains to overland");
    const std::pair<const char*, double> event_lines[] = {
        {"overland inputs to superlink:", into_drains}, {"volume of superlink to overland:", to_cells},
        {"volume of superlink to channels:", to_channel}, {"volume remaining in drains:", in_drains},
        {"initial volume in sub-surface drains:", 0.0}};
    for (const auto& [label, run_total] : event_lines)
      EXPECT_NEAR(validation::value_after(summary, label), run_total, 0.051) << label << "\n" << summary;
    auto event = [&](const char* label) { return validation::value_after(summary, label); };
    const double mass_in = event("Mass input + original mass:");
    const double mass_out = event("Mass output + final mass:");
    EXPECT_NEAR(mass_in, event("volume of rainfall to overland:") + event("volume of superlink to overland:") +
                             event("volume of superlink to channels:"),
                0.2);
    EXPECT_NEAR(mass_out, event("volume of discharge:") + event("overland inputs to superlink:") +
                              event("volume remaining on surface:") + event("final volume in channels (cu. m):"),
                0.2);
    EXPECT_NEAR(mass_in, mass_out, 1e-6 * mass_in);
    EXPECT_GT(mass_in, rain + 0.25 * rain);  // the drains' delivery to the channels counts
  }
}

// The drain network's books against the water its heads and depths hold,
// four hours after the storm (the pipes long empty, so nothing is in
// transit): the network took in what it gave the channel and holds, within
// 0.01 m3. It once drifted to 0.28 m3 by counting water the solution never
// moved.
TEST(DrainsExample, BooksCloseFourHoursOn) {
  temp_dir dir;
  bundled::copy_example_inputs("drains", dir.path());
  std::string project = read_file(dir.file("drains.prj"));
  project.replace(project.find("TOT_TIME 60"), 11, "TOT_TIME 240");
  write_file(dir.file("drains.prj"), project);
  ASSERT_EQ(validation::run_model(dir.path(), "drains.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("drains.sum"));
  EXPECT_LT(std::fabs(validation::value_after(summary, "Subsurface drain mass bal error m^3=")), 0.01) << summary;
  EXPECT_LT(std::fabs(validation::value_after(summary, "Overall mass balance error =")), 0.01) << summary;
  EXPECT_LT(validation::value_after(summary, "Final volume in drains="), 0.01);
}

// The network's options each keep the books: refined computational nodes
// (SUPERLINK_C_OPT: 14.47 m3 made before, more out of the outlet than it
// rained), pipes of 0.15 m that surcharge and give water back to the cells
// (HIGH_HEAD_RELEASE: 101 m3 lost), and a run that ends in the rain, its
// pipes full (4.5 m3 made). Overall within 0.01 %, the drains within
// 0.01 m3, and no more leaves at the outlet than fell.
TEST(DrainsExample, EveryOptionKeepsTheBooks) {
  struct variant {
    const char* name;
    const char* cards;
    bool small_pipes;
    int minutes;
  };
  const variant variants[] = {{"refined nodes", "SUPERLINK_C_OPT\n", false, 30},
                              {"surcharge", "HIGH_HEAD_RELEASE\n", true, 30},
                              {"ends in the rain", "", false, 7}};
  for (const variant& c : variants) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    bundled::copy_example_inputs("drains", dir.path());
    std::string project = read_file(dir.file("drains.prj"));
    project.replace(project.find("TOT_TIME 60"), 11, "TOT_TIME " + std::to_string(c.minutes));
    write_file(dir.file("drains.prj"), project + c.cards);
    if (c.small_pipes) {
      std::string net = read_file(dir.file("drains.net"));
      for (const char* d : {"1 0.45 0 ", "1 0.60 0 "})
        for (std::size_t at = net.find(d); at != std::string::npos; at = net.find(d)) net.replace(at, 9, "1 0.15 0 ");
      write_file(dir.file("drains.net"), net);
    }
    ASSERT_EQ(validation::run_model(dir.path(), "drains.prj"), 0) << read_file(dir.file("console.txt"));
    const std::string summary = read_file(dir.file("drains.sum"));
    EXPECT_LT(std::fabs(validation::value_after(summary, "Subsurface drain mass bal error m^3=")), 0.01) << summary;
    EXPECT_LT(std::fabs(validation::value_after(summary, "Overall mass balance error =")), 0.01) << summary;
    const double rain = validation::value_after(summary, "Total amount of precip=");
    EXPECT_LE(validation::value_after(summary, "Total amount of discharge="), rain);
    EXPECT_GT(validation::value_after(summary, "Volume of overland to subsurface drains"), 0.0);
    if (c.small_pipes) {
      EXPECT_GT(validation::value_after(summary, "Volume of subsurface drains to overland"), 10.0);
    }
  }
}

// With Green-Ampt infiltration the land soon holds no water and the event
// ends before TOT_TIME, where the rain-ended test ends it: the channels'
// water below 1e-4 of the rain. The summary says why, the drains and
// channels hold next to nothing, and the books close.
TEST(DrainsExample, InfiltratingLandEndsTheEventWhenTheRunoffIsComplete) {
  temp_dir dir;
  bundled::copy_example_inputs("drains", dir.path());
  const std::string mask = read_file(dir.file("mask.asc"));
  const std::string header = mask.substr(0, mask.find("cols: 21\n") + 9);
  std::string row;
  for (int c = 0; c < 21; ++c) row += c == 0 ? "V" : " V";
  std::string body;
  for (int r = 0; r < 16; ++r) body += row + "\n";
  for (const auto& [card, value] : {std::pair<std::string, std::string>{"CONDUCTIVITY", "1.0"}, {"CAPILLARY", "11.0"},
                                    {"POROSITY", "0.45"}, {"MOISTURE", "0.30"}}) {
    std::string grid = body;
    for (std::size_t at = grid.find('V'); at != std::string::npos; at = grid.find('V')) grid.replace(at, 1, value);
    write_file(dir.file(card + ".asc"), header + grid);
  }
  write_file(dir.file("drains.prj"), read_file(dir.file("drains.prj")) +
                                         "GREEN_AMPT\nCONDUCTIVITY CONDUCTIVITY.asc\nCAPILLARY CAPILLARY.asc\n"
                                         "POROSITY POROSITY.asc\nMOISTURE MOISTURE.asc\n");
  ASSERT_EQ(validation::run_model(dir.path(), "drains.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("drains.sum"));
  EXPECT_NE(summary.find("Rainfall for this event ended. Runoff is complete"), std::string::npos) << summary;
  double left = 0.0;
  for (const char* store : {"Final volume on surface=", "Final volume in channels=", "Final volume in drains="})
    left += validation::value_after(summary, store);
  EXPECT_LT(left, 1e-3 * example_rain);
  EXPECT_GT(validation::value_after(summary, "Total amount of infiltration="), 0.0);
  EXPECT_LT(std::fabs(validation::value_after(summary, "Subsurface drain mass bal error m^3=")), 0.01) << summary;
  EXPECT_LT(std::fabs(validation::value_after(summary, "Overall mass balance error =")), 0.01) << summary;
}

// The steep variant at 300 mm/h drains its junctions below their bottoms;
// raising a junction to its bottom takes that water from the flows leaving
// it, so the network's books still close (about 70 m3 were made before).
TEST(DrainsExample, SteepPipesInAHeavyStormMakeNoWater) {
  temp_dir dir;
  bundled::copy_example_inputs("drains", dir.path());
  steepen_pipes(dir);
  std::string project = read_file(dir.file("drains.prj"));
  project.replace(project.find("RAIN_INTENSITY 75.0"), 19, "RAIN_INTENSITY 300.0");
  write_file(dir.file("drains.prj"), project);
  ASSERT_EQ(validation::run_model(dir.path(), "drains.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string summary = read_file(dir.file("drains.sum"));
  const double rain = validation::value_after(summary, "Total amount of precip=");
  EXPECT_NEAR(rain, 4.0 * example_rain, 1e-6 * example_rain);
  EXPECT_GT(validation::value_after(summary, "Volume of overland to subsurface drains"), 0.25 * rain);
  EXPECT_LT(std::fabs(validation::value_after(summary, "Subsurface drain mass bal error m^3=")), 0.2);
}

// Two fixed-head superjunctions (heads 11 and 10 m, their bottoms) joined
// by one circular pipe, d 0.5 m, n 0.013, 1000 m, inverts 10 and 9 m, read
// from a network file: the pipe runs full on a friction slope of 0.001 and
// carries Manning's full-pipe flow 0.119406 m3/s within 5 percent (the
// scheme's entry and exit losses give about 0.1162).
TEST(DrainsKnownAnswer, TwoFixedHeadsReadFromAFileReachManningFullPipeFlow) {
  temp_dir dir(true);
  global_error = error_record{};
  write_file(dir.file("pair.net"),
             "CONNECT 1 1 2\n"
             "SJUNC 1 15.0 11.0 0 11 0 0 0 0\n"
             "SJUNC 2 14.0 10.0 0 12 0 0 0 0\n"
             "SLINK 1 1\n"
             "NODE 1 15.0 10.0 0 0 0 0 0 0\n"
             "NODE 2 14.0 9.0 0 0 0 0 0 0\n"
             "PIPE 1 1 0.5 0 0.001 0.013 1000 0 0\n");
  auto m = std::make_unique<model>();
  m->storm_sewer_on = 1;
  m->storm_sewer = dir.file("pair.net");
  m->grid_pipe = dir.file("none.gpi");
  m->grid_size = 10.0;
  testing::internal::CaptureStdout();
  read_superlink_pipes(*m);
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(global_error.fatal, 0) << console;
  ASSERT_EQ(m->num_superlinks, 1);
  ASSERT_EQ(m->superlink_cnodes[1], 1);

  superlink_volumes v;
  for (int call = 1; call <= 400; ++call) ASSERT_EQ(superlink_step(*m, call, 60.0, v), 0) << call;
  const double q = m->slink_elem_Q[1][1];
  EXPECT_NEAR(q, 0.119406, 0.05 * 0.119406);
  EXPECT_NEAR(q, 0.1162, 0.001);
  EXPECT_DOUBLE_EQ(m->sjunc_head[1], 11.0);
  EXPECT_DOUBLE_EQ(m->sjunc_head[2], 10.0);
}

// The example with one and with four threads: every file it writes is the
// same, byte for byte.
TEST(DrainsExample, SameOutputFilesWithOneAndFourThreads) {
  temp_dir dir;
  std::set<std::string> inputs;
  for (const int threads : {1, 4}) {
    const std::filesystem::path run = dir.path() / ("threads" + std::to_string(threads));
    std::filesystem::create_directories(run);
    bundled::copy_example_inputs("drains", run);
    if (inputs.empty())
      for (const auto& entry : std::filesystem::directory_iterator(run)) inputs.insert(entry.path().filename().string());
    const std::string project = (run / "drains.prj").string();
    write_file(project, read_file(project) + "NUM_THREADS " + std::to_string(threads) + "\n");
    ASSERT_EQ(validation::run_model(run, "drains.prj"), 0) << read_file((run / "console.txt").string());
  }
  inputs.insert("out_time.out");  // the run's own timing
  inputs.insert("console.txt");
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "threads1")) {
    const std::string name = entry.path().filename().string();
    if (inputs.count(name) != 0) continue;
    EXPECT_TRUE(read_file(entry.path().string()) == read_file((dir.path() / "threads4" / name).string()))
        << name << " differs with four threads";
    ++compared;
  }
  // summary, outlet, superjunction flows, pipe depths, superlink flows, ...
  EXPECT_GE(compared, 6);
}

}  // namespace
