// The accepted range of every value column of the mapping-table blocks that
// the generic block reader reads and that no later step checks: a row whose
// value lies outside it is refused at start-up naming the table, the row,
// the id and the column (docs/cards.md, column "accepted").
#pragma once
#include <span>

#include "input/mapping_table.h"

// The ranges of block `code`'s columns (a column without a name is checked
// where its value is used); empty for a block with none here.
std::span<const column_range> generic_table_ranges(int code);
