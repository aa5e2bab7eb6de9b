// Snow parameters by card, default and elevation band; the soil-moisture
// output cells.
#include <gtest/gtest.h>

#include <string>

#include "input/bands.h"
#include "tests/input/grid_fixture.h"

namespace {

// Each test sets switches on the fixture model, writes an input file and calls the reader through
// run, then checks the model's arrays, the error record or the console text.
class SnowBands : public grid_input_test {
 protected:
  std::string run(void (*reader)(model&)) {
    testing::internal::CaptureStdout();
    reader(*m);
    return testing::internal::GetCapturedStdout();
  }
  // The band count is fixed at 2 whatever rows holds; the first word is a parameter so that a test
  // can misspell it.
  static std::string band_file(const std::string& first_word, const std::string& rows) {
    return first_word +
           " 2\nLower_Elevation Upper_Elevation MF_Min MF_Max SCF FR_USE TIPM NMF FUA PLWHC\n" + rows;
  }
};

}  // namespace

TEST_F(SnowBands, BandValuesLandOnlyStrictlyInsideTheirBands) {
  m->long_term = 1;
  read_fixture_cells();  // elevations 11 .. 17 for cells 1 .. 7
  m->nwsrfs_elev_snow_on = 1;
  // Both bands give 9 for this factor and the card gives 2.5, so a 9 in any cell would show that a
  // band had overwritten the card.
  m->nwsrfs_mf_max_on = 1;  // the card wins over the bands
  m->run_params.nwsrfs_mf_max = 2.5;
  // Band 1: 11 < e < 14 (cells 2, 3); band 2: 14 < e < 17 (cells 5, 6).
  m->nwsrfs_elev_snow = write("bands.txt", band_file("Number_Bands:",
                                                     "11 14 0.1 9 1.1 0.3 0.4 0.5 0.6 0.07\n"
                                                     "14 17 0.2 9 1.2 0.31 0.41 0.51 0.61 0.08\n"));
  const std::string out = run(read_snow_bands);
  ASSERT_EQ(global_error.fatal, 0) << out;
  const double defaults_min = 0.0;
  // Entry 0 is padding because cells count from 1. Cell 2 lies at 12, inside 11 to 14, and takes
  // 0.1; cell 4 lies at 14, the edge of both bands, so it belongs to neither and keeps 0.0.
  const double expected_min[] = {0, defaults_min, 0.1, 0.1, defaults_min, 0.2, 0.2, defaults_min};
  for (int c = 1; c <= 7; ++c) {
    SCOPED_TRACE(c);
    EXPECT_DOUBLE_EQ(m->MF_Min[static_cast<std::size_t>(c)], expected_min[c]);
    EXPECT_DOUBLE_EQ(m->MF_Max[static_cast<std::size_t>(c)], 2.5);
  }
  // Cells at a band edge (11, 14, 17) keep the defaults.
  EXPECT_DOUBLE_EQ(m->snow_precip_factor[1], 1.0);
  EXPECT_DOUBLE_EQ(m->TIPM[4], 0.2);
  EXPECT_DOUBLE_EQ(m->NMF[7], 0.2);
  EXPECT_DOUBLE_EQ(m->fua[1], 0.18);
  EXPECT_DOUBLE_EQ(m->PLWHC[4], 0.05);
  EXPECT_DOUBLE_EQ(m->snow_precip_factor[2], 1.1);
  EXPECT_DOUBLE_EQ(m->PLWHC[6], 0.08);
  EXPECT_DOUBLE_EQ(m->fr_use[3], 0.3);
  // The reader opens the band file from its path, so it must also leave the handle null when it is
  // done.
  EXPECT_EQ(m->snow_band_file.file, nullptr);
}

