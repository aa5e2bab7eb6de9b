// The error reporter: every code's exact message on the console and in the
// summary file, the warning codes, and the record's state after a report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace {

// The message of every code with text; <KIND>, <PATH>, <V1> and <V2> stand
// for the record's slots.
const std::map<int, std::string>& expected_messages() {
  // The table is built once, on the first call, and later calls reuse it. The texts are compared
  // byte for byte, so spaces before a line break, indents and spelling all count. Some entries,
  // such as 61, 77 and 86, end without a line break, and the report must then end without one too.
  // The line break that comes before a message is not stored here; expected_text adds it.
  static const std::map<int, std::string> table = {
      {1, "Error: Can't open file debug.out\n"},
      {2, "Error: You must give the name of a valid WADRO project file as a command line\nargument.\n"},
      {3, "Error: The specified project file was not found.\n"},
      {4, "Error: Unable to open <KIND> file.\n  (File: <PATH>)\n"},
      {5, "Error: WADRO not compiled with QERN, but QERN file format specified\n"},
      {6, "Error: You have specified both spatially-varied and uniform Manning roughness\nusing both the ROUGHNESS and MANNING_N project file cards.  Only one of\nthese may be specified.  Select only one option.\n"},
      {7, "Error: You have specified both the Penman Montieth and Deardorff\nevapo-transpiration calculation methods.  Only one may be \nspecified for long-term simulations.  Select only one method.\n"},
      {8, "Error: You have specified two of either the Surface Airways, SAMSON, or TUL\nhydromet. file input type.  Only one file type may be specified for GINT-\nterm simulations.  Select only one method.  Check your project file.\n"},
      {9, "Error: You have specified neither the Penman Montieth or Deardorff\nevapo-transpiration calculation methods.  One method must be \nspecified for long-term simulations.  Select only one method.\n"},
      {10, "Error: You have specified both a rain gage file, and uniform rainfall\noptions.  These options are mutually exclusive.  Please select\nonly one option.\n"},
      {11, "Error: You have an error in your input due to one of the following:\n\n - You have not specified a precipitation card in your project file.\n   One of either PRECIP_UNIF or PRECIP_FILE must be specified.\n   The PRECIP_FILE card must be followed by the name of the precipitation\n   input data file.  If PRECIP_UNIF is specified, then the RAIN_DURATION\n   and RAIN_INTENSITY cards must also be given, followed by the proper values\n - You have specified spatially-uniform rainfall with either a zero\n   rate or duration.  Please check that your rain rate in mm/h or\n   rain duration in minutes are both non-zero.\n"},
      {12, "Error: The number of X-windows plot ordinates <V1> is greater than the dimension of the array <V2>\n"},
      {13, "Error: The project file specifies X-Windows plotting, but does not specify what to plot.\nYou must include one or more of the following cards: XRAIN, XDEPTH, or XINFDEP\n"},
      {14, "Warning: X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of channel flow depth, but does\nnot specify a channel routing method card.  This plotting routine\ncan only plot channel flow depth when using channel routing.  Plotting of\nchannel flow depth disabled.\nYou must include the one of the following cards: CHAN_EXPLIC to enable\nplotting of channel flow depth in an X-window.\n\n"},
      {15, "Error: The project file specifies X-Windows plotting, but does not specify how often to plot.\nYou must include the following card: X_FREQ  N, where N is the plotting frequency.\n"},
      {16, "Warning: X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of infiltrated depth, but does\nnot specify an infiltration method card.  This plotting routine\ncurrently only plots infiltrated depth when using the Green & Ampt or\nGreen & Ampt with redistribution methods.  Plotting of infiltrated depth\ndisabled.\nYou must include the one of the following cards: INF_REDIST or GREEN_AMPT\nto enable plotting of infiltrated depth in an X-window.\n\n"},
      {17, "X-Windows Graphics Warning:\nThe project file specifies X-Windows plotting of soil surface moisture, but\ndoes not specify an infiltration method card.  This plotting routine\ncurrently plots soil surface water content when using the Green & Ampt,\nGreen & Ampt with redistribution or Richards Equation.  Plotting of soil\nsurface water content disabled.\nYou must include the one of the following cards: INF_REDIST, GREEN_AMPT\nor INF_RICHARDS to enable plotting of surface water content in an X-window.\n\n"},
      {18, "Error: The project file specifies both plotting of cumulative infiltrated depth via the\nXINFDEP card and plotting of soil surface water content via the XSURF card.\nOnly one of the cards may be present in the project, because they are drawn\nin the same region of the X-Window.  Remove one of the cards.\n"},
      {19, "Error: Either your XWIN_WIDTH is less than 750 or XWIN_HEIGHT is less than 500 pixels.\nThese are the minimum values that allow legible plotting in the X-Window.  Make\nthe values in your project file at least as large as these lower limits.\nAdvanced apologies to those executing this program on a Palm Pilot.\n"},
      {20, "Error: For long-term simulations, you must specify the redistribution form\nof the Green and Ampt infiltration equation.  Redistribution requires\nvalues of pore distribution index and residual saturation in addition\nto the 4 standard Green and Ampt parameters (hydraulic conductivity,\ncapillary head, porosity, and initial soil moisture content).\n\nChange the infiltration option to Green & Ampt with redistribution\nand specify the 6 required parameters.\n"},
      {21, "Error: Albedo values not specified for long term simulation. Check project file.\n"},
      {22, "Error: Vegetation height values not specified for Penman-Montieth long term simulation.\n Check project file.\n"},
      {23, "Error: Transmission coeff. values not specified for Penman-Montieth long term simulation.\n Check project file.\n"},
      {24, "Error: tomatal resistance values not specified for Penman-Montieth long term simulation.\n Check project file.\n"},
      {25, "Error: Wilting point values not specified for Penman-Montieth long term simulation.\n Check project file.\n"},
      {26, "Error: You have specified both Green and Ampt and multi-layered\nsoil infiltration.  Please select only one in the \nproject file.\n"},
      {27, "Error: You have specified both redistribution and multi-layered\nsoil infiltration.  Please select only one in the \nproject file. \n"},
      {28, "Error: You have specified both Green and Ampt and Richards\nsoil infiltration.  Please select only one in the \nproject file. \n"},
      {29, "Error: You have specified both Green and Ampt and Richards\nsoil infiltration.  Please select only one in the \nproject file. \n"},
      {30, "Error: You have specified both redistribution and Richards\nsoil infiltration.  Please select only one in the \nproject file. \n"},
      {31, "Error: You have specified both Layered Soil and Richards\nsoil infiltration.  Please select only one in the \nproject file. \n"},
      {32, "Error: Groundwater cell vertical grid size not specified in project file.\nIf you are simulating the influence of the water table on Richards\nequation, you must put the AQUIFER_DELTA_Z card in the project file.\n"},
      {33, "Error: You have chosen both Green and Ampt and Redististribution\nChoose one or the other and try again\n"},
      {34, "Error: Both the drain and backwater channel initialization methods have been\nselected.  Only one method may be specified. \n"},
      {35, "Error: Preissmann implicit channel routing is not supported by WADRO.\nSelect explicit channel routing method. \n"},
      {36, "Error: Both the implicit and explicit channel routing methods have been\nselected.  Only one method may be specified. \n"},
      {37, "Error: Both the explicit and mesh channel routing methods have been\nselected.  Only one method may be specified.  Program terminated\n"},
      {38, "You have specified both spatially-varied and uniform porosity for\ngroundwater soil using both the gw_unif_porosity and gw_porosity_map\nproject file cards. Only one of these may be specified.\nSelect only one option.\n"},
      {39, "Warning: You have specified neither spatially-varied, uniform, or mapping table porosity for\ngroundwater soil without using both the gw_unif_porosity and\ngw_porosity_map project file cards. Groundwater porosities will be the.\nsame as those in the last layer of your soil input table.\n"},
      {40, "You have specified both spatially-varied and uniform hydraulic\nconductivity for groundwater soil using both the gw_unif_hycond and\ngw_hycond_map project file cards. Only one of these may be specified.\nSelect only one option.\n"},
      {41, "Warning: You have specified neither spatially-varied, uniform, or mapping table hydraulic \nconductivity for groundwater soil without using both the gw_unif_hycond\nand gw_hycond_map project file cards. Groundwater hydraulic conductivies \nwill be taken from the soil input table.\n"},
      {42, "Error: You have specified both groundwater routing and Sacramento soil moisture\naccounting.  These two methods are mutually-exclusive.  Use one or the other.\n"},
      {43, "Error: You have specified that WADRO is being run within ZEL, but you did\nnot specify the model(s) that are being co-run.  The present options are:\nOMBA.  If you want to run with OMBA for instance, you must place the OMBA\nproject file card in the project file. \n"},
      {44, "Error: WADRO is running within ZEL in event mode.  The ZEL_EVENT_NUM card\nwas placed in the WADRO project file without an argument.  The\nZEL_EVENT_NUM card must be followed by a GINT int argument that specifies\nthe event number to be simulated.  If 'ZEL_EVENT_NUM 0' is specified,\nthen WADRO writes out all available precip. events into the file named\nZEL_PRECIP.SUM, and terminates.  If the ZEL_EVENT_NUM argument is greater than\n0, then that particular event is simulated.  Check the project file. \n"},
      {45, "Error: Groundwater simulations in WADRO within the ZEL environment\nare not yet supported. \n"},
      {46, "Error: You have specified that WADRO is being run with OMBA, but you did\nnot specify that WADRO is being run within the ZEL environment.\nWADRO only runs with OMBA in the ZEL environment.  You must place the\nZEL project file card in the project file, and pay close attention to\nstart-up conditions. (e.g. ZEL_EVENT_NUM card). \n"},
      {47, "Error: Unable to open QERN data source <KIND>, <PATH>.\n"},
      {48, "Error: Can't open theta location output file: <PATH>\nYou specify the name of the output file which will contain the soil moisture\nordinates at the points specified in the file <KIND>\nThis is done by using the OUT_THETA_LOCATION card in the project file.\n"},
      {49, "Error: Can't open concentration location output file: <KIND>\nYou specify the name of the output file which will contain the concentration\nordinates at the points specified in the file <PATH>\nThis is done by using the OUT_CON_LOCATION card in the project file.\n"},
      {50, "Error: Can't open depth location output file: <KIND>\nYou specify the name of the output file which will contain the depth\nordinates at the points specified in the file <PATH>\nThis is done by using the OUT_DEP_LOCATION card in the project file.\n"},
      {51, "Error: Can't open hydrograph location output file: <KIND>\nYou specify the name of the output file which will contain the hydrograph\nordinates at the points specified in the file <PATH>\nThis is done by using the OUT_HYD_LOCATION card in the project file.\n"},
      {52, "Error: Time step is 0 seconds.\n"},
      {53, "Error: Time step is greater than 60 seconds.\n"},
      {54, "Error: The time step (<V1>) must be evenly divisible into 60 seconds.\n"},
      {55, "Warning: Write hydrograph time step not specified, defaulting to 1 hour.\n"},
      {56, "Error: Outlet slope not specified.\n"},
      {57, "Error: Latitude and longitude of basin centroid required for long-term simulations.\nSpecify these in the project file using keywords 'latitude' and 'longitude'\n"},
      {58, "Error: GMT time offset required for long-term simulations.\nSpecify the offset in the project file using keyword 'GMT'\n"},
      {59, "Error: Can't open output file: <PATH>\n"},
      {60, "Error: Unable to open the QERN file <PATH> for output.\n"},
      {61, "Error: Unable to open output data set group <PATH> for writing in the grid <KIND> of the QERN file."},
      {62, "Error: Unable to create <PATH> map in the QERN file\n"},
      {63, "Error: Unable to open output data set group <PATH> for writing in the stream <KIND> of the QERN file."},
      {64, "Unable to open Mapping Table file: <PATH>\n"},
      {65, "Unable to open index file <PATH>\n"},
      {66, "Problem reading mapping table file -- no entries found in table <KIND> (NUM_IDS is 0)\n"},
      {67, "There is a problem with the wetlands index map.  It contains\n<V1> ID's, while the mapping table file contains <V2> ID's.\nThe index map and mapping table file must have the same number\nof ID's. \n"},
      {68, "The number of wetland ids specified in the master table file \nis over 300!  This is highly unusual.  I'm bombing... in a   \ndazed and confused state.  So many wetlands!\n"},
      {69, "Error reading the contaminant transport tables in the mapping table file.\n"},
      {70, "Unexpected end of file in file: <PATH>\n"},
      {71, "Index ID exceeds table limit, file: <PATH> [row <V1>:col <V2>]\n"},
      {72, "Incorrect number of rows and columns in map: <PATH>\n"},
      {73, "Incorrect number of rows in map: <PATH>\n"},
      {74, "Incorrect number of columns in map: <PATH>\n"},
      {75, "Error: There were <V1> errors trying to open the nutrient output files.\nThe last error was: unable to open nutrient output file <PATH>.\n"},
      {76, "Error: unable to open the aquatic environment file <PATH>.\n"},
      {77, "Error: The header for the aquatic environment file is invalid or does not match \n the current version. \n The aquatic environment file specified is: <PATH>\n The header should be : <KIND>"},
      {78, "Error: An index [<V1>] in the aquatic environment table is greater than the\nnumber of IDs specified [<V2>]\n"},
      {79, "Error: The NUTRIENTS card in the project file must be specified before the <KIND> card\n"},
      {80, "Error: Unable to open the nutrient file <PATH>\n"},
      {81, "Error: Unable to open the overland Aquatic Environment map.\n"},
      {82, "Error: Unable to open the nutrient summary file\n"},
      {83, "Error: Unable to open the overland pump file\n"},
      {84, "Error: The OV_BOUNDARY card has been specified in the project file but the \n       OVERLAND_BOUNDARY table was not found...\n"},
      {85, "Error: Incorrect usage of the RATING_CURVE card. It should be STRUCTTYPE RATING_CURVE \"elev series name\"\nThe elevation series is missing\n"},
      {86, "Error: The elevation series for a RATING_CURVE card is not found. Make sure that the elevation series\n file is in the project file before the channel input file and that the elevation series is defined."},
      {87, "Error: Incorrect usage of the SCHEDULED_RELEASE card. It should be STRUCTTYPE SCHEDULED_RELEASE \"time series name\"\nThe time series is missing\n"},
      {88, "Error: The time series for a SCHEDULED_RELEASE card is not found. Make sure that the time series\n file is in the project file before the channel input file and that the time series is defined."},
      {89, "Error: Incorrect usage of the RULE_CURVE card. It should be STRUCTTYPE RULE_CURVE \"elev series name\"\nThe elevation series is missing\n"},
      {90, "Error: The elevation series for a RULE_CURVE card is not found. Make sure that the elevation series\n file is in the project file before the channel input file and that the elevation series is defined."},
      {91, "Error: The number of sediments specified in the SEDIMENTS table is <V1> while the number of sediments \nspecified in the SED_EROS_PROPS table is <V2>. The values must match.\n"},
      {92, "Error: Sediment transport specified but sediments table missing in the .cmt file.\n"},
      {93, "Error: Unable to read the soil erosion properties table from mapping table file\n"},
      {94, "Error: 0.0 values for roughness found. Check the roughness map/table\n"},
      {95, "Warning: There are no segments in the Q3 segment map.\n"},
      {96, "Warning: The WADRO to Q3 internal segment flux option is turned on\nBut there are no segments in the Q3 segment map or in the link-node to segment file.\n"},
      {97, "Error: In the Q3 internal stream flux to segment file, some link/node pairs \nrefer to a segment of 0 or a segment that is not in the segment map file.\n"},
      {98, "Error: Unable to open the Q3 internal flux output file [<PATH>].\n"},
      {99, "Too many super-junctions (>1000!) in superlink.  Your network is too large.\n"},
      {100, "Too many nodes (>50!) in one link in superlink.  Your network is too large.\n"},
      {101, "Too many superlinks (>1000!) in superlink.  Your network is too large.\n"},
      {102, "Error in creating radar mapping to grid.\n"},
      {103, "Error: unable to read value for CALIB_COMP_DATA. Please provide one of DAILY, EVENT. \n"},
      {104, "Error: unable to read value for CALIB_OBJ_FUNC. Please provide one of RMSE, HMLE. \n"},
      {105, "Error: Calibration is turned on but one or more values for CALIB_COMP_DATA, CALIB_OBJ_FUNC are invalid.\n"},
      {106, "Error: Unable to calibration observed data file (CALIB_OBS_DATA) : <PATH>.\n"},
      {107, "Error: Invalid header line in the observed data file. Should be OBS_DATA_FILE.\n"},
      {108, "Error: Invalid NUM_LOCATIONS line in the observed data file. \nIt should be the second line in the file.\n"},
      {109, "Error: Invalid NUM_DATA_POINTS line in the observed data file. \nIt should be the third line in the file.\n"},
      {110, "Error: The number of output locations in the observed data file \ndoes not match the number of output locations in the outlet \nhydrograph file.\n"},
      {111, "Error: Invalid data line in the observed data file. Check file.\n"},
      {112, "Error: More event/daily values in the observed data file than specified by the NUM_DATA_POINTS value. Check file.\n"},
      {113, "Error: A location number is not valid in the observed data file. Check file.\n"},
      {114, "Error: Reached end of observed data file before finding all of the data values. Check file.\n"},
      {115, "Unable to open stream map file <PATH>\n"},
      {116, "Stream map file does not use correct header (file: <PATH>)\n"},
      {117, "NLINKS or MAXNODES card in stream map file does not match channel input file (file: <PATH>)\n"},
      {118, "Error reading data from stream map file. Check to make sure that the correct number of \ndata points exist for each link. (file: <PATH>)\n"},
      {119, "Error: Nutrient constituent to use mapping table for input value but no mapping table exists (Grid): <KIND>\n"},
      {120, "Error: Nutrient constituent to use mapping table for input value but no mapping table exists (Stream): <KIND>\n"},
      {121, "Error: Unable to open the stream Aquatic Environment map.\n"},
      {122, "no convergence in culvert critical depth routine\n"},
      {123, "arch culverts not yet supported in subroutine crit_calc() \n"},
      {124, "Root must be bracketed in ZBRENT\n"},
      {125, "Error: The number of contaminants is not a positive value.\n"},
      {126, "Error: the mapping table for the groundwater table is not set up correctly. Check index map file names.\n"},
      {127, "Error: Stream head boundary time series (<KIND>) can not be found. Check project file.\n"},
      {128, "You are trying to simulate NSM soil dynamics without specifying a soil bulk density table.\n"},
      {130, "Error: unable to open the nutrient summary file.\n"},
      {131, "Error: Pipe invert must be above the bottom of the aquifer\n"},
      {132, "You are trying to simulate Richards' Equation soil dynamics but without using a valid soil type index map.\nIndex map filename = <PATH>\n"},
      {133, "Error: NaN error in groundwater tile exchange\n"},
      {134, "WADRO crashed during an update of Superlink, Check your Superlink/Supernode network/numbering <PATH>\n"},
      {135, "Error: observed data file improperly formatted.\n"},
      {136, "You are trying to simulate MLGA soil dynamics but without using a valid soil type index map.\nIndex map filename = <PATH>\n"},
  };
  // The returned reference stays valid until the program ends because the table is static.
  // expected_text relies on this when it keeps an iterator from one call and compares it with
  // end() from another.
  return table;
}

