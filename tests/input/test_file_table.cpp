// The run's file table: which files a project opens, in which mode, and how
// a failed open is reported.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "run/driver.h"
#include "core/errors.h"
#include "run/model.h"
#include "input/file_table.h"
#include "input/mapping_table.h"
#include "input/output_clashes.h"
#include "input/run_parameters.h"
#include "tests/input/input_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes small project files into a test folder and checks which files the start-up step opens, in
// which mode, and which error it records. read() parses cards into a fresh model, open() then runs
// open_run_files on it and keeps its output in console_, and open_rows() lists the row numbers
// whose file is open. The process-wide global_error and report_file outlive each model, so a test
// that opens several projects clears them between rounds. report_file points into the summary file
// of the model opened last.
class FileTable : public input_test {
 protected:
  void SetUp() override {
    input_test::SetUp();
    // Relative names resolve in the test folder.
    std::string folder = dir_.string();
    set_path_prefix(folder);
    // The mandatory cards in read() name these two files, so they must exist or each test would
    // fail on them first. Their text is a placeholder: opening does not look at the contents.
    write("mask.asc", "mask\n");
    write("elev.asc", "elev\n");
  }
  void TearDown() override {
    // The model that report_file points into was a local of the test body and is gone by now, so
    // the pointer is dropped before anything can report through it.
    report_file = nullptr;
    input_test::TearDown();
  }
  // Reads the mandatory cards plus `cards`; the table is not opened yet.
  std::unique_ptr<model> read(const std::string& cards) {
    auto m = std::make_unique<model>();
    m->toolbox_run = 1;
    // Extra cards come after the mandatory ones, one per line, so each string passed in must end
    // its last card with a newline.
    read_run_parameters(write("p.prj", "WADROPROJECT\nWATERSHED_MASK mask.asc\nELEVATION elev.asc\n"
                                       "SUMMARY run.sum\nOUTLET_HYDRO run.otl\n" +
                                           cards),
                        *m);
    // An error left over from an earlier round would show up here, which is why loops reset
    // global_error before they read the next project.
    EXPECT_EQ(global_error.code, 0);
    return m;
  }
  std::unique_ptr<model> open(const std::string& cards) {
    // Parsing runs before the capture starts, so console_ holds only what open_run_files printed
    // and can be compared exactly.
    auto m = read(cards);
    ::testing::internal::CaptureStdout();
    open_run_files(*m);
    console_ = ::testing::internal::GetCapturedStdout();
    return m;
  }
  // Numbers of the rows whose file is open.
  static std::set<int> open_rows(model& m) {
    std::set<int> rows;
    // Rows that work through an action alone have no file member and are passed over, even when
    // the action opens files. Rows that share a number give one entry in the set.
    for (const run_file_row& r : run_file_table())
      if (r.file != nullptr && (m.*(r.file)).file != nullptr) rows.insert(r.number);
    return rows;
  }
  std::string console_;
};

}  // namespace

TEST_F(FileTable, RowsStandInTheirOrder) {
  int last = 0;
  for (const run_file_row& r : run_file_table()) {
    // Equal neighbours pass, since several rows may carry the same number; only a step backwards
    // fails.
    EXPECT_GE(r.number, last);
    // A row needs either its own action or both a path member and a file member; a path without a
    // file, or the reverse, could not be opened.
    EXPECT_TRUE(r.action != nullptr || (r.path != nullptr && r.file != nullptr)) << r.number;
    last = r.number;
  }
  // As the numbers never fall, the last one is also the highest. A row added at the end of the
  // table changes this value.
  EXPECT_EQ(last, 76);
}

