#include "input/card_reference.h"

#include <unordered_map>

#include "core/text_format.h"
#include "input/cards.h"
#include "input/table_reference.h"

const std::vector<card_group>& card_groups() {
  static const std::vector<card_group> groups = {
      {"UNITS", "Run control, grid, time and calibration"},
      {"MANNING_N", "Overland flow, infiltration, soil, groundwater and hotstart"},
      {"CHAN_PREISS", "Channels, lakes, structures and pipe networks"},
      {"PRECIP_UNIF", "Precipitation, weather, evapotranspiration and snow"},
      {"SOIL_EROSION", "Sediment, contaminants and nutrients"},
      {"OV_INIT_NO2", "Nutrient families"},
      {"HYD_FREQ", "Output, display and coupling"},
  };
  return groups;
}

const std::vector<card_note>& card_notes() {
  static const std::vector<card_note> notes = {
      // Run control, grid, time and calibration
      {"UNITS", "", "Units flag of the project; printed when read."},
      {"GRIDSIZE", "", "Cell size of the grid."},
      {"ROWS", "", "Number of grid rows."},
      {"COLS", "", "Number of grid columns."},
      {"TOT_TIME", "", "Total simulated time, in minutes."},
      {"TIMESTEP", "", "Time step, in seconds."},
      {"OUTSLOPE", "", "Ground slope at the outlet cell, which drains the watershed."},
      {"OUTROW", "", "Row of the outlet cell."},
      {"OUTCOL", "", "Column of the outlet cell."},
      {"MAPPING_TABLE", "", "Mapping table that gives parameter values to the categories of the index maps."},
      {"LATITUDE", "", "Latitude of the site, in degrees."},
      {"LONGITUDE", "", "Longitude of the site, in degrees."},
      {"GMT", "", "Time-zone offset of the site from GMT, in hours."},
      {"LONG_TERM", "", "Long-term run: a series of events with the time between them."},
      {"EVENT_MIN_Q", "", "Outlet discharge below which a long-term run leaves an event."},
      {"QOUT_CFS", "", "Outlet discharge printed in cubic feet per second."},
      {"QUIET", "", "Fewer console messages."},
      {"START_DATE", "", "Start date: year, month and day."},
      {"START_TIME", "", "Start time: hour and minute."},
      {"SOIL_TYPE_MAP", "", "Index map of the soil types."},
      {"ADJUST_ELEV", "", "Adjusted elevation map written at start-up."},
      {"STRICT_JULIAN_DATE", "", "Dates of the input files read as strict Julian dates."},
      {"OPTIMIZE", "", "Observed discharge file of an optimisation run."},
      {"WATERSHED_MASK", "", "Watershed mask map: non-zero cells take part in the run."},
      {"ELEVATION", "", "Ground elevation map."},
      {"SUPPRESS_PRINTING", "",
       "A whole number kept in the project records; nothing uses it, and the console progress "
       "lines are printed as before (QUIET and SUPER_QUIET quieten the console)."},
      {"VYN", "", "Word of the graphical interface; skipped."},
      {"METRIC", "", "Old word; skipped."},
      {"SIMULATION_INPUT", "", "Old word; skipped."},
      {"PAUSE", "", "Waits for a key after an error message."},
      {"FLUSH_BUFFER", "", "Flushes the output files at this interval."},
      {"TIME_SERIES_FILE", "file name, read at once",
       "File of named time series, read when the card is met; it must come before the cards whose files name "
       "series."},
      {"ELEV_SERIES_FILE", "file name, read at once",
       "File of named elevation series, read when the card is met."},
      {"REPLACE_PARAMS", "file name, read at once", "List of the replacement keys of a calibration or batch run."},
      {"REPLACE_VALS", "file name, read at once",
       "File of replacement values; its chosen line is read at once and the keys are replaced in every later line."},
      {"REPLACE_LINE", "whole number",
       "Line of the replacement-value file to use, counted from 1 (default 1); it must come before REPLACE_VALS."},
      {"REPLACE_FOLDER", "folder name, acts at once", "Same as OUTPUT_FOLDER."},
      {"OUTPUT_FOLDER", "folder name, acts at once", "Folder that the output files are written to."},
      {"INIT_ELEV_HEAD", "", "Uniform initial groundwater head."},
      {"END_TIME", "", "End of the simulated period: year, month, day, hour and minute."},
      {"SUPER_QUIET", "none, acts at once", "No console messages from here on."},
      {"NUM_THREADS", "whole number, acts at once", "Number of threads of the run; below 1 it is refused."},
      {"CALIB_COMP_DATA", "DAILY or EVENT",
       "What a calibration would compare, kept in the project records; nothing "
       "uses it. Another word still stops the reading."},
      {"CALIB_OBS_DATA", "", "Names an observed data file for a calibration; the file is not opened."},
      {"CALIB_OBJ_FUNC", "RMSE or HMLE",
       "Objective function of a calibration, kept in the project records; nothing "
       "uses it. Another word still stops the reading."},
      {"ST_MAPPING_TABLE", "", "Mapping table of the channel (stream) parameters."},
      {"PROJECT_FOLDER", "folder name, acts at once",
       "Folder that input file names are taken relative to, for every later card."},
      {"PROJECT_PATH", "folder name, acts at once", "Same as PROJECT_FOLDER."},
      // Overland flow, infiltration, soil, groundwater and hotstart
      {"MANNING_N", "", "Uniform Manning roughness of the overland flow."},
      {"RETEN_DEPTH", "file name, number or none",
       "Retention depth map; a number is taken as a uniform retention depth (with a warning)."},
      {"INCLUDE_CHANNEL_DEPTH", "",
       "Switch kept in the project records; the overland depths of stream cells are the "
       "same with it or without it."},
      {"SOIL_MOIST_DEPTH", "", "Depth of the soil-moisture layer."},
      {"TOP_LAYER_DEPTH", "", "Depth of the top soil layer."},
      {"MIXING_LAYER_DEPTH", "", "Depth of the soil mixing layer."},
      {"OVERLAND_BACKWATER", "", "Backwater from the channel onto the overland cells."},
      {"INF_LAYERED_SOIL", "", "Infiltration through layered soils."},
      {"SOIL_LAYER_INPUT_FILE", "", "Soil layer file of the layered-soil and Richards infiltration."},
      {"INF_RICHARDS", "", "Infiltration by Richards' equation."},
      {"RICHARDS_WEIGHT", "", "Time weighting of the Richards solution."},
      {"RICHARDS_DTHETA_MAX", "", "Largest moisture change per Richards sub-step."},
      {"RICHARDS_K_OPTION", "geometric or arithmetic",
       "How the conductivity between two layers is averaged (first four letters, any case)."},
      {"RICHARDS_C_OPTION", "havercamp or brooks",
       "Soil-water retention curve of the Richards solution (first four letters, any case)."},
      {"RICHARDS_UPPER_OPTION", "green or average, other words 0",
       "Upper boundary of the Richards solution (first four letters, any case)."},
      {"RICHARDS_ITER_MAX", "", "Most iterations per Richards step."},
      {"WATER_TABLE", "", "Initial water-table map."},
      {"AQUIFER_BOTTOM", "", "Map of the aquifer bottom elevation."},
      {"AQUIFER_DELTA_Z", "", "Uniform aquifer thickness; -999.9 means not given."},
      {"OVERTYPE", "whole number, or explicit, ade or ade-pc",
       "Overland routing scheme: 1 explicit, 2 alternating-direction, 3 alternating-direction with prediction and "
       "correction."},
      {"INITIAL_DEPTH", "", "Names a map of the initial soil-water depth; the map is not read."},
      {"STORAGE_CAPACITY", "", "Map of the canopy interception storage capacity; needs INTERCEPTION_COEFF (or INTERCEPTION), a run without it is refused."},
      {"INTERCEPTION_COEFF", "", "Map of the canopy interception coefficient."},
      {"INTERCEPTION", "", "Canopy interception with both parameters from the mapping table."},
      {"ROUGHNESS", "", "Overland roughness map (or from the mapping table when no file is named)."},
      {"CONDUCTIVITY", "", "Saturated hydraulic conductivity map (or from the mapping table)."},
      {"CAPILLARY", "", "Capillary head map (or from the mapping table)."},
      {"POROSITY", "", "Porosity map (or from the mapping table)."},
      {"MOISTURE", "file name or none", "Initial soil moisture map, or from the mapping table without a file."},
      {"PORE_INDEX", "", "Pore distribution index map (or from the mapping table)."},
      {"RESIDUAL_SAT", "", "Residual saturation map (or from the mapping table)."},
      {"RETENTION", "", "Uniform retention depth."},
      {"GREEN_AMPT", "", "Green-Ampt infiltration."},
      {"INF_REDIST", "", "Green-Ampt infiltration with redistribution of soil water."},
      {"NO_CONT_INF_REDIST", "", "Switch kept in the project records; INF_REDIST runs the same with it or without it."},
      {"AREA_REDUCTION", "file name or none", "Map of the area reduction of the cells (impervious fraction)."},
      {"UNIF_AREA_REDUCTION", "",
       "A uniform area reduction kept in the project records; nothing uses it "
       "(AREA_REDUCTION gives the cells' reduction)."},
      {"GW_SIMULATION", "", "Saturated groundwater simulation."},
      {"GW_ASSIGN_THETA", "", "Soil moisture set from the groundwater head."},
      {"GW_LSOR_DIR", "", "Sweep direction of the groundwater line solver."},
      {"GW_TIMESTEP", "", "Groundwater time step."},
      {"GW_LSOR_CON", "", "Convergence limit of the groundwater line solver."},
      {"SINGLE_UNSAT_SAT", "", "Saturation at which a soil column is taken as saturated."},
      {"GW_LEAKAGE_RATE", "", "Leakage rate from the aquifer bottom."},
      {"GW_RELAX_COEFF", "", "Relaxation coefficient of the groundwater line solver."},
      {"GW_FLUXBOUNDTABLE", "", "Table of the groundwater flux boundaries."},
      {"GW_FLUX_BOUNDTABLE", "", "Same as GW_FLUXBOUNDTABLE."},
      {"GW_BOUNDFILE", "file name or none", "Groundwater boundary map; without a file the card does nothing."},
      {"GW_OUTPUT", "", "Groundwater head output."},
      {"GW_POROSITY_MAP", "", "Aquifer porosity map."},
      {"GW_UNIF_POROSITY", "", "Uniform aquifer porosity."},
      {"GW_HYCOND_MAP", "", "Aquifer hydraulic conductivity map."},
      {"GW_UNIF_HYCOND", "", "Uniform aquifer hydraulic conductivity."},
      {"GW_WELL_LEVEL", "", "Observation wells whose groundwater level is written."},
      {"OUT_WELL_LOCATION", "", "Output file of the well levels."},
      {"DIKE_MAP", "", "Map of dikes that block overland flow between cells."},
      {"EMBANKMENT", "", "Same as DIKE_MAP."},
      {"LOWSPOT_FILE", "", "File of the low spots and their weirs."},
      {"MAX_COURANT_NUMBER", "", "Largest Courant number of the overland sub-step control."},
      {"WRITE_CHAN_HOTSTART", "", "Channel hotstart file written at the end."},
      {"HOTSTART_IS_DEPTH", "",
       "Switch kept in the project records; channel hotstart files are read the same with it "
       "or without it."},
      {"READ_CHAN_HOTSTART", "", "Channel hotstart file read at the start."},
      {"WRITE_OV_HOTSTART", "", "Overland depth hotstart file written at the end."},
      {"OV_INIT_DEPTH", "", "Initial overland depth map (an overland hotstart)."},
      {"READ_OV_HOTSTART", "", "Same as OV_INIT_DEPTH."},
      {"READ_SM_HOTSTART", "", "Soil-moisture hotstart file read at the start."},
      {"WRITE_SM_HOTSTART", "", "Soil-moisture hotstart file written at the end."},
      {"OVERLAND_LAKE_MAP", "", "Map of the overland lakes."},
      {"OVERLAND_LAKE_FILE", "", "File of the overland lake parameters."},
      {"SACRAMENTO", "", "Sacramento soil-moisture accounting with this parameter file."},
      {"SACRAMENTO_PARS", "", "Same as SACRAMENTO."},
      {"TOPO_INDEX", "", "Topographic-index subsurface model."},
      {"CONCEPTUAL_GW", "", "Conceptual (lumped) groundwater reservoir with this parameter file."},
      {"TOPO_INDEX_CGS", "",
       "Switch kept in the project records; the conceptual groundwater model runs the same with "
       "it or without it."},
      {"OV_BOUNDARY", "", "Overland boundary cells."},
      {"USE_WELLS", "", "Pumping wells."},
      {"OV_PUMP", "", "File of the overland pumps."},
      {"OVR_FLOW_BLOCK", "", "Overland flow blockage map."},
      // Channels, lakes, structures and pipe networks
      {"CHAN_PREISS", "", "Channel routing by the Preissmann scheme."},
      {"CHAN_EXPLIC", "", "Channel routing by the explicit diffusive-wave scheme."},
      {"DIFFUSIVE_WAVE", "", "Same as CHAN_EXPLIC."},
      {"CHAN_DRAIN", "", "Channel drainage scheme."},
      {"OVERBANK_FLOW", "", "Flow between the channel and the overland cells over the banks."},
      {"OVERBANK_MAX_DV", "", "Largest overbank volume change per step."},
      {"HEAD_BOUND", "", "Fixed depth at the channel outlet."},
      {"BOUND_DEPTH", "", "Depth at the channel outlet with HEAD_BOUND."},
      {"BOUND_TS", "", "Time series of the channel outlet depth."},
      {"K_RIVER", "", "Hydraulic conductivity of the river bed."},
      {"M_RIVER", "", "Thickness of the river bed."},
      {"EXPLIC_BACKWATER", "", "Channel hotstart file written at the end (explicit scheme)."},
      {"EXPLIC_HOTSTART", "", "Channel hotstart file read at the start (explicit scheme)."},
      {"STREAM_LOSS", "", "Seepage from the channels into the soil."},
      {"LAKE", "", "Word of the channel input file; accepted, no effect."},
      {"LAKE_ELEV", "", "Word of the channel input file; accepted, no effect."},
      {"LAKE_OUTPUT", "", "Output file of the lake levels."},
      {"M_LAKE", "", "A lake-bed thickness kept in the project records; nothing uses it."},
      {"LINKS", "", "File of the channel links."},
      {"NODES", "", "Names a file of channel nodes; the file is not opened (CHANNEL_INPUT gives the network)."},
      {"CHANNEL_INPUT", "", "Channel input file: links, nodes, sections, lakes and structures."},
      {"ALPHA", "", "Word of the channel input file; the value is printed."},
      {"BETA", "", "Word of the channel input file; the value is printed."},
      {"THETA", "", "Word of the channel input file; the value is printed."},
      {"CHANNEL_GRIDSIZE", "", "Word of the channel input file; the value is printed."},
      {"CHANNEL_DELTAT", "", "Word of the channel input file; the value is printed."},
      {"DRAIN_TIME", "", "Word of the channel input file; the value is printed."},
      {"Q_MIN", "", "Word of the channel input file; the value is printed."},
      {"N_LINKS", "", "Word of the channel input file; the value is printed."},
      {"MAX_NODES", "", "Word of the channel input file; the value is printed."},
      {"LAKES_MASK", "", "Old word; accepted, no effect."},
      {"LAKES_ELEVATION", "", "Old word; accepted, no effect."},
      {"MATERIALS", "", "Names a file of channel materials; the file is not opened."},
      {"FLINE", "", "Old word; accepted, no effect."},
      {"SECTION_TABLE", "",
       "Names a table of channel cross sections; the file is not opened (CHANNEL_INPUT gives the "
       "sections)."},
      {"CHAN_BACKWATER", "", "Channel routing with backwater."},
      {"NON_ORTHO_CHANNELS", "", "Channels that also run diagonally between cells."},
      {"YES_NON_ORTHO", "", "Same as NON_ORTHO_CHANNELS."},
      {"STREAM_CELL", "", "Grid-stream file: the cells of each channel link and node."},
      {"CHAN_MESH", "", "Channel routing on a mesh."},
      {"FIRST_ORDER_CHAN_Q", "", "Discharge of the first-order channels."},
      {"STORM_SEWER", "", "Storm-drain network file."},
      {"GRID_PIPE", "", "File of the cells that drain into the pipes."},
      {"SUPERLINK_C_OPT", "", "Storm-drain solver option."},
      {"HIGH_HEAD_RELEASE", "", "Release of water from pipes under high head."},
      {"SUPERLINK_DRAINMOD", "", "Subsurface drainage into the storm drains."},
      {"PIPE_FLOW", "", "Output file of the pipe flows."},
      {"PIPE_HEAD", "", "Output file of the pipe heads."},
      {"PIPE_TILE", "", "Output file of the tile-drain flows."},
      {"SUPERLINK_JUNC_LOCATION", "", "Storm-drain junctions whose results are written."},
      {"SUPERLINK_NODE_LOCATION", "", "Storm-drain nodes whose results are written."},
      {"SUPERLINK_JUNC_FLOW", "", "Output file of the junction flows."},
      {"SUPERLINK_NODE_FLOW", "", "Output file of the node flows."},
      {"LAKE_PUMP", "", "File of the lake pumps."},
      {"STREAM_INFO", "", "Channel information printed at start-up."},
      {"ST_TIME_STEP", "", "Channel time step."},
      // Precipitation, weather, evapotranspiration and snow
      {"PRECIP_UNIF", "", "Uniform rain given by RAIN_INTENSITY and RAIN_DURATION."},
      {"RAIN_INTENSITY", "", "Uniform rain intensity, in mm/h."},
      {"RAIN_DURATION", "", "Duration of the uniform rain, in minutes."},
      {"ALBEDO", "", "Albedo map."},
      {"VHEIGHT", "", "Vegetation height map."},
      {"TCOEFF", "", "Transpiration coefficient map."},
      {"CANOPY", "", "Canopy resistance map."},
      {"WILTING_POINT", "", "Wilting point map."},
      {"ET_CALC_PENMAN", "", "Evapotranspiration by the Penman-Monteith method."},
      {"ET_CALC_DEARDORFF", "", "Evapotranspiration by the Deardorff method."},
      {"HMET_SURFAWAYS", "", "Hourly weather file in the surface-airways format."},
      {"HMET_SAMSON", "", "Hourly weather file in the SAMSON format."},
      {"HMET_TUL", "", "Hourly weather file in the TUL format."},
      {"HMET_ASCII", "", "Hourly weather file in the plain ASCII format."},
      {"HMET_ASCII_PET", "", "Hourly weather file in the ASCII format with potential evapotranspiration."},
      {"HMET_OROG_GAGES", "", "Weather gages whose values are corrected for elevation."},
      {"SEASONAL_RS", "", "Canopy resistance that varies with the season."},
      {"SEASONAL_RS_SPRING", "", "Start of spring for the seasonal resistance."},
      {"SEASONAL_RS_FALL", "", "Start of fall for the seasonal resistance."},
      {"SEASONAL_RS_SUMMER_START", "", "Start of summer for the seasonal resistance."},
      {"SEASONAL_RS_SUMMER_END", "", "End of summer for the seasonal resistance."},
      {"RADAR_INTENSITY", "", "Old word; accepted, no effect."},
      {"PRECIP_FILE", "", "Precipitation file of rain gages or radar grids."},
      {"RAIN_INV_DISTANCE", "", "Gage rain spread over the cells by inverse-distance weighting."},
      {"RAIN_THIESSEN", "", "Each cell takes the rain of its nearest gage."},
      {"RADAR_MM", "", "Radar rain given in millimetres."},
      {"SNOW_ROUGHNESS", "", "Roughness of the snow surface."},
      {"SNOW_DARCY", "", "Darcy friction factor of melt water in the snow."},
      {"SNOW_REYNOLDS", "",
       "A Reynolds number of melt water in the snow, kept in the project records; nothing uses "
       "it."},
      {"SNOW_NO_INFILTRATE", "", "No infiltration under snow."},
      {"INIT_SWE_DEPTH", "number or file name",
       "Initial snow water equivalent: a uniform depth or a map."},
      {"SNOW_SWE_FILE", "", "Snow water equivalent output."},
      {"NWSRFS_SNOW", "", "Temperature-index snow model."},
      {"EB_SNOW", "", "Energy-balance snow model."},
      {"NWSRFS_RETENTION", "",
       "Switch kept in the project records; the snow model runs the same with it or without "
       "it."},
      {"KORNS_WAVES", "", "Old word; accepted, no effect."},
      {"SNAP_RETENTION", "", "Liquid water retention in the snow pack."},
      {"ROUTE_LAT_SNOW", "", "Melt water routed laterally through the snow."},
      {"NWSRFS_ELEV_SNOW", "", "Elevation bands of the temperature-index snow model."},
      {"OROGVAR_HMET", "", "Weather values corrected for elevation."},
      {"NWSRFS_MF_MAX", "", "Largest melt factor of the temperature-index snow model."},
      {"NWSRFS_MF_MIN", "", "Smallest melt factor of the temperature-index snow model."},
      {"NWSRFS_FR_USE", "", "Frozen-ground option of the temperature-index snow model."},
      {"NWSRFS_SCF", "", "Snow correction factor of the gage catch."},
      {"HMET_ELEV_GAGE", "", "Elevation of the weather gage."},
      {"HMET_LAPSE_RATE", "", "Temperature lapse rate with elevation."},
      {"NWSRFS_TIPM", "", "Antecedent temperature index weight of the snow model."},
      {"NWSRFS_NMF", "", "Negative melt factor of the snow model."},
      {"NWSRFS_FUA", "", "Average wind function of rain-on-snow melt."},
      {"NWSRFS_PLWHC", "", "Liquid water holding capacity of the snow pack."},
      {"SNOW_TEMP_BASE", "", "Base temperature of snow melt."},
      {"SNOW_TEMP", "", "Snow temperature output."},
      // Sediment, contaminants and nutrients
      {"SOIL_EROSION", "", "Soil erosion and sediment transport."},
      {"ADJUST_CHANNEL_BED", "", "Channel bed that follows erosion and deposition."},
      {"SOIL_ERODABILITY", "",
       "Names a soil erodibility map; the map is not read (the SOIL_EROSION_PROPS table of the "
       "mapping table gives the soil's erosion properties)."},
      {"CROP_MANAGEMENT", "", "Names a crop management factor map; the map is not read."},
      {"CONSERVATION_PRACTICE", "", "Names a conservation practice factor map; the map is not read."},
      {"SAND_MAP", "",
       "Names a map of the sand fraction of the soil; the map is not read (the SOIL_EROSION_PROPS table "
       "gives the soil's class fractions)."},
      {"SILT_MAP", "",
       "Names a map of the silt fraction of the soil; the map is not read (the SOIL_EROSION_PROPS table "
       "gives the soil's class fractions)."},
      {"IN_SED_LOC", "", "Cells whose sediment results are written."},
      {"VOL_SED_SUSP", "", "Suspended sediment output."},
      {"MAX_SED_FLUX", "", "Sediment flux output."},
      {"NET_SED_VOLUME", "", "Net eroded or deposited volume output."},
      {"OUTLET_SED_FLUX", "", "Sediment flux at the outlet."},
      {"OUTLET_SED_TSS", "", "Total suspended solids at the outlet."},
      {"OUT_TSS_LOC", "", "Total suspended solids at the chosen cells."},
      {"OUT_SED_LOC", "", "Output file of the sediment results at the chosen cells."},
      {"SAND_SIZE", "", "Grain size of sand."},
      {"SILT_SIZE", "",
       "A grain size of silt kept in the project records; nothing uses it (SAND_SIZE alone divides the "
       "sediment classes)."},
      {"CLAY_SIZE", "",
       "A grain size of clay kept in the project records; nothing uses it (SAND_SIZE alone divides the "
       "sediment classes)."},
      {"WATER_TEMP", "", "Water temperature."},
      {"SED_POROSITY", "number from 0 up to (not including) 1", "Porosity of deposited sediment; other values are refused."},
      {"OPTIMIZE_SED", "", "Sediment included in an optimisation."},
      {"CONTAM_MAP", "", "Initial soil contaminant map."},
      {"OUT_DEP_LOCATION", "", "Output file of the deposited contaminant."},
      {"OUT_CON_LOCATION", "", "Output file of the contaminant concentration."},
      {"OUT_MASS_LOCATION", "", "Output file of the contaminant mass."},
      {"CHAN_CON_TRANS", "", "Contaminant transport in the channels."},
      {"CHAN_POINT_INPUT", "", "File of timed point inflows and loads into channel nodes."},
      {"CHAN_DECAY_COEF", "", "Contaminant decay coefficient in the channels."},
      {"CHAN_DISP_COEF", "", "Contaminant dispersion coefficient in the channels."},
      {"INIT_CHAN_CONC", "", "Initial contaminant concentration in the channels."},
      {"OV_CON_TRANS", "", "Contaminant transport over land."},
      {"ALL_CONTAM_OUTPUT", "", "Every contaminant output."},
      {"OV_POINT_SOURCE", "", "File of the overland point sources."},
      {"OV_CON_MAP", "", "Overland contaminant concentration output."},
      {"OV_DECAY_COEF", "",
       "A uniform overland decay coefficient for constituents that no CONTAMINANT_TRANSPORT table gives; "
       "no card adds such constituents, so the value is never used."},
      {"OV_DISP_COEF", "",
       "A uniform overland dispersion coefficient for constituents that no CONTAMINANT_TRANSPORT table gives; "
       "no card adds such constituents, so the value is never used."},
      {"OV_UPTAKE_RATE", "",
       "A uniform overland uptake rate for constituents that no CONTAMINANT_TRANSPORT table gives; "
       "no card adds such constituents, so the value is never used."},
      {"KINETICS_TIMESTEP_FACTOR", "", "Ratio of the contaminant kinetics step to the time step."},
      {"SOIL_KINETICS_TIMESTEP_FACTOR", "",
       "A ratio of the soil kinetics step to the time step, kept in the project "
       "records; nothing uses it."},
      {"OV_MASS_LOAD", "",
       "A uniform overland mass load for constituents that no CONTAMINANT_TRANSPORT table gives; "
       "no card adds such constituents, so the value is never used."},
      {"SOIL_CON_TRANS", "", "Contaminant transport in the soil."},
      {"SOIL_CONTAM", "", "Same as SOIL_CON_TRANS."},
      {"SOIL_STATIC_CONC", "", "Soil contaminant concentration held fixed."},
      {"SEDIMENT_CONTAM", "", "Contaminants carried with the sediment."},
      {"NUTRIENTS", "none", "Nutrient sub-model; it must come before the other nutrient cards."},
      {"AQ_ENV", "file name", "Aquatic environment file of the nutrient sub-model (after NUTRIENTS)."},
      {"SOURCEFILE", "", "Names a nutrient source file; the file is not opened."},
      {"NTR_SUM", "", "Old word; accepted, no effect."},
      {"TOTAL_OV_N", "", "Total overland nitrogen output."},
      {"TOTAL_OV_P", "", "Total overland phosphorus output."},
      {"TOTAL_CHAN_N", "", "Total channel nitrogen output."},
      {"TOTAL_CHAN_KN", "", "Total channel Kjeldahl nitrogen output."},
      {"TOTAL_CHAN_P", "", "Total channel phosphorus output."},
      {"CHAN_PH", "", "pH of the channel water."},
      {"SOILS_NSM_P", "", "Soil phosphorus in the nutrient sub-model."},
      {"SOILS_NSM_C", "", "Soil carbon in the nutrient sub-model."},
      {"SOILS_NSM_N", "", "Soil nitrogen in the nutrient sub-model."},
      // Output, display and coupling
      {"HYD_FREQ", "", "Interval of the hydrograph output, in minutes."},
      {"MAP_FREQ", "", "Interval of the map output, in minutes."},
      {"MAP_TYPE", "", "How maps are written: 1 numbered ASCII grids, any other value ASCII datasets."},
      {"IN_THETA_LOCATION", "", "Cells whose soil moisture is written."},
      {"OUT_THETA_LOCATION", "", "Output file of the soil moisture at those cells."},
      {"DIS_PROFILE", "", "Names a file of the cells of a discharge profile; the file is not opened."},
      {"DIS_PROFILE_OUT", "", "Names an output file of a discharge profile; nothing is written."},
      {"WAT_SURF_PROFILE", "", "Names a file of the cells of a water-surface profile; the file is not opened."},
      {"WAT_SURF_PROFILE_OUT", "", "Names an output file of a water-surface profile; nothing is written."},
      {"DISCHARGE", "", "Map output of the overland discharge."},
      {"DEPTH", "", "Map output of the overland water depth."},
      {"INF_DEPTH", "", "Map output of the infiltrated depth."},
      {"SURF_MOIST", "", "Map output of the surface soil moisture."},
      {"RATE_OF_INFIL", "", "Map output of the infiltration rate."},
      {"DIS_RAIN", "", "Map output of the rain rate."},
      {"GW_RECHARGE_CUM", "", "Map output of the cumulative groundwater recharge."},
      {"GW_RECHARGE_INC", "", "Map output of the groundwater recharge of each interval."},
      {"CHAN_DEPTH", "", "Output of the channel depths."},
      {"CHAN_SED_FLUX", "", "Output of the channel sediment flux."},
      {"CHAN_DISCHARGE", "", "Output of the channel discharges."},
      {"CHAN_STAGE", "", "Output of the channel stages."},
      {"CHAN_VELOCITY", "", "Output of the channel velocities."},
      {"IN_HYD_LOCATION", "", "Cells or nodes whose hydrographs are written."},
      {"OUT_HYD_LOCATION", "", "Output file of those hydrographs."},
      {"IN_GWFLUX_LOCATION", "", "Cells whose groundwater flux is written."},
      {"OUT_GWFLUX_LOCATION", "", "Output file of that groundwater flux."},
      {"IN_CELLDEPDIS_LOCATION", "", "Cells whose depth and discharge are written."},
      {"OUT_CELLDEPDIS_LOCATION", "", "Output file of that depth and discharge."},
      {"SUMMARY", "", "Summary file: start-up report, event summary and water balance."},
      {"OUTLET_HYDRO", "", "Outlet hydrograph file."},
      {"SIG_OUTLET_HYDRO", "", "Outlet hydrograph of the significant events."},
      {"VYN_HYDRO", "", "Outlet hydrograph for the graphical interface."},
      {"CELL_HYDRO", "", "Names an output file of single-cell hydrographs; nothing is written."},
      {"OVERLAND_DEPTHS", "", "Output file of the overland depths at chosen cells."},
      {"OVERLAND_DEPTH_LOCATION", "", "Cells of the overland depth output."},
      {"OVERLAND_WSE", "", "Output file of the overland water-surface elevations at chosen cells."},
      {"OVERLAND_WSE_LOCATION", "", "Cells of the water-surface elevation output."},
      {"ZEL", "", "Run inside the land-management host environment."},
      {"OMBA", "", "Exchange of grids with the ecological model, through this file."},
      {"ZEL_EVENT_NUM", "whole number", "Event number given by the land-management host environment."},
      {"OMBA_FIRST", "", "The ecological model runs first."},
      {"MOIST_TO_OMBA", "", "Soil moisture grid written for the ecological model."},
      {"KSAT_TO_OMBA", "", "Conductivity grid written for the ecological model."},
      {"ROUGH_TO_OMBA", "", "Roughness grid written for the ecological model."},
      {"POROS_TO_OMBA", "", "Porosity grid written for the ecological model."},
      {"EROSIVITY_TO_OMBA", "", "Names an erosivity grid for the ecological model; nothing is written."},
      {"CROP_FACT_TO_OMBA", "", "Names a crop factor grid for the ecological model; nothing is written."},
      {"NET_EROSION_TO_OMBA", "", "Names a net erosion grid for the ecological model; nothing is written."},
      {"MOIST_FROM_OMBA", "", "Soil moisture grid read from the ecological model."},
      {"KSAT_FROM_OMBA", "", "Conductivity grid read from the ecological model."},
      {"ROUGH_FROM_OMBA", "", "Roughness grid read from the ecological model."},
      {"EROSIVITY_FROM_OMBA", "", "Names an erosivity grid from the ecological model; the grid is not read."},
      {"CROP_FACT_FROM_OMBA", "", "Names a crop factor grid from the ecological model; the grid is not read."},
      {"ET_DEMAND_FROM_OMBA", "",
       "Names an evapotranspiration demand grid from the ecological model; the grid is not "
       "read."},
      {"XWINDOWS", "", "Switch of a display window; the program has none."},
      {"XRAIN", "", "Rain in a display window; the program has none."},
      {"XGWRECHARGE", "", "Groundwater recharge in a display window; the program has none."},
      {"XDEPTH", "", "Depth in a display window; the program has none."},
      {"XINFDEP", "", "Infiltrated depth in a display window; the program has none."},
      {"X_FREQ", "", "Interval of a display window; the program has none."},
      {"XCHAN", "", "Channels in a display window; the program has none."},
      {"XWIN_WIDTH", "", "Width of a display window; the program has none."},
      {"XWIN_HEIGHT", "", "Height of a display window; the program has none."},
      {"XBIG", "", "Large display window; the program has none."},
      {"XSURF", "", "Surface view in a display window; the program has none."},
      {"FLOOD_GRID", "", "Map output of the flood depth."},
      {"FLOOD_STREAM", "", "Output of the flood depth along the channels."},
      {"QERN_FILE", "", "Names an output file in the binary grid format, which this program does not write."},
      {"QERN_BASE_GRID", "", "Base grid of the binary grid format, which this program does not write."},
      {"QERN_BASE_STREAM", "", "Base stream of the binary grid format, which this program does not write."},
      {"QERN_COMPRESSION", "", "Compression of the binary grid format, which this program does not write."},
      {"QERN_DATASETGROUP", "", "Dataset group of the binary grid format, which this program does not write."},
      {"Q3_INPUT", "", "Inflow file written for the reservoir water-quality model."},
      {"FYSSI", "", "Exchange file of an external model."},
      {"DAILY_OUTPUT", "", "Names an output file of daily values; nothing is written."},
      {"Q3_FLUXES", "", "Segment flows written for the reservoir water-quality model."},
      {"Q3_NODES_TO_SEGS", "", "Table of the channel nodes of each reservoir segment."},
      {"Q3_SEGMENT_MAP", "", "Map of the reservoir segments."},
      {"Q3_SEGMENT_FLUXES", "", "Output file of the segment flows."},
      {"ANALYZERS", "", "File of the analyzers that watch the run."},
      {"XYBDYOUTPUT_PTS", "", "Points file of the XY boundary output."},
      {"XYBDYOUTPUT_MASK", "", "Mask grid of the XY boundary output."},
      {"XYBDYOUTPUT_OVDEP", "", "XY boundary output of the overland depth."},
      {"XYBDYOUTPUT_GWHEAD", "", "XY boundary output of the groundwater head."},
      {"XYBDYOUTPUT_STFLOW", "", "XY boundary output of the stream flow."},
      {"XYBDYINPUT_OVDEP", "file name, read at once", "XY boundary input of the overland depth."},
      {"XYBDYINPUT_GWHEAD", "file name, read at once", "XY boundary input of the groundwater head."},
      {"XYBDYINPUT_STFLOW", "file name, read at once", "XY boundary input of the stream flow."},
      {"XYBDYINPUT_STTIMESERIES", "file name, read at once", "XY boundary input of stream flow time series."},
      {"XYBDYINPUT_GWHEADINTERP", "file name, read at once",
       "XY boundary input of the groundwater head, not interpolated."},
      {"XYBDYINPUT_OVDEPTHINTERP", "file name, read at once",
       "XY boundary input of the overland depth, not interpolated."},
  };
  return notes;
}

