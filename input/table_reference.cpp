/*
 * Builds the Markdown reference of the mapping-table blocks and their columns from two
 * hand-written lists, one note per block and one or more per column. The single entry point,
 * mapping_table_reference_text, first sets the lists against the keyword codes and against the
 * column counts the readers use, and adds a line to the caller's problem text for each mismatch.
 * It then prints the blocks in list order, each followed by the columns that carry its keyword.
 * The checks compare keywords, order, places and counts; units, descriptions and accepted ranges
 * are printed as written, so those must be kept true by hand.
 */
#include "input/table_reference.h"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/text_format.h"
#include "input/mapping_table.h"
#include "input/soil_textures.h"
#include "input/table_blocks.h"

// The list is built on the first call and handed out by reference after that, so the string views
// that mapping_table_reference_text keeps as map keys stay valid between its passes. The order of
// the entries matters twice: it is the order of the sections in the printed text, and the column
// list has to follow the same order.
const std::vector<table_block_note>& table_block_notes() {
  // Each entry is filled by position: the keyword, what the rows are spread over, and the
  // description. The second text is printed between "Rows spread over: " and a full stop, so it is
  // written as a phrase without a closing stop, while the third is whole sentences. A new block
  // needs an entry here, its code in block_codes, its column notes and, unless
  // mapping_table_columns knows its count, a case in reader_columns.
  static const std::vector<table_block_note> blocks = {
      {"ROUGHNESS", "the index map its keyword line names (often land use)",
       "Overland Manning roughness, for the ROUGHNESS card."},
      {"ROUGH_EXP", "its index map",
       "Read with ROUGHNESS when the file holds it: the roughness falls with the overland depth h (m) as "
       "MANNING_N x exp(-EXPONENT x h). Without the block the exponent is 0."},
      {"OVR_FLOW_BLOCK", "its index map",
       "Blocked shares of each cell and of its four faces (OVR_FLOW_BLOCK card)."},
      {"INTERCEPTION", "its index map",
       "Canopy interception (INTERCEPTION or INTERCEPTION_COEFF card); a STORAGE_CAPACITY or INTERCEPTION_COEFF map "
       "that opens replaces its column."},
      {"RETENTION", "its index map", "Retention (depression storage) depth, for the RETEN_DEPTH card."},
      {"GREEN_AMPT_INFILTRATION", "its index map (often soils)",
       "Soil parameters of the Green-Ampt infiltration (with or without redistribution) and of the long-term soil "
       "moisture; a CONDUCTIVITY, CAPILLARY, POROSITY, PORE_INDEX or RESIDUAL_SAT map that opens replaces its column "
       "(the maps take the same units)."},
      {"GREEN_AMPT_INITIAL_SOIL_MOISTURE", "its index map (often soils)",
       "Initial soil water of the Green-Ampt and redistribution schemes; a MOISTURE map that opens replaces it and "
       "holds the same quantity."},
      {"MULTI_LAYER_SOIL", "its index map, which gives the soil type of each cell",
       "Three soil layers per soil type for the layered Green-Ampt scheme (INF_LAYERED_SOIL). After NUM_IDS come one "
       "more line (e.g. `NUM_SOIL_LAYERS 3`) and the title line. Each soil type then takes three lines: a row "
       "of the table's columns (the id in characters 1 to 6, a description in 7 to 86 that may hold numbers, the "
       "nine values of layer 1 from character 87; on a line shorter than that, description words after the id are "
       "skipped, and a first value of exactly 0 would be taken for one); the nine values of layer 2; the first "
       "eight values of layer 3 (no thickness: a ninth value there is read past). A number after a line's values "
       "is refused (a decimal comma, as in 0,25, makes two of one). The file SOIL_LAYER_INPUT_FILE "
       "names holds the same layer lines: a line with the number of soil types, one more line, then per soil type "
       "its id on a line of its own and its three layer lines."},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "its index map, which gives the soil type of each cell (and is the soil-type "
                                           "map when no SOIL_TYPE_MAP card is given)",
       "Soil columns of Richards' equation with the Brooks-Corey relations (INF_RICHARDS, RICHARDS_C_OPTION brooks). "
       "After NUM_IDS come one more line and the title line; each soil type takes three lines, one per layer, the "
       "first beginning with the soil id; there is no description. Heads are in cm and times in hours inside the "
       "soil column."},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "its index map, as for the Brooks-Corey block",
       "The same with the Havercamp relations (RICHARDS_C_OPTION havercamp): water content THETAR + (THETAS - THETAR) "
       "/ (1 + (s / ALPHA)^BETA) and conductivity KS x AHAV / (AHAV + s^BHAV), s the suction (the negative pressure "
       "head) in cm. The keyword is spelt as shown (INFILTRAIION)."},
      {"EVAPOTRANSPIRATION", "its index map (often land use)",
       "Vegetation of the long-term evapotranspiration; an ALBEDO, VHEIGHT, TCOEFF or CANOPY map that opens replaces "
       "its column."},
      {"SEDIMENTS", "no index map (one row per size class)",
       "Sediment size classes of the overland erosion (SOIL_EROSION card): `NUM_SED <n>`, a title line, then n rows, "
       "listed from the finest class to the coarsest, whose characters 1 to 40 are a description and whose values "
       "begin at character 41."},
      {"SOIL_EROSION_PROPS", "its index map (often soils)",
       "Erodibility of each soil (SOIL_EROSION card). After NUM_IDS comes `NUM_SED <n>`, which must equal the "
       "SEDIMENTS count, then the title line. A coefficient of 0 takes the default shown."},
      {"CONTAMINANT_TRANSPORT", "each constituent's own index map, named on its names line",
       "Constituents carried over land (OV_CON_TRANS card): `NUM_CONTAM <n>`, then per constituent a names line of "
       "three quoted texts (its name, the name of an INDEX_MAP line, its output file), a PRECIP_CONC line, a "
       "PARTITION line, NUM_IDS, a title line and the rows. `NUM_CONTAM 0` adds none beside the nutrient species "
       "or sediment classes; in a run without them it is refused."},
      {"WETLAND_PROPERTIES", "its index map; the map's ids and the table's ids must be the same set (ids at most 300)",
       "Wetland flow laws; the block turns wetlands on. Across a face out of a wetland cell the flow per unit width is "
       "SEEP_COEFF x slope x depth below DEPTH; above it, Manning flow (MANNING_N) of the depth above DEPTH, blended "
       "toward LINEAR_COEFF x slope x depth below VEG_DEPTH, is added."},
      {"OVERLAND_BOUNDARY", "its index map",
       "Boundary conditions of overland cells (OV_BOUNDARY card); series and rating curves are found through "
       "TIME_SERIES_INDEX and RATINGCURVES."},
      {"TIME_SERIES_INDEX", "no index map",
       "Gives ids to the named series of the TIME_SERIES_FILE card (an exact name first, else the first series whose "
       "name begins with it). The name is the first word after the id field; no values from character 87."},
      {"RATINGCURVES", "no index map",
       "Rating curves of the overland boundary cells of types 6 and 7: ids given to the named series of the "
       "ELEV_SERIES_FILE card, the name being the first word after the id field."},
      {"GROUNDWATER", "its index map",
       "Aquifer properties of the groundwater model (GW_SIMULATION card); a GW_HYCOND_MAP or GW_POROSITY_MAP map "
       "replaces its column."},
      {"GROUNDWATER_BOUNDARY", "its index map", "Groundwater boundary types, read when no GW_BOUNDFILE card is given."},
      {"WELL_TABLE",
       "its index map, which gives the well id of each cell (0 where there is none; outside the watershed any "
       "value but the id of a row, a no-data mark included)",
       "Pumping wells of the groundwater model (USE_WELLS card)."},
      {"AREA_REDUCTION", "its index map",
       "Share of each cell that takes no water (AREA_REDUCTION card without a file name): its infiltration capacity "
       "and evapotranspiration are multiplied by 1 - REDUCTION."},
      {"NSM_N", "its index map",
       "Initial nitrogen concentrations of the overland water for the nutrient species whose OV_INIT card asks for "
       "the mapping table (NUTRIENTS card); a cell's mass is concentration x water depth x cell area. A "
       "PRECIP_CONC line after NUM_IDS gives the species' concentrations in the rain (0 without it)."},
      {"NSM_P", "its index map", "Initial phosphorus concentrations of the overland water, as NSM_N."},
      {"NSM_C", "its index map", "Organic carbon of the overland water."},
      {"NSM_OTH", "its index map", "Further initial concentrations of the overland water, as NSM_N."},
      {"DISPERSION", "its index map", "Overland dispersion of the nutrient species."},
      {"NSM_SOIL_C", "its index map",
       "Initial soil pools of the nutrient sub-model with soil constituent transport, read for each group whose "
       "SOILS_NSM_C, SOILS_NSM_N or SOILS_NSM_P card asks for the mapping table; every content is multiplied by 1000 "
       "to g at start-up."},
      {"NSM_SOIL_N", "its index map", "Initial nitrogen pools of the soil, as NSM_SOIL_C."},
      {"NSM_SOIL_P", "its index map", "Initial phosphorus pools of the soil, as NSM_SOIL_C."},
      {"NSM_SOIL_UPTAKE", "its index map",
       "Release rates of soil pools to the overland water, read with the soil pools whenever the file holds the "
       "block. Over t days a pool releases P x (1 - exp(-k x t)) of the content P it has not yet given; without the "
       "block nothing is released. The soil pools exist only with both NUTRIENTS and SOIL_CON_TRANS: without them "
       "the run warns that the block is not used."},
      {"NSM_GW_N", "its index map",
       "Nitrogen concentrations of the groundwater, which the groundwater gives to the soil and the channels with "
       "its water."},
      {"NSM_GW_P", "its index map", "Phosphorus and algae concentrations of the groundwater, as NSM_GW_N."},
      {"NSM_GW_OTH", "its index map", "Further groundwater concentrations, as NSM_GW_N."},
      {"NSM_SOIL_KM", "its index map", "Six soil parameters per cell of the nutrient sub-model."},
      {"NSM_SOIL_KOC", "its index map", "Six further soil parameters per cell."},
      {"MATERIAL_INDEX", "nothing", "The keyword is known; no reader reads the block."},
  };
  return blocks;
}

