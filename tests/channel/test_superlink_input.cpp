// The storm-drain network file, its refinement into computational elements
// and the grid-pipe file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/superlink_input.h"
#include "core/errors.h"
#include "core/file_object.h"
#include "tests/input/grid_fixture.h"

namespace {

// Two superjunctions joined by one superlink of a single 40 m pipe, with a
// CR before every line feed and a record spread over a very long line.
std::string one_pipe(const std::string& pipe = "PIPE 1 1 0.5 0 0.0125 0.013 40 0 0") {
  return "Storm drains of the test grid\r\n"
         "CONNECT 1 1 2\r\n"
         "SJUNC 1 101.0 99.0 1.0 1 2 2 0.6 0.6\r\n"
         "SJUNC 2 100.5 98.0 1.5 12 2 3 0 0\r\n"
         "SLINK 1 1\r\n"
         "NODE 1 101.0 99.0 0.8 1 2 2 0.6 0.6\r\n"
         "NODE" + std::string(30000, ' ') + "2 100.5 98.5 0.5 10 2 3 0 0\r\n" +
         pipe + "\r\n";
}

// Two superjunctions and one superlink of the given pipe lengths (nodes
// along a straight fall of 0.01 per m from invert 100).
std::string pipes_of(const std::vector<double>& lengths) {
  std::string t = "CONNECT 1 1 2\nSJUNC 1 102 100 1 1 1 2 0.6 0.6\nSJUNC 2 90 80 1 12 3 2 0 0\n";
  t += format_text("SLINK 1 %d\n", static_cast<int>(lengths.size()));
  double x = 0.0;
  // A run of n pipes has n + 1 nodes, hence the <= here. Each node's ground stays 2 m above its
  // invert: for lengths 30, 20, 50 the nodes stand at x = 0, 30, 50, 100 with inverts 100, 99.7,
  // 99.5, 99.
  for (std::size_t k = 0; k <= lengths.size(); ++k) {
    t += format_text("NODE %d %g %g 0.5 2 1 2 0.6 0.6\n", static_cast<int>(k) + 1, 102.0 - 0.01 * x, 100.0 - 0.01 * x);
    // The last node has no pipe after it, so the guard keeps lengths[k] within the vector.
    if (k < lengths.size()) x += lengths[k];
  }
  for (std::size_t k = 0; k < lengths.size(); ++k)
    t += format_text("PIPE %d 1 0.6 0 0.01 0.013 %g 0 0\n", static_cast<int>(k) + 1, lengths[k]);
  return t;
}

// Fixture that writes network text to a file, runs the reader on it and keeps the model in m for
// the checks. A test that reads more than once calls fresh_model and read_fixture_cells in
// between, so that one network's arrays do not mix with the next one's.
class SuperlinkInput : public grid_input_test {
 protected:
  void SetUp() override {
    grid_input_test::SetUp();
    read_fixture_cells();
    global_error.terminate = 1;  // keep the reported code for the checks
  }
  // Reads the network text (and the grid-pipe text, when given); returns
  // the reader's result and leaves the console text in out.
  int read(const std::string& network, const char* grid_pipe = nullptr, int refine = 0) {
    m->superlink_c_opt_on = refine;
    file_object net, gpi;
    // EXPECT is used rather than ASSERT because this function returns a value, and gtest's ASSERT
    // macros compile only in functions returning void.
    EXPECT_TRUE(file_open(net, write("drains.net", network), "r"));
    if (grid_pipe != nullptr) {
      // Both the path in the model and the open file are set, as they are for a project with a
      // grid-pipe card. Without the text, gpi is passed on unopened, which is the state in which a
      // leaky network is refused.
      m->grid_pipe = write("drains.gpi", grid_pipe);
      EXPECT_TRUE(file_open(gpi, m->grid_pipe, "r"));
    }
    // Capture begins after the files are written and opened, so out holds what the reader itself
    // printed.
    testing::internal::CaptureStdout();
    const int result = read_superlink_input(net, gpi, *m);
    out = testing::internal::GetCapturedStdout();
    return result;
  }
  // Replaced by each call of read, so a test must check it before reading again.
  std::string out;
};

}  // namespace

