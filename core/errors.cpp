/*
 * Turns numbered errors into text on stdout and in the report file, and decides which of them are
 * fatal. The raise_ functions fill the shared global_error and hand it to report_error, which
 * marks it fatal, prints the text picked by error_message_text and lifts the mark again for the
 * codes in is_warning_code. Nothing here exits the program: a fatal error whose record has
 * terminate set keeps its code on return, and the caller has to look at it and stop. Any other
 * reported record comes back with code 0. set_fatal_error marks the record without printing, and
 * print_message is a separate channel routed by output_mode.
 */
#include "core/errors.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Shared by all the raise_ functions and set_fatal_error, so it describes the latest error only.
// report_error resets at most its code and fatal mark; the strings and values stay until a later
// call overwrites them.
error_record global_error;
// Null means that reports go to stdout alone. The code here only writes through it and neither
// opens nor closes the file.
file_object* report_file = nullptr;
// 0 lets a terminating run end without waiting for a key; any other value turns on the prompt in
// pause_for_key.
int pause_flag = 0;
// Destination of print_message: 0 console, 1 message_log_file, 2 console with HTML line breaks;
// any other value drops the message. Error reports ignore it.
int output_mode = 0;
// Used in output mode 1 only. While it is null, messages in that mode are dropped and
// print_message returns 0.
std::FILE* message_log_file = nullptr;
// Silences print_message in output mode 0 alone. Mode 2 also writes to stdout but does not consult
// it, and error reports are printed regardless.
bool console_quiet = false;

// Writes the same bytes to stdout and, when one is open, to the report file. The text goes out by
// length and not as a format, so a percent sign in a file name is printed as it stands.
void write_report_text(const std::string& text) {
  // Codes without a text arrive here as an empty string and leave no trace in either output.
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Both levels are tested because the file_object can exist while its FILE is null; stdout has
  // its copy by then either way.
  if (report_file != nullptr && report_file->file != nullptr) {
    std::fwrite(text.data(), 1, text.size(), report_file->file);
  }
}

// Decides severity by number alone; the wording of a text plays no part in it. A code missing from
// this list is fatal once report_error handles it, so a new warning needs an entry here as well as
// a text in error_message_text.
bool is_warning_code(int code) {
  switch (code) {
    case 14: case 16: case 17: case 39: case 41: case 55: case 95: case 96:
      return true;
    default:
      return false;
  }
}

