#!/usr/bin/env bash
# Runs one Windows program of a cross build under Wine; the CTest emulator of the win32 and
# win64 presets:  wine-run.sh PROGRAM.exe [ARGS...]
#
# Every run gets a Wine prefix of its own, so parallel tests share no wineserver, registry or
# desktop: a copy of a template prefix that is initialised once per build tree (in
# <build>/wine/), with the large binaries hard-linked and every other file copied. Without a
# DISPLAY the run also gets a private X server, since programs open real windows. The exit
# status is the program's; the prefix, its processes and the X server are gone afterwards.
#
# WINEDEBUG may be set to see Wine's own messages (default -all).
#
# WINE_RUN_SETUP, if set, is a shell command run (bash -c) once the run's prefix is ready and
# before the program starts, with WINEPREFIX exported: e.g. registering test drivers in the
# prefix. If it fails, the run ends with status 125 and the command's output on stderr.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: wine-run.sh PROGRAM [ARGS...]" >&2
  exit 2
fi
program=$1
shift
if [ ! -f "$program" ]; then
  echo "wine-run: no such program: $program" >&2
  exit 2
fi

export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs, no desktop menu entries in the user's home. No crash
# debugger either: the one Wine starts ends the program with status 0 now and then (about one
# crash in fifty under load), which would pass a crashed test. Without it Wine prints the
# fault's address and ends the program with the exception's code.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
unset WINEARCH WINELOADER WINESERVER

# The nearest folder above the program that holds a CMakeCache.txt is its build tree.
state=""
dir=$(cd "$(dirname "$program")" && pwd)
while [ "$dir" != / ]; do
  if [ -f "$dir/CMakeCache.txt" ]; then
    state=$dir/wine
    break
  fi
  dir=$(dirname "$dir")
done
if [ -z "$state" ]; then
  state=${XDG_CACHE_HOME:-${HOME:?}/.cache}/varnel/wine
fi
mkdir -p "$state"
template=$state/template

# Files that Wine only reads: hard-linked into each run. Everything else (the registry
# above all, which Wine rewrites in place) is copied, so that no run changes the template.
shared_names=(-name '*.dll' -o -name '*.exe' -o -name '*.drv' -o -name '*.sys' -o -name '*.nls'
  -o -name '*.ocx' -o -name '*.cpl' -o -name '*.acm' -o -name '*.tlb' -o -name '*.ds'
  -o -name '*.ax' -o -name '*.vxd' -o -name '*.com' -o -name '*.msstyles' -o -name '*.mod'
  -o -name '*.icm')

run=""
xvfb_pid=""
child=""
# shellcheck disable=SC2317 # runs through the EXIT trap
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -n "$child" ]; then kill "$child" 2>/dev/null || true; fi
  if [ -n "$run" ]; then
    WINEPREFIX=$run wineserver -k 2>/dev/null || true
    WINEPREFIX=$run wineserver -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "$run" ]; then rm -rf "$run" 2>/dev/null || true; fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

exec 9>"$state/lock"
flock 9

# The template: initialised once, and again when Wine or the settings below change.
stamp="settings 2, $(wine --version 2>/dev/null || true)"
if [ ! -f "$template/.varnel-ready" ] || [ "$(cat "$template/.varnel-ready")" != "$stamp" ]; then
  echo "wine-run: initialising the Wine prefix in $template" >&2
  rm -rf "$template"
  # (Each step is chained: set -e does not reach into the condition of an if.)
  if ! (
    unset DISPLAY WAYLAND_DISPLAY
    # shellcheck disable=SC2030 # the template's prefix for this subshell only
    export WINEPREFIX=$template
    wineboot --init && wineserver -w
  ) </dev/null >"$state/init.log" 2>&1; then
    cat "$state/init.log" >&2
    echo "wine-run: cannot initialise the Wine prefix in $template" >&2
    exit 125
  fi
  echo "$stamp" >"$template/.varnel-ready"
fi

# Runs that were killed outright leave their prefix behind; a prefix whose lock is free is
# in no one's use.
for old in "$state"/run.*; do
  [ -d "$old" ] || continue
  if flock -n "$old/.lock" true 2>/dev/null; then
    WINEPREFIX=$old wineserver -k 2>/dev/null || true
    rm -rf "$old" 2>/dev/null || true
  fi
done

run=$(mktemp -d "$state/run.XXXXXX")
exec 8>"$run/.lock"
flock 8
cp -a --link "$template/." "$run/"
find "$run" -type f ! \( "${shared_names[@]}" \) ! -name .lock -print0 |
  while IFS= read -r -d '' f; do
    cp -p "$f" "$f.copy"
    mv -f "$f.copy" "$f"
  done
exec 9>&-
# shellcheck disable=SC2031
export WINEPREFIX=$run

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and writes its number to the pipe.
  mkfifo "$run/.display"
  Xvfb -displayfd 7 -nolisten tcp -noreset -screen 0 1280x1024x24 \
    7>"$run/.display" >"$run/.xvfb.log" 2>&1 </dev/null &
  xvfb_pid=$!
  display=""
  read -r -t 30 display <"$run/.display" || true
  if [ -z "$display" ]; then
    cat "$run/.xvfb.log" >&2
    echo "wine-run: cannot start Xvfb" >&2
    exit 125
  fi
  export DISPLAY=:$display
fi

if [ -n "${WINE_RUN_SETUP:-}" ]; then
  if ! bash -c "$WINE_RUN_SETUP" </dev/null >"$run/.setup.log" 2>&1; then
    cat "$run/.setup.log" >&2
    echo "wine-run: the setup command failed: $WINE_RUN_SETUP" >&2
    exit 125
  fi
fi

# In the background, so that a signal to this script ends the run at once; the program
# keeps this script's standard input.
status=0
wine "$program" "$@" <&0 &
child=$!
wait "$child" || status=$?
child=""
exit "$status"