TEST_F(SuperlinkInput, TwoJunctionsOnePipe) {
  ASSERT_EQ(read(one_pipe()), 0) << out;
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_EQ(m->num_superlinks, 1);
  EXPECT_EQ(m->num_superjunctions, 2);
  EXPECT_EQ(m->us_sjunc[1], 1);
  EXPECT_EQ(m->ds_sjunc[1], 2);
  EXPECT_EQ(m->nnodes[1], 1);
  EXPECT_EQ(m->superlink_cnodes[1], 1);
  // One pipe without refinement is one element between two nodes, so the node dimension is one
  // above the element count.
  EXPECT_EQ(m->superlink_node_dim, 2);
  EXPECT_EQ(m->superlink_tiles_on, 0);
  // Superjunctions.
  EXPECT_DOUBLE_EQ(m->sjunc_ground_elev[2], 100.5);
  EXPECT_DOUBLE_EQ(m->sjunc_bottom_elev[2], 98.0);
  EXPECT_DOUBLE_EQ(m->sjunc_area[2], 1.5);
  // Row 0 of inlet_type holds the types of the superjunctions; rows from 1 up hold the nodes of
  // the superlink in the second index. The bound flag is 1 for the type 12 superjunction and 0 for
  // type 1.
  EXPECT_EQ(m->inlet_type[0][1], 1);
  EXPECT_EQ(m->inlet_type[0][2], 12);
  EXPECT_EQ(m->bound[1], 0);
  EXPECT_EQ(m->bound[2], 1);
  EXPECT_EQ(m->superjunct_i[1], 2);
  EXPECT_EQ(m->superjunct_j[2], 3);
  EXPECT_DOUBLE_EQ(m->sjunc_grate_sidelength[1], 0.6);
  EXPECT_DOUBLE_EQ(m->sjunc_grate_dia[1], 0.6);
  // Nodes, the second from the long line.
  EXPECT_DOUBLE_EQ(m->node_ground_elev[2][1], 100.5);
  EXPECT_DOUBLE_EQ(m->slink_node_Zinv[2][1], 98.5);
  EXPECT_DOUBLE_EQ(m->node_area[1][1], 0.8);
  EXPECT_EQ(m->inlet_type[2][1], 10);
  EXPECT_EQ(m->superlink_node_i[2][1], 2);
  EXPECT_EQ(m->superlink_node_j[2][1], 3);
  // The pipe.
  EXPECT_EQ(m->sec_type[1][1], 1);
  EXPECT_DOUBLE_EQ(m->diameter[1][1], 0.5);
  EXPECT_DOUBLE_EQ(m->pipe_slope[1][1], 0.0125);
  EXPECT_DOUBLE_EQ(m->pipe_roughness[1][1], 0.013);
  EXPECT_DOUBLE_EQ(m->pipe_length[1][1], 40.0);
  EXPECT_DOUBLE_EQ(m->dxc[1][1], 40.0);
  // With no refinement the maps from input numbers to computational numbers are the identity:
  // input node 2 is node 2 and input pipe 1 is element 1.
  EXPECT_EQ(m->otc_node[2][1], 2);
  EXPECT_EQ(m->otc_pipe[1][1], 1);
}

