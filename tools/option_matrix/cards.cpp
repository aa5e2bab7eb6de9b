// Which cards of the card reference the matrix reaches, and why the others
// are left out.
#include "tools/option_matrix/cards.h"

#include <algorithm>

#include "tools/option_matrix/twins.h"

namespace matrix {

namespace {

// Why a card has no case. A card that changes a run's water, mass or the
// outputs the checks read belongs in a case instead (mods_cards.cpp).
const std::map<std::string, std::string> reasons = {
    // Options the program does not build: a run that selects one is refused
    // at start-up (the README's "Not built", tests/run/test_unbuilt_options.cpp).
    {"CHAN_PREISS", "not built: refused at start-up"},
    {"CHAN_DRAIN", "not built: refused at start-up"},
    {"CHAN_BACKWATER", "not built: refused at start-up"},
    {"CHAN_MESH", "not built: refused at start-up"},
    {"OV_PUMP", "not built: refused at start-up"},
    {"LAKE_PUMP", "not built: refused at start-up"},
    // The console alone.
    {"PAUSE", "waits for a key after an error: a run of the matrix has no keyboard"},
    {"FLUSH_BUFFER", "changes only when the console is flushed"},
    {"SUPER_QUIET", "silences the console only, whose closing lines the checks read"},
    {"STREAM_INFO", "adds channel extremes to the console's progress lines only"},
    {"UNITS", "printed when read; converts nothing"},
    // Words of the channel input file that are printed and nothing more.
    {"ALPHA", "a channel input file's word: printed only"},
    {"BETA", "a channel input file's word: printed only"},
    {"THETA", "a channel input file's word: printed only"},
    {"CHANNEL_GRIDSIZE", "a channel input file's word: printed only"},
    {"CHANNEL_DELTAT", "a channel input file's word: printed only"},
    {"DRAIN_TIME", "a channel input file's word: printed only"},
    {"Q_MIN", "a channel input file's word: printed only"},
    {"N_LINKS", "a channel input file's word: printed only"},
    {"MAX_NODES", "a channel input file's word: printed only"},
    // Where the files are: every case's inputs lie beside its project file
    // and the checks read the outputs where their cards name them.
    {"PROJECT_FOLDER", "names the inputs' folder: a case's inputs lie beside its project file"},
    {"PROJECT_PATH", "names the inputs' folder: a case's inputs lie beside its project file"},
    {"OUTPUT_FOLDER", "moves every output away from the names the checks read"},
    {"REPLACE_FOLDER", "same as OUTPUT_FOLDER: moves every output away from the names the checks read"},
    // Calibration.
    {"OPTIMIZE_SED", "a calibration's sediment observations: the calib bases fit water only"},
};

// The card word and the row of the reference's table line "| `CARD` | ...".
bool card_row(const std::string& line, std::string& card) {
  if (line.rfind("| `", 0) != 0) return false;
  const std::size_t end = line.find('`', 3);
  if (end == std::string::npos) return false;
  card = upper(line.substr(3, end - 3));
  return true;
}

// The reference's own word that a card changes nothing: marked "No
// effect." in its description, or read as "anything, no effect" or "line
// skipped" in its values column.
std::string reference_reason(const std::string& line) {
  if (contains(line, "**No effect.**")) return "no effect (docs/cards.md)";
  const std::size_t first = line.find('|', 1);
  const std::size_t second = first == std::string::npos ? first : line.find('|', first + 1);
  const std::string values = second == std::string::npos ? "" : line.substr(first + 1, second - first - 1);
  if (contains(values, "no effect")) return "accepted, no effect (docs/cards.md)";
  if (contains(values, "line skipped")) return "skipped when read (docs/cards.md)";
  return "";
}

}  // namespace

const std::map<std::string, std::string>& card_reasons() { return reasons; }

card_coverage cover_cards(const std::string& reference, const std::set<std::string>& held) {
  card_coverage c;
  std::set<std::string> seen;
  for (const std::string& line : split_lines(reference)) {
    std::string card;
    if (!card_row(line, card) || !seen.insert(card).second) continue;
    const auto listed = reasons.find(card);
    if (held.count(card) != 0) {
      if (listed != reasons.end()) c.stale.push_back(card);
      continue;
    }
    std::string why = listed != reasons.end() ? listed->second : reference_reason(line);
    if (why.empty())
      c.unexplained.push_back(card);
    else
      c.excused.emplace_back(card, why);
  }
  return c;
}

std::set<std::string> held_cards(const project& p, const std::set<std::string>& twin_kinds) {
  std::set<std::string> held;
  for (const std::string& l : p.lines) held.insert(first_word(l));
  if (twin_kinds.empty()) return held;
  for (const twin& t : twins_of(p)) {
    if (twin_kinds.count(t.kind) == 0) continue;
    for (const project& run : t.runs)
      for (const std::string& l : run.lines) held.insert(first_word(l));
  }
  return held;
}

}  // namespace matrix
