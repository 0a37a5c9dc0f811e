#!/usr/bin/env bash
# The standalone on JACK, as a user runs it: a JACK server of this test's own (the dummy driver, no
# sound card needed), the standalone with a scratch home whose settings chose JACK and an unmuted
# input, as its Audio Settings leave them. Checks that its ports appear, that a burst sent through
# them comes back with a reverb's tail, that on quitting it keeps JACK in its settings, and that the
# next start is on JACK again. Needs a display (ctest runs it under xvfb-run).
#
#   tests/standalone/jack-check.sh STANDALONE PROBE

set -euo pipefail

standalone=$1
probe=$2

work=$(mktemp -d)
standalone_pid=
jackd_pid=

stop() {
    # Each by its own process id: other servers and standalones on the machine are not ours.
    [ -z "$standalone_pid" ] || kill -KILL "$standalone_pid" 2>/dev/null || true
    [ -z "$jackd_pid" ] || kill -TERM "$jackd_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
# A test timeout or Ctrl+C still stops both.
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do echo "--- $(basename "$log")"; tail -20 "$log"; done
    exit 1
}

# A server name of this run's own keeps parallel and repeated runs apart, and no client may start
# a server by itself.
export HOME="$work/home" TMPDIR="$work" JACK_DEFAULT_SERVER="torvalune-test-$$-$RANDOM" JACK_NO_START_SERVER=1
mkdir -p "$HOME/.config"

jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait --wait --timeout 20 > /dev/null || fail "the JACK server did not start"

# What the standalone's Audio Settings write once a user picks JACK and unticks "Mute audio input".
cat > "$HOME/.config/Torvalune.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

start_standalone() {
    "$standalone" > "$work/standalone-$1.log" 2>&1 &
    standalone_pid=$!

    for _ in $(seq 100); do
        ports=$(jack_lsp 2>/dev/null | grep '^Torvalune:' | sort | tr '\n' ' ' || true)
        [ "$ports" = "Torvalune:in_1 Torvalune:in_2 Torvalune:out_1 Torvalune:out_2 " ] && return 0
        kill -0 "$standalone_pid" 2>/dev/null || fail "the standalone ended at start $1"
        sleep 0.2
    done

    fail "start $1: the standalone's JACK ports did not appear (found: ${ports:-none})"
}

quit_standalone() {
    # Ctrl+C: the framework quits as from its menu, and saves the settings on the way out.
    kill -INT "$standalone_pid"

    for _ in $(seq 100); do
        kill -0 "$standalone_pid" 2>/dev/null || { wait "$standalone_pid" || true; standalone_pid=; return 0; }
        sleep 0.1
    done

    fail "the standalone did not quit on Ctrl+C"
}

start_standalone 1
echo "start 1: $(jack_lsp | grep '^Torvalune:' | tr '\n' ' ')"
"$probe" Torvalune || fail "start 1: the audio sent in did not come out processed"
quit_standalone

grep -q 'deviceType="JACK"' "$HOME/.config/Torvalune.settings" || fail "the settings no longer name JACK after quitting"

start_standalone 2
echo "start 2: on JACK again"
"$probe" Torvalune || fail "start 2: the audio sent in did not come out processed"
quit_standalone

echo "PASS: the standalone runs on JACK, processes what it gets and keeps JACK for the next start"
