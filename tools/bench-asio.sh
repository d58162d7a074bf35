#!/usr/bin/env bash
# `varnel live` through an ASIO driver under Wine: the project's test driver (registered in
# the run's private prefix) switching buffers on its own clock at 48 kHz, the whole live path
# in each switch (input copied into the engine, the effect, the outputs copied back), for
# 64, 256 and 1024 frames per buffer. Prints, per Windows build and buffer size, what the
# driver measured around each of the host's buffer switches (mean, 99th percentile and
# largest, in microseconds, and the share of the buffer's period the mean takes), the
# switches it made and how many began late, and the late callbacks `varnel live` counted.
#
# Usage: bench-asio.sh [SECONDS] [BUILD_DIR]...   (default 10 s; build/win32 build/win64)
set -euo pipefail

seconds=${1:-10}
shift || true
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(build/win32 build/win64)
root=$(cd "$(dirname "$0")/.." && pwd)

dir=$(mktemp -d "${TMPDIR:-/tmp}/varnel-bench-asio.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# A key's value in the driver's report line.
field() { tr ' ' '\n' <"$1" | sed -n "s/^$2=//p" | head -n 1; }

printf '%-12s %6s %9s %9s %9s %7s %9s %6s %10s\n' build frames "mean us" "p99 us" "max us" \
  "% period" switches late "live late"
for build in "${builds[@]}"; do
  exe=$build/tools/varnel/varnel.exe
  x86=$build/tests/asio_driver/x86/varnel_test_asio.dll
  x64=$build/tests/asio_driver/x64/varnel_test_asio.dll
  for f in "$exe" "$x86" "$x64"; do
    [ -f "$f" ] || { echo "bench-asio: $f is not built" >&2; exit 1; }
  done
  for frames in 64 256 1024; do
    report=$dir/report-$frames.txt
    rm -f "$report"
    out=$(
      VARNEL_TEST_ASIO_DLL32=$(realpath "$x86") VARNEL_TEST_ASIO_DLL64=$(realpath "$x64") \
        WINE_RUN_SETUP="bash $root/tests/rigs/asio-register.sh 1" \
        VARNEL_TEST_ASIO="rates=48000;frames=$frames;report=Z:${report//\//\\}" \
        bash "$root/cmake/wine-run.sh" "$exe" live --device "Varnel Test ASIO" \
        --seconds "$seconds" 2>&1 | tr -d '\r'
    ) || { echo "$out" >&2; echo "bench-asio: the run failed" >&2; exit 1; }
    [ -f "$report" ] || { echo "$out" >&2; echo "bench-asio: no driver report" >&2; exit 1; }
    live_late=$(sed -n 's/^ran .* callbacks, \([0-9]*\) late.*/\1/p' <<<"$out")
    mean=$(field "$report" call_mean_us)
    period=$(awk -v f="$frames" 'BEGIN { printf "%.1f", f / 48000 * 1e6 }')
    printf '%-12s %6d %9.2f %9.2f %9.2f %7.2f %9d %6d %10s\n' "${build##*/}" "$frames" \
      "$mean" "$(field "$report" call_p99_us)" "$(field "$report" call_max_us)" \
      "$(awk -v m="$mean" -v p="$period" 'BEGIN { printf "%.2f", 100 * m / p }')" \
      "$(field "$report" switches)" "$(field "$report" late)" "${live_late:-?}"
  done
done
