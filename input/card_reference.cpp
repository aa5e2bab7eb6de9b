#include "input/card_reference.h"

#include <cctype>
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
      {"UNITS", "",
       "Units flag of the project; printed when read. Nothing is converted: elevations and GRIDSIZE are "
       "taken in metres whatever the flag."},
      {"GRIDSIZE", "",
       "Side of the square grid cells; it must agree with the cell size the headers of the maps give "
       "((north - south) / rows and (east - west) / cols).", "m"},
      {"ROWS", "", "Number of grid rows."},
      {"COLS", "", "Number of grid columns."},
      {"TOT_TIME", "",
       "Simulated time of an event run, at least 1 minute (a long-term run ends with its data or at "
       "END_TIME).", "min"},
      {"TIMESTEP", "",
       "Time step of the overland flow; the model steps at the smaller of it and ST_TIME_STEP, a step "
       "of at most 60 s that divides a minute evenly.", "s"},
      {"OUTSLOPE", "",
       "Ground slope beyond the outlet cell (fall over distance; 0.01 for 1 %). Without channel routing "
       "the outlet cell drains the watershed's surface: it loses the discharge Manning's law gives for "
       "its depth and roughness on this slope across the cell's width. Take the slope of the ground at "
       "the outlet, e.g. the fall from the outlet cell to the next cell downstream divided by GRIDSIZE; "
       "it must be above 0. The erosion of the outlet cell uses it too.", "dimensionless"},
      {"OUTROW", "",
       "Row of the outlet cell, counted from 1 at the northern (first) row of the grid maps down to "
       "ROWS in the south. It must be a watershed cell unless the channels are routed (CHAN_EXPLIC)."},
      {"OUTCOL", "",
       "Column of the outlet cell, counted from 1 at the western (first) column of the grid maps to "
       "COLS in the east."},
      {"MAPPING_TABLE", "", "Mapping table that gives parameter values to the categories of the index maps."},
      {"LATITUDE", "",
       "Latitude of the site (south negative); the sun's position in the evapotranspiration and the "
       "seasonal canopy resistance use it; a long-term run needs it. From -90 to 90.", "degrees"},
      {"LONGITUDE", "",
       "Longitude of the site (west negative); a long-term run needs it, though no computation uses it.", "degrees"},
      {"GMT", "",
       "Time-zone offset of the site from GMT; a long-term run needs it; it is printed in the long-term "
       "event summary and enters no computation. From -12 to 14.", "h"},
      {"LONG_TERM", "",
       "Long-term run: a series of events with the time between them. Needs one of ET_CALC_DEARDORFF or "
       "ET_CALC_PENMAN (refused without either, naming both), one of INF_REDIST, INF_RICHARDS or "
       "INF_LAYERED_SOIL, and ALBEDO (with ET_CALC_PENMAN also VHEIGHT, TCOEFF, CANOPY and WILTING_POINT) "
       "unless the MAPPING_TABLE gives an EVAPOTRANSPIRATION table or INF_RICHARDS is given. The run ends "
       "when its last rain event ends (see EVENT_MIN_Q), not at the end of its weather data, unless END_TIME "
       "comes first; the summary's line \"The run ended: ...\" says which rule ended it and at what flow."},
      {"EVENT_MIN_Q", "",
       "Outlet discharge below which a long-term run ends an event once its rain has ended (in m3/s also with "
       "QOUT_CFS); a value below 0.00001 is 0.05. The card is read with LONG_TERM only: a ZEL run without "
       "LONG_TERM ends its events below 0.05 m3/s whatever the card says, an event run ends at TOT_TIME, and "
       "both warn that the card is not used. The test is of the flow alone: a small basin whose outlet is still "
       "below the cutoff when the rain ends, its flow still rising, ends there and its peak is cut; lower the "
       "cutoff for such a basin. Two rules keep an event going below the cutoff: on the last event, more than 5 "
       "per cent of its rain standing on the surface; on an event whose outlet never reached the cutoff, a "
       "channel node carrying more than it. Once the weather data have ended neither holds. A ZEL run reads no "
       "weather, so there each holds only while what it watches still changes from one day's mean to the next: "
       "the water on the surface by more than 5 per cent of the event's rain (water that a closed depression "
       "holds, or a held cell, settles), or the flow of any channel node by more than the cutoff (a steady "
       "source that a withdrawal takes before the outlet settles); the summary's line \"The run ended: ...\" "
       "says which had settled. Once the weather data have ended (or, in a ZEL run, the rain), a last event that "
       "a steady source (a held boundary cell, a constant inflow) keeps above the cutoff ends when its flow's "
       "mean over a day is within the cutoff of the day before's. None of these rules holds an event more than "
       "a year (the run then warns).", "m3/s"},
      {"QOUT_CFS", "", "Outlet discharge printed in cubic feet per second."},
      {"QUIET", "",
       "No progress line per time step, and fewer event and routing messages (SUPER_QUIET silences the "
       "console)."},
      {"START_DATE", "", "Start date: year, month and day."},
      {"START_TIME", "",
       "Start time: hour and minute (no seconds: a third number is refused as a seconds field). A LONG_TERM run with a START_DATE starts at a weather record: the start "
       "must lie within one model step of one (with hourly records, on the hour); otherwise the run stops "
       "naming the start."},
      {"SOIL_TYPE_MAP", "", "Index map of the soil types."},
      {"ADJUST_ELEV", "", "With soil erosion the ground moves by each cell's net deposited sediment over its area, and the routing follows it; the map of the cells' ground elevations is written at the end of the run."},
      {"STRICT_JULIAN_DATE", "", "Dates of the input files read as strict Julian dates."},
      {"OPTIMIZE", "",
       "Results file that the run writes (wadro_optim.out without a name), emptying any file of that name as it "
       "starts: per event a line of the event number, peak discharge and volume at the outlet, then a line with "
       "the number of events and the run's outlet volume (see docs/outputs.md). It is not read: never name a file "
       "of observations here."},
      {"WATERSHED_MASK", "", "Watershed mask map: non-zero cells take part in the run."},
      {"ELEVATION", "",
       "Ground elevation map of the cells; overland water moves from cell to cell across their faces "
       "only, never across a corner. A cell inside the watershed mask that holds a GIS no-data mark (-9999, "
       "-9999.99) is refused naming the cell.", "m"},
      {"SUPPRESS_PRINTING", "",
       "A whole number kept in the project records; nothing uses it, and the console progress "
       "lines are printed as before (QUIET and SUPER_QUIET quieten the console)."},
      {"VYN", "", "Word of the graphical interface; skipped."},
      {"METRIC", "", "Old word; skipped."},
      {"SIMULATION_INPUT", "", "Old word; skipped."},
      {"PAUSE", "", "Waits for a key after an error message."},
      {"FLUSH_BUFFER", "", "Flushes the console output after every this many progress lines."},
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
      {"INIT_ELEV_HEAD", "",
       "Uniform initial water-surface elevation: every cell whose ground lies below it starts with "
       "surface water up to it (in place of its OV_INIT_DEPTH depth).", "m"},
      {"END_TIME", "", "End of the simulated period: year, month, day, hour and minute (no seconds)."},
      {"SUPER_QUIET", "none, acts at once", "No console messages from here on."},
      {"NUM_THREADS", "whole number, acts at once", "Number of threads of the run; below 1 it is refused."},
      {"CALIB_COMP_DATA", "DAILY or EVENT",
       "What a calibration would compare, kept in the project records; nothing "
       "uses it. Another word still stops the reading."},
      {"CALIB_OBS_DATA", "", "Names an observed data file for a calibration; the file is not opened."},
      {"CALIB_OBJ_FUNC", "RMSE or HMLE",
       "Objective function of a calibration, kept in the project records; nothing "
       "uses it. The word is written in capitals (blanks after it are allowed); another word still stops the "
       "reading."},
      {"ST_MAPPING_TABLE", "", "Mapping table of the channel (stream) parameters."},
      {"PROJECT_FOLDER", "folder name, acts at once",
       "Folder that input file names are taken relative to, for every later card."},
      {"PROJECT_PATH", "folder name, acts at once", "Same as PROJECT_FOLDER."},
      // Overland flow, infiltration, soil, groundwater and hotstart
      {"MANNING_N", "",
       "Uniform Manning roughness of the overland flow; a project gives it or ROUGHNESS, not both (without either "
       "the run stops saying so). An unknown card word is warned of with its line and the nearest card word.",
       "s/m^(1/3)"},
      {"RETEN_DEPTH", "file name, number or none",
       "Retention depth map: the depth of water each cell keeps on its surface before it flows; a "
       "number is taken as a uniform retention depth (with a warning); without a file, from the mapping "
       "table's RETENTION table.", "mm"},
      {"INCLUDE_CHANNEL_DEPTH", "",
       "Switch kept in the project records; the overland depths of stream cells are the "
       "same with it or without it."},
      {"SOIL_MOIST_DEPTH", "", "Depth of the soil-moisture layer of the soil-water accounting.", "m"},
      {"TOP_LAYER_DEPTH", "", "Depth of the top soil layer of the soil-water accounting.", "m"},
      {"MIXING_LAYER_DEPTH", "",
       "Depth of the soil mixing layer, whose water and constituents meet the surface water.", "m"},
      {"OVERLAND_BACKWATER", "", "Backwater from the channel onto the overland cells."},
      {"INF_LAYERED_SOIL", "",
       "Infiltration through layered soils; of GREEN_AMPT, INF_REDIST, INF_LAYERED_SOIL and INF_RICHARDS the last "
       "given applies."},
      {"SOIL_LAYER_INPUT_FILE", "", "Soil layer file of the layered-soil and Richards infiltration."},
      {"INF_RICHARDS", "",
       "Infiltration by Richards' equation; of GREEN_AMPT, INF_REDIST, INF_LAYERED_SOIL and INF_RICHARDS the last "
       "given applies. With GW_SIMULATION it needs AQUIFER_DELTA_Z (refused without, naming both cards)."},
      {"RICHARDS_WEIGHT", "",
       "Weight of the upper node's relative conductivity when RICHARDS_K_OPTION arithmetic averages the "
       "conductivity between two nodes of the Richards solution (the lower node takes the rest).", "dimensionless"},
      {"RICHARDS_DTHETA_MAX", "",
       "Largest change of a node's water content (volume of water per volume of soil) per Richards "
       "sub-step.", "fraction (0-1)"},
      {"RICHARDS_K_OPTION", "geometric or arithmetic",
       "How the conductivity between two layers is averaged (first four letters, any case)."},
      {"RICHARDS_C_OPTION", "havercamp or brooks",
       "Soil-water retention curve of the Richards solution (first four letters, any case)."},
      {"RICHARDS_UPPER_OPTION", "green or average, other words 0",
       "Upper boundary of the Richards solution (first four letters, any case)."},
      {"RICHARDS_ITER_MAX", "", "Most iterations per Richards step."},
      {"WATER_TABLE", "",
       "Map of the initial water-table elevation. Above the ground the water ponds; a table more than 10 m above "
       "the ground is warned of (naming the map, the highest cell and its height), one more than 1000 m above it is "
       "refused, and so is a GIS no-data mark (-9999) inside the watershed mask.", "m"},
      {"AQUIFER_BOTTOM", "",
       "Map of the aquifer bottom elevation (read with GW_SIMULATION); a GIS no-data mark (-9999) inside the "
       "watershed mask is refused. A WATER_TABLE held fixed (no GW_SIMULATION, no INF_RICHARDS) has no bottom: "
       "the seepage of STREAM_LOSS and of the lake beds to and from it is never cut off by a thin aquifer.", "m"},
      {"AQUIFER_DELTA_Z", "",
       "Node thickness of the Richards soil columns (INF_RICHARDS) below their soil layers, down to the "
       "aquifer bottom, in a groundwater simulation, which needs the card; -999.9 means not given.", "m"},
      {"OVERTYPE", "whole number, or explicit, ade or ade-pc",
       "Overland routing scheme: 1 explicit, 2 alternating-direction, 3 alternating-direction with prediction and "
       "correction."},
      {"INITIAL_DEPTH", "", "Names a map of the initial soil-water depth; the map is not read."},
      {"STORAGE_CAPACITY", "",
       "Map of the canopy interception storage capacity: the depth of rain the canopy holds; needs "
       "INTERCEPTION_COEFF (or INTERCEPTION), a run without it is refused.", "mm"},
      {"INTERCEPTION_COEFF", "",
       "Map of the canopy interception coefficient: the share of the rain the canopy still catches once "
       "its storage is full.", "fraction (0-1)"},
      {"INTERCEPTION", "", "Canopy interception with both parameters from the mapping table."},
      {"ROUGHNESS", "",
       "Overland Manning roughness map (or from the mapping table when no file is named); not with "
       "MANNING_N.", "s/m^(1/3)"},
      {"CONDUCTIVITY", "", "Saturated hydraulic conductivity map (or from the mapping table).", "cm/h"},
      {"CAPILLARY", "", "Map of the capillary suction head at the wetting front (or from the mapping table).", "cm"},
      {"POROSITY", "",
       "Porosity map: the water content of the saturated soil, volume of water per volume of soil (or "
       "from the mapping table). Read with GREEN_AMPT and INF_REDIST; INF_LAYERED_SOIL and INF_RICHARDS take "
       "their soil values from their soil layers, and warn that this card, like CONDUCTIVITY, CAPILLARY, "
       "MOISTURE, PORE_INDEX and RESIDUAL_SAT, is not used.", "fraction (0-1)"},
      {"MOISTURE", "file name or none",
       "Map of the initial soil water content: the volume of water per volume of soil (like POROSITY), "
       "not the moisture deficit; from the mapping table without a file.", "fraction (0-1)"},
      {"PORE_INDEX", "",
       "Map of the Brooks-Corey pore-size distribution index (or from the mapping table); read with INF_REDIST "
       "only (given under GREEN_AMPT it is warned of and not used).",
       "dimensionless"},
      {"RESIDUAL_SAT", "",
       "Map of the residual water content: a volume of water per volume of soil (like POROSITY), not a "
       "share of the porosity (or from the mapping table); read with INF_REDIST only (given under GREEN_AMPT it "
       "is warned of and not used).",
       "fraction (0-1)"},
      {"RETENTION", "",
       "Uniform retention depth: the depth of water each cell keeps on its surface before it flows.", "mm"},
      {"GREEN_AMPT", "",
       "Green-Ampt infiltration. One infiltration scheme runs: of GREEN_AMPT, INF_REDIST, INF_LAYERED_SOIL and "
       "INF_RICHARDS the last given applies. Not for a LONG_TERM run."},
      {"INF_REDIST", "",
       "Green-Ampt infiltration with redistribution of soil water; of GREEN_AMPT, INF_REDIST, INF_LAYERED_SOIL "
       "and INF_RICHARDS the last given applies."},
      {"NO_CONT_INF_REDIST", "", "Switch kept in the project records; INF_REDIST runs the same with it or without it."},
      {"AREA_REDUCTION", "file name or none",
       "Map of the area reduction of the cells: the impervious share of each cell, where no water "
       "infiltrates or evaporates from the soil (from the mapping table without a file).", "fraction (0-1)"},
      {"UNIF_AREA_REDUCTION", "",
       "A uniform area reduction kept in the project records; nothing uses it "
       "(AREA_REDUCTION gives the cells' reduction)."},
      {"GW_SIMULATION", "",
       "Saturated groundwater simulation; it needs WATER_TABLE and INF_REDIST, INF_LAYERED_SOIL or "
       "INF_RICHARDS."},
      {"GW_ASSIGN_THETA", "", "Soil moisture set from the groundwater head."},
      {"GW_LSOR_DIR", "", "Sweep direction of the groundwater line solver."},
      {"GW_TIMESTEP", "",
       "Interval of the groundwater step, a whole number of model steps (a shorter one is taken as the "
       "model step, with a warning); at most one year (31536000 s). At the end of the run the aquifer takes one "
       "last step over the time since its last one, so a step longer than the run still gives the aquifer its "
       "recharge and wells.", "s"},
      {"GW_LSOR_CON", "",
       "Convergence limit of the groundwater line solver: its sweeps stop when no head changes by this "
       "much and the water the heads leave unbalanced is within a millionth of what the sub-step moves "
       "through the aquifer (or at the rounding of the heads).", "m"},
      {"SINGLE_UNSAT_SAT", "",
       "A share of the aquifer porosity kept in the project records as the starting water content of "
       "the groundwater zone; nothing uses it."},
      {"GW_LEAKAGE_RATE", "", "Leakage from the aquifer through its bottom to deep groundwater, as a rate.", "cm/h"},
      {"GW_RELAX_COEFF", "",
       "Relaxation coefficient of the groundwater line solver, above 0 and below 2 (a groundwater run "
       "without the card is refused).", "dimensionless"},
      {"GW_FLUXBOUNDTABLE", "",
       "Table of the groundwater flux boundaries. Not read with USE_WELLS (the run warns that its fluxes are not "
       "applied)."},
      {"GW_FLUX_BOUNDTABLE", "", "Same as GW_FLUXBOUNDTABLE."},
      {"GW_BOUNDFILE", "file name or none",
       "Groundwater boundary map (index map of the boundary types); without a file the card does nothing. "
       "Without this card GW_SIMULATION takes the types from the MAPPING_TABLE's GROUNDWATER_BOUNDARY "
       "table (its values are the types); the card wins when both are given."},
      {"GW_OUTPUT", "", "Groundwater head output."},
      {"GW_POROSITY_MAP", "", "Aquifer porosity map.", "fraction (0-1)"},
      {"GW_UNIF_POROSITY", "", "Uniform aquifer porosity.", "fraction (0-1)"},
      {"GW_HYCOND_MAP", "", "Aquifer hydraulic conductivity map.", "cm/h"},
      {"GW_UNIF_HYCOND", "", "Uniform aquifer hydraulic conductivity.", "cm/h"},
      {"GW_WELL_LEVEL", "",
       "Output file of the groundwater level (water-table elevation) at the well cells that the "
       "OUT_WELL_LOCATION list names; written with GW_SIMULATION."},
      {"OUT_WELL_LOCATION", "",
       "List of the well cells whose groundwater level the GW_WELL_LEVEL file gets: the number of "
       "wells, then a row and a column for each (counted from 1 at the north-west corner of the grid); "
       "read only with GW_WELL_LEVEL."},
      {"DIKE_MAP", "", "Map of dikes that block overland flow between cells."},
      {"EMBANKMENT", "", "Same as DIKE_MAP."},
      {"LOWSPOT_FILE", "", "File of the low spots and their weirs in the dikes of DIKE_MAP, which it needs."},
      {"MAX_COURANT_NUMBER", "",
       "Largest Courant number of the channel routing: a sub-step whose Courant number reaches it is "
       "divided.", "dimensionless"},
      {"WRITE_CHAN_HOTSTART", "",
       "Channel hotstart file written at the end; it may not be the file READ_CHAN_HOTSTART reads (its "
       "files are opened for writing before that one is read)."},
      {"HOTSTART_IS_DEPTH", "",
       "Switch kept in the project records; channel hotstart files are read the same with it "
       "or without it."},
      {"READ_CHAN_HOTSTART", "", "Channel hotstart file read at the start."},
      {"WRITE_OV_HOTSTART", "",
       "Overland depth hotstart file written at the end. It may be the file OV_INIT_DEPTH reads: runs then "
       "chain through one file, each starting where the last ended."},
      {"OV_INIT_DEPTH", "", "Map of the initial overland water depth (an overland hotstart).", "m"},
      {"READ_OV_HOTSTART", "", "Same as OV_INIT_DEPTH.", "m"},
      {"READ_SM_HOTSTART", "",
       "Map of the initial soil water content (volume of water per volume of soil) that replaces "
       "MOISTURE at the start; it needs an infiltration scheme.", "fraction (0-1)"},
      {"WRITE_SM_HOTSTART", "",
       "Soil-moisture hotstart file written at the end. It may be the file READ_SM_HOTSTART reads: runs "
       "then chain through one file."},
      {"OVERLAND_LAKE_MAP", "", "Map of the overland lakes."},
      {"OVERLAND_LAKE_FILE", "", "File of the overland lake parameters."},
      {"SACRAMENTO", "",
       "Sacramento soil-moisture accounting with this parameter file. Not with CONCEPTUAL_GW (refused naming both "
       "cards: each takes all the infiltrated water)."},
      {"SACRAMENTO_PARS", "", "Same as SACRAMENTO."},
      {"TOPO_INDEX", "", "Topographic-index subsurface model."},
      {"CONCEPTUAL_GW", "",
       "Conceptual (lumped) groundwater reservoir with this parameter file. Not with SACRAMENTO or GW_SIMULATION "
       "(refused naming both cards: each takes the water that drains from the soil)."},
      {"TOPO_INDEX_CGS", "",
       "Switch kept in the project records; the conceptual groundwater model runs the same with "
       "it or without it."},
      {"OV_BOUNDARY", "", "Overland boundary cells."},
      {"USE_WELLS", "", "Pumping wells of the mapping table's WELL_TABLE (with GW_SIMULATION)."},
      {"OV_PUMP", "", "File of the overland pumps; a run that gives it is refused (not simulated in this version)."},
      {"OVR_FLOW_BLOCK", "",
       "Overland flow blockage from the mapping table's OVR_FLOW_BLOCK table: the blocked shares of "
       "each cell's area and faces. Water stands on a cell's open part: its depth is the depth over "
       "that part, and the rain of the whole cell (the rain booked) reaches it."},
      // Channels, lakes, structures and pipe networks
      {"CHAN_PREISS", "",
       "Channel routing by the Preissmann scheme; a run that selects it is refused (not simulated in "
       "this version)."},
      {"CHAN_EXPLIC", "",
       "Channel routing by the explicit diffusive-wave scheme; needs CHANNEL_INPUT, and NON_ORTHO_CHANNELS "
       "with STREAM_CELL."},
      {"DIFFUSIVE_WAVE", "", "Same as CHAN_EXPLIC."},
      {"CHAN_DRAIN", "", "Channel drainage scheme; a run that selects it is refused (not simulated in this version)."},
      {"OVERBANK_FLOW", "",
       "Flow between the channel and the overland cells over the banks; the water a node spills onto a cell "
       "takes its share of the node's dissolved constituents along."},
      {"OVERBANK_MAX_DV", "",
       "Largest share of the water above the lowered channel stage that may flow from the channel onto "
       "a cell over the bank (OVERBANK_FLOW) in one step.", "fraction (0-1)"},
      {"HEAD_BOUND", "",
       "The water surface at the channel outlet held at BOUND_DEPTH above the bed (or at the depth the "
       "BOUND_TS series gives)."},
      {"BOUND_DEPTH", "",
       "Depth above the bed at which HEAD_BOUND holds the water surface at the channel outlet.", "m"},
      {"BOUND_TS", "series name",
       "Name of a series of the TIME_SERIES_FILE that gives HEAD_BOUND's outlet depth over time.", "m"},
      {"K_RIVER", "",
       "Hydraulic conductivity of the river bed for the seepage between the channels and the ground "
       "(STREAM_LOSS or GW_SIMULATION), on the links whose channel input gives none.", "m/h"},
      {"M_RIVER", "",
       "Thickness of the river bed for the same seepage, on the links whose channel input gives none.", "m"},
      {"EXPLIC_BACKWATER", "", "Channel hotstart file written at the end (explicit scheme)."},
      {"EXPLIC_HOTSTART", "", "Channel hotstart file read at the start (explicit scheme)."},
      {"STREAM_LOSS", "", "Seepage from the channels into the soil."},
      {"LAKE", "", "Word of the channel input file; accepted, no effect."},
      {"LAKE_ELEV", "", "Word of the channel input file; accepted, no effect."},
      {"LAKE_OUTPUT", "", "Output file of the lake levels."},
      {"M_LAKE", "", "A lake-bed thickness kept in the project records; nothing uses it."},
      {"LINKS", "",
       "Map of the channel link each cell drains to, read for the conceptual groundwater model "
       "(CONCEPTUAL_GW) with channel routing."},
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
      {"CHAN_BACKWATER", "",
       "Channel routing with backwater; a run that selects it is refused (not simulated in this "
       "version)."},
      {"NON_ORTHO_CHANNELS", "", "Channels that also run diagonally between cells."},
      {"YES_NON_ORTHO", "", "Same as NON_ORTHO_CHANNELS."},
      {"STREAM_CELL", "", "Grid-stream file: the cells of each channel link and node."},
      {"CHAN_MESH", "", "Channel routing on a mesh; a run that selects it is refused (not simulated in this version)."},
      {"FIRST_ORDER_CHAN_Q", "", "Inflow into the first node of every channel link with no link upstream.", "m3/s"},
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
      {"LAKE_PUMP", "", "File of the lake pumps; a run that gives it is refused (not simulated in this version)."},
      {"STREAM_INFO", "",
       "With every progress line, the largest and smallest channel depth and discharge, with their "
       "nodes and links."},
      {"ST_TIME_STEP", "",
       "Time step of the channel routing: the model steps at the smaller of it and TIMESTEP (a whole "
       "number of such steps); below 0.01 it is TIMESTEP.", "s"},
      // Precipitation, weather, evapotranspiration and snow
      {"PRECIP_UNIF", "",
       "Uniform rain given by RAIN_INTENSITY and RAIN_DURATION. Not with PRECIP_FILE: PRECIP_UNIF after "
       "PRECIP_FILE is refused, and so is PRECIP_FILE after PRECIP_UNIF where RAIN_INTENSITY or RAIN_DURATION is "
       "given, naming both cards (the later would drop the other unseen). Without those two cards PRECIP_UNIF "
       "gives no rain, and a later PRECIP_FILE runs as if it were alone. A RAIN_INTENSITY or RAIN_DURATION of 0 "
       "is refused: a run without rain (fed only by an inflow, such as a flood wave over a dry plain) gives "
       "PRECIP_FILE a gage file of zeros instead, these five lines: `EVENT \"No rain\"`, `NRGAG 1`, `NRPDS 1`, "
       "`COORD 0 0`, `RATES 2004 7 15 13 30 0.0`, with the run's START_DATE and START_TIME on the RATES line (see "
       "docs/weather_files.md)."},
      {"RAIN_INTENSITY", "",
       "Intensity of the uniform rain (with PRECIP_UNIF; beside a PRECIP_FILE without PRECIP_UNIF the card is not "
       "used, and the run warns).", "mm/h"},
      {"RAIN_DURATION", "",
       "Duration of the uniform rain, from the start of the run (with PRECIP_UNIF; beside a PRECIP_FILE without "
       "PRECIP_UNIF the card is not used, and the run warns).", "min"},
      {"ALBEDO", "",
       "Map of the surface albedo: the share of the short-wave radiation the ground reflects "
       "(long-term runs).", "fraction (0-1)"},
      {"VHEIGHT", "", "Map of the vegetation height (long-term Penman-Monteith runs).", "m"},
      {"TCOEFF", "",
       "Map of the vegetation's transmission coefficient: the share of the direct short-wave "
       "radiation that passes the canopy (long-term Penman-Monteith runs).", "fraction (0-1)"},
      {"CANOPY", "",
       "Map of the canopy resistance at midday in summer; the hour of the day and, with SEASONAL_RS, the "
       "month scale it (long-term Penman-Monteith runs).", "s/m"},
      {"WILTING_POINT", "",
       "Map of the volumetric water content of the soil at the wilting point (long-term "
       "Penman-Monteith runs).", "fraction (0-1)"},
      {"ET_CALC_PENMAN", "",
       "Evapotranspiration by the Penman-Monteith method. A LONG_TERM run needs this card or "
       "ET_CALC_DEARDORFF, not both."},
      {"ET_CALC_DEARDORFF", "",
       "Evapotranspiration by the Deardorff method. A LONG_TERM run needs this card or ET_CALC_PENMAN, not "
       "both."},
      {"HMET_SURFAWAYS", "", "Hourly weather file in the surface-airways format."},
      {"HMET_SAMSON", "", "Hourly weather file in the SAMSON format."},
      {"HMET_TUL", "", "Hourly weather file in the TUL format."},
      {"HMET_ASCII", "", "Hourly weather file in the plain ASCII format."},
      {"HMET_ASCII_PET", "", "Hourly weather file in the ASCII format with potential evapotranspiration."},
      {"HMET_OROG_GAGES", "",
       "File of the hourly temperatures of an upper gage; with the weather station's they give each hour's lapse "
       "rate for the cells' temperatures."},
      {"SEASONAL_RS", "",
       "Canopy resistance and canopy interception that change with the month (long-term runs): the resistance is "
       "multiplied, the interception storage and coefficient divided, by a factor from 1 in summer to 4 in winter."},
      {"SEASONAL_RS_SPRING", "",
       "Month (1-12) that ends the winter factor of SEASONAL_RS; without it (or with 0) a table by latitude gives "
       "the factor of each month."},
      {"SEASONAL_RS_FALL", "", "Month (1-12) from which the winter factor of SEASONAL_RS applies again."},
      {"SEASONAL_RS_SUMMER_START", "",
       "Month (1-12) from which the summer factor of SEASONAL_RS applies; from SEASONAL_RS_SPRING to it the factor "
       "falls linearly."},
      {"SEASONAL_RS_SUMMER_END", "",
       "Last month (1-12) of the summer factor of SEASONAL_RS; from it to SEASONAL_RS_FALL the factor rises "
       "linearly."},
      {"RADAR_INTENSITY", "", "Old word; accepted, no effect."},
      {"PRECIP_FILE", "",
       "Precipitation file: events of rain-gage data (RATES in mm/h; GAGES depths and ACCUM cumulative depths in mm) "
       "or of radar grids (inches per hour, mm/h with RADAR_MM). Not with PRECIP_UNIF (refused naming both cards; "
       "after a PRECIP_UNIF only where RAIN_INTENSITY or RAIN_DURATION is given). A gage value giving more than "
       "3000 mm/h (50 mm a minute; the heaviest rain measured is some 30 to 40 mm a minute) and a data line beyond "
       "the NRPDS count are refused naming the line."},
      {"RAIN_INV_DISTANCE", "", "Gage rain spread over the cells by inverse-distance weighting."},
      {"RAIN_THIESSEN", "", "Each cell takes the rain of its nearest gage."},
      {"RADAR_MM", "", "Radar grids of the precipitation file hold mm/h (without this card, inches per hour)."},
      {"SNOW_ROUGHNESS", "",
       "Manning roughness of the cells under snow (long-term runs; with SNOW_DARCY the melt water runs "
       "through the snow instead).", "s/m^(1/3)"},
      {"SNOW_DARCY", "",
       "Hydraulic conductivity of the snow pack: with ROUTE_LAT_SNOW the water of a cell under snow runs "
       "through the pack by Darcy's law at this conductivity, in place of the one the pack's permeability "
       "gives.", "m/s"},
      {"SNOW_REYNOLDS", "",
       "A Reynolds number of melt water in the snow, kept in the project records; nothing uses "
       "it."},
      {"SNOW_NO_INFILTRATE", "", "No infiltration under snow."},
      {"INIT_SWE_DEPTH", "number or file name",
       "Initial snow water equivalent: a uniform depth or a map of depths.", "m"},
      {"SNOW_SWE_FILE", "", "Snow water equivalent output."},
      {"NWSRFS_SNOW", "", "Temperature-index snow model."},
      {"EB_SNOW", "", "Energy-balance snow model."},
      {"NWSRFS_RETENTION", "",
       "Switch kept in the project records; the snow model runs the same with it or without "
       "it."},
      {"KORNS_WAVES", "", "Old word; accepted, no effect."},
      {"SNAP_RETENTION", "", "Liquid water retention in the snow pack."},
      {"ROUTE_LAT_SNOW", "",
       "Water of the cells under snow routed through the snow pack (alternating-direction overland schemes)."},
      {"NWSRFS_ELEV_SNOW", "", "Elevation bands of the temperature-index snow model."},
      {"OROGVAR_HMET", "",
       "Air temperature of each cell corrected for its elevation by HMET_LAPSE_RATE (long-term runs)."},
      {"NWSRFS_MF_MAX", "",
       "Largest melt factor of the temperature-index snow model, reached in June (without the card: 1.2).",
       "mm/(°C·6h)"},
      {"NWSRFS_MF_MIN", "",
       "Smallest melt factor of the temperature-index snow model, reached in December (without the card: 0).",
       "mm/(°C·6h)"},
      {"NWSRFS_FR_USE", "",
       "Rain factor of the temperature-index snow model: the share of the rain that enters the pack "
       "as liquid water, and the weight of the rain's warmth in the melt (without the card: 0).", "dimensionless"},
      {"NWSRFS_SCF", "",
       "Snow correction factor of the gage catch: snowfall adds this multiple of the gage's "
       "precipitation to the pack (without the card: 1).", "dimensionless"},
      {"HMET_ELEV_GAGE", "",
       "Elevation of the weather gage for OROGVAR_HMET (0 or not given: the mean elevation of the cells).", "m"},
      {"HMET_LAPSE_RATE", "",
       "Change of the air temperature with elevation for OROGVAR_HMET, negative when the air cools upward "
       "(without the card: -5).", "°C/km"},
      {"NWSRFS_TIPM", "",
       "Antecedent temperature index weight of the snow model (without the card: 0.2).", "dimensionless"},
      {"NWSRFS_NMF", "", "Negative melt factor of the snow model (without the card: 0.2).", "mm/(°C·6h)"},
      {"NWSRFS_FUA", "",
       "A wind function of rain-on-snow melt, kept in the project records (in long-term runs a value outside 0 to "
       "100 is refused); the melt does not use it."},
      {"NWSRFS_PLWHC", "",
       "Liquid water the snow pack can hold, as a share of its ice (without the card: 0.05).", "fraction (0-1)"},
      {"SNOW_TEMP_BASE", "",
       "Air temperature at or below which precipitation falls as snow (long-term runs; default 0).", "°C"},
      {"SNOW_TEMP", "", "Snow temperature output."},
      // Sediment, contaminants and nutrients
      {"SOIL_EROSION", "",
       "Soil erosion and sediment transport: the number selects the transport formula (1 to 6; 0 and 7 to 9 take "
       "the unit discharge as the capacity); 10 added to it carries the sediment classes as overland constituents. "
       "Other numbers (below 0, above 19) are refused."},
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
      {"VOL_SED_SUSP", "", "Dataset of the suspended sediment of every cell; with MAP_TYPE 1 nothing is written."},
      {"MAX_SED_FLUX", "",
       "Map output of the sediment flux out of every cell: a dataset, or with MAP_TYPE 1 the folder of its "
       "numbered grids."},
      {"NET_SED_VOLUME", "", "Net eroded or deposited volume output."},
      {"OUTLET_SED_FLUX", "", "Sediment flux at the outlet."},
      {"OUTLET_SED_TSS", "", "Total suspended solids at the outlet."},
      {"OUT_TSS_LOC", "", "Total suspended solids at the chosen cells."},
      {"OUT_SED_LOC", "", "Output file of the sediment results at the chosen cells."},
      {"SAND_SIZE", "",
       "Grain diameter that divides the sediment classes: a class of at least this diameter is sand, a finer "
       "one fine sediment; the channel sand transport takes it as the sand's diameter.", "mm"},
      {"SILT_SIZE", "",
       "A grain size of silt kept in the project records; nothing uses it (SAND_SIZE alone divides the "
       "sediment classes)."},
      {"CLAY_SIZE", "",
       "A grain size of clay kept in the project records; nothing uses it (SAND_SIZE alone divides the "
       "sediment classes)."},
      {"WATER_TEMP", "",
       "Water temperature of the sediment settling (through the water's viscosity; below 0 taken as 0) and of "
       "the nutrient sub-model.", "°C"},
      {"SED_POROSITY", "number from 0 up to (not including) 1",
       "Porosity of deposited sediment; other values are refused.", "fraction (0-1)"},
      {"OPTIMIZE_SED", "", "Sediment included in an optimisation."},
      {"CONTAM_MAP", "",
       "Map of a load of the first constituent, cell by cell; the map is read (the run needs a constituent) and "
       "kept, but no step uses the load."},
      {"OUT_DEP_LOCATION", "", "Output file of the channel water depth at the hydrograph points."},
      {"OUT_CON_LOCATION", "", "Output file of the contaminant concentration."},
      {"OUT_MASS_LOCATION", "", "Output file of the contaminant mass."},
      {"CHAN_CON_TRANS", "", "Contaminant transport in the channels; needs CHAN_EXPLIC."},
      {"CHAN_POINT_INPUT", "",
       "File of timed point inflows and loads into channel nodes; a negative discharge withdraws the node's "
       "water with its share of what that water carries (the file's concentrations are the inflows')."},
      {"CHAN_DECAY_COEF", "", "First-order decay rate of the contaminants in the channels and lakes.", "1/day"},
      {"CHAN_DISP_COEF", "", "Dispersion coefficient of the contaminants along the channels.", "m2/s"},
      {"INIT_CHAN_CONC", "",
       "Initial contaminant concentration in the lakes and in the channel nodes that hold water at the "
       "start; from 0 to 1000000.", "mg/L"},
      {"OV_CON_TRANS", "",
       "Contaminant transport over land. In a project that carries no constituent (no CONTAMINANT_TRANSPORT table "
       "gives one, no NUTRIENTS card) the run warns: nothing is transported (so for CHAN_CON_TRANS and "
       "SOIL_CON_TRANS)."},
      {"ALL_CONTAM_OUTPUT", "", "Every contaminant output."},
      {"OV_POINT_SOURCE", "",
       "File of the overland point sources; a run that gives it is refused (not simulated in this version)."},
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
      {"KINETICS_TIMESTEP_FACTOR", "",
       "Ratio of the contaminant kinetics step to the interval it multiplies (0 or less counts as 1); the "
       "step is held to the nearest whole number of time steps, at least one.",
       "dimensionless"},
      {"SOIL_KINETICS_TIMESTEP_FACTOR", "",
       "A ratio of the soil kinetics step to the time step, kept in the project "
       "records; nothing uses it."},
      {"OV_MASS_LOAD", "",
       "A uniform overland mass load for constituents that no CONTAMINANT_TRANSPORT table gives; "
       "no card adds such constituents, so the value is never used."},
      {"SOIL_CON_TRANS", "",
       "Contaminant transport in the soil. Needs the soil porosity of every cell: the POROSITY card (with a "
       "map file, or alone with the MAPPING_TABLE's GREEN_AMPT_INFILTRATION table) with GREEN_AMPT or "
       "INF_REDIST (refused without, naming SOIL_CON_TRANS and POROSITY); with INF_LAYERED_SOIL or "
       "INF_RICHARDS the porosity is the saturated water content (THETAS) of the first layer of each cell's "
       "soil type."},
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
      {"CHAN_PH", "",
       "pH of the water in the nutrient sub-model, overland as well as in the channels and lakes.", "pH"},
      {"SOILS_NSM_P", "",
       "Soil phosphorus in the nutrient sub-model, from the NSM_SOIL_P table; read only with NUTRIENTS and "
       "SOIL_CON_TRANS (warned of otherwise)."},
      {"SOILS_NSM_C", "",
       "Soil carbon in the nutrient sub-model, from the NSM_SOIL_C table; read only with NUTRIENTS and "
       "SOIL_CON_TRANS (warned of otherwise)."},
      {"SOILS_NSM_N", "",
       "Soil nitrogen in the nutrient sub-model, from the NSM_SOIL_N table; read only with NUTRIENTS and "
       "SOIL_CON_TRANS (warned of otherwise)."},
      // Output, display and coupling
      {"HYD_FREQ", "",
       "Interval of the hydrograph output, rounded down to whole time steps (0: 60 minutes, with a warning; "
       "negative or beyond a hundred years: refused).", "min"},
      {"MAP_FREQ", "",
       "Interval of the map output, rounded down to whole time steps (0: 6 hours, with a warning, on the console "
       "and in the summary's warnings, when the run writes maps; negative or beyond a hundred years: refused).",
       "min"},
      {"MAP_TYPE", "",
       "How maps are written: 1 numbered ASCII grids, 4 (QERN files) refused, any other value ASCII datasets."},
      {"IN_THETA_LOCATION", "", "Cells whose soil moisture is written."},
      {"OUT_THETA_LOCATION", "",
       "Output file of the soil moisture at those cells; without IN_THETA_LOCATION nothing is written (warned)."},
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
      {"IN_HYD_LOCATION", "",
       "Channel nodes (link and node) whose hydrographs are written; needs CHAN_EXPLIC (without channels the run "
       "warns, and OUT_HYD_LOCATION holds only its time column)."},
      {"OUT_HYD_LOCATION", "",
       "Output file of those hydrographs; without IN_HYD_LOCATION nothing is written (warned)."},
      {"IN_GWFLUX_LOCATION", "",
       "Channel nodes whose stream-aquifer flux is written; needs CHAN_EXPLIC (without channels the run warns, and "
       "OUT_GWFLUX_LOCATION holds only its time column)."},
      {"OUT_GWFLUX_LOCATION", "",
       "Output file of that groundwater flux; without IN_GWFLUX_LOCATION nothing is written (warned)."},
      {"IN_CELLDEPDIS_LOCATION", "", "Cells whose depth and discharge are written."},
      {"OUT_CELLDEPDIS_LOCATION", "",
       "Output file of that depth and discharge; without IN_CELLDEPDIS_LOCATION nothing is written (warned)."},
      {"SUMMARY", "", "Summary file: start-up report, event summary and water balance."},
      {"OUTLET_HYDRO", "", "Outlet hydrograph file."},
      {"SIG_OUTLET_HYDRO", "", "Copy of the outlet hydrograph with six decimals."},
      {"VYN_HYDRO", "", "Outlet hydrograph for the graphical interface."},
      {"CELL_HYDRO", "", "Names an output file of single-cell hydrographs; nothing is written."},
      {"OVERLAND_DEPTHS", "", "Output file of the overland depths at chosen cells."},
      {"OVERLAND_DEPTH_LOCATION", "", "Cells of the overland depth output."},
      {"OVERLAND_WSE", "", "Output file of the overland water-surface elevations at chosen cells."},
      {"OVERLAND_WSE_LOCATION", "", "Cells of the water-surface elevation output."},
      {"ZEL", "",
       "Run inside the land-management host environment. The run reads no hourly weather, and its events end as "
       "EVENT_MIN_Q says: below 0.05 m3/s of outlet flow unless LONG_TERM is given too (then at EVENT_MIN_Q), "
       "held on only while their standing water or channel flows still change from day to day."},
      {"OMBA", "",
       "Exchange with the ecological model: the control file, in the folder exchange/, that gives the day numbers of "
       "now and of the next event."},
      {"ZEL_EVENT_NUM", "whole number", "Event number given by the land-management host environment."},
      {"OMBA_FIRST", "", "The ecological model runs first."},
      {"MOIST_TO_OMBA", "",
       "Grid written for the ecological model at the end of each event, in the folder exchange/: the cumulative "
       "infiltrated depth, which that model reads as its soil moisture."},
      {"KSAT_TO_OMBA", "",
       "Grid of the saturated hydraulic conductivity (cm/h) written for the ecological model at the end of each "
       "event, in the folder exchange/."},
      {"ROUGH_TO_OMBA", "",
       "Grid of the Manning roughness written for the ecological model at the end of each event, in the folder "
       "exchange/."},
      {"POROS_TO_OMBA", "",
       "Grid of the porosity written for the ecological model at the end of each event, in the folder exchange/."},
      {"EROSIVITY_TO_OMBA", "", "Names an erosivity grid for the ecological model; nothing is written."},
      {"CROP_FACT_TO_OMBA", "", "Names a crop factor grid for the ecological model; nothing is written."},
      {"NET_EROSION_TO_OMBA", "", "Names a net erosion grid for the ecological model; nothing is written."},
      {"MOIST_FROM_OMBA", "",
       "Grid of the initial volumetric soil water content left by the ecological model in the "
       "folder exchange/; it replaces the cells' own at the start (with OMBA_FIRST) and between "
       "the events of a ZEL run.", "fraction (0-1)"},
      {"KSAT_FROM_OMBA", "",
       "Grid of the saturated hydraulic conductivity left by the ecological model in the folder exchange/; "
       "it replaces the cells' own at the start (with OMBA_FIRST) and between the events of a ZEL run.", "cm/h"},
      {"ROUGH_FROM_OMBA", "",
       "Grid of the Manning roughness left by the ecological model in the folder exchange/; it replaces "
       "the cells' own at the start (with OMBA_FIRST) and between the events of a ZEL run (then a value "
       "of 0 or less becomes 0.04).", "s/m^(1/3)"},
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
      {"FLOOD_GRID", "",
       "File of the highest depth of every cell over the run: a dataset step, or with MAP_TYPE 1 an ASCII "
       "grid."},
      {"FLOOD_STREAM", "", "Output of the flood depth along the channels."},
      {"QERN_FILE", "", "Names an output file in the binary grid format, which this program does not write."},
      {"QERN_BASE_GRID", "", "Base grid of the binary grid format, which this program does not write."},
      {"QERN_BASE_STREAM", "", "Base stream of the binary grid format, which this program does not write."},
      {"QERN_COMPRESSION", "", "Compression of the binary grid format, which this program does not write."},
      {"QERN_DATASETGROUP", "", "Dataset group of the binary grid format, which this program does not write."},
      {"Q3_INPUT", "", "Inflow file written for the reservoir water-quality model."},
      {"FYSSI", "",
       "File to which a run with SOIL_EROSION and channel sediment appends, class by class, the sediment volume each "
       "channel node received over the run."},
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
      {"XYBDYINPUT_OVDEP", "file name, read at once",
       "XY boundary input of the overland depth. A file of any XYBDYINPUT card that cannot be read is left off "
       "with a message: the run goes on without it, and the summary's warnings name it."},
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

