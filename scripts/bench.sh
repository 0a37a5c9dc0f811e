#!/usr/bin/env bash
# Builds the benchmarks in Release, in their own build tree, and runs them: our tank against the
# framework's, the chain against the bare reverb tank, then our LV2 against Linux reverbs through
# one host and against our VST3.
set -euo pipefail
cd "$(dirname "$0")/.."

# The peer reverbs are needed only here; Ardour's own reverb comes with Ardour's plug-in set.
scripts/install-deps.sh dragonfly-reverb-lv2 calf-plugins ardour-lv2-plugins

build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTORVALUNE_INSTALL_FOR_USER=OFF \
    -DTORVALUNE_BUILD_TESTS=OFF -DTORVALUNE_BUILD_BENCHMARKS=ON >/dev/null
if ! cmake --build "$build" -j2 --target torvalune-tank-bench torvalune-chain-bench torvalune-peer-bench >"$build/bench-build.log" 2>&1; then
    tail -n 40 "$build/bench-build.log"
    exit 1
fi

hypervisor="$(lscpu | sed -n 's/^Hypervisor vendor: *//p')"
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores${hypervisor:+, $hypervisor guest}; $(g++ --version | head -n 1)"
echo "Load before: $(uptime | sed 's/.*load average/load average/')"
echo

"$build/bench/torvalune-tank-bench"
echo

"$build/bench/torvalune-chain-bench"
echo

# An empty home keeps the host from finding an installed ~/.lv2/Torvalune.lv2 before the built one.
empty_home="$(mktemp -d)"
trap 'rm -rf "$empty_home"' EXIT
HOME="$empty_home" "$build/bench/torvalune-peer-bench_artefacts/Release/torvalune-peer-bench" \
    "$build/Torvalune_artefacts/Release/LV2" "$build/Torvalune_artefacts/Release/VST3/Torvalune.vst3"

echo
echo "Load after: $(uptime | sed 's/.*load average/load average/')"
