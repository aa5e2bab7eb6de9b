// The start-up copy: project cards become the model's working members.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/errors.h"
#include "core/julian.h"
#include "run/model.h"
#include "input/file_table.h"
#include "input/replacement.h"
#include "input/run_parameters.h"
#include "tests/input/input_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Writes small project files, runs them through read_run_parameters and checks the model members
// that result. Most tests use read, which returns a fresh model per call, so within a test only
// global_error carries over from one read to the next; tests that go on after a refusal reset it
// first. The start-up test also takes the model through open_run_files and print_startup_info and
// compares the summary text.
class RunParameters : public input_test {
 protected:
  // Reads a project made of the header and the given cards.
  std::unique_ptr<model> read(const std::string& cards) {
    auto m = std::make_unique<model>();
    m->toolbox_run = 1;  // keeps the console quiet
    // The header is added here, so callers pass card lines only. The model comes back even when
    // reading failed, so a caller that cares must look at global_error.
    read_run_parameters(write("p.prj", "WADROPROJECT\n" + cards), *m);
    return m;
  }
};

}  // namespace

TEST_F(RunParameters, UnitConversionAndEventMinimum) {
  auto m = read("SOIL_MOIST_DEPTH 0.3\nTOP_LAYER_DEPTH 0.15\nEVENT_MIN_Q 2\n");
  EXPECT_EQ(global_error.code, 0);
  EXPECT_DOUBLE_EQ(m->soil_moist_depth, 30.0);  // m to cm
  EXPECT_DOUBLE_EQ(m->top_layer_depth, 15.0);
  // EVENT_MIN_Q belongs to long-term runs: an event run keeps the fallback.
  EXPECT_DOUBLE_EQ(m->event_min_q, 0.05);
  EXPECT_DOUBLE_EQ(read("LONG_TERM\nEVENT_MIN_Q 2\n")->event_min_q, 2.0);
  // A given zero counts like a missing card: the fallback 0.05 stays, even in a long-term run.
  EXPECT_DOUBLE_EQ(read("LONG_TERM\nEVENT_MIN_Q 0\n")->event_min_q, 0.05);
}

// The same channel cards are read under both schemes. Under CHAN_PREISS they leave their members
// off or empty without being an error in themselves; under CHAN_EXPLIC they take effect.
TEST_F(RunParameters, ExplicitChannelCardsNeedTheExplicitScheme) {
  auto preiss = read("CHAN_PREISS\nOVERBANK_FLOW\nSTREAM_CELL cells.gst\nEXPLIC_BACKWATER hot\n");
  EXPECT_EQ(preiss->overbank_flow_on, 0);
  EXPECT_EQ(preiss->stream_cell, "");
  EXPECT_EQ(preiss->chan_hotstart_write_on, 0);
  EXPECT_EQ(preiss->chan_explicit_on, 0);

  auto explic = read("CHAN_EXPLIC\nOVERBANK_FLOW\nSTREAM_CELL cells.gst\nEXPLIC_BACKWATER hot\nNON_ORTHO_CHANNELS\n");
  EXPECT_EQ(explic->chan_explicit_on, 1);
  EXPECT_EQ(explic->overbank_flow_on, 1);
  EXPECT_EQ(explic->stream_cell, "cells.gst");
  EXPECT_EQ(explic->chan_hotstart_write_on, 1);
  EXPECT_EQ(explic->non_ortho_on, 1);
  // EXPLIC_BACKWATER gives a base name to which the endings are added: hot becomes hot.dht for
  // depth and hot.qht for flow.
  EXPECT_EQ(explic->write_chan_hot_depth, "hot.dht");
  EXPECT_EQ(explic->write_chan_hot_flow, "hot.qht");
}

