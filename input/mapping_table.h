// The mapping-table file (".cmt"): per-cell parameters given as tables of
// ids with rows of values, and index maps (grids of ids) that say which id
// each cell carries.
//
// File layout (lines; keywords compared case-sensitively, as prefixes):
//   WADRO_INDEX_MAP_TABLES                    header
//   INDEX_MAP "soil.idx" Soils                the index-map list (file, name)
//   ...
//   ROUGHNESS Soils                           a block: keyword, index-map name
//   NUM_IDS 3
//   (further keyword lines, e.g. NUM_SED)     skipped
//   ID   DESCRIPTION ...                      title line, ignored
//   1    grass ...            (col 87 on:)    0.035 ...  one row per id
//
// Rows: characters 1-6 the id, 7-86 a description, values from character 87.
// Every read opens the file afresh and scans it from the top. The readers of
// the blocks with rows of their own shape reuse the pieces declared here.
#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/file_object.h"
#include "core/text_reader.h"
#include "core/time_series.h"

// Block codes (what mapping_table_code gives for a line).
inline constexpr int block_none = 0;
inline constexpr int block_roughness = 1;
inline constexpr int block_interception = 2;
inline constexpr int block_retention = 3;
inline constexpr int block_green_ampt = 4;
inline constexpr int block_green_ampt_moisture = 5;
inline constexpr int block_richards_havercamp = 6;
inline constexpr int block_richards_brooks = 7;
inline constexpr int block_evapotranspiration = 8;
inline constexpr int block_sediments = 9;
inline constexpr int block_soil_erosion = 10;
inline constexpr int block_contaminants = 11;
inline constexpr int block_wetlands = 12;
inline constexpr int block_material_index = 13;
inline constexpr int block_overland_boundary = 14;
inline constexpr int block_time_series_index = 15;
inline constexpr int block_wells = 16;
inline constexpr int block_groundwater = 17;
inline constexpr int block_groundwater_boundary = 18;
inline constexpr int block_area_reduction = 19;
inline constexpr int block_nsm_n = 20;
inline constexpr int block_nsm_p = 21;
inline constexpr int block_nsm_c = 22;
inline constexpr int block_nsm_oth = 23;
inline constexpr int block_dispersion = 24;
inline constexpr int block_nsm_soil_c = 25;
inline constexpr int block_nsm_soil_n = 26;
inline constexpr int block_nsm_soil_p = 27;
inline constexpr int block_nsm_gw_n = 28;
inline constexpr int block_nsm_gw_p = 29;
inline constexpr int block_nsm_gw_oth = 30;
inline constexpr int block_nsm_soil_km = 31;
inline constexpr int block_nsm_soil_koc = 32;
inline constexpr int block_rough_exp = 33;
inline constexpr int block_ovr_flow_block = 34;
// The release rates of the soil nutrient pools (per day; the run reads the
// block itself, the check pass does not list it).
inline constexpr int block_nsm_soil_uptake = 35;
inline constexpr int block_num_ids = 137;
inline constexpr int block_index_map = 138;
inline constexpr int block_num_contam = 139;
inline constexpr int block_num_sed = 140;
inline constexpr int block_multi_layer_soil = 201;
inline constexpr int block_rating_curves = 202;
inline constexpr int block_precip_conc = 50000;
inline constexpr int block_partition = 60000;

// The card that names the mapping-table file, for messages.
inline constexpr const char* mapping_table_card = "MAPPING_TABLE";
// The header word of the file (compared over its 22 characters).
inline constexpr const char* mapping_table_header = "WADRO_INDEX_MAP_TABLES";
// Character (counted from 1) where the values of a table row begin, and
// the last character of the id field.
inline constexpr int table_value_column = 87;
inline constexpr int table_id_width = 6;
// Largest table id (and so largest index-map id) a table may use.
inline constexpr int max_table_id = 10000;
// Most value columns a generic block has (GREEN_AMPT_INFILTRATION).
inline constexpr int max_mapping_columns = 7;
// Blocks the check pass examines (slots of mapping_block_found).
inline constexpr int mapping_block_count = 33;

// One INDEX_MAP line: the map's name (as written, quotes included) and its
// file name. The list of a search holds the last line first.
struct index_map_entry {
  std::string name;
  std::string file_name;
};

// The value-column targets of a generic block: target k-1 receives column k;
// an empty span skips its column. Each target is indexed from 1 with one
// element per active cell.
using mapping_targets = std::array<std::span<double>, max_mapping_columns>;

