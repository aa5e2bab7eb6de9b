// Surface parameter maps, the overland boundary table and the special
// cells read from the mapping table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/text_format.h"
#include "input/boundaries.h"
#include "input/mapping_table.h"
#include "input/surface_maps.h"
#include "tests/input/grid_fixture.h"

namespace {

class SurfaceMaps : public grid_input_test {
 protected:
  // A mapping table with one block over an index map named "Cells" that
  // gives cells 1 to 6 id 1 and cell 7 id 2.
  std::string mapping_table(const std::string& keyword, const std::string& row1, const std::string& row2) {
    // The ids follow the watershed's cells row by row, so the 2 in row 3, column 3 is cell 7.
    // Having one cell apart from the others lets a test see which table row a cell took.
    write("cells.idx", map_text("0 1 1 0\n1 1 1 0\n0 1 2 0\n0 0 0 0\n"));
    // Lays a row out in fixed columns: the id right-aligned in 6, a blank description of 80, then
    // the values from column 87. The buffer of 8 is enough for the one-digit ids used here.
    auto row = [](int id, const std::string& values) {
      char head[8];
      std::snprintf(head, sizeof head, "%6d", id);
      return std::string(head) + std::string(80, ' ') + values + "\n";
    };
    return write("table.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"" + (dir_ / "cells.idx").string() +
                                  "\" Cells\n" + keyword + " Cells\nNUM_IDS 2\nID  DESCRIPTION  VALUES\n" +
                                  row(1, row1) + row(2, row2));
  }
  // The check pass must run after the table is written and before a reader is called: it fills
  // mapping_block_found, by which a block is known to be present.
  void use_mapping_table(const std::string& path) {
    m->mapping_table_on = 1;
    m->mapping_table = path;
    check_mapping_tables(path, m->mapping_block_found, 0, 1);
  }
};

}  // namespace

TEST_F(SurfaceMaps, ManningNOfZeroInAMapNamesTheCell) {
  read_fixture_cells();
  m->roughness_map_on = 1;
  // The zero in row 3, column 2 is cell 6. The other zeros lie outside the watershed and must not
  // be reported.
  m->roughness = write("n.map", map_text("0 0.03 0.03 0\n0.03 0.03 0.03 0\n0 0 0.03 0\n0 0 0 0\n"));
  // The test opens the map because read_roughness reads from a file that is already open; without
  // one it turns to the mapping table, as a test below shows.
  ASSERT_TRUE(file_open(m->roughness_map_file, m->roughness, "r"));
  const std::string out = capture(read_roughness);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Overland Manning n=0 at grid cell 6.  Program terminating.\n"), std::string::npos) << out;
}

// Without a usable roughness the run stops saying what to fix: the cards
// that are missing, or the value MANNING_N gives, naming the project file.
TEST_F(SurfaceMaps, MissingOrZeroManningNSaysWhatToFix) {
  struct fix_case {
    int given;
    double n;
    std::string says;
  };
  // The two cases differ in whether the card was given: without it the message lists the cards
  // that could supply a roughness, with it the message quotes the value.
  const fix_case cases[] = {
      {0, 0.0,
       "Error: the project file minimal.prj gives no overland roughness: the card MANNING_N (a uniform Manning n, "
       "e.g. MANNING_N 0.06) or ROUGHNESS (a roughness map, or the ROUGHNESS table of the MAPPING_TABLE) is "
       "missing.\n"},
      {1, -0.02, "Error: MANNING_N in the project file minimal.prj gives -0.02; a Manning n must be above 0.000001.\n"},
  };
  for (const fix_case& k : cases) {
    SCOPED_TRACE(k.says);
    fresh_model();
    read_fixture_cells();
    m->project_path = "minimal.prj";
    m->manning_n_on = k.given;
    m->manning_n = k.n;
    const std::string out = capture(read_roughness);
    EXPECT_EQ(global_error.fatal, 1);
    // The general line, the advice and the exit line are searched as one text, so their order and
    // adjacency are checked as well.
    EXPECT_NE(out.find(format_text("\nInvalid spatially uniform overland flow Manning n value=%lf\n", k.n) + k.says +
                       "WADRO exiting.\n"),
              std::string::npos)
        << out;
  }
}

