// The stream mapping tables: keyword kinds, finding a block through the
// ST_INDEX_MAP list, stream maps, spreading table columns onto the link and
// node targets, and the check pass.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "input/stream_tables.h"
#include "tests/input/grid_fixtures.h"

namespace {

using grid_fixture::table_row;

// Network: 3 links of 2, 3 and 1 nodes; max_nodes 3.
constexpr int links = 3;
constexpr int max_nodes = 3;
// Links are numbered from 1, so entry 0 is padding and nx[l] is the node count of link l. The
// three counts differ on purpose of the checks: with max_nodes 3, links 1 and 3 have node slots
// beyond their own length that a reader must leave alone.
const std::vector<int> nx = {0, 2, 3, 1};
// Stride of the flat targets. Row 0 and column 0 are padding, so link l, node j stands at l *
// node_dim + j and a target needs (links + 1) * node_dim = 16 values. Link 2, node 3 is entry 2 *
// 4 + 3 = 11.
constexpr std::size_t node_dim = max_nodes + 1;

const std::string stream_title = "ID    DESCRIPTION                                                                     VALUES\n";

// Builds a whole table file of three blocks: ROUGHNESS with one value a row, NSM_N with four,
// DISPERSION with one. The tests edit it by searching for literal pieces such as "10 20 30 40" or
// "ROUGHNESS Links", and some expected messages count its lines, so a change of wording or an
// added line here breaks them. DISPERSION hangs on other.smap, which write_files does not create.
std::string stream_table(const std::string& roughness_map = "Links") {
  return "WADRO_STREAM_INDEX_MAP_TABLES\n"
         "ST_INDEX_MAP links.smap Links\n"
         "ST_INDEX_MAP \"other.smap\" \"Other map\"\n"
         "\n"
         "ROUGHNESS " +
         roughness_map + "\nNUM_IDS 2\n" + stream_title + table_row(1, "gravel", "0.035") + table_row(2, "weeds", "0.05") +
         "\n"
         "NSM_N Links\nNUM_IDS 2\n" +
         stream_title + table_row(1, "a", "1 2 3 4") + table_row(2, "b", "10 20 30 40") +
         "\n"
         "DISPERSION \"Other map\"\nNUM_IDS 1\n" +
         stream_title + table_row(1, "a", "5") + "\n";
}

// A file of one ROUGHNESS block of one row (on line 6).
std::string one_row_roughness(const std::string& row) {
  return "WADRO_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP links.smap Links\nROUGHNESS Links\nNUM_IDS 1\n" + stream_title +
         row;
}

// Links 1 and 2 carry ids 1 and 2; link 3 id 0.
const std::string link_map = "STREAM_MAP\nNLINKS 3\n1\n2\n0\n";

// (Not the shared grid-input base: only the project folder is needed.)
class stream_tables_test : public input_test {
 protected:
  // The table names its stream maps by bare file name, and the expected messages quote them that
  // way, so path_prefix must point at the test's own folder, trailing slash included, before a
  // reader runs.
  void SetUp() override {
    input_test::SetUp();
    path_prefix = dir_.string() + "/";
  }
  // Writes the map first if there is one, then the table, and returns the table's path. An empty
  // map argument leaves links.smap unwritten, which is how the missing-map case is set up. The
  // table name is fixed, so a second call in a test replaces the first file under the same path.
  std::string write_files(const std::string& table = stream_table(), const std::string& map = link_map) {
    if (!map.empty()) write("links.smap", map);
    return write("stream.stm", table);
  }
  // Clears global_error before the call, so the error fields read afterwards belong to this call
  // and not to an earlier one in the same test. The result of the reader comes back through a
  // variable the lambda captures, since the return value here is the printed text.
  std::string run(const std::function<void()>& reader) {
    global_error = error_record{};
    testing::internal::CaptureStdout();
    reader();
    return testing::internal::GetCapturedStdout();
  }
  // Reads one table without column ranges. The spans only view the caller's vectors, so the values
  // land in them directly and the vectors must keep their size during the call.
  int read_kind(const std::string& path, int kind, std::vector<std::vector<double>>& targets) {
    std::array<std::span<double>, max_stream_columns> t{};
    // Bounded by both sizes: spans past the last target stay empty, and an empty vector gives an
    // empty span too, which tells the reader to skip that column.
    for (std::size_t k = 0; k < targets.size() && k < t.size(); ++k) t[k] = targets[k];
    return read_stream_index_maps(path, kind, t, links, max_nodes, nx);
  }
};

// Shows how much of a keyword counts. NSM_OTX is taken as NSM_OTH and DISPEnse as DISPERSION,
// while lower case is not recognised. ROUGHNESS gives 0, the same as an empty or unknown line, so
// a caller cannot tell from a 0 alone that a line is the roughness keyword.
TEST_F(stream_tables_test, KindsAreRecognisedByTheirComparedPrefixes) {
  struct line_kind {
    const char* line;
    int kind;
  };
  const line_kind cases[] = {
      {"NSM_N Links", 2}, {"NSM_P x", 3},       {"NSM_C x", 4},           {"NSM_OTH x", 5},  {"NSM_OTX x", 5},
      {"DISPEnse", 6},    {"NUM_IDS 3", 37},    {"ST_INDEX_XYZ a b", 38}, {"ROUGHNESS x", 0}, {"NSM_ x", 0},
      {"nsm_n x", 0},     {"", 0},
  };
  for (const line_kind& c : cases) EXPECT_EQ(stream_table_kind(c.line), c.kind) << c.line;
  // These display names are what the refusal messages of the tests below quote, so a change here
  // changes those texts as well.
  EXPECT_EQ(stream_table_display_name(stream_nsm_oth), "NSM_OTH (Stream)");
  EXPECT_EQ(stream_table_display_name(stream_roughness), "ROUGHNESS (Stream)");
}

TEST_F(stream_tables_test, TablesSpreadOntoEveryNodeOfEachLink) {
  const std::string path = write_files();
  // The fill of -1 is no value of the table, so an entry still holding -1 afterwards was not
  // written.
  std::vector<std::vector<double>> rough(1, std::vector<double>((links + 1) * node_dim, -1.0));
  int ok = 0;
  run([&] { ok = read_kind(path, stream_roughness, rough); });
  ASSERT_EQ(ok, 1);
  // Turns link and node into the flat index: at(t, 2, 3) reads entry 2 * 4 + 3 = 11.
  auto at = [&](const std::vector<double>& t, int l, int j) { return t[static_cast<std::size_t>(l) * node_dim + j]; };
  EXPECT_DOUBLE_EQ(at(rough[0], 1, 1), 0.035);
  EXPECT_DOUBLE_EQ(at(rough[0], 1, 2), 0.035);
  EXPECT_DOUBLE_EQ(at(rough[0], 1, 3), -1.0);  // beyond nx[1]
  EXPECT_DOUBLE_EQ(at(rough[0], 2, 3), 0.05);
  EXPECT_DOUBLE_EQ(at(rough[0], 3, 1), -1.0);  // id 0 keeps the value
  EXPECT_DOUBLE_EQ(at(rough[0], 0, 0), -1.0);

  // NSM_N: four columns, an empty target skips its column.
  std::vector<std::vector<double>> n(4, std::vector<double>((links + 1) * node_dim, 0.0));
  // With the third target empty the fourth column must still go to n[3]: row 2 is 10 20 30 40, and
  // link 2 gets 40 there, not 30. Skipping a column does not shift those after it.
  n[2].clear();
  run([&] { ok = read_kind(path, stream_nsm_n, n); });
  ASSERT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(at(n[0], 1, 2), 1.0);
  EXPECT_DOUBLE_EQ(at(n[1], 2, 1), 20.0);
  EXPECT_DOUBLE_EQ(at(n[3], 2, 3), 40.0);
}

// A value outside its column's range stops the reading naming the file,
// the line, the column and the value; the targets are left as they were.
TEST_F(stream_tables_test, ValuesOutsideTheirColumnsRangeAreRefused) {
  std::string table = stream_table();
  // The count 11 is the length of the text replaced. The changed row is the second of NSM_N, and
  // its second value becomes -20, below the lower bound of 0.
  table.replace(table.find("10 20 30 40"), 11, "10 -20 30 40");
  const std::string path = write_files(table);
  // Two ranges serve a table of four columns: the list is matched to the columns from the first
  // one on, so the second entry, NO3, judges the -20.
  static constexpr column_range ranges[] = {{"NO2", 0.0, 1.0e6, "a concentration lies from 0 to 1000000 mg/L"},
                                            {"NO3", 0.0, 1.0e6, "a concentration lies from 0 to 1000000 mg/L"}};
  std::vector<std::vector<double>> n(4, std::vector<double>((links + 1) * node_dim, 7.0));
  std::array<std::span<double>, max_stream_columns> t{};
  // The spans are set up here and not through read_kind, because read_kind has no argument for
  // ranges.
  for (std::size_t k = 0; k < n.size(); ++k) t[k] = n[k];
  int ok = 1;
  const std::string out = run([&] { ok = read_stream_index_maps(path, stream_nsm_n, t, links, max_nodes, nx, ranges); });
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(global_error.fatal, 1);
  EXPECT_NE(out.find("(card ST_MAPPING_TABLE), line 15: NO3 (value 2) of row 2 (id 2) of table NSM_N (Stream) is -20; "
                     "a concentration lies from 0 to 1000000 mg/L."),
            std::string::npos)
      << out;
  // Link 2 carries id 2, the refused row, so its node 1 in the second column (entry 9) is where
  // -20 would have gone. It still holds the fill of 7.
  EXPECT_DOUBLE_EQ(n[1][2 * node_dim + 1], 7.0);
  // Without ranges the same table is read as it is.
  run([&] { ok = read_kind(path, stream_nsm_n, n); });
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(n[1][2 * node_dim + 1], -20.0);
}

TEST_F(stream_tables_test, LongStreamMapNamesAreMatchedWhole) {
  const std::string name(60, 'L');
  std::string table = stream_table();
  // Both places must get the long name, the list entry and the ROUGHNESS line, because the block
  // finds its map by comparing the two. The counts 16 and 15 are the lengths of the replaced
  // texts. NSM_N still says Links, which is no longer listed, but this test does not read it.
  table.replace(table.find("links.smap Links"), 16, "links.smap " + name);
  table.replace(table.find("ROUGHNESS Links"), 15, "ROUGHNESS " + name);
  const std::string path = write_files(table);
  std::vector<std::vector<double>> rough(1, std::vector<double>((links + 1) * node_dim, -1.0));
  int ok = 0;
  run([&] { ok = read_kind(path, stream_roughness, rough); });
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(rough[0][2 * node_dim + 1], 0.05);

  // The same name cut short does not match.
  table.replace(table.find("ROUGHNESS " + name), 10 + name.size(), "ROUGHNESS " + name.substr(0, 39));
  // The block now asks for 39 letters while the list holds 60 of the same letter. A comparison
  // that stopped after 39 characters would accept the pair, so the refusal shows that the full
  // length counts.
  const std::string cut = write_files(table);
  run([&] { ok = read_kind(cut, stream_roughness, rough); });
  EXPECT_EQ(ok, 0);
}

TEST_F(stream_tables_test, DuplicateIdIsRefused) {
  std::string table = stream_table();
  const std::string weeds = table_row(2, "weeds", "0.05");
  // Puts a second row of id 2 right behind the first, with another value, so that accepting it
  // would leave the roughness of link 2 ambiguous.
  table.replace(table.find(weeds), weeds.size(), weeds + table_row(2, "reeds", "0.07"));
  // The count must rise to 3 along with the added row. With NUM_IDS 2 the block would end before
  // the duplicate. The search text includes the keyword because NSM_N has a NUM_IDS 2 as well.
  table.replace(table.find("ROUGHNESS Links\nNUM_IDS 2"), 25, "ROUGHNESS Links\nNUM_IDS 3");
  const std::string path = write_files(table);
  std::vector<std::vector<double>> rough(1, std::vector<double>((links + 1) * node_dim, -1.0));
  int ok = 0;
  const std::string out = run([&] { ok = read_kind(path, stream_roughness, rough); });
  EXPECT_EQ(ok, 0);
  EXPECT_NE(out.find("(card ST_MAPPING_TABLE), line "), std::string::npos) << out;
  EXPECT_NE(out.find("of table ROUGHNESS (Stream) gives the id 2 again"), std::string::npos) << out;
}

// Calls the map reader directly with no integer target, only the flat target of reals. Each line
// holds the value of one link, which is spread over that link's nodes: 1.5e1 gives 15 on nodes 1
// to 3 of link 2, while link 3 has one node, so its node 2 keeps 0.
TEST_F(stream_tables_test, StreamMapOfRealsFillsTheFlatTarget) {
  write("reals.smap", "STREAM_MAP\nNLINKS 3\n0.5\n1.5e1\n2\n");
  std::vector<double> reals((links + 1) * node_dim, 0.0);
  // Success is 0 here, unlike read_stream_index_maps, which returns 1. Starting from -9 makes sure
  // that the 0 comes from the call.
  int status = -9;
  run([&] { status = read_stream_map("reals.smap", links, max_nodes, nx, nullptr, reals, stream_map_reals); });
  EXPECT_EQ(status, 0);
  EXPECT_DOUBLE_EQ(reals[1 * node_dim + 2], 0.5);
  EXPECT_DOUBLE_EQ(reals[2 * node_dim + 3], 15.0);
  EXPECT_DOUBLE_EQ(reals[3 * node_dim + 1], 2.0);
  EXPECT_DOUBLE_EQ(reals[3 * node_dim + 2], 0.0);
}

TEST_F(stream_tables_test, CheckPassSetsFlagsInTheirOrderAndPrintsOneLineEach) {
  const std::string path = write_files();  // other.smap is missing
  std::array<int, stream_table_count> on{};
  // The last argument is the quiet flag: 0 prints the list, 1 prints nothing, as the second half
  // of the test shows.
  std::string out = run([&] { check_stream_map_file(path, on, 0); });
  // The file-name rules announce the map that does not open.
  const std::string notice = "Error getting new filename from other.smap\n";
  // The notice is cut out if it was printed, so that the rest can be compared as one exact text,
  // spacing and order included.
  if (out.find(notice) != std::string::npos) out.erase(out.find(notice), notice.size());
  // The slots follow the printed order: roughness, nitrogen, phosphorus, carbon, other,
  // dispersion. The table has a DISPERSION block, yet its flag stays 0 because its map other.smap
  // cannot be opened. A flag therefore needs both the block and its map.
  const std::array<int, stream_table_count> expected = {1, 1, 0, 0, 0, 0};
  EXPECT_EQ(on, expected);
  const std::string lines = "\nChecking stream mapping table file...\n"
                            "  Roughness..........................Y\n"
                            "  NSM Nitrogen.......................Y\n"
                            "  NSM Phosphorus.....................N\n"
                            "  NSM Carbon.........................N\n"
                            "  NSM Other..........................N\n"
                            "  Dispersion.........................N\n";
  EXPECT_EQ(out, lines);

  // Once the missing map exists, the same table turns the dispersion flag on, which shows that the
  // map alone held it back.
  write("other.smap", link_map);
  const std::string quiet = run([&] { check_stream_map_file(path, on, 1); });
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(on[5], 1);  // dispersion, last slot
}

// A byte-order mark before the header is no part of the file: the check
// pass finds the tables of the plain file and the reader reads them. A file
// whose first line is not the header would show every table absent; it is
// refused naming the file.
TEST_F(stream_tables_test, ByteOrderMarkIsSkippedAndAFileWithoutItsHeaderIsRefused) {
  // With both maps present the check pass has no missing map to announce, so the outputs of the
  // plain and the marked file can be compared whole.
  write("other.smap", link_map);
  std::array<int, stream_table_count> plain{}, marked{};
  const std::string plain_out = run([&] { check_stream_map_file(write_files(), plain, 0); });
  ASSERT_EQ(global_error.code, 0) << plain_out;
  // The three bytes are the UTF-8 byte-order mark. The file takes the place of the plain one under
  // the same path, so a path in the output could not make the two texts differ.
  const std::string path = write_files("\xEF\xBB\xBF" + stream_table());
  const std::string marked_out = run([&] { check_stream_map_file(path, marked, 0); });
  EXPECT_EQ(global_error.code, 0) << marked_out;
  EXPECT_EQ(marked, plain);
  EXPECT_EQ(marked_out, plain_out);
  std::vector<std::vector<double>> t(1, std::vector<double>((links + 1) * node_dim, -1.0));
  int ok = 0;
  run([&] { ok = read_kind(path, stream_roughness, t); });
  EXPECT_EQ(ok, 1);
  EXPECT_DOUBLE_EQ(t[0][2 * node_dim + 3], 0.05);

  struct headless_file {
    const char* what;
    std::string table;
    std::string says;
  };
  // The 30 characters dropped by substr are the header of 29 letters and its line end. The first
  // two cases keep all the blocks intact, so the refusal can come from the first line alone.
  const headless_file headless[] = {
      {"the overland header", "WADRO_INDEX_MAP_TABLES\n" + stream_table().substr(30),
       "the first line is \"WADRO_INDEX_MAP_TABLES\"; it must begin with the header WADRO_STREAM_INDEX_MAP_TABLES"},
      {"a blank line before the header", "\n" + stream_table(),
       "the first line is \"\"; it must begin with the header WADRO_STREAM_INDEX_MAP_TABLES"},
      {"an empty file", "", "is empty; its first line must be the header WADRO_STREAM_INDEX_MAP_TABLES"},
  };
  for (const auto& [what, table, says] : headless) {
    std::array<int, stream_table_count> on{};
    const std::string file = write_files(table);
    const std::string out = run([&] { check_stream_map_file(file, on, 0); });
    // The check pass itself must stop the run here. The reading pass, given the overland header,
    // says merely that the table has no entries, as the bad-header case below shows.
    EXPECT_EQ(global_error.fatal, 1) << what;
    EXPECT_NE(out.find("Error: stream mapping table file " + file + " (card ST_MAPPING_TABLE)"), std::string::npos)
        << what << "\n" << out;
    EXPECT_NE(out.find(says), std::string::npos) << what << "\n" << out;
  }
}

// One refused input. An empty table means that no file is written and a path that does not exist
// is read, and an empty map means that links.smap is not written. The message is a piece that the
// output must contain, not the whole output.
struct stream_bad_case {
  const char* what;
  std::string table;
  std::string map;
  int kind;
  std::string message;
};

// Cases print as their description.
void PrintTo(const stream_bad_case& c, std::ostream* os) { *os << c.what; }

// Adds the parameter to the fixture, so that every case runs with its own SetUp and the helpers
// write_files, run and read_kind.
class stream_tables_errors : public stream_tables_test, public testing::WithParamInterface<stream_bad_case> {};

TEST_P(stream_tables_errors, IsRefusedWithItsMessage) {
  const stream_bad_case& b = GetParam();
  // For an empty table nothing is written, so the map of that case goes unused.
  const std::string path = b.table.empty() ? std::string("missing.stm") : write_files(b.table, b.map);
  std::vector<std::vector<double>> t(1, std::vector<double>((links + 1) * node_dim, -1.0));
  // Starts at 1, the value of success, so the 0 expected below must come from the reader.
  int ok = 1;
  const std::string out = run([&] { ok = read_kind(path, b.kind, t); });
  EXPECT_EQ(ok, 0) << b.what;
  EXPECT_EQ(global_error.fatal, 1) << b.what;
  EXPECT_NE(out.find(b.message), std::string::npos) << b.what << "\n" << out;
  // Entry node_dim + 1 is link 1, node 1, the first slot a successful read would fill. Still -1,
  // it shows that errors found late, such as a bad id on link 2, come before anything is stored.
  EXPECT_DOUBLE_EQ(t[0][node_dim + 1], -1.0) << b.what;  // targets untouched
}

INSTANTIATE_TEST_SUITE_P(
    stream_tables, stream_tables_errors,
    testing::Values(
        stream_bad_case{"64 file missing", "", link_map, stream_roughness,
                        "\nUnable to open Mapping Table file: missing.stm\n"},
        stream_bad_case{"66 table missing", stream_table(), link_map, stream_nsm_p,
                        "\nProblem reading mapping table file -- no entries found in table NSM_P (Stream) (NUM_IDS is "
                        "0)\n"},
        stream_bad_case{"66 map name not in the list", stream_table("Rivers"), link_map, stream_roughness,
                        "no entries found in table ROUGHNESS (Stream) (NUM_IDS is 0)\n"},
        stream_bad_case{"66 bad header", "WADRO_INDEX_MAP_TABLES\n" + stream_table().substr(30), link_map,
                        stream_roughness, "no entries found in table ROUGHNESS (Stream)"},
        stream_bad_case{"115 stream map missing", stream_table(), "", stream_roughness,
                        "\nUnable to open stream map file links.smap\n"},
        stream_bad_case{"116 stream map header", stream_table(), "LINK_MAP\nNLINKS 3\n1\n2\n0\n", stream_roughness,
                        "\nStream map file does not use correct header (file: links.smap)\n"},
        stream_bad_case{"117 one link fewer", stream_table(), "STREAM_MAP\nNLINKS 2\n1\n2\n", stream_roughness,
                        "\nNLINKS or MAXNODES card in stream map file does not match channel input file (file: "
                        "links.smap)\n"},
        stream_bad_case{"118 map ends early", stream_table(), "STREAM_MAP\nNLINKS 3\n1\n2\n", stream_roughness,
                        "\nError reading data from stream map file. Check to make sure that the correct number of \n"
                        "data points exist for each link. (file: links.smap)\n"},
        stream_bad_case{"118 value not a number", stream_table(), "STREAM_MAP\nNLINKS 3\n1\nx\n0\n",
                        stream_roughness, "(file: links.smap)\n"},
        stream_bad_case{"118 base-16 id", stream_table(), "STREAM_MAP\nNLINKS 3\n0x1\n2\n0\n", stream_roughness,
                        "(file: links.smap)\n"},
        stream_bad_case{"118 id with a tail", stream_table(), "STREAM_MAP\nNLINKS 3\n1.5x\n2\n0\n", stream_roughness,
                        "(file: links.smap)\n"},
        stream_bad_case{"4000 decimal comma in a row",
                        one_row_roughness(table_row(1, "gravel", "0,035")),
                        link_map, stream_roughness,
                        "(card ST_MAPPING_TABLE), line 6: row 1 (id 1) of table ROUGHNESS (Stream) holds the number "
                        "\"035\" after its 1 value"},
        stream_bad_case{"4000 base-16 value in a row",
                        one_row_roughness(table_row(1, "gravel", "0x1")),
                        link_map, stream_roughness,
                        "(card ST_MAPPING_TABLE), line 6: value 1 of row 1 (id 1) of table ROUGHNESS (Stream) is "
                        "\"0x1\", not a number."},
        stream_bad_case{"4000 decimal comma in the stream map", stream_table(), "STREAM_MAP\nNLINKS 3\n1,5\n2\n0\n",
                        stream_roughness,
                        "Error: stream map links.smap, line 5: the number \"0\" follows the values of its 3 links (a "
                        "decimal comma, as in 0,30, is no decimal point: write 0.30).\n"},
        stream_bad_case{"117 decimal comma in the link count", stream_table(), "STREAM_MAP\nNLINKS 3,5\n1\n2\n0\n",
                        stream_roughness, "does not match channel input file (file: links.smap)\n"},
        stream_bad_case{"4000 link id beyond the table", stream_table(), "STREAM_MAP\nNLINKS 3\n1\n3\n0\n",
                        stream_roughness,
                        "Error: link 2 of the stream map links.smap has the id 3, which the table ROUGHNESS (Stream) "
                        "does not list.\n"},
        stream_bad_case{"4000 negative link id", stream_table(), "STREAM_MAP\nNLINKS 3\n-1\n2\n0\n", stream_roughness,
                        "Error: link 1 of the stream map links.smap has the id -1"},
        stream_bad_case{"4000 table id 0",
                        one_row_roughness(table_row(0, "zero", "0.03")),
                        link_map, stream_roughness,
                        "(card ST_MAPPING_TABLE), line 6: row 1 of table ROUGHNESS (Stream) has the id 0; table ids "
                        "must lie between 1 and 10000.\n"},
        stream_bad_case{"file ends inside the block",
                        "WADRO_STREAM_INDEX_MAP_TABLES\nST_INDEX_MAP links.smap Links\nROUGHNESS Links\nNUM_IDS 3\n" +
                            stream_title + table_row(1, "a", "0.03"),
                        link_map, stream_roughness, "ROUGHNESS (Stream) ends after 1 of its 3 rows (NUM_IDS 3)"}),
    case_name_from_what());

}  // namespace
