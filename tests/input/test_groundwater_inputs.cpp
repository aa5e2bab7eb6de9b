// Groundwater boundary types, static fluxes, aquifer parameters and the
// listed well cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "input/grid_readers.h"
#include "input/mapping_table.h"
#include "tests/input/grid_fixture.h"

namespace {

// Checks how read_groundwater_inputs turns boundary types, static fluxes, aquifer parameters and
// well cells into per-cell arrays of the model, and which bad inputs it refuses. The fixture
// prepares a run with uniform porosity and conductivity and an open boundary map; a test then
// changes one input, writes its flux table and calls the reader. Results are read from the shared
// model m and from global_error, whose fatal flag marks a refusal. Active cells are numbered from
// 1 along the rows, so row 1 holds cells 1 and 2, row 2 cells 3 to 5 and row 3 cells 6 and 7.
class GroundwaterInputs : public grid_input_test {
 protected:
  // GW on over 10 m cells; cells 1 and 2 are static flux cells (type 6).
  void prepare() {
    m->water_table_on = 1;
    m->gw_on = 1;
    read_fixture_cells();
    m->grid_size = 10.0;
    m->gw_boundfile = write("gw.bnd", map_text("0 6 6 0\n1 1 1 0\n0 1 1 0\n0 0 0 0\n"));
    // A failed ASSERT here leaves only prepare(), not the test that called it, so the caller would
    // run on with the uniform values below still unset.
    ASSERT_TRUE(file_open(m->gw_boundary_file, m->gw_boundfile, "r"));
    m->gw_unif_porosity_on = 1;
    m->gw_unif_porosity = 0.3;
    m->gw_unif_hycond_on = 1;
    m->gw_unif_hycond = 3.6;
  }
  // Reads the groundwater inputs with `text` as the well location list;
  // the console text.
  std::string read_well_list(const std::string& text) {
    prepare();
    m->gw_fluxboundtable = write("flux.tbl", "0\n");
    m->gw_well_level_on = 1;
    m->out_well_location = write("wells.txt", text);
    // ASSERT_TRUE returns without a value and so compiles only in void functions; this one returns
    // the console text, hence ADD_FAILURE, which records the failure and goes on.
    if (!file_open(m->well_location_file, m->out_well_location, "r")) ADD_FAILURE() << "wells.txt does not open";
    return capture(read_groundwater_inputs);
  }
};

}  // namespace

TEST_F(GroundwaterInputs, StaticFluxesAndConductivityInSiUnits) {
  prepare();
  // The first line is the row count, then each row gives row, column and flux in m3/day. Row 1,
  // columns 2 and 3 are cells 1 and 2, the two of type 6.
  m->gw_fluxboundtable = write("flux.tbl", "2\n1 2 86400\n1 3 -43200.0\n");
  read_groundwater_inputs(*m);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m->gw_static_cells, 2);
  EXPECT_EQ(m->gwbound[1], 6);
  EXPECT_EQ(m->gwbound[3], 1);
  // 86,400 m3/day is 1 m3/s; spread over the 100 m2 of the cell it becomes 0.01 m/s. The sign is
  // kept, so -43,200 gives -0.005.
  EXPECT_DOUBLE_EQ(m->gw_static_flux[1], 0.01);  // 86,400 m3/day on a 10 m cell
  EXPECT_DOUBLE_EQ(m->gw_static_flux[2], -0.005);
  EXPECT_DOUBLE_EQ(m->gw_static_flux[3], 0.0);
  for (int c = 1; c <= 7; ++c) {
    // 3.6 cm/h is 0.036 m in 3,600 s, or 1e-5 m/s. The tolerance is absolute and has to be far
    // below that value to mean anything.
    EXPECT_NEAR(m->gw_hyd_cond[c], 1e-5, 1e-20);  // 3.6 cm/h
    EXPECT_EQ(m->gw_hyd_cond_copy[c], m->gw_hyd_cond[c]);
    EXPECT_DOUBLE_EQ(m->gw_porosity_copy[c], 0.3);
    EXPECT_DOUBLE_EQ(m->gw_storage_coeff[c], 0.3);  // the storage coefficient starts at the porosity
    EXPECT_DOUBLE_EQ(m->gw_cell_dx[c], 10.0);
    EXPECT_DOUBLE_EQ(m->gw_cell_dy[c], 10.0);
  }
}

TEST_F(GroundwaterInputs, FluxTableIsReadWithoutTypeSixCellsWhenSwitchedOn) {
  prepare();
  // prepare() has already opened a boundary map with type 6 cells, so that file is closed before
  // the same file object is opened on a map that has none.
  file_close_checked(m->gw_boundary_file);
  m->gw_boundfile = write("gw1.bnd", map_text("0 1 1 0\n1 1 1 0\n0 1 1 0\n0 0 0 0\n"));
  ASSERT_TRUE(file_open(m->gw_boundary_file, m->gw_boundfile, "r"));
  m->gw_fluxboundtable_on = 1;
  m->gw_fluxboundtable = write("flux.tbl", "1\n3 3 8640\n");
  read_groundwater_inputs(*m);
  ASSERT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m->gw_static_cells, 1);  // the table's row count replaces the count
  // Row 3, column 3 is cell 7: 8,640 m3/day is 0.1 m3/s, and over 100 m2 that is 0.001 m/s.
  EXPECT_DOUBLE_EQ(m->gw_static_flux[7], 0.001);
}