TEST_F(SurfaceMaps, UniformManningNMustExceedOneMillionth) {
  struct n_case {
    double n;
    bool ok;
  };
  // The limit itself is refused: 0.000001 fails and 1.1e-6 passes. A roughness accepted this way
  // is given to the cells unchanged, with an exponent of 0.
  for (const n_case k : {n_case{0.000001, false}, n_case{0.0, false}, n_case{1.1e-6, true}, n_case{0.05, true}}) {
    SCOPED_TRACE(k.n);
    fresh_model();
    read_fixture_cells();
    m->manning_n = k.n;
    const std::string out = capture(read_roughness);
    EXPECT_EQ(global_error.fatal, k.ok ? 0 : 1);
    if (k.ok) {
      EXPECT_DOUBLE_EQ(m->dist_rough[4], k.n);
      EXPECT_DOUBLE_EQ(m->roughness_exp[4], 0.0);
    } else {
      EXPECT_NE(out.find("Invalid spatially uniform overland flow Manning n value="), std::string::npos) << out;
    }
  }
}

TEST_F(SurfaceMaps, RoughnessAndExponentFromTheMappingTable) {
  read_fixture_cells();
  use_mapping_table(mapping_table("ROUGHNESS", "0.04", "0.1"));
  // The switch asks for a roughness map, but no file has been opened, which sends the reader to
  // the ROUGHNESS block. Cell 1 has id 1 and takes 0.04, cell 7 has id 2 and takes 0.1.
  m->roughness_map_on = 1;  // no map file open: the table is used
  const std::string out = capture(read_roughness);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_DOUBLE_EQ(m->dist_rough[1], 0.04);
  EXPECT_DOUBLE_EQ(m->dist_rough[7], 0.1);
  EXPECT_DOUBLE_EQ(m->roughness_exp[7], 0.0);  // no ROUGH_EXP block
}

TEST_F(SurfaceMaps, RetentionIsConvertedToMetres) {
  read_fixture_cells();
  m->reten_depth_on = 1;
  // Maps hold the depth in millimetres: 5 becomes 5 / 1000 = 0.005 m.
  m->reten_depth = write("ret.map", map_text("5 5 5 5\n5 5 5 5\n5 5 5 5\n5 5 5 5\n"));
  ASSERT_TRUE(file_open(m->reten_depth_map_file, m->reten_depth, "r"));
  capture(read_retention);
  ASSERT_EQ(global_error.fatal, 0);
  for (int c = 1; c <= 7; ++c) EXPECT_DOUBLE_EQ(m->retent_dep[static_cast<std::size_t>(c)], 0.005);

  // Turns from the map to one uniform value, which is converted in the same way: 2 mm gives 0.002
  // m. The map's switch is cleared so that the two sources do not compete.
  m->reten_depth_on = 0;
  m->retention_uniform_on = 1;
  m->retention_value = 2.0;
  capture(read_retention);
  EXPECT_DOUBLE_EQ(m->retent_dep[3], 0.002);
}

TEST_F(SurfaceMaps, NegativeRetentionIsRefused) {
  read_fixture_cells();
  m->reten_depth_on = 1;
  // The negative depth stands in row 3, column 3, cell 7. The message gives it as -2 mm, the
  // number the user wrote, not the converted depth.
  m->reten_depth = write("ret.map", map_text("0 5 5 0\n5 5 5 0\n0 5 -2 0\n0 0 0 0\n"));
  ASSERT_TRUE(file_open(m->reten_depth_map_file, m->reten_depth, "r"));
  std::string out = capture(read_retention);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Error: the retention depth of grid cell 7 is negative (-2 mm).  Program terminating.\n"),
            std::string::npos)
      << out;

  // Clears the first refusal, so that the second one has to be raised anew. A uniform value is the
  // same everywhere, so it is reported for cell 1.
  global_error = error_record{};
  m->reten_depth_on = 0;
  m->retention_uniform_on = 1;
  m->retention_value = -1.0;  // RETEN_DEPTH -1
  out = capture(read_retention);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Error: the retention depth of grid cell 1 is negative (-1 mm)."), std::string::npos) << out;
}

