#!/usr/bin/env bash
# Installs what the build and the tests need (as root; otherwise it says what to install),
# checks the layer map, builds everything into build/, and runs every test: the suite, the
# package check, the suite again under the sanitizers, the fuzz targets. The PostgreSQL tests
# run against a throwaway cluster started here (IMQ_PG_URL); everything else needs no server
# set up by hand.
#
# Each step writes its whole output to build/test-logs/STEP.log and prints one line; a step
# that fails prints its log (for the test suites, every failed test's output in full, without
# the lines of the tests that passed). The last line sums the run up, e.g.
#   test: passed: layer map, 1057 tests, package check, sanitizer 1057 tests, fuzz 4 targets clean, 7:26
# A failed step does not stop the others; the exit status is 1 when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/checkout-owner.sh
[ -n "${IMQ_AS_OWNER:-}" ] || bash scripts/install-deps.sh
as_checkout_owner scripts/test.sh "$@"

started=$SECONDS
logs=build/test-logs
mkdir -p "$logs"
rm -f "$logs"/*.log
results=()
failed=0

# What a failed step's log shows: everything but the lines of tests that passed.
show_failure() {
  grep -Ev '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$1" || true
}

# step NAME COMMAND...: runs the command with its output in the step's log.
step() {
  local name=$1
  shift
  if "$@" >"$logs/$name.log" 2>&1; then
    return 0
  fi
  echo "test: $name FAILED (log: $logs/$name.log):"
  show_failure "$logs/$name.log"
  failed=1
  return 1
}

# "1057 tests" from a CTest log, else "no summary".
ctest_count() {
  sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\2 tests, \1 failed/p' "$1" |
    sed 's/, 0 failed$//' | tail -n 1 | grep . || echo "no summary"
}

echo "test: the layer map (scripts/check-layers.py)"
if step layers python3 scripts/check-layers.py; then
  results+=("layer map")
else
  results+=("layer map FAILED")
fi

echo "test: building into build/"
if ! step layers python3 scripts/check-layers.py || ! step build bash scripts/build.sh; then
  echo "test: FAILED: the build (nothing else was run), $(((SECONDS - started) / 60)):$(printf %02d $(((SECONDS - started) % 60)))"
  exit 1
fi

pgdir=$(mktemp -d "${TMPDIR:-/tmp}/imq-pg.XXXXXX")
trap 'bash scripts/pg-throwaway.sh stop "$pgdir"; rm -rf "$pgdir"' EXIT
if url=$(bash scripts/pg-throwaway.sh start "$pgdir"); then
  export IMQ_PG_URL="$url"
  echo "test: PostgreSQL cluster at $IMQ_PG_URL"
else
  echo "test: no PostgreSQL cluster could be started; its tests will say they are skipped" >&2
fi
export QT_QPA_PLATFORM=offscreen

echo "test: the suite"
if step suite ctest --test-dir build --output-on-failure --parallel "${IMQ_JOBS:-$(nproc)}" --timeout 600; then
  results+=("$(ctest_count "$logs/suite.log")")
else
  results+=("suite FAILED ($(ctest_count "$logs/suite.log"))")
fi
skipped=$(grep -ac '\*\*\*Skipped' "$logs/suite.log" || true)
[ "$skipped" = 0 ] || echo "test: $skipped tests skipped (see $logs/suite.log)"

echo "test: the package check"
if step package-check bash scripts/package-check.sh; then
  results+=("package check")
else
  results+=("package check FAILED")
fi

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets.
echo "test: the suite under the sanitizers (build-asan/)"
if step sanitizer bash scripts/test-sanitize.sh; then
  results+=("sanitizer $(ctest_count "$logs/sanitizer.log")")
else
  results+=("sanitizer FAILED ($(ctest_count "$logs/sanitizer.log"))")
fi

echo "test: the fuzz targets (build-fuzz/)"
if step fuzz bash scripts/fuzz.sh; then
  results+=("fuzz $(grep -c '^fuzz: .* clean' "$logs/fuzz.log") targets clean")
else
  results+=("fuzz FAILED")
fi

elapsed=$((SECONDS - started))
time=$((elapsed / 60)):$(printf %02d $((elapsed % 60)))
summary=$(printf '%s, ' "${results[@]}")
summary=${summary%, }
if [ "$failed" = 0 ]; then
  echo "test: passed: $summary, $time"
else
  echo "test: FAILED: $summary, $time (logs in $logs/)"
  exit 1
fi