// The rows of one block: ids ("Table IDs") and values ("Table Data",
// [row][column], both 1-based), with the largest id met.
struct mapping_table_rows {
  std::vector<int> ids;
  block_2d<double> values;
  int count = 0;       // rows
  int columns = 0;     // values per row
  int largest_id = 0;
  // Where the rows came from, for messages: the file, the card that names
  // it, and the line of each row (1-based like the rows).
  std::string file;
  std::string card = mapping_table_card;
  std::vector<int> lines;
};

// The physical range of one value column of a table: a row whose value lies
// outside [lo, hi] (above lo only, when lo_open) is refused, naming the
// column and the rule. A column without a name is not checked.
struct column_range {
  const char* name = nullptr;
  double lo = 0.0;
  double hi = 0.0;
  const char* rule = "";
  bool lo_open = false;
};

// A check of whole rows, for a table whose columns depend on each other
// (the meaning of a value chosen by another column of its row): refuses the
// first row that fails, naming the file, line, row, id, column and value
// (code 4000). False then.
using table_row_check = bool (*)(const mapping_table_rows& rows, const std::string& table_name);

// ---------------------------------------------------------------------------
// Keywords
// ---------------------------------------------------------------------------

// Code of the keyword the line begins with (first match in the fixed test
// order, ROUGHNESS first), 0 for none.
int mapping_table_code(const std::string& line);
// The keyword of a code (the table name used in messages); "" for unknown.
void mapping_table_name(int code, std::string& name);
std::string mapping_table_name(int code);
// Values per row of a generic block (the width used by the block readers of
// their own for codes 4, 6, 7, 11, 12, 16); 0 where rows have another shape.
int mapping_table_columns(int code);
// True when the line begins with the file's header word (after blanks; the
// file opens after a byte-order mark).
bool is_mapping_table_header(const std::string& line);

// ---------------------------------------------------------------------------
// Finding a block
// ---------------------------------------------------------------------------

// On an open file at its start: checks the header, collects the INDEX_MAP
// list, then reads lines until the block's keyword line. 1 when found (for
// blocks with an index map: and its name matched an INDEX_MAP entry exactly,
// giving index_map_file), else 0. The file is left after the keyword line.
// TIME_SERIES_INDEX, CONTAMINANT_TRANSPORT, SEDIMENTS and RATINGCURVES have
// no index map: for them the keyword line alone is the block.
int find_mapping_block(file_object& f, int code, std::string& index_map_file);
// The same, also handing back the INDEX_MAP list (last line first) and the
// block's keyword line; for readers that match names themselves.
int find_mapping_block(file_object& f, int code, std::string& index_map_file,
                       std::vector<index_map_entry>& list, std::string& keyword_line);
// The common start of the blocks with an index map: opens path, finds the
// block and reads its NUM_IDS line. The number of rows; 0 after the error
// (64 the file, 66 block missing or NUM_IDS 0, or a NUM_IDS the file cannot
// hold), the file closed then.
int open_mapping_block(file_object& f, const std::string& path, int code, std::string& index_map_file);
// After a search of find_mapping_block: the error that names the cause when
// the block was found but its index-map name is none that the INDEX_MAP lines
// give (listing the names they give); "" otherwise.
std::string unlisted_index_map_message(const std::string& path, int code, const std::vector<index_map_entry>& list,
                                       const std::string& keyword_line, const std::string& index_map_file);
// An index-map name as it is compared: without the blanks and tabs around
// it and without one pair of double quotes around it ("Land use" and
// Land use are one name; case and inner blanks count).
std::string index_map_name(const std::string& name);
// The first entry of the list whose name equals name (both as
// index_map_name gives them), or null.
const index_map_entry* find_index_map(const std::vector<index_map_entry>& list, const std::string& name);
// The index-map name of a keyword line: from its second blank-separated
// word to the end of the line ("" when there is none).
std::string block_map_name(const std::string& keyword_line);

// ---------------------------------------------------------------------------
// Lines inside a block
// ---------------------------------------------------------------------------