namespace {

// The field names of a row's target, in order.
std::vector<std::string_view> target_names(std::string_view target) {
  std::vector<std::string_view> names;
  for_each_target(target, [&names](std::string_view name) { names.push_back(name); });
  return names;
}

std::string code(std::string_view name) {
  std::string text(1, '`');
  text.append(name);
  text += '`';
  return text;
}

// Appends item to the list in text, after sep unless the list is empty.
void add_to_list(std::string& text, std::string_view sep, std::string_view item) {
  if (!text.empty()) text += sep;
  text += item;
}

// "year, month, day" from settings.start_year settings.start_month ...: the
// word after the last underscore of each field.
std::string value_names(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::string_view name : names) {
    const std::size_t cut = name.find_last_of("._");
    add_to_list(text, ", ", cut == std::string_view::npos ? name : name.substr(cut + 1));
  }
  return text;
}

// Nutrient species in slot order; the overland initial values have three more.
constexpr const char* nutrient_species[] = {"nitrite (NO2)",
                                            "nitrate (NO3)",
                                            "ammonium (NH4)",
                                            "organic nitrogen",
                                            "organic phosphorus",
                                            "dissolved phosphorus",
                                            "algae",
                                            "carbonaceous oxygen demand",
                                            "dissolved oxygen",
                                            "dissolved organic carbon",
                                            "fraction of organic carbon",
                                            "dispersion"};