// Quotes and a %s sit in the text on purpose: if the slot were ever used as a printf format, the
// %s would be consumed and the output would no longer match.
const char* const sample_kind = "soil \"type\" %s kind";
// Holds a %d and, after C++ unescaping, one backslash before elev.asc. Both must come out
// unchanged in the console text and in the summary file.
const char* const sample_path = "/tmp/run %d/maps\\elev.asc";
// The two values differ, and the second is negative, so swapped slots or a lost minus sign change
// the text. Code 71, for instance, must end in [row 7:col -42].
const int sample_value1 = 7;
const int sample_value2 = -42;

// Works on its own copy of text, so the table entry stays as it is. from must not be empty: an
// empty string is found at every position and the loop would never end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    // pos still marks the start of the inserted text afterwards, so the next search begins at pos
    // + to.size() and does not look inside what was just put in. With "<V1> of <V1>" and "7", the
    // first pass gives "7 of <V1>", the search resumes at 1, finds the second one at 5 and ends
    // with "7 of 7".
    text.replace(pos, from.size(), to);
  }
  return text;
}

// Builds what one report of code must print when the record holds the sample slots. The cases are
// tested in order: no output at all for zero or negative codes, a lone line break for a positive
// code without an entry, and otherwise a line break followed by the filled-in message. The
// termination line is not part of it.
std::string expected_text(int code) {
  // Zero means that nothing was raised, and negative codes are treated alike: not even the leading
  // line break is expected.
  if (code <= 0) return "";
  auto it = expected_messages().find(code);
  // Reached for 129, 137 and 4000. The reporter still starts a new line for them, although it has
  // no text to put there.
  if (it == expected_messages().end()) return "\n";
  std::string text = it->second;
  // The sample texts contain none of the four placeholders, so the order of these replacements
  // does not change the result. A new sample text containing something like <V1> would break that.
  text = replace_all(text, "<KIND>", sample_kind);
  text = replace_all(text, "<PATH>", sample_path);
  text = replace_all(text, "<V1>", std::to_string(sample_value1));
  text = replace_all(text, "<V2>", std::to_string(sample_value2));
  // The leading line break separates a report from whatever the console or the summary file held
  // before it.
  return "\n" + text;
}

