# Sourced by the scripts that install packages: apt_get runs apt-get as root
# (through sudo when not root) without questions. Another package manager (an
# unattended upgrade, a second install) may hold the dpkg lock for a while:
# it waits for it, but not for ever, and says so when that was the failure.
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
LOCK_TIMEOUT=600
apt_get() {
  local log status=0
  log="$(mktemp)"
  $SUDO apt-get -o DPkg::Lock::Timeout="$LOCK_TIMEOUT" "$@" 2>"$log" || status=$?
  cat "$log" >&2
  if [ "$status" -ne 0 ] && grep -q "Could not get lock" "$log"; then
    echo "${0##*/}: the package manager lock stayed taken for ${LOCK_TIMEOUT} s;" \
      "run again once the other package manager has finished." >&2
  fi
  rm -f "$log"
  return "$status"
}
