#!/usr/bin/env bash
# Runs lv2_validate on the bundle's Turtle files and fails on every finding except the ones
# that JUCE 7.0.5's LV2 wrapper writes itself, whatever a plug-in's settings:
#   - doap:maintainer and doap:release on the plug-in, which lv2core does not declare a doap:Project;
#   - ui:noUserResize listed as extension data, and opts:interface as an optional feature of the UI;
#   - lv2:portProperty (enumeration, toggled) on the switch parameters, which are not ports;
#   - the presets' state property <uri:Program>, which no vocabulary defines or labels.
# Usage: validate-lv2-bundle.sh <lv2_validate> <bundle folder> <plug-in URI>
# TORVALUNE_LV2_BUNDLE in the environment names another bundle folder, as for the host tests.
set -euo pipefail

validate=$1
bundle=${TORVALUNE_LV2_BUNDLE:-$2}
uri=$3

command -v sord_validate >/dev/null || { echo "sord_validate is missing (Debian package sordi)"; exit 1; }

ttl_files=("$bundle"/manifest.ttl "$bundle"/dsp.ttl "$bundle"/ui.ttl)

for file in "${ttl_files[@]}"; do
    [ -f "$file" ] || { echo "missing $file"; exit 1; }
done

# One finding per line: sord_validate prints the message, then subject, predicate and object indented.
# lv2_validate fails whenever it finds anything; what it found decides here.
findings=$({ "$validate" "${ttl_files[@]}" 2>&1 || true; } | awk '
    /^(error|warning):/ { if (record != "") print record; record = $0; next }
    /^[[:space:]]*$/    { next }
    /^[[:space:]]/      { sub (/^[[:space:]]+/, ""); record = record " | " $0; next }
    /^Skipping file /   { next }
    /^Found [0-9]+ /    { next }
                        { if (record != "") print record; record = "unexpected output: " $0 }
    END                 { if (record != "") print record }')

uri_pattern=${uri//./\\.}
known="^error: Subject not in domain <http://usefulinc\.com/ns/doap#Project> \| $uri_pattern \| http://usefulinc\.com/ns/doap#(maintainer|release) \| [^|]+\$"
known+="|^error: Object not in range <http://lv2plug\.in/ns/lv2core#ExtensionData> \| $uri_pattern:UI \| http://lv2plug\.in/ns/lv2core#extensionData \| http://lv2plug\.in/ns/extensions/ui#noUserResize\$"
known+="|^error: Object not in range <http://lv2plug\.in/ns/lv2core#Feature> \| $uri_pattern:UI \| http://lv2plug\.in/ns/lv2core#optionalFeature \| http://lv2plug\.in/ns/ext/options#interface\$"
known+="|^error: Subject not in domain <http://lv2plug\.in/ns/lv2core#Port> \| $uri_pattern:(freeze|bypass) \| http://lv2plug\.in/ns/lv2core#portProperty \| http://lv2plug\.in/ns/lv2core#(enumeration|toggled)\$"
known+="|^error: Use of undefined property \| [^|]+ \| $uri_pattern:Program \| [0-9]+\$"
known+="|^error: Property <$uri_pattern:Program> has no label \| [^|]+ \| $uri_pattern:Program \| [0-9]+\$"

remaining=$(grep -v -E "$known" <<< "$findings" || true)

if [ -n "$remaining" ]; then
    echo "lv2_validate findings that the framework does not explain:"
    echo "$remaining"
    exit 1
fi

echo "lv2_validate $bundle: only the findings that JUCE's LV2 wrapper writes itself ($(grep -c . <<< "$findings"))"