// Reads in binary mode so that line breaks are compared exactly as written. An empty file and one
// that can't be opened both give an empty string, so a comparison with "" does not show by itself
// that the file exists.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Gives each test its own directory and a fresh record. The reporter and print_message are steered
// by globals that outlive a test (global_error, report_file, pause_flag, output_mode,
// console_quiet, message_log_file), so TearDown puts them all back and the tests can run in any
// order. A test that wants a summary file must call open_summary itself; without that, reports go
// to the console only.
class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, and the test name keeps
    // the tests within one process apart. Process 1234 would use
    // wadro_errors_1234_PrintMessageModes for the last test.
    dir_ = std::filesystem::temp_directory_path() /
           ("wadro_errors_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids get reused, so a run that was killed may have left a directory of the same name.
    // remove_all accepts a path that does not exist, which is the normal case.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Replaces the whole record, so slots, terminate flag and fatal mark from earlier code can't
    // reach this test.
    global_error = error_record{};
  }
  void TearDown() override {
    // Runs after every test, including those that never opened the summary, so file_close has to
    // accept an object that is not open. It comes before remove_all so that the directory is not
    // deleted under an open file.
    file_close(summary_);
    // report_file points into this fixture, which gtest destroys after the test. Left set, it
    // would dangle and the next report would write through it.
    report_file = nullptr;
    global_error = error_record{};
    // gtest calls TearDown even when an ASSERT ended the test early, so resetting the modes here
    // also covers a test that stopped halfway with one of them changed.
    pause_flag = 0;
    output_mode = 0;
    console_quiet = false;
    message_log_file = nullptr;
    std::filesystem::remove_all(dir_);
  }
  // Creates an empty summary file and makes the reporter use it. Call it at most once per test,
  // since a second call would open over a stream that is still in use.
  void open_summary() {
    // A failing ASSERT returns from this helper only, not from the test that called it.
    // report_file is then left as it was, and the test goes on with console output alone.
    ASSERT_TRUE(file_open(summary_, (dir_ / "summary.txt").string(), "w"));
    report_file = &summary_;
  }
  std::string summary_text() {
    // The reporter writes through a buffered stream while read_file opens the file separately, so
    // the buffer has to be written out first or the end of the text would be missing. The stream
    // stays open, and more reports can follow.
    std::fflush(summary_.file);
    return read_file(dir_ / "summary.txt");
  }
  // Reports code with the sample slots; returns the console output.
  std::string report(int code, int terminate = 0) {
    // The code has to be set on each call because a report normally resets it to 0. fatal is
    // deliberately left alone here, so that a test can set it first and see what the report does
    // to it.
    global_error.code = code;
    global_error.terminate = terminate;
    // All slots are filled whatever the code is, so a message that prints the wrong slot shows the
    // wrong sample text instead of an empty one.
    global_error.value1 = sample_value1;
    global_error.value2 = sample_value2;
    global_error.file_kind = sample_kind;
    global_error.file_path = sample_path;
    ::testing::internal::CaptureStdout();
    report_error(&global_error);
    // Pushes the buffered text into the captured stream before it is collected.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  std::filesystem::path dir_;
  // report_file points at this object after open_summary, so it must live as long as any report of
  // the test.
  file_object summary_;
};

