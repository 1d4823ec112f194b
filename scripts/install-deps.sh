#!/usr/bin/env bash
# Installs the Debian packages the product needs: with --run only what building and running it
# needs; without, also what the tests and the benchmarks need (PostgreSQL's server, GoogleTest,
# Google Benchmark); with --screenshots what --run installs and what docs/screenshots/take.sh
# drives the screens with (xdotool, ImageMagick's import). Idempotent: packages already present
# are left alone.
# The one step that needs root: as root it runs apt-get itself; otherwise it says what to run
# (su -c "bash scripts/install-deps.sh" on a machine without sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  rapidjson-dev libsimdjson-dev
  libsqlite3-dev sqlite3
  libarchive-dev libxxhash-dev libisal-dev
  libpq-dev postgresql
  dpkg-dev file lintian
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 openssl libssl3
  xvfb xauth fonts-dejavu-core fonts-liberation2
  libxcb1-dev
)
# Of those, what only the tests and the benchmarks need.
test_only=(postgresql libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-dev openssl)

# What only the screenshots need.
screenshots=(xdotool imagemagick)

wanted=("${packages[@]}")
case "${1:-}" in
  --run | --screenshots)
    wanted=()
    for p in "${packages[@]}"; do
      [[ " ${test_only[*]} " == *" $p "* ]] || wanted+=("$p")
    done
    [ "$1" = "--run" ] || wanted+=("${screenshots[@]}")
    ;;
  "") ;;
  *)
    echo "install-deps: unknown option $1 (--run, --screenshots or none)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: these packages are missing; install them as root, once:"
  echo "  su -c 'apt-get update && ${cmd[*]}'"
  echo "  (or: sudo bash scripts/install-deps.sh${1:+ $1})"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
"${cmd[@]}"
