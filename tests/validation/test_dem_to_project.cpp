// docs/dem_to_project.md as a user follows it. The page's commands that do
// not need GDAL (the header rewrite, fill_dem and the model runs) are run as
// the page gives them, in page order, in a folder that holds only GDAL's
// output and the files the page shows; what they make must be the files
// bundled in examples/dem, and the runs must give what a hydrologist would
// check: a closed water balance, a plausible outlet hydrograph, the warning
// about water held in pits on the unconditioned elevations and on no other,
// rain times area under a steady rain, and a channel network traced from
// the grids that the program reads and that carries the water out. The GDAL
// commands cannot run here: their bundled outputs must have the size and
// corner they ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "tests/support/project_cards.h"
#include "tests/validation/validation_support.h"

namespace {

const std::filesystem::path dem_doc_bundle = bundled::examples_dir / "dem";

// The page's blocks. "```sh" blocks whose first line is "# run by the test"
// give commands to run, "# checked by the test" commands whose outputs are
// bundled; a fence "```text file=NAME" is the whole file NAME, "```text
// cards=NAME base=BASE" the cards that make project NAME of project BASE,
// and "```text console=NAME" lines the command naming NAME prints.
struct dem_doc_page {
  std::map<std::string, std::string> files;
  std::map<std::string, std::pair<std::string, std::string>> variants;  // name -> base, cards
  std::map<std::string, std::vector<std::string>> consoles;
  std::vector<std::string> run_lines;
  std::vector<std::string> checked_lines;
};

std::vector<std::string> dem_doc_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> dem_doc_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string dem_doc_fence_value(const std::string& fence, const std::string& key) {
  for (const std::string& w : dem_doc_words(fence))
    if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
  return "";
}

dem_doc_page read_dem_doc() {
  dem_doc_page page;
  std::string fence;
  std::string text;
  bool in_block = false;
  for (const std::string& line : dem_doc_lines(read_file(std::string(WADRO_SOURCE_DIR) + "/docs/dem_to_project.md"))) {
    if (line.rfind("```", 0) != 0) {
      if (in_block) text += line + "\n";
      continue;
    }
    if (!in_block) {
      in_block = true;
      fence = line;
      text.clear();
      continue;
    }
    in_block = false;
    const std::string file = dem_doc_fence_value(fence, "file");
    const std::string cards = dem_doc_fence_value(fence, "cards");
    const std::string console = dem_doc_fence_value(fence, "console");
    if (!file.empty()) {
      EXPECT_EQ(page.files.count(file), 0u) << file << " is shown twice";
      page.files[file] = text;
    } else if (!cards.empty()) {
      page.variants[cards] = {dem_doc_fence_value(fence, "base"), text};
    } else if (!console.empty()) {
      for (const std::string& l : dem_doc_lines(text))
        if (!l.empty()) page.consoles[console].push_back(l);
    } else if (fence == "```sh") {
      const std::vector<std::string> lines = dem_doc_lines(text);
      if (lines.empty()) continue;
      std::vector<std::string>* to = nullptr;
      if (lines[0] == "# run by the test") to = &page.run_lines;
      if (lines[0].rfind("# checked by the test", 0) == 0) to = &page.checked_lines;
      if (to == nullptr) continue;
      for (const std::string& l : lines)
        if (!l.empty() && l[0] != '#') to->push_back(l);
    }
  }
  EXPECT_FALSE(in_block) << "a code block of the page is not closed";
  return page;
}

// The word after card `word` in a project, "" without it.
std::string dem_doc_card_text(const std::string& project, const std::string& word) {
  for (const std::string& line : dem_doc_lines(project)) {
    const std::vector<std::string> w = dem_doc_words(line);
    if (w.size() >= 2 && w[0] == word) return w[1];
  }
  return "";
}

// The number after card `word` in a project, NaN without it.
double dem_doc_card(const std::string& project, const std::string& word) {
  const std::string text = dem_doc_card_text(project, word);
  return text.empty() ? std::nan("") : std::strtod(text.c_str(), nullptr);
}

// The value after `option` among a command's words (`at` values on).
double dem_doc_option(const std::vector<std::string>& words, const std::string& option, int at = 1) {
  const auto found = std::find(words.begin(), words.end(), option);
  if (found == words.end() || words.end() - found <= at) return std::nan("");
  return std::strtod((found + at)->c_str(), nullptr);
}

// The files a command of the page writes: after ">", fill_dem's output
// elevations and its --catchment mask, and the files grid_to_channels.awk
// is given with -v counts=, channel= and streams=.
std::vector<std::string> dem_doc_outputs(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == ">" || words[i] == "--catchment") out.push_back(words[i + 1]);
    if (words[i] != "-v") continue;
    for (const char* key : {"counts=", "channel=", "streams="})
      if (words[i + 1].rfind(key, 0) == 0) out.push_back(words[i + 1].substr(std::string(key).size()));
  }
  if (words.size() >= 3 && words[0] == "fill_dem") out.push_back(words[2]);
  return out;
}

struct dem_doc_command {
  std::string line;
  std::vector<std::string> words;
  int status = -1;
  std::string console;
};

