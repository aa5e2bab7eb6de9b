// Modifiers of water quality: soil erosion and sediment, contaminants over
// land, in the channels, in the soil and riding on sediment, and the nutrient
// sub-model with its soil pools.
//
// Every modifier brings the mapping-table blocks its option needs. They are
// spread over an index map of their own, wq_zones.idx: the watershed cut in
// two zones (id 1 to the west, id 2 to the east of the middle of the active
// columns), so that the blocks are the same whatever the base's own soils are
// and the cells of a zone still differ from those of the other. A base
// without a mapping table gets one (wq.cmt) that holds only these blocks.
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/option_matrix/matrix.h"

namespace {

using matrix::grid;
using matrix::modifier;
using matrix::not_fit;
using matrix::project;
using matrix::upper;
using matrix::first_word;
using matrix::blank;
using matrix::split_lines;
using matrix::join_lines;
using matrix::registrar;
using matrix::table_row;

// ---------------------------------------------------------------------------
// Facts of the project

// Bases whose runs stay short with the quality options on. A channel point
// input file written without constituents cannot take them on later (its
// points would need a concentration each).
bool quality_base(const project& p) {
  static const std::set<std::string> bases = {"basin",       "basin_pump",     "basin_quality",   "erosion",
                                              "nutrients",   "plane",          "minimal",         "creek",
                                              "drains",      "groundwater",    "basin_longterm",  "drains_longterm"};
  return bases.count(p.base) != 0 && !p.has("CHAN_POINT_INPUT");
}

bool infiltrates(const project& p) {
  return p.has("GREEN_AMPT") || p.has("INF_REDIST") || p.has("INF_LAYERED_SOIL") || p.has("INF_RICHARDS");
}

bool routes_channels(const project& p) {
  return p.has("CHANNEL_INPUT") && (p.has("CHAN_EXPLIC") || p.has("DIFFUSIVE_WAVE") || p.has("NON_ORTHO_CHANNELS"));
}

// ---------------------------------------------------------------------------
// The mapping table as lines

const std::string table_name = "wq.cmt";
const std::string zone_file = "wq_zones.idx";
const std::string zones = "\"WQ zones\"";  // name of the INDEX_MAP line of wq_zones.idx

// The keywords of the mapping table's blocks that this file adds or replaces.
bool table_has(const project& p, const std::string& keyword) {
  if (!p.has("MAPPING_TABLE")) return false;
  for (const std::string& l : split_lines(p.read(p.value("MAPPING_TABLE"))))
    if (first_word(l) == keyword) return true;
  return false;
}

// Removes a block: its keyword line and every line up to the next blank line.
void remove_block(project& p, const std::string& keyword) {
  if (!table_has(p, keyword)) return;
  const std::string name = p.value("MAPPING_TABLE");
  std::vector<std::string> kept;
  bool inside = false;
  for (const std::string& l : split_lines(p.read(name))) {
    if (!inside && first_word(l) == keyword) {
      inside = true;
      continue;
    }
    if (inside && blank(l)) inside = false;
    if (!inside) kept.push_back(l);
  }
  p.write(name, join_lines(kept));
}

// The zone map over the watershed and its INDEX_MAP line in the mapping table
// (a new table when the project has none). Returns the name blocks use.
std::string ensure_zones(project& p) {
  if (!p.exists(zone_file)) {
    grid mask = p.map("WATERSHED_MASK");
    int west = mask.cols + 1, east = 0;
    for (int r = 1; r <= mask.rows; ++r)
      for (int c = 1; c <= mask.cols; ++c)
        if (mask.at(r, c) != 0.0) {
          west = std::min(west, c);
          east = std::max(east, c);
        }
    if (east == 0) throw not_fit("empty watershed");
    const int middle = (west + east) / 2;
    grid zone = mask.filled(0.0);
    for (int r = 1; r <= mask.rows; ++r)
      for (int c = 1; c <= mask.cols; ++c)
        if (mask.at(r, c) != 0.0) zone.at(r, c) = (c <= middle) ? 1.0 : 2.0;
    p.write(zone_file, zone.text(true));
  }
  return p.add_index_map(zone_file, zones, table_name);
}

// A block over the two zones.
std::string zone_block(const std::string& keyword, const std::string& title, const std::string& west,
                       const std::string& east, const std::string& extra_lines = "") {
  return keyword + " " + zones + "\nNUM_IDS 2\n" + extra_lines + "ID    DESCRIPTION" + std::string(69, ' ') + title +
         "\n" + table_row(1, "West zone", west) + table_row(2, "East zone", east);
}

// Replaces a block of the mapping table (or adds it).
void put_block(project& p, const std::string& keyword, const std::string& block) {
  ensure_zones(p);
  remove_block(p, keyword);
  p.append_table(block);
}

// ---------------------------------------------------------------------------
// Soil erosion

struct sediment_class {
  std::string name;
  double sg, d_mm, fbind;
};

struct erosion_soils {
  std::vector<sediment_class> classes;
  std::string west, east;  // SOIL_EROSION_PROPS values of the two zones
};

const erosion_soils three_classes = {
    {{"Clay", 2.65, 0.002, 0.0}, {"Silt", 2.65, 0.020, 0.0}, {"Sand", 2.65, 0.300, 0.0}},
    "60 2e-5 1 0 1 0.20 0.65 0.15",
    "40 1e-5 1 0 1 0.20 0.40 0.40"};

// Five classes, two of them sand and one gravel; zeros that take the
// defaults, a critical shear stress, and shares that leave part of the soil
// outside every class.
const erosion_soils five_classes = {{{"Clay", 2.65, 0.002, 0.2},
                                     {"Silt", 2.65, 0.016, 0.1},
                                     {"Very fine sand", 2.65, 0.080, 0.0},
                                     {"Medium sand", 2.65, 0.400, 0.0},
                                     {"Fine gravel", 2.70, 3.000, 0.0}},
                                    "0 0 0 0.5 0.8 0.15 0.35 0.20 0.20 0.10",
                                    "30 4e-5 1.5 0 1.2 0.10 0.20 0.25 0.25 0.10"};

// One fine class and no sand: the channel's sand transport has nothing to move.
const erosion_soils one_class = {{{"Silt", 2.65, 0.030, 0.0}}, "60 2e-5 1 0 1 1.0", "40 1e-5 1 0.2 1 0.9"};

std::string sediments_block(const erosion_soils& s) {
  std::string block = "SEDIMENTS\nNUM_SED " + std::to_string(s.classes.size()) + "\n";
  std::string title = "DESCRIPTION";
  title.resize(40, ' ');
  block += title + "SG D(mm) FBIND FILE\n";
  for (const sediment_class& c : s.classes) {
    std::string line = c.name;
    line.resize(40, ' ');
    std::string file = c.name;
    std::replace(file.begin(), file.end(), ' ', '_');
    std::transform(file.begin(), file.end(), file.begin(), [](unsigned char ch) { return std::tolower(ch); });
    block += line + matrix::fmt(c.sg, 2) + " " + matrix::fmt(c.d_mm, 3) + " " + matrix::fmt(c.fbind, 1) + " wq_" +
             file + ".out\n";
  }
  return block;
}

std::string erosion_props_block(const erosion_soils& s) {
  std::string title = "SPLASH_K DETACH_COEF DETACH_EXP DETACH_CRIT SED_K";
  for (const sediment_class& c : s.classes) {
    std::string word = upper(c.name);
    std::replace(word.begin(), word.end(), ' ', '_');
    title += " " + word;
  }
  return zone_block("SOIL_EROSION_PROPS", title, s.west, s.east,
                    "NUM_SED " + std::to_string(s.classes.size()) + "\n");
}

// Size classes and erodibility: kept when the table has both blocks and no
// other set is asked for; otherwise both are written anew.
void ensure_erosion_tables(project& p, const erosion_soils* replace) {
  if (replace == nullptr && table_has(p, "SEDIMENTS") && table_has(p, "SOIL_EROSION_PROPS")) return;
  const erosion_soils& s = replace != nullptr ? *replace : three_classes;
  put_block(p, "SEDIMENTS", sediments_block(s));
  put_block(p, "SOIL_EROSION_PROPS", erosion_props_block(s));
  if (replace != nullptr || !p.has("SAND_SIZE")) p.set("SAND_SIZE", "0.0625");
}

// Switches erosion on with a transport formula (10 added: the classes ride as
// overland constituents).
void switch_erosion(project& p, int kind, const erosion_soils* replace) {
  ensure_erosion_tables(p, replace);
  p.set("SOIL_EROSION", std::to_string(kind));
  if (!p.has("WATER_TEMP")) p.set("WATER_TEMP", "20.0");
  if (!p.has("SED_POROSITY")) p.set("SED_POROSITY", "0.4");
  if (!p.has("OUTLET_SED_FLUX")) p.set("OUTLET_SED_FLUX", "wq.sed");
}

void add_erosion_modifier(const std::string& name, int kind, const erosion_soils* replace, const std::string& what) {
  matrix::registrar r(modifier{
      name, "erosion", what,
      [kind, replace](const project& p) {
        if (!quality_base(p)) return false;
        // Nothing would change on a base that already erodes by this formula
        // with its own classes.
        return replace != nullptr || !p.has("SOIL_EROSION") || static_cast<int>(p.number("SOIL_EROSION")) != kind;
      },
      [kind, replace](project& p) { switch_erosion(p, kind, replace); }});
}

// ---------------------------------------------------------------------------
// Contaminants

struct constituent {
  std::string name;
  double precip_conc, partition;
  std::string west, east;  // DISP DECAY UPTAKE LOAD OV_CONC SOIL_CONC EXCHANGE UNUSED
};

// Conservative, carried in by the rain only.
const constituent rain_tracer = {"WQ tracer", 10.0, 0.0, "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0",
                                 "0.0 0.0 0.0 0.0 0.0 0.0 0.0 0"};
// In the soil at the start, sorbing, decaying, leaving the soil water into the
// surface water.
const constituent soil_solute = {"WQ solute", 0.0, 2.0, "0.0 0.05 0.0 0.0 0.0 2.0 1e-6 0",
                                 "0.0 0.05 0.01 0.0 0.0 0.5 1e-6 0"};
// Dispersing in the surface water, in the water at the start and in the rain.
const constituent dispersing = {"WQ dye", 2.0, 0.5, "0.05 0.2 0.0 0.0 1.0 0.0 0.0 0",
                                "0.05 0.2 0.0 0.0 1.0 0.0 0.0 0"};

std::string contaminant_block(const std::vector<const constituent*>& list) {
  std::string block = "CONTAMINANT_TRANSPORT\nNUM_CONTAM " + std::to_string(list.size()) + "\n";
  for (const constituent* c : list) {
    std::string file = c->name;
    std::replace(file.begin(), file.end(), ' ', '_');
    std::transform(file.begin(), file.end(), file.begin(), [](unsigned char ch) { return std::tolower(ch); });
    block += "\"" + c->name + "\" " + zones + " \"" + file + ".out\"\n";
    block += "PRECIP_CONC " + matrix::fmt(c->precip_conc, 1) + "\nPARTITION " + matrix::fmt(c->partition, 1) + "\n";
    block += "NUM_IDS 2\nID    DESCRIPTION" + std::string(69, ' ') +
             "DISP DECAY(1/d) UPTAKE LOAD OV_CONC SOIL_CONC EXCHANGE UNUSED\n";
    block += table_row(1, "West zone", c->west) + table_row(2, "East zone", c->east);
  }
  return block;
}

// Constituents over land (and down the channels where they are routed).
void switch_contaminants(project& p, const std::vector<const constituent*>& list) {
  put_block(p, "CONTAMINANT_TRANSPORT", contaminant_block(list));
  p.set("OV_CON_TRANS");
  if (routes_channels(p)) p.set("CHAN_CON_TRANS");
  if (infiltrates(p) && !p.has("MIXING_LAYER_DEPTH")) p.set("MIXING_LAYER_DEPTH", "1.0");
}

// ---------------------------------------------------------------------------
// Nutrients

const std::string aq_env_file = "wq_aq_env.txt";

struct nutrient_choice {
  bool soil = true;         // soil pools (with an infiltration scheme)
  double pool_scale = 1.0;  // factor on the pools' contents
  bool all_rates = false;   // every releasing pool with a rate above 0, and the carbon pools
  double kinetics = 0.0;    // KINETICS_TIMESTEP_FACTOR when above 0
  bool rain = false;        // initial values and rain concentrations from the mapping table
};

std::string scaled(const std::vector<double>& values, double factor) {
  std::string text;
  for (double v : values) text += (text.empty() ? "" : " ") + matrix::fmt(v * factor, 4);
  return text;
}

void nutrient_soil_blocks(project& p, const nutrient_choice& c) {
  const double k = c.pool_scale;
  put_block(p, "NSM_SOIL_N",
            zone_block("NSM_SOIL_N", "NH4 NO3 ORG_ACTIVE_N ORG_FRESH_N ORG_STABLE_N (per cell, kg)",
                       scaled({0.05, 0.10, 0.20, 0.05, 0.50}, k), scaled({0.02, 0.20, 0.10, 0.05, 0.30}, k)));
  put_block(p, "NSM_SOIL_P",
            zone_block("NSM_SOIL_P",
                       "MIN_ACTIVE_P MIN_SOLUTION_P MIN_STABLE_P ORG_ACTIVE_P ORG_FRESH_P ORG_STABLE_P (per cell, kg)",
                       scaled({0.05, 0.02, 0.20, 0.05, 0.01, 0.10}, k), scaled({0.03, 0.04, 0.10, 0.02, 0.01, 0.05}, k)));
  put_block(p, "NSM_SOIL_UPTAKE",
            zone_block("NSM_SOIL_UPTAKE", "NH4 NO3 ORG_ACTIVE_N MIN_SOLUTION_P ORG_ACTIVE_P (release rates, 1/day)",
                       c.all_rates ? "2.0 2.0 0.5 3.0 0.5" : "2.0 2.0 0.0 3.0 0.0",
                       c.all_rates ? "1.0 4.0 0.2 1.5 1.0" : "1.0 4.0 0.0 1.5 0.0"));
  p.set("SOILS_NSM_N");
  p.set("SOILS_NSM_P");
  if (c.all_rates) {
    put_block(p, "NSM_SOIL_C",
              zone_block("NSM_SOIL_C", "ORG_ACTIVE_C ORG_STABLE_C (per cell, kg)", scaled({1.0, 5.0}, k),
                         scaled({0.5, 4.0}, k)));
    put_block(p, "NSM_SOIL_KM",
              zone_block("NSM_SOIL_KM", "KM_1 KM_2 KM_3 KM_4 KM_5 KM_6", "0.1 0.2 0.3 0.4 0.5 0.6",
                         "0.1 0.2 0.3 0.4 0.5 0.6"));
    put_block(p, "NSM_SOIL_KOC",
              zone_block("NSM_SOIL_KOC", "KOC_1 KOC_2 KOC_3 KOC_4 KOC_5 KOC_6", "1 2 3 4 5 6", "1 2 3 4 5 6"));
    p.set("SOILS_NSM_C");
  }
}

// The initial overland values: uniform numbers, or the mapping table's blocks
// with the rain's concentrations.
void nutrient_water(project& p, const nutrient_choice& c) {
  static const std::vector<std::pair<std::string, std::string>> uniform = {
      {"OV_INIT_NO2", "0.0"}, {"OV_INIT_NO3", "2.5"}, {"OV_INIT_NH4", "1.0"}, {"OV_INIT_ON", "0.0"},
      {"OV_INIT_OP", "0.0"},  {"OV_INIT_DP", "0.4"},  {"OV_INIT_ALG", "0.0"}, {"OV_INIT_CBOD", "0.0"},
      {"OV_INIT_DO", "0.0"}};
  if (!c.rain) {
    for (const auto& [card, value] : uniform)
      if (!p.has(card)) p.set(card, value);
    return;
  }
  put_block(p, "NSM_N",
            zone_block("NSM_N", "NO2 NO3 NH4 ON", "0.0 2.5 1.0 0.5", "0.1 1.5 0.5 0.2",
                       "PRECIP_CONC 0.0 1.2 0.4 0.3\n"));
  put_block(p, "NSM_P",
            zone_block("NSM_P", "OP DP UNUSED", "0.1 0.4 0", "0.05 0.2 0", "PRECIP_CONC 0.05 0.1 0.0\n"));
  put_block(p, "NSM_OTH",
            zone_block("NSM_OTH", "ALG CBOD DO", "0.0 2.0 8.0", "0.0 1.0 7.5", "PRECIP_CONC 0.0 1.0 9.0\n"));
  for (const auto& [card, value] : uniform) p.set(card);
}

void switch_nutrients(project& p, const nutrient_choice& c) {
  ensure_zones(p);
  if (!p.has("NUTRIENTS")) {
    // NUTRIENTS must come before the other nutrient cards: it is appended
    // first, they after it.
    p.set("NUTRIENTS");
    p.write(aq_env_file, "AQUATIC_ENV_NSM10\n# every rate 0: no kinetics\nOV_MAP " + zone_file +
                             "\nNUM_IDS 2\nID  PARAMETERS\n1\nDEFAULT\n2\nDEFAULT\n");
    p.set("AQ_ENV", aq_env_file);
    if (!p.has("WATER_TEMP")) p.set("WATER_TEMP", "20.0");
    p.set("CHAN_PH", "7.2");
    if (routes_channels(p)) p.set("CHAN_CON_TRANS");
  }
  if (c.soil && infiltrates(p)) {
    p.set("SOIL_CON_TRANS");
    if (!p.has("MIXING_LAYER_DEPTH")) p.set("MIXING_LAYER_DEPTH", "5.0");
    nutrient_soil_blocks(p, c);
  }
  nutrient_water(p, c);
  if (c.kinetics > 0.0) p.set("KINETICS_TIMESTEP_FACTOR", matrix::fmt(c.kinetics, 1));
}

// ---------------------------------------------------------------------------
// The modifiers

void add(modifier m) { registrar r(std::move(m)); }

const bool registered = [] {
  // Erosion: the transport formulas, the constituent form and other class sets.
  add_erosion_modifier("erosion_f1", 1, nullptr,
                       "SOIL_EROSION 1: capacity by class (Engelund-Hansen form), three classes");
  add_erosion_modifier("erosion_f2", 2, nullptr, "SOIL_EROSION 2: capacity from slope and unit discharge");
  add_erosion_modifier("erosion_f3", 3, nullptr, "SOIL_EROSION 3: unit stream power and the median diameter");
  add_erosion_modifier("erosion_f4", 4, nullptr, "SOIL_EROSION 4: stream power and the median diameter");
  add_erosion_modifier("erosion_f5", 5, nullptr, "SOIL_EROSION 5: discharge and slope by the median diameter");
  add_erosion_modifier("erosion_f6", 6, nullptr, "SOIL_EROSION 6: shear velocity over a threshold");
  add_erosion_modifier("erosion_const", 11, nullptr,
                       "SOIL_EROSION 11: the sediment classes carried as overland constituents");
  add_erosion_modifier("erosion_classes", 3, &five_classes,
                       "SOIL_EROSION 3 with five classes (two sand, one gravel), default and critical coefficients");
  add_erosion_modifier("erosion_one", 1, &one_class, "SOIL_EROSION 1 with one fine class and no sand");

  // Contaminants over land, and down the channels where there are some.
  add({"contam_rain", "contam", "OV_CON_TRANS: a conservative tracer in the rain (CHAN_CON_TRANS with channels)",
       quality_base, [](project& p) { switch_contaminants(p, {&rain_tracer}); }});
  add({"contam_soil", "contam",
       "OV_CON_TRANS: a sorbing, decaying solute leaving the soil water (CHAN_CON_TRANS with channels)",
       [](const project& p) { return quality_base(p) && infiltrates(p); },
       [](project& p) { switch_contaminants(p, {&soil_solute}); }});
  add({"contam_two", "contam",
       "OV_CON_TRANS with three constituents: rain tracer, soil solute and a dispersing dye in water and rain",
       quality_base, [](project& p) {
         if (infiltrates(p)) switch_contaminants(p, {&rain_tracer, &soil_solute, &dispersing});
         else switch_contaminants(p, {&rain_tracer, &dispersing});
       }});
  add({"contam_chan", "contam",
       "CHAN_CON_TRANS with channel decay, dispersion and an initial concentration; rain tracer over land",
       [](const project& p) { return quality_base(p) && routes_channels(p); },
       [](project& p) {
         switch_contaminants(p, {&rain_tracer});
         p.set("CHAN_DECAY_COEF", "0.5");
         p.set("CHAN_DISP_COEF", "1.0");
         p.set("INIT_CHAN_CONC", "5.0");
       }});
  // Sorbing solute riding on the sediment; erosion switched on when the
  // project has none.
  add({"contam_sed", "contam", "SEDIMENT_CONTAM: a sorbing solute carried with the eroded soil (erosion if absent)",
       [](const project& p) { return quality_base(p) && infiltrates(p) && !p.has("SEDIMENT_CONTAM"); },
       [](project& p) {
         if (!p.has("SOIL_EROSION")) switch_erosion(p, 1, nullptr);
         switch_contaminants(p, {&soil_solute});
         p.set("SEDIMENT_CONTAM");
       }});

  // Contaminants in the soil layers.
  struct layering {
    std::string name, what;
    std::vector<std::pair<std::string, std::string>> cards;  // card, value ("" removes it)
  };
  const std::vector<layering> layerings = {
      {"soil_con_mix", "SOIL_CON_TRANS, MIXING_LAYER_DEPTH 1.0", {{"MIXING_LAYER_DEPTH", "1.0"}}},
      {"soil_con_thin", "SOIL_CON_TRANS, a thin mixing layer (MIXING_LAYER_DEPTH 0.05)",
       {{"MIXING_LAYER_DEPTH", "0.05"}}},
      {"soil_con_default", "SOIL_CON_TRANS without layer depths (mixing layer = top layer = soil moisture depth)",
       {{"MIXING_LAYER_DEPTH", ""}, {"TOP_LAYER_DEPTH", ""}}},
      {"soil_con_layers", "SOIL_CON_TRANS, SOIL_MOIST_DEPTH 0.5 > TOP_LAYER_DEPTH 0.2 > MIXING_LAYER_DEPTH 0.05",
       {{"SOIL_MOIST_DEPTH", "0.5"}, {"TOP_LAYER_DEPTH", "0.2"}, {"MIXING_LAYER_DEPTH", "0.05"}}},
  };
  for (const layering& l : layerings) {
    const auto cards = l.cards;
    add({l.name, "soil_con", l.what + "; a soil solute unless the project has constituents",
         [](const project& p) { return quality_base(p) && infiltrates(p); },
         [cards](project& p) {
           if (!table_has(p, "CONTAMINANT_TRANSPORT") && !p.has("NUTRIENTS")) switch_contaminants(p, {&soil_solute});
           p.set("SOIL_CON_TRANS");
           for (const auto& [card, value] : cards) {
             if (value.empty()) p.remove(card);
             else p.set(card, value);
           }
         }});
  }

  // The nutrient sub-model.
  struct nutrient_mod {
    std::string name, what;
    nutrient_choice choice;
    bool on_nutrient_base;  // also a variant of a project that has NUTRIENTS
  };
  nutrient_choice plain;
  nutrient_choice water_only;
  water_only.soil = false;
  nutrient_choice pools;
  pools.pool_scale = 10.0;
  pools.all_rates = true;
  nutrient_choice kinetics;
  kinetics.kinetics = 6.0;
  nutrient_choice rain;
  rain.rain = true;
  const std::vector<nutrient_mod> nutrient_mods = {
      {"nutrients", "NUTRIENTS with soil pools (SOILS_NSM_N/P, NSM_SOIL_UPTAKE) where the soil takes water", plain,
       false},
      {"nutrients_water", "NUTRIENTS in the overland water only, no soil pools", water_only, false},
      {"nutrients_pools", "NUTRIENTS, pools ten times larger, all five release rates and the carbon pools", pools,
       true},
      {"nutrients_kinetics", "NUTRIENTS with KINETICS_TIMESTEP_FACTOR 6", kinetics, true},
      {"nutrients_rain", "NUTRIENTS with initial values and rain concentrations (PRECIP_CONC) from the mapping table",
       rain, true},
  };
  for (const nutrient_mod& n : nutrient_mods) {
    const nutrient_choice choice = n.choice;
    const bool variant = n.on_nutrient_base;
    add({n.name, "nutrients", n.what,
         [variant](const project& p) { return quality_base(p) && (variant || !p.has("NUTRIENTS")); },
         [choice](project& p) { switch_nutrients(p, choice); }});
  }

  // Values the documents refuse: a deposit porosity of 1, a negative release
  // rate of a soil pool. Only on projects that already have the option, so
  // that these stay few.
  add({"erosion_porosity_one", "erosion", "SED_POROSITY 1.0 with erosion: refused (0 up to, not including, 1)",
       [](const project& p) { return quality_base(p) && p.has("SOIL_EROSION"); },
       [](project& p) {
         switch_erosion(p, static_cast<int>(p.number("SOIL_EROSION")), nullptr);
         p.set("SED_POROSITY", "1.0");
       },
       {"SED_POROSITY"}});
  add({"nutrients_rate_negative", "nutrients", "NSM_SOIL_UPTAKE with a negative release rate: refused",
       [](const project& p) { return quality_base(p) && p.has("NUTRIENTS") && p.has("SOIL_CON_TRANS"); },
       [](project& p) {
         put_block(p, "NSM_SOIL_UPTAKE",
                   zone_block("NSM_SOIL_UPTAKE", "NH4 NO3 ORG_ACTIVE_N MIN_SOLUTION_P ORG_ACTIVE_P (release rates, 1/day)",
                              "2.0 -1.0 0.0 3.0 0.0", "2.0 2.0 0.0 3.0 0.0"));
       },
       {"NSM_SOIL_UPTAKE"}});
  return true;
}();

}  // namespace
