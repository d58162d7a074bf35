#!/usr/bin/env bash
# Runs one command on an X server of its own (Xvfb, 24-bit colour), the display of the Linux
# editor's tests and benchmark:  with-xvfb.sh COMMAND [ARGS...]
#
# Xvfb picks a free display number itself and writes it to a pipe (-displayfd), so parallel
# runs never share a display; it listens on its local socket only. The command sees DISPLAY
# (replacing any the caller had) and XVFB_PID, the server's process id, for a test that
# stops the server. The exit status is the command's; the server and the folder are gone
# afterwards, ended by their process ids.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: with-xvfb.sh COMMAND [ARGS...]" >&2
  exit 2
fi

# shellcheck source-path=SCRIPTDIR source=rig-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/rig-common.sh"

dir=""
xvfb_pid=""
# shellcheck disable=SC2317 # runs through the traps
rig_cleanup() {
  rig_end "$xvfb_pid"
  if [ -n "$dir" ]; then rm -rf "$dir"; fi
}
rig_traps
trap 'exit 129' HUP

fail() {
  echo "with-xvfb: $*" >&2
  if [ -f "$dir/xvfb.log" ]; then tail -n 20 "$dir/xvfb.log" >&2; fi
  exit 125
}

command -v Xvfb >/dev/null || fail "Xvfb is needed (tools/install-deps.sh installs it)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/varnel-xvfb.XXXXXX")
mkfifo "$dir/display"
# -noreset: the server stays as it is when its last client goes (tests connect and leave).
Xvfb -displayfd 7 -nolisten tcp -noreset -screen 0 1280x1024x24 \
  7>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 30 display <"$dir/display" || true
[ -n "$display" ] || fail "cannot start Xvfb"

export DISPLAY=:$display
export XVFB_PID=$xvfb_pid
# The command keeps this script's standard input.
status=0
rig_run "$@" || status=$?
exit "$status"