// Runs one command line of the page in `folder`, with fill_dem and wadro
// taken from the build; its console is kept (its standard error alone when
// the line sends its output to a file).
dem_doc_command dem_doc_run(const std::filesystem::path& folder, const std::string& line, int number) {
  dem_doc_command c;
  c.line = line;
  c.words = dem_doc_words(line);
  std::string command = line;
  if (!c.words.empty() && c.words[0] == "fill_dem")
    command = std::string("'") + WADRO_FILL_DEM + "'" + line.substr(std::string("fill_dem").size());
  if (!c.words.empty() && c.words[0] == "wadro")
    command = std::string("'") + WADRO_BINARY + "'" + line.substr(std::string("wadro").size());
  const std::string log = "command_" + std::to_string(number) + ".txt";
  const bool redirected = line.find('>') != std::string::npos;
  const std::string shell =
      "cd '" + folder.string() + "' && " + command + (redirected ? " 2> " : " > ") + log + (redirected ? "" : " 2>&1");
  const int status = std::system(shell.c_str());
  c.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  c.console = read_file((folder / log).string());
  return c;
}

int dem_doc_mask_cells(const std::string& text) {
  int cells = 0;
  const std::vector<std::string> lines = dem_doc_lines(text);
  for (std::size_t i = 6; i < lines.size(); ++i)
    for (const std::string& w : dem_doc_words(lines[i])) cells += w != "0" ? 1 : 0;
  return cells;
}

// A grid of the program's layout: its rows, columns and values (a cell
// without a value reads as 0).
struct dem_doc_grid {
  int rows = 0;
  int cols = 0;
  std::vector<double> values;
  double at(int row, int col) const { return values.at(static_cast<std::size_t>((row - 1) * cols + col - 1)); }
};

dem_doc_grid dem_doc_read_grid(const std::string& text) {
  dem_doc_grid g;
  const std::vector<std::string> lines = dem_doc_lines(text);
  if (lines.size() < 6) return g;
  g.rows = static_cast<int>(std::strtod(dem_doc_words(lines[4]).back().c_str(), nullptr));
  g.cols = static_cast<int>(std::strtod(dem_doc_words(lines[5]).back().c_str(), nullptr));
  for (std::size_t i = 6; i < lines.size(); ++i)
    for (const std::string& w : dem_doc_words(lines[i])) g.values.push_back(std::strtod(w.c_str(), nullptr));
  return g;
}

// A channel input file of trapezoid links as grid_to_channels.awk writes
// it, and its grid-stream file.
struct dem_doc_link {
  int down = -1;
  std::vector<int> ups;
  int nodes = 0;
  double depth = 0.0;
  std::vector<double> beds;                 // at the node ends, from the top
  std::vector<std::pair<int, int>> cells;  // (row, column) of nodes 1, 2, ... from the grid-stream file
};

struct dem_doc_network {
  int links = 0;
  int max_nodes = 0;
  std::map<int, dem_doc_link> link;
  int stream_cells = 0;
};

dem_doc_network dem_doc_read_network(const std::string& chn, const std::string& gst) {
  dem_doc_network net;
  int at = 0;
  for (const std::string& line : dem_doc_lines(chn)) {
    const std::vector<std::string> w = dem_doc_words(line);
    if (w.empty()) continue;
    const auto number = [&](std::size_t k) { return k < w.size() ? std::strtod(w[k].c_str(), nullptr) : std::nan(""); };
    if (w[0] == "LINKS") net.links = static_cast<int>(number(1));
    if (w[0] == "MAXNODES") net.max_nodes = static_cast<int>(number(1));
    if (w[0] == "CONNECT") {
      dem_doc_link& l = net.link[static_cast<int>(number(1))];
      l.down = static_cast<int>(number(2));
      for (std::size_t k = 4; k < w.size(); ++k) l.ups.push_back(static_cast<int>(number(k)));
      EXPECT_EQ(static_cast<double>(l.ups.size()), number(3)) << line;
    }
    if (w[0] == "LINK") at = static_cast<int>(number(1));
    if (w[0] == "NODES") net.link[at].nodes = static_cast<int>(number(1));
    if (w[0] == "ELEV") net.link[at].beds.push_back(number(1));
    if (w[0] == "BANKFULL_DEPTH") net.link[at].depth = number(1);
  }
  std::pair<int, int> cell;
  for (const std::string& line : dem_doc_lines(gst)) {
    const std::vector<std::string> w = dem_doc_words(line);
    if (w.size() >= 3 && w[0] == "CELLIJ") {
      cell = {std::stoi(w[1]), std::stoi(w[2])};
      ++net.stream_cells;
    }
    if (w.size() == 4 && w[0] == "LINKNODE") {
      EXPECT_EQ(w[3], "1.0") << "one node to a cell: " << line;
      std::vector<std::pair<int, int>>& cells = net.link[std::stoi(w[1])].cells;
      EXPECT_EQ(std::stoi(w[2]), static_cast<int>(cells.size()) + 1) << "the nodes of a link in order: " << line;
      cells.push_back(cell);
    }
  }
  return net;
}

bool dem_doc_face_neighbours(const std::pair<int, int>& a, const std::pair<int, int>& b) {
  return std::abs(a.first - b.first) + std::abs(a.second - b.second) == 1;
}