// Reports every code in turn, comparing the console after each one and the whole summary file at
// the end. It also checks what each report leaves in the record: the code cleared, and fatal set,
// cleared or untouched depending on the code.
TEST_F(ErrorsTest, GoldenMessagesOnConsoleAndSummary) {
  // A map keeps only one entry per key, so a number typed twice in the table lowers the size and
  // is caught here, before its missing neighbour is taken for a code without text.
  ASSERT_EQ(expected_messages().size(), 135u);  // 1 to 136 without 129
  open_summary();
  std::string all_expected;
  std::vector<int> codes;
  // Starts one below the first message and ends one above the last, so both edges are covered as
  // well as the gap at 129.
  for (int code = 0; code <= 137; ++code) codes.push_back(code);
  codes.push_back(-1);
  // A code far above the table, which must be handled as one without text and not as an index out
  // of range.
  codes.push_back(4000);
  for (int code : codes) {
    SCOPED_TRACE("code " + std::to_string(code));
    // Any value other than 0 and 1 would do, since those are the two results a report can leave.
    global_error.fatal = 5;  // shows whether the report touched it
    std::string console = report(code);
    EXPECT_EQ(console, expected_text(code));
    // Grows in the same order as the reports. Codes 0 and -1 add nothing, and 129, 137 and 4000
    // add one line break each.
    all_expected += expected_text(code);
    // Holds for -1 too: a negative code prints nothing but is still reset to 0.
    EXPECT_EQ(global_error.code, 0);
    if (code <= 0) {
      // With no error raised, the mark must keep its 5. Clearing it here would hide an earlier
      // fatal error from whoever looks at it later.
      EXPECT_EQ(global_error.fatal, 5);
    } else {
      // Codes without text count as errors: 129, 137 and 4000 all leave 1.
      EXPECT_EQ(global_error.fatal, is_warning_code(code) ? 0 : 1);
    }
  }
  // Comparing the file in one piece also catches reports in the wrong order, text written twice
  // and stray bytes between two messages.
  EXPECT_EQ(summary_text(), all_expected);
}

