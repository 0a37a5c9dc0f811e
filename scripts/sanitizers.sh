#!/usr/bin/env bash
# Runs after the normal test build: the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (LeakSanitizer checks at exit), the state-restore and input-file
# fuzzers for a fixed time each, and the thread test under ThreadSanitizer. Needs clang and
# libclang-rt-14-dev.
#
#   TORVALUNE_FUZZ_SECONDS  how long each fuzzer runs (default 60)
#   TORVALUNE_FUZZ_SEED     libFuzzer's seed (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=${TORVALUNE_FUZZ_SECONDS:-60}
fuzz_seed=${TORVALUNE_FUZZ_SEED:-1}

# A Debug build with clang and the given sanitizer flags everywhere, the framework included.
configure () {
    local build_dir=$1 flags=$2
    shift 2
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DTORVALUNE_INSTALL_FOR_USER=OFF \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" "$@"
}

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-ignore.txt
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: test suite and fuzzer build"
# fuzzer-no-link instruments the plug-in's code for the fuzzer without linking libFuzzer's main.
configure build/asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-ignorelist=$PWD/scripts/ubsan-ignore.txt -fno-omit-frame-pointer -fsanitize=fuzzer-no-link" \
    -DTORVALUNE_BUILD_FUZZERS=ON
cmake --build build/asan -j2 --target torvalune-tests torvalune-editor-tests torvalune-render-tests \
    torvalune-lv2-tests torvalune-state-fuzzer torvalune-input-fuzzer
# The host tests and the LV2 tools load the plug-in bundles, and a sanitized plug-in needs a sanitized
# host; the standalone's test runs the application on a JACK server: these run in the normal test
# build only. The LV2 tests' own host is sanitized: it loads, runs and unloads the LV2 library 200
# times under the sanitizers.
ctest --test-dir build/asan --output-on-failure --exclude-regex '^host\.|^torvalune-host-tests|^lv2\.Lv2/Lv2Tools\.|^lv2\.jalv-console$|^standalone\.'

# Fuzzes build/asan/fuzz/torvalune-NAME-fuzzer from the committed seeds in the CORPUS folders, with
# inputs of up to MAX_LEN bytes. New inputs go to a scratch directory; the committed seeds stay as
# they are. The framework asserts (and logs) on every malformed XML name, so only the rest of the
# log is shown.
run_fuzzer () {
    local name=$1 max_len=$2 status=0
    shift 2
    echo "== ${name} fuzzer, ${fuzz_seconds} s, seed ${fuzz_seed}"
    rm -rf "build/asan/fuzz-${name}-corpus" && mkdir -p "build/asan/fuzz-${name}-corpus"
    "build/asan/fuzz/torvalune-${name}-fuzzer" -seed="$fuzz_seed" -max_total_time="$fuzz_seconds" -timeout=10 -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="build/asan/${name}-" "build/asan/fuzz-${name}-corpus" "$@" \
        > "build/asan/fuzz-${name}.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        grep -v '^JUCE Assertion failure' "build/asan/fuzz-${name}.log"
        echo "fuzzer failed; the input that did it is build/asan/${name}-crash-* (or ${name}-timeout-*, ${name}-leak-*, ${name}-oom-*)"
        exit "$status"
    fi
    grep -E '^Done [0-9]+ runs|^stat::' "build/asan/fuzz-${name}.log"
}

# Saved states: inputs up to twice as large as the largest state the processor accepts.
run_fuzzer state 8192 fuzz/corpus
# Input files for torvalune-render: the seeds are small files, whole and damaged, and the format
# variants sox and ffmpeg wrote for the format test.
run_fuzzer input 32768 fuzz/input-corpus tests/render-formats/files

echo "== ThreadSanitizer: thread test"
configure build/tsan "-fsanitize=thread -fno-omit-frame-pointer"
cmake --build build/tsan -j2 --target torvalune-tests
build/tsan/tests/torvalune-tests --gtest_filter='Threads.*'