// Builds the text for a record without changing it. The four data fields have no fixed meaning
// across codes: each case decides what file_kind, file_path, value1 and value2 stand for, so
// whoever raises a code must fill them the way its case reads them. Fields that a case does not
// use are ignored.
std::string error_message_text(const error_record& rec) {
  const std::string& kind = rec.file_kind;
  const std::string& path = rec.file_path;
  // A file message whose raiser had no name to give says so, rather than
  // naming nothing.
  const std::string named = path.empty() ? "(no file name was given for it)" : path;
  // Both numbers are converted before the switch so that any case can splice them in. They are
  // ints, so a fractional quantity has to be rounded or scaled before it is stored in the record.
  const std::string v1 = std::to_string(rec.value1);
  const std::string v2 = std::to_string(rec.value2);
  // The numbers are the interface to the code that raises errors: renumbering a case changes what
  // existing callers print, and must be matched in is_warning_code.
  switch (rec.code) {
    case 1:
      return "Error: Can't open file debug.out\n";
    case 2:
      return "Error: You must give the name of a valid WADRO project file as a command line\nargument.\n";
    case 3:
      return "Error: The specified project file was not found.\n";
    // The kind is spliced into the middle of the sentence: kind "rain gage" and path "a.gag" give
    // "Unable to open rain gage file." with "(File: a.gag)" on the next line.
    case 4:
      // A file that no card named has no name to show.
      if (path.empty()) return "Error: Unable to open " + kind + " file.\n  (No file name was given for it.)\n";
      return "Error: Unable to open " + kind + " file.\n  (File: " + path + ")\n";
    case 5:
      return "Error: WADRO not compiled with QERN, but QERN file format specified\n";
    case 6:
      return "Error: You have specified both spatially-varied and uniform Manning roughness\nusing both the ROUGHNESS and MANNING_N project file cards.  Only one of\nthese may be specified.  Select only one option.\n";
    case 7:
      return "Error: You have specified both the Penman Montieth and Deardorff\nevapo-transpiration calculation methods.  Only one may be \nspecified for long-term simulations.  Select only one method.\n";
    case 8:
      return "Error: You have specified two of either the Surface Airways, SAMSON, or TUL\nhydromet. file input type.  Only one file type may be specified for GINT-\nterm simulations.  Select only one method.  Check your project file.\n";
    case 9:
      return "Error: You have specified neither the Penman Montieth or Deardorff\nevapo-transpiration calculation methods.  One method must be \nspecified for long-term simulations.  Select only one method.\n";
    case 10:
      return "Error: You have specified both a rain gage file, and uniform rainfall\noptions.  These options are mutually exclusive.  Please select\nonly one option.\n";
    case 11:
      return "Error: You have an error in your input due to one of the following:\n\n - You have not specified a precipitation card in your project file.\n   One of either PRECIP_UNIF or PRECIP_FILE must be specified.\n   The PRECIP_FILE card must be followed by the name of the precipitation\n   input data file.  If PRECIP_UNIF is specified, then the RAIN_DURATION\n   and RAIN_INTENSITY cards must also be given, followed by the proper values\n - You have specified spatially-uniform rainfall with either a zero\n   rate or duration.  Please check that your rain rate in mm/h or\n   rain duration in minutes are both non-zero.\n";
    // value1 is the number of ordinates asked for, value2 the size of the array that has to hold
    // them.
    case 12:
      return "Error: The number of X-windows plot ordinates " + v1 + " is greater than the dimension of the array " + v2 + "\n";
    case 13:
      return "Error: The project file specifies X-Windows plotting, but does not specify what to plot.\nYou must include one or more of the following cards: XRAIN, XDEPTH, or XINFDEP\n";
    case 14:
      return "Warning: X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of channel flow depth, but does\nnot specify a channel routing method card.  This plotting routine\ncan only plot channel flow depth when using channel routing.  Plotting of\nchannel flow depth disabled.\nYou must include the one of the following cards: CHAN_EXPLIC to enable\nplotting of channel flow depth in an X-window.\n\n";
    case 15:
      return "Error: The project file specifies X-Windows plotting, but does not specify how often to plot.\nYou must include the following card: X_FREQ  N, where N is the plotting frequency.\n";
    case 16:
      return "Warning: X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of infiltrated depth, but does\nnot specify an infiltration method card.  This plotting routine\ncurrently only plots infiltrated depth when using the Green & Ampt or\nGreen & Ampt with redistribution methods.  Plotting of infiltrated depth\ndisabled.\nYou must include the one of the following cards: INF_REDIST or GREEN_AMPT\nto enable plotting of infiltrated depth in an X-window.\n\n";
    case 17:
      return "X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of soil surface moisture, but\ndoes not specify an infiltration method card.  This plotting routine\ncurrently plots soil surface water content when using the Green & Ampt,\nGreen & Ampt with redistribution or Richards Equation.  Plotting of soil\nsurface water content disabled.\nYou must include the one of the following cards: INF_REDIST, GREEN_AMPT\nor INF_RICHARDS to enable plotting of surface water content in an X-window.\n\n";
    case 18:
      return "Error: The project file specifies both plotting of cumulative infiltrated depth via the\nXINFDEP card and plotting of soil surface water content via the XSURF card.\nOnly one of the cards may be present in the project, because they are drawn\nin the same region of the X-Window.  Remove one of the cards.\n";
    case 19:
      return "Error: Either your XWIN_WIDTH is less than 750 or XWIN_HEIGHT is less than 500 pixels.\nThese are the minimum values that allow legible plotting in the X-Window.  Make\nthe values in your project file at least as large as these lower limits.\nAdvanced apologies to those executing this program on a Palm Pilot.\n";
    case 20:
      return "Error: For long-term simulations, you must specify the redistribution form\nof the Green and Ampt infiltration equation.  Redistribution requires\nvalues of pore distribution index and residual saturation in addition\nto the 4 standard Green and Ampt parameters (hydraulic conductivity,\ncapillary head, porosity, and initial soil moisture content).\n\nChange the infiltration option to Green & Ampt with redistribution\nand specify the 6 required parameters.\n";
    case 21:
      return "Error: Albedo values not specified for long term simulation. Check project file.\n";
    case 22:
      return "Error: Vegetation height values not specified for Penman-Montieth long term simulation.\n Check project file.\n";
    case 23:
      return "Error: Transmission coeff. values not specified for Penman-Montieth long term simulation.\n Check project file.\n";
    case 24:
      return "Error: tomatal resistance values not specified for Penman-Montieth long term simulation.\n Check project file.\n";
    case 25:
      return "Error: Wilting point values not specified for Penman-Montieth long term simulation.\n Check project file.\n";
    case 26:
      return "Error: You have specified both Green and Ampt and multi-layered\nsoil infiltration.  Please select only one in the \nproject file.\n";
    case 27:
      return "Error: You have specified both redistribution and multi-layered\nsoil infiltration.  Please select only one in the \nproject file. \n";
    // This code and the next share one text, so the printed message alone does not tell which of
    // the two was raised.
    case 28:
      return "Error: You have specified both Green and Ampt and Richards\nsoil infiltration.  Please select only one in the \nproject file. \n";
    case 29:
      return "Error: You have specified both Green and Ampt and Richards\nsoil infiltration.  Please select only one in the \nproject file. \n";
    case 30:
      return "Error: You have specified both redistribution and Richards\nsoil infiltration.  Please select only one in the \nproject file. \n";
    case 31:
      return "Error: You have specified both Layered Soil and Richards\nsoil infiltration.  Please select only one in the \nproject file. \n";
    case 32:
      return "Error: Groundwater cell vertical grid size not specified in project file.\nIf you are simulating the influence of the water table on Richards\nequation, you must put the AQUIFER_DELTA_Z card in the project file.\n";
    case 33:
      return "Error: You have chosen both Green and Ampt and Redististribution\nChoose one or the other and try again\n";
    case 34:
      return "Error: Both the drain and backwater channel initialization methods have been\nselected.  Only one method may be specified. \n";
    case 35:
      return "Error: Preissmann implicit channel routing is not supported by WADRO.\nSelect explicit channel routing method. \n";
    case 36:
      return "Error: Both the implicit and explicit channel routing methods have been\nselected.  Only one method may be specified. \n";
    case 37:
      return "Error: Both the explicit and mesh channel routing methods have been\nselected.  Only one method may be specified.  Program terminated\n";
    case 38:
      return "You have specified both spatially-varied and uniform porosity for\ngroundwater soil using both the gw_unif_porosity and gw_porosity_map\nproject file cards. Only one of these may be specified.\nSelect only one option.\n";
    case 39:
      return "Warning: You have specified neither spatially-varied, uniform, or mapping table porosity for\ngroundwater soil without using both the gw_unif_porosity and\ngw_porosity_map project file cards. Groundwater porosities will be the.\nsame as those in the last layer of your soil input table.\n";
    case 40:
      return "You have specified both spatially-varied and uniform hydraulic\nconductivity for groundwater soil using both the gw_unif_hycond and\ngw_hycond_map project file cards. Only one of these may be specified.\nSelect only one option.\n";
    case 41:
      return "Warning: You have specified neither spatially-varied, uniform, or mapping table hydraulic \nconductivity for groundwater soil without using both the gw_unif_hycond\nand gw_hycond_map project file cards. Groundwater hydraulic conductivies \nwill be taken from the soil input table.\n";
    case 42:
      return "Error: You have specified both groundwater routing and Sacramento soil moisture\naccounting.  These two methods are mutually-exclusive.  Use one or the other.\n";
    case 43:
      return "Error: You have specified that WADRO is being run within ZEL, but you did\nnot specify the model(s) that are being co-run.  The present options are:\nOMBA.  If you want to run with OMBA for instance, you must place the OMBA\nproject file card in the project file. \n";
    case 44:
      return "Error: WADRO is running within ZEL in event mode.  The ZEL_EVENT_NUM card\nwas placed in the WADRO project file without an argument.  The\nZEL_EVENT_NUM card must be followed by a GINT int argument that specifies\nthe event number to be simulated.  If 'ZEL_EVENT_NUM 0' is specified,\nthen WADRO writes out all available precip. events into the file named\nZEL_PRECIP.SUM, and terminates.  If the ZEL_EVENT_NUM argument is greater than\n0, then that particular event is simulated.  Check the project file. \n";
    case 45:
      return "Error: Groundwater simulations in WADRO within the ZEL environment\nare not yet supported. \n";
    case 46:
      return "Error: You have specified that WADRO is being run with OMBA, but you did\nnot specify that WADRO is being run within the ZEL environment.\nWADRO only runs with OMBA in the ZEL environment.  You must place the\nZEL project file card in the project file, and pay close attention to\nstart-up conditions. (e.g. ZEL_EVENT_NUM card). \n";
    // Here the kind is printed first, as the data source, and the path follows it after a comma.
    case 47:
      return "Error: Unable to open QERN data source " + kind + ", " + path + ".\n";
    // The path is the output file that failed to open, and the kind holds the name of the file
    // that lists the points.
    case 48:
      return "Error: Can't open theta location output file: " + path + "\nYou specify the name of the output file which will contain the soil moisture\nordinates at the points specified in the file " + kind + "\nThis is done by using the OUT_THETA_LOCATION card in the project file.\n";
    // In this case and the next two the kind is the output file and the path is the file that
    // lists the points, the reverse of the case above. Callers have to keep the two arrangements
    // apart.
    case 49:
      return "Error: Can't open concentration location output file: " + kind + "\nYou specify the name of the output file which will contain the concentration\nordinates at the points specified in the file " + path + "\nThis is done by using the OUT_CON_LOCATION card in the project file.\n";
    case 50:
      return "Error: Can't open depth location output file: " + kind + "\nYou specify the name of the output file which will contain the depth\nordinates at the points specified in the file " + path + "\nThis is done by using the OUT_DEP_LOCATION card in the project file.\n";
    case 51:
      return "Error: Can't open hydrograph location output file: " + kind + "\nYou specify the name of the output file which will contain the hydrograph\nordinates at the points specified in the file " + path + "\nThis is done by using the OUT_HYD_LOCATION card in the project file.\n";
    case 52:
      return "Error: Time step is 0 seconds.\n";
    case 53:
      return "Error: Time step is greater than 60 seconds.\n";
    // value1 is the time step in seconds. With value1 = 7 the text reads "The time step (7) must
    // be evenly divisible", since 60 / 7 leaves a remainder of 4.
    case 54:
      return "Error: The time step (" + v1 + ") must be evenly divisible into 60 seconds.\n";
    case 55:
      return "Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n";
    case 56:
      return "Error: Outlet slope not specified.\n";
    case 57:
      return "Error: Latitude and longitude of basin centroid required for long-term simulations.\nSpecify these in the project file using keywords 'latitude' and 'longitude'\n";
    case 58:
      return "Error: GMT time offset required for long-term simulations.\nSpecify the offset in the project file using keyword 'GMT'\n";
    // Uses `named`, so an empty path still yields a complete sentence: "Can't open output file:
    // (no file name was given for it)". Cases that splice in `path` directly print nothing in its
    // place.
    case 59:
      return "Error: Can't open output file: " + named + "\n";
    case 60:
      return "Error: Unable to open the QERN file " + path + " for output.\n";
    // The path is a data set group inside the QERN file, not a file on disk, and the kind names
    // the grid. The stream form of this message, two codes further on, fills its fields alike.
    case 61:
      return "Error: Unable to open output data set group " + path + " for writing in the grid " + kind + " of the QERN file.";
    // The path slot carries the name of the map to be created.
    case 62:
      return "Error: Unable to create " + path + " map in the QERN file\n";
    case 63:
      return "Error: Unable to open output data set group " + path + " for writing in the stream " + kind + " of the QERN file.";
    // An empty path gets a sentence of its own instead of `named`, because the placeholder in
    // brackets would read badly after the colon. The index file message below follows the same
    // pattern.
    case 64:
      if (path.empty()) return "Unable to open Mapping Table file: no file name was given for it.\n";
      return "Unable to open Mapping Table file: " + path + "\n";
    case 65:
      if (path.empty()) return "Unable to open index file: no file name was given for it.\n";
      return "Unable to open index file " + path + "\n";
    // The kind is the name of the mapping table whose NUM_IDS came out as 0.
    case 66:
      return "Problem reading mapping table file -- no entries found in table " + kind + " (NUM_IDS is 0)\n";
    // value1 counts the IDs in the index map and value2 those in the mapping table file.
    // Exchanging them would blame the wrong file for the larger count.
    case 67:
      return "There is a problem with the wetlands index map.  It contains\n" + v1 + " ID's, while the mapping table file contains " + v2 + " ID's.\nThe index map and mapping table file must have the same number\nof ID's. \n";
    case 68:
      return "The number of wetland ids specified in the master table file \nis over 300!  This is highly unusual.  I'm bombing... in a   \ndazed and confused state.  So many wetlands!\n";
    case 69:
      return "Error reading the contaminant transport tables in the mapping table file.\n";
    case 70:
      return "Unexpected end of file in file: " + path + "\n";
    // value1 is the row and value2 the column of the offending cell: path "soil.idx" with values 3
    // and 7 ends in "soil.idx [row 3:col 7]".
    case 71:
      return "Index ID exceeds table limit, file: " + path + " [row " + v1 + ":col " + v2 + "]\n";
    case 72:
      return "Incorrect number of rows and columns in map: " + path + "\n";
    case 73:
      return "Incorrect number of rows in map: " + path + "\n";
    case 74:
      return "Incorrect number of columns in map: " + path + "\n";
    // One message stands for a whole series of failed opens: value1 is how many failed, and the
    // path names just the last of them. The caller therefore has to count first and raise the code
    // once.
    case 75:
      return "Error: There were " + v1 + " errors trying to open the nutrient output files.\nThe last error was: unable to open nutrient output file " + path + ".\n";
    case 76:
      return "Error: unable to open the aquatic environment file " + named + ".\n";
    // The kind holds the full header line that was expected, printed after the path so that the
    // user can compare it with the file.
    case 77:
      return "Error: The header for the aquatic environment file is invalid or does not match \n the current version. \n The aquatic environment file specified is: " + path + "\n The header should be : " + kind;
    // value1 is the index found in the table, value2 the number of IDs it may not exceed.
    case 78:
      return "Error: An index [" + v1 + "] in the aquatic environment table is greater than the\nnumber of IDs specified [" + v2 + "]\n";
    // The kind is the name of the card that was read too early. The message concerns the order of
    // cards, so the project file may hold both of them and still lead here.
    case 79:
      return "Error: The NUTRIENTS card in the project file must be specified before the " + kind + " card\n";
    case 80:
      return "Error: Unable to open the nutrient file " + named + "\n";
    case 81:
      return "Error: Unable to open the overland Aquatic Environment map.\n";
    case 82:
      return "Error: Unable to open the nutrient summary file\n";
    case 83:
      return "Error: Unable to open the overland pump file\n";
    case 84:
      return "Error: The OV_BOUNDARY card has been specified in the project file but the \n       OVERLAND_BOUNDARY table was not found...\n";
    case 85:
      return "Error: Incorrect usage of the RATING_CURVE card. It should be STRUCTTYPE RATING_CURVE \"elev series name\"\nThe elevation series is missing\n";
    case 86:
      return "Error: The elevation series for a RATING_CURVE card is not found. Make sure that the elevation series\n file is in the project file before the channel input file and that the elevation series is defined.";
    case 87:
      return "Error: Incorrect usage of the SCHEDULED_RELEASE card. It should be STRUCTTYPE SCHEDULED_RELEASE \"time series name\"\nThe time series is missing\n";
    case 88:
      return "Error: The time series for a SCHEDULED_RELEASE card is not found. Make sure that the time series\n file is in the project file before the channel input file and that the time series is defined.";
    case 89:
      return "Error: Incorrect usage of the RULE_CURVE card. It should be STRUCTTYPE RULE_CURVE \"elev series name\"\nThe elevation series is missing\n";
    case 90:
      return "Error: The elevation series for a RULE_CURVE card is not found. Make sure that the elevation series\n file is in the project file before the channel input file and that the elevation series is defined.";
    // value1 comes from the SEDIMENTS table and value2 from SED_EROS_PROPS; with 3 and 2 the text
    // says that 3 sediments were specified while the properties table has 2.
    case 91:
      return "Error: The number of sediments specified in the SEDIMENTS table is " + v1 + " while the number of sediments \nspecified in the SED_EROS_PROPS table is " + v2 + ". The values must match.\n";
    case 92:
      return "Error: Sediment transport specified but sediments table missing in the .cmt file.\n";
    case 93:
      return "Error: Unable to read the soil erosion properties table from mapping table file\n";
    case 94:
      return "Error: 0.0 values for roughness found. Check the roughness map/table\n";
    case 95:
      return "Warning: There are no segments in the Q3 segment map.\n";
    case 96:
      return "Warning: The WADRO to Q3 internal segment flux option is turned on\nBut there are no segments in the Q3 segment map or in the link-node to segment file.\n";
    case 97:
      return "Error: In the Q3 internal stream flux to segment file, some link/node pairs \nrefer to a segment of 0 or a segment that is not in the segment map file.\n";
    // The placeholder for an empty path appears inside the square brackets here, as "[(no file
    // name was given for it)]".
    case 98:
      return "Error: Unable to open the Q3 internal flux output file [" + named + "].\n";
    case 99:
      return "Too many super-junctions (>1000!) in superlink.  Your network is too large.\n";
    case 100:
      return "Too many nodes (>50!) in one link in superlink.  Your network is too large.\n";
    case 101:
      return "Too many superlinks (>1000!) in superlink.  Your network is too large.\n";
    case 102:
      return "Error in creating radar mapping to grid.\n";
    case 103:
      return "Error: unable to read value for CALIB_COMP_DATA. Please provide one of DAILY, EVENT. \n";
    case 104:
      return "Error: unable to read value for CALIB_OBJ_FUNC. Please provide one of RMSE, HMLE. \n";
    case 105:
      return "Error: Calibration is turned on but one or more values for CALIB_COMP_DATA, CALIB_OBJ_FUNC are invalid.\n";
    case 106:
      return "Error: Unable to calibration observed data file (CALIB_OBS_DATA) : " + path + ".\n";
    case 107:
      return "Error: Invalid header line in the observed data file. Should be OBS_DATA_FILE.\n";
    case 108:
      return "Error: Invalid NUM_LOCATIONS line in the observed data file. \nIt should be the second line in the file.\n";
    case 109:
      return "Error: Invalid NUM_DATA_POINTS line in the observed data file. \nIt should be the third line in the file.\n";
    case 110:
      return "Error: The number of output locations in the observed data file \ndoes not match the number of output locations in the outlet \nhydrograph file.\n";
    case 111:
      return "Error: Invalid data line in the observed data file. Check file.\n";
    case 112:
      return "Error: More event/daily values in the observed data file than specified by the NUM_DATA_POINTS value. Check file.\n";
    case 113:
      return "Error: A location number is not valid in the observed data file. Check file.\n";
    case 114:
      return "Error: Reached end of observed data file before finding all of the data values. Check file.\n";
    case 115:
      return "Unable to open stream map file " + named + "\n";
    case 116:
      return "Stream map file does not use correct header (file: " + path + ")\n";
    case 117:
      return "NLINKS or MAXNODES card in stream map file does not match channel input file (file: " + path + ")\n";
    case 118:
      return "Error reading data from stream map file. Check to make sure that the correct number of \ndata points exist for each link. (file: " + path + ")\n";
    // The kind is the name of the constituent, which ends the sentence. This code is for the grid
    // and the next one for the stream, with the field used in the same way.
    case 119:
      return "Error: Nutrient constituent to use mapping table for input value but no mapping table exists (Grid): " + kind + "\n";
    case 120:
      return "Error: Nutrient constituent to use mapping table for input value but no mapping table exists (Stream): " + kind + "\n";
    case 121:
      return "Error: Unable to open the stream Aquatic Environment map.\n";
    case 122:
      return "no convergence in culvert critical depth routine\n";
    case 123:
      return "arch culverts not yet supported in subroutine crit_calc() \n";
    case 124:
      return "Root must be bracketed in ZBRENT\n";
    case 125:
      return "Error: The number of contaminants is not a positive value.\n";
    case 126:
      return "Error: the mapping table for the groundwater table is not set up correctly. Check index map file names.\n";
    // The kind is the name of the time series being looked up, not a type of file.
    case 127:
      return "Error: Stream head boundary time series (" + kind + ") can not be found. Check project file.\n";
    case 128:
      return "You are trying to simulate NSM soil dynamics without specifying a soil bulk density table.\n";
    case 130:
      return "Error: unable to open the nutrient summary file.\n";
    case 131:
      return "Error: Pipe invert must be above the bottom of the aquifer\n";
    case 132:
      return "You are trying to simulate Richards' Equation soil dynamics but without using a valid soil type index map.\nIndex map filename = " + path + "\n";
    case 133:
      return "Error: NaN error in groundwater tile exchange\n";
    // The path is appended as free text after the hint, so it can carry any detail the caller has;
    // left empty, the sentence simply ends there.
    case 134:
      return "WADRO crashed during an update of Superlink, Check your Superlink/Supernode network/numbering " + path + "\n";
    case 135:
      return "Error: observed data file improperly formatted.\n";
    case 136:
      return "You are trying to simulate MLGA soil dynamics but without using a valid soil type index map.\nIndex map filename = " + path + "\n";
    // An empty string is the agreed answer for "no text": write_report_text drops it, and the
    // error still takes effect through its fatal mark.
    default:  // 129, 4000 and every code outside the table have no text
      return std::string();
  }
}

