// The run's file table: every input and output file that the project's cards
// switched on is opened once, in one fixed order, into its own file object of
// the model, before any grid is read.
#pragma once
#include <string>
#include <vector>

#include "core/errors.h"
#include "run/model.h"

// One row of the table. A row is tried only when `when` holds. It either
// opens the file named by `path` with `mode` into `file`, or (when `action`
// is set) runs that step instead. A failed open puts `role` and the path
// into the error record with `code` and stops the table, unless the run can
// do without the file (`accepted` says so, or the mapping table gives the
// row's `block`) or `keep_going` is set (the error is left standing and the
// table goes on).
struct run_file_row {
  int number = 0;  // position in the table
  bool (*when)(const model& m) = nullptr;
  const std::string& (*path)(const model& m) = nullptr;
  const char* mode = "r";
  file_object model::*file = nullptr;
  const char* role = "";
  int code = 4;
  bool (*accepted)(const model& m) = nullptr;
  // A map the mapping table can give instead: its block (when the table
  // gives it, the file is not needed) and the card that names the map file.
  // With no name given, the failure names the card, or the mapping table's
  // own fault. Rows without a block may name their card too: a file that no
  // card named is refused with a message naming the card (or the role),
  // never as a failed open of an empty file name.
  int block = 0;
  const char* card = nullptr;
  bool keep_going = false;
  // Fills file_kind and file_path (given the opened path) where the row
  // reports otherwise than with its role and path.
  void (*report)(const model& m, const std::string& path, error_record& rec) = nullptr;
  void (*before)(model& m) = nullptr;  // runs before the open
  void (*after)(model& m) = nullptr;   // runs after a successful open
  bool (*action)(model& m) = nullptr;  // a step in place of an open; false stops the table
};

// The rows in their order.
const std::vector<run_file_row>& run_file_table();

// Opens the run's files row by row. Before any is opened, every file the
// table would read is looked at: one whose header is that of a GIS ASCII
// grid (ncols, nrows, ...) stops the run (code 4000) with a message naming
// its card and saying what the header must be. The first failure (beside
// the two hotstart inputs that let the table go on) fills the error record
// (code, fatal, file_kind, file_path) and ends the table; files opened
// before stay open for the end-of-run closing.
void open_run_files(model& m);

// The nutrient model's channel outputs: total nitrogen, Kjeldahl nitrogen
// and phosphorus, then the concentration and mass files of each water-column
// species that asks for hydrograph-style output.
void open_nsm_channel_outputs(model& m);
