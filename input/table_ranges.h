// The accepted range of every value column of the mapping-table blocks that
// the generic block reader reads and that no later step checks: a row whose
// value lies outside it is refused at start-up naming the table, the row,
// the id and the column (docs/cards.md, column "accepted").
#pragma once
#include <span>
#include <string>

#include "input/mapping_table.h"

// The ranges of block `code`'s columns (a column without a name is checked
// where its value is used); empty for a block with none here.
std::span<const column_range> generic_table_ranges(int code);

// The check of whole rows of block `code` (null for a block without one):
// OVERLAND_BOUNDARY, whose TYPE chooses what its VALUE is.
table_row_check generic_table_row_check(int code);

// The OVERLAND_BOUNDARY rows: TYPE (its whole part) one of 0 to 9 or 99;
// VALUE, by TYPE, a slope of 0 or more (1), a water-surface elevation within
// the range of ground elevations (2), the id of a TIME_SERIES_INDEX row (3
// to 5) or of a RATINGCURVES row (6, 7), an id being 1 to max_table_id (its
// whole part); not used with the other types.
bool check_overland_boundary_rows(const mapping_table_rows& rows, const std::string& table_name);
