#include "input/project_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/file_object.h"
#include "core/run_info.h"
#include "core/text_reader.h"
#include "run/run_lists.h"

namespace {

enum class line_result { read, end, too_long };

// Reads one whole project-file line. A line longer than the reader's limit
// is an error (never split into a second card): code 4000.
line_result read_card_line(file_object& f, std::string& line, const std::string& path, int& line_number) {
  if (!read_input_line_n(line, f, input_line_size + 1)) return line_result::end;
  ++line_number;
  if (line.size() >= static_cast<std::size_t>(input_line_size)) {
    std::fprintf(stderr, "Error: line %d of the project file %s holds more than %d characters.\n", line_number,
                 path.c_str(), input_line_size - 1);
    global_error.code = 4000;
    return line_result::too_long;
  }
  return line_result::read;
}

// The first line of a project file as its header word: without the
// blanks and tabs around it (the file opens after a byte-order mark).
std::string header_word(const std::string& line) {
  std::string_view text = line;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

// What is wrong with the first line of a project file that is no header.
std::string header_fault(const std::string& path, bool line_read, const std::string& line) {
  if (!line_read) {
    // A folder opens for reading on some systems and reads as nothing.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
      return "Error: the project file " + path +
             " is a folder (directory), not a file; give the name of the project file.\n";
    return "Error: the project file " + path + " is empty; its first line must be the word WADROPROJECT.\n";
  }
  const std::string word = header_word(line);
  if (lower_case(word) == "wadroproject" || lower_case(word) == "drevikproject")
    return "Error: the first line of the project file " + path + " is \"" + word +
           "\"; the header word is written in capitals: WADROPROJECT.\n";
  return "Error: the first line of the project file " + path + " is \"" + line +
         "\"; it must be the word WADROPROJECT (or DREVIKPROJECT) alone, before any card.\n";
}

// One warning line per card without effect that the file gave, in the
// order the cards first appear; silent where unknown words are.
void warn_cards_without_effect(const std::vector<const card_row*>& met, int quiet_mode) {
  if (parallel_run_info.run_id != 0 || quiet_mode == 1) return;
  for (const card_row* row : met) print_message("%s\n", no_effect_warning(row->word).c_str());
}

// Letters to change, add, drop or swap (two neighbours) to turn a into b.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  const std::size_t k = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(k + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= k; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= k; ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][k];
}

}  // namespace

std::string no_effect_warning(std::string_view word) {
  return "Warning: card " + std::string(word) + " is accepted and has no effect in this program";
}

int card_code(std::string& line, int quiet_mode, const std::string& path, int line_number) {
  std::string token;
  if (!next_token(line, token)) return ignore_card_code;
  const std::string written = token;
  token = lower_case(token);
  if (token[0] == '#') return ignore_card_code;
  const card_row* row = find_card(token);
  if (row != nullptr) return row->code;
  if (parallel_run_info.run_id == 0 && quiet_mode != 1) {
    print_message("Warning: unknown card found in the project file: %s\n", token.c_str());
    if (line_number > 0) print_message("%s\n", unknown_card_detail(written, path, line_number).c_str());
  }
  return ignore_card_code;
}

std::string unknown_card_detail(const std::string& word, const std::string& path, int line_number) {
  std::string text = "  line " + std::to_string(line_number) + " of the project file " + path + " begins with \"" +
                     word + "\", which is no card; the line is not read.";
  const std::string_view nearest = nearest_card_word(word);
  if (!nearest.empty()) text += " Did you mean " + std::string(nearest) + "?";
  return text;
}

std::string_view nearest_card_word(std::string_view word) {
  const std::string w = lower_case(std::string(word));
  // Letters changed, added, dropped or swapped: a slip of the keyboard is
  // one or two of them, and never half the word.
  const std::size_t most = w.size() < 4 ? 1 : 2;
  std::string_view best;
  std::size_t best_distance = most + 1;
  for (const card_row& row : card_table()) {
    const std::string card = lower_case(std::string(row.word));
    if (card.size() + most < w.size() || w.size() + most < card.size()) continue;
    const std::size_t d = edit_distance(w, card);
    if (d < best_distance) {
      best_distance = d;
      best = row.word;
    }
  }
  return best;
}

void read_project_file(const std::string& path, run_params_record& run_params, settings_record& settings,
                       precip_record& precip_params, run_lists_group& lists, int quiet_mode) {
  // Replacement keys apply from the line after the card that switches them on.
  scoped_line_filter filter(&lists.replacement);
  settings.project_open_failed = 0;
  file_object f;
  if (!file_open(f, path, "r")) {
    std::fprintf(stderr, "Error opening project file named: %s\n", path.c_str());
    settings.project_open_failed = 1;
    return;
  }
  std::string line;
  int line_number = 0;
  const line_result header = read_card_line(f, line, path, line_number);
  const std::string word = header == line_result::read ? header_word(line) : std::string();
  if (header != line_result::read || (word != "WADROPROJECT" && word != "DREVIKPROJECT")) {
    if (header != line_result::too_long) {
      std::fputs("File Does not Appear to be a Valid WADRO/DREVIK Project file\n", stderr);
      std::fputs(header_fault(path, header == line_result::read, line).c_str(), stderr);
      std::fputs("WADRO Terminating....\n", stderr);
    }
    file_close(f);
    global_error.code = 4000;
    report_error(&global_error);
    return;
  }

  card_records records{run_params, settings, precip_params};
  clear_card_records(records);
  card_reader_state state{records, quiet_mode, false, &lists, path};
  // A replacement refused inside a line leaves an error code: reading ends.
  // A file a card reads at once that is refused reports the error at once
  // (code back to 0, fatal set): reading ends there too.
  const int entry_code = global_error.code;
  const int entry_fatal = global_error.fatal;
  std::vector<const card_row*> without_effect;
  while (!state.stop && read_card_line(f, line, path, line_number) == line_result::read &&
         global_error.code == entry_code && global_error.fatal == entry_fatal) {
    state.line = line_number;
    const int code = card_code(line, quiet_mode, path, line_number);
    if (code == ignore_card_code) continue;
    const card_row* row = find_card_by_code(code);
    if (row == nullptr) continue;
    apply_card(*row, line, state);
    if (row->no_effect && std::find(without_effect.begin(), without_effect.end(), row) == without_effect.end())
      without_effect.push_back(row);
  }
  file_close(f);
  // A reading that an error stopped leaves that error to be reported alone.
  if (!state.stop && global_error.code == entry_code && global_error.fatal == entry_fatal)
    warn_cards_without_effect(without_effect, quiet_mode);
}

void find_project_folder(const std::string& path) {
  file_object f;
  if (!file_open(f, path, "r")) {
    std::fprintf(stderr, "Error opening project file named: %s\n", path.c_str());
    return;
  }
  const card_row* folder_card = find_card("PROJECT_FOLDER");
  std::string line;
  int line_number = 0;
  while (read_card_line(f, line, path, line_number) == line_result::read) {
    // Only the folder card matters here; the project read warns about the rest.
    if (card_code(line, 1) != folder_card->code) continue;
    std::string token;
    next_token(line, token);
    if (!token.empty()) set_path_prefix(token);
    file_close(f);
    return;
  }
  file_close(f);
  // No folder card: the folder part of the project file's name.
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) {
    std::string folder = path.substr(0, slash + 1);
    set_path_prefix(folder);
  }
}