TEST_F(RunParameters, UniformRainStart) {
  auto m = read("PRECIP_UNIF\nRAIN_INTENSITY 12.5\nRAIN_DURATION 90\nSTART_DATE 2004 7 15\nSTART_TIME 13 30\n");
  EXPECT_EQ(m->uniform_rain_on, 1);
  EXPECT_EQ(m->raining, 1);
  EXPECT_DOUBLE_EQ(m->rain_intensity, 12.5);
  EXPECT_DOUBLE_EQ(m->rain_duration, 90.0);
  // Date and time are packed as decimal digits: 2004 * 10000 + 7 * 100 + 15 = 20040715, and 13 *
  // 100 + 30 = 1330.
  EXPECT_EQ(m->start_yyyymmdd, 20040715);
  EXPECT_EQ(m->start_hhmm, 1330);
  EXPECT_EQ(m->current_date[0], 2004);
  EXPECT_EQ(m->current_date[4], 30);
  // Julian day 2453202 begins at noon of 15 July 2004; 13:30 is 1.5 h later.
  EXPECT_NEAR(m->current_time, 2453202.0625, 1e-9);
  EXPECT_DOUBLE_EQ(m->event_start_time, m->current_time);
}

TEST_F(RunParameters, PrecipitationFileAndInterpolation) {
  auto m = read("PRECIP_FILE rain.gag\nRAIN_INV_DISTANCE\n");
  EXPECT_EQ(m->precip_from_file, 1);
  EXPECT_EQ(m->uniform_rain_on, 0);
  // Unlike uniform rain, which is raining from the start, a precipitation file leaves this flag at
  // 0 after reading.
  EXPECT_EQ(m->raining, 0);
  EXPECT_EQ(m->precip_file_path, "rain.gag");
  EXPECT_EQ(m->rain_inv_distance, 1);
  EXPECT_EQ(m->rain_thiessen, 0);
  EXPECT_EQ(read("PRECIP_FILE rain.gag\nRAIN_THIESSEN\n")->rain_thiessen, 1);
}

TEST_F(RunParameters, EndTime) {
  auto m = read("END_TIME 2005 6 1 0 0\n");
  EXPECT_EQ(m->end_time_on, 1);
  // The card carries year, month, day, hour and minute, so the seconds of the expected value are
  // zero.
  EXPECT_DOUBLE_EQ(m->end_julian, julian_date(2005, 6, 1, 0, 0, 0.0));
  EXPECT_EQ(read("")->end_time_on, 0);
}

TEST_F(RunParameters, DatesThatNameNoInstantAreRefused) {
  struct date_case {
    const char* cards;
    bool refused;
  };
  // The rows sit close to the limits: 23:59 passes while hour 24 and minute 60 do not, and 29
  // February passes in 2004 but not in 2003, which is no leap year.
  const date_case cases[] = {
      {"START_DATE 2004 2 29\nSTART_TIME 23 59\n", false},
      {"START_TIME 13 30\n", false},  // no date: the time alone is kept
      {"END_TIME 2005 12 31 0 0\n", false},
      {"START_DATE 2004 13 15\n", true},
      {"START_DATE 2003 2 29\n", true},
      {"START_DATE 2004 7 0\n", true},
      {"START_DATE 0 7 15\n", true},
      {"START_DATE 99999999 7 15\n", true},  // would overflow the yyyymmdd form
      {"START_DATE -5 7 15\n", true},
      {"START_DATE 2004 7 15\nSTART_TIME 24 0\n", true},
      {"START_DATE 2004 7 15\nSTART_TIME 13 60\n", true},
      {"START_TIME -1 -1\n", true},
      {"END_TIME 2004 99 99 99 99\n", true},
      {"END_TIME 2005 6 1 25 0\n", true},
      {"END_TIME 0 0 0 12 0\n", true},
  };
  for (const date_case& c : cases) {
    // The error record is global and outlives each model, so a refused row would otherwise make
    // the next valid row look refused.
    global_error = error_record{};
    testing::internal::CaptureStdout();
    // The rain cards are valid in every row, so uniform_rain_on can stay 0 only because copying
    // ended at the bad date.
    auto m = read(std::string("PRECIP_UNIF\nRAIN_INTENSITY 10\nRAIN_DURATION 30\n") + c.cards);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(global_error.fatal, c.refused ? 1 : 0) << c.cards;
    if (c.refused) {
      EXPECT_NE(out.find("is not a valid date and time of day"), std::string::npos) << c.cards << out;
      EXPECT_EQ(m->uniform_rain_on, 0) << c.cards;  // nothing copied after the refusal
    }
  }
}

