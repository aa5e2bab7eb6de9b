# Rewrites an ESRI ASCII grid (the header lines ncols, nrows, xllcorner or
# xllcenter, yllcorner or yllcenter, cellsize and NODATA_value, then the
# cells row by row from the north) with the six header lines this
# program's maps begin with: north, south, east, west, rows and cols.
# Cells holding the NODATA_value become "*", a cell without a value.
#   awk -f esri_to_grid.awk dem_esri.asc > dem.asc
tolower($1) ~ /^(ncols|nrows|xllcorner|xllcenter|yllcorner|yllcenter|cellsize|nodata_value)$/ {
  header[tolower($1)] = $2 + 0
  next
}
!written {
  if (!("cellsize" in header)) {
    print "esri_to_grid.awk: no cellsize line: the cells are not square (warp to square cells first)" > "/dev/stderr"
    exit 1
  }
  size = header["cellsize"]
  west = ("xllcorner" in header) ? header["xllcorner"] : header["xllcenter"] - size / 2
  south = ("yllcorner" in header) ? header["yllcorner"] : header["yllcenter"] - size / 2
  printf "north: %.2f\nsouth: %.2f\n", south + header["nrows"] * size, south
  printf "east: %.2f\nwest: %.2f\n", west + header["ncols"] * size, west
  printf "rows: %d\ncols: %d\n", header["nrows"], header["ncols"]
  written = 1
}
"nodata_value" in header {
  for (i = 1; i <= NF; ++i)
    if ($i + 0 == header["nodata_value"]) $i = "*"
}
{ print }
