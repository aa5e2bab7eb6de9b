// The base cases, the run-length modifiers, and the making of a case from
// its name.
#include <algorithm>
#include <sstream>

#include "tests/support/bundled_examples.h"
#include "tools/option_matrix/cases.h"

namespace matrix {

namespace {

void set_tot_time(project& p, int minutes) { p.set("TOT_TIME", std::to_string(minutes)); }

// Minutes of rain of an event run: the uniform rain's duration, or the span
// of the gage file's first event.
double rain_minutes(const project& p) {
  if (p.has("PRECIP_UNIF")) return p.number("RAIN_DURATION");
  return std::nan("");
}

// An example's storm run as a long-term run, by the long_term modifier.
void make_long_term(project& p) {
  const modifier* m = find_modifier("long_term");
  if (m == nullptr) throw std::logic_error("no long_term modifier");
  m->apply(p);
}

}  // namespace

const std::vector<base_case>& bases() {
  static const std::vector<base_case> all = {
      {"basin", "basin", "basin.prj", "", [](project& p) { set_tot_time(p, 180); }},
      {"basin_pump", "basin", "basin_pump.prj", "", [](project& p) { set_tot_time(p, 180); }},
      {"basin_quality", "basin", "basin_quality.prj", "", [](project& p) { set_tot_time(p, 180); }},
      {"drains", "drains", "drains.prj", "", nullptr},
      // The channels with their lakes and structures, and the storm drains,
      // in long-term runs: a day and a half of weather around the storm.
      {"basin_longterm", "basin", "basin.prj", "", make_long_term},
      {"drains_longterm", "drains", "drains.prj", "", make_long_term},
      {"erosion", "erosion", "erosion.prj", "", nullptr},
      {"groundwater", "groundwater", "groundwater.prj", "", nullptr},
      {"longterm", "longterm", "longterm.prj", "", nullptr},
      {"minimal", "minimal", "minimal.prj", "", nullptr},
      {"nutrients", "nutrients", "nutrients.prj", "", nullptr},
      {"plane", "plane", "plane.prj", "", nullptr},
      {"creek", "dem", "creek.prj", "", [](project& p) { set_tot_time(p, 120); }},
      {"twin", "calibration", "twin.prj", "", [](project& p) { p.set("MANNING_N", "0.05"); }},
      {"strip", "toolbox", "strip.prj", "",
       [](project& p) {
         p.set("MANNING_N", "0.035");
         p.remove("REPLACE_PARAMS");
         p.remove("REPLACE_VALS");
       }},
      // A square of 22,500 cells: large enough that a run uses several
      // threads, so its cases also compare one thread with the default.
      {"large", "", "square.prj", "square --rows 150 --cols 150 --cell 30 --minutes 30 --rain-minutes 20",
       [](project& p) {
         p.remove("NUM_THREADS");
         p.set("DEPTH", "square.dep");
         p.set("MAP_FREQ", "10");
       }},
  };
  return all;
}

const base_case* find_base(const std::string& name) {
  for (const base_case& b : bases())
    if (b.name == name) return &b;
  return nullptr;
}

// The run-length modifiers: an event run that ends while it rains, and one
// that goes on long after the rain.
namespace {
const registrar end_in_rain({"end_in_rain", "duration", "the run ends halfway through the rain",
                             [](const project& p) { return !p.has("LONG_TERM") && p.has("TOT_TIME"); },
                             [](project& p) {
                               double rain = rain_minutes(p);
                               if (std::isnan(rain)) rain = 60.0;  // the gage storms last an hour or more
                               const int minutes = std::max(1, static_cast<int>(rain / 2.0));
                               if (minutes >= p.number("TOT_TIME")) throw not_fit("the run ends before the rain");
                               set_tot_time(p, minutes);
                             }});
const registrar long_after({"long_after", "duration", "the run goes on three times as long",
                            [](const project& p) { return !p.has("LONG_TERM") && p.has("TOT_TIME"); },
                            [](project& p) { set_tot_time(p, static_cast<int>(p.number("TOT_TIME") * 3)); }});
const registrar threads_default({"threads_default", "threads", "no NUM_THREADS card: the run takes what it needs",
                                 [](const project& p) { return p.has("NUM_THREADS"); },
                                 [](project& p) { p.remove("NUM_THREADS"); }});
}  // namespace

std::vector<std::string> split_case(const std::string& name, std::string& base) {
  const std::size_t colon = name.find(':');
  base = name.substr(0, colon);
  std::vector<std::string> mods;
  if (colon == std::string::npos) return mods;
  std::istringstream rest(name.substr(colon + 1));
  for (std::string m; std::getline(rest, m, '+');)
    if (!m.empty()) mods.push_back(m);
  return mods;
}

std::string case_name(const std::string& base, std::vector<std::string> mods) {
  std::sort(mods.begin(), mods.end());
  std::string name = base;
  for (std::size_t i = 0; i < mods.size(); ++i) name += (i == 0 ? ":" : "+") + mods[i];
  return name;
}

const modifier* find_modifier(const std::string& name) {
  for (const modifier& m : registry())
    if (m.name == name) return &m;
  return nullptr;
}

std::string unbuilt_combination(const project& p) {
  for (const char* card : {"CHAN_PREISS", "CHAN_DRAIN", "CHAN_MESH", "CHAN_BACKWATER", "OV_PUMP", "LAKE_PUMP",
                           "OV_POINT_SOURCE"})
    if (p.has(card)) return card;
  if (p.has("OVERLAND_LAKE_MAP"))
    for (const char* card : {"SOIL_EROSION", "OV_CON_TRANS", "NUTRIENTS"})
      if (p.has(card)) return std::string(card) + " with OVERLAND_LAKE_MAP";
  return "";
}

project start_case(const base_case& b, const std::filesystem::path& generated) {
  project p;
  p.base = b.name;
  p.project_file = b.project_file;
  if (b.generate.empty()) {
    p.source = bundled::examples_dir / b.folder;
    p.source_inputs = bundled::example_inputs(b.folder);
  } else {
    p.source = generated;
    for (const auto& entry : std::filesystem::directory_iterator(generated))
      if (entry.is_regular_file()) p.source_inputs.push_back(entry.path().filename().string());
    std::sort(p.source_inputs.begin(), p.source_inputs.end());
  }
  std::istringstream text(p.read(b.project_file));
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    p.lines.push_back(line);
  }
  p.set("NUM_THREADS", "1");
  if (b.adjust) b.adjust(p);
  return p;
}

std::string make_case(const std::string& name, const std::filesystem::path& generated, project& out) {
  std::string base;
  const std::vector<std::string> mods = split_case(name, base);
  const base_case* b = find_base(base);
  if (b == nullptr) return "no base case named " + base;
  project p = start_case(*b, generated);
  std::vector<std::string> groups;
  for (const std::string& m : mods) {
    const modifier* found = find_modifier(m);
    if (found == nullptr) return "no modifier named " + m;
    if (std::find(groups.begin(), groups.end(), found->group) != groups.end())
      return "two modifiers of group " + found->group;
    groups.push_back(found->group);
    try {
      if (found->fits && !found->fits(p)) return m + " does not fit";
      found->apply(p);
    } catch (const not_fit& why) {
      return m + " does not fit: " + why.what();
    } catch (const std::exception& why) {  // a file it needs cannot be read as it expects
      return m + " does not fit: " + why.what();
    }
  }
  out = std::move(p);
  return "";
}

}  // namespace matrix
