#!/usr/bin/env bash
# Runs lv2_validate on the bundle's Turtle files and fails on any finding.
# Usage: validate-lv2-bundle.sh <lv2_validate> <bundle folder> <plug-in URI>
# TORVALUNE_LV2_BUNDLE in the environment names another bundle folder, as for the host tests.
set -euo pipefail

validate=$1
bundle=${TORVALUNE_LV2_BUNDLE:-$2}
uri=$3

command -v sord_validate >/dev/null || { echo "sord_validate is missing (Debian package sordi)"; exit 1; }

ttl_files=("$bundle"/manifest.ttl "$bundle"/dsp.ttl "$bundle"/ui.ttl "$bundle"/presets.ttl)

for file in "${ttl_files[@]}"; do
    [ -f "$file" ] || { echo "missing $file"; exit 1; }
done

# The plug-in must be in the files validated, or there would be nothing to find.
grep -q "<$uri>" "$bundle/dsp.ttl" || { echo "$bundle/dsp.ttl does not describe $uri"; exit 1; }

# lv2_validate fails whenever it finds anything, and then prints what it found.
if ! output=$("$validate" "${ttl_files[@]}" 2>&1); then
    echo "lv2_validate findings in $bundle:"
    grep -v -e '^Skipping file ' <<< "$output"
    exit 1
fi

echo "lv2_validate $bundle: $(grep -E '^Found [0-9]+ ' <<< "$output")"