bool is_initial_value(nutrient_family family) {
  return family == nutrient_family::ov_init || family == nutrient_family::st_init;
}

std::string_view family_title(nutrient_family family) {
  switch (family) {
    case nutrient_family::ov_init: return "overland initial values";
    case nutrient_family::st_init: return "stream initial values";
    case nutrient_family::out_ov: return "overland outputs";
    case nutrient_family::out_st: return "stream outputs";
    case nutrient_family::out_hyd: return "hydrograph-point outputs";
    default: return "partition coefficients";
  }
}

std::string nutrient_about(const card_row& row) {
  const auto slot = static_cast<std::size_t>(row.index);
  switch (row.family) {
    case nutrient_family::ov_init:
    case nutrient_family::st_init: {
      // The slots past the stream species are overland ones.
      const char* where = row.family == nutrient_family::st_init && slot < 9 ? "stream" : "overland";
      return std::string("Initial ") + where + " " + nutrient_species[slot] + ": a uniform value or a map.";
    }
    case nutrient_family::out_ov: return std::string("Overland ") + nutrient_species[slot] + " output.";
    case nutrient_family::out_st: return std::string("Stream ") + nutrient_species[slot] + " output.";
    case nutrient_family::out_hyd: return std::string("Output of ") + nutrient_species[slot] + " at the hydrograph points.";
    default: {
      const char* kind = slot < 6 ? "Km" : "Koc";
      return std::string("Partition coefficient ") + kind + " of " + nutrient_species[slot % 6] +
             ", kept in the project records (needs no NUTRIENTS card); nothing uses it.";
    }
  }
}

