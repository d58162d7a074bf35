#!/usr/bin/env bash
# One processing call of 512 frames through the whole application, with the default
# switches and with all six voices on, beside Calf's Multi Chorus in the same run; prints
# the figures and the ratios.
#
# Usage: bench-app.sh BENCH_APP_PROGRAM
set -euo pipefail

prog=${1:?usage: bench-app.sh BENCH_APP_PROGRAM}
runs=5

source "$(dirname "$0")/bench-lib.sh"
out=$(bench_medians "$prog" $runs)
default_ns=$(median "$out" BM_AppDefault)
six_ns=$(median "$out" BM_AppSixVoices)
echo "application, default switches: $default_ns ns per frame (512-frame calls)"
echo "application, six voices on:    $six_ns ns per frame"
if ! calf_ns=$(calf_ns $runs); then
  echo "ratio Calf / application:      not measured: lv2bench or Calf's Multi Chorus is missing"
  exit 0
fi
echo "Calf Multi Chorus:             $calf_ns ns per frame (lv2bench, 512-frame blocks)"
awk -v c="$calf_ns" -v d="$default_ns" -v s="$six_ns" 'BEGIN {
  printf "ratio Calf / application:      %.2f (default switches), %.2f (six voices)\n", c / d, c / s }'