TEST_F(SurfaceMaps, BlockageFacesGoToEntriesOneToFour) {
  m->ovr_flow_block_on = 1;
  read_fixture_cells();
  // Of the five values the first is the blocked share of the cell area and goes to ovr_block_frac.
  // The other four go to entries 1 to 4 of ovr_flow_block_frac, so value k + 1 belongs to face k,
  // and entry 0 stays 0.
  use_mapping_table(mapping_table("OVR_FLOW_BLOCK", "0.5 0.1 0.2 0.3 0.4", "0.25 1 0.6 0.7 0.8"));
  const std::string out = capture(read_overland_blockage);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_DOUBLE_EQ(m->ovr_block_frac[1], 0.5);
  EXPECT_DOUBLE_EQ(m->ovr_block_frac[7], 0.25);
  const double faces7[5] = {0.0, 1.0, 0.6, 0.7, 0.8};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_DOUBLE_EQ(m->ovr_flow_block_frac[1][k], 0.1 * k);
    EXPECT_DOUBLE_EQ(m->ovr_flow_block_frac[7][k], faces7[k]);
  }
  EXPECT_DOUBLE_EQ(m->ovr_flow_block_frac[7][0], 0.0);
}

TEST_F(SurfaceMaps, BlockageFractionsOutsideZeroToOneAreRefused) {
  struct block_case {
    const char* row2;  // the values of id 2 (cell 7)
    const char* message;
  };
  // The position of the bad value picks the name in the message: value 1 is the area, value 3 the
  // east face (entry 2) and value 5 the west face (entry 4). Both ends of the range from 0 to 1
  // are tried.
  const block_case cases[] = {
      {"1.5 0 0 0 0", "Error: the blocked fraction of the cell area of grid cell 7 is 1.5;"},
      {"-0.1 0 0 0 0", "Error: the blocked fraction of the cell area of grid cell 7 is -0.1;"},
      {"0 0 2 0 0", "Error: the blocked fraction of the east face of grid cell 7 is 2;"},
      {"0 0 0 0 -1", "Error: the blocked fraction of the west face of grid cell 7 is -1;"},
  };
  for (const block_case& k : cases) {
    SCOPED_TRACE(k.row2);
    fresh_model();
    m->ovr_flow_block_on = 1;
    read_fixture_cells();
    // Row 1 is all zeros, which is allowed, so the refusal has to come from cell 7.
    use_mapping_table(mapping_table("OVR_FLOW_BLOCK", "0 0 0 0 0", k.row2));
    const std::string out = capture(read_overland_blockage);
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
  }
}

TEST_F(SurfaceMaps, SnowRoughnessKeepsACopyUnlessDarcyFlowIsOn) {
  read_fixture_cells();
  // The roughness must be read first, since setup_snow_roughness copies dist_rough as it stands at
  // that moment.
  capture(read_roughness);
  m->snow_roughness_on = 1;
  m->run_params.snow_roughness = 0.2;
  capture(setup_snow_roughness);
  EXPECT_DOUBLE_EQ(m->snow_manning_n, 0.2);
  EXPECT_EQ(m->dist_rough_copy, m->dist_rough);

  // With both options on, the Darcy option wins: the snow roughness switch is turned off and a
  // message says so, without an error being checked for here.
  m->snow_darcy_on = 1;
  const std::string out = capture(setup_snow_roughness);
  EXPECT_EQ(m->snow_roughness_on, 0);
  EXPECT_NE(out.find("Darcy still turned on."), std::string::npos);
}