TEST_F(GroundwaterInputs, BadStaticFluxTablesAreRefused) {
  struct case_t {
    const char* text;
    const char* message;
  };
  // The first two cases fail on the cell a row names, the third on a count larger than the rows
  // present, and the last two on the count line itself, before a row is read.
  const case_t cases[] = {
      {"1\n1 1 5.0\n", "which is not a cell of the watershed"},  // inactive cell
      {"1\n9 2 5.0\n", "which is not a cell of the watershed"},  // outside the grid
      {"3\n1 2 5.0\n", "ends after 1 of its 3 rows"},
      {"-2\n", "line 1: the number of rows is -2; it must lie between 0 and the 7 cells of the watershed"},
      {"x\n", "line 1: the number of rows is \"x\", not a whole number; the table does not begin with its number"},
  };
  for (const case_t& k : cases) {
    SCOPED_TRACE(k.text);
    fresh_model();
    prepare();
    m->gw_fluxboundtable = write("bad.tbl", k.text);
    const std::string out = capture(read_groundwater_inputs);
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
  }
}

// A cell the aquifer does not solve (type 5, excluded) may hold a
// conductivity or porosity of 0; any other cell needs a value above 0.
TEST_F(GroundwaterInputs, ZeroConductivityOrPorosityOnlyInExcludedCells) {
  const char* kinds[] = {"conductivity", "porosity"};
  for (const char* kind : kinds) {
    for (const int type : {5, 1}) {
      SCOPED_TRACE(std::string(kind) + " in a cell of type " + std::to_string(type));
      // The error state must not carry over between rounds: porosity with type 5 expects fatal 0
      // straight after the conductivity round with type 1, which ends with fatal 1.
      fresh_model();
      prepare();
      file_close_checked(m->gw_boundary_file);
      m->gw_boundfile =
          write("gw5.bnd", map_text("0 1 1 0\n" + std::to_string(type) + " 1 1 0\n0 1 1 0\n0 0 0 0\n"));
      ASSERT_TRUE(file_open(m->gw_boundary_file, m->gw_boundfile, "r"));
      m->gw_fluxboundtable = write("flux.tbl", "0\n");
      const std::string values = map_text("0 0.3 0.3 0\n0 0.3 0.3 0\n0 0.3 0.3 0\n0 0 0 0\n");  // cell 3 holds 0
      if (std::string(kind) == "conductivity") {
        // The uniform value from prepare() stays switched on. The zero is still reported for type
        // 1, which shows that the map is used when both are given; the porosity branch relies on
        // the same order.
        m->gw_hycond_map_on = 1;
        m->gw_hycond_map = write("k0.map", values);
        ASSERT_TRUE(file_open(m->gw_hycond_file, m->gw_hycond_map, "r"));
      } else {
        m->gw_porosity_map_on = 1;
        m->gw_porosity_map = write("p0.map", values);
        ASSERT_TRUE(file_open(m->gw_porosity_file, m->gw_porosity_map, "r"));
      }
      const std::string out = capture(read_groundwater_inputs);
      EXPECT_EQ(global_error.fatal, type == 5 ? 0 : 1) << out;
      if (type != 5) {
        EXPECT_NE(out.find(std::string("Error: the aquifer's ") +
                           (std::string(kind) == "conductivity" ? "hydraulic conductivity" : "porosity") +
                           " of grid cell 3 (row 2, column 1) in map "),
                  std::string::npos)
            << out;
      }
    }
  }
}

TEST_F(GroundwaterInputs, MissingFluxTableStopsTheReader) {
  prepare();
  m->gw_fluxboundtable = "no_such.tbl";
  const std::string out = capture(read_groundwater_inputs);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("Can't open static flux table file: no_such.tbl\n"), std::string::npos);
  // The uniform 3.6 cm/h would have given 1e-5 here, so a zero proves that the reader returned
  // before it reached the conductivity.
  EXPECT_DOUBLE_EQ(m->gw_hyd_cond[1], 0.0);  // the rest is skipped
}

TEST_F(GroundwaterInputs, NoConductivitySourceIsCode126) {
  prepare();
  m->gw_unif_hycond_on = 0;
  m->gw_fluxboundtable = write("flux.tbl", "0\n");
  read_groundwater_inputs(*m);
  // With the uniform value off and no map or table given, the reader records a code but does not
  // raise the fatal flag, so a caller that looks only at fatal would miss it.
  EXPECT_EQ(global_error.code, 126);
  EXPECT_EQ(global_error.fatal, 0);  // left for the driver's check
}