// One entry describes one printed table row, which is not always one column. A column whose
// meaning depends on another value has several entries that share a place and differ in the
// condition: OVERLAND_BOUNDARY has five for column 2, one for each group of TYPE values. In the
// other direction one entry can cover several columns, as "1 to 6" does for NSM_SOIL_KM. A value
// on a keyword line of the block, such as PRECIP_CONC, has the place "line" and is left out of the
// column count.
const std::vector<table_column_note>& table_column_notes() {
  // The seven texts of an entry are, by position, block keyword, place, name, condition, unit,
  // description and accepted range. Since all of them are strings, two swapped texts still
  // compile; a swapped place is caught by place_columns, but a swapped unit and description are
  // not. The block keyword must equal the one in the block list letter for letter, or the column
  // is reported and left out of the text. Limits such as "1 to 10000" or "within +-100000" are
  // typed in, so a changed limit in the checking code has to be repeated here.
  static const std::vector<table_column_note> columns = {
      {"ROUGHNESS", "1", "MANNING_N", "", "s/m^(1/3)", "Manning roughness of the overland flow.", "above 0"},
      {"ROUGH_EXP", "1", "EXPONENT", "", "1/m", "Rate at which the roughness falls with the overland depth.",
       "0 or more"},
      {"OVR_FLOW_BLOCK", "1", "AREA", "", "fraction (0-1)",
       "Blocked share of the cell's area.", "0 to 1"},
      {"OVR_FLOW_BLOCK", "2", "NORTH", "", "fraction (0-1)", "Blocked share of the north face.", "0 to 1"},
      {"OVR_FLOW_BLOCK", "3", "EAST", "", "fraction (0-1)", "Blocked share of the east face.", "0 to 1"},
      {"OVR_FLOW_BLOCK", "4", "SOUTH", "", "fraction (0-1)", "Blocked share of the south face.", "0 to 1"},
      {"OVR_FLOW_BLOCK", "5", "WEST", "", "fraction (0-1)", "Blocked share of the west face.", "0 to 1"},
      {"INTERCEPTION", "1", "STORAGE_CAPACITY", "", "mm",
       "Water the canopy holds before rain passes it (the rain rate is in mm/h).", "0 or more"},
      {"INTERCEPTION", "2", "INTERCEPTION_COEFF", "", "fraction (0-1)",
       "Share of the rain beyond the free storage that the canopy catches.", "0 to 1"},
      {"RETENTION", "1", "RETEN_DEPTH", "", "mm",
       "Depth of water each cell holds back from the overland flow; divided by 1000 to m at start-up.", "0 or more"},

      {"GREEN_AMPT_INFILTRATION", "1", "KSAT", "", "cm/h",
       "Saturated hydraulic conductivity; divided by 360000 to m/s at start-up.",
       "0 or more (at the first Green-Ampt step)"},
      {"GREEN_AMPT_INFILTRATION", "2", "PSI", "", "cm",
       "Capillary suction head at the wetting front; divided by 100 to m at start-up.",
       "0 or more (at the first Green-Ampt step)"},
      {"GREEN_AMPT_INFILTRATION", "3", "POROSITY", "", "m3/m3", "Porosity: the saturated volumetric water content.",
       "above 0, at most 1"},
      {"GREEN_AMPT_INFILTRATION", "4", "PORE_INDEX", "", "dimensionless",
       "Brooks-Corey pore-size distribution index (redistribution and long-term soil moisture).", "0 or more"},
      {"GREEN_AMPT_INFILTRATION", "5", "RESID_SAT", "", "m3/m3",
       "Residual volumetric water content (redistribution and long-term soil moisture).",
       "0 to below POROSITY (with redistribution)"},
      {"GREEN_AMPT_INFILTRATION", "6", "FIELD_CAP", "", "m3/m3",
       "Volumetric water content at field capacity (long-term soil moisture).", "0 to 1"},
      {"GREEN_AMPT_INFILTRATION", "7", "WILTING", "", "m3/m3",
       "Volumetric water content at the wilting point (long-term soil moisture).", "0 to 1"},
      {"GREEN_AMPT_INITIAL_SOIL_MOISTURE", "1", "THETA", "", "m3/m3",
       "Initial volumetric water content of the soil, not the moisture deficit: the Green-Ampt step takes the "
       "deficit as POROSITY - THETA. Without redistribution a negative value is set to 0 with a warning.",
       "at most 1, and at most POROSITY (Green-Ampt)"},

      {"MULTI_LAYER_SOIL", "1", "KS", "", "cm/h", "Saturated hydraulic conductivity of the layer.", "0 or more"},
      {"MULTI_LAYER_SOIL", "2", "LAM", "", "dimensionless", "Brooks-Corey pore-size distribution index.", "above 0"},
      {"MULTI_LAYER_SOIL", "3", "PSI", "", "cm", "Capillary suction head at the wetting front in the layer.",
       "0 or more"},
      {"MULTI_LAYER_SOIL", "4", "THETAS", "", "m3/m3", "Saturated water content (porosity).", "above 0, at most 1"},
      {"MULTI_LAYER_SOIL", "5", "THETAFC", "", "m3/m3", "Water content at field capacity.", "0 to 1"},
      {"MULTI_LAYER_SOIL", "6", "THETAWP", "", "m3/m3", "Water content at the wilting point.", "0 to 1"},
      {"MULTI_LAYER_SOIL", "7", "THETAR", "", "m3/m3", "Residual water content.", "0 to 1"},
      {"MULTI_LAYER_SOIL", "8", "THETA", "", "m3/m3", "Initial volumetric water content of the layer (not a deficit).",
       "0 to 1"},
      {"MULTI_LAYER_SOIL", "9", "THICKNESS", "", "cm", "Thickness of the layer (layers 1 and 2).", "0 or more"},

      {"RICHARDS_EQN_INFILTRATION_BROOKS", "1", "KS", "", "cm/h", "Saturated hydraulic conductivity of the layer.",
       "0 or more"},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "2", "THETAS", "", "m3/m3", "Saturated water content.",
       "above 0, at most 1; above THETAR"},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "3", "THETAR", "", "m3/m3", "Residual water content.", "0 to 1"},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "4", "THETA", "", "m3/m3",
       "Initial volumetric water content of the layer (not a deficit).", "0 to 1"},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "5", "THETAWP", "", "m3/m3", "Water content at the wilting point.",
       "0 to 1"},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "6", "THETAFC", "", "m3/m3", "Water content at field capacity.", "0 to 1"},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "7", "THICKNESS", "", "cm", "Thickness of the layer.", "0 or more"},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "8", "LAM", "", "dimensionless",
       "Brooks-Corey pore-size distribution index.", "above 0"},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "9", "BP", "", "cm",
       "Bubbling (air-entry) pressure head; its sign is ignored, the head is taken as negative.", "not 0"},
      {"RICHARDS_EQN_INFILTRATION_BROOKS", "10", "DZ", "", "cm",
       "Node spacing in the layer: the layer gets THICKNESS / DZ nodes.", "above 0"},

      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "1", "KS", "", "cm/h", "Saturated hydraulic conductivity of the layer.",
       "0 or more"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "2", "THETAS", "", "m3/m3", "Saturated water content.",
       "above 0, at most 1; above THETAR"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "3", "THETAR", "", "m3/m3", "Residual water content.", "0 to 1"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "4", "THETA", "", "m3/m3",
       "Initial volumetric water content of the layer (not a deficit).", "0 to 1"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "5", "THETAWP", "", "m3/m3", "Water content at the wilting point.",
       "0 to 1"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "6", "THETAFC", "", "m3/m3", "Water content at field capacity.",
       "0 to 1"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "7", "THICKNESS", "", "cm", "Thickness of the layer.", "0 or more"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "8", "ALPHA", "", "cm", "Head scale of the water-content relation.",
       "above 0"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "9", "BETA", "", "dimensionless",
       "Exponent of the water-content relation.", "above 0"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "10", "AHAV", "", "cm^BHAV", "Scale of the conductivity relation.",
       "above 0"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "11", "BHAV", "", "dimensionless",
       "Exponent of the conductivity relation.", "above 0"},
      {"RICHARDS_EQN_INFILTRAIION_HAVERCAMP", "12", "DZ", "", "cm",
       "Node spacing in the layer: the layer gets THICKNESS / DZ nodes.", "above 0"},

      {"EVAPOTRANSPIRATION", "1", "ALBEDO", "", "fraction (0-1)",
       "Short-wave albedo (water standing above the vegetation height takes 0.08, snow 0.5).", "0 to 1"},
      {"EVAPOTRANSPIRATION", "2", "VEG_HEIGHT", "", "m",
       "Vegetation height (Penman-Monteith aerodynamic resistance; it also caps the root depth of the Richards "
       "columns).",
       "0 to 1000"},
      {"EVAPOTRANSPIRATION", "3", "TRANS_COEFF", "", "fraction (0-1)",
       "Share of the direct short-wave radiation that passes the canopy (Penman-Monteith; a negative value is taken "
       "as 1 with a message).",
       "at most 1"},
      {"EVAPOTRANSPIRATION", "4", "CANOPY_RESIST", "", "s/m",
       "Canopy resistance of the Penman-Monteith method, times the factors of the hour and the season.", "0 or more"},

      {"SEDIMENTS", "1", "SG", "", "dimensionless",
       "Specific gravity of the particles (their density is SG x 998.2 kg/m3).", "above 1, at most 30"},
      {"SEDIMENTS", "2", "D", "", "mm", "Particle diameter; the fall velocity takes D / 1000 in m.",
       "above 0, at most 10000; not below the class before"},
      {"SEDIMENTS", "3", "FBIND", "", "", "Binding fraction; kept, no step of this program uses it.", "0 to 1"},
      {"SEDIMENTS", "4", "FILE", "", "", "A name kept with the class; no file of that name is opened.", ""},

      {"SOIL_EROSION_PROPS", "1", "SPLASH_K", "", "dimensionless",
       "Factor K of the rain-splash detachment K x a x i^b (kg/m2/s, rain rate i in mm/h, a and b set by i); 0 "
       "takes 60.",
       "0 or more"},
      {"SOIL_EROSION_PROPS", "2", "DETACH_COEF", "", "kg/(m2 s Pa^DETACH_EXP)",
       "Coefficient of the flow detachment DETACH_COEF x tau^DETACH_EXP (kg/m2/s, bed shear stress tau in Pa); 0 "
       "takes 2e-5.",
       "0 or more"},
      {"SOIL_EROSION_PROPS", "3", "DETACH_EXP", "", "dimensionless", "Exponent of the flow detachment; 0 takes 1.",
       "0 or more"},
      {"SOIL_EROSION_PROPS", "4", "DETACH_CRIT", "", "Pa",
       "Critical bed shear stress: the soil erodes at DETACH_COEF x (tau - DETACH_CRIT)^DETACH_EXP.", "0 or more"},
      {"SOIL_EROSION_PROPS", "5", "SED_K", "", "dimensionless", "Factor of the sediment transport capacity.",
       "0 or more"},
      {"SOIL_EROSION_PROPS", "6 on", "<class>", "", "fraction (0-1)",
       "Share of the soil in each size class, one column per class in SEDIMENTS order (the bundled examples call "
       "them CLAY SILT SAND).",
       "0 to 1; a row's shares add up to at most 1 (+0.01)"},

      {"CONTAMINANT_TRANSPORT", "line", "PRECIP_CONC", "", "mg/L", "Concentration of the constituent in the rain.",
       "0 or more"},
      {"CONTAMINANT_TRANSPORT", "line", "PARTITION", "", "L/kg",
       "Soil-water partition coefficient Kd: the dissolved share of the top soil's constituent is theta / (theta + "
       "(1 - porosity) x 2.65 x Kd).",
       "0 or more"},
      {"CONTAMINANT_TRANSPORT", "1", "DISP", "", "m2/s",
       "Dispersion coefficient of the overland water: the flux across a face is DISP x depth (the smaller of the two "
       "cells') x the concentration difference.",
       "0 or more"},
      {"CONTAMINANT_TRANSPORT", "2", "DECAY", "", "1/d", "First-order decay rate; divided by 86400 to 1/s at start-up.",
       "0 or more"},
      {"CONTAMINANT_TRANSPORT", "3", "UPTAKE", "", "1/d",
       "Uptake rate in the soil layers; divided by 86400 to 1/s at start-up.", "0 or more"},
      {"CONTAMINANT_TRANSPORT", "4", "LOAD", "", "", "Mass load; kept, no step of this program uses it.", "0 or more"},
      {"CONTAMINANT_TRANSPORT", "5", "OV_CONC", "", "mg/L",
       "Initial concentration in the overland water (mass: OV_CONC x depth x cell area; none on a dry cell).",
       "0 to 1000000"},
      {"CONTAMINANT_TRANSPORT", "6", "SOIL_CONC", "", "mg/kg",
       "Initial concentration in the top (mixing) soil layer per mass of dry soil (solids of 2.65 t/m3), with soil "
       "constituent transport (SOIL_CON_TRANS); without it the program keeps 1000 x SOIL_CONC as the top soil's "
       "mass in g.",
       "0 to 1000000"},
      {"CONTAMINANT_TRANSPORT", "7", "EXCHANGE", "", "m/s",
       "Exchange rate between the overland water and the top soil's water: a step moves (soil-water concentration - "
       "overland concentration) x EXCHANGE x cell area x time step.",
       "0 or more"},
      {"CONTAMINANT_TRANSPORT", "8", "UNUSED", "", "", "Read and kept; no step of this program uses it.", ""},

      {"WETLAND_PROPERTIES", "1", "DEPTH", "", "mm", "Threshold depth of the wetland flow; divided by 1000 at start-up.",
       "0 or more"},
      {"WETLAND_PROPERTIES", "2", "UNUSED_2", "", "", "Divided by 1000 and kept; no step of this program uses it.", ""},
      {"WETLAND_PROPERTIES", "3", "SEEP_COEFF", "", "m/d",
       "Seepage coefficient of the flow below DEPTH; divided by 86400 to m/s at start-up.", "0 or more"},
      {"WETLAND_PROPERTIES", "4", "VEG_DEPTH", "", "mm",
       "Depth over which the flow blends from linear to Manning flow; divided by 1000 at start-up.", "0 or more"},
      {"WETLAND_PROPERTIES", "5", "LINEAR_COEFF", "", "m/d",
       "Linear flow coefficient of the blend; divided by 86400 to m/s at start-up.", "0 or more"},
      {"WETLAND_PROPERTIES", "6", "MANNING_N", "", "s/m^(1/3)", "Manning roughness of the flow above DEPTH.",
       "above 0"},
      {"WETLAND_PROPERTIES", "7", "UNUSED_7", "", "", "Divided by 1000 and kept; no step of this program uses it.", ""},

      {"OVERLAND_BOUNDARY", "1", "TYPE", "", "",
       "Boundary type of the cell (its whole part): 1 normal-depth outflow, 2 water level held, 3 water level from a "
       "series, 4 inflow from a series in cfs, 5 inflow from a series in m3/s, 6 exchange with the neighbours rated "
       "by their head difference, 7 outflow rated by the cell's depth, 8 and 9 water held on the cell (no routing "
       "changes its depth), 99 a cell that receives the rated flow of types 6 and 7, 0 none.",
       "0 to 9, or 99 (its whole part)"},
      {"OVERLAND_BOUNDARY", "2", "VALUE", "TYPE 1", "dimensionless", "Slope of the normal-depth outflow.",
       "0 or more"},
      {"OVERLAND_BOUNDARY", "2", "VALUE", "TYPE 2", "m",
       "Water-surface elevation held on the cell from the start (depth VALUE - ground elevation, not below 0).",
       "within +-100000"},
      {"OVERLAND_BOUNDARY", "2", "VALUE", "TYPE 3 to 5", "",
       "Id of a TIME_SERIES_INDEX row; its series gives the water-surface elevation in m (3), the inflow in cfs (4) "
       "or in m3/s (5).",
       "1 to 10000 (its whole part)"},
      {"OVERLAND_BOUNDARY", "2", "VALUE", "TYPE 6, 7", "", "Id of a RATINGCURVES row.", "1 to 10000 (its whole part)"},
      {"OVERLAND_BOUNDARY", "2", "VALUE", "TYPE 0, 8, 9, 99", "", "Not used.", ""},
      {"TIME_SERIES_INDEX", "1", "NAME", "", "", "Name of a time series.", ""},
      {"RATINGCURVES", "1", "NAME", "", "", "Name of an elevation series (the rating curve).",
       "a name the series file holds"},

      {"GROUNDWATER", "1", "HYD_COND", "", "cm/h",
       "Hydraulic conductivity of the aquifer; divided by 360000 to m/s at start-up.",
       "above 0, at most 1e6 (0 in an excluded cell, type 5)"},
      {"GROUNDWATER", "2", "POROSITY", "", "m3/m3", "Porosity of the aquifer (its storage coefficient at the start).",
       "above 0, below 1 (0 in an excluded cell)"},
      {"GROUNDWATER_BOUNDARY", "1", "TYPE", "", "",
       "Groundwater boundary type of the cell (its whole part), as a GW_BOUNDFILE map gives it (2 fixed head, 5 "
       "excluded, 6 static flux, ...).",
       "less than 1e9 in size"},
      {"WELL_TABLE", "1", "MODE", "", "", "0: a constant rate; any other whole number: RATE names a time series.",
       "a whole number"},
      {"WELL_TABLE", "2", "RATE", "MODE 0", "m3/s",
       "Rate the well takes out of the aquifer (negative: puts in); the aquifer gets RATE / cell area.",
       "within +-1 m/s times the cell area"},
      {"WELL_TABLE", "2", "RATE", "other MODE", "",
       "Id of a TIME_SERIES_INDEX row whose series gives the rate in m3/s.", "a whole number"},
      {"WELL_TABLE", "3", "UNUSED", "", "", "Read; not used.", ""},
      {"AREA_REDUCTION", "1", "REDUCTION", "", "fraction (0-1)", "Share of the cell that takes no water.", "0 to 1"},

      {"NSM_N", "line", "PRECIP_CONC", "", "mg/L",
       "Optional line after NUM_IDS; when given, all four values: the rain's concentrations of NO2, NO3, NH4 and ON.", "0 or more"},
      {"NSM_N", "1", "NO2", "", "mg/L", "Nitrite.", "0 to 1000000"},
      {"NSM_N", "2", "NO3", "", "mg/L", "Nitrate.", "0 to 1000000"},
      {"NSM_N", "3", "NH4", "", "mg/L", "Ammonium.", "0 to 1000000"},
      {"NSM_N", "4", "ON", "", "mg/L", "Organic nitrogen.", "0 to 1000000"},
      {"NSM_P", "line", "PRECIP_CONC", "", "mg/L",
       "Optional, as for NSM_N; three values: the rain's concentrations of OP and DP, and a third that is not used.", "0 or more"},
      {"NSM_P", "1", "OP", "", "mg/L", "Organic phosphorus.", "0 to 1000000"},
      {"NSM_P", "2", "DP", "", "mg/L", "Dissolved phosphorus.", "0 to 1000000"},
      {"NSM_P", "3", "UNUSED", "", "", "Read; not used.", ""},
      {"NSM_C", "1", "DOC", "", "", "Dissolved organic carbon; kept, no step of this program uses it.", "0 to 1000000"},
      {"NSM_C", "2", "DOC_FOC", "", "", "Its fraction of organic carbon; kept, no step of this program uses it.",
       "0 to 1"},
      {"NSM_OTH", "line", "PRECIP_CONC", "", "mg/L",
       "Optional, as for NSM_N; three values: the rain's concentrations of ALG, CBOD and DO.", "0 or more"},
      {"NSM_OTH", "1", "ALG", "", "mg/L", "Algae.", "0 to 1000000"},
      {"NSM_OTH", "2", "CBOD", "", "mg/L", "Carbonaceous biochemical oxygen demand.", "0 to 1000000"},
      {"NSM_OTH", "3", "DO", "", "mg/L", "Dissolved oxygen.", "0 to 1000000"},
      {"DISPERSION", "1", "DISPERSION", "", "",
       "Overland dispersion coefficient of the nutrient set; kept, no step of this program uses it.", "0 or more"},
      {"NSM_SOIL_C", "1", "ORG_ACTIVE_C", "", "kg", "Active organic carbon in the cell's soil.", "0 or more"},
      {"NSM_SOIL_C", "2", "ORG_STABLE_C", "", "kg", "Stable organic carbon.", "0 or more"},
      {"NSM_SOIL_N", "1", "NH4", "", "kg", "Ammonium in the cell's soil.", "0 or more"},
      {"NSM_SOIL_N", "2", "NO3", "", "kg", "Nitrate.", "0 or more"},
      {"NSM_SOIL_N", "3", "ORG_ACTIVE_N", "", "kg", "Active organic nitrogen.", "0 or more"},
      {"NSM_SOIL_N", "4", "ORG_FRESH_N", "", "kg", "Fresh organic nitrogen.", "0 or more"},
      {"NSM_SOIL_N", "5", "ORG_STABLE_N", "", "kg", "Stable organic nitrogen.", "0 or more"},
      {"NSM_SOIL_P", "1", "MIN_ACTIVE_P", "", "kg", "Active mineral phosphorus in the cell's soil.", "0 or more"},
      {"NSM_SOIL_P", "2", "MIN_SOLUTION_P", "", "kg", "Mineral phosphorus in solution.", "0 or more"},
      {"NSM_SOIL_P", "3", "MIN_STABLE_P", "", "kg", "Stable mineral phosphorus.", "0 or more"},
      {"NSM_SOIL_P", "4", "ORG_ACTIVE_P", "", "kg", "Active organic phosphorus.", "0 or more"},
      {"NSM_SOIL_P", "5", "ORG_FRESH_P", "", "kg", "Fresh organic phosphorus.", "0 or more"},
      {"NSM_SOIL_P", "6", "ORG_STABLE_P", "", "kg", "Stable organic phosphorus.", "0 or more"},
      {"NSM_SOIL_UPTAKE", "1", "NH4", "", "1/d", "Release rate of the soil's NH4 to the water's NH4.", "0 or more"},
      {"NSM_SOIL_UPTAKE", "2", "NO3", "", "1/d", "Release rate of the soil's NO3 to the water's NO3.", "0 or more"},
      {"NSM_SOIL_UPTAKE", "3", "ORG_ACTIVE_N", "", "1/d", "Release rate of active organic nitrogen to the water's ON.",
       "0 or more"},
      {"NSM_SOIL_UPTAKE", "4", "MIN_SOLUTION_P", "", "1/d",
       "Release rate of mineral phosphorus in solution to the water's DP.", "0 or more"},
      {"NSM_SOIL_UPTAKE", "5", "ORG_ACTIVE_P", "", "1/d",
       "Release rate of active organic phosphorus to the water's OP.", "0 or more"},
      {"NSM_GW_N", "1", "NO2", "", "mg/L", "Nitrite.", "0 to 1000000"},
      {"NSM_GW_N", "2", "NO3", "", "mg/L", "Nitrate.", "0 to 1000000"},
      {"NSM_GW_N", "3", "NH4", "", "mg/L", "Ammonium.", "0 to 1000000"},
      {"NSM_GW_N", "4", "ON", "", "mg/L", "Organic nitrogen.", "0 to 1000000"},
      {"NSM_GW_P", "1", "OP", "", "mg/L", "Organic phosphorus.", "0 to 1000000"},
      {"NSM_GW_P", "2", "DP", "", "mg/L", "Dissolved phosphorus.", "0 to 1000000"},
      {"NSM_GW_P", "3", "ALG", "", "mg/L", "Algae.", "0 to 1000000"},
      {"NSM_GW_P", "4", "UNUSED", "", "", "Read; not used.", ""},
      {"NSM_GW_OTH", "1", "DO", "", "mg/L", "Dissolved oxygen.", "0 to 1000000"},
      {"NSM_GW_OTH", "2", "ENTRY_10", "", "mg/L",
       "Groundwater concentration of the list entry after DO, the first of the soil-only entries (there with soil "
       "constituent transport only).",
       "0 to 1000000"},
      {"NSM_SOIL_KM", "1 to 6", "KM_1 ... KM_6", "", "", "Kept for each cell; no step of this program uses them.",
       "0 or more"},
      {"NSM_SOIL_KOC", "1 to 6", "KOC_1 ... KOC_6", "", "", "Kept for each cell; no step of this program uses them.",
       "0 or more"},
  };
  return columns;
}

