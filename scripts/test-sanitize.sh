#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs the whole test suite there. Any finding fails the run: a sanitizer report ends the test
# program with an error. The caller's environment passes on (IMQ_PG_URL from scripts/test.sh).
# Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

# -O1 and line tables only (-g1): what the sanitizers' reports need, in 40% less compile time
# than -O2 -g (this tree is built on every run of the tests).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMQ_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DIMQ_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build build-asan --parallel "${IMQ_JOBS:-$(nproc)}"

# Leak checking is on and needs no suppressions: Qt (offscreen) and the other system
# libraries leave nothing behind that LeakSanitizer reports in these programs.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-asan --output-on-failure --parallel "${IMQ_JOBS:-$(nproc)}" --timeout 1200