// Prints the record and settles its state. A plain error such as 52 with terminate set ends with
// fatal 1 and code 52. With terminate 0 it prints the same text and keeps fatal 1, but its code
// returns to 0. A warning such as 55 ends with fatal 0 and code 0 whatever terminate says. A null
// record is ignored.
void report_error(error_record* rec) {
  if (rec == nullptr) return;
  // Every positive code counts as fatal at first, including those without a text, and gets a blank
  // line or line end before it. A code of 0 or below leaves the fatal mark as the caller set it.
  if (rec->code > 0) {
    write_report_text("\n");
    rec->fatal = 1;
  }
  // The range check only spares a useless lookup: a code inside it that has no case still gives an
  // empty text and prints nothing.
  if (rec->code >= first_error_code && rec->code <= last_error_code) {
    write_report_text(error_message_text(*rec));
  }
  // Has to come after the mark is set above and before the termination test below, or a warning
  // would end the run. It clears the mark even if it was set before this call.
  if (is_warning_code(rec->code)) rec->fatal = 0;
  // Both conditions are needed: terminate alone does not stop a run on a warning, and a fatal
  // error with terminate 0 leaves it to the caller to check the fatal mark.
  if (rec->fatal > 0 && rec->terminate != 0) {
    std::fputs("WADRO Terminated.\n", stdout);
    // Flushed before the wait, so that the report is visible on a buffered stdout while the
    // program stands at the prompt. The termination line itself goes to stdout only, not to the
    // report file.
    std::fflush(stdout);
    pause_for_key();
    return;  // the code stays for the caller that ends the program
  }
  // Marks the record as dealt with. Callers can thus test for a code other than 0 after a raise to
  // learn whether they must stop.
  rec->code = 0;
}

