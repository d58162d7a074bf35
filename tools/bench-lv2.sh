#!/usr/bin/env bash
# Varnel's LV2 bundle beside the LV2 choruses and pitch shifters that Debian packages, in one
# run of bench/bench_lv2 (lilv; lv2bench cannot set controls): Varnel at its default voices
# and with all six on, Calf's Multi Chorus and Pitch, mda's Detune, swh's multivoice chorus
# and pitch shifters, each at its defaults, 512-frame blocks. Prints ns per frame, ns per
# voice-frame where a plug-in has voices, the ratio of Calf's Multi Chorus to Varnel's six
# voices, and the targets: at most 3 ns per voice-frame, at least 4 x faster than Calf's.
# Installs the peers' packages when they are missing (with sudo when not root).
#
# Usage: bench-lv2.sh [BUILD_DIR]   (default build/linux; its bench/bench_lv2 and
#                                    lv2/varnel.lv2 are used)
set -euo pipefail

build=${1:-build/linux}
prog=$build/bench/bench_lv2
bundle=$build/lv2/varnel.lv2
[ -x "$prog" ] || { echo "bench-lv2: $prog is not built" >&2; exit 1; }
[ -f "$bundle/manifest.ttl" ] || { echo "bench-lv2: no bundle in $bundle" >&2; exit 1; }

# libfftw3-single3: swh's pitch scaler calls FFTW without being linked to it (Debian's
# swh-lv2 declares no such dependency), so the program is given the library up front.
packages=(calf-plugins mda-lv2 swh-lv2 libfftw3-single3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  echo "bench-lv2: installing ${missing[*]}"
  apt_opts=(-q -o DPkg::Lock::Timeout=600)
  $sudo_cmd apt-get "${apt_opts[@]}" update >/dev/null
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get "${apt_opts[@]}" install -y \
    --no-install-recommends "${missing[@]}" >/dev/null
fi

# The build tree's bundle and the system's plug-ins only: no other copy of Varnel from a
# user's ~/.lv2.
dir=$(mktemp -d "${TMPDIR:-/tmp}/varnel-bench-lv2.XXXXXX")
trap 'rm -rf "$dir"' EXIT
ln -s "$(cd "$bundle" && pwd)" "$dir/varnel.lv2"
export LV2_PATH="$dir:/usr/lib/lv2:/usr/local/lib/lv2"

libs=$(ldconfig -p)
fftw=$(awk '/libfftw3f\.so\.3 \(libc6,x86-64\)/ { f = $NF } END { print f }' <<<"$libs")
if [ -n "$fftw" ]; then export LD_PRELOAD="$fftw${LD_PRELOAD:+:$LD_PRELOAD}"; fi

varnel=https://varnel.audio/plugins/varnel
six="Varnel, six voices"
calf="Calf Multi Chorus"
"$prog" --block 512 --frames 131072 --rounds 31 \
  --ratio "$six" "$calf" --target "$six" "$calf" 3 4 \
  --run "Varnel, default voices" 4 "$varnel" \
  --run "$six" 6 "$varnel" voice1=1 voice2=1 voice3=1 voice4=1 voice5=1 voice6=1 \
  --run "$calf" 4 http://calf.sourceforge.net/plugins/MultiChorus \
  --run "Calf Pitch" 0 http://calf.sourceforge.net/plugins/Pitch \
  --run "mda Detune" 2 http://drobilla.net/plugins/mda/Detune \
  --run "swh multivoice chorus" 1 http://plugin.org.uk/swh-plugins/multivoiceChorus \
  --run "swh AM pitch shifter" 1 http://plugin.org.uk/swh-plugins/amPitchshift \
  --run "swh pitch scaler (HQ)" 1 http://plugin.org.uk/swh-plugins/pitchScaleHQ
