#!/usr/bin/env bash
# Installs the dependencies, builds everything (plug-in, tests, VST3 host test, benchmarks) and
# runs the whole test suite; then builds the test executables again under AddressSanitizer with
# UndefinedBehaviorSanitizer and under ThreadSanitizer, and runs them there. Any sanitizer report
# fails the run. Editor, host and OpenGL tests each get a virtual X display of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache sees paths relative to the checkout, so another clone reuses the same objects.
export CCACHE_BASEDIR="$PWD"

bash scripts/install-deps.sh

# NIMB_JOBS limits the parallel jobs on a shared machine.
jobs="${NIMB_JOBS:-$(nproc)}"
# Every test process that shows windows starts an X server of its own (tests/own-display.sh),
# so no test sees another's clipboard, focus or windows; the rest never touch a display.
ctest_run() {
    ctest --output-on-failure --no-tests=error -j"$jobs" "$@"
}

# Tests are turned on whatever the cache holds from a build-only configure.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNIMB_BUILD_TESTS=ON -DNIMB_BUILD_BENCH=ON
cmake --build build -j"$jobs"
ctest_run --test-dir build

# Sanitizer builds: optimised a little for speed, with NDEBUG left out so that assertions and
# the framework's debug checks are on.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g"
                 -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DNIMB_BUILD_TESTS=ON -DNIMB_BUILD_BENCH=OFF)

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cmake -S . -B build-asan "${sanitizer_flags[@]}" -DNIMB_SANITIZERS=address,undefined
cmake --build build-asan -j"$jobs" --target NimbProcessorTests NimbDspTests NimbEditorTests NimbRealtimeTests NimbConcurrencyTests
# Tests that show an editor on screen attach its OpenGL context, and with it reach into X11 and
# the Mesa driver, which leak a few blocks of their own (the framework's visual lookup never
# frees its X11 result, and the driver is unloaded before the leak check, leaving nothing to
# name in a suppression): they run with every check but leak detection.
on_screen='OpenGL|FrameTick|EditorMenuWindow|EditorSettingsWindows|EditorStress'
ctest_run --test-dir build-asan -L 'processor|dsp|editor|realtime|concurrency' -E "$on_screen"
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest_run --test-dir build-asan -L editor -R "$on_screen"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
cmake -S . -B build-tsan "${sanitizer_flags[@]}" -DNIMB_SANITIZERS=thread
cmake --build build-tsan -j"$jobs" --target NimbConcurrencyTests
ctest_run --test-dir build-tsan -L concurrency
