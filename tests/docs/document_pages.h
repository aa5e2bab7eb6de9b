// The project's Markdown documents as the tests read them: the files, their
// links and headings, and the command lines of their code blocks.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace documents {

// Every .md file of the source tree, relative to it, in name order; build
// folders (build*), hidden folders and the tests' data are left out.
std::vector<std::filesystem::path> markdown_files();

std::string read_page(const std::filesystem::path& relative);

struct link {
  int line = 0;
  std::string target;  // as written, anchor included
};
// The links [text](target) of a page outside code (fenced blocks and inline
// code), images included; targets with a scheme (https:, mailto:) are left out.
std::vector<link> page_links(const std::string& text);

// The anchors the page's headings get: lower case, punctuation other than
// '-' and '_' dropped, blanks turned into '-', a repeat numbered -1, -2, ...
std::vector<std::string> heading_anchors(const std::string& text);

// "" when the relative link `target` of page `from` (a path relative to the
// source tree) leads to a file of the tree and, with a '#', to a heading of
// that page; else what is wrong.
std::string link_fault(const std::filesystem::path& from, const std::string& target);

// The files a page shows: a code block whose fence line carries
// " file=NAME" holds the whole file NAME. Empty when a block is not closed
// or a name is shown twice (the caller's check then fails).
std::map<std::string, std::string> example_files(const std::string& text);

struct command {
  int line = 0;
  std::string text;
  std::string block_first_line;  // the first line of its block ("# run by the test", ...)
};
// The command lines of a page: lines of indented code blocks and of "```sh"
// blocks (or fences without a language) whose first word is a program the
// documents tell a user to run.
std::vector<command> page_commands(const std::string& text);

}  // namespace documents
