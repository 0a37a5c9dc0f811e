#!/usr/bin/env bash
# pluginval (the plug-in validator built for this machine in ../shared/tools/pluginval, see its
# README) on the VST3 bundle of a build tree, at its strictest level and with its editor tests:
# once in its normal order, then in a random order for each seed. Prints one line per run, and the
# end of the log of any run that fails; exits non-zero if one did.
#
#   scripts/pluginval.sh [BUILD_DIR [SEED...]]      (default: build/test, seeds 0x1 0x2 0x3)
#
# PLUGINVAL names another pluginval binary.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/test}
shift || true
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(0x1 0x2 0x3)

pluginval=${PLUGINVAL:-../shared/tools/pluginval/pluginval}
[ -x "$pluginval" ] || { echo "pluginval: no $pluginval (set PLUGINVAL)"; exit 1; }

bundle=$(find "$build/Torvalune_artefacts" -maxdepth 3 -type d -name Torvalune.vst3 | head -1)
[ -n "$bundle" ] || { echo "pluginval: no VST3 bundle in $build"; exit 1; }

failed=0

validate() {
    local label=$1
    shift
    local log

    # Its exit status says it all; a log that names a failure counts as one all the same.
    if log=$(xvfb-run -a "$pluginval" --strictness-level 10 "$@" --validate "$bundle" 2>&1) && ! grep -q 'FAILED' <<< "$log"; then
        echo "pluginval $label: SUCCESS"
    else
        tail -40 <<< "$log"
        echo "pluginval $label: FAILED"
        failed=1
    fi
}

validate "normal order"

for seed in "${seeds[@]}"; do
    validate "random order, seed $seed" --randomise --random-seed "$seed"
done

exit $failed
