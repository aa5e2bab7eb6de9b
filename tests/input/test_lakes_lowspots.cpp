// Overland lakes over the lake map, the lake file and the low-spot file.
#include <gtest/gtest.h>

#include <string>

#include "input/boundaries.h"
#include "input/lakes_lowspots.h"
#include "tests/input/grid_fixture.h"

namespace {

// Writes small lake, dike and low-spot files to disk, runs the readers on them, and checks the
// model and the console text. Cells are numbered row by row over the active cells, so the two 1s
// in the first lake map row are cells 1 and 2 and the 2 in row 3 is cell 7. A refused file must
// both set global_error.fatal and print its message, so the failure tests check the two together.
class OverlandLakes : public grid_input_test {
 protected:
  // Lake 1 on cells 1 and 2 (elevations 11, 12), lake 2 on cell 7 (17).
  static std::string lake_map() { return map_text("0 1 1 0\n0 0 0 0\n0 0 2 0\n0 0 0 0\n"); }

  // The grid cells are read before the lakes because a lake's volume is summed over the elevations
  // of its cells. Both streams are captured from the start and joined, so a message is found
  // whichever stream it went to.
  std::string read_lakes(const std::string& lake_file, const std::string& map = lake_map()) {
    m->overland_lake_map_on = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    read_fixture_cells();
    m->overland_lake_map = write("lakes.map", map);
    const std::string data = write("lakes.dat", lake_file);
    EXPECT_TRUE(file_open(m->lake_map_file, m->overland_lake_map, "r"));
    EXPECT_TRUE(file_open(m->lake_data_file, data, "r"));
    read_overland_lakes(*m);
    return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  }
};

class LowSpots : public input_test {
 protected:
  // The fatal flag has to agree with the return value: 0 with true, 1 with false. The two 4s are
  // the grid limits that a spot's row and column are checked against.
  std::string read(const std::string& text, bool expect_ok) {
    const std::string path = write("spots.txt", text);
    file_object f;
    EXPECT_TRUE(file_open(f, path, "r"));
    testing::internal::CaptureStderr();
    const bool ok = read_lowspot_file(f, path, 4, 4, count, spots);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, expect_ok) << err;
    EXPECT_EQ(global_error.fatal, expect_ok ? 0 : 1);
    return err;
  }
  // Starts at -1 so that a count the reader never stored can't pass for a real one.
  int count = -1;
  std::vector<lowspot_record> spots;
};

}  // namespace

TEST_F(OverlandLakes, VolumesComeFromTheGrid) {
  // Cards in any order, with volumes that are replaced; "Lake" is a card
  // word, "LAKES" is not.
  const std::string out =
      read_lakes("WADRO_OVERLAND_LAKE_FILE\nLAKE 2 20.5 999\nLAKES 1 1 1\nLake,1,13.0,0\n# comment\n");
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_NE(out.find("reading overland lake map from file: "), std::string::npos);
  EXPECT_NE(out.find("1   Elev: 20.50   Volume: 999.00\n2   Elev: 13.00   Volume: 0.00\n"), std::string::npos);
  ASSERT_EQ(m->num_oland_lakes, 2);
  // Lakes are indexed by their number from 1; element 0 makes the third.
  ASSERT_EQ(m->oland_lakes.size(), 3u);
  EXPECT_EQ(m->oland_lakes_read, 1);
  const lake_record& one = m->oland_lakes[1];
  const lake_record& two = m->oland_lakes[2];
  EXPECT_EQ(one.cell_count, 2);
  // (2 + 1) * 900 = 2700 replaces the 0 on the card.
  EXPECT_DOUBLE_EQ(one.volume, ((13.0 - 11.0) + (13.0 - 12.0)) * 900.0);
  EXPECT_DOUBLE_EQ(one.wse, 13.0);
  EXPECT_DOUBLE_EQ(one.level, 13.0);
  EXPECT_EQ(two.cell_count, 1);
  EXPECT_DOUBLE_EQ(two.volume, (20.5 - 17.0) * 900.0);
  EXPECT_EQ(m->oland_lake_new[7], 2);
}

TEST_F(OverlandLakes, ShortHeaderWordAndCellAtTheSurfacePass) {
  // Lake 1 at surface 12 holds (12 - 11) * 900 from cell 1 and nothing from cell 2, whose
  // elevation is 12 as well.
  const std::string out = read_lakes("WADRO\nLAKE 1 12 0\nLAKE 2 17 0\n");
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_DOUBLE_EQ(m->oland_lakes[1].volume, 900.0);  // cell 2 lies exactly at the surface
  EXPECT_DOUBLE_EQ(m->oland_lakes[2].volume, 0.0);
}

