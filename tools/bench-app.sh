#!/usr/bin/env bash
# One processing call of 512 frames through the whole application, with the default
# switches and with all six voices on, beside Calf's Multi Chorus in the same run; prints
# the figures and the ratios.
#
# Usage: bench-app.sh BENCH_APP_PROGRAM
set -euo pipefail

prog=${1:?usage: bench-app.sh BENCH_APP_PROGRAM}
runs=5
here=$(dirname "$0")

out=$("$prog" --benchmark_repetitions=$runs --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true 2>/dev/null)
median() {
  awk -v name="$1_median" '$1 == name {
      for (i = 2; i <= NF; i++) if ($i ~ /^per_frame=/) {
        v = $i; sub(/^[^=]*=/, "", v); unit = v; sub(/^[0-9.e+-]+/, "", unit); sub(/[a-z]+$/, "", v);
        f = unit == "ps" ? 1e-3 : unit == "ns" ? 1 : unit == "us" ? 1e3 : unit == "ms" ? 1e6 : 1e9;
        printf "%.3f", v * f }
    }' <<<"$out"
}
default_ns=$(median BM_AppDefault)
six_ns=$(median BM_AppSixVoices)
echo "application, default switches: $default_ns ns per frame (512-frame calls)"
echo "application, six voices on:    $six_ns ns per frame"
if ! calf_ns=$(bash "$here/calf-ns.sh" $runs); then
  echo "ratio Calf / application:      not measured: lv2bench or Calf's Multi Chorus is missing"
  exit 0
fi
echo "Calf Multi Chorus:             $calf_ns ns per frame (lv2bench, 512-frame blocks)"
awk -v c="$calf_ns" -v d="$default_ns" -v s="$six_ns" 'BEGIN {
  printf "ratio Calf / application:      %.2f (default switches), %.2f (six voices)\n", c / d, c / s }'