// Does not end the program in spite of the prompt; it returns to report_error once a character
// arrives. On a line-buffered terminal that takes the Enter key, and at end of input getchar
// returns at once, so a run with no input attached does not hang.
void pause_for_key() {
  if (pause_flag == 0) return;
  // The prompt uses stderr so that it stays out of redirected standard output.
  std::fputs("Program terminated.  Hit any key to continue.\n", stderr);
  std::fflush(stderr);
  (void)std::getchar();
}

// Takes a printf format and its arguments and returns what the print call returned: the number of
// characters written, or a negative number on an output error. It returns 0 when the message was
// dropped, so 0 does not signal a failure. The arguments must match the format exactly, as with
// printf.
int print_message(const char* fmt, ...) {
  // Tested before va_start, so that this early return needs no va_end; past that point every
  // branch leaves through the common end.
  if (fmt == nullptr) return 0;
  int result = 0;
  va_list args;
  va_start(args, fmt);
  // Exactly one branch runs, which matters because a va_list cannot be used again after a v-printf
  // call without va_copy. Sending a message to two places would need a copy for the second.
  switch (output_mode) {
    case 0:
      if (!console_quiet) result = std::vprintf(fmt, args);
      break;
    case 1:
      if (message_log_file != nullptr) result = std::vfprintf(message_log_file, fmt, args);
      break;
    // Rewrites the format and not the finished text. "step %d\n" becomes "step %d<br/>", which
    // holds the same conversions in the same order, so the arguments still fit. Line breaks that
    // come in through a %s argument stay as they are, and the returned count includes five
    // characters for each break replaced.
    case 2: {
      std::string html;
      for (const char* p = fmt; *p != '\0'; ++p) {
        if (*p == '\n') html += "<br/>";
        else html += *p;
      }
      result = std::vprintf(html.c_str(), args);
      break;
    }
    default:
      break;
  }
  va_end(args);
  return result;
}