TEST_F(RunParameters, InfiltrationSchemes) {
  struct scheme_case {
    const char* card;
    int green_ampt, redist, layered, richards, acct, cont;
  };
  // Each row turns on exactly one scheme. Moisture accounting comes with redistribution and
  // layered soil but not with the other two, and NO_CONT_INF_REDIST clears only the last flag.
  const scheme_case cases[] = {
      {"GREEN_AMPT\n", 1, 0, 0, 0, 0, 0},
      {"INF_REDIST\n", 0, 1, 0, 0, 1, 1},
      {"INF_REDIST\nNO_CONT_INF_REDIST\n", 0, 1, 0, 0, 1, 0},
      {"INF_LAYERED_SOIL\n", 0, 0, 1, 0, 1, 0},
      {"INF_RICHARDS\n", 0, 0, 0, 1, 0, 0},
  };
  for (const scheme_case& c : cases) {
    auto m = read(c.card);
    EXPECT_EQ(m->green_ampt_on, c.green_ampt) << c.card;
    EXPECT_EQ(m->inf_redist_on, c.redist) << c.card;
    EXPECT_EQ(m->multi_layer_on, c.layered) << c.card;
    EXPECT_EQ(m->richards_on, c.richards) << c.card;
    EXPECT_EQ(m->soil_moist_acct, c.acct) << c.card;
    EXPECT_EQ(m->cont_inf_redist, c.cont) << c.card;
  }
}

TEST_F(RunParameters, WeatherFileOfEveryFormat) {
  // The potential-evapotranspiration form names its file like the others.
  for (const char* card : {"HMET_SAMSON", "HMET_ASCII", "HMET_ASCII_PET"}) {
    auto m = read(std::string("LONG_TERM\n") + card + " weather.hmt\n");
    EXPECT_EQ(m->hmet_path, "weather.hmt") << card;
  }
  EXPECT_EQ(read("HMET_ASCII weather.hmt\n")->hmet_path, "");  // event runs read no weather file
}

TEST_F(RunParameters, GroundwaterCardsNeedTheWaterTable) {
  auto none = read("GW_SIMULATION\nAQUIFER_BOTTOM bottom.asc\n");
  EXPECT_EQ(none->gw_on, 0);
  EXPECT_EQ(none->aquifer_bottom, "");
  auto gw = read("WATER_TABLE wt.asc\nGW_SIMULATION\nAQUIFER_BOTTOM bottom.asc\n");
  EXPECT_EQ(gw->gw_on, 1);
  EXPECT_EQ(gw->water_table, "wt.asc");
  EXPECT_EQ(gw->aquifer_bottom, "bottom.asc");
  // No card here names stream loss; it is switched on as a result of the groundwater set-up.
  EXPECT_EQ(gw->stream_loss_on, 1);
}

TEST_F(RunParameters, LongNamesAreKeptWhole) {
  // With the additions the names grow further: 2050 + 9 characters for the exchange/ prefix, 2050
  // + 4 for an ending. Whole strings are compared, so a cut at any point fails the test.
  const std::string name(2050, 'n');
  // CHAN_EXPLIC has to be present, since EXPLIC_BACKWATER is ignored without it.
  auto m = read("OMBA " + name + "\nCHAN_EXPLIC\nEXPLIC_BACKWATER " + name + "\nREAD_CHAN_HOTSTART " + name + "\n");
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(m->omba_file, "exchange/" + name);
  EXPECT_EQ(m->write_chan_hot_depth, name + ".dht");
  EXPECT_EQ(m->write_chan_hot_flow, name + ".qht");
  EXPECT_EQ(m->read_chan_hot_flow, name + ".qht");
}