TEST_F(SurfaceMaps, OverlandBoundaryTypesAreTheIntegerParts) {
  read_fixture_cells();
  // The type is cut, not rounded: 6.9 gives 6. The value as written stays in boundary_value, and
  // the second number of the row goes to boundary_input.
  use_mapping_table(mapping_table("OVERLAND_BOUNDARY", "6.9 3", "2 101.5"));
  m->ov_boundary_on = 1;
  const std::string out = capture(read_overland_boundary);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m->boundary_type[1], 6);
  EXPECT_EQ(m->boundary_type[7], 2);
  EXPECT_DOUBLE_EQ(m->boundary_value[1], 6.9);
  EXPECT_DOUBLE_EQ(m->boundary_input[7], 101.5);
  // Type 6 cells made the rating curves be read.
  EXPECT_EQ(m->face_dir.size(), 4u);
  EXPECT_EQ(m->face_head.size(), 4u);
  // Cells count from 1, so the curves have 7 + 1 = 8 entries.
  EXPECT_EQ(m->boundary_rating_curves.size(), 8u);
}

TEST_F(SurfaceMaps, OverlandBoundaryWithoutTableIsCode84) {
  read_fixture_cells();
  m->ov_boundary_on = 1;
  capture(read_overland_boundary);
  // The missing table is recorded as a code but does not stop the run at this point, so a caller
  // must look at the code after the read.
  EXPECT_EQ(global_error.code, 84);
  EXPECT_EQ(global_error.fatal, 0);  // the driver's check reports it

  global_error = error_record{};
  // ov_boundary_on is still 1 from above. The XY input switch is what makes the absent table
  // acceptable, and the types are then still allocated and stay 0.
  m->xybdyinput_ovdep_on = 1;  // XY boundary input alone: no code
  capture(read_overland_boundary);
  EXPECT_EQ(global_error.code, 0);
  EXPECT_EQ(m->boundary_type[3], 0);
}

TEST_F(SurfaceMaps, WetlandsNeedTheirBlock) {
  read_fixture_cells();
  // The mapping table switch alone is not enough. No block has been found yet, so wetlands stay
  // off and no mask is allocated.
  m->mapping_table_on = 1;
  capture(read_wetland_map);
  EXPECT_EQ(m->wetland_on, 0);
  EXPECT_TRUE(m->wetland_mask.empty());

  use_mapping_table(mapping_table("WETLAND_PROPERTIES", "1 2 3 4 5 6 7", "1 1 1 1 1 1 1"));
  const std::string out = capture(read_wetland_map);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_EQ(m->wetland_on, 1);
  EXPECT_NE(out.find("Simulating wetlands\n"), std::string::npos);
  // The mask holds the table id of each cell, not a yes or no: cell 7 has id 2. The ids lead to
  // the rows of wetlands.
  EXPECT_EQ(m->wetland_mask[1], 1);
  EXPECT_EQ(m->wetland_mask[7], 2);
  ASSERT_GE(m->wetlands.size(), 2u);
  EXPECT_EQ(m->wetlands[1].values.size(), 8u);
  // The depth is the first value of the row but stands at index 0. It is converted from
  // millimetres: 1 becomes 0.001.
  EXPECT_DOUBLE_EQ(m->wetlands[1].values[0], 0.001);
}

