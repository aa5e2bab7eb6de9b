// The offset table of the soil-constituent record: a pair of indices
// (start, end) and a column choice give a third index.
#pragma once

// start + the table entry of row end - start (second column when
// second_column is set), or -1 where the table has no entry. An end before
// the start, or 13 or more past it, gives end.
int lookup_offset(int start, int end, bool second_column);
