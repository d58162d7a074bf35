#!/usr/bin/env bash
# `varnel render` of a 10-minute stereo file at 44.1 kHz through the plug-in, side by side
# with the program as it was before its output and input changed (built from BASE_REV in
# build/bench-render-base, once), then the dithered 16-bit and the resampled (48 kHz)
# renders. Prints the median wall time of each and the ratios to the old program.
#
# Usage: bench-render.sh VARNEL PLUGIN [BASE_REV]
set -euo pipefail

varnel=${1:?usage: bench-render.sh VARNEL PLUGIN [BASE_REV]}
plugin=${2:?usage: bench-render.sh VARNEL PLUGIN [BASE_REV]}
rev=${3:-f8d8db2}
runs=3
root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
base=$root/build/bench-render-base

if [ ! -x "$base/build/tools/varnel/varnel" ]; then
  echo "building the old program at $rev in $base"
  rm -rf "$base" && mkdir -p "$base/src"
  git -C "$root" archive "$rev" | tar -x -C "$base/src"
  cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$base/build" --target varnel >/dev/null
fi
old=$base/build/tools/varnel/varnel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo through the plug-in, then silence up to 10 minutes: a stereo file.
"$varnel" render -o "$work/in.wav" --plugin "$plugin" --tail 594.5 >/dev/null

# seconds PROGRAM ARGS...: the median wall time of `runs` renders of the file.
seconds() {
  local t=() k start
  for k in $(seq $runs); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t+=("$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f", e - s }')")
  done
  printf '%s\n' "${t[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

common=("$work/in.wav" --plugin "$plugin" -o "$work/out.wav")
old_s=$(seconds "$old" render "${common[@]}")
new_s=$(seconds "$varnel" render "${common[@]}")
dither_s=$(seconds "$varnel" render "${common[@]}" --bits 16)
rate_s=$(seconds "$varnel" render "${common[@]}" --rate 48000)
awk -v o="$old_s" -v n="$new_s" -v d="$dither_s" -v r="$rate_s" 'BEGIN {
  printf "render of 10 minutes, old program (32-bit float WAV): %.3f s\n", o
  printf "render of 10 minutes, this program (32-bit float WAV): %.3f s (%.2f x the old; target at most 1.10)\n", n, n / o
  printf "render, dithered 16-bit WAV:                          %.3f s (%.2f x)\n", d, d / o
  printf "render, resampled to 48 kHz:                          %.3f s (%.2f x)\n", r, r / o
  if (n > 1.10 * o) { print "bench-render: slower than the old program by more than 10 %"; exit 1 } }'
