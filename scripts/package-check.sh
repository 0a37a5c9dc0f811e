#!/usr/bin/env bash
# Builds the Debian package from a Release build and checks it as a user's system sees it: lintian,
# an install with apt, the LV2 plug-in and its presets through lilv, the host tests once more
# against the installed bundles, torvalune-render and the manual pages from PATH, and a removal
# that leaves nothing of ours behind. Run as root after the test command (CI does): the host tests
# and the reference render come from build/test. The package is removed again, pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
tests=build/test
uri=https://ombrix.com/plugins/torvalune
lv2_bundle=/usr/lib/lv2/Torvalune.lv2
vst3_bundle=/usr/lib/vst3/Torvalune.vst3

[ -x "$tests/torvalune-render" ] || { echo "no test build in $tests: run the README's test command first"; exit 1; }

fail () {
    echo "package check: $*"
    exit 1
}

echo "== Debian package: Release build in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVALUNE_BUILD_TESTS=OFF -DTORVALUNE_INSTALL_FOR_USER=OFF >/dev/null
# What the package holds, without the tools it doesn't.
cmake --build "$build" -j2 --target Torvalune_LV2 Torvalune_VST3 Torvalune_Standalone torvalune-render torvalune-install-docs
rm -f "$build"/*.deb
(cd "$build" && cpack)
package=$(echo "$PWD/$build"/torvalune_*.deb)
dpkg-deb --contents "$package"
echo "Depends: $(dpkg-deb --field "$package" Depends)"

echo "== lintian"
lintian --display-info --fail-on error,warning "$package"

echo "== Installing with apt"
installed=false
remove_package () {
    apt-get remove -y -qq torvalune >/dev/null
    installed=false
}
trap '! $installed || remove_package' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "$package" >/dev/null
installed=true

echo "== lv2info"
# Only the system's folder: a copy in ~/.lv2 or /usr/local/lib/lv2 must not answer for the package.
info=$(LV2_PATH=/usr/lib/lv2 lv2info "$uri") || fail "lv2info does not find $uri under /usr/lib/lv2"
bundle=$(awk '$1 == "Bundle:" { print $2; exit }' <<< "$info")
[ "$bundle" = "file://$lv2_bundle/" ] || fail "lv2info finds the plug-in in '$bundle', not in $lv2_bundle"
presets=$(awk '$1 == "Presets:" { listing = 1; next }
               listing && /^\t         [^ ]/ { sub (/^\t +/, ""); print; next }
               { listing = 0 }' <<< "$info" | sort)
programs=$(torvalune-render --list-presets | sed -E 's/^[0-9]+ "(.*)"$/\1/' | sort)
[ "$presets" = "$programs" ] || fail "lv2info lists the presets '$presets', the plug-in's programs are '$programs'"
echo "$uri in $lv2_bundle, $(grep -c . <<< "$presets") presets: $(paste -sd, <<< "$presets")"

echo "== Host tests against $lv2_bundle and $vst3_bundle"
TORVALUNE_LV2_BUNDLE=$lv2_bundle TORVALUNE_VST3_BUNDLE=$vst3_bundle \
    ctest --test-dir "$tests" --output-on-failure -R '^host\.'

echo "== Programs and manual pages from PATH"
for command in torvalune torvalune-render; do
    [ "$(command -v "$command")" = "/usr/bin/$command" ] || fail "$command on PATH is '$(command -v "$command")', not the package's"
    [ "$(man -w "$command")" = "/usr/share/man/man1/$command.1.gz" ] || fail "man $command finds '$(man -w "$command")'"
    page=$(man "$command" 2>&1) || fail "man $command: $page"
    grep -q "^NAME" <<< "$page" || fail "man $command shows no page: $page"
done
grep -q -- "--preset NAME|INDEX" <<< "$(man torvalune-render)" || fail "man torvalune-render shows no options"
for command in torvalune torvalune-render; do
    for width in 60 80 100; do
        page=$(MANWIDTH=$width man "$command" 2>/dev/null)
        grep -q "lib/lv2/Torvalune\.lv2" <<< "$page" || fail "man $command breaks lib/lv2/Torvalune.lv2 across lines at $width columns"
    done
done

echo "== The packaged README's pictures"
doc=/usr/share/doc/torvalune
pictures=$(grep -o '](docs/[^)]*)' "$doc/README.md" | sed -E 's/^\]\((.*)\)$/\1/')
[ -n "$pictures" ] || fail "the packaged README shows no pictures: the check would prove nothing"
for picture in $pictures; do
    [ -f "$doc/$picture" ] || fail "the packaged README shows $picture, which the package does not hold"
done
echo "$(wc -w <<< "$pictures") pictures, all in $doc"

scratch=$(mktemp -d)
torvalune-render --demo "$scratch/demo.wav"
"$tests/torvalune-render" --demo --quiet "$scratch/demo-built.wav"
cmp "$scratch/demo.wav" "$scratch/demo-built.wav" || fail "the installed torvalune-render renders the demo differently from the test build's"
rm -r "$scratch"

echo "== Removing with apt"
files=$(dpkg-query --listfiles torvalune)
remove_package
# Shared folders such as /usr/share/man/man1 stay; nothing of ours may.
leftovers=$(while read -r path; do
                if [ -e "$path" ] && { [ ! -d "$path" ] || [[ $path == *orvalune* ]]; }; then echo "$path"; fi
            done <<< "$files")
[ -z "$leftovers" ] || fail "left behind after removal: $leftovers"
status=$(dpkg-query --show --showformat='${db:Status-Status}' torvalune 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "dpkg still lists torvalune as $status"
echo "removed: no file and no folder of ours is left ($(grep -c . <<< "$files") paths in the package)"

echo "package check passed in $SECONDS s"