TEST_F(FileTable, MandatoryCardsOpenFourFiles) {
  auto m = open("");
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(open_rows(*m), (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(m->watershed_mask_file.mode, "r");
  EXPECT_EQ(m->summary_file.mode, "w");
  EXPECT_EQ(m->outlet_hydro_file.mode, "w");
  // Later reports also reach the summary file.
  EXPECT_EQ(report_file, &m->summary_file);
}

// The card without a name counts as not given, so just the four mandatory rows open. With a name
// it becomes an ordinary input, and a missing file gives code 4.
TEST_F(FileTable, InitialSnowCardWithoutAValueOpensNothing) {
  auto m = open("INIT_SWE_DEPTH\n");
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(open_rows(*m), (std::set<int>{1, 2, 3, 4}));
  report_file = nullptr;
  m = open("INIT_SWE_DEPTH missing.swe\n");
  EXPECT_EQ(global_error.code, 4);
  EXPECT_EQ(global_error.file_kind, "SWE input hotstart");
  EXPECT_EQ(global_error.file_path, "missing.swe");
}

TEST_F(FileTable, MissingFileReportsCodeRoleAndPath) {
  const std::string in_hyd = write("in_hyd.txt", "1\n");
  const std::string in_theta = write("in_theta.txt", "1\n");
  write("cells.gst", "x\n");
  write("chan.chn", "x\n");
  // The folder in this path does not exist, so opening the file for writing fails whatever its
  // name.
  const std::string bad = (dir_ / "no_folder" / "out.txt").string();
  // At 2,050 characters the name is far beyond the 255 bytes that common file systems allow for
  // one name, so the open fails. The expected path is all 2,054 characters, with the .dht ending.
  const std::string long_name(2050, 'h');
  // A complete set of explicit-channel cards with existing files, so that a case built on it gets
  // past the channel checks and fails only on the file it is about.
  const std::string channel = "CHAN_EXPLIC\nNON_ORTHO_CHANNELS\nSTREAM_CELL cells.gst\nCHANNEL_INPUT chan.chn\n";
  struct failure_case {
    std::string cards;
    int code;
    std::string kind;
    std::string path;
  };
  // What kind and path hold depends on the code. Code 4 gives the role and the file; 51 the role
  // and the output; 50 and 49 the output and then the input list; 48 the input list and then the
  // output with a suffix.
  const failure_case cases[] = {
      // Inputs read by the grid readers.
      {"ROUGHNESS missing.asc\n", 4, "Manning roughness", "missing.asc"},
      {"INF_REDIST\nPORE_INDEX missing.asc\n", 4, "pore dist. index", "missing.asc"},
      {"OVERLAND_DEPTHS depths.out\nOVERLAND_DEPTH_LOCATION missing.txt\n", 4, "overland depth locations",
       "missing.txt"},
      {"IN_HYD_LOCATION missing.txt\n", 4, "hydrograph location", "missing.txt"},
      // Location lists and their outputs.
      {"IN_HYD_LOCATION " + in_hyd + "\nOUT_HYD_LOCATION " + bad + "\n", 51, "out hydrograph file", bad},
      {"IN_HYD_LOCATION " + in_hyd + "\nOUT_HYD_LOCATION hyd.out\nOUT_DEP_LOCATION " + bad + "\n", 50, bad, in_hyd},
      {channel + "IN_HYD_LOCATION " + in_hyd + "\nOUT_HYD_LOCATION hyd.out\nOUT_CON_LOCATION " + bad + "\n", 49, bad,
       in_hyd},
      {"IN_THETA_LOCATION " + in_theta + "\nOUT_THETA_LOCATION " + bad + "\n", 48, in_theta,
       bad + " (out_theta_location_file)"},
      // Hotstarts.
      {channel + "READ_CHAN_HOTSTART missing_hot\n", 4, "channel depth", "missing_hot.dht"},
      {"OV_INIT_DEPTH missing.ovh\n", 4, "overland hotstart", "missing.ovh"},
      // A name too long to open is reported whole.
      {channel + "EXPLIC_BACKWATER " + long_name + "\n", 4, "channel depth", long_name + ".dht"},
  };
  for (const failure_case& c : cases) {
    global_error = error_record{};
    auto m = open(c.cards);
    EXPECT_EQ(global_error.code, c.code) << c.cards;
    EXPECT_EQ(global_error.fatal, 1) << c.cards;
    EXPECT_EQ(global_error.file_kind, c.kind) << c.cards;
    EXPECT_EQ(global_error.file_path, c.path) << c.cards;
    report_file = nullptr;
  }
}

// A missing overland hotstart is recorded as an error but does not end the walk through the table:
// the hydrograph list after it still opens, and the recorded error stays that of the hotstart.
TEST_F(FileTable, OverlandHotstartLetsTheTableGoOn) {
  const std::string in_hyd = write("in_hyd.txt", "1\n");
  auto m = open("OV_INIT_DEPTH missing.ovh\nIN_HYD_LOCATION " + in_hyd + "\nOUT_HYD_LOCATION hyd.out\n");
  EXPECT_NE(m->hyd_location_file.file, nullptr);  // opened after the failure
  EXPECT_EQ(global_error.code, 4);
  EXPECT_EQ(global_error.file_kind, "overland hotstart");
}

TEST_F(FileTable, SoilTypeMapMayComeFromTheMappingTable) {
  for (int mapped : {0, 1}) {
    global_error = error_record{};
    auto m = read("INF_RICHARDS\nSOIL_TYPE_MAP missing.idx\n");
    // The flag has to be set between parsing and opening, so this test calls read() and
    // open_run_files itself instead of open(). With 0 the missing map is an error; with 1 it is
    // not asked for.
    m->mapping_block_found[static_cast<std::size_t>(mapping_block_slot(block_richards_brooks))] = mapped;
    ::testing::internal::CaptureStdout();
    open_run_files(*m);
    ::testing::internal::GetCapturedStdout();
    if (mapped) {
      EXPECT_EQ(global_error.code, 0);
      EXPECT_NE(m->evap_out_file.file, nullptr);  // the soil rows went on
      // The header may still sit in the stream's buffer, so the model is destroyed first to get
      // the text into the file before it is read back.
      m.reset();
      // No card names evap_out: it is written under this fixed name in the test folder. Searching
      // backwards from position 0 can match only at the start, so this tests how the file begins.
      EXPECT_EQ(read_file((dir_ / "evap_out").string()).rfind("yr/mo/day  hour     avg_theta", 0), 0u);
    } else {
      EXPECT_EQ(global_error.code, 4);
      EXPECT_EQ(global_error.file_kind, "soil type");
      EXPECT_EQ(global_error.file_path, "missing.idx");
    }
    report_file = nullptr;
  }
}

// A channel project that lacks a card is told which card to add; no line
// names an empty file.
TEST_F(FileTable, ExplicitChannelsNeedTheGridStreamFile) {
  // Both files exist, so each refusal below comes from a missing card or name and not from a
  // failed open.
  write("cells.gst", "x\n");
  write("chan.chn", "x\n");
  struct missing_case {
    const char* cards;
    std::string console;
  };
  const std::string no_channel_file =
      "Error: the channel input file is needed: give its name with the CHANNEL_INPUT card in the project file.\n\n";
  // The checks run in the order non-orthogonal card, STREAM_CELL, CHANNEL_INPUT, and stop at the
  // first one that fails: the first case lacks STREAM_CELL as well, yet gets no separate message
  // for it. The second case passes the first check with NON_ORTHO_CHANNELS and the last two with
  // YES_NON_ORTHO, so either card will do.
  const missing_case cases[] = {
      {"CHAN_EXPLIC\nCHANNEL_INPUT chan.chn\n",
       "Must Specify YES_NON_ORTHO in project file\n"
       "Error: explicit channel routing (CHAN_EXPLIC) needs the NON_ORTHO_CHANNELS card in the project file, with "
       "STREAM_CELL naming the grid-stream file.\n"},
      {"CHAN_EXPLIC\nNON_ORTHO_CHANNELS\nCHANNEL_INPUT chan.chn\n",
       "Error: the grid-stream connectivity file is needed: give its name with the STREAM_CELL card in the project "
       "file.\n\n"},
      {"CHAN_EXPLIC\nYES_NON_ORTHO\nSTREAM_CELL cells.gst\n", no_channel_file},
      {"CHAN_EXPLIC\nYES_NON_ORTHO\nSTREAM_CELL cells.gst\nCHANNEL_INPUT\n", no_channel_file},  // no name on it
  };
  for (const missing_case& c : cases) {
    SCOPED_TRACE(c.cards);
    global_error = error_record{};
    auto refused = open(c.cards);
    EXPECT_EQ(global_error.fatal, 1);
    // The whole output is compared, so an extra line, such as one naming an empty file, fails too.
    EXPECT_EQ(console_, c.console);
    EXPECT_EQ(refused->channel_input_file.file, nullptr);
    report_file = nullptr;
  }

  global_error = error_record{};
  auto m = open("CHAN_EXPLIC\nYES_NON_ORTHO\nSTREAM_CELL cells.gst\nCHANNEL_INPUT chan.chn\n");
  EXPECT_EQ(global_error.code, 0);
  EXPECT_NE(m->stream_cell_file.file, nullptr);
  EXPECT_NE(m->channel_input_file.file, nullptr);
}

TEST_F(FileTable, LocationListsAreOpenedForReading) {
  write("dep.loc", "1\n");
  write("wse.loc", "1\n");
  write("well.loc", "1\n");
  write("bound.asc", "x\n");
  write("wt.asc", "x\n");
  write("bottom.asc", "x\n");
  auto m = open(
      "OVERLAND_DEPTHS dep.out\nOVERLAND_DEPTH_LOCATION dep.loc\nOVERLAND_WSE wse.out\nOVERLAND_WSE_LOCATION wse.loc\n"
      "WATER_TABLE wt.asc\nGW_SIMULATION\nGW_BOUNDFILE bound.asc\nAQUIFER_BOTTOM bottom.asc\n"
      "GW_WELL_LEVEL well.out\nOUT_WELL_LOCATION well.loc\nINF_REDIST\n");
  EXPECT_EQ(global_error.code, 0);
  struct pair_case {
    file_object& input;
    file_object& output;
    const char* in_name;
  };
  const pair_case pairs[] = {{m->ov_depth_location_file, m->ov_depth_out_file, "dep.loc"},
                             {m->ov_wse_location_file, m->ov_wse_out_file, "wse.loc"},
                             {m->well_location_file, m->well_level_file, "well.loc"}};
  for (const pair_case& p : pairs) {
    // A list opened for writing would be emptied before it was read, so the mode matters as much
    // as the open itself.
    EXPECT_EQ(p.input.mode, "r") << p.in_name;
    // The stored name has the test folder in front, so only its end is compared.
    EXPECT_TRUE(p.input.name.ends_with(p.in_name)) << p.input.name;
    EXPECT_EQ(p.output.mode, "w") << p.in_name;
  }
  // Groundwater without Richards opens the water table and aquifer bottom
  // once, before the soil rows; the soil rows find them open.
  const std::set<int> rows = open_rows(*m);
  EXPECT_TRUE(rows.count(14) && rows.count(15) && rows.count(20));
  EXPECT_EQ(rows.count(16) + rows.count(17), 0u);  // no soil-type map needed
}

TEST_F(FileTable, NutrientChannelOutputs) {
  auto m = open("NUTRIENTS\nTOTAL_CHAN_N total_n.out\nOUT_HYD_NO2 no2\n");
  EXPECT_EQ(global_error.code, 0);
  EXPECT_NE(m->total_chan_n_file.file, nullptr);
  // The lines below go through this pointer, so the test stops here if it is null.
  ASSERT_NE(m->nsm, nullptr);
  // The card gives a base name from which two files are made, no2.conc and no2.mass, both kept in
  // slot 0.
  EXPECT_TRUE(m->nsm->hyd_conc_files[0].name.ends_with("no2.conc"));
  EXPECT_TRUE(m->nsm->hyd_mass_files[0].name.ends_with("no2.mass"));
  report_file = nullptr;

  global_error = error_record{};
  const std::string bad = (dir_ / "no_folder" / "no3").string();
  m = open("NUTRIENTS\nOUT_HYD_NO3 " + bad + "\n");
  EXPECT_EQ(global_error.code, 4);
  EXPECT_EQ(global_error.file_kind, "nutrient concentration");
  // Both files would fail in the missing folder; the error names the concentration file.
  EXPECT_EQ(global_error.file_path, bad + ".conc");
  EXPECT_NE(console_.find("for the Nitrate (NO3-) hydrograph file. \nGiven filename: " + bad + ".conc\n"),
            std::string::npos);
}

TEST(FileTableRun, DriverStopsAtAFailedOpen) {
  temp_dir dir(true);
  write_file("p.prj",
             "WADROPROJECT\nWATERSHED_MASK missing.asc\nSUMMARY run.sum\nRAIN_INTENSITY 5\nRAIN_DURATION 30\n");
  global_error = error_record{};
  ::testing::internal::CaptureStdout();
  const run_outcome outcome = run_simulation("p.prj", nullptr, "");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(outcome.failed);
  EXPECT_NE(out.find("Error: Unable to open watershed mask file.\n  (File: missing.asc)\n"), std::string::npos) << out;
  // The start-up report must be absent: the driver gave up at the failed open and did not go on to
  // print it.
  EXPECT_EQ(out.find("start-up information"), std::string::npos);
  // This test has no fixture to tidy up after it, so it puts the process-wide state back itself
  // for the tests that follow.
  global_error = error_record{};
  pause_flag = 0;
}

// The groundwater boundary types may come from the mapping table's
// GROUNDWATER_BOUNDARY block instead of a GW_BOUNDFILE map; without either
// the message names both ways.
TEST_F(FileTable, GroundwaterBoundaryTypesMayComeFromTheMappingTable) {
  write("wt.asc", "x\n");
  write("bottom.asc", "x\n");
  write("types.idx", "x\n");
  const std::string gw = "GW_SIMULATION\nWATER_TABLE wt.asc\nAQUIFER_BOTTOM bottom.asc\nMAPPING_TABLE t.cmt\n";
  // The table row is read by position: the ID stands in the first column, blanks fill it up to 86
  // characters, and the boundary type 1 appended below is the 87th.
  std::string row(86, ' ');
  row.replace(0, 1, "1");
  write("t.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP types.idx Types\nGROUNDWATER_BOUNDARY Types\nNUM_IDS 1\n"
                 "ID    DESCRIPTION\n" + row + "1\n");
  global_error = error_record{};
  auto mapped = open(gw);
  EXPECT_EQ(global_error.code, 0) << console_;
  EXPECT_EQ(mapped->gw_boundary_file.file, nullptr);
  EXPECT_EQ(open_rows(*mapped).count(15), 1u);  // the rows after it are opened
  report_file = nullptr;

  // The same table without its GROUNDWATER_BOUNDARY block, so that neither source gives the
  // boundary types.
  write("t.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP types.idx Types\n");
  global_error = error_record{};
  ::testing::internal::CaptureStdout();
  auto unmapped = read(gw);
  open_run_files(*unmapped);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(global_error.code, 66);  // "no entries found in table GROUNDWATER_BOUNDARY"
  EXPECT_EQ(global_error.file_kind, "GROUNDWATER_BOUNDARY");
  EXPECT_NE(out.find("(no GW_BOUNDFILE card given)"), std::string::npos) << out;
  report_file = nullptr;
}

// A run may read its overland or soil-moisture hotstart from the file it
// writes at its end (runs chain through it); another output may not
// overwrite it.
TEST_F(FileTable, RollingHotstartsShareOneFile) {
  write("ov.hot", "x\n");
  write("sm.hot", "x\n");
  write("chan.dht", "x\n");
  write("chan.qht", "x\n");
  struct clash_case {
    std::string cards;
    std::string refusal;  // "" when accepted
  };
  // Sharing is accepted when input and output hold the same quantity, overland with overland or
  // soil moisture with soil moisture. The last case would write soil moisture over the overland
  // depths the run starts from, and is refused.
  const clash_case cases[] = {
      {"OV_INIT_DEPTH ov.hot\nWRITE_OV_HOTSTART ov.hot\n", ""},
      {"READ_OV_HOTSTART ov.hot\nWRITE_OV_HOTSTART ov.hot\n", ""},
      {"INF_REDIST\nREAD_SM_HOTSTART sm.hot\nWRITE_SM_HOTSTART sm.hot\n", ""},
      {"OV_INIT_DEPTH ov.hot\nWRITE_SM_HOTSTART ov.hot\n", "Error: WRITE_SM_HOTSTART and OV_INIT_DEPTH name the same file"},
  };
  for (const clash_case& c : cases) {
    global_error = error_record{};
    auto m = read(c.cards);
    ::testing::internal::CaptureStdout();
    // Only the clash check runs here; no file is opened, so a refusal comes from comparing the
    // names on the cards.
    check_output_clashes(*m);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(global_error.fatal, c.refusal.empty() ? 0 : 1) << c.cards << out;
    if (!c.refusal.empty()) {
      EXPECT_NE(out.find(c.refusal), std::string::npos) << c.cards << out;
    }
  }
}