// Fixes which codes are warnings and checks that reporting one leaves a record with which the run
// can continue.
TEST_F(ErrorsTest, WarningCodesLeaveRunGoing) {
  // The wording does not decide: 38 and 40 lack the "Error:" prefix and are still errors, so a
  // code becomes a warning only through is_warning_code. A new warning has to be added here and in
  // the count below.
  const int warnings[] = {14, 16, 17, 39, 41, 55, 95, 96};
  int count = 0;
  // Counting over a wide range, below zero and past 4000 included, works together with the loop
  // below: eight codes in total, and these eight among them, means that no other code in the range
  // is a warning.
  for (int code = -5; code <= 4001; ++code) count += is_warning_code(code) ? 1 : 0;
  EXPECT_EQ(count, 8);
  for (int code : warnings) {
    EXPECT_TRUE(is_warning_code(code));
    global_error.fatal = 1;  // a warning clears what an earlier error left
    std::string console = report(code);
    EXPECT_EQ(global_error.fatal, 0) << code;
    EXPECT_EQ(global_error.code, 0) << code;
  }
  EXPECT_EQ(report(55), "\nWarning: Write hydrograph time step not specified, defaulting to 1 hour.\n");
}

// Checks that slot texts reach the output unchanged, that an empty path gets its own wording, and
// that long texts are not cut. It fills the record by hand because report() would overwrite the
// slots with the samples.
TEST_F(ErrorsTest, SlotsPrintedAsDataNotFormats) {
  global_error.value1 = 0;
  global_error.file_kind = "watershed mask";
  // Used as a format, %d and %s would read arguments that were never passed and %n would write
  // through one, so this path must only ever be printed as data.
  global_error.file_path = "C:%d%s%n\\x.asc";
  global_error.code = 4;
  ::testing::internal::CaptureStdout();
  report_error(&global_error);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nError: Unable to open watershed mask file.\n  (File: C:%d%s%n\\x.asc)\n");
  // A file no card named shows no empty name.
  const std::pair<int, std::string> unnamed[] = {
      {4, "\nError: Unable to open watershed mask file.\n  (No file name was given for it.)\n"},
      {64, "\nUnable to open Mapping Table file: no file name was given for it.\n"},
      {65, "\nUnable to open index file: no file name was given for it.\n"},
  };
  // file_kind keeps "watershed mask" from above, which is why code 4 still names the kind while
  // its file line changes. Codes 64 and 65 show no kind, only the sentence that replaces the path.
  for (const auto& [code, text] : unnamed) {
    global_error.file_path.clear();
    // Needed on every pass, because the previous report has set the code back to 0 and a report of
    // 0 prints nothing.
    global_error.code = code;
    ::testing::internal::CaptureStdout();
    report_error(&global_error);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), text);
  }
  // A long slot text is printed whole.
  std::string long_kind(100, 'k');
  // The expected text is built from the same 100 characters, so a copy into a shorter fixed buffer
  // would show up as a mismatch. Code 79 prints only this slot; the path is still empty from the
  // loop.
  global_error.file_kind = long_kind;
  global_error.code = 79;
  ::testing::internal::CaptureStdout();
  report_error(&global_error);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nError: The NUTRIENTS card in the project file must be specified before the " + long_kind +
                " card\n");
}

