#!/usr/bin/env bash
# Takes the screen's pictures from a real run, in Portuguese and in English: imq-server on a
# throwaway SQLite store, imq-host under Xvfb opening IMQ52800 (--lang), the sample file imported,
# the results box opened. Then, on a second store where an imq-import was killed in the middle of
# a yearly file, the screen as it opens (the incomplete period told in the host's status bar) and
# the history of imports (the host's menu Bolsa > Histórico de importações).
# Needs Xvfb, xdotool and ImageMagick's import (packages xvfb, xdotool, imagemagick: as root,
# bash scripts/install-deps.sh --screenshots), python3, and the fonts install-deps.sh brings.
# Usage: bash docs/screenshots/take.sh [BUILD_DIR]
#   screen-closed.png, screen-open.png                 pt_BR
#   screen-closed-en.png, screen-open-en.png           en
#   store-incomplete.png, store-history.png            pt_BR
#   store-incomplete-en.png, store-history-en.png      en
set -euo pipefail
cd "$(dirname "$0")/../.."

missing=()
for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "take: ${missing[*]} not found; install them as root with: bash scripts/install-deps.sh --screenshots" >&2
  exit 1
fi

build=${1:-build}
bin=$build/bin
sample=${IMQ_SAMPLE_FILE:-../shared/data/DemoCotacoesHistoricas12022003.txt}
generator=${IMQ_GENERATOR:-../shared/tools/gen_cotahist.py}
out=docs/screenshots
work=$(mktemp -d /tmp/imq-shots.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
sleep 1

# A server on a store of its own; its address in the variable named by $1.
start_server() {
  local fifo=$work/$2.port
  mkfifo "$fifo"
  "$bin/imq-server" --listen 127.0.0.1:0 --db "$work/$2.db" >"$fifo" 2>"$work/$2.log" &
  pids+=($!)
  local line
  read -r -t 20 line <"$fifo"
  printf -v "$1" '%s' "${line##* }"
}

# The host in language on the server at addr, at 0,0 of the display; its window id in host.
open_host() {
  local addr=$1 language=$2
  "$bin/imq-host" --server "$addr" --lang "$language" --settings "$work/none.ini" \
    --open IMQ52800 >>"$work/host-$language.log" 2>&1 &
  host_pid=$!
  sleep 2
  host=$(xdotool search --name '^IMQ$' | head -n 1)
  xdotool windowmove "$host" 0 0
  sleep 0.5
}

close_host() {
  kill "$host_pid"
  wait "$host_pid" 2>/dev/null || true
}

# One run of the host in language, its pictures named with suffix.
take() {
  local language=$1 suffix=$2
  open_host "$addr" "$language"
  shot() { import -window "$host" "$out/$1"; }

  # Positions inside the main window (at 0,0): the screen sits at 417,346 of the MDI area.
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
  close_host
  echo "take: $out/screen-closed$suffix.png $out/screen-open$suffix.png"
}

# The store's state, in language: the screen as it opens, then the history window.
take_store() {
  local language=$1 suffix=$2 title=$3
  open_host "$store_addr" "$language"
  import -window "$host" "$out/store-incomplete$suffix.png"
  xdotool mousemove 80 8 click 1      # the menu Bolsa
  sleep 0.5
  xdotool mousemove 170 51 click 1    # its second entry, the history
  sleep 1.5
  local history
  history=$(xdotool search --name "^$title\$" | head -n 1)
  xdotool windowmove "$history" 0 0
  sleep 0.5
  import -window "$history" "$out/store-history$suffix.png"
  close_host
  echo "take: $out/store-incomplete$suffix.png $out/store-history$suffix.png"
}

touch "$work/none.ini"
start_server addr screens
take pt_BR ""
take en "-en"

# The second store: the sample imported, then a yearly file whose imq-import is killed once the
# store was cleared from the file's first day and a few batches went in.
start_server store_addr store
history() { "$bin/imq-import" --server "$store_addr" --settings "$work/none.ini" --lang pt_BR --history; }
python3 "$generator" --days 60 --per-day 6000 --start 2021-01-04 -o "$work/COTAHIST_A2021.TXT"
"$bin/imq-import" --server "$store_addr" --settings "$work/none.ini" --quiet "$(realpath "$sample")"
"$bin/imq-import" --server "$store_addr" --settings "$work/none.ini" --quiet \
  "$work/COTAHIST_A2021.TXT" &
import_pid=$!
pids+=("$import_pid")
for _ in $(seq 400); do
  history | grep -Eq 'COTAHIST_A2021.TXT.*a partir de 04/01/2021.*, ([2-9][0-9]|[0-9]{3,}) lotes  em andamento' && break
  sleep 0.02
done
kill -9 "$import_pid"
wait "$import_pid" 2>/dev/null || true
for _ in $(seq 200); do
  history | grep -q 'interrompida (a conex' && break
  sleep 0.05
done
history | grep -q 'período incompleto desde 04/01/2021' ||
  { echo "take: the killed import left no incomplete period:" >&2; history >&2; exit 1; }

take_store pt_BR "" "Histórico de importações"
take_store en "-en" "Import history"
