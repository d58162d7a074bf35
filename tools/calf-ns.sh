#!/usr/bin/env bash
# Prints the nanoseconds per frame of Calf's Multi Chorus under lv2bench at its default
# settings with 512-frame blocks, the median of RUNS runs (default 5); prints nothing and
# fails when lv2bench (lilv-utils) or calf-plugins is missing or prints no figure.
#
# Usage: calf-ns.sh [RUNS]
set -euo pipefail

runs=${1:-5}
calf=http://calf.sourceforge.net/plugins/MultiChorus
command -v lv2bench >/dev/null && lv2ls 2>/dev/null | grep -qx "$calf" || exit 1
# lv2bench -f prints: block size, frames, seconds, plugin.
figures=()
for k in $(seq "$runs"); do
  line=$(lv2bench -b 512 -f "$calf" 2>/dev/null | awk -v u="$calf" '$4 == u { print $2, $3 }')
  [ -n "$line" ] || exit 1
  figures+=("$(awk '{ printf "%.3f", $2 / $1 * 1e9 }' <<<"$line")")
done
printf '%s\n' "${figures[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