// The network is what the program reads and the water follows: links
// numbered from the top to the outlet's, one node to a stream cell along a
// path across cell faces, node ends one more than the cells, and node beds
// (the mean of a node's two ends, as the program takes them) the bank
// height below their cells' ground, within a centimetre and never above,
// that fall along each link and do not rise into the link below: the
// start-up's check of beds far below the ground has nothing to say.
// The bed of node k (from 0) of a link: the mean of its two ends.
double dem_doc_node_bed(const dem_doc_link& l, std::size_t k) { return 0.5 * (l.beds.at(k) + l.beds.at(k + 1)); }

void dem_doc_expect_network(const dem_doc_network& net, const dem_doc_grid& ground) {
  ASSERT_GE(net.links, 1);
  EXPECT_EQ(static_cast<int>(net.link.size()), net.links);
  int most = 0;
  int cells = 0;
  for (const auto& [number, l] : net.link) {
    SCOPED_TRACE("link " + std::to_string(number));
    most = std::max(most, l.nodes - 1);
    cells += static_cast<int>(l.cells.size());
    EXPECT_EQ(l.nodes, static_cast<int>(l.cells.size()) + 1) << "node ends: one more than the link's cells";
    ASSERT_EQ(static_cast<int>(l.beds.size()), l.nodes);
    for (std::size_t k = 1; k < l.cells.size(); ++k)
      EXPECT_TRUE(dem_doc_face_neighbours(l.cells[k - 1], l.cells[k])) << "node " << k + 1;
    for (std::size_t k = 0; k < l.cells.size(); ++k) {
      const double wanted = ground.at(l.cells[k].first, l.cells[k].second) - l.depth;
      EXPECT_LE(dem_doc_node_bed(l, k), wanted + 1e-9)
          << "node " << k + 1 << ", row " << l.cells[k].first << ", column " << l.cells[k].second;
      EXPECT_GE(dem_doc_node_bed(l, k), wanted - 0.01) << "node " << k + 1;
      if (k > 0) {
        EXPECT_LT(dem_doc_node_bed(l, k), dem_doc_node_bed(l, k - 1)) << "node " << k + 1;
      }
    }
    if (number == net.links) {
      EXPECT_EQ(l.down, 0) << "the outlet's link is the last";
      continue;
    }
    EXPECT_GT(l.down, number) << "links above a link have lower numbers";
    const auto below = net.link.find(l.down);
    ASSERT_NE(below, net.link.end());
    EXPECT_NE(std::find(below->second.ups.begin(), below->second.ups.end(), number), below->second.ups.end());
    ASSERT_FALSE(l.cells.empty() || below->second.cells.empty());
    EXPECT_TRUE(dem_doc_face_neighbours(l.cells.back(), below->second.cells.front()));
    EXPECT_GT(dem_doc_node_bed(l, l.cells.size() - 1), dem_doc_node_bed(below->second, 0))
        << "the bed rises into link " << l.down;
  }
  EXPECT_EQ(net.max_nodes, most);
  EXPECT_EQ(net.stream_cells, cells) << "each stream cell gives its water to one node";
}

