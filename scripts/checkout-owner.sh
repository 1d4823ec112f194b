# Sourced by run.sh and test.sh. As root in a checkout that belongs to another user (sudo or
# su from that user's shell), the build must not leave root-owned files there: once the packages
# are in (the part that needs root), the rest of the script runs again as the checkout's owner.
#   as_checkout_owner SCRIPT ARGS...   (returns when there is nothing to hand over)
as_checkout_owner() {
  [ "$(id -u)" -eq 0 ] || return 0
  local owner
  owner=$(stat -c %U .)
  [ "$owner" != root ] && [ "$owner" != UNKNOWN ] || return 0
  echo "$(basename "$1" .sh): building as $owner, the owner of $(pwd)"
  exec runuser -u "$owner" -- env IMQ_AS_OWNER=1 bash "$@"
}
