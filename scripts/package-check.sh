#!/usr/bin/env bash
# Builds the Debian packages of a built tree (cpack -G DEB in build/) and checks them as a
# machine gets them: unpacked into an empty folder, with nothing of the build tree in reach,
#   - imq-server answers --version (--help while it has no --version);
#   - the unpacked imq-server serves an imq-import of the sample file (when imq-client has
#     imq-import), and the store then holds the sample's rows;
#   - the unpacked imq-host opens the import screen offscreen with the module and the libraries
#     it loads all found inside the unpacked tree;
#   - the manual pages read without a warning and have their sections, the bash completions
#     offer each program's options, the server's state folder comes from a tmpfiles.d entry;
#   - systemd-analyze verify accepts the service unit and the daily-import examples;
#   - lintian finds no error in the packages and no binary built without Debian's hardening
#     (its warnings are listed).
# Run after scripts/build.sh (scripts/test.sh runs it after the tests).
#   IMQ_BUILD_DIR   the built tree (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${IMQ_BUILD_DIR:-build}

say() { echo "package-check: $*"; }
fail() {
  echo "package-check: FAILED: $*" >&2
  exit 1
}

[ -f "$build/CMakeCache.txt" ] || fail "no built tree in $build (run scripts/build.sh first)"
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache CMAKE_PROJECT_VERSION)
plugins="usr/$(cache CMAKE_INSTALL_LIBDIR)/imq/plugins"  # as installed under /usr
sample="$(cache IMQ_SHARED_DIR)/data/DemoCotacoesHistoricas12022003.txt"
sample_rows=479  # the sample's quote lines: one stored row each