TEST_F(GroundwaterInputs, ConductivityMapAndWellLevelCells) {
  prepare();
  m->gw_fluxboundtable = write("flux.tbl", "0\n");
  m->gw_hycond_map_on = 1;
  m->gw_hycond_map = write("k.map", map_text("0 3.6 7.2 0\n3.6 3.6 3.6 0\n0 3.6 3.6 0\n0 0 0 0\n"));
  ASSERT_TRUE(file_open(m->gw_hycond_file, m->gw_hycond_map, "r"));
  m->gw_well_level_on = 1;
  m->out_well_location = write("wells.txt", "2\n1 2\n3 3\n");
  ASSERT_TRUE(file_open(m->well_location_file, m->out_well_location, "r"));
  read_groundwater_inputs(*m);
  ASSERT_EQ(global_error.fatal, 0);
  // Cell 2 holds 7.2 cm/h in the map, twice the uniform 3.6 that is still switched on, so 2e-5 can
  // only come from the map.
  EXPECT_NEAR(m->gw_hyd_cond[2], 2e-5, 1e-20);
  EXPECT_EQ(m->gw_well_count, 2);
  // The lists count from 1 and element 0 is a filler, so two wells make three elements.
  EXPECT_EQ(m->well_row, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(m->well_column, (std::vector<int>{0, 2, 3}));
}

TEST_F(GroundwaterInputs, WellLevelCellOutsideTheGridIsRefused) {
  // The fixture grid has 4 rows, so row 5 is the first one past its edge.
  const std::string out = read_well_list("1\n5 2\n");
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("lies outside the grid"), std::string::npos);
}

TEST_F(GroundwaterInputs, OversizedWellCountIsRefusedBeforeTheListsAreMade) {
  // Two billion still fits a 32-bit int, so it is the limit on wells that stops this count and not
  // a failure to read the number.
  const std::string out = read_well_list("2000000000\n1 1\n");
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("wells.txt announces 2000000000 wells, more than the limit of 100000000."), std::string::npos)
      << out;
  // Empty lists, without even the filler element 0, show that the count was checked before they
  // were sized.
  EXPECT_TRUE(m->well_row.empty());
}

TEST_F(GroundwaterInputs, PorositySources) {
  // A GROUNDWATER table of conductivity and porosity: cells 1 to 6 have id
  // 1, cell 7 id 2.
  auto groundwater_table = [&] {
    write("cells.idx", map_text("0 1 1 0\n1 1 1 0\n0 1 2 0\n0 0 0 0\n"));
    auto row = [](int id, const std::string& values) {
      char head[8];
      // The id is padded to 6 characters, which with the closing null fits the 8 bytes of head.
      // The 80 blanks after it stand for the description column, so the values start at character
      // 87 of the line.
      std::snprintf(head, sizeof head, "%6d", id);
      return std::string(head) + std::string(80, ' ') + values + "\n";
    };
    m->mapping_table = write("gw.cmt", "WADRO_INDEX_MAP_TABLES\nINDEX_MAP \"" + (dir_ / "cells.idx").string() +
                                           "\" Cells\nGROUNDWATER Cells\nNUM_IDS 2\nID  DESCRIPTION  VALUES\n" +
                                           row(1, "7.2 0.25") + row(2, "7.2 0.35"));
    m->mapping_table_on = 1;
    check_mapping_tables(m->mapping_table, m->mapping_block_found, 0, 1);
  };
  auto conductivity_map = [&] {
    m->gw_hycond_map_on = 1;
    m->gw_hycond_map = write("k.map", map_text("0 3.6 3.6 0\n3.6 3.6 3.6 0\n0 3.6 3.6 0\n0 0 0 0\n"));
    ASSERT_TRUE(file_open(m->gw_hycond_file, m->gw_hycond_map, "r"));
  };

  // The conductivity from its own map, the porosity from the table: the
  // table is read for its porosity column.
  prepare();
  m->gw_fluxboundtable = write("flux.tbl", "0\n");
  // The uniform porosity has to be off here, or cells 1 and 7 could both get 0.3 in place of the
  // table's 0.25 and 0.35.
  m->gw_unif_porosity_on = 0;
  groundwater_table();
  conductivity_map();
  std::string out = capture(read_groundwater_inputs);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_NEAR(m->gw_hyd_cond[7], 1e-5, 1e-20);  // the map, not the table's 7.2
  EXPECT_DOUBLE_EQ(m->gw_porosity[1], 0.25);
  EXPECT_DOUBLE_EQ(m->gw_porosity[7], 0.35);
  EXPECT_DOUBLE_EQ(m->gw_storage_coeff[7], 0.35);

  // No porosity source and no Richards columns: a clear error.
  fresh_model();
  prepare();
  m->gw_fluxboundtable = write("flux.tbl", "0\n");
  m->gw_unif_porosity_on = 0;
  // Conductivity is supplied, so the missing porosity is the one thing left for the reader to
  // refuse.
  conductivity_map();
  out = capture(read_groundwater_inputs);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("the groundwater model has no porosity"), std::string::npos) << out;
}
