/*
 * Finds the Markdown pages of the source tree and extracts what can be checked in them: links,
 * heading anchors, example files and command lines. Pages are scanned line by line rather than
 * parsed as full Markdown, and each scanner keeps its own flag that a fence line flips on entering
 * or leaving a code block. link_fault ties the parts together: it resolves a link from the page
 * that holds it and, if the link has an anchor, reads the target page and looks among its
 * headings. Page paths are relative to the source root, and nothing is remembered between calls.
 */
#include "tests/docs/document_pages.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace documents {

namespace fs = std::filesystem;

namespace {

const fs::path source_root = WADRO_SOURCE_DIR;

// Hidden folders and those whose name starts with "build" are skipped at any depth. The last test
// matches folders below tests but not tests itself, so a page lying directly in tests is still
// listed.
bool skipped_folder(const fs::path& relative) {
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty()) continue;
    if (name[0] == '.' || name.rfind("build", 0) == 0) return true;
  }
  return relative.string().rfind("tests/", 0) == 0;
}

// Drops a "\r" before the line end, so pages with either kind of line end scan alike. A final
// newline adds no empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The backticks must start the line; an indented fence does not count.
bool fence_line(const std::string& line) { return line.rfind("```", 0) == 0; }

// The line with its inline code spans blanked.
std::string without_inline_code(const std::string& line) {
  // Blanking instead of removing keeps the line's length. A backtick without a partner blanks the
  // rest of the line.
  std::string out = line;
  bool inside = false;
  for (char& c : out) {
    if (c == '`') {
      inside = !inside;
      c = ' ';
    } else if (inside) {
      c = ' ';
    }
  }
  return out;
}

std::string first_word(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  return word;
}

bool program_word(const std::string& word) {
  static const std::set<std::string> programs = {"cmake", "ctest", "wadro", "fill_dem", "make_watershed",
                                                 "card_reference", "option_matrix", "wadro_bench", "awk",
                                                 "gdalwarp", "gdal_translate", "bash", "taskset", "sed"};
  // Only the file name counts, so "./build/wadro" is recognised as wadro.
  const std::string base = fs::path(word).filename().string();
  return programs.count(base) != 0;
}

}  // namespace

std::vector<fs::path> markdown_files() {
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(source_root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), source_root);
    if (it->is_directory()) {
      // Must be called while the iterator still stands on the folder, before the loop advances
      // into it.
      if (skipped_folder(relative)) it.disable_recursion_pending();
      continue;
    }
    if (it->path().extension() == ".md" && !skipped_folder(relative.parent_path())) files.push_back(relative);
  }
  // Directory iteration has no defined order; sorting gives the same list on every machine.
  std::sort(files.begin(), files.end());
  return files;
}

