#include "quality/chan_point_sources.h"

#include <cctype>
#include <cstdio>

#include "core/errors.h"
#include "core/text_format.h"
#include "input/grid_map.h"
#include "run/messages.h"

namespace {

// The next white-space separated item of the file; false at its end. A
// comma separates nothing here: a decimal comma ("2,5") stays in its item,
// which the one number reader refuses as no number. The file is a stream of
// cards and values with no line of its own for a record, so no check for a
// number after a record's values can apply.
bool next_item(file_object& f, std::string& item) {
  item.clear();
  if (f.file == nullptr) return false;
  int c = std::getc(f.file);
  while (c != EOF && std::isspace(c)) c = std::getc(f.file);
  while (c != EOF && !std::isspace(c)) {
    item.push_back(static_cast<char>(c));
    c = std::getc(f.file);
  }
  return !item.empty();
}

// True when the item's first five characters are the card word's, in any
// mix of upper and lower case.
bool is_card(const std::string& item, const char* card) {
  if (item.size() < 5) return false;
  for (std::size_t i = 0; i < 5; ++i)
    if (std::tolower(static_cast<unsigned char>(item[i])) != std::tolower(static_cast<unsigned char>(card[i])))
      return false;
  return true;
}

// Result of a card search.
enum class search { found, limit, end };

// Reads items until one is the card; tries counts the items read and stops
// the search at the limit.
search find_card(file_object& f, const char* card, int& tries) {
  std::string item;
  while (tries < chan_point_search_limit) {
    if (!next_item(f, item)) return search::end;
    ++tries;
    if (is_card(item, card)) return search::found;
  }
  return search::limit;
}

void card_not_found(const char* what) {
  raise_own_message(
      format_text("There is a problem with your channel source input file.  WADRO cannot\n"
                  "find %s.  Check the format of your channel source file\n\n",
                  what));
}

void not_a_number(const file_object& f, const char* what, const std::string& item) {
  print_console(format_text("The channel point source file %s has \"%s\" where %s belongs.\n", f.name.c_str(),
                            item.c_str(), what));
}

bool whole_number(const std::string& item, int& value) { return whole_token_int(item, value); }
bool whole_number(const std::string& item, double& value) { return whole_token_double(item, value); }

// The next item as a number (int or double): 1 read, 0 at the end of the
// file, -1 at an item that is not a number (named on the console).
template <class T>
int next_number(file_object& f, T& value, const char* what) {
  std::string item;
  if (!next_item(f, item)) return 0;
  if (whole_number(item, value)) return 1;
  not_a_number(f, what, item);
  return -1;
}

void print_last_date(const int date[5]) {
  print_console(format_text("\n last year %d last month %d last day %d last hour %d last minute %d \n", date[0],
                            date[1], date[2], date[3], date[4]));
}

}  // namespace

int read_chan_point_values(file_object& f, int num_contam, int position, std::vector<double>& chan_pt_flow,
                           block_2d<double>& chan_point_conc) {
  double value = 0.0;
  if (next_number(f, value, "a point's discharge") != 1) return -1;
  if (position >= 0 && position < static_cast<int>(chan_pt_flow.size()))
    chan_pt_flow[static_cast<std::size_t>(position)] = value;
  for (int c = 1; c <= num_contam; ++c) {
    if (next_number(f, value, "a point's concentration") != 1) return -1;
    if (c <= chan_point_conc.rows() && position >= 0 && position <= chan_point_conc.cols())
      chan_point_conc[c][position] = value;
  }
  return 1;
}

int read_chan_point_input_line(file_object& f, int date[5]) {
  std::string word;
  if (!next_item(f, word)) {
    print_last_date(date);
    return -1;
  }
  if (!is_card(word, "input")) {
    print_console(format_text("The channel point source file %s has \"%s\" where the word \"input\" and the date of "
                              "the next change belong.\n",
                              f.name.c_str(), word.c_str()));
    return -1;
  }
  for (int k = 0; k < 5; ++k) {
    const int read = next_number(f, date[k], "a number of the date of the next change");
    if (read == 0) print_last_date(date);
    if (read != 1) return -1;
  }
  if (date[0] < 100) date[0] += 1900;
  return 1;
}

int read_chan_point_sources(file_object& f, int num_contam, int nodes_dim, std::span<const int> link_nodes,
                            std::vector<int>& chan_point_address, std::vector<double>& chan_pt_flow,
                            block_2d<double>& chan_point_conc, chan_point_header& header) {
  int tries = 0;
  switch (find_card(f, "NUMPT", tries)) {
    case search::end: return -1;
    case search::limit: card_not_found("the first card"); return 0;
    case search::found: break;
  }
  if (next_number(f, header.num_points, "the number of points") != 1) return -1;
  if (header.num_points < 0) {
    raise_own_message(format_text("Error: the channel point source file %s gives NUMPT %d; the number of points "
                                  "cannot be negative.\n",
                                  f.name.c_str(), header.num_points));
    return 0;
  }

  const int num_links = static_cast<int>(link_nodes.size()) - 1;
  tries = 0;
  for (int k = 1; k <= header.num_points; ++k) {
    switch (find_card(f, "POINT", tries)) {
      case search::end: return -1;
      case search::limit: card_not_found("the point source location card"); return 0;
      case search::found: break;
    }
    int node = 0;
    int link = 0;
    if (next_number(f, node, "a point's node") != 1 || next_number(f, link, "a point's link") != 1) return -1;
    if (link < 1 || link > num_links || node < 1 || node > link_nodes[static_cast<std::size_t>(link)]) {
      raise_own_message(format_text("Error: point %d of the channel point source file %s names node %d of link %d, "
                                    "which is not a node of the channel network (%d links).\n",
                                    k, f.name.c_str(), node, link, num_links < 0 ? 0 : num_links));
      return 0;
    }
    const int position = nodes_dim * link + node;
    if (static_cast<int>(chan_point_address.size()) <= k) chan_point_address.resize(static_cast<std::size_t>(k) + 1, 0);
    chan_point_address[static_cast<std::size_t>(k)] = position;
    if (read_chan_point_values(f, num_contam, position, chan_pt_flow, chan_point_conc) != 1) return -1;
  }

  tries = 0;
  switch (find_card(f, "NRPDS", tries)) {
    case search::end: header.num_periods = 0; return 0;
    case search::limit: card_not_found("the number of timed changes to your point inputs"); return -1;
    case search::found: break;
  }
  if (next_number(f, header.num_periods, "the number of timed changes") != 1) return -1;
  if (header.num_periods <= 0) return 0;
  return read_chan_point_input_line(f, header.first_date);
}
