// The input files of the bundled examples. A user who runs an example in
// its own folder leaves the run's outputs there; the tests copy only the
// inputs listed here, so such leftovers neither break a test nor pass for
// inputs. A file added to an example belongs in this list too (a test that
// copies the example then fails on the missing input until it is).
#pragma once
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bundled {

inline const std::filesystem::path examples_dir = std::filesystem::path(WADRO_SOURCE_DIR) / "examples";

// The inputs of examples/<folder>, as paths relative to it; an empty
// folder a run writes into is listed by its ".keep" file.
inline const std::vector<std::string>& example_inputs(const std::string& folder) {
  static const std::map<std::string, std::vector<std::string>> inputs = {
      {"basin",
       {"basin.chn", "basin.cmt", "basin.gag", "basin.gst", "basin.prj", "basin_pump.chn", "basin_pump.es",
        "basin_pump.prj", "basin_pump.ts", "basin_quality.chn", "basin_quality.cmt", "basin_quality.prj",
        "elevation.asc", "landuse.idx", "mask.asc", "soils.idx"}},
      {"calibration", {"elevation.asc", "mask.asc", "mc.in", "obs.txt", "params.in", "sce.in", "twin.prj"}},
      {"dem",
       {"counts.asc", "creek.chn", "creek.cmt", "creek.gst", "creek.prj", "creek_channels.prj", "dem.asc", "dem.tif",
        "dem_esri.asc", "dem_filled.asc", "elevation.asc", "esri_to_grid.awk", "grid_to_channels.awk",
        "jacksboro_dem.tif", "mask.asc", "outlet.prj", "raw.prj", "steady.prj", "window.asc", "window.cmt",
        "window.prj", "window_edge.asc", "window_open.prj"}},
      {"drains", {"drains.chn", "drains.gst", "drains.net", "drains.prj", "drains.sjl", "elevation.asc", "mask.asc"}},
      {"erosion", {"elevation.asc", "erosion.cmt", "erosion.prj", "mask.asc", "soils.idx"}},
      {"groundwater",
       {"bottom.asc", "elevation.asc", "groundwater.cmt", "groundwater.prj", "gwbound.idx", "landuse.idx", "mask.asc",
        "soils.idx", "watertable.asc", "wells.idx"}},
      {"longterm",
       {"elevation.asc", "landuse.idx", "longterm.cmt", "longterm.prj", "mask.asc", "soils.idx", "storm.gag",
        "weather.tul"}},
      {"minimal", {"elevation.asc", "mask.asc", "minimal.prj"}},
      {"nutrients",
       {"aq_env.idx", "aq_env.txt", "dp/.keep", "elevation.asc", "init_depth.asc", "mask.asc", "nh4/.keep",
        "no3/.keep", "nutrients.cmt", "nutrients.prj", "tn/.keep", "tp/.keep"}},
      {"plane", {"elevation.asc", "mask.asc", "plane.prj"}},
      {"toolbox",
       {"elevation.asc", "mask.asc", "mlsl.in", "ms.in", "strip.ins", "strip.prj", "strip.pst", "strip.tpl", "tr.in"}},
  };
  const auto found = inputs.find(folder);
  if (found == inputs.end()) throw std::invalid_argument("no bundled example named " + folder);
  return found->second;
}

// Copies the inputs of examples/<folder> into `to` (made when missing),
// keeping their sub-folders.
inline void copy_example_inputs(const std::string& folder, const std::filesystem::path& to) {
  for (const std::string& name : example_inputs(folder)) {
    const std::filesystem::path target = to / name;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(examples_dir / folder / name, target, std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace bundled
