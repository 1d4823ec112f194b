#!/usr/bin/env bash
# The product on this machine: installs what building and running it needs (as root; otherwise
# it says what to install), builds the programs alone (imq-host with the screen module,
# imq-server, imq-import; no tests, no benchmarks) into build-run/, starts imq-server on its
# embedded SQLite store (a free loopback port) and opens the import screen in imq-host. The
# server is stopped when the host exits. Extra arguments go to imq-host.
#   IMQ_DB=PATH|postgresql://...   the store (default: SQLite under the user's data folder)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/checkout-owner.sh
[ -n "${IMQ_AS_OWNER:-}" ] || bash scripts/install-deps.sh --run
as_checkout_owner scripts/run.sh "$@"

build=build-run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DIMQ_BUILD_TESTS=OFF -DIMQ_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "${IMQ_JOBS:-$(nproc)}" --target imq-host imq-server imq-import

bin=$build/bin
# The server's log and xvfb-run's folder live in a folder of this run's own, removed however the
# run ends (Ctrl+C included: the signal becomes an exit, so the exit trap runs).
work=$(mktemp -d "${TMPDIR:-/tmp}/imq-run.XXXXXX")
log=$work/imq-server.log
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# Qt wants a runtime folder of the user's own: a session without one (root in a container, say)
# gets one in this run's folder, rather than a warning.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
server_args=(--listen 127.0.0.1:0)
[ -n "${IMQ_DB:-}" ] && server_args+=(--db "$IMQ_DB")
coproc SERVER { exec "$bin/imq-server" "${server_args[@]}" 2>"$log"; }
server_pid=$SERVER_PID

read -r -t 20 line <&"${SERVER[0]}" || { echo "run: imq-server did not start:"; cat "$log"; exit 1; }
addr=${line##* }  # "listening on 127.0.0.1:PORT"
echo "run: imq-server $addr (log: $log, removed when the host exits)"
echo "run: meanwhile, on the command line: $bin/imq-import --server $addr FILE"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: no display; starting the host under xvfb-run"
  TMPDIR=$work xvfb-run -a "$bin/imq-host" --server "$addr" --open IMQ52800 "$@"
else
  "$bin/imq-host" --server "$addr" --open IMQ52800 "$@"
fi
