// The layouts docs/outputs.md shows, against the writers: the header blocks
// the page prints (link/node file, dataset, numbered ASCII grid) are what
// the writers write for the same grid and network, and every form of the
// outlet hydrograph line (minutes, Julian day, decimal year; m3/s or ft3/s)
// has as many columns as the page's table of them. The whole-run check of
// the page is in tests/validation/test_outputs_doc_v.cpp.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/link_node_out.h"
#include "output/map_writers.h"
#include "output/time_series_out.h"
#include "tests/output/output_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> outputs_page_lines() {
  std::vector<std::string> lines;
  std::istringstream in(read_file(std::string(WADRO_SOURCE_DIR) + "/docs/outputs.md"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The indented block of the page whose first line is `first`, without its
// indent, each line ended by '\n'; "" when the page has none.
std::string outputs_page_block(const std::string& first) {
  const std::vector<std::string> lines = outputs_page_lines();
  const std::string indent = "    ";
  std::string block;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != indent + first) continue;
    for (std::size_t j = i; j < lines.size() && lines[j].rfind(indent, 0) == 0; ++j)
      block += lines[j].substr(indent.size()) + "\n";
    break;
  }
  return block;
}

// The number of rows of the table after "<!-- columns: KEY -->".
int outputs_page_columns(const std::string& key) {
  const std::vector<std::string> lines = outputs_page_lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "<!-- columns: " + key + " -->") continue;
    int rows = 0;
    for (std::size_t j = i + 3; j < lines.size() && !lines[j].empty() && lines[j][0] == '|'; ++j) ++rows;
    return rows;
  }
  return 0;
}

// The first `count` lines of a file.
std::string outputs_head(const std::string& path, int count) {
  std::istringstream in(read_file(path));
  std::string head;
  std::string line;
  for (int k = 0; k < count && std::getline(in, line); ++k) head += line + "\n";
  return head;
}

TEST(OutputsDocLayouts, HeaderBlocksAreWhatTheWritersWrite) {
  temp_dir dir;

  // A link/node file of three links, every minute for an hour, from 13:30
  // on 15 July 2004.
  const std::string linknode = outputs_page_block("WADRO_LINKNODE_STREAM_DEPTH");
  ASSERT_FALSE(linknode.empty());
  file_object f;
  ASSERT_TRUE(file_open(f, dir.file("depth.lnk"), "w"));
  write_linknode_header(f, linknode_stream_depth, 3, linknode_time_step(6, 10.0), linknode_num_ts(60, 6, 10.0), 15,
                        7, 2004, 13, 30);
  file_close(f);
  EXPECT_EQ(read_file(dir.file("depth.lnk")), linknode);

  // The depth dataset of a grid of 80 rows and 100 columns.
  const std::string dataset = outputs_page_block("DATASET");
  ASSERT_FALSE(dataset.empty());
  ASSERT_TRUE(write_dataset_header_ascii(dir.file("basin.dep"), f, dataset_first_object_id + dataset_depth,
                                         dataset_name(dataset_depth), 80 * 100));
  file_close(f);
  EXPECT_EQ(read_file(dir.file("basin.dep")), dataset);

  // A numbered grid of that grid, in cells of 30 m from (0, 0).
  const std::string grid = outputs_page_block("ncols \t100");
  ASSERT_FALSE(grid.empty());
  grid_frame g;
  g.rows = 80;
  g.cols = 100;
  g.north = 2400.0;
  g.east = 3000.0;
  g.cell_size = 30.0;
  ASSERT_TRUE(file_open(f, dir.file("depth.0001.asc"), "w"));
  write_ascii_grid_header(f, g, {});
  file_close(f);
  EXPECT_EQ(outputs_head(dir.file("depth.0001.asc"), 6), grid);
}

TEST(OutputsDocLayouts, EveryOutletHydrographLineHasThePagesColumns) {
  const int columns = outputs_page_columns("OUTLET_HYDRO");
  ASSERT_GE(columns, 2);
  for (const int long_term : {0, 1})
    for (const int strict_julian : {0, 1})
      for (const int cfs : {0, 1}) {
        auto m = outlet_step_model(long_term, strict_julian, cfs);
        m->ov_outflow = 123.456789;
        std::istringstream line(outlet_hydrograph_line(*m));
        int fields = 0;
        for (std::string word; line >> word;) ++fields;
        EXPECT_EQ(fields, columns) << "long-term " << long_term << ", Julian " << strict_julian << ", cfs " << cfs;
      }
}

}  // namespace
