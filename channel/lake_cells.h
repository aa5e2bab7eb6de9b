// Lake extent over the cells.
#pragma once
#include <cstddef>
#include <string>

struct model;

// What the update of one lake has to say, kept while the lakes are updated
// (possibly on several threads) and printed afterwards in lake order, and
// whether the lake has been told dry since it last filled.
struct lake_cell_notes {
  std::string error_lines;       // rating-curve lookups that failed, printed first
  std::string text;              // the lake's console lines, in order
  int reached_extent = 0;        // the lake used its last search position
  std::size_t extent_at = 0;     // where in text the extent warning belongs
  int extent_row = 0;            // grid row and column of the last position
  int extent_col = 0;
  int merged = 0;                // the lake reached a cell of a lake: the run stops
  int dry_told = 0;              // the lake emptied and its notice was printed; kept until it fills again

  void clear() {
    error_lines.clear();  // the texts keep their storage for the next call
    text.clear();
    reached_extent = 0;
    extent_at = 0;
    extent_row = extent_col = 0;
    merged = 0;  // dry_told is kept: it spans the updates of one drying
  }
};

// Sets every lake's level, area and cell set from its volume: from the
// rating curve of a lake that has one, else cell by cell along its search
// order. Cells that a lake takes give their overland water, dissolved
// constituents and suspended sediment to the lake; cells it releases return
// to the land. Lakes whose search orders share no
// cell are updated in parallel; the lines they print come out in lake order
// after all lakes are done. A lake that reaches a cell of a lake stops the
// run (code 4000).
void update_lake_cells(model& m);
