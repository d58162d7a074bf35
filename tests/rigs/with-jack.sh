#!/usr/bin/env bash
# with-jack.sh COMMAND [ARGS...]
#
# Runs COMMAND against a JACK server of its own: jackd with the dummy driver (a real clock,
# no sound hardware), under a server name that no other run uses while this one lasts, so
# that runs in parallel never meet. COMMAND finds it through JACK_DEFAULT_SERVER;
# JACK_RIG_PID is the server's process id (for tests that stop it). The server is stopped by
# that id when COMMAND ends or the script is interrupted; the script exits with COMMAND's
# status.
#
# Environment: JACK_RIG_RATE (48000), JACK_RIG_PERIOD (256 frames), JACK_RIG_CAPTURE and
# JACK_RIG_PLAYBACK (2 physical ports each).
#
# The names come from a pool, varnel-test-0 .. varnel-test-7, each held with a lock for the
# run. jackd2 keeps every server in a registry of 8 places in /dev/shm and frees a place
# only when the server stops cleanly or when a server of the same name starts again: with a
# fresh name per run, each server that was ever killed hard would keep its place for good,
# until no server could start at all ("Too many servers already active").
set -u

if [ $# -lt 1 ]; then
  echo "usage: with-jack.sh COMMAND [ARGS...]" >&2
  exit 2
fi

rate=${JACK_RIG_RATE:-48000}
period=${JACK_RIG_PERIOD:-256}
capture=${JACK_RIG_CAPTURE:-2}
playback=${JACK_RIG_PLAYBACK:-2}
locks=${TMPDIR:-/tmp}/varnel-jack-rig-$(id -u)
log=$(mktemp "${TMPDIR:-/tmp}/with-jack.XXXXXX")
name=""
server=""
# shellcheck source-path=SCRIPTDIR source=rig-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/rig-common.sh"

# A child that has ended (gone, or a zombie not yet waited for).
exited() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}

# What a server stopped under its clients leaves in /dev/shm: their semaphores, its socket.
remove_leftovers() {
  rm -f /dev/shm/jack_sem.*_"$1"_* /dev/shm/jack_"$1"_*
}

# shellcheck disable=SC2317 # runs through the traps
rig_cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    # jackd ends in about 60 ms; one that still runs after 5 s is killed.
    for _ in $(seq 250); do
      exited "$server" && break
      sleep 0.02
    done
    exited "$server" || kill -KILL "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  [ -n "$name" ] && remove_leftovers "$name"
  rm -f "$log"
}
rig_traps

# A free name: the first of the pool whose lock this run gets (held on descriptor 9 until the
# script ends, released by the system even when it is killed). Waits up to a minute.
mkdir -p "$locks"
for _ in $(seq 600); do
  for k in 0 1 2 3 4 5 6 7; do
    exec 9>"$locks/$k.lock"
    if flock -n 9; then
      name="varnel-test-$k"
      break 2
    fi
    exec 9>&-
  done
  sleep 0.1
done
if [ -z "$name" ]; then
  echo "with-jack.sh: every server name of the pool is in use" >&2
  exit 1
fi
remove_leftovers "$name"

# Long options before -d (there -r means --no-realtime); after "-d dummy" they are the driver's.
# The server keeps the name's lock while it lives.
jackd -n "$name" --no-realtime -d dummy -r "$rate" -p "$period" -C "$capture" -P "$playback" \
  </dev/null >"$log" 2>&1 &
server=$!

# Ready when a client can list its ports (about 0.1 s); never let the poll start a server.
ready=0
for _ in $(seq 250); do
  if exited "$server"; then break; fi
  if JACK_DEFAULT_SERVER="$name" JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1 9>&-; then
    ready=1
    break
  fi
  sleep 0.02
done
if [ "$ready" -ne 1 ]; then
  echo "with-jack.sh: jackd did not become ready; its output:" >&2
  cat "$log" >&2
  exit 1
fi

export JACK_DEFAULT_SERVER="$name"
export JACK_RIG_PID="$server"
# The command's standard input is /dev/null, as for any background job of a script; it gets
# no descriptor of the lock.
status=0
rig_run "$@" </dev/null 9>&- || status=$?
exit "$status"