// Whether the mapping-table file at `path` holds a line beginning with the
// keyword of `code` (a block's keyword line), whatever the block's count or
// index map. False when the file does not open.
bool mapping_file_has_block(const std::string& path, int code);
// Whether the block of `code` in the mapping-table file at `path` opens with
// the count line of `count_code` giving exactly 0 ("NUM_CONTAM 0"). False
// when the file does not open, has no such block, or the line gives another
// count or none.
bool mapping_block_count_is_zero(const std::string& path, int code, int count_code);
// Read one line; the number after NUM_IDS (NUM_SED, NUM_CONTAM) when the line
// is that keyword's line, else 0 (also at the end of the file); -1 after the
// error when the rest of the file cannot hold that many rows or values.
// A count that is not a whole number of 0 or more (a word, nan, 2.5, 2^31)
// is refused naming the file (as `card` names it), the line and the token:
// -1 after the error.
int read_num_ids(file_object& f, const std::string& card = mapping_table_card);
int read_num_sed(file_object& f, const std::string& card = mapping_table_card);
int read_num_contam(file_object& f, const std::string& card = mapping_table_card);
// The same on a line already read from f (the line last read): the count
// after the keyword of code, 0 when the line is not that keyword's line or
// gives no count, -1 after the error.
int checked_keyword_count(const std::string& line, int code, file_object& f, const std::string& card);
// Number of the line last read from f: the line breaks before the current
// position, one more when the last line read has none. 0 at the start.
int lines_read(file_object& f);
// The place of a line in a message: "mapping table file <file> (card
// <card>), line <n>".
std::string mapping_table_place(const std::string& file, const std::string& card, int line);
// The same on a line already read: the integer after the keyword when the
// line begins with the keyword of code (block_num_ids, ...), else 0.
int keyword_count(const std::string& line, int code);
// Reads lines while each begins with a keyword; the first that does not
// (the title line) is consumed too. The end of the file ends the skip.
void skip_to_table_rows(file_object& f);
// The same, refusing a title line that is a row of the table (the title was
// left out, so the first row would be lost): false after the error, which
// names the table.
bool skip_to_table_rows_checked(file_object& f, const std::string& table, const std::string& card = mapping_table_card);
// The same, starting with a line already read (it counts as the first line
// of the skip).
void skip_to_table_rows(file_object& f, const std::string& first_line);

// Cuts one row line: id from characters 1-6, then up to `columns` values
// from character 87 into values[1..columns] (values must have columns + 1
// elements; missing values are left as they are). 1 when the id and every
// value were read, 0 at the first that was not (the line ends early, or no
// id), -1 at a value that is not a number, at a number after the last
// column (a decimal comma: "0,30" is two numbers) and at a number that
// begins before character 87 and runs into it. Never reads past the line.
int cut_table_row(const std::string& line, int& id, int columns, std::span<double> values);
// The values of a row line from character 87 into values[1..columns]
// (values must have columns + 1 elements), as the generic blocks read them:
// the number given (at most `columns`), or -1 with `problem` saying which
// token is wrong and why (a value that is no number, a number after the
// last column, a number that runs across character 87).
int table_row_values(const std::string& line, int columns, std::span<double> values, std::string& problem);
// The id of a row line (characters 1-6, blanks allowed around it). 1 when
// it is a whole number, else 0 (id is then 0).
int parse_table_id(const std::string& line, int& id);
// The first word after the id field of a row line ("" when there is none).
std::string table_row_word(const std::string& line);
// Reads one line and cuts it: 1 as above, else 0 (also at the end of the
// file, where id is 0).
int read_table_row(file_object& f, int& id, int columns, std::span<double> values);

// Allocates n rows of `columns` zeroed values ("Table IDs", "Table Data").
// An allocation failure is fatal: false.
bool allocate_table_rows(mapping_table_rows& rows, int n, int columns);
// Reads rows.count rows and checks them: the end of the file before the
// last row, a row without an id, a value that is not a finite number (a
// word, nan, inf, 1e999, 12abc, 0x10), a number after the row's last column
// (words after it are allowed), a number that begins before character 87
// and runs into it, an id below 1 or above max_table_id, and an
// id that an earlier row already gave are each refused with a message naming
// the file, its card, the line, the table and the token (code 4000,
// reported): false. A row that ends early keeps zeros (with a warning).
// Sets rows.largest_id, rows.file and rows.lines.
bool read_table_rows(file_object& f, mapping_table_rows& rows, const std::string& table_name);
// Refuses the first row whose value of a checked column lies outside its
// range (ranges[k - 1] for column k), naming the file, line, row, id, column
// and value (code 4000): false then.
bool check_table_ranges(const mapping_table_rows& rows, const std::string& table_name,
                        std::span<const column_range> ranges);

// ---------------------------------------------------------------------------
// Index maps and value spreading
// ---------------------------------------------------------------------------