TEST_F(SnowBands, MisspeltWordStopsWithTheFormatHelp) {
  m->long_term = 1;
  read_fixture_cells();
  m->nwsrfs_elev_snow_on = 1;
  // Only the lower-case b differs from the accepted word, so this also pins that the comparison
  // respects case.
  m->nwsrfs_elev_snow = write("bands.txt", band_file("Number_bands:", "11 14 0 0 0 0 0 0 0 0\n"));
  const std::string out = run(read_snow_bands);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("The Elevation based NWSRFS input file should have the following format: \n\n"),
            std::string::npos)
      << out;
  // A missing band file is its own message.
  global_error = error_record{};
  // The error record was cleared just before, so the fatal flag checked below can only come from
  // this second read.
  m->nwsrfs_elev_snow = "missing_bands.txt";
  EXPECT_NE(run(read_snow_bands).find("Cannot open elevation based NWSRFS snow input parameter file: "),
            std::string::npos);
  EXPECT_EQ(global_error.fatal, 1);
}

TEST_F(SnowBands, EnergyBalanceSnowCreatesNoParametersButKeepsItsSnowfall) {
  m->long_term = 1;
  m->eb_snow = 1;
  m->snow_temp_base_on = 1;
  m->run_params.snow_temp_base = -1.5;
  read_fixture_cells();
  m->nwsrfs_elev_snow_on = 1;
  m->nwsrfs_elev_snow = "missing_bands.txt";  // never opened
  // Seven cells and the unused entry 0 make 8. Starting from 0.0 means that the 1.0 checked below
  // must have been set by the reader.
  m->snow_precip_factor.assign(8, 0.0);  // as the start-up allocates it
  run(read_snow_bands);
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_TRUE(m->MF_Max.empty());
  EXPECT_DOUBLE_EQ(m->snow_temp_base, -1.5);
  // Snowfall still reaches the pack: a factor of 0 would lose it.
  for (std::size_t c = 1; c < m->snow_precip_factor.size(); ++c) EXPECT_DOUBLE_EQ(m->snow_precip_factor[c], 1.0);
}

TEST_F(SnowBands, SoilMoistureCellsAreCheckedAgainstTheGrid) {
  read_fixture_cells();
  m->in_theta_location_on = 1;
  m->richards_on = 1;
  // After the first line, each line holds row, column, node count and the nodes. "2 3 2 1 3" is
  // row 2, column 3, which the mask numbers as cell 5, with the two nodes 1 and 3; "1 2 1 2" is
  // cell 1 with the single node 2.
  m->in_theta_location = write("theta.loc", "2 3\n2 3 2 1 3\n1 2 1 2\n");
  // Unlike the snow band reader, this one takes a file that is already open, so the test opens and
  // closes it around each call.
  ASSERT_TRUE(file_open(m->theta_location_file, m->in_theta_location, "r"));
  std::string out = run(read_theta_locations);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m->num_theta_cells, 2);
  EXPECT_EQ(m->cell_loc[1], 5);
  EXPECT_EQ(m->cell_loc[2], 1);
  EXPECT_EQ(m->cell_num[1], 2);
  EXPECT_EQ(m->cell_nodes[1][2], 3);
  EXPECT_EQ(m->cell_nodes[2][1], 2);
  file_close(m->theta_location_file);

  // This is the upper limit for node numbers that the last case below exceeds by one.
  m->richards_node_count = 13;
  struct bad_case {
    const char* text;
    const char* message;
  };
  // The first case announces two cells but holds one, and the second names row 7 of a grid with 4
  // rows.
  for (const bad_case k : {bad_case{"2 3\n2 3 2 1 3\n", "End of file reached in file "},
                           bad_case{"1 3\n7 1 1 1\n", "outside the grid"},
                           bad_case{"1 3\n1 1 4 1 1 1 1\n", "lists 4 soil nodes"},
                           bad_case{"1 3\n1 2 2 1 14\n", "names soil node 14; the soil columns have nodes 1 to 13"}}) {
    SCOPED_TRACE(k.text);
    // Without this reset, the fatal flag of one case would carry over and satisfy the check of the
    // next.
    global_error = error_record{};
    m->in_theta_location = write("theta.loc", k.text);
    ASSERT_TRUE(file_open(m->theta_location_file, m->in_theta_location, "r"));
    out = run(read_theta_locations);
    file_close(m->theta_location_file);
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
  }
}
