#!/usr/bin/env bash
# Brings the translation sources up to date with the texts in the code, keeping what is already
# translated (texts that are gone are dropped; new ones come in unfinished, to be translated):
#   translations/libimq52800_<language>.ts  the screen module's texts (module/ screen/ engine/
#                                           quotes/ serverlink/): built into libimq52800_<language>.qm
#                                           beside the module
#   translations/imq-host_<language>.ts     the host's texts (host/ apps/host/) and imq-import's
#                                           (apps/import/): imq-host_<language>.qm
# Texts are found in imq::tr / imq::trArg calls, QT_TRANSLATE_NOOP marks and
# QCoreApplication::translate; not in QObject::tr (the alias makes "tr" mean imq::tr).
# Usage: bash scripts/update-translations.sh [LANGUAGE...]   (default: the languages there are)
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || true)
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
[ -x "$lupdate" ] || { echo "update-translations: lupdate not found (package qt6-l10n-tools)" >&2; exit 1; }

languages=("$@")
if [ ${#languages[@]} -eq 0 ]; then
  for ts in translations/libimq52800_*.ts; do
    [ -e "$ts" ] || continue
    l=${ts#translations/libimq52800_}; languages+=("${l%.ts}")
  done
fi
[ ${#languages[@]} -gt 0 ] || languages=(en)

stage=$(mktemp -d "${TMPDIR:-/tmp}/imq-lupdate.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# lupdate reads a third argument of translate() as a comment and skips a call whose third
# argument is no text, as trArg's list of arguments is: the staged copy closes the call after its
# source text (one or more adjacent literals), which is all lupdate needs.
stage_folders() {
  local name=$1; shift
  local dir=$stage/$name
  mkdir -p "$dir"
  for folder in "$@"; do
    [ -d "$folder" ] || continue
    find "$folder" -path '*/tests' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print |
      while read -r f; do mkdir -p "$dir/$(dirname "$f")"; cp "$f" "$dir/$f"; done
  done
  find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) -exec perl -0pi -e \
    's/(\btrArg\s*\(\s*"(?:[^"\\]|\\.)*"\s*,(?:\s*"(?:[^"\\]|\\.)*")+\s*),/$1), (/g' {} +
  echo "$dir"
}

update() {
  local ts=$1; shift
  "$lupdate" -silent -no-obsolete -locations none -source-language pt_BR \
    -tr-function-alias translate+=tr,translate+=trArg "$@" -ts "$ts"
  echo "update-translations: $ts"
}

module_dir=$(stage_folders module module screen engine quotes serverlink)
host_dir=$(stage_folders host base host apps/host apps/import)
for l in "${languages[@]}"; do
  update "$PWD/translations/libimq52800_$l.ts" "$module_dir"
  update "$PWD/translations/imq-host_$l.ts" "$host_dir"
done