TEST_F(OverlandLakes, BadLakeFilesStopTheRun) {
  struct bad_case {
    const char* text;
    const char* message;
  };
  // The cases with lake 99 and with lake 1 twice hold two cards for two lakes, so the card count
  // alone would accept them. In the last case the surface 11.5 covers cell 1 (11) but not cell 2
  // (12).
  const bad_case cases[] = {
      {"WADRO_CHANNEL_LAKE_FILE\nLAKE 1 13 0\nLAKE 2 20 0\n", " WADRO_OVERLAND_LAKE_FILE card.\n"},
      {"WADRO_OVERLAND_LAKE_FILE\n", "No LAKE cards encountered before end of file.\n"},
      {"WADRO_OVERLAND_LAKE_FILE\nLAKE 1 13 0\n", "Expected 2 LAKE cards, read 1\n"},
      {"WADRO_OVERLAND_LAKE_FILE\nLAKE 1 13 0\nLAKE 99 20 0\n", "lake number 99"},
      {"WADRO_OVERLAND_LAKE_FILE\nLAKE 1 13 0\nLAKE 1 20 0\n", "more than one LAKE card"},
      {"WADRO_OVERLAND_LAKE_FILE\nLAKE 1 11.5 0\nLAKE 2 20 0\n",
       "There is a lake cell in lake 1 that is above the initial lake water surface\n"},
  };
  for (const bad_case& k : cases) {
    SCOPED_TRACE(k.text);
    fresh_model();
    const std::string out = read_lakes(k.text);
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
  }
}

TEST_F(OverlandLakes, NegativeLakeNumberInTheMapIsRefused) {
  const std::string out = read_lakes("WADRO_OVERLAND_LAKE_FILE\nLAKE 1 13 0\n",
                                     map_text("0 1 1 0\n0 0 0 0\n0 0 -1 0\n0 0 0 0\n"));
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Lake numbers may not be negative"), std::string::npos) << out;
}

TEST_F(LowSpots, SpotCardsAreReadInOrder) {
  read("LOWSPOT\nSPOT 1 2 4 0.5 101.25\nnot a card\nspot 4 4 8 1.5 99\n", true);
  // The lower-case "spot" counts as a card and the line "not a card" is skipped, which leaves two.
  ASSERT_EQ(count, 2);
  ASSERT_EQ(spots.size(), 3u);
  EXPECT_EQ(spots[1].row, 1);
  EXPECT_EQ(spots[1].col, 2);
  EXPECT_EQ(spots[1].direction, 4);
  EXPECT_DOUBLE_EQ(spots[1].width_fraction, 0.5);
  EXPECT_DOUBLE_EQ(spots[1].elevation, 101.25);
  EXPECT_EQ(spots[2].direction, 8);
  // The card has no field for the flow, so it stays 0.
  EXPECT_DOUBLE_EQ(spots[2].flow, 0.0);
}

TEST_F(LowSpots, BadFilesStopTheRun) {
  EXPECT_NE(read("LOWSPOT\n", false).find("No SPOT cards encountered before end of file.\n"), std::string::npos);
  // Without this reset the 1 left by the previous read would satisfy the fatal check in the next
  // one, even if that read reported nothing.
  global_error = error_record{};
  EXPECT_NE(read("LOWSPOTS\nSPOT 1 1 1 1 1\n", false).find("does not start with the LOWSPOT card.\n"),
            std::string::npos);
  global_error = error_record{};
  EXPECT_NE(read("LOWSPOT\nSPOT 5 1 1 1 1\n", false).find("outside the grid"), std::string::npos);
}

TEST_F(OverlandLakes, DikeMapThenLowSpots) {
  testing::internal::CaptureStdout();
  read_fixture_cells();
  m->dike_map_on = 1;
  m->dike_map = write("dikes.map", map_text("0 1 0 0\n2 0 0 0\n0 0 4 0\n0 0 0 0\n"));
  m->lowspot_file_on = 1;
  // Row 3, column 3 is cell 7, the cell to which the dike map gives 4.
  m->lowspot_file = write("spots.txt", "LOWSPOT\nSPOT 3 3 4 0.5 16.5\n");
  testing::internal::CaptureStderr();
  read_dike_map(*m);
  testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_NE(out.find("reading overland flow dike map from file: "), std::string::npos);
  EXPECT_EQ(m->dike_mask[1], 1);
  EXPECT_EQ(m->dike_mask[3], 2);
  EXPECT_EQ(m->dike_mask[7], 4);
  EXPECT_EQ(m->num_lowspots, 1);
  EXPECT_DOUBLE_EQ(m->lowspots[1].elevation, 16.5);

  // A missing low-spot file is reported with its own name after the dikes.
  m->lowspot_file = "no_spots.txt";
  // The flag was still 0 after the first pass, so the 1 checked below comes from this call.
  out = capture(read_dike_map);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Can't open input dike mask file named: no_spots.txt\n"), std::string::npos) << out;
}
