#!/usr/bin/env bash
# jalv's console runs the built bundle on a JACK server of its own (the dummy driver, no sound card):
# a control port set on the command line and one set with "set" read back with "controls".
# Usage: jalv-console.sh <jackd> <jalv> <bundle folder> <plug-in URI>
set -euo pipefail

jackd=$1 jalv=$2 bundle=$3 uri=$4

server="torvalune-test-$$"
export JACK_DEFAULT_SERVER=$server JACK_NO_AUDIO_RESERVATION=1 LV2_PATH=$(dirname "$bundle")

"$jackd" --no-realtime -n "$server" -d dummy -r 48000 -p 512 >/dev/null 2>&1 &
jackd_pid=$!
trap 'kill "$jackd_pid" 2>/dev/null; wait "$jackd_pid" 2>/dev/null || true' EXIT

# jalv waits for nothing: wait for the server to come up first.
jack_wait -s "$server" -w -t 10 >/dev/null || { echo "the JACK server $server did not start"; exit 1; }

output=$(printf 'set mix 0.9\ncontrols\n' | timeout 30 "$jalv" -n "torvalune-$$" -c room=0.25 "$uri" 2>&1) || {
    echo "jalv failed:"; echo "$output"; exit 1; }

status=0
for expected in "room = 0.250000" "mix = 0.900000" "lowpass = 20000.000000"; do
    if ! grep -qF "$expected" <<< "$output"; then
        echo "jalv's controls do not show \"$expected\""
        status=1
    fi
done

[ "$status" -eq 0 ] || { echo "$output"; exit 1; }
echo "jalv set and read room and mix on the control ports"