TEST_F(SuperlinkInput, LonePipeIsRefinedIntoEndAndInnerElements) {
  // An input pipe length in m, and the element lengths expected from the upstream end to the
  // downstream end.
  struct refine_case {
    double length;
    std::vector<double> elements;
  };
  // Apart from the 5 m pipe, each case has two end elements and four equal inner ones: 40 m less 2
  // x 1 m leaves 38 m, or 4 x 9.5 m. The 5 m pipe is cut into four equal parts without separate
  // ends. In each case the elements add up to the pipe length.
  const refine_case cases[] = {
      {40.0, {1, 9.5, 9.5, 9.5, 9.5, 1}},     {5.0, {1.25, 1.25, 1.25, 1.25}},
      {6.0, {1, 1, 1, 1, 1, 1}},              {400.0, {2, 99, 99, 99, 99, 2}},
      {600.0, {10, 145, 145, 145, 145, 10}},
  };
  for (const refine_case& c : cases) {
    SCOPED_TRACE(c.length);
    fresh_model();
    read_fixture_cells();
    // ASSERT stops the test on a failed read, since the checks below index arrays that the reader
    // fills.
    ASSERT_EQ(read(pipes_of({c.length}), nullptr, 1), 0) << out;
    const int n = static_cast<int>(c.elements.size());
    ASSERT_EQ(m->superlink_cnodes[1], n);
    EXPECT_EQ(m->superlink_node_dim, n + 1);
    double x = 0.0;
    for (int k = 1; k <= n; ++k) {
      EXPECT_DOUBLE_EQ(m->dxc[k][1], c.elements[static_cast<std::size_t>(k) - 1]);
      // Each element keeps the length of the whole input pipe in pipe_length, while its own length
      // is in dxc; code that needs the element's length must take dxc.
      EXPECT_DOUBLE_EQ(m->pipe_length[k][1], c.length);
      EXPECT_DOUBLE_EQ(m->diameter[k][1], 0.6);
      EXPECT_DOUBLE_EQ(m->pipe_roughness[k][1], 0.013);
      // After adding element k, x is the distance to its downstream node, k + 1. For the 40 m
      // pipe, k = 2 gives x = 1 + 9.5 = 10.5, so node 3 has its invert at 99.895.
      x += m->dxc[k][1];
      // Interior nodes lie on the line between the two input nodes and
      // carry nothing else.
      EXPECT_NEAR(m->slink_node_Zinv[k + 1][1], 100.0 - 0.01 * x, 1e-9);
      EXPECT_NEAR(m->node_ground_elev[k + 1][1], 102.0 - 0.01 * x, 1e-9);
      // Node n + 1 is left out because it is the second input node, which keeps its own inlet
      // type, area and grid cell and is checked after the loop.
      if (k < n) {
        EXPECT_EQ(m->inlet_type[k + 1][1], 0);
        EXPECT_EQ(m->node_area[k + 1][1], 0.0);
        EXPECT_EQ(m->superlink_node_i[k + 1][1], 0);
        EXPECT_EQ(m->grate_dia_node[k + 1][1], 0.0);
      }
    }
    // The last node is the second input node.
    EXPECT_EQ(m->otc_node[2][1], n + 1);
    EXPECT_EQ(m->inlet_type[n + 1][1], 2);
    EXPECT_DOUBLE_EQ(m->node_area[n + 1][1], 0.5);
    EXPECT_EQ(m->superlink_node_i[n + 1][1], 1);
    EXPECT_EQ(m->superlink_node_j[n + 1][1], 2);
  }
}