// Covers the two ways of having no usable summary: no object at all, and an object that is not
// open. In both cases the console text must be complete.
TEST_F(ErrorsTest, SummaryClosedOrMissingGetsConsoleOnly) {
  // Has to come before open_summary, which sets the pointer.
  EXPECT_EQ(report(3), "\nError: The specified project file was not found.\n");  // report_file null
  open_summary();
  std::fclose(summary_.file);  // closed object: report_file set but not open
  // fclose leaves the old stream pointer in the object. Initialising it again marks it as not
  // open, so that neither the report below nor file_close in TearDown uses the closed stream.
  file_init(summary_);
  EXPECT_EQ(report(52), "\nError: Time step is 0 seconds.\n");
  // open_summary created the file with mode "w", so it exists with no bytes in it, and the report
  // of 52 must not have added any.
  EXPECT_EQ(read_file(dir_ / "summary.txt"), "");
}

// With terminate set, the reporter still returns to its caller and does not end the process, which
// is what lets this test look at the record afterwards.
TEST_F(ErrorsTest, TerminatePathKeepsCodeAndPrintsConsoleOnly) {
  open_summary();
  // Code 54 prints value1, so the sample 7 appears in the text. The termination line follows the
  // message directly.
  std::string console = report(54, 1);
  EXPECT_EQ(console, "\nError: The time step (7) must be evenly divisible into 60 seconds.\nWADRO Terminated.\n");
  // Unlike a report without terminate, the code is not cleared here, so the caller can still tell
  // which error ended the run.
  EXPECT_EQ(global_error.code, 54);
  EXPECT_EQ(global_error.fatal, 1);
  // The summary gets the message but not the "WADRO Terminated." line.
  EXPECT_EQ(summary_text(), "\nError: The time step (7) must be evenly divisible into 60 seconds.\n");
  // A warning with terminate set is not fatal: no termination, code cleared.
  global_error.fatal = 0;
  // fatal was put back to 0 just above because the report of 54 had left it at 1. Whether the run
  // ends depends on the kind of code as well as on the flag, so terminate has no effect on warning
  // 55.
  console = report(55, 1);
  EXPECT_EQ(console.find("Terminated"), std::string::npos);
  EXPECT_EQ(global_error.code, 0);
  // 4000: the raiser printed its own text; only the line break is added.
  console = report(4000, 1);
  // The first line break is the usual one before a message; with no text after it, the termination
  // line comes next. The code stays 4000, as it did for 54.
  EXPECT_EQ(console, "\nWADRO Terminated.\n");
  EXPECT_EQ(global_error.code, 4000);
}

