#!/bin/sh
# Post-run command of the NIST curve fits. Reads b1 and b2 from values.in
# and writes y of Misra1a, y = b1 (1 - exp(-b2 x)), or Misra1c,
# y = b1 (1 - (1 + 2 b2 x)^-0.5) (the letter a or c in misra.model), at the
# 14 NIST x values, one a line, into misra.out.
# It counts its runs in runs.txt; at the run number in fail_at.txt it exits
# with status 1, and at the one in stop_at.txt it writes "pest.stp" with 1.
n=$(( $(cat runs.txt 2>/dev/null || echo 0) + 1 ))
echo "$n" > runs.txt
if [ -f fail_at.txt ] && [ "$n" -eq "$(cat fail_at.txt)" ]; then exit 1; fi
if [ -f stop_at.txt ] && [ "$n" -eq "$(cat stop_at.txt)" ]; then echo 1 > pest.stp; fi
awk -v model="$(cat misra.model)" '
  { b1 = $1; b2 = $2 }
  END {
    n = split("77.6 114.9 141.1 190.8 239.9 289.0 332.8 378.4 434.8 477.3 536.8 593.1 689.1 760.0", x, " ")
    for (i = 1; i <= n; i++) {
      if (model == "a") y = b1 * (1 - exp(-b2 * x[i]))
      else y = b1 * (1 - 1 / sqrt(1 + 2 * b2 * x[i]))
      printf "%.15e\n", y
    }
  }' values.in > misra.out
