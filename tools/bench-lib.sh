# Shared by the speed comparisons (bench-voices.sh, bench-app.sh); sourced, not run.

# bench_medians PROGRAM RUNS [FILTER]: the benchmark program's console report with the
# median of RUNS interleaved repetitions of each benchmark.
bench_medians() {
  "$1" --benchmark_repetitions="$2" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true ${3:+--benchmark_filter="$3"} 2>/dev/null
}

# median REPORT NAME: NAME's median per_sample or per_frame counter in nanoseconds.
median() {
  awk -v name="$2_median" '$1 == name {
      for (i = 2; i <= NF; i++) if ($i ~ /^per_(sample|frame)=/) {
        v = $i; sub(/^[^=]*=/, "", v); unit = v; sub(/^[0-9.e+-]+/, "", unit); sub(/[a-z]+$/, "", v);
        f = unit == "ps" ? 1e-3 : unit == "ns" ? 1 : unit == "us" ? 1e3 : unit == "ms" ? 1e6 : 1e9;
        printf "%.3f", v * f }
    }' <<<"$1"
}

# calf_ns RUNS: nanoseconds per frame of Calf's Multi Chorus under lv2bench at its default
# settings with 512-frame blocks, the median of RUNS runs; fails when lv2bench
# (lilv-utils) or calf-plugins is missing or prints no figure.
calf_ns() {
  local calf=http://calf.sourceforge.net/plugins/MultiChorus line figures=()
  command -v lv2bench >/dev/null && lv2ls 2>/dev/null | grep -qx "$calf" || return 1
  # lv2bench -f prints: block size, frames, seconds, plugin.
  for k in $(seq "$1"); do
    line=$(lv2bench -b 512 -f "$calf" 2>/dev/null | awk -v u="$calf" '$4 == u { print $2, $3 }')
    [ -n "$line" ] || return 1
    figures+=("$(awk '{ printf "%.3f", $2 / $1 * 1e9 }' <<<"$line")")
  done
  printf '%s\n' "${figures[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