TEST_F(RunParameters, RefusedSettings) {
  // Built by hand because read always writes its project file first, and this case needs a path
  // where none exists.
  auto missing = std::make_unique<model>();
  missing->toolbox_run = 1;
  read_run_parameters((dir_ / "no_such.prj").string(), *missing);
  EXPECT_EQ(global_error.code, 3);
  EXPECT_EQ(global_error.fatal, 1);

  global_error = error_record{};
  auto m = read("FLUSH_BUFFER 12\nMAP_TYPE 4\nMANNING_N 0.05\nSUMMARY s.sum\n");
  EXPECT_EQ(global_error.code, 5);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(m->flush_buffer, 12);        // copied before the refusal
  EXPECT_DOUBLE_EQ(m->manning_n, 0.0);  // copying stopped
  EXPECT_EQ(m->summary, "");
}

TEST_F(RunParameters, ReservoirModelInputFile) {
  const std::string q3 = (dir_ / "q3.txt").string();
  auto m = read("Q3_INPUT " + q3 + "\n");
  EXPECT_EQ(global_error.code, 0);
  // The pointer leads into the same model, so it is valid only as long as that model lives.
  EXPECT_EQ(m->q3_params, &m->run_params);
  // The text is compared after the model is destroyed, because output still held in a buffer
  // reaches the disk only on closing.
  m.reset();  // closes the file
  EXPECT_EQ(read_file(q3), "  output from WADRO\n\n    JDAY     QIN\n");

  // The parent folder does not exist, so the file cannot be created there.
  const std::string bad = (dir_ / "no_such_folder" / "q3.txt").string();
  ::testing::internal::CaptureStdout();
  // The returned model is dropped at once; the outcome is judged from global_error, which also
  // records the path that failed.
  read("Q3_INPUT " + bad + "\n");
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(global_error.code, 4);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_EQ(global_error.file_path, bad);
}

TEST_F(RunParameters, StartupBlockOpensTheSummary) {
  // Mask and elevation are inputs and must exist before open_run_files; one letter of content is
  // enough, as only opening is tested. Summary and outlet are outputs, so a path will do.
  const std::string cards = "WATERSHED_MASK " + write("mask.asc", "x\n") + "\nELEVATION " + write("elev.asc", "x\n") +
                            "\nSUMMARY " + (dir_ / "run.sum").string() + "\nOUTLET_HYDRO " +
                            (dir_ / "run.otl").string() + "\n";
  const std::string prj = write("p.prj", "WADROPROJECT\n" + cards);
  const std::string block =
      "\n\n_________WADRO start-up information________\nRun parameters read from VYN project file: " + prj + "\n";
  {
    model m;
    m.toolbox_run = 1;
    read_run_parameters(prj, m);
    open_run_files(m);
    ASSERT_EQ(global_error.code, 0);
    print_startup_info(m, prj);
    // report_file outlives this block while the model does not, so it is cleared before the model
    // goes out of scope.
    report_file = nullptr;
  }
  EXPECT_EQ(read_file((dir_ / "run.sum").string()), block);

  // With replacement on, the values follow the block.
  {
    model m;
    // The replacement tables are filled before print_startup_info, which prints them. The format
    // %6.3lf turns 0.5 into 0.500 padded to six characters, hence the extra space in the expected
    // text.
    ASSERT_EQ(read_replace_params(m.replacement, write("params.txt", "1\n[N] \"%6.3lf\"\n")), 0);
    ASSERT_EQ(read_replace_values(m.replacement, write("vals.txt", "0.5\n")), 0);
    m.toolbox_run = 1;
    read_run_parameters(prj, m);
    open_run_files(m);
    print_startup_info(m, prj);
    report_file = nullptr;
  }
  // The block is expected once although both runs use the same summary path: the second run starts
  // the file anew instead of appending.
  EXPECT_EQ(read_file((dir_ / "run.sum").string()),
            block + "\nUsing replacement values:\n  [N]            =  0.500\n\n");
}