// The page's folder, made once for the suite; each command of the page runs
// once, when a test first needs it.
class DemToProjectDoc : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new temp_dir();
    page_ = new dem_doc_page(read_dem_doc());
    commands_ = new std::map<std::size_t, dem_doc_command>();
    const std::filesystem::path& at = folder_->path();
    std::filesystem::copy_file(dem_doc_bundle / "dem_esri.asc", at / "dem_esri.asc");
    for (const auto& [name, text] : page_->files) write_file((at / name).string(), text);
    // A variant's base is a file of the page or another variant: each round
    // makes the variants whose base is made.
    std::map<std::string, std::string> made = page_->files;
    for (bool more = true; more;) {
      more = false;
      for (const auto& [name, variant] : page_->variants) {
        const auto base = made.find(variant.first);
        if (made.count(name) != 0 || base == made.end()) continue;
        made[name] = project_with_cards(base->second, variant.second);
        write_file((at / name).string(), made[name]);
        more = true;
      }
    }
  }
  static void TearDownTestSuite() {
    delete commands_;
    delete page_;
    delete folder_;
  }

  static std::string made(const std::string& name) { return read_file(folder_->file(name)); }
  static std::string bundled_file(const std::string& name) { return read_file((dem_doc_bundle / name).string()); }
  // Runs the page's commands in page order, each once: those that make
  // files, up to the first command whose words include `word` (a project or
  // an output file), and that command; the other model runs are skipped (no
  // command reads what they write). The command naming `word`, or nullptr
  // ("" runs every command but the model runs).
  static const dem_doc_command* run_through(const std::string& word) {
    for (std::size_t i = 0; i < page_->run_lines.size(); ++i) {
      const std::vector<std::string> words = dem_doc_words(page_->run_lines[i]);
      const bool named = !word.empty() && std::find(words.begin(), words.end(), word) != words.end();
      if (!named && !words.empty() && words[0] == "wadro") continue;
      if (commands_->count(i) == 0)
        commands_->emplace(i, dem_doc_run(folder_->path(), page_->run_lines[i], static_cast<int>(i) + 1));
      if (named) return &commands_->at(i);
    }
    return nullptr;
  }
  // The run of `project` ended with status 0 and printed the page's lines
  // for it; its console.
  static std::string expect_run_as_shown(const std::string& project) {
    const dem_doc_command* c = run_through(project);
    if (c == nullptr) {
      ADD_FAILURE() << "the page runs no command naming " << project;
      return "";
    }
    EXPECT_EQ(c->status, 0) << c->line << "\n" << c->console;
    const auto shown = page_->consoles.find(project);
    if (shown != page_->consoles.end()) {
      const std::vector<std::string> lines = dem_doc_lines(c->console);
      for (const std::string& line : shown->second)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
            << c->line << " does not print the page's line\n" << line << "\nits console:\n" << c->console;
    }
    return c->console;
  }
  // Rain over the project's mask: RAIN_INTENSITY mm/h for RAIN_DURATION
  // minutes on every cell of GRIDSIZE metres, m3.
  static double rain_volume(const std::string& project) {
    const std::string text = made(project);
    const double size = dem_doc_card(text, "GRIDSIZE");
    return dem_doc_card(text, "RAIN_INTENSITY") / 1000.0 * dem_doc_card(text, "RAIN_DURATION") / 60.0 *
           dem_doc_mask_cells(made(dem_doc_card_text(text, "WATERSHED_MASK"))) * size * size;
  }
  // The water that left across the overland boundary cells (0 when the
  // summary has no such line), m3.
  static double boundary_outflow(const std::string& summary) {
    const double out = validation::value_after(summary, "Volume lost to specified slope boundary:");
    return std::isnan(out) ? 0.0 : out;
  }
  // The run's rain, from the summary, balances infiltration, the water left
  // on the ground and in the channels, the outlet volume and the water that
  // left across the boundary cells; gives the outlet volume.
  static double expect_balanced(const std::string& project, const std::string& summary_name) {
    const std::string summary = made(summary_name);
    const double rain = validation::value_after(summary, "Total amount of precip=");
    EXPECT_NEAR(rain, rain_volume(project), 1e-6 * rain) << project;
    const double infiltrated = validation::value_after(summary, "Total amount of infiltration=");
    const double left = validation::value_after(summary, "Final volume on surface=") +
                        validation::value_after(summary, "Final volume in channels=");
    const double out = validation::value_after(summary, "Total amount of discharge=");
    EXPECT_NEAR(infiltrated + left + out + boundary_outflow(summary), rain, 0.02 + 1e-6 * rain) << summary;
    EXPECT_NEAR(validation::value_after(summary, "Overall mass balance error ="), 0.0, 1e-4) << summary;
    return out;
  }

  static inline temp_dir* folder_ = nullptr;
  static inline dem_doc_page* page_ = nullptr;
  static inline std::map<std::size_t, dem_doc_command>* commands_ = nullptr;
};

constexpr const char* dem_doc_trapped = "closed depressions of the elevations";

TEST_F(DemToProjectDoc, PageShowsWhatTheExampleBundles) {
  run_through("");
  for (const char* name :
       {"esri_to_grid.awk", "grid_to_channels.awk", "creek.prj", "creek.cmt", "steady.prj", "window.cmt"})
    EXPECT_EQ(page_->files.count(name), 1u) << name;
  for (const char* name : {"raw.prj", "outlet.prj", "creek_channels.prj", "window.prj", "window_open.prj"})
    EXPECT_EQ(page_->variants.count(name), 1u) << name;
  EXPECT_EQ(page_->checked_lines.size(), 2u);
  EXPECT_GE(page_->run_lines.size(), 10u);

  // Every file the page shows is the bundled one, and every bundled file is
  // the source DEM, a GDAL output, a file of the page or a command's output.
  std::set<std::string> accounted;
  for (const auto& [name, text] : page_->files) {
    EXPECT_EQ(text, bundled_file(name)) << name << " differs from examples/dem/" << name;
    accounted.insert(name);
  }
  for (const auto& [name, variant] : page_->variants) {
    EXPECT_EQ(made(name), bundled_file(name)) << name << " differs from examples/dem/" << name;
    accounted.insert(name);
  }
  for (const std::string& line : page_->checked_lines) {
    const std::vector<std::string> w = dem_doc_words(line);
    ASSERT_GE(w.size(), 3u) << line;
    accounted.insert(w.back());
    accounted.insert(w[w.size() - 2]);  // the input
  }
  for (const std::string& name : bundled::example_inputs("dem")) {
    if (accounted.count(name) != 0) continue;
    EXPECT_TRUE(std::filesystem::exists(folder_->path() / name))
        << "examples/dem/" << name << " is neither on the page nor made by its commands";
  }
}

