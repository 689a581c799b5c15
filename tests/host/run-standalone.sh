#!/usr/bin/env bash
# Runs the Standalone app on the current X display (DISPLAY) for a few seconds, then asks it to quit as
# Ctrl-C does. Passes when the app showed its editor (the editor logs its OpenGL renderer once
# its window is on screen) and exited cleanly. Its settings go to a temporary folder.
set -u

app="$1"
seconds="${2:-10}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

XDG_CONFIG_HOME="$scratch" HOME="$scratch" \
    timeout --preserve-status -s INT -k 10 "$seconds" "$app" >"$scratch/output.txt" 2>&1
status=$?
cat "$scratch/output.txt"

if [ "$status" -ne 0 ]; then
    echo "FAIL: the app exited with status $status"
    exit 1
fi

if ! grep -q "^Nimb OpenGL renderer: " "$scratch/output.txt"; then
    echo "FAIL: no renderer line, so the editor never showed"
    exit 1
fi

echo "PASS"
