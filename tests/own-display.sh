#!/usr/bin/env bash
# Runs a command against an X server of its own, started for it and stopped after it:
#   own-display.sh [server arguments --] command [arguments]
# Test processes that show windows then share nothing of a display with each other: not the
# clipboard and the primary selection, not the keyboard focus, not the stacking of windows, not
# a display number. The server picks a free display number itself and says which (-displayfd),
# so two started at once never take the same one. Listing a suite's tests needs no display.
set -u

# Whatever stands before a "--" goes to the server.
server_args=()
if [[ " $* " == *" -- "* ]]; then
    while [ "$1" != "--" ]; do server_args+=("$1"); shift; done
    shift
fi

for arg in "$@"; do
    [ "$arg" = "--gtest_list_tests" ] && exec "$@"
done

coproc server {
    exec Xvfb -displayfd 1 -nolisten tcp -noreset -screen 0 1280x1024x24 "${server_args[@]}" 2>/dev/null
}
server_pid=$server_PID
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null' EXIT

if ! read -r -t 30 number <&"${server[0]}"; then
    echo "own-display.sh: Xvfb did not start" >&2
    exit 1
fi

DISPLAY=":$number" "$@"
