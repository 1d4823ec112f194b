#!/usr/bin/env bash
# Installs what the build and the tests need (as root; otherwise it says what to install),
# builds everything into build/, and runs every test. The PostgreSQL tests run against a
# throwaway cluster started here (IMQ_PG_URL); everything else needs no server set up by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/checkout-owner.sh
[ -n "${IMQ_AS_OWNER:-}" ] || bash scripts/install-deps.sh
as_checkout_owner scripts/test.sh "$@"
python3 scripts/check-layers.py
bash scripts/build.sh

pgdir=$(mktemp -d /tmp/imq-pg.XXXXXX)
trap 'bash scripts/pg-throwaway.sh stop "$pgdir"; rm -rf "$pgdir"' EXIT
if url=$(bash scripts/pg-throwaway.sh start "$pgdir"); then
  export IMQ_PG_URL="$url"
  echo "test: PostgreSQL cluster at $IMQ_PG_URL"
else
  echo "test: no PostgreSQL cluster could be started; its tests will say they are skipped" >&2
fi

export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
bash scripts/package-check.sh
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets.
bash scripts/test-sanitize.sh
bash scripts/fuzz.sh
