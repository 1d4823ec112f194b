#!/usr/bin/env bash
# Builds the threaded parts with ThreadSanitizer into build-tsan/ and runs their tests there:
# the server's connections and change packets applied beside them (imq-server itself, which the
# tests start, is instrumented too), the check pass's threads, the ZIP stream, the client
# connection, and imq-import against the server. Any report fails the run: every process writes
# its reports under build-tsan/tsan-reports/, which are printed at the end. Too slow for every
# run of the tests (see CONTRIBUTING.md); extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

flags="-fsanitize=thread -O1 -g1 -DNDEBUG"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DIMQ_BUILD_BENCH=OFF "$@" >/dev/null
targets=(imq-server imq-import server_unit_tests server_process_tests server_access_tests
  quotes_tests hostnet_tests importtool_e2e_tests)
cmake --build build-tsan --parallel "${IMQ_JOBS:-$(nproc)}" --target "${targets[@]}"

reports="$PWD/build-tsan/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
# Qt is not instrumented: what it does under its own locks is not seen, so reports whose every
# frame is in Qt are left out (scripts/tsan.supp).
export TSAN_OPTIONS="log_path=$reports/report second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
export QT_QPA_PLATFORM=offscreen
status=0
# The targets not built here are listed by ctest as NOT_BUILT: left out, as is the check of
# the manual pages (it needs every program).
ctest --test-dir build-tsan --output-on-failure --parallel "${IMQ_JOBS:-$(nproc)}" \
  --timeout 1200 -E "_NOT_BUILT|^ManPages" || status=$?
if compgen -G "$reports/report*" >/dev/null; then
  cat "$reports"/report*
  echo "test-tsan: ThreadSanitizer reported in $(ls "$reports" | wc -l) process(es)" >&2
  status=1
fi
exit "$status"