// Reads the index map of a block into id_grid ([expected_rows][expected_cols],
// zeroed by the caller; inactive cells keep 0, but for a map where
// `zero_allowed`, which keeps there the values of 1 to largest_id). Every
// active cell must hold an id of 1 to largest_id (code 71 names its row and
// column), or 0 where `zero_allowed` (the well map: no well in the cell);
// an inactive cell may hold any whole number. Category
// lines go to the summary file and, unless quiet, the console. Failures set
// and report codes 70 to 74 (or 4000 for an unreadable header or a token
// that is not a whole number). A header larger than the model grid is
// refused before anything is stored. 1 on success, else 0.
int read_table_index_map(file_object& f, const std::string& name, double& north, double& south, double& east,
                         double& west, int& rows, int& cols, std::span<const int> mask, block_2d<int>& id_grid,
                         int largest_id, int expected_rows, int expected_cols, file_object& summary, int quiet,
                         bool zero_allowed = false);
// Opens the block's index map file and reads it with read_table_index_map
// (code 65 when it does not open). 1 on success, else 0 after the error.
int read_block_index_map(const std::string& map_file, double& north, double& south, double& east, double& west,
                         int& rows, int& cols, std::span<const int> mask, block_2d<int>& id_grid, int largest_id,
                         int expected_rows, int expected_cols, file_object& summary, int quiet,
                         bool zero_allowed = false);
// Every id of the map's cells must have a row of the table, else the cell
// would silently get 0: an id no row lists is refused (code 4000, naming
// the map, the cell and the table). 1 when all are listed.
int check_listed_ids(const block_2d<int>& id_grid, const mapping_table_rows& rows, const std::string& map_file,
                     const std::string& table);
// The value of each id from column `column` of the rows, at lookup[id]
// (0 for an id no row lists; a later row with the same id wins).
void values_by_id(const mapping_table_rows& rows, int column, std::vector<double>& lookup);
// Spreads column `column` of the rows over the cells: walks id_grid row by
// row and stores, for every cell with a non-zero id, the value of that id's
// row (a later duplicate wins) at the target's next element from 1.
// lookup is a work array (resized here). Stops at the end of the target.
void spread_table_column(const mapping_table_rows& rows, int column, const block_2d<int>& id_grid,
                         std::span<double> target, std::vector<double>& lookup);

// ---------------------------------------------------------------------------
// Whole blocks
// ---------------------------------------------------------------------------

// Reads a generic block (see mapping_table_columns) and spreads its columns
// over the targets. 1 on success; 0 on failure, after the error was set and
// reported (64 the file, 65 the index map, 66 block missing or NUM_IDS 0,
// 70-74 the index map; 4000 with its own message for NUM_IDS above
// max_table_id, a bad row, a row value outside the range of its column
// in `ranges`, a row that `row_check` refuses, or an index-map id that no
// row lists). For codes 20 to 24
// with constituent_count > 0 a PRECIP_CONC line after NUM_IDS fills
// precip_conc[1..count]: each value must be a finite number of 0 or more,
// and every one of them must be given. Reads the time-series index first
// when this run has not.
int read_mapping_table(time_series_store& series, int quiet, int index_maps_off, const std::string& path, int code,
                       const mapping_targets& targets, double& north, double& south, double& east, double& west,
                       int& rows, int& cols, std::span<const int> mask, int expected_rows, int expected_cols,
                       file_object& summary, int constituent_count, std::span<double> precip_conc,
                       std::span<const column_range> ranges = {}, table_row_check row_check = nullptr);

// Builds the run's time-series index list from the TIME_SERIES_INDEX block
// (newest row first in the list). A series is bound by exact name when one
// has it, else by the first whose name begins with the given one. Marks the
// index as read for this run. 1 on success, 0 on failure.
int read_time_series_index(time_series_store& series, const std::string& path);
// read_time_series_index unless this run already read the index (the
// store's index_read): 0 only when that read failed fatally.
int read_time_series_index_once(time_series_store& series, const std::string& path);

// ---------------------------------------------------------------------------
// The check pass
// ---------------------------------------------------------------------------

// The block codes of the check pass in slot order, and their labels.
extern const std::array<int, mapping_block_count> checked_block_codes;
extern const std::array<const char*, mapping_block_count> checked_block_labels;
// The dots that fill a label of a check line out to check_label_width
// characters (none for a longer label).
inline constexpr std::size_t check_label_width = 35;
std::string check_label_dots(const std::string& label);
// Slot of a code in mapping_block_found, -1 when the pass does not check it.
int mapping_block_slot(int code);
// Sets found[slot] for every block of the pass, printing one line per block
// unless quiet. A file that does not open: code 64, reported.
void check_mapping_tables(const std::string& path, std::array<int, mapping_block_count>& found,
                          int index_maps_off, int quiet);
// One block of the pass: 1 when present (with a readable index map where it
// has one), else 0.
int check_mapping_block(const std::string& path, int code, int index_maps_off);