// The water-column species: the slots before the three further overland sets.
constexpr std::size_t nutrient_species_count = 9;

bool is_initial_value(nutrient_family family) {
  return family == nutrient_family::ov_init || family == nutrient_family::st_init;
}

// The unit of a nutrient-family card's value: the initial concentrations of
// the species (a mass per volume of water, the masses being the
// concentration times the water's volume); blank for the files, for the
// partition coefficients nothing uses and for the further overland sets no
// step reads.
std::string_view nutrient_unit(const card_row& row) {
  const bool species = static_cast<std::size_t>(row.index) < nutrient_species_count;
  return is_initial_value(row.family) && species ? "mg/L" : "";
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
      // The slots past the stream species are overland ones, which the
      // overland steps do not read.
      const bool species = slot < nutrient_species_count;
      const bool stream = row.family == nutrient_family::st_init && species;
      std::string text = std::string("Initial ") + (stream ? "stream " : "overland ") + nutrient_species[slot];
      if (species) text += " concentration";
      text += std::string(": a uniform value, a map, or (no value) the ") + (stream ? "stream " : "") +
              "mapping table's";
      text += species ? "." : "; kept, but no overland step uses it.";
      // The range a value or a map of the card is held to.
      const std::string rule = nsm_init_range(row.index).rule;
      return text + " " + static_cast<char>(std::toupper(static_cast<unsigned char>(rule[0]))) + rule.substr(1) +
             "; a value or a map value outside is refused.";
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
      "A project file begins with the line `WADROPROJECT` (in capitals; blanks or tabs around\n"
      "the word and a byte-order mark before it, as some editors write, do not count); every\n"
      "further line holds one card: the card word (any letter case), then its values separated\n"
      "by blanks. A line that begins with `#` is a comment; an unknown word is skipped with a\n"
      "warning. Where one card needs another, its description says so.\n"
      "\n"
      "Numbers in every input file are written in base 10 with a decimal point (`0.30`, `-9999`,\n"
      "`+1`, `2.5E-3`); `0x10`, `inf` and `1.5x` are refused. A comma separates values, so\n"
      "`0,30` is two numbers: a card or a table row that holds more numbers than it takes is\n"
      "refused naming the extra one (words and `#` notes after the values are allowed). A UTF-8\n"
      "byte-order mark at the start of any input file is skipped.\n"
      "\n"
      "Maps (ELEVATION, WATERSHED_MASK and every card below that names a map) begin with six\n"
      "header lines, `north:`, `south:`, `east:`, `west:`, `rows:`, `cols:`, each with its number,\n"
      "then hold exactly rows x cols values, row by row from the north, separated by blanks,\n"
      "tabs, commas or line ends of any system: a row may be wrapped over several lines, one\n"
      "value a line, with blank lines between. A map holding fewer or more values than its\n"
      "header promises is refused with its count. In a map of real values a cell outside the\n"
      "watershed may hold a no-data mark (`*`, `nodata`, `no_data`, `null` or `nan`), which is\n"
      "read as 0 there; every cell inside needs a number, and any other word is refused wherever\n"
      "it stands. The mask and the index maps hold whole numbers only. A map of the mask's size\n"
      "whose header edges lie more than a tenth of a cell from the mask's is refused, naming the\n"
      "edge.\n"
      "\n"
      "Columns: **values** are what follows the word (a file name is one word; \"read at\n"
      "once\" and \"acts at once\" mean the card takes effect where it stands, so its place\n"
      "in the file matters); **unit** is the unit the value is written in, and for a card\n"
      "naming a map, the unit of its cells (blank for a card without a physical value);\n"
      "**default** is the value the card's fields hold when the card\n"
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
    const std::string unit(row.kind == card_kind::nutrient ? nutrient_unit(row)
                           : note != nullptr                ? note->unit
                                                            : std::string_view());
    text += "| " + code(row.word) + " | " + values + " | " + unit + " | " + default_text(row, names, records) + " | " +
            sets_text(row, names) + " | " + switches_text(row) + " | " + about + " |\n";
  }
  if (groups_seen != card_groups().size()) problems += "a group's first card is not where the table has it\n";
  text += mapping_table_reference_text(problems);
  return text;
}