// Each value column of the two blocks has its range; the TYPE of an
// OVERLAND_BOUNDARY row chooses what its VALUE is (unused values are free).
TEST_F(SurfaceMaps, BoundaryAndWetlandValuesOutsideTheirRangesAreRefused) {
  struct range_case {
    const char* keyword;
    const char* row1;
    const char* row2;
    const char* refusal;  // "" when the rows are taken
  };
  // For a boundary the whole part of TYPE selects the rule for VALUE, so 7.5 is judged as type 7
  // and 20000 exceeds its limit of 10000, while -5 passes with type 99 and -1e9 with 8.2. In the
  // last wetland case values 2 and 7 are negative and still taken, and 0 is allowed for the depths
  // and coefficients. Only the Manning value, 0.1 there, must be above 0.
  const range_case cases[] = {
      {"OVERLAND_BOUNDARY", "12 0", "2 101.5",
       "line 6: TYPE (value 1) of row 1 (id 1) of table OVERLAND_BOUNDARY is 12; a boundary type (its whole part) is "
       "0 to 9, or 99"},
      {"OVERLAND_BOUNDARY", "2 101.5", "-1 0", "line 7: TYPE (value 1) of row 2 (id 2) of table OVERLAND_BOUNDARY is -1;"},
      {"OVERLAND_BOUNDARY", "1 -0.01", "2 101.5",
       "VALUE (value 2) of row 1 (id 1) of table OVERLAND_BOUNDARY is -0.01; with TYPE 1 it is the slope of the outflow, "
       "0 or more."},
      {"OVERLAND_BOUNDARY", "2 1e6", "2 101.5",
       "VALUE (value 2) of row 1 (id 1) of table OVERLAND_BOUNDARY is 1e+06; with TYPE 2 it is the water-surface "
       "elevation held on the cell, within +-100000 m."},
      {"OVERLAND_BOUNDARY", "3 0", "2 101.5",
       "VALUE (value 2) of row 1 (id 1) of table OVERLAND_BOUNDARY is 0; with TYPE 3 it is the id of a "
       "TIME_SERIES_INDEX row, 1 to 10000 (its whole part)."},
      {"OVERLAND_BOUNDARY", "7.5 20000", "2 101.5",
       "is 20000; with TYPE 7 it is the id of a RATINGCURVES row, 1 to 10000"},
      {"OVERLAND_BOUNDARY", "99 -5", "8.2 -1e9", ""},
      {"WETLAND_PROPERTIES", "-1 2 3 4 5 6 7", "1 1 1 1 1 1 1",
       "line 6: DEPTH (value 1) of row 1 (id 1) of table WETLAND_PROPERTIES is -1; a threshold depth is 0 or more."},
      {"WETLAND_PROPERTIES", "1 2 -3 4 5 6 7", "1 1 1 1 1 1 1",
       "SEEP_COEFF (value 3) of row 1 (id 1) of table WETLAND_PROPERTIES is -3; a seepage coefficient is 0 or more."},
      {"WETLAND_PROPERTIES", "1 2 3 -4 5 6 7", "1 1 1 1 1 1 1", "VEG_DEPTH (value 4) of row 1 (id 1)"},
      {"WETLAND_PROPERTIES", "1 2 3 4 -5 6 7", "1 1 1 1 1 1 1", "LINEAR_COEFF (value 5) of row 1 (id 1)"},
      {"WETLAND_PROPERTIES", "1 2 3 4 5 6 7", "1 1 1 1 1 0 1",
       "line 7: MANNING_N (value 6) of row 2 (id 2) of table WETLAND_PROPERTIES is 0; a Manning roughness lies above "
       "0."},
      {"WETLAND_PROPERTIES", "0 -2 0 0 0 0.1 -7", "1 1 1 1 1 1 1", ""},
  };
  for (const range_case& k : cases) {
    SCOPED_TRACE(std::string(k.keyword) + " " + k.row1 + " / " + k.row2);
    // A new model for each case keeps the blocks found and the arrays read for one keyword from
    // reaching the next.
    fresh_model();
    read_fixture_cells();
    use_mapping_table(mapping_table(k.keyword, k.row1, k.row2));
    const bool boundary = std::string(k.keyword) == "OVERLAND_BOUNDARY";
    m->ov_boundary_on = boundary ? 1 : 0;
    // Both readers have the same signature, so the keyword can pick one. Each takes its ranges
    // from its own block, which is why the table must be built with the matching keyword.
    const std::string out = capture(boundary ? read_overland_boundary : read_wetland_map);
    if (*k.refusal == '\0') {
      EXPECT_EQ(global_error.fatal, 0) << out;
      continue;
    }
    EXPECT_EQ(global_error.fatal, 1) << out;
    // The file and card are searched apart from the refusal, because some of the expected texts
    // start in the middle of the message.
    EXPECT_NE(out.find("table.cmt (card MAPPING_TABLE), "), std::string::npos) << out;
    EXPECT_NE(out.find(k.refusal), std::string::npos) << out;
  }
}
