#!/bin/sh
# Post-run command of the NIST curve fits. Reads b1 and b2 from values.in
# and writes y of Misra1a, y = b1 (1 - exp(-b2 x)), or Misra1c,
# y = b1 (1 - (1 + 2 b2 x)^-0.5) (the letter a or c in misra.model), at the
# 14 NIST x values, one a line, into misra.out.
# It counts its runs in runs.txt; at the run number in fail_at.txt it exits
# with status 1, and at the one in stop_at.txt it writes "pest.stp" with 1.
exec awk 'BEGIN {
  n = 0
  if ((getline n < "runs.txt") <= 0) n = 0
  close("runs.txt")
  n = n + 1
  print n > "runs.txt"
  close("runs.txt")
  if ((getline at < "fail_at.txt") > 0 && n == at + 0) exit 1
  if ((getline at < "stop_at.txt") > 0 && n == at + 0) print 1 > "pest.stp"
  getline model < "misra.model"
  getline values < "values.in"
  split(values, b, " ")
  m = split("77.6 114.9 141.1 190.8 239.9 289.0 332.8 378.4 434.8 477.3 536.8 593.1 689.1 760.0", x, " ")
  for (i = 1; i <= m; i++) {
    if (model == "a") y = b[1] * (1 - exp(-b[2] * x[i]))
    else y = b[1] * (1 - 1 / sqrt(1 + 2 * b[2] * x[i]))
    printf "%.15e\n", y > "misra.out"
  }
}'