namespace {

// The value columns a block's reader reads from each row (0 for a block
// without rows of values, -1 where a column repeats per size class after
// the fixed ones).
int reader_columns(int code) {
  // These counts are the other side of the comparison in mapping_table_reference_text, which
  // counts the columns the notes cover. Blocks with a case here take their number from this
  // switch, and the rest fall through to the shared table of counts. A reader that gains a column
  // therefore makes the check fail until the column has a note.
  switch (code) {
    case block_sediments: return 4;  // three numbers and a name, from character 41
    // Counts just the columns before the size-class shares. How many shares follow depends on the
    // NUM_SED line of the input file, so they cannot be part of a fixed number; the caller tests
    // for the repeated column separately.
    case block_soil_erosion: return erosion_base_columns;
    case block_contaminants: return contaminant_columns;
    case block_wetlands: return wetland_columns;
    case block_wells: return well_columns;
    // The number is for one layer line, not for the three lines of a soil type. It is the count
    // for layers 1 and 2; the third layer's line has no thickness.
    case block_multi_layer_soil: return 9;
    case block_richards_brooks: return 10;     // the soil reader's layer line
    case block_richards_havercamp: return 12;  // the same
    // Both blocks give ids to names, so the name counts as their single column although it is text
    // and not a number.
    case block_time_series_index:
    case block_rating_curves: return 1;  // a name after the id
    // Zero agrees with a block that has a block note and no column notes, which is how this
    // keyword stands in the two lists.
    case block_material_index: return 0;
    // Blocks without a case above take the count from the mapping-table code itself, so their
    // notes are held against the same number that code gives out, with no second copy here to keep
    // in step.
    default: return mapping_table_columns(code);
  }
}

// Every block keyword the file may hold: the codes that are neither the
// structure of the file (NUM_IDS, INDEX_MAP, ...) nor keyword lines inside
// a block.
constexpr int block_codes[] = {
    block_roughness,       block_rough_exp,         block_ovr_flow_block,       block_interception,
    block_retention,       block_green_ampt,        block_green_ampt_moisture,  block_multi_layer_soil,
    block_richards_brooks, block_richards_havercamp, block_evapotranspiration,  block_sediments,
    block_soil_erosion,    block_contaminants,      block_wetlands,             block_overland_boundary,
    block_time_series_index, block_rating_curves,   block_groundwater,          block_groundwater_boundary,
    block_wells,           block_area_reduction,    block_nsm_n,                block_nsm_p,
    block_nsm_c,           block_nsm_oth,           block_dispersion,           block_nsm_soil_c,
    block_nsm_soil_n,      block_nsm_soil_p,        block_nsm_soil_uptake,      block_nsm_gw_n,
    block_nsm_gw_p,        block_nsm_gw_oth,        block_nsm_soil_km,          block_nsm_soil_koc,
    block_material_index};

// An empty text is refused on purpose: place_columns relies on it for a place such as "1 to " with
// nothing after the blank. Signs, points and blanks fail as well, so what passes can be given to
// std::stoi without a conversion error. The cast is needed because std::isdigit is undefined for a
// negative char.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The columns a place covers: "3" is column 3, "1 to 6" columns 1 to 6,
// "6 on" column 6 and the ones after it, "line" none. False for any other
// text.
bool place_columns(std::string_view place, int& first, int& last, bool& open_end) {
  // The outputs are reset first so that a caller may reuse its variables. After a false result
  // they can hold part of an answer, for example first = last = 2 for "2 to x", and must not be
  // used.
  first = last = 0;
  open_end = false;
  // Success with both numbers at 0 is how a keyword-line value is told apart from a column. The
  // caller's loop starts at first and needs at least 1, so it records nothing for such a note.
  if (place == "line") return true;
  const std::size_t blank = place.find(' ');
  // When there is no blank, find gives npos and substr(0, npos) is the whole text, so "3" and "6
  // on" go through the same digit test.
  const std::string_view head = place.substr(0, blank);
  if (!all_digits(head)) return false;
  first = last = std::stoi(std::string(head));
  // A plain number is one column, first and last alike. Columns count from 1, so "0" is refused
  // here and cannot be mistaken for the result of "line".
  if (blank == std::string_view::npos) return first >= 1;
  const std::string_view rest = place.substr(blank + 1);
  // For "6 on" both numbers stay 6 and the flag alone says that more columns follow. The caller
  // relies on this: it records column 6 once and later takes that one entry off the fixed count.
  if (rest == "on") {
    open_end = true;
    return first >= 1;
  }
  // The order of the two tests matters. substr(0, 3) accepts a text shorter than three characters,
  // but substr(3) throws on one; the comparison with "to " fails first for those and the second
  // test is not reached. For "1 to 6" the rest is "to 6", its first three characters match and "6"
  // is left as the last column.
  if (rest.substr(0, 3) != "to " || !all_digits(rest.substr(3))) return false;
  last = std::stoi(std::string(rest.substr(3)));
  // The last column must lie beyond the first, so "6 to 6" and "6 to 2" are refused; a single
  // column is written as a plain number.
  return first >= 1 && last > first;
}

// A bar inside a text would end its cell in the Markdown table and push the rest of the row one
// column to the right, so texts holding one are reported.
bool holds_bar(std::string_view text) { return text.find('|') != std::string_view::npos; }

// Used for the accepted range, where a dash tells the reader that no check exists. The unit goes
// into its cell without this function, so a missing unit stays blank, as the introduction
// explains.
std::string cell(std::string_view text) { return text.empty() ? std::string("-") : std::string(text); }

// The opening section, printed once before the blocks. The compiler joins the adjacent literals
// without adding anything, so each piece carries its own line end, and a missing one would run two
// lines together. Its file rules, such as ids from 1 to 10000 and values from character 87, are
// plain text that nothing here compares with the reader, so a change of the row layout has to be
// made in this text as well.
const char* const intro =
    "\n## Mapping-table columns\n"
    "\n"
    "The MAPPING_TABLE card names a text file that begins with the line `WADRO_INDEX_MAP_TABLES`\n"
    "(once: a second header line is refused) and then lists its index maps, one line each:\n"
    "`INDEX_MAP <file> <name>` (the name is the rest of the line; blank lines may stand between\n"
    "these lines). Blocks follow. A block begins with its keyword line: the keyword, then the\n"
    "name of an INDEX_MAP line as written there, letter case and inner blanks included; blanks\n"
    "and tabs around a name and one pair of double quotes around it do not count (except the\n"
    "blocks marked \"no index map\"). Then come `NUM_IDS <n>`, any further keyword lines of the block, one\n"
    "title line and n rows. In a row, characters 1 to 6 hold the id (1 to 10000, each id once),\n"
    "characters 7 to 86 a description, and the values begin at character 87, separated by\n"
    "blanks, tabs or commas. Every cell of the watershed must carry, on the block's index map, an\n"
    "id the block lists. A row that holds more numbers than the block has columns (as `0,30`\n"
    "does) is refused, and so is a number that begins before character 87 and runs into it\n"
    "(it would be read from its middle) with a point, a sign or an exponent before character 87;\n"
    "a description whose last word is a whole number ending at character 86 (`type 2`) is read\n"
    "by the columns. Words after the values are allowed. The same holds\n"
    "for the lines of the SEDIMENTS classes (a number in place of the output file name or after\n"
    "it) and for the PRECIP_CONC and PARTITION lines.\n"
    "\n"
    "The title line is not read: the column names below are those of the program's messages and\n"
    "of the bundled examples, and a name may carry its unit, as in `KSAT(cm/h)`. In each table,\n"
    "**column** is the value's place in a row (\"line\" for a value on a keyword line of the\n"
    "block); **unit** is the unit the value is written in (blank for ids, types, names and values\n"
    "that no part of the run uses); **accepted** is the range outside of which the start-up\n"
    "refuses the value (\"-\" where nothing checks it). Water contents are volumetric (m3/m3) and\n"
    "concentrations in mg/L (g/m3). A card that names a map of the same value (ROUGHNESS,\n"
    "CONDUCTIVITY, MOISTURE and the others named below) reads the map when it opens, in the same\n"
    "unit; given without a file name, or when its file does not open, it takes the block's\n"
    "values.\n";

// Stands outside the block list because it describes a separate file: an entry there would need a
// mapping-table keyword and would fail the keyword check. It is added after the last block, with a
// heading of the same level as theirs.
const char* const aquatic_environment =
    "\n### Aquatic environment file (AQ_ENV)\n"
    "\n"
    "Not a block of the mapping table: the AQ_ENV card of a NUTRIENTS run names a file that\n"
    "begins with `AQUATIC_ENV_NSM10` and gives `OV_MAP <file>` (an index map of the environment\n"
    "id of every cell), `ST_MAP <file>`, `NUM_IDS <n>`, a heading line and, for every id from 1\n"
    "to n, a line with the id followed by either `DEFAULT` or ten lines of 7, 7, 4, 4, 4, 4, 7,\n"
    "7, 4 and 4 values. The reader checks that every value is a number, that each id has one\n"
    "block and that every cell's id is listed. No step of this program uses the values, so they\n"
    "carry no unit here.\n";

}  // namespace