// Swaps the process's standard input for a small file, so that the wait for a key can be tested
// without a keyboard, and puts the real input back at the end.
TEST_F(ErrorsTest, PauseForKeyWaitsOnlyWhenFlagSet) {
  ::testing::internal::CaptureStderr();
  // The flag is still 0, so the call must return at once. It happens before the input is
  // redirected, and a read here would wait on the real standard input.
  pause_for_key();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // With the flag set: the prompt on stderr and one character read.
  const std::filesystem::path keys = dir_ / "keys.txt";
  { std::ofstream(keys) << "xy"; }
  // freopen closes the present standard input, so a duplicate of descriptor 0 is kept to restore
  // it from.
  const int saved_stdin = ::dup(0);
  // The key file was written and closed in the block above, so both characters are on disk by now.
  // Without this check, a failed freopen would leave no usable input for the reads below.
  ASSERT_NE(std::freopen(keys.string().c_str(), "r", stdin), nullptr);
  // Set only after the input has been redirected; otherwise the next call would wait for a real
  // key.
  pause_flag = 1;
  ::testing::internal::CaptureStderr();
  pause_for_key();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Program terminated.  Hit any key to continue.\n");
  // The file holds "xy" and the pause took the x. Getting y shows that exactly one character was
  // read, neither none nor the whole line.
  EXPECT_EQ(std::getchar(), 'y');
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
  // The end-of-file and error marks belong to the stream, not to the descriptor, so restoring
  // descriptor 0 does not remove them. Clearing them keeps later reads from failing because of the
  // key file.
  std::clearerr(stdin);
}

