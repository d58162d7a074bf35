#!/usr/bin/env bash
# The pitch shifter's speed targets, measured side by side in one run because the machines
# are noisy: the shipped ZT_Effect_Shift against the literal algorithm with the C library's
# sin (target: at least 5 times faster per sample), and the effect's six-voice graph
# against Calf's Multi Chorus run by lv2bench at its default settings with 512-frame blocks
# (target: at least 2 times faster per frame). Prints both ratios.
#
# Usage: bench-voices.sh BENCH_SHIFT_PROGRAM
set -euo pipefail

prog=${1:?usage: bench-voices.sh BENCH_SHIFT_PROGRAM}
runs=5

source "$(dirname "$0")/bench-lib.sh"
out=$(bench_medians "$prog" $runs 'BM_(Shift|ShiftLiteralLibcSin|Voices)$')
shift_ns=$(median "$out" BM_Shift)
literal_ns=$(median "$out" BM_ShiftLiteralLibcSin)
voices_ns=$(median "$out" BM_Voices)
echo "shifter:          $shift_ns ns per sample (shipped), $literal_ns ns per sample (literal, C library sin)"
awk -v a="$literal_ns" -v b="$shift_ns" 'BEGIN { r = a / b;
  printf "ratio literal / shipped:   %.2f (target at least 5): %s\n", r, (r >= 5 ? "met" : "NOT met") }'

echo "six-voice graph:  $voices_ns ns per frame"
if ! calf_ns=$(calf_ns $runs); then
  echo "ratio Calf / six voices:   not measured: lv2bench (lilv-utils) or Calf's Multi Chorus is missing"
  exit 0
fi
echo "Calf Multi Chorus: $calf_ns ns per frame (lv2bench, 512-frame blocks, median of $runs)"
awk -v a="$calf_ns" -v b="$voices_ns" 'BEGIN { r = a / b;
  printf "ratio Calf / six voices:   %.2f (target at least 2): %s\n", r, (r >= 2 ? "met" : "NOT met") }'