TEST_F(SuperlinkInput, LongEndPipesOfARunGetANodeNearTheirOuterEnd) {
  // 30 + 20 + 50 m: e = 5 m; both end pipes are longer than 2e.
  ASSERT_EQ(read(pipes_of({30, 20, 50}), nullptr, 1), 0) << out;
  // The 30 m pipe becomes 5 + 25 and the 50 m pipe 45 + 5, so the short pieces lie at the outer
  // ends of the run. The middle pipe stays whole.
  const std::vector<double> dx = {5, 25, 20, 45, 5};
  ASSERT_EQ(m->superlink_cnodes[1], 5);
  for (int k = 1; k <= 5; ++k) EXPECT_DOUBLE_EQ(m->dxc[k][1], dx[static_cast<std::size_t>(k) - 1]);
  // Slot 0 is a filler for the numbering from 1. Computational nodes 2 and 5 are the added ones,
  // so the four input nodes land on 1, 3, 4 and 6.
  const int otc_node[] = {0, 1, 3, 4, 6};
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(m->otc_node[k][1], otc_node[k]);
  // otc_pipe gives the first element of an input pipe: pipe 1 covers elements 1 and 2, pipe 2 is
  // element 3, and pipe 3 starts at element 4.
  EXPECT_EQ(m->otc_pipe[1][1], 1);
  EXPECT_EQ(m->otc_pipe[2][1], 3);
  EXPECT_EQ(m->otc_pipe[3][1], 4);
  EXPECT_NEAR(m->slink_node_Zinv[2][1], 99.95, 1e-12);  // 5 m down the first pipe
  EXPECT_NEAR(m->slink_node_Zinv[5][1], 99.05, 1e-12);  // 5 m above the outlet
  // The added node takes no inflow type, while node 3, an input node, keeps the type 2 it was
  // given.
  EXPECT_EQ(m->inlet_type[2][1], 0);
  EXPECT_EQ(m->inlet_type[3][1], 2);
  EXPECT_NE(out.find("Your first node in Superlink 1 is greater than 5.000000 from the SuperNode \n"
                     "WADRO has added a new node 5.000000 m from the beginnig of this pipe  \n \n"),
            std::string::npos)
      << out;
  // The distance is counted from the start of the last pipe, 50 - 5 = 45 m, and not from the
  // superjunction as in the first half of the message.
  EXPECT_NE(out.find("Your last node in Superlink 1 is greater than 5.000000 from the SuperNode \n"
                     "WADRO has added a new node 45.000000 m from the beginnig of this pipe  \n \n"),
            std::string::npos)
      << out;

  // 1.5 + 3 m: e = 1 m (the 5 % is below 1 m); only the last pipe is
  // longer than 2e.
  fresh_model();
  read_fixture_cells();
  ASSERT_EQ(read(pipes_of({1.5, 3}), nullptr, 1), 0) << out;
  // The first pipe's 1.5 m is not above 2e = 2 m, so it stays one element; the last splits into 3
  // - 1 = 2 m and 1 m.
  ASSERT_EQ(m->superlink_cnodes[1], 3);
  EXPECT_DOUBLE_EQ(m->dxc[1][1], 1.5);
  EXPECT_DOUBLE_EQ(m->dxc[2][1], 2.0);
  EXPECT_DOUBLE_EQ(m->dxc[3][1], 1.0);
  EXPECT_EQ(out.find("Your first node"), std::string::npos);

  // Without the refine flag every pipe is one element.
  fresh_model();
  read_fixture_cells();
  ASSERT_EQ(read(pipes_of({30, 20, 50}), nullptr, 0), 0) << out;
  EXPECT_EQ(m->superlink_cnodes[1], 3);
  EXPECT_DOUBLE_EQ(m->dxc[3][1], 50.0);
}

TEST_F(SuperlinkInput, LeakyPipesReadTheirGridPipeFile) {
  // The last two values of the PIPE record are the conductivity, 0.2, and the drain spacing, 15 m.
  // A conductivity above 0 makes the pipe leaky, which calls for the grid-pipe file.
  const std::string leaky = one_pipe("PIPE 1 1 0.5 0 0.0125 0.013 40 0.2 15");
  const char* gpi =
      "GRIDPIPEFILE\n"
      "PIPECELLS 2\n"
      "# the two cells above the pipe\n"
      "CellIJ 2 2\nNumPipes 1\nSPIPE 1 1 0.4\n"
      "cellij 2 3\nnumpipes 2\nspipe 1 1 0.3\nspipe 1 2 0.6\n";
  // Refinement is on, so the 40 m pipe has six elements; the checks on elements 3 and 6 show that
  // the leak values are copied to the inner and end pieces. The text also mixes upper and lower
  // case keywords and has a # line, which the reader must accept.
  ASSERT_EQ(read(leaky, gpi, 1), 0) << out;
  EXPECT_EQ(m->superlink_tiles_on, 1);
  EXPECT_DOUBLE_EQ(m->superlink_pipe_conductivity[3][1], 0.2);
  EXPECT_DOUBLE_EQ(m->drain_spacing[6][1], 15.0);
  EXPECT_EQ(m->num_gpi_cells, 2);
  // In the gpi arrays the first index counts the pipe nodes within a cell and the second is the
  // cell: gpi_node[1][2] is the first entry of cell 2. The cell numbers 4 and 5 belong to row 2,
  // columns 2 and 3.
  EXPECT_EQ(m->gpi_ncellsingrid[1], 1);
  EXPECT_EQ(m->gpi_ncellsingrid[2], 2);
  EXPECT_EQ(m->gpi_gnum[1][1], 4);
  EXPECT_EQ(m->gpi_gnum[2][2], 5);
  EXPECT_EQ(m->gpi_link[2][2], 1);
  EXPECT_EQ(m->gpi_node[1][2], 1);
  // The node stays the input node as read (its computational node, 7, is
  // found through otc_node where the pipe is used).
  EXPECT_EQ(m->gpi_node[2][2], 2);
  EXPECT_EQ(m->otc_node[2][1], 7);
  EXPECT_DOUBLE_EQ(m->gpi_pct[2][2], 0.6);
  EXPECT_NE(out.find("Finished reading gridpipe file.\n"), std::string::npos);
}

