#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Torvalune need,
# and any further packages named on the command line.
set -euo pipefail

packages=(
    cmake g++ pkg-config ccache
    juce-modules-source          # JUCE 7 and, through it, the X11, ALSA, FLAC and Vorbis headers
    libsndfile1-dev              # every audio file torvalune-render reads and writes
    libgtest-dev
    lv2-dev lilv-utils           # lv2info, lv2_validate and lv2apply
    lv2file ffmpeg               # more LV2 hosts that render files through the bundle in the tests
    jalv jackd2                  # jalv's console on a JACK server with the dummy driver
    sordi                        # sord_validate, which lv2_validate runs
    xvfb                         # a display for the tests that open editors and the standalone
    libxtst-dev                  # clicks in the LV2 editor, in its tests
    libjack-jackd2-dev           # the standalone's JACK support (JACK itself is opened when it runs)
    fonts-dejavu-core            # deterministic text in the editor's and the renderer's pictures
    clang libclang-rt-14-dev     # sanitizer and fuzzer builds (scripts/sanitizers.sh)
    help2man                     # torvalune-render's manual page, from its --help
    dpkg-dev file lintian man-db # the Debian package: its dependencies, checks and manual pages
    "$@"
)

run_as_root=()
[ "$(id -u)" -eq 0 ] || run_as_root=(sudo)

"${run_as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq "${packages[@]}" >/dev/null
