#!/usr/bin/env bash
# Runs one command against a private PulseAudio server with a null sink, the audio device of
# the wave back end's tests under Wine:  with-pulse.sh COMMAND [ARGS...]
#
# The server gets a fresh folder of its own (socket, configuration, cookie, log, and its HOME
# and XDG_RUNTIME_DIR), so that parallel runs share nothing. What plays on the sink comes back
# on its monitor, the default source: a program's output returns on its input. A low-latency
# recorder stays on the monitor for the server's life; without it an idle null sink sleeps in
# long blocks, and a new stream then runs slow for up to two seconds.
#
# The command sees PULSE_SERVER and PULSE_COOKIE (and nothing else of the server's
# environment). The exit status is the command's; recorder, server and folder are gone
# afterwards, ended by their process ids.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: with-pulse.sh COMMAND [ARGS...]" >&2
  exit 2
fi

# shellcheck source-path=SCRIPTDIR source=rig-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/rig-common.sh"

dir=""
server_pid=""
recorder_pid=""
# shellcheck disable=SC2317 # runs through the traps
rig_cleanup() {
  rig_end "$recorder_pid"
  rig_end "$server_pid"
  if [ -n "$dir" ]; then rm -rf "$dir"; fi
}
rig_traps

fail() {
  echo "with-pulse: $*" >&2
  if [ -f "$dir/pa.log" ]; then tail -n 20 "$dir/pa.log" >&2; fi
  exit 125
}

for tool in pulseaudio pactl parec; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing: pulseaudio and pulseaudio-utils are needed (tools/install-deps.sh)"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/varnel-pulse.XXXXXX")
chmod 700 "$dir"
mkdir -m 700 "$dir/home" "$dir/runtime"
cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=nullsink rate=48000 channels=2
set-default-sink nullsink
set-default-source nullsink.monitor
EOF

export PULSE_SERVER="unix:$dir/native"
export PULSE_COOKIE="$dir/cookie"

# As root the server warns that it is not meant for root, and runs.
HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime \
  pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \
  --log-target="file:$dir/pa.log" </dev/null >/dev/null 2>&1 &
server_pid=$!

# Polls CONDITION every 50 ms, for up to 10 s, while process PID lives; WHAT names it in the
# failure when it ends first. Answers whether the condition came true.
await() {
  local pid=$1 what=$2
  shift 2
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "$what ended at start"
    sleep 0.05
  done
  return 1
}

# shellcheck disable=SC2317 # run through await
answers() { pactl info >/dev/null 2>&1; }
# The recorder counts only once it records: its stream on the monitor.
# shellcheck disable=SC2317 # run through await
records() { [ -n "$(pactl list short source-outputs 2>/dev/null)" ]; }

# Ready when it answers; about 65 ms.
await "$server_pid" "the server" answers || fail "the server does not answer"

parec --latency-msec=10 -d nullsink.monitor --raw </dev/null >/dev/null 2>&1 &
recorder_pid=$!
await "$recorder_pid" "the recorder" records || fail "the recorder does not record"

# The command's standard input is /dev/null, as for any background job of a script.
status=0
rig_run "$@" </dev/null || status=$?
exit "$status"