// Works in three checking passes and one printing pass: over the block notes, over the column
// notes, over the blocks again to compare counts, then over both lists to write the text. Problems
// are appended, one line each, to whatever the string already holds, so a caller that wants to
// know whether the lists agree should pass an empty string and test it afterwards. The text is
// built and returned even when problems were found, and then shows the lists as they stand.
std::string mapping_table_reference_text(std::string& problems) {
  // Which block each column belongs to, in block order.
  std::map<std::string_view, std::size_t> block_order;
  // Collects the codes of the notes whose keyword is known, so that the loop over block_codes
  // below can look for blocks that were left out.
  std::set<int> codes_noted;
  for (const table_block_note& b : table_block_notes()) {
    const int code = mapping_table_code(std::string(b.word));
    // The keyword goes to its code and back, and must come out unchanged; a word that finds a code
    // under another spelling is therefore reported as well. A bad word is not added to
    // codes_noted, so one misspelling usually gives two lines: with ROUGHNES in place of
    // ROUGHNESS, the unknown keyword and then the missing note for ROUGHNESS.
    if (code == block_none || mapping_table_name(code) != b.word)
      problems += "block note of an unknown keyword: " + std::string(b.word) + "\n";
    else
      codes_noted.insert(code);
    // The size before the insertion serves as the block's number, so the first block gets 0, the
    // second 1 and so on. emplace leaves an existing key alone: a repeated keyword keeps its first
    // number and is reported, though the printing pass still writes a section for both notes.
    if (!block_order.emplace(b.word, block_order.size()).second)
      problems += "second block note of " + std::string(b.word) + "\n";
    if (holds_bar(b.keys_on) || holds_bar(b.about)) problems += "block note of " + std::string(b.word) + " holds a '|'\n";
  }
  // The opposite direction of the test above. That one finds notes without a keyword, this one
  // finds keywords without a note, so a new code added to block_codes is reported until it is
  // described.
  for (int code : block_codes)
    if (codes_noted.count(code) == 0) problems += "no block note for " + mapping_table_name(code) + "\n";

  // Per block: the columns its notes cover, to set against its reader.
  std::map<std::string_view, std::set<int>> covered;
  // Marks the blocks that have an "on" place. It is kept beside the column sets because a set can
  // hold just definite numbers, not the fact that the last of them stands for a varying count.
  std::map<std::string_view, bool> repeats;
  // Holds the block, name and condition of each column note met so far, for the test of
  // duplicates.
  std::set<std::string> seen;
  // Number of the block the previous column note belonged to. Starting at 0 means the first note
  // can never count as out of order.
  std::size_t last_block = 0;
  for (const table_column_note& c : table_column_notes()) {
    // This label serves both as the text shown in the problem lines and as the key for finding
    // duplicates. With a condition it reads, for example, "OVERLAND_BOUNDARY VALUE (TYPE 1)";
    // without one the brackets are left out.
    const std::string what = std::string(c.block) + " " + std::string(c.name) +
                             (c.when.empty() ? std::string() : " (" + std::string(c.when) + ")");
    const auto at = block_order.find(c.block);
    if (at == block_order.end()) {
      problems += "column of a block without a note: " + what + "\n";
      // The remaining tests need the block's number, so the note is dropped here. It also will not
      // appear in the text, because the printing pass starts from the block notes and finds none
      // with this keyword.
      continue;
    }
    // Equal numbers are fine, since a block has several columns in a row. The comparison is with
    // the note just before, not with the highest number so far: for blocks in the order 0, 1, 0, 1
    // the third note is reported and the fourth is not, so one misplaced note does not flag the
    // ones after it.
    if (at->second < last_block) problems += "column out of block order: " + what + "\n";
    last_block = at->second;
    // The key leaves out the place, so two columns of one block may not share a name unless their
    // conditions differ. This is why the unused wetland columns need distinct names, UNUSED_2 and
    // UNUSED_7, while NO2 may stand in both NSM_N and NSM_GW_N.
    if (!seen.insert(what).second) problems += "column listed twice: " + what + "\n";
    if (c.name.empty()) problems += "column without a name in " + std::string(c.block) + "\n";
    // The place is missing from this test because place_columns below already refuses a place with
    // a bar in it.
    if (holds_bar(c.name) || holds_bar(c.when) || holds_bar(c.unit) || holds_bar(c.about) || holds_bar(c.accepted))
      problems += "column note holds a '|': " + what + "\n";
    int first = 0, last = 0;
    bool open_end = false;
    if (!place_columns(c.column, first, last, open_end)) {
      problems += "column place \"" + std::string(c.column) + "\" is not a column number: " + what + "\n";
      // The numbers are not usable, so nothing is recorded for this note. The count check below
      // will normally report the block too, since one of its columns is now missing from the set.
      continue;
    }
    // The test k >= 1 keeps "line" notes out, which arrive with first and last at 0. "1 to 6" adds
    // six numbers from one note, and "6 on" adds just the 6. Because a set is used, the five VALUE
    // notes of OVERLAND_BOUNDARY add column 2 once, and with TYPE the block covers two columns,
    // not six.
    for (int k = first; k >= 1 && k <= last; ++k) covered[c.block].insert(k);
    if (open_end) repeats[c.block] = true;
  }
  for (const table_block_note& b : table_block_notes()) {
    const int code = mapping_table_code(std::string(b.word));
    // An unknown keyword was reported in the first pass and has no reader to compare with.
    if (code == block_none) continue;
    const int expected = reader_columns(code);
    // The lookup creates an empty set for a block without column notes, so such a block is
    // compared as covering 0 columns instead of being skipped. The reference stays valid while
    // later lookups add entries, because a std::map does not move its elements.
    const std::set<int>& have = covered[b.word];
    // The repeated column is in the set under its first number but is not part of the reader's
    // fixed count, so it is taken off. SOIL_EROSION_PROPS covers columns 1 to 6, the sixth being
    // the repeated one, which leaves 5 to set against erosion_base_columns.
    const int fixed = static_cast<int>(have.size()) - (repeats[b.word] ? 1 : 0);
    bool in_order = true;
    int k = 0;
    // A set is walked in rising order, so the columns must match 1, 2, 3 and on without a gap.
    // This catches what the count alone would miss: notes for columns 1, 2 and 4 are three in
    // number, but the third meets k = 3 and fails, even if the reader reads exactly three columns.
    for (int column : have) in_order = in_order && column == ++k;
    if (!in_order || fixed != expected)
      problems += format_text("block %s: its notes give %d columns, its reader reads %d\n", std::string(b.word).c_str(),
                              fixed, expected);
    // The flag must be true for the erosion block and false for the others. The fixed count cannot
    // show this by itself: without the "6 on" note the erosion block would still have five columns
    // in order and pass the test above.
    if (repeats[b.word] != (code == block_soil_erosion))
      problems += "block " + std::string(b.word) + ": a repeated column where the reader repeats none\n";
  }

  // From here on nothing is checked, only written. Each piece begins with its own line end, which
  // gives the blank line that Markdown wants before a heading.
  std::string text = intro;
  for (const table_block_note& b : table_block_notes()) {
    text += "\n### `" + std::string(b.word) + "`\n\n";
    text += "Rows spread over: " + std::string(b.keys_on) + ". " + std::string(b.about) + "\n";
    // Tells whether the table has been opened. The heading row is written with the first column
    // note found, so a block without columns, such as MATERIAL_INDEX, gets its description and no
    // empty table.
    bool any = false;
    for (const table_column_note& c : table_column_notes()) {
      // The whole column list is searched for each block, so a note that stands out of order is
      // still printed under its own block, and the columns appear in the order of the list, not
      // sorted by place.
      if (c.block != b.word) continue;
      if (!any) text += "\n| column | name | unit | what it is | accepted |\n|---|---|---|---|---|\n";
      any = true;
      std::string name = "`" + std::string(c.name) + "`";
      // The condition stands after the closing backquote, so the name alone is shown as code. It
      // separates rows that share a place, such as RATE (MODE 0) and RATE (other MODE) of the well
      // table.
      if (!c.when.empty()) name += " (" + std::string(c.when) + ")";
      // The cells follow the heading row above: place, name, unit, description, accepted range.
      // For the NAME column of TIME_SERIES_INDEX, which has neither a unit nor a range, the third
      // cell is blank and the last one holds a dash. A cell added here needs one more in both the
      // heading row and the row of dashes beneath it.
      text += "| " + std::string(c.column) + " | " + name + " | " + std::string(c.unit) + " | " + std::string(c.about) +
              " | " + cell(c.accepted) + " |\n";
    }
    // The texture text comes from the soil-texture code and belongs directly under this block's
    // table. The keyword is compared as text, so if it were renamed in the block list without a
    // change here, the section would drop out and none of the checks above would report it.
    if (b.word == "GREEN_AMPT_INFILTRATION") text += soil_texture_reference_text();
  }
  text += aquatic_environment;
  return text;
}
