// Tying the superlink network to the grid.
#include <gtest/gtest.h>

#include <string>

#include "input/lumped_files.h"
#include "input/superlink_pipes.h"
#include "tests/input/grid_fixture.h"

namespace {

// Sets up a network in memory, so that the tie to the grid can be tested apart from the parser.
// The last two tests go through read_superlink_pipes instead.
class SuperlinkPipes : public grid_input_test {
 protected:
  // Two superjunctions and one superlink of two nodes, as the network
  // parser leaves them.
  void network(int junction_row, int node_row) {
    // The arrays count from 1 and entry 0 is padding. Node arrays are indexed by node, then
    // superlink. Junction 1 at row 2, column 3 and node 1 at row 1, column 2 are fixed on cells of
    // the watershed; the two arguments move junction 2 in column 1 and node 2 in column 4.
    m->storm_sewer_on = 1;
    m->num_superjunctions = 2;
    m->num_superlinks = 1;
    m->superlink_node_dim = 2;
    m->superjunct_i = {0, 2, junction_row};
    m->superjunct_j = {0, 3, 1};
    m->inlet_type.reset(3, 2);
    m->superlink_cnodes = {0, 1};
    m->superlink_node_i.reset(3, 1);
    m->superlink_node_j.reset(3, 1);
    m->superlink_node_i[1][1] = 1;
    m->superlink_node_j[1][1] = 2;
    m->superlink_node_i[2][1] = node_row;
    m->superlink_node_j[2][1] = 4;
  }
  // Does not clear global_error, so a test that calls it twice must do so in between.
  std::string tie() {
    testing::internal::CaptureStdout();
    tie_superlink_to_grid(*m);
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace

// Cells are numbered row by row inside the watershed: columns 2 and 3 of row 1 are cells 1 and 2,
// columns 1 to 3 of row 2 are 3 to 5. Junction 1 therefore gets 5 and node 1 gets 1. A place in
// the grid but outside the watershed is no error and gets 0.
TEST_F(SuperlinkPipes, JunctionsAndNodesGetTheirCells) {
  read_fixture_cells();
  network(1, 1);
  const std::string out = tie();
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_NE(out.find("read superlink pipe file, 2 junctions, 1 links\n"), std::string::npos);
  EXPECT_EQ(m->superlink_junc_gnum[1], 5);
  EXPECT_EQ(m->superlink_junc_gnum[2], 0);  // row 1, column 1: outside the watershed
  EXPECT_EQ(m->superlink_node_gnum[1][1], 1);
  EXPECT_EQ(m->superlink_node_gnum[2][1], 0);
  EXPECT_EQ(m->flow_to_superlink.rows(), 2);  // one row per node of the longest superlink
  EXPECT_EQ(m->flow_to_superlink.cols(), 2);
}

TEST_F(SuperlinkPipes, RowsOutsideTheGridAreRefused) {
  read_fixture_cells();
  // The grid has 4 rows, so row 5 is refused, unlike row 1, column 1 above, which merely has no
  // cell.
  network(5, 1);
  std::string out = tie();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("superjunction 2 at row 5, column 1, outside the grid"), std::string::npos) << out;

  // The error of the first refusal would otherwise still be set and satisfy the next check by
  // itself.
  global_error = error_record{};
  network(1, -2);
  out = tie();
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("node 2 of superlink 1 at row -2"), std::string::npos) << out;
}

TEST_F(SuperlinkPipes, MissingNetworkFileIsCode4) {
  read_fixture_cells();
  m->storm_sewer_on = 1;
  m->storm_sewer = "no_network.txt";
  // Set to a value other than 0, so that the 0 found afterwards shows that the failed open cleared
  // it.
  m->gw_step_flag = 3;
  read_superlink_pipes(*m);
  EXPECT_EQ(m->gw_step_flag, 0);
  EXPECT_EQ(global_error.code, 4);
  EXPECT_EQ(global_error.file_kind, "superlink input file");
  EXPECT_TRUE(m->superlink_junc_gnum.empty());
}

TEST_F(SuperlinkPipes, LumpedSchemeFilesAndLinkMap) {
  read_fixture_cells();
  struct open_case {
    void (*reader)(model&);
    void (*set)(model&);
    const char* message;
  };
  const open_case cases[] = {
      {open_sacramento_file,
       [](model& x) {
         x.sacramento_on = 1;
         x.sacramento = "no_sac.txt";
       },
       "Cannot open Sacramento input parameter file: no_sac.txt\n"},
      {open_conceptual_gw_file,
       [](model& x) {
         x.conceptual_gw_on = 1;
         x.conceptual_gw = "no_cgw.txt";
       },
       "Cannot open Conceptual GW input parameter file: no_cgw.txt\n"},
      {read_link_map,
       [](model& x) {
         x.chan_explicit_on = 1;
         x.conceptual_gw_on = 1;
         x.links_file = "no_links.map";
       },
       "Cannot open link file: no_links.map\n"},
  };
  // The model is not renewed between cases, so switches stay on. The successful read of a link map
  // below relies on the two that the last case sets.
  for (const open_case& k : cases) {
    SCOPED_TRACE(k.message);
    global_error = error_record{};
    k.set(*m);
    const std::string out = capture(k.reader);
    EXPECT_EQ(global_error.fatal, 1);
    EXPECT_NE(out.find(k.message), std::string::npos) << out;
  }

  global_error = error_record{};
  m->data.assign(mask_elements(4, 4), 0);
  // Read row by row over the watershed, the map gives cells 1 to 7 the links 3, 3, 2, 2, 3, 1, 1.
  // The array links below has an extra 0 in front because cells count from 1, and con_node has 7 +
  // 1 = 8 entries for the same reason.
  m->links_file = write("links.map", map_text("0 3 3 0\n2 2 3 0\n0 1 1 0\n0 0 0 0\n"));
  const std::string out = capture(read_link_map);
  ASSERT_EQ(global_error.fatal, 0) << out;
  const int links[] = {0, 3, 3, 2, 2, 3, 1, 1};
  for (int c = 1; c <= 7; ++c) EXPECT_EQ(m->con_link[static_cast<std::size_t>(c)], links[c]);
  EXPECT_EQ(m->con_node.size(), 8u);
}

TEST_F(SuperlinkPipes, NetworkFileIsReadAndTiedToTheGrid) {
  read_fixture_cells();
  m->storm_sewer_on = 1;
  m->superlink_c_opt_on = 1;
  m->storm_sewer = write("drains.net",
                         "CONNECT 1 1 2\n"
                         "SJUNC 1 101 99 1 1 1 2 0.6 0.6\n"
                         "SJUNC 2 100 98 1 12 2 3 0 0\n"
                         "SLINK 1 1\n"
                         "NODE 1 101 99 0 1 1 2 0.6 0.6\n"
                         "NODE 2 100 98.5 0 0 2 2 0 0\n"
                         "PIPE 1 1 0.5 0 0.0125 0.013 40 0 0\n");
  // The grid pipe file is optional: when it cannot be opened a notice is printed and the run goes
  // on.
  m->grid_pipe = "no_grid_pipe.gpi";
  const std::string out = capture(read_superlink_pipes);
  ASSERT_EQ(global_error.fatal, 0) << out;
  EXPECT_NE(out.find("\n No grid pipe file found"), std::string::npos);
  // The file gives one pipe between two nodes, but the reader divides it, so the superlink ends up
  // with nodes 1 to 7. The file's NODE 2 at row 2, column 2 becomes node 7 and gets cell 4, and
  // the nodes put between have no place in the grid.
  EXPECT_EQ(m->superlink_cnodes[1], 6);
  EXPECT_EQ(m->superlink_junc_gnum[1], 1);
  EXPECT_EQ(m->superlink_junc_gnum[2], 5);
  EXPECT_EQ(m->superlink_node_gnum[1][1], 1);
  EXPECT_EQ(m->superlink_node_gnum[4][1], 0);  // an interior node has no cell
  EXPECT_EQ(m->superlink_node_gnum[7][1], 4);

  // A format error ends the run.
  fresh_model();
  read_fixture_cells();
  m->storm_sewer_on = 1;
  m->storm_sewer = write("bad.net", "CONNECT 1 1 2\nSJUNC 1 1 1 1 1 1 1 0 0\nSJUNC 2 1 1 1 1 1 1 0 0\n"
                                    "SLINK 1 1\nNODE 1 1 1 0 0 0 0 0 0\nNODE 2 1 1 0 0 0 0 0 0\n"
                                    "PIPE 1 7 0.5 0 0.01 0.013 40 0 0\n");
  const std::string bad = capture(read_superlink_pipes);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(bad.find("Error: pipe cross-section type not valid: node 1 link 1.\n(file "), std::string::npos) << bad;
  // The tie to the grid is not reached after a format error, so its arrays stay empty.
  EXPECT_TRUE(m->superlink_junc_gnum.empty());
}