TEST_F(SuperlinkInput, BadInputIsRefused) {
  const std::string two_pipes = pipes_of({10, 10});
  // Swaps the first occurrence of a piece of text in the two-pipe network. The piece must be
  // present: find would otherwise return npos and replace would throw.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string t = two_pipes;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string leaky = one_pipe("PIPE 1 1 0.5 0 0.0125 0.013 40 0.2 15");
  // The texts to read, the expected return value and error code, and a part of the message that
  // must appear.
  struct bad_case {
    std::string network;
    const char* grid_pipe;
    int result;
    int code;
    std::string message;
  };
  // A fault in the network text returns -1 and one in the grid-pipe text -9. The code is 4000
  // except for leaky pipes without a grid-pipe file, which report 4. Messages followed by the file
  // name are cut off at "(file ", because the path depends on where the test writes.
  const bad_case cases[] = {
      {one_pipe("PIPE 1 4 0.5 0 0.0125 0.013 40 0 0"), nullptr, -1, 4000,
       "Error: pipe cross-section type not valid: node 1 link 1.\n(file "},
      {one_pipe("PIPE 1 1 0.5 0 0.0125 0 40 0 0"), nullptr, -1, 4000,
       "Error: pipe roughness value not valid: node 1 link 1.\n"},
      {one_pipe("PIPE 1 1 0.5 0 0.0125 0.013 40 0.2 0"), nullptr, -1, 4000,
       "Error: drain spacing cannot be zero if pipe conductivity greater than zero: node 1 link 1.\n"},
      {one_pipe("PIPE 1 1 0.5 0 0.0125 0.013 0 0 0"), nullptr, -1, 4000,
       "Error: pipe length is zero or negative: node 1 link 1.\n"},
      {one_pipe("PIPE 1 1 0 0 0.0125 0.013 40 0 0"), nullptr, -1, 4000,
       "Error: pipe diameter is zero or negative: node 1 link 1.\n"},
      {one_pipe("PIPE 1 3 0.5 0 0.0125 0.013 40 0 0"), nullptr, -1, 4000,
       "Error: pipe width is zero or negative: node 1 link 1.\n"},
      {with("PIPE 2 1", "PIPE 2 2 0.6 0.8 0.01 0.013 10 0 0\nPIPE 9"), nullptr, -1, 4000,
       "Error: pipe cross-section type 2 has no critical or normal depth and cannot be the first or last pipe of a "
       "superlink: node 2 link 1.\n"},
      {with("SLINK 1 2", "SLINK 2 2"), nullptr, -1, 4000, "Error: the SLINK superlink number is 2, outside 1 to 1.\n"},
      {with("NODE 3", "NODE 4"), nullptr, -1, 4000, "Error: the NODE number of superlink 1 is 4, outside 1 to 3.\n"},
      {with("PIPE 2", "PIPE 3"), nullptr, -1, 4000, "Error: the PIPE number of superlink 1 is 3, outside 1 to 2.\n"},
      {with("CONNECT 1 1 2", "CONNECT 1 1 3"), nullptr, -1, 4000,
       "Error: the CONNECT downstream superjunction is 3, outside 1 to 2.\n"},
      {with("SJUNC 2 90", "SJUNC 0 90"), nullptr, -1, 4000,
       "Error: the SJUNC superjunction number is 0, outside 1 to 2.\n"},
      {with("NODE 2", "NOD 2"), nullptr, -1, 4000, "Error: the superlink network file "},
      {with("PIPE 1 1 0.6 0 0.01 0.013 10 0 0", "PIPE 1 1 0.6 0 0.01 0.013 10 0"), nullptr, -1, 4000,
       "Error: the PIPE record has too few values.\n"},
      {leaky, nullptr, -1, 4,
       "\n Since you have leaky pipes you must include the GRID_PIPE card and grid pipe input file in your project "
       "file"},
      {leaky, "PIPECELLS 1\ncellij 2 2\nnumpipes 1\nspipe 1 1 1\n", -9, 4000,
       "The gridpipe file format is invalid\n(file "},
      {leaky, "GRIDPIPEFILE\nPIPECELLS 0\n", -9, 4000,
       "The number of PIPECELLS in the gridpipe (.gpi) file\nmust be greater than 0.  File format error, program "
       "terminating\n(file "},
      {leaky, "GRIDPIPEFILE\ncellij 2 2\n", -9, 4000,
       "The second card in the grid-pipe file must be PIPECELLS\nFile format error, program terminating.\n"},
      {leaky, "GRIDPIPEFILE\nPIPECELLS 1\ncellij 2 2\nnumpipes 1\nspipe 2 1 1\n", -9, 4000,
       "Error: the spipe superlink number is 2, outside 1 to 1.\n"},
      {leaky, "GRIDPIPEFILE\nPIPECELLS 1\ncellij 2 2\nnumpipes 1\nspipe 1 3 1\n", -9, 4000,
       "Error: the spipe node number is 3, outside 1 to 2.\n"},
      {leaky, "GRIDPIPEFILE\nPIPECELLS 1\ncellij 5 2\nnumpipes 1\nspipe 1 1 1\n", -9, 4000,
       "Error: cellij row 5, column 2 lies outside the grid"},
      {leaky, "GRIDPIPEFILE\nPIPECELLS 1\ncellij 2 2\nnumpipes 2\nspipe 1 1 1\n", -9, 4000,
       "Error: cell 1 of the grid-pipe file lists 1 pipe nodes, numpipes says 2.\n"},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.message);
    fresh_model();
    read_fixture_cells();
    global_error.terminate = 1;
    EXPECT_EQ(read(c.network, c.grid_pipe), c.result) << out;
    EXPECT_EQ(global_error.code, c.code);
    EXPECT_EQ(global_error.fatal, 1);
    // The message is searched for within the output rather than compared whole, as the reader may
    // print other lines and the file position around it.
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

TEST_F(SuperlinkInput, MessagesNameTheFileAndLine) {
  EXPECT_EQ(read(one_pipe("PIPE 1 1 0.5 0 0.0125 0 40 0 0")), -1);
  EXPECT_NE(out.find("drains.net, line 8)\n"), std::string::npos) << out;
}

// A negative slope is warned of; an invert above the ground is refused
// (the network's books would not close).
TEST_F(SuperlinkInput, WarningsLeaveTheNetworkStanding) {
  std::string t = pipes_of({10, 10});
  // Only the four characters "0.01" are replaced, and the first match lies in the record of pipe
  // 1, so pipe 2 keeps its positive slope.
  t.replace(t.find("0.01 0.013 10"), 4, "-0.01");
  ASSERT_EQ(read(t), 0) << out;
  EXPECT_EQ(global_error.fatal, 0);
  EXPECT_NE(out.find("Warning: pipe slope is negative: node 1 link 1\n"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(m->pipe_slope[1][1], -0.01);

  fresh_model();
  read_fixture_cells();
  t = pipes_of({10, 10});
  // The 13 characters are the whole of "SJUNC 2 90 80"; the new text lowers the ground to 70 m,
  // below the unchanged invert of 80 m.
  t.replace(t.find("SJUNC 2 90 80"), 13, "SJUNC 2 70 80");
  EXPECT_EQ(read(t), -1) << out;
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("line 3: the invert of superjunction 2 (80 m) lies above its ground elevation (70 m)"),
            std::string::npos)
      << out;
}

// A network of one-pipe superlinks joining the given superjunction pairs
// (upstream, downstream); superjunction 4 holds a fixed head.
std::string superlinks_joining(const std::vector<std::pair<int, int>>& pairs) {
  std::string t;
  // The CONNECT records come first, so the record of superlink s is on line s; the loop message is
  // checked against that.
  for (std::size_t s = 0; s < pairs.size(); ++s)
    t += format_text("CONNECT %d %d %d\n", static_cast<int>(s) + 1, pairs[s].first, pairs[s].second);
  for (int j = 1; j <= 4; ++j) t += format_text("SJUNC %d 102 100 1 %d 0 0 0.6 0.6\n", j, j == 4 ? 12 : 1);
  for (std::size_t s = 0; s < pairs.size(); ++s)
    t += format_text("SLINK %d 1\nNODE 1 102 100 0 0 0 0 0 0\nNODE 2 102 100 0 0 0 0 0 0\n"
                     "PIPE 1 1 0.6 0 0.01 0.013 10 0 0\n",
                     static_cast<int>(s) + 1);
  return t;
}

// A chain of superlinks that leads back to where it began is refused and
// named; branches that meet again are no loop.
TEST_F(SuperlinkInput, LoopsAreRefused) {
  // Superjunction 4 is reached along 1 -> 2 -> 4 and 1 -> 3 -> 4, but no superlink leaves it, so a
  // search that merely noted superjunctions seen twice would wrongly refuse this network.
  ASSERT_EQ(read(superlinks_joining({{1, 2}, {1, 3}, {2, 4}, {3, 4}})), 0) << out;
  EXPECT_EQ(global_error.fatal, 0);

  fresh_model();
  read_fixture_cells();
  global_error.terminate = 1;
  EXPECT_EQ(read(superlinks_joining({{4, 1}, {3, 4}, {1, 2}, {2, 3}})), -1);
  EXPECT_NE(out.find("line 3: the superlinks 3, 4, 2, 1 (CONNECT records) form a loop through the superjunctions "
                     "1 -> 2 -> 3 -> 4 -> 1;"),
            std::string::npos)
      << out;
}

// A channel outfall lies on the stream cell whose grid-stream pair names
// its link and node: the last such pair when several cells feed the node.
TEST_F(SuperlinkInput, ChannelOutfallCellIsTheStreamCellOfItsNode) {
  // The grid-stream arrays are filled by hand, with no file read. They are indexed by stream cell
  // and then pair, the reverse of the gpi arrays, and slot 0 is a filler. Stream cell 2 has two
  // pairs, the others one.
  m->num_stream_cells = 3;
  m->gst_ncellsingrid = {0, 1, 2, 1};
  m->gst_link.reset(3, 2);
  m->gst_node.reset(3, 2);
  m->gst_gnum.reset(3, 2);
  const int pairs[][4] = {{1, 1, 2, 11}, {2, 1, 3, 12}, {2, 2, 4, 13}, {3, 1, 4, 14}};  // cell, pair, node, cell number
  for (const auto& p : pairs) {
    m->gst_link[p[0]][p[1]] = 1;
    m->gst_node[p[0]][p[1]] = p[2];
    m->gst_gnum[p[0]][p[1]] = p[3];
  }
  EXPECT_EQ(structure_cell(*m, 1, 3), 12);
  // Node 4 is named by pair 2 of stream cell 2 (cell number 13) and by stream cell 3 (14); the
  // later one wins.
  EXPECT_EQ(structure_cell(*m, 1, 4), 14);
  // A node or a link that no pair names gives 0, which callers must tell apart from a cell number.
  EXPECT_EQ(structure_cell(*m, 1, 5), 0);
  EXPECT_EQ(structure_cell(*m, 2, 2), 0);
}
