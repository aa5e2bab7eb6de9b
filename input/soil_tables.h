// The layered soil tables: three soil layers per soil type for the
// multi-layer Green-Ampt scheme and the Richards-equation scheme, read from a
// file of their own or from a block of the mapping-table file into the
// soil-type records (`soil_type_params`, indexed by the soil id).
//
// A bad table (a soil id outside 1 to max_soil_types, a file that ends
// before its last soil type, a count or value that is missing or not a
// finite number of its kind, a negative conductivity or thickness, a water
// content outside [0, 1] or a saturated content of 0, a Richards layer with
// a node spacing that is not above 0, a cell whose soil type the table does
// not hold) prints its message (naming the file, its card and the line),
// sets the error record and reports it; the reader then returns at
// once and the caller tests global_error.fatal.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/file_object.h"
#include "input/input_state.h"

// Richards layer-line forms.
inline constexpr int richards_brooks = 1;
inline constexpr int richards_havercamp = 2;

// The multi-layer table as a file of its own: the number of soil ids, an
// unused integer, then per soil id its id line and three layer lines (nine
// values on layers 1 and 2, eight on layer 3; further values are ignored).
void read_layered_soil_file(file_object& f, std::vector<soil_type_record>& types);

// The same table as the MULTI_LAYER_SOIL block of the mapping-table file,
// the file positioned after the block's keyword line. Words between the id
// and the first layer value are skipped. Returns the number of soil ids
// (0 after an error).
int read_layered_soil_block(file_object& f, std::vector<soil_type_record>& types);

// What the Richards soil-table reader reads beside the table and what it
// fills. The per-cell arrays are 1-based with num_cells + 1 elements.
struct richards_soil_columns {
  int kind = richards_brooks;  // richards_brooks or richards_havercamp
  int mapping_table_form = 0;  // 1: the rows of a mapping-table block
  int num_cells = 0;
  const std::vector<int>* soiltype = nullptr;
  const std::vector<double>* elev = nullptr;         // with the water table
  const std::vector<double>* bottom_elev = nullptr;  // with the water table
  double aquifer_delta_z = 0.0;                      // m, with the water table
  int water_table_on = 0;
  int long_term = 0;
  // Per-cell ET parameters, filled from the types' four ET values in
  // long-term runs of the file form (null entries are skipped).
  std::array<std::vector<double>*, 4> et_param_maps{};
  std::vector<int>* numcells = nullptr;  // out: nodes of each cell's array
  std::vector<int>* numtot = nullptr;    // out with the water table: nodes in the column
};

// Reads the Richards soil table (file form, or mapping-table form with the
// file positioned after the block's keyword line), sets each type's node
// counts and each cell's node counts. Returns the largest numcells over the
// cells plus 2 (the node dimension of the Richards arrays), 0 after an error.
int read_richards_soil_table(file_object& f, richards_soil_columns& columns, std::vector<soil_type_record>& types);

// Every cell 1 .. num_cells must carry a soil type that the table holds
// (a record read from it); else the message naming the cell, code 4000,
// reported: false.
bool check_cell_soil_types(const std::vector<int>& soiltype, int num_cells,
                           const std::vector<soil_type_record>& types, const std::string& table_name);

// True when the table holds a record for soil type `type`.
bool soil_type_defined(const std::vector<soil_type_record>& types, int type);

// The record of soil id `id`, the table grown to hold it, cleared and
// given its id (a later row with the same id replaces the earlier). Null
// (after the message and the error report) for an id outside 1 to
// max_soil_types.
soil_type_record* soil_type_slot(std::vector<soil_type_record>& types, int id, const std::string& table_name);
