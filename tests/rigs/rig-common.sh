# shellcheck shell=bash
# What the rigs share (sourced by with-pulse.sh, with-xvfb.sh and with-jack.sh): running the
# command in the background, so that a signal to the rig ends the run at once, and ending
# the rig's own processes by their ids.
#
# A rig that sets its traps with rig_traps defines rig_cleanup (its servers and folders,
# after the command is gone); rig_traps makes the EXIT trap end the command, run
# rig_cleanup and keep the exit status.

rig_child="" # the command's process id while it runs

# Ends process PID, if one is named, and waits for it.
rig_end() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}

# Runs COMMAND [ARGS...] in the background with this shell's standard input (a rig that
# wants /dev/null there redirects the call) and answers its status.
rig_run() {
  local status=0
  "$@" <&0 &
  rig_child=$!
  wait "$rig_child" || status=$?
  rig_child=""
  return "$status"
}

# shellcheck disable=SC2317 # runs through the traps
rig_exit() {
  local status=$?
  trap - EXIT INT TERM HUP
  rig_end "$rig_child"
  rig_cleanup
  exit "$status"
}

# The EXIT trap above, and INT and TERM ending the rig with the usual statuses.
rig_traps() {
  trap rig_exit EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