// GDAL is not installed where the tests run: its outputs are bundled, and
// the ESRI grid has the size, corner and cell the commands ask for.
TEST_F(DemToProjectDoc, GdalOutputsAreWhatTheCommandsAskFor) {
  ASSERT_EQ(page_->checked_lines.size(), 2u);
  const std::vector<std::string> warp = dem_doc_words(page_->checked_lines[0]);
  const std::vector<std::string> translate = dem_doc_words(page_->checked_lines[1]);
  ASSERT_EQ(warp.front(), "gdalwarp");
  ASSERT_EQ(translate.front(), "gdal_translate");
  for (const std::string& name : {warp[warp.size() - 2], warp.back(), translate.back()}) {
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(dem_doc_bundle / name, ec), 0u) << name;
  }
  EXPECT_EQ(translate[translate.size() - 2], warp.back()) << "gdal_translate converts what gdalwarp wrote";

  const double size = dem_doc_option(warp, "-tr");
  EXPECT_EQ(dem_doc_option(warp, "-tr", 2), size) << "square cells";
  const double xmin = dem_doc_option(warp, "-te", 1), ymin = dem_doc_option(warp, "-te", 2);
  const double xmax = dem_doc_option(warp, "-te", 3), ymax = dem_doc_option(warp, "-te", 4);
  const std::string esri = bundled_file(translate.back());
  const std::map<std::string, double> header = {
      {"ncols", (xmax - xmin) / size}, {"nrows", (ymax - ymin) / size}, {"xllcorner", xmin},
      {"yllcorner", ymin},             {"cellsize", size}};
  const std::vector<std::string> lines = dem_doc_lines(esri);
  ASSERT_GE(lines.size(), 7u);
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::vector<std::string> w = dem_doc_words(lines[i]);
    ASSERT_EQ(w.size(), 2u) << lines[i];
    ASSERT_EQ(header.count(w[0]), 1u) << lines[i];
    EXPECT_DOUBLE_EQ(std::strtod(w[1].c_str(), nullptr), header.at(w[0])) << lines[i];
  }
  // DECIMAL_PRECISION=2: every value to the centimetre, ncols to a row.
  const std::size_t first_row = lines[5].rfind("NODATA_value", 0) == 0 ? 6 : 5;
  int rows = 0;
  for (std::size_t i = first_row; i < lines.size(); ++i) {
    const std::vector<std::string> values = dem_doc_words(lines[i]);
    if (values.empty()) continue;
    ++rows;
    EXPECT_EQ(static_cast<double>(values.size()), header.at("ncols")) << "row " << rows;
    for (const std::string& v : values) {
      const std::size_t point = v.find('.');
      ASSERT_TRUE(point != std::string::npos && v.size() - point == 3) << v << " in row " << rows;
    }
  }
  EXPECT_EQ(static_cast<double>(rows), header.at("nrows"));
}

// The header rewrite and both fills, run as the page gives them, make the
// bundled grids byte for byte, and print what the page shows.
TEST_F(DemToProjectDoc, CommandsMakeTheBundledGrids) {
  run_through("");
  int compared = 0;
  for (const auto& [line, c] : *commands_) {
    if (c.words.empty() || c.words[0] == "wadro") continue;
    EXPECT_EQ(c.status, 0) << c.line << "\n" << c.console;
    for (const std::string& name : dem_doc_outputs(c.words)) {
      EXPECT_EQ(made(name), bundled_file(name)) << name << ", made by: " << c.line;
      ++compared;
      const auto shown = page_->consoles.find(name);
      if (shown != page_->consoles.end()) {
        EXPECT_EQ(dem_doc_lines(c.console), shown->second) << c.line;
      }
    }
  }
  EXPECT_EQ(compared, 9) << "dem.asc, dem_filled.asc, mask.asc, elevation.asc, counts.asc, creek.chn, creek.gst, "
                            "window.asc and window_edge.asc";
  // The conditioned elevations keep the outlet's own and raise, never lower.
  const std::vector<std::string> raw = dem_doc_lines(made("dem.asc"));
  const std::vector<std::string> conditioned = dem_doc_lines(made("elevation.asc"));
  ASSERT_EQ(raw.size(), conditioned.size());
  int raised = 0;
  for (std::size_t i = 6; i < raw.size(); ++i) {
    const std::vector<std::string> a = dem_doc_words(raw[i]), b = dem_doc_words(conditioned[i]);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      const double before = std::strtod(a[k].c_str(), nullptr), after = std::strtod(b[k].c_str(), nullptr);
      EXPECT_GE(after, before) << "row " << i - 5 << ", column " << k + 1;
      raised += after > before ? 1 : 0;
    }
  }
  EXPECT_GT(raised, 0);
}