// A page that cannot be opened gives the same empty text as an empty page, so a caller that cares
// must check that it exists first.
std::string read_page(const fs::path& relative) {
  std::ifstream in(source_root / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<link> page_links(const std::string& text) {
  std::vector<link> links;
  bool in_block = false;
  int number = 0;
  for (const std::string& raw : lines_of(text)) {
    ++number;
    if (fence_line(raw)) {
      in_block = !in_block;
      continue;
    }
    if (in_block) continue;
    // A link shown as code is an example, not a link to follow.
    const std::string line = without_inline_code(raw);
    for (std::size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
      const std::size_t end = line.find(')', at + 2);
      // A target whose closing bracket is not on the same line is passed over.
      if (end == std::string::npos) break;
      std::string target = line.substr(at + 2, end - at - 2);
      if (const std::size_t blank = target.find(' '); blank != std::string::npos) target.resize(blank);  // a title
      // Web and mail addresses are left out; only targets within the tree remain.
      if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
      links.push_back({number, target});
    }
  }
  return links;
}

// Builds the anchors in page order: letters become lower case, blanks become hyphens and other
// ASCII punctuation goes, so "## Build & Run" gives "build--run". A second heading "Usage" gives
// "usage-1".
std::vector<std::string> heading_anchors(const std::string& text) {
  std::vector<std::string> anchors;
  std::map<std::string, int> seen;
  bool in_block = false;
  for (const std::string& line : lines_of(text)) {
    if (fence_line(line)) {
      in_block = !in_block;
      continue;
    }
    if (in_block || line.empty() || line[0] != '#') continue;
    std::size_t start = line.find_first_not_of('#');
    if (start == std::string::npos || line[start] != ' ') continue;
    std::string anchor;
    for (std::size_t i = start + 1; i < line.size(); ++i) {
      // std::isalnum is undefined for negative values, which bytes beyond ASCII have where char is
      // signed.
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (std::isalnum(c) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(c));
      else if (c == ' ') anchor += '-';
      else if (c >= 0x80) anchor += static_cast<char>(c);  // letters beyond ASCII stay
    }
    const int repeat = seen[anchor]++;
    anchors.push_back(repeat == 0 ? anchor : anchor + "-" + std::to_string(repeat));
  }
  return anchors;
}

// Returns the fault in words, or an empty string for a good link.
std::string link_fault(const fs::path& from, const std::string& target) {
  const std::size_t hash = target.find('#');
  const std::string path = target.substr(0, hash);
  // A bare "#anchor" means the page itself. Otherwise the path starts at the page's folder: from
  // docs/a.md, "../b.md" becomes "b.md", while "../../b.md" keeps a leading ".." and is refused
  // below.
  const fs::path file = path.empty() ? from : (from.parent_path() / path).lexically_normal();
  if (file.empty() || *file.begin() == "..") return "leads out of the source tree";
  if (!fs::exists(source_root / file)) return "leads to no file";
  if (hash == std::string::npos) return "";
  if (file.extension() != ".md") return "an anchor into a file that is not a page";
  const std::string anchor = target.substr(hash + 1);
  const std::vector<std::string> anchors = heading_anchors(read_page(file));
  if (std::find(anchors.begin(), anchors.end(), anchor) == anchors.end())
    return "names no heading of " + file.string();
  return "";
}

std::map<std::string, std::string> example_files(const std::string& text) {
  std::map<std::string, std::string> files;
  std::string name;
  std::string block;
  bool in_block = false;
  for (const std::string& line : lines_of(text)) {
    if (fence_line(line)) {
      if (in_block) {
        // A name used twice makes the whole result empty, as does a block left open at the end, so
        // a caller cannot mistake part of the examples for all of them.
        if (!name.empty() && !files.emplace(name, block).second) return {};
        in_block = false;
      } else {
        in_block = true;
        block.clear();
        const std::size_t at = line.find(" file=");
        // The name is everything after " file=" up to the end of the fence line.
        name = at == std::string::npos ? std::string() : line.substr(at + 6);
      }
      continue;
    }
    if (in_block) block += line + "\n";
  }
  if (in_block) return {};
  return files;
}

// Collects the lines that start with a known program, from shell or unlabelled fenced blocks and
// from indented blocks. Each carries its line number from 1 and the first line of its fenced
// block, which is empty for indented code.
std::vector<command> page_commands(const std::string& text) {
  std::vector<command> commands;
  const std::vector<std::string> lines = lines_of(text);
  bool in_block = false;
  bool shell_block = false;
  std::string block_first;
  bool block_started = false;
  // The start of the page counts as a blank line, so a page may open with indented code.
  bool previous_blank = true;
  bool in_indented = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = static_cast<int>(i) + 1;
    if (fence_line(line)) {
      if (!in_block) {
        const std::string language = line.substr(3);
        shell_block = language == "sh" || language == "bash" || language.empty();
        block_started = false;
        block_first.clear();
      }
      in_block = !in_block;
      previous_blank = false;
      in_indented = false;
      continue;
    }
    if (in_block) {
      if (!block_started) {
        block_first = line;
        block_started = true;
      }
      if (shell_block && program_word(first_word(line))) commands.push_back({number, line, block_first});
      continue;
    }
    const bool indented = line.rfind("    ", 0) == 0 && line.find_first_not_of(' ') != std::string::npos;
    // An indented line opens a code block only after a blank line, and
    // carries it on; a list item's continuation is not code.
    if (indented && (previous_blank || in_indented)) {
      in_indented = true;
      const std::string code = line.substr(4);
      // An empty line leaves in_indented as it is, so indented code continues after it; any other
      // line that is not indented ends the block.
      if (program_word(first_word(code))) commands.push_back({number, code, ""});
    } else if (!line.empty()) {
      in_indented = false;
    }
    previous_blank = line.find_first_not_of(' ') == std::string::npos;
  }
  return commands;
}

}  // namespace documents
