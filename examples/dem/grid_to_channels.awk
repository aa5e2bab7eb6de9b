# Traces the streams of a watershed on its conditioned elevations and writes
# the channel input file and the grid-stream file of its channel network.
#   awk -v outrow=ROW -v outcol=COL -v threshold=CELLS \
#       -v channel=FILE.chn -v streams=FILE.gst -f grid_to_channels.awk mask.asc elevation.asc
# Water runs from each cell across one of its four faces, to the lowest
# neighbour inside the mask (the first of north, east, south, west when two
# are as low). Every cell but the outlet must have a lower neighbour, as the
# elevations of "fill_dem --mask --outlet" have. The cells through which the
# water of at least `threshold` cells (themselves among them) flows are the
# stream cells; they are split into links at the cells where two or more
# streams meet (such a cell begins the link below). Links upstream of a
# link have lower numbers; the outlet's link is the last. Each cell is one
# node of its link, as long as the cell is wide; a link of k cells has k + 1
# node ends. The program takes a node's bed as the mean of its two ends, so
# the ends are set for the middle of each cell to lie `depth` below its
# ground: an end between two cells halfway between their two beds, the top
# end of a link without links above half a drop above its first bed, the
# last end of the outlet's link half a drop below its last. Where the slope
# changes, an end is lowered so that no node lies higher than `depth` below
# its cell, and by 1 mm where needed to keep the ends falling; at a
# junction the link below begins at the lowest end of the links above.
# Options (-v): width (bottom width, m; 5), depth (bank height, m; 1.5),
# side_slope (horizontal over vertical; 2), manning (Manning's n; 0.04).
# -v counts=FILE writes each cell's count of contributing cells as a grid;
# without outrow and outcol only this grid is written, and a single grid
# may be given (its cells with a number are the watershed).
function fail(message) {
  print "grid_to_channels.awk: " message > "/dev/stderr"
  failed = 1
  exit 1
}
function is_number(s) { return s ~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ }
function option(name, value, fallback) {
  if (value == "") return fallback
  if (!is_number(value) || value + 0 <= 0) fail("-v " name "=" value ": give a number above 0")
  return value + 0
}
function floor_of(x) { return (x >= 0 || x == int(x)) ? int(x) : int(x) - 1 }
# The bed, in whole millimetres, `depth` below ground z (never above it).
function bed_mm(z) { return floor_of((z - depth) * 1000 + 1e-6) }
function where(id) { return "row " int((id - 1) / cols) + 1 ", column " (id - 1) % cols + 1 }
# The neighbour of cell id across face f (1 north, 2 east, 3 south, 4 west)
# inside the watershed, 0 for none.
function neighbour(id, f,   r, c, n) {
  r = int((id - 1) / cols) + 1
  c = (id - 1) % cols + 1
  if (f == 1) { if (r == 1) return 0; n = id - cols }
  if (f == 2) { if (c == cols) return 0; n = id + 1 }
  if (f == 3) { if (r == rows) return 0; n = id + cols }
  if (f == 4) { if (c == 1) return 0; n = id - 1 }
  return (n in z) ? n : 0
}
# Numbers the link whose last cell is `bottom` after the links above it;
# returns its number.
function number_link(bottom,   top, i, u) {
  top = bottom
  while (ups[top] == 1) top = up_cell[top, 1]
  for (i = 1; i <= ups[top]; ++i) {
    u = number_link(up_cell[top, i])
    up_link[top, i] = u
  }
  ++links
  link_top[links] = top
  link_bottom[links] = bottom
  link_ups[links] = ups[top]
  for (i = 1; i <= ups[top]; ++i) {
    link_up[links, i] = up_link[top, i]
    down_link[up_link[top, i]] = links
  }
  return links
}
BEGIN {
  for (i = 1; i < ARGC; ++i)
    if (ARGV[i] !~ /^[A-Za-z_][A-Za-z0-9_]*=/) ++files
  tracing = outrow != "" || outcol != ""
  if (files != 2 && !(files == 1 && !tracing))
    fail("usage: awk -v outrow=ROW -v outcol=COL -v threshold=CELLS -v channel=FILE -v streams=FILE [-v counts=FILE] -f grid_to_channels.awk MASK ELEVATION")
  if (tracing) {
    if (outrow !~ /^[0-9]+$/ || outcol !~ /^[0-9]+$/) fail("-v outrow=" outrow " -v outcol=" outcol ": give the outlet's row and column, whole numbers from 1")
    if (threshold !~ /^[0-9]+$/ || threshold + 0 < 1) fail("-v threshold=" threshold ": give the smallest count of contributing cells of a stream cell, a whole number from 1")
    if (channel == "" || streams == "") fail("give the files to write: -v channel=FILE -v streams=FILE")
  } else if (counts == "") fail("give the outlet (-v outrow=ROW -v outcol=COL), or -v counts=FILE for the contributing-cell counts alone")
  width = option("width", width, 5)
  depth = option("depth", depth, 1.5)
  side_slope = option("side_slope", side_slope, 2)
  manning = option("manning", manning, 0.04)
  labels = "north south east west rows cols"
  split(labels, label, " ")
}
FNR == 1 {
  ++file
  kind = (files == 2 && file == 1) ? "mask" : "elevation"
  head = 0
  cell = 0
}
{
  sub(/\r$/, "")
  if (head < 6) {
    ++head
    if (NF != 2 || !is_number($2)) fail(FILENAME ", line " FNR ": \"" $0 "\" is not the header line \"" label[head] ": VALUE\"")
    value[head] = $2 + 0
    header_text[file, head] = $0
    if (head == 6) {
      if (value[5] != int(value[5]) || value[5] < 1 || value[6] != int(value[6]) || value[6] < 1)
        fail(FILENAME ": rows " value[5] " and cols " value[6] " are not whole numbers from 1")
      if (file == 1) {
        rows = value[5]; cols = value[6]
        size = (value[1] - value[2]) / rows
        if (size <= 0 || (value[3] - value[4]) / cols - size > 0.1 || size - (value[3] - value[4]) / cols > 0.1)
          fail(FILENAME ": the header gives cells of " size " m north-south and " (value[3] - value[4]) / cols " m east-west: the cells must be square")
      } else if (value[5] != rows || value[6] != cols)
        fail(FILENAME ": " value[5] " rows and " value[6] " columns; the mask has " rows " and " cols)
    }
    next
  }
  gsub(/,/, " ")
  for (i = 1; i <= NF; ++i) {
    if (++cell > rows * cols) fail(FILENAME ", line " FNR ": more than the " rows " x " cols " values of the header")
    if (kind == "mask") {
      if ($i !~ /^[-+]?[0-9]+$/) fail(FILENAME ", line " FNR ": \"" $i "\" in " where(cell) " is not a whole number")
      if ($i + 0 != 0) inside[cell] = 1
    } else if (files == 1) {
      if (is_number($i)) z[cell] = $i + 0
    } else if (cell in inside) {
      if (!is_number($i)) fail(FILENAME ", line " FNR ": \"" $i "\" in " where(cell) ", inside the mask, is not a number")
      z[cell] = $i + 0
    }
  }
}
FNR != 0 { last_cells[file] = cell; last_name[file] = FILENAME }
END {
  if (failed) exit 1
  for (f = 1; f <= files; ++f)
    if (last_cells[f] != rows * cols) fail(last_name[f] ": " last_cells[f] " values; its header promises " rows " x " cols " = " rows * cols)
  outlet = 0
  if (tracing) {
    if (outrow < 1 || outrow > rows || outcol < 1 || outcol > cols) fail("the outlet (row " outrow ", column " outcol ") lies outside the grid of " rows " rows and " cols " columns")
    outlet = (outrow - 1) * cols + outcol
    if (!(outlet in z)) fail("the outlet (row " outrow ", column " outcol ") lies outside the watershed")
  }
  # Where the water of each cell goes, and how many cells give it water.
  for (id in z) {
    ++cells
    acc[id] = 1
    if (id + 0 == outlet) continue
    low = 0
    for (f = 1; f <= 4; ++f) {
      n = neighbour(id + 0, f)
      if (n && z[n] < (low ? z[low] : z[id])) low = n
    }
    if (low) { down[id] = low; ++givers[low] }
    else if (tracing) fail(where(id) " (" z[id] " m) has no lower neighbour across a face inside the watershed: its water cannot reach the outlet. Condition the elevations first: fill_dem ELEVATION_IN ELEVATION_OUT --mask MASK --outlet " outrow " " outcol)
  }
  # Counts of contributing cells, from the cells that receive no water down.
  for (id in z) if (!(id in givers)) queue[++queued] = id + 0
  for (q = 1; q <= queued; ++q) {
    id = queue[q]
    if (!(id in down)) continue
    n = down[id]
    acc[n] += acc[id]
    if (--givers[n] == 0) queue[++queued] = n
  }
  if (counts != "") {
    for (h = 1; h <= 6; ++h) print header_text[files, h] > counts
    for (r = 1; r <= rows; ++r) {
      line = ""
      for (c = 1; c <= cols; ++c) {
        id = (r - 1) * cols + c
        line = line (c > 1 ? " " : "") ((id in acc) ? acc[id] : 0)
      }
      print line > counts
    }
    close(counts)
    print "grid_to_channels.awk: wrote the contributing-cell counts of " cells " cells to " counts
  }
  if (!tracing) exit 0
  if (acc[outlet] != cells) fail(cells - acc[outlet] " cells of the watershed do not drain to the outlet")
  if (threshold + 0 > cells) fail("-v threshold=" threshold ": the watershed has " cells " cells; no cell has more contributing cells")

  # The stream cells and the stream cells above each, north, east, south, west.
  for (id in z) {
    if (acc[id] < threshold + 0) continue
    ++stream_cells
    ups[id] = 0
    for (f = 1; f <= 4; ++f) {
      n = neighbour(id + 0, f)
      if (n && acc[n] >= threshold + 0 && down[n] == id + 0) up_cell[id, ++ups[id]] = n
    }
  }
  number_link(outlet)
  if (ups[outlet] == 0) fail("-v threshold=" threshold ": the outlet is the only stream cell; take a smaller threshold")
  if (link_top[links] == outlet)
    fail("the outlet (row " outrow ", column " outcol ") is where " ups[outlet] " streams meet: its link would have one node, and the outlet's link needs two or more. Take an outlet further down the stream (with its own mask) or another threshold")

  # Beds in whole millimetres, links above first.
  most = 0
  for (l = 1; l <= links; ++l) {
    k = 0
    for (id = link_top[l]; ; id = down[id]) {
      link_cell[l, ++k] = id
      if (id == link_bottom[l]) break
    }
    nodes[l] = k
    if (k > most) most = k
    # want[i]: the bed of node i, depth below the ground of its cell and
    # at least 1 mm below the node above; want[k + 1]: that of the cell
    # below the link (at the outlet, one more drop down).
    for (i = 1; i <= k + 1; ++i) {
      if (i <= k) want[i] = bed_mm(z[link_cell[l, i]])
      else if (l < links) want[i] = bed_mm(z[down[link_bottom[l]]])
      else want[i] = want[k] - (want[k - 1] - want[k])
      top = i > 1 ? want[i - 1] : (link_ups[l] ? bed_node[link_up[l, 1]] : want[1] + 1)
      for (u = 2; i == 1 && u <= link_ups[l]; ++u) if (bed_node[link_up[l, u]] < top) top = bed_node[link_up[l, u]]
      if (want[i] >= top) want[i] = top - 1
    }
    bed_node[l] = want[k]
    bed_first[l] = want[1]
    # The ends: each node's bed is the mean of its two ends, so with the
    # first end's offset s from want[1] every other end follows, and its
    # offset from the bed wanted there is +s or -s plus a fixed part. The s
    # that makes the largest offset least is the middle of the fixed parts'
    # range.
    off = 0
    lo = hi = 0
    for (i = 1; i <= k; ++i) {
      off = want[i] - want[i + 1] - off
      sign = (i % 2) ? -1 : 1
      if (sign * off < lo) lo = sign * off
      if (sign * off > hi) hi = sign * off
    }
    bed[l, 1] = want[1] - floor_of((lo + hi) / 2)
    for (i = 1; i <= k; ++i) bed[l, i + 1] = 2 * want[i] - bed[l, i]
  }

  printf "WADRO_CHAN streams of %s to row %d, column %d: cells with %d contributing cells or more\n", last_name[files], outrow, outcol, threshold > channel
  print "ALPHA 1.0" > channel
  print "BETA 1.0" > channel
  print "THETA 1.0" > channel
  print "LINKS " links > channel
  print "MAXNODES " most > channel
  print "# link, downstream link (0: the outlet), number of upstream links, their numbers" > channel
  for (l = 1; l <= links; ++l) {
    line = "CONNECT " l " " (l < links ? down_link[l] : 0) " " link_ups[l]
    for (i = 1; i <= link_ups[l]; ++i) line = line " " link_up[l, i]
    print line > channel
  }
  for (l = 1; l <= links; ++l) {
    printf "# link %d: %d cells from %s to %s\n", l, nodes[l], where(link_top[l]), where(link_bottom[l]) > channel
    print "LINK " l > channel
    print "TRAPEZOID" > channel
    print "NODES " nodes[l] + 1 > channel
    printf "DX %.10g\n", size > channel
    printf "MANNINGS_N %.10g\n", manning > channel
    for (i = 1; i <= nodes[l] + 1; ++i) {
      print "NODE " i > channel
      printf "ELEV %.3f\n", bed[l, i] / 1000 > channel
      if (i > 1) continue
      print "XSEC" > channel
      printf "BOTTOM_WIDTH %.10g\nSIDE_SLOPE %.10g\nBANKFULL_DEPTH %.10g\n", width, side_slope, depth > channel
    }
  }
  close(channel)

  print "GRIDSTREAMFILE" > streams
  print "STREAMCELLS " stream_cells > streams
  for (l = 1; l <= links; ++l)
    for (i = 1; i <= nodes[l]; ++i) {
      id = link_cell[l, i]
      printf "CELLIJ %d %d\nNUMNODES 1\nLINKNODE %d %d 1.0\n", int((id - 1) / cols) + 1, (id - 1) % cols + 1, l, i > streams
    }
  close(streams)

  least = most
  for (l = 1; l <= links; ++l) if (nodes[l] < least) least = nodes[l]
  printf "grid_to_channels.awk: %d cells of %.10g m drain to the outlet (row %d, column %d)\n", cells, size, outrow, outcol
  printf "grid_to_channels.awk: %d stream cells (%d contributing cells or more) in %d links of %d to %d cells\n", stream_cells, threshold, links, least, most
  printf "grid_to_channels.awk: node beds from %.3f m at the top to %.3f m at the outlet\n", top_bed() / 1000, bed_node[links] / 1000
  print "grid_to_channels.awk: wrote " channel " and " streams
}
function top_bed(   l, t) {
  t = bed_first[1]
  for (l = 2; l <= links; ++l) if (bed_first[l] > t) t = bed_first[l]
  return t
}