work=$(mktemp -d "${TMPDIR:-/tmp}/imq-package-check.XXXXXX")
# What the programs and lintian leave in a temporary or runtime folder goes with the rest.
mkdir -p "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"
export TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- the packages ---
rm -rf "$build/packages"
if ! (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB"
fi
server_deb=$(ls "$build"/packages/imq-server_*.deb 2>/dev/null || true)
client_deb=$(ls "$build"/packages/imq-client_*.deb 2>/dev/null || true)
[ -n "$server_deb" ] || fail "cpack made no imq-server package"
[ -n "$client_deb" ] || fail "cpack made no imq-client package"
for deb in "$server_deb" "$client_deb"; do
  got=$(dpkg-deb -f "$deb" Version)
  [ "$got" = "$version" ] || fail "$(basename "$deb") has version $got, not the project's $version"
  say "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
done
dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles | grep -qx /etc/imq-server/imq-server.conf ||
  fail "imq-server does not mark /etc/imq-server/imq-server.conf as a conffile"

root="$work/root"
mkdir "$root"
for deb in "$server_deb" "$client_deb"; do dpkg-deb -x "$deb" "$root"; done
for f in usr/bin/imq-server usr/bin/imq-host "$plugins/libimq52800.so" \
  etc/imq-server/imq-server.conf lib/systemd/system/imq-server.service \
  usr/lib/tmpfiles.d/imq-server.conf usr/share/applications/imq-host.desktop \
  usr/share/bash-completion/completions/imq-host usr/share/bash-completion/completions/imq-server \
  usr/share/man/man1/imq-host.1.gz usr/share/man/man1/imq-server.1.gz; do
  [ -e "$root/$f" ] || fail "the packages hold no /$f"
done
# Every translation the build made: the module's beside it, the programs' own under share/imq.
translations=0
for qm in "$build"/lib/imq-plugins/*.qm "$build"/share/imq/translations/*.qm; do
  [ -e "$qm" ] || continue
  case $qm in
    "$build"/lib/imq-plugins/*) packaged="$root/$plugins/$(basename "$qm")" ;;
    *) packaged="$root/usr/share/imq/translations/$(basename "$qm")" ;;
  esac
  [ -e "$packaged" ] || fail "imq-client lacks the translation $(basename "$qm")"
  translations=$((translations + 1))
done
say "unpacked into $root ($translations translations)"

# The programs run from the unpacked tree only: no library path, no plugin folder, a home and
# settings of their own.
mkdir -p "$work/home" "$work/config"
clean_env=(env -u LD_LIBRARY_PATH -u IMQ_PLUGIN_DIR HOME="$work/home" XDG_CONFIG_HOME="$work/config"
  XDG_DATA_HOME="$work/home/.local/share" QT_QPA_PLATFORM=offscreen)
run() { "${clean_env[@]}" "$@"; }

# --- imq-server ---
server="$root/usr/bin/imq-server"
if out=$(run "$server" --version 2>&1); then
  echo "$out" | grep -qF "$version" || fail "imq-server --version printed no $version: $out"
  say "imq-server --version: $out"
else
  run "$server" --help >/dev/null || fail "imq-server --help"
  say "imq-server has no --version yet; --help works"
fi

# The packaged configuration file, as the service reads it, with the address and the store of
# this check winning over it (once the server reads configuration files).
server_args=(--listen 127.0.0.1:0 --db "$work/quotes.sqlite")
if run "$server" --help 2>&1 | grep -q -- '--config'; then
  server_args=(--config "$root/etc/imq-server/imq-server.conf" "${server_args[@]}")
  say "imq-server reads the packaged /etc/imq-server/imq-server.conf"
fi
coproc SERVER { exec "${clean_env[@]}" "$server" "${server_args[@]}" 2>"$work/server.log"; }
server_pid=$SERVER_PID
read -r -t 20 line <&"${SERVER[0]}" || { cat "$work/server.log" >&2; fail "imq-server did not start"; }
address=${line##* }  # "listening on 127.0.0.1:PORT"
port=${address##*:}
say "imq-server from the package listens on $address"

# --- imq-import ---
import="$root/usr/bin/imq-import"
if [ -x "$import" ]; then
  # The server as a user's settings name it (the file imq-host and imq-import share).
  mkdir -p "$work/config/imq"
  printf '[servidor]\nhost=127.0.0.1\nporta=%s\n' "$port" >"$work/config/imq/imq-host.ini"
  if ! run timeout 120 "$import" "$sample" >"$work/import.log" 2>&1; then
    cat "$work/import.log" >&2
    fail "imq-import of the sample file"
  fi
  say "imq-import from the package imported the sample:"
  sed 's/^/package-check:   /' "$work/import.log"
  if run "$import" --help 2>&1 | grep -q -- '--history'; then
    if run "$import" --history --limit 1 >"$work/history.log" 2>&1; then
      say "imq-import --history:"
      sed 's/^/package-check:   /' "$work/history.log"
    elif grep -q 'no method "GetHistorico"' "$work/history.log"; then
      say "skipped imq-import --history: this imq-server keeps no import history yet"
    else
      cat "$work/history.log" >&2
      fail "imq-import --history"
    fi
  fi
else
  say "skipped the import: imq-client has no imq-import yet"
fi

# --- imq-host ---
if ! run LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld" timeout 60 "$root/usr/bin/imq-host" \
  --server "$address" --open IMQ52800 --screenshot "$work/screen.png" >"$work/host.log" 2>&1; then
  cat "$work/host.log" >&2
  fail "imq-host --open IMQ52800 --screenshot"
fi
[ -s "$work/screen.png" ] || { cat "$work/host.log" >&2; fail "imq-host saved no screenshot"; }
loaded=$(cat "$work"/ld.* | sed -n 's/.*calling init: //p' | sort -u)
echo "$loaded" | grep -qx "$root/$plugins/libimq52800.so" ||
  fail "imq-host did not load the module from the unpacked tree; it loaded: $loaded"
outside=$(echo "$loaded" | grep 'libimq' | grep -v "^$root/" || true)
[ -z "$outside" ] || fail "imq-host loaded libraries from outside the unpacked tree: $outside"
say "imq-host from the package opened IMQ52800 with the module beside it ($(echo "$loaded" |
  grep -c "^$root/") libraries of the package loaded)"

kill "$server_pid" 2>/dev/null || true
wait "$server_pid" 2>/dev/null || true
server_pid=
if [ -x "$import" ]; then
  # Read once the server has let go of the store.
  rows=$(sqlite3 "$work/quotes.sqlite" "SELECT count(*) FROM quotes")
  [ "$rows" = "$sample_rows" ] || fail "after imq-import the store holds $rows rows, not $sample_rows"
  say "the store holds the sample's $rows rows"
fi

# --- manual pages, completions, the state folder ---
for page in "$root"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man $name: $warnings"
  for section in OPTIONS "EXIT STATUS" FILES EXAMPLES; do
    zcat "$page" | grep -qx "\.SH $section" || fail "man $name has no $section section"
  done
  zcat "$page" | head -n 1 | grep -qF "imq $version" || fail "man $name does not carry version $version"
done
say "manual pages: $(cd "$root/usr/share/man/man1" && echo *.1.gz)"
for completion in "$root"/usr/share/bash-completion/completions/*; do
  name=$(basename "$completion")
  offered=$(run bash -c 'source "$1"; COMP_WORDS=("$2" --); COMP_CWORD=1; "$3"; echo "${COMPREPLY[*]}"' \
    _ "$completion" "$root/usr/bin/$name" "_${name//-/_}")
  for option in --help --version; do
    [[ " $offered " == *" $option "* ]] || fail "the bash completion of $name offers no $option: $offered"
  done
done
say "bash completions: $(cd "$root/usr/share/bash-completion/completions" && echo *)"
grep -qx 'd /var/lib/imq-server 0750 imq imq -' "$root/usr/lib/tmpfiles.d/imq-server.conf" ||
  fail "the tmpfiles.d entry does not make /var/lib/imq-server for imq"
dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./postinst | grep -q 'systemd-tmpfiles .*--create imq-server.conf' ||
  fail "imq-server's postinst does not create its state folder"

# --- the units ---
if command -v systemd-analyze >/dev/null; then
  # The unit as installed, pointing at the unpacked program (verify wants it to exist).
  units="$work/units"
  mkdir "$units"
  sed "s|/usr/bin/imq-server|$server|" "$root/lib/systemd/system/imq-server.service" \
    >"$units/imq-server.service"
  grep -qx 'ExecStart=/usr/bin/imq-server --config /etc/imq-server/imq-server.conf' \
    "$root/lib/systemd/system/imq-server.service" || fail "imq-server.service's ExecStart"
  examples="$root/usr/share/doc/imq-client/examples"
  grep -qx 'ExecStart=%h/.local/bin/imq-daily-import' "$examples/imq-import-daily.service" ||
    fail "imq-import-daily.service does not run the example script"
  [ -x "$examples/imq-daily-import" ] || fail "the example script imq-daily-import is not executable"
  sed "s|%h/.local/bin/imq-daily-import|$examples/imq-daily-import|" \
    "$examples/imq-import-daily.service" >"$units/imq-import-daily.service"
  cp "$examples/imq-import-daily.timer" "$units/"
  systemd-analyze verify --man=no "$units"/*.service "$units"/*.timer ||
    fail "systemd-analyze verify"
  exposure=$(systemd-analyze security --offline=yes "$units/imq-server.service" 2>/dev/null |
    sed -n 's/.*Overall exposure level for [^:]*: //p' || true)
  say "systemd-analyze verify: the units pass; exposure of imq-server.service: ${exposure:-unknown}"
else
  say "skipped systemd-analyze verify: not installed"
fi

# --- lintian ---
if command -v lintian >/dev/null; then
  if ! lintian --fail-on error --display-level '>=warning' "$server_deb" "$client_deb" \
    >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    fail "lintian found errors"
  fi
  grep -v 'running with root privileges' "$work/lintian.log" | sed 's/^/package-check: lintian: /' || true
  # Its hardening tags are only informational; here they fail the check.
  lintian --display-info "$server_deb" "$client_deb" 2>/dev/null | grep ': hardening-' >"$work/hardening.log" || true
  if [ -s "$work/hardening.log" ]; then
    cat "$work/hardening.log" >&2
    fail "lintian finds binaries built without Debian's hardening"
  fi
  say "lintian: no errors, every binary hardened"
else
  say "skipped lintian: not installed"
fi

say "passed ($(basename "$server_deb"), $(basename "$client_deb") in $build/packages)"
