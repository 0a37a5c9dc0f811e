#!/bin/bash
# Runs the LV2 and VST3 bundles of a build tree in Ardour 7.3, headless (ardour7-lua with the Dummy
# backend), in a private home so that neither an installed copy nor the user's Ardour settings take
# part: inserts both, applies a factory program to each from Ardour's preset list, sets two
# parameters of each through Ardour's own controls, rolls the transport, saves, then reloads the
# session in a second process (one Ardour process hangs on a second session). A third process plays
# a sine through the LV2 with its Dry/Wet automated.
#
#   tests/ardour/ardour-check.sh [BUILD_DIR]      (default: build/test; needs Debian's ardour package)
#
# Ardour 7.3 sometimes aborts while it shuts down, so each run is judged by what it printed, not by
# its exit status. Prints the controls as Ardour reads them and exits non-zero on a failed check.
# KEEP_WORK=1 keeps the session, Ardour's logs and the private home for a look afterwards.

set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/test}
lv2=$(find "$build/Torvalune_artefacts" -maxdepth 3 -type d -name Torvalune.lv2 | head -n 1)
vst3=$(find "$build/Torvalune_artefacts" -maxdepth 3 -type d -name Torvalune.vst3 | head -n 1)

if [[ -z "$lv2" || -z "$vst3" ]]; then
    echo "no built bundles under $build/Torvalune_artefacts" >&2
    exit 2
fi

work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

export HOME="$work/home" LV2_PATH="$work/home/.lv2"
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$HOME/.config/ardour7"
cp -r "$lv2" "$HOME/.lv2/"
cp -r "$vst3" "$HOME/.vst3/"

# Only the private folder, so that a system-wide copy is never loaded instead.
cat > "$HOME/.config/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="plugin-path-vst3" value="$HOME/.vst3"/></Config></Ardour>
XML

# Runs one phase of session.lua and fails unless Ardour printed that the phase completed.
run_phase() {
    local phase=$1
    shift
    timeout 300 ardour7-lua "$here/session.lua" "$phase" "$@" > "$work/$phase.log" 2>&1 || true

    if ! grep -qx "DONE $phase" "$work/$phase.log"; then
        echo "Ardour did not complete the $phase phase:" >&2
        tail -n 20 "$work/$phase.log" >&2
        exit 1
    fi
}

# Ardour registers the VST3 bundle in its first session, its scanner then describes it, and only
# sessions after that can insert it.
run_phase discover "$work/discover"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/Torvalune.vst3" \
    > "$work/scan.log" 2>&1 || true
vst3_uid=$(grep -ho 'uid="[^"]*"' "$HOME"/.cache/ardour7/vst/*.v3i 2>/dev/null | head -n 1 | cut -d'"' -f2 || true)

if [[ -z "$vst3_uid" ]]; then
    echo "Ardour's VST3 scanner did not describe the bundle:" >&2
    cat "$work/scan.log" >&2
    exit 1
fi

run_phase create "$work/session" "$vst3_uid"
# Ardour writes the LV2 plug-in's state into a new folder each time it has changed.
lv2_state_after_create=$(find "$work/session/plugins" -name state.ttl | sort -V | tail -n 1)
run_phase reload "$work/session"
lv2_state_after_reload=$(find "$work/session/plugins" -name state.ttl | sort -V | tail -n 1)

run_phase automate "$work/automate"

grep -h '^CONTROL\|^LEVEL' "$work/create.log" "$work/reload.log" "$work/automate.log"

python3 "$here/judge.py" "$work/create.log" "$work/reload.log" "$work/automate.log" \
    "$lv2_state_after_create" "$lv2_state_after_reload" "$work/session/check.ardour"