// Goes through the output modes one after another. The settings add up: console_quiet stays true
// from the second step to the end, so the HTML and log file steps also show that it does not
// silence them.
TEST_F(ErrorsTest, PrintMessageModes) {
  ::testing::internal::CaptureStdout();
  // The result is the number of characters after formatting: one line break, 34 characters up to
  // and including the space after the colon, the digit 3 and two line breaks make 38.
  int written = print_message("\nTotal times a value was replaced: %d\n\n", 3);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nTotal times a value was replaced: 3\n\n");
  EXPECT_EQ(written, 38);

  console_quiet = true;
  ::testing::internal::CaptureStdout();
  // A silenced message returns 0, the count of what was really written, not the length it would
  // have had.
  EXPECT_EQ(print_message("quiet %d\n", 1), 0);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  output_mode = 2;  // HTML ignores console_quiet
  ::testing::internal::CaptureStdout();
  // In mode 2 each line break becomes <br/> and no raw one remains, so the two in the format give
  // two tags.
  print_message("a\nb %d\n", 5);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "a<br/>b 5<br/>");

  output_mode = 1;
  const std::filesystem::path log = dir_ / "log.txt";
  // The test owns this stream: it opens and closes it, and print_message only writes to it while
  // mode 1 is on.
  message_log_file = std::fopen(log.string().c_str(), "w");
  ASSERT_NE(message_log_file, nullptr);
  print_message("log %s\n", "line");
  // Closing writes out the buffer, so read_file sees the whole line.
  std::fclose(message_log_file);
  // The global would otherwise keep pointing at a closed stream. It also sets up the last check.
  message_log_file = nullptr;
  EXPECT_EQ(read_file(log), "log line\n");
  // Mode 1 without a log file drops the message and returns 0; the null pointer must not be
  // written through.
  EXPECT_EQ(print_message("no log file\n"), 0);
}

}  // namespace