std::string values_text(const card_row& row, const std::vector<std::string_view>& names, const card_note* note) {
  if (note != nullptr && !note->values.empty()) return std::string(note->values);
  switch (row.kind) {
    case card_kind::flag:
    case card_kind::selector: return "none";
    case card_kind::path: return "file name";
    case card_kind::real: return names.size() > 1 ? "numbers: " + value_names(names) : "number";
    case card_kind::integer: return names.size() > 1 ? "whole numbers: " + value_names(names) : "whole number";
    case card_kind::echo_real: return "number, printed only";
    case card_kind::echo_int: return "whole number, printed only";
    case card_kind::accepted: return "anything, no effect";
    case card_kind::ignored: return "anything, line skipped";
    case card_kind::nutrient:
      if (is_initial_value(row.family)) return "number, file name or none";
      return row.family == nutrient_family::k_value ? "number" : "file name";
    default: return "";
  }
}

std::string sets_text(const card_row& row, const std::vector<std::string_view>& names) {
  if (row.kind == card_kind::nutrient) {
    if (row.family == nutrient_family::k_value) return code("run_params.nsm_k_values") + format_text(" slot %d", row.index);
    return "nutrient " + std::string(family_title(row.family)) + format_text(", slot %d", row.index);
  }
  std::string text;
  for (std::string_view name : names) add_to_list(text, ", ", code(name));
  if (row.kind == card_kind::selector) text += format_text(" = %d", static_cast<int>(row.value));
  if (!row.cleared.empty()) add_to_list(text, "; ", code(row.cleared) + " = 0");
  return text;
}

