// Map-output modifiers: the flood grid (FLOOD_GRID) beside the depth maps,
// written as datasets or as numbered ASCII grids (MAP_TYPE 1). The checks
// (checks.cpp) read the flood grid in its form and compare it with every
// depth map the run wrote.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/option_matrix/matrix.h"

namespace {

using matrix::project;
using matrix::registrar;

// Maps every five minutes in an event run, so that several fall inside the
// storm; a long-term run keeps its interval.
void frequent_maps(project& p) {
  if (!p.has("LONG_TERM")) p.set("MAP_FREQ", "5");
}

bool map_type_one(const project& p) { return p.number("MAP_TYPE") == 1.0; }

const registrar flood_dataset(
    {"flood_dataset", "flood", "FLOOD_GRID with the depth maps as datasets (a map every 5 minutes)",
     [](const project& p) { return !map_type_one(p); },
     [](project& p) {
       if (!p.has("DEPTH")) p.set("DEPTH", "om_depth.dep");
       p.set("FLOOD_GRID", "om_flood.out");
       frequent_maps(p);
     }});

const registrar flood_grids(
    {"flood_grids", "flood", "FLOOD_GRID with the maps as numbered ASCII grids (MAP_TYPE 1, a map every 5 minutes)",
     matrix::always, [](project& p) {
       // Every map card names a folder now: one name without a point or an
       // underscore, so that no word of the console's "opening file" lines
       // reads as "inf".
       for (const char* card : {"DISCHARGE", "INF_DEPTH", "SURF_MOIST", "RATE_OF_INFIL", "DIS_RAIN", "GW_OUTPUT",
                                "GW_RECHARGE_CUM", "GW_RECHARGE_INC", "MAX_SED_FLUX", "NET_SED_VOLUME",
                                "SNOW_SWE_FILE"})
         if (p.has(card)) {
           std::string folder = "om" + matrix::lower(card);
           folder.erase(std::remove(folder.begin(), folder.end(), '_'), folder.end());
           p.set(card, folder);
         }
       p.set("MAP_TYPE", "1");
       p.set("DEPTH", "om_maps");
       p.set("FLOOD_GRID", "om_flood.asc");
       frequent_maps(p);
     }});

}  // namespace