// The first run: its start-up finds no water held in pits and no fault with
// the outlet, the water balance closes with the rain the project gives, and
// the outlet hydrograph carries the outlet volume, peaks below rain times
// area and falls again after the storm.
TEST_F(DemToProjectDoc, ConditionedRunBalancesWithoutWarnings) {
  const std::string console = expect_run_as_shown("creek.prj");
  EXPECT_EQ(console.find(dem_doc_trapped), std::string::npos) << console;
  EXPECT_EQ(console.find("check OUTROW and OUTCOL"), std::string::npos) << console;
  EXPECT_EQ(console.find("not connected to the outlet"), std::string::npos) << console;
  const std::string summary = made("creek.sum");
  EXPECT_EQ(summary.find(dem_doc_trapped), std::string::npos);
  const double out = expect_balanced("creek.prj", "creek.sum");

  const std::vector<std::pair<double, double>> q = validation::read_series(folder_->file("creek.otl"));
  ASSERT_GE(q.size(), 10u);
  const std::string project = made("creek.prj");
  EXPECT_EQ(q.back().first, dem_doc_card(project, "TOT_TIME"));
  double volume = 0.0;
  for (std::size_t i = 1; i < q.size(); ++i) volume += 0.5 * (q[i].second + q[i - 1].second) * 60.0 * (q[i].first - q[i - 1].first);
  EXPECT_NEAR(volume, out, 0.02 * out);  // the 5-minute samples carry the outlet volume
  const auto peak = std::max_element(q.begin(), q.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  const double rain_rate = rain_volume("creek.prj") / (60.0 * dem_doc_card(project, "RAIN_DURATION"));  // m3/s
  EXPECT_GT(peak->second, 0.15 * rain_rate);  // the silt loam takes most of the rain
  EXPECT_LT(peak->second, rain_rate);
  EXPECT_LT(q.back().second, 0.5 * peak->second);
}

// The same storm on the unconditioned elevations: the start-up lists the
// depressions and warns, the warning stays in the summary, and the pits keep
// nearly all the runoff (on the conditioned elevations 39 % of the rain
// leaves the outlet).
TEST_F(DemToProjectDoc, UnconditionedRunWarnsOfTrappedWater) {
  const std::string console = expect_run_as_shown("raw.prj");
  EXPECT_NE(console.find("Warning: "), std::string::npos);
  EXPECT_NE(console.find(dem_doc_trapped), std::string::npos) << console;
  EXPECT_NE(made("raw.sum").find(dem_doc_trapped), std::string::npos);
  const double out = expect_balanced("raw.prj", "raw.sum");
  EXPECT_LT(out, 0.01 * rain_volume("raw.prj"));
}

TEST_F(DemToProjectDoc, OutletInsideTheCatchmentIsWarnedOf) {
  const std::string console = expect_run_as_shown("outlet.prj");
  EXPECT_NE(console.find("Warning: check OUTROW and OUTCOL"), std::string::npos) << console;
}

// The whole window as the watershed: closed at its edge, the start-up warns
// of the water held against it and points to OV_BOUNDARY; opened with
// normal-depth boundary cells, nothing is held, the water that reaches the
// edge leaves across it on the balance's own line, and less stays on the
// ground.
TEST_F(DemToProjectDoc, WindowOpenAtItsEdgeLetsWaterLeaveAcrossIt) {
  const std::string closed = expect_run_as_shown("window.prj");
  EXPECT_NE(closed.find(dem_doc_trapped), std::string::npos) << closed;
  EXPECT_NE(closed.find("open the edge with OV_BOUNDARY"), std::string::npos) << closed;
  EXPECT_EQ(closed.find("check OUTROW and OUTCOL"), std::string::npos) << closed;
  expect_balanced("window.prj", "window.sum");
  EXPECT_EQ(boundary_outflow(made("window.sum")), 0.0);

  const std::string open = expect_run_as_shown("window_open.prj");
  EXPECT_EQ(open.find(dem_doc_trapped), std::string::npos) << open;
  EXPECT_EQ(open.find("check OUTROW and OUTCOL"), std::string::npos) << open;
  const std::string summary = made("window_open.sum");
  EXPECT_EQ(summary.find(dem_doc_trapped), std::string::npos);
  const double out = expect_balanced("window_open.prj", "window_open.sum");
  const double across = boundary_outflow(summary);
  // The rain that does not soak in leaves, most of it across the edge.
  const double rain = rain_volume("window_open.prj");
  EXPECT_GT(across, out) << summary;
  EXPECT_GT(across, 0.15 * rain) << summary;
  // The event's report books the same water.
  EXPECT_NEAR(validation::value_after(summary, "Volume to specified slope (out):"), across, 0.1) << summary;
  EXPECT_LT(validation::value_after(summary, "Final volume on surface="),
            0.5 * validation::value_after(made("window.sum"), "Final volume on surface="));
}

// Under a steady rain on ground that takes none, the outlet discharge over
// the last hour is rain times area.
TEST_F(DemToProjectDoc, SteadyRainGivesRainTimesArea) {
  expect_run_as_shown("steady.prj");
  EXPECT_EQ(made("steady.prj").find("GREEN_AMPT"), std::string::npos);
  const double out = expect_balanced("steady.prj", "steady.sum");
  EXPECT_GT(out, 0.0);
  const std::string project = made("steady.prj");
  const double rain_rate = rain_volume("steady.prj") / (60.0 * dem_doc_card(project, "RAIN_DURATION"));
  const double end = dem_doc_card(project, "TOT_TIME");
  double sum = 0.0;
  int samples = 0;
  for (const auto& [minute, value] : validation::read_series(folder_->file("steady.otl"))) {
    if (minute < end - 60.0) continue;
    EXPECT_NEAR(value, rain_rate, 0.02 * rain_rate) << "minute " << minute;
    sum += value;
    ++samples;
  }
  ASSERT_EQ(samples, 13);
  EXPECT_NEAR(sum / samples, rain_rate, 0.005 * rain_rate);
}

// The creek with the channels traced by grid_to_channels.awk: the network
// is one the program reads and the water follows, its beds pass the check
// of bad_thalweg.out, and the water leaves through the channel: what the
// cells gave the channels, less what stays in them, is the outlet volume,
// which the outlet hydrograph carries; the balance closes to 0.01 %.
TEST_F(DemToProjectDoc, ChannelsCarryTheCreekToTheOutlet) {
  run_through("");
  const dem_doc_network net = dem_doc_read_network(made("creek.chn"), made("creek.gst"));
  dem_doc_expect_network(net, dem_doc_read_grid(made("elevation.asc")));
  const std::string project = made("creek_channels.prj");
  EXPECT_EQ(net.link.at(net.links).cells.back(),
            std::make_pair(static_cast<int>(dem_doc_card(project, "OUTROW")), static_cast<int>(dem_doc_card(project, "OUTCOL"))));

  const std::string console = expect_run_as_shown("creek_channels.prj");
  EXPECT_EQ(console.find(dem_doc_trapped), std::string::npos) << console;
  EXPECT_EQ(console.find("the bed of"), std::string::npos) << console;
  EXPECT_EQ(dem_doc_lines(made("bad_thalweg.out")).size(), 2u) << "only its two title lines\n" << made("bad_thalweg.out");
  const double out = expect_balanced("creek_channels.prj", "creek_channels.sum");
  const std::string summary = made("creek_channels.sum");
  const double rain = rain_volume("creek_channels.prj");
  EXPECT_LT(std::fabs(validation::value_after(summary, "Overall mass balance error =")), 0.01);
  const double lateral = validation::value_after(summary, "Total lateral inflow into channels=");
  const double stored = validation::value_after(summary, "Final volume in channels=");
  EXPECT_NEAR(lateral - stored, out, 1e-4 * rain);
  EXPECT_GT(out, 0.25 * rain);

  const std::vector<std::pair<double, double>> q = validation::read_series(folder_->file("creek_channels.otl"));
  ASSERT_GE(q.size(), 10u);
  double volume = 0.0;
  for (std::size_t i = 1; i < q.size(); ++i) volume += 0.5 * (q[i].second + q[i - 1].second) * 60.0 * (q[i].first - q[i - 1].first);
  EXPECT_NEAR(volume, out, 0.02 * out);
}

// grid_to_channels.awk on a hand-made valley of 6 x 5 cells of 10 m: two
// streams come down columns 2 and 4, turn into the middle column at row 3
// and run down it to the outlet at row 6. With 4 contributing cells they
// are two links of 2 cells above a link of 4 that begins at the junction.
const char* const dem_doc_y_header = "north: 60\nsouth: 0\neast: 50\nwest: 0\nrows: 6\ncols: 5\n";
const char* const dem_doc_y_elevation =
    "12 9.5 11 9.5 12\n"
    "11 9 10 9 11\n"
    "10 8.5 8 8.5 10\n"
    "9.5 8.9 7 8.9 9.5\n"
    "8.5 7.5 6 7.5 8.5\n"
    "8 7 5 7 8\n";

struct dem_doc_script_run {
  int status = -1;
  std::string console;
};

const char* const dem_doc_y_mask = "1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n";

dem_doc_script_run dem_doc_run_script(const temp_dir& dir, const std::string& elevation, const std::string& options,
                                      const std::string& mask = dem_doc_y_mask) {
  write_file(dir.file("mask.asc"), std::string(dem_doc_y_header) + mask);
  write_file(dir.file("elevation.asc"), std::string(dem_doc_y_header) + elevation);
  dem_doc_script_run r;
  r.status = validation::run_in(dir.path(), "awk",
                                options + " -v channel=y.chn -v streams=y.gst -f '" + (dem_doc_bundle / "grid_to_channels.awk").string() +
                                    "' mask.asc elevation.asc");
  r.console = read_file(dir.file("console.txt"));
  return r;
}

TEST(GridToChannelsScript, SplitsAYAtItsJunction) {
  temp_dir dir;
  const dem_doc_script_run r =
      dem_doc_run_script(dir, dem_doc_y_elevation, "-v outrow=6 -v outcol=3 -v threshold=4 -v depth=1 -v counts=y.asc");
  ASSERT_EQ(r.status, 0) << r.console;
  const dem_doc_network net = dem_doc_read_network(read_file(dir.file("y.chn")), read_file(dir.file("y.gst")));
  dem_doc_expect_network(net, dem_doc_read_grid(std::string(dem_doc_y_header) + dem_doc_y_elevation));
  ASSERT_EQ(net.links, 3);
  EXPECT_EQ(net.max_nodes, 4);
  const std::vector<std::pair<int, int>> right = {{2, 4}, {3, 4}}, left = {{2, 2}, {3, 2}};
  const std::vector<std::pair<int, int>> trunk = {{3, 3}, {4, 3}, {5, 3}, {6, 3}};
  EXPECT_EQ(net.link.at(1).cells, right);  // the east branch first, as met from the junction
  EXPECT_EQ(net.link.at(2).cells, left);
  EXPECT_EQ(net.link.at(3).cells, trunk);
  EXPECT_EQ(net.link.at(3).ups, (std::vector<int>{1, 2}));
  // Node beds 1 m below their cells' ground (9 and 8.5 m on the branch, 8
  // to 5 m on the trunk). The trunk falls evenly: its ends lie halfway
  // between its nodes. The branch's slope halves at the junction: its ends
  // stray by a quarter metre either way from the line of its nodes.
  EXPECT_EQ(net.link.at(1).beds, (std::vector<double>{8.25, 7.75, 7.25}));
  EXPECT_EQ(net.link.at(3).beds, (std::vector<double>{7.5, 6.5, 5.5, 4.5, 3.5}));
  // The counts: 15 cells meet at the junction, all 30 at the outlet.
  const dem_doc_grid counts = dem_doc_read_grid(read_file(dir.file("y.asc")));
  EXPECT_EQ(counts.at(3, 3), 15.0);
  EXPECT_EQ(counts.at(6, 3), 30.0);
  EXPECT_EQ(counts.at(3, 2), 6.0);
}

// The valley at 500 m cells and a hundred times as steep (drops of 50 to
// 100 m a cell, the slope halving at the junction): the program reads the
// traced network without a warning about its beds, none lies above its
// cell, and the storm leaves through the channels with the books closed.
TEST(GridToChannelsScript, ASteepValleyRunsWithoutABedWarning) {
  temp_dir dir;
  const std::string header = "north: 3000\nsouth: 0\neast: 2500\nwest: 0\nrows: 6\ncols: 5\n";
  std::string elevation;
  for (const std::string& row : dem_doc_lines(dem_doc_y_elevation)) {
    for (const std::string& z : dem_doc_words(row)) elevation += std::to_string(std::lround(100.0 * std::stod(z))) + " ";
    elevation += "\n";
  }
  write_file(dir.file("mask.asc"), header + dem_doc_y_mask);
  write_file(dir.file("elevation.asc"), header + elevation);
  ASSERT_EQ(validation::run_in(dir.path(), "awk",
                               "-v outrow=6 -v outcol=3 -v threshold=4 -v channel=y.chn -v streams=y.gst -f '" +
                                   (dem_doc_bundle / "grid_to_channels.awk").string() + "' mask.asc elevation.asc"),
            0)
      << read_file(dir.file("console.txt"));
  const dem_doc_network net = dem_doc_read_network(read_file(dir.file("y.chn")), read_file(dir.file("y.gst")));
  dem_doc_expect_network(net, dem_doc_read_grid(header + elevation));
  write_file(dir.file("y.prj"),
             "WADROPROJECT\nWATERSHED_MASK mask.asc\nELEVATION elevation.asc\nSUMMARY y.sum\nOUTLET_HYDRO y.otl\n"
             "GRIDSIZE 500\nROWS 6\nCOLS 5\nOUTROW 6\nOUTCOL 3\nOUTSLOPE 0.1\nMANNING_N 0.06\nPRECIP_UNIF\n"
             "RAIN_INTENSITY 30\nRAIN_DURATION 30\nSTART_DATE 2004 7 15\nSTART_TIME 13 30\nTOT_TIME 90\nTIMESTEP 10\nHYD_FREQ 5\nQUIET\nCHAN_EXPLIC\n"
             "NON_ORTHO_CHANNELS\nCHANNEL_INPUT y.chn\nSTREAM_CELL y.gst\n");
  ASSERT_EQ(validation::run_model(dir.path(), "y.prj"), 0) << read_file(dir.file("console.txt"));
  const std::string console = read_file(dir.file("console.txt"));
  EXPECT_EQ(console.find("the bed of"), std::string::npos) << console;
  EXPECT_EQ(dem_doc_lines(read_file(dir.file("bad_thalweg.out"))).size(), 2u) << read_file(dir.file("bad_thalweg.out"));
  const std::string summary = read_file(dir.file("y.sum"));
  EXPECT_LT(std::fabs(validation::value_after(summary, "Overall mass balance error =")), 1e-4);
  EXPECT_GT(validation::value_after(summary, "Total amount of discharge="), 0.5 * 30 * 500 * 500 * 0.001 * 30 / 60);
}

// What cannot make a network is refused, naming the cell or the value.
TEST(GridToChannelsScript, RefusesWhatMakesNoNetwork) {
  struct refused {
    const char* what;
    std::string elevation;
    std::string options;
    std::string message;
    std::string mask = dem_doc_y_mask;
  };
  std::string pit = dem_doc_y_elevation;
  pit.replace(pit.find("9.5 8.9 7"), 9, "9.5 8.9 9");  // row 4, column 3 above its neighbours: row 3 has no way down
  const std::vector<refused> cases = {
      {"a pit", pit, "-v outrow=6 -v outcol=3 -v threshold=4", "row 3, column 3 (8 m) has no lower neighbour"},
      {"two streams meeting at the outlet", dem_doc_y_elevation, "-v outrow=3 -v outcol=3 -v threshold=4",
       "the outlet (row 3, column 3) is where 2 streams meet", "1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n"},
      {"a threshold above the cells", dem_doc_y_elevation, "-v outrow=6 -v outcol=3 -v threshold=31",
       "the watershed has 30 cells"},
      {"an outlet outside the grid", dem_doc_y_elevation, "-v outrow=7 -v outcol=3 -v threshold=4",
       "lies outside the grid of 6 rows and 5 columns"},
  };
  for (const refused& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    const dem_doc_script_run r = dem_doc_run_script(dir, c.elevation, c.options, c.mask);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
    EXPECT_FALSE(std::filesystem::exists(dir.file("y.chn")));
  }
}

}  // namespace