std::string switches_text(const card_row& row) {
  std::string text;
  for (std::string_view f : {row.flag, row.flag2})
    if (!f.empty()) add_to_list(text, ", ", code(f));
  return text;
}

// The value a field holds when no card set it, as text.
std::string field_text(const card_field& field, card_records& records) {
  void* address = field.address(records);
  switch (field.type) {
    case field_type::integer: return format_text("%d", *static_cast<int*>(address));
    case field_type::real: return format_text("%g", *static_cast<double*>(address));
    case field_type::text: {
      const auto& text = *static_cast<std::string*>(address);
      return text.empty() ? "none" : "\"" + text + "\"";
    }
  }
  return "";
}

std::string default_text(const card_row& row, const std::vector<std::string_view>& names, card_records& records) {
  std::string text;
  if (row.kind != card_kind::selector) {
    for (std::string_view name : names)
      if (const card_field* field = find_card_field(name)) add_to_list(text, " ", field_text(*field, records));
  }
  if (text.empty() && !(row.flag.empty() && row.flag2.empty())) text = "off";
  return text.empty() ? "-" : text;
}

}  // namespace

std::string card_reference_text(std::string& problems) {
  problems.clear();
  std::unordered_map<std::string_view, const card_note*> notes;
  for (const card_note& note : card_notes()) {
    if (find_card(note.word) == nullptr) problems += "note of an unknown card: " + std::string(note.word) + "\n";
    if (!notes.emplace(note.word, &note).second) problems += "second note of " + std::string(note.word) + "\n";
    if (note.values.find('|') != std::string_view::npos || note.about.find('|') != std::string_view::npos)
      problems += "note of " + std::string(note.word) + " holds a '|'\n";
  }
  std::unordered_map<std::string_view, std::string_view> group_at;
  for (const card_group& group : card_groups()) {
    if (find_card(group.first) == nullptr) problems += "group starts at an unknown card: " + std::string(group.first) + "\n";
    group_at.emplace(group.first, group.title);
  }
  const std::vector<card_row>& table = card_table();
  if (!table.empty() && group_at.find(table.front().word) == group_at.end())
    problems += "the first card of the table starts no group\n";

  run_params_record run_params;
  settings_record settings;
  precip_record precip_params;
  card_records records{run_params, settings, precip_params};
  clear_card_records(records);

  std::string text =
      "# Project cards\n"
      "\n"
      "<!-- Made by tools/card_reference from the program's card table; do not edit by hand:\n"
      "     after changing the card table run `build/card_reference docs/cards.md`. -->\n"
      "\n"
      "A project file begins with the line `WADROPROJECT`; every further line holds one\n"
      "card: the card word (any letter case), then its values separated by blanks. A line\n"
      "that begins with `#` is a comment; an unknown word is skipped with a warning.\n"
      "\n"
      "Columns: **values** are what follows the word (a file name is one word; \"read at\n"
      "once\" and \"acts at once\" mean the card takes effect where it stands, so its place\n"
      "in the file matters); **default** is the value the card's fields hold when the card\n"
      "is absent (\"off\" for a switch, \"-\" for a card that chooses a scheme or keeps no\n"
      "value); **sets** names the fields of the project records that receive the values\n"
      "(a scheme card sets its field to the number shown); **switches on** names the\n"
      "switches the card sets to 1.\n"
      "\n"
      "Every card has an effect on the run except these. A card whose description begins\n"
      "with " + std::string(no_effect_mark) + " is read and its value kept, but nothing in this program uses\n"
      "the value or opens the file it names; a project that gives it is warned at start-up:\n"
      "\"card X is accepted and has no effect in this program\". The old words whose\n"
      "values are \"anything, no effect\" or \"anything, line skipped\" change nothing\n"
      "either, and are accepted without a warning.\n";
  std::size_t groups_seen = 0;
  for (const card_row& row : table) {
    const auto group = group_at.find(row.word);
    if (group != group_at.end()) {
      ++groups_seen;
      text += "\n## " + std::string(group->second) + "\n\n";
      text += "| card | values | unit | default | sets | switches on | what it does |\n";
      text += "|---|---|---|---|---|---|---|\n";
    }
    const auto found = notes.find(row.word);
    const card_note* note = found == notes.end() ? nullptr : found->second;
    std::string about = row.no_effect ? std::string(no_effect_mark) + " " : std::string();
    if (row.kind == card_kind::nutrient) {
      about += nutrient_about(row);
    } else if (note != nullptr) {
      about += note->about;
    } else {
      problems += "no note for the card " + std::string(row.word) + "\n";
    }
    const std::vector<std::string_view> names = target_names(row.target);
    const std::string values = values_text(row, names, note);
    if (values.empty()) problems += "no values for the card " + std::string(row.word) + "\n";
    const std::string unit = note != nullptr ? std::string(note->unit) : std::string();
    text += "| " + code(row.word) + " | " + values + " | " + unit + " | " + default_text(row, names, records) + " | " +
            sets_text(row, names) + " | " + switches_text(row) + " | " + about + " |\n";
  }
  if (groups_seen != card_groups().size()) problems += "a group's first card is not where the table has it\n";
  text += mapping_table_reference_text(problems);
  return text;
}