// The usual way to raise a numbered error with its details. It overwrites all four data fields, so
// nothing from an earlier error can slip into this text; what each field must hold depends on the
// code, as laid down in error_message_text. On return the code in global_error is 0 unless the run
// is to end.
void raise_input_error(int code, const std::string& kind, const std::string& path, int v1, int v2) {
  global_error.file_kind = kind;
  global_error.file_path = path;
  global_error.value1 = v1;
  global_error.value2 = v2;
  global_error.code = code;
  report_error(&global_error);
}

// For errors whose wording is built by the caller. The text goes to stdout but not to the report
// file, and it must be printed first because report_error then adds the line end and, if terminate
// is set, the termination line.
void raise_own_message(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  raise_4000();
}

// Raises a fatal error without a text of its own: report_error writes just a line end and sets the
// mark, as 4000 is not among the warnings. The data fields keep the values of the previous error,
// which does no harm since no text reads them.
void raise_4000() {
  global_error.code = 4000;
  report_error(&global_error);
}

// Records an error without reporting it: nothing is printed and the code is not reset, so the
// caller can test it or pass global_error to report_error later. Only value1 is set besides the
// code and the mark; the kind, the path and value2 still belong to the previous error, so a code
// whose text uses them should go through raise_input_error.
void set_fatal_error(int code, int value1) {
  global_error.code = code;
  global_error.value1 = value1;
  global_error.fatal = 1;
}
