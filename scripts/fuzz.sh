#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang into build-fuzz/ and runs each one for a
# bounded time (FUZZ_SECONDS, 30 by default) from its seeds in fuzz/corpus/<target>/ and a few
# made here (arrays nested 100,000 deep, a flood of 20,000 frames: larger than seeds to commit).
# A crash, a sanitizer report or a failed check fails the run; the input that did it is left
# in build-fuzz/crashes/. Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
targets=(frame jsonrpc packet quotes)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DIMQ_FUZZ=ON \
  -DIMQ_BUILD_TESTS=OFF -DIMQ_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build build-fuzz --target fuzzers --parallel "${IMQ_JOBS:-$(nproc)}"

work=build-fuzz/work
crashes=build-fuzz/crashes
rm -rf "$work"
mkdir -p "$work" "$crashes"
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  cp fuzz/corpus/"$t"/* "$work/$t/"
done
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
deep, unclosed = "[" * 100000 + "]" * 100000, "[" * 100000
fields = '"fields":[{"name":"A","type":"string","size":12},{"name":"N","type":"integer"}]'
seeds = {
    "jsonrpc/deep-params": '{"jsonrpc":"2.0","id":1,"method":"GetOpen","params":' + deep + '}',
    "jsonrpc/deep-unclosed": '{"jsonrpc":"2.0","id":1,"method":"GetOpen","params":' + unclosed,
    "jsonrpc/deep-value": '{"jsonrpc":"2.0","id":1,"result":{"value":' + deep + ',"byref":[]}}',
    "packet/deep-row": "{" + fields + ',"rows":[' + deep + "]}",
    "packet/deep-rows-first": '{"rows":' + deep + "," + fields + "}",
    "packet/deep-change": "{" + fields + ',"changes":[{"op":"insert","new":' + unclosed,
}
for name, text in seeds.items():
    with open(f"{work}/{name}", "w") as f:
        f.write(text)
payload = seeds["jsonrpc/deep-params"].encode()
with open(f"{work}/frame/deep", "wb") as f:
    f.write(b"\x3f\x14\x00" + struct.pack(">I", len(payload)) + payload)
# A flood of tiny frames in whole socket reads, taken and never taken.
flood = b"\0\0\0\2{}" * 20000
for name, take in (("flood", b"\x00"), ("flood-unread", b"\x01")):
    with open(f"{work}/frame/{name}", "wb") as f:
        f.write(b"\x80\x14" + take + flood)
PY

# Leaks are findings too; a failed UBSan check stops the target like a crash.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/fuzz/ubsan.supp"
failed=()
for t in "${targets[@]}"; do
  log="$work/$t.log"
  echo "fuzz: $t for ${seconds} s"
  if build-fuzz/bin/fuzz_"$t" -max_total_time="$seconds" -max_len=200000 -timeout=20 \
      -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$crashes/$t-" \
      "$work/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $t clean, ${runs:-?} inputs run"
  else
    tail -n 60 "$log"
    echo "fuzz: $t FAILED (log: $log, input in $crashes/)" >&2
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failures in ${failed[*]}" >&2
  exit 1
fi
