#!/usr/bin/env bash
# Takes the screen's pictures from a real run, in Portuguese and in English: imq-server on a
# throwaway SQLite store, imq-host under Xvfb opening IMQ52800 (--lang), the sample file imported,
# the results box opened. Needs Xvfb, xdotool and ImageMagick's import (packages xvfb, xdotool,
# imagemagick), and the fonts install-deps.sh brings.
# Usage: bash docs/screenshots/take.sh [BUILD_DIR]
#   screen-closed.png, screen-open.png        pt_BR
#   screen-closed-en.png, screen-open-en.png  en
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
bin=$build/bin
sample=${IMQ_SAMPLE_FILE:-../shared/data/DemoCotacoesHistoricas12022003.txt}
out=docs/screenshots
work=$(mktemp -d /tmp/imq-shots.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1

coproc SERVER { exec "$bin/imq-server" --listen 127.0.0.1:0 --db "$work/quotes.db" 2>"$work/server.log"; }
pids+=("$SERVER_PID")
read -r -t 20 line <&"${SERVER[0]}"
addr=${line##* }

# One run of the host in language, its pictures named with suffix.
take() {
  local language=$1 suffix=$2
  "$bin/imq-host" --server "$addr" --lang "$language" --settings "$work/none.ini" \
    --open IMQ52800 >"$work/host-$language.log" 2>&1 &
  local host_pid=$!
  sleep 2
  local host
  host=$(xdotool search --name '^IMQ$' | head -n 1)
  xdotool windowmove "$host" 0 0
  shot() { import -window "$host" "$out/$1"; }

  # Positions inside the main window (at 0,0): the screen sits at 417,346 of the MDI area.
  sleep 0.5
  xdotool mousemove 600 445 click 1   # the path
  xdotool type --delay 2 "$(realpath "$sample")"
  xdotool mousemove 775 454 click 1   # Import
  sleep 3
  xdotool key Return                  # the completion dialog
  sleep 0.5
  shot "screen-closed$suffix.png"
  xdotool mousemove 699 470 click 1   # the details button
  sleep 0.8
  shot "screen-open$suffix.png"
  kill "$host_pid"
  wait "$host_pid" 2>/dev/null || true
  echo "take: $out/screen-closed$suffix.png $out/screen-open$suffix.png"
}

touch "$work/none.ini"
take pt_BR ""
take en "-en"
